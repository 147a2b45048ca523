/*
 * Compresses a byte stream into variable-width LZW codes and expands such codes back, one byte per
 * call in each direction. The coder keeps a trie of node indexes, each node a parent string plus
 * one byte with its children chained by sibling links, and writes the code of the longest match
 * when the next byte breaks it. The decoder keeps prefix links and rebuilds each string back to
 * front into a buffer that it hands out byte by byte. Codes start 9 bits wide and never go out
 * wider than 12, and both sides restart their dictionaries when full. All state for both
 * directions sits in one per-thread block, so each stream needs Init, then Putc or Getc calls,
 * then End, all on one thread.
 */
#include "system/LZW.h"

#include <cstring>

#include "platform/EtatFil.h"
#include "platform/Memory.h"

namespace {

// Node count for 12-bit codes; the coder restarts its dictionary when its next free index reaches
// it.
constexpr int kNbNoeuds = 4096;
// Codes 0 to 255 stand for single bytes, so learned strings start here.
constexpr int kPremierLibre = 256;
constexpr int kLargeurInitiale = 9;
// Bytes the decoder can hold from one code; ecrire_chainage refuses a string that would not fit.
constexpr int kTailleSortie = 8192;
// Ends a child, sibling or prefix chain.
constexpr int16_t kAucun = -1;

// ---- Coder ----------------------------------------------------------------

// A node is the string of its parent plus one byte; its children are its
// one-byte extensions, chained through their sibling links.
struct NoeudCode {
  uint16_t car;
  uint16_t code;
  int16_t enfant;
  int16_t frere;
};

struct Codeur {
  NoeudCode* noeuds;
  // Node of the longest string matched so far; its code is written when the next byte doesn't
  // extend it.
  int16_t courant;
  int16_t prochainLibre;
  uint8_t largeur;
  // Bits not yet forming a whole byte: nbBits of them at the low end of accu.
  uint32_t accu;
  uint8_t nbBits;
  bool premierOctet;
  // Set to 1 by a failed putc or a missing table and kept until InitCodeLZW; PutcLZW returns it.
  uint8_t erreur;
};

struct NoeudDecode {
  uint16_t car;
  int16_t prefixe;
};

enum : uint8_t { kAvanceVide = 0, kAvanceOctet = 1, kAvanceFin = 2 };

struct Decodeur {
  NoeudDecode* noeuds;
  uint8_t* sortie;
  int16_t nbSortie;   // decoded bytes in the buffer
  int16_t posSortie;  // next one to hand out
  int16_t prochainLibre;
  uint8_t largeur;
  // The last code read; the next learned entry takes it as its prefix.
  int16_t codePrecedent;
  uint8_t premierCar;
  uint32_t accu;
  uint8_t nbBits;
  uint8_t avance;  // look-ahead status
  uint8_t octetAvance;
  bool premierCode;
  // Set when no entry may be added; the next refill restarts the dictionary with a single-byte
  // code.
  bool plein;
  bool fini;
};

namespace {

// What this unit keeps from one call to the next, on each thread.
struct EtatUnite {
  Codeur gCode = {};
  Decodeur gDecode = {};
};

EtatUnite& etatUnite() { return BlocFil<EtatUnite>(); }

}  // namespace

// Appends code at the current width, most significant bit first, and writes each whole byte. E.g.
// width 9, nothing pending, code 0x141: accu holds 9 bits, byte 0xA0 goes out and one bit (1)
// stays pending.
void EcritCode(uint16_t code, FILE* f) {
  auto& etatU = etatUnite();
  etatU.gCode.accu = (etatU.gCode.accu << etatU.gCode.largeur) | code;
  etatU.gCode.nbBits = uint8_t(etatU.gCode.nbBits + etatU.gCode.largeur);
  while (etatU.gCode.nbBits >= 8) {
    etatU.gCode.nbBits = uint8_t(etatU.gCode.nbBits - 8);
    if (putc(int((etatU.gCode.accu >> etatU.gCode.nbBits) & 0xFF), f) == EOF) etatU.gCode.erreur = 1;
  }
  // Keeps only the pending bits, so accu never holds more than width + 7 bits.
  etatU.gCode.accu &= (1u << etatU.gCode.nbBits) - 1;
}

// ---- Decoder --------------------------------------------------------------

void LibereDecodeur() {
  auto& etatU = etatUnite();
  DisposePtr(reinterpret_cast<Ptr>(etatU.gDecode.noeuds));
  DisposePtr(reinterpret_cast<Ptr>(etatU.gDecode.sortie));
  etatU.gDecode.noeuds = nullptr;
  etatU.gDecode.sortie = nullptr;
}

// Reads one byte ahead so that the end of input is known before a code is asked for; the byte is
// kept for LitCode.
void LitAvance(FILE* f) {
  auto& etatU = etatUnite();
  int c = getc(f);
  if (c == EOF) {
    etatU.gDecode.avance = kAvanceFin;
  } else {
    etatU.gDecode.avance = kAvanceOctet;
    etatU.gDecode.octetAvance = uint8_t(c);
  }
}

// One code of the current width, or -1 when the stretch ends inside it.
int32_t LitCode(FILE* f) {
  auto& etatU = etatUnite();
  while (etatU.gDecode.nbBits < etatU.gDecode.largeur) {
    int c;
    if (etatU.gDecode.avance == kAvanceOctet) {
      c = etatU.gDecode.octetAvance;
      etatU.gDecode.avance = kAvanceVide;
    } else if (etatU.gDecode.avance == kAvanceFin) {
      return -1;
    } else {
      c = getc(f);
      if (c == EOF) {
        etatU.gDecode.avance = kAvanceFin;
        return -1;
      }
    }
    etatU.gDecode.accu = (etatU.gDecode.accu << 8) | uint32_t(c);
    etatU.gDecode.nbBits = uint8_t(etatU.gDecode.nbBits + 8);
  }
  // E.g. width 9 from two fresh bytes: 16 bits are pending, the code is their top 9 and 7 bits
  // stay for the next code.
  etatU.gDecode.nbBits = uint8_t(etatU.gDecode.nbBits - etatU.gDecode.largeur);
  int32_t code = int32_t((etatU.gDecode.accu >> etatU.gDecode.nbBits) & ((1u << etatU.gDecode.largeur) - 1));
  etatU.gDecode.accu &= (1u << etatU.gDecode.nbBits) - 1;
  return code;
}

// Appends the string of a node to the output buffer, first character first, and
// gives that first character. Prefix links always point to lower indexes, so the
// walk ends; its length never exceeds the dictionary's.
bool ecrire_chainage(int16_t noeud, uint8_t* premier) {
  auto& etatU = etatUnite();
  int longueur = 0;
  for (int16_t n = noeud; n != kAucun; n = etatU.gDecode.noeuds[n].prefixe) longueur++;
  // The length is counted first so that the string can be written back to front in place; a string
  // too long leaves the buffer unchanged.
  if (etatU.gDecode.nbSortie + longueur > kTailleSortie) return false;
  int fin = etatU.gDecode.nbSortie + longueur;
  int i = fin;
  for (int16_t n = noeud; n != kAucun; n = etatU.gDecode.noeuds[n].prefixe)
    etatU.gDecode.sortie[--i] = uint8_t(etatU.gDecode.noeuds[n].car);
  etatU.gDecode.nbSortie = int16_t(fin);
  *premier = etatU.gDecode.sortie[i];
  return true;
}

// Forgets learned entries by index only; their prefix links are overwritten as the indexes are
// reused.
void RepartDictionnaire() {
  auto& etatU = etatUnite();
  etatU.gDecode.prochainLibre = kPremierLibre;
  etatU.gDecode.largeur = kLargeurInitiale;
}

// Bytes that can't be codes of this format end the stretch: handing out bytes
// past them would only shift the rest of the document.
void Corrompu() { etatUnite().gDecode.fini = true; }

// The first code of a dictionary is always a single byte.
void PremierCode(FILE* f) {
  auto& etatU = etatUnite();
  int32_t code = LitCode(f);
  if (code < 0) {
    etatU.gDecode.fini = true;
    return;
  }
  if (code >= kPremierLibre) {
    Corrompu();
    return;
  }
  uint8_t premier;
  // GetcLZW has emptied the buffer before this call, so the single byte always fits.
  ecrire_chainage(int16_t(code), &premier);
  etatU.gDecode.codePrecedent = int16_t(code);
  etatU.gDecode.premierCar = premier;
}

// Writes the string of the next code, then learns the previous string followed by the first byte
// of this one.
void CodeSuivant(FILE* f) {
  auto& etatU = etatUnite();
  int32_t code = LitCode(f);
  if (code < 0) {
    etatU.gDecode.fini = true;
    return;
  }
  // Only known codes and the one about to be defined can be valid.
  if (code > etatU.gDecode.prochainLibre) {
    Corrompu();
    return;
  }
  uint8_t premier;
  if (code == etatU.gDecode.prochainLibre) {
    // The string being defined: the previous one followed by its own first byte.
    if (!ecrire_chainage(etatU.gDecode.codePrecedent, &premier)) {
      Corrompu();
      return;
    }
    etatU.gDecode.sortie[etatU.gDecode.nbSortie++] = premier;
  } else if (!ecrire_chainage(int16_t(code), &premier)) {
    Corrompu();
    return;
  }
  etatU.gDecode.premierCar = premier;
  if (etatU.gDecode.prochainLibre == kNbNoeuds - 2) {
    etatU.gDecode.plein = true;
  } else {
    // The decoder learns each entry one code later than the coder does, so its count trails by
    // one; hence the width grows when prochainLibre + 1 reaches a power of two, e.g. at 511 for 10
    // bits.
    NoeudDecode& n = etatU.gDecode.noeuds[etatU.gDecode.prochainLibre];
    n.car = premier;
    n.prefixe = etatU.gDecode.codePrecedent;
    etatU.gDecode.prochainLibre++;
    if (etatU.gDecode.prochainLibre + 1 == (1 << etatU.gDecode.largeur) && etatU.gDecode.largeur < 12)
      etatU.gDecode.largeur++;
  }
  etatU.gDecode.codePrecedent = int16_t(code);
}

}  // namespace

