/*
 * Draws note heads in many shapes, tuplet numbers, blended horizontal lines, the repeat-two-bars
 * symbol and a staff's ambitus. A head shape is drawn in one of three ways: as a music-font glyph,
 * as a polygon sized to the head, or as a picture. Pictures are built once per thread in a
 * 100-unit frame, stored as PICT resources, and played back scaled into the head's Rect. They are
 * recorded in black, so DessineImageEnCouleur replays them through port procedures that reset the
 * caller's colour before each shape. Head routines leave the pen on the head's line at its right
 * edge.
 */
#include "notation/FormesCorps.h"

#include <algorithm>
#include <cmath>

#include "model/Alterations.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/QRVPOBJ.h"
#include "model/Signe.h"
#include "notation/DessinCorps.h"
#include "notation/QrvLiaisonCoule.h"
#include "notation/ValeursNotes.h"
#include "platform/EtatFil.h"
#include "platform/Memory.h"
#include "platform/Pictures.h"
#include "platform/QuickDraw.h"
#include "platform/Resources.h"
#include "platform/TextDraw.h"
#include "system/ContexteDessin.h"
#include "system/ContexteRequete.h"
#include "system/Couleurs.h"
#include "system/DonneesModeGraphique.h"
#include "system/PortLayer.h"
#include "system/Preferences.h"
#include "system/Resolution.h"
#include "text/Fontes.h"

// Glyph codes for the digits 0 to 9, indexed by digit; Chiffres reads them.
const uint8_t ChiffreTuplet[10] = {188, 193, 170, 163, 162, 176, 164, 166, 165, 187};

namespace {

constexpr ResType kTypePICT = FourCC("PICT");

// Both helpers clamp to ±32767 before narrowing to 16 bits, so large zoomed values saturate
// instead of wrapping.
int16_t T16(float v) { return int16_t(std::clamp(v, -32767.0f, 32767.0f)); }
int16_t S16(int32_t v) { return int16_t(std::clamp<int32_t>(v, -32767, 32767)); }

// ---------------------------------------------------------------- head pictures

// The artwork of the head pictures, in a 100 x 100 square: the filled form
// and the outlined one (for half and whole notes) of each shape.
struct Forme {
  // The number of points used in p. Forms built here use at most 11 of the 12.
  int n;
  Point p[12];  // (v, h)
};

Forme Polygone(std::initializer_list<std::pair<int16_t, int16_t>> hv) {
  Forme f{};
  // Callers list each point as (h, v), but Point stores v first, so the pair is swapped here.
  for (auto [h, v] : hv) f.p[f.n++] = Point{v, h};
  return f;
}

Forme DemiLune(bool platEnBas) {
  Forme f{};
  for (int i = 0; i <= 10; i++) {
    const double a = M_PI * i / 10.0;
    // There are 11 points, with h going from 0 to 100 along a cosine. For i = 5 the angle is π/2,
    // giving h = 50 and, flat at the bottom, v = 100 − 90 = 10, the top of the arc. Both ends sit
    // at v = 100, so closing the polygon draws the flat side.
    const int16_t h = int16_t(std::lround(50.0 - 50.0 * std::cos(a)));
    const int16_t v = int16_t(std::lround(platEnBas ? 100.0 - 90.0 * std::sin(a) : 90.0 * std::sin(a)));
    f.p[f.n++] = Point{v, h};
  }
  return f;
}

Forme FormeImage(int k) {
  switch (k) {
    case 0:  // shape 15: a triangle pointing up, and down
      return Polygone({{50, 0}, {100, 100}, {0, 100}});
    case 7: return Polygone({{0, 0}, {100, 0}, {50, 100}});
    case 1:  // shape 17: a half moon, flat at the bottom, and at the top
      return DemiLune(true);
    case 4: return DemiLune(false);
    case 2:  // shape 18: a diamond leaning right, and left
      return Polygone({{40, 0}, {100, 40}, {60, 100}, {0, 60}});
    case 5: return Polygone({{60, 0}, {100, 60}, {40, 100}, {0, 40}});
    case 3:  // shape 19: a keystone wide at the top, and at the bottom
      return Polygone({{0, 0}, {100, 0}, {75, 100}, {25, 100}});
    case 6: return Polygone({{25, 0}, {75, 0}, {100, 100}, {0, 100}});
    case 10: return Polygone({{0, 0}, {100, 0}, {100, 100}, {0, 100}});  // shape 24: a square
    case 11: return Polygone({{35, 0}, {100, 0}, {65, 100}, {0, 100}});  // shape 25: a slash
    // Any other index gives an empty form.
    default: return Forme{};
  }
}

void DessineForme(const Forme& f, bool creuse) {
  PolyHandle poly = OpenPoly();
  MoveTo(f.p[0].h, f.p[0].v);
  for (int i = 1; i < f.n; i++) LineTo(f.p[i].h, f.p[i].v);
  // This closes the outline back to the first point, so each form's list needs only its distinct
  // corners.
  LineTo(f.p[0].h, f.p[0].v);
  ClosePoly();
  if (!poly) return;
  if (creuse) {
    // As thick as a half note's outline (the frame is 100 units wide).
    PenSize(14, 14);
    FramePoly(poly);
    PenSize(1, 1);
  } else {
    PaintPoly(poly);
  }
  KillPoly(poly);
}

// Ids 20000..20013 in pairs (filled, outlined) of the shapes 15, 17, 18, 19
// (flag set) then their other forms (flag clear) up to 20015; 20016..20019
// single pictures of the shapes 22 to 25.
void DessineImage(int16_t id) {
  const int k = id - kIdImageFormeCorps;
  if (k < 16) {
    // 0..7 filled/outlined pairs of forms 0..3 (flag set) and, from 8, of the
    // stem-down forms, with shape 15's at 14 and 15.
    static const int8_t formes[16] = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7};
    // Even k is the filled form and odd k the outlined one. For example, k = 9 gives formes[9] =
    // 4, which is DemiLune(false), outlined.
    DessineForme(FormeImage(formes[k]), k % 2 == 1);
    return;
  }
  const Rect r{0, 0, 100, 100};
  switch (k) {
    case 16:  // shape 22: a circled cross
      // QuickDraw pens hang below and to the right of the path. A 10-wide pen on a line from 15 to
      // 75 therefore inks up to 85, which centres the cross in the 100 frame.
      PenSize(10, 10);
      FrameOval(&r);
      MoveTo(15, 15);
      LineTo(75, 75);
      MoveTo(75, 15);
      LineTo(15, 75);
      PenSize(1, 1);
      break;
    case 17:  // shape 23: a cross
      // The same overhang applies here: an 18-wide pen on lines from 0 to 82 fills the frame up to
      // 100.
      PenSize(18, 18);
      MoveTo(0, 0);
      LineTo(82, 82);
      MoveTo(82, 0);
      LineTo(0, 82);
      PenSize(1, 1);
      break;
    case 18: DessineForme(FormeImage(10), false); break;
    default: DessineForme(FormeImage(11), false); break;
  }
}

