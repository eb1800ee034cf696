// The query-range store: its two lists, the load from the active workbook, the
// registration, re-attachment, search, validation and removal of query ranges and
// the save back into the hidden sheet.
//
// The store remembers the workbook it belongs to (by name and folder, which Excel
// keeps unique among open workbooks): when another workbook has become active, the
// store is cleared before any operation could act on the wrong workbook.
#include "lx4/excel/RangeStore.h"

#include "lx4/excel/LXException.h"
#include "lx4/excel/NameOps.h"
#include "lx4/excel/RangeOps.h"
#include "lx4/excel/Variants.h"
#include "lx4/excel/WorkbookOps.h"
#include "lx4/excel/WorkbookStorage.h"

#include <plinth/MVAlloc.h>

#include <memory>
#include <string>

// Keeps two linked lists over the same heap entries: AllRanges owns them and RangesByRefreshOrder
// only points at them, so an entry has to leave both before it is freed. The finding and listing
// methods go through LoadIfNeeded, which checks the active workbook and runs Load when nothing is
// loaded; the adding, updating and removing methods only make the workbook check. Load pairs
// query-range names with their rows of the hidden sheet. AddRange and UpdateRange work in the
// order name, row, entry, so a failed name or row leaves the lists unchanged. Entry pointers
// handed out end with Clear or the entry's removal.
LXRangeList LXRangeStore::AllRanges(10);
// The 10 is merely recorded as the block size; InsertBefore and InsertAfter allocate one node at a
// time.
LXRangeList LXRangeStore::RangesByRefreshOrder(10);
BOOL LXRangeStore::s_bLoaded = FALSE;
BOOL LXRangeStore::s_bSheetSorted = FALSE;

namespace {

// A failure of the naming attempts that is not a name clash ends the attempts after
// this many: the range itself is then at fault.
constexpr int kNamingFailuresAllowed = 3;

// The workbook the store's entries belong to.
bool s_bHasWorkbook = false;
std::string s_WorkbookName;
std::string s_WorkbookPath;

// Leaves both strings untouched and answers false when no workbook is active.
bool ActiveWorkbookIdentity(std::string& name, std::string& path)
{
    LXExcelWorkbook* active = XlGetActiveWorkbook();
    if (active == nullptr)
        return false;
    LXExcelWorkbook book(*active);
    name = XlGetWorkbookName(book);
    path = XlGetWorkbookPath(book);
    return true;
}

// With no active workbook the flag becomes false and both strings empty, so the store counts as
// belonging to none.
void RememberActiveWorkbook()
{
    std::string name, path;
    s_bHasWorkbook = ActiveWorkbookIdentity(name, path);
    s_WorkbookName = name;
    s_WorkbookPath = path;
}

DynamicRangeStruct* EntryAt(LXRangeList& list, POSITION& pos)
{
    return static_cast<DynamicRangeStruct*>(list.GetNext(pos));
}

// True when both ranges lie on sheets of one name at the same address.
bool SameCells(LXExcelRange& a, LXExcelRange& b)
{
    std::string sheetA = XlGetRangeSheetName(a);
    std::string addressA = XlGetRangeAddress(a, XlConst::xlA1);
    std::string sheetB = XlGetRangeSheetName(b);
    std::string addressB = XlGetRangeAddress(b, XlConst::xlA1);
    return sheetA == sheetB && addressA == addressB;
}

// True when every cell the name referred to was deleted ("=#REF!"): such a name is
// gone as surely as a deleted one.
bool RefersToDeletedCells(LXExcelName& name)
{
    LXVariant refersTo = name.GetRefersTo();
    return std::string(XlVariantText(refersTo)).find("#REF") != std::string::npos;
}

// Compares with each element in turn, so the list keeps the order in which texts were first met; a
// duplicate answers false and adds nothing.
bool AppendUnique(MVListMVString& list, const MVString& text)
{
    for (MVPosition pos = list.GetHeadPosition(); pos != nullptr;)
        if (list.GetNext(pos) == text)
            return false;
    list.AddTail(text);
    return true;
}

}  // namespace

