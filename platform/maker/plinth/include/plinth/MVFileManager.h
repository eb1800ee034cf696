// The file manager: directories, file descriptors and files over real folders, with
// the user's predefined working folders, file kinds by MVInternalFileType, and names
// compared without regard to case as on Windows. Every object it hands out is given
// back to it.
#pragma once

// Windows names its file functions by macros; seeing the same macros here as in the
// callers keeps the member names below the same on both sides.
#if __has_include(<win32/windows.h>)
#include <win32/windows.h>
#endif

#include <plinth/MVBaseObject.h>
#include <plinth/MVCollections.h>
#include <plinth/MVString.h>

#include <cstdio>
#include <set>

// Predefined working folders of the current user.
enum MVInternalDirectoryId {
    MV_DIR_UNIVERSES = 26,
    MV_DIR_USER_DOCUMENTS = 27,
    MV_DIR_QUERY_FILES = 35,
};

// File kinds; each names an extension (a descriptor's name gets it when missing).
enum MVInternalFileType {
    MV_FILE_ANY = 0,            // the name as given
    MV_FILE_FOLDER = 52,        // a folder (searches only)
    MV_FILE_QUERY = 76,         // ".lxy"
    MV_FILE_REQUEST = 170,      // ".REQ", a request of the previous version
    MV_FILE_REQUEST_DATA = 171, // ".REP", the data file beside a request
    MV_FILE_VARIABLES = 177,    // ".VAR", a variable answer file
};

class MVFileDescriptor;

class MVDirectory : public MVBaseObject {
public:
    // The folder's full native path (no trailing separator).
    const MVString& GetFullName() const { return m_path; }
    // The folder's own name (its last path component).
    MVString GetName() const;
    // The folder as a descriptor (its full name is the folder's path).
    const MVFileDescriptor* GetFileDescriptor() const { return m_self; }

private:
    friend class MVFileManager;
    MVDirectory() : MVBaseObject(1) {}
    ~MVDirectory() override;
    MVString m_path;
    MVFileDescriptor* m_self = nullptr;
};

class MVFileDescriptor : public MVBaseObject {
public:
    // Full native path of the file.
    const MVString& GetFullName() const { return m_path; }
    // The file's name with its extension, and without it.
    MVString GetFileName() const;
    MVString GetName() const;
    // The folder that holds the file (native path).
    MVString GetDirectoryName() const;
    MVInternalFileType GetFileType() const { return m_type; }

private:
    friend class MVFileManager;
    friend class MVDirectory;
    MVFileDescriptor() : MVBaseObject(1) {}
    ~MVFileDescriptor() override = default;
    MVString m_path;
    MVInternalFileType m_type = MV_FILE_ANY;
};

class MVFile : public MVBaseObject {
public:
    // Opens the file in the mode it was made for: reading, or writing (appending, or
    // replacing the contents). Fails when it cannot be opened.
    MVSuccess Open();
    MVSuccess Close();
    MVBool IsOpen() const { return m_fp != nullptr; }
    MVSuccess Write(const char* text, unsigned long length);
    // Reads up to size bytes; got says how many were read (0 at the end).
    MVSuccess Read(void* into, unsigned long size, unsigned long& got);
    MVSuccess Rewind();
    const MVString& GetFullName() const { return m_path; }

private:
    friend class MVFileManager;
    MVFile() : MVBaseObject(1) {}
    ~MVFile() override;
    MVString m_path;
    enum { ForReading, ForAppending, ForReplacing } m_mode = ForReading;
    FILE* m_fp = nullptr;
};

class MVFileManager {
public:
    static MVFileManager* Instance();

