// Lists walked by position, checked arrays, and the dictionary walked by position.
#include <plinth/MVCollections.h>

#include <gtest/gtest.h>

// Walks a string list and a map by position and checks the limits of two array types. GetNext and
// GetNextAssoc hand back the current entry and move the position on, and a null position ends the
// walk.
TEST(MVCollections, StringListWalksAndRemoves)
{
    MVListMVString list;
    list.AddTail("b");
    list.AddTail("c");
    list.AddHead("a");
    EXPECT_EQ(list.GetCount(), 3);
    std::string seen;
    for (MVPosition p = list.GetHeadPosition(); p;) seen += list.GetNext(p).str();
    EXPECT_EQ(seen, "abc");

    list.RemoveAt(list.Find("b"));
    seen.clear();
    for (MVPosition p = list.GetHeadPosition(); p;) seen += list.GetNext(p).str();
    EXPECT_EQ(seen, "ac");
    EXPECT_EQ(list.Find("zz"), nullptr);

    // The copy still counts 2 after the original is emptied, so the two do not share their
    // entries.
    MVListMVString copy(list);
    list.RemoveAll();
    EXPECT_EQ(copy.GetCount(), 2);
    EXPECT_EQ(list.GetHeadPosition(), nullptr);
}

TEST(MVCollections, ArraysAreBoundsChecked)
{
    MVArrayShort shorts;
    shorts.Add(5);
    EXPECT_EQ(shorts.GetAt(0), 5);
    EXPECT_EQ(shorts.GetAt(7), 0);
    EXPECT_FALSE(shorts.SetAt(3, 1));
    // SetAt refuses index 3 while the size is 1, but SetAtGrow extends the array to 3 + 1 = 4
    // entries.
    shorts.SetAtGrow(3, 9);
    EXPECT_EQ(shorts.GetSize(), 4);
    EXPECT_EQ(shorts.GetAt(3), 9);
    // With four entries the last index is 3, so 4 is the first one out of range.
    EXPECT_FALSE(shorts.RemoveAt(4));

    MVArrayULong ulongs;
    ulongs.Add(1);
    ulongs.Add(2);
    MVIterArrayULong it(ulongs);
    EXPECT_EQ(it++, 1u);
    EXPECT_EQ(it++, 2u);
    EXPECT_FALSE(it.More());
}

TEST(MVCollections, DictionaryWalksEveryEntryOnce)
{
    MVMapStringToPtr map;
    int a = 1, b = 2;
    map.SetAt("beta", &b);
    map.SetAt("alpha", &a);
    void* v = nullptr;
    EXPECT_TRUE(map.Lookup("alpha", v));
    EXPECT_EQ(v, &a);
    EXPECT_FALSE(map.Lookup("gamma", v));

    std::string keys;
    MVPosition p = map.GetStartPosition();
    while (p) {
        MVString k;
        map.GetNextAssoc(p, k, v);
        keys += k.str() + ";";
    }
    // "beta" was added first, yet "alpha" is met first: the walk goes by key, not by order of
    // insertion.
    EXPECT_EQ(keys, "alpha;beta;");
    EXPECT_TRUE(map.RemoveKey("alpha"));
    EXPECT_EQ(map.GetCount(), 1);
}
