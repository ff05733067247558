// Patch download and apply: the patch the login server offers is fetched
// through the login link into the install folder, its progress shown on the
// patch screen; applying it checks the archive's signature against the
// public key the install carries, writes the files its "prepatch.lst"
// names inside the install folder and starts the programs it names, then
// quits the client.
//
// The signed archive is the archive's bytes followed by a trailer: the
// Ed25519 signature of those bytes (64 bytes) and the mark "ZYNSIG01". The
// key is "PatchKey.pub" in the install folder: 64 hexadecimal digits.

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "archive/Archive.h"
#include "base/Quarn.h"
#include "events/Events.h"
#include "glue/GlueMgr.h"
#include "platform/Platform.h"
#include "ui/FrameScript.h"

int32_t CGlueMgr::m_patchLastUpdate = 0;
int32_t CGlueMgr::m_patchStartTime = 0;

namespace {

constexpr uint32_t kProgressMs = 251;
constexpr char kSignatureMark[8] = {'Z', 'Y', 'N', 'S', 'I', 'G', '0', '1'};
constexpr uint32_t kTrailerSize = crypto_sign_BYTES + sizeof kSignatureMark;
constexpr const char* kKeyFile = "PatchKey.pub";
constexpr uint32_t kMaxLine = 259;

// The download the login link's network thread feeds; it is made and
// destroyed on the main thread under the lock the feed takes.
FileDownload* s_download = nullptr;
QCritSect& DownloadLock() {
    static QCritSect s_lock;
    return s_lock;
}
bool s_transferRunning = false;
char s_patchFile[260] = "zyn-patch.kaf";

// The install folder as a native path without a final separator.
std::string InstallFolder() {
    char base[512] = {};
    QFile::GetBasePath(base, sizeof base);
    std::string folder = base;
    for (char& c : folder) {
        if (c == '\\') {
            c = '/';
        }
    }
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder.empty() ? "." : folder;
}

std::string InstallPath(const char* name) { return InstallFolder() + "/" + name; }

void DestroyDownload() {
    QCritSectLock locked(DownloadLock());
    delete s_download;
    s_download = nullptr;
    s_transferRunning = false;
}

const char* Text(const char* key) {
    const char* text = FrameScript_HasContext() ? FrameScript_GetText(key, -1, FRAMESCRIPT_GENDER_NONE) : nullptr;
    return text != nullptr ? text : "";
}

bool ReadWhole(const std::string& path, std::vector<uint8_t>& out) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    struct stat st = {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 && uint64_t(st.st_size) < (1ull << 32);
    if (ok) {
        out.resize(size_t(st.st_size));
        size_t done = 0;
        while (done < out.size()) {
            ssize_t n = read(fd, out.data() + done, out.size() - done);
            if (n <= 0) {
                ok = false;
                break;
            }
            done += size_t(n);
        }
    }
    close(fd);
    return ok;
}

// The install's public key; false when it is missing or malformed.
bool ReadKey(uint8_t key[crypto_sign_PUBLICKEYBYTES]) {
    std::vector<uint8_t> text;
    if (!ReadWhole(InstallPath(kKeyFile), text)) {
        return false;
    }
    size_t length = 0;
    if (sodium_hex2bin(key, crypto_sign_PUBLICKEYBYTES, reinterpret_cast<const char*>(text.data()), text.size(),
                       " \r\n", &length, nullptr) != 0) {
        return false;
    }
    return length == crypto_sign_PUBLICKEYBYTES;
}

// A path a patch may write: relative, inside the install folder, no "..",
// no empty part, no control character; backslashes become slashes.
bool SafeRelativePath(const char* name, std::string& out) {
    out.clear();
    if (name == nullptr || name[0] == '\0' || name[0] == '\\' || name[0] == '/' || std::strchr(name, ':') != nullptr) {
        return false;
    }
    std::string part;
    for (const char* p = name;; ++p) {
        char c = *p == '\\' ? '/' : *p;
        if (c == '/' || c == '\0') {
            if (part.empty() || part == "." || part == "..") {
                return false;
            }
            out += part;
            if (c == '\0') {
                return true;
            }
            out += '/';
            part.clear();
            continue;
        }
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return false;
        }
        part += c;
    }
}

