// LXOptionsTab: what every tab of the options dialog shares: the options it edits,
// its header picture, its help id, and the flag that says it was shown, so that a tab
// the user never opened writes nothing on OK.
#pragma once

#include <easel/Controls.h>
#include <easel/Image.h>
#include <easel/TabDialog.h>
#include <plinth/MVTypes.h>

class LXOptions;

class LXOptionsTab : public MVTab {
public:
    LXOptionsTab(LXOptions* options, MVCommandHandler* handler, MVTabDialog* dialog);
    ~LXOptionsTab() override;

    // Called by each tab at the end of its own OnInit: marks the tab initialised, sets
    // its help id and shows the header bitmap in the header picture. FALSE when the
    // picture control or the bitmap is missing.
    MVBool OnInit() override;
    MVBool PreInitValues() override { return TRUE; }
    MVBool FinishUpdate() override { return TRUE; }

    // TRUE once this run showed the tab: a run that made the controls again, or whose
    // start of the tab failed, counts as never shown.
    MVBool IsTabInitialized() const { return m_bInitialized && IsInitialized() && IsAvailable(); }
    LXOptions* GetOptions() const { return m_pOptions; }

protected:
    // The header picture control, its bitmap and the tab's help id, set by each tab's
    // constructor.
    void SetHeader(unsigned short pictureId, unsigned short bitmapId, unsigned short helpId);
    unsigned short GetHelpIdOfTab() const { return m_helpId; }

    LXOptions* m_pOptions;

private:
    MVImage* m_pHeaderImage = nullptr;
    MVPicture* m_pHeaderPicture = nullptr;
    unsigned short m_pictureId = 0;
    unsigned short m_bitmapId = 0;
    unsigned short m_helpId = 0;
    MVBool m_bInitialized = FALSE;
};
