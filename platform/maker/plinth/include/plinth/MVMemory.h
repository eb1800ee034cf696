// MVMemory, a growable block of bytes with a read position (the maker's memory
// file), and the byte streams that archives read and write: the stream interfaces,
// streams over an MVMemory, and the null streams.
#pragma once

#include <plinth/MVBaseObject.h>

#include <vector>

class MVMemory : public MVBaseObject {
public:
    // The sizes are a first capacity and a growth step; 0 and 0 is an empty block.
    explicit MVMemory(unsigned long initialSize = 0, unsigned long growBy = 0);
    ~MVMemory() override;

    // Replaces the contents with a copy of size caller bytes and rewinds. The bytes
    // are always copied, whatever inPlace asks, so the caller may free them at once.
    MVSuccess Fill(const void* data, unsigned long size, MVBool inPlace = FALSE);

    const unsigned char* GetData() const { return m_bytes.empty() ? nullptr : m_bytes.data(); }
    unsigned long GetSize() const { return (unsigned long)m_bytes.size(); }
    unsigned long GetPosition() const { return m_pos; }
    unsigned long GetRemaining() const { return GetSize() - m_pos; }
    void Rewind() { m_pos = 0; }
    void Clear() { m_bytes.clear(); m_pos = 0; }

    // Reads count bytes at the position; fails, reading nothing, when fewer remain.
    MVSuccess Read(void* into, unsigned long count);
    // Appends count bytes at the end.
    MVSuccess Append(const void* from, unsigned long count);

private:
    std::vector<unsigned char> m_bytes;
    unsigned long m_pos = 0;
    unsigned long m_growBy = 0;
};

class MVInputStream : public MVBaseObject {
public:
    MVInputStream() : MVBaseObject(1) {}
    // Reads exactly count bytes, or fails.
    virtual MVSuccess ReadNBytes(void* into, unsigned long count) = 0;
};

class MVOutputStream : public MVBaseObject {
public:
    MVOutputStream() : MVBaseObject(1) {}
    virtual MVSuccess WriteNBytes(const void* from, unsigned long count) = 0;
};

class MVMemoryInputStream : public MVInputStream {
public:
    explicit MVMemoryInputStream(MVMemory* memory) : m_memory(memory) {}
    MVSuccess ReadNBytes(void* into, unsigned long count) override;

private:
    MVMemory* m_memory;
};

class MVMemoryOutputStream : public MVOutputStream {
public:
    explicit MVMemoryOutputStream(MVMemory* memory) : m_memory(memory) {}
    MVSuccess WriteNBytes(const void* from, unsigned long count) override;

private:
    MVMemory* m_memory;
};

// Streams that carry nothing: reading and writing succeed and move no byte.
class MVNullInputStream : public MVInputStream {
public:
    MVSuccess ReadNBytes(void*, unsigned long) override { return MVSuccess(1); }
};

class MVNullOutputStream : public MVOutputStream {
public:
    MVSuccess WriteNBytes(const void*, unsigned long) override { return MVSuccess(1); }
};
