// The host program end to end: set up the demo home, open the add-in with the demo
// user logged in automatically, and close it; a setup mistake is reported, not hidden.
#include "lx4/settings/CredentialScrambling.h"

#include <gtest/gtest.h>
#include <win32/windows.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// What one run of the host left behind. The status keeps its -1 when there is no exit code to
// read, so a check for 0 fails and a check for non-zero passes.
struct HostRun {
    int status = -1;
    std::string output;
};

// Each test gets a home of its own and drives the host as a separate process through Host(). State
// passes from one run to the next through the files under home_, so the order of the Host() calls
// within a test matters: a setup or demo run has to come before the runs that build on it.
class HostTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running side by side apart, and the test's name does
        // the same for tests within one process.
        home_ = fs::temp_directory_path() /
                ("lx4-host-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was killed before TearDown may have left a folder of the same name, and its
        // files must not count as this test's.
        fs::remove_all(home_);
        fs::create_directories(home_);
        ::setenv("LX4_HOME", home_.c_str(), 1);
    }
    void TearDown() override {
        fs::remove_all(home_);
        // The input file lies beside the home, not in it, so HomeHolds() cannot come across a
        // password that a test passed on standard input.
        fs::remove(home_.string() + ".stdin");
    }

    // Runs the host with arguments, standard input from a file of that text.
    HostRun Host(const std::string& args, const std::string& input = "") {
        fs::path in = home_.string() + ".stdin";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the host starts to read it.
        std::ofstream(in) << input;
        // The line goes through the shell with args unquoted, so a test puts its own single quotes
        // around paths and odd values. Standard error joins standard output, so a message is found
        // whichever of the two it was written to. With no input given the file is empty, and a
        // host that reads it meets the end at once instead of waiting.
        std::string command = std::string(LX4_HOST_PROGRAM) + " --home '" + home_.string() + "' " + args +
                              " < '" + in.string() + "' 2>&1";
        HostRun run;
        FILE* pipe = ::popen(command.c_str(), "r");
        std::array<char, 512> buffer{};
        // A line longer than 511 characters arrives in several pieces, which the appending joins
        // again. Reading to the end before pclose also keeps the host from blocking on a full
        // pipe.
        while (pipe && std::fgets(buffer.data(), buffer.size(), pipe))
            run.output += buffer.data();
        // pclose gives a wait status, not an exit code: an exit with 3 arrives as 768 and
        // WEXITSTATUS makes it 3 again. The -1 used when popen failed does not count as a normal
        // exit either, so it ends up as status -1.
        int status = pipe ? ::pclose(pipe) : -1;
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }

    // The demo user's password, read back from its stored form in the machine registry.
    std::string DemoPassword() {
        // This reads the registry from the test process itself, not through the host. The host
        // gets the home by --home, while this process has it in LX4_HOME, set in SetUp.
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Morvane\\lx4 Appl Prefs\\Options\\General", 0, KEY_READ,
                          &key) != ERROR_SUCCESS)
            return "";
        // The value's bytes may come without a terminating zero. The zeroed buffer supplies one
        // for any value shorter than the buffer, so it can be read as a C string.
        char stored[64] = {};
        DWORD size = sizeof stored;
        LONG rc = RegQueryValueExA(key, "Password", nullptr, nullptr, reinterpret_cast<BYTE*>(stored), &size);
        RegCloseKey(key);
        // A missing key, a missing value or one too long for the buffer all give an empty string,
        // so callers check the result before they search for it.
        return rc == ERROR_SUCCESS ? UnscrambleCredential(stored).str() : "";
    }

    // True when some file of the home holds the text.
    bool HomeHolds(const std::string& text) {
        // Searches the raw bytes of each regular file at any depth. An empty text would be found
        // in the first file, so the text must not be empty.
        for (const auto& entry : fs::recursive_directory_iterator(home_)) {
            if (!entry.is_regular_file())
                continue;
            std::ifstream file(entry.path(), std::ios::binary);
            std::stringstream content;
            // For an empty file this insertion sets the stream's fail bit. That does no harm here,
            // since the stream is new for each file and str() still returns an empty string.
            content << file.rdbuf();
            if (content.str().find(text) != std::string::npos)
                return true;
        }
        return false;
    }

    fs::path home_;
};

