/*
 * Keeps the account's settings files in step between the disk and the world server. The message
 * handlers, the load and save calls and the save timer all work on one table indexed by kind. A
 * kind starts out pending; the server's digest message then compares three digests per kind and
 * uploads, requests or keeps the cache file, and a kind whose copy was requested stays pending
 * until the reply. Settling a kind runs the reader held back for it, while a save writes the files
 * at once and leaves the upload to the timer. AccountDataInitialize reads the stored digests from
 * the account's folder, so the account name must be known by then.
 */
#include "net/AccountData.h"

#include <md5.h>
#include <zlib.h>

#include <cstring>

#include "base/Quarn.h"
#include "events/Events.h"
#include "net/ClientServices.h"

namespace {

struct AccountDataRecord {
    bool accountWide;
    const char* localFile;
    const char* cacheFile;
    bool pending;
    // Kept after it has run: it is called again whenever the kind settles anew, until
    // AccountDataDestroy clears it. deferredUser must stay valid for as long.
    ACCOUNTDATAPROC deferredReader;
    void* deferredUser;
    // Id of the running save timer, 0 when there is none.
    uint32_t timer;
    // The digest last agreed with the server, not that of the file as it is now. A difference
    // between the two is how a local change is recognized.
    uint8_t cacheMD5[16];
};

// The row index is the kind number sent in messages, and the row order is also the layout of
// cache.md5 and of the server's digest message, so rows cannot be moved on their own.
AccountDataRecord s_accountData[NUM_ACCOUNT_DATA_TYPES] = {
    {true, nullptr, "config-cache.xvr", true, nullptr, nullptr, 0, {}},
    {true, nullptr, "bindings-cache.xvr", true, nullptr, nullptr, 0, {}},
    {true, "macros-local.txt", "macros-cache.txt", true, nullptr, nullptr, 0, {}},
    {false, nullptr, "layout-cache.txt", true, nullptr, nullptr, 0, {}},
    {false, nullptr, "chat-cache.txt", true, nullptr, nullptr, 0, {}},
};

// Keeps a repeated AccountDataInitialize from registering the handlers twice.
bool s_handlersInstalled = false;

int SaveTimerHandler(const void*, void* param) {
    // The pointer is the kind number itself, as packed by DefaultSetTimer, and must not be
    // dereferenced.
    int32_t kind = int32_t(reinterpret_cast<intptr_t>(param));
    return AccountDataSaveTimerFired(kind);
}

uint32_t DefaultSetTimer(uint32_t ms, int32_t kind) {
    return EventSetTimer(ms, SaveTimerHandler, reinterpret_cast<void*>(intptr_t(kind)));
}

void DefaultKillTimer(uint32_t id) { EventKillTimer(id, SaveTimerHandler, "SaveTimerHandler"); }

ACCOUNTDATASETTIMER s_setTimer = DefaultSetTimer;
ACCOUNTDATAKILLTIMER s_killTimer = DefaultKillTimer;

// The folder of a scope: "XVR\Account\<account>" or "...\<character>";
// false when a name is missing or could walk out of the folder.
bool Folder(bool accountWide, char* out, uint32_t size) {
    const char* account = ClientServices_GetAccountName();
    // The two dots are looked for anywhere, so a name like "a..b" is refused too. The account is
    // tested for both scopes because a character's folder lies inside it.
    if (!account || !account[0] || std::strpbrk(account, "/\\:") || std::strstr(account, "..")) {
        return false;
    }
    if (accountWide) {
        QStrPrintf(out, size, "XVR\\Account\\%s", account);
        return true;
    }
    const char* character = ClientServices_GetCharacterName();
    if (!character || !character[0] || std::strpbrk(character, "/\\:") || std::strstr(character, "..")) {
        return false;
    }
    QStrPrintf(out, size, "XVR\\Account\\%s\\%s", account, character);
    return true;
}

bool PathOf(bool accountWide, const char* fileName, char* out, uint32_t size) {
    char folder[OS_PATH_CHARS];
    if (!fileName || !Folder(accountWide, folder, sizeof folder)) {
        return false;
    }
    QStrPrintf(out, size, "%s\\%s", folder, fileName);
    return true;
}

// Files this module writes go to a temporary name and replace the old file
// only once they are closed.
struct WriteFile {
    HOSFILE__* file = nullptr;
    char path[OS_PATH_CHARS] = {};
    char temp[OS_PATH_CHARS] = {};
};

// Fills in both paths and opens only the temporary file; the file under the final name stays
// untouched until CloseWrite. On false, w->file is null, which CloseWrite accepts.
bool OpenForWrite(bool accountWide, const char* fileName, WriteFile* w) {
    char folder[OS_PATH_CHARS];
    if (!fileName || !Folder(accountWide, folder, sizeof folder)) {
        return false;
    }
    if (!OsDirectoryExists(folder)) {
        OsCreateDirectory(folder, 1);
    }
    QStrPrintf(w->path, sizeof w->path, "%s\\%s", folder, fileName);
    QStrPrintf(w->temp, sizeof w->temp, "%s.tmp", w->path);
    w->file = OsCreateFile(w->temp, OS_GENERIC_WRITE, 0, OS_CREATE_ALWAYS, OS_FILE_ATTRIBUTE_NORMAL, 0);
    return w->file != nullptr;
}

void CloseWrite(WriteFile* w, bool keep) {
    // A file that was never opened ends here, so callers can pass the result of a failed or
    // skipped open without a test of their own.
    if (!w->file) {
        return;
    }
    // The handle goes first: the file was opened without sharing and has to be closed before it
    // can be renamed or deleted.
    OsCloseFile(w->file);
    w->file = nullptr;
    if (keep) {
        // The old file is removed so that its name is free for the move.
        OsDeleteFile(w->path);
        OsMoveFile(w->temp, w->path);
    } else {
        OsDeleteFile(w->temp);
    }
}

// Writes the agreed digests of all kinds back to back, 5 * 16 = 80 bytes, into the account's
// folder, those of the character's kinds included.
void WriteDigests() {
    WriteFile w;
    if (!OpenForWrite(true, "cache.md5", &w)) {
        return;
    }
    bool ok = true;
    for (const AccountDataRecord& r : s_accountData) {
        uint32_t written = 0;
        // After the first failure ok stays false and the remaining writes are skipped; the
        // temporary file is then discarded and the previous cache.md5 stays.
        ok = ok && OsWriteFile(w.file, r.cacheMD5, 16, &written) && written == 16;
    }
    if (!ok) {
        ConsolePrintf("Account data: cannot write cache.md5");
    }
    CloseWrite(&w, ok);
}

void ReadDigests() {
    // Cleared first, so a missing or short file leaves every kind with the zero digest, the same
    // value MD5AccountFile gives for a missing file.
    for (AccountDataRecord& r : s_accountData) {
        std::memset(r.cacheMD5, 0, 16);
    }
    HOSFILE__* f = OpenAccountFile(true, "cache.md5", false);
    if (!f) {
        return;
    }
    uint8_t all[16 * NUM_ACCOUNT_DATA_TYPES] = {};
    uint32_t read = 0;
    // Read as one block and taken over only when all 80 bytes came, so the table never holds a mix
    // of stored and cleared digests.
    if (OsReadFile(f, all, sizeof all, &read) && read == sizeof all) {
        for (int i = 0; i < NUM_ACCOUNT_DATA_TYPES; ++i) {
            std::memcpy(s_accountData[i].cacheMD5, all + 16 * i, 16);
        }
    }
    OsCloseFile(f);
}

// Opens the files for the reader and closes them after it returns, so the reader must neither
// close nor keep the handles. It runs inside this call.
void CallReader(int32_t kind, ACCOUNTDATAPROC reader, void* user) {
    const AccountDataRecord& r = s_accountData[kind];
    HOSFILE__* local = r.localFile ? OpenAccountFile(r.accountWide, r.localFile, false) : nullptr;
    HOSFILE__* cache = OpenAccountFile(r.accountWide, r.cacheFile, false);
    reader(local, cache, user);
    if (local) {
        OsCloseFile(local);
    }
    if (cache) {
        OsCloseFile(cache);
    }
}

void RunDeferred(int32_t kind) {
    AccountDataRecord& r = s_accountData[kind];
    // Does nothing while a requested copy is still on its way; EndWait calls again once it has
    // been dealt with.
    if (!r.pending && r.deferredReader) {
        CallReader(kind, r.deferredReader, r.deferredUser);
    }
}

void SendRequest(int32_t kind) {
    // Opcode and kind take 4 + 4 = 8 bytes, so the message fits the store's inner 16 bytes without
    // a heap block.
    CDataStoreCache<16> msg;
    msg.Put(uint32_t(CMSG_REQUEST_ACCOUNT_DATA)).Put(uint32_t(kind));
    msg.Finalize();
    ClientServices_Send(&msg);
}

// A digest of sixteen zero bytes stands for "no file", on the disk side as well as on the
// server's.
bool Zero(const uint8_t* d) {
    for (int i = 0; i < 16; ++i) {
        if (d[i]) {
            return false;
        }
    }
    return true;
}

// Resolves one kind from the disk digest D, the agreed digest A and the server's V.
void ServerAccountData(int32_t kind, const uint8_t* disk, const uint8_t* server) {
    AccountDataRecord& r = s_accountData[kind];
    r.pending = false;
    // The local copy wins when the server has none or when the file changed since the last
    // agreement. With disk D1, agreed D0 and server D2 the client uploads, even though the
    // server's copy changed too.
    if (Zero(server) || std::memcmp(disk, r.cacheMD5, 16) != 0) {
        if (std::memcmp(disk, server, 16) != 0) {
            UploadAccountData(kind);
        }
        std::memcpy(r.cacheMD5, disk, 16);
    } else {
        // Here the file is unchanged since the last agreement, so a differing server copy is the
        // newer one. A new machine takes this way: disk and agreed digest are both zero, the
        // server's is not, and the copy is requested.
        if (std::memcmp(disk, server, 16) != 0) {
            SendRequest(kind);
            // Must be set before RunDeferred below, or the held-back reader would load the old
            // file.
            r.pending = true;
        }
        // Taken over before the copy arrives. Once a matching copy is written, the file hashes to
        // this value and the save timer does not send it back.
        std::memcpy(r.cacheMD5, server, 16);
    }
    RunDeferred(kind);
}

int ServerAccountMD5(void*, uint32_t, uint32_t, CDataStore* msg) {
    uint8_t server[NUM_ACCOUNT_DATA_TYPES][16];
    msg->GetArray(&server[0][0], sizeof server);
    // GetArray copies what is there even from a short message, so the digests may be used only
    // after this test; with 79 bytes nothing is settled.
    if (msg->IsOverrun()) {
        ConsolePrintf("Account data digests too short (%u bytes); ignored", msg->Size());
        return 1;
    }
    for (int32_t kind = 0; kind < NUM_ACCOUNT_DATA_TYPES; ++kind) {
        uint8_t disk[16];
        MD5AccountFile(s_accountData[kind].accountWide, s_accountData[kind].cacheFile, disk);
        ServerAccountData(kind, disk, server[kind]);
    }
    // One write after the loop stores the outcome for all kinds.
    WriteDigests();
    return 1;
}

// The server's answer for a kind is in (kept or refused): the kind is no
// longer pending, so its deferred load runs and saves work again; a refused
// copy leaves the cache file as it was.
void EndWait(int32_t kind) {
    s_accountData[kind].pending = false;
    RunDeferred(kind);
}

int UpdateAccountData(void*, uint32_t, uint32_t, CDataStore* msg) {
    uint32_t kind = 0, size = 0;
    msg->Get(kind);
    // Decided before the size is read, so a message cut off after the kind can still end that
    // kind's wait. The overrun test is needed because a failed read leaves kind at 0, which would
    // pass for a real kind.
    bool known = !msg->IsOverrun() && kind < uint32_t(NUM_ACCOUNT_DATA_TYPES);
    msg->Get(size);
    if (msg->IsOverrun() || !known) {
        ConsolePrintf("Account data reply with kind %u; dropped", kind);
        const void* rest = nullptr;
        // Moves the read position to the end of an otherwise intact message, so the store counts
        // as read completely.
        msg->GetDataInSitu(rest, msg->Remaining());
        if (known) {
            EndWait(int32_t(kind));
        }
        return 1;
    }
    uint32_t streamLen = msg->Remaining();
    const void* stream = nullptr;
    msg->GetDataInSitu(stream, streamLen);
    // Tested before the allocation, so the announced number cannot ask for more than 4 MiB.
    if (size > ACCOUNT_DATA_MAX_SIZE) {
        ConsolePrintf("Account data of kind %u announces %u bytes (more than %u); dropped", kind, size,
                      ACCOUNT_DATA_MAX_SIZE);
        EndWait(int32_t(kind));
        return 1;
    }
    AccountDataRecord& r = s_accountData[kind];
    // A size of 0 writes nothing: the cache file stays as it is and only the wait ends.
    if (size != 0) {
        uint8_t* data = static_cast<uint8_t*>(QALLOC(size));
        uLongf destLen = size;
        int rc = uncompress(data, &destLen, static_cast<const Bytef*>(stream), streamLen);
        // Both tests are needed. A stream longer than announced makes uncompress fail, but a
        // shorter one succeeds: 100 bytes announced and 90 inflated gives Z_OK with destLen 90.
        if (rc != Z_OK || destLen != size) {
            ConsolePrintf("Account data of kind %u does not inflate to %u bytes; dropped", kind, size);
            QFREE(data);
            EndWait(int32_t(kind));
            return 1;
        }
        WriteFile w;
        bool ok = OpenForWrite(r.accountWide, r.cacheFile, &w);
        uint32_t written = 0;
        ok = ok && OsWriteFile(w.file, data, size, &written) && written == size;
        CloseWrite(&w, ok);
        QFREE(data);
        if (!ok) {
            ConsolePrintf("Account data: cannot write %s", r.cacheFile);
        }
    }
    // Comes after CloseWrite, so the reader run from here opens the new file. It is also reached
    // when writing failed, or the kind would stay pending and refuse saves.
    EndWait(int32_t(kind));
    return 1;
}

}  // namespace

