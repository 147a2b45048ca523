#include "notation/LiaisonsAccroche.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_set>
#include <vector>

#include "model/CvtTemps.h"
#include "model/ParamEffet.h"
#include "model/Portee.h"
#include "model/QRVPOBJ.h"
#include "model/QrvLiaison.h"
#include "model/Ruban.h"
#include "model/Signe.h"
#include "notation/DecalagesAccord.h"
#include "notation/Nuplets.h"
#include "notation/SCleGraf.h"
#include "notation/TaillesPortee.h"
#include "notation/TraceLiaisons.h"
#include "notation/ValeursNotes.h"
#include "platform/Memory.h"
#include "platform/QuickDraw.h"
#include "platform/TextDraw.h"
#include "system/DonneesModeGraphique.h"
#include "system/Resolution.h"
#include "system/Strings.h"
#include "text/Fontes.h"

namespace {

uint64_t Cle(Portee** staff, int32_t note) { return (uint64_t(uint16_t((*staff)->index)) << 32) | uint32_t(note); }

// Chord members around a note: [first, last].
void BornesAccord(const Signe* s, int32_t n, int32_t note, int32_t* first, int32_t* last) {
  int32_t a = note, b = note;
  while (a > 0 && (s[a - 1].flags & kSigneAccordSuite)) a--;
  while (b + 1 < n && (s[b].flags & kSigneAccordSuite)) b++;
  *first = a;
  *last = b;
}

// Highest and lowest head y of the note's chord.
void ExtremesAccord(Portee** staff, int32_t note, bool ecran, int32_t* haut, int32_t* bas) {
  int32_t n;
  const Signe* s = GetSignesPortee(staff, &n);
  int32_t a, b;
  BornesAccord(s, n, note, &a, &b);
  *haut = INT32_MAX;
  *bas = INT32_MIN;
  for (int32_t k = a; k <= b; k++) {
    if (GetSignesPortee(staff, &n)[k].kind < 0) continue;
    const int32_t y = ecran ? CvtIndexNoteEnPosEcranLin(staff, k) : CvtIndexNoteEnPosRubanLin(staff, k);
    *haut = std::min(*haut, y);
    *bas = std::max(*bas, y);
  }
  if (*haut > *bas)
    *haut = *bas = ecran ? CvtIndexNoteEnPosEcranLin(staff, note) : CvtIndexNoteEnPosRubanLin(staff, note);
}

bool QueueEnBas(Portee** staff, int32_t note) {
  int32_t n;
  const Signe* s = GetSignesPortee(staff, &n);
  return s && note >= 0 && note < n && (s[note].flags & kSigneQueueEnBas);
}

// The chain in x order.
int32_t ChaineTriee(Portee** staff, int32_t note, std::vector<MaillonAccroche>* out) {
  ListeChaineAccroche(staff, note, out);
  std::sort(out->begin(), out->end(), ClasseNotesAccroche);
  return int32_t(out->size());
}

// The y at x on the line of a beam link, from its first stem end (fx, fy) to
// its last (lx, ly), saturated to 32 bits.
int32_t YSurAccroche(int32_t x, int32_t fx, int32_t fy, int32_t lx, int32_t ly) {
  if (lx == fx) return fy;
  return Sature32(int64_t(fy) + (int64_t(x) - fx) * (int64_t(ly) - fy) / (int64_t(lx) - fx));
}

}  // namespace

// ---------------------------------------------------------------- chains

int32_t GetNoteFirstLastLiaisonAccroche(Portee** staff, int32_t note, Portee*** firstStaff, int32_t* firstNote,
                                        Portee*** lastStaff, int32_t* lastNote, uint8_t* tuplet) {
  std::vector<MaillonAccroche> c;
  ListeChaineAccroche(staff, note, &c);
  if (firstStaff) *firstStaff = c.empty() ? nullptr : c.front().staff;
  if (firstNote) *firstNote = c.empty() ? -1 : c.front().note;
  if (lastStaff) *lastStaff = c.empty() ? nullptr : c.back().staff;
  if (lastNote) *lastNote = c.empty() ? -1 : c.back().note;
  if (tuplet) {
    *tuplet = 0;
    for (const MaillonAccroche& m : c) {
      int32_t n;
      const uint8_t t = uint8_t(GetSignesPortee(m.staff, &n)[m.note].motTuplet & 0xFF);
      if (t & 0xEE) *tuplet = 1;
    }
  }
  return int32_t(c.size());
}

