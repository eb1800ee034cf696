// File and folder choosers answered through the dialog driver; what the user picks
// comes back as the foundation file manager's objects.
#include <easel/Driver.h>
#include <easel/FileDialog.h>
#include <easel/GUI.h>

#include "Text.h"

#include <sys/stat.h>

namespace {

// Runs the file and folder choosers by asking the dialog driver for a path, checking it and
// turning it into an object of the file manager. Both Run methods return null for a cancelled
// choice and for a refused one; a refused path is also reported as an error. Once the driver has
// been asked, the chooser is recorded with the chosen name and answer 1, or an empty name and 0.
bool IsAbsolute(const std::string& p)
{
    // Accepts a leading slash of either kind or a colon in second place, so C:/a counts as
    // absolute on every platform.
    return !p.empty() && (p[0] == '/' || p[0] == '\\' || (p.size() > 1 && p[1] == ':'));
}

// A name the user typed is taken in the folder the chooser opened in.
std::string InStart(const std::string& start, const std::string& path)
{
    // b.txt in start folder /a becomes /a/b.txt; an absolute path, or any path without a start
    // folder, stays as typed.
    if (start.empty() || IsAbsolute(path))
        return path;
    return start + "/" + path;
}

bool Exists(const std::string& nativePath, bool folder)
{
    struct stat st;
    // Any failure of stat counts as not there, including a folder that may not be searched.
    if (stat(nativePath.c_str(), &st) != 0)
        return false;
    return folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
}

bool EndsWithNoCase(const std::string& s, const std::string& end)
{
    // An empty ending matches nothing; otherwise a type without an extension would claim each
    // file. The size test must come before substr, as the unsigned subtraction would wrap for a
    // short name.
    return !end.empty() && s.size() >= end.size() && easel::EqualsNoCase(s.substr(s.size() - end.size()), end);
}

} // namespace

MVFileDialog::MVFileDialog(MVBool save, const MVString& title, const MVString& secondText, const MVDirectory* start)
    : m_save(save != 0), m_title(title.str()), m_secondText(secondText.str()),
      m_start(start ? start->GetFullName().str() : std::string())
{
}

void MVFileDialog::AddFileType(int fileType, const MVString& description)
{
    m_types.push_back({fileType, description.str()});
}

void MVFileDialog::SetFileName(const MVString& proposedName) { m_proposed = proposedName.str(); }

MVFileDescriptor* MVFileDialog::Run()
{
    MVDialogDriver& driver = MVGetDialogDriver();
    MVShownEntry shown{MVShownEntry::Kind::FileChooser};
    shown.caption = m_title;
    shown.detail = m_save ? "save" : "open";
    // Leaves before anything is asked or recorded as a chooser; the record gets only the failure
    // entry.
    if (!MVGUIIsInitialized()) {
        driver.ReportError("file chooser \"" + m_title + "\" shown before the dialog framework was started");
        return nullptr;
    }
    MVFileRequest request{m_save, m_title, m_secondText, m_start, m_proposed, {}};
    for (const FileType& t : m_types)
        request.types.push_back(t.description);
    std::string path;
    MVFileDescriptor* chosen = nullptr;
    // False means the user cancelled: path is not looked at and no error is reported.
    if (driver.ChooseFile(request, path)) {
        std::string full = InStart(m_start, path);
        MVString native = MVResolvePath(MVString(full));
        // Keeps the slash at the end: /a/b.txt gives /a/. Without a slash, npos + 1 wraps to 0 and
        // the folder is empty, which skips the folder check below.
        std::string folder = native.str().substr(0, native.str().find_last_of('/') + 1);
        // Opening needs an existing regular file, so a folder is refused here too.
        if (!m_save && !Exists(native.str(), false)) {
            // The messages name the path as it was picked, not the resolved one.
            driver.ReportError("the file \"" + path + "\" chosen to open does not exist");
        } else if (m_save && (Exists(native.str(), true) || (!folder.empty() && !Exists(folder, true)))) {
            driver.ReportError("the file \"" + path + "\" chosen to save is a folder or in no folder");
        } else {
            MVInternalFileType type = MV_FILE_ANY;
            for (const FileType& t : m_types) {
                // The entry for any file is skipped so that it cannot decide the type, wherever it
                // stands in the list.
                if (t.type == MV_FILE_DIALOG_ANY)
                    continue;
                MVString ext = MVFileManager::GetExtension((MVInternalFileType)t.type);
                // The first type added whose extension fits wins, without regard to case; if none
                // fits, the type stays MV_FILE_ANY.
                if (EndsWithNoCase(native.str(), ext.str())) {
                    type = (MVInternalFileType)t.type;
                    break;
                }
            }
            chosen = MVFileManager::Instance()->GetFileDescriptor(native, type);
            if (!chosen)
                driver.ReportError("the file \"" + path + "\" cannot be named");
        }
    }
    // Taken from the descriptor, so the record shows the file manager's full name and not what was
    // typed.
    shown.text = chosen ? chosen->GetFullName().str() : std::string();
    shown.answer = chosen ? 1 : 0;
    MVRecordShown(shown);
    return chosen;
}

MVDirectoryDialog::MVDirectoryDialog(const MVDirectory* start, const MVString& title)
    : m_start(start ? start->GetFullName().str() : std::string()), m_title(title.str())
{
}

MVDirectory* MVDirectoryDialog::Run()
{
    MVDialogDriver& driver = MVGetDialogDriver();
    MVShownEntry shown{MVShownEntry::Kind::FolderChooser};
    shown.caption = m_title;
    if (!MVGUIIsInitialized()) {
        driver.ReportError("folder chooser \"" + m_title + "\" shown before the dialog framework was started");
        return nullptr;
    }
    MVFolderRequest request{m_title, m_start};
    std::string path;
    MVDirectory* chosen = nullptr;
    if (driver.ChooseFolder(request, path)) {
        std::string full = InStart(m_start, path);
        // No separate check with Exists is made for folders: a null from the file manager is what
        // marks the choice as refused.
        chosen = MVFileManager::Instance()->CreateDirectory(MVString(full), FALSE);
        if (!chosen)
            driver.ReportError("the folder \"" + path + "\" chosen does not exist");
    }
    // A cancelled and a refused choice look alike in this entry; a refused one has a failure entry
    // just before it.
    shown.text = chosen ? chosen->GetFullName().str() : std::string();
    shown.answer = chosen ? 1 : 0;
    MVRecordShown(shown);
    return chosen;
}
