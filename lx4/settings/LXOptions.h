// LXOptions, the add-in's settings store: every user and machine option as a plain
// field, read from the registry once by Init and written back by each setter at once
// (unless the object was built with persistence off, as the dialogs' copies are).
#pragma once

#include "lx4/settings/CredentialScrambling.h"
#include "lx4/settings/NBStrategy.h"

#include <conduit/Session.h>
#include <plinth/MVBaseObject.h>
#include <plinth/MVFileManager.h>
#include <plinth/MVString.h>

class MVRegisterySection;

class LXOptions : public MVBaseObject {
public:
    LXOptions(MVSession* session, MVBool persist);
    ~LXOptions() override;

    LXOptions(const LXOptions&) = delete;
    LXOptions& operator=(const LXOptions&) = delete;

    // Reads every stored value into its field; always 0.
    long Init();
    // Gives the three directory objects back to the file manager; always 0.
    long Release();

    MVSession* GetSession() const { return m_session; }
    void SetSession(MVSession* session) { m_session = session; }

    // Document options (user General).
    MVBool GetDocumentObjectNames() const { return m_displayObjectNames; }
    void SetDocumentObjectNames(MVBool value);
    MVBool GetDocumentHideRangeNames() const { return m_hideRangeNames; }
    void SetDocumentHideRangeNames(MVBool value);
    MVBool GetDocumentUseDefaultFormatting() const { return m_defaultFormatting; }
    void SetDocumentUseDefaultFormatting(MVBool value);
    MVBool GetDocumentAutoFit() const { return m_autoFit; }
    void SetDocumentAutoFit(MVBool value);

    // Auto Load (machine General).
    MVBool GetAutoLoad() const { return m_autoLoad; }
    void SetAutoLoad(MVBool value);

    // Error options (user General).
    MVBool GetErrorDisplayMessages() const { return m_displayErrorMessages; }
    void SetErrorDisplayMessages(MVBool value);
    MVBool GetErrorLogMessages() const { return m_logErrorMessages; }
    void SetErrorLogMessages(MVBool value);
    const MVString& GetErrorLogFile() const { return m_logFile; }
    void SetErrorLogFile(const MVString& path);

    // Automatic login (machine General). The fields hold plain text; the registry only
    // ever the scrambled form. A credential that cannot be stored and read back whole
    // (more than LX_MAX_CREDENTIAL_LENGTH bytes, see CanScrambleCredential) is refused:
    // the setter returns FALSE and changes neither the field nor the registry, and
    // GetLastCredentialRefusal tells why.
    MVBool GetSecurityAutoLogin() const { return m_autoLogin; }
    void SetSecurityAutoLogin(MVBool value);
    MVString GetSecurityAutoLoginUserName() const { return m_user; }
    MVBool SetSecurityAutoLoginUserName(const MVString& user);
    MVString GetSecurityAutoLoginPassword() const { return m_password; }
    MVBool SetSecurityAutoLoginPassword(const MVString& password);
    // Written for the start-up login, which reads it from the registry; not kept here.
    void SetSecurityAutoLoginSessionMode(MVSessionMode mode);
    // Why the last credential setter refused its text; LX_CREDENTIAL_STORABLE when it
    // kept it.
    LXCredentialRefusal GetLastCredentialRefusal() const { return m_credentialRefusal; }

    // Default universe (user General).
    MVBool GetDataUseDefaultUniverse() const { return m_useDefaultUniverse; }
    void SetDataUseDefaultUniverse(MVBool value);
    MVString GetDataDefaultRepositoryName() const { return m_defaultRepositoryName; }
    void SetDataDefaultRepositoryName(const MVString& name);
    MVString GetDataDefaultUniverseName() const { return m_defaultUniverseName; }
    void SetDataDefaultUniverseName(const MVString& name);

    // First use and toolbar handling (user General). SetDataFirstUse writes the
    // registry only: the field says whether this run is the user's first.
    MVBool GetDataFirstUse() const { return m_firstUse; }
    void SetDataFirstUse(MVBool value);
    MVBool GetDataForceToolbarDeletion() const { return m_forceToolbarDeletion; }
    void SetDataForceToolbarDeletion(MVBool value);

