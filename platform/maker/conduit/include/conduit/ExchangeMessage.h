// The "HN" message: command 1 opens the document-exchange connection and replies with
// the exchange object; command 2 closes that object's connection; command 3, with no
// object, ends the exchange service's side.
#pragma once

#include <conduit/Message.h>
#include <win32/types.h>

class MVDocExchange;

class MVMsgHN : public MVMsgDyn {
public:
    enum { Open = 1, Close = 2, CloseService = 3 };

    explicit MVMsgHN(MVBusClient* client = nullptr) : MVMsgDyn(client, "HN") {}

    LONG m_lCommand = 0;
    LONG m_lReserved = 0;
    MVDocExchange* m_pExchange = nullptr;
};
