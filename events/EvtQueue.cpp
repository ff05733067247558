// Event handlers and dispatch. Each context keeps one handler array per
// event id in priority order (higher first, the newest first among equals).
// A dispatch keeps its place as the index of the next registration it calls,
// moved along by every insertion and removal in front of it, so handlers may
// register and unregister handlers (themselves included) or dispatch further
// events while it runs: a registration removed before the walk reaches it is
// not called, one inserted behind the running handler is.

#include <cstring>

#include "events/EvtContext.h"

namespace {

TExtraInstanceRecycler<EvtMessage>& MessageRecycler() {
    static TExtraInstanceRecycler<EvtMessage> s_recycler(64, 64, 256);
    return s_recycler;
}

// Argument checks of the public operations (fatal, last error 87).
bool CheckPublicArguments(EVENTID id, EVENTHANDLER handler) {
    const char* failed = nullptr;
    if (id < 0) {
        failed = "id >= 0";
    } else if (id >= EVENTIDS) {
        failed = "id < EVENTIDS";
    } else if (handler == nullptr) {
        failed = "handler";
    }
    if (failed == nullptr) {
        return true;
    }
    QErrArgFatal("EvtApi", __LINE__, failed);
    return false;
}

bool CheckInternal(EvtContext* context, EVENTID id, int line) {
    if (context == nullptr) {
        EvtReportNullContext("EvtQueue", line);
        return false;
    }
    if (id < 0 || id >= EVENTIDS) {
        QErrDisplayError(QERR_ASSERTION, "EvtInt", line, "id >= 0 && id < EVENTIDS", false, 1);
        return false;
    }
    return IsCurrentContext(context);
}

// Inserts a registration at `at`; every dispatch of the id whose next
// registration lies behind that place moves along with it.
void InsertHandler(EvtContext* context, EVENTID id, uint32_t at, const EvtHandler& handler) {
    auto& list = context->m_queueHandlerList[id];
    if (list.New() == nullptr) {
        return;
    }
    EvtHandler* entries = list.Ptr();
    std::memmove(entries + at + 1, entries + at, (list.Count() - 1 - at) * sizeof(EvtHandler));
    entries[at] = handler;
    for (EvtDispatchFrame* frame = context->m_dispatchFrames; frame != nullptr; frame = frame->m_outer) {
        if (frame->m_id == id && frame->m_next > at) {
            ++frame->m_next;
        }
    }
}

// Removes the registration at `at`, moving the dispatches of the id whose
// next registration lies behind it.
void RemoveHandler(EvtContext* context, EVENTID id, uint32_t at) {
    auto& list = context->m_queueHandlerList[id];
    EvtHandler* entries = list.Ptr();
    std::memmove(entries + at, entries + at + 1, (list.Count() - 1 - at) * sizeof(EvtHandler));
    list.SetCount(list.Count() - 1);
    for (EvtDispatchFrame* frame = context->m_dispatchFrames; frame != nullptr; frame = frame->m_outer) {
        if (frame->m_id == id && frame->m_next > at) {
            --frame->m_next;
        }
    }
}

// Whether the event changes the held keys and buttons (UpdateSyncState).
inline bool ChangesSyncState(EVENTID id) {
    return id == EVENT_ID_FOCUS || id == EVENT_ID_KEYDOWN || id == EVENT_ID_KEYUP || id == EVENT_ID_MOUSEDOWN ||
           id == EVENT_ID_MOUSEUP;
}

}  // namespace

/// Nothing to set up.
void IEvtQueueInitialize() {}

/// Gives the recycler's kept message blocks back to the heap.
void IEvtQueueDestroy() { MessageRecycler().Clear(); }

/// Inserts a registration before the first one of lower or equal priority.
void IEvtQueueRegister(EvtContext* context, EVENTID id, EVENTHANDLER handler, void* param, float priority) {
    if (!CheckInternal(context, id, __LINE__)) {
        return;
    }
    const auto& list = context->m_queueHandlerList[id];
    const EvtHandler* entries = list.Ptr();
    uint32_t at = 0;
    while (at < list.Count() && entries[at].m_priority > priority) {
        ++at;
    }
    InsertHandler(context, id, at, EvtHandler{handler, param, priority});
}