namespace {

// What this unit keeps from one call to the next, on each thread.
struct EtatUnite {
  // Pictures take the foreground colour in force: every shape they hold is
  // drawn in it, through the port's own procedures.
  RGBColor couleurImage;
  CQDProcs procsSous;
  bool faitesImages = false;
  PicHandle symboleRepete = nullptr;
};

EtatUnite& etatUnite() { return BlocFil<EtatUnite>(); }

}  // namespace

void ConstruitImagesFormesCorps() {
  auto& faites = etatUnite().faitesImages;
  if (faites) return;
  // The flag is set before anything is built, so each thread builds the pictures only once. A
  // picture that failed to open is skipped and not tried again.
  faites = true;
  CGrafPtr ancien = SetPortTemporaire();
  RGBColor couleur;
  GetForeColor(&couleur);
  const RGBColor noir{0, 0, 0};
  // Pictures are recorded in black with a normal pen. The caller's colour is applied later, at
  // playback.
  RGBForeColor(&noir);
  PenNormal();
  const Rect cadre{0, 0, 100, 100};
  for (int k = 0; k < kNbImagesFormeCorps; k++) {
    PicHandle pic = OpenPicture(&cadre);
    if (!pic) continue;
    DessineImage(int16_t(kIdImageFormeCorps + k));
    ClosePicture();
    // The picture data is copied into a PICT resource under its id, where GetImageFormeCorps finds
    // it, and the picture itself is then freed.
    PlatformAddResource(kTypePICT, int16_t(kIdImageFormeCorps + k), *pic, GetHandleSize(pic));
    KillPicture(pic);
  }
  RGBForeColor(&couleur);
  SetPort(ancien);
}

