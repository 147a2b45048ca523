#pragma once
// Font registry and font faces: document font names get stable numbers for the
// life of the process, resolve to real fonts through fontconfig, and are
// loaded once (FreeType face, HarfBuzz font, cairo font face) for every
// measuring and drawing call that follows.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/PlatformTypes.h"

typedef struct FT_FaceRec_* FT_Face;
typedef struct hb_font_t hb_font_t;
typedef struct _cairo_font_face cairo_font_face_t;

// Classic family numbers keep their classic names.
enum : int16_t {
  kFontSystem = 0,
  kFontApplication = 1,
  kFontNewYork = 2,
  kFontGeneva = 3,
  kFontMonaco = 4,
  kFontTimes = 20,
  kFontHelvetica = 21,
  kFontCourier = 22,
  kFontSymbol = 23,
};
// Never assigned: the engine stores it as a placeholder for the music font.
constexpr int16_t kFontNumberReserved = static_cast<int16_t>(63574);
constexpr int16_t kInvalidFontFamily = -1;

// QuickDraw face bits.
enum : uint8_t {
  kFaceBold = 1,
  kFaceItalic = 2,
  kFaceUnderline = 4,
  kFaceOutline = 8,
  kFaceShadow = 16,
  kFaceCondense = 32,
  kFaceExtend = 64,
};

// The music font's family name.
constexpr char kMusicFontName[] = "SVellari";
// Whether a family number draws with the music font: the number registered
// for its name, or the placeholder.
bool IsMusicFont(int16_t font);

// Number of a family name, registered on first use (case-insensitive).
// Names of 0 bytes or over 255 bytes get kInvalidFontFamily.
int16_t FontNumberForName(const char* name);
// Name of a registered number into out (NUL-ended, cut to outSize - 1);
// false and an empty name for an unknown number.
bool FontNameForNumber(int16_t number, char* out, size_t outSize);
// True when a shipped text font has a family of exactly this name (case-insensitive),
// or the name is one of the metric-compatible aliases (Times, Times New Roman,
// Helvetica, Arial, Courier and their -Bold/-Italic forms), or the name was
// activated for this process.
bool IsFontInstalled(const char* name);

// The Font Manager calls of the engine.
int16_t FMGetFontFamilyFromName(ConstStr255Param name);  // kInvalidFontFamily unless installed
void GetFNum(ConstStr255Param name, int16_t* number);    // 0 unless installed
void GetFontName(int16_t number, Str255 name);           // empty for an unknown number
// The resource folder of the bundle, whose Fonts folder holds the text fonts
// every name resolves to (and nothing of the system's, so that a page reads
// the same whatever fonts the machine has). Named once, before the first
// text; the build's own bundle serves the tests and tools that do not name
// one.
void FontsUseResources(const char* folder);
// Makes the fonts of a file available to this process only (fontconfig
// application fonts and the registry). 0, or -43 when the file is missing,
// -50 for a file that holds no font.
OSStatus FMActivateFonts(const char* path);

// A loaded font file: shared by every family number and face that resolves
// to it. Metrics are in font units.
// A pair of printable ASCII characters whose shaping adds to the first one's
// advance (build-time table, src/platform/gen/PlainTextGen.cpp).
struct PlainKern {
  uint16_t pair;  // (first - 0x20) * 95 + (second - 0x20), + 95 * 95 in texts without letters
  int32_t kern;   // font units
};
struct FontFile {
  FT_Face ft = nullptr;
  hb_font_t* hb = nullptr;  // made on first need (FontShaperFont)
  cairo_font_face_t* cairo = nullptr;
  int upem = 1000;
  int ascender = 0;   // hhea values through FreeType
  int descender = 0;  // negative below the baseline
  int lineGap = 0;
  int maxAdvance = 0;
  bool bold = false;
  bool italic = false;
  // What text the face lays out without the shaper (FontPlainChar).
  enum : uint8_t { kPlainNone, kPlainTable, kPlainNoTables };
  uint8_t plain = kPlainNone;
  const PlainKern* plainKerns = nullptr;  // kPlainTable: its pairs, sorted
  size_t plainKernCount = 0;
  // Glyphs of the characters looked up so far, by pages of 256 characters
  // of the basic plane (glyph + 1; 0 not looked up yet): laying out asks
  // for every character's glyph, and most texts use a few pages.
  std::unique_ptr<uint32_t[]> glyphPages[256];
  // Advances of the glyphs asked so far, by pages of 256 glyphs (font
  // units; kAvanceInconnue: not asked yet): every character measured or
  // drawn asks its glyph's, mostly of a few dozen glyphs.
  static constexpr int32_t kAvanceInconnue = INT32_MIN;
  std::unique_ptr<int32_t[]> advancePages[256];
};

// What a (family number, face) pair draws with: the file and the traits
// that have to be synthesised because the family lacks them.
struct FontResolved {
  FontFile* file = nullptr;
  bool synthBold = false;
  bool synthItalic = false;
  float widthScale = 1.0f;  // 0.8 condensed, 1.25 extended, when synthesised
};

// Never null once fontconfig has any font at all; null only on a machine
// without fonts. Cached per (number, face).
const FontResolved* FontResolve(int16_t number, uint8_t face);
// Another font that has the character, for per-character fallback; null when
// none has it. Cached per character.
FontFile* FontFallbackFor(uint32_t codePoint);
// Glyph of a character in a file, 0 when it lacks it. Cached per file.
uint32_t FontGlyphFor(FontFile* file, uint32_t codePoint);
// Counts the activations of fonts: what was resolved under an older count
// may resolve differently now.
uint32_t FontCacheGeneration();
// Advance of a glyph in font units.
int32_t FontGlyphAdvance(FontFile* file, uint32_t glyph);
// Height of the face's capitals over the baseline in font units: its own
// table's, or 0.7 of its ascent where the table lacks it.
int FontCapHeight(const FontFile* file);
// The file's shaper font (scale = units per em: advances come in font units),
// made on first need; null when the shaper cannot be opened.
hb_font_t* FontShaperFont(FontFile* file);
// Whether the shaper lays the character out in this file as its own glyph,
// its advance moved only by FontPlainKern.
bool FontPlainChar(const FontFile* file, uint32_t codePoint);
// Whether a text (one run of the file) is laid out without the shaper, to the
// same glyphs and positions: its characters plain, and no pair of them shaped
// otherwise. latin: whether it holds a Latin letter (for FontPlainKern).
bool FontPlainText(const FontFile* file, const uint32_t* text, size_t count, bool* latin);
// What the shaper adds to the first character's advance, in font units, when
// the second follows it in a plain text.
int32_t FontPlainKern(const FontFile* file, uint32_t first, uint32_t second, bool latin);

// Held while a FreeType face is made or given back: the process has one
// FreeType library, and a face may outlive the thread that opened it.
std::mutex& FontFaceLock();
