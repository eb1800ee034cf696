// The maker's interface members compiled into the add-in: the value's empty-join test,
// the column record's universe identifier, the data-provider parameter's defaults, the
// column creation flags, the root view's image size, the tree lists' answers, the
// request and data-access interfaces, the line combo, and the exported members.
#include "lx4/query/MakerInterfaces.h"
#include "lx4/query/MakerInterfacesRequest.h"


#include <courier/MVDPColumn.h>
#include <courier/MVDPParameter.h>

#include <gantry/MVApplicationParameters.h>
#include <wrench/MVThread.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

// The test for an empty join needs both a zero word and the index -1. The value starts as (7, 3);
// Empty clears the word but keeps the join, and only the setter brings the index to -1. The last
// check has the index -1 but the word 1, so it fails the test.
TEST(MakerInterfaces, ValueEmptyJoin)
{
    MVValue value(7, 3);
    value.Empty();
    EXPECT_EQ(value.GetWord(), 0);
    // Emptied, but still in a join.
    EXPECT_FALSE(value.IsEmptyJoinWithoutIndex());
    value.SetEmptyJoinWithoutIndex();
    EXPECT_TRUE(value.IsEmptyJoinWithoutIndex());
    EXPECT_EQ(value.GetJoinIndex(), -1);
    EXPECT_FALSE(MVValue(1, -1).IsEmptyJoinWithoutIndex());
}

TEST(MakerInterfaces, ColumnUniverseIdentifier)
{
    MVDPColumn column;
    // Starts at a pair used nowhere else in the test, so a call that fails without filling the
    // argument would leave (9, 9) and be noticed.
    MVUniqueUniverseID out(9, 9);
    column.SetUniverseID(MVUniqueUniverseID(0, 0));
    // Not a universe: failure, but the argument is filled.
    EXPECT_FALSE(bool(column.GetUniverseID(out)));
    EXPECT_TRUE(out == MVUniqueUniverseID(0, 0));
    column.SetUniverseID(MVUniqueUniverseID(2, 5));
    EXPECT_TRUE(bool(column.GetUniverseID(out)));
    EXPECT_TRUE(out == MVUniqueUniverseID(2, 5));
}

// The name given to the parameter's constructor changes the name only; the method, arguments and
// both words stay as in the default one.
TEST(MakerInterfaces, ConstructorsWithArgumentsBuildTheDefaults)
{
    MVDPParameter plain;
    MVDPParameter named("DPQTC");
    EXPECT_EQ(plain.GetName(), "");
    EXPECT_EQ(named.GetName(), "DPQTC");
    for (const MVDPParameter* p : {&plain, &named}) {
        EXPECT_EQ(p->GetMethod(), "WIZ_DP");
        EXPECT_EQ(p->GetArguments(), nullptr);
        EXPECT_EQ(p->GetWord2(), 0);
        EXPECT_EQ(p->GetWord3(), 0);
    }

    MVColumnCreationInformation defaults;
    // The two numbers are the data type and the storage category. Giving them also moves the set
    // flag: without arguments flag 2 is on, with them flag 1 is on and flag 2 is off.
    MVColumnCreationInformation typed(2, 4);
    EXPECT_EQ(defaults.GetFlag(0), 0);
    EXPECT_EQ(defaults.GetFlag(1), 0);
    EXPECT_EQ(defaults.GetFlag(2), 1);
    EXPECT_EQ(typed.GetFlag(0), 0);
    EXPECT_EQ(typed.GetFlag(1), 1);
    EXPECT_EQ(typed.GetFlag(2), 0);
    EXPECT_EQ(typed.GetDataType(), 2);
    EXPECT_EQ(typed.GetStorageCategory(), 4);
    EXPECT_EQ(typed.GetName(), "");
    EXPECT_EQ(typed.GetLDB(), nullptr);
}

TEST(MakerInterfaces, RootViewImageSizeAndFlag)
{
    MVRootView view;
    view.SetUnitType(3);
    EXPECT_EQ(view.GetUnitType(), 3);
    view.SetImageSize(SIZE{120, 80}, TRUE);
    EXPECT_EQ(view.GetImageSize().cx, 120);
    EXPECT_EQ(view.GetImageSize().cy, 80);
    // Masked with the one flag, so other bits in the view's flags cannot disturb the check.
    EXPECT_EQ(view.GetFlags() & MVRootView::kFixedImageSize, MVRootView::kFixedImageSize);
    // FALSE has to clear the bit that the TRUE call set, not merely leave it alone. The new size
    // is not checked.
    view.SetImageSize(SIZE{1, 2}, FALSE);
    EXPECT_EQ(view.GetFlags() & MVRootView::kFixedImageSize, 0);
}

