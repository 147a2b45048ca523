// Primitives of the native format over the document byte stream: byte order,
// stored strings and their clean-up, rectangles, and the stream's end.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "platform/Memory.h"
#include "plugin/LectureDocument.h"
#include "system/ContexteRequete.h"
#include "system/QrvFiles.h"
#include "text/Fontes.h"

namespace {

// Each test reads a private copy of its bytes. Lit sets the load version before opening the
// stream, because string reading depends on it. TearDown closes the stream and clears the version
// so the next test starts fresh.
class Primitives : public ::testing::Test {
 protected:
  // This is kept as a member so the pointer given to FixeLectureSurPtr stays valid until TearDown.
  std::string octets;
  void Lit(const std::string& s, uint16_t version = 0x0964) {
    octets = s;
    Requete().VersionQuarvelLoad = version;
    FixeLectureSurPtr(octets.data(), uint32_t(octets.size()));
  }
  void TearDown() override {
    TermineSurPtr();
    Requete().VersionQuarvelLoad = 0;
  }
};

// Each int is cut to a char, so 0xFF becomes the byte 255.
std::string Octets(std::initializer_list<int> v) {
  std::string s;
  for (int c : v) s.push_back(char(c));
  return s;
}

}  // namespace

TEST_F(Primitives, NumbersAreBigEndian) {
  // FF FE as a signed big-endian short is -2. 80 00 00 01 is 0x80000001. 3F 80 00 00 is the
  // IEEE-754 float 1.0. All ten bytes are used, so EndOfFile is still 0.
  Lit(Octets({0xFF, 0xFE, 0x80, 0x00, 0x00, 0x01, 0x3F, 0x80, 0x00, 0x00}));
  EXPECT_EQ(ReadShort(), -2);
  EXPECT_EQ(ReadLong(), int32_t(0x80000001u));
  EXPECT_EQ(ReadFloat(), 1.0f);
  EXPECT_EQ(EndOfFile(), 0);
}

TEST_F(Primitives, RectanglesAreStoredLeftTopRightBottom) {
  // The first eight bytes are four 16-bit Rect fields and the last sixteen are four 32-bit BigRect
  // fields. FF FF FF FD reads as -3.
  Lit(Octets({0, 10, 0, 20, 0, 30, 0, 40, 0, 0, 0, 1, 0, 0, 0, 2, 0xFF, 0xFF, 0xFF, 0xFD, 0, 0, 0, 4}));
  Rect r;
  ReadRect(&r);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 20);
  EXPECT_EQ(r.right, 30);
  EXPECT_EQ(r.bottom, 40);
  BigRect b;
  ReadBigRect(&b);
  EXPECT_EQ(b.left, 1);
  EXPECT_EQ(b.top, 2);
  EXPECT_EQ(b.right, -3);
  EXPECT_EQ(b.bottom, 4);
}

TEST_F(Primitives, StringsAreCutToTheBufferAndTheStreamStaysInStep) {
  // A leading 0xFF means a 16-bit length follows, here 0x012C = 300. A 256-byte buffer keeps 255
  // characters and the terminator. The other 45 are still consumed, so 'Z' comes next.
  std::string s = Octets({0xFF, 0x01, 0x2C}) + std::string(300, 'q') + "Z";
  Lit(s);
  char buf[256];
  EXPECT_TRUE(ReadString(buf, sizeof buf));
  EXPECT_EQ(std::strlen(buf), 255u);
  EXPECT_EQ(Requete().ReadCar(), 'Z');
}

TEST_F(Primitives, EmptyAndMissingStrings) {
  // 0x00 is an empty string and returns true. FF 80 00 gives a length with its top bit set: it
  // reads as missing, returns false, still empties the buffer and consumes three bytes.
  Lit(Octets({0x00, 0xFF, 0x80, 0x00, 'Z'}));
  char buf[16] = "junk";
  EXPECT_TRUE(ReadString(buf, sizeof buf));
  EXPECT_STREQ(buf, "");
  std::strcpy(buf, "junk");
  EXPECT_FALSE(ReadString(buf, sizeof buf));
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(Requete().ReadCar(), 'Z');
}

