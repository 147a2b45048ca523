/*
 * Draws and places the harmonica kind of the tablature record, where each note is a hole label
 * with a breath symbol above it, chord notes are stacked, and grace notes are searched for on
 * nearby rows. InitVecteursTablatureHarmonica puts these functions into the record's slots;
 * NewTablatureHarmonica sets defaults and must run it before
 * ReCalculeInterneGraphTablatureHarmonica, whose spacing and heights CalculePosLigneHarmonica
 * turns into the four lines that every drawing and conversion function reads. A note's row byte
 * tablatureCorde holds the breath in bit 0, bends in bits 1 to 3 and the place in a chord in the
 * high nibble, and 255 means unset. Its hole is tablatureCase.
 */
#include "stafftypes/TablatureHarmonica.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "model/CvtTemps.h"
#include "model/ParamEffet.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/Ruban.h"
#include "model/Signe.h"
#include "model/TabEltMesure.h"
#include "notation/ExtrasNote.h"
#include "notation/PetitesNotes.h"
#include "notation/PlacementMarks.h"
#include "notation/ServicesNotation.h"
#include "notation/Silences.h"
#include "platform/QuickDraw.h"
#include "platform/TextDraw.h"
#include "stafftypes/DoigteHarmonica.h"
#include "stafftypes/ModelesHarmonica.h"
#include "stafftypes/OutilsTablature.h"
#include "stafftypes/PorteeQuarvel.h"
#include "stafftypes/Tablature.h"
#include "system/BigRect.h"
#include "system/ContexteDessin.h"
#include "system/Couleurs.h"
#include "system/DonneesModeGraphique.h"
#include "system/ResStrings.h"
#include "system/Resolution.h"
#include "system/ServicesInertes.h"
#include "text/Fontes.h"
#include "text/UTFText.h"

