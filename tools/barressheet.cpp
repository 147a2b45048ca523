// Test sheet of bar lines and dynamics, drawn by the notation code through a
// port over a PDF page: every bar-line kind and the repeat signs, rupture
// texts with their codes, a score line with its ruptures, ending brackets and
// bar numbers, then every dynamic type, hairpins, octave lines, pedal marks,
// typed texts and tempo marks with their reference notes.
// Usage: barressheet OUT.pdf [OUT.png] [SVELLARI.TTF]
#include <cairo.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "SheetTool.h"
#include "layout/ModeGraphique.h"
#include "layout/Zoom.h"
#include "model/CvtTemps.h"
#include "model/Document.h"
#include "model/ModeAffichage.h"
#include "model/QRVPOBJ.h"
#include "model/QrvDynamics.h"
#include "model/Ruptures.h"
#include "model/TabEltMesure.h"
#include "notation/BarresMesure.h"
#include "notation/DynamiquesGraf.h"
#include "notation/FormesCorps.h"
#include "platform/Fonts.h"
#include "platform/Memory.h"
#include "platform/QuickDraw.h"
#include "platform/UnicodeText.h"
#include "stafftypes/ServicesTypesPortee.h"
#include "system/Couleurs.h"
#include "system/ResStrings.h"
#include "text/Fontes.h"
#include "text/UTFText.h"

