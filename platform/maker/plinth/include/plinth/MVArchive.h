// Archives: typed values and objects written to and read from byte streams, behind
// an optional header (MVVersionInfo: version text, format title, number). An input
// archive whose stored header differs from the expected one is not open; every read
// is checked, so damaged bytes make the archive fail instead of reading past them.
#pragma once

#include <plinth/MVBaseObject.h>
#include <plinth/MVMemory.h>
#include <plinth/MVString.h>

#include <cstdint>

class MVVersionInfo {
public:
    MVVersionInfo() = default;
    MVVersionInfo(const MVString& version, const MVString& title, double number)
        : m_version(version), m_title(title), m_number(number) {}

    const MVString& GetVersion() const { return m_version; }
    const MVString& GetTitle() const { return m_title; }
    double GetNumber() const { return m_number; }
    bool operator==(const MVVersionInfo& o) const
    {
        return m_version == o.m_version && m_title == o.m_title && m_number == o.m_number;
    }
    bool operator!=(const MVVersionInfo& o) const { return !(*this == o); }

private:
    MVString m_version;
    MVString m_title;
    double m_number = 0.0;
};

class MVArchiveOut {
public:
    // With a version, the header is written first; with null, none is.
    MVArchiveOut(MVOutputStream* stream, const MVVersionInfo* version = nullptr);
    MVArchiveOut(MVOutputStream* stream, const MVVersionInfo& version);
    ~MVArchiveOut();
    MVArchiveOut(const MVArchiveOut&) = delete;
    MVArchiveOut& operator=(const MVArchiveOut&) = delete;

    // Open until closed or until a write failed.
    MVBool IsOpen() const { return m_open && !m_failed; }
    MVBool HasFailed() const { return m_failed; }
    void Close() { m_open = false; }

    MVSuccess WriteBytes(const void* p, unsigned long n);
    MVSuccess WriteInt8(int8_t v);
    MVSuccess WriteUInt8(uint8_t v);
    MVSuccess WriteInt16(int16_t v);
    MVSuccess WriteUInt16(uint16_t v);
    MVSuccess WriteInt32(int32_t v);
    MVSuccess WriteUInt32(uint32_t v);
    MVSuccess WriteInt64(int64_t v);
    MVSuccess WriteUInt64(uint64_t v);
    MVSuccess WriteDouble(double v);
    MVSuccess WriteString(const MVString& s);
    // The object's class name, then the object's own fields; null writes a marker.
    MVSuccess WriteObject(MVBaseObject* obj);

    MVArchiveOut& operator<<(bool v) { WriteUInt8(v ? 1 : 0); return *this; }
    MVArchiveOut& operator<<(char v) { WriteInt8((int8_t)v); return *this; }
    MVArchiveOut& operator<<(signed char v) { WriteInt8(v); return *this; }
    MVArchiveOut& operator<<(unsigned char v) { WriteUInt8(v); return *this; }
    MVArchiveOut& operator<<(short v) { WriteInt16(v); return *this; }
    MVArchiveOut& operator<<(unsigned short v) { WriteUInt16(v); return *this; }
    MVArchiveOut& operator<<(int v) { WriteInt32(v); return *this; }
    MVArchiveOut& operator<<(unsigned int v) { WriteUInt32(v); return *this; }
    MVArchiveOut& operator<<(long v) { WriteInt64(v); return *this; }
    MVArchiveOut& operator<<(unsigned long v) { WriteUInt64(v); return *this; }
    MVArchiveOut& operator<<(long long v) { WriteInt64(v); return *this; }
    MVArchiveOut& operator<<(unsigned long long v) { WriteUInt64(v); return *this; }
    MVArchiveOut& operator<<(float v) { WriteDouble(v); return *this; }
    MVArchiveOut& operator<<(double v) { WriteDouble(v); return *this; }
    MVArchiveOut& operator<<(const MVString& v) { WriteString(v); return *this; }
    MVArchiveOut& operator<<(const char* v) { WriteString(MVString(v)); return *this; }
    MVArchiveOut& operator<<(MVBaseObject* v) { WriteObject(v); return *this; }

private:
    MVOutputStream* m_stream;
    bool m_open = true;
    bool m_failed = false;
};

