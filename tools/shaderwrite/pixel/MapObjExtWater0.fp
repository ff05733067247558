!!ARBfp1.0
# Water outside buildings: the vertex colour (the day's deep-water colour,
# its alpha from the depth) with the surface texture added and the lit
# highlight on top.
OPTION ARB_fog_linear;
TEMP c, t;
TEX t, fragment.texcoord[0], texture[0], 2D;
ADD c.rgb, fragment.color.primary, t;
ADD result.color.rgb, c, fragment.color.secondary;
MOV result.color.a, fragment.color.primary.a;
END
