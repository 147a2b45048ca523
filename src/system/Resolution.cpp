/*
 * Converts 72-dpi lengths, pen sizes and text sizes to a destination resolution, and sets the
 * QuickDraw pen and text state from them. Each conversion is written once in the anonymous
 * namespace, with the resolution as a parameter. The free functions pass the request's dpiDest,
 * and ContexteDessin's methods pass their own dpi, so both scale alike. The pen setters also store
 * the pen height in the request's LastDY, which GetLastPnSizeV returns. With fine rendering, a
 * line under a pixel gets a 1-pixel pen and a colour lightened toward white by
 * EclaircitCouleurTraitFin.
 */
#include "system/Resolution.h"

#include <cmath>

#include "platform/QuickDraw.h"
#include "system/ContexteDessin.h"
#include "system/ContexteRequete.h"
#include "system/Couleurs.h"
#include "system/DonneesModeGraphique.h"
#include "system/Preferences.h"
#include "system/Strings.h"
#include "text/TextStyle.h"

// The destination resolution (never 0) and the pen height last set by
// PenSizeZoom or FixeEpaisseurCouleur are the request's (Requete()).

namespace {

// The conversions at a given resolution: the request's (the free functions)
// and a drawing context's (ContexteDessin) scale alike.
int32_t ZoomA(int32_t v, int32_t dpi) {
  if (v == 0) return 0;
  // LMulDiv scales v by dpi/72; for example, 10 at 144 dpi gives 20. A non-zero length that scales
  // to 0 becomes +1 whatever its sign, unlike DeZoomA.
  const int32_t r = LMulDiv(v, dpi, 72);
  return r == 0 ? 1 : r;
}

// The inverse scale by 72/dpi: 20 at 144 dpi gives 10. SetDpiDest keeps dpi from being 0, so this
// never divides by zero.
int32_t DeZoomA(int32_t v, int32_t dpi) {
  if (v == 0) return 0;
  const int32_t r = LMulDiv(v, 72, dpi);
  // Above 144 dpi a length of -1 rounds to 0: it stays a step backwards.
  if (r == 0) return v < 0 ? -1 : 1;
  return r;
}

// The 16-bit cast comes before the zero test, so a result whose low 16 bits are 0 also becomes 1.
// Example: size 2 from base 72 to 300 dpi is 600/72, which gives 8.
int16_t TaillePlumeA(int32_t size, int32_t baseDpi, int32_t dpi) {
  if (size == 0) return 0;
  const int16_t r = int16_t(LMulDiv(size, dpi, baseDpi));
  return r == 0 ? 1 : r;
}

// Without fine rendering, or when either side is 0, each side is scaled on its own and a negative
// side counts as 1 unit. Otherwise, a positive side that scales to 0 pixels is marked fin with its
// exact fraction and drawn 1 pixel. Example: w 1 at base 600 drawn at 72 dpi gives 72/600, which
// is 0, so fin is set, the fraction is 0.12 and largeur is 1.
EpaisseurTrait EpaisseurTraitA(int32_t w, int32_t h, int32_t baseDpi, bool rendreFin, int32_t dpi) {
  EpaisseurTrait t{0, 0, false, 0.0f};
  if (baseDpi == 0) baseDpi = 72;  // a zero base would scale every pen to the 32-bit ceiling
  if (!rendreFin || w == 0 || h == 0) {
    t.largeur = w == 0 ? int16_t(0) : TaillePlumeA(w < 0 ? 1 : w, baseDpi, dpi);
    t.hauteur = h == 0 ? int16_t(0) : TaillePlumeA(h < 0 ? 1 : h, baseDpi, dpi);
    return t;
  }
  // A negative width under fine rendering gets a 1-pixel pen without being marked thin.
  if (w < 1) {
    t.largeur = 1;
  } else {
    const int16_t lw = int16_t(LMulDiv(w, dpi, baseDpi));
    if (lw == 0) {
      t.fin = true;
      // When both sides are thin, the height's fraction, written later, is the one kept.
      t.fraction = float(dpi) * float(w) / float(baseDpi);
      t.largeur = 1;
    } else {
      t.largeur = lw;
    }
  }
  if (h > 0) {
    const int16_t lh = int16_t(LMulDiv(h, dpi, baseDpi));
    if (lh == 0) {
      t.fin = true;
      t.fraction = float(dpi) * float(h) / float(baseDpi);
      t.hauteur = 1;
    } else {
      t.hauteur = lh;
    }
  } else {
    t.hauteur = 1;
  }
  return t;
}

void PenSizeA(int32_t w, int32_t h, int32_t baseDpi, int32_t dpi) {
  if (baseDpi == 0) baseDpi = 72;
  const int16_t hauteur = TaillePlumeA(h, baseDpi, dpi);
  PenSize(TaillePlumeA(w, baseDpi, dpi), hauteur);
  // Kept so that GetLastPnSizeV returns the height just set.
  Requete().LastDY = hauteur;
}

void EpaisseurCouleurA(int32_t w, int32_t h, int32_t baseDpi, int16_t colourIndex, bool fins, int32_t dpi) {
  const EpaisseurTrait t = EpaisseurTraitA(w, h, baseDpi, fins, dpi);
  PenSize(t.largeur, t.hauteur);
  Requete().LastDY = t.hauteur;
  if (!t.fin) {
    if (colourIndex >= 0) SetForeColor(colourIndex);
    return;
  }
  // A negative index means the current foreground colour; an index is needed either way to convert
  // to RGB for lightening.
  const int16_t index = colourIndex >= 0 ? colourIndex : GetLastForeColor();
  // From fraction 1/2.2 (about 0.45) the plain colour is used. Below it, the colour is mixed with
  // white, with a mixing factor never under 0.4.
  if (t.fraction * 2.2f >= 1.0f) {
    SetForeColor(index);
    return;
  }
  RGBColor couleur;
  CvtIndexEnRGB(uint16_t(index), &couleur);
  const RGBColor claire = EclaircitCouleurTraitFin(couleur, t.fraction);
  RGBForeColor(&claire);
}

void TextStyleHauteurA(const TextStyle* style, int16_t size, int32_t dpi) {
  if (style == nullptr) return;
  TextFont(style->font);
  TextFace(style->face);
  // A size of 0 counts as 12 points at 72 dpi, which gives 24 at 144 dpi.
  TextSize(TaillePlumeA(size == 0 ? 12 : size, 72, dpi));
  RGBForeColor(&style->color);
}

}  // namespace