TEST_F(Primitives, OldDocumentsDropStyleCodes) {
  char buf[16];
  // Below 0x0920 the control byte 0x05 is dropped from the string; from 0x0920 on it is kept.
  Lit(Octets({3, 0x41, 0x05, 0x42}), 0x091F);
  EXPECT_TRUE(ReadString(buf, sizeof buf));
  EXPECT_STREQ(buf, "AB");
  TermineSurPtr();
  Lit(Octets({3, 0x41, 0x05, 0x42}), 0x0920);
  EXPECT_TRUE(ReadString(buf, sizeof buf));
  EXPECT_STREQ(buf,
               "A\x05"
               "B");
}

// Old strings are MacRoman: they become UTF-8, cut on a character boundary.
TEST_F(Primitives, OldUnicodeStringsAreConvertedAndCutWhole) {
  char buf[16];
  Lit(Octets({2, 0x8E, 0x41}), 0x0910);
  EXPECT_TRUE(ReadUTFString(buf, sizeof buf));
  EXPECT_STREQ(buf,
               "\xC3\xA9"
               "A");
  TermineSurPtr();
  char petit[4];
  // Two converted characters need four bytes plus a terminator. With a 4-byte buffer only the
  // first fits, and the second is dropped whole rather than split.
  Lit(Octets({3, 0x8E, 0x8E, 'Z'}), 0x0910);
  EXPECT_TRUE(ReadUTFString(petit, sizeof petit));
  EXPECT_STREQ(petit, "\xC3\xA9");
  TermineSurPtr();
  // From 0x0964 the stored bytes are already UTF-8 and are copied unchanged.
  Lit(Octets({2, 0xC3, 0xA9}), 0x0964);
  EXPECT_TRUE(ReadUTFString(buf, sizeof buf));
  EXPECT_STREQ(buf, "\xC3\xA9");
}

// Past the end nothing more is read: numbers are 0, strings end where the
// data does, gaps stop, and the end flag stays for the record reader.
TEST_F(Primitives, ReadingStopsAtTheEndOfTheStream) {
  // A long needs four bytes but only one is there, so the result is 0 and the end flag is set.
  Lit(Octets({0x12}));
  EXPECT_EQ(ReadLong(), 0);
  EXPECT_NE(EndOfFile(), 0);
  TermineSurPtr();

  // FF 7F FF announces 32767 bytes but only two remain. The string keeps "ab" and still returns
  // true.
  Lit(Octets({0xFF, 0x7F, 0xFF, 'a', 'b'}));
  char buf[64];
  EXPECT_TRUE(ReadString(buf, sizeof buf));
  EXPECT_STREQ(buf, "ab");
  EXPECT_NE(EndOfFile(), 0);
  TermineSurPtr();

  Lit(Octets({1, 2, 3}));
  ReadGap(INT32_MAX);  // returns at once at the end
  EXPECT_NE(EndOfFile(), 0);
  TermineSurPtr();

  Lit(Octets({1, 2}));
  uint8_t bloc[6];
  std::memset(bloc, 0xAA, sizeof bloc);
  // Only two bytes exist. The rest of the block is zeroed, not left at 0xAA, and the rectangle
  // that follows reads as all zeros.
  ReadBlock(bloc, sizeof bloc);
  EXPECT_EQ(bloc[1], 2);
  EXPECT_EQ(bloc[2], 0);
  EXPECT_EQ(bloc[5], 0);
  Rect r;
  ReadRect(&r);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.bottom, 0);
}

