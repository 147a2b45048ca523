/*
 * Manages bar-range tables (a header followed by packed rows, each naming a bank index over a span
 * of bars), plus the score's accompaniment list, rhythm bank and chord grid, all held in resizable
 * handles. Counts are read through helpers that bound them by the block's real size. Because a
 * resize can move a block, pointers into it are fetched again afterwards. Deleting an
 * accompaniment renumbers the bank indexes its matrix rows refer to. Deleting or erasing bars
 * clips, shifts or splits rows, and GarbageMatrice then drops rows whose start passed their end
 * and recomputes the last bar in use.
 */
#include "model/Matrices.h"

#include <cstring>

#include "model/Lois.h"
#include "model/ParamEffet.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/QRVPOBJ.h"
#include "model/QrvFXs.h"
#include "model/TabEltMesure.h"
#include "system/Handles.h"
#include "system/Reporters.h"
#include "system/ServicesInertes.h"

namespace {

// Bytes before the first row: row i starts at kTailleEntete + i * sizeof(RangeMatrice).
constexpr Size kTailleEntete = Size(sizeof(EnteteMatrice));
// Upper bound on the chord-grid bar count enforced by FixeNbMesuresGrilleAccord.
constexpr int16_t kMaxMesuresGrille = 7999;

// Rows the handle really holds: the header's count, bounded by the block.
int16_t NbRanges(Handle h) {
  EnteteMatrice* e = GetEnteteMatrice(h);
  if (!e) return 0;
  // Whole rows that fit after the header: a block holding a header and two and a half rows gives
  // 2.
  const Size place = (GetHandleSize(h) - kTailleEntete) / Size(sizeof(RangeMatrice));
  if (e->nbRanges < 0) return 0;
  // A header count larger than the block is cut to what fits, so callers never index past the end;
  // a negative count reads as no rows.
  return e->nbRanges > place ? int16_t(place) : e->nbRanges;
}

// Sizes the block to exactly the header plus rows records; the result tells whether the resize
// succeeded.
bool RetailleMatrice(Handle h, int16_t rows) {
  return RetailleHandle(h, kTailleEntete + Size(rows) * Size(sizeof(RangeMatrice)));
}

void SupprimeRange(Handle h, int16_t index) {
  // A negative index is reported through Collapse, while one at or past the count is ignored
  // without a report.
  if (index < 0) {
    Collapse("DeleteRange: bad index %d", int(index));
    return;
  }
  const int16_t n = NbRanges(h);
  if (index >= n) return;
  RangeMatrice* r = GetRangesMatrice(h);
  // Shifts the later rows down one slot; when the last row is removed the byte count is zero.
  std::memmove(r + index, r + index + 1, size_t(n - 1 - index) * sizeof(RangeMatrice));
  EnteteMatrice* e = GetEnteteMatrice(h);
  e->nbRanges = int16_t(n - 1);
  // Keeps the selection on the same row. Deleting the selected row clears it, and deleting a row
  // below it moves it down: selection 3 becomes 2 after row 1 goes.
  if (e->rangeCourant == index) e->rangeCourant = -1;
  else if (e->rangeCourant > index) e->rangeCourant--;
  RetailleMatrice(h, int16_t(n - 1));
}

// Builds an empty matrix of the given kind and fills its two values and five display values; null
// when the block cannot be made.
Handle NewMatriceAvec(uint32_t kind, uint16_t a, uint16_t b, const uint16_t (&display)[5]) {
  Handle h = NewMatrice(kind);
  if (!h) return nullptr;
  EnteteMatrice* e = GetEnteteMatrice(h);
  e->valeurs[0] = a;
  e->valeurs[1] = b;
  std::memcpy(e->valeursAffichage, display, sizeof display);
  return h;
}

// Same bounding as NbRanges, applied to the score's accompaniment block; zero without a block.
int16_t NbAccompagnements(Partition* p) {
  if (!p->accompagnements) return 0;
  const Size place = GetHandleSize(p->accompagnements) / Size(sizeof(Accompagnement));
  if (p->nbAccompagnements < 0) return 0;
  return p->nbAccompagnements > place ? int16_t(place) : p->nbAccompagnements;
}

// Same bounding for rhythm records and, below, for a rhythm's staff records.
int16_t NbRythmes(Handle bank, int16_t count) {
  if (!bank || count < 0) return 0;
  const Size place = GetHandleSize(bank) / Size(sizeof(Rythme));
  return count > place ? int16_t(place) : count;
}

int16_t NbPorteesRythme(const Rythme& r) {
  if (!r.portees || r.nbPortees < 0) return 0;
  const Size place = GetHandleSize(r.portees) / Size(sizeof(PorteeRythme));
  return r.nbPortees > place ? int16_t(place) : r.nbPortees;
}

// Raw pointer into the bank; it goes stale as soon as the bank is resized.
Rythme* Rythmes(Handle bank) { return reinterpret_cast<Rythme*>(*bank); }

int16_t NbMesuresGrille(Partition* p) {
  if (!p->grilleAccord) return 0;
  const Size place = GetHandleSize(p->grilleAccord) / Size(sizeof(MesureGrilleAccord));
  return int16_t(p->nbMesuresGrilleAccord > place ? place : p->nbMesuresGrilleAccord);
}

// Resets one chord-grid bar: all bytes zero, one cell in use, and every cell given the same
// placeholder name and chord values.
void InitMesureGrille(MesureGrilleAccord* m) {
  std::memset(m, 0, sizeof *m);
  m->nbCellules = 1;
  for (DefAccord& c : m->cellules) {
    std::strcpy(c.nom, "...");
    c.fondamentale = -1;
    c.alterationFondamentale = 2;
    c.tierce = 0;
    c.septieme = 2;
    c.quinte = 0;
    c.neuvieme = 2;
    c.octave = 4;
  }
}

}  // namespace

