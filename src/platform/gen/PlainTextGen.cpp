// Writes, at build time, what the shaper makes of plain text in the text
// fonts the bundle ships (the files named on its command line): for each face where printable
// ASCII is shaped glyph by glyph, each glyph the face's own (as FreeType reads
// its character map and advances) and moved only by pair kerning that adds to
// the first glyph's advance, the pairs whose kerning is not zero. Fonts.cpp
// and UnicodeText.cpp lay such text out from the table without opening the
// shaper. A face is listed only when every check below holds: single
// characters, every pair (alone and as part of a Latin text, with kerning and
// without), and long random texts.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ft.h>
#include <hb-ot.h>
#include <hb.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/FontTable.h"

namespace {

constexpr uint32_t kFirst = 0x20, kLast = 0x7E, kCount = kLast - kFirst + 1;
// A pair the table leaves to the shaper (as Fonts.cpp reads it).
constexpr int32_t kNeedsShaper = INT32_MIN;

struct Face {
  FT_Face ft = nullptr;
  hb_font_t* hb = nullptr;
  hb_buffer_t* buffer = nullptr;
  uint32_t glyph[kCount] = {};
  int32_t advance[kCount] = {};
};

const hb_feature_t kNoKerning = {HB_TAG('k', 'e', 'r', 'n'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END};

// Shapes text as UnicodeText.cpp does (script and direction guessed unless
// given); false when the result is not the plain model with kern[] added.
bool Matches(Face& f, const std::vector<uint32_t>& text, hb_script_t script, bool kerning,
             std::vector<int32_t>* kernOut) {
  hb_buffer_t* b = f.buffer;
  hb_buffer_clear_contents(b);
  hb_buffer_add_utf32(b, text.data(), int(text.size()), 0, int(text.size()));
  if (script != HB_SCRIPT_INVALID) hb_buffer_set_script(b, script);
  hb_buffer_guess_segment_properties(b);
  if (hb_buffer_get_direction(b) != HB_DIRECTION_LTR) return false;
  hb_shape(f.hb, b, kerning ? nullptr : &kNoKerning, kerning ? 0 : 1);
  unsigned n = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(b, &n);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(b, &n);
  if (n != text.size()) return false;
  if (kernOut) kernOut->assign(n, 0);
  for (unsigned i = 0; i < n; i++) {
    const uint32_t k = text[i] - kFirst;
    if (info[i].codepoint != f.glyph[k] || info[i].cluster != i) return false;
    if (pos[i].x_offset != 0 || pos[i].y_offset != 0 || pos[i].y_advance != 0) return false;
    const int32_t extra = pos[i].x_advance - f.advance[k];
    if (kernOut) (*kernOut)[i] = extra;
    else if (extra != 0) return false;
  }
  return true;
}

// The layout tables that could make the font's answer depend on the text's
// language (language systems under the scripts plain text selects), or bring
// another shaper in.
bool LanguageFree(hb_face_t* face) {
  for (hb_tag_t table : {HB_OT_TAG_GSUB, HB_OT_TAG_GPOS}) {
    for (hb_tag_t script : {HB_TAG('D', 'F', 'L', 'T'), HB_TAG('d', 'f', 'l', 't'), HB_TAG('l', 'a', 't', 'n')}) {
      unsigned index = 0;
      if (hb_ot_layout_table_find_script(face, table, script, &index) &&
          hb_ot_layout_script_get_language_tags(face, table, index, 0, nullptr, nullptr) != 0)
        return false;
    }
  }
  for (hb_tag_t other : {HB_TAG('m', 'o', 'r', 'x'), HB_TAG('m', 'o', 'r', 't'), HB_TAG('k', 'e', 'r', 'x'),
                         HB_TAG('t', 'r', 'a', 'k'), HB_TAG('S', 'i', 'l', 'f'), HB_TAG('f', 'v', 'a', 'r')}) {
    hb_blob_t* blob = hb_face_reference_table(face, other);
    const bool present = hb_blob_get_length(blob) > 0;
    hb_blob_destroy(blob);
    if (present) return false;
  }
  return true;
}

bool Letter(uint32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A text with a Latin letter is shaped as Latin; one without, in no script.
// Keys of the second kind follow those of the first.
uint16_t Key(uint32_t a, uint32_t b, bool latin) {
  return uint16_t((latin ? 0 : kCount * kCount) + (a - kFirst) * kCount + (b - kFirst));
}

bool Measure(Face& f, std::vector<std::pair<uint16_t, int32_t>>* kerns) {
  if (!LanguageFree(hb_font_get_face(f.hb))) return false;
  for (uint32_t c = kFirst; c <= kLast; c++) {
    const uint32_t k = c - kFirst;
    hb_codepoint_t g = 0;
    if (!hb_font_get_nominal_glyph(f.hb, c, &g) || g == 0) return false;
    if (FT_Get_Char_Index(f.ft, c) != g) return false;
    FT_Fixed ft = 0;
    if (FT_Get_Advance(f.ft, g, FT_LOAD_NO_SCALE, &ft) != 0) return false;
    if (hb_font_get_glyph_h_advance(f.hb, g) != ft) return false;
    f.glyph[k] = g;
    f.advance[k] = int32_t(ft);
    if (!Matches(f, {c}, HB_SCRIPT_INVALID, true, nullptr)) return false;
    if (!Matches(f, {c}, HB_SCRIPT_LATIN, true, nullptr)) return false;
  }
  std::vector<int32_t> latin(2 * kCount * kCount, 0);
  std::vector<int32_t> extra;
  for (uint32_t a = kFirst; a <= kLast; a++) {
    for (uint32_t b = kFirst; b <= kLast; b++) {
      const std::vector<uint32_t> pair = {a, b};
      // Among Latin letters: every pair kerned on its first glyph alone.
      if (!Matches(f, pair, HB_SCRIPT_LATIN, true, &extra) || extra[1] != 0) return false;
      if (!Matches(f, pair, HB_SCRIPT_LATIN, false, nullptr)) return false;
      latin[Key(a, b, true)] = extra[0];
      if (Letter(a) || Letter(b)) continue;
      // In a text without letters: a pair shaped otherwise is left to the
      // shaper.
      const bool plain = Matches(f, pair, HB_SCRIPT_INVALID, true, &extra) && extra[1] == 0 &&
                         Matches(f, pair, HB_SCRIPT_INVALID, false, nullptr);
      latin[Key(a, b, false)] = plain ? extra[0] : kNeedsShaper;
    }
  }
  for (size_t key = 0; key < latin.size(); key++) {
    if (latin[key] != 0) kerns->push_back({uint16_t(key), latin[key]});
  }
  // Long texts, with letters and without: the pairs' kerning adds up, nothing
  // else moves.
  uint32_t seed = 12345;
  std::vector<uint32_t> text;
  for (int t = 0; t < 8000; t++) {
    const bool letters = t % 2 == 0;
    seed = seed * 1103515245u + 12345u;
    const size_t len = 2 + (seed >> 16) % 40;
    text.clear();
    bool shaper = false;
    while (text.size() < len) {
      seed = seed * 1103515245u + 12345u;
      const uint32_t c = kFirst + (seed >> 16) % kCount;
      if (!letters && Letter(c)) continue;
      if (!text.empty() && latin[Key(text.back(), c, letters)] == kNeedsShaper) shaper = true;
      text.push_back(c);
    }
    if (letters && !Letter(text[0])) text[0] = 'a';
    if (shaper) continue;
    if (!Matches(f, text, HB_SCRIPT_INVALID, true, &extra)) return false;
    for (size_t i = 0; i < len; i++) {
      if (extra[i] != (i + 1 < len ? latin[Key(text[i], text[i + 1], letters)] : 0)) return false;
    }
    if (!Matches(f, text, HB_SCRIPT_INVALID, false, nullptr)) return false;
  }
  return true;
}

}  // namespace

// Usage: PlainTextGen OUT.inc FONT...
int main(int argc, char** argv) {
  if (argc < 2 || !std::freopen(argv[1], "w", stdout)) return 2;
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) return 1;
  std::printf("// Generated at build time by src/platform/gen/PlainTextGen.cpp: do not edit.\n");
  FontTexts texts;
  std::string faces, kerns;
  size_t kernCount = 0;
  for (int a = 2; a < argc; a++) {
    const char* path = argv[a];
    const char* slash = std::strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    for (int index = 0;; index++) {
      Face f;
      if (FT_New_Face(lib, path, index, &f.ft) != 0) break;
      const long numFaces = f.ft->num_faces;
      const auto* head = static_cast<const TT_Header*>(FT_Get_Sfnt_Table(f.ft, FT_SFNT_HEAD));
      const int upem = f.ft->units_per_EM ? f.ft->units_per_EM : 1000;
      f.hb = hb_ft_font_create_referenced(f.ft);
      hb_font_set_scale(f.hb, upem, upem);
      hb_ft_font_set_load_flags(f.hb, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING);
      hb_ot_font_set_funcs(f.hb);
      f.buffer = hb_buffer_create();
      std::vector<std::pair<uint16_t, int32_t>> pairs;
      if (head && Measure(f, &pairs)) {
        char line[1024];
        std::snprintf(line, sizeof line, "    {%uu, %d, %lldLL, %luUL, %zu, %zu},\n", texts.Offset(name), index,
                      static_cast<long long>(f.ft->stream->size), static_cast<unsigned long>(head->CheckSum_Adjust),
                      kernCount, pairs.size());
        faces += line;
        for (const auto& p : pairs) {
          if (p.second == kNeedsShaper) std::snprintf(line, sizeof line, "    {%u, INT32_MIN},\n", unsigned(p.first));
          else std::snprintf(line, sizeof line, "    {%u, %d},\n", unsigned(p.first), int(p.second));
          kerns += line;
        }
        kernCount += pairs.size();
      }
      hb_buffer_destroy(f.buffer);
      hb_font_destroy(f.hb);
      FT_Done_Face(f.ft);
      if (index + 1 >= numFaces) break;
    }
  }
  std::printf("constexpr char kPlainTexts[] =\n");
  for (const std::string& t : texts.Texts()) std::printf("    %s \"\\0\"\n", QuotedLiteral(t.c_str()).c_str());
  std::printf("    \"\";\n");
  std::printf("constexpr PlainKern kPlainKerns[] = {\n%s    {0, 0},\n};\n", kerns.c_str());
  std::printf("constexpr PlainFace kPlainFaces[] = {\n%s    {0u, -1, 0, 0, 0, 0},\n};\n", faces.c_str());
  FT_Done_FreeType(lib);
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
