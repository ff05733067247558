#ifndef OBJECTS_OBJECT_C_H
#define OBJECTS_OBJECT_C_H

// CGObject_C: the base of every object the world server makes known, and
// the block-holding base of the types' classes (items, containers, game
// objects, dynamic objects and corpses have headers of their own). An object's record
// holds the object, then its field block, then its saved-values area; the
// object manager owns the record and calls the destructor of the object's
// type (the classes have no virtual destructor).

#include <cstddef>
#include <cstdint>

#include "base/Quarn.h"
#include "math/Math.h"
#include "objects/movement/Movement.h"
#include "objects/ObjectFields.h"

// The offset of a link member inside a class with virtual functions: a
// single-inheritance layout the compilers we build with give one answer for.
// clang-format off
#define OBJ_LINK_OFFSET(type, member)                                        \
    ([] {                                                                    \
        _Pragma("GCC diagnostic push")                                       \
        _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"")            \
        return int32_t(offsetof(type, member));                              \
        _Pragma("GCC diagnostic pop")                                        \
    }())
// clang-format on

struct HMODEL__;
class CMapEntity;
class CGObject_C;

// Handler of a field change: (GUID, byte offset within the block the handler
// was registered for, length, the range's previous bytes, parameter).
using MIRRORHANDLER = int (*)(uint64_t guid, uint32_t offset, uint32_t length, const void* previous, void* param);
enum HANDLER_PRIORITY : uint32_t { HANDLER_PRIORITY_LOW = 0, HANDLER_PRIORITY_HIGH = 1 };

// One registration: a byte range of the field block and its handler.
struct CMirrorHandler {
    TQLink<CMirrorHandler> m_link;     // the list of the range's first word
    TQLink<CMirrorHandler> m_runLink;  // the running list of a values part
    MIRRORHANDLER handler;
    void* param;
    uint32_t wordsToWalk;
    uint32_t dataOffset;   // in the whole field block
    uint32_t savedOffset;  // in the saved-values area
    uint32_t length;
    uint32_t priority;
    uint8_t inCall;
    uint8_t removeMark;
};
using MIRRORHANDLERLIST = TQList<CMirrorHandler>;

// The create record of a create block.
struct CClientObjCreate {
    CClientMoveUpdate move;
    uint32_t flags = 0;
    uint32_t unused1 = 0;
    uint32_t unused2 = 0;
    uint64_t attackTarget = 0;
    uint32_t time = 0;
};

// Where an object's field block, saved-values area and (for the active
// player) the extension area of handler lists lie; given to the constructor.
struct CGObjectStorage {
    uint32_t* fields = nullptr;
    uint32_t* saved = nullptr;
    MIRRORHANDLERLIST* extension = nullptr;
    uint32_t typeId = 0;
    uint64_t guid = 0;
};

enum HIGHLIGHTTYPE : uint32_t { HIGHLIGHT_TARGET = 0, HIGHLIGHT_MOUSEOVER = 1, NUM_HIGHLIGHTTYPES = 2 };

// Object flags.
enum : uint32_t {
    OBJFLAG_ANIMATED = 0x001,
    OBJFLAG_DISABLED = 0x002,
    OBJFLAG_IN_REENABLE = 0x004,
    OBJFLAG_POST_INITED = 0x008,
    OBJFLAG_RENDERED = 0x010,
    OBJFLAG_MODEL_LOADED = 0x020,
    OBJFLAG_ATTACHMENTS_LOADED = 0x040,
    OBJFLAG_LOCKED = 0x080,
    OBJFLAG_DISABLE_PENDING = 0x100,
};

class CGObject_C : public TQHashObject<CGObject_C, CHashKeyGUID> {
public:
    //                  interface: lifetime (the object manager's calls)
    CGObject_C(uint32_t time, const CClientObjCreate* create, const CGObjectStorage& storage);
    // A bare node without storage (what a hash table makes by itself).
    CGObject_C();
    ~CGObject_C();
    CGObject_C(const CGObject_C&) = delete;
    CGObject_C& operator=(const CGObject_C&) = delete;
    // Writes the mask of a type id into a field block's OBJECT_FIELD_TYPE.
    static void SetTypeID(uint32_t* fields, uint32_t typeId);
    void PostInit(uint32_t time, const CClientObjCreate& create);
    static void Initialize();
    static void Shutdown();