// ---------------------------------------------------------------- geometry

namespace {

// The stem tip of a note whose stem points down (or up): its chord's far head
// moved by the stem length.
int32_t OffsetTigeSens(Portee** staff, int32_t note, bool tablature, bool ecran, int32_t y, bool versLeBas) {
  int32_t n;
  const Signe* s = GetSignesPortee(staff, &n);
  if (!s || note < 0 || note >= n) return y;
  Signe sign = s[note];
  sign.flags = uint16_t(versLeBas ? (sign.flags | kSigneQueueEnBas) : (sign.flags & ~kSigneQueueEnBas));
  int32_t haut, bas;
  ExtremesAccord(staff, note, ecran, &haut, &bas);
  int32_t tige = 0;
  if (!tablature)
    tige = ecran ? GetTailleEcranTigeNote(staff, &sign, note, 0) : GetTailleRubanTigeNote(staff, &sign, note);
  const int64_t d = int64_t(bas - haut) + tige;
  return Sature32(versLeBas ? y + d : y - d);
}

}  // namespace

int32_t AppliqueOffsetTige(Portee** staff, int32_t note, bool tablature, bool ecran, int32_t y) {
  return OffsetTigeSens(staff, note, tablature, ecran, y, QueueEnBas(staff, note));
}

// The stem's foot of a note whose stem points down (or up): x at the head's
// left (right) side, y at the chord's top (bottom) head.
bool AncreSens(Portee** staff, int32_t note, bool tablature, bool ecran, bool versLeBas, BigPt* out) {
  if (!GetCoordonneesTeteNoteAccroche(staff, note, tablature, ecran, false, out)) return false;
  int32_t haut, bas;
  ExtremesAccord(staff, note, ecran, &haut, &bas);
  out->y = versLeBas ? haut : bas;
  if (!versLeBas) {
    const int32_t tete = ecran ? (*staff)->largeurTete : (*staff)->largeurNoteRuban;
    out->x = Sature32(int64_t(out->x) + tete - std::max<int32_t>(1, CvtTaillePlumeZoom(kMGEpaisseurQueue, 288) / 4));
  }
  return true;
}

bool AncreAccroche(Portee** staff, int32_t note, bool tablature, bool ecran, BigPt* out) {
  return AncreSens(staff, note, tablature, ecran, QueueEnBas(staff, note), out);
}

// The beam line of a chain. A chain whose notes all stem one way runs from
// its first stem tip to its last. A kneed chain (across two staves, or on one
// staff with stems both ways) has an upper group, whose stems reach down to
// the beam, and a lower one, whose stems reach up: the beam lies in the gap
// between the upper group's lowest heads and the lower group's highest ones,
// through its middle, sloping with the notes as far as it keeps clear of
// every head. Notes of one staff whose heads leave no such gap all take one
// side, the one most of them ask for.
struct LigneChaine {
  int32_t y = 0, x0 = 0;  // the line's y at x0
  double pente = 0.0;     // dy / dx
  bool entre = false;     // kneed: the beam in the gap
  int8_t sens = -1;       // every stem this way (0 up, 1 down); -1 each its own
  int32_t Y(int32_t x) const { return Sature32(int64_t(std::llround(double(y) + pente * (double(x) - double(x0))))); }
};

