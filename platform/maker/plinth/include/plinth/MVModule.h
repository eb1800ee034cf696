// Resource modules and the foundation's start, stop and current language. A module
// is a resource script (<name>.rc) of string tables, dialog templates and bitmaps,
// looked up by number across every loaded module in load order.
#pragma once

#include <plinth/MVString.h>
#include <plinth/MVTypes.h>

#include <vector>

// Loads the module of that name. Each slot, when not null, is the address of a
// void* that receives a handle of the loaded module (pass the same two handles to
// MVUnloadModule). Loading a loaded module again counts one more use. Fails when the
// module cannot be found or its script is malformed.
MVSuccess MVLoadModule(const MVString& name, void* slot1, void* slot2);
// Gives back one use of a module by its handles; null handles do nothing.
MVSuccess MVUnloadModule(void* handle1, void* handle2);
MVBool MVIsModuleLoaded(const MVString& name);
// Why the last load failed (empty after a success).
MVString MVGetLastModuleError();

struct MVDialogControl {
    unsigned short id;
    MVString kind;   // the control's class, as the script names it ("BUTTON", ...)
    MVString text;
    MVString style;  // the style expression, as written
    short x, y, cx, cy;
};

struct MVDialogTemplate {
    unsigned short id;
    MVString caption;
    MVString module;
    short x, y, cx, cy;
    std::vector<MVDialogControl> controls;

    // The control of that id, or null.
    const MVDialogControl* FindControl(unsigned short controlId) const;
};

// Look-ups across the loaded modules, first loaded first.
MVBool MVFindResourceString(unsigned long id, MVString& text);
const MVDialogTemplate* MVFindDialogTemplate(unsigned long id);
// The full path of the bitmap file of that id.
MVBool MVFindBitmapPath(unsigned long id, MVString& path);

// The foundation library's start and stop.
void MVFoundationInit();
void MVFoundationTerm();

// The current language; Part is the short code used in file names ("en").
struct MVLanguage {
    MVString Name;
    MVString Part;
};
const MVLanguage& MVGetCurrentLanguage();
void MVSetCurrentLanguage(const MVString& name, const MVString& part);