// Makes the folders of a relative path under the install folder, refusing
// any part that is a link or not a folder.
bool MakeFolders(const std::string& relative) {
    std::string path = InstallFolder();
    size_t at = 0;
    for (size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', at)) {
        path += '/';
        path.append(relative, at, slash - at);
        at = slash + 1;
        struct stat st = {};
        if (lstat(path.c_str(), &st) != 0) {
            if (mkdir(path.c_str(), 0755) != 0 || lstat(path.c_str(), &st) != 0) {
                return false;
            }
        }
        if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode)) {
            return false;
        }
    }
    return true;
}

bool WriteInstallFile(const std::string& relative, const void* data, uint32_t size, bool executable) {
    if (!MakeFolders(relative)) {
        return false;
    }
    std::string path = InstallPath(relative.c_str());
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    bool ok = true;
    for (uint32_t done = 0; done < size;) {
        ssize_t n = write(fd, bytes + done, size - done);
        if (n <= 0) {
            ok = false;
            break;
        }
        done += uint32_t(n);
    }
    ok = fchmod(fd, executable ? 0755 : 0644) == 0 && ok;
    return close(fd) == 0 && ok;
}

bool Executed(const std::vector<GLUEPATCHCOMMAND>& commands, const std::string& relative) {
    for (const GLUEPATCHCOMMAND& c : commands) {
        std::string program;
        if (c.kind == GLUEPATCH_EXECUTE && !c.arguments.empty() && SafeRelativePath(c.arguments[0].c_str(), program) &&
            program == relative) {
            return true;
        }
    }
    return false;
}

bool Execute(const GLUEPATCHCOMMAND& command) {
    std::string program;
    if (command.arguments.empty() || !SafeRelativePath(command.arguments[0].c_str(), program)) {
        return false;
    }
    CVar* window = CVar::Lookup("gxWindow");
    if (window != nullptr && window->GetInt() == 0) {
        window->Set("1", true, false, false);
        ConsoleCommandExecute("gxRestart", 0);
        window->Set("0", true, false, false);
    }
    std::vector<const char*> argv;
    for (size_t i = 1; i < command.arguments.size(); ++i) {
        argv.push_back(command.arguments[i].c_str());
    }
    argv.push_back(nullptr);
    return PlatformSpawn(InstallPath(program.c_str()).c_str(), argv.data(), false);
}

}  // namespace

/// Splits "prepatch.lst" into its commands: "extract <name>" and "execute
/// <program> [arguments]", one per line; other lines are skipped. False for
/// a line longer than a command may be.
bool GluePatchParseList(const char* text, uint32_t size, std::vector<GLUEPATCHCOMMAND>& commands) {
    commands.clear();
    uint32_t i = 0;
    while (i < size) {
        uint32_t start = i;
        while (i < size && text[i] != '\r' && text[i] != '\n') {
            ++i;
        }
        std::string line(text + start, i - start);
        while (i < size && (text[i] == '\r' || text[i] == '\n')) {
            ++i;
        }
        if (line.size() > kMaxLine || line.find('\0') != std::string::npos) {
            return false;
        }
        GLUEPATCHCOMMAND command;
        std::string rest;
        if (line.rfind("extract ", 0) == 0) {
            command.kind = GLUEPATCH_EXTRACT;
            command.arguments.push_back(line.substr(8));
        } else if (line.rfind("execute ", 0) == 0) {
            command.kind = GLUEPATCH_EXECUTE;
            rest = line.substr(8);
            size_t at = 0;
            while (at < rest.size()) {
                size_t end = rest.find(' ', at);
                if (end == std::string::npos) {
                    end = rest.size();
                }
                if (end > at) {
                    command.arguments.push_back(rest.substr(at, end - at));
                }
                at = end + 1;
            }
        } else {
            continue;
        }
        commands.push_back(command);
    }
    return true;
}

