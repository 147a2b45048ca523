// The PDF writer (a system library) compresses each page's drawing and each
// font at zlib's default level. A preview is written once and read once:
// speed pays. The streams the PDF writer opens at the default level are
// made by our own one-pass compressor (platform/FluxZlib) as they close,
// about a quarter of the instructions of zlib's fastest level for a few
// percent more bytes (zlib's fastest level had already taken 5 % off the
// orchestral benchmark score's instructions for a PDF a fifth larger than at
// the default level). This process defines zlib's set-up, compression and
// end entries for that; every other caller's stream goes to zlib as asked.
// Where zlib comes from its archive (TAMREL_ZLIB_ARCHIVE), the link sends
// the calls here instead (--wrap), zlib's own entries are the __real_ ones,
// and the PDF writer's streams are those its stream maker opens.
#include <cairo-pdf.h>
#include <dlfcn.h>
#include <link.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "platform/FluxZlib.h"

namespace {

#if defined(TAMREL_ZLIB_ARCHIVE)
// Whether the PDF writer's stream maker is running on this thread: zlib's
// own compress() lies in the same program and opens a stream the same way.
thread_local bool tFabriqueFlux = false;

bool DuRedacteurPdf(void*) { return tFabriqueFlux; }
#else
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
#endif

// A stream of the PDF writer: its bytes are held until it closes, then
// compressed whole and handed out as the writer asks for them.
struct FluxPdf {
  const void* marque;  // where zlib's own state holds its stream's address
  std::string entree, sortie;
  size_t rendu = 0;
  bool compresse = false;
};
constexpr char kMarqueFluxPdf = 0;

// The room of the last stream closed, taken by the next one: a page's stream
// then fills memory the previous page already touched, instead of fresh pages
// (which cost far more than the copy, most of all under the sanitizers).
struct RoomFlux {
  std::string entree, sortie;
};
RoomFlux& RoomLibre() {
  thread_local RoomFlux room;
  return room;
}

// Keeps the larger room of each pair for the next stream, up to a page's
// worth: a huge image's room is given back.
void RendRoom(FluxPdf& f) {
  constexpr size_t kRoomGardee = size_t(8) << 20;
  RoomFlux& r = RoomLibre();
  auto garde = [](std::string& de, std::string& vers) {
    if (de.capacity() > vers.capacity() && de.capacity() <= kRoomGardee) vers.swap(de);
  };
  garde(f.entree, r.entree);
  garde(f.sortie, r.sortie);
}

// Whether the bytes are a font file the PDF writer embeds (TrueType or
// OpenType tables, or a bare CFF font): its outlines and tables repeat little,
// so it is coded without looking for repeats. A page's drawing is text and
// never starts so.
bool EstPolice(const std::string& octets) {
  if (octets.size() < 12) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(octets.data());
  const uint32_t etiquette = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
  const bool cff = p[0] == 1 && p[1] == 0 && p[2] == 4 && p[3] >= 1 && p[3] <= 4;
  return etiquette == 0x00010000 || etiquette == 0x74727565 /* true */ || etiquette == 0x4F54544F /* OTTO */ || cff;
}

FluxPdf* NotreFlux(z_streamp stream) {
  if (!stream || !stream->state) return nullptr;
  const void* premier;
  std::memcpy(&premier, stream->state, sizeof premier);
  return premier == &kMarqueFluxPdf ? reinterpret_cast<FluxPdf*>(stream->state) : nullptr;
}

}  // namespace

#if defined(TAMREL_ZLIB_ARCHIVE)
#define ENTREE_ZLIB(nom) __wrap_##nom
extern "C" {
int __real_deflate(z_streamp stream, int flush);
int __real_deflateEnd(z_streamp stream);
void* __real__cairo_deflate_stream_create(void* sortie);
void* __wrap__cairo_deflate_stream_create(void* sortie);
int __wrap_deflateInit_(z_streamp stream, int level, const char* version, int streamSize);
int __wrap_deflate(z_streamp stream, int flush);
int __wrap_deflateEnd(z_streamp stream);
}

