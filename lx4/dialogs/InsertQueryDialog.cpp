// The insert-query dialog: the tree of stored query files (personal folder, domain
// folders, their universe folders and query files), the choice of action and the
// enabling that follows the user's rights and the session's mode.
#include "lx4/dialogs/InsertQueryDialog.h"

#include "lx4/addin/Manager.h"

#include <conduit/BusClient.h>
#include <conduit/Session.h>
#include <easel/ContextMenu.h>
#include <easel/GUI.h>
#include <plinth/MVFileManager.h>
#include <wrench/MVTools.h>

namespace {

// Control ids, bitmaps and the template. The ids of the three action radio buttons are not here:
// they are the Action values themselves.
enum : unsigned short {
    kTemplate = 4503,
    kImport = 1013,
    kProperties = 1018,
    kTree = 1019,
    kPicture = 1021,
    kLabelTree = 1022,
    kLabelTop = 1090,
    kActionGroup = 1023,
    kPictureBitmap = 1012,
    kTreeBitmap = 4559,
};
enum : unsigned long {
    kHelpId = 40963,
    kCaption = 4682,
    kPersonalText = 4687,
};
// Rights asked of the manager; those for edit and refresh govern the radio buttons, rename the
// label editing, delete the context menu.
enum : long {
    kRightEdit = 105,
    kRightRefresh = 106,
    kRightRename = 107,
    kRightDelete = 110,
};
// Indices into the same strip, 4559, that the Definition tab uses, so the pictures of universes
// and queries match there.
enum : int { kImageFolder = 0, kImageUniverse = 3, kImageQuery = 4 };

// Context-menu items; the chosen one runs the action of the same position.
enum : unsigned short { kMenuDuplicate = 4705, kMenuDelete = 4706, kMenuRename = 4707, kMenuProperties = 4708 };

} // namespace

// Neither the manager nor the root directory is freed by this dialog, so both must outlive it.
// Filling the tree waits for OnInit, when the controls exist.
LXQueryListDialog::LXQueryListDialog(LXManager* manager, MVDirectory* root)
    : MVDialog(nullptr, nullptr, TRUE, 0), m_pManager(manager), m_pRoot(root)
{
    SetDialogTemplate(kTemplate);
    SetHelpId(kHelpId);
    m_pImageList = new MVImageList(kTreeBitmap, 16);
}

// The names go with the dialog: tree items hold bare pointers to them, so they must last as long
// as the tree is read.
LXQueryListDialog::~LXQueryListDialog()
{
    FreeNames(m_universeNames);
    FreeNames(m_queryNames);
    delete m_pImageList;
    delete m_pImage;
}

// Gives FALSE without a bus client, a session or one of the controls. The universes are refreshed
// first because Refresh below shows only folders whose long name the manager can find.
MVBool LXQueryListDialog::OnInit()
{
    if (m_pManager) {
        m_pManager->RefreshUniverses();
        m_pBusClient = m_pManager->GetBusClient();
    }
    m_pSession = m_pBusClient ? m_pBusClient->GetSession() : nullptr;
    if (!m_pBusClient || !m_pSession)
        return FALSE;

    SetCaption(MVLoadResourceString(kCaption));
    if (!BindPushButton(m_pOK, MV_ID_OK, 4880) || !BindPushButton(m_pCancel, MV_ID_CANCEL, 4881) ||
        !BindPushButton(m_pHelp, MV_ID_HELP, 4882) || !BindPushButton(m_pImport, kImport, 4690) ||
        !BindPushButton(m_pProperties, kProperties, 4691) || !BindRadioButton(m_pEdit, ActionEdit, 4695) ||
        !BindRadioButton(m_pInsert, ActionInsert, 4696) || !BindRadioButton(m_pRefresh, ActionRefresh, 4697) ||
        !BindStaticText(m_pLabelTree, kLabelTree, 4683) || !BindStaticText(m_pLabelTop, kLabelTop, 4684) ||
        !BindGroupBox(m_pActionGroup, kActionGroup, 4685) || !BindTree(m_pTree, kTree) ||
        !BindPicture(m_pPicture, kPicture))
        return FALSE;
    delete m_pImage;
    m_pImage = new MVImage(kPictureBitmap, 1);
    m_pPicture->SetImage(m_pImage, MV_IMAGE_CENTER);

    MVEnableScreenUpdate(FALSE);
    // Cancel is the default button until a query is selected, so that Enter does not press OK with
    // nothing to insert.
    SetDefaultPushButton(MV_ID_CANCEL);
    SetCancelPushButton(MV_ID_CANCEL);
    m_pTree->SetImageList(m_pImageList);
    m_pOK->Enable(FALSE);
    m_pEdit->Enable(m_pManager->HasRight(kRightEdit) ? TRUE : FALSE);
    m_pInsert->Enable(TRUE);
    m_pRefresh->Enable(m_pManager->HasRight(kRightRefresh) ? TRUE : FALSE);
    m_pInsert->SetCheck(TRUE);
    m_pProperties->Enable(FALSE);
    MVEnableScreenUpdate(TRUE);

    // Must follow the enabling above: for an empty tree Refresh disables the actions, and the
    // lines above would switch them on again.
    Refresh();
    return TRUE;
}

