#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BBOX_H
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/FontQueries.h"
#include "platform/Fonts.h"
#include "platform/Shaper.h"
#include "platform/TELineBreak.h"
#include "platform/TextDraw.h"
#include "platform/UnicodeText.h"
#include "support/TestPaths.h"

namespace {

std::string MusicFontPath() { return tamrel_test::BundlePath() + "/Resources/SVELLARI.TTF"; }

// A glyph's outline in font units as the file holds it: drawing at an angle
// leaves its transform on the shared face.
constexpr FT_Int32 kOutline = FT_LOAD_NO_SCALE | FT_LOAD_IGNORE_TRANSFORM;

int16_t MusicFont() {
  static int16_t n = [] {
    EXPECT_EQ(FMActivateFonts(MusicFontPath().c_str()), noErr);
    return FontNumberForName("SVellari");
  }();
  return n;
}

// Every code the drawing code draws or measures in the music font.
constexpr uint8_t kMusicCodes[] = {
    35,  37,  38,  40,  41,  42,  43,  44,  46,  47,  48,  49,  50,  51,  52,  53,  54,  55,  56,  57,  59,
    63,  66,  67,  70,  73,  74,  75,  77,  78,  80,  83,  84,  85,  87,  94,  96,  98,  99,  101, 102, 103,
    104, 105, 106, 107, 109, 110, 112, 113, 114, 117, 118, 119, 120, 122, 126, 133, 134, 135, 136, 137, 138,
    142, 143, 144, 145, 146, 147, 148, 149, 150, 151, 152, 153, 154, 155, 156, 157, 158, 159, 160, 161, 162,
    163, 164, 165, 166, 168, 170, 171, 172, 176, 177, 178, 179, 181, 182, 183, 184, 185, 186, 187, 188, 189,
    192, 193, 195, 196, 197, 198, 202, 203, 204, 205, 206, 207, 208, 209, 212, 213, 215, 219, 220, 221, 222,
    225, 226, 228, 232, 233, 236, 238, 240, 243, 244, 245, 247, 249, 250, 251, 252, 253, 254, 255};

struct TranscodeOff {
  TranscodeOff() { SetTextTranscoding(false); }
  ~TranscodeOff() { SetTextTranscoding(true); }
};

// Rightmost and topmost inked pixels of an ARGB image.
struct Ink {
  int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
};
Ink InkOf(cairo_surface_t* s) {
  cairo_surface_flush(s);
  Ink ink;
  int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  int stride = cairo_image_surface_get_stride(s);
  const unsigned char* d = cairo_image_surface_get_data(s);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      uint32_t px;
      memcpy(&px, d + y * stride + x * 4, 4);
      if ((px >> 24) > 0x40) {
        ink.left = std::min(ink.left, x);
        ink.right = std::max(ink.right, x);
        ink.top = std::min(ink.top, y);
        ink.bottom = std::max(ink.bottom, y);
      }
    }
  }
  return ink;
}

TEST(FontRegistry, ClassicNumbersAndStableNewNumbers) {
  struct {
    int16_t number;
    const char* name;
  } classic[] = {{0, "System Font"}, {1, "Application Font"}, {2, "New York"}, {3, "Geneva"}, {4, "Monaco"},
                 {20, "Times"},      {21, "Helvetica"},       {22, "Courier"}, {23, "Symbol"}};
  for (const auto& c : classic) {
    char name[256];
    EXPECT_TRUE(FontNameForNumber(c.number, name, sizeof name));
    EXPECT_STREQ(name, c.name);
    EXPECT_EQ(FontNumberForName(c.name), c.number);
  }
  EXPECT_EQ(FontNumberForName("TIMES"), 20);
  int16_t a = FontNumberForName("Some Document Font");
  EXPECT_GE(a, 1024);
  EXPECT_EQ(FontNumberForName("some document font"), a);
  EXPECT_NE(FontNumberForName("Another Font"), a);
  EXPECT_NE(a, static_cast<int16_t>(63574));
  Str255 p;
  GetFontName(a, p);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(p + 1), p[0]), "Some Document Font");
  GetFontName(999, p);
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(FontNumberForName(""), kInvalidFontFamily);
}

