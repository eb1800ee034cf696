// The help file of a help id: its component's file in <home>/help, named after the
// component and the language part of the current language.
#include <almanac/MVHelpFile.h>

#include <plinth/MVModule.h>

const MVHelpComponent MV_HELP_COMPONENTS[] = {
    {0x9000, "mvpanel"},
    {0xA000, "lx4"},
};
const int MV_HELP_COMPONENT_COUNT = (int)(sizeof(MV_HELP_COMPONENTS) / sizeof(MV_HELP_COMPONENTS[0]));

MVFileDescriptor* MV_GetHelpFileDescFromID(unsigned long helpId)
{
    for (const MVHelpComponent& component : MV_HELP_COMPONENTS) {
        if (helpId < component.first || helpId > component.first + 0xFFF)
            continue;
        const MVString path = MVGetSystemHome() + "/help/" + component.prefix +
                              MVGetCurrentLanguage().Part + ".hlp";
        return MVFileManager::Instance()->GetFileDescriptor(path);
    }
    return nullptr;
}
