// The reader of resource scripts: string tables, dialog templates with their CONTROL
// lines, and bitmaps, following #include lines relative to the including file.
#pragma once

#include <plinth/MVModule.h>

#include <map>
#include <string>

struct ResourceScript {
    std::map<unsigned long, MVString> strings;
    std::map<unsigned long, MVDialogTemplate> dialogs;
    std::map<unsigned long, MVString> bitmaps;
};

// Reads the script at path into out; false with a message (file and line) in error.
bool ReadResourceScript(const std::string& path, const std::string& module, ResourceScript& out,
                        std::string& error);
