// The data provider: SQL with bound values only, fetches into the local result
// database over the sales universe, the maximum row count, cancellation and progress
// through the status object, prompts as variables, several cubes, and the definition
// stored and opened again.
#include "DataProviderFixture.h"

#include "DataProvider.h"
#include "DataProviderSql.h"
#include "DistinctRows.h"
#include "WorkbookServices.h"

#include <server/Home.h>
#include <server/Setup.h>
#include <tally/MVVariableServer.h>

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <fstream>

using namespace servertest;
using server::QueryDefinition;

namespace {

// A status object that records what the provider reports and cancels when asked
// for the n-th time (never when n is 0).
struct RecordingStatus : MVAppDAStatus {
    static inline int cancelAt = 0;
    static inline int asked = 0;
    static inline int deleted = 0;
    // The last bounds given (the exact count, once the fetch is done), and the first, given before
    // any row is fetched, which must hold every row that comes.
    static inline long minRows = -1, maxRows = -1, lastRow = 0, endRows = -1, firstMaxRows = -1;
    // Rows shown before the first bounds: the bar's range must open before any row.
    static inline long rowsBeforeBounds = 0;
    static inline std::vector<int> states;
    // Run once the first bounds are known, before any row is fetched.
    static inline std::function<void()> onBounds;
    static void Reset(int cancelOn) {
        onBounds = nullptr;
        cancelAt = cancelOn;
        asked = deleted = 0;
        minRows = maxRows = endRows = firstMaxRows = -1;
        lastRow = rowsBeforeBounds = 0;
        states.clear();
    }
    static MVAppDAStatus* Make() { return new RecordingStatus; }

    void SetMinMaxTime(long, long) override {}
    void SetMinMaxRows(long lo, long hi) override {
        minRows = lo;
        maxRows = hi;
        if (firstMaxRows >= 0)
            return;
        firstMaxRows = hi;
        if (onBounds)
            onBounds();
    }
    void SetCurrentState(tagMVDAState s) override { states.push_back(s); }
    void SetCurrentTime(long) override {}
    void SetCurrentRow(long row) override {
        lastRow = row;
        if (firstMaxRows < 0)
            ++rowsBeforeBounds;
    }
    void SetEndingRowTime(long rows, long) override { endRows = rows; }
    MVBool IsCancelled() override { return ++asked == cancelAt ? TRUE : FALSE; }
    void Delete() override {
        ++deleted;
        delete this;
    }
};

// The universe's own data, read directly, to check what the provider fetched.
std::string Scalar(MVUniverse& u, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(u.GetDataPath().str().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    std::string out;
    // Only the first column of the first row is used, and a query without rows gives an empty
    // string.
    if (sqlite3_step(stmt) == SQLITE_ROW) {
        char buf[64];
        // Two decimals, as Rows writes doubles, so that both texts can be compared directly.
        std::snprintf(buf, sizeof buf, "%.2f", sqlite3_column_double(stmt, 0));
        out = sqlite3_column_type(stmt, 0) == SQLITE_TEXT
                  ? reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))
                  : buf;
    }
    // The text belongs to the statement, so out must hold its own copy before the statement is
    // finalized.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return out;
}

// The universe's data in the forms a source can take: the view it ships with, or the view's rows
// in a table of that name (whose rows the provider makes distinct itself), with its texts compared
// exactly or without regard to case (where SQLite must do it).
enum class Facts { View, Table, NocaseTable };
const char* FactsName(Facts f) {
    return f == Facts::View ? "view" : f == Facts::Table ? "table" : "NOCASE table";
}

void Exec(sqlite3* db, const std::string& sql) {
    char* err = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << sql << ": " << (err ? err : "");
    sqlite3_free(err);
}

// The form is made from the data as it stands, view or table.
void MakeFacts(const std::string& file, Facts form) {
    if (form == Facts::View)
        return;
    const std::string text = form == Facts::NocaseTable ? "TEXT COLLATE NOCASE" : "TEXT";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    Exec(db, "CREATE TABLE facts(sale_id INTEGER, sale_date TEXT, year INTEGER, customer " + text + ", city " +
                 text + ", country " + text + ", product TEXT, category TEXT, quantity INTEGER, amount REAL)");
    Exec(db, "INSERT INTO facts SELECT * FROM sales_facts");
    sqlite3_stmt* type = nullptr;
    sqlite3_prepare_v2(db, "SELECT type FROM sqlite_schema WHERE name = 'sales_facts'", -1, &type, nullptr);
    ASSERT_EQ(sqlite3_step(type), SQLITE_ROW);
    const std::string kind = reinterpret_cast<const char*>(sqlite3_column_text(type, 0));
    sqlite3_finalize(type);
    Exec(db, (kind == "view" ? "DROP VIEW" : "DROP TABLE") + std::string(" sales_facts"));
    Exec(db, "ALTER TABLE facts RENAME TO sales_facts");
    // Texts that differ only in case: one row each under NOCASE.
    if (form == Facts::NocaseTable)
        Exec(db, "UPDATE sales_facts SET country = upper(country), city = lower(city) WHERE sale_id % 3 = 0");
    sqlite3_close(db);
}

bool FoundHere(const std::string& file) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    const bool here = server::CanFindDistinctRows(db, "sales_facts", {"sales_facts.country"});
    sqlite3_close(db);
    return here;
}

// The rows of a statement as Rows() shows them.
std::vector<std::string> DirectRows(const std::string& file, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    std::vector<std::string> rows;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        std::string line;
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
            char number[64];
            std::snprintf(number, sizeof number, "%.2f", sqlite3_column_double(stmt, c));
            const int type = sqlite3_column_type(stmt, c);
            line += (c ? "|" : "") +
                    (type == SQLITE_NULL   ? std::string()
                     : type == SQLITE_TEXT ? std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)))
                                           : std::string(number));
        }
        rows.push_back(line);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

TEST(QueryTextTest, TextReadsBackIntoTheSameQuery) {
    const char* text = "maxrows 10\nresult Customers.Customer\nresult Measures.Revenue\n"
                       "where Customers.Country = 'Cote d''Ivoire; or not'\nwhere Time.Year >= 1994\n"
                       "where Customers.City = prompt('Which city?')\nsort Measures.Revenue desc\n"
                       "cube\nresult Time.Sale date\nsort Time.Sale date asc\n";
    QueryDefinition def = QueryDefinition::Parse(text);
    // ToText writes small keywords, one clause to a line, and doubles the quotes again, so a text
    // already in this form comes back byte for byte.
    EXPECT_EQ(def.ToText(), text);
    ASSERT_EQ(def.cubes.size(), 2u);
    // The doubled quote is read as one, and the semicolon inside the quotes separates nothing.
    EXPECT_EQ(def.cubes[0].conditions[0].operand.text, "Cote d'Ivoire; or not");
    EXPECT_EQ(def.Prompts(), std::vector<std::string>{"Which city?"});
    // Keywords may be in capitals and a semicolon ends a clause like a line break, so both texts
    // give equal definitions.
    EXPECT_EQ(QueryDefinition::Parse("RESULT Customers.City ;  Where Customers.City <> 'Lyon'"),
              QueryDefinition::Parse("result Customers.City\nwhere Customers.City <> 'Lyon'"));
}

// Whatever a query text holds, once it reads, its written form reads back into the
// same query: line breaks inside quotes, apostrophes in names, lines in any order.
TEST(QueryTextTest, WrittenFormReadsBackWhateverTheTextHolds) {
    const std::string texts[] = {
        "result Customers.City\nwhere Customers.City = 'Lyon\nor Paris'",
        "result Customers.City\nwhere Customers.City = prompt('Which\r\ncity?')\nsort Customers.City",
        "result O'Brien.Name\nwhere O'Brien.Name = 'x;y'\nwhere O'Brien.Name <> 'z'",
        "result Customers.it's; result Measures.Revenue\nsort Customers.it's desc",
        "where Time.Year >= 1994\nsort Measures.Revenue\nresult Measures.Revenue\nmaxrows 3\ncube\nresult Time.Year",
        "result A.b;maxrows 0;maxrows 7",
        "result A.b\nwhere A.b = ''''\nwhere A.b = 'a''\n''b'",
        std::string("result A.b\x01\nwhere A.b = 'nul\0inside'", 36),
    };
    for (const std::string& text : texts) {
        QueryDefinition def;
        try {
            def = QueryDefinition::Parse(text);
        } catch (const server::QueryTextError& e) {
            ADD_FAILURE() << "does not read: " << text << ": " << e.what();
            continue;
        }
        try {
            EXPECT_EQ(QueryDefinition::Parse(def.ToText()), def) << text;
        } catch (const server::QueryTextError& e) {
            ADD_FAILURE() << "written form does not read: " << def.ToText() << ": " << e.what();
        }
    }
    QueryDefinition def = QueryDefinition::Parse(texts[0]);
    EXPECT_EQ(def.cubes[0].conditions[0].operand.text, "Lyon\nor Paris");
    def = QueryDefinition::Parse(texts[2]);
    EXPECT_EQ(def.cubes[0].results[0].className, "O'Brien");
    EXPECT_EQ(def.cubes[0].conditions.size(), 2u);
    EXPECT_EQ(def.cubes[0].conditions[0].operand.text, "x;y");
    def = QueryDefinition::Parse(texts[3]);
    ASSERT_EQ(def.cubes[0].results.size(), 2u);
    EXPECT_EQ(def.cubes[0].results[0].objectName, "it's");
    EXPECT_EQ(QueryDefinition::Parse(texts[4]).maxRows, 3);
    EXPECT_EQ(QueryDefinition::Parse(texts[5]).maxRows, 7);
    def = QueryDefinition::Parse(texts[7]);
    EXPECT_EQ(def.cubes[0].conditions[0].operand.text, std::string("nul\0inside", 10));
}

