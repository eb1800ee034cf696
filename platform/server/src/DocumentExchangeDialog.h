// The document exchange's own choice dialog, run through the dialog driver: the
// documents to export, import, send or retrieve, and for a send the users to send to.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace server {

enum class ExchangeKind { Export, Import, Send, Retrieve };

// One row the person may choose: the document's name and a line about it.
struct ExchangeChoice {
    std::string name;
    std::string details;
};

struct ExchangeAnswer {
    std::vector<size_t> chosen;         // indexes into the rows, in row order
    std::vector<std::string> recipients; // a send's users, as typed
};

// Checks a recipient's name; the text to show when it is not acceptable.
typedef std::string (*RecipientCheck)(const std::string& name);

// Shows the dialog; nullopt when the person cancels (or it cannot be shown).
std::optional<ExchangeAnswer> ChooseDocuments(ExchangeKind kind, const std::vector<ExchangeChoice>& rows,
                                              RecipientCheck check);

// Asks whether a document of that name may be replaced: true for yes.
bool ConfirmReplace(const std::string& name);

// Splits a typed list of users at semicolons, commas and blanks.
std::vector<std::string> SplitRecipients(const std::string& text);

} // namespace server
