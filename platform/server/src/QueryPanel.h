// The query panel: the dialog over a universe that lists its classes and objects and
// holds the query as text (DataProviderQuery.h), and the prompt a refresh asks when a
// condition's value is a prompt.
#pragma once

#include <string>

class MVDataProviderClient;
class MVUniverse;

namespace server {

// Runs the panel starting from initialText. True with the accepted text when the user
// runs a query that reads and fits the universe; false when the user cancels.
bool RunQueryPanel(MVUniverse& universe, const std::string& initialText, std::string& acceptedText);

// Asks the question, proposing an earlier answer. True with the answer typed. When the
// client holds the host's workbook services, the answer may also be read from a defined
// name of the workbook, or from cells the user picks in the sheet, through a workbook
// variable put into the client's variable server. When the answer is the picked
// cells' (the user changed nothing after picking), picked names their reference.
bool AskPrompt(const std::string& question, const std::string& proposed, std::string& answer,
               MVDataProviderClient* client = nullptr, std::string* picked = nullptr);

} // namespace server
