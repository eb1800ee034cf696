// The file manager over real folders: the predefined working folders of the current
// user under the system home, descriptors by name and kind, files, and the file
// operations. It keeps every object it handed out until it is given back.
#include <plinth/MVFileManager.h>

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Gives out directories, descriptors and files as heap objects that stand for resolved paths, and
// carries out file operations on those paths. The Make and CreateFile functions record each new
// object in m_out; the Destroy calls end in GiveBack, which deletes only what it finds there. This
// lock guards m_out, the current user and the folder overrides. It is not recursive, so a function
// must release it before calling MakeDirectory, MakeDescriptor or GiveBack. Work on an open MVFile
// takes no lock.
std::mutex g_lock;

bool IsDir(const std::string& p)
{
    struct stat st;
    // stat follows symbolic links, so a link to a folder counts as one. Any failure, such as a
    // missing path or no access, reads as false.
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const std::string& p)
{
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool MakeDirs(const std::string& p)
{
    std::error_code ec;
    fs::create_directories(p, ec);
    // The folder itself is the test, because create_directories returns false when it already
    // exists. The error code only keeps it from throwing.
    return IsDir(p);
}

// A single path component that cannot leave its folder.
bool IsPlainName(const MVString& name)
{
    // An embedded null byte is refused because the C calls would stop at it and use a shorter name
    // than the one checked here.
    const std::string& s = name.str();
    return !s.empty() && s != "." && s != ".." && s.find('/') == std::string::npos &&
           s.find('\\') == std::string::npos && s.find('\0') == std::string::npos;
}

bool EndsWithNoCase(const std::string& s, const std::string& tail)
{
    // The size test must come first, or the subtraction would point before the start of a short
    // text. With it, "sales.req" ends with ".REQ" and "q" does not.
    return s.size() >= tail.size() &&
           strcasecmp(s.c_str() + (s.size() - tail.size()), tail.c_str()) == 0;
}

const char* PredefinedFolder(MVInternalDirectoryId id)
{
    switch (id) {
    case MV_DIR_UNIVERSES: return "universes";
    case MV_DIR_USER_DOCUMENTS: return "documents";
    case MV_DIR_QUERY_FILES: return "queries";
    }
    return nullptr;
}

// The slots index the vectors in Overrides, which SetPredefinedDirectory sizes to 3. A new folder
// needs a case here and in PredefinedFolder, and a larger size there.
int OverrideSlot(MVInternalDirectoryId id)
{
    switch (id) {
    case MV_DIR_UNIVERSES: return 0;
    case MV_DIR_USER_DOCUMENTS: return 1;
    case MV_DIR_QUERY_FILES: return 2;
    }
    return -1;
}

// Overrides of the predefined folders, per user.
std::map<std::string, std::vector<MVString>>& Overrides()
{
    // Callers must hold g_lock for as long as they use the returned reference.
    static std::map<std::string, std::vector<MVString>> m;
    return m;
}

std::string Native(const MVString& p)
{
    return MVResolvePath(p).str();
}

}  // namespace

MVString MVDirectory::GetName() const
{
    int slash = m_path.ReverseFind('/');
    return slash < 0 ? m_path : m_path.Mid(slash + 1);
}

MVDirectory::~MVDirectory()
{
    // The folder owns its own descriptor. That one is not in m_out, so DestroyFileDescriptor
    // refuses it.
    delete m_self;
}

MVString MVFileDescriptor::GetFileName() const
{
    int slash = m_path.ReverseFind('/');
    return slash < 0 ? m_path : m_path.Mid(slash + 1);
}

MVString MVFileDescriptor::GetName() const
{
    MVString file = GetFileName();
    int dot = file.ReverseFind('.');
    // A leading dot is part of the name, so ".profile" stays whole, while "a.tar.gz" loses only
    // its last part and gives "a.tar".
    return dot <= 0 ? file : file.Left(dot);
}

MVString MVFileDescriptor::GetDirectoryName() const
{
    int slash = m_path.ReverseFind('/');
    if (slash < 0) return MVString(".");
    // A file directly under the root needs its own case, since Left(0) would give an empty path.
    if (slash == 0) return MVString("/");
    return m_path.Left(slash);
}

MVFile::~MVFile()
{
    if (m_fp) std::fclose(m_fp);
}