// maxrows and number constants read their whole text, not up to a NUL.
TEST(QueryTextTest, NumbersReadTheirWholeText) {
    const std::string refused[] = {
        std::string("result A.b\nmaxrows 5\0x", 22),
        "result A.b\nmaxrows 99999999999999999999999",
        std::string("result A.b\nwhere A.b = 1\0x", 26),
    };
    for (const std::string& text : refused) {
        try {
            QueryDefinition::Parse(text);
            ADD_FAILURE() << "read: " << text;
        } catch (const server::QueryTextError& e) {
            EXPECT_EQ(e.line(), 2) << text << ": " << e.what();
        }
    }
}

// A count below zero, or a sign with no digits after it, is still refused.
TEST(QueryTextTest, MaxRowsRefusesANegativeCountOrABareSign) {
    for (const char* text : {"result A.b\nmaxrows -1", "result A.b\nmaxrows +", "result A.b\nmaxrows -",
                             "result A.b\nmaxrows +-1", "result A.b\nmaxrows - 1"})
        EXPECT_THROW(QueryDefinition::Parse(text), server::QueryTextError) << text;
}

// maxrows reads a whole number written with a sign, as it did before.
TEST(QueryTextTest, MaxRowsReadsASignedWholeNumber) {
    const struct {
        const char* text;
        long maxRows;
    } cases[] = {{"result A.b\nmaxrows +5", 5}, {"result A.b\nmaxrows -0", 0}, {"result A.b\nmaxrows +0", 0}};
    for (const auto& c : cases) {
        try {
            EXPECT_EQ(QueryDefinition::Parse(c.text).maxRows, c.maxRows) << c.text;
        } catch (const server::QueryTextError& e) {
            ADD_FAILURE() << "does not read: " << c.text << ": " << e.what();
        }
    }
}

TEST(QueryTextTest, ABadLineIsNamed) {
    struct Case {
        const char* text;
        int line;
    } cases[] = {
        {"", 1},
        {"result Customers", 1},
        {"result Customers.City\nwhere Customers.City 'Lyon'", 2},
        {"result Customers.City\nwhere Customers.City = 'Lyon", 2},
        {"result Customers.City\nwhere Customers.City = Lyon", 2},
        {"result Customers.City\nwhere Customers.City = prompt('')", 2},
        {"result Customers.City\n\nmaxrows -1", 3},
        {"cube\nresult Customers.City", 1},
        {"result Customers.City\ncube", 2},
        {"select Customers.City", 1},
    };
    for (const Case& c : cases) {
        try {
            QueryDefinition::Parse(c.text);
            // Reached only if Parse accepted the text. It records the failure and lets the loop go
            // on with the next case.
            ADD_FAILURE() << "read: " << c.text;
        } catch (const server::QueryTextError& e) {
            EXPECT_EQ(e.line(), c.line) << c.text << ": " << e.what();
        }
    }
}

TEST_F(DataProviderTest, StatementsCarryEveryValueAsABoundParameter) {
    auto u = server::OpenSessionUniverse(client.get(), universe);
    ASSERT_NE(u, nullptr);
    server::UniverseCatalog catalog(*u);
    struct Case {
        const char* text;
        const char* sql;
        std::vector<server::SqlParameter> parameters;
    } cases[] = {
        {"result Customers.Country\nwhere Customers.Country = 'x'' OR ''1''=''1'",
         "SELECT DISTINCT sales_facts.country FROM \"sales_facts\" WHERE sales_facts.country = ?",
         {{false, 0, "x' OR '1'='1"}}},
        {"result Customers.Country\nresult Measures.Revenue\nwhere Time.Year >= 1994\nwhere Measures.Revenue "
         "> 10\n"
         "sort Measures.Revenue desc",
         "SELECT sales_facts.country, SUM(sales_facts.amount) FROM \"sales_facts\" WHERE sales_facts.year >= "
         "? "
         "GROUP BY sales_facts.country HAVING SUM(sales_facts.amount) > ? ORDER BY SUM(sales_facts.amount) "
         "DESC",
         {{true, 1994, ""}, {true, 10, ""}}},
        {"result Customers.City\nwhere Customers.Country <> prompt('Which?')",
         "SELECT DISTINCT sales_facts.city FROM \"sales_facts\" WHERE sales_facts.country NOT IN (?, ?)",
         {{false, 0, "France"}, {false, 0, "Italy'); DROP TABLE sales; --"}}},
    };
    server::PromptAnswers answers{{"Which?", {"France", "Italy'); DROP TABLE sales; --"}}};
    for (const Case& c : cases) {
        server::CubeSql sql = server::BuildCubeSql(catalog, QueryDefinition::Parse(c.text).cubes[0], answers);
        EXPECT_EQ(sql.sql, c.sql) << c.text;
        EXPECT_EQ(sql.parameters, c.parameters) << c.text;
        // Without measures the parts give the same statement, less its DISTINCT.
        EXPECT_EQ(sql.distinct, sql.sql.rfind("SELECT DISTINCT ", 0) == 0) << c.text;
        if (sql.distinct) {
            std::string list;
            for (const std::string& e : sql.expressions)
                list += (list.empty() ? "" : ", ") + e;
            EXPECT_EQ("SELECT DISTINCT " + list + " FROM " + server::QuoteIdentifier(sql.table) + sql.tail, sql.sql);
        }
    }
}

// These texts are well formed and pass Parse. They fail only against the catalog and the answers,
// so the error expected is QuerySqlError and not QueryTextError.
TEST_F(DataProviderTest, QueriesThatDoNotFitTheUniverseAreRefused) {
    auto u = server::OpenSessionUniverse(client.get(), universe);
    server::UniverseCatalog catalog(*u);
    const char* texts[] = {
        "result Customers.Nobody",                                        // no such object
        "result Customers.City\nwhere Time.Year = 'last year'",           // a text for a number
        "result Customers.City\nwhere Customers.City = prompt('Where?')", // no answer
        "result Customers.City\nwhere Customers.City < prompt('Many')",   // a list with <
    };
    // "Many" has two values, which suit = or <> but not <, and "Where?" has no entry at all.
    server::PromptAnswers answers{{"Many", {"A", "B"}}};
    for (const char* text : texts)
        EXPECT_THROW(server::BuildCubeSql(catalog, QueryDefinition::Parse(text).cubes[0], answers),
                     server::QuerySqlError)
            << text;
}

TEST_F(DataProviderTest, RefreshFetchesTheUniverseDataIntoTheFrame) {
    MVDataProviderClient* p = Create();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(Define(p, "result Customers.Country\nresult Measures.Revenue\nsort Customers.Country asc"));
    auto u = server::OpenSessionUniverse(client.get(), universe);
    std::vector<std::string> rows = Rows();
    ASSERT_EQ(rows.size(), 5u);
    // The expected sum comes from a separate query on the data file, so the test holds no fixed
    // amounts. Sorting by country makes the first and the last row predictable.
    EXPECT_EQ(rows[0],
              "France|" + Scalar(*u, "SELECT SUM(amount) FROM sales_facts WHERE country = 'France'"));
    EXPECT_EQ(rows[4],
              "United Kingdom|" +
                  Scalar(*u, "SELECT SUM(amount) FROM sales_facts WHERE country = 'United Kingdom'"));

    MVDPColumnList columns;
    ASSERT_TRUE(p->GetDPColumns(columns).Succeeded());
    ASSERT_EQ(columns.GetCount(), 2);
    MVString frame, ldbName, shown;
    long type = -1;
    // With two columns the head is the country and the tail is the revenue.
    columns.GetHead().GetFrameName(frame);
    columns.GetTail().GetLDBColumnName(ldbName);
    columns.GetTail().GetColumnNameLong(shown);
    columns.GetTail().GetColumnType(type);
    EXPECT_EQ(frame.str(), "DP1");
    EXPECT_EQ(shown.str(), "Revenue");
    EXPECT_EQ(type, MVDP_TYPE_NUMBER);
    MVFrame* f = nullptr;
    ASSERT_TRUE(ldb->OpenFrame("DP1", f).Succeeded());
    // The column list and the frame must agree on the name, since the frame's columns are also
    // looked up by it.
    EXPECT_EQ(f->GetColumn(1)->GetName(), ldbName);
    EXPECT_EQ(p->GetNumberOfCubes(), 1);
}

// Pasted into the SQL, this constant would make the condition true for each row. As a bound value
// it is compared as one long country name, which no row has.
TEST_F(DataProviderTest, AQuotedConstantStaysData) {
    MVDataProviderClient* p = Create();
    ASSERT_TRUE(Define(p, "result Customers.Country\nwhere Customers.Country = 'France'' OR ''1''=''1'"));
    EXPECT_TRUE(Rows().empty());
    ASSERT_TRUE(Define(p, "result Customers.Country\nwhere Customers.Country = 'France'"));
    // The same condition with a real country finds rows, so the empty result above does not come
    // from a query that fails to match at all.
    EXPECT_FALSE(Rows().empty());
}

// A fetch is partial only if rows were left behind. A limit of 12 with twelve customers is
// complete, so reaching the limit is not enough to set the flag.
TEST_F(DataProviderTest, TheMaximumRowCountGivesAPartialFetch) {
    struct Case {
        const char* text;
        size_t rows;
        MVBool partial;
    } cases[] = {
        {"maxrows 3\nresult Customers.Customer", 3, TRUE},
        {"maxrows 12\nresult Customers.Customer", 12, FALSE}, // exactly all twelve customers
        {"result Customers.Customer", 12, FALSE},
    };
    // One provider serves all the cases, so a flag or rows kept from the definition before would
    // show up.
    MVDataProviderClient* p = Create();
    for (const Case& c : cases) {
        ASSERT_TRUE(Define(p, c.text)) << c.text;
        EXPECT_EQ(Rows().size(), c.rows) << c.text;
        // Starts at neither TRUE nor FALSE, so a call that wrote nothing would fail the
        // comparison.
        MVBool partial = -1;
        ASSERT_TRUE(p->IsLastFetchPartial(partial).Succeeded());
        EXPECT_EQ(partial, c.partial) << c.text;
    }
}

