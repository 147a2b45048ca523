/*
 * Places and measures the marks attached to notes (articulations, ornaments, fermatas, texts,
 * pictures), either in screen units or on the ribbon. Metrique picks which lengths a call uses.
 * PointMark turns a note's point into the mark's point, through the tablature's own vector or
 * CalculePosEffetPorteeStandard, and Aire gives a box for each mark code around that point.
 * AjustePositionEffetPourEviterLesLignes rewrites a mark's stored dy: it moves near-note marks off
 * staff and ledger lines, and it pushes marks placed over or under the staff clear of the chord's
 * heads and stem tips (TigeSousBarre, AutresVoix). MuteOrnementsSelonSensTigeRange applies both
 * steps to a range of notes and writes each adjusted mark back, and CalculeDeltaYMarks reports how
 * far a note's marks reach above and below it.
 */
#include "notation/PlacementMarks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "model/CvtTemps.h"
#include "model/Document.h"
#include "model/DonneesMiseEnPage.h"
#include "model/DonneesTablature.h"
#include "model/ModeAffichage.h"
#include "model/ParamEffet.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/QRVPOBJ.h"
#include "model/Ruban.h"
#include "model/SGraphix.h"
#include "model/Signe.h"
#include "model/TabEltMesure.h"
#include "model/TablaturePortee.h"
#include "notation/DessinMarks.h"
#include "notation/TaillesPortee.h"
#include "platform/QuickDraw.h"
#include "platform/TextDraw.h"
#include "system/BigRect.h"
#include "system/DonneesModeGraphique.h"
#include "system/Resolution.h"
#include "text/Fontes.h"
#include "text/TextBox.h"
#include "text/TextStyle.h"

