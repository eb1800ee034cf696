// The settings store: construction opens (or makes) the registry sections, Init reads
// every value once, and each setter writes its value at once when persisting.
#include "lx4/settings/LXOptions.h"

#include "lx4/settings/CredentialScrambling.h"

#include <almanac/MVRegisterySection.h>

namespace {

// The sub-section of that name, made when it does not exist yet; null without a parent.
MVRegisterySection* OpenOrCreate(MVRegisterySection* parent, const char* name)
{
    if (!parent)
        return nullptr;
    MVRegisterySection* section = parent->GetSubSection(name);
    // Creation is tried only after the lookup gives null, so an existing section is used as found.
    return section ? section : parent->CreateSubSection(name);
}

// The directory belongs to the caller from here on and is given back through DestroyDirectory, not
// with delete, because the file manager made it.
MVDirectory* PredefinedDirectory(MVInternalDirectoryId id)
{
    return MVFileManager::Instance()->CreateDirectory(id);
}

void DestroyDirectory(MVDirectory* dir)
{
    if (dir)
        MVFileManager::Instance()->DestroyDirectory(dir);
}

}  // namespace

// The option fields keep the header's start values until Init is called. The persist flag holds
// back value writes, which all go through WriteLong and WriteString.
LXOptions::LXOptions(MVSession* session, MVBool persist) : m_persist(persist), m_session(session)
{
    // Sections are opened, and missing ones made, whether or not this object persists.
    if (MVRegisterySection* application = MVPrfUser_GetApplicationSection()) {
        // "Options" has to come first, as it is the parent of the three others. If it cannot be
        // had, OpenOrCreate gets a null parent and gives null for each of them, so no check is
        // needed in between.
        m_userOptions = OpenOrCreate(application, "Options");
        m_userGeneral = OpenOrCreate(m_userOptions, "General");
        m_userNimbrel = OpenOrCreate(m_userOptions, "Nimbrel");
        m_userDirectories = OpenOrCreate(m_userOptions, "Directories");
    }
    // Opened apart from the user's sections: when one root is missing, the options under the other
    // can still be read and written.
    if (MVRegisterySection* root = MVPrfAppl_GetRootSection()) {
        m_machineOptions = OpenOrCreate(root, "Options");
        m_machineGeneral = OpenOrCreate(m_machineOptions, "General");
    }
    // These are the fallbacks. Init replaces each one for which the registry holds a path that is
    // not empty.
    m_userDocumentDirectory = PredefinedDirectory(MV_DIR_USER_DOCUMENTS);
    m_universeDirectory = PredefinedDirectory(MV_DIR_UNIVERSES);
    m_lxyDirectory = PredefinedDirectory(MV_DIR_QUERY_FILES);
}

LXOptions::~LXOptions()
{
    // Works also when Release was called before, since the pointers are null by then. The
    // application and root sections were only borrowed to open these, so they are not deleted
    // here.
    Release();
    delete m_userOptions;
    delete m_userGeneral;
    delete m_userNimbrel;
    delete m_userDirectories;
    delete m_machineOptions;
    delete m_machineGeneral;
}

// The sections stay open, so the setters can still write after this call.
long LXOptions::Release()
{
    DestroyDirectory(m_userDocumentDirectory);
    DestroyDirectory(m_universeDirectory);
    DestroyDirectory(m_lxyDirectory);
    // The destructor calls Release again; without the nulls a directory would be destroyed twice.
    m_userDocumentDirectory = m_universeDirectory = m_lxyDirectory = nullptr;
    return 0;
}

// ---- registry helpers: a missing section makes every read fail and every write a no-op

void LXOptions::WriteLong(MVRegisterySection* section, const char* name, LONG value)
{
    // The setters assign their field whether or not this writes, so an object built without
    // persistence still works as a copy in memory.
    if (m_persist && section)
        section->SetLongValue(name, value);
}

void LXOptions::WriteString(MVRegisterySection* section, const char* name, const MVString& value)
{
    if (m_persist && section)
        section->SetStringValue(name, value);
}

