/*
 * Keeps each staff's sound-effect objects in a handle with a 16-bit count beside it, and edits
 * them: it appends a defaulted record, frees the list, cuts time ranges or bars out of the spans,
 * and turns starts into note-relative anchors and back around edits. The staff accessors and the
 * bar cut read the list through Liste, which bounds the stored count by what the handle holds.
 * PreservePositionFXs fills the kept anchor and offset, and RestaurePositionFXs, called with the
 * same mode, reads them back.
 */
#include "model/QrvFXs.h"

#include <cstring>

#include "model/AncresObjets.h"
#include "model/CvtTemps.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/Ruban.h"
#include "platform/Memory.h"
#include "sound/ServicesSon.h"
#include "system/Handles.h"
#include "system/Resolution.h"
#include "system/Strings.h"

// The count beside a list is 16-bit.
constexpr int32_t kMaxFXs = 32767;

// The count is clamped to between 0 and the handle's size divided by the record size, and a null
// handle gives 0. Example: a handle holding 2.5 records' bytes with a stored count of 5 yields 2.
static FX* Liste(Handle list, int32_t count, int32_t* n) {
  int32_t cap = list ? int32_t(GetHandleSize(list) / Size(sizeof(FX))) : 0;
  if (count > cap) count = cap;
  if (count < 0) count = 0;
  *n = count;
  return count > 0 ? reinterpret_cast<FX*>(*list) : nullptr;
}

FX* GetFXsPortee(Portee** staff, int32_t* count) {
  if (!staff) {
    *count = 0;
    return nullptr;
  }
  return Liste((*staff)->fxs, (*staff)->nbFXs, count);
}

const FX* GetFXsPortee(const Portee* const* staff, int32_t* count) {
  if (!staff) {
    *count = 0;
    return nullptr;
  }
  return Liste((*staff)->fxs, (*staff)->nbFXs, count);
}

int32_t NewFXGenerique(int16_t* count, Handle* list) {
  if (!count || !list) return -1;
  int32_t n;
  Liste(*list, *count, &n);
  // n is the bounded count, so a stored count larger than the handle is cut back to the handle's
  // records before the new record goes on.
  if (n >= kMaxFXs) return -1;
  if (!*list) *list = NewHandle(0);
  // A missing list is first made empty so that it can be resized. If either step fails, the count
  // is left as it was.
  if (!*list || !RetailleHandle(*list, Size(n + 1) * Size(sizeof(FX)))) return -1;
  SetDefaultFX(reinterpret_cast<FX*>(**list) + n);
  *count = int16_t(n + 1);
  return n;
}

int32_t NewFX(Portee** staff) { return staff ? NewFXGenerique(&(*staff)->nbFXs, &(*staff)->fxs) : -1; }

void DisposeFXs(Portee** staff) {
  if (!staff) return;
  LibereHandle(&(*staff)->fxs);
  (*staff)->nbFXs = 0;
}

int16_t CalculeAireFXRuban(Document*, const Portee* const* staff, int32_t index, BigRect* out) {
  int32_t n;
  const FX* fx = GetFXsPortee(staff, &n);
  if (!out) return 1;
  // A bad index or an empty list gives an empty rectangle, and 1 is returned in that case too.
  if (!fx || index < 0 || index >= n) {
    *out = BigRect{};
    return 1;
  }
  const FX f = fx[index];
  Partition** score = (*staff)->partition;
  const Portee* p = *staff;
  // The vertical reference is the band's top plus its bottom-line offset. Each coordinate is
  // summed in 64 bits and saturated to 32, so large zoomed values clamp instead of wrapping.
  const int64_t ref = int64_t(p->aireRuban.top) + p->decalageLigneBasRuban;
  out->left = Sature32(int64_t(CvtTempsEnPixelRuban(score, f.debut)) + ZoomRuban(score, f.decalageGauche));
  out->right = Sature32(int64_t(CvtTempsEnPixelRuban(score, f.fin)) + ZoomRuban(score, f.decalageDroite));
  out->top = Sature32(ref + ZoomRuban(score, f.haut));
  out->bottom = Sature32(ref + ZoomRuban(score, f.bas));
  return 1;
}

bool IsFXAAfficher(const FX* f, int32_t t0, int32_t t1) {
  return f && !f->cache && ((f->debut >= t0 && f->debut <= t1) || (f->debut < t0 && f->fin >= t0));
}

