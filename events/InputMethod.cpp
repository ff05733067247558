// The input method: composed text (Japanese, Chinese, Korean) for the game's
// own edit boxes, which draw the composition inline. The platform reports
// composition updates and committed text; this module keeps the composition,
// the committed result and the selected clause, and posts the ring records
// (kind 3 notifications, kind 1 characters) that tell an edit box to read
// them. An edit box reads each value once per notification.

#include "base/Quarn.h"
#include "events/Events.h"
#include "platform/Platform.h"

namespace {

constexpr uint32_t kBufferBytes = 1024;

int s_enabled = 0;
int s_compositionActive = 0;
uint32_t s_pending = 0;
char s_result[kBufferBytes];
char s_composition[kBufferBytes];
uint32_t s_clauseStart = 0;
uint32_t s_clauseEnd = 0;

void PostNotify(int32_t action, int32_t mask) { OsInputPostEvent(OS_INPUT_IME, action, 0, mask, 0); }

// Copies UTF-8 text into a buffer, cut on a character boundary.
void CopyUtf8(char* dest, const char* source) {
    uint32_t n = 0;
    while (source[n] != '\0' && n < kBufferBytes - 1) {
        ++n;
    }
    while (n > 0 && source[n] != '\0' && (static_cast<uint8_t>(source[n]) & 0xC0) == 0x80) {
        --n;  // do not end inside a multi-byte character
    }
    for (uint32_t i = 0; i < n; ++i) {
        dest[i] = source[i];
    }
    dest[n] = '\0';
}

// Byte offset of the character at index `chars` of a UTF-8 text (its end
// when the text is shorter).
uint32_t ByteOffsetOfChar(const char* text, int32_t chars) {
    uint32_t offset = 0;
    for (int32_t c = 0; c < chars && text[offset] != '\0'; ++c) {
        ++offset;
        while ((static_cast<uint8_t>(text[offset]) & 0xC0) == 0x80) {
            ++offset;
        }
    }
    return offset;
}

// Ends a composition that was started, without a result.
void EndComposition() {
    if (s_compositionActive) {
        s_compositionActive = 0;
        PostNotify(OS_IME_NOTIFY_END, 0);
    }
}

// Commits text as the result of the open composition and ends it.
void CommitComposition(const char* utf8) {
    CopyUtf8(s_result, utf8);
    uint32_t flags = OS_IME_COMPOSE_RESULT & ~s_pending;
    s_pending |= flags;
    PostNotify(OS_IME_NOTIFY_CHANGE, static_cast<int32_t>(flags));
    EndComposition();
}

}  // namespace

/// Lets typed text flow from the platform; composition starts disabled.
void OsIMEInitialize() {
    PlatformTextInputStart();
    s_enabled = 0;
    s_compositionActive = 0;
    s_pending = 0;
    s_result[0] = '\0';
    s_composition[0] = '\0';
    s_clauseStart = 0;
    s_clauseEnd = 0;
}

/// Commits any composition still open, so that the edit box keeps what
/// was typed, and stops text input.
void OsIMEDestroy() {
    if (s_compositionActive) {
        char composed[kBufferBytes];
        CopyUtf8(composed, s_composition);
        CommitComposition(composed);
    }
    s_enabled = 0;
    PlatformTextInputStop();
}

/// Turns composition on or off for the edit box that has the focus.
void OsIMEEnable(int enable) {
    s_enabled = enable;
    if (enable) {
        PlatformTextInputStart();
    } else {
        EndComposition();
    }
}

/// The enabled flag.
int IOsIMEIsEnabled() { return s_enabled; }

