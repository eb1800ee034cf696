// The query-range properties dialog over a stored range: the Status tab's texts from
// the record, the layout flags and the defined name's visibility written only on OK,
// the strategy options cancelled, and the query-only form with its read-only comment.
#include "lx4/dialogs/PropertiesDialog.h"
#include "lx4/query/Query.h"

#include "QueryRangeFixture.h"

namespace {

// kNimbrel is not scripted through Tab() here: button 1230 on the Status tab opens it as a dialog
// of its own.
enum : unsigned short { kDefinition = 4507, kStatus = 4509, kNimbrel = 4506 };

} // namespace

// The probe keeps the controls by tab template and control id, so texts, checks and enabled states
// can be read after the dialog has closed.
class PropertiesDialog : public QueryRangeFixture {
protected:
    using Probe = EndProbe<LXPropertyDialog>;
};

TEST_F(PropertiesDialog, StatusTabShowsTheRecord) {
    DynamicRangeStruct* record = Add("Sheet1!B2:C4", "Orders.1");
    record->Properties.UserStrategy = NB_ASK_USER | NB_PREDEFINED_ENTIRE;
    record->Properties.RowStrategy = 3;
    record->Properties.ColumnStrategy = 4;
    record->Properties.Header = TRUE;
    // The edited record is written back before the dialog opens, because the dialog is given just
    // the reference and looks the range up itself.
    LXRangeStore::WriteProperties(record->Properties);
    DWORD ref = record->Properties.QueryRef;

    script.Tab(kStatus).Click(kStatus, 2);
    Probe dialog(nullptr, ref);
    EXPECT_EQ(dialog.RunModal(), 2);

    auto& status = dialog.controls[kStatus];
    EXPECT_EQ(status[1310].text, Text(4821)); // ask wins over the choice beside it
    EXPECT_EQ(status[1114].text, Text(4829)); // rows 3 reads as 2
    EXPECT_EQ(status[1116].text, Text(4833)); // entire columns, not rows
    EXPECT_EQ(status[1101].text, Text(4816));
    // The range was added as B2:C4 and is shown in absolute form. The defined name below is built
    // from the reference, so reference 7 would give _LX4.7.
    EXPECT_EQ(status[1098].text, "Sheet1!$B$2:$C$4");
    EXPECT_EQ(status[1121].text, "_LX4." + std::to_string(ref));
    EXPECT_TRUE(status[1231].checked);
    EXPECT_FALSE(status[1232].checked);
    EXPECT_TRUE(status[1230].enabled);
    // Without a query every value of the Definition tab says so.
    EXPECT_EQ(dialog.controls[kDefinition][1089].text, Text(4840));
}

TEST_F(PropertiesDialog, FlagsAreWrittenOnlyOnOK) {
    struct Case {
        unsigned short closeWith;
        bool written;
    };
    for (Case c : {Case{2, false}, Case{1, true}}) {
        SCOPED_TRACE(c.closeWith);
        // Both cases start from a single new range, so flags written by one cannot show up in the
        // other.
        RemoveAll();
        DWORD ref = Add("Sheet1!B2:C4", "Orders.1")->Properties.QueryRef;
        const std::string name = "_LX4." + std::to_string(ref);

        // The script is the same in both cases except for the closing button, which alone decides
        // whether the flags are written.
        script.Tab(kStatus).Check(kStatus, 1232, true).Check(kStatus, 1233, true).Click(kStatus, c.closeWith);
        LXPropertyDialog dialog(nullptr, ref);
        EXPECT_EQ(dialog.RunModal(), c.closeWith);

        EXPECT_EQ(Find(ref)->Properties.AutoFit == TRUE, c.written);
        EXPECT_EQ(Stored(ref).AutoFit == TRUE, c.written);
        LXExcelName definedName(*XlFindName(name.c_str(), *XlGetActiveWorkbook()));
        // Visibility runs opposite to the hide flag: after Cancel the name is still visible, after
        // OK it is hidden.
        EXPECT_EQ(XlIsNameVisible(definedName), !c.written);

        // Unchecking the hide flag makes the name visible again.
        if (c.written) {
            script.Tab(kStatus).Check(kStatus, 1232, false).Click(kStatus, 1);
            LXPropertyDialog again(nullptr, ref);
            EXPECT_EQ(again.RunModal(), 1);
            LXExcelName shown(*XlFindName(name.c_str(), *XlGetActiveWorkbook()));
            EXPECT_TRUE(XlIsNameVisible(shown));
        }
    }
}

