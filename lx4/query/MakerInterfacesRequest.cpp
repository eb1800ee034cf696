// The request, query and data-access interface classes the add-in defines: each is
// built on its base and destroyed; the arguments of the further constructors belong
// to the maker's libraries and are not kept.
#include "lx4/query/MakerInterfacesRequest.h"

// Defines constructors and destructors for the request, query and data-access classes, so that the
// add-in can create, destroy and export them. Most classes pass the same fixed 1 to MVBaseObject
// and hold no state of their own. The data provider and data accessor differ: they stand on
// MVResource and hand their arguments on to it. With GCC, the destructors defined here also place
// the virtual tables in this unit.
MVRequest::MVRequest() : MVBaseObject(1) {}
MVRequest::MVRequest(const MVString&, MVUniverse*) : MVBaseObject(1) {}
MVRequest::~MVRequest() = default;

MVQuery::MVQuery() : MVBaseObject(1) {}
MVQuery::MVQuery(const MVString&, MVUniverse*) : MVBaseObject(1) {}
MVQuery::~MVQuery() = default;

MVReqSort::MVReqSort() : MVBaseObject(1) {}
MVReqSort::~MVReqSort() = default;

MVReqSortPart::MVReqSortPart() : MVBaseObject(1) {}
MVReqSortPart::~MVReqSortPart() = default;

MVReqObject::MVReqObject() : MVBaseObject(1) {}
MVReqObject::~MVReqObject() = default;

MVReqResultPart::MVReqResultPart() : MVBaseObject(1) {}
MVReqResultPart::~MVReqResultPart() = default;

MVReqTreeItem::MVReqTreeItem() : MVBaseObject(1) {}
MVReqTreeItem::~MVReqTreeItem() = default;

MVSubReqObject::MVSubReqObject() : MVBaseObject(1) {}
MVSubReqObject::~MVSubReqObject() = default;

MVUserDimensionAccessor::MVUserDimensionAccessor() : MVBaseObject(1) {}
MVUserDimensionAccessor::~MVUserDimensionAccessor() = default;

MVUserDimension::MVUserDimension() : MVBaseObject(1) {}
MVUserDimension::~MVUserDimension() = default;

MVReqConditionPart::MVReqConditionPart() : MVBaseObject(1) {}
MVReqConditionPart::MVReqConditionPart(MVRequest*) : MVBaseObject(1) {}
MVReqConditionPart::~MVReqConditionPart() = default;

MVReqCondition::MVReqCondition() : MVBaseObject(1) {}
MVReqCondition::MVReqCondition(MVRequest*) : MVBaseObject(1) {}
MVReqCondition::~MVReqCondition() = default;

MVReqConditionOperand::MVReqConditionOperand() : MVBaseObject(1) {}
MVReqConditionOperand::MVReqConditionOperand(MVRequest*) : MVBaseObject(1) {}
MVReqConditionOperand::~MVReqConditionOperand() = default;

MVReqSubReqPart::MVReqSubReqPart() : MVBaseObject(1) {}
MVReqSubReqPart::MVReqSubReqPart(MVRequest*) : MVBaseObject(1) {}
MVReqSubReqPart::~MVReqSubReqPart() = default;

MVReqConditionItem::MVReqConditionItem() : MVBaseObject(1) {}
// Nothing is read from the arguments, so null pointers and any number give the same object.
MVReqConditionItem::MVReqConditionItem(MVReqConditionPart*, MVReqCondition*, long) : MVBaseObject(1) {}
MVReqConditionItem::~MVReqConditionItem() = default;

MVReqConditionElement::MVReqConditionElement() : MVBaseObject(1) {}
MVReqConditionElement::MVReqConditionElement(MVReqConditionPart*, long) : MVBaseObject(1) {}
MVReqConditionElement::~MVReqConditionElement() = default;

// There is no base to initialise; the list member starts through its own default constructor.
MVDAServer::MVDAServer() = default;
// The list goes with the object, so a reference obtained from GetList must not be used afterwards.
MVDAServer::~MVDAServer() = default;

MVDataProvider::MVDataProvider() = default;
// Both pointers go to MVResource unchecked, so what they may be is up to that class.
MVDataProvider::MVDataProvider(MVResourceDescriptor* descriptor, MVContainer* container)
    : MVResource(descriptor, container)
{
}
MVDataProvider::~MVDataProvider() = default;

MVDataAccessor::MVDataAccessor() = default;
// Built the same way as the data provider above; the one-step default form uses MVResource's
// default constructor instead.
MVDataAccessor::MVDataAccessor(MVResourceDescriptor* descriptor, MVContainer* container)
    : MVResource(descriptor, container)
{
}
MVDataAccessor::~MVDataAccessor() = default;
