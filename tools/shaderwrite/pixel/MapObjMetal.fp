!!ARBfp1.0
# Metal: the highlight takes the colour of the texture beneath it.
OPTION ARB_fog_linear;
TEMP c, t;
TEX t, fragment.texcoord[0], texture[0], 2D;
MUL c, t, fragment.color.primary;
MAD result.color.rgb, fragment.color.secondary, t, c;
MOV result.color.a, c.a;
END
