/*
 * Lays out the document's titles and the staff names in page mode. TraceChaineTitre is the one
 * measure-or-draw step that the other title calls build on. GetPosBasTitre turns a measured height
 * into tenths of a millimetre. SurplusTitre and DecalageTitre work out how far a title that breaks
 * onto extra lines pushes the titles under it down, and TraiteStrTitreDocument adds the measured,
 * moved frame to the first music page. The staff-name pair measures a staff's full or abbreviated
 * name and places it beside the staff, copying what it reads by handle before measuring.
 */
#include "layout/Titres.h"

#include <algorithm>
#include <cstring>

#include "layout/MiseEnPage.h"
#include "layout/Zoom.h"
#include "model/DonneesMiseEnPage.h"
#include "model/DonneesTablature.h"
#include "model/PartGroups.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/StrTitre.h"
#include "model/TablaturePortee.h"
#include "platform/Memory.h"
#include "system/ContexteDessin.h"
#include "system/Strings.h"
#include "text/TextBox.h"
#include "text/TextData.h"

namespace {

// Bounded by the array, so a text that fills it without an end is still measured up to the array's
// end.
int32_t Longueur(const StrTitre* title) { return int32_t(strnlen(title->texte, sizeof title->texte)); }

// The text box justification of a title's byte: left, right or centred.
int16_t Justification(uint8_t flag) { return flag == 0 ? 0 : (flag == 255 ? -1 : 1); }

// The lines the title's text holds as written (each return starts one).
int32_t LignesTitre(const StrTitre* title) {
  // Counts in the styled text's raw characters; a null result counts as one line.
  const char* brut = GetTexteBrutTexteStyle(title->texte);
  int32_t n = 1;
  for (const char* p = brut; p && *p; p++)
    if (*p == '\r' || *p == '\n') n++;
  return n;
}

// The title's position pair for a setup: the second for a setup of kind 1.
void Position(const MiseEnPage* setup, const StrTitre* title, int32_t* x, int32_t* y) {
  // Indices 0 and 1 hold the first pair and 2 and 3 the second; index 4 is read elsewhere as the
  // angle. A null setup takes the first pair.
  const int i = setup && setup->type == 1 ? 2 : 0;
  *x = title->positions[i];
  *y = title->positions[i + 1];
}

}  // namespace

void TraceChaineTitre(bool draw, const Rect* area, int16_t top, const StrTitre* title, Rect* rect) {
  if (!area || !title || !rect) return;
  const int32_t n = Longueur(title);
  if (draw) {
    // Drawn as measured, unwrapped: the frame is the text's own size, which
    // rounding at another resolution may make a shade too narrow to wrap in.
    // A frame taller than the text's own lines by half a line or more was
    // measured wrapped to the page's width, and is drawn so.
    uint16_t largeur = 0, hauteur = 0;
    TextBoxStyleSize(title->texte, n, &title->style, &largeur, &hauteur, 1);
    // LignesTitre is at least 1, so the division is defined. Example: a two-line text 30 high has
    // 15-pixel lines, so a frame 37 or more high (30 + 7) is drawn wrapped, and one 36 high is
    // drawn unwrapped.
    const bool coupe = int32_t(rect->bottom) - rect->top >= int32_t(hauteur) + (hauteur / LignesTitre(title)) / 2;
    TextBoxStyleZoom(title->texte, n, rect, Justification(title->flag), &title->style, title->positions[4], 0,
                     coupe ? 0 : 1);
    return;
  }
  uint16_t largeur = 0, hauteur = 0;
  TextBoxStyleSize(title->texte, n, &title->style, &largeur, &hauteur, 1);
  // A title wider than the page breaks between its words onto as many lines
  // as it needs, the frame as wide as the page.
  const int32_t place = int32_t(area->right) - area->left;
  // An area with no width skips breaking and aligns the one-line size instead.
  if (largeur > place && place > 0) {
    // A bottom of 32767 leaves room for any number of lines; the frame's bottom is then taken from
    // what TextBoxStyleArea leaves in r.
    Rect r{top, area->left, 32767, area->right};
    TextBoxStyleArea(title->texte, n, &title->style, &r, 1);
    rect->top = top;
    rect->bottom = r.bottom;
    rect->left = area->left;
    rect->right = area->right;
    return;
  }
  rect->top = top;
  rect->bottom = Sature16(int32_t(top) + hauteur);
  // Example: in an area from 0 to 500, a title 100 wide starts at 0 for flag 0, at 400 for 255 and
  // at 200 for other values.
  int32_t gauche;
  if (title->flag == 0) gauche = area->left;
  else if (title->flag == 255) gauche = int32_t(area->right) - largeur;
  else gauche = (int32_t(area->left) + area->right - largeur) / 2;
  rect->left = Sature16(gauche);
  rect->right = Sature16(gauche + largeur);
}

