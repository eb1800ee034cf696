// The exchange's choice dialog. The documents are rows of a column list; "Choose"
// marks or unmarks the selected row, and OK takes the marked rows (the selected row
// when none is marked). A send also names its users in an edit box.
#include "DocumentExchangeDialog.h"

#include "DialogButtons.h"

#include <easel/Dialog.h>
#include <easel/MessageBox.h>
#include <wrench/MVTools.h>

#include <cstdio>

namespace server {

namespace {

// Runs one modal dialog for all four kinds of exchange and hands back indexes into the caller's
// rows. ChooseDocuments builds a ChoiceDialog, whose OnInit binds and fills the controls. Clicks
// then toggle flags in m_marked, and Update enables the buttons to match. On OK, Accept checks the
// choice and fills m_answer, which is read only after RunModal has returned MV_ID_OK.
enum : unsigned short {
    kChooseTemplate = 7330,
    kSendTemplate = 7340,
    kDocuments = 1001,
    kMark = 1002,
    kRecipients = 1003,
    kProblemText = 1010,
    kRecipientsLabel = 1011,
};

// Numbers of string resources, unlike the template and control numbers above. The text of
// kReplaceQuestion is used as a format string and must keep exactly one string placeholder, for
// the document's name.
enum : unsigned long {
    kExportCaption = 7331,
    kImportCaption = 7332,
    kSendCaption = 7333,
    kRetrieveCaption = 7334,
    kPrompt = 7335,
    kNothingChosen = 7336,
    kNoRecipient = 7337,
    kNoDocuments = 7338,
    kDocumentColumn = 7341,
    kDetailsColumn = 7342,
    kChosenColumn = 7343,
    kChosenMark = 7344,
    kMarkText = 7345,
    kRecipientsText = 7346,
    kReplaceQuestion = 7347,
    kBoxCaption = 7348,
    kOkText = 7326,
    kCancelText = 7327,
};

unsigned long CaptionOf(ExchangeKind kind) {
    switch (kind) {
    case ExchangeKind::Export: return kExportCaption;
    case ExchangeKind::Import: return kImportCaption;
    case ExchangeKind::Send: return kSendCaption;
    case ExchangeKind::Retrieve: return kRetrieveCaption;
    }
    // Reached only by a value outside the enumeration; the switch has no default, so a compiler
    // can warn when a new kind lacks its caption.
    return kExportCaption;
}

// Keeps a reference to the caller's rows, so that vector must outlive the dialog and keep its
// size: m_marked is sized from it once.
class ChoiceDialog : public MVDialog {
public:
    ChoiceDialog(ExchangeKind kind, const std::vector<ExchangeChoice>& rows, RecipientCheck check)
        : MVDialog(nullptr, nullptr, TRUE, 0), m_kind(kind), m_rows(rows), m_check(check),
          m_marked(rows.size(), false) {
        SetDialogTemplate(kind == ExchangeKind::Send ? kSendTemplate : kChooseTemplate);
    }

    MVBool OnInit() override {
        SetCaption(MVLoadResourceString(CaptionOf(m_kind)));
        if (!BindStaticText(m_problem, kProblemText) || !BindColumnList(m_list, kDocuments) ||
            !BindPushButton(m_mark, kMark, kMarkText) || !BindPushButton(m_ok, MV_ID_OK, kOkText) ||
            !BindPushButton(m_cancel, MV_ID_CANCEL, kCancelText))
            return FALSE;
        // Only a send binds the recipient controls. For the other kinds m_recipients stays null,
        // which is why Accept tests the kind before it reads the box.
        if (m_kind == ExchangeKind::Send) {
            MVStaticText* label;
            if (!BindStaticText(label, kRecipientsLabel, kRecipientsText) || !BindEditBox(m_recipients, kRecipients))
                return FALSE;
            m_recipients->SetText("");
        }
        // The order fixes the column numbers used below: 0 is the name, 1 the details, 2 the mark
        // that a click on the button rewrites.
        m_list->AddColumn(MVLoadResourceString(kDocumentColumn), 50);
        m_list->AddColumn(MVLoadResourceString(kDetailsColumn), 35);
        m_list->AddColumn(MVLoadResourceString(kChosenColumn), 15);
        for (size_t i = 0; i < m_rows.size(); ++i) {
            long row = m_list->AddRow(MVString(m_rows[i].name));
            m_list->SetRowText(row, 1, MVString(m_rows[i].details));
            m_list->SetRowText(row, 2, MVString());
            // The row carries its index into m_rows, so marks and answers go by that index and not
            // by the row's position in the list.
            m_list->SetRowData(row, (intptr_t)i);
        }
        m_problem->SetText(MVLoadResourceString(m_rows.empty() ? kNoDocuments : kPrompt));
        SetDefaultPushButton(MV_ID_OK);
        SetCancelPushButton(MV_ID_CANCEL);
        SetFocusId(kDocuments);
        Update();
        return TRUE;
    }