    // Working directories (user Directories). The options own them; a setter takes
    // ownership of the directory it is given (null is allowed).
    const MVDirectory* GetDirectoryUserDocument() const { return m_userDocumentDirectory; }
    void SetDirectoryUserDocument(MVDirectory* dir);
    const MVDirectory* GetDirectoryUniverse() const { return m_universeDirectory; }
    void SetDirectoryUniverse(MVDirectory* dir);
    const MVDirectory* GetDirectoryLXY() const { return m_lxyDirectory; }
    void SetDirectoryLXY(MVDirectory* dir);

    // The variable answer file (machine General).
    MVString GetFileVar() const { return m_fileVar; }
    void SetFileVar(const MVString& path);

    // Nimbrel strategies (user Nimbrel).
    short GetNimbrelDefaultStrategy() const { return m_predefinedStrategy; }
    MVBool GetDocumentAskUser() const { return (m_predefinedStrategy & NB_ASK_USER) != 0; }
    void SetNimbrelDefaultStrategy(short strategy);
    NB_Strategy GetNimbrelRowStrategy() const { return m_rowStrategy; }
    void SetNimbrelRowStrategy(NB_Strategy strategy);
    NB_Strategy GetNimbrelColumnStrategy() const { return m_columnStrategy; }
    void SetNimbrelColumnStrategy(NB_Strategy strategy);
    NB_Strategy GetNimbrelCustomRowStrategy() const { return m_customRowStrategy; }
    void SetNimbrelCustomRowStrategy(NB_Strategy strategy);
    NB_Strategy GetNimbrelCustomColumnStrategy() const { return m_customColumnStrategy; }
    void SetNimbrelCustomColumnStrategy(NB_Strategy strategy);

private:
    void WriteLong(MVRegisterySection* section, const char* name, LONG value);
    void WriteString(MVRegisterySection* section, const char* name, const MVString& value);
    MVBool StoreCredential(const char* name, const MVString& text);
    void ReadFlag(MVRegisterySection* section, const char* name, MVBool& field);
    void ReplaceDirectory(MVDirectory*& field, MVDirectory* dir);
    void ReadDirectory(const char* name, MVDirectory*& field);
    void WriteDirectory(const char* name, MVDirectory* dir);

    MVBool m_persist;
    LXCredentialRefusal m_credentialRefusal = LX_CREDENTIAL_STORABLE;

    MVRegisterySection* m_userOptions = nullptr;
    MVRegisterySection* m_userGeneral = nullptr;
    MVRegisterySection* m_userNimbrel = nullptr;
    MVRegisterySection* m_userDirectories = nullptr;
    MVRegisterySection* m_machineOptions = nullptr;
    MVRegisterySection* m_machineGeneral = nullptr;

    MVBool m_displayObjectNames = TRUE;
    MVBool m_hideRangeNames = TRUE;
    MVBool m_defaultFormatting = TRUE;
    MVBool m_autoFit = TRUE;
    MVBool m_autoLoad = FALSE;
    MVBool m_displayErrorMessages = TRUE;
    MVBool m_logErrorMessages = FALSE;

    MVString m_logFile;

    MVBool m_autoLogin = FALSE;
    MVString m_user;
    MVString m_password;

    MVBool m_useDefaultUniverse = FALSE;
    MVString m_defaultRepositoryName;
    MVString m_defaultUniverseName;

    MVBool m_forceToolbarDeletion = FALSE;
    MVBool m_firstUse = TRUE;

    MVDirectory* m_userDocumentDirectory = nullptr;
    MVDirectory* m_universeDirectory = nullptr;
    MVDirectory* m_lxyDirectory = nullptr;

    MVString m_fileVar;

    short m_predefinedStrategy = NB_PREDEFINED_DEFAULT;
    NB_Strategy m_rowStrategy = 2;
    // Column Strategy starts at 2 although the predefined default (0x12) would fix
    // columns at 4: stored settings and the strategy dialogs rely on this start value.
    NB_Strategy m_columnStrategy = 2;
    NB_Strategy m_customRowStrategy = 2;
    NB_Strategy m_customColumnStrategy = 2;

    MVSession* m_session;
};
