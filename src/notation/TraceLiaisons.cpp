#include "notation/TraceLiaisons.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "model/CvtTemps.h"
#include "model/DonneesTablature.h"
#include "model/ParamEffet.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/QRVPOBJ.h"
#include "model/QrvLiaison.h"
#include "model/Ruban.h"
#include "model/Signe.h"
#include "model/TabEltMesure.h"
#include "notation/DecalagesAccord.h"
#include "notation/DessinMarks.h"
#include "notation/LiaisonsAccroche.h"
#include "notation/QrvLiaisonCoule.h"
#include "notation/SCleGraf.h"
#include "platform/EtatFil.h"
#include "platform/Memory.h"
#include "platform/QuickDraw.h"
#include "platform/TextDraw.h"
#include "stafftypes/ServicesTypesPortee.h"
#include "system/ContexteRequete.h"
#include "system/Resolution.h"
#include "system/Strings.h"

namespace {

// A link waiting for the post-pass.
struct EntreeLiaison {
  uint16_t portee;
  uint32_t note;
  int32_t xOrigine;
  uint8_t tablature;
  uint8_t kind;  // kLiaisonCoule or kLiaisonAccroche
};

namespace {

// What this unit keeps from one call to the next, on each thread.
struct EtatUnite {
  std::vector<EntreeLiaison> tabLiaison;
};

EtatUnite& etatUnite() { return BlocFil<EtatUnite>(); }

// The score's staff at an index of the waiting queue, or null; the queue's
// drawing reads the score and writes none of it.
Portee** PorteeIndex(const Partition* const* score, uint32_t index) {
  return (*score)->portees && index < uint32_t((*score)->nbPortees) ? (*score)->portees[index] : nullptr;
}

}  // namespace
// No link of an unfinished page waits for the next request's.
[[maybe_unused]] const bool videInstalle = InstalleFinRequete(VideLiaisonsEnAttente);

int32_t LitForme32(const DataLiaison& d, int offset) {
  int32_t v;
  std::memcpy(&v, d.forme + offset, 4);
  return v;
}
int16_t LitForme16(const DataLiaison& d, int offset) {
  int16_t v;
  std::memcpy(&v, d.forme + offset, 2);
  return v;
}
int8_t LitForme8(const DataLiaison& d, int offset) { return int8_t(d.forme[offset]); }

// The slur block that gives a note's link: its own record, or the record at
// an effect index.
bool LitLiaison(Portee** staff, int32_t note, uint16_t effect, DataLiaison* out) {
  if (effect == kEffetDeLaNote) return GetDataLiaisonNote(staff, note, out) != 0;
  int32_t n;
  ParamEffet* e = GetParamEffetsPortee(staff, &n);
  if (!e || effect >= n || e[effect].libre || int32_t(e[effect].liaison.idSource) <= 0) return false;
  *out = e[effect].liaison;
  return true;
}

// The width of the clef and key drawn at the start of a bar.
int32_t LargeurCleArmure(Partition** score, int32_t bar) { return CvtMesureEnTailleEcranClePixel(score, bar); }

// Whether a bar begins a line in the screen bar table.
bool DebutLigne(Partition** score, int32_t bar) {
  Handle h = GetTabEltMesureEcran(score);
  const TabEltMesure* r = GetLignesTabElt(h);
  return r && bar >= 0 && bar < GetNbLignesTabElt(h) && r[bar].debutSysteme != 0;
}

// Draws one piece of a slur.
void TracePiece(int16_t style, const BigPt& a, const BigPt& c, const BigPt& b, int16_t epaisseur, float lissage) {
  TraceLiaisonCoule(style, Sature16(a.x), Sature16(a.y), Sature16(b.x), Sature16(b.y), Sature16(c.x), Sature16(c.y),
                    epaisseur, lissage);
}

}  // namespace

// ---------------------------------------------------------------- geometry

// Width of the head a note's first (or last) printed piece shows, in black
// heads: a whole note's head is a third wider, a breve's five sixths.
float LargeurTeteRelative(Portee** staff, int32_t note, bool dernier) {
  int32_t n;
  const Signe* s = GetSignesPortee(staff, &n);
  if (!s || note < 0 || note >= n) return 1.0f;
  int64_t duree = s[note].duree;
  std::vector<Signe> pieces;
  PiecesNoteBorne(staff, note, INT16_MAX, pieces);
  if (!pieces.empty()) duree = (dernier ? pieces.back() : pieces.front()).duree;
  if (duree >= 322560) return 11.0f / 6.0f;
  if (duree >= 161280) return 4.0f / 3.0f;
  return 1.0f;
}