LigneChaine LigneDeLaChaine(const std::vector<MaillonAccroche>& c, bool tablature, bool ecran) {
  LigneChaine l;
  if (c.size() < 2) return l;
  struct Tete {
    int32_t x, haut, bas;
    bool dessus;
  };
  std::vector<Tete> tetes;
  // Staves merged into one (a drum kit's instruments, each a staff of its
  // own) are one staff here: a beam joining them is no beam across staves.
  const auto visible = [](Portee** staff) {
    Portee** tete = (*staff)->modeFusion != kFusionAucune ? CvtPorteeEnPorteeDebutFusion(staff) : nullptr;
    return tete ? tete : staff;
  };
  std::vector<std::pair<Portee**, std::pair<int64_t, int32_t>>> portees;
  for (const MaillonAccroche& m : c) {
    int32_t haut, bas;
    ExtremesAccord(m.staff, m.note, ecran, &haut, &bas);
    tetes.push_back({0, haut, bas, QueueEnBas(m.staff, m.note)});
    Portee** const v = visible(m.staff);
    auto it = std::find_if(portees.begin(), portees.end(), [&](const auto& q) { return q.first == v; });
    if (it == portees.end()) portees.push_back({v, {int64_t(haut) + bas, 1}});
    else it->second.first += int64_t(haut) + bas, it->second.second++;
  }
  const bool deuxPortees = portees.size() >= 2;
  if (deuxPortees) {
    // The upper staff: the one whose heads stand highest on average.
    Portee** dessus = portees[0].first;
    double meilleur = double(portees[0].second.first) / portees[0].second.second;
    for (const auto& q : portees)
      if (double(q.second.first) / q.second.second < meilleur) {
        meilleur = double(q.second.first) / q.second.second;
        dessus = q.first;
      }
    for (size_t k = 0; k < c.size(); k++) tetes[k].dessus = visible(c[k].staff) == dessus;
  }
  // Each note's x where its stem would stand: left of the head for a stem
  // going down to the beam, right for one going up.
  for (size_t k = 0; k < c.size(); k++) {
    BigPt p{};
    if (!AncreSens(c[k].staff, c[k].note, tablature, ecran, tetes[k].dessus, &p)) return LigneChaine();
    tetes[k].x = p.x;
  }
  const size_t enBas = size_t(std::count_if(tetes.begin(), tetes.end(), [](const Tete& t) { return t.dessus; }));
  if (enBas == 0 || enBas == tetes.size()) return l;
  int32_t basDessus = INT32_MIN, hautDessous = INT32_MAX;
  for (const Tete& t : tetes) {
    if (t.dessus) basDessus = std::max(basDessus, t.bas);
    else hautDessous = std::min(hautDessous, t.haut);
  }
  // A beam between heads of one staff needs room for itself and short stems.
  const float il = ecran ? (*c.front().staff)->interligne : (*c.front().staff)->interligneRuban;
  const int64_t requis = deuxPortees ? 1 : int64_t(std::max(1.0f, 3.0f * il));
  if (int64_t(hautDessous) - basDessus < requis) {
    // Heads that cross each other leave no gap: notes across staves keep
    // their tips; notes of one staff take one side.
    if (!deuxPortees)
      l.sens = enBas * 2 > tetes.size() ? 1 : enBas * 2 < tetes.size() ? 0 : int8_t(tetes.front().dessus ? 1 : 0);
    return l;
  }
  l.entre = true;
  l.y = Sature32((int64_t(basDessus) + hautDessous) / 2);
  const Tete &premiere = tetes.front(), &derniere = tetes.back();
  l.x0 = Sature32((int64_t(premiere.x) + derniere.x) / 2);
  if (derniere.x == premiere.x) return l;
  // Half the rise of the outer chords, at most a fifth; less while the line
  // would come nearer than a third of the gap to a head.
  const double monte = (double(derniere.haut + derniere.bas) - double(premiere.haut + premiere.bas)) / 2.0;
  l.pente = std::clamp(0.5 * monte / (double(derniere.x) - double(premiere.x)), -0.2, 0.2);
  const int64_t marge = (int64_t(hautDessous) - basDessus) / 3;
  for (int essai = 0; essai < 6; essai++) {
    const bool libre = std::all_of(tetes.begin(), tetes.end(), [&](const Tete& t) {
      return t.dessus ? int64_t(l.Y(t.x)) - t.bas >= marge : int64_t(t.haut) - l.Y(t.x) >= marge;
    });
    if (libre) return l;
    l.pente /= 2.0;
  }
  l.pente = 0.0;
  return l;
}

// Whether a note's stem points down to reach the chain's beam.
bool VersLeBas(Portee** staff, int32_t note, bool tablature, bool ecran, const LigneChaine& l) {
  if (l.sens >= 0) return l.sens == 1;
  if (!l.entre) return QueueEnBas(staff, note);
  int32_t haut, bas;
  ExtremesAccord(staff, note, ecran, &haut, &bas);
  BigPt p{};
  const int32_t y = GetCoordonneesTeteNoteAccroche(staff, note, tablature, ecran, false, &p) ? l.Y(p.x) : l.y;
  return y > bas ? true : y < haut ? false : QueueEnBas(staff, note);
}

