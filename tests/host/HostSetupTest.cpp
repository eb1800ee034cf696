// The homes the host's set-up leaves: a home made by `lx4 setup` alone can save to
// C:\, and a first `lx4 demo` killed at any moment leaves a home in which the next
// `lx4 demo` succeeds.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

class HostSetup : public ::testing::Test {
protected:
    void SetUp() override { MakeHome(); }
    void TearDown() override { fs::remove_all(home_); }

    void MakeHome() {
        if (!home_.empty())
            fs::remove_all(home_);
        home_ = fs::temp_directory_path() /
                ("lx4-setup-" + std::to_string(::getpid()) + "-" + std::to_string(++homes_));
        fs::remove_all(home_);
        fs::create_directories(home_);
    }

    // Runs the host to its end; its exit status and output.
    int Host(const std::string& args, std::string* output = nullptr) {
        std::string command = std::string(LX4_HOST_PROGRAM) + " --home '" + home_.string() + "' " + args +
                              " < /dev/null 2>&1";
        FILE* pipe = ::popen(command.c_str(), "r");
        std::array<char, 512> buffer{};
        std::string text;
        while (pipe && std::fgets(buffer.data(), buffer.size(), pipe))
            text += buffer.data();
        int status = pipe ? ::pclose(pipe) : -1;
        if (output)
            *output = text;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Starts `lx4 demo` and kills it after the delay (it may have ended by then).
    void KillDemoAfter(std::chrono::milliseconds delay) {
        std::string program = LX4_HOST_PROGRAM;
        std::string homeArg = home_.string();
        const char* argv[] = {program.c_str(), "--home", homeArg.c_str(), "demo", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, const_cast<char**>(argv), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        std::this_thread::sleep_for(delay);
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }

    fs::path home_;
    int homes_ = 0;
};

TEST_F(HostSetup, AHomeSetUpWithoutTheDemoSavesToTheCDrive) {
    ASSERT_EQ(Host("setup"), 0);
    fs::path script = home_ / "save.lx4s";
    std::ofstream(script) << "type A1 42\nsave C:\\book.xlsx\n";
    std::string output;
    EXPECT_EQ(Host("run '" + script.string() + "'", &output), 0) << output;
    EXPECT_TRUE(fs::exists(home_ / "drive_c" / "book.xlsx")) << output;
}

TEST_F(HostSetup, AFirstDemoKilledAtAnyMomentLeavesAHomeWhereTheNextSucceeds) {
    // How long a whole first demo takes here, to spread the moments over it.
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(Host("demo"), 0);
    auto whole = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    const int moments = 10;
    for (int k = 0; k < moments; ++k) {
        MakeHome();
        auto delay = whole * k / moments;
        KillDemoAfter(delay);
        std::string output;
        EXPECT_EQ(Host("demo", &output), 0) << "killed after " << delay.count() << " ms of " << whole.count()
                                             << " ms:\n"
                                             << output;
    }
}

}  // namespace