MVSuccess MVFile::Open()
{
    // Opening an open file succeeds and changes nothing: the position stays and the content is not
    // truncated again.
    if (m_fp) return MVSuccess(1);
    std::string path = Native(m_path);
    if (m_mode != ForReading) {
        // Writing a file makes its folder, as the log file under a drive needs.
        std::string dir = fs::path(path).parent_path().string();
        if (!dir.empty() && !MakeDirs(dir)) return MVSuccess(0);
    } else if (!IsFile(path)) {
        return MVSuccess(0);
    }
    // With "wb" the old content is lost at this point, not when CreateFileWrite makes the object.
    const char* mode = m_mode == ForReading ? "rb" : (m_mode == ForAppending ? "ab" : "wb");
    m_fp = std::fopen(path.c_str(), mode);
    return MVSuccess(m_fp != nullptr);
}

MVSuccess MVFile::Close()
{
    if (!m_fp) return MVSuccess(0);
    int rc = std::fclose(m_fp);
    // Cleared even when fclose fails, because the stream is gone either way and the destructor
    // would otherwise close it twice.
    m_fp = nullptr;
    return MVSuccess(rc == 0);
}

MVSuccess MVFile::Write(const char* text, unsigned long length)
{
    if (!m_fp || m_mode == ForReading || (!text && length)) return MVSuccess(0);
    if (length && std::fwrite(text, 1, length, m_fp) != length) return MVSuccess(0);
    // Flushing on each write lets this call report a failure that would otherwise show only at a
    // later write or at Close.
    return MVSuccess(std::fflush(m_fp) == 0);
}

MVSuccess MVFile::Read(void* into, unsigned long size, unsigned long& got)
{
    got = 0;
    if (!m_fp || m_mode != ForReading || (!into && size)) return MVSuccess(0);
    got = (unsigned long)std::fread(into, 1, size, m_fp);
    // A short read at the end of the file is still a success. Callers see the end as got being
    // less than size, and finally 0.
    return MVSuccess(!std::ferror(m_fp));
}

MVSuccess MVFile::Rewind()
{
    if (!m_fp) return MVSuccess(0);
    return MVSuccess(std::fseek(m_fp, 0, SEEK_SET) == 0);
}

MVFileManager::MVFileManager() : m_user("default") {}

MVFileManager* MVFileManager::Instance()
{
    static MVFileManager manager;
    return &manager;
}

void MVFileManager::SetCurrentUser(const MVString& user)
{
    std::lock_guard<std::mutex> lock(g_lock);
    // The name becomes one component of a folder path, so a name that could lead elsewhere falls
    // back to "default". Folders already handed out keep their old paths.
    m_user = IsPlainName(user) ? user : MVString("default");
}

void MVFileManager::SetPredefinedDirectory(MVInternalDirectoryId id, const MVString& path)
{
    int slot = OverrideSlot(id);
    if (slot < 0) return;
    std::lock_guard<std::mutex> lock(g_lock);
    auto& v = Overrides()[m_user.str()];
    // Adds empty slots on the first override for this user and keeps those already set. An empty
    // slot means the default folder, so setting an empty path removes an override.
    v.resize(3);
    v[(size_t)slot] = path;
}

MVString MVFileManager::GetExtension(MVInternalFileType type)
{
    switch (type) {
    case MV_FILE_QUERY: return ".lxy";
    case MV_FILE_REQUEST: return ".REQ";
    case MV_FILE_REQUEST_DATA: return ".REP";
    case MV_FILE_VARIABLES: return ".VAR";
    // An empty result, as for folders and MV_FILE_ANY, means that names of this type are taken as
    // given.
    default: return MVString();
    }
}

MVDirectory* MVFileManager::MakeDirectory(const MVString& nativePath)
{
    MVDirectory* dir = new MVDirectory();
    if (!dir) return nullptr;
    MVFileDescriptor* self = new MVFileDescriptor();
    if (!self) {
        delete dir;
        return nullptr;
    }
    dir->m_path = nativePath;
    self->m_path = nativePath;
    self->m_type = MV_FILE_FOLDER;
    dir->m_self = self;
    std::lock_guard<std::mutex> lock(g_lock);
    m_out.insert(dir);
    return dir;
}

MVFileDescriptor* MVFileManager::MakeDescriptor(const MVString& nativePath, MVInternalFileType type)
{
    MVFileDescriptor* d = new MVFileDescriptor();
    if (!d) return nullptr;
    d->m_path = nativePath;
    d->m_type = type;
    std::lock_guard<std::mutex> lock(g_lock);
    m_out.insert(d);
    return d;
}