TEST_F(DataProviderTest, ProgressIsReportedAndCancellingKeepsThePreviousResult) {
    MVDataProviderClient* p = Create();
    p->SetCallBackDAStatus(&RecordingStatus::Make);
    RecordingStatus::Reset(0);
    ASSERT_TRUE(Define(p, "result Customers.Customer\nsort Customers.Customer"));
    EXPECT_EQ(RecordingStatus::minRows, 0);
    EXPECT_EQ(RecordingStatus::maxRows, 12);
    EXPECT_GE(RecordingStatus::firstMaxRows, 12);
    EXPECT_EQ(RecordingStatus::rowsBeforeBounds, 0);
    EXPECT_EQ(RecordingStatus::lastRow, 12);
    EXPECT_EQ(RecordingStatus::endRows, 12);
    EXPECT_EQ(RecordingStatus::states, (std::vector<int>{MVDA_CONNECTING, MVDA_FETCHING, MVDA_FETCHED}));
    EXPECT_EQ(RecordingStatus::deleted, 1);
    std::vector<std::string> before = Rows();

    RecordingStatus::Reset(5);
    EXPECT_FALSE(p->Refresh(ldb).Succeeded());
    EXPECT_EQ(RecordingStatus::lastRow, 4);
    EXPECT_EQ(RecordingStatus::states.back(), MVDA_CANCELLED);
    EXPECT_EQ(RecordingStatus::deleted, 1);
    EXPECT_EQ(Rows(), before);
}

// The first bounds of a query with measures come from the rows it sums up, before any grouping: they
// hold every row that comes (one row of sums over no row at all too), and no more than the maximum;
// the last bounds are the rows that came.
TEST_F(DataProviderTest, TheBoundsOfQueriesWithMeasuresHoldTheirRows) {
    MVDataProviderClient* p = Create();
    p->SetCallBackDAStatus(&RecordingStatus::Make);
    const struct {
        const char* text;
        long maximum; // 0 for none
    } cases[] = {
        {"result Measures.Quantity\nwhere Customers.Country = 'Nowhere'", 0},
        {"result Measures.Quantity", 0},
        {"result Customers.Country\nresult Measures.Quantity", 0},
        {"result Customers.Country\nresult Measures.Quantity\nwhere Customers.Country <> 'France'", 0},
        {"maxrows 2\nresult Customers.Customer\nresult Measures.Quantity", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        RecordingStatus::Reset(0);
        ASSERT_TRUE(Define(p, c.text));
        const long rows = (long)Rows().size();
        ASSERT_GT(rows, 0);
        EXPECT_GE(RecordingStatus::firstMaxRows, rows);
        EXPECT_EQ(RecordingStatus::rowsBeforeBounds, 0);
        if (c.maximum)
            EXPECT_LE(RecordingStatus::firstMaxRows, c.maximum);
        EXPECT_EQ(RecordingStatus::maxRows, rows);
        EXPECT_EQ(RecordingStatus::endRows, rows);
    }
}

// Results longer than one hand-over of rows: every row arrives, a maximum that cuts
// inside a hand-over keeps exactly its rows, and a cancel after several hand-overs
// keeps the previous result with no frame of the fetch left behind.
TEST_F(DataProviderTest, ResultsLongerThanOneHandOverArriveWholeAndACancelKeepsThePreviousOne) {
    MVDataProviderClient* p = Create();
    p->SetCallBackDAStatus(&RecordingStatus::Make);
    struct Case {
        const char* maxRows;
        size_t rows;
    } cases[] = {{"", 0}, {"maxrows 513\n", 513}, {"maxrows 598\n", 598}, {"maxrows 512\n", 512}};
    size_t all = 0;
    for (const Case& c : cases) {
        RecordingStatus::Reset(0);
        ASSERT_TRUE(Define(p, c.maxRows + std::string("result Time.Sale date\nresult Customers.Customer\nresult Products.Product\nresult Measures.Quantity"))) << c.maxRows;
        const size_t got = Rows().size();
        if (!c.rows) {
            all = got;
            ASSERT_GT(all, server::DataProvider::kRowsPerTake + 20) << "the universe has too few rows for this test";
            EXPECT_EQ(static_cast<long>(all), RecordingStatus::maxRows);
        } else {
            EXPECT_EQ(got, std::min(c.rows, all)) << c.maxRows;
        }
    }
    ASSERT_TRUE(Define(p, "result Time.Sale date\nresult Customers.Customer\nresult Products.Product\nresult Measures.Quantity"));
    std::vector<std::string> before = Rows();
    ASSERT_EQ(before.size(), all);
    RecordingStatus::Reset(static_cast<int>(server::DataProvider::kRowsPerTake) + 10);
    EXPECT_FALSE(p->Refresh(ldb).Succeeded());
    EXPECT_EQ(RecordingStatus::states.back(), MVDA_CANCELLED);
    EXPECT_EQ(Rows(), before);
    MVListMVString names;
    ASSERT_TRUE(ldb->GetFrameNames(names).Succeeded());
    ASSERT_EQ(names.GetCount(), 1);
    EXPECT_EQ(names.GetHead().str(), "DP1");
}

// A refresh that runs out of SQLite's memory at any point (fetching, writing the rows,
// replacing the result) either gives the whole new result or keeps the previous one,
// with no frame of the fetch left behind.
TEST_F(DataProviderTest, ARefreshShortOfMemoryKeepsThePreviousResultWhole) {
    const std::string file = server::OpenSessionUniverse(client.get(), universe)->GetDataPath().str();
    MVDataProviderClient* p = Create();
    // With a measure, and without one over the view and over a table (whose rows are made distinct
    // by the provider).
    for (const auto& [form, text] : {std::pair{Facts::View, "result Time.Sale date\nresult Customers.Customer\nresult Products.Product\nresult Measures.Quantity"},
                                     std::pair{Facts::View, "result Time.Sale date\nresult Customers.Customer\nresult Products.Product"},
                                     std::pair{Facts::Table, "result Time.Sale date\nresult Customers.Customer\nresult Products.Product"}}) {
    MakeFacts(file, form);
    ASSERT_TRUE(Define(p, text));
    const std::vector<std::string> before = Rows();
    ASSERT_GT(before.size(), server::DataProvider::kRowsPerTake);
    for (sqlite3_int64 room = 64 * 1024; room <= 8 * 1024 * 1024; room += room / 4) {
        SCOPED_TRACE(std::string(FactsName(form)) + ": " + text + " in " + std::to_string(room));
        const sqlite3_int64 previous = sqlite3_hard_heap_limit64(sqlite3_memory_used() + room);
        const bool ok = p->Refresh(ldb).Succeeded();
        sqlite3_hard_heap_limit64(previous);
        EXPECT_EQ(Rows(), before) << (ok ? "refreshed" : "failed");
        MVListMVString names;
        ASSERT_TRUE(ldb->GetFrameNames(names).Succeeded());
        EXPECT_EQ(names.GetCount(), 1);
        if (names.GetCount() > 0)
            EXPECT_EQ(names.GetHead().str(), "DP1");
    }
    }
}

// Odd cells of the universe's data come into the result as what they can be: a date
// that is no day of the calendar is a null, as is a number that is no number, and the
// rest of the result still arrives.
TEST_F(DataProviderTest, OddCellsOfTheUniverseBecomeNullsNotAFailedRefresh) {
    auto u = server::OpenSessionUniverse(client.get(), universe);
    struct Case {
        const char* date;
        const char* year; // as the result shows it; empty for a null
    } cases[] = {
        {"2023-02-30", ""}, {"2023-04-31", ""}, {"2100-02-29", ""}, {"0000-06-01", ""},
        {"2000-02-29", "2000"}, {"9999-12-31", "9999"}, {"0001-01-01", "1"},
    };
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(u->GetDataPath().str().c_str(), &db), SQLITE_OK);
        for (size_t i = 0; i < std::size(cases); ++i) {
            const std::string sql = "UPDATE sales SET sale_date = '" + std::string(cases[i].date) + "', quantity = " +
                                    std::to_string(900001 + i) + " WHERE id = " + std::to_string(i + 1);
            ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        }
        sqlite3_close(db);
    }
    MVDataProviderClient* p = Create();
    ASSERT_TRUE(Define(p, "result Time.Sale date\nresult Measures.Quantity"));
    const std::vector<std::string> rows = Rows();
    EXPECT_GT(rows.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].date);
        const std::string quantity = std::to_string(900001 + i) + ".00";
        EXPECT_NE(std::find(rows.begin(), rows.end(), std::string(cases[i].year) + "|" + quantity), rows.end());
    }
}