namespace {

// Pairs of ornaments (stem up, stem down).
constexpr uint8_t kInverseOrnement[][2] = {
    {56, 55},   {65, 66},   {67, 68},   {69, 70},  {71, 72}, {73, 74},  {75, 76},
    {102, 101}, {61, 62},   {63, 64},   {49, 50},  {45, 46}, {44, 105}, {kMarkRoulementDessous, kMarkRoulement},
    {128, 129}, {130, 131}, {132, 133}, {134, 135}};

// The fermatas of other lengths: the above forms have even codes.
bool PointOrgueAutre(uint8_t c) { return c >= kMarkPointOrgueTresCourt && c <= kMarkPointOrgueHenzeCourt + 1; }

// A null note counts as stem up.
bool QueueEnBas(const Signe* note) { return note && (note->flags & kSigneQueueEnBas); }

// Screen or ribbon lengths of a staff.
struct Metrique {
  // True for screen lengths (Zoom), false for ribbon lengths (ZoomRuban of the staff's score).
  bool ecran;
  Portee** staff;
  Partition** score;
  explicit Metrique(bool onScreen, Portee** s) : ecran(onScreen), staff(s), score(s ? (*s)->partition : nullptr) {}
  // Without a score, ribbon lengths pass through unchanged.
  int32_t Z(int32_t v) const { return ecran ? Zoom(v) : score ? ZoomRuban(score, v) : v; }
  int32_t DeZ(int32_t v) const { return ecran ? DeZoom(v) : score ? DeZoomRuban(score, v) : v; }
  float Interligne() const {
    const Portee& p = **staff;
    const float il = ecran ? p.interligne : p.interligneRuban;
    // With no stored spacing, a space is 72 units over 12, so 6 units before zooming.
    return il > 0.0f ? il : float(Z(72)) / 12.0f;
  }
  int32_t LargeurTete() const { return ecran ? (*staff)->largeurTete : (*staff)->largeurNoteRuban; }
  int32_t Tige(const Signe* note, int32_t index) const {
    if (!note) return 0;
    return ecran ? GetTailleEcranTigeNote(staff, note, index, 0) : GetTailleRubanTigeNote(staff, note, index);
  }
  // The y of the bottom staff line.
  int32_t LigneBas() const {
    const Portee& p = **staff;
    // Both forms measure from their own area's top plus a stored offset to the bottom line.
    return ecran ? int32_t(p.rect.top) + p.decalageLigneBas : p.aireRuban.top + p.decalageLigneBasRuban;
  }
};

// Always a ribbon y, even when the caller's Metrique is on screen. Returns 0 when the staff has no
// Note2Ruban vector or no note is given.
int32_t YRubanNote(Portee** staff, const Signe* note, int32_t index) {
  VectNote2Y slot = (*staff)->vecteurs.vect_Note2Ruban;
  if (!slot || !note) return 0;
  // A note without a start tick takes its index's tick, or tick 0 when the index is negative.
  const int32_t t = note->debut >= 0 ? note->debut : (index >= 0 ? CvtIndexNoteEnTemps(staff, index) : 0);
  uint8_t flags = 0;
  return slot(staff, t, index, note, &flags);
}

bool EstTablature(Portee** staff) { return staff && (*staff)->type == kTypePorteeTablature; }

// The mark's point on either form.
void PointMark(const Metrique& m, const Signe* note, int32_t index, const Mark* mark, bool onTablature, int32_t* x,
               int32_t* y) {
  // On a tablature the record's kind places the mark; a kind without a
  // placement slot only adds the mark's offsets.
  if (onTablature || EstTablature(m.staff)) {
    // The tablature vector writes x and y itself, in screen or ribbon units as asked.
    Tablature** t = GetTablature(m.staff);
    if (t && (*t)->vecteurs.CalculePosEffet) {
      (*t)->vecteurs.CalculePosEffet(m.ecran ? 1 : 0, m.staff, note, mark, x, y);
      return;
    }
    *x += m.Z(MarkDx(*mark));
    *y -= m.Z(MarkDy(*mark));
    return;
  }
  CalculePosEffetPorteeStandard(m.ecran, m.staff, note, index, mark, x, y);
}

// Saves the port's font, size and face, sets the mark's font to measure text glyphs, and restores
// all three at the end.
void Aire(const Metrique& m, Portee** staff, const Mark* mark, int32_t x, int32_t y, BigRect* area,
          const ParamEffet* effects) {
  const Mark& k = *mark;
  GrafPtr port;
  GetPort(&port);
  const int16_t font = GetPortTextFont(port), size = GetPortTextSize(port);
  const uint8_t face = GetPortTextFace(port);
  // The value SetFontEffet returns is used as the text height in the boxes of the text-like codes.
  const int32_t t = SetFontEffet(m.ecran ? nullptr : m.score, staff, int16_t(k.tailleTexte & 0xFF), int16_t(k.police),
                                 int16_t(k.tailleTexte >> 8));
  auto largeur = [](const char* s) { return int32_t(TextWidth(s, 0, int16_t(std::strlen(s)))); };
  auto zr = [&m](int32_t v) { return m.Z(v); };
  const int32_t W = m.LargeurTete();
  // The box of any code not listed below: 12 units right of the point and 4 above and below it.
  int32_t l = x, h = y - zr(4), r = x + zr(12), b = y + zr(4);
  auto pose = [&](int32_t a, int32_t bb, int32_t c, int32_t d) { l = a, h = bb, r = c, b = d; };
  const uint8_t c = k.code;
  if (c == 1) pose(x, y - t + zr(2), x + largeur("H") + zr(2), y + zr(2));
  else if (c >= 2 && c <= 5) pose(x, y - zr(2), x + largeur("88") + zr(2), y + zr(2));
  else if (c == 6 || c == 13) pose(x - zr(6), y, x + zr(6), y + zr(8));
  else if (c == 8 || c == 10) pose(x + zr(2), y - zr(12), x + zr(12), y + zr(4));
  else if (c == 9) pose(x + zr(2), y - zr(4), x + zr(12), y + zr(12));
  else if (c == 12) pose(x, y - zr(4), x + zr(30), y + zr(4));
  // The up-bow's glyph stands on a baseline under the point, two spaces high.
  else if (c == 15) pose(x - zr(3), y - zr(8), x + zr(3), y + zr(4));
  else if (c == 14 || c == 55 || c == 56 || (c >= 65 && c <= 72) || c == 75 || c == 76 || c == 94)
    pose(x - zr(6), y - zr(6), x + zr(6), y + zr(6));
  else if ((c >= 16 && c <= 18) || (c >= 22 && c <= 27) || (c >= 83 && c <= 93))
    pose(x, y - t / 2 + zr(2), x + largeur("8"), y + t / 2 + zr(2));
  else if (c == 19) pose(x, y - zr(12), x + zr(6), y + zr(4));
  else if (c == 20 || c == 40 || c == 41) pose(x - zr(6), y - zr(4), x + zr(6), y + zr(4));
  else if (c == 21 || c == 35) pose(x - zr(6), y - zr(4), x - zr(4) + 2 * W, y + zr(6));
  else if (c == 28) pose(x - zr(4), y - zr(4), x + zr(12), y + zr(2));
  // The turns' glyphs stand on the point, under a space high.
  else if (c == 29 || c == 30) pose(x - zr(6), y - zr(6), x + zr(6), y + zr(1));
  // The slashed turns' stroke reaches a space over and under the turn.
  else if (c == kMarkGruppettoInverse) pose(x - zr(6), y - zr(6), x + zr(6), y + zr(1));
  else if (c == kMarkGruppettoBarre || c == kMarkGruppettoInverseBarre)
    pose(x - zr(6), y - zr(9), x + zr(6), y + zr(3));
  else if (c == kMarkPouce) pose(x - zr(3), y - zr(8), x + zr(3), y + zr(2));
  else if (c == kMarkPizzBartok) pose(x - zr(3), y - zr(9), x + zr(3), y);
  else if (c == kMarkSegno || c == kMarkCoda) pose(x - W, y - zr(12), x + W, y + zr(2));
  else if (c == kMarkRoulement || c == kMarkRoulementDessous) pose(x - zr(5), y - zr(2), x + zr(5), y + zr(2));
  else if (c >= kMarkPhraseCourte && c <= kMarkPhraseLongue)
    pose(x - zr(1), y, x + zr(1), y + int32_t(float(c - kMarkPhraseCourte + 1) * m.Interligne()));
  else if (c >= 31 && c <= 34) {
    // Trills widen with their extension: trille 1 adds 6.5 × 2 = 13 units.
    pose(x, y - zr(12), x + zr(14), y + zr(4));
    if (effects) r += zr(int32_t(float(effects->trille + 1) * 6.5f));
  } else if (c >= 36 && c <= 39) {
    // The mordents stand on a baseline under the point; the long ones are wider.
    const int32_t demi = c <= 37 ? zr(9) : zr(12);
    // Codes 36 and 37 take a half-width of 9 units, codes 38 and 39 a half-width of 12.
    pose(x - demi, y - zr(4), x + demi, y + zr(6));
  } else if (c == 42) pose(x - zr(3), y - zr(3), x + zr(3), y + zr(3));
  else if (c == 43 || c == 57 || c == 58) pose(x - zr(6), y - zr(4), x + zr(6), y + zr(2));
  else if (c == 44) pose(x - zr(6), y - zr(6), x + zr(6), y + zr(4));
  else if (c == 45 || c == 47 || c == 49 || (PointOrgueAutre(c) && c % 2 == 0))
    pose(x - W, y - zr(10), x + W, y + zr(2));
  // The angled fermata below hangs from the point.
  else if (c == 46) pose(x - W, y, x + W, y + zr(9));
  else if (c == 48 || c == 50 || PointOrgueAutre(c)) pose(x - W, y - zr(4), x + W, y + zr(4));
  else if (c >= 51 && c <= 54) pose(x - zr(4), y - zr(4), x + zr(8), y + zr(4));
  else if (c == 59 || c == 61 || c == 62 || c == 73 || c == 74) pose(x - zr(6), y - zr(2), x + zr(6), y + zr(2));
  else if (c == 60 || c == 63 || c == 64) pose(x - zr(2), y - zr(2), x + zr(2), y + zr(2));
  else if (c >= 77 && c <= 82) pose(x - zr(2), y - zr(10), x + zr(6), y + zr(10));
  else if (c == 98 || c == kMarkNonArpege) {
    pose(x + zr(6), y, x + zr(10), y + zr(4));
    // The arpeggio line grows downward by 7 units per step of arpegePas.
    if (effects) b += zr(7 * int32_t(effects->arpegePas));
  } else if (c == 99 || c == 100) {
    BigRect u;
    // The text box comes back in ribbon units. On screen, each distance from the point is
    // un-zoomed with DeZoomRuban and zoomed again with Z.
    GetTailleTexteEffetUser(staff, mark, x, y, &u);
    if (m.ecran) {
      // The text box was measured on the ribbon: the same box at screen size.
      u = BigRect{x, x + m.Z(DeZoomRuban(m.score, u.right - x)), y - m.Z(DeZoomRuban(m.score, y - u.top)),
                  y + m.Z(DeZoomRuban(m.score, u.bottom - y))};
    }
    pose(u.left, u.top, u.right, u.bottom);
    // Code 100 is the same text box moved right by Zoom(9).
    if (c == 100) l += Zoom(9), r += Zoom(9);
  } else if (c == 101) {
    // The wedges are drawn a little below (101) or above (102) the point:
    // their areas hold the drawn glyph, so that placing them clears the head.
    pose(x, y - zr(4), x + zr(4), y + zr(4));
  } else if (c == 102) {
    pose(x, y - zr(3), x + zr(4), y + zr(5));
  } else if (c == 103 || c == 104) pose(x - zr(4), y - zr(4), x + zr(4), y + zr(4));
  else if (c == 105) pose(x - zr(6), y - zr(3), x + zr(6), y + zr(7));
  else if (c == 106) {
    Rect pr{};
    // With no graphic or no picture frame, the default box stands. A scale of zero or below counts
    // as 1.
    Graphique* g = GetGraphiqueFromID(staff, k.idGraphique);
    if (g && GetRecPictGraphique(g, &pr)) {
      const float e = k.echelle > 0.0f ? k.echelle : 1.0f;
      pose(x, y, x + zr(int32_t(float(pr.right - pr.left) * e)), y + zr(int32_t(float(pr.bottom - pr.top) * e)));
    }
  } else if (c == 107) pose(x - zr(6), y - zr(8), x + zr(6), y);
  else if (c == 108 || c == 109) pose(x - zr(4), y - zr(12), x + zr(4), y);
  else if (c == kMarkScoop) pose(x - zr(6), y - zr(1), x + zr(6), y + zr(9));
  else if (c == kMarkPlop) pose(x - zr(6), y - zr(9), x + zr(6), y + zr(1));
  else if (c == kMarkDoit) pose(x - zr(4), y - zr(9), x + zr(8), y + zr(1));
  else if (c == kMarkChute) pose(x - zr(4), y - zr(1), x + zr(8), y + zr(9));
  else if (c == 110) {
    // The curve's end is its stored offset from the point. The box is normalised, so a curve that
    // runs left or up still gives left ≤ right and top ≤ bottom.
    const int32_t x2 = x + Zoom(k.courbeFinDx), y2 = y + Zoom(k.courbeFinDy);
    pose(std::min(x, x2), std::min(y, y2), std::max(x, x2), std::max(y, y2));
  }
  area->left = l, area->top = h, area->right = r, area->bottom = b;
  TextFont(font);
  TextSize(size);
  TextFace(face);
}

// The stored dy that moves the point by `up` points upward: a stem-relative
// mark on a stem-down note reads its dy the other way.
int32_t SensDy(const Signe* note, const Mark& mark, int32_t up) {
  // Example: upward 3 on a stem-relative mark of a stem-down note stores -3.
  return IsMarkRelativeTige(mark) && QueueEnBas(note) ? -up : up;
}

// How far the stem reaches from the note once its beam is drawn: the
// farthest tip of the beamed run it stands in (the beam joins the tips, and
// the run's longest stem holds it up), or its own stem.
// The most heads one chord holds, for the walks over its records.
constexpr int32_t kMaxAccord = 64;

// The heads and stem tips of the chords of the other voices merged into the
// staff that start with the note, on the staff's strip: a mark over or
// under the staff clears them as it clears the note's own chord.
void AutresVoix(const Metrique& m, Portee** staff, int32_t noteIndex, int32_t* yHaut, int32_t* yBas,
                int32_t* pointeHaut, int32_t* pointeBas) {
  // Only a staff with a score and a real note index looks for merged voices. tete is the first
  // staff of the merge group.
  Portee** tete = m.score && noteIndex >= 0 ? CvtPorteeEnPorteeDebutFusion(staff) : nullptr;
  const int16_t voix = tete ? GetNbPorteesFusion(tete) : int16_t(0);
  // A single voice has nothing more to clear.
  if (voix < 2) return;
  const int32_t temps = CvtIndexNoteEnTemps(staff, noteIndex);
  for (int16_t k = 0; k < voix; k++) {
    // The merged voices are taken as the staves that follow the group's first staff by index.
    Portee** autre = GetPorteeIndex(m.score, int16_t((*tete)->index + k));
    if (!autre || autre == staff || (*autre)->type != kTypePorteeStandard) continue;
    const int32_t i = CvtTempsEnIndexNote(autre, temps);
    int32_t n = 0;
    // A voice counts only if it has a record that starts exactly at the note's tick.
    if (!GetSignesPortee(autre, &n) || i < 0 || i >= n || CvtIndexNoteEnTemps(autre, i) != temps) continue;
    const Metrique mo(m.ecran, autre);
    // Merged voices share the lines: heights from the bottom line.
    const int32_t decale = m.LigneBas() - mo.LigneBas();
    // Walks the chord from its first record, at most kMaxAccord records, and stops after the first
    // record without kSigneAccordSuite.
    for (int32_t j = i; j < n && j - i < kMaxAccord; j++) {
      const Signe* s = GetSignesPortee(autre, &n);  // the conversions may refresh the list
      if (!s || j >= n) break;
      const Signe e = s[j];
      // Rests (negative kind) and records of size zero add nothing.
      if (e.kind >= 0 && e.taille != 0) {
        const int32_t y = YRubanNote(autre, &e, j) + decale;
        *yHaut = std::min(*yHaut, y);
        *yBas = std::max(*yBas, y);
        // Whole notes and longer have no stem tip to clear.
        if (e.duree < kDureeRonde) {
          const int32_t l = mo.Tige(&e, j);
          if (QueueEnBas(&e)) *pointeBas = std::max(*pointeBas, y + l);
          else *pointeHaut = std::min(*pointeHaut, y - l);
        }
      }
      if (!(e.flags & kSigneAccordSuite)) break;
    }
  }
}

// Returns how far the stem tip reaches from yNote. Notes of a quarter or longer, or notes outside
// the list, keep their own stem. Otherwise the run linked by kSigneAccroche is scanned, up to 64
// records each way, and the farthest tip of any note with the same stem direction wins.
int32_t TigeSousBarre(const Metrique& m, Portee** staff, const Signe* note, int32_t noteIndex, int32_t yNote) {
  const int32_t S = m.Tige(note, noteIndex);
  constexpr int32_t kDureeNoire = 40320;
  constexpr int32_t kMaxRun = 64;
  int32_t n = 0;
  const Signe* s = GetSignesPortee(staff, &n);
  if (!s || noteIndex < 0 || noteIndex >= n || note->duree >= kDureeNoire) return S;
  int32_t premier = noteIndex, dernier = noteIndex;
  while (premier > 0 && noteIndex - premier < kMaxRun && (s[premier - 1].flags & kSigneAccroche)) premier--;
  while (dernier < n - 1 && dernier - noteIndex < kMaxRun && (s[dernier].flags & kSigneAccroche)) dernier++;
  const bool bas = QueueEnBas(note);
  int32_t portee = S;
  for (int32_t k = premier; k <= dernier; k++) {
    s = GetSignesPortee(staff, &n);  // the conversions may refresh the list
    if (!s || k >= n) break;
    const Signe e = s[k];
    // Rests, notes with the other stem direction and quarter-or-longer notes don't hold up this
    // beam.
    if (k == noteIndex || e.kind < 0 || QueueEnBas(&e) != bas || e.duree >= kDureeNoire) continue;
    const int32_t y = YRubanNote(staff, &e, k), l = m.Tige(&e, k);
    // Example, stem up: yNote 100 and a run note at y 90 with a stem of 35 put its tip at 55. The
    // reach becomes 45 if the note's own stem is shorter.
    portee = std::max(portee, bas ? y + l - yNote : yNote - (y - l));
  }
  return portee;
}

// The codes that AjustePositionEffetPourEviterLesLignes nudges off lines when they sit near the
// note.
bool EstCodeEvitantLignes(uint8_t c) {
  return c == 28 || (c >= 59 && c <= 64) || (c >= 77 && c <= 82) || c == 94 || c == 101 || c == 102;
}

}  // namespace

