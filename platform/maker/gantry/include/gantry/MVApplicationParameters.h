// MVApplicationParameters: what an application of the query system is started with
// (user, password, session mode) and the handler that fills in the defaults of the
// parameters it was not given.
#pragma once

#include <plinth/MVBaseObject.h>
#include <plinth/MVCollections.h>
#include <plinth/MVString.h>

class MVApplicationParameters;

// Given the parameters and the texts of the command line they came from.
typedef void (*MVDefaultParametersHandle)(MVApplicationParameters* parameters, MVListMVString& texts);

class MVApplicationParameters : public MVBaseObject {
public:
    MVApplicationParameters();
    ~MVApplicationParameters() override;

    MVBool HasPass() const { return m_bHasPass; }
    void SetDefaultHandle(MVDefaultParametersHandle handle) { m_pDefaultHandle = handle; }
    MVDefaultParametersHandle GetDefaultHandle() const { return m_pDefaultHandle; }

    const MVString& GetUser() const { return m_user; }
    void SetUser(const MVString& user) { m_user = user; }
    // An empty password is a password all the same: HasPass tells whether one was given.
    void SetPassword(const MVString& password);
    const MVString& GetPassword() const { return m_password; }
    long GetSessionMode() const { return m_lSessionMode; }
    void SetSessionMode(long mode) { m_lSessionMode = mode; }

private:
    MVString m_user;
    MVString m_password;
    MVBool m_bHasPass = FALSE;
    long m_lSessionMode = 0;
    MVDefaultParametersHandle m_pDefaultHandle = nullptr;
};