/// Removes the matching registrations at once.
void IEvtQueueUnregister(EvtContext* context, EVENTID id, EVENTHANDLER handler, void* param, uint32_t matchFlags) {
    if (context == nullptr) {
        EvtReportNullContext("EvtQueue", __LINE__);
        return;
    }
    if (!IsCurrentContext(context)) {
        return;
    }
    EVENTID first = 0;
    EVENTID last = EVENTIDS - 1;
    if (matchFlags & EVENT_MATCH_ID) {
        if (id < 0 || id >= EVENTIDS) {
            return;
        }
        first = last = id;
    }
    for (EVENTID i = first; i <= last; ++i) {
        auto& list = context->m_queueHandlerList[i];
        uint32_t at = 0;
        while (at < list.Count()) {
            const EvtHandler& record = list.Ptr()[at];
            if ((!(matchFlags & EVENT_MATCH_HANDLER) || record.m_handler == handler) &&
                (!(matchFlags & EVENT_MATCH_PARAM) || record.m_param == param)) {
                RemoveHandler(context, i, at);
            } else {
                ++at;
            }
        }
    }
}

/// Updates the held keys and buttons, then calls the handlers of the
/// (possibly changed) id in order until one returns 0.
void IEvtQueueDispatch(EvtContext* context, EVENTID id, const void* data) {
    if (!CheckInternal(context, id, __LINE__)) {
        return;
    }
    if (ChangesSyncState(id)) {
        UpdateSyncState(context, id, data);
    }
    if (QErrIsDisplayingError()) {
        return;
    }
    const auto& list = context->m_queueHandlerList[id];
    EvtDispatchFrame frame{context->m_dispatchFrames, id, 0};
    context->m_dispatchFrames = &frame;
    // The count, the block and the place are read afresh after every call:
    // the handler may have changed the array and moved the place.
    while (frame.m_next < list.Count()) {
        const EvtHandler& record = list.Ptr()[frame.m_next++];
        if (record.m_handler(data, record.m_param) == 0) {
            break;
        }
    }
    context->m_dispatchFrames = frame.m_outer;
}

/// Dispatches and releases every message posted before this call.
void IEvtQueueDispatchAll(EvtContext* context) {
    if (context == nullptr) {
        EvtReportNullContext("EvtQueue", __LINE__);
        return;
    }
    if (!IsCurrentContext(context)) {
        return;
    }
    TQExplicitList<EvtMessage, 8> local;
    context->m_critsect.Enter();
    while (EvtMessage* message = context->m_queueMessageList.Head()) {
        local.LinkNode(message, LINK_BEFORE, nullptr);
    }
    context->m_critsect.Leave();
    while (EvtMessage* message = local.Head()) {
        IEvtQueueDispatch(context, message->m_id, message->Data());
        message->m_link.Unlink();
        uint32_t size = message->m_size;
        message->~EvtMessage();
        MessageRecycler().Release(message, size);
    }
}

/// Appends a copy of a message to the context's list.
void IEvtQueuePostMessage(EvtContext* context, EVENTID id, const void* data, uint32_t bytes) {
    if (context == nullptr) {
        EvtReportNullContext("EvtQueue", __LINE__);
        return;
    }
    uint32_t size = static_cast<uint32_t>(sizeof(EvtMessage)) + bytes;
    void* memory = MessageRecycler().AllocData(size, nullptr, "", -2);
    EvtMessage* message = new (memory) EvtMessage();
    message->m_size = size;
    message->m_id = id;
    if (bytes != 0) {
        std::memcpy(message->Data(), data, bytes);
    }
    context->m_critsect.Enter();
    context->m_queueMessageList.LinkNode(message, LINK_BEFORE, nullptr);
    context->m_critsect.Leave();
}

