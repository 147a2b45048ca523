/*
 * Draws a staff's graphic objects: images converted from data, pictures from the data or from the
 * resource library, and line objects with styled strokes and end marks. AfficheGraphiquesPortee
 * filters the staff's graphics by id, visibility, time span and clip. It passes each remaining
 * graphic, with its screen Rect, to AfficheGraphique, which picks the image, picture or line path.
 * Line objects go through TraceLigneGraphique, which draws both ends with DisplayExtremite before
 * the stroke, because an arrowhead moves its end point back to the arrow's base.
 */
#include "notation/GraphiquesGraf.h"

#include <algorithm>
#include <cmath>

#include "model/CvtTemps.h"
#include "model/Document.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/Ruban.h"
#include "notation/ServicesNotation.h"
#include "platform/Memory.h"
#include "platform/Resources.h"
#include "system/ContexteDessin.h"
#include "system/Couleurs.h"
#include "system/Handles.h"
#include "system/Offscreens.h"
#include "system/PictConversion.h"
#include "system/Resolution.h"
#include "system/Splines.h"
#include "system/Strings.h"
#include "text/UTFText.h"

namespace {

// What the image conversion is handed besides the data; it does not read it.
constexpr int32_t kConversionImage = 254;
// Index of black in the colour table.
constexpr int16_t kCouleurNoire = 1;

// Keeps 64-bit coordinate sums inside the int16 range of the drawing calls, clamping to ±32767, so
// -32768 is never produced.
int16_t Borne16(int64_t v) { return int16_t(std::clamp<int64_t>(v, -32767, 32767)); }

}  // namespace

void DisplayExtremite(const ContexteDessin& dc, int16_t end, int16_t kind, Point* point, int32_t dx, int32_t dy,
                      int32_t pen, int32_t size) {
  // A null point draws nothing.
  if (!point) return;
  // Unit vector (ux, uy) along the line; a zero-length line falls back to (1, 0) with len 1, so
  // the arrow's division below stays finite.
  float len = std::sqrt(float(dx) * float(dx) + float(dy) * float(dy));
  float ux = 1.0f, uy = 0.0f;
  if (len > 0.0f) {
    ux = float(dx) / len;
    uy = float(dy) / len;
  } else {
    len = 1.0f;
  }
  const float s = float(size);
  // The strokes start half a pen above the point, matching the half-pen lift of the line itself in
  // TraceLigneGraphique.
  const int32_t x = point->h, y = int32_t(point->v) - pen / 2;
  switch (kind) {
    // A tick of length size square to the line: for a line going right, (ux, uy) = (1, 0), it runs
    // from (x, y) up to (x, y - size).
    case kExtremiteTrait:
      MoveTo(Borne16(x), Borne16(y));
      LineTo(Borne16(x + int32_t(uy * s)), Borne16(y + int32_t(-ux * s)));
      break;
    // The same tick on the other side: down for a line going right.
    case kExtremiteTraitInverse:
      MoveTo(Borne16(x), Borne16(y));
      LineTo(Borne16(x + int32_t(-uy * s)), Borne16(y + int32_t(ux * s)));
      break;
    // A bar across the line, size on each side of it, 2 × size long in all.
    case kExtremiteBarre:
      MoveTo(Borne16(x - int32_t(uy * s)), Borne16(y + int32_t(ux * s)));
      LineTo(Borne16(x + int32_t(uy * s)), Borne16(y - int32_t(ux * s)));
      break;
    case kExtremiteFleche: {
      // The head points away from the line: backwards at the start.
      const float sens = end == 0 ? -1.0f : 1.0f;
      // Arrow length a and half-width a / 2. For end 1 of a level line with a = 8 and pen 0: tip
      // (100, 50), base centre (92, 50), corners (92, 54) and (92, 46), and the point then moves
      // to (92, 50).
      const float a = float(dc.Zoom(8));
      // The tip moves right by half the pen times |dy| / len, which is nothing for a level line.
      const float px = float(point->h) + std::fabs(float(pen) * float(dy) / (2.0f * len)), py = float(point->v);
      const float bx = px - sens * ux * a, by = py - sens * uy * a;
      const float ex = -uy * a / 2.0f, ey = ux * a / 2.0f;
      // Filled with the line's colour, like the line it ends.
      PolyHandle poly = OpenPoly();
      MoveTo(Borne16(std::lround(px)), Borne16(std::lround(py)));
      LineTo(Borne16(std::lround(bx + ex)), Borne16(std::lround(by + ey)));
      LineTo(Borne16(std::lround(bx - ex)), Borne16(std::lround(by - ey)));
      LineTo(Borne16(std::lround(px)), Borne16(std::lround(py)));
      ClosePoly();
      if (poly) {
        PaintPoly(poly);
        KillPoly(poly);
      }
      // The end point moves back to the arrow's base, so the stroke the caller draws next stops
      // there instead of running through the head.
      point->h = Borne16(std::lround(float(point->h) - sens * ux * a));
      point->v = Borne16(std::lround(float(point->v) - sens * uy * a));
      break;
    }
    default: break;
  }
}
// Same, with the drawing context of the current request.
void DisplayExtremite(int16_t end, int16_t kind, Point* point, int32_t dx, int32_t dy, int32_t pen, int32_t size) {
  DisplayExtremite(ContexteDessinRequete(), end, kind, point, dx, dy, pen, size);
}

