// The maker's container: one file holding named objects (value streams) and nested
// storages. Changes are kept in a transaction until the container commits, so a
// discard or a crash loses only what was not committed.
#pragma once

#include <plinth/MVBaseObject.h>
#include <plinth/MVMemory.h>
#include <plinth/MVString.h>

#include <functional>

class MVFileDescriptor;
class MVContainer;
struct MVContainerFile;

// Access modes of MVContainer::Open.
enum MVContainerAccess {
    MV_CNT_READ = 1,      // objects can be read; every change fails
    MV_CNT_READWRITE = 2, // reading and writing
};

// One named object of a container or storage. Its bytes are reached through one
// stream at a time: the read stream reads what was last written, the write stream
// replaces the contents. Giving a write stream back stores what was written.
class MVContainerObject : public MVBaseObject {
public:
    const MVString& GetName() const { return m_name; }
    MVContainer* GetContainer() const { return m_pOwner; }

    // Null while another stream of the object is out, or when its bytes cannot be read.
    MVInputStream* GetReadStream();
    // Null while another stream is out or when the container is read-only.
    MVOutputStream* GetWriteStream();
    // Gives a stream back; for a write stream the bytes are stored in the container
    // (still uncommitted). Fails for a stream that is not this object's.
    MVSuccess ReleaseStream(MVBaseObject* stream);

    // The stored size in bytes.
    unsigned long GetSize() const;

    // For large objects, without a copy of the object's own: reads count stored bytes
    // from offset straight into the caller's memory (fails when fewer are stored), and
    // replaces the stored bytes by the caller's (fails, keeping them, when they cannot
    // be stored). Both fail while a stream of the object is out.
    MVSuccess ReadBytes(unsigned long offset, void* into, unsigned long count);
    MVSuccess WriteBytes(const void* from, unsigned long count);

    // For objects too large to hold whole, a piece at a time through one handle (a
    // handle opened anew would walk the object from its start for every piece).
    // `read` is handed a reader of count stored bytes from offset (false past the end),
    // valid while read runs; fails when the object cannot be read or read fails.
    using Reader = std::function<bool(unsigned long offset, void* into, unsigned long count)>;
    MVSuccess ReadInPieces(const std::function<bool(const Reader& at)>& read);
    // Replaces the stored bytes by size bytes that `write` puts, in order, into the
    // stream it is handed, each piece straight into the container; fails, keeping the
    // stored bytes, when write fails or puts more or fewer bytes.
    MVSuccess WriteInPieces(unsigned long size, const std::function<bool(MVOutputStream& into)>& write);

private:
    friend class MVContainer;
    MVContainerObject(MVContainer* owner, const MVString& name);
    ~MVContainerObject() override;

    MVContainer* m_pOwner;
    MVString m_name;
    MVMemory m_bytes;
    MVBaseObject* m_pStream = nullptr;
    bool m_writing = false;
};

// A container (the file) or a storage nested in it; both offer the same operations.
// Storages and objects handed out belong to their container: they are given back
// with ReleaseStorage/ReleaseObject, and closing the container releases them all.
class MVContainer : public MVBaseObject {
public:
    // Opens the container in the file at path with access (MVContainerAccess), flags
    // (reserved, 0) and create (1: a missing file is made into a new, empty
    // container). Null when the file cannot be opened or is not a container.
    static MVContainer* Open(const char* path, long access, long flags, long create);
    static MVContainer* Open(const MVFileDescriptor* file, long access, long flags, long create);

    // The storage's name ("" for the container itself) and the container it lies in
    // (null for the container itself).
    const MVString& GetName() const { return m_name; }
    MVContainer* GetParent() const { return m_pParent; }
    MVBool IsReadOnly() const;

    // Storages: create fails when the name is taken, open when it is absent.
    MVContainer* CreateStorage(const MVString& name);
    MVContainer* OpenStorage(const MVString& name);
    MVBool HasStorage(const MVString& name) const;
    MVSuccess ReleaseStorage(MVContainer* storage);

    // Objects: create fails when the name is taken, open when it is absent.
    MVContainerObject* CreateObject(const MVString& name);
    MVContainerObject* OpenObject(const MVString& name);
    MVBool HasObject(const MVString& name) const;
    MVSuccess ReleaseObject(MVContainerObject* object);

    // Commit makes every change since the last commit durable; Discard drops them
    // (handed-out objects and storages then read the committed state). On a storage
    // both act on the whole file.
    MVSuccess Commit();
    MVSuccess Discard();

    // A commit that runs on a thread of its own while the caller goes on with work that
    // does not touch the container (the durable commit mostly waits for the disk). The
    // container, its storages and objects wait for it at their next use, and so do
    // Discard and Close. BeginCommit fails only when the commit, run at once for want
    // of a thread, failed; EndCommit waits for the commit begun on its thread and gives
    // its outcome (true when none was, since the last EndCommit: a commit run at once is
    // told by BeginCommit alone). A failed commit keeps the transaction, as Commit does.
    MVSuccess BeginCommit();
    MVSuccess EndCommit();

    // Closes the container, keeping (committing) its pending changes, and deletes it
    // with everything it handed out, whether or not the commit succeeded. Only the
    // container itself closes; a storage is given back with ReleaseStorage.
    MVSuccess Close();

private:
    friend class MVContainerObject;
    MVContainer(MVContainerFile* file, MVContainer* parent, long long id, const MVString& name);
    ~MVContainer() override;
    MVContainer* FindOrMakeStorage(const MVString& name, bool create);
    MVContainerObject* FindOrMakeObject(const MVString& name, bool create);

    MVContainerFile* m_pFile;
    MVContainer* m_pParent;
    long long m_id;
    MVString m_name;
    struct Children;
    Children* m_pChildren;
};