    //                  interface: virtual operations
    virtual void Disable();
    virtual void Reenable();
    virtual void PostReenable();
    virtual void* GetBag();
    virtual NVeltrax::C3Vector GetPosition() const;
    virtual float GetFacing() const;
    virtual float GetScale() const;
    virtual NVeltrax::C3Vector GetGroundNormal() const;
    virtual HMODEL__* GetCharacterModel();
    virtual const char* GetModelFileName() const;
    virtual int UpdateModelLoadStatus();
    virtual int UpdateAttachmentLoadStatus();
    // Before the world frame asks whether the model is drawn this frame
    // (the frame's millisecond time and elapsed seconds); the base object
    // has nothing to do then.
    virtual void PreRender(uint32_t /*time*/, float /*elapsed*/) {}
    // Whether the model is drawn this frame, asked with the world's render
    // argument after PreRender (bit 0x1: seen this frame; else only
    // updated, and the model's events still run where the object stands);
    // a subtype prepares what its model draws with here (a body's texture
    // and geosets) before it asks the base.
    virtual bool ShouldRender(uint32_t renderArg);
    // Per frame before the model animates, at the frame's event time (the
    // same for every object of the frame) with the GUIDs of the locked
    // target and the active player (0 none), which a pass over many objects
    // asks once; without them, asking them itself; without a time, at the
    // event clock's.
    virtual void PreAnimate(uint32_t now, uint64_t lockedTarget, uint64_t activePlayer);
    void PreAnimate(uint32_t now);
    void PreAnimate();
    virtual float GetRenderFacing() const;
    virtual bool ShouldFadeIn() const;
    virtual bool IsReadyToDraw() const;
    virtual void UpdateWorldObject();
    // Where the object's model stands this frame (the base: standing on its
    // ground at its render facing and scale).
    virtual void GetWorldMatrix(NVeltrax::C44Matrix* out);
    // After the model was posed and placed in the scene: the camera-relative
    // placement it was posed with, the camera and the point it looks at.
    // Nothing for the base object.
    virtual void ObjectPostAnimate(const NVeltrax::C44Matrix& /*relative*/, const NVeltrax::C3Vector& /*cameraPos*/,
                                   const NVeltrax::C3Vector& /*cameraTarget*/) {}

    //                  interface: queries and state
    // The object's identity: the GUID and type it was created with (the
    // field words say the same unless a server wrote them otherwise).
    uint64_t GetGUID() const { return m_guid; }
    uint32_t GetType() const { return ObjectTypeMask(m_typeID); }
    uint32_t GetTypeID() const { return m_typeID; }
    bool IsA(uint32_t typeMask) const { return (GetType() & typeMask) != 0; }
    const uint32_t* GetFields() const { return m_objectData; }
    uint32_t* GetFields() { return m_objectData; }
    const uint32_t* GetSaved() const { return m_savedData; }
    bool IsDisabled() const { return m_objectFlags & OBJFLAG_DISABLED; }
    bool IsInReenable() const { return m_objectFlags & OBJFLAG_IN_REENABLE; }
    bool IsPostInited() const { return m_objectFlags & OBJFLAG_POST_INITED; }
    bool IsObjectLocked() const { return m_objectFlags & OBJFLAG_LOCKED; }
    void SetObjectLocked(bool locked);
    bool IsDisablePending() const { return m_objectFlags & OBJFLAG_DISABLE_PENDING; }
    void SetDisablePending(bool pending) {
        m_objectFlags =
            pending ? (m_objectFlags | OBJFLAG_DISABLE_PENDING) : (m_objectFlags & ~uint32_t(OBJFLAG_DISABLE_PENDING));
    }
    bool IsObjectModelLoaded() const { return m_objectFlags & OBJFLAG_MODEL_LOADED; }
    void SetAnimated(int animated);
    // Not drawn this frame (a name plate follows only a drawn object).
    void ObjectSetNotRendering() { m_objectFlags &= ~uint32_t(OBJFLAG_RENDERED); }
    // Poses the model under a camera-relative placement, seen from the
    // world's camera; without one, where the object stands (nothing for a
    // bot client, which draws nothing).
    void Animate(const NVeltrax::C44Matrix& relative);
    void Animate();
    float GetCurrentRenderScale() const { return m_renderScale * m_scaleModifier; }
    // No fade or scale ease runs and the alpha is the one the last fade aimed
    // at: the frame's fade step has nothing to do (most objects, most frames).
    bool EaseSettled() const {
        return m_fadeStartTime == 0 && m_scaleChangeTime == 0 &&
               m_alpha == (m_fadeTargetAlpha < m_maxAlpha ? m_fadeTargetAlpha : m_maxAlpha);
    }
    void DoFade(uint8_t alpha, uint32_t ms);
    void ShowHighlightType(HIGHLIGHTTYPE kind);
    void HideHighlightType(HIGHLIGHTTYPE kind);
    void AddWorldObject();
    int RemoveWorldObject();
    void SetObjectModel(HMODEL__* model);
    static void UpdateAllWorldObjects();

