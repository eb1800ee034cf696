// A resource module written for the dialog framework's tests: a temporary folder
// with a script of strings, dialog templates and a bitmap strip, loaded for the
// test and unloaded after it.
#pragma once

#include <plinth/MVModule.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// Gives a test real resources to load: the constructor writes a script and two picture files into
// a new temporary folder, loads them as a module, and the destructor unloads it and deletes the
// folder. The module is found through an environment variable that is changed for the load and
// then put back. A failed load does not throw, so users must check Loaded() before they rely on
// the templates.
class TestModule {
public:
    explicit TestModule(const std::string& script)
    {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/easel_test_XXXXXX";
        m_dir = mkdtemp(tmpl);
        // The unnamed stream is closed at the end of the statement, so the script is fully written
        // before the module is loaded. The same holds for broken.bmp.
        std::ofstream(m_dir + "/easeltest.rc") << script;
        WriteBitmap(m_dir + "/strip.bmp", 48, 16);
        std::ofstream(m_dir + "/broken.bmp") << "not a bitmap";
        const char* old = std::getenv("LX4_RESOURCES");
        // Copied, because the pointer from getenv may no longer be valid after setenv.
        std::string saved = old ? old : "";
        setenv("LX4_RESOURCES", m_dir.c_str(), 1);
        // Must stand between the two changes of the variable, while it points at the new folder.
        m_loaded = MVLoadModule("easeltest", &m_h1, &m_h2) == TRUE;
        if (!saved.empty())
            setenv("LX4_RESOURCES", saved.c_str(), 1);
        else
            unsetenv("LX4_RESOURCES");
    }
    ~TestModule()
    {
        // Unloaded before the folder goes, and just when loading worked, since the handles are not
        // set otherwise.
        if (m_loaded)
            MVUnloadModule(m_h1, m_h2);
        std::filesystem::remove_all(m_dir);
    }
    bool Loaded() const { return m_loaded; }
    const std::string& Dir() const { return m_dir; }

private:
    // A 24-bit Windows bitmap of that size.
    static void WriteBitmap(const std::string& path, int width, int height)
    {
        // Rows of a bitmap are padded to a multiple of four bytes. A width of 48 gives 144 bytes,
        // which needs no padding; a width of 5 would give 15, rounded up to 16.
        int row = (width * 3 + 3) / 4 * 4;
        // For the 48 by 16 strip this is 54 + 144 * 16 = 2358 bytes.
        int size = 54 + row * height;
        unsigned char h[54] = {'B', 'M'};
        // Writes four bytes, lowest first, whatever the byte order of the machine: 2358 is 0x936
        // and becomes 36 09 00 00.
        auto put = [&](int at, int v) {
            for (int i = 0; i < 4; ++i)
                h[at + i] = (unsigned char)(v >> (8 * i));
        };
        put(2, size);
        // The pixels start after the 14-byte file header and the 40-byte info header, 54 bytes in
        // all.
        put(10, 54);
        put(14, 40);
        put(18, width);
        put(22, height);
        // The planes and the bits per pixel are two-byte fields. Their high bytes are already
        // zero, as is the rest of the array that is not set.
        h[26] = 1;
        h[28] = 24;
        std::ofstream out(path, std::ios::binary);
        out.write((const char*)h, sizeof h);
        std::string pixels(row * height, '\x7f');
        out.write(pixels.data(), pixels.size());
    }

    // Also the prefix for files that tests add; whatever they put there is deleted with the
    // folder.
    std::string m_dir;
    void* m_h1 = nullptr;
    void* m_h2 = nullptr;
    bool m_loaded = false;
};

// The templates the tests share.
inline const char* kTestScript = R"(
STRINGTABLE
BEGIN
    7001, "Name:"
    7002, "Remember"
    7003, "Duplicate"
    7004, "Delete"
    5050, "Test caption"
END

7100 DIALOG 0, 0, 220, 160
CAPTION "Everything"
BEGIN
    CONTROL "OK", 1, "BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP, 10, 140, 50, 14
    CONTROL "Cancel", 2, "BUTTON", BS_PUSHBUTTON, 70, 140, 50, 14
    CONTROL "Help", 57670, "BUTTON", BS_PUSHBUTTON, 130, 140, 50, 14
    CONTROL "label", 1001, "STATIC", SS_LEFT, 10, 10, 40, 8
    CONTROL "", 1002, "EDIT", ES_AUTOHSCROLL, 50, 10, 100, 12
    CONTROL "Check", 1003, "BUTTON", BS_AUTOCHECKBOX, 10, 30, 60, 10
    CONTROL "One", 1004, "BUTTON", BS_AUTORADIOBUTTON | WS_GROUP, 10, 45, 60, 10
    CONTROL "Two", 1005, "BUTTON", BS_AUTORADIOBUTTON, 10, 55, 60, 10
    CONTROL "Group", 1011, "BUTTON", BS_GROUPBOX, 5, 40, 100, 30
    CONTROL "Three", 1013, "BUTTON", BS_AUTORADIOBUTTON, 10, 75, 60, 10
    CONTROL "", 1006, "SysTreeView32", TVS_EDITLABELS, 110, 30, 100, 60
    CONTROL "", 1007, "SysListView32", LVS_REPORT, 110, 95, 100, 40
    CONTROL "", 1008, "COMBOBOX", CBS_DROPDOWNLIST, 10, 90, 80, 50
    CONTROL "", 1009, "msctls_progress32", 0, 10, 110, 80, 8
    CONTROL "", 1010, "STATIC", SS_BITMAP, 180, 5, 16, 16
    CONTROL "", 1012, "SysListView32", LVS_LIST | LVS_EDITLABELS, 10, 120, 80, 16
END

7101 DIALOG 0, 0, 100, 60
CAPTION "Child"
BEGIN
    CONTROL "OK", 1, "BUTTON", BS_DEFPUSHBUTTON, 10, 40, 40, 14
    CONTROL "Cancel", 2, "BUTTON", BS_PUSHBUTTON, 55, 40, 40, 14
    CONTROL "", 1002, "EDIT", 0, 10, 10, 80, 12
    CONTROL "", 1003, "EDIT", ES_PASSWORD | ES_AUTOHSCROLL, 10, 25, 80, 12
END

7200 DIALOG 0, 0, 100, 60
BEGIN
    CONTROL "A", 2001, "BUTTON", BS_AUTOCHECKBOX, 10, 10, 60, 10
    CONTROL "", 2002, "EDIT", 0, 10, 25, 80, 12
END

7201 DIALOG 0, 0, 100, 60
BEGIN
    CONTROL "B", 2101, "BUTTON", BS_AUTOCHECKBOX, 10, 10, 60, 10
END

7202 DIALOG 0, 0, 100, 60
BEGIN
    CONTROL "C", 2201, "BUTTON", BS_AUTOCHECKBOX, 10, 10, 60, 10
END

7300 BITMAP "strip.bmp"
7301 BITMAP "broken.bmp"
)";