namespace {

using namespace outils_tablature;

// Header labels: blow and draw in full, in short, the hole line, and the
// pair of the one-line style.
constexpr int16_t kListeLibelles = 1042;
enum : int16_t {
  kLibelleSouffle = 1,
  kLibelleAspire = 2,
  kLibelleSouffleCourt = 3,
  kLibelleAspireCourt = 4,
  kLibelleTrous = 5,
  kLibelleSouffleStyle4 = 6,
  kLibelleAspireStyle4 = 7,
};
// The styleSymboles value drawn with one line per breath; TraceSymboleHarmonica gives it its
// default case, and CalculePosLigneHarmonica shifts the lines and picks y4 by breath for it.
constexpr uint32_t kStyleUneLigne = 4;
// The graphic mode's slot just after the stem thickness, read as the triangles' own thickness in
// styles 2 and 3.
constexpr int kSlotEpaisseurQueueSuivante = kSlotEpaisseurQueue + 1;

// Falls back to 6 when the staff's spacing is zero or negative, so rests drawn with it keep a
// size.
float Interligne(Portee** staff) { return (*staff)->interligne > 0.0f ? (*staff)->interligne : 6.0f; }

// Measured in the port's current font, so callers set the tablature style before asking.
int16_t Largeur(const char* s) { return TextWidth(s, 0, int16_t(std::strlen(s))); }

// The hole byte is read as signed: 255, which grace notes get when no hole was found, and every
// value from 128 up count as no hole.
bool AUnTrou(const Signe& n) { return int8_t(n.tablatureCase) >= 0; }
// Breath and place in a chord of a note; a note that never got a row byte
// reads as a draw note standing alone.
int Souffle(const Signe& n) { return n.tablatureCorde == 255 ? 0 : n.tablatureCorde & 1; }
// Example: row byte 0x23 gives breath 1 (blow, as the palette writes it), bends (0x23 >> 1) & 7 =
// 1 and place 0x23 >> 4 = 2.
int Place(const Signe& n) { return n.tablatureCorde == 255 ? 0 : n.tablatureCorde >> 4; }
int Bends(const Signe& n) { return n.tablatureCorde == 255 ? 0 : (n.tablatureCorde >> 1) & 7; }

// The label's baseline moves away from the band's start by its place in the
// chord; in the one-line style a breath's notes grow away from the other's.
int32_t SensEmpilement(const Harmonica& h, int16_t sens, int souffle) {
  // Example: orientation 0 and a draw note (0) give +1, a blow note gives -1; other styles follow
  // the band's direction whatever the breath.
  if (h.styleSymboles == kStyleUneLigne) return souffle == h.orientation ? 1 : -1;
  return sens;
}

// A zoomed length of the screen or the ribbon.
int32_t Z(const ContexteDessin& dc, bool screen, Portee** staff, int32_t v) {
  // Screen lengths, and ribbon lengths of a staff with no score, use the context's zoom; other
  // ribbon lengths use the score's ribbon zoom.
  Partition** score = (*staff)->partition;
  return screen || !score ? dc.Zoom(v) : ZoomRuban(score, v);
}

// y1 is the band's edge line, y2 and y3 the label lines (equal when only one is shown), y4 the
// baseline of the hole numbers; sens is +1 when the band grows downward and -1 when upward.
struct Lignes {
  int32_t y1 = 0, y2 = 0, y3 = 0, y4 = 0;
  int16_t sens = 1;
};

// A breath of -1 gives the shared y4; 0 or 1 moves y4 onto that breath's line in the one-line
// style.
Lignes LignesDe(bool screen, Portee** staff, int16_t souffle) {
  Lignes l;
  l.sens = CalculePosLigneHarmonica(screen, staff, souffle, &l.y1, &l.y2, &l.y3, &l.y4);
  return l;
}

// The slur of the grace notes to their note, when the record shows slurs.
bool CouleGraces(Portee** staff, const Signe* note) {
  // Effects are only read when the note has an effect index; a null note or a note without effects
  // gives false.
  const ParamEffet* e = note && note->indexParamEffet >= 0 ? GetParamEffetNote(staff, note) : nullptr;
  return e && e->quatreOctets[kGraceOctetCoule];
}

// The hole of `row` nearest to `ref` that sounds `pitch` (lowest on ties), or -1.
int TrouProche(const TabCalcHarmonica& table, int row, int pitch, int ref) {
  // Rows outside the table, and pitches of zero or less, find nothing. The strict comparison keeps
  // the first hole on ties: a pitch on holes 2 and 6 with ref 4 gives 2.
  if (row < 0 || row >= kNbRangeesHarmonica || pitch <= 0) return -1;
  int meilleur = -1, distance = 0;
  for (int t = 0; t < table.definition.nbTrous; t++) {
    if (table.rangees[row][t] != pitch) continue;
    const int d = std::abs(t - ref);
    if (meilleur < 0 || d < distance) {
      meilleur = t;
      distance = d;
    }
  }
  return meilleur;
}

// Where a grace note of `pitch` is played, near its main note: hole, row and
// the semitones it lies below what was found (0 to 2).
struct PlaceGrace {
  int trou = -1, rangee = 0, ecart = 0;
};

// Rows are tried in a fixed order and the first row with any matching hole wins. propre is the low
// nibble of the row byte (breath and bends), or the breath when unset; values beyond the table's
// rows find nothing. Chromatic example, blow (b 1) with bends (m 1): own row, 3, 1, 1, 0, 2.
// Diatonic example, draw (b 0): own row, 0, 3, 1. Only a diatonic search then tries row (1 - b) +
// 2 for pitch + 1 and pitch + 2, recording that gap.
PlaceGrace ChercheGrace(const Harmonica& h, const TabCalcHarmonica& table, const Signe& note, int pitch) {
  PlaceGrace g;
  const int b = Souffle(note), propre = note.tablatureCorde == 255 ? b : note.tablatureCorde & 15;
  const int ref = int8_t(note.tablatureCase);
  int rangees[6], n = 0;
  if (h.chromatiqueUtilise) {
    const int m = Bends(note) != 0 ? 1 : 0;
    const int r[6] = {propre, b + 2 * m, b, b + 2 * (1 - m), (1 - b) + 2 * (1 - m), (1 - b) + 2 * m};
    std::copy(r, r + 6, rangees);
    n = 6;
  } else {
    const int r[4] = {propre, b, (1 - b) + 2, 1 - b};
    std::copy(r, r + 4, rangees);
    n = 4;
  }
  for (int i = 0; i < n; i++)
    if (const int t = TrouProche(table, rangees[i], pitch, ref); t >= 0) {
      g.trou = t;
      g.rangee = rangees[i];
      return g;
    }
  if (!h.chromatiqueUtilise)
    for (int ecart = 1; ecart <= 2; ecart++)
      if (const int t = TrouProche(table, (1 - b) + 2, pitch + ecart, ref); t >= 0) {
        g.trou = t;
        g.rangee = (1 - b) + 2;
        g.ecart = ecart;
        return g;
      }
  return g;
}

// The circle around a slide note's label.
void AfficheTigeCercle(const ContexteDessin& dc, int32_t gauche, int32_t baseline, int16_t largeur) {
  // The diameter is the larger of the label width and the font height, plus 4 zoomed, centred on
  // the label drawn from gauche on baseline.
  FontInfo fi{};
  GetFontInfo(&fi);
  const int32_t d = std::max<int32_t>(largeur, fi.ascent + fi.descent) + dc.Zoom(4);
  const int32_t cx = gauche + (largeur + dc.Zoom(2)) / 2;
  const int32_t cy = baseline - fi.descent - dc.Zoom(2) / 2;
  const int16_t e = dc.mode->slot[kSlotEpaisseurQueue];
  PenSizeZoom(e, e, 288);
  const Rect r{S16(cy - d / 2), S16(cx - d / 2), S16(cy - d / 2 + d), S16(cx - d / 2 + d)};
  FrameOval(&r);
  PenNormal();
}

// The symbol of a note (or grace note) on its line.
void Symbole(const ContexteDessin& dc, const Harmonica& h, float spacing, const Signe& note, int16_t x, const Lignes& l,
             int32_t gauche, int32_t baseline, int16_t largeur, bool grace) {
  // On a chromatic harmonica a note's bends mean a slide: shown as a circle around the label when
  // cercleCoulisse is set, else as the slide arrow of the symbol, and never as bend strokes.
  const bool souffle = Souffle(note);
  int bends = Bends(note);
  bool coulisse = false;
  if (h.chromatiqueUtilise && bends != 0) {
    coulisse = true;
    bends = 0;
    if (h.cercleCoulisse) {
      AfficheTigeCercle(dc, gauche, baseline, largeur);
      coulisse = false;
    }
  }
  // Read again from the note because bends may have just been cleared.
  const bool noteCoulisse = h.chromatiqueUtilise && Bends(note) != 0;
  int32_t y;
  bool flag;
  // Mode 2 sets the symbol on the blow line y2 or the draw line y3; mode 1 uses y2 for slide notes
  // and y3 otherwise, and drops slide and bends; other modes use y2. flag only matters to the
  // one-line style.
  switch (h.modeLibelles) {
    case 2:
      y = souffle ? l.y2 : l.y3;
      flag = h.orientation != 0;
      break;
    case 1:
      y = noteCoulisse ? l.y2 : l.y3;
      coulisse = false;
      bends = 0;
      flag = l.sens < 0;
      break;
    default:
      y = l.y2;
      flag = l.sens < 0;
      break;
  }
  TraceSymboleHarmonica(dc, int16_t(h.styleSymboles), spacing, souffle, x, S16(y), coulisse, int16_t(bends), flag,
                        grace);
}

void DessineLigne(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  MoveTo(S16(x0), S16(y0));
  LineTo(S16(x1), S16(y1));
}

// d is the diameter; the oval is centred on cx, cy.
void Cercle(int32_t cx, int32_t cy, int32_t d) {
  const Rect r{S16(cy - d / 2), S16(cx - d / 2), S16(cy - d / 2 + d), S16(cx - d / 2 + d)};
  FrameOval(&r);
}

// Marks kept where their user put them, and the two that sit a little
// further from the label.
constexpr uint8_t kMarkPlaceLibre = 3;
constexpr uint8_t kMark55 = 55, kMark56 = 56;

// The grace notes, the tie and the marks of a note whose label stands on
// `baseline`: the marks are stacked from the label away from the band's
// start, each under (or over) the one before; they get their own placement
// back afterwards.
void TraceMarquesHarmonica(const ContexteDessin& dc, Portee** staff, const Signe* note, int16_t x, int16_t xRef,
                           int32_t baseline, int16_t sens, int32_t index, uint8_t marques, uint8_t liaisons) {
  // Without marks only the note's other extras are drawn, at the label's baseline.
  ParamEffet* e = note->indexParamEffet >= 0 ? GetParamEffetNote(staff, note) : nullptr;
  const int32_t nm = e && e->marks ? std::min<int32_t>(GetNbMarks(e->marks), kMaxMarks) : 0;
  if (nm <= 0) {
    TraceExtraGraphiquesNote(staff, x, S16(baseline), xRef, index, 1, marques, liaisons);
    return;
  }
  FontInfo fi{};
  GetFontInfo(&fi);
  // Stacking downward starts 4 below the baseline; upward it starts one font height (de-zoomed)
  // above, so the first mark clears the label. A drawn tie pushes a downward stack 4 further.
  int32_t o = sens > 0 ? 4 : -dc.DeZoom(fi.ascent + fi.descent);
  if (e->liaison.idSource > 0 && liaisons && sens > 0) o += 4;
  // Each mark's placement bytes are saved so they can be put back once drawing is done; nm was
  // clamped to kMaxMarks to fit this array.
  uint8_t garde[kMaxMarks][2];
  for (int32_t k = 0; k < nm; k++) {
    Mark* m = reinterpret_cast<Mark*>(*e->marks) + k;
    garde[k][0] = m->param1;
    garde[k][1] = m->param3;
    // Marks with octet6 set keep their own placement and take no room in the stack.
    if (m->octet6) continue;
    if (m->code == kMark55 || m->code == kMark56) o += sens > 0 ? 4 : -2;
    m->param1 = kMarkPlaceLibre;
    // The offset is clamped to the signed byte range since param3 holds it as a byte.
    m->param3 = uint8_t(int8_t(std::clamp<int32_t>(o, INT8_MIN, INT8_MAX)));
    const Mark copie = *m;
    BigRect a{};
    CalculeAireExacteMarkEcran(staff, &copie, x, baseline, &a, e);
    // Measured on a copy at the forced place; the offset then grows by the mark's height. Example
    // downward: o = 4, first mark 10 high, so the second mark sits at 14 (18 if it is code 55 or
    // 56).
    o += sens * dc.DeZoom(std::max<int32_t>(0, a.bottom - a.top));
    // The effects are looked up again after each measure, and the function returns without drawing
    // if they are gone.
    e = GetParamEffetNote(staff, note);
    if (!e || !e->marks) return;
  }
  TraceExtraGraphiquesNote(staff, x, S16(baseline), xRef, index, 1, marques, liaisons);
  e = GetParamEffetNote(staff, note);
  if (!e || !e->marks) return;
  Mark* m = reinterpret_cast<Mark*>(*e->marks);
  // Only marks still present are restored, at most the nm that were saved.
  for (int32_t k = 0; k < std::min<int32_t>(nm, GetNbMarks(e->marks)); k++) {
    m[k].param1 = garde[k][0];
    m[k].param3 = garde[k][1];
  }
}

}  // namespace

