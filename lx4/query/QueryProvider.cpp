// The query's data provider and local result database, reached over the message bus:
// obtaining and releasing both, defining a new data provider, editing and refreshing
// the query with the partial-fetch notice, and resolving the provider's variables.
#include "lx4/query/Query.h"

#include "lx4/addin/Manager.h"
#include "lx4/addin/ResultCodes.h"
#include "lx4/query/ExcelServices.h"

#include <cellar/MVLDB.h>
#include <compound/MVContainer.h>
#include <conduit/BusClient.h>
#include <courier/MVDataProviderClient.h>
#include <courier/MVMsgDPC.h>
#include <easel/GUI.h>
#include <herald/MVMsgRes.h>
#include <tally/MVStdVariable.h>
#include <tally/MVVariableServer.h>
#include <win32/windows.h>
#include <wrench/MVTools.h>

#include <cstdint>
#include <type_traits>

namespace {

const char kResultKind[] = "LDB";
// The notice of a fetch that stopped at the maximum number of rows.
const unsigned long kPartialFetchText = 5098;

// The manager's callback when it has the data provider's own type (else none).
template <typename Proc>
MVQueryPanelProc AsQueryPanelProc(Proc proc)
{
    if constexpr (std::is_same_v<Proc, MVQueryPanelProc>)
        return proc;
    else
        return nullptr;
}

// The query-panel callback handed to every data provider: the manager's, when it
// keeps one, else the add-in's Excel services directly.
MVQueryPanelProc QueryPanelCallback()
{
    MVQueryPanelProc proc = nullptr;
    if (g_pLXManager != nullptr)
        proc = AsQueryPanelProc(g_pLXManager->GetExcelServices());
    return proc != nullptr ? proc : &ExcelServicesProc;
}

// Sends one local-database command about the database.
MVSuccess SendResultCommand(MVBusClient* client, long command, MVLDB* database,
                            MVContainer* storage = nullptr)
{
    MVMsgRes message(client, kResultKind, 0);
    message.SetCommand(command);
    message.SetLDB(database);
    message.SetStorage(storage);
    return MVBusSend(client, &message);
}

}  // namespace

int LXQuery::OpenResultDatabase()
{
    if (m_pResultStorage == nullptr)
        return 311;
    MVMsgRes message(m_pBusClient, kResultKind, 0);
    if (m_bNewFile) {
        message.SetCommand(MVMsgRes::Create);
    } else {
        message.SetCommand(MVMsgRes::Open);
        message.SetStorage(m_pResultStorage);
    }
    if (!MVBusSend(m_pBusClient, &message) || message.GetLDB() == nullptr)
        return m_bNewFile ? 514 : 515;
    m_pResultDatabase = message.GetLDB();
    if (!SendResultCommand(m_pBusClient, MVMsgRes::Register, m_pResultDatabase))
        return 510;
    return 0;
}

int LXQuery::ObtainDataProvider(long kind)
{
    m_bClosed = 0;
    if (m_pProviderStorage == nullptr)
        return 311;
    MVMsgDPC message(m_pBusClient, kind != 0 ? MVDP_TYPE_DPC : MVDP_TYPE_DPQTC);
    message.m_lCommand = m_bNewFile ? MVMsgDPC::Create : MVMsgDPC::Open;
    message.m_pStorage = m_pProviderStorage;
    if (!MVBusSend(m_pBusClient, &message))
        return m_bNewFile ? 514 : 515;
    m_pDataProvider = message.GetDataProviderClient();
    if (m_pDataProvider == nullptr)
        return 515;
    m_pDataProvider->SetCallBackDAStatus(g_pLXManager != nullptr ? g_pLXManager->GetDAStatusFactory()
                                                                 : nullptr);
    m_pDataProvider->SetCallBackQP(QueryPanelCallback());
    return 0;
}

