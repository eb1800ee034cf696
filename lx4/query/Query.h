// LXQuery, one stored query opened for the length of one command: its query file and
// container, its data-provider client and local result database, the current cube
// frame and column headers, and the Excel objects and range record used while its
// result is written.
#pragma once

#include "lx4/excel/ExcelObjects.h"
#include "lx4/excel/RangeStore.h"

#include <lathe/MVUniqueUniverseID.h>
#include <plinth/MVBaseObject.h>
#include <plinth/MVCollections.h>
#include <plinth/MVString.h>
#include <wrench/MVDateTime.h>

#include <cstddef>

class LXOptions;
class MVBusClient;
class MVContainer;
class MVContainerObject;
class MVDataProviderClient;
class MVDirectory;
class MVFileDescriptor;
class MVFrame;
class MVFrameColumn;
class MVLDB;
class MVUniverseInfo;
class MVUserUniverseManager;

class LXQuery : public MVBaseObject {
public:
    // A new query on a universe; the identifier is copied.
    LXQuery(MVBusClient* busClient, MVUniqueUniverseID universeId, LXOptions* options);
    // A query to be opened from a file; the identifier is empty.
    LXQuery(MVBusClient* busClient, LXOptions* options);
    // Closes (releasing the providers, dropping uncommitted changes) whatever the
    // closed flag says.
    ~LXQuery() override;

    LXQuery(const LXQuery&) = delete;
    LXQuery& operator=(const LXQuery&) = delete;

    // Allocated through the foundation heap; null when it is exhausted.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;

    // Accessors.
    MVBool IsModified() const { return m_bModified; }
    MVBool IsNew() const { return m_bNewFile; }
    MVString GetDomainName() const { return m_domain; }
    MVString GetUniverseName() const { return m_universe; }
    MVString GetUniverseDescription() const { return m_universeDescription; }
    MVString GetName() const { return m_name; }
    MVString GetComment() const { return m_comment; }
    void SetComment(const MVString& comment);
    MVString GetAuthor() const { return m_author; }
    MVString GetLastUser() const { return m_lastUser; }
    MVDateTime GetCreationDate() const { return m_created; }
    MVDateTime GetLastModified() const { return m_lastModified; }
    MVUniqueUniverseID GetUniverseID() const { return m_universeId; }
    MVDataProviderClient* GetDataProvider() const { return m_pDataProvider; }
    MVLDB* GetResultDatabase() const { return m_pResultDatabase; }
    MVBool IsClosed() const { return m_bClosed; }
    MVBaseObject* GetResourceObject() const { return m_pResourceObject; }

    // Binding to a query file. Each returns 0 or a result code; a failed bind leaves
    // what was opened so far in the object, for the caller's close.
    int Create(MVDirectory* root, MVString name, MVString comment);
    int Open(MVDirectory* root, MVString domain, MVString universe, MVString name,
             long providerKind, MVBool mustExist);
    // Binds a query file of a folder for reading its header only.
    int Open(MVDirectory* folder, MVString name, long unused = 0);
    int CreateWithParameter(MVDirectory* folder, MVString name, long providerKind,
                            MVString parameter, MVUniqueUniverseID universeId, long number);
    int Close(int releaseProviders, int keepChanges);

    // The universe manager's entry for the query's universe (its names are copied into
    // the query), or null.
    MVUniverseInfo* ResolveUniverse();
    // Shows the properties dialog of the query (and of the range, when one is given).
    int ShowProperties(unsigned long rangeId);

    // The query file.
    int OpenContainer();
    int CloseContainer(int keepChanges);
    int OpenProviderStorage();
    int OpenResultStorage();
    int WriteHeader();
    int ReadHeader();
    int WriteResource(MVBaseObject* object);
    int ReadResource();
    // With commitMeanwhile, the container's durable commit runs on while the caller goes
    // on with work that does not touch the query file; FinishSave then waits for it.
    int Save(bool commitMeanwhile = false);
    // 0 once the last save is durable, 517 when its commit failed (waiting for a commit
    // still running); 0 for a save that committed at once.
    int FinishSave();

    // The data provider and the result database.
    int OpenResultDatabase();
    int ObtainDataProvider(long kind);
    int DefineDataProvider(int flag);
    int Edit();
    int Refresh();
    int ResolveProviderVariables();

    // Cube frames.
    short GetNumberOfCubes();
    int GetCubeCount();
    MVSuccess CreateCubeFrame(MVLDB* database, short cubeIndex, MVFrame*& frame);
    MVSuccess DeleteCubeFrame(MVLDB* database, MVString& frameName);
    int PrepareCube(unsigned cubeIndex);
    MVFrame* GetCurrentFrame() const { return m_pCurrentFrame; }
    const MVArrayMVString& GetColumnHeaders() const { return m_columnHeaders; }
    unsigned GetRowCount() const { return m_nRowCount; }
    unsigned GetColumnCount() const { return m_nColumnCount; }
    const MVArrayULong& GetCubeColumnCounts() const { return m_cubeColumnCounts; }

