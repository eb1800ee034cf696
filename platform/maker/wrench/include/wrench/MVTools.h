// The tools library's start and stop, its process-wide mode and the resource strings
// of the loaded modules by number.
#pragma once

#include <plinth/MVString.h>
#include <plinth/MVTypes.h>

MVSuccess MVToolsInit();
MVSuccess MVToolsTerm();
MVBool MVToolsIsStarted();

// The tools mode: 0 unless set.
long MVToolsGetMode();
void MVToolsSetMode(long mode);

// The text of a numbered string of the loaded resource modules; empty when no
// loaded module has it.
MVString MVLoadResourceString(unsigned long id);
