!!ARBfp1.0
# Lit building surfaces with a highlight; the texture's alpha says how
# glossy the surface is.
OPTION ARB_fog_linear;
TEMP c;
TEX c, fragment.texcoord[0], texture[0], 2D;
MUL c, c, fragment.color.primary;
MAD result.color.rgb, fragment.color.secondary, c.a, c;
MOV result.color.a, c.a;
END
