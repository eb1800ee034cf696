// The session's login and password dialogs, played by the scripted driver: missing or
// wrong credentials ask the person, who may answer or refuse.
#include "DialogFixture.h"

using namespace servertest;

namespace {

// Queues scripted dialog steps and then makes the call that opens the dialog, checking which
// session the client ends up with. The steps must be queued before Login or ChangePassword,
// because those calls return only after the dialogs have been answered. The home has one user,
// ann, so the outcomes depend on the credentials sent, the answers queued and the button clicked:
// 1 accepts, 2 refuses.
const unsigned short kLogin = 7310, kPassword = 7320;

struct LoginDialogTest : DialogFixture {
    void SetUp() override {
        home.addUser("ann", "North-Star-7", {106});
        DialogFixture::SetUp();
    }
    void Answer(const char* user, const char* password) {
        // A null user queues no step for field 1001, so the name already in the dialog is
        // submitted. An empty string would still queue a typing step.
        if (user)
            driver.AddStep(MVDialogStep::Type(kLogin, 1001, user));
        driver.AddStep(MVDialogStep::Type(kLogin, 1002, password));
        driver.AddStep(MVDialogStep::Click(kLogin, 1));
    }
    // Adds each comparison as 0 or 1. It counts over the whole shown record and resets nothing, so
    // it fits a test that checks one login.
    int LoginDialogsShown() const {
        int n = 0;
        for (const MVShownEntry& e : MVGetShownRecord())
            n += e.kind == MVShownEntry::Kind::Dialog && e.id == kLogin;
        return n;
    }
};

TEST_F(LoginDialogTest, MissingCredentialsAskThePerson) {
    Answer("ann", "North-Star-7");
    ASSERT_TRUE(Login(client.get(), "", "", 2));
    ASSERT_NE(client->GetSession(), nullptr);
    EXPECT_EQ(client->GetSession()->GetUserName(), "ann");
    EXPECT_EQ(client->GetSession()->GetMode(), 2) << "the mode proposed is kept";
    EXPECT_EQ(LoginDialogsShown(), 1);
    EXPECT_TRUE(driver.GetFailures().empty());
}

TEST_F(LoginDialogTest, AWrongPasswordIsAskedAgainWithTheUserProposed) {
    // The user name stays in the dialog: only the password is typed.
    Answer(nullptr, "North-Star-7");
    ASSERT_TRUE(Login(client.get(), "ann", "wrong", 1));
    EXPECT_EQ(client->GetSession()->GetUserName(), "ann");
}

TEST_F(LoginDialogTest, TheModeIsChosenInTheDialog) {
    driver.AddStep(MVDialogStep::Type(kLogin, 1001, "ann"));
    driver.AddStep(MVDialogStep::Type(kLogin, 1002, "North-Star-7"));
    // The message proposes mode 2 and this radio button picks mode 1, so the final check shows
    // that the person's choice wins over the message.
    driver.AddStep(MVDialogStep::Radio(kLogin, 1003));
    driver.AddStep(MVDialogStep::Click(kLogin, 1));
    ASSERT_TRUE(Login(client.get(), "", "", 2));
    EXPECT_EQ(client->GetSession()->GetMode(), 1);
}

TEST_F(LoginDialogTest, RefusingKeepsThePreviousSession) {
    ASSERT_TRUE(Login(client.get(), "ann", "North-Star-7"));
    MVSession* first = client->GetSession();
    // Only the second login uses this step, as the first has right credentials. Comparing pointers
    // afterwards shows that the very same session stayed, not a new one for the same user.
    driver.AddStep(MVDialogStep::Click(kLogin, 2));
    EXPECT_FALSE(Login(client.get(), "ann", "wrong"));
    EXPECT_EQ(client->GetSession(), first);
}

TEST_F(LoginDialogTest, ThreeWrongAnswersEndTheLogin) {
    // Four passwords fail in all: the one in the message, then one in each of three dialogs. The
    // count of 3 below shows that no fourth dialog opens.
    for (int i = 0; i < 3; ++i)
        Answer(nullptr, "still-wrong");
    EXPECT_FALSE(Login(client.get(), "ann", "wrong"));
    EXPECT_EQ(client->GetSession(), nullptr);
    EXPECT_EQ(LoginDialogsShown(), 3);
}

TEST_F(LoginDialogTest, PasswordChangeTakesTheOldAndTwiceTheNew) {
    ASSERT_TRUE(Login(client.get(), "ann", "North-Star-7"));
    MVSession* s = client->GetSession();
    struct Case {
        const char* old;
        const char* fresh;
        const char* confirm;
        bool changed;
    } cases[] = {{"wrong", "Blue-Moon-3", "Blue-Moon-3", false}, {"North-Star-7", "Blue-Moon-3", "Blue-Moon-3", true}};
    // The refused row runs first, so the second row also proves that it changed nothing:
    // North-Star-7 must still be accepted as the old password.
    for (const Case& c : cases) {
        driver.AddStep(MVDialogStep::Type(kPassword, 1001, c.old));
        driver.AddStep(MVDialogStep::Type(kPassword, 1002, c.fresh));
        driver.AddStep(MVDialogStep::Type(kPassword, 1003, c.confirm));
        driver.AddStep(MVDialogStep::Click(kPassword, 1));
        EXPECT_EQ(TRUE == s->ChangePassword(client.get()), c.changed) << c.old;
    }
    EXPECT_EQ(s->GetPassword(), "Blue-Moon-3");
    // A separate client logs in with the new password, so the change must hold beyond the session
    // object that made it.
    auto other = NewClient();
    EXPECT_TRUE(Login(other.get(), "ann", "Blue-Moon-3"));

    // Confirmation differing: OK stays disabled, so the person can only cancel.
    driver.AddStep(MVDialogStep::Type(kPassword, 1001, "Blue-Moon-3"));
    driver.AddStep(MVDialogStep::Type(kPassword, 1002, "Red-Sun-1"));
    driver.AddStep(MVDialogStep::Type(kPassword, 1003, "Red-Sun-2"));
    driver.AddStep(MVDialogStep::Click(kPassword, 2));
    EXPECT_TRUE(FALSE == s->ChangePassword(client.get()));
    EXPECT_EQ(s->GetPassword(), "Blue-Moon-3");
}

} // namespace
