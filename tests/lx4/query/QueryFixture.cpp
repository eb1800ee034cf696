// The query tests' fixture: the home, the login, the query folder and the test data
// provider's bus handlers (and a local-database handler when the query system has none).
#include "QueryFixture.h"

#include <plinth/MVMemory.h>

#include <vector>

namespace querytest {

// One script is shared by the fixture, the bus handlers and every TestProvider. It is built on
// first use and returned by reference, so a change made by a case is seen at once by the provider.
Script& TheScript()
{
    static Script script;
    return script;
}

namespace {

// Save and Open in HandleLDB must use the same object name, or a stored database would be reopened
// as a new one.
const char kImage[] = "IMAGE";

// Serves both provider types. The cast to MVMsgDPC is unchecked, so it may be registered only for
// types whose messages are of that class. A command it does not know is answered with false.
bool HandleProvider(MVBusClient& client, MVMsgDyn& message)
{
    auto& dpc = static_cast<MVMsgDPC&>(message);
    // Noted before the command is carried out, so a refused create or release is recorded too.
    if (dpc.m_lCommand == MVMsgDPC::Release)
        TheScript().releasedBy = dpc.GetName();
    else
        TheScript().obtainedBy = dpc.GetName();
    switch (dpc.m_lCommand) {
    case MVMsgDPC::Create:
        if (dpc.m_pStorage == nullptr)
            return false;
        // The message carries the new provider out, and it lives until a Release message brings it
        // back to be deleted. Its constructor and destructor keep the script's live count.
        dpc.SetDataProviderClient(new TestProvider(&client, dpc.m_pStorage));
        return true;
    case MVMsgDPC::Open:
        if (dpc.m_pStorage == nullptr)
            return false;
        dpc.SetDataProviderClient(new TestProvider(&client, dpc.m_pStorage));
        return true;
    case MVMsgDPC::Release:
        // A refused release leaves the provider undeleted and still counted as live.
        if (!TheScript().releaseSucceeds)
            return false;
        delete dpc.GetDataProviderClient();
        return true;
    }
    return false;
}

// A local-database handler of the test's own: the image kept in one object of the storage.
bool HandleLDB(MVBusClient&, MVMsgDyn& message)
{
    auto& res = static_cast<MVMsgRes&>(message);
    switch (res.GetCommand()) {
    case MVMsgRes::Create:
        res.SetLDB(MVLDB::Create());
        return res.GetLDB() != nullptr;
    case MVMsgRes::Open: {
        MVContainer* storage = res.GetStorage();
        if (storage == nullptr)
            return false;
        // A storage without an image is not an error: the query gets a new, empty database.
        if (!storage->HasObject(kImage)) {
            res.SetLDB(MVLDB::Create());
            return res.GetLDB() != nullptr;
        }
        MVContainerObject* object = storage->OpenObject(kImage);
        MVInputStream* in = object->GetReadStream();
        std::vector<unsigned char> bytes(object->GetSize());
        // An object of size 0 counts as read without touching the stream, and the image then stays
        // empty.
        bool read = in != nullptr && (bytes.empty() || in->ReadNBytes(bytes.data(), bytes.size()));
        MVMemory image;
        if (read && !bytes.empty())
            image.Append(bytes.data(), bytes.size());
        // The stream goes back to its object before the object goes back to the storage. Saving
        // follows the same order.
        object->ReleaseStream(in);
        storage->ReleaseObject(object);
        res.SetLDB(MVLDB::Open(image));
        return res.GetLDB() != nullptr;
    }
    // Nothing is registered here; the answer only tells whether the message carries a database.
    case MVMsgRes::Register:
    case MVMsgRes::Unregister:
        return res.GetLDB() != nullptr;
    case MVMsgRes::Release:
        delete res.GetLDB();
        return true;
    case MVMsgRes::Save: {
        MVContainer* storage = res.GetStorage();
        if (storage == nullptr || res.GetLDB() == nullptr)
            return false;
        MVMemory image;
        // The image is first built in memory, so a database that cannot be saved leaves the stored
        // object as it was.
        if (!res.GetLDB()->Save(image))
            return false;
        MVContainerObject* object =
            storage->HasObject(kImage) ? storage->OpenObject(kImage) : storage->CreateObject(kImage);
        MVOutputStream* out = object->GetWriteStream();
        // The result is kept instead of returned at once, so the stream and object are released
        // after a failed write as well.
        bool ok = out != nullptr && out->WriteNBytes(image.GetData(), image.GetSize());
        object->ReleaseStream(out);
        storage->ReleaseObject(object);
        return ok;
    }
    }
    return false;
}

}  // namespace

void QueryTest::SetUp()
{
    // Clears what the previous case set or recorded, including the live count and the pointer to
    // its variable server.
    TheScript() = Script();
    home.addUser("anna", "secret", server::AllRights());
    home.addSalesUniverse("Sales", "Shop", {"anna"});
    home.addSalesUniverse("Hidden", "Vault", {});
    home.addPersonalUniverse("anna", "Mine");
    server::InstallHandlers();
    // Registered after InstallHandlers so that the test's provider takes the place of the system's
    // for these two types.
    MVBusRegisterHandler(MVDP_TYPE_DPQTC, HandleProvider);
    MVBusRegisterHandler(MVDP_TYPE_DPC, HandleProvider);
    if (!MVBusHasHandler("LDB")) {
        MVBusRegisterHandler("LDB", HandleLDB);
        // Remembered so that TearDown removes this handler only when the fixture added it.
        m_ownLDB = true;
    }
    // The plus sign turns the lambda into a plain function pointer.
    client = MVBusCreateClient(6, 1, +[] { return 1; }, 1);
    ASSERT_NE(client, nullptr);
    MVMsgSession login(client);
    login.m_lCommand = MVMsgSession::Login;
    login.m_user = "anna";
    login.m_password = "secret";
    ASSERT_TRUE(bool(MVBusSend(client, &login)));
    ASSERT_NE(client->GetSession(), nullptr);
    m_rootPath = home.path() / "queries";
    m_root = MVFileManager::Instance()->CreateDirectory(MVString(m_rootPath.string()), TRUE);
    ASSERT_NE(m_root, nullptr);
}

void QueryTest::TearDown()
{
    // The query goes first, while its client still exists, because deleting it should release the
    // provider that the next check counts.
    delete query;
    query = nullptr;
    EXPECT_EQ(TheScript().live, 0) << "a data provider was not released";
    if (m_root != nullptr)
        MVFileManager::Instance()->DestroyDirectory(m_root);
    if (client != nullptr) {
        // TearDown also runs after a failed SetUp, so the client, the session and the folder may
        // each be missing.
        if (client->GetSession() != nullptr) {
            MVMsgSession logout(client);
            logout.m_lCommand = MVMsgSession::Close;
            logout.m_pSession = client->GetSession();
            MVBusSend(client, &logout);
        }
        MVBusDeleteClient(client, 0);
    }
    // The test's handlers are taken off before InstallHandlers puts the system's own back for
    // whatever runs next.
    MVBusRegisterHandler(MVDP_TYPE_DPQTC, {});
    MVBusRegisterHandler(MVDP_TYPE_DPC, {});
    if (m_ownLDB)
        MVBusRegisterHandler("LDB", {});
    server::InstallHandlers();
}

// Gives a default identifier when the list cannot be used or the name is not in it. EndUse is
// called only after a successful BeginUse.
MVUniqueUniverseID QueryTest::UniverseId(const std::string& name)
{
    MVUserUniverseManager* universes = client->GetSession()->GetUniverseManager();
    MVUniqueUniverseID id;
    if (!universes->BeginUse(client))
        return id;
    MVUniverseInfoList* list = universes->GetUniverseList();
    // The loop does not stop at a match, so of two universes with the same name the later one
    // wins.
    for (int i = 0; i < list->GetSize(); ++i)
        if (list->GetAt(i)->GetUniverseName() == name.c_str())
            id = list->GetUniqueIDAt(i);
    universes->EndUse();
    return id;
}

// The fixture owns the query. Each call deletes the one before, so a pointer returned earlier must
// not be used again.
LXQuery* QueryTest::CreateQuery(const std::string& universe, const std::string& name,
                                const std::string& comment)
{
    delete query;
    query = new LXQuery(client, UniverseId(universe), nullptr);
    EXPECT_EQ(query->Create(m_root, name.c_str(), comment.c_str()), 0);
    return query;
}

LXQuery* QueryTest::Reopen(const std::string& domain, const std::string& universe,
                           const std::string& name, int* result)
{
    delete query;
    query = new LXQuery(client, nullptr);
    int code = query->Open(m_root, domain.c_str(), universe.c_str(), name.c_str(), 0, TRUE);
    // With a result pointer the caller judges the code, which lets a case expect a failed open;
    // without one, anything but 0 fails the test.
    if (result != nullptr)
        *result = code;
    else
        EXPECT_EQ(code, 0);
    return query;
}

// Close must return 0 when there is a query. The object is deleted either way, and calling this
// without a query does nothing.
void QueryTest::CloseQuery(int keep)
{
    if (query != nullptr)
        EXPECT_EQ(query->Close(1, keep), 0);
    delete query;
    query = nullptr;
}

}  // namespace querytest
