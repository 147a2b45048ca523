/*
 * Draws and edits the fretted-string kind of the tablature record, where each note is written as
 * its fret's text on its string's line: a number, a lute letter, a dulcimer step, or a shamisen or
 * kountigui sign. InitVecteursTablatureGuitare installs these functions in the record's slots, and
 * NewTablatureGuitare fills a new record from a neck. ReCalculeInterneGraph derives the spacing
 * and heights that the coordinate conversions and the drawing read. Pitches go from string and
 * fret to semitones through the open pitch, first fret and capo, and back. When the drawing
 * context holds a pending-lines buffer, OuvreLignesTablature opens it for a staff, TraceFond only
 * records the lines, each note adds its erase box as a hole, and FermeLignesTablature draws the
 * lines broken at those holes.
 */
#include "stafftypes/TablatureGuitare.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "model/CvtTemps.h"
#include "model/Necks.h"
#include "model/ParamEffet.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/Ruban.h"
#include "model/Signe.h"
#include "model/TabEltMesure.h"
#include "model/Tonalite.h"
#include "notation/ExtrasNote.h"
#include "notation/FormesCorps.h"
#include "notation/PetitesNotes.h"
#include "notation/Silences.h"
#include "notation/ValeursNotes.h"
#include "platform/QuickDraw.h"
#include "platform/TextDraw.h"
#include "stafftypes/DoigteGuitare.h"
#include "stafftypes/OutilsTablature.h"
#include "stafftypes/PorteeQuarvel.h"
#include "stafftypes/ServicesTypesPortee.h"
#include "stafftypes/Tablature.h"
#include "system/ContexteDessin.h"
#include "system/Couleurs.h"
#include "system/DonneesModeGraphique.h"
#include "system/Resolution.h"
#include "system/ServicesInertes.h"
#include "text/Fontes.h"

