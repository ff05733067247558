// Texture regions: images, solid colours and shared texture handles drawn as
// one quad per region.

#include "ui/CSimpleTexture.h"

#include <lua.hpp>

#include "screen/Screen.h"
#include "textures/Textures.h"
#include "ui/CRenderBatch.h"
#include "ui/CSimpleFrame.h"
#include "ui/Coordinate.h"
#include "ui/FrameXML.h"
#include "ui/SimpleRegistry.h"
#include "ui/XMLTree.h"

using NVeltrax::C3Vector;
using NVeltrax::CImVector;

// Gives a region its image, quad corners and texture coordinates, and queues them into a render
// batch. The SetTexture overloads keep one handle in m_texture and close the old one before taking
// another. Layout changes write m_position and SetTexCoord writes m_texCoord; a queued quad points
// at both, so the texture must outlive its use by the batch. What the quad copies instead, such as
// the image and blend mode, reaches the batch through OnRegionChanged. LoadXML drives the same
// setters from an element.
EGxTexFilter CSimpleTexture::s_textureFilterMode = GxTex_Linear;
FRAMESCRIPTMETHODTABLE CSimpleTexture::s_scriptMethods;

namespace {

const SIMPLEREGIONNAMES kNames = {"Texture", SimpleTextureRegistryGetEntry, SimpleTextureRegistryAddEntry,
                                  SimpleTextureRegistryRemoveEntry};

// Differences below kLayoutEpsilon in either direction count as equal.
bool FloatEqual(float a, float b) {
    float d = a - b;
    return d < kLayoutEpsilon && d > -kLayoutEpsilon;
}

HOBJECT__* AsObject(HTEXTURE__* texture) { return reinterpret_cast<HOBJECT__*>(texture); }

}  // namespace

CSimpleTexture::CSimpleTexture(CSimpleFrame* frame, uint32_t drawlayer, int shown)
    : CSimpleRegion(frame, drawlayer, shown) {
    // Must precede SetName, which registers nothing without a name space.
    SetNameSpace(this, &kNames);
    SetTexCoord(CRect(0.0f, 0.0f, 1.0f, 1.0f));
}

CSimpleTexture::~CSimpleTexture() {
    // A null file name closes the handle and loads nothing; the handle overload would put a green
    // texture in its place.
    SetTexture(static_cast<const char*>(nullptr), 0);
    // Done here because the base destructor leaves the name alone, and m_script is this object's
    // own script base.
    ClearFromSimpleRegistry();
}

int CSimpleTexture::LookupScriptMethod(lua_State* L, const char* name) {
    return FrameScript_Object::LookupScriptMethod(L, name, s_scriptMethods);
}

void CSimpleTexture::UpdateFilterMode(uint32_t width, uint32_t height) {
    // Integer division: 1024 by 768 gives 256 on both sides and selects nearest, while 1280 by
    // 1024 gives 320 and 341 and stays linear.
    bool fourThree = width >= 1024 && width / 4 == height / 3;
    s_textureFilterMode = fourThree ? GxTex_Nearest : GxTex_Linear;
}

/// Loads the file (wrapping when asked); the same image already held stays.
bool CSimpleTexture::SetTexture(const char* fileName, int wrap) {
    // A null name never matches, so it goes on to close the held handle.
    if (m_texture && fileName && TextureIsSame(m_texture, fileName)) {
        return true;
    }
    if (m_texture) {
        HandleClose(AsObject(m_texture));
        m_texture = nullptr;
    }
    if (fileName) {
        uint32_t w = wrap ? 1 : 0;
        CGxTexFlags flags(s_textureFilterMode, w, w, 0, 0, 0, 1);
        // An empty name, like a null one, leaves the region without an image, and it then draws
        // nothing.
        if (*fileName) {
            CStatus status;
            m_texture = TextureCreate(fileName, flags, &status, 0);
            SysMsgAdd(status, 4);
        }
    }
    OnRegionChanged();
    return true;
}

bool CSimpleTexture::SetTexture(const CImVector& color) {
    if (m_texture) {
        HandleClose(AsObject(m_texture));
        m_texture = nullptr;
    }
    m_texture = TextureCreateSolid(color, nullptr);
    QASSERT(m_texture);
    OnRegionChanged();
    return m_texture != nullptr;
}

/// Takes a reference to the handle; a null handle shows opaque green.
bool CSimpleTexture::SetTexture(HTEXTURE__* texture) {
    // Compares the objects behind the handles, since two handles can refer to one texture. It also
    // stops the held texture from being closed before it is duplicated.
    if (m_texture && texture && HandleObjectCompare(AsObject(m_texture), AsObject(texture)) == 0) {
        return true;
    }
    if (m_texture) {
        HandleClose(AsObject(m_texture));
        m_texture = nullptr;
    }
    if (texture) {
        // The region closes its duplicate itself; the caller still owns the handle it passed.
        m_texture = reinterpret_cast<HTEXTURE__*>(HandleDuplicate(AsObject(texture)));
    }
    bool result = true;
    if (!m_texture) {
        m_texture = TextureCreateSolid(CImVector(0xFF00FF00u), nullptr);
        result = false;
    }
    OnRegionChanged();
    return result;
}