void DeleteTimeRangeFXs(Portee** staff, int32_t t0, int32_t t1, uint8_t keep) {
  if (!staff || t1 <= t0) return;
  int32_t n;
  FX* fx = GetFXsPortee(staff, &n);
  const int32_t d = t1 - t0;
  // Maps a tick through the cut: a tick at or after t1 moves back by d, a tick strictly inside
  // (t0, t1) goes to t0, and any other tick stays. Example with t0 100 and t1 200: 250 becomes
  // 150, 150 becomes 100, and 100 stays 100.
  auto coupe = [&](int32_t t) { return t >= t1 ? t - d : t > t0 ? t0 : t; };
  int32_t garde = 0;
  for (int32_t i = 0; i < n; i++) {
    FX& f = fx[i];
    // With keep, an object that starts before t0 is left untouched even if it ends inside the
    // range, and no object is removed.
    if (keep) {
      if (f.debut >= t1) {
        f.debut -= d;
        f.fin -= d;
      } else if (f.debut >= t0) {
        f.fin = t0 + (f.fin - f.debut);
        f.debut = t0;
      }
    } else {
      // Example with the cut above: start 120 and end 180 both map to 100, so the object is
      // dropped.
      f.debut = coupe(f.debut);
      f.fin = coupe(f.fin);
      // An object left without length goes; the later ones move down.
      if (f.fin <= f.debut) continue;
    }
    // Kept records are packed toward the front in their order.
    if (garde != i) std::memmove(&fx[garde], &f, sizeof(FX));
    garde++;
  }
  if (garde != n) {
    RetailleHandle((*staff)->fxs, Size(garde) * Size(sizeof(FX)));
    (*staff)->nbFXs = int16_t(garde);
  }
}

void DeleteMesureFXs(Portee** staff, int32_t bar, int32_t count) {
  if (!staff) return;
  Partition** score = (*staff)->partition;
  DeleteTimeRangeFXs(staff, CvtMesureEnTemps(score, bar), CvtMesureEnTemps(score, bar + count), 0);
}

// Uses the same mapping as DeleteTimeRangeFXs without keep, but an object left with no length
// stays in the list and the count is unchanged.
int32_t DeleteMesureTabFXs(Partition** score, int16_t count, Handle list, int32_t bar, int32_t nbBars) {
  const int32_t t0 = CvtMesureEnTemps(score, bar);
  const int32_t t1 = CvtMesureEnTemps(score, bar + nbBars);
  int32_t n;
  FX* fx = Liste(list, count, &n);
  const int32_t d = t1 - t0;
  auto coupe = [&](int32_t t) { return t >= t1 ? t - d : t > t0 ? t0 : t; };
  for (int32_t i = 0; i < n; i++) {
    fx[i].debut = coupe(fx[i].debut);
    fx[i].fin = coupe(fx[i].fin);
  }
  return t1;
}

void PreservePositionFXs(Partition** score, int16_t mode) {
  if (!score) return;
  for (int16_t p = 0; p < (*score)->nbPortees; p++) {
    Portee** staff = (*score)->portees[p];
    int32_t n;
    GetFXsPortee(staff, &n);
    for (int32_t i = 0; i < n; i++) {
      // The start is read, and the record fetched again, on each side of AireAbsoluteToRelative,
      // so no pointer into the list is held across that call.
      int32_t debut = GetFXsPortee(staff, &n)[i].debut;
      int32_t decalage = 0;
      int32_t ancre = AireAbsolueToRelative(score, staff, false, debut, mode != 0, &decalage);
      FX& f = GetFXsPortee(staff, &n)[i];
      // The signed anchor and offset are stored bit for bit in unsigned fields;
      // RestaurePositionFXs casts them back to signed.
      f.ancrePreserve = uint32_t(ancre);
      f.decalagePreserve = uint32_t(decalage);
    }
  }
}

void RestaurePositionFXs(Partition** score, int16_t mode) {
  if (!score) return;
  for (int16_t p = 0; p < (*score)->nbPortees; p++) {
    Portee** staff = (*score)->portees[p];
    int32_t n;
    GetFXsPortee(staff, &n);
    for (int32_t i = 0; i < n; i++) {
      const FX& f = GetFXsPortee(staff, &n)[i];
      int32_t debut = f.debut;
      const int32_t ancre = int32_t(f.ancrePreserve), decalage = int32_t(f.decalagePreserve);
      AireRelativeToAbsolue(score, staff, false, mode != 0, ancre, decalage, &debut);
      FX& g = GetFXsPortee(staff, &n)[i];
      // The end moves by the same amount as the start, so the length is kept; the sum is saturated
      // in 64 bits.
      g.fin = Sature32(int64_t(g.fin) - g.debut + debut);
      g.debut = debut;
    }
  }
}