/// True when the file's trailer holds a signature of the bytes before it by
/// the install's key.
bool GluePatchVerify(const char* path) {
    uint8_t key[crypto_sign_PUBLICKEYBYTES];
    std::vector<uint8_t> bytes;
    if (sodium_init() < 0 || !ReadKey(key) || !ReadWhole(path, bytes) || bytes.size() < kTrailerSize) {
        return false;
    }
    size_t signedLength = bytes.size() - kTrailerSize;
    if (std::memcmp(bytes.data() + bytes.size() - sizeof kSignatureMark, kSignatureMark, sizeof kSignatureMark) != 0) {
        return false;
    }
    return crypto_sign_verify_detached(bytes.data() + signedLength, bytes.data(), signedLength, key) == 0;
}

const char* GluePatchFileName() { return s_patchFile; }

void CGlueMgr::PatchDownloadStart() {
    if (CVar* readTOS = CVar::LookupRegistered("readTOS")) {
        readTOS->Set("-1", true, false, false);
    }
    GlueSignalEvent(GLUE_CLOSE_STATUS_DIALOG);
    m_idleState = 9;
    SetScreen("patchdownload");
    m_patchStartTime = int32_t(OsGetAsyncTimeMsPrecise());
    m_patchLastUpdate = m_patchStartTime;
    m_patchPercent = 0.0f;
    DestroyDownload();
    // The offered name is the server's: only a bare file name is taken,
    // and the same name is applied later.
    const char* offered = ClientServices_GetPatchFilename();
    if (offered == nullptr || QStrCmpI(offered, "Patch") == 0 || !FileDownload::IsBareFileName(offered)) {
        QStrCopy(s_patchFile, "zyn-patch.kaf", sizeof s_patchFile);
    } else {
        QStrCopy(s_patchFile, offered, sizeof s_patchFile);
    }
    {
        QCritSectLock locked(DownloadLock());
        s_download = new FileDownload();
    }
    uint64_t offset = 0;
    bool wanted = s_download->Initialize(InstallFolder().c_str(), s_patchFile, ClientServices_GetPatchChecksum(),
                                         ClientServices_GetPatchLength(), &offset);
    s_transferRunning = wanted;
    ClientServices_PatchAccept(wanted, offset);
}

/// Every idle pass in state 9.
void CGlueMgr::PatchDownloadIdle() {
    if (s_download == nullptr) {
        m_idleState = 0;
        return;
    }
    uint32_t status = s_download->GetStatus();
    if (status == DOWNLOAD_COMPLETE) {
        m_patchPercent = 1.0f;
        GlueSignalEvent(GLUE_PATCH_DOWNLOADED);
        if (s_transferRunning) {
            ClientServices_PatchComplete(true);
        }
        s_download->CompleteDownload();
        if (s_download->GetStatus() != DOWNLOAD_FAILED) {
            m_idleState = 0;
        } else {
            PatchFailed(int32_t(s_download->GetError()), uint32_t(s_download->GetSpaceNeeded()));
        }
        DestroyDownload();
        return;
    }
    if (status == DOWNLOAD_FAILED) {
        if (s_transferRunning) {
            ClientServices_PatchComplete(false);
        }
        s_download->Destroy(true);
        int32_t error = int32_t(s_download->GetError());
        uint32_t needed = uint32_t(s_download->GetSpaceNeeded());
        DestroyDownload();
        PatchFailed(error, needed);
        return;
    }
    uint32_t now = OsGetAsyncTimeMsPrecise();
    if (int32_t(now - uint32_t(m_patchLastUpdate)) < int32_t(kProgressMs)) {
        return;
    }
    m_patchLastUpdate = int32_t(now);
    m_patchPercent = s_download->GetProgress();
    GlueSignalEvent(GLUE_PATCH_UPDATE_PROGRESS);
    if (!ClientServices_IsLoggedOn()) {
        s_download->StopDownload();
        DestroyDownload();
        ClientServices_PatchComplete(false);
        m_idleState = 0;
        GlueServices().logoff();
        SetScreen("login");
        GlueSignalEvent(GLUE_OPEN_STATUS_DIALOG, "%s%s", "OKAY", Text("DISCONNECTED"));
    }
}