MVSuccess MVFileManager::GiveBack(MVBaseObject* obj)
{
    if (!obj) return MVSuccess(0);
    {
        std::lock_guard<std::mutex> lock(g_lock);
        // Only what this manager handed out, and only once.
        if (!m_out.erase(obj)) return MVSuccess(0);
    }
    // Deleted after the lock is released, so closing a file in the destructor does not hold up
    // other callers.
    delete obj;
    return MVSuccess(1);
}

MVDirectory* MVFileManager::CreateDirectory(MVInternalDirectoryId id)
{
    const char* folder = PredefinedFolder(id);
    if (!folder) return nullptr;
    MVString path;
    {
        // The block ends before MakeDirectory takes the same lock. Without an override, the
        // documents of user "default" are the system home plus "/users/default/documents".
        std::lock_guard<std::mutex> lock(g_lock);
        auto it = Overrides().find(m_user.str());
        if (it != Overrides().end() && !it->second[(size_t)OverrideSlot(id)].IsEmpty())
            path = it->second[(size_t)OverrideSlot(id)];
        else
            path = MVGetSystemHome() + "/users/" + m_user + "/" + folder;
    }
    std::string native = Native(path);
    // Predefined folders are made on demand, so null here means that the folder could not be
    // created.
    if (!MakeDirs(native)) return nullptr;
    return MakeDirectory(MVResolvePath(MVString(native)));
}

MVDirectory* MVFileManager::CreateDirectory(const MVString& path, MVBool create)
{
    if (path.IsEmpty()) return nullptr;
    // Trailing slashes are dropped so that GetName finds a last component: "/a/b//" becomes
    // "/a/b", while "/" stays as it is.
    std::string native = Native(path);
    while (native.size() > 1 && native.back() == '/') native.pop_back();
    if (!IsDir(native)) {
        if (!create || !MakeDirs(native)) return nullptr;
    }
    return MakeDirectory(MVResolvePath(MVString(native)));
}

MVDirectory* MVFileManager::CreateDirectory(const MVDirectory* parent, const MVString& name, MVBool create)
{
    if (!parent) return nullptr;
    // Even for the parent itself the caller gets a new object, which must be given back
    // separately.
    if (name == ".") return CopyDirectory(parent);
    if (!IsPlainName(name)) return nullptr;
    return CreateDirectory(parent->GetFullName() + "/" + name, create);
}

MVDirectory* MVFileManager::CreateDirectory(const MVFileDescriptor* file)
{
    if (!file) return nullptr;
    // FALSE means that the file's folder must already exist; asking for it never creates it.
    return CreateDirectory(file->GetDirectoryName(), FALSE);
}

MVDirectory* MVFileManager::CopyDirectory(const MVDirectory* dir)
{
    if (!dir) return nullptr;
    return MakeDirectory(dir->GetFullName());
}

MVSuccess MVFileManager::DestroyDirectory(MVDirectory* dir)
{
    return GiveBack(dir);
}

MVFileDescriptor* MVFileManager::GetFileDescriptor(const MVDirectory* dir, const MVString& name,
                                                   MVInternalFileType type)
{
    if (!dir || !IsPlainName(name)) return nullptr;
    std::string file = name.str();
    std::string ext = GetExtension(type).str();
    // For MV_FILE_REQUEST "sales" becomes "sales.REQ", while "sales.req" is left alone. The file
    // need not exist, as the descriptor only names it.
    if (!ext.empty() && !EndsWithNoCase(file, ext)) file += ext;
    return MakeDescriptor(MVResolvePath(dir->GetFullName() + "/" + MVString(file)), type);
}

// Takes a whole path, so it may contain folders, unlike the overload above, which accepts a single
// plain name.
MVFileDescriptor* MVFileManager::GetFileDescriptor(const MVString& path, MVInternalFileType type)
{
    if (path.IsEmpty()) return nullptr;
    std::string native = Native(path);
    std::string ext = GetExtension(type).str();
    if (!ext.empty() && !EndsWithNoCase(native, ext)) native += ext;
    if (native.back() == '/') return nullptr;
    return MakeDescriptor(MVResolvePath(MVString(native)), type);
}

MVFileDescriptor* MVFileManager::CopyFileDescriptor(const MVFileDescriptor* file)
{
    if (!file) return nullptr;
    return MakeDescriptor(file->GetFullName(), file->GetFileType());
}

