/*
 * Turns zero-terminated text into a stream of numbered tokens, one for each call of Next. Next
 * repeats Step until it gives something other than a skipped character; Step passes over blanks
 * and comments, then tries a string, a number, a word and punctuation in that order, leaving
 * numbers to Number and the naming of words to Keyword. Step and its helpers move one shared
 * cursor and leave the spelling and value of a token in public fields that later tokens overwrite,
 * so a caller reads them before asking again. Zero means the end of the text. An overflow is
 * reported to the status sink, returns kTokFatal once and moves the cursor to the end, so the
 * calls after it return zero.
 */
#ifndef MODEL_MDL_MDLSCANNER_H
#define MODEL_MDL_MDLSCANNER_H

// The scanner of text model files, for model/mdl/ alone: numbered tokens
// (1-255 punctuation, 256 integers, 257 floats, 258 strings, 259-481
// keywords, 482 other words), their values and the line number. A match
// longer than 255 characters is a fatal "Token buffer overflow". Numbers
// out of the 32-bit range saturate (hexadecimal and octal) or wrap
// (decimal) exactly as on a 32-bit machine.

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/Quarn.h"
#include "model/mdl/MDLReader.h"

namespace MDLScan {

// The four token numbers from here to kTokUnknown are 256 plus an index into s_tokentext: 0, 1 and
// 2 for the literals and 226 for the last entry. They are written out by hand, so a change to the
// table's size or order has to be carried over here.
inline constexpr int kTokLong = 256;
inline constexpr int kTokFloat = 257;
inline constexpr int kTokString = 258;
inline constexpr int kTokUnknown = 482;
// Negative, so it cannot be taken for the end of the text (0) or for a real token (1 to 482).
inline constexpr int kTokFatal = -2;

// The position in this table is the token number: entry i stands for token 256 + i, so "Version"
// at 3 is 259 and "Yaw" at 225 is 481. Inserting, removing or moving an entry renumbers the ones
// behind it, and the bounds in Keyword must follow.
inline const char* const s_tokentext[227] = {"Literal Long",
                                             "Literal Float",
                                             "Literal String",
                                             "Version",
                                             "Model",
                                             "Sequences",
                                             "GlobalSequences",
                                             "TextureAnims",
                                             "Textures",
                                             "Materials",
                                             "Geoset",
                                             "GeosetAnim",
                                             "Bone",
                                             "Mesh",
                                             "Light",
                                             "Helper",
                                             "Attachment",
                                             "PivotPoints",
                                             "ParticleEmitter",
                                             "ParticleEmitter2",
                                             "Camera",
                                             "EventObject",
                                             "HitTestShape",
                                             "CollisionShape",
                                             "RibbonEmitter",
                                             "Collision",
                                             "Additive",
                                             "AddAlpha",
                                             "Alpha",
                                             "AlphaKey",
                                             "AlwaysAnimate",
                                             "AmbColor",
                                             "AmbIntensity",
                                             "Ambient",
                                             "Anim",
                                             "AnimationFile",
                                             "AttachmentID",
                                             "Attenuation",
                                             "AttenuationStart",
                                             "AttenuationEnd",
                                             "Batches",
                                             "Bezier",
                                             "Billboarded",
                                             "BillboardedLockX",
                                             "BillboardedLockY",
                                             "BillboardedLockZ",
                                             "Bitmap",
                                             "Blend",
                                             "BlendColors",
                                             "BlendTime",
                                             "BoneIndices",
                                             "BoneWeights",
                                             "Both",
                                             "BoundsRadius",
                                             "Box",
                                             "Color",
                                             "Columns",
                                             "ComponentSkin",
                                             "Connect",
                                             "ConstantColor",
                                             "CoordId",
                                             "Cylinder",
                                             "DecayUVAnim",
                                             "Directional",
                                             "DontInherit",
                                             "DontInterp",
                                             "Drag",
                                             "Duplicates",
                                             "Duration",
                                             "EmissionRate",
                                             "EmitterUsesMDL",
                                             "EmitterUsesTGA",
                                             "EventTrack",
                                             "FarClip",
                                             "FieldOfView",
                                             "FilterMode",
                                             "FormatVersion",
                                             "FPS",
                                             "Frequency",
                                             "FullResolution",
                                             "GeosetId",
                                             "GeosetAnimId",
                                             "GlobalSeqId",
                                             "Gravity",
                                             "GroundTrack",
                                             "Group",
                                             "Groups",
                                             "Head",
                                             "Height",
                                             "HeightAbove",
                                             "HeightBelow",
                                             "Hermite",
                                             "Image",
                                             "InitVelocity",
                                             "InTan",
                                             "Intensity",
                                             "Interval",
                                             "Latitude",
                                             "Longitude",
                                             "Layer",
                                             "Length",
                                             "LifeSpan",
                                             "LifeSpanUVAnim",
                                             "Linear",
                                             "Lines",
                                             "LineEmitter",
                                             "LineLoop",
                                             "LineStrip",
                                             "Material",
                                             "MaterialID",
                                             "Matrices",
                                             "MaximumDistance",
                                             "MaximumExtent",
                                             "MinimumDistance",
                                             "MinimumExtent",
                                             "ModelSpace",
                                             "Modulate",
                                             "Modulate2x",
                                             "MoveSpeed",
                                             "Multiple",
                                             "NearClip",
                                             "NoDepthTest",
                                             "NoDepthSet",
                                             "NoFallback",
                                             "None",
                                             "NonLooping",
                                             "Normals",
                                             "NumAttachments",
                                             "NumBones",
                                             "NumEvents",
                                             "NumGeosets",
                                             "NumGeosetAnims",
                                             "NumHelpers",
                                             "NumLights",
                                             "NumMeshes",
                                             "NumParticleEmitters",
                                             "NumParticleEmitters2",
                                             "NumRibbonEmitters",
                                             "ObjectId",
                                             "Omnidirectional",
                                             "Opacity",
                                             "OutTan",
                                             "Parent",
                                             "Particle",
                                             "Particle0XKill",
                                             "ParticleExtrude",
                                             "ParticleFollow",
                                             "ParticleFollowParams",
                                             "ParticleInheritScale",
                                             "ParticleIVelLin",
                                             "ParticleIVelScale",
                                             "ParticleGeometryMdl",
                                             "ParticleProject",
                                             "ParticleRecursionMdl",
                                             "ParticleRotation",
                                             "ParticleScaling",
                                             "ParticleTumble",
                                             "ParticleTumbleR",
                                             "ParticleTwinkleOnOff",
                                             "ParticleTwinkleScale",
                                             "ParticleXYQuads",
                                             "ParticleZSource",
                                             "ParticleZVelOnly",
                                             "Path",
                                             "Pitch",
                                             "Plane",
                                             "Points",
                                             "Polygons",
                                             "Position",
                                             "PriorityPlane",
                                             "Project",
                                             "Project2D",
                                             "Quads",
                                             "QuadStrip",
                                             "ReplaceableId",
                                             "Replay",
                                             "Roll",
                                             "Rotation",
                                             "Rows",
                                             "Scaling",
                                             "SegmentColor",
                                             "SelectionGroup",
                                             "ShaderSkin",
                                             "Sphere",
                                             "SphereEnvMap",
                                             "Spline",
                                             "SortPrimsFarZ",
                                             "SortPrimsNearZ",
                                             "Speed",
                                             "Squirt",
                                             "static",
                                             "Tail",
                                             "TailGrows",
                                             "TailLength",
                                             "TailDecayUVAnim",
                                             "TailUVAnim",
                                             "Target",
                                             "TeamColor",
                                             "TextureID",
                                             "TextureSlot",
                                             "TFaces",
                                             "Time",
                                             "Translation",
                                             "Transparent",
                                             "Triangles",
                                             "TriangleFan",
                                             "TriangleStrip",
                                             "TVertexAnim",
                                             "TVertexAnimId",
                                             "TVertices",
                                             "TwoSided",
                                             "Type",
                                             "Unfogged",
                                             "Unselectable",
                                             "Unshaded",
                                             "Variation",
                                             "Vertex",
                                             "VertexCount",
                                             "VertexGroup",
                                             "Vertices",
                                             "Visibility",
                                             "Width",
                                             "Wind",
                                             "WrapHeight",
                                             "WrapWidth",
                                             "Yaw",
                                             "Unknown"};

// Linear search through entries 3 to 225; the three literal names and the closing "Unknown" are
// left out because they are not keywords. The match is exact and case-sensitive: "static" is
// found, "Static" gives kTokUnknown.
inline int Keyword(const char* word, uint32_t length) {
    for (int i = 3; i < 226; ++i) {
        const char* k = s_tokentext[i];
        // The lengths are compared first because `word` points into the input and does not end at
        // `length`. This keeps memcmp inside both strings and stops "Bone" from matching the start
        // of "BoneWeights".
        if (std::strlen(k) == length && std::memcmp(k, word, length) == 0) {
            return 256 + i;
        }
    }
    return kTokUnknown;
}

// Plain range tests accept a negative char, which the <cctype> functions do not, and do not depend
// on the locale.
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// The underscore counts as a letter, so it can begin a word as well as continue one.
inline bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

// Holds a cursor into text it does not own, along with the last token read. There is no way to
// step back: a caller that needs to look ahead has to keep the token number, and whatever it needs
// of the fields, itself.
class Scanner {
public:
    // Neither argument is copied, so both must outlive the scanner. No length is taken: the zero
    // byte at the end of `text` is what stops the loops.
    Scanner(const char* text, CMDLStatus& status) : m_p(text), m_status(status) {}

