!!ARBfp1.0
# Transparent building surfaces: the textured colour with the texture's
# coverage as alpha, for the two passes that weigh it by alpha and by one
# minus alpha.
OPTION ARB_fog_linear;
TEMP c;
TEX c, fragment.texcoord[0], texture[0], 2D;
MUL result.color.rgb, c, fragment.color.primary;
MOV result.color.a, c.a;
END
