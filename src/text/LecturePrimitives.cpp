/*
 * Reads the native document format from the request's byte stream: big-endian numbers built a byte
 * at a time, length-prefixed strings, rectangles and keyed collections, with a byte writer
 * alongside. Readers stop at the stream's end without failing, so later reads give 0 and the
 * stream's end flag carries the error. The string readers consult the loading format version for
 * older encodings.
 */
#include "text/LecturePrimitives.h"

#include <cstdio>
#include <cstring>

#include "platform/Memory.h"
#include "system/ContexteRequete.h"
#include "system/QrvFiles.h"
#include "text/Fontes.h"
#include "text/TextEncodings.h"

namespace {

// n big-endian bytes; 0 once the stream has ended.
uint32_t LitGrandBoutiste(int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; i++) {
    const int16_t c = Requete().ReadCar();
    if (c < 0) return 0;
    // Example: n=2 with bytes 0x01 0x02 gives 0x0102, 258.
    v = (v << 8) | uint32_t(c);
  }
  return v;
}

// The stored length: one byte, 255 escaping to a 16-bit length; -1 for no
// string (or the end of the stream).
int32_t LitLongueurChaine() {
  const int16_t c = Requete().ReadCar();
  if (c < 0) return -1;
  // Example: 0xFF 0x01 0x00 gives 256; a 16-bit length with the top bit set turns negative and so
  // reads as no string.
  if (c != 255) return c;
  const int16_t a = Requete().ReadCar(), b = Requete().ReadCar();
  if (a < 0 || b < 0) return -1;
  const int16_t longueur = int16_t(uint16_t((a << 8) | b));
  return longueur < 0 ? -1 : longueur;
}

// Back to the start of a UTF-8 character, so a cut never splits one.
int32_t CoupeUTF8(const char* s, int32_t n) {
  int32_t i = n;
  while (i > 0 && (uint8_t(s[i]) & 0xC0) == 0x80) i--;
  return i;
}

}  // namespace

// Through uint16 so that 0xFFFF comes out as -1.
int16_t ReadShort() { return int16_t(uint16_t(LitGrandBoutiste(2))); }
int32_t ReadLong() { return int32_t(LitGrandBoutiste(4)); }

