// The interfaces of a universe's inner model (tables, columns, links, contexts,
// classes, objects, dimensions, audits and strategies). Their operations belong to the
// universe library; a program built on these headers only makes and destroys them,
// and constructors that take arguments ignore them.
#pragma once

#include <lathe/MVUniverse.h>

// Declares the types of a universe's inner model as shells that add no data or operations to their
// bases. Most derive straight from MVBaseObject and pass it 1; the rest get the same through
// MVGraphicalObject, MVItemOfClass or MVVirtualObject. The classes differ only in type and place
// in the hierarchy, so a changed base changes which pointers callers may pass.
class MVResource;

class MVRefUniverse : public MVBaseObject {
public:
    MVRefUniverse() : MVBaseObject(1) {}
    // The override compiles only while the base destructor is virtual, which is what lets an
    // object be deleted through an MVBaseObject pointer.
    ~MVRefUniverse() override = default;
};

class MVParameters : public MVBaseObject {
public:
    MVParameters() : MVBaseObject(1) {}
    ~MVParameters() override = default;
};

class MVLinkAccessor : public MVBaseObject {
public:
    MVLinkAccessor() : MVBaseObject(1) {}
    ~MVLinkAccessor() override = default;
};

// Gives links, comments and tables one common base, whose constructor does the MVBaseObject set-up
// for them.
class MVGraphicalObject : public MVBaseObject {
public:
    MVGraphicalObject() : MVBaseObject(1) {}
    ~MVGraphicalObject() override = default;
};

// An empty body is enough: the implicit constructor runs MVGraphicalObject's, and the implicit
// destructor is virtual through the base.
class MVLink : public MVGraphicalObject {};
class MVGraphicalComment : public MVGraphicalObject {};
class MVTable : public MVGraphicalObject {};

// Not a graphical object, unlike MVTable, so it cannot be passed as one.
class MVTableFilter : public MVBaseObject {
public:
    MVTableFilter() : MVBaseObject(1) {}
    ~MVTableFilter() override = default;
};

class MVTableAccessor : public MVBaseObject {
public:
    MVTableAccessor() : MVBaseObject(1) {}
    ~MVTableAccessor() override = default;
};

class MVUnvColumn : public MVBaseObject {
public:
    MVUnvColumn() : MVBaseObject(1) {}
    ~MVUnvColumn() override = default;
};

class MVDBColumn : public MVBaseObject {
public:
    MVDBColumn() : MVBaseObject(1) {}
    ~MVDBColumn() override = default;
};

class MVObjectAccessor : public MVBaseObject {
public:
    MVObjectAccessor() : MVBaseObject(1) {}
    ~MVObjectAccessor() override = default;
};

class MVObjectFilter : public MVBaseObject {
public:
    MVObjectFilter() : MVBaseObject(1) {}
    ~MVObjectFilter() override = default;
};

// A class and an object are the items of a universe (MVItemOfClass, MVUniverse.h).
class MVObject : public MVItemOfClass {};
class MVProperty : public MVItemOfClass {};
// Until Set is called, the inherited kind is MVItemClass; the same holds for MVObject and
// MVProperty, so the C++ type alone does not settle what GetKind returns.
class MVClass : public MVItemOfClass {};
// Has no identifier, name or kind, as it skips MVItemOfClass. An item of kind MVItemDimension is
// therefore not an MVDimension.
class MVDimension : public MVVirtualObject {};

// Derives from MVBaseObject and not from MVTable, so the two do not convert to each other.
class MVAgregateTable : public MVBaseObject {
public:
    MVAgregateTable() : MVBaseObject(1) {}
    ~MVAgregateTable() override = default;
};

class MVContextAccessor : public MVBaseObject {
public:
    MVContextAccessor() : MVBaseObject(1) {}
    ~MVContextAccessor() override = default;
};

class MVContext : public MVBaseObject {
public:
    MVContext() : MVBaseObject(1) {}
    ~MVContext() override = default;
};

class MVDimensionAccessor : public MVBaseObject {
public:
    MVDimensionAccessor() : MVBaseObject(1) {}
    ~MVDimensionAccessor() override = default;
};

class MVUniverseAudit : public MVBaseObject {
public:
    MVUniverseAudit() : MVBaseObject(1) {}
    ~MVUniverseAudit() override = default;
};

class MVAuditAction : public MVBaseObject {
public:
    MVAuditAction() : MVBaseObject(1) {}
    ~MVAuditAction() override = default;
};

class MVStrategy : public MVBaseObject {
public:
    MVStrategy() : MVBaseObject(1) {}
    ~MVStrategy() override = default;
};

class MVPathAnalyser : public MVBaseObject {
public:
    MVPathAnalyser() : MVBaseObject(1) {}
    ~MVPathAnalyser() override = default;
};

class MVTableTree : public MVBaseObject {
public:
    MVTableTree() : MVBaseObject(1) {}
    ~MVTableTree() override = default;
};

class MVLoop : public MVBaseObject {
public:
    MVLoop() : MVBaseObject(1) {}
    ~MVLoop() override = default;
};

// A user-defined object's syntax text, on a universe (or a universe resource).
class MVUDOSyntaxicString : public MVBaseObject {
public:
    MVUDOSyntaxicString() : MVBaseObject(1) {}
    // Neither argument is kept, so the universe may be null and need not outlive this object.
    MVUDOSyntaxicString(const MVString&, MVUniverse*) : MVBaseObject(1) {}
    // With two pointer overloads, a bare nullptr as second argument is ambiguous and must be cast
    // to one of the types. The forward declaration of MVResource suffices, as the pointer is never
    // followed.
    MVUDOSyntaxicString(const MVString&, MVResource*) : MVBaseObject(1) {}
    ~MVUDOSyntaxicString() override = default;
};