// A line object: its two ends, then the line in its style between them.
static void TraceLigneGraphique(const ContexteDessin& dc, const Rect* r, const Graphique* g) {
  SetForeColor(g->couleur);
  PenSizeZoom(g->epaisseur, g->epaisseur, 72);
  const int32_t pen = dc.Zoom(g->epaisseur);
  // The line runs through the Rect's vertical middle, each end moved by its own zoomed offset; the
  // end stops one pen width short of the right edge.
  const int32_t milieu = (int32_t(r->top) + r->bottom) / 2;
  Point p0{Borne16(milieu + int64_t(dc.Zoom(g->decalageYDebut))), r->left};
  Point p1{Borne16(milieu + int64_t(dc.Zoom(g->decalageYFin))), Borne16(int64_t(r->right) - pen)};
  const int32_t dx = p1.h - p0.h, dy = p1.v - p0.v;
  // Ends come first: an arrowhead moves p0 or p1 to its base, and the stroke below joins the moved
  // points.
  DisplayExtremite(dc, 0, g->extremiteDebut, &p0, dx, dy, pen, dc.Zoom(g->tailleExtremite));
  DisplayExtremite(dc, 1, g->extremiteFin, &p1, dx, dy, pen, dc.Zoom(g->tailleExtremite));
  switch (g->styleLigne) {
    case kLignePleine:
      // Raised by half the pen so the thick stroke, which QuickDraw draws below and right of the
      // pen position, is centred on the points.
      MoveTo(p0.h, Borne16(p0.v - pen / 2));
      LineTo(p1.h, Borne16(p1.v - pen / 2));
      break;
    case kLigneTirets: TraceLignePointillee(p0.h, p0.v, p1.h, p1.v, Borne16(dc.Zoom(8))); break;
    case kLignePointillee: TraceLigneDotted(p0.h, p0.v, p1.h, p1.v, Borne16(dc.Zoom(2))); break;
    case kLigneOnde: TraceLigneOnde(p0.h, p0.v, p1.h, p1.v, Borne16(dc.Zoom(16))); break;
    case 4:
    case 5:
    case 6:
    case 7: {
      static const int16_t formes[4] = {0, 4, 6, 7};
      // A curve whose control point is the ends' middle x plus controleX and the Rect's middle y
      // plus controleY, both zoomed, with thickness Zoom(8 × epaisseur).
      TraceLiaisonCoule(formes[g->styleLigne - kLigneCoule], p0.h, p0.v, p1.h, p1.v,
                        Borne16((int32_t(p0.h) + p1.h) / 2 + int64_t(dc.Zoom(g->controleX))),
                        Borne16(milieu + int64_t(dc.Zoom(g->controleY))), Borne16(dc.Zoom(8 * int32_t(g->epaisseur))),
                        0);
      PenSizeZoom(g->epaisseur, g->epaisseur, 72);
      break;
    }
    default: break;
  }
  PenNormal();
  // Back to black for whatever draws next.
  SetForeColor(kCouleurNoire);
}

