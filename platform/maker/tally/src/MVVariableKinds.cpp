// Run-time classes and archive forms of the list-offering variables.
#include <tally/MVVariableKinds.h>

#include <plinth/MVArchive.h>

// Registers the list-offering and script variable classes by name, so that archives can rebuild
// them, and adds the offered list to the archive form of MVStdVariableWithList.
MV_IMPLEMENT_RUNTIME(MVStdVariableWithList, MVStdVariable)
MV_IMPLEMENT_RUNTIME(MVStdVariableWithLOV, MVStdVariable)
MV_IMPLEMENT_RUNTIME(MVScriptVariable, MVStdVariable)

void MVStdVariableWithList::SerializeOut(MVArchiveOut& ar, unsigned short version) {
    MVStdVariable::SerializeOut(ar, version);
    ar.WriteUInt32(static_cast<uint32_t>(m_list.GetCount()));
    for (MVPosition p = m_list.GetHeadPosition(); p;)
        ar.WriteString(m_list.GetNext(p));
}

void MVStdVariableWithList::SerializeIn(MVArchiveIn& ar, unsigned short version) {
    // The base fields come first, as in SerializeOut; otherwise the list count would be read from
    // the wrong place.
    MVStdVariable::SerializeIn(ar, version);
    uint32_t count = 0;
    ar.ReadUInt32(count);
    m_list.RemoveAll();
    for (uint32_t i = 0; i < count && ar.IsOpen(); ++i) {
        MVString v;
        if (ar.ReadString(v))
            m_list.AddTail(v);
    }
}
