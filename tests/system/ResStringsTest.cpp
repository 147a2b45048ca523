/*
 * Tests date-to-text conversion, string-list lookup and list release. Dates are built as seconds,
 * then formatted by template, by language and by buffer size, and once through the platform's own
 * format. Lists are read raw and converted to UTF-8, searched by exact or prefix match, and
 * unloaded. Two settings are global: the language in etatResStrings() and the clock frozen by
 * SetFixedDateTime. The DateTexts fixture restores both after each test, so later tests keep
 * language 1 and the real time.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/DateTime.h"
#include "platform/Resources.h"
#include "system/ResStrings.h"

namespace {

// Turns a calendar date into the platform's seconds count through DateToSeconds; the seventh field
// of the record is left at 0.
uint32_t Secondes(int an, int mois, int jour, int h, int m, int s) {
  DateTimeRec d = {int16_t(an), int16_t(mois), int16_t(jour), int16_t(h), int16_t(m), int16_t(s), 0};
  uint32_t secs = 0;
  DateToSeconds(&d, &secs);
  return secs;
}

class DateTexts : public ::testing::Test {
 protected:
  // The test below changes the language and freezes the clock, both of them global, so they are
  // put back here even when an expectation fails midway.
  void TearDown() override {
    etatResStrings().Langue = 1;
    UseRealDateTime();
  }
};

}  // namespace

// Monday 5 March 2018 at 9:07:03, in French (0) and English (1).
TEST_F(DateTexts, ByTemplateAndByLanguage) {
  const uint32_t lundi = Secondes(2018, 3, 5, 9, 7, 3);
  const uint32_t aout = Secondes(2018, 8, 14, 14, 5, 0);
  const uint32_t fevrier = Secondes(2018, 2, 1, 0, 0, 0);
  const uint32_t mai = Secondes(2018, 5, 1, 0, 0, 0);
  // A null template or an empty one gives the long built-in form, and a non-zero heure adds the
  // time after two spaces. Template fields come out unpadded: $H:$M at 14:05 gives "14:5".
  struct {
    int16_t langue;
    uint32_t secs;
    const char* modele;
    int16_t heure;
    const char* attendu;
  } cas[] = {
      {1, lundi, "$e/$m/$y", 0, "5/3/18"},
      {1, aout, "$H:$M", 0, "14:5"},
      {1, lundi, "$A $e $B $Y", 0, "Monday 5 March 2018"},
      {1, lundi, "$a $b / $A", 1, "Mon. Mar. / Monday"},
      {1, mai, "$b", 0, "May"},  // three bytes: not cut
      {0, lundi, "$A $e $B $Y", 0, "lundi 5 mars 2018"},
      {0, fevrier, "$a $e $b", 0, "jeu. 1 f\xC3\xA9."},
      {0, aout, "$b", 0, "ao."},  // the cut never splits a character
      {0, mai, "$B $b", 0, "mai mai"},
      {1, lundi, "", 1, "Monday, March 5, 2018  9:07:03"},
      {1, lundi, nullptr, 0, "Monday, March 5, 2018"},
      {0, lundi, nullptr, 1, "lundi 5 mars 2018  9:07:03"},
      {0, aout, nullptr, 0, "mardi 14 ao\xC3\xBBt 2018"},
      {4, lundi, nullptr, 0, " 5 de  de 2018"},  // no lists for this language: empty names
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.attendu);
    etatResStrings().Langue = c.langue;
    char out[256];
    // The size argument is left out here, so out must be large enough for the longest expected
    // text.
    CvtSecsDateToString(c.secs, c.modele, out, c.heure);
    EXPECT_STREQ(out, c.attendu);
  }

  etatResStrings().Langue = 1;
  // With the clock frozen, GetStringDate and GetStringHeure, which read the current time, give
  // known text.
  SetFixedDateTime(Secondes(2018, 3, 5, 9, 7, 3));
  char out[64];
  GetStringDate(out, "$Y-$m-$e");
  EXPECT_STREQ(out, "2018-3-5");
  // Unlike the $M field, the hour is padded with a space to two characters and minutes and seconds
  // with zeros.
  GetStringHeure(out);
  EXPECT_STREQ(out, " 9:07:03");
  char court[12];
  // A 12-byte buffer keeps 11 characters plus the terminator, so "Monday, March 5, 2018" is cut to
  // "Monday, Mar".
  CvtSecsDateToString(lundi, nullptr, court, 0, sizeof court);
  EXPECT_STREQ(court, "Monday, Mar");

  // The platform's own format, whatever the language and template.
  etatResStrings().Langue = 0;
  // The preference is switched off again before the check, so a failed expectation cannot leave it
  // on for other tests.
  SetPrefFormatDateSysteme(true);
  CvtSecsDateToString(lundi, "$e/$m", out, 1, sizeof out);
  SetPrefFormatDateSysteme(false);
  EXPECT_STREQ(out, "Monday, March 5, 2018");
}

TEST(ResStrings, ListsComeOutAsUTF8WithinTheBuffer) {
  // GetOneString gives the entry in the system encoding and GetOneStringUTF converts it. Index 0,
  // an index past the count, or an unknown list each give "".
  EXPECT_STREQ(GetOneString(1020, 5), "SOL");
  EXPECT_STREQ(GetOneString(1021, 5), "G");
  EXPECT_STREQ(GetOneString(131, 2), "f\x8Evrier");
  EXPECT_STREQ(GetOneStringUTF(131, 2), "f\xC3\xA9vrier");
  EXPECT_STREQ(GetOneStringUTF(131, 13), "");
  EXPECT_STREQ(GetOneStringUTF(131, 0), "");
  EXPECT_STREQ(GetOneStringUTF(4242, 1), "");
  EXPECT_STREQ(GetStrVracUTF(499), "");  // list 1000 is not carried
  EXPECT_STREQ(GetStrVracUTF(500), "");
  EXPECT_STREQ(GetOneStringUTF(1042, 1), "Blow");

  // 255 euro signs: one byte each in Mac Roman, three in UTF-8.
  std::string liste = std::string("\x00\x01", 2) + char(255) + std::string(255, '\xDB');
  ASSERT_TRUE(PlatformAddResource(kTypeSTR, 30001, liste.data(), Size(liste.size())));
  const char* s = GetOneStringUTF(30001, 1);
  // 255 entries of 3 bytes give 255 x 3 = 765 bytes, so the converted text is not limited to 255
  // bytes.
  ASSERT_EQ(std::strlen(s), 765u);
  EXPECT_EQ(std::string(s, 3), "\xE2\x82\xAC");

  // Six bytes hold 4 bytes of two converted characters plus the terminator; a third would need 7.
  char petit[6] = "\x8E\x8E\x8E";
  SystemEncodingToUTF(petit, sizeof petit);
  EXPECT_STREQ(petit, "\xC3\xA9\xC3\xA9");  // the third would not fit whole
}

TEST(ResStrings, FindIndStringAndRelease) {
  // Returns the 1-based index of the first matching entry, or 0. Mode 0 matches exactly with case,
  // mode 2 ignores case, and mode 1 also accepts an entry that is a prefix of the text.
  EXPECT_EQ(FindIndString(1020, "SOL", 0), 5);
  EXPECT_EQ(FindIndString(1020, "sol", 0), 0);
  EXPECT_EQ(FindIndString(1020, "sol", 2), 5);
  EXPECT_EQ(FindIndString(1020, "SOLfege", 0), 0);
  EXPECT_EQ(FindIndString(1020, "SOLfege", 1), 5);
  EXPECT_EQ(FindIndString(1020, "S", 1), 0);  // an entry longer than the text is no prefix
  EXPECT_EQ(FindIndString(4242, "x", 1), 0);
  // A count of 2, then "Ab" with length 2 and "Abc" with length 3: 9 bytes in all.
  std::string liste = std::string(
      "\x00\x02\x02"
      "Ab\x03"
      "Abc",
      9);
  ASSERT_TRUE(PlatformAddResource(kTypeSTR, 30002, liste.data(), Size(liste.size())));
  // Entries are tried in order, so in prefix mode "Ab" (index 1) wins before the exact "Abc" is
  // reached; exact mode only reaches index 2.
  EXPECT_EQ(FindIndString(30002, "Abc", 1), 1);
  EXPECT_EQ(FindIndString(30002, "Abc", 0), 2);

  // Reading an entry loads the list, and it stays loaded until LibereRessource.
  GetOneString(1021, 1);
  EXPECT_NE(PlatformGetLoadedResource(kTypeSTR, 1021), nullptr);
  LibereRessource(kTypeSTR, 1021);
  EXPECT_EQ(PlatformGetLoadedResource(kTypeSTR, 1021), nullptr);
  LibereRessource(kTypeSTR, 1021);  // not loaded: reported only
  EXPECT_EQ(OuvreResFile("anything"), -1);
}
