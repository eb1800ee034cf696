// The query panel and the prompt dialog, run modally through the dialog driver.
#include "QueryPanel.h"

#include "DialogButtons.h"
#include "WorkbookServices.h"

#include "DataProviderQuery.h"
#include "DataProviderSql.h"

#include <courier/MVDataProviderClient.h>
#include <easel/Dialog.h>
#include <tally/MVStdVariable.h>
#include <tally/MVVariableServer.h>
#include <win32/windows.h>
#include <wrench/MVTools.h>

#include <cstdint>

namespace server {

namespace {

// Control numbers belong to one template at a time: both dialogs start again at 1001, so 1001 is
// the tree in the panel and the question text in the prompt. A control may share a number with one
// of the other template, but not with one of its own.
enum : unsigned short {
    kPanelTemplate = 7600,
    kObjectTree = 1001,
    kQueryEdit = 1002,
    kMessageText = 1003,
    kAddButton = 1004,
    kTreeLabel = 1005,
    kQueryLabel = 1006,
    kPromptTemplate = 7610,
    kQuestionText = 1001,
    kAnswerEdit = 1002,
    kHintText = 1003,
    kNameCombo = 1004,
    kFromNameButton = 1005,
    kPickButton = 1006,
};

// Numbers of resource strings, handed to MVLoadResourceString or to the Bind calls. kCancelText
// serves both dialogs.
enum : unsigned long {
    kPanelCaption = 7601,
    kRunText = 7602,
    kCancelText = 7603,
    kAddText = 7604,
    kPanelHint = 7605,
    kTreeLabelText = 7606,
    kQueryLabelText = 7607,
    kPickAnObject = 7608,
    kPromptCaption = 7611,
    kOkText = 7612,
    kPromptHint = 7614,
    kFromNameText = 7615,
    kNameNotRead = 7616,
    kPickText = 7617,
    kEndPickText = 7618,
    kPickHint = 7619,
    kCellsNotRead = 7620,
};

// Fills a tree from the universe's catalog, lets the user add its objects to the query text, and
// accepts OK only through Check. m_text holds the initial text until a check succeeds, so text()
// is meaningful to the caller only after the dialog ended with OK.
class QueryPanelDialog : public MVDialog {
public:
    QueryPanelDialog(MVUniverse& universe, const std::string& text)
        : MVDialog(nullptr, nullptr, TRUE, 0), m_catalog(universe), m_universe(universe), m_text(text) {
        SetDialogTemplate(kPanelTemplate);
    }

    MVBool OnInit() override {
        MVStaticText *treeLabel, *queryLabel;
        // The first bind that fails ends the chain and OnInit returns FALSE, so the code below may
        // use each bound control without testing it.
        if (!BindTree(m_tree, kObjectTree) || !BindEditBox(m_query, kQueryEdit) ||
            !BindStaticText(m_message, kMessageText) ||
            !BindStaticText(treeLabel, kTreeLabel, kTreeLabelText) ||
            !BindStaticText(queryLabel, kQueryLabel, kQueryLabelText) ||
            !BindPushButton(m_add, kAddButton, kAddText) || !BindPushButton(m_run, MV_ID_OK, kRunText) ||
            !BindPushButton(m_cancel, MV_ID_CANCEL, kCancelText))
            return FALSE;
        MVString caption = MVLoadResourceString(kPanelCaption);
        caption += " - ";
        caption += m_universe.GetInfo().GetLongName();
        SetCaption(caption);
        for (const auto& cls : m_catalog.classes()) {
            long parent = m_tree->InsertRootItem(cls.item->GetName());
            for (const MVItemOfClass* object : cls.objects) {
                long child = m_tree->InsertItem(parent, object->GetName());
                // The item keeps a bare pointer into m_catalog, which AddSelected casts back. The
                // catalog must therefore stay alive and unchanged while the tree is in use. Class
                // items get no data of their own.
                m_tree->SetItemData(child, reinterpret_cast<intptr_t>(object));
            }
            m_tree->Expand(parent, TRUE);
        }
        m_query->SetText(MVString(m_text));
        m_message->SetText(MVLoadResourceString(kPanelHint));
        SetDefaultPushButton(MV_ID_OK);
        SetCancelPushButton(MV_ID_CANCEL);
        SetFocusId(kObjectTree);
        return TRUE;
    }

    MVBool OnControlNotification(MVControlNotification& n) override {
        switch (n.GetControlID()) {
        case kObjectTree:
            if (n.GetCode() == MV_NOTIFY_ITEM_ACTIVATED)
                AddSelected();
            return TRUE;
        case kAddButton:
            if (n.GetCode() == MV_NOTIFY_CLICKED)
                AddSelected();
            return TRUE;
        case MV_ID_OK:
        case MV_ID_CANCEL:
            // Check is what lets OK through: it shows the reason and returns false for a query
            // that fails, and stores the text for one that passes.
            return EndOnOkCancel(*this, n, [&] { return Check(); });
        default:
            return FALSE;
        }
    }