// The default position of a code, or -1 when it has none.
int16_t GetPosMarkStd(uint8_t code) {
  if (code >= 1 && code <= 10) return kPosMarkDroite;
  if ((code >= 29 && code <= 39) || code == 47 || code == 49 || code == 98) return kPosMarkDessus;
  if (code == 48 || code == 50) return kPosMarkDessous;
  // For fermatas of the other lengths, even codes go above and odd codes go below.
  if (PointOrgueAutre(code)) return code % 2 == 0 ? kPosMarkDessus : kPosMarkDessous;
  if (code == 102) return kPosMarkAutreCote;
  if ((code >= 57 && code <= 60) || code == 101 || code == 103 || code == 104) return kPosMarkTige;
  if (code >= 77 && code <= 82) return kPosMarkGauche;
  return -1;
}

// dx and dy are stored as signed bytes in param2 and param3.
int8_t MarkDx(const Mark& mark) { return int8_t(mark.param2); }
int8_t MarkDy(const Mark& mark) { return int8_t(mark.param3); }
// Clamps to ±127 before storing, so a dy of 200 is kept as 127.
void SetMarkDy(Mark* mark, int32_t dy) { mark->param3 = uint8_t(int8_t(std::clamp<int32_t>(dy, -127, 127))); }
// A nonzero fourth byte makes the mark follow the stem's side.
bool IsMarkRelativeTige(const Mark& mark) { return mark.octet4 != 0; }

