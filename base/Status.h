#ifndef BASE_STATUS_H
#define BASE_STATUS_H

// A status sink: loaders and other long operations report what went wrong
// into it while they go on, one line of text with a severity per report.
// The caller owns the sink, hands its address down, and then asks for the
// highest severity or the collected text, or merges it into another sink.
//
// Entries stay ordered by severity, highest first; among equal severities
// Add keeps the order of arrival and Prepend goes before the others. Texts
// keep at most 255 characters; an empty text adds nothing.
//
// The printf forms take a program's own format only; text that comes from a
// file, a script or the network goes through AddText / PrependText.
//
// No locking: a sink belongs to the thread that uses it, and the printf forms
// share one formatting buffer, so they run on one thread at a time.

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "base/Log.h"
#include "base/containers/List.h"

enum STATUS_TYPE : int32_t {
    STATUS_INFO = 0,
    STATUS_WARNING = 1,
    STATUS_ERROR = 2,
    STATUS_FATAL = 3,
};

constexpr uint32_t STATUS_TEXT_CHARS = 255;  // longest entry text

class CStatus {
public:
    // One report; owned by its sink, allocated zero-filled.
    struct STATUSENTRY {
        char* text;  // own copy, at most 255 characters
        STATUS_TYPE severity;
        TQLink<STATUSENTRY> link;
    };
    using ENTRYLIST = TQExplicitList<STATUSENTRY, offsetof(STATUSENTRY, link)>;

    CStatus();
    virtual ~CStatus();
    virtual void Display() const;
    virtual void Add(STATUS_TYPE severity, const char* format, ...) __attribute__((format(printf, 3, 4)));
    virtual void Prepend(STATUS_TYPE severity, const char* format, ...) __attribute__((format(printf, 3, 4)));
    virtual void Add(const CStatus& other);

    void AddText(STATUS_TYPE severity, const char* text);
    void PrependText(STATUS_TYPE severity, const char* text);
    void Clear();
    bool IsEmpty() const;
    STATUS_TYPE GetHighestSeverity() const;
    char* GetErrorStr(char* buffer, uint32_t size, STATUS_TYPE minSeverity) const;
    char* GetErrorStrAlloc(STATUS_TYPE minSeverity) const;
    // Entries in list order, for sinks that write them elsewhere.
    const STATUSENTRY* First() const;
    const STATUSENTRY* Next(const STATUSENTRY* entry) const;

    CStatus(const CStatus&) = delete;
    CStatus& operator=(const CStatus&) = delete;

private:
    void InsertFormatted(STATUS_TYPE severity, bool ahead, const char* format, va_list args);
    void Insert(STATUS_TYPE severity, const char* text, bool ahead);

    ENTRYLIST m_list;
};

// A sink that, when destroyed, writes its texts (in list order, literally)
// as lines of its log and closes the log. A null log writes nothing.
class CZYNClientStatus : public CStatus {
public:
    CZYNClientStatus();
    explicit CZYNClientStatus(HQLOG__* log);
    ~CZYNClientStatus() override;

    HQLOG__* m_log = nullptr;
};

//                      interface
// The process's one global sink, made empty at program load.
CStatus* QStatusGetGlobal();

#endif
