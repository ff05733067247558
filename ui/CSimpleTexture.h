#ifndef UI_CSIMPLETEXTURE_H
#define UI_CSIMPLETEXTURE_H

// The texture region: one textured quad of a frame, from an image file, a
// solid colour or a texture handle made elsewhere. The quad follows the
// region's layout rectangle; texture coordinates pick the part of the image
// shown (u right, v down); the blend mode and the vertex colours decide how
// it mixes with what lies behind. Render batches read the position,
// coordinate and colour arrays in place, so moving, resizing or new
// coordinates need no batch rebuild.

#include <cstdint>

#include "gx/Gx.h"
#include "math/Math.h"
#include "ui/CSimpleRegion.h"
#include "ui/FrameScriptHost.h"

struct HTEXTURE__;
class CGxTex;
class CStatus;
class XMLNode;

class CSimpleTexture : public FrameScript_Object, public CSimpleRegion {
public:
    //                  interface
    CSimpleTexture(CSimpleFrame* frame, uint32_t drawlayer, int shown);
    ~CSimpleTexture() override;
    const char* GetName() const override { return m_name; }
    int LookupScriptMethod(lua_State* L, const char* name) override;
    void LoadXML(const XMLNode* node, CStatus* status) override;
    float GetWidth() override;
    float GetHeight() override;
    void OnFrameSizeChanged(const CRect& rect) override;
    void Draw(CRenderBatch* batch) override;

    void PostLoadXML(const XMLNode* node, CStatus* status);
    bool SetTexture(const char* fileName, int wrap);
    bool SetTexture(const NVeltrax::CImVector& color);
    bool SetTexture(HTEXTURE__* texture);
    CGxTex* GetTexture();
    HTEXTURE__* GetTextureHandle() const { return m_texture; }
    void SetTexCoord(const CRect& rect);
    void SetTexCoord(const C2Vector* corners);
    void SetBlendMode(EGxBlend blend);
    EGxBlend GetBlendMode() const { return m_blend; }
    void SetCutToTexCoords(int on) { m_cutToTexCoords = on; }

    static EGxTexFilter s_textureFilterMode;
    // The filter of textures loaded from now on: nearest on a display at
    // least 1024 wide whose quarter width and third height are equal in
    // whole pixels, otherwise linear.
    static void UpdateFilterMode(uint32_t width, uint32_t height);
    static void RegisterScriptMethods();
    static void UnregisterScriptMethods();
    static FRAMESCRIPTMETHODTABLE s_scriptMethods;

    HTEXTURE__* m_texture = nullptr;
    EGxBlend m_blend = GxBlend_Alpha;
    NVeltrax::C3Vector m_position[4];
    C2Vector m_texCoord[4];
    int32_t m_cutToTexCoords = 0;

private:
    void CutToTexCoords(const CRect& rect);
};

// Makes a texture of the frame from an XML element (ARTWORK, shown) and
// reads it; the caller places it.
CSimpleRegion* LoadXML_Texture(const XMLNode* node, CSimpleFrame* frame, CStatus* status);
// The highlight texture of a frame: layer HIGHLIGHT, all points, the blend
// mode; null (and no region) when the file name is empty.
CSimpleRegion* CreateHighlightTexture(CSimpleFrame* frame, const char* path, EGxBlend blend);

#endif