// Offsets are kept in tenths of a unit: dx 3 gives ox 30, which becomes (Z(30)+5)/10 = 3 at unit
// zoom. The rounding adds half a tenth before dividing.
void CalculePosEffetPorteeStandard(bool onScreen, Portee** staff, const Signe* note, int32_t noteIndex,
                                   const Mark* mark, int32_t* x, int32_t* y) {
  if (!staff || !mark || !x || !y) return;
  const Metrique m(onScreen, staff);
  const bool bas = QueueEnBas(note);
  // A note flagged kSigneCache reverses which side of the head the right and left positions use.
  const bool droite = note && (note->flags & kSigneCache);
  const int32_t W = m.LargeurTete(), S = m.Tige(note, noteIndex), L = int32_t(m.Interligne());
  uint8_t p = mark->param1;
  int32_t ox = 10 * MarkDx(*mark);
  int32_t oy = bas ? 10 * MarkDy(*mark) - 5 : 10 * MarkDy(*mark) + 1;
  const bool relatif = IsMarkRelativeTige(*mark) && bas;
  // A stem-relative mark on a stem-down note flips bit 64 of its position and mirrors both
  // offsets, so the mark moves to the other side.
  if (relatif) {
    p ^= 64;
    oy = -oy;
    ox = -ox;
  }
  // Tremolo strokes at the stem's place cross the stem, their stack centred
  // between the head and the flags or beams at the tip (the stem lengthens
  // to hold them).
  if (mark->code >= 51 && mark->code <= 54 && mark->param1 == kPosMarkTige && note) {
    // The centre comes from the tremolo's place in spaces, scaled by the space. Without a place it
    // is 3/5 of the stem: a stem of 35 gives 21.
    PlaceTremolo place;
    const float il = m.Interligne();
    const int32_t c = GetPlaceTremolo(staff, note, noteIndex, &place)
                          ? int32_t(std::lround(place.CentreTremolo(float(S) / il) * il))
                          : 3 * S / 5;
    *x += (bas ? 0 : W) + (m.Z(10 * MarkDx(*mark)) + 5) / 10;
    *y += (bas ? c : -c) - (m.Z(10 * MarkDy(*mark)) + 5) / 10;
    return;
  }
  // A phrase stroke hangs from the top line whatever the note, a space and a
  // half after its head: clear of an up stem's flag.
  if (mark->code >= kMarkPhraseCourte && mark->code <= kMarkPhraseLongue) {
    *x += W + 3 * L / 2 + (m.Z(10 * MarkDx(*mark)) + 5) / 10;
    *y = m.LigneBas() - 4 * L;
    return;
  }
  int32_t off = 0;
  switch (p) {
    // Centred on the head, 6 units beyond the point. A stem-up note first moves the point to its
    // stem tip.
    case kPosMarkTige:
      *x += W / 2;
      off = -60 - oy;
      if (!bas) *y -= S;
      break;
    // Eight units left of the point, plus the dx offset.
    case kPosMarkGauche:
      off = -oy;
      ox -= 80;
      if (droite) *x += W;
      break;
    case kPosMarkAutreCote:
      *x += W / 2;
      // Stem down: starts from the stem tip, with an extra 6 or 4 units depending on whether the
      // mark is stem-relative. Stem up: starts a space below the point.
      if (bas) {
        *y += S;
        off = (relatif ? 60 : 40) - oy;
      } else {
        *y += L;
        off = -oy;
      }
      break;
    // Six units right of the head's right edge.
    case kPosMarkDroite:
      off = -oy;
      ox += 60;
      if (!droite) *x += W;
      break;
    // Placed on the staff itself rather than at the note: five spaces above the bottom line (a
    // space over the top line), or one space under the bottom line, then moved by dy.
    case kPosMarkDessus:
    case kPosMarkDessous:
      *x += W / 2;
      *y = m.LigneBas() + (p == kPosMarkDessus ? -5 * L : L) - (m.Z(oy) + 5) / 10;
      off = 0;
      break;
    default: off = -oy; break;
  }
  *x += (m.Z(ox) + 5) / 10;
  *y += (m.Z(off) + 5) / 10;
}

