// CString operations, the pointer map, and the date and variant wrappers.
#include <mfc/afxdisp.h>

#include <gtest/gtest.h>

#include <set>

// Exercises three groups of wrappers, each test on its own local objects: a string edited in place
// and through its raw buffer, a map from pointer to pointer, and date and variant values. Failure
// shows in different ways: the map's calls return false, a date reports an invalid status, and a
// variant conversion throws an exception pointer that the catch block must Delete.
TEST(CStringOps, EditingAndConversion) {
  CString s("  Query1  ");
  s.TrimLeft();
  s.TrimRight();
  EXPECT_EQ(s, "Query1");
  EXPECT_EQ(s.Mid(1, 3), "uer");
  EXPECT_EQ(s.Right(2), "y1");
  // A count past the end is cut to the length, here 6.
  EXPECT_EQ(s.Left(99), "Query1");
  EXPECT_EQ(s.Find('y'), 4);
  EXPECT_EQ(s.CompareNoCase("QUERY1"), 0);
  s.Format("%s_%u", "_LX4", 7u);
  EXPECT_EQ(s, "_LX4_7");
  char* buf = s.GetBuffer(16);
  std::strcpy(buf, "abc");
  // The text was written directly into the buffer, so the length is counted again up to the
  // terminating null.
  s.ReleaseBuffer();
  EXPECT_EQ(s.GetLength(), 3);
  CString wide(u"\u00e9t\u00e9");
  EXPECT_EQ(wide, "\xC3\xA9t\xC3\xA9");
  BSTR b = wide.AllocSysString();
  // Three UTF-16 units, though the same text takes five bytes in UTF-8.
  EXPECT_EQ(SysStringLen(b), 3u);
  SysFreeString(b);
}

TEST(PointerMap, LookupRemoveAndWalk) {
  CMapPtrToPtr map(10);
  int a, b, c;
  map.SetAt(&a, &b);
  map[&b] = nullptr;  // an entry may hold null
  // Points at c first, so a null afterwards can only come from the lookup.
  void* value = &c;
  ASSERT_TRUE(map.Lookup(&b, value));
  EXPECT_EQ(value, nullptr);
  EXPECT_FALSE(map.Lookup(&c, value));
  std::set<void*> keys;
  for (POSITION pos = map.GetStartPosition(); pos;) {
    void* k;
    void* v;
    // Moves pos on and makes it null after the last entry, which ends the loop. The order of the
    // entries is not fixed, hence the set.
    map.GetNextAssoc(pos, k, v);
    keys.insert(k);
  }
  EXPECT_EQ(keys, (std::set<void*>{&a, &b}));
  EXPECT_TRUE(map.RemoveKey(&a));
  EXPECT_FALSE(map.RemoveKey(&a));
  map.RemoveAll();
  EXPECT_TRUE(map.IsEmpty());
  EXPECT_EQ(map.GetStartPosition(), nullptr);
}

TEST(OleWrappers, DateTimePartsAndInvalidValues) {
  COleDateTime valid(1996, 7, 4, 18, 30, 5);
  EXPECT_EQ(valid.GetStatus(), COleDateTime::valid);
  EXPECT_EQ(valid.GetYear(), 1996);
  EXPECT_EQ(valid.GetMinute(), 30);
  EXPECT_EQ(valid.GetDayOfWeek(), 5);  // Thursday
  // In the leap year 1996 the months before July have 182 days, and 182 + 4 = 186.
  EXPECT_EQ(valid.GetDayOfYear(), 186);
  COleDateTime bad(1996, 2, 30, 0, 0, 0);
  EXPECT_EQ(bad.GetStatus(), COleDateTime::invalid);
  EXPECT_EQ(bad.GetYear(), AFX_OLE_DATETIME_ERROR);
  EXPECT_EQ(bad.GetHour(), AFX_OLE_DATETIME_ERROR);
  COleVariant text("7/4/1996");
  COleDateTime parsed(text);
  EXPECT_EQ(parsed.GetMonth(), 7);
  COleVariant notADate("soon");
  EXPECT_EQ(COleDateTime(notADate).GetStatus(), COleDateTime::invalid);

  COleVariant v(static_cast<short>(12));
  v.ChangeType(VT_BSTR);
  EXPECT_EQ(lx4::ole::BstrToUtf8(v.bstrVal), "12");
  try {
    v.ChangeType(VT_DISPATCH);
    FAIL() << "no exception";
  } catch (CException* e) {
    EXPECT_TRUE(e->IsKindOf(RUNTIME_CLASS(COleException)));
    e->Delete();
  }
}