class MVArchiveIn {
public:
    // With a version, the stored header must equal it or the archive is not open.
    MVArchiveIn(MVInputStream* stream, const MVVersionInfo* version = nullptr);
    MVArchiveIn(MVInputStream* stream, const MVVersionInfo& version);
    ~MVArchiveIn();
    MVArchiveIn(const MVArchiveIn&) = delete;
    MVArchiveIn& operator=(const MVArchiveIn&) = delete;

    // Open until closed or until a read failed (short or damaged data, a wrong
    // header, an object of an unexpected class).
    MVBool IsOpen() const { return m_open && !m_failed; }
    MVBool HasFailed() const { return m_failed; }
    void Close() { m_open = false; }
    // The header that was read (empty without one).
    const MVVersionInfo& GetStoredVersion() const { return m_stored; }

    // Each read yields 0 or empty and leaves the archive failed when it cannot read.
    MVSuccess ReadBytes(void* p, unsigned long n);
    MVSuccess ReadInt8(int8_t& v);
    MVSuccess ReadUInt8(uint8_t& v);
    MVSuccess ReadInt16(int16_t& v);
    MVSuccess ReadUInt16(uint16_t& v);
    MVSuccess ReadInt32(int32_t& v);
    MVSuccess ReadUInt32(uint32_t& v);
    MVSuccess ReadInt64(int64_t& v);
    MVSuccess ReadUInt64(uint64_t& v);
    MVSuccess ReadDouble(double& v);
    MVSuccess ReadString(MVString& s);
    // Reads the next object and checks that it is of the class expected (or derived
    // from it; null accepts any). Null when the stored object is null, and null with
    // the archive failed when the class is unknown or not the expected one, or the
    // object's fields could not be read.
    MVBaseObject* ReadObject(const MVRuntimeClass* expected);

    MVArchiveIn& operator>>(bool& v) { uint8_t b = 0; ReadUInt8(b); v = b != 0; return *this; }
    MVArchiveIn& operator>>(char& v) { int8_t b = 0; ReadInt8(b); v = (char)b; return *this; }
    MVArchiveIn& operator>>(signed char& v) { int8_t b = 0; ReadInt8(b); v = b; return *this; }
    MVArchiveIn& operator>>(unsigned char& v) { ReadUInt8(v); return *this; }
    MVArchiveIn& operator>>(short& v) { ReadInt16(v); return *this; }
    MVArchiveIn& operator>>(unsigned short& v) { ReadUInt16(v); return *this; }
    MVArchiveIn& operator>>(int& v) { int32_t x = 0; ReadInt32(x); v = x; return *this; }
    MVArchiveIn& operator>>(unsigned int& v) { uint32_t x = 0; ReadUInt32(x); v = x; return *this; }
    MVArchiveIn& operator>>(long& v) { int64_t x = 0; ReadInt64(x); v = (long)x; return *this; }
    MVArchiveIn& operator>>(unsigned long& v) { uint64_t x = 0; ReadUInt64(x); v = (unsigned long)x; return *this; }
    MVArchiveIn& operator>>(long long& v) { int64_t x = 0; ReadInt64(x); v = x; return *this; }
    MVArchiveIn& operator>>(unsigned long long& v) { uint64_t x = 0; ReadUInt64(x); v = x; return *this; }
    MVArchiveIn& operator>>(float& v) { double d = 0; ReadDouble(d); v = (float)d; return *this; }
    MVArchiveIn& operator>>(double& v) { ReadDouble(v); return *this; }
    MVArchiveIn& operator>>(MVString& v) { ReadString(v); return *this; }
    MVArchiveIn& operator>>(MVBaseObject*& v) { v = ReadObject(nullptr); return *this; }

private:
    void Fail() { m_failed = true; }

    MVInputStream* m_stream;
    bool m_open = true;
    bool m_failed = false;
    int m_depth = 0;
    MVVersionInfo m_stored;
};