// ---- LXRangeList ----

void*& LXRangeList::GetNext(POSITION& pos) const
{
    // The node is taken before pos moves on, so the reference belongs to the element just passed.
    // This lets a loop remove that element while pos already stands on the next one, as Validate
    // does. A null pos is not allowed.
    Node* node = FromPos(pos);
    pos = ToPos(node->next);
    return node->value;
}

void*& LXRangeList::GetPrev(POSITION& pos) const
{
    Node* node = FromPos(pos);
    pos = ToPos(node->prev);
    return node->value;
}

POSITION LXRangeList::AddHead(void* value)
{
    return InsertBefore(GetHeadPosition(), value);
}

POSITION LXRangeList::AddTail(void* value)
{
    return InsertAfter(GetTailPosition(), value);
}

POSITION LXRangeList::InsertBefore(POSITION pos, void* value)
{
    Node* next = pos != nullptr ? FromPos(pos) : m_pHead;
    // Both neighbours are settled here, before any link changes. Inserting X before B in A, B
    // gives X the neighbours A and B; then A's next and B's prev are turned to X. Before the head,
    // prev is null and m_pHead moves instead.
    Node* node = new Node{value, next != nullptr ? next->prev : m_pTail, next};
    if (next == nullptr) {
        // Only when the list is empty: a null position means the head.
        m_pHead = m_pTail = node;
    } else {
        if (next->prev != nullptr)
            next->prev->next = node;
        else
            m_pHead = node;
        next->prev = node;
    }
    ++m_nCount;
    return ToPos(node);
}

POSITION LXRangeList::InsertAfter(POSITION pos, void* value)
{
    Node* prev = pos != nullptr ? FromPos(pos) : m_pTail;
    // A null prev means the list is empty; InsertBefore then sets head and tail together.
    if (prev == nullptr)
        return InsertBefore(nullptr, value);
    Node* node = new Node{value, prev, prev->next};
    if (prev->next != nullptr)
        prev->next->prev = node;
    else
        m_pTail = node;
    prev->next = node;
    ++m_nCount;
    return ToPos(node);
}

void* LXRangeList::RemoveHead()
{
    // The value is read first because RemoveAt frees the node. The list must not be empty.
    void* value = m_pHead->value;
    RemoveAt(GetHeadPosition());
    return value;
}

void* LXRangeList::RemoveTail()
{
    void* value = m_pTail->value;
    RemoveAt(GetTailPosition());
    return value;
}

void LXRangeList::RemoveAt(POSITION pos)
{
    // Closes the gap from both sides, moving m_pHead or m_pTail when the node was at an end. The
    // stored value is not freed, and any POSITION still naming this node is dead afterwards.
    Node* node = FromPos(pos);
    if (node->prev != nullptr)
        node->prev->next = node->next;
    else
        m_pHead = node->next;
    if (node->next != nullptr)
        node->next->prev = node->prev;
    else
        m_pTail = node->prev;
    delete node;
    --m_nCount;
}

void LXRangeList::RemoveAll()
{
    while (m_pHead != nullptr) {
        // The successor is read before the delete, since the node's own link is gone after it.
        Node* next = m_pHead->next;
        delete m_pHead;
        m_pHead = next;
    }
    m_pTail = nullptr;
    m_nCount = 0;
}

POSITION LXRangeList::Find(void* value, POSITION start) const
{
    // The search begins after start, so passing the last hit finds the next occurrence of the same
    // pointer.
    Node* node = start != nullptr ? FromPos(start)->next : m_pHead;
    for (; node != nullptr; node = node->next)
        if (node->value == value)
            return ToPos(node);
    return nullptr;
}