TEST(MakerInterfaces, TreeListsAndPreferences)
{
    MVClsObjTreeList all;
    LoVObjectsTreeList values;
    // Called through a reference to the base, so the differing answer of ShowAllObjects proves
    // that the derived list overrides a virtual function.
    MVClsObjTreeList& asBase = values;
    EXPECT_TRUE(all.ShowAllObjects());
    EXPECT_TRUE(all.ShowThisObject(nullptr));
    EXPECT_TRUE(all.ShowNoObjClass());
    EXPECT_FALSE(asBase.ShowAllObjects());
    EXPECT_TRUE(asBase.ShowAllProps());

    MVReportUserPreferences preferences;
    preferences.SetDefaultUniverse(MVUniqueUniverseID(1, 2));
    // Differs from the identifier just set. Still reading (4, 4) afterwards shows that the getter
    // leaves its argument untouched and does not hand back (1, 2).
    MVUniqueUniverseID id(4, 4);
    preferences.GetDefaultUniverse(id);
    EXPECT_TRUE(id == MVUniqueUniverseID(4, 4));
}

TEST(MakerInterfaces, RequestInterfacesIgnoreTheirArguments)
{
    MVRequest request;
    MVRequest named("Sales", nullptr);
    // The part points to the request, and the item and element point to the part. Locals are
    // destroyed in reverse order, so each goes before the object it was given.
    MVReqConditionPart part(&request);
    MVReqConditionItem item(&part, nullptr, 3);
    MVReqConditionElement element(&part, 7);
    MVQuery query("Sales", nullptr);
    // The casts give the braced list a single element type, which the loop needs because the
    // objects are of different classes. Whatever the constructors were given, the flags must be 1.
    for (const MVBaseObject* o : {(const MVBaseObject*)&request, (const MVBaseObject*)&named,
                                  (const MVBaseObject*)&part, (const MVBaseObject*)&item,
                                  (const MVBaseObject*)&element, (const MVBaseObject*)&query})
        EXPECT_EQ(o->GetFlags(), 1);

    MVDAServer server;
    EXPECT_TRUE(server.GetList().IsEmpty());
    // Deleted through the base pointer, which needs a virtual destructor. No expectation follows;
    // the delete itself is the check.
    MVBaseObject* destroyed = new MVSubReqObject;
    delete destroyed;
}

TEST(MakerInterfaces, DataProviderAndAccessorAreResourcesOnTheirDescriptor)
{
    MVResourceDescriptor descriptor("DP", "Sales");
    MVDataProvider plain;
    EXPECT_EQ(plain.GetDescriptor(), nullptr);
    EXPECT_EQ(plain.GetContainer(), nullptr);
    // A null container is accepted, and the descriptor comes back as the very pointer that was
    // passed, not as a copy.
    MVDataProvider provider(&descriptor, nullptr);
    MVDataAccessor accessor(&descriptor, nullptr);
    EXPECT_EQ(provider.GetDescriptor(), &descriptor);
    EXPECT_EQ(accessor.GetDescriptor(), &descriptor);
    EXPECT_EQ(accessor.GetFlags(), 1);
}

TEST(MakerInterfaces, LineComboHoldsItsControl)
{
    MVWINLineComboBox combo;
    EXPECT_EQ(combo.GetFlags(), 1);
    EXPECT_EQ(combo.GetGUIComboBox(), nullptr);
    // The combo's own address serves as a non-null pointer of the control's type. The test only
    // compares it and calls nothing through it.
    auto* control = reinterpret_cast<CGUILineComboBox*>(&combo);
    combo.SetGUIComboBox(control);
    EXPECT_EQ(combo.GetGUIComboBox(), control);
}

