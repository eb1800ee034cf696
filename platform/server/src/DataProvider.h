// The query system's data-provider client: it keeps a query definition (in the text
// of DataProviderQuery.h) with its universe in the "#DP#1" storage, defines and edits
// it through the query panel, and refreshes it into a local result database, cube by
// cube, reporting progress through the application's status object.
#pragma once

#include "DataProviderQuery.h"
#include "DataProviderRequest.h"
#include "DataProviderSql.h"

#include <cellar/MVFrame.h>
#include <cellar/MVLDBTypes.h>

#include <courier/MVDataProviderClient.h>
#include <lathe/MVUniqueUniverseID.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class MVUniverse;

namespace server {

class DataProvider : public MVDataProviderClient {
public:
    // The frame every refresh fills, and the name of the definition in the storage.
    static const char* const kFrameName;
    static const char* const kFetchFrameName;
    // Rows handed from the fetch to the result frame at a time.
    static constexpr size_t kRowsPerTake = 512;
    static const char* const kDefinitionObject;

    // type: "DPQTC" or "DPC"; storage: the provider's own storage (not owned).
    DataProvider(MVBusClient* client, MVContainer* storage, const std::string& type);
    ~DataProvider() override;

    // Reads the stored definition; a storage without one leaves the provider
    // undefined. False (with the reason) when what is stored cannot be read.
    bool Load(std::string& error);

    short GetNumberOfCubes() override;
    MVSuccess Refresh(MVLDB* ldb) override;
    MVSuccess GetDPColumns(MVDPColumnList& columns) override;
    MVSuccess SetLDBColumnName(long index, const MVString& name) override;
    MVSuccess IsLastFetchPartial(MVBool& partial) override;
    MVVariableServer* GetVariableServer() override;
    MVSuccess StoreIntoStorage() override;
    MVSuccess Edit(MVContainer* storage, MVLDB* ldb, MVBool run, MVDPParameter* parameter) override;
    MVSuccess PreDefine(MVContainer* storage, MVLDB* ldb, MVDPParameter* parameter) override;
    MVSuccess PostDefine() override;

    // Replaces the definition on the universe: the columns and prompt variables
    // follow it. False (with the reason) when the universe cannot be opened or the
    // query does not fit it; the provider then keeps what it had.
    bool SetDefinition(const MVUniqueUniverseID& universe, const QueryDefinition& definition,
                       std::string& error);

    const std::string& GetType() const { return m_type; }
    const MVUniqueUniverseID& GetUniverseID() const { return m_universe; }
    const std::optional<QueryDefinition>& GetDefinition() const { return m_definition; }
    // Why the last operation failed (empty after a success).
    const std::string& GetLastError() const { return m_lastError; }

private:
    // Puts the fetched rows straight into the frame, cell by cell as SQLite hands them
    // over, so that the result is never held twice; refused tells that the frame could
    // not take them.
    bool Fetch(MVUniverse& universe, const PromptAnswers& answers, MVFrame& frame, bool& partial, bool& refused);
    // A new frame of the data provider's columns under the name, replacing any frame
    // of that name; null after a failure (reported).
    MVFrame* MakeFrame(MVLDB& ldb, const MVString& name);
    bool AnswerPrompts(PromptAnswers& answers);
    // The question's variable becomes a copy of the workbook variable of the picked
    // cells; false (nothing changed) when there is none.
    bool BindPromptToWorkbook(const std::string& question, const std::string& reference, MVBool multiValued);
    // The variables of the request's operands on workbook cells, made by the host.
    bool MakeWorkbookVariables(const std::vector<WorkbookOperand>& workbook, std::string& error);
    void SyncVariables(const MVUniverse& universe);
    bool RunPanel(const MVUniqueUniverseID& universe, const std::string& initialText);
    void Fail(const std::string& message) { m_lastError = message; }

    MVContainer* m_storage;
    std::string m_type;
    MVLDB* m_ldb = nullptr;
    MVUniqueUniverseID m_universe;
    std::optional<QueryDefinition> m_definition;
    std::vector<MVDPColumn> m_columns;
    std::unique_ptr<MVVariableServer> m_variables;
    bool m_partial = false;
    std::vector<std::string> m_asked; // the prompts answered in the running refresh
    std::string m_lastError;
};

// Opens the universe of that identifier through the session of the bus client (so
// only a universe the user may use); null when there is no session or no such
// universe for this user.
std::unique_ptr<MVUniverse> OpenSessionUniverse(MVBusClient* client, const MVUniqueUniverseID& id);

// Registers the "DPQTC" and "DPC" handlers, which make, open and release clients.
void InstallDataProviderHandlers();

} // namespace server
