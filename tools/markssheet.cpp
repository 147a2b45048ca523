// Test sheet of marks, drawn by the notation code through a port over a PDF
// page: every mark code 1 to 110 at its point (a grey cross), then marks on
// notes of a staff at their standard placements, kept off the lines and
// clear of the notes, ornaments following the stem.
// Usage: markssheet OUT.pdf [OUT.png] [SVELLARI.TTF]
#include <cairo.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "SheetTool.h"
#include "layout/ModeGraphique.h"
#include "layout/Zoom.h"
#include "model/Document.h"
#include "model/ModeAffichage.h"
#include "model/ParamEffet.h"
#include "model/QRVPOBJ.h"
#include "model/Signe.h"
#include "model/TabEltMesure.h"
#include "notation/DessinMarks.h"
#include "notation/FormesCorps.h"
#include "notation/PlacementMarks.h"
#include "notation/TaillesPortee.h"
#include "platform/Fonts.h"
#include "platform/Memory.h"
#include "platform/QuickDraw.h"
#include "platform/UnicodeText.h"
#include "stafftypes/ServicesTypesPortee.h"
#include "system/Couleurs.h"
#include "text/Fontes.h"
#include "text/UTFText.h"

namespace {

// Resolution of the sheet in dots per inch. It scales the staff-line thickness in Lignes5 (slot 54
// times kDpi/288). main also sets it as the score zoom so that the ribbon geometry and the screen
// geometry agree.
constexpr int kDpi = 144;
constexpr int kLargeur = 1500, kHauteur = 2100;

// Shared by every helper below. main sets staff before EcritFeuille runs, and Feuille sets
// contexte before the first Texte call.
Portee** staff = nullptr;
cairo_t* contexte = nullptr;
// The ribbon y the placement reads for the note being placed (the staff's
// ribbon is laid over its screen rectangle here).
int16_t yNote = 0;
// Installed as vect_Note2Ruban in SurLaPortee. It ignores every argument and returns yNote, so the
// placement code sees whatever y the loop stored for the current note.
int16_t NoteRuban(Portee**, int32_t, int32_t, const Signe*, uint8_t*) { return yNote; }

// Widens each byte of t to one UniChar and stops at 200 characters, so a longer label is cut
// short. It draws in dark blue straight on the Cairo context, outside the port.
void Texte(int16_t x, int16_t y, const char* t, int16_t size = 14) {
  UniChar u[200];
  size_t n = 0;
  for (; t[n] && n < 200; n++) u[n] = UniChar(uint8_t(t[n]));
  UnicodeTextStyle st;
  st.font = FontNumberForName("Liberation Sans");
  st.size = size;
  cairo_set_source_rgb(contexte, 0, 0, 0.6);
  UnicodeTextDraw(contexte, x, y, u, n, st, 0);
}

// The whole Mark is zeroed first, so every field not set here is 0. param1 carries the placement
// and octet4 the relative flag. For example, NouvelleMark(49, 128, true) gives code 49, param1
// 128, octet4 1 and actif 1. Codes 99 and 100 are the only ones given a text, and 110 the only one
// given curve parameters.
Mark NouvelleMark(uint8_t code, uint8_t placement, bool relative = false) {
  Mark m;
  std::memset(&m, 0, sizeof m);
  m.code = code;
  m.param1 = placement;
  m.octet4 = relative ? 1 : 0;
  m.actif = 1;
  if (code == 99 || code == 100) std::strcpy(m.texte, code == 99 ? "dolce" : "rit.");
  if (code == 110) {
    m.courbeFinDx = 40;
    m.courbeFinDy = -6;
    m.courbeEpaisseur = 2;
    m.courbeTension = 100;
  }
  return m;
}

// A grey cross 12 pixels wide centred on (x, y): the horizontal stroke runs from x-6 to x+6 and
// the vertical one from y-6 to y+6.
void Croix(int16_t x, int16_t y) {
  const RGBColor gris{0xC000, 0xC000, 0xC000};
  RGBForeColor(&gris);
  PenSize(1, 1);
  MoveTo(int16_t(x - 6), y);
  Line(12, 0);
  MoveTo(x, int16_t(y - 6));
  Line(0, 12);
}

// Lays the 110 codes out 10 per row over 11 rows, 138 pixels apart across and 100 down. For
// example, code 23 gives col 2 and row 2, so x = 366 and y = y0+270, with its label 50 pixels left
// of the cross and 40 above it. One ParamEffet is shared by every code.
void TousLesCodes(int16_t y0) {
  Texte(40, y0, "Every mark code 1 to 110 at its point (grey cross); trills with three waves, arpeggio of four steps");
  ParamEffet e{};
  e.mot1 = 3;
  e.mot4 = 4;
  e.mot2 = 1;
  for (int code = 1; code <= 110; code++) {
    const int col = (code - 1) % 10, row = (code - 1) / 10;
    const int16_t x = int16_t(90 + col * 138), y = int16_t(y0 + 70 + row * 100);
    char label[12];
    std::snprintf(label, sizeof label, "%d", code);
    Texte(int16_t(x - 50), int16_t(y - 40), label, 12);
    Croix(x, y);
    const Mark m = NouvelleMark(uint8_t(code), 0);
    // The music font is selected again for every mark, so whatever font the previous label or mark
    // left behind is replaced.
    TextFontMusicale(staff, 72);
    // The note point is given 30 pixels left of the cross and the mark point on the cross itself,
    // so each glyph lands on its grey reference point.
    TraceMark(staff, int16_t(x - 30), y, x, y, &m, &e, 72);
  }
}

// Five staff lines with the bottom one at y.
void Lignes5(int16_t gauche, int16_t droite, int16_t y) {
  // Draws lines at y, y-il, up to y-4il, each as thick as slot 54 of the global graphic mode
  // scaled to kDpi.
  const float il = (**staff).interligne;
  for (int l = 0; l < 5; l++)
    TraceLigneHorizontale(staff, gauche, float(y) - float(l) * il, int16_t(droite - gauche),
                          float(etatDonneesModeGraphique().GModeGraphique.slot[54]) * kDpi / 288.0f, 0, 1);
}

// A quarter note with its head's left edge at x and its centre at y.
void Note(int16_t x, int16_t y, bool stemDown) {
  // The head glyph is drawn with its left edge at x. The stem length comes from
  // GetTailleEcranTigeNote for a size-100 note. A down stem hangs from x, and an up stem rises
  // from x+w-1, the right edge of the head.
  SetForeColor(1);
  TextFontMusicale(staff, 72);
  MoveTo(x, y);
  DrawCharMusical(207);
  const int16_t w = (*staff)->largeurTete;
  Signe s{};
  s.taille = 100;
  s.flags = stemDown ? kSigneQueueEnBas : 0;
  const int16_t l = GetTailleEcranTigeNote(staff, &s, -1, 0);
  // Half of Zoom(1), but never less than 1 pixel. The pen is reset to 1x1 at the end.
  PenSize(int16_t(Zoom(1) / 2 > 0 ? Zoom(1) / 2 : 1), 1);
  if (stemDown) {
    MoveTo(x, y);
    Line(0, l);
  } else {
    MoveTo(int16_t(x + w - 1), y);
    Line(0, int16_t(-l));
  }
  PenSize(1, 1);
}

// The staff rectangle spans 120 pixels above and below the bottom line, and decalageLigneBas 120
// puts that line at rect.top+120 = bas. The ribbon fields copy the same geometry, so a placement
// read through the ribbon matches the screen.
void SurLaPortee(int16_t y0) {
  Texte(40, y0,
        "On notes: standard placements, kept off the lines, clear of the note; stem-relative ornaments flip with the "
        "stem");
  const int16_t bas = int16_t(y0 + 200);
  Portee& p = **staff;
  p.rect = Rect{int16_t(bas - 120), 40, int16_t(bas + 120), 1460};
  p.decalageLigneBas = 120;
  p.aireRuban = BigRect{40, 1460, p.rect.top, p.rect.bottom};
  p.decalageLigneBasRuban = 120;
  p.interligneRuban = p.interligne;
  p.largeurNoteRuban = p.largeurTete;
  p.vecteurs.vect_Note2Ruban = NoteRuban;
  Lignes5(60, 1460, bas);
  const float il = p.interligne;
  const struct {
    uint8_t code, placement;
    bool relative;
    // Example: steps 7 places the note at bas - 3.5 interlines, i.e. between the fourth and fifth
    // lines (a space).
    int steps;  // half interlines above the bottom line
    bool down;
  } cas[] = {
      {60, 0, true, 2, false},    {60, 0, true, 3, false},    {60, 0, true, 6, true},    {60, 0, true, 7, true},
      {94, 0, true, 2, false},    {94, 0, true, 7, true},     {59, 0, true, 3, false},   {101, 0, true, 7, true},
      {102, 64, true, 1, false},  {77, 32, false, 4, false},  {1, 96, false, 4, false},  {49, 128, true, 4, false},
      {49, 128, true, 4, true},   {49, 128, true, 14, false}, {49, 128, true, 14, true}, {36, 128, false, -4, false},
      {50, 192, false, -6, true}, {56, 0, true, 4, false},    {56, 0, true, 4, true},    {87, 96, false, 2, false},
  };
  // The 20 cases sit 66 pixels apart, so the last note is at 100+19*66 = 1354, inside the staff's
  // right end at 1460.
  int16_t x = 100;
  for (const auto& c : cas) {
    const int16_t y = int16_t(float(bas) - float(c.steps) * il / 2);
    Note(x, y, c.down);
    Signe s{};
    s.taille = 100;
    s.debut = 0;
    s.flags = c.down ? kSigneQueueEnBas : 0;
    Mark m = NouvelleMark(c.code, c.placement, c.relative);
    // Must be stored before the placement calls below, because NoteRuban reads it for this note.
    yNote = y;
    // Order matters: the ornament is flipped for the stem first, then moved off the lines, then
    // given its standard position. mx and my start at the note point and come back as the mark
    // point.
    MuteOrnementsSelonSensTige(c.down, &m);
    AjustePositionEffetPourEviterLesLignes(staff, &s, -1, &m);
    int32_t mx = x, my = y;
    CalculePosEffetPorteeStandard(true, staff, &s, -1, &m, &mx, &my);
    TextFontMusicale(staff, 72);
    TraceMark(staff, x, y, int16_t(mx), int16_t(my), &m, nullptr, 72);
    char label[8];
    // Printed from m rather than c, so the label shows the code as it stands after the calls
    // above, which take m by pointer.
    std::snprintf(label, sizeof label, "%d", m.code);
    Texte(int16_t(x - 4), int16_t(bas + 100), label, 11);
    x = int16_t(x + 66);
  }
}

// Paints the page white, then draws through a port built on the Cairo context with the widest
// 16-bit bounds. The previous port is restored before this port is disposed.
void Feuille(cairo_t* cr) {
  contexte = cr;
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  Rect bornes{-32767, -32767, 32767, 32767};
  CGrafPtr avant = nullptr;
  GetPort(&avant);
  CGrafPtr port = QDNewCairoPort(cr, &bornes);
  SetPort(port);
  TousLesCodes(40);
  SurLaPortee(1240);
  SetPort(avant);
  DisposePort(port);
}

}  // namespace

