#include "system/Resolution.h"

#include <cmath>

#include "platform/QuickDraw.h"
#include "system/ContexteRequete.h"
#include "system/Couleurs.h"
#include "system/Preferences.h"
#include "system/Strings.h"
#include "text/TextStyle.h"

// The destination resolution (never 0) and the pen height last set by
// PenSizeZoom or FixeEpaisseurCouleur are the request's (Requete()).

int16_t GetDpiDest() { return Requete().dpiDest; }

void SetDpiDest(int16_t dpi) { Requete().dpiDest = dpi == 0 ? 1 : dpi; }

int32_t Zoom(int32_t v) {
  if (v == 0) return 0;
  const int32_t r = LMulDiv(v, Requete().dpiDest, 72);
  return r == 0 ? 1 : r;
}

int32_t DeZoom(int32_t v) {
  if (v == 0) return 0;
  const int32_t r = LMulDiv(v, 72, Requete().dpiDest);
  // Above 144 dpi a length of -1 rounds to 0: it stays a step backwards.
  if (r == 0) return v < 0 ? -1 : 1;
  return r;
}

void AppliqueEchelleRect(Rect* rect, float scale) {
  if (rect == nullptr) return;
  auto echelle = [scale](int16_t v) { return Sature16(std::floor(float(v) * scale + 0.5f)); };
  rect->top = echelle(rect->top);
  rect->left = echelle(rect->left);
  rect->bottom = echelle(rect->bottom);
  rect->right = echelle(rect->right);
}

int16_t CvtTaillePlumeZoom(int32_t size, int32_t baseDpi) {
  if (size == 0) return 0;
  const int16_t r = int16_t(LMulDiv(size, Requete().dpiDest, baseDpi));
  return r == 0 ? 1 : r;
}

int16_t GetLastPnSizeV() { return Requete().LastDY; }
void SetLastPnSizeV(int16_t dy) { Requete().LastDY = dy; }

void MoveZoom(int32_t dx, int32_t dy) { Move(int16_t(Zoom(dx)), int16_t(Zoom(dy))); }

void PenSizeZoom(int32_t w, int32_t h, int32_t baseDpi) {
  if (baseDpi == 0) baseDpi = 72;
  const int16_t hauteur = CvtTaillePlumeZoom(h, baseDpi);
  PenSize(CvtTaillePlumeZoom(w, baseDpi), hauteur);
  Requete().LastDY = hauteur;
}

void FixeEpaisseurCouleur(int32_t w, int32_t h, int32_t baseDpi, int16_t colourIndex) {
  const EpaisseurTrait t = CalculeEpaisseurTrait(w, h, baseDpi, Requete().pref.traitsFins != 0);
  PenSize(t.largeur, t.hauteur);
  Requete().LastDY = t.hauteur;
  if (!t.fin) {
    if (colourIndex >= 0) SetForeColor(colourIndex);
    return;
  }
  const int16_t index = colourIndex >= 0 ? colourIndex : GetLastForeColor();
  if (t.fraction * 2.2f >= 1.0f) {
    SetForeColor(index);
    return;
  }
  RGBColor couleur;
  CvtIndexEnRGB(uint16_t(index), &couleur);
  const RGBColor claire = EclaircitCouleurTraitFin(couleur, t.fraction);
  RGBForeColor(&claire);
}

void SetTextStyleHauteurZoom(const TextStyle* style, int16_t size) {
  if (style == nullptr) return;
  TextFont(style->font);
  TextFace(style->face);
  TextSize(CvtTaillePlumeZoom(size == 0 ? 12 : size, 72));
  RGBForeColor(&style->color);
}

EpaisseurTrait CalculeEpaisseurTrait(int32_t w, int32_t h, int32_t baseDpi, bool rendreFin) {
  EpaisseurTrait t{0, 0, false, 0.0f};
  if (baseDpi == 0) baseDpi = 72;  // a zero base would scale every pen to the 32-bit ceiling
  if (!rendreFin || w == 0 || h == 0) {
    t.largeur = w == 0 ? int16_t(0) : CvtTaillePlumeZoom(w < 0 ? 1 : w, baseDpi);
    t.hauteur = h == 0 ? int16_t(0) : CvtTaillePlumeZoom(h < 0 ? 1 : h, baseDpi);
    return t;
  }
  if (w < 1) {
    t.largeur = 1;
  } else {
    const int16_t lw = int16_t(LMulDiv(w, Requete().dpiDest, baseDpi));
    if (lw == 0) {
      t.fin = true;
      t.fraction = float(Requete().dpiDest) * float(w) / float(baseDpi);
      t.largeur = 1;
    } else {
      t.largeur = lw;
    }
  }
  if (h > 0) {
    const int16_t lh = int16_t(LMulDiv(h, Requete().dpiDest, baseDpi));
    if (lh == 0) {
      t.fin = true;
      t.fraction = float(Requete().dpiDest) * float(h) / float(baseDpi);
      t.hauteur = 1;
    } else {
      t.hauteur = lh;
    }
  } else {
    t.hauteur = 1;
  }
  return t;
}

RGBColor EclaircitCouleurTraitFin(RGBColor couleur, float fraction) {
  float f = fraction * 2.2f;
  if (f >= 1.0f) return couleur;
  if (f < 0.4f) f = 0.4f;
  auto melange = [f](uint16_t c) { return uint16_t(float(c) * f + (1.0f - f) * 65535.0f); };
  return RGBColor{melange(couleur.red), melange(couleur.green), melange(couleur.blue)};
}