    MVBool OnControlNotification(MVControlNotification& n) override {
        switch (n.GetControlID()) {
        case kDocuments: Update(); return TRUE;
        case kRecipients: return TRUE;
        case kMark: {
            // Other notifications of the button must not get through, or one press could toggle
            // the mark more than once.
            if (n.GetCode() != MV_NOTIFY_CLICKED)
                return FALSE;
            long row = m_list->GetSelectedRow();
            if (row >= 0) {
                size_t i = (size_t)m_list->GetRowData(row);
                m_marked[i] = !m_marked[i];
                m_list->SetRowText(row, 2, m_marked[i] ? MVLoadResourceString(kChosenMark) : MVString());
            }
            Update();
            return TRUE;
        }
        case MV_ID_OK:
        case MV_ID_CANCEL: return EndOnOkCancel(*this, n, [&] { return Accept(); });
        default: return FALSE;
        }
    }

    const ExchangeAnswer& answer() const { return m_answer; }

private:
    // Walks the flags in index order, so marking row 2 and then row 0 gives {0, 2}. With no marks
    // and row 1 selected the result is {1}; with neither it is empty.
    std::vector<size_t> Chosen() const {
        std::vector<size_t> chosen;
        for (size_t i = 0; i < m_marked.size(); ++i)
            if (m_marked[i])
                chosen.push_back(i);
        long row = m_list->GetSelectedRow();
        if (chosen.empty() && row >= 0)
            chosen.push_back((size_t)m_list->GetRowData(row));
        return chosen;
    }

    void Update() {
        m_mark->Enable(m_list->GetSelectedRow() >= 0);
        // Uses the same rule as Accept, so OK is enabled just when there is something to take;
        // unmarking the last row still leaves the selected one.
        m_ok->Enable(!Chosen().empty());
    }

    // Stays open with the reason shown when the answer is not complete.
    bool Accept() {
        std::vector<size_t> chosen = Chosen();
        if (chosen.empty()) {
            m_problem->SetText(MVLoadResourceString(kNothingChosen));
            return false;
        }
        std::vector<std::string> recipients;
        if (m_kind == ExchangeKind::Send) {
            recipients = SplitRecipients(m_recipients->GetText().str());
            if (recipients.empty()) {
                m_problem->SetText(MVLoadResourceString(kNoRecipient));
                return false;
            }
            for (const std::string& r : recipients) {
                // A null check accepts every name. The first refused name ends the loop and its
                // text is shown, so later names are not checked until the next OK.
                std::string problem = m_check ? m_check(r) : std::string();
                if (!problem.empty()) {
                    m_problem->SetText(MVString(problem));
                    return false;
                }
            }
        }
        // Written only after every test has passed, so a refused OK leaves no partial answer
        // behind.
        m_answer.chosen = chosen;
        m_answer.recipients = recipients;
        return true;
    }

    ExchangeKind m_kind;
    const std::vector<ExchangeChoice>& m_rows;
    RecipientCheck m_check;
    std::vector<bool> m_marked;
    ExchangeAnswer m_answer;
    MVStaticText* m_problem = nullptr;
    MVColumnList* m_list = nullptr;
    MVPushButton* m_mark = nullptr;
    MVEditBox* m_recipients = nullptr;
    MVPushButton* m_ok = nullptr;
    MVPushButton* m_cancel = nullptr;
};

} // namespace

// Runs of separators yield no empty names, and a repeated name is dropped whatever its case:
// "anna; Bob,ANNA" gives {"anna", "Bob"}, keeping the first spelling and the typed order.
std::vector<std::string> SplitRecipients(const std::string& text) {
    std::vector<std::string> out;
    std::string current;
    auto flush = [&] {
        if (!current.empty()) {
            bool seen = false;
            for (const std::string& s : out)
                seen = seen || MVString(s).CompareNoCase(current.c_str()) == 0;
            if (!seen)
                out.push_back(current);
            current.clear();
        }
    };
    for (char c : text) {
        if (c == ';' || c == ',' || c == ' ' || c == '\t')
            flush();
        else
            current += c;
    }
    // The last name has no separator after it, so it is still in current when the loop ends.
    flush();
    return out;
}

std::optional<ExchangeAnswer> ChooseDocuments(ExchangeKind kind, const std::vector<ExchangeChoice>& rows,
                                              RecipientCheck check) {
    ChoiceDialog dialog(kind, rows, check);
    int result = dialog.RunModal();
    if (result == -1)
        std::fprintf(stderr, "document exchange: the choice dialog cannot be shown (is the \"sqlmv\" module loaded?)\n");
    if (result != MV_ID_OK)
        return std::nullopt;
    // Copies the answer into the result, since the dialog that owns it is destroyed on return.
    return dialog.answer();
}

bool ConfirmReplace(const std::string& name) {
    MVString text;
    text.SPrintf(MVLoadResourceString(kReplaceQuestion), name.c_str());
    MVQuestionBox box;
    // Every result other than acceptance counts as no, so nothing is replaced without a clear yes.
    return box.Popup(text, MVLoadResourceString(kBoxCaption)) == MV_ANSWER_ACCEPT;
}

} // namespace server
