// The header-defined members of the maker's foundation and framework helpers (threads,
// modifiers, pointer-array walks, images), of the abstract data-provider client and
// universe, of the toolbar combo commands and toolbar manager, and of the application
// parameters, referenced here so that the add-in carries and exports them.
#include "lx4/query/KeepMembers.h"

#include <courier/MVDPColumn.h>
#include <courier/MVDataProviderClient.h>
#include <easel/Image.h>
#include <easel/Modifier.h>
#include <easel/ToolbarCombos.h>
#include <gantry/MVApplicationParameters.h>
#include <lathe/MVUniverse.h>
#include <plinth/MVCollections.h>
#include <wrench/MVThread.h>

namespace {

using namespace lx4::keep;

// Concrete forms of the two abstract interfaces: making one emits the interface's own
// constructors, as the add-in's objects built on it do on the maker's platform.
class KeptDataProviderClient : public MVDataProviderClient {
public:
    // The constructors and the destructor are only declared in the class, because a body written
    // here would be implicitly inline; the definitions below carry LX4_NO_INLINE instead.
    KeptDataProviderClient();
    explicit KeptDataProviderClient(MVBusClient* client);
    ~KeptDataProviderClient() override;
    // These overrides are there to make the class concrete: while a pure virtual member of the
    // interface lacks one, no object of the class can be made. They ignore their arguments and
    // give back zero or null, so a list or flag passed by reference stays as the caller had it.
    short GetNumberOfCubes() override { return 0; }
    MVSuccess Refresh(MVLDB*) override { return MVSuccess(0); }
    MVSuccess GetDPColumns(MVDPColumnList&) override { return MVSuccess(0); }
    MVSuccess IsLastFetchPartial(MVBool&) override { return MVSuccess(0); }
    MVVariableServer* GetVariableServer() override { return nullptr; }
    MVSuccess StoreIntoStorage() override { return MVSuccess(0); }
};

class KeptUniverse : public MVUniverse {
public:
    KeptUniverse();
    KeptUniverse(MVBusClient* client, void* container);
    ~KeptUniverse() override;
    // A reference is returned, so the information has to live in the object; a local
    // MVUniverseInfo would be gone by the time the caller looked at it.
    const MVUniverseInfo& GetInfo() const override { return m_info; }
    // Hands out no array, so ReleaseItemIDs has nothing to free and its empty body is enough.
    MVArrayLong* GetItemIDs() override { return nullptr; }
    void ReleaseItemIDs(MVArrayLong*) override {}
    MVItemOfClass* GetItem(long) override { return nullptr; }
    long GetItemNumber(long) override { return 0; }
    MVString GetDataPath() const override { return MVString(); }

private:
    MVUniverseInfo m_info;
};

// Unoptimised, so that the interfaces' own constructors and destructors stay calls.
LX4_NO_INLINE KeptDataProviderClient::KeptDataProviderClient() : MVDataProviderClient() {}
// Names the interface's bus client constructor explicitly. Without this forwarding the default
// constructor would be chosen and this class would no longer use the other one.
LX4_NO_INLINE KeptDataProviderClient::KeptDataProviderClient(MVBusClient* client) : MVDataProviderClient(client) {}
// An empty body still runs the interface's destructor, and that call is the one to keep.
LX4_NO_INLINE KeptDataProviderClient::~KeptDataProviderClient() {}
LX4_NO_INLINE KeptUniverse::KeptUniverse() : MVUniverse() {}
LX4_NO_INLINE KeptUniverse::KeptUniverse(MVBusClient* client, void* container) : MVUniverse(client, container) {}
LX4_NO_INLINE KeptUniverse::~KeptUniverse() {}

// Takes the address of each list member of one combo command. Select, GetSelected, AddItem,
// DeleteItem and FindItem are overloaded, so their bare address is ambiguous and a cast picks each
// form: AddItem needs three casts, for an array, a string, and a string with an int. The casts
// include const where the member has it; if a signature changes in the library, the matching cast
// stops compiling.
#define LX4_KEEP_LIST_COMMAND(Command)                                                                       \
    Keep(static_cast<MVBool (Command::*)(int)>(&Command::Select),                                            \
         static_cast<MVBool (Command::*)(const MVString&)>(&Command::Select),                                \
         static_cast<int (Command::*)() const>(&Command::GetSelected),                                       \
         static_cast<MVBool (Command::*)(MVString&) const>(&Command::GetSelected), &Command::DeselectAll,    \
         &Command::GetCount, &Command::GetSelectedCount, &Command::Sort, &Command::IsSorted,                 \
         static_cast<int (Command::*)(const MVArrayMVString&)>(&Command::AddItem),                           \
         static_cast<int (Command::*)(const MVString&)>(&Command::AddItem),                                  \
         static_cast<int (Command::*)(const MVString&, int)>(&Command::AddItem),                             \
         static_cast<MVBool (Command::*)(const MVString&)>(&Command::DeleteItem),                            \
         static_cast<MVBool (Command::*)(int)>(&Command::DeleteItem), &Command::DeleteAllItems,              \
         static_cast<MVBool (Command::*)(int, MVString&) const>(&Command::FindItem),                         \
         static_cast<int (Command::*)(const MVString&) const>(&Command::FindItem), &Command::SetItemData,     \
         &Command::GetItemData, &Command::SetItemText)

// Never run: it only makes the objects whose members the add-in exports.
LX4_KEEP_OUT_OF_LINE void KeepFrameworkAndToolbarMembers(MVBusClient* bus)
{
    KeepObject<MVThread>();
    KeepObject<MVModifier>();
    // No casts are needed here as long as each name has a single overload; a second one would make
    // the plain address ambiguous.
    Keep(&MVIterArrayLPMVFirst::operator++, &MVImage::GetHDIB);

    KeepObject<KeptDataProviderClient>();
    // The second call is not a repeat: its argument selects the constructor that takes a bus
    // client, which the call without arguments does not reach.
    KeepObject<KeptDataProviderClient>(bus);
    KeepObject<KeptUniverse>();
    // The cast gives the argument the type of the constructor's second parameter, void*, rather
    // than that of a bare nullptr.
    KeepObject<KeptUniverse>(bus, static_cast<void*>(nullptr));

    Keep(&MVCommandForZoomComboBox::SetZoomValues, &MVCommandForZoomComboBox::SetZoomRange,
         &MVCommandForZoomComboBox::SetZoom, &MVCommandForZoomComboBox::GetZoom);
    Keep(&MVCommandForFontsComboBox::SetFont, &MVCommandForFontsComboBox::GetFont,
         &MVCommandForFontsComboBox::GetFontName, &MVCommandForFontsComboBox::GetFontSize,
         &MVCommandForFontsComboBox::LinkASizesCombo);
    // The sizes and drill depth commands share one set of list members, so a member added to the
    // macro must exist in both with the same signature.
    LX4_KEEP_LIST_COMMAND(MVCommandForSizesComboBox);
    LX4_KEEP_LIST_COMMAND(MVCommandForDrillDepthComboBox);
    Keep(&MVCommandForLineComboBox::SetLineStyle, &MVCommandForLineComboBox::GetLineStyle);
    Keep(&MVToolBarManager::GetToolBarsDictionnary, &MVToolBarManager::GetContextualMenu);

    Keep(&MVApplicationParameters::HasPass, &MVApplicationParameters::SetDefaultHandle);
    Keep(&MVDPColumn::GetLDBColumnName, &MVDPColumn::SetLDBColumnName);
}

}  // namespace
