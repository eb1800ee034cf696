// Universe identifiers in archives, and the universe list's lookups.
#include <lathe/MVUniverseInfo.h>
#include <lathe/MVUniverseModel.h>

#include <gtest/gtest.h>

namespace {

// Sends universe identifiers through an in-memory archive and back, then fills a universe list and
// looks entries up by index and by key. Both parts also check the far side of the limits: a read
// past the end of the archive and indexes outside the list.
TEST(UniqueUniverseID, ValidityAndArchiveRoundTrip) {
    EXPECT_EQ(MVUniqueUniverseID().IsValid(), 0);
    EXPECT_EQ(MVUniqueUniverseID(0, 7).IsValid(), 1) << "a personal universe has domain 0";
    EXPECT_EQ(MVUniqueUniverseID(3, 0).IsValid(), 0);

    MVMemory memory(0, 0);
    {
        // The writing archive and its stream end with this scope, before the memory is measured
        // and read.
        MVMemoryOutputStream out(&memory);
        MVArchiveOut ar(&out, nullptr);
        ar << MVUniqueUniverseID(3, 12) << MVUniqueUniverseID(0, 5);
    }
    EXPECT_EQ(memory.GetSize(), 16u) << "two 32-bit numbers each";
    memory.Rewind();
    MVMemoryInputStream in(&memory);
    MVArchiveIn ar(&in, nullptr);
    // c starts out valid, so finding it invalid later shows that the failed read reset it.
    MVUniqueUniverseID a, b, c(9, 9);
    ar >> a >> b;
    EXPECT_EQ(a, MVUniqueUniverseID(3, 12));
    EXPECT_EQ(b, MVUniqueUniverseID(0, 5));
    ar >> c; // past the end
    EXPECT_EQ(c.IsValid(), 0);
    EXPECT_FALSE(ar.IsOpen());
}

TEST(UniverseInfoList, LookupsByIndexAndKey) {
    MVUniverseInfoList list;
    list.Add(new MVUniverseInfo(MVUniqueUniverseID(1, 1), "Demo", "Sales", "Sales demo", "", 0));
    list.Add(new MVUniverseInfo(MVUniqueUniverseID(0, 2), ".", "Mine", "My universe", "", 4));
    ASSERT_EQ(list.GetSize(), 2);
    EXPECT_EQ(list.GetAt(1)->GetState(), 4);
    EXPECT_TRUE(list.GetAt(1)->IsPersonal());
    EXPECT_EQ(list.GetAt(2), nullptr);
    EXPECT_EQ(list.GetAt(-1), nullptr);

    // A key must match the whole name without regard to case: "SALES" fits entry 0 but "Sale" does
    // not. Index 5 is outside the list and matches nothing.
    struct Case {
        int index;
        const char* key;
        MVBool match;
    } cases[] = {{0, "Sales", TRUE}, {0, "SALES", TRUE}, {0, "Sale", FALSE}, {0, "", FALSE},
                 {1, "Sales", FALSE}, {1, "mine", TRUE}, {5, "Sales", FALSE}};
    for (const Case& c : cases)
        EXPECT_EQ(list.MatchAt(c.index, c.key), c.match) << c.index << " " << c.key;

    EXPECT_EQ(list.GetUniqueIDAt(0), MVUniqueUniverseID(1, 1));
    EXPECT_EQ(list.GetUniqueIDAt(9).IsValid(), 0);
}

} // namespace