TEST(FontRegistry, InstalledMeansExactFamilyOrMetricAlias) {
  struct {
    const char* name;
    bool installed;
  } cases[] = {{"Liberation Sans", true}, {"LIBERATION SERIF", true}, {"Times", true},   {"Times New Roman", true},
               {"Arial", true},           {"Helvetica-Bold", true},   {"Courier", true}, {"Geneva", false},
               {"LiberationSans", false}, {"No Such Font", false},    {"", false}};
  for (const auto& c : cases) EXPECT_EQ(IsFontInstalled(c.name), c.installed) << c.name;
  unsigned char pname[] = "\x0cNo Such Font";
  int16_t n = 99;
  GetFNum(pname, &n);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(FMGetFontFamilyFromName(pname), kInvalidFontFamily);
  unsigned char times[] = "\x05Times";
  EXPECT_EQ(FMGetFontFamilyFromName(times), 20);
}

// Before and after activation, in a process of its own: once activated, the
// music font stays for the life of the process, and other tests activate it.
void ActivationSequence() {
  // Resolved before activation (to a substitute), the family resolves to the
  // activated file afterwards.
  const FontResolved* before = FontResolve(FontNumberForName("SVellari"), 0);
  ASSERT_NE(before, nullptr);
  EXPECT_STRNE(before->file->ft->family_name, "SVellari");
  // Its line metrics too: once the file is there, they are the music font's,
  // whichever face was asked before and after.
  const Text8Style plain{FontNumberForName("SVellari"), 0, 24}, bold{plain.font, kFaceBold, 24};
  FontInfo substitute, substituteBold;
  Text8FontInfo(plain, &substitute);
  Text8FontInfo(bold, &substituteBold);
  EXPECT_EQ(FMActivateFonts("/nonexistent/font.ttf"), fnfErr);
  EXPECT_EQ(FMActivateFonts((tamrel_test::BundlePath() + "/Resources/SVELLARI-LICENSE.txt").c_str()), paramErr);
  ASSERT_GT(MusicFont(), 0);
  EXPECT_TRUE(IsFontInstalled("svellari"));
  const FontResolved* r = FontResolve(MusicFont(), 0);
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r->file->ft->family_name, "SVellari");
  FontInfo music, musicBold;
  Text8FontInfo(plain, &music);
  Text8FontInfo(bold, &musicBold);
  EXPECT_EQ(music.ascent, musicBold.ascent);
  EXPECT_EQ(music.descent, musicBold.descent);
  EXPECT_TRUE(music.ascent != substitute.ascent || music.descent != substitute.descent);
  EXPECT_TRUE(musicBold.ascent != substituteBold.ascent || musicBold.descent != substituteBold.descent);
}