namespace {

using namespace outils_tablature;

// Natural harmonics: interval above the open string (semitones), fret.
constexpr int16_t kHarmoniques[6][2] = {{12, 12}, {28, 9}, {19, 7}, {24, 5}, {4, 4}, {31, 3}};
// Lute letters indexed by fret, so fret 0 is 'a' and fret 2 is 'c'. CvtShortToStringTablature
// writes frets at or past the string's length as numbers.
constexpr char kLettresLuth[] = "abcdefghiklmnopqstuvwxyz";
// Diatonic step of each semitone of the octave on a dulcimer.
constexpr int8_t kDulcimer[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 6, 6};
// Semitones of each of the seven dulcimer frets within an octave. CvtCaseDulcimerEnDemiTon adds 12
// for every seven frets, so fret 9 gives 12 + 4 = 16.
constexpr int16_t kDemiTonsDulcimer[7] = {0, 2, 4, 5, 7, 9, 10};
// Shamisen fret signs, indexed by fret from 0 to 16.
const char* const kCasesShamisen[17] = {"0", "1", "2", "3",  "#",  "4",  "5",  "6", "7",
                                        "8", "9", "b", "10", "11", "12", "13", "1#"};
// Kountigui signs, indexed by the string rather than the fret, from 0 to 5.
const char* const kCasesKountigui[6] = {"0", "1", "2", "3", "4", "4+"};
// Note names by pitch mod 12, written as the tuning in the system header.
const char* const kNomsNotes[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// The graphic mode gives the tablature's lines the staff lines' thickness.
constexpr int kSlotEpaisseurBarre = 12;
// Characters drawn with DrawCharMusical in the staff's music font: the cross head, the repeat-bar
// sign and each dot after a note.
constexpr uint8_t kGlypheCroix = 192, kGlypheRepeteMesure = 212, kGlyphePoint = 46;
// Head shapes written as harmonics, and the cross head.
constexpr uint8_t kTeteHarmonique1 = 2, kTeteHarmonique2 = 13, kTeteCroix = 3;
// The mark whose presence in a note's effect parameters makes CalculeTexteNoteTablature report a
// circle around the text.
constexpr uint8_t kMarkCercle = 6;

// A string's values are [0] open pitch, [1] fret count and [2] first fret. The index is masked
// with 15, so index 17 reads string 1.
int16_t Ouverte(const Tablature& t, int corde) { return int16_t(t.cordes[corde & 15].valeurs[0]); }
int16_t NbCases(const Tablature& t, int corde) { return int16_t(t.cordes[corde & 15].valeurs[1]); }
int16_t PremiereCase(const Tablature& t, int corde) { return int16_t(t.cordes[corde & 15].valeurs[2]); }
// The string count, capped at kNbCordesTablature so that loops over the cordes array stay inside
// it.
int NbCordes(const Tablature& t) { return std::min<int>(t.nbCordes, kNbCordesTablature); }

// The capo in semitones.
int16_t CapoDemiTons(const Tablature& t) {
  // A dulcimer capo counts diatonic frets, so it is converted to semitones: capo 3 gives 5.
  return t.modeNumeros == kModeDulcimer ? CvtCaseDulcimerEnDemiTon(t.capo) : t.capo;
}

// The number of line spacings from the first line to the last.
int EcartsLignes(const Tablature& t) {
  // A kountigui has a single line and so no spacing. A lute shows at most six lines (five
  // spacings) whatever its course count. Zero strings give 0, not -1.
  if (t.modeNumeros == kModeKountigui) return 0;
  if (t.modeNumeros == kModeLuth) return std::max(0, std::min(NbCordes(t) - 1, 5));
  return std::max(0, NbCordes(t) - 1);
}

// The number of lines drawn, which is always one more than EcartsLignes: 1 for a kountigui, at
// most 6 for a lute.
int NbLignes(const Tablature& t) {
  if (t.modeNumeros == kModeKountigui) return 1;
  if (t.modeNumeros == kModeLuth) return std::min(NbCordes(t), 6);
  return NbCordes(t);
}

// The line a string is written on.
int Ligne(const Tablature& t, int corde) {
  // Index 255, the no-position value, and any other index past the array go on the top line.
  if (corde >= kNbCordesTablature) return 0;  // no position
  if (t.modeNumeros == kModeKountigui) return 0;
  // Every lute course from the seventh on sits at index 6, one spacing below the sixth and last
  // drawn line. TraceNote stacks chords of such courses further down.
  if (t.modeNumeros == kModeLuth) return std::min(corde, 6);
  return corde;
}

// The y of the first line: the staff's top plus the zoomed base line that ReCalculeInterneGraph
// sets.
int16_t Base(Portee** staff, const Tablature& t) { return S16(int32_t((*staff)->rect.top) + t.ligneBaseZoom); }

// The music font's unit size from the staff's aspect, or 72 when the aspect has none.
int16_t Unite72(Portee** staff) {
  return (*staff)->aspect.tailleUnite > 0 ? int16_t((*staff)->aspect.tailleUnite) : int16_t(72);
}

// The staff's own line spacing, or 6 when it is unset. Rests and repeat boxes use it, not the
// tablature's spacing.
float Interligne(Portee** staff) { return (*staff)->interligne > 0.0f ? (*staff)->interligne : 6.0f; }

int16_t LargeurTexte(const char* s) { return TextWidth(s, 0, int16_t(std::strlen(s))); }

void DessineTexte(const char* s) { DrawText(s, 0, int16_t(std::strlen(s))); }

// The harmonic whose fret is given: its interval, or -1.
int16_t IntervalleHarmonique(int16_t fret) {
  // A linear lookup by fret: fret 12 gives 12, fret 5 gives 24, and fret 6 gives -1.
  for (const auto& h : kHarmoniques)
    if (h[1] == fret) return h[0];
  return -1;
}

// The time signature of a bar centred on the tablature at x.
void TraceSignatureTablature(Portee** staff, const Tablature& t, int16_t bar, int16_t x) {
  Partition** score = (*staff)->partition;
  // Nothing is drawn for a staff without a score. The signature is centred on the band: its y is
  // the first line plus half the usable height.
  if (!score) return;
  DivisionTemporelle d;
  CvtMesureEnDivisionTemporelle(score, bar, &d);
  Tablature** h = GetTablature(staff);
  const int16_t y = S16(int32_t(Base(staff, t)) + GetHauteurUtileTablature(h) / 2);
  TraceDivisionTemps(staff, x, y, kSansLimiteDroite, &d);
}

// The string lines from x over `longueur` points, broken at `trous`.
void TraceLignesCordes(Portee** staff, LignesEnAttente& a) {
  // Each line is walked on its own. Only the holes whose rows overlap that line's pen rows break
  // it, so a box erased for one string leaves the other strings whole.
  float y = a.haut;
  for (int i = 0; i < a.lignes; i++, y += a.interligne) {
    // The rows the line covers, as both of its pens draw them.
    const int32_t r0 = int32_t(std::floor(y)), r1 = int32_t(std::floor(y + std::max(a.e, 1.0f)));
    a.morceaux.clear();
    for (const Rect& b : a.trous)
      if (b.top <= r1 && b.bottom > r0) a.morceaux.emplace_back(b.left, b.right);
    // The holes are sorted by left edge and walked once. Overlapping holes merge because x only
    // ever moves right, through max(x, r).
    std::sort(a.morceaux.begin(), a.morceaux.end());
    int32_t x = a.gauche;
    const int32_t fin = int32_t(a.gauche) + a.longueur;
    for (const auto& [l, r] : a.morceaux) {
      // The gap before a hole is drawn, cut at the line's end.
      if (l > x) {
        const int32_t bout = std::min<int32_t>(l, fin);
        if (bout > x) TraceLigneHorizontale(staff, S16(x), y, S16(bout - x), a.e, float(a.epaisseur), a.couleur);
      }
      x = std::max<int32_t>(x, r);
      // Once a hole reaches past the end of the line, nothing is left to draw.
      if (x >= fin) break;
    }
    // The rest of the line after the last hole. For example, a line from 10 over 100 with holes
    // [30,40) and [35,50) draws 10 to 30, skips to 50, then draws 50 to 110.
    if (fin > x) TraceLigneHorizontale(staff, S16(x), y, S16(fin - x), a.e, float(a.epaisseur), a.couleur);
  }
}

// True for a tablature staff that does not also show notation. Time signatures and repeat signs
// are drawn only on such a staff.
bool TablatureSeule(Portee** staff, const Tablature& t) {
  return (*staff)->type == kTypePorteeTablature && !(t.flagsAffichage & kTablatureAfficheNotation);
}

// Appends the label, preceded by a comma after the first one. When fewer than three bytes remain,
// the label is dropped; otherwise snprintf cuts whatever does not fit.
void ChaineGrace(char* out, size_t taille, const char* label) {
  const size_t n = std::strlen(out);
  if (n + 2 >= taille) return;
  std::snprintf(out + n, taille - n, "%s%s", n ? "," : "", label);
}

}  // namespace

// ---- creation and geometry

void InitVecteursTablatureGuitare(Portee** staff) {
  // Nothing is installed when the staff or its record is missing.
  Tablature* t = staff && (*staff)->tablature ? reinterpret_cast<Tablature*>(*(*staff)->tablature) : nullptr;
  if (!t) return;
  VecteursTablature& v = t->vecteurs;
  v.TraceArmature = &TraceArmatureTablatureGuitare;
  v.TraceClefChange = &TraceClefChangeTablatureGuitare;
  v.TraceFond = &TraceFondTablatureGuitare;
  v.TraceBarre = &TraceBarreTablatureGuitare;
  v.TraceNote = &TraceNoteTablatureGuitare;
  v.ReCalculeInterneGraph = &ReCalculeInterneGraphTablatureGuitare;
  v.GetHauteurEcran = &GetHauteurEcranTablatureGuitare;
  v.CalculeTablature = &CalculeTablatureGuitare;
  v.CvtRubanToNote = &CvtRubanToNoteTablatureGuitare;
  v.CvtNoteToEcr = &CvtNoteToEcrTablatureGuitare;
  v.CvtNoteToRuban = &CvtNoteToRubanTablatureGuitare;
  // Notes of this kind sit at their column's x, with no offset.
  v.GetDeltaXNote = [](Portee**, int32_t) -> int16_t { return 0; };
  v.AfficheCurseur = &AfficheCurseurTablatureGuitare;
  // The cursor's fret and string are kept in globals shared by all tablatures using these slots,
  // not in the record.
  v.GetPosCase = [](Portee**) { return GetGlobalPosCaseTablature(); };
  v.GetPosCorde = [](Portee**) { return GetGlobalPosCordeTablature(); };
  v.SetPosCase = [](Portee**, int16_t fret) { SetGlobalPosCaseTablature(fret); };
  v.SetPosCorde = [](Portee**, int16_t string) { SetGlobalPosCordeTablature(string); };
  v.CvtIndexNoteTablatureEnAireRuban = &CvtIndexNoteTablatureGuitareEnAireRuban;
  v.GetRectRuban = &GetRectRubanTablatureGuitare;
  v.GetRectEcran = &GetRectEcranTablatureGuitare;
  v.CalculeHauteurNote = &CalculeHauteurNoteTablatureGuitare;
  v.CalculeCordeCaseNote = &CalculeCordeCaseNoteTablatureGuitare;
  v.TraceGraceNotes = &TraceGraceNotesTablatureGuitare;
  v.CalculePosEffet = &CalculePosEffetTablatureGuitare;
  v.IsPosCompatibles = &IsPosCompatiblesGuitare;
}

void NewTablatureGuitare(Portee** staff) {
  if (!staff || !(*staff)->tablature) return;
  Tablature* t = reinterpret_cast<Tablature*>(*(*staff)->tablature);
  // Kind 0 is then looked up among the necks. When no neck is found, the values set here stay as
  // they are.
  t->kind = 0;
  t->envergure = 5;
  t->poidsCase = 20;
  t->poidsCordeVide = 0;
  t->poidsChangementCorde = 1;
  t->poidsEcart = 200;
  t->profondeur = 8;
  // The slots are installed before the neck lookup, so the record has its functions even when no
  // neck matches.
  InitVecteursTablatureGuitare(staff);
  Neck neck;
  const int32_t i = RechercheIndexNeck(int32_t(t->kind));
  if (i >= 0 && GetNeck(i, &neck)) {
    // The record is read again through its handle before it is written.
    t = reinterpret_cast<Tablature*>(*(*staff)->tablature);
    t->kind = uint32_t(neck.id);
    t->transposition = neck.transpose;
    t->modeNumeros = neck.mode;
    // The neck's string count is clamped to 0..kNbCordesTablature before it bounds the copy loop.
    t->nbCordes = uint16_t(std::clamp<int16_t>(neck.nbCordes, 0, kNbCordesTablature));
    for (int c = 0; c < t->nbCordes; c++)
      t->cordes[c] = CordeTablature{
          {uint16_t(neck.cordes[c].hauteur), uint16_t(neck.cordes[c].nbCases), uint16_t(neck.cordes[c].premiereCase)}};
  }
  ReCalculeInterneGraphTablatureGuitare(staff);
}

void ReCalculeInterneGraphTablatureGuitare(Portee** staff) {
  const ContexteDessin dc = ContexteDessinRequete();
  Tablature* t = Rec(staff);
  if (!t) return;
  const int32_t taille = (t->styles[kStyleTablatureNote].size > 0 ? t->styles[kStyleTablatureNote].size : 12) + 1;
  Partition** score = (*staff)->partition;
  t->interligne = float(GetDpiDest()) * float(taille) / 72.0f;
  // The base line follows the destination as the spacing does.
  t->ligneBaseZoom = S16(dc.Zoom(t->ligneBase));
  // The ribbon spacing is the score's ribbon zoom of size×72, divided back by 72 so that the
  // fraction is kept. It is 1 without a score.
  t->interligneRuban = score ? float(ZoomRuban(score, taille * 72)) / 72.0f : 1.0f;
  // A tablature without strings has no lines (never a negative height).
  const int ecarts = t->modeNumeros == kModeKountigui ? 0 : std::max(0, NbCordes(*t) - 1);
  // Heights are truncated to whole pixels: five spacings of 18.06 give 90.
  t->hauteur = S16f(float(int32_t(t->interligne * float(ecarts))));
  t->hauteurRuban = S16f(float(int32_t(t->interligneRuban * float(ecarts))));
}

int16_t GetHauteurEcranTablatureGuitare(Portee** staff, int16_t half) {
  const Tablature* t = Rec(staff);
  if (!t) return 0;
  // The number of spacings times the spacing. With half, half a spacing is added to the truncated
  // height: a six-string at 18.06 gives 90 + 9.03.
  const float h = float(EcartsLignes(*t)) * t->interligne;
  return half ? S16f(float(int32_t(h)) + t->interligne / 2.0f) : S16f(h);
}

// ---- pitches and positions

int16_t CvtCaseDulcimerEnDemiTon(int16_t fret) {
  // Negative frets give 0. Every seven frets add an octave: fret 8 gives 12 + 2 = 14.
  if (fret < 0) return 0;
  return int16_t(12 * (fret / 7) + kDemiTonsDulcimer[fret % 7]);
}

int16_t CalculeHauteurNoteTablatureGuitare(Portee** staff, int16_t string, int16_t fret) {
  const Tablature* t = Rec(staff);
  if (!t) return 0;
  // Frets count from the string's first fret, and fret 0 is the open string; the capo is added
  // last. For example, open 40, first fret 0, fret 3 and capo 2 give 45.
  int32_t h = Ouverte(*t, string) + fret;
  if (fret > 0) h -= PremiereCase(*t, string);
  return S16(h + CapoDemiTons(*t));
}

void CalculeCordeCaseNoteTablatureGuitare(Portee** staff, int16_t pitch, uint8_t* string, uint8_t* fret) {
  // 255 in both outputs means that no string can play the pitch.
  if (string) *string = 255;
  if (fret) *fret = 255;
  const Tablature* t = Rec(staff);
  if (!t) return;
  // The first string in index order whose range holds the pitch wins. The range runs from open +
  // capo up to, but not including, open + fret count, and the fret is counted from the capo. For
  // example, open 40, capo 2, 20 frets and pitch 45 give fret 3.
  for (int c = 0; c < NbCordes(*t); c++) {
    const int32_t bas = Ouverte(*t, c) + t->capo;
    if (pitch >= bas && pitch < Ouverte(*t, c) + NbCases(*t, c)) {
      if (string) *string = uint8_t(c);
      if (fret) *fret = uint8_t(pitch - bas);
      return;
    }
  }
}

// The inverse of IntervalleHarmonique: a pitch 19 above the open string gives fret 7, and -1 when
// no natural harmonic has that interval.
int16_t CalculePosCaseHarmoniqueGuitare(int16_t open, int16_t pitch) {
  for (const auto& h : kHarmoniques)
    if (h[0] == pitch - open) return h[1];
  return -1;
}

// True only when the record's harmonic-head option is 1 and the note's head is one of the two
// harmonic shapes.
bool IsCorpsHarmoniqueGuitare(Portee** staff, const Signe* note) {
  const Tablature* t = Rec(staff);
  return t && note && t->teteHarmoniques == 1 &&
         (note->formeTete == kTeteHarmonique1 || note->formeTete == kTeteHarmonique2);
}

// Two positions are compatible only when they differ; equal values clash.
bool IsPosCompatiblesGuitare(Portee**, uint16_t a, uint16_t b) { return a != b; }

int16_t CvtNoteToEcrTablatureGuitare(Portee** staff, int32_t, int32_t, const Signe* note, uint8_t* flags) {
  const ContexteDessin dc = ContexteDessinRequete();
  // Flags are set to 2 before any check, so they are set even when no y can be computed.
  if (flags) *flags = 2;
  const Tablature* t = Rec(staff);
  if (!t || !note) return 0;
  float y;
  // Notes of negative kind sit two staff spacings below the first line. Other notes sit on their
  // string's line.
  if (note->kind < 0) y = float(Base(staff, *t)) + 2.0f * Interligne(staff);
  else y = float(Base(staff, *t)) + float(Ligne(*t, note->tablatureCorde)) * t->interligne;
  int32_t r = int32_t(y);
  // The vertical offset is zoomed and added after the y is truncated.
  if (t->decalageVertical != 0) r += dc.Zoom(t->decalageVertical);
  return S16(r);
}

int16_t CvtNoteToRubanTablatureGuitare(Portee** staff, int32_t, int32_t, const Signe* note, uint8_t* flags) {
  if (flags) *flags = 2;
  const Tablature* t = Rec(staff);
  if (!t || !note) return 0;
  const float base = float(int64_t((*staff)->aireRuban.top) + t->ligneBaseRuban);
  // Without a staff ribbon spacing, rests use 6. The base is summed in 64 bits before being
  // narrowed to int16_t.
  const float il = (*staff)->interligneRuban > 0.0f ? (*staff)->interligneRuban : 6.0f;
  const float y =
      note->kind < 0 ? base + 2.0f * il : base + float(Ligne(*t, note->tablatureCorde)) * t->interligneRuban;
  int64_t r = int64_t(y);
  if (t->decalageVertical != 0 && (*staff)->partition) r += ZoomRuban((*staff)->partition, t->decalageVertical);
  return S16(r);
}

// Builds the note from the cursor's global fret and string, not from the point. Returns 1 when a
// note is built and -2 when the position plays nothing.
int16_t CvtRubanToNoteTablatureGuitare(Portee** staff, int32_t, int32_t, Signe* note) {
  Tablature* t = Rec(staff);
  if (!t || !note) return -2;
  const int16_t fret = t->vecteurs.GetPosCase ? t->vecteurs.GetPosCase(staff) : int16_t(0);
  const int16_t corde = t->vecteurs.GetPosCorde ? t->vecteurs.GetPosCorde(staff) : int16_t(0);
  note->flags = 2;
  // In harmonic mode the fret picks a natural harmonic: open 40 at fret 7 gives 59. A fret with no
  // harmonic, or a bad string, gives kind -1 but still returns 1.
  if (IsCorpsHarmoniqueGuitare(staff, note) || IsPaletteHarmonique()) {
    const int16_t i = IntervalleHarmonique(fret);
    note->kind = int8_t(i < 0 || corde < 0 || corde >= NbCordes(*t) ? -1 : std::min(127, Ouverte(*t, corde) + i));
    return 1;
  }
  if (corde < 0 || corde >= NbCordes(*t)) {
    note->kind = int8_t(-2);
    return -2;
  }
  // Frets from 1 up to the string's first fret are not on the string.
  if (fret >= 1 && fret < PremiereCase(*t, corde)) {
    note->kind = int8_t(-2);
    return -2;
  }
  int32_t h = fret > 0 ? Ouverte(*t, corde) + fret - PremiereCase(*t, corde) : Ouverte(*t, corde);
  // A kountigui ignores the capo. The pitch is clamped to 0..127.
  if (t->modeNumeros != kModeKountigui) h += CapoDemiTons(*t);
  note->kind = int8_t(std::clamp<int32_t>(h, 0, 127));
  return 1;
}

// The screen box spans from half a spacing above the first line to a full spacing below the last,
// truncated, across the staff's width.
void GetRectEcranTablatureGuitare(Portee** staff, Rect* out) {
  const Tablature* t = Rec(staff);
  if (!t || !out) return;
  const float base = float(Base(staff, *t));
  out->left = (*staff)->rect.left;
  out->right = (*staff)->rect.right;
  out->top = S16f(float(int32_t(base - t->interligne / 2.0f)));
  out->bottom = S16f(float(int32_t(base + float(t->hauteur) + t->interligne)));
}

// The same box as on the screen, in ribbon coordinates and with the ribbon spacing.
void GetRectRubanTablatureGuitare(Portee** staff, BigRect* out) {
  const Tablature* t = Rec(staff);
  if (!t || !out) return;
  const float base = float(int64_t((*staff)->aireRuban.top) + t->ligneBaseRuban);
  out->left = (*staff)->aireRuban.left;
  out->right = (*staff)->aireRuban.right;
  out->top = int32_t(base - t->interligneRuban / 2.0f);
  out->bottom = int32_t(base + float(t->hauteurRuban) + t->interligneRuban);
}

// Returns 0 when the record, the output or the signs are missing, or when the index is out of
// range.
int16_t CvtIndexNoteTablatureGuitareEnAireRuban(Portee** staff, int32_t index, BigRect* out) {
  const Tablature* t = Rec(staff);
  int32_t n = 0;
  const Signe* s = staff ? GetSignesPortee(staff, &n) : nullptr;
  if (!t || !out || !s || index < 0 || index >= n) return 0;
  const Signe note = s[index];
  Partition** score = (*staff)->partition;
  const int32_t x = CvtIndexNoteEnPixelRubanSelonSensCorps(staff, index);
  const int32_t w = (*staff)->largeurNoteRuban;
  const float r = (*staff)->interligneRuban > 0.0f ? (*staff)->interligneRuban : 6.0f;
  const float base = float(int64_t((*staff)->aireRuban.top) + t->ligneBaseRuban);
  // Repeat signs get a box two staff spacings tall whose bottom is three tablature spacings below
  // the first line. The special sign is two notes wide.
  if (note.kind == kSigneRepeteDeuxMesures || note.kind == kSigneSpecial) {
    const int32_t bas = int32_t(base + 3.0f * t->interligneRuban);
    *out = BigRect{x, x + (note.kind == kSigneSpecial ? 2 * w : w), int32_t(float(bas) - 2.0f * r), bas};
  } else if (note.kind == kSigneSilence) {
    // Hidden rests get a box of -1s.
    if (!(t->flagsAffichage & kTablatureAfficheSilences)) {
      *out = BigRect{-1, -1, -1, -1};
    } else {
      const float y = base + t->interligneRuban;
      // A visible rest gets a box around the second line, one staff spacing plus one zoomed unit
      // either way.
      const int32_t z = score ? ZoomRuban(score, 1) : 1;
      *out = BigRect{x, x + w, int32_t(y - r - float(z)), int32_t(y + r + float(z))};
    }
  } else if (note.kind >= 0) {
    // A note's box is its text's width in its style, one spacing tall and centred on its ribbon y.
    char texte[32];
    CalculeTexteNoteTablature(staff, &note, texte);
    SetStyleTablature(staff, &note);
    const int32_t y = CvtNoteToRubanTablatureGuitare(staff, 0, index, &note, nullptr);
    *out = BigRect{x, x + LargeurTexte(texte), int32_t(float(y) - t->interligneRuban / 2.0f),
                   int32_t(float(y) + t->interligneRuban / 2.0f)};
  }
  return 1;
}

// ---- texts

namespace {

// A number as "%d" writes it: a page writes one per note, without a
// formatting call each.
void EcritNombre(char* text, int16_t v) {
  // Digits come out least significant first and are copied back reversed: -305 gives '5','0','3',
  // then "-305". The negation is done in 32 bits, so -32768 is written correctly.
  char chiffres[8];
  int n = 0;
  uint32_t u = v < 0 ? uint32_t(-int32_t(v)) : uint32_t(v);
  do {
    chiffres[n++] = char('0' + u % 10);
    u /= 10;
  } while (u != 0);
  int k = 0;
  if (v < 0) text[k++] = '-';
  while (n > 0) text[k++] = chiffres[--n];
  text[k] = 0;
}

}  // namespace

// The text buffer must hold at least 16 bytes. Without a record, kModeChiffres is used.
void CvtShortToStringTablature(Portee** staff, char* text, int16_t fret, int16_t string) {
  text[0] = 0;
  const Tablature* t = Rec(staff);
  const int32_t mode = t ? t->modeNumeros : kModeChiffres;
  switch (mode) {
    // For example, fret 2 on course 8 gives "//c", fret 0 on course 12 gives "6", and fret 1 on
    // course 12 gives "6b".
    case kModeLuth: {
      // Frets past the alphabet have no letter: their number stands instead.
      char lettre[8];
      if (fret >= 0 && fret < int16_t(sizeof kLettresLuth - 1))
        std::snprintf(lettre, sizeof lettre, "%c", kLettresLuth[fret]);
      else std::snprintf(lettre, sizeof lettre, "%d", fret);
      // The first seven courses by their letter, the next three with one to
      // three slashes, the others by their number.
      if (string < 7) std::snprintf(text, 16, "%s", lettre);
      else if (string <= 9) std::snprintf(text, 16, "%.*s%s", string - 6, "///", lettre);
      else if (fret == 0) std::snprintf(text, 16, "%d", string - 6);
      else std::snprintf(text, 16, "%d%s", string - 6, lettre);
      break;
    }
    // The fret plus the capo in semitones is turned back into a diatonic step, and the capo's
    // frets are removed. A semitone that shares the previous one's step is a half fret, marked
    // '+'. With capo 0, fret 6 gives step 3, the same as fret 5, so the text is "3+".
    case kModeDulcimer: {
      const int32_t capo = t->capo;
      const int32_t s = std::max<int32_t>(0, fret + CvtCaseDulcimerEnDemiTon(int16_t(capo)));
      const int32_t m = s % 12;
      const int32_t v = kDulcimer[m] + 7 * (s / 12) - capo;
      const bool demi = m > 0 && kDulcimer[m] == kDulcimer[m - 1];
      std::snprintf(text, 16, demi ? "%d+" : "%d", int(v));
      break;
    }
    // Frets outside 0..16 are written as fret − 3.
    case kModeShamisen:
      if (fret >= 0 && fret < 17) std::snprintf(text, 16, "%s", kCasesShamisen[fret]);
      else std::snprintf(text, 16, "%d", fret - 3);
      break;
    // A kountigui note is written by its string, not its fret.
    case kModeKountigui:
      if (string >= 0 && string < 6) std::snprintf(text, 16, "%s", kCasesKountigui[string]);
      else std::snprintf(text, 16, "?");
      break;
    // In every other mode the fret is written as a plain number.
    default: EcritNombre(text, fret); break;
  }
}

// Fills the text (which needs at least 20 bytes) with the fret text, wrapped in angle brackets for
// a harmonic head. Returns whether the note carries the circle mark; drawing the circle is left to
// the caller.
bool CalculeTexteNoteTablature(Portee** staff, const Signe* note, char* text) {
  text[0] = 0;
  if (!staff || !note) return false;
  uint8_t actif = 0;
  const ParamEffet* e = note->indexParamEffet >= 0 ? GetParamEffetNote(staff, note) : nullptr;
  const bool cercle = e && IsMarkInParamEffet(e, kMarkCercle, &actif);
  char label[16];
  // Frets above 100, including 255, the no-position value, are shown as "?".
  if (note->tablatureCase <= 100) CvtShortToStringTablature(staff, label, note->tablatureCase, note->tablatureCorde);
  else std::snprintf(label, sizeof label, "?");
  if (IsCorpsHarmoniqueGuitare(staff, note)) std::snprintf(text, 20, "<%s>", label);
  else {
    // The label is copied up to 15 bytes and then terminated.
    const size_t n = strnlen(label, 15);
    std::memcpy(text, label, n);
    text[n] = 0;
  }
  return cercle;
}

// ---- drawing

void TraceFondTablatureGuitare(const ContexteDessin& dc, Portee** staff, const Rect* rect, const Rect* area,
                               int16_t top, uint8_t startLine) {
  Tablature* t = Rec(staff);
  if (!t || !rect || !area) return;
  // The geometry is refreshed for the page first, and the record is read again after the refresh.
  RecalculeSurLaPage(staff, &ReCalculeInterneGraphTablatureGuitare);
  t = Rec(staff);
  const int16_t epaisseur = dc.mode->slot[kSlotEpaisseurLignePortee];
  const int16_t couleur = t->couleur;
  FixeEpaisseurCouleur(1, epaisseur, 288, couleur);
  const int lignes = NbLignes(*t);
  // With startLine, a vertical line joins the first and last lines at the left edge.
  if (startLine && lignes > 0) {
    MoveTo(rect->left, top);
    LineTo(rect->left, S16f(float(top) + float(int32_t(float(lignes - 1) * t->interligne))));
  }
  // The line thickness from the mode's slot is in 1/288 inch and is converted to device pixels: 2
  // at 144 dpi is 1 px.
  const float e = float(GetDpiDest()) * float(epaisseur) / 288.0f;
  // The lines are deferred only when the buffer is open for this staff, holds no lines yet, and
  // the notes erase behind themselves. Otherwise the lines are drawn at once, whole.
  if (dc.lignesTablature && dc.lignesTablature->ouverte == staff && !dc.lignesTablature->attend && t->effaceDerriere) {
    LignesEnAttente& a = *dc.lignesTablature;
    // The numbers are not placed yet: the lines wait for them.
    a.attend = true;
    a.lignes = lignes;
    a.gauche = area->left;
    a.longueur = S16(int32_t(area->right) - area->left);
    a.epaisseur = epaisseur;
    a.couleur = couleur;
    a.haut = float(top);
    a.interligne = t->interligne;
    a.e = e;
    // The current clip is kept so that FermeLignesTablature draws the lines under the same clip.
    a.clip = NewRgn();
    GetClip(a.clip);
    a.trous.clear();
  } else {
    float y = float(top);
    for (int i = 0; i < lignes; i++, y += t->interligne)
      TraceLigneHorizontale(staff, area->left, y, S16(int32_t(area->right) - area->left), e, float(epaisseur), couleur);
  }
  PenNormal();
  ForeColor(blackColor);
}

void TraceArmatureTablatureGuitare(const ContexteDessin& dc, Portee** staff, const Rect* rect, int32_t tick,
                                   int16_t top, uint8_t withTime) {
  Tablature* t = Rec(staff);
  if (!t || !rect) return;
  int32_t x = rect->left;
  // Every system's header shows the TAB clef; the capo and the tuning are
  // written once, at the start of the piece.
  {
    RecalculeSurLaPage(staff, &ReCalculeInterneGraphTablatureGuitare);
    SetStyleEnteteTablature(staff);
    const Tablature& r = *Rec(staff);
    // The capo text is written at the start of the piece only, one spacing above the first line.
    if (tick == 0 && r.afficheCapo && r.capo != 0) {
      char capo[24];
      std::snprintf(capo, sizeof capo, "Capo %d", int(r.capo));
      MoveTo(S16(x + dc.Zoom(2)), S16f(float(int32_t(float(top) - r.interligne))));
      DessineTexte(capo);
    }
    if (r.afficheTAB && EcartsLignes(r) > 0) {
      // The TAB clef: three bold capitals stacked down the middle of the
      // lines, as large as the strings allow.
      const float hauteur = float(EcartsLignes(r)) * r.interligne;
      // The three letters fill the band in equal steps, each 0.3 of the height with three or more
      // spacings. Four spacings of 18 give 21.6 px per letter, and the point size is step × 72 /
      // dpi plus five percent, at least 4.
      const float pas = hauteur * (EcartsLignes(r) >= 3 ? 0.3f : 0.33f);
      const float dpi = float(std::max<int32_t>(1, GetDpiDest()));
      const TextStyle& style = r.styles[kStyleTablatureEntete];
      TextLookZoom(nullptr, style.font, int16_t(std::max(4.0f, pas * 72.0f / dpi * 1.05f)), 1);
      const int16_t large = CharWidth('A');
      const char lettres[3] = {'T', 'A', 'B'};
      for (int i = 0; i < 3; i++) {
        // The block of three steps is centred in the band; each letter's baseline is one step
        // lower than the previous one, raised 0.14 step.
        const float base = float(top) + (hauteur - 3.0f * pas) * 0.5f + float(i + 1) * pas - 0.14f * pas;
        MoveTo(S16(x + dc.Zoom(4) + (large - CharWidth(lettres[i])) / 2), S16f(float(int32_t(base + 0.5f))));
        DrawChar(lettres[i]);
      }
      // The header advances by one capital's width.
      x += large;
      SetStyleEnteteTablature(staff);
    }
    // At the start of the piece, each string's note name, taken from its open pitch mod 12, stands
    // on its line.
    if (tick == 0 && r.afficheAccordage) {
      for (int i = 0; i < NbCordes(r); i++) {
        MoveTo(S16(x + dc.Zoom(8)), S16f(float(top) + float(i) * r.interligne));
        DessineTexte(kNomsNotes[Ouverte(r, i) % 12]);
      }
      x += 2 * dc.Zoom(8);
    }
    x += dc.Zoom(8);
  }
  const Tablature* r = Rec(staff);
  Partition** score = (*staff)->partition;
  // The time signature is drawn only when asked, with a score, on a tablature-only staff, for the
  // bar that holds tick.
  if (withTime && r && score && TablatureSeule(staff, *r))
    TraceSignatureTablature(staff, *r, CvtTempsEnMesure(score, tick), S16(x + dc.Zoom(6)));
  TextSize(0);
  TextFace(0);
}

void TraceClefChangeTablatureGuitare(const ContexteDessin& dc, Portee** staff, int16_t bar, int16_t x) {
  const Tablature* t = Rec(staff);
  // Only bars from 1 on whose visibility includes the signature are drawn. The colour is the bar's
  // clef colour, else the staff's, else 1.
  if (!t || bar < 1 || !(CvtMesureEnVisible(staff, bar) & kVisibleSignature)) return;
  const int16_t couleur = CvtMesureEnCouleurClef(staff, bar);
  SetForeColor(couleur >= 1 ? couleur : ((*staff)->couleur >= 1 ? (*staff)->couleur : int16_t(1)));
  TraceSignatureTablature(staff, *t, bar, S16(int32_t(x) + dc.Zoom(6)));
  ForeColor(blackColor);
}

void TraceBarreTablatureGuitare(const ContexteDessin& dc, Portee** staff, int16_t bar, int16_t x, int16_t y1,
                                int16_t y2) {
  const Tablature* t = Rec(staff);
  // A zero thickness in the mode's slot hides barlines. So does the staff's flag, and so do bars
  // with no visible background on either side.
  const int16_t epaisseur = dc.mode->slot[kSlotEpaisseurBarre];
  if (!t || epaisseur == 0 || (*staff)->cacheBarresMesure) return;
  if (!CvtMesureEnFondVisible(staff, int16_t(bar - 1)) && !CvtMesureEnFondVisible(staff, bar)) return;
  // Equal ends mean that no span was given. The line then runs the tablature's usable height from
  // the first line.
  if (y1 == y2) {
    y1 = Base(staff, *t);
    y2 = S16(int32_t(y1) + GetHauteurUtileTablature(GetTablature(staff)));
  }
  FixeEpaisseurCouleur(epaisseur, 1, 288, t->couleur);
  MoveTo(x, y1);
  LineTo(x, y2);
  PenNormal();
  ForeColor(blackColor);
}

void TraceNoteTablatureGuitare(const ContexteDessin& dc, Portee** staff, int16_t x, int16_t xRef, int32_t index,
                               const Signe* note, int16_t effectsIndex) {
  Tablature* t = Rec(staff);
  if (!t || !note) return;
  Partition** score = (*staff)->partition;
  SetStyleTablature(staff, note);
  t = Rec(staff);
  // The record's block is never resized while it is drawn: it stays put.
  const Tablature& r = *t;
  const int16_t base = Base(staff, r);
  const float milieu = float(base) + float(GetHauteurUtileTablature(GetTablature(staff))) / 2.0f;
  // Repeat signs are drawn only on a tablature-only staff. The two-bar sign is shifted right by
  // its bar's width less the next bar's left margin.
  if (note->kind == kSigneRepeteDeuxMesures || note->kind == kSigneSpecial) {
    if (!TablatureSeule(staff, r) || !score) return;
    if (note->kind == kSigneRepeteDeuxMesures) {
      const int16_t b = CvtTempsEnMesure(score, CvtIndexNoteEnTemps(staff, index));
      const int32_t dx = CvtMesureEnPixelEcranDebutMesure(score, b + 1) - CvtMesureEnPixelEcranDebutMesure(score, b) -
                         CvtMesureEnMargeGaucheMesureEcran(score, b + 1);
      TraceSymboleRepeteDeuxDernieresMesures(dc, staff, S16(int32_t(x) + dx), S16f(milieu));
    } else {
      TextFontMusicale(staff, 72);
      MoveTo(x, S16f(milieu));
      DrawCharMusical(kGlypheRepeteMesure);
    }
    return;
  }
  // Rests are drawn only when the rest flag is set, one spacing below the first line.
  if (note->kind == kSigneSilence) {
    if (r.flagsAffichage & kTablatureAfficheSilences) {
      TextFontMusicale(staff, 72);
      TraceSilence(x, S16f(float(base) + r.interligne), note->duree, Interligne(staff));
    }
    return;
  }
  // Other negative kinds draw nothing.
  if (note->kind < 0) return;
  if (int8_t(note->tablatureCase) < 0) {
    // No string plays the note: its "?" stands over the band, clear of the
    // box a number on the first string erases (a chord's other notes are
    // drawn after it).
    MoveTo(x, S16f(float(base) - r.interligne / 2.0f + 1.0f));
    DrawChar('?');
    return;
  }
  char texte[32];
  const bool cercle = CalculeTexteNoteTablature(staff, note, texte);
  SetStyleTablature(staff, note);
  // y is the note's linear screen position. Lute courses from the seventh on stack: each earlier
  // note in an unbroken run of kSigneAccordSuite notes on such courses moves this note one spacing
  // down.
  float y = float(CvtIndexNoteEnPosEcranLinTablature(staff, index));
  int32_t n = 0;
  const Signe* s = GetSignesPortee(staff, &n);
  if (r.modeNumeros == kModeLuth && note->tablatureCorde >= 6 && s && index < n)
    for (int32_t k = index - 1;
         k >= 0 && s[k].tablatureCorde >= 6 && s[k].tablatureCorde != 255 && (s[k].flags & kSigneAccordSuite); k--)
      y += r.interligne;
  // The box is the text's width, one spacing tall and centred on y, with its top two pixels lower.
  const int16_t w = LargeurTexte(texte);
  Rect rc{S16f(float(int32_t(2.0f + y - r.interligne / 2.0f))), x, S16f(float(int32_t(y + r.interligne / 2.0f))),
          S16(int32_t(x) + w)};
  BackColor(whiteColor);
  FontInfo fi{};
  GetFontInfo(&fi);
  // Lute letters stand on their line; numbers are centred on it (a digit
  // fills about four fifths of the font's ascent).
  const int16_t ligneTexte = r.modeNumeros == kModeLuth ? S16(int32_t(rc.bottom) - fi.descent)
                                                        : S16f(float(int32_t(y + float(fi.ascent) * 0.4f + 0.5f)));
  // With erasing on, the box is widened by two zoomed units on each side. It is either erased now
  // or, while the lines wait, clipped to the port's clip bounds and kept as a hole.
  if (r.effaceDerriere) {
    Rect e = rc;
    InsetRect(&e, S16(-dc.Zoom(2)), 0);
    LignesEnAttente* a = dc.lignesTablature;
    if (a && a->attend && a->ouverte == staff) {
      // The line is broken where the box would have erased it: within the
      // clip the number is drawn under.
      GrafPtr port = nullptr;
      GetPort(&port);
      Rect c = e;
      if (port && port->clipRgn && *port->clipRgn && SectRect(&e, &(*port->clipRgn)->rgnBBox, &c))
        a->trous.push_back(c);
    } else {
      EraseRect(&e);
    }
  }
  // A cross head draws the music glyph in place of the text, then restores the note's style.
  if (note->formeTete == kTeteCroix) {
    TextFontMusicale(staff, Unite72(staff));
    MoveTo(rc.left, S16(int32_t(rc.top) + dc.Zoom(5)));
    DrawCharMusical(kGlypheCroix);
    SetStyleTablature(staff, note);
  } else {
    MoveTo(rc.left, ligneTexte);
    DessineTexte(texte);
  }
  // The circle is drawn around the box grown by 3 zoomed units on every side.
  if (cercle) {
    Rect o = rc;
    InsetRect(&o, S16(-dc.Zoom(3)), S16(-dc.Zoom(3)));
    FrameOval(&o);
  }
  // Dots follow only when the tablature is shown without stems, either above or below. Each dot is
  // one glyph, with a zoomed unit between dots.
  if ((r.flagsAffichage & (kTablatureAfficheTablature | kTablatureAfficheQueues | kTablatureQueuesEnBas)) ==
      kTablatureAfficheTablature) {
    const int16_t points = CalculePointeNote(staff, note);
    if (points > 0) {
      TextFontMusicale(staff, Unite72(staff));
      for (int i = 0; i < points; i++) {
        DrawCharMusical(kGlyphePoint);
        Move(S16(dc.Zoom(1)), 0);
      }
    }
  }
  (void)effectsIndex;
  // A slur is laid out from its bar's start, as on a notation staff.
  TraceExtraGraphiquesNote(staff, x, S16f(y), xRef, index, 1, r.marquesDessinees, r.liaisonsDessinees);
  ForeColor(blackColor);
}

// Returns 0 with no record, no note or no grace notes, and -1 after drawing.
int16_t TraceGraceNotesTablatureGuitare(Portee** staff, int16_t x, int16_t y, int32_t index, const Signe* note) {
  const ContexteDessin dc = ContexteDessinRequete();
  const Tablature* t = Rec(staff);
  if (!t || !note) return 0;
  int16_t nAvant = 0, nApres = 0;
  GraceEntry avant[kMaxGraceEntries], apres[kMaxGraceEntries];
  if (!CalculeTabGraceNotes(staff, note, index, 0, &nAvant, &nApres, avant, apres)) return 0;
  // The record's block is never resized while it is drawn: it stays put.
  const Tablature& r = *t;
  // The fret byte is read as signed. Each grace note's fret is the main fret plus its pitch
  // offset, and negative frets are skipped.
  const int16_t fret = int8_t(note->tablatureCase);
  SetStyleTablatureGrace(staff, note);
  char texte[128] = {};
  for (int16_t i = 0; i < nAvant; i++) {
    char label[16];
    // A kountigui grace note is named by the string that plays its pitch, or 99, written "?", when
    // no string does.
    if (r.modeNumeros == kModeKountigui) {
      uint8_t corde = 255, c = 255;
      CalculeCordeCaseNoteTablatureGuitare(staff, int16_t(note->kind + avant[i].hauteur), &corde, &c);
      CvtShortToStringTablature(staff, label, 0, corde == 255 ? int16_t(99) : int16_t(corde));
    } else {
      const int16_t f = int16_t(fret + avant[i].hauteur);
      if (f < 0) continue;
      CvtShortToStringTablature(staff, label, f, note->tablatureCorde);
    }
    ChaineGrace(texte, sizeof texte, label);
  }
  if (texte[0]) {
    // The text before the note ends at x, drawn in the first grace note's colour when it has one.
    if (nAvant > 0 && avant[0].couleur != 0) SetForeColor(int16_t(avant[0].couleur));
    MoveTo(S16(int32_t(x) - LargeurTexte(texte)), y);
    DessineTexte(texte);
  }
  texte[0] = 0;
  // The grace notes after the note are plain numbers, starting 8 zoomed units right of x.
  for (int16_t i = 0; i < nApres; i++) {
    const int16_t f = int16_t(fret + apres[i].hauteur);
    if (f < 0) continue;
    char label[16];
    std::snprintf(label, sizeof label, "%d", f);
    ChaineGrace(texte, sizeof texte, label);
  }
  if (texte[0]) {
    MoveTo(S16(int32_t(x) + dc.Zoom(8)), y);
    DessineTexte(texte);
  }
  ForeColor(blackColor);
  return -1;
}

void CalculePosEffetTablatureGuitare(uint8_t screen, Portee** staff, const Signe* note, const Mark* mark, int32_t* x,
                                     int32_t* y) {
  const ContexteDessin dc = ContexteDessinRequete();
  const Tablature* t = Rec(staff);
  if (!t || !mark || !x || !y) return;
  Partition** score = (*staff)->partition;
  // Offsets are zoomed for the screen, or for the ribbon when there is a score.
  auto z = [&](int32_t v) { return screen || !score ? dc.Zoom(v) : ZoomRuban(score, v); };
  char texte[32] = {};
  if (note) CalculeTexteNoteTablature(staff, note, texte);
  // The note's text is measured in its style; the port's text and colour
  // are the caller's again afterwards.
  GrafPtr port;
  GetPort(&port);
  const int16_t police = GetPortTextFont(port), taille = GetPortTextSize(port);
  const uint8_t face = GetPortTextFace(port);
  RGBColor couleur;
  GetForeColor(&couleur);
  SetStyleTablature(staff, note);
  const int32_t w = LargeurTexte(texte);
  TextFont(police);
  TextSize(taille);
  TextFace(face);
  RGBForeColor(&couleur);
  const float sp = screen ? t->interligne : t->interligneRuban;
  const int32_t h = int32_t(sp);
  const int32_t base = screen ? Base(staff, *t) : int32_t(int64_t((*staff)->aireRuban.top) + t->ligneBaseRuban);
  // param2 and param3 are signed offsets, and param1 picks the place. Above the note, the mark is
  // centred on the text, half a spacing up, then z(6 + dy) further up. Below the band, y is base +
  // h/2 + the band height − z(dy): base 100, spacing 18 and five spacings give 199 − z(dy).
  int32_t dx = int8_t(mark->param2), dy = int8_t(mark->param3);
  switch (mark->param1) {
    case kPlaceDessus:
      *x += w / 2;
      *y -= h / 2;
      dy = -6 - dy;
      break;
    case kPlaceGauche:
      dx -= 8;
      dy = -dy;
      break;
    case kPlaceDessous:
      *x += w / 2;
      *y += h;
      dy = -dy;
      break;
    case kPlaceDroite:
      *x += w;
      dx += 7;
      dy = -dy;
      break;
    case kPlaceDessusTablature:
      *x += w / 2;
      *y = base - h / 2 - z(dy);
      dy = 0;
      break;
    case kPlaceDessousTablature:
      *x += w / 2;
      *y = base + h / 2 + int32_t(float(EcartsLignes(*t)) * sp) - z(dy);
      dy = 0;
      break;
    // An unknown place moves x only.
    default: *x += z(dx); return;
  }
  *x += z(dx);
  *y += z(dy);
}

void AfficheCurseurTablatureGuitare(Portee** staff, int32_t x, int32_t y, const Signe* note, uint8_t withStyle) {
  const ContexteDessin dc = ContexteDessinRequete();
  Tablature* t = Rec(staff);
  if (!t || !note || !(*staff)->partition) return;
  Point p{};
  // The cursor's point is converted from ribbon to screen coordinates.
  CvtPtRubanEnPtEcran((*(*staff)->partition)->document, BigPt{x, y}, &p, nullptr);
  // The record's block is never resized while it is drawn: it stays put.
  const Tablature& r = *t;
  // A rest is drawn as the rest itself, unless it has a harmonic head; a harmonic rest is shown as
  // "<?>".
  if (note->kind == kSigneSilence && !IsCorpsHarmoniqueGuitare(staff, note)) {
    TextFontMusicale(staff, 72);
    TraceSilence(p.h, S16f(float(Base(staff, r)) + r.interligne), note->duree, Interligne(staff));
    return;
  }
  const int16_t fret = r.vecteurs.GetPosCase ? r.vecteurs.GetPosCase(staff) : int16_t(0);
  const int16_t corde = r.vecteurs.GetPosCorde ? r.vecteurs.GetPosCorde(staff) : int16_t(0);
  char texte[32];
  if (note->kind == kSigneSilence) {
    std::snprintf(texte, sizeof texte, "<?>");
  } else {
    // The text comes from a copy of the note that carries the cursor's fret and string.
    Signe copie = *note;
    copie.tablatureCase = uint8_t(fret);
    copie.tablatureCorde = uint8_t(corde);
    CalculeTexteNoteTablature(staff, &copie, texte);
  }
  int16_t descente = 0;
  // With withStyle, the note's style is used and only lute letters are raised by the font's
  // descent. Otherwise the note style is 2 points larger, without faces 8 and 16, and the text is
  // always raised by its descent.
  if (withStyle) {
    SetStyleTablature(staff, note);
    if (r.modeNumeros == kModeLuth) {
      FontInfo fi{};
      GetFontInfo(&fi);
      descente = fi.descent;
    }
  } else {
    const TextStyle& s = r.styles[kStyleTablatureNote];
    TextLookZoom(nullptr, s.font, int16_t((s.size > 0 ? s.size : 12) + 2), int16_t(s.face & ~(8 | 16)));
    FontInfo fi{};
    GetFontInfo(&fi);
    descente = fi.descent;
  }
  // The y is the middle of the cursor string's space, (string + 0.5) spacings below the first
  // line, less the descent. String 2 at an 18 px spacing gives 45 px.
  int32_t py = int32_t((float(corde) + 0.5f) * r.interligne + float(Base(staff, r)) - float(descente));
  if (r.decalageVertical != 0) py += dc.Zoom(r.decalageVertical);
  MoveTo(p.h, S16(py));
  DessineTexte(texte);
}

// Before a staff's background is drawn, this frees any clip left from before and opens the buffer
// for that staff with nothing pending.
void OuvreLignesTablature(const ContexteDessin& dc, Portee** staff) {
  if (!dc.lignesTablature) return;
  LignesEnAttente& a = *dc.lignesTablature;
  if (a.clip) DisposeRgn(a.clip);
  a.clip = nullptr;
  a.ouverte = staff;
  a.attend = false;
  a.trous.clear();
}

// The pending lines are drawn only when they were recorded for this staff; the buffer is closed
// either way.
void FermeLignesTablature(const ContexteDessin& dc, Portee** staff) {
  if (!dc.lignesTablature) return;
  LignesEnAttente& a = *dc.lignesTablature;
  const bool attend = a.attend && a.ouverte == staff;
  a.ouverte = nullptr;
  a.attend = false;
  if (!attend) return;
  // Drawn under the background's clip, with its pen; the walk's pen, colour
  // and clip are its own again afterwards.
  PenState pen;
  GetPenState(&pen);
  RGBColor encre;
  GetForeColor(&encre);
  RgnHandle avant = NewRgn();
  GetClip(avant);
  SetClip(a.clip);
  FixeEpaisseurCouleur(1, a.epaisseur, 288, a.couleur);
  TraceLignesCordes(staff, a);
  SetClip(avant);
  DisposeRgn(avant);
  // The saved clip is freed here. A clip that a close never reaches is freed by the next
  // OuvreLignesTablature.
  DisposeRgn(a.clip);
  a.clip = nullptr;
  SetPenState(&pen);
  RGBForeColor(&encre);
  a.trous.clear();
}