// Code 11 is never drawn, and code 6 is not drawn on a tablature.
bool IsMarkTracee(const Mark& mark, const ParamEffet* effects, bool onTablature) {
  const uint8_t c = mark.code;
  if (c == 11) return false;
  if (c == 6 && onTablature) return false;
  // Their label goes on the slur the note starts.
  if (((c >= 1 && c <= 5) || (c >= 7 && c <= 10)) && effects && effects->liaison.idSource != 0) return false;
  return true;
}

// An effects index of -1 returns true and leaves both outputs untouched. A bad index, a missing
// mark or an undrawn mark returns false.
bool CalculePosEffet(bool onScreen, Portee** staff, const Signe* note, int32_t noteIndex, int32_t markIndex, int32_t x,
                     int32_t y, bool onTablature, int32_t* outX, int32_t* outY, int32_t effectsIndex) {
  if (effectsIndex == -1) return true;
  int32_t n = 0;
  ParamEffet* all = staff ? GetParamEffetsPortee(staff, &n) : nullptr;
  if (!all || effectsIndex < 0 || effectsIndex >= n) return false;
  const ParamEffet* e = all + effectsIndex;
  if (!e->marks || markIndex < 0 || markIndex >= GetNbMarks(e->marks)) return false;
  const Mark* mark = reinterpret_cast<const Mark*>(*e->marks) + markIndex;
  if (!IsMarkTracee(*mark, e, onTablature)) return false;
  PointMark(Metrique(onScreen, staff), note, noteIndex, mark, onTablature, &x, &y);
  if (outX) *outX = x;
  if (outY) *outY = y;
  return true;
}

