// The client's header lines of error reports and the launch of the error
// reporter.

#include "app/ErrorReport.h"

#include "app/Shell.h"
#include "base/Quarn.h"
#include "gameui/GameUI.h"
#include "objects/Objects.h"
#include "platform/Platform.h"
#include "world/World.h"

namespace {

constexpr uint32_t kPathChars = 1024;

char s_reporterPath[kPathChars];

// One object line of the header, for an object that exists and whose
// memory is sound.
void AppendObjectLine(char* buffer, uint32_t size, const char* label, uint64_t guid) {
    if (guid == 0) {
        return;
    }
    CGObject_C* object = ClntObjMgrObjectPtr(guid, "Client", 0);
    if (object == nullptr || !QMemIsValidPointer(object, sizeof(CGObject_C))) {
        return;
    }
    const NVeltrax::C3Vector p = object->GetPosition();
    char line[260];
    QStrPrintf(line, sizeof line, "%s: %s, %016llX, (%g,%g,%g)\r\n", label, GetObjectName(guid),
               (unsigned long long)object->GetGUID(), double(p.x), double(p.y), double(p.z));
    QStrPack(buffer, line, size);
}

}  // namespace

/// The build line; in the world, the player's zone and a line for each of
/// the player, its targets, the tracked objects and the cursor item.
void ZynLogHeader(char* buffer, uint32_t size) {
    if (buffer == nullptr || size == 0) {
        return;
    }
    QStrPrintf(buffer, size, "ZynBuild: %d\r\n", SHELL_BUILD_NUMBER);
    if (!ClntObjMgrIsValid(0)) {
        return;
    }
    ClntObjMgrPrepareForCrashLog();
    const uint64_t playerGuid = ClntObjMgrGetActivePlayer();
    CGObject_C* player = playerGuid != 0 ? ClntObjMgrObjectPtr(playerGuid, "Client", 0) : nullptr;
    if (player == nullptr || !QMemIsValidPointer(player, sizeof(CGPlayer_C))) {
        return;
    }
    char zone[260] = "";
    AreaListGetName(CWorld::QueryAreaId(player->GetPosition()), zone, sizeof zone, 1);
    QStrPack(buffer, "Local Zone: ", size);
    QStrPack(buffer, zone, size);
    QStrPack(buffer, "\r\n", size);
    uint64_t cursorItem = 0, container = 0;
    int32_t slot = 0, itemId = 0;
    GameUIGetCursorItem(&cursorItem, &container, &slot, &itemId);
    const uint64_t localTarget = player->IsA(TYPE_PLAYER) ? static_cast<CGPlayer_C*>(player)->GetLocalTarget() : 0;
    const struct {
        const char* label;
        uint64_t guid;
    } lines[] = {
        {"Local Player", playerGuid},
        {"Local Target", localTarget},
        {"Current Object Track", CGGameUI::GetCurrentObjectTrack()},
        {"Interact Target", CGGameUI::GetInteractTarget()},
        {"Locked Target", CGGameUI::GetLockedTarget()},
        {"Last Enemy Target", CGGameUI::GetLastEnemyTarget()},
        {"Cursor Item", cursorItem},
    };
    for (const auto& line : lines) {
        AppendObjectLine(buffer, size, line.label, line.guid);
    }
}

/// Starts the error reporter with the report just written, whatever the
/// report's kind; always returns 1 so the report goes on to its alert.
int SendErrorLog(uint32_t /*code*/, const char* /*title*/, const char* /*file*/, int /*line*/,
                 const char* /*message*/) {
    if (s_reporterPath[0] == '\0') {
        return 1;
    }
    char report[260];
    if (!QErrGetLogLastPath(report, sizeof report)) {
        return 1;
    }
    PlatformSpawnDetached(s_reporterPath, report);
    return 1;
}

/// Reads "ErrorReporter" of "Vaelmoor\Client"; only an absolute path is kept.
void ErrorReporterLoadSetting() {
    s_reporterPath[0] = '\0';
    char path[kPathChars];
    if (!QRegLoadString("Vaelmoor\\Client", "ErrorReporter", 0, path, sizeof path)) {
        return;
    }
    if (path[0] == '/') {
        QStrCopy(s_reporterPath, path, sizeof s_reporterPath);
    }
}

/// The reporter's path, "" when none is set.
const char* ErrorReporterPath() { return s_reporterPath; }
