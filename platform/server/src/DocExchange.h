// The document-exchange service's side of an "HN" connection.
#pragma once

#include <conduit/DocExchange.h>

namespace server {

// Carries document calls only while its open flag holds: both calls test it first, and close() is
// final because nothing here sets the flag again.
class DocExchange : public MVDocExchange {
public:
    MVSuccess SendDocuments(const MVString& driver, const MVString& text, MVDocumentStore* store, long flags,
                            MVIdArray& ids, MVArrayMVString& names) override;
    MVSuccess ReceiveDocuments(const MVString& driver, MVArrayMVString& names, MVDocumentStore* store) override;

    bool isOpen() const { return m_open; }
    void close() { m_open = false; }

private:
    bool m_open = true;
};

} // namespace server