CGxTex* CSimpleTexture::GetTexture() { return m_texture ? TextureGetGxTex(m_texture, 1, nullptr) : nullptr; }

void CSimpleTexture::SetTexCoord(const CRect& r) {
    m_texCoord[0] = C2Vector(r.minx, r.miny);
    m_texCoord[1] = C2Vector(r.minx, r.maxy);
    m_texCoord[2] = C2Vector(r.maxx, r.miny);
    m_texCoord[3] = C2Vector(r.maxx, r.maxy);
    CRect rect;
    // Without a layout rectangle there is nothing to cut yet; OnFrameSizeChanged does it once
    // there is one.
    if (m_cutToTexCoords && GetRect(&rect)) {
        CutToTexCoords(rect);
    }
}

void CSimpleTexture::SetTexCoord(const C2Vector* corners) {
    // Reads exactly four corners: top-left, bottom-left, top-right, bottom-right.
    for (uint32_t i = 0; i < 4; ++i) {
        m_texCoord[i] = corners[i];
    }
    CRect rect;
    if (m_cutToTexCoords && GetRect(&rect)) {
        CutToTexCoords(rect);
    }
}

/// The quad covers the part of the rectangle the coordinates select. Skewed
/// or inverted coordinates (a script can set any) keep the quad where it was.
void CSimpleTexture::CutToTexCoords(const CRect& R) {
    // The coordinates must form an upright rectangle: each side's two corners share u, and the top
    // and bottom pairs share v.
    if (!FloatEqual(m_texCoord[0].x, m_texCoord[1].x) || !FloatEqual(m_texCoord[2].x, m_texCoord[3].x) ||
        !FloatEqual(m_texCoord[0].y, m_texCoord[2].y) || !FloatEqual(m_texCoord[1].y, m_texCoord[3].y)) {
        return;
    }
    float w = R.maxx - R.minx;
    float h = R.maxy - R.miny;
    // With u from 0.25 to 0.75, a rectangle from x 100 to 300 gives a quad from 150 to 250.
    float minx = R.minx + w * m_texCoord[0].x;
    float maxx = R.minx + w * m_texCoord[2].x;
    float miny = R.miny + h * m_texCoord[0].y;
    float maxy = R.miny + h * m_texCoord[1].y;
    // Written as negated comparisons so that NaN coordinates are turned away too.
    if (!(minx <= maxx) || !(miny <= maxy)) {
        return;
    }
    m_position[0] = C3Vector(minx, maxy, 0.0f);
    m_position[1] = C3Vector(minx, miny, 0.0f);
    m_position[2] = C3Vector(maxx, maxy, 0.0f);
    m_position[3] = C3Vector(maxx, miny, 0.0f);
}

void CSimpleTexture::SetBlendMode(EGxBlend blend) {
    m_blend = blend;
    // Needed because QueueTexture copies the blend mode into the quad, unlike the positions.
    OnRegionChanged();
}

/// The layout width, else the image's width shown pixel for pixel on a
/// 1024-wide 4:3 screen.
float CSimpleTexture::GetWidth() {
    float w = CLayoutFrame::GetWidth();
    // A layout width of zero means none was set; without an image to measure, zero is returned.
    if (w != 0.0f || !m_texture) {
        return w;
    }
    uint32_t pw = 0, ph = 0;
    TextureGetDimensions(m_texture, &pw, &ph);
    return NDCToDDCWidth(float(pw) / (1024.0f * CoordinateGetAspectCompensation()));
}

float CSimpleTexture::GetHeight() {
    float h = CLayoutFrame::GetHeight();
    if (h != 0.0f || !m_texture) {
        return h;
    }
    uint32_t pw = 0, ph = 0;
    TextureGetDimensions(m_texture, &pw, &ph);
    // Uses the same conversion and divisor as GetWidth, so a square image gets equal width and
    // height.
    return NDCToDDCWidth(float(ph) / (1024.0f * CoordinateGetAspectCompensation()));
}

/// The quad follows the rectangle; the batch reads it in place.
void CSimpleTexture::OnFrameSizeChanged(const CRect& R) {
    CLayoutFrame::OnFrameSizeChanged(R);
    if (m_cutToTexCoords) {
        // Skewed or inverted coordinates leave m_position unchanged here, even though the
        // rectangle moved.
        CutToTexCoords(R);
        return;
    }
    m_position[0] = C3Vector(R.minx, R.maxy, 0.0f);
    m_position[1] = C3Vector(R.minx, R.miny, 0.0f);
    m_position[2] = C3Vector(R.maxx, R.maxy, 0.0f);
    m_position[3] = C3Vector(R.maxx, R.miny, 0.0f);
}

void CSimpleTexture::Draw(CRenderBatch* batch) {
    if (m_texture) {
        batch->QueueTexture(this);
    }
}

