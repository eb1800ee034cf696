// The manager's four exchange operations over the query system's exchange service:
// documents go from one user to the repository or another user and back, and each
// failure comes back as its result code.
#include "ManagerFixture.h"

#include "lx4/addin/Exchange.h"

#include <conduit/DocExchange.h>
#include <conduit/ExchangeMessage.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

// Dialog and control ids by which the script finds the dialogs that the operations show.
const unsigned short kChoose = 7330, kSend = 7340;
const unsigned short kList = 1001, kTo = 1003;
const long kRepositoryRight = 109, kUsersRight = 108;

// Plain functions rather than member pointers, which the undefined-behaviour checker
// misreads when they are called through the fixture.
typedef int (*Operation)(LXManager*);
// One manager operation with the code it returns when the service is reached but the exchange
// fails. The codes for no exchange object and no login are the same for all operations and so are
// not kept here.
struct Case {
    const char* name;
    Operation op;
    int failure;
};
// The two outgoing operations share 501 and the two incoming ones 502.
const Case kOperations[] = {
    {"export", [](LXManager* m) { return m->ExportToRepository(); }, 501},
    {"import", [](LXManager* m) { return m->ImportFromRepository(); }, 502},
    {"send", [](LXManager* m) { return m->SendToUsers(); }, 501},
    {"retrieve", [](LXManager* m) { return m->RetrieveFromUsers(); }, 502},
};

class ExchangeTest : public ManagerFixture {
protected:
    fs::path Documents(const std::string& user) { return home.path() / "users" / user / "documents"; }
    void Write(const std::string& user, const std::string& name, const std::string& content)
    {
        // Opening a stream for writing doesn't create folders, so the user's folder has to exist
        // first.
        fs::create_directories(Documents(user));
        std::ofstream(Documents(user) / name, std::ios::binary) << content;
    }
    static std::string Read(const fs::path& file)
    {
        // A missing file reads as an empty string, so a document that never arrived fails the
        // comparison of its content.
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Gives the new user exactly the listed rights, where LoginAs gives every right. The user must
    // not exist yet. A failed assertion leaves only this helper, and the calling test goes on.
    void LoginWith(const std::string& user, const std::vector<long>& rights)
    {
        home.addUser(user, "Secret-1", rights);
        StoreAutoLogin(user, "Secret-1");
        ASSERT_EQ(manager->Login(1), 0);
        ASSERT_EQ(manager->IsLoggedIn(), 1);
    }
};

TEST_F(ExchangeTest, WithoutAConnectionOrASessionNothingIsSent)
{
    // The script holds no step: any dialog the service showed would fail the test.
    for (const Case& c : kOperations)
        EXPECT_EQ(c.op(manager), 305) << c.name << ": no exchange object";
    // Nobody is logged in during either loop, so the 305 above shows that the missing exchange
    // object is noticed before the missing login.
    ASSERT_EQ(manager->ConnectExchange(), 1);
    for (const Case& c : kOperations)
        EXPECT_EQ(c.op(manager), 302) << c.name << ": not logged in";
}

TEST_F(ExchangeTest, ExportThenImportByAnotherUser)
{
    ASSERT_EQ(manager->Start(), 0);
    LoginAs("ann", "Secret-1");
    Write("ann", "Sales.lxy", "ann's query");
    // The steps are queued before the call because the operation shows its dialog, and waits for
    // the answer, while it runs.
    script.Select(kChoose, kList, "Sales.lxy").Click(kChoose, 1);
    EXPECT_EQ(manager->ExportToRepository(), 0);

    // Bob replaces ann in the same manager. His single right shows that importing from the
    // repository needs no other.
    LoginWith("bob", {kRepositoryRight});
    script.Select(kChoose, kList, "Sales.lxy").Click(kChoose, 1);
    EXPECT_EQ(manager->ImportFromRepository(), 0);
    EXPECT_EQ(Read(Documents("bob") / "Sales.lxy"), "ann's query");
}

TEST_F(ExchangeTest, SendToAUserThenRetrieve)
{
    ASSERT_EQ(manager->Start(), 0);
    home.addUser("bob", "Secret-1", {kUsersRight});
    LoginWith("ann", {kUsersRight});
    Write("ann", "note.txt", "for bob");
    script.Select(kSend, kList, "note.txt").Type(kSend, kTo, "bob").Click(kSend, 1);
    EXPECT_EQ(manager->SendToUsers(), 0);

    // Bob was added before the send, so only the stored login changes here; LoginWith would add
    // him a second time.
    StoreAutoLogin("bob", "Secret-1");
    ASSERT_EQ(manager->Login(1), 0);
    script.Select(kChoose, kList, "note.txt").Click(kChoose, 1);
    EXPECT_EQ(manager->RetrieveFromUsers(), 0);
    EXPECT_EQ(Read(Documents("bob") / "note.txt"), "for bob");
}

TEST_F(ExchangeTest, ARefusedDialogReportsTheFailureCode)
{
    ASSERT_EQ(manager->Start(), 0);
    LoginAs("ann", "Secret-1");
    Write("ann", "Sales.lxy", "ann's query");
    for (const Case& c : kOperations) {
        // Only sending has a dialog of its own. The name is made a string because comparing two
        // character pointers would compare addresses.
        unsigned short shown = std::string(c.name) == "send" ? kSend : kChoose;
        // Ann has every right, so the failure code can come only from the dismissed dialog.
        script.Step(MVDialogStep::Escape(shown));
        EXPECT_EQ(c.op(manager), c.failure) << c.name;
    }
}

TEST_F(ExchangeTest, AMissingRightOrAClosedConnectionFails)
{
    ASSERT_EQ(manager->Start(), 0);
    // The login works with this one right, but the operations are refused. No dialog step is
    // queued, so the refusal has to come before a dialog is shown.
    LoginWith("ann", {106});
    for (const Case& c : kOperations)
        EXPECT_EQ(c.op(manager), c.failure) << c.name << ": no exchange right";

    // The object stays remembered after a disconnect; the closed connection refuses.
    ASSERT_EQ(manager->DisconnectExchange(), 1);
    // With the object still held, the export below gives 501 and not the 305 of a manager that has
    // none.
    ASSERT_NE(manager->GetExchange(), nullptr);
    EXPECT_EQ(manager->ExportToRepository(), 501);
}

} // namespace
