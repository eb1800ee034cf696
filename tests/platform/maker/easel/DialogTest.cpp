// Modal runs of framework dialogs: ending ids, refused initialisation, binding,
// notifications from the user and from the program, nested runs.
#include "TestModule.h"
#include "support/DialogScript.h"

#include <easel/Dialog.h>
#include <easel/GUI.h>
#include <easel/MessageBox.h>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <ostream>
#include <vector>

namespace {

// Runs whole dialogs against queued user actions and checks the id that RunModal returns, the
// notifications that arrive and what was shown. A test queues steps on the DialogScript, gives a
// ProbeDialog its init and handle functions and calls RunModal, which goes through OnInit before
// the steps are played. OnControlNotification records what it gets before it asks handle, so a
// test can compare the exact sequence afterwards. Steps name the template they are meant for and
// must be queued before the run that uses them.
struct Heard {
    unsigned short id;
    int code;
    long item;
    bool operator==(const Heard&) const = default;
    // GoogleTest finds this operator by the type of its argument and prints readable values when
    // two vectors of Heard differ.
    friend std::ostream& operator<<(std::ostream& out, const Heard& h)
    {
        return out << "{" << h.id << ", " << h.code << ", " << h.item << "}";
    }
};

// A dialog whose initialisation and handling the test supplies.
class ProbeDialog : public MVDialog {
public:
    explicit ProbeDialog(unsigned short templateId) : MVDialog(nullptr, nullptr, TRUE, 0)
    {
        SetDialogTemplate(templateId);
    }
    std::function<bool(ProbeDialog&)> init = [](ProbeDialog&) { return true; };
    // Left empty unless a test sets it; OnControlNotification then answers FALSE.
    std::function<bool(ProbeDialog&, MVControlNotification&)> handle;
    std::vector<Heard> heard;

