// The standard variable: values, state word and its archive form.
#include <tally/MVStdVariable.h>

#include <plinth/MVArchive.h>

#include <typeinfo>

// Holds one variable's values and state, and moves them to and from archives. Copying goes through
// operator=, which the copy constructor calls and Copy uses in turn, so a new field must be added
// there as well as in the comparison and both archive methods. SerializeIn reads in exactly the
// order SerializeOut writes. The state word guards itself: SetState cannot leave the fixed state,
// while assignment and SerializeIn write the field directly and can.
MV_IMPLEMENT_RUNTIME(MVStdVariable, MVBaseObject)

MVStdVariable::MVStdVariable(const MVStdVariable& other) : MVBaseObject(other) { *this = other; }

MVStdVariable& MVStdVariable::operator=(const MVStdVariable& other) {
    if (this != &other) {
        m_name = other.m_name;
        m_type = other.m_type;
        m_bMultiValued = other.m_bMultiValued;
        m_state = other.m_state;
        m_lValue = other.m_lValue;
        m_values = other.m_values;
        m_prompt = other.m_prompt;
        m_description = other.m_description;
    }
    return *this;
}

// The class is compared first, so a plain variable never equals one of a derived class. Values
// must match in order too: "a", "b" differs from "b", "a".
MVBool MVStdVariable::operator==(const MVStdVariable& other) const {
    if (typeid(*this) != typeid(other))
        return FALSE;
    if (m_name != other.m_name || m_type != other.m_type || m_bMultiValued != other.m_bMultiValued ||
        m_state != other.m_state || m_lValue != other.m_lValue || m_prompt != other.m_prompt ||
        m_description != other.m_description || m_values.GetCount() != other.m_values.GetCount())
        return FALSE;
    // The counts were found equal above, so b lasts as long as a and needs no test of its own.
    MVPosition a = m_values.GetHeadPosition(), b = other.m_values.GetHeadPosition();
    while (a)
        if (m_values.GetNext(a) != other.m_values.GetNext(b))
            return FALSE;
    return TRUE;
}

// Each derived class overrides this with its own type; without that, a copy would be cut down to
// the base class.
MVStdVariable* MVStdVariable::Copy() const { return new MVStdVariable(*this); }

void MVStdVariable::SerializeOut(MVArchiveOut& ar, unsigned short) {
    ar.WriteString(m_name);
    ar.WriteInt32(m_type);
    ar.WriteInt32(m_bMultiValued);
    ar.WriteInt32(m_state);
    ar.WriteInt32(static_cast<int32_t>(m_lValue));
    ar.WriteUInt32(static_cast<uint32_t>(m_values.GetCount()));
    for (MVPosition p = m_values.GetHeadPosition(); p;)
        ar.WriteString(m_values.GetNext(p));
    ar.WriteString(m_prompt);
    ar.WriteString(m_description);
}

void MVStdVariable::SerializeIn(MVArchiveIn& ar, unsigned short) {
    // Numbers go into locals first because archive data may be out of range. They are checked
    // below before reaching the fields: a type of 7 becomes text and a state of 3 becomes
    // unresolved.
    int32_t type = 0, multi = 0, state = 0, value = 0;
    uint32_t count = 0;
    ar.ReadString(m_name);
    ar.ReadInt32(type);
    ar.ReadInt32(multi);
    ar.ReadInt32(state);
    ar.ReadInt32(value);
    ar.ReadUInt32(count);
    m_values.RemoveAll();
    // A damaged count stops at the first value that cannot be read.
    for (uint32_t i = 0; i < count && ar.IsOpen(); ++i) {
        MVString v;
        if (ar.ReadString(v))
            m_values.AddTail(v);
    }
    ar.ReadString(m_prompt);
    ar.ReadString(m_description);
    m_type = (type >= MVVariableText && type <= MVVariableDate) ? static_cast<MVVariableType>(type) : MVVariableText;
    m_bMultiValued = multi ? TRUE : FALSE;
    m_state = (state >= StateUnresolved && state <= StateFixed) ? state : StateUnresolved;
    m_lValue = value;
}

void MVStdVariable::AddValue(const MVString& value) { m_values.AddTail(value); }

void MVStdVariable::SuppressValues(MVBool suppress) {
    if (suppress)
        m_values.RemoveAll();
}

void MVStdVariable::RemoveAllValues() { m_values.RemoveAll(); }

// Keeps both forms in step: -5 sets the long value to -5 and leaves "-5" as the only value.
void MVStdVariable::SetValue(long value) {
    m_lValue = value;
    m_values.RemoveAll();
    m_values.AddTail(MVString::FromLong(value));
}

void MVStdVariable::SetValue(const MVString& value) {
    m_values.RemoveAll();
    m_values.AddTail(value);
}

int MVStdVariable::GetValueCount() const { return m_values.GetCount(); }

// An index with no value gives an empty string, which looks the same as a stored empty value;
// GetValueCount tells them apart.
MVString MVStdVariable::GetValueAt(int index) const {
    MVPosition p = m_values.FindIndex(index);
    return p ? m_values.GetAt(p) : MVString();
}

const MVListMVString& MVStdVariable::GetValues() const { return m_values; }

long MVStdVariable::GetLongValue() const { return m_lValue; }

void MVStdVariable::SetState(int state) {
    // A fixed variable (a session value) stays fixed.
    if (m_state != StateFixed)
        m_state = state;
}

int MVStdVariable::GetState() const { return m_state; }

// Only the state counts: a variable already answered is still asked for, even if it holds values.
MVBool MVStdVariable::ShouldBePrompted() { return m_state == StateFixed ? FALSE : TRUE; }

MVSuccess MVStdVariable::Resolve(MVBusClient*) { return MVSuccess(m_values.IsEmpty() ? 0 : 1); }
