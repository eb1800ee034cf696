// Archive byte layout: little-endian fixed-width integers, doubles as their 8 bytes,
// strings as a 32-bit byte count and the bytes, objects as a marker byte (0 null,
// 1 object) then the class name and the object's fields. The header is a magic
// number and the version triple.
#include <plinth/MVArchive.h>

#include <cstring>
#include <string>

namespace {

// Moves typed values to and from a stream as bytes, with every value passing through WriteBytes on
// the way out and ReadBytes on the way in. A failed transfer marks the archive as failed, and both
// routines test IsOpen first, so a caller can make a run of calls and check at the end. Values
// carry no type tags, so reading must ask for the same types in the same order as writing. Objects
// are stored under their run-time class name, which ReadObject looks up to create an empty object
// that then reads its own fields.
const uint32_t kHeaderMagic = 0x4D564152;  // "MVAR"
// Each nested object is a recursive ReadObject call, so this bounds the stack that damaged data
// can use. The outermost object is read at depth 0, and a 65th level is refused.
const int kMaxObjectDepth = 64;
const unsigned long kChunk = 65536;

// Shifting an unsigned value gives the same bytes on any host: the int16_t -2 becomes 0xFFFE and
// is stored as FE FF.
template <typename T>
void ToLittle(T v, unsigned char* out)
{
    using U = std::make_unsigned_t<T>;
    U u = (U)v;
    for (size_t i = 0; i < sizeof(T); ++i) out[i] = (unsigned char)(u >> (8 * i));
}

template <typename T>
T FromLittle(const unsigned char* in)
{
    using U = std::make_unsigned_t<T>;
    U u = 0;
    // The inner cast widens the byte before the shift; without it a 64-bit value would shift a
    // plain int by up to 56 bits, which is undefined.
    for (size_t i = 0; i < sizeof(T); ++i) u |= (U)((U)in[i] << (8 * i));
    return (T)u;
}

}  // namespace

MVArchiveOut::MVArchiveOut(MVOutputStream* stream, const MVVersionInfo* version) : m_stream(stream)
{
    if (!m_stream) {
        m_failed = true;
        return;
    }
    // The header is optional and unmarked, so an archive written with a version must also be read
    // with one.
    if (version) {
        WriteUInt32(kHeaderMagic);
        WriteString(version->GetVersion());
        WriteString(version->GetTitle());
        WriteDouble(version->GetNumber());
    }
}

MVArchiveOut::MVArchiveOut(MVOutputStream* stream, const MVVersionInfo& version)
    : MVArchiveOut(stream, &version) {}

MVArchiveOut::~MVArchiveOut() = default;

MVSuccess MVArchiveOut::WriteBytes(const void* p, unsigned long n)
{
    if (!IsOpen()) return MVSuccess(0);
    if (n == 0) return MVSuccess(1);
    if (!p || !m_stream->WriteNBytes(p, n)) {
        m_failed = true;
        return MVSuccess(0);
    }
    return MVSuccess(1);
}

#define MV_WRITE_INT(Name, T)                      \
    MVSuccess MVArchiveOut::Name(T v)              \
    {                                              \
        unsigned char b[sizeof(T)];                \
        ToLittle<T>(v, b);                         \
        return WriteBytes(b, sizeof(T));           \
    }
MV_WRITE_INT(WriteInt8, int8_t)
MV_WRITE_INT(WriteUInt8, uint8_t)
MV_WRITE_INT(WriteInt16, int16_t)
MV_WRITE_INT(WriteUInt16, uint16_t)
MV_WRITE_INT(WriteInt32, int32_t)
MV_WRITE_INT(WriteUInt32, uint32_t)
MV_WRITE_INT(WriteInt64, int64_t)
MV_WRITE_INT(WriteUInt64, uint64_t)
#undef MV_WRITE_INT

MVSuccess MVArchiveOut::WriteDouble(double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return WriteUInt64(bits);
}

MVSuccess MVArchiveOut::WriteString(const MVString& s)
{
    // The count is in bytes because ReadString reads that many; a character count would cut short
    // any text with multi-byte characters.
    if (!WriteUInt32((uint32_t)s.GetByteLength())) return MVSuccess(0);
    return WriteBytes(s.GetBuffer(), (unsigned long)s.GetByteLength());
}

MVSuccess MVArchiveOut::WriteObject(MVBaseObject* obj)
{
    if (!obj) return WriteUInt8(0);
    const char* name = obj->GetRuntimeClass()->m_lpszClassName;
    if (!WriteUInt8(1) || !WriteString(MVString(name))) return MVSuccess(0);
    // The object's own writing returns nothing, so the archive's state tells whether its fields
    // went out. An object written twice is stored twice and comes back as two objects.
    obj->WriteToArchive(*this);
    return MVSuccess(IsOpen());
}

