/*
 * Draws chord diagrams with QuickDraw into a rectangle of the current port: a fretted grid laid
 * out from the rectangle's width and the graphic mode's size slots, and a two-octave piano
 * keyboard. AfficheDiagrammeAccordBrut measures the fret number, the marks and the name first,
 * then works out string and fret spacing from the space left. It then paints the grid, the dots
 * and barres, the nut or first-fret number, the open-string dots and marks, and last the name.
 * Coloured dots go through TraceDoigteCouleur, which turns a string and fret into a pitch and
 * takes its colour from one of two 12-entry tables. The fretted and keyboard drawers save the
 * port's text, pen and colour in an EtatPort, which puts them back on return; the fretted one also
 * narrows the clip and restores it on both of its exits.
 */
#include "notation/DiagrammesGraf.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "model/DiagrammesAccord.h"
#include "model/Necks.h"
#include "model/NomsAccords.h"
#include "model/TonaliteMaths.h"
#include "platform/QuickDraw.h"
#include "system/ContexteDessin.h"
#include "system/ContexteRequete.h"
#include "system/Couleurs.h"
#include "system/DonneesModeGraphique.h"
#include "system/PortLayer.h"
#include "system/Preferences.h"
#include "system/Resolution.h"
#include "system/Strings.h"
#include "text/ExtendedTE.h"
#include "text/UTFText.h"