POSITION LXRangeList::FindIndex(int index) const
{
    // With three elements, index 2 takes two steps to the tail, while 3 and -1 answer null.
    if (index < 0 || index >= m_nCount)
        return nullptr;
    Node* node = m_pHead;
    while (index-- > 0)
        node = node->next;
    return ToPos(node);
}

// ---- DynamicRangeStruct ----

void* DynamicRangeStruct::operator new(size_t size)
{
    // Memory from MVAlloc has to go back through MVFree, which is why both operators are defined
    // together. A failed allocation throws an MFC memory exception, so callers of new need no null
    // check.
    void* block = MVAlloc(size);
    if (block == nullptr)
        AfxThrowMemoryException();
    return block;
}

void DynamicRangeStruct::operator delete(void* block)
{
    MVFree(block);
}

// ---- the store ----

BOOL LXRangeStore::IsLoaded()
{
    return s_bLoaded;
}

void LXRangeStore::Clear()
{
    if (!AllRanges.IsEmpty()) {
        // The list that does not own goes first, so it never holds pointers to entries already
        // destroyed.
        RangesByRefreshOrder.RemoveAll();
        while (!AllRanges.IsEmpty())
            delete static_cast<DynamicRangeStruct*>(AllRanges.RemoveHead());
    }
    s_bLoaded = FALSE;
    // Forgetting the workbook lets the next ForgetOtherWorkbook adopt whichever one is active
    // then.
    s_bHasWorkbook = false;
}

void LXRangeStore::ForgetOtherWorkbook()
{
    if (!s_bHasWorkbook) {
        // The active workbook is adopted only by a store that is empty and not loaded; entries
        // already held are not assigned to it.
        if (AllRanges.IsEmpty() && !s_bLoaded)
            RememberActiveWorkbook();
        return;
    }
    std::string name, path;
    // A change of either name or folder counts as another workbook, and so does having none
    // active. Clear also resets s_bLoaded, so the next LoadIfNeeded reads the new workbook.
    if (!ActiveWorkbookIdentity(name, path) || name != s_WorkbookName || path != s_WorkbookPath) {
        Clear();
        RememberActiveWorkbook();
    }
}

// Searches only what the lists hold now, without loading or checking the workbook; callers do that
// first. The first entry with the number wins.
DynamicRangeStruct* LXRangeStore::FindEntry(DWORD queryRef)
{
    for (POSITION pos = AllRanges.GetHeadPosition(); pos != nullptr;) {
        DynamicRangeStruct* entry = EntryAt(AllRanges, pos);
        if (entry->Properties.QueryRef == queryRef)
            return entry;
    }
    return nullptr;
}

void LXRangeStore::LoadIfNeeded()
{
    ForgetOtherWorkbook();
    if (s_bLoaded)
        return;
    // A Load that fails before setting s_bLoaded is tried again by the next reader.
    try {
        Load();
    } catch (CException* e) {
        e->Delete();  // the readers work on what the lists hold
    }
}

void LXRangeStore::Load()
{
    Clear();
    LXExcelWorkbook* active = XlGetActiveWorkbook();
    if (active == nullptr)
        ThrowLXException(0, LXExceptionText::NoActiveWorkbook, 0);
    LXExcelWorkbook book(*active);
    LXKeepActiveCell keep(false, true);
    RememberActiveWorkbook();
    LXScreenUpdatingOff screen;

    bool validationDue = false;
    {
        LXScopedContext walk;
        for (LXExcelName* walked = XlFirstName(walk.get(), book); walked != nullptr;
             walked = XlNextName(walk.get())) {
            try {
                LXExcelName name(*walked);
                std::string text = XlGetNameText(name);
                if (!IsRangeName(text.c_str()))
                    continue;
                std::unique_ptr<DynamicRangeStruct> entry(new DynamicRangeStruct);
                entry->Name = name;
                entry->Range = *XlGetNameRange(name);
                // The number comes from the walked name itself: Excel reports only
                // one name for cells that carry several (a user's own, or another
                // query range's), and that one may not be this range's.
                DWORD queryRef = QueryRefOfName(text.c_str());
                if (ReadSheetRow(queryRef, entry->Properties)) {
                    entry->Properties.QueryRef = queryRef;
                    // Both lists take the entry at once, so that a failure further on
                    // leaves them in step. Inserting in load order gives the order of
                    // inserting them all after the walk.
                    AllRanges.AddTail(entry.get());
                    InsertByRefreshOrder(entry.release());
                }
            } catch (CException* e) {
                e->Delete();
                validationDue = true;
            }
        }
    }
    keep.Restore();

    // A name that could not be read may still be a query range: the next need loads
    // again rather than go on without it for the rest of the session.
    s_bLoaded = validationDue ? FALSE : TRUE;
    if (validationDue)
        Validate();
}