bool GetCoordonneesTeteNoteAccroche(Portee** staff, int32_t note, bool tablature, bool ecran, bool finChaine,
                                    BigPt* out) {
  if (!staff || !out) return false;
  Partition** score = (*staff)->partition;
  int32_t n;
  const Signe* s = GetSignesPortee(staff, &n);
  if (!score || !s || note < 0 || note >= n) return false;
  if (tablature && !(*staff)->tablature) return false;
  if (tablature)
    out->y = ecran ? CvtIndexNoteEnPosEcranLinTablature(staff, note) : CvtIndexNoteEnPosRubanLinTablature(staff, note);
  else out->y = ecran ? CvtIndexNoteEnPosEcranLin(staff, note) : CvtIndexNoteEnPosRubanLin(staff, note);
  int64_t t = CvtIndexNoteEnTemps(staff, note);
  if (finChaine) {
    std::vector<Signe> pieces;
    PiecesNoteBorne(staff, note, INT16_MAX, pieces);
    for (size_t i = 0; i + 1 < pieces.size(); i++) t += pieces[i].duree;
  }
  const int32_t tick = Sature32(t);
  const int32_t x = ecran ? CvtTempsEnPixelEcran(score, tick) : CvtTempsEnPixelRuban(score, tick);
  out->x = Sature32(int64_t(x) + CalculeDecalageCorpsAccord(ecran ? nullptr : score, staff, note));
  return true;
}

int16_t CalculeCoordonneesLiaison(bool ecran, Portee** staff, int32_t note, bool tablature, uint16_t effect,
                                  BigPt* start, BigPt* control, BigPt* end, int16_t* style, bool accroche,
                                  Portee*** farStaff, int32_t* farNote, CacheChainesAccroche* chaines) {
  if (!staff || !(*staff)->partition) return 0;
  if (accroche) {
    Portee** autre = nullptr;
    int32_t j = -1;
    if (!CalculeCoordonneesAccroche(staff, note, tablature, ecran, start, control, end, &autre, &j, chaines)) return 0;
    if (style) *style = 0;
    if (farStaff) *farStaff = autre;
    if (farNote) *farNote = j;
    return 1;
  }
  Partition** score = (*staff)->partition;
  DataLiaison d;
  if (!LitLiaison(staff, note, effect, &d)) return 0;
  Portee** autre = GetPorteeIndex(score, int16_t(d.porteeSource));
  if (!autre) return 0;
  const int32_t j = LocIdLiaisonDestDepuis(autre, d.idSource, staff, kLiaisonCoule, note);
  if (j < 0) return 0;
  // A plain slur ends on the far note's last printed piece; a slur that reads
  // as a tie starts from the start note's last piece.
  const bool lie = IsCoulePourLie(staff, note);
  BigPt a, b;
  if (!GetCoordonneesTeteNoteAccroche(staff, note, false, ecran, lie, &a)) return 0;
  if (!GetCoordonneesTeteNoteAccroche(autre, j, false, ecran, !lie, &b)) return 0;
  // Offsets grow with the staff: zoomed at 16 times their value, then scaled.
  const float f = EchelleLiaison(staff) / 16.0f;
  auto z = [&](int32_t v) {
    const int32_t w = ecran ? Zoom(v * 16) : ZoomRuban(score, v * 16);
    return int32_t(std::lround(float(w) * f));
  };
  const int8_t dy0 = LitForme8(d, kFormeLiaisonDebutDy), dy1 = LitForme8(d, kFormeLiaisonFinDy);
  // A tie's ends are set for black heads, from the head's left side: on a
  // wider head (a whole note, a breve) its start keeps its distance from the
  // head's right side instead, where the tie leaves it.
  a.x += z(LitForme8(d, kFormeLiaisonDebutDx));
  b.x += z(LitForme8(d, kFormeLiaisonFinDx));
  if (lie) {
    const int32_t noire = ecran ? (*staff)->largeurTete : (*staff)->largeurNoteRuban;
    a.x += int32_t(std::lround(float(noire) * (LargeurTeteRelative(staff, note, true) - 1.0f)));
  }
  if (tablature && (*staff)->type != kTypePorteeTablature) {
    // Against a tablature the offsets come from its line spacing.
    if (!GetCoordonneesTeteNoteAccroche(autre, j, false, ecran, false, &b)) return 0;
    b.x += z(LitForme8(d, kFormeLiaisonFinDx));
    const bool deux = (*staff)->tablature && (*autre)->tablature;
    if (deux) {
      a.y += z(dy0);
      b.y += z(dy1);
    }
  } else {
    a.y += z(dy0);
    b.y += z(dy1);
  }
  const uint16_t cxr = uint16_t(LitForme16(d, kFormeLiaisonControleX));
  int16_t cyr = LitForme16(d, kFormeLiaisonControleY);
  const float il = ecran ? ((*staff)->interligne > 0.0f ? (*staff)->interligne : 6.0f)
                         : ((*staff)->interligneRuban > 0.0f ? (*staff)->interligneRuban : 6.0f);
  // A tie's arc deepens with its length: half a space between neighbours,
  // up to a space for a long one. A deeper stored arc stays as it is.
  if (lie && cyr != 0 && b.x > a.x) {
    const float portee = float(b.x - a.x) / il;
    const int16_t creux = int16_t(std::lround(std::clamp(300.0f + 55.0f * portee, 0.0f, 1000.0f)));
    if (std::abs(cyr) < creux) cyr = cyr < 0 ? int16_t(-creux) : creux;
  }
  const int64_t interligne = int64_t(il);
  control->x = Sature32(int64_t(a.x) + (int64_t(b.x) - a.x) * cxr / 1000);
  control->y = Sature32((int64_t(a.y) + b.y) / 2 + int64_t(cyr) * interligne / 1000);
  *start = a;
  *end = b;
  if (style) *style = int16_t(LitForme32(d, kFormeLiaisonStyle));
  if (farStaff) *farStaff = autre;
  if (farNote) *farNote = j;
  return 1;
}

