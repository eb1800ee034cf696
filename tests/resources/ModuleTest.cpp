// Resource modules: the six real modules load and give their texts; look-ups run
// across modules in load order; templates, bitmaps, unloading and faulty scripts.
#include <plinth/MVModule.h>
#include <wrench/MVTools.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Loads resource scripts as modules and checks the texts, dialog templates and bitmap paths found
// in them. The first two tests use the real modules, the others a ScriptFolder, which writes
// scripts to a temporary folder and points LX4_RESOURCES there. MVLoadModule fills two handles
// that MVUnloadModule takes back, and after a failure MVGetLastModuleError holds the reason.
// Loaded modules are shared by the whole process, so a test unloads what it loaded, or its texts
// would answer look-ups in the next.
const char* const kModules[] = {"tessel", "cobalt", "marrow", "pyx", "sqlmv", "lx4res"};

// Points LX4_RESOURCES at a folder of scripts written by the test.
class ScriptFolder {
public:
    ScriptFolder()
    {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array.
        char tmpl[] = "/tmp/lx4-rc-XXXXXX";
        m_dir = ::mkdtemp(tmpl);
        const char* old = std::getenv("LX4_RESOURCES");
        // Copied before setenv runs, because changing the variable may invalidate the pointer from
        // getenv.
        if (old) m_old = old;
        ::setenv("LX4_RESOURCES", m_dir.c_str(), 1);
    }
    ~ScriptFolder()
    {
        // An empty m_old means there was no earlier value, so the variable is removed, not set to
        // an empty text.
        if (m_old.empty()) ::unsetenv("LX4_RESOURCES");
        else ::setenv("LX4_RESOURCES", m_old.c_str(), 1);
        fs::remove_all(m_dir);
    }
    void Write(const std::string& name, const std::string& text)
    {
        // Names may contain a folder, as in "first/dialogs.rc", which must exist before the file
        // can be opened.
        fs::create_directories(fs::path(m_dir + "/" + name).parent_path());
        std::ofstream(m_dir + "/" + name) << text;
    }
    const std::string& Dir() const { return m_dir; }

private:
    std::string m_dir, m_old;
};

}  // namespace

TEST(ResourceModules, TheSixModulesLoadAndUnload)
{
    void* slots[6][2] = {};
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(MVLoadModule(kModules[i], &slots[i][0], &slots[i][1])) << kModules[i] << ": "
                                                                         << MVGetLastModuleError().str();
    struct Case {
        unsigned long id;
        const char* text;
    } common[] = {{4880, "OK"}, {4881, "Cancel"}, {4882, "Help"}, {5050, "LX4"}};
    for (const Case& c : common) EXPECT_EQ(MVLoadResourceString(c.id), c.text) << c.id;
    for (int i = 0; i < 6; ++i) {
        EXPECT_NE(slots[i][0], nullptr);
        EXPECT_TRUE(MVUnloadModule(slots[i][0], slots[i][1]));
        EXPECT_FALSE(MVIsModuleLoaded(kModules[i]));
    }
    // With the last module gone, an unknown number gives an empty text, not an error.
    EXPECT_EQ(MVLoadResourceString(4880), "");
}

TEST(ResourceModules, MissingModuleFailsAndLeavesTheOthersLoaded)
{
    void* a[2] = {};
    // The handles start out non-null, so a null afterwards shows that the failed load cleared the
    // first one.
    void* b[2] = {(void*)1, (void*)1};
    ASSERT_TRUE(MVLoadModule("lx4res", &a[0], &a[1]));
    EXPECT_FALSE(MVLoadModule("nosuchmodule", &b[0], &b[1]));
    EXPECT_EQ(b[0], nullptr);
    EXPECT_NE(MVGetLastModuleError(), "");
    // A name with a path in it is refused, although lx4res itself loads.
    EXPECT_FALSE(MVLoadModule("../lx4res", nullptr, nullptr));
    EXPECT_TRUE(MVIsModuleLoaded("lx4res"));
    EXPECT_EQ(MVLoadResourceString(4881), "Cancel");
    MVUnloadModule(a[0], a[1]);
}

