// The repository and inbox tables. Every value reaches SQL through a bound parameter;
// contents are bound as BLOBs so that any bytes survive.
#include "DocumentExchangeStore.h"

namespace server {

namespace {

// Keeps documents in two tables: a shared repository, where kind and name together identify a
// document, and the inboxes, where the same name may occur many times. The constructor creates the
// tables before any query needs them. Listings go through Statement and list(), inserts through
// BlobStatement, and contents come back through ReadBlob. Both tables refer to users, which the
// listings join to turn ids into names.
const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS repository_documents (
    id INTEGER PRIMARY KEY,
    kind INTEGER NOT NULL,
    name TEXT NOT NULL COLLATE NOCASE,
    owner_id INTEGER REFERENCES users(id) ON DELETE SET NULL,
    saved_at TEXT NOT NULL DEFAULT (datetime('now')),
    content BLOB NOT NULL,
    UNIQUE (kind, name)
);
CREATE TABLE IF NOT EXISTS inbox_documents (
    id INTEGER PRIMARY KEY,
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    sender_id INTEGER REFERENCES users(id) ON DELETE SET NULL,
    kind INTEGER NOT NULL,
    name TEXT NOT NULL,
    sent_at TEXT NOT NULL DEFAULT (datetime('now')),
    content BLOB NOT NULL
);
)sql";

// Statement binds no BLOBs; contents are bound here on the same connection.
class BlobStatement {
public:
    BlobStatement(Database& db, const char* sql) : db_(db.handle()) {
        // When preparing fails SQLite leaves the statement null, so nothing is left to finalize
        // although the destructor does not run after this throw.
        if (sqlite3_prepare_v2(db_, sql, -1, &stmt_, nullptr) != SQLITE_OK)
            throw SqlError(sqlite3_errmsg(db_));
    }
    ~BlobStatement() { sqlite3_finalize(stmt_); }
    // A copy would finalize the same statement twice.
    BlobStatement(const BlobStatement&) = delete;
    BlobStatement& operator=(const BlobStatement&) = delete;

    BlobStatement& bind(int i, std::int64_t v) { return check(sqlite3_bind_int64(stmt_, i, v)); }
    // An id of 0 stands for no user and is stored as NULL; a literal 0 would be a reference to a
    // user row with that id.
    BlobStatement& bindNullable(int i, std::int64_t v) {
        return check(v ? sqlite3_bind_int64(stmt_, i, v) : sqlite3_bind_null(stmt_, i));
    }
    BlobStatement& bind(int i, const std::string& v) {
        // The explicit length keeps embedded zero bytes, and SQLITE_TRANSIENT makes SQLite take
        // its own copy, so the string need not outlive the call.
        return check(sqlite3_bind_text(stmt_, i, v.data(), (int)v.size(), SQLITE_TRANSIENT));
    }
    BlobStatement& bindBlob(int i, const std::string& v) {
        // The length is passed as an int, whose highest value is 2147483647; a larger size would
        // not survive the cast.
        if (v.size() > 0x7fffffff)
            throw SqlError("a document is too large for the store");
        // A zero-length BLOB, never NULL, for an empty document.
        return check(sqlite3_bind_blob(stmt_, i, v.empty() ? "" : v.data(), (int)v.size(), SQLITE_TRANSIENT));
    }
    // Steps once, which completes an INSERT or DELETE that returns no rows. A broken constraint
    // shows up here and not while binding.
    void run() {
        int rc = sqlite3_step(stmt_);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW)
            throw SqlError(sqlite3_errmsg(db_));
    }

private:
    BlobStatement& check(int rc) {
        if (rc != SQLITE_OK)
            throw SqlError(sqlite3_errmsg(db_));
        return *this;
    }
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// Reads column 0 of the one row of a statement as bytes.
bool ReadBlob(sqlite3* db, const char* sql, std::int64_t a, std::int64_t b, std::int64_t c, int params,
              std::string& out) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
        throw SqlError(sqlite3_errmsg(db));
    // Only the first params values are bound, so a query with two placeholders passes a filler for
    // the third.
    std::int64_t values[3] = {a, b, c};
    for (int i = 0; i < params; ++i)
        sqlite3_bind_int64(stmt, i + 1, values[i]);
    int rc = sqlite3_step(stmt);
    bool found = rc == SQLITE_ROW;
    if (found) {
        // SQLite returns a null pointer for a zero-length BLOB, hence the "" below. The bytes
        // belong to the statement and must be copied before it is finalized.
        const void* data = sqlite3_column_blob(stmt, 0);
        int size = sqlite3_column_bytes(stmt, 0);
        out.assign(static_cast<const char*>(data ? data : ""), (size_t)size);
    }
    // The message is copied before finalizing, because later calls on the connection may change
    // it, and thrown only afterwards so that the statement is released first.
    std::string error = (rc == SQLITE_ROW || rc == SQLITE_DONE) ? std::string() : sqlite3_errmsg(db);
    sqlite3_finalize(stmt);
    if (!error.empty())
        throw SqlError(error);
    // When no row matched, out keeps its former content; callers must look at the result.
    return found;
}

} // namespace

