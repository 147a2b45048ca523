/*
 * Measures and draws byte strings with cairo and FreeType fonts. Each string is decoded to code
 * points: raw private-use codes, Mac Roman, or two-byte Japanese codes, chosen by two per-thread
 * switches. Each code point is mapped to a glyph of the resolved font or of a fallback file, and
 * its width is rounded to whole pixels. Measuring and drawing share per-thread scratch vectors
 * that Shape8 refills on every call, so the glyph list belongs only to the latest call on that
 * thread. Line metrics sit in a small per-thread cache tied to the font registry's generation.
 */
#include "platform/TextDraw.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "platform/EncodingTables.h"
#include "platform/EtatFil.h"
#include "platform/Fonts.h"

namespace {

// Half away from zero, as every integer width here.
int32_t RoundWidth(double v) { return static_cast<int32_t>(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

// Clamps to ±32767 so a very wide result fits a 16-bit width without wrapping; -32768 is never
// returned.
int16_t Clamp16(int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, -32767, 32767)); }

// Binary search over a table that must be sorted by code; a code with no entry decodes to U+FFFD,
// the replacement character.
uint32_t JisToUnicode(uint16_t code) {
  const JisUnicodePair* end = Jis2UnicodeTab + kJis2UnicodeCount - 1;
  const JisUnicodePair* p =
      std::lower_bound(Jis2UnicodeTab, end, code, [](const JisUnicodePair& e, uint16_t c) { return e.code < c; });
  return (p != end && p->code == code) ? p->unicode : 0xFFFD;
}

// One shaped character: the file holding its glyph (the family's or a fallback), the glyph index
// in that file, and its rounded advance after the width scale.
struct Glyph {
  FontFile* file;
  uint32_t index;
  int32_t width;  // whole pixels
};

namespace {

// A font's line metrics at one size, as last asked: the drawing code asks
// them for every string it measures or draws, mostly of a few fonts. Kept
// under the font registry's generation, which an activation moves on.
struct InfoConnue {
  uint32_t generation = 0;  // 0: empty (the registry's generations start at 1)
  int16_t font = 0;
  uint8_t face = 0;
  int16_t size = 0;
  FontInfo info{};
};

// What this unit keeps from one call to the next, on each thread.
struct EtatUnite {
  bool gTranscode = true;
  bool gJapanese = false;
  // Eight slots picked by a hash of font, face and size; a newer entry in the same slot overwrites
  // the older one.
  std::array<InfoConnue, 8> infos;
  std::vector<cairo_glyph_t> run;
  std::vector<size_t> premiersOctets;
  std::vector<Glyph> glyphes;
  std::vector<uint32_t> cps;
};

EtatUnite& etatUnite() { return BlocFil<EtatUnite>(); }

}  // namespace

// Per-call scratch, reused: no allocation per glyph.
std::vector<uint32_t>& Cps() {
  auto& v = etatUnite().cps;
  return v;
}
std::vector<Glyph>& Glyphs() {
  auto& v = etatUnite().glyphes;
  return v;
}

// A size of zero or below means the default 12.
float SizeOf(const Text8Style& s) { return s.size > 0 ? s.size : 12.0f; }

const FontResolved* Resolve(const Text8Style& s) { return FontResolve(s.font, s.face); }

// Glyph and width of one decoded character, from the family or a fallback.
Glyph GlyphOf(const FontResolved* font, uint32_t c, float size) {
  // Glyph index 0 means the file lacks the character. Control characters below 0x20 never go to a
  // fallback, and when no fallback holds the character the family's glyph 0 stays.
  Glyph g{font->file, FontGlyphFor(font->file, c), 0};
  if (g.index == 0 && c >= 0x20) {
    if (FontFile* alt = FontFallbackFor(c)) g = Glyph{alt, FontGlyphFor(alt, c), 0};
  }
  // Advance in font units scaled to pixels, then by the width scale: an advance of 1229 units at
  // size 12 on a 2048-unit em gives 7.2, which rounds to 7 with a width scale of 1.
  double adv = FontGlyphAdvance(g.file, g.index) * static_cast<double>(size) / g.file->upem;
  g.width = RoundWidth(adv * font->widthScale);
  return g;
}

std::vector<size_t>& FirstBytes() {
  auto& v = etatUnite().premiersOctets;
  return v;
}

// Refills Glyphs() with one glyph per decoded character and FirstBytes() with the byte each one
// starts at. The next call on the thread overwrites both, so callers read them right after.
void Shape8(const Text8Style& style, const FontResolved* font, const uint8_t* text, size_t count) {
  auto& cps = Cps();
  cps.resize(count);
  FirstBytes().resize(count);
  size_t n = DecodeText8(text, count, cps.data(), FirstBytes().data());
  auto& glyphs = Glyphs();
  glyphs.clear();
  float size = SizeOf(style);
  for (size_t i = 0; i < n; i++) {
    uint32_t c = cps[i];
    // With transcoding off each byte arrives as 0xF000 plus the byte; when the font has no glyph
    // there, the bare byte is used instead, so 0xF041 becomes 0x41.
    if (!etatUnite().gTranscode && c >= 0xF000 && c <= 0xF0FF && FontGlyphFor(font->file, c) == 0) c -= 0xF000;
    glyphs.push_back(GlyphOf(font, c, size));
  }
}

}  // namespace

