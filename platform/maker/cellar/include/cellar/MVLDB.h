// The local result database: the frames a data provider fetched, held in a private
// temporary file (of which only a bounded cache is in memory) and saved as one image
// (into a query file's storage), from which it is opened back. An image goes in and
// out a piece at a time, and is checked before it is used: a damaged or foreign one is
// refused.
#pragma once

#include <cellar/MVFrame.h>
#include <cellar/MVLDBTypes.h>
#include <plinth/MVBaseObject.h>
#include <plinth/MVCollections.h>
#include <plinth/MVMemory.h>
#include <plinth/MVString.h>

#include <functional>

struct sqlite3;

// Describes a frame to create: its name and three numbers kept with it (0 for an
// ordinary frame).
class MVFrameDescription : public MVBaseObject {
public:
    MVFrameDescription() : MVBaseObject(1) {}
    explicit MVFrameDescription(const MVString& name, long n1 = 0, long n2 = 0, long n3 = 0)
        : MVBaseObject(1), m_name(name), m_n1(n1), m_n2(n2), m_n3(n3) {}

    const MVString& GetName() const { return m_name; }
    void SetName(const MVString& name) { m_name = name; }
    long GetNumber(int which) const { return which == 0 ? m_n1 : which == 1 ? m_n2 : m_n3; }
    void SetNumbers(long n1, long n2, long n3) { m_n1 = n1; m_n2 = n2; m_n3 = n3; }

private:
    MVString m_name;
    long m_n1 = 0;
    long m_n2 = 0;
    long m_n3 = 0;
};

class MVLDB : public MVBaseObject {
public:
    // Reads count bytes of an image from offset into the caller's memory; false when
    // they cannot be read.
    using Reader = std::function<bool(unsigned long offset, void* into, unsigned long count)>;

    // A new, empty database; null when it cannot be made. Its file is gone with it.
    static MVLDB* Create();
    // A database opened from an image made by Save; null when the image is damaged,
    // truncated or not a local database.
    static MVLDB* Open(const void* image, unsigned long size);
    static MVLDB* Open(const MVMemory& image);
    // The same for an image of size bytes that `read` hands over a piece at a time, so
    // that a large image is never held whole; null when read fails.
    static MVLDB* Open(unsigned long size, const Reader& read);
    ~MVLDB() override;

    // Writes the whole database as an image (replacing the memory's contents, which
    // are emptied when it fails).
    MVSuccess Save(MVMemory& image);
    // Writes the image into a stream a piece at a time: GetImageSize bytes in all.
    // Both fail inside a change.
    MVSuccess Save(MVOutputStream& out);
    // The size of the image Save writes; 0 inside a change or when it cannot be had.
    unsigned long GetImageSize();

    // Creates an empty frame with no column; fails (frame null) when the name is
    // empty or taken.
    MVSuccess CreateFrame(const MVFrameDescription& description, MVFrame*& frame);
    // The frame of that name (mode: 0, the only mode); fails (frame null) when absent.
    // The same frame object is handed out until the frame is deleted.
    MVSuccess OpenFrame(const MVString& name, MVFrame*& frame, long mode = 0);
    // Deletes the frame and its rows; its frame object is gone with it.
    MVSuccess DeleteFrame(const MVString& name);
    MVBool HasFrame(const MVString& name);
    // Gives a frame another name; fails when there is no such frame or the new name is
    // taken. Its frame object stays the same.
    MVSuccess RenameFrame(const MVString& from, const MVString& to);
    // The names of the frames, in creation order.
    MVSuccess GetFrameNames(MVListMVString& names);
    // Replaces the frame `to` (when there is one) by the frame `from`, renamed, in one
    // step: when it fails, both are as they were. The replaced frame's object is gone.
    MVSuccess ReplaceFrame(const MVString& from, const MVString& to);
    // Gives back the memory the database holds for its file (the pages a change left
    // in its cache are written out first); the file itself gives back the room of a
    // replaced result as the change ends. Frame and column objects stay. Fails,
    // changing nothing, inside a change.
    MVSuccess Compact();
    // Runs a change of several steps as one: when `change` returns false or its end
    // cannot be kept, the database is as it was before, frames made meanwhile and their
    // objects gone.
    MVSuccess Atomically(const std::function<bool()>& change);

private:
    friend class MVFrame;
    friend class MVFrameColumn;
    friend class MVFrameRows;
    explicit MVLDB(sqlite3* db);

    sqlite3* m_db;
    struct Frames;
    Frames* m_pFrames;
};
