#ifndef DBCACHE_GAMEOBJECTSTATS_H
#define DBCACHE_GAMEOBJECTSTATS_H

// The game-object record: type, display id, names in four count forms and
// ten type-dependent data values. Packed form: two int32, four strings (at
// most 255 characters each), ten int32.

#include <cstdint>

#include "net/CDataStore.h"

constexpr uint32_t GAMEOBJECT_NUM_DATA = 10;

class GameObjectStats {
public:
    static constexpr uint32_t kFileRecordSize = 64;
    static constexpr uint32_t kFileVersion = 1;

    //                  interface
    void Pack(CDataStore& msg) const;
    // The data value at an index from 0 to 9; 0 for any other index (a
    // property the object's type lacks comes as index -1).
    int32_t GetDataValue(uint32_t index) const;

    int32_t m_typeId;
    int32_t m_displayId;
    char* m_name[4] = {};
    int32_t m_data[GAMEOBJECT_NUM_DATA];
};

class GameObjectStats_C : public GameObjectStats {
public:
    //                  interface
    GameObjectStats_C() = default;
    ~GameObjectStats_C();
    GameObjectStats_C(const GameObjectStats_C&) = delete;
    GameObjectStats_C& operator=(const GameObjectStats_C&) = delete;
    GameObjectStats_C& operator=(GameObjectStats_C&& other) noexcept;
    // Reads the packed form; every name form is set as for creatures.
    void Unpack(CDataStore& msg);
};

#endif
