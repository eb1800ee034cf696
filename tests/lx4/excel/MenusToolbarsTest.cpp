// Menus and toolbars through the add-in's operations: menu items by caption, the
// add-in's toolbar with its buttons and gaps, faces cut from the strip and pasted
// through the clipboard, buttons found by name, and the toolbar's placement.
#include "lx4/excel/ExcelContext.h"
#include "lx4/excel/LXException.h"
#include "lx4/excel/MenusToolbars.h"
#include "lx4/excel/Variants.h"

#include "support/ExcelFixture.h"

#include <plinth/MVModule.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Builds toolbars and menus through the Xl functions and reads the result back from the simulated
// Excel, property by property. Faces are checked by their pixels: SetUp copies the whole strip
// into m_strip, adding a button pastes one face through the clipboard, and ClipboardHoldsFace
// compares the clipboard with the matching slice of the strip. The clipboard is state shared by
// the steps of a test, so a face has to be checked before the next button replaces it.
const UINT kStrip = 4560;

// The pixels of a bitmap, or nothing.
struct Pixels {
    int width = 0, height = 0;
    std::vector<COLORREF> data;
    // Pixels lie row by row: in the strip, 352 wide, the pixel (320, 1) is element 1 * 352 + 320 =
    // 672. There is no range check, so callers compare the sizes first.
    COLORREF At(int x, int y) const { return data[(size_t)(y * width + x)]; }
};

Pixels PixelsOf(HBITMAP bitmap)
{
    Pixels p;
    // A bitmap that cannot be read gives a size of 0 x 0, which callers can test without touching
    // data.
    if (!lx4::win32::GetBitmapPixels(bitmap, p.width, p.height, p.data))
        p = Pixels();
    return p;
}

// The bitmap the clipboard holds now.
Pixels ClipboardPixels()
{
    Pixels p;
    if (OpenClipboard(nullptr)) {
        // The clipboard keeps ownership of the handle, so the pixels are copied out before
        // CloseClipboard and the bitmap is not deleted here.
        if (HANDLE data = GetClipboardData(CF_BITMAP))
            p = PixelsOf((HBITMAP)data);
        CloseClipboard();
    }
    return p;
}

class MenusToolbars : public ExcelFixture {
protected:
    void SetUp() override
    {
        ExcelFixture::SetUp();
        AttachAddin();
        // The module serves its bitmaps to LoadBitmapA once loaded.
        ASSERT_TRUE(MVLoadModule("lx4res", &m_module1, &m_module2));
        HBITMAP strip = LoadBitmapA(nullptr, MAKEINTRESOURCEA(kStrip));
        ASSERT_NE(strip, nullptr);
        // The pixels are copied, so the bitmap can be deleted at once and the comparisons need no
        // GDI object.
        m_strip = PixelsOf(strip);
        DeleteObject(strip);
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the module goes first, the base fixture last.
        MVUnloadModule(m_module1, m_module2);
        ExcelFixture::TearDown();
    }

    // The face of that index as the strip holds it.
    bool ClipboardHoldsFace(int face)
    {
        const Pixels held = ClipboardPixels();
        // This also covers the 0 x 0 result of a clipboard that could not be opened or holds no
        // bitmap, and it keeps At within range in the loop.
        if (held.width != 32 || held.height != 32)
            return false;
        // The slice starts at face * 32: face 10 covers the strip's columns 320 to 351.
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                if (held.At(x, y) != m_strip.At(face * 32 + x, y))
                    return false;
        return true;
    }

    // The names of the buttons in order, "|" for a gap.
    static std::vector<std::string> Buttons(LXExcelToolbar& toolbar)
    {
        std::vector<std::string> names;
        LXVariant collection = toolbar.GetProperty(XlDispid::ToolbarButtons);
        LXExcelToolbarButtons buttons(XlTakeDispatch(collection));
        LXVariant count = buttons.GetProperty(XlDispid::Count);
        // Excel collections count from 1, and gaps take an index like buttons do.
        for (long i = 1; i <= XlVariantLong(count); ++i) {
            LXVariant item = toolbar.GetProperty(XlDispid::ToolbarButtons, XlShortArg((int)i));
            LXExcelToolbarButton button(XlTakeDispatch(item));
            LXVariant gap = button.GetProperty(XlDispid::IsGap);
            LXVariant name = button.GetProperty(XlDispid::Name);
            names.push_back(XlVariantBool(gap) ? "|" : XlVariantText(name));
        }
        return names;
    }

