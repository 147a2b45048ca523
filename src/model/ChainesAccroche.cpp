#include "model/ChainesAccroche.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "model/CvtTemps.h"
#include "model/ParamEffet.h"
#include "model/Partition.h"
#include "model/PiecesNotes.h"
#include "model/Portee.h"
#include "model/QRVPOBJ.h"
#include "model/QrvLiaison.h"
#include "model/Ruban.h"
#include "model/Signe.h"
#include "model/ValeursEcrites.h"
#include "system/DonneesModeGraphique.h"
#include "system/Resolution.h"
#include "system/Strings.h"

namespace {

uint64_t Cle(Portee** staff, int32_t note) { return (uint64_t(uint16_t((*staff)->index)) << 32) | uint32_t(note); }

// The duration a note counts with: a note printed as tied pieces counts
// with its last piece.
int32_t DureeComptee(Portee** staff, int32_t note) {
  int32_t n;
  const Signe* s = GetSignesPortee(staff, &n);
  if (!s || note < 0 || note >= n) return 0;
  int32_t d = s[note].duree;
  std::vector<Signe> pieces;
  PiecesNoteBorne(staff, note, INT16_MAX, pieces);
  if (pieces.size() >= 2) d = pieces.back().duree;
  return d;
}

bool QueueEnBas(Portee** staff, int32_t note) {
  int32_t n;
  const Signe* s = GetSignesPortee(staff, &n);
  return s && note >= 0 && note < n && (s[note].flags & kSigneQueueEnBas);
}

// The piano-roll x of a note at the stem side of its head.
int32_t XRuban(Portee** staff, int32_t note) {
  Partition** score = (*staff)->partition;
  int64_t x = int64_t(CvtTempsEnPixelRuban(score, CvtIndexNoteEnTemps(staff, note))) +
              CalculeDecalageCorpsAccord(score, staff, note);
  if (!QueueEnBas(staff, note))
    x += (*staff)->largeurNoteRuban - std::max<int32_t>(1, CvtTaillePlumeZoom(kMGEpaisseurQueue, 288) / 4);
  return Sature32(x);
}

}  // namespace

int16_t BarresNote(Portee** staff, int32_t note) {
  int32_t n;
  const Signe* s = GetSignesPortee(staff, &n);
  if (!s || note < 0 || note >= n) return 0;
  const uint8_t tuplet = uint8_t(s[note].motTuplet & 0xFF);
  return GetNbBarresSelonDureeNote(DureeComptee(staff, note), tuplet);
}

// ---------------------------------------------------------------- chains

int32_t ListeChaineAccroche(Portee** staff, int32_t note, std::vector<MaillonAccroche>* out) {
  out->clear();
  int32_t n;
  if (!staff || !GetSignesPortee(staff, &n) || note < 0 || note >= n) return 0;
  std::unordered_set<uint64_t> vus;
  // The next note of a link is searched from near the note it leaves: on its
  // own staff from that note, on another from the last note met there, so
  // that walking a chain stays linear in its length.
  std::vector<std::pair<Portee**, int32_t>> derniers;
  const auto indice = [&](Portee** de, int32_t i, Portee** vers) {
    if (vers == de) return i;
    for (const auto& d : derniers)
      if (d.first == vers) return d.second;
    int32_t a = 0, b = 0;
    GetSignesPortee(de, &a);
    GetSignesPortee(vers, &b);
    return a > 0 ? Sature32(int64_t(i) * b / a) : 0;
  };
  const auto note_ = [&](Portee** p, int32_t i) {
    for (auto& d : derniers)
      if (d.first == p) {
        d.second = i;
        return;
      }
    derniers.push_back({p, i});
  };
  // Back to the first note, each note once.
  Portee** p = staff;
  int32_t i = note;
  vus.insert(Cle(p, i));
  note_(p, i);
  while (int32_t(vus.size()) < kMaxChaineAccroche) {
    Portee** autre = nullptr;
    const uint32_t id = GetLiaisonDestNote(p, i, &autre, kLiaisonAccroche);
    if (!id || !autre) break;
    const int32_t j = LocIdLiaisonPres(autre, id, p, kLiaisonAccroche, true, std::max(1, indice(p, i, autre)));
    if (j < 0 || !vus.insert(Cle(autre, j)).second) break;
    p = autre;
    i = j;
    note_(p, i);
  }
  // Forward to the last.
  vus.clear();
  for (;;) {
    vus.insert(Cle(p, i));
    out->push_back(MaillonAccroche{p, i, XRuban(p, i)});
    if (int32_t(out->size()) >= kMaxChaineAccroche) break;
    Portee** autre = nullptr;
    const uint32_t id = GetLiaisonSourceNote(p, i, &autre, kLiaisonAccroche);
    if (!id || !autre) break;
    const int32_t j = LocIdLiaisonPres(autre, id, p, kLiaisonAccroche, false, std::max(1, indice(p, i, autre)));
    if (j < 0 || vus.count(Cle(autre, j))) break;
    p = autre;
    i = j;
    note_(p, i);
  }
  if (out->size() < 2) out->clear();
  return int32_t(out->size());
}

