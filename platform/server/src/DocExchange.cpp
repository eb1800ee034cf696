// The exchange object: while its connection is open it hands each call to the
// document exchange; a closed connection refuses.
#include "DocExchange.h"

#include "DocumentExchange.h"

namespace server {

MVSuccess DocExchange::SendDocuments(const MVString& driver, const MVString&, MVDocumentStore* store, long,
                                     MVIdArray& ids, MVArrayMVString& names) {
    if (!m_open || !store)
        return MVSuccess::Failed();
    return SendDocumentsTo(driver, store, ids, names);
}

MVSuccess DocExchange::ReceiveDocuments(const MVString& driver, MVArrayMVString& names, MVDocumentStore* store) {
    if (!m_open || !store)
        return MVSuccess::Failed();
    return ReceiveDocumentsFrom(driver, store, names);
}

} // namespace server
