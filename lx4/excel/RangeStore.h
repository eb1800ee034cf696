// The query-range store: the properties of one query range (QueryPropertiesStruct),
// one query range of the active workbook (DynamicRangeStruct), and LXRangeStore, the
// process-wide store of both lists with its load, find, add, update, remove,
// validate, save and clear, together with the row-level operations on the workbook
// storage (defined names "_LX4.%u" and the hidden properties sheet).
#pragma once

#include "lx4/excel/ExcelContext.h"
#include "lx4/settings/NBStrategy.h"

#include <mfc/afxdisp.h>
#include <plinth/MVCollections.h>
#include <plinth/MVString.h>
#include <win32/windows.h>

#include <cstddef>

// The properties of one query range: the in-memory image of its row of the hidden
// sheet. Every producer of a record sets all the numeric fields.
struct QueryPropertiesStruct {
    MVString Domain;
    MVString Universe;
    MVString QueryName;
    DWORD QueryRef = 0;        // the n of the range's defined name "_LX4.%u"
    BOOL Header = FALSE;       // the range starts with a row of column titles
    NB_Strategy RowStrategy = 0;
    NB_Strategy ColumnStrategy = 0;
    COleDateTime CreationDate;  // zero and valid when new
    COleDateTime RefreshDate;
    DWORD RefreshOrder = 0;    // place in the workbook update order; 0: not yet given
    MVString CreatedBy;
    MVString RefreshedBy;
    LONG Action = 0;           // 1 a log line only, 2 the saved result, 3 refresh
    MVString Description;      // "<QueryRef>.<identity>", at most 255 characters stored
    BOOL AutoFit = FALSE;
    BOOL AutoFormat = FALSE;
    WORD UserStrategy = 0;     // predefined strategy choice, plus NB_ASK_USER
};

// A list of pointers walked by POSITION, the form of list the store's callers walk
// and reorder in place (GetHeadPosition/GetNext, InsertBefore, RemoveAt).
class LXRangeList {
public:
    explicit LXRangeList(int blockSize = 10) : m_nBlockSize(blockSize) {}
    ~LXRangeList() { RemoveAll(); }
    LXRangeList(const LXRangeList&) = delete;
    LXRangeList& operator=(const LXRangeList&) = delete;

    int GetCount() const { return m_nCount; }
    int GetSize() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }
    int GetBlockSize() const { return m_nBlockSize; }

    POSITION GetHeadPosition() const { return ToPos(m_pHead); }
    POSITION GetTailPosition() const { return ToPos(m_pTail); }
    // The element at pos; pos moves to the next (previous) node, null past the end.
    void*& GetNext(POSITION& pos) const;
    void*& GetPrev(POSITION& pos) const;
    void*& GetAt(POSITION pos) const { return FromPos(pos)->value; }
    void SetAt(POSITION pos, void* value) { FromPos(pos)->value = value; }
    void*& GetHead() const { return m_pHead->value; }
    void*& GetTail() const { return m_pTail->value; }

    POSITION AddHead(void* value);
    POSITION AddTail(void* value);
    // A null position inserts at the head (before) or the tail (after).
    POSITION InsertBefore(POSITION pos, void* value);
    POSITION InsertAfter(POSITION pos, void* value);
    void* RemoveHead();
    void* RemoveTail();
    void RemoveAt(POSITION pos);
    void RemoveAll();

    // The first node holding value after the node at start (from the head when start
    // is null), or null.
    POSITION Find(void* value, POSITION start = nullptr) const;
    POSITION FindIndex(int index) const;

private:
    struct Node {
        void* value;
        Node* prev;
        Node* next;
    };
    static POSITION ToPos(Node* node) { return reinterpret_cast<POSITION>(node); }
    static Node* FromPos(POSITION pos) { return reinterpret_cast<Node*>(pos); }

    Node* m_pHead = nullptr;
    Node* m_pTail = nullptr;
    int m_nCount = 0;
    int m_nBlockSize;
};

// One query range of the active workbook.
struct DynamicRangeStruct {
    LXExcelName Name;    // its defined name "_LX4.%u"
    LXExcelRange Range;  // the range that name refers to
    LONG TreeItem = -1;  // its item in the Query Director's Definition tree, -1: none
    LONG ListItem = -1;  // its item in the Query Director's Update list, -1: none
    QueryPropertiesStruct Properties;

    static void* operator new(size_t size);
    static void operator delete(void* block);
};

// The process-wide store, filled lazily from the active workbook. AllRanges owns the
// entries in the order the load met their names (new ones at the tail);
// RangesByRefreshOrder holds the same entries, each once, by ascending RefreshOrder.
class LXRangeStore {
public:
    static LXRangeList AllRanges;             // of DynamicRangeStruct*, owning
    static LXRangeList RangesByRefreshOrder;  // of DynamicRangeStruct*, not owning

