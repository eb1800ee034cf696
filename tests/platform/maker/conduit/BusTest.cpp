// The bus: client creation through the start callback, dispatch by name or kind, and
// the unsuccessful sends.
#include <conduit/BusClient.h>
#include <conduit/SessionMessage.h>

#include <gtest/gtest.h>

namespace {

// Creates bus clients, registers handlers under a name or kind, and checks what MVBusSend returns
// and what the handler leaves in the message. The reply travels in the message object itself, so a
// test reads it from the same object it sent. Handlers are registered for the bus and not for one
// client, which is why the fixture clears them after each test.
int g_starts = 0;
int StartOk() { return ++g_starts, 1; }
int StartFails() { return ++g_starts, 0; }

// A resource-style message: no name, dispatched on its kind.
class KindMessage : public MVMsgDyn {
public:
    explicit KindMessage(MVBusClient* c) : MVMsgDyn(c, nullptr) { SetKind("TESTKIND"); }
    int reply = 0;
};

struct BusTest : ::testing::Test {
    void TearDown() override {
        // The session handler refers to local variables of its test, so it must not stay
        // registered once that test has ended.
        MVBusRegisterHandler("SESSION", nullptr);
        MVBusRegisterHandler("TESTKIND", nullptr);
    }
};

TEST_F(BusTest, StartCallbackDecidesWhetherAClientIsMade) {
    g_starts = 0;
    MVBusClient* client = MVBusCreateClient(6, 1, StartOk, 1);
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(g_starts, 1);
    EXPECT_EQ(client->GetSession(), nullptr);
    MVBusDeleteClient(client, 0);

    EXPECT_EQ(MVBusCreateClient(6, 1, StartFails, 1), nullptr);
    // The count went from 1 to 2, so the callback ran once for each creation, and its result of 0
    // alone prevented the client.
    EXPECT_EQ(g_starts, 2);
}

TEST_F(BusTest, SendReachesTheHandlerByNameAndRepliesInPlace) {
    MVBusClient* client = MVBusCreateClient(6, 1, StartOk, 1);
    MVBusClient* seen = nullptr;
    MVBusRegisterHandler("SESSION", [&](MVBusClient& c, MVMsgDyn& m) {
        seen = &c;
        auto& msg = dynamic_cast<MVMsgSession&>(m);
        msg.m_lValue2 = msg.m_lCommand * 10;
        // Command 1 gives the reply 1 * 10 = 10 and success. Command 2 also writes a reply, 20,
        // but returns false, which the sender sees as FALSE.
        return msg.m_lCommand == 1;
    });
    MVMsgSession msg(client);
    msg.m_lCommand = 1;
    EXPECT_TRUE(TRUE == MVBusSend(client, &msg));
    EXPECT_EQ(seen, client);
    EXPECT_EQ(msg.m_lValue2, 10);
    EXPECT_EQ(msg.m_lMode, 1) << "a new session message asks for mode 1";

    msg.m_lCommand = 2;
    EXPECT_TRUE(FALSE == MVBusSend(client, &msg)) << "a handler's failure is an unsuccessful send";
    MVBusDeleteClient(client, 0);
}

TEST_F(BusTest, KindDispatchAndUnsuccessfulSends) {
    MVBusClient* client = MVBusCreateClient(6, 1, StartOk, 1);
    KindMessage km(client);
    EXPECT_TRUE(FALSE == MVBusSend(client, &km)) << "no handler";
    MVBusRegisterHandler("TESTKIND", [](MVBusClient&, MVMsgDyn& m) {
        dynamic_cast<KindMessage&>(m).reply = 7;
        return true;
    });
    EXPECT_TRUE(TRUE == MVBusSend(client, &km));
    EXPECT_EQ(km.reply, 7);
    EXPECT_TRUE(FALSE == MVBusSend(nullptr, &km)) << "no client";

    // Registering the same kind again replaces the handler that answered 7.
    MVBusRegisterHandler("TESTKIND", [](MVBusClient&, MVMsgDyn&) -> bool { throw std::runtime_error("broken"); });
    EXPECT_TRUE(FALSE == MVBusSend(client, &km)) << "a throwing handler never reaches the caller";
    MVBusDeleteClient(client, 0);
}

TEST_F(BusTest, MessageControlIsOwnedByTheClient) {
    MVBusClient* client = MVBusCreateClient(6, 1, StartOk, 1);
    EXPECT_EQ(client->GetMessageControl(), nullptr);
    auto* control = new MVMessageControl;
    // The client takes ownership here, so the test must not delete control, and the pointer is
    // valid only until the client is deleted.
    client->SetMessageControl(control);
    control->SetQuiet(1);
    EXPECT_EQ(client->GetMessageControl()->IsQuiet(), 1);
    control->SetQuiet(0);
    EXPECT_EQ(client->GetMessageControl()->IsQuiet(), 0);
    MVBusDeleteClient(client, 0); // frees the control; the sanitizer build checks it
}

} // namespace
