/*
 * Converts a digital sound held in a handle (a header of kTailleEnteteDigit bytes, the samples,
 * then one spare sample) between stored forms, sample widths and rates. CvtBuffDigit works on a
 * copy: Decode undoes MP3, Ogg, pack, or the run-length, delta and half-rate steps into plain
 * host-order samples, DupSampleFreq resamples 16-bit data (8-bit data is widened first),
 * ChangeLargeur sets the width, and the encoders then run in the order half rate, delta, run
 * length. The header's form keeps only the steps that succeeded. DecodeMP3 and MP3FeedBack share a
 * per-thread block, so one decode and its callbacks must run on the same thread.
 */
#include "sound/SCvtdgit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/EtatFil.h"
#include "platform/Memory.h"
#include "sound/OggVorbis.h"
#include "system/Handles.h"
#include "system/Mlap.h"
#include "system/PackStreams.h"
#include "system/Reporters.h"
#include "system/ServicesInertes.h"
#include "system/Strings.h"

namespace {

// Header fields and plain samples are in host byte order; memcpy reads them at any alignment.
uint16_t Lit16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
uint32_t Lit32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
void Ecrit16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
void Ecrit32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
// Run-length and delta data hold their words big-endian: bytes 0x12 0x34 read as 0x1234 on any
// host.
uint16_t Lit16GB(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }

uint8_t* Octets(Handle h) { return reinterpret_cast<uint8_t*>(*h); }
uint8_t* Donnees(Handle h) { return Octets(h) + kTailleEnteteDigit; }
// Bytes of stored data: the block less its header and spare sample.
int32_t NbOctetsDonnees(Handle h) { return std::max<int32_t>(0, GetHandleSize(h) - kSurplusDigit); }

// A zero-filled block for n bytes of data, with the header given; null when
// the size is beyond any block.
Handle NouveauSon(const EnteteDigit& e, int64_t octetsDonnees) {
  if (octetsDonnees < 0 || octetsDonnees > int64_t(kMaxBlockSize) - kSurplusDigit) return nullptr;
  Handle h = NewHandleClear(Size(octetsDonnees + kSurplusDigit));
  if (h) SetEnteteDigit(h, e);
  return h;
}

int16_t Sample16(Handle h, int64_t i) {
  // Accepts indices up to the spare sample: with 10 data bytes, i = 5 reads bytes 10-11, and i = 6
  // reads 0. DupSampleFreq and EncodeDemiFrequence rely on this for their last neighbour.
  if (i < 0 || (i + 1) * 2 > NbOctetsDonnees(h) + 2) return 0;  // the spare sample reads too
  return int16_t(Lit16(Donnees(h) + i * 2));
}

void EchangeOctets(Handle h) {
  uint8_t* d = Donnees(h);
  // Only whole pairs are swapped; an odd last byte stays in place.
  for (int32_t i = 0, n = NbOctetsDonnees(h) / 2; i < n; i++) std::swap(d[2 * i], d[2 * i + 1]);
}

// The count never claims more samples than the data holds.
void BorneCompte(Handle h) {
  EnteteDigit e = GetEnteteDigit(h);
  const int32_t taille = e.bits == 8 ? 1 : 2;
  // Example: a 16-bit sound with 100 data bytes and a count of 80 ends with a count of 50.
  const uint32_t presents = uint32_t(NbOctetsDonnees(h) / taille);
  if (e.count > presents) {
    e.count = presents;
    SetEnteteDigit(h, e);
  }
}

// ---- MP3 ---------------------------------------------------------------------

namespace {

// The block MP3FeedBack fills.
struct BlocMP3 {
  Handle h;
  int32_t octets, capacite;
};

// What this unit keeps from one call to the next, on each thread.
struct EtatUnite {
  // Null means MP3DecodeMemory is used.
  MP3DecodeurProc gDecodeurMP3 = nullptr;
  BlocMP3 gMP3 = {nullptr, 0, 0};
};

EtatUnite& etatUnite() { return BlocFil<EtatUnite>(); }

}  // namespace

// Keeps the first of two interleaved channels; the samples kept.
int64_t GardePremierCanal(int16_t* s, int64_t n) {
  // Works in place, since s[2i] is never behind s[i]. With n = 5 it keeps s0 and s2 and returns 2;
  // an odd last sample is dropped.
  for (int64_t i = 0; i < n / 2; i++) s[i] = s[2 * i];
  return n / 2;
}

// Decoded samples replace the stored data; null when nothing came out.
Handle SonDecode(const EnteteDigit& source, const int16_t* samples, int64_t n) {
  if (n <= 0) return nullptr;
  EnteteDigit e = source;
  e.form = 0;
  e.bits = 16;
  // The header otherwise keeps the source's rate and loop, with the form cleared because the
  // samples are now plain 16-bit ones.
  e.count = uint32_t(std::min<int64_t>(n, UINT32_MAX));
  Handle h = NouveauSon(e, n * 2);
  if (h) std::memcpy(Donnees(h), samples, size_t(n * 2));
  return h;
}

// Room for the sound's samples in both channels of a two-channel stream.
int32_t Place(const EnteteDigit& e) {
  // Two channels of 16-bit samples take 4 bytes per sample: a count of 1000 gives 4000 bytes,
  // capped so the block still fits under kMaxBlockSize.
  return int32_t(std::min<int64_t>(int64_t(e.count) * 4, int64_t(kMaxBlockSize) - kSurplusDigit));
}

Handle DecodeMP3(Handle c) {
  auto& etatU = etatUnite();
  const EnteteDigit e = GetEnteteDigit(c);
  // MP3FeedBack appends to this block up to Place(e) bytes; it is cleared right after the decoder
  // returns, so frames that arrive later store nothing.
  etatU.gMP3 = {NewHandle(0), 0, Place(e)};
  if (!etatU.gMP3.h) return nullptr;
  int16_t canaux = 1;
  int32_t inutile = 0;
  const MP3DecodeurProc decode = etatU.gDecodeurMP3 ? etatU.gDecodeurMP3 : MP3DecodeMemory;
  const int32_t erreur = decode(Donnees(c), NbOctetsDonnees(c), MP3FeedBack, &canaux, &inutile);
  Handle decode16 = etatU.gMP3.h;
  etatU.gMP3 = {nullptr, 0, 0};
  Handle resultat = nullptr;
  int64_t n = GetHandleSize(decode16) / 2;
  auto* s = reinterpret_cast<int16_t*>(*decode16);
  if (canaux == 2) n = GardePremierCanal(s, n);
  // The decoder's first 1048 samples are its delay; a sound with nothing
  // after them decoded to nothing.
  constexpr int64_t kRetard = 1048, kFondu = 104;
  // A decoder error, or output no longer than the delay, gives null.
  if (erreur == 0 && n > kRetard) {
    s += kRetard;
    n -= kRetard;
    // A fade-in over the first 104 samples: sample 52 is halved and sample 0 becomes 0.
    for (int64_t k = 0; k < std::min(kFondu, n); k++) s[k] = int16_t(s[k] * k / kFondu);
    EnteteDigit r = e;
    r.loopStart = r.loopStart > kRetard ? uint32_t(r.loopStart - kRetard) : 0;
    const uint32_t fin = r.loopEnd & 0xFFFFFF;
    // Only the low 24 bits hold the loop end; the top byte is kept. Example: 0x05000800 (end 2048)
    // becomes 0x050003E8 (end 1000).
    r.loopEnd = (r.loopEnd & 0xFF000000u) | (fin > kRetard ? uint32_t(fin - kRetard) : 0);
    resultat = SonDecode(r, s, n);
  }
  DisposeHandle(decode16);
  return resultat;
}

// ---- Ogg Vorbis and pack streams --------------------------------------------

Handle DecodeOgg(Handle c) {
  const EnteteDigit e = GetEnteteDigit(c);
  uint32_t frequence = 0;
  int16_t stereo = 0, bits = 0, signe = 0;
  Handle d = DecodeMemoryOgg(Donnees(c), NbOctetsDonnees(c), Place(e), &frequence, &stereo, &bits, &signe);
  if (!d) return nullptr;
  int64_t n = GetHandleSize(d) / 2;
  auto* s = reinterpret_cast<int16_t*>(*d);
  if (stereo) n = GardePremierCanal(s, n);
  // A count of 0 leaves the decoded length as it is.
  if (e.count > 0) n = std::min<int64_t>(n, e.count);
  Handle resultat = SonDecode(e, s, n);
  DisposeHandle(d);
  return resultat;
}

// The sink of a pack stream: it takes the sound's size and refuses what
// passes it, which ends the decoding there. A stream that says more than the
// sound holds can neither grow the block nor make the decoder run on (a
// silent block of millions of samples takes one byte), and its samples past
// the sound are not read.
struct SortiePack {
  uint8_t* donnees;
  int32_t capacite, ecrits;
  bool plein;
};

uint8_t PackPutBlock(const void* source, int32_t count, PackStream* stream) {
  auto* s = static_cast<SortiePack*>(stream->source);
  const int32_t n = std::max(0, std::min(count, s->capacite - s->ecrits));
  if (n > 0) std::memcpy(s->donnees + s->ecrits, source, size_t(n));
  s->ecrits += n;
  // The position grows by the whole count, refused bytes included, so PackSize reports the
  // stream's own size.
  stream->position += uint32_t(std::max(count, 0));
  if (n == count) return 1;
  s->plein = true;
  return 0;
}
uint8_t PackPutChar(uint8_t byte, PackStream* stream) { return PackPutBlock(&byte, 1, stream); }
int32_t PackSize(PackStream* stream) { return int32_t(stream->position); }

Handle DecodePack(Handle c) {
  EnteteDigit e = GetEnteteDigit(c);
  e.form = uint16_t(e.form & ~kDigitPack);
  // The output is sized for the header's count of 16-bit samples.
  Handle r = NouveauSon(e, int64_t(e.count) * 2);
  if (!r) return nullptr;
  SortiePack sortie = {Donnees(r), int32_t(std::min<int64_t>(int64_t(e.count) * 2, kMaxBlockSize)), 0, false};
  PackStream* source = InitPackStreamPtr(Donnees(c), uint32_t(NbOctetsDonnees(c)), 0, 0);
  PackStream* puits =
      InitPackStreamVector(&sortie, 0, nullptr, PackPutChar, nullptr, PackPutBlock, nullptr, PackSize, nullptr, 0, 1);
  // A full sink ends the decoding early, yet counts as success.
  const bool ok = source && puits && (UnpackWholeStream(source, puits) || sortie.plein);
  DisposePackStream(source);
  DisposePackStream(puits);
  if (!ok) {
    DisposeHandle(r);
    return nullptr;
  }
  // The big-endian flag may remain after the pack flag is cleared; Decode then clears the whole
  // form.
  if (e.form & kDigitGrandBoutien) EchangeOctets(r);
  return r;
}

// ---- Run-length, delta and half rate ----------------------------------------

Handle DecodeRLE(Handle c) {
  const EnteteDigit e = GetEnteteDigit(c);
  const int32_t taille = NbOctetsDonnees(c);
  if (taille < 6) return nullptr;
  const uint8_t* d = Donnees(c);
  // Bytes 2-5 hold the decoded length in bytes, big-endian; bytes 0-1 are not read.
  uint32_t longueur = (uint32_t(d[2]) << 24) | (uint32_t(d[3]) << 16) | (uint32_t(d[4]) << 8) | d[5];
  // For 8-bit data, a length whose low byte is 0 and top byte is not is taken as bytes 2-4 in
  // little-endian order: bytes 10 27 00 00 give 10000 instead of 0x10270000.
  if (e.bits == 8 && (longueur & 0xFF) == 0 && (longueur >> 24) != 0)
    longueur = uint32_t(d[2]) | (uint32_t(d[3]) << 8) | (uint32_t(d[4]) << 16);
  // No code stands for more than 256 values: a length beyond that is damage.
  if (int64_t(longueur) > int64_t(taille - 6) * 128 + 2) return nullptr;
  Handle r = NouveauSon(e, longueur);
  if (!r) return nullptr;
  d = Donnees(c);
  uint8_t* o = Donnees(r);
  int64_t i = 6, j = 0;
  const int64_t L = longueur;
  if (e.bits == 8) {
    // Codes: a byte other than 128 is itself; 128 then 0 is a literal 128; 128, n, v is n+1 copies
    // of v, cut at the stated length. A truncated code ends decoding, and the rest stays
    // zero-filled.
    while (i < taille && j < L) {
      const uint8_t b = d[i];
      if (b != 128) {
        o[j++] = b;
        i++;
      } else if (i + 1 < taille && d[i + 1] == 0) {
        o[j++] = 128;
        i += 2;
      } else if (i + 2 < taille) {
        const int64_t n = std::min<int64_t>(d[i + 1] + 1, L - j);
        std::memset(o + j, d[i + 2], size_t(n));
        j += n;
        i += 3;
      } else {
        break;
      }
    }
  } else {
    // The same codes on big-endian words with 0x8000 as the escape; values are written back in
    // host order.
    while (i + 1 < taille && j + 1 < L) {
      const uint16_t w = Lit16GB(d + i);
      if (w != 0x8000) {
        Ecrit16(o + j, w);
        j += 2;
        i += 2;
      } else if (i + 2 < taille && d[i + 2] == 0) {
        Ecrit16(o + j, 0x8000);
        j += 2;
        i += 3;
      } else if (i + 4 < taille) {
        const uint16_t v = Lit16GB(d + i + 3);
        for (int n = d[i + 2] + 1; n > 0 && j + 1 < L; n--, j += 2) Ecrit16(o + j, v);
        i += 5;
      } else {
        break;
      }
    }
  }
  return r;
}

Handle DecodeDelta(Handle c) {
  EnteteDigit e = GetEnteteDigit(c);
  const int32_t taille = NbOctetsDonnees(c);
  if (taille < 258) return nullptr;
  const uint8_t* d = Donnees(c);
  int32_t pas[128];
  // Data layout: 128 big-endian signed steps (bytes 0-255), the first sample (256-257), then one
  // signed code per following sample.
  for (int k = 0; k < 128; k++) pas[k] = int16_t(Lit16GB(d + 2 * k));
  const int64_t codes = taille - 258;
  e.bits = 16;
  e.count = uint32_t(codes + 1);
  Handle r = NouveauSon(e, (codes + 1) * 2);
  if (!r) return nullptr;
  d = Donnees(c);
  uint8_t* o = Donnees(r);
  int32_t precedent = int16_t(Lit16GB(d + 256));
  Ecrit16(o, uint16_t(precedent));
  for (int64_t i = 0; i < codes; i++) {
    const int32_t k = int8_t(d[258 + i]);
    // -128 has no step; well-formed data never holds it.
    precedent = Sature16(precedent + (k >= 0 ? pas[k] : -pas[std::min(-k, 127)]));
    Ecrit16(o + 2 * (i + 1), uint16_t(precedent));
  }
  return r;
}

Handle DecodeDemiFrequence(Handle c) {
  EnteteDigit e = GetEnteteDigit(c);
  if (e.bits != 16) {
    Collapse("Compacte1MotSur2 : echantillon non 16 bits");
    return nullptr;
  }
  const int32_t taille = NbOctetsDonnees(c);
  const int64_t n = taille / 2;
  // Each stored sample becomes two, so the count doubles.
  e.count = uint32_t(2 * n);
  Handle r = NouveauSon(e, 4 * n);
  // Fewer than three stored samples give the zero-filled block.
  if (!r || taille <= 5) return r;                                                    // too short to expand: silence
  const auto s = [&](int64_t i) { return int32_t(int16_t(Lit16(Donnees(c) + i))); };  // stored sample at byte i
  uint8_t* o = Donnees(r);
  const auto pair = [&](int64_t k) { return int32_t(int16_t(Lit16(o + 4 * k))); };  // output sample 2k
  for (int64_t k = 0; k < n; k++) Ecrit16(o + 4 * k, uint16_t(s(2 * k)));
  for (int64_t k = 1; k <= n - 3; k++) {
    // Odd outputs come from the four nearest stored samples weighted -1, 6, 6, -1 over 10:
    // neighbours 0, 100, 100, 0 give 120.
    const int32_t somme = -pair(k - 1) + 6 * pair(k) + 6 * pair(k + 1) - pair(k + 2);
    Ecrit16(o + 4 * k + 2, uint16_t(Sature16(somme / 10)));
  }
  // The ends lack four neighbours: the first odd sample averages samples 0 and 1, and the last one
  // halves the last sample.
  Ecrit16(o + 2, uint16_t((pair(0) + pair(1)) >> 1));
  Ecrit16(o + 4 * (n - 2) + 2, uint16_t((pair(n - 2) + pair(n - 1)) >> 1));
  Ecrit16(o + 4 * (n - 1) + 2, uint16_t(pair(n - 1) >> 1));
  return r;
}

// Replaces *c by the result of a step; false (and *c freed) when it failed.
bool Etape(Handle* c, Handle (*etape)(Handle)) {
  // The input is freed whatever the step returns.
  Handle r = etape(*c);
  DisposeHandle(*c);
  *c = r;
  return r != nullptr;
}

// Decodes the stored form; the block in host-order plain samples, or null.
Handle Decode(Handle c) {
  EnteteDigit e = GetEnteteDigit(c);
  // A form that is only the big-endian flag just needs its words swapped.
  if (e.form == kDigitGrandBoutien && e.bits == 16) EchangeOctets(c);
  bool ok = true;
  // MP3, Ogg and pack exclude each other; the other steps are undone in the reverse of
  // CvtBuffDigit's encoding order.
  if (e.form & kDigitMP3) {
    ok = Etape(&c, DecodeMP3);
  } else if (e.form & kDigitOgg) {
    ok = Etape(&c, DecodeOgg);
  } else if (e.form & kDigitPack) {
    ok = Etape(&c, DecodePack);
  } else {
    if (ok && (e.form & kDigitRLE)) ok = Etape(&c, DecodeRLE);
    if (ok && (e.form & kDigitDelta8)) ok = Etape(&c, DecodeDelta);
    if (ok && (e.form & kDigitDemiFrequence)) ok = Etape(&c, DecodeDemiFrequence);
  }
  if (!ok) return nullptr;
  e = GetEnteteDigit(c);
  e.form = 0;
  SetEnteteDigit(c, e);
  BorneCompte(c);
  return c;
}

// ---- Encoders ----------------------------------------------------------------

// The 128-step table of the delta form for a largest difference M.
void TablePas(int32_t M, int32_t pas[128]) {
  pas[0] = 0;
  if (M <= 0) {
    for (int k = 1; k < 128; k++) pas[k] = 0;
    return;
  }
  // r is the 126th root of M. The curve gives pas[1] = round(a), pas[2] = 2 and pas[127] = M,
  // since a is chosen so that a·r + m·b = 2 and a·M + 126·m·b = M.
  const double r = std::exp(std::log(double(M)) / 126.0);
  const float m = float(M) / 126.0f;
  const double a = (2.0 - double(m)) / (r - double(m)), b = 1.0 - a;
  bool monotone = std::isfinite(a);
  for (int k = 0; k < 127 && monotone; k++) {
    const double v = std::floor(std::pow(r, k) * a + 0.5 + k * double(m) * b);
    pas[k + 1] = int32_t(std::clamp(v, 0.0, 65535.0));
    monotone = pas[k + 1] >= pas[k] && pas[k + 1] <= M;
  }
  if (monotone) return;
  // Where the curve bends back (small or awkward M), steps of 1 up to M, or
  // evenly spread ones: each code still stands for a larger step.
  for (int k = 1; k < 128; k++) pas[k] = M < 127 ? std::min(k, M) : int32_t(std::floor(double(k) * M / 127.0 + 0.5));
}

Handle EncodeDemiFrequence(Handle c) {
  EnteteDigit e = GetEnteteDigit(c);
  // Example: a count of 7 becomes 8, and samples 0, 2, 4 and 6 are kept, the spare one standing in
  // for sample 6. The header keeps the even full count.
  if (e.count & 1) e.count++;  // the spare sample fills the pair
  const int64_t n = e.count / 2;
  Handle r = NouveauSon(e, n * 2);
  if (!r) return nullptr;
  for (int64_t k = 0; k < n; k++) Ecrit16(Donnees(r) + 2 * k, uint16_t(Sample16(c, 2 * k)));
  return r;
}

Handle EncodeDelta(Handle c) {
  const EnteteDigit e = GetEnteteDigit(c);
  const int64_t m = NbOctetsDonnees(c) / 2;
  if (m < 1) return nullptr;
  int32_t M = 0;
  // M is the largest difference between neighbouring samples.
  for (int64_t i = 1; i < m; i++) M = std::max(M, std::abs(int32_t(Sample16(c, i)) - Sample16(c, i - 1)));
  int32_t pas[128];
  TablePas(M, pas);
  Handle r = NouveauSon(e, 256 + 2 + (m - 1));
  if (!r) return nullptr;
  uint8_t* o = Donnees(r);
  for (int k = 0; k < 128; k++) {
    o[2 * k] = uint8_t(pas[k] >> 8);
    o[2 * k + 1] = uint8_t(pas[k]);
  }
  int32_t precedent = Sample16(c, 0);
  o[256] = uint8_t(uint16_t(precedent) >> 8);
  o[257] = uint8_t(precedent);
  for (int64_t i = 1; i < m; i++) {
    const int32_t ecart = Sample16(c, i) - precedent, a = std::abs(ecart);
    int k = 0;
    // Steps never fall as k rises, so this counts the largest code whose step is not above the
    // difference.
    for (int j = 1; j < 128; j++) k += pas[j] <= a ? 1 : 0;
    // The running value follows what the decoder will rebuild, so rounding does not add up: with a
    // difference of 45 and steps 40 and 50 at codes 3 and 4, code 3 is written and the next
    // difference is taken from the value plus 40.
    precedent = Sature16(precedent + (ecart < 0 ? -pas[k] : pas[k]));
    o[258 + i - 1] = uint8_t(int8_t(ecart < 0 ? -k : k));
  }
  return r;
}

// The run-length form; null when it would not be shorter (the sound then
// stays as it is).
Handle EncodeRLE(Handle c) {
  const EnteteDigit e = GetEnteteDigit(c);
  const bool mots = e.bits == 16;
  const int32_t largeur = mots ? 2 : 1;
  const int32_t L = NbOctetsDonnees(c) / largeur * largeur;
  const int64_t n = L / largeur;
  // Bytes 0-1 stay zero; bytes 2-5 get the length, big-endian.
  Handle r = NouveauSon(e, L);  // the output must end shorter than this
  if (!r) return nullptr;
  uint8_t* o = Donnees(r);
  const uint8_t* d = Donnees(c);
  const uint32_t echappe = mots ? 0x8000 : 128;
  const auto valeur = [&](int64_t i) { return mots ? uint32_t(Lit16(d + 2 * i)) : uint32_t(d[i]); };
  int64_t j = 6;
  const auto ecrit = [&](uint32_t v) {
    if (mots) {
      o[j] = uint8_t(v >> 8);
      o[j + 1] = uint8_t(v);
    } else {
      o[j] = uint8_t(v);
    }
    j += largeur;
  };
  o[2] = uint8_t(uint32_t(L) >> 24);
  o[3] = uint8_t(uint32_t(L) >> 16);
  o[4] = uint8_t(uint32_t(L) >> 8);
  o[5] = uint8_t(L);
  for (int64_t i = 0; i < n;) {
    const uint32_t v = valeur(i);
    int64_t run = 1;
    while (i + run < n && run < 256 && valeur(i + run) == v) run++;
    // The longest code is an escape with its count and value.
    if (j + 2 * largeur + 1 >= L) {
      DisposeHandle(r);
      return nullptr;
    }
    // Runs of up to 3 are cheaper written as literals; a literal equal to the escape is followed
    // by 0.
    if (run > 3) {
      ecrit(echappe);
      o[j++] = uint8_t(run - 1);
      ecrit(v);
      i += run;
    } else {
      ecrit(v);
      if (v == echappe) o[j++] = 0;
      i++;
    }
  }
  // The size is the header, the codes and a spare sample.
  SetHandleSize(r, Size(kTailleEnteteDigit + j + 2));  // smaller: cannot fail
  return r;
}

void AjusteBoucle(Handle h) {
  EnteteDigit e = GetEnteteDigit(h);
  const uint32_t fin = e.loopEnd & 0xFFFFFF;
  // Example: count 1000, loop 10 to 1000 becomes 9 to 999; the loop end's top byte is kept.
  if (fin > e.loopStart && fin >= e.count) {
    if (fin) e.loopEnd = (e.loopEnd & 0xFF000000u) | (fin - 1);
    if (e.loopStart >= 1) e.loopStart--;
    SetEnteteDigit(h, e);
  }
}

// A block of the sound in another width (8 or 16 bits); null when memory runs out.
Handle ChangeLargeur(Handle c, int16_t bits) {
  EnteteDigit e = GetEnteteDigit(c);
  const uint16_t source = e.bits;
  e.bits = uint16_t(bits);
  Handle r = NouveauSon(e, int64_t(e.count) * std::max<int16_t>(bits, 0) / 8);
  if (!r) return nullptr;
  const uint8_t* d = Donnees(c);
  uint8_t* o = Donnees(r);
  if (bits == 8) {
    // 16 to 8 bits keeps the high byte offset by 128: -32768 gives 0, 0 gives 128. 8 to 16 bits is
    // the reverse, so 128 gives 0.
    for (uint32_t i = 0; i < e.count && source == 16; i++) o[i] = uint8_t((int16_t(Lit16(d + 2 * i)) >> 8) + 128);
  } else if (bits == 16) {
    for (uint32_t i = 0; i < e.count && source == 8; i++) Ecrit16(o + 2 * i, uint16_t((d[i] << 8) ^ 0x8000));
  } else {
    // Any other width reports the error and returns the zero-filled block.
    BigBadError("SCvtdgit", 1);
  }
  return r;
}

}  // namespace