void LigneEnCouleur(Point p) {
  auto& etatU = etatUnite();
  // Each wrapper puts back the colour saved by DessineImageEnCouleur, which the picture's own
  // colour may have replaced, then calls the port's original procedure.
  RGBForeColor(&etatU.couleurImage);
  etatU.procsSous.lineProc(p);
}
void RectEnCouleur(GrafVerb v, const Rect* r) {
  auto& etatU = etatUnite();
  RGBForeColor(&etatU.couleurImage);
  etatU.procsSous.rectProc(v, r);
}
void OvaleEnCouleur(GrafVerb v, const Rect* r) {
  auto& etatU = etatUnite();
  RGBForeColor(&etatU.couleurImage);
  etatU.procsSous.ovalProc(v, r);
}
void PolyEnCouleur(GrafVerb v, PolyHandle p) {
  auto& etatU = etatUnite();
  RGBForeColor(&etatU.couleurImage);
  etatU.procsSous.polyProc(v, p);
}
void RgnEnCouleur(GrafVerb v, RgnHandle r) {
  auto& etatU = etatUnite();
  RGBForeColor(&etatU.couleurImage);
  etatU.procsSous.rgnProc(v, r);
}

void DessineImageEnCouleur(Handle pic, const Rect& r) {
  auto& etatU = etatUnite();
  CGrafPtr port = nullptr;
  GetPort(&port);
  if (!port || !pic) return;
  // The colour in force now is kept for the wrappers to reapply.
  GetForeColor(&etatU.couleurImage);
  CQDProcsPtr ancien = GetPortGrafProcs(port);
  // The port's current procedures are saved as the ones the wrappers call. A copy of them, with
  // five entries replaced, is installed only for the length of DrawPicture, after which the
  // previous procedures pointer is restored.
  etatU.procsSous = *QDGetProcs(port);
  CQDProcs procs = etatU.procsSous;
  procs.lineProc = LigneEnCouleur;
  procs.rectProc = RectEnCouleur;
  procs.ovalProc = OvaleEnCouleur;
  procs.polyProc = PolyEnCouleur;
  procs.rgnProc = RgnEnCouleur;
  SetPortGrafProcs(port, &procs);
  DrawPicture(pic, &r);
  SetPortGrafProcs(port, ancien);
}

// ---------------------------------------------------------------- glyph heads

struct GlypheForme {
  uint8_t plein, blanche, ronde;
  uint8_t pleinClear, blancheClear, rondeClear;  // the other form, when flag is clear
};

// This returns false for shapes with no glyph entry; TraceFormeCorps then draws those as polygons
// or pictures. The Clear fields are picked when the flag is clear, and they differ only for shapes
// 8 and 12.
bool GlyphesForme(int16_t shape, GlypheForme* g) {
  switch (shape) {
    case 0: *g = {207, 250, 119, 207, 250, 119}; return true;
    case 1: *g = {209, 177, 177, 209, 177, 177}; return true;
    case 2: *g = {226, 225, 225, 226, 225, 225}; return true;
    case 3: *g = {192, 182, 182, 192, 182, 182}; return true;
    case 4: *g = {43, 171, 171, 43, 171, 171}; return true;
    case 6: *g = {159, 158, 158, 159, 158, 158}; return true;
    case 8: *g = {204, 205, 247, 202, 203, 245}; return true;
    case 9: *g = {133, 134, 135, 133, 134, 135}; return true;
    case 10: *g = {253, 252, 254, 253, 252, 254}; return true;
    case 11: *g = {153, 154, 154, 153, 154, 154}; return true;
    case 12: *g = {156, 155, 155, 136, 157, 157}; return true;
    case 13: *g = {225, 225, 225, 225, 225, 225}; return true;
    case 26: *g = {250, 119, 87, 250, 119, 87}; return true;
    case 27: *g = {207, 207, 207, 207, 207, 207}; return true;
    default: return false;
  }
}

int16_t IdImage(int16_t shape, bool flag, bool creuse) {
  int16_t base;
  switch (shape) {
    case 15: base = flag ? 20000 : 20014; break;
    case 17: base = flag ? 20002 : 20008; break;
    case 18: base = flag ? 20004 : 20010; break;
    case 19: base = flag ? 20006 : 20012; break;
    case 22: return 20016;
    case 23: return 20017;
    case 24: return 20018;
    case 25: return 20019;
    default: return 0;
  }
  // The outlined picture always directly follows the filled one, so shape 18 with the flag set and
  // a hollow head gives 20005. Shapes without a picture give 0.
  return int16_t(base + (creuse ? 1 : 0));
}

// A head polygon: painted, or outlined with a pen `plume` wide (0 paints),
// the pen centred on the outline.
void Polygone(std::initializer_list<Point> pts, int32_t plume) {
  PolyHandle poly = OpenPoly();
  const Point* p = pts.begin();
  MoveTo(p[0].h, p[0].v);
  for (size_t i = 1; i < pts.size(); i++) LineTo(p[i].h, p[i].v);
  LineTo(p[0].h, p[0].v);
  ClosePoly();
  if (!poly) return;
  if (plume > 0) {
    PenSize(S16(plume), S16(plume));
    // Shifting the polygon by half the pen width up and to the left centres the hanging pen on the
    // outline. A 4-wide pen, for example, shifts it by −2.
    OffsetPoly(poly, S16(-plume / 2), S16(-plume / 2));
    FramePoly(poly);
    PenSize(1, 1);
  } else {
    PaintPoly(poly);
  }
  KillPoly(poly);
}

