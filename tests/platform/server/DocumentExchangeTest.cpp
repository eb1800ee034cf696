// Document exchange through the "HN" exchange object: documents chosen in the
// exchange's dialog go from one user's folder to the repository or another user's
// inbox and come back into a folder, with the rights and names checked by the server.
#include "DialogFixture.h"

#include <conduit/DocExchange.h>
#include <conduit/ExchangeMessage.h>
#include <plinth/MVFileManager.h>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <atomic>
#include <iterator>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/wait.h>
#include <unistd.h>

using namespace servertest;
namespace fs = std::filesystem;

namespace {

// The first two constants name the dialog a scripted step is meant for, the others a control
// inside it. A step carries the dialog's number, so a list selection meant for kSend is a
// different step from one meant for kChoose even though both use kList.
const unsigned short kChoose = 7330, kSend = 7340;
const unsigned short kList = 1001, kMark = 1002, kTo = 1003, kProblem = 1010;
const char* const kDriver = "HN SQLMV Driver";
// Store asks the session for this kind and PlantInRepository writes it into the kind column. The
// two must agree for planted rows to turn up in the list the tests choose from.
const long kKind = 0x20;
// The first right goes with a TRUE repository argument, the second with FALSE, which means another
// user's inbox. A user holding just kUsersRight is refused both ways at the repository.
const long kRepositoryRight = 109, kUsersRight = 108;
// A document with bytes that text handling would lose.
const std::string kContent("query\0file\r\n\xff end", 18);

// Each test queues its dialog steps first and then makes the exchange call, because the dialog is
// played inside that call. Steps left over fail the test in the base TearDown, so a queued Escape
// also proves that a dialog really opened.
struct DocumentExchangeTest : DialogFixture {
    void TearDown() override {
        // The driver's own failures are reported before the base class checks for unplayed steps.
        // When a step could not be played, its reason then stands ahead of the bare count.
        for (const std::string& f : driver.GetFailures())
            ADD_FAILURE() << f;
        DialogFixture::TearDown();
    }

