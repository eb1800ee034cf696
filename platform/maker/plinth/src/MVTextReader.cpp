// Line reading through a fixed buffer.
#include <plinth/MVTextReader.h>

#include <cstring>
#include <string>

MVTextReader::MVTextReader(MVFile* file, unsigned long bufferSize)
    : MVBaseObject(1), m_file(file), m_size(bufferSize ? bufferSize : 256) {}

MVTextReader::~MVTextReader()
{
    delete[] m_buffer;
}

MVSuccess MVTextReader::AllocateBuffers(int count)
{
    if (count < 1) return MVSuccess(0);
    delete[] m_buffer;
    m_buffer = new (std::nothrow) char[m_size * (unsigned long)count];
    m_size *= (unsigned long)count;
    m_len = m_pos = 0;
    return MVSuccess(m_buffer != nullptr);
}

MVSuccess MVTextReader::SetStripLineEnds(MVBool strip)
{
    m_strip = strip != 0;
    return MVSuccess(1);
}

MVSuccess MVTextReader::Rewind()
{
    if (!m_file || !m_file->Rewind()) return MVSuccess(0);
    m_len = m_pos = 0;
    m_ended = false;
    return MVSuccess(1);
}

// 1 with new bytes, 0 at the end of the file, -1 when the read failed.
int MVTextReader::Refill()
{
    m_len = m_pos = 0;
    unsigned long got = 0;
    if (!m_file || !m_buffer || !m_file->Read(m_buffer, m_size, got)) {
        m_ended = true;  // a failed read ends the input
        return -1;
    }
    if (got == 0) {
        m_ended = true;
        return 0;
    }
    m_len = got;
    return 1;
}

MVSuccess MVTextReader::ReadLine(MVString& line)
{
    line.Empty();
    if (m_ended || !m_buffer) return MVSuccess(0);
    std::string out;
    bool any = false;
    while (true) {
        if (m_pos >= m_len) {
            int r = Refill();
            if (r < 0) return MVSuccess(0);  // no half line from a failed read
            if (r == 0) break;
        }
        any = true;
        const char* start = m_buffer + m_pos;
        const void* nl = std::memchr(start, '\n', m_len - m_pos);
        if (nl) {
            unsigned long n = (unsigned long)((const char*)nl - start);
            out.append(start, n + (m_strip ? 0 : 1));
            m_pos += n + 1;
            if (m_strip && !out.empty() && out.back() == '\r') out.pop_back();
            line = MVString(out);
            return MVSuccess(1);
        }
        out.append(start, m_len - m_pos);
        m_pos = m_len;
    }
    // The last line of a file without a final line end.
    if (any && !out.empty()) {
        if (m_strip && out.back() == '\r') out.pop_back();
        line = MVString(out);
        return MVSuccess(1);
    }
    return MVSuccess(0);
}