/// A composition update: keeps the text and clause and posts the start (for
/// a new composition) and change records; an empty text cancels it.
void IOsIMETextEditing(const char* utf8, int32_t clauseStart, int32_t clauseLength) {
    if (!s_enabled || utf8 == nullptr) {
        return;
    }
    if (utf8[0] == '\0') {
        EndComposition();
        return;
    }
    CopyUtf8(s_composition, utf8);
    // Only a selected clause has positions; the bare caret of a composition
    // without one gives 0 and 0.
    int32_t length = clauseLength < 0 ? 0 : clauseLength;
    int32_t start = clauseStart < 0 || length == 0 ? 0 : clauseStart;
    s_clauseStart = ByteOffsetOfChar(s_composition, start);
    s_clauseEnd = ByteOffsetOfChar(s_composition, start + length);
    uint32_t flags = (OS_IME_COMPOSE_STRING | OS_IME_COMPOSE_CURSOR) & ~s_pending;
    if (!s_compositionActive) {
        s_compositionActive = 1;
        PostNotify(OS_IME_NOTIFY_START, 0);
    }
    s_pending |= flags;
    PostNotify(OS_IME_NOTIFY_CHANGE, static_cast<int32_t>(flags));
}

/// Committed text: the result of an open composition, or otherwise typed
/// characters, one record per UTF-16 unit of 0x20 or above.
void IOsIMETextInput(const char* utf8) {
    if (utf8 == nullptr) {
        return;
    }
    if (s_compositionActive) {
        CommitComposition(utf8);
        return;
    }
    uint16_t units[256];
    uint32_t written = 0;
    QUniConvertUTF8to16(units, 256, utf8, QUNI_UNBOUNDED, &written, nullptr);
    for (uint32_t i = 0; i < written && units[i] != 0; ++i) {
        if (units[i] >= 0x20) {
            OsInputPostEvent(OS_INPUT_CHAR, units[i], 1, 0, 0);
        }
    }
}

namespace {

// Copies the text posted under `flag` and takes the flag down; a text that
// was not posted is a fatal report (`unposted`) and 0.
int TakePosted(uint32_t flag, const char* text, char* buffer, uint32_t size, const char* unposted) {
    if (!(s_pending & flag)) {
        QErrPrepareAppFatal("OsIME", __LINE__);
        QErrDisplayAppFatal("%s", unposted);
        return 0;
    }
    QStrCopy(buffer, text, size);
    s_pending &= ~flag;
    return 1;
}

}  // namespace

/// Copies the composition string once per notification; 0 when none was posted.
int OsIMEGetCompositionString(char* buffer, uint32_t size) {
    return TakePosted(OS_IME_COMPOSE_STRING, s_composition, buffer, size,
                      "OsIMEGetCompositionString was called but we never posted OS_IME_COMPOSE_STRING");
}

/// Copies the committed text once per notification; 0 when none was posted.
int OsIMEGetCompositionResult(char* buffer, uint32_t size) {
    return TakePosted(OS_IME_COMPOSE_RESULT, s_result, buffer, size,
                      "OsIMEGetCompositionResult was called but we never posted OS_IME_COMPOSE_RESULT");
}

/// The selected clause as UTF-8 byte offsets; the cursor is its end.
int OsIMEGetClauseInfo(uint32_t* clauseStart, uint32_t* clauseEnd, uint32_t* cursor) {
    if (!(s_pending & OS_IME_COMPOSE_CURSOR)) {
        QErrPrepareAppFatal("OsIME", __LINE__);
        QErrDisplayAppFatal("OsIMEGetClauseInfo was called but we never posted OS_IME_COMPOSE_CURSOR");
        return 0;
    }
    *clauseStart = s_clauseStart;
    *clauseEnd = s_clauseEnd;
    *cursor = s_clauseEnd;
    s_pending &= ~OS_IME_COMPOSE_CURSOR;
    return 1;
}

/// 0: candidate lists are the system's own on this platform.
int OsIMEGetCandidates(uint32_t, uint32_t*, uint32_t*, uint32_t*, uint32_t*, OsIMECandidate*, uint32_t) { return 0; }

/// Places the system's candidate window beside the edit box.
void OsIMESetCandidateRect(int x, int y, int width, int height) { PlatformTextInputSetRect(x, y, width, height); }