    // The line the current token began on, counted from 1 by line feeds alone; a carriage return
    // does not add to it.
    int line = 1;
    // Spelling of the last token, zero-terminated: a string without its quotes, a number with its
    // sign and suffix. Empty at the end of the text. It has no content before the first token, and
    // an overflow leaves it as it was.
    char text[256];
    // Set only with kTokLong; other tokens leave the previous value in place.
    int32_t intValue = 0;
    // Set only with kTokFloat. An integer such as "3" fills intValue instead, so a caller that
    // accepts both forms must look at the token number first.
    float floatValue = 0.0f;

    // Every request is one pass of this loop per skipped character: input
    // length never drives recursion.
    int Next() {
        // The line feeds of the previous token (a multi-line string) count
        // from now, so messages about it name the line it began on.
        line += m_pendingLines;
        // Cleared as soon as it is added, or the same line feeds would count again on the next
        // call.
        m_pendingLines = 0;
        for (;;) {
            int token = Step();
            // The loop ends because a skipped result has moved the cursor by at least one
            // character, and the end of the text gives 0 instead.
            if (token != kTokSkipped) {
                return token;
            }
        }
    }

private:
    // Internal to Next and Step, and distinct from kTokFatal, so a skipped character is never
    // reported as a failure.
    static constexpr int kTokSkipped = -100;
    // A run of blanks is one match, no longer than any other: 255 blanks in
    // a row overflow the token buffer as a 255-character word does.
    static constexpr uint32_t kLongestMatch = 254;