    const std::string& text() const { return m_text; }

private:
    // Appends "result <Class>.<Object>" for the selected object.
    void AddSelected() {
        // A negative item means nothing is selected, and it is tested before each lookup so that
        // the tree is never asked about it.
        long item = m_tree->GetSelectedItem();
        auto* object = item < 0 ? nullptr : reinterpret_cast<const MVItemOfClass*>(m_tree->GetItemData(item));
        long parent = item < 0 ? -1 : m_tree->GetParentItem(item);
        // A class sits at the root and has no parent, so only an object below a class gets past
        // this test; otherwise the hint asks for one.
        if (!object || parent < 0) {
            m_message->SetText(MVLoadResourceString(kPickAnObject));
            return;
        }
        std::string text = m_query->GetText().str();
        // Text typed without a final line break would run into the new line: "result A.B" followed
        // by "result A.C" must become two lines, not one.
        if (!text.empty() && text.back() != '\n')
            text += "\n";
        // The class name comes from the parent item and the object name from the catalog: object
        // City under class Customer appends "result Customer.City" and a line break.
        text += "result " + m_tree->GetItemText(parent).str() + "." + object->GetName().str() + "\n";
        m_query->SetText(MVString(text));
    }

    // The query must read and fit the universe before it runs; the reason stays shown.
    bool Check() {
        std::string text = m_query->GetText().str();
        // Parse and BuildCubeSql report a problem by throwing, and the exception's text becomes
        // the message. The SQL built for each cube is discarded, since only whether it can be
        // built matters here. No prompt has been answered yet, hence the empty PromptAnswers.
        try {
            QueryDefinition definition = QueryDefinition::Parse(text);
            for (const QueryCube& cube : definition.cubes)
                BuildCubeSql(m_catalog, cube, PromptAnswers(), true);
        } catch (const std::exception& e) {
            m_message->SetText(MVString(e.what()));
            return false;
        }
        // Reached only when every cube could be built, so a rejected text never replaces the last
        // accepted one.
        m_text = text;
        return true;
    }

    UniverseCatalog m_catalog;
    // Held by reference: the universe must outlive the dialog, which it does in RunQueryPanel
    // because the dialog is a local run modally.
    MVUniverse& m_universe;
    std::string m_text;
    MVTreeControl* m_tree = nullptr;
    MVEditBox* m_query = nullptr;
    MVStaticText* m_message = nullptr;
    MVPushButton* m_add = nullptr;
    MVPushButton* m_run = nullptr;
    MVPushButton* m_cancel = nullptr;
};

// Asks for one value, which may be typed, read from a defined name or picked in the sheet. All
// three ways end in the edit box, and OK takes the answer from there. Picking adds a state shared
// with static callbacks: s_picking points to the dialog that picks, and EndPicking must clear it
// and remove the message hook before the dialog goes away.
class PromptDialog : public MVDialog {
public:
    PromptDialog(const std::string& question, const std::string& proposed, MVDataProviderClient* client)
        : MVDialog(nullptr, nullptr, TRUE, 0), m_question(question), m_answer(proposed), m_client(client) {
        SetDialogTemplate(kPromptTemplate);
    }
    // A second call after OnTerminate does nothing, because EndPicking returns at once when
    // m_picking is false.
    ~PromptDialog() override { EndPicking(); }

    MVBool OnInit() override {
        MVStaticText *question;
        MVPushButton *ok, *cancel;
        if (!BindStaticText(question, kQuestionText) || !BindEditBox(m_edit, kAnswerEdit) ||
            !BindStaticText(m_hint, kHintText, kPromptHint) || !BindComboBox(m_names, kNameCombo) ||
            !BindPushButton(m_fromName, kFromNameButton, kFromNameText) ||
            !BindPushButton(m_pick, kPickButton, kPickText) || !BindPushButton(ok, MV_ID_OK, kOkText) ||
            !BindPushButton(cancel, MV_ID_CANCEL, kCancelText))
            return FALSE;
        SetCaption(MVLoadResourceString(kPromptCaption));
        question->SetText(MVString(m_question));
        m_edit->SetText(MVString(m_answer));
        ListNames();
        // Without the host's services there is no sheet to pick from, so the button stays disabled
        // and only typing is left.
        m_pick->Enable(Services() ? TRUE : FALSE);
        SetDefaultPushButton(MV_ID_OK);
        SetCancelPushButton(MV_ID_CANCEL);
        SetFocusId(kAnswerEdit);
        return TRUE;
    }