int32_t GetPosBasTitre(MiseEnPage* setup, const StrTitre* title) {
  if (!title) return 0;
  // An area this wide keeps the title on its written lines, so the height is that of the title as
  // written.
  const Rect aire{0, 0, 32000, 32000};
  Rect r{};
  TraceChaineTitre(false, &aire, 0, title, &r);
  int32_t x, y;
  Position(setup, title, &x, &y);
  // Only the vertical position is used; the pixel height is converted through the setup's
  // resolution.
  return y + CvtPixelEnPosDixiemeMM(setup, int32_t(r.bottom) - r.top);
}

int16_t SurplusTitre(const Rect* pageRect, const StrTitre* title) {
  if (!pageRect || !title || title->texte[0] == 0) return 0;
  Rect r{};
  TraceChaineTitre(false, pageRect, pageRect->top, title, &r);
  uint16_t largeur = 0, hauteur = 0;
  TextBoxStyleSize(title->texte, Longueur(title), &title->style, &largeur, &hauteur, 1);
  // Frame height less natural height: 0 when the title fits on its written lines, else the height
  // of the lines that breaking added.
  return Sature16(std::max<int32_t>(0, int32_t(r.bottom) - r.top - hauteur));
}

int16_t DecalageTitre(MiseEnPage* setup, const Rect* pageRect, const StrTitre* titles, int32_t k) {
  if (!titles) return 0;
  int32_t x, y;
  Position(setup, &titles[k], &x, &y);
  int16_t decalage = 0;
  // Only titles earlier in the array and strictly higher on the page count; empty titles and
  // titles at the same height push nothing. The largest surplus wins, not their sum.
  for (int32_t j = 0; j < k; j++) {
    if (titles[j].texte[0] == 0) continue;
    int32_t xj, yj;
    Position(setup, &titles[j], &xj, &yj);
    if (yj < y) decalage = std::max(decalage, SurplusTitre(pageRect, &titles[j]));
  }
  return decalage;
}

int16_t TraiteStrTitreDocument(Partition** score, MiseEnPage* setup, const Rect* pageRect, const StrTitre* title,
                               uint32_t kind, int16_t decalage) {
  if (!score || !pageRect) return 0;
  if (!title || title->texte[0] == 0) return pageRect->top;
  Rect r{};
  TraceChaineTitre(false, pageRect, pageRect->top, title, &r);
  int32_t x, y;
  Position(setup, title, &x, &y);
  // Positions are in tenths of a millimetre; decalage is already in pixels and is added after the
  // conversion.
  const int32_t dx = CvtPosDixiemeMMEnPixel(setup, x), dy = CvtPosDixiemeMMEnPixel(setup, y) + decalage;
  r.left = Sature16(int32_t(r.left) + dx);
  r.right = Sature16(int32_t(r.right) + dx);
  r.top = Sature16(int32_t(r.top) + dy);
  r.bottom = Sature16(int32_t(r.bottom) + dy);
  // The page count comes from the block's size; no block means no pages.
  const int32_t pages = (*score)->pages ? GetHandleSize((*score)->pages) / int32_t(sizeof(Page)) : 0;
  int32_t page = setup ? setup->premierePageMusique : 0;
  if (page < 0) page = 0;
  // Nothing is added when the first music page does not exist, and the caller gets the page top
  // back, as with an empty title.
  if (page >= pages) return pageRect->top;
  Systeme element;
  SetSystemeDefaut(&element);
  element.type = kind;
  element.rectMiseEnPage = r;
  element.angleTexte = title->positions[4];
  // The element is appended after the page's others with a gap of 0; the bottom is returned
  // whatever AjouteSysteme gives back.
  AjouteSysteme(score, int16_t(page), &element, 0, false);
  return r.bottom;
}

namespace {

int32_t LongueurNom(const char* t, size_t taille) { return int32_t(strnlen(t, taille)); }

}  // namespace