namespace {

// Passed to SetDpiDest and used to scale staff-line thickness. At 144, a slot[54] value of 4 gives
// 4*144/288 = 2 units.
constexpr int kDpi = 144;
// In drawing units. The PDF pass at scale 0.5 gives a 750x1050 page, and the PNG pass at 1.0 gives
// 1500x2100 pixels.
constexpr int kLargeur = 1500, kHauteur = 2100;

// Made once in main and shared by every section and by both the PDF and the PNG pass.
Portee** staff = nullptr;
Partition** score = nullptr;
// Set by Feuille on each pass so that Texte draws into the current surface.
cairo_t* contexte = nullptr;

// Each byte is widened to a UniChar of the same value, and at most 160 characters are drawn.
void Texte(int16_t x, int16_t y, const char* t) {
  UniChar u[160];
  size_t n = 0;
  for (; t[n] && n < 160; n++) u[n] = UniChar(uint8_t(t[n]));
  UnicodeTextStyle st;
  st.font = FontNumberForName("Liberation Sans");
  st.size = 14;
  cairo_set_source_rgb(contexte, 0, 0, 0.6);
  UnicodeTextDraw(contexte, x, y, u, n, st, 0);
}

// Five staff lines with the bottom one at y.
void Lignes5(int16_t gauche, int16_t droite, int16_t y) {
  // The lines are spaced by the staff's interligne, going up from y, so the top line is
  // 4*interligne above it.
  const float il = (**staff).interligne;
  for (int l = 0; l < 5; l++)
    TraceLigneHorizontale(staff, gauche, float(y) - float(l) * il, int16_t(droite - gauche),
                          float(etatDonneesModeGraphique().GModeGraphique.slot[54]) * kDpi / 288.0f, 0, 1);
}

// A zeroed rupture with only a bar kind, a style and a text. The copy stops one byte short of the
// field, so the zeroed last byte always ends the string.
Rupture Seule(uint32_t kind, const char* text = "") {
  Rupture r{};
  r.barre = kind;
  r.style = TextStyle{20, 0, 12, RGBColor{0, 0, 0}};
  std::strncpy(r.texte, text, sizeof r.texte - 1);
  return r;
}

void Sortes(int16_t y0) {
  Texte(40, y0, "Bar-line kinds 0 to 9 (0, 1 and 9 drawn as the first of a bar), then repeats with four dots");
  const int16_t bas = int16_t(y0 + 110);
  const float il = (**staff).interligne;
  const int16_t haut = int16_t(float(bas) - 4 * il);
  Lignes5(60, 1460, bas);
  for (uint32_t k = 0; k <= 9; k++) {
    const int16_t x = int16_t(100 + k * 120);
    char label[8];
    std::snprintf(label, sizeof label, "%u", k);
    Texte(x, int16_t(y0 + 30), label);
    const Rupture r = Seule(k);
    // A width that is zero or negative becomes 2, so the rectangle handed to AfficheBarLine is
    // never empty.
    const int16_t w = GetBarLineWidth(true, score, int32_t(k));
    const Rect rect{haut, x, bas, int16_t(x + (w > 0 ? w : 2))};
    SetForeColor(1);
    AfficheBarLine(staff, &r, haut, bas, false, &rect, true);
  }
  (**staff).quatrePointsRepetition = 1;
  for (uint32_t k : {kBarreDebutRepetition, kBarreFinRepetition}) {
    const int16_t x = int16_t(k == kBarreDebutRepetition ? 1300 : 1380);
    const Rupture r = Seule(k);
    const Rect rect{haut, x, bas, int16_t(x + GetBarLineWidth(true, score, int32_t(k)))};
    AfficheBarLine(staff, &r, haut, bas, false, &rect, true);
  }
  (**staff).quatrePointsRepetition = 0;
}

void TextesRupture(int16_t y0) {
  Texte(40, y0, "Rupture texts: jumps with segno and coda, ending numbers, passes in three languages, a doubled coda");
  // Paired index by index with langues below: the three "$P$T" texts are drawn in languages 1, 0
  // and 2.
  const char* textes[] = {"Dal Segno $S Al Coda $C", "Da Capo Al Fine", "To $2$C", "$[$#", "$P$T", "$P$T", "$P$T"};
  const int16_t langues[] = {1, 1, 1, 1, 1, 0, 2};
  int16_t y = int16_t(y0 + 50);
  // Each text sets the global language, so the current one is saved here and put back after the
  // loop.
  const int16_t langue = etatResStrings().Langue;
  for (int i = 0; i < 7; i++) {
    Rupture r = Seule(kBarreAucune, textes[i]);
    r.passagesVolta[0] = r.passagesVolta[1] = 1;
    r.modePassage = 1;
    r.nbPassages = 1;
    etatResStrings().Langue = langues[i];
    // Two columns, at x 100 and 800. y moves on after each odd i, so i 0 and 1 share y0+50, and i
    // 2 and 3 share y0+110.
    MoveTo(int16_t(100 + (i % 2) * 700), y);
    AfficheTexteRupture(nullptr, staff, &r, 72, true, false);
    if (i % 2) y = int16_t(y + 60);
  }
  etatResStrings().Langue = langue;
}

void LigneDePartition(int16_t y0) {
  Texte(40, y0,
        "A line of six bars: begin bar, repeats, a first ending (open at its end), segno, Fine, D.S., bar numbers");
  const int16_t bas = int16_t(y0 + 150);
  Portee& p = **staff;
  // The rect top is bas-100 and decalageLigneBas is 100, so rect.top + decalageLigneBas lands on
  // the bottom line at bas, the y used below.
  p.rect = Rect{int16_t(bas - 100), 60, int16_t(bas + 40), 1460};
  p.yHaut = p.rect.top;
  p.decalageLigneBas = 100;
  p.yBarreHaut = int16_t(float(bas) - 4 * p.interligne);
  p.yBarreBas = bas;
  p.reglageNumeroMesure = 1;
  p.intervalleNumeroMesure = 1;
  p.styleNumeroMesure = TextStyle{20, 2, 10, RGBColor{0, 0, 0}};
  p.ligneNumeroMesure = 12;
  Lignes5(60, 1460, bas);
  auto ajoute = [](int16_t bar, uint32_t placement, uint32_t kind, const char* text, uint32_t type) {
    Rupture* r = GetRupture(score, NewRupture(score));
    *r = Seule(kind, text);
    r->mesure = bar;
    r->placement = placement;
    r->type = type;
    r->passagesVolta[0] = 1;
    return r;
  };
  // Feuille runs once per output on the same score. Adding the ruptures only when there are none
  // keeps the PNG pass from doubling them.
  if (GetNbRuptures(score) == 0) {
    ajoute(0, kRupturePlacementDebut, kBarreDebutMusique, "", kRuptureDebutMusique);
    ajoute(1, kRupturePlacementDebut, kBarreDebutRepetition, "", kRuptureDebutRepetition);
    ajoute(1, kRupturePlacementSigne, kBarreAucune, "$S", kRuptureSegno);
    ajoute(2, kRupturePlacementDebut1, kBarreAucune, "$[$#", kRuptureDebutVolta);
    ajoute(3, kRupturePlacementDebut, kBarreFinRepetition, "", kRuptureFinRepetition);
    ajoute(4, kRupturePlacementDebut, kBarreDouble, "", 0);
    ajoute(4, kRupturePlacementFin, kBarreAucune, "Fine", kRuptureFine);
    ajoute(5, kRupturePlacementFin, kBarreFinMusique, "D.S. al Fine", kRuptureDalSegno);
  }
  const int32_t nb = (*score)->nbMesures;
  // bar runs up to nb so the line closing the last bar is drawn. Only bars below nb get a number.
  for (int16_t bar = 0; bar <= nb; bar++) {
    const int16_t x = int16_t(p.rect.left + CvtMesureEnPixelEcranDebutMesure(score, bar));
    const int16_t y = int16_t(p.rect.top + p.decalageLigneBas);
    // A thin line is drawn only at inner bars where AfficheRuptures drew nothing. The first and
    // last positions are left to the begin and end ruptures.
    if (!AfficheRuptures(score, staff, bar, x, y, false, nullptr) && bar > 0 && bar < nb) {
      const Rupture plain = Seule(kBarreFine);
      const Rect r{p.yBarreHaut, x, p.yBarreBas, int16_t(x + 2)};
      SetForeColor(1);
      AfficheBarLine(staff, &plain, p.yBarreHaut, p.yBarreBas, false, &r, true);
    }
    if (bar < nb) AfficheNumeroMesure(staff, x, bar);
  }
  // Draws the lines that span ruptures, such as ending brackets, up to the time of bar nb.
  AfficheLignesPartRuptures(staff, nullptr, 0, 0, 0, CvtMesureEnTemps(score, nb));
}

// A zeroed dynamic of the given type with a fixed style, size 100 and its own colour. The text is
// truncated like the one in Seule.
Dynamique Objet(int32_t type, const char* text = "") {
  Dynamique d{};
  d.type = type;
  d.style = TextStyle{20, 2, 12, RGBColor{0, 0, 0}};
  d.taille = 100;
  d.couleurPropre = 1;
  d.couleur = 1;
  std::strncpy(d.texte, text, sizeof d.texte - 1);
  return d;
}

void Dynamiques(int16_t y0) {
  Texte(40, y0, "Dynamic types 3 to 33 in their standard rectangles (16, 20 to 22 drawn apart)");
  int16_t x = 60, y = int16_t(y0 + 30);
  for (int32_t type = 3; type <= 33; type++) {
    // Types 18 to 22 are left out of this grid. Types 18 to 21 get 320-wide rectangles in the row
    // further down.
    if (type >= 18 && type <= 22) continue;
    const Dynamique d = Objet(type);
    Rect r;
    GetRectStdDynamique(staff, &d, &r);
    // Only the standard rect's right and bottom are used, zoomed, as the size at (x, y). Past x
    // 1300 the grid wraps to a new row 80 lower.
    r = Rect{y, x, int16_t(y + Zoom(r.bottom)), int16_t(x + Zoom(r.right))};
    AfficheDynamique(staff, &d, &r);
    x = int16_t(r.right + 20);
    if (x > 1300) x = 60, y = int16_t(y + 80);
  }
  y = int16_t(y + 100);
  Texte(40, y, "Hairpins, octave lines above and below, typed texts, tempo marks");
  y = int16_t(y + 20);
  Rect r{y, 60, int16_t(y + 30), 400};
  Dynamique d = Objet(kDynCrescendo);
  AfficheDynamique(staff, &d, &r);
  r = Rect{y, 460, int16_t(y + 30), 800};
  d = Objet(kDynDecrescendo);
  AfficheDynamique(staff, &d, &r);
  r = Rect{y, 860, int16_t(y + 30), 1200};
  // This third hairpin is drawn straight through AfficheDynamiqueCrescendo, without a Dynamique
  // record.
  AfficheDynamiqueCrescendo(&r, 12, 1, 0);
  y = int16_t(y + 70);
  int16_t ox = 60;
  for (int32_t type : {18, 19, 20, 21}) {
    d = Objet(type);
    r = Rect{y, ox, int16_t(y + 40), int16_t(ox + 320)};
    AfficheDynamique(staff, &d, &r);
    ox = int16_t(ox + 350);
  }
  y = int16_t(y + 80);
  const char* textes[] = {"poco $F", "sub. $p", "cresc. $L", "$X"};
  ox = 60;
  for (int i = 0; i < 4; i++) {
    // The first three texts use type 5 and the last uses type 33. Each gets a 14-point style over
    // Objet's 12.
    d = Objet(i == 3 ? 33 : 5, textes[i]);
    d.style = TextStyle{20, 2, 14, RGBColor{0, 0, 0}};
    r = Rect{y, ox, int16_t(y + 40), int16_t(ox + 320)};
    AfficheDynamique(staff, &d, &r);
    ox = int16_t(ox + 350);
  }
  y = int16_t(y + 80);
  const struct {
    int32_t unit;
    uint16_t value;
    const char* text;
    uint32_t align;
    uint8_t line;
  } tempos[] = {
      {40320, 96, "Allegro", 0, 0}, {60480, 72, "Andante", 0, 1}, {20160, 0, "", 0, 0}, {80640, 60, "", 2, 1}};
  ox = 60;
  for (const auto& t : tempos) {
    d = Objet(kDynTempo, t.text);
    d.uniteTempo = t.unit;
    d.valeur1 = t.value;
    d.tempoAffiche = 1;
    d.progressif = t.line;
    d.alignementTempo = t.align;
    d.style = TextStyle{20, 1, 12, RGBColor{0, 0, 0}};
    r = Rect{y, ox, int16_t(y + 40), int16_t(ox + 320)};
    AfficheDynamique(staff, &d, &r);
    ox = int16_t(ox + 350);
  }
}

// The white background is painted first. The notation code draws through a QuickDraw port over
// cairo, whose bounds cover the whole int16_t range, and the previous port is put back after the
// sections.
void Feuille(cairo_t* cr) {
  contexte = cr;
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  Rect bornes{-32767, -32767, 32767, 32767};
  CGrafPtr avant = nullptr;
  GetPort(&avant);
  CGrafPtr port = QDNewCairoPort(cr, &bornes);
  SetPort(port);
  Sortes(40);
  TextesRupture(240);
  LigneDePartition(560);
  Dynamiques(900);
  SetPort(avant);
  DisposePort(port);
}

}  // namespace

