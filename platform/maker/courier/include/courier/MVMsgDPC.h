// The data-provider message: creates a query's data-provider client on a new storage,
// opens one from a stored storage, or releases it. The data-provider type is the
// message's name: "DPQTC" normally, "DPC" when the caller asks for it.
#pragma once

#include <conduit/Message.h>
#include <win32/types.h>

class MVContainer;
class MVDataProviderClient;

#define MVDP_TYPE_DPQTC "DPQTC"
#define MVDP_TYPE_DPC "DPC"

class MVMsgDPC : public MVMsgDyn {
public:
    enum { Create = 1, Open = 2, Release = 3 };

    explicit MVMsgDPC(MVBusClient* client = nullptr, const char* type = MVDP_TYPE_DPQTC)
        : MVMsgDyn(client, type ? type : MVDP_TYPE_DPQTC) {}
    ~MVMsgDPC() override {}

    // The reply of Create and Open; what Release gives back.
    MVDataProviderClient* GetDataProviderClient() const { return m_pClient; }
    void SetDataProviderClient(MVDataProviderClient* client) { m_pClient = client; }

    LONG m_lCommand = 0;
    // The provider's storage ("#DP#1" of a query file) for Create and Open.
    MVContainer* m_pStorage = nullptr;

private:
    MVDataProviderClient* m_pClient = nullptr;
};
