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
        ASSERT_NO_FATAL_FAILURE(MakeRange(2));
        // The user's own cells beside and below the range must stay where they belong.
        ASSERT_TRUE(excel().Type("Sheet1!D2", "beside"));
        ASSERT_TRUE(excel().Type("Sheet1!A11", "below"));
        ASSERT_NO_FATAL_FAILURE(CloseAndSave(m_base));
        m_old = Take();

        // The data then changes, so that a refresh grows the range by one row.
        AddSale("Spain");
        m_new = RunJob(m_base, 0);
        ASSERT_NE(m_new.cells, m_old.cells) << Describe(m_new);
        ASSERT_EQ(m_refreshed, 0);
    }

    // The query range made at A1 of the open add-in's active sheet, its rows resized
    // by rowStrategy, its columns by entire columns; nobody is asked.
    void MakeRange(NB_Strategy rowStrategy, const std::string& query = "Revenue by country")
    {
        LXOptions* options = g_pLXManager->GetOptions();
        ASSERT_NE(options, nullptr);
        options->SetNimbrelDefaultStrategy(NB_PREDEFINED_CUSTOM);
        options->SetNimbrelRowStrategy(rowStrategy);
        options->SetNimbrelColumnStrategy(4);
        options->SetDocumentObjectNames(TRUE);
        options->SetDocumentUseDefaultFormatting(TRUE);
        options->SetDocumentAutoFit(TRUE);
        options->SetErrorDisplayMessages(FALSE);
        ASSERT_TRUE(excel().Select("Sheet1!A1"));
        script.Line("4501 select 1003 #0")
            .Line("4501 type 1009 " + query)
            .Line("4501 click 1")
            .Line("7600 type 1002 result Customers.Country; result Measures.Revenue; sort Customers.Country asc")
            .Line("7600 click 1");
        long made = -1;
        ASSERT_TRUE(excel().RunCommand("LX_NewQuery", &made));
        ASSERT_EQ(made, 0);
    }

    void CloseAndSave(const std::string& path)
    {
        ASSERT_EQ(LXAddinClose(), 0);
        std::string error;
        ASSERT_TRUE(excel().SaveWorkbook(excel().ActiveWorkbookName(), path, &error)) << error;
    }

    static void AddSale(const std::string& country)
    {
        Change("INSERT INTO customers (id, name, city, country) VALUES (900, 'Nine', 'Town', '" + country +
               "'); INSERT INTO sales (sale_date, customer_id, product_id, quantity, amount) "
               "VALUES ('1995-06-01', 900, 1, 1, 10.0);");
    }

    static void RemoveSale()
    {
        Change("DELETE FROM sales WHERE customer_id = 900; DELETE FROM customers WHERE id = 900;");
    }

    static void Change(const std::string& sql)
    {
        std::filesystem::path data = server::UniverseDataDir() / "sales.db";
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(data.c_str(), &db), SQLITE_OK);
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
        s.cells = excel().Table(m_region);
        for (const auto& [name, refersTo] : excel().DefinedNames())
            s.names += name + "=" + refersTo + ";";
        std::vector<std::vector<std::string>> row = excel().Table("'#Lexora#'!A1:Q3");
        for (const auto& line : row)
            for (size_t c = 0; c < line.size(); ++c)
                if (c != 8 && c != 11)  // the refresh date and the user who refreshed
                    s.properties.push_back(line[c]);
        return s;
    }

    // A workbook of its own, saved at path: the query range at A1 under rowStrategy,
    // the user's cells in column D beside every row of it and two rows further, and
    // one in the row below it. Its cells as the range has them go to table.
    void MakeBase(const std::string& path, NB_Strategy rowStrategy, std::vector<std::vector<std::string>>& table)
    {
        MakeBase(path, rowStrategy, table, "Revenue " + std::to_string(++m_made));
    }

    void MakeBase(const std::string& path, NB_Strategy rowStrategy, std::vector<std::vector<std::string>>& table,
                  const std::string& query)
    {
        excel().UnloadAddIn();
        RestartExcel(lx4::excel::StartOptions());
        ASSERT_TRUE(excel().LoadMenuSetup((home.path() / "lx4.menu").string()));
        std::string error;
        ASSERT_TRUE(excel().LoadAddIn(std::string(LX4_BINARY_DIR) + "/lib/libLX4.so", &error, false)) << error;
        ASSERT_EQ(LXAddinOpen(), 0);
        ASSERT_NO_FATAL_FAILURE(MakeRange(rowStrategy, query));
        const std::string range = RangeReference();
        ASSERT_FALSE(range.empty());
        table = excel().Table(range);
        const size_t last = table.size();
        for (size_t row = 1; row <= last + 2; ++row)
            ASSERT_TRUE(excel().Type("Sheet1!D" + std::to_string(row), "beside " + std::to_string(row)));
        ASSERT_TRUE(excel().Type("Sheet1!A" + std::to_string(last + 1), "below"));
        ASSERT_NO_FATAL_FAILURE(CloseAndSave(path));
    }

    // The cells the query range's name covers, as Table takes them (empty when none).
    std::string RangeReference()
    {
        for (const auto& [name, refersTo] : excel().DefinedNames())
            if (refersTo.find("Sheet1!") != std::string::npos)
                return refersTo.substr(refersTo[0] == '=' ? 1 : 0);
        return "";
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
                    DISPID member = 0, int memberNth = 1)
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
                excel().FailCall(kind, member, memberNth);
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
    std::string m_region = kSheetCells;
    int m_made = 0;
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

