/*
 * Implements the Gregorian chant staff type, whose slot functions InitPorteeGregorien installs in
 * the staff's vector table so the generic drawing and conversion code reaches them. Pitches become
 * heights by diatonic step, measured from the note the clef takes as base at a given tick, at half
 * a line spacing per step; the ribbon-to-pitch slot inverts this in C major. Drawing groups
 * consecutive notes into neumes through ExtraitNeumeRuban and AfficheNeume, and draws each run of
 * shown rests as one division stroke. Bar drawing adds clef and key changes made of squares, plus
 * a guide mark, and the karaoke column builder gives one column per neume. The small helpers read
 * staff geometry and colours with fallbacks when the stored value is unset.
 */
#include "stafftypes/PorteeGregorien.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "model/Alterations.h"
#include "model/CvtTemps.h"
#include "model/ModeAffichage.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/QRVPOBJ.h"
#include "model/QrvLiaison.h"
#include "model/Ruban.h"
#include "model/Signe.h"
#include "model/TabEltMesure.h"
#include "model/Tonalite.h"
#include "model/TonaliteMaths.h"
#include "notation/BarresMesure.h"
#include "notation/FormesCorps.h"
#include "notation/ServicesNotation.h"
#include "notation/TaillesPortee.h"
#include "platform/QuickDraw.h"
#include "sound/ServicesSon.h"
#include "stafftypes/CellulesKaraoke.h"
#include "stafftypes/Neumes.h"
#include "stafftypes/PorteeQuarvel.h"
#include "system/ContexteDessin.h"
#include "system/Couleurs.h"
#include "system/DonneesModeGraphique.h"
#include "system/PortLayer.h"
#include "system/Resolution.h"
#include "system/Strings.h"
#include "text/Fontes.h"