// ---------------------------------------------------------------- Matrices

EnteteMatrice* GetEnteteMatrice(Handle matrice) {
  // Null for a null handle or a block too small for the header; the other accessors rely on this
  // to reject bad matrices.
  if (!matrice || GetHandleSize(matrice) < kTailleEntete) return nullptr;
  return reinterpret_cast<EnteteMatrice*>(*matrice);
}

RangeMatrice* GetRangesMatrice(Handle matrice) {
  if (!GetEnteteMatrice(matrice)) return nullptr;
  return reinterpret_cast<RangeMatrice*>(*matrice + kTailleEntete);
}

Handle NewMatrice(uint32_t kind) {
  // Starts as a zeroed header with no rows, so the count and the effects block begin empty.
  Handle h = NewHandleClear(kTailleEntete);
  if (!h) return nullptr;
  EnteteMatrice* e = GetEnteteMatrice(h);
  e->type = kind;
  // No row is selected in a Matrice without rows.
  e->rangeCourant = -1;
  return h;
}

void DeleteMatrice(Handle* matrice) {
  if (!matrice || !*matrice) return;
  // The header's effects block belongs to the matrix and is released before the matrix itself.
  if (EnteteMatrice* e = GetEnteteMatrice(*matrice)) LibereHandle(&e->fxs);
  LibereHandle(matrice);
}

// The two constructors differ only in kind and in the values passed through NewMatriceAvec.
Handle NewMatriceAccompagnement() { return NewMatriceAvec(kMatriceAccompagnement, 42, 14, {246, 248, 254, 240, 2}); }

Handle NewMatriceRythme() { return NewMatriceAvec(kMatriceRythme, 14, 14, {37, 248, 254, 231, 36}); }

