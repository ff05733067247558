// The client services' small rules: status tokens, polling, names, reports
// and requests made while the world link is down.

#include "NetFixture.h"

#include <string>

namespace {

class Services : public NetFixture {};

TEST_F(Services, TokensAndPolling) {
    struct Case {
        int code;
        const char* token;
    };
    for (Case c :
         {Case{0, ""}, Case{40, "CHAR_CREATE_SUCCESS"}, Case{63, "CHAR_NAME_SUCCESS"}, Case{64, ""}, Case{-1, ""}}) {
        EXPECT_STREQ(ClientServices_GetErrorToken(c.code), c.token) << c.code;
    }
    ClientConnection* c = ClientServices_GetCurrent();
    ZYNCS_OPS op;
    const char* text = nullptr;
    int result = 0, code = 0;
    c->BeginOp(COP_GET_CHARACTERS, 36);
    EXPECT_FALSE(ClientServices_PollStatus(op, text, result, code));
    EXPECT_STREQ(text, "");
    c->CompleteOp(38, false);
    EXPECT_TRUE(ClientServices_PollStatus(op, text, result, code));
    EXPECT_STREQ(text, "(38)");
    EXPECT_EQ(op, COP_GET_CHARACTERS);
    // A localised queue text is a template with the position as its only number.
    NETIMPORTS imports = NetImports();
    imports.getText = [](const char* token) -> const char* {
        return std::string(token) == "AUTH_WAIT_QUEUE" ? "Position in queue: %d %s" : nullptr;
    };
    NetSetImports(&imports);
    c->BeginOp(COP_WAIT_QUEUE, 27);
    c->CompleteOp(27, false);
    EXPECT_TRUE(ClientServices_PollStatus(op, text, result, code));
    EXPECT_STREQ(text, "Position in queue: %d %s");  // a second conversion: shown as it stands
    imports.getText = [](const char* token) -> const char* {
        return std::string(token) == "AUTH_WAIT_QUEUE" ? "Position in queue: %d" : nullptr;
    };
    NetSetImports(&imports);
    EXPECT_TRUE(ClientServices_PollStatus(op, text, result, code));
    EXPECT_STREQ(text, "Position in queue: 0");
}

TEST_F(Services, RequestsWhileTheLinkIsDown) {
    ClientConnection* c = ClientServices_GetCurrent();
    EXPECT_FALSE(ClientServices_Disconnect());
    EXPECT_FALSE(ClientServices_Report(0, "", nullptr));
    EXPECT_FALSE(ClientServices_Report(0, nullptr, nullptr));
    EXPECT_EQ(ClientServices_CharacterValidateName("Valid"), 63);
    EXPECT_EQ(ClientServices_CharacterValidateName(""), 55);
    ClientServices_GetCharacterList();
    EXPECT_EQ(c->StatusCode(), 4u);
    EXPECT_FALSE(c->StatusResult());
    ClientServices_CharacterDelete(5);
    EXPECT_EQ(c->StatusCode(), 4u);
    CHARACTER_CREATE_INFO info = {};
    ClientServices_CharacterCreate(info);
    EXPECT_EQ(c->StatusCode(), 4u);
    ClientServices_CharacterLogin(5, 0, nullptr);
    EXPECT_EQ(c->StatusCode(), 4u);
    EXPECT_EQ(ClientServices_GetRealmInfoByIndex(0), nullptr);
    EXPECT_EQ(ClientServices_GetAccountName(), nullptr);
    ClientServices_SetAccountName(std::string(70, 'a').c_str());
    EXPECT_EQ(std::string(ClientServices_GetAccountName()), std::string(63, 'a'));
    ClientServices_SelectRealm("Somewhere", 0);
    EXPECT_STREQ(ClientServices_GetSelectedRealmName(), "Somewhere");
}

}  // namespace
