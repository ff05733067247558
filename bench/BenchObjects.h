#ifndef BENCH_BENCHOBJECTS_H
#define BENCH_BENCHOBJECTS_H

// An object manager for the object benchmarks: the object layer started
// once per process, a bot manager made current with its movement log, and
// update messages applied through the client's own handler; and the model
// files the unit benchmarks write from their own descriptions.

#include <cstdint>
#include <string>
#include <vector>

#include "net/NetClient.h"
#include "objects/Objects.h"
#include "tools/mdlwrite/MdlWriter.h"

struct BenchObjectManager {
    ClntObjMgr* mgr;
    explicit BenchObjectManager(const char* moveLog) {
        static bool once = [] {
            ObjectAllocInitialize();
            ClntObjMgrInitializeShared();
            return true;
        }();
        (void)once;
        mgr = ClntObjMgrCreate(PLAYER_BOT, nullptr);
        ClntObjMgrSetCurrent(mgr);
        MovementInitialize(moveLog);
    }
    ~BenchObjectManager() {
        MovementDestroy();
        ClntObjMgrDestroy();
        ClntObjMgrDestruct(mgr);
    }
    BenchObjectManager(const BenchObjectManager&) = delete;
    BenchObjectManager& operator=(const BenchObjectManager&) = delete;

    // One object update message (169) at a time stamp.
    static void Apply(const std::vector<uint8_t>& m, uint32_t time = 1000) {
        CDataStore store(m.data(), uint32_t(m.size()));
        ObjectUpdateHandler(nullptr, 169, time, &store);
    }
};

// Writes a model file from its description; false when either step fails.
inline bool BenchWriteModel(const std::string& path, const std::string& description) {
    MDLDATA model;
    std::string error;
    if (!MdlDescParse(description, &model, &error)) {
        return false;
    }
    std::vector<uint8_t> bytes = MdlWriteBinary(model);
    return MdlWriteFile(path, bytes.data(), bytes.size());
}

#endif
