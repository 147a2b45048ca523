/*
 * Tests the C string helpers and the byte-order swaps. Covered: length-prefixed and
 * zero-terminated conversions, bounded copy and append, trimming and substitution, comparisons
 * that fold case and accents, binary search over strided records, rounded multiply-divide, and
 * byte swapping. Each test works only on its own local buffers, so the tests share no state and
 * may run in any order.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "system/ByteOrder.h"
#include "system/Strings.h"

TEST(Strings, LengthPrefixedConversions) {
  // A length byte of 3 followed by the three characters, and the rest of the buffer is zero.
  unsigned char p[8] = {3, 'a', 'b', 'c'};
  EXPECT_STREQ(PtoCstr(p), "abc");
  char c[8] = "hello";
  unsigned char* q = CtoPstr(c);
  EXPECT_EQ(q[0], 5);
  EXPECT_EQ(std::memcmp(q + 1, "hello", 5), 0);

  // A text longer than 255 bytes keeps 255 of them, and says so.
  std::string big(300, 'x');
  std::string buf = big + '\0';
  // A length byte holds at most 255, so the 300-byte text becomes 255 followed by 255 'x' bytes.
  unsigned char* l = CtoPstr(buf.data());
  EXPECT_EQ(l[0], 255);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(PtoCstr(l))), std::string(255, 'x'));
}

TEST(Strings, BoundedCopyAndAppend) {
  struct Case {
    const char* dst;
    const char* src;
    int32_t n;
    const char* cpy;  // strnzcpy(src)
    const char* cat;  // dst + src through strnzcat
  } cases[] = {
      {"", "abc", 4, "abc", "abc"},  {"", "abcd", 4, "abc", "abc"}, {"", "ab", 4, "ab", "ab"},
      {"ab", "cd", 5, "cd", "abcd"}, {"ab", "cd", 4, "cd", "abc"},  {"abc", "d", 4, "d", "abc"},
      {"ab", "", 3, "", "ab"},       {"x", "abcdef", 1, "", "x"},
  };
  for (const Case& k : cases) {
    char buf[16];
    std::memset(buf, '#', sizeof buf);
    strnzcpy(buf, k.src, k.n);
    EXPECT_STREQ(buf, k.cpy) << k.src << " n=" << k.n;
    // The byte at index n is still '#', so nothing was written past the n bytes.
    EXPECT_EQ(buf[k.n], '#');  // nothing written past the n bytes
    std::memset(buf, '#', sizeof buf);
    std::strcpy(buf, k.dst);
    strnzcat(buf, k.src, k.n);
    EXPECT_STREQ(buf, k.cat) << k.dst << "+" << k.src << " n=" << k.n;
  }
  char untouched[4] = {'q', 0};
  // With n = 0 nothing is written, not even a terminator, so the old text stays.
  strnzcpy(untouched, "abc", 0);
  EXPECT_STREQ(untouched, "q");
  char full[8] = "abcdef";
  strnzcat(full, "gh", 4);  // already longer than the size: unchanged
  EXPECT_STREQ(full, "abcdef");

  char s[32] = "n=";
  // Formats the arguments onto the end of the existing text and returns the same buffer.
  EXPECT_STREQ(sprintcat(s, "%d/%s", 12, "x"), "n=12/x");
}

TEST(Strings, TrimmingAndSubstitution) {
  // Only ' ' counts as a space: an empty text or all spaces gives 1, and a tab makes it 0.
  EXPECT_EQ(strspace(""), 1);
  EXPECT_EQ(strspace("   "), 1);
  EXPECT_EQ(strspace(" \t "), 0);
  char a[] = "  a b  ";
  // Leading and trailing spaces are removed and inner ones kept.
  EXPECT_STREQ(strstrip(a), "a b");
  char b[] = "\t\r a\xE9 \n";
  // Blanks and control characters are removed from both ends only, so the space between the two
  // high bytes in d stays.
  EXPECT_STREQ(strpurge(b), "a\xE9");  // high bytes are not control characters
  char c[] = " \x01\t";
  EXPECT_STREQ(strpurge(c), "");
  char d[] = "\xE9 \xE9";
  EXPECT_STREQ(strpurge(d), "\xE9 \xE9");

  char e[] = "abcabd";
  // With a one-character replacement set, every character of the first set becomes that character.
  SubstChars(e, "abc", "x");
  EXPECT_STREQ(e, "xxxxxd");
  char f[] = "a-b_c";
  SubstChars(f, "-_", "+ ");
  EXPECT_STREQ(f, "a+b c");
}

TEST(Strings, StrSubReplacesEveryOccurrence) {
  char a[64] = "$A $A";
  EXPECT_STREQ(StrSub(a, "$A", "Monday"), "Monday Monday");
  char b[64] = "aaa";
  // Scanning goes on after the inserted text. In "aaa" the first "aa" becomes "b", and the single
  // "a" left does not match.
  EXPECT_STREQ(StrSub(b, "aa", "b"), "ba");  // left to right, no overlap
  char c[64] = "x$Ny";
  EXPECT_STREQ(StrSubShort(c, "$N", -12), "x-12y");
  char d[64] = "keep";
  // An empty pattern changes nothing, so the call cannot loop forever on a match of length 0.
  EXPECT_STREQ(StrSub(d, "", "zz"), "keep");

  // Many one-byte patterns with a long replacement: far more growth than the
  // string's length plus a fixed margin.
  std::string many(600, '#');
  // StrSub works in place, so the caller sizes the buffer for the result: 600 x 10 bytes plus the
  // terminator is 6001.
  std::vector<char> buf(600 * 10 + 1);
  std::memcpy(buf.data(), many.c_str(), many.size() + 1);
  StrSub(buf.data(), "#", "0123456789");
  std::string want;
  for (int i = 0; i < 600; ++i) want += "0123456789";
  EXPECT_EQ(std::string(buf.data()), want);

  char n[8];
  EXPECT_STREQ(CvtShortToStr(n, 0), "0");
  // An 8-byte buffer holds the five digits of 65535 plus the terminator.
  EXPECT_STREQ(CvtShortToStr(n, 65535), "65535");
  EXPECT_STREQ(CvtShortToStr(n, 100), "100");
}

TEST(Strings, FoldingComparesWithoutCaseOrAccents) {
  struct Case {
    const char* a;
    const char* b;
    int16_t want;
  } cases[] = {
      {"\x8E", "E", 0},  // e acute
      {"\x80", "A", 1},  // upper-case A diaeresis stays itself
      {"caf\x8E", "CAFE", 0}, {"abc", "abd", -1}, {"abd", "ABC", 1}, {"ab", "abc", -1},
      {"abc", "ab", 1},       {"", "", 0},        {"\x96", "N", 1},  // lower-case n tilde is not folded
      {"\xE7", "a", 0},                                              // upper-case A acute
      {"\xF4", "u", 0},       {"\xF5", "I", 1},                      // 245 is past the accented range
  };
  // Results are only -1, 0 or 1. Letters are folded to plain capitals before comparing, and bytes
  // outside the fold compare by their raw values; that is why "\x80" is greater than "A".
  for (const Case& k : cases) EXPECT_EQ(stricmp(k.a, k.b), k.want) << k.a << " / " << k.b;
  // A null on either side gives -1, so a null text is never reported as equal.
  EXPECT_EQ(stricmp(nullptr, "a"), -1);
  EXPECT_EQ(stricmp("a", nullptr), -1);

  // Compares the first n characters without case and stops early at a terminator, so "ab" against
  // "ab" with n = 10 is 0. With n = 0 the result is -1, not 0.
  EXPECT_EQ(StrnCaseCmp("abcX", "ABCy", 3), 0);
  EXPECT_EQ(StrnCaseCmp("abcX", "ABCy", 4), -1);
  EXPECT_EQ(StrnCaseCmp("ab", "ab", 10), 0);
  EXPECT_EQ(StrnCaseCmp("ab", "ab", 0), -1);

  char up[] = "\x8e\x8dt\xe9\xf5\x96";
  // strupr folds the same way stricmp does, in place: accented letters in the range become plain
  // capitals, and 245 and the n tilde stay as they are.
  EXPECT_STREQ(strupr(up), "ECTE\xf5\x96");

  const char* hay = "le Ch\x8Fur final";
  // Returns a pointer into the text at the first folded match. "Ch\x8Fur" matches "CHEUR" at
  // offset 3.
  EXPECT_EQ(stristr(hay, "CHEUR"), hay + 3);
  EXPECT_EQ(stristr(hay, "finale"), nullptr);
  // An empty pattern gives nullptr, not the start of the text.
  EXPECT_EQ(stristr(hay, ""), nullptr);
  EXPECT_EQ(stristr("", "a"), nullptr);
  const char* aab = "aab";
  // When the match at offset 0 fails on its second byte, the search starts again at offset 1 and
  // finds "ab" there.
  EXPECT_EQ(stristr(aab, "AB"), aab + 1);
}

namespace {
// The keys sit at different offsets after a pad field, so each search must read its field at the
// given offset within each record's stride.
struct Row {
  int32_t pad;
  int32_t l;
  int16_t s;
  float f;
};
}  // namespace

TEST(Strings, DichoSearchFindsTheEntryInForce) {
  // Keys are sorted and 5 appears three times. An exact key gives the first of its equal entries
  // (5 gives 1). A value between keys gives the last entry below it (6 gives 3, 2 gives 0). A
  // value above all gives the last index, and one below all gives -1.
  const int32_t keys[] = {1, 5, 5, 5, 9};
  Row rows[5];
  for (int i = 0; i < 5; ++i) rows[i] = {-1, keys[i], int16_t(keys[i]), float(keys[i])};
  struct Case {
    int32_t value;
    int32_t want;
  } cases[] = {{5, 1}, {6, 3}, {10, 4}, {0, -1}, {1, 0}, {9, 4}, {2, 0}};
  for (const Case& k : cases) {
    EXPECT_EQ(DichoSearchLong(rows, 5, sizeof(Row), offsetof(Row, l), k.value), k.want) << k.value;
    EXPECT_EQ(DichoSearchShort(rows, 5, sizeof(Row), offsetof(Row, s), int16_t(k.value)), k.want) << k.value;
    EXPECT_EQ(DichoSearchFloat(rows, 5, sizeof(Row), offsetof(Row, f), float(k.value)), k.want) << k.value;
  }
  // No rows, or a NaN key, gives -1; a single row with key 1 searched for 7 gives 0.
  EXPECT_EQ(DichoSearchLong(rows, 0, sizeof(Row), offsetof(Row, l), 5), -1);
  EXPECT_EQ(DichoSearchFloat(rows, 5, sizeof(Row), offsetof(Row, f), std::nanf("")), -1);
  EXPECT_EQ(DichoSearchLong(rows, 1, sizeof(Row), offsetof(Row, l), 7), 0);
}

TEST(Strings, LMulDivRoundsHalvesAwayAndClamps) {
  struct Case {
    int32_t a, b, c, want;
  } cases[] = {
      {3, 5, 2, 8},
      {-3, 5, 2, -8},
      {3, -5, -2, 8},
      {3, 5, 0, INT32_MAX},
      {0, 5, 0, 0},
      {3, 0, 0, 0},
      {100, 144, 72, 200},
      {7, 1, 3, 2},
      {-7, 1, 3, -2},
      {1, 1, 2, 1},
      {-1, 1, 2, -1},
      {INT32_MAX, INT32_MAX, 1, INT32_MAX},
      {INT32_MIN, INT32_MAX, 1, INT32_MIN},
      {INT32_MAX, 4, 2, INT32_MAX},
      {16777217, 1, 1, 16777216},  // single precision: 2^24 + 1 is not representable
      {5, 1, 10, 1},               // a half just above zero, and below it
      {-5, 1, 10, -1},
      {2, 1, 5, 0},
      {-2, 1, 5, 0},
      {16777215, 1, 2, 8388608},  // the last halves a float holds, just under 2^23
      {-16777215, 1, 2, -8388608},
      {25165823, 1, 2, 12582912},  // past 2^23 the quotient is whole already
  };
  for (const Case& k : cases) EXPECT_EQ(LMulDiv(k.a, k.b, k.c), k.want) << k.a << "*" << k.b << "/" << k.c;
}

TEST(ByteOrder, SwapsAreTheirOwnInverse) {
  // The two bytes trade places, so 0x00FF becomes 0xFF00, which is negative as an int16_t.
  EXPECT_EQ(wintel2moto(0x1234), 0x3412);
  EXPECT_EQ(wintel2moto(0x00FF), int16_t(0xFF00));
  EXPECT_EQ(uint32_t(lintel2moto(0x01020304u)), 0x04030201u);
  // Swapping twice gives back the original value, which the test name relies on.
  EXPECT_EQ(uint32_t(lintel2moto(uint32_t(lintel2moto(0xDEADBEEFu)))), 0xDEADBEEFu);

  unsigned char w[5] = {1, 2, 3, 4, 5};
  ZoneWintel2moto(w, 5);  // the odd last byte stays
  EXPECT_EQ(std::memcmp(w, "\x02\x01\x04\x03\x05", 5), 0);
  unsigned char l[6] = {1, 2, 3, 4, 5, 6};
  // Each whole 4-byte group is reversed, and the two trailing bytes that do not fill a group stay
  // as they are.
  ZoneLintel2moto(l, 6);
  EXPECT_EQ(std::memcmp(l, "\x04\x03\x02\x01\x05\x06", 6), 0);

  Rect r{0x0102, 0x0304, 0x0506, 0x0708};
  // Each of the four fields is swapped on its own: top 0x0102 becomes 0x0201 and right 0x0708
  // becomes 0x0807.
  rintel2moto(&r);
  EXPECT_EQ(r.top, 0x0201);
  EXPECT_EQ(r.right, 0x0807);

  int16_t a = 1, b = 2;
  swapw(&a, &b);
  EXPECT_EQ(a, 2);
  int32_t x = 7, y = -7;
  swapl(&x, &y);
  EXPECT_EQ(x, -7);
  EXPECT_EQ(y, 7);
}