    // Makes one attempt at a token from the cursor. The order of the tests matters: comments come
    // before punctuation, or "//" would be two '/' tokens, and numbers come before punctuation, or
    // "-5" and ".5" would lose their first character.
    int Step() {
        // Goes round again after each comment, since more blanks or another comment may follow.
        // Each round starts a new run of blanks, so a comment between two long runs keeps them
        // from adding up.
        for (;;) {
            // Blanks and comments.
            const char* blanks = m_p;
            while (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\f' || *m_p == '\r') {
                // Tested while the cursor stands on a further blank: 254 blanks pass, and the
                // 255th finds the distance already at 254 and overflows.
                if (uint32_t(m_p - blanks) >= kLongestMatch) {
                    return Overflow();
                }
                if (*m_p == '\n') {
                    ++line;
                }
                ++m_p;
            }
            if (m_p[0] == '/' && m_p[1] == '/') {
                // Runs to a carriage return or the end of the text; line feeds passed on the way
                // are counted. The carriage return stays in place for the blank loop to take.
                while (*m_p != 0 && *m_p != '\r') {
                    if (*m_p == '\n') {
                        ++line;
                    }
                    ++m_p;
                }
                continue;
            }
            if (m_p[0] == '/' && m_p[1] == '*') {
                m_p += 2;
                while (*m_p != 0 && !(m_p[0] == '*' && m_p[1] == '/')) {
                    if (*m_p == '\n') {
                        ++line;
                    }
                    ++m_p;
                }
                // A comment that is never closed stops on the terminating zero. Adding 2 there
                // would carry the cursor past the end of the text; left in place, it gives the end
                // token below.
                if (*m_p != 0) {
                    m_p += 2;
                }
                continue;
            }
            break;
        }
        // The cursor stays on the zero byte, so asking again after the end keeps returning 0.
        if (*m_p == 0) {
            text[0] = 0;
            return 0;
        }
        const char* start = m_p;
        // There are no escapes: the next quote closes the string, even several lines further on.
        // Without a closing quote the block is left, the quote itself is skipped as an unknown
        // character, and what follows is scanned as ordinary tokens.
        if (*m_p == '"') {
            const char* close = std::strchr(m_p + 1, '"');
            if (close != nullptr) {
                uint32_t n = uint32_t(close - m_p - 1);
                // The limit applies to the text between the quotes; with both quotes, 253
                // characters make a match of 255.
                if (n > 253) {
                    return Overflow();
                }
                std::memcpy(text, m_p + 1, n);
                text[n] = 0;
                for (const char* q = m_p; q < close; ++q) {
                    if (*q == '\n') {
                        ++m_pendingLines;
                    }
                }
                m_p = close + 1;
                return kTokString;
            }
        }
        // Numbers: a sign belongs to the number only when touching it.
        const char* q = m_p;
        // What came before is not considered, so "1-2" gives 1 and then -2, while "- 2" gives '-'
        // and then 2. The && and || chains read a further character only after a nonzero one, so
        // they stop at the terminator.
        if ((*q == '+' || *q == '-') && (IsDigit(q[1]) || (q[1] == '.' && IsDigit(q[2])))) {
            ++q;
        }
        // `start` still includes the sign and `q` points at the first digit or the dot; Number
        // needs both. The cursor itself has not moved yet.
        if (IsDigit(*q) || (*q == '.' && IsDigit(q[1]))) {
            return Number(start, q);
        }
        if (IsAlpha(*m_p)) {
            while (IsAlpha(*m_p) || IsDigit(*m_p)) {
                ++m_p;
            }
            uint32_t n = uint32_t(m_p - start);
            // The whole run is measured before anything is copied. At most 254 characters and the
            // zero then fit into the 256 bytes of `text`.
            if (n > 254) {
                return Overflow();
            }
            std::memcpy(text, start, n);
            text[n] = 0;
            return Keyword(start, n);
        }
        static const char s_punct[] = "(){}[];,.=><!~?:+-|^&*/%";
        char c = *m_p++;
        // `c` cannot be zero here, as the end of the text was handled above. That matters because
        // strchr also finds the terminator and would report a zero as punctuation.
        if (std::strchr(s_punct, c) != nullptr) {
            text[0] = c;
            text[1] = 0;
            // Punctuation is its own token number, so a caller can compare the result with a
            // literal such as '{'.
            return uint8_t(c);
        }
        return kTokSkipped;  // any other character is skipped
    }