// The live selection while there is a tree, otherwise the item that the OK button recorded.
long LXQueryListDialog::GetSelectedItem() const
{
    return m_pTree ? m_pTree->GetSelectedItem() : m_selectedItem;
}

// Counts the parents: a domain gives 0, a universe 1, a query 2. An item the tree does not know,
// or no tree at all, gives -1.
int LXQueryListDialog::Depth(long item) const
{
    if (!m_pTree || !m_pTree->IsItem(item))
        return -1;
    int depth = 0;
    for (long parent = m_pTree->GetParentItem(item); parent != -1; parent = m_pTree->GetParentItem(parent))
        ++depth;
    return depth;
}

bool LXQueryListDialog::IsQueryItem(long item) const { return Depth(item) == 2; }

// Meant for a query item, whose domain lies two levels up. For an item higher in the tree
// GetDomainFolder fails and the answer is false.
bool LXQueryListDialog::IsPersonal(long item) const
{
    MVString domain;
    return GetDomainFolder(item, domain) == 0 && domain == ".";
}

// Reads the visible label, which during a rename can differ from the name kept as item data. Like
// the two methods below it returns 0, or 7 when there is no answer, and then leaves folder or name
// unspecified for the caller.
int LXQueryListDialog::GetQueryName(long item, MVString& name) const
{
    if (!m_pTree || !m_pTree->IsItem(item))
        return 7;
    return m_pTree->GetItemText(item, name) ? 0 : 7;
}

int LXQueryListDialog::GetUniverseFolder(long item, MVString& folder) const
{
    if (!m_pTree || !m_pTree->IsItem(item))
        return 7;
    long parent = m_pTree->GetParentItem(item);
    if (parent == -1)
        return 7;
    // The folder name comes from the parent's item data, because its label also carries the long
    // name in brackets. The null test covers a parent that was given no name.
    auto* name = reinterpret_cast<const MVString*>(m_pTree->GetItemData(parent));
    if (!name)
        return 7;
    folder = *name;
    return 0;
}

int LXQueryListDialog::GetDomainFolder(long item, MVString& folder) const
{
    if (!m_pTree || !m_pTree->IsItem(item))
        return 7;
    long parent = m_pTree->GetParentItem(item);
    long grandparent = parent == -1 ? -1 : m_pTree->GetParentItem(parent);
    MVString text;
    if (grandparent == -1 || !m_pTree->GetItemText(grandparent, text))
        return 7;
    // Turns the displayed personal text back into ".", the name under which the manager knows the
    // personal domain.
    folder = text == MVLoadResourceString(kPersonalText) ? MVString(".") : text;
    return 0;
}

// Makes a heap copy that the list owns. The pointer returned is stored as item data and stays
// valid until DropName or FreeNames.
MVString* LXQueryListDialog::KeepName(MVObList& list, const MVString& name)
{
    auto* kept = new MVString(name);
    list.AddTail(kept);
    return kept;
}

// Deletes only a string found in the list, so null or a pointer that was already dropped does no
// harm. The tree item must not keep the pointer afterwards.
void LXQueryListDialog::DropName(MVObList& list, MVString* name)
{
    if (MVPosition pos = list.Find(name)) {
        list.RemoveAt(pos);
        delete name;
    }
}

void LXQueryListDialog::FreeNames(MVObList& list)
{
    // GetNext moves on before the string is deleted. RemoveAll then discards the dangling
    // pointers, so that Refresh and the destructor can both call this.
    for (MVPosition pos = list.GetHeadPosition(); pos;)
        delete static_cast<MVString*>(list.GetNext(pos));
    list.RemoveAll();
}

