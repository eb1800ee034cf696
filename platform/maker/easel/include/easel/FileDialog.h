// The file chooser (open or save) and the folder chooser, answered through the
// dialog driver. What they return comes from the foundation's file manager and is
// given back to it by the caller.
#pragma once

#include <plinth/MVFileManager.h>
#include <plinth/MVString.h>

#include <string>
#include <vector>

// The framework's own file type for "any file".
enum : int { MV_FILE_DIALOG_ANY = 51 };

class MVFileDialog {
public:
    // save: a save chooser (the file may be new) rather than an open chooser (the
    // file must exist). title and secondText are shown; start is the folder the
    // chooser opens in (null: the current folder), not owned.
    MVFileDialog(MVBool save, const MVString& title, const MVString& secondText, const MVDirectory* start = nullptr);
    virtual ~MVFileDialog() = default;

    // A kind of file offered: an MVInternalFileType or MV_FILE_DIALOG_ANY.
    void AddFileType(int fileType, const MVString& description);
    void SetFileName(const MVString& proposedName);

    // The chosen file, typed by the offered kind its name matches (any file
    // otherwise); null when the user cancelled. Give it back with
    // MVFileManager::DestroyFileDescriptor.
    MVFileDescriptor* Run();

    struct FileType {
        int type;
        std::string description;
    };

private:
    bool m_save;
    std::string m_title;
    std::string m_secondText;
    std::string m_start;
    std::string m_proposed;
    std::vector<FileType> m_types;
};

class MVDirectoryDialog {
public:
    MVDirectoryDialog(const MVDirectory* start, const MVString& title);
    virtual ~MVDirectoryDialog() = default;

    // The chosen existing folder, null when the user cancelled. Give it back with
    // MVFileManager::DestroyDirectory.
    MVDirectory* Run();

private:
    std::string m_start;
    std::string m_title;
};