MVSuccess MVFileManager::DestroyFileDescriptor(MVFileDescriptor* file)
{
    return GiveBack(file);
}

// The result is still closed, and a missing file shows only when Open fails. It holds its own
// path, so the descriptor may be given back first.
MVFile* MVFileManager::CreateFileRead(const MVFileDescriptor* file)
{
    if (!file) return nullptr;
    MVFile* f = new MVFile();
    if (!f) return nullptr;
    f->m_path = file->GetFullName();
    f->m_mode = MVFile::ForReading;
    std::lock_guard<std::mutex> lock(g_lock);
    m_out.insert(f);
    return f;
}

MVFile* MVFileManager::CreateFileWrite(const MVFileDescriptor* file, MVBool append)
{
    if (!file) return nullptr;
    MVFile* f = new MVFile();
    if (!f) return nullptr;
    f->m_path = file->GetFullName();
    f->m_mode = append ? MVFile::ForAppending : MVFile::ForReplacing;
    std::lock_guard<std::mutex> lock(g_lock);
    m_out.insert(f);
    return f;
}

MVSuccess MVFileManager::DestroyFile(MVFile* file)
{
    return GiveBack(file);
}

MVBool MVFileManager::FileExists(const MVFileDescriptor* file)
{
    return file && IsFile(Native(file->GetFullName()));
}

MVBool MVFileManager::DirectoryExists(const MVDirectory* dir)
{
    return dir && IsDir(Native(dir->GetFullName()));
}

MVBool MVFileManager::DirectoryExists(const MVDirectory* parent, const MVString& name)
{
    if (!parent) return FALSE;
    if (name == ".") return DirectoryExists(parent);
    if (!IsPlainName(name)) return FALSE;
    return IsDir(Native(parent->GetFullName() + "/" + name));
}

MVSuccess MVFileManager::CopyFile(const MVFileDescriptor* from, const MVFileDescriptor* to)
{
    if (!from || !to) return MVSuccess(0);
    std::string src = Native(from->GetFullName()), dst = Native(to->GetFullName());
    // A target of any kind, even a folder, is refused, so a copy never replaces anything.
    if (!IsFile(src) || fs::exists(dst)) return MVSuccess(0);
    std::error_code ec;
    if (!fs::copy_file(src, dst, fs::copy_options::none, ec)) {
        fs::remove(dst, ec);  // leave no half copy behind
        return MVSuccess(0);
    }
    return MVSuccess(1);
}

MVSuccess MVFileManager::MoveFile(MVFileDescriptor* from, const MVFileDescriptor* to)
{
    if (!from || !to) return MVSuccess(0);
    std::string src = Native(from->GetFullName()), dst = Native(to->GetFullName());
    if (!IsFile(src)) return MVSuccess(0);
    // The same file under another case is a rename onto itself; any other existing
    // target is refused so that nothing is lost.
    std::error_code same;
    // Where file names ignore case, renaming "a.REQ" to "A.REQ" finds the target existing, but
    // equivalent shows that it is the source itself.
    if (fs::exists(dst) && !fs::equivalent(src, dst, same)) return MVSuccess(0);
    // The target keeps the case the caller gave its name (a rename may change only that).
    std::string literal =
        (fs::path(dst).parent_path() / fs::path(to->GetFullName().str()).filename()).string();
    std::error_code ec;
    fs::rename(src, literal, ec);
    // A rename cannot cross file systems, so there the move becomes a copy followed by removing
    // the source.
    if (ec == std::errc::cross_device_link) {
        dst = literal;
        if (!fs::copy_file(src, dst, fs::copy_options::none, ec)) {
            fs::remove(dst, ec);
            return MVSuccess(0);
        }
        fs::remove(src, ec);
        // If the source cannot be removed, both files remain and the descriptor still names the
        // source.
        if (ec) return MVSuccess(0);
    } else if (ec) {
        return MVSuccess(0);
    }
    // The caller's descriptor follows the file to its new path and type, but only once the move
    // has succeeded.
    from->m_path = MVString(literal);
    from->m_type = to->GetFileType();
    return MVSuccess(1);
}

MVBool MVFileManager::IsSameFile(const MVFileDescriptor* a, const MVFileDescriptor* b)
{
    if (!a || !b) return FALSE;
    std::error_code ec;
    return fs::equivalent(Native(a->GetFullName()), Native(b->GetFullName()), ec) && !ec ? TRUE : FALSE;
}