TEST(FontRegistry, ActivationIsForThisProcessAndChecksTheFile) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, not a copy of this one
  EXPECT_EXIT(
      {
        ActivationSequence();
        std::exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(MusicFont, EveryCodeHasItsGlyphWithInk) {
  const FontResolved* r = FontResolve(MusicFont(), 0);
  ASSERT_NE(r, nullptr);
  FT_Face ft = r->file->ft;
  for (uint8_t code : kMusicCodes) {
    uint32_t g = FontGlyphFor(r->file, 0xF000u + code);
    ASSERT_NE(g, 0u) << int(code);
    ASSERT_EQ(FT_Load_Glyph(ft, g, kOutline), 0);
    bool blank = code == 219 || code == 255;
    EXPECT_EQ(ft->glyph->outline.n_contours == 0, blank) << int(code);
    EXPECT_GT(FontGlyphAdvance(r->file, g), 0) << int(code);
  }
  // Nothing else: codes the drawing never uses stay empty.
  EXPECT_EQ(FontGlyphFor(r->file, 0xF000u + 'A'), 0u);
  // The raw codes address the same glyphs through the Mac Roman cmap.
  ASSERT_EQ(FT_Select_Charmap(ft, FT_ENCODING_APPLE_ROMAN), 0);
  for (uint8_t code : kMusicCodes) EXPECT_EQ(FT_Get_Char_Index(ft, code), FontGlyphFor(r->file, 0xF000u + code));
  EXPECT_EQ(FT_Select_Charmap(ft, FT_ENCODING_UNICODE), 0);
}

TEST(MusicFont, AdvancesFollowTheDrawingCode) {
  TranscodeOff off;
  Text8Style st{MusicFont(), 0, 2040};  // one pixel per font unit
  // Digits and '+' advance by their fixed "followed" widths.
  const struct {
    char c;
    int16_t width;
  } fixed[] = {{'0', 277}, {'1', 192}, {'2', 274}, {'3', 266}, {'4', 252}, {'5', 230},
               {'6', 273}, {'7', 261}, {'8', 296}, {'9', 330}, {'+', 229}};
  for (const auto& f : fixed) EXPECT_EQ(Text8CharWidth(st, f.c), f.width) << f.c;
  // The filled head's advance is its ink width x 713/613, so the staff's
  // head width (advance x 613 + 356) / 713 is the ink width.
  const FontResolved* r = FontResolve(MusicFont(), 0);
  uint32_t g = FontGlyphFor(r->file, 0xF000u + 207);
  ASSERT_EQ(FT_Load_Glyph(r->file->ft, g, kOutline), 0);
  FT_BBox box;
  FT_Outline_Get_CBox(&r->file->ft->glyph->outline, &box);
  int16_t adv = Text8CharWidth(st, 207);
  EXPECT_NEAR((adv * 613 + 356) / 713, box.xMax - box.xMin, 2);
  // Raw codes reach the font only with transcoding off.
  SetTextTranscoding(true);
  EXPECT_NE(Text8CharWidth(st, 207), adv);
}

// Time-signature figures are drawn one after the other at their advances:
// each one's ink stays within its width as the last figure, centred in its
// advance, so that "12" or "10" never run into each other.
TEST(MusicFont, TimeSignatureFiguresKeepClearOfTheirNeighbours) {
  TranscodeOff off;
  Text8Style st{MusicFont(), 0, 2040};  // one pixel per font unit
  const FontResolved* r = FontResolve(MusicFont(), 0);
  ASSERT_NE(r, nullptr);
  const int16_t last[10] = {264, 183, 249, 237, 240, 220, 244, 250, 239, 246};
  FT_BBox ink[10];
  int16_t adv[10];
  for (int d = 0; d < 10; d++) {
    const uint8_t code = uint8_t('0' + d);
    ASSERT_EQ(FT_Load_Glyph(r->file->ft, FontGlyphFor(r->file, 0xF000u + code), kOutline), 0);
    ASSERT_EQ(FT_Outline_Get_BBox(&r->file->ft->glyph->outline, &ink[d]), 0);
    adv[d] = Text8CharWidth(st, code);
    EXPECT_LE(ink[d].xMax - ink[d].xMin, last[d] + 1) << d;
    EXPECT_NEAR(ink[d].xMin, adv[d] - ink[d].xMax, 2) << d;
  }
  for (int a = 0; a < 10; a++)
    for (int b = 0; b < 10; b++) EXPECT_LT(ink[a].xMax, adv[a] + ink[b].xMin) << a << b;
}

// Filled and half heads carry their up-stem at x + w - t, w being the staff's
// head width taken from code 207: their ink must span [0, w] so that the stem
// meets them (neither cutting through nor standing clear), and be centred
// on the baseline, where the head's staff position is. Whole and breve heads
// carry no stem and may be wider.
TEST(MusicFont, FilledAndHalfHeadsSpanTheHeadWidthAndStraddleTheBaseline) {
  TranscodeOff off;
  Text8Style st{MusicFont(), 0, 2040};  // one pixel per font unit
  const int32_t w = (Text8CharWidth(st, 207) * 613 + 356) / 713;
  const FontResolved* r = FontResolve(MusicFont(), 0);
  ASSERT_NE(r, nullptr);
  const uint8_t heads[] = {207, 250, 43,  133, 134, 136, 153, 154, 155, 156, 157, 158, 159,
                           171, 177, 182, 192, 202, 203, 204, 205, 209, 225, 226, 252, 253};
  for (uint8_t code : heads) {
    ASSERT_EQ(FT_Load_Glyph(r->file->ft, FontGlyphFor(r->file, 0xF000u + code), kOutline), 0);
    FT_BBox ink;
    ASSERT_EQ(FT_Outline_Get_BBox(&r->file->ft->glyph->outline, &ink), 0);
    EXPECT_NEAR(ink.xMin, 0, 2) << int(code);
    EXPECT_NEAR(ink.xMax, w, 2) << int(code);
    EXPECT_NEAR(ink.yMin + ink.yMax, 0, 4) << int(code);
    EXPECT_GT(ink.yMax - ink.yMin, w / 2) << int(code);
  }
}

TEST(TextMetrics, RoundingRulesAgainstRealFonts) {
  int16_t sans = FontNumberForName("Liberation Sans");
  Text8Style st{sans, 0, 12};
  // Liberation Sans: H 1479, e 1139, l 455, o 1139 units of 2048.
  EXPECT_EQ(Text8CharWidth(st, 'H'), 9);  // 8.67
  EXPECT_EQ(Text8CharWidth(st, 'l'), 3);  // 2.67
  const uint8_t hello[] = {'H', 'e', 'l', 'l', 'o'};
  EXPECT_EQ(Text8Width(st, hello, 5), 9 + 7 + 3 + 3 + 7);
  FontInfo fi;
  Text8FontInfo(st, &fi);
  EXPECT_EQ(fi.ascent, 11);  // ceil(10.86)
  EXPECT_EQ(fi.descent, 3);  // ceil(2.54)
  EXPECT_EQ(fi.leading, 0);  // round(0.39)
  // The Unicode engine keeps the typographic width: 27.35.
  const UniChar u[] = {'H', 'e', 'l', 'l', 'o'};
  UnicodeTextStyle us;
  us.font = sans;
  us.size = 12;
  EXPECT_NEAR(UnicodeTextWidth(u, 5, us), 4667.0 * 12 / 2048, 0.01);
  // Size 0 is 12; classic Times draws with Liberation Serif.
  Text8Style zero{sans, 0, 0};
  EXPECT_EQ(Text8Width(zero, hello, 5), 29);
  Text8Style times{kFontTimes, 0, 12};
  EXPECT_STREQ(FontResolve(kFontTimes, 0)->file->ft->family_name, "Liberation Serif");
  EXPECT_GT(Text8Width(times, hello, 5), 0);
}

TEST(TextMetrics, TranscodingDecodesMacRomanAndShiftJis) {
  const uint8_t macE[] = {0x8E};  // e acute in Mac Roman
  uint32_t out[4];
  EXPECT_EQ(DecodeText8(macE, 1, out), 1u);
  EXPECT_EQ(out[0], 0xE9u);
  SetTextTranscodeJapanese(true);
  const uint8_t jis[] = {0x82, 0xA0, 'A', 0x82};
  EXPECT_EQ(DecodeText8(jis, 4, out), 3u);
  EXPECT_EQ(out[0], 0x3042u);
  EXPECT_EQ(out[1], uint32_t('A'));
  EXPECT_EQ(out[2], 0xFFFDu);  // a lead byte at the end
  SetTextTranscodeJapanese(false);
  TranscodeOff off;
  EXPECT_EQ(DecodeText8(macE, 1, out), 1u);
  EXPECT_EQ(out[0], 0xF08Eu);
}

// Every name draws with a text font the bundle ships, never with one of the
// machine's: the names documents use most keep their families in every
// style, each face the one fontconfig matches among the shipped fonts; a
// family the machine has and the bundle does not is not installed; a
// character only a shipped font has falls back to it.
TEST(FontRegistry, NamesResolveToTheShippedFontsAlone) {
  struct Case {
    const char* name;
    const char* family;  // the family the name draws with
  };
  const Case cases[] = {
      {"Times", "Liberation Serif"},
      {"Times New Roman", "Liberation Serif"},
      {"Helvetica", "Liberation Sans"},
      {"Arial", "Liberation Sans"},
      {"Courier", "Liberation Mono"},
      {"Geneva", "Liberation Sans"},
      {"New York", "Liberation Serif"},
      {"Monaco", "Liberation Mono"},
      {"Symbol", "DejaVu Sans"},
      {"Osaka", "IPAGothic"},
      {"Liberation Sans", "Liberation Sans"},
      {"DejaVu Sans", "DejaVu Sans"},
      {"Helvetica-Bold", "Liberation Sans"},
      {"No Such Font", "DejaVu Sans"},
  };
  const std::string ressources = tamrel_test::BundlePath() + "/Resources";
  FcConfig* config = FcPrivateConfig(ressources);
  ASSERT_NE(config, nullptr);
  const uint8_t faces[] = {0, kFaceBold, kFaceItalic, kFaceBold | kFaceItalic, kFaceCondense, kFaceExtend};
  for (const Case& c : cases) {
    for (uint8_t face : faces) {
      const FontResolved* r = FontResolve(FontNumberForName(c.name), face);
      ASSERT_NE(r, nullptr) << c.name;
      EXPECT_STREQ(r->file->ft->family_name, c.family) << c.name << " face " << int(face);
      const bool bold = (face & kFaceBold) || std::strcmp(c.name, "Helvetica-Bold") == 0;
      const int width = (face & kFaceCondense) ? FC_WIDTH_CONDENSED
                        : (face & kFaceExtend) ? FC_WIDTH_EXPANDED
                                               : FC_WIDTH_NORMAL;
      FcPattern* match = FcMatchFace(config, c.family, bold, (face & kFaceItalic) != 0, width);
      FcChar8* style = nullptr;
      FcChar8* file = nullptr;
      ASSERT_TRUE(match && FcPatternGetString(match, FC_STYLE, 0, &style) == FcResultMatch &&
                  FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
          << c.name;
      EXPECT_STREQ(r->file->ft->style_name, reinterpret_cast<const char*>(style)) << c.name << " face " << int(face);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(file)).rfind(ressources + "/Fonts/", 0), 0u) << file;
      FcPatternDestroy(match);
    }
  }
  FcConfigDestroy(config);
  // Families of the system's font packages (installed here by the build's
  // dependencies) that the bundle does not ship.
  for (const char* systeme : {"DejaVu Serif", "DejaVu Sans Mono", "Nimbus Roman"}) {
    EXPECT_FALSE(IsFontInstalled(systeme)) << systeme;
    const FontResolved* r = FontResolve(FontNumberForName(systeme), 0);
    ASSERT_NE(r, nullptr) << systeme;
    EXPECT_STREQ(r->file->ft->family_name, "DejaVu Sans") << systeme;
  }
  FontFile* hiragana = FontFallbackFor(0x3042);
  ASSERT_NE(hiragana, nullptr);
  EXPECT_STREQ(hiragana->ft->family_name, "IPAGothic");
}

TEST(UnicodeEngine, FallbackFacesAndSynthesisedWidths) {
  UnicodeTextStyle st;
  st.font = FontNumberForName("Liberation Sans");
  st.size = 20;
  const UniChar a[] = {0x3042};  // not in Liberation Sans
  float w = UnicodeTextWidth(a, 1, st);
  UnicodeTextStyle ipa = st;
  ipa.font = FontNumberForName("IPAGothic");
  EXPECT_GT(w, 0);
  EXPECT_FLOAT_EQ(w, UnicodeTextWidth(a, 1, ipa));
  const UniChar m[] = {'M', 'M', 'M', 'M'};
  float plain = UnicodeTextWidth(m, 4, st);
  st.face = kFaceCondense;
  EXPECT_NEAR(UnicodeTextWidth(m, 4, st), plain * 0.8f, 0.01);
  st.face = kFaceExtend;
  EXPECT_NEAR(UnicodeTextWidth(m, 4, st), plain * 1.25f, 0.01);
  // Unpaired surrogates do not break measuring.
  const UniChar bad[] = {0xD800, 'a'};
  EXPECT_GT(UnicodeTextWidth(bad, 2, st), 0);
}

// One face shaped in turn with and without kerning and in both directions:
// each way of shaping keeps its own result, whatever was shaped before it.
TEST(UnicodeEngine, KerningAndDirectionHoldWhateverWasShapedBefore) {
  UnicodeTextStyle st;
  st.font = FontNumberForName("Liberation Sans");
  st.size = 24;
  const UniChar a[] = {'A'}, v[] = {'V'};
  const float alone = 2 * UnicodeTextWidth(a, 1, st) + UnicodeTextWidth(v, 1, st);
  const UniChar ava[] = {'A', 'V', 'A'};
  const float kerned = UnicodeTextWidth(ava, 3, st);
  ASSERT_LT(kerned, alone - 1);  // the premise: this font kerns A V and V A
  const UniChar hebrew[] = {0x05E9, 0x05DC, 0x05D5, 0x05DD};
  const UniChar texts[][4] = {{'V', 'A', 'V', 'A'}, {'A', 'V', 'A', ' '}};
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    // A right-to-left word, then a stretch measure (shaped without kerning).
    EXPECT_GT(UnicodeTextWidth(hebrew, 4, st), 0);
    std::vector<double> pen;
    std::vector<float> cut;
    UnicodeTextMeasure(texts[round], 4, st, pen, cut);
    EXPECT_LT(cut[1], -0.5f) << "what kerning took from A V";
    EXPECT_DOUBLE_EQ(pen[0], 0);
    EXPECT_GT(pen[2], pen[1]);  // left to right
    // Kerned again as first measured.
    EXPECT_EQ(UnicodeTextWidth(ava, 3, st), kerned);
  }
}