// Appends one row and returns its index. Returns -1 when the matrix is invalid, already holds
// INT16_MAX rows, or cannot grow. The new row copies row copyFrom when that index is in range and
// is zeroed otherwise; it then gets the given value, bar span and bank index. Rows are neither
// sorted nor merged.
int16_t AjouteRangeMatrice(Handle matrice, int16_t copyFrom, uint16_t value, int16_t start, int16_t end,
                           uint16_t index) {
  const int16_t n = NbRanges(matrice);
  if (!GetEnteteMatrice(matrice) || n == INT16_MAX || !RetailleMatrice(matrice, int16_t(n + 1))) return -1;
  // Fetched after the resize, because growing can move the block.
  RangeMatrice* r = GetRangesMatrice(matrice);
  if (copyFrom >= 0 && copyFrom < n) r[n] = r[copyFrom];
  else std::memset(&r[n], 0, sizeof r[n]);
  r[n].valeur = value;
  r[n].mesureDebut = start;
  r[n].mesureFin = end;
  r[n].indexBanque = index;
  // The count is raised only once the row is fully written.
  GetEnteteMatrice(matrice)->nbRanges = int16_t(n + 1);
  return n;
}

// True when any row refers to the bank index; an invalid matrix has no rows and gives false.
bool IsIndexDansMatrice(Handle matrice, uint16_t index) {
  const int16_t n = NbRanges(matrice);
  const RangeMatrice* r = GetRangesMatrice(matrice);
  for (int16_t i = 0; i < n; i++)
    if (r[i].indexBanque == index) return true;
  return false;
}

// Deletes each row whose start bar lies after its end bar, then stores the largest end bar in the
// header, or 0 when no row is left. Returns the header, or null for an invalid matrix.
EnteteMatrice* GarbageMatrice(Handle matrice) {
  if (!GetEnteteMatrice(matrice)) return nullptr;
  // The count is re-read on each pass, and i advances only when nothing was deleted, since a
  // deletion shifts the next row into slot i.
  for (int16_t i = 0; i < NbRanges(matrice);) {
    const RangeMatrice& r = GetRangesMatrice(matrice)[i];
    if (r.mesureDebut > r.mesureFin) SupprimeRange(matrice, i);
    else i++;
  }
  int16_t fin = 0;
  const int16_t n = NbRanges(matrice);
  const RangeMatrice* r = GetRangesMatrice(matrice);
  for (int16_t i = 0; i < n; i++)
    if (i == 0 || r[i].mesureFin > fin) fin = r[i].mesureFin;
  EnteteMatrice* e = GetEnteteMatrice(matrice);
  e->mesureFinMax = fin;
  return e;
}

// Removes count bars starting at first. Rows wholly inside are deleted, rows after are moved back
// by count, and rows overlapping the removed bars are clipped to their edges. With first 5 and
// count 3: rows 5–7 go, 8–9 becomes 5–6, 3–10 becomes 3–7, 6–12 becomes 5–9, and 2–6 becomes 2–4.
void DeleteMesuresMatrice(Partition** score, Handle matrice, int16_t first, int16_t count) {
  if (!GetEnteteMatrice(matrice) || count <= 0) return;
  // Computed in 32 bits so that first plus count cannot wrap int16_t.
  const int32_t last = int32_t(first) + count - 1;
  for (int16_t i = 0; i < NbRanges(matrice);) {
    RangeMatrice& r = GetRangesMatrice(matrice)[i];
    if (r.mesureDebut >= first && r.mesureFin <= last) {
      SupprimeRange(matrice, i);
      continue;
    }
    if (r.mesureDebut > last) r.mesureDebut = int16_t(r.mesureDebut - count);
    else if (r.mesureDebut >= first) r.mesureDebut = first;
    if (r.mesureFin > last) r.mesureFin = int16_t(r.mesureFin - count);
    else if (r.mesureFin >= first) r.mesureFin = int16_t(first - 1);
    i++;
  }
  EnteteMatrice* e = GetEnteteMatrice(matrice);
  // The effects table is shifted by the same bars before the final cleanup.
  if (e->fxs) DeleteMesureTabFXs(score, e->nbFXs, e->fxs, first, count);
  // Drops rows left inverted and recomputes mesureFinMax after the shifts.
  GarbageMatrice(matrice);
}