// The two ends of the chain's beam line.
bool BoutsDeLaChaine(const std::vector<MaillonAccroche>& c, bool tablature, bool ecran, const LigneChaine& ligne,
                     BigPt* f, BigPt* l) {
  const bool basF = VersLeBas(c.front().staff, c.front().note, tablature, ecran, ligne);
  const bool basL = VersLeBas(c.back().staff, c.back().note, tablature, ecran, ligne);
  if (!AncreSens(c.front().staff, c.front().note, tablature, ecran, basF, f) ||
      !AncreSens(c.back().staff, c.back().note, tablature, ecran, basL, l))
    return false;
  if (ligne.entre) {
    f->y = ligne.Y(f->x);
    l->y = ligne.Y(l->x);
    return true;
  }
  f->y = OffsetTigeSens(c.front().staff, c.front().note, tablature, ecran, f->y, basF);
  l->y = OffsetTigeSens(c.back().staff, c.back().note, tablature, ecran, l->y, basL);
  if (basF != basL || f->x == l->x) return true;
  // All stems one way: the line slopes no more than the staff lets a beam
  // (a tremolo between notes an octave apart stays a slanted stroke, not a
  // climb), then moves away from the heads by the most an inner stem would
  // fall short of its own length.
  Portee** portee = c.front().staff;
  LimitePenteBarre(int8_t((*portee)->penteMaxBarre), int32_t(std::min<size_t>(c.size(), INT16_MAX)),
                   ecran ? (*portee)->interligne : (*portee)->interligneRuban, basF, &f->y, &l->y);
  int64_t manque = 0;
  for (size_t k = 1; k + 1 < c.size(); k++) {
    BigPt p{};
    if (!AncreSens(c[k].staff, c[k].note, tablature, ecran, basF, &p)) continue;
    const int64_t propre = OffsetTigeSens(c[k].staff, c[k].note, tablature, ecran, p.y, basF);
    const int64_t surLigne = YSurAccroche(p.x, f->x, f->y, l->x, l->y);
    manque = std::max(manque, basF ? propre - surLigne : surLigne - propre);
  }
  f->y = Sature32(basF ? int64_t(f->y) + manque : int64_t(f->y) - manque);
  l->y = Sature32(basF ? int64_t(l->y) + manque : int64_t(l->y) - manque);
  return true;
}

int16_t GetPosFirstLastLiaisonAccroche(Portee** staff, int32_t note, bool tablature, bool ecran, int32_t* firstX,
                                       int32_t* firstY, int32_t* lastX, int32_t* lastY) {
  std::vector<MaillonAccroche> c;
  if (ChaineTriee(staff, note, &c) < 2) return 0;
  BigPt f, l;
  if (!BoutsDeLaChaine(c, tablature, ecran, LigneDeLaChaine(c, tablature, ecran), &f, &l)) return 0;
  if (firstX) *firstX = f.x;
  if (firstY) *firstY = f.y;
  if (lastX) *lastX = l.x;
  if (lastY) *lastY = l.y;
  return 1;
}

struct ChaineAccrocheCalculee {
  std::vector<MaillonAccroche> c;  // in x order
  LigneChaine ligne;
  bool bouts = false;  // f and l hold the beam line's two ends
  BigPt f{}, l{};
};

CacheChainesAccroche::CacheChainesAccroche() = default;
CacheChainesAccroche::~CacheChainesAccroche() = default;