// ---- creation and geometry

void InitVecteursTablatureHarmonica(Portee** staff) {
  // A staff without a tablature record is left untouched.
  Tablature* t = staff && (*staff)->tablature ? reinterpret_cast<Tablature*>(*(*staff)->tablature) : nullptr;
  if (!t) return;
  VecteursTablature& v = t->vecteurs;
  v.TraceArmature = &TraceArmatureTablatureHarmonica;
  v.TraceClefChange = nullptr;
  v.TraceFond = &TraceFondTablatureHarmonica;
  v.TraceBarre = &TraceBarreTablatureHarmonica;
  v.TraceNote = &TraceNoteTablatureHarmonica;
  v.ReCalculeInterneGraph = &ReCalculeInterneGraphTablatureHarmonica;
  v.GetHauteurEcran = &GetHauteurEcranTablatureHarmonica;
  v.CalculeTablature = &CalculeTablatureHarmonica;
  // The slots this kind does not use answer 0.
  v.PopUpSelectCase = [](Portee**, int16_t, int16_t, int16_t, int16_t) -> int16_t { return 0; };
  v.CvtRubanToNote = &CvtRubanToNoteTablatureHarmonica;
  v.CvtNoteToEcr = &CvtNoteToEcrTablatureHarmonica;
  v.CvtNoteToRuban = &CvtNoteToRubanTablatureHarmonica;
  v.GetDeltaXNote = [](Portee**, int32_t) -> int16_t { return 0; };
  v.AfficheCurseur = &AfficheCurseurTablatureHarmonica;
  v.SelectParam = [](Portee**) -> int16_t { return 0; };
  // The palette keeps the hole 1-based globally, the slots 0-based.
  v.GetPosCase = [](Portee**) { return int16_t(GetGlobalPosCaseTablature() - 1); };
  // Row = breath bit + 2 × effect. Example: SetPosCorde(5) sets blow 1 and effect 2, and
  // GetPosCorde then returns 1 + 4 = 5.
  v.GetPosCorde = [](Portee**) {
    return int16_t((IsPaletteSouffleHarmonica() ? 1 : 0) + 2 * GetPaletteEffetHarmonica());
  };
  v.SetPosCase = [](Portee**, int16_t hole) { SetGlobalPosCaseTablature(int16_t(hole + 1)); };
  v.SetPosCorde = [](Portee**, int16_t row) {
    SetPaletteSouffleHarmonica(int16_t(row & 1));
    SetPaletteEffetHarmonica(int16_t(row >> 1));
  };
  v.CvtIndexNoteTablatureEnAireRuban = &CvtIndexNoteTablatureHarmonicaEnAireRuban;
  v.GetRectRuban = &GetRectRubanTablatureHarmonica;
  v.GetRectEcran = &GetRectEcranTablatureHarmonica;
  v.CalculeHauteurNote = &CalculeHauteurNoteTablatureHarmonica;
  v.CalculeCordeCaseNote = &CalculeCordeCaseNoteTablatureHarmonica;
  v.TraceGraceNotes = &VectTraceGraceNotesTablatureHarmonica;
  v.CalculePosEffet = &CalculePosEffetTablatureHarmonica;
  v.IsPosCompatibles = &IsPosCompatiblesHarmonica;
}

// Defaults for a new record; the slots are installed before the geometry is derived, and both must
// follow setting the kind.
void NewTablatureHarmonica(Portee** staff) {
  if (!staff || !(*staff)->tablature) return;
  Tablature* t = reinterpret_cast<Tablature*>(*(*staff)->tablature);
  t->kind = kTablatureHarmonica;
  Harmonica& h = t->harmonica;
  h.modele = 0;
  h.hauteurReference = 48;
  h.styleSymboles = 0;
  h.modeLibelles = 2;
  h.bendsPermis = 1;
  h.overblowsPermis = 0;
  h.afficheInconnus = 1;
  h.lignesAffichees = 1;
  InitVecteursTablatureHarmonica(staff);
  ReCalculeInterneGraphTablatureHarmonica(staff);
}

// The spacing is the note style's size (12 when unset) plus 4, zoomed; the band is three spacings.
// Example: size 12 gives 16, and at zoom 1 a band 48 high.
void ReCalculeInterneGraphTablatureHarmonica(Portee** staff) {
  const ContexteDessin dc = ContexteDessinRequete();
  Tablature* t = Rec(staff);
  if (!t) return;
  const int32_t taille = (t->styles[kStyleTablatureNote].size > 0 ? t->styles[kStyleTablatureNote].size : 12) + 4;
  Partition** score = (*staff)->partition;
  t->interligne = float(dc.Zoom(taille));
  t->ligneBaseZoom = S16(dc.Zoom(t->ligneBase));
  t->interligneRuban = float(score ? ZoomRuban(score, taille) : taille);
  t->hauteur = S16f(3.0f * t->interligne);
  t->hauteurRuban = S16f(3.0f * t->interligneRuban);
}

