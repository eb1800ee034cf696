// Two hosts on one system home at once, each making a query, refreshing it, saving its
// workbook and refreshing that in the batch form, over and over: every run succeeds or
// fails with a message, no file of the home is damaged, and no registry value is lost.
// LX4_TWO_HOSTS_SECONDS sets how long both run (a few seconds by default, for CI).
#include <win32/platform.h>
#include <win32/windows.h>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct HostRun {
    bool exited = false;
    int status = -1;
    std::string output;
};

class TwoHosts : public ::testing::Test {
protected:
    void SetUp() override
    {
        home_ = fs::temp_directory_path() / ("lx4-twohosts-" + std::to_string(::getpid()));
        fs::remove_all(home_);
        fs::create_directories(home_);
    }
    void TearDown() override { fs::remove_all(home_); }

    HostRun Host(const std::string& args)
    {
        std::string command =
            std::string(LX4_HOST_PROGRAM) + " --home '" + home_.string() + "' " + args + " < /dev/null 2>&1";
        HostRun run;
        FILE* pipe = ::popen(command.c_str(), "r");
        std::array<char, 512> buffer{};
        while (pipe && std::fgets(buffer.data(), buffer.size(), pipe))
            run.output += buffer.data();
        int status = pipe ? ::pclose(pipe) : -1;
        run.exited = WIFEXITED(status);
        run.status = run.exited ? WEXITSTATUS(status) : -1;
        return run;
    }

    // One host's session: a new query of its own name at A1, refreshed, and its
    // workbook saved on the C: drive.
    std::string Script(int host, int round)
    {
        fs::path script = home_ / ("host" + std::to_string(host) + ".lx4s");
        std::ofstream(script) << "select Sheet1!A1\n"
                                 "dialog 4501 select 1003 #0\n"
                                 "dialog 4501 type 1009 Revenue "
                              << host << "-" << round
                              << "\n"
                                 "dialog 4501 click 1\n"
                                 "dialog 7600 type 1002 result Customers.Country; result Measures.Revenue\n"
                                 "dialog 7600 click 1\n"
                                 "run LX_NewQuery\n"
                                 "select Sheet1!B2\n"
                                 "run LX_RefreshQuery\n"
                                 "save C:\\host"
                              << host << ".xlsx\n";
        return script.string();
    }

    // The registry values of both hives, as "hive\key\name".
    std::set<std::string> RegistryValues()
    {
        std::set<std::string> values;
        for (const char* name : {"machine.reg", "user.reg"}) {
            std::ifstream in(home_ / "registry" / name);
            std::string line, key;
            while (std::getline(in, line)) {
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                if (!line.empty() && line[0] == '[')
                    key = line;
                else if (!line.empty() && line[0] == '"')
                    values.insert(std::string(name) + key + line.substr(0, line.find('=')));
            }
        }
        return values;
    }

    static bool IntactDatabase(const fs::path& file, std::string& why)
    {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            why = sqlite3_errmsg(db);
            sqlite3_close(db);
            return false;
        }
        sqlite3_busy_timeout(db, 10000);
        sqlite3_stmt* check = nullptr;
        bool ok = sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr) == SQLITE_OK &&
                  sqlite3_step(check) == SQLITE_ROW &&
                  std::string(reinterpret_cast<const char*>(sqlite3_column_text(check, 0))) == "ok";
        if (!ok)
            why = sqlite3_errmsg(db);
        sqlite3_finalize(check);
        sqlite3_close(db);
        return ok;
    }

    fs::path home_;
};

TEST_F(TwoHosts, BothRunOnOneHomeAndNothingIsLostOrDamaged)
{
    int seconds = 6;
    if (const char* s = std::getenv("LX4_TWO_HOSTS_SECONDS"))
        seconds = std::max(1, std::atoi(s));
    HostRun setup = Host("setup --demo");
    ASSERT_EQ(setup.status, 0) << setup.output;
    // What one host alone leaves in the registry.
    HostRun alone = Host("run '" + Script(0, 0) + "'");
    ASSERT_EQ(alone.status, 0) << alone.output;
    std::set<std::string> expected = RegistryValues();

    std::mutex mutex;
    std::vector<std::string> unclear;
    std::atomic<int> runs{0}, succeeded{0}, failed{0};
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    auto loop = [&](int host) {
        for (int round = 1; std::chrono::steady_clock::now() < deadline; ++round) {
            // Its own query and workbook, then the demo and the batch refresh of the
            // demo's workbook, which both hosts share.
            for (const std::string& args :
                 {"run '" + Script(host, round) + "'", "refresh 'C:\\host" + std::to_string(host) + ".xlsx'",
                  std::string("demo"), std::string("refresh 'C:\\LX4demo.xlsx'")}) {
                HostRun run = Host(args);
                ++runs;
                if (run.exited && run.status == 0) {
                    ++succeeded;
                    continue;
                }
                ++failed;
                // A failure says what failed, in a line of the host's own.
                bool clear = run.exited && run.output.find("lx4: ") != std::string::npos;
                std::lock_guard lock(mutex);
                if (!clear)
                    unclear.push_back(args + ":\n" + run.output);
                else
                    std::cout << "[ failed   ] host " << host << " " << args << ":\n" << run.output;
            }
        }
    };
    std::thread first(loop, 1), second(loop, 2);
    first.join();
    second.join();
    std::cout << "[ two hosts] " << seconds << " s: " << runs << " runs, " << succeeded << " succeeded, " << failed
              << " failed with a message\n";

    EXPECT_TRUE(unclear.empty()) << unclear.size() << " runs failed without a message; the first:\n"
                                 << (unclear.empty() ? "" : unclear.front());
    // No registry value that one host alone writes is missing.
    std::set<std::string> after = RegistryValues();
    for (const std::string& value : expected)
        EXPECT_TRUE(after.count(value)) << "lost: " << value;
    // No file damaged: the stores, every query file, and both workbooks reopen.
    std::string why;
    EXPECT_TRUE(IntactDatabase(home_ / "system.db", why)) << why;
    int queries = 0;
    for (const auto& entry : fs::recursive_directory_iterator(home_ / "users"))
        if (entry.path().extension() == ".lxy") {
            ++queries;
            EXPECT_TRUE(IntactDatabase(entry.path(), why)) << entry.path() << ": " << why;
        }
    EXPECT_GT(queries, 0);
    for (int host : {1, 2}) {
        fs::path reopen = home_ / "reopen.lx4s";
        std::ofstream(reopen) << "open C:\\host" << host << ".xlsx\nprint A1:B3\n";
        HostRun run = Host("run '" + reopen.string() + "'");
        EXPECT_EQ(run.status, 0) << run.output;
    }
    for (const char* hive : {"machine.reg", "user.reg"}) {
        std::ifstream in(home_ / "registry" / hive);
        std::string first;
        std::getline(in, first);
        EXPECT_EQ(first.rfind("REGEDIT4", 0), 0u) << hive;
    }
}

}  // namespace
