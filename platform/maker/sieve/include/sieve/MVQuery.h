// The query library's objects for a request of the previous version: the query
// (_MVQuery) on a request (_MVRequest), which holds its universe key, title, result
// objects, its conditions with their operands, its sorts, and the variables its prompts ask.
#pragma once

#include <plinth/MVBaseObject.h>
#include <plinth/MVCollections.h>
#include <plinth/MVString.h>

#include <vector>

class _MVRequest;

// The kinds of operand a condition can have.
enum MVOperandType {
    MV_OPERAND_NONE = 0,
    MV_OPERAND_CONSTANT = 2,    // typed constants: the values are texts
    MV_OPERAND_PROMPT = 3,      // a prompt: the value is the prompt's text
    MV_OPERAND_OBJECT = 4,      // another result object: the value is its name
    MV_OPERAND_EXCEL_CELL = 15, // a cell reference of the workbook
    MV_OPERAND_EXCEL_NAME = 16, // a defined name of the workbook
};

class _MVReqConditionOperand : public MVBaseObject {
public:
    explicit _MVReqConditionOperand(_MVRequest* request = nullptr) : MVBaseObject(1), m_pRequest(request) {}

    short GetType() const { return m_type; }
    void SetType(short type) { m_type = type; }
    const MVArrayMVString& GetValues() const { return m_values; }
    void SetValues(const MVArrayMVString& values) { m_values = values; }
    // The first value, or the empty text.
    MVString GetFirstValue() const { return m_values.GetSize() ? m_values.GetAt(0) : MVString(); }
    _MVRequest* GetRequest() const { return m_pRequest; }

private:
    _MVRequest* m_pRequest;
    short m_type = MV_OPERAND_NONE;
    MVArrayMVString m_values;
};

class _MVReqCondition : public MVBaseObject {
public:
    explicit _MVReqCondition(_MVRequest* request = nullptr) : MVBaseObject(1), m_pRequest(request) {}
    ~_MVReqCondition() override;
    _MVReqCondition(const _MVReqCondition&) = delete;
    _MVReqCondition& operator=(const _MVReqCondition&) = delete;

    const MVString& GetObjectName() const { return m_object; }
    void SetObjectName(const MVString& object) { m_object = object; }
    const MVString& GetOperator() const { return m_operator; }
    void SetOperator(const MVString& op) { m_operator = op; }

    // A new operand at the end, owned by the condition; null when it cannot be made.
    _MVReqConditionOperand* AddOperand();
    int GetOperandCount() const { return (int)m_operands.size(); }
    // Null outside 0..count-1.
    _MVReqConditionOperand* GetOperandAt(int index) const;

private:
    _MVRequest* m_pRequest;
    MVString m_object;
    MVString m_operator;
    std::vector<_MVReqConditionOperand*> m_operands;
};

class _MVReqConditionPart : public MVBaseObject {
public:
    explicit _MVReqConditionPart(_MVRequest* request = nullptr) : MVBaseObject(1), m_pRequest(request) {}
    ~_MVReqConditionPart() override;
    _MVReqConditionPart(const _MVReqConditionPart&) = delete;
    _MVReqConditionPart& operator=(const _MVReqConditionPart&) = delete;

    _MVReqCondition* AddCondition();
    int GetConditionCount() const { return (int)m_conditions.size(); }
    _MVReqCondition* GetConditionAt(int index) const;

private:
    _MVRequest* m_pRequest;
    std::vector<_MVReqCondition*> m_conditions;
};

// A sort of the request's result: the object sorted on and its order.
enum MVSortOrder { MV_SORT_ASCENDING = 1, MV_SORT_DESCENDING = 2 };
struct _MVReqSort {
    MVString object;
    short order = MV_SORT_ASCENDING;
};

// A variable the request's prompts ask: its name, a type code (0 date, 1 number,
// 2 text) and whether it takes several values.
struct _MVReqVariable {
    MVString name;
    short type = 2;
    short multiValued = 0;
};

class _MVRequest : public MVBaseObject {
public:
    explicit _MVRequest(const MVString& name = MVString());
    ~_MVRequest() override;
    _MVRequest(const _MVRequest&) = delete;
    _MVRequest& operator=(const _MVRequest&) = delete;

    const MVString& GetName() const { return m_name; }
    const MVString& GetUniverseKey() const { return m_universeKey; }
    void SetUniverseKey(const MVString& key) { m_universeKey = key; }
    const MVString& GetTitle() const { return m_title; }
    void SetTitle(const MVString& title) { m_title = title; }

    MVListMVString& GetResultObjects() { return m_results; }
    const MVListMVString& GetResultObjects() const { return m_results; }

    // The condition part, null while the request has no condition.
    _MVReqConditionPart* GetConditionPart() const { return m_pConditions; }
    // The condition part, made when missing (null when it cannot be made).
    _MVReqConditionPart* CreateConditionPart();

    // The sorts, in the order they apply.
    std::vector<_MVReqSort>& GetSorts() { return m_sorts; }
    const std::vector<_MVReqSort>& GetSorts() const { return m_sorts; }

    std::vector<_MVReqVariable>& GetVariables() { return m_variables; }
    const std::vector<_MVReqVariable>& GetVariables() const { return m_variables; }

    // The operand-changed call: an operand of this request was retyped or given new
    // values, so the request differs from the file it was read from.
    void OperandChanged(_MVReqConditionOperand* operand);
    MVBool IsModified() const { return m_bModified; }
    int GetChangedOperandCount() const { return m_changed; }

    // Back to an empty request of the same name.
    void Clear();

private:
    MVString m_name;
    MVString m_universeKey;
    MVString m_title;
    MVListMVString m_results;
    _MVReqConditionPart* m_pConditions = nullptr;
    std::vector<_MVReqSort> m_sorts;
    std::vector<_MVReqVariable> m_variables;
    MVBool m_bModified = FALSE;
    int m_changed = 0;
};

// A query of the previous version: a name, the universe it was made on (the
// caller's object, not owned) and its request.
class _MVQuery : public MVBaseObject {
public:
    _MVQuery(const MVString& name, void* universe = nullptr);
    ~_MVQuery() override;
    _MVQuery(const _MVQuery&) = delete;
    _MVQuery& operator=(const _MVQuery&) = delete;

    const MVString& GetName() const { return m_name; }
    void* GetUniverse() const { return m_pUniverse; }
    // The query's request; null only when it could not be allocated.
    _MVRequest* GetRequest() const { return m_pRequest; }

private:
    MVString m_name;
    void* m_pUniverse;
    _MVRequest* m_pRequest;
};