    // Logs the user in (closing the session before) and opens an exchange.
    MVDocExchange* As(const char* user) {
        // One client serves all users of a test, so the earlier session has to end before the next
        // login. Stores taken from the earlier session should not be used after this.
        if (client->GetSession())
            Close(client.get(), client->GetSession());
        // EXPECT is used here because ASSERT needs a function returning void. A failed login
        // therefore does not stop the test at this point.
        EXPECT_TRUE(Login(client.get(), user, "Pass-word-1"));
        MVMsgHN open(client.get());
        open.m_lCommand = MVMsgHN::Open;
        EXPECT_TRUE(TRUE == MVBusSend(client.get(), &open));
        return open.m_pExchange;
    }
    // The store belongs to whoever is logged in now, so this is called after As and asked for anew
    // on each transfer. Without a session the call would go through a null pointer.
    MVDocumentStore* Store(BOOL repository) { return client->GetSession()->GetDocumentStore(repository, kKind); }
    fs::path Documents(const char* user) { return home.path() / "users" / user / "documents"; }
    void Write(const char* user, const std::string& name, const std::string& content) {
        fs::create_directories(Documents(user));
        // Binary mode and the string's own length carry zero bytes, line ends and 0xff to the disk
        // unchanged. The content comparisons after a transfer depend on that.
        std::ofstream(Documents(user) / name, std::ios::binary) << content;
    }
    // A missing file reads as an empty string, so comparing with non-empty content also proves
    // that the file exists.
    static std::string Read(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void Pick(unsigned short tmpl, const char* name) { driver.AddStep(MVDialogStep::Select(tmpl, kList, name)); }
    void Ok(unsigned short tmpl) { driver.AddStep(MVDialogStep::Click(tmpl, 1)); }
    // The id list goes in empty and names comes back with the documents that were sent. Documents
    // are chosen through the scripted dialog alone.
    bool Send(MVDocExchange* x, BOOL repository, MVArrayMVString& names) {
        MVIdArray ids;
        return x->SendDocuments(kDriver, "", Store(repository), 0, ids, names).Succeeded();
    }
    bool Receive(MVDocExchange* x, BOOL repository, MVArrayMVString& names) {
        return x->ReceiveDocuments(kDriver, names, Store(repository)).Succeeded();
    }
    // The record is cleared in SetUp, so this counts the dialogs since the test began. Entries of
    // other kinds add zero.
    int DialogsShown() const {
        int n = 0;
        for (const MVShownEntry& e : MVGetShownRecord())
            n += e.kind == MVShownEntry::Kind::Dialog;
        return n;
    }
    // Puts a repository document in place directly, as a damaged or hostile store would.
    void PlantInRepository(const std::string& name) {
        // The insert needs the repository table to exist already, or preparing the statement
        // fails. Going straight to the database skips whatever name checks an export would make.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(home.systemDb().c_str(), &db), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO repository_documents (kind, name, content) VALUES (?, ?, ?)",
                                     -1, &st, nullptr),
                  SQLITE_OK);
        sqlite3_bind_int64(st, 1, kKind);
        // Parameters count from 1, and -1 takes the name up to its terminating zero. The statement
        // is finalized before the close because SQLite refuses to close a connection with
        // statements still open.
        sqlite3_bind_text(st, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_blob(st, 3, "x", 1, SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
};

TEST_F(DocumentExchangeTest, ExportThenImportByAnotherUser) {
    home.addUser("ann", "Pass-word-1", {kRepositoryRight});
    home.addUser("bob", "Pass-word-1", {kRepositoryRight});
    MVDocExchange* x = As("ann");
    ASSERT_NE(x, nullptr);
    Write("ann", "Sales.lxy", kContent);
    Write("ann", "Other.lxy", "other");
    // Two files lie in the folder but one is selected, so the size check below and the missing
    // Other.lxy at the receiver show that unselected documents stay behind.
    Pick(kChoose, "Sales.lxy");
    Ok(kChoose);
    MVArrayMVString sent;
    ASSERT_TRUE(Send(x, TRUE, sent));
    ASSERT_EQ(sent.GetSize(), 1);
    EXPECT_EQ(sent.GetAt(0), "Sales.lxy");

    x = As("bob");
    Pick(kChoose, "Sales.lxy");
    Ok(kChoose);
    MVArrayMVString got;
    ASSERT_TRUE(Receive(x, TRUE, got));
    EXPECT_EQ(Read(Documents("bob") / "Sales.lxy"), kContent) << "every byte arrives";
    EXPECT_FALSE(fs::exists(Documents("bob") / "Other.lxy"));

    // Importing again over the file asks first; "No" keeps the user's own copy.
    Write("bob", "Sales.lxy", "bob's edit");
    Pick(kChoose, "Sales.lxy");
    Ok(kChoose);
    // This answers the overwrite question, which comes after the dialog has been accepted.
    // Declining is not a failure: the call succeeds with an empty name list, unlike a cancelled
    // dialog, which returns false.
    driver.AddStep(MVDialogStep::Answer(1));
    MVArrayMVString again;
    EXPECT_TRUE(Receive(x, TRUE, again));
    EXPECT_EQ(again.GetSize(), 0);
    EXPECT_EQ(Read(Documents("bob") / "Sales.lxy"), "bob's edit");
}

TEST_F(DocumentExchangeTest, AnImportClearsThePartFilesAKilledImportLeft) {
    home.addUser("ann", "Pass-word-1", {kRepositoryRight});
    MVDocExchange* x = As("ann");
    ASSERT_NE(x, nullptr);
    Write("ann", "Sales.lxy", kContent);
    Pick(kChoose, "Sales.lxy");
    Ok(kChoose);
    MVArrayMVString sent;
    ASSERT_TRUE(Send(x, TRUE, sent));
    fs::remove(Documents("ann") / "Sales.lxy");
    // What a writer that has ended left, and what one still running is writing.
    pid_t ended = fork();
    if (ended == 0)
        _exit(0);
    ASSERT_GT(ended, 0);
    waitpid(ended, nullptr, 0);
    const fs::path stale = Documents("ann") / (".exchange-" + std::to_string(ended) + "-4242.part");
    const fs::path live = Documents("ann") / (".exchange-" + std::to_string(getppid()) + "-4343.part");
    std::ofstream(stale) << "half";
    std::ofstream(live) << "half";
    Pick(kChoose, "Sales.lxy");
    Ok(kChoose);
    MVArrayMVString got;
    ASSERT_TRUE(Receive(x, TRUE, got));
    EXPECT_EQ(Read(Documents("ann") / "Sales.lxy"), kContent);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(live));
}

TEST_F(DocumentExchangeTest, SendToAUserThenRetrieveFromTheInbox) {
    for (const char* u : {"ann", "bob", "carol"})
        home.addUser(u, "Pass-word-1", {kUsersRight});
    MVDocExchange* x = As("ann");
    Write("ann", "note.txt", kContent);
    Write("ann", "plan.txt", "plan");
    // Two documents marked; an unknown user keeps the dialog open with the reason.
    Pick(kSend, "note.txt");
    // Marking collects several documents in one dialog: select, mark, select, mark. All eight
    // steps queued here are played within the single Send below.
    driver.AddStep(MVDialogStep::Click(kSend, kMark));
    Pick(kSend, "plan.txt");
    driver.AddStep(MVDialogStep::Click(kSend, kMark));
    driver.AddStep(MVDialogStep::Type(kSend, kTo, "nobody"));
    Ok(kSend);
    driver.AddStep(MVDialogStep::Type(kSend, kTo, "bob"));
    Ok(kSend);
    MVArrayMVString sent;
    ASSERT_TRUE(Send(x, FALSE, sent));
    EXPECT_EQ(sent.GetSize(), 2);

    // Another user's inbox holds nothing of it.
    x = As("carol");
    // The dialog still opens for carol, and the unplayed-step check would catch it if it did not.
    // Her receive fails because it is cancelled.
    driver.AddStep(MVDialogStep::Escape(kChoose));
    MVArrayMVString none;
    EXPECT_FALSE(Receive(x, FALSE, none));

    x = As("bob");
    Pick(kChoose, "note.txt");
    Ok(kChoose);
    MVArrayMVString got;
    ASSERT_TRUE(Receive(x, FALSE, got));
    EXPECT_EQ(Read(Documents("bob") / "note.txt"), kContent);
    EXPECT_FALSE(fs::exists(Documents("bob") / "plan.txt"));

    // The retrieved document has left the inbox; the other waits.
    Pick(kChoose, "plan.txt");
    Ok(kChoose);
    // The same array is passed again, so its size is not checked here; the file's content below
    // proves the arrival.
    ASSERT_TRUE(Receive(x, FALSE, got));
    driver.AddStep(MVDialogStep::Escape(kChoose));
    EXPECT_FALSE(Receive(x, FALSE, got)) << "nothing left to choose";
    EXPECT_EQ(Read(Documents("bob") / "plan.txt"), "plan");
}

TEST_F(DocumentExchangeTest, ARefusedDialogExchangesNothing) {
    home.addUser("ann", "Pass-word-1", {kRepositoryRight});
    MVDocExchange* x = As("ann");
    Write("ann", "Sales.lxy", kContent);
    Pick(kChoose, "Sales.lxy");
    // A document is already selected when the dialog is cancelled, so the empty name list shows
    // that a selection alone sends nothing.
    driver.AddStep(MVDialogStep::Escape(kChoose));
    MVArrayMVString names;
    EXPECT_FALSE(Send(x, TRUE, names));
    EXPECT_EQ(names.GetSize(), 0);

    driver.AddStep(MVDialogStep::Escape(kChoose));
    EXPECT_FALSE(Receive(x, TRUE, names)) << "the repository is still empty";
}

TEST_F(DocumentExchangeTest, WithoutTheRightOrTheSessionsOwnStoreNothingIsShown) {
    home.addUser("ann", "Pass-word-1", {kUsersRight});
    home.addUser("bob", "Pass-word-1", {kUsersRight});
    MVDocExchange* x = As("ann");
    Write("ann", "Sales.lxy", kContent);
    MVArrayMVString names;
    // No steps are queued in this test, since each of the four calls has to be refused before a
    // dialog appears.
    EXPECT_FALSE(Send(x, TRUE, names)) << "no repository right";
    EXPECT_FALSE(Receive(x, TRUE, names));

    // A store that no session gave out does not open another user's inbox.
    MVDocumentStore forged(FALSE, kKind, "bob");
    // Ann holds the right for inboxes and the kind matches, which leaves the store's origin as the
    // reason for refusal.
    EXPECT_FALSE(x->ReceiveDocuments(kDriver, names, &forged).Succeeded());
    MVIdArray ids;
    // Right and store are both good here, so the unknown driver name is what gets refused.
    EXPECT_FALSE(x->SendDocuments("Another Driver", "", Store(FALSE), 0, ids, names).Succeeded());
    EXPECT_EQ(DialogsShown(), 0);
}

TEST_F(DocumentExchangeTest, NamesThatLeaveTheFolderAreRefused) {
    home.addUser("bob", "Pass-word-1", {kRepositoryRight});
    MVDocExchange* x = As("bob");
    // A first, cancelled import makes the store's tables.
    driver.AddStep(MVDialogStep::Escape(kChoose));
    MVArrayMVString names;
    EXPECT_FALSE(Receive(x, TRUE, names));
    PlantInRepository("../escape.txt");
    PlantInRepository("..\\escape.txt");
    PlantInRepository("good.txt");
    for (const char* n : {"../escape.txt", "..\\escape.txt", "good.txt"}) {
        // All three names are marked in one dialog, so the good document shares a call with the
        // two bad ones.
        Pick(kChoose, n);
        driver.AddStep(MVDialogStep::Click(kChoose, kMark));
    }
    Ok(kChoose);
    EXPECT_FALSE(Receive(x, TRUE, names)) << "a refused document fails the call";
    // This is where "../escape.txt" would land when joined to bob's documents folder: one level
    // up, beside it.
    EXPECT_FALSE(fs::exists(home.path() / "users" / "bob" / "escape.txt"));
    EXPECT_EQ(Read(Documents("bob") / "good.txt"), "x") << "the sound document still arrives";
    ASSERT_EQ(names.GetSize(), 1);
    // Where a backslash is an ordinary character, "..\escape.txt" would become a file inside the
    // folder and pass the check above. Counting the entries catches that case too.
    size_t files = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(Documents("bob")))
        ++files;
    EXPECT_EQ(files, 1u);
}

TEST_F(DocumentExchangeTest, ALinkInTheDocumentFolderIsNeverOffered) {
    home.addUser("ann", "Pass-word-1", {kRepositoryRight});
    home.addUser("bob", "Pass-word-1", {kRepositoryRight});
    MVDocExchange* x = As("ann");
    Write("ann", "Sales.lxy", kContent);
    // A link to a file outside the folder, which the user may not mean to share.
    std::ofstream(home.path() / "secret.txt") << "not a document";
    fs::create_symlink(home.path() / "secret.txt", Documents("ann") / "link.lxy");

    // The choice fails at its first step, which ends the dialog.
    Pick(kChoose, "link.lxy");
    MVArrayMVString sent;
    Send(x, TRUE, sent);
    const std::vector<std::string> failures = driver.TakeFailures();
    ASSERT_EQ(failures.size(), 1u) << "the link is not in the list";
    EXPECT_NE(failures[0].find("link.lxy"), std::string::npos) << failures[0];
    EXPECT_EQ(sent.GetSize(), 0);

    x = As("bob");
    driver.AddStep(MVDialogStep::Escape(kChoose));
    MVArrayMVString none;
    EXPECT_FALSE(Receive(x, TRUE, none));
    EXPECT_FALSE(fs::exists(Documents("bob") / "link.lxy"));
}

// The document is written to a file of the user's own, which no one else can read.
TEST_F(DocumentExchangeTest, AnImportWritesThroughAPrivateFileOfItsOwn) {
    home.addUser("ann", "Pass-word-1", {kRepositoryRight});
    home.addUser("bob", "Pass-word-1", {kRepositoryRight});
    MVDocExchange* x = As("ann");
    Write("ann", "Sales.lxy", kContent);
    Pick(kChoose, "Sales.lxy");
    Ok(kChoose);
    MVArrayMVString sent;
    ASSERT_TRUE(Send(x, TRUE, sent));

    x = As("bob");
    Pick(kChoose, "Sales.lxy");
    Ok(kChoose);
    MVArrayMVString got;
    EXPECT_TRUE(Receive(x, TRUE, got));
    EXPECT_EQ(Read(Documents("bob") / "Sales.lxy"), kContent);
    EXPECT_FALSE(fs::is_symlink(Documents("bob") / "Sales.lxy"));
    EXPECT_EQ(fs::status(Documents("bob") / "Sales.lxy").permissions() & (fs::perms::group_all | fs::perms::others_all),
              fs::perms::none);
}

} // namespace