    // Reports the overflow and gives up on the rest of the text. The status must carry a sink, as
    // it is dereferenced here.
    int Overflow() {
        m_status.Sink()->Add(STATUS_FATAL, "Error (line %d): %s\n", line, "Token buffer overflow");
        // Moving to the terminator keeps a caller that goes on after the error from reading tokens
        // out of the middle of the oversized match.
        m_p += std::strlen(m_p);
        return kTokFatal;
    }

    // Finds the extent and kind of the number first, then copies it to `text` and converts it.
    // `start` may point at a sign; `digits` is the first character behind it. The cursor moves
    // only once the length has been accepted.
    int Number(const char* start, const char* digits) {
        bool negative = *start == '-';
        const char* q = digits;
        bool isFloat = false;
        int base = 10;
        // At least one hexadecimal digit must follow the prefix; otherwise "0x" reads as the
        // integer 0 and then the word "x". The cast is needed because isxdigit is undefined for
        // negative char values.
        if (q[0] == '0' && (q[1] == 'x' || q[1] == 'X') && std::isxdigit(uint8_t(q[2]))) {
            base = 16;
            q += 2;
            while (std::isxdigit(uint8_t(*q))) {
                ++q;
            }
        } else {
            while (IsDigit(*q)) {
                ++q;
            }
            if (*q == '.') {
                isFloat = true;
                ++q;
                while (IsDigit(*q)) {
                    ++q;
                }
            }
            // The exponent is taken only if a digit follows, with or without a sign: "2e5" is a
            // float, while "2e" gives the integer 2 and then the word "e". The step of 2 below
            // covers the letter and either the sign or the first digit.
            if ((*q == 'e' || *q == 'E') && (IsDigit(q[1]) || ((q[1] == '+' || q[1] == '-') && IsDigit(q[2])))) {
                isFloat = true;
                q += 2;
                while (IsDigit(*q)) {
                    ++q;
                }
            }
            // A suffix alone makes a float: "1f" returns kTokFloat. Hexadecimal numbers do not
            // come here, so the last digits of "0x1F" or "0x1D" are not mistaken for a suffix.
            if (*q == 'f' || *q == 'F' || *q == 'd' || *q == 'D') {
                isFloat = true;
                ++q;
            } else if (!isFloat && digits[0] == '0') {
                // A leading zero means octal, decided only now because "09.5" had to be recognized
                // as a float first. The scan restarts behind the zero and stops at the first digit
                // above 7: "010" is 8, and "08" gives 0 and then a separate 8. A lone "0" also
                // comes this way.
                base = 8;
                q = digits + 1;
                while (*q >= '0' && *q <= '7') {
                    ++q;
                }
            }
        }
        // The long suffix belongs to integers only; "1.5L" gives a float and then the word "L".
        if (!isFloat && (*q == 'l' || *q == 'L')) {
            ++q;
        }
        uint32_t n = uint32_t(q - start);
        if (n > 254) {
            return Overflow();
        }
        // The copy ends the number for strtod and strtoll, which would otherwise read on into the
        // input.
        std::memcpy(text, start, n);
        text[n] = 0;
        m_p = q;
        if (isFloat) {
            // strtod stops at a trailing 'f' or 'd', so the suffix can stay in `text`.
            floatValue = float(std::strtod(text, nullptr));
            return kTokFloat;
        }
        if (base == 10) {
            // 32-bit wrap-around, no range check.
            uint32_t v = 0;
            // Works on the digits alone, leaving the sign for the end and stopping at a long
            // suffix. Unsigned arithmetic makes the wrap well defined: "4294967301" becomes 5 and
            // "4294967295" becomes -1.
            for (const char* d = digits; IsDigit(*d); ++d) {
                v = v * 10u + uint32_t(*d - '0');
            }
            intValue = int32_t(negative ? 0u - v : v);
        } else {
            // strtoll takes the sign and the "0x" prefix itself, and limits values beyond 64 bits
            // to its own range. The clamp then narrows to 32 bits: "0xFFFFFFFF" becomes
            // 2147483647, not -1, and "-0x10" becomes -16.
            long long v = std::strtoll(text, nullptr, base);
            intValue = v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : int32_t(v));
        }
        return kTokLong;
    }

    // The next character to read; it never passes the terminating zero.
    const char* m_p;
    CMDLStatus& m_status;
    // Line feeds inside the string just returned, not yet added to `line`.
    int m_pendingLines = 0;
};

}  // namespace MDLScan

#endif
