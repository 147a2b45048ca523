#include "notation/SCleGraf.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "layout/ServicesMiseEnPage.h"
#include "model/CvtTemps.h"
#include "model/ModeAffichage.h"
#include "model/ParamEffet.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/QrvLiaison.h"
#include "model/Signe.h"
#include "model/TabEltMesure.h"
#include "model/Tonalite.h"
#include "notation/Alterations.h"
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

// A note is tied when it is printed in more than one piece, or when a tie
// or slur starts or ends on it.
bool IsNoteLiee(Portee** staff, int32_t index) {
  if (GetLiaisonSourceNote(staff, index, nullptr, kLiaisonCoule) != 0 ||
      GetLiaisonDestNote(staff, index, nullptr, kLiaisonCoule) != 0)
    return true;
  std::vector<Signe> pieces;
  PiecesNoteBorne(staff, index, INT16_MAX, pieces);
  return pieces.size() > 1;
}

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

void PiecesNoteSuite(Portee** staff, int32_t index, int32_t lastBar, SuitePieces& suite, std::vector<Signe>& pieces) {
  pieces.clear();
  int32_t n;
  const Signe* s = staff ? GetSignesPortee(staff, &n) : nullptr;
  if (!s || index < 0 || index >= n) {
    suite.reste = 0;
    return;
  }
  const Signe note = s[index];
  Partition** score = (*staff)->partition;
  if (note.kind < kSigneSilence || note.duree <= 0 || !score) {
    if (!suite.entamee) pieces.push_back(note);
    suite.entamee = true;
    suite.reste = 0;
    return;
  }
  if (!suite.entamee) {
    suite.t = CvtIndexNoteEnTemps(staff, index);
    suite.reste = note.duree;
  }
  while (suite.reste > 0) {
    const bool premiere = !suite.entamee;
    if (!premiere && CvtTempsEnMesure(score, Sature32(suite.t)) > lastBar) break;
    int64_t limite = LimitePiece(staff, Sature32(suite.t));
    if (premiere && note.premierePartieLiee > 0 && note.premierePartieLiee < limite) limite = note.premierePartieLiee;
    NotePossible p;
    CalculeNotePossible(Sature32(limite), Sature32(suite.reste), nullptr, premiere ? note.motTuplet : kDivisionSimple,
                        &p, note.kind);
    // A piece never comes out empty; a value too short to write ends the note.
    const int64_t d = p.dureeEcrite > 0 ? std::min<int64_t>(p.dureeEcrite, suite.reste) : suite.reste;
    Signe piece = note;
    piece.duree = int32_t(d);
    pieces.push_back(piece);
    suite.entamee = true;
    suite.t += d;
    suite.reste -= d;
  }
}