// ---- Coder ----------------------------------------------------------------

int16_t InitCodeLZW() {
  auto& etatU = etatUnite();
  if (!etatU.gCode.noeuds)
    etatU.gCode.noeuds = reinterpret_cast<NoeudCode*>(NewPtrClear(Size(kNbNoeuds * sizeof(NoeudCode))));
  etatU.gCode.accu = 0;
  etatU.gCode.nbBits = 0;
  etatU.gCode.erreur = 0;
  etatU.gCode.premierOctet = true;
  return etatU.gCode.noeuds ? 1 : 0;
}

// Extends the current match if a child carries c; otherwise writes the match's code, adds match
// plus c as a new node and starts a new match at c.
int16_t PutcLZW(uint8_t c, FILE* f) {
  auto& etatU = etatUnite();
  if (!etatU.gCode.noeuds) {
    etatU.gCode.erreur = 1;
    return 1;
  }
  NoeudCode* noeuds = etatU.gCode.noeuds;
  // The first byte only primes the match; nothing is written until a later byte breaks it.
  if (etatU.gCode.premierOctet) {
    for (int i = 0; i < kNbNoeuds; i++) {
      noeuds[i].car = uint16_t(i < kPremierLibre ? i : 0);
      noeuds[i].code = uint16_t(i);
      noeuds[i].enfant = kAucun;
      noeuds[i].frere = kAucun;
    }
    etatU.gCode.prochainLibre = kPremierLibre;
    etatU.gCode.largeur = kLargeurInitiale;
    etatU.gCode.courant = c;
    etatU.gCode.premierOctet = false;
    return etatU.gCode.erreur;
  }
  int16_t dernier = kAucun;
  for (int16_t n = noeuds[etatU.gCode.courant].enfant; n != kAucun; n = noeuds[n].frere) {
    if (noeuds[n].car == c) {
      etatU.gCode.courant = n;
      return etatU.gCode.erreur;
    }
    dernier = n;
  }
  // The code goes out at the old width; the width change below applies from the next code on.
  EcritCode(noeuds[etatU.gCode.courant].code, f);
  int16_t nouveau = etatU.gCode.prochainLibre;
  noeuds[nouveau].car = c;
  noeuds[nouveau].code = uint16_t(nouveau);
  noeuds[nouveau].enfant = kAucun;
  noeuds[nouveau].frere = kAucun;
  if (dernier == kAucun) noeuds[etatU.gCode.courant].enfant = nouveau;
  else noeuds[dernier].frere = nouveau;
  etatU.gCode.prochainLibre++;
  if (etatU.gCode.prochainLibre == (1 << etatU.gCode.largeur)) etatU.gCode.largeur++;
  // A full table keeps car and code of each node but drops all links, so only the 256 single bytes
  // are found again.
  if (etatU.gCode.prochainLibre == kNbNoeuds) {
    for (int i = 0; i < kNbNoeuds; i++) {
      noeuds[i].enfant = kAucun;
      noeuds[i].frere = kAucun;
    }
    etatU.gCode.prochainLibre = kPremierLibre;
    etatU.gCode.largeur = kLargeurInitiale;
  }
  etatU.gCode.courant = c;
  return etatU.gCode.erreur;
}

