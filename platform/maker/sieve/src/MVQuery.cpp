// The query library's request objects: conditions own their operands, the condition
// part owns its conditions, the request owns its part and the query its request.
#include <sieve/MVQuery.h>

_MVReqCondition::~_MVReqCondition() {
    for (auto* operand : m_operands) delete operand;
}

_MVReqConditionOperand* _MVReqCondition::AddOperand() {
    auto* operand = new _MVReqConditionOperand(m_pRequest);
    if (operand) m_operands.push_back(operand);
    return operand;
}

// The range test runs on the signed index before the cast, so -1 or an index equal to the count
// gives null instead of an element outside the vector.
_MVReqConditionOperand* _MVReqCondition::GetOperandAt(int index) const {
    return (index >= 0 && index < GetOperandCount()) ? m_operands[(size_t)index] : nullptr;
}

_MVReqConditionPart::~_MVReqConditionPart() {
    for (auto* condition : m_conditions) delete condition;
}

_MVReqCondition* _MVReqConditionPart::AddCondition() {
    auto* condition = new _MVReqCondition(m_pRequest);
    if (condition) m_conditions.push_back(condition);
    return condition;
}

_MVReqCondition* _MVReqConditionPart::GetConditionAt(int index) const {
    return (index >= 0 && index < GetConditionCount()) ? m_conditions[(size_t)index] : nullptr;
}

_MVRequest::_MVRequest(const MVString& name) : MVBaseObject(1), m_name(name) {}

_MVRequest::~_MVRequest() { delete m_pConditions; }

// The part is made on first use and handed out again afterwards, so conditions added through
// repeated calls gather in one part. The pointer is good only until Clear or the request's
// destruction.
_MVReqConditionPart* _MVRequest::CreateConditionPart() {
    if (!m_pConditions) m_pConditions = new _MVReqConditionPart(this);
    return m_pConditions;
}

// A null operand or one of another request leaves the state alone. Each accepted call counts, so
// two changes to one operand raise m_changed by 2.
void _MVRequest::OperandChanged(_MVReqConditionOperand* operand) {
    if (!operand || operand->GetRequest() != this) return;
    m_bModified = TRUE;
    ++m_changed;
}

void _MVRequest::Clear() {
    delete m_pConditions;
    // Without the reset, CreateConditionPart would return the deleted part and the destructor
    // would delete it again.
    m_pConditions = nullptr;
    m_universeKey.Empty();
    m_title.Empty();
    m_results.RemoveAll();
    m_sorts.clear();
    m_variables.clear();
    m_bModified = FALSE;
    m_changed = 0;
}

_MVQuery::_MVQuery(const MVString& name, void* universe)
    : MVBaseObject(1), m_name(name), m_pUniverse(universe), m_pRequest(new _MVRequest(name)) {}

_MVQuery::~_MVQuery() { delete m_pRequest; }
