/*
 * Works out where a chord's parts go and how they look: where a stem starts on each head shape,
 * how accidentals pack into columns, the pen colour of signs on a greyed staff, whether a chord
 * carries a beam link, and how one note splits into displayed pieces. CvtNoteEnAffCorps reads the
 * staff's records through GetSignesPortee and finds the chord's bounds with BornesAccord. It then
 * asks CalculeNotePossible for each piece's written length and the time-to-pixel converters for
 * its position, and hands the pieces back in a new handle.
 */
#include "notation/DecalagesAccord.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "layout/ServicesMiseEnPage.h"
#include "model/CvtTemps.h"
#include "model/ModeAffichage.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/QrvLiaison.h"
#include "model/Ruban.h"
#include "model/Signe.h"
#include "model/TabEltMesure.h"
#include "notation/FormesCorps.h"
#include "notation/TaillesPortee.h"
#include "platform/Memory.h"
#include "platform/QuickDraw.h"
#include "system/Couleurs.h"
#include "system/Resolution.h"

namespace {

// The clamp stops at ±32767, so -32768 never comes out; 40000 becomes 32767.
int16_t S16(int64_t v) { return int16_t(std::clamp<int64_t>(v, -32767, 32767)); }

constexpr int16_t kCouleurGrise = 247;
// Accidental columns: the least gap between two accidentals of one column
// and the step from one column to the next, in sixteenths of an interline
// beyond one interline; the graphic mode gives them no slot.
constexpr int16_t kMGEcartMinAlterations = kEcartMinAlterationsSeizemes;
constexpr int16_t kMGPasColonneAlterations = kPasColonneAlterationsSeizemes;

// The first and last records of the chord holding index.
void BornesAccord(const Signe* s, int32_t n, int32_t index, int32_t* premier, int32_t* dernier) {
  // A record's kSigneAccordSuite bit ties it to the next record. With the bit set on records 4 and
  // 5 only, index 5 gives 4..6.
  int32_t a = index, b = index;
  while (a > 0 && (s[a - 1].flags & kSigneAccordSuite)) a--;
  while (b < n - 1 && (s[b].flags & kSigneAccordSuite)) b++;
  *premier = a;
  *dernier = b;
}

}  // namespace

int16_t GetOffsetYEcranTigeFnCorps(int16_t shape, uint8_t stemDown, uint8_t inverted) {
  // Each offset is a zoomed pixel count clamped to 16 bits; a positive value lies below the centre
  // on screen.
  const int16_t z1 = S16(Zoom(1)), z3 = S16(Zoom(3)), z4 = S16(Zoom(4));
  switch (shape) {
    // Shape 0 flips sign with the stem and flips again when inverted, so "down and inverted" and
    // "up and plain" both give -z1.
    case 0: return stemDown ? (inverted ? int16_t(-z1) : z1) : (inverted ? z1 : int16_t(-z1));
    case 1: return z3;
    case 3:
    case 8:
    case 11:
    case 20:
    case 23: return stemDown ? z3 : int16_t(-z3);
    case 6: return stemDown ? z1 : int16_t(-z1);
    case 10: return int16_t(-z1);
    case 14: return int16_t(-z3);
    case 22: return stemDown ? z4 : int16_t(-z4);
    // Heads pointing down are widest at the top, the up arrow at the bottom:
    // the stem starts at those corners on either side.
    case kFormeCorpsTriangleBas:
    case kFormeCorpsFlecheBas: return int16_t(-z4);
    case kFormeCorpsFlecheHaut: return z4;
    case kFormeCorpsBarree:
    case kFormeCorpsBarreeInverse: return stemDown ? z1 : int16_t(-z1);
    // Any other shape starts the stem on the head's centre line.
    default: return 0;
  }
}