namespace {

uint64_t CleCache(Portee** staff, int32_t note, bool tablature, bool ecran) {
  return Cle(staff, note) | (uint64_t(tablature) << 48) | (uint64_t(ecran) << 49);
}

// The chain of a note in x order with its beam line, and the note's place in
// it: taken from the cache when it holds the chain, else computed (into the
// cache, or into `local` without one). Null for a note in no chain.
const ChaineAccrocheCalculee* ChaineCalculee(Portee** staff, int32_t note, bool tablature, bool ecran,
                                             CacheChainesAccroche* cache, ChaineAccrocheCalculee* local,
                                             size_t* place) {
  if (cache) {
    const auto it = cache->notes.find(CleCache(staff, note, tablature, ecran));
    if (it != cache->notes.end()) {
      *place = it->second.second;
      return cache->chaines[it->second.first].get();
    }
  }
  std::unique_ptr<ChaineAccrocheCalculee> nouvelle;
  ChaineAccrocheCalculee* x = local;
  if (cache) {
    nouvelle = std::make_unique<ChaineAccrocheCalculee>();
    x = nouvelle.get();
  }
  if (ChaineTriee(staff, note, &x->c) < 2) return nullptr;
  x->ligne = LigneDeLaChaine(x->c, tablature, ecran);
  x->bouts = BoutsDeLaChaine(x->c, tablature, ecran, x->ligne, &x->f, &x->l);
  size_t k = 0;
  while (k < x->c.size() && !(x->c[k].staff == staff && x->c[k].note == note)) k++;
  *place = k;
  if (cache) {
    const uint32_t numero = uint32_t(cache->chaines.size());
    for (size_t m = 0; m < x->c.size(); m++)
      cache->notes.emplace(CleCache(x->c[m].staff, x->c[m].note, tablature, ecran),
                           std::make_pair(numero, uint32_t(m)));
    cache->chaines.push_back(std::move(nouvelle));
  }
  return x;
}

}  // namespace

bool CalculeCoordonneesAccroche(Portee** staff, int32_t note, bool tablature, bool ecran, BigPt* start, BigPt* control,
                                BigPt* end, Portee*** farStaff, int32_t* farNote, CacheChainesAccroche* cache) {
  DataAccroche d;
  if (!staff || !GetDataAccrocheNote(staff, note, &d)) return false;
  ChaineAccrocheCalculee local;
  size_t k = 0;
  const ChaineAccrocheCalculee* x = ChaineCalculee(staff, note, tablature, ecran, cache, &local, &k);
  if (!x || !x->bouts) return false;
  const std::vector<MaillonAccroche>& c = x->c;
  if (k + 1 >= c.size()) return false;
  BigPt a, b;
  const LigneChaine& ligne = x->ligne;
  if (!AncreSens(staff, note, tablature, ecran, VersLeBas(staff, note, tablature, ecran, ligne), &a) ||
      !AncreSens(c[k + 1].staff, c[k + 1].note, tablature, ecran,
                 VersLeBas(c[k + 1].staff, c[k + 1].note, tablature, ecran, ligne), &b))
    return false;
  const BigPt f = x->f, l = x->l;
  const int32_t fy = f.y, ly = l.y;
  control->x = Sature32(int64_t(a.x) + int64_t(float(b.x - a.x) * float(d.forme[0]) * 0.01f));
  if (f.x == l.x) {
    a.y = fy;
    b.y = ly;
    control->y = Sature32((int64_t(fy) + ly) / 2);
  } else {
    a.y = YSurAccroche(a.x, f.x, fy, l.x, ly);
    b.y = YSurAccroche(b.x, f.x, fy, l.x, ly);
    control->y = YSurAccroche(control->x, f.x, fy, l.x, ly);
  }
  *start = a;
  *end = b;
  if (farStaff) *farStaff = c[k + 1].staff;
  if (farNote) *farNote = c[k + 1].note;
  return true;
}

// ---------------------------------------------------------------- drawing

namespace {

uint8_t OctetTuplet(const MaillonAccroche& m) {
  int32_t n;
  return uint8_t(GetSignesPortee(m.staff, &n)[m.note].motTuplet & 0xFF);
}

}  // namespace

