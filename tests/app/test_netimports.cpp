// What the client hands the network: the character-name rules the client
// services answer with once the client's imports are installed (as its
// start-up does with the client services).

#include <gtest/gtest.h>

#include "app/Client.h"
#include "base/Quarn.h"
#include "events/Events.h"
#include "net/NetClient.h"

namespace {

TEST(ClientNetImports, CharacterNamesFollowTheNameRules) {
    ConsoleCommandInitialize();
    NetSetImports(&ClientNetImports());
    ASSERT_EQ(ClientServices_Initialize(nullptr), 1);
    struct Case {
        const char* name;
        int code;
    };
    const Case cases[] = {
        {"Maerith", 63},        // CHAR_NAME_SUCCESS
        {"", 55},               // no name
        {"A", 56},              // too short
        {"Abcdefghijklm", 57},  // too long
        {"Mae rith", 58},       // invalid character
        {"Ab\xC3", 62},         // not UTF-8: the rules' failure
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClientServices_CharacterValidateName(c.name), c.code) << c.name;
    }
    ClientServices_Destroy();
    NetSetImports(nullptr);
    CVar::Destroy();
    ConsoleCommandDestroy();
}

}  // namespace