    // Fills both lists from the active workbook. CLXException code 0 without an
    // active workbook or sheet.
    static void Load();
    static BOOL IsLoaded();
    // Destroys every entry, empties both lists and marks the store not loaded.
    static void Clear();
    // Drops the entries whose defined name is gone or no longer refers to their range.
    static void Validate();
    static void InsertByRefreshOrder(DynamicRangeStruct* entry);

    // Registers a new query range under the next free number: the name holder gets
    // the new defined name, the record its QueryRef, its numbered Description and a
    // RefreshOrder when it had none. Returns 0.
    static int AddRange(LXExcelRange& range, QueryPropertiesStruct& properties, LXExcelName& name);
    // Re-attaches an existing query range after its result was written again: names
    // the range anew, writes its row and refreshes its entry. The entry, or null when
    // the store has none of that QueryRef.
    static DynamicRangeStruct* UpdateRange(LXExcelRange& range, QueryPropertiesStruct& properties,
                                           const char* nameText);
    // Deletes the range's query-range name, its entry and its row.
    static void RemoveRange(LXExcelRange& range, QueryPropertiesStruct& properties);
    // Removes the entry of that QueryRef from both lists and deletes its row.
    static void RemoveEntry(DWORD queryRef);

    // The stored query range containing the given range (usually the active cell).
    static DynamicRangeStruct* FindEntryContaining(LXExcelRange& range);
    // The same, as its range in the context's Range member.
    static LXExcelRange* FindRangeContaining(LXExcelRange& range);
    // Copies the record of that QueryRef; the record is left as it was when none.
    static void GetPropertiesById(DWORD queryRef, QueryPropertiesStruct& properties);
    // CLXException code 2 when the text is not a query-range name.
    static void GetPropertiesByName(const char* nameText, QueryPropertiesStruct& properties);

    // For the Query Director's tree; the lists belong to the caller.
    static void GetDomains(MVListMVString& domains);
    static void GetUniverses(const MVString& domain, MVListMVString& universes);
    static void GetQueryNames(const MVString& domain, const MVString& universe,
                              MVListMVString& queryNames);
    static void GetRangesOfQuery(const MVString& domain, const MVString& universe,
                                 const MVString& queryName, LXRangeList& ranges);

    // Writes the store back into the hidden sheet.
    static void Save();

    // ---- the workbook storage ----

    // "_LX4.<QueryRef>", in one buffer that the next call overwrites.
    static const char* FormatRangeName(const QueryPropertiesStruct& properties);
    // A present text beginning with "_LX4." from which "_LX4.%u" reads a number.
    static BOOL IsRangeName(const char* text);
    // The number read from a query-range name (0 when it is none).
    static DWORD QueryRefOfName(const char* text);
    // The number of the query-range name Excel reports for the range, else 0.
    static DWORD GetQueryRefOfRange(LXExcelRange& range);

    // The hidden properties sheet in the context's Worksheet member, created with its
    // titles when absent and create is set; null when absent or on a framework
    // failure. The user's active sheet and cell are kept.
    static LXExcelWorksheet* GetPropertiesSheet(BOOL create);
    // The row of that QueryRef, or the first empty row after the table.
    static int FindSheetRow(DWORD queryRef);
    // Reads the row of that QueryRef into the record; false when it has none.
    static BOOL ReadSheetRow(DWORD queryRef, QueryPropertiesStruct& properties);
    // Writes the record into that row; fills a RefreshOrder of 0 and cuts a long
    // Description, in the caller's record too.
    static void WriteSheetRow(int row, LXExcelWorksheet& sheet, QueryPropertiesStruct& properties);
    // Writes the record into its row (or the first empty one).
    static void WriteProperties(QueryPropertiesStruct& properties);
    // Deletes the row of the record's QueryRef.
    static void DeleteSheetRow(const QueryPropertiesStruct& properties);
    static DWORD NextQueryRef();
    static DWORD NextRefreshOrder();
    // Sorts the table by universe, query name and QueryRef (once per process).
    static void SortSheet();
    // The row before the first empty cell of column 3, from row 2.
    static int GetLastRow();
    // Rewrites the whole table from AllRanges.
    static void RewriteSheet();

private:
    static void RemoveEntry(DynamicRangeStruct* entry);
    static DynamicRangeStruct* FindEntry(DWORD queryRef);
    static void LoadIfNeeded();
    static void ForgetOtherWorkbook();

    static BOOL s_bLoaded;
    static BOOL s_bSheetSorted;
};
