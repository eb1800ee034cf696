// The whole refresh of a query range: a user logged in through the manager, a query
// over a wide universe written once into the sheet, then refreshed again and again
// (the data provider's fetch, the local result database and the column writing).
#include "BenchData.h"
#include "BenchExcel.h"
#include "BenchMeasure.h"
#include "BenchSizes.h"

#include "lx4/addin/Manager.h"
#include "lx4/addin/StatusBar.h"
#include "lx4/excel/RangeStore.h"
#include "lx4/settings/CredentialScrambling.h"
#include "lx4/settings/LXOptions.h"
#include "lx4/settings/NBStrategy.h"

#include <almanac/MVRegisterySection.h>
#include <conduit/BusClient.h>
#include <plinth/MVFileManager.h>
#include <plinth/MVModule.h>
#include <server/Home.h>
#include <server/Server.h>
#include <server/Setup.h>
#include <tally/MVVariableServer.h>
#include <win32/platform.h>

#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>

namespace {

using namespace bench;
namespace fs = std::filesystem;

// A system home of its own, set as LX4_HOME while the benchmark runs.
class BenchHome {
public:
    // Keeps the earlier LX4_HOME, if there was one, then points the variable at a new temporary
    // folder. The folder exists and the variable is set before the server creates its home and
    // installs its handlers, so keep this order.
    BenchHome()
    {
        if (const char* h = std::getenv("LX4_HOME"))
            m_previous = h;
        std::random_device rd;
        m_path = fs::temp_directory_path() / ("lx4bench-home-" + std::to_string(rd()));
        fs::create_directories(m_path);
        ::setenv("LX4_HOME", m_path.c_str(), 1);
        server::CreateHome();
        server::InstallHandlers();
    }
    ~BenchHome()
    {
        // An empty m_previous means the variable was not set before, so it is removed again rather
        // than set to an empty text.
        if (m_previous)
            ::setenv("LX4_HOME", m_previous->c_str(), 1);
        else
            ::unsetenv("LX4_HOME");
        std::error_code ec;
        // The error_code form reports a failed removal through ec instead of throwing out of the
        // destructor.
        fs::remove_all(m_path, ec);
    }

private:
    fs::path m_path;
    std::optional<std::string> m_previous;
};

// The universe "Bench/Wide" over that file, usable by the user.
void AddWideUniverse(unsigned columns, const std::string& user)
{
    // Describes one class, Wide, followed by one dimension for each table column. The item names
    // must match those in WideQueryText, and the data file's name must match the file the
    // benchmark writes into the universe data folder.
    server::UniverseSpec spec;
    spec.domain = "Bench";
    spec.name = "Wide";
    spec.longName = "Wide";
    spec.description = "Generated wide result";
    spec.dataFile = "wide.db";
    server::UniverseItemSpec cls;
    cls.kind = "class";
    cls.name = "Wide";
    spec.items.push_back(cls);
    for (unsigned c = 0; c < columns; ++c) {
        server::UniverseItemSpec item;
        item.className = "Wide";
        item.kind = "dimension";
        item.name = "C" + std::to_string(c + 1);
        item.expression = "wide." + ColumnName(c);
        item.sourceTable = "wide";
        // Whole numbers and decimals both become number. Column index 2, for example, gives the
        // item C3 over wide.c3 with the type text.
        item.dataType = ColumnType(c) == MVLDB_TEXT ? "text" : "number";
        spec.items.push_back(item);
    }
    // The universe is added first, because granting it to the user takes what AddUniverse returns.
    server::AllowUniverse(server::AddUniverse(spec), user);
}

// Writes one line per column in table order; two columns give the lines result Wide.C1 and result
// Wide.C2. The order matters to the benchmark's check, which looks for the last column at the
// right edge of the range.
std::string WideQueryText(unsigned columns)
{
    std::string text;
    for (unsigned c = 0; c < columns; ++c)
        text += "result Wide.C" + std::to_string(c + 1) + "\n";
    return text;
}

// The manager of a logged-in user, as the add-in makes it at open, with the library
// parts it needs started; everything undone at the end.
class LoggedInManager {
public:
    // Starts the parts in the order in which they depend on each other: modules, variables, bus
    // client, manager, settings, login. A failure sets error and returns instead of throwing, so
    // the object still counts as constructed and its destructor undoes whatever was started.
    // Callers must test error before using manager, which may be null.
    LoggedInManager(const std::string& user, const std::string& password)
    {
        // The add-in's resource modules, from the source tree unless told otherwise.
        ::setenv("LX4_RESOURCES", LX4_SOURCE_DIR "/resources", 0);
        lx4::win32::ReloadRegistry();
        // The second module is not tried when the first fails. Its slots then keep their initial
        // nulls, by which the destructor knows to skip them.
        if (!MVLoadModule(MVString("lx4res"), &m_modules[0][0], &m_modules[0][1]) ||
            !MVLoadModule(MVString("sqlmv"), &m_modules[1][0], &m_modules[1][1])) {
            error = "resource modules: " + MVGetLastModuleError().str();
            return;
        }
        m_variables = bool(MVVariablesInit());
        // The plus sign turns the lambda into a plain function pointer.
        client = MVBusCreateClient(6, 1, +[] { return 1; }, 1);
        if (client == nullptr) {
            error = "no bus client";
            return;
        }
        manager = new LXManager(client);
        // The global pointer is set before the login, so code reached from Login can already find
        // the manager through it.
        g_pLXManager = manager;
        // The section objects belong to these pointers. They are released in reverse order, so
        // General goes before the Options section it was made from.
        std::unique_ptr<MVRegisterySection> options(MVPrfAppl_GetRootSection()->CreateSubSection("Options"));
        std::unique_ptr<MVRegisterySection> general(options->CreateSubSection("General"));
        general->SetLongValue("Auto Login", 1);
        // Login receives no name or password as arguments, so the scrambled credentials are put
        // into the settings before it is called.
        general->SetStringValue("User", ScrambleCredential(MVString(user)));
        general->SetStringValue("Password", ScrambleCredential(MVString(password)));
        general->SetLongValue("Session Mode", 1);
        // Both are required: a zero code from Login and a manager that reports itself logged in.
        if (manager->Login(1) != 0 || manager->IsLoggedIn() != 1)
            error = "the login failed";
    }
    // Undoes the constructor's work from the top down. The open query, the folder and the stored
    // ranges go while the manager still exists; the manager goes before the client it was built
    // on, and the modules go last. The null tests and m_variables let it run after a constructor
    // that stopped early.
    ~LoggedInManager()
    {
        if (manager != nullptr && manager->GetCurrentQuery() != nullptr)
            manager->CloseCurrentQuery(0);
        if (folder != nullptr)
            MVFileManager::Instance()->DestroyDirectory(folder);
        LXRangeStore::Clear();
        delete manager;
        // Cleared so that the global does not keep pointing at the deleted manager.
        g_pLXManager = nullptr;
        if (client != nullptr)
            MVBusDeleteClient(client, 0);
        if (m_variables)
            MVVariablesTerm();
        // A module is unloaded when either of its two pointers was set.
        for (auto& slot : m_modules)
            if (slot[0] != nullptr || slot[1] != nullptr)
                MVUnloadModule(slot[0], slot[1]);
        lx4::win32::ReloadRegistry();
    }