void AccountDataSetTimerHooks(ACCOUNTDATASETTIMER set, ACCOUNTDATAKILLTIMER kill) {
    // Null restores the default. Replace both together: an id from one timer source means nothing
    // to the other's kill function.
    s_setTimer = set ? set : DefaultSetTimer;
    s_killTimer = kill ? kill : DefaultKillTimer;
}

bool AccountDataIsPending(int32_t kind) {
    return kind >= 0 && kind < NUM_ACCOUNT_DATA_TYPES && s_accountData[kind].pending;
}

const char* AccountDataCacheFile(int32_t kind) {
    return kind >= 0 && kind < NUM_ACCOUNT_DATA_TYPES ? s_accountData[kind].cacheFile : nullptr;
}

bool AccountDataAccountWide(int32_t kind) {
    return kind >= 0 && kind < NUM_ACCOUNT_DATA_TYPES && s_accountData[kind].accountWide;
}

// Loads asked for since the last AccountDataDestroy keep waiting: the game
// starts (and its interface asks for its files) before the character's
// login begins the account's data again, and the server's digests that
// settle each kind come only after that login.
void AccountDataInitialize() {
    for (AccountDataRecord& r : s_accountData) {
        // A new login has to settle every kind again, so loads wait and saves are refused until
        // the digests arrive.
        r.pending = true;
        r.timer = 0;
    }
    ReadDigests();
    // Without a connection nothing is registered and the flag stays false, so a later call can
    // still do it.
    if (!s_handlersInstalled && ClientServices_GetCurrent()) {
        ClientServices_SetMessageHandler(SMSG_ACCOUNT_DATA_MD5, ServerAccountMD5, nullptr);
        ClientServices_SetMessageHandler(SMSG_UPDATE_ACCOUNT_DATA, UpdateAccountData, nullptr);
        s_handlersInstalled = true;
    }
}

