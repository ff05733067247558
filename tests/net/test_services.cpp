// The client services' small rules: status tokens, polling, names, reports
// and requests made while the world link is down.

#include "NetFixture.h"

#include <string>

namespace {

// Puts the client services through their paces without a server. Operations are opened by BeginOp
// or by a ClientServices_ request and ended by CompleteOp or by a raw message passed to
// DispatchForTests, and the outcome is then read from the current connection's status, so nothing
// has to be pumped. Hooks are swapped by copying NetImports(), changing fields and handing the
// copy to NetSetImports; a later change to the copy counts only once it is set again.
class Services : public NetFixture {};

TEST_F(Services, TokensAndPolling) {
    struct Case {
        int code;
        const char* token;
    };
    // Codes without a token, here 0, 64 and -1, must give an empty string and not null:
    // EXPECT_STREQ tells the two apart.
    for (Case c :
         {Case{0, ""}, Case{40, "CHAR_CREATE_SUCCESS"}, Case{63, "CHAR_NAME_SUCCESS"}, Case{64, ""}, Case{-1, ""}}) {
        EXPECT_STREQ(ClientServices_GetErrorToken(c.code), c.token) << c.code;
    }
    ClientConnection* c = ClientServices_GetCurrent();
    ZYNCS_OPS op;
    const char* text = nullptr;
    int result = 0, code = 0;
    c->BeginOp(COP_GET_CHARACTERS, 36);
    // An open operation polls as false, but the text is still written: it goes from null to "".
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
    // The hook's text is a format string, so it is filled in only when its sole conversion is the
    // one for the position; the extra %s here keeps it from being formatted at all.
    c->BeginOp(COP_WAIT_QUEUE, 27);
    c->CompleteOp(27, false);
    EXPECT_TRUE(ClientServices_PollStatus(op, text, result, code));
    EXPECT_STREQ(text, "Position in queue: %d %s");  // a second conversion: shown as it stands
    imports.getText = [](const char* token) -> const char* {
        return std::string(token) == "AUTH_WAIT_QUEUE" ? "Position in queue: %d" : nullptr;
    };
    NetSetImports(&imports);
    // Polling again without a new operation still succeeds, so a poll does not use up the
    // completed status, and the text is looked up afresh through the hook just set.
    EXPECT_TRUE(ClientServices_PollStatus(op, text, result, code));
    EXPECT_STREQ(text, "Position in queue: 0");
}

TEST_F(Services, RequestsWhileTheLinkIsDown) {
    ClientConnection* c = ClientServices_GetCurrent();
    EXPECT_FALSE(ClientServices_Disconnect());
    EXPECT_FALSE(ClientServices_Report(0, "", nullptr));
    EXPECT_FALSE(ClientServices_Report(0, nullptr, nullptr));
    // 63 is the code whose token is CHAR_NAME_SUCCESS in the test above; an empty name gets 55
    // instead.
    EXPECT_EQ(ClientServices_CharacterValidateName("Valid"), 63);
    EXPECT_EQ(ClientServices_CharacterValidateName(""), 55);
    // With no link the request fails within the call itself: code 4 and a false result are there
    // at once.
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
    // Of 70 letters the first 63 are kept; before this call the account name was null.
    ClientServices_SetAccountName(std::string(70, 'a').c_str());
    EXPECT_EQ(std::string(ClientServices_GetAccountName()), std::string(63, 'a'));
    ClientServices_SelectRealm("Somewhere", 0);
    EXPECT_STREQ(ClientServices_GetSelectedRealmName(), "Somewhere");
    // Only the current connection's disconnect is the login screens' concern.
    ClientConnection other;
    EXPECT_TRUE(ClientServices_ValidDisconnect(c));
    EXPECT_FALSE(ClientServices_ValidDisconnect(&other));
}

// The world server's refusals of an enter-world request, a delete and a
// logout each end in their own code.
TEST_F(Services, RepliesEndTheirOperationsWithTheirOwnCodes) {
    struct Case {
        ZYNCS_OPS op;
        uint16_t id;
        uint8_t byte;
        uint32_t code;
        bool success;
    };
    // The codes don't simply follow the byte: for message 65, 4 gives 54 while 5 gives 53, and 0
    // shares 53. For message 60, 0 is the success.
    const Case cases[] = {
        {COP_LOGIN_CHARACTER, 65, 1, 50, false}, {COP_LOGIN_CHARACTER, 65, 2, 51, false},
        {COP_LOGIN_CHARACTER, 65, 3, 52, false}, {COP_LOGIN_CHARACTER, 65, 4, 54, false},
        {COP_LOGIN_CHARACTER, 65, 5, 53, false}, {COP_LOGIN_CHARACTER, 65, 0, 53, false},
        {COP_DELETE_CHARACTER, 60, 0, 46, true}, {COP_DELETE_CHARACTER, 60, 1, 47, false},
    };
    ClientConnection* c = ClientServices_GetCurrent();
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.id << " " << int(k.byte));
        // The opening code 1 is none of the expected ones, so the code checked below must come
        // from the message.
        c->BeginOp(k.op, 1);
        // The id goes low byte first, so 65 is sent as 65, 0 and then the result byte.
        const uint8_t message[] = {uint8_t(k.id), uint8_t(k.id >> 8), k.byte};
        c->DispatchForTests(message, sizeof message);
        EXPECT_TRUE(c->StatusComplete());
        EXPECT_EQ(c->StatusResult(), k.success);
        EXPECT_EQ(c->StatusCode(), k.code);
    }
}