// Titles, part names, figures and music symbols in the usual fonts: laid out
// to the glyphs and positions the shaper gives them (kerning included), and
// without opening it; a text the build's table cannot answer opens it.
void PlainTextSequence() {
  struct Cas {
    const char* family;
    uint8_t face;
    std::vector<uint32_t> text;
  };
  auto ascii = [](const char* t) { return std::vector<uint32_t>(t, t + strlen(t)); };
  const Cas plain[] = {
      {"Liberation Sans", 0, ascii("AVAVA To Wa, P.Y. Tu\"Yo\" 'L'")},
      {"Liberation Sans", kFaceBold, ascii("Various pitches and interval sizes")},
      {"Liberation Serif", 0, ascii("MusicXML Part")},
      {"Liberation Serif", kFaceItalic, ascii("Allegro (q = 120) AV")},
      {"Liberation Serif", kFaceBold | kFaceItalic, ascii("Fine D.S. al Coda")},
      {"Liberation Mono", 0, ascii("Gtr. 1 [x4]")},
      {"Liberation Sans", 0, ascii("3/4 = 72 - 1.")},             // no letter: shaped in no script
      {"Liberation Sans", 0, ascii("Bar 111")},                   // among letters, ones kern as Latin
      {"SVellari", 0, {0xF026, 0xF023, 0xF062, 0xF032, 0xF034}},  // clef, sharp, flat, 2 4
  };
  auto style = [](const Cas& c) {
    UnicodeTextStyle st;
    st.font = c.family == std::string("SVellari") ? MusicFont() : FontNumberForName(c.family);
    st.face = c.face;
    st.size = 17;
    return st;
  };
  std::vector<float> widths;
  for (const Cas& c : plain) widths.push_back(UnicodeTextWidth32(c.text.data(), c.text.size(), style(c)));
  EXPECT_FALSE(ShaperOpened()) << "plain text opened the shaper";
  // Digits alone, a pair of which this font kerns otherwise without letters.
  const Cas ones = {"Liberation Sans", 0, ascii("1 11")};
  const float onesWidth = UnicodeTextWidth32(ones.text.data(), ones.text.size(), style(ones));
  EXPECT_TRUE(ShaperOpened());
  // What the shaper makes of the same texts.
  const ShaperCalls* hb = Shaper();
  ASSERT_NE(hb, nullptr);
  hb_buffer_t* b = hb->hb_buffer_create();
  auto shaped = [&](const Cas& c) {
    const FontResolved* r = FontResolve(style(c).font, c.face);
    hb->hb_buffer_clear_contents(b);
    hb->hb_buffer_add_utf32(b, c.text.data(), int(c.text.size()), 0, int(c.text.size()));
    hb->hb_buffer_guess_segment_properties(b);
    hb->hb_shape(FontShaperFont(r->file), b, nullptr, 0);
    unsigned n = 0;
    const hb_glyph_position_t* pos = hb->hb_buffer_get_glyph_positions(b, &n);
    const float k = 17.0f / static_cast<float>(r->file->upem);
    float pen = 0, kern = 0;
    for (unsigned g = 0; g < n; g++) {
      pen += pos[g].x_advance * k;
      kern += pos[g].x_advance - FontGlyphAdvance(r->file, hb->hb_buffer_get_glyph_infos(b, &n)[g].codepoint);
    }
    return std::make_pair(pen * r->widthScale, kern);
  };
  for (size_t i = 0; i < std::size(plain); i++) {
    SCOPED_TRACE(plain[i].family + std::string(": ") + std::string(plain[i].text.begin(), plain[i].text.end()));
    EXPECT_EQ(widths[i], shaped(plain[i]).first);
  }
  EXPECT_LT(shaped(plain[0]).second, 0) << "the premise: the first text is kerned";
  EXPECT_EQ(onesWidth, shaped(ones).first);
  hb->hb_buffer_destroy(b);
}