    // Whose working folders the predefined directories are ("default" until set).
    void SetCurrentUser(const MVString& user);
    const MVString& GetCurrentUser() const { return m_user; }
    // Makes a predefined directory point at another folder (for the current user),
    // or back at its default with an empty path.
    void SetPredefinedDirectory(MVInternalDirectoryId id, const MVString& path);
    // The folder of a predefined directory (created when missing), or null.
    MVDirectory* CreateDirectory(MVInternalDirectoryId id);
    // A folder by path (drive paths like C:\x map under the system home). With
    // create, a missing folder is created; without it a missing one gives null.
    MVDirectory* CreateDirectory(const MVString& path, MVBool create);
    // A sub-folder of parent by name (one path component), same rule.
    MVDirectory* CreateDirectory(const MVDirectory* parent, const MVString& name, MVBool create);
    // The folder that holds a file.
    MVDirectory* CreateDirectory(const MVFileDescriptor* file);
    MVDirectory* CopyDirectory(const MVDirectory* dir);
    MVSuccess DestroyDirectory(MVDirectory* dir);

    // A descriptor for a name of a kind in a folder; the kind's extension is added
    // unless the name has it. Null for an empty name or one that is not a plain name.
    MVFileDescriptor* GetFileDescriptor(const MVDirectory* dir, const MVString& name,
                                        MVInternalFileType type);
    // A descriptor for a full path (drive paths map as for folders).
    MVFileDescriptor* GetFileDescriptor(const MVString& path, MVInternalFileType type = MV_FILE_ANY);
    MVFileDescriptor* CopyFileDescriptor(const MVFileDescriptor* file);
    MVSuccess DestroyFileDescriptor(MVFileDescriptor* file);

    // Files for reading or writing (opened with MVFile::Open).
    MVFile* CreateFileRead(const MVFileDescriptor* file);
    MVFile* CreateFileWrite(const MVFileDescriptor* file, MVBool append = TRUE);
    MVSuccess DestroyFile(MVFile* file);

    MVBool FileExists(const MVFileDescriptor* file);
    MVBool DirectoryExists(const MVDirectory* dir);
    MVBool DirectoryExists(const MVDirectory* parent, const MVString& name);

    // Copy and move refuse an existing target; rename keeps the folder and the kind
    // and updates the descriptor. All fail when the source does not exist.
    MVSuccess CopyFile(const MVFileDescriptor* from, const MVFileDescriptor* to);
    MVSuccess MoveFile(MVFileDescriptor* from, const MVFileDescriptor* to);
    // A move that takes the place of an existing target in one step: until it succeeds
    // the target keeps its contents, so a failure loses neither file.
    MVSuccess ReplaceFile(MVFileDescriptor* from, const MVFileDescriptor* to);
    // Whether both name one existing file, whatever the spelling of their paths (other
    // case, "..", a link on the way).
    MVBool IsSameFile(const MVFileDescriptor* a, const MVFileDescriptor* b);
    MVSuccess RenameFile(MVFileDescriptor* file, const MVString& newName);
    MVSuccess DeleteFile(MVFileDescriptor* file);
    MVSuccess CreateSubDirectory(const MVDirectory* parent, const MVString& name);

    // Names in a folder of one kind, in case-blind alphabetical order: sub-folders
    // for MV_FILE_FOLDER, files without their extension for a typed kind, every
    // file with its extension for MV_FILE_ANY. Returns how many were added.
    long Search(const MVDirectory* dir, MVInternalFileType type, MVListMVString& names);

    // The extension of a kind (with its dot; empty for none).
    static MVString GetExtension(MVInternalFileType type);
    // How many directories, descriptors and files are out and not given back.
    long GetOutstandingCount() const { return (long)m_out.size(); }

private:
    MVFileManager();
    MVDirectory* MakeDirectory(const MVString& nativePath);
    MVFileDescriptor* MakeDescriptor(const MVString& nativePath, MVInternalFileType type);
    MVSuccess GiveBack(MVBaseObject* obj);

    MVString m_user;
    std::set<const void*> m_out;
    MVString m_overrides[3];
};

// Turns a path of ours (C:\dir\file, backslashes, native paths) into a native path,
// resolving each existing component without regard to case.
MVString MVResolvePath(const MVString& path);
// The system home ($LX4_HOME, else ~/.local/share/lx4).
MVString MVGetSystemHome();