int16_t CalculeAireNomPorteeModePage(const ContexteDessin& dc, Portee** staff, const Systeme* system, int16_t x,
                                     int16_t justification, Rect* rect, TaillesTextes* tailles) {
  // The rect is cleared first, so every early return leaves an empty box.
  if (!rect) return 0;
  *rect = Rect{0, 0, 0, 0};
  if (!staff) return 0;
  const AspectGraphiquePortee& a = (*staff)->aspect;
  if (a.nomsCaches || LongueurNom(a.nom, sizeof a.nom) == 0) return 0;
  // A null system counts as the first one and takes the full name.
  const bool complet =
      (system && system->premierSystemePartition) || !system || LongueurNom(a.nomAbrege, sizeof a.nomAbrege) == 0;
  // Copies: measuring may move the staff's memory.
  char texte[256];
  std::memcpy(texte, complet ? a.nom : a.nomAbrege, sizeof texte);
  texte[sizeof texte - 1] = 0;
  const TextStyle style = complet ? a.styleNom : a.styleNomAbrege;
  const int16_t dx = complet ? a.valeursNom[0] : a.valeursNomAbrege[0];
  const int16_t dy = complet ? a.valeursNom[1] : a.valeursNomAbrege[1];
  uint16_t largeur = 0, hauteur = 0;
  if (tailles) tailles->Taille(texte, LongueurNom(texte, sizeof texte), &style, &largeur, &hauteur, 1);
  else TextBoxStyleSize(texte, LongueurNom(texte, sizeof texte), &style, &largeur, &hauteur, 1);
  // Example: x 200 and a width of 60 give a left of 200 for -1, 140 for 0 and 170 for other
  // values.
  int32_t gauche = justification == -1 ? x : justification == 0 ? x - largeur : x - largeur / 2;
  int16_t haut = 0, bas = 0;
  CalculePosLigneDebutEtFinPortee(staff, 0, &haut, &bas);
  // A tablature staff that draws no notation shows its band alone: its name
  // stands by the band's lines (the staff's hidden lines lie under them).
  if (Tablature** tab = GetTablature(staff);
      tab && (*staff)->type == kTypePorteeTablature && !((*tab)->flagsAffichage & kTablatureAfficheNotation)) {
    haut = Sature16(int32_t((*staff)->yEcran) + (*tab)->ligneBaseZoom);
    bas = Sature16(int32_t(haut) + GetHauteurUtileTablature(tab));
  }
  // Example: staff lines at 100 and 140 and a name 20 high give a top of 110, which centres the
  // name on 120.
  int32_t dessus = (int32_t(haut) + bas) / 2 - hauteur / 2;
  // The offsets are added after centring, zoomed by the drawing context.
  gauche += dc.Zoom(dx);
  dessus += dc.Zoom(dy);
  *rect = Rect{Sature16(dessus), Sature16(gauche), Sature16(int64_t(dessus) + hauteur),
               Sature16(int64_t(gauche) + largeur)};
  // Always 0: names are not turned.
  return 0;
}
int16_t CalculeAireNomPorteeModePage(Portee** staff, const Systeme* system, int16_t x, int16_t justification,
                                     Rect* rect, TaillesTextes* tailles) {
  // Measures with the request's drawing context.
  return CalculeAireNomPorteeModePage(ContexteDessinRequete(), staff, system, x, justification, rect, tailles);
}

void AjustePositionNomPorteeModePage(Portee** staff) {
  if (!staff) return;
  // A copy, since measuring may move the staff's memory; the results are written back through a
  // fresh reference once both names are measured.
  AspectGraphiquePortee a = (*staff)->aspect;
  uint16_t largeur = 0, hauteur = 0;
  TextBoxStyleSize(a.nom, LongueurNom(a.nom, sizeof a.nom), &a.styleNom, &largeur, &hauteur, 1);
  const int16_t x = Sature16(int32_t(a.valeursNom[0]) + largeur);
  TextBoxStyleSize(a.nomAbrege, LongueurNom(a.nomAbrege, sizeof a.nomAbrege), &a.styleNomAbrege, &largeur, &hauteur, 1);
  AspectGraphiquePortee& b = (*staff)->aspect;
  // Each call adds the widths again, so a second call on the same staff moves the names twice.
  b.valeursNom[0] = x;
  b.valeursNomAbrege[0] = Sature16(int32_t(a.valeursNomAbrege[0]) + largeur);
  b.valeursNomAbrege[1] = Sature16(int32_t(a.valeursNomAbrege[1]) + hauteur - 4);
}
