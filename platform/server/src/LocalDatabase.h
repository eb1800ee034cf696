// The "LDB" resource messages: local result databases created, opened from and
// saved into a query file's storage, registered by the client that uses them and
// released. The databases live here until they are released.
#pragma once

class MVBusClient;
class MVMsgDyn;

namespace server {

bool HandleLocalDatabase(MVBusClient& client, MVMsgDyn& message);

} // namespace server