TEST_F(PropertiesDialog, CancelledStrategyOptionsChangeNothing) {
    DWORD ref = Add("Sheet1!B2:C4", "Orders.1")->Properties.QueryRef;
    // Button 1230 opens the strategy options, 2 cancels them, and 1 then closes the properties
    // with OK. That OK must not store anything from the cancelled dialog.
    script.Tab(kStatus).Click(kStatus, 1230).Click(kNimbrel, 2).Click(kStatus, 1);
    Probe dialog(nullptr, ref);
    EXPECT_EQ(dialog.RunModal(), 1);
    EXPECT_EQ(dialog.controls[kStatus][1310].text, Text(4822));
    EXPECT_EQ(dialog.controls[kStatus][1114].text, Text(4829));
    EXPECT_EQ(Stored(ref).UserStrategy, NB_PREDEFINED_CELLS);
}

TEST_F(PropertiesDialog, WithoutRangeOnlyTheReadOnlyDefinition) {
    // Reference 0 stands for no range, so the Status tab is absent and the script stays on
    // Definition.
    script.Click(kDefinition, 1);
    Probe dialog(nullptr, 0);
    EXPECT_EQ(dialog.RunModal(), 1);
    EXPECT_EQ(dialog.GetTabCount(), 1);
    EXPECT_TRUE(dialog.controls[kDefinition][1081].readOnly);
}

class PropertiesDialogRestricted : public RestrictedRangeFixture {};

TEST_F(PropertiesDialogRestricted, StrategyAndFlagsCanOnlyBeRead) {
    DWORD ref = Add("Sheet1!B2:C4", "Orders.1")->Properties.QueryRef;
    // OK can still be pressed by the restricted user; what is blocked is the editing, so the
    // range's text has to appear as usual.
    script.Tab(kStatus).Click(kStatus, 1);
    EndProbe<LXPropertyDialog> dialog(nullptr, ref);
    EXPECT_EQ(dialog.RunModal(), 1);
    auto& status = dialog.controls[kStatus];
    for (unsigned short id : {1230, 1262, 1231, 1232, 1233, 1235})
        EXPECT_FALSE(status[id].enabled) << id;
    EXPECT_EQ(status[1101].text, Text(4816));
}

class PropertiesDialogOfQuery : public QueryRangeFixture {
protected:
    // A new query file on the user's own universe.
    LXQuery* MakeQuery() {
        home.addPersonalUniverse("ann", "Mine");
        // The universe was added after the manager had built its list, so the list is refreshed
        // before the search below.
        manager->RefreshUniverses();
        if (!manager->GetDirectoryLXY()) {
            // EXPECT is used because gtest's fatal ASSERT macros return without a value and cannot
            // stand in a function that returns a pointer.
            EXPECT_EQ(manager->SetupDirectories(), 0);
        }
        MVPosition universe = manager->FindUniverse(".", "Mine", 0);
        EXPECT_NE(universe, nullptr);
        // The caller takes ownership of the new query; the test below puts it in a unique_ptr that
        // outlives the dialogs.
        auto* query = new LXQuery(client, manager->GetUniverseID(universe), manager->GetOptions());
        EXPECT_EQ(query->Create(manager->GetDirectoryLXY(), "Own", "first"), 0);
        return query;
    }
};

TEST_F(PropertiesDialogOfQuery, DefinitionShowsTheQueryAndTakesTheCommentOnOK) {
    std::unique_ptr<LXQuery> query(MakeQuery());
    // The range's query name, Own.1, matches the query created as "Own".
    DWORD ref = Add("Sheet1!B2:C4", "Own.1")->Properties.QueryRef;

    struct Case {
        unsigned short closeWith;
        const char* comment;
    };
    // Both cases type "second" into the same query. Cancel has to run first, while the comment is
    // still "first"; after the OK case it could no longer show that nothing was written.
    for (Case c : {Case{2, "first"}, Case{1, "second"}}) {
        SCOPED_TRACE(c.closeWith);
        script.Type(kDefinition, 1081, "second").Click(kDefinition, c.closeWith);
        EndProbe<LXPropertyDialog> dialog(query.get(), ref);
        EXPECT_EQ(dialog.RunModal(), c.closeWith);
        auto& definition = dialog.controls[kDefinition];
        EXPECT_EQ(definition[1089].text, Text(4687)); // the user's own domain
        EXPECT_EQ(definition[1077].text, "Own");
        EXPECT_FALSE(definition[1081].readOnly);
        EXPECT_EQ(query->GetComment().str(), c.comment);
    }
}