int16_t GetDpiDest() { return Requete().dpiDest; }

void SetDpiDest(int16_t dpi) { Requete().dpiDest = dpi == 0 ? 1 : dpi; }

int32_t Zoom(int32_t v) { return ZoomA(v, Requete().dpiDest); }
int32_t DeZoom(int32_t v) { return DeZoomA(v, Requete().dpiDest); }

void AppliqueEchelleRect(Rect* rect, float scale) {
  if (rect == nullptr) return;
  // floor(v x scale + 0.5) rounds halves upward: 3 scaled by 0.5 gives 2, and -3 gives -1.
  auto echelle = [scale](int16_t v) { return Sature16(std::floor(float(v) * scale + 0.5f)); };
  rect->top = echelle(rect->top);
  rect->left = echelle(rect->left);
  rect->bottom = echelle(rect->bottom);
  rect->right = echelle(rect->right);
}

int16_t CvtTaillePlumeZoom(int32_t size, int32_t baseDpi) { return TaillePlumeA(size, baseDpi, Requete().dpiDest); }

int16_t GetLastPnSizeV() { return Requete().LastDY; }
void SetLastPnSizeV(int16_t dy) { Requete().LastDY = dy; }

// The zoomed lengths are cut to 16 bits for QuickDraw.
void MoveZoom(int32_t dx, int32_t dy) { Move(int16_t(Zoom(dx)), int16_t(Zoom(dy))); }

void PenSizeZoom(int32_t w, int32_t h, int32_t baseDpi) { PenSizeA(w, h, baseDpi, Requete().dpiDest); }

void FixeEpaisseurCouleur(int32_t w, int32_t h, int32_t baseDpi, int16_t colourIndex) {
  EpaisseurCouleurA(w, h, baseDpi, colourIndex, Requete().pref.traitsFins != 0, Requete().dpiDest);
}

void SetTextStyleHauteurZoom(const TextStyle* style, int16_t size) {
  TextStyleHauteurA(style, size, Requete().dpiDest);
}

EpaisseurTrait CalculeEpaisseurTrait(int32_t w, int32_t h, int32_t baseDpi, bool rendreFin) {
  return EpaisseurTraitA(w, h, baseDpi, rendreFin, Requete().dpiDest);
}

// The drawing context's conversions, at its own resolution.
int32_t ContexteDessin::Zoom(int32_t v) const { return ZoomA(v, dpi); }
int32_t ContexteDessin::DeZoom(int32_t v) const { return DeZoomA(v, dpi); }
int16_t ContexteDessin::TaillePlume(int32_t size, int32_t baseDpi) const { return TaillePlumeA(size, baseDpi, dpi); }
void ContexteDessin::PenSize(int32_t w, int32_t h, int32_t baseDpi) const { PenSizeA(w, h, baseDpi, dpi); }
void ContexteDessin::EpaisseurCouleur(int32_t w, int32_t h, int32_t baseDpi, int16_t colourIndex) const {
  // A context without preferences never renders lines thin.
  EpaisseurCouleurA(w, h, baseDpi, colourIndex, pref && pref->traitsFins != 0, dpi);
}
void ContexteDessin::Move(int32_t dx, int32_t dy) const { ::Move(int16_t(Zoom(dx)), int16_t(Zoom(dy))); }
void ContexteDessin::TextStyleHauteur(const TextStyle* style, int16_t size) const {
  TextStyleHauteurA(style, size, dpi);
}

// dpi is copied now, while pref, mode and reprises point into the request and the graphics-mode
// state. Later changes to those show through the context; a later SetDpiDest does not.
ContexteDessin ContexteDessinRequete() {
  ContexteDessin dc;
  GetPort(&dc.port);
  dc.dpi = Requete().dpiDest;
  dc.pref = &Requete().pref;
  dc.mode = &etatDonneesModeGraphique().GModeGraphique;
  dc.reprises = &Requete().reprisesTrace;
  return dc;
}

RGBColor EclaircitCouleurTraitFin(RGBColor couleur, float fraction) {
  float f = fraction * 2.2f;
  if (f >= 1.0f) return couleur;
  if (f < 0.4f) f = 0.4f;
  // Each channel c becomes c x f + 65535 x (1 - f). Example: fraction 0.12 gives f 0.264, raised
  // to 0.4, so black becomes 39321 in each channel.
  auto melange = [f](uint16_t c) { return uint16_t(float(c) * f + (1.0f - f) * 65535.0f); };
  return RGBColor{melange(couleur.red), melange(couleur.green), melange(couleur.blue)};
}