TEST_F(HostTest, DemoSetupThenOpenLogsInAndClosesCleanly) {
    HostRun setup = Host("setup --demo");
    ASSERT_EQ(setup.status, 0) << setup.output;
    std::string password = DemoPassword();
    // This must stop the test, not just record a failure: an empty password is found in any text,
    // so the two searches at the end would fail for the wrong reason.
    ASSERT_GE(password.size(), 8u) << "the demo login is stored for automatic login";

    HostRun open = Host("open");
    EXPECT_EQ(open.status, 0) << open.output;
    EXPECT_NE(open.output.find("add-in opened"), std::string::npos) << open.output;
    EXPECT_NE(open.output.find("logged in: demo"), std::string::npos) << open.output;
    EXPECT_NE(open.output.find("toolbar: LX4"), std::string::npos) << open.output;
    EXPECT_NE(open.output.find("add-in closed"), std::string::npos) << open.output;
    // The open is run without any dialog steps, so a login dialog that appeared in spite of the
    // stored login would have nothing to answer it.
    EXPECT_EQ(open.output.find("dialog not answered"), std::string::npos) << open.output;
    // The password is kept only as a hash and in its stored form, never in clear.
    EXPECT_FALSE(HomeHolds(password));
    EXPECT_EQ(open.output.find(password), std::string::npos);
}

