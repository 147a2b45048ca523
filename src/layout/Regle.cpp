/*
 * Draws the bar ruler above the score and reports its height and its menu button's area.
 * AfficheRegle first refreshes the bar table's spacing, margins and times. It then draws a relief
 * cell for each bar in the given time range, labelled with the bar's printed number. On screen it
 * also marks the current bar, system or page breaks and the bar margins' tab icons. Whether the
 * tabs show is kept per thread through SetModeAfficheTaquetsRegle, and the port's clip, back
 * colour and pen are restored after drawing.
 */
#include "layout/Regle.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "layout/ServicesMiseEnPage.h"
#include "layout/Zoom.h"
#include "model/CvtTemps.h"
#include "model/Document.h"
#include "model/ModeAffichage.h"
#include "model/Partition.h"
#include "model/TabEltMesure.h"
#include "platform/EtatFil.h"
#include "platform/QuickDraw.h"
#include "platform/TextDraw.h"
#include "system/ContexteDessin.h"
#include "system/ContexteRequete.h"
#include "system/Couleurs.h"
#include "system/Icones.h"
#include "system/Preferences.h"
#include "system/Strings.h"
#include "text/TextStyle.h"

namespace {

namespace {

// What this unit keeps from one call to the next, on each thread.
struct EtatUnite {
  // Nonzero draws the margin tab icons; each thread starts at 1.
  int16_t modeAfficheTaquetsRegle = 1;
};

// BlocFil gives each thread its own EtatUnite, so one thread's setting does not reach another.
EtatUnite& etatUnite() { return BlocFil<EtatUnite>(); }

}  // namespace

// Icons of the ruler.
enum : int16_t {
  kIconeMenu = 121,
  kIconeMesureCourante = 97,
  kIconeSaut = 387,
  kIconeTaquet = 87,
};

// The ruler's text: the preferences' ruler style is the application's; a
// small plain type stands in for it.
constexpr int16_t kTailleTexteRegle = 9;

// Centres t across the rect, shifted by dx, and vertically by the current font's ascent and
// descent; only the first 64 bytes are measured.
void CentreTexte(const char* t, const Rect& r, int16_t dx) {
  const int16_t n = int16_t(strnlen(t, 64));
  const int16_t w = TextWidth(t, 0, n);
  FontInfo fi{};
  GetFontInfo(&fi);
  // A cell from 100 to 140 with a 20-pixel label starts the label at x 110.
  const int32_t x = (int32_t(r.left) + r.right - w) / 2 + dx;
  const int32_t y = (int32_t(r.top) + r.bottom + fi.ascent - fi.descent) / 2;
  MoveTo(Sature16(x), Sature16(y));
  DrawText(t, 0, n);
}

// A cell framed in relief: light on its top and left, dark on its bottom and right.
void CadreRelief(const Rect& r) {
  SetForeColor(255);
  MoveTo(r.left, Sature16(r.bottom - 1));
  LineTo(r.left, r.top);
  LineTo(Sature16(r.right - 1), r.top);
  SetForeColor(1);
  LineTo(Sature16(r.right - 1), Sature16(r.bottom - 1));
  LineTo(r.left, Sature16(r.bottom - 1));
}

}  // namespace

void SetModeAfficheTaquetsRegle(int16_t mode) { etatUnite().modeAfficheTaquetsRegle = mode; }
int16_t GetModeAfficheTaquetsRegle() { return etatUnite().modeAfficheTaquetsRegle; }

// The ruler takes 19 pixels only when the document has one, and no room otherwise.
int16_t CalculeHauteurRegle(Document* document) { return document && document->regle ? int16_t(19) : int16_t(0); }

void CalculeAireEcranMenuRegle(Document* document, Rect* out) {
  if (!out) return;
  *out = Rect{0, 0, 0, 0};
  Partition** score = document ? document->partitionCourante : nullptr;
  // The area stays empty in page mode or when there is no score.
  if (!score || IsModePagePartition(score)) return;
  const Rect& w = document->rectContenu;
  const int32_t gauche = int32_t(w.left) + (*score)->margeGaucheEcran + (Requete().pref.gouttiereLarge ? 24 : 12);
  const Rect zone{w.top, Sature16(gauche), Sature16(int32_t(w.top) + 18), w.right};
  *out = Rect{zone.top, w.left, zone.bottom, Sature16(int32_t(w.left) + 12)};
}

void LibelleMesureRegle(int32_t numero, int32_t bar, char* out, int32_t size) {
  if (!out || size <= 0) return;
  // "5" when the printed number matches the bar, "(5)" when it is below 1, and otherwise both:
  // numero 12 at index 4 gives "12 (5)".
  if (numero == bar + 1) std::snprintf(out, size_t(size), "%d", int(bar + 1));
  else if (numero < 1) std::snprintf(out, size_t(size), "(%d)", int(bar + 1));
  else std::snprintf(out, size_t(size), "%d (%d)", int(numero), int(bar + 1));
}

