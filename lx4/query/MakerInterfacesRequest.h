// Interface classes of the maker's request, query and data-access libraries that no
// maker library here defines: the add-in makes and destroys them and exports them with
// its own classes; their operations belong to the maker's libraries, so a constructor
// that takes arguments leaves the object as the default one does.
#pragma once

#include <larder/MVResource.h>
#include <plinth/MVBaseObject.h>
#include <plinth/MVCollections.h>
#include <plinth/MVString.h>

class MVContainer;
class MVUniverse;

class MVRequest : public MVBaseObject {
public:
    MVRequest();
    MVRequest(const MVString& name, MVUniverse* universe);
    ~MVRequest() override;
};

class MVReqSort : public MVBaseObject {
public:
    MVReqSort();
    ~MVReqSort() override;
};

class MVReqSortPart : public MVBaseObject {
public:
    MVReqSortPart();
    ~MVReqSortPart() override;
};

class MVReqObject : public MVBaseObject {
public:
    MVReqObject();
    ~MVReqObject() override;
};

class MVReqResultPart : public MVBaseObject {
public:
    MVReqResultPart();
    ~MVReqResultPart() override;
};

class MVReqConditionPart : public MVBaseObject {
public:
    MVReqConditionPart();
    explicit MVReqConditionPart(MVRequest* request);
    ~MVReqConditionPart() override;
};

class MVReqCondition : public MVBaseObject {
public:
    MVReqCondition();
    explicit MVReqCondition(MVRequest* request);
    ~MVReqCondition() override;
};

class MVReqConditionOperand : public MVBaseObject {
public:
    MVReqConditionOperand();
    explicit MVReqConditionOperand(MVRequest* request);
    ~MVReqConditionOperand() override;
};

class MVReqConditionItem : public MVBaseObject {
public:
    MVReqConditionItem();
    MVReqConditionItem(MVReqConditionPart* part, MVReqCondition* condition, long itemType);
    ~MVReqConditionItem() override;
};

class MVReqConditionElement : public MVBaseObject {
public:
    MVReqConditionElement();
    MVReqConditionElement(MVReqConditionPart* part, long op);
    ~MVReqConditionElement() override;
};

class MVReqSubReqPart : public MVBaseObject {
public:
    MVReqSubReqPart();
    explicit MVReqSubReqPart(MVRequest* request);
    ~MVReqSubReqPart() override;
};

class MVReqTreeItem : public MVBaseObject {
public:
    MVReqTreeItem();
    ~MVReqTreeItem() override;
};

class MVQuery : public MVBaseObject {
public:
    MVQuery();
    MVQuery(const MVString& name, MVUniverse* universe);
    ~MVQuery() override;
};

class MVSubReqObject : public MVBaseObject {
public:
    MVSubReqObject();
    ~MVSubReqObject() override;
};

// The data-access server: no base, only the list of what it serves.
class MVDAServer {
public:
    MVDAServer();
    virtual ~MVDAServer();

    MVPtrList& GetList() { return m_list; }

private:
    MVPtrList m_list;
};

// A data provider and a data accessor are resources, built on a descriptor and a
// container when those are given.
class MVDataProvider : public MVResource {
public:
    MVDataProvider();
    MVDataProvider(MVResourceDescriptor* descriptor, MVContainer* container);
    ~MVDataProvider() override;
};

class MVDataAccessor : public MVResource {
public:
    MVDataAccessor();
    MVDataAccessor(MVResourceDescriptor* descriptor, MVContainer* container);
    ~MVDataAccessor() override;
};

class MVUserDimensionAccessor : public MVBaseObject {
public:
    MVUserDimensionAccessor();
    ~MVUserDimensionAccessor() override;
};

class MVUserDimension : public MVBaseObject {
public:
    MVUserDimension();
    ~MVUserDimension() override;
};
