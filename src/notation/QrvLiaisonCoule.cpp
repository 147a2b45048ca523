/*
 * Reads and writes the slur shape fields kept in a note's effect record, builds the standard shape
 * of a tie, recognises slurs that stand for ties, and draws a slur in its style. The field
 * accessors all reach the record through BlocLiaison, so a note without a record is reported and
 * left untouched. AdjustTie sets formeType 2, one of the conditions IsCoulePourLie checks before
 * it treats a slur as a tie. TraceLiaisonCoule draws curved styles as splines and bracket or line
 * styles with the pen, restoring the pen state when it is done.
 */
#include "notation/QrvLiaisonCoule.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "model/CvtTemps.h"
#include "model/ParamEffet.h"
#include "model/Portee.h"
#include "model/QrvLiaison.h"
#include "model/Signe.h"
#include "platform/QuickDraw.h"
#include "system/ContexteRequete.h"
#include "system/Preferences.h"
#include "system/Reporters.h"
#include "system/Resolution.h"
#include "system/Splines.h"
#include "system/Strings.h"

namespace {

// The slur block of a note's effect record; null (reported) without one.
DataLiaison* BlocLiaison(Portee** staff, int32_t index, int line) {
  ParamEffet* e = GetParamEffetIndexNote(staff, index);
  if (!e) {
    // The caller's tag goes into the report, so each failing caller can be told apart.
    BigBadError("QrvLiaisonCoule", int16_t(line));
    return nullptr;
  }
  return &e->liaison;
}

}  // namespace

// The unit size is scaled against 72 and clamped to 0.25..4: size 36 gives 0.5, size 400 gives 4.
// A null staff or a zero unit gives 1.
float EchelleLiaison(Portee** staff) {
  if (!staff || (*staff)->aspect.tailleUnite == 0) return 1.0f;
  return std::clamp(float((*staff)->aspect.tailleUnite) / 72.0f, 0.25f, 4.0f);
}

// ---------------------------------------------------------------- shape fields

void SetParamLiaisonCouleNote(Portee** staff, int32_t index, int8_t startDx, int8_t startDy, uint16_t controlX,
                              int16_t controlY, int8_t endDx, int8_t endDy) {
  // Without a record nothing is written; otherwise all six fields are written together.
  DataLiaison* d = BlocLiaison(staff, index, 256);
  if (!d) return;
  EcritForme(d, kFormeLiaisonDebutDx, startDx);
  EcritForme(d, kFormeLiaisonDebutDy, startDy);
  EcritForme(d, kFormeLiaisonControleX, controlX);
  EcritForme(d, kFormeLiaisonControleY, controlY);
  EcritForme(d, kFormeLiaisonFinDx, endDx);
  EcritForme(d, kFormeLiaisonFinDy, endDy);
}

void GetParamLiaisonCouleNote(Portee** staff, int32_t index, int8_t* startDx, int8_t* startDy, uint16_t* controlX,
                              int16_t* controlY, int8_t* endDx, int8_t* endDy) {
  // Without a record the fields are read from this default block, so each non-null output is still
  // set. Null outputs are skipped.
  DataLiaison vide{};
  const DataLiaison* d = BlocLiaison(staff, index, 257);
  if (!d) d = &vide;
  if (startDx) *startDx = LitForme<int8_t>(d, kFormeLiaisonDebutDx);
  if (startDy) *startDy = LitForme<int8_t>(d, kFormeLiaisonDebutDy);
  if (controlX) *controlX = LitForme<uint16_t>(d, kFormeLiaisonControleX);
  if (controlY) *controlY = LitForme<int16_t>(d, kFormeLiaisonControleY);
  if (endDx) *endDx = LitForme<int8_t>(d, kFormeLiaisonFinDx);
  if (endDy) *endDy = LitForme<int8_t>(d, kFormeLiaisonFinDy);
}

void SetCouleurLiaisonCouleNote(Portee** staff, int32_t index, uint16_t colour) {
  if (DataLiaison* d = BlocLiaison(staff, index, 260)) EcritForme(d, kFormeLiaisonCouleur, colour);
}

void SetEpaisseurLiaisonCouleNote(Portee** staff, int32_t index, uint8_t thickness) {
  if (DataLiaison* d = BlocLiaison(staff, index, 263)) EcritForme(d, kFormeLiaisonEpaisseur, thickness);
}

int16_t GetRatioYLiaisonCouleNote(Portee** staff, int32_t index) {
  const DataLiaison* d = BlocLiaison(staff, index, 257);
  return d ? LitForme<int16_t>(d, kFormeLiaisonControleY) : 0;
}

// ---------------------------------------------------------------- tie shape

