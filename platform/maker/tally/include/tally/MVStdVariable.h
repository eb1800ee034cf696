// MVStdVariable, the variables library's standard variable: a named prompt answer or
// session value with its type, multi-valued flag, values, a long value and a state
// word (0 to be resolved, 1 answered, 2 fixed: once 2, the state stays 2).
#pragma once

#include <plinth/MVBaseObject.h>
#include <plinth/MVCollections.h>
#include <plinth/MVString.h>

class MVArchiveIn;
class MVArchiveOut;
class MVBusClient;

// The kind of value a variable holds.
enum MVVariableType { MVVariableText = 0, MVVariableNumber = 1, MVVariableDate = 2 };

class MVStdVariable : public MVBaseObject {
    MV_DECLARE_RUNTIME(MVStdVariable)

public:
    enum { StateUnresolved = 0, StateAnswered = 1, StateFixed = 2 };

    // Built without an argument (as archives rebuild it) the flag is 1, as the maker passes.
    explicit MVStdVariable(int flags = 1) : MVBaseObject(flags) {}
    MVStdVariable(const MVStdVariable& other);
    ~MVStdVariable() override {}

    // The inline members: compiled into every user of the header.
    void SetName(const MVString& name) { m_name = name; }
    const MVString& GetName() const { return m_name; }
    void SetMultiValued(MVBool multi) { m_bMultiValued = multi ? TRUE : FALSE; }
    MVBool IsMultiValued() const { return m_bMultiValued; }
    void SetType(MVVariableType type) { m_type = type; }
    MVVariableType GetType() const { return m_type; }

    virtual MVStdVariable& operator=(const MVStdVariable& other);
    // Same class, name, type, flag, state, long value, values and texts.
    virtual MVBool operator==(const MVStdVariable& other) const;
    // A copy of the same class (null when it cannot be allocated); the server keeps copies.
    virtual MVStdVariable* Copy() const;
    virtual void SerializeIn(MVArchiveIn& ar, unsigned short version);
    virtual void SerializeOut(MVArchiveOut& ar, unsigned short version);

    virtual void AddValue(const MVString& value);
    // Empties the values when suppress is TRUE (a standard variable keeps its answers
    // otherwise, to offer them again).
    virtual void SuppressValues(MVBool suppress);
    virtual void RemoveAllValues();
    // The long value; the values become its decimal text.
    virtual void SetValue(long value);
    // The only value.
    virtual void SetValue(const MVString& value);
    virtual int GetValueCount() const;
    virtual MVString GetValueAt(int index) const;
    virtual const MVListMVString& GetValues() const;
    virtual long GetLongValue() const;
    // Leaves a state of 2 unchanged.
    virtual void SetState(int state);
    virtual int GetState() const;
    // A fixed variable (state 2) is never asked for.
    virtual MVBool ShouldBePrompted();
    // A standard variable resolves when it holds an answer; nothing is asked here.
    virtual MVSuccess Resolve(MVBusClient* client);

    void SetPrompt(const MVString& prompt) { m_prompt = prompt; }
    const MVString& GetPrompt() const { return m_prompt; }
    void SetDescription(const MVString& text) { m_description = text; }
    const MVString& GetDescription() const { return m_description; }

private:
    MVString m_name;
    MVVariableType m_type = MVVariableText;
    MVBool m_bMultiValued = FALSE;
    int m_state = StateUnresolved;
    long m_lValue = 0;
    MVListMVString m_values;
    MVString m_prompt;
    MVString m_description;
};
