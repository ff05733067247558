#ifndef MODEL_BUILD_MODELCOMMANDS_H
#define MODEL_BUILD_MODELCOMMANDS_H

// Operations on a model that is still loading wait in its command queue and
// replay in order once it has loaded. A record holds the kind and its
// arguments in typed slots wide enough for every row (handles and pointers
// keep their full width); handle arguments hold a reference of their own.
//
// The replay of each kind is the model function that queued it: that module
// installs one replayer per kind with ModelCommandSetReplay (the duplicate
// kind is replayed here). A kind without a replayer is dropped at replay,
// releasing what it held.

#include <cstdint>
#include <cstdarg>

#include "base/Quarn.h"
#include "math/Math.h"

class CModel;
struct HMODEL__;

enum EModelModQ : uint32_t {
    MODQ_ADD_LINK = 0,
    MODQ_APPLY_OBJECT_FACE_DIR = 1,
    MODQ_APPLY_OBJECT_LOOK_AT = 2,
    MODQ_CLEAR_ALL_LINKS = 3,
    MODQ_CLEAR_LINK = 4,
    MODQ_ENABLE_ANIM_BLENDING = 5,
    MODQ_ENABLE_FULL_ALPHA = 6,
    MODQ_DUPLICATE = 7,
    MODQ_FORCE_CURRENT_SEQUENCE_TIME = 8,
    MODQ_FORCE_SEQUENCE_TIME = 9,
    MODQ_HIDE_BOUNDS = 10,
    MODQ_HIDE_GEOSETS = 11,
    MODQ_HIDE_GEOSETS_RANGE = 12,
    MODQ_LOCK_OBJECT_SEQUENCE = 13,
    MODQ_MARK_FOOTSTEP_SEQUENCE = 14,
    MODQ_MATCH_SEQUENCE = 15,
    MODQ_MATCH_SEQUENCE_OBJECT = 16,
    MODQ_MATCH_PRIMARY_SEQUENCE = 17,
    MODQ_OPTIMIZE_VISIBLE_GEOSETS = 18,
    MODQ_REMOVE_LINK = 19,
    MODQ_REMOVE_OBJECT_FACE_DIR = 20,
    MODQ_REMOVE_OBJECT_LOOK_AT = 21,
    MODQ_REPLACE_TEXTURE = 22,
    MODQ_SET_EMISSIVE_COLOR = 23,
    MODQ_SET_EVENT_CALLBACK = 24,
    MODQ_SET_LIGHT_SELECT_CALLBACK = 25,
    MODQ_SET_OBJECT_TIME_SCALE = 26,
    MODQ_SET_RANDOM_SEQUENCE_FIDGET = 27,
    MODQ_SET_RANDOM_SEQUENCE_FIDGET_OBJECT = 28,
    MODQ_SET_SEQ_FINISHED_HANDLER = 29,
    MODQ_SET_SEQ_FINISHED_HANDLER_SEQ = 30,
    MODQ_SET_SEQUENCE = 31,
    MODQ_SET_SEQUENCE_OBJECT = 32,
    MODQ_SET_SEQUENCE_FIDGET = 33,
    MODQ_SET_SEQUENCE_FIDGET_OBJECT = 34,
    MODQ_SET_TIME_SCALE = 35,
    MODQ_SET_VERTEX_ALPHA = 36,
    MODQ_SET_BLEND_MODE = 37,
    MODQ_RESTORE_BLEND_MODE = 38,
    MODQ_SET_VERTEX_COLOR = 39,
    MODQ_SHOW_BOUNDING_SPHERE = 40,
    MODQ_SHOW_COLLISION = 41,
    MODQ_SHOW_COLLISION_AABOX = 42,
    MODQ_SHOW_MODEL = 43,
    MODQ_PAUSE_TIME = 44,
    MODQ_REMOVE_ALL_ANIM_CALLBACKS = 45,
    MODQ_SET_MATERIAL_DISABLES = 46,
    MODQ_NUM_KINDS = 47,
};

// Argument codes of a kind's row.
enum EModelModArg : uint8_t {
    MODARG_U32 = 0,
    MODARG_HANDLE = 1,
    MODARG_FLOAT = 2,   // passed as a double
    MODARG_VECTOR = 3,  // a C3Vector by value
    MODARG_BOOL = 4,    // passed as an int, kept as its low byte
    MODARG_COLOR = 5,   // a CImVector by value
    MODARG_POINTER = 6,
    MODARG_BYTE = 7,  // passed as an int, kept as its low byte
    MODARG_END = 8,
};

// One recorded argument.
struct CModelModArg {
    union {
        uint32_t u;
        float f;
        uint8_t b;
        void* p;
        HOBJECT__* h;
        float v[3];
    };
    NVeltrax::C3Vector Vector() const { return NVeltrax::C3Vector(v[0], v[1], v[2]); }
    NVeltrax::CImVector Color() const { return NVeltrax::CImVector(u); }
};

struct CModelModItem : TQLinkedNode<CModelModItem> {
    uint32_t kind;
    CModelModArg args[4];
};

// Calls the model function of one kind with the recorded arguments.
using MODELCOMMANDREPLAY = void (*)(HMODEL__* model, const CModelModArg* args);

//                      interface
const uint8_t* ModelCommandRow(uint32_t kind);
void EnqueueModelCommand(CModel* model, uint32_t kind, ...);
void ExecuteQueuedActions(CModel* model);
void CancelQueuedActions(CModel* model);
void ModelCommandSetReplay(uint32_t kind, MODELCOMMANDREPLAY replay);
// Records on the free list, and all records ever made (for the shutdown).
uint32_t ModelCommandFreeCount();
void ModelCommandsDestroy();

#endif