// A refused logout shows its error and lets the player ask again; a forced
// logout leaves no logout pending.
TEST_F(Services, ARefusedLogoutCanBeAskedAgainAndAForcedOneIsNotPending) {
    // Static, so the captureless lambda can reach it; it outlives the test and is therefore
    // cleared first.
    static std::vector<uint32_t> shown;
    shown.clear();
    NETIMPORTS imports = NetImports();
    imports.displayError = [](uint32_t error) { shown.push_back(error); };
    NetSetImports(&imports);
    ClientConnection* c = ClientServices_GetCurrent();
    ClientServices_CharacterSetInGame(1);
    EXPECT_EQ(ClientServices_CharacterLogout(false), 1);
    EXPECT_TRUE(c->IsLoggingOut());
    // Message 76 with result byte 0 is the refusal; the same id with 1, further down, is the
    // acceptance.
    const uint8_t refused[] = {76, 0, 0};
    c->DispatchForTests(refused, sizeof refused);
    EXPECT_EQ(shown, std::vector<uint32_t>{365});
    EXPECT_FALSE(c->IsLoggingOut());
    EXPECT_EQ(ClientServices_CharacterLogout(false), 1);
    EXPECT_TRUE(c->IsLoggingOut());
    EXPECT_EQ(ClientServices_CharacterLogout(false), 0);  // one is pending
    // Message 79 carries nothing after its id and also ends the pending logout.
    const uint8_t cancelled[] = {79, 0};
    c->DispatchForTests(cancelled, sizeof cancelled);
    EXPECT_FALSE(c->IsLoggingOut());
    ClientServices_CharacterForceLogout();
    EXPECT_FALSE(c->IsLoggingOut());
    EXPECT_TRUE(ClientServices_CharacterIsInGame());
    // An accepted logout tells the scripts whether the player camps or quits.
    static std::vector<std::string> signalled;
    signalled.clear();
    imports.signalEvent = [](const char* name) { signalled.push_back(name); };
    NetSetImports(&imports);
    const uint8_t accepted[] = {76, 0, 1};
    // Both rounds receive the same acceptance, so the event depends on which call asked:
    // CharacterLogout gives the camping event, Exit the quitting one. The cancel in between ends
    // the first request before Exit makes its own.
    EXPECT_EQ(ClientServices_CharacterLogout(false), 1);
    c->DispatchForTests(accepted, sizeof accepted);
    c->DispatchForTests(cancelled, sizeof cancelled);
    EXPECT_EQ(ClientServices_Exit(), 1);
    c->DispatchForTests(accepted, sizeof accepted);
    EXPECT_EQ(signalled, (std::vector<std::string>{"PLAYER_CAMPING", "PLAYER_QUITING"}));
}

}  // namespace