TEST_F(DataProviderTest, PromptsBecomeVariablesAskedAtRefresh) {
    MVDataProviderClient* p = Create();
    // Defined without a fetch, so the variable has to come from the definition alone.
    ASSERT_TRUE(Define(p,
                       "result Customers.City\nwhere Customers.Country = prompt('Which country?')\n"
                       "sort Customers.City",
                       false));
    MVVariableServer* vars = p->GetVariableServer();
    ASSERT_NE(vars, nullptr);
    // The text of the question is the name of the variable.
    MVStdVariable* v = vars->GetVariable("Which country?");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->GetState(), MVStdVariable::StateUnresolved);
    EXPECT_TRUE(v->IsMultiValued());

    // Unresolved: the person is asked; several values make a list.
    driver.AddStep(MVDialogStep::Type(kPrompt, 1002, "France; Italy"));
    // Button 1 accepts the answer and button 2, used further down, refuses it. The steps are laid
    // out before Refresh because the dialog opens and closes inside that call.
    driver.AddStep(MVDialogStep::Click(kPrompt, 1));
    ASSERT_TRUE(p->Refresh(ldb).Succeeded());
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Lyon", "Paris", "Turin"}));
    v = vars->GetVariable("Which country?");
    EXPECT_EQ(v->GetState(), MVStdVariable::StateAnswered);
    EXPECT_EQ(v->GetValueCount(), 2);

    // Answered (as after the application resolved it): no one is asked.
    v->RemoveAllValues();
    v->AddValue("Portugal");
    ASSERT_TRUE(p->Refresh(ldb).Succeeded());
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Porto"}));

    // Reset for a new walk and refused: the refresh fails and keeps the rows.
    vars->BeginResolve(1);
    driver.AddStep(MVDialogStep::Click(kPrompt, 2));
    EXPECT_FALSE(p->Refresh(ldb).Succeeded());
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Porto"}));

    // An answer the query cannot use fails the refresh and is asked for again.
    ASSERT_TRUE(Define(p, "result Customers.City\nwhere Time.Year = prompt('Year?')", false));
    // Time.Year is a number, so this text is accepted by the dialog but refused when the statement
    // is built.
    driver.AddStep(MVDialogStep::Type(kPrompt, 1002, "last year"));
    driver.AddStep(MVDialogStep::Click(kPrompt, 1));
    EXPECT_FALSE(p->Refresh(ldb).Succeeded());
    // If the bad answer stayed in force, later refreshes would fail the same way and never ask.
    EXPECT_EQ(vars->GetVariable("Year?")->GetState(), MVStdVariable::StateUnresolved);
    driver.AddStep(MVDialogStep::Type(kPrompt, 1002, "1995"));
    driver.AddStep(MVDialogStep::Click(kPrompt, 1));
    EXPECT_TRUE(p->Refresh(ldb).Succeeded());

    // A prompt the query no longer has is no longer a variable.
    ASSERT_TRUE(Define(p, "result Customers.City", false));
    // The variables follow the new definition, so the names of both earlier queries must be gone.
    EXPECT_EQ(vars->GetVariable("Which country?"), nullptr);
    EXPECT_EQ(vars->GetVariable("Year?"), nullptr);
}

// The cubes share one frame, with their columns side by side and their rows one after the other. A
// cube fills its own columns and leaves the others null. Here four categories and one row for
// Italy make five rows.
TEST_F(DataProviderTest, CubesFillTheirOwnColumnsAndRows) {
    MVDataProviderClient* p = Create();
    ASSERT_TRUE(Define(p, "result Products.Category\nsort Products.Category\ncube\nresult Customers.Country\n"
                          "result Measures.Quantity\nwhere Customers.Country = 'Italy'"));
    EXPECT_EQ(p->GetNumberOfCubes(), 2);
    MVDPColumnList columns;
    p->GetDPColumns(columns);
    std::vector<long> cubes;
    // GetNext returns the column at pos and moves pos on; pos is null after the last one, which
    // ends the loop.
    for (MVPosition pos = columns.GetHeadPosition(); pos;) {
        long n = 0;
        columns.GetNext(pos).GetFrameCubeNumber(n);
        cubes.push_back(n);
    }
    // Cubes are numbered from 1: the category belongs to the first, the country and the quantity
    // to the second.
    EXPECT_EQ(cubes, (std::vector<long>{1, 2, 2}));
    std::vector<std::string> rows = Rows();
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], "Decoration||");
    // The seven characters are the empty category cell, the country and the bars around it; the
    // quantity after them is left unchecked.
    EXPECT_EQ(rows[4].substr(0, 7), "|Italy|");
}

// Definition, universe, partial flag, columns and answers must all come back from the file. They
// are checked before the reopened provider fetches, so none of them can come from a new fetch.
TEST_F(DataProviderTest, TheStoredDefinitionOpensAgain) {
    MVDataProviderClient* p = Create();
    ASSERT_TRUE(Define(
        p, "maxrows 2\nresult Customers.Customer\nwhere Customers.Country = prompt('Country?')", false));
    p->GetVariableServer()->GetVariable("Country?")->AddValue("Germany");
    // Marked as answered by hand, so the refresh opens no dialog; none is scripted.
    p->GetVariableServer()->GetVariable("Country?")->SetState(MVStdVariable::StateAnswered);
    ASSERT_TRUE(p->Refresh(ldb).Succeeded());
    ASSERT_TRUE(p->StoreIntoStorage().Succeeded());
    // The commit comes after the provider has written its storage, so that it takes in what was
    // written.
    ASSERT_TRUE(TRUE == container->Commit());
    // The provider works on a storage of this container, so it is released before the container is
    // closed.
    ASSERT_TRUE(Release(p));
    EXPECT_FALSE(Release(p)) << "a client is released once";
    container->Close();

    container = MVContainer::Open(filePath().c_str(), MV_CNT_READWRITE, 0, 0);
    ASSERT_NE(container, nullptr);
    // The earlier storage pointer went with the closed container, so it has to be fetched anew.
    storage = container->OpenStorage("#DP#1");
    MVDataProviderClient* again = Send(MVMsgDPC::Open, storage);
    ASSERT_NE(again, nullptr);
    // GetDefinition and GetUniverseID are reached through the server's own class. A null here
    // would mean that another kind of client was made.
    auto* provider = dynamic_cast<server::DataProvider*>(again);
    ASSERT_NE(provider, nullptr);
    EXPECT_EQ(provider->GetDefinition()->ToText(),
              "maxrows 2\nresult Customers.Customer\nwhere Customers.Country = prompt('Country?')\n");
    EXPECT_EQ(provider->GetUniverseID(), universe);
    MVBool partial = FALSE;
    again->IsLastFetchPartial(partial);
    // Germany has more than two customers, so the stored fetch was cut by maxrows 2.
    EXPECT_EQ(partial, TRUE);
    MVDPColumnList columns;
    again->GetDPColumns(columns);
    ASSERT_EQ(columns.GetCount(), 1);
    MVString shown;
    columns.GetHead().GetColumnNameLong(shown);
    EXPECT_EQ(shown.str(), "Customer");
    MVStdVariable* v = again->GetVariableServer()->GetVariable("Country?");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->GetValueAt(0).str(), "Germany");
    // The answer read from the file is used, so the refresh needs no scripted dialog.
    ASSERT_TRUE(again->Refresh(ldb).Succeeded());
    EXPECT_EQ(Rows().size(), 2u);
}

TEST_F(DataProviderTest, ADamagedStorageDoesNotOpen) {
    MVContainerObject* object = storage->CreateObject("DEFINITION");
    MVOutputStream* out = object->GetWriteStream();
    // The object has the right name but sixteen bytes of plain text in it, so Open finds it and
    // must fail while reading.
    out->WriteNBytes("not a definition", 16);
    // The stream goes back to its object and the object to the storage before Open reads the same
    // place.
    object->ReleaseStream(out);
    storage->ReleaseObject(object);
    EXPECT_EQ(Send(MVMsgDPC::Open, storage), nullptr);
    EXPECT_EQ(Send(MVMsgDPC::Create, nullptr), nullptr) << "a provider needs its storage";
}

} // namespace

namespace {

// A request of the previous version from its fields (tag first), with a data file
// beside it; answers the data file's path.
std::string WriteRequest(const std::filesystem::path& folder, const std::string& name,
                         const std::vector<std::string>& fields, bool withEnd = true) {
    std::filesystem::create_directories(folder);
    // The fields follow the leading mark, each after a 0x1F, and a last field "&" closes the
    // request. With withEnd false that field is missing, which gives a request that was cut off.
    std::string text = "REQ31";
    for (const std::string& f : fields)
        text += "\x1F" + f;
    if (withEnd)
        text += "\x1F&";
    // Binary mode keeps the bytes as they are. The stream is a temporary that closes at the end of
    // the statement, so the file is complete before a provider opens it.
    std::ofstream(folder / (name + ".REQ"), std::ios::binary) << text;
    std::ofstream(folder / (name + ".REP"), std::ios::binary) << "saved rows";
    // A provider that is given this path finds the request by its equal base name in the same
    // folder.
    return (folder / (name + ".REP")).string();
}

} // namespace

TEST_F(DataProviderTest, ARequestFileOfThePreviousVersionBecomesTheDefinition) {
    const auto folder = home.path() / "old";
    // The first character gives the kind of a field. As the expected query shows, R becomes a
    // result object, and C with the K after it becomes a condition, with the operator behind 0x1E.
    // The fields that begin with $ and a quote leave no trace in the query.
    const std::string data = WriteRequest(folder, "Q1",
                                          {"$Sales", "\"Old report", "RCustomers.Country", "RMeasures.Revenue",
                                           "CCustomers.Country\x1E=", "KFrance"});
    auto* p = static_cast<server::DataProvider*>(Create());
    ASSERT_NE(p, nullptr);
    // The path is passed where a query text would stand, and the provider tells the two apart.
    ASSERT_TRUE(Define(p, data)) << p->GetLastError();
    EXPECT_EQ(*p->GetDefinition(), QueryDefinition::Parse("result Customers.Country\nresult Measures.Revenue\n"
                                                          "where Customers.Country = 'France'"));
    std::vector<std::string> rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].substr(0, 7), "France|");

    // The request itself may be named too; its prompts become the provider's variables.
    WriteRequest(folder, "Q2", {"$Sales", "RCustomers.City", "CCustomers.City\x1E=", "PWhich city?"});
    // Defined without a fetch, so the prompt becomes a variable and no dialog opens.
    ASSERT_TRUE(Define(p, (folder / "Q2.REQ").string(), false)) << p->GetLastError();
    ASSERT_NE(p->GetVariableServer()->GetVariable("Which city?"), nullptr);
}

