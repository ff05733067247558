#ifndef TESTS_WORLD_CONSOLEEND_H
#define TESTS_WORLD_CONSOLEEND_H

// For test programs that start day and night without the world suite: its
// first start registers the sky's console controls, which end with the
// program's console.

#include <gtest/gtest.h>

#include "events/Events.h"

namespace world_test {

class ConsoleEnd : public testing::Environment {
public:
    void TearDown() override {
        CVar::Destroy();
        ConsoleCommandDestroy();
    }
};

inline testing::Environment* const g_consoleEnd = testing::AddGlobalTestEnvironment(new ConsoleEnd);

}  // namespace world_test

#endif
