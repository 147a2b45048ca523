// PNG files: our decoder to pixels, and the image import
// (our decoder, then the libraries for what it refuses).
//
// A damaged file mostly stops at a chunk's CRC or at the packed rows'
// checksum, before the rows are decoded. An input that starts with '#' is
// instead the parts of a file (header fields, palette, unpacked rows with
// their filter bytes), put together here with right checksums, so that every
// damage reaches the rows' decoder; any other input is a file as it comes.
#include <vector>

#include "FuzzCommon.h"
#include "platform/ImageImport.h"
#include "platform/Memory.h"
#include "system/PngCodec.h"
#include "system/ZlibGlue.h"

namespace {

void Ajoute32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

void AjouteChunk(std::vector<uint8_t>& out, const char* type, const uint8_t* body, size_t n) {
  Ajoute32(out, uint32_t(n));
  const size_t debut = out.size();
  out.insert(out.end(), type, type + 4);
  if (n) out.insert(out.end(), body, body + n);
  Ajoute32(out, Crc32(out.data() + debut, n + 4));
}

// A small image of any colour type and depth (an odd byte lets a refused one
// through), its palette, and the rows packed in one or two IDAT chunks.
std::vector<uint8_t> Assemble(const uint8_t* data, size_t size) {
  uint8_t champs[6] = {};
  const size_t lus = size < sizeof champs ? size : sizeof champs;
  std::memcpy(champs, data, lus);
  data += lus;
  size -= lus;
  static const uint8_t kProfondeurs[] = {1, 2, 4, 8, 16};
  static const uint8_t kTypes[] = {0, 2, 3, 4, 6};
  const uint32_t largeur = 1 + champs[0] % 40, hauteur = 1 + champs[1] % 40;
  const uint8_t profondeur = champs[2] < 250 ? kProfondeurs[champs[2] % 5] : champs[2];
  const uint8_t type = champs[3] < 250 ? kTypes[champs[3] % 5] : champs[3];
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  uint8_t ihdr[13] = {};
  for (int i = 0; i < 4; ++i) {
    ihdr[i] = uint8_t(largeur >> (24 - 8 * i));
    ihdr[4 + i] = uint8_t(hauteur >> (24 - 8 * i));
  }
  ihdr[8] = profondeur;
  ihdr[9] = type;
  AjouteChunk(out, "IHDR", ihdr, sizeof ihdr);
  if (type == 3 || (champs[4] & 1)) {
    const size_t n = std::min(size, size_t(3) * (1 + champs[5] % 256));
    AjouteChunk(out, "PLTE", data, n);
    data += n;
    size -= n;
  }
  Handle brut = NewHandle(Size(size));
  if (!brut) return {};
  if (size) std::memcpy(*brut, data, size);
  if (Handle paquet = RozoZipHandleAndFree(brut)) {
    const auto* p = reinterpret_cast<const uint8_t*>(*paquet);
    const size_t n = size_t(GetHandleSize(paquet)), moitie = champs[4] & 2 ? n / 2 : n;
    AjouteChunk(out, "IDAT", p, moitie);
    if (moitie < n) AjouteChunk(out, "IDAT", p + moitie, n - moitie);
    DisposeHandle(paquet);
  }
  AjouteChunk(out, "IEND", nullptr, 0);
  return out;
}

void Decode(const uint8_t* data, size_t size) {
  Handle h = NewHandle(Size(size));
  if (!h) return;
  if (size) std::memcpy(*h, data, size);
  char message[kPNGMessageSize];
  int32_t w = 0, hh = 0;
  if (Ptr px = PNGDecodeToARGB(h, &w, &hh, message)) DisposePtr(px);
  DisposeHandle(h);

  tamrel_fuzz::Exact in(data, size);
  if (Ptr px = QDImportImageARGB(in.p, in.n, &w, &hh)) DisposePtr(px);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tamrel_fuzz::InitCommun();
  if (size > 0 && data[0] == '#') {
    const std::vector<uint8_t> fichier = Assemble(data + 1, size - 1);
    Decode(fichier.data(), fichier.size());
  } else {
    Decode(data, size);
  }
  return 0;
}