    // Leaves only what the tests vary: name, face, position and macro. Position -1 appends. The
    // second of the two false flags is the enabled state, so a button made here starts disabled.
    static LXExcelToolbarButton* Add(LXExcelToolbar& toolbar, const char* name, int face,
                                     short position = -1, const char* macro = "LX_NewQuery")
    {
        return XlAddToolbarButton(toolbar, 211, kStrip, 11, (short)face, macro, false, false, "status",
                                  name, "lx4en.hlp", 41217, position);
    }

    static std::string Macro(LXExcelToolbarButton& button)
    {
        LXVariant macro = button.GetProperty(XlDispid::OnAction);
        return XlVariantText(macro);
    }
    // The index counts from 1 and includes gaps: behind one leading gap, the first button has
    // index 2.
    static bool Enabled(LXExcelToolbar& toolbar, int index)
    {
        LXVariant item = toolbar.GetProperty(XlDispid::ToolbarButtons, XlShortArg(index));
        LXExcelToolbarButton button(XlTakeDispatch(item));
        LXVariant enabled = button.GetProperty(XlDispid::Enabled);
        return XlVariantBool(enabled);
    }

    void* m_module1 = nullptr;
    void* m_module2 = nullptr;
    Pixels m_strip;
};

TEST_F(MenusToolbars, StripGivesElevenFacesOf32Pixels)
{
    // Eleven faces of 32 pixels side by side: 11 * 32 = 352.
    EXPECT_EQ(m_strip.width, 352);
    EXPECT_EQ(m_strip.height, 32);
}

TEST_F(MenusToolbars, AddinToolbarHasNineButtonsAndFourGaps)
{
    LXExcelToolbar toolbar = *XlAddToolbar("LX4", XlConst::xlToolbarTop);
    const struct {
        const char* macro;
        UINT id;
        int face;
        const char* name;
        LONG help;
        bool enabled;
    } table[] = {
        {"LX_NewQuery", 211, 0, "New Query", 41217, false},
        {"LX_InsertQuery", 211, 1, "Insert Query", 41217, false},
        {"LX_EditQuery", 211, 2, "Edit Query", 41219, false},
        {"LX_RefreshQuery", 211, 3, "Refresh Query", 41220, false},
        {"LX_RefreshAll", 211, 4, "Refresh All", 41221, false},
        {"LX_QueryDirector", 211, 5, "Query Director", 41221, false},
        {"LX_UpdateWorkbook", 211, 6, "Update Workbook", 41221, false},
        {"LX_QueryRangeProperties", 211, 7, "Query Range Properties", 40967, false},
        {"LX_Help", 212, 10, "LX4 Help", 41238, true},
    };
    for (const auto& b : table) {
        XlAddToolbarButton(toolbar, b.id, kStrip, 11, (short)b.face, b.macro, false, b.enabled, "status",
                           b.name, "lx4en.hlp", b.help, -1);
        // Checked inside the loop because the next button's face replaces this one on the
        // clipboard.
        EXPECT_TRUE(ClipboardHoldsFace(b.face)) << b.name;
    }
    // A button id of 0 makes a gap. Each position counts the gaps already placed, so the order
    // must be ascending: the gap at 3 lands before "Edit Query", which moves "Refresh All" from 5
    // to 6 and lets the next gap follow it at 7.
    for (short position : {3, 7, 10, 12})
        XlAddToolbarButton(toolbar, 0, 0, 0, 0, nullptr, false, false, nullptr, nullptr, nullptr, 0, position);

    EXPECT_EQ(Buttons(toolbar),
              (std::vector<std::string>{"New Query", "Insert Query", "|", "Edit Query", "Refresh Query",
                                        "Refresh All", "|", "Query Director", "Update Workbook", "|",
                                        "Query Range Properties", "|", "LX4 Help"}));
    // After the build the clipboard holds the last face pasted, Help's (x = 320).
    EXPECT_TRUE(ClipboardHoldsFace(10));

    // Help is the one button in the table created enabled, so this shows that the flag and the
    // macro reach Excel.
    LXExcelToolbarButton help = *XlFindToolbarButton(toolbar, "LX4 Help");
    LXVariant enabled = help.GetProperty(XlDispid::Enabled);
    LXVariant macro = help.GetProperty(XlDispid::OnAction);
    EXPECT_TRUE(XlVariantBool(enabled));
    EXPECT_STREQ(XlVariantText(macro), "LX_Help");
}

TEST_F(MenusToolbars, ButtonsGoWhereTheirPositionSays)
{
    LXExcelToolbar toolbar = *XlAddToolbar("Mine", XlConst::xlToolbarTop);
    Add(toolbar, "one", 0);
    Add(toolbar, "two", 1);
    Add(toolbar, "three", 2);
    Add(toolbar, "end", 3, -1);
    // Position 3 is taken by "three", so the new button goes in front of it and pushes "three" and
    // "end" one place to the right.
    Add(toolbar, "third", 4, 3);
    EXPECT_EQ(Buttons(toolbar), (std::vector<std::string>{"one", "two", "third", "three", "end"}));
}