// When the read fails the field is left alone, so its start value stands: a missing "AutoFit"
// stays TRUE, a missing "Auto Load" stays FALSE. A stored number other than 0 counts as TRUE.
void LXOptions::ReadFlag(MVRegisterySection* section, const char* name, MVBool& field)
{
    LONG value = 0;
    if (section && section->GetLongValue(name, value))
        field = value != 0;
}

namespace {

// Unlike ReadFlag this reports the outcome, which lets Init tell a missing value from a stored 0.
MVSuccess ReadLong(MVRegisterySection* section, const char* name, LONG& value)
{
    return section ? section->GetLongValue(name, value) : MVSuccess::Failed();
}

MVSuccess ReadString(MVRegisterySection* section, const char* name, MVString& value)
{
    return section ? section->GetStringValue(name, value) : MVSuccess::Failed();
}

}  // namespace

// Can write as well as read: "First Use" and "Force Toolbar Deletion" are stored when missing, if
// the object persists. A second call would then find "First Use" and turn m_firstUse to FALSE
// within the same run.
long LXOptions::Init()
{
    ReadFlag(m_userGeneral, "Display Object Names", m_displayObjectNames);
    ReadFlag(m_userGeneral, "Hide Range Names", m_hideRangeNames);
    ReadFlag(m_userGeneral, "Default Formatting", m_defaultFormatting);
    ReadFlag(m_userGeneral, "AutoFit", m_autoFit);
    ReadFlag(m_machineGeneral, "Auto Load", m_autoLoad);
    ReadFlag(m_userGeneral, "Display Error Messages", m_displayErrorMessages);
    ReadFlag(m_userGeneral, "Log Error Messages", m_logErrorMessages);

    // This default is held in memory and not written back.
    if (!ReadString(m_userGeneral, "Log File", m_logFile))
        m_logFile = "C:\\LX4.log";

    ReadFlag(m_machineGeneral, "Auto Login", m_autoLogin);

    MVString stored;
    // A stored value that cannot be unscrambled gives an empty text here, while a missing one
    // leaves the field as it was.
    if (ReadString(m_machineGeneral, "User", stored))
        m_user = UnscrambleCredential(stored);
    if (ReadString(m_machineGeneral, "Password", stored))
        m_password = UnscrambleCredential(stored);

    ReadFlag(m_userGeneral, "Use Default Universe", m_useDefaultUniverse);
    if (!ReadString(m_userGeneral, "Default Repository Name", m_defaultRepositoryName))
        m_defaultRepositoryName.Empty();
    if (!ReadString(m_userGeneral, "Default Universe Name", m_defaultUniverseName))
        m_defaultUniverseName.Empty();

    // "First Use" exists from the user's first run on, whatever its value.
    LONG value = 0;
    // On the first run the read fails, 0 is written and m_firstUse keeps its start value TRUE. On
    // the next run the read succeeds and the field becomes FALSE, although the stored value is 0.
    if (ReadLong(m_userGeneral, "First Use", value))
        m_firstUse = FALSE;
    else
        SetDataFirstUse(FALSE);

    // Written when missing, so that the user can find and change it in the registry.
    if (ReadLong(m_userGeneral, "Force Toolbar Deletion", value))
        m_forceToolbarDeletion = value != 0;
    else
        SetDataForceToolbarDeletion(m_forceToolbarDeletion);

    ReadDirectory("Vantor Documents", m_userDocumentDirectory);
    ReadDirectory("Universes", m_universeDirectory);
    ReadDirectory("LXY Documents", m_lxyDirectory);

    if (!ReadString(m_machineGeneral, "FileVar", m_fileVar))
        m_fileVar.Empty();

    // Loaded as stored: the row and column values are not derived from the choice.
    if (ReadLong(m_userNimbrel, "Predefined Strategy", value))
        m_predefinedStrategy = (short)(value & 0xFFFF);
    if (ReadLong(m_userNimbrel, "Row Strategy", value))
        m_rowStrategy = value;
    if (ReadLong(m_userNimbrel, "Column Strategy", value))
        m_columnStrategy = value;
    // The fields are assigned directly: SetNimbrelCustomRowStrategy would also overwrite the row
    // strategy just read, and write both back.
    if (ReadLong(m_userNimbrel, "Custom Row Strategy", value))
        m_customRowStrategy = value;
    if (ReadLong(m_userNimbrel, "Custom Column Strategy", value))
        m_customColumnStrategy = value;
    return 0;
}

