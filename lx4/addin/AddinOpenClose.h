// The add-in's open and close: attach to Excel, start the runtime, log in, put the
// menu items and the toolbar in their working state and install the hooks; the close
// undoes this in reverse and stops the runtime.
#pragma once

// 0 opened; 100 Excel could not be attached (nothing is then set up); 102 the runtime
// did not start; -4 a framework exception interrupted the open, which closed the
// add-in again.
int LXAddinOpen();
// 0 closed; 203 the runtime stop reported an error; 204 a step of the close failed in
// Excel (every other step was still done).
int LXAddinClose();
