#include "base/Status.h"

#include <cstdio>
#include <cstring>

#include "base/Error.h"
#include "base/Memory.h"
#include "base/String.h"

namespace {

// The formatting buffer of Add and Prepend (one thread at a time, as the
// sinks themselves).
char s_formatBuffer[STATUS_TEXT_CHARS + 1];

CStatus s_globalStatus;

}  // namespace

/// Creates an empty sink.
CStatus::CStatus() = default;

/// Frees every entry.
CStatus::~CStatus() { Clear(); }

/// Shows nothing; sinks that show their texts override it.
void CStatus::Display() const {}

/// Adds a formatted entry after the others of its severity.
void CStatus::Add(STATUS_TYPE severity, const char* format, ...) {
    va_list args;
    va_start(args, format);
    InsertFormatted(severity, false, format, args);
    va_end(args);
}

/// Adds a formatted entry ahead of the others of its severity.
void CStatus::Prepend(STATUS_TYPE severity, const char* format, ...) {
    va_list args;
    va_start(args, format);
    InsertFormatted(severity, true, format, args);
    va_end(args);
}

/// Formats the entry into the shared buffer and inserts it as Insert does;
/// a null format is a fatal report and adds nothing.
void CStatus::InsertFormatted(STATUS_TYPE severity, bool ahead, const char* format, va_list args) {
    QARGCHECK(format != nullptr, "CStatus", __LINE__, "format", );
    std::vsnprintf(s_formatBuffer, sizeof s_formatBuffer, format, args);
    Insert(severity, s_formatBuffer, ahead);
}

/// Adds a copy of each entry of `other`, in its order, through this sink's
/// own Add; texts are copied verbatim, never formatted again.
void CStatus::Add(const CStatus& other) {
    for (const STATUSENTRY* entry = other.First(); entry != nullptr; entry = other.Next(entry)) {
        Add(entry->severity, "%s", entry->text);
    }
}

/// Add with `text` unchanged; for text that did not come from the program.
void CStatus::AddText(STATUS_TYPE severity, const char* text) {
    QARGCHECK(text != nullptr, "CStatus", __LINE__, "text", );
    Add(severity, "%s", text);
}

/// Prepend with `text` unchanged.
void CStatus::PrependText(STATUS_TYPE severity, const char* text) {
    QARGCHECK(text != nullptr, "CStatus", __LINE__, "text", );
    Prepend(severity, "%s", text);
}

/// Links a new entry before the first one of lower severity (with `ahead`,
/// of lower or equal severity), else at the end. Empty texts add nothing.
void CStatus::Insert(STATUS_TYPE severity, const char* text, bool ahead) {
    if (text[0] == '\0') {
        return;
    }
    STATUSENTRY* entry = m_list.NewNode(0, 0, 0);
    if (entry == nullptr) {
        return;
    }
    char clipped[STATUS_TEXT_CHARS + 1];
    QStrCopy(clipped, text, sizeof clipped);
    entry->text = QStrDupA(clipped, "CStatus", __LINE__);
    entry->severity = severity;
    STATUSENTRY* before = m_list.Head();
    while (before != nullptr && !(before->severity < severity || (ahead && before->severity == severity))) {
        before = m_list.Next(before);
    }
    m_list.LinkNode(entry, LINK_BEFORE, before);
}

/// Removes and frees every entry.
void CStatus::Clear() {
    while (STATUSENTRY* entry = m_list.Head()) {
        if (entry->text != nullptr) {
            QMemFree(entry->text, "CStatus", __LINE__, 0);
        }
        m_list.DeleteNode(entry);
    }
}

/// True when the sink holds no entry.
bool CStatus::IsEmpty() const { return m_list.Head() == nullptr; }

/// The severity of the first entry (the highest), 0 when empty.
STATUS_TYPE CStatus::GetHighestSeverity() const {
    const STATUSENTRY* first = m_list.Head();
    return first != nullptr ? first->severity : STATUS_INFO;
}

/// Joins the texts of severity `minSeverity` or more, in list order, and
/// stops before the first text that does not fit whole.
char* CStatus::GetErrorStr(char* buffer, uint32_t size, STATUS_TYPE minSeverity) const {
    if (buffer == nullptr) {
        QErrDisplayError(QERR_ASSERTION, "CStatus", __LINE__, "buffer", false, 1);
        return buffer;
    }
    if (size == 0) {
        return buffer;
    }
    buffer[0] = '\0';
    uint32_t written = 0;
    for (const STATUSENTRY* entry = First(); entry != nullptr; entry = Next(entry)) {
        if (entry->severity < minSeverity) {
            continue;
        }
        uint32_t length = static_cast<uint32_t>(std::strlen(entry->text));
        if (length >= size - written) {
            break;
        }
        std::memcpy(buffer + written, entry->text, length + 1);
        written += length;
    }
    return buffer;
}

/// GetErrorStr into a new block that holds the whole text; the caller frees
/// it with QMemFree.
char* CStatus::GetErrorStrAlloc(STATUS_TYPE minSeverity) const {
    uint32_t total = 0;
    for (const STATUSENTRY* entry = First(); entry != nullptr; entry = Next(entry)) {
        if (entry->severity >= minSeverity) {
            total += static_cast<uint32_t>(std::strlen(entry->text));
        }
    }
    char* buffer = static_cast<char*>(QMemAlloc(total + 1, "Status", __LINE__, 0));
    if (buffer == nullptr) {
        return nullptr;
    }
    return GetErrorStr(buffer, total + 1, minSeverity);
}

/// The first entry (of the highest severity), or null.
const CStatus::STATUSENTRY* CStatus::First() const { return m_list.Head(); }

/// The entry after `entry`, or null.
const CStatus::STATUSENTRY* CStatus::Next(const STATUSENTRY* entry) const { return m_list.Next(entry); }

/// A sink without a log.
CZYNClientStatus::CZYNClientStatus() = default;

/// A sink that owns `log` (null allowed).
CZYNClientStatus::CZYNClientStatus(HQLOG__* log) : m_log(log) {}

/// Writes every text to the log as one line each, literally, then closes it.
CZYNClientStatus::~CZYNClientStatus() {
    if (m_log != nullptr) {
        for (const STATUSENTRY* entry = First(); entry != nullptr; entry = Next(entry)) {
            QLogWriteText(m_log, entry->text);
        }
        QLogClose(m_log);
        m_log = nullptr;
    }
}

/// The process's global sink.
CStatus* QStatusGetGlobal() { return &s_globalStatus; }