void AccountDataDestroy() {
    for (AccountDataRecord& r : s_accountData) {
        // The timer is stopped without an upload. The saved file still differs from the stored
        // digest, so the next digest comparison uploads it; call AccountDataFlush first to send it
        // now.
        if (r.timer) {
            s_killTimer(r.timer);
            r.timer = 0;
        }
        r.deferredReader = nullptr;
        r.deferredUser = nullptr;
    }
    if (s_handlersInstalled && ClientServices_GetCurrent()) {
        ClientServices_ClearMessageHandler(SMSG_ACCOUNT_DATA_MD5);
        ClientServices_ClearMessageHandler(SMSG_UPDATE_ACCOUNT_DATA);
    }
    // Cleared even when the connection is already gone, so the next AccountDataInitialize
    // registers on the new one.
    s_handlersInstalled = false;
}

// Does the waiting uploads now instead of after the delay. Each timer is killed first so that it
// cannot fire a second time; AccountDataSaveTimerFired then clears the id.
void AccountDataFlush() {
    for (int32_t kind = 0; kind < NUM_ACCOUNT_DATA_TYPES; ++kind) {
        if (s_accountData[kind].timer) {
            s_killTimer(s_accountData[kind].timer);
            AccountDataSaveTimerFired(kind);
        }
    }
}