// ---- flags and texts

void LXOptions::SetDocumentObjectNames(MVBool value)
{
    WriteLong(m_userGeneral, "Display Object Names", value);
    m_displayObjectNames = value;
}

void LXOptions::SetDocumentHideRangeNames(MVBool value)
{
    WriteLong(m_userGeneral, "Hide Range Names", value);
    m_hideRangeNames = value;
}

void LXOptions::SetDocumentUseDefaultFormatting(MVBool value)
{
    WriteLong(m_userGeneral, "Default Formatting", value);
    m_defaultFormatting = value;
}

void LXOptions::SetDocumentAutoFit(MVBool value)
{
    WriteLong(m_userGeneral, "AutoFit", value);
    m_autoFit = value;
}

void LXOptions::SetAutoLoad(MVBool value)
{
    WriteLong(m_machineGeneral, "Auto Load", value);
    m_autoLoad = value;
}

void LXOptions::SetErrorDisplayMessages(MVBool value)
{
    WriteLong(m_userGeneral, "Display Error Messages", value);
    m_displayErrorMessages = value;
}

void LXOptions::SetErrorLogMessages(MVBool value)
{
    WriteLong(m_userGeneral, "Log Error Messages", value);
    m_logErrorMessages = value;
}

void LXOptions::SetErrorLogFile(const MVString& path)
{
    WriteString(m_userGeneral, "Log File", path);
    m_logFile = path;
}

void LXOptions::SetSecurityAutoLogin(MVBool value)
{
    WriteLong(m_machineGeneral, "Auto Login", value);
    m_autoLogin = value;
}

MVBool LXOptions::SetSecurityAutoLoginUserName(const MVString& user)
{
    if (!StoreCredential("User", user))
        return FALSE;
    m_user = user;
    return TRUE;
}

MVBool LXOptions::SetSecurityAutoLoginPassword(const MVString& password)
{
    if (!StoreCredential("Password", password))
        return FALSE;
    m_password = password;
    return TRUE;
}

MVBool LXOptions::StoreCredential(const char* name, const MVString& text)
{
    // A text that cannot be stored and read back whole (too long for the start-up
    // login's read, or no readable key) is refused, and the stored value is kept.
    m_credentialRefusal = text.IsEmpty() ? LX_CREDENTIAL_STORABLE : CredentialRefusal(text);
    if (m_credentialRefusal != LX_CREDENTIAL_STORABLE)
        return FALSE;
    if (m_persist)
        WriteString(m_machineGeneral, name, ScrambleCredential(text));
    return TRUE;
}

void LXOptions::SetSecurityAutoLoginSessionMode(MVSessionMode mode)
{
    WriteLong(m_machineGeneral, "Session Mode", mode);
}

void LXOptions::SetDataUseDefaultUniverse(MVBool value)
{
    WriteLong(m_userGeneral, "Use Default Universe", value);
    m_useDefaultUniverse = value;
}

void LXOptions::SetDataDefaultRepositoryName(const MVString& name)
{
    WriteString(m_userGeneral, "Default Repository Name", name);
    m_defaultRepositoryName = name;
}

void LXOptions::SetDataDefaultUniverseName(const MVString& name)
{
    WriteString(m_userGeneral, "Default Universe Name", name);
    m_defaultUniverseName = name;
}

// Init calls this during the first run, so changing m_firstUse here would hide from later callers
// that the run is the first.
void LXOptions::SetDataFirstUse(MVBool value)
{
    WriteLong(m_userGeneral, "First Use", value);
}

void LXOptions::SetDataForceToolbarDeletion(MVBool value)
{
    WriteLong(m_userGeneral, "Force Toolbar Deletion", value);
    m_forceToolbarDeletion = value;
}

void LXOptions::SetFileVar(const MVString& path)
{
    WriteString(m_machineGeneral, "FileVar", path);
    m_fileVar = path;
}