    //                  interface: sequences of the object's models (unit animation)
    // Plays a sequence on a model of the object (the whole model, or the
    // bone group of a key bone); a missing sequence, bone or animation is
    // reported by the model name given (else the object's own) and gives 0.
    int ObjectModelSetSequence(HMODEL__* model, uint32_t sequence, uint32_t playFlags, const char* modelName) const;
    int ObjectModelSetBoneSequence(HMODEL__* model, uint32_t sequence, uint32_t bone, uint32_t playFlags,
                                   const char* modelName) const;
    int ObjectModelLockObjectSequence(HMODEL__* model, uint32_t bone, int lock) const;

    // The per-object handler list of one word of a block, or null (also
    // while the object never had a handler of its own).
    MIRRORHANDLERLIST* GetMirrorHandlers(uint32_t block, uint32_t index);
    // The same, making the object's lists at their first use.
    MIRRORHANDLERLIST* MakeMirrorHandlers(uint32_t block, uint32_t index);

    //                  interface: the selection circle (Object_C.cpp; corpses in Corpse_C.cpp)
    // Draws the circle under the object while it is the locked target; the
    // base object draws none.
    virtual void RenderTargetSelection();
    // The circle's texture and blending (nothing while its textures are
    // missing), and its turn toward the camera about the vertical axis.
    void SetCircleRenderStates() const;
    void BuildSelectionRotMatrix(NVeltrax::C44Matrix& matrix, const NVeltrax::C3Vector& position) const;