// Same three spacings as the recalculation; the second argument is ignored.
int16_t GetHauteurEcranTablatureHarmonica(Portee** staff, int16_t) {
  const Tablature* t = Rec(staff);
  return t ? S16f(3.0f * t->interligne) : int16_t(0);
}

// Returns the direction and gives all zeros with sens 1 when there is no record. Null outputs are
// skipped.
int16_t CalculePosLigneHarmonica(bool screen, Portee** staff, int16_t breath, int32_t* y1, int32_t* y2, int32_t* y3,
                                 int32_t* y4) {
  const ContexteDessin dc = ContexteDessinRequete();
  int32_t a = 0, b = 0, c = 0, d = 0;
  int16_t sens = 1;
  if (const Tablature* t = Rec(staff)) {
    const Harmonica& h = t->harmonica;
    const int32_t haut = screen ? t->ligneBaseZoom : t->ligneBaseRuban;
    const int32_t hauteur = screen ? t->hauteur : t->hauteurRuban;
    const int32_t top = int32_t(screen ? int64_t((*staff)->rect.top) : int64_t((*staff)->aireRuban.top)) + haut;
    const int32_t s = int32_t(screen ? t->interligne : t->interligneRuban);
    const int32_t decalage = t->decalageVertical ? Z(dc, screen, staff, t->decalageVertical) : 0;
    const int32_t notation = screen ? (*staff)->decalageNotationEcran : (*staff)->decalageNotationRuban;
    // The band grows down when the notation's offset lies above the band's bottom, and the other
    // way when the orientation is set.
    const bool bas = (notation < haut + hauteur) != (h.orientation != 0);
    const bool deuxLignes = h.modeLibelles != 0;
    // Example: top 100, spacing 16, two label lines, no offset: y1 100, y2 116, y3 132, y4 148.
    if (bas) {
      a = top;
      b = top + s;
      c = deuxLignes ? b + s : b;
      d = c + s + decalage;
    } else {
      // Growing up, y1 and y2 both sit on the band's bottom and y3 and y4 climb from there.
      sens = -1;
      a = b = top + hauteur;
      c = deuxLignes ? b - s : b;
      d = c - s - decalage;
    }
    // In the one-line style an upward band is raised one spacing, and a given breath puts the hole
    // numbers on its own line: blow on y2, draw on y3.
    if (h.styleSymboles == kStyleUneLigne) {
      if (!bas) {
        b -= s;
        c -= s;
        d -= s;
      }
      if (breath >= 0) d = breath ? b : c;
    }
  }
  if (y1) *y1 = a;
  if (y2) *y2 = b;
  if (y3) *y3 = c;
  if (y4) *y4 = d;
  return sens;
}

// Writes at most 8 bytes. A negative hole gives "?".
void CalculeLibelleTrouHarmonica(const Harmonica& h, int16_t hole, char* text) {
  if (hole < 0) {
    std::snprintf(text, 8, "?");
    return;
  }
  const int n = h.definition.premierTrouNormal;
  // On a custom model (-1) with a first normal hole n > 0, holes before n - 1 are primed and the
  // rest count again from 1. Example n = 3: holes 0, 1, 2, 3 give "1'", "2'", "1", "2".
  if (h.modele == -1 && n > 0) {
    if (hole + 1 < n) std::snprintf(text, 8, "%d'", hole + 1);
    else std::snprintf(text, 8, "%d", hole + 2 - n);
  } else {
    std::snprintf(text, 8, "%d", hole + 1);
  }
}

// ---- symbols

void TraceSymboleHarmonica(const ContexteDessin& dc, int16_t style, float spacing, bool blow, int16_t x, int16_t y,
                           bool slide, int16_t bends, bool flag, bool grace) {
  const ModeGraphique& mode = *dc.mode;
  // Styles outside 0 to 4 fall back to 0.
  if (style < 0 || style > 4) style = 0;
  // u is a twelfth of the de-zoomed spacing, so z(12) is one zoomed spacing; a grace symbol is
  // half as tall. Example: spacing 24 at 100% gives u 2 and z(5) 10.
  const float u = float(dc.DeZoom(int32_t(spacing))) / 12.0f;
  const float f = grace ? 0.5f : 1.0f;
  const int32_t L = int32_t(spacing * f);
  // A length in twelfths of the spacing at 72 dpi, zoomed.
  auto z = [u, &dc](float v) { return dc.Zoom(int32_t(std::lround(v * u))); };
  // Triangles have a thickness of their own; a graphic mode without one
  // (0) would leave the outlined ones invisible: they take the stems'.
  int16_t epaisseur = mode.slot[kSlotEpaisseurQueue];
  if ((style == 2 || style == 3) && mode.slot[kSlotEpaisseurQueueSuivante] != 0)
    epaisseur = mode.slot[kSlotEpaisseurQueueSuivante];
  const int32_t e = int32_t(float(epaisseur) * u);
  PenSizeZoom(e, e, 288);
  const int32_t x0 = x - z(5);
  const bool over = bends == kBendsOver;
  // The over value draws a circle and no strokes; other bend counts are clamped to 0 to 6.
  const int nbBends = over ? 0 : std::clamp<int>(bends, 0, 6);

  // A slide is a vertical stem with a leftward arrow at its middle; it replaces the bend strokes
  // and the over circle.
  if (slide) {
    int32_t sx, sy;
    if (grace) {
      sx = x0 + z(4);
      sy = y - L;
    } else {
      sx = x0 + z(style == 3 && !blow ? 20 : 16);
      sy = y + z(2 * f);
    }
    DessineLigne(sx, sy, sx, sy - L);
    const int32_t my = sy - L / 2, pointe = sx - z(2 * f);
    DessineLigne(sx, my, pointe, my);
    DessineLigne(pointe, my, pointe + z(2 * f), my - z(2 * f));
    DessineLigne(pointe, my, pointe + z(2 * f), my + z(2 * f));
  }
  const int traits = slide ? 0 : nbBends;

  switch (style) {
    // A '+' for blow or '-' for draw, raised 3 units per bend (3 for over), with the bend strokes
    // stacked under it.
    case 0: {
      const int32_t sx = x0 + z(5);
      const int32_t montee = over ? z(3) : z(3.0f * float(traits));
      MoveTo(S16(sx + (blow ? 0 : z(1))), S16(y - montee));
      DrawChar(blow ? '+' : '-');
      for (int i = 0; i < traits; i++) {
        const int32_t yy = y - z(2.0f + 2.0f * float(i));
        DessineLigne(sx - z(3), yy, sx - z(3) + z(10), yy);
      }
      if (over && !slide) Cercle(sx + z(4), y, z(4));
      break;
    }
    // An arrow up for blow or down for draw; bend strokes start by its tail and the over circle
    // sits beyond the tail.
    case 1: {
      const int32_t ax = x0 + z(8), bas = y + z(4), haut = bas - L;
      DessineLigne(ax, bas, ax, haut);
      if (blow) {
        DessineLigne(ax - z(3), haut + z(3), ax, haut);
        DessineLigne(ax, haut, ax + z(3), haut + z(3));
        if (over && !slide) Cercle(ax, bas + z(2), z(4));
        for (int i = 0; i < traits; i++) {
          const int32_t yy = bas - z(2.0f * float(i + 1));
          DessineLigne(ax - z(4), yy, ax + z(4), yy);
        }
      } else {
        DessineLigne(ax - z(3), bas - z(3), ax, bas);
        DessineLigne(ax, bas, ax + z(3), bas - z(3));
        if (over && !slide) Cercle(ax, haut - z(2), z(4));
        for (int i = 0; i < traits; i++) {
          const int32_t yy = haut + z(2.0f * float(i + 1));
          DessineLigne(ax - z(4), yy, ax + z(4), yy);
        }
      }
      break;
    }
    case 2:
    case 3: {
      // The triangle stands on its line, as the other symbols do: a blow
      // one points up from its base, a draw one hangs from its base down to
      // the line, clear of the hole number below.
      const int32_t gauche = x0 + z(1), largeur = z(14 * f), bas = y + z(2);
      const int32_t base = blow ? bas : bas - L;
      const int32_t pointe = blow ? bas - L : bas;
      // Example: style 2 fills draw triangles and outlines blow ones; style 3 does the reverse.
      const bool plein = (style == 2) != blow;
      PolyHandle poly = OpenPoly();
      MoveTo(S16(gauche), S16(base));
      LineTo(S16(gauche + largeur), S16(base));
      LineTo(S16(gauche + largeur / 2), S16(pointe));
      LineTo(S16(gauche), S16(base));
      ClosePoly();
      if (poly) {
        if (plein) {
          Pattern noir;
          FillPoly(poly, GetQDGlobalsBlack(&noir));
        } else {
          FramePoly(poly);
        }
        KillPoly(poly);
      }
      // Bends and the over circle stand beyond the base side.
      const int32_t dehors = blow ? 1 : -1;
      for (int i = 0; i < traits; i++) {
        const int32_t yy = base + dehors * z(2.0f * float(i + 1));
        DessineLigne(gauche, yy, gauche + z(14), yy);
      }
      if (over && !slide) Cercle(gauche + largeur / 2, base + dehors * z(4), z(4));
      break;
    }
    default: {
      // One line per breath: the label's line shows the breath.
      const bool monte = blow != flag;
      const int32_t depart = monte ? y + dc.Zoom(2) - L : y + z(4);
      for (int i = 0; i < traits; i++) {
        const int32_t yy = depart + (monte ? -1 : 1) * z(2.0f * float(i));
        DessineLigne(x0, yy, x0 + z(10), yy);
      }
      if (over && !slide) {
        const int32_t cx = x0 + z(5);
        const Rect r{S16(depart - z(2)), S16(cx - z(4)), S16(depart + z(2)), S16(cx + z(4))};
        FrameOval(&r);
      }
      break;
    }
  }
  PenNormal();
}
// The same drawing in the requested drawing context.
void TraceSymboleHarmonica(int16_t style, float spacing, bool blow, int16_t x, int16_t y, bool slide, int16_t bends,
                           bool flag, bool grace) {
  TraceSymboleHarmonica(ContexteDessinRequete(), style, spacing, blow, x, y, slide, bends, flag, grace);
}