TEST(ResourceModules, LookupsRunAcrossModulesInLoadOrder)
{
    ScriptFolder rc;
    // The pattern brings in every script of the subfolder. In a text, a doubled quote stands for
    // one quote and \t for a tab, and the comma after a number may be left out.
    rc.Write("first.rc",
             "// first\n#include \"first/*.rc\"\n"
             "STRINGTABLE\nBEGIN\n  100, \"from first\"\n  101 \"say \"\"hi\"\"\\tnow\"\nEND\n");
    // The bitmap's path is taken relative to this included script, so it resolves to
    // first/pic.bmp. That file is never written: the look-up returns a path without needing the
    // file.
    rc.Write("first/dialogs.rc",
             "4503 DIALOG 0, 0, 200, 120\nSTYLE DS_MODALFRAME | WS_POPUP\nCAPTION \"Insert query\"\n"
             "FONT 8, \"Sans\"\nBEGIN\n"
             "  CONTROL \"OK\", 1, \"BUTTON\", BS_DEFPUSHBUTTON | WS_TABSTOP, 10, 100, 50, 14\n"
             "  CONTROL \"\", 1302, \"SysTreeView32\", 0, 10, 10, 180, 80\n"
             "END\n132 BITMAP \"pic.bmp\"\n");
    // 0x12C is 300 in hexadecimal, while 0301 is read as decimal 301, not as the octal number a
    // leading zero means in C.
    rc.Write("second.rc", "STRINGTABLE BEGIN 100, \"from second\" 200, \"only second\"\n"
                          "  0x12C, \"hex\" 0301, \"leading zero\" END\n");

    void* h1[2] = {};
    void* h2[2] = {};
    ASSERT_TRUE(MVLoadModule("first", &h1[0], &h1[1])) << MVGetLastModuleError().str();
    ASSERT_TRUE(MVLoadModule("second", &h2[0], &h2[1])) << MVGetLastModuleError().str();
    // Both modules define 100, and the one loaded first answers.
    EXPECT_EQ(MVLoadResourceString(100), "from first");
    EXPECT_EQ(MVLoadResourceString(101), "say \"hi\"\tnow");
    EXPECT_EQ(MVLoadResourceString(200), "only second");
    EXPECT_EQ(MVLoadResourceString(999), "");
    EXPECT_EQ(MVLoadResourceString(300), "hex");
    EXPECT_EQ(MVLoadResourceString(301), "leading zero");

    const MVDialogTemplate* d = MVFindDialogTemplate(4503);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->caption, "Insert query");
    // A template belongs to the loaded module, even when it stands in an included script.
    EXPECT_EQ(d->module, "first");
    ASSERT_EQ(d->controls.size(), 2u);
    ASSERT_NE(d->FindControl(1302), nullptr);
    EXPECT_EQ(d->FindControl(1302)->kind, "SysTreeView32");
    // The style is kept as the script's text, not worked out to a number.
    EXPECT_EQ(d->FindControl(1)->style, "BS_DEFPUSHBUTTON | WS_TABSTOP");
    EXPECT_EQ(d->FindControl(2), nullptr);
    EXPECT_EQ(MVFindDialogTemplate(4504), nullptr);

    MVString bmp;
    ASSERT_TRUE(MVFindBitmapPath(132, bmp));
    EXPECT_EQ(bmp, (rc.Dir() + "/first/pic.bmp").c_str());

    // Loading again counts a use: one unload leaves it loaded.
    void* again[2] = {};
    ASSERT_TRUE(MVLoadModule("first", &again[0], &again[1]));
    EXPECT_EQ(again[0], h1[0]);
    MVUnloadModule(again[0], again[1]);
    EXPECT_EQ(MVLoadResourceString(100), "from first");
    MVUnloadModule(h1[0], h1[1]);
    // The last use of the first module has ended, so the second one's text for the same number
    // comes to light.
    EXPECT_EQ(MVLoadResourceString(100), "from second");
    MVUnloadModule(h2[0], h2[1]);
    EXPECT_FALSE(MVUnloadModule(h2[0], h2[1]));
}

TEST(ResourceModules, FaultyScriptsFailWithTheirPlace)
{
    ScriptFolder rc;
    // Each script holds one fault, paired with words its error message must contain.
    struct Case {
        const char* script;
        const char* says;
    } cases[] = {
        {"STRINGTABLE BEGIN 1, \"a\" 1, \"b\" END", "defined twice"},
        {"STRINGTABLE BEGIN 1, \"open\nEND", "unterminated"},
        {"#include \"missing.rc\"\n", "cannot be read"},
        {"#include \"self.rc\"\n", "includes itself"},
        {"5 DIALOG 0,0,10,10 BEGIN PUSHBUTTON \"x\", 1, 0,0,1,1 END", "only CONTROL"},
        {"5 DIALOG 0,0,10,10 BEGIN CONTROL \"x\", 1, \"BUTTON\", 0, 0, 0, 1, 1\n"
         " CONTROL \"y\", 1, \"BUTTON\", 0, 0, 0, 1, 1 END",
         "control 1 twice"},
        {"5 MENU BEGIN END", "unsupported resource kind"},
    };
    for (const Case& c : cases) {
        // Every pass overwrites the same file, which is why the script that includes "self.rc"
        // includes itself.
        rc.Write("self.rc", c.script);
        EXPECT_FALSE(MVLoadModule("self", nullptr, nullptr)) << c.script;
        EXPECT_NE(MVGetLastModuleError().Find(c.says), -1) << MVGetLastModuleError().str();
        // The message must also name the script in which the fault was found.
        EXPECT_NE(MVGetLastModuleError().Find("self.rc:"), -1) << MVGetLastModuleError().str();
        // A failed load must leave nothing behind, or the next pass would find the module already
        // loaded.
        EXPECT_FALSE(MVIsModuleLoaded("self"));
    }
}
