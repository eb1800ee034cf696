// The exchange's operations over the system store and the user's document folder.
// Each refusal says why on the error stream and fails the call; the add-in then
// reports its own code.
#include "DocumentExchange.h"

#include "DocumentExchangeDialog.h"
#include "DocumentExchangeStore.h"
#include "Session.h"
#include "SystemStore.h"

#include <plinth/MVFileManager.h>
#include <wrench/MVTools.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace server {

// Moves documents between the user's document folder and either the repository or users' inboxes,
// depending on the store it is given. Both directions begin with Authorise, list what is
// available, let the user choose in a dialog, and then handle the chosen documents one by one. A
// document that fails is reported and skipped while the rest go on, but the call then returns
// failure, so the output arrays can hold entries even when it fails. Exceptions from the database
// or the file system end the call and also become a failure.
const char* const kExchangeDriver = "HN SQLMV Driver";

namespace {

enum : unsigned long { kUnknownRecipient = 7339 };

void Refuse(const char* what) { std::fprintf(stderr, "document exchange: %s\n", what); }
void Refuse(const std::string& what) { Refuse(what.c_str()); }

// The folder given back to the file manager whatever happens. It is opened itself,
// never through a link, and its files are reached relative to that opening, so that
// the folder cannot be swapped for a link to somewhere else once it was checked.
struct DocumentFolder {
    MVDirectory* dir = MVFileManager::Instance()->CreateDirectory(MV_DIR_USER_DOCUMENTS);
    int fd = dir ? ::open(dir->GetFullName().str().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
    ~DocumentFolder() {
        if (fd >= 0)
            ::close(fd);
        if (dir)
            MVFileManager::Instance()->DestroyDirectory(dir);
    }
    DocumentFolder() = default;
    DocumentFolder(const DocumentFolder&) = delete;
    DocumentFolder& operator=(const DocumentFolder&) = delete;
    std::filesystem::path path() const { return std::filesystem::path(dir->GetFullName().str()); }
    // False, with the refusal said, when the folder could not be made or is not a
    // folder of its own (a link to another is neither read nor written).
    bool made() const {
        if (!dir)
            Refuse("the user's document folder cannot be made");
        else if (fd < 0)
            Refuse("the user's document folder is not a plain folder");
        return dir != nullptr && fd >= 0;
    }
};

// The session, its right and its document folder, checked before anything is shown.
Session* Authorise(const MVString& driver, MVDocumentStore* store) {
    if (driver.str() != kExchangeDriver) {
        Refuse("there is no exchange driver named \"" + driver.str() + "\"");
        return nullptr;
    }
    if (!store) {
        Refuse("no document store was given");
        return nullptr;
    }
    Session* session = Session::OwnerOfStore(store);
    if (!session) {
        Refuse("the document store belongs to no open session");
        return nullptr;
    }
    // Repository and user-to-user exchange are separate rights; holding one does not give the
    // other.
    long right = store->IsRepository() ? kRepositoryExchangeRight : kUserExchangeRight;
    if (!session->HasRight(right)) {
        Refuse("the user \"" + session->GetUserName().str() + "\" may not exchange documents with " +
               (store->IsRepository() ? "the repository" : "other users"));
        return nullptr;
    }
    if (store->IsRepository() && session->GetMode() != 1) {
        Refuse("the repository is reached only from a repository session");
        return nullptr;
    }
    // The predefined folder is the file manager's current user's: never another's.
    if (MVFileManager::Instance()->GetCurrentUser().CompareNoCase(session->GetUserName()) != 0) {
        Refuse("the document folder in use is not the folder of \"" + session->GetUserName().str() + "\"");
        return nullptr;
    }
    return session;
}

// The folder's entry of that name, when it is a regular file (a link, which could
// lead anywhere, is not).
bool RegularEntry(int folder, const std::string& name, struct stat& info) {
    return ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode);
}

// Reads a regular file of the folder. The entry is checked before it is opened and
// the opening waits for nothing, so that a pipe put in its place cannot hold the
// exchange; what was opened must still be the file that was checked.
bool ReadWholeFile(int folder, const std::string& name, std::string& content) {
    struct stat checked {};
    if (!RegularEntry(folder, name, checked))
        return false;
    int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_dev == checked.st_dev &&
              info.st_ino == checked.st_ino;
    if (ok) {
        const int flags = ::fcntl(fd, F_GETFL);
        ok = flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
    }
    content.clear();
    char buffer[65536];
    while (ok) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            ok = false;
        if (got <= 0)
            break;
        content.append(buffer, (size_t)got);
    }
    ::close(fd);
    return ok;
}