void LXRangeStore::InsertByRefreshOrder(DynamicRangeStruct* entry)
{
    for (POSITION pos = RangesByRefreshOrder.GetHeadPosition(); pos != nullptr;) {
        // EntryAt moves pos on, so the place of the entry being compared is kept for the
        // insertion.
        POSITION at = pos;
        DynamicRangeStruct* other = EntryAt(RangesByRefreshOrder, pos);
        // Equality stops the search too, so a newcomer goes ahead of entries with its own order:
        // into 2, 5 a new 5 lands between them and a 7 goes to the tail. Entries of equal order
        // therefore end up here in the reverse of the order they were inserted.
        if (other->Properties.RefreshOrder >= entry->Properties.RefreshOrder) {
            RangesByRefreshOrder.InsertBefore(at, entry);
            return;
        }
    }
    RangesByRefreshOrder.AddTail(entry);
}

void LXRangeStore::Validate()
{
    ForgetOtherWorkbook();
    if (AllRanges.IsEmpty())
        return;
    // Under Excel 5 resolving a name activates its sheet.
    LXKeepActiveCell keep(false, false);
    LXExcelWorkbook* active = XlGetActiveWorkbook();
    LXExcelWorkbook book;
    if (active != nullptr)
        book = *active;
    for (POSITION pos = AllRanges.GetHeadPosition(); pos != nullptr;) {
        DynamicRangeStruct* entry = EntryAt(AllRanges, pos);
        bool keepEntry = false;
        try {
            if (!book.IsEmpty()) {
                // The name is looked up by its text in the workbook: the entry's own
                // Name object raises once the name was deleted, which cannot be told
                // apart from a passing error; its text is then the one its number
                // gives.
                std::string text;
                try {
                    text = XlGetNameText(entry->Name);
                } catch (CException* e) {
                    e->Delete();
                    text = FormatRangeName(entry->Properties);
                }
                // The name must still exist and still refer to the entry's cells; a
                // different name that Excel reports for the same cells (a user's
                // own) does not make the range stale.
                if (LXExcelName* found = XlFindName(text.c_str(), book)) {
                    LXExcelName name(*found);
                    if (!RefersToDeletedCells(name)) {
                        LXExcelRange named(*XlGetNameRange(name));
                        keepEntry = SameCells(named, entry->Range);
                    }
                }
            }
        } catch (CException* e) {
            // A check that could not be made proves nothing: dropping the entry would
            // delete the range's properties row for good over a passing host error.
            e->Delete();
            keepEntry = true;
        }
        if (!keepEntry) {
            try {
                RemoveEntry(entry);
            } catch (CException* e) {
                e->Delete();
            }
        }
    }
}

void LXRangeStore::RemoveEntry(DynamicRangeStruct* entry)
{
    // Takes ownership at once, so the entry is freed even when deleting its row throws. It lives
    // to the end of the method because DeleteSheetRow still reads its Properties; the caller's
    // pointer is dead on return.
    std::unique_ptr<DynamicRangeStruct> owned(entry);
    POSITION pos = RangesByRefreshOrder.Find(entry);
    if (pos != nullptr)
        RangesByRefreshOrder.RemoveAt(pos);
    pos = AllRanges.Find(entry);
    if (pos != nullptr)
        AllRanges.RemoveAt(pos);
    DeleteSheetRow(entry->Properties);
}