// ---- drawing

void TraceFondTablatureHarmonica(const ContexteDessin& dc, Portee** staff, const Rect* rect, const Rect* area, int16_t,
                                 uint8_t) {
  Tablature* t = Rec(staff);
  if (!t || !rect) return;
  // The geometry is brought up to date for the page before drawing, and the record is read again
  // afterwards.
  RecalculeSurLaPage(staff, &ReCalculeInterneGraphTablatureHarmonica);
  t = Rec(staff);
  if (!t->harmonica.lignesAffichees) return;
  const Rect& r = area ? *area : *rect;
  const Lignes l = LignesDe(true, staff, -1);
  FixeEpaisseurCouleur(1, dc.mode->slot[kSlotEpaisseurLignePortee], 288, t->couleur);
  const int32_t d = dc.Zoom(2), largeur = int32_t(r.right) - r.left;
  // Each line lies 2 zoomed below its y and spans the given area, or the whole rectangle when none
  // is given.
  auto ligne = [&](int32_t y) { DessineLigne(r.left, y + d, int32_t(r.left) + largeur, y + d); };
  // The one-line style draws its single line on y3 when the band grows up (it was raised) and on
  // y2 otherwise; the others draw grey lines, skipping repeats, and y4 only when growing up.
  if (t->harmonica.styleSymboles == kStyleUneLigne) {
    ligne(l.sens < 0 ? l.y3 : l.y2);
  } else {
    Pattern gris;
    PenPat(GetQDGlobalsGray(&gris));
    ligne(l.y1);
    if (l.y2 != l.y1) ligne(l.y2);
    if (l.y3 != l.y2) ligne(l.y3);
    if (l.sens < 0) ligne(l.y4);
  }
  PenNormal();
  ForeColor(blackColor);
}

void TraceBarreTablatureHarmonica(const ContexteDessin& dc, Portee** staff, int16_t, int16_t x, int16_t y1,
                                  int16_t y2) {
  const Tablature* t = Rec(staff);
  const int16_t epaisseur = dc.mode->slot[kSlotEpaisseurBarreFine];
  // Nothing is drawn without a thin bar thickness, with the lines hidden or with bar lines hidden.
  if (!t || epaisseur == 0 || !t->harmonica.lignesAffichees || (*staff)->cacheBarresMesure) return;
  int32_t a = y1, b = y2;
  // Equal ends ask for a bar over the band itself: from 2 zoomed past y1, one band height in the
  // band's direction.
  if (y1 == y2) {
    const Lignes l = LignesDe(true, staff, -1);
    a = l.y1 + dc.Zoom(2);
    b = a + l.sens * t->hauteur;
  }
  FixeEpaisseurCouleur(epaisseur, 1, 288, t->couleur);
  DessineLigne(x, a, x, b);
  PenNormal();
  ForeColor(blackColor);
}