namespace {

// Graphic-mode slots of the diagrams: pen (1/288 inch), nut height (72-dpi
// units), then the mark, dot, barre, fret-number and name sizes in per cent
// of the diagram's unit.
constexpr int kSlotPlume = 90;
constexpr int kSlotSillet = 91;
constexpr int kSlotMarque = 92;
constexpr int kSlotPoint = 93;
constexpr int kSlotBarre = 94;
constexpr int kSlotNumeroCase = 95;
constexpr int kSlotNom = 96;

// The font of the degree signs inside coloured dots.
constexpr int16_t kFonteSigne = 20;
constexpr uint8_t kGras = 1;

constexpr RGBColor kNoir{0, 0, 0};
constexpr RGBColor kBlanc{0xFFFF, 0xFFFF, 0xFFFF};
constexpr RGBColor kGrisBarre{0x5000, 0x5000, 0x5000};

// The built-in values of those slots.
constexpr int16_t kDefautsSlots[] = {kMGEpaisseurDiagramme,   kMGHauteurSillet,        kMGTailleMarqueDiagramme,
                                     kMGTaillePointDiagramme, kMGTailleBarreDiagramme, kMGTailleNumeroCaseDiagramme,
                                     kMGTailleNomDiagramme};

// A slot read as a size. A document that leaves it at 0 would draw dots,
// nut and texts of no size: it takes the built-in value; a hostile one
// cannot make it negative or huge.
int32_t Slot(const ContexteDessin& dc, int s) {
  const int16_t v = dc.mode->slot[s];
  // Slots 90..96 index the defaults in declaration order: kSlotBarre (94) falls back to entry 4,
  // kMGTailleBarreDiagramme.
  return v <= 0 ? kDefautsSlots[s - kSlotPlume] : std::min<int32_t>(v, 1000);
}

// Clamps a wide coordinate into QuickDraw's 16-bit range, so an out-of-range value stops at
// INT16_MIN or INT16_MAX instead of wrapping to the other side of the port.
int16_t S16(int64_t v) { return int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

// What a diagram changes in the port, put back when it is done.
struct EtatPort {
  // The members are read when the object is built, so a drawer must declare it before it changes
  // font, pen or colour; the destructor then restores them on every return that follows.
  int16_t fonte = CarboniseGetTextFontPortCourant();
  int16_t taille = CarboniseGetTextSizePortCourant();
  uint8_t face = CarboniseGetTextFacePortCourant();
  PenState plume{};
  RGBColor avant{};
  EtatPort() {
    GetPenState(&plume);
    GetForeColor(&avant);
  }
  ~EtatPort() {
    TextFont(fonte);
    TextSize(taille);
    TextFace(face);
    SetPenState(&plume);
    RGBForeColor(&avant);
  }
};

// The text starts half its measured width left of centreX: a width of 30 centred on 100 starts at
// 85.
void TexteCentre(const char* text, int32_t centreX, int32_t baseline) {
  CGrafPtr port = CarboniseGetCurrentPort();
  const int32_t n = int32_t(std::strlen(text));
  const int32_t w = UTFTextWidth(port, text, 0, n);
  MoveTo(S16(centreX - w / 2), S16(baseline));
  UTFDrawText(port, text, 0, n, 0);
}

// Uses the graphic mode's chord font in plain face; `size` goes through CvtTaillePlumeZoom with a
// base of 72, and 0 or less is raised to 1.
void PoliceDiagramme(const ContexteDessin& dc, int16_t size) {
  TextFont(dc.mode->styleAccords.font);
  TextFace(0);
  TextSize(CvtTaillePlumeZoom(std::max<int16_t>(size, 1), 72));
}

// For each semitone of an octave, the index of its white key; a black key shares the index of the
// white key to its left: C# (1) reads 0, F (5) reads 3.
const int16_t kBlancheDeDemiTon[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
// Semitones 1, 3, 6, 8 and 10 of each octave are the black keys; the callers here pass 0..23.
bool EstNoire(int16_t s) {
  const int16_t k = int16_t(s % 12);
  return k == 1 || k == 3 || k == 6 || k == 8 || k == 10;
}

// The strings of the grid: the neck's; without a known neck (an imported
// frame names none), as many as the last string a mark or a dot uses, so
// that a five-string frame, whose sixth mark is left empty, shows five.
int32_t NbCordes(int32_t neck, const BlocDiagramme& bloc) {
  const int16_t n = GetNbCordesNeck(neck);
  // A known neck's own count wins, capped at kMaxCordesNeck.
  if (n > 0) return std::min<int32_t>(n, kMaxCordesNeck);
  int32_t utilisees = 0;
  for (int c = 0; c < kNbCordesDiagramme; c++)
    if (bloc.cordes[c]) utilisees = c + 1;
  // A barre counts up to its last string: one point over strings 0..4 makes five.
  for (int i = 0; i < bloc.nbPoints; i++) utilisees = std::max<int32_t>(utilisees, bloc.points[i].derniereCorde + 1);
  // A block with no mark and no dot falls back to kNbCordesDiagramme strings.
  return utilisees > 0 ? std::min<int32_t>(utilisees, kMaxCordesNeck) : kNbCordesDiagramme;
}

}  // namespace

// Copies the marks and the base fret, then at most kNbPointsDiagramme points; a negative count
// copies none, and points past the count stay zeroed from b{}.
BlocDiagramme BlocDiagrammeAccord(const DiagrammeAccord& d) {
  BlocDiagramme b{};
  std::memcpy(b.cordes, d.cordes, sizeof b.cordes);
  b.caseBase = d.caseBase;
  b.nbPoints = int8_t(std::clamp<int>(d.nbPoints, 0, kNbPointsDiagramme));
  for (int i = 0; i < b.nbPoints; i++) b.points[i] = d.points[i];
  return b;
}

// As above, with the placement's own limit, which is also the size of the block's points array.
BlocDiagramme BlocPlacementDiagramme(const PlacementDiagramme& p) {
  BlocDiagramme b{};
  std::memcpy(b.cordes, p.cordes, sizeof b.cordes);
  b.caseBase = p.caseBase;
  b.nbPoints = int8_t(std::clamp<int>(p.nbPoints, 0, kNbPointsPlacement));
  for (int i = 0; i < b.nbPoints; i++) b.points[i] = p.points[i];
  return b;
}

// Maps an interval to a colour through a 12-entry table: interval 3 (or 15) is the third's colour
// with '-' and the dark flag, so its sign is drawn white. Intervals 6, 7 and 8 share the fifth's
// colour and differ only by '-', no sign and '+'. A negative remainder falls back to entry 0, the
// root's black.
RGBColor CvtComposanteEnCouleurRelative(int16_t interval, char* sign, bool* dark) {
  static const RGBColor kFondamentale{0, 0, 0}, kSeconde{0x0000, 0xFFFF, 0x0000}, kTierce{0xAF00, 0x0700, 0x5200},
      kQuarte{0x0000, 0x0000, 0xFFFF}, kQuinte{0xFFFF, 0x9200, 0x1600}, kSixte{0x8A00, 0xA100, 0xCC00},
      kSeptieme{0xFF00, 0xFF00, 0x0000};
  struct Entree {
    const RGBColor* couleur;
    char signe;
    bool sombre;
  };
  static const Entree kTable[12] = {
      {&kFondamentale, 0, false}, {&kSeconde, '-', false}, {&kSeconde, 0, false},  {&kTierce, '-', true},
      {&kTierce, 0, false},       {&kQuarte, 0, false},    {&kQuinte, '-', false}, {&kQuinte, 0, false},
      {&kQuinte, '+', false},     {&kSixte, 0, false},     {&kSeptieme, 0, false}, {&kSeptieme, '+', false},
  };
  const int k = interval % 12 < 0 ? 0 : interval % 12;
  if (sign) *sign = kTable[k].signe;
  if (dark) *dark = kTable[k].sombre;
  return *kTable[k].couleur;
}

// The same scheme by pitch class: 0 and 1 share kDo, with 1 carrying '+' and the dark flag; a
// negative remainder reads entry 0.
RGBColor CvtNoteEnCouleurAbsolue(int16_t pitchClass, char* sign, bool* dark) {
  static const RGBColor kDo{0xFF00, 0x0000, 0x0000}, kRe{0xB500, 0x7000, 0x1700}, kMi{0xFF00, 0xBC00, 0x6600},
      kFa{0xAF00, 0xE500, 0x2600}, kSol{0x0000, 0xB800, 0xFF00}, kLa{0x5F00, 0x0F00, 0x9100},
      kSi{0xFF00, 0x0000, 0xFF00};
  struct Entree {
    const RGBColor* couleur;
    char signe;
    bool sombre;
  };
  static const Entree kTable[12] = {
      {&kDo, 0, false},    {&kDo, '+', true}, {&kRe, 0, false},   {&kRe, '+', true},
      {&kMi, 0, false},    {&kFa, 0, false},  {&kFa, '+', false}, {&kSol, 0, false},
      {&kSol, '+', false}, {&kLa, 0, false},  {&kLa, '+', true},  {&kSi, 0, false},
  };
  const int k = pitchClass % 12 < 0 ? 0 : pitchClass % 12;
  if (sign) *sign = kTable[k].signe;
  if (dark) *dark = kTable[k].sombre;
  return *kTable[k].couleur;
}

void TraceDoigteCouleur(const ContexteDessin& dc, const DiagrammeAccord* diagram, int16_t fret, int16_t string,
                        bool outline, const Rect* rect) {
  if (!diagram || !rect) return;
  Neck neck;
  // The neck comes from the chord's neck through RechercheIndexNeck; when it cannot be read,
  // nothing is painted.
  if (!GetNeck(RechercheIndexNeck(diagram->accord.neck), &neck)) return;
  // Diagram strings count from the lowest-pitched, the neck's from the highest.
  const int indexCorde = neck.nbCordes - 1 - string;
  // A string beyond the neck, or beyond the neck table's capacity, paints nothing.
  if (indexCorde < 0 || indexCorde >= std::min<int>(neck.nbCordes, kMaxCordesNeck)) return;
  // Fret 0 is the first fret, a semitone above the open string, hence the +1; an open string is
  // passed as -1 and gives the string's own pitch.
  const int32_t p = int32_t(neck.cordes[indexCorde].hauteur) + fret + 1;
  char signe = 0;
  bool sombre = false;
  RGBColor c;
  // Setting 1 colours by note name; any other non-zero value colours by degree above the chord's
  // root.
  if (dc.pref->couleurDoigteDiagrammes == 1) {
    c = CvtNoteEnCouleurAbsolue(int16_t(p % 12), &signe, &sombre);
  } else {
    const DefAccord& a = diagram->accord;
    // The root's semitone comes from its natural note (0..6), raised for alteration 1 and lowered
    // for 3; a root outside 0..6 counts as 0. A pitch 7 semitones above the root then reads entry
    // 7, the plain fifth.
    int32_t racine = a.fondamentale >= 0 && a.fondamentale <= 6 ? Note2DemiTonStd[a.fondamentale] : 0;
    if (a.alterationFondamentale == 1) racine++;
    if (a.alterationFondamentale == 3) racine--;
    c = CvtComposanteEnCouleurRelative(int16_t((p - racine) % 12), &signe, &sombre);
  }
  RGBForeColor(&c);
  PaintOval(rect);
  // Only a black dot gets the white ring, one pixel wider all round; in these tables only the
  // degree table's root entry is black.
  if (outline && c.red == 0 && c.green == 0 && c.blue == 0) {
    Rect anneau = *rect;
    InsetRect(&anneau, -1, -1);
    RGBForeColor(&kBlanc);
    FrameOval(&anneau);
  }
  // Entries with no sign stop after the dot.
  if (!signe) return;
  const int16_t largeur = int16_t(rect->right - rect->left);
  TextFont(kFonteSigne);
  TextFace(kGras);
  // The sign's size is the dot's width, at least 1.
  TextSize(std::max<int16_t>(largeur, 1));
  FontInfo fi{};
  GetFontMetrics(&fi);
  RGBForeColor(sombre ? &kBlanc : &kNoir);
  const char texte[2] = {signe, 0};
  // The baseline sits half the ink height below the dot's centre: with top 10, bottom 20, ascent 8
  // and descent 2 it is 15 + 3 = 18.
  TexteCentre(texte, (int32_t(rect->left) + rect->right) / 2,
              (int32_t(rect->top) + rect->bottom) / 2 + (fi.ascent - fi.descent) / 2);
}

namespace {

// A diagram that could not be found: a crossed frame with a question mark.
void TraceDiagrammeInconnu(const ContexteDessin& dc, const Rect* rect, int16_t gridColour, int16_t tailleNom,
                           int16_t minTextSize) {
  Rect r = *rect;
  // Inset by one so the frame stays inside the rectangle.
  InsetRect(&r, 1, 1);
  SetForeColor(gridColour);
  PenNormal();
  FrameRect(&r);
  MoveTo(r.left, r.top);
  // QuickDraw's right and bottom edges lie just outside the framed pixels, hence the -1 on the
  // ends of the diagonals.
  LineTo(S16(r.right - 1), S16(r.bottom - 1));
  MoveTo(S16(r.right - 1), r.top);
  LineTo(r.left, S16(r.bottom - 1));
  // The question mark takes the name size, floored at minTextSize.
  PoliceDiagramme(dc, std::max(tailleNom, minTextSize));
  FontInfo fi{};
  GetFontMetrics(&fi);
  TexteCentre("?", (int32_t(r.left) + r.right) / 2, (int32_t(r.top) + r.bottom) / 2 + (fi.ascent - fi.descent) / 2);
}

// The chord's name under the diagram (transposed by the shift), shrunk
// until it fits right of the reserved width.
void TraceNomDiagramme(const ContexteDessin& dc, const DiagrammeAccord* diagram, int16_t shift, const Rect* rect,
                       int32_t reserve, int16_t tailleNom, int16_t nameColour, CGrafPtr port) {
  char nom[64];
  if (shift != 0) {
    // A non-zero shift spells the chord again, transposed by that many semitones; otherwise the
    // stored name is copied, bounded by the size of the stored field.
    CvtDefAccordToStrDemiTon(&diagram->accord, nom, nullptr, shift);
  } else {
    strnzcpy(nom, diagram->accord.nom, sizeof diagram->accord.nom);
  }
  const int32_t n = int32_t(std::strlen(nom));
  // The room for the name is the rectangle's width less the fret-number reserve; the name is
  // centred in that room.
  const int32_t place = int32_t(rect->right) - (int32_t(rect->left) + reserve);
  const TextStyle style = dc.mode->styleAccords;
  int16_t t = std::max<int16_t>(tailleNom, 1);
  SetTextStyleHauteurZoom(&style, t);
  // A name far too wide starts just above the size its width says, so that
  // a huge size is not stepped down point by point.
  if (const int32_t w = UTFTextWidth(port, nom, 0, n); w > place && t >= 2 && w > 0) {
    // Example: size 40, a width of 400 and a room of 100 give 40 * 100 / 400 + 1 = 11, clamped
    // into 1..40, and the loop below steps down from 11. A negative room counts as 0 and gives
    // size 1.
    t = int16_t(std::clamp<int32_t>(int32_t(t) * std::max<int32_t>(place, 0) / w + 1, 1, t));
    SetTextStyleHauteurZoom(&style, t);
  }
  // Stops at size 1 even when the name still does not fit.
  while (UTFTextWidth(port, nom, 0, n) > place && t >= 2) {
    t--;
    SetTextStyleHauteurZoom(&style, t);
  }
  FontInfo fi{};
  GetFontMetrics(&fi);
  SetForeColor(nameColour);
  // The baseline is the rectangle's bottom less the descent, so descenders end at the bottom edge.
  TexteCentre(nom, int32_t(rect->left) + reserve + place / 2, int32_t(rect->bottom) - fi.descent);
}

}  // namespace

void AfficheDiagrammeAccordBrut(const DiagrammeAccord* diagram, const BlocDiagramme* block, int16_t shift,
                                const Rect* rect, bool showName, int16_t gridColour, int16_t dotColour,
                                int16_t nameColour, int16_t minTextSize) {
  const ContexteDessin dc = ContexteDessinRequete();
  if (!rect) return;
  // Declared before any drawing, so font, pen and colour come back on both returns below.
  EtatPort etat;
  // The clip is narrowed to rect; each return after this point calls RestaureClip(clip).
  RgnHandle clip = AddRectAuClip(rect);
  const int32_t largeur = int32_t(rect->right) - rect->left;
  // The width is split into 7 units when the name is shown and into 6 otherwise, then passed
  // through dc.DeZoom: a width of 140 with a name gives 20 before DeZoom.
  const int32_t unite = dc.DeZoom(largeur / (showName ? 7 : 6));
  // A size slot taken as a percentage of the unit, floored at minTextSize when asked, then clamped
  // to 0..1000: slot 60 of a unit of 20 gives 12.
  auto taille = [&](int slot, bool plancher) {
    int32_t t = Slot(dc, slot) * unite / 100;
    if (plancher) t = std::max<int32_t>(t, minTextSize);
    return int16_t(std::clamp<int32_t>(t, 0, 1000));
  };
  const int16_t tailleMarque = taille(kSlotMarque, true);
  const int16_t tailleNom = taille(kSlotNom, true);
  // The fret number alone is not floored, so it may shrink to 0.
  const int16_t tailleNumero = taille(kSlotNumeroCase, false);

  if (!diagram) {
    TraceDiagrammeInconnu(dc, rect, gridColour, tailleNom, minTextSize);
    RestaureClip(clip);
    return;
  }

  // The diagram's own block is used when none is passed.
  const BlocDiagramme bloc = block ? *block : BlocDiagrammeAccord(*diagram);
  const int32_t cordes = NbCordes(diagram->accord.neck, bloc);
  const bool gaucher = dc.pref->diagrammesGaucher != 0;
  const bool couleurs = dc.pref->couleurDoigteDiagrammes != 0;
  const int32_t b = bloc.caseBase;
  // Near the nut the grid starts at the nut; higher up its first fret is numbered.
  int32_t decalage = 0;
  int32_t numero = 0;
  int32_t sillet = 0;
  // A base fret of 1, or a shift that brings the base to fret 1 or lower, draws a nut, and the
  // dots move down by the shift (base 1) or by shift + base - 1. Example: base 3 shifted by -2
  // gives 1 < 2, so a nut and an offset of 0; base 3 with no shift numbers the grid 3.
  const bool avecSillet = b == 1 || shift + b < 2;
  if (avecSillet) {
    decalage = b == 1 ? shift : shift + b - 1;
    sillet = dc.Zoom(Slot(dc, kSlotSillet));
  } else {
    numero = shift + b;
  }
  char texteNumero[16];
  // With a nut there is no number, yet "9" is measured, so the reserve keeps a one-digit column
  // and the grid sits where it would beside a number.
  std::snprintf(texteNumero, sizeof texteNumero, "%d", int(numero ? numero : 9));
  PoliceDiagramme(dc, tailleNumero);
  CGrafPtr port = CarboniseGetCurrentPort();
  FontInfo fiNumero{};
  GetFontMetrics(&fiNumero);
  // This width is the left reserve: the strings, the nut and the name are laid out to its right.
  const int32_t reserve = UTFTextWidth(port, texteNumero, 0, int32_t(std::strlen(texteNumero)));

  // Marks (and open-string dots) above the grid, the name under it.
  PoliceDiagramme(dc, tailleMarque);
  FontInfo fiMarque{};
  GetFontMetrics(&fiMarque);
  // Each height comes from its own font; the port's font is set again before each text is drawn.
  const int32_t hauteurMarques = fiMarque.ascent + fiMarque.descent;
  PoliceDiagramme(dc, tailleNom);
  FontInfo fiNom{};
  GetFontMetrics(&fiNom);
  const int32_t hauteurNom = showName ? fiNom.ascent + fiNom.descent : 0;

  // Each string gets an equal column of the width right of the reserve and is drawn at its centre:
  // width 120, reserve 12 and six strings give 18 per string, the first at left + 12 + 9.
  const int32_t espaceCordes = (int32_t(rect->right) - reserve - rect->left) / cordes;
  const int32_t x0 = int32_t(rect->left) + reserve + espaceCordes / 2;
  const int32_t yHaut = int32_t(rect->top) + hauteurMarques + sillet;
  // Without a name, the grid ends two zoomed pixels above the bottom.
  const int32_t yBas = int32_t(rect->bottom) - hauteurNom - (showName ? 0 : dc.Zoom(2));
  // Six fret lines bound five fret spaces; a negative height gives spaces of 0.
  const int32_t espaceCases = std::max<int32_t>(0, yBas - yHaut) / 5;
  // Left-handed mirrors the strings: string 0, the lowest-pitched, is drawn rightmost.
  auto xCorde = [&](int32_t corde) { return x0 + (gaucher ? cordes - 1 - corde : corde) * espaceCordes; };

  // The grid.
  const int16_t plume = CvtTaillePlumeZoom(Slot(dc, kSlotPlume), 288);
  PenNormal();
  FixeEpaisseurCouleur(Slot(dc, kSlotPlume), Slot(dc, kSlotPlume), 288, gridColour);
  const int32_t longueur = (cordes - 1) * espaceCordes;
  // Six horizontal fret lines, k = 0..5, across the span of the strings.
  for (int32_t k = 0; k <= 5; k++) {
    MoveTo(S16(x0), S16(yHaut + k * espaceCases));
    LineTo(S16(x0 + longueur), S16(yHaut + k * espaceCases));
  }
  for (int32_t c = 0; c < cordes; c++) {
    MoveTo(S16(x0 + c * espaceCordes), S16(yHaut));
    LineTo(S16(x0 + c * espaceCordes), S16(yHaut + 5 * espaceCases));
  }

  // Dots and barres, sized in the port's pixels: a unit of a few points
  // would lose its fraction at a printer's resolution.
  const int32_t uniteEcran = largeur / (showName ? 7 : 6);
  // A flat grid keeps them within their fret.
  const int32_t point = std::max<int32_t>(1, std::min(Slot(dc, kSlotPoint) * uniteEcran / 100, espaceCases));
  // A barre is capped at three quarters of a fret space and a dot at a full one; both are at least
  // 1 pixel.
  const int32_t barre = std::max<int32_t>(1, std::min(Slot(dc, kSlotBarre) * uniteEcran / 100, espaceCases * 3 / 4));
  PenNormal();
  // The fret pressed on each string, as its highest dot.
  auto premiereCase = [&](int32_t corde) -> int32_t {
    // A muted string ('X' or 'x') returns -1, which no fret matches, so it gets no coloured dot.
    if (corde < kNbCordesDiagramme && (bloc.cordes[corde] == 'X' || bloc.cordes[corde] == 'x')) return -1;
    bool trouve = false;
    int32_t haute = 0;
    for (int i = 0; i < bloc.nbPoints; i++) {
      const PointDiagramme& p = bloc.points[i];
      if (corde < p.premiereCorde || corde > p.derniereCorde) continue;
      // The result is base + the highest caseManche, so it can be compared with p.caseManche + b;
      // a string with no dot returns 0, read as open.
      if (!trouve || p.caseManche > haute) haute = p.caseManche;
      trouve = true;
    }
    return trouve ? haute + b : 0;
  };
  auto ovale = [&](int32_t corde, int32_t rangee) {
    const int32_t cx = xCorde(corde), cy = yHaut + rangee * espaceCases + espaceCases / 2;
    // A square of side `point`, centred on the string at the middle of the row.
    return Rect{S16(cy - point / 2), S16(cx - point / 2), S16(cy - point / 2 + point), S16(cx - point / 2 + point)};
  };
  for (int i = 0; i < bloc.nbPoints; i++) {
    const PointDiagramme& p = bloc.points[i];
    // Row 0 is the first fret space below the top line; the nut offset moves dots down, and a row
    // above the grid is skipped.
    const int32_t rangee = p.caseManche + decalage;
    if (rangee < 0) continue;
    const int32_t premiere = std::max<int32_t>(p.premiereCorde, 0);
    // A barre's strings are clamped to those drawn; a point lying wholly outside them is skipped.
    const int32_t derniere = std::min<int32_t>(p.derniereCorde, cordes - 1);
    if (premiere > derniere) continue;
    // The fret the colours read (0 the first fret). Degrees are read against
    // the diagram's own root, which the shift does not move: the frets are
    // read unshifted too.
    const int16_t caseJouee = S16(int32_t(p.caseManche) + b - 1 + (dc.pref->couleurDoigteDiagrammes == 1 ? shift : 0));
    // A point over several strings is a barre: a bar from the first string's centre to the last's,
    // widened by half a barre at each end.
    if (premiere < derniere) {
      const int32_t xa = std::min(xCorde(premiere), xCorde(derniere));
      const int32_t xb = std::max(xCorde(premiere), xCorde(derniere));
      const int32_t cy = yHaut + rangee * espaceCases + espaceCases / 2;
      const Rect r{S16(cy - barre / 2), S16(xa - barre / 2), S16(cy - barre / 2 + barre), S16(xb + barre / 2)};
      if (couleurs) RGBForeColor(&kGrisBarre);
      else SetForeColor(dotColour);
      PaintRect(&r);
      // In colour mode, each string of the barre that sounds at this fret gets a coloured dot over
      // the grey bar; a string pressed higher gets its dot from the other point.
      if (couleurs)
        for (int32_t c = premiere; c <= derniere; c++)
          if (premiereCase(c) == p.caseManche + b) {
            const Rect o = ovale(c, rangee);
            TraceDoigteCouleur(dc, diagram, caseJouee, int16_t(c), false, &o);
          }
    } else {
      const Rect o = ovale(premiere, rangee);
      if (couleurs) {
        TraceDoigteCouleur(dc, diagram, caseJouee, int16_t(premiere), false, &o);
      } else {
        SetForeColor(dotColour);
        PaintOval(&o);
      }
    }
  }

  // The nut, or the number of the first fret.
  if (avecSillet) {
    SetForeColor(dotColour);
    // The nut runs from its own height above the top line to a quarter pen below it, and one pen
    // width past the last string so it covers that string's line.
    const Rect r{S16(yHaut - sillet), S16(x0), S16(yHaut + plume / 4 + 1), S16(x0 + longueur + plume)};
    PaintRect(&r);
  } else {
    std::snprintf(texteNumero, sizeof texteNumero, "%d", int(numero));
    PoliceDiagramme(dc, tailleNumero);
    SetForeColor(nameColour);
    // The number starts at the rectangle's left edge, in the reserved column, with its digits
    // centred vertically on the top fret line.
    MoveTo(rect->left, S16(yHaut + (fiNumero.ascent - fiNumero.descent) / 2));
    UTFDrawText(port, texteNumero, 0, int32_t(std::strlen(texteNumero)), 0);
  }

  // Above the grid: the open strings' coloured dots, then the marks.
  const int32_t yMarques = yHaut - sillet - dc.Zoom(1);
  // Only strings with no dot and no 'X' mark get an open dot, painted at fret -1 and ringed in
  // white when black.
  if (couleurs)
    for (int32_t c = 0; c < cordes; c++)
      if (premiereCase(c) == 0) {
        const int32_t cx = xCorde(c), cy = yMarques - hauteurMarques / 2;
        const Rect o{S16(cy - point / 2), S16(cx - point / 2), S16(cy - point / 2 + point),
                     S16(cx - point / 2 + point)};
        TraceDoigteCouleur(dc, diagram, -1, int16_t(c), true, &o);
      }
  PoliceDiagramme(dc, tailleMarque);
  SetForeColor(nameColour);
  // Marks are read only as far as the block holds them; a 0 mark is no mark.
  for (int32_t c = 0; c < std::min<int32_t>(cordes, kNbCordesDiagramme); c++) {
    if (!bloc.cordes[c]) continue;
    const char marque[2] = {bloc.cordes[c], 0};
    TexteCentre(marque, xCorde(c), yMarques - fiMarque.descent);
  }

  // The name, shrunk until it fits right of the reserved width.
  if (showName) TraceNomDiagramme(dc, diagram, shift, rect, reserve, tailleNom, nameColour, port);
  RestaureClip(clip);
}

// k is the width times 0.071428575: a width of 140 gives k = 10. Semitone 13, C# of the upper
// octave, has white index 0 + 7, so gauche = left + 70 and its key spans 76..84.
int16_t CvtDemiTonEnAireTouche(const Rect* keyboard, int16_t semitone, Rect* key) {
  if (!keyboard || !key) return 0;
  const float k = float(int32_t(keyboard->right) - keyboard->left) * 0.071428575f;
  // Out-of-range semitones are clamped to 0..23.
  const int16_t s = std::clamp<int16_t>(semitone, 0, 23);
  const int32_t w = kBlancheDeDemiTon[s % 12] + 7 * (s / 12);
  const float gauche = float(keyboard->left) + float(w) * k;
  // A white key spans its whole slot and the full height.
  if (!EstNoire(s)) {
    *key = Rect{keyboard->top, S16(int64_t(gauche)), keyboard->bottom, S16(int64_t(gauche + k))};
    return 0;
  }
  // A black key straddles a boundary: from 0.6 k to 1.4 k past its white key's left, and 66% of
  // the height down from the top.
  const float hauteur = float(int32_t(keyboard->bottom) - keyboard->top);
  *key = Rect{keyboard->top, S16(int64_t(gauche + 0.6f * k)), S16(int64_t(float(keyboard->top) + 0.66f * hauteur)),
              S16(int64_t(gauche + 1.4f * k))};
  return 1;
}

void AfficheDiagrammePiano(const Rect* frame, const char* name, const int16_t* pitches, bool showName, bool nameAbove,
                           int16_t lineColour, int16_t keyColour, int16_t textColour) {
  const ContexteDessin dc = ContexteDessinRequete();
  // An empty list (first value negative) draws nothing, not even the frame.
  if (!frame || !pitches || pitches[0] < 0) return;
  EtatPort etat;
  Rect cadre = *frame;
  if (showName && name) {
    const TextStyle style = dc.mode->styleAccords;
    // The name size is the name slot taken as a percentage of 12 points: slot 100 gives 12.
    const int16_t taille = int16_t(Slot(dc, kSlotNom) * 12 / 100);
    SetTextStyleHauteurZoom(&style, std::max<int16_t>(taille, 1));
    FontInfo fi{};
    GetFontMetrics(&fi);
    SetForeColor(textColour);
    const int32_t centre = (int32_t(cadre.left) + cadre.right) / 2;
    if (nameAbove) {
      // Above: the baseline is one ascent below the top, and the keyboard's room loses a text
      // height at the top.
      TexteCentre(name, centre, int32_t(cadre.top) + fi.ascent);
      cadre.top = S16(int32_t(cadre.top) + fi.ascent + fi.descent);
    } else {
      // Under: the baseline is Zoom(4) below the bottom less the descent, and the room loses a
      // text height at the bottom.
      TexteCentre(name, centre, int32_t(cadre.bottom) - fi.descent + dc.Zoom(4));
      cadre.bottom = S16(int32_t(cadre.bottom) - fi.ascent - fi.descent);
    }
  }
  const int32_t largeur = int32_t(cadre.right) - cadre.left;
  // The height is the width times 0.2857143 (a width of 140 gives 40), centred vertically in the
  // room left.
  const int32_t hauteur = int32_t(float(largeur) * 0.2857143f);
  const int32_t haut = int32_t(cadre.top) + (int32_t(cadre.bottom) - cadre.top - hauteur) / 2;
  const Rect clavier{S16(haut), cadre.left, S16(haut + hauteur), cadre.right};

  const int32_t plume = Slot(dc, kSlotPlume);
  PenNormal();
  PenSizeZoom(plume, plume, 288);
  // The separators are drawn inside their key, one pen width in.
  const int32_t e = CvtTaillePlumeZoom(plume, 288);
  // Keys count from the C at or below the first pitch: a first pitch of 62 gives base 60, and
  // pitch 64 marks key 4. A pitch 24 or more above base is not shown.
  const int32_t base = pitches[0] / 12 * 12;
  auto marquee = [&](int32_t s) {
    for (const int16_t* p = pitches; *p >= 0; p++)
      if (*p == base + s) return true;
    return false;
  };
  // Key colours 0 and 1 shade marked keys in grey; any other value is a colour index.
  const bool gris = keyColour == 0 || keyColour == 1;
  RGBColor couleurTouche{};
  if (!gris) CvtIndexEnRGB(uint16_t(keyColour), &couleurTouche);
  // White keys come first, so the black keys painted next lie over them.
  for (int16_t s = 0; s < 24; s++) {
    if (EstNoire(s)) continue;
    Rect r;
    CvtDemiTonEnAireTouche(&clavier, s, &r);
    // A marked white key is mid grey or the key colour; an unmarked one stays white.
    const RGBColor fond = !marquee(s) ? kBlanc : gris ? RGBColor{0x8080, 0x8080, 0x8080} : couleurTouche;
    CarboniseEraseColorRect(&r, &fond);
    SetForeColor(lineColour);
    MoveTo(S16(r.right - e), r.top);
    LineTo(S16(r.right - e), S16(r.bottom - e));
  }
  for (int16_t s = 0; s < 24; s++) {
    if (!EstNoire(s)) continue;
    Rect r;
    CvtDemiTonEnAireTouche(&clavier, s, &r);
    // A marked black key is filled light grey or the key colour and then framed; others are filled
    // black.
    if (marquee(s)) {
      const RGBColor fond = gris ? RGBColor{0xF0F0, 0xF0F0, 0xF0F0} : couleurTouche;
      CarboniseEraseColorRect(&r, &fond);
      SetForeColor(lineColour);
      FrameRect(&r);
    } else {
      CarboniseEraseColorRect(&r, &kNoir);
    }
  }
  SetForeColor(lineColour);
  // The outer frame comes last, over the edges of the keys.
  FrameRect(&clavier);
}

void AfficheDiagrammeDefAccordPiano(const DefAccord* chord, const Rect* frame, bool showName, bool nameAbove,
                                    int16_t lineColour, int16_t keyColour, int16_t textColour) {
  if (!chord) return;
  uint16_t liste[8];
  // The notes come as up to 8 values with 65535 ending the list, and are turned into the -1 end
  // that AfficheDiagrammePiano stops at.
  CvtDefAccordEnListeNotes(chord, liste);
  int16_t hauteurs[8];
  for (int i = 0; i < 8; i++) {
    hauteurs[i] = liste[i] == 65535 ? int16_t(-1) : int16_t(liste[i]);
    if (hauteurs[i] < 0) break;
  }
  char nom[64];
  // The name is built even when it will not be shown.
  CreeNomAccord(chord, nom);
  AfficheDiagrammePiano(frame, nom, hauteurs, showName, nameAbove, lineColour, keyColour, textColour);
}
