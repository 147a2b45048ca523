/*
 * Draws the free objects placed on score pages: text boxes, images and pictures, and shapes from
 * rectangles to braces and brackets. TraceSystemeObjetLibre is the entry point. It finds the page
 * element's object in the score's list, skips screen-only objects when printing, offsets the
 * element's drawing frame and hands the frame to the text, image or shape routine. The accessors
 * at the top decode the object's generic byte fields into its settings. Objects are read as copies
 * because drawing can move the list's memory, and the entry point ends by restoring the pen and
 * colours.
 */
#include "layout/TraceObjetsLibres.h"

#include <algorithm>
#include <cstring>

#include "layout/ImpressionPartition.h"
#include "layout/PiedsEntetes.h"
#include "layout/ServicesMiseEnPage.h"
#include "model/Document.h"
#include "model/DonneesMiseEnPage.h"
#include "model/ModeAffichage.h"
#include "model/ObjetsLibres.h"
#include "model/Partition.h"
#include "model/QrvText.h"
#include "notation/Accolades.h"
#include "notation/TextesGraf.h"
#include "platform/Memory.h"
#include "platform/QuickDraw.h"
#include "system/ContexteDessin.h"
#include "system/ContexteRequete.h"
#include "system/Couleurs.h"
#include "system/DonneesModeGraphique.h"
#include "system/Offscreens.h"
#include "system/PictConversion.h"
#include "system/Preferences.h"
#include "system/Splines.h"
#include "system/Strings.h"
#include "text/TextBox.h"

// The justification is stored as a signed byte, so 255 reads as -1.
int16_t JustificationObjetLibre(const ObjetLibre& o) { return int16_t(int8_t(o.octet1)); }
// The same byte holds the no-wrap setting of text boxes (any nonzero value) and the mosaic setting
// of images (exactly 1).
bool SansRetourObjetLibre(const ObjetLibre& o) { return o.octet2 != 0; }
// Bit 0x80 of this style byte marks a box whose height follows its text.
uint8_t StyleBoiteObjetLibre(const ObjetLibre& o) { return uint8_t(o.valeurs3[1]); }
int16_t FormatImageObjetLibre(const ObjetLibre& o) { return int16_t(o.ancienFormat); }
bool MosaiqueObjetLibre(const ObjetLibre& o) { return o.octet2 == 1; }
int16_t CouleurObjetLibre(const ObjetLibre& o) { return o.valeur3; }
int16_t EpaisseurObjetLibre(const ObjetLibre& o) { return o.valeurs3[0]; }
// Nonzero for an object that is shown on screen but not printed.
bool EcranSeulObjetLibre(const ObjetLibre& o) { return o.valeurs3[2] != 0; }

