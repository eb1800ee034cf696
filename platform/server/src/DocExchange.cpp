// The exchange object. Moving documents is not part of this service yet: both calls
// say so and fail, so the add-in reports the refusal instead of a false success.
#include "DocExchange.h"

#include <cstdio>

namespace server {

MVSuccess DocExchange::SendDocuments(const MVString&, const MVString&, MVDocumentStore* store, long, MVIdArray&,
                                     MVArrayMVString&) {
    if (!m_open || !store)
        return MVSuccess::Failed();
    std::fprintf(stderr, "document exchange: sending documents is not available in this system\n");
    return MVSuccess::Failed();
}

MVSuccess DocExchange::ReceiveDocuments(const MVString&, MVArrayMVString&, MVDocumentStore* store) {
    if (!m_open || !store)
        return MVSuccess::Failed();
    std::fprintf(stderr, "document exchange: receiving documents is not available in this system\n");
    return MVSuccess::Failed();
}

} // namespace server
