// The maker's interface members compiled into the add-in: the classes of
// MakerInterfaces.h, and the header-defined members of the data-provider interfaces,
// which are referenced here so that the add-in carries and exports them.
#include "lx4/query/MakerInterfaces.h"
#include "lx4/query/KeepMembers.h"

#include <courier/MVDPColumn.h>
#include <courier/MVDPParameter.h>
#include <courier/MVDataAccess.h>
#include <courier/MVDataProviderClient.h>
#include <courier/MVDataProviderTree.h>
#include <courier/MVMsgDPC.h>
#include <conduit/Message.h>
#include <larder/MVResource.h>
#include <lathe/MVUniverseModel.h>
#include <plinth/MVCollections.h>
#include <plinth/MVMemory.h>
#include <tally/MVStdVariable.h>
#include <tally/MVVariableKinds.h>
#include <tally/MVVariableServer.h>

// Gives small interface classes their bodies and makes the add-in carry header-defined members of
// other libraries. The first part is plain state: stored words, flags, sizes and fixed answers.
// The second part consists of functions that are kept in the binary but not called; they take the
// address of a member through Keep, or create and destroy an object through KeepObject, and each
// such use forces the member to be emitted. Destructors are defaulted here rather than in the
// header, which with GCC also places the virtual tables of these classes in this unit.
MVValue::~MVValue() = default;

// Only the word is cleared; the join index stays. A value with join index 3 is therefore still
// tied to that join afterwards, and IsEmptyJoinWithoutIndex answers false for it.
void MVValue::Empty()
{
    m_lWord = 0;
}

void MVValue::SetEmptyJoinWithoutIndex()
{
    m_lWord = 0;
    m_lJoinIndex = -1;
}

// Both parts must match the state SetEmptyJoinWithoutIndex leaves. A default-made MVValue has join
// index 0, not -1, so it does not count as one.
MVBool MVValue::IsEmptyJoinWithoutIndex() const
{
    return m_lWord == 0 && m_lJoinIndex == -1;
}

// The flags tell the two constructors apart: 0, 0, 1 here against 0, 1, 0 in the one below. Data
// type and storage category keep the 0 from their declarations.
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
    // The bit is set when fixed equals TRUE and cleared otherwise, and the other bits stay as they
    // are: a flag word of 5 becomes 7 with TRUE and goes back to 5 with FALSE.
    if (fixed == TRUE)
        m_lFlags |= kFixedImageSize;
    else
        m_lFlags &= ~kFixedImageSize;
}

// Returns the stored size whether or not the fixed bit is set; it is 0 by 0 until SetImageSize has
// been called.
SIZE MVRootView::GetImageSize() const
{
    SIZE size;
    size.cx = m_lWidth;
    size.cy = m_lHeight;
    return size;
}

MVReportUserPreferences::~MVReportUserPreferences() = default;

void MVReportUserPreferences::SetDefaultUniverse(const MVUniqueUniverseID&) {}

// Writes nothing, so the caller's id keeps the value it had before the call.
void MVReportUserPreferences::GetDefaultUniverse(MVUniqueUniverseID&) const {}

MVClsObjTreeList::~MVClsObjTreeList() = default;
MVBool MVClsObjTreeList::ShowNoObjClass() { return TRUE; }
MVBool MVClsObjTreeList::ShowNoPropClass() { return TRUE; }
MVBool MVClsObjTreeList::ShowAllObjects() { return TRUE; }
// The argument is not looked at, so null gets the same answer. A derived list narrows what is
// shown by overriding these methods.
MVBool MVClsObjTreeList::ShowThisObject(MVBaseObject*) { return TRUE; }
MVBool MVClsObjTreeList::ShowAllProps() { return TRUE; }
MVBool MVClsObjTreeList::ShowThisProp(MVBaseObject*) { return TRUE; }

LoVObjectsTreeList::~LoVObjectsTreeList() = default;
// Only this answer differs from the base list; ShowThisObject and the others still answer TRUE
// here.
MVBool LoVObjectsTreeList::ShowAllObjects() { return FALSE; }

MVLineComboBox::MVLineComboBox() : MVBaseObject(1) {}
MVLineComboBox::~MVLineComboBox() = default;

MVWINLineComboBox::MVWINLineComboBox() = default;
MVWINLineComboBox::~MVWINLineComboBox() = default;

// Replaces the earlier pointer without touching the control behind it; null detaches the combo.
// The control must outlive its use through GetGUIComboBox.
void MVWINLineComboBox::SetGUIComboBox(CGUILineComboBox* combo)
{
    m_pGUIComboBox = combo;
}

