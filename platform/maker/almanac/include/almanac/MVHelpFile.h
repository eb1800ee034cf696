// Help files by help id: each block of 4096 help ids belongs to one component, whose
// help file lies in the help folder of the system home and is named after the
// component and the current language ("lx4en.hlp").
#pragma once

#include <plinth/MVFileManager.h>

// The help ids of a component run from first to first + 4095.
struct MVHelpComponent {
    unsigned long first;
    const char* prefix;
};

// 0x9000 the query panel and prompts ("mvpanel"), 0xA000 the add-in ("lx4").
extern const MVHelpComponent MV_HELP_COMPONENTS[];
extern const int MV_HELP_COMPONENT_COUNT;

// A new descriptor (give it back with MVFileManager::DestroyFileDescriptor) of the
// help file of the help id's component; null for an id that no component owns. The
// file itself need not exist: the help viewer reports that.
MVFileDescriptor* MV_GetHelpFileDescFromID(unsigned long helpId);
