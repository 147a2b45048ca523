#pragma once
// The destination resolution and the zoom of lengths, pens and text sizes,
// which every layer that measures or draws calls. Every length of the engine
// is kept in screen units of 72 dpi; drawing happens at the destination
// resolution `dpiDest` (screen, page preview, printer, picture), a member of
// the request's context (system/ContexteRequete.h), and every length, pen and
// text size goes through the conversions below. A score's own zoom is in
// layout/Zoom.h.
#include "platform/PlatformTypes.h"

struct TextStyle;

// Centimetres to inches, in double precision.
constexpr double kCmEnPouce = 0.39370078740157477;

// The destination resolution.
int16_t GetDpiDest();
void SetDpiDest(int16_t dpi);  // 0 becomes 1

// A 72-dpi length at the destination resolution and back, rounded half away
// from zero. A non-zero length never scales to 0: Zoom gives +1 then, DeZoom
// gives 1 with the length's sign.
int32_t Zoom(int32_t v);
int32_t DeZoom(int32_t v);
// Each coordinate becomes floor(v x scale + 0.5).
void AppliqueEchelleRect(Rect* rect, float scale);

// Pen sizes. A size converted from baseDpi to dpiDest: 0 stays 0, a non-zero
// size whose 16-bit result is 0 becomes 1.
int16_t CvtTaillePlumeZoom(int32_t size, int32_t baseDpi);
// The pen height last set by PenSizeZoom or FixeEpaisseurCouleur.
int16_t GetLastPnSizeV();
void SetLastPnSizeV(int16_t dy);

// QuickDraw Move by the zoomed lengths.
void MoveZoom(int32_t dx, int32_t dy);
// QuickDraw PenSize of a pen given in units of baseDpi; the height is kept
// as the last pen height.
void PenSizeZoom(int32_t w, int32_t h, int32_t baseDpi);
// Pen size and colour of a line of w x h units of baseDpi. A colour index
// below 0 keeps the current colour. With the fine-rendering preference a line
// thinner than a pixel is drawn 1 pixel wide in a lighter colour.
void FixeEpaisseurCouleur(int32_t w, int32_t h, int32_t baseDpi, int16_t colourIndex);
// Font, face, size (12 when 0) at the destination resolution and colour of a text style.
void SetTextStyleHauteurZoom(const TextStyle* style, int16_t size);

// Pen of a line `w` x `h` in units of baseDpi at the destination resolution.
// With fine rendering, a line thinner than a pixel gets a 1-pixel pen and the
// fraction of a pixel it covers; it is drawn lighter (EclaircitCouleurTraitFin).
struct EpaisseurTrait {
  int16_t largeur;
  int16_t hauteur;
  bool fin;        // thinner than a pixel
  float fraction;  // the pixels it would cover, when fin
};
EpaisseurTrait CalculeEpaisseurTrait(int32_t w, int32_t h, int32_t baseDpi, bool rendreFin);
// The colour of a thin line: mixed with white by f = fraction x 2.2 (at least
// 0.4); the plain colour from f = 1.
RGBColor EclaircitCouleurTraitFin(RGBColor couleur, float fraction);