EnteteDigit GetEnteteDigit(Handle h) {
  EnteteDigit e = {};
  // A missing or short handle reads as an all-zero header.
  if (!h || GetHandleSize(h) < kTailleEnteteDigit) return e;
  const uint8_t* p = Octets(h);
  e.form = Lit16(p);
  e.bits = Lit16(p + 2);
  e.rate = Lit32(p + 4);
  e.byteA = p[8];
  e.byteB = p[9];
  e.loopStart = Lit32(p + 10);
  e.loopEnd = Lit32(p + 14);
  e.count = Lit32(p + 18);
  return e;
}

void SetEnteteDigit(Handle h, const EnteteDigit& e) {
  if (!h || GetHandleSize(h) < kTailleEnteteDigit) return;
  uint8_t* p = Octets(h);
  Ecrit16(p, e.form);
  Ecrit16(p + 2, e.bits);
  Ecrit32(p + 4, e.rate);
  p[8] = e.byteA;
  p[9] = e.byteB;
  Ecrit32(p + 10, e.loopStart);
  Ecrit32(p + 14, e.loopEnd);
  Ecrit32(p + 18, e.count);
}

// A code above 0xF0000000 holds the rate in its low 28 bits; otherwise it is 16.16 fixed point, so
// 0xAC440000 gives 44100.
uint32_t SampleRateToFrequency(uint32_t code) { return code > 0xF0000000u ? code & 0x0FFFFFFF : code >> 16; }

