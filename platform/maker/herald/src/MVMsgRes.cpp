// The resource-message library: the message is defined in its header; this unit
// gives the library its one translation unit.
#include <herald/MVMsgRes.h>