    MVBool OnInit() override { return init(*this); }
    MVBool OnControlNotification(MVControlNotification& n) override
    {
        // Recorded before the handler runs, so the entry is there even when the handler ends the
        // dialog or starts a nested one.
        heard.push_back({n.GetControlID(), n.GetCode(), n.GetItem()});
        // FALSE leaves the notification to the framework, which is how a click on 1 or 2 ends the
        // run in tests that set no handler.
        return handle ? handle(*this, n) : FALSE;
    }
};

class DialogTest : public ::testing::Test {
protected:
    // Declared before script, so the module is loaded before the script exists and unloaded after
    // it is gone.
    TestModule module{kTestScript};
    DialogScript script;
    void SetUp() override { ASSERT_TRUE(module.Loaded()); }
};

TEST_F(DialogTest, RunEndsWithTheIdTheDialogEndsWith)
{
    // Both steps are queued at once. The first run ends on its click and leaves the second step to
    // the second run.
    script.Click(7100, 1).Click(7100, 2);
    ProbeDialog ok(7100);
    EXPECT_EQ(ok.RunModal(), 1);
    ProbeDialog cancel(7100);
    EXPECT_EQ(cancel.RunModal(), 2);
    EXPECT_EQ(script.DialogTemplates(), (std::vector<unsigned long>{7100, 7100}));
    EXPECT_EQ(script.Shown()[0].answer, 1);
    EXPECT_EQ(script.Shown()[1].answer, 2);
}

TEST_F(DialogTest, HandlerDecidesHowTheDialogEnds)
{
    // A handler that takes OK and stays open until the name is filled in.
    script.Click(7100, 1).Type(7100, 1002, "Sales").Click(7100, 1);
    ProbeDialog d(7100);
    int clicks = 0;
    d.handle = [&](ProbeDialog& self, MVControlNotification& n) {
        // The typing into 1002 arrives here too, with code 200, and is passed on. A click on OK is
        // control 1 with code 300.
        if (n.GetControlID() != 1 || n.GetCode() != 300)
            return false;
        // The first click finds the name empty and returns true without ending the dialog, so the
        // run goes on. The second comes after "Sales" was typed and ends it with 1, which makes
        // two clicks.
        ++clicks;
        if (!self.FindControl(1002)->GetText().IsEmpty())
            self.EndDialog(1);
        return true;
    };
    EXPECT_EQ(d.RunModal(), 1);
    EXPECT_EQ(clicks, 2);
}

TEST_F(DialogTest, RefusedInitialisationShowsNothingAndReturnsZero)
{
    ProbeDialog d(7100);
    d.init = [](ProbeDialog&) { return false; };
    // 0 means that initialisation refused. No step is needed, since the dialog is not shown.
    EXPECT_EQ(d.RunModal(), 0);
    EXPECT_TRUE(script.Shown().empty());
    EXPECT_EQ(script.RemainingSteps(), 0u);
}

TEST_F(DialogTest, MissingTemplateOrFrameworkIsAnErrorNotAnAnswer)
{
    ProbeDialog missing(7999);
    EXPECT_EQ(missing.RunModal(), -1);
    // TakeFailures also empties the record, which is why the next check in this test expects one
    // failure again and not two.
    ASSERT_EQ(script.TakeFailures().size(), 1u);

    // With the framework shut down, even the existing template 7100 gives -1. It is started again
    // at the end, before the fixture is torn down.
    MVGUITerminate();
    ProbeDialog early(7100);
    EXPECT_EQ(early.RunModal(), -1);
    EXPECT_EQ(script.TakeFailures().size(), 1u);
    MVGUIInitialize(0);
}

TEST_F(DialogTest, BindingNeedsTheControlOfThatKind)
{
    bool bound = false;
    ProbeDialog d(7100);
    // The checks run inside initialisation, where the template's controls can be bound. Returning
    // false then ends the run without a step.
    d.init = [&](ProbeDialog& self) {
        MVPushButton* ok;
        MVEditBox* edit;
        MVEditBox* notAnEdit;
        MVTreeControl* missing;
        MVStaticText* label;
        // bound starts as false and is read after the run, so the test also fails if init was not
        // called at all.
        bound = self.BindPushButton(ok, 1) && self.BindEditBox(edit, 1002);
        // 1003 exists but is a check box. A failed bind sets the pointer to null, so the
        // uninitialised variable does not keep a stray value.
        EXPECT_FALSE(self.BindEditBox(notAnEdit, 1003));
        EXPECT_EQ(notAnEdit, nullptr);
        EXPECT_FALSE(self.BindTree(missing, 4242));
        // The third argument is a string id: the text "Name:" of string 7001 replaces the
        // template's own "label".
        EXPECT_TRUE(self.BindStaticText(label, 1001, 7001));
        EXPECT_EQ(label->GetText(), "Name:");
        return false;
    };
    EXPECT_EQ(d.RunModal(), 0);
    EXPECT_TRUE(bound);
}

TEST_F(DialogTest, TemplateKindsBindAsTheirControls)
{
    ProbeDialog d(7100);
    d.init = [](ProbeDialog& self) {
        MVCheckBox* check;
        MVRadioButton* radio;
        MVGroupBox* group;
        MVPicture* picture;
        MVTreeControl* tree;
        MVColumnList* columns;
        MVComboBox* combo;
        MVProgressControl* progress;
        MVListControl* list;
        // The window class alone does not settle the kind. 1003, 1004 and 1011 are all "BUTTON"
        // and differ by style, and 1007 and 1012 are both "SysListView32", where LVS_REPORT makes
        // a column list and LVS_LIST a plain list.
        EXPECT_TRUE(self.BindCheckBox(check, 1003));
        EXPECT_TRUE(self.BindRadioButton(radio, 1004));
        EXPECT_TRUE(self.BindGroupBox(group, 1011));
        EXPECT_TRUE(self.BindPicture(picture, 1010));
        EXPECT_TRUE(self.BindTree(tree, 1006));
        EXPECT_TRUE(self.BindColumnList(columns, 1007));
        EXPECT_TRUE(self.BindComboBox(combo, 1008));
        EXPECT_TRUE(self.BindProgress(progress, 1009));
        EXPECT_TRUE(self.BindList(list, 1012));
        return false;
    };
    d.RunModal();
}

// Fills the tree, column list and combo of template 7100, and allows label edits.
bool FillItems(ProbeDialog& d)
{
    MVTreeControl* tree;
    MVColumnList* columns;
    MVComboBox* combo;
    // As an init function, a false here makes RunModal return 0, so a failed bind shows up in
    // tests that expect 2.
    if (!d.BindTree(tree, 1006) || !d.BindColumnList(columns, 1007) || !d.BindComboBox(combo, 1008))
        return false;
    long root = tree->InsertRootItem("Sheet1");
    tree->InsertItem(root, "Sales");
    tree->EnableLabelEdit(TRUE);
    columns->AddColumn("Name", 40);
    columns->AddRow("eFashion");
    combo->AddString("English");
    return true;
}

TEST_F(DialogTest, EachUserActionDeliversItsCode)
{
    // Eleven steps give twelve notifications: activating Sheet1 while Sales is selected first
    // moves the selection (1302) and then reports the activation (1304). The label edit and the
    // right click name no item and act on the selected one, which is Sheet1 by then.
    script.Type(7100, 1002, "x")
        .Click(7100, 57670)
        .Check(7100, 1003, true)
        .Radio(7100, 1005)
        .Select(7100, 1006, "Sales")
        .Activate(7100, 1006, "Sheet1")
        .EditLabel(7100, 1006, "Renamed")
        .RightClick(7100, 1006)
        .Select(7100, 1007, "eFashion")
        .Select(7100, 1008, "English")
        .Click(7100, 2);
    ProbeDialog d(7100);
    d.init = FillItems;
    EXPECT_EQ(d.RunModal(), 2);
    // The controls can still be read after the run has ended. The label edit changed Sheet1 to
    // Renamed, so both items must be looked up under the new name.
    MVTreeControl* tree = static_cast<MVTreeControl*>(d.FindControl(1006));
    long sheet = tree->FindItem("Renamed");
    long sales = tree->FindItem("Renamed\\Sales");
    // The item is -1 for controls without items, a handle for the tree, and the position from 0
    // for the column list and the combo box.
    std::vector<Heard> expected = {
        {1002, 200, -1},   {57670, 300, -1},  {1003, 500, -1},  {1005, 400, -1},
        {1006, 1302, sales}, {1006, 1302, sheet}, {1006, 1304, sheet}, {1006, 1308, sheet},
        {1006, 1309, sheet}, {1007, 1002, 0},  {1008, 1002, 0},  {2, 300, -1}};
    EXPECT_EQ(d.heard, expected);
}

TEST_F(DialogTest, ProgrammaticChangesNotifyOnlyRealSelectionChanges)
{
    script.Click(7100, 2);
    ProbeDialog d(7100);
    d.init = [](ProbeDialog& self) {
        if (!FillItems(self))
            return false;
        // Setting a text, a check or a radio button from the program sends nothing, so heard has
        // no entry for 1002, 1003 or 1004, unlike the same actions by the user.
        self.FindControl(1002)->SetText("typed by the program");
        static_cast<MVCheckBox*>(self.FindControl(1003))->SetCheck(TRUE);
        static_cast<MVRadioButton*>(self.FindControl(1004))->SetCheck(TRUE);
        auto* tree = static_cast<MVTreeControl*>(self.FindControl(1006));
        long sheet = tree->FindItem("Sheet1");
        tree->SelectItem(sheet);
        tree->SelectItem(sheet); // no change, no notification
        // Clearing the selection adds no entry either: the tree accounts for one notification,
        // from the first SelectItem.
        tree->ClearSelection();
        auto* columns = static_cast<MVColumnList*>(self.FindControl(1007));
        columns->SelectRow(0);
        columns->SelectRow(0);
        return true;
    };
    d.RunModal();
    long sheet = static_cast<MVTreeControl*>(d.FindControl(1006))->FindItem("Sheet1");
    EXPECT_EQ(d.heard, (std::vector<Heard>{{1006, 1302, sheet}, {1007, 1002, 0}, {2, 300, -1}}));
}

TEST_F(DialogTest, ChoosingARadioClearsOnlyItsGroup)
{
    // 1004 and 1005 form one group; the group box ends it, so 1013 stands alone.
    script.Radio(7100, 1005).Click(7100, 2);
    ProbeDialog d(7100);
    d.init = [](ProbeDialog& self) {
        // Two radio buttons are on before the user acts. Choosing 1005 turns off 1004, while 1013
        // stays on.
        static_cast<MVRadioButton*>(self.FindControl(1004))->SetCheck(TRUE);
        static_cast<MVRadioButton*>(self.FindControl(1013))->SetCheck(TRUE);
        return true;
    };
    d.RunModal();
    auto checked = [&](unsigned short id) { return static_cast<MVRadioButton*>(d.FindControl(id))->GetCheck(); };
    EXPECT_FALSE(checked(1004));
    EXPECT_TRUE(checked(1005));
    EXPECT_TRUE(checked(1013));
}

TEST_F(DialogTest, UserCannotReachGreyHiddenOrReadOnlyControls)
{
    struct Case {
        const char* what;
        std::function<void(ProbeDialog&)> setUp;
        MVDialogStep step;
    };
    std::vector<Case> cases = {
        {"grey button", [](ProbeDialog& d) { d.FindControl(1)->Enable(FALSE); }, MVDialogStep::Click(7100, 1)},
        {"hidden box", [](ProbeDialog& d) { d.FindControl(1003)->Hide(); }, MVDialogStep::Check(7100, 1003, true)},
        {"read-only edit", [](ProbeDialog& d) { static_cast<MVEditBox*>(d.FindControl(1002))->SetReadOnly(TRUE); },
         MVDialogStep::Type(7100, 1002, "x")},
        {"check already on", [](ProbeDialog& d) { static_cast<MVCheckBox*>(d.FindControl(1003))->SetCheck(TRUE); },
         MVDialogStep::Check(7100, 1003, true)},
        {"no such item", [](ProbeDialog&) {}, MVDialogStep::Select(7100, 1006, "absent")},
        {"labels not editable", [](ProbeDialog&) {}, MVDialogStep::EndLabelEdit(7100, 1012, "x")},
    };
    for (const Case& c : cases) {
        // One step is queued for each case. It is refused, which records one failure and cancels
        // the run with 2, and no notification reaches the dialog on the way. Taking the failures
        // at the end of the loop lets the next case count from zero.
        script.Step(c.step);
        ProbeDialog d(7100);
        d.init = [&](ProbeDialog& self) {
            c.setUp(self);
            return true;
        };
        EXPECT_EQ(d.RunModal(), 2) << c.what;
        EXPECT_TRUE(d.heard.empty()) << c.what;
        EXPECT_EQ(script.TakeFailures().size(), 1u) << c.what;
    }
}

TEST_F(DialogTest, LabelEditKeepsAtMostTheLimitInCharacters)
{
    std::string longName;
    for (int i = 0; i < 300; ++i)
        longName += "\xC3\xA9"; // two bytes, one character
    // Sales is selected first because the label edit names no item. The 300 characters take 600
    // bytes; 255 characters are kept, which is 510 bytes, so the limit counts characters and does
    // not split one.
    script.Select(7100, 1006, "Sales").EditLabel(7100, 1006, longName).Click(7100, 2);
    ProbeDialog d(7100);
    d.init = FillItems;
    d.RunModal();
    auto* tree = static_cast<MVTreeControl*>(d.FindControl(1006));
    std::string label = tree->GetItemText(tree->GetSelectedItem()).str();
    EXPECT_EQ(label.size(), 255u * 2);
}

TEST_F(DialogTest, NestedRunFromANotification)
{
    // The steps are in the order the two dialogs need them: the outer click on 57670 opens the
    // inner dialog, the next two steps belong to 7101, and the last click closes the outer one.
    script.Click(7100, 57670).Type(7101, 1002, "inner").Click(7101, 1).Click(7100, 1);
    ProbeDialog outer(7100);
    std::string innerText;
    int innerResult = 0;
    outer.handle = [&](ProbeDialog&, MVControlNotification& n) {
        // Without this check, the outer click on OK would start a second inner dialog that has no
        // steps left.
        if (n.GetControlID() != 57670)
            return false;
        ProbeDialog inner(7101);
        innerResult = inner.RunModal();
        innerText = inner.FindControl(1002)->GetText().str();
        return true;
    };
    EXPECT_EQ(outer.RunModal(), 1);
    EXPECT_EQ(innerResult, 1);
    EXPECT_EQ(innerText, "inner");
    EXPECT_EQ(script.DialogTemplates(), (std::vector<unsigned long>{7100, 7101}));
}

TEST_F(DialogTest, EnterAndEscapeUseTheDialogsButtons)
{
    script.Step(MVDialogStep::Enter(7100)).Step(MVDialogStep::Escape(7100)).Step(MVDialogStep::Close(7100));
    ProbeDialog byDefault(7100);
    byDefault.init = [](ProbeDialog& self) {
        // The template marks OK as the default button, so Enter would give 1. Moving the default
        // to Cancel makes the 2 show that the setting is used.
        self.SetDefaultPushButton(2);
        return true;
    };
    EXPECT_EQ(byDefault.RunModal(), 2);
    ProbeDialog escape(7100);
    EXPECT_EQ(escape.RunModal(), 2);
    ProbeDialog closed(7100);
    EXPECT_EQ(closed.RunModal(), 2);
}

TEST_F(DialogTest, ModelessDialogStaysOpenWithoutTheDriver)
{
    class Modeless : public MVDialog {
    public:
        Modeless() : MVDialog(nullptr, nullptr, FALSE, 0) { SetDialogTemplate(7101); }
    } modeless;
    // The 1 comes back with no step queued and the dialog still visible, so it is not the answer
    // of a button. EndDialog is what closes the dialog later.
    EXPECT_EQ(modeless.RunModal(), 1);
    EXPECT_TRUE(modeless.IsVisible());
    modeless.EndDialog(1);
    EXPECT_FALSE(modeless.IsVisible());
    ASSERT_EQ(script.Shown().size(), 1u);
    EXPECT_EQ(script.Shown()[0].kind, MVShownEntry::Kind::Modeless);
}

} // namespace

namespace {

// A handler that throws out of the run: the dialog keeps no trace of that run (no
// platform window, not running) and can be run again.
TEST_F(DialogTest, AnExceptionOutOfARunLeavesNoWindowAndTheDialogRunsAgain)
{
    ProbeDialog dialog(7100);
    dialog.handle = [&](ProbeDialog&, MVControlNotification& n) {
        if (n.GetControlID() == 57670)
            throw std::runtime_error("handler failed");
        return false;
    };
    script.Click(7100, 57670);
    bool thrown = false;
    try {
        dialog.RunModal();
    } catch (...) {
        thrown = true;
    }
    ASSERT_TRUE(thrown);
    EXPECT_EQ(dialog.GetPlatformWindow(), nullptr);
    EXPECT_FALSE(dialog.IsRunning());
    script.Click(7100, 1);
    EXPECT_EQ(dialog.RunModal(), 1);
}

} // namespace