// Ribbon-unit box of a mark; returns without writing when the staff, mark or area is null.
void CalculeAireExacteMarkRuban(Portee** staff, const Mark* mark, int32_t x, int32_t y, BigRect* area,
                                const ParamEffet* effects) {
  if (!staff || !mark || !area) return;
  Aire(Metrique(false, staff), staff, mark, x, y, area, effects);
}

// Screen-unit box of a mark; same inputs and null checks as the ribbon form.
void CalculeAireExacteMarkEcran(Portee** staff, const Mark* mark, int32_t x, int32_t y, BigRect* area,
                                const ParamEffet* effects) {
  if (!staff || !mark || !area) return;
  Aire(Metrique(true, staff), staff, mark, x, y, area, effects);
}

// The box of a text mark at ribbon zoom. Its top is the font's ascent above y, and its width and
// height are the styled text's size zoomed by ZoomRuban.
void GetTailleTexteEffetUser(Portee** staff, const Mark* mark, int32_t x, int32_t y, BigRect* area) {
  auto& eFontes = etatFontes();
  if (!mark || !area) return;
  Partition** score = staff ? (*staff)->partition : nullptr;
  TextStyle style;
  FixeTextStyleEffet(staff, mark, &style);
  SetFontEffet(score, staff, int16_t(mark->tailleTexte & 0xFF), int16_t(mark->police), int16_t(mark->tailleTexte >> 8));
  FontInfo fi{};
  GetFontInfo(&fi);
  int32_t ascent = fi.ascent;
  // For the font held in vellariPrint, only a quarter of the ascent counts.
  if (eFontes.vellariPrint != 0 && style.font == eFontes.vellariPrint) ascent /= 4;
  uint16_t w = 0, h = 0;
  // The text is read up to its field's size even without a terminator.
  const size_t len = strnlen(mark->texte, sizeof mark->texte);
  TextBoxStyleSize(mark->texte, int32_t(len), &style, &w, &h, 1);
  const int32_t zw = score ? ZoomRuban(score, w) : w, zh = score ? ZoomRuban(score, h) : h;
  *area = BigRect{x, x + zw, y - ascent, y - ascent + zh};
}

// Tests a copy of the mark moved to trialDy. The result is 1 when its ribbon point is within a
// quarter space of a drawn staff line (line slots -5 to 10), or of a ledger line between the
// outermost drawn line and the note. Example: with a space of 6, the tolerance is 1.5.
int16_t IsEffectOnLigne(Portee** staff, const Signe* note, int32_t noteIndex, const Mark* mark, int32_t trialDy) {
  if (!staff || !note || !mark) return 0;
  const Metrique m(false, staff);
  Mark essai = *mark;
  SetMarkDy(&essai, trialDy);
  const int32_t yNote = YRubanNote(staff, note, noteIndex);
  int32_t x = 0, y = yNote;
  PointMark(m, note, noteIndex, &essai, false, &x, &y);
  const float il = m.Interligne();
  const float base = float(m.LigneBas());
  int32_t bas = 99, haut = -99;
  for (int16_t i = -5; i <= 10; i++) {
    if (!IsAfficheLignePortee(staff, i)) continue;
    bas = std::min<int32_t>(bas, i);
    haut = std::max<int32_t>(haut, i);
    if (std::fabs(float(y) - (base - float(i) * il)) < 0.25f * il) return 1;
  }
  // With no drawn line, or a point level with the note, no ledger line can be hit.
  if (bas > haut || y == yNote) return 0;
  // Ledger lines: those the note has, from the outermost drawn line out to the
  // note, whichever side of the note the mark lies.
  const float yBas = base - float(bas) * il, yHaut = base - float(haut) * il;
  // A note below the lowest line: ledger lines are tested one space apart from just under that
  // line down to the note.
  if (float(yNote) > yBas) {
    for (float l = yBas + il; l <= float(yNote) + 0.25f * il; l += il)
      if (std::fabs(float(y) - l) < 0.25f * il) return 1;
  } else if (float(yNote) < yHaut) {
    for (float l = yHaut - il; l >= float(yNote) - 0.25f * il; l -= il)
      if (std::fabs(float(y) - l) < 0.25f * il) return 1;
  }
  return 0;
}