void LoadAccountData(int32_t kind, ACCOUNTDATAPROC reader, void* user) {
    if (kind < 0 || kind >= NUM_ACCOUNT_DATA_TYPES || !reader) {
        return;
    }
    AccountDataRecord& r = s_accountData[kind];
    // There is one slot per kind: a second load while pending replaces the first, whose reader is
    // then not called.
    if (r.pending) {
        r.deferredReader = reader;
        r.deferredUser = user;
        return;
    }
    CallReader(kind, reader, user);
}

void SaveAccountData(int32_t kind, ACCOUNTDATAPROC writer, void* user) {
    if (kind < 0 || kind >= NUM_ACCOUNT_DATA_TYPES || !writer) {
        return;
    }
    AccountDataRecord& r = s_accountData[kind];
    // The save is dropped, not postponed. Written before the digests arrive, it would look like a
    // local change and be uploaded over the server's copy.
    if (r.pending) {
        return;
    }
    WriteFile local, cache;
    if (r.localFile) {
        OpenForWrite(r.accountWide, r.localFile, &local);
    }
    OpenForWrite(r.accountWide, r.cacheFile, &cache);
    // The writer runs inside this call and must leave the handles open for CloseWrite. Either one
    // can be null, when the kind has no local file or an open failed.
    writer(local.file, cache.file, user);
    CloseWrite(&local, true);
    CloseWrite(&cache, true);
    // Restarting the delay joins saves that follow each other: saves at 0 s and 20 s give one
    // upload at 50 s.
    if (r.timer) {
        s_killTimer(r.timer);
    }
    r.timer = s_setTimer(ACCOUNT_DATA_SAVE_DELAY_MS, kind);
}