namespace {

// Reads slot n of the graphic-mode data; the staff background uses it for the line thickness.
int16_t Mg(int n) { return etatDonneesModeGraphique().GModeGraphique.slot[n]; }

// The degree (C = 0 .. B = 6) of each semitone of the octave.
constexpr int8_t kDemiTon2NoteStd[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};

// The diatonic step of a pitch: degree + 7 per octave.
int32_t Pas(int32_t pitch) {
  // o is the floor of pitch/12 for negative pitches too, so the table index stays in 0..11: pitch
  // -1 gives o = -((11 + 1) / 12) = -1, index 11, degree 6 and step 6 - 7 = -1.
  const int32_t o = pitch >= 0 ? pitch / 12 : -((11 - pitch) / 12);
  // Pitch 14 gives o = 1, index 2, degree 1 and step 8.
  return kDemiTon2NoteStd[pitch - 12 * o] + 7 * o;
}

// A spacing of zero or less falls back to 6 pixels; the ribbon spacing below uses the same
// fallback.
float Il(Portee** staff) { return (*staff)->interligne > 0.0f ? (*staff)->interligne : 6.0f; }
float IlRuban(Portee** staff) { return (*staff)->interligneRuban > 0.0f ? (*staff)->interligneRuban : 6.0f; }
// The bottom line's y is the staff rectangle's top plus the stored offset.
float BasY(Portee** staff) { return float(int32_t((*staff)->rect.top) + (*staff)->decalageLigneBas); }
// A unit size of zero or less is read as 72.
int16_t Unite(Portee** staff) { return (*staff)->aspect.tailleUnite > 0 ? int16_t((*staff)->aspect.tailleUnite) : 72; }
// A colour below 1 means unset, so the staff falls back to colour 1.
int16_t CouleurPortee(Portee** staff) { return (*staff)->couleur >= 1 ? (*staff)->couleur : int16_t(1); }
int16_t CouleurNotes(Portee** staff) {
  const Portee& p = **staff;
  // Grey mode overrides every other colour choice for notes with colour 247.
  if (p.modeGrise == 1) return 247;
  if (p.couleurNotes >= 1) return p.couleurNotes;
  return CouleurPortee(staff);
}
int16_t CouleurSigne(Portee** staff, const Signe& s) {
  // A sign's own colour is used only when it is set and the staff is not in grey mode.
  return s.couleur >= 1 && (*staff)->modeGrise != 1 ? int16_t(s.couleur) : CouleurNotes(staff);
}

// Returns the tie id of note i as a source, or as a destination below; the other staff found is
// dropped, and the callers treat a zero result as no tie.
uint32_t SourceLiaison(Portee** staff, int32_t i) {
  Portee** other = nullptr;
  return GetLiaisonSourceNote(staff, i, &other, 0);
}
uint32_t DestLiaison(Portee** staff, int32_t i) {
  Portee** other = nullptr;
  return GetLiaisonDestNote(staff, i, &other, 0);
}

void Trait(int32_t x, int32_t y1, int32_t y2) {
  // Coordinates are saturated to 16 bits because the QuickDraw calls take short values.
  MoveTo(Sature16(x), Sature16(y1));
  LineTo(Sature16(x), Sature16(y2));
}

void Carre(float left, float top, float side) {
  // QuickDraw Rect order is top, left, bottom, right; this fills a square of the given side whose
  // corner is (left, top), with each edge rounded.
  const Rect r{Sature16(std::lround(top)), Sature16(std::lround(left)), Sature16(std::lround(top + side)),
               Sature16(std::lround(left + side))};
  PaintRect(&r);
}

// ---- Slots.

void InitPorteeGregorienSlot(Portee** staff) {
  const ContexteDessin dc = ContexteDessinRequete();
  // The size setup draws into a temporary port; the caller's port is put back afterwards.
  CGrafPtr avant = SetPortTemporaire();
  InitTaillePortee(dc, staff);
  TextFontMusicale(staff, Unite(staff));
  (*staff)->largeurCle = Sature16(dc.Zoom(59));
  SetPort(reinterpret_cast<GrafPtr>(avant));
}

// The screen (or ribbon) y of a sign: no stem direction on this staff.
int16_t NoteEnY(const ContexteDessin& dc, Portee** staff, int32_t tick, int32_t index, const Signe* note,
                uint8_t* flags, bool ruban) {
  // Returns 0 when the staff or note is missing. Otherwise flags gets 2 for a rest, or the low
  // three bits of the accidental to show for a note.
  if (!staff || !note) return 0;
  const Portee& p = **staff;
  const float il = ruban ? IlRuban(staff) : Il(staff);
  const float bas = ruban ? float(int64_t(p.aireRuban.top) + p.decalageLigneBasRuban) : BasY(staff);
  uint8_t f;
  float y;
  if (note->kind < 0) {
    f = 2;
    const int32_t dy = note->decalageSilence;
    // A rest sits two spacings above the bottom line, moved up by its stored offset, which is
    // zoomed differently on the ribbon and on screen.
    y = bas - 2.0f * il - float(ruban ? (p.partition ? ZoomRuban(p.partition, dy) : dy) : dc.Zoom(dy));
  } else {
    int16_t ligne = 0;
    uint8_t montre = kAlterationAucune;
    // ligne receives the note's diatonic position, and montre the accidental to show.
    CalcPosAlterationFnNote(staff, note, &ligne, &montre, index, tick);
    f = uint8_t(montre & 7);
    const int32_t base = Pas(CvtTempsEnNoteDeBase(staff, tick));
    // Each step is half a spacing, and a higher step gives a smaller y: with base 23, ligne 25 and
    // spacing 6, y = bas - 6.
    y = bas + il * 0.5f * float(base - ligne);
  }
  if (flags) *flags = f;
  // Only NaN compares unequal to itself; such a y gives 0, and any other y is clamped into the
  // 16-bit range.
  if (!(y == y)) return 0;
  return int16_t(std::clamp(y, -32768.0f, 32767.0f));
}

int16_t VectNote2EcrGregorien(Portee** staff, int32_t tick, int32_t index, const Signe* note, uint8_t* flags) {
  const ContexteDessin dc = ContexteDessinRequete();
  return NoteEnY(dc, staff, tick, index, note, flags, false);
}
int16_t VectNote2RubanGregorien(Portee** staff, int32_t tick, int32_t index, const Signe* note, uint8_t* flags) {
  const ContexteDessin dc = ContexteDessinRequete();
  return NoteEnY(dc, staff, tick, index, note, flags, true);
}

// The pitch at a ribbon y, in C major.
int16_t VectRuban2NoteGregorien(Portee** staff, int32_t tick, int32_t y, int16_t* note) {
  // Inverts the ribbon height: with ribbon spacing 6, a y six pixels above the bottom line gives
  // dy = -6, so pas = base + 2. The int conversion truncates toward zero, and a negative step is
  // raised to 0.
  if (!staff || !note) return 0;
  const Portee& p = **staff;
  const int32_t base = Pas(CvtTempsEnNoteDeBase(staff, tick));
  const float dy = float(int64_t(y) - p.aireRuban.top - p.decalageLigneBasRuban);
  int32_t pas = int32_t(dy / (-0.5f * IlRuban(staff)) + float(base));
  if (pas < 0) pas = 0;
  Tonalite doMajeur;
  CvtTonaliteStdEnTonalite(0, 1, &doMajeur);
  int16_t pitch = 0;
  // The step is turned into a pitch with no accidental in C major, and then narrowed to 8 bits
  // before being stored.
  CalcNoteFnPosAlteration(staff, int16_t(std::min<int32_t>(pas, INT16_MAX)), tick, kAlterationAucune, &doMajeur,
                          &pitch);
  *note = int16_t(int8_t(pitch));
  // Always reports success once both pointers are present.
  return 1;
}

void TraceFondPorteeGregorien(const ContexteDessin&, Portee** staff, const Rect* staffRect, int16_t, const Rect* clip,
                              int32_t, uint8_t) {
  if (!staff || !staffRect) return;
  Rect zone = *staffRect;
  // With a clip rectangle, only the overlap is drawn, and nothing is drawn if the two do not meet.
  if (clip && !SectRect(staffRect, clip, &zone)) return;
  const int16_t brut = Mg(kSlotEpaisseurLignePortee);
  const float il = Il(staff);
  // The thickness scales the raw slot value by the destination resolution over 288: at 72 dpi with
  // a raw value of 4, it is 1 pixel.
  const float epaisseur = float(GetDpiDest()) * float(brut) / 288.0f;
  // The walk starts five spacings below the bottom line's y and moves up one spacing per line
  // number; only the lines the staff shows are drawn.
  float y = BasY(staff) + 5.0f * il;
  for (int16_t n = kPremiereLignePortee; n <= kDerniereLignePortee; n++, y -= il)
    if (IsAfficheLignePortee(staff, n))
      TraceLigneHorizontale(staff, zone.left, y, Sature16(int32_t(zone.right) - zone.left), epaisseur, float(brut),
                            CouleurPortee(staff));
  PenNormal();
  ForeColor(blackColor);
}

void VectTraceArmatureGregorien(const ContexteDessin& dc, Portee** staff, const Rect* rect, const Rect*, int32_t tick,
                                uint8_t) {
  if (!staff || !rect) return;
  Partition** score = (*staff)->partition;
  const int16_t bar = score ? CvtTempsEnMesure(score, tick) : int16_t(0);
  Tonalite previous, key;
  Clef clef;
  // The previous bar's key is passed along so the key drawing can show what changed; for bar 0 it
  // asks for bar -1.
  CvtMesureEnTonalite(staff, int16_t(bar - 1), &previous);
  CvtMesureEnTonalite(staff, bar, &key);
  CvtMesureEnClef(staff, bar, &clef);
  TraceTonaliteArmatureGregorien(staff, &previous, &key, &clef, Sature16(int32_t(rect->left) + dc.Zoom(5)),
                                 Sature16(dc.Zoom(Unite(staff)) / 6), 1, 1);
  TextSize(0);
  TextFont(GetStdFont());
  ForeColor(blackColor);
}

// A division made of `n` rests at x.
void TraceDivision(const ContexteDessin& dc, Portee** staff, int32_t x, int32_t n) {
  const int32_t il = int32_t(Il(staff));
  // y0 is three spacings above the bottom line; with spacing 6, n = 1 draws a stroke from y0 - 3
  // to y0 + 3, n = 2 from y0 + 3 to y0 + 15, and n = 3 from y0 to y0 + 18.
  const int32_t y0 = int32_t(BasY(staff)) - 3 * il;
  PenSize(1, 1);
  switch (n) {
    case 1: Trait(x, y0 - il / 2, y0 - il / 2 + il); break;
    case 2: Trait(x, y0 + il / 2, y0 + il / 2 + 2 * il); break;
    case 3: Trait(x, y0, y0 + 3 * il); break;
    // Four or more rests draw two full strokes, 4 zoomed pixels apart.
    default: Trait(x, y0, y0 + 3 * il); Trait(x + dc.Zoom(4), y0, y0 + 3 * il);
  }
}

int32_t VectTraceNotesGregorien(const ContexteDessin& dc, Portee** staff, int16_t x, uint16_t xRef, Signe* signs,
                                int32_t, int32_t index, int32_t count, int16_t bar, int16_t, uint8_t) {
  // Always returns an index past `index`, so the caller's loop moves forward even on bad input.
  if (!staff || !signs) return index + 1;
  Partition** score = (*staff)->partition;
  if (!score || !(*score)->document || index < 0 || index >= count) return index + 1;
  if (signs[index].kind > 0) {
    // A note of another bar is passed over without being drawn.
    if (CvtTempsEnMesure(score, CvtIndexNoteEnTemps(staff, index)) != bar) return index + 1;
    Neume neume;
    // Takes the neume starting at index and returns the first sign after it, which is returned
    // below as the next sign to draw.
    const int32_t suivant =
        ExtraitNeumeRuban(staff, signs, index, count, CvtIndexNoteEnPixelRuban(staff, index), &neume);
    AfficheNeume(dc, staff, &neume, int16_t(xRef), bar, &CvtAireRubanEnAireEcranNeume);
    PenNormal();
    ForeColor(blackColor);
    return suivant;
  }
  // A run of rests: its shown rests make one division.
  int32_t j = index, n = 0;
  // The run covers every sign of kind zero or less up to the next note; only rests not flagged
  // hidden are counted.
  for (; j < count && signs[j].kind <= 0; j++)
    if (signs[j].kind == kSigneSilence && !(signs[j].flags & kSigneCache)) n++;
  // A run with no shown rest draws nothing but is still skipped as a whole.
  if (n == 0) return j;
  const Signe dernier = signs[j - 1];
  int32_t xs = x;
  // The stroke stands halfway back toward the previous sign's screen x.
  if (index > 0) xs -= (CvtIndexNoteEnPixelEcran(staff, index) - CvtIndexNoteEnPixelEcran(staff, index - 1)) / 2;
  SetForeColor(CouleurSigne(staff, dernier));
  TraceDivision(dc, staff, xs, n);
  PenNormal();
  ForeColor(blackColor);
  return j;
}

// A guide mark before x at the height of the note the bar starts with (past
// a tie chain running into it).
void TraceGuide(const ContexteDessin& dc, Portee** staff, Partition** score, int16_t bar, int16_t x) {
  int32_t n = 0;
  const Signe* s = GetSignesPortee(staff, &n);
  if (!s || n <= 0) return;
  const int32_t t0 = CvtMesureEnTemps(score, bar);
  const int32_t duree = s[n - 1].duree;
  const int64_t fin = int64_t(CvtIndexNoteEnTemps(staff, n - 1)) + duree;
  if (t0 > fin) return;
  const int32_t cible = CvtTempsEnIndexNote(staff, t0);
  // The sign array is read again after the time conversion, as in the other places that follow a
  // conversion.
  s = GetSignesPortee(staff, &n);
  if (cible < 0 || cible >= n) return;
  int32_t j = cible;
  while (j > 0 && !SourceLiaison(staff, j) && s[j - 1].kind >= 0 && !DestLiaison(staff, j - 1)) j--;
  int32_t i = cible;
  // When the walk stopped on a tie source, the chain is followed forward to the note whose
  // destination id matches; i ends one past it, on the first note after the chain.
  if (j < cible && SourceLiaison(staff, j)) {
    const uint32_t id = SourceLiaison(staff, j);
    for (i = j; i < n && s[i].kind >= 0;) {
      const uint32_t dest = DestLiaison(staff, i);
      i++;
      if (dest == id) break;
    }
  }
  // Only a note, with kind above zero, gets a guide.
  if (i >= n || s[i].kind <= 0) return;
  const Portee& p = **staff;
  const float basRuban = float(int64_t(p.aireRuban.top) + p.decalageLigneBasRuban);
  const float yr = float(CvtIndexNoteEnPosRubanLin(staff, i));
  // The ribbon distance above the ribbon's bottom line is rescaled to staff spacing: 24 ribbon
  // pixels at ribbon spacing 12 and staff spacing 6 become 12 pixels above the bottom line.
  const int32_t y = int32_t(BasY(staff) - std::round((basRuban - yr) * Il(staff) / IlRuban(staff)));
  SetForeColor(CouleurSigne(staff, GetSignesPortee(staff, &n)[i]));
  // The mark is a small block ending at x, with a stem from its bottom rising one spacing.
  const Rect r{Sature16(y - dc.Zoom(2)), Sature16(int32_t(x) - dc.Zoom(4)), Sature16(y + dc.Zoom(2)), x};
  PaintRect(&r);
  PenSize(std::max<int16_t>(1, CvtTaillePlumeZoom(2, 72)), 1);
  Trait(int32_t(x) - dc.Zoom(2), r.bottom, int32_t(float(r.bottom) - Il(staff)));
  PenSize(1, 1);
}

int16_t TraceBarreMesureGregorien(const ContexteDessin& dc, Portee** staff, int16_t bar, int16_t x, int16_t, uint8_t,
                                  uint8_t option) {
  // Every path returns x unchanged, so this bar drawing takes no width.
  if (!staff) return x;
  Partition** score = (*staff)->partition;
  if (!score || bar < 0 || bar >= (*score)->nbMesures) return x;
  Handle table = GetTabEltMesureEcran(score);
  const int32_t rows = table ? GetNbLignesTabElt(table) : 0;
  // A bar beyond the screen table gets a zeroed row, so it has neither a pagination mark nor a
  // guide.
  const TabEltMesure row = bar < rows ? GetLignesTabElt(table)[bar] : TabEltMesure{};
  // The courtesy signs after a system: the bar opens no line there.
  const bool signesSeuls = SignesSeuls(option);
  const uint32_t vis =
      CvtMesureEnVisible(staff, bar) & ~(option == kBarreSignesSeulsSansCle ? uint32_t(kVisibleClef) : 0u);
  const bool fond = CvtMesureEnFondVisible(staff, bar);
  // At a page-layout mark, and when not drawing courtesy signs only,
  // CalculeTonaliteCleAfficheMesure decides which of clef and key to show.
  const bool change = row.marquePagination && !signesSeuls && fond;
  if (vis || change) {
    const int16_t couleurCle = CvtMesureEnCouleurClef(staff, bar);
    SetForeColor(couleurCle >= 1 ? couleurCle : CouleurPortee(staff));
    const int16_t extra = Sature16(dc.Zoom(Unite(staff)) / 6);
    Tonalite key, previous;
    Clef clef;
    if (change) {
      bool keyShown = false, clefShown = false;
      CalculeTonaliteCleAfficheMesure(staff, bar, &key, &previous, &keyShown, &clef, &clefShown);
      TraceTonaliteArmatureGregorien(staff, &previous, &key, &clef, Sature16(int32_t(x) + dc.Zoom(2)), extra,
                                     clefShown ? 1 : 0, keyShown ? 1 : 0);
    } else if (vis & (kVisibleClef | kVisibleArmure)) {
      CvtMesureEnTonalite(staff, int16_t(bar - 1), &previous);
      CvtMesureEnTonalite(staff, bar, &key);
      CvtMesureEnClef(staff, bar, &clef);
      TraceTonaliteArmatureGregorien(staff, &previous, &key, &clef, Sature16(int32_t(x) + dc.Zoom(2)), extra,
                                     (vis & kVisibleClef) ? 1 : 0, (vis & kVisibleArmure) ? 1 : 0);
    }
    SetForeColor(CouleurPortee(staff));
  }
  // The fourth break flag of a bar asks for a guide mark.
  if (bar > 0 && row.sautQuatrieme) TraceGuide(dc, staff, score, bar, x);
  // The bar number is drawn at the staff's stored top y for bars.
  if ((*staff)->flagNumeroMesure && !signesSeuls) AfficheNumeroMesure(dc, staff, x, bar, (*staff)->yBarreHaut);
  PenNormal();
  ForeColor(blackColor);
  return x;
}

// Fills both menu slots, so this staff adds no menu entries and handles no menu options.
void MenuVide() {}

int16_t VectCvtIndexNoteEnAireRubanGregorien(Portee** staff, int32_t index, BigRect* out) {
  if (!staff || !out) return 0;
  int32_t n = 0;
  const Signe* s = GetSignesPortee(staff, &n);
  // Rests, with kind below zero, and indices out of range have no square and return 0.
  if (!s || index < 0 || index >= n || s[index].kind < 0) return 0;
  // Neumes are rebuilt from the start of the one holding index until the note's square is found.
  for (int32_t k = DebutNeume(staff, index); k <= index;) {
    Neume neume;
    s = GetSignesPortee(staff, &n);
    const int32_t suivant = ExtraitNeumeRuban(staff, s, k, n, CvtIndexNoteEnPixelRuban(staff, k), &neume);
    for (int16_t e = 0; e < neume.nb; e++)
      if (neume.elements[e].index == index) {
        const int32_t o = (*staff)->aireRuban.top;
        const BigRect& c = neume.elements[e].carre;
        *out = BigRect{c.left, c.right, c.top + o, c.bottom + o};
        return 1;
      }
    // Stops once the next neume starts past index, so a note missing from its neume returns 0.
    if (suivant > index) break;
    k = suivant;
  }
  return 0;
}

}  // namespace

