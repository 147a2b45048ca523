#include "stafftypes/PorteeQuarvel.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "model/Alterations.h"
#include "model/CvtTemps.h"
#include "model/PartGroups.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/QRVPOBJ.h"
#include "model/QrvLiaison.h"
#include "model/Ruban.h"
#include "model/Signe.h"
#include "model/TabEltMesure.h"
#include "model/TempsJoue.h"
#include "model/Tonalite.h"
#include "model/TonaliteMaths.h"
#include "notation/BarresMesure.h"
#include "notation/DecalagesAccord.h"
#include "notation/FormesCorps.h"
#include "notation/NotesPortee.h"
#include "notation/TaillesPortee.h"
#include "notation/ValeursNotes.h"
#include "platform/QuickDraw.h"
#include "stafftypes/Tablature.h"
#include "system/ContexteDessin.h"
#include "system/Couleurs.h"
#include "system/DonneesModeGraphique.h"
#include "system/PortLayer.h"
#include "system/Resolution.h"
#include "text/Fontes.h"

namespace {

// Words of the graphic mode read here: thicknesses in 1/288 inch, spaces in
// 72-dpi units.
enum : int {
  kMGEpaisseurBarre = 12,
  kMGEspaceAvantCle = 18,
  kMGEspaceAvantArmure = 19,
  kMGEspaceApresArmure = 20,
  kMGEspaceAvantSignature = 21,
  kMGEspaceApresSignature = 22,
  kMGEspaceAlterationsArmure = 23,
  kMGEspaceApresBecarres = 24,
  kMGEpaisseurLignePortee = 54,
  kMGEpaisseurLigneDebut = 55,
};

int16_t Mg(int n) { return etatDonneesModeGraphique().GModeGraphique.slot[n]; }

// The degree (C = 0 .. B = 6) of each semitone of the octave.
constexpr int8_t kDemiTon2NoteStd[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
// Sharps F C G D A E B and flats B E A D G C F, as degrees.
constexpr int8_t kOrdreDiese[7] = {3, 0, 4, 1, 5, 2, 6};
constexpr int8_t kOrdreBemol[7] = {6, 2, 5, 1, 4, 0, 3};

constexpr uint8_t kGlypheDiese = 35, kGlypheBemol = 98, kGlypheBecarre = 110, kGlypheDoubleDiese = 220,
                  kGlypheDoubleBemol = 186;
constexpr uint8_t kGlypheCleSol = 38, kGlypheCleFa = 63, kGlypheCleUt = 66, kGlypheCleNeutre = 47;

int16_t S16(int64_t v) { return int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }
int16_t S16f(float v) {
  if (!(v == v)) return 0;
  return int16_t(std::clamp(v, -32768.0f, 32767.0f));
}

float Il(Portee** staff) { return (*staff)->interligne > 0.0f ? (*staff)->interligne : 6.0f; }
float BasY(Portee** staff) { return float(int32_t((*staff)->rect.top) + (*staff)->decalageLigneBas); }
int16_t Unite(Portee** staff) { return (*staff)->aspect.tailleUnite > 0 ? int16_t((*staff)->aspect.tailleUnite) : 72; }

// The diatonic step of a pitch: degree + 7 per octave (octaves from pitch 0).
int32_t Pas(int32_t pitch) {
  const int32_t o = pitch >= 0 ? pitch / 12 : -((11 - pitch) / 12);
  return kDemiTon2NoteStd[pitch - 12 * o] + 7 * o;
}

// The staff colour (black below 1).
int16_t CouleurPortee(Portee** staff) { return (*staff)->couleur >= 1 ? (*staff)->couleur : int16_t(1); }

void DrawGlyphe(int16_t x, int16_t y, uint8_t code) {
  MoveTo(x, y);
  DrawCharMusical(code);
}

// The steps above the bottom line of the seven flats (or sharps) in their
// order for a clef's bottom-line pitch.
void PositionsAlterations(int32_t basePitch, uint32_t clefType, bool bemols, int32_t out[7]) {
  const int32_t b = kDemiTon2NoteStd[((basePitch % 12) + 12) % 12];
  const int32_t haut = clefType == kClefSol ? 9 : clefType == kClefFa ? 7 : 8;
  const int8_t* ordre = bemols ? kOrdreBemol : kOrdreDiese;
  int32_t depart = 3;
  while (depart > -3 && ordre[0] - b + 7 * depart > 8) depart--;
  int32_t octave[2] = {depart, depart + 1};
  for (int k = 0; k < 7; k++) {
    int32_t& o = octave[k & 1];
    int32_t pas = ordre[k] - b + 7 * o;
    if (pas > haut) {
      o--;
      pas -= 7;
    } else if (pas < -1) {
      o++;
      pas += 7;
    }
    out[k] = pas;
  }
}

// The advance each key sign adds to the graphic mode's spacing: what the
// clef and key widths count, so that the time signature and the first note
// are not drawn over a long key.
int16_t ExtraArmure(const ContexteDessin& dc, Portee** staff) { return S16(dc.Zoom(Unite(staff)) / 12); }

int16_t YPas(Portee** staff, int32_t pas) { return S16f(BasY(staff) - 0.5f * Il(staff) * float(pas)); }

// The clef record of a standard treble clef for staves drawn without their own.
Clef CleEtTonaliteNeutres(Tonalite* key) {
  Clef c;
  CvtTypeClefEnClefStandard(1, &c);
  CvtTonaliteStdEnTonalite(0, 1, key);
  return c;
}

// Staff line positions the line-shown flags cover.
constexpr int kNbPositions = kDerniereLignePortee - kPremiereLignePortee + 1;

}  // namespace

int16_t TraceTonalite(const ContexteDessin& dc, Portee** staff, const Tonalite* previous, const Tonalite* key,
                      const Clef* clef, int16_t x, int16_t extra) {
  if (!staff || !key || !clef) return x;
  const int32_t avance = dc.Zoom(Mg(kMGEspaceAlterationsArmure)) + extra;
  int32_t cx = int32_t(x) + dc.Zoom(Mg(kMGEspaceAvantArmure));
  int32_t posB[7], posD[7];
  const int32_t base = clef->noteDeBase;
  PositionsAlterations(base, clef->type, true, posB);
  PositionsAlterations(base, clef->type, false, posD);
  bool dessine = false;
  // Sign families: 1 sharps (sharp, double sharp), 3 flats (flat, double flat).
  auto famille = [](uint8_t a) -> int { return a == 1 || a == 4 ? 1 : a == 3 || a == 5 ? 3 : 0; };
  if (previous && key->styleAnnulation != 0) {
    bool becarre = false;
    const bool tous = key->styleAnnulation == 2;
    for (int k = 0; k < 7; k++) {
      const int d = kOrdreBemol[k];
      const int f = famille(key->alterations[d]);
      if (famille(previous->alterations[d]) == 3 && f != 3 && (f != 1 || tous)) {
        DrawGlyphe(S16(cx), YPas(staff, posB[k]), kGlypheBecarre);
        cx += avance;
        becarre = true;
      }
    }
    for (int k = 0; k < 7; k++) {
      const int d = kOrdreDiese[k];
      const int f = famille(key->alterations[d]);
      if (famille(previous->alterations[d]) == 1 && f != 1 && (f != 3 || tous)) {
        DrawGlyphe(S16(cx), YPas(staff, posD[k]), kGlypheBecarre);
        cx += avance;
        becarre = true;
      }
    }
    if (becarre) {
      cx += dc.Zoom(Mg(kMGEspaceApresBecarres));
      dessine = true;
    }
  }
  // One sign at its degree's place among the flats or the sharps; a double
  // flat, wider than the advance, adds its extra width. A degree the key
  // lists without a sharp or a flat shows its natural where its sharp would
  // stand (the pipes' G).
  auto signe = [&](int d) {
    const uint8_t a = key->alterations[d];
    const int f = famille(a);
    if (!f) {
      int k = 0;
      while (k < 6 && kOrdreDiese[k] != d) k++;
      DrawGlyphe(S16(cx), YPas(staff, posD[k]), kGlypheBecarre);
      cx += avance;
      dessine = true;
      return;
    }
    const int8_t* ordre = f == 3 ? kOrdreBemol : kOrdreDiese;
    int k = 0;
    while (k < 6 && ordre[k] != d) k++;
    const uint8_t glyphe = a == 1   ? kGlypheDiese
                           : a == 3 ? kGlypheBemol
                           : a == 4 ? kGlypheDoubleDiese
                                    : kGlypheDoubleBemol;
    DrawGlyphe(S16(cx), YPas(staff, f == 3 ? posB[k] : posD[k]), glyphe);
    cx += avance + (a == 5 ? LargeurSupDoubleBemol() : 0);
    dessine = true;
  };
  if (key->ordre[0]) {
    // The order the file writes.
    for (int k = 0; k < 7 && key->ordre[k]; k++)
      if (key->ordre[k] >= 1 && key->ordre[k] <= 7) signe(key->ordre[k] - 1);
  } else {
    for (int k = 0; k < 7; k++)
      if (famille(key->alterations[kOrdreBemol[k]]) == 3) signe(kOrdreBemol[k]);
    for (int k = 0; k < 7; k++)
      if (famille(key->alterations[kOrdreDiese[k]]) == 1) signe(kOrdreDiese[k]);
  }
  return dessine ? S16(cx + dc.Zoom(Mg(kMGEspaceApresArmure))) : x;
}
int16_t TraceTonalite(Portee** staff, const Tonalite* previous, const Tonalite* key, const Clef* clef, int16_t x,
                      int16_t extra) {
  return TraceTonalite(ContexteDessinRequete(), staff, previous, key, clef, x, extra);
}

int16_t TraceTonaliteArmature(const ContexteDessin& dc, Portee** staff, const Tonalite* previous, const Tonalite* key,
                              const Clef* clef, int16_t x, int16_t extra, uint8_t drawClef, uint8_t drawKey) {
  if (!staff || !clef) return x;
  const float il = Il(staff), bas = BasY(staff);
  const int16_t unite = Unite(staff);
  if ((*staff)->type == kTypePorteeBatterieStd) {
    // Drums on a standard staff: the neutral clef, two heavy bars over the
    // middle two spaces, no key.
    MoveTo(x, S16f(bas));
    if (!drawClef) return S16(int32_t(x) + dc.Zoom(4));
    const float barre = std::max(0.35f * il, 1.0f), gauche = float(x) + float(dc.Zoom(2));
    const int16_t haut = S16f(bas - 3.0f * il), dessous = S16f(bas - il + 1.0f);
    for (int k = 0; k < 2; k++) {
      const float g = gauche + float(k) * 2.0f * barre;
      Rect r{haut, S16f(g), dessous, S16f(g + barre)};
      PaintRect(&r);
    }
    return S16(std::max(int32_t(x) + dc.Zoom(6), int32_t(gauche + 3.0f * barre) + dc.Zoom(2)));
  }
  int32_t cx = x;
  if (clef->cachee) drawClef = 0;
  if (drawClef) {
    float y = bas - float(clef->decalageLigne) * il;
    // A clef change within a line is drawn at three quarters of the size.
    const float f = (clef->type == kClefUt ? 0.92f : 1.0f) * (drawClef == kCleChangement ? kTailleCleChangement : 1.0f);
    const int16_t taille = S16f(float(unite) * f);
    // A changed clef keeps clear of the bar line before it, as a key does;
    // the room of a full clef that the spacing keeps holds it.
    if (drawClef == kCleChangement) cx += dc.Zoom(2);
    TextFontMusicale(staff, taille);
    uint8_t glyphe = kGlypheCleNeutre;
    float hautExt = 0.0f, basExt = 0.0f;
    switch (clef->type) {
      case kClefSol:
        glyphe = kGlypheCleSol;
        hautExt = 5.0f;
        basExt = -1.5f;
        break;
      case kClefFa:
        glyphe = kGlypheCleFa;
        hautExt = 4.0f;
        basExt = 1.0f;
        break;
      case kClefUt:
        glyphe = kGlypheCleUt;
        hautExt = 4.0f;
        break;
      default: break;
    }
    // A smaller C clef keeps the line it names: the glyph's middle, two
    // spaces over its origin at the line's size, comes down with the size.
    if (drawClef == kCleChangement && clef->type == kClefUt) y -= (1.0f - kTailleCleChangement) * 2.0f * il;
    int16_t yc = S16f(y);
    if (clef->type == kClefFa) yc = S16(int32_t(yc) + int32_t((float(dc.Zoom(taille)) * 0.09f - il) * 3.0f + 0.5f));
    DrawGlyphe(S16(cx), yc, glyphe);
    const int8_t octave = clef->decalageOctave;
    if (octave != 0 && octave >= -2 && octave <= 2) {
      const float u = float(unite) * f / 72.0f;
      const float ligne = float(clef->decalageLigne) * il;
      const float markHaut = bas - std::max(ligne + hautExt * f * il, 4.0f * il);
      const float markBas = bas - std::min(ligne + basExt * f * il, 0.0f);
      const bool quinze = octave == 2 || octave == -2;
      const int16_t mx = S16(cx + dc.Zoom(int32_t(quinze ? 4.0f * u : 6.0f * u)));
      const int16_t my = octave > 0 ? S16f(markHaut - float(dc.Zoom(int32_t(5.0f * u))))
                                    : S16f(float(dc.Zoom(int32_t(11.0f * u))) + markBas);
      MoveTo(mx, my);
      if (quinze) {
        DrawCharMusical(193);
        DrawCharMusical(176);
      } else {
        DrawCharMusical(165);
      }
    }
    // The whole advance: a key drawn closer touches the clef's curl. The
    // room is the one the spacing keeps: a treble clef's at the line's size
    // (a C clef is drawn a little smaller in it), at its own for a change.
    if (drawClef != kCleChangement) TextFontMusicale(staff, unite);
    cx += CharWidthCaractereMusical(kGlypheCleSol);
  }
  if (drawKey && key) {
    // Clear of the bar line when no clef stands before it.
    if (!drawClef) cx += dc.Zoom(2) + ExtraArmure(dc, staff) / 2;
    TextFontMusicale(staff, unite);
    if (drawClef) {
      // Clear of the clef too: at small sizes the clef's advance ends at its
      // ink, and a flat on the middle line would touch its curl.
      const int32_t apresCle = cx + ExtraArmure(dc, staff) / 2;
      const int16_t fin = TraceTonalite(dc, staff, previous, key, clef, S16(apresCle), extra);
      if (fin != S16(apresCle)) cx = fin;
    } else {
      cx = TraceTonalite(dc, staff, previous, key, clef, S16(cx), extra);
    }
  }
  return S16(cx);
}
int16_t TraceTonaliteArmature(Portee** staff, const Tonalite* previous, const Tonalite* key, const Clef* clef,
                              int16_t x, int16_t extra, uint8_t drawClef, uint8_t drawKey) {
  return TraceTonaliteArmature(ContexteDessinRequete(), staff, previous, key, clef, x, extra, drawClef, drawKey);
}

int16_t TraceDivisionTemps(const ContexteDessin& dc, Portee** staff, int16_t x, int16_t y, int32_t rightLimit,
                           const DivisionTemporelle* division) {
  if (!staff || !division) return x;
  FractionsSignature f;
  const bool symbole = CvtDivisionTemporelleEnFractions(division, &f) == 1;
  TextFontMusicale(staff, Unite(staff));
  int32_t cx = int32_t(x) + dc.Zoom(Mg(kMGEspaceAvantSignature));
  const int32_t w = LargeurFractionsSignature(dc, f);
  const int32_t apres = dc.Zoom(Mg(kMGEspaceApresSignature));
  if (rightLimit != kSansLimiteDroite && cx < rightLimit) cx = rightLimit - (apres + w);
  if (symbole) {
    MoveTo(S16(cx), y);
    DrawTextMusical(f.haut[0]);
    return S16(cx + apres);
  }
  const int32_t il = int32_t(Il(staff));
  for (int k = 0; k < f.nombre && k < kTermesDivision; k++) {
    if (k > 0) {
      // Fractions of their own beat types are joined on the middle line.
      MoveTo(S16(cx + dc.Zoom(1)), y);
      DrawTextMusical("+");
      cx += TextWidthCaractereMusical("+") + 2 * dc.Zoom(1);
    }
    const int32_t lh = TextWidthCaractereMusical(f.haut[k]), lb = TextWidthCaractereMusical(f.bas[k]);
    const int32_t c = cx + std::max(lh, lb) / 2;
    // A single number stands on the middle of the staff.
    MoveTo(S16(c - lh / 2), S16(f.bas[k][0] ? int32_t(y) - il : int32_t(y)));
    DrawTextMusical(f.haut[k]);
    if (f.bas[k][0]) {
      MoveTo(S16(c - lb / 2), S16(int32_t(y) + il + dc.Zoom(1)));
      DrawTextMusical(f.bas[k]);
    }
    cx += std::max(lh, lb);
  }
  return S16(cx + apres);
}
int16_t TraceDivisionTemps(Portee** staff, int16_t x, int16_t y, int32_t rightLimit,
                           const DivisionTemporelle* division) {
  return TraceDivisionTemps(ContexteDessinRequete(), staff, x, y, rightLimit, division);
}

// ---- The slots.

void InitPorteeStd(Portee** staff) {
  const ContexteDessin dc = ContexteDessinRequete();
  CGrafPtr avant = SetPortTemporaire();
  InitTaillePortee(dc, staff);
  TextFontMusicale(staff, Unite(staff));
  (*staff)->largeurCle = S16(dc.Zoom(59));
  SetPort(reinterpret_cast<GrafPtr>(avant));
}

namespace {

// The screen (or ribbon) y of a note or sign.
int16_t NoteEnY(Portee** staff, int32_t tick, int32_t index, const Signe* note, uint8_t* flags, bool ruban) {
  if (!staff || !note) return 0;
  const Portee& p = **staff;
  const float il = ruban ? (p.interligneRuban > 0.0f ? p.interligneRuban : 6.0f) : Il(staff);
  const float bas = ruban ? float(int64_t(p.aireRuban.top) + p.decalageLigneBasRuban) : BasY(staff);
  // The bar is looked up once for the clef and the key.
  const int16_t bar = p.partition ? CvtTempsEnMesure(p.partition, tick) : int16_t(0);
  const int32_t baseStep = Pas(CvtMesureEnNoteDeBase(staff, tick < 0 ? int16_t(-1) : bar));
  uint8_t f = 0;
  float y;
  if (note->kind < 0) {
    f = 2;
    y = bas - (note->kind == kSigneSpecial ? il : 2.0f * il);
    // The offset counts thirds of a staff step (six to an interline) and so
    // follows the staff's size: a rest moved two interlines off the middle
    // stays on a line on a smaller or larger staff too.
    y -= float(note->decalageSilence) * il / 6.0f;
  } else {
    int16_t ligne = 0;
    uint8_t montre = kAlterationAucune;
    CalcPosAlterationFnNoteMesure(staff, note, &ligne, &montre, index, tick, bar);
    f = uint8_t(montre & 7);
    const bool bas4 = ligne - baseStep >= 4;
    if ((note->flags & kSigneQueueEnBas) || (*staff)->modeQueues == 1 || ((*staff)->modeQueues == 0 && bas4)) f |= 128;
    if (!ruban) f |= uint8_t(note->octet5 & 0x10);
    y = bas - il * 0.5f * float(ligne - baseStep);
  }
  if (flags) *flags = f;
  return S16f(y);
}

}  // namespace

int16_t VectNoteToEcrCleSol(Portee** staff, int32_t tick, int32_t index, const Signe* note, uint8_t* flags) {
  return NoteEnY(staff, tick, index, note, flags, false);
}
int16_t VectNoteToRubanCleSol(Portee** staff, int32_t tick, int32_t index, const Signe* note, uint8_t* flags) {
  return NoteEnY(staff, tick, index, note, flags, true);
}
int16_t VectRuban2NoteCleSol(Portee**, int32_t, int32_t, int16_t*) { return 0; }

void TraceFondPorteeQuarvel(const ContexteDessin& dc, Portee** staff, const Rect* staffRect, int16_t, const Rect* clip,
                            int32_t, uint8_t startLine) {
  if (!staff || !staffRect) return;
  Rect zone = *staffRect;
  if (clip && !SectRect(staffRect, clip, &zone)) return;
  FixeEpaisseurCouleur(Mg(kMGEpaisseurLignePortee), Mg(kMGEpaisseurLignePortee), 288, CouleurPortee(staff));
  const float il = Il(staff);
  float y = BasY(staff) + 5.0f * il + (0.5f - float(GetLastPnSizeV())) * 0.5f;
  const float epaisseur = float(GetDpiDest()) * float(Mg(kMGEpaisseurLignePortee)) / 288.0f;
  for (int k = 0; k < kNbPositions; k++, y -= il)
    if ((*staff)->aspect.afficheLigne[k])
      TraceLigneHorizontale(staff, zone.left, y, S16(int32_t(zone.right) - zone.left - 1), epaisseur,
                            float(Mg(kMGEpaisseurLignePortee)), CouleurPortee(staff));
  // A tablature under the staff draws its lines; a tablature staff draws
  // them itself before this background.
  if (Tablature** t = GetTablature(staff); t && (*staff)->type != kTypePorteeTablature && (*t)->vecteurs.TraceFond)
    (*t)->vecteurs.TraceFond(dc, staff, staffRect, &zone, S16(int32_t((*staff)->rect.top) + (*t)->ligneBaseZoom),
                             startLine && (*staff)->debutLigne);
  if (startLine && Mg(kMGEpaisseurLigneDebut) != 0 && (*staff)->debutLigne) {
    FixeEpaisseurCouleur(Mg(kMGEpaisseurLigneDebut), 1, 288, CouleurPortee(staff));
    MoveTo(staffRect->left, (*staff)->yBarreHaut);
    LineTo(staffRect->left, (*staff)->yBarreBas);
  }
  PenNormal();
  ForeColor(blackColor);
}

static void TraceArmature(const ContexteDessin& dc, Portee** staff, const Rect* rect, int32_t tick, uint8_t withTime,
                          bool neutre) {
  if (!staff || !rect) return;
  Partition** score = (*staff)->partition;
  const int16_t bar = score ? CvtTempsEnMesure(score, tick) : int16_t(0);
  Tonalite key;
  Clef clef;
  if (neutre) {
    clef = CleEtTonaliteNeutres(&key);
    SetForeColor(CouleurPortee(staff));
  } else {
    CvtMesureEnTonalite(staff, bar, &key);
    CvtMesureEnClef(staff, bar, &clef);
  }
  const int16_t extra = ExtraArmure(dc, staff);
  int16_t x =
      TraceTonaliteArmature(dc, staff, nullptr, &key, &clef, S16(int32_t(rect->left) + dc.Zoom(5)), extra, 1, 1);
  if (withTime && !neutre && score) {
    DivisionTemporelle d;
    SignaturePortee(score, staff, bar, &d);
    x = TraceDivisionTemps(dc, staff, x, S16f(BasY(staff) - 2.0f * Il(staff)), kSansLimiteDroite, &d);
  }
  if (Tablature** t = GetTablature(staff); t && (*t)->vecteurs.TraceArmature)
    (*t)->vecteurs.TraceArmature(dc, staff, rect, tick, S16(int32_t((*staff)->rect.top) + (*t)->ligneBaseZoom),
                                 withTime);
  TextSize(0);
  TextFont(GetStdFont());
  ForeColor(blackColor);
}

void VectTraceArmatureStd(const ContexteDessin& dc, Portee** staff, const Rect* rect, const Rect*, int32_t tick,
                          uint8_t withTime) {
  TraceArmature(dc, staff, rect, tick, withTime, false);
}
static void VectTraceArmatureBatterieStd(const ContexteDessin& dc, Portee** staff, const Rect* rect, const Rect*,
                                         int32_t tick, uint8_t) {
  TraceArmature(dc, staff, rect, tick, 0, true);
}

int32_t VectTraceNotesStd(const ContexteDessin&, Portee** staff, int16_t x, uint16_t xRef, Signe* signs, int32_t,
                          int32_t first, int32_t count, int16_t bar, int16_t graceIndex, uint8_t proportional) {
  return TraceNotes(staff, x, xRef, signs, first, count, bar, 1, graceIndex, proportional, 0, nullptr);
}

int16_t VectCvtIndexNoteEnAireRubanStd(Portee** staff, int32_t index, BigRect* out) {
  if (!staff || !out) return 0;
  int32_t n = 0;
  Signe* s = GetSignesPortee(staff, &n);
  if (!s || index < 0 || index >= n) return 0;
  const Signe note = s[index];
  Partition** score = (*staff)->partition;
  const int32_t x = CvtIndexNoteEnPixelRubanSelonSensCorps(staff, index);
  const int32_t y = CvtIndexNoteEnPosRubanLin(staff, index);
  const int32_t w = (*staff)->largeurNoteRuban;
  const float r = (*staff)->interligneRuban > 0.0f ? (*staff)->interligneRuban : 6.0f;
  if (note.kind >= 0) {
    *out = BigRect{x, x + w, int32_t(float(y) - 1.0f - r / 3.0f), int32_t(float(y) + 2.0f + r / 3.0f)};
  } else if (note.kind == kSigneRepeteDeuxMesures && score) {
    const int32_t t = CvtIndexNoteEnTemps(staff, index);
    const int32_t cx = CvtMesureEnPixelRubanDebutMesure(score, CvtTempsEnMesure(score, t) + 1);
    *out = BigRect{cx - w, cx + w, int32_t(float(y) - 2.0f * r), y};
  } else if (note.kind == kSigneSpecial) {
    *out = BigRect{x, x + 2 * w, int32_t(float(y) - 2.0f * r), y};
  } else {
    const int32_t z = score ? ZoomRuban(score, 1) : 1;
    BigRect b{x, x + w, int32_t(float(y) - r - float(z)), int32_t(float(y) + r + float(z))};
    const int32_t d = note.duree;
    const int pas = d >= 20160 ? 0 : d >= 10080 ? 1 : d >= 5040 ? 2 : d >= 2520 ? 3 : 4;
    for (int k = 0; k < pas; k++) {
      b.top = int32_t(float(b.top) - r);
      b.right += w / 3;
    }
    *out = b;
  }
  return 1;
}

bool OuvreSystemeSuivant(const ContexteDessin& dc, Portee** staff, int16_t bar, int16_t x) {
  if (!staff || !(*staff)->partition) return false;
  Handle table = GetTabEltMesureEcran((*staff)->partition);
  if (!table || bar < 0 || bar >= GetNbLignesTabElt(table) || !GetLignesTabElt(table)[bar].marquePagination)
    return false;
  return int32_t(x) >= int32_t((*staff)->rect.right) - dc.Zoom(1);
}
bool OuvreSystemeSuivant(Portee** staff, int16_t bar, int16_t x) {
  return OuvreSystemeSuivant(ContexteDessinRequete(), staff, bar, x);
}

PassageRuptures PassageRupturesBarre(Portee** staff, int16_t bar, int16_t x) {
  if (OuvreSystemeSuivant(staff, bar, x)) return kRupturesFinSysteme;
  if (!staff || !(*staff)->partition || bar <= 0) return kRupturesToutes;
  Handle table = GetTabEltMesureEcran((*staff)->partition);
  if (!table || bar >= GetNbLignesTabElt(table) || !GetLignesTabElt(table)[bar].marquePagination)
    return kRupturesToutes;
  return kRupturesDebutSysteme;
}

namespace {

// A staff that shows a clef change at the bar, drawn by this staff type.
bool MontreChangementCle(Portee** staff, int16_t bar) {
  if (!staff || !*staff || !(*staff)->affichee ||
      (*staff)->vecteurs.vect_trace_barre_mesure != &TraceBarreMesureQuarvel)
    return false;
  const int16_t i = CvtNumMesureEnIndxTabTonalite(staff, bar);
  if (i < 0) return false;
  int32_t n = 0;
  const EltTabTonalite* t = GetEltsTabTonalite(staff, &n);
  return t && i < n && (t[i].visible & kVisibleClef);
}

}  // namespace

int32_t LargeurCleAvantBarre(const ContexteDessin& dc, Partition** score, int16_t bar) {
  if (!score || !(*score)->portees || bar <= 0 || bar >= (*score)->nbMesures) return 0;
  int32_t r = 0;
  for (int16_t k = 0; k < (*score)->nbPortees; k++) {
    Portee** staff = (*score)->portees[k];
    if (!MontreChangementCle(staff, bar)) continue;
    // The room the small clef takes: the wider of the treble and the bass
    // clef (whose dots stand out), a space before it and one before the line.
    TextFontMusicale(staff, S16f(float(Unite(staff)) * kTailleCleChangement));
    const int32_t cle =
        std::max<int32_t>(CharWidthCaractereMusical(kGlypheCleSol), CharWidthCaractereMusical(kGlypheCleFa));
    r = std::max<int32_t>(r, dc.Zoom(2) + cle + dc.Zoom(3));
  }
  return r;
}
int32_t LargeurCleAvantBarre(Partition** score, int16_t bar) {
  return LargeurCleAvantBarre(ContexteDessinRequete(), score, bar);
}

bool BarreApresCleRappel(Portee** staff, int16_t bar) {
  if (!staff || !*staff || (*staff)->vecteurs.vect_trace_barre_mesure != &TraceBarreMesureQuarvel) return false;
  Partition** score = (*staff)->partition;
  Handle table = score ? GetTabEltMesureEcran(score) : nullptr;
  if (!table || bar <= 0 || bar >= GetNbLignesTabElt(table)) return false;
  const TabEltMesure& row = GetLignesTabElt(table)[bar];
  return row.marquePagination && row.largeurRappelFinSysteme > 0 && LargeurCleAvantBarre(score, bar) > 0;
}

int16_t TraceBarreMesureQuarvel(const ContexteDessin& dc, Portee** staff, int16_t bar, int16_t x, int16_t,
                                uint8_t drawLine, uint8_t option) {
  if (!staff) return x;
  return TraceBarreMesureNotation(dc, staff, bar, x, drawLine, option,
                                  LignesBarre{(*staff)->yBarreHaut, (*staff)->yBarreBas});
}

int16_t TraceBarreMesureNotation(const ContexteDessin& dc, Portee** staff, int16_t bar, int16_t x, uint8_t drawLine,
                                 uint8_t option, LignesBarre lignes) {
  if (!staff) return x;
  Partition** score = (*staff)->partition;
  if (!score) return 0;
  // Only the first staff of a merged group draws.
  const int16_t i = (*staff)->index;
  if (i > 0 && i < (*score)->nbPortees && (*score)->portees && (*(*score)->portees[i - 1])->fusionneAvecSuivante)
    return x;
  Handle table = GetTabEltMesureEcran(score);
  if (!table) return 0;
  const int32_t rows = GetNbLignesTabElt(table);
  const int16_t nbMesures = (*score)->nbMesures;
  int16_t hx = x;
  // Where the bar line stands: after the small clef of a clef change within
  // a system, on every staff alike so that lines joining staves stay whole.
  int16_t xBarre = x;
  // The courtesy signs after a system: the bar opens no line there.
  const bool signesSeuls = SignesSeuls(option);
  const bool ouvre = !signesSeuls && OuvreSystemeSuivant(dc, staff, bar, x);
  if (ouvre && option != kBarreApresCleRappel && BarreApresCleRappel(staff, bar)) {
    // The system ends with a courtesy clef: the system's closing line and
    // repeats follow it, in the courtesy area.
    return x;
  }
  if (bar >= 0 && bar < nbMesures && !ouvre) {
    TabEltMesure row = bar < rows ? GetLignesTabElt(table)[bar] : TabEltMesure{};
    if (signesSeuls) {
      // The signs follow each other from x: what the row keeps for a line's
      // start and for the bar's header stays in the system.
      row.marquePagination = 0;
      row.largeurCleArmure = 0;
      row.largeurRupture = 0;
    }
    // Only a bar with a header (or the courtesy signs after a system) can
    // hold a clef change: the others are not searched; none is shown in the
    // courtesy signs when the setup asks for no courtesy clefs.
    const bool entete = row.largeurCleArmure > 0 || row.largeurRappelFinSysteme > 0;
    const bool sansCle = option == kBarreSignesSeulsSansCle;
    const int32_t avantBarre = row.marquePagination || !entete || sansCle ? 0 : LargeurCleAvantBarre(dc, score, bar);
    xBarre = S16(int32_t(x) + avantBarre);
    hx = S16(int32_t(xBarre) + (bar < rows ? row.largeurRupture : 0));
    const int16_t couleurCle = CvtMesureEnCouleurClef(staff, bar);
    SetForeColor(couleurCle >= 1 ? couleurCle : CouleurPortee(staff));
    const uint32_t vis = CvtMesureEnVisible(staff, bar) & ~(sansCle ? uint32_t(kVisibleClef) : 0u);
    // SEAM(notation): marks hooked on the key and clef entry of a bar are
    // drawn with the mark drawing.
    const int16_t extra = ExtraArmure(dc, staff);
    const int16_t avantCle = S16(dc.Zoom(Mg(kMGEspaceAvantCle)));
    if (row.marquePagination && CvtMesureEnFondVisible(staff, bar)) {
      Tonalite key, previous;
      Clef clef;
      bool keyShown = false, clefShown = false;
      CalculeTonaliteCleAfficheMesure(staff, bar, &key, &previous, &keyShown, &clef, &clefShown);
      if (AnnulationDansRappel(score, bar)) previous = key;
      hx = TraceTonaliteArmature(dc, staff, &previous, &key, &clef, S16(int32_t(hx) + avantCle), extra,
                                 clefShown ? 1 : 0, keyShown ? 1 : 0);
    } else if (vis & (kVisibleClef | kVisibleArmure)) {
      Tonalite key, previous;
      Clef clef;
      GetPrevTonaliteVisible(staff, int16_t(bar - 1), &previous);
      CvtMesureEnTonalite(staff, bar, &key);
      CvtMesureEnClef(staff, bar, &clef);
      // A clef change stands smaller before the bar line, as engravers set
      // it; the key and the meter follow the line.
      if ((vis & kVisibleClef) && avantBarre > 0) {
        TraceTonaliteArmature(dc, staff, &previous, &key, &clef, x, extra, kCleChangement, 0);
        if (vis & kVisibleArmure) hx = TraceTonaliteArmature(dc, staff, &previous, &key, &clef, hx, extra, 0, 1);
      } else {
        hx = TraceTonaliteArmature(dc, staff, &previous, &key, &clef,
                                   S16(int32_t(hx) + ((vis & kVisibleClef) ? avantCle : 0)), extra,
                                   (vis & kVisibleClef) ? kCleChangement : 0, (vis & kVisibleArmure) ? 1 : 0);
      }
    }
    if (vis & kVisibleSignature) {
      DivisionTemporelle d;
      SignaturePortee(score, staff, bar, &d);
      const int32_t limite = int32_t(x) + (bar < rows ? row.largeurRupture + row.largeurCleArmure : 0);
      hx = TraceDivisionTemps(dc, staff, hx, S16f(BasY(staff) - 2.0f * Il(staff)),
                              bar < rows ? limite : kSansLimiteDroite, &d);
    }
    if (Tablature** t = GetTablature(staff);
        (bar == 0 || row.marquePagination) && t && !(*staff)->enteteTablature && (*t)->vecteurs.TraceArmature) {
      // Each system's tablature opens with its header (the TAB clef).
      const Rect r{(*staff)->rect.top, x, (*staff)->rect.bottom, (*staff)->rect.right};
      (*t)->vecteurs.TraceArmature(dc, staff, &r, bar == 0 ? 0 : CvtMesureEnTemps(score, bar),
                                   S16(int32_t((*staff)->rect.top) + (*t)->ligneBaseZoom),
                                   bar == 0 && (vis & kVisibleSignature) ? 1 : 0);
    }
    // A number stands over its bar's start: never at or past the staff's
    // end, where the walk of a line's last bar lines may pass the bars of the
    // next line (clipped away, but their numbers would stand there).
    if ((*staff)->flagNumeroMesure && !signesSeuls && int32_t(xBarre) < int32_t((*staff)->rect.right) - dc.Zoom(1))
      AfficheNumeroMesure(dc, staff, xBarre, bar, lignes.haut);
    ForeColor(blackColor);
  }
  if (signesSeuls) return bar < 0 ? x : hx;
  // The bar line.
  int16_t propre = 0;
  const bool rupture = AfficheRuptures(dc, score, staff, bar, xBarre, S16f(BasY(staff)), false, &propre,
                                       PassageRupturesBarre(staff, bar, x), lignes);
  const bool dedans = bar >= 0 && bar < nbMesures;
  // The line closing the last bar stands at the score's end.
  const bool fin = bar == nbMesures && bar > 0;
  // A bar cut from the one before continues it: no plain line between them.
  const bool coupee = bar >= 1 && bar - 1 < rows && GetLignesTabElt(table)[bar - 1].continueLigneSuivante;
  bool candidat = rupture ? (dedans && !propre && drawLine && coupee) : drawLine != 0;
  if (candidat && Mg(kMGEpaisseurBarre) != 0 && !(*staff)->cacheBarresMesure &&
      ((*staff)->lignesTraversantes || ((dedans || fin) && !coupee)) &&
      (CvtMesureEnFondVisible(staff, int16_t(bar - 1)) || CvtMesureEnFondVisible(staff, bar))) {
    FixeEpaisseurCouleur(Mg(kMGEpaisseurBarre), 1, 288, CouleurPortee(staff));
    // Over a tablature band the line stops at the staff's bottom line: the
    // band draws its own over its strings.
    int16_t bas = lignes.bas;
    CoupureBarreMesureTablature(staff, &bas, nullptr);
    MoveTo(xBarre, lignes.haut);
    LineTo(xBarre, bas);
    PenNormal();
    ForeColor(blackColor);
    if (Tablature** t = GetTablature(staff); t && (*t)->vecteurs.TraceBarre)
      (*t)->vecteurs.TraceBarre(dc, staff, bar, xBarre, 0, 0);
  }
  if (drawLine) TraceBarreMesureLigneTextes(dc, staff, xBarre);
  return bar < 0 ? x : hx;
}

void InitPorteeQuarvel(Portee** staff) {
  Portee* p = *staff;
  p->type = kTypePorteeStandard;
  VecteursPortee& v = p->vecteurs;
  v.vect_Note2Ecr = &VectNoteToEcrCleSol;
  v.vect_Note2Ruban = &VectNoteToRubanCleSol;
  v.HauteurRuban2Note = &VectRuban2NoteCleSol;
  v.vect_Ruban2Note = &VectRuban2NoteCleSol;
  v.vect_trace_fond_portee = &TraceFondPorteeQuarvel;
  v.vect_trace_armature = &VectTraceArmatureStd;
  v.vect_trace_notes = &VectTraceNotesStd;
  v.vect_init_portee = &InitPorteeStd;
  v.vect_trace_barre_mesure = &TraceBarreMesureQuarvel;
  v.CvtIndexNoteEnAireRuban = &VectCvtIndexNoteEnAireRubanStd;
  p->flagGrilleAccord = 1;
  p->codeMiseEnPage1 = 4;
  p->codeMiseEnPage2 = 4;
  p->flagAffichage = 1;
}

void InitPorteeBatterieStd(Portee** staff) {
  InitPorteeQuarvel(staff);
  Portee* p = *staff;
  p->type = kTypePorteeBatterieStd;
  p->vecteurs.HauteurRuban2Note = nullptr;
  p->vecteurs.vect_trace_armature = &VectTraceArmatureBatterieStd;
  p->flagGrilleAccord = 0;
}

namespace {
// A signed number as "%hd" writes it, without the cost of a formatted print:
// the layout asks for a time signature's figures once per bar and staff.
char* EcritNombre(char* out, int16_t v) {
  char* fin = std::to_chars(out, out + 7, int(v)).ptr;
  *fin = 0;
  return fin;
}
}  // namespace

int16_t CvtDivisionTemporelleEnString(const DivisionTemporelle* division, char* top, char* bottom) {
  top[0] = bottom[0] = 0;
  if (!division) return 0;
  const DivisionTemporelle& d = *division;
  // The written signature is the meter the music states; the numerator and
  // denominator are the bar's own length, which a pickup or a bar cut at a
  // clef change makes irregular. A bar without written parts shows its length.
  const bool ecrite = d.partieAdditive1 >= 1;
  const int16_t num = ecrite ? d.partieAdditive1 : d.numerateur;
  const int16_t num2 = ecrite ? d.partieAdditive2 : 0;
  // A written beat type of -1 is a single-number signature.
  const int16_t den = !ecrite || d.denominateurAdditif == 0 ? d.denominateur : d.denominateurAdditif;
  if (ecrite && d.termes[0]) {
    // A meter of more terms than two: every term written, over the shared
    // beat type, or the first fraction when each term has its own.
    const bool propres = d.denominateursTermes[0] != 0;
    char* p = top;
    for (int k = 0; k < kTermesDivision && d.termes[k]; k++) {
      if (k > 0) *p++ = '+';
      p = EcritNombre(p, d.termes[k]);
      if (propres) break;
    }
    const int16_t b = propres ? int16_t(d.denominateursTermes[0]) : den;
    if (b >= 1) EcritNombre(bottom, b);
    return 0;
  }
  if (d.octet1 && num2 <= 0 && num == den && (num == 2 || num == 4)) {
    top[0] = num == 2 ? 'C' : 'c';
    top[1] = 0;
    return 1;
  }
  if (den >= 1) EcritNombre(bottom, den);
  // An additive signature shows its two parts.
  if (num2 >= 1 && num >= 1) {
    char* p = EcritNombre(top, num);
    *p++ = '+';
    EcritNombre(p, num2);
  } else if (num > 0) {
    EcritNombre(top, num);
  }
  return 0;
}

int16_t CvtDivisionTemporelleEnFractions(const DivisionTemporelle* division, FractionsSignature* out) {
  if (!out) return 0;
  out->nombre = 1;
  const int16_t r = CvtDivisionTemporelleEnString(division, out->haut[0], out->bas[0]);
  if (!division || division->partieAdditive1 < 1 || !division->termes[0] || !division->denominateursTermes[0]) return r;
  // Each term over its own beat type.
  const DivisionTemporelle& d = *division;
  out->nombre = 0;
  for (int k = 0; k < kTermesDivision && d.termes[k]; k++) {
    EcritNombre(out->haut[k], d.termes[k]);
    EcritNombre(out->bas[k], d.denominateursTermes[k]);
    out->nombre = int16_t(k + 1);
  }
  return 0;
}

int32_t LargeurFractionsSignature(const ContexteDessin& dc, const FractionsSignature& f) {
  int32_t w = 0;
  for (int k = 0; k < f.nombre && k < kTermesDivision; k++)
    w += std::max<int32_t>(TextWidthCaractereMusical(f.haut[k]), TextWidthCaractereMusical(f.bas[k]));
  if (f.nombre > 1) w += (f.nombre - 1) * (int32_t(TextWidthCaractereMusical("+")) + 2 * dc.Zoom(1));
  return w;
}
int32_t LargeurFractionsSignature(const FractionsSignature& f) {
  return LargeurFractionsSignature(ContexteDessinRequete(), f);
}

namespace {

// A chord of the note array: its first and last record and its start tick.
struct AccordQueue {
  int32_t premier, dernier;
  int32_t debut;
};

// Beamed values: shorter than a quarter note once written.
bool Barrable(const Signe& s) {
  if (s.kind < 0) return false;
  NotePossible np{};
  CalculeNotePossible(s.duree, s.duree, nullptr, s.motTuplet, &np, s.kind);
  return np.crochets >= 1;
}

bool Visible(const Signe& s) { return s.kind >= 0 || (s.kind == kSigneSilence && !(s.flags & kSigneCache)); }

// What a head, a stem, a beam or a rest covers on the staff, in half steps
// from the middle line (up positive), while it sounds. A stem or a beam
// stands at its chords' x alone: it meets only the rests that start at one of
// those chords (`instant`: from `debut` up to `fin`, those included).
struct Occupation {
  int32_t debut, fin;
  int32_t bas, haut;
  bool tete;  // a note's ink (else a rest)
  bool instant = false;
};

// The half steps a rest's glyph covers around its place (the middle line
// moved by its offset): a whole rest hangs from the line above, a half rest
// sits on its line, a quarter rest spans six steps (three interlines), and the shorter ones
// reach further down as their hooks add up.
void EtendueSilence(int32_t duree, bool mesureEntiere, int32_t* bas, int32_t* haut) {
  static const struct {
    int32_t duree;
    int8_t bas, haut;
  } kTable[] = {{322560, 0, 4}, {161280, 2, 4}, {80640, 0, 2}, {40320, -6, 6},
                {20160, -3, 3}, {10080, -5, 3}, {5040, -5, 5}, {2520, -7, 5}};
  *bas = -7;
  *haut = 7;
  if (mesureEntiere) duree = 161280;
  for (const auto& e : kTable)
    if (duree >= e.duree) {
      *bas = e.bas;
      *haut = e.haut;
      return;
    }
}

// A rest's place in half steps (its offset counts thirds of a step).
int32_t PasSilence(const Signe& s) { return int32_t(std::lround(float(s.decalageSilence) * 2.0f / 3.0f)); }

// Whether a rest lasts its whole bar from the bar's start (drawn as a whole
// rest whatever the meter).
bool SilenceMesureEntiere(Partition** score, int32_t debut, int32_t duree) {
  const int32_t b = CvtTempsEnMesure(score, debut);
  return b >= 0 && CvtMesureEnTemps(score, b) == debut && CvtMesureEnTemps(score, b + 1) == debut + duree &&
         RemplitSignatureEcrite(score, b, duree);
}

// The rests of a voice in bars it shares move further to their own side
// (`dessous`: down for the second voice and every even one, up for the others) while
// they touch a head of another voice sounding with them, or a rest of a
// voice placed before them: two rests placed at one pitch, or a rest on the
// head of a long note of another voice, no longer print over each other. A
// rest whose place the file states keeps it unless it covers a head of
// another voice: then it moves clear of the heads alone, so that voices'
// rests the file puts at one place still print as one.
template <typename Partage>
void EcarteSilencesVoix(Portee** staff, Portee** tete, int16_t voix, int16_t rang, bool dessous, uint16_t stated,
                        const Partage& partage) {
  Partition** score = (*staff)->partition;
  std::vector<Occupation> autres;
  int32_t plusLongue = 0;
  // Each voice's heads are asked in time order, none changed while they are.
  std::optional<SuiteAlterations> alterations(std::in_place);
  for (int16_t k = 0; k < voix; k++) {
    Portee** autre = GetPorteeIndex(score, int16_t((*tete)->index + k));
    if (!autre || autre == staff) continue;
    int32_t m = 0;
    const Signe* o = GetSignesPortee(autre, &m);
    int64_t t = 0;
    // The stem tips of the beamed run being read, and its first chord's start.
    int32_t debutPoutre = -1, basPoutre = INT32_MAX, hautPoutre = INT32_MIN;
    for (int32_t i = 0; o && i < m; i++) {
      int32_t j = i;
      while (j + 1 < m && (o[j].flags & kSigneAccordSuite)) j++;
      const int32_t debut = int32_t(std::min<int64_t>(t, INT32_MAX));
      int32_t basTetes = INT32_MAX, hautTetes = INT32_MIN;
      bool enBas = false, queue = false, accroche = false;
      for (int32_t r = i; r <= j; r++) {
        const int32_t fin = int32_t(std::min<int64_t>(t + std::max(0, o[r].duree), INT32_MAX));
        if (o[r].kind >= 0 && o[r].taille != 0) {
          Signe copie = o[r];
          int16_t ligne = 0;
          uint8_t montre = kAlterationAucune;
          CalcPosAlterationFnNote(autre, &copie, &ligne, &montre, r, debut);
          o = GetSignesPortee(autre, &m);
          const int32_t pas = 2 * (ligne - (Pas(CvtTempsEnNoteDeBase(autre, debut)) + 4));
          autres.push_back({debut, fin, pas - 2, pas + 2, true});
          basTetes = std::min(basTetes, pas);
          hautTetes = std::max(hautTetes, pas);
          enBas = (o[r].flags & kSigneQueueEnBas) != 0;
          NotePossible np{};
          CalculeNotePossible(o[r].duree, o[r].duree, nullptr, o[r].motTuplet, &np, o[r].kind);
          queue = queue || (np.base > 0 && np.base < kDureeRonde);
          accroche = accroche || (o[r].flags & kSigneAccroche);
        } else if (o[r].kind == kSigneSilence && !(o[r].flags & kSigneCache) && k < rang && fin > debut) {
          int32_t bas, haut;
          EtendueSilence(fin - debut, SilenceMesureEntiere(score, debut, fin - debut), &bas, &haut);
          autres.push_back({debut, fin, PasSilence(o[r]) + bas, PasSilence(o[r]) + haut, false});
        }
        plusLongue = std::max(plusLongue, fin - debut);
      }
      // The stem: three spaces and a half past the far head, to the middle
      // line at least; a beam joins the tips of its run.
      if (queue && basTetes <= hautTetes) {
        constexpr int32_t kQueue = 14;
        const int32_t bout = enBas ? std::min(basTetes - kQueue, 0) : std::max(hautTetes + kQueue, 0);
        autres.push_back({debut, debut, std::min(bout, basTetes), std::max(bout, hautTetes), true, true});
        if (accroche || debutPoutre >= 0) {
          if (debutPoutre < 0) debutPoutre = debut;
          basPoutre = std::min(basPoutre, bout - 2);
          hautPoutre = std::max(hautPoutre, bout + 2);
          if (!accroche) {
            autres.push_back({debutPoutre, debut, basPoutre, hautPoutre, true, true});
            plusLongue = std::max(plusLongue, debut - debutPoutre + 1);
            debutPoutre = -1, basPoutre = INT32_MAX, hautPoutre = INT32_MIN;
          }
        }
      }
      if (o[j].duree > 0) t += o[j].duree;
      i = j;
    }
  }
  alterations.reset();
  if (autres.empty()) return;
  std::sort(autres.begin(), autres.end(), [](const Occupation& a, const Occupation& b) { return a.debut < b.debut; });
  const int32_t sens = dessous ? -1 : 1;
  int32_t n = 0;
  Signe* s = GetSignesPortee(staff, &n);
  int64_t t = 0;
  for (int32_t i = 0; s && i < n; i++) {
    const int32_t debut = int32_t(std::min<int64_t>(t, INT32_MAX));
    if (!(s[i].flags & kSigneAccordSuite) && s[i].duree > 0) t += s[i].duree;
    if (s[i].kind != kSigneSilence || (s[i].flags & kSigneCache) || s[i].duree <= 0 || !partage(debut)) continue;
    const bool placee = (s[i].flags & stated) != 0;
    const int32_t fin = int32_t(std::min<int64_t>(int64_t(debut) + s[i].duree, INT32_MAX));
    int32_t bas, haut;
    EtendueSilence(s[i].duree, SilenceMesureEntiere(score, debut, s[i].duree), &bas, &haut);
    auto it = std::lower_bound(autres.begin(), autres.end(), debut - plusLongue,
                               [](const Occupation& a, int32_t v) { return a.debut < v; });
    const auto touche = [&](int32_t pas, bool tetes) {
      for (auto j = it; j != autres.end() && j->debut < fin; ++j) {
        const bool ensemble = j->instant ? debut >= j->debut && debut <= j->fin : j->fin > debut;
        // A rest the reader places keeps a quarter of a space from a note's
        // ink; one the file places may touch it.
        const int32_t air = j->tete && !placee ? 1 : 0;
        if (ensemble && (j->tete || !tetes) && pas + bas < j->haut + air && pas + haut > j->bas - air) return true;
      }
      return false;
    };
    // A rest the file places stays where it is put, off the other voices' heads.
    if (placee && !touche(PasSilence(s[i]), true)) continue;
    // Rests move a whole space at a time, as engravers set them.
    const int32_t saut = 4;
    int32_t pas = PasSilence(s[i]);
    for (int essai = 0; essai < 12 && touche(pas, placee); essai++) pas += saut * sens;
    if (pas != PasSilence(s[i]) && !touche(pas, placee))
      s[i].decalageSilence = int8_t(std::clamp(pas * 3 / 2, -126, 126));
  }
}

// A chord of a voice for the seconds between voices: its start, its first
// and last record, its stem side and its heads (staff steps, written values).
struct AccordVoix {
  int32_t debut, premier, dernier;
  bool enBas;
  std::vector<int32_t> pas;
  int32_t base, points;
};

std::vector<AccordVoix> AccordsVoix(Portee** staff) {
  std::vector<AccordVoix> out;
  SuiteAlterations alterations;  // the chords asked in time order, none changed
  int32_t n = 0;
  const Signe* s = GetSignesPortee(staff, &n);
  int64_t t = 0;
  for (int32_t i = 0; s && i < n; i++) {
    int32_t j = i;
    while (j + 1 < n && (s[j].flags & kSigneAccordSuite)) j++;
    const int32_t debut = int32_t(std::min<int64_t>(t, INT32_MAX));
    AccordVoix a{debut, i, j, false, {}, 0, 0};
    for (int32_t k = i; k <= j; k++) {
      if (s[k].kind < 0 || s[k].taille == 0) continue;
      Signe copie = s[k];
      int16_t ligne = 0;
      uint8_t montre = kAlterationAucune;
      CalcPosAlterationFnNote(staff, &copie, &ligne, &montre, k, debut);
      s = GetSignesPortee(staff, &n);
      a.pas.push_back(ligne);
      a.enBas = (s[k].flags & kSigneQueueEnBas) != 0;
      NotePossible np{};
      CalculeNotePossible(s[k].duree, s[k].duree, nullptr, s[k].motTuplet, &np, s[k].kind);
      a.base = np.base;
      a.points = np.points;
    }
    if (!a.pas.empty()) out.push_back(std::move(a));
    t += s[j].duree > 0 ? s[j].duree : 0;
    i = j;
  }
  return out;
}

// Voices merged on one staff whose heads meet a second apart (or at a unison
// whose heads differ in value or dots) at one time: the down-stem chord moves
// a head width right, its stem against the up-stem one, as engravers set
// them; otherwise the two heads print over each other. Equal heads at a
// unison share their place.
// The accidentals that voices starting chords at one time show stand in
// columns of their own: each voice's columns (as the chord drawer sets them)
// move left past those of the voices before it that they would meet.
void ColonnesAlterationsVoix(const std::vector<Portee**>& portees,
                             const std::vector<std::vector<AccordVoix>>& accords) {
  std::vector<std::pair<int32_t, size_t>> debuts;  // (tick, voice) of every chord
  for (size_t a = 0; a < accords.size(); a++)
    for (const AccordVoix& c : accords[a]) debuts.push_back({c.debut, a});
  std::sort(debuts.begin(), debuts.end());
  // The chords are asked in time order; only column offsets change.
  SuiteAlterations alterations;
  const float ecart = float(kEcartMinAlterationsSeizemes) / 16.0f;  // in interlines
  for (size_t i = 0; i < debuts.size();) {
    size_t j = i;
    while (j < debuts.size() && debuts[j].first == debuts[i].first) j++;
    if (j - i >= 2) {
      struct Place {
        int32_t colonne;
        float y;
      };
      std::vector<Place> placees;
      // The accidentals shown so far at this time (step, sign): a voice's
      // note at a unison with one of them shows none of its own.
      std::vector<std::pair<int16_t, uint8_t>> montres;
      for (size_t k = i; k < j; k++) {
        const size_t a = debuts[k].second;
        Portee** staff = portees[a];
        auto it = std::lower_bound(accords[a].begin(), accords[a].end(), debuts[k].first,
                                   [](const AccordVoix& x, int32_t v) { return x.debut < v; });
        if (it == accords[a].end()) continue;
        // The accidentals the chord shows, as the chord drawer finds them.
        std::vector<PosAlteration> table;
        std::vector<std::pair<int16_t, uint8_t>> propres;
        int32_t n = 0;
        for (int32_t r = it->premier; r <= it->dernier; r++) {
          Signe* s = GetSignesPortee(staff, &n);
          if (!s || r >= n) continue;
          s[r].colonnesAlterationsVoix = uint8_t(s[r].colonnesAlterationsVoix & ~kAlterationAutreVoix);
          if (s[r].kind < 0 || s[r].taille == 0 || (s[r].alteration & kAlterationMasquee)) continue;
          Signe copie = s[r];
          int16_t ligne = 0;
          uint8_t montre = kAlterationAucune;
          CalcPosAlterationFnNote(staff, &copie, &ligne, &montre, r, it->debut);
          if ((montre & 7) == kAlterationAucune) continue;
          const std::pair<int16_t, uint8_t> signe{ligne, uint8_t(montre & 7)};
          if (std::find(montres.begin(), montres.end(), signe) != montres.end()) {
            s = GetSignesPortee(staff, &n);
            s[r].colonnesAlterationsVoix |= kAlterationAutreVoix;
            continue;
          }
          propres.push_back(signe);
          table.push_back({0.0f, -0.5f * float(ligne)});
        }
        montres.insert(montres.end(), propres.begin(), propres.end());
        if (table.empty()) continue;
        std::vector<float> ys;
        for (const PosAlteration& q : table) ys.push_back(q.y);
        EviteChevauchementTableauPosAlteration(table.data(), int32_t(table.size()), 1.0f);
        const float pas = 1.0f + float(kPasColonneAlterationsSeizemes) / 16.0f;
        std::vector<int32_t> colonnes;
        for (const PosAlteration& q : table) colonnes.push_back(int32_t(std::lround(-q.x / pas)));
        int32_t decalage = 0;
        for (bool heurte = true; heurte && decalage < 8;) {
          heurte = false;
          for (size_t q = 0; q < ys.size() && !heurte; q++)
            for (const Place& o : placees)
              if (o.colonne == colonnes[q] + decalage && std::fabs(o.y - ys[q]) <= ecart) heurte = true;
          if (heurte) decalage++;
        }
        for (size_t q = 0; q < ys.size(); q++) placees.push_back({colonnes[q] + decalage, ys[q]});
        if (decalage == 0) continue;
        Signe* s = GetSignesPortee(staff, &n);
        for (int32_t r = it->premier; s && r <= it->dernier && r < n; r++)
          s[r].colonnesAlterationsVoix = uint8_t((s[r].colonnesAlterationsVoix & kAlterationAutreVoix) | decalage);
      }
    }
    i = j;
  }
}

// The written value of a quarter: heads of this value and shorter are black.
constexpr int32_t kBaseNoire = 40320;

void DecaleVoixSecondes(Partition** score) {
  for (int16_t p = 0; p < (*score)->nbPortees; p++) {
    Portee** tete = (*score)->portees[p];
    const int16_t voix = GetNbPorteesFusion(tete);
    if (voix < 2 || CvtPorteeEnPorteeDebutFusion(tete) != tete) continue;
    std::vector<std::vector<AccordVoix>> accords;
    std::vector<Portee**> portees;
    {
      LignesSeules hauteur;  // the heads' lines only
      for (int16_t k = 0; k < voix; k++) {
        Portee** staff = GetPorteeIndex(score, int16_t((*tete)->index + k));
        if (!staff || ((*staff)->type != kTypePorteeStandard && (*staff)->type != kTypePorteeBatterieStd)) continue;
        portees.push_back(staff);
        accords.push_back(AccordsVoix(staff));
      }
    }
    ColonnesAlterationsVoix(portees, accords);
    for (size_t a = 0; a < accords.size(); a++)
      for (const AccordVoix& bas : accords[a]) {
        if (!bas.enBas) continue;
        bool heurte = false;
        std::vector<std::pair<size_t, const AccordVoix*>> hauts;
        for (size_t b = 0; b < accords.size(); b++) {
          if (b == a) continue;
          auto it = std::lower_bound(accords[b].begin(), accords[b].end(), bas.debut,
                                     [](const AccordVoix& x, int32_t v) { return x.debut < v; });
          if (it == accords[b].end() || it->debut != bas.debut || it->enBas) continue;
          hauts.push_back({b, &*it});
          // Black heads of any value share one (an eighth and a quarter);
          // open ones only of the same value.
          const bool memeTete =
              it->points == bas.points && (it->base == bas.base || (it->base <= kBaseNoire && bas.base <= kBaseNoire));
          for (int32_t u : it->pas)
            for (int32_t d : bas.pas)
              if (std::abs(u - d) == 1 || (u == d && !memeTete)) heurte = true;
        }
        if (!heurte) continue;
        int32_t n = 0;
        Signe* s = GetSignesPortee(portees[a], &n);
        for (int32_t i = bas.premier; s && i <= bas.dernier && i < n; i++) s[i].decaleVoix = kVoixDecalee;
        // The up-stem voices' dots move past the moved heads.
        for (const auto& h : hauts) {
          s = GetSignesPortee(portees[h.first], &n);
          for (int32_t i = h.second->premier; s && i <= h.second->dernier && i < n; i++)
            if (s[i].decaleVoix == 0) s[i].decaleVoix = kVoixPointsDecales;
        }
      }
  }
}

}  // namespace

namespace {

// The rests of a staff's voice still to move out of the other voices' way,
// once every voice's stems have their side.
struct SilencesVoix {
  Portee** staff = nullptr;
  Portee** tete = nullptr;
  int16_t voix = 0, rang = 0;
  bool dessous = false;
  std::vector<uint8_t> partagee;  // by bar: another voice writes in it