HOSFILE__* OpenAccountFile(bool accountWide, const char* fileName, bool write) {
    char path[OS_PATH_CHARS];
    if (!PathOf(accountWide, fileName, path, sizeof path)) {
        return nullptr;
    }
    // Writing here truncates the file in place, without the temporary name that OpenForWrite uses.
    if (write) {
        char folder[OS_PATH_CHARS];
        // The result needs no test, since PathOf has already built the same folder.
        Folder(accountWide, folder, sizeof folder);
        if (!OsDirectoryExists(folder)) {
            OsCreateDirectory(folder, 1);
        }
        return OsCreateFile(path, OS_GENERIC_WRITE, 0, OS_CREATE_ALWAYS, OS_FILE_ATTRIBUTE_NORMAL, 0);
    }
    return OsCreateFile(path, OS_GENERIC_READ, OS_FILE_SHARE_READ, OS_OPEN_EXISTING, OS_FILE_ATTRIBUTE_NORMAL, 0);
}

void MD5AccountFile(bool accountWide, const char* fileName, uint8_t out[16]) {
    // A missing file leaves the digest at zero. An empty file does not: the MD5 of no bytes is a
    // nonzero value, so the two stay distinct.
    std::memset(out, 0, 16);
    HOSFILE__* f = OpenAccountFile(accountWide, fileName, false);
    if (!f) {
        return;
    }
    MD5_CTX ctx;
    MD5Init(&ctx);
    uint8_t buffer[1024];
    uint32_t n = 0;
    while (OsReadFile(f, buffer, sizeof buffer, &n) && n > 0) {
        MD5Update(&ctx, buffer, n);
    }
    MD5Final(out, &ctx);
    OsCloseFile(f);
}

