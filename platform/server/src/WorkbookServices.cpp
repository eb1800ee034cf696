// The host's service that makes workbook variables, as the prompt and the data
// provider ask it.
#include "WorkbookServices.h"

#include <tally/MVStdVariable.h>
#include <tally/MVVariableKinds.h>
#include <tally/MVVariableServer.h>

namespace server {

MVStdVariable* MakeWorkbookVariable(MVQueryPanelProc services, MVDataProviderClient* client,
                                    const MVString& reference, std::int16_t sourceKind, bool multiValued) {
    MVVariableServer* server = client ? client->GetVariableServer() : nullptr;
    if (!services || !server)
        return nullptr;
    MVString text = reference;
    WorkbookVariableRecord record{};
    record.reference = &text;
    record.sourceKind = sourceKind;
    record.multiValued = multiValued ? 1 : 0;
    record.variableType = MVVariableText;
    record.client = client;
    MVListMVString unused;
    if (services(kServiceMakeVariable, unused, &record) != 1)
        return nullptr;
    return server->GetVariable(reference);
}

} // namespace server
