/*
 * Draws a staff's sound-effect objects. AfficheFXsPortee reads each object in turn, skips those
 * outside the time window, and turns the object's area on the ribbon into a screen Rect. It then
 * hands a copy of the object to AfficheFX, which clips to that Rect and draws the name and the
 * icon.
 */
#include "notation/FXsGraf.h"

#include <cstring>

#include "model/DonneesMiseEnPage.h"
#include "model/ModeAffichage.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/QrvFXs.h"
#include "model/Ruban.h"
#include "system/DonneesModeGraphique.h"
#include "system/Icones.h"
#include "system/PortLayer.h"
#include "system/Resolution.h"
#include "system/Strings.h"
#include "text/TextBox.h"

void AfficheFX(const Portee* const* staff, const FX* record, const Rect* area) {
  if (!staff || !record || !area) return;
  if (!record->affiche && !IsTraceReperes((*staff)->partition)) return;
  // The name and style are copied: drawing text may move memory.
  const FX* f = record;
  char nom[sizeof f->nom];
  std::memcpy(nom, f->nom, sizeof nom);
  nom[sizeof nom - 1] = 0;
  const TextStyle style = f->style;
  RgnHandle clip = AddRectAuClip(area);
  SetTextStyleHauteurZoom(&style, style.size);
  Rect texte = *area;
  // The name starts Zoom(36) right of the area's left edge, which leaves room for the 32-unit icon
  // drawn at that edge.
  texte.left = Sature16(int32_t(texte.left) + Zoom(36));
  TextBoxSansFond(nom, int32_t(std::strlen(nom)), &texte, 0, 0);
  // The icon: 32 x 32 palette indexes, the palette's 256 entries of 4 bytes.
  const Rect icone{area->top, area->left, Sature16(int32_t(area->top) + Zoom(32)),
                   Sature16(int32_t(area->left) + Zoom(32))};
  DrawIconCustom(32, 32, f->couleur, 256, f->icone, &icone);
  RestaureClip(clip);
}

int16_t AfficheFXsPortee(const Portee* const* staff, const Rect*, int32_t xOffset, int32_t t0, int32_t t1) {
  if (!staff || !(*staff)->fxs) return 1;
  Partition** score = (*staff)->partition;
  Document* document = score ? (*score)->document : nullptr;
  int32_t n;
  // This first call only reads the object count.
  GetFXsPortee(staff, &n);
  for (int32_t i = 0; i < n; i++) {
    // A copy: the drawing may move memory, and draws what the record held.
    FX f = GetFXsPortee(staff, &n)[i];
    if (!IsFXAAfficher(&f, t0, t1)) continue;
    BigRect aire;
    CalculeAireFXRuban(document, staff, i, &aire);
    Rect r;
    // A negative offset places the object through the page locator. Otherwise the area is placed
    // within the staff at that offset.
    if (xOffset < 0) CvtAireRubanEnAireEcran(document, &aire, &r);
    else CvtAireRubanEnAireEcranDansPorteeOffset(document, staff, xOffset, &aire, &r);
    AfficheFX(staff, &f, &r);
    // n is read again by the call on the copy line, so if drawing shrank the list, the loop stops
    // rather than indexing past its end.
    if (i >= n) break;
  }
  return 1;
}
