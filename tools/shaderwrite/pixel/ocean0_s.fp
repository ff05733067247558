!!ARBfp1.0
# Open water: the colour by depth on unit 0 (its alpha the surface's
# opacity), the moving surface on unit 1 added over it, and a glint where
# the surface texture is bright.
OPTION ARB_fog_linear;
PARAM glint = {0.35, 0.35, 0.3, 0.0};
TEMP d, s, l;
TEX d, fragment.texcoord[0], texture[0], 2D;
TEX s, fragment.texcoord[1], texture[1], 2D;
ADD d.rgb, d, s;
DP3 l.x, s, s;
MUL l.x, l.x, l.x;
MAD d.rgb, glint, l.x, d;
MUL result.color, d, fragment.color.primary;
END