void AdjustTie(DataLiaison* record, int8_t kind, uint8_t sourceDown, uint8_t destDown, uint8_t variant, int16_t step) {
  // Control X is fixed at 500; the end offsets and the height depend on kind, the stem directions,
  // variant and step.
  if (!record) return;
  record->formeType = 2;
  EcritForme<uint16_t>(record, kFormeLiaisonControleX, 500);
  int8_t debutDx, debutDy, finDx, finDy;
  int16_t hauteur;
  if (kind == 0) {
    // Example: sourceDown 1 and variant 1 give debutDx 4+1+4 = 9; destDown 0 with variant 1 gives
    // finDx 3-4 = -1.
    debutDx = int8_t(4 + (sourceDown ? 1 : 0) + (variant ? 4 : 0));
    debutDy = 5;
    finDx = int8_t(destDown ? -2 : 3 - (variant ? 4 : 0));
    finDy = 5;
    // Only steps -4, -2, 0 and 2 get the taller arc of 750; a negative odd step has a remainder of
    // -1, so it gets 490.
    hauteur = (step % 2 == 0 && step >= -5 && step <= 2) ? 750 : 490;
  } else {
    debutDx = variant ? 9 : 5;
    // A source stem that is not down forces 8, whatever variant is.
    if (!sourceDown) debutDx = 8;
    debutDy = -4;
    finDx = variant ? -2 : 2;
    finDy = -4;
    // The arc height is negative for this kind: -700 on even steps -10..-2, else -460.
    hauteur = (step % 2 == 0 && step >= -10 && step <= -2) ? -700 : -460;
  }
  EcritForme(record, kFormeLiaisonDebutDx, debutDx);
  EcritForme(record, kFormeLiaisonDebutDy, debutDy);
  EcritForme(record, kFormeLiaisonControleY, hauteur);
  EcritForme(record, kFormeLiaisonFinDx, finDx);
  EcritForme(record, kFormeLiaisonFinDy, finDy);
  // The guard entry is cleared on every rebuilt tie.
  record->forme[kFormeLiaisonGarde] = 0;
}

// ---------------------------------------------------------------- ties read from slurs

bool IsCoulePourLieIndex(Portee** staff, int32_t i, int32_t j) {
  int32_t n;
  const Signe* s = GetSignesPortee(staff, &n);
  // Both indices must lie within the staff's signs.
  if (!s || i < 0 || j < 0 || i >= n || j >= n) return false;
  if (s[i].kind < 0 || s[i].kind != s[j].kind) return false;
  const int32_t di = CvtIndexNoteEnTemps(staff, i);
  const int32_t dj = CvtIndexNoteEnTemps(staff, j);
  // The sign array is fetched again, so the duration is read from the array as it stands after the
  // time conversions.
  s = GetSignesPortee(staff, &n);
  // The sum is taken in 64 bits so that it cannot overflow. Example: note i at time 480 lasting
  // 480 joins note j only if j starts at 960.
  return int64_t(di) + s[i].duree == dj;
}

bool IsCoulePourLie(Portee** staff, int32_t index, int32_t* farNote) {
  DataLiaison d;
  if (!staff || !GetDataLiaisonNote(staff, index, &d)) return false;
  // Only a slur with a positive source id, formeType 2 (as AdjustTie writes it) and style 0 can
  // count as a tie.
  if (int32_t(d.idSource) <= 0 || d.formeType != 2 || LitForme<int32_t>(&d, kFormeLiaisonStyle) != 0) return false;
  // A tie joins two notes of one staff.
  if (d.porteeSource != uint16_t((*staff)->index)) return false;
  // The destination is looked up on this same staff, starting from index.
  const int32_t j = LocIdLiaisonDestDepuis(staff, d.idSource, staff, kLiaisonCoule, index);
  if (j < 0 || !IsCoulePourLieIndex(staff, index, j)) return false;
  if (farNote) *farNote = j;
  return true;
}

bool IsCouleNoteInterprete(Portee** staff, int32_t index) {
  int32_t n;
  if (!GetSignesPortee(staff, &n) || index < 0 || index >= n) return false;
  const ParamEffet* e = GetParamEffetIndexNote(staff, index);
  // Any slur with a source id of at least 1 and a nonzero formeType counts, not only tie-shaped
  // ones.
  return e && int32_t(e->liaison.idSource) >= 1 && e->liaison.formeType != 0;
}

// ---------------------------------------------------------------- the curve

bool EstCrochetDebut(int16_t style) {
  // Styles 1 and 2 carry both hooks, so they count as both a start and an end.
  return style == 1 || style == 2 || style == kStyleCrochetDebut || style == kStyleCrochetPointilleDebut;
}
bool EstCrochetFin(int16_t style) {
  return style == 1 || style == 2 || style == kStyleCrochetFin || style == kStyleCrochetPointilleFin;
}

// Maps a style to the member of its family (solid or dashed) with the requested hooks; -1 for any
// other style. Example: kStyleCrochetFin with debut only gives kStyleCrochetDebut.
int16_t StyleCrochet(int16_t style, bool debut, bool fin) {
  const bool plein = style == 1 || style == 5 || style == kStyleCrochetDebut || style == kStyleCrochetFin;
  const bool tirets = style == 2 || style == kStyleCrochetPointilleDebut || style == kStyleCrochetPointilleFin ||
                      style == kStylePointilleDroit;
  if (!plein && !tirets) return -1;
  if (debut && fin) return plein ? 1 : 2;
  if (debut) return plein ? kStyleCrochetDebut : kStyleCrochetPointilleDebut;
  if (fin) return plein ? kStyleCrochetFin : kStyleCrochetPointilleFin;
  return plein ? 5 : kStylePointilleDroit;
}