void LXRangeStore::RemoveEntry(DWORD queryRef)
{
    ForgetOtherWorkbook();
    // Without an entry nothing happens, and a row of that number stays in the sheet; RemoveRange
    // handles that case itself.
    DynamicRangeStruct* entry = FindEntry(queryRef);
    if (entry != nullptr)
        RemoveEntry(entry);
}

int LXRangeStore::AddRange(LXExcelRange& range, QueryPropertiesStruct& properties,
                           LXExcelName& name)
{
    ForgetOtherWorkbook();
    LXKeepActiveCell keep;
    LXExcelWorkbook* active = XlGetActiveWorkbook();
    if (active == nullptr)
        ThrowLXException(0, LXExceptionText::NoActiveWorkbook, 0);
    LXExcelWorkbook book(*active);
    if (XlFindWorksheet(book, LXStorage::SheetName) == nullptr)
        ThrowLXException(10, LXExceptionText::HiddenSheetNotFound, 0);

    DWORD next = NextQueryRef();
    LXExcelName added;
    int failures = 0;
    while (added.IsEmpty()) {
        if (next == 0)
            next = 1;  // 0 is no range's number: a key typed as text reads as 0
        properties.QueryRef = next++;
        std::string text = FormatRangeName(properties);
        try {
            LXExcelName* made = XlAddRangeName(text.c_str(), range);
            if (made != nullptr)
                added = *made;
            else
                ++failures;
        } catch (CLXException* e) {
            // A clash moves on to the next number; other failures are counted.
            if (e->GetCode() != 1 && ++failures >= kNamingFailuresAllowed)
                throw;
            e->Delete();
            continue;
        } catch (CException* e) {
            // Never leave a name of a failed attempt behind.
            try {
                if (LXExcelName* stray = XlFindName(text.c_str(), book)) {
                    LXExcelName strayName(*stray);
                    XlDeleteName(strayName);
                }
            } catch (CException* cleanup) {
                cleanup->Delete();
            }
            if (++failures >= kNamingFailuresAllowed)
                throw;
            e->Delete();
            continue;
        }
        if (added.IsEmpty() && failures >= kNamingFailuresAllowed)
            AfxThrowOleException(E_UNEXPECTED);  // Excel keeps failing to give the name back
    }
    name = added;

    MVString description;
    description.SPrintf("%u.%b", static_cast<unsigned>(properties.QueryRef), properties.Description);
    properties.Description = description;
    // The entry is listed only once every step has succeeded, giving the user back
    // their sheet and cell included: a failure on the way gives the name and the row
    // back, so that an add reported as failed leaves no range behind (its callers
    // take a failed add for not made).
    std::unique_ptr<DynamicRangeStruct> entry;
    try {
        WriteProperties(properties);
        XlSetWorkbookModified(book, 1);
        entry.reset(new DynamicRangeStruct);
        entry->Name = added;
        entry->Range = range;
        entry->Properties = properties;
        keep.Restore();
    } catch (CException*) {
        entry.reset();
        try {
            XlDeleteName(added);
        } catch (CException* cleanup) {
            cleanup->Delete();
        }
        try {
            DeleteSheetRow(properties);
        } catch (CException* cleanup) {
            cleanup->Delete();
        }
        throw;
    }
    AllRanges.AddTail(entry.get());
    RangesByRefreshOrder.AddTail(entry.release());
    return 0;
}

