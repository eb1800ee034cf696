// Archives: every value type round-trips, a wrong header triple leaves the input
// archive closed, and damaged or cut bytes fail cleanly.
#include <plinth/MVArchive.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Writes a fixed run of values into a memory archive, then reads them back whole, under wrong
// headers, and from cut or altered bytes. Point chains through next, so one stored object nests
// inside another, while Other is the class that a typed read must refuse. Three of the four tests
// take their bytes from WriteSample, and a reader must extract the values in the order they were
// inserted. Success shows in whether the archive is still open afterwards.
class Point : public MVBaseObject {
    MV_DECLARE_RUNTIME(Point)
public:
    long x = 0, y = 0;
    MVString label;
    Point* next = nullptr;
    // A point owns the one after it, so deleting the head frees the whole chain.
    ~Point() override { delete next; }
    // Inserting next writes the following point in turn, so the chain is stored depth first until
    // a null pointer ends it.
    void WriteToArchive(MVArchiveOut& ar) override { ar << x << y << label << (MVBaseObject*)next; }
    void ReadFromArchive(MVArchiveIn& ar) override
    {
        // The fields must be read in the order WriteToArchive wrote them, because they follow one
        // another in the data.
        ar >> x >> y >> label;
        // Asking for a Point makes an object of another class come back as null, which keeps the
        // static_cast valid.
        next = static_cast<Point*>(ar.ReadObject(MV_RUNTIME_CLASS(Point)));
    }
};

class Other : public MVBaseObject {
    MV_DECLARE_RUNTIME(Other)
};

const MVVersionInfo kHeader("V4.0", "LX Format V4.0", 1.0);

}  // namespace

MV_IMPLEMENT_RUNTIME(Point, MVBaseObject)
MV_IMPLEMENT_RUNTIME(Other, MVBaseObject)

namespace {

// The bytes of an archive with the header and a fixed set of values.
std::vector<unsigned char> WriteSample()
{
    MVMemory mem(0, 0);
    MVMemoryOutputStream out(&mem);
    MVArchiveOut ar(&out, kHeader);
    Point p;
    p.x = -5;
    // Bit 40 lies outside 32 bits, so y comes back right only if a long is stored at more than 32
    // bits.
    p.y = 1L << 40;
    p.label = "first";
    // p is a local and owns this second point, so its destructor frees it on return.
    p.next = new Point;
    p.next->label = "second";
    // The types matter as much as the order: without its cast, -2 would be inserted as an int, and
    // the reader's short would no longer line up with it.
    ar << true << (char)'z' << (short)-2 << (unsigned short)65535 << -7 << 4000000000u << -9L
       << 3.5 << MVString("t\xC3\xA9xt") << MVString() << (MVBaseObject*)&p << (MVBaseObject*)nullptr;
    EXPECT_TRUE(ar.IsOpen());
    // The bytes are copied out because mem ends with this function.
    return std::vector<unsigned char>(mem.GetData(), mem.GetData() + mem.GetSize());
}

}  // namespace

TEST(MVArchive, EveryTypeRoundTrips)
{
    std::vector<unsigned char> bytes = WriteSample();
    MVMemory mem;
    ASSERT_TRUE(mem.Fill(bytes.data(), (unsigned long)bytes.size(), FALSE));
    MVMemoryInputStream in(&mem);
    MVArchiveIn ar(&in, kHeader);
    ASSERT_TRUE(ar.IsOpen());
    bool b = false;
    char c = 0;
    short s = 0;
    unsigned short us = 0;
    int i = 0;
    unsigned u = 0;
    long l = 0;
    double d = 0;
    MVString t, e("x");
    MVBaseObject* obj = nullptr;
    // none starts as a non-null pointer and e as a non-empty string, so the later checks show that
    // the null and the empty string were really stored.
    MVBaseObject* none = &mem;
    ar >> b >> c >> s >> us >> i >> u >> l >> d >> t >> e >> obj >> none;
    EXPECT_TRUE(ar.IsOpen());
    EXPECT_TRUE(b);
    EXPECT_EQ(c, 'z');
    EXPECT_EQ(s, -2);
    EXPECT_EQ(us, 65535);
    EXPECT_EQ(i, -7);
    EXPECT_EQ(u, 4000000000u);
    EXPECT_EQ(l, -9L);
    EXPECT_EQ(d, 3.5);
    EXPECT_EQ(t, "t\xC3\xA9xt");
    EXPECT_EQ(e, "");
    EXPECT_EQ(none, nullptr);
    ASSERT_NE(obj, nullptr);
    Point* p = static_cast<Point*>(obj);
    EXPECT_EQ(p->x, -5);
    EXPECT_EQ(p->y, 1L << 40);
    EXPECT_EQ(p->label, "first");
    ASSERT_NE(p->next, nullptr);
    EXPECT_EQ(p->next->label, "second");
    // The caller owns what the reader builds; deleting the first point also deletes the second
    // through its destructor.
    delete obj;
}

