// The fault sweep: the add-in's open, a refresh of a query range and the close, run
// again and again with one automation call failed each time (every k-th call when
// LX4_SWEEP_STEP says so). After each run: no crash; the job done or a failure
// reported; nothing of the add-in left in Excel after the close; the range's cells,
// name and properties either refreshed or as they were; and the saved workbook
// reopens and refreshes to the refreshed cells.
#include "lx4/addin/AddinOpenClose.h"
#include "lx4/addin/HookCallbacks.h"
#include "lx4/addin/Manager.h"
#include "lx4/addin/Runtime.h"
#include "lx4/excel/ExcelContext.h"
#include "lx4/settings/LXOptions.h"

#include "lx4/addin/OpenAddinFixture.h"

#include <excel/dispids.h>
#include <server/Home.h>

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using lx4::excel::ObjectKind;

const char kSheetCells[] = "Sheet1!A1:E12";

// What a user can see of the query range: the cells around it, its defined name and
// its row of properties (without the refresh date and user, which a refresh changes).
struct Snapshot {
    std::vector<std::vector<std::string>> cells;
    std::string names;
    std::vector<std::string> properties;
    bool operator==(const Snapshot&) const = default;
};

std::string Describe(const Snapshot& s)
{
    std::ostringstream out;
    for (const auto& row : s.cells) {
        for (const auto& cell : row)
            out << cell << "|";
        out << "\n";
    }
    out << "names: " << s.names << "\nproperties:";
    for (const auto& p : s.properties)
        out << " " << p;
    return out.str();
}

void PrintTo(const Snapshot& s, std::ostream* out)
{
    *out << "\n" << Describe(s);
}

class FaultSweep : public OpenAddinFixture {
protected:
    FaultSweep() { options.newWorkbook = false; }

    void SetUp() override
    {
        OpenAddinFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_book = (home.path() / "swept.xlsx").string();
        m_base = (home.path() / "base.xlsx").string();
        ASSERT_TRUE(excel().LoadMenuSetup((home.path() / "lx4.menu").string()));
        excel().NewWorkbook();
        ASSERT_NO_FATAL_FAILURE(Open(true));
        XlDisconnect();  // the fixture's own attach: the sweep counts the add-in's only
        LXOptions* options = g_pLXManager->GetOptions();
        ASSERT_NE(options, nullptr);
        // Rows grow by cells, columns by entire columns; nobody is asked.
        options->SetNimbrelDefaultStrategy(NB_PREDEFINED_CELLS);
        options->SetNimbrelRowStrategy(2);
        options->SetNimbrelColumnStrategy(4);
        options->SetDocumentObjectNames(TRUE);
        options->SetDocumentUseDefaultFormatting(TRUE);
        options->SetDocumentAutoFit(TRUE);
        options->SetErrorDisplayMessages(FALSE);
        ASSERT_TRUE(excel().Select("Sheet1!A1"));
        script.Line("4501 select 1003 #0")
            .Line("4501 type 1009 Revenue by country")
            .Line("4501 click 1")
            .Line("7600 type 1002 result Customers.Country; result Measures.Revenue; sort Customers.Country asc")
            .Line("7600 click 1");
        long made = -1;
        ASSERT_TRUE(excel().RunCommand("LX_NewQuery", &made));
        ASSERT_EQ(made, 0);
        // The user's own cells beside and below the range must stay where they belong.
        ASSERT_TRUE(excel().Type("Sheet1!D2", "beside"));
        ASSERT_TRUE(excel().Type("Sheet1!A11", "below"));
        ASSERT_EQ(LXAddinClose(), 0);
        std::string error;
        ASSERT_TRUE(excel().SaveWorkbook(excel().ActiveWorkbookName(), m_base, &error)) << error;
        m_old = Take();

        // The data then changes, so that a refresh grows the range by one row.
        AddSale("Spain");
        m_new = RunJob(m_base, 0);
        ASSERT_NE(m_new.cells, m_old.cells) << Describe(m_new);
        ASSERT_EQ(m_refreshed, 0);
    }