// The folder sales with the long name Sales 98 reads "sales [Sales 98]". The bare folder name is
// kept as item data for GetUniverseFolder; a refused item gives -1 and keeps no name.
long LXQueryListDialog::AddUniverseItem(long parent, const MVString& folder, const MVString& longName)
{
    MVString text;
    text.SPrintf("%s [%s]", folder, longName);
    long item = m_pTree->InsertItem(parent, text, kImageUniverse, kImageUniverse);
    if (item != -1)
        m_pTree->SetItemData(item, reinterpret_cast<intptr_t>(KeepName(m_universeNames, folder)));
    return item;
}

void LXQueryListDialog::AddQueryItems(long universeItem, MVDirectory* folder)
{
    MVListMVString files;
    MVFileManager::Instance()->Search(folder, MV_FILE_QUERY, files);
    for (MVPosition pos = files.GetHeadPosition(); pos;) {
        const MVString& file = files.GetNext(pos);
        long item = m_pTree->InsertItem(universeItem, file, kImageQuery, kImageQuery);
        // The kept file name is what OnLabelEditEnded compares an edited label with and restores
        // when the rename fails.
        if (item != -1)
            m_pTree->SetItemData(item, reinterpret_cast<intptr_t>(KeepName(m_queryNames, file)));
    }
}

// Rebuilds the tree in two passes over the root's folders: first as personal universes, then as
// domains. With the folder sales holding queries and HQ holding finance with queries, the result
// is personal over sales, then HQ over finance. Returns 308 without a root, and 0 without a tree.
int LXQueryListDialog::Refresh()
{
    if (!m_pRoot)
        return 308;
    if (!m_pTree)
        return 0;
    MVFileManager* files = MVFileManager::Instance();
    MVEnableScreenUpdate(FALSE);
    // The tree is cleared before the names are freed, so no item is left pointing to a deleted
    // string.
    m_pTree->Clear();
    FreeNames(m_universeNames);
    FreeNames(m_queryNames);

    MVListMVString folders;
    files->Search(m_pRoot, MV_FILE_FOLDER, folders);

    // Universe folders of the personal domain lie directly under the root.
    long personal = -1;
    for (MVPosition pos = folders.GetHeadPosition(); pos;) {
        const MVString& name = folders.GetNext(pos);
        MVDirectory* folder = files->CreateDirectory(m_pRoot, name, FALSE);
        if (!folder)
            continue;
        MVListMVString queries;
        MVString longName;
        // A folder counts as a universe only if it holds a query file and the manager knows a long
        // name for it. Otherwise longName stays empty and the folder is passed over.
        if (files->Search(folder, MV_FILE_QUERY, queries) > 0 && m_pManager)
            longName = m_pManager->FindUniverseLongName(".", name);
        if (!longName.IsEmpty()) {
            // The personal item is made for the first universe that qualifies, so it does not
            // appear empty, and it stands before the domains.
            if (personal == -1) {
                personal = m_pTree->InsertRootItem(MVLoadResourceString(kPersonalText), kImageFolder, kImageFolder);
            }
            long universe = personal == -1 ? -1 : AddUniverseItem(personal, name, longName);
            if (universe != -1)
                AddQueryItems(universe, folder);
        }
        // Each directory object made in the loop is released here; the only earlier way out is the
        // one where none was created.
        files->DestroyDirectory(folder);
    }

    // Domain folders hold universe folders.
    for (MVPosition pos = folders.GetHeadPosition(); pos;) {
        const MVString& name = folders.GetNext(pos);
        MVDirectory* domain = files->CreateDirectory(m_pRoot, name, FALSE);
        if (!domain)
            continue;
        MVListMVString universes;
        if (files->Search(domain, MV_FILE_FOLDER, universes) > 0) {
            long domainItem = m_pTree->InsertRootItem(name, kImageFolder, kImageFolder);
            for (MVPosition at = universes.GetHeadPosition(); at && domainItem != -1;) {
                const MVString& universeName = universes.GetNext(at);
                MVDirectory* folder = files->CreateDirectory(domain, universeName, FALSE);
                if (!folder)
                    continue;
                MVListMVString queries;
                MVString longName;
                if (files->Search(folder, MV_FILE_QUERY, queries) > 0 && m_pManager)
                    longName = m_pManager->FindUniverseLongName(name, universeName);
                if (!longName.IsEmpty()) {
                    long universe = AddUniverseItem(domainItem, universeName, longName);
                    if (universe != -1)
                        AddQueryItems(universe, folder);
                }
                files->DestroyDirectory(folder);
            }
            // The domain item had to exist before its universes could be tested. If none
            // qualified, it is taken out again.
            if (domainItem != -1 && m_pTree->GetChildCount(domainItem) == 0)
                m_pTree->DeleteItem(domainItem);
        }
        files->DestroyDirectory(domain);
    }

    // With no item at all there is nothing to act on, so only cancel, help and import stay
    // available.
    if (m_pTree->GetItemCount() == 0) {
        m_pOK->Enable(FALSE);
        m_pEdit->Enable(FALSE);
        m_pInsert->Enable(FALSE);
        m_pRefresh->Enable(FALSE);
        m_pProperties->Enable(FALSE);
        SetDefaultPushButton(MV_ID_CANCEL);
    }
    MVEnableScreenUpdate(TRUE);
    return 0;
}