// Takes arguments in (h, v) order and builds the (v, h) Point, clamping each coordinate.
Point P(int32_t h, int32_t v) { return Point{S16(v), S16(h)}; }

// ---------------------------------------------------------------- blended lines

}  // namespace

Handle GetImageFormeCorps(int16_t id) {
  ConstruitImagesFormesCorps();
  // The first call on a thread builds every picture before the lookup.
  return GetResource(kTypePICT, id);
}

void TraceFormeCorps(Portee** staff, int16_t shape, int32_t duration, uint8_t flag, int16_t sizePercent, int16_t x,
                     int16_t y) {
  const ContexteDessin dc = ContexteDessinRequete();
  if (shape == kFormeCorpsSansTete) {
    MoveTo(x, y);
    return;
  }
  // Shapes out of range fall back to shape 0, the plain glyph head.
  if (shape < 1 || shape > kFormeCorpsImporteeMax) shape = 0;
  // Breves and longas are drawn as single glyphs whatever the shape.
  if (duration == kDureeBreve || duration == kDureeLongue) {
    MoveTo(x, y);
    DrawCharMusical(duration == kDureeBreve ? 87 : 221);
    return;
  }
  const bool creuse = duration == kDureeBlanche || duration == kDureeRondeTete;
  if (shape == kFormeCorpsBarree || shape == kFormeCorpsBarreeInverse) {
    // The plain head, and a slash through it from below its left edge to
    // above its right one (or the other way).
    TraceFormeCorps(staff, 0, duration, flag, sizePercent, x, y);
    Point fin;
    GetPen(&fin);
    const int32_t largeur = std::max<int32_t>(fin.h - x, 1), z1 = dc.Zoom(1);
    const int32_t demi = std::max<int32_t>(largeur * 3 / 8 + z1, 1);
    PenState avant;
    GetPenState(&avant);
    const int16_t plume = S16(std::max<int32_t>(1, (z1 + 1) / 2 + z1 / 4));
    PenSize(plume, plume);
    const int32_t gauche = x - z1 - plume / 2, droite = x + largeur + z1 - plume / 2;
    const int32_t bas = y + demi - plume / 2, haut = y - demi - plume / 2;
    MoveTo(S16(gauche), S16(shape == kFormeCorpsBarree ? bas : haut));
    LineTo(S16(droite), S16(shape == kFormeCorpsBarree ? haut : bas));
    // The pen state is restored and the pen returned to the head's right edge, as after any other
    // head.
    SetPenState(&avant);
    MoveTo(fin.h, fin.v);
    return;
  }
  GlypheForme g;
  if (GlyphesForme(shape, &g)) {
    uint8_t code;
    if (duration == kDureeBlanche) code = flag ? g.blanche : g.blancheClear;
    else if (duration == kDureeRondeTete) code = flag ? g.ronde : g.rondeClear;
    else code = flag ? g.plein : g.pleinClear;
    MoveTo(x, y);
    DrawCharMusical(code);
    return;
  }
  int32_t w;
  if (staff) w = int32_t((*staff)->largeurTete) * sizePercent / 100 - dc.Zoom(1);
  else w = (int32_t(CharWidthCaractereMusical(207)) * 613 + 356) / 713 - dc.Zoom(1);
  if (w < 1) w = 1;
  // For example, a staff head width of 12 at 100 percent with Zoom(1) = 1 gives w = 11, so the
  // head spans y−5 to y+6. An outlined head would get a pen of max(1, 11/7) = 1.
  const int32_t z1 = dc.Zoom(1), haut = y - w / 2;
  // An outlined head is drawn as thick as a half note's outline: a seventh
  // of the head (a one-pixel line all but vanishes on a page).
  const int32_t plume = creuse ? std::max<int32_t>(1, w / 7) : 0;
  switch (shape) {
    case 5: {
      // The outlined rectangle is one z1 shorter and the filled one is one z1 wider.
      const int32_t h = creuse ? w - z1 : w, l = creuse ? w : w + z1;
      const int32_t top = y - h / 2;
      const Rect r{S16(top), x, S16(top + h), S16(x + l)};
      if (creuse) {
        PenSize(S16(plume), S16(plume));
        FrameRect(&r);
        PenSize(1, 1);
      } else {
        PaintRect(&r);
      }
      MoveTo(S16(x + dc.Zoom(flag ? 9 : 10)), y);
      return;
    }
    case 14:
      if (flag)
        Polygone({P(x - w / 3, haut), P(x + w / 3, haut), P(x + 2 * w / 3, haut + w), P(x - 2 * w / 3, haut + w)},
                 plume);
      else
        Polygone({P(x + w / 3, haut), P(x + 5 * w / 3, haut), P(x + 4 * w / 3, haut + w), P(x + 2 * w / 3, haut + w)},
                 plume);
      MoveTo(S16(x + dc.Zoom(flag ? 8 : 10)), y);
      return;
    case 16: {
      const int32_t h = w + dc.Zoom(2);
      // With the flag set, the point is at x and the base at x + w. With it clear, the point is z1
      // + w to the right and the base w left of it.
      const int32_t pointe = flag ? x : x + w + z1, base = flag ? x + w : pointe - w;
      Polygone({P(pointe, y), P(base, y - h / 2), P(base, y - h / 2 + h)}, plume);
      MoveTo(S16(flag ? x + dc.Zoom(8) : pointe), y);
      return;
    }
    case 20: {
      const int32_t x0 = flag ? x : x + z1;
      Polygone({P(x0, haut), P(x0 + w, haut), P(x0, haut + w)}, plume);
      MoveTo(S16(x0 + w), y);
      return;
    }
    case kFormeCorpsTriangleBas: {
      const int32_t x0 = flag ? x : x + z1, h = w + z1;
      Polygone({P(x0 - z1, y - h / 2), P(x0 + w + z1, y - h / 2), P(x0 + w / 2, y - h / 2 + h)}, plume);
      MoveTo(S16(x0 + w), y);
      return;
    }
    case kFormeCorpsFlecheHaut:
    case kFormeCorpsFlecheBas: {
      // An arrow head: its point a little past the head's height, its barbs
      // reaching back to the other side, notched in the middle.
      const int32_t x0 = flag ? x : x + z1, h = w + dc.Zoom(2);
      const int32_t s = shape == kFormeCorpsFlecheHaut ? 1 : -1;
      // s is 1 for an upward arrow, so the point sits above y. The notch lies a third of the way
      // from y toward the barbs.
      const int32_t pointe = y - s * h / 2, barbes = y + s * h / 2, creux = y + s * h / 6;
      Polygone({P(x0 + w / 2, pointe), P(x0 + w + z1, barbes), P(x0 + w / 2, creux), P(x0 - z1, barbes)}, plume);
      MoveTo(S16(x0 + w), y);
      return;
    }
    case 21: {
      const int32_t x0 = flag ? x : x + z1;
      Polygone({P(x0, haut), P(x0 + w / 2, haut + w / 2), P(x0 + w, haut), P(x0 + w, haut + w), P(x0, haut + w)},
               plume);
      MoveTo(S16(x0 + w), y);
      return;
    }
    default: break;
  }
  // Picture shapes, in the head rectangle.
  Rect r{S16(haut), x, S16(haut + w), S16(x + w)};
  // Picture shapes are moved right by z1 when the flag is clear. Shape 25 grows by Zoom(2) across
  // and z1 down; the rest grow by z1 on every side.
  if (shape == 15 || shape == 17 || shape == 18 || shape == 19) {
    if (!flag) OffsetRect(&r, S16(z1), 0);
  } else if (shape == 25) {
    InsetRect(&r, S16(-dc.Zoom(2)), S16(-z1));
  } else {
    InsetRect(&r, S16(-z1), S16(-z1));
  }
  // For shapes that are neither glyphs nor in the switch and have no picture, IdImage gives 0.
  if (Handle pic = GetImageFormeCorps(IdImage(shape, flag != 0, creuse))) DessineImageEnCouleur(pic, r);
  MoveTo(r.right, y);
}