bool WriteAll(int fd, const std::string& content) {
    size_t done = 0;
    while (done < content.size()) {
        ssize_t put = ::write(fd, content.data() + done, content.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        done += (size_t)put;
    }
    return true;
}

// Removes ".exchange-<pid>-<n>.part" files of the folder whose writing process has
// ended: what a copy killed before its rename left. A live writer's file is left alone.
void RemoveStaleParts(int folder) {
    const int listing = ::dup(folder);
    DIR* dir = listing < 0 ? nullptr : ::fdopendir(listing);
    if (!dir) {
        if (listing >= 0)
            ::close(listing);
        return;
    }
    const std::string prefix = ".exchange-", suffix = ".part";
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        const std::string middle = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
        const size_t dash = middle.find('-');
        if (dash == 0 || dash == std::string::npos || middle.find_first_not_of("0123456789-") != std::string::npos)
            continue;
        const long pid = std::strtol(middle.c_str(), nullptr, 10);
        if (pid <= 0 || pid == ::getpid() || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
            continue;
        ::unlinkat(folder, name.c_str(), 0);
    }
    ::closedir(dir);
}

// Writes beside the target and renames over it, so that a failed write leaves any
// earlier file whole. The partial file is made new for this write alone (never an
// existing file or a link someone put in its place) and only its owner may read it;
// both live in the opened folder.
bool WriteWholeFile(int folder, const std::string& name, const std::string& content) {
    std::random_device rd;
    RemoveStaleParts(folder);
    std::string part;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        // A short name of its own, so that a long document name still fits; the writer's
        // process number tells a later write whether it is stale.
        part = ".exchange-" + std::to_string(::getpid()) + "-" + std::to_string(rd() % 1000000) + ".part";
        fd = ::openat(folder, part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    bool written = WriteAll(fd, content);
    written = ::close(fd) == 0 && written;
    if (!written || ::renameat(folder, part.c_str(), folder, name.c_str()) != 0) {
        ::unlinkat(folder, part.c_str(), 0);
        return false;
    }
    return true;
}

// Gives an empty string when the user exists, otherwise the message to show. A system store that
// cannot be opened or searched ends in the same message as an unknown name, so the dialog never
// sees an exception from the lookup.
std::string RecipientProblem(const std::string& name) {
    try {
        SystemStore store;
        if (store.findUser(name))
            return std::string();
    } catch (const std::exception&) {
    }
    MVString text;
    text.SPrintf(MVLoadResourceString(kUnknownRecipient), name.c_str());
    return text.str();
}

// Brings two spellings of a folder to one form for comparison: "docs/" has no file name after
// normalising and becomes "docs", and "docs/x/.." ends up as "docs" too.
std::filesystem::path Folder(std::filesystem::path p) {
    p = p.lexically_normal();
    return p.has_filename() ? p : p.parent_path();
}

std::string SizeText(std::int64_t size) { return std::to_string(size) + " bytes"; }

} // namespace

// Tells whether a name can stand for one entry of a folder. Separators, the drive colon and
// control characters are refused, as are "." and ".." and names over 255 bytes. The bytes are read
// as unsigned, since with a signed char the accented letters would be negative and fall under the
// 0x20 test.
bool IsPlainDocumentName(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.size() > 255)
        return false;
    for (unsigned char c : name)
        if (c == '/' || c == '\\' || c == ':' || c < 0x20)
            return false;
    return true;
}

