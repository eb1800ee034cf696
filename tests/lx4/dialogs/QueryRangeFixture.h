// The fixture of the query-range dialogs: the simulated Excel with the add-in
// attached, a user with every right logged in, a universe the ranges come from, and
// helpers that register cells as query ranges and read back what the dialogs showed.
#pragma once

#include "lx4/excel/NameOps.h"
#include "lx4/excel/RangeOps.h"
#include "lx4/excel/RangeStore.h"
#include "lx4/excel/WorkbookOps.h"

#include "../addin/ManagerFixture.h"
#include "support/ExcelFixture.h"

#include <easel/Controls.h>
#include <easel/Image.h>
#include <easel/TabDialog.h>
#include <wrench/MVTools.h>

#include <algorithm>
#include <map>
#include <string>

class QueryRangeFixture : public ManagerFixtureOn<ExcelFixture> {
protected:
    void SetUp() override {
        ManagerFixtureOn<ExcelFixture>::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(AttachAddin());
        LXRangeStore::Clear();
        home.addUser("ann", "secret", Rights());
        home.addSalesUniverse("Sales", "Demo", {"ann"});
        ASSERT_NO_FATAL_FAILURE(LoginAs("ann", "secret"));
        LXExcelWorksheet* made = LXRangeStore::GetPropertiesSheet(TRUE);
        ASSERT_NE(made, nullptr);
        LXExcelWorksheet sheet(*made);
        XlSetSheetVisible(sheet, false);
        ASSERT_TRUE(excel().Select("Sheet1!A1"));
    }

    // The rights of the user logged in.
    virtual std::vector<long> Rights() const { return server::AllRights(); }

    void TearDown() override {
        LXRangeStore::Clear();
        ManagerFixtureOn<ExcelFixture>::TearDown();
    }

    // Registers the cells as a query range of the universe; its record.
    DynamicRangeStruct* Add(const char* reference, const char* description, LONG action = 3,
                            const char* universe = "Demo") {
        LXExcelRange range(*XlGetRangeByReference(reference));
        QueryPropertiesStruct p;
        p.Domain = "Sales";
        p.Universe = universe;
        p.QueryName = "Orders";
        p.RowStrategy = 2;
        p.ColumnStrategy = 2;
        p.Action = action;
        p.UserStrategy = NB_PREDEFINED_CELLS;
        LXExcelName name;
        EXPECT_EQ(LXRangeStore::AddRange(range, p, name), 0);
        DynamicRangeStruct* record = Find(p.QueryRef);
        record->Properties.Description = description;
        LXRangeStore::WriteProperties(record->Properties);
        return record;
    }

    // Takes every query range out of the workbook, for a case that starts afresh.
    static void RemoveAll() {
        while (!LXRangeStore::AllRanges.IsEmpty()) {
            auto* record = static_cast<DynamicRangeStruct*>(LXRangeStore::AllRanges.GetHead());
            LXExcelRange range(record->Range);
            QueryPropertiesStruct properties = record->Properties;
            LXRangeStore::RemoveRange(range, properties);
        }
    }

    // Records are found by number: a load of the store makes them anew.
    static DynamicRangeStruct* Find(DWORD queryRef) {
        for (POSITION pos = LXRangeStore::AllRanges.GetHeadPosition(); pos != nullptr;) {
            auto* range = static_cast<DynamicRangeStruct*>(LXRangeStore::AllRanges.GetNext(pos));
            if (range->Properties.QueryRef == queryRef)
                return range;
        }
        return nullptr;
    }

    // The row of the hidden sheet, as the next load reads it.
    static QueryPropertiesStruct Stored(DWORD queryRef) {
        QueryPropertiesStruct p;
        EXPECT_TRUE(LXRangeStore::ReadSheetRow(queryRef, p));
        return p;
    }

    bool NameDefined(const std::string& name) {
        for (const auto& [n, refersTo] : excel().DefinedNames())
            if (n == name)
                return true;
        return false;
    }

    static std::string Text(unsigned long id) { return MVLoadResourceString(id).str(); }
};

// The same, for a user without the right to change query ranges (113).
class RestrictedRangeFixture : public QueryRangeFixture {
protected:
    std::vector<long> Rights() const override {
        std::vector<long> rights = server::AllRights();
        rights.erase(std::remove(rights.begin(), rights.end(), 113L), rights.end());
        return rights;
    }
};

// What a control of a tab looked like when the dialog ended.
struct ControlState {
    std::string text;
    bool enabled = false;
    bool checked = false;
    bool readOnly = false;
};

// Keeps the state of every control of every initialised tab when the dialog ends.
template <class Dialog> class EndProbe : public Dialog {
public:
    using Dialog::Dialog;

    void OnTerminate() override {
        for (int i = 0; i < this->GetTabCount(); ++i) {
            MVTab* tab = this->GetTab(i);
            if (!tab->IsInitialized())
                continue;
            for (const auto& c : tab->GetControls()) {
                ControlState& s = controls[tab->GetDialogTemplate()][c->GetId()];
                s.text = c->Text();
                s.enabled = c->IsEnabled() != 0;
                if (auto* check = dynamic_cast<MVCheckBox*>(c.get()))
                    s.checked = check->GetCheck() != 0;
                if (auto* radio = dynamic_cast<MVRadioButton*>(c.get()))
                    s.checked = radio->GetCheck() != 0;
                if (auto* edit = dynamic_cast<MVEditBox*>(c.get()))
                    s.readOnly = edit->IsReadOnly() != 0;
                if (auto* items = dynamic_cast<MVItemControl*>(c.get())) {
                    if (const MVImageList* images = items->GetImageList())
                        imageLists[c->GetId()] = {images->GetBitmapId(), images->GetImageCount()};
                    for (long item : items->AllItems()) {
                        itemTexts[c->GetId()].push_back(items->GetItemText(item).str());
                        itemImages[c->GetId()].push_back(items->GetItemImage(item));
                    }
                    selected[c->GetId()] = items->GetSelectedItem() == -1
                                               ? std::string()
                                               : items->GetItemText(items->GetSelectedItem()).str();
                }
            }
        }
        Dialog::OnTerminate();
    }

    std::map<unsigned short, std::map<unsigned short, ControlState>> controls;
    std::map<unsigned short, std::vector<std::string>> itemTexts;
    std::map<unsigned short, std::vector<int>> itemImages;
    std::map<unsigned short, std::string> selected;
    std::map<unsigned short, std::pair<unsigned short, int>> imageLists;  // bitmap, images
};
