/*
 * Tests font lookup by name through an equivalence table kept in the shared font state, the
 * request's lists of unknown and substituted fonts, the choice of music font by size and print
 * mode, and the widths of music characters. Record collects each conversion callback call into
 * gMisses as a Miss. Table installs a handle of FontEquivalent rows in etatFontes() and removes it
 * on destruction, so the font state is left without a table. Tests that install the callback set
 * it back to nullptr before returning.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/Fonts.h"
#include "platform/Memory.h"
#include "platform/Trace.h"
#include "system/ContexteRequete.h"
#include "text/Fontes.h"

namespace {

// One callback call: the name asked for, the name tried, the number given and whether an
// equivalent was substituted.
struct Miss {
  std::string requested, tried;
  int16_t number;
  bool substituted;
};
std::vector<Miss> gMisses;
void Record(const char* requested, const char* tried, int16_t number, bool substituted) {
  gMisses.push_back({requested, tried, number, substituted});
}

// An equivalence table for the duration of a test.
struct Table {
  explicit Table(std::initializer_list<std::pair<const char*, const char*>> rows) {
    // The handle holds exactly one row per entry, so nbFNEq matches its size until a test changes
    // it.
    Handle h = NewHandleClear(static_cast<Size>(rows.size() * sizeof(FontEquivalent)));
    etatFontes().tabFNEq = reinterpret_cast<FontEquivalent**>(h);
    int i = 0;
    for (const auto& r : rows) {
      strcpy((*etatFontes().tabFNEq)[i].name, r.first);
      strcpy((*etatFontes().tabFNEq)[i].equivalent, r.second);
      i++;
    }
    etatFontes().nbFNEq = static_cast<int16_t>(rows.size());
  }
  // Leaves tabFNEq null and the count zero, the empty-table state that EmptyTableMissingFont
  // expects.
  ~Table() {
    DisposeHandle(reinterpret_cast<Handle>(etatFontes().tabFNEq));
    etatFontes().tabFNEq = nullptr;
    etatFontes().nbFNEq = 0;
  }
};

TEST(FontLookup, EmptyTableMissingFont) {
  gMisses.clear();
  ExtendedSetFontConversionCallback(Record);
  int16_t n = 77;
  char used[256] = "x";
  // With no table, an unknown name gives 2 and number 1, empties the used name, and calls back
  // once without substitution.
  EXPECT_EQ(GetClosestIDFontFromName("No Such Font", &n, used), 2);
  EXPECT_EQ(n, 1);
  EXPECT_STREQ(used, "");
  ASSERT_EQ(gMisses.size(), 1u);
  EXPECT_EQ(gMisses[0].requested, "No Such Font");
  EXPECT_FALSE(gMisses[0].substituted);
  // Installed names (aliases too) answer 0 with their number, no callback.
  EXPECT_EQ(GetClosestIDFontFromName("Times", &n, nullptr), 0);
  EXPECT_EQ(n, 20);
  EXPECT_EQ(gMisses.size(), 1u);
  ExtendedSetFontConversionCallback(nullptr);
}

TEST(FontLookup, EquivalenceTable) {
  Table t{{"MyFont", "Arial"},
          {"Gone", "Nowhere"},
          {"Same", "SAME"},
          {"ToDefault", "default"},
          {"Times New Roman", "Liberation Serif"}};
  gMisses.clear();
  ExtendedSetFontConversionCallback(Record);
  int16_t n = 0;
  char used[256];
  // Names match ignoring case: "myfont" finds the "MyFont" row and answers 1 with Arial's number.
  EXPECT_EQ(GetClosestIDFontFromName("myfont", &n, used), 1);
  EXPECT_EQ(n, FontNumberForName("Arial"));
  EXPECT_STREQ(used, "Arial");
  // Tracing is on only to capture the message for the uninstalled equivalent "Nowhere"; the result
  // is still 1, with number 1 and a substituted callback.
  SetTraceEnabled(true);
  testing::internal::CaptureStderr();
  EXPECT_EQ(GetClosestIDFontFromName("Gone", &n, used), 1);
  std::string err = testing::internal::GetCapturedStderr();
  SetTraceEnabled(false);
  EXPECT_EQ(n, 1);
  EXPECT_NE(err.find("GetIDFontSelonNom: font 'Nowhere' not found"), std::string::npos) << err;
  EXPECT_TRUE(gMisses.back().substituted);
  // An equivalent equal to the name ignoring case is treated as a miss: 2 with number 1.
  EXPECT_EQ(GetClosestIDFontFromName("Same", &n, used), 2);
  EXPECT_EQ(n, 1);
  // Sent to "Default": the default's equivalent is tried.
  EXPECT_EQ(GetClosestIDFontFromName("ToDefault", &n, used), 2);
  EXPECT_STREQ(used, "Liberation Serif");
  EXPECT_EQ(n, FontNumberForName("Liberation Serif"));
  char eq[256] = "";
  EXPECT_EQ(FontEQNameNoDefault("nope", eq), -1);
  EXPECT_EQ(FontEQNameNoDefault("ToDefault", eq), 0);
  // A count beyond the handle is not followed.
  etatFontes().nbFNEq = 1000;
  EXPECT_EQ(FontEQNameNoDefault("nope", eq), -1);
  // Put back to the five rows that t installed.
  etatFontes().nbFNEq = 5;
  ExtendedSetFontConversionCallback(nullptr);
}

TEST(FontLists, AddOnceAndDropWhenFull) {
  ClrListeFontInconnue();
  AddFontInconnue("Geneva", 0);
  AddFontInconnue("GENEVA", 0);
  AddFontInconnue("Osaka", 0);
  AddFontInconnue("Foo=>Bar", 1);
  // A repeat differing only in case is added once; entries with flag 1 go to the substituted list
  // instead, and entries are joined by commas.
  EXPECT_STREQ(Requete().strLibFontesInconnues, "Geneva,Osaka");
  EXPECT_STREQ(Requete().strLibFontesSubstitues, "Foo=>Bar");
  std::string name(120, 'x');
  AddFontInconnue(name.c_str(), 0);
  name[0] = 'y';
  AddFontInconnue(name.c_str(), 0);  // 12 + 1 + 120 + 120 would pass 253
  // 12 is the length of "Geneva,Osaka", then a comma and the first 120-character name; the second
  // name was dropped.
  EXPECT_EQ(strlen(Requete().strLibFontesInconnues), 12u + 1 + 120);
  // With listUnknownFonts at 0 nothing is added, so the preference is set back to 1 afterwards.
  GetFontesPrefs().listUnknownFonts = 0;
  AddFontInconnue("Other", 0);
  EXPECT_EQ(strstr(Requete().strLibFontesInconnues, "Other"), nullptr);
  GetFontesPrefs().listUnknownFonts = 1;
  ClrListeFontInconnue();
  EXPECT_STREQ(Requete().strLibFontesInconnues, "");
  EXPECT_STREQ(Requete().strLibFontesSubstitues, "");
}

TEST(MusicFontChoice, ScreenSizesAndPrintMode) {
  ASSERT_TRUE(ActiveFonteVellari((std::string(TAMREL_BUNDLE) + "/Resources/SVELLARI.TTF").c_str()));
  EXPECT_GT(etatFontes().vellariPrint, 0);
  // All four name the same font here; give them distinct values to see the choice.
  int16_t p = etatFontes().vellariPrint;
  etatFontes().vellariScreen54 = 5401;
  etatFontes().vellariScreen72 = 7201;
  etatFontes().vellariScreen108 = 10801;
  // Sizes up to 54 (42 too) take the 54 screen font, 55 falls back to the print font, and 72 and
  // 108 take their own.
  EXPECT_EQ(ChoixFonteVellari(54), 5401);
  EXPECT_EQ(ChoixFonteVellari(42), 5401);
  EXPECT_EQ(ChoixFonteVellari(55), p);
  EXPECT_EQ(ChoixFonteVellari(72), 7201);
  EXPECT_EQ(ChoixFonteVellari(108), 10801);
  EXPECT_TRUE(IsFonteVellariScreen(7201));
  // Print mode, or musicPrintFontAlways, gives the print font whatever the size.
  SetModeVellariPrint(1);
  EXPECT_EQ(ChoixFonteVellari(54), p);
  SetModeVellariPrint(0);
  GetFontesPrefs().musicPrintFontAlways = 1;
  EXPECT_EQ(ChoixFonteVellari(72), p);
  GetFontesPrefs().musicPrintFontAlways = 0;
  ActiveFonteVellari(nullptr);  // already active: numbers restored
  EXPECT_EQ(etatFontes().vellariScreen54, p);
}

// Width callback answering 10 for any character.
int16_t TenEach(uint8_t) { return 10; }

TEST(MusicFontWidths, FixedDigitWidths) {
  EXPECT_EQ(CalculeLargeurCaracteresMusicaux("12", 24, TenEach), 5);  // (192 + 249) x 24 / 2040
  EXPECT_EQ(CalculeLargeurCaracteresMusicaux("", 24, TenEach), 0);
  // At size 2040 the fixed widths are used unscaled: 266 for '3', 229 for '+', 249 for '2'.
  EXPECT_EQ(CalculeLargeurCaracteresMusicaux("3+2", 2040, TenEach), 266 + 229 + 249);
  // 'c' has no fixed width, so it takes the callback's 10, which is not scaled by size; "1c" below
  // adds 192 and 10.
  EXPECT_EQ(CalculeLargeurCaracteresMusicaux("c", 24, TenEach), 10);
  EXPECT_EQ(CalculeLargeurCaracteresMusicaux("1c", 2040, TenEach), 192 + 10);
}

}  // namespace
