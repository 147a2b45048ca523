/*
 * Draws ghost rests according to the staff's mode. Line mode draws a grey-patterned line between
 * two wedges across the rest's width. A rest that fills its bar, cut bars included, is drawn as
 * one whole-bar glyph or as ordinary rests. In partial mode, other ghost rests are drawn as
 * ordinary rests through TraceSilenceFantomeCommeSilence. Nothing is drawn when printing. The two
 * y conversions place grace notes from the staff's base note at a tick, spelled at the graced
 * note's tick kept in thread state, and place tablature notes half a string toward the stem.
 */
#include "notation/SilencesFantomes.h"

#include <algorithm>

#include "model/Alterations.h"
#include "model/CvtTemps.h"
#include "model/DonneesMiseEnPage.h"
#include "model/DonneesTablature.h"
#include "model/ModeAffichage.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/Signe.h"
#include "model/TabEltMesure.h"
#include "model/TablaturePortee.h"
#include "model/Tonalite.h"
#include "notation/Silences.h"
#include "platform/QuickDraw.h"
#include "system/Couleurs.h"
#include "system/DonneesModeGraphique.h"
#include "system/Resolution.h"
#include "text/Fontes.h"

namespace {

int16_t S16(int32_t v) { return int16_t(std::clamp<int32_t>(v, -32767, 32767)); }

constexpr int16_t kCouleurGrise = 247;

float Interligne(Portee** staff) { return (*staff)->interligne > 0.0f ? (*staff)->interligne : 6.0f; }

void CouleurPortee(Portee** staff) { SetForeColor((*staff)->modeGrise == 1 ? kCouleurGrise : (*staff)->couleur); }

// A wedge of `n` columns from (x, y), each one pixel further (dx) and one
// higher, 1 + 2i pixels high.
void Coin(int32_t x, int32_t y, int32_t n, int32_t dx) {
  // Each column is a zero-length line drawn with a pen 1 + 2i pixels tall; a dx of -1 mirrors the
  // wedge for the line's far end.
  for (int32_t i = 0; i < n; i++) {
    PenSize(1, S16(1 + 2 * i));
    MoveTo(S16(x + dx * i), S16(y - i));
    LineTo(S16(x + dx * i), S16(y - i));
  }
}

int32_t DebutSigne(Portee** staff, const Signe* signs, int32_t index) {
  // A negative stored start means none was stored, so the tick is computed from the index.
  return signs[index].debut >= 0 ? signs[index].debut : CvtIndexNoteEnTemps(staff, index);
}

}  // namespace

void TraceSilenceFantomeAtPos(Portee** staff, int16_t x, int16_t y, const Signe* signs, int32_t index, int16_t bar,
                              const RGBColor* colour) {
  if (!staff || !signs || !(*staff)->partition) return;
  Partition** score = (*staff)->partition;
  int32_t n = 0;
  GetSignesPortee(staff, &n);
  if (index < 0 || index >= n) return;
  const int32_t t = DebutSigne(staff, signs, index);
  // When printing, no ghost rest is drawn; only the staff colour is set.
  if ((*score)->impressionEnCours) {
    CouleurPortee(staff);
    return;
  }
  const uint8_t mode = (*staff)->modeSilencesFantomes;
  if (mode == kSilencesFantomesAucun) return;
  const float il = Interligne(staff);
  if (mode == kSilencesFantomesLigne) {
    int32_t fin;
    // In Zorodava mode the end is the bar's usable width scaled by what is left of the bar's scale
    // after the rest's position. Scale 8, position 2 and width 400 give x + 300. A scale of 0
    // leaves the end at x.
    if (IsModeZorodava(score, staff)) {
      const Handle table = GetTabEltMesureEcran(score);
      const TabEltMesure* rows = GetLignesTabElt(table);
      const int32_t u = rows && bar >= 0 && bar < GetNbLignesTabElt(table) ? int32_t(rows[bar].echelleZorodava) : 0;
      const int32_t w = CvtMesureEnTailleUtileMesureEcran(score, bar);
      fin = u ? x + int32_t(int64_t(w) * (u - signs[index].posZorodava) / u) : x;
    } else {
      fin = x + CvtDureeEnPixelEcranDansMesure(score, signs[index].duree, bar);
    }
    const int32_t z5 = Zoom(5);
    // The line is at least 10 zoomed units long, which holds both wedges of Zoom(5) columns.
    fin = std::max(fin, x + Zoom(10));
    const int32_t yy = int32_t(float(y) + il / 2.0f);
    if (colour) RGBForeColor(colour);
    // The wedges open the line at x and close it at fin; the middle is drawn in the grey pattern
    // and black is restored before the closing wedge.
    Coin(x, yy, z5, 1);
    FixeEpaisseurCouleur(-1, 2, 72, -1);
    Pattern gris;
    GetQDGlobalsGray(&gris);
    PenPat(&gris);
    MoveTo(S16(x + z5), S16(yy));
    LineTo(S16(fin - z5), S16(yy));
    Pattern noir;
    GetQDGlobalsBlack(&noir);
    PenPat(&noir);
    Coin(fin, yy, z5, -1);
    // Pen size and staff colour are put back for the next drawing.
    PenSize(1, 1);
    CouleurPortee(staff);
    return;
  }
  // Past line mode, greyed staves, bars with no visible background, and staves other than standard
  // or tablature draw nothing.
  if ((*staff)->modeGrise == 1 || !CvtMesureEnFondVisible(staff, bar) ||
      ((*staff)->type != kTypePorteeStandard && (*staff)->type != kTypePorteeTablature))
    return;
  // The length drawn: a ghost rest over bars cut across systems is drawn once,
  // with the ghost rests that go on in the cut bars after it.
  const bool precedenteCoupee = bar > 0 && IsMesureDecoupee(score, bar - 1);
  int32_t d = signs[index].duree;
  // After a cut bar whose ghost rest came just before, this rest was already drawn with that one,
  // so d drops to 0. Inside a cut bar, the following ghost rests are summed while their bars stay
  // cut.
  if (precedenteCoupee && index > 0 && signs[index - 1].kind == kSigneSilenceFantome) {
    d = 0;
  } else if (IsMesureDecoupee(score, bar)) {
    int64_t somme = d;
    int16_t b = bar;
    for (int32_t j = index + 1; j < n && signs[j].kind == kSigneSilenceFantome && IsMesureDecoupee(score, b); j++) {
      somme += signs[j].duree;
      b = CvtTempsEnMesure(score, DebutSigne(staff, signs, j));
    }
    d = int32_t(std::min<int64_t>(somme, INT32_MAX));
  }
  // b is the span of the cut bars, but only for a rest that starts a bar not preceded by a cut
  // one; d == b then means the rest fills the bar.
  const int32_t b = !precedenteCoupee && t == CvtMesureEnTemps(score, bar) ? DureeMesuresDecoupees(score, bar) : 0;
  if (d <= 0) return;
  const int16_t unite = (*staff)->aspect.tailleUnite > 0 ? (*staff)->aspect.tailleUnite : int16_t(72);
  TextFontMusicale(staff, S16(int32_t(unite) * signs[index].taille / 100));
  if (colour) RGBForeColor(colour);
  // A rest that does not fill the bar span is drawn as ordinary rests in partial mode only; other
  // modes draw nothing.
  if (d != b) {
    if (mode == kSilencesFantomesPartiels) TraceSilenceFantomeCommeSilence(staff, t, x, y, d);
    return;
  }
  if ((*staff)->pauseCentree)
    x = S16(CvtMesureEnPixelEcran(score, bar) - CvtMesureEnMargeGaucheMesureEcran(score, bar) +
            CvtMesureEnTailleEcranClePixel(score, bar) / 2 + CvtMesureDecoupeeEnPixelEcran(score, bar) / 2);
  DivisionTemporelle div;
  CvtMesureEnDivisionTemporelle(score, bar, &div);
  // The bar's nominal length with a whole at 161280 ticks: 3/4 gives 120960, and a zero
  // denominator gives 0.
  const int32_t theorique = div.denominateur > 0 ? int32_t(int64_t(div.numerateur) * 161280 / div.denominateur) : 0;
  // With whole-bar rests on, a rest of exactly the nominal length is one glyph; any other filling
  // span is split into ordinary rests.
  if ((*staff)->pauseMesureEntiere && d == theorique) {
    MoveTo(x, S16(y + 1));
    DrawCharMusical(183);
  } else {
    TraceSilenceFantomeCommeSilence(staff, t, x, y, d);
  }
}