void AfficheRegle(const ContexteDessin& dc, Document* document, const Rect* ruler, int32_t firstTime, int32_t lastTime,
                  const Rect* update, bool printing) {
  Partition** score = document ? document->partitionCourante : nullptr;
  if (!score || !ruler || !update) return;
  // The cells are placed from the bar table, so its spacing, margins and times must be current
  // first.
  UpdateTabEltMesure(score, kTabEltEspacement | kTabEltMarges | kTabEltTemps);
  Rect commun;
  if (!printing) {
    Rect menu;
    CalculeAireEcranMenuRegle(document, &menu);
    if (SectRect(&menu, update, &commun)) DrawIconButton(&menu, kIconeMenu, 0, false);
  }
  // Nothing more to draw when the update area misses the ruler.
  if (!SectRect(ruler, update, &commun)) return;
  if (printing) PenSize(1, 1);
  else PenSizeZoom(1, 1, 72);
  TextFont(0);
  TextFace(0);
  TextSize(printing ? int16_t(dc.Zoom(kTailleTexteRegle)) : kTailleTexteRegle);
  RgnHandle clip = NewRgn();
  GetClip(clip);
  // Drawing is clipped to the ruler; the previous clip is restored at the end.
  ClipRect(ruler);
  RGBColor fondAvant;
  GetBackColor(&fondAvant);
  RGBColor fond;
  CvtIndexEnRGB(247, &fond);
  RGBBackColor(&fond);
  Handle table = (*score)->tabEltMesure[0];
  const int32_t lignes = GetNbLignesTabElt(table);
  const int32_t nbMesures = (*score)->nbMesures;
  const int32_t premiere = std::max<int32_t>(CvtTempsEnMesure(score, firstTime), 0);
  // Can run past the last bar, so the cells after the music are erased.
  const int32_t derniere = std::min<int32_t>(CvtTempsEnMesure(score, lastTime), nbMesures + 1);
  for (int32_t b = premiere; b <= derniere; b++) {
    // A cell starts before bar b's position by its start margin and ends where the next cell
    // starts; its bottom leaves 4 pixels free.
    const int32_t gauche = CvtMesureEnPixelEcran(score, b) - CalculeMargeDebutMesureEcran(score, b);
    const int32_t droite = CvtMesureEnPixelEcran(score, b + 1) - CalculeMargeDebutMesureEcran(score, b + 1);
    const Rect cellule{ruler->top, Sature16(gauche), Sature16(int32_t(ruler->bottom) - 4), Sature16(droite)};
    if (!SectRect(&cellule, update, &commun)) continue;
    if (b >= nbMesures) {
      EraseRect(&cellule);
      continue;
    }
    // Rows past the table's end fall back to the bar index + 1 as their number.
    const TabEltMesure* rang = b < lignes ? &GetLignesTabElt(table)[b] : nullptr;
    char libelle[32];
    LibelleMesureRegle(rang ? rang->numeroMesure : b + 1, b, libelle, sizeof libelle);
    EraseRect(&cellule);
    CadreRelief(cellule);
    // The label is drawn first in colour 246, then again one pixel to the left in the label
    // colour.
    SetForeColor(246);
    CentreTexte(libelle, cellule, 0);
    // The selection runs from its first bar to its end bar (excluded).
    const bool hors = b < document->premiereMesureSelection || b >= document->derniereMesureSelection;
    // Bars outside the selection are labelled in cyan, those inside in black.
    ForeColor(hors ? cyanColor : blackColor);
    CentreTexte(libelle, cellule, -1);
    if (!printing) {
      const int16_t x = Sature16(int32_t(cellule.left) + 2), y = Sature16(int32_t(cellule.top) + 2);
      if (b == (*score)->mesureCourante) {
        DrawIconXY(kIconeMesureCourante, x, y);
        // A counter of 0 or more is shown 1-based beside the current-bar icon.
        if ((*score)->compteurMesureCourante >= 0) {
          char compte[16];
          std::snprintf(compte, sizeof compte, "%d", (*score)->compteurMesureCourante + 1);
          ForeColor(blueColor);
          MoveTo(Sature16(int32_t(x) + 12), Sature16(int32_t(cellule.bottom) - 3));
          DrawText(compte, 0, int16_t(strnlen(compte, sizeof compte)));
        }
      }
      if (rang && (rang->sautSysteme || rang->sautPage))
        DrawIconXY(kIconeSaut, Sature16(int32_t(cellule.right) - 10), y);
      // The tab icons mark where the bar's start and end margins fall inside the cell.
      if (etatUnite().modeAfficheTaquetsRegle) {
        DrawIconXY(kIconeTaquet, Sature16(int32_t(cellule.left) + CalculeMargeDebutMesureEcran(score, b)), y);
        DrawIconXY(kIconeTaquet, Sature16(int32_t(cellule.right) - CalculeMargeFinMesureEcran(score, b)), y);
      }
    }
    ForeColor(blackColor);
  }
  RGBBackColor(&fondAvant);
  SetClip(clip);
  DisposeRgn(clip);
  PenNormal();
}
void AfficheRegle(Document* document, const Rect* ruler, int32_t firstTime, int32_t lastTime, const Rect* update,
                  bool printing) {
  AfficheRegle(ContexteDessinRequete(), document, ruler, firstTime, lastTime, update, printing);
}
