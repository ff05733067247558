#ifndef GAMEUI_MODELS_MODELS_H
#define GAMEUI_MODELS_MODELS_H

// Pictures of units in the interface: the portraits (live heads rendered
// from unit models, and round file pictures), the character model frame
// ("PlayerModel") and the guild tabard designer's frame ("TabardModel").
// For the files of gameui/ alone.

#include <cstdint>

#include "gx/Gx.h"
#include "ui/widgets/CSimpleModel.h"

class CSimpleTexture;
class CGUnit_C;
class CGPlayer_C;
class CGObject_C;
class CreatureStats_C;
struct HTEXTURE__;

//                      interface: portraits
void SetPortraitTexture(CSimpleTexture* texture, CGUnit_C* unit);
void SetPortraitTexture(CSimpleTexture* texture, const char* fileName);
void SetPortraitTexture(CSimpleTexture* texture, uint32_t race, uint32_t sex, uint64_t guid);
void UpdatePortraitTexture(const uint64_t& guid);
void UpdatePortraits();
const uint8_t* GetAlphaMask(uint32_t size);
void TextureUpdate(EGxTexCommand command, uint32_t width, uint32_t height, uint32_t depth, uint32_t level,
                   void* userArg, uint32_t& stride, const void*& pixels);
void PortraitInitialize();
void PortraitShutdown();
// The faces waiting for their portrait events.
uint32_t PortraitDirtyCount();
// The portrait files as the portraits read them: a round picture (the ZTX of
// the name, exactly 64 x 64, as 32-bit pixels) and an alpha mask of `size`
// square (an 8-bit TGA, else the alpha of a ZTX). False for anything else.
bool PortraitReadPicture(const char* name, uint32_t* pixels, uint32_t count);
bool PortraitReadMask(const char* tga, const char* ztx, uint32_t size, uint8_t* out);

//                      interface: the character model frame
class CGCharacterModelBase : public CSimpleModel {
public:
    explicit CGCharacterModelBase(CSimpleFrame* parent);
    ~CGCharacterModelBase() override;
    int LookupScriptMethod(lua_State* L, const char* name) override;
    int HideThis() override;
    int ShowThis() override;
    void UpdateModel() override;

    void SetUnit(uint64_t guid);
    void SetCreature(const CreatureStats_C* creature);
    uint64_t GetUnit() const { return m_unit; }
    const CreatureStats_C* GetCreature() const { return m_creature; }
    void SetRotation(float rotation) { m_rotation = rotation; }
    float GetRotation() const { return m_rotation; }
    void ConfigureCamera();

    static CSimpleFrame* Create(CSimpleFrame* parent);
    static void RegisterScriptMethods();
    static void UnregisterScriptMethods();
    static FRAMESCRIPTMETHODTABLE s_scriptMethods;

private:
    void SetupFromUnit(CGUnit_C* unit);
    void SetupFromCreature(const CreatureStats_C* creature);
    void UseModel(HMODEL__* model);

    uint64_t m_unit = 0;
    const CreatureStats_C* m_creature = nullptr;
    float m_rotation = 0.0f;
};

//                      interface: the tabard model frame
constexpr uint32_t TABARDVARS_NUMVARS = 5;
// The size of a buffer for one of the design's file names.
constexpr uint32_t TABARD_FILENAME_CHARS = 260;

class CGTabardModelFrame : public CGCharacterModelBase {
public:
    explicit CGTabardModelFrame(CSimpleFrame* parent);
    int LookupScriptMethod(lua_State* L, const char* name) override;

    void InitializeTabardColors(CGPlayer_C* player);
    // False for an index outside 1 to 5.
    bool CycleVariation(int32_t index, int32_t delta);
    bool CanSave();
    void Save();
    int32_t Variation(uint32_t index) const { return index < TABARDVARS_NUMVARS ? m_variations[index] : 0; }
    void ApplyDesign();
    // The design's background and emblem file names, for the upper or lower
    // half of the tabard.
    void GetBackgroundFileName(bool upper, char* name, uint32_t size) const;
    void GetEmblemFileName(bool upper, char* name, uint32_t size) const;
    // Shows the design's emblem half on a texture region.
    void ShowEmblem(bool upper, CSimpleTexture* region);

    static CSimpleFrame* Create(CSimpleFrame* parent);
    static void RegisterScriptMethods();
    static void UnregisterScriptMethods();
    static FRAMESCRIPTMETHODTABLE s_scriptMethods;

private:
    int32_t m_variations[TABARDVARS_NUMVARS] = {};
};

#endif
