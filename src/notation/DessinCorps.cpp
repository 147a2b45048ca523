/*
 * Draws one note head or one rest for a chord piece, and grows per-thread extents of what it
 * places. RazExtremitesGrace sets the minimums to INT32_MAX and the maximums to INT32_MIN, so the
 * next TraceCorps calls grow them from nothing. TraceCorps grows them even when drawFlag is 0. A
 * rest gets a glyph chosen by its value, with an optional ledger line, parentheses and dots. A
 * head gets ledger lines walked toward the staff, its shape with any fill override and
 * parentheses, and the spot for its dots is stored in the piece.
 */
#include "notation/DessinCorps.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "model/CvtTemps.h"
#include "model/ModeAffichage.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/Signe.h"
#include "notation/FormesCorps.h"
#include "notation/Silences.h"
#include "notation/ValeursNotes.h"
#include "platform/QuickDraw.h"
#include "system/Couleurs.h"
#include "system/DonneesModeGraphique.h"
#include "system/Resolution.h"
#include "text/Fontes.h"

void RazExtremitesGrace() {
  auto& eDessinCorps = etatDessinCorps();
  eDessinCorps.XMinTraceGrace = eDessinCorps.YMinTraceGrace = INT32_MAX;
  eDessinCorps.XMaxTraceGrace = eDessinCorps.YMaxTraceGrace = INT32_MIN;
}

namespace {

int16_t S16(int32_t v) { return int16_t(std::clamp<int32_t>(v, -32767, 32767)); }
int16_t T16(float v) { return int16_t(std::clamp(v, -32767.0f, 32767.0f)); }

// The ledger-line pen, 1/288 inch at the destination resolution.
float EpaisseurLigneSup(const EtatDonneesModeGraphique& eDonneesModeGraphique) {
  // With slot 57 at 4 and a destination of 576 dpi, the pen is 8 pixels.
  return float(eDonneesModeGraphique.GModeGraphique.slot[57]) * float(GetDpiDest()) / 288.0f;
}

// Rests are drawn on the largest of these values not above their own.
int32_t ValeurSilence(int32_t base) {
  // Each value halves the one before. A base between two steps takes the lower one (60000 gives
  // 40320), and anything under 315 gives 315.
  static const int32_t valeurs[] = {645120, 322560, 161280, 80640, 40320, 20160, 10080, 5040, 2520, 1260, 630, 315};
  for (int32_t v : valeurs)
    if (base >= v) return v;
  return 315;
}

void Points(const EtatDonneesModeGraphique& eDonneesModeGraphique, Portee** staff, int16_t taille, int16_t dots,
            float leve, int16_t dotDx, int16_t dotDy) {
  const int16_t unite = (*staff)->aspect.tailleUnite > 0 ? (*staff)->aspect.tailleUnite : int16_t(72);
  // Slot 10 is a percentage of the dot font; at 100, 0 or below, the current font stays.
  if (eDonneesModeGraphique.GModeGraphique.slot[10] != 100 && eDonneesModeGraphique.GModeGraphique.slot[10] > 0)
    TextFontMusicale(staff, S16(int32_t(unite) * taille / 100 * eDonneesModeGraphique.GModeGraphique.slot[10] / 100));
  // The pen moves by slots 6 and 9, zoomed and divided by 6, then rises by leve, then shifts by
  // the caller's dot offset.
  Move(S16(Zoom(eDonneesModeGraphique.GModeGraphique.slot[6]) / 6),
       S16(Zoom(eDonneesModeGraphique.GModeGraphique.slot[9]) / 6));
  Move(0, T16(-leve));
  Move(S16(Zoom(dotDx)), S16(Zoom(dotDy)));
  for (int i = 0; i < dots; i++) {
    // Each dot is glyph 46, followed by a zoomed step of slot 7 divided by 6.
    DrawCharMusical(46);
    Move(S16(Zoom(eDonneesModeGraphique.GModeGraphique.slot[7]) / 6), 0);
  }
}

}  // namespace

