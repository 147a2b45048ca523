#include "model/PiecesNotes.h"

#include <algorithm>

#include "model/CvtTemps.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/QrvLiaison.h"
#include "model/Signe.h"
#include "model/TabEltMesure.h"
#include "model/ValeursEcrites.h"
#include "platform/Memory.h"
#include "system/Strings.h"

// A bar cut over a line end is the model's own split, drawn as it says.
bool ContinueeDansLaLigne(Partition** score, int32_t b) {
  if (!score || b < 0 || b + 1 >= GetNbMesuresTabEltRuban(score)) return false;
  const TabEltMesure* rows = GetLignesTabElt(GetTabEltMesureRuban(score));
  return rows && rows[b].continueLigneSuivante && rows[b + 1].nonComptee && !IsMesureDecoupee(score, b);
}

int64_t LimitePiece(Portee** staff, int32_t tick) {
  Partition** score = staff ? (*staff)->partition : nullptr;
  if (!score || (*staff)->sansDecoupeMesure) return 9999999;
  int32_t b = CvtTempsEnMesure(score, tick);
  const Handle table = GetTabEltMesureRuban(score);
  const TabEltMesure* rows = GetLignesTabElt(table);
  const int32_t nb = GetNbLignesTabElt(table);
  // A note runs on over a row that continues its bar on the same line.
  while (rows && b >= 0 && b + 1 < nb && (rows[b + 1].etatDecoupeNote || ContinueeDansLaLigne(score, b))) b++;
  return std::max<int64_t>(int64_t(CvtMesureEnTemps(score, b)) + CvtMesureEnDureeMesure(score, b) - tick, 1);
}

void PiecesNoteSuite(Portee** staff, int32_t index, int32_t lastBar, SuitePieces& suite, std::vector<Signe>& pieces) {
  pieces.clear();
  int32_t n;
  const Signe* s = staff ? GetSignesPortee(staff, &n) : nullptr;
  if (!s || index < 0 || index >= n) {
    suite.reste = 0;
    return;
  }
  const Signe note = s[index];
  Partition** score = (*staff)->partition;
  if (note.kind < kSigneSilence || note.duree <= 0 || !score) {
    if (!suite.entamee) pieces.push_back(note);
    suite.entamee = true;
    suite.reste = 0;
    return;
  }
  if (!suite.entamee) {
    suite.t = CvtIndexNoteEnTemps(staff, index);
    suite.reste = note.duree;
  }
  while (suite.reste > 0) {
    const bool premiere = !suite.entamee;
    if (!premiere && CvtTempsEnMesure(score, Sature32(suite.t)) > lastBar) break;
    int64_t limite = LimitePiece(staff, Sature32(suite.t));
    if (premiere && note.premierePartieLiee > 0 && note.premierePartieLiee < limite) limite = note.premierePartieLiee;
    NotePossible p;
    CalculeNotePossible(Sature32(limite), Sature32(suite.reste), nullptr, premiere ? note.motTuplet : kDivisionSimple,
                        &p, note.kind);
    // A piece never comes out empty; a value too short to write ends the note.
    const int64_t d = p.dureeEcrite > 0 ? std::min<int64_t>(p.dureeEcrite, suite.reste) : suite.reste;
    Signe piece = note;
    piece.duree = int32_t(d);
    pieces.push_back(piece);
    suite.entamee = true;
    suite.t += d;
    suite.reste -= d;
  }
}

void PiecesNoteBorne(Portee** staff, int32_t index, int32_t lastBar, std::vector<Signe>& pieces) {
  SuitePieces suite;
  PiecesNoteSuite(staff, index, lastBar, suite, pieces);
}

// A note is tied when it is printed in more than one piece, or when a tie
// or slur starts or ends on it.
bool IsNoteLiee(Portee** staff, int32_t index) {
  if (GetLiaisonSourceNote(staff, index, nullptr, kLiaisonCoule) != 0 ||
      GetLiaisonDestNote(staff, index, nullptr, kLiaisonCoule) != 0)
    return true;
  std::vector<Signe> pieces;
  PiecesNoteBorne(staff, index, INT16_MAX, pieces);
  return pieces.size() > 1;
}
