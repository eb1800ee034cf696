// The query panel and the prompt dialog, run modally through the dialog driver.
#include "QueryPanel.h"

#include "DialogButtons.h"

#include "DataProviderQuery.h"
#include "DataProviderSql.h"

#include <easel/Dialog.h>
#include <wrench/MVTools.h>

namespace server {

namespace {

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
};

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
};

class QueryPanelDialog : public MVDialog {
public:
    QueryPanelDialog(MVUniverse& universe, const std::string& text)
        : MVDialog(nullptr, nullptr, TRUE, 0), m_catalog(universe), m_universe(universe), m_text(text) {
        SetDialogTemplate(kPanelTemplate);
    }

    MVBool OnInit() override {
        MVStaticText *treeLabel, *queryLabel;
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
            return EndOnOkCancel(*this, n, [&] { return Check(); });
        default:
            return FALSE;
        }
    }

    const std::string& text() const { return m_text; }

private:
    // Appends "result <Class>.<Object>" for the selected object.
    void AddSelected() {
        long item = m_tree->GetSelectedItem();
        auto* object = item < 0 ? nullptr : reinterpret_cast<const MVItemOfClass*>(m_tree->GetItemData(item));
        long parent = item < 0 ? -1 : m_tree->GetParentItem(item);
        if (!object || parent < 0) {
            m_message->SetText(MVLoadResourceString(kPickAnObject));
            return;
        }
        std::string text = m_query->GetText().str();
        if (!text.empty() && text.back() != '\n')
            text += "\n";
        text += "result " + m_tree->GetItemText(parent).str() + "." + object->GetName().str() + "\n";
        m_query->SetText(MVString(text));
    }

    // The query must read and fit the universe before it runs; the reason stays shown.
    bool Check() {
        std::string text = m_query->GetText().str();
        try {
            QueryDefinition definition = QueryDefinition::Parse(text);
            for (const QueryCube& cube : definition.cubes)
                BuildCubeSql(m_catalog, cube, PromptAnswers(), true);
        } catch (const std::exception& e) {
            m_message->SetText(MVString(e.what()));
            return false;
        }
        m_text = text;
        return true;
    }

    UniverseCatalog m_catalog;
    MVUniverse& m_universe;
    std::string m_text;
    MVTreeControl* m_tree = nullptr;
    MVEditBox* m_query = nullptr;
    MVStaticText* m_message = nullptr;
    MVPushButton* m_add = nullptr;
    MVPushButton* m_run = nullptr;
    MVPushButton* m_cancel = nullptr;
};

class PromptDialog : public MVDialog {
public:
    PromptDialog(const std::string& question, const std::string& proposed)
        : MVDialog(nullptr, nullptr, TRUE, 0), m_question(question), m_answer(proposed) {
        SetDialogTemplate(kPromptTemplate);
    }

    MVBool OnInit() override {
        MVStaticText *question, *hint;
        MVPushButton *ok, *cancel;
        if (!BindStaticText(question, kQuestionText) || !BindEditBox(m_edit, kAnswerEdit) ||
            !BindStaticText(hint, kHintText, kPromptHint) || !BindPushButton(ok, MV_ID_OK, kOkText) ||
            !BindPushButton(cancel, MV_ID_CANCEL, kCancelText))
            return FALSE;
        SetCaption(MVLoadResourceString(kPromptCaption));
        question->SetText(MVString(m_question));
        m_edit->SetText(MVString(m_answer));
        SetDefaultPushButton(MV_ID_OK);
        SetCancelPushButton(MV_ID_CANCEL);
        SetFocusId(kAnswerEdit);
        return TRUE;
    }

    MVBool OnControlNotification(MVControlNotification& n) override {
        if (n.GetControlID() != MV_ID_OK && n.GetControlID() != MV_ID_CANCEL)
            return FALSE;
        return EndOnOkCancel(*this, n, [&] {
            m_answer = m_edit->GetText().str();
            return true;
        });
    }

    const std::string& answer() const { return m_answer; }

private:
    std::string m_question;
    std::string m_answer;
    MVEditBox* m_edit = nullptr;
};

} // namespace

bool RunQueryPanel(MVUniverse& universe, const std::string& initialText, std::string& acceptedText) {
    QueryPanelDialog dialog(universe, initialText);
    if (dialog.RunModal() != MV_ID_OK)
        return false;
    acceptedText = dialog.text();
    return true;
}

bool AskPrompt(const std::string& question, const std::string& proposed, std::string& answer) {
    PromptDialog dialog(question, proposed);
    if (dialog.RunModal() != MV_ID_OK)
        return false;
    answer = dialog.answer();
    return true;
}

} // namespace server
