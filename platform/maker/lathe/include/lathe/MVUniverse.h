// An open universe: the business layer over one database. Its named, numbered items
// are classes and the objects inside them (dimensions, measures, details), each
// object a SQL expression over a table or view of the universe's database.
#pragma once

#include <lathe/MVUniverseInfo.h>

#include <plinth/MVCollections.h>

class MVBusClient;

enum MVItemKind { MVItemClass = 0, MVItemDimension = 1, MVItemMeasure = 2, MVItemDetail = 3 };

// The root of a universe's items.
class MVVirtualObject : public MVBaseObject {
public:
    MVVirtualObject() : MVBaseObject(1) {}
    ~MVVirtualObject() override = default;
};

class MVItemOfClass : public MVVirtualObject {
public:
    MVItemOfClass() = default;

    long GetID() const { return m_lID; }
    long GetNumber() const { return m_lNumber; }
    MVItemKind GetKind() const { return m_kind; }
    // The class an object belongs to (0 for a class).
    long GetClassID() const { return m_lClassID; }
    const MVString& GetName() const { return m_name; }
    const MVString& GetExpression() const { return m_expression; }
    const MVString& GetSourceTable() const { return m_sourceTable; }
    // "text", "number" or "date".
    const MVString& GetDataType() const { return m_dataType; }
    const MVString& GetDescription() const { return m_description; }

    void Set(long id, long number, MVItemKind kind, long classId, const MVString& name,
             const MVString& expression, const MVString& sourceTable, const MVString& dataType,
             const MVString& description) {
        m_lID = id;
        m_lNumber = number;
        m_kind = kind;
        m_lClassID = classId;
        m_name = name;
        m_expression = expression;
        m_sourceTable = sourceTable;
        m_dataType = dataType;
        m_description = description;
    }

private:
    long m_lID = 0;
    long m_lNumber = 0;
    MVItemKind m_kind = MVItemClass;
    long m_lClassID = 0;
    MVString m_name;
    MVString m_expression;
    MVString m_sourceTable;
    MVString m_dataType;
    MVString m_description;
};

class MVUniverse : public MVBaseObject {
public:
    MVUniverse() : MVBaseObject(1) {}
    // The arguments are the universe library's; an open universe comes from the
    // user's universe manager.
    MVUniverse(MVBusClient*, void*) : MVBaseObject(1) {}
    ~MVUniverse() override = default;

    virtual const MVUniverseInfo& GetInfo() const = 0;
    // The identifiers of every item; give the array back with ReleaseItemIDs.
    virtual MVArrayLong* GetItemIDs() = 0;
    virtual void ReleaseItemIDs(MVArrayLong* ids) = 0;
    // The item of an identifier (owned by the universe), null when none.
    virtual MVItemOfClass* GetItem(long id) = 0;
    // The number of an item within the universe, -1 for an unknown identifier.
    virtual long GetItemNumber(long id) = 0;
    // The native path of the universe's database, to be opened read-only.
    virtual MVString GetDataPath() const = 0;
};