    // Writing the result into the workbook.
    int OutputToExcel(int newRange);
    int DecideStrategy(unsigned cubeIndex, unsigned cubeCount, unsigned rows, unsigned columns,
                       int newArea);

    // The typed column writers over a frame column, on the query's sheet: 0, or 11
    // after an Excel error.
    int WriteLongColumn(LXExcelObject& written, SHORT firstRow, SHORT firstColumn,
                        unsigned columnIndex, unsigned rowCount, MVFrameColumn* column);
    int WriteUnsignedColumn(LXExcelObject& written, SHORT firstRow, SHORT firstColumn,
                            unsigned columnIndex, unsigned rowCount, MVFrameColumn* column);
    int WriteDoubleColumn(LXExcelObject& written, SHORT firstRow, SHORT firstColumn,
                          unsigned columnIndex, unsigned rowCount, MVFrameColumn* column);
    int WriteTimeColumn(LXExcelObject& written, SHORT firstRow, SHORT firstColumn,
                        unsigned columnIndex, unsigned rowCount, MVFrameColumn* column);
    int WriteDateColumn(LXExcelObject& written, SHORT firstRow, SHORT firstColumn,
                        unsigned columnIndex, unsigned rowCount, MVFrameColumn* column);
    int WriteDateTimeColumn(LXExcelObject& written, SHORT firstRow, SHORT firstColumn,
                            unsigned columnIndex, unsigned rowCount, MVFrameColumn* column);
    int WriteTextColumn(LXExcelObject& written, SHORT firstRow, SHORT firstColumn,
                        unsigned columnIndex, unsigned rowCount, MVFrameColumn* column);
    // The writer of the column's data type.
    int WriteColumn(LXExcelObject& written, SHORT firstRow, SHORT firstColumn,
                    unsigned columnIndex, unsigned rowCount, MVFrameColumn* column);

protected:
    // The session's universe manager, or null when the bus client has no session.
    MVUserUniverseManager* GetUniverseManager() const;
    // Binds the query file of the name in the folder (507 when none can be had).
    int BindQueryFile(MVDirectory* folder);
    // Folders of the domain and the universe under the root; with create, missing ones
    // are made.
    int BindFolders(MVDirectory* root, MVBool create);
    // Container, "LDB" storage, result database, "#DP#1" storage, data provider.
    int OpenAll(long providerKind);
    // The object of that name: created in a new file when it is not there yet,
    // opened otherwise.
    MVContainerObject* TakeObject(const char* name);
    // Releases the data provider, then the result database (the first two steps of
    // Close): 0, 523, 511 or 204.
    int ReleaseProviders();
    // Deletes the object read from "RESSOURCE", when the query holds one.
    void FreeResourceObject();

public:
    // Fields in the system's order (pointers are not owned unless said).
    LXOptions* m_pOptions;
    MVFileDescriptor* m_pQueryFile;  // owned
    MVBusClient* m_pBusClient;
    MVLDB* m_pResultDatabase;
    MVDataProviderClient* m_pDataProvider;
    MVFrame* m_pCurrentFrame;
    MVArrayMVString m_columnHeaders;
    unsigned m_nRowCount;
    unsigned m_nColumnCount;
    MVUniqueUniverseID m_universeId;
    MVDirectory* m_pDomainFolder;    // owned
    MVDirectory* m_pUniverseFolder;  // owned
    MVContainer* m_pContainer;
    MVContainer* m_pProviderStorage;
    MVContainer* m_pResultStorage;
    MVContainerObject* m_pCurrentObject;
    MVBool m_bModified;
    MVString m_name;
    MVString m_comment;
    MVString m_domain;
    MVString m_universe;
    MVString m_universeDescription;
    MVString m_author;
    MVString m_lastUser;
    MVDateTime m_created;
    MVDateTime m_lastModified;
    MVBool m_bNewFile;
    MVArrayULong m_cubeColumnCounts;
    QueryPropertiesStruct m_rangeProperties;
    LXExcelObject m_range;
    LXExcelObject m_resultRange;
    LXExcelObject m_oldRange;
    LXExcelObject m_sheet;
    unsigned m_nAreaCount;
    unsigned m_nCubeCount;
    int m_nNewRange;
    LXExcelObject m_propertiesSheet;
    long m_lParameterNumber;
    MVString m_providerParameter;
    MVBaseObject* m_pResourceObject;
    MVBool m_bEmptyTarget;
    MVBool m_bClosed;
    // The resource object was read from the file and is the query's to delete.
    bool m_bOwnsResource;
    // A save's commit still running (Save with commitMeanwhile), and the last save's
    // outcome once it has ended.
    bool m_bCommitPending = false;
    int m_nCommitResult = 0;
};
