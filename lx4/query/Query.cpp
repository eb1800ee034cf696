// LXQuery's life cycle: construction, the four ways of binding the object to a query
// file (create, open, open by folder, create with a parameter), closing with every
// handle given back, the universe look-up and the properties call.
#include "lx4/query/Query.h"

#include "lx4/dialogs/PropertiesDialog.h"

#include <compound/MVContainer.h>
#include <conduit/BusClient.h>
#include <conduit/Session.h>
#include <lathe/MVUniverseInfo.h>
#include <lathe/MVUserUniverseManager.h>
#include <plinth/MVAlloc.h>
#include <plinth/MVFileManager.h>

namespace {

// The folder of a universe that belongs to no domain.
const char kOwnFolder[] = ".";

}  // namespace

// Being noexcept, this operator may return null; the new expression then skips the constructor and
// yields null, so code that makes a query has to test the pointer.
void* LXQuery::operator new(size_t size) noexcept { return MVAlloc(size); }

void LXQuery::operator delete(void* block) noexcept { MVFree(block); }

// The delegated constructor runs to its end first, giving the fields their starting values; only
// then does the body replace the empty identifier.
LXQuery::LXQuery(MVBusClient* busClient, MVUniqueUniverseID universeId, LXOptions* options)
    : LXQuery(busClient, options)
{
    m_universeId = universeId;
}

LXQuery::LXQuery(MVBusClient* busClient, LXOptions* options)
    : MVBaseObject(1),
      m_pOptions(options),
      m_pQueryFile(nullptr),
      m_pBusClient(busClient),
      m_pResultDatabase(nullptr),
      m_pDataProvider(nullptr),
      m_pCurrentFrame(nullptr),
      m_nRowCount(0),
      m_nColumnCount(0),
      m_pDomainFolder(nullptr),
      m_pUniverseFolder(nullptr),
      m_pContainer(nullptr),
      m_pProviderStorage(nullptr),
      m_pResultStorage(nullptr),
      m_pCurrentObject(nullptr),
      m_bModified(0),
      m_bNewFile(1),
      m_nAreaCount(0),
      m_nCubeCount(0),
      m_nNewRange(0),
      m_lParameterNumber(0),
      // Nothing was read from "RESSOURCE" yet; the stored value is never dereferenced.
      m_pResourceObject(reinterpret_cast<MVBaseObject*>(intptr_t(-1))),
      m_bEmptyTarget(0),
      m_bClosed(0),
      m_bOwnsResource(false)
{
}

LXQuery::~LXQuery()
{
    // Providers are released and changes dropped. The result is ignored, since a destructor has no
    // caller to give it to.
    Close(1, 0);
    FreeResourceObject();
}

void LXQuery::SetComment(const MVString& comment)
{
    m_comment = comment;
    m_bModified = 1;
}

MVUserUniverseManager* LXQuery::GetUniverseManager() const
{
    // Both the bus client and its session may be missing; either case ends as null, so callers
    // test only the manager.
    MVSession* session = m_pBusClient != nullptr ? m_pBusClient->GetSession() : nullptr;
    return session != nullptr ? session->GetUniverseManager() : nullptr;
}

int LXQuery::BindQueryFile(MVDirectory* folder)
{
    MVFileManager* files = MVFileManager::Instance();
    m_pQueryFile = files->GetFileDescriptor(folder, m_name, MV_FILE_QUERY);
    if (m_pQueryFile == nullptr)
        return 507;
    // Recorded before a container is opened, because opening one can make the file. The flag
    // therefore keeps telling whether the file existed at binding time, even after it has been
    // created.
    m_bNewFile = !files->FileExists(m_pQueryFile);
    return 0;
}

int LXQuery::BindFolders(MVDirectory* root, MVBool create)
{
    MVFileManager* files = MVFileManager::Instance();
    // The code tells which attempt failed: 505 when the folders were to be made, 506 when they had
    // to be there already. It is the same for the domain and the universe folder.
    int missing = create ? 505 : 506;
    m_pDomainFolder = files->CreateDirectory(root, m_domain, create);
    if (m_pDomainFolder == nullptr)
        return missing;
    // The universe folder lies inside the domain folder, so the order is fixed. If this step
    // fails, m_pDomainFolder stays set and Close gives it back.
    m_pUniverseFolder = files->CreateDirectory(m_pDomainFolder, m_universe, create);
    if (m_pUniverseFolder == nullptr)
        return missing;
    return 0;
}

