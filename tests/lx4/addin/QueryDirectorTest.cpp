// The Query Director object: its settings as the registry holds them, the activity
// log and the lines of the error-log file, and the requests that need its dialog.
#include "ManagerFixture.h"

#include "lx4/addin/QueryDirector.h"
#include "lx4/settings/LXOptions.h"

#include <wrench/MVTools.h>

#include <fstream>
#include <optional>
#include <sstream>

namespace {

// Binary mode keeps each "\r\n" as it stands on disk, so the comparisons below check line ends
// too. A path that cannot be opened gives an empty string.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The caller owns the section object, and the unique_ptr gives it back at the end of its scope.
std::unique_ptr<MVRegisterySection> DirectorSection()
{
    return std::unique_ptr<MVRegisterySection>(MVPrfUser_GetApplicationSection()->CreateSubSection("QueryDirector"));
}

} // namespace

using QueryDirectorSettings = ManagerFixture;

TEST_F(QueryDirectorSettings, StoredValuesAreReadAndOutOfRangeOnesFallBack)
{
    // An empty optional means the value is not written at all, so that row shows the director's
    // default for it.
    struct Case {
        const char* name;
        std::optional<std::string> viewType;
        std::optional<LONG> autoRefresh, refreshType, period;
        std::optional<std::string> time;
        int expectView, expectAuto, expectType;
        short expectHour, expectMinute;
        int expectPeriod;
    };
    // "ByQuery" reads as view type 0 and other text as 1. AutoRefresh 5 becomes 1, while Refresh
    // Type 3 is out of range and falls back to 1. "25:70" yields 0:00, yet "7:5" is accepted as 7
    // and 5. Period is taken as stored, even 0, and is 60 when absent.
    const Case cases[] = {
        {"defaults", {}, {}, {}, {}, {}, 1, 0, 1, 0, 0, 60},
        {"by query", "ByQuery", 5, 2, 15, "07:45", 0, 1, 2, 7, 45, 15},
        {"other view text", "ByWhatever", 0, 0, 0, "23:59", 1, 0, 0, 23, 59, 0},
        {"refresh type 3", {}, {}, 3, {}, {}, 1, 0, 1, 0, 0, 60},
        {"hour 25, minute 70", "ByQuery", 1, 2, 30, "25:70", 0, 1, 2, 0, 0, 30},
        {"single digits", {}, {}, {}, {}, "7:5", 1, 0, 1, 7, 5, 60},
        {"unreadable time", {}, {}, {}, {}, "soon", 1, 0, 1, 0, 0, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the row before stored. Without this, "single digits" would find the period
        // 30 of "hour 25, minute 70" instead of the default 60.
        RegDeleteKeyA(HKEY_CURRENT_USER, MV_USER_APPLICATION_KEY "\\QueryDirector");
        {
            // The inner block releases the section before the director below reads the same
            // settings.
            auto section = DirectorSection();
            if (c.viewType) section->SetStringValue("View Type", c.viewType->c_str());
            if (c.autoRefresh) section->SetLongValue("AutoRefresh", *c.autoRefresh);
            if (c.refreshType) section->SetLongValue("Refresh Type", *c.refreshType);
            if (c.period) section->SetLongValue("Period", *c.period);
            if (c.time) section->SetStringValue("Time", c.time->c_str());
        }
        LXQueryDirector director(nullptr, nullptr);
        EXPECT_EQ(director.Init(), 0);
        EXPECT_EQ(director.GetViewType(), c.expectView);
        EXPECT_EQ(director.GetAutoRefresh(), c.expectAuto);
        EXPECT_EQ(director.GetRefreshType(), c.expectType);
        EXPECT_EQ(director.GetHour(), c.expectHour);
        EXPECT_EQ(director.GetMinute(), c.expectMinute);
        EXPECT_EQ(director.GetPeriod(), c.expectPeriod);
    }
}

TEST_F(QueryDirectorSettings, InitWithoutTheManagerIsMinus6)
{
    // Init and Release both depend on this global, so clearing it is enough for -6 although the
    // fixture's manager still exists.
    g_pLXManager = nullptr;
    LXQueryDirector director(nullptr, nullptr);
    EXPECT_EQ(director.Init(), -6);
    EXPECT_EQ(director.Release(), -6);
    // Put back before the director is destroyed and the fixture tears down. The checks above are
    // EXPECTs, so a failed one still reaches this line.
    g_pLXManager = manager;
}

using QueryDirectorLog = ManagerFixture;

TEST_F(QueryDirectorLog, EachLevelHasItsPrefixInTheFile)
{
    const std::filesystem::path path = home.path() / "director.log";
    LXOptions options(nullptr, FALSE);
    options.SetErrorLogMessages(TRUE);
    options.SetErrorLogFile(path.c_str());
    {
        // The block ends the director's life before the file is read, so the comparison sees what
        // remains once the log's owner is gone.
        LXQueryDirector director(nullptr, &options);
        ASSERT_EQ(director.Init(), 0);
        ASSERT_EQ(director.IsLogFileOpen(), 1);
        // Levels 0 to 3 differ only in their lead: "> ", nothing, a tab, a tab and a blank. Levels
        // 4 and 5 add a word from the resources and put text and detail in columns of their own;
        // level 6 is written plain like level 1.
        director.Log("zero", nullptr, 0);
        director.Log("one", nullptr, 1);
        director.Log("two", nullptr, 2);
        director.Log("three", "", 3);
        director.Log("four", "x", 4);
        director.Log("five", "a detail of several words", 5);
        director.Log("six", nullptr, 6);
        EXPECT_EQ(director.GetLog().GetCount(), 7);
    }
    // The words come from the resources, so the test follows their wording. They must not be
    // empty, or a log that lost the word would still compare equal.
    const std::string warning = MVLoadResourceString(5077).str();
    const std::string error = MVLoadResourceString(5076).str();
    ASSERT_FALSE(warning.empty());
    ASSERT_FALSE(error.empty());
    EXPECT_EQ(ReadFile(path), "> zero\r\n"
                              "one\r\n"
                              "\ttwo\r\n"
                              "\t three\r\n"
                              "\t " + warning + "\tfour\tx\r\n"
                              "\t " + error + "\tfive\ta detail of several words\r\n"
                              "six\r\n");
}

TEST_F(QueryDirectorLog, ALaterDirectorAppendsToTheFile)
{
    const std::filesystem::path path = home.path() / "director.log";
    LXOptions options(nullptr, FALSE);
    options.SetErrorLogMessages(TRUE);
    options.SetErrorLogFile(path.c_str());
    // Each pass destroys its director before the next one opens the same file. An open that
    // truncated would leave only "second\r\n".
    for (const char* text : {"first", "second"}) {
        LXQueryDirector director(nullptr, &options);
        ASSERT_EQ(director.Init(), 0);
        director.Log(text, nullptr, 1);
    }
    EXPECT_EQ(ReadFile(path), "first\r\nsecond\r\n");
}

TEST_F(QueryDirectorLog, WithLoggingOffNoFileIsTouched)
{
    const std::filesystem::path path = home.path() / "director.log";
    LXOptions options(nullptr, FALSE);
    options.SetErrorLogMessages(FALSE);
    // The path is set although logging is off, so the switch alone is what keeps the file from
    // being created.
    options.SetErrorLogFile(path.c_str());
    LXQueryDirector director(nullptr, &options);
    EXPECT_EQ(director.Init(), 0);
    director.Log("kept in memory", "detail", 5);
    EXPECT_FALSE(std::filesystem::exists(path));

    // An ASSERT, because the lines below read the head entry and need one to be there.
    ASSERT_EQ(director.GetLog().GetCount(), 1);
    auto* entry = static_cast<LXLogEntry*>(director.GetLog().GetAt(director.GetLog().GetHeadPosition()));
    EXPECT_EQ(entry->GetText(), "kept in memory");
    EXPECT_EQ(entry->GetDetail(), "detail");
    EXPECT_EQ(entry->GetLevel(), 5);
    EXPECT_EQ(director.ClearLog(), 0);
    EXPECT_EQ(director.GetLog().GetCount(), 0);
}

TEST_F(QueryDirectorLog, RangeRequestsWithoutTheDialogAre312)
{
    // Init is not called here: the log in memory takes entries without it, and the refused removal
    // must leave the entry in place.
    LXQueryDirector director(nullptr, nullptr);
    director.Log("entry", nullptr, 1);
    EXPECT_EQ(director.SyncEntry(nullptr, 1), 312);
    EXPECT_EQ(director.RemoveEntry(nullptr), 312);
    EXPECT_EQ(director.GetLog().GetCount(), 1);
}