// Returns the x after the drawn signs. For example, with x = 10 and spacing 6, the square side s
// is 4.2, x0 is 14, and the key starts at 22.
int16_t TraceTonaliteArmatureGregorien(Portee** staff, const Tonalite* previous, const Tonalite* key, const Clef* clef,
                                       int16_t x, int16_t extra, uint8_t drawClef, uint8_t drawKey) {
  if (!staff || !clef) return x;
  int16_t apres = x;
  if (drawClef) {
    const float il = Il(staff);
    // The square side is 0.7 of a spacing, rounded to hundredths.
    const float s = std::round(0.7f * il * 100.0f) / 100.0f;
    TextFontMusicale(staff, Unite(staff));
    const float x0 = float(int32_t(float(x) + s));
    // The clef's line offset raises the reference point by whole spacings above the bottom line.
    float y = BasY(staff) - float(clef->decalageLigne) * il;
    // The Fa clef is made of three squares; the Ut clef, below, is two squares joined by a
    // vertical stroke on their left edge.
    if (clef->type == kClefFa) {
      y -= 3.0f * il;
      Carre(x0 + s / 2.0f, y - il, s);
      Carre(x0 - s / 2.0f, y - s / 2.0f, s);
      Carre(x0 + s / 2.0f, y + il - s, s);
    } else if (clef->type == kClefUt) {
      y -= 2.0f * il;
      const float xl = x0 - s / 2.0f;
      Carre(xl, y - il, s);
      Carre(xl, y + il - s, s);
      PenSize(std::max<int16_t>(1, CvtTaillePlumeZoom(4, 288)), 1);
      Trait(int32_t(xl), int32_t(y - il), int32_t(y + il));
      PenSize(1, 1);
    }
    apres = Sature16(int32_t(x0 + 2.0f * s));
  }
  // The key is drawn only when asked for and present; otherwise the x after the clef is returned.
  if (drawKey && key) return TraceTonalite(staff, previous, key, clef, apres, extra);
  return apres;
}

