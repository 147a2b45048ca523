// The PDF writer (a system library, linked from its archive) puts each glyph
// it meets into a font subset. To choose between a subset of the font file
// (outline glyphs) and a drawn subset (bitmap glyphs) it asks the font for
// the glyph's path, and only whether one came back: the outline is loaded,
// decomposed and transformed for every glyph of the document, a few percent
// of a one-page preview, and never read. A scalable face without bitmap
// strikes or colour glyphs has nothing but outlines: for its glyphs that
// question asks the glyph's metrics instead (made already when the page was
// recorded), which give the same answer. The link sends the writer's two
// calls here (--wrap).
#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

extern "C" {

struct _cairo_scaled_font_subsets;
struct _cairo_scaled_font_subsets_glyph;
struct _cairo_scaled_glyph;

int __real__cairo_scaled_font_subsets_map_glyph(_cairo_scaled_font_subsets* subsets, cairo_scaled_font_t* font,
                                                unsigned long glyph, const char* utf8, int utf8Length,
                                                _cairo_scaled_font_subsets_glyph* out);
int __real__cairo_scaled_glyph_lookup(cairo_scaled_font_t* font, unsigned long glyph, int info,
                                      _cairo_scaled_glyph** out);
int __wrap__cairo_scaled_font_subsets_map_glyph(_cairo_scaled_font_subsets* subsets, cairo_scaled_font_t* font,
                                                unsigned long glyph, const char* utf8, int utf8Length,
                                                _cairo_scaled_font_subsets_glyph* out);
int __wrap__cairo_scaled_glyph_lookup(cairo_scaled_font_t* font, unsigned long glyph, int info,
                                      _cairo_scaled_glyph** out);

}  // extern "C"

namespace {

// The library's glyph information bits.
constexpr int kInfoMetrics = 1, kInfoPath = 4;

// Whether the subset writer is asking on this thread.
thread_local bool tEnSousEnsemble = false;

// Whether every glyph of the font's face is an outline, and `glyph` one of them.
bool ContourCertain(cairo_scaled_font_t* font, unsigned long glyph) {
  if (cairo_font_face_get_type(cairo_scaled_font_get_font_face(font)) != CAIRO_FONT_TYPE_FT) return false;
  FT_Face face = cairo_ft_scaled_font_lock_face(font);
  if (!face) return false;
  const bool contours = FT_IS_SCALABLE(face) && face->num_fixed_sizes == 0 && !FT_HAS_COLOR(face) &&
                        glyph < static_cast<unsigned long>(face->num_glyphs);
  cairo_ft_scaled_font_unlock_face(font);
  return contours;
}

}  // namespace

int __wrap__cairo_scaled_font_subsets_map_glyph(_cairo_scaled_font_subsets* subsets, cairo_scaled_font_t* font,
                                                unsigned long glyph, const char* utf8, int utf8Length,
                                                _cairo_scaled_font_subsets_glyph* out) {
  const bool avant = tEnSousEnsemble;
  tEnSousEnsemble = true;
  const int status = __real__cairo_scaled_font_subsets_map_glyph(subsets, font, glyph, utf8, utf8Length, out);
  tEnSousEnsemble = avant;
  return status;
}

int __wrap__cairo_scaled_glyph_lookup(cairo_scaled_font_t* font, unsigned long glyph, int info,
                                      _cairo_scaled_glyph** out) {
  if (tEnSousEnsemble && info == kInfoPath && ContourCertain(font, glyph)) info = kInfoMetrics;
  return __real__cairo_scaled_glyph_lookup(font, glyph, info, out);
}
