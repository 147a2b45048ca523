#include "notation/SCleGraf.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "layout/ServicesMiseEnPage.h"
#include "model/Alterations.h"
#include "model/CvtTemps.h"
#include "model/ModeAffichage.h"
#include "model/ParamEffet.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/QrvLiaison.h"
#include "model/Signe.h"
#include "model/TabEltMesure.h"
#include "model/Tonalite.h"
#include "notation/DecalagesAccord.h"
#include "notation/DessinCorps.h"
#include "notation/DessinMarks.h"
#include "notation/FormesCorps.h"
#include "notation/PetitesNotes.h"
#include "notation/Queues.h"
#include "notation/SilencesFantomes.h"
#include "notation/TaillesPortee.h"
#include "notation/TraceLiaisons.h"
#include "notation/ValeursNotes.h"
#include "platform/Memory.h"
#include "platform/QuickDraw.h"
#include "system/Couleurs.h"
#include "system/DonneesModeGraphique.h"
#include "system/Handles.h"
#include "system/Offscreens.h"
#include "system/Reporters.h"
#include "system/Resolution.h"
#include "system/Splines.h"
#include "system/Strings.h"
#include "text/Fontes.h"

namespace {

// One sign of a rhythm figure as it is placed: its written value, its head's
// x and width, its size and its stem tip. The stem-group entries the figure
// borrows are kept beside it and given back.
struct SigneFigure {
  NotePossible valeur;
  int32_t x, largeur, pourcent, taille, tige;
  float interligne;
  QueueEntry garde;
};

// A sign's colour; without one, black (no staff lends its own).
void CouleurFigure(uint16_t couleur) {
  if (couleur > 0) SetForeColor(int16_t(couleur));
  else ForeColor(blackColor);
}

uint8_t GlypheSilenceFigure(int32_t valeur) {
  switch (valeur) {
    case 2520: return 244;
    case 5040: return 168;
    case 10080: return 197;
    case 20160: return 228;
    case 40320: return etatDonneesModeGraphique().GModeGraphique.drapeaux[2] ? 213 : 206;
    case 80640: return 238;
    case 161280: return 183;
    default: return 0;
  }
}

}  // namespace

int32_t AvanceAlteration(const CorpsEntry& c) {
  return CharWidthCaractereMusical(GlypheAlteration(c.alteration)) + Zoom(1) +
         (c.parentheses ? CharWidthCaractereMusical(41) : 0);
}

void TraceSignesRhythmicPattern(const Signe* notes, int32_t count, uint8_t secondMode, float scale) {
  auto& eValeursNotes = etatValeursNotes();
  auto& eDonneesModeGraphique = etatDonneesModeGraphique();
  auto& eQueues = etatQueues();
  if (!notes || count <= 0) return;
  count = std::min<int32_t>(count, kMaxQueues);
  Handle travail = NewHandleClear(Size(count) * Size(sizeof(SigneFigure)));
  if (!travail) return;
  HLock(travail);
  SigneFigure* f = reinterpret_cast<SigneFigure*>(*travail);
  const int16_t nbQueueAvant = eValeursNotes.nbQueue, minBarresAvant = eValeursNotes.minBarresInTabQueue,
                modeAvant = eValeursNotes.curModeDecoupeDemiTemps;
  for (int32_t i = 0; i < count; i++) f[i].garde = eValeursNotes.TabQueue[i];
  Point pen;
  GetPen(&pen);
  const float echelle = scale > 0.0f ? scale : 1.0f;

  // Values, sizes and places from the pen; the stem group rebuilt from them.
  eValeursNotes.nbQueue = 0;
  int32_t x = pen.h;
  for (int32_t i = 0; i < count; i++) {
    const Signe& s = notes[i];
    SigneFigure& g = f[i];
    CalculeNotePossible(1290240, s.duree, nullptr, s.motTuplet ? s.motTuplet : kDivisionSimple, &g.valeur, s.kind);
    g.pourcent = std::max<int32_t>(1, int32_t(float(s.taille ? s.taille : 100) * echelle));
    g.taille = std::max<int32_t>(1, g.pourcent * 72 / 100);
    TextFontMusicale(nullptr, Sature16(g.taille));
    g.largeur = (int32_t(CharWidthCaractereMusical(207)) * 613 + 356) / 713;
    // The music font's unit size is four interlines.
    g.interligne = std::max(1.0f, float(Zoom(g.taille)) / 12.0f);
    g.x = x;
    g.tige = Sature32(int64_t(pen.v) - int64_t(g.interligne * 4.0f));
    const bool lie = (s.flags & kSigneAccroche) && i + 1 < count && !(s.motTuplet & 0x1000);
    if (s.kind >= 0)
      AjouteQueue(Sature16(g.largeur), Sature16(x), g.valeur.crochets, g.valeur.base, 0, lie, lie, 0, 0, 0, 0, 0, i,
                  s.couleur, uint16_t(g.pourcent), 0, nullptr);
    else
      AjouteQueue(Sature16(g.largeur), Sature16(x), kCrochetsSilence, g.valeur.base, 0, 0, 0, 0, 0, 0, 0, 0, i,
                  s.couleur, uint16_t(g.pourcent), 0, nullptr);
    x = Sature32(int64_t(x) + g.largeur + Zoom(int32_t(s.decalageTeteAccord) + 5));
  }

  // Heads with their accidentals and dots, rests, ties.
  const int16_t epaisseurQueue =
      Sature16(std::max<int32_t>(1, Zoom(eDonneesModeGraphique.GModeGraphique.slot[kSlotEpaisseurQueue]) / 4));
  for (int32_t i = 0; i < count; i++) {
    const Signe& s = notes[i];
    const SigneFigure& g = f[i];
    CouleurFigure(s.couleur);
    TextFontMusicale(nullptr, Sature16(g.taille));
    // The head sits on the pen's line.
    const int32_t y = pen.v - int32_t(g.interligne / 2.0f);
    if (s.kind < 0) {
      if (const uint8_t r = GlypheSilenceFigure(g.valeur.base)) {
        MoveTo(Sature16(g.x), Sature16(int32_t(pen.v) - int32_t(g.interligne * 2.0f)));
        DrawCharMusical(r);
      }
    } else {
      if (const uint8_t a = GlypheAlteration(s.alteration & kAlterationMasque);
          a && s.alteration != kAlterationAucune) {
        const int32_t decale = (s.alteration & kAlterationMasque) == 5 ? Zoom(1) : 0;
        MoveTo(Sature16(g.x - CharWidthCaractereMusical(a) - Zoom(1) - decale), Sature16(y));
        DrawCharMusical(a);
      }
      TraceFormeCorps(nullptr, s.formeTete, g.valeur.base, 0, Sature16(g.pourcent), Sature16(g.x), Sature16(y));
      MoveTo(Sature16(g.x + g.largeur), Sature16(y));
    }
    for (int16_t k = 0; k < g.valeur.points; k++) {
      Move(Sature16(std::max<int32_t>(1, Zoom(1) / 2)), 0);
      DrawCharMusical(46);
    }
    if (s.indexParamEffet != -1 && i + 1 < count) {
      const SigneFigure& h = f[i + 1];
      const int32_t yl = y - int32_t(g.interligne);
      const int32_t x0 = g.x + g.largeur / 2, x1 = h.x + h.largeur / 2;
      const int32_t creux = int32_t(float(x1 - x0) * float(eDonneesModeGraphique.GModeGraphique.slot[70]) / 100.0f);
      TraceLiaisonCoule(0, Sature16(x0), Sature16(yl), Sature16(x1), Sature16(yl), Sature16((x0 + x1) / 2),
                        Sature16(yl - creux),
                        Sature16(std::max<int32_t>(1, Zoom(eDonneesModeGraphique.GModeGraphique.slot[69]))), 0.0f);
    }
  }

  // Stems up, then flags or beams.
  for (int32_t i = 0; i < count;) {
    const SigneFigure& g = f[i];
    const QueueEntry& q = eValeursNotes.TabQueue[i];
    if (q.barres == kCrochetsSilence || g.valeur.base >= 161280 || g.valeur.base <= 0) {
      i++;
      continue;
    }
    // A run of stems beamed together ends at the first that is not beamed on.
    int32_t fin = i;
    while (fin + 1 < count && eValeursNotes.TabQueue[fin].barreSuivante &&
           eValeursNotes.TabQueue[fin + 1].barres != kCrochetsSilence && f[fin + 1].valeur.base < 161280)
      fin++;
    int32_t tige = g.tige;
    for (int32_t k = i; k <= fin; k++) tige = std::min(tige, f[k].tige);
    auto xTige = [&](int32_t k) { return f[k].x + f[k].largeur - epaisseurQueue; };
    for (int32_t k = i; k <= fin; k++) {
      CouleurFigure(notes[k].couleur);
      PenSize(epaisseurQueue, epaisseurQueue);
      const int32_t y = pen.v - int32_t(f[k].interligne / 2.0f);
      MoveTo(Sature16(xTige(k)), Sature16(y - 1));
      LineTo(Sature16(xTige(k)), Sature16(fin > i ? tige : f[k].tige));
    }
    if (fin == i) {
      const int32_t n = std::max<int32_t>(0, g.valeur.crochets);
      const int32_t xs = xTige(i);
      TextFontMusicale(nullptr, Sature16(g.taille));
      const int32_t S = Zoom(g.taille);
      if (n > 0 && secondMode) {
        for (int32_t k = 0; k < n; k++) {
          const float y0 = float(g.tige) + float(k) * g.interligne * 0.75f;
          AntialiasedLine(true, float(xs), y0, float(xs) + float(g.largeur), y0 + g.interligne, 1.0f,
                          float(epaisseurQueue) * 2.0f);
        }
      } else if (n == 1 || n == 2) {
        MoveTo(Sature16(xs), Sature16(g.tige + S * 23 / 100));
        DrawCharMusical(n == 1 ? kGlypheCrochetHaut1 : kGlypheCrochetHaut2);
      } else {
        for (int32_t k = 0; k < n; k++) {
          MoveTo(Sature16(xs), Sature16(g.tige + S * 23 / 100 + int32_t(float(k) * g.interligne * 0.75f)));
          DrawCharMusical(kGlypheCrochetHautEmpile);
        }
      }
    } else {
      for (int32_t k = i; k < fin; k++) {
        const int32_t epaisseur = std::max<int32_t>(1, Zoom(f[k].pourcent * eQueues.LargeurBarre / 100) / 4);
        const int32_t ecart = std::max<int32_t>(1, Zoom(f[k].pourcent * eQueues.EcartBarre / 100) / 4);
        int16_t gauche = 0, droite = 0;
        GetBeamLeftRight(int16_t(i), int16_t(fin), int16_t(k), 0, &gauche, &droite);
        CouleurFigure(notes[k].couleur);
        for (int32_t b = 0; b < droite; b++) {
          const int32_t dy = b * (ecart + epaisseur);
          const Rect r{Sature16(tige + dy), Sature16(xTige(k)), Sature16(tige + dy + epaisseur),
                       Sature16(xTige(k + 1) + epaisseurQueue)};
          PaintRect(&r);
        }
      }
    }
    i = fin + 1;
  }

  for (int32_t i = 0; i < count; i++) eValeursNotes.TabQueue[i] = f[i].garde;
  eValeursNotes.nbQueue = nbQueueAvant;
  eValeursNotes.minBarresInTabQueue = minBarresAvant;
  eValeursNotes.curModeDecoupeDemiTemps = modeAvant;
  DisposeHandle(travail);
  // The pen moves past the figure.
  PenNormal();
  ForeColor(blackColor);
  MoveTo(Sature16(x), pen.v);
}