void TraceTupletsAccroche(const std::vector<MaillonAccroche>& chaine, bool tablature, int32_t dx, bool dessous) {
  if (chaine.size() < 2) return;
  // Most chains mark no tuplet: their beam line is not worked out again.
  bool marque = false;
  for (size_t i = 0; i < chaine.size() && !marque;) {
    const uint8_t t = OctetTuplet(chaine[i]);
    size_t j = i + 1;
    while (j < chaine.size() && OctetTuplet(chaine[j]) == t) j++;
    marque = (t & 0xEE) && j - i >= 2;
    i = j;
  }
  if (!marque) return;
  BigPt f, l;
  if (!BoutsDeLaChaine(chaine, tablature, true, LigneDeLaChaine(chaine, tablature, true), &f, &l)) return;
  const int32_t fy = f.y, ly = l.y;
  // The mark stands beyond the beam: a first stem the file points away from
  // the beam is drawn toward it, and the beam's side is where the line runs.
  {
    int32_t haut, bas;
    ExtremesAccord(chaine.front().staff, chaine.front().note, true, &haut, &bas);
    if (fy > bas) dessous = true;
    else if (fy < haut) dessous = false;
  }
  // The port's text and pen come back as they were.
  GrafPtr port;
  GetPort(&port);
  const int16_t police = GetPortTextFont(port), taille = GetPortTextSize(port);
  const uint8_t face = GetPortTextFace(port);
  PenState plume;
  GetPenState(&plume);
  // Runs of notes of one ratio; each run of two or more gets its mark from
  // its first stem tip to its last, on the beam line.
  size_t i = 0;
  while (i < chaine.size()) {
    const uint8_t t = OctetTuplet(chaine[i]);
    size_t j = i + 1;
    while (j < chaine.size() && OctetTuplet(chaine[j]) == t) j++;
    BigPt a, b;
    if ((t & 0xEE) && j - i >= 2 && AncreAccroche(chaine[i].staff, chaine[i].note, tablature, true, &a) &&
        AncreAccroche(chaine[j - 1].staff, chaine[j - 1].note, tablature, true, &b)) {
      Portee** p = chaine[i].staff;
      int32_t n;
      const Signe s = GetSignesPortee(p, &n)[chaine[i].note];
      QueueEntry q{};
      q.tuplet = s.motTuplet;
      q.tupletNombres = (s.tupletExterne & 0xF) == 0 ? s.tupletNombres : 0;
      q.tupletCrochet = kCrochetTupletDefaut;
      const int16_t unite = (*p)->aspect.tailleUnite > 0 ? int16_t((*p)->aspect.tailleUnite) : int16_t(72);
      TextFontMusicale(p, int16_t(int32_t(unite) * (s.taille ? s.taille : 100) / 100));
      SetForeColorSigne(p, int16_t(s.couleur));
      const int32_t ya = f.x == l.x ? fy : YSurAccroche(a.x, f.x, fy, l.x, ly);
      const int32_t yb = f.x == l.x ? ly : YSurAccroche(b.x, f.x, fy, l.x, ly);
      TraceMultipleTuplet(1, Sature16(int64_t(a.x) + dx), Sature16(ya), Sature16(int64_t(b.x) + dx), Sature16(yb),
                          dessous ? 1 : 0, (*p)->largeurTete, &q);
    }
    i = j;
  }
  SetPenState(&plume);
  TextFont(police);
  TextSize(taille);
  TextFace(face);
}

void TraceTige(Portee** staff, const Signe* sign, int32_t x, int32_t headY, int32_t tipY) {
  if (!staff || !sign || sign->kind < 0) return;
  if (sign->duree >= 80640 && sign->formeTete == 26) return;
  SetForeColorSigne(staff, int16_t(sign->couleur));
  FixeEpaisseurCouleur(kMGEpaisseurQueue, kMGEpaisseurQueue, 288, -1);
  const uint8_t bas = (sign->flags & kSigneQueueEnBas) ? 1 : 0;
  MoveTo(Sature16(x), Sature16(int64_t(headY) + GetOffsetYEcranTigeFnCorps(sign->formeTete, bas, 0)));
  LineTo(Sature16(x), Sature16(tipY));
}