TEST_F(HostTest, DemoWritesAQueryThatTheBatchFormRefreshes) {
    HostRun demo = Host("demo");
    ASSERT_EQ(demo.status, 0) << demo.output;
    EXPECT_NE(demo.output.find("| Country"), std::string::npos) << demo.output;
    // The text stops after the colon, so this check fixes the name and the top left cell but
    // leaves the size of the result open.
    EXPECT_NE(demo.output.find("_LX4.1 =Sheet1!$A$1:"), std::string::npos) << demo.output;
    fs::path saved = home_ / "drive_c" / "LX4demo.xlsx";
    ASSERT_TRUE(fs::exists(saved));

    // The demo's query is the demo user's, and a second run starts over.
    EXPECT_TRUE(fs::exists(home_ / "users" / "demo" / "queries" / "Demo" / "Sales" / "Revenue by country.lxy"));
    HostRun again = Host("demo");
    EXPECT_EQ(again.status, 0) << again.output;

    // The batch form keeps nothing in the temporary folder: it works without one.
    const char* tmpdir = std::getenv("TMPDIR");
    // The value is copied because a later setenv may invalidate the pointer getenv returned.
    // Afterwards the pointer is only compared with null, to tell an unset variable from an empty
    // one.
    const std::string previousTmpdir = tmpdir ? tmpdir : "";
    ::setenv("TMPDIR", (home_ / "no-such-folder").c_str(), 1);
    // The host inherits the changed TMPDIR through popen. The test's own paths are unaffected,
    // since home_ was worked out in SetUp.
    HostRun refresh = Host("refresh '" + saved.string() + "'");
    // The variable is put back as soon as the run is over, because the next test's SetUp calls
    // temp_directory_path, which throws when TMPDIR names no folder. If it was unset before, it is
    // unset again, not left empty.
    if (tmpdir)
        ::setenv("TMPDIR", previousTmpdir.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    EXPECT_EQ(refresh.status, 0) << refresh.output;
    std::ifstream log(home_ / "drive_c" / "LX4.log");
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_NE(text.str().find("Refreshing all query ranges"), std::string::npos) << text.str();
}

// A file that cannot be opened gives an empty string, the same as an empty file, so a caller
// comparing contents first makes sure it has some.
std::string FileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

TEST_F(HostTest, BatchRefreshWithoutALoginFailsAndLeavesTheWorkbook) {
    ASSERT_EQ(Host("demo").status, 0);
    fs::path saved = home_ / "drive_c" / "LX4demo.xlsx";
    // Taken after the demo and before the password changes, so any later write that alters the
    // workbook shows up as a difference.
    const std::string before = FileBytes(saved);
    ASSERT_FALSE(before.empty());
    // The stored automatic login no longer holds.
    ASSERT_EQ(Host("user password demo", "Another-Pass-9\n").status, 0);

    HostRun refresh = Host("refresh '" + saved.string() + "'");
    EXPECT_NE(refresh.status, 0) << refresh.output;
    // The comparison is made inside EXPECT_TRUE so that a failure prints the short message and not
    // the bytes of two workbooks.
    EXPECT_TRUE(FileBytes(saved) == before) << "the workbook was saved again";
}

TEST_F(HostTest, BatchRefreshTakesTheWorkbookArgumentAsAPathOnly) {
    ASSERT_EQ(Host("demo").status, 0);
    fs::path saved = home_ / "drive_c" / "LX4demo.xlsx";
    // Inside the single quotes the shell keeps the line break, so the host receives one argument
    // of two lines. Taken as a path it names no file and the run fails. Taken as script text, its
    // second line would be an echo action of its own.
    HostRun refresh = Host("refresh '" + saved.string() + "\necho injected-line'");
    EXPECT_NE(refresh.status, 0) << refresh.output;
    // The search wants the words alone on a line, as an echo would print them. An error message
    // that repeats the path has "echo " in front of them and does not match.
    EXPECT_EQ(refresh.output.find("\ninjected-line\n"), std::string::npos) << refresh.output;
}

TEST_F(HostTest, BadRightNumbersAreNamed) {
    // The user has to exist, so that the runs below fail over the number and not over the name.
    ASSERT_EQ(Host("user add alice", "s3cret-Pass\n").status, 0);
    // The values go wrong in different ways: no digits at all, digits followed by a letter, a
    // negative number, and twenty digits, which is more than 64 bits hold. Each follows a
    // well-formed 106, so the message has to pick out the second number.
    for (const char* bad : {"abc", "12x", "-3", "99999999999999999999"}) {
        SCOPED_TRACE(bad);
        HostRun grant = Host(std::string("user grant alice 106 '") + bad + "'");
        EXPECT_NE(grant.status, 0);
        EXPECT_NE(grant.output.find(std::string("\"") + bad + "\""), std::string::npos) << grant.output;
        // The text of an exception from std::stol is often just the function's name, which would
        // tell the user nothing.
        EXPECT_EQ(grant.output.find("stol"), std::string::npos) << grant.output;
    }
}

TEST_F(HostTest, UsersAreAddedWithTheirPasswordFromStandardInput) {
    HostRun add = Host("user add alice", "s3cret-Pass\n");
    ASSERT_EQ(add.status, 0) << add.output;
    // Searched straight after the add, while the input file with the password still exists beside
    // the home.
    EXPECT_FALSE(HomeHolds("s3cret-Pass"));
    HostRun grant = Host("user grant alice 106 105");
    EXPECT_EQ(grant.status, 0) << grant.output;
    HostRun unknown = Host("user grant nobody 106");
    EXPECT_NE(unknown.status, 0);
    EXPECT_NE(unknown.output.find("nobody"), std::string::npos) << unknown.output;
}

TEST_F(HostTest, ScriptStopsAtTheFirstFailingAction) {
    ASSERT_EQ(Host("setup --demo").status, 0);
    fs::path script = home_ / "s.lx4s";
    std::ofstream(script) << "type A1 42\nprint A1\nfrobnicate\necho never\n";
    HostRun run = Host("run '" + script.string() + "'");
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.output.find("| 42 |"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("line 3: unknown action frobnicate"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("never"), std::string::npos);
}

// The query-range properties shown from a cell of the range: its Status tab is shown,
// and Cancel after a change leaves the name, the hidden sheet and the file as they were.
TEST_F(HostTest, QueryPropertiesShowsTheDialogAndCancelChangesNothing) {
    ASSERT_EQ(Host("demo").status, 0);
    fs::path saved = home_ / "drive_c" / "LX4demo.xlsx";
    fs::path query = home_ / "users" / "demo" / "queries" / "Demo" / "Sales" / "Revenue by country.lxy";
    auto content = [](const fs::path& path) {
        std::ifstream file(path, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    };
    const std::string queryBefore = content(query);
    fs::path script = home_ / "p.lx4s";
    // The dialog lines come before the run action because they are the answers lined up for the
    // dialog it shows. The cell is selected first, as the command works on the query range around
    // it.
    std::ofstream(script) << "open C:\\LX4demo.xlsx\n"
                             "select Sheet1!B3\n"
                             "dialog 4509 tab\n"
                             "dialog 4509 check 1232 off\n"
                             "dialog 4509 click 2\n"
                             "run LX_QueryProperties\n"
                             "names\n"
                             "echo done\n";
    HostRun run = Host("run '" + script.string() + "'");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("dialog not answered"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("unused"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("_LX4.1 =Sheet1!$A$1:"), std::string::npos) << run.output;
    // A script stops at its first failing action, so this last echo shows that the lines before it
    // got through.
    EXPECT_NE(run.output.find("done"), std::string::npos) << run.output;
    // The file is read afresh here, so this compares what is on disk after the run with what was
    // there before.
    EXPECT_EQ(content(query), queryBefore);
}

// A prompt answered by picking cells in the sheet: the picked cell's value answers the
// prompt, and the query's variables hold a workbook variable of that reference.
TEST_F(HostTest, PromptAnsweredByPickingCellsInTheSheet) {
    ASSERT_EQ(Host("setup --demo").status, 0);
    fs::path script = home_ / "pick.lx4s";
    // C3 gets its value before the prompt is answered from it. The two literals of the query text
    // join into a single script line, since the first has no line break at its end.
    std::ofstream(script) << "type Sheet1!C3 France\n"
                             "select Sheet1!E1\n"
                             "dialog 4501 select 1003 #0\n"
                             "dialog 4501 type 1009 Picked country\n"
                             "dialog 4501 click 1\n"
                             "dialog 7600 type 1002 result Customers.Country; result Measures.Revenue; "
                             "where Customers.Country = prompt('Which country?')\n"
                             "dialog 7600 click 1\n"
                             "dialog 7610 click 1006\n"
                             "dialog 7610 point Sheet1!$C$3\n"
                             "dialog 7610 click 1006\n"
                             "dialog 7610 click 1\n"
                             "run LX_NewQuery\n"
                             "print E1:F3\n";
    HostRun run = Host("run '" + script.string() + "'");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("dialog not answered"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("| France"), std::string::npos) << run.output;
    // C3 lies outside E1:F3, so the France found above comes from the query's result and not from
    // the typed cell. The absence of Germany shows that the prompt's condition limited the rows.
    EXPECT_EQ(run.output.find("| Germany"), std::string::npos) << run.output;
}

TEST_F(HostTest, RunReadsTheScriptFromStandardInput) {
    ASSERT_EQ(Host("setup --demo").status, 0);
    // A dash in place of the script's path makes the host take the script from standard input,
    // which Host() fills from its second argument.
    HostRun run = Host("run -", "type A1 42\nprint A1\n");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("| 42 |"), std::string::npos) << run.output;
    HostRun bad = Host("run -", "frobnicate\n");
    EXPECT_NE(bad.status, 0);
    EXPECT_NE(bad.output.find("standard input: line 1: unknown action frobnicate"), std::string::npos) << bad.output;
}

TEST_F(HostTest, ADamagedRegistryFileIsNamedOnceAtStartAndLeftAsItIs) {
    ASSERT_EQ(Host("setup --demo").status, 0);
    const fs::path hive = home_ / "registry" / "machine.reg";
    ASSERT_TRUE(fs::exists(hive));
    // The key line lacks its closing bracket and the line after it is no value. Binary mode writes
    // the line ends exactly as given, which the byte comparison further down relies on.
    const std::string damaged = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\r\nnot a value line\r\n";
    std::ofstream(hive, std::ios::binary | std::ios::trunc) << damaged;
    HostRun open = Host("open");
    const std::string notice = "the registry file " + hive.string() + " is damaged";
    size_t first = open.output.find(notice);
    // The test must stop here when the notice is missing: npos + 1 wraps round to 0, and the
    // second search would then say nothing about a repeat.
    ASSERT_NE(first, std::string::npos) << open.output;
    EXPECT_EQ(open.output.find(notice, first + 1), std::string::npos) << "said once:\n" << open.output;
    std::ifstream in(hive, std::ios::binary);
    std::stringstream now;
    now << in.rdbuf();
    EXPECT_EQ(now.str(), damaged);
    // A sound home says nothing of the kind.
    fs::remove(hive);
    EXPECT_EQ(Host("open").output.find("is damaged"), std::string::npos);
}

// The rows a script printed as a table, in order.
std::vector<std::string> TableLines(const std::string& output) {
    std::vector<std::string> lines;
    // getline drops the line end, so rows from two runs can be compared directly. Lines that do
    // not start with a bar, such as notes and names, are passed over.
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] == '|')
            lines.push_back(line);
    return lines;
}

// The check is run by the shell, which returns a non-zero status when the program is not found, so
// a missing program and a failing one both give false.
bool HaveProgram(const std::string& check) { return std::system((check + " >/dev/null 2>&1").c_str()) == 0; }

TEST_F(HostTest, AWorkbookSavedAgainByAnotherProgramRefreshesWithTheSameCells) {
    HostRun demo = Host("demo");
    ASSERT_EQ(demo.status, 0) << demo.output;
    std::vector<std::string> lines = TableLines(demo.output);
    // This makes the step six rows back from the end valid, and asks for at least one table row
    // printed before those six.
    ASSERT_GE(lines.size(), 7u) << demo.output;
    const std::vector<std::string> want(lines.end() - 6, lines.end());  // A1:B6 after the refresh
    const fs::path saved = home_ / "drive_c" / "LX4demo.xlsx";
    const fs::path out = home_ / "converted";
    fs::create_directories(out);

    // Both strings are shell commands: available exits with 0 when the program can be used, and
    // convert writes its copy of the workbook to LX4demo.xlsx in the out folder.
    struct Program {
        const char* name;
        std::string available;
        std::string convert;
    };
    // LibreOffice gets a user profile inside the home, so it neither uses nor disturbs the profile
    // of whoever runs the tests. It names its output after the source file, which is why the
    // copies go to a separate folder and leave the demo's workbook alone.
    const Program programs[] = {
        {"LibreOffice", "soffice --version",
         "soffice --headless -env:UserInstallation=file://" + (home_ / "office").string() +
             " --convert-to xlsx --outdir '" + out.string() + "' '" + saved.string() + "'"},
        {"openpyxl", "/usr/bin/python3 -c 'import openpyxl'",
         "/usr/bin/python3 -c \"import sys, openpyxl; openpyxl.load_workbook(sys.argv[1]).save(sys.argv[2])\" '" +
             saved.string() + "' '" + (out / "LX4demo.xlsx").string() + "'"},
    };
    for (const auto& program : programs) {
        SCOPED_TRACE(program.name);
        if (!HaveProgram(program.available)) {
            // A missing program counts as a failure, but the loop goes on so the other program is
            // still tried.
            ADD_FAILURE() << program.name << " is not installed (.ci/deps installs it)";
            continue;
        }
        // Without this, the copy left by the previous program could pass for the output of one
        // that wrote nothing.
        fs::remove(out / "LX4demo.xlsx");
        ASSERT_EQ(std::system((program.convert + " >/dev/null 2>&1").c_str()), 0) << program.convert;
        ASSERT_TRUE(fs::exists(out / "LX4demo.xlsx"));
        // A figure of the result is spoilt first, so only a refresh brings it back.
        const fs::path script = home_ / "again.lx4s";
        // B2 is set to 0 and A1 selected, so the refresh acts on the range that holds the spoilt
        // cell. If the refresh did nothing, the printed table would still show the 0 and differ
        // from the demo's rows.
        std::ofstream(script) << "open " << (out / "LX4demo.xlsx").string()
                              << "\ntype Sheet1!B2 0\nselect Sheet1!A1\nrun LX_RefreshQuery\nprint A1:B6\nnames\n";
        HostRun again = Host("run '" + script.string() + "'");
        EXPECT_EQ(again.status, 0) << again.output;
        // This compares the whole list, so the script must print exactly those six rows, in the
        // same order and with the same text.
        EXPECT_EQ(TableLines(again.output), want) << again.output;
        EXPECT_NE(again.output.find("_LX4.1 =Sheet1!$A$1:$B$6"), std::string::npos) << again.output;
    }
}

TEST_F(HostTest, AnotherProgramsFormatsMergedCellsHiddenSheetsAndSheetNamesSurviveTheHost) {
    if (!HaveProgram("/usr/bin/python3 -c 'import openpyxl'"))
        GTEST_SKIP() << "/usr/bin/python3 cannot import openpyxl";
    ASSERT_EQ(Host("setup --demo").status, 0);
    // The first script writes theirs, the host opens it and saves it as ours, and the second
    // script reads ours. Python thus judges the saved file without relying on the host's own
    // reading of it.
    const fs::path theirs = home_ / "theirs.xlsx", ours = home_ / "ours.xlsx";
    const fs::path make = home_ / "make.py", check = home_ / "check.py";
    // The row height is there to draw the note checked below, and the rest is meant to survive.
    // Local belongs to the sheet with index 0, which is Main, while Whole belongs to the workbook,
    // so the two names cover both scopes.
    std::ofstream(make) << R"(import sys, datetime, openpyxl
from openpyxl.workbook.defined_name import DefinedName
wb = openpyxl.Workbook()
ws = wb.active
ws.title = 'Main'
ws['A1'] = 1234.5
ws['A1'].number_format = '#,##0.00'
ws['B1'] = datetime.datetime(2024, 2, 29)
ws['B1'].number_format = 'dd/mm/yyyy'
ws['C1'] = 0.25
ws['C1'].number_format = '0.0%'
ws['A3'] = 'merged'
ws.merge_cells('A3:C4')
ws['A6'] = 'tall'
ws.row_dimensions[6].height = 30
vault = wb.create_sheet('Vault')
vault.sheet_state = 'veryHidden'
vault['A1'] = 'deep'
wb.defined_names.append(DefinedName('Local', localSheetId=0, attr_text='Main!$A$1:$C$1'))
wb.defined_names.append(DefinedName('Whole', attr_text='Main!$A$3'))
wb.save(sys.argv[1])
)";
    // Prints one fact to a line in a fixed form, so the test can look for whole lines. A name
    // without a sheet of its own prints None for its sheet index.
    std::ofstream(check) << R"(import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb['Main']
for ref in ['A1', 'B1', 'C1']:
    print('format', ref, ws[ref].number_format)
print('merged', [str(r) for r in ws.merged_cells.ranges])
print('state', wb['Vault'].sheet_state, wb['Vault']['A1'].value)
for n in wb.defined_names.definedName:
    print('name', n.name, n.localSheetId, n.attr_text)
)";
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + make.string() + "' '" + theirs.string() + "'").c_str()), 0);
    const fs::path script = home_ / "resave.lx4s";
    std::ofstream(script) << "open " << theirs.string() << "\nsave " << ours.string() << "\n";
    HostRun resave = Host("run '" + script.string() + "'");
    ASSERT_EQ(resave.status, 0) << resave.output;
    // What the host cannot keep it says, once per kind.
    EXPECT_NE(resave.output.find("note: 'theirs.xlsx': Row heights are not kept (sheet 'Main')."),
              std::string::npos)
        << resave.output;

    // Standard error is included, so if the script fails, its Python traceback appears in the
    // failure message.
    std::string command = "/usr/bin/python3 '" + check.string() + "' '" + ours.string() + "' 2>&1";
    std::string read;
    // If popen fails, the text stays empty and each line wanted below is reported as missing.
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[512];
        while (size_t n = std::fread(buf, 1, sizeof buf, p))
            read.append(buf, n);
        EXPECT_EQ(::pclose(p), 0) << read;
    }
    // The line break at the end of each text makes the value match to its end: "0.0%" followed by
    // anything more would not pass.
    for (const char* want : {"format A1 #,##0.00\n", "format B1 dd/mm/yyyy\n", "format C1 0.0%\n",
                             "merged ['A3:C4']\n", "state veryHidden deep\n", "name Local 0 Main!$A$1:$C$1\n",
                             "name Whole None Main!$A$3\n"})
        EXPECT_NE(read.find(want), std::string::npos) << "missing: " << want << "in:\n" << read;
}

} // namespace