void TraceLiaisonCoule(int16_t style, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t cx, int16_t cy,
                       int16_t thickness, float smoothing) {
  // Spans wider than 10000 in x are not drawn.
  if (std::abs(int32_t(x1) - x2) > 10000) return;
  // Negative smoothing counts as 0: smoothing 4 gives (2+1)*6 = 18, smoothing 0 gives 6.
  const float lissage = (std::sqrt(std::max(0.0f, smoothing)) + 1.0f) * 6.0f;
  // Style 0 is a spline whose width tapers to a quarter of the thickness at both ends.
  if (style == 0) {
    const float e = float(thickness);
    const SplinePoint p[3] = {
        {float(x1), float(y1), e / 4.0f}, {float(cx), float(cy), e}, {float(x2), float(y2), e / 4.0f}};
    cspline(Requete().pref.traitsAntialias != 0, p, 3, lissage);
    return;
  }
  // Dashed spline styles pass the style through, with constant width and the smoothing truncated
  // to an integer.
  if (style == 4 || style == 6 || style == 7) {
    const float e = float(thickness);
    const SplinePoint p[3] = {{float(x1), float(y1), e}, {float(cx), float(cy), e}, {float(x2), float(y2), e}};
    csplinepointille(style, Requete().pref.traitsAntialias != 0, p, 3, int32_t(lissage));
    return;
  }
  // Any style not listed here draws nothing.
  if (style != 1 && style != 2 && style != 3 && style != 5 &&
      (style < kStyleCrochetDebut || style > kStylePointilleDroit))
    return;
  PenState avant;
  // The pen state is saved so that the pen size set below does not outlast this call.
  GetPenState(&avant);
  // The pen is thickness/5, but at least 1: thickness 12 gives 2.
  const int16_t plume = thickness < 5 ? int16_t(1) : int16_t(thickness / 5);
  PenSize(plume, plume);
  // The control point's height over the chord at its x; with both ends at
  // one x the chord has no slope: the height is taken from the ends' middle.
  int32_t h;
  // Example: ends (0,100) and (100,50), control (50,20); the chord lies at 75 at x 50, so h is -55
  // and the hooks reach 45 and -5.
  if (x1 != x2) h = cy - int32_t(float(y1) + float(cx - x1) * float(y2 - y1) / float(x2 - x1));
  else h = cy - (int32_t(y1) + y2) / 2;
  const int16_t hy1 = Sature16(int32_t(y1) + h), hy2 = Sature16(int32_t(y2) + h);
  switch (style) {
    case 1:
      MoveTo(x1, y1);
      // When both ends share one x, the bracket is drawn Zoom(4) to the right instead.
      if (x1 != x2) {
        LineTo(x1, hy1);
        LineTo(x2, hy2);
      } else {
        const int16_t d = Sature16(int32_t(x1) + Zoom(4));
        LineTo(d, y1);
        LineTo(d, y2);
      }
      LineTo(x2, y2);
      break;
    case 2: {
      const int16_t pas = Sature16(Zoom(4));
      TraceLignePointillee(x1, y1, x1, hy1, pas);
      TraceLignePointillee(x1, hy1, x2, hy2, pas);
      TraceLignePointillee(x2, hy2, x2, y2, pas);
      break;
    }
    case kStyleCrochetDebut:
    case kStyleCrochetFin:
      // One hook: the line at the hooks' height, the hook at its own end.
      if (style == kStyleCrochetDebut) MoveTo(x1, y1), LineTo(x1, hy1);
      MoveTo(x1, hy1);
      LineTo(x2, hy2);
      if (style == kStyleCrochetFin) LineTo(x2, y2);
      break;
    case kStyleCrochetPointilleDebut:
    case kStyleCrochetPointilleFin:
    case kStylePointilleDroit: {
      const int16_t pas = Sature16(Zoom(4));
      if (style == kStyleCrochetPointilleDebut) TraceLignePointillee(x1, y1, x1, hy1, pas);
      TraceLignePointillee(x1, hy1, x2, hy2, pas);
      if (style == kStyleCrochetPointilleFin) TraceLignePointillee(x2, hy2, x2, y2, pas);
      break;
    }
    // The wave runs straight between the ends and does not use the control point.
    case 3: TraceLigneOnde(x1, y1, x2, y2, Sature16(Zoom(16))); break;
    // Style 5, and any other admitted style without its own case, draws a plain line from end to
    // end.
    default:
      MoveTo(x1, y1);
      LineTo(x2, y2);
      break;
  }
  SetPenState(&avant);
}
