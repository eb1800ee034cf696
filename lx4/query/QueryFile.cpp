// The query file: the container over the ".lxy" file, its storages "#DP#1" and "LDB",
// the objects "HEADER" and "RESSOURCE" behind the "LX Format V4.0" archive header,
// and saving, which writes only a query that changed.
#include "lx4/query/Query.h"

#include <cellar/MVLDB.h>
#include <compound/MVContainer.h>
#include <conduit/BusClient.h>
#include <courier/MVDataProviderClient.h>
#include <easel/GUI.h>
#include <herald/MVMsgRes.h>
#include <larder/MVResource.h>
#include <plinth/MVArchive.h>
#include <plinth/MVFileManager.h>

namespace {

const char kHeaderObject[] = "HEADER";
const char kResourceObject[] = "RESSOURCE";
const char kProviderStorage[] = "#DP#1";
const char kResultStorage[] = "LDB";

// The header that tags both objects; a stream without exactly this header is not a
// query's.
MVVersionInfo FormatDescriptor()
{
    return MVVersionInfo("V4.0", "LX Format V4.0", 1.0);
}

// The query's header items, read into a copy so that a damaged header changes nothing.
struct HeaderItems {
    MVString comment, author, lastUser;
    MVDateTime created, lastModified;
    MVUniqueUniverseID universeId;
};

// Hands the current object back to its container; the query then holds none.
void GiveBack(MVContainer* container, MVContainerObject*& current)
{
    container->ReleaseObject(current);
    current = nullptr;
}

// Writes an object's stream behind the format's archive header and hands the stream
// back; false when the archive or the container failed.
template <class Write>
bool WriteArchived(MVContainerObject* object, MVOutputStream* stream, Write write)
{
    bool written;
    {
        MVVersionInfo descriptor = FormatDescriptor();
        MVArchiveOut archive(stream, descriptor);
        write(archive);
        written = !archive.HasFailed();
        archive.Close();
    }
    MVSuccess stored = object->ReleaseStream(stream);
    return written && stored;
}

// Reads an object's stream behind the format's archive header and hands the stream
// back: 10 for a stream without that header, else what the reading gives.
template <class Read>
int ReadArchived(MVContainerObject* object, MVInputStream* stream, Read read)
{
    int result = 0;
    {
        MVVersionInfo descriptor = FormatDescriptor();
        MVArchiveIn archive(stream, descriptor);
        if (!archive.IsOpen()) {
            result = 10;
        } else {
            result = read(archive);
        }
        archive.Close();
    }
    object->ReleaseStream(stream);
    return result;
}

}  // namespace

int LXQuery::OpenContainer()
{
    if (m_pContainer != nullptr)
        return -1;
    m_pContainer = MVContainer::Open(m_pQueryFile, MV_CNT_READWRITE, 0, 1);
    return m_pContainer != nullptr ? 0 : 512;
}

int LXQuery::CloseContainer(int keepChanges)
{
    if (m_pContainer == nullptr)
        return 311;
    FinishSave();
    // A new file that was never saved holds no header once its changes are dropped: it
    // is removed with them, or its name would be taken by a file no query can open.
    bool unsaved = false;
    if (!keepChanges) {
        m_pContainer->Discard();
        unsaved = m_bNewFile && !m_pContainer->HasObject(kHeaderObject);
    }
    MVSuccess closed = m_pContainer->Close();
    // The container is gone with everything it handed out, closed or not.
    m_pContainer = nullptr;
    m_pProviderStorage = nullptr;
    m_pResultStorage = nullptr;
    m_pCurrentObject = nullptr;
    if (closed && unsaved && m_pQueryFile != nullptr)
        MVFileManager::Instance()->DeleteFile(m_pQueryFile);
    return closed ? 0 : 205;
}

static MVContainer* TakeStorage(MVContainer* container, MVBool newFile, const char* name)
{
    if (container == nullptr)
        return nullptr;
    return newFile ? container->CreateStorage(name) : container->OpenStorage(name);
}

int LXQuery::OpenProviderStorage()
{
    if (m_pProviderStorage != nullptr)
        return -1;
    m_pProviderStorage = TakeStorage(m_pContainer, m_bNewFile, kProviderStorage);
    if (m_pProviderStorage == nullptr)
        return m_bNewFile ? 512 : 513;
    return 0;
}

int LXQuery::OpenResultStorage()
{
    if (m_pResultStorage != nullptr)
        return -1;
    m_pResultStorage = TakeStorage(m_pContainer, m_bNewFile, kResultStorage);
    if (m_pResultStorage == nullptr)
        return m_bNewFile ? 512 : 513;
    return 0;
}

MVContainerObject* LXQuery::TakeObject(const char* name)
{
    if (m_pContainer == nullptr)
        return nullptr;
    // A new file's objects are created by their first write; a second save of the same
    // new query opens what the first one made.
    if (m_bNewFile && !m_pContainer->HasObject(name))
        return m_pContainer->CreateObject(name);
    return m_pContainer->OpenObject(name);
}

int LXQuery::WriteHeader()
{
    int missing = m_bNewFile ? 514 : 515;
    m_pCurrentObject = TakeObject(kHeaderObject);
    if (m_pCurrentObject == nullptr)
        return missing;
    MVContainerObject* object = m_pCurrentObject;
    if (m_pBusClient == nullptr || m_pBusClient->GetSession() == nullptr) {
        GiveBack(m_pContainer, m_pCurrentObject);
        return 302;
    }
    MVOutputStream* stream = object->GetWriteStream();
    if (stream == nullptr) {
        GiveBack(m_pContainer, m_pCurrentObject);
        return missing;
    }
    bool saved = WriteArchived(object, stream, [&](MVArchiveOut& archive) {
        archive << m_comment << m_author << m_lastUser;
        archive << m_created << m_lastModified;
        archive << m_universeId;
    });
    GiveBack(m_pContainer, m_pCurrentObject);
    // A header that did not reach the container must not pass for saved.
    return saved ? 0 : missing;
}

