// The "HN" connection: open gives an exchange object, close needs that object, and
// the service's own close follows with none.
#include "Login.h"
#include "support/Home.h"

#include <conduit/DocExchange.h>
#include <conduit/ExchangeMessage.h>

#include <gtest/gtest.h>

using namespace servertest;

namespace {

bool Send(MVBusClient* client, long command, MVDocExchange*& exchange) {
    MVMsgHN msg(client);
    msg.m_lCommand = command;
    msg.m_pExchange = exchange;
    bool ok = TRUE == MVBusSend(client, &msg);
    exchange = msg.m_pExchange;
    return ok;
}

TEST(Exchange, OpenAndCloseTheConnection) {
    lx4test::TestHome home;
    Client client = NewClient();
    MVDocExchange* exchange = nullptr;
    ASSERT_TRUE(Send(client.get(), 1, exchange));
    ASSERT_NE(exchange, nullptr);

    MVDocExchange* none = nullptr;
    EXPECT_FALSE(Send(client.get(), 2, none)) << "closing needs the object";
    EXPECT_TRUE(Send(client.get(), 2, exchange));
    EXPECT_FALSE(Send(client.get(), 2, exchange)) << "already closed";
    EXPECT_TRUE(Send(client.get(), 3, none));

    // Reconnecting gives a new object; the old one stays valid to hold.
    MVDocExchange* again = nullptr;
    ASSERT_TRUE(Send(client.get(), 1, again));
    EXPECT_NE(again, exchange);
}

// A user without the exchange rights moves nothing, either way.
TEST(Exchange, MovingDocumentsNeedsTheExchangeRights) {
    lx4test::TestHome home;
    home.addUser("ann", "North-Star-7");
    Client client = NewClient();
    ASSERT_TRUE(Login(client.get(), "ann", "North-Star-7"));
    MVDocExchange* exchange = nullptr;
    ASSERT_TRUE(Send(client.get(), 1, exchange));
    MVIdArray ids;
    MVArrayMVString names;
    MVDocumentStore* store = client->GetSession()->GetDocumentStore(TRUE, 0x20);
    EXPECT_TRUE(FALSE == exchange->ReceiveDocuments("HN SQLMV Driver", names, store));
    EXPECT_TRUE(FALSE == exchange->SendDocuments("HN SQLMV Driver", "", store, 0, ids, names));
}

} // namespace
