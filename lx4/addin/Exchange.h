// What the add-in hands the document-exchange service: its driver name and the kind
// of store it asks the session for. The four exchange operations themselves are
// members of LXManager (Manager.h).
#pragma once

// Every exchange call names this driver.
extern const char* const LX_EXCHANGE_DRIVER;
// The kind of document store the session is asked for.
enum : long { LX_EXCHANGE_STORE_KIND = 0x20 };
