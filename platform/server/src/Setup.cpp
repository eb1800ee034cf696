// Home setup for the host's commands and the test fixtures.
#include <server/Setup.h>

#include "DemoUniverse.h"
#include "Passwords.h"
#include "SystemStore.h"

#include <server/Home.h>

#include <win32/windows.h>

#include <map>

namespace server {

namespace {

// Creates the home's folders and system store, fills the store with users, rights and universes,
// and sets up or checks a demo that logs in by itself. Functions that need the store open one for
// the call, so what passes between calls lives on disk or in the machine settings. Their work runs
// inside Guard, which lets a SetupError through and turns other standard exceptions into one with
// the same text. SetupDemo builds home, user, rights, universe and stored login in that order, and
// DemoReady reads those pieces back, answering false where the others throw.
template <class F> auto Guard(F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const SetupError&) {
        throw;
    } catch (const std::exception& e) {
        throw SetupError(e.what());
    }
}

// Turns the empty result of a name lookup into an error, so that callers can use the id without
// testing it.
UserRecord RequireUser(SystemStore& store, const std::string& name) {
    auto user = store.findUser(name);
    if (!user)
        throw SetupError("there is no user \"" + name + "\"");
    return *user;
}

// The match is exact and case counts: "class" is taken, while "Class" or an empty kind throws.
ItemKind ParseKind(const std::string& kind) {
    if (kind == "class")
        return ItemKind::Class;
    if (kind == "dimension")
        return ItemKind::Dimension;
    if (kind == "measure")
        return ItemKind::Measure;
    if (kind == "detail")
        return ItemKind::Detail;
    throw SetupError("not a universe item kind: \"" + kind + "\"");
}

// Both texts pass through the caller's scrambling before they are written. AutoLoginText reads
// them back, so the key path and value names here and in DemoReady must stay the same.
void StoreAutoLogin(const std::string& user, const std::string& password, const CredentialScrambler& scramble) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Morvane\\lx4 Appl Prefs\\Options\\General", 0, nullptr, 0,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        throw SetupError("cannot open the machine settings for automatic login");
    std::string storedUser = scramble(user);
    std::string storedPassword = scramble(password);
    DWORD on = 1, mode = 1;
    // The sizes count the closing zero, which REG_SZ data must include. The chain stops at the
    // first write that fails, and the result is kept so that the key is closed before the error is
    // thrown.
    bool ok = RegSetValueExA(key, "Auto Login", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on), sizeof on) ==
                  ERROR_SUCCESS &&
              RegSetValueExA(key, "User", 0, REG_SZ, reinterpret_cast<const BYTE*>(storedUser.c_str()),
                             static_cast<DWORD>(storedUser.size() + 1)) == ERROR_SUCCESS &&
              RegSetValueExA(key, "Password", 0, REG_SZ, reinterpret_cast<const BYTE*>(storedPassword.c_str()),
                             static_cast<DWORD>(storedPassword.size() + 1)) == ERROR_SUCCESS &&
              RegSetValueExA(key, "Session Mode", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&mode),
                             sizeof mode) == ERROR_SUCCESS;
    RegCloseKey(key);
    if (!ok)
        throw SetupError("cannot write the automatic login settings");
}

// A text value of the machine's automatic-login settings; empty when absent.
std::string AutoLoginText(HKEY key, const char* name) {
    char buffer[256] = {};
    // One byte is held back so that the zero-filled buffer still ends in a zero when the stored
    // text has none. A value of more than 255 bytes does not fit, the query fails, and the result
    // is empty.
    DWORD size = sizeof buffer - 1, type = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return std::string();
    return buffer;
}

} // namespace

// Can be repeated on an existing home, since create_directories accepts folders that are already
// there. The store is opened only because its constructor makes system.db and the schema.
void CreateHome() {
    Guard([] {
        SystemStore store;
        std::filesystem::create_directories(UniverseDataDir());
        std::filesystem::create_directories(HomeDir() / "users");
        // C:\ and C:\windows: the add-in saves workbooks and keeps its log there.
        std::filesystem::create_directories(HomeDir() / "drive_c" / "windows");
    });
}

void AddUser(const std::string& name, const std::string& password) {
    Guard([&] {
        SystemStore store;
        store.addUser(name, password);
        std::filesystem::create_directories(UserDir(name));
    });
}

void SetUserPassword(const std::string& name, const std::string& password) {
    Guard([&] {
        SystemStore store;
        store.setPassword(RequireUser(store, name).id, password);
    });
}

void GrantRights(const std::string& name, const std::vector<long>& rights) {
    Guard([&] {
        SystemStore store;
        UserRecord user = RequireUser(store, name);
        // All the rights are granted or none: an exception before the commit rolls back those
        // already added. The user is looked up first, so an unknown name fails before the write
        // lock is taken.
        Transaction t(store.db());
        for (long r : rights)
            store.grantRight(user.id, r);
        t.commit();
    });
}

void GrantAllRights(const std::string& name) { GrantRights(name, KnownRights()); }

std::vector<long> AllRights() { return KnownRights(); }

// An unknown user is an error here, not an empty list.
std::vector<long> UserRights(const std::string& name) {
    return Guard([&] {
        SystemStore store;
        return store.rightsOf(RequireUser(store, name).id);
    });
}

bool UserExists(const std::string& name) {
    return Guard([&] {
        SystemStore store;
        return store.findUser(name).has_value();
    });
}

