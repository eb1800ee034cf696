// The "LDB" message handler. A database is known by the pointer handed out in the
// reply of create or open; a message carrying any other pointer fails rather than
// touch it. A storage holds the database as one object, its saved image.
#include "LocalDatabase.h"

#include <cellar/MVLDB.h>
#include <compound/MVContainer.h>
#include <conduit/BusClient.h>
#include <herald/MVMsgRes.h>

#include <map>
#include <memory>
#include <vector>

namespace server {

namespace {

// The object of an "LDB" storage that holds the database image.
const char* const kImageObject = "Image";
// The largest image held whole on its way into the storage.
constexpr unsigned long kWholeImage = 4UL * 1024 * 1024;

struct Entry {
    std::unique_ptr<MVLDB> ldb;
    MVBusClient* registeredBy = nullptr;
};

std::map<MVLDB*, Entry>& Databases()
{
    static std::map<MVLDB*, Entry> databases;
    return databases;
}

Entry* Find(MVLDB* ldb)
{
    auto it = Databases().find(ldb);
    return it == Databases().end() ? nullptr : &it->second;
}

bool Keep(MVMsgRes& msg, MVLDB* ldb)
{
    if (!ldb)
        return false;
    Databases()[ldb].ldb.reset(ldb);
    msg.m_pLDB = ldb;
    return true;
}

// Reads the saved image; a storage that holds none yet gives an empty database, as
// for a query file closed before its first save.
MVLDB* OpenFrom(MVContainer* storage)
{
    MVString name(kImageObject);
    if (!storage->HasObject(name))
        return MVLDB::Create();
    MVContainerObject* object = storage->OpenObject(name);
    if (!object)
        return nullptr;
    // Read a piece at a time straight into the database's file: a large image is never
    // held whole.
    const unsigned long size = object->GetSize();
    MVLDB* ldb = nullptr;
    object->ReadInPieces([&](const MVContainerObject::Reader& at) {
        ldb = MVLDB::Open(size, at);
        return ldb != nullptr;
    });
    storage->ReleaseObject(object);
    return ldb;
}

// The image goes a piece at a time from the database's file straight into the object:
// a large result is never held whole on the way. An image that cannot be made leaves
// the one stored before as it was.
bool SaveInto(MVContainer* storage, MVLDB* ldb)
{
    const unsigned long size = ldb->GetImageSize();
    if (size == 0)
        return false;
    MVString name(kImageObject);
    MVContainerObject* object = storage->HasObject(name) ? storage->OpenObject(name) : storage->CreateObject(name);
    if (!object)
        return false;
    bool ok;
    if (size <= kWholeImage) {
        // A small image is written in one go: making room first and filling it
        // afterwards would write it twice.
        MVMemory image;
        ok = ldb->Save(image) && object->WriteBytes(image.GetData(), image.GetSize());
    } else {
        ok = (bool)object->WriteInPieces(size, [&](MVOutputStream& into) { return bool(ldb->Save(into)); });
    }
    return (bool)storage->ReleaseObject(object) && ok;
}

} // namespace

bool HandleLocalDatabase(MVBusClient& client, MVMsgDyn& message)
{
    auto* msg = dynamic_cast<MVMsgRes*>(&message);
    if (!msg)
        return false;
    switch (msg->m_lCommand) {
    case MVMsgRes::Create:
        return Keep(*msg, MVLDB::Create());
    case MVMsgRes::Open:
        return msg->m_pStorage && Keep(*msg, OpenFrom(msg->m_pStorage));
    case MVMsgRes::Register: {
        Entry* e = Find(msg->m_pLDB);
        if (!e || e->registeredBy)
            return false;
        e->registeredBy = &client;
        return true;
    }
    case MVMsgRes::Unregister: {
        Entry* e = Find(msg->m_pLDB);
        if (!e || e->registeredBy != &client)
            return false;
        e->registeredBy = nullptr;
        return true;
    }
    case MVMsgRes::Release: {
        // A database still in use by another client stays.
        Entry* e = Find(msg->m_pLDB);
        if (!e || (e->registeredBy && e->registeredBy != &client))
            return false;
        Databases().erase(msg->m_pLDB);
        return true;
    }
    case MVMsgRes::Save: {
        Entry* e = Find(msg->m_pLDB);
        return e && msg->m_pStorage && SaveInto(msg->m_pStorage, e->ldb.get());
    }
    default:
        return false;
    }
}

} // namespace server