// Clears bars from..to without moving later bars. Rows wholly inside go, rows crossing one edge
// are trimmed to the outside, and a row covering the whole span is split in two. With from 4 and
// to 6: row 2–9 becomes 2–3 plus a new row 7–9, 5–8 becomes 7–8, and 2–5 becomes 2–3.
void EffacePartieMatrice(Partition**, Handle matrice, int16_t from, int16_t to) {
  if (!GetEnteteMatrice(matrice)) return;
  for (int16_t i = 0; i < NbRanges(matrice);) {
    // Copied by value, because AjouteRangeMatrice below can move the block.
    RangeMatrice r = GetRangesMatrice(matrice)[i];
    if (r.mesureDebut >= from && r.mesureFin <= to) {
      SupprimeRange(matrice, i);
      continue;
    }
    if (r.mesureDebut <= from && r.mesureFin >= to) {
      // The part after the erased bars goes on as a row of its own.
      const int16_t k = AjouteRangeMatrice(matrice, i, r.valeur, int16_t(to + 1), r.mesureFin, r.indexBanque);
      // The original row is trimmed only when the split-off row could be added. A row ending
      // exactly at to, such as 3–6, also takes this path and yields an empty 7–6 row, which
      // GarbageMatrice then deletes.
      if (k >= 0) GetRangesMatrice(matrice)[i].mesureFin = int16_t(from - 1);
    } else if (r.mesureDebut > from && r.mesureDebut <= to) {
      GetRangesMatrice(matrice)[i].mesureDebut = int16_t(to + 1);
    } else if (r.mesureDebut <= from && r.mesureFin >= from && r.mesureFin < to) {
      GetRangesMatrice(matrice)[i].mesureFin = int16_t(from - 1);
    }
    i++;
  }
  GarbageMatrice(matrice);
}

// After bank entry index is deleted, rows that used it are removed and rows using a later entry
// are renumbered down by one: deleting 2 turns 3 into 2 and 5 into 4.
void ReajusteMatriceQuandSupprimeIndex(Partition**, Handle matrice, uint16_t index) {
  for (int16_t i = 0; i < NbRanges(matrice);) {
    RangeMatrice& r = GetRangesMatrice(matrice)[i];
    if (r.indexBanque == index) {
      SupprimeRange(matrice, i);
      continue;
    }
    if (r.indexBanque > index) r.indexBanque--;
    i++;
  }
}

// ---------------------------------------------------------------- accompaniments

int16_t AjouteAccompagnement(Partition** score) {
  // Appends a zeroed accompaniment and returns its index. Returns -1 when there is no score, the
  // count is at INT16_MAX, or the block cannot grow. Its staff and instrument start at 65535, the
  // same staff value written when a volatile staff is unlinked.
  if (!score) return -1;
  Partition* p = *score;
  const int16_t n = NbAccompagnements(p);
  if (n == INT16_MAX) return -1;
  if (!p->accompagnements) p->accompagnements = NewHandleClear(0);
  if (!p->accompagnements || !RetailleHandle(p->accompagnements, Size(n + 1) * Size(sizeof(Accompagnement)))) return -1;
  p = *score;
  Accompagnement& a = reinterpret_cast<Accompagnement*>(*p->accompagnements)[n];
  std::memset(&a, 0, sizeof a);
  a.indexPortee = 65535;
  a.instrument = 65535;
  p->nbAccompagnements = int16_t(n + 1);
  return n;
}