void TraceArmatureTablatureHarmonica(const ContexteDessin& dc, Portee** staff, const Rect* rect, int32_t tick, int16_t,
                                     uint8_t withTime) {
  Tablature* t = Rec(staff);
  if (!t || !rect) return;
  RecalculeSurLaPage(staff, &ReCalculeInterneGraphTablatureHarmonica);
  t = Rec(staff);
  const Harmonica h = t->harmonica;
  const Lignes l = LignesDe(true, staff, -1);
  int32_t fin = rect->left;
  // The header labels only stand at the start of the piece, and only when afficheCapo is set.
  if (tick == 0 && t->afficheCapo) {
    SetStyleEnteteTablature(staff);
    const int32_t x = rect->left + dc.Zoom(2);
    // The list's buffer is shared: each label is used before the next is asked for.
    auto ecrit = [&](int16_t item, int32_t y, bool dessine) -> int16_t {
      const char* s = GetOneStringUTF(kListeLibelles, item);
      if (!s) return 0;
      const int32_t n = int32_t(std::strlen(s));
      if (dessine) {
        MoveTo(S16(x), S16(y));
        UTFDrawText(nullptr, s, 0, n, 0);
      }
      return UTFTextWidth(nullptr, s, 0, n);
    };
    const bool style4 = h.styleSymboles == kStyleUneLigne;
    // Mode 1 writes the full blow and draw labels, mode 2 the short ones, the one-line style its
    // own pair, on y2 and y3; the one-line style also gets a stroke 12 zoomed tall across its
    // line.
    if (h.modeLibelles != 0) {
      const int16_t a = style4 ? kLibelleSouffleStyle4 : h.modeLibelles == 1 ? kLibelleSouffle : kLibelleSouffleCourt;
      const int16_t b = style4 ? kLibelleAspireStyle4 : h.modeLibelles == 1 ? kLibelleAspire : kLibelleAspireCourt;
      ecrit(a, l.y2, true);
      ecrit(b, l.y3, true);
      if (style4 && h.lignesAffichees) {
        const int32_t sx = rect->left + dc.Zoom(20), sy = (l.sens < 0 ? l.y3 : l.y2) - dc.Zoom(3);
        DessineLigne(sx, sy, sx, sy + dc.Zoom(12));
      }
    }
    // The hole label is measured in every style but drawn only outside the one-line style; its end
    // is where the time signature starts, 6 zoomed further.
    fin = x + ecrit(kLibelleTrous, l.y4, !style4);
    TextSize(9);
    TextFace(0);
  }
  Partition** score = (*staff)->partition;
  t = Rec(staff);
  // The time division is drawn only on tablature staves that do not also show notation.
  if (withTime && score && (*staff)->type == kTypePorteeTablature && !(t->flagsAffichage & kTablatureAfficheNotation)) {
    DivisionTemporelle d;
    CvtMesureEnDivisionTemporelle(score, CvtTempsEnMesure(score, tick), &d);
    TraceDivisionTemps(dc, staff, S16(fin + dc.Zoom(6)), S16((l.y2 + l.y3) / 2), kSansLimiteDroite, &d);
  }
}

void TraceNoteTablatureHarmonica(const ContexteDessin& dc, Portee** staff, int16_t x, int16_t xRef, int32_t index,
                                 const Signe* note, int16_t) {
  Tablature* t = Rec(staff);
  if (!t || !note) return;
  // Rests and other non-notes (negative kind) draw no label; rests are drawn only when the staff
  // is not of the tablature type and the record shows rests.
  if (note->kind < 0) {
    if (note->kind == kSigneSilence && (*staff)->type != kTypePorteeTablature &&
        (t->flagsAffichage & kTablatureAfficheSilences)) {
      TextFontMusicale(staff, 72);
      TraceSilence(x, S16f(float((*staff)->rect.top) + float(t->ligneBaseZoom) + t->interligne), note->duree,
                   Interligne(staff));
    }
    return;
  }
  // The record's block is never resized while it is drawn: the copies below
  // only keep the harmonica part at hand.
  const Harmonica h = t->harmonica;
  const float s = t->interligne;
  const uint8_t marques = t->marquesDessinees, liaisons = t->liaisonsDessinees;
  const bool trou = AUnTrou(*note);
  // A note without a hole is drawn as "?" only when afficheInconnus is set.
  if (!trou && !h.afficheInconnus) return;
  SetStyleTablature(staff, note);
  const int souffle = Souffle(*note);
  const Lignes l = LignesDe(true, staff, int16_t(souffle));
  char label[8];
  CalculeLibelleTrouHarmonica(h, trou ? int16_t(note->tablatureCase) : int16_t(-1), label);
  const int16_t w = Largeur(label);
  // Example: place 2, spacing 16, stacking down: baseline y4 + 32. The label is centred on x + 3
  // zoomed.
  const int32_t baseline = l.y4 + SensEmpilement(h, l.sens, souffle) * int32_t(float(Place(*note)) * s);
  const int32_t gauche = x + dc.Zoom(3) - w / 2;
  MoveTo(S16(gauche), S16(baseline));
  DrawText(label, 0, int16_t(std::strlen(label)));
  // Only the chord's first place gets the breath symbol.
  if (trou && Place(*note) == 0) Symbole(dc, h, s, *note, x, l, gauche, baseline, w, false);
  TraceMarquesHarmonica(dc, staff, note, x, xRef, baseline, l.sens, index, marques, liaisons);
  ForeColor(blackColor);
}

