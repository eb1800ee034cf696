// The system store over SQLite. Every value reaches SQL through a bound parameter.
#include "SystemStore.h"

#include "Passwords.h"

#include <server/Home.h>

#include <cctype>

namespace server {

// Keeps users, rights, session modes, domains and universes in one SQLite database and maps its
// rows to plain records. Opening a store creates whatever part of the schema is missing, so the
// other methods can rely on the tables being there. Methods check their arguments where a readable
// message helps and throw std::invalid_argument; the table constraints catch the rest as SqlError.
// Zero stands for "none" in the domain and parent ids of the records, while the tables hold NULL,
// and the queries translate between the two.
const std::vector<long>& KnownRights() {
    static const std::vector<long> rights = {73,  78,  103, 104, 105, 106, 107, 108,
                                             109, 110, 112, 113, 115, 121, 122};
    return rights;
}

namespace {

// Runs on every open, so each statement has to tolerate existing tables and rows. The last CHECK
// on universes demands exactly one of domain and owner: with domain 3 and no owner it compares 0
// <> 1 and passes, with both NULL it compares 1 <> 1 and fails. NOCASE on the names makes both
// uniqueness and lookups ignore ASCII case.
const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS session_modes (
    mode INTEGER PRIMARY KEY,
    name TEXT NOT NULL
);
INSERT OR IGNORE INTO session_modes (mode, name) VALUES (1, 'Repository'), (2, 'Local');
CREATE TABLE IF NOT EXISTS rights (
    right_no INTEGER PRIMARY KEY
);
CREATE TABLE IF NOT EXISTS users (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL UNIQUE COLLATE NOCASE,
    password_hash TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS user_modes (
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    mode INTEGER NOT NULL REFERENCES session_modes(mode),
    PRIMARY KEY (user_id, mode)
);
CREATE TABLE IF NOT EXISTS user_rights (
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    right_no INTEGER NOT NULL REFERENCES rights(right_no),
    PRIMARY KEY (user_id, right_no)
);
CREATE TABLE IF NOT EXISTS domains (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL UNIQUE COLLATE NOCASE
);
CREATE TABLE IF NOT EXISTS universes (
    id INTEGER PRIMARY KEY,
    domain_id INTEGER REFERENCES domains(id),
    owner_id INTEGER REFERENCES users(id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    long_name TEXT NOT NULL,
    description TEXT NOT NULL DEFAULT '',
    state INTEGER NOT NULL DEFAULT 0 CHECK (state BETWEEN 0 AND 5),
    data_file TEXT NOT NULL,
    CHECK ((domain_id IS NULL) <> (owner_id IS NULL))
);
CREATE TABLE IF NOT EXISTS universe_users (
    universe_id INTEGER NOT NULL REFERENCES universes(id) ON DELETE CASCADE,
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    PRIMARY KEY (universe_id, user_id)
);
CREATE TABLE IF NOT EXISTS universe_items (
    id INTEGER PRIMARY KEY,
    universe_id INTEGER NOT NULL REFERENCES universes(id) ON DELETE CASCADE,
    number INTEGER NOT NULL,
    kind TEXT NOT NULL CHECK (kind IN ('class', 'dimension', 'measure', 'detail')),
    parent_id INTEGER REFERENCES universe_items(id),
    name TEXT NOT NULL,
    expression TEXT NOT NULL DEFAULT '',
    source_table TEXT NOT NULL DEFAULT '',
    data_type TEXT NOT NULL DEFAULT 'text',
    description TEXT NOT NULL DEFAULT '',
    UNIQUE (universe_id, number)
);
)sql";

// These words are stored in universe_items.kind, so they must agree with its CHECK list and with
// KindFromName.
const char* KindName(ItemKind k) {
    switch (k) {
    case ItemKind::Class: return "class";
    case ItemKind::Dimension: return "dimension";
    case ItemKind::Measure: return "measure";
    case ItemKind::Detail: return "detail";
    }
    return "class";
}

ItemKind KindFromName(const std::string& s) {
    if (s == "dimension")
        return ItemKind::Dimension;
    if (s == "measure")
        return ItemKind::Measure;
    if (s == "detail")
        return ItemKind::Detail;
    return ItemKind::Class;
}

// SQLite creates a missing file but not a missing folder. The folder must therefore exist before
// db_ is opened in the initializer list, which is why the default constructor passes through here.
std::filesystem::path EnsureHome() {
    std::filesystem::create_directories(HomeDir());
    return SystemDbPath();
}

} // namespace

SystemStore::SystemStore() : SystemStore(EnsureHome()) {}

SystemStore::SystemStore(const std::filesystem::path& file) : db_(file, Database::Mode::ReadWriteCreate) {
    // The store holds the password hashes: only its owner may read it.
    std::error_code ec;
    // Opening db_ in the initializer list has already created the file, so there is something to
    // set the mode on. Replace drops group and other bits instead of adding to them.
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::replace, ec);
    createSchema();
}

void SystemStore::createSchema() {
    // Tables and rights appear together or not at all: an exception before the commit rolls
    // everything back.
    Transaction t(db_);
    db_.exec(kSchema);
    Statement ins(db_, "INSERT OR IGNORE INTO rights (right_no) VALUES (?)");
    for (long r : KnownRights()) {
        ins.bind(1, static_cast<std::int64_t>(r)).run();
        // A statement that has been stepped refuses new bindings until it is reset, so the next
        // right could not be bound without this.
        ins.reset();
    }
    t.commit();
}

// Length is counted in bytes. Barring a leading dot also excludes "." and "..", which matter
// because names become folder names: "a.b" passes, ".a" does not.
bool SystemStore::IsValidUserName(const std::string& name) {
    if (name.empty() || name.size() > 32 || name[0] == '.' || name[0] == '-')
        return false;
    // The unsigned type matters: isalnum is undefined for negative values, which a plain char can
    // hold for bytes above 127.
    for (unsigned char c : name)
        if (!std::isalnum(c) && c != '_' && c != '-' && c != '.')
            return false;
    return true;
}

std::int64_t SystemStore::addUser(const std::string& name, const std::string& password) {
    if (!IsValidUserName(name))
        throw std::invalid_argument("a user name is 1 to 32 letters, digits, '_', '-' or '.', not starting with "
                                    "'.' or '-': \"" + name + "\"");
    if (password.empty())
        throw std::invalid_argument("a password may not be empty");
    // This lookup gives a clear message, also for "ann" when "Ann" exists. If another connection
    // adds the name after it, the UNIQUE constraint still refuses the insert, as SqlError.
    if (findUser(name))
        throw std::invalid_argument("the user \"" + name + "\" already exists");
    // Hashing comes before the transaction so that the write lock is not held during it.
    std::string hash = HashPassword(password);
    Transaction t(db_);
    Statement(db_, "INSERT INTO users (name, password_hash) VALUES (?, ?)").bind(1, name).bind(2, hash).run();
    // Must be read before the next insert, because adding rows to user_modes changes the
    // connection's last row id.
    std::int64_t id = db_.lastInsertId();
    // The SELECT yields one row per session mode, so with the two seeded modes a new user gets
    // both 1 and 2.
    Statement modes(db_, "INSERT INTO user_modes (user_id, mode) SELECT ?, mode FROM session_modes");
    modes.bind(1, id).run();
    t.commit();
    return id;
}

std::optional<UserRecord> SystemStore::findUser(const std::string& name) {
    Statement q(db_, "SELECT id, name FROM users WHERE name = ?");
    q.bind(1, name);
    if (!q.step())
        return std::nullopt;
    // The name comes back as stored, which may differ in case from the one asked for.
    return UserRecord{q.integer(0), q.text(1)};
}

// An unknown name and a wrong password give the same empty result, so the caller cannot tell them
// apart.
std::optional<UserRecord> SystemStore::checkPassword(const std::string& name, const std::string& password) {
    Statement q(db_, "SELECT id, name, password_hash FROM users WHERE name = ?");
    q.bind(1, name);
    if (!q.step())
        return std::nullopt;
    if (!VerifyPassword(q.text(2), password))
        return std::nullopt;
    return UserRecord{q.integer(0), q.text(1)};
}

// An id that matches no user updates no row and raises no error.
void SystemStore::setPassword(std::int64_t userId, const std::string& password) {
    if (password.empty())
        throw std::invalid_argument("a password may not be empty");
    Statement(db_, "UPDATE users SET password_hash = ? WHERE id = ?").bind(1, HashPassword(password)).bind(2, userId).run();
}

void SystemStore::grantRight(std::int64_t userId, long right) {
    // OR IGNORE below covers duplicates but not foreign key violations. Checking first turns an
    // unknown right into a readable error; an unknown user still ends in SqlError. Granting a
    // right twice changes nothing.
    Statement known(db_, "SELECT 1 FROM rights WHERE right_no = ?");
    known.bind(1, static_cast<std::int64_t>(right));
    if (!known.step())
        throw std::invalid_argument("there is no right numbered " + std::to_string(right));
    Statement(db_, "INSERT OR IGNORE INTO user_rights (user_id, right_no) VALUES (?, ?)")
        .bind(1, userId)
        .bind(2, static_cast<std::int64_t>(right))
        .run();
}

bool SystemStore::hasRight(std::int64_t userId, long right) {
    Statement q(db_, "SELECT 1 FROM user_rights WHERE user_id = ? AND right_no = ?");
    q.bind(1, userId).bind(2, static_cast<std::int64_t>(right));
    return q.step();
}

// Rights come in ascending order; a user with none gives an empty vector.
std::vector<long> SystemStore::rightsOf(std::int64_t userId) {
    std::vector<long> out;
    Statement q(db_, "SELECT right_no FROM user_rights WHERE user_id = ? ORDER BY right_no");
    q.bind(1, userId);
    while (q.step())
        out.push_back(static_cast<long>(q.integer(0)));
    return out;
}

// Allowing a mode again is harmless, but a mode absent from session_modes breaks the foreign key
// and throws SqlError.
void SystemStore::allowMode(std::int64_t userId, long mode) {
    Statement(db_, "INSERT OR IGNORE INTO user_modes (user_id, mode) VALUES (?, ?)")
        .bind(1, userId)
        .bind(2, static_cast<std::int64_t>(mode))
        .run();
}

bool SystemStore::allowsMode(std::int64_t userId, long mode) {
    Statement q(db_, "SELECT 1 FROM user_modes WHERE user_id = ? AND mode = ?");
    q.bind(1, userId).bind(2, static_cast<std::int64_t>(mode));
    return q.step();
}

std::int64_t SystemStore::addDomain(const std::string& name) {
    // "." is reserved: kUniverseColumns reports it as the domain of personal universes.
    if (name.empty() || name == "." || name.find_first_of("/\\") != std::string::npos)
        throw std::invalid_argument("not a domain name: \"" + name + "\"");
    // Adding is repeatable: after "Sales", adding "SALES" returns the same id. Testing the id as a
    // condition works because SQLite numbers these rows from 1, leaving 0 for "not found".
    if (std::int64_t id = findDomain(name))
        return id;
    Statement(db_, "INSERT INTO domains (name) VALUES (?)").bind(1, name).run();
    return db_.lastInsertId();
}

std::int64_t SystemStore::findDomain(const std::string& name) {
    Statement q(db_, "SELECT id FROM domains WHERE name = ?");
    q.bind(1, name);
    return q.step() ? q.integer(0) : 0;
}

std::int64_t SystemStore::addUniverse(std::int64_t domainId, std::int64_t ownerId, const std::string& name,
                                      const std::string& longName, const std::string& description, int state,
                                      const std::string& dataFile) {
    if (name.empty() || name.find_first_of("/\\") != std::string::npos || name == "." || name == "..")
        throw std::invalid_argument("not a universe name: \"" + name + "\"");
    // OpenUniverse joins this name to the universes folder, so it has to be a direct entry there:
    // "sales.db" passes, "../sales.db" fails.
    if (dataFile.empty() || dataFile.find_first_of("/\\") != std::string::npos || dataFile[0] == '.')
        throw std::invalid_argument("a universe's data file is a plain file name: \"" + dataFile + "\"");
    Statement ins(db_, "INSERT INTO universes (domain_id, owner_id, name, long_name, description, state, data_file) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?)");
    // A nonzero domainId wins and ownerId is then ignored. The unused side must be NULL, not 0,
    // since 0 would count as present in the table's CHECK and break the foreign key.
    if (domainId)
        ins.bind(1, domainId).bindNull(2);
    else
        ins.bindNull(1).bind(2, ownerId);
    ins.bind(3, name).bind(4, longName).bind(5, description).bind(6, static_cast<std::int64_t>(state)).bind(7, dataFile);
    ins.run();
    return db_.lastInsertId();
}

void SystemStore::allowUniverse(std::int64_t universeId, std::int64_t userId) {
    Statement(db_, "INSERT OR IGNORE INTO universe_users (universe_id, user_id) VALUES (?, ?)")
        .bind(1, universeId)
        .bind(2, userId)
        .run();
}

std::int64_t SystemStore::addItem(std::int64_t universeId, const UniverseItemRecord& item) {
    if (item.name.empty())
        throw std::invalid_argument("a universe item needs a name");
    // COALESCE handles a universe without items, where MAX is NULL: 0 + 1 gives 1. With numbers 1,
    // 2 and 5 the result is 6, so gaps stay unfilled. The number and id in the passed record are
    // ignored.
    Statement next(db_, "SELECT COALESCE(MAX(number), 0) + 1 FROM universe_items WHERE universe_id = ?");
    next.bind(1, universeId);
    // An aggregate without GROUP BY yields exactly one row, so the result of step needs no test.
    next.step();
    std::int64_t number = next.integer(0);
    Statement ins(db_, "INSERT INTO universe_items (universe_id, number, kind, parent_id, name, expression, "
                       "source_table, data_type, description) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    ins.bind(1, universeId).bind(2, number).bind(3, KindName(item.kind));
    // A top class is stored with NULL, because 0 would have to name an existing item.
    if (item.parentId)
        ins.bind(4, item.parentId);
    else
        ins.bindNull(4);
    ins.bind(5, item.name).bind(6, item.expression).bind(7, item.sourceTable).bind(8, item.dataType);
    ins.bind(9, item.description).run();
    return db_.lastInsertId();
}

namespace {
// The column order must match the indexes in ReadUniverse. LEFT JOIN keeps personal universes,
// which have no domain row, and the trailing space lets callers append a WHERE clause.
const char* kUniverseColumns =
    "SELECT u.id, COALESCE(u.domain_id, 0), COALESCE(d.name, '.'), u.name, u.long_name, u.description, u.state, "
    "u.data_file FROM universes u LEFT JOIN domains d ON d.id = u.domain_id ";

// The statement must stand on a row, so callers step first.
UniverseRecord ReadUniverse(const Statement& q) {
    UniverseRecord r;
    r.id = q.integer(0);
    r.domainId = q.integer(1);
    r.domain = q.text(2);
    r.name = q.text(3);
    r.longName = q.text(4);
    r.description = q.text(5);
    r.state = static_cast<int>(q.integer(6));
    r.dataFile = q.text(7);
    return r;
}
} // namespace

std::vector<UniverseRecord> SystemStore::universesFor(std::int64_t userId) {
    // Both uses of ?1 share one binding. EXISTS, unlike a join, lists a universe once even when
    // the user both owns it and has a universe_users row.
    std::string sql = std::string(kUniverseColumns) +
                      "WHERE u.owner_id = ?1 OR EXISTS (SELECT 1 FROM universe_users a WHERE a.universe_id = u.id "
                      "AND a.user_id = ?1) ORDER BY u.id";
    Statement q(db_, sql.c_str());
    q.bind(1, userId);
    std::vector<UniverseRecord> out;
    while (q.step())
        out.push_back(ReadUniverse(q));
    return out;
}

// Looks only at the id; unlike universesFor, it does not consider who may use the universe.
std::optional<UniverseRecord> SystemStore::universe(std::int64_t universeId) {
    std::string sql = std::string(kUniverseColumns) + "WHERE u.id = ?";
    Statement q(db_, sql.c_str());
    q.bind(1, universeId);
    if (!q.step())
        return std::nullopt;
    return ReadUniverse(q);
}

std::vector<UniverseItemRecord> SystemStore::items(std::int64_t universeId) {
    // Ordering by number returns items in the order addItem numbered them, and COALESCE turns a
    // NULL parent back into 0.
    Statement q(db_, "SELECT id, number, kind, COALESCE(parent_id, 0), name, expression, source_table, data_type, "
                     "description "
                     "FROM universe_items WHERE universe_id = ? ORDER BY number");
    q.bind(1, universeId);
    std::vector<UniverseItemRecord> out;
    while (q.step()) {
        UniverseItemRecord r;
        r.id = q.integer(0);
        r.number = static_cast<long>(q.integer(1));
        r.kind = KindFromName(q.text(2));
        r.parentId = q.integer(3);
        r.name = q.text(4);
        r.expression = q.text(5);
        r.sourceTable = q.text(6);
        r.dataType = q.text(7);
        r.description = q.text(8);
        out.push_back(std::move(r));
    }
    return out;
}

} // namespace server