float GammaLine(int32_t index) {
  // Two calls a line: worked out each time rather than kept in a table.
  const float v = std::pow(float(std::clamp<int32_t>(index, 0, 255)) / 255.0f, 0.9f);
  // Values under 0.1 become 0, and the row helper skips those rows. For example, index 128 gives
  // (128/255)^0.9 ≈ 0.54.
  return v < 0.1f ? 0.0f : v;
}

void TraceLigneHorizontale(Portee**, int16_t x, float y, int16_t length, float thickness, float, int16_t colour) {
  RGBColor avant;
  GetForeColor(&avant);
  PenState pen;
  GetPenState(&pen);
  RGBColor plume = avant;
  if (colour >= 0) CvtIndexEnRGB(uint16_t(colour), &plume);
  // Below a pixel the line is one pixel high and as light as it is thin.
  float alpha = 1.0f;
  if (thickness < 1.0f) {
    alpha = std::max(thickness, 0.2f);
    thickness = 1.0f;
  }
  if (Requete().pref.traitsAntialias) {
    // Thick lines, and lines whose thickness is within 0.2 of a whole number, are put on a whole
    // row so they are not blurred at both edges.
    if (thickness >= 6.5f || std::fabs(thickness - std::round(thickness)) <= 0.2f) y = std::round(y);
    // The preview's pages are white.
    const RGBColor fond{0xFFFF, 0xFFFF, 0xFFFF};
    auto rangee = [&](int32_t v, float couverture) {
      if (couverture <= 0.0f) return;
      auto mel = [couverture](uint16_t c, uint16_t f) {
        // Blends the pen colour over white in proportion to the coverage, capped at 1.
        return uint16_t(std::lround(float(f) + (float(c) - float(f)) * std::min(couverture, 1.0f)));
      };
      const RGBColor c{mel(plume.red, fond.red), mel(plume.green, fond.green), mel(plume.blue, fond.blue)};
      RGBForeColor(&c);
      PenSize(1, 1);
      MoveTo(x, S16(v));
      LineTo(S16(x + length - 1), S16(v));
    };
    // For example, y = 10.25 and a thickness of 2.5 give row 10 covered 0.75, row 11 solid, and
    // row 12 covered 0.75. Each partial row gets GammaLine(191) ≈ 0.77 times alpha.
    const int32_t haut = int32_t(std::floor(y)), bas = int32_t(std::floor(y + thickness));
    if (haut != bas) {
      rangee(haut, GammaLine(int32_t((float(haut) + 1.0f - y) * 255.0f)) * alpha);
      if (bas - haut - 1 > 0) {
        RGBForeColor(&plume);
        PenSize(1, S16(bas - haut - 1));
        MoveTo(x, S16(haut + 1));
        LineTo(S16(x + length - 1), S16(haut + 1));
      }
      rangee(bas, GammaLine(int32_t((y + thickness - float(bas)) * 255.0f)) * alpha);
    } else {
      // A line inside a single row covers it by its own thickness.
      rangee(haut, GammaLine(int32_t(thickness * 255.0f)));
    }
  } else {
    const int16_t p = int16_t(std::max<long>(1, std::lround(thickness)));
    PenSize(p, p);
    if (colour >= 0) SetForeColor(colour);
    const int16_t yy = T16(std::round(y));
    MoveTo(x, yy);
    // The pen hangs p to the right, so ending at x + length − p inks exactly length pixels.
    LineTo(S16(x + length - p), yy);
  }
  // The caller's pen state and colour are always restored.
  SetPenState(&pen);
  RGBForeColor(&avant);
}