// A refresh that grows or shrinks the range by a row and fails at any one step after
// that, under each row strategy: the range's cells, every cell around it, its name
// and its row of properties are as they were; when the step's fault is not met or is
// absorbed, the result is the whole new one.
TEST_F(FaultSweep, UnderEveryRowStrategyAFailedRefreshPutsTheSheetBack)
{
    struct Fault {
        const char* step;
        ObjectKind kind;
        DISPID member;
        int nth;
    };
    const Fault faults[] = {
        {"clearing the old cells", ObjectKind::Range, XlDispid::ClearContents, 1},
        {"clearing a band", ObjectKind::Range, XlDispid::ClearContents, 2},
        {"inserting", ObjectKind::Range, XlDispid::Insert, 1},
        {"deleting", ObjectKind::Range, XlDispid::Delete, 1},
        {"copying a row", ObjectKind::Range, XlDispid::Copy, 1},
        {"taking whole rows", ObjectKind::Range, XlDispid::EntireRow, 1},
        {"a first value", ObjectKind::Range, XlDispid::Value, 1},
        {"a second value", ObjectKind::Range, XlDispid::Value, 2},
        {"a third value", ObjectKind::Range, XlDispid::Value, 3},
        {"a fourth value", ObjectKind::Range, XlDispid::Value, 4},
        {"a fifth value", ObjectKind::Range, XlDispid::Value, 5},
        {"the formatting", ObjectKind::Interior, XlDispid::ColorIndex, 1},
        {"fitting the header", ObjectKind::Range, XlDispid::AutoFit, 1},
        {"fitting a column", ObjectKind::Range, XlDispid::AutoFit, 2},
        {"fitting the last column", ObjectKind::Range, XlDispid::AutoFit, 3},
        {"taking the old name off", ObjectKind::Name, XlDispid::Delete, 1},
        {"naming the new range", ObjectKind::Names, XlDispid::Add, 1},
    };
    m_region = "Sheet1!A1:F16";
    const std::string grown = (home.path() / "grown.xlsx").string();
    const std::string shrunk = (home.path() / "shrunk.xlsx").string();
    for (NB_Strategy strategy = 1; strategy <= 5; ++strategy) {
        for (bool grow : {true, false}) {
            SCOPED_TRACE("row strategy " + std::to_string(strategy) + (grow ? ", growing" : ", shrinking"));
            // The set-up leaves the extra sale in: a range made with it shrinks.
            std::vector<std::vector<std::string>> before, after;
            if (grow)
                RemoveSale();
            const std::string& base = grow ? grown : shrunk;
            ASSERT_NO_FATAL_FAILURE(MakeBase(base, strategy, before));
            Restart(base);
            const Snapshot old = Take();
            if (grow)
                AddSale("Spain");
            else
                RemoveSale();
            // The result the refresh must give: the range made afresh on the data.
            ASSERT_NO_FATAL_FAILURE(MakeBase(m_book, strategy, after));
            ASSERT_EQ(after.size(), before.size() + (grow ? 1 : -1));

            const Snapshot refreshed = RunJob(base, 0);
            ASSERT_EQ(m_refreshed, 0);
            EXPECT_EQ(excel().Table(RangeReference()), after);
            EXPECT_NE(refreshed, old);
            if (grow && strategy != 1) {
                // Nothing of the user's is overwritten when the range grows by moving
                // its neighbours.
                std::string all = Describe(refreshed);
                for (size_t row = 1; row <= before.size() + 2; ++row)
                    EXPECT_NE(all.find("beside " + std::to_string(row) + "|"), std::string::npos) << all;
                EXPECT_NE(all.find("below|"), std::string::npos) << all;
            }
            for (const Fault& f : faults) {
                SCOPED_TRACE(f.step);
                const Snapshot now = RunJob(base, 0, f.kind, f.member, f.nth);
                EXPECT_EQ(excel().OnSheetActivate(), "");
                if (m_refreshed == 0)
                    EXPECT_EQ(now, refreshed);
                else
                    EXPECT_EQ(now, old);
            }
            if (!grow)
                AddSale("Spain");
        }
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