    std::string error;
    MVBusClient* client = nullptr;
    LXManager* manager = nullptr;
    // Null until the benchmark assigns it after the login; from then on the destructor destroys
    // the directory.
    MVDirectory* folder = nullptr;

private:
    void* m_modules[2][2] = {};
    bool m_variables = false;
};

// The stored range of the first query written.
DynamicRangeStruct* FirstRange()
{
    // Clearing first makes Load fill an empty list, so the search sees only what is stored. The
    // entry returned stays in the store's list, and callers do not delete it.
    LXRangeStore::Clear();
    LXRangeStore::Load();
    for (POSITION pos = LXRangeStore::AllRanges.GetHeadPosition(); pos;) {
        auto* entry = static_cast<DynamicRangeStruct*>(LXRangeStore::AllRanges.GetNext(pos));
        if (entry->Properties.QueryRef == 1)
            return entry;
    }
    return nullptr;
}

// The peer: the table's rows exported as CSV the way the sqlite3 shell does it, the
// SQLite API stepping the same SELECT and putting each value's text into a buffer.
void AppendCsvField(std::string& out, const char* text, int size)
{
    // Quotes are added only around a field with a comma, a quote or a line break, and the scan
    // ends at the first one found. Quotes inside are doubled, so the three characters a"b become
    // the six characters "a""b".
    bool quote = false;
    for (int i = 0; i < size && !quote; ++i)
        quote = text[i] == ',' || text[i] == '"' || text[i] == '\n' || text[i] == '\r';
    if (!quote) {
        out.append(text, size_t(size));
        return;
    }
    out += '"';
    for (int i = 0; i < size; ++i) {
        if (text[i] == '"')
            out += '"';
        out += text[i];
    }
    out += '"';
}

// The table file is written once, before the timing. Each iteration then opens it, exports all
// rows and closes it again, so opening and preparing are part of the peer's time.
void BM_RefreshBaselineSqliteCsv(benchmark::State& state)
{
    const unsigned rows = Rows(state), columns = Columns(state);
    ScratchFolder folder;
    const fs::path file = folder.file("wide.db");
    std::string error;
    if (!WriteSqliteTable(file, rows, columns, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::string select = TableSelect(columns);
    // Declared outside the loop so that later iterations can reuse its memory. After the loop it
    // still holds the last export, whose size becomes the bytes counter.
    std::string csv;
    IterationTimes times;
    ResetPeakMemory();
    for (auto _ : state) {
        times.Start();
        sqlite3* db = nullptr;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
            sqlite3_prepare_v2(db, select.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            state.SkipWithError("the table cannot be read");
            return;
        }
        csv.clear();
        for (unsigned c = 0; c < columns; ++c) {
            const char* name = sqlite3_column_name(stmt, int(c));
            csv += c ? "," : "";
            AppendCsvField(csv, name, int(std::strlen(name)));
        }
        csv += '\n';
        unsigned read = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (unsigned c = 0; c < columns; ++c) {
                if (c)
                    csv += ',';
                // The text is fetched before sqlite3_column_bytes is called, because fetching
                // converts numbers to text and the size must be that of the converted form. An SQL
                // NULL gives a null pointer and leaves the field empty.
                const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, int(c)));
                if (text != nullptr)
                    AppendCsvField(csv, text, sqlite3_column_bytes(stmt, int(c)));
            }
            csv += '\n';
            ++read;
        }
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        benchmark::DoNotOptimize(csv.data());
        times.Stop();
        // The loop above ends on an error just as it does after the last row, so the count is what
        // tells a full export from a broken one.
        if (read != rows) {
            state.SkipWithError("the export stopped early");
            return;
        }
    }
    // Recorded under the name and size that the refresh benchmark looks up afterwards.
    RecordPeer("sqlite_csv", state, times.Median());
    state.counters["bytes"] = double(csv.size());
    ReportMemory(state, std::uint64_t(fs::file_size(file)));
    CountCells(state);
}

