// The PDF writer (a system library) compresses each page's drawing at
// zlib's default level. A preview is written once and read once: the
// fastest level pays. On the orchestral benchmark score it takes 5 % off the
// whole run's instructions for a PDF a fifth larger (level 4 would save 3.5 %
// for 5 % more bytes). This process defines zlib's set-up entry, so that the
// streams the PDF writer opens at the default level get the fastest one;
// every other caller keeps the level it asks for.
#include <cairo-pdf.h>
#include <dlfcn.h>
#include <link.h>
#include <zlib.h>
#include <cstdint>

namespace {

// The addresses of the loaded segments of one object.
struct Segments {
  uintptr_t debut[8] = {}, fin[8] = {};
  int nb = 0;
};

// The code segments of the library that writes the PDF, found once: asking
// the loader which object holds an address walks its symbols at every stream.
const Segments& SegmentsRedacteurPdf() {
  static const Segments segments = [] {
    struct Quete {
      uintptr_t fonction;
      Segments s;
    } q{reinterpret_cast<uintptr_t>(&cairo_pdf_surface_create_for_stream), {}};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* donnee) {
          auto* q = static_cast<Quete*>(donnee);
          Segments s;
          bool tient = false;
          for (int k = 0; k < info->dlpi_phnum; k++) {
            const ElfW(Phdr)& ph = info->dlpi_phdr[k];
            if (ph.p_type != PT_LOAD || !(ph.p_flags & PF_X) || s.nb == 8) continue;
            s.debut[s.nb] = info->dlpi_addr + ph.p_vaddr;
            s.fin[s.nb] = s.debut[s.nb] + ph.p_memsz;
            if (q->fonction >= s.debut[s.nb] && q->fonction < s.fin[s.nb]) tient = true;
            s.nb++;
          }
          if (!tient) return 0;
          q->s = s;
          return 1;
        },
        &q);
    return q.s;
  }();
  return segments;
}

// Whether the code at `adresse` belongs to the library that writes the PDF.
bool DuRedacteurPdf(void* adresse) {
  const Segments& s = SegmentsRedacteurPdf();
  const auto a = reinterpret_cast<uintptr_t>(adresse);
  for (int k = 0; k < s.nb; k++)
    if (a >= s.debut[k] && a < s.fin[k]) return true;
  return false;
}

}  // namespace

extern "C" int deflateInit_(z_streamp stream, int level, const char* version, int streamSize) {
  if (level == Z_DEFAULT_COMPRESSION && DuRedacteurPdf(__builtin_return_address(0))) level = Z_BEST_SPEED;
  // What zlib's own entry passes on: a 32 KB window and its default memory.
  return deflateInit2_(stream, level, Z_DEFLATED, MAX_WBITS, 8, Z_DEFAULT_STRATEGY, version, streamSize);
}