namespace {

// The digit glyphs of a number below 1000, their count.
int Chiffres(int n, uint8_t out[3]) {
  const int count = n >= 100 ? 3 : n >= 10 ? 2 : 1;
  // Digits are written from the last one back. For example, 12 gives out = {digit 1, digit 2} and
  // a count of 2.
  for (int i = count - 1; i >= 0; i--, n /= 10) out[i] = ChiffreTuplet[n % 10];
  return count;
}
int16_t Largeur(const uint8_t* c, int n) {
  int16_t w = 0;
  for (int i = 0; i < n; i++) w = int16_t(w + CharWidthCaractereMusical(c[i]));
  return w;
}
void Dessine(const uint8_t* c, int n) {
  for (int i = 0; i < n; i++) DrawCharMusical(c[i]);
}

}  // namespace

int16_t TraceNuplet(int16_t x, int16_t y, uint16_t tupletWord, Rect* rect, uint16_t numbers) {
  const ContexteDessin dc = ContexteDessinRequete();
  int n = tupletWord & 0xF, m = (tupletWord >> 4) & 0xF;
  // A nonzero low byte of numbers overrides the nibbles: n is then that byte and m the high byte.
  if (numbers & 0xFF) n = numbers & 0xFF, m = numbers >> 8;
  // A hidden tuplet, or a count of 0, draws nothing and returns width 0.
  if ((tupletWord & kTupletCache) || n == 0) return 0;
  uint8_t cn[3], cm[3];
  const int nn = Chiffres(n, cn);
  const int16_t wn = Largeur(cn, nn);
  const int16_t z1 = S16(dc.Zoom(1)), z8 = S16(dc.Zoom(8));
  int16_t largeur, gauche;
  if (tupletWord & kTupletRatio) {
    const int nm = Chiffres(m, cm);
    const int16_t wm = Largeur(cm, nm);
    // In a ratio, n ends z1 left of x and m starts Zoom(3) right of it. Glyph 46 is drawn between
    // them twice, the second time Zoom(4) higher.
    MoveTo(S16(x - z1 - wn), y);
    Dessine(cn, nn);
    MoveTo(S16(x + dc.Zoom(3)), y);
    Dessine(cm, nm);
    MoveTo(S16(x - z1), S16(y - z1));
    DrawCharMusical(46);
    MoveTo(S16(x - 2 * z1), S16(y - z1 - dc.Zoom(4)));
    DrawCharMusical(46);
    largeur = S16(wn + wm + dc.Zoom(4));
    gauche = S16(x - largeur / 2);
  } else {
    largeur = wn;
    // A lone number starts 0.4 of its width left of x.
    gauche = S16(int32_t(float(x) - 0.4f * float(wn)));
    MoveTo(gauche, y);
    Dessine(cn, nn);
  }
  // The Rect spans Zoom(8) above the baseline y.
  if (rect) *rect = Rect{S16(y - z8), gauche, y, S16(gauche + largeur)};
  return largeur;
}