int main(int argc, char** argv) {
  // A nonzero status from PrepareFeuille ends the program with that status before anything is
  // built.
  if (const int statut = PrepareFeuille(argc, argv, "markssheet")) return statut;
  SetDpiDest(kDpi);
  // A zero-filled Document gives NewPartition its initial state.
  Document* doc = reinterpret_cast<Document*>(NewPtrClear(Size(sizeof(Document))));
  Partition** score = NewPartition(doc);
  GetDefautModeGraphique(&(*score)->modeGraphique);
  // Lignes5 reads slot 54 from this global, so the score's default mode is copied here.
  etatDonneesModeGraphique().GModeGraphique = (*score)->modeGraphique;
  // The ribbon at the sheet's resolution: placement on either form agrees.
  (*score)->zoom = kDpi;
  staff = NewPortee(score, kTypePorteeStandard);
  Portee& p = **staff;
  p.aspect.tailleUnite = 72;
  p.couleur = 1;
  p.epaisseurTremolo = 12;
  p.ecartTremolo = 6;
  // Called after tailleUnite is set, so the character sizes follow the 72 unit.
  InitTailleCaracteresSelonFonte(staff);
  for (int16_t l = 0; l <= 4; l++) SetAfficheLignePortee(staff, l, 1);
  // A 1500 by 2100 page; the callback draws the whole sheet each time EcritFeuille calls it.
  EcritFeuille(argc, argv, kLargeur, kHauteur, 0.5, 1.0, [](cairo_t* cr) { Feuille(cr); });
  SupprimePartition(doc, score);
  DisposePtr(reinterpret_cast<Ptr>(doc));
  std::printf("markssheet: %s\n", argv[1]);
  return 0;
}