void* __wrap__cairo_deflate_stream_create(void* sortie) {
  tFabriqueFlux = true;
  void* flux = __real__cairo_deflate_stream_create(sortie);
  tFabriqueFlux = false;
  return flux;
}

namespace {
int ZlibDeflate(z_streamp stream, int flush) { return __real_deflate(stream, flush); }
int ZlibDeflateEnd(z_streamp stream) { return __real_deflateEnd(stream); }
}  // namespace
#else
#define ENTREE_ZLIB(nom) nom
namespace {
// zlib's own entries, behind this program's.
template <typename F>
F Suivante(const char* nom) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, nom));
}
using DeflateProc = int (*)(z_streamp, int);
using DeflateEndProc = int (*)(z_streamp);

int ZlibDeflate(z_streamp stream, int flush) {
  static const DeflateProc zlib = Suivante<DeflateProc>("deflate");
  return zlib ? zlib(stream, flush) : Z_STREAM_ERROR;
}
int ZlibDeflateEnd(z_streamp stream) {
  static const DeflateEndProc zlib = Suivante<DeflateEndProc>("deflateEnd");
  return zlib ? zlib(stream) : Z_STREAM_ERROR;
}
}  // namespace
#endif

extern "C" int ENTREE_ZLIB(deflateInit_)(z_streamp stream, int level, const char* version, int streamSize) {
  if (level == Z_DEFAULT_COMPRESSION && stream && DuRedacteurPdf(__builtin_return_address(0))) {
    auto* f = new (std::nothrow) FluxPdf{&kMarqueFluxPdf, {}, {}};
    if (!f) return Z_MEM_ERROR;
    RoomFlux& r = RoomLibre();
    f->entree.swap(r.entree);
    f->sortie.swap(r.sortie);
    f->entree.clear();
    f->sortie.clear();
    stream->state = reinterpret_cast<internal_state*>(f);
    stream->total_in = stream->total_out = 0;
    stream->msg = nullptr;
    return Z_OK;
  }
  // What zlib's own entry passes on: a 32 KB window and its default memory.
  return deflateInit2_(stream, level, Z_DEFLATED, MAX_WBITS, 8, Z_DEFAULT_STRATEGY, version, streamSize);
}

extern "C" int ENTREE_ZLIB(deflate)(z_streamp stream, int flush) {
  FluxPdf* f = NotreFlux(stream);
  if (!f) return ZlibDeflate(stream, flush);
  try {
    if (stream->avail_in) {
      if (f->compresse) return Z_STREAM_ERROR;
      f->entree.append(reinterpret_cast<const char*>(stream->next_in), stream->avail_in);
      stream->next_in += stream->avail_in;
      stream->total_in += stream->avail_in;
      stream->avail_in = 0;
    }
    if (flush != Z_FINISH) return Z_OK;
    if (!f->compresse) {
      const auto* octets = reinterpret_cast<const unsigned char*>(f->entree.data());
      if (EstPolice(f->entree)) EcritFluxZlibLitteraux(octets, f->entree.size(), &f->sortie);
      else EcritFluxZlib(octets, f->entree.size(), &f->sortie);
      f->entree.clear();
      f->compresse = true;
    }
  } catch (const std::bad_alloc&) {
    return Z_MEM_ERROR;
  }
  const size_t n = std::min<size_t>(f->sortie.size() - f->rendu, stream->avail_out);
  if (n) std::memcpy(stream->next_out, f->sortie.data() + f->rendu, n);
  stream->next_out += n;
  stream->avail_out -= uInt(n);
  stream->total_out += n;
  f->rendu += n;
  return f->rendu == f->sortie.size() ? Z_STREAM_END : Z_OK;
}

extern "C" int ENTREE_ZLIB(deflateEnd)(z_streamp stream) {
  FluxPdf* f = NotreFlux(stream);
  if (!f) return ZlibDeflateEnd(stream);
  RendRoom(*f);
  delete f;
  stream->state = nullptr;
  return Z_OK;
}