Handle CvtNoteEnListeNotesLieesBorne(Portee** staff, int32_t index, int32_t, int32_t lastBar, int32_t) {
  Handle h = NewHandleClear(0);
  if (!h) return h;
  std::vector<Signe> pieces;
  PiecesNoteBorne(staff, index, lastBar, pieces);
  const Size taille = Size(pieces.size() * sizeof(Signe));
  if (taille > 0 && RetailleHandle(h, taille) && GetHandleSize(h) == taille)
    std::memcpy(*h, pieces.data(), size_t(taille));
  return h;
}

Handle CvtNoteEnListeNotesLiees(Portee** staff, int32_t index) {
  return CvtNoteEnListeNotesLieesBorne(staff, index, 0, INT16_MAX, -1);
}

// ---- Chord drawing.

const int32_t TabCorps4Shape[7] = {8, 0, 5, 8, 0, 5, 2};
const int32_t TabCorps7ShapeAiken[7] = {1, 9, 2, 8, 0, 5, 10};
const int32_t TabCorps7ShapeSwan[7] = {11, 12, 2, 8, 0, 5, 1};
const int32_t TabCorps7ShapeWalker[7] = {14, 15, 2, 8, 0, 5, 16};
const int32_t TabCorps7ShapeFunk[7] = {17, 18, 2, 8, 0, 5, 19};
const int32_t TabCorps7ShapeJohnson[7] = {20, 21, 2, 8, 0, 5, 11};

void LibereTabCorps() {
  auto& eSCleGraf = etatSCleGraf();
  if (eSCleGraf.TabCorps && !eSCleGraf.corpsEnReserve) {
    eSCleGraf.corpsEnReserve = eSCleGraf.TabCorps;
    eSCleGraf.granuleuxEnReserve = eSCleGraf.nbCorpsGranuleux;
  } else if (eSCleGraf.TabCorps) {
    DisposeHandle(reinterpret_cast<Handle>(eSCleGraf.TabCorps));
  }
  eSCleGraf.TabCorps = nullptr;
  eSCleGraf.nbCorps = eSCleGraf.nbCorpsGranuleux = 0;
}

EtatSCleGraf::~EtatSCleGraf() {
  if (TabCorps) DisposeHandle(reinterpret_cast<Handle>(TabCorps));
  if (corpsEnReserve) DisposeHandle(reinterpret_cast<Handle>(corpsEnReserve));
}

