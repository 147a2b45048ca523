// The PDF writer (a system library, linked from its archive) records each
// page, and when the page ends replays the recording twice: once into an
// analysis surface, which asks the writer of every operation whether it can
// write it as PDF or needs an image in its place (and so marks each recorded
// operation), then once into the writer for the operations marked as PDF.
// What this engine draws on a page is always written as PDF: fills, strokes,
// glyphs and image paints with the plain "over" operator and a colour or an
// image as source. For a page made of those alone the first replay only
// marks every operation, at a third of the page's cost (a tablature's erase
// boxes, a score's glyphs); the link sends the three calls here (--wrap):
// such a page is not analysed, the writer is told there is PDF to write, and
// the second replay takes every operation, which is what the marks would
// have let through. A page holding anything else (another operator, a mask,
// a recorded pattern, a link) is analysed as the library does. The
// operations' records are read at the places the 1.16 series puts them
// (CMake links this file only with that series).
#include <cairo.h>

extern "C" {

struct _cairo_array;

void* _cairo_array_index(_cairo_array* array, unsigned index);

int __real__cairo_recording_surface_replay_and_create_regions(cairo_surface_t* recording,
                                                              const cairo_matrix_t* transform, cairo_surface_t* target,
                                                              int unbounded);
int __wrap__cairo_recording_surface_replay_and_create_regions(cairo_surface_t* recording,
                                                              const cairo_matrix_t* transform, cairo_surface_t* target,
                                                              int unbounded);
int __real__cairo_analysis_surface_has_supported(cairo_surface_t* analysis);
int __wrap__cairo_analysis_surface_has_supported(cairo_surface_t* analysis);
int __real__cairo_recording_surface_replay_region(cairo_surface_t* recording, const cairo_rectangle_int_t* extents,
                                                  cairo_surface_t* target, int region);
int __wrap__cairo_recording_surface_replay_region(cairo_surface_t* recording, const cairo_rectangle_int_t* extents,
                                                  cairo_surface_t* target, int region);

}  // extern "C"

namespace {

// The recording surface's operations: an array of pointers to records.
constexpr unsigned kOffsetOperations = 0x180;
constexpr unsigned kOffsetNbOperations = 0x184;
// An operation's record: its kind, its operator, then its source pattern.
constexpr unsigned kOffsetOperateur = 0x8;
constexpr unsigned kOffsetSource = 0x38;
enum Sorte { kPeinture = 0, kMasque = 1, kTrait = 2, kRemplissage = 3, kGlyphes = 4 };
// The region every operation has before any analysis, and the one of those
// written as PDF.
constexpr int kRegionToutes = 0;
constexpr int kRegionPdf = 1;

// The page's recording and the analysis surface its replay was spared, until
// the page is written.
struct PageEpargnee {
  cairo_surface_t* enregistrement = nullptr;
  cairo_surface_t* analyse = nullptr;
};
thread_local PageEpargnee tPage;

// True when the writer writes every operation of the recording as PDF.
bool ToutEnPdf(cairo_surface_t* enregistrement) {
  auto* base = reinterpret_cast<unsigned char*>(enregistrement);
  unsigned nb;
  __builtin_memcpy(&nb, base + kOffsetNbOperations, sizeof nb);
  if (nb == 0) return false;
  auto* operations =
      static_cast<unsigned char**>(_cairo_array_index(reinterpret_cast<_cairo_array*>(base + kOffsetOperations), 0));
  for (unsigned i = 0; i < nb; i++) {
    const unsigned char* op = operations[i];
    int sorte, operateur;
    __builtin_memcpy(&sorte, op, sizeof sorte);
    __builtin_memcpy(&operateur, op + kOffsetOperateur, sizeof operateur);
    if ((sorte != kPeinture && sorte != kTrait && sorte != kRemplissage && sorte != kGlyphes) ||
        operateur != CAIRO_OPERATOR_OVER)
      return false;
    auto* source = reinterpret_cast<cairo_pattern_t*>(const_cast<unsigned char*>(op + kOffsetSource));
    switch (cairo_pattern_get_type(source)) {
      case CAIRO_PATTERN_TYPE_SOLID: break;
      case CAIRO_PATTERN_TYPE_SURFACE: {
        cairo_surface_t* image = nullptr;
        if (cairo_pattern_get_surface(source, &image) != CAIRO_STATUS_SUCCESS || !image ||
            cairo_surface_get_type(image) != CAIRO_SURFACE_TYPE_IMAGE)
          return false;
        break;
      }
      default: return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int __wrap__cairo_recording_surface_replay_and_create_regions(cairo_surface_t* recording,
                                                                         const cairo_matrix_t* transform,
                                                                         cairo_surface_t* target, int unbounded) {
  tPage = PageEpargnee{};
  // A page's own analysis has neither transformation nor unbounded surface;
  // a recorded pattern's, inside another analysis, is left alone.
  if (transform == nullptr && !unbounded && ToutEnPdf(recording)) {
    tPage = PageEpargnee{recording, target};
    return CAIRO_STATUS_SUCCESS;
  }
  return __real__cairo_recording_surface_replay_and_create_regions(recording, transform, target, unbounded);
}

extern "C" int __wrap__cairo_analysis_surface_has_supported(cairo_surface_t* analysis) {
  if (analysis != nullptr && analysis == tPage.analyse) return 1;
  return __real__cairo_analysis_surface_has_supported(analysis);
}

extern "C" int __wrap__cairo_recording_surface_replay_region(cairo_surface_t* recording,
                                                             const cairo_rectangle_int_t* extents,
                                                             cairo_surface_t* target, int region) {
  if (recording != nullptr && recording == tPage.enregistrement && region == kRegionPdf) {
    tPage = PageEpargnee{};
    region = kRegionToutes;
  }
  return __real__cairo_recording_surface_replay_region(recording, extents, target, region);
}
