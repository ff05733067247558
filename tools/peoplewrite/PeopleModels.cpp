// The sample people's shapes: boxes on bones. A humanoid's body geoset
// (0) wears the composed body texture (replaceable 1) through UVs on the
// body texture's sections; the parts the appearance switches are geosets
// of their own, numbered as the character component tables number them
// (hair 1 to 3, facial hair 1xx to 3xx, hands and gloves 4xx, feet and boots
// 5xx, ears 7xx, sleeves 8xx, trousers 9xx, tabard 12xx, robe 13xx, cape
// 15xx); hair wears replaceable 6 and the cape replaceable 2.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "tools/peoplewrite/PeopleWriter.h"

namespace {

// A rectangle of a texture in texels of a 256 x 256 image.
struct Rect {
    float x, y, w, h;
};

// The body texture's sections (arms upper and lower, hands, torso upper and
// lower, legs upper and lower, feet, head upper and lower).
constexpr Rect kAU = {0, 0, 128, 64}, kAL = {0, 64, 128, 64}, kHA = {0, 128, 128, 32};
constexpr Rect kTU = {128, 0, 128, 64}, kTL = {128, 64, 128, 32}, kLU = {128, 96, 128, 64};
constexpr Rect kLL = {128, 160, 128, 64}, kFO = {128, 224, 128, 32}, kHU = {0, 160, 128, 32};
constexpr Rect kHL = {0, 192, 128, 64}, kWhole = {0, 0, 256, 256};

// The plain edge of a section, which the sides and backs of a part wear.
Rect Strip(const Rect& r) { return {r.x + 2, r.y + 2, 12, r.h - 4}; }

struct Geoset {
    int group;
    int material;
    std::string vertices;
    std::vector<int> indices;
    int count = 0;
    std::set<int> bones;  // the bones its vertices hang on
};

struct Builder {
    std::vector<std::string> bones;  // by index, as the file stores them
    std::vector<Geoset> geosets;

    int Bone(const char* name) const {
        for (size_t i = 0; i < bones.size(); ++i) {
            if (bones[i] == name) {
                return int(i);
            }
        }
        return 0;
    }

    Geoset& Group(int group, int material) {
        for (Geoset& g : geosets) {
            if (g.group == group && g.material == material) {
                return g;
            }
        }
        geosets.push_back({group, material, "", {}, 0, {}});
        return geosets.back();
    }

