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
    // Read straight into the database's memory: a large image is copied once.
    const unsigned long size = object->GetSize();
    MVLDB* ldb = MVLDB::Open(size, [&](void* into) { return bool(object->ReadBytes(0, into, size)); });
    storage->ReleaseObject(object);
    return ldb;
}

// The image object's write stream, opened only when the first bytes of the image
// come: an image that cannot be made leaves the one stored before as it was (opening
// a write stream empties the object).
class ImageStream : public MVOutputStream {
public:
    explicit ImageStream(MVContainer* storage) : m_storage(storage) {}
    MVSuccess WriteNBytes(const void* from, unsigned long count) override
    {
        if (!m_out) {
            MVString name(kImageObject);
            if (!m_object)
                m_object = m_storage->HasObject(name) ? m_storage->OpenObject(name) : m_storage->CreateObject(name);
            if (!m_object || !(m_out = m_object->GetWriteStream()))
                return MVSuccess(0);
        }
        return m_out->WriteNBytes(from, count);
    }
    // Stores what was written; fails when nothing was.
    bool Finish()
    {
        bool ok = m_out != nullptr;
        if (m_out)
            ok = (bool)m_object->ReleaseStream(m_out) && ok;
        if (m_object)
            ok = (bool)m_storage->ReleaseObject(m_object) && ok;
        m_out = nullptr;
        m_object = nullptr;
        return ok;
    }
    ~ImageStream() override { Finish(); }

private:
    MVContainer* m_storage;
    MVContainerObject* m_object = nullptr;
    MVOutputStream* m_out = nullptr;
};

bool SaveInto(MVContainer* storage, MVLDB* ldb)
{
    // The image as it lies in memory goes straight into the object: a large result is
    // not copied on the way.
    unsigned long size = 0;
    if (const void* image = ldb->GetImage(size)) {
        MVString name(kImageObject);
        MVContainerObject* object = storage->HasObject(name) ? storage->OpenObject(name) : storage->CreateObject(name);
        if (!object)
            return false;
        bool ok = (bool)object->WriteBytes(image, size);
        return (bool)storage->ReleaseObject(object) && ok;
    }
    ImageStream out(storage);
    bool ok = (bool)ldb->Save(out);
    return out.Finish() && ok;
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
