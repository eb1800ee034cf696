// LXQDirTabUpdate: the Query Director's list of query ranges in update order, with
// the moves that change the order, the cycle of each range's update action, the
// update of the whole workbook and the in-place rename of a description.
#pragma once

#include "lx4/dialogs/QueryDirectorDialog.h"

#include <easel/Controls.h>
#include <easel/Image.h>

struct DynamicRangeStruct;

class LXQDirTabUpdate : public LXQDirTab {
public:
    LXQDirTabUpdate(MVSession* session, LXQueryDirector* director, MVCommandHandler* handler,
                    MVTabDialog* dialog);
    ~LXQDirTabUpdate() override;

    MVBool OnControlNotification(MVControlNotification& notification) override;
    // On OK after a move: every record's row is written again.
    void OnAction(unsigned short action) override;

    // 0; 306 without the list; 504 when the list refuses an item.
    int FillList();
    void Refill();
    int SelectEntry(DynamicRangeStruct* range);
    // 0; 306 without the list.
    int RemoveItem(DynamicRangeStruct* range);
    void UpdateButtons(MVBool selected);

    DynamicRangeStruct* GetCurrentEntry() const { return m_pCurrent; }

protected:
    MVBool Start() override;
    void ForgetControls() override;

private:
    DynamicRangeStruct* SelectedRecord() const;
    void Cycle(DynamicRangeStruct* range);
    void Move(DynamicRangeStruct* range, bool up);
    void Rename(DynamicRangeStruct* range);

    MVBool m_bChanged = FALSE;
    DynamicRangeStruct* m_pCurrent = nullptr;
    MVStaticText* m_pTitle = nullptr;
    MVStaticText* m_pLabel = nullptr;
    MVListControl* m_pList = nullptr;
    MVPushButton* m_pUp = nullptr;
    MVPushButton* m_pDown = nullptr;
    MVPushButton* m_pCycle = nullptr;
    MVPushButton* m_pUpdate = nullptr;
    MVImage* m_pButtonImages[3] = {};
    MVImageList* m_pImages = nullptr;
};
