#include "platform/FluxZlib.h"

#include <emmintrin.h>
#include <endian.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

constexpr int kMatchMin = 4;  // a match of three bytes rarely pays for its distance
constexpr int kMatchMax = 258;
constexpr size_t kFenetre = 32768;
constexpr size_t kSymbolesBloc = 1 << 15;
constexpr int kFinBloc = 256;
constexpr int kBitsMax = 15;          // literal/length and distance codes
constexpr int kBitsMaxLongueurs = 7;  // the code of the code lengths

// Lengths 3..258 by length code (257 + index): first length, extra bits.
constexpr std::array<uint16_t, 29> kBaseLongueur = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                    31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<uint8_t, 29> kBitsLongueur = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                   2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};

// The length code index of every length 0..258 (0..2 unused).
constexpr std::array<uint8_t, 259> TableCodesLongueur() {
  std::array<uint8_t, 259> t{};
  for (int code = 0; code < 29; code++) {
    const int fin = code + 1 < 29 ? kBaseLongueur[code + 1] : 259;
    for (int l = kBaseLongueur[code]; l < fin && l < 259; l++) t[l] = uint8_t(code);
  }
  t[258] = 28;
  return t;
}
constexpr std::array<uint8_t, 259> kCodeLongueur = TableCodesLongueur();

// Distance 1..32768: its code 0..29, extra bits (code / 2 - 1 from code 4 on)
// and their value (the low bits of distance - 1).
inline int CodeDistance(uint32_t d) {
  const uint32_t m = d - 1;
  if (m < 4) return int(m);
  const int b = 31 - __builtin_clz(m);
  return 2 * b + int((m >> (b - 1)) & 1);
}
inline int BitsDistance(int code) { return code < 4 ? 0 : code / 2 - 1; }

// Order of the code-length code's lengths in a block header.
constexpr std::array<uint8_t, 19> kOrdreLongueurs = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Bits written from the least significant end, into a buffer sized beforehand.
struct Bits {
  std::string* out;
  uint64_t acc = 0;
  int n = 0;
  size_t pos;

  void Met(uint32_t valeur, int longueur) {
    acc |= uint64_t(valeur) << n;
    n += longueur;
    if (n >= 32) {
      // Eight bytes stored, four kept: the room reserved covers the rest.
      const uint64_t mot = htole64(acc);
      std::memcpy(&(*out)[pos], &mot, 8);
      pos += 4;
      acc >>= 32;
      n -= 32;
    }
  }
  // Room for `octets` more bytes.
  void Reserve(size_t octets) {
    if (out->size() < pos + octets + 8) out->resize(pos + octets + 8);
  }
  // The last bits, padded to a byte.
  void Termine() {
    while (n > 0) {
      (*out)[pos++] = char(acc);
      acc >>= 8;
      n -= 8;
    }
    n = 0;
    acc = 0;
  }
};

// A code: bit lengths (0 for a symbol not used) and the codes, bits reversed.
struct Code {
  std::array<uint8_t, 288> longueurs{};
  std::array<uint16_t, 288> codes{};
};