    static void AddSale(const std::string& country)
    {
        std::filesystem::path data = server::UniverseDataDir() / "sales.db";
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(data.c_str(), &db), SQLITE_OK);
        std::string sql = "INSERT INTO customers (id, name, city, country) VALUES (900, 'Nine', 'Town', '" + country +
                          "'); INSERT INTO sales (sale_date, customer_id, product_id, quantity, amount) "
                          "VALUES ('1995-06-01', 900, 1, 1, 10.0);";
        char* message = nullptr;
        int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
        std::string text = message ? message : "";
        sqlite3_free(message);
        sqlite3_close(db);
        ASSERT_EQ(rc, SQLITE_OK) << text;
    }

    Snapshot Take()
    {
        Snapshot s;
        s.cells = excel().Table(kSheetCells);
        for (const auto& [name, refersTo] : excel().DefinedNames())
            s.names += name + "=" + refersTo + ";";
        std::vector<std::vector<std::string>> row = excel().Table("'#Lexora#'!A1:Q3");
        for (const auto& line : row)
            for (size_t c = 0; c < line.size(); ++c)
                if (c != 8 && c != 11)  // the refresh date and the user who refreshed
                    s.properties.push_back(line[c]);
        return s;
    }

    // A fresh Excel with the workbook open and the add-in loaded, not opened.
    void Restart(const std::string& workbook)
    {
        excel().UnloadAddIn();
        lx4::excel::StartOptions start;
        start.newWorkbook = false;
        RestartExcel(start);
        ASSERT_TRUE(excel().LoadMenuSetup((home.path() / "lx4.menu").string()));
        std::string error;
        ASSERT_TRUE(excel().LoadAddIn(std::string(LX4_BINARY_DIR) + "/lib/libLX4.so", &error, false)) << error;
        ASSERT_TRUE(excel().OpenWorkbook(workbook, &error)) << error;
    }

    // The job: open, refresh the range under B3, close; the nth automation call from
    // the open on fails (none for 0). The workbook as the job leaves it.
    Snapshot RunJob(const std::string& workbook, long nth, ObjectKind kind = ObjectKind::Application,
                    DISPID member = 0)
    {
        Restart(workbook);
        m_live = lx4::excel::Excel::LiveObjects();
        long first = excel().CallCount();
        if (nth > 0)
            excel().FailAnyCall(nth);
        m_opened = LXAddinOpen();
        m_refreshed = 0;
        if (m_opened == 0) {
            excel().Select("Sheet1!B3");
            // A fault of one member, armed for the refresh only.
            if (member != 0)
                excel().FailCall(kind, member, 1);
            m_refreshed = -100;
            excel().RunCommand("LX_RefreshQuery", &m_refreshed);
            excel().RunPendingEvents();
        }
        m_closed = LXAddinClose();
        // A box shown to the user (there is no step for one) tells of a failure too.
        m_boxes = script.TakeFailures();
        m_calls = excel().CallCount() - first;
        m_failed = excel().FailedCall();
        excel().ClearFaults();
        return Take();
    }

    std::string m_book, m_base;
    Snapshot m_old, m_new;
    long m_live = 0, m_calls = 0, m_refreshed = 0;
    int m_opened = 0, m_closed = 0;
    std::string m_failed;
    std::vector<std::string> m_boxes;
};

// The steps of a refresh that change the sheet, each failing in turn: the range's
// cells, its neighbours, its name and its row of properties come back as they were.
TEST_F(FaultSweep, ARefreshFailingWhereItChangesTheSheetPutsTheRangeBack)
{
    struct Case {
        const char* step;
        ObjectKind kind;
        DISPID member;
    };
    const Case cases[] = {
        {"clearing the old cells", ObjectKind::Range, XlDispid::ClearContents},
        {"inserting the new row", ObjectKind::Range, XlDispid::Insert},
        {"writing a column", ObjectKind::Range, XlDispid::Value},
        {"fitting the columns", ObjectKind::Range, XlDispid::AutoFit},
        {"taking the old name off", ObjectKind::Name, XlDispid::Delete},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        Snapshot after = RunJob(m_base, 0, c.kind, c.member);
        EXPECT_NE(m_refreshed, 0);
        EXPECT_EQ(after, m_old);
        EXPECT_EQ(excel().OnSheetActivate(), "");
    }
}

TEST_F(FaultSweep, OneFailedCallLosesNothing)
{
    const long total = m_calls;
    ASSERT_GT(total, 50);
    // About 80 runs by default, to stay within CI's time (also under the sanitizers);
    // LX4_SWEEP_STEP=1 fails every call.
    long step = std::max(1L, total / 80);
    if (const char* s = std::getenv("LX4_SWEEP_STEP"))
        step = std::max(1L, std::atol(s));
    int runs = 0, failed = 0;
    long from = 1;
    if (const char* s = std::getenv("LX4_SWEEP_FROM"))
        from = std::max(1L, std::atol(s));
    for (long n = from; n <= total; n += step) {
        Snapshot after = RunJob(m_base, n);
        ++runs;
        std::string what = "call " + std::to_string(n) + " of " + std::to_string(total) + " (" + m_failed +
                           "): open " + std::to_string(m_opened) + ", refresh " + std::to_string(m_refreshed) +
                           ", close " + std::to_string(m_closed);
        bool done = m_opened == 0 && m_refreshed == 0 && m_boxes.empty();
        for (const std::string& box : m_boxes)
            what += "\n  " + box;
        // Nothing of the add-in is left in Excel after the close, whatever it reported.
        EXPECT_FALSE(LXRuntimeIsStarted()) << what;
        EXPECT_EQ(XlGetContext(), nullptr) << what;
        EXPECT_EQ(LXGetKeyboardHookHandle(), nullptr) << what;
        EXPECT_EQ(excel().OnSheetActivate(), "") << what;
        EXPECT_EQ(excel().OnSheetDeactivate(), "") << what;
        EXPECT_EQ(lx4::excel::Excel::LiveObjects(), m_live) << what;
        // The range is refreshed only when the refresh said so; otherwise it is as it was.
        if (done) {
            EXPECT_EQ(after, m_new) << what;
        } else {
            ++failed;
            EXPECT_EQ(after, m_old) << what;
        }
        // Saved, reopened and refreshed without faults, it gives the refreshed cells.
        std::string error;
        ASSERT_TRUE(excel().SaveWorkbook(excel().ActiveWorkbookName(), m_book, &error)) << what << ": " << error;
        Snapshot again = RunJob(m_book, 0);
        EXPECT_EQ(m_refreshed, 0) << what;
        EXPECT_TRUE(m_boxes.empty()) << what;
        EXPECT_EQ(again, m_new) << what;
        if (HasFailure())
            break;
    }
    std::cout << "[ sweep    ] " << runs << " runs over " << total << " calls, " << failed
              << " with a failure reported\n";
}

}  // namespace