int16_t TraceCorps(Portee** staff, int16_t bar, int16_t x, int16_t y, NotePossible* piece, uint8_t accidental,
                   uint8_t shifted, uint8_t drawFlag, int16_t pitch, int16_t sizePercent, int16_t shape,
                   uint8_t direction, uint8_t dotsBelow, uint8_t barRest, int16_t* accidentalX, int16_t dotDx,
                   int16_t dotDy, uint8_t parentheses) {
  auto& eDessinCorps = etatDessinCorps();
  auto& eDonneesModeGraphique = etatDonneesModeGraphique();
  if (!staff || !piece) return x;
  // The fill bits are kept apart so that shape holds only the bare head code.
  const int16_t remplissage = int16_t(shape & (kFormeCorpsCreux | kFormeCorpsPlein));
  shape = int16_t(shape & ~(kFormeCorpsCreux | kFormeCorpsPlein));
  const int16_t unite = (*staff)->aspect.tailleUnite > 0 ? (*staff)->aspect.tailleUnite : int16_t(72);
  TextFontMusicale(staff, S16(int32_t(unite) * sizePercent / 100));
  const int16_t largeur = piece->largeurTete ? piece->largeurTete : (*staff)->largeurTete;
  // A shifted head with an accidental counts its full width in the right extent.
  const int32_t droite = shifted && accidental != kAlterationAucune ? x + largeur : x;
  eDessinCorps.XMinTraceGrace = std::min<int32_t>(eDessinCorps.XMinTraceGrace, x);
  eDessinCorps.XMaxTraceGrace = std::max<int32_t>(eDessinCorps.XMaxTraceGrace, droite);
  eDessinCorps.YMinTraceGrace = std::min<int32_t>(eDessinCorps.YMinTraceGrace, y);
  eDessinCorps.YMaxTraceGrace = std::max<int32_t>(eDessinCorps.YMaxTraceGrace, y);
  if (!drawFlag) return x;
  // A staff never prepared still draws at the standard spacing.
  const float il = (*staff)->interligne > 0.0f ? (*staff)->interligne : 6.0f;
  const float ref = float((*staff)->rect.top + (*staff)->decalageLigneBas);
  // k counts half-spaces from the reference line, and even k lies on a line. With il 6 and y 9
  // pixels above ref, k is -3, a space.
  const int32_t k = int32_t(std::lround((float(y) - ref) / (il / 2.0f)));
  const bool surLigne = k % 2 == 0;

  if (pitch < 0) {
    // A piece with base -1 draws only the special sign, placed from the bar's screen x less its
    // left margin, less Zoom(7), plus half the bar's width.
    if (piece->base == -1) {
      if (pitch == kSigneSpecial) {
        Partition** score = (*staff)->partition;
        if (score) {
          const int32_t bx = CvtMesureEnPixelEcran(score, bar) - CvtMesureEnMargeGaucheMesureEcran(score, bar) -
                             Zoom(7) + CvtMesureEnTaillePixelEcran(score, bar) / 2;
          MoveTo(S16(bx), S16(y + 1));
          DrawCharMusical(212);
        }
      }
      return x;
    }
    if ((*staff)->cacheSilences) return x;
    // A rest on a line lifts its dots half a space into the space above.
    float leve = surLigne ? il / 2.0f : 0.0f;
    const int32_t valeur = ValeurSilence(piece->base);
    int32_t v = 0;
    uint8_t glyphe = 0;
    // barRest forces the whole-rest glyph whatever the value.
    bool composite = false, ronde = barRest != 0, longue = false;
    if (!barRest) {
      switch (valeur) {
        case 645120:
          // The long's rest: the breve's block, a space deeper below it.
          longue = true;
          [[fallthrough]];
        case 322560:
          glyphe = 208;
          v = int32_t(-il / 2.0f);
          // The pen ends half a space up: the dot stays in the block's space.
          leve -= il / 2.0f;
          break;
        case 161280: ronde = true; break;
        case 80640: glyphe = 238; break;
        case 40320: glyphe = eDonneesModeGraphique.GModeGraphique.drapeaux[2] ? 213 : 206; break;
        case 20160:
          glyphe = 228;
          v = int32_t(-il / 2.0f);
          leve -= il / 2.0f;
          break;
        case 10080: glyphe = 197; break;
        case 5040: glyphe = 168; break;
        case 2520: glyphe = 244; break;
        // Values of 1260 and below are built by TraceSilenceComposite.
        default: composite = true; break;
      }
    }
    if (ronde) {
      glyphe = 183;
      // With font size 24 and il 6, v is int(2.16 - 6) = -3.
      v = int32_t(0.09f * float(GetCurrentSizeFonteMusicale()) - il);
    }
    // Half and whole rests off the staff lines get a ledger line of their own.
    if (ronde || valeur == 80640) {
      bool surPortee = false;
      // "On the staff" means within one pixel of one of the five lines at ref, ref-il … ref-4·il.
      for (int j = 0; j <= 4; j++)
        if (std::fabs(float(y) - (ref - float(j) * il)) <= 1.0f) surPortee = true;
      if (!surPortee)
        TraceLigneHorizontale(staff, S16(x - Zoom(2)), float(y), S16(Zoom(12)),
                              EpaisseurLigneSup(eDonneesModeGraphique),
                              float(eDonneesModeGraphique.GModeGraphique.slot[57]), -1);
    }
    // The parentheses sit il·sizePercent/100 below y: il 6 at 100 % gives 6 pixels.
    const float yParenthese = float(y) + il * 0.01f * float(sizePercent);
    if (parentheses) {
      MoveTo(S16(x - CharWidthCaractereMusical(40)), T16(yParenthese));
      DrawCharMusical(40);
    }
    if (composite) {
      MoveTo(x, S16(y + 1));
      TraceSilenceComposite(valeur);
    } else {
      if (longue) {
        // The long draws the block an interline lower first, then draws it again at the breve's
        // place.
        MoveTo(x, S16(y + v + int32_t(il) + 1));
        DrawCharMusical(glyphe);
      }
      MoveTo(x, S16(y + v + 1));
      DrawCharMusical(glyphe);
    }
    Point fin;
    // The closing parenthesis goes where the glyph left the pen, and the pen returns there so the
    // dots follow the rest.
    GetPen(&fin);
    if (parentheses) {
      MoveTo(fin.h, T16(yParenthese));
      DrawCharMusical(41);
      MoveTo(fin.h, fin.v);
    }
    if (!ronde || !barRest) {
      if (piece->points > 0 && !barRest)
        Points(eDonneesModeGraphique, staff, sizePercent, piece->points, leve, dotDx, dotDy);
    }
    return x;
  }

  // A head: its ledger lines first.
  float leve;
  // leve > 0 raises the dots. On a line they go half a space up, or half down with dotsBelow; in a
  // space they stay, or go a whole space down.
  if (surLigne) leve = dotsBelow ? -il / 2.0f : il / 2.0f;
  else leve = dotsBelow ? -il : 0.0f;
  const int16_t e = (*staff)->extensionLigneSup;
  // An extension of 0 draws no ledger lines.
  if (e != 0) {
    const int32_t ep = std::max(Zoom(e), Zoom(1));
    const int32_t debut = shape == 14 ? x + Zoom(3) : x - ep;
    int32_t longueur = largeur + 2 * ep;
    // Breve and whole heads lengthen the line by five sixths or a third of the head width: width
    // 12 adds 10 or 4.
    if (piece->base == 322560) longueur += largeur * 5 / 6;
    else if (piece->base == 161280) longueur += largeur / 3;
    const float lignes = (ref - float(y)) / il;
    // A head in a space takes the line on its far side from the staff's
    // visible lines: a head just under a one-line staff's line needs none.
    const float milieu = float((*staff)->premiereLigneVisible + (*staff)->derniereLigneVisible) / 2.0f;
    // The 0.2 tolerance snaps a head in a space to the line nearer the staff. With milieu 2,
    // lignes 6.5 gives 6 and lignes -1.5 gives -1.
    int32_t p =
        lignes >= std::max(0.0f, milieu) ? int32_t(std::floor(lignes + 0.2f)) : int32_t(std::ceil(lignes - 0.2f));
    // No note is more than a few dozen lines off its staff.
    p = std::clamp(p, -64, 64);
    const int32_t pas = p > 2 ? -1 : 1;
    for (int n = 0; n < 70 && !IsAfficheLignePortee(staff, int16_t(p)); n++) {
      TraceLigneHorizontale(staff, S16(debut), ref - float(p) * il, S16(longueur),
                            EpaisseurLigneSup(eDonneesModeGraphique),
                            float(eDonneesModeGraphique.GModeGraphique.slot[57]), -1);
      if (p == 2) break;
      p += pas;
    }
  }
  // 0 means no accidental; with parentheses, the accidental's x moves left by the parenthesis
  // width.
  int16_t xAlteration = accidental == kAlterationAucune ? int16_t(0) : x;
  ResetForeColor();
  if (parentheses) {
    const int16_t w = CharWidthCaractereMusical(40);
    if (xAlteration) xAlteration = S16(xAlteration - w);
    MoveTo(S16(x - w), S16(y + 1));
    DrawCharMusical(40);
  }
  // A stated fill draws the head of the value that has it: a hollow quarter
  // takes a half note's head, a filled half a quarter's.
  int32_t valeurTete = piece->base;
  if ((remplissage & kFormeCorpsCreux) && valeurTete < 80640) valeurTete = 80640;
  else if ((remplissage & kFormeCorpsPlein) && (valeurTete == 80640 || valeurTete == 161280)) valeurTete = 40320;
  TraceFormeCorps(staff, shape, valeurTete, direction, sizePercent, x, S16(y + 1));
  if (parentheses) DrawCharMusical(41);
  if (accidentalX) *accidentalX = xAlteration;
  if (piece->points > 0) {
    // The pen stands after the head (and its parenthesis). Slot 5, zoomed and divided by 6, steps
    // right, and leve lifts; the dots' start is only stored, not drawn.
    Move(S16(Zoom(eDonneesModeGraphique.GModeGraphique.slot[5]) / 6), T16(-leve));
    Point pen;
    GetPen(&pen);
    piece->xPoints = S16(pen.h + Zoom(dotDx));
    piece->yPoints = S16(pen.v + Zoom(dotDy));
  }
  // Every path returns x unchanged.
  return x;
}
