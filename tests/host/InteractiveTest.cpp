// The host as a person uses it: started on a terminal (a pseudo-terminal here), it
// reads the actions typed at it and asks every dialog at the terminal.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// One host process on the slave side of a pseudo-terminal; the test plays the person.
class Terminal {
public:
    explicit Terminal(const std::string& home) {
        pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            ::execl(LX4_HOST_PROGRAM, "lx4", "--home", home.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~Terminal() {
        if (master_ >= 0)
            ::close(master_);
        if (pid_ > 0 && !waited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool Started() const { return pid_ > 0 && master_ >= 0; }

    // Reads until the text appears (true), the host ends or a deadline passes (false);
    // what was read up to and including the text is in Seen().
    bool Await(const std::string& text, int seconds = 60) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        for (;;) {
            size_t at = pending_.find(text);
            if (at != std::string::npos) {
                seen_ = pending_.substr(0, at + text.size());
                pending_.erase(0, at + text.size());
                transcript_ += seen_;
                return true;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                continue;
            char buf[4096];
            ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0)
                return false;
            pending_.append(buf, static_cast<size_t>(n));
        }
    }
    void Type(const std::string& line) {
        std::string text = line + "\n";
        ASSERT_EQ(::write(master_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    int Wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        waited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    const std::string& Seen() const { return seen_; }
    std::string Transcript() const { return transcript_ + pending_; }

private:
    pid_t pid_ = -1;
    int master_ = -1;
    bool waited_ = false;
    std::string pending_, seen_, transcript_;
};

class InteractiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = fs::temp_directory_path() / ("lx4-shell-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(home_);
        std::string setup = std::string(LX4_HOST_PROGRAM) + " --home '" + home_.string() +
                            "' setup --demo </dev/null >/dev/null 2>&1";
        ASSERT_EQ(std::system(setup.c_str()), 0);
    }
    void TearDown() override { fs::remove_all(home_); }
    fs::path home_;
};

TEST_F(InteractiveTest, APersonMakesANewQueryByAnsweringTheDialogsAtTheTerminal) {
    Terminal t(home_.string());
    ASSERT_TRUE(t.Started());
    ASSERT_TRUE(t.Await("lx4> ")) << t.Transcript();
    EXPECT_NE(t.Seen().find("logged in: demo"), std::string::npos) << t.Seen();

    t.Type("select Sheet1!A1");
    ASSERT_TRUE(t.Await("lx4> ")) << t.Transcript();
    t.Type("run LX_NewQuery");
    // The universe dialog is shown with its controls by id, then asks.
    ASSERT_TRUE(t.Await("== dialog 4501")) << t.Transcript();
    ASSERT_TRUE(t.Await("\n> ")) << t.Transcript();
    EXPECT_NE(t.Seen().find("1003"), std::string::npos) << t.Seen();
    t.Type("select 1003 #0");
    ASSERT_TRUE(t.Await("> ")) << t.Transcript();
    t.Type("type 1009 Revenue by country");
    ASSERT_TRUE(t.Await("> ")) << t.Transcript();
    t.Type("click 1");
    ASSERT_TRUE(t.Await("== dialog 7600")) << t.Transcript();
    ASSERT_TRUE(t.Await("\n> ")) << t.Transcript();
    t.Type("type 1002 result Customers.Country; result Measures.Revenue; sort Customers.Country asc");
    ASSERT_TRUE(t.Await("> ")) << t.Transcript();
    t.Type("click 1");
    ASSERT_TRUE(t.Await("lx4> ")) << t.Transcript();

    t.Type("print A1:B3");
    ASSERT_TRUE(t.Await("lx4> ")) << t.Transcript();
    EXPECT_NE(t.Seen().find("| Country"), std::string::npos) << t.Seen();
    EXPECT_NE(t.Seen().find("| France"), std::string::npos) << t.Seen();

    // A mistyped action is said, and the session goes on.
    t.Type("frobnicate");
    ASSERT_TRUE(t.Await("lx4> ")) << t.Transcript();
    EXPECT_NE(t.Seen().find("! unknown action frobnicate"), std::string::npos) << t.Seen();

    t.Type("quit");
    ASSERT_TRUE(t.Await("add-in closed")) << t.Transcript();
    EXPECT_EQ(t.Wait(), 0);
}

} // namespace