int16_t Note2EcrGraceNotes(Portee** staff, int32_t time, int32_t, const Signe* sign, uint8_t* accidental) {
  int16_t step = 0;
  uint8_t shown = kAlterationAucune;
  // Step and accidental are spelled at the tick of the note the graces belong to, read from thread
  // state; the accidental is returned even when there is no staff.
  CalcPosAlterationGraceNote(staff, sign, etatSilencesFantomes().positionNoteGraced, &step, &shown);
  if (accidental) *accidental = shown;
  if (!staff) return 0;
  static const int8_t kDemiTon2NoteStd[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
  const int16_t B = CvtTempsEnNoteDeBase(staff, time);
  // B becomes a table index from 0 to 11 plus seven per twelve, using floor division for
  // negatives. B = -1 gives 6 - 7 = -1, and B = 14 gives 1 + 7 = 8.
  const int32_t D = kDemiTon2NoteStd[((B % 12) + 12) % 12] + 7 * (B >= 0 ? B / 12 : -((-B + 11) / 12));
  const float bas = float((*staff)->rect.top + (*staff)->decalageLigneBas);
  // y is the bottom line's offset plus half a line spacing for each unit of D over the step, so
  // higher steps give smaller y.
  return S16(int32_t(bas + Interligne(staff) / 2.0f * float(D - step)));
}

int16_t Note2EcrTablatureAssociee(Portee** staff, int32_t, int32_t, const Signe* sign, uint8_t* accidental) {
  if (accidental) *accidental = kAlterationAucune;
  if (!staff || !sign) return 0;
  Tablature** tab = GetTablature(staff);
  // An accordion writes rows and directions, not strings: the stem stands
  // half a line spacing off the middle of the note's line space.
  if (tab && (*tab)->kind == kTablatureAccordeon && (*tab)->vecteurs.CvtNoteToEcr) {
    const float il = (*tab)->interligne;
    uint8_t flags = 0;
    const float y = float((*tab)->vecteurs.CvtNoteToEcr(staff, 0, -1, sign, &flags));
    return S16(int32_t(y + ((sign->flags & kSigneQueueEnBas) ? 0.5f : -0.5f) * il));
  }
  // Other tablatures count strings from the staff top plus the zoomed base line.
  const float origine = float((*staff)->rect.top + (tab ? (*tab)->ligneBaseZoom : 0));
  // The strings are the record's line spacing apart (an interline before
  // the record has measured them).
  const float ecart = tab && (*tab)->interligne > 0.0f ? (*tab)->interligne : Interligne(staff);
  // Half a string toward the stem: string 2 with a stem up at a spacing of 6 gives origin + 9.
  const float corde = float(sign->tablatureCorde) + ((sign->flags & kSigneQueueEnBas) ? 0.5f : -0.5f);
  return S16(int32_t(origine + corde * ecart));
}
