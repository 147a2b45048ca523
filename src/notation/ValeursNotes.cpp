/*
 * Beams for note stems. AjouteQueue fills the per-request stem table one stem at a time, keeping
 * the smallest beam count in the table and the current half-beat split mode. GetBeamLeftRight
 * reads that table to decide how many beams a stem carries towards its left and right neighbours,
 * so the stems must be added first. PrepareTraceBarres sets the pen for beams, and TraceBarres
 * draws a stack of parallel beams, antialiased or with the pen, and returns the stack's height.
 * CalculePointeNote gives a sign's dot count.
 */
#include "notation/ValeursNotes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "model/Portee.h"
#include "model/Signe.h"
#include "platform/QuickDraw.h"
#include "system/ContexteDessin.h"
#include "system/ContexteRequete.h"
#include "system/Preferences.h"
#include "system/Resolution.h"
#include "system/Splines.h"

namespace {

// The beam pen's width when the graphic mode's entry is 0.
constexpr int16_t kLargeurPlumeBarreDefaut = 1;

int16_t LargeurPlumeBarre() { return kMGLargeurPlumeBarre ? kMGLargeurPlumeBarre : kLargeurPlumeBarreDefaut; }

}  // namespace

int16_t CalculePointeNote(Portee** staff, const Signe* sign) {
  // Kinds below kSigneSilence carry no dots; a silence on a staff that hides silences has none
  // either.
  if (!sign || sign->kind < kSigneSilence) return 0;
  if (sign->kind == kSigneSilence && staff && (*staff)->cacheSilences) return 0;
  NotePossible r;
  CalculeNotePossible(sign->duree, sign->duree, nullptr, sign->motTuplet, &r, sign->kind);
  return r.points;
}

int16_t AjouteQueue(int16_t headWidth, int16_t x, int16_t beams, int32_t baseValue, uint8_t direction, uint8_t beamNext,
                    uint8_t ownBeamNext, uint8_t splitPoint, int16_t splitMode, uint8_t linkSource, uint8_t linkDest,
                    uint8_t linkedStem, int32_t signIndex, uint16_t colour, uint16_t sizePercent, uint8_t prefColour,
                    Signe* noteRecord) {
  auto& eValeursNotes = etatValeursNotes();
  eValeursNotes.curModeDecoupeDemiTemps = splitMode;
  // A negative count is taken as an empty table. A full table returns -1 and adds nothing.
  if (eValeursNotes.nbQueue < 0) eValeursNotes.nbQueue = 0;
  if (eValeursNotes.nbQueue >= kMaxQueues) return -1;
  if (eValeursNotes.nbQueue == 0) eValeursNotes.minBarresInTabQueue = beams;
  else if (beams < eValeursNotes.minBarresInTabQueue) eValeursNotes.minBarresInTabQueue = beams;
  QueueEntry& e = eValeursNotes.TabQueue[eValeursNotes.nbQueue];
  e = QueueEntry{};
  e.x = x;
  e.largeurTete = headWidth;
  e.barres = beams;
  e.base = baseValue;
  // The ends start at values past any real coordinate.
  e.extremiteHaut = 999999;
  e.extremiteBas = -999999;
  e.direction = direction;
  e.pointDecoupe = splitPoint;
  e.barreSuivante = beamNext;
  e.accrocheSigne = ownBeamNext;
  e.accrocheSource = linkSource;
  e.accrocheDest = linkDest;
  e.queueLiee = linkedStem;
  const uint16_t mot = noteRecord ? noteRecord->motTuplet : uint16_t(0);
  // The tuplet word keeps its other flags, loses its low four bits and the ratio and curve flags,
  // and always gets the bracket flag.
  e.tuplet = uint16_t((mot & ~(0xF | kTupletRatio | kTupletCourbe)) | kTupletCrochet);
  e.indexSigne = signIndex;
  e.couleur = prefColour ? kCouleurSignesSurbrillance : colour;
  e.taille = sizePercent;
  e.signe = noteRecord;
  return eValeursNotes.nbQueue++;
}

// Each threshold doubles the last. For example, u = 3000 lies in 2520..5039 and gives 4; u of
// 40320 or more gives 0.
int16_t CalculeMinNbBarresDecoupe(int32_t u) {
  if (u < 630) return 7;
  if (u < 1260) return 6;
  if (u < 2520) return 5;
  if (u < 5040) return 4;
  if (u < 10080) return 3;
  if (u < 20160) return 2;
  if (u < 40320) return 1;
  return 0;
}

