// LXQueryListDialog: the insert-query dialog. It shows the stored query files under the
// query-file root as a tree of domains, universes and queries, lets the user pick one and
// say what to do with it, and carries the actions on the stored files themselves
// (QueryFileActions.cpp).
#pragma once

#include <easel/Controls.h>
#include <easel/Dialog.h>
#include <easel/Image.h>
#include <plinth/MVCollections.h>
#include <plinth/MVString.h>

class LXManager;
class MVBusClient;
class MVDirectory;
class MVFileDescriptor;
class MVSession;

class LXQueryListDialog : public MVDialog {
public:
    // The action radios; GetAction answers one of them.
    enum : unsigned short { ActionEdit = 1014, ActionRefresh = 1015, ActionInsert = 1016 };

    LXQueryListDialog(LXManager* manager, MVDirectory* root);
    ~LXQueryListDialog() override;

    MVBool OnInit() override;
    MVBool OnControlNotification(MVControlNotification& notification) override;

    // The item selected at OK (the tree's selection while the dialog runs), -1 when none.
    long GetSelectedItem() const;
    // The action radio checked at OK; 0 until one is known.
    unsigned short GetAction() const { return m_action; }
    // The item's text, its parent's folder name, and its grandparent's text ("." for the
    // personal folder): 0, or 7 when the tree cannot give it.
    int GetQueryName(long item, MVString& name) const;
    int GetUniverseFolder(long item, MVString& folder) const;
    int GetDomainFolder(long item, MVString& folder) const;

    // Rebuilds the tree from the folders under the root: 0, or 308 without a root.
    int Refresh();
    // Enables the actions and OK for the selected item.
    void UpdateActions();

    // The actions on stored query files; each answers a result code and shows its own
    // messages. Rename runs when a label edit ends, before the label shows the new name.
    int ShowProperties(long item);
    // Import offers query files and requests of the previous version: 308 without a
    // root, 5 cancelled, -1 another kind of file, else the copy's or the conversion's code.
    int Import();
    int CopyInQueryFile(MVFileDescriptor* file);
    int ConvertRequestFile(MVFileDescriptor* file);
    int RenameItem(long item);
    int DeleteQueryItem(long item);
    int DuplicateItem(long item);

protected:
    // An item's number of ancestors; query items are at depth 2.
    int Depth(long item) const;
    bool IsQueryItem(long item) const;
    bool IsPersonal(long item) const;
    // Adds a query item under a universe item for each query file of the folder.
    void AddQueryItems(long universeItem, MVDirectory* folder);
    // Adds a universe item (folder name and long name) under parent; -1 when refused.
    long AddUniverseItem(long parent, const MVString& folder, const MVString& longName);
    // The string kept for an item; the lists own them.
    MVString* KeepName(MVObList& list, const MVString& name);
    void DropName(MVObList& list, MVString* name);
    static void FreeNames(MVObList& list);
    // Selects the first query item of that text (none: the selection is cleared).
    void SelectQueryByText(const MVString& text);
    // Asks before a rename or a delete: TRUE when the user agrees.
    MVBool AskBeforeChange();
    // The file's folder under the root (domain "." for the personal folder) and its
    // name: 0, 7, 308 or -6 (the folders already taken are given back on failure).
    int OpenItemFolders(long item, MVString& name, MVDirectory*& domainFolder);
    void ShowContextMenu(long item);
    void OnLabelEditEnded(long item);
    // The query name an edited label stands for: white space of any kind trimmed, then
    // cleaned as a query name, so that the label and the file name agree.
    static MVString CleanLabel(const MVString& text);
    void OnTreeSelectionChanged();

    // Controls.
    MVPushButton* m_pOK = nullptr;
    MVPushButton* m_pCancel = nullptr;
    MVPushButton* m_pHelp = nullptr;
    MVPushButton* m_pImport = nullptr;
    MVPushButton* m_pProperties = nullptr;
    MVRadioButton* m_pEdit = nullptr;
    MVRadioButton* m_pInsert = nullptr;
    MVRadioButton* m_pRefresh = nullptr;
    MVStaticText* m_pLabelTree = nullptr;
    MVStaticText* m_pLabelTop = nullptr;
    MVGroupBox* m_pActionGroup = nullptr;
    MVTreeControl* m_pTree = nullptr;
    MVPicture* m_pPicture = nullptr;

    MVImage* m_pImage = nullptr;
    MVImageList* m_pImageList = nullptr;
    MVBusClient* m_pBusClient = nullptr;
    MVSession* m_pSession = nullptr;
    LXManager* m_pManager;
    MVDirectory* m_pRoot;
    long m_selectedItem = -1;
    unsigned short m_action = 0;
    // Names kept as item data: universe-folder names and query-file names (MVString*).
    MVObList m_universeNames;
    MVObList m_queryNames;
};
