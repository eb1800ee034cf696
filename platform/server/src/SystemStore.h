// The system store, system.db: users with salted password hashes, the session modes
// each may open, granted rights, domains, universes with their items, and which users
// may use which universes. The schema is created on first open.
#pragma once

#include "Sqlite.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace server {

// Rights the system knows; "every right" means all of these.
const std::vector<long>& KnownRights();

struct UserRecord {
    std::int64_t id = 0;
    std::string name;
};

struct UniverseRecord {
    std::int64_t id = 0;
    std::int64_t domainId = 0; // 0 for a personal universe
    std::string domain;        // "." for a personal universe
    std::string name;
    std::string longName;
    std::string description;
    int state = 0;
    std::string dataFile; // file name under the universes folder
};

enum class ItemKind { Class, Dimension, Measure, Detail };

struct UniverseItemRecord {
    std::int64_t id = 0;
    long number = 0;
    ItemKind kind = ItemKind::Class;
    std::int64_t parentId = 0; // the class of an object, 0 for a top class
    std::string name;
    std::string expression; // the SQL expression of an object over the universe's tables
    std::string sourceTable; // the table or view of the universe's database the expression reads
    std::string dataType;   // "text", "number" or "date"
    std::string description;
};

class SystemStore {
public:
    // Opens the current home's system.db, creating the folder and the schema when missing.
    SystemStore();
    explicit SystemStore(const std::filesystem::path& file);

    Database& db() { return db_; }

    // Users. Names are checked (they become folder names) and compared ignoring case.
    static bool IsValidUserName(const std::string& name);
    std::int64_t addUser(const std::string& name, const std::string& password);
    std::optional<UserRecord> findUser(const std::string& name);
    // The user when the password matches the stored hash.
    std::optional<UserRecord> checkPassword(const std::string& name, const std::string& password);
    void setPassword(std::int64_t userId, const std::string& password);

    void grantRight(std::int64_t userId, long right);
    bool hasRight(std::int64_t userId, long right);
    std::vector<long> rightsOf(std::int64_t userId);

    void allowMode(std::int64_t userId, long mode);
    bool allowsMode(std::int64_t userId, long mode);

    std::int64_t addDomain(const std::string& name);
    std::int64_t findDomain(const std::string& name);
    // A shared universe when domainId is not 0, else personal to ownerId.
    std::int64_t addUniverse(std::int64_t domainId, std::int64_t ownerId, const std::string& name,
                             const std::string& longName, const std::string& description, int state,
                             const std::string& dataFile);
    void allowUniverse(std::int64_t universeId, std::int64_t userId);
    // Adds a class or an object; its number is the next in the universe. Returns its id.
    std::int64_t addItem(std::int64_t universeId, const UniverseItemRecord& item);

    // The universes a user may use, in the order they were made.
    std::vector<UniverseRecord> universesFor(std::int64_t userId);
    std::optional<UniverseRecord> universe(std::int64_t universeId);
    std::vector<UniverseItemRecord> items(std::int64_t universeId);

private:
    void createSchema();
    Database db_;
};

} // namespace server