// ---- directories

void LXOptions::ReplaceDirectory(MVDirectory*& field, MVDirectory* dir)
{
    // Setting the directory already held must not destroy it, or the field would point to a dead
    // object.
    if (field != dir)
        DestroyDirectory(field);
    field = dir;
}

// A missing or empty path keeps the directory the constructor made.
void LXOptions::ReadDirectory(const char* name, MVDirectory*& field)
{
    MVString path;
    if (!ReadString(m_userDirectories, name, path) || path.IsEmpty())
        return;
    ReplaceDirectory(field, MVFileManager::Instance()->CreateDirectory(path, TRUE));
}

// For a null directory, or one without a descriptor, nothing is written. The stored path stays and
// the next Init uses it again.
void LXOptions::WriteDirectory(const char* name, MVDirectory* dir)
{
    if (dir && dir->GetFileDescriptor())
        WriteString(m_userDirectories, name, dir->GetFileDescriptor()->GetFullName());
}

// The caller must not destroy dir afterwards, and a pointer got earlier from
// GetDirectoryUserDocument is no longer valid once another directory is set.
void LXOptions::SetDirectoryUserDocument(MVDirectory* dir)
{
    WriteDirectory("Vantor Documents", dir);
    ReplaceDirectory(m_userDocumentDirectory, dir);
}

void LXOptions::SetDirectoryUniverse(MVDirectory* dir)
{
    WriteDirectory("Universes", dir);
    ReplaceDirectory(m_universeDirectory, dir);
}

void LXOptions::SetDirectoryLXY(MVDirectory* dir)
{
    WriteDirectory("LXY Documents", dir);
    ReplaceDirectory(m_lxyDirectory, dir);
}

// ---- strategies

void LXOptions::SetNimbrelDefaultStrategy(short strategy)
{
    // Stored with the ask-user bit still in it, because GetDocumentAskUser reads that bit from the
    // same value.
    WriteLong(m_userNimbrel, "Predefined Strategy", (LONG)strategy);
    m_predefinedStrategy = strategy;
    // The bit is masked out to find the choice: 0x12 becomes 2 and gives rows 2, columns 4; 0x14
    // becomes 4 and gives rows 4, columns 2. The setters are used so that both results reach the
    // registry too, since Init does not work them out from the choice.
    switch (strategy & ~NB_ASK_USER) {
    case NB_PREDEFINED_CELLS:
        SetNimbrelRowStrategy(2);
        SetNimbrelColumnStrategy(4);
        break;
    case NB_PREDEFINED_ENTIRE:
        SetNimbrelRowStrategy(4);
        SetNimbrelColumnStrategy(2);
        break;
    default:  // the custom choice keeps the values in force
        break;
    }
}

// Changes the value in force and leaves the custom one alone, so a predefined choice does not lose
// the user's custom setting.
void LXOptions::SetNimbrelRowStrategy(NB_Strategy strategy)
{
    WriteLong(m_userNimbrel, "Row Strategy", strategy);
    m_rowStrategy = strategy;
}

void LXOptions::SetNimbrelColumnStrategy(NB_Strategy strategy)
{
    WriteLong(m_userNimbrel, "Column Strategy", strategy);
    m_columnStrategy = strategy;
}

// Sets the custom value and the one in force together, but not the predefined choice. After a
// custom 3, SetNimbrelDefaultStrategy(2) puts the row strategy back to 2 while the custom value
// remains 3, so the order of the calls matters.
void LXOptions::SetNimbrelCustomRowStrategy(NB_Strategy strategy)
{
    WriteLong(m_userNimbrel, "Custom Row Strategy", strategy);
    SetNimbrelRowStrategy(strategy);
    m_customRowStrategy = strategy;
}

// Follows the same rule for columns: a later predefined choice of 2 sets the column strategy to 4
// and keeps the custom value.
void LXOptions::SetNimbrelCustomColumnStrategy(NB_Strategy strategy)
{
    WriteLong(m_userNimbrel, "Custom Column Strategy", strategy);
    SetNimbrelColumnStrategy(strategy);
    m_customColumnStrategy = strategy;
}