namespace {

constexpr int16_t kCouleurGrise = 247;
// Ticks that stand for no limit.
constexpr int32_t kSansLimite = 9999999;
// A chord's duration is written in at most this many tied pieces.
constexpr int kMaxPieces = 64;
// The colour of ghost rests drawn on the page (the preferences keep none).
constexpr RGBColor kCouleurSilencesFantomes{0x8000, 0x8000, 0x8000};
// Widest offscreen a ghost rest is faded in.
constexpr int32_t kLargeurMaxFantome = 4096;

int16_t S16(int64_t v) { return int16_t(std::clamp<int64_t>(v, -32767, 32767)); }

// A bar's reference x travels in 16 bits: a bar left of the drawn area (the
// start of a slur that ends on this line) has a negative one.
int32_t XRef(uint16_t xRef) { return int16_t(xRef); }

float Interligne(Portee** staff) { return (*staff)->interligne > 0.0f ? (*staff)->interligne : 6.0f; }
// The last row of a bar cut inside its line, from its first row; -1 when
// `bar` is not the first row of such a bar.
int32_t FinMesureCoupeeDansLaLigne(Partition** score, int32_t bar) {
  if (bar < 0 || ContinueeDansLaLigne(score, bar - 1) || !ContinueeDansLaLigne(score, bar)) return -1;
  int32_t fin = bar;
  while (ContinueeDansLaLigne(score, fin)) fin++;
  return fin;
}

int16_t Unite(Portee** staff) {
  return (*staff)->aspect.tailleUnite > 0 ? int16_t((*staff)->aspect.tailleUnite) : int16_t(72);
}

// One more head entry; false when the table cannot grow.
CorpsEntry* NouveauCorps() {
  auto& eSCleGraf = etatSCleGraf();
  if (!eSCleGraf.TabCorps && eSCleGraf.corpsEnReserve) {
    // The last walk's table: a page of short bars walks hundreds of times,
    // and a fresh block each time is what the sanitizer builds pay most for.
    eSCleGraf.TabCorps = eSCleGraf.corpsEnReserve;
    eSCleGraf.nbCorpsGranuleux = eSCleGraf.granuleuxEnReserve;
    eSCleGraf.corpsEnReserve = nullptr;
    eSCleGraf.granuleuxEnReserve = 0;
  }
  if (!eSCleGraf.TabCorps) {
    // Made at its first room in one block.
    eSCleGraf.TabCorps = reinterpret_cast<CorpsEntry**>(NewHandleClear(Size(16) * Size(sizeof(CorpsEntry))));
    if (!eSCleGraf.TabCorps) return nullptr;
    eSCleGraf.nbCorpsGranuleux = 16;
  }
  if (eSCleGraf.nbCorps >= eSCleGraf.nbCorpsGranuleux) {
    if (eSCleGraf.nbCorpsGranuleux > INT16_MAX - 16) return nullptr;
    const int16_t capacite = int16_t(eSCleGraf.nbCorpsGranuleux + 16);
    if (!RetailleHandle(reinterpret_cast<Handle>(eSCleGraf.TabCorps), Size(capacite) * Size(sizeof(CorpsEntry))) ||
        GetHandleSize(reinterpret_cast<Handle>(eSCleGraf.TabCorps)) != Size(capacite) * Size(sizeof(CorpsEntry)))
      return nullptr;
    eSCleGraf.nbCorpsGranuleux = capacite;
  }
  CorpsEntry* e = &(*eSCleGraf.TabCorps)[eSCleGraf.nbCorps++];
  *e = CorpsEntry{};
  return e;
}

// Screen x of a tick relative to another one, in the spacing of the staff.
int32_t EcartTemps(Partition** score, Portee** staff, int32_t from, int32_t to) {
  if (IsModeZorodava(score, staff))
    return ZorodavaCvtTempsEnPixelEcran(score, to) - ZorodavaCvtTempsEnPixelEcran(score, from);
  return CvtTempsEnPixelEcran(score, to) - CvtTempsEnPixelEcran(score, from);
}

// Ghost rest: on screen faded to 40 % through an offscreen, else plain.
void TraceSilenceFantome(Portee** staff, int32_t x, uint16_t xRef, Signe* signs, int32_t index, int16_t bar,
                         int32_t time, VectNote2Y toScreenY) {
  Partition** score = (*staff)->partition;
  if (!score || (*staff)->modeSilencesFantomes == 0) return;
  const int16_t y = toScreenY ? toScreenY(staff, time, index, &signs[index], nullptr) : int16_t(0);
  const bool estompe = !(*score)->impressionEnCours && (*score)->modeEcran == 1;
  if (!estompe) {
    TraceSilenceFantomeAtPos(staff, S16(x), y, signs, index, bar, &kCouleurSilencesFantomes);
    return;
  }
  const int32_t h = int32_t(Interligne(staff) * 3.0f);
  // Without a reference x the bar's own end bounds the offscreen.
  const int32_t finMesure = xRef != kXRefAucun
                                ? XRef(xRef) + CvtMesureEnTaillePixelEcran(score, bar)
                                : CvtMesureEnPixelEcran(score, bar) + CvtMesureEnTaillePixelEcran(score, bar);
  const int32_t largeur = std::min(finMesure - x, kLargeurMaxFantome);
  if (largeur <= 0 || h <= 0) return;
  Rect tout{0, 0, S16(2 * h), S16(largeur)};
  Offscreen off = OffscreenCreate(&tout);
  if (!off) return;
  OffscreenPaintRect(off, &tout, 255, 255, 255, 100, 2);
  CGrafPtr port;
  GDHandle device;
  GetGWorld(&port, &device);
  SetGWorld(off, nullptr);
  const RGBColor noir{0, 0, 0};
  TraceSilenceFantomeAtPos(staff, 0, S16(h), signs, index, bar, &noir);
  SetGWorld(port, device);
  OffscreenCreateOpacityFromLuminance(off);
  OffscreenInvertOpacity(off);
  OffscreenFadeOpacity(off, 40.0f);
  OffscreenPaintRect(off, &tout, int16_t(kCouleurSilencesFantomes.red >> 8),
                     int16_t(kCouleurSilencesFantomes.green >> 8), int16_t(kCouleurSilencesFantomes.blue >> 8), 100, 0);
  Rect dest{S16(y - h), S16(x), S16(y + h), S16(x + largeur)};
  OffscreenCopyBits(off, &tout, &dest, true);
  RozoClosePortOffscreen(off);
}

// A chord's own note draws its grace notes (moved left of its accidental),
// then its marks.
void TraceGraceEtMarques(Portee** staff, Signe* note, int32_t index, int32_t x, int32_t y, uint16_t effects,
                         uint8_t accidental, MarksNote quelles) {
  int32_t n = 0;
  const Signe* propres = GetSignesPortee(staff, &n);
  if (propres && index >= 0 && index < n && note == propres + index)
    TraceGraceNotes(staff, 1, x, accidental, y, index, note, effects, nullptr, 0);
  TraceMarksNote(staff, S16(x), S16(y), index, note, false, effects, quelles);
}

// The shape a note takes in the staff's shape-note mode.
int16_t FormeNote(Portee** staff, const Signe& s, int32_t index, int32_t time) {
  const uint8_t mode = (*staff)->modeFormeNotes;
  if (s.kind < 0 || s.formeTete != 0 || mode < 1 || mode > 6) return s.formeTete;
  static const int32_t* const tables[6] = {TabCorps4Shape,       TabCorps7ShapeAiken, TabCorps7ShapeSwan,
                                           TabCorps7ShapeWalker, TabCorps7ShapeFunk,  TabCorps7ShapeJohnson};
  Tonalite k;
  CvtTempsEnTonalite(staff, time, &k);
  int16_t ligne = 0;
  uint8_t montree = 0;
  CalcPosAlterationFnNote(staff, &s, &ligne, &montree, index, time);
  const int32_t degre = ((ligne - k.degreTonique) % 7 + 7) % 7;
  return int16_t(tables[mode - 1][degre]);
}

// A tie between two pieces of a chord, under or over the heads.
void TraceLieePieces(Portee** staff, float x0, float x1, float y, bool dessous) {
  const float il = Interligne(staff);
  const int16_t* g = &etatDonneesModeGraphique().GModeGraphique.slot[dessous ? 69 : 77];
  const float ey = dessous ? y + il / 2.0f + float(Zoom(2)) : y - il / 2.0f - float(Zoom(1));
  const float cy = dessous ? y + il + float(Zoom(2)) : y - il - float(Zoom(1));
  const int32_t ax = int32_t(x0) + Zoom(g[2]), ay = int32_t(ey) + Zoom(g[3]);
  const int32_t bx = int32_t(x1) + Zoom(g[4]), by = int32_t(ey) + Zoom(g[5]);
  const int32_t cx = (ax + bx) / 2 + Zoom(g[6]), cyy = int32_t(cy) + Zoom(g[7]);
  Rect clip{};
  RgnHandle rgn = NewRgn();
  GetClip(rgn);
  GetRegionBounds(rgn, &clip);
  DisposeRgn(rgn);
  if (ax >= clip.right || bx <= ax || bx - ax > 9999 || bx < clip.left) return;
  TraceLiaisonCoule(0, S16(ax), S16(ay), S16(bx), S16(by), S16(cx), S16(cyy), S16(Zoom(g[0])), float(g[1]) * 0.01f);
}

// The notes whose arpeggio is drawn once the accidentals have their columns.
struct ArpegeEnAttente {
  int32_t index, x, y;
  uint16_t effets;
};

// What the parts of one chord share while it is drawn: the call's request,
// the chord's extent among the signs, where its voice stands beside another,
// how its whole-bar rest is placed, and where each duration piece's heads
// start in TabCorps.
struct Accord {
  EtatSCleGraf& corps;
  const EtatDonneesModeGraphique& mode;
  Portee** staff;
  Partition** score;
  Signe* signs;
  int32_t i0, fin, count;
  int32_t time;
  int16_t bar;
  uint16_t xRef;
  uint8_t drawFlag, direction, pass, shifted;
  VectNote2Y toScreenY;
  uint16_t graceIndex;
  uint8_t graceMode;
  Handle headRects;
  uint8_t stemOption;
  // The signs are the staff's own (not a grace series' or a figure's copy).
  bool propres;
  float il;
  // Some head of the chord is linked to another staff's note.
  bool lien = false;
  int16_t decalage = 0;
  int32_t largeurVoix = 0, decalageVoix = 0;
  bool pointsDecales = false;
  uint16_t motTuplet = 0;
  bool source = false, dest = false;
  int32_t finCoupee = -1;
  bool barreCoupee = false, barreEntiere = false;
  float milieu = 0.0f;
  uint8_t milieuQueues = 0;
  // On the stack, as a chord is drawn for every note of a page.
  std::array<int32_t, kMaxPieces + 1> debutsPieces{};
  size_t nbDebuts = 0;
  std::vector<ArpegeEnAttente> arpeges{};
};

// One duration piece of the chord: its written value (shared by its heads,
// which TraceCorps fills in turn), its ticks and x, and its stem's entry and
// extent.
struct PieceAccord {
  int32_t piece;
  NotePossible np;
  int64_t d, reste, tPiece;
  int32_t xPiece;
  int32_t nbAvant;
  int16_t entree = -1;
  int32_t yMin = INT32_MAX, yMax = INT32_MIN;
};

// One head of a piece: its sign, height, width, x, shape, colour and the
// accidental it shows.
struct TeteAccord {
  int32_t k;
  Signe& s;
  int16_t y;
  int32_t w, xh;
  bool deplace;
  int16_t forme, couleur;
  uint8_t alteration;
};

// Signs drawn without a chord: the two-bar repeat, a hidden rest, a ghost
// rest. Returns the call's answer, or -1 for a chord.
int16_t TraceSigneHorsAccord(const Accord& a, int32_t x) {
  const Signe& s0 = a.signs[a.i0];
  Portee** staff = a.staff;
  if (s0.kind == kSigneRepeteDeuxMesures) {
    if (a.drawFlag && a.score) {
      int32_t xs = x;
      if (a.bar >= 0 && IsModeZorodava(a.score, staff)) {
        const Handle table = GetTabEltMesureEcran(a.score);
        const TabEltMesure* rows = GetLignesTabElt(table);
        const int32_t uz = rows && a.bar < GetNbLignesTabElt(table) ? int32_t(rows[a.bar].echelleZorodava) : 0;
        if (uz > 0)
          xs += int32_t(int64_t(CvtMesureEnTailleUtileMesureEcran(a.score, a.bar)) * (uz - s0.posZorodava) / uz);
      }
      const int16_t yb = S16(float((*staff)->rect.top + (*staff)->decalageLigneBas) + 0.5f * a.il);
      TraceSymboleRepeteDeuxDernieresMesures(staff, S16(xs), yb);
    }
    return 0;
  }
  if (s0.kind == kSigneSilence && (s0.flags & kSigneCache) && !(a.score && IsTraceReperes(a.score)))
    return (s0.flags & kSigneAccroche) && a.i0 + 1 < a.count ? 1 : 0;
  if (s0.kind == kSigneSilenceFantome) {
    if (a.drawFlag && a.pass == 0) TraceSilenceFantome(staff, x, a.xRef, a.signs, a.i0, a.bar, a.time, a.toScreenY);
    return 0;
  }
  return -1;
}

// The chord's extent: the notes of the first one's duration (up to a.fin),
// then the other members (up to *apres). Says whether the chord goes on into
// the next one, and whether this direction and pass draw any of its heads.
bool EtendueAccord(Accord& a, int32_t* apres, uint8_t* suite) {
  const Signe* signs = a.signs;
  a.fin = a.i0;
  while (a.fin + 1 < a.count && (signs[a.fin].flags & kSigneAccordSuite) && signs[a.fin + 1].duree == signs[a.i0].duree)
    a.fin++;
  *apres = a.fin + 1;
  while (*apres < a.count && (signs[*apres - 1].flags & kSigneAccordSuite)) (*apres)++;
  *suite = 0;
  bool aDessiner = false;
  // Heads of one duration and stem direction joined as one chord share
  // their answer: the chord is searched for a link once, not once per head.
  bool lie = false;
  for (int32_t k = a.i0; k <= a.fin; k++) {
    if ((signs[k].flags & kSigneAccroche) && k + 1 < a.count && signs[k].kind != kSigneSilenceFantome) *suite = 1;
    const bool memeGroupe = k > a.i0 && (signs[k - 1].flags & kSigneAccordSuite) &&
                            signs[k - 1].duree == signs[k].duree &&
                            (signs[k - 1].flags & kSigneQueueEnBas) == (signs[k].flags & kSigneQueueEnBas);
    if (!memeGroupe) lie = a.propres && HasAccrocheSpeciale(a.staff, a.signs, k) != 0;
    a.lien = a.lien || lie;
    const uint8_t sens = (signs[k].flags & kSigneQueueEnBas) ? 1 : 0;
    if (sens == a.direction && (a.pass == 0 || lie)) aDessiner = true;
  }
  if (a.lien) *suite = 0;
  return aDessiner;
}

// What every head of the chord shares: its offset, its voice's place beside
// another voice, its tuplet, its beam links, whether it is a whole-bar rest,
// and where stems stop at the middle line.
void PrepareAccord(Accord& a) {
  Portee** staff = a.staff;
  const Signe* signs = a.signs;
  const Signe& s0 = signs[a.i0];
  a.decalage = a.propres ? CalculeDecalageCorpsAccordEcran(staff, a.i0) : int16_t(0);
  // A down-stem voice a second from another voice's heads stands right of
  // them, its stem against theirs; its accidentals stay left of both.
  // The up-stem voice beside it moves its dots past those heads.
  bool voixDecalee = false;
  for (int32_t k = a.i0; k <= a.fin && !a.graceMode; k++) {
    if (signs[k].kind < 0) continue;
    voixDecalee = voixDecalee || (a.direction == 1 && signs[k].decaleVoix == kVoixDecalee);
    a.pointsDecales = a.pointsDecales || (a.direction == 0 && signs[k].decaleVoix == kVoixPointsDecales);
  }
  a.largeurVoix = std::max<int32_t>(0, int32_t((*staff)->largeurTete) - std::max<int32_t>(1, Zoom(1) / 2));
  a.decalageVoix = voixDecalee ? a.largeurVoix : 0;
  for (int32_t k = a.i0; k <= a.fin; k++)
    if ((signs[k].motTuplet & 0xF) > (a.motTuplet & 0xF)) a.motTuplet = signs[k].motTuplet;
  a.source = a.propres && GetLiaisonSourceNote(staff, a.i0, nullptr, kLiaisonAccroche) != 0;
  a.dest = a.propres && GetLiaisonDestNote(staff, a.i0, nullptr, kLiaisonAccroche) != 0;

  a.corps.nbCorps = 0;
  if (a.headRects) {
    const Size taille = Size(a.fin - a.i0 + 1) * 8;
    if (RetailleHandle(a.headRects, taille) && GetHandleSize(a.headRects) == taille)
      std::memset(*a.headRects, 0, size_t(taille));
  }
  // A rest filling a piece of a bar cut inside its line is no whole-bar rest;
  // one filling all its pieces is, over all of them.
  Partition** score = a.score;
  const int16_t bar = a.bar;
  a.finCoupee = s0.kind == kSigneSilence ? FinMesureCoupeeDansLaLigne(score, bar) : -1;
  a.barreCoupee = a.finCoupee > bar && (*staff)->pauseMesureEntiere && a.time == CvtMesureEnTemps(score, bar) &&
                  int64_t(s0.duree) == int64_t(CvtMesureEnTemps(score, a.finCoupee + 1)) - a.time;
  a.barreEntiere = a.barreCoupee || (s0.kind == kSigneSilence && (*staff)->pauseMesureEntiere && bar >= 0 && score &&
                                     !ContinueeDansLaLigne(score, bar) && !ContinueeDansLaLigne(score, bar - 1) &&
                                     IsPauseMesureEntiere(staff, a.i0, a.time, bar));
  const float basPortee = float((*staff)->rect.top + (*staff)->decalageLigneBas);
  a.milieu = basPortee - 2.0f * a.il;
  a.milieuQueues = etatTaillesPortee().inDrawGrace ? (*staff)->queuesMilieuGraces : (*staff)->queuesMilieuNotes;
}

// The written value of the next piece, within the bar's limit (a whole-bar
// rest takes all that is left), and its ticks.
void ValeurPiece(const Accord& a, PieceAccord& p, int64_t limite) {
  const Signe& s0 = a.signs[a.i0];
  uint8_t egal = 0;
  if (a.barreEntiere) {
    CalculeNotePossible(int32_t(p.reste), int32_t(p.reste), &egal, s0.motTuplet, &p.np, s0.kind);
    p.np.dureeEcrite = int32_t(p.reste);
  } else {
    CalculeNotePossible(int32_t(std::min<int64_t>(p.reste, INT32_MAX)), int32_t(std::min<int64_t>(limite, INT32_MAX)),
                        &egal, p.piece == 0 ? s0.motTuplet : kDivisionSimple, &p.np, s0.kind);
  }
  p.d = p.np.dureeEcrite > 0 ? std::min<int64_t>(p.np.dureeEcrite, p.reste) : p.reste;
}

// The head's colour, set as the pen's.
int16_t CouleurTete(Portee** staff, const Signe& s) {
  int16_t couleur = s.couleur >= 1 ? int16_t(s.couleur) : (*staff)->couleur;
  if (s.flags & kSigneSurbrillance) couleur = kCouleurSignesSurbrillance;
  else if ((*staff)->modeGrise == 1 || (s.kind == kSigneSilence && (s.flags & kSigneCache))) couleur = kCouleurGrise;
  SetForeColor(couleur);
  return couleur;
}

// The head's width for the piece's value and its x: after the chord's and
// the voice's offsets, centred in its bar for a whole-bar rest, across the
// stem for a second or unison with a head already placed in this piece.
void LargeurEtXTete(const Accord& a, const PieceAccord& p, TeteAccord& t) {
  Portee** staff = a.staff;
  const Signe& s = t.s;
  int32_t xh = p.xPiece + a.decalage + (s.kind >= 0 ? a.decalageVoix : 0);
  int32_t w = (*staff)->largeurTete;
  if (p.np.base == 322560) {
    w = w * 1111 / 1000;
    xh -= w / 4;
  } else if (p.np.base > 322560) {
    w = w * 1780 / 1000;
  }
  w = w * s.taille / 100;
  // A whole-bar rest centred over the bar's music (its glyph about a head wide).
  if (a.barreCoupee && (*staff)->pauseCentree)
    xh = p.xPiece +
         (CvtMesureEnPixelEcran(a.score, a.finCoupee) + CvtMesureEnTailleUtileMesureEcran(a.score, a.finCoupee) -
          CvtMesureEnPixelEcran(a.score, a.bar)) /
             2 -
         w / 2;
  else if (a.barreEntiere && (*staff)->pauseCentree && a.score && a.bar >= 0)
    xh = p.xPiece + CvtMesureEnTailleUtileMesureEcran(a.score, a.bar) / 2 - w / 2;
  // Seconds and unisons go to the other side of the stem.
  const int32_t autre = a.direction == 0 ? xh + w - 1 : xh + 1 - w;
  const int32_t xAvant = xh;
  if (s.kind >= 0 && (s.flags & kSigneCache)) xh = autre + (a.direction == 1 ? w / 12 : -w / 10);
  for (int32_t j = p.nbAvant; j < a.corps.nbCorps; j++) {
    const CorpsEntry& c = (*a.corps.TabCorps)[j];
    if (int32_t(c.x) == xh && std::fabs(c.y - float(t.y)) < 0.75f * a.il) {
      xh = autre;
      break;
    }
  }
  t.w = w;
  t.xh = xh;
  t.deplace = xh != xAvant;
}

// The tie from the previous piece's head on the same line (rests are not tied).
void TraceLieeDepuisPiecePrecedente(const Accord& a, const PieceAccord& p, const TeteAccord& t) {
  if (p.piece == 0 || !a.drawFlag || t.s.kind < 0) return;
  const CorpsEntry* prec = nullptr;
  for (int32_t j = a.debutsPieces[size_t(p.piece - 1)]; j < a.debutsPieces[size_t(p.piece)]; j++)
    if ((*a.corps.TabCorps)[j].y == float(t.y)) prec = &(*a.corps.TabCorps)[j];
  if (!prec) {
    BigBadError("SCleGraf", 4);
    return;
  }
  const bool cote = (t.s.flags & kSigneLieSymbole) != 0;
  const bool dessous = (cote ? 1 : 0) == a.direction;
  const int32_t w = t.w;
  float x0 = prec->x + float(w / 2 + Zoom(1));
  if (cote && a.direction == 0) x0 += float(w / 2);
  float x1 = float(t.xh + w / 2 - Zoom(1));
  if (cote && a.direction == 1) x1 -= float(w / 2);
  TraceLieePieces(a.staff, x0, x1, float(t.y), dessous);
  SetForeColor(t.couleur);
}

// Draws the head (with its ledger lines, and its dots and accidental placed
// but not drawn) and records it in its entry; the chord's own heads keep
// their x in the bar and whether they crossed the stem.
void TraceTete(const Accord& a, PieceAccord& p, TeteAccord& t, CorpsEntry* ce) {
  Portee** staff = a.staff;
  Signe& s = t.s;
  if ((s.alteration & kAlterationMasquee) || (s.colonnesAlterationsVoix & kAlterationAutreVoix) || p.piece > 0 ||
      s.kind < 0)
    t.alteration = kAlterationAucune;
  const uint8_t parentheses = (s.alteration & kAlterationParentheses) ? 1 : 0;
  int16_t xAlt = 0;
  p.np.largeurTete = int16_t(t.w);
  p.np.xPoints = p.np.yPoints = 0;
  // The accidental's flag puts the accidental in parentheses, drawn with it
  // below; a rest takes them from that flag, a head only when the file put
  // the head itself in parentheses.
  const int16_t remplie = s.kind < 0                           ? int16_t(0)
                          : (s.teteImport & kTeteImportCreuse) ? kFormeCorpsCreux
                          : (s.teteImport & kTeteImportPleine) ? kFormeCorpsPlein
                                                               : int16_t(0);
  const uint8_t entreParentheses = s.kind < 0 ? parentheses : uint8_t((s.teteImport & kTeteImportParentheses) ? 1 : 0);
  TraceCorps(staff, a.bar, S16(t.xh), t.y, &p.np, t.alteration, a.shifted, a.drawFlag, s.kind, int16_t(s.taille),
             int16_t(t.forme | remplie), a.direction, (s.flags & kSignePointsDessous) ? 1 : 0, a.barreEntiere ? 1 : 0,
             &xAlt, s.decalagePointX, s.decalagePointY, entreParentheses);
  ce->taille = s.taille;
  ce->points = uint16_t(std::max<int16_t>(0, p.np.points));
  ce->xPoints = p.np.xPoints;
  ce->yPoints = p.np.yPoints;
  ce->piece = p.piece;
  ce->dureePiece = int32_t(p.d);
  ce->alteration = t.alteration;
  ce->becarreCourtoisie = 0;
  ce->xAlteration = float(xAlt);
  ce->yAlteration = float(t.y);
  ce->decalageAlteration = S16(Zoom(s.decalageAlteration + a.mode.GModeGraphique.slot[2]));
  ce->parentheses = parentheses;
  if (a.headRects && GetHandleSize(a.headRects) >= Size(t.k - a.i0 + 1) * 8) {
    Rect* r = reinterpret_cast<Rect*>(*a.headRects) + (t.k - a.i0);
    const int32_t droite = t.xh + t.w;
    *r = Rect{S16(t.y - 1 - t.w / 2), S16(droite - t.w), S16(t.y + t.w / 2 + 1), S16(droite)};
  }
  if (a.xRef != kXRefAucun && p.piece == 0) {
    s.xRelatifAccord = S16(t.xh - XRef(a.xRef));
    if (t.deplace) s.flags |= kSigneTeteDecalee;
    else s.flags &= uint16_t(~kSigneTeteDecalee);
  }
}

// The piece's stem and flags, registered by its first note head.
void InscritQueue(const Accord& a, PieceAccord& p, const TeteAccord& t) {
  Signe& s = t.s;
  if (p.entree >= 0 || s.kind < 0) return;
  Portee** staff = a.staff;
  int16_t crochets = p.np.crochets;
  if (t.forme == 26 && p.np.base >= 80640) crochets--;
  // The score keeps no half-beat mode: no stem is a cut point.
  const uint8_t coupe = 0;
  const int32_t xq = (*staff)->decalageQueue ? (a.direction == 0 ? t.xh - t.w / 2 : t.xh + t.w / 2) : t.xh;
  const bool derniere = p.reste - p.d <= 0;
  const uint8_t barre = (s.flags & kSigneAccroche) && derniere ? 1 : 0;
  p.entree =
      AjouteQueue(int16_t(t.w), S16(xq), crochets, p.np.base, a.direction, barre, barre, coupe, 0, a.source, a.dest,
                  uint8_t(a.pass == 1 ? 1 : 0), t.k, uint16_t(s.couleur >= 1 ? s.couleur : (*staff)->couleur), s.taille,
                  (s.flags & kSigneSurbrillance) ? 1 : 0, &s);
}

// The first piece's grace notes, marks and lines that start at the head; an
// arpeggio waits for the accidentals' columns.
void TraceMarquesTete(Accord& a, const TeteAccord& t) {
  const uint16_t effets = a.graceMode ? a.graceIndex : uint16_t(t.s.indexParamEffet);
  if (effets == 65535 || !a.drawFlag) return;
  Portee** staff = a.staff;
  const bool arpege = !a.graceMode && PorteArpege(staff, effets);
  if (arpege) a.arpeges.push_back({t.k, t.xh, t.y, effets});
  TraceGraceEtMarques(staff, &t.s, t.k, t.xh, t.y, effets, t.alteration != kAlterationAucune,
                      arpege ? MarksNote::SaufArpeges : MarksNote::Toutes);
  TraceLiaisonEntreDeuxNotes(staff, a.xRef == kXRefAucun ? kXOrigineAucune : XRef(a.xRef), t.k, &t.s, false, effets);
  TextFontMusicale(staff, Unite(staff));
}

// The piece's stem extent: from each head's stem side to its far tip.
void EtendTige(const Accord& a, PieceAccord& p, const TeteAccord& t) {
  const Signe& s = t.s;
  if (s.kind < 0) return;
  Portee** staff = a.staff;
  const int32_t l =
      Zoom(1) + int32_t(float(s.taille) * float(GetTailleStdTigeNote(staff, &s, a.propres ? t.k : -1, a.stemOption)) *
                        a.il / 620.0f);
  int32_t pointe = a.direction == 1 ? t.y + l : t.y - l;
  if (s.longueurQueue == 0 && a.milieuQueues) {
    if (a.direction == 0 && float(pointe) > a.milieu) pointe = int32_t(a.milieu);
    if (a.direction == 1 && float(pointe) < a.milieu) pointe = int32_t(a.milieu);
  }
  const int32_t cote = t.y + GetOffsetYEcranTigeFnCorps(t.forme, a.direction, 0);
  p.yMin = std::min({p.yMin, pointe, cote});
  p.yMax = std::max({p.yMax, pointe, cote});
}

// One head of the piece, sign k, when it belongs to this direction and pass.
// False when the head table cannot grow (the chord stops there).
bool TraceTeteAccord(Accord& a, PieceAccord& p, int32_t k) {
  Portee** staff = a.staff;
  Signe& s = a.signs[k];
  if (((s.flags & kSigneQueueEnBas) ? 1 : 0) != a.direction) return true;
  if (a.pass == 1 && !(a.lien && a.propres && HasAccrocheSpeciale(staff, a.signs, k))) return true;
  if (s.taille == 0) {
    // A head not drawn still carries the line that starts at it: the
    // import puts a second line from one note (a bracket beside a slur)
    // on a copy of the note that is not drawn.
    if (p.piece == 0 && a.drawFlag && !a.graceMode && s.kind >= 0 && s.indexParamEffet >= 0) {
      TraceLiaisonEntreDeuxNotes(staff, a.xRef == kXRefAucun ? kXOrigineAucune : XRef(a.xRef), k, &s, false,
                                 uint16_t(s.indexParamEffet));
      TextFontMusicale(staff, Unite(staff));
    }
    return true;
  }
  uint8_t montre = kAlterationAucune;
  const int16_t y = a.toScreenY ? a.toScreenY(staff, int32_t(p.tPiece), a.propres ? k : -1, &s, &montre) : int16_t(0);
  uint8_t alteration = montre & kAlterationMasque;
  if (!GlypheAlteration(alteration)) alteration = kAlterationAucune;
  const int16_t couleur = CouleurTete(staff, s);
  const int16_t forme = FormeNote(staff, s, a.propres ? k : -1, int32_t(p.tPiece));
  TeteAccord t{k, s, y, 0, 0, false, forme, couleur, alteration};
  LargeurEtXTete(a, p, t);
  CorpsEntry* ce = NouveauCorps();
  if (!ce) return false;
  ce->x = float(t.xh);
  ce->y = float(y);
  ce->couleur = uint16_t(couleur);
  TraceLieeDepuisPiecePrecedente(a, p, t);
  TraceTete(a, p, t, ce);
  InscritQueue(a, p, t);
  if (p.piece == 0) TraceMarquesTete(a, t);
  EtendTige(a, p, t);
  if (a.score && a.bar >= 0 && a.propres) {
    const int32_t rel = t.xh - CvtMesureEnPixelEcran(a.score, a.bar);
    s.xRelatifMesure = S16(std::min(rel, 32000));
  }
  return true;
}

// The piece's stem entry takes the heads' extent and the chord's tuplet.
void FermeQueuePiece(const Accord& a, const PieceAccord& p) {
  if (p.entree < 0) return;
  QueueEntry& q = etatValeursNotes().TabQueue[p.entree];
  q.extremiteHaut = p.yMin;
  q.extremiteBas = p.yMax;
  // The note's own display bits: a bracket only where the note asks for one.
  if (a.motTuplet & 0xEE) {
    q.tuplet = a.motTuplet;
    q.tupletCrochet = kCrochetTupletDefaut;
  } else {
    q.tuplet &= uint16_t(~0xF);
  }
}

// The chord's duration in tied pieces, each within its bar: the heads of
// each piece (from the stem's end), then its stem.
void TracePiecesAccord(Accord& a, int32_t x) {
  Portee** staff = a.staff;
  const Signe& s0 = a.signs[a.i0];
  // The bar's limit on the first piece.
  int64_t limite = kSansLimite;
  if (a.bar >= 0 && a.score && !(*staff)->sansDecoupeMesure) limite = LimitePiece(staff, a.time);
  int64_t longueur = s0.duree;
  if (int64_t(s0.premierePartieLiee) > s0.duree) {
    limite = kSansLimite;
    longueur = s0.premierePartieLiee;
  }
  bool stop = false;
  int64_t reste = longueur, tPiece = a.time;
  int32_t xPiece = x;
  for (int32_t piece = 0; reste > 0 && piece < kMaxPieces && !stop; piece++) {
    PieceAccord p{};
    p.piece = piece;
    p.reste = reste;
    p.tPiece = tPiece;
    p.xPiece = xPiece;
    ValeurPiece(a, p, limite);
    a.debutsPieces[a.nbDebuts++] = a.corps.nbCorps;
    p.nbAvant = a.corps.nbCorps;
    for (int32_t step = 0; step <= a.fin - a.i0 && !stop; step++)
      stop = !TraceTeteAccord(a, p, a.direction == 1 ? a.i0 + step : a.fin - step);
    FermeQueuePiece(a, p);
    reste -= p.d;
    if (reste > 0 && a.score) {
      const int64_t suivant = tPiece + p.d;
      xPiece += EcartTemps(a.score, staff, int32_t(tPiece), int32_t(suivant));
      tPiece = suivant;
      limite = a.bar >= 0 && !(*staff)->sansDecoupeMesure ? LimitePiece(staff, int32_t(tPiece)) : kSansLimite;
    }
  }
  a.debutsPieces[a.nbDebuts++] = a.corps.nbCorps;
}

// Dots: past another voice's heads when it asks, one column per piece, lower
// dots moved off the dots above them.
void PlacePointsAccord(const Accord& a) {
  const int32_t n = a.corps.nbCorps;
  if (n <= 0) return;
  CorpsEntry* const tab = *a.corps.TabCorps;
  if (a.pointsDecales)
    for (int32_t j = 0; j < n; j++)
      if (tab[j].piece == 0) tab[j].xPoints += float(a.largeurVoix);
  if (n < 2) return;
  for (size_t p = 0; p + 1 < a.nbDebuts; p++) {
    float xMax = -9999999.0f;
    for (int32_t j = a.debutsPieces[p]; j < a.debutsPieces[p + 1]; j++)
      if (tab[j].points) xMax = std::max(xMax, tab[j].xPoints);
    for (int32_t j = a.debutsPieces[p]; j < a.debutsPieces[p + 1]; j++)
      if (tab[j].points) tab[j].xPoints = xMax;
  }
  for (bool bouge = true; bouge;) {
    bouge = false;
    for (int32_t i = 0; i < n; i++) {
      CorpsEntry& ca = tab[i];
      if (ca.pointDeplace || !ca.points) continue;
      for (int32_t j = 0; j < n; j++) {
        const CorpsEntry& cb = tab[j];
        if (i == j || !cb.points) continue;
        if (std::fabs(ca.x - cb.x) < 2.0f * a.il && ca.y >= cb.y &&
            std::fabs(cb.yPoints - ca.yPoints) < a.il * 2.0f / 3.0f) {
          ca.yPoints += a.il;
          ca.pointDeplace = 1;
          bouge = true;
          break;
        }
      }
    }
  }
}

// Accidentals in columns from the leftmost head, past the columns of other
// voices' accidentals at this time.
void PlaceAlterationsAccord(const Accord& a) {
  const int32_t n = a.corps.nbCorps;
  if (n <= 0) return;
  CorpsEntry* const tab = *a.corps.TabCorps;
  float gauche = tab[0].x;
  for (int32_t j = 0; j < n; j++) gauche = std::min(gauche, tab[j].x);
  gauche -= float(a.decalageVoix);
  // On the stack for a chord of everyday size: one is drawn for every note of a page.
  std::array<PosAlteration, 16> surPile;
  std::vector<PosAlteration> surTas;
  if (size_t(n) > surPile.size()) surTas.resize(size_t(n));
  PosAlteration* const pos = surTas.empty() ? surPile.data() : surTas.data();
  for (int32_t j = 0; j < n; j++) {
    const CorpsEntry& c = tab[j];
    pos[size_t(j)] = c.alteration == kAlterationAucune ? PosAlteration{kAlterationPlacee, kAlterationPlacee}
                                                       : PosAlteration{c.xAlteration + gauche - c.x, c.yAlteration};
  }
  EviteChevauchementTableauPosAlteration(pos, n, a.il);
  uint8_t colonnesVoix = 0;
  for (int32_t k = a.i0; k <= a.fin && !a.graceMode; k++)
    if (a.signs[k].kind >= 0)
      colonnesVoix = std::max(colonnesVoix, uint8_t(a.signs[k].colonnesAlterationsVoix & ~kAlterationAutreVoix));
  const float decalageColonnes = float(colonnesVoix) * a.il * (1.0f + float(kPasColonneAlterationsSeizemes) / 16.0f);
  for (int32_t j = 0; j < n; j++)
    if (tab[j].alteration != kAlterationAucune) tab[j].xAlteration = pos[size_t(j)].x - decalageColonnes;
}

// A chord's arpeggio stands left of all its heads, their ledger lines and
// their accidentals' columns, a little clear of the leftmost: drawn from
// the head, it would run through them.
void TraceArpegesAccord(const Accord& a) {
  if (!a.drawFlag || a.arpeges.empty()) return;
  Portee** staff = a.staff;
  float gauche = 0.0f;
  bool premier = true;
  for (int32_t j = 0; j < a.corps.nbCorps; j++) {
    const CorpsEntry& c = (*a.corps.TabCorps)[j];
    if (c.piece != 0) continue;
    // A ledger line reaches past its head's side.
    float g = c.x - float(Zoom(2));
    if (c.alteration != kAlterationAucune) {
      TextFontMusicale(staff, S16(int32_t(Unite(staff)) * c.taille / 100));
      const int32_t largeur = AvanceAlteration(c) + (c.parentheses ? CharWidthCaractereMusical(41) : 0);
      g = std::min(g, c.xAlteration - float(c.decalageAlteration) - float(largeur));
    }
    gauche = premier ? g : std::min(gauche, g);
    premier = false;
  }
  for (const ArpegeEnAttente& p : a.arpeges) {
    const int32_t x = int32_t(std::floor(gauche)) - Zoom(2);
    TextFontMusicale(staff, Unite(staff));
    TraceMarksNote(staff, S16(x), S16(p.y), p.index, &a.signs[p.index], false, p.effets, MarksNote::Arpeges);
  }
  TextFontMusicale(staff, Unite(staff));
}

// A head's dots, in the music font at the head's size (the graphic mode may
// scale them).
void TracePointsTete(Portee** staff, const EtatDonneesModeGraphique& mode, const CorpsEntry& c, int16_t taille) {
  const int16_t* slot = mode.GModeGraphique.slot;
  if (slot[10] != 100 && slot[10] > 0) TextFontMusicale(staff, S16(int32_t(taille) * slot[10] / 100));
  else TextFontMusicale(staff, taille);
  MoveTo(S16(int32_t(c.xPoints)), S16(int32_t(c.yPoints) + Zoom(slot[9]) / 6));
  for (int n = 0; n < c.points; n++) {
    DrawCharMusical(46);
    Move(S16(Zoom(slot[7]) / 6), 0);
  }
}

// A head's accidental (with its parentheses), ending at its column left of
// the heads.
void TraceAlterationTete(Portee** staff, const CorpsEntry& c, int16_t taille) {
  TextFontMusicale(staff, taille);
  const float uu = ((*staff)->echelleSymboles > 0.0f ? (*staff)->echelleSymboles : 6.0f) / 6.0f;
  auto z = [](float v) { return S16(Zoom(int32_t(v))); };
  MoveTo(S16(int32_t(c.xAlteration) - c.decalageAlteration - AvanceAlteration(c)), S16(int32_t(c.yAlteration)));
  if (c.parentheses) {
    Move(z(-8 * uu), z(6 * uu));
    DrawCharMusical(40);
    Move(0, z(-6 * uu));
  }
  if (c.alteration == 5) Move(S16(-Zoom(int32_t(uu))), 0);
  DrawCharMusical(GlypheAlteration(c.alteration));
  if (c.parentheses) {
    Move(0, z(6 * uu));
    DrawCharMusical(41);
  }
}

// The chord's dots and accidentals drawn, each in its head's colour.
void TracePointsEtAlterations(const Accord& a) {
  if (!a.drawFlag) return;
  Portee** staff = a.staff;
  for (int32_t j = 0; j < a.corps.nbCorps; j++) {
    const CorpsEntry c = (*a.corps.TabCorps)[j];
    SetForeColorSigne(staff, int16_t(c.couleur));
    const int16_t taille = S16(int32_t(Unite(staff)) * c.taille / 100);
    if (c.points) TracePointsTete(staff, a.mode, c, taille);
    if (c.alteration != kAlterationAucune) TraceAlterationTete(staff, c, taille);
  }
  TextFontMusicale(staff, Unite(staff));
  SetForeColorSigne(staff, (*staff)->couleur);
}

}  // namespace