    MVBool OnControlNotification(MVControlNotification& n) override {
        if (n.GetControlID() == kFromNameButton) {
            if (n.GetCode() == MV_NOTIFY_CLICKED)
                AnswerFromName();
            return TRUE;
        }
        if (n.GetControlID() == kPickButton) {
            if (n.GetCode() == MV_NOTIFY_CLICKED) {
                // The one button both starts and ends a picking run; its caption is switched by
                // StartPicking and EndPicking.
                if (m_picking)
                    EndPicking();
                else
                    StartPicking();
            }
            return TRUE;
        }
        if (n.GetControlID() != MV_ID_OK && n.GetControlID() != MV_ID_CANCEL)
            return FALSE;
        return EndOnOkCancel(*this, n, [&] {
            m_answer = m_edit->GetText().str();
            // The reference counts only while the text is still what the pick produced. If the
            // cells gave "10;20" and the user changed it to "10;30", the texts differ and the
            // reference is dropped, so picked() returns empty.
            if (m_answer != m_pickedAnswer)
                m_picked.clear();
            return true;
        });
    }

    // The reference of the picked cells when they gave the answer, else empty.
    const std::string& picked() const { return m_picked; }

    // Picking never outlives the dialog.
    void OnTerminate() override { EndPicking(); }

    const std::string& answer() const { return m_answer; }

private:
    // Null when there is no client or the client has no callback; callers take that as "no
    // workbook services".
    MVQueryPanelProc Services() const { return m_client ? m_client->GetCallBackQP() : nullptr; }

    // The workbook's defined names, offered only when the host gives its services.
    void ListNames() {
        MVListMVString names;
        MVQueryPanelProc services = Services();
        // The service fills the list and returns 1 on success. On any other result the combo box
        // stays empty, and the count below disables both the box and its button.
        if (services && services(kServiceListNames, names, nullptr) == 1)
            for (MVPosition p = names.GetHeadPosition(); p;)
                m_names->AddString(names.GetNext(p));
        const bool any = m_names->GetCount() > 0;
        m_names->Enable(any ? TRUE : FALSE);
        m_fromName->Enable(any ? TRUE : FALSE);
    }

    // The chosen name becomes a variable of the workbook in the client's variable
    // server; its current values, read through it, become the answer.
    void AnswerFromName() {
        int index = m_names->GetCurSel();
        if (index < 0)
            return;
        if (!AnswerFromWorkbook(m_names->GetString(index), kSourceName))
            m_hint->SetText(MVLoadResourceString(kNameNotRead));
    }

    // Makes the workbook variable of that reference (service 3) and answers with the
    // values read through it; false when it cannot be made or read.
    bool AnswerFromWorkbook(const MVString& reference, std::int16_t sourceKind) {
        // The variable is used here without being deleted. A failure to make or resolve it returns
        // before the edit box is touched, so the earlier answer stays.
        MVStdVariable* variable = MakeWorkbookVariable(Services(), m_client, reference, sourceKind, true);
        if (!variable || !variable->Resolve(nullptr).Succeeded())
            return false;
        std::string text;
        // Several values are joined with semicolons and none at the end: 10, 20 and 30 give
        // "10;20;30". A variable with no values gives an empty answer.
        for (int i = 0; i < variable->GetValueCount(); ++i)
            text += (i ? ";" : "") + variable->GetValueAt(i).str();
        // The variable's list keeps what it read; the answer carries the values.
        variable->RemoveAllValues();
        m_edit->SetText(MVString(text));
        m_hint->SetText(MVLoadResourceString(kPromptHint));
        return true;
    }

    // The user picks cells in the sheet: each selection made until the picking ends
    // answers the prompt with the cells' values. The sheet first shows the cells
    // picked last, when there are some.
    void StartPicking() {
        MVQueryPanelProc services = Services();
        // A run already going on, in this dialog or another, is left alone: s_picking has room for
        // one dialog.
        if (!services || s_picking)
            return;
        MVListMVString unused;
        if (!m_picked.empty()) {
            MVString reference(m_picked);
            WorkbookVariableRecord record{};
            record.reference = &reference;
            // The second service is asked only if the first returned 1. When either fails the old
            // reference is forgotten, so it is not offered again. The record points to the local
            // reference, which lives through both calls.
            if (services(kServiceGoTo, unused, &record) != 1 || services(kServicePositioned, unused, nullptr) != 1)
                m_picked.clear();
        }
        PickingPair pair{1, &PromptDialog::Picked};
        // Set before the host is told to start, because Picked ignores a selection that arrives
        // while s_picking is null.
        s_picking = this;
        services(kServicePickCells, unused, &pair);
        // The hook covers the current thread only, so it needs no module handle. If it cannot be
        // installed m_filter stays null and picking goes on, ended by the button or by closing the
        // dialog.
        m_filter = SetWindowsHookExA(WH_GETMESSAGE, &PromptDialog::FilterWhilePicking, nullptr, GetCurrentThreadId());
        m_picking = true;
        m_pick->SetText(MVLoadResourceString(kEndPickText));
        m_hint->SetText(MVLoadResourceString(kPickHint));
    }