namespace {

// A prompt answered by picking a cell is tied to that cell: a later refresh reads the
// cell again (its new value) and asks nothing, as a request's workbook operand does.
TEST_F(HostTest, APromptAnsweredByPickingACellIsReadFromItAtTheNextRefresh) {
    ASSERT_EQ(Host("setup --demo").status, 0);
    fs::path script = home_ / "pickrefresh.lx4s";
    // The steps for dialog 7610 are used up by the new query, so none is left for the refresh. C3
    // changes to Germany between the two commands, and E2 is selected because it lies inside the
    // result that starts at E1.
    std::ofstream(script) << "type Sheet1!C3 France\n"
                             "select Sheet1!E1\n"
                             "dialog 4501 select 1003 #0\n"
                             "dialog 4501 type 1009 Picked then refreshed\n"
                             "dialog 4501 click 1\n"
                             "dialog 7600 type 1002 result Customers.Country; result Measures.Revenue; "
                             "where Customers.Country = prompt('Which country?')\n"
                             "dialog 7600 click 1\n"
                             "dialog 7610 click 1006\n"
                             "dialog 7610 point Sheet1!$C$3\n"
                             "dialog 7610 click 1006\n"
                             "dialog 7610 click 1\n"
                             "run LX_NewQuery\n"
                             "type Sheet1!C3 Germany\n"
                             "select Sheet1!E2\n"
                             "run LX_RefreshQuery\n"
                             "print E1:F3\n";
    HostRun run = Host("run '" + script.string() + "'");
    EXPECT_EQ(run.status, 0) << run.output;
    // A prompt shown again during the refresh would find no step waiting for it, and the host
    // would report that in its output.
    EXPECT_EQ(run.output.find("was shown with no step left"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("| Germany"), std::string::npos) << run.output;
    // France was the answer when the query was made. Finding it in the printed result would mean
    // the refresh had reused the old answer instead of reading C3 again.
    EXPECT_EQ(run.output.find("| France"), std::string::npos) << run.output;
}

} // namespace
