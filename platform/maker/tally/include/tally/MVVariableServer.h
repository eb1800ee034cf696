// MVVariableServer, the holder of named variables: the process-wide one (GetServer,
// made by MVVariablesInit) and those of each data provider. It keeps its own copies
// of what it is given and stores itself in archives.
#pragma once

#include <tally/MVStdVariable.h>

class MVFileDescriptor;

class MVVariableServer : public MVBaseObject {
    MV_DECLARE_RUNTIME(MVVariableServer)

public:
    explicit MVVariableServer(int flags = 0) : MVBaseObject(flags) {}
    MVVariableServer(const MVVariableServer&) = delete;
    MVVariableServer& operator=(const MVVariableServer&) = delete;
    ~MVVariableServer() override;

    // The process-wide server, null outside MVVariablesInit..MVVariablesTerm.
    static MVVariableServer* GetServer();

    // The archive holds every variable with its class, except the login's password
    // variables "MVPASS" and "MVPASS_UPPER", which never leave memory.
    void ReadFromArchive(MVArchiveIn& ar) override;
    void WriteToArchive(MVArchiveOut& ar) override;

    // The variable of that name (the server's own copy), or null.
    virtual MVStdVariable* GetVariable(const MVString& name);
    // Stores a copy of the variable under its name (or the given name), replacing a
    // variable of that name. Failure when the copy cannot be made or the name is empty.
    virtual MVSuccess AddVariable(MVStdVariable* variable);
    virtual MVSuccess AddVariable(const MVString& name, MVStdVariable* variable);
    virtual MVSuccess RemoveVariable(const MVString& name);
    // Loads a variable file: pairs of lines, a name and then its value; a value in
    // parentheses is a list separated by ';' (a multi-valued variable).
    virtual MVSuccess LoadFile(MVFileDescriptor* file);
    // Starts a resolve walk: with reset set, every variable that is not fixed goes back
    // to state 0 and drops the values it must read again (SuppressValues(FALSE)).
    virtual void BeginResolve(int reset);
    virtual void GetVariableNames(MVListMVString& names) const;
    virtual void GetVariableNames(MVArrayMVString& names) const;

    int GetCount() const { return m_variables.GetCount(); }
    MVBool IsEmpty() const { return m_variables.IsEmpty(); }
    void RemoveAll();

private:
    MVDictionary m_variables; // name -> MVStdVariable*, owned
};

// Start and stop of the variables library: the process-wide server lives between them.
MVSuccess MVVariablesInit();
MVSuccess MVVariablesTerm();
