// Property contexts and the OS layer's thread-local storage. The selected
// property context of a thread is how engine code finds the event context it
// runs in (property 0) without being handed one.

#include <pthread.h>

#include <new>

#include "base/Quarn.h"
#include "events/Events.h"
#include "events/PropertyInternal.h"

uint32_t g_propertySlot = 0;
constinit thread_local PropSelection t_propSelection = {nullptr, UINT32_MAX};

namespace {

// One thread's slot values.
struct TLSData {
    TQLink<TLSData> m_link;
    TQGrowableArray<void*> m_values;
};

QCritSect& TlsLock() {
    static QCritSect s_lock;
    return s_lock;
}

// The records of every thread that used a slot. They live until the process
// ends, so the list is never destroyed: a thread may still read its slots
// while static objects are torn down.
TQList<TLSData>& TlsRecords() {
    static TQList<TLSData>* s_records = new TQList<TLSData>();
    return *s_records;
}

bool s_tlsInitialized = false;
pthread_key_t s_tlsKey;
uint32_t s_tlsSlotCounter = 0;

// Creates the thread-local key on first use (caller holds the lock).
void EnsureKey() {
    if (!s_tlsInitialized) {
        pthread_key_create(&s_tlsKey, nullptr);
        s_tlsInitialized = true;
        s_tlsSlotCounter = 0;
    }
}

// The calling thread's record, cached per thread in front of the OS key
// (the engine reads property 0 on every operation).
// Initial-exec: the client links the engine into the program itself, so the
// slot needs no run-time lookup even in position-independent code.
__attribute__((tls_model("initial-exec"))) thread_local TLSData* t_record = nullptr;

// The calling thread's record, made on its first use of any slot.
TLSData* ThreadRecord() {
    if (t_record != nullptr) {
        return t_record;
    }
    if (!s_tlsInitialized) {
        TlsLock().Enter();
        EnsureKey();
        TlsLock().Leave();
    }
    TLSData* data = static_cast<TLSData*>(pthread_getspecific(s_tlsKey));
    if (data == nullptr) {
        TlsLock().Enter();
        void* memory = QMemAlloc(sizeof(TLSData), "", -2, QMEM_ZERO);
        data = new (memory) TLSData();
        TlsRecords().LinkNode(data, LINK_BEFORE, nullptr);
        TlsLock().Leave();
        pthread_setspecific(s_tlsKey, data);
    }
    t_record = data;
    return data;
}

// The calling thread's value of a slot. The property reads of every engine
// operation come through here, so they take the cached record directly.
inline void* SlotValue(uint32_t slot) {
    TLSData* data = t_record != nullptr ? t_record : ThreadRecord();
    return slot < data->m_values.Count() ? data->m_values[slot] : nullptr;
}

}  // namespace

/// Hands out the next slot index; slot indexes are never reused.
uint32_t OsTlsAlloc() {
    TlsLock().Enter();
    EnsureKey();
    uint32_t slot = s_tlsSlotCounter++;
    TlsLock().Leave();
    return slot;
}

/// The calling thread's value of a slot; null when the thread never set it.
void* OsTlsGetValue(uint32_t slot) { return SlotValue(slot); }

/// Stores the calling thread's value of a slot, growing its array as needed.
void OsTlsSetValue(uint32_t slot, void* value) {
    TLSData* data = ThreadRecord();
    uint32_t count = data->m_values.Count();
    if (slot >= count) {
        data->m_values.SetCount(slot + 1);
        for (uint32_t i = count; i < slot; ++i) {
            data->m_values[i] = nullptr;
        }
    }
    data->m_values[slot] = value;
    if (slot == g_propertySlot) {
        t_propSelection = {static_cast<PropContext*>(value), slot};
    }
}

/// Does nothing: slots stay taken for the life of the process.
void OsTlsFree(uint32_t) {}

/// Takes the property slot and selects no property context on this thread.
void PropInitialize() {
    g_propertySlot = OsTlsAlloc();
    PropSelectContext(nullptr);
}

/// Gives the property slot back (which keeps it).
void PropDestroy() { OsTlsFree(g_propertySlot); }

/// A new property context with every value null.
HPROPCONTEXT PropCreateContext() {
    return static_cast<HPROPCONTEXT>(QMemAlloc(sizeof(PropContext), "Prop", 0, QMEM_ZERO));
}

/// Frees a property context; null is ignored.
void PropDeleteContext(HPROPCONTEXT context) {
    if (context != nullptr) {
        QMemFree(context, "Prop", 0, 0);
    }
}

/// Makes a property context (or none) the calling thread's selection.
void PropSelectContext(HPROPCONTEXT context) { OsTlsSetValue(g_propertySlot, context); }

/// The calling thread's selected property context, or null.
HPROPCONTEXT PropGetSelectedContext() { return static_cast<HPROPCONTEXT>(SlotValue(g_propertySlot)); }

/// The property slot's value for the calling thread, kept as its mirror.
PropContext* PropRefreshSelection() {
    const uint32_t slot = g_propertySlot;
    t_propSelection = {static_cast<PropContext*>(SlotValue(slot)), slot};
    return t_propSelection.context;
}

/// A value of the selected property context; null when none is selected.
void* PropGet(PROPERTY id) { return PropValue(id); }

/// Stores a value in the selected property context; nothing without one.
void PropSet(PROPERTY id, void* value) {
    PropContext* context = static_cast<PropContext*>(SlotValue(g_propertySlot));
    if (context == nullptr || id < 0 || id >= PROPERTIES) {
        return;
    }
    context->values[id] = value;
}

/// Property contexts. The file layer's tables are set up and cleared by the
/// file layer itself, which sits above this one.
void BaseInitializeGlobal() { PropInitialize(); }

/// The reverse of BaseInitializeGlobal, then the shared-string manager.
void BaseDestroyGlobal() {
    PropDestroy();
    CStringManager::DestroyManager();
}

/// Handles of the client context.
void BaseInitializeContext() { HandleInitialize(); }

/// Releases the client context's handles.
void BaseDestroyContext() { HandleDestroy(); }

namespace {

// Prints the object heaps' usage report to the console.
int CCommand_HeapUsage(const char* /*command*/, const char* /*arguments*/) {
    ObjectHeapUsageReport(
        true, [](const char* line, void*) { ConsoleWrite(line, HIGHLIGHT_COLOR); }, nullptr);
    return 1;
}

}  // namespace

/// Registers the "HeapUsage" console command.
void HeapUsageInitialize() { ConsoleCommandRegister("HeapUsage", CCommand_HeapUsage, CATEGORY_GAME, nullptr); }

/// Unregisters the "HeapUsage" console command.
void HeapUsageDestroy() { ConsoleCommandUnregister("HeapUsage"); }