void PiecesNoteBorne(Portee** staff, int32_t index, int32_t lastBar, std::vector<Signe>& pieces) {
  SuitePieces suite;
  PiecesNoteSuite(staff, index, lastBar, suite, pieces);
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

// True when the note's effects hold a chord's arpeggio or its bracket.
bool PorteArpege(Portee** staff, uint16_t effects) {
  int32_t n = 0;
  const ParamEffet* all = GetParamEffetsPortee(staff, &n);
  if (!all || effects >= n || !all[effects].marks) return false;
  const Mark* m = reinterpret_cast<const Mark*>(*all[effects].marks);
  for (int32_t k = 0; k < GetNbMarks(all[effects].marks); k++)
    if (IsMarkArpege(m[k].code)) return true;
  return false;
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

}  // namespace

uint8_t TraceCorpsAccord(Portee** staff, int32_t x, uint16_t xRef, Signe* signs, int32_t* index, int32_t count,
                         int32_t time, int16_t bar, uint8_t drawFlag, uint8_t direction, uint8_t pass, uint8_t shifted,
                         VectNote2Y toScreenY, uint16_t graceIndex, uint8_t graceMode, uint8_t, Handle headRects,
                         uint8_t stemOption) {
  auto& eSCleGraf = etatSCleGraf();
  auto& eDonneesModeGraphique = etatDonneesModeGraphique();
  if (!staff || !signs || !index || *index < 0 || *index >= count) return 0;
  Partition** score = (*staff)->partition;
  const int32_t i0 = *index;
  int32_t nPropres = 0;
  const bool propres = GetSignesPortee(staff, &nPropres) == signs;
  const float il = Interligne(staff);

  // The bar's limit on the first piece and its beat unit.
  int64_t limite = kSansLimite;
  if (bar >= 0 && score && !(*staff)->sansDecoupeMesure) limite = LimitePiece(staff, time);
  int64_t longueur = signs[i0].duree;
  if (int64_t(signs[i0].premierePartieLiee) > signs[i0].duree) {
    limite = kSansLimite;
    longueur = signs[i0].premierePartieLiee;
  }

  // Signs that are not chords.
  Signe& s0 = signs[i0];
  if (s0.kind == kSigneRepeteDeuxMesures) {
    if (drawFlag && score) {
      int32_t xs = x;
      if (bar >= 0 && IsModeZorodava(score, staff)) {
        const Handle table = GetTabEltMesureEcran(score);
        const TabEltMesure* rows = GetLignesTabElt(table);
        const int32_t uz = rows && bar < GetNbLignesTabElt(table) ? int32_t(rows[bar].echelleZorodava) : 0;
        if (uz > 0) xs += int32_t(int64_t(CvtMesureEnTailleUtileMesureEcran(score, bar)) * (uz - s0.posZorodava) / uz);
      }
      const int16_t yb = S16(float((*staff)->rect.top + (*staff)->decalageLigneBas) + 0.5f * il);
      TraceSymboleRepeteDeuxDernieresMesures(staff, S16(xs), yb);
    }
    *index = i0 + 1;
    return 0;
  }
  if (s0.kind == kSigneSilence && (s0.flags & kSigneCache) && !(score && IsTraceReperes(score))) {
    *index = i0 + 1;
    return (s0.flags & kSigneAccroche) && i0 + 1 < count ? 1 : 0;
  }
  if (s0.kind == kSigneSilenceFantome) {
    if (drawFlag && pass == 0) TraceSilenceFantome(staff, x, xRef, signs, i0, bar, time, toScreenY);
    *index = i0 + 1;
    return 0;
  }

  // The chord: the notes of the first one's duration, then the other members.
  int32_t fin = i0;
  while (fin + 1 < count && (signs[fin].flags & kSigneAccordSuite) && signs[fin + 1].duree == s0.duree) fin++;
  int32_t apres = fin + 1;
  while (apres < count && (signs[apres - 1].flags & kSigneAccordSuite)) apres++;
  uint8_t suite = 0;
  bool lien = false, aDessiner = false;
  // Heads of one duration and stem direction joined as one chord share
  // their answer: the chord is searched for a link once, not once per head.
  bool lie = false;
  for (int32_t k = i0; k <= fin; k++) {
    if ((signs[k].flags & kSigneAccroche) && k + 1 < count && signs[k].kind != kSigneSilenceFantome) suite = 1;
    const bool memeGroupe = k > i0 && (signs[k - 1].flags & kSigneAccordSuite) &&
                            signs[k - 1].duree == signs[k].duree &&
                            (signs[k - 1].flags & kSigneQueueEnBas) == (signs[k].flags & kSigneQueueEnBas);
    if (!memeGroupe) lie = propres && HasAccrocheSpeciale(staff, signs, k) != 0;
    lien = lien || lie;
    const uint8_t sens = (signs[k].flags & kSigneQueueEnBas) ? 1 : 0;
    if (sens == direction && (pass == 0 || lie)) aDessiner = true;
  }
  if (lien) suite = 0;
  *index = apres;
  if (!aDessiner) return suite;

  // The last chord of the array keeps no chord link while it is drawn.
  const bool lienFinal = apres >= count && (signs[count - 1].flags & kSigneAccordSuite);
  if (lienFinal) signs[count - 1].flags &= uint16_t(~kSigneAccordSuite);
  const int16_t decalage = propres ? CalculeDecalageCorpsAccordEcran(staff, i0) : int16_t(0);
  // A down-stem voice a second from another voice's heads stands right of
  // them, its stem against theirs; its accidentals stay left of both.
  // The up-stem voice beside it moves its dots past those heads.
  bool voixDecalee = false, pointsDecales = false;
  for (int32_t k = i0; k <= fin && !graceMode; k++) {
    if (signs[k].kind < 0) continue;
    voixDecalee = voixDecalee || (direction == 1 && signs[k].decaleVoix == kVoixDecalee);
    pointsDecales = pointsDecales || (direction == 0 && signs[k].decaleVoix == kVoixPointsDecales);
  }
  const int32_t largeurVoix = std::max<int32_t>(0, int32_t((*staff)->largeurTete) - std::max<int32_t>(1, Zoom(1) / 2));
  const int32_t decalageVoix = voixDecalee ? largeurVoix : 0;
  uint16_t motTuplet = 0;
  for (int32_t k = i0; k <= fin; k++)
    if ((signs[k].motTuplet & 0xF) > (motTuplet & 0xF)) motTuplet = signs[k].motTuplet;
  const bool source = propres && GetLiaisonSourceNote(staff, i0, nullptr, kLiaisonAccroche) != 0;
  const bool dest = propres && GetLiaisonDestNote(staff, i0, nullptr, kLiaisonAccroche) != 0;

  eSCleGraf.nbCorps = 0;
  if (headRects) {
    const Size taille = Size(fin - i0 + 1) * 8;
    if (RetailleHandle(headRects, taille) && GetHandleSize(headRects) == taille)
      std::memset(*headRects, 0, size_t(taille));
  }
  // A rest filling a piece of a bar cut inside its line is no whole-bar rest;
  // one filling all its pieces is, over all of them.
  const int32_t finCoupee = s0.kind == kSigneSilence ? FinMesureCoupeeDansLaLigne(score, bar) : -1;
  const bool barreCoupee = finCoupee > bar && (*staff)->pauseMesureEntiere && time == CvtMesureEnTemps(score, bar) &&
                           int64_t(s0.duree) == int64_t(CvtMesureEnTemps(score, finCoupee + 1)) - time;
  const bool barreEntiere =
      barreCoupee || (s0.kind == kSigneSilence && (*staff)->pauseMesureEntiere && bar >= 0 && score &&
                      !ContinueeDansLaLigne(score, bar) && !ContinueeDansLaLigne(score, bar - 1) &&
                      IsPauseMesureEntiere(staff, i0, time, bar));
  const float basPortee = float((*staff)->rect.top + (*staff)->decalageLigneBas);
  const float milieu = basPortee - 2.0f * il;
  const uint8_t milieuQueues =
      etatTaillesPortee().inDrawGrace ? (*staff)->queuesMilieuGraces : (*staff)->queuesMilieuNotes;

  bool stop = false;
  int64_t reste = longueur, tPiece = time;
  int32_t xPiece = x;
  // Where each piece's heads start in TabCorps, and the end: on the stack,
  // as a chord is drawn for every note of a page.
  std::array<int32_t, kMaxPieces + 1> debutsPieces{};
  size_t nbDebuts = 0;
  // The notes whose arpeggio is drawn once the accidentals have their columns.
  struct ArpegeEnAttente {
    int32_t index, x, y;
    uint16_t effets;
  };
  std::vector<ArpegeEnAttente> arpeges;
  for (int32_t piece = 0; reste > 0 && piece < kMaxPieces && !stop; piece++) {
    NotePossible np;
    uint8_t egal = 0;
    if (barreEntiere) {
      CalculeNotePossible(int32_t(reste), int32_t(reste), &egal, s0.motTuplet, &np, s0.kind);
      np.dureeEcrite = int32_t(reste);
    } else {
      CalculeNotePossible(int32_t(std::min<int64_t>(reste, INT32_MAX)), int32_t(std::min<int64_t>(limite, INT32_MAX)),
                          &egal, piece == 0 ? s0.motTuplet : kDivisionSimple, &np, s0.kind);
    }
    const int64_t d = np.dureeEcrite > 0 ? std::min<int64_t>(np.dureeEcrite, reste) : reste;
    debutsPieces[nbDebuts++] = eSCleGraf.nbCorps;
    int16_t entree = -1;
    int32_t yMin = INT32_MAX, yMax = INT32_MIN;
    const int32_t nbAvant = eSCleGraf.nbCorps;
    for (int32_t step = 0; step <= fin - i0 && !stop; step++) {
      const int32_t k = direction == 1 ? i0 + step : fin - step;
      Signe& s = signs[k];
      if (((s.flags & kSigneQueueEnBas) ? 1 : 0) != direction) continue;
      if (pass == 1 && !(lien && propres && HasAccrocheSpeciale(staff, signs, k))) continue;
      if (s.taille == 0) {
        // A head not drawn still carries the line that starts at it: the
        // import puts a second line from one note (a bracket beside a slur)
        // on a copy of the note that is not drawn.
        if (piece == 0 && drawFlag && !graceMode && s.kind >= 0 && s.indexParamEffet >= 0) {
          TraceLiaisonEntreDeuxNotes(staff, xRef == kXRefAucun ? kXOrigineAucune : XRef(xRef), k, &s, false,
                                     uint16_t(s.indexParamEffet));
          TextFontMusicale(staff, Unite(staff));
        }
        continue;
      }
      uint8_t montre = kAlterationAucune;
      const int16_t y = toScreenY ? toScreenY(staff, int32_t(tPiece), propres ? k : -1, &s, &montre) : int16_t(0);
      uint8_t alteration = montre & kAlterationMasque;
      if (!GlypheAlteration(alteration)) alteration = kAlterationAucune;
      // Colour.
      int16_t couleur = s.couleur >= 1 ? int16_t(s.couleur) : (*staff)->couleur;
      if (s.flags & kSigneSurbrillance) couleur = kCouleurSignesSurbrillance;
      else if ((*staff)->modeGrise == 1 || (s.kind == kSigneSilence && (s.flags & kSigneCache)))
        couleur = kCouleurGrise;
      SetForeColor(couleur);
      const int16_t forme = FormeNote(staff, s, propres ? k : -1, int32_t(tPiece));
      // Head width and x.
      int32_t xh = xPiece + decalage + (s.kind >= 0 ? decalageVoix : 0);
      int32_t w = (*staff)->largeurTete;
      if (np.base == 322560) {
        w = w * 1111 / 1000;
        xh -= w / 4;
      } else if (np.base > 322560) {
        w = w * 1780 / 1000;
      }
      w = w * s.taille / 100;
      // A whole-bar rest centred over the bar's music (its glyph about a head wide).
      if (barreCoupee && (*staff)->pauseCentree)
        xh = xPiece +
             (CvtMesureEnPixelEcran(score, finCoupee) + CvtMesureEnTailleUtileMesureEcran(score, finCoupee) -
              CvtMesureEnPixelEcran(score, bar)) /
                 2 -
             w / 2;
      else if (barreEntiere && (*staff)->pauseCentree && score && bar >= 0)
        xh = xPiece + CvtMesureEnTailleUtileMesureEcran(score, bar) / 2 - w / 2;
      // Seconds and unisons go to the other side of the stem.
      const int32_t autre = direction == 0 ? xh + w - 1 : xh + 1 - w;
      const int32_t xAvant = xh;
      if (s.kind >= 0 && (s.flags & kSigneCache)) xh = autre + (direction == 1 ? w / 12 : -w / 10);
      for (int32_t j = nbAvant; j < eSCleGraf.nbCorps; j++) {
        const CorpsEntry& c = (*eSCleGraf.TabCorps)[j];
        if (int32_t(c.x) == xh && std::fabs(c.y - float(y)) < 0.75f * il) {
          xh = autre;
          break;
        }
      }
      const bool deplace = xh != xAvant;
      CorpsEntry* ce = NouveauCorps();
      if (!ce) {
        stop = true;
        break;
      }
      ce->x = float(xh);
      ce->y = float(y);
      ce->couleur = uint16_t(couleur);
      // Tie from the previous piece's head on the same line (rests are not tied).
      if (piece > 0 && drawFlag && s.kind >= 0) {
        const CorpsEntry* prec = nullptr;
        for (int32_t j = debutsPieces[size_t(piece - 1)]; j < debutsPieces[size_t(piece)]; j++)
          if ((*eSCleGraf.TabCorps)[j].y == float(y)) prec = &(*eSCleGraf.TabCorps)[j];
        if (!prec) {
          BigBadError("SCleGraf", 4);
        } else {
          const bool cote = (s.flags & kSigneLieSymbole) != 0;
          const bool dessous = (cote ? 1 : 0) == direction;
          float x0 = prec->x + float(w / 2 + Zoom(1));
          if (cote && direction == 0) x0 += float(w / 2);
          float x1 = float(xh + w / 2 - Zoom(1));
          if (cote && direction == 1) x1 -= float(w / 2);
          TraceLieePieces(staff, x0, x1, float(y), dessous);
          SetForeColor(couleur);
        }
      }
      if ((s.alteration & kAlterationMasquee) || (s.colonnesAlterationsVoix & kAlterationAutreVoix) || piece > 0 ||
          s.kind < 0)
        alteration = kAlterationAucune;
      const uint8_t parentheses = (s.alteration & kAlterationParentheses) ? 1 : 0;
      int16_t xAlt = 0;
      np.largeurTete = int16_t(w);
      np.xPoints = np.yPoints = 0;
      // The accidental's flag puts the accidental in parentheses, drawn with it
      // below; a rest takes them from that flag, a head only when the file put
      // the head itself in parentheses.
      const int16_t remplie = s.kind < 0                           ? int16_t(0)
                              : (s.teteImport & kTeteImportCreuse) ? kFormeCorpsCreux
                              : (s.teteImport & kTeteImportPleine) ? kFormeCorpsPlein
                                                                   : int16_t(0);
      const uint8_t entreParentheses =
          s.kind < 0 ? parentheses : uint8_t((s.teteImport & kTeteImportParentheses) ? 1 : 0);
      TraceCorps(staff, bar, S16(xh), y, &np, alteration, shifted, drawFlag, s.kind, int16_t(s.taille),
                 int16_t(forme | remplie), direction, (s.flags & kSignePointsDessous) ? 1 : 0, barreEntiere ? 1 : 0,
                 &xAlt, s.decalagePointX, s.decalagePointY, entreParentheses);
      ce->taille = s.taille;
      ce->points = uint16_t(std::max<int16_t>(0, np.points));
      ce->xPoints = np.xPoints;
      ce->yPoints = np.yPoints;
      ce->piece = piece;
      ce->dureePiece = int32_t(d);
      ce->alteration = alteration;
      ce->becarreCourtoisie = 0;
      ce->xAlteration = float(xAlt);
      ce->yAlteration = float(y);
      ce->decalageAlteration = S16(Zoom(s.decalageAlteration + eDonneesModeGraphique.GModeGraphique.slot[2]));
      ce->parentheses = parentheses;
      if (headRects && GetHandleSize(headRects) >= Size(k - i0 + 1) * 8) {
        Rect* r = reinterpret_cast<Rect*>(*headRects) + (k - i0);
        const int32_t droite = xh + w;
        *r = Rect{S16(y - 1 - w / 2), S16(droite - w), S16(y + w / 2 + 1), S16(droite)};
      }
      if (xRef != kXRefAucun && piece == 0) {
        s.xRelatifAccord = S16(xh - XRef(xRef));
        if (deplace) s.flags |= kSigneTeteDecalee;
        else s.flags &= uint16_t(~kSigneTeteDecalee);
      }
      // The stem, registered by the first head.
      if (entree < 0 && s.kind >= 0) {
        int16_t crochets = np.crochets;
        if (forme == 26 && np.base >= 80640) crochets--;
        // The score keeps no half-beat mode: no stem is a cut point.
        const uint8_t coupe = 0;
        const int32_t xq = (*staff)->decalageQueue ? (direction == 0 ? xh - w / 2 : xh + w / 2) : xh;
        const bool derniere = reste - d <= 0;
        const uint8_t barre = (s.flags & kSigneAccroche) && derniere ? 1 : 0;
        entree = AjouteQueue(int16_t(w), S16(xq), crochets, np.base, direction, barre, barre, coupe, 0, source, dest,
                             uint8_t(pass == 1 ? 1 : 0), k, uint16_t(s.couleur >= 1 ? s.couleur : (*staff)->couleur),
                             s.taille, (s.flags & kSigneSurbrillance) ? 1 : 0, &s);
      }
      if (piece == 0) {
        const uint16_t effets = graceMode ? graceIndex : uint16_t(s.indexParamEffet);
        if (effets != 65535 && drawFlag) {
          const bool arpege = !graceMode && PorteArpege(staff, effets);
          if (arpege) arpeges.push_back({k, xh, y, effets});
          TraceGraceEtMarques(staff, &s, k, xh, y, effets, alteration != kAlterationAucune,
                              arpege ? MarksNote::SaufArpeges : MarksNote::Toutes);
          TraceLiaisonEntreDeuxNotes(staff, xRef == kXRefAucun ? kXOrigineAucune : XRef(xRef), k, &s, false, effets);
          TextFontMusicale(staff, Unite(staff));
        }
      }
      // Stem extent: from the head's stem side to its far tip.
      if (s.kind >= 0) {
        const int32_t l =
            Zoom(1) + int32_t(float(s.taille) * float(GetTailleStdTigeNote(staff, &s, propres ? k : -1, stemOption)) *
                              il / 620.0f);
        int32_t pointe = direction == 1 ? y + l : y - l;
        if (s.longueurQueue == 0 && milieuQueues) {
          if (direction == 0 && float(pointe) > milieu) pointe = int32_t(milieu);
          if (direction == 1 && float(pointe) < milieu) pointe = int32_t(milieu);
        }
        const int32_t cote = y + GetOffsetYEcranTigeFnCorps(forme, direction, 0);
        yMin = std::min({yMin, pointe, cote});
        yMax = std::max({yMax, pointe, cote});
      }
      if (score && bar >= 0 && propres) {
        const int32_t rel = xh - CvtMesureEnPixelEcran(score, bar);
        s.xRelatifMesure = S16(std::min(rel, 32000));
      }
    }
    if (entree >= 0) {
      QueueEntry& q = etatValeursNotes().TabQueue[entree];
      q.extremiteHaut = yMin;
      q.extremiteBas = yMax;
      // The note's own display bits: a bracket only where the note asks for one.
      if (motTuplet & 0xEE) {
        q.tuplet = motTuplet;
        q.tupletCrochet = kCrochetTupletDefaut;
      } else {
        q.tuplet &= uint16_t(~0xF);
      }
    }
    reste -= d;
    if (reste > 0 && score) {
      const int64_t suivant = tPiece + d;
      xPiece += EcartTemps(score, staff, int32_t(tPiece), int32_t(suivant));
      tPiece = suivant;
      limite = bar >= 0 && !(*staff)->sansDecoupeMesure ? LimitePiece(staff, int32_t(tPiece)) : kSansLimite;
    }
  }
  debutsPieces[nbDebuts++] = eSCleGraf.nbCorps;

  if (pointsDecales)
    for (int32_t j = 0; j < eSCleGraf.nbCorps; j++)
      if ((*eSCleGraf.TabCorps)[j].piece == 0) (*eSCleGraf.TabCorps)[j].xPoints += float(largeurVoix);
  // Dots: one column per piece, lower dots moved off the dots above them.
  if (eSCleGraf.nbCorps >= 2) {
    for (size_t p = 0; p + 1 < nbDebuts; p++) {
      float xMax = -9999999.0f;
      for (int32_t j = debutsPieces[p]; j < debutsPieces[p + 1]; j++)
        if ((*eSCleGraf.TabCorps)[j].points) xMax = std::max(xMax, (*eSCleGraf.TabCorps)[j].xPoints);
      for (int32_t j = debutsPieces[p]; j < debutsPieces[p + 1]; j++)
        if ((*eSCleGraf.TabCorps)[j].points) (*eSCleGraf.TabCorps)[j].xPoints = xMax;
    }
    for (bool bouge = true; bouge;) {
      bouge = false;
      for (int32_t a = 0; a < eSCleGraf.nbCorps; a++) {
        CorpsEntry& ca = (*eSCleGraf.TabCorps)[a];
        if (ca.pointDeplace || !ca.points) continue;
        for (int32_t b = 0; b < eSCleGraf.nbCorps; b++) {
          const CorpsEntry& cb = (*eSCleGraf.TabCorps)[b];
          if (a == b || !cb.points) continue;
          if (std::fabs(ca.x - cb.x) < 2.0f * il && ca.y >= cb.y &&
              std::fabs(cb.yPoints - ca.yPoints) < il * 2.0f / 3.0f) {
            ca.yPoints += il;
            ca.pointDeplace = 1;
            bouge = true;
            break;
          }
        }
      }
    }
  }
  // Accidentals in columns from the leftmost head.
  if (eSCleGraf.nbCorps > 0) {
    float gauche = (*eSCleGraf.TabCorps)[0].x;
    for (int32_t j = 0; j < eSCleGraf.nbCorps; j++) gauche = std::min(gauche, (*eSCleGraf.TabCorps)[j].x);
    gauche -= float(decalageVoix);
    // On the stack for a chord of everyday size: one is drawn for every note of a page.
    std::array<PosAlteration, 16> surPile;
    std::vector<PosAlteration> surTas;
    if (size_t(eSCleGraf.nbCorps) > surPile.size()) surTas.resize(size_t(eSCleGraf.nbCorps));
    PosAlteration* const pos = surTas.empty() ? surPile.data() : surTas.data();
    for (int32_t j = 0; j < eSCleGraf.nbCorps; j++) {
      const CorpsEntry& c = (*eSCleGraf.TabCorps)[j];
      pos[size_t(j)] = c.alteration == kAlterationAucune ? PosAlteration{kAlterationPlacee, kAlterationPlacee}
                                                         : PosAlteration{c.xAlteration + gauche - c.x, c.yAlteration};
    }
    EviteChevauchementTableauPosAlteration(pos, eSCleGraf.nbCorps, il);
    // Past the columns of other voices' accidentals at this time.
    uint8_t colonnesVoix = 0;
    for (int32_t k = i0; k <= fin && !graceMode; k++)
      if (signs[k].kind >= 0)
        colonnesVoix = std::max(colonnesVoix, uint8_t(signs[k].colonnesAlterationsVoix & ~kAlterationAutreVoix));
    const float decalageColonnes = float(colonnesVoix) * il * (1.0f + float(kPasColonneAlterationsSeizemes) / 16.0f);
    for (int32_t j = 0; j < eSCleGraf.nbCorps; j++)
      if ((*eSCleGraf.TabCorps)[j].alteration != kAlterationAucune)
        (*eSCleGraf.TabCorps)[j].xAlteration = pos[size_t(j)].x - decalageColonnes;
  }
  // A chord's arpeggio stands left of all its heads, their ledger lines and
  // their accidentals' columns, a little clear of the leftmost: drawn from
  // the head, it would run through them.
  if (drawFlag && !arpeges.empty()) {
    float gauche = 0.0f;
    bool premier = true;
    for (int32_t j = 0; j < eSCleGraf.nbCorps; j++) {
      const CorpsEntry& c = (*eSCleGraf.TabCorps)[j];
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
    for (const ArpegeEnAttente& a : arpeges) {
      const int32_t x = int32_t(std::floor(gauche)) - Zoom(2);
      TextFontMusicale(staff, Unite(staff));
      TraceMarksNote(staff, S16(x), S16(a.y), a.index, &signs[a.index], false, a.effets, MarksNote::Arpeges);
    }
    TextFontMusicale(staff, Unite(staff));
  }
  // Dots and accidentals drawn.
  if (drawFlag) {
    for (int32_t j = 0; j < eSCleGraf.nbCorps; j++) {
      const CorpsEntry c = (*eSCleGraf.TabCorps)[j];
      SetForeColorSigne(staff, int16_t(c.couleur));
      const int16_t taille = S16(int32_t(Unite(staff)) * c.taille / 100);
      if (c.points) {
        if (eDonneesModeGraphique.GModeGraphique.slot[10] != 100 && eDonneesModeGraphique.GModeGraphique.slot[10] > 0)
          TextFontMusicale(staff, S16(int32_t(taille) * eDonneesModeGraphique.GModeGraphique.slot[10] / 100));
        else TextFontMusicale(staff, taille);
        MoveTo(S16(int32_t(c.xPoints)),
               S16(int32_t(c.yPoints) + Zoom(eDonneesModeGraphique.GModeGraphique.slot[9]) / 6));
        for (int n = 0; n < c.points; n++) {
          DrawCharMusical(46);
          Move(S16(Zoom(eDonneesModeGraphique.GModeGraphique.slot[7]) / 6), 0);
        }
      }
      if (c.alteration != kAlterationAucune) {
        TextFontMusicale(staff, taille);
        const float uu = ((*staff)->echelleSymboles > 0.0f ? (*staff)->echelleSymboles : 6.0f) / 6.0f;
        auto z = [](float v) { return S16(Zoom(int32_t(v))); };
        // The accidental (with its parentheses) ends at its column, left of the heads.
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
    }
    TextFontMusicale(staff, Unite(staff));
    SetForeColorSigne(staff, (*staff)->couleur);
  }
  if (lienFinal) signs[count - 1].flags |= kSigneAccordSuite;
  return suite;
}
