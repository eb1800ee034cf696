// The memory file and the streams over it.
#include <plinth/MVMemory.h>

#include <cstring>

// Keeps a growable run of bytes with one read position: Fill replaces the bytes and rewinds, Read
// copies from the position and moves it on, and Append adds at the end without moving it. The
// streams forward to the memory they point at and fail without one.
MVMemory::MVMemory(unsigned long initialSize, unsigned long growBy) : MVBaseObject(1), m_growBy(growBy)
{
    if (initialSize) m_bytes.reserve(initialSize);
}

MVMemory::~MVMemory() = default;

MVSuccess MVMemory::Fill(const void* data, unsigned long size, MVBool)
{
    if (!data && size) return MVSuccess(0);
    const unsigned char* p = static_cast<const unsigned char*>(data);
    m_bytes.assign(p, p + size);
    m_pos = 0;
    return MVSuccess(1);
}

MVSuccess MVMemory::Read(void* into, unsigned long count)
{
    // Checked before any copying, so asking for more than remains fails whole and the position
    // stays put.
    if (count > GetRemaining() || (!into && count)) return MVSuccess(0);
    if (count) std::memcpy(into, m_bytes.data() + m_pos, count);
    m_pos += count;
    return MVSuccess(1);
}

MVSuccess MVMemory::Append(const void* from, unsigned long count)
{
    if (!from && count) return MVSuccess(0);
    // With growBy 16, adding 10 bytes to a full 10 reserves 36.
    if (m_growBy && m_bytes.capacity() < m_bytes.size() + count)
        m_bytes.reserve(m_bytes.size() + count + m_growBy);
    const unsigned char* p = static_cast<const unsigned char*>(from);
    m_bytes.insert(m_bytes.end(), p, p + count);
    return MVSuccess(1);
}

MVSuccess MVMemoryInputStream::ReadNBytes(void* into, unsigned long count)
{
    return m_memory ? m_memory->Read(into, count) : MVSuccess(0);
}

MVSuccess MVMemoryOutputStream::WriteNBytes(const void* from, unsigned long count)
{
    return m_memory ? m_memory->Append(from, count) : MVSuccess(0);
}