void SetTextTranscoding(bool on) { etatUnite().gTranscode = on; }
bool GetTextTranscoding() { return etatUnite().gTranscode; }
void SetTextTranscodeJapanese(bool on) { etatUnite().gJapanese = on; }
bool GetTextTranscodeJapanese() { return etatUnite().gJapanese; }

// Writes at most count code points, fewer when two bytes make one Japanese character; firstByte,
// when not null, gets each one's starting byte index. Transcoding off takes precedence over the
// Japanese switch, and in Japanese mode control bytes pass through unchanged.
size_t DecodeText8(const uint8_t* text, size_t count, uint32_t* out, size_t* firstByte) {
  auto& etatU = etatUnite();
  size_t n = 0;
  for (size_t i = 0; i < count; i++) {
    uint8_t b = text[i];
    if (firstByte) firstByte[n] = i;
    if (!etatU.gTranscode) {
      out[n++] = 0xF000 | b;
    } else if (!etatU.gJapanese) {
      out[n++] = b < 0x80 ? b : MacRoman2UnicodeTable[b - 0x80];
    } else if (b < 0x20) {
      out[n++] = b;
    } else if (((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) && i + 1 < count) {
      out[n++] = JisToUnicode(static_cast<uint16_t>(b << 8 | text[i + 1]));
      i++;
    } else {
      out[n++] = JisToUnicode(b);
    }
  }
  return n;
}

// Sum of the rounded glyph widths, so it equals what Text8Draw returns for the same style and
// text; 0 when the font does not resolve or text is null.
int16_t Text8Width(const Text8Style& style, const uint8_t* text, size_t count) {
  const FontResolved* font = Resolve(style);
  if (!font || !text) return 0;
  Shape8(style, font, text, count);
  int32_t w = 0;
  for (const Glyph& g : Glyphs()) w += g.width;
  return Clamp16(w);
}

void Text8Widths(const Text8Style& style, const uint8_t* text, size_t count, int32_t* widths) {
  for (size_t i = 0; i < count; i++) widths[i] = 0;
  const FontResolved* font = Resolve(style);
  if (!font || !text) return;
  Shape8(style, font, text, count);
  const auto& glyphs = Glyphs();
  // Each glyph's width goes to its first byte; the second byte of a two-byte character keeps 0.
  for (size_t i = 0; i < glyphs.size(); i++) widths[FirstBytes()[i]] = glyphs[i].width;
}

// Only the low byte of ch is measured.
int16_t Text8CharWidth(const Text8Style& style, int16_t ch) {
  uint8_t b = static_cast<uint8_t>(ch);
  return Text8Width(style, &b, 1);
}

void Text8FontInfo(const Text8Style& style, FontInfo* info) {
  if (!info) return;
  const uint32_t generation = FontCacheGeneration();
  // Font 3, face 0, size 12 gives 93 + 0 + 12 = 105, which masks to slot 1.
  InfoConnue& connue =
      etatUnite().infos[(uint32_t(uint16_t(style.font)) * 31u + style.face * 7u + uint32_t(uint16_t(style.size))) & 7u];
  if (connue.generation == generation && connue.font == style.font && connue.face == style.face &&
      connue.size == style.size) {
    *info = connue.info;
    return;
  }
  *info = FontInfo{0, 0, 0, 0};
  // A style whose font does not resolve keeps the zeros just set, and they are cached like any
  // other result.
  if (const FontResolved* font = Resolve(style)) {
    double k = SizeOf(style) / static_cast<double>(font->file->upem);
    // Ascent and descent round up so the font's box is never cut short; the descender is negative
    // below the baseline, hence the minus.
    info->ascent = Clamp16(static_cast<int32_t>(std::ceil(font->file->ascender * k)));
    info->descent = Clamp16(static_cast<int32_t>(std::ceil(-font->file->descender * k)));
    info->widMax = Clamp16(static_cast<int32_t>(std::ceil(font->file->maxAdvance * k * font->widthScale)));
    info->leading = Clamp16(RoundWidth(font->file->lineGap * k));
  }
  connue = InfoConnue{generation, style.font, style.face, style.size, *info};
}

// Draws with its baseline at y from x and returns the same clamped total as Text8Width; cairo
// state changed here is restored before returning.
int16_t Text8Draw(cairo_t* cr, double x, double y, const Text8Style& style, const uint8_t* text, size_t count) {
  const FontResolved* font = Resolve(style);
  if (!font || !text || !cr) return 0;
  Shape8(style, font, text, count);
  const auto& glyphs = Glyphs();
  float size = SizeOf(style);
  auto& run = etatUnite().run;
  // Synthetic bold repeats the whole string shifted 1 pixel right per extra copy: size 24 gives
  // floor(1.44) + 1 = 2 copies.
  int copies = font->synthBold ? static_cast<int>(size * 0.06f) + 1 : 1;
  cairo_save(cr);
  // Built once for every thread, then only read.
  static cairo_font_options_t* const opts = [] {
    cairo_font_options_t* o = cairo_font_options_create();
    cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
    return o;
  }();
  cairo_set_font_options(cr, opts);
  int32_t total = 0;
  for (const Glyph& g : glyphs) total += g.width;
  for (int copy = 0; copy < copies; copy++) {
    int32_t pen = 0;
    size_t i = 0;
    // Consecutive glyphs from the same file form one run, since each cairo_show_glyphs call draws
    // with a single font face.
    while (i < glyphs.size()) {
      FontFile* f = glyphs[i].file;
      run.clear();
      while (i < glyphs.size() && glyphs[i].file == f) {
        // Positions advance by whole-pixel widths, so drawn text lines up with the measured
        // widths.
        run.push_back(cairo_glyph_t{glyphs[i].index, x + pen + copy, y});
        pen += glyphs[i].width;
        i++;
      }
      cairo_matrix_t m;
      // The font matrix stretches x by the width scale and, for synthetic italic, shears by a
      // fraction of the size.
      cairo_matrix_init(&m, size * font->widthScale, 0, font->synthItalic ? -0.17632697 * size : 0, size, 0, 0);
      cairo_set_font_face(cr, f->cairo);
      cairo_set_font_matrix(cr, &m);
      cairo_show_glyphs(cr, run.data(), static_cast<int>(run.size()));
    }
  }
  if (style.face & kFaceUnderline) {
    double k = size / static_cast<double>(font->file->upem);
    double thick = std::max(1.0, font->file->ft->underline_thickness * k);
    // FreeType's underline position is negative below the baseline, so subtracting it moves the
    // bar down; the bar is at least 1 pixel thick and spans the summed width.
    cairo_rectangle(cr, x, y - font->file->ft->underline_position * k - thick / 2, total, thick);
    cairo_fill(cr);
  }
  cairo_restore(cr);
  return Clamp16(total);
}
