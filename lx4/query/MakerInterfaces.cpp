// The maker's interface members compiled into the add-in: the classes of
// MakerInterfaces.h, and the header-defined members of the data-provider interfaces,
// which are referenced here so that the add-in carries and exports them.
#include "lx4/query/MakerInterfaces.h"

#include <courier/MVDPColumn.h>
#include <courier/MVDPParameter.h>
#include <courier/MVDataAccess.h>
#include <courier/MVDataProviderClient.h>
#include <courier/MVDataProviderTree.h>
#include <courier/MVMsgDPC.h>

MVValue::~MVValue() = default;

void MVValue::Empty()
{
    m_lWord = 0;
}

void MVValue::SetEmptyJoinWithoutIndex()
{
    m_lWord = 0;
    m_lJoinIndex = -1;
}

MVBool MVValue::IsEmptyJoinWithoutIndex() const
{
    return m_lWord == 0 && m_lJoinIndex == -1;
}

MVColumnCreationInformation::MVColumnCreationInformation()
    : MVBaseObject(1), m_lFlag1(0), m_lFlag2(0), m_lFlag3(1)
{
}

MVColumnCreationInformation::MVColumnCreationInformation(long dataType, long storageCategory)
    : MVBaseObject(1), m_lFlag1(0), m_lFlag2(1), m_lFlag3(0), m_lDataType(dataType),
      m_lStorageCategory(storageCategory)
{
}

MVColumnCreationInformation::~MVColumnCreationInformation() = default;

MVRootView::~MVRootView() = default;

void MVRootView::SetUnitType(long unitType)
{
    m_lUnitType = unitType;
}

long MVRootView::GetUnitType() const
{
    return m_lUnitType;
}

void MVRootView::SetImageSize(SIZE size, MVBool fixed)
{
    m_lWidth = size.cx;
    m_lHeight = size.cy;
    if (fixed == TRUE)
        m_lFlags |= kFixedImageSize;
    else
        m_lFlags &= ~kFixedImageSize;
}

SIZE MVRootView::GetImageSize() const
{
    SIZE size;
    size.cx = m_lWidth;
    size.cy = m_lHeight;
    return size;
}

MVReportUserPreferences::~MVReportUserPreferences() = default;

void MVReportUserPreferences::SetDefaultUniverse(const MVUniqueUniverseID&) {}

void MVReportUserPreferences::GetDefaultUniverse(MVUniqueUniverseID&) const {}

MVClsObjTreeList::~MVClsObjTreeList() = default;
MVBool MVClsObjTreeList::ShowNoObjClass() { return TRUE; }
MVBool MVClsObjTreeList::ShowNoPropClass() { return TRUE; }
MVBool MVClsObjTreeList::ShowAllObjects() { return TRUE; }
MVBool MVClsObjTreeList::ShowThisObject(MVBaseObject*) { return TRUE; }
MVBool MVClsObjTreeList::ShowAllProps() { return TRUE; }
MVBool MVClsObjTreeList::ShowThisProp(MVBaseObject*) { return TRUE; }

LoVObjectsTreeList::~LoVObjectsTreeList() = default;
MVBool LoVObjectsTreeList::ShowAllObjects() { return FALSE; }

namespace {

// Referencing a header-defined member makes the add-in emit it, so that it is part of
// the add-in's exported interface as it is on the maker's platform.
template <typename... Members>
void Keep(Members... members)
{
    ((void)members, ...);
}

[[gnu::used]] void KeepDataProviderMembers()
{
    Keep(&MVDPColumn::GetColumnName, &MVDPColumn::SetColumnName, &MVDPColumn::GetColumnNameLong,
         &MVDPColumn::SetColumnNameLong, &MVDPColumn::GetFrameName, &MVDPColumn::SetFrameName,
         &MVDPColumn::GetColumnTypeSrc, &MVDPColumn::SetColumnTypeSrc, &MVDPColumn::GetColumnType,
         &MVDPColumn::SetColumnType, &MVDPColumn::GetColumnQualification,
         &MVDPColumn::SetColumnQualification, &MVDPColumn::GetColumnAggregate,
         &MVDPColumn::SetColumnAggregate, &MVDPColumn::GetFrameIndex, &MVDPColumn::SetFrameIndex,
         &MVDPColumn::GetFrameCubeNumber, &MVDPColumn::SetFrameCubeNumber, &MVDPColumn::GetHidden,
         &MVDPColumn::SetHidden, &MVDPColumn::GetSetVariableID, &MVDPColumn::SetSetVariableID,
         &MVDPColumn::GetSortIndex, &MVDPColumn::SetSortIndex, &MVDPColumn::GetSortOrder,
         &MVDPColumn::SetSortOrder, &MVDPColumn::GetVariableID, &MVDPColumn::SetVariableID,
         &MVDPColumn::SetCubeID, &MVDPColumn::GetUniverseID, &MVDPColumn::SetUniverseID,
         &MVDPColumn::GetDPName, &MVDPColumn::SetDPName, &MVDPColumn::GetColumnUObjectId,
         &MVDPColumn::SetColumnUObjectId);
    Keep(&MVMsgDPC::GetDataProviderClient, &MVMsgDPC::SetDataProviderClient);
    Keep(&_MVDataProviderClient::SetCallBackDAStatus, &_MVDataProviderClient::SetCallBackQP,
         &_MVDataProviderClient::UpdateDPColumnVariableInfoForVantor,
         &_MVDataProviderClient::GetDPDefaultOption, &_MVDataProviderClient::Edit,
         &_MVDataProviderClient::MakeDefaultLOVDP, &_MVDataProviderClient::PreDefine,
         &_MVDataProviderClient::PostDefine, &_MVDataProviderClient::SetSpecificIdDA,
         &_MVDataProviderClient::SetSpecificInfoDA, &_MVDataProviderClient::GetQuery,
         &_MVDataProviderClient::GetDPNewStatus, &_MVDataProviderClient::GetDPButton,
         &_MVDataProviderClient::GetStartInDrillMode, &_MVDataProviderClient::SetStartInDrillMode,
         &_MVDataProviderClient::GetDimAccessor, &MVDataProviderClient::ExpandDrillPerimeter);
    Keep(&MVDPTreeTab::GetTreeData, &MVDPTreeTab::SetTreeData, &MVDPTreeTab::GetTreePointer,
         &MVDPTreeTab::SetTreePointer);
}

}  // namespace