// Frees the accompaniment's paste pattern and closes the gap, freeing the block when it held the
// last entry. It then renumbers the accompaniment matrix rows so they keep pointing at the same
// entries; rows that used the deleted entry are removed.
void DeleteAccompagnementPartition(Partition** score, int16_t index) {
  if (!score) return;
  Partition* p = *score;
  const int16_t n = NbAccompagnements(p);
  if (index < 0 || index >= n) return;
  Accompagnement* a = reinterpret_cast<Accompagnement*>(*p->accompagnements);
  LiberePatternMesure(a[index].modePaste.pattern);
  a[index].modePaste.pattern = nullptr;
  std::memmove(a + index, a + index + 1, size_t(n - 1 - index) * sizeof(Accompagnement));
  if (n == 1) LibereHandle(&p->accompagnements);
  else RetailleHandle(p->accompagnements, Size(n - 1) * Size(sizeof(Accompagnement)));
  p->nbAccompagnements = int16_t(n - 1);
  ReajusteMatriceQuandSupprimeIndex(score, p->matriceAccompagnement, uint16_t(index));
}

void DeleteToutAccompagnements(Partition** score) {
  if (!score) return;
  while (NbAccompagnements(*score) > 0) DeleteAccompagnementPartition(score, 0);
  LibereHandle(&(*score)->accompagnements);
  (*score)->nbAccompagnements = 0;
}

void DisposeBarreAccompagnements(Partition** score) {
  if (score) DeleteMatrice(&(*score)->matriceAccompagnement);
}

// An accompaniment is in use when some accompaniment-matrix row names its index.
bool IsAccompagnementUtilise(Partition** score, int16_t index) {
  return score && index >= 0 && IsIndexDansMatrice((*score)->matriceAccompagnement, uint16_t(index));
}

void SupprimePorteesVolatilesAccompagnements(Partition** score) {
  if (!score) return;
  Partition* p = *score;
  const int16_t n = NbAccompagnements(p);
  // An accompaniment whose staff is volatile loses its staff link before volatile accompaniment
  // staves are removed, so it never keeps the index of a removed staff. Indices at or past
  // nbPortees are left as they are.
  for (int16_t i = 0; i < n; i++) {
    Accompagnement& a = reinterpret_cast<Accompagnement*>(*p->accompagnements)[i];
    if (a.indexPortee < p->nbPortees && (*p->portees[a.indexPortee])->typeVolatile != 0) a.indexPortee = 65535;
  }
  SupprimePorteesVolatilesType(score, kVolatileAccompagnement);
}

// ---------------------------------------------------------------- rhythms

int16_t AjoutePorteeRythme(Handle rhythms, int16_t index) {
  // Appends a zeroed staff to rhythm index and returns its position; -1 on a bad index, a full
  // count or failed growth. The index is checked against the bank's block size, not against
  // nbRythmes.
  if (!rhythms || index < 0 || Size(index) >= GetHandleSize(rhythms) / Size(sizeof(Rythme))) return -1;
  Rythme& r = Rythmes(rhythms)[index];
  const int16_t n = NbPorteesRythme(r);
  if (n == INT16_MAX) return -1;
  if (!r.portees) r.portees = NewHandleClear(0);
  Handle portees = Rythmes(rhythms)[index].portees;
  if (!portees || !RetailleHandle(portees, Size(n + 1) * Size(sizeof(PorteeRythme)))) return -1;
  std::memset(reinterpret_cast<PorteeRythme*>(*portees) + n, 0, sizeof(PorteeRythme));
  Rythmes(rhythms)[index].nbPortees = int16_t(n + 1);
  return n;
}