namespace {

// The document folder itself replaced by a link: the exchange neither offers the files
// of the folder it leads to nor writes a received document there.
TEST_F(DocumentExchangeTest, ADocumentFolderThatIsALinkIsNeitherReadNorWritten) {
    home.addUser("ann", "Pass-word-1", {kRepositoryRight});
    home.addUser("bob", "Pass-word-1", {kRepositoryRight});
    fs::create_directories(home.path() / "elsewhere");
    std::ofstream(home.path() / "elsewhere" / "Secret.lxy") << "not ann's to share";
    fs::create_directories(Documents("ann").parent_path());
    fs::remove_all(Documents("ann"));
    fs::create_directory_symlink(home.path() / "elsewhere", Documents("ann"));
    MVDocExchange* x = As("ann");
    Pick(kChoose, "Secret.lxy");
    Ok(kChoose);
    MVArrayMVString sent;
    EXPECT_FALSE(Send(x, TRUE, sent)) << "the files of the linked folder are offered and sent";
    EXPECT_EQ(sent.GetSize(), 0);
    (void)driver.TakeFailures();
    // The refused exchange need not have shown its dialog: its steps are not the next one's.
    driver.ClearSteps();

    // A document in the repository, and bob's folder a link to a folder of someone else.
    fs::remove(Documents("ann"));
    Write("ann", "Sales.lxy", kContent);
    x = As("ann");
    Pick(kChoose, "Sales.lxy");
    Ok(kChoose);
    ASSERT_TRUE(Send(x, TRUE, sent));
    fs::create_directories(home.path() / "drop");
    fs::create_directories(Documents("bob").parent_path());
    fs::remove_all(Documents("bob"));
    fs::create_directory_symlink(home.path() / "drop", Documents("bob"));
    x = As("bob");
    Pick(kChoose, "Sales.lxy");
    Ok(kChoose);
    MVArrayMVString got;
    EXPECT_FALSE(Receive(x, TRUE, got)) << "the document is written through the linked folder";
    EXPECT_FALSE(fs::exists(home.path() / "drop" / "Sales.lxy"));
    (void)driver.TakeFailures();
    driver.ClearSteps();
}


// A driver that, once the user has chosen in the exchange's dialog, puts a named pipe
// in place of the chosen document, as someone sharing the folder could.
struct SwapAfterChoice : MVScriptedDriver {
    fs::path file;
    void RunDialog(MVDialog& dialog) override {
        MVScriptedDriver::RunDialog(dialog);
        fs::remove(file);
        ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    }
};

// A document replaced by a pipe after the list was made is not opened: opening a pipe
// for reading waits for a writer, which would hold the exchange for ever.
TEST_F(DocumentExchangeTest, ADocumentReplacedByAPipeIsNotOpened) {
    home.addUser("ann", "Pass-word-1", {kRepositoryRight});
    MVDocExchange* x = As("ann");
    Write("ann", "Sales.lxy", kContent);
    SwapAfterChoice swap;
    swap.file = Documents("ann") / "Sales.lxy";
    swap.SetEcho(false);
    swap.AddStep(MVDialogStep::Select(kChoose, kList, "Sales.lxy"));
    swap.AddStep(MVDialogStep::Click(kChoose, 1));
    // Opening the pipe for writing without waiting succeeds only while a reader has
    // it open or waits in opening it.
    std::atomic<bool> done{false}, readerOpened{false};
    std::thread writer([&] {
        while (!done) {
            int fd = ::open(swap.file.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW);
            struct stat info {};
            const bool pipe = fd >= 0 && ::fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode);
            if (fd >= 0)
                ::close(fd);
            if (pipe) {
                readerOpened = true;
                return;
            }
            std::this_thread::yield();
        }
    });
    MVDialogDriver* before = MVSetDialogDriver(&swap);
    MVArrayMVString sent;
    const bool ok = Send(x, TRUE, sent);
    MVSetDialogDriver(before);
    done = true;
    writer.join();
    EXPECT_FALSE(readerOpened.load()) << "the exchange opened the pipe and waited on it";
    EXPECT_FALSE(ok);
    EXPECT_TRUE(swap.TakeFailures().empty());
}

} // namespace
