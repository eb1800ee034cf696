// MVControlHost: the controls of one template (a dialog's or a tab's), the bind
// operations that hand them out, tooltips and focus.
//
// A template's CONTROL line names its kind by the platform's class and style
// ("BUTTON" with BS_AUTORADIOBUTTON, BS_AUTOCHECKBOX, BS_GROUPBOX or a push button;
// "STATIC" with SS_BITMAP for a picture; "EDIT"; "LISTBOX"; "COMBOBOX";
// "SysTreeView32"; "SysListView32" with LVS_REPORT for a column list, else a list;
// "msctls_progress32"), or by a plain word: TEXT, PUSHBUTTON, RADIO, CHECK, GROUP,
// PICTURE, EDIT, LIST, TREE, COLUMNLIST, COMBO, PROGRESS. Consecutive radios form a
// group; WS_GROUP on a radio starts a new one.
#pragma once

#include <easel/CommandHandler.h>
#include <easel/Controls.h>
#include <plinth/MVString.h>

#include <memory>
#include <string>
#include <vector>

class MVControlHost {
public:
    MVControlHost() = default;
    virtual ~MVControlHost();
    MVControlHost(const MVControlHost&) = delete;
    MVControlHost& operator=(const MVControlHost&) = delete;

    void SetDialogTemplate(unsigned short templateId) { m_templateId = templateId; }
    unsigned short GetDialogTemplate() const { return m_templateId; }

    // Binding: the control of that id and kind, its text set from the caption string
    // when captionId is not 0. FALSE (and null) when the template has no such control.
    MVBool BindStaticText(MVStaticText*& control, unsigned short id, unsigned short captionId = 0);
    MVBool BindPushButton(MVPushButton*& control, unsigned short id, unsigned short captionId = 0);
    MVBool BindRadioButton(MVRadioButton*& control, unsigned short id, unsigned short captionId = 0);
    MVBool BindCheckBox(MVCheckBox*& control, unsigned short id, unsigned short captionId = 0);
    MVBool BindGroupBox(MVGroupBox*& control, unsigned short id, unsigned short captionId = 0);
    MVBool BindPicture(MVPicture*& control, unsigned short id, unsigned short captionId = 0);
    MVBool BindEditBox(MVEditBox*& control, unsigned short id, unsigned short captionId = 0);
    MVBool BindList(MVListControl*& control, unsigned short id, unsigned short captionId = 0);
    MVBool BindTree(MVTreeControl*& control, unsigned short id, unsigned short captionId = 0);
    MVBool BindColumnList(MVColumnList*& control, unsigned short id, unsigned short captionId = 0);
    MVBool BindComboBox(MVComboBox*& control, unsigned short id, unsigned short captionId = 0);
    MVBool BindProgress(MVProgressControl*& control, unsigned short id, unsigned short captionId = 0);

    // The control of that id whether bound or not; null when the template has none.
    MVControl* FindControl(unsigned short id) const;
    const std::vector<std::unique_ptr<MVControl>>& GetControls() const { return m_controls; }
    bool HasControls() const { return m_created; }

    virtual void SetTooltip(unsigned short controlId, const MVString& text);
    virtual void SetTooltipByCmd(unsigned short controlId, unsigned short stringId);
    MVString GetTooltip(unsigned short controlId) const;

    void SetFocusId(unsigned short controlId) { m_focusId = controlId; }
    unsigned short GetFocusId() const { return m_focusId; }

    // Hands a control's notification to this host's handler; the framework's own
    // defaults follow when it is not handled.
    virtual MVBool RouteNotification(MVControlNotification& notification) = 0;

protected:
    // Makes the controls of the template; false with the reason when it is missing.
    bool CreateControls(std::string& error);
    // Adds a control that the framework supplies itself (a tab dialog's buttons).
    void AddOwnControl(unsigned short id, MVControlKind kind, const std::string& text);
    void DestroyControls();

private:
    template <class T>
    MVBool Bind(T*& control, unsigned short id, MVControlKind kind, unsigned short captionId);
    void MakeControl(unsigned short id, MVControlKind kind, const std::string& text);

    unsigned short m_templateId = 0;
    std::vector<std::unique_ptr<MVControl>> m_controls;
    std::vector<std::pair<unsigned short, std::string>> m_tooltips;
    unsigned short m_focusId = 0;
    bool m_created = false;
    int m_radioGroup = 0;
    bool m_lastWasRadio = false;
};