// Appends a rhythm with value 1 and the score's standard time signature, returning its index or
// -1. With copyStaves it gets one staff per distinct instrument found across the existing rhythms,
// taking earlier rhythms and staves first. Each copy keeps the staff settings but starts with no
// notes and no effect parameters.
int16_t AjouteRythme(Partition** score, bool copyStaves) {
  if (!score) return -1;
  Partition* p = *score;
  const int16_t n = NbRythmes(p->banqueRythmes, p->nbRythmes);
  if (n == INT16_MAX) return -1;
  if (!p->banqueRythmes) p->banqueRythmes = NewHandleClear(0);
  if (!p->banqueRythmes || !RetailleHandle(p->banqueRythmes, Size(n + 1) * Size(sizeof(Rythme)))) return -1;
  DivisionTemporelle division{};
  GetDivisionMesurePartitionStd(score, &division);
  p = *score;
  Rythme& r = Rythmes(p->banqueRythmes)[n];
  std::memset(&r, 0, sizeof r);
  r.valeur = 1;
  r.numerateur = uint16_t(division.numerateur);
  r.denominateur = uint16_t(division.denominateur);
  if (copyStaves) {
    for (int16_t k = 0; k < n; k++) {
      for (int16_t s = 0; s < NbPorteesRythme(Rythmes(p->banqueRythmes)[k]); s++) {
        // Taken by value so it stays valid across the staff additions below.
        const PorteeRythme modele = reinterpret_cast<PorteeRythme*>(*Rythmes(p->banqueRythmes)[k].portees)[s];
        bool deja = false;
        const Rythme& nouveau = Rythmes(p->banqueRythmes)[n];
        for (int16_t t = 0; t < NbPorteesRythme(nouveau) && !deja; t++)
          deja = reinterpret_cast<PorteeRythme*>(*nouveau.portees)[t].instrument == modele.instrument;
        if (deja) continue;
        const int16_t j = AjoutePorteeRythme(p->banqueRythmes, n);
        if (j < 0) continue;
        PorteeRythme copie = modele;
        copie.nbNotes = 0;
        // Gives the copy a notes block of its own, so releasing one rhythm's notes in
        // DisposeDataRythmes never frees another's.
        copie.notes = NewHandle(0);
        copie.nbParamEffets = 0;
        copie.paramEffets = nullptr;
        reinterpret_cast<PorteeRythme*>(*Rythmes(p->banqueRythmes)[n].portees)[j] = copie;
      }
    }
  }
  // The count rises only after the record and its staves are set.
  p->nbRythmes = int16_t(n + 1);
  return n;
}

// Frees each rhythm's staves together with their notes and effect parameters, then the bank
// itself. The caller must drop its own pointer, as DisposeBanqueRythmesPartition does.
void DisposeDataRythmes(Handle rhythms, int16_t count) {
  if (!rhythms) return;
  // Every record the block holds is released, whatever the count says.
  (void)count;
  // Passing INT16_MAX makes NbRythmes return the number of records the block holds, up to
  // INT16_MAX.
  const int16_t n = NbRythmes(rhythms, INT16_MAX);
  for (int16_t k = 0; k < n; k++) {
    Rythme& r = Rythmes(rhythms)[k];
    if (r.portees) {
      const Size place = GetHandleSize(r.portees) / Size(sizeof(PorteeRythme));
      // Every staff record in the block is visited, not only nbPortees of them.
      for (Size s = 0; s < place; s++) {
        PorteeRythme& pr = reinterpret_cast<PorteeRythme*>(*r.portees)[s];
        LibereHandle(&pr.notes);
        if (pr.paramEffets) DisposeParamEffetsHandle(pr.paramEffets, INT32_MAX);
        pr.paramEffets = nullptr;
      }
      LibereHandle(&r.portees);
    }
  }
  DisposeHandle(rhythms);
}

void DisposeBanqueRythmesPartition(Partition** score) {
  if (!score) return;
  DisposeDataRythmes((*score)->banqueRythmes, (*score)->nbRythmes);
  (*score)->banqueRythmes = nullptr;
  (*score)->nbRythmes = 0;
}

void DisposeBarreRythmes(Partition** score) {
  if (score) DeleteMatrice(&(*score)->matriceRythme);
}

bool IsRythmeUtilise(Partition** score, int16_t index) {
  return score && index >= 0 && IsIndexDansMatrice((*score)->matriceRythme, uint16_t(index));
}

// The preview shows no accompaniment, rhythm or chord-grid bar.
int16_t CalculeHauteurBarreRythme(Partition**) { return 0; }
int16_t CalculeHauteurGrilleAccord(Partition**) { return 0; }