    // A box from lo to hi on one bone; the front (+x) wears `front`, the
    // back `back`, the other faces `side`.
    void Box(int group, int material, const char* bone, const float lo[3], const float hi[3], const Rect& front,
             const Rect& back, const Rect& side) {
        Geoset& g = Group(group, material);
        const int b = Bone(bone);
        g.bones.insert(b);
        // Per face: normal, the corner order (bit 0 x, 1 y, 2 z) counter-
        // clockwise seen from outside, and its rectangle.
        struct Face {
            float n[3];
            int corners[4];
            const Rect* rect;
        };
        const Face faces[6] = {
            {{1, 0, 0}, {3, 1, 5, 7}, &front},  {{-1, 0, 0}, {0, 2, 6, 4}, &back},
            {{0, 1, 0}, {2, 3, 7, 6}, &side},   {{0, -1, 0}, {1, 0, 4, 5}, &side},
            {{0, 0, 1}, {4, 5, 7, 6}, &side},   {{0, 0, -1}, {0, 1, 3, 2}, &side},
        };
        // The corners' places on the rectangle: bottom left, bottom right,
        // top right, top left.
        const float us[4] = {0, 1, 1, 0}, vs[4] = {1, 1, 0, 0};
        char line[200];
        for (const Face& f : faces) {
            const int first = g.count;
            float p[4][3];
            for (int k = 0; k < 4; ++k) {
                const int c = f.corners[k];
                const float x = (c & 1) ? hi[0] : lo[0], y = (c & 2) ? hi[1] : lo[1], z = (c & 4) ? hi[2] : lo[2];
                p[k][0] = x;
                p[k][1] = y;
                p[k][2] = z;
                const float u = (f.rect->x + us[k] * f.rect->w) / 256.0f;
                const float v = (f.rect->y + vs[k] * f.rect->h) / 256.0f;
                std::snprintf(line, sizeof line, "vertex %.4f %.4f %.4f n=%g,%g,%g uv=%.4f,%.4f w=255,0,0,0 b=%d,0,0,0\n",
                              x, y, z, f.n[0], f.n[1], f.n[2], u, v, b);
                g.vertices += line;
                ++g.count;
            }
            // Front faces wind counter-clockwise seen from outside.
            const float a[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
            const float c[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
            const float facing = (a[1] * c[2] - a[2] * c[1]) * f.n[0] + (a[2] * c[0] - a[0] * c[2]) * f.n[1] +
                                 (a[0] * c[1] - a[1] * c[0]) * f.n[2];
            const int ccw[6] = {0, 1, 2, 0, 2, 3}, cw[6] = {0, 2, 1, 0, 3, 2};
            const int* order = facing > 0 ? ccw : cw;
            for (int i = 0; i < 6; ++i) {
                g.indices.push_back(first + order[i]);
            }
        }
    }

    std::string GeosetLines(const char* bounds) const {
        std::string out;
        for (const Geoset& g : geosets) {
            // Appended piece by piece: g++ 12 at -O3 takes `" " + std::string`
            // for an overlapping copy and refuses it.
            out += "geoset material=";
            out += std::to_string(g.material);
            out += " group=";
            out += std::to_string(g.group);
            // A geoset without the skinned flag is drawn whole on the bone
            // of its first vertex: one that spans several bones (the body,
            // both hands, both boots) must be skinned to bend at its joints.
            if (g.bones.size() > 1) {
                out += " flags=32";
            }
            out += ' ';
            out += bounds;
            out += '\n';
            out += g.vertices;
            out += "batch 3";
            for (int i : g.indices) {
                out += ' ';
                out += std::to_string(i);
            }
            out += "\n";
        }
        return out;
    }
};

struct BoneDef {
    const char* name;
    const char* parent;
    float x, y, z;
};

// A collision box and the model's bounds, from its extent.
std::string Hull(float x0, float y0, float z0, float x1, float y1, float z1) {
    char line[200];
    const float r = std::max(std::max(x1 - x0, y1 - y0), z1 - z0);
    std::snprintf(line, sizeof line, "bounds %g %g %g %g %g %g %g\n", r, x0, y0, z0, x1, y1, z1);
    std::string out = line;
    for (int c = 0; c < 8; ++c) {
        std::snprintf(line, sizeof line, "collision-vertex %g %g %g\n", (c & 1) ? x1 : x0, (c & 2) ? y1 : y0,
                      (c & 4) ? z1 : z0);
        out += line;
    }
    const int tris[12][3] = {{1, 3, 7}, {1, 7, 5}, {0, 4, 6}, {0, 6, 2}, {2, 6, 7}, {2, 7, 3},
                             {0, 1, 5}, {0, 5, 4}, {4, 5, 7}, {4, 7, 6}, {0, 2, 3}, {0, 3, 1}};
    const char* normals[6] = {"1 0 0", "-1 0 0", "0 1 0", "0 -1 0", "0 0 1", "0 0 -1"};
    for (int t = 0; t < 12; ++t) {
        std::snprintf(line, sizeof line, "collision-tri %d %d %d\n", tris[t][0], tris[t][1], tris[t][2]);
        out += line;
    }
    for (int t = 0; t < 12; ++t) {
        out += std::string("collision-normal ") + normals[t / 2] + "\n";
    }
    return out;
}

std::string BoneLines(const std::vector<BoneDef>& defs, std::string (*tracks)(const char*)) {
    std::string out;
    char line[200];
    for (const BoneDef& d : defs) {
        std::snprintf(line, sizeof line, "bone %s%s%s geoset=-1 geosetanim=-1\npivot %g %g %g\n", d.name,
                      d.parent ? " parent=" : "", d.parent ? d.parent : "", d.x, d.y, d.z);
        out += line;
        out += tracks(d.name);
    }
    return out;
}

struct PointDef {
    const char* kind;  // "helper" or "attachment"
    const char* name;
    int id;
    const char* parent;
    float x, y, z;
};

std::string PointLines(const std::vector<PointDef>& defs) {
    std::string out;
    char line[200];
    for (const PointDef& d : defs) {
        if (d.id >= 0) {
            std::snprintf(line, sizeof line, "%s %s parent=%s id=%d\npivot %g %g %g\n", d.kind, d.name, d.parent, d.id,
                          d.x, d.y, d.z);
        } else {
            std::snprintf(line, sizeof line, "%s %s parent=%s\npivot %g %g %g\n", d.kind, d.name, d.parent, d.x, d.y,
                          d.z);
        }
        out += line;
    }
    return out;
}

}  // namespace

std::string PeopleHumanoidDesc(const PeopleBody& body) {
    const float k = body.height / 1.85f;  // heights scale with the body
    const float S = body.shoulders, W = body.hips, t = body.bulk;
    auto z = [k](float v) { return v * k; };
    const std::vector<BoneDef> bones = {
        {"Root", nullptr, 0, 0, 0},
        {"Waist", "Root", 0, 0, z(0.95f)},
        {"SpineLow", "Waist", 0, 0, z(1.0f)},
        {"Chest", "SpineLow", 0, 0, z(1.2f)},
        {"Head", "Chest", 0, 0, z(1.52f)},
        {"Jaw", "Head", 0.05f, 0, z(1.58f)},
        {"ShoulderL", "Chest", 0, S, z(1.45f)},
        {"ShoulderR", "Chest", 0, -S, z(1.45f)},
        {"ArmL", "ShoulderL", 0, S, z(1.15f)},
        {"ArmR", "ShoulderR", 0, -S, z(1.15f)},
        {"HandL", "ArmL", 0, S, z(0.9f)},
        {"HandR", "ArmR", 0, -S, z(0.9f)},
        {"ThighL", "Waist", 0, W * 0.6f, z(0.95f)},
        {"ThighR", "Waist", 0, -W * 0.6f, z(0.95f)},
        {"KneeL", "ThighL", 0, W * 0.6f, z(0.5f)},
        {"KneeR", "ThighR", 0, -W * 0.6f, z(0.5f)},
        {"ThumbL", "HandL", 0.04f, S, z(0.86f)},
        {"IndexFingerL", "HandL", 0.03f, S, z(0.8f)},
        {"MiddleFingerL", "HandL", 0.01f, S, z(0.8f)},
        {"RingFingerL", "HandL", -0.01f, S, z(0.8f)},
        {"PinkyFingerL", "HandL", -0.03f, S, z(0.8f)},
        {"ThumbR", "HandR", 0.04f, -S, z(0.86f)},
        {"IndexFingerR", "HandR", 0.03f, -S, z(0.8f)},
        {"MiddleFingerR", "HandR", 0.01f, -S, z(0.8f)},
        {"RingFingerR", "HandR", -0.01f, -S, z(0.8f)},
        {"PinkyFingerR", "HandR", -0.03f, -S, z(0.8f)},
    };
    Builder b;
    for (const BoneDef& d : bones) {
        b.bones.push_back(d.name);
    }
    const int body0 = 0, hair = 1, cape = 2;
    const bool npc = body.npcSkin != nullptr;
    // Parts the appearance may leave out; an unnamed creature wears the
    // ordinary set only, since no one switches its geosets.
    auto wants = [npc](int group) {
        return !npc || group == 0 || group == 1 || group == 401 || group == 501 || group == 702 || group == 1202;
    };
    auto box = [&](int group, int material, const char* bone, float x0, float y0, float z0, float x1, float y1,
                   float z1, const Rect& front, const Rect& back, const Rect& side) {
        if (!wants(group)) {
            return;
        }
        const float lo[3] = {x0, y0, z(z0)}, hi[3] = {x1, y1, z(z1)};
        b.Box(group, material, bone, lo, hi, front, back, side);
    };
    for (int side = 0; side < 2; ++side) {
        const float s = side == 0 ? 1.0f : -1.0f;
        const float legY = s * W * 0.6f, armY = s * S;
        const char* thigh = side == 0 ? "ThighL" : "ThighR";
        const char* knee = side == 0 ? "KneeL" : "KneeR";
        const char* shoulder = side == 0 ? "ShoulderL" : "ShoulderR";
        const char* arm = side == 0 ? "ArmL" : "ArmR";
        const char* hand = side == 0 ? "HandL" : "HandR";
        const float lt = 0.075f * t, at = 0.055f * t;
        box(0, body0, thigh, -lt, legY - lt, 0.5f, lt, legY + lt, 0.95f, kLU, kLU, Strip(kLU));
        box(0, body0, knee, -lt * 0.9f, legY - lt * 0.9f, 0.08f, lt * 0.9f, legY + lt * 0.9f, 0.5f, kLL, kLL,
            Strip(kLL));
        box(501, body0, knee, -0.08f, legY - 0.065f, 0, 0.2f, legY + 0.065f, 0.08f, kFO, kFO, Strip(kFO));
        box(502, body0, knee, -0.1f, legY - 0.085f, 0, 0.22f, legY + 0.085f, 0.3f, kFO, kLL, Strip(kLL));
        box(902, body0, knee, -lt * 1.4f, legY - lt * 1.4f, 0.1f, lt * 1.4f, legY + lt * 1.4f, 0.35f, kLL, kLL,
            Strip(kLL));
        box(0, body0, shoulder, -at, armY - at, 1.15f, at, armY + at, 1.48f, kAU, kAU, Strip(kAU));
        box(0, body0, arm, -at * 0.9f, armY - at * 0.9f, 0.9f, at * 0.9f, armY + at * 0.9f, 1.15f, kAL, kAL,
            Strip(kAL));
        box(802, body0, arm, -at * 1.5f, armY - at * 1.5f, 0.92f, at * 1.5f, armY + at * 1.5f, 1.05f, kAL, kAL,
            Strip(kAL));
        box(401, body0, hand, -0.045f, armY - 0.03f, 0.78f, 0.045f, armY + 0.03f, 0.9f, kHA, kHA, Strip(kHA));
        box(402, body0, hand, -0.06f, armY - 0.045f, 0.76f, 0.06f, armY + 0.045f, 0.95f, kHA, kHA, Strip(kHA));
        // Ears: round ones sit against the head; pointed ones reach out
        // and up.
        if (body.pointedEars) {
            box(702, body0, "Head", -0.03f, s > 0 ? 0.1f : -0.21f, 1.6f, 0.03f, s > 0 ? 0.21f : -0.1f, 1.78f,
                Strip(kHL), Strip(kHL), Strip(kHL));
        } else {
            box(702, body0, "Head", -0.02f, s > 0 ? 0.1f : -0.125f, 1.62f, 0.03f, s > 0 ? 0.125f : -0.1f, 1.7f,
                Strip(kHL), Strip(kHL), Strip(kHL));
        }
        // Sideburns.
        box(202, hair, "Head", 0.0f, s > 0 ? 0.1f : -0.115f, 1.6f, 0.06f, s > 0 ? 0.115f : -0.1f, 1.7f, kWhole,
            kWhole, kWhole);
    }
    const float tt = 0.13f * t;
    box(0, body0, "Waist", -tt * 0.9f, -W, 0.95f, tt, W, 1.15f, kTL, kTL, Strip(kTL));
    box(0, body0, "Chest", -tt, -S + 0.05f, 1.15f, tt * 1.05f, S - 0.05f, 1.5f, kTU, kTU, Strip(kTU));
    box(0, body0, "Head", -0.05f, -0.05f, 1.48f, 0.05f, 0.05f, 1.56f, Strip(kHL), Strip(kHL), Strip(kHL));
    box(0, body0, "Head", -0.11f, -0.1f, 1.56f, 0.12f, 0.1f, 1.7f, kHL, Strip(kHL), Strip(kHL));
    box(0, body0, "Head", -0.11f, -0.1f, 1.7f, 0.12f, 0.1f, 1.82f, kHU, Strip(kHU), Strip(kHU));
    // Hair: a crop, a crest and long hair down the back.
    box(1, hair, "Head", -0.13f, -0.115f, 1.78f, 0.13f, 0.115f, 1.86f, kWhole, kWhole, kWhole);
    box(1, hair, "Head", -0.13f, -0.115f, 1.62f, -0.1f, 0.115f, 1.86f, kWhole, kWhole, kWhole);
    box(2, hair, "Head", -0.14f, -0.04f, 1.78f, 0.1f, 0.04f, 2.02f, kWhole, kWhole, kWhole);
    box(3, hair, "Head", -0.13f, -0.115f, 1.78f, 0.13f, 0.115f, 1.87f, kWhole, kWhole, kWhole);
    box(3, hair, "Head", -0.17f, -0.12f, 1.3f, -0.1f, 0.12f, 1.87f, kWhole, kWhole, kWhole);
    // Facial hair: a beard on the jaw and a moustache.
    box(102, hair, "Jaw", 0.08f, -0.085f, 1.45f, 0.16f, 0.085f, 1.6f, kWhole, kWhole, kWhole);
    box(302, hair, "Head", 0.12f, -0.05f, 1.6f, 0.145f, 0.05f, 1.63f, kWhole, kWhole, kWhole);
    // Worn things: a tabard, a robe's skirt and a cape.
    box(1202, body0, "Chest", tt * 1.05f, -S + 0.08f, 0.7f, tt * 1.05f + 0.02f, S - 0.08f, 1.45f, kTU, kTU, Strip(kTU));
    box(1302, body0, "Waist", -tt * 1.3f, -W - 0.08f, 0.15f, tt * 1.3f, W + 0.08f, 0.97f, kLU, kLU, Strip(kLU));
    box(1502, cape, "Chest", -tt - 0.05f, -S, 0.45f, -tt - 0.02f, S, 1.48f, kWhole, kWhole, kWhole);

    const float H = body.height;
    const std::vector<PointDef> points = {
        {"attachment", "Shield", 0, "ArmL", 0.02f, S + 0.07f, z(1.02f)},
        {"attachment", "HandRight", 1, "HandR", 0.0f, -S, z(0.84f)},
        {"attachment", "HandLeft", 2, "HandL", 0.0f, S, z(0.84f)},
        {"attachment", "ShoulderRight", 5, "ShoulderR", 0, -S, z(1.5f)},
        {"attachment", "ShoulderLeft", 6, "ShoulderL", 0, S, z(1.5f)},
        {"attachment", "Helm", 11, "Head", 0, 0, z(1.72f)},
        {"attachment", "Back", 12, "Chest", -0.2f, 0, z(1.3f)},
        {"attachment", "ChestFront", 15, "Chest", 0.15f, 0, z(1.3f)},
        {"attachment", "Shoulders", 16, "Chest", 0, 0, z(1.48f)},
        {"attachment", "Breath", 17, "Head", 0.14f, 0, z(1.6f)},
        {"attachment", "AboveHead", 18, "Head", 0, 0, H + 0.25f},
        {"attachment", "Base", 19, "Root", 0, 0, 0},
        {"attachment", "HeadTop", 20, "Head", 0, 0, z(1.72f)},
        {"attachment", "SpellLeftHand", 21, "HandL", 0, S, z(0.82f)},
        {"attachment", "SpellRightHand", 22, "HandR", 0, -S, z(0.82f)},
        {"attachment", "Special1", 23, "Chest", 0.2f, 0, z(1.3f)},
        {"attachment", "Special2", 24, "Waist", 0.2f, 0, z(1.0f)},
        {"attachment", "Special3", 25, "Head", 0.2f, 0, z(1.65f)},
        {"attachment", "BackSheath", 26, "Chest", -0.2f, 0.1f, z(1.3f)},
        {"attachment", "BackSheathLeft", 27, "Chest", -0.2f, -0.1f, z(1.3f)},
        {"attachment", "Shield2", 28, "Chest", -0.2f, 0, z(1.2f)},
        {"attachment", "AboveHeadMounted", 29, "Head", 0, 0, H + 0.45f},
        {"attachment", "WaistRight", 30, "Waist", 0, -W - 0.05f, z(0.95f)},
        {"attachment", "WaistLeft", 31, "Waist", 0, W + 0.05f, z(0.95f)},
        {"attachment", "HipRight", 32, "Waist", -0.05f, -W - 0.05f, z(0.9f)},
        {"attachment", "HipLeft", 33, "Waist", -0.05f, W + 0.05f, z(0.9f)},
        {"attachment", "ChestMiddle", 34, "Chest", 0.15f, 0, z(1.3f)},
        {"attachment", "Ranged", 35, "Chest", -0.2f, 0, z(1.35f)},
        {"helper", "_Breath", -1, "Head", 0.15f, 0, z(1.6f)},
        {"helper", "_Name", -1, "Head", 0, 0, H + 0.3f},
        {"helper", "_NameMount", -1, "Head", 0, 0, H + 0.5f},
        {"helper", "$BTH", -1, "Head", 0.15f, 0, z(1.6f)},
        {"helper", "$CSR", -1, "HandR", 0, -S, z(0.82f)},
        {"helper", "$CSL", -1, "HandL", 0, S, z(0.82f)},
        {"helper", "$CHD", -1, "Head", 0, 0, z(1.72f)},
        {"helper", "$CCH", -1, "Chest", 0.15f, 0, z(1.3f)},
    };
    std::string d = "version 800\nmodel " + std::string(body.name) + "\n";
    d += Hull(-0.3f, -0.3f, 0, 0.3f, 0.3f, H);
    d += PeopleHumanoidSequences();
    if (npc) {
        d += std::string("texture 0 ") + body.npcSkin + " 0\n";
        d += std::string("texture 0 ") + (body.npcHair ? body.npcHair : body.npcSkin) + " 0\n";
    } else {
        d += "texture 1 - 0\ntexture 6 - 0\n";
    }
    d += "texture 2 - 0\n";
    d += "material 0\nlayer filter=0 shading=1 texture=0\nmaterial 0\nlayer filter=0 shading=1 texture=1\n"
         "material 0\nlayer filter=0 shading=16 texture=2\n";
    char bounds[120];
    std::snprintf(bounds, sizeof bounds, "radius=%g min=-0.3,-0.5,0 max=0.3,0.5,%g", H, H);
    d += b.GeosetLines(bounds);
    d += BoneLines(bones, PeopleHumanoidTracks);
    d += PointLines(points);
    // The volume a pointer picks the unit by: the body's box on the root.
    char volume[160];
    std::snprintf(volume, sizeof volume, "hittest Body parent=Root shape=0 values=-0.25,%g,0,0.25,%g,%g\npivot 0 0 0\n",
                  -S - 0.08f, S + 0.08f, H);
    d += volume;
    char camera[400];
    std::snprintf(camera, sizeof camera,
                  "camera Portrait pos=0.95,0,%g fov=0.6 far=50 near=0.1 target=0,0,%g\n"
                  "camera Paperdoll pos=4.5,0,%g fov=0.7 far=50 near=0.1 target=0,0,%g\n",
                  z(1.68f), z(1.64f), z(1.1f), z(0.95f));
    d += camera;
    return d;
}

std::string PeopleBoarDesc() {
    const std::vector<BoneDef> bones = {
        {"Root", nullptr, 0, 0, 0},      {"SpineLow", "Root", 0, 0, 0.55f}, {"Head", "SpineLow", 0.45f, 0, 0.55f},
        {"Jaw", "Head", 0.7f, 0, 0.45f}, {"LegFL", "SpineLow", 0.3f, 0.14f, 0.4f}, {"LegFR", "SpineLow", 0.3f, -0.14f, 0.4f},
        {"LegBL", "SpineLow", -0.3f, 0.14f, 0.4f}, {"LegBR", "SpineLow", -0.3f, -0.14f, 0.4f},
        {"Tail", "SpineLow", -0.45f, 0, 0.65f},
    };
    Builder b;
    for (const BoneDef& d : bones) {
        b.bones.push_back(d.name);
    }
    // The hide texture's areas: the hide over most of it, an eye and the
    // snout's end in the right-hand column (PeopleTextures.cpp).
    constexpr Rect kHide = {0, 0, 192, 256}, kEye = {192, 0, 64, 64}, kSnout = {192, 64, 64, 64};
    auto part = [&b](const char* bone, float x0, float y0, float z0, float x1, float y1, float z1, const Rect& front,
                     const Rect& side) {
        const float lo[3] = {x0, y0, z0}, hi[3] = {x1, y1, z1};
        b.Box(0, 0, bone, lo, hi, front, side, side);
    };
    auto box = [&part, &kHide](const char* bone, float x0, float y0, float z0, float x1, float y1, float z1) {
        part(bone, x0, y0, z0, x1, y1, z1, kHide, kHide);
    };
    box("SpineLow", -0.45f, -0.22f, 0.3f, 0.45f, 0.22f, 0.78f);
    box("SpineLow", -0.1f, -0.04f, 0.78f, 0.4f, 0.04f, 0.86f);  // the bristly ridge
    box("Head", 0.4f, -0.15f, 0.33f, 0.75f, 0.15f, 0.7f);
    box("Jaw", 0.75f, -0.08f, 0.36f, 0.9f, 0.08f, 0.52f);
    box("Jaw", 0.78f, 0.08f, 0.4f, 0.82f, 0.1f, 0.56f);    // tusks
    box("Jaw", 0.78f, -0.1f, 0.4f, 0.82f, -0.08f, 0.56f);
    box("Head", 0.45f, 0.08f, 0.7f, 0.52f, 0.14f, 0.8f);   // ears
    box("Head", 0.45f, -0.14f, 0.7f, 0.52f, -0.08f, 0.8f);
    // The face the portrait shows: two eyes on the brow above the snout,
    // and the snout's flat end with its nostrils.
    part("Head", 0.75f, 0.05f, 0.57f, 0.765f, 0.12f, 0.64f, kEye, kEye);
    part("Head", 0.75f, -0.12f, 0.57f, 0.765f, -0.05f, 0.64f, kEye, kEye);
    part("Jaw", 0.9f, -0.075f, 0.37f, 0.915f, 0.075f, 0.51f, kSnout, kHide);
    for (const char* leg : {"LegFL", "LegFR", "LegBL", "LegBR"}) {
        const BoneDef* d = nullptr;
        for (const BoneDef& bone : bones) {
            d = std::string(bone.name) == leg ? &bone : d;
        }
        box(leg, d->x - 0.06f, d->y - 0.06f, 0, d->x + 0.06f, d->y + 0.06f, 0.42f);
    }
    box("Tail", -0.52f, -0.02f, 0.55f, -0.45f, 0.02f, 0.7f);
    const std::vector<PointDef> points = {
        {"attachment", "Mouth", 1, "Jaw", 0.88f, 0, 0.45f},    {"attachment", "MouthLeft", 2, "Jaw", 0.88f, 0.05f, 0.45f},
        {"attachment", "ChestFront", 15, "SpineLow", 0.45f, 0, 0.5f}, {"attachment", "Breath", 17, "Jaw", 0.9f, 0, 0.45f},
        {"attachment", "AboveHead", 18, "Head", 0.3f, 0, 1.15f}, {"attachment", "Base", 19, "Root", 0, 0, 0},
        {"attachment", "HeadTop", 20, "Head", 0.6f, 0, 0.7f},   {"attachment", "Special1", 23, "SpineLow", 0, 0, 0.8f},
        {"attachment", "ChestMiddle", 34, "SpineLow", 0.45f, 0, 0.5f},
        {"helper", "_Breath", -1, "Jaw", 0.9f, 0, 0.45f},        {"helper", "_Name", -1, "Head", 0.3f, 0, 1.2f},
        {"helper", "$BTH", -1, "Jaw", 0.9f, 0, 0.45f},           {"helper", "$CHD", -1, "Head", 0.6f, 0, 0.7f},
        {"helper", "$CCH", -1, "SpineLow", 0.45f, 0, 0.5f},
    };
    std::string d = "version 800\nmodel Boar\n";
    d += Hull(-0.55f, -0.25f, 0, 0.9f, 0.25f, 0.9f);
    d += PeopleBoarSequences();
    // Unshaded as the people are: the portrait's lights stand near the
    // model's origin, inside the boar's head, and would leave its face dark.
    d += "texture 0 Creature\\Boar\\BoarSkin.ztx 0\nmaterial 0\nlayer filter=0 shading=1 texture=0\n";
    d += b.GeosetLines("radius=1 min=-0.55,-0.25,0 max=0.9,0.25,0.9");
    d += BoneLines(bones, PeopleBoarTracks);
    d += PointLines(points);
    d += "hittest Body parent=SpineLow shape=0 values=-0.55,-0.25,0.2,0.9,0.25,0.85\npivot 0 0 0\n";
    // The face from a little to its left and above, the eyes and the
    // snout's end in the middle of the portrait, the head filling it.
    d += "camera Portrait pos=1.75,0.15,0.7 fov=0.6 far=50 near=0.1 target=0.75,0,0.53\n";
    return d;
}

// A hand-held cudgel: the grip at the hand's attachment point, the shaft
// reaching ahead from it and the knobbed head at its end, all on one bone. Its one
// material wears replaceable 2, the item texture the appearance gives every
// hand item.
std::string PeopleCudgelDesc() {
    Builder b;
    b.bones.push_back("Root");
    auto box = [&b](float x0, float y0, float z0, float x1, float y1, float z1, const Rect& r) {
        const float lo[3] = {x0, y0, z0}, hi[3] = {x1, y1, z1};
        b.Box(0, 0, "Root", lo, hi, r, r, r);
    };
    constexpr Rect kGrip = {0, 0, 64, 256}, kShaft = {64, 0, 64, 256}, kKnob = {128, 0, 128, 256};
    // Held as a club is: the grip in the fist, the shaft pointing ahead.
    box(-0.1f, -0.025f, -0.025f, 0.08f, 0.025f, 0.025f, kGrip);
    box(0.08f, -0.03f, -0.03f, 0.5f, 0.03f, 0.03f, kShaft);
    box(0.5f, -0.07f, -0.07f, 0.72f, 0.07f, 0.07f, kKnob);
    std::string d = "version 800\nmodel Cudgel\n";
    d += Hull(-0.1f, -0.07f, -0.07f, 0.72f, 0.07f, 0.07f);
    d += "sequence Stand 0 1000 speed=0 flags=0 freq=1 radius=0.8 min=-0.1,-0.07,-0.07 max=0.72,0.07,0.07\n";
    d += "texture 2 - 0\nmaterial 0\nlayer filter=0 shading=1 texture=0\n";
    d += b.GeosetLines("radius=0.8 min=-0.1,-0.07,-0.07 max=0.72,0.07,0.07");
    d += BoneLines({{"Root", nullptr, 0, 0, 0}}, [](const char*) { return std::string(); });
    return d;
}

// The marks over a unit's head: a glyph of boxes, standing on the point it
// hangs on (the head's "AboveHead" point) high enough to leave the name
// under it clear, in one unshaded colour. The name stands on the head's
// "_Name" point, 0.05 over the mark's, one line of 0.2 a row: a creature's
// name and its title, two lines, reach 0.45 over the mark's point, so the
// glyph's foot stands at 0.55. The first sequence holds it still; the
// second, which the unit plays while its name shows, turns it slowly about
// the upright so that it reads from every side.
std::string PeopleMarkerDesc(bool question, const char* texture) {
    Builder b;
    b.bones.push_back("Root");
    constexpr float kFoot = 0.3f;  // the glyph's lift over the point it was drawn on
    auto box = [&b](float y0, float z0, float y1, float z1) {
        const float lo[3] = {-0.03f, y0, z0 + kFoot}, hi[3] = {0.03f, y1, z1 + kFoot};
        b.Box(0, 0, "Root", lo, hi, kWhole, kWhole, kWhole);
    };
    if (question) {
        box(-0.09f, 0.54f, 0.09f, 0.6f);    // the hook's top
        box(-0.09f, 0.49f, -0.04f, 0.54f);  // its left tip
        box(0.04f, 0.44f, 0.09f, 0.54f);    // its right side
        box(-0.025f, 0.39f, 0.09f, 0.44f);  // turned in
        box(-0.025f, 0.33f, 0.025f, 0.39f);
    } else {
        box(-0.035f, 0.34f, 0.035f, 0.6f);
    }
    box(-0.035f, 0.25f, 0.035f, 0.3f);  // the dot
    std::string d = "version 800\nmodel Marker\n";
    d += Hull(-0.1f, -0.1f, 0.55f, 0.1f, 0.1f, 0.9f);
    const char* bounds = "radius=0.4 min=-0.1,-0.1,0.55 max=0.1,0.1,0.9";
    d += std::string("sequence Stand 0 4000 speed=0 flags=0 freq=1 ") + bounds + "\n";
    d += std::string("sequence StandHigh 4001 8001 speed=0 flags=0 freq=1 ") + bounds + "\n";
    d += std::string("texture 0 ") + texture + " 0\nmaterial 0\nlayer filter=0 shading=1 texture=0\n";
    d += b.GeosetLines(bounds);
    d += "bone Root geoset=-1 geosetanim=-1\npivot 0 0 0\ntrack rotation linear\n"
         "key 0 0,0,0,1\nkey 4000 0,0,0,1\n";
    char line[80];
    for (int quarter = 0; quarter <= 4; ++quarter) {
        const float half = 0.7853982f * float(quarter);  // half of the turn so far
        std::snprintf(line, sizeof line, "key %d 0,0,%.6f,%.6f\n", 4001 + quarter * 1000, std::sin(half),
                      std::cos(half));
        d += line;
    }
    return d;
}