    //                  state read by the object manager and the subclasses
    uint64_t m_guid;
    uint32_t* m_objectData;
    uint32_t* m_savedData;
    uint32_t m_typeID;
    TQLink<CGObject_C> m_listLink;      // visible list or its type's waiting list
    TQLink<CGObject_C> m_reenableLink;  // the re-enabled list of a message
    uint32_t m_heapHandle = 0;
    bool m_generalHeap = false;      // the record came from the general heap
    uint32_t m_objHandlerCount = 0;  // per-object handlers registered
    // The per-object handler lists, one per word of the type's field block
    // (the active player's own words excepted): made at the object's first
    // handler, so a record carries none until then.
    MIRRORHANDLERLIST* m_handlerLists = nullptr;
    uint32_t m_handlerListCount = 0;
    float m_scaleModifier = 1.0f;
    float m_renderScale = 1.0f;
    float m_scaleChangeFrom = 1.0f;
    uint32_t m_highlightTypes = 0;
    float m_objectHeight = 1.0f;
    CMapEntity* m_worldObject = nullptr;
    uint32_t m_objectFlags = 0;
    HMODEL__* m_model = nullptr;
    // Last, so that a unit's frame finds them in one cache line with its own
    // (Unit_C.h): the fade and the scale ease, the 16 bytes every frame reads.
    uint32_t m_fadeStartTime = 0;
    uint32_t m_fadeDuration = 0;
    uint8_t m_alpha = 0;
    uint8_t m_fadeStartAlpha = 0;
    uint8_t m_fadeTargetAlpha = 0;
    uint8_t m_maxAlpha = 255;
    uint32_t m_scaleChangeTime = 0;

protected:
    // Creates the model from GetModelFileName (none for an empty name).
    void CreateModel(uint32_t flags);
    // The base part of PreAnimate at the event time `eventNow`, read once
    // by the caller, which also asked once whether the object is the locked
    // target and the active player; a caller may leave it out for an object
    // that is neither while EaseSettled. Inline in ObjectFade.h, which its
    // callers include, with the rarer parts of it below.
    inline void PreAnimateAt(uint32_t eventNow, bool lockedTarget, bool activePlayer);
    void PreAnimateMarked(bool lockedTarget, bool activePlayer);
    void SetFadeAlpha(uint8_t alpha);
    void StepScaleEase(uint32_t now);
    // The fade's clock (ObjectFade.h): the reading of a presented frame and
    // event time, and its refresh at the first object of another.
    static inline uint32_t FadeClock(uint32_t eventNow);
    struct FadeClockState {
        bool have = false;
        uint32_t frame = 0;
        uint32_t event = 0;
        uint32_t now = 0;
    };
    static FadeClockState s_fadeClock;
    static uint32_t FadeClockRefresh(uint32_t eventNow, uint32_t frame);
};

// The handler of OBJECT_FIELD_SCALE_X: starts the render-scale ease.
int ScaleUpdateHandler(uint64_t guid, uint32_t offset, uint32_t length, const void* previous, void* param);
// A model for an object of a type (flags as the type's constructor chooses);
// null for a null or empty name.
HMODEL__* ObjectModelCreate(const char* fileName, uint32_t typeMask, uint32_t flags);
// The load flags ObjectModelCreate hands the model builder for the caller's
// flags: the fixed ones, the name lists of the type and the world's texture
// switches.
uint32_t ObjectModelLoadFlags(uint32_t typeMask, uint32_t flags);

// Model creation name lists (unit animation): the sequence names of game
// objects (14) and dynamic objects (the 3 after them), the 170 animation
// names of units and every other object (index = animation id), and the 27
// key-bone and event-object names (index = key bone id) followed by the 2
// camera names.
constexpr uint32_t OBJECT_GAMEOBJECT_SEQUENCES = 14;
constexpr uint32_t OBJECT_DYNAMICOBJECT_SEQUENCES = 3;
constexpr uint32_t OBJECT_ANIMATION_NAMES = 170;
constexpr uint32_t OBJECT_KEY_BONE_NAMES = 27;
extern const char* const g_animationNames[OBJECT_GAMEOBJECT_SEQUENCES + OBJECT_DYNAMICOBJECT_SEQUENCES];
extern const char* const g_AnimationDataStrings[OBJECT_ANIMATION_NAMES];
extern const char* const g_boneNames[OBJECT_KEY_BONE_NAMES + 2];

// The block-holding classes that add no behaviour here.
template <uint32_t BLOCK, uint32_t WORDS>
class TGObjectBlock : public CGObject_C {
public:
    //                  interface
    TGObjectBlock(uint32_t time, const CClientObjCreate* create, const CGObjectStorage& storage)
        : CGObject_C(time, create, storage),
          m_block(storage.fields + BlockStartWord(BLOCK)),
          m_blockSaved(storage.saved + BlockSavedBase(BLOCK)) {}
    void PostInit(uint32_t time, const CClientObjCreate& create) { CGObject_C::PostInit(time, create); }

    uint32_t* m_block;
    uint32_t* m_blockSaved;
};

class CGGameObject_C_TypeBase;
class CGUnit_C;
class GameObjectStats_C;

