/*
 * Holds a score's zoom and screen scale, and converts between pixels at the destination resolution
 * and the tenths of a millimetre used by page setups. SetDpiPartition sets the request's
 * destination resolution from zoom times screen scale. The conversions read it back through
 * Requete().dpiDest, so they follow whatever resolution was set last. Changing the zoom or the
 * scale prepares the staves again or marks the bar tables dirty, so the next layout recomputes the
 * spacing.
 */
#include "layout/Zoom.h"

#include <cmath>

#include "layout/MiseEnPage.h"
#include "layout/ModesEcran.h"
#include "model/CvtTemps.h"
#include "model/ModeAffichage.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/QRVPOBJ.h"
#include "model/Ruban.h"
#include "model/Signe.h"
#include "model/TabEltMesure.h"
#include "platform/Memory.h"
#include "platform/QuickDraw.h"
#include "stafftypes/Tablature.h"
#include "system/ContexteRequete.h"
#include "system/Couleurs.h"
#include "system/Preferences.h"
#include "system/Strings.h"
#include "text/Fontes.h"

void SetDpiPartition(Partition** score) {
  int16_t dpi = 72;
  if (score != nullptr) {
    // Single precision on purpose: 72 x (300 / 72) must give 300, not 299.
    const float produit = float((*score)->zoom) * (*score)->echelleEcran;
    // Example: zoom 100 and screen scale 1.5 give 150 dpi.
    dpi = std::isnan(produit) ? int16_t(1) : Sature16(produit);
  }
  SetDpiDest(dpi);
}

void InjecteZoomPartition(Partition** score, float zoom) {
  if (score == nullptr) return;
  if (!(zoom >= 12.0f)) zoom = 12.0f;  // not a number counts as the smallest zoom
  if (zoom > 800.0f) zoom = 800.0f;
  // The integer zooms are truncated (99.7 stores 99), while zoomPage keeps the float.
  const int16_t z = int16_t(zoom);
  bool change = false;
  Partition& p = **score;
  if (IsModePagePartition(score)) {
    change = p.zoomPage != zoom;
    p.zoomPage = zoom;
  } else if (!IsModeImpressionPartition(score)) {
    change = float(p.zoomEcran) != zoom;
    p.zoomEcran = z;
  }
  const int16_t ancien = p.zoom;
  p.zoom = z;
  // Returns early only if both the integer zoom and the mode's own zoom are unchanged. A
  // fractional zoom such as 99.5 never equals the old integer, so it always prepares the staves
  // again.
  if (float(ancien) == zoom && !change) return;
  InitPortees(score);
  SetTabEltMesureModifie(score, kTabEltEspacement | kTabEltPixelsSeuls);
}

void SetEchelleEcran(Partition** score, float scale) {
  if (score == nullptr) return;
  if (std::fabs((*score)->echelleEcran - scale) > 0.0001f) {
    (*score)->echelleEcran = scale;
    SetTabEltMesureModifie(score, kTabEltEspacement | kTabEltMarges | kTabEltPixelsSeuls);
    UpdateTabEltMesure(score, kTabEltEspacement | kTabEltMarges);
  }
}

float EchelleMiseEnPageSure(float scale) { return scale >= 0.1f ? scale : 0.1f; }

int16_t CvtPixel72EnPosDixiemeMM(Partition**, int32_t v) {
  // No setup scale applies here. Only the destination resolution divides.
  return Sature16(double(v) * 100.0 / (double(Requete().dpiDest) * kCmEnPouce));
}

int16_t CvtPosDixiemeMMEnPixel(const MiseEnPage* setup, int32_t v) {
  const float echelle = EchelleMiseEnPageSure(setup ? setup->echelle : 1.0f);
  // This is the inverse of CvtPixelEnPosDixiemeMM: the setup scale divides here and multiplies
  // there, so a round trip gives back v up to truncation.
  return Sature16(double(v) * kCmEnPouce * double(Requete().dpiDest) / (double(echelle) * 100.0));
}

int16_t CvtPixelEnPosDixiemeMM(const MiseEnPage* setup, int32_t v) {
  const float echelle = EchelleMiseEnPageSure(setup ? setup->echelle : 1.0f);
  return Sature16(double(v) * double(echelle) * 100.0 / (double(Requete().dpiDest) * kCmEnPouce));
}

int16_t CalculeDecalageXPremierGroupe(MiseEnPage* setup, int16_t isFirst) {
  if (setup == nullptr || isFirst == 0) return 0;
  // Unlike the conversions, which only clamp a copy to 0.1, this writes 1.0 back into the caller's
  // setup.
  if (!(setup->echelle >= 0.1f)) setup->echelle = 1.0f;
  return CvtPosDixiemeMMEnPixel(setup, setup->retraitPremierSysteme);
}

int16_t CalculeDeltaPixelSelonTypePortee(Portee** staff) {
  if (staff == nullptr) return 0;
  const Portee& p = **staff;
  const float base = float(p.decalageLigneBas);
  float y;
  switch (p.type) {
    case kTypePorteeStandard:
    // Example: decalageLigneBas 40 and interligne 8 give 40 - 32 = 8.
    case kTypePorteeBatterieStd: y = base - 4.0f * p.interligne; break;
    case kTypePorteeBatterie: y = base - 2.0f * p.interligne; break;
    case kTypePorteeGregorien: y = base - 3.0f * p.interligne; break;
    case kTypePorteeTablature: {
      Tablature** tab = GetTablature(staff);
      if (tab == nullptr) return 0;
      if ((*tab)->flagsAffichage & kTablatureAfficheNotation) {
        y = base - 4.0f * p.interligne;
      } else {
        // A tablature without notation returns its stored top offset as it is, with no interligne
        // arithmetic.
        return (*tab)->decalageHaut;
      }
      break;
    }
    default: return 0;
  }
  return Sature16(y);
}