// A request whose constant and prompt hold line breaks converts into a stored query
// that opens again.
TEST_F(DataProviderTest, ARequestWithLineBreaksInItsTextsIsStoredAndOpensAgain) {
    const auto folder = home.path() / "old";
    const std::string data = WriteRequest(folder, "Q3",
                                          {"$Sales", "RCustomers.Country", "CCustomers.Country\x1E=",
                                           "KFrance\r\nor not", "CCustomers.City\x1E=", "PWhich\ncity?"});
    auto* p = static_cast<server::DataProvider*>(Create());
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(Define(p, data, false)) << p->GetLastError();
    const QueryDefinition converted = *p->GetDefinition();
    ASSERT_EQ(converted.cubes[0].conditions.size(), 2u);
    EXPECT_EQ(converted.cubes[0].conditions[0].operand.text, "France\r\nor not");
    ASSERT_TRUE(p->StoreIntoStorage().Succeeded()) << p->GetLastError();
    ASSERT_TRUE(TRUE == container->Commit());
    ASSERT_TRUE(Release(p));
    container->Close();

    container = MVContainer::Open(filePath().c_str(), MV_CNT_READWRITE, 0, 0);
    ASSERT_NE(container, nullptr);
    storage = container->OpenStorage("#DP#1");
    MVDataProviderClient* again = Send(MVMsgDPC::Open, storage);
    ASSERT_NE(again, nullptr);
    auto* provider = dynamic_cast<server::DataProvider*>(again);
    ASSERT_NE(provider, nullptr);
    EXPECT_EQ(*provider->GetDefinition(), converted);
}

TEST_F(DataProviderTest, ARequestFileThatCannotBeReadOrDoesNotFitIsRefused) {
    const auto folder = home.path() / "old";
    struct Case {
        std::string path;
        const char* reason; // a part of the reason given
    } cases[] = {
        {(folder / "Missing.REP").string(), "does not exist"},
        {folder.string(), "does not exist"},
        {WriteRequest(folder, "NoEnd", {"$Sales", "RCustomers.Country"}, false), "cannot be read"},
        {WriteRequest(folder, "NoResult", {"$Sales"}), "no result object"},
        {WriteRequest(folder, "Unknown", {"$Sales", "RCustomers.Nowhere"}), "Nowhere"},
        {WriteRequest(folder, "NoClass", {"$Sales", "RCountry"}), "no class"},
        {WriteRequest(folder, "Semicolon", {"$Sales", "RCustomers.Country;x"}), "cannot be stored"},
        {WriteRequest(folder, "Between", {"$Sales", "RCustomers.Country", "CCustomers.Country\x1E" "between",
                                          "KA\x1EZ"}),
         "operator"},
        {WriteRequest(folder, "Object", {"$Sales", "RCustomers.Country", "CCustomers.Country\x1E=", "OCustomers.City"}),
         "constant or a prompt"},
    };
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "Lonely.REP") << "saved rows";
    auto* p = static_cast<server::DataProvider*>(Create());
    ASSERT_NE(p, nullptr);
    for (const Case& c : cases) {
        EXPECT_FALSE(Define(p, c.path)) << c.path;
        EXPECT_NE(p->GetLastError().find(c.reason), std::string::npos) << c.path << ": " << p->GetLastError();
        EXPECT_FALSE(p->GetDefinition().has_value()) << c.path;
    }
    EXPECT_FALSE(Define(p, (folder / "Lonely.REP").string()));
    EXPECT_NE(p->GetLastError().find("no request beside"), std::string::npos);

    // A defined provider keeps its query when a request is refused.
    ASSERT_TRUE(Define(p, "result Customers.Country"));
    EXPECT_FALSE(Define(p, cases[3].path));
    EXPECT_EQ(*p->GetDefinition(), QueryDefinition::Parse("result Customers.Country"));
}

TEST_F(DataProviderTest, ColumnsTakeNewLocalDatabaseNamesAndTheFrameFollows) {
    MVDataProviderClient* p = Create();
    ASSERT_TRUE(Define(p, "result Customers.Country\nresult Measures.Revenue"));
    const std::vector<std::string> rows = Rows();
    // Columns count from 0, so this renames the revenue.
    ASSERT_TRUE(p->SetLDBColumnName(1, "DP1.12").Succeeded());
    EXPECT_FALSE(p->SetLDBColumnName(0, "DP1.12").Succeeded()); // taken by the other column
    // With two columns, index 2 is past the last one.
    EXPECT_FALSE(p->SetLDBColumnName(2, "DP1.13").Succeeded());
    EXPECT_FALSE(p->SetLDBColumnName(0, "").Succeeded());
    MVDPColumnList columns;
    p->GetDPColumns(columns);
    std::vector<std::string> names;
    for (MVPosition pos = columns.GetHeadPosition(); pos;) {
        MVString name;
        columns.GetNext(pos).GetLDBColumnName(name);
        names.push_back(name.str());
    }
    // The first column keeps the name it was given at the fetch, so the refused calls changed
    // nothing.
    EXPECT_EQ(names, (std::vector<std::string>{"C1", "DP1.12"}));
    MVFrame* frame = nullptr;
    ASSERT_TRUE(ldb->OpenFrame("DP1", frame).Succeeded());
    EXPECT_NE(frame->GetColumn(MVString("DP1.12")), nullptr);
    // The old name finds nothing, so the column was renamed and not added a second time.
    EXPECT_EQ(frame->GetColumn(MVString("C2")), nullptr);
    EXPECT_EQ(Rows(), rows);
    // Refreshed again, the result keeps the new names.
    ASSERT_TRUE(p->Refresh(nullptr).Succeeded());
    EXPECT_EQ(Rows(), rows);
}

namespace {

// A workbook variable as the host makes it: never prompted, its values read from the
// "cells" at each resolve.
struct CellVariable : MVStdVariable {
    static inline std::map<std::string, std::string> cells;
    CellVariable() : MVStdVariable(1) {}
    MVStdVariable* Copy() const override { return new CellVariable(*this); }
    MVBool ShouldBePrompted() override { return FALSE; }
    MVSuccess Resolve(MVBusClient*) override {
        auto it = cells.find(GetName().str());
        if (it == cells.end())
            return MVSuccess(0);
        AddValue(MVString(it->second));
        return MVSuccess(1);
    }
};

// The host's service 3: a workbook variable of the record's reference.
long WorkbookServices(unsigned long code, MVListMVString&, void* data) {
    if (code != 3 || !data)
        return 0;
    auto* record = static_cast<server::WorkbookVariableRecord*>(data);
    CellVariable v;
    v.SetName(*record->reference);
    record->client->GetVariableServer()->AddVariable(&v);
    return 1;
}

} // namespace

// A converted request handed over in its text form: its sorts apply, and its operands
// retyped into workbook references are answered from the workbook at every refresh,
// never asked.
TEST_F(DataProviderTest, AConvertedRequestKeepsItsSortsAndItsWorkbookOperands) {
    const std::string request = std::string("REQ31") + "\x1F$Sales" + "\x1FRCustomers.Country" +
                                "\x1FRMeasures.Revenue" + "\x1F" "CCustomers.Country\x1E<>" + "\x1F" "ESheet1!C3" +
                                "\x1FSCustomers.Country\x1E" "D" + "\x1F&";
    CellVariable::cells = {{"Sheet1!C3", "France"}};
    auto* p = static_cast<server::DataProvider*>(Create());
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(Define(p, request)); // without the host's services there is no workbook
    EXPECT_NE(p->GetLastError().find("host"), std::string::npos) << p->GetLastError();

    p->SetCallBackQP(&WorkbookServices);
    ASSERT_TRUE(Define(p, request)) << p->GetLastError();
    EXPECT_EQ(*p->GetDefinition(), QueryDefinition::Parse("result Customers.Country\nresult Measures.Revenue\n"
                                                          "where Customers.Country <> prompt('Sheet1!C3')\n"
                                                          "sort Customers.Country desc"));
    std::vector<std::string> rows = Rows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].substr(0, 15), "United Kingdom|"); // sorted descending, France left out

    // The cell changes: the next refresh reads it again.
    CellVariable::cells["Sheet1!C3"] = "United Kingdom";
    ASSERT_TRUE(p->Refresh(nullptr).Succeeded()) << p->GetLastError();
    rows = Rows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[3].substr(0, 7), "France|");
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const std::string& r) { return r.rfind("United", 0) == 0; }), 0);

    // Cells that cannot be read fail the refresh with the reason.
    CellVariable::cells.clear();
    EXPECT_FALSE(p->Refresh(nullptr).Succeeded());
    EXPECT_NE(p->GetLastError().find("Sheet1!C3"), std::string::npos) << p->GetLastError();
}


