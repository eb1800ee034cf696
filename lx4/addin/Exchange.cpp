// The manager's document-exchange operations: export to and import from the
// repository, send to and retrieve from other users. Which documents move, and how
// they are chosen, is the exchange service's business; the add-in reports only
// whether each call succeeded.
#include "lx4/addin/Exchange.h"

#include "lx4/addin/Manager.h"

#include <conduit/DocExchange.h>
#include <conduit/Session.h>

const char* const LX_EXCHANGE_DRIVER = "HN SQLMV Driver";

namespace {

// 305 without an exchange object, 302 without a session, else the send's outcome
// (0 or the given failure code).
int SendDocuments(MVDocExchange* exchange, MVSession* session, BOOL repository, int failure)
{
    if (!exchange)
        return 305;
    if (!session)
        return 302;
    MVDocumentStore* store = session->GetDocumentStore(repository, LX_EXCHANGE_STORE_KIND);
    MVString text;
    MVIdArray ids;
    MVArrayMVString names;
    MVSuccess sent = exchange->SendDocuments(MVString(LX_EXCHANGE_DRIVER), text, store, 0, ids, names);
    return sent.Succeeded() ? 0 : failure;
}

int ReceiveDocuments(MVDocExchange* exchange, MVSession* session, BOOL repository, int failure)
{
    if (!exchange)
        return 305;
    if (!session)
        return 302;
    MVDocumentStore* store = session->GetDocumentStore(repository, LX_EXCHANGE_STORE_KIND);
    MVArrayMVString names;
    MVSuccess received = exchange->ReceiveDocuments(MVString(LX_EXCHANGE_DRIVER), names, store);
    return received.Succeeded() ? 0 : failure;
}

} // namespace

int LXManager::ExportToRepository()
{
    return SendDocuments(m_pExchange, m_pSession, TRUE, 501);
}

int LXManager::ImportFromRepository()
{
    return ReceiveDocuments(m_pExchange, m_pSession, TRUE, 502);
}

int LXManager::SendToUsers()
{
    return SendDocuments(m_pExchange, m_pSession, FALSE, 501);
}

int LXManager::RetrieveFromUsers()
{
    return ReceiveDocuments(m_pExchange, m_pSession, FALSE, 502);
}