void SetDecodeurMP3(MP3DecodeurProc decoder) { etatUnite().gDecodeurMP3 = decoder; }

int16_t MP3FeedBack(const void* frame, int16_t size) {
  auto& etatU = etatUnite();
  if (!etatU.gMP3.h || !frame) return 0;
  // Each call stores 2304 bytes when size is 2, and 1152 bytes otherwise. Bytes past the capacity
  // are dropped, and the call returns 0 in every case.
  const int32_t n = std::min<int32_t>(size == 2 ? 2304 : 1152, etatU.gMP3.capacite - etatU.gMP3.octets);
  if (n <= 0 || !RetailleHandle(etatU.gMP3.h, Size(etatU.gMP3.octets + n))) return 0;
  std::memcpy(*etatU.gMP3.h + etatU.gMP3.octets, frame, size_t(n));
  etatU.gMP3.octets += n;
  return 0;
}

Handle DupSampleFreq(Handle sound, uint32_t rate) {
  const EnteteDigit e = GetEnteteDigit(sound);
  if (e.bits != 16) {
    BigBadError("SCvtdgit", 2);
    return nullptr;
  }
  const int64_t ancienne = SampleRateToFrequency(e.rate), nouvelle = SampleRateToFrequency(rate);
  // A step of 0 (a rate of 0, or 256 times the old one) cannot be walked.
  const int64_t pas = nouvelle > 0 ? ancienne * 256 / nouvelle : 0;
  if (pas <= 0) return nullptr;
  const int64_t n = int64_t(e.count) * 256 / pas;
  if (n > UINT32_MAX) return nullptr;
  EnteteDigit r = e;
  r.count = uint32_t(n);
  r.rate = rate;
  const int64_t fin = e.loopEnd & 0xFFFFFF, longueur = fin - int64_t(e.loopStart);
  const int64_t nouvelleFin = fin * 256 / pas;
  const int64_t nouveauDebut = std::max<int64_t>(0, nouvelleFin - longueur * 256 / pas);
  // The top byte of the loop end is replaced by the low 8 bits of the new loop length times 256.
  const float fraction = std::trunc(float(nouvelle) * float(longueur * 256) / float(ancienne));
  const uint32_t octetFraction = uint32_t(int64_t(fraction)) & 0xFF;
  r.loopEnd = (uint32_t(std::min<int64_t>(nouvelleFin, 0xFFFFFF))) | (octetFraction << 24);
  r.loopStart = uint32_t(std::min<int64_t>(nouveauDebut, UINT32_MAX));
  Handle h = NouveauSon(r, n * 2);
  if (!h) return nullptr;
  uint8_t* o = Donnees(h);
  for (int64_t j = 0; j < n; j++) {
    const int64_t p = j * pas, f = p & 255;
    // Linear interpolation between the old samples at and after position p/256, weighted by the
    // fraction f/256. Near the end this reads the spare sample, then 0.
    const int32_t v = int32_t((f * Sample16(sound, p / 256 + 1) + (256 - f) * Sample16(sound, p / 256)) >> 8);
    Ecrit16(o + 2 * j, uint16_t(v));
  }
  return h;
}