// Lengths of a Huffman code of the frequencies, none above `bitsMax`: at
// least two symbols get a code, so that every code is complete.
void CalculeLongueurs(const uint32_t* frequences, int nb, int bitsMax, uint8_t* longueurs) {
  struct Noeud {
    uint32_t poids;
    int16_t parent;
  };
  // Sorted by frequency, then symbol, as one integer each: the frequency
  // above the symbol's 9 bits (a block holds at most 32768 symbols).
  std::array<uint32_t, 288> cles;
  int k = 0;
  for (int s = 0; s < nb; s++) {
    longueurs[s] = 0;
    if (frequences[s]) cles[k++] = frequences[s] << 9 | uint32_t(s);
  }
  for (int s = 0; k < 2 && s < nb; s++)
    if (!frequences[s]) cles[k++] = uint32_t(s);
  std::sort(cles.begin(), cles.begin() + k);
  std::array<uint16_t, 288> symboles;
  for (int i = 0; i < k; i++) symboles[i] = uint16_t(cles[i] & 511);
  // Leaves 0..k-1 in increasing weight, then the inner nodes as they are made
  // (also in increasing weight): two queues merged.
  std::array<Noeud, 2 * 288> noeuds;
  for (int i = 0; i < k; i++) noeuds[i] = {std::max<uint32_t>(frequences[symboles[i]], 1), -1};
  int feuille = 0, interne = k, fin = k;
  auto prend = [&]() {
    if (feuille < k && (interne >= fin || noeuds[feuille].poids <= noeuds[interne].poids)) return feuille++;
    return interne++;
  };
  while (fin < 2 * k - 1) {
    const int a = prend(), b = prend();
    noeuds[fin] = {noeuds[a].poids + noeuds[b].poids, -1};
    noeuds[a].parent = noeuds[b].parent = int16_t(fin);
    fin++;
  }
  // Depths from the root down (parents come after their children).
  std::array<uint8_t, 2 * 288> profondeur;
  profondeur[fin - 1] = 0;
  std::array<int, 64> parLongueur{};
  for (int i = fin - 2; i >= 0; i--) {
    profondeur[i] = uint8_t(std::min(profondeur[noeuds[i].parent] + 1, 63));
    if (i < k) parLongueur[std::min<int>(profondeur[i], 63)]++;
  }
  // Too long codes are shortened: the deepest become bitsMax long, then codes
  // are lengthened one by one until the lengths fit a code again.
  for (int l = bitsMax + 1; l < 64; l++) {
    parLongueur[bitsMax] += parLongueur[l];
    parLongueur[l] = 0;
  }
  uint32_t total = 0;
  for (int l = 1; l <= bitsMax; l++) total += uint32_t(parLongueur[l]) << (bitsMax - l);
  while (total > (1u << bitsMax)) {
    parLongueur[bitsMax]--;
    for (int l = bitsMax - 1; l > 0; l--) {
      if (parLongueur[l]) {
        parLongueur[l]--;
        parLongueur[l + 1] += 2;
        break;
      }
    }
    total--;
  }
  // The least frequent symbols take the longest codes.
  int i = 0;
  for (int l = bitsMax; l > 0; l--)
    for (int c = parLongueur[l]; c > 0; c--) longueurs[symboles[i++]] = uint8_t(l);
}

// The canonical codes of the lengths, bits reversed for writing.
void CalculeCodes(const uint8_t* longueurs, int nb, uint16_t* codes) {
  std::array<uint16_t, kBitsMax + 2> parLongueur{}, suivant{};
  for (int s = 0; s < nb; s++) parLongueur[longueurs[s]]++;
  parLongueur[0] = 0;
  uint16_t code = 0;
  for (int l = 1; l <= kBitsMax; l++) {
    code = uint16_t((code + parLongueur[l - 1]) << 1);
    suivant[l] = code;
  }
  for (int s = 0; s < nb; s++) {
    const int l = longueurs[s];
    if (!l) continue;
    // The code's l bits reversed: all 16 reversed, then shifted down.
    uint32_t c = suivant[l]++;
    c = ((c & 0x5555) << 1) | ((c >> 1) & 0x5555);
    c = ((c & 0x3333) << 2) | ((c >> 2) & 0x3333);
    c = ((c & 0x0F0F) << 4) | ((c >> 4) & 0x0F0F);
    c = ((c & 0x00FF) << 8) | ((c >> 8) & 0x00FF);
    codes[s] = uint16_t(c >> (16 - l));
  }
}

// A block's symbols, one word each: the literal byte or the match length in
// the low half, the match's distance in the high half (0 for a literal).
// A block of literals alone reads its bytes where they are (`litteraux`).
struct Bloc {
  uint32_t* symboles = nullptr;
  const unsigned char* litteraux = nullptr;
  std::array<uint32_t, 286> freqLitteraux{};
  std::array<uint32_t, 30> freqDistances{};
  size_t nb = 0;
};