// A query without measures lists the distinct combinations of its objects as SQLite's DISTINCT
// gives them, in its order, whether the provider or SQLite makes them distinct; the first bounds of
// the progress hold the rows that come, and the last count them exactly.
TEST_F(DataProviderTest, QueriesWithoutMeasuresGiveSqlitesDistinctRowsWhateverTheSource) {
    struct Case {
        const char* text;
        const char* sql; // SQLite's own answer
        bool ordered;
        MVBool partial;
    } cases[] = {
        {"result Customers.Country", "SELECT DISTINCT country FROM sales_facts", false, FALSE},
        {"result Customers.Country\nresult Customers.City\nsort Customers.Country desc\nsort Customers.City asc",
         "SELECT DISTINCT country, city FROM sales_facts ORDER BY country DESC, city ASC", true, FALSE},
        {"result Customers.City\nresult Time.Year\nwhere Customers.Country <> 'France'\nwhere Time.Year >= 1994\n"
         "sort Customers.City\nsort Time.Year desc",
         "SELECT DISTINCT city, year FROM sales_facts WHERE country <> 'France' AND year >= 1994 "
         "ORDER BY city ASC, year DESC",
         true, FALSE},
        {"maxrows 3\nresult Customers.City\nsort Customers.City desc",
         "SELECT DISTINCT city FROM sales_facts ORDER BY city DESC LIMIT 3", true, TRUE},
        {"maxrows 2\nresult Customers.Country\nwhere Customers.Country <> 'Italy'",
         "SELECT DISTINCT country FROM sales_facts WHERE country <> 'Italy' LIMIT 2", false, TRUE},
        {"maxrows 8\nresult Customers.City", "SELECT DISTINCT city FROM sales_facts", false, FALSE},
        // Sorted by an object it does not show: SQLite sorts each city's first row as read, not the
        // city's latest year.
        {"result Customers.City\nsort Time.Year desc", "SELECT DISTINCT city FROM sales_facts ORDER BY year DESC",
         true, FALSE},
    };
    auto u = server::OpenSessionUniverse(client.get(), universe);
    const std::string file = u->GetDataPath().str();
    MVDataProviderClient* p = Create();
    p->SetCallBackDAStatus(&RecordingStatus::Make);
    for (Facts form : {Facts::View, Facts::Table, Facts::NocaseTable}) {
        MakeFacts(file, form);
        EXPECT_EQ(FoundHere(file), form == Facts::Table) << FactsName(form);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(FactsName(form)) + ": " + c.text);
            RecordingStatus::Reset(0);
            ASSERT_TRUE(Define(p, c.text));
            const std::vector<std::string> expected = DirectRows(file, c.sql), rows = Rows();
            ASSERT_GT(expected.size(), 1u);
            EXPECT_EQ(c.ordered ? rows : Sorted(rows), c.ordered ? expected : Sorted(expected));
            EXPECT_EQ(RecordingStatus::maxRows, (long)rows.size());
            EXPECT_GE(RecordingStatus::firstMaxRows, (long)rows.size());
            EXPECT_EQ(RecordingStatus::rowsBeforeBounds, 0);
            EXPECT_EQ(RecordingStatus::endRows, (long)rows.size());
            MVBool partial = -1;
            ASSERT_TRUE(p->IsLastFetchPartial(partial).Succeeded());
            EXPECT_EQ(partial, c.partial);
        }
        // Several cubes, each made distinct on its own.
        SCOPED_TRACE(FactsName(form));
        RecordingStatus::Reset(0);
        ASSERT_TRUE(Define(p, "result Products.Category\nsort Products.Category\ncube\nresult Customers.Country\n"
                              "sort Customers.Country desc\nwhere Customers.Country <> 'France'"));
        std::vector<std::string> expected;
        for (const std::string& r : DirectRows(file, "SELECT DISTINCT category FROM sales_facts ORDER BY category"))
            expected.push_back(r + "|");
        for (const std::string& r : DirectRows(file, "SELECT DISTINCT country FROM sales_facts WHERE country <> "
                                                     "'France' ORDER BY country DESC"))
            expected.push_back("|" + r);
        EXPECT_EQ(Rows(), expected);
        EXPECT_EQ(RecordingStatus::maxRows, (long)expected.size());
        EXPECT_GE(RecordingStatus::firstMaxRows, (long)expected.size());
        EXPECT_EQ(RecordingStatus::rowsBeforeBounds, 0);
    }
}

// More repeats than the provider's pass may go over, met once the first rows are written: those
// are dropped and SQLite's DISTINCT fetches the rows again, also after a cube done here whose rows
// come again; the rows are SQLite's and the last bounds count them.
TEST_F(DataProviderTest, ManyRepeatsGiveSqlitesDistinctRows) {
    auto u = server::OpenSessionUniverse(client.get(), universe);
    const std::string file = u->GetDataPath().str();
    MakeFacts(file, Facts::Table);
    ASSERT_TRUE(FoundHere(file));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    Exec(db, "BEGIN");
    for (int i = 0; i < 14; ++i)
        Exec(db, "INSERT INTO sales_facts SELECT * FROM sales_facts WHERE (SELECT count(*) FROM sales_facts) < 70000");
    Exec(db, "COMMIT");
    sqlite3_close(db);
    ASSERT_GT(DirectRows(file, "SELECT country FROM sales_facts").size(), 70000u);
    MVDataProviderClient* p = Create();
    p->SetCallBackDAStatus(&RecordingStatus::Make);
    const struct {
        const char* text;
        const char* sql;
    } cases[] = {
        {"result Customers.Country", "SELECT DISTINCT country FROM sales_facts"},
        {"result Customers.Country\nresult Customers.City\nsort Customers.Country desc",
         "SELECT DISTINCT country, city FROM sales_facts ORDER BY country DESC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        RecordingStatus::Reset(0);
        ASSERT_TRUE(Define(p, c.text));
        const std::vector<std::string> expected = DirectRows(file, c.sql), rows = Rows();
        ASSERT_GT(expected.size(), 1u);
        EXPECT_EQ(rows, expected);
        EXPECT_EQ(RecordingStatus::maxRows, (long)rows.size());
        EXPECT_GE(RecordingStatus::firstMaxRows, (long)rows.size());
        EXPECT_EQ(RecordingStatus::rowsBeforeBounds, 0);
        EXPECT_EQ(RecordingStatus::endRows, (long)rows.size());
    }
    RecordingStatus::Reset(0);
    ASSERT_TRUE(Define(p, "result Customers.City\nwhere Customers.Country = 'France'\nsort Customers.City\ncube\n"
                          "result Customers.Country"));
    std::vector<std::string> expected;
    for (const std::string& r :
         DirectRows(file, "SELECT DISTINCT city FROM sales_facts WHERE country = 'France' ORDER BY city"))
        expected.push_back(r + "|");
    for (const std::string& r : DirectRows(file, "SELECT DISTINCT country FROM sales_facts"))
        expected.push_back("|" + r);
    EXPECT_EQ(Rows(), expected);
    EXPECT_EQ(RecordingStatus::maxRows, (long)expected.size());
    EXPECT_EQ(RecordingStatus::endRows, (long)expected.size());
}

// Another writer changing the data between the bounds and the fetch changes neither: both read the
// data as it was when the bounds were counted, so they hold the rows that arrive.
TEST_F(DataProviderTest, TheCountAndTheRowsComeFromOneSnapshotOfTheData) {
    auto u = server::OpenSessionUniverse(client.get(), universe);
    const std::string file = u->GetDataPath().str();
    MVDataProviderClient* p = Create();
    p->SetCallBackDAStatus(&RecordingStatus::Make);
    int added = 0;
    for (Facts form : {Facts::View, Facts::Table}) {
        MakeFacts(file, form);
        for (const char* journal : {"WAL", "DELETE"}) {
            SCOPED_TRACE(std::string(FactsName(form)) + ", journal " + journal);
            sqlite3* writer = nullptr;
            ASSERT_EQ(sqlite3_open(file.c_str(), &writer), SQLITE_OK);
            Exec(writer, std::string("PRAGMA journal_mode = ") + journal);
            const std::string country = "Atlantis " + std::to_string(++added);
            const std::string insert =
                form == Facts::View
                    ? "INSERT INTO customers(name, city, country) VALUES ('New', 'Nowhere', '" + country +
                          "'); INSERT INTO sales(sale_date, customer_id, product_id, quantity, amount) "
                          "SELECT '2024-01-01', last_insert_rowid(), min(id), 1, 1.0 FROM products"
                    : "INSERT INTO sales_facts(sale_id, year, country) VALUES (100000, 2024, '" + country + "')";
            int written = -1;
            RecordingStatus::Reset(0);
            RecordingStatus::onBounds = [&] {
                written = sqlite3_exec(writer, ("BEGIN; " + insert + "; COMMIT").c_str(), nullptr, nullptr, nullptr);
                if (written != SQLITE_OK)
                    sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
            };
            ASSERT_TRUE(Define(p, "result Customers.Country"));
            RecordingStatus::onBounds = nullptr;
            // In WAL mode the writer goes ahead past the snapshot; otherwise it must wait for it.
            EXPECT_EQ(written, std::string(journal) == "WAL" ? SQLITE_OK : SQLITE_BUSY);
            std::vector<std::string> rows = Rows();
            EXPECT_EQ(RecordingStatus::maxRows, (long)rows.size());
            EXPECT_GE(RecordingStatus::firstMaxRows, (long)rows.size());
            EXPECT_EQ(RecordingStatus::rowsBeforeBounds, 0);
            EXPECT_EQ(RecordingStatus::lastRow, (long)rows.size());
            EXPECT_EQ(std::count(rows.begin(), rows.end(), country), 0);
            // The next refresh sees what was written.
            ASSERT_TRUE(p->Refresh(ldb).Succeeded());
            rows = Rows();
            EXPECT_EQ(std::count(rows.begin(), rows.end(), country), written == SQLITE_OK ? 1 : 0);
            EXPECT_EQ(RecordingStatus::maxRows, (long)rows.size());
            EXPECT_GE(RecordingStatus::firstMaxRows, (long)rows.size());
            EXPECT_EQ(RecordingStatus::rowsBeforeBounds, 0);
            Exec(writer, "PRAGMA journal_mode = DELETE");
            sqlite3_close(writer);
        }
    }
}

// Several cubes of which one is left to SQLite's DISTINCT (a sort by an object not shown) and the
// other made distinct here, in either order: each cube's rows in its own columns, and the bounds
// of the progress are the rows that come.
TEST_F(DataProviderTest, ACubeLeftToSqliteBesideOneDoneHereKeepsItsColumnsAndTheBounds) {
    auto u = server::OpenSessionUniverse(client.get(), universe);
    const std::string file = u->GetDataPath().str();
    MakeFacts(file, Facts::Table);
    ASSERT_TRUE(FoundHere(file));
    MVDataProviderClient* p = Create();
    p->SetCallBackDAStatus(&RecordingStatus::Make);
    const char* kLeft = "result Customers.City\nsort Time.Year desc";
    const char* kLeftSql = "SELECT DISTINCT city FROM sales_facts ORDER BY year DESC";
    const char* kHere = "result Customers.Country\nresult Products.Category\nsort Customers.Country desc\n"
                        "sort Products.Category";
    const char* kHereSql = "SELECT DISTINCT country, category FROM sales_facts ORDER BY country DESC, category ASC";
    for (bool leftFirst : {true, false}) {
        SCOPED_TRACE(leftFirst ? "the cube left to SQLite first" : "the cube done here first");
        RecordingStatus::Reset(0);
        ASSERT_TRUE(Define(p, leftFirst ? std::string(kLeft) + "\ncube\n" + kHere : std::string(kHere) + "\ncube\n" + kLeft));
        std::vector<std::string> expected;
        auto left = [&] {
            for (const std::string& r : DirectRows(file, kLeftSql))
                expected.push_back(leftFirst ? r + "||" : "||" + r);
        };
        auto here = [&] {
            for (const std::string& r : DirectRows(file, kHereSql))
                expected.push_back(leftFirst ? "|" + r : r + "|");
        };
        if (leftFirst) {
            left();
            here();
        } else {
            here();
            left();
        }
        EXPECT_EQ(Rows(), expected);
        EXPECT_EQ(RecordingStatus::maxRows, (long)expected.size());
        EXPECT_GE(RecordingStatus::firstMaxRows, (long)expected.size());
        EXPECT_EQ(RecordingStatus::rowsBeforeBounds, 0);
        EXPECT_EQ(RecordingStatus::endRows, (long)expected.size());
    }
}

// An index made by another connection once the provider has found the table without one, before
// the rows are fetched: the fetch reads the data, and the schema, as they were when the count
// began, so the rows come in the order SQLite's DISTINCT gave without the index.
TEST_F(DataProviderTest, AnIndexMadeDuringTheFetchChangesNeitherTheRowsNorTheirOrder) {
    auto u = server::OpenSessionUniverse(client.get(), universe);
    const std::string file = u->GetDataPath().str();
    MakeFacts(file, Facts::Table);
    ASSERT_TRUE(FoundHere(file));
    const std::vector<std::string> expected = DirectRows(file, "SELECT DISTINCT city, country FROM sales_facts");
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &writer), SQLITE_OK);
    Exec(writer, "PRAGMA journal_mode = WAL");
    MVDataProviderClient* p = Create();
    p->SetCallBackDAStatus(&RecordingStatus::Make);
    RecordingStatus::Reset(0);
    int written = -1;
    RecordingStatus::onBounds = [&] {
        written = sqlite3_exec(writer, "CREATE INDEX late ON sales_facts(country DESC, city DESC)", nullptr, nullptr,
                               nullptr);
    };
    ASSERT_TRUE(Define(p, "result Customers.City\nresult Customers.Country"));
    RecordingStatus::onBounds = nullptr;
    EXPECT_EQ(written, SQLITE_OK);
    EXPECT_EQ(Rows(), expected);
    EXPECT_EQ(RecordingStatus::maxRows, (long)expected.size());
    EXPECT_GE(RecordingStatus::firstMaxRows, (long)expected.size());
    EXPECT_EQ(RecordingStatus::rowsBeforeBounds, 0);
    // With the index, SQLite's DISTINCT reads in its order.
    EXPECT_NE(DirectRows(file, "SELECT DISTINCT city, country FROM sales_facts"), expected) << "the case is wrong";
    Exec(writer, "DROP INDEX IF EXISTS late; PRAGMA journal_mode = DELETE");
    sqlite3_close(writer);
}