/// Held keys and buttons change before any handler of the event runs; a
/// key down of a key already held becomes a key repeat.
void UpdateSyncState(EvtContext* context, EVENTID& id, const void* data) {
    if (context == nullptr) {
        EvtReportNullContext("EvtQueue", __LINE__);
        return;
    }
    switch (id) {
        case EVENT_ID_FOCUS:
            context->m_critsect.Enter();
            context->m_queueSyncButtonState = 0;
            context->m_queueSyncKeyDownList.Clear();
            context->m_critsect.Leave();
            break;
        case EVENT_ID_KEYDOWN:
        case EVENT_ID_KEYUP: UpdateSyncKeyState(context, static_cast<const EVENT_DATA_KEY*>(data)->key, id); break;
        case EVENT_ID_MOUSEDOWN:
            context->m_queueSyncButtonState |= static_cast<const EVENT_DATA_MOUSE*>(data)->button;
            break;
        case EVENT_ID_MOUSEUP:
            context->m_queueSyncButtonState &= ~static_cast<const EVENT_DATA_MOUSE*>(data)->button;
            break;
        default: break;
    }
}

/// Forgets the key; for a key down it is held again (a repeat when it was).
void UpdateSyncKeyState(EvtContext* context, KEY key, EVENTID& id) {
    context->m_critsect.Enter();
    auto& list = context->m_queueSyncKeyDownList;
    bool wasHeld = false;
    EvtKeyDown* node = list.Head();
    while (node != nullptr) {
        EvtKeyDown* next = list.Next(node);
        if (node->m_key == key) {
            wasHeld = true;
            list.DeleteNode(node);
        }
        node = next;
    }
    if (id == EVENT_ID_KEYDOWN) {
        if (wasHeld) {
            id = EVENT_ID_KEYDOWN_REPEAT;
        }
        EvtKeyDown* held = list.NewNode(LINK_BEFORE, 0, 0);
        held->m_key = key;
    }
    context->m_critsect.Leave();
}

/// 1 while the key is held in this context.
int IEvtQueueCheckSyncKeyState(EvtContext* context, KEY key) {
    if (context == nullptr) {
        EvtReportNullContext("EvtQueue", __LINE__);
        return 0;
    }
    context->m_critsect.Enter();
    int held = 0;
    for (EvtKeyDown* node = context->m_queueSyncKeyDownList.Head(); node != nullptr;
         node = context->m_queueSyncKeyDownList.Next(node)) {
        if (node->m_key == key) {
            held = 1;
            break;
        }
    }
    context->m_critsect.Leave();
    return held;
}

/// Frees every handler registration, posted message and held-key node.
void IEvtQueueFreeContext(EvtContext* context) {
    for (auto& list : context->m_queueHandlerList) {
        list.Clear();
    }
    while (EvtMessage* message = context->m_queueMessageList.Head()) {
        message->m_link.Unlink();
        uint32_t size = message->m_size;
        message->~EvtMessage();
        MessageRecycler().Release(message, size);
    }
    context->m_queueSyncKeyDownList.Clear();
}

/// Registers a handler with priority 0.0 and a null parameter.
int EventRegister(EVENTID id, EVENTHANDLER handler) { return EventRegisterEx(id, handler, nullptr, 0.0f); }

/// Registers a handler on the current context.
int EventRegisterEx(EVENTID id, EVENTHANDLER handler, void* param, float priority) {
    if (!CheckPublicArguments(id, handler)) {
        return 0;
    }
    return WithCurrentContext(0, [&](EvtContext* context) {
        IEvtQueueRegister(context, id, handler, param, priority);
        return 1;
    });
}

/// Removes the null-parameter registrations of a handler for an id.
void EventUnregister(EVENTID id, EVENTHANDLER handler) { EventUnregisterEx(id, handler, nullptr, EVENT_MATCH_ALL); }

/// Removes the registrations that match on the current context.
void EventUnregisterEx(EVENTID id, EVENTHANDLER handler, void* param, uint32_t matchFlags) {
    InCurrentContext([&](EvtContext* context) { IEvtQueueUnregister(context, id, handler, param, matchFlags); });
}

/// 1 while the key is held in the current context.
int EventIsKeyDown(KEY key) {
    return WithCurrentContext(0, [&](EvtContext* context) { return IEvtQueueCheckSyncKeyState(context, key); });
}
