// The command queue of models that are still loading: recording, replay,
// and dropping a queue without replay.

#include "model/build/ModelCommands.h"

#include "model/build/Model.h"

namespace {

// One row per kind: the argument codes in parameter order.
constexpr uint8_t s_rows[MODQ_NUM_KINDS][4] = {
    {MODARG_U32, MODARG_HANDLE, MODARG_FLOAT, MODARG_END},      // 0 add link
    {MODARG_U32, MODARG_VECTOR, MODARG_END, MODARG_END},        // 1
    {MODARG_U32, MODARG_VECTOR, MODARG_END, MODARG_END},        // 2
    {MODARG_END, MODARG_END, MODARG_END, MODARG_END},           // 3
    {MODARG_U32, MODARG_END, MODARG_END, MODARG_END},           // 4
    {MODARG_BOOL, MODARG_END, MODARG_END, MODARG_END},          // 5
    {MODARG_BOOL, MODARG_END, MODARG_END, MODARG_END},          // 6
    {MODARG_HANDLE, MODARG_END, MODARG_END, MODARG_END},        // 7 duplicate
    {MODARG_U32, MODARG_BOOL, MODARG_END, MODARG_END},          // 8
    {MODARG_U32, MODARG_U32, MODARG_BOOL, MODARG_END},          // 9
    {MODARG_END, MODARG_END, MODARG_END, MODARG_END},           // 10
    {MODARG_U32, MODARG_BOOL, MODARG_END, MODARG_END},          // 11
    {MODARG_U32, MODARG_U32, MODARG_BOOL, MODARG_END},          // 12
    {MODARG_U32, MODARG_BOOL, MODARG_END, MODARG_END},          // 13
    {MODARG_U32, MODARG_END, MODARG_END, MODARG_END},           // 14
    {MODARG_U32, MODARG_U32, MODARG_END, MODARG_END},           // 15
    {MODARG_U32, MODARG_U32, MODARG_U32, MODARG_END},           // 16
    {MODARG_U32, MODARG_U32, MODARG_END, MODARG_END},           // 17
    {MODARG_END, MODARG_END, MODARG_END, MODARG_END},           // 18
    {MODARG_U32, MODARG_HANDLE, MODARG_END, MODARG_END},        // 19 remove link
    {MODARG_U32, MODARG_END, MODARG_END, MODARG_END},           // 20
    {MODARG_U32, MODARG_END, MODARG_END, MODARG_END},           // 21
    {MODARG_U32, MODARG_HANDLE, MODARG_BOOL, MODARG_END},       // 22 replace texture
    {MODARG_COLOR, MODARG_BOOL, MODARG_END, MODARG_END},        // 23
    {MODARG_POINTER, MODARG_POINTER, MODARG_BOOL, MODARG_END},  // 24
    {MODARG_POINTER, MODARG_POINTER, MODARG_BOOL, MODARG_END},  // 25
    {MODARG_U32, MODARG_FLOAT, MODARG_BOOL, MODARG_END},        // 26
    {MODARG_U32, MODARG_U32, MODARG_END, MODARG_END},           // 27
    {MODARG_U32, MODARG_U32, MODARG_U32, MODARG_END},           // 28
    {MODARG_POINTER, MODARG_POINTER, MODARG_END, MODARG_END},   // 29
    {MODARG_U32, MODARG_POINTER, MODARG_POINTER, MODARG_END},   // 30
    {MODARG_U32, MODARG_U32, MODARG_END, MODARG_END},           // 31
    {MODARG_U32, MODARG_U32, MODARG_U32, MODARG_END},           // 32
    {MODARG_U32, MODARG_U32, MODARG_U32, MODARG_END},           // 33
    {MODARG_U32, MODARG_U32, MODARG_U32, MODARG_U32},           // 34
    {MODARG_FLOAT, MODARG_BOOL, MODARG_END, MODARG_END},        // 35
    {MODARG_BYTE, MODARG_U32, MODARG_BOOL, MODARG_END},         // 36
    {MODARG_U32, MODARG_BOOL, MODARG_END, MODARG_END},          // 37
    {MODARG_BOOL, MODARG_END, MODARG_END, MODARG_END},          // 38
    {MODARG_BYTE, MODARG_BYTE, MODARG_BYTE, MODARG_BOOL},       // 39
    {MODARG_END, MODARG_END, MODARG_END, MODARG_END},           // 40
    {MODARG_BOOL, MODARG_END, MODARG_END, MODARG_END},          // 41
    {MODARG_BOOL, MODARG_END, MODARG_END, MODARG_END},          // 42
    {MODARG_BOOL, MODARG_BOOL, MODARG_END, MODARG_END},         // 43
    {MODARG_BOOL, MODARG_BOOL, MODARG_END, MODARG_END},         // 44
    {MODARG_BOOL, MODARG_END, MODARG_END, MODARG_END},          // 45
    {MODARG_U32, MODARG_U32, MODARG_BOOL, MODARG_END},          // 46
};

// How a C3Vector and a CImVector passed by value arrive in the argument
// list: plain records of the same layout, which the argument list can name.
struct VectorArg {
    float x, y, z;
};
struct ColorArg {
    uint32_t value;
};
// EnqueueModelCommand reads a caller's by-value C3Vector or CImVector through these records, so a
// difference in size would misread that argument and could throw off the ones after it. The checks
// cover size only; member order has to be kept by hand.
static_assert(sizeof(VectorArg) == sizeof(NVeltrax::C3Vector));
static_assert(sizeof(ColorArg) == sizeof(NVeltrax::CImVector));

// Recycled records, reused first in, first out.
TQList<CModelModItem> s_freeCommands;
// Kept in step with s_freeCommands by AllocCommand and FreeCommand; a change to one list operation
// needs the matching count.
uint32_t s_freeCount = 0;
// Static storage starts out null, which ExecuteQueuedActions takes as "no replayer". The duplicate
// slot stays null because ModelCommandSetReplay refuses that kind.
MODELCOMMANDREPLAY s_replay[MODQ_NUM_KINDS];

// A recycled record comes back with its old kind and argument bytes, so the caller has to write
// every field, not just those the new kind uses.
CModelModItem* AllocCommand() {
    CModelModItem* item = s_freeCommands.Head();
    if (item != nullptr) {
        s_freeCommands.UnlinkNode(item);
        --s_freeCount;
        return item;
    }
    void* block = QMemAlloc(sizeof(CModelModItem), __FILE__, __LINE__, QMEM_ZERO);
    // Built in place on a QMemAlloc block, so it must be ended by an explicit destructor call and
    // QMemFree, as ModelCommandsDestroy does, never by delete.
    return new (block) CModelModItem();
}

// Recycles the record without looking at its arguments. Handles it still holds must be closed
// beforehand, or the next EnqueueModelCommand overwrites them and their references leak.
void FreeCommand(CModelModItem* item) {
    // A record has a single link, so it must leave its present list before it can join the free
    // list.
    if (item->m_link.IsLinked()) {
        item->m_link.Unlink();
    }
    s_freeCommands.LinkNode(item, LINK_BEFORE, nullptr);
    ++s_freeCount;
}

// Finds the handles through the kind's row, since a slot does not record its own type. For kind 0
// the row is U32, HANDLE, FLOAT, END, so only slot 1 is closed. Cleared slots make a second call
// harmless.
void CloseHandleArgs(CModelModItem* item) {
    const uint8_t* row = s_rows[item->kind];
    for (uint32_t i = 0; i < 4 && row[i] != MODARG_END; ++i) {
        if (row[i] == MODARG_HANDLE && item->args[i].h != nullptr) {
            HandleClose(item->args[i].h);
            item->args[i].h = nullptr;
        }
    }
}

}  // namespace