namespace {

// With `shifted`, a count in -10..0 becomes a code chosen by the stem's base value, or 0 or count
// + 1 for smaller bases. For example, base 200000 with 0 beams gives -998. Any other count just
// gains one.
int16_t BarresEffectives(int16_t k, uint8_t shifted) {
  const QueueEntry& e = etatValeursNotes().TabQueue[k];
  int32_t b = e.barres;
  if (shifted) {
    if (b >= -10 && b <= 0) {
      if (e.base > 645119) b = -1000;
      else if (e.base > 322559) b = -999;
      else if (e.base > 161279) b = -998;
      else if (e.base > 80639) b = 0;
      else b = b + 1;
    } else {
      b = b + 1;
    }
  }
  // A stem in a tuplet with no beams gets -997 for 0 and -1 for a negative count.
  if (b <= 0 && (e.tuplet & 0xF) != 0) b = b == 0 ? -997 : -1;
  return int16_t(b);
}

}  // namespace

void GetBeamLeftRight(int16_t first, int16_t last, int16_t i, uint8_t shifted, int16_t* left, int16_t* right) {
  auto& eValeursNotes = etatValeursNotes();
  int16_t l = -2, r = -2;
  // Out-of-range indices give -2 on both sides.
  if (i < 0 || i >= kMaxQueues || first < 0 || last >= kMaxQueues || first > last) {
    if (left) *left = l;
    if (right) *right = r;
    return;
  }
  // The first stem only has a right side and the last stem only a left side.
  if (i <= first) {
    r = BarresEffectives(i, shifted);
  } else if (i >= last) {
    l = BarresEffectives(i, shifted);
  } else {
    int16_t L = BarresEffectives(int16_t(i - 1), shifted);
    const int16_t C = BarresEffectives(i, shifted);
    int16_t R = BarresEffectives(int16_t(i + 1), shifted);
    const bool ici = eValeursNotes.TabQueue[i].pointDecoupe != 0,
               suivant = eValeursNotes.TabQueue[i + 1].pointDecoupe != 0;
    const int16_t S = eValeursNotes.minNbBarresDecoupe, B = eValeursNotes.minBarresInTabQueue;
    // Split modes apply only at a split point on this stem (left side) or the next (right side).
    // They replace the neighbour's count with B, 1, B - 1 or at least 1, mostly only when this
    // stem has more beams than the split minimum S.
    switch (eValeursNotes.curModeDecoupeDemiTemps) {
      case 1:
      case 4: {
        const int16_t v = eValeursNotes.curModeDecoupeDemiTemps == 1 ? B : int16_t(1);
        if (C > S) {
          if (ici) L = v;
          if (suivant) R = v;
        }
        break;
      }
      case 2:
        if (ici && B >= 2 && C == B && L == B) L = int16_t(B - 1);
        else if (ici && C > S) L = B;
        if (suivant && B >= 2 && C == B && R == B) R = int16_t(B - 1);
        else if (suivant && C > S) R = B;
        break;
      case 3:
        if (C > S) {
          if (ici) L = std::max<int16_t>(1, int16_t(B - 1));
          if (suivant) R = std::max<int16_t>(1, int16_t(B - 1));
        }
        break;
      default: break;
    }
    // L against C gives 0, 1 or 2 (greater, equal, less); C against R gives 0, 3 or 6. For
    // example, L = 1, C = 2, R = 2 gives 2 + 3 = 5, so the left side takes L and the right side
    // takes C.
    const int k = (L > C ? 0 : L == C ? 1 : 2) + (C > R ? 0 : C == R ? 3 : 6);
    switch (k) {
      case 0:
      case 1: l = C, r = R; break;
      case 3:
      case 4:
      case 6:
      case 7: l = C, r = C; break;
      case 5:
      case 8: l = L, r = C; break;
      // The left side wins on a split point here, or when there is no split point at the next stem
      // and the previous stem's base is larger.
      default:  // 2: above both neighbours
        if (L > R) l = C, r = R;
        else if (L < R || ici) l = L, r = C;
        else if (!suivant && eValeursNotes.TabQueue[i - 1].base > eValeursNotes.TabQueue[i + 1].base) l = L, r = C;
        else l = C, r = R;
        break;
    }
  }
  // A link source has no right beams and a link destination no left beams.
  if (eValeursNotes.TabQueue[i].accrocheSource) r = 0;
  if (eValeursNotes.TabQueue[i].accrocheDest) l = 0;
  if (left) *left = l;
  if (right) *right = r;
}

