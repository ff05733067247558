!!ARBfp1.0
# Transparent building surfaces with a highlight (lit pass only; the unlit
# pass has none to add).
OPTION ARB_fog_linear;
TEMP c;
TEX c, fragment.texcoord[0], texture[0], 2D;
MUL c.rgb, c, fragment.color.primary;
ADD result.color.rgb, c, fragment.color.secondary;
MOV result.color.a, c.a;
END