MVSuccess MVFileManager::ReplaceFile(MVFileDescriptor* from, const MVFileDescriptor* to)
{
    if (!from || !to) return MVSuccess(0);
    std::string src = Native(from->GetFullName()), dst = Native(to->GetFullName());
    if (!IsFile(src)) return MVSuccess(0);
    std::error_code same;
    if (fs::exists(dst) && fs::equivalent(src, dst, same)) return MVSuccess(1);
    if (fs::exists(dst) && !IsFile(dst)) return MVSuccess(0);
    std::error_code ec;
    fs::rename(src, dst, ec);
    if (ec == std::errc::cross_device_link) {
        // Another file system: a full copy beside the target first, then the rename.
        std::string staged = dst + ".replacing";
        fs::remove(staged, ec);
        if (!fs::copy_file(src, staged, fs::copy_options::none, ec)) {
            fs::remove(staged, ec);
            return MVSuccess(0);
        }
        fs::rename(staged, dst, ec);
        if (ec) {
            std::error_code ignored;
            fs::remove(staged, ignored);
            return MVSuccess(0);
        }
        fs::remove(src, ec);
    } else if (ec) {
        return MVSuccess(0);
    }
    from->m_path = MVString(dst);
    from->m_type = to->GetFileType();
    return MVSuccess(1);
}

MVSuccess MVFileManager::RenameFile(MVFileDescriptor* file, const MVString& newName)
{
    if (!file || !IsPlainName(newName)) return MVSuccess(0);
    std::string name = newName.str();
    std::string ext = GetExtension(file->GetFileType()).str();
    // The type's extension survives a rename: a request "a.REQ" renamed to "b" becomes "b.REQ".
    if (!ext.empty() && !EndsWithNoCase(name, ext)) name += ext;
    // A local that never enters m_out, so it must not be passed to GiveBack.
    MVFileDescriptor target;
    target.m_path = file->GetDirectoryName() + "/" + MVString(name);
    target.m_type = file->GetFileType();
    return MoveFile(file, &target);
}

MVSuccess MVFileManager::DeleteFile(MVFileDescriptor* file)
{
    if (!file) return MVSuccess(0);
    std::string path = Native(file->GetFullName());
    // Needed because remove would also delete an empty folder. The descriptor outlives the file
    // and must still be given back.
    if (!IsFile(path)) return MVSuccess(0);
    return MVSuccess(::remove(path.c_str()) == 0);
}

MVSuccess MVFileManager::CreateSubDirectory(const MVDirectory* parent, const MVString& name)
{
    if (!parent || !IsPlainName(name)) return MVSuccess(0);
    // A folder that already exists counts as success, since MakeDirs tests only the outcome.
    return MVSuccess(MakeDirs(Native(parent->GetFullName() + "/" + name)));
}

long MVFileManager::Search(const MVDirectory* dir, MVInternalFileType type, MVListMVString& names)
{
    if (!dir) return 0;
    std::string path = Native(dir->GetFullName());
    if (!IsDir(path)) return 0;
    std::string ext = GetExtension(type).str();
    std::vector<std::string> found;
    std::error_code ec;
    // With the error code, a folder that cannot be opened gives an empty walk instead of an
    // exception.
    for (const auto& e : fs::directory_iterator(path, ec)) {
        std::string n = e.path().filename().string();
        std::error_code ec2;
        if (type == MV_FILE_FOLDER) {
            if (e.is_directory(ec2)) found.push_back(n);
        } else if (e.is_regular_file(ec2)) {
            // MV_FILE_ANY keeps whole names. Other types lose their extension, so "sales.REQ" is
            // listed as "sales", and a file named just ".REQ" is skipped because nothing would
            // remain.
            if (type == MV_FILE_ANY) found.push_back(n);
            else if (!ext.empty() && EndsWithNoCase(n, ext) && n.size() > ext.size())
                found.push_back(n.substr(0, n.size() - ext.size()));
        }
    }
    std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
        int c = strcasecmp(a.c_str(), b.c_str());
        // Names that differ only in case fall back to a byte comparison, which puts "A" before "a"
        // and keeps the order the same on every run.
        return c != 0 ? c < 0 : a < b;
    });
    // Names are added after whatever the list already holds, and the result counts only those
    // added here.
    for (const std::string& n : found) names.AddTail(MVString(n));
    return (long)found.size();
}