DynamicRangeStruct* LXRangeStore::UpdateRange(LXExcelRange& range, QueryPropertiesStruct& properties,
                                              const char* nameText)
{
    ForgetOtherWorkbook();
    LXExcelWorkbook* active = XlGetActiveWorkbook();
    if (active == nullptr)
        ThrowLXException(0, LXExceptionText::NoActiveWorkbook, 0);
    LXExcelWorkbook book(*active);
    std::string text(nameText != nullptr ? nameText : "");
    // The old cells are kept so that a failed renaming gives the name back to them
    // rather than leaving the range without its name.
    LXExcelRange oldCells;
    if (LXExcelName* existing = XlFindName(text.c_str(), book)) {
        LXExcelName old(*existing);
        try {
            oldCells = *XlGetNameRange(old);
        } catch (CException* e) {
            e->Delete();  // no longer a range: nothing to give back
        }
        // The old name goes before the new one is made under the same text, which is why a failure
        // below has to put it back.
        XlDeleteName(old);
    }
    LXExcelName renamed;
    try {
        LXExcelName* made = XlAddRangeName(text.c_str(), range);
        if (made != nullptr)
            renamed = *made;
    } catch (CException*) {
        if (!oldCells.IsEmpty()) {
            try {
                LXExcelName* back = XlAddRangeName(text.c_str(), oldCells);
                DynamicRangeStruct* entry = FindEntry(properties.QueryRef);
                // The entry's former name object stands for the deleted name, so it is replaced by
                // the restored one.
                if (back != nullptr && entry != nullptr)
                    entry->Name = *back;
            } catch (CException* restore) {
                restore->Delete();
            }
        }
        throw;
    }
    // Comes before the entry is touched, so a failed write leaves the entry with its former name,
    // range and record.
    WriteProperties(properties);

    DynamicRangeStruct* entry = FindEntry(properties.QueryRef);
    // Without an entry of that number the name and the row are still written, and the caller gets
    // null.
    if (entry != nullptr) {
        entry->Name = renamed;
        entry->Range = range;
        entry->Properties = properties;
    }
    XlSetWorkbookModified(book, 1);
    return entry;
}

void LXRangeStore::RemoveRange(LXExcelRange& range, QueryPropertiesStruct& properties)
{
    (void)range;
    ForgetOtherWorkbook();
    LXKeepActiveCell keep;
    LXExcelWorkbook* active = XlGetActiveWorkbook();
    if (active == nullptr)
        ThrowLXException(0, LXExceptionText::NoActiveWorkbook, 0);
    LXExcelWorkbook book(*active);
    // The range's own query-range name, by its number: Excel may report another
    // name (a user's own) for the same cells.
    if (LXExcelName* own = XlFindName(FormatRangeName(properties), book)) {
        LXExcelName name(*own);
        XlDeleteName(name);
    }
    if (DynamicRangeStruct* entry = FindEntry(properties.QueryRef))
        RemoveEntry(entry);
    else
        DeleteSheetRow(properties);  // a store cleared meanwhile: the row goes too
    keep.Restore();
}

DynamicRangeStruct* LXRangeStore::FindEntryContaining(LXExcelRange& range)
{
    LoadIfNeeded();
    LXKeepActiveCell keep(false, true);
    SHORT firstRow = 0, firstColumn = 0, lastRow = 0, lastColumn = 0;
    XlGetRangeBounds(range, firstRow, firstColumn, lastRow, lastColumn);
    std::string sheetName = XlGetRangeSheetName(range);
    for (POSITION pos = AllRanges.GetHeadPosition(); pos != nullptr;) {
        DynamicRangeStruct* entry = EntryAt(AllRanges, pos);
        // Bounds carry no sheet, so equal coordinates on another sheet would match without this
        // test.
        if (sheetName != XlGetRangeSheetName(entry->Range))
            continue;
        LXScopedContext walk;
        // The searched range must lie wholly within one area; being covered by two areas together
        // does not count. The first entry that fits, in AllRanges order, is returned.
        for (LXExcelRange* area = XlFirstArea(walk.get(), entry->Range); area != nullptr;
             area = XlNextArea(walk.get())) {
            SHORT r1 = 0, c1 = 0, r2 = 0, c2 = 0;
            XlGetRangeBounds(*area, r1, c1, r2, c2);
            // Compared as WORD because a SHORT turns negative above 32767: row 40000 is held as
            // -25536 and would sort before row 1, while the cast restores 40000.
            if (WORD(r1) <= WORD(firstRow) && WORD(c1) <= WORD(firstColumn) &&
                WORD(lastRow) <= WORD(r2) && WORD(lastColumn) <= WORD(c2)) {
                keep.Restore();
                return entry;
            }
        }
    }
    return nullptr;
}

