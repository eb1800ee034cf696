// The variable server: owned copies by name, the process-wide instance, archives and
// variable files.
#include <tally/MVVariableServer.h>

#include <plinth/MVArchive.h>

#include <fstream>

// Keeps variables in a dictionary of untyped pointers that the server owns, so each removal must
// delete the object as well as its key. AddVariable stores a copy, while GetVariable hands out the
// stored object itself, valid only until that name is replaced or removed. Archives carry a
// version, a count, then a name, class name and fields for each variable; the class name lets
// reading create the right type. The process-wide server exists between MVVariablesInit and
// MVVariablesTerm.
MV_IMPLEMENT_RUNTIME(MVVariableServer, MVBaseObject)

namespace {

MVVariableServer* g_server = nullptr;

// The login's password variables live only in memory: never archived.
bool IsPasswordVariable(const MVString& name) { return name == "MVPASS" || name == "MVPASS_UPPER"; }

const unsigned short kArchiveVersion = 1;

} // namespace

MVVariableServer::~MVVariableServer() { RemoveAll(); }

MVVariableServer* MVVariableServer::GetServer() { return g_server; }

void MVVariableServer::RemoveAll() {
    MVString name;
    void* value = nullptr;
    // The dictionary holds bare pointers, so the objects are deleted here before the entries are
    // dropped.
    for (MVPosition p = m_variables.GetStartPosition(); p;) {
        m_variables.GetNextAssoc(p, name, value);
        delete static_cast<MVStdVariable*>(value);
    }
    m_variables.RemoveAll();
}

MVStdVariable* MVVariableServer::GetVariable(const MVString& name) {
    void* value = nullptr;
    return m_variables.Lookup(name, value) ? static_cast<MVStdVariable*>(value) : nullptr;
}

MVSuccess MVVariableServer::AddVariable(MVStdVariable* variable) {
    return variable ? AddVariable(variable->GetName(), variable) : MVSuccess::Failed();
}

MVSuccess MVVariableServer::AddVariable(const MVString& name, MVStdVariable* variable) {
    if (!variable || name.IsEmpty())
        return MVSuccess::Failed();
    // Copied before the old variable is removed, so a failed copy leaves the stored one in place.
    MVStdVariable* copy = variable->Copy();
    if (!copy)
        return MVSuccess::Failed();
    // The result is ignored because having no variable of that name yet is the normal case.
    RemoveVariable(name);
    m_variables.SetAt(name, copy);
    return MVSuccess::Ok();
}

MVSuccess MVVariableServer::RemoveVariable(const MVString& name) {
    MVStdVariable* v = GetVariable(name);
    if (!v)
        return MVSuccess::Failed();
    // The key goes before the object, so the dictionary never points at a deleted variable.
    m_variables.RemoveKey(name);
    delete v;
    return MVSuccess::Ok();
}

void MVVariableServer::BeginResolve(int reset) {
    if (!reset)
        return;
    MVString name;
    void* value = nullptr;
    for (MVPosition p = m_variables.GetStartPosition(); p;) {
        m_variables.GetNextAssoc(p, name, value);
        auto* v = static_cast<MVStdVariable*>(value);
        // SetState would leave a fixed variable alone anyway, but skipping it also keeps its
        // values from SuppressValues, which a derived class may override.
        if (v->GetState() == MVStdVariable::StateFixed)
            continue;
        v->SetState(MVStdVariable::StateUnresolved);
        v->SuppressValues(FALSE);
    }
}

// Names are added to the caller's list without clearing it first, in the dictionary's own order.
void MVVariableServer::GetVariableNames(MVListMVString& names) const {
    MVString name;
    void* value = nullptr;
    for (MVPosition p = m_variables.GetStartPosition(); p;) {
        m_variables.GetNextAssoc(p, name, value);
        names.AddTail(name);
    }
}

void MVVariableServer::GetVariableNames(MVArrayMVString& names) const {
    MVString name;
    void* value = nullptr;
    for (MVPosition p = m_variables.GetStartPosition(); p;) {
        m_variables.GetNextAssoc(p, name, value);
        names.Add(name);
    }
}

// The count precedes the entries, so a first pass finds it. Both passes must apply the same
// filter: five variables including both password ones give a count of 3 and three entries.
void MVVariableServer::WriteToArchive(MVArchiveOut& ar) {
    uint32_t count = 0;
    MVString name;
    void* value = nullptr;
    for (MVPosition p = m_variables.GetStartPosition(); p;) {
        m_variables.GetNextAssoc(p, name, value);
        if (!IsPasswordVariable(name))
            ++count;
    }
    ar.WriteUInt16(kArchiveVersion);
    ar.WriteUInt32(count);
    for (MVPosition p = m_variables.GetStartPosition(); p;) {
        m_variables.GetNextAssoc(p, name, value);
        if (IsPasswordVariable(name))
            continue;
        auto* v = static_cast<MVStdVariable*>(value);
        // The key is written rather than the variable's own name, as AddVariable can store a
        // variable under another name.
        ar.WriteString(name);
        ar.WriteString(v->GetRuntimeClass()->m_lpszClassName);
        v->SerializeOut(ar, kArchiveVersion);
    }
}

// The old contents go first, so a read that stops early leaves only the variables completed before
// that point.
void MVVariableServer::ReadFromArchive(MVArchiveIn& ar) {
    RemoveAll();
    uint16_t version = 0;
    uint32_t count = 0;
    if (!ar.ReadUInt16(version) || !ar.ReadUInt32(count))
        return;
    for (uint32_t i = 0; i < count && ar.IsOpen(); ++i) {
        MVString name, className;
        if (!ar.ReadString(name) || !ar.ReadString(className))
            return;
        MVRuntimeClass* cls = MVRuntimeClass::FromName(className);
        if (!cls || !cls->IsDerivedFrom(MV_RUNTIME_CLASS(MVStdVariable))) {
            // An unknown class cannot be skipped: its fields' length is its own.
            ar.Close();
            return;
        }
        auto* v = static_cast<MVStdVariable*>(cls->CreateObject());
        if (!v)
            return;
        v->SerializeIn(ar, version);
        // A variable whose fields ran out is dropped whole instead of being stored half read.
        if (!ar.IsOpen() || name.IsEmpty()) {
            delete v;
            return;
        }
        // If a name occurs twice the later entry wins, and the earlier object is freed.
        RemoveVariable(name);
        m_variables.SetAt(name, v);
    }
}

// A repeated call keeps the existing server and its variables. Calls are not counted, so a single
// MVVariablesTerm ends it.
MVSuccess MVVariablesInit() {
    if (!g_server) {
        g_server = new MVVariableServer(0);
        if (!g_server)
            return MVSuccess::Failed();
    }
    return MVSuccess::Ok();
}

MVSuccess MVVariablesTerm() {
    delete g_server;
    g_server = nullptr;
    return MVSuccess::Ok();
}