TEST_F(MenusToolbars, ButtonsAreFoundByExactName)
{
    LXExcelToolbar toolbar = *XlAddToolbar("Mine", XlConst::xlToolbarTop);
    // The gap takes index 1, so the two buttons named "Twin" have the indexes 2 and 3 used below.
    XlAddToolbarButton(toolbar, 0, 0, 0, 0, nullptr, false, false, nullptr, nullptr, nullptr, 0, -1);
    Add(toolbar, "Twin", 0, -1, "LX_First");
    Add(toolbar, "Twin", 1, -1, "LX_Second");
    Add(toolbar, "Other", 2);

    LXExcelToolbarButton* found = XlFindToolbarButton(toolbar, "Twin");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(Macro(*found), "LX_First");  // the lower index of the two
    EXPECT_EQ(Macro(*XlFindToolbarButton(toolbar, "Other")), "LX_NewQuery");
    EXPECT_EQ(XlFindToolbarButton(toolbar, "twin"), nullptr);  // case counts
    EXPECT_EQ(XlFindToolbarButton(toolbar, ""), nullptr);      // a gap never matches

    // Enabling goes by name and stops at the first match: index 2 changes while index 3 stays
    // disabled.
    XlEnableToolbarButton(toolbar, "Twin", 1);
    EXPECT_TRUE(Enabled(toolbar, 2));
    EXPECT_FALSE(Enabled(toolbar, 3));
    XlEnableToolbarButton(toolbar, "Twin", 0);
    EXPECT_FALSE(Enabled(toolbar, 2));

    try {
        XlEnableToolbarButton(toolbar, "Missing", 1);
        ADD_FAILURE() << "no exception";
    } catch (CException* e) {
        // XlFindToolbarButton answers null for an unknown name, but enabling one raises the
        // add-in's own exception, with code 0.
        CLXException* lx = dynamic_cast<CLXException*>(e);
        ASSERT_NE(lx, nullptr);
        EXPECT_EQ(lx->GetCode(), 0);
        EXPECT_EQ(lx->GetDetail(), 0);
        EXPECT_STREQ((const char*)lx->GetMessage(), "The name is not found in the toolbar");
        e->Delete();
    }
}

