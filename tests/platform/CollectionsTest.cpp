#include "platform/Collections.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Memory.h"

TEST(Collections, AddReplacesLookupCopiesAtMostTheBuffer) {
  Collection c = NewCollection();
  ASSERT_NE(c, nullptr);
  const char bars[2][50] = {"1", "2a"};
  for (int32_t i = 0; i < 2; i++) EXPECT_EQ(AddCollectionItem(c, FourCC("bnum"), i, 50, bars[i]), noErr);
  EXPECT_EQ(AddCollectionItem(c, FourCC("XML "), 0, 4, "part"), noErr);
  EXPECT_EQ(CountCollectionItems(c), 3);

  // Same tag and id: replaced, not added.
  EXPECT_EQ(AddCollectionItem(c, FourCC("bnum"), 1, 3, "2b"), noErr);
  EXPECT_EQ(CountCollectionItems(c), 3);

  char buf[64];
  int32_t size = sizeof buf;
  ASSERT_EQ(GetCollectionItem(c, FourCC("bnum"), 1, &size, buf), noErr);
  EXPECT_EQ(size, 3);
  EXPECT_STREQ(buf, "2b");

  size = 2;  // a short buffer gets its own size and no more
  std::memset(buf, 'x', sizeof buf);
  ASSERT_EQ(GetCollectionItem(c, FourCC("bnum"), 0, &size, buf), noErr);
  EXPECT_EQ(size, 50);
  EXPECT_EQ(buf[1], 0);
  EXPECT_EQ(buf[2], 'x');

  // Growing an item in the middle keeps the items after it whole.
  char big[60];
  std::memset(big, 'b', sizeof big);
  EXPECT_EQ(AddCollectionItem(c, FourCC("bnum"), 0, 60, big), noErr);
  size = sizeof buf;
  ASSERT_EQ(GetCollectionItem(c, FourCC("XML "), 0, &size, buf), noErr);
  EXPECT_EQ(std::string(buf, 4), "part");
  size = sizeof buf;
  ASSERT_EQ(GetCollectionItem(c, FourCC("bnum"), 1, &size, buf), noErr);
  EXPECT_STREQ(buf, "2b");
  EXPECT_EQ(CountCollectionItems(c), 3);

  EXPECT_EQ(GetCollectionItem(c, FourCC("bnum"), 2, &size, buf), collectionItemNotFoundErr);
  EXPECT_EQ(GetCollectionItem(c, FourCC("XML "), 1, nullptr, nullptr), collectionItemNotFoundErr);
  EXPECT_EQ(GetCollectionItem(c, FourCC("XML "), 0, nullptr, nullptr), noErr);
  EXPECT_EQ(AddCollectionItem(c, FourCC("bnum"), 3, -1, buf), paramErr);
  EXPECT_EQ(AddCollectionItem(c, FourCC("bnum"), 3, 4, nullptr), paramErr);
  EXPECT_EQ(AddCollectionItem(c, FourCC("bnum"), -1, 0, nullptr), noErr);  // empty items are fine
  EXPECT_EQ(CountCollectionItems(c), 4);
  DisposeHandle(c);  // a record's handle field frees it like any block
  EXPECT_EQ(CountCollectionItems(nullptr), 0);
  DisposeCollection(nullptr);
}

// Adding a run of ids at once must leave the collection exactly as adding
// them one by one does, whatever was filed before: other tags, the same tag
// outside the run, ids inside the run (replaced where they stand, resized).
TEST(Collections, ARunOfIdsAddedAtOnceIsTheSameAsOneByOne) {
  struct Avant {
    CollectionTag tag;
    int32_t id;
    const char* data;
  };
  const struct {
    const char* cas;
    std::vector<Avant> avant;
    int32_t premier;
    int32_t nombre;
  } cas[] = {
      {"empty collection", {}, 0, 5},
      {"other tags and ids", {{FourCC("XML "), 0, "part"}, {FourCC("bnum"), 9, "x"}, {FourCC("bnum"), -1, "m"}}, 0, 5},
      {"an id just past the run", {{FourCC("bnum"), 7, "after"}}, 2, 5},
      {"an id just before the run", {{FourCC("bnum"), 1, "before"}}, 2, 5},
      {"first id of the run filed", {{FourCC("bnum"), 2, "first, long enough to shrink"}}, 2, 5},
      {"last id of the run filed", {{FourCC("XML "), 0, "part"}, {FourCC("bnum"), 6, "z"}}, 2, 5},
      {"no item", {{FourCC("bnum"), 0, "kept"}}, 0, 0},
  };
  char donnees[5][10];
  for (int k = 0; k < 5; k++) std::snprintf(donnees[k], sizeof donnees[k], "bar %c", char('1' + k));
  for (const auto& c : cas) {
    SCOPED_TRACE(c.cas);
    Collection un = NewCollection(), tous = NewCollection();
    for (const Avant& a : c.avant)
      for (Collection x : {un, tous})
        ASSERT_EQ(AddCollectionItem(x, a.tag, a.id, int32_t(std::strlen(a.data)) + 1, a.data), noErr);
    for (int32_t k = 0; k < c.nombre; k++)
      ASSERT_EQ(AddCollectionItem(un, FourCC("bnum"), c.premier + k, 10, donnees[k]), noErr);
    ASSERT_EQ(AddCollectionItems(tous, FourCC("bnum"), c.premier, c.nombre, 10, donnees), noErr);
    EXPECT_EQ(CountCollectionItems(tous), CountCollectionItems(un));
    ASSERT_EQ(GetHandleSize(tous), GetHandleSize(un));
    EXPECT_EQ(std::memcmp(*tous, *un, size_t(GetHandleSize(un))), 0);
    for (int32_t k = 0; k < c.nombre; k++) {
      char lu[16] = {};
      int32_t taille = sizeof lu;
      ASSERT_EQ(GetCollectionItem(tous, FourCC("bnum"), c.premier + k, &taille, lu), noErr);
      EXPECT_STREQ(lu, donnees[k]);
    }
    DisposeCollection(un);
    DisposeCollection(tous);
  }
}
