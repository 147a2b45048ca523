#include "platform/ImagePng.h"

#include <emmintrin.h>
#include <endian.h>
#include <zlib.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "platform/FluxZlib.h"

namespace {

void Ecrit32(std::string* out, uint32_t v) {
  const char octets[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  out->append(octets, 4);
}

// One chunk: length, type, data, CRC of type and data.
void EcritMorceau(std::string* out, const char* type, const std::string& donnees) {
  Ecrit32(out, uint32_t(donnees.size()));
  const size_t debut = out->size();
  out->append(type, 4);
  out->append(donnees);
  Ecrit32(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(out->data() + debut), uInt(donnees.size() + 4))));
}

}  // namespace

bool EcritImagePng(cairo_surface_t* image, std::string* out) {
  if (!image || cairo_surface_get_type(image) != CAIRO_SURFACE_TYPE_IMAGE) return false;
  const cairo_format_t format = cairo_image_surface_get_format(image);
  if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return false;
  cairo_surface_flush(image);
  const int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
  const int pas = cairo_image_surface_get_stride(image);
  const unsigned char* pixels = cairo_image_surface_get_data(image);
  if (w <= 0 || h <= 0 || !pixels) return false;
  // RGB24 pixels count as opaque whatever their unused byte holds.
  const uint32_t alphaForce = format == CAIRO_FORMAT_RGB24 ? 0xFF000000u : 0;
  auto ligne = [&](int y) { return pixels + size_t(y) * size_t(pas); };
  bool opaque = true;
  for (int y = 0; y < h && opaque; y++) {
    const unsigned char* l = ligne(y);
    uint32_t et = 0xFFFFFFFFu;
    for (int x = 0; x < w; x++) {
      uint32_t p;
      std::memcpy(&p, l + size_t(x) * 4, 4);
      et &= p | alphaForce;
    }
    opaque = (et >> 24) == 0xFF;
  }

  // Each row: filter type 0, then its samples. A translucent pixel's colour
  // is divided by its alpha, rounded as the drawing library's writer rounds.
  // Every byte of the rows is written below: none is cleared first. Four
  // bytes of room past them take the last opaque pixel's whole-word store.
  const size_t octetsPixel = opaque ? 3 : 4;
  const size_t tailleLignes = size_t(h) * (1 + size_t(w) * octetsPixel);
  std::unique_ptr<unsigned char[]> lignes(new (std::nothrow) unsigned char[tailleLignes + 4]);
  if (!lignes) return false;
  unsigned char* q = lignes.get();
  for (int y = 0; y < h; y++) {
    *q++ = 0;
    const unsigned char* l = ligne(y);
    if (opaque) {
      // Every pixel whole: its three colours as they are, without a test,
      // red first in the low three bytes of a word stored whole (the next
      // pixel's store, or the next row's filter byte, covers the fourth).
      for (int x = 0; x < w; x++, q += 3) {
        uint32_t p;
        std::memcpy(&p, l + size_t(x) * 4, 4);
        const uint32_t rgb = htole32(__builtin_bswap32(p) >> 8);
        std::memcpy(q, &rgb, 4);
      }
      continue;
    }
    // Some pixels translucent (never an RGB24 image, whose pixels are all
    // whole): a whole pixel's four samples in one store, its bytes reordered.
    auto pixel = [](const unsigned char* de, unsigned char* vers) {
      uint32_t p;
      std::memcpy(&p, de, 4);
      const uint32_t a = p >> 24;
      if (a == 0xFF && std::endian::native == std::endian::little) {
        const uint32_t rgba = (__builtin_bswap32(p) >> 8) | 0xFF000000u;
        std::memcpy(vers, &rgba, 4);
      } else if (a == 0xFF) {
        vers[0] = uint8_t(p >> 16), vers[1] = uint8_t(p >> 8), vers[2] = uint8_t(p), vers[3] = 0xFF;
      } else if (a == 0) {
        std::memset(vers, 0, 4);
      } else {
        const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        vers[0] = uint8_t((r * 255 + a / 2) / a);
        vers[1] = uint8_t((g * 255 + a / 2) / a);
        vers[2] = uint8_t((b * 255 + a / 2) / a);
        vers[3] = uint8_t(a);
      }
    };
    // Four pixels at a time where each is whole or empty (a page's paper and
    // ink, all but the edges of its strokes and glyphs): red and blue swap
    // places, which leaves an empty pixel empty.
    const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
    const __m128i alphaVert = _mm_set1_epi32(int(0xFF00FF00u));
    const __m128i octet = _mm_set1_epi32(0xFF);
    int x = 0;
    for (; x + 4 <= w; x += 4, q += 16) {
      const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(l + size_t(x) * 4));
      const __m128i entiers = _mm_cmpeq_epi32(_mm_and_si128(p, alpha), alpha);
      const __m128i vides = _mm_cmpeq_epi32(p, _mm_setzero_si128());
      if (_mm_movemask_epi8(_mm_or_si128(entiers, vides)) != 0xFFFF) {
        for (int k = 0; k < 4; k++) pixel(l + size_t(x + k) * 4, q + 4 * k);
        continue;
      }
      const __m128i rouge = _mm_and_si128(_mm_srli_epi32(p, 16), octet);
      const __m128i bleu = _mm_slli_epi32(_mm_and_si128(p, octet), 16);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(q),
                       _mm_or_si128(_mm_or_si128(_mm_and_si128(p, alphaVert), rouge), bleu));
    }
    for (; x < w; x++, q += 4) pixel(l + size_t(x) * 4, q);
  }

  std::string entete(13, '\0');
  const uint32_t taille[2] = {uint32_t(w), uint32_t(h)};
  for (int k = 0; k < 2; k++)
    for (int o = 0; o < 4; o++) entete[size_t(4 * k + o)] = char(taille[k] >> (24 - 8 * o));
  entete[8] = 8;                     // bits per sample
  entete[9] = char(opaque ? 2 : 6);  // RGB, or RGB and alpha
  std::string fichier(reinterpret_cast<const char*>("\x89PNG\r\n\x1a\n"), 8);
  EcritMorceau(&fichier, "IHDR", entete);
  // White as the background colour, 16 bits a sample.
  EcritMorceau(&fichier, "bKGD", std::string("\x00\xff\x00\xff\x00\xff", 6));
  std::string flux;
  EcritFluxZlib(lignes.get(), tailleLignes, &flux);
  EcritMorceau(&fichier, "IDAT", flux);
  EcritMorceau(&fichier, "IEND", std::string());
  out->append(fichier);
  return true;
}
