// The "SESSION" message: command 1 logs in (user, password, session mode and two
// further values), command 2 closes the session it carries. A login's reply is the
// session the handler sets on the bus client.
#pragma once

#include <conduit/Message.h>
#include <plinth/MVString.h>
#include <win32/types.h>

class MVSession;

class MVMsgSession : public MVMsgDyn {
public:
    enum { Login = 1, Close = 2 };

    explicit MVMsgSession(MVBusClient* client = nullptr) : MVMsgDyn(client, "SESSION") {}

    LONG m_lCommand = 0;
    LONG m_lReserved1 = 0;
    MVSession* m_pSession = nullptr;
    LONG m_lReserved2 = 0;
    MVString m_user;
    MVString m_password;
    LONG m_lMode = 1;
    LONG m_lValue1 = 0;
    LONG m_lValue2 = 0;
};