DocumentExchangeStore::DocumentExchangeStore(Database& db) : db_(db) {
    Transaction t(db_);
    db_.exec(kSchema);
    t.commit();
}

// Expects five columns in this order: id, document name, user name, time, size. A query handed to
// it must select them so; the user name may be NULL and then becomes an empty string.
std::vector<StoredDocument> DocumentExchangeStore::list(Statement& q) {
    std::vector<StoredDocument> out;
    while (q.step())
        out.push_back(StoredDocument{q.integer(0), q.text(1), q.isNull(2) ? std::string() : q.text(2), q.text(3),
                                     q.integer(4)});
    return out;
}

std::vector<StoredDocument> DocumentExchangeStore::repositoryDocuments(long kind) {
    // The LEFT JOIN keeps documents whose owner is NULL, which an inner join would hide. On a
    // BLOB, length() counts bytes.
    Statement q(db_, "SELECT d.id, d.name, u.name, d.saved_at, length(d.content) FROM repository_documents d "
                     "LEFT JOIN users u ON u.id = d.owner_id WHERE d.kind = ? ORDER BY d.name");
    q.bind(1, static_cast<std::int64_t>(kind));
    return list(q);
}

std::vector<StoredDocument> DocumentExchangeStore::inboxDocuments(std::int64_t userId, long kind) {
    Statement q(db_, "SELECT d.id, d.name, u.name, d.sent_at, length(d.content) FROM inbox_documents d "
                     "LEFT JOIN users u ON u.id = d.sender_id WHERE d.user_id = ? AND d.kind = ? ORDER BY d.id");
    q.bind(1, userId).bind(2, static_cast<std::int64_t>(kind));
    return list(q);
}

bool DocumentExchangeStore::repositoryHas(long kind, const std::string& name) {
    // The name column is declared NOCASE, so "Plan" finds a stored "plan", just as the UNIQUE rule
    // and the DELETE in saveToRepository treat them as one document.
    Statement q(db_, "SELECT 1 FROM repository_documents WHERE kind = ? AND name = ?");
    q.bind(1, static_cast<std::int64_t>(kind)).bind(2, name);
    return q.step();
}

std::int64_t DocumentExchangeStore::saveToRepository(long kind, const std::string& name, std::int64_t ownerId,
                                                     const std::string& content) {
    // The old row must go before the insert, or UNIQUE (kind, name) would refuse it. One
    // transaction covers both steps, and the new row gets its own owner and save time.
    Transaction t(db_);
    BlobStatement(db_, "DELETE FROM repository_documents WHERE kind = ? AND name = ?")
        .bind(1, static_cast<std::int64_t>(kind))
        .bind(2, name)
        .run();
    BlobStatement(db_, "INSERT INTO repository_documents (kind, name, owner_id, content) VALUES (?, ?, ?, ?)")
        .bind(1, static_cast<std::int64_t>(kind))
        .bind(2, name)
        .bindNullable(3, ownerId)
        .bindBlob(4, content)
        .run();
    std::int64_t id = db_.lastInsertId();
    t.commit();
    return id;
}

std::int64_t DocumentExchangeStore::sendToInbox(std::int64_t recipientId, std::int64_t senderId, long kind,
                                                const std::string& name, const std::string& content) {
    // Nothing is replaced here: sending the same name twice leaves two rows, told apart by their
    // ids.
    BlobStatement(db_, "INSERT INTO inbox_documents (user_id, sender_id, kind, name, content) VALUES (?, ?, ?, ?, ?)")
        .bind(1, recipientId)
        .bindNullable(2, senderId)
        .bind(3, static_cast<std::int64_t>(kind))
        .bind(4, name)
        .bindBlob(5, content)
        .run();
    return db_.lastInsertId();
}

bool DocumentExchangeStore::repositoryContent(std::int64_t id, long kind, std::string& content) {
    // The 0 only fills the unused third value, as the query has two placeholders. The kind must
    // match too, so a valid id with another kind finds nothing.
    return ReadBlob(db_.handle(), "SELECT content FROM repository_documents WHERE id = ? AND kind = ?", id, kind, 0,
                    2, content);
}

bool DocumentExchangeStore::inboxContent(std::int64_t userId, std::int64_t id, long kind, std::string& content) {
    // The owner is part of the condition: a user reads only their own inbox.
    return ReadBlob(db_.handle(), "SELECT content FROM inbox_documents WHERE user_id = ? AND id = ? AND kind = ?",
                    userId, id, kind, 3, content);
}

bool DocumentExchangeStore::removeFromInbox(std::int64_t userId, std::int64_t id) {
    Statement(db_, "DELETE FROM inbox_documents WHERE user_id = ? AND id = ?").bind(1, userId).bind(2, id).run();
    // Counts the rows of the DELETE just run, so no other write may come between. An id from
    // another user's inbox matches no row and gives false.
    return db_.changes() > 0;
}

} // namespace server