int main(int argc, char** argv) {
  if (const int statut = PrepareFeuille(argc, argv, "barressheet")) return statut;
  // Set before the score is built, since the zoomed sizes are taken from the destination dpi.
  SetDpiDest(kDpi);
  Document* doc = reinterpret_cast<Document*>(NewPtrClear(Size(sizeof(Document))));
  score = NewPartition(doc);
  GetDefautModeGraphique(&(*score)->modeGraphique);
  // The global graphic mode is copied from the score's, so code that reads the global one, such as
  // the line thickness in Lignes5, agrees with the score.
  etatDonneesModeGraphique().GModeGraphique = (*score)->modeGraphique;
  // Six bars are added to the strip table and the bar count is set to match before the table is
  // recomputed.
  AddEltTabEltMesureRuban(score, 6);
  (*score)->nbMesures = 6;
  UpdateTabEltMesure(score, kTabEltTout);
  staff = NewPortee(score, kTypePorteeStandard);
  Portee& p = **staff;
  p.aspect.tailleUnite = 72;
  p.couleur = 1;
  InitTailleCaracteresSelonFonte(staff);
  // All five staff lines, 0 to 4, are shown.
  for (int16_t l = 0; l <= 4; l++) SetAfficheLignePortee(staff, l, 1);
  // The same drawing function runs twice, into the PDF at scale 0.5 and, when asked, into the PNG
  // at 1.0.
  EcritFeuille(argc, argv, kLargeur, kHauteur, 0.5, 1.0, [](cairo_t* cr) { Feuille(cr); });
  SupprimePartition(doc, score);
  DisposePtr(reinterpret_cast<Ptr>(doc));
  std::printf("barressheet: %s\n", argv[1]);
  return 0;
}