TEST(UnicodeEngine, PlainTextIsLaidOutAsShapedWithoutTheShaper) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, where nothing opened the shaper yet
  EXPECT_EXIT(
      {
        PlainTextSequence();
        std::exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

// Short texts (a page's symbols, a figure) laid out again in another order,
// drawn in between: each keeps the width of its own text, font, face and
// size, whatever was laid out before it.
TEST(UnicodeEngine, ShortTextsKeepTheirOwnWidthsInAnyOrder) {
  const int16_t sans = FontNumberForName("Liberation Sans"), serif = FontNumberForName("Liberation Serif");
  struct Cas {
    int16_t font;
    uint8_t face;
    float size;
    std::vector<UniChar> text;
  };
  const Cas cas[] = {
      {sans, 0, 20, {'A', 'V'}},
      {sans, 0, 20, {'A', 'A'}},
      {sans, 0, 30, {'A', 'V'}},
      {sans, kFaceBold, 20, {'A', 'V'}},
      {sans, kFaceCondense, 20, {'A', 'V'}},
      {serif, 0, 20, {'A', 'V'}},
      {sans, 0, 20, {'A', 'V', 'A'}},
      {sans, 0, 20, {'m'}},
      {sans, 0, 20, {'i'}},
  };
  auto style = [](const Cas& c) {
    UnicodeTextStyle st;
    st.font = c.font;
    st.face = c.face;
    st.size = c.size;
    return st;
  };
  std::vector<float> first;
  for (const Cas& c : cas) first.push_back(UnicodeTextWidth(c.text.data(), c.text.size(), style(c)));
  // The premises: each key alone changes the width.
  EXPECT_NE(first[0], first[1]);  // the text
  EXPECT_FLOAT_EQ(first[2], first[0] * 1.5f);
  EXPECT_GT(first[3], first[0]);
  EXPECT_NEAR(first[4], first[0] * 0.8f, 0.01);
  EXPECT_NE(first[5], first[0]);
  EXPECT_GT(first[7], first[8] * 2);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 60);
  cairo_t* cr = cairo_create(s);
  for (int round = 0; round < 3; round++) {
    for (size_t k = 0; k < std::size(cas); k++) {
      const size_t i = round == 1 ? std::size(cas) - 1 - k : (k * 4 + size_t(round)) % std::size(cas);
      SCOPED_TRACE(testing::Message() << "round " << round << " case " << i);
      const Cas& c = cas[i];
      if (round == 2) {
        EXPECT_FLOAT_EQ(UnicodeTextDraw(cr, 5, 40, c.text.data(), c.text.size(), style(c), 0), first[i]);
      }
      EXPECT_FLOAT_EQ(UnicodeTextWidth(c.text.data(), c.text.size(), style(c)), first[i]);
    }
  }
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}

TEST(UnicodeEngine, CondensedAndExtendedTextIsDrawnAsMeasured) {
  for (uint8_t face : {uint8_t(0), uint8_t(kFaceCondense), uint8_t(kFaceExtend)}) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 600, 100);
    cairo_t* cr = cairo_create(s);
    UnicodeTextStyle st;
    st.font = FontNumberForName("Liberation Sans");
    st.size = 40;
    st.face = face;
    const UniChar t[] = {'H', 'H', 'H', 'H', 'H', 'H'};
    float w = UnicodeTextDraw(cr, 10, 70, t, 6, st, 0);
    EXPECT_NEAR(w, UnicodeTextWidth(t, 6, st), 0.001);
    Ink ink = InkOf(s);
    // H has side bearings of about 0.08 em on each side.
    EXPECT_NEAR(ink.right + 1 - 10, w, st.size * 0.15) << int(face);
    EXPECT_GT(ink.right + 1 - 10, w - st.size * 0.2) << int(face);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
  }
}