// A row with four arguments, such as kind 34 or 39, has no MODARG_END, so readers must also stop
// after four codes.
const uint8_t* ModelCommandRow(uint32_t kind) { return kind < MODQ_NUM_KINDS ? s_rows[kind] : nullptr; }

// A later call for the same kind replaces the earlier replayer, and null removes it. Other values
// of kind are ignored.
void ModelCommandSetReplay(uint32_t kind, MODELCOMMANDREPLAY replay) {
    if (kind < MODQ_NUM_KINDS && kind != MODQ_DUPLICATE) {
        s_replay[kind] = replay;
    }
}

// The variable arguments must match the kind's row in number, order and type; nothing here can
// detect a mismatch. A null model or unknown kind returns before any handle is duplicated, so the
// caller has nothing to undo.
void EnqueueModelCommand(CModel* model, uint32_t kind, ...) {
    if (model == nullptr || kind >= MODQ_NUM_KINDS) {
        return;
    }
    CModelModItem* item = AllocCommand();
    // Linked at the tail, which keeps replay in the order of the calls.
    model->commandQueue.LinkNode(item, LINK_BEFORE, nullptr);
    item->kind = kind;
    va_list ap;
    va_start(ap, kind);
    const uint8_t* row = s_rows[kind];
    for (uint32_t i = 0; i < 4; ++i) {
        CModelModArg& arg = item->args[i];
        // Recycled records carry old values, so all four slots are cleared, including those past
        // the row's end.
        arg.v[0] = arg.v[1] = arg.v[2] = 0.0f;
        arg.p = nullptr;
        if (row[i] == MODARG_END) {
            continue;
        }
        switch (row[i]) {
            case MODARG_U32: arg.u = va_arg(ap, uint32_t); break;
            // The record takes its own reference because the caller may close its handle long
            // before the replay. CloseHandleArgs or the duplicate branch of ExecuteQueuedActions
            // gives it back.
            case MODARG_HANDLE: arg.h = HandleDuplicate(va_arg(ap, HOBJECT__*)); break;
            // A float passed through an ellipsis is promoted to double, so it must be read as one.
            case MODARG_FLOAT: arg.f = float(va_arg(ap, double)); break;
            case MODARG_VECTOR: {
                VectorArg v = va_arg(ap, VectorArg);
                arg.v[0] = v.x;
                arg.v[1] = v.y;
                arg.v[2] = v.z;
                break;
            }
            case MODARG_BOOL:
            case MODARG_BYTE:
                arg.u = 0;
                // Only the low byte survives: 1 stays 1, but 256 becomes 0. Flags should therefore
                // be passed as 0 or 1.
                arg.b = uint8_t(va_arg(ap, int));
                break;
            case MODARG_COLOR: arg.u = va_arg(ap, ColorArg).value; break;
            case MODARG_POINTER: arg.p = va_arg(ap, void*); break;
            default: break;
        }
    }
    va_end(ap);
}