// Near-note marks (positions below kPosMarkDessus) are moved half a space off any line they touch.
// Marks placed over or under the staff have dy reset to 0 and are then pushed clear of the chord.
void AjustePositionEffetPourEviterLesLignes(Portee** staff, const Signe* note, int32_t noteIndex, Mark* mark) {
  if (!staff || !note || !mark) return;
  const Metrique m(false, staff);
  const uint8_t p = mark->param1;
  if (p < kPosMarkDessus) {
    if (!EstCodeEvitantLignes(mark->code)) return;
    // Half a space in unzoomed units, at least 1.
    const int32_t h = std::max<int32_t>(1, m.DeZ(int32_t(m.Interligne())) / 2);
    const int32_t yNote = YRubanNote(staff, note, noteIndex);
    int32_t x = 0, y = yNote;
    PointMark(m, note, noteIndex, mark, false, &x, &y);
    // cote is 1 when the mark sits above the note, -1 below, 0 level with it.
    const int32_t cote = y > yNote ? -1 : y < yNote ? 1 : 0;  // upward away from the note
    int32_t a = 0;
    // Code 94 is kept at least half a space away from the note, on its own side.
    if (mark->code == 94) {
      a = SensDy(note, *mark, cote * h);
      if (std::abs(MarkDy(*mark)) < std::abs(a)) SetMarkDy(mark, a);
    }
    // On a line, the mark moves half a space further from the note. A mark level with the note
    // moves upward.
    if (IsEffectOnLigne(staff, note, noteIndex, mark, MarkDy(*mark))) {
      SetMarkDy(mark, MarkDy(*mark) + SensDy(note, *mark, (cote ? cote : 1) * h));
      return;
    }
    // Off the lines, dy goes back to a (0, or code 94's half space) whenever that trial is off the
    // lines too.
    if (!IsEffectOnLigne(staff, note, noteIndex, mark, a)) SetMarkDy(mark, a);
    return;
  }
  // Only marks over or under a standard staff take part in the clearing.
  if ((p != kPosMarkDessus && p != kPosMarkDessous) || EstTablature(staff)) return;
  SetMarkDy(mark, 0);
  const bool bas = QueueEnBas(note);
  // The ornament is turned to the stem direction before it is measured, since the two forms
  // differ.
  MuteOrnementsSelonSensTige(bas, mark);
  const int32_t yNote = YRubanNote(staff, note, noteIndex);
  int32_t x = 0, y = yNote;
  PointMark(m, note, noteIndex, mark, false, &x, &y);
  BigRect aire{};
  CalculeAireExacteMarkRuban(staff, mark, x, y, &aire, GetParamEffetIndexNote(staff, noteIndex));
  const int32_t il = int32_t(m.Interligne());
  // A mark over or under a chord clears all its heads and the stems, which
  // reach past the farthest head of their direction: the other voice's
  // stem too where two voices share the chord (a lower voice's fermata
  // over the staff stood on the upper voice's stem). A whole note (or a
  // longer one) has no stem to clear.
  const auto sansTige = [](const Signe& e) { return e.duree >= kDureeRonde; };
  int32_t yHaut = yNote, yBas = yNote;
  // The tips of the stems up and of the stems down.
  int32_t pointeHaut = yNote, pointeBas = yNote;
  // The note's own stem tip, extended to its beam when it is part of a beamed run.
  if (!sansTige(*note)) {
    if (bas) pointeBas = yNote + TigeSousBarre(m, staff, note, noteIndex, yNote);
    else pointeHaut = yNote - TigeSousBarre(m, staff, note, noteIndex, yNote);
  }
  {
    int32_t n = 0;
    const Signe* s = GetSignesPortee(staff, &n);
    if (s && noteIndex >= 0 && noteIndex < n) {
      // The chord's bounds come from kSigneAccordSuite on both sides, at most kMaxAccord records
      // from the note.
      int32_t a = noteIndex, b = noteIndex;
      while (a > 0 && noteIndex - a < kMaxAccord && (s[a - 1].flags & kSigneAccordSuite)) a--;
      while (b + 1 < n && b - noteIndex < kMaxAccord && (s[b].flags & kSigneAccordSuite)) b++;
      for (int32_t j = a; j <= b; j++) {
        s = GetSignesPortee(staff, &n);  // the conversions may refresh the list
        if (!s || j >= n) break;
        const Signe e = s[j];
        if (j == noteIndex || e.kind < 0) continue;
        const int32_t y = YRubanNote(staff, &e, j);
        yHaut = std::min(yHaut, y);
        yBas = std::max(yBas, y);
        if (sansTige(e)) continue;
        const int32_t l = m.Tige(&e, j);
        if (QueueEnBas(&e)) pointeBas = std::max(pointeBas, y + l);
        else pointeHaut = std::min(pointeHaut, y - l);
      }
    }
  }
  AutresVoix(m, staff, noteIndex, &yHaut, &yBas, &pointeHaut, &pointeBas);
  // Two spaces above the bottom line: the middle line decides whether the mark counts as over or
  // under.
  const int32_t milieu = m.LigneBas() - 2 * il;
  int32_t descente = 0;  // how far the point must move down
  // Under the staff, the box's top must sit a space below the lowest head and the lowest down-stem
  // tip. Example: yBas 150, pointeBas 180, il 6 gives a limit of 186, so a top at 170 must move
  // down 16.
  if (aire.top >= milieu) {
    const int32_t limite = std::max(yBas, pointeBas) + il;
    if (aire.top > limite) return;
    descente = limite - aire.top;
  } else {
    // Over the staff, the box's bottom must sit a space above the highest head and the highest
    // up-stem tip. descente then comes out negative, which moves the mark up.
    const int32_t limite = std::min(yHaut, pointeHaut) - il;
    if (aire.bottom < limite) return;
    descente = limite - aire.bottom;
  }
  // Stored dy is upward-positive, so a move down is stored negated and un-zoomed.
  SetMarkDy(mark, SensDy(note, *mark, -m.DeZ(descente)));
}

