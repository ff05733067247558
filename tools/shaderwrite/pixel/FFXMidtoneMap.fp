!!ARBfp1.0
# The scene's brightness mapped onto one tone: each grey level becomes a
# shade of "tone" (mid grey the tone itself), the vertex colour's alpha
# the strength over the screen.
PARAM tone = program.local[0];
PARAM luma = {0.299, 0.587, 0.114, 0.0};
TEMP c, l;
TEX c, fragment.texcoord[0], texture[0], 2D;
DP3 l.x, c, luma;
MUL c.rgb, tone, l.x;
ADD c.rgb, c, c;
MOV c.a, fragment.color.primary.a;
MOV result.color, c;
END
