#ifndef BASE_CMDLINE_H
#define BASE_CMDLINE_H

// The command-line parser. Modules register option definitions by id, name
// and kind at start-up; the parser then walks the command line once:
//   -name / /name       a flag (several may be chained in one token: -ab);
//   -name+ / -name-     a boolean turned on / off;
//   -name:v -name=v     a value right after the name, or in the next token
//                       (a next token that begins with '-' or '/' is a
//                       flag unless it is quoted);
//   word                the next positional argument;
//   @file               more tokens from a response file (not when quoted);
//                       response files may name others, at most 16 deep.
// Afterwards any module reads an option by id. Several definitions may share
// an id (aliases): giving one gives them all.
//
// Errors stop the parse. The error callback receives the code, the offending
// text and a ready message ending with a line feed; the last error (base
// library) holds the code.
//
// The parser runs on the main thread; it has no lock.

#include <cstdint>

// Definition flags.
enum : uint32_t {
    QCMD_KIND_FLAG = 0,               // matched by name after '-' or '/'
    QCMD_KIND_OPTIONAL = 0x1000000u,  // optional positional argument
    QCMD_KIND_REQUIRED = 0x2000000u,  // required positional argument
    QCMD_KIND_MASK = 0x3000000u,
    QCMD_TYPE_BOOL = 0,           // no value; '+' or '-' may follow the name
    QCMD_TYPE_NUMBER = 0x10000u,  // strtol/strtoul base 0
    QCMD_TYPE_STRING = 0x20000u,
    QCMD_TYPE_MASK = 0x30000u,
    QCMD_CASE_SENSITIVE = 0x100u,  // the name is matched with case
    QCMD_DEFAULT_ON = 1u,          // boolean: on by default, giving it turns it off
    QCMD_SIGNED = 1u,              // number: the value is signed
};

// Error codes.
enum : uint32_t {
    QCMD_ERR_INVALID_ARGUMENT = 0x85100065u,  // "Invalid argument: %s"
    QCMD_ERR_SYNTAX = 0x8510006Du,            // "The syntax of the command is incorrect."
    QCMD_ERR_RESPONSE_FILE = 110u,            // "Unable to open response file: %s"
};

// A definition's state as its callback sees it after a conversion.
struct CMDPARAMS {
    uint32_t flags;
    uint32_t id;
    const char* name;
    void* variable;
    uint32_t setbits;
    uint32_t clearmask;
    union {
        uint32_t number;     // boolean bits or number
        const char* string;  // string options
    } value;
};

// What the error callback receives.
struct _CMDERROR {
    uint32_t code;
    const char* text;     // the offending text
    const char* message;  // the ready message, line feed included
};

// Called after each conversion with the value text; returning 0 fails the parse.
using QCMDCALLBACK = int (*)(const CMDPARAMS* params, const char* text);
// Takes a positional argument no definition wants; returning 0 fails the parse.
using QCMDEXTRACALLBACK = int (*)(const char* text);
using QCMDERRORCALLBACK = void (*)(const _CMDERROR* error);

// One row of an option table.
struct QCMDARGROW {
    uint32_t flags;
    uint32_t id;
    const char* name;
    QCMDCALLBACK callback;
};

//                      interface
bool QCmdRegisterArgument(uint32_t flags, uint32_t id, const char* name, void* variable, uint32_t variablebytes,
                          uint32_t setbits, uint32_t clearmask, QCMDCALLBACK callback);
bool QCmdRegisterArgList(const QCMDARGROW* listptr, uint32_t count);
bool QCmdProcessCommandLine(QCMDEXTRACALLBACK extra, QCMDERRORCALLBACK error);
bool QCmdProcess(const char* cmdline, bool skipFirst, QCMDEXTRACALLBACK extra, QCMDERRORCALLBACK error);
// The value of the first definition with the id (positional ones first):
// the boolean bits or the number; for a string option 1 when it holds a
// string. 0 when there is none.
uint32_t QCmdGetNum(uint32_t id);
bool QCmdGetBool(uint32_t id);
bool QCmdGetString(uint32_t id, char* buffer, uint32_t bufferchars);

// Forgets every definition and its value (for tests; start-up registers once).
void QCmdReset();

#endif
