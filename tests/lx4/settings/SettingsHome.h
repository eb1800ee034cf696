// A system home in a temporary folder for one settings test, with the registry read
// afresh, and direct reads of registry values as the start-up login makes them.
#pragma once

#include "support/RegistryHome.h"

#include <almanac/MVRegisterySection.h>
#include <win32/windows.h>

#include <string>

class SettingsHome : public lx4test::RegistryHome {
public:
    SettingsHome() : RegistryHome("settings") {}

    // As a restarted host sees the registry.
    static void Restart() { lx4::win32::ReloadRegistry(); }
};

// The keys of the options, as the add-in's start-up code opens them.
#define USER_OPTIONS_KEY MV_USER_APPLICATION_KEY "\\Options"
#define USER_GENERAL_KEY USER_OPTIONS_KEY "\\General"
#define USER_NIMBREL_KEY USER_OPTIONS_KEY "\\Nimbrel"
#define USER_DIRECTORIES_KEY USER_OPTIONS_KEY "\\Directories"
#define MACHINE_GENERAL_KEY "SOFTWARE\\Morvane\\lx4 Appl Prefs\\Options\\General"

inline bool KeyExists(HKEY root, const char* path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// A REG_DWORD value; false when it is missing.
inline bool ReadDword(HKEY root, const char* path, const char* name, DWORD& value)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0, size = sizeof(value);
    const LONG rc = RegQueryValueExA(key, name, nullptr, &type, (LPBYTE)&value, &size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS && type == REG_DWORD;
}

// A REG_SZ value read into a 64-byte buffer, as the start-up login reads "User" and
// "Password"; false when it is missing or does not fit.
inline bool ReadString64(HKEY root, const char* path, const char* name, std::string& value)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    char buffer[64] = {};
    DWORD type = 0, size = sizeof(buffer);
    const LONG rc = RegQueryValueExA(key, name, nullptr, &type, (LPBYTE)buffer, &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || type != REG_SZ)
        return false;
    value = buffer;
    return true;
}

inline void WriteDword(HKEY root, const char* path, const char* name, DWORD value)
{
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition) !=
        ERROR_SUCCESS)
        return;
    RegSetValueExA(key, name, 0, REG_DWORD, (const BYTE*)&value, sizeof(value));
    RegCloseKey(key);
}

inline void WriteString(HKEY root, const char* path, const char* name, const std::string& value)
{
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition) !=
        ERROR_SUCCESS)
        return;
    RegSetValueExA(key, name, 0, REG_SZ, (const BYTE*)value.c_str(), (DWORD)value.size() + 1);
    RegCloseKey(key);
}