// ---------------------------------------------------------------- chord grid

void FixeNbMesuresGrilleAccord(Partition** score, int16_t bars) {
  // Sets the chord grid to bars bars, clamped to 0..7999. Bars past the old count are reset with
  // InitMesureGrille, and bars beyond the new count are cut off. Returns early when the stored
  // count and the block already agree.
  if (!score) return;
  if (bars < 0) bars = 0;
  if (bars > kMaxMesuresGrille) bars = kMaxMesuresGrille;
  Partition* p = *score;
  if (p->grilleAccord && p->nbMesuresGrilleAccord == uint16_t(bars) && NbMesuresGrille(p) == bars) return;
  if (!p->grilleAccord) p->grilleAccord = NewHandleClear(0);
  if (!p->grilleAccord) return;
  // Existing bars keep their content and only bars from avant upward are initialised: growing from
  // 3 to 5 resets bars 3 and 4.
  const int16_t avant = NbMesuresGrille(p);
  if (!RetailleHandle(p->grilleAccord, Size(bars) * Size(sizeof(MesureGrilleAccord)))) return;
  p = *score;
  MesureGrilleAccord* m = reinterpret_cast<MesureGrilleAccord*>(*p->grilleAccord);
  for (int16_t b = avant; b < bars; b++) InitMesureGrille(m + b);
  p->nbMesuresGrilleAccord = uint16_t(bars);
}

// Removes count bars from first; when they reach the end, the grid is simply cut at first. With 10
// bars, first 3 and count 4 move bars 7–9 into 3–5 and keep 6 bars, while first 8 and count 5 keep
// 8 bars.
void DeleteMesureGrilleAccord(Partition** score, int16_t first, int16_t count) {
  if (!score) return;
  Partition* p = *score;
  const int16_t n = NbMesuresGrille(p);
  if (first < 0 || count <= 0 || first >= n) return;
  MesureGrilleAccord* m = reinterpret_cast<MesureGrilleAccord*>(*p->grilleAccord);
  int16_t reste = first;
  if (int32_t(first) + count < n) {
    std::memmove(m + first, m + first + count, size_t(n - first - count) * sizeof(MesureGrilleAccord));
    reste = int16_t(n - count);
  }
  RetailleHandle(p->grilleAccord, Size(reste) * Size(sizeof(MesureGrilleAccord)));
  p->nbMesuresGrilleAccord = uint16_t(reste);
  SetGrilleAccordNonCalculee();
  JeTePreviensGrilleAccordChange();
}

// Scanning from the end, returns the highest bar index with any used cell holding a nonzero value.
// Returns 0 when none does, which reads the same as bar 0 being the last. Each bar's cell count is
// capped at kNbCellulesGrilleAccord.
int16_t MesureMaxGrilleAccord(Partition** score) {
  if (!score) return 0;
  Partition* p = *score;
  const MesureGrilleAccord* m = p->grilleAccord ? reinterpret_cast<MesureGrilleAccord*>(*p->grilleAccord) : nullptr;
  for (int16_t b = int16_t(NbMesuresGrille(p) - 1); b >= 0; b--) {
    const int cellules = m[b].nbCellules > kNbCellulesGrilleAccord ? kNbCellulesGrilleAccord : m[b].nbCellules;
    for (int c = 0; c < cellules; c++)
      if (m[b].cellules[c].valeur) return b;
  }
  return 0;
}

void DisposeGrilleAccord(Partition** score) {
  if (!score) return;
  LibereHandle(&(*score)->grilleAccord);
  (*score)->nbMesuresGrilleAccord = 0;
}

// Frees the pattern's staff, if it has one, before the pattern block.
void LiberePatternMesure(PatternMesure* pattern) {
  if (!pattern) return;
  if (pattern->portee) DisposePortee(pattern->portee);
  DisposePtr(reinterpret_cast<Ptr>(pattern));
}