void PrepareTraceBarres(const ContexteDessin& dc, int16_t thickness, int16_t gap, uint8_t thin, int16_t* penHeight,
                        int16_t* gapOut) {
  FixeEpaisseurCouleur(LargeurPlumeBarre(), thickness, 288, -1);
  // The height is read before the thin pen change, so the caller gets the full beam height.
  const int16_t h = GetLastPnSizeV();
  if (thin) {
    Point taille;
    GetPortPenSize(GetQDGlobalsThePort(), &taille);
    PenSize(taille.h, CvtTaillePlumeZoom(2, 288));
  }
  if (penHeight) *penHeight = h;
  // The gap is a quarter of the zoomed gap, but at least one pixel.
  if (gapOut) *gapOut = int16_t(std::max<int32_t>(1, dc.Zoom(gap) / 4));
}
void PrepareTraceBarres(int16_t thickness, int16_t gap, uint8_t thin, int16_t* penHeight, int16_t* gapOut) {
  PrepareTraceBarres(ContexteDessinRequete(), thickness, gap, thin, penHeight, gapOut);
}

int16_t TraceBarres(int16_t thickness, int16_t gap, int16_t count, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                    uint8_t upward) {
  const ContexteDessin dc = ContexteDessinRequete();
  const int32_t dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
  if (dc.pref->traitsAntialias) {
    if (count < 0) return 0;
    const float dpi = float(GetDpiDest());
    // Sizes are given at 288 dpi and scaled to the destination. Thickness 0 draws a single line of
    // 1/144 inch.
    float epaisseur = float(thickness) * dpi / 288.0f;
    int32_t n = count;
    if (thickness == 0) {
      epaisseur = dpi / 144.0f;
      n = 1;
    }
    const float plume = float(LargeurPlumeBarre()) * dpi / 288.0f;
    float ecart = float(gap) * dpi / 288.0f;
    // A sloped beam is thicker across than its pen: the gap makes room for it.
    if (dx > 0) ecart += 2.0f * float(dy) * plume / float(dx);
    const float pas = ecart + epaisseur, signe = upward ? -1.0f : 1.0f;
    for (int32_t k = 0; k < n; k++) {
      const float d = signe * float(k) * pas;
      AntialiasedLine(true, float(x1), float(y1) + d, float(x2), float(y2) + d, plume, epaisseur);
    }
    if (n < 1) return 0;
    // The height counts every gap, plus the beams minus one when they stack upward. For example,
    // at 288 dpi with thickness 12, gap 8, 3 flat beams: 8*2 + 12*2 = 40 upward, 52 downward.
    return int16_t(std::lround(ecart * float(n - 1) + epaisseur * float(n - (upward ? 1 : 0))));
  }
  if (count < 0) return 0;
  int32_t n = count;
  int16_t h;
  // A count of 0 draws one line with the thin pen.
  if (n == 0) {
    PrepareTraceBarres(dc, std::max<int16_t>(thickness, 1), gap, 1, nullptr, nullptr);
    h = CvtTaillePlumeZoom(2, 288);
    n = 1;
  } else {
    PrepareTraceBarres(dc, std::max<int16_t>(thickness, 1), gap, 0, &h, nullptr);
  }
  Point taille;
  GetPortPenSize(GetQDGlobalsThePort(), &taille);
  int32_t ecart = std::max<int32_t>(1, dc.Zoom(gap) / 4);
  if (dx > 0) ecart += 2 * dy * taille.h / dx;
  const int32_t pas = ecart + h;
  for (int32_t k = 0; k < n; k++) {
    const int32_t d = (upward ? -1 : 1) * k * pas;
    MoveTo(x1, int16_t(y1 + d));
    LineTo(x2, int16_t(y2 + d));
  }
  // The pen is put back to 1 by 1 for the drawing that follows.
  PenSize(1, 1);
  return int16_t(ecart * (n - 1) + h * (n - (upward ? 1 : 0)));
}
