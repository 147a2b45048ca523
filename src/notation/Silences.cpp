/*
 * Draws rests, and splits a rest's duration into a series of rests that follows the score's beat
 * groups. CvtDureeNoteEnListeSilences walks forward from a start tick. At each step it picks one
 * rest from the group that tick falls in, and it returns the durations in a handle.
 * TraceSilenceFantomeCommeSilence draws that list, placing each rest at its own tick's screen x,
 * shifted so that the first rest lands at the given x. TraceSilence draws one duration as glyphs,
 * with dots and tuplet digits, and leaves the port in the standard font.
 */
#include "notation/Silences.h"

#include <algorithm>
#include <vector>

#include "model/CvtTemps.h"
#include "model/Document.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/Signe.h"
#include "model/TabEltMesure.h"
#include "notation/AffichePortee.h"
#include "notation/FormesCorps.h"
#include "notation/ValeursNotes.h"
#include "platform/Memory.h"
#include "platform/QuickDraw.h"
#include "system/DonneesModeGraphique.h"
#include "system/Resolution.h"
#include "text/Fontes.h"

namespace {

// Saturates rather than wraps, so far-off coordinates clip; -32768 is never produced.
int16_t S16(int32_t v) { return int16_t(std::clamp<int32_t>(v, -32767, 32767)); }

// Digits of a rest's tuplet, 2 to 9; any other count draws a tilde.
uint8_t ChiffreSilence(int n) {
  static const uint8_t chiffres[8] = {170, 163, 162, 176, 164, 166, 165, 187};
  return n >= 2 && n <= 9 ? chiffres[n - 2] : 126;
}

// The smallest rest value that a beat split goes down to; what is left below
// it is one rest of its own, so that a duration of odd ticks ends.
constexpr int32_t kPlusPetitSilence = 315;

// The first tick of the beat group after the one holding tick.
int32_t FinGroupe(Partition** score, int32_t tick) {
  const int32_t g = CvtTempsEnNumGroupeAccroche(score, tick);
  return CvtNumGroupeAccrocheEnTemps(score, g + 1);
}

// True when d is four wholes (645120) or one of its halvings down to 315. The loop stops after 315
// because 315 is odd. 40320 passes; 30240 does not.
bool EstPuissanceDeQuatreRondes(int32_t d) {
  for (int32_t v = 645120; v > 0; v /= 2) {
    if (v == d) return true;
    if (v % 2) break;
  }
  return false;
}

// The smallest piece of the split of d into halvings of a whole.
int32_t PlusPetitePuissance(int32_t d) {
  // Pieces are taken largest first, each the biggest halving of a whole not over what is left;
  // below 315 the remainder itself is the last piece. 60480 splits as 40320 then 20160 and returns
  // 20160; 100 returns 100; a d of 0 or less comes back unchanged.
  int32_t v = 161280, dernier = d;
  while (d > 0) {
    while (v > d && v > kPlusPetitSilence) v /= 2;
    if (v > d) {
      dernier = d;
      break;
    }
    dernier = v;
    d -= v;
  }
  return dernier;
}

}  // namespace

void TraceSilenceComposite(int32_t duration) {
  // The glyph is stacked five times, or six under 1260 ticks. After each copy the pen moves back 5
  // and up 6 zoomed units.
  const int n = duration < 1260 ? 6 : 5;
  for (int i = 0; i < n; i++) {
    DrawCharMusical(228);
    Move(S16(Zoom(-5)), S16(Zoom(-6)));
  }
}

void TraceSilence(int16_t x, int16_t y, int32_t duration, float interline) {
  // An unset spacing falls back to that of a staff at 72 units.
  if (interline <= 0.0f) interline = float(Zoom(72)) / 12.0f;
  MoveTo(x, S16(y + Zoom(1)));
  int32_t reste = duration;
  // A remainder of 630 ticks or less is left undrawn.
  while (reste > 630) {
    NotePossible p;
    CalculeNotePossible(reste, reste, nullptr, kDivisionSimple, &p, kSigneSilence);
    // When nothing can be written, the loop stops rather than spinning.
    if (p.dureeEcrite <= 0) break;
    // The low nibble holds the tuplet count; its digit is drawn 20 zoomed units up and the pen is
    // put back.
    const int n = p.octetDivision & 0xF;
    if (n >= 2) {
      Point pen;
      GetPen(&pen);
      Move(0, S16(-Zoom(20)));
      DrawCharMusical(ChiffreSilence(n));
      MoveTo(pen.h, pen.v);
    }
    const int32_t v = p.base;
    // The base value picks the glyph; from two wholes (322560) up, it is drawn half a line spacing
    // higher.
    if (v >= 322560) {
      const int16_t demi = int16_t(0.5f * interline);
      Move(0, int16_t(-demi));
      DrawCharMusical(208);
      Move(0, demi);
    } else if (v >= 161280) {
      DrawCharMusical(183);
    } else if (v >= 80640) {
      DrawCharMusical(238);
    } else if (v >= 40320) {
      DrawCharMusical(206);
    } else if (v >= 20160) {
      DrawCharMusical(228);
    } else if (v >= 10080) {
      DrawCharMusical(197);
    } else if (v >= 5040) {
      DrawCharMusical(168);
    } else if (v >= 2520) {
      DrawCharMusical(244);
    } else {
      TraceSilenceComposite(v);
    }
    for (int i = 0; i < p.points; i++) {
      DrawCharMusical(46);
      // Each dot is followed by a gap taken from the graphics mode's setting, zoomed and divided
      // by 6.
      Move(S16(Zoom(etatDonneesModeGraphique().GModeGraphique.slot[7]) / 6), 0);
    }
    // The written duration, dots and tuplet included, is subtracted, so each pass draws one
    // written value.
    reste -= p.dureeEcrite;
  }
  // The port ends in the standard font at size 0, whatever it held on entry.
  TextSize(0);
  TextFont(GetStdFont());
}