TEST(UnicodeEngine, AngleIsCounterClockwiseOnScreen) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 200);
  cairo_t* cr = cairo_create(s);
  UnicodeTextStyle st;
  st.font = FontNumberForName("Liberation Sans");
  st.size = 20;
  const UniChar t[] = {'H', 'H', 'H', 'H', 'H'};
  float w = UnicodeTextDraw(cr, 100, 150, t, 5, st, 90);
  Ink ink = InkOf(s);
  // Turned a quarter counter-clockwise: the text runs upwards from the
  // origin, its glyph tops to the left.
  EXPECT_LT(ink.top, 150 - w + 5);
  EXPECT_GE(ink.bottom, 140);
  EXPECT_LE(ink.right, 101);
  EXPECT_GT(ink.left, 100 - 20);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}

TEST(LineBreaker, BreaksAfterSpacesOnCrAndInsideLongWords) {
  Text8Style st{FontNumberForName("Liberation Mono"), 0, 10};  // 6 px a character
  ASSERT_EQ(Text8CharWidth(st, 'a'), 6);
  struct {
    const char* text;
    int32_t width;
    std::vector<int32_t> starts;
  } cases[] = {
      {"aaa bbb ccc", 45, {0, 8}},  // "aaa bbb " fits (spaces hang)
      {"aaa bbb ccc", 20, {0, 4, 8}},
      {"aa\rbb", 100, {0, 3}},  // CR ends its line
      {"aa\r", 100, {0}},
      {"abcdefghij", 24, {0, 4, 8}},  // no space: between characters
      {"abc", 1, {0, 1, 2}},          // at least one character a line
      {"", 100, {}},
  };
  for (const auto& c : cases) {
    int32_t starts[16];
    int32_t n = TEBreakLines(st, reinterpret_cast<const uint8_t*>(c.text), static_cast<int32_t>(strlen(c.text)),
                             c.width, starts, 16);
    EXPECT_EQ(std::vector<int32_t>(starts, starts + n), c.starts) << c.text << " / " << c.width;
  }
  Rect r{0, 0, 100, 20};
  TEHandle te = TENewStyled(&r, &r, st);
  ASSERT_NE(te, nullptr);
  TESetText("aaa bbb ccc", 11, te);
  FontInfo fi;
  Text8FontInfo(st, &fi);
  int16_t lh = static_cast<int16_t>(fi.ascent + fi.descent + fi.leading);
  EXPECT_EQ((*te)->nLines, 3);
  EXPECT_EQ(TEGetHeight(32767, 1, te), 3 * lh);
  EXPECT_EQ(TEGetHeight(2, 2, te), lh);
  TEDispose(te);
}

