#ifndef NET_ACCOUNTDATA_H
#define NET_ACCOUNTDATA_H

// Account data files: key bindings, macros, the frame layout and the chat
// settings follow the account from machine to machine. Each kind has a cache
// file in the account's folder (or the character's) below "XVR\Account" and
// a copy on the world server. When the world is entered the server's digests
// (message 519) are compared with the files' MD5s: the client uploads its
// copy (521), asks for the server's (520, answered by 522) or keeps what it
// has; loads asked for before that are held back until the kind is settled.
// A save restarts a 30-second timer that uploads the changed file.
//
// What the server sends is checked: the kind must be one of the five, the
// announced size is capped, and a stream that does not inflate to exactly
// that size is dropped with a console line; nothing already stored is lost.

#include <cstdint>

struct HOSFILE__;

constexpr int32_t NUM_ACCOUNT_DATA_TYPES = 5;
constexpr uint32_t ACCOUNT_DATA_MAX_SIZE = 4u << 20;
constexpr uint32_t ACCOUNT_DATA_SAVE_DELAY_MS = 30000;

enum : uint32_t {
    SMSG_ACCOUNT_DATA_MD5 = 519,
    CMSG_REQUEST_ACCOUNT_DATA = 520,
    CMSG_UPDATE_ACCOUNT_DATA = 521,
    SMSG_UPDATE_ACCOUNT_DATA = 522,
};

// reader/writer(local file, cache file, user); a missing or undefined file is null.
using ACCOUNTDATAPROC = void (*)(HOSFILE__* local, HOSFILE__* cache, void* user);

// The one-shot timer the save delay runs on (the event engine's by default).
using ACCOUNTDATASETTIMER = uint32_t (*)(uint32_t ms, int32_t kind);
using ACCOUNTDATAKILLTIMER = void (*)(uint32_t timerId);

//                      interface
void AccountDataInitialize();
void AccountDataDestroy();
void AccountDataFlush();
void LoadAccountData(int32_t kind, ACCOUNTDATAPROC reader, void* user);
void SaveAccountData(int32_t kind, ACCOUNTDATAPROC writer, void* user);
HOSFILE__* OpenAccountFile(bool accountWide, const char* fileName, bool write);
void MD5AccountFile(bool accountWide, const char* fileName, uint8_t out[16]);
void UploadAccountData(int32_t kind);
// What the save timer does for a kind; returns 1.
int AccountDataSaveTimerFired(int32_t kind);
bool AccountDataIsPending(int32_t kind);
const char* AccountDataCacheFile(int32_t kind);
bool AccountDataAccountWide(int32_t kind);
void AccountDataSetTimerHooks(ACCOUNTDATASETTIMER set, ACCOUNTDATAKILLTIMER kill);

#endif