bool ClasseNotesAccroche(const MaillonAccroche& a, const MaillonAccroche& b) {
  if (a.x != b.x) return a.x < b.x;
  if ((*a.staff)->index != (*b.staff)->index) return (*a.staff)->index < (*b.staff)->index;
  return a.note < b.note;
}

int16_t ReclasseLiaisonsAccroche(Portee** staff, int32_t index) {
  if (staff) MarqueNotesChangees((*staff)->partition);
  std::vector<MaillonAccroche> c;
  if (ListeChaineAccroche(staff, index, &c) < 2) return 0;
  // A chain that comes back to one of its notes is relinked too: its last
  // note's link goes back into the chain.
  Portee** autre = nullptr;
  const uint32_t dernier = GetLiaisonSourceNote(c.back().staff, c.back().note, &autre, kLiaisonAccroche);
  const bool boucle = dernier && autre && LocIdLiaisonDest(autre, dernier, c.back().staff, kLiaisonAccroche) >= 0;
  if (!boucle && std::is_sorted(c.begin(), c.end(), ClasseNotesAccroche)) return 1;
  // The shapes stay with their notes; the links follow the new order.
  std::vector<DataAccroche> formes(c.size());
  for (size_t k = 0; k < c.size(); k++) GetDataAccrocheNote(c[k].staff, c[k].note, &formes[k]);
  std::sort(c.begin(), c.end(), ClasseNotesAccroche);
  Partition** score = (*staff)->partition;
  uint32_t precedent = 0;
  for (size_t k = 0; k < c.size(); k++) {
    ParamEffet* e = GetParamEffetIndexNote(c[k].staff, c[k].note);
    if (!e) return 0;
    e->accroche.idDest = precedent;
    e->accroche.porteeDest = k > 0 ? uint16_t((*c[k - 1].staff)->index) : uint16_t(0xFFFF);
    if (k + 1 < c.size()) {
      precedent = NewIdLiaison(score);
      e = GetParamEffetIndexNote(c[k].staff, c[k].note);
      e->accroche.idSource = precedent;
      e->accroche.porteeSource = uint16_t((*c[k + 1].staff)->index);
    } else {
      e->accroche.idSource = 0;
      e->accroche.porteeSource = 0xFFFF;
    }
  }
  return 1;
}

void CalculeNbBarresDefautLiaisonAccroche(Portee** staffA, int32_t noteA, Portee** staffB, int32_t noteB,
                                          DataAccroche* data) {
  if (!staffA || !staffB || !data) return;
  // Each half takes the beams of the note it reaches from; the halves meet
  // nearer the note with fewer beams.
  const int16_t a = std::max<int16_t>(0, BarresNote(staffA, noteA));
  const int16_t b = std::max<int16_t>(0, BarresNote(staffB, noteB));
  data->forme[1] = uint16_t(a);
  data->forme[2] = uint16_t(b);
  data->forme[0] = a == b ? 50 : b > a ? 75 : 25;
}