LXExcelRange* LXRangeStore::FindRangeContaining(LXExcelRange& range)
{
    DynamicRangeStruct* entry = FindEntryContaining(range);
    if (entry == nullptr)
        return nullptr;
    // The result sits in a shared context member, so a later call that sets m_Range changes what
    // the returned pointer shows.
    XlGetContext()->m_Range = entry->Range;
    return &XlGetContext()->m_Range;
}

void LXRangeStore::GetPropertiesById(DWORD queryRef, QueryPropertiesStruct& properties)
{
    LoadIfNeeded();
    if (DynamicRangeStruct* entry = FindEntry(queryRef))
        properties = entry->Properties;
}

void LXRangeStore::GetPropertiesByName(const char* nameText, QueryPropertiesStruct& properties)
{
    if (!IsRangeName(nameText))
        ThrowLXException(2, LXExceptionText::NotLX4Format, 0);
    // Set before the lookup, so "_LX4.12" leaves QueryRef 12 in the record even when the store has
    // no such entry and the other fields stay as they were.
    properties.QueryRef = QueryRefOfName(nameText);
    GetPropertiesById(properties.QueryRef, properties);
}

void LXRangeStore::GetDomains(MVListMVString& domains)
{
    LoadIfNeeded();
    // Adds to whatever the caller's list already holds, skipping texts found there; GetUniverses
    // and GetQueryNames work the same way.
    for (POSITION pos = AllRanges.GetHeadPosition(); pos != nullptr;)
        AppendUnique(domains, EntryAt(AllRanges, pos)->Properties.Domain);
}

void LXRangeStore::GetUniverses(const MVString& domain, MVListMVString& universes)
{
    LoadIfNeeded();
    for (POSITION pos = AllRanges.GetHeadPosition(); pos != nullptr;) {
        const QueryPropertiesStruct& p = EntryAt(AllRanges, pos)->Properties;
        if (p.Domain == domain)
            AppendUnique(universes, p.Universe);
    }
}

void LXRangeStore::GetQueryNames(const MVString& domain, const MVString& universe,
                                 MVListMVString& queryNames)
{
    LoadIfNeeded();
    for (POSITION pos = AllRanges.GetHeadPosition(); pos != nullptr;) {
        const QueryPropertiesStruct& p = EntryAt(AllRanges, pos)->Properties;
        if (p.Domain == domain && p.Universe == universe)
            AppendUnique(queryNames, p.QueryName);
    }
}

void LXRangeStore::GetRangesOfQuery(const MVString& domain, const MVString& universe,
                                    const MVString& queryName, LXRangeList& ranges)
{
    LoadIfNeeded();
    for (POSITION pos = AllRanges.GetHeadPosition(); pos != nullptr;) {
        DynamicRangeStruct* entry = EntryAt(AllRanges, pos);
        const QueryPropertiesStruct& p = entry->Properties;
        // Every matching entry is added, without a test for duplicates. The pointers still belong
        // to the store, so the caller must not delete them or keep them past a Clear or removal.
        if (p.Domain == domain && p.Universe == universe && p.QueryName == queryName)
            ranges.AddTail(entry);
    }
}

void LXRangeStore::Save()
{
    // Only the workbook check is made and nothing is loaded, so the sheet is rewritten from what
    // AllRanges holds at this moment.
    ForgetOtherWorkbook();
    RewriteSheet();
}