uint8_t TraceCorpsAccord(Portee** staff, int32_t x, uint16_t xRef, Signe* signs, int32_t* index, int32_t count,
                         int32_t time, int16_t bar, uint8_t drawFlag, uint8_t direction, uint8_t pass, uint8_t shifted,
                         VectNote2Y toScreenY, uint16_t graceIndex, uint8_t graceMode, uint8_t, Handle headRects,
                         uint8_t stemOption) {
  if (!staff || !signs || !index || *index < 0 || *index >= count) return 0;
  int32_t nPropres = 0;
  Accord a{etatSCleGraf(),
           etatDonneesModeGraphique(),
           staff,
           (*staff)->partition,
           signs,
           *index,
           *index,
           count,
           time,
           bar,
           xRef,
           drawFlag,
           direction,
           pass,
           shifted,
           toScreenY,
           graceIndex,
           graceMode,
           headRects,
           stemOption,
           GetSignesPortee(staff, &nPropres) == signs,
           Interligne(staff)};

  const int16_t horsAccord = TraceSigneHorsAccord(a, x);
  if (horsAccord >= 0) {
    *index = a.i0 + 1;
    return uint8_t(horsAccord);
  }
  int32_t apres = 0;
  uint8_t suite = 0;
  const bool aDessiner = EtendueAccord(a, &apres, &suite);
  *index = apres;
  if (!aDessiner) return suite;

  // The last chord of the array keeps no chord link while it is drawn.
  const bool lienFinal = apres >= count && (signs[count - 1].flags & kSigneAccordSuite);
  if (lienFinal) signs[count - 1].flags &= uint16_t(~kSigneAccordSuite);
  PrepareAccord(a);
  TracePiecesAccord(a, x);
  PlacePointsAccord(a);
  PlaceAlterationsAccord(a);
  TraceArpegesAccord(a);
  TracePointsEtAlterations(a);
  if (lienFinal) signs[count - 1].flags |= kSigneAccordSuite;
  return suite;
}