void EviteChevauchementTableauPosAlteration(PosAlteration* table, int32_t count, float interline) {
  if (!table || count <= 0) return;
  const float g = interline / 16.0f, ecart = g * float(kMGEcartMinAlterations);
  int32_t places = 0;
  // The first column stands at the least x in the table, so every accidental can go in it.
  float colonne = table[0].x;
  for (int32_t i = 0; i < count; i++) {
    // Entries already marked placed count as done and keep their x.
    if (table[i].y == kAlterationPlacee) places++;
    colonne = std::min(colonne, table[i].x);
  }
  while (places < count) {
    // Each pass of the outer loop fills one column from the top down.
    float dernier = -32767.0f;
    bool premier = true;
    for (;;) {
      int32_t choix = -1;
      float meilleur = 0.0f;
      for (int32_t i = 0; i < count; i++) {
        if (table[i].y == kAlterationPlacee || !(table[i].x >= colonne)) continue;
        // An entry above the last one placed has a negative d and fails the gap test. Among those
        // more than ecart below it, the nearest wins. With ys 0, 10, 30 and ecart 20, the column
        // takes 0 and then 30; 10 waits for the next column.
        const float d = table[i].y - dernier;
        // The first of a column is always placed: the topmost that fits.
        if ((premier || d > ecart) && (choix < 0 || d < meilleur)) {
          choix = i;
          meilleur = d;
        }
      }
      // No entry fits below the last one placed, so the column is full.
      if (choix < 0) break;
      table[choix].x = colonne;
      dernier = table[choix].y;
      // The y is overwritten by the marker, so a placed entry no longer holds its original y.
      table[choix].y = kAlterationPlacee;
      premier = false;
      places++;
    }
    // The step is one interline plus four sixteenths: interline 8 gives 10 pixels.
    colonne -= interline + g * float(kMGPasColonneAlterations);
    // A column that no accidental reaches only moves further left: every
    // accidental is reached once the column passes its own x.
    if (!(colonne > -1.0e9f)) break;
  }
}

void SetForeColorSigne(Portee** staff, int16_t colour) {
  // modeGrise 1 replaces any colour with the grey index; with a null staff the given colour is
  // used.
  SetForeColor(staff && (*staff)->modeGrise == 1 ? kCouleurGrise : colour);
}

void SetRGBForeColorSigne(Portee** staff, const RGBColor* colour) {
  if (staff && (*staff)->modeGrise == 1) {
    SetRGBForeColor(0x8000, 0x8000, 0x8000);
    return;
  }
  // A null colour leaves the pen as it was.
  if (colour) RGBForeColor(colour);
}

int16_t HasAccrocheSpeciale(Portee** staff, const Signe* signs, int32_t index) {
  int32_t n = 0;
  const Signe* s = staff ? GetSignesPortee(staff, &n) : nullptr;
  // Any pointer other than the staff's own array, or an index out of range, gives 0.
  if (!s || signs != s || index < 0 || index >= n) return 0;
  auto meme = [s](int32_t a, int32_t b) {
    return s[a].duree == s[b].duree && (s[a].flags & kSigneQueueEnBas) == (s[b].flags & kSigneQueueEnBas);
  };
  // Unlike BornesAccord, the walk stops at a neighbour with another duration or stem direction, so
  // only the like notes around index are tested.
  int32_t a = index, b = index;
  while (a > 0 && (s[a - 1].flags & kSigneAccordSuite) && meme(a - 1, a)) a--;
  while (b < n - 1 && (s[b].flags & kSigneAccordSuite) && meme(b + 1, b)) b++;
  for (int32_t i = a; i <= b; i++)
    if (GetLiaisonSourceNote(staff, i, nullptr, kLiaisonAccroche) ||
        GetLiaisonDestNote(staff, i, nullptr, kLiaisonAccroche))
      return 1;
  return 0;
}