// Makes one column per neume whose first note starts inside the bar, with x positions relative to
// the bar start, and returns the count, at most kMaxTaquetsMesure.
int16_t GregorienCalculeTableauTaquetKaraokeMesure(TaquetKaraoke* columns, Portee** staff, int16_t bar,
                                                   uint8_t withPixels, uint8_t withTimes) {
  if (!columns || !staff || bar < 0) return 0;
  Partition** score = (*staff)->partition;
  int32_t count = 0;
  const Signe* s = GetSignesPortee(staff, &count);
  if (!score || !s || count <= 0) return 0;
  const int32_t t0 = CvtMesureEnTemps(score, bar);
  const int32_t t1 = CvtMesureEnTemps(score, bar + 1);
  int32_t originR = 0, originE = 0;
  if (withPixels) {
    originR = CvtTempsEnPixelRuban(score, t0);
    originE = CvtTempsEnPixelEcran(score, t0);
  }
  int16_t n = 0;
  int32_t j = CvtTempsEnIndexNote(staff, t0);
  if (j < 0) return 0;
  // Starts at the beginning of the neume holding the bar's first note, so a neume that began in
  // the previous bar is walked over but gets no column.
  j = DebutNeume(staff, j);
  while (j < count && n < kMaxTaquetsMesure) {
    if (CvtIndexNoteEnTemps(staff, j) >= t1) break;
    s = GetSignesPortee(staff, &count);
    // Rests and signs of kind zero take no column.
    if (s[j].kind <= 0) {
      j++;
      continue;
    }
    Neume neume;
    const int32_t suivant = ExtraitNotesNeume(staff, s, j, count, &neume);
    if (neume.premier >= 0) {
      const int32_t t = CvtIndexNoteEnTemps(staff, neume.premier);
      if (t >= t0 && t < t1) {
        TaquetKaraoke& c = columns[n++];
        std::memset(&c, 0, sizeof c);
        if (withPixels) {
          c.xRuban = uint16_t(CvtIndexNoteEnPixelRuban(staff, neume.premier) - originR);
          c.xEcran = uint16_t(CvtIndexNoteEnPixelEcran(staff, neume.premier) - originE);
        }
        if (withTimes) c.temps = t - t0;
        c.type = kTaquetNote;
      }
    }
    j = suivant;
  }
  if (n > 0 && withPixels) {
    const int32_t utileR = CvtMesureEnTailleUtileMesureRuban(score, bar);
    const int32_t utileE = CvtMesureEnTailleUtileMesureEcran(score, bar);
    for (int16_t k = 0; k < n; k++) {
      // Each column runs to the next column's x, and the last to the bar's useful width.
      columns[k].largeurRuban = uint16_t((k + 1 < n ? columns[k + 1].xRuban : utileR) - columns[k].xRuban);
      columns[k].largeurEcran = uint16_t((k + 1 < n ? columns[k + 1].xEcran : utileE) - columns[k].xEcran);
    }
  }
  return n;
}

