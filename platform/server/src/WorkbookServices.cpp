// The host's service that makes workbook variables, as the prompt and the data
// provider ask it.
#include "WorkbookServices.h"

#include <tally/MVStdVariable.h>
#include <tally/MVVariableKinds.h>
#include <tally/MVVariableServer.h>

#include <memory>
#include <vector>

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
    // The host replaces the variable it made last, which may be another of this
    // client's: whatever else the call takes away is put back.
    std::vector<std::unique_ptr<MVStdVariable>> before;
    MVListMVString names;
    server->GetVariableNames(names);
    for (MVPosition p = names.GetHeadPosition(); p;) {
        const MVString& name = names.GetNext(p);
        if (name != reference)
            if (MVStdVariable* v = server->GetVariable(name))
                before.emplace_back(v->Copy());
    }
    MVListMVString unused;
    const bool made = services(kServiceMakeVariable, unused, &record) == 1;
    for (const auto& v : before)
        if (v && !server->GetVariable(v->GetName()))
            server->AddVariable(v.get());
    return made ? server->GetVariable(reference) : nullptr;
}

} // namespace server
