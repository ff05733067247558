#ifndef BASE_RCSTRING_H
#define BASE_RCSTRING_H

// Shared immutable strings. Every distinct text has one CStringRep in the
// process-wide string manager; an RCString holds a counted reference to it,
// so copies share one block and equal texts copied in separately find the
// same representation. The last reference removes the representation.
//
// Texts compare byte for byte: "Frame" and "FRAME" are two representations
// (they only share a hash slot). A text must be shorter than
// MAX_RCSTRING_LENGTH characters; a longer one is a fatal error, so callers
// holding outside text check its length first. Main thread only: no lock.

#include <cstdint>

#include "base/containers/Hash.h"
#include "base/containers/RefCount.h"

constexpr uint32_t MAX_RCSTRING_LENGTH = 1024;

class CStringRep : public TRefCnt, public TQHashObject<CStringRep, HASHKEY_STR> {
public:
    //                  interface
    void DeleteSelf() override;
    const char* GetString() const;
    bool IsNull() const;
    // The representation of the null string: no text, never in the manager.
    static CStringRep& NullRep();
};

class CStringManager : public TQHashTable<CStringRep, HASHKEY_STR> {
public:
    //                  interface
    ~CStringManager() override;
    // The representation of the text (not counted: the caller raises it).
    CStringRep* Add(const char* text);
    // The manager, made on first use; never null.
    static CStringManager* Get();
    // Deletes the manager and every representation still in it.
    static void DestroyManager();

    static CStringManager* s_stringManager;
};

class RCString : public TRefCnt {
public:
    //                  interface
    RCString();
    RCString(const RCString& source);
    RCString& operator=(const RCString& source);
    ~RCString() override;
    void Copy(const char* text);
    void Copy(const RCString& source);
    const char* GetString() const;
    operator const char*() const;
    // Representation held (for tests of the sharing).
    const CStringRep* Rep() const;
    // A string holding the null representation, set up on first use.
    static const RCString& NullString();

private:
    TRefCntPtr<CStringRep> m_rep;
};

#endif