int LXQuery::ReleaseProviders()
{
    // A provider that refuses to go is kept for a later try; the result database is
    // released all the same, and the first refusal is the result.
    int result = 0;
    if (m_pDataProvider != nullptr) {
        MVMsgDPC release(m_pBusClient, MVDP_TYPE_DPQTC);
        release.m_lCommand = MVMsgDPC::Release;
        release.SetDataProviderClient(m_pDataProvider);
        if (MVBusSend(m_pBusClient, &release))
            m_pDataProvider = nullptr;
        else
            result = 523;
    }
    if (m_pResultDatabase != nullptr) {
        int released = 0;
        if (!SendResultCommand(m_pBusClient, MVMsgRes::Unregister, m_pResultDatabase))
            released = 511;
        else if (!SendResultCommand(m_pBusClient, MVMsgRes::Release, m_pResultDatabase))
            released = 204;
        if (released == 0) {
            // The frame of a cube lived in the database just released.
            m_pResultDatabase = nullptr;
            m_pCurrentFrame = nullptr;
        } else if (result == 0) {
            result = released;
        }
    }
    return result;
}

int LXQuery::DefineDataProvider(int flag)
{
    if (m_pDataProvider == nullptr)
        return -1;
    // The argument list's places are fixed by the data provider.
    static const char kKind[] = MVDP_TYPE_DPQTC;
    MVArrayLPVoid arguments;
    arguments.Add(const_cast<char*>(kKind));
    arguments.Add(&m_universeId);
    arguments.Add(reinterpret_cast<void*>(intptr_t(m_lParameterNumber)));
    arguments.Add(reinterpret_cast<void*>(intptr_t(flag)));
    if (!m_providerParameter.IsEmpty())
        arguments.Add(&m_providerParameter);

    MVDPParameter parameter(kKind);
    if (flag == 0)
        parameter.SetMethod(MVDP_METHOD_READ31);
    parameter.SetArguments(&arguments);
    if (!m_pDataProvider->PreDefine(m_pProviderStorage, m_pResultDatabase, &parameter))
        return -1;
    if (!m_pDataProvider->PostDefine())
        return -1;
    return 0;
}

// Asks the provider whether its last fetch stopped early and, when it did, tells the
// user (the message operation also writes the notice to the activity log).
static void NoticePartialFetch(MVDataProviderClient* provider)
{
    MVBool partial = 0;
    if (provider == nullptr)
        return;
    provider->IsLastFetchPartial(partial);
    if (partial)
        ShowMessage(LX_MESSAGE_WARNING, MVLoadResourceString(kPartialFetchText));
}

int LXQuery::Edit()
{
    int result;
    if (m_bNewFile) {
        result = DefineDataProvider(1);
    } else {
        ResolveProviderVariables();
        result = m_pDataProvider != nullptr &&
                         m_pDataProvider->Edit(m_pProviderStorage, m_pResultDatabase, TRUE, nullptr)
                     ? 0
                     : 5;
        if (result == 0) {
            m_lastModified = MVDateTime::Now();
            m_bModified = 1;
        }
    }
    if (result == 0)
        NoticePartialFetch(m_pDataProvider);
    return result;
}

int LXQuery::Refresh()
{
    MVEnableScreenUpdate(FALSE);
    ResolveProviderVariables();
    int result = m_pDataProvider != nullptr && m_pDataProvider->Refresh(m_pResultDatabase) ? 0 : 519;
    if (result == 0)
        NoticePartialFetch(m_pDataProvider);
    MVEnableScreenUpdate(TRUE);
    if (result == 0)
        m_bModified = 1;
    m_lastModified = MVDateTime::Now();
    return result;
}

int LXQuery::ResolveProviderVariables()
{
    MVVariableServer* variables =
        m_pDataProvider != nullptr ? m_pDataProvider->GetVariableServer() : nullptr;
    if (variables == nullptr)
        return 0;
    if (MVToolsGetMode() == 0)
        variables->BeginResolve(1);
    MVListMVString names;
    variables->GetVariableNames(names);
    // Resolving may read workbook cells: the wait cursor shows while it runs.
    HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    for (MVPosition pos = names.GetHeadPosition(); pos != nullptr;) {
        const MVString& name = names.GetNext(pos);
        MVStdVariable* variable = variables->GetVariable(name);
        // Only a variable that has no answer yet is resolved (an Excel-cell variable
        // then reads its cells).
        if (variable != nullptr && variable->GetState() == 0)
            variable->Resolve(m_pBusClient);
    }
    SetCursor(previous);
    return 0;
}