void InitPorteeGregorien(Portee** staff) {
  Portee* p = *staff;
  p->type = kTypePorteeGregorien;
  VecteursPortee& v = p->vecteurs;
  // The table is cleared first, so every slot not set below keeps its default-constructed value.
  v = VecteursPortee{};
  v.vect_init_portee = &InitPorteeGregorienSlot;
  v.vect_trace_fond_portee = &TraceFondPorteeGregorien;
  v.vect_trace_armature = &VectTraceArmatureGregorien;
  v.vect_Note2Ecr = &VectNote2EcrGregorien;
  v.vect_Note2Ruban = &VectNote2RubanGregorien;
  v.vect_Ruban2Note = &VectRuban2NoteGregorien;
  v.vect_trace_notes = &VectTraceNotesGregorien;
  v.vect_trace_barre_mesure = &TraceBarreMesureGregorien;
  v.vect_installe_menu = &MenuVide;
  v.vect_traite_option_menu = &MenuVide;
  v.CvtIndexNoteEnAireRuban = &VectCvtIndexNoteEnAireRubanGregorien;
  p->flagAffichage = 1;
  p->codeMiseEnPage1 = 3;
  p->codeMiseEnPage2 = 3;
  // Notes are never cut at bar lines on this staff.
  p->sansDecoupeMesure = 1;
  // Every aspect byte and every line flag is set to 1.
  std::memset(p->aspect.octets1, 1, sizeof p->aspect.octets1);
  std::memset(p->aspect.flagsLignes, 1, sizeof p->aspect.flagsLignes);
  // The singing voice is set up only where the singing engine is present
  // (never in a preview), as the document reader does for a staff without
  // voice data.
  if (IsLyrastel()) InitChantConfigPortee(staff);
  SetStyleCellulesKaraoke(staff, 1, 1);
  CalculeHauteurCelluleLigneTexte(staff, 1);
}