    void EndPicking() {
        // Makes the call harmless when nothing is being picked, so the button, the hook,
        // OnTerminate and the destructor can all use it.
        if (!m_picking)
            return;
        m_picking = false;
        if (m_filter)
            UnhookWindowsHookEx(m_filter);
        m_filter = nullptr;
        // Cleared before the host is called below, so a selection reported during that call no
        // longer reaches this dialog.
        s_picking = nullptr;
        MVListMVString unused;
        if (MVQueryPanelProc services = Services())
            services(kServicePickCells, unused, nullptr);
        if (m_pick)
            m_pick->SetText(MVLoadResourceString(kPickText));
    }

    // The host calls a plain function that carries no dialog, so the target is found through
    // s_picking. Each new selection replaces the previous reference and answer.
    static void Picked(DWORD, const char* reference, short) {
        if (!s_picking || !reference)
            return;
        s_picking->m_picked = reference;
        if (s_picking->AnswerFromWorkbook(MVString(reference), kSourceCells)) {
            // Read back from the edit box rather than taken from the joined values, so that the
            // comparison made on OK is between two texts that came from the same control.
            s_picking->m_pickedAnswer = s_picking->m_edit->GetText().str();
        } else {
            s_picking->m_pickedAnswer.clear();
            s_picking->m_hint->SetText(MVLoadResourceString(kCellsNotRead));
        }
    }

    // While the user picks, the host judges each message: one it claims (a double
    // click in the sheet, the window's frame) ends the picking once the message has
    // gone through.
    static LRESULT CALLBACK FilterWhilePicking(int code, WPARAM wParam, LPARAM lParam) {
        PromptDialog* dialog = s_picking;
        HHOOK self = dialog ? dialog->m_filter : nullptr;
        // PM_REMOVE limits this to messages being taken off the queue. One that is only peeked at
        // comes through the hook again later and would otherwise be judged twice.
        if (dialog && code >= 0 && wParam == PM_REMOVE && lParam) {
            MVListMVString unused;
            MVQueryPanelProc services = dialog->Services();
            if (services && services(kServiceFilterMessage, unused, reinterpret_cast<MSG*>(lParam)) == 1)
                dialog->m_endPickingAfterMessage = true;
        }
        LRESULT result = CallNextHookEx(self, code, wParam, lParam);
        // EndPicking removes this very hook, so it waits until the rest of the chain has run. The
        // pointer is compared with s_picking before it is used, because the run may have ended in
        // the meantime.
        if (dialog && dialog == s_picking && dialog->m_endPickingAfterMessage) {
            dialog->m_endPickingAfterMessage = false;
            dialog->EndPicking();
        }
        return result;
    }

    static PromptDialog* s_picking;

    std::string m_question;
    std::string m_answer;
    // Not owned, and may be null: the prompt then offers typing only.
    MVDataProviderClient* m_client;
    MVEditBox* m_edit = nullptr;
    MVStaticText* m_hint = nullptr;
    MVComboBox* m_names = nullptr;
    MVPushButton* m_fromName = nullptr;
    MVPushButton* m_pick = nullptr;
    // Kept when a run ends, so that the next one can show these cells first and picked() can
    // return them after OK.
    std::string m_picked;
    std::string m_pickedAnswer;
    bool m_picking = false;
    bool m_endPickingAfterMessage = false;
    HHOOK m_filter = nullptr;
};

// One prompt picks at a time: the host keeps one picking run.
PromptDialog* PromptDialog::s_picking = nullptr;

} // namespace

bool RunQueryPanel(MVUniverse& universe, const std::string& initialText, std::string& acceptedText) {
    QueryPanelDialog dialog(universe, initialText);
    // On any result other than OK acceptedText is left as the caller had it.
    if (dialog.RunModal() != MV_ID_OK)
        return false;
    acceptedText = dialog.text();
    return true;
}

bool AskPrompt(const std::string& question, const std::string& proposed, std::string& answer,
               MVDataProviderClient* client, std::string* picked) {
    PromptDialog dialog(question, proposed, client);
    if (dialog.RunModal() != MV_ID_OK)
        return false;
    answer = dialog.answer();
    // Written on every OK, also with an empty string when the answer was typed, so a reference
    // left from an earlier prompt does not survive. On cancel neither output is touched.
    if (picked)
        *picked = dialog.picked();
    return true;
}

} // namespace server
