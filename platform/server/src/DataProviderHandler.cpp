// The "DPQTC" and "DPC" bus handlers: create a client on a new storage, open one from
// its stored storage, release one. The clients are owned here until released.
#include "DataProvider.h"

#include <conduit/BusClient.h>
#include <courier/MVMsgDPC.h>

#include <cstdio>
#include <map>
#include <memory>

namespace server {

namespace {

std::map<MVDataProviderClient*, std::unique_ptr<DataProvider>>& Clients() {
    static std::map<MVDataProviderClient*, std::unique_ptr<DataProvider>> clients;
    return clients;
}

bool HandleDataProvider(MVBusClient& client, MVMsgDyn& message) {
    auto* msg = dynamic_cast<MVMsgDPC*>(&message);
    if (!msg)
        return false;
    switch (msg->m_lCommand) {
    case MVMsgDPC::Create:
    case MVMsgDPC::Open: {
        if (!msg->m_pStorage)
            return false;
        std::unique_ptr<DataProvider> provider(new DataProvider(&client, msg->m_pStorage, msg->GetName()));
        if (!provider)
            return false;
        if (msg->m_lCommand == MVMsgDPC::Open) {
            std::string error;
            if (!provider->Load(error)) {
                std::fprintf(stderr, "data provider: %s\n", error.c_str());
                return false;
            }
        }
        msg->SetDataProviderClient(provider.get());
        Clients()[provider.get()] = std::move(provider);
        return true;
    }
    case MVMsgDPC::Release:
        return Clients().erase(msg->GetDataProviderClient()) == 1;
    default:
        return false;
    }
}

} // namespace

void InstallDataProviderHandlers() {
    MVBusRegisterHandler(MVDP_TYPE_DPQTC, HandleDataProvider);
    MVBusRegisterHandler(MVDP_TYPE_DPC, HandleDataProvider);
}

} // namespace server
