// LXVariableServer: the variables library's server with two operations that store
// the whole server in the active workbook, as the Excel binary name "LXVarServer" on
// the hidden properties sheet, and read it back. The login's passwords are never
// stored.
#pragma once

#include <plinth/MVArchive.h>
#include <tally/MVVariableServer.h>

class LXVariableServer : public MVVariableServer {
    MV_DECLARE_RUNTIME(LXVariableServer)

public:
    LXVariableServer() : MVVariableServer(0) {}
    ~LXVariableServer() override {}

    // Writes the server into the active workbook; a server without variables leaves
    // the workbook as it is. Quiet: a step that fails ends the operation.
    void SerializeOut();
    // Reads the server back from the active workbook into this object (nothing is
    // read when the workbook holds no stored server).
    void SerializeIn();
};

// Reads the next object of the archive, which must be an LXVariableServer (null otherwise).
MVArchiveIn& operator>>(MVArchiveIn& ar, LXVariableServer*& server);