namespace {

struct ObjectSpec {
    const char* name;
    const char* expression;
    const char* type;
};

// A universe of one class, named as the universe, over one table or view of its own data file,
// allowed to ann. Its identifier, as the user's universe list gives it.
MVUniqueUniverseID AddOneClassUniverse(Client& client, const char* name, const char* dataFile, const char* table,
                                       const std::vector<ObjectSpec>& dimensions,
                                       const std::vector<ObjectSpec>& measures) {
    server::UniverseSpec spec;
    spec.domain = "Demo";
    spec.name = name;
    spec.longName = name;
    spec.dataFile = dataFile;
    auto item = [&](const char* kind, const ObjectSpec& object) {
        server::UniverseItemSpec i;
        i.className = *kind == 'c' ? "" : name;
        i.kind = kind;
        i.name = object.name;
        i.expression = object.expression;
        i.sourceTable = *kind == 'c' ? "" : table;
        i.dataType = object.type;
        spec.items.push_back(i);
    };
    item("class", {name, "", "text"});
    for (const ObjectSpec& d : dimensions)
        item("dimension", d);
    for (const ObjectSpec& m : measures)
        item("measure", m);
    server::AllowUniverse(server::AddUniverse(spec), "ann");
    MVUserUniverseManager* m = client->GetSession()->GetUniverseManager();
    m->BeginUse(client.get());
    MVUniqueUniverseID id;
    MVUniverseInfoList* list = m->GetUniverseList();
    for (int i = 0; list && i < list->GetSize(); ++i)
        if (list->GetAt(i)->GetUniverseName().str() == name)
            id = list->GetUniqueIDAt(i);
    m->EndUse();
    return id;
}

// A universe over a table of its own whose objects hold what a designer may write: a dimension
// that sums up its rows, a condition that names a result by its alias, a condition that draws
// lots. Its identifier, as the user's universe list gives it.
MVUniqueUniverseID AddOddUniverse(Client& client, int rows = 400) {
    const std::filesystem::path data = server::UniverseDataDir() / "odd.db";
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(data.string().c_str(), &db), SQLITE_OK);
    Exec(db, "CREATE TABLE t(a INTEGER, b TEXT); WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c "
             "WHERE i < " + std::to_string(rows) + ") INSERT INTO t SELECT i % 40, 'b' || (i % 3) FROM c");
    sqlite3_close(db);
    return AddOneClassUniverse(client, "Odd", "odd.db", "t",
                               {{"A", "t.a", "number"},
                                {"B", "t.b", "text"},
                                {"Top", "max(t.a)", "number"},
                                {"Doubled", "t.a * 2 AS doubled", "number"},
                                {"By alias", "doubled", "number"},
                                {"Coin", "abs(random()) % 2", "number"},
                                {"Parsed", "CASE WHEN t.a > 30 THEN json(t.b) ELSE t.a END", "text"},
                                {"Row", "t.rowid", "number"}},
                               {{"Total", "SUM(t.a)", "number"}});
}

} // namespace

