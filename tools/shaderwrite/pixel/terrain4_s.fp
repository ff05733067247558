!!ARBfp1.0
# Terrain in one pass with 4 layer(s): layer textures on units 0 to 3,
# the combined map on unit 4 (alphas of layers 1 to 3 in red, green and
# blue; alpha 0 where the ground lies in shadow). The specular form adds
# the lit highlight, weighted by the layers' gloss (their alpha).
OPTION ARB_fog_linear;
PARAM shade = {0.55, 0.45, 0.0, 1.0};
TEMP c, t, m;
TEX c, fragment.texcoord[0], texture[0], 2D;
TEX m, fragment.texcoord[4], texture[4], 2D;
TEX t, fragment.texcoord[1], texture[1], 2D;
LRP c, m.r, t, c;
TEX t, fragment.texcoord[2], texture[2], 2D;
LRP c, m.g, t, c;
TEX t, fragment.texcoord[3], texture[3], 2D;
LRP c, m.b, t, c;
MUL t.y, c.a, fragment.color.primary.a;
MUL c, c, fragment.color.primary;
MAD t.x, m.a, shade.y, shade.x;
MUL c.rgb, c, t.x;
MAD c.rgb, fragment.color.secondary, t.y, c;
MOV result.color.rgb, c;
MOV result.color.a, shade.w;
END