/// A block of the patch from the login link (its network thread).
void CGlueMgr::PatchDownloadFeed(const uint8_t* bytes, uint32_t count) {
    QCritSectLock locked(DownloadLock());
    if (s_download != nullptr) {
        s_download->Proceed(bytes, count);
    }
}

void CGlueMgr::PatchDownloadCancel() {
    if (s_download != nullptr) {
        s_download->StopDownload();
    }
    DestroyDownload();
    ClientServices_PatchComplete(false);
    m_idleState = 0;
    GlueServices().logoff();
    SetScreen("login");
}

/// Applies the downloaded patch; the client quits when it succeeded.
void CGlueMgr::PatchDownloadApply() {
    std::string path = InstallPath(s_patchFile);
    int32_t code = 0;
    HQARCHIVE archive = nullptr;
    if (!GluePatchVerify(path.c_str())) {
        code = 5;
    } else if (!QFileOpenArchive(s_patchFile, 100, 0, &archive) || archive == nullptr) {
        code = 4;
    } else {
        if (!PatchDownloadExecutePrepatch(archive)) {
            code = 6;
        }
        QFileCloseArchive(archive);
    }
    if (code == 0) {
        QuitGame();
        return;
    }
    PatchFailed(code, 0);
    unlink(path.c_str());
}

int CGlueMgr::PatchDownloadExecutePrepatch(HQARCHIVE archive) {
    void* buffer = nullptr;
    uint32_t size = 0;
    if (!QFileLoadFileEx(archive, "prepatch.lst", &buffer, &size, 0, 0, nullptr) || buffer == nullptr) {
        return 0;
    }
    std::vector<GLUEPATCHCOMMAND> commands;
    bool parsed = GluePatchParseList(static_cast<const char*>(buffer), size, commands);
    QFileUnloadFile(buffer);
    if (!parsed) {
        return 0;
    }
    for (const GLUEPATCHCOMMAND& command : commands) {
        bool done = false;
        if (command.kind == GLUEPATCH_EXTRACT) {
            std::string relative;
            done = SafeRelativePath(command.arguments[0].c_str(), relative) &&
                   PatchDownloadExtractCommand(archive, command.arguments[0].c_str(), Executed(commands, relative));
        } else {
            done = Execute(command);
        }
        if (!done) {
            return 0;
        }
    }
    return 1;
}

/// Writes one file of the archive inside the install folder; only a file an
/// "execute" line names may be run.
int CGlueMgr::PatchDownloadExtractCommand(HQARCHIVE archive, const char* name, bool executable) {
    std::string relative;
    const char* target = name;
    if (QStrCmp(name, "DF.", 3) == 0 || QStrCmp(name, "RF.", 3) == 0) {
        target = name + 3;
    }
    if (!SafeRelativePath(target, relative)) {
        return 0;
    }
    void* buffer = nullptr;
    uint32_t size = 0;
    if (!QFileLoadFileEx(archive, name, &buffer, &size, 0, 0, nullptr) || buffer == nullptr || size == 0) {
        if (buffer != nullptr) {
            QFileUnloadFile(buffer);
        }
        return 0;
    }
    // Files here have no resource fork: such an entry has nothing to write.
    bool ok = QStrCmp(name, "RF.", 3) == 0 || WriteInstallFile(relative, buffer, size, executable);
    QFileUnloadFile(buffer);
    return ok ? 1 : 0;
}

/// Every failure ends on the log-in screen without the login link.
void CGlueMgr::PatchFailed(int32_t code, uint32_t detail) {
    GlueServices().logoff();
    m_idleState = 0;
    SetScreen("login");
    char text[512];
    if (code == 2) {
        // Script text: through the checked formatter.
        QStrFormatText(text, sizeof text, Text("PATCH_FAILED_DISK_FULL"), int32_t(detail < 2 ? 2 : detail));
    } else {
        QStrCopy(text, Text("PATCH_FAILED_MESSAGE"), sizeof text);
    }
    GlueSignalEvent(GLUE_OPEN_STATUS_DIALOG, "%s%s", "OKAY", text);
}