class CGGameObject_C : public TGObjectBlock<ID_GAMEOBJECT, GAMEOBJECT_BLOCK_WORDS> {
public:
    NVeltrax::C3Vector GetPosition() const override;
    float GetFacing() const override;

    //                  game objects (objects/gameobj/GameObj.cpp): lifetime, queries, the type behaviour
    CGGameObject_C(uint32_t time, const CClientObjCreate* create, const CGObjectStorage& storage);
    ~CGGameObject_C();
    void PostInit(uint32_t time, const CClientObjCreate& create);
    static void Initialize();
    static void Shutdown();
    void Disable() override;
    void Reenable() override;
    void PostReenable() override;
    const char* GetModelFileName() const override;
    int UpdateModelLoadStatus() override;
    uint32_t GetGameObjectType() const { return m_block[GAMEOBJECT_TYPE_ID]; }
    uint32_t GetState() const { return m_block[GAMEOBJECT_STATE]; }
    uint32_t GetFlags() const { return m_block[GAMEOBJECT_FLAGS]; }
    // The GAMEOBJECT position and facing fields (the moving types keep their own).
    NVeltrax::C3Vector GetFieldPosition() const;
    float GetFieldFacing() const;
    // A property of the record by the type's definition; 0 without it.
    int32_t GetPropValue(uint32_t prop) const;
    int32_t GetPropertyValue(uint32_t index) const;
    const char* GetName() const;
    const void* GetLockRec() const;
    bool IsValidOpenAction(int32_t action) const;
    bool IsLocked() const;
    bool CanUse() const;
    int32_t CanChangeCursor() const;
    bool OnRightClick();
    void StartInteraction();
    void CloseInteraction();
    void UpdateDisplay(uint32_t time);
    bool FloatingTooltip() const;
    // The reaction of the object toward the unit: its faction template's,
    // neutral (3) when it has none.
    int32_t ObjectReaction(const CGUnit_C* unit) const;
    // Properties 15, 16 and 17 (0 when the type carries none).
    int32_t GetPageTextID() const;
    int32_t GetPageTextLanguage() const;
    int32_t GetPageTextMaterial() const;
    bool IsSolidCollidable(uint32_t flags) const;
    bool IsSolidSelectable() const;
    // Shows the model's collision mesh while the world's collision display is on.
    void ObjectPostAnimate(const NVeltrax::C44Matrix& relative, const NVeltrax::C3Vector& cameraPos,
                           const NVeltrax::C3Vector& cameraTarget) override;
    NVeltrax::C3Vector GetCurrentMoveVector() const;
    bool IsPointInside(const NVeltrax::C3Vector& point) const;
    const NVeltrax::C44Matrix& GetMatrix() const { return m_matrix; }
    const NVeltrax::CAaBox& GetCollideExtents() const { return m_collideExtents; }
    // A one-shot request: 1 spawn, 2-5 custom 0-3, 6 despawn; waits for the model.
    void RequestOneShot(int32_t code);
    // The record steps once the cache has the entry's record.
    void TakeStats(GameObjectStats_C* stats);
    void UpdateMatrix();

    TQLink<CGGameObject_C> m_transportLink;
    CGGameObject_C_TypeBase* m_baseObj = nullptr;
    GameObjectStats_C* m_stats = nullptr;
    NVeltrax::C44Matrix m_matrix;
    NVeltrax::CAaBox m_collideExtents;
    uint32_t m_timeOffset = 0;
    int32_t m_pendingOneShot = 0;
    bool m_solidCollidable = false;
    bool m_statsRequested = false;

    //                  opening spells
    // What opens the lock for the active player: an opening spell with the
    // skill it gives and the skill the lock needs, or a key item and its use
    // spell, and the lock entry that opens (-1 none).
    struct LOCKINFO {
        int32_t spell = 0;
        int32_t skill = 0;
        int32_t required = 0;
        uint64_t item = 0;
        int32_t entry = -1;
    };
    bool IsLocked(LOCKINFO* info) const;
    // Whether a spell (with an item, for a key) can open this object.
    bool IsValidTargetForSpell(int32_t spell, uint64_t item) const;
};

#endif