float ReadFloat() {
  const uint32_t bits = LitGrandBoutiste(4);
  float f;
  // The bits are copied as they are, taking the stored word as the float's own bit pattern.
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

void ReadRect(Rect* r) {
  Rect lu;
  lu.left = ReadShort();
  lu.top = ReadShort();
  lu.right = ReadShort();
  lu.bottom = ReadShort();
  if (r) *r = lu;
}

void ReadBigRect(BigRect* r) {
  BigRect lu;
  lu.left = ReadLong();
  lu.top = ReadLong();
  lu.right = ReadLong();
  lu.bottom = ReadLong();
  if (r) *r = lu;
}

void ReadBlock(void* dst, int32_t n) {
  if (n <= 0) return;
  const int32_t lu = dst ? ReadCarBlock(dst, n) : 0;
  // A short read is zero-filled from the first byte not read; a null destination skips n bytes so
  // the stream still advances.
  if (dst && lu < n) std::memset(static_cast<uint8_t*>(dst) + (lu < 0 ? 0 : lu), 0, size_t(n - (lu < 0 ? 0 : lu)));
  if (!dst) ReadGap(n);
}

void ReadGap(int32_t n) {
  for (int32_t i = 0; i < n; i++)
    if (Requete().ReadCar() < 0) return;
}

bool WriteBlock(const void* src, int32_t n) {
  if (n <= 0) return true;
  if (!src) return false;
  if (Requete().ioCustom.memoire && Requete().ioCustom.extensible && !PrepareEcritureHandle(n)) return false;
  const auto* p = static_cast<const uint8_t*>(src);
  for (int32_t i = 0; i < n; i++)
    if (!Requete().WriteCar(p[i])) return false;
  return true;
}

bool ReadString(char* buffer, uint16_t size) {
  if (buffer && size > 0) buffer[0] = 0;
  const int32_t longueur = LitLongueurChaine();
  if (longueur < 0) return false;
  // garde is the bytes kept: all when they fit with the terminator, else size-1; the rest is
  // skipped below. Size 10, length 20: 9 kept, 11 skipped.
  const int32_t garde = (!buffer || size == 0) ? 0 : (longueur < size ? longueur : size - 1);
  int32_t lu = garde > 0 ? ReadCarBlock(buffer, garde) : 0;
  if (lu < 0) lu = 0;
  if (buffer && size > 0) {
    if (Requete().VersionQuarvelLoad < 0x920) {
      int32_t j = 0;
      for (int32_t i = 0; i < lu; i++)
        if (uint8_t(buffer[i]) < 1 || uint8_t(buffer[i]) > 8) buffer[j++] = buffer[i];
      lu = j;
    }
    buffer[lu] = 0;
  }
  ReadGap(longueur - garde);
  return true;
}

bool ReadUTFString(char* buffer, int16_t size) {
  if (size <= 0) {
    // A zero size still reads past the string, keeping the stream in step, but reports false.
    ReadString(nullptr, 0);
    return false;
  }
  if (!ReadString(buffer, uint16_t(size))) return false;
  if (Requete().VersionQuarvelLoad < 0x920 && buffer[0]) {
    int32_t longueur = 0;
    EncodedStr utf = MacRomanTextToUTF(0, buffer, int32_t(std::strlen(buffer)), &longueur);
    if (utf) {
      // MacRoman bytes above 127 take more than one byte in UTF-8, so the result may outgrow the
      // buffer and is then cut at a character start.
      if (longueur > size - 1) longueur = CoupeUTF8(utf, size - 1);
      std::memcpy(buffer, utf, size_t(longueur));
      buffer[longueur] = 0;
      DisposeEncodedStr(utf);
    }
  }
  return true;
}

namespace {

// Items no stored collection comes near, and the largest item read into memory.
constexpr int32_t kMaxItemsCollection = 65536;
constexpr int32_t kMaxTailleItemCollection = 16 * 1024 * 1024;
// Tag, id, size and attributes.
constexpr int32_t kTailleEnteteItem = 16;

}  // namespace

Collection ReadCollection() {
  const int32_t nombre = ReadLong();
  if (nombre == 0 || EndOfFile()) return nullptr;
  Collection c = NewCollection();
  if (nombre < 0) return c;
  // Each item needs a 16-byte header, so a count whose headers alone exceed what remains is
  // rejected before any item is read.
  if (nombre > kMaxItemsCollection || int64_t(nombre) * kTailleEnteteItem > GetStreamRemaining()) {
    DisposeCollection(c);
    Requete().ioCustom.finFichier = 1;
    return nullptr;
  }
  for (int32_t i = 0; i < nombre; i++) {
    const uint32_t tag = uint32_t(ReadLong());
    const int32_t id = ReadLong();
    const int32_t taille = ReadLong();
    ReadGap(4);
    if (EndOfFile() || taille > kMaxTailleItemCollection || int64_t(taille) > GetStreamRemaining()) {
      DisposeCollection(c);
      Requete().ioCustom.finFichier = 1;
      return nullptr;
    }
    if (taille <= 0) {
      if (c) AddCollectionItem(c, tag, id, 0, nullptr);
      continue;
    }
    if (!c) {
      // No collection: the items are still read past, so the stream stays in step.
      ReadGap(taille);
      continue;
    }
    Ptr donnees = NewPtr(taille);
    // Out of memory gives null without marking the stream's end.
    if (!donnees) {
      DisposeCollection(c);
      return nullptr;
    }
    ReadBlock(donnees, taille);
    AddCollectionItem(c, tag, id, taille, donnees);
    DisposePtr(donnees);
  }
  return c;
}

void StoreFontError(const char* askedName, const char* usedName, int16_t, bool substituted) {
  if (substituted) {
    char texte[512];
    // A substitution is recorded as "asked=>used"; a missing font by its name alone.
    std::snprintf(texte, sizeof texte, "%s=>%s", askedName ? askedName : "", usedName ? usedName : "");
    AddFontInconnue(texte, 1);
  } else {
    AddFontInconnue(askedName ? askedName : "", 0);
  }
}
