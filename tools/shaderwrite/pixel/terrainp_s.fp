!!ARBfp1.0
# Terrain one layer per pass: the layer texture on unit 0, the combined map
# on unit 1; "layerMask" picks the layer's channel of the map as the
# pass's coverage (layer 0 is drawn opaque), and the shadow darkens every
# pass alike.
# The specular form adds the lit highlight, weighted by the gloss (alpha).
OPTION ARB_fog_linear;
PARAM layerMask = program.local[0];
PARAM shade = {0.55, 0.45, 0.0, 1.0};
TEMP c, t, m;
TEX c, fragment.texcoord[0], texture[0], 2D;
TEX m, fragment.texcoord[1], texture[1], 2D;
MUL c, c, fragment.color.primary;
MAD t.x, m.a, shade.y, shade.x;
MUL c.rgb, c, t.x;
MAD c.rgb, fragment.color.secondary, c.a, c;
DP3 t.y, m, layerMask;
MOV result.color.rgb, c;
MOV result.color.a, t.y;
END
