// Registry sections over the Windows registry functions: each call opens the section's
// key, reads or writes one value and closes it again.
#include <almanac/MVRegisterySection.h>

#include <win32/windows.h>

#include <vector>

namespace {

// An open key that is closed when it goes out of scope.
class OpenKey {
public:
    OpenKey(HKEY root, const MVString& path, REGSAM access)
    {
        // A failed open leaves the handle null, which both the bool test and the destructor rely
        // on.
        if (RegOpenKeyExA(root, path, 0, access, &m_key) != ERROR_SUCCESS)
            m_key = nullptr;
    }
    ~OpenKey()
    {
        if (m_key)
            RegCloseKey(m_key);
    }
    // A copy would close the same handle a second time.
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;

    explicit operator bool() const { return m_key != nullptr; }
    HKEY get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

// A backslash would make the name a path and reach more than one level down; an empty name would
// leave the path ending in a backslash.
bool ValidName(const MVString& name) { return !name.IsEmpty() && name.Find('\\') < 0; }

}  // namespace

MVRegisterySection::MVRegisterySection(HKEY root, const MVString& path) : m_root(root), m_path(path) {}

MVRegisterySection::~MVRegisterySection() = default;

MVString MVRegisterySection::GetName() const
{
    // For "A\B\C" the last backslash is at 3 and Mid(4) gives "C"; a path without one is its own
    // name.
    const int slash = m_path.ReverseFind('\\');
    return slash < 0 ? m_path : m_path.Mid(slash + 1);
}

MVRegisterySection* MVRegisterySection::GetSubSection(const MVString& name) const
{
    if (!ValidName(name))
        return nullptr;
    const MVString path = m_path + "\\" + name;
    // Opened only to learn whether the key exists. The handle closes on return, and the new
    // section keeps just the root and path.
    OpenKey key(m_root, path, KEY_READ);
    if (!key)
        return nullptr;
    return new MVRegisterySection(m_root, path);
}

MVRegisterySection* MVRegisterySection::CreateSubSection(const MVString& name)
{
    if (!ValidName(name))
        return nullptr;
    const MVString path = m_path + "\\" + name;
    HKEY key = nullptr;
    DWORD disposition = 0;
    // This call opens a key that already exists and creates one that does not, so calling it for
    // an existing sub-section keeps the values in it. The disposition, which tells the two cases
    // apart, is not needed.
    if (RegCreateKeyExA(m_root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        &key, &disposition) != ERROR_SUCCESS)
        return nullptr;
    RegCloseKey(key);
    return new MVRegisterySection(m_root, path);
}

MVSuccess MVRegisterySection::GetLongValue(const MVString& name, LONG& value) const
{
    OpenKey key(m_root, m_path, KEY_QUERY_VALUE);
    if (!key)
        return MVSuccess::Failed();
    DWORD type = REG_NONE;
    DWORD data = 0;
    DWORD size = sizeof(data);
    // The size goes in as the room in data and comes back as the bytes stored. Longer data makes
    // the query fail, and the type and size tests turn away short values and other types, so value
    // is written only for a full REG_DWORD.
    if (RegQueryValueExA(key.get(), name, nullptr, &type, (LPBYTE)&data, &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof(data))
        return MVSuccess::Failed();
    // The same 32 bits are read as signed: 0xFFFFFFFF comes back as -1, matching the cast in
    // SetLongValue.
    value = (LONG)data;
    return MVSuccess::Ok();
}

MVSuccess MVRegisterySection::SetLongValue(const MVString& name, LONG value)
{
    OpenKey key(m_root, m_path, KEY_SET_VALUE);
    if (!key)
        return MVSuccess::Failed();
    const DWORD data = (DWORD)value;
    return RegSetValueExA(key.get(), name, 0, REG_DWORD, (const BYTE*)&data, sizeof(data)) ==
           ERROR_SUCCESS;
}

MVSuccess MVRegisterySection::GetStringValue(const MVString& name, MVString& value) const
{
    OpenKey key(m_root, m_path, KEY_QUERY_VALUE);
    if (!key)
        return MVSuccess::Failed();
    DWORD type = REG_NONE;
    DWORD size = 0;
    // With no buffer the query reports only the type and the byte count, which sizes the buffer
    // for the second query.
    if (RegQueryValueExA(key.get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return MVSuccess::Failed();
    // The extra zero byte ends the text even when the value was stored without its terminator.
    std::vector<BYTE> data(size + 1, 0);
    // The value may have changed since the first query, so the type is tested again; one that has
    // outgrown the buffer makes the call fail.
    if (RegQueryValueExA(key.get(), name, nullptr, &type, data.data(), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return MVSuccess::Failed();
    // The stored size counts the terminator; the text ends at the first NUL.
    value = MVString((const char*)data.data());
    return MVSuccess::Ok();
}

MVSuccess MVRegisterySection::SetStringValue(const MVString& name, const MVString& value)
{
    OpenKey key(m_root, m_path, KEY_SET_VALUE);
    if (!key)
        return MVSuccess::Failed();
    // The one added to the byte length is the terminating NUL, which the stored size of a REG_SZ
    // value includes.
    return RegSetValueExA(key.get(), name, 0, REG_SZ, (const BYTE*)value.GetBuffer(),
                          (DWORD)value.GetByteLength() + 1) == ERROR_SUCCESS;
}

namespace {

// The process-wide section of a key, made again whenever it is missing (a test or the
// host may switch to another system home).
MVRegisterySection* LibrarySection(MVRegisterySection& section)
{
    HKEY key = nullptr;
    DWORD disposition = 0;
    // Runs on every request for a library section, so a key removed in the meantime is back before
    // the caller uses it.
    if (RegCreateKeyExA(section.GetRoot(), section.GetPath(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &key, &disposition) != ERROR_SUCCESS)
        return nullptr;
    RegCloseKey(key);
    return &section;
}

}  // namespace

MVRegisterySection* MVPrfUser_GetApplicationSection()
{
    // Built on the first call and kept until the process ends; each successful call returns this
    // same object, which is why callers must not delete it.
    static MVRegisterySection section(HKEY_CURRENT_USER, MV_USER_APPLICATION_KEY);
    return LibrarySection(section);
}

MVRegisterySection* MVPrfAppl_GetRootSection()
{
    // Creating a key under HKEY_LOCAL_MACHINE can be refused where the user's own section works,
    // so callers must be ready for null here.
    static MVRegisterySection section(HKEY_LOCAL_MACHINE, MV_APPL_ROOT_KEY);
    return LibrarySection(section);
}