TEST(MVArchive, WrongHeaderTripleIsNotOpen)
{
    std::vector<unsigned char> bytes = WriteSample();
    // Each entry differs from kHeader in just one of its three parts, so a mismatch in a single
    // part is enough to keep the archive closed.
    const MVVersionInfo others[] = {
        MVVersionInfo("V4.1", "LX Format V4.0", 1.0),
        MVVersionInfo("V4.0", "LX Format V3.0", 1.0),
        MVVersionInfo("V4.0", "LX Format V4.0", 2.0),
    };
    for (const MVVersionInfo& v : others) {
        MVMemory mem;
        mem.Fill(bytes.data(), (unsigned long)bytes.size());
        MVMemoryInputStream in(&mem);
        MVArchiveIn ar(&in, v);
        EXPECT_FALSE(ar.IsOpen()) << v.GetVersion().str() << " " << v.GetTitle().str();
    }
    // An archive written without a header is not mistaken for one with it.
    MVMemory mem;
    MVMemoryOutputStream out(&mem);
    MVArchiveOut bare(&out, 0);
    // The only content equals the first part of kHeader, so a match on that text alone must not
    // open the archive.
    bare << MVString("V4.0");
    MVMemoryInputStream in(&mem);
    MVArchiveIn ar(&in, kHeader);
    EXPECT_FALSE(ar.IsOpen());
}

TEST(MVArchive, ObjectOfAnotherClassIsRefused)
{
    MVMemory mem;
    MVMemoryOutputStream out(&mem);
    MVArchiveOut ar(&out);
    Other o;
    ar << (MVBaseObject*)&o;
    MVMemoryInputStream in(&mem);
    MVArchiveIn rd(&in);
    EXPECT_EQ(rd.ReadObject(MV_RUNTIME_CLASS(Point)), nullptr);
    EXPECT_FALSE(rd.IsOpen());
}

TEST(MVArchive, CutOrDamagedBytesFailCleanly)
{
    std::vector<unsigned char> bytes = WriteSample();
    // Reads the full sequence and reports whether the archive survived it. Both object pointers
    // start as null so that the deletes are harmless when reading stops before reaching them.
    auto readAll = [](const std::vector<unsigned char>& data) {
        MVMemory mem;
        mem.Fill(data.data(), (unsigned long)data.size());
        MVMemoryInputStream in(&mem);
        MVArchiveIn ar(&in, kHeader);
        bool b;
        char c;
        short s;
        unsigned short us;
        int i;
        unsigned u;
        long l;
        double d;
        MVString t, e;
        MVBaseObject* obj = nullptr;
        MVBaseObject* none = nullptr;
        ar >> b >> c >> s >> us >> i >> u >> l >> d >> t >> e >> obj >> none;
        delete obj;
        delete none;
        return (bool)ar.IsOpen();
    };
    // The untouched bytes must pass first, or the failures expected below would prove nothing.
    ASSERT_TRUE(readAll(bytes));
    // Every cut short of the end fails.
    for (size_t n = 0; n < bytes.size(); ++n)
        EXPECT_FALSE(readAll(std::vector<unsigned char>(bytes.begin(), bytes.begin() + n))) << "cut at " << n;
    // Every single damaged byte either fails or reads to the end, never past the data
    // (the sanitizer build checks the "never past").
    for (size_t n = 0; n < bytes.size(); ++n) {
        // The new value may equal the byte already there, and some damage still reads through, so
        // the result is ignored and the reading only has to end properly.
        for (unsigned char x : {0x00, 0x7F, 0xFF}) {
            std::vector<unsigned char> bad = bytes;
            bad[n] = x;
            readAll(bad);
        }
    }
    // A string length far beyond the data.
    MVMemory mem;
    MVMemoryOutputStream out(&mem);
    MVArchiveOut ar(&out);
    ar.WriteUInt32(0xFFFFFFF0u);
    ar.WriteBytes("abc", 3);
    MVMemoryInputStream in(&mem);
    MVArchiveIn rd(&in);
    // The old text shows that a refused read clears its target instead of leaving it as it was.
    MVString s("kept?");
    EXPECT_FALSE(rd.ReadString(s));
    EXPECT_EQ(s, "");
    EXPECT_FALSE(rd.IsOpen());
}