// Only stem-relative marks change. The first pair that holds the code sets column 0 for stem up or
// column 1 for stem down.
void MuteOrnementsSelonSensTige(bool stemDown, Mark* mark) {
  if (!mark || !IsMarkRelativeTige(*mark)) return;
  for (const auto& paire : kInverseOrnement)
    if (mark->code == paire[0] || mark->code == paire[1]) {
      mark->code = paire[stemDown ? 1 : 0];
      return;
    }
}

void MuteOrnementsSelonSensTigeRange(Portee** staff, int32_t first, int32_t last) {
  // Does nothing unless the global GMuteOrnements is set. The range is first to last, last
  // excluded, clamped to the note list.
  if (!etatPlacementMarks().GMuteOrnements || !staff) return;
  int32_t n = 0;
  Signe* notes = GetSignesPortee(staff, &n);
  if (!notes) return;
  last = std::min(last, n);
  for (int32_t i = std::max(first, 0); i < last; i++) {
    ParamEffet* e = GetParamEffetIndexNote(staff, i);
    if (!e || !e->marks) continue;
    const int32_t nm = GetNbMarks(e->marks);
    for (int32_t k = 0; k < nm; k++) {
      // The list may move while a mark's area is measured: found again each time.
      e = GetParamEffetIndexNote(staff, i);
      Mark* mk = reinterpret_cast<Mark*>(*e->marks) + k;
      // Works on a copy, and writes it back only if the note still has a mark at index k.
      Mark copie = *mk;
      MuteOrnementsSelonSensTige(QueueEnBas(&notes[i]), &copie);
      AjustePositionEffetPourEviterLesLignes(staff, &notes[i], i, &copie);
      e = GetParamEffetIndexNote(staff, i);
      if (e && e->marks && k < GetNbMarks(e->marks)) reinterpret_cast<Mark*>(*e->marks)[k] = copie;
      // The note list is fetched again after each mark, since measuring can move it.
      notes = GetSignesPortee(staff, &n);
    }
  }
}

// Gives the highest top and lowest bottom of a note's drawn marks, relative to the note's ribbon y
// and un-zoomed. With no marks, both results are 0.
void CalculeDeltaYMarks(Portee** staff, int32_t noteIndex, int16_t* top, int16_t* bottom, bool arpeges) {
  int32_t haut = 999, bas = 0;
  int32_t n = 0;
  const Signe* notes = staff ? GetSignesPortee(staff, &n) : nullptr;
  const ParamEffet* e = notes && noteIndex >= 0 && noteIndex < n ? GetParamEffetIndexNote(staff, noteIndex) : nullptr;
  if (e && e->marks) {
    const Signe note = notes[noteIndex];
    const Metrique m(false, staff);
    const bool invisibles = IsTraceEffetsInvisibles((*staff)->partition);
    const int32_t yNote = YRubanNote(staff, &note, noteIndex);
    const int32_t nm = GetNbMarks(e->marks);
    for (int32_t k = 0; k < nm; k++) {
      e = GetParamEffetIndexNote(staff, noteIndex);
      const Mark mk = reinterpret_cast<const Mark*>(*e->marks)[k];
      // Invisible marks count only when IsTraceEffetsInvisibles allows them. Arpeggio marks count
      // only when asked.
      if ((mk.invisible && !invisibles) || !IsMarkTracee(mk, e, false)) continue;
      if (!arpeges && (mk.code == kMarkArpege || mk.code == kMarkNonArpege)) continue;
      int32_t x = 0, y = yNote;
      PointMark(m, &note, noteIndex, &mk, false, &x, &y);
      BigRect aire{};
      // The box is measured from a copy of the effects record, taken after the record is fetched
      // again.
      const ParamEffet copie = *e;
      CalculeAireExacteMarkRuban(staff, &mk, x, y, &aire, &copie);
      haut = std::min(haut, aire.top - yNote);
      bas = std::max(bas, aire.bottom - yNote);
    }
  }
  // The sentinel is tested before the conversion: a converted 999 is no longer 999.
  Partition** score = staff ? (*staff)->partition : nullptr;
  const int32_t h = haut == 999 ? 0 : score ? DeZoomRuban(score, haut) : haut;
  const int32_t b = score ? DeZoomRuban(score, bas) : bas;
  // Both results are clamped into int16_t range.
  if (top) *top = int16_t(std::clamp<int32_t>(h, INT16_MIN, INT16_MAX));
  if (bottom) *bottom = int16_t(std::clamp<int32_t>(b, INT16_MIN, INT16_MAX));
}

// Screen mode 0 shows invisible marks. Mode 1 shows them only when the score's document has
// marques set. Any other mode, or no score, hides them.
bool IsTraceEffetsInvisibles(Partition** score) {
  if (!score) return false;
  const int32_t mode = GetModeEcran(score);
  if (mode == 0) return true;
  if (mode != 1) return false;
  const Document* doc = (*score)->document;
  return doc && doc->marques != 0;
}