// Sets up a home, a user, a universe, Excel and a logged-in manager, writes the query into the
// sheet once, and then times only refreshes of the stored range. The locals are destroyed in
// reverse order: the manager goes while Excel is still there, and the home goes last. Keep home,
// session and login declared in this order.
void BM_RefreshQueryRange(benchmark::State& state)
{
    const unsigned rows = Rows(state), columns = Columns(state);
    BenchHome home;
    std::string error;
    // Needs the home to exist already, since the data folder is asked of the server.
    if (!WriteSqliteTable(server::UniverseDataDir() / "wide.db", rows, columns, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::string user = "bench", password = "bench-" + std::to_string(std::random_device()());
    // The user is added before the rights and the universe are granted by name.
    server::AddUser(user, password);
    server::GrantAllRights(user);
    AddWideUniverse(columns, user);

    ExcelSession session;
    if (!session.error().empty()) {
        state.SkipWithError(session.error().c_str());
        return;
    }
    // The range store is static and outlives a single benchmark run, so entries left from an
    // earlier size are dropped before this one starts.
    LXRangeStore::Clear();
    LoggedInManager login(user, password);
    if (!login.error.empty()) {
        state.SkipWithError(login.error.c_str());
        return;
    }
    LXManager* manager = login.manager;
    manager->SetDAStatusFactory(LX4CreateDAStatusbar);
    LXOptions* options = manager->GetOptions();
    // Ranges keep their size on a refresh of the same rows; no question, no message box.
    options->SetNimbrelDefaultStrategy(NB_PREDEFINED_CELLS);
    options->SetNimbrelRowStrategy(2);
    options->SetNimbrelColumnStrategy(2);
    options->SetErrorDisplayMessages(FALSE);
    if (manager->SetupDirectories() != 0 || manager->GetDirectoryLXY() == nullptr) {
        state.SkipWithError("the query folders cannot be set up");
        return;
    }
    fs::path folderPath = fs::path(manager->GetDirectoryLXY()->GetFullName().str()) / "Bench" / "Wide";
    fs::create_directories(folderPath);
    // Handing the directory to login makes its destructor remove it, also on the early returns
    // below.
    login.folder = MVFileManager::Instance()->CreateDirectory(MVString(folderPath.string()), FALSE);
    MVUniqueUniverseID id = manager->GetUniverseID(manager->FindUniverse("Bench", "Wide", 1));
    // The query is written from the selected cell. The checks on A2 and on the last cell below
    // count from A1, so they hold only with this selection.
    if (!session.excel().Select("A1")) {
        state.SkipWithError("the first cell cannot be selected");
        return;
    }
    // Names the stage for the error text. Each later stage runs only while code is 0 and changes
    // step only when it fails; a save that returns 5 reads as: the query cannot be saved, code 5.
    // Creating the query and resolving its universe share the word made.
    const char* step = "made";
    int code = manager->CreateQueryWithParameter(login.folder, MVString("Wide"), 0,
                                                 MVString(WideQueryText(columns)), id, 0);
    if (code == 0 && manager->ResolveCurrentQueryUniverse() == nullptr)
        code = -1;
    if (code == 0 && (code = manager->RefreshCurrentQuery()) != 0)
        step = "fetched";
    if (code == 0 && (code = manager->SaveCurrentQuery()) != 0)
        step = "saved";
    if (code == 0 && (code = manager->OutputCurrentQuery(1)) != 0)
        step = "written";
    // The query is closed on success and on failure alike, before the code is examined, so no
    // early return leaves it open.
    if (manager->IsQueryOpen())
        manager->CloseCurrentQuery(code == 0 ? 1 : 0);
    if (code != 0) {
        state.SkipWithError(("the query cannot be " + std::string(step) + ", code " + std::to_string(code)).c_str());
        return;
    }
    // A refresh that is not allowed returns 0 and does nothing: the first one must
    // write over a cell changed beforehand.
    bool checked = false;
    if (!session.excel().Type("A2", "stale")) {
        state.SkipWithError("the first result cell cannot be changed");
        return;
    }
    // The size of the SQLite file is what the peak memory is divided by for peak_x_sqlite.
    const std::uint64_t tableBytes = fs::file_size(server::UniverseDataDir() / "wide.db");
    IterationTimes times;
    ResetPeakMemory();
    for (auto _ : state) {
        times.Start();
        // The range is looked up anew in each iteration, inside the timed span, so reloading the
        // store counts towards the refresh time.
        DynamicRangeStruct* range = FirstRange();
        if (range == nullptr) {
            state.SkipWithError("the query range is not stored");
            return;
        }
        code = manager->RefreshRange(range);
        times.Stop();
        if (code != 0) {
            state.SkipWithError(("the refresh failed, code " + std::to_string(code)).c_str());
            return;
        }
        // Only the first refresh is checked, since the stale text is typed just once. The checks
        // come after Stop and so stay out of the median used for the ratio.
        if (!checked) {
            checked = true;
            if (session.excel().Cell("A2").text == "stale") {
                state.SkipWithError("the refresh did not write the range");
                return;
            }
            // Every row fetched and written: the header row, then the rows.
            const std::string last = ColumnLetters(columns) + std::to_string(rows + 1);
            // With 512 rows and 16 columns this is cell P513: row 1 holds the header, so the last
            // row lies one further down.
            if (session.excel().Cell(last).text.empty()) {
                state.SkipWithError(("the result stops before " + last).c_str());
                return;
            }
        }
    }
    ReportMemory(state, tableBytes);
    // Finds a peer time only when the CSV export ran with the same rows and columns, so the sizes
    // in both registrations below must stay equal.
    ReportRatio(state, times, "sqlite_csv");
    CountCells(state);
}

} // namespace

// A query range refuses a result past row 16383 or column 256 counted from its first
// cell before the header row, so the largest range written at A1 holds 16382 rows
// under its header by 255 columns.
BENCHMARK(BM_RefreshBaselineSqliteCsv)->Args({512, 16})->Args({4096, 64})->Args({16382, 16})->Unit(benchmark::kMillisecond);
// Three iterations give the peer a true middle value at the largest size, while the refresh runs
// there once and is its own median.
BENCHMARK(BM_RefreshBaselineSqliteCsv)->Args({16382, 255})->Iterations(3)->Unit(benchmark::kMillisecond);
// Registered after the CSV export, whose medians must be recorded by the time this one reports its
// ratio.
BENCHMARK(BM_RefreshQueryRange)->Args({512, 16})->Args({4096, 64})->Args({16382, 16})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshQueryRange)->Args({16382, 255})->Iterations(1)->Unit(benchmark::kMillisecond);
