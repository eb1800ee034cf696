// MVTextReader: reads a file line by line through a 256-character buffer; a line
// longer than the buffer comes back whole, and a failed read ends the input.
#pragma once

#include <plinth/MVFileManager.h>

class MVTextReader : public MVBaseObject {
public:
    // Reads from an open file; the reader does not own it.
    explicit MVTextReader(MVFile* file, unsigned long bufferSize = 256);
    ~MVTextReader() override;

    // The two preparing calls: allocate count buffers, and choose whether line ends
    // are stripped. Both must succeed before lines are read.
    MVSuccess AllocateBuffers(int count);
    MVSuccess SetStripLineEnds(MVBool strip);
    // Back to the start of the file.
    MVSuccess Rewind();
    // The next line without its end (CR LF or LF) when stripping; fails at the end
    // of the input, and from the first failed read on.
    MVSuccess ReadLine(MVString& line);
    MVBool AtEnd() const { return m_ended; }

private:
    int Refill();

    MVFile* m_file;
    unsigned long m_size;
    char* m_buffer = nullptr;
    unsigned long m_len = 0;
    unsigned long m_pos = 0;
    bool m_strip = true;
    bool m_ended = false;
};