MVSuccess SendDocumentsTo(const MVString& driver, MVDocumentStore* store, MVIdArray& ids, MVArrayMVString& names) {
    Session* session = Authorise(driver, store);
    if (!session)
        return MVSuccess::Failed();
    try {
        DocumentFolder folder;
        if (!folder.made())
            return MVSuccess::Failed();
        MVListMVString found;
        MVFileManager::Instance()->Search(folder.dir, MV_FILE_ANY, found);
        std::vector<ExchangeChoice> rows;
        for (MVPosition pos = found.GetHeadPosition(); pos;) {
            std::string name = found.GetNext(pos).str();
            struct stat info {};
            // Only the folder's own files: a link is not followed out of it.
            if (!IsPlainDocumentName(name) || !RegularEntry(folder.fd, name, info))
                continue;
            rows.push_back({name, SizeText((std::int64_t)info.st_size)});
        }
        ExchangeKind kind = store->IsRepository() ? ExchangeKind::Export : ExchangeKind::Send;
        std::optional<ExchangeAnswer> answer = ChooseDocuments(kind, rows, RecipientProblem);
        if (!answer)
            return MVSuccess::Failed();

        SystemStore system;
        DocumentExchangeStore documents(system.db());
        std::vector<std::int64_t> recipients;
        for (const std::string& r : answer->recipients) {
            auto user = system.findUser(r);
            if (!user) {
                Refuse("there is no user named \"" + r + "\"");
                return MVSuccess::Failed();
            }
            recipients.push_back(user->id);
        }

        bool ok = true;
        for (size_t index : answer->chosen) {
            const std::string& name = rows[index].name;
            std::string content;
            if (!ReadWholeFile(folder.fd, name, content)) {
                Refuse("the document \"" + name + "\" cannot be read");
                ok = false;
                continue;
            }
            if (store->IsRepository()) {
                if (documents.repositoryHas(store->GetKind(), name) && !ConfirmReplace(name))
                    continue;
                ids.Add((long)documents.saveToRepository(store->GetKind(), name, session->userId(), content));
            } else {
                // A document reaches all its users or none of them.
                Transaction t(system.db());
                std::vector<std::int64_t> made;
                for (std::int64_t recipient : recipients)
                    made.push_back(documents.sendToInbox(recipient, session->userId(), store->GetKind(), name, content));
                t.commit();
                for (std::int64_t id : made)
                    ids.Add((long)id);
            }
            names.Add(MVString(name));
        }
        return ok ? MVSuccess::Ok() : MVSuccess::Failed();
    } catch (const std::exception& e) {
        Refuse(std::string("the documents were not stored: ") + e.what());
        return MVSuccess::Failed();
    }
}

MVSuccess ReceiveDocumentsFrom(const MVString& driver, MVDocumentStore* store, MVArrayMVString& names) {
    Session* session = Authorise(driver, store);
    if (!session)
        return MVSuccess::Failed();
    try {
        DocumentFolder folder;
        if (!folder.made())
            return MVSuccess::Failed();
        SystemStore system;
        DocumentExchangeStore documents(system.db());
        bool repository = store->IsRepository() != FALSE;
        std::vector<StoredDocument> stored = repository ? documents.repositoryDocuments(store->GetKind())
                                                        : documents.inboxDocuments(session->userId(), store->GetKind());
        std::vector<ExchangeChoice> rows;
        for (const StoredDocument& d : stored)
            rows.push_back({d.name, (d.from.empty() ? std::string("?") : d.from) + ", " + d.when + ", " + SizeText(d.size)});
        std::optional<ExchangeAnswer> answer =
            ChooseDocuments(repository ? ExchangeKind::Import : ExchangeKind::Retrieve, rows, nullptr);
        if (!answer)
            return MVSuccess::Failed();

        bool ok = true;
        for (size_t index : answer->chosen) {
            const StoredDocument& d = stored[index];
            // The name comes from the store: it must name a file of the folder and
            // nothing else.
            MVFileDescriptor* target = IsPlainDocumentName(d.name)
                                           ? MVFileManager::Instance()->GetFileDescriptor(folder.dir, MVString(d.name),
                                                                                          MV_FILE_ANY)
                                           : nullptr;
            if (!target) {
                Refuse("the document \"" + d.name + "\" is not a plain file name and was not written");
                ok = false;
                continue;
            }
            std::filesystem::path file(target->GetFullName().str());
            bool exists = MVFileManager::Instance()->FileExists(target) != FALSE;
            MVFileManager::Instance()->DestroyFileDescriptor(target);
            if (Folder(file.parent_path()) != Folder(folder.path())) {
                Refuse("the document \"" + d.name + "\" would leave the document folder");
                ok = false;
                continue;
            }
            if (exists && !ConfirmReplace(d.name))
                continue;
            std::string content;
            bool found = repository ? documents.repositoryContent(d.id, store->GetKind(), content)
                                    : documents.inboxContent(session->userId(), d.id, store->GetKind(), content);
            if (!found) {
                Refuse("the document \"" + d.name + "\" is no longer there");
                ok = false;
                continue;
            }
            if (!WriteWholeFile(folder.fd, file.filename().string(), content)) {
                Refuse("the document \"" + d.name + "\" cannot be written to the document folder");
                ok = false;
                continue;
            }
            // Retrieved documents leave the inbox only once they are safely written.
            if (!repository)
                documents.removeFromInbox(session->userId(), d.id);
            names.Add(MVString(file.filename().string()));
        }
        return ok ? MVSuccess::Ok() : MVSuccess::Failed();
    } catch (const std::exception& e) {
        Refuse(std::string("the documents were not received: ") + e.what());
        return MVSuccess::Failed();
    }
}

} // namespace server