/// Layout vocabulary, then hidden, TexCoords, Color, Gradient, file and
/// alphaMode; a template named by inherits is read the same way first.
void CSimpleTexture::LoadXML(const XMLNode* node, CStatus* status) {
    CLayoutFrame::LoadXML(node, status);
    if (const char* hidden = node->GetAttributeByName("hidden")) {
        if (StringToBOOL(hidden)) {
            // Hide is harmless without a frame, but Show raises an assertion, hence the check
            // below.
            Hide();
        } else if (m_frame) {
            Show();
        }
    }
    // Gathered from the children first, because the file is loaded with it after the loop.
    int32_t wrap = 0;
    for (const XMLNode* child = node->GetChild(); child; child = child->GetSibling()) {
        const char* tag = child->GetName();
        if (!QStrCmpI(tag, "TexCoords")) {
            auto read = [&](const char* attr, float fallback) {
                const char* v = child->GetAttributeByName(attr);
                // A missing or empty attribute takes the full-image value, so an element may set
                // just one edge.
                return v && *v ? QStrToFloat(v) : fallback;
            };
            float left = read("left", 0.0f), right = read("right", 1.0f);
            float top = read("top", 0.0f), bottom = read("bottom", 1.0f);
            C2Vector corners[4] = {C2Vector(left, top), C2Vector(left, bottom), C2Vector(right, top),
                                   C2Vector(right, bottom)};
            SetTexCoord(corners);
            for (float v : {left, right, top, bottom}) {
                // Coordinates outside the image need wrapping: a right of 2 repeats it twice
                // across from a left of 0.
                if (v < 0.0f || v > 1.0f) {
                    wrap = 1;
                }
            }
        } else if (!QStrCmpI(tag, "Color")) {
            CImVector color;
            if (LoadXML_Color(child, color, status)) {
                SetTexture(color);
            }
        } else if (!QStrCmpI(tag, "Gradient")) {
            ORIENTATION orientation = ORIENTATION_HORIZONTAL;
            CImVector minColor(0u), maxColor(0u);
            if (LoadXML_Gradient(child, orientation, minColor, maxColor, status)) {
                SetVertexGradient(orientation, minColor, maxColor);
            }
        }
    }
    const char* file = node->GetAttributeByName("file");
    // Read after the children, so a file replaces the texture that a Color element made.
    if (file && *file) {
        SetTexture(file, wrap);
    }
    if (const char* mode = node->GetAttributeByName("alphaMode")) {
        EGxBlend blend;
        // An unknown mode name leaves the current blend mode.
        if (StringToBlendMode(mode, blend)) {
            SetBlendMode(blend);
        }
    }
}

/// An unanchored texture fills its frame.
void CSimpleTexture::PostLoadXML(const XMLNode*, CStatus*) {
    if (!m_frame) {
        return;
    }
    for (uint32_t i = 0; i < FRAMEPOINT_NUMPOINTS; ++i) {
        // One anchor is enough to keep the layout the element gave.
        if (GetPoint(i)) {
            return;
        }
    }
    SetAllPoints(m_frame, 1);
}

CSimpleRegion* LoadXML_Texture(const XMLNode* node, CSimpleFrame* frame, CStatus* status) {
    auto* texture = new CSimpleTexture(frame, DRAWLAYER_ARTWORK, 1);
    // The name is registered before the element's content is read, and PostLoadXML comes last
    // because it looks for the anchors LoadXML set.
    texture->PreLoadXML(node, status);
    texture->LoadXML(node, status);
    texture->PostLoadXML(node, status);
    return texture;
}

CSimpleRegion* CreateHighlightTexture(CSimpleFrame* frame, const char* path, EGxBlend blend) {
    // Checked before the texture is created, so a refused call attaches nothing to the frame.
    if (!frame || !path || !*path) {
        return nullptr;
    }
    auto* texture = new CSimpleTexture(frame, DRAWLAYER_HIGHLIGHT, 1);
    if (!texture->SetTexture(path, 0)) {
        delete texture;
        return nullptr;
    }
    texture->SetAllPoints(frame, 1);
    texture->SetBlendMode(blend);
    return texture;
}

/// Appends the texture's quad: its arrays are read in place at draw time.
void CRenderBatch::QueueTexture(CSimpleTexture* texture) {
    if (!texture->m_texture) {
        return;
    }
    CGxTex* gx = TextureGetGxTex(texture->m_texture, 1, nullptr);
    // No graphics texture means no quad is queued in this build of the batch.
    if (!gx) {
        return;
    }
    CSimpleBatchedTexture quad;
    quad.texture = gx;
    quad.positions = texture->m_position;
    quad.texCoords = texture->m_texCoord;
    quad.blend = texture->m_blend;
    // The pointer and stride hold only while the number of colours stays the same, which is why
    // OnGxColorChanged reports a new count.
    quad.colors = texture->m_colors.empty() ? nullptr : texture->m_colors.data();
    // Stride 0 makes the four vertices share one colour; 4 is the size in bytes of one packed
    // colour and steps through a gradient.
    quad.colorStride = texture->m_colors.size() < 2 ? 0 : 4;
    QueueQuad(quad);
}