void AfficheGraphique(const Rect* r, Graphique* g) {
  const ContexteDessin dc = ContexteDessinRequete();
  // A null Rect or graphic draws nothing.
  if (!r || !g) return;
  if (g->effaceFond) EraseWhiteRect(r);
  Handle picture = nullptr;
  bool possedee = false;
  if (g->donnees) {
    if (IsImage(g)) {
      // The image is converted once and kept in g->image; later calls draw the kept image without
      // converting again.
      if (!g->image)
        g->image = ConvertDataToOffscreen(int16_t(g->typeDonnees), g->donnees, kConversionImage, g->rotation);
      DrawOffscreenImage(g->image, r, true);
      return;
    }
    // The graphic's own picture data is drawn as it is and not disposed; other non-image data
    // leaves picture null and ends at the missing-picture frame.
    if (g->typeDonnees == kGraphiquePicture) picture = g->donnees;
  } else if (g->idPicture == kIdGraphiqueLigne) {
    TraceLigneGraphique(dc, r, g);
    return;
  } else {
    // A library picture looked up by id is owned here and disposed after drawing, whichever colour
    // path draws it.
    picture = RessourceBibliotheque(FourCC("PICT"), g->idPicture);
    possedee = picture != nullptr;
  }
  if (!picture) {
    // Nothing to draw: the crossed frame of a missing picture.
    DrawOffscreenImage(nullptr, r, false);
    return;
  }
  // Colour 0 keeps the picture's own colours; any other value draws it in that colour.
  if (g->couleur == 0) DrawUTFPicture(picture, r, 0);
  else DrawColorPicture(picture, r, g->couleur);
  if (possedee) DisposeHandle(picture);
}

int16_t AfficheGraphiquesPortee(Portee** staff, const Rect* clip, int32_t xOffset, int32_t t0, int32_t t1) {
  // A null staff draws nothing and still returns 1.
  if (!staff) return 1;
  Partition** score = (*staff)->partition;
  Document* document = score ? (*score)->document : nullptr;
  int32_t n;
  GetGraphiquesPortee(staff, &n);
  for (int32_t i = 0; i < n; i++) {
    const Graphique& g = GetGraphiquesPortee(staff, &n)[i];
    // Graphics with an id, and hidden ones, are skipped.
    if (g.id != 0 || g.cache) continue;
    int32_t debut = g.debut, fin = g.fin;
    if (g.ancrePixel) {
      // Pixel-anchored graphics hold strip pixels: each is zoomed, divided by 32, then turned into
      // a time.
      debut = CvtPixelRubanEnTemps(score, ZoomRuban(score, debut) / 32);
      fin = CvtPixelRubanEnTemps(score, ZoomRuban(score, fin) / 32);
    }
    // Inclusive overlap test: with t0 = 100 and t1 = 200, a span [200, 300] is drawn and [201,
    // 300] is not.
    if (fin < t0 || debut > t1) continue;
    Rect r, dedans;
    CalculeAireGraphiqueEcran(document, staff, i, xOffset, &r);
    // Without a clip, every graphic in the time window is drawn.
    if (clip && !SectRect(&r, clip, &dedans)) continue;
    AfficheGraphique(&r, GetGraphiquesPortee(staff, &n) + i);
  }
  return 1;
}