int LXQuery::OpenAll(long providerKind)
{
    // Each step runs only while the result is still 0, so the code returned is that of the first
    // failure. Should the result database fail, for instance, neither the provider storage nor the
    // provider is tried, and what is already open waits for Close.
    int result = OpenContainer();
    if (result == 0)
        result = OpenResultStorage();
    if (result == 0)
        result = OpenResultDatabase();
    if (result == 0)
        result = OpenProviderStorage();
    if (result == 0)
        result = ObtainDataProvider(providerKind);
    return result;
}

int LXQuery::Create(MVDirectory* root, MVString name, MVString comment)
{
    if (root == nullptr)
        return 308;
    m_name = name;
    m_comment = comment;
    MVSession* session = m_pBusClient != nullptr ? m_pBusClient->GetSession() : nullptr;
    if (session == nullptr)
        return 302;
    MVUserUniverseManager* universes = session->GetUniverseManager();
    // A missing manager and an identifier the manager does not know both end as -2.
    MVUniverseInfo* universe =
        universes != nullptr ? universes->GetUniverseInfo(m_universeId) : nullptr;
    if (universe == nullptr)
        return -2;
    if (!m_universeId.IsValid())
        return 8;

    // The names are copied before BindFolders, which builds its two folders from m_domain and
    // m_universe. A universe without a domain gets "." as its domain folder name, so with the
    // universe name Sales the folders asked for are "." and, inside it, Sales.
    m_domain = universe->GetDomainName();
    if (m_domain.IsEmpty())
        m_domain = kOwnFolder;
    m_universe = universe->GetUniverseName();
    m_universeDescription = universe->GetDescription();
    int result = BindFolders(root, TRUE);
    if (result == 0)
        result = BindQueryFile(m_pUniverseFolder);
    if (result == 0)
        result = OpenAll(0);
    if (result != 0)
        return result;

    // The file may exist by now, but m_bNewFile still holds the answer from before OpenAll, so a
    // query just created counts as modified.
    if (m_bNewFile)
        m_bModified = 1;
    m_author = m_lastUser = session->GetUserName();
    m_created = m_lastModified = MVDateTime::Now();
    WriteResource(nullptr);
    return 0;
}

int LXQuery::Open(MVDirectory* root, MVString domain, MVString universe, MVString name,
                  long providerKind, MVBool mustExist)
{
    if (root == nullptr)
        return 308;
    MVSession* session = m_pBusClient != nullptr ? m_pBusClient->GetSession() : nullptr;
    if (session == nullptr)
        return 302;
    m_name = name;
    m_domain = domain;
    m_universe = universe;

    // mustExist is turned round into the create flag: when it is set, no folder is made and a
    // missing one gives 506; when it is 0, missing folders are made and a failure gives 505.
    int result = BindFolders(root, !mustExist);
    if (result == 0)
        result = BindQueryFile(m_pUniverseFolder);
    if (result != 0)
        return result;
    // A missing file is refused before the container would make it.
    if (m_bNewFile && mustExist)
        return 309;
    result = OpenAll(providerKind);
    if (result == 0)
        result = ReadHeader();
    if (result != 0)
        return result;

    if (m_bNewFile)
        m_bModified = 1;
    m_lastUser = session->GetUserName();
    ReadResource();
    return 0;
}

int LXQuery::Open(MVDirectory* folder, MVString name, long /*unused*/)
{
    if (folder == nullptr)
        return 308;
    m_name = name;
    int result = BindQueryFile(folder);
    if (result != 0)
        return result;
    // Only a header is read here: a file that is not there is not made.
    if (m_bNewFile)
        return 309;
    // Only the container is opened, not the storages, result database or data provider that
    // OpenAll would add.
    result = OpenContainer();
    if (result == 0)
        result = ReadHeader();
    if (result != 0)
        return result;
    // Comes after ReadHeader and looks up whatever identifier the query holds by then. A null
    // answer also covers a missing bus client, session or manager, so those cases give 508 here
    // and not 302.
    if (ResolveUniverse() == nullptr)
        return 508;
    MVSession* session = m_pBusClient != nullptr ? m_pBusClient->GetSession() : nullptr;
    if (session == nullptr)
        return 302;
    m_lastUser = session->GetUserName();
    if (m_bNewFile)
        m_bModified = 1;
    ReadResource();
    return 0;
}

