!!ARBfp1.0
# Interior surfaces lit by their baked vertex colours, which hold half the
# light so that twice the colour can brighten past the texture.
OPTION ARB_fog_linear;
PARAM two = {2.0, 2.0, 2.0, 1.0};
TEMP c;
TEX c, fragment.texcoord[0], texture[0], 2D;
MUL c, c, fragment.color.primary;
MUL result.color, c, two;
END
