// The data-access status interface has no behaviour of its own; this unit anchors the
// library so that providers and the application link the same interface.
#include <courier/MVAppDAStatus.h>

// The state a new status object starts in, for providers that need a default.
extern const int MVDA_INITIAL_STATE = MVDA_NONE;
