// The pixel library's glyph cache, made once per process at the first text of
// a thumbnail, is a hash table of 32768 pointers (256 KB) that its maker
// clears by hand: 64 pages touched for the few dozen glyphs a page holds.
// The link sends the drawing library's call here (--wrap): the same record,
// cleared by the allocator, whose fresh pages stay untouched until a glyph
// lands in them. The layout is that of the archive linked (pixman 0.42):
// three counters, the most-recently-used list (head and tail, pointing at
// itself when empty), then the table.
#include <cstdlib>
#include <cstring>

extern "C" {

struct pixman_glyph_cache_t;
pixman_glyph_cache_t* __wrap_pixman_glyph_cache_create();

}  // extern "C"

namespace {

constexpr size_t kListe = 0x10;               // the list, after the three counters
constexpr size_t kTaille = 0x20 + 32768 * 8;  // the list's two links, then the table

}  // namespace

pixman_glyph_cache_t* __wrap_pixman_glyph_cache_create() {
  char* cache = static_cast<char*>(std::calloc(1, kTaille));
  if (!cache) return nullptr;
  char* liste = cache + kListe;
  std::memcpy(liste, &liste, sizeof liste);
  std::memcpy(liste + sizeof liste, &liste, sizeof liste);
  return reinterpret_cast<pixman_glyph_cache_t*>(cache);
}
