// The PDF writer (a system library) compresses each page's drawing at
// zlib's default level. A preview is written once and read once: the
// fastest level pays. On the orchestral benchmark score it takes 5 % off the
// whole run's instructions for a PDF a fifth larger (level 4 would save 3.5 %
// for 5 % more bytes). This process defines zlib's set-up entry, so that the
// streams the PDF writer opens at the default level get the fastest one;
// every other caller keeps the level it asks for.
#include <cairo-pdf.h>
#include <dlfcn.h>
#include <zlib.h>

namespace {

// Whether the code at `adresse` belongs to the library that writes the PDF.
bool DuRedacteurPdf(void* adresse) {
  static void* const base = [] {
    Dl_info i{};
    return dladdr(reinterpret_cast<void*>(&cairo_pdf_surface_create_for_stream), &i) ? i.dli_fbase : nullptr;
  }();
  Dl_info i{};
  return base && adresse && dladdr(adresse, &i) && i.dli_fbase == base;
}

}  // namespace

extern "C" int deflateInit_(z_streamp stream, int level, const char* version, int streamSize) {
  if (level == Z_DEFAULT_COMPRESSION && DuRedacteurPdf(__builtin_return_address(0))) level = Z_BEST_SPEED;
  // What zlib's own entry passes on: a 32 KB window and its default memory.
  return deflateInit2_(stream, level, Z_DEFLATED, MAX_WBITS, 8, Z_DEFAULT_STRATEGY, version, streamSize);
}