TEST(WriteBlock, WritesThroughTheStreamIntoAGrowableBlock) {
  // The block starts empty and grows as bytes are written. A null, zero-length write succeeds and
  // adds nothing, and the total returned is 3.
  Handle h = NewHandle(0);
  FixeEcritureSurHandle(h);
  EXPECT_TRUE(WriteBlock("abc", 3));
  EXPECT_TRUE(WriteBlock(nullptr, 0));
  EXPECT_EQ(TermineEcritureSurHandle(), 3);
  EXPECT_EQ(GetHandleSize(h), 3);
  EXPECT_EQ(std::memcmp(*h, "abc", 3), 0);
  DisposeHandle(h);
}

namespace {

// Builds one stored item: a four-character tag, big-endian id and size, four zero bytes, then the
// data, which makes a 16-byte header.
std::string Item(const char* tag, int32_t id, int32_t taille, const std::string& donnees) {
  std::string s(tag, 4);
  for (int32_t v : {id, taille})
    for (int k = 3; k >= 0; k--) s.push_back(char(uint32_t(v) >> (8 * k)));
  s += std::string(4, '\0') + donnees;
  return s;
}

}  // namespace

TEST_F(Primitives, CollectionsAreReadItemByItem) {
  // A count of 0 gives null and consumes only the count. A count of -1 gives an empty collection
  // rather than null.
  Lit(Octets({0, 0, 0, 0, 'Z'}));
  EXPECT_EQ(ReadCollection(), nullptr);
  EXPECT_EQ(Requete().ReadCar(), 'Z');
  TermineSurPtr();

  Lit(Octets({0, 0, 0, 2}) + Item("bnum", 7, 0, "") + Item("bnum", 8, 3, "abc") + "Z");
  Collection c = ReadCollection();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(CountCollectionItems(c), 2);
  char buf[8] = {};
  int32_t taille = sizeof buf;
  // On entry taille is the buffer's capacity, 8; on return it is the stored size, 3. The buffer is
  // zeroed first so the data reads as a C string.
  EXPECT_EQ(GetCollectionItem(c, FourCC("bnum"), 8, &taille, buf), noErr);
  EXPECT_EQ(taille, 3);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(Requete().ReadCar(), 'Z');
  DisposeCollection(c);
  TermineSurPtr();

  Lit(Octets({0xFF, 0xFF, 0xFF, 0xFF, 'Z'}));
  c = ReadCollection();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(CountCollectionItems(c), 0);
  DisposeCollection(c);
}

// Counts and sizes the stream cannot hold are refused before any allocation.
TEST_F(Primitives, HostileCollectionsFailCleanly) {
  // The four cases are a huge count, a huge item size, a count of two with one item, and a header
  // cut short. Each gives null and leaves the end flag set.
  struct Cas {
    std::string octets;
  } cas[] = {
      {Octets({0x7F, 0xFF, 0xFF, 0xFF}) + Item("abcd", 1, 0, "")},
      {Octets({0, 0, 0, 1}) + Item("abcd", 1, 0x7FFFFFFF, "xy")},
      {Octets({0, 0, 0, 2}) + Item("abcd", 1, 2, "xy")},
      {Octets({0, 0, 0, 1}) + std::string("ab")},
  };
  for (const Cas& c : cas) {
    Lit(c.octets);
    EXPECT_EQ(ReadCollection(), nullptr);
    EXPECT_NE(EndOfFile(), 0);
    TermineSurPtr();
  }
}

// A font with a replacement goes into the substituted list as "asked=>replacement"; one without
// goes into the unknown list. Clearing before and after keeps other tests from seeing these
// entries.
TEST(StoreFontError, RecordsTheAskedFontAndItsReplacement) {
  ClrListeFontInconnue();
  StoreFontError("Frutiger", "Liberation Sans", 3, true);
  StoreFontError("Optima", nullptr, 0, false);
  EXPECT_NE(std::string(Requete().strLibFontesSubstitues).find("Frutiger=>Liberation Sans"), std::string::npos)
      << Requete().strLibFontesSubstitues;
  EXPECT_NE(std::string(Requete().strLibFontesInconnues).find("Optima"), std::string::npos)
      << Requete().strLibFontesInconnues;
  ClrListeFontInconnue();
}