namespace {

// Shape kinds of an object's type. Types from 3 to 20 reach TraceForme unless they equal the text,
// image or picture types, which are matched first.
enum : uint32_t {
  kRectangle = 3,
  kRectanglePlein = 4,
  kOvale = 5,
  kOvalePlein = 6,
  kRectangleArrondi = 7,
  kRectangleArrondiPlein = 8,
  kLigneHorizontale = 9,
  kLigneVerticale = 10,
  kLigneDiagonale = 11,
  kLigneDiagonaleInverse = 12,
  kCourbeHaut = 13,
  kCourbeBas = 14,
  kCourbeGauche = 15,
  kCourbeDroite = 16,
  kAccolade = 17,
  kCrochet = 18,
  kAccoladeInverse = 19,
  kCrochetInverse = 20,
};

// A pointer into the handle's block that goes stale if the block moves, which is why callers copy
// the object before drawing.
ObjetLibre* Objets(Partition** score) { return reinterpret_cast<ObjetLibre*>(*(*score)->objetsLibres); }

// The text of a box (a styled string), whole within its block.
int32_t LongueurTexte(Handle h) {
  if (!h || !*h) return 0;
  // Bounded by the block's size, so a text without a terminating zero ends at the block's end.
  return int32_t(strnlen(*h, size_t(GetHandleSize(h))));
}

void TraceBoiteTexte(const ContexteDessin& dc, Document* document, Partition** score, const ObjetLibre& o,
                     int16_t pageIndex, const MiseEnPage* setup, const Rect& cadre, int16_t angle) {
  if (!o.donnees) return;
  // The text is copied with its end: the block need not hold one.
  const int32_t n = LongueurTexte(o.donnees);
  if (n == 0) return;
  Handle copie = NewHandle(n + 1);
  if (!copie) return;
  std::memcpy(*copie, *o.donnees, size_t(n));
  (*copie)[n] = 0;
  Handle texte = copie;
  // A '$' marks page fields, which are expanded as a footer's are, with the first music page, this
  // page's 1-based number and the page count. The expansion replaces the copy, and a failed
  // expansion draws nothing.
  if (std::memchr(*copie, '$', size_t(n))) {
    const int16_t pages = CombienDePages(score);
    const int16_t page = int16_t(pageIndex + 1);
    Handle etendu = CreeChainePiedDePage(document, *copie, setup ? setup->premierePageMusique : int16_t(0), page, pages,
                                         page, pages, 32767);
    DisposeHandle(copie);
    if (!etendu) return;
    texte = etendu;
  }
  const int32_t longueur = LongueurTexte(texte);
  const TextStyle style = o.style;
  const bool auto_ = (StyleBoiteObjetLibre(o) & 0x80) != 0;
  const bool sansRetour = SansRetourObjetLibre(o);
  Rect r = cadre;
  // An auto-height box is not limited by its frame's height. Unturned, it gets a bottom of 32000.
  // Turned, its height is measured wrapped to the frame's unzoomed width (unbounded when it does
  // not wrap) and then zoomed back.
  if (auto_) {
    if (angle == 0) {
      r.bottom = 32000;
    } else {
      const int16_t largeur = sansRetour ? int16_t(32000) : int16_t(dc.DeZoom(int32_t(r.right) - r.left));
      const int32_t h = TextBoxStyleHeightWrap(*texte, longueur, largeur, &style, 1);
      r.bottom = Sature16(int32_t(r.top) + dc.Zoom(h));
    }
  }
  // Texts holding "$(" go to the rhythmic-pattern drawing, which is given neither the
  // justification, the angle nor the wrap settings.
  if (std::strstr(*texte, "$(")) {
    HLock(texte);
    DrawTextWithRhythmicPattern(&style, *texte, longueur, &r, 1.0f);
    HUnlock(texte);
  } else {
    HLock(texte);
    TextBoxStyleZoom(*texte, longueur, &r, JustificationObjetLibre(o), &style, angle, auto_ ? 0 : 1,
                     sansRetour ? 1 : 0);
    HUnlock(texte);
  }
  // Frees the copy or its expansion, whichever was drawn; the object's own block is left as it
  // was.
  DisposeHandle(texte);
}

void TraceCroix(const Rect& r) {
  FrameRect(&r);
  MoveTo(r.left, r.top);
  LineTo(r.right, r.bottom);
  MoveTo(r.right, r.top);
  LineTo(r.left, r.bottom);
}

// Image data (codes 2 to 6) or a picture (code 1); anything else a crossed frame.
void TraceImage(Partition** score, int16_t index, const ObjetLibre& o, const Rect& cadre, int16_t angle) {
  const int16_t format = FormatImageObjetLibre(o);
  if (format == 1 && o.donnees) {
    // The angle is not applied to pictures.
    DrawColorPicture(o.donnees, &cadre, -1);
    return;
  }
  if (format < 2 || format > 6 || !o.donnees) {
    TraceCroix(cadre);
    return;
  }
  // Only image objects have a cached offscreen; for other types the data is decoded on each draw
  // and freed at the end.
  Offscreen image = o.type == kObjetLibreImage ? o.image : nullptr;
  if (!image) {
    image = ConvertDataToOffscreen(format, o.donnees, 0, angle);
    // An image object keeps what was decoded for the next page.
    if (image && o.type == kObjetLibreImage) Objets(score)[index].image = image;
  }
  Rect r = cadre;
  // A turned image fills the bounds of the turned frame.
  if (angle != 0) OffscreenGetRotatedBoundRect(&cadre, float(angle), &r);
  if (MosaiqueObjetLibre(o) && image) FillWithPattern(image, &r);
  else DrawOffscreenImage(image, &r, true);
  if (image && o.type != kObjetLibreImage) DisposeImage(&image);
}

// The curves cross the frame from one corner to the next, bulging to the side
// their type names.
void TraceCourbe(const ContexteDessin& dc, uint32_t type, const Rect& r, int32_t largeur) {
  const float l = r.left, t = r.top, d = r.right, b = r.bottom;
  // The ends are Zoom(5) wide, and the middle takes the pen width when that is larger. Example:
  // where Zoom(5) is 5, a pen of 3 gives a middle of 5 and a pen of 8 a middle of 8.
  const float bout = float(dc.Zoom(5)), milieu = float(std::max(largeur, dc.Zoom(5)));
  SplinePoint p[3];
  switch (type) {
    case kCourbeHaut: p[0] = {l, b, bout}, p[1] = {(l + d) / 2, t, milieu}, p[2] = {d, b, bout}; break;
    case kCourbeBas: p[0] = {l, t, bout}, p[1] = {(l + d) / 2, b, milieu}, p[2] = {d, t, bout}; break;
    case kCourbeGauche: p[0] = {d, t, bout}, p[1] = {l, (t + b) / 2, milieu}, p[2] = {d, b, bout}; break;
    // Covers kCourbeDroite, the only other type passed in.
    default: p[0] = {l, t, bout}, p[1] = {d, (t + b) / 2, milieu}, p[2] = {l, b, bout}; break;
  }
  // Antialiased when the preference asks for it.
  cspline(dc.pref->traitsAntialias != 0, p, 3, 6.0f);
}

void TraceForme(const ContexteDessin& dc, const ObjetLibre& o, const Rect& cadre) {
  const int32_t epaisseur = std::max<int32_t>(EpaisseurObjetLibre(o), 1);
  // The thickness is in tenths of a millimetre (254 to the inch), so it is turned into destination
  // pixels and kept between 1 and 32767. Example: 127 at 300 dpi gives a pen of 150.
  const int16_t pinceau = int16_t(std::clamp<int32_t>(LMulDiv(epaisseur, GetDpiDest(), 254), 1, 32767));
  SetForeColor(CouleurObjetLibre(o));
  PenSize(pinceau, pinceau);
  Rect r = cadre;
  // Outlines and lines are centred on the frame's edges: the pen hangs below
  // and to the right of its point.
  const int16_t demi = int16_t(pinceau / 2);
  switch (o.type) {
    case kRectangle: FrameRect(&r); break;
    case kRectanglePlein: PaintRect(&r); break;
    case kOvale: FrameOval(&r); break;
    case kOvalePlein: PaintOval(&r); break;
    // The corners are 24 units, zoomed.
    case kRectangleArrondi: FrameRoundRect(&r, int16_t(dc.Zoom(24)), int16_t(dc.Zoom(24))); break;
    case kRectangleArrondiPlein: PaintRoundRect(&r, int16_t(dc.Zoom(24)), int16_t(dc.Zoom(24))); break;
    case kLigneHorizontale:
      MoveTo(r.left, Sature16(r.top - demi));
      LineTo(r.right, Sature16(r.top - demi));
      break;
    case kLigneVerticale:
      MoveTo(Sature16(r.left - demi), r.top);
      LineTo(Sature16(r.left - demi), r.bottom);
      break;
    case kLigneDiagonale:
      MoveTo(Sature16(r.left - demi), Sature16(r.top - demi));
      LineTo(Sature16(r.right - demi), Sature16(r.bottom - demi));
      break;
    case kLigneDiagonaleInverse:
      MoveTo(Sature16(r.left - demi), Sature16(r.bottom - demi));
      LineTo(Sature16(r.right - demi), Sature16(r.top - demi));
      break;
    case kCourbeHaut:
    case kCourbeBas:
    case kCourbeGauche:
    case kCourbeDroite: TraceCourbe(dc, o.type, r, pinceau); break;
    case kAccolade:
    case kAccoladeInverse: {
      // The brace's width is four times the thickness, zoomed; brackets use fixed graphic-mode
      // constants instead.
      const int32_t p = dc.Zoom(4 * int32_t(std::max<int16_t>(EpaisseurObjetLibre(o), 1)));
      const int32_t q = dc.Zoom(kMGFormeAccolade);
      if (o.type == kAccolade) DrawAccolade(&r, p, q);
      else DrawAccoladeInverse(&r, p, q);
      break;
    }
    case kCrochet: DrawBracket(dc, &r, true, true, kMGEpaisseurCrochet, kMGLongueurCrochet); break;
    case kCrochetInverse: DrawBracketInverse(dc, &r, true, true, kMGEpaisseurCrochet, kMGLongueurCrochet); break;
    default: break;
  }
}

}  // namespace