// Objects whose SQL SQLite takes as it stands: the rows are those of SQLite's own statement, and
// the first bounds hold them, also where a dimension sums up every row into one, and where a
// condition names a result by its alias (which a count of the table alone does not know).
TEST_F(DataProviderTest, OddObjectsGiveSqlitesRowsAndBoundsThatHoldThem) {
    universe = AddOddUniverse(client);
    ASSERT_TRUE(universe.IsValid());
    const std::string file = (server::UniverseDataDir() / "odd.db").string();
    MVDataProviderClient* p = Create();
    p->SetCallBackDAStatus(&RecordingStatus::Make);
    const struct {
        const char* text;
        const char* sql; // SQLite's own statement of the same rows
    } cases[] = {
        {"result Odd.Top\nwhere Odd.A > 100", "SELECT DISTINCT max(t.a) FROM t WHERE t.a > 100"},
        {"result Odd.Top\nresult Odd.B\nwhere Odd.B = 'none'", "SELECT DISTINCT max(t.a), t.b FROM t WHERE t.b = 'none'"},
        {"result Odd.Doubled\nwhere Odd.By alias > 60", "SELECT DISTINCT t.a * 2 AS doubled FROM t WHERE doubled > 60"},
        {"result Odd.Doubled\nwhere Odd.By alias > 60\nsort Odd.By alias desc",
         "SELECT DISTINCT t.a * 2 AS doubled FROM t WHERE doubled > 60 ORDER BY doubled DESC"},
        {"result Odd.B\nresult Odd.Total\nwhere Odd.A < 0", "SELECT t.b, SUM(t.a) FROM t WHERE t.a < 0 GROUP BY t.b"},
        {"result Odd.Total\nwhere Odd.A < 0", "SELECT SUM(t.a) FROM t WHERE t.a < 0"},
        {"result Odd.B\nresult Odd.Total\nwhere Odd.Total > 1000\nwhere Odd.A < 30\nsort Odd.Total",
         "SELECT t.b, SUM(t.a) FROM t WHERE t.a < 30 GROUP BY t.b HAVING SUM(t.a) > 1000 ORDER BY SUM(t.a)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        RecordingStatus::Reset(0);
        ASSERT_TRUE(Define(p, c.text));
        const std::vector<std::string> expected = DirectRows(file, c.sql);
        EXPECT_EQ(Rows(), expected);
        EXPECT_GE(RecordingStatus::firstMaxRows, (long)expected.size());
        EXPECT_EQ(RecordingStatus::rowsBeforeBounds, 0);
        EXPECT_EQ(RecordingStatus::endRows, (long)expected.size());
    }
}

// The source failing part way, once rows are written, whether the provider or SQLite makes the
// rows distinct: the refresh fails, the old result stays whole, and the status object is idle.
TEST_F(DataProviderTest, ASourceFailingPartWayKeepsThePreviousResult) {
    universe = AddOddUniverse(client);
    ASSERT_TRUE(universe.IsValid());
    const std::string file = (server::UniverseDataDir() / "odd.db").string();
    MVDataProviderClient* p = Create();
    p->SetCallBackDAStatus(&RecordingStatus::Make);
    const struct {
        const char* text;
        bool rowsFirst; // rows come before the failure (SQLite sorts every row before the first)
    } cases[] = {
        {"result Odd.Parsed", true},
        {"result Odd.Parsed\nsort Odd.B", false},
        {"result Odd.A\ncube\nresult Odd.Parsed", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        Exec(db, "UPDATE t SET b = '[1]'");
        RecordingStatus::Reset(0);
        ASSERT_TRUE(Define(p, c.text));
        const std::vector<std::string> before = Rows();
        ASSERT_FALSE(before.empty());
        // Not JSON from the 231st row on, the first whose value is read as JSON after the change.
        Exec(db, "UPDATE t SET b = 'not json' WHERE rowid > 200");
        sqlite3_close(db);
        RecordingStatus::Reset(0);
        EXPECT_FALSE(p->Refresh(ldb).Succeeded());
        if (c.rowsFirst)
            EXPECT_GT(RecordingStatus::lastRow, 0) << "the failure came before any row";
        EXPECT_EQ(RecordingStatus::states.back(), MVDA_IDLE);
        EXPECT_EQ(Rows(), before);
        MVFrame* frame = nullptr;
        EXPECT_FALSE(ldb->OpenFrame(server::DataProvider::kFetchFrameName, frame).Succeeded() && frame);
    }
}

// More repeats than the provider's pass may go over, in each of two cubes: the fetch starts again
// with SQLite's DISTINCT for the first cube, then for the second. A maximum at the distinct rows'
// number is no partial fetch; a cancel in any pass keeps the previous result.
TEST_F(DataProviderTest, FetchesStartedAgainKeepTheMaximumAndTheCancel) {
    universe = AddOddUniverse(client, 70000);
    ASSERT_TRUE(universe.IsValid());
    const std::string file = (server::UniverseDataDir() / "odd.db").string();
    MVDataProviderClient* p = Create();
    p->SetCallBackDAStatus(&RecordingStatus::Make);
    std::vector<std::string> all;
    for (const std::string& r : DirectRows(file, "SELECT DISTINCT a FROM t"))
        all.push_back(r + "|");
    for (const std::string& r : DirectRows(file, "SELECT DISTINCT b FROM t"))
        all.push_back("|" + r);
    ASSERT_EQ(all.size(), 43u);
    const struct {
        long maximum;
        size_t first, second; // rows of each cube
        MVBool partial;
    } cases[] = {{0, 40, 3, FALSE}, {40, 40, 3, FALSE}, {39, 39, 3, TRUE}, {3, 3, 3, TRUE}, {2, 2, 2, TRUE}};
    for (const auto& c : cases) {
        SCOPED_TRACE("maximum " + std::to_string(c.maximum));
        RecordingStatus::Reset(0);
        ASSERT_TRUE(Define(p, "maxrows " + std::to_string(c.maximum) + "\nresult Odd.A\ncube\nresult Odd.B"));
        std::vector<std::string> expected(all.begin(), all.begin() + (long)c.first);
        expected.insert(expected.end(), all.begin() + 40, all.begin() + 40 + (long)c.second);
        EXPECT_EQ(Rows(), expected);
        MVBool partial = -1;
        ASSERT_TRUE(p->IsLastFetchPartial(partial).Succeeded());
        EXPECT_EQ(partial, c.partial);
        EXPECT_GE(RecordingStatus::firstMaxRows, (long)expected.size());
        EXPECT_EQ(RecordingStatus::rowsBeforeBounds, 0);
        EXPECT_EQ(RecordingStatus::maxRows, (long)expected.size());
        EXPECT_EQ(RecordingStatus::endRows, (long)expected.size());
    }
    RecordingStatus::Reset(0);
    ASSERT_TRUE(Define(p, "result Odd.A\ncube\nresult Odd.B"));
    const std::vector<std::string> before = Rows();
    // The cancel is asked at each row written: 40 in the first pass, 40 + 3 in the second (SQLite's
    // rows of the first cube, then the provider's of the second) and 43 in the third.
    ASSERT_EQ(RecordingStatus::asked, 126);
    for (int at : {1, 40, 41, 80, 81, 83, 84, 126}) {
        SCOPED_TRACE("cancelled at the row " + std::to_string(at));
        RecordingStatus::Reset(at);
        EXPECT_FALSE(p->Refresh(ldb).Succeeded());
        EXPECT_EQ(RecordingStatus::states.back(), MVDA_CANCELLED);
        EXPECT_EQ(RecordingStatus::deleted, 1);
        EXPECT_EQ(Rows(), before);
    }
    RecordingStatus::Reset(127);
    EXPECT_TRUE(p->Refresh(ldb).Succeeded()) << "the cancel came after the last row";
    EXPECT_EQ(Rows(), all);
}

// Rows read ahead of the frame in several batches, from the provider's distinct rows and from
// SQLite's: every row in SQLite's order, a maximum inside a batch keeps exactly its rows, and a
// cancel at a row of any batch (the reader waiting for room, or still reading) keeps the previous
// result with no frame of the fetch left behind.
TEST_F(DataProviderTest, RowsReadAheadInBatchesKeepTheirOrderTheMaximumAndTheCancel) {
    universe = AddOddUniverse(client, 70000);
    ASSERT_TRUE(universe.IsValid());
    const std::string file = (server::UniverseDataDir() / "odd.db").string();
    MVDataProviderClient* p = Create();
    p->SetCallBackDAStatus(&RecordingStatus::Make);
    for (const char* sort : {"", "\nsort Odd.A"}) {
        SCOPED_TRACE(*sort ? "left to SQLite" : "distinct here");
        const std::string text = std::string("result Odd.Row\nresult Odd.B") + sort;
        const std::vector<std::string> all =
            DirectRows(file, std::string("SELECT DISTINCT t.rowid, t.b FROM t") + (*sort ? " ORDER BY t.a" : ""));
        ASSERT_EQ(all.size(), 70000u);
        RecordingStatus::Reset(0);
        ASSERT_TRUE(Define(p, "maxrows 9000\n" + text));
        EXPECT_EQ(Rows(), std::vector<std::string>(all.begin(), all.begin() + 9000));
        MVBool partial = -1;
        ASSERT_TRUE(p->IsLastFetchPartial(partial).Succeeded());
        EXPECT_EQ(partial, TRUE);
        RecordingStatus::Reset(0);
        ASSERT_TRUE(Define(p, text));
        EXPECT_EQ(Rows(), all);
        EXPECT_EQ(RecordingStatus::endRows, 70000);
        EXPECT_EQ(RecordingStatus::rowsBeforeBounds, 0);
        const std::vector<std::string> before = Rows();
        for (int at : {1, 8192, 8193, 30000, 70000}) {
            SCOPED_TRACE("cancelled at the row " + std::to_string(at));
            RecordingStatus::Reset(at);
            EXPECT_FALSE(p->Refresh(ldb).Succeeded());
            EXPECT_EQ(RecordingStatus::states.back(), MVDA_CANCELLED);
            EXPECT_EQ(RecordingStatus::lastRow, at - 1);
            EXPECT_EQ(Rows(), before);
            MVFrame* frame = nullptr;
            EXPECT_FALSE(ldb->OpenFrame(server::DataProvider::kFetchFrameName, frame).Succeeded() && frame);
        }
    }
}

namespace {

// A universe over a view of rows without end (as good as: more than any count gets through), whose
// objects are a number and one that fails from the 101st row on.
MVUniqueUniverseID AddEndlessUniverse(Client& client) {
    const std::filesystem::path data = server::UniverseDataDir() / "endless.db";
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(data.string().c_str(), &db), SQLITE_OK);
    Exec(db, "DROP VIEW IF EXISTS v; CREATE VIEW v AS WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c "
             "WHERE i < 1000000000000) SELECT i AS a FROM c");
    sqlite3_close(db);
    return AddOneClassUniverse(client, "Endless", "endless.db", "v",
                               {{"A", "v.a", "number"},
                                {"Broken", "CASE WHEN v.a > 100 THEN json('not json') ELSE v.a END", "text"}},
                               {});
}

} // namespace

// A fetch waits for nothing it no longer needs: the count of its bounds once its rows are read,
// cancelled or failed, nor the rows read ahead once cancelled. A maximum over a source too long to
// count gives its rows, a cancel stops the fetch (also while the rows read ahead wait for a row that
// never comes), and a failure fails it, each at once.
TEST_F(DataProviderTest, AFetchWaitsForNothingItNoLongerNeeds) {
    universe = AddEndlessUniverse(client);
    ASSERT_TRUE(universe.IsValid());
    MVDataProviderClient* p = Create();
    p->SetCallBackDAStatus(&RecordingStatus::Make);
    RecordingStatus::Reset(0);
    ASSERT_TRUE(Define(p, "maxrows 5\nresult Endless.A"));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"1.00", "2.00", "3.00", "4.00", "5.00"}));
    MVBool partial = -1;
    ASSERT_TRUE(p->IsLastFetchPartial(partial).Succeeded());
    EXPECT_EQ(partial, TRUE);
    EXPECT_EQ(RecordingStatus::rowsBeforeBounds, 0);
    EXPECT_GE(RecordingStatus::firstMaxRows, 5);
    EXPECT_EQ(RecordingStatus::maxRows, 5);
    EXPECT_EQ(RecordingStatus::endRows, 5);
    EXPECT_EQ(RecordingStatus::states, (std::vector<int>{MVDA_CONNECTING, MVDA_FETCHING, MVDA_FETCHED}));
    const std::vector<std::string> before = Rows();

    RecordingStatus::Reset(3);
    EXPECT_FALSE(p->Refresh(ldb).Succeeded());
    EXPECT_EQ(RecordingStatus::states.back(), MVDA_CANCELLED);
    EXPECT_EQ(Rows(), before);

    // The reader has gone on past the cancelled row, into a row that never comes.
    ASSERT_TRUE(Define(p, "result Endless.A\nwhere Endless.A < 6", false));
    RecordingStatus::Reset(3);
    EXPECT_FALSE(p->Refresh(ldb).Succeeded());
    EXPECT_EQ(RecordingStatus::states.back(), MVDA_CANCELLED);
    EXPECT_EQ(Rows(), before);

    RecordingStatus::Reset(0);
    ASSERT_TRUE(Define(p, "result Endless.Broken", false));
    EXPECT_FALSE(p->Refresh(ldb).Succeeded());
    EXPECT_EQ(RecordingStatus::states.back(), MVDA_IDLE);
    EXPECT_EQ(Rows(), before);
    MVFrame* frame = nullptr;
    EXPECT_FALSE(ldb->OpenFrame(server::DataProvider::kFetchFrameName, frame).Succeeded() && frame);
}
