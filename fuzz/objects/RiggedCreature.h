// What the unit fuzz targets set up around one creature: our own model
// files written from their text descriptions, the unit module over a fresh
// manager, and a creature made by an update message that wears a rig from
// the model cache, with its sequence ends reaching the unit.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/IModel.h"
#include "net/ClientServices.h"
#include "net/NetClient.h"
#include "objects/Objects.h"
#include "tools/mdlwrite/MdlWriter.h"
#include "tools/objwrite/ObjWriter.h"

namespace unitfuzz {

// Writes a model file from its description; a description our writer
// refuses is a fault of the harness and ends it.
inline void WriteModel(const std::string& path, const std::string& description) {
    MDLDATA model;
    std::string error;
    if (!MdlDescParse(description, &model, &error)) {
        abort();
    }
    std::vector<uint8_t> bytes = MdlWriteBinary(model);
    MdlWriteFile(path, bytes.data(), bytes.size());
}

inline void ApplyUpdate(const objwrite::Bytes& m) {
    CDataStore store(m.data(), uint32_t(m.size()));
    ObjectUpdateHandler(nullptr, 169, 1000, &store);
}

// A fresh manager with movement (its log named), the unit names and the
// unit module, in the game's order; the module's messages go on a world
// connection of no server, made once and ended at exit.
inline ClntObjMgr* StartUnits(const char* moveLog) {
    static ClientConnection* const s_connection = [] {
        ClientServices_Initialize(nullptr);
        ClientConnection* connection = ClientServices_GetCurrent();
        std::atexit([] {
            ClientServices_SetCurrent(s_connection);
            ClientServices_Destroy();
        });
        return connection;
    }();
    ClntObjMgrInitializeShared();
    ClntObjMgr* mgr = ClntObjMgrCreate(PLAYER_BOT, nullptr);
    ClntObjMgrSetCurrent(mgr);
    ClntObjMgrSetNet(s_connection);
    MovementInitialize(moveLog);
    PlayerNameInitialize();
    CGUnit_C::Initialize();
    return mgr;
}

// A creature of 50 health wearing the rig, animated; null when the manager
// made none.
inline CGUnit_C* MakeRiggedCreature(uint64_t guid, const char* rig) {
    objwrite::UpdateWriter w;
    std::vector<objwrite::Field> f = objwrite::GuidField("OBJECT_FIELD_GUID", guid);
    f.push_back({"OBJECT_FIELD_TYPE", 9});
    f.push_back({"OBJECT_FIELD_SCALE_X", objwrite::FloatBits(1.0f)});
    f.push_back({"UNIT_FIELD_HEALTH", 50});
    f.push_back({"UNIT_FIELD_MAXHEALTH", 50});
    w.Create(3, guid, objwrite::Movement{}, f);
    ApplyUpdate(w.Update());
    auto* unit = static_cast<CGUnit_C*>(ClntObjMgrObjectPtr(guid, __FILE__, __LINE__));
    if (unit != nullptr) {
        HMODEL__* model = ObjectModelCreate(rig, unit->GetType(), MODEL_LOAD_BLOCKING);
        ModelSetSeqFinishedHandler(model, CGUnit_C::SequenceEndHandler, unit);
        unit->SetObjectModel(model);
        unit->SetAnimated(1);
    }
    return unit;
}

// Everything StartUnits started, and the console variables, gone.
inline void StopUnits(ClntObjMgr* mgr) {
    CGUnit_C::Shutdown();
    PlayerNameShutdown();
    MovementDestroy();
    ClntObjMgrDestroy();
    CGUnit_C::NamePlateShutdown();
    CGUnit_C::PostShutdown();
    PlayerNameShutdown();
    ClntObjMgrDestruct(mgr);
    ClntObjMgrDestroyShared();
    CVar::Destroy();
}

}  // namespace unitfuzz