void TraceSymboleRepeteDeuxDernieresMesures(const ContexteDessin& dc, Portee** staff, int16_t x, int16_t y) {
  auto& symbole = etatUnite().symboleRepete;
  // The picture is built on the first call on each thread and then kept in the thread's state. It
  // holds two parallelograms 200 units apart and two dots, in a 1000-unit frame.
  if (!symbole) {
    CGrafPtr ancien = SetPortTemporaire();
    const Rect cadre{0, 0, 1000, 1000};
    PicHandle pic = OpenPicture(&cadre);
    if (pic) {
      for (int16_t d : {0, 200}) {
        PolyHandle poly = OpenPoly();
        MoveTo(S16(150 + d), 632);
        LineTo(S16(278 + d), 632);
        LineTo(S16(680 + d), 214);
        LineTo(S16(552 + d), 214);
        LineTo(S16(150 + d), 632);
        ClosePoly();
        if (poly) {
          PaintPoly(poly);
          KillPoly(poly);
        }
      }
      const Rect a{246, 242, 366, 362}, b{496, 700, 616, 820};
      PaintOval(&a);
      PaintOval(&b);
      ClosePicture();
      symbole = pic;
    }
    SetPort(ancien);
  }
  const int32_t cote = dc.Zoom(30) * kMGEchelleSymboleRepetition / 100;
  const int32_t dy = dc.Zoom(kMGDecalageSymboleRepetition);
  // The picture is scaled into a square whose side is Zoom(30) times the scale percent, centred on
  // x and on y shifted by dy.
  const Rect r{S16(y - cote / 2 + dy), S16(x - cote / 2), S16(y - cote / 2 + dy + cote), S16(x - cote / 2 + cote)};
  if (symbole) DessineImageEnCouleur(symbole, r);
  if (!staff) return;
  // The figure 2 centred above the staff.
  CGrafPtr port = nullptr;
  GetPort(&port);
  if (!port) return;
  const int16_t police = port->txFont, taille = port->txSize;
  const uint8_t face = port->txFace;
  const Portee& p = **staff;
  // If the staff's line spacing is not positive, Zoom(72)/12 is used instead.
  const float il = p.interligne > 0.0f ? p.interligne : float(dc.Zoom(72)) / 12.0f;
  const float haut = float(p.rect.top + p.decalageLigneBas) - 4.0f * il;
  TextFont(kMGFonteChiffreRepetition);
  TextFace(kMGStyleChiffreRepetition);
  // The text size is one sixteenth of the line spacing times the size constant.
  TextSize(T16(il * 0.0625f * float(kMGTailleChiffreRepetition)));
  const int16_t w = CharWidth('2');
  MoveTo(S16(x - w / 2), T16(haut - float(dc.Zoom(4) + dc.Zoom(kMGDecalageChiffreRepetition))));
  DrawChar('2');
  // The port's font, face and size, saved above, are put back.
  TextFont(police);
  TextFace(face);
  TextSize(taille);
}
void TraceSymboleRepeteDeuxDernieresMesures(Portee** staff, int16_t x, int16_t y) {
  TraceSymboleRepeteDeuxDernieresMesures(ContexteDessinRequete(), staff, x, y);
}