Handle CvtNoteEnAffCorps(Portee** staff, int32_t index, int32_t start, int16_t bar, uint8_t stemFlag,
                         uint8_t withPositions, int32_t x) {
  int32_t n = 0;
  const Signe* s = staff ? GetSignesPortee(staff, &n) : nullptr;
  // The score is needed for positions; without one nothing is built.
  if (!s || index < 0 || index >= n || !(*staff)->partition) return nullptr;
  Partition** score = (*staff)->partition;
  int32_t premier, dernier;
  BornesAccord(s, n, index, &premier, &dernier);
  const Signe note = s[index];
  int64_t premiereLimite = 0;
  // premiereLimite becomes the least nonzero premierePartieLiee among the chord notes stemmed like
  // index; 0 means none sets it.
  for (int32_t i = premier; i <= dernier; i++) {
    if ((s[i].flags & kSigneQueueEnBas) != (note.flags & kSigneQueueEnBas) || s[i].premierePartieLiee == 0) continue;
    if (premiereLimite == 0 || s[i].premierePartieLiee < premiereLimite) premiereLimite = s[i].premierePartieLiee;
  }
  std::vector<AffCorps> pieces;
  int64_t t = start, reste = note.duree;
  const int16_t decalage = withPositions ? CalculeDecalageCorpsAccordEcran(staff, index) : int16_t(0);
  // t walks the ticks from start while reste counts what is left of the duration; at most 4096
  // pieces are made.
  while (reste > 0 && pieces.size() < 4096) {
    // A negative bar sets no bar limit on a piece.
    int64_t l = bar < 0 ? 9999999 : LimitePiece(staff, int32_t(t));
    // Only the first piece is cut at premiereLimite: with a limit of 40320, the first call gets a
    // limit of at most 40320.
    if (pieces.empty() && premiereLimite > 0) l = std::min(l, premiereLimite);
    AffCorps a{};
    // Only the first piece keeps the note's tuplet word; later pieces are plain divisions.
    CalculeNotePossible(int32_t(std::min<int64_t>(reste, INT32_MAX)), int32_t(std::min<int64_t>(l, INT32_MAX)), nullptr,
                        pieces.empty() ? note.motTuplet : kDivisionSimple, &a.note, note.kind);
    // A piece with no written length would never move t, so the loop stops.
    if (a.note.dureeEcrite <= 0) break;
    if (withPositions) {
      a.decalage = decalage;
      int32_t px = -1;
      if (IsModeZorodava(score, staff)) px = ZorodavaCvtTempsEnPixelEcran(score, int32_t(t));
      if (px < 0) px = CvtTempsEnPixelEcran(score, int32_t(t));
      a.x = px + decalage + x;
      a.xTete = a.x;
      if (!(note.flags & kSigneQueueEnBas))
        a.xTete = a.x + (*staff)->largeurTete - std::max<int32_t>(1, CvtTaillePlumeZoom(kMGLargeurPlumeBarre, 288) / 4);
      // On a tablature staff the staff's note slot is the record's: the
      // note sits on its string.
      a.y = CvtIndexNoteEnPosEcranLin(staff, index);
      if ((*staff)->type == kTypePorteeTablature) {
        a.queue = 18;
      } else {
        // The array is read again before this use, so a move of the staff's lists during the calls
        // above leaves no stale pointer.
        s = GetSignesPortee(staff, &n);
        const Signe courante = s[index];
        // A stored length is a signed byte; 0 asks for the standard length.
        const int32_t u = courante.longueurQueue ? int8_t(courante.longueurQueue)
                                                 : GetTailleStdTigeNote(staff, &courante, index, stemFlag);
        const float il = (*staff)->interligne > 0.0f ? (*staff)->interligne : 6.0f;
        // Lengths are stored for a 6-pixel interline: u 14 on interline 9 gives 21.
        a.queue = S16(int64_t(float(u) * il / 6.0f));
      }
    }
    pieces.push_back(a);
    t += a.note.dureeEcrite;
    reste -= a.note.dureeEcrite;
  }
  // An empty list still yields a zero-size handle; a failed allocation returns null.
  Handle h = NewHandle(Size(pieces.size() * sizeof(AffCorps)));
  if (!h) return nullptr;
  std::copy(pieces.begin(), pieces.end(), reinterpret_cast<AffCorps*>(*h));
  return h;
}