MVArchiveIn::MVArchiveIn(MVInputStream* stream, const MVVersionInfo* version) : m_stream(stream)
{
    if (!m_stream) {
        m_failed = true;
        return;
    }
    if (version) {
        uint32_t magic = 0;
        MVString v, t;
        double n = 0;
        if (!ReadUInt32(magic) || magic != kHeaderMagic || !ReadString(v) || !ReadString(t) ||
            !ReadDouble(n)) {
            m_failed = true;
            return;
        }
        // Kept before the comparison, so the stored version is set even when a mismatch fails the
        // archive.
        m_stored = MVVersionInfo(v, t, n);
        if (m_stored != *version) m_failed = true;
    }
}

MVArchiveIn::MVArchiveIn(MVInputStream* stream, const MVVersionInfo& version)
    : MVArchiveIn(stream, &version) {}

MVArchiveIn::~MVArchiveIn() = default;

MVSuccess MVArchiveIn::ReadBytes(void* p, unsigned long n)
{
    if (!IsOpen()) return MVSuccess(0);
    if (n == 0) return MVSuccess(1);
    if (!p || !m_stream->ReadNBytes(p, n)) {
        Fail();
        return MVSuccess(0);
    }
    return MVSuccess(1);
}

#define MV_READ_INT(Name, T)                       \
    MVSuccess MVArchiveIn::Name(T& v)              \
    {                                              \
        unsigned char b[sizeof(T)];                \
        v = 0;                                     \
        if (!ReadBytes(b, sizeof(T))) return MVSuccess(0); \
        v = FromLittle<T>(b);                      \
        return MVSuccess(1);                       \
    }
MV_READ_INT(ReadInt8, int8_t)
MV_READ_INT(ReadUInt8, uint8_t)
MV_READ_INT(ReadInt16, int16_t)
MV_READ_INT(ReadUInt16, uint16_t)
MV_READ_INT(ReadInt32, int32_t)
MV_READ_INT(ReadUInt32, uint32_t)
MV_READ_INT(ReadInt64, int64_t)
MV_READ_INT(ReadUInt64, uint64_t)
#undef MV_READ_INT

MVSuccess MVArchiveIn::ReadDouble(double& v)
{
    uint64_t bits = 0;
    v = 0;
    if (!ReadUInt64(bits)) return MVSuccess(0);
    std::memcpy(&v, &bits, sizeof v);
    return MVSuccess(1);
}

MVSuccess MVArchiveIn::ReadString(MVString& s)
{
    // The target is emptied first and filled only after the last chunk, so a failed read leaves it
    // empty, never partial.
    s.Empty();
    uint32_t len = 0;
    if (!ReadUInt32(len)) return MVSuccess(0);
    // Read in chunks, so that a damaged length fails at the end of the data instead
    // of reserving whatever it claims.
    std::string out;
    char buf[4096];
    unsigned long left = len;
    while (left) {
        // A length of 10000 is read as 4096, 4096 and 1808 bytes.
        unsigned long n = left < sizeof buf ? left : (unsigned long)sizeof buf;
        if (!ReadBytes(buf, n)) return MVSuccess(0);
        out.append(buf, n);
        left -= n;
        if (out.size() > kChunk * 1024) {  // beyond any text an archive of ours holds
            Fail();
            return MVSuccess(0);
        }
    }
    s = MVString(out);
    return MVSuccess(1);
}

// The caller owns the result. Null means either a stored null or a failure; only the archive's
// state tells them apart.
MVBaseObject* MVArchiveIn::ReadObject(const MVRuntimeClass* expected)
{
    uint8_t marker = 0;
    if (!ReadUInt8(marker)) return nullptr;
    if (marker == 0) return nullptr;
    if (marker != 1) {
        Fail();
        return nullptr;
    }
    MVString name;
    if (!ReadString(name)) return nullptr;
    MVRuntimeClass* cls = MVRuntimeClass::FromName(name);
    // All checks come before CreateObject, so no object of an unexpected class is ever built.
    if (!cls || (expected && !cls->IsDerivedFrom(expected)) || m_depth >= kMaxObjectDepth) {
        Fail();
        return nullptr;
    }
    MVBaseObject* obj = cls->CreateObject();
    if (!obj) {
        Fail();
        return nullptr;
    }
    ++m_depth;
    obj->ReadFromArchive(*this);
    --m_depth;
    if (!IsOpen()) {
        delete obj;
        return nullptr;
    }
    return obj;
}
