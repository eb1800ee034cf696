// The variables that offer their answers from a list: a fixed list of values
// (MVStdVariableWithList), a list of values read by a data provider
// (MVStdVariableWithLOV), and a variable computed by a script (MVScriptVariable).
#pragma once

#include <tally/MVStdVariable.h>

class MVStdVariableWithList : public MVStdVariable {
    MV_DECLARE_RUNTIME(MVStdVariableWithList)

public:
    explicit MVStdVariableWithList(int flags = 1) : MVStdVariable(flags) {}

    MVListMVString& GetListOfValues() { return m_list; }
    MVStdVariable* Copy() const override { return new MVStdVariableWithList(*this); }
    void SerializeIn(MVArchiveIn& ar, unsigned short version) override;
    void SerializeOut(MVArchiveOut& ar, unsigned short version) override;

private:
    MVListMVString m_list;
};

class MVStdVariableWithLOV : public MVStdVariable {
    MV_DECLARE_RUNTIME(MVStdVariableWithLOV)

public:
    explicit MVStdVariableWithLOV(int flags = 1) : MVStdVariable(flags) {}
    MVStdVariable* Copy() const override { return new MVStdVariableWithLOV(*this); }
};

class MVScriptVariable : public MVStdVariable {
    MV_DECLARE_RUNTIME(MVScriptVariable)

public:
    explicit MVScriptVariable(int flags = 1) : MVStdVariable(flags) {}
    MVStdVariable* Copy() const override { return new MVScriptVariable(*this); }
};