Handle CvtBuffDigit(Handle sound, int16_t bits, uint32_t rate, uint16_t form) {
  if (!sound || GetHandleSize(sound) < kTailleEnteteDigit) {
    Collapse("CvtBuffDugit: Sample NULL");
    return nullptr;
  }
  const EnteteDigit e = GetEnteteDigit(sound);
  // The copy is returned as it is, loop aside, only when rate, width and form all match.
  if (e.rate == rate && e.bits == uint16_t(bits) && e.form == form) {
    Handle c = DupHandle(sound);
    if (!c) {
      Collapse("Digital sound conversion : no more mem (0).");
      return nullptr;
    }
    AjusteBoucle(c);
    return c;
  }

  Handle c = DupHandle(sound);
  // Decode frees the copy when it fails.
  if (c) c = Decode(c);
  if (!c) {
    Collapse("Digital sound conversion : no more mem (6).");
    return nullptr;
  }

  if (GetEnteteDigit(c).rate != rate) {
    Handle r = nullptr;
    if (GetEnteteDigit(c).bits == 8) {
      Handle large = ChangeLargeur(c, 16);
      if (!large) {
        DisposeHandle(c);
        Collapse("Digital sound conversion : no more mem (1).");
        return nullptr;
      }
      r = DupSampleFreq(large, rate);
      DisposeHandle(large);
      if (!r) Collapse("Digital sound conversion : no more mem (2).");
    } else {
      r = DupSampleFreq(c, rate);
      if (!r) Collapse("Digital sound conversion : no more mem (3).");
    }
    DisposeHandle(c);
    if (!r) return nullptr;
    c = r;
  }

  if (GetEnteteDigit(c).bits != uint16_t(bits)) {
    Handle r = ChangeLargeur(c, bits);
    DisposeHandle(c);
    if (!r) {
      Collapse("Digital sound conversion : no more mem (4).");
      return nullptr;
    }
    c = r;
  }

  if (form != 0) {
    // Only the half-rate, delta, run-length and big-endian forms are produced here. Each flag
    // whose step is refused or fails is removed from the form.
    uint16_t produit = uint16_t(form & ~(kDigitMP3 | kDigitOgg | kDigitPack));
    const bool mots = GetEnteteDigit(c).bits == 16;
    const auto applique = [&](uint16_t drapeau, Handle (*code)(Handle), const char* refus) {
      if (!(produit & drapeau)) return;
      // Half rate and delta need 16-bit samples. An 8-bit sound is reported and left without that
      // step.
      if (refus && !mots) {
        Collapse("%s", refus);
        produit = uint16_t(produit & ~drapeau);
        return;
      }
      if (Handle r = code(c)) {
        DisposeHandle(c);
        c = r;
      } else {
        produit = uint16_t(produit & ~drapeau);
      }
    };
    applique(kDigitDemiFrequence, EncodeDemiFrequence, "Compacte1MotSur2 : echantillon non 16 bits");
    applique(kDigitDelta8, EncodeDelta, "CompacteFibo8bits : echantillon non 16 bits");
    applique(kDigitRLE, EncodeRLE, nullptr);
    // As in Decode, words are swapped only when the big-endian flag is the only form left.
    if (produit == kDigitGrandBoutien && mots) EchangeOctets(c);
    EnteteDigit r = GetEnteteDigit(c);
    r.form = produit;
    SetEnteteDigit(c, r);
  }
  AjusteBoucle(c);
  return c;
}