// ---------------------------------------------------------------- drawing

namespace {

// A line's word, level and centred over the middle of the line from a to b,
// its baseline a little above the line there; left out when the line is too
// short to carry it clear of the heads.
void TraceMotLigne(Portee** staff, const char* mot, const BigPt& a, const BigPt& b) {
  SetFontEffet(nullptr, staff, 0, 0, italic);
  const int16_t n = int16_t(std::strlen(mot));
  const int32_t w = TextWidth(mot, 0, n);
  if (std::abs(int64_t(b.x) - a.x) < int64_t(w) + Zoom(6)) return;
  const int64_t mx = (int64_t(a.x) + b.x) / 2;
  const int64_t my = (int64_t(a.y) + b.y) / 2;
  // Over a slanted line, the word clears the line's rise under its half width.
  const int64_t pente = b.x != a.x ? std::abs((int64_t(b.y) - a.y) * w / (2 * (int64_t(b.x) - a.x))) : 0;
  MoveTo(Sature16(mx - w / 2), Sature16(my - pente - Zoom(2)));
  DrawText(mot, 0, n);
}

}  // namespace

void TraceLiaisonBrut(Portee** staff, int32_t xOrigin, int32_t note, const Signe* sign, bool tablature, uint16_t effect,
                      bool accroche, CacheChainesAccroche* chaines) {
  if (!staff || !(*staff)->partition) return;
  Partition** score = (*staff)->partition;
  RgnHandle avant = NewRgn();
  GetClip(avant);
  Rect clip;
  GetRegionBounds(avant, &clip);
  // Narrowed to the staff's width when the staff has been placed.
  const Rect& r = (*staff)->rect;
  if (r.right > r.left) {
    clip.left = std::max(clip.left, r.left);
    clip.right = std::min(clip.right, r.right);
  }
  if (clip.left >= clip.right) {
    DisposeRgn(avant);
    return;
  }
  ClipRect(&clip);
  RGBColor couleurAvant;
  GetForeColor(&couleurAvant);
  auto fin = [&] {
    RGBForeColor(&couleurAvant);
    SetClip(avant);
    DisposeRgn(avant);
  };

  BigPt a{}, c{}, b{};
  int16_t style = 0;
  Portee** autre = nullptr;
  int32_t j = -1;
  if (!CalculeCoordonneesLiaison(true, staff, note, tablature, effect, &a, &c, &b, &style, accroche, &autre, &j,
                                 chaines)) {
    fin();
    return;
  }
  int32_t dx = 0;
  if (xOrigin != kXOrigineAucune) {
    const int32_t debut = CvtIndexNoteEnTemps(staff, note);
    // The origin is where the driver begins the bar (its header included), as
    // the page x of the bar's beginning.
    dx = Sature32(int64_t(xOrigin) - CvtMesureEnPixelEcranDebutMesure(score, CvtTempsEnMesure(score, debut)));
    a.x += dx;
    b.x += dx;
    c.x += dx;
  }
  if (accroche) {
    TraceAccrocheBrut(staff, note, tablature, dx, a, c, b, chaines);
    fin();
    return;
  }

  DataLiaison d;
  LitLiaison(staff, note, effect, &d);
  const uint8_t epaisseur = d.forme[kFormeLiaisonEpaisseur];
  const float lissage = float(uint16_t(LitForme16(d, kFormeLiaisonLissage))) * 0.01f;
  const uint16_t couleur = uint16_t(LitForme16(d, kFormeLiaisonCouleur));
  SetForeColorSigne(staff, int16_t(couleur ? couleur : (sign ? sign->couleur : 0)));
  const int16_t ez = Sature16(std::lround(float(Zoom(epaisseur * 16)) * EchelleLiaison(staff) / 16.0f));

  // One piece per line: the slur is cut where a later bar begins a line.
  if (xOrigin != kXOrigineAucune && a.x != b.x) {
    const int32_t debut = CvtIndexNoteEnTemps(staff, note);
    int32_t n;
    const Signe* s = GetSignesPortee(autre, &n);
    const int64_t finTemps = int64_t(CvtIndexNoteEnTemps(autre, j)) + (s && j < n ? s[j].duree : 0) - 3;
    const int32_t b0 = CvtTempsEnMesure(score, debut);
    const int32_t b1 = CvtTempsEnMesure(score, Sature32(finTemps));
    const int32_t derniere = (*score)->nbMesures - 1;
    if (b1 > b0 && b0 < derniere) {
      const float pente = float(b.y - a.y) / float(b.x - a.x);
      const float fraction = float(c.x - a.x) / float(b.x - a.x);
      // The arch: how far the control point stands off the line from end
      // to end. A piece arches as a shorter slur does, less than the whole
      // (a tie's end on the next line is a low curve, not the whole tie's
      // height on a few points).
      const float fleche = float(c.y) - (float(a.y) + float(c.x - a.x) * pente);
      const float longueur = std::fabs(float(b.x - a.x));
      auto controle = [&](const BigPt& p, const BigPt& q) {
        BigPt k;
        k.x = Sature32(int64_t(float(p.x) + float(q.x - p.x) * fraction));
        const float part = std::sqrt(std::min(1.0f, std::fabs(float(q.x - p.x)) / longueur));
        const float corde =
            q.x != p.x ? float(p.y) + float(k.x - p.x) * float(q.y - p.y) / float(q.x - p.x) : float(p.y);
        k.y = Sature32(int64_t(std::lround(corde + fleche * part)));
        return k;
      };
      BigPt p = a;
      int64_t x = int64_t(xOrigin) - Zoom(1);
      // A bracket keeps its hooks at its own ends, not where a line cuts it.
      const int16_t crochet = StyleCrochet(style, true, true);
      bool premier = true;
      for (int32_t m = b0; m < b1; m++) {
        x += CvtMesureEnTaillePixelEcran(score, m);
        if (!DebutLigne(score, m + 1) || x <= p.x) continue;
        BigPt q{Sature32(x), Sature32(int64_t(float(p.y) + float(x - p.x) * pente))};
        const int16_t morceau = crochet < 0 ? style : StyleCrochet(style, premier && EstCrochetDebut(style), false);
        if (epaisseur >= 1) TracePiece(morceau, p, controle(p, q), q, ez, lissage);
        p = BigPt{Sature32(x + LargeurCleArmure(score, m + 1) + Zoom(2)), q.y};
        premier = false;
      }
      a = p;
      if (b.x != a.x) c = controle(a, b);
      if (crochet >= 0 && !premier) style = StyleCrochet(style, false, EstCrochetFin(style));
    }
  }
  if (epaisseur >= 1) TracePiece(style, a, c, b, ez, lissage);
  if (d.forme[kFormeLiaisonOctet] == kMotLigneGliss) TraceMotLigne(staff, "gliss.", a, b);
  // The technique labels of the start note (hammer-on, pull-off, slides) at
  // the control point.
  int32_t ne;
  const ParamEffet* effets = effect == kEffetDeLaNote ? GetParamEffetIndexNote(staff, note) : nullptr;
  if (effect != kEffetDeLaNote) {
    const ParamEffet* tous = GetParamEffetsPortee(staff, &ne);
    if (tous && effect < ne) effets = tous + effect;
  }
  AfficheLibEffetLiaisonTablature(staff, effets, LitForme16(d, kFormeLiaisonControleY), Sature16(c.x), Sature16(c.y));
  fin();
}