  void Ecarte(uint16_t stated) const {
    if (partagee.empty()) return;
    Partition** score = (*staff)->partition;
    EcarteSilencesVoix(staff, tete, voix, rang, dessous, stated, [&](int32_t tick) {
      const int32_t b = CvtTempsEnMesure(score, tick);
      return b >= 0 && b < int32_t(partagee.size()) && partagee[size_t(b)];
    });
  }
};

SilencesVoix SensQueues(Portee** staff, uint16_t stated, const std::vector<VoixPortee>* voixPartie) {
  if (!staff || ((*staff)->type != kTypePorteeStandard && (*staff)->type != kTypePorteeBatterieStd)) return {};
  Partition** score = (*staff)->partition;
  int32_t n = 0;
  if (!score || !GetSignesPortee(staff, &n) || n <= 0) return {};

  // Chords in order, with their start ticks.
  std::vector<AccordQueue> accords;
  {
    const Signe* s = GetSignesPortee(staff, &n);
    int64_t t = 0;
    for (int32_t i = 0; i < n; i++) {
      int32_t j = i;
      while (j + 1 < n && (s[j].flags & kSigneAccordSuite)) j++;
      accords.push_back({i, j, int32_t(std::min<int64_t>(t, INT32_MAX))});
      t += s[j].duree > 0 ? s[j].duree : 0;
      i = j;
    }
  }

  // Voices merged onto one staff: where another voice writes in the same
  // bar, the first voice (and every odd one) takes its stems up and the
  // second down, and their rests move out of each other's way. A voice that
  // crosses to another staff of its part for the bar still writes in it.
  const int16_t voix = GetNbPorteesFusion(staff);
  int16_t rang = 0;
  bool dessous = false;  // the side of the voice's stems and rests where others share its bars
  std::vector<uint8_t> partagee;
  Portee** tete = staff;
  if (voix >= 2) {
    tete = CvtPorteeEnPorteeDebutFusion(staff);
    rang = int16_t((*staff)->index - (*tete)->index);
    dessous = rang % 2 == 1;
    // Voices known by their numbers alternate by them: the rank of this
    // staff's voice among the numbers the merged staves write.
    const auto numero = [&](int16_t index) {
      return voixPartie && index >= 0 && index < int16_t(voixPartie->size()) ? (*voixPartie)[size_t(index)].numero : -1;
    };
    int32_t mien = numero((*staff)->index);
    std::vector<int32_t> numeros;
    for (int16_t k = 0; k < voix && mien >= 0; k++) {
      const int32_t autre = numero(int16_t((*tete)->index + k));
      if (autre < 0) mien = -1;
      else numeros.push_back(autre);
    }
    if (mien >= 0) {
      std::sort(numeros.begin(), numeros.end());
      numeros.erase(std::unique(numeros.begin(), numeros.end()), numeros.end());
      dessous = (std::lower_bound(numeros.begin(), numeros.end(), mien) - numeros.begin()) % 2 == 1;
    }
    const int32_t nbMesures = std::max<int32_t>(0, (*score)->nbMesures);
    partagee.assign(size_t(nbMesures) + 1, 0);
    const auto marque = [&](Portee** autre) {
      int32_t m = 0;
      const Signe* o = GetSignesPortee(autre, &m);
      int64_t t = 0;
      for (int32_t i = 0; o && i < m; i++) {
        if (Visible(o[i])) {
          const int32_t b = CvtTempsEnMesure(score, int32_t(std::min<int64_t>(t, INT32_MAX)));
          if (b >= 0 && b < int32_t(partagee.size())) partagee[size_t(b)] = 1;
        }
        if (!(o[i].flags & kSigneAccordSuite) && o[i].duree > 0) t += o[i].duree;
      }
    };
    const int16_t nbPortees = (*score)->nbPortees;
    for (int16_t k = 0; k < voix; k++) {
      const int16_t index = int16_t((*tete)->index + k);
      Portee** autre = GetPorteeIndex(score, index);
      if (!autre || autre == staff) continue;
      marque(autre);
      // A voice at home here shares the bars it writes on another staff.
      if (!voixPartie || index >= int16_t(voixPartie->size()) || !(*voixPartie)[size_t(index)].domicile) continue;
      const int32_t id = (*voixPartie)[size_t(index)].voix;
      for (int16_t j = 0; id >= 0 && j < nbPortees && j < int16_t(voixPartie->size()); j++)
        if (j != index && j != (*staff)->index && (*voixPartie)[size_t(j)].voix == id)
          if (Portee** ailleurs = GetPorteeIndex(score, j)) marque(ailleurs);
    }
  }
  const auto voixPartagee = [&](int32_t tick) {
    if (partagee.empty()) return false;
    const int32_t b = CvtTempsEnMesure(score, tick);
    return b >= 0 && b < int32_t(partagee.size()) && partagee[size_t(b)];
  };

  // Steps of a chord's highest and lowest heads from the middle line: their
  // lines alone, which no accidental in force moves.
  const auto etendue = [&](const AccordQueue& a, int32_t* haut, int32_t* bas) {
    LignesSeules lignes;
    const Signe* s = GetSignesPortee(staff, &n);
    const int32_t milieu = Pas(CvtTempsEnNoteDeBase(staff, a.debut)) + 4;
    for (int32_t i = a.premier; i <= a.dernier; i++) {
      if (s[i].kind < 0) continue;
      Signe copie = s[i];
      int16_t ligne = 0;
      uint8_t montre = kAlterationAucune;
      CalcPosAlterationFnNote(staff, &copie, &ligne, &montre, i, a.debut);
      *haut = std::max(*haut, ligne - milieu);
      *bas = std::min(*bas, ligne - milieu);
    }
  };

  size_t k = 0;
  while (k < accords.size()) {
    // A beamed run shares one direction: the chords joined to the next one
    // by a beam, rests inside the run included.
    size_t fin = k;
    {
      const Signe* s = GetSignesPortee(staff, &n);
      while (fin + 1 < accords.size()) {
        const AccordQueue& a = accords[fin];
        bool joint = false, lien = false;
        for (int32_t i = a.premier; i <= a.dernier; i++) {
          joint = joint || (s[i].flags & kSigneAccroche);
          // A beam link to a note of this staff (a two-note tremolo) holds
          // its notes to one side whatever their values.
          Portee** autre = nullptr;
          lien = lien || (GetLiaisonSourceNote(staff, i, &autre, kLiaisonAccroche) && autre == staff);
          s = GetSignesPortee(staff, &n);
        }
        if (lien && s[accords[fin + 1].premier].kind >= 0) {
          fin++;
          continue;
        }
        if (!joint || !(Barrable(s[a.premier]) || s[a.premier].kind == kSigneSilence)) break;
        const Signe& suivant = s[accords[fin + 1].premier];
        if (!Barrable(suivant) && suivant.kind != kSigneSilence) break;
        fin++;
      }
    }
    int32_t haut = INT32_MIN, bas = INT32_MAX;
    int etat = -1;  // a direction stated in the file for the run: 0 up, 1 down
    for (size_t j = k; j <= fin; j++) {
      etendue(accords[j], &haut, &bas);
      const Signe* s = GetSignesPortee(staff, &n);
      for (int32_t i = accords[j].premier; i <= accords[j].dernier && etat < 0; i++)
        if (s[i].kind >= 0 && (s[i].flags & stated)) etat = (s[i].flags & kSigneQueueEnBas) ? 1 : 0;
    }
    const bool partage = voixPartagee(accords[k].debut);
    bool enBas;
    if (etat >= 0) enBas = etat == 1;
    else if (partage) enBas = dessous;
    else if ((*staff)->modeQueues == 1) enBas = true;
    else enBas = haut != INT32_MIN && int64_t(haut) + bas >= 0;
    Signe* s = GetSignesPortee(staff, &n);
    for (size_t j = k; j <= fin; j++)
      for (int32_t i = accords[j].premier; i <= accords[j].dernier; i++) {
        if (s[i].kind >= 0 && !(s[i].flags & stated))
          s[i].flags = uint16_t(enBas ? (s[i].flags | kSigneQueueEnBas) : (s[i].flags & ~kSigneQueueEnBas));
        // The down-stem voice of a shared bar dots a note on a line in the
        // space below, leaving the space above to the other voice's dots.
        if (s[i].kind >= 0 && partage && enBas && !(s[i].flags & kSignePointsDessous)) {
          NotePossible np{};
          CalculeNotePossible(s[i].duree, s[i].duree, nullptr, s[i].motTuplet, &np, s[i].kind);
          if (np.points > 0) {
            LignesSeules hauteur;
            Signe copie = s[i];
            int16_t ligne = 0;
            uint8_t montre = kAlterationAucune;
            CalcPosAlterationFnNote(staff, &copie, &ligne, &montre, i, accords[j].debut);
            s = GetSignesPortee(staff, &n);
            if ((ligne - (Pas(CvtTempsEnNoteDeBase(staff, accords[j].debut)) + 4)) % 2 == 0)
              s[i].flags |= kSignePointsDessous;
          }
        }
        // A rest of a shared bar leaves the middle to the other voice, two
        // interlines towards its own stems' side (offsets in thirds of a step).
        if (s[i].kind == kSigneSilence && partage && s[i].decalageSilence == 0 && !(s[i].flags & stated))
          s[i].decalageSilence = int8_t(dessous ? -12 : 12);
      }
    k = fin + 1;
  }
  return {staff, tete, voix, rang, dessous, std::move(partagee)};
}

}  // namespace

void FixeSensQueuesAutomatiques(Portee** staff, uint16_t stated, const std::vector<VoixPortee>* voixPartie) {
  SensQueues(staff, stated, voixPartie).Ecarte(stated);
}

void FixeSensQueuesAutomatiquesPartition(Partition** score, uint16_t stated,
                                         const std::vector<VoixPortee>* voixPartie) {
  if (!score) return;
  // A rest moves clear of the other voices' stems: all take their side first.
  std::vector<SilencesVoix> silences;
  for (int16_t k = 0; k < (*score)->nbPortees; k++)
    silences.push_back(SensQueues((*score)->portees[k], stated, voixPartie));
  for (const SilencesVoix& v : silences) v.Ecarte(stated);
  for (int16_t k = 0; k < (*score)->nbPortees; k++) {
    Portee** staff = (*score)->portees[k];
    int32_t n = 0;
    Signe* s = GetSignesPortee(staff, &n);
    for (int32_t i = 0; s && stated && i < n; i++) s[i].flags = uint16_t(s[i].flags & ~stated);
  }
  DecaleVoixSecondes(score);
}