void ExecuteQueuedActions(CModel* model) {
    if (model == nullptr || model->commandQueue.Head() == nullptr) {
        return;
    }
    // A reference for the length of the replay, so a replayer or a closed argument that drops the
    // last outside handle cannot free the model under the loop.
    HMODEL__* self = ModelHandleCreate(model);
    CModelModItem* item = model->commandQueue.Head();
    while (item != nullptr) {
        CModelModItem* next = model->commandQueue.Next(item);
        model->commandQueue.UnlinkNode(item);
        if (item->kind == MODQ_DUPLICATE) {
            HMODEL__* copyHandle = reinterpret_cast<HMODEL__*>(item->args[0].h);
            CModel* copy = ModelFromHandle(copyHandle);
            // Read now because closing the queued handle below may release the last reference to
            // the copy.
            HMODEL__* waited = copy->sourceModel;
            copy->FinishDuplication(model);
            HandleClose(item->args[0].h);
            item->args[0].h = nullptr;
            if (waited != nullptr) {
                ModelHandleClose(waited);
            }
        } else {
            // Without a replayer the command has no effect, but its handles are still closed
            // below.
            if (s_replay[item->kind] != nullptr) {
                s_replay[item->kind](self, item->args);
            }
            CloseHandleArgs(item);
        }
        FreeCommand(item);
        item = next;
    }
    ModelHandleClose(self);
}

// Drops the commands unrun. A waiting duplicate only loses the queue's handle to it;
// FinishDuplication is not called.
void CancelQueuedActions(CModel* model) {
    if (model == nullptr) {
        return;
    }
    HMODEL__* self = ModelHandleCreate(model);
    // The head is fetched afresh each turn, since closing a handle may run code that alters the
    // queue.
    while (CModelModItem* item = model->commandQueue.Head()) {
        model->commandQueue.UnlinkNode(item);
        CloseHandleArgs(item);
        FreeCommand(item);
    }
    ModelHandleClose(self);
}

// Does the work of CancelQueuedActions without taking a handle, so the model must stay alive for
// the whole call by other means.
void CModel::RemoveModelCommandsFromQueue() {
    while (CModelModItem* item = commandQueue.Head()) {
        commandQueue.UnlinkNode(item);
        CloseHandleArgs(item);
        FreeCommand(item);
    }
}

uint32_t ModelCommandFreeCount() { return s_freeCount; }

// Reaches only records on the free list. Those still waiting in a model's queue must first be
// executed or cancelled, which brings them here.
void ModelCommandsDestroy() {
    while (CModelModItem* item = s_freeCommands.Head()) {
        s_freeCommands.UnlinkNode(item);
        item->~CModelModItem();
        QMemFree(item, __FILE__, __LINE__, 0);
    }
    s_freeCount = 0;
}