int LXQuery::CreateWithParameter(MVDirectory* folder, MVString name, long providerKind,
                                 MVString parameter, MVUniqueUniverseID universeId, long number)
{
    if (folder == nullptr)
        return 308;
    m_name = name;
    m_providerParameter = parameter;
    int result = BindQueryFile(folder);
    // No folders are bound in this form: the file lies directly in the caller's folder, so
    // m_pDomainFolder and m_pUniverseFolder are left untouched.
    if (result == 0)
        result = OpenAll(providerKind);
    if (result != 0)
        return result;

    m_universeId = universeId;
    m_lParameterNumber = number;
    // The session is looked up only after OpenAll, unlike in Create, so a 302 from here leaves an
    // open container and provider for the caller's Close.
    MVSession* session = m_pBusClient != nullptr ? m_pBusClient->GetSession() : nullptr;
    if (session == nullptr)
        return 302;
    m_author = m_lastUser = session->GetUserName();
    m_created = m_lastModified = MVDateTime::Now();
    WriteResource(nullptr);
    if (m_bNewFile)
        m_bModified = 1;
    // The provider's definition is the last step and its code becomes the result, so a failure can
    // be returned after the resource has been written.
    return DefineDataProvider(0);
}

int LXQuery::Close(int releaseProviders, int keepChanges)
{
    // Every step runs whatever the one before it gave: a provider that refuses to go
    // must not keep the file open nor the folders out. The first failure is the result.
    int result = 0;
    // The providers go before the container is closed. With releaseProviders at 0 they are left
    // alone and the result starts from the container's close.
    if (releaseProviders)
        result = ReleaseProviders();
    if (m_pContainer != nullptr) {
        int closed = CloseContainer(keepChanges);
        if (result == 0)
            result = closed;
    }

    MVFileManager* files = MVFileManager::Instance();
    int givenBack = 0;
    // The universe folder is given back before the domain folder that contains it, the reverse of
    // BindFolders.
    if (m_pUniverseFolder != nullptr) {
        if (!files->DestroyDirectory(m_pUniverseFolder))
            givenBack = 200;
        // Cleared even when the manager refused, so a second Close never hands the same descriptor
        // back twice.
        m_pUniverseFolder = nullptr;
    }
    if (m_pDomainFolder != nullptr) {
        if (!files->DestroyDirectory(m_pDomainFolder))
            givenBack = 200;
        m_pDomainFolder = nullptr;
    }
    if (m_pQueryFile != nullptr) {
        if (!files->DestroyFileDescriptor(m_pQueryFile))
            givenBack = 200;
        m_pQueryFile = nullptr;
    }
    // A 200 from the folders or the file counts only if nothing failed earlier: 511 from the
    // providers followed by a refused folder gives 511, while a refused folder alone gives 200. In
    // both cases m_bClosed stays 0.
    if (result == 0)
        result = givenBack;
    // Closed only when nothing is left: a later close (the destructor's) tries again.
    if (result == 0)
        m_bClosed = 1;
    return result;
}

MVUniverseInfo* LXQuery::ResolveUniverse()
{
    if (m_pBusClient == nullptr)
        return nullptr;
    MVUserUniverseManager* universes = GetUniverseManager();
    if (universes == nullptr)
        return nullptr;
    MVUniverseInfo* universe = nullptr;
    // EndUse is called only after a BeginUse that succeeded; a refused BeginUse leaves universe
    // null and the query's names unchanged.
    if (universes->BeginUse(m_pBusClient)) {
        universe = universes->GetUniverseInfo(m_universeId);
        universes->EndUse();
    }
    if (universe == nullptr)
        return nullptr;
    // Overwrites the names the query held. An empty domain name stays empty here, without the "."
    // that Create puts in its place.
    m_domain = universe->GetDomainName();
    m_universe = universe->GetUniverseName();
    m_universeDescription = universe->GetDescription();
    return universe;
}

int LXQuery::ShowProperties(unsigned long rangeId)
{
    // The dialog's tabs write their changes back themselves, on OK only.
    LXPropertyDialog dialog(this, rangeId);
    // Returns once the dialog is closed. Its outcome is not passed on: the caller gets 0 whether
    // the user confirmed or cancelled.
    dialog.RunModal();
    return 0;
}
