// LXQDirTabDefinition: the Query Director's tree of the workbook's query ranges, by
// sheet or by query, with the properties, remove, edit, output and refresh actions
// on the selected range and the in-place rename of its description.
#pragma once

#include "lx4/dialogs/QueryDirectorDialog.h"

#include <easel/Controls.h>
#include <easel/Image.h>

struct DynamicRangeStruct;

class LXQDirTabDefinition : public LXQDirTab {
public:
    LXQDirTabDefinition(MVSession* session, LXQueryDirector* director, MVCommandHandler* handler,
                        MVTabDialog* dialog);
    ~LXQDirTabDefinition() override;

    MVBool OnControlNotification(MVControlNotification& notification) override;
    void OnAction(unsigned short) override {}

    void Refill();
    // 0, or 306 without the tree (the record still becomes current).
    int SelectEntry(DynamicRangeStruct* range);
    // Makes the record current and runs the remove flow.
    int RemoveEntry(DynamicRangeStruct* range);
    // 0; 306 without the tree; 504 when the tree refuses an item; by sheet also 1
    // without an active workbook.
    int FillBySheet();
    int FillByQuery();
    // The record of the tree's selected item (null when none); updates the buttons.
    DynamicRangeStruct* GetSelectedEntry();
    void UpdateButtons(MVBool selected);
    // Activates and selects the current range in Excel when its sheet is visible, or
    // always with force.
    void ShowCurrentRange(MVBool force);

    // The flows; each reports its own result code.
    int ShowProperties();
    int EditCurrent();
    int OutputCurrent();
    int RefreshCurrent();
    int RemoveCurrent();

    int GetView() const { return m_nView; }
    DynamicRangeStruct* GetCurrentEntry() const { return m_pCurrent; }

protected:
    MVBool Start() override;
    void ForgetControls() override;

private:
    int Report(int code);
    void Rename(DynamicRangeStruct* range);
    int ClearAndRemove(DynamicRangeStruct* range);
    void SelectRecordItem(DynamicRangeStruct* range);

    int m_nView = 1;
    DynamicRangeStruct* m_pCurrent = nullptr;
    MVStaticText* m_pTitle = nullptr;
    MVStaticText* m_pLabel = nullptr;
    MVPushButton* m_pButtons[5] = {};
    MVTreeControl* m_pTree = nullptr;
    MVRadioButton* m_pBySheet = nullptr;
    MVRadioButton* m_pByQuery = nullptr;
    MVImageList* m_pImages = nullptr;
    MVImage* m_pButtonImages[5] = {};
};