// Writes the last match and pads the final byte with zero bits on the right, then frees the table,
// so InitCodeLZW has to run again before another stream.
void EndCodeLZW(FILE* f) {
  auto& etatU = etatUnite();
  if (!etatU.gCode.noeuds) return;
  if (!etatU.gCode.premierOctet) {
    EcritCode(etatU.gCode.noeuds[etatU.gCode.courant].code, f);
    if (etatU.gCode.nbBits > 0 && putc(int((etatU.gCode.accu << (8 - etatU.gCode.nbBits)) & 0xFF), f) == EOF)
      etatU.gCode.erreur = 1;
  }
  etatU.gCode.accu = 0;
  etatU.gCode.nbBits = 0;
  DisposePtr(reinterpret_cast<Ptr>(etatU.gCode.noeuds));
  etatU.gCode.noeuds = nullptr;
}

// ---- Decoder --------------------------------------------------------------

void InitDecodeLZW(FILE* f) {
  auto& etatU = etatUnite();
  LibereDecodeur();
  etatU.gDecode = Decodeur{};
  LitAvance(f);
  if (etatU.gDecode.avance == kAvanceFin) {
    etatU.gDecode.fini = true;
    return;
  }
  etatU.gDecode.noeuds = reinterpret_cast<NoeudDecode*>(NewPtrClear(Size(kNbNoeuds * sizeof(NoeudDecode))));
  etatU.gDecode.sortie = reinterpret_cast<uint8_t*>(NewPtrClear(kTailleSortie));
  if (!etatU.gDecode.noeuds || !etatU.gDecode.sortie) {
    // Without its tables the decoder has nothing to hand out.
    LibereDecodeur();
    etatU.gDecode.fini = true;
    return;
  }
  for (int i = 0; i < kNbNoeuds; i++) {
    etatU.gDecode.noeuds[i].car = uint16_t(i < kPremierLibre ? i : 0);
    etatU.gDecode.noeuds[i].prefixe = kAucun;
  }
  RepartDictionnaire();
  etatU.gDecode.premierCode = true;
}

