// The framework's modeless dialogs (the status bars) are created from templates by
// number; the templates live in the resource modules this library loads.
#include "DialogTemplates.h"

#include <plinth/MVModule.h>

#if __has_include(<mfc/afxwin.h>)
#include <mfc/afxwin.h>
#define PLINTH_HAS_MFC 1
#endif

#include <cstdint>

namespace plinth {

#ifdef PLINTH_HAS_MFC
namespace {

bool ResolveFromModules(HINSTANCE, LPCSTR name, lx4::mfc::DialogTemplate& out)
{
    if (!IS_INTRESOURCE(name))
        return false;
    const MVDialogTemplate* t = MVFindDialogTemplate(static_cast<unsigned long>(reinterpret_cast<uintptr_t>(name)));
    if (!t)
        return false;
    out.caption = t->caption.str();
    out.x = t->x;
    out.y = t->y;
    out.cx = t->cx;
    out.cy = t->cy;
    for (const MVDialogControl& c : t->controls) {
        lx4::mfc::DialogControlTemplate control;
        control.id = c.id;
        control.className = c.kind.str();
        control.text = c.text.str();
        out.controls.push_back(control);
    }
    return true;
}

} // namespace
#endif

void InstallDialogTemplateResolver()
{
#ifdef PLINTH_HAS_MFC
    static bool installed = false;
    if (!installed) {
        installed = true;
        lx4::mfc::SetDialogTemplateResolver(&ResolveFromModules);
    }
#endif
}

} // namespace plinth
