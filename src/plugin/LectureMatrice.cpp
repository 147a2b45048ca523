/*
 * Reads a matrix object: a fixed header, a counted list of rows of seven stored words and, from
 * version 0x630, a counted list of effects read through ReadFX. A new Matrice of the requested
 * kind receives the data. When it cannot be created or resized, every field is still read and
 * dropped, so the stream stays in step. A count that cannot fit, the stream's end or an effect
 * that fails frees the matrix through Echec, which also marks the stream ended and returns null.
 */
#include "plugin/LectureMatrice.h"

#include <cstring>

#include "model/Matrices.h"
#include "model/QrvFXs.h"
#include "plugin/LectureDocument.h"
#include "plugin/LectureFX.h"
#include "system/ContexteRequete.h"
#include "system/Handles.h"
#include "system/QrvFiles.h"

namespace {

// Seven words per stored row.
constexpr int64_t kTailleRangeStockee = 14;

Handle Echec(Handle matrice) {
  Requete().ioCustom.finFichier = 1;
  DeleteMatrice(&matrice);
  return nullptr;
}

}  // namespace

Handle ReadMatrice(uint32_t kind) {
  Handle matrice = NewMatrice(kind);
  // Without a Matrice the fields are read into a scratch header.
  EnteteMatrice brouillon;
  std::memset(&brouillon, 0, sizeof brouillon);
  EnteteMatrice* e = matrice ? GetEnteteMatrice(matrice) : &brouillon;
  e->valeurs[0] = uint16_t(ReadShort());
  e->valeurs[1] = uint16_t(ReadShort());
  e->octet = uint8_t(Requete().ReadCar() & 0xFF);
  ReadBlock(e->bloc, int32_t(sizeof e->bloc));
  e->mesureFinMax = ReadShort();
  for (uint16_t& v : e->valeursAffichage) v = uint16_t(ReadShort());
  const uint16_t n = uint16_t(ReadShort());
  // Each row takes 14 bytes: 100 rows need 1400 remaining bytes before anything is allocated.
  if (Requete().ioCustom.finFichier || int64_t(n) * kTailleRangeStockee > GetStreamRemaining()) return Echec(matrice);
  if (matrice) {
    if (!RetailleHandle(matrice, Size(sizeof(EnteteMatrice)) + Size(n) * Size(sizeof(RangeMatrice)))) {
      DeleteMatrice(&matrice);
    } else {
      std::memset(GetRangesMatrice(matrice), 0, size_t(n) * sizeof(RangeMatrice));
      // The stored count is a uint16_t, so the row count kept is capped at INT16_MAX, and rows
      // past it are read but not stored.
      GetEnteteMatrice(matrice)->nbRanges = int16_t(n > INT16_MAX ? INT16_MAX : n);
    }
  }
  for (uint32_t i = 0; i < n; i++) {
    RangeMatrice r;
    std::memset(&r, 0, sizeof r);
    // The fourth and fifth stored words are the row's fifth and fourth fields:
    // a spare word, then the bank index.
    r.valeur = uint16_t(ReadShort());
    r.mesureDebut = ReadShort();
    r.mesureFin = ReadShort();
    r.bloc2[0] = uint16_t(ReadShort());
    r.indexBanque = uint16_t(ReadShort());
    r.bloc2[1] = uint16_t(ReadShort());
    r.bloc2[2] = uint16_t(ReadShort());
    if (matrice && i < uint32_t(INT16_MAX)) GetRangesMatrice(matrice)[i] = r;
  }
  if (Requete().ioCustom.finFichier) return Echec(matrice);
  if (Requete().VersionQuarvelLoad >= 0x630) {
    int16_t effets = ReadShort();
    if (effets < 0) effets = 0;
    for (int16_t i = 0; i < effets; i++) {
      int16_t* compte = matrice ? &GetEnteteMatrice(matrice)->nbFXs : nullptr;
      Handle liste = matrice ? GetEnteteMatrice(matrice)->fxs : nullptr;
      // The list is passed by address, and the handle it ends with is stored back in the header;
      // with no room, k is negative.
      const int32_t k = compte ? NewFXGenerique(compte, &liste) : -1;
      if (matrice) GetEnteteMatrice(matrice)->fxs = liste;
      bool lu;
      if (k >= 0) {
        FX fx;
        lu = ReadFX(&fx);
        // The effect is read first and then copied into slot k through the list handle as it
        // stands after the read.
        reinterpret_cast<FX*>(*GetEnteteMatrice(matrice)->fxs)[k] = fx;
      } else {
        // An effect that has no room is read past.
        FX perdu;
        lu = ReadFX(&perdu);
      }
      if (!lu) return Echec(matrice);
    }
  }
  if (Requete().ioCustom.finFichier) return Echec(matrice);
  return matrice;
}
