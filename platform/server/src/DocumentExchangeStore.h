// The document stores of system.db: the repository's documents and each user's inbox
// of documents sent by others, each document a name with its content as a BLOB.
#pragma once

#include "Sqlite.h"

#include <cstdint>
#include <string>
#include <vector>

namespace server {

struct StoredDocument {
    std::int64_t id = 0;
    std::string name;
    std::string from;  // the user who saved or sent it ("" when that user is gone)
    std::string when;  // UTC, "YYYY-MM-DD HH:MM:SS"
    std::int64_t size = 0;
};

class DocumentExchangeStore {
public:
    // Works on an open system store; creates the two tables when missing.
    explicit DocumentExchangeStore(Database& db);

    // The repository's documents of a kind, by name.
    std::vector<StoredDocument> repositoryDocuments(long kind);
    // The documents waiting in a user's inbox, oldest first.
    std::vector<StoredDocument> inboxDocuments(std::int64_t userId, long kind);

    bool repositoryHas(long kind, const std::string& name);
    // Saves a document in the repository, replacing the one of the same name.
    std::int64_t saveToRepository(long kind, const std::string& name, std::int64_t ownerId,
                                  const std::string& content);
    // Puts a document into a user's inbox.
    std::int64_t sendToInbox(std::int64_t recipientId, std::int64_t senderId, long kind,
                             const std::string& name, const std::string& content);

    // The content of a repository document, or of a document of that user's inbox;
    // false when there is no such document (another user's inbox included).
    bool repositoryContent(std::int64_t id, long kind, std::string& content);
    bool inboxContent(std::int64_t userId, std::int64_t id, long kind, std::string& content);
    // Takes a retrieved document out of the user's inbox.
    bool removeFromInbox(std::int64_t userId, std::int64_t id);

private:
    std::vector<StoredDocument> list(Statement& q);
    Database& db_;
};

} // namespace server