namespace {

using namespace lx4::keep;

// Never run: it only makes the objects whose members the add-in exports.
LX4_KEEP_OUT_OF_LINE void KeepFoundationAndVariableMembers(MVDataProviderClient* client,
                                                           MVBusClient* bus)
{
    // Default construction, assignment from a number and copying are separate steps, so that each
    // operation is used by itself.
    MVSuccess success;
    success = 1;
    MVSuccess copy(success);
    (void)copy;
    MVNullInputStream input;
    MVNullOutputStream output;
    // The null buffer and zero length only have to satisfy the parameter types.
    input.ReadNBytes(nullptr, 0);
    output.WriteNBytes(nullptr, 0);
    Keep(&MVIterArrayULong::operator++, &MVResource::SetConnection);
    KeepObject<MVMsgDyn>();

    KeepObject<MVStdVariable>();
    KeepObject<MVStdVariableWithList>();
    KeepObject<MVStdVariableWithLOV>();
    KeepObject<MVScriptVariable>();
    KeepObject<MVVariableServer>();
    Keep(&MVStdVariable::SetName, &MVStdVariable::SetMultiValued, &MVStdVariable::IsMultiValued,
         &MVStdVariable::SetType, &MVStdVariableWithList::GetListOfValues);

    // The client is abstract: its defaults are reached by name.
    client->MVDataProviderClient::ExpandDrillPerimeter();
    KeepObject<_MVDataProviderClient>();
    // Each constructor is a function of its own, so a class with two of them needs two calls, one
    // for each argument list.
    KeepObject<_MVDataProviderClient>(bus);
    KeepObject<MVDPParameter>();
    KeepObject<MVDPParameter>(MVString());
    KeepObject<MVMsgDPC>();
    KeepObject<MVDPColumn>();
}

LX4_KEEP_OUT_OF_LINE void KeepDataAccessAndModelMembers()
{
    KeepObject<_MVDataProvider>();
    KeepObject<_MVDataProvider>(MVString());
    KeepObject<_MVDataAccessor>();
    KeepObject<_MVSQLGenerate>();
    Keep(&_MVDataProvider::GetDPName, &_MVDataProvider::GetBusClient, &_MVDataProvider::SetBusClient,
         &_MVDataAccessor::SetRunQuery, &_MVDataAccessor::SetMaxNumberOfRows,
         &_MVDataAccessor::SetNumberOfFrame, &_MVDataAccessor::SetBusClient,
         &_MVDataAccessor::SetStrIdDA, &_MVDataAccessor::SetConvertData,
         &_MVDataAccessor::GetMaxNumberOfRows, &_MVDataAccessor::GetMaxDuration,
         &_MVDataAccessor::GetTotalFetchedRowsNumber, &_MVDataAccessor::GetBusClient,
         &_MVDataAccessor::GetStrIdDA, &_MVDataAccessor::IsFetchPartial,
         &_MVDataAccessor::GetNumberOfFrame, &_MVDataAccessor::GetLPArrayFrameName,
         &_MVDataAccessor::GetArrayStrQuaryColName, &_MVSQLGenerate::GetUniverse);

    KeepObject<MVDPTreeTab>();
    KeepObject<MVDataProviderTree>();
    KeepObject<MVDPAutoRefresh>();
    // KeepObject brings in constructors, destructors and virtual members. Other members defined in
    // a header are emitted only when something names them, so a new accessor must be added to such
    // a list to be carried.
    Keep(&MVDPAutoRefresh::SetRefreshNow, &MVDPAutoRefresh::GetRefreshNow,
         &MVDPAutoRefresh::SetAutoRefresh, &MVDPAutoRefresh::GetAutoRefresh,
         &MVDPAutoRefresh::SetEveryOnce, &MVDPAutoRefresh::GetEveryOnce,
         &MVDPAutoRefresh::SetEveryTime, &MVDPAutoRefresh::GetEveryTime,
         &MVDPAutoRefresh::SetHourMinute, &MVDPAutoRefresh::GetHourMinute,
         &MVDPAutoRefresh::SetEditable, &MVDPAutoRefresh::GetEditable,
         &MVDPAutoRefresh::SetRefreshable, &MVDPAutoRefresh::GetRefreshable,
         &MVDPAutoRefresh::SetAtFrom, &MVDPAutoRefresh::GetAtFrom,
         &MVDPAutoRefresh::SetDateToRefresh, &MVDPAutoRefresh::GetDateToRefresh,
         &MVDPAutoRefresh::SetTimeToRefresh, &MVDPAutoRefresh::GetTimeToRefresh);

    KeepObject<MVRefUniverse>();
    KeepObject<MVParameters>();
    KeepObject<MVLinkAccessor>();
    KeepObject<MVGraphicalObject>();
    KeepObject<MVLink>();
    KeepObject<MVGraphicalComment>();
    KeepObject<MVTableFilter>();
    KeepObject<MVTableAccessor>();
    KeepObject<MVTable>();
    KeepObject<MVUnvColumn>();
    KeepObject<MVDBColumn>();
    KeepObject<MVVirtualObject>();
    KeepObject<MVItemOfClass>();
    KeepObject<MVObjectAccessor>();
    KeepObject<MVObjectFilter>();
    KeepObject<MVObject>();
    KeepObject<MVAgregateTable>();
    KeepObject<MVProperty>();
    KeepObject<MVClass>();
    KeepObject<MVContextAccessor>();
    KeepObject<MVContext>();
    KeepObject<MVDimensionAccessor>();
    KeepObject<MVDimension>();
    KeepObject<MVUniverseAudit>();
    KeepObject<MVAuditAction>();
    KeepObject<MVStrategy>();
    KeepObject<MVPathAnalyser>();
    KeepObject<MVTableTree>();
    KeepObject<MVLoop>();
    KeepObject<MVUDOSyntaxicString>();
    // The casts choose the constructor. A bare nullptr would be deduced as its own type, which
    // converts to both pointer types and leaves the call ambiguous.
    KeepObject<MVUDOSyntaxicString>(MVString(), static_cast<MVUniverse*>(nullptr));
    KeepObject<MVUDOSyntaxicString>(MVString(), static_cast<MVResource*>(nullptr));
}

// Goes without the unoptimised setting, because it makes no objects: it only passes member
// addresses, and their volatile stores survive optimisation.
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