int16_t TraceNoteAmbitus(Portee** staff, int16_t x, int16_t pitch) {
  if (!staff || !(*staff)->vecteurs.vect_Note2Ecr) return 0;
  Signe note;
  // This builds a temporary note at the pitch clamped to 0..127. The staff's own placement vector
  // gives its y and sets flags, which later select the accidental glyph.
  RazNote(&note, int8_t(std::clamp<int16_t>(pitch, 0, 127)), 40320);
  note.alteration = kAlterationAucune;
  note.taille = 100;
  uint8_t flags = 0;
  const int16_t y = (*staff)->vecteurs.vect_Note2Ecr(staff, 0, -1, &note, &flags);
  NotePossible piece;
  CalculeNotePossible(note.duree, note.duree, nullptr, kDivisionSimple, &piece, note.kind);
  piece.largeurTete = (*staff)->largeurTete;
  int16_t xAlteration = 0;
  TraceCorps(staff, 0, x, y, &piece, kAlterationAucune, 0, 1, note.kind, 100, 0, 0, 0, 0, &xAlteration, 0, 0, 0);
  if (const uint8_t glyphe = GlypheAlteration(flags & kAlterationMasque)) {
    // On the head's own baseline, at its right edge.
    MoveTo(S16(x + (*staff)->largeurTete), S16(y + 1));
    DrawCharMusical(glyphe);
  }
  // Returns the head's y, or 0 when the staff or its placement vector is missing.
  return y;
}

void TraceAmbitus(const ContexteDessin& dc, Partition** score, Portee** staff, int16_t x) {
  if (!staff) return;
  // The range is worked out once and cached on the staff. When the staff is merged, it covers
  // every staff from the first to the last of the merge.
  if (!(*staff)->ambitus) {
    int32_t bas = 9999, haut = -1;
    int16_t premiere = (*staff)->index, derniere = (*staff)->index;
    if (score && (*staff)->modeFusion != kFusionAucune) {
      premiere = CvtIndexPorteeEnIndexPorteeDebutFusion(score, (*staff)->index);
      derniere = CvtIndexPorteeEnIndexPorteeFinFusion(score, premiere);
    }
    for (int16_t k = premiere; k <= derniere; k++) {
      Portee** autre = score ? GetPorteeIndex(score, k) : staff;
      if (!autre) continue;
      int32_t n = 0;
      const Signe* s = GetSignesPortee(autre, &n);
      for (int32_t i = 0; s && i < n; i++) {
        // Negative kinds are not counted as pitches.
        if (s[i].kind < 0) continue;
        bas = std::min<int32_t>(bas, s[i].kind);
        haut = std::max<int32_t>(haut, s[i].kind);
      }
      if (!score) break;
    }
    // An empty range is kept as one that draws nothing.
    (*staff)->ambitusBas = uint8_t(std::clamp(bas, 0, 127));
    (*staff)->ambitusHaut = uint8_t(std::clamp(haut, 0, 127));
    (*staff)->ambitus = 1;
  }
  const int16_t bas = (*staff)->ambitusBas, haut = (*staff)->ambitusHaut;
  // An empty range is clamped to 127 and 0, so it stops here. A range of a single pitch also draws
  // nothing.
  if (bas >= haut) return;
  const int16_t decalage = S16(dc.Zoom(kAmbitusDecalage));
  const int16_t xBas = S16(x - decalage), xHaut = S16(x + decalage);
  const int16_t yBas = TraceNoteAmbitus(staff, xBas, bas);
  const int16_t yHaut = TraceNoteAmbitus(staff, xHaut, haut);
  // If the curve type constant is 0, type 5 is used, and type 5 draws at half thickness.
  const int16_t type = kAmbitusTypeCourbe ? kAmbitusTypeCourbe : 5;
  const float T = float(kAmbitusEpaisseurCourbe), t = type == 5 ? T / 2.0f : T;
  const float il = (*staff)->interligne > 0.0f ? (*staff)->interligne : float(dc.Zoom(72)) / 12.0f;
  const float h = 0.5f * il - t / 12.0f;
  const int16_t x0 = T16(float(xBas) + h), y0 = T16(float(yBas) - il - float(dc.Zoom(int32_t(T / 6.0f))));
  // The curve runs from above the low note, drawn left of x, to below the high note, drawn right
  // of it. Both ends sit about half a staff space right of their heads, and the control point is
  // the midpoint.
  const int16_t x1 = T16(float(xHaut) + h), y1 = T16(float(yHaut) + il);
  TraceLiaisonCoule(type, x0, y0, x1, y1, S16((x0 + x1) / 2), S16((y0 + y1) / 2), S16(dc.Zoom(int32_t(t))), 0);
}
void TraceAmbitus(Partition** score, Portee** staff, int16_t x) {
  TraceAmbitus(ContexteDessinRequete(), score, staff, x);
}