// Recomputes the action buttons from the selected item, the rights and the session mode. The
// properties button and the default button are left to OnTreeSelectionChanged.
void LXQueryListDialog::UpdateActions()
{
    if (!m_pTree)
        return;
    long item = m_pTree->GetSelectedItem();
    MVEnableScreenUpdate(FALSE);
    if (item != -1 && IsQueryItem(item)) {
        bool personal = IsPersonal(item);
        m_pEdit->Enable(m_pManager && m_pManager->HasRight(kRightEdit) ? TRUE : FALSE);
        m_pInsert->Enable(TRUE);
        m_pOK->Enable(TRUE);
        bool mayRefresh = m_pManager && m_pManager->HasRight(kRightRefresh);
        // In mode 1 the right to refresh is enough; in other modes the query must also be
        // personal.
        if (m_pSession && m_pSession->GetMode() == 1) {
            m_pRefresh->Enable(mayRefresh ? TRUE : FALSE);
        } else {
            m_pRefresh->Enable(mayRefresh && personal ? TRUE : FALSE);
            // Outside the repository mode a shared query is only inserted.
            if (!personal && m_pRefresh->GetCheck()) {
                // Example: refresh is checked for a personal query, then a shared one is selected.
                // The check moves to insert and m_action follows, so that no disabled choice stays
                // in force.
                m_pRefresh->SetCheck(FALSE);
                m_pInsert->SetCheck(TRUE);
                m_action = ActionInsert;
            }
        }
    } else {
        m_pEdit->Enable(FALSE);
        m_pInsert->Enable(FALSE);
        m_pRefresh->Enable(FALSE);
        m_pOK->Enable(FALSE);
    }
    MVEnableScreenUpdate(TRUE);
}

// Takes the first query item with this label; the depth test passes over domains and universes of
// the same text. Without a match the selection is cleared.
void LXQueryListDialog::SelectQueryByText(const MVString& text)
{
    if (!m_pTree)
        return;
    for (long item : m_pTree->AllItems()) {
        if (IsQueryItem(item) && m_pTree->GetItemText(item) == text) {
            m_pTree->SelectItem(item);
            return;
        }
    }
    m_pTree->SelectItem(-1);
}

void LXQueryListDialog::OnTreeSelectionChanged()
{
    long item = m_pTree->GetSelectedItem();
    if (item == -1 || !IsQueryItem(item)) {
        m_pTree->EnableLabelEdit(FALSE);
        UpdateActions();
        m_pProperties->Enable(FALSE);
        SetDefaultPushButton(MV_ID_CANCEL);
    } else {
        m_pTree->EnableLabelEdit(m_pManager && m_pManager->HasRight(kRightRename) ? TRUE : FALSE, 255);
        // Comes before the default button is set, so that OK is already enabled when it becomes
        // the default.
        UpdateActions();
        m_pProperties->Enable(TRUE);
        SetDefaultPushButton(MV_ID_OK);
    }
}

MVString LXQueryListDialog::CleanLabel(const MVString& text)
{
    MVString cleaned = text;
    cleaned.Trim();
    // A blank label stays empty and is not normalized; the caller treats an empty result as a
    // refusal.
    if (!cleaned.IsEmpty())
        LXManager::NormalizeQueryName(cleaned, 1);
    return cleaned;
}