TEST_F(MenusToolbars, BusyClipboardLeavesExcelsFace)
{
    LXExcelToolbar toolbar = *XlAddToolbar("Mine", XlConst::xlToolbarTop);
    Add(toolbar, "first", 3);
    // Puts known content on the clipboard. The checks below tell a skipped face by face 3 still
    // being there, so the test stops if this fails.
    ASSERT_TRUE(ClipboardHoldsFace(3));

    // Someone else holds the clipboard: the button is made without a face of ours and
    // the clipboard keeps what it held.
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "ClipboardUser";
    RegisterClassA(&wc);
    HWND user = CreateWindowExA(0, "ClipboardUser", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    // Windows lets one window at a time have the clipboard open, so the add-in's attempt to open
    // it fails until CloseClipboard below.
    ASSERT_TRUE(OpenClipboard(user));
    LXExcelToolbarButton* button = Add(toolbar, "second", 5);
    CloseClipboard();
    DestroyWindow(user);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(Buttons(toolbar), (std::vector<std::string>{"first", "second"}));
    EXPECT_TRUE(ClipboardHoldsFace(3));

    // A strip that does not load, or no image count, skips the face as well.
    XlAddToolbarButton(toolbar, 211, 9999, 11, 0, "", false, true, "", "third", "", 0, -1);
    XlAddToolbarButton(toolbar, 211, kStrip, 0, 0, "", false, true, "", "fourth", "", 0, -1);
    // One check is enough for both calls: a paste by either would have put face 0 here.
    EXPECT_TRUE(ClipboardHoldsFace(3));
    // A skipped face does not cost the button: "first" to "fourth" are all there.
    EXPECT_EQ(Buttons(toolbar).size(), 4u);

    // Excel refusing the face: its error comes through unchanged, and the next face
    // is cut and pasted as usual.
    excel().FailCall(lx4::excel::ObjectKind::ToolbarButton, XlDispid::PasteFace, 1);
    bool raised = false;
    try {
        Add(toolbar, "fifth", 6);
    } catch (CException* e) {
        // The type tells the source: COleDispatchException carries an error from Excel, while the
        // add-in's own errors are CLXException.
        raised = dynamic_cast<COleDispatchException*>(e) != nullptr;
        e->Delete();
    }
    EXPECT_TRUE(raised);
    Add(toolbar, "sixth", 7);
    EXPECT_TRUE(ClipboardHoldsFace(7));
}

TEST_F(MenusToolbars, ToolbarsByNameAndPlacement)
{
    // Looking up an unknown toolbar answers null, whereas deleting one raises, as the end of this
    // test shows.
    EXPECT_EQ(XlGetToolbar("Nobody Knows"), nullptr);
    XlAddToolbar("LX4", XlConst::xlToolbarTop);
    LXExcelToolbar toolbar = *XlGetToolbar("LX4");

    XlSetToolbarVisible(toolbar, true);
    EXPECT_TRUE(XlIsToolbarVisible(toolbar));
    XlSetToolbarVisible(toolbar, false);
    EXPECT_FALSE(XlIsToolbarVisible(toolbar));

    XlSetToolbarPlacement(toolbar, 12, 40, 700, (short)XlConst::xlToolbarLeft);
    LONG top = 0, left = 0, width = 0;
    short position = 0;
    // The output arguments come in the order the setter takes them: top, left, width, position.
    XlGetToolbarPlacement(toolbar, top, left, width, position);
    EXPECT_EQ(top, 12);
    EXPECT_EQ(left, 40);
    EXPECT_EQ(width, 700);
    EXPECT_EQ(position, (short)XlConst::xlToolbarLeft);

    // Excel keeps fractions; the placement is read truncated toward zero.
    toolbar.SetProperty(XlDispid::Top, COleVariant(10.9));
    toolbar.SetProperty(XlDispid::Width, COleVariant(333.5));
    XlGetToolbarPlacement(toolbar, top, left, width, position);
    EXPECT_EQ(top, 10);
    EXPECT_EQ(width, 333);

    XlDeleteToolbar("LX4");
    EXPECT_EQ(XlGetToolbar("LX4"), nullptr);
    // EXPECT_THROW would swallow the CException* without deleting it. The inner handler therefore
    // frees the exception and throws an int in its place; if nothing is raised, no int arrives and
    // the check fails.
    EXPECT_THROW(
        {
            try {
                XlDeleteToolbar("LX4");
            } catch (CException* e) {
                e->Delete();
                throw 1;
            }
        },
        int);
}

TEST_F(MenusToolbars, MenuItemsByCaption)
{
    // The process id keeps test processes that run at the same time from sharing a file.
    const std::string setup = testing::TempDir() + "menus-" + std::to_string(getpid()) + ".txt";
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before LoadMenuSetup reads it.
    std::ofstream(setup) << "menu LX4\n"
                            "item Login As...|LX_LoginAs\n"
                            "item Refresh Query|LX_RefreshQuery\n"
                            "submenu Exchange\n"
                            "subitem Send to Users|LX_SendToUsers\n"
                            "end\n";
    ASSERT_TRUE(excel().LoadMenuSetup(setup));
    std::remove(setup.c_str());

    EXPECT_EQ(XlGetWorksheetMenu("No Such Menu"), nullptr);
    LXExcelMenu menu = *XlGetWorksheetMenu("LX4");

    XlEnableMenuItem(menu, "Refresh Query", 0);
    LXVariant enabled = XlGetMenuItem(menu, "Refresh Query")->GetProperty(XlDispid::Enabled);
    EXPECT_FALSE(XlVariantBool(enabled));
    // The path runs from the menu to the item. Choosing a disabled item is refused, which confirms
    // the state from the user's side too.
    EXPECT_FALSE(excel().ChooseMenuItem({"LX4", "Refresh Query"}));

    // A submenu is an item too, and its items are reached through it.
    LXExcelMenuItem exchange = *XlGetMenuItem(menu, "Exchange");
    XlEnableMenuItem(exchange, "Send to Users", 0);
    LXVariant sub = XlGetMenuItem(exchange, "Send to Users")->GetProperty(XlDispid::Enabled);
    EXPECT_FALSE(XlVariantBool(sub));
    // Switched back on so that both values of the flag are seen to work on a submenu's item.
    XlEnableMenuItem(exchange, "Send to Users", 1);
    LXVariant again = XlGetMenuItem(exchange, "Send to Users")->GetProperty(XlDispid::Enabled);
    EXPECT_TRUE(XlVariantBool(again));

    // A missing item raises Excel's error, unchanged.
    for (const char* caption : {"Refresh query!", "Send to Users"}) {
        bool raised = false;
        try {
            XlEnableMenuItem(menu, caption, 1);
        } catch (CException* e) {
            raised = dynamic_cast<CLXException*>(e) == nullptr;
            e->Delete();
        }
        EXPECT_TRUE(raised) << caption;
    }
}

}  // namespace