// One block with its own code; `dernier` marks the stream's last block.
void EcritBloc(Bits& bits, Bloc& bloc, bool dernier) {
  bloc.freqLitteraux[kFinBloc]++;
  Code lit, dist;
  CalculeLongueurs(bloc.freqLitteraux.data(), 286, kBitsMax, lit.longueurs.data());
  CalculeLongueurs(bloc.freqDistances.data(), 30, kBitsMax, dist.longueurs.data());
  CalculeCodes(lit.longueurs.data(), 286, lit.codes.data());
  CalculeCodes(dist.longueurs.data(), 30, dist.codes.data());
  int hlit = 286, hdist = 30;
  while (hlit > 257 && !lit.longueurs[hlit - 1]) hlit--;
  while (hdist > 1 && !dist.longueurs[hdist - 1]) hdist--;

  // The two length lists as one, runs coded with 16 (repeat the previous
  // length 3-6 times), 17 (3-10 zeros) and 18 (11-138 zeros).
  std::array<uint8_t, 286 + 30> toutes;
  std::copy_n(lit.longueurs.begin(), hlit, toutes.begin());
  std::copy_n(dist.longueurs.begin(), hdist, toutes.begin() + hlit);
  const int nbToutes = hlit + hdist;
  std::array<uint8_t, 286 + 30> symboles, extras;
  int nbSymboles = 0;
  std::array<uint32_t, 19> freqLongueurs{};
  for (int i = 0; i < nbToutes;) {
    const uint8_t l = toutes[i];
    int run = 1;
    while (i + run < nbToutes && toutes[i + run] == l) run++;
    int reste = run;
    if (l == 0) {
      while (reste >= 11) {
        const int r = std::min(reste, 138);
        symboles[nbSymboles] = 18, extras[nbSymboles++] = uint8_t(r - 11);
        reste -= r;
      }
      if (reste >= 3) {
        symboles[nbSymboles] = 17, extras[nbSymboles++] = uint8_t(reste - 3);
        reste = 0;
      }
    } else {
      symboles[nbSymboles] = l, extras[nbSymboles++] = 0;
      reste--;
      while (reste >= 3) {
        const int r = std::min(reste, 6);
        symboles[nbSymboles] = 16, extras[nbSymboles++] = uint8_t(r - 3);
        reste -= r;
      }
    }
    for (; reste > 0; reste--) symboles[nbSymboles] = l, extras[nbSymboles++] = 0;
    i += run;
  }
  for (int i = 0; i < nbSymboles; i++) freqLongueurs[symboles[i]]++;
  Code codeLongueurs;
  CalculeLongueurs(freqLongueurs.data(), 19, kBitsMaxLongueurs, codeLongueurs.longueurs.data());
  CalculeCodes(codeLongueurs.longueurs.data(), 19, codeLongueurs.codes.data());
  int hclen = 19;
  while (hclen > 4 && !codeLongueurs.longueurs[kOrdreLongueurs[hclen - 1]]) hclen--;

  // The block's exact size: its header, its symbols and their extra bits.
  uint64_t taille = 3 + 14 + 3 * 19 + 14 * uint64_t(nbSymboles);
  for (int s = 0; s < 286; s++) taille += uint64_t(bloc.freqLitteraux[s]) * lit.longueurs[s];
  for (int c = 0; c < 29; c++) taille += uint64_t(bloc.freqLitteraux[257 + c]) * kBitsLongueur[c];
  for (int c = 0; c < 30; c++) taille += uint64_t(bloc.freqDistances[c]) * (dist.longueurs[c] + BitsDistance(c));
  bits.Reserve(size_t(taille / 8) + 16);
  bits.Met(dernier ? 1 : 0, 1);
  bits.Met(2, 2);
  bits.Met(uint32_t(hlit - 257), 5);
  bits.Met(uint32_t(hdist - 1), 5);
  bits.Met(uint32_t(hclen - 4), 4);
  for (int i = 0; i < hclen; i++) bits.Met(codeLongueurs.longueurs[kOrdreLongueurs[i]], 3);
  for (int i = 0; i < nbSymboles; i++) {
    const int s = symboles[i];
    bits.Met(codeLongueurs.codes[s], codeLongueurs.longueurs[s]);
    if (s == 16) bits.Met(extras[i], 2);
    else if (s == 17) bits.Met(extras[i], 3);
    else if (s == 18) bits.Met(extras[i], 7);
  }

  if (bloc.litteraux) {
    // Two literals a write (at most 30 bits): each one's code and length in a word.
    std::array<uint32_t, 256> mots;
    for (int c = 0; c < 256; c++) mots[c] = uint32_t(lit.longueurs[c]) << 16 | lit.codes[c];
    const unsigned char* o = bloc.litteraux;
    size_t i = 0;
    for (; i + 2 <= bloc.nb; i += 2) {
      const uint32_t a = mots[o[i]], b = mots[o[i + 1]];
      const int la = int(a >> 16);
      bits.Met((a & 0xFFFF) | (b & 0xFFFF) << la, la + int(b >> 16));
    }
    if (i < bloc.nb) bits.Met(lit.codes[o[i]], lit.longueurs[o[i]]);
    bloc.nb = 0;
  }
  for (size_t i = 0; i < bloc.nb; i++) {
    const uint32_t symbole = bloc.symboles[i];
    const uint32_t d = symbole >> 16;
    if (!d) {
      bits.Met(lit.codes[symbole], lit.longueurs[symbole]);
      continue;
    }
    // A code and its extra bits in one write: at most 15 + 5, then 15 + 13.
    const int l = int(symbole & 0xFFFF);
    const int cl = kCodeLongueur[l];
    const int ll = lit.longueurs[257 + cl];
    bits.Met(lit.codes[257 + cl] | (uint32_t(l - kBaseLongueur[cl]) << ll), ll + kBitsLongueur[cl]);
    const int cd = CodeDistance(d);
    const int ld = dist.longueurs[cd], eb = BitsDistance(cd);
    bits.Met(dist.codes[cd] | (((d - 1) & ((1u << eb) - 1)) << ld), ld + eb);
  }
  bits.Met(lit.codes[kFinBloc], lit.longueurs[kFinBloc]);

  bloc.nb = 0;
  bloc.freqLitteraux.fill(0);
  bloc.freqDistances.fill(0);
}