void LXQueryListDialog::OnLabelEditEnded(long item)
{
    if (!IsQueryItem(item))
        return;
    auto* oldName = reinterpret_cast<const MVString*>(m_pTree->GetItemData(item));
    // Copied by value, because the kept string may be replaced while the item is being renamed.
    MVString old = oldName ? *oldName : MVString();
    const MVString cleaned = CleanLabel(m_pTree->GetItemText(item));
    // Renames only for a new, non-empty name. With the old name Q1, a label of Q1 with blanks
    // around it cleans to the same name, so nothing is renamed and the label returns to Q1.
    if (!cleaned.IsEmpty() && cleaned != old && RenameItem(item) == 0)
        m_pTree->SetItemText(item, cleaned);
    else
        m_pTree->SetItemText(item, old);
}

// Duplicate and properties are always offered; delete and rename are greyed without their right.
// Leaving the menu without a choice falls to the default case and does nothing.
void LXQueryListDialog::ShowContextMenu(long item)
{
    auto* menu = new MVContextMenu;
    menu->AppendItem(kMenuDuplicate);
    menu->AppendItem(kMenuDelete, m_pManager && m_pManager->HasRight(kRightDelete) ? TRUE : FALSE);
    menu->AppendItem(kMenuRename, m_pManager && m_pManager->HasRight(kRightRename) ? TRUE : FALSE);
    menu->AppendSeparator();
    menu->AppendItem(kMenuProperties);
    unsigned short chosen = menu->Popup();
    delete menu;
    switch (chosen) {
    case kMenuDuplicate:
        DuplicateItem(item);
        break;
    case kMenuDelete:
        DeleteQueryItem(item);
        break;
    case kMenuProperties:
        ShowProperties(item);
        break;
    // Only opens the label for editing. The rename itself happens when the tree reports the end of
    // the edit.
    case kMenuRename:
        if (m_pTree->GetSelectedItem() != -1 && IsQueryItem(m_pTree->GetSelectedItem()))
            m_pTree->EditLabel(m_pTree->GetSelectedItem());
        break;
    default:
        break;
    }
}

MVBool LXQueryListDialog::OnControlNotification(MVControlNotification& notification)
{
    const unsigned short id = notification.GetControlID();
    const int code = notification.GetCode();
    switch (id) {
    case MV_ID_OK:
        if (code != MV_NOTIFY_CLICKED)
            break;
        // OK closes only on a query item. The item and action are recorded before EndDialog, so
        // the caller can read them afterwards.
        if (m_pTree->GetSelectedItem() != -1 && IsQueryItem(m_pTree->GetSelectedItem())) {
            m_selectedItem = m_pTree->GetSelectedItem();
            for (MVRadioButton* radio : {m_pEdit, m_pInsert, m_pRefresh})
                if (radio->GetCheck())
                    m_action = radio->GetId();
            EndDialog(1);
        }
        return TRUE;
    case MV_ID_CANCEL:
        if (code != MV_NOTIFY_CLICKED)
            break;
        EndDialog(2);
        return TRUE;
    // The radio buttons' control ids are the action values, so the id is stored directly.
    case ActionEdit:
    case ActionRefresh:
    case ActionInsert:
        m_action = id;
        return TRUE;
    case kImport:
        if (code != MV_NOTIFY_CLICKED)
            break;
        Import();
        UpdateActions();
        return TRUE;
    case kProperties:
        if (code != MV_NOTIFY_CLICKED)
            break;
        if (m_pTree->GetSelectedItem() != -1 && IsQueryItem(m_pTree->GetSelectedItem()))
            ShowProperties(m_pTree->GetSelectedItem());
        return TRUE;
    case kTree: {
        // Uses the item the notification names, and falls back on the selection when it names
        // none.
        long item = notification.GetItem() != -1 ? notification.GetItem() : m_pTree->GetSelectedItem();
        switch (code) {
        case MV_NOTIFY_SELECTION_CHANGED:
            OnTreeSelectionChanged();
            break;
        case MV_NOTIFY_ITEM_ACTIVATED:
            if (m_pTree->GetSelectedItem() != -1 && IsQueryItem(m_pTree->GetSelectedItem()))
                ShowProperties(m_pTree->GetSelectedItem());
            break;
        case MV_NOTIFY_LABEL_EDIT_ENDED:
            OnLabelEditEnded(item);
            break;
        case MV_NOTIFY_RIGHT_CLICK:
            if (item != -1 && IsQueryItem(item))
                ShowContextMenu(item);
            break;
        default:
            break;
        }
        return TRUE;
    }
    default:
        break;
    }
    // Reached by unknown ids and by buttons whose notification was not a click; the base class
    // decides about them.
    return MVDialog::OnControlNotification(notification);
}