// The header-defined members of the maker's classes are part of the add-in's exports.
TEST(MakerInterfaces, HeaderMembersAreExported)
{
    // RTLD_NOLOAD returns a handle only when the library is already in the process, so this
    // inspects the add-in in use and never loads a second one.
    void* addin = dlopen("libLX4.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(addin, nullptr);
    // These are mangled names, which include the parameter types: the SetName entry stands for
    // MVStdVariable::SetName(const MVString&). Changing a signature changes the symbol, and the
    // lookup then gives null.
    for (const char* symbol : {
             "_ZN9MVSuccessC1Ev",
             "_ZN17MVNullInputStream10ReadNBytesEPvm",
             "_ZN13MVIterArrayOfI12MVArrayULongmEppEi",
             "_ZN8MVMsgDynC1EP11MVBusClientPKc",
             "_ZN10MVResource13SetConnectionEP20MVResourceConnectionl",
             "_ZN13MVStdVariableD1Ev",
             "_ZN13MVStdVariable7SetNameERK8MVString",
             "_ZN13MVStdVariable14SetMultiValuedEi",
             "_ZN13MVDPParameterC1ERK8MVString",
             "_ZNK8MVMsgDPC21GetDataProviderClientEv",
             "_ZN20MVDataProviderClient20ExpandDrillPerimeterEv",
             "_ZN21_MVDataProviderClient19SetCallBackDAStatusEPFP13MVAppDAStatusvE",
             "_ZN15_MVDataAccessor5FetchEv",
             "_ZNK10MVDPColumn13GetUniverseIDER18MVUniqueUniverseID",
             "_ZN15MVDPAutoRefresh16SetDateToRefreshERK6MVDate",
             "_ZN6MVLoopC1Ev",
             "_ZN9MVRequestC1Ev",
             "_ZN10MVDAServerD0Ev",
             "_ZN14MVDataProviderC1EP20MVResourceDescriptorP11MVContainer",
         })
        EXPECT_NE(dlsym(addin, symbol), nullptr) << symbol;
    // Gives back the reference taken by dlopen; the add-in stays loaded through its earlier one.
    dlclose(addin);
}

// The members added to the exports with the toolbar commands, the application
// parameters and the small members of the manager, query and maker helpers.
TEST(MakerInterfaces, FrameworkToolbarAndSmallMembersAreExported)
{
    void* addin = dlopen("libLX4.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(addin, nullptr);
    for (const char* symbol : {
             "_ZN8MVThreadC1Ev",
             "_ZN10MVModifierC1Ev",
             "_ZN13MVIterArrayOfI16MVArrayLPMVFirstP7MVFirstEppEi",
             "_ZNK7MVImage7GetHDIBEv",
             "_ZN20MVDataProviderClientC1Ev",
             "_ZN20MVDataProviderClientC2EP11MVBusClient",
             "_ZN10MVUniverseC2Ev",
             "_ZN10MVUniverseC2EP11MVBusClientPv",
             "_ZN24MVCommandForZoomComboBox7SetZoomEl",
             "_ZN25MVCommandForFontsComboBox15LinkASizesComboEP17CGUISizesComboBox",
             "_ZNK25MVCommandForSizesComboBox8FindItemERK8MVString",
             "_ZN30MVCommandForDrillDepthComboBox11SetItemTextEiRK8MVString",
             "_ZNK24MVCommandForLineComboBox12GetLineStyleEv",
             "_ZN16MVToolBarManager22GetToolBarsDictionnaryEv",
             "_ZN16MVToolBarManager17GetContextualMenuEv",
             "_ZNK23MVApplicationParameters7HasPassEv",
             "_ZN23MVApplicationParameters16SetDefaultHandleEPFvPS_R14MVListMVStringE",
             "_ZN10MVDPColumn16SetLDBColumnNameERK8MVString",
             "_ZNK9LXManager10GetOptionsEv",
             "_ZNK7LXQuery15GetDataProviderEv",
             "_ZNK11MVBusClient10GetSessionEv",
             "_ZNK21MVControlNotification12GetControlIDEv",
             "_ZN13MVAppDAStatusD2Ev",
             "_ZN13LXExcelDialog15SetTooltipByCmdEtt",
             "_ZN13MVDocExchangeC2EP11MVBusClient",
             "_ZNK12MVDirAndFile11GetFileTypeEv",
             "_ZN8MVListOfI8MVStringE7GetNextERP13MVPositionTag",
             "_ZNK8MVListOfIPvE15GetHeadPositionEv",
         })
        EXPECT_NE(dlsym(addin, symbol), nullptr) << symbol;
    dlclose(addin);
}

TEST(MakerInterfaces, SmallMembersThatDoMoreThanForward)
{
    MVFirst* items[2] = {reinterpret_cast<MVFirst*>(&items[0]), reinterpret_cast<MVFirst*>(&items[1])};
    MVArrayLPMVFirst array;
    array.Add(items[0]);
    array.Add(items[1]);
    MVIterArrayLPMVFirst walk(array);
    EXPECT_EQ(walk++, items[0]); // the current element, then advance
    EXPECT_EQ(walk++, items[1]);
    EXPECT_EQ(walk++, nullptr);

    MVDPColumn column;
    EXPECT_TRUE(column.SetLDBColumnName(MVString("Country.1")));
    MVString name;
    EXPECT_TRUE(column.GetLDBColumnName(name));
    EXPECT_EQ(name.str(), "Country.1");

    MVApplicationParameters parameters;
    EXPECT_FALSE(parameters.HasPass());
    parameters.SetPassword(MVString(""));
    EXPECT_TRUE(parameters.HasPass()); // an empty password is given all the same
    auto handle = +[](MVApplicationParameters*, MVListMVString&) {};
    parameters.SetDefaultHandle(handle);
    EXPECT_EQ(parameters.GetDefaultHandle(), handle);

    EXPECT_EQ(MVThread().GetKind(), 2);
}
