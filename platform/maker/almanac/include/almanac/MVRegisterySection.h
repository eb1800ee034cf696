// A section of the registry as the configuration library hands it out: one key, its
// sub-sections, and its long (REG_DWORD) and string (REG_SZ) values. The add-in opens
// the same keys directly with the registry functions and sees the same values.
#pragma once

#include <plinth/MVBaseObject.h>
#include <plinth/MVString.h>
#include <win32/types.h>

class MVRegisterySection : public MVBaseObject {
public:
    // The section of the key path (backslash-separated) under one of the predefined
    // roots (HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER). The key is opened for each call,
    // so a section stays usable when its key is removed and made again.
    MVRegisterySection(HKEY root, const MVString& path);
    ~MVRegisterySection() override;

    MVRegisterySection(const MVRegisterySection&) = delete;
    MVRegisterySection& operator=(const MVRegisterySection&) = delete;

    HKEY GetRoot() const { return m_root; }
    const MVString& GetPath() const { return m_path; }
    // The last part of the path.
    MVString GetName() const;

    // The sub-section of that name when its key exists, else null. The caller owns
    // (deletes) the section it is given.
    MVRegisterySection* GetSubSection(const MVString& name) const;
    // Makes the sub-section's key when it is missing; null when that fails. Owned by
    // the caller, as above.
    MVRegisterySection* CreateSubSection(const MVString& name);

    // A REG_DWORD value, sign-extended. Fails for a missing value or one of another type.
    MVSuccess GetLongValue(const MVString& name, LONG& value) const;
    MVSuccess SetLongValue(const MVString& name, LONG value);
    // A REG_SZ value. Fails for a missing value or one of another type.
    MVSuccess GetStringValue(const MVString& name, MVString& value) const;
    MVSuccess SetStringValue(const MVString& name, const MVString& value);

private:
    HKEY m_root;
    MVString m_path;
};

// The current user's section of this application, made when missing. Owned by the
// library: callers never delete it. Null when the registry cannot be written.
MVRegisterySection* MVPrfUser_GetApplicationSection();

// The machine's root section, HKEY_LOCAL_MACHINE "SOFTWARE\Morvane\lx4 Appl Prefs",
// made when missing. Owned by the library; null when the registry cannot be written.
MVRegisterySection* MVPrfAppl_GetRootSection();

// Where the two sections lie, for code that opens their keys directly.
#define MV_APPL_ROOT_KEY "SOFTWARE\\Morvane\\lx4 Appl Prefs"
#define MV_USER_APPLICATION_KEY "SOFTWARE\\Morvane\\lx4 User Prefs"