int16_t VectTraceGraceNotesTablatureHarmonica(Portee** staff, int16_t x, int16_t y, int32_t index, const Signe* note) {
  const ContexteDessin dc = ContexteDessinRequete();
  const Tablature* t = Rec(staff);
  if (!t || !note) return 0;
  int16_t nAvant = 0, nApres = 0;
  GraceEntry avant[kMaxGraceEntries], apres[kMaxGraceEntries];
  // Returns 0 when there is no record or no grace notes, and -1 once they are drawn.
  if (!CalculeTabGraceNotes(staff, note, index, 0, &nAvant, &nApres, avant, apres)) return 0;
  const Harmonica h = t->harmonica;
  const float s = t->interligne;
  const uint8_t liaisons = t->liaisonsDessinees;
  TabCalcHarmonica table;
  InitTabCalcHarmonica(h.modele, h, &table);  // an unknown model finds nothing: "?"

  int32_t extremes[2] = {x, x};
  auto serie = [&](int sens, int16_t n, const GraceEntry* entrees) {
    // Before-graces go leftward from 2 zoomed left of x, after-graces rightward from 12 zoomed
    // right of it. Example at zoom 1: x 200, label width 6, slot 14: the first before-grace starts
    // at 184, the next at 170.
    int32_t curseur = sens > 0 ? x - dc.Zoom(2) : x + dc.Zoom(12);
    for (int16_t k = 0; k < n; k++) {
      // From the note outward.
      const GraceEntry& g = entrees[sens > 0 ? n - 1 - k : k];
      const int pitch = note->kind + g.hauteur;
      // Grace notes whose pitch falls below zero are skipped.
      if (pitch < 0) continue;
      const PlaceGrace p = ChercheGrace(h, table, *note, pitch);
      Signe grace = *note;
      // Each grace is drawn as a copy of the note with the found hole (255, shown "?", when none)
      // and row.
      grace.tablatureCase = uint8_t(p.trou < 0 ? 255 : p.trou);
      grace.tablatureCorde = uint8_t(p.rangee);
      SetStyleTablatureGrace(staff, note);
      if (g.couleur != 0) SetForeColor(int16_t(g.couleur));
      else ForeColor(blackColor);
      char label[8];
      CalculeLibelleTrouHarmonica(h, int16_t(p.trou), label);
      const int16_t w = Largeur(label);
      const int32_t place = w + dc.Zoom(8);
      const int32_t lx = sens > 0 ? curseur - place : curseur;
      const Lignes l = LignesDe(true, staff, int16_t(Souffle(grace)));
      MoveTo(S16(lx), S16(l.y4));
      DrawText(label, 0, int16_t(std::strlen(label)));
      // A grace played a semitone or two above what the hole gives.
      for (int e = 0; e < p.ecart; e++) {
        const int32_t sx = lx + w + dc.Zoom(1) + e * dc.Zoom(2);
        DessineLigne(sx, l.y4 - dc.Zoom(1), sx, l.y4 - dc.Zoom(4));
      }
      if (p.trou >= 0) Symbole(dc, h, s, grace, S16(lx + w + dc.Zoom(3)), l, lx, l.y4, w, true);
      curseur = sens > 0 ? lx : lx + place;
      // The outermost grace on each side is kept as the end of the slur to the note.
      extremes[sens > 0 ? 0 : 1] = sens > 0 ? lx : curseur;
    }
  };
  serie(1, nAvant, avant);
  serie(-1, nApres, apres);
  // Each side's slur runs from its outermost grace to x, 3 zoomed under y, bowed to 9 zoomed.
  if (liaisons && CouleGraces(staff, note)) {
    ForeColor(blackColor);
    const int16_t e = dc.mode->slot[kSlotEpaisseurQueue];
    if (extremes[0] < x)
      TraceLiaisonCoule(0, S16(extremes[0]), S16(y + dc.Zoom(3)), x, S16(y + dc.Zoom(3)), S16((extremes[0] + x) / 2),
                        S16(y + dc.Zoom(9)), e, 0.0f);
    if (extremes[1] > x)
      TraceLiaisonCoule(0, x, S16(y + dc.Zoom(3)), S16(extremes[1]), S16(y + dc.Zoom(3)), S16((extremes[1] + x) / 2),
                        S16(y + dc.Zoom(9)), e, 0.0f);
  }
  ForeColor(blackColor);
  return -1;
}

void CalculePosEffetTablatureHarmonica(uint8_t screen, Portee** staff, const Signe* note, const Mark* mark, int32_t* x,
                                       int32_t* y) {
  const ContexteDessin dc = ContexteDessinRequete();
  const Tablature* t = Rec(staff);
  if (!t || !mark || !x || !y) return;
  int32_t dx = int8_t(mark->param2), dy = int8_t(mark->param3);
  auto z = [&](int32_t v) { return Z(dc, screen != 0, staff, v); };
  // Standard staves, and records whose display flags equal exactly notation, only add the mark's
  // offsets.
  if ((*staff)->type == kTypePorteeStandard || t->flagsAffichage == kTablatureAfficheNotation) {
    *x += z(dx);
    *y += z(dy);
    return;
  }
  // The label is measured in its style; the port's text and colour are the
  // caller's again afterwards.
  char label[8] = {};
  if (note)
    CalculeLibelleTrouHarmonica(t->harmonica, AUnTrou(*note) ? int16_t(note->tablatureCase) : int16_t(-1), label);
  // The port's font, size, face and colour are saved so measuring the label in the tablature style
  // leaves them as they were.
  GrafPtr port;
  GetPort(&port);
  const int16_t police = GetPortTextFont(port), taille = GetPortTextSize(port);
  const uint8_t face = GetPortTextFace(port);
  RGBColor couleur;
  GetForeColor(&couleur);
  SetStyleTablature(staff, note);
  const int32_t h = Largeur(label) / 2;
  TextFont(police);
  TextSize(taille);
  TextFace(face);
  RGBForeColor(&couleur);
  t = Rec(staff);
  const int32_t s = int32_t(screen ? t->interligne : t->interligneRuban);
  const int32_t haut = int32_t(screen ? int64_t((*staff)->rect.top) : int64_t((*staff)->aireRuban.top)) +
                       (screen ? t->ligneBaseZoom : t->ligneBaseRuban);
  // Side and under places take the stored vertical offset with its sign reversed; above also
  // shifts 6 up. The two band places set y outright: half a spacing over the band's top, or half a
  // spacing under its three-spacing bottom.
  switch (mark->param1) {
    case kPlaceDessus:
      *x += h;
      *y -= s / 2;
      dy = -6 - dy;
      break;
    case kPlaceGauche:
      // Left of the label, as on the other tablatures.
      dx -= 8;
      dy = -dy;
      break;
    case kPlaceDessous:
      *x += h;
      *y += s;
      dy = -dy;
      break;
    case kPlaceDroite:
      dx += 6;
      dy = -dy;
      break;
    case kPlaceDessusTablature:
      *x += h;
      *y = haut - s / 2 - z(dy);
      dy = 0;
      break;
    case kPlaceDessousTablature:
      *x += h;
      *y = haut + s / 2 + 3 * s - z(dy);
      dy = 0;
      break;
    default: break;
  }
  *x += z(dx);
  *y += z(dy);
}

// ---- positions

int16_t CvtNoteToEcrTablatureHarmonica(Portee** staff, int32_t, int32_t, const Signe* note, uint8_t* flags) {
  // flags always reads 2, even on failure. Rests, and label modes beyond 2, sit one spacing below
  // the band's top; notes sit on their breath's y4.
  if (flags) *flags = 2;
  const Tablature* t = Rec(staff);
  if (!t || !note) return 0;
  if (note->kind < 0 || t->harmonica.modeLibelles > 2)
    return S16f(float((*staff)->rect.top) + float(t->ligneBaseZoom) + Interligne(staff));
  return S16(LignesDe(true, staff, int16_t(Souffle(*note))).y4);
}

int16_t CvtNoteToRubanTablatureHarmonica(Portee** staff, int32_t, int32_t, const Signe* note, uint8_t* flags) {
  if (flags) *flags = 2;
  const Tablature* t = Rec(staff);
  if (!t || !note) return 0;
  const float il = (*staff)->interligneRuban > 0.0f ? (*staff)->interligneRuban : 6.0f;
  if (note->kind < 0 || t->harmonica.modeLibelles > 2)
    return S16f(float(int64_t((*staff)->aireRuban.top) + t->ligneBaseRuban) + il);
  const int souffle = Souffle(*note);
  const Lignes l = LignesDe(false, staff, int16_t(souffle));
  // Unlike the screen, mode 2 puts notes on the ribbon's blow or draw line rather than on y4.
  if (t->harmonica.modeLibelles == 2) return S16(souffle ? l.y2 : l.y3);
  return S16(l.y4);
}

