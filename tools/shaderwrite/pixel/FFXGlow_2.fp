!!ARBfp1.0
# The glow: the small copy of the scene sampled twice with opposite
# offsets and averaged, the vertex colour's alpha its strength.
TEMP a, b;
TEX a, fragment.texcoord[0], texture[0], 2D;
TEX b, fragment.texcoord[1], texture[1], 2D;
ADD a, a, b;
MUL a.rgb, a, 0.5;
MOV a.a, fragment.color.primary.a;
MOV result.color, a;
END