Handle CvtDureeNoteEnListeSilences(Portee** staff, int32_t startTick, int32_t duration) {
  // A null staff gives no handle; a null score or a duration of 0 or less gives an empty one.
  if (!staff) return nullptr;
  Partition** score = (*staff)->partition;
  std::vector<int32_t> silences;
  int64_t t = startTick;
  int32_t reste = std::max(duration, 0);
  while (reste > 0 && score) {
    const int32_t debut = CvtNumGroupeAccrocheEnTemps(score, CvtTempsEnNumGroupeAccroche(score, int32_t(t)));
    const int32_t fin = FinGroupe(score, int32_t(t));
    const int32_t longueur = fin - debut;
    int32_t silence;
    if (longueur <= 0 || fin <= t) {
      // No beat group to follow: halvings of what is left.
      silence = PlusPetitePuissance(reste);
    } else {
      const int32_t d = int32_t(std::min<int64_t>(reste, fin - t));
      // A group entered midway, or one the rest ends inside, gives only the smallest halving piece
      // of that part. For example, 60480 left before the group end gives 20160 now and 40320 on
      // the next pass.
      if (d < longueur) {
        silence = PlusPetitePuissance(d);
      } else {
        int64_t etendue = longueur;
        DivisionTemporelle div;
        CvtMesureEnDivisionTemporelle(score, CvtTempsEnMesure(score, int32_t(t)), &div);
        const int16_t num = div.numerateur;
        // Unless the numerator divides by 3, 5 or 7, the span grows group by group until it
        // reaches the rest or the group ends stop advancing.
        if (num % 3 != 0 && num % 5 != 0 && num % 7 != 0) {
          while (etendue < reste) {
            const int32_t suivante = FinGroupe(score, int32_t(t + etendue));
            if (suivante <= t + etendue) break;
            etendue = suivante - t;
          }
        }
        // One rest covers the span only when the span equals the rest exactly and is a halving of
        // four wholes. With groups of 40320, a rest of 161280 from a bar's start in 4/4 is one
        // rest, while 120960 in 3/4 gives three rests of 40320.
        silence = reste == etendue && EstPuissanceDeQuatreRondes(reste) ? reste : longueur;
      }
    }
    // Each rest is at least 1, so the loop always advances, and at most reste, so the list never
    // runs past the duration.
    silence = std::clamp(silence, 1, reste);
    silences.push_back(silence);
    t += silence;
    reste -= silence;
  }
  // The caller disposes of the handle; a failed allocation gives null.
  Handle h = NewHandle(Size(silences.size() * sizeof(int32_t)));
  if (!h) return nullptr;
  std::copy(silences.begin(), silences.end(), reinterpret_cast<int32_t*>(*h));
  return h;
}

void TraceSilenceFantomeCommeSilence(Portee** staff, int32_t startTick, int16_t x, int16_t y, int32_t duration) {
  // Needs a staff, its score and that score's document.
  if (!staff || !(*staff)->partition || !(*(*staff)->partition)->document) return;
  Document* doc = (*(*staff)->partition)->document;
  CGrafPtr port = nullptr;
  GetPort(&port);
  if (!port) return;
  // The font, size, face and colour are saved and set again before every rest, because
  // TraceSilence resets the font.
  const int16_t police = port->txFont, taille = port->txSize;
  const uint8_t face = port->txFace;
  RGBColor couleur;
  GetForeColor(&couleur);
  // The shift between x and startTick's screen position; it is added to each rest's own tick
  // position.
  const int32_t decalage = x - CvtTempsEnPosEcr(doc, startTick);
  Handle liste = CvtDureeNoteEnListeSilences(staff, startTick, duration);
  if (!liste) return;
  const int32_t n = GetHandleSize(liste) / int32_t(sizeof(int32_t));
  int64_t t = startTick;
  for (int32_t i = 0; i < n; i++) {
    const int32_t d = reinterpret_cast<int32_t*>(*liste)[i];
    TextFont(police);
    TextSize(taille);
    TextFace(face);
    RGBForeColor(&couleur);
    TraceSilence(S16(CvtTempsEnPosEcr(doc, int32_t(t)) + decalage), y, d, (*staff)->interligne);
    t += d;
  }
  DisposeHandle(liste);
}