inline uint32_t Lit32(const unsigned char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// How many of the first `max` bytes at a and b agree; the first kMatchMin do.
inline size_t LongueurCommune(const unsigned char* a, const unsigned char* b, size_t max) {
  size_t l = kMatchMin;
  for (; l + 8 <= max; l += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + l, 8);
    std::memcpy(&y, b + l, 8);
    if (x != y) return l + size_t(__builtin_ctzll(x ^ y) >> 3);
  }
  while (l < max && a[l] == b[l]) l++;
  return l;
}

// The stream's checksum (Adler-32) 16 bytes at a time: the byte sums by
// differences of absolute values, the weighted sums by multiply-adds, and the
// running sums reduced once per 5,552 bytes as the format's own bound allows.
uint32_t Adler32(const unsigned char* p, size_t n) {
  constexpr uint32_t kBase = 65521;
  constexpr size_t kBloc = 5552 / 16 * 16;
  uint64_t a = 1, b = 0;
  const __m128i zero = _mm_setzero_si128();
  const __m128i poidsHaut = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
  const __m128i poidsBas = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
  while (n > 0) {
    const size_t k = std::min(n, kBloc);
    const size_t m = k / 16;
    __m128i sommes = zero, prefixes = zero, ponderees = zero;
    for (size_t j = 0; j < m; j++, p += 16) {
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      prefixes = _mm_add_epi64(prefixes, sommes);
      sommes = _mm_add_epi64(sommes, _mm_sad_epu8(c, zero));
      ponderees = _mm_add_epi32(ponderees, _mm_madd_epi16(_mm_unpacklo_epi8(c, zero), poidsHaut));
      ponderees = _mm_add_epi32(ponderees, _mm_madd_epi16(_mm_unpackhi_epi8(c, zero), poidsBas));
    }
    alignas(16) uint64_t s[2], q[2];
    alignas(16) uint32_t w[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(s), sommes);
    _mm_store_si128(reinterpret_cast<__m128i*>(q), prefixes);
    _mm_store_si128(reinterpret_cast<__m128i*>(w), ponderees);
    b += 16 * (m * a + q[0] + q[1]) + uint64_t(w[0]) + w[1] + w[2] + w[3];
    a += s[0] + s[1];
    for (size_t i = m * 16; i < k; i++) {
      a += *p++;
      b += a;
    }
    a %= kBase;
    b %= kBase;
    n -= k;
  }
  return uint32_t(b << 16 | a);
}

// The working arrays of a stream, kept by the thread for its next one: a
// page's stream then works in memory the previous page already touched
// instead of fresh pages, which cost more than the clearing.
// The hash table is not cleared between streams: each stream's entries are
// its positions plus `base`, and what an earlier stream left (at or below
// the base) reads as empty.
struct BrouillonFlux {
  std::unique_ptr<uint32_t[]> table;
  size_t entrees = 0;
  uint32_t base = 0;
  // The symbols of a block, written before they are read: not cleared.
  std::unique_ptr<uint32_t[]> symboles;
  size_t capacite = 0;
};
BrouillonFlux& Brouillon() {
  thread_local BrouillonFlux brouillon;
  return brouillon;
}

// The stream's two-byte header (a 32 KB window, fastest level announced);
// the bits that follow it.
Bits DebutFlux(std::string* out) {
  const size_t debut = out->size();
  out->resize(debut + 2);
  (*out)[debut] = char(0x78);
  (*out)[debut + 1] = char(0x01);
  return Bits{out, 0, 0, debut + 2};
}