void UploadAccountData(int32_t kind) {
    if (kind < 0 || kind >= NUM_ACCOUNT_DATA_TYPES) {
        return;
    }
    const AccountDataRecord& r = s_accountData[kind];
    HOSFILE__* f = OpenAccountFile(r.accountWide, r.cacheFile, false);
    if (!f) {
        return;
    }
    uint64_t size64 = OsGetFileSize(f);
    // Compared in 64 bits before narrowing; a file of 4 GiB + 10 bytes would otherwise pass as 10
    // bytes.
    if (size64 > ACCOUNT_DATA_MAX_SIZE) {
        ConsolePrintf("Account data: %s is larger than %u bytes; not uploaded", r.cacheFile, ACCOUNT_DATA_MAX_SIZE);
        OsCloseFile(f);
        return;
    }
    uint32_t size = uint32_t(size64);
    // An empty file still gets a one-byte block, so the compressor has a real address to read
    // from.
    uint8_t* data = static_cast<uint8_t*>(QALLOC(size ? size : 1));
    uint32_t read = 0;
    bool ok = size == 0 || (OsReadFile(f, data, size, &read) && read == size);
    OsCloseFile(f);
    if (!ok) {
        ConsolePrintf("Account data: cannot read %s; not uploaded", r.cacheFile);
        QFREE(data);
        return;
    }
    // Room for data that does not compress.
    uLongf packedLen = compressBound(size);
    uint8_t* packed = static_cast<uint8_t*>(QALLOC(uint32_t(packedLen)));
    // packedLen goes in as the room available and comes back as the bytes used. Level 1 is zlib's
    // fastest.
    int rc = compress2(packed, &packedLen, data, size, 1);
    QFREE(data);
    if (rc != Z_OK) {
        QFREE(packed);
        return;
    }
    CDataStore msg;
    // The uncompressed size precedes the stream, as in the server's reply, because the receiver
    // needs it to inflate.
    msg.Put(uint32_t(CMSG_UPDATE_ACCOUNT_DATA)).Put(uint32_t(kind)).Put(size);
    msg.PutArray(packed, uint32_t(packedLen));
    msg.Finalize();
    // PutArray has copied the bytes into the message, so the block can go before the send.
    QFREE(packed);
    ClientServices_Send(&msg);
}

int AccountDataSaveTimerFired(int32_t kind) {
    if (kind < 0 || kind >= NUM_ACCOUNT_DATA_TYPES) {
        return 1;
    }
    AccountDataRecord& r = s_accountData[kind];
    // The timer has fired or was killed by AccountDataFlush; a stale id would make the next save
    // kill a timer that no longer exists.
    r.timer = 0;
    uint8_t disk[16];
    MD5AccountFile(r.accountWide, r.cacheFile, disk);
    // A save that wrote the same bytes again costs no upload.
    if (std::memcmp(disk, r.cacheMD5, 16) != 0) {
        UploadAccountData(kind);
        std::memcpy(r.cacheMD5, disk, 16);
        WriteDigests();
    }
    return 1;
}
