// The query library's request objects: ownership of conditions and operands, the
// operand-changed call, and clearing a request.
#include <sieve/MVQuery.h>

#include <gtest/gtest.h>

// Builds requests and queries on the stack and checks what they hold through their getters. A
// request creates its condition part, the part creates conditions and a condition creates
// operands, each call returning the pointer the next step works on. The tests keep these pointers
// without deleting them, so they are used only while their request is alive.
TEST(RequestObjects, QueryOwnsARequestOfItsName) {
    int universe = 0;
    _MVQuery query("Sales", &universe);
    ASSERT_NE(query.GetRequest(), nullptr);
    EXPECT_EQ(query.GetRequest()->GetName(), "Sales");
    EXPECT_EQ(query.GetUniverse(), &universe);
    EXPECT_EQ(query.GetRequest()->GetConditionPart(), nullptr);
}

TEST(RequestObjects, OperandChangesAreCountedOnlyForTheRequestsOwnOperands) {
    _MVRequest request("R");
    _MVRequest other("O");
    _MVReqCondition* condition = request.CreateConditionPart()->AddCondition();
    _MVReqConditionOperand* operand = condition->AddOperand();
    _MVReqConditionOperand* foreign = other.CreateConditionPart()->AddCondition()->AddOperand();
    EXPECT_FALSE(request.IsModified());
    request.OperandChanged(foreign);
    // Neither an operand reached through another request nor null is counted, so the count below
    // ends at 1, not 3.
    request.OperandChanged(nullptr);
    EXPECT_FALSE(request.IsModified());
    request.OperandChanged(operand);
    EXPECT_TRUE(request.IsModified());
    EXPECT_EQ(request.GetChangedOperandCount(), 1);
    // One operand was added, so index 1 is one past the end; it and the negative index below give
    // null.
    EXPECT_EQ(condition->GetOperandAt(1), nullptr);
    EXPECT_EQ(request.GetConditionPart()->GetConditionAt(-1), nullptr);
}

TEST(RequestObjects, ClearEmptiesEverythingButTheName) {
    _MVRequest request("R");
    request.SetUniverseKey("eFashion");
    request.GetResultObjects().AddTail("Year");
    request.GetVariables().push_back({"Country", 2, 1});
    request.CreateConditionPart()->AddCondition()->AddOperand();
    request.Clear();
    EXPECT_EQ(request.GetName(), "R");
    EXPECT_TRUE(request.GetUniverseKey().IsEmpty());
    EXPECT_TRUE(request.GetResultObjects().IsEmpty());
    EXPECT_TRUE(request.GetVariables().empty());
    EXPECT_EQ(request.GetConditionPart(), nullptr);
}