void TraceLiaisonEntreDeuxNotes(Portee** staff, int32_t xOrigin, int32_t note, const Signe* sign, bool tablature,
                                uint16_t effect) {
  auto& etatU = etatUnite();
  if (!staff) return;
  DataLiaison d;
  if (LitLiaison(staff, note, effect, &d)) {
    if (int16_t(d.porteeSource) > (*staff)->index)
      etatU.tabLiaison.push_back(EntreeLiaison{uint16_t((*staff)->index), uint32_t(note), xOrigin,
                                               uint8_t(tablature ? 1 : 0), uint8_t(kLiaisonCoule)});
    else TraceLiaisonBrut(staff, xOrigin, note, sign, tablature, effect, false);
  }
  DataAccroche a;
  if (GetDataAccrocheNote(staff, note, &a))
    etatU.tabLiaison.push_back(EntreeLiaison{uint16_t((*staff)->index), uint32_t(note), xOrigin,
                                             uint8_t(tablature ? 1 : 0), uint8_t(kLiaisonAccroche)});
}

void TraceLiaisonPostTraitement(const Partition* const* score) {
  auto& etatU = etatUnite();
  if (etatU.tabLiaison.empty()) return;
  if (!score) {
    VideLiaisonsEnAttente();
    return;
  }
  RgnHandle avant = NewRgn();
  GetClip(avant);
  int32_t gauche = INT32_MIN;
  for (const EntreeLiaison& e : etatU.tabLiaison)
    if (Portee** p = PorteeIndex(score, e.portee))
      if ((*p)->rect.right > (*p)->rect.left) gauche = std::max<int32_t>(gauche, (*p)->rect.left);
  if (gauche != INT32_MIN) {
    Rect clip;
    GetRegionBounds(avant, &clip);
    clip.left = std::max(clip.left, Sature16(gauche));
    clip.right = 32767;
    ClipRect(&clip);
  }
  // The queue is taken out first: nothing drawn from it can add to it.
  std::vector<EntreeLiaison> file;
  file.swap(etatU.tabLiaison);
  // Each chain of beam links is worked out once for all its links.
  CacheChainesAccroche chaines;
  for (const EntreeLiaison& e : file) {
    Portee** staff = PorteeIndex(score, e.portee);
    if (!staff) continue;
    int32_t n;
    const Signe* s = GetSignesPortee(staff, &n);
    if (!s || int64_t(e.note) >= n) continue;
    const bool tab = e.tablature != 0;
    if ((*staff)->type == kTypePorteeTablature && !tab && !(*staff)->tablature) continue;
    const Signe sign = s[e.note];
    TraceLiaisonBrut(staff, e.xOrigine, int32_t(e.note), &sign, tab, kEffetDeLaNote, e.kind == kLiaisonAccroche,
                     &chaines);
  }
  file.clear();
  if (etatU.tabLiaison.capacity() < file.capacity()) etatU.tabLiaison.swap(file);
  etatU.tabLiaison.clear();
  SetClip(avant);
  DisposeRgn(avant);
}

int32_t GetNbLiaisonsEnAttente() { return int32_t(etatUnite().tabLiaison.size()); }

void VideLiaisonsEnAttente() { etatUnite().tabLiaison.clear(); }