// The hole comes from the palette; -2 means no record, no note, a hole past the model's holes, or
// a model with no definition.
int16_t CvtRubanToNoteTablatureHarmonica(Portee** staff, int32_t, int32_t y, Signe* note) {
  const Tablature* t = Rec(staff);
  if (!t || !note) return -2;
  const int16_t trou = int16_t(GetGlobalPosCaseTablature() - 1);
  DefinitionHarmonica d;
  if (trou >= kNbTrousHarmonica || !CalculeDefinitionHarmonica(t->harmonica.modele, t->harmonica, &d)) return -2;
  int souffle = IsPaletteSouffleHarmonica() ? 1 : 0;
  if (t->harmonica.modeLibelles == 2) {
    // The line clicked tells the breath.
    const Lignes l = LignesDe(false, staff, -1);
    // Ties between the two lines go to blow.
    souffle = std::abs(y - l.y2) <= std::abs(y - l.y3) ? 1 : 0;
  }
  // The row byte is the breath plus the palette's effect shifted by one; the note's kind takes the
  // pitch, which is also returned.
  const uint8_t rangee = uint8_t(souffle | ((GetPaletteEffetHarmonica() & 7) << 1));
  const int16_t p = CalculeHauteurNoteHarmonica(t->harmonica, rangee, trou);
  note->kind = int8_t(p);
  return p;
}

int16_t CvtIndexNoteTablatureHarmonicaEnAireRuban(Portee** staff, int32_t index, BigRect* out) {
  const Tablature* t = Rec(staff);
  int32_t n = 0;
  const Signe* s = staff ? GetSignesPortee(staff, &n) : nullptr;
  if (!t || !out || !s || index < 0 || index >= n) return 0;
  const Signe note = s[index];
  Partition** score = (*staff)->partition;
  const int32_t x = CvtIndexNoteEnPixelRubanSelonSensCorps(staff, index);
  auto z = [&](int32_t v) { return score ? ZoomRuban(score, v) : v; };
  if (note.kind >= 0) {
    const int souffle = Souffle(note);
    const Lignes l = LignesDe(false, staff, int16_t(souffle));
    const int32_t sp = int32_t(t->interligneRuban);
    // A note's box runs from 4 zoomed left of x to 8 right, one spacing tall, ending at its
    // stacked baseline.
    const int32_t y = l.y4 + SensEmpilement(t->harmonica, l.sens, souffle) * Place(note) * sp;
    *out = BigRect{x - z(4), x + z(8), y - sp, y};
    return 1;
  }
  // Hidden rests get an all -1 box.
  if (!(t->flagsAffichage & kTablatureAfficheSilences)) {
    *out = BigRect{-1, -1, -1, -1};
    return 1;
  }
  // A rest: wider and higher as it is shorter.
  const int32_t p = CvtIndexNoteEnPosRubanLin(staff, index);
  const float i = (*staff)->interligneRuban > 0.0f ? (*staff)->interligneRuban : 6.0f;
  const int32_t w = (*staff)->largeurNoteRuban;
  BigRect r{x, x + w, int32_t(float(p) - i) - z(1), int32_t(float(p) + i) + z(1)};
  const int32_t d = note.duree;
  // Each step raises the box's top one spacing and widens it by a third of the note width.
  // Example: duration 3000 gives 3 steps.
  const int pas = d >= 20160 ? 0 : d >= 10080 ? 1 : d >= 5040 ? 2 : d >= 2520 ? 3 : 4;
  for (int k = 0; k < pas; k++) {
    r.top -= int32_t(i);
    r.right += w / 3;
  }
  *out = r;
  return 1;
}

void GetRectEcranTablatureHarmonica(Portee** staff, Rect* out) {
  const Tablature* t = Rec(staff);
  if (!t || !out) return;
  // The band from its top for the record's height, across the staff's full width.
  const int32_t haut = int32_t((*staff)->rect.top) + t->ligneBaseZoom;
  *out = Rect{S16(haut), (*staff)->rect.left, S16(haut + t->hauteur), (*staff)->rect.right};
}

void GetRectRubanTablatureHarmonica(Portee** staff, BigRect* out) {
  const Tablature* t = Rec(staff);
  if (!t || !out) return;
  const int32_t haut = int32_t(int64_t((*staff)->aireRuban.top) + t->ligneBaseRuban);
  *out = BigRect{(*staff)->aireRuban.left, (*staff)->aireRuban.right, haut, haut + t->hauteurRuban};
}

bool IsPosCompatiblesHarmonica(Portee** staff, uint16_t a, uint16_t b) {
  // Other staves accept any pair. On tablatures two positions go together only on different holes
  // with the same breath bit: 0x0103 and 0x0105 do, 0x0103 and 0x0003 do not.
  if (!staff || (*staff)->type != kTypePorteeTablature) return true;
  // A position is row byte x 256 + hole.
  return (a & 0xFF) != (b & 0xFF) && ((a >> 8) & 1) == ((b >> 8) & 1);
}

void AfficheCurseurTablatureHarmonica(Portee** staff, int32_t x, int32_t y, const Signe* note, uint8_t withStyle) {
  const ContexteDessin dc = ContexteDessinRequete();
  const Tablature* t = Rec(staff);
  if (!t || !note || !(*staff)->partition) return;
  Point p{};
  // The ribbon point is converted to screen coordinates through the score's document; staves
  // without a score show nothing.
  CvtPtRubanEnPtEcran((*(*staff)->partition)->document, BigPt{x, y}, &p, nullptr);
  const Harmonica h = t->harmonica;
  const float s = t->interligne;
  if (note->kind == kSigneSilence) {
    TextFontMusicale(staff, 72);
    TraceSilence(p.h, S16f(float((*staff)->rect.top) + float(t->ligneBaseZoom) + s), note->duree, Interligne(staff));
    return;
  }
  // The cursor shows the note with the palette's hole and row; its place nibble is 0, so it never
  // stacks.
  Signe palette = *note;
  palette.tablatureCase = uint8_t(GetGlobalPosCaseTablature() - 1);
  palette.tablatureCorde = uint8_t((IsPaletteSouffleHarmonica() ? 1 : 0) | ((GetPaletteEffetHarmonica() & 7) << 1));
  if (withStyle) SetStyleTablature(staff, note);
  const Lignes l = LignesDe(true, staff, int16_t(Souffle(palette)));
  char label[8];
  CalculeLibelleTrouHarmonica(h, AUnTrou(palette) ? int16_t(palette.tablatureCase) : int16_t(-1), label);
  const int16_t w = Largeur(label);
  MoveTo(p.h, S16(l.y4));
  DrawText(label, 0, int16_t(std::strlen(label)));
  if (AUnTrou(palette)) Symbole(dc, h, s, palette, p.h, l, p.h, l.y4, w, false);
}
