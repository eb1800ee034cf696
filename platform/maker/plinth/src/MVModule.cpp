// Loaded resource modules, looked up by number in load order; the foundation's
// start and stop and its current language.
#include <plinth/MVFileManager.h>
#include <plinth/MVModule.h>

#include "DialogTemplates.h"
#include "ResourceScript.h"

#if __has_include(<win32/platform.h>)
#include <win32/platform.h>
// Keeps a list of named resource modules behind one lock and answers lookups by number from their
// parsed scripts. MVLoadModule reads a script on the first load of a name and counts a use on
// later ones; MVUnloadModule takes a use back and drops the module at zero. The lookups search in
// load order, so when two modules share an id, the earlier loaded one answers. The start count and
// the current language are kept apart from this and do not take the lock.
#define PLINTH_HAS_WIN32 1
#endif

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#ifndef LX4_RESOURCE_DIR
#define LX4_RESOURCE_DIR "resources"
#endif

namespace {

// The list holds these through unique_ptr so that a module keeps its address when the list grows.
// The handles and the template pointers given to callers depend on that.
struct Module {
    std::string name;
    int uses = 0;
    ResourceScript script;
    char handles[2] = {0, 0};  // the two handles are the addresses of these bytes
};

struct Modules {
    std::mutex lock;
    std::vector<std::unique_ptr<Module>> loaded;  // in load order
    std::string lastError;
};

Modules& State()
{
    static Modules m;
    return m;
}

std::string ResourceDir()
{
    const char* env = std::getenv("LX4_RESOURCES");
    // A variable that is set but empty counts as unset, so the built-in directory is used.
    return (env && *env) ? env : LX4_RESOURCE_DIR;
}

bool PlainModuleName(const std::string& n)
{
    // The name becomes part of a file path, so separators and the two dot names are refused to
    // keep it a single file name inside the resource directory.
    if (n.empty() || n == "." || n == "..") return false;
    for (char c : n)
        if (c == '/' || c == '\\') return false;
    return true;
}

void StoreHandle(void* slot, void* handle)
{
    // A null slot means the caller does not want that handle.
    if (slot) *static_cast<void**>(slot) = handle;
}

// The entry under id in one of a module's tables, looked for in load order; null when
// no loaded module has one. The caller holds the lock.
template <class T>
const T* FindLoaded(Modules& s, std::map<unsigned long, T> ResourceScript::*table, unsigned long id)
{
    for (auto& m : s.loaded) {
        const auto& entries = m->script.*table;
        auto it = entries.find(id);
        if (it != entries.end()) return &it->second;
    }
    return nullptr;
}

#ifdef PLINTH_HAS_WIN32
// LoadBitmapA finds the bitmaps of the loaded modules: first in the module whose
// handle it was given, then in every module.
std::string ResolveBitmap(HINSTANCE instance, LPCSTR name)
{
    // A name given as real text is not looked up. Only a number packed into the pointer is, and
    // the next line takes it back out.
    if (!IS_INTRESOURCE(name)) return std::string();
    unsigned long id = (unsigned long)(ULONG_PTR)name;
    Modules& s = State();
    std::lock_guard<std::mutex> lock(s.lock);
    // If the given module lacks the id, or the handle belongs to none, the search falls through to
    // all modules below.
    for (auto& m : s.loaded) {
        if ((void*)instance == &m->handles[0] || (void*)instance == &m->handles[1]) {
            auto it = m->script.bitmaps.find(id);
            if (it != m->script.bitmaps.end()) return it->second.str();
        }
    }
    const MVString* path = FindLoaded(s, &ResourceScript::bitmaps, id);
    return path ? path->str() : std::string();
}
#endif

void InstallBitmapResolver()
{
#ifdef PLINTH_HAS_WIN32
    static bool installed = false;
    if (!installed) {
        installed = true;
        lx4::win32::SetBitmapResourceResolver(&ResolveBitmap);
    }
#endif
}

}  // namespace

