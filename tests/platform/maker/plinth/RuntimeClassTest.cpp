// Run-time classes registered at load: kind tests, creation by name, the allocator.
#include <plinth/MVBaseObject.h>

#include <gtest/gtest.h>

namespace {

// Builds the chain Circle, Shape, MVBaseObject and asks its run-time class records about kind,
// size and creation by name. Each class pairs a declaring macro in its body with an implementing
// macro that names its base.
class Shape : public MVBaseObject {
    MV_DECLARE_RUNTIME(Shape)
public:
    Shape() : MVBaseObject(1) {}
};

class Circle : public Shape {
    MV_DECLARE_RUNTIME(Circle)
public:
    double radius = 0;
};

}  // namespace

MV_IMPLEMENT_RUNTIME(Shape, MVBaseObject)
MV_IMPLEMENT_RUNTIME(Circle, Shape)

TEST(MVRuntimeClass, KindAndCreationByName)
{
    Circle c;
    EXPECT_TRUE(c.IsKindOf(MV_RUNTIME_CLASS(Shape)));
    EXPECT_TRUE(c.IsKindOf(MV_RUNTIME_CLASS(MVBaseObject)));
    Shape s;
    // Kind runs upward only: a Circle is a Shape, but a plain Shape is not a Circle.
    EXPECT_FALSE(s.IsKindOf(MV_RUNTIME_CLASS(Circle)));
    EXPECT_STREQ(c.GetRuntimeClassName(), "Circle");
    EXPECT_EQ(c.GetObjectSize(), (long)sizeof(Circle));
    EXPECT_TRUE(c.Validate());

    MVBaseObject* made = MVRuntimeClass::CreateObject("Circle");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetRuntimeClass(), MV_RUNTIME_CLASS(Circle));
    delete made;
    EXPECT_EQ(MVRuntimeClass::CreateObject("NoSuchClass"), nullptr);
}

TEST(MVRuntimeClass, FailedAllocationGivesNullWithoutConstructing)
{
    // With 1 the next allocation fails and the one after it succeeds. The class's new then yields
    // null without running the constructor, so callers must check the pointer.
    MVAllocFailAt(1);
    Circle* c = new Circle;
    EXPECT_EQ(c, nullptr);
    MVBaseObject* next = MVRuntimeClass::CreateObject("Circle");  // only the one failed
    EXPECT_NE(next, nullptr);
    delete next;
    MVAllocFailAt(0);
}
