#include "base/RCString.h"

#include "base/Error.h"
#include "base/Memory.h"
#include "base/String.h"

namespace {
constexpr const char* kSource = "RCString";

// A fatal assertion of this module.
void Fatal(int line, const char* expression) { QErrDisplayError(QERR_ASSERTION, kSource, line, expression, false, 1); }
}  // namespace

CStringManager* CStringManager::s_stringManager = nullptr;

// ---------------------------------------------------------------------------
// CStringRep

// The last reference went: the representation leaves the manager and is
// deleted through it. The null representation is never deleted.
void CStringRep::DeleteSelf() {
    if (IsNull()) {
        return;
    }
    CStringManager* manager = CStringManager::Get();
    if (manager == nullptr) {
        Fatal(101, "pStringManager");
        return;
    }
    manager->Delete(this);
}

// The text, or null for the null representation.
const char* CStringRep::GetString() const { return m_key.GetString(); }

// True for the null representation.
bool CStringRep::IsNull() const { return this == &NullRep(); }

// The null representation, constructed before its first use from any module's
// static initialisation and destroyed after the strings made before it.
CStringRep& CStringRep::NullRep() {
    static CStringRep s_nullRep;
    return s_nullRep;
}

// ---------------------------------------------------------------------------
// CStringManager

// Deletes every representation still in the table.
CStringManager::~CStringManager() { Clear(); }

// Finds the representation of the text, or makes it.
CStringRep* CStringManager::Add(const char* text) {
    if (text == nullptr) {
        return &CStringRep::NullRep();
    }
    const uint32_t hash = QStrHashHT(text);
    if (Initialized()) {
        if (CStringRep* found = Ptr(hash, text)) {
            return found;
        }
    }
    CStringRep* rep = New(hash, text, 0, 0);
    if (rep == nullptr) {
        Fatal(58, "pRep");
    }
    return rep;
}

// The manager, made on first use (or again after DestroyManager).
CStringManager* CStringManager::Get() {
    if (s_stringManager == nullptr) {
        s_stringManager = QNEW CStringManager;
    }
    return s_stringManager;
}

// Deletes the manager with every representation in it.
void CStringManager::DestroyManager() {
    delete s_stringManager;
    s_stringManager = nullptr;
}

// ---------------------------------------------------------------------------
// RCString

// The null string.
RCString::RCString() : m_rep(&CStringRep::NullRep()) {}

// Shares the source's representation.
RCString::RCString(const RCString& source) : TRefCnt(source), m_rep(source.m_rep) {}

// Shares the source's representation.
RCString& RCString::operator=(const RCString& source) {
    Copy(source);
    return *this;
}

// A representation is always held; the member releases it.
RCString::~RCString() { (void)*m_rep; }

// Holds the representation of the text (the null string for null). The new
// one is raised before the old one is released.
void RCString::Copy(const char* text) {
    if (text == nullptr) {
        m_rep = TRefCntPtr<CStringRep>(&CStringRep::NullRep());
        return;
    }
    if (QStrLen(text) >= MAX_RCSTRING_LENGTH) {
        Fatal(155, "QStrLen(source)<(unsigned)MAX_RCSTRING_LENGTH");
        return;
    }
    CStringManager* manager = CStringManager::Get();
    if (manager == nullptr) {
        Fatal(158, "pManager");
        return;
    }
    m_rep = TRefCntPtr<CStringRep>(manager->Add(text));
}

// Shares the other string's representation.
void RCString::Copy(const RCString& source) { m_rep = source.m_rep; }

// The text, or null for the null string.
const char* RCString::GetString() const {
    const CStringRep* rep = m_rep.Ptr();
    return rep ? rep->GetString() : nullptr;
}

// The text, or null for the null string.
RCString::operator const char*() const { return GetString(); }

// The representation held.
const CStringRep* RCString::Rep() const { return m_rep.Ptr(); }

// The process-wide null string.
const RCString& RCString::NullString() {
    static const RCString s_nullString;
    return s_nullString;
}