// The box drawing copies out of a port for a text holds all its ink, and is
// not much larger than the text: faces with marks stacked on a base, another
// script from a fallback face, synthesised italic and bold, shadow,
// underline, condensed and extended text, a replay ratio, any angle.
TEST(UnicodeEngine, InkStaysInsideTheInkBox) {
  const int16_t sans = FontNumberForName("Liberation Sans");
  const std::vector<UniChar> latin = {'H', 'g', 'j', 'y', ' ', 0xC5, 0xC9, 'f', '/'};
  const std::vector<UniChar> marks = {'a', 0x301, 0x302, 0x303, 0x304, 'q', 0x323, 0x324, 0x330};
  const std::vector<UniChar> japanese = {'A', 0x65E5, 0x672C, 'g'};
  std::vector<UniChar> music;
  for (uint8_t c : {uint8_t(38), uint8_t(133), uint8_t(207), uint8_t(255)}) music.push_back(UniChar(0xF000 | c));
  struct Case {
    const char* name;
    const std::vector<UniChar>* text;
    int16_t font;
    uint8_t face;
    float ratio;
    double angle;
  } cases[] = {
      {"plain", &latin, sans, 0, 1, 0},
      {"marks", &marks, sans, 0, 1, 0},
      {"fallback face", &japanese, sans, 0, 1, 0},
      {"synthesised italic and bold", &music, MusicFont(), kFaceItalic | kFaceBold, 1, 0},
      {"shadow and underline", &latin, sans, kFaceShadow | kFaceUnderline, 1, 0},
      {"condensed", &latin, sans, kFaceCondense, 1, 0},
      {"extended, replayed narrower", &latin, sans, kFaceExtend, 0.5f, 0},
      {"turned 30", &marks, sans, kFaceItalic, 1, 30},
      {"turned 90", &latin, sans, 0, 1, 90},
      {"turned 200", &music, MusicFont(), kFaceShadow, 1, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UnicodeTextStyle st;
    st.font = c.font;
    st.size = 40;
    st.face = c.face;
    st.ratio = c.ratio;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1000, 1000);
    cairo_t* cr = cairo_create(s);
    const float w = UnicodeTextDraw(cr, 500, 500, c.text->data(), c.text->size(), st, c.angle);
    cairo_surface_flush(s);
    int left = 1000, right = -1, top = 1000, bottom = -1;
    const unsigned char* d = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < 1000; y++) {
      for (int x = 0; x < 1000; x++) {
        if (d[y * stride + x * 4 + 3] == 0) continue;  // alpha, little-endian
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
    ASSERT_GE(right, 0);
    const UnicodeTextBox box = UnicodeTextInk(c.text->data(), c.text->size(), st, c.angle);
    // A pixel touched by antialiasing may lie one beyond.
    EXPECT_GE(left, 500 + box.left - 1);
    EXPECT_LE(right + 1, 500 + box.right + 1);
    EXPECT_GE(top, 500 + box.top - 1);
    EXPECT_LE(bottom + 1, 500 + box.bottom + 1);
    if (c.angle == 0) {
      EXPECT_LT(box.right - box.left, (w + 3 * st.size) / c.ratio);
      EXPECT_LT(box.bottom - box.top, 4 * st.size);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(s);
  }
}

}  // namespace