int LXQuery::ReadHeader()
{
    int missing = m_bNewFile ? 514 : 515;
    m_pCurrentObject = TakeObject(kHeaderObject);
    if (m_pCurrentObject == nullptr)
        return missing;
    MVContainerObject* object = m_pCurrentObject;
    // A header made just now for a new file holds nothing yet: the query keeps its own
    // values until its first save writes them.
    if (m_bNewFile && object->GetSize() == 0) {
        GiveBack(m_pContainer, m_pCurrentObject);
        return 0;
    }
    MVInputStream* stream = object->GetReadStream();
    if (stream == nullptr) {
        GiveBack(m_pContainer, m_pCurrentObject);
        return missing;
    }
    int result = ReadArchived(object, stream, [&](MVArchiveIn& archive) {
        HeaderItems items;
        archive >> items.comment >> items.author >> items.lastUser;
        archive >> items.created >> items.lastModified;
        archive >> items.universeId;
        // Damaged bytes after a good header are refused like a foreign header.
        if (archive.HasFailed())
            return 10;
        m_comment = items.comment;
        m_author = items.author;
        m_lastUser = items.lastUser;
        m_created = items.created;
        m_lastModified = items.lastModified;
        m_universeId = items.universeId;
        return 0;
    });
    GiveBack(m_pContainer, m_pCurrentObject);
    return result;
}

int LXQuery::WriteResource(MVBaseObject* resource)
{
    if (m_pContainer == nullptr)
        return 311;
    int missing = m_bNewFile ? 512 : 513;
    m_pCurrentObject = TakeObject(kResourceObject);
    if (m_pCurrentObject == nullptr)
        return missing;
    MVContainerObject* object = m_pCurrentObject;
    MVOutputStream* stream = object->GetWriteStream();
    if (stream == nullptr) {
        GiveBack(m_pContainer, m_pCurrentObject);
        return missing;
    }
    bool saved = WriteArchived(object, stream, [&](MVArchiveOut& archive) { archive.WriteObject(resource); });
    GiveBack(m_pContainer, m_pCurrentObject);
    // The object written stays its caller's.
    FreeResourceObject();
    m_pResourceObject = resource;
    return saved ? 0 : missing;
}

int LXQuery::ReadResource()
{
    if (m_pContainer == nullptr)
        return 311;
    if (!m_pContainer->HasObject(kResourceObject))
        return 522;
    m_pCurrentObject = m_pContainer->OpenObject(kResourceObject);
    if (m_pCurrentObject == nullptr)
        return 522;
    MVContainerObject* object = m_pCurrentObject;
    MVInputStream* stream = object->GetReadStream();
    if (stream == nullptr) {
        GiveBack(m_pContainer, m_pCurrentObject);
        return 522;
    }
    int result = ReadArchived(object, stream, [&](MVArchiveIn& archive) {
        // Only a resource is taken: a file must not make the add-in build an object of
        // whatever class it names. An object of another class fails the archive before
        // it is made.
        MVBaseObject* resource = archive.ReadObject(MV_RUNTIME_CLASS(MVResource));
        FreeResourceObject();
        m_pResourceObject = archive.HasFailed() ? nullptr : resource;
        m_bOwnsResource = m_pResourceObject != nullptr;
        return archive.HasFailed() ? 10 : 0;
    });
    GiveBack(m_pContainer, m_pCurrentObject);
    return result;
}

void LXQuery::FreeResourceObject()
{
    if (m_bOwnsResource)
        delete m_pResourceObject;
    m_bOwnsResource = false;
}

int LXQuery::Save(bool commitMeanwhile)
{
    if (!m_bModified)
        return 0;
    // A commit of an earlier save still running is over before anything is written.
    FinishSave();
    m_nCommitResult = 0;
    MVEnableScreenUpdate(FALSE);
    int result = WriteHeader();
    if (result != 0) {
        MVEnableScreenUpdate(TRUE);
        return result;
    }
    MVMsgRes store(m_pBusClient, "LDB", 0);
    store.SetCommand(MVMsgRes::Save);
    store.SetStorage(m_pResultStorage);
    store.SetLDB(m_pResultDatabase);
    if (!MVBusSend(m_pBusClient, &store)) {
        MVEnableScreenUpdate(TRUE);
        return 516;
    }
    if (m_pDataProvider != nullptr && !m_pDataProvider->StoreIntoStorage()) {
        MVEnableScreenUpdate(TRUE);
        return 516;
    }
    // Cleared before the commit: a failed commit leaves the flag clear.
    m_bModified = 0;
    if (m_pContainer == nullptr) {
        result = 517;
    } else if (commitMeanwhile) {
        // Fails here only when the commit had to run at once and failed.
        result = m_pContainer->BeginCommit() ? 0 : 517;
        m_bCommitPending = result == 0;
    } else {
        result = m_pContainer->Commit() ? 0 : 517;
    }
    MVEnableScreenUpdate(TRUE);
    return result;
}

int LXQuery::FinishSave()
{
    if (m_bCommitPending) {
        m_bCommitPending = false;
        m_nCommitResult = m_pContainer != nullptr && m_pContainer->EndCommit() ? 0 : 517;
    }
    return m_nCommitResult;
}