void AllowSessionMode(const std::string& name, long mode) {
    Guard([&] {
        SystemStore store;
        store.allowMode(RequireUser(store, name).id, mode);
    });
}

// Adds the universe and its items in one transaction and returns the new universe's id. An unknown
// item kind or class name leaves neither the universe nor a newly added domain behind.
std::int64_t AddUniverse(const UniverseSpec& spec) {
    return Guard([&] {
        if (spec.state < 0 || spec.state > 5)
            throw SetupError("a universe's state is 0 to 5");
        SystemStore store;
        Transaction t(store.db());
        std::int64_t domain = 0, owner = 0;
        // Just one of the two ids is set: "." gives domain 0 and the owner's id, while a domain
        // named "Demo" gives that domain's id and owner 0, and spec.owner is not looked at.
        if (spec.domain == ".")
            owner = RequireUser(store, spec.owner).id;
        else
            domain = store.addDomain(spec.domain);
        std::int64_t id = store.addUniverse(domain, owner, spec.name, spec.longName, spec.description, spec.state,
                                            spec.dataFile);
        // Class names seen so far with their item ids. If a name comes twice, the objects listed
        // after the second class go under that one.
        std::map<std::string, std::int64_t> classes;
        for (const UniverseItemSpec& item : spec.items) {
            UniverseItemRecord r;
            r.kind = ParseKind(item.kind);
            r.name = item.name;
            r.expression = item.expression;
            r.sourceTable = item.sourceTable;
            r.dataType = item.dataType;
            r.description = item.description;
            // A class keeps parentId 0, so it is a top class whatever its className says.
            if (r.kind == ItemKind::Class) {
                classes[item.name] = store.addItem(id, r);
                continue;
            }
            // Order in the list matters: a class "Facts" followed by a measure with className
            // "Facts" works, the other way round throws.
            auto cls = classes.find(item.className);
            if (cls == classes.end())
                throw SetupError("the object \"" + item.name + "\" names no class defined before it");
            r.parentId = cls->second;
            store.addItem(id, r);
        }
        t.commit();
        return id;
    });
}

void AllowUniverse(std::int64_t universeId, const std::string& userName) {
    Guard([&] {
        SystemStore store;
        if (!store.universe(universeId))
            throw SetupError("there is no universe numbered " + std::to_string(universeId));
        store.allowUniverse(universeId, RequireUser(store, userName).id);
    });
}

DemoHome SetupDemo(const CredentialScrambler& scramble) {
    return Guard([&] {
        // The stored login is never written in the clear.
        if (!scramble)
            throw SetupError("the demo's automatic login needs the stored-login scrambling");
        CreateHome();
        const std::string user = "demo";
        // Generated here and handed only to the stored login: no built-in password.
        std::string password = GeneratePassword(24);
        SystemStore store;
        std::int64_t userId;
        if (auto existing = store.findUser(user)) {
            userId = existing->id;
            store.setPassword(userId, password);
        } else {
            userId = store.addUser(user, password);
        }
        std::filesystem::create_directories(UserDir(user));
        Transaction t(store.db());
        for (long r : KnownRights())
            store.grantRight(userId, r);
        // Ends the transaction before DefineDemoUniverse uses the same connection, because SQLite
        // does not nest BEGIN.
        t.commit();
        DemoHome result;
        result.user = user;
        result.universeId = DefineDemoUniverse(store, userId);
        // Comes last, so the machine's login is switched only after the user, rights and universe
        // are in place.
        StoreAutoLogin(user, password, scramble);
        return result;
    });
}

bool DemoReady(const CredentialUnscrambler& unscramble) {
    try {
        // The files are looked for before a SystemStore is opened, because its constructor would
        // create a missing store and a mere question would change the home.
        if (!unscramble || !std::filesystem::exists(SystemDbPath()) ||
            !std::filesystem::exists(HomeDir() / "drive_c"))
            return false;
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Morvane\\lx4 Appl Prefs\\Options\\General", 0, KEY_READ,
                          &key) != ERROR_SUCCESS)
            return false;
        DWORD on = 0, size = sizeof on;
        bool autoLogin = RegQueryValueExA(key, "Auto Login", nullptr, nullptr, reinterpret_cast<BYTE*>(&on), &size) ==
                             ERROR_SUCCESS &&
                         on == 1;
        std::string user = unscramble(AutoLoginText(key, "User"));
        std::string password = unscramble(AutoLoginText(key, "Password"));
        RegCloseKey(key);
        if (!autoLogin || user != "demo")
            return false;
        SystemStore store;
        // Proves that the stored login still opens the account; a password changed since by
        // SetUserPassword makes the demo not ready.
        auto record = store.checkPassword(user, password);
        if (!record)
            return false;
        for (long r : KnownRights())
            if (!store.hasRight(record->id, r))
                return false;
        bool universe = false;
        for (const UniverseRecord& u : store.universesFor(record->id))
            universe = universe || (u.domain == "Demo" && u.name == "Sales" && u.dataFile == "demo_sales.db");
        if (!universe)
            return false;
        // Read-only mode does not create a missing file: the open throws instead, and the catch
        // below turns that into false. An empty sales_facts counts 0 and is not ready either.
        Database data(UniverseDataDir() / "demo_sales.db", Database::Mode::ReadOnly);
        Statement rows(data, "SELECT count(*) FROM sales_facts");
        return rows.step() && rows.integer(0) > 0;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace server