// Returns the next decoded byte, or -1 when none is left; when the buffer is drained it decodes
// exactly one more code into it.
int16_t GetcLZW(FILE* f) {
  auto& etatU = etatUnite();
  if (etatU.gDecode.posSortie >= etatU.gDecode.nbSortie) {
    etatU.gDecode.posSortie = 0;
    etatU.gDecode.nbSortie = 0;
    if (!etatU.gDecode.fini && etatU.gDecode.sortie) {
      if (etatU.gDecode.avance == kAvanceVide) LitAvance(f);
      // At the end of input with fewer pending bits than a code needs, the stream is over.
      if (etatU.gDecode.avance == kAvanceFin && etatU.gDecode.nbBits < etatU.gDecode.largeur) {
        etatU.gDecode.fini = true;
      } else if (etatU.gDecode.premierCode) {
        etatU.gDecode.premierCode = false;
        PremierCode(f);
      } else if (etatU.gDecode.plein) {
        etatU.gDecode.plein = false;
        RepartDictionnaire();
        PremierCode(f);
      } else {
        CodeSuivant(f);
      }
    }
    if (etatU.gDecode.posSortie >= etatU.gDecode.nbSortie) return -1;
  }
  uint8_t c = etatU.gDecode.sortie[etatU.gDecode.posSortie++];
  // Emptying the buffer as soon as its last byte goes out makes GetAttenteDecodeLZW report 0 at a
  // string's end.
  if (etatU.gDecode.posSortie >= etatU.gDecode.nbSortie) {
    etatU.gDecode.posSortie = 0;
    etatU.gDecode.nbSortie = 0;
  }
  return c;
}

// Moves the input back to where the data after the coded stream begins, then frees the tables; a
// decoder with no tables and no look-ahead byte returns at once.
void EndDecodeLZW(FILE* f) {
  auto& etatU = etatUnite();
  if (!etatU.gDecode.noeuds && !etatU.gDecode.sortie && etatU.gDecode.avance != kAvanceOctet) return;
  int32_t attente = GetAttenteDecodeLZW();
  if (etatU.gDecode.avance == kAvanceOctet) {
    // A look-ahead byte taken but never used as code bits belongs to what follows.
    ungetc(etatU.gDecode.octetAvance, f);
  } else if (attente > 0) {
    // The reader stopped inside a decoded string: step back as the format's
    // writer expects.
    long pos = ftell(f);
    long cible = pos - (attente + 1);
    if (pos >= 0) fseek(f, cible > 0 ? cible : 0, SEEK_SET);
  }
  LibereDecodeur();
  etatU.gDecode.avance = kAvanceVide;
  etatU.gDecode.nbSortie = 0;
  etatU.gDecode.posSortie = 0;
}

// True only after the end was reached and every buffered byte was handed out.
bool IsFinDecodeLZW() {
  auto& etatU = etatUnite();
  return etatU.gDecode.fini && etatU.gDecode.posSortie >= etatU.gDecode.nbSortie;
}

// Decoded bytes not yet handed out.
int32_t GetAttenteDecodeLZW() {
  auto& etatU = etatUnite();
  if (etatU.gDecode.nbSortie != 0 && etatU.gDecode.nbSortie >= etatU.gDecode.posSortie)
    return etatU.gDecode.nbSortie - etatU.gDecode.posSortie;
  return 0;
}