// The last bits, then the checksum of the n bytes.
void FinFlux(Bits& bits, const unsigned char* data, size_t n) {
  bits.Termine();
  const uint32_t adler = Adler32(data, n);
  std::string* out = bits.out;
  out->resize(bits.pos + 4);
  char* p = &(*out)[bits.pos];
  p[0] = char(adler >> 24);
  p[1] = char(adler >> 16);
  p[2] = char(adler >> 8);
  p[3] = char(adler);
}

}  // namespace

void EcritFluxZlibLitteraux(const unsigned char* data, size_t n, std::string* out) {
  Bits bits = DebutFlux(out);
  Bloc bloc;
  size_t i = 0;
  do {
    const size_t k = std::min(n - i, kSymbolesBloc);
    for (size_t j = 0; j < k; j++) bloc.freqLitteraux[data[i + j]]++;
    bloc.litteraux = data + i;
    bloc.nb = k;
    i += k;
    EcritBloc(bits, bloc, i == n);
  } while (i < n);
  FinFlux(bits, data, n);
}

void EcritFluxZlib(const unsigned char* data, size_t n, std::string* out) {
  Bits bits = DebutFlux(out);

  // The hash table's size follows the input: a small stream clears a small table.
  int bitsHachage = 8;
  while (bitsHachage < 15 && (size_t(1) << bitsHachage) < n) bitsHachage++;
  BrouillonFlux& brouillon = Brouillon();
  if (n >= size_t(UINT32_MAX) - brouillon.base) {
    if (brouillon.entrees) std::memset(brouillon.table.get(), 0, brouillon.entrees * sizeof(uint32_t));
    brouillon.base = 0;
  }
  if (brouillon.entrees < (size_t(1) << bitsHachage)) {
    // A larger table, cleared in one sweep: what the smaller held reads as
    // empty to every later stream anyway.
    brouillon.entrees = size_t(1) << bitsHachage;
    brouillon.table.reset(new uint32_t[brouillon.entrees]);
    std::memset(brouillon.table.get(), 0, brouillon.entrees * sizeof(uint32_t));
  }
  uint32_t* const table = brouillon.table.get();
  const uint32_t base = brouillon.base;  // entries: base + position + 1
  brouillon.base = uint32_t(base + n + 1);
  const int decalage = 32 - bitsHachage;
  auto hache = [&](size_t i) { return (Lit32(data + i) * 2654435761u) >> decalage; };

  Bloc bloc;
  const size_t capacite = std::min(kSymbolesBloc, n + 1);
  if (brouillon.capacite < capacite) {
    brouillon.symboles.reset(new uint32_t[capacite]);
    brouillon.capacite = capacite;
  }
  bloc.symboles = brouillon.symboles.get();
  auto ajoute = [&](uint16_t longueur, uint16_t distance) {
    bloc.symboles[bloc.nb] = uint32_t(distance) << 16 | longueur;
    if (distance) {
      bloc.freqLitteraux[257 + kCodeLongueur[longueur]]++;
      bloc.freqDistances[CodeDistance(distance)]++;
    } else {
      bloc.freqLitteraux[longueur]++;
    }
    if (++bloc.nb == kSymbolesBloc) EcritBloc(bits, bloc, false);
  };

  size_t i = 0;
  while (n >= size_t(kMatchMin) && i <= n - kMatchMin) {
    const uint32_t h = hache(i);
    const uint32_t entree = table[h];
    table[h] = uint32_t(base + i + 1);
    const size_t candidat = entree > base ? entree - base : 0;  // position + 1
    if (candidat && i + 1 - candidat <= kFenetre && Lit32(data + candidat - 1) == Lit32(data + i)) {
      const size_t l = LongueurCommune(data + candidat - 1, data + i, std::min<size_t>(kMatchMax, n - i));
      ajoute(uint16_t(l), uint16_t(i + 1 - candidat));
      // The positions inside the match are hashed too: the next repeat of any
      // of them is found. A long match (an image's blank rows) hashes its
      // last positions only: the ones before repeat them.
      const size_t fin = std::min(i + l, n - kMatchMin + 1);
      for (size_t j = l > 128 ? std::max(i + 1, fin - 32) : i + 1; j < fin; j++)
        table[hache(j)] = uint32_t(base + j + 1);
      i += l;
    } else {
      ajoute(data[i], 0);
      i++;
    }
  }
  for (; i < n; i++) ajoute(data[i], 0);
  EcritBloc(bits, bloc, true);
  FinFlux(bits, data, n);
}