void TraceSystemeObjetLibre(const ContexteDessin& dc, Document* document, int16_t pageIndex, MiseEnPage* setup,
                            const Rect*, const Systeme* element, Point offset) {
  Partition** score = document ? document->partitionCourante : nullptr;
  if (!score || !element) return;
  const int32_t index = element->indexObjetLibre;
  // An element whose index falls outside the list draws nothing.
  if (index < 0 || index >= NbObjetsLibres(score)) return;
  // A copy: drawing may move the list's memory.
  const ObjetLibre o = Objets(score)[index];
  // Screen-only objects are skipped both while printing is in progress and while the score is in
  // print mode.
  if (EcranSeulObjetLibre(o) && (IsPrintingInProgress() || IsModeImpressionPartition(score))) return;
  Rect cadre = element->rectDessin;
  // The frame is moved by the page's offset before any routine sees it.
  OffsetRect(&cadre, offset.h, offset.v);
  const int16_t angle = element->angleTexte;
  switch (o.type) {
    case kObjetLibreTexte: TraceBoiteTexte(dc, document, score, o, pageIndex, setup, cadre, angle); break;
    case kObjetLibreImage:
    case kObjetLibrePicture: TraceImage(score, int16_t(index), o, cadre, angle); break;
    default:
      if (o.type >= kRectangle && o.type <= kCrochetInverse) {
        TraceForme(dc, o, cadre);
      } else {
        // A type that none of the routines knows is shown as a green frame.
        RGBColor vert{0, 0xFFFF, 0};
        RGBForeColor(&vert);
        FrameRect(&cadre);
      }
      break;
  }
  // Restores the pen and colours that the shapes and the green frame change, so later drawing
  // starts from the defaults.
  PenNormal();
  ForeColor(blackColor);
  BackColor(whiteColor);
}