MVSuccess MVLoadModule(const MVString& name, void* slot1, void* slot2)
{
    // Cleared before anything can fail, so a failed load leaves null handles and not old values.
    StoreHandle(slot1, nullptr);
    StoreHandle(slot2, nullptr);
    InstallBitmapResolver();
    plinth::InstallDialogTemplateResolver();
    Modules& s = State();
    std::lock_guard<std::mutex> lock(s.lock);
    s.lastError.clear();
    std::string n = name.str();
    if (!PlainModuleName(n)) {
        s.lastError = "not a module name: \"" + n + "\"";
        return MVSuccess(0);
    }
    for (auto& m : s.loaded) {
        // A repeated load hands out the same two handles and reads no file. Each such load needs
        // its own unload.
        if (m->name == n) {
            ++m->uses;
            StoreHandle(slot1, &m->handles[0]);
            StoreHandle(slot2, &m->handles[1]);
            return MVSuccess(1);
        }
    }
    auto m = std::make_unique<Module>();
    m->name = n;
    std::string path = MVResolvePath(MVString(ResourceDir() + "/" + n + ".rc")).str();
    std::string error;
    // The script is read into a module not yet in the list, so a failed read leaves the list
    // unchanged and the half-filled module is freed on return.
    if (!ReadResourceScript(path, n, m->script, error)) {
        s.lastError = error;
        return MVSuccess(0);
    }
    m->uses = 1;
    StoreHandle(slot1, &m->handles[0]);
    StoreHandle(slot2, &m->handles[1]);
    s.loaded.push_back(std::move(m));
    return MVSuccess(1);
}

MVSuccess MVUnloadModule(void* handle1, void* handle2)
{
    if (!handle1 && !handle2) return MVSuccess(0);
    Modules& s = State();
    std::lock_guard<std::mutex> lock(s.lock);
    for (auto it = s.loaded.begin(); it != s.loaded.end(); ++it) {
        Module& m = **it;
        // Either handle is enough, but each is compared with its own byte, so a handle passed in
        // the other's place does not match.
        if (handle1 == &m.handles[0] || handle2 == &m.handles[1]) {
            // Loaded twice, a module goes from 2 uses to 1 and stays. At 0 it is destroyed, and
            // its handles and templates with it. The erase ends the iterator, so the loop must
            // return at once.
            if (--m.uses <= 0) s.loaded.erase(it);
            return MVSuccess(1);
        }
    }
    return MVSuccess(0);
}

MVBool MVIsModuleLoaded(const MVString& name)
{
    Modules& s = State();
    std::lock_guard<std::mutex> lock(s.lock);
    for (auto& m : s.loaded)
        if (m->name == name.str()) return TRUE;
    return FALSE;
}

MVString MVGetLastModuleError()
{
    Modules& s = State();
    std::lock_guard<std::mutex> lock(s.lock);
    // Each load clears or sets this text; failed unloads and lookups leave it as it was.
    return MVString(s.lastError);
}

const MVDialogControl* MVDialogTemplate::FindControl(unsigned short controlId) const
{
    for (const MVDialogControl& c : controls)
        if (c.id == controlId) return &c;
    return nullptr;
}

MVBool MVFindResourceString(unsigned long id, MVString& text)
{
    Modules& s = State();
    std::lock_guard<std::mutex> lock(s.lock);
    const MVString* found = FindLoaded(s, &ResourceScript::strings, id);
    if (!found) return FALSE;
    // Copied while the lock is held, since another thread could unload the module afterwards. On a
    // miss the caller's text is untouched.
    text = *found;
    return TRUE;
}

// The template stays valid while its module stays loaded.
const MVDialogTemplate* MVFindDialogTemplate(unsigned long id)
{
    Modules& s = State();
    std::lock_guard<std::mutex> lock(s.lock);
    return FindLoaded(s, &ResourceScript::dialogs, id);
}

MVBool MVFindBitmapPath(unsigned long id, MVString& path)
{
    Modules& s = State();
    std::lock_guard<std::mutex> lock(s.lock);
    const MVString* found = FindLoaded(s, &ResourceScript::bitmaps, id);
    if (!found) return FALSE;
    path = *found;
    return TRUE;
}

namespace {
int g_foundationStarts = 0;

MVLanguage& Language()
{
    static MVLanguage lang{MVString("English"), MVString("en")};
    return lang;
}
}  // namespace

void MVFoundationInit()
{
    InstallBitmapResolver();
    ++g_foundationStarts;
}

void MVFoundationTerm()
{
    // A stop without a matching start is ignored, so the count does not go below zero.
    if (g_foundationStarts > 0) --g_foundationStarts;
}

const MVLanguage& MVGetCurrentLanguage()
{
    return Language();
}

void MVSetCurrentLanguage(const MVString& name, const MVString& part)
{
    Language().Name = name;
    Language().Part = part;
}