void TraceAccrocheBrut(Portee** staff, int32_t note, bool tablature, int32_t dx, BigPt start, BigPt control, BigPt end,
                       CacheChainesAccroche* cache) {
  DataAccroche d;
  if (!GetDataAccrocheNote(staff, note, &d)) return;
  ChaineAccrocheCalculee local;
  size_t k = 0;
  const ChaineAccrocheCalculee* x = ChaineCalculee(staff, note, tablature, true, cache, &local, &k);
  if (!x) return;
  const std::vector<MaillonAccroche>& c = x->c;
  if (k + 1 >= c.size()) return;
  const bool premierEnBas = QueueEnBas(c.front().staff, c.front().note);
  const bool autreCote = (d.forme[6] & 1) != 0;
  const bool queueEnBas = QueueEnBas(staff, note);

  // Beams on the other side of the stems leave room for those of the
  // nearest links drawn on their own side.
  if (autreCote) {
    int32_t nb = 0, ep = 0, ec = 0;
    for (size_t m = k; m-- > 0;) {
      DataAccroche v;
      if (GetDataAccrocheNote(c[m].staff, c[m].note, &v) && !(v.forme[6] & 1)) {
        nb = v.forme[2], ep = v.forme[3], ec = v.forme[4];
        break;
      }
    }
    for (size_t m = k + 1; m < c.size(); m++) {
      DataAccroche v;
      if (GetDataAccrocheNote(c[m].staff, c[m].note, &v) && !(v.forme[6] & 1)) {
        if (v.forme[1] > nb) nb = v.forme[1], ep = v.forme[3], ec = v.forme[4];
        break;
      }
    }
    const int32_t decalage =
        nb > 1 ? (CvtTaillePlumeZoom(ep, 288) + CvtTaillePlumeZoom(ec, 288)) * (nb - 1) * (queueEnBas ? 1 : -1) : 0;
    start.y += decalage;
    control.y += decalage;
    end.y += decalage;
  }

  const bool vers_haut = autreCote != premierEnBas;
  int32_t n;
  const Signe* s = GetSignesPortee(staff, &n);
  SetForeColorSigne(staff, int16_t(s[note].couleur));
  const int16_t gauche = int16_t(std::max<int>(0, d.forme[1])), droite = int16_t(std::max<int>(0, d.forme[2]));
  const int16_t ep = int16_t(d.forme[3]), ec = int16_t(d.forme[4]);
  const int32_t retrait = Zoom(d.forme[5]);
  // The beams held to the stems are drawn full length first; the inset ones
  // then stack from the same line, the held ones among them drawn over.
  const int16_t tenues = int16_t(std::min<int>(d.forme[kFormeAccrocheTenues], std::min(gauche, droite)));
  if (retrait != 0 && tenues > 0) {
    TraceBarres(ep, ec, tenues, Sature16(start.x), Sature16(start.y), Sature16(control.x), Sature16(control.y),
                vers_haut ? 1 : 0);
    TraceBarres(ep, ec, tenues, Sature16(control.x), Sature16(control.y), Sature16(end.x), Sature16(end.y),
                vers_haut ? 1 : 0);
  }
  // Inset strokes keep to the beam's line, parallel to the held beams.
  const int32_t xDebut = Sature32(int64_t(start.x) + retrait), xFin = Sature32(int64_t(end.x) - retrait);
  if (gauche > 0)
    TraceBarres(ep, ec, gauche, Sature16(xDebut), Sature16(YSurAccroche(xDebut, start.x, start.y, end.x, end.y)),
                Sature16(control.x), Sature16(control.y), vers_haut ? 1 : 0);
  if (droite > 0)
    TraceBarres(ep, ec, droite, Sature16(control.x), Sature16(control.y), Sature16(xFin),
                Sature16(YSurAccroche(xFin, start.x, start.y, end.x, end.y)), vers_haut ? 1 : 0);

  // The stems of the two notes reach the beam line; a stem that points away
  // from the beam is drawn toward it (the notes keep their own direction).
  // A stem turned toward the beam stands on its new side of the head.
  auto tige = [&](Portee** p, int32_t i, int32_t yBeam) {
    // Whole notes and longer have no stem (a tremolo between them).
    if (BarresNote(p, i) < 0) return;
    int32_t m, haut, basY;
    Signe sg = GetSignesPortee(p, &m)[i];
    ExtremesAccord(p, i, true, &haut, &basY);
    const bool bas = yBeam > basY ? true : yBeam < haut ? false : (sg.flags & kSigneQueueEnBas) != 0;
    BigPt h;
    if (!AncreSens(p, i, tablature, true, bas, &h)) return;
    sg.flags = uint16_t(bas ? (sg.flags | kSigneQueueEnBas) : (sg.flags & ~kSigneQueueEnBas));
    TraceTige(p, &sg, Sature32(int64_t(h.x) + dx), h.y, yBeam);
  };
  tige(staff, note, start.y);
  tige(c[k + 1].staff, c[k + 1].note, end.y);

  // The chain's first link marks its tuplets.
  if (k == 0) TraceTupletsAccroche(c, tablature, dx, premierEnBas);
}
