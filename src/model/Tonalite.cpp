#include "model/Tonalite.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "layout/ServicesMiseEnPage.h"
#include "model/CvtTemps.h"
#include "model/Document.h"
#include "model/LargeursEntetes.h"
#include "model/ParamEffet.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/QRVPOBJ.h"
#include "model/SGraphix.h"
#include "model/TabEltMesure.h"
#include "model/TonaliteMaths.h"
#include "platform/EtatFil.h"
#include "platform/Memory.h"
#include "platform/QuickDraw.h"
#include "stafftypes/ServicesTypesPortee.h"
#include "system/ContexteRequete.h"
#include "system/Handles.h"
#include "system/PortLayer.h"
#include "system/ServicesInertes.h"
#include "system/Strings.h"
#include "text/Fontes.h"

// ---- Records.

void SetTonaliteDefaut(Tonalite* key) {
  if (!key) return;
  std::memset(key, 0, sizeof *key);
  key->degreTonique = 0;
  key->alterationTonique = 2;
  key->mode = 1;
  key->styleAnnulation = 2;
}

void SetClefDefaut(Clef* clef) {
  if (!clef) return;
  std::memset(clef, 0, sizeof *clef);
  clef->type = kClefSol;
  clef->noteDeBase = 64;
}

bool CmpTonalite(const Tonalite* a, const Tonalite* b) {
  return std::memcmp(a->alterations, b->alterations, sizeof a->alterations) == 0 &&
         a->degreTonique == b->degreTonique && a->alterationTonique == b->alterationTonique && a->mode == b->mode &&
         a->styleAnnulation == b->styleAnnulation && std::memcmp(a->ordre, b->ordre, sizeof a->ordre) == 0;
}

bool CmpClef(const Clef* a, const Clef* b) {
  return a->type == b->type && a->decalageLigne == b->decalageLigne && a->decalageOctave == b->decalageOctave &&
         a->noteDeBase == b->noteDeBase && a->octet1 == b->octet1 && a->fondCache == b->fondCache &&
         a->cachee == b->cachee;
}

EltTabTonalite* GetEltsTabTonalite(Portee** staff, int32_t* count) {
  const Portee* const* lue = staff;
  return const_cast<EltTabTonalite*>(GetEltsTabTonalite(lue, count));
}

const EltTabTonalite* GetEltsTabTonalite(const Portee* const* staff, int32_t* count) {
  if (count) *count = 0;
  if (!staff || !*staff || !(*staff)->tabTonalite) return nullptr;
  int32_t n = GetHandleSize((*staff)->tabTonalite) / int32_t(sizeof(EltTabTonalite));
  if (n > (*staff)->nbTonalites) n = (*staff)->nbTonalites;
  if (n < 0) n = 0;
  if (count) *count = n;
  return n ? reinterpret_cast<const EltTabTonalite*>(*(*staff)->tabTonalite) : nullptr;
}

namespace {

void InvalideCache(Portee** staff) {
  (*staff)->cacheMesureTonalite = -1;
  (*staff)->cacheIndexTonalite = -1;
}

// Drums on a standard staff always read the default key and clef.
bool IsLectureDefaut(Portee** staff) { return (*staff)->type == kTypePorteeBatterieStd; }

// The last entry at or before the bar (-1 before the first), by halving on
// the bars read as signed 16-bit values, as every table search does. Kept
// here, with the entries' own type: a bar's header walks every staff's table,
// and the generic search read each key through its stride.
int32_t RechercheIndex(const EltTabTonalite* t, int32_t n, int16_t bar) {
  if (!t || n <= 0) return -1;
  const auto cle = [t](int32_t i) { return int16_t(t[i].mesure); };
  const int16_t premiere = cle(0);
  if (bar < premiere) return -1;
  if (bar == premiere) return 0;
  int32_t bas = 0, haut = n - 1;
  while (haut - bas > 1) {
    const int32_t milieu = bas + (haut - bas) / 2;
    if (cle(milieu) < bar) bas = milieu;
    else haut = milieu;
  }
  return cle(haut) > bar ? bas : haut;
}

// The last entry at or before entry i (clamped to the table) that shows a
// clef, and the last that shows a key; -1 when none.
void DerniersAffiches(Portee** staff, const EltTabTonalite* t, int32_t n, int32_t i, int32_t* clef, int32_t* armure);

// The index of the entry in force at the bar in the staff's table of n
// entries (-1 before the first), remembered for the next look-up of the same
// bar.
int16_t IndexEnVigueur(const Portee* const* staff, const EltTabTonalite* t, int32_t n, int16_t bar) {
  const Portee* p = *staff;
  if (p->cacheMesureTonalite == bar && p->cacheIndexTonalite >= -1 && p->cacheIndexTonalite < n)
    return p->cacheIndexTonalite;
  int32_t i = RechercheIndex(t, n, bar);
  p->cacheMesureTonalite = bar;
  p->cacheIndexTonalite = int16_t(i);
  return int16_t(i);
}

// The entry in force at the bar, whatever the staff type; null when none.
// The table is read once (this runs for every note placed).
const EltTabTonalite* EltEnVigueur(const Portee* const* staff, int16_t bar) {
  int32_t n;
  const EltTabTonalite* t = GetEltsTabTonalite(staff, &n);
  if (!t) return nullptr;
  const int16_t i = IndexEnVigueur(staff, t, n, bar);
  return i >= 0 && i < n ? &t[i] : nullptr;
}

const EltTabTonalite* EltExact(Portee** staff, int16_t bar) {
  int32_t n;
  const EltTabTonalite* t = GetEltsTabTonalite(staff, &n);
  const int32_t i = RechercheIndex(t, n, bar);
  return i >= 0 && bar >= 0 && t[i].mesure == uint16_t(bar) ? &t[i] : nullptr;
}

// A table whose first two values are both 0 maps every verse to its own line.
bool IsLutKaraokeVide(const int16_t* lut) { return lut[0] == 0 && lut[1] == 0; }

// The link of the entry exactly at the bar, so that setters that only change
// flags keep the graphics attached to the change.
uint16_t LienMesure(Portee** staff, int16_t bar) {
  const EltTabTonalite* e = EltExact(staff, bar);
  return e ? e->lien : kLienTonaliteAucun;
}

const TabEltMesure* LigneEcran(Partition** score, int16_t bar) {
  if (!score || bar < 0) return nullptr;
  Handle table = GetTabEltMesureEcran(score);
  if (!table || bar >= GetNbLignesTabElt(table)) return nullptr;
  return &GetLignesTabElt(table)[bar];
}

bool IsSignatureVisibleEcran(Partition** score, int16_t bar) {
  const TabEltMesure* e = LigneEcran(score, bar);
  return e && e->signatureVisible;
}

// Room for `count` entries in the staff's table: a full table grows by half
// its entries (eight at least), so that a score with a key or clef change in
// many bars is not copied to a larger table at every change. The count of
// entries is the staff's, never the handle's size.
bool PlaceTabTonalite(Portee** staff, int32_t count) {
  const Size taille = Size(sizeof(EltTabTonalite));
  const Size tenu = GetHandleSize((*staff)->tabTonalite);
  if (tenu >= Size(count) * taille) return true;
  const int32_t place = std::min<int32_t>(count + std::max(8, count / 2), INT16_MAX);
  if (RetailleHandle((*staff)->tabTonalite, Size(place) * taille) &&
      GetHandleSize((*staff)->tabTonalite) >= Size(count) * taille)
    return true;
  return RetailleHandle((*staff)->tabTonalite, Size(count) * taille);
}

// The first entry of a table is at bar 0, so that every bar has an entry in force.
bool AssureEltMesureZero(Portee** staff) {
  int32_t n;
  EltTabTonalite* t = GetEltsTabTonalite(staff, &n);
  if (!t || t[0].mesure == 0) return true;
  if (!PlaceTabTonalite(staff, n + 1)) return false;
  t = reinterpret_cast<EltTabTonalite*>(*(*staff)->tabTonalite);
  std::memmove(t + 1, t, size_t(n) * sizeof(EltTabTonalite));
  EltTabTonalite& e = t[0];
  std::memset(&e, 0, sizeof e);
  SetTonaliteDefaut(&e.tonalite);
  SetClefDefaut(&e.clef);
  e.visible = kVisibleClef | kVisibleArmure | kVisibleSignature;
  for (int v = 0; v < kNbPassagesKaraoke; v++) e.lignesKaraoke[v] = int16_t(v);
  e.lien = kLienTonaliteAucun;
  (*staff)->nbTonalites = int16_t(n + 1);
  return true;
}

}  // namespace

// ---- Lookups.

int16_t CvtNumMesureEnIndxTabTonalite(Portee** staff, int16_t bar) {
  int32_t n;
  const EltTabTonalite* t = GetEltsTabTonalite(staff, &n);
  if (!t) return -1;
  int32_t i = RechercheIndex(t, n, bar);
  return i >= 0 && t[i].mesure == uint16_t(bar) && bar >= 0 ? int16_t(i) : -1;
}

int16_t CvtNumMesureEnLastIndxTabTonalite(Portee** staff, int16_t bar) {
  int32_t n;
  const EltTabTonalite* t = GetEltsTabTonalite(staff, &n);
  return t ? IndexEnVigueur(staff, t, n, bar) : int16_t(-1);
}

void CvtMesureEnTonalite(Portee** staff, int16_t bar, Tonalite* out) {
  if (!out) return;
  const EltTabTonalite* e = staff && bar >= 0 && !IsLectureDefaut(staff) ? EltEnVigueur(staff, bar) : nullptr;
  if (e) *out = e->tonalite;
  else SetTonaliteDefaut(out);
}

void CvtMesureEnClef(Portee** staff, int16_t bar, Clef* out) {
  if (!out) return;
  SetClefDefaut(out);
  if (!staff || IsLectureDefaut(staff)) return;
  if (const EltTabTonalite* e = EltEnVigueur(staff, bar)) *out = e->clef;
}

uint32_t CvtMesureEnVisible(Portee** staff, int16_t bar) {
  if (!staff) return 0;
  if (const EltTabTonalite* e = EltExact(staff, bar)) return e->visible;
  Partition** score = (*staff)->partition;
  return IsSignatureVisibleEcran(score, bar) ? uint32_t(kVisibleSignature) : 0u;
}

uint32_t CvtMesureEnRappel(Portee** staff, int16_t bar) {
  const EltTabTonalite* e = staff ? EltExact(staff, bar) : nullptr;
  return e ? e->rappel : 0;
}

int16_t CvtMesureEnCouleurClef(Portee** staff, int16_t bar) {
  const EltTabTonalite* e = staff ? EltExact(staff, bar) : nullptr;
  return e ? e->couleurClef : 0;
}

bool CvtMesureEnFondVisible(const Portee* const* staff, int16_t bar) {
  const EltTabTonalite* e = staff ? EltEnVigueur(staff, bar) : nullptr;
  return e && e->clef.fondCache == 0;
}

int16_t CvtMesureEnNoteDeBase(Portee** staff, int16_t bar) {
  if (!staff || IsLectureDefaut(staff)) return 64;
  const EltTabTonalite* e = EltEnVigueur(staff, bar);
  return e ? e->clef.noteDeBase : 64;
}

int16_t CvtTempsEnNoteDeBase(Portee** staff, int32_t tick) {
  if (!staff) return 64;
  return CvtMesureEnNoteDeBase(staff, tick < 0 ? int16_t(-1) : CvtTempsEnMesure((*staff)->partition, tick));
}

void CvtTempsEnTonalite(Portee** staff, int32_t tick, Tonalite* out) {
  if (!out) return;
  SetTonaliteDefaut(out);
  if (!staff || tick < 0) return;
  CvtMesureEnTonalite(staff, CvtTempsEnMesure((*staff)->partition, tick), out);
}

const int16_t* CvtMesureEnLutLigneKaraoke(Portee** staff, int16_t bar) {
  const EltTabTonalite* e = staff ? EltEnVigueur(staff, bar) : nullptr;
  return e ? e->lignesKaraoke : nullptr;
}

int16_t CvtPassageKaraokeEnLigneAffichage(Portee** staff, int16_t bar, int16_t verse) {
  const int16_t* lut = CvtMesureEnLutLigneKaraoke(staff, bar);
  if (!lut || verse < 0 || verse >= kNbPassagesKaraoke || IsLutKaraokeVide(lut)) return verse;
  return lut[verse];
}

int16_t CvtLigneAffichageKaraokeEnPassage(Portee** staff, int16_t bar, int16_t line) {
  const int16_t* lut = CvtMesureEnLutLigneKaraoke(staff, bar);
  if (!lut || line >= kNbPassagesKaraoke || IsLutKaraokeVide(lut)) return line;
  int16_t v = 0;
  while (v < kNbPassagesKaraoke && lut[v] < line) v++;
  if (v >= kNbPassagesKaraoke) return -1;
  return lut[v] == line ? v : int16_t(-1);
}

bool IsCelluleKaraokeVisible(Portee** staff, int16_t bar, int16_t verse) {
  const int16_t* lut = CvtMesureEnLutLigneKaraoke(staff, bar);
  if (!lut || verse < 0 || verse >= kNbPassagesKaraoke || IsLutKaraokeVide(lut)) return verse >= 0;
  return lut[verse] >= 0;
}

void GetPrevTonaliteVisible(Portee** staff, int16_t bar, Tonalite* out) {
  if (!out) return;
  int32_t n;
  const EltTabTonalite* t = GetEltsTabTonalite(staff, &n);
  if (!t) return;
  int32_t clef, armure;
  DerniersAffiches(staff, t, n, RechercheIndex(t, n, bar), &clef, &armure);
  if (armure >= 0) *out = t[armure].tonalite;
  else CvtMesureEnTonalite(staff, 0, out);
}

void CalculeTonaliteCleAfficheMesure(Portee** staff, int16_t bar, Tonalite* key, Tonalite* previous, bool* keyShown,
                                     Clef* clef, bool* clefShown) {
  bool k = false, c = false;
  int32_t n;
  const EltTabTonalite* t = GetEltsTabTonalite(staff, &n);
  if (t) {
    if (clef) *clef = t[0].clef;
    if (key) *key = t[0].tonalite;
    if (previous) *previous = t[0].tonalite;
    // Nothing below moves the table: it is read once.
    const int32_t debut = CvtNumMesureEnLastIndxTabTonalite(staff, bar);
    int32_t iClef, iArmure;
    DerniersAffiches(staff, t, n, debut, &iClef, &iArmure);
    if (iClef >= 0) {
      if (clef) *clef = t[iClef].clef;
      // A hidden clef takes no room and shows no sign.
      c = !t[iClef].clef.cachee;
    }
    if (iArmure >= 0) {
      if (key) *key = t[iArmure].tonalite;
      // The key shown before the bar: this one when its entry is before the
      // bar too (none between shows a key), else the last shown at or before
      // the bar before.
      const int32_t avant = RechercheIndex(t, n, int16_t(bar - 1));
      if (previous && iArmure <= avant && avant <= debut) {
        *previous = t[iArmure].tonalite;
      } else if (previous) {
        int32_t iClefAvant, iArmureAvant;
        DerniersAffiches(staff, t, n, avant, &iClefAvant, &iArmureAvant);
        if (iArmureAvant >= 0) *previous = t[iArmureAvant].tonalite;
        else CvtMesureEnTonalite(staff, 0, previous);
      }
      k = true;
    }
  }
  if (keyShown) *keyShown = k;
  if (clefShown) *clefShown = c;
}

int16_t GetMesureMaxTonalitePartition(Partition** score) {
  if (!score || !(*score)->portees) return 0;
  int16_t result = 0;
  for (int16_t i = 0; i < (*score)->nbPortees; i++) {
    int32_t n;
    const EltTabTonalite* t = GetEltsTabTonalite((*score)->portees[i], &n);
    if (!t) continue;
    uint16_t bar = t[n - 1].mesure;
    if (bar > 32767) bar = 32767;
    if (int16_t(bar) > result) result = int16_t(bar);
  }
  return result;
}

namespace {

bool TestFlagsMesure(Partition** score, MiseEnPage* pageSetup, int16_t bar, bool reminder) {
  if (!score || !(*score)->portees) return false;
  for (int16_t i = 0; i < (*score)->nbPortees; i++) {
    Portee** staff = (*score)->portees[i];
    if (!staff || !(*staff)->affichee || (pageSetup && !IsPorteeImprimable(pageSetup, staff))) continue;
    const EltTabTonalite* e = EltExact(staff, bar);
    if (e && (reminder ? e->rappel : e->visible) != 0) return true;
  }
  return false;
}

}  // namespace

bool IsClefTonaliteChangeMesure(Partition** score, MiseEnPage* pageSetup, int16_t bar) {
  return TestFlagsMesure(score, pageSetup, bar, false);
}

bool IsRappelMesure(Partition** score, MiseEnPage* pageSetup, int16_t bar) {
  return TestFlagsMesure(score, pageSetup, bar, true);
}

int16_t RechercheMesureEndChangeClefTonalite(Partition** score, Portee** staff, int16_t bar, const Clef* clef,
                                             const Tonalite* key) {
  if (!staff || (!clef && !key)) return bar;
  // Keys, clefs and the shown bits only change at entries: walk those instead of every bar.
  int32_t nb = score ? (*score)->nbMesures : 0;
  int32_t limite = std::max<int32_t>(nb, int32_t(bar) + 1);
  Tonalite k0;
  Clef c0;
  CvtMesureEnTonalite(staff, bar, &k0);
  CvtMesureEnClef(staff, bar, &c0);
  int32_t finCle = bar, finClef = bar;
  int32_t n;
  const EltTabTonalite* t = GetEltsTabTonalite(staff, &n);
  int32_t i = t ? RechercheIndex(t, n, bar) + 1 : 0;
  if (key) {
    finCle = limite;
    for (int32_t j = i; j < n && t[j].mesure < finCle; j++) {
      if (t[j].mesure <= uint16_t(bar)) continue;
      bool differe = !IsLectureDefaut(staff) && !CmpTonalite(&t[j].tonalite, &k0);
      if (differe || (t[j].visible & kVisibleArmure)) finCle = t[j].mesure;
    }
  }
  if (clef) {
    finClef = limite;
    for (int32_t j = i; j < n && t[j].mesure < finClef; j++) {
      if (t[j].mesure <= uint16_t(bar)) continue;
      bool differe = !IsLectureDefaut(staff) && !CmpClef(&t[j].clef, &c0);
      if (differe || (t[j].visible & kVisibleClef)) finClef = t[j].mesure;
    }
  }
  return int16_t(std::min<int32_t>(std::max(finCle, finClef), kMaxMesures + 1));
}

// ---- Table maintenance.

int16_t InsereEltTabTonalite(Portee** staff, int16_t bar, const Tonalite* key, const Clef* clef, uint32_t visible,
                             uint32_t reminder, int32_t lien) {
  if (!staff || bar < 0) return -1;
  uint16_t link = lien < 0 || lien >= kLienTonaliteAucun ? kLienTonaliteAucun : uint16_t(lien);
  InvalideCache(staff);
  Tonalite k;
  Clef c;
  int16_t lut[kNbPassagesKaraoke];
  SetTonaliteDefaut(&k);
  SetClefDefaut(&c);
  for (int v = 0; v < kNbPassagesKaraoke; v++) lut[v] = int16_t(v);
  int8_t subdivision = 0;
  int32_t valeursLues[2] = {0, 0};
  int32_t n;
  EltTabTonalite* t = GetEltsTabTonalite(staff, &n);
  int32_t i = t ? RechercheIndex(t, n, bar) : -1;
  if (i >= 0) {
    k = t[i].tonalite;
    c = t[i].clef;
    std::memcpy(lut, t[i].lignesKaraoke, sizeof lut);
    subdivision = t[i].subdivisionBatterie;
    std::memcpy(valeursLues, t[i].valeursLues, sizeof valeursLues);
  }
  if (key) k = *key;
  if (clef) c = *clef;
  int16_t couleur = 0;
  if (i >= 0 && t[i].mesure == uint16_t(bar)) {
    couleur = t[i].couleurClef;
    uint16_t ancien = t[i].lien;
    if (ancien != kLienTonaliteAucun && ancien != link) {
      DeleteParamEffet(staff, ancien);
      t = GetEltsTabTonalite(staff, &n);
    }
  } else {
    if (n >= INT16_MAX - 1) return -1;  // the count is 16-bit
    if (!(*staff)->tabTonalite) {
      (*staff)->tabTonalite = NewHandle(0);
      if (!(*staff)->tabTonalite) return -1;
    }
    if (!PlaceTabTonalite(staff, n + 1)) return -1;
    t = reinterpret_cast<EltTabTonalite*>(*(*staff)->tabTonalite);
    i++;
    std::memmove(t + i + 1, t + i, size_t(n - i) * sizeof(EltTabTonalite));
    (*staff)->nbTonalites = int16_t(n + 1);
  }
  EltTabTonalite& e = t[i];
  e.mesure = uint16_t(bar);
  e.tonalite = k;
  e.clef = c;
  e.visible = visible;
  e.couleurClef = couleur;
  e.rappel = reminder;
  std::memcpy(e.lignesKaraoke, lut, sizeof lut);
  e.lien = link;
  e.subdivisionBatterie = subdivision;
  std::memcpy(e.valeursLues, valeursLues, sizeof valeursLues);
  if (i == 0 && bar != 0) {
    if (!AssureEltMesureZero(staff)) return -1;
    i++;
  }
  InvalideCache(staff);
  return int16_t(i);
}

void SupprimeEltTabTonalite(Portee** staff, int16_t index) {
  int32_t n;
  EltTabTonalite* t = GetEltsTabTonalite(staff, &n);
  if (!t || index <= 0 || index >= n) return;
  uint16_t lien = t[index].lien;
  if (lien != kLienTonaliteAucun) {
    DeleteRelatedGraphiques(staff, lien);
    DeleteParamEffet(staff, lien);
    t = GetEltsTabTonalite(staff, &n);
  }
  std::memmove(t + index, t + index + 1, size_t(n - index - 1) * sizeof(EltTabTonalite));
  SetHandleSize((*staff)->tabTonalite, Size(n - 1) * Size(sizeof(EltTabTonalite)));
  (*staff)->nbTonalites = int16_t(n - 1);
  InvalideCache(staff);
}

int16_t GarbageEltTabTonalite(Portee** staff) {
  int32_t n;
  EltTabTonalite* t = GetEltsTabTonalite(staff, &n);
  if (!t || n < 2) return 0;
  Partition** score = (*staff)->partition;
  int32_t nb = score ? (*score)->nbMesures : 0;
  int16_t removed = 0;
  for (int32_t i = 1; i < n;) {
    const EltTabTonalite& a = t[i - 1];
    const EltTabTonalite& e = t[i];
    bool inutile = e.visible == 0 && CmpClef(&e.clef, &a.clef) && CmpTonalite(&e.tonalite, &a.tonalite) &&
                   e.lien == kLienTonaliteAucun &&
                   std::memcmp(e.lignesKaraoke, a.lignesKaraoke, sizeof e.lignesKaraoke) == 0 &&
                   (e.mesure >= nb || !IsSignatureVisibleEcran(score, int16_t(e.mesure)));
    if (inutile) {
      SupprimeEltTabTonalite(staff, int16_t(i));
      t = GetEltsTabTonalite(staff, &n);
      removed = 1;
    } else {
      i++;
    }
  }
  return removed;
}

void DeleteMesureChangeTonalitePortee(Portee** staff, int16_t first, int16_t count) {
  if (!staff || first < 0 || count <= 0) return;
  Partition** score = (*staff)->partition;
  int32_t nb = score ? (*score)->nbMesures : 0;
  int32_t apres = int32_t(first) + count;
  // Verses shown after the cut keep their lines.
  if (first > 0 && apres < nb && CvtNumMesureEnIndxTabTonalite(staff, int16_t(apres)) < 0) {
    const int16_t* avant = CvtMesureEnLutLigneKaraoke(staff, int16_t(first - 1));
    const int16_t* ensuite = CvtMesureEnLutLigneKaraoke(staff, int16_t(apres));
    if (avant && ensuite && std::memcmp(avant, ensuite, sizeof(int16_t) * kNbPassagesKaraoke) != 0)
      FixeTonaliteEtClefMesure(score, staff, int16_t(apres), nullptr, nullptr, 0, 0, 0, kLienTonaliteAucun);
  }
  int32_t n;
  EltTabTonalite* t = GetEltsTabTonalite(staff, &n);
  for (int32_t i = 1; t && i < n;) {
    if (t[i].mesure < uint16_t(first)) {
      i++;
    } else if (t[i].mesure >= apres) {
      t[i].mesure = uint16_t(t[i].mesure - count);
      i++;
    } else {
      SupprimeEltTabTonalite(staff, int16_t(i));
      t = GetEltsTabTonalite(staff, &n);
    }
  }
  // Bars shifted: the cached bar no longer names the same entry.
  InvalideCache(staff);
  t = GetEltsTabTonalite(staff, &n);
  if (t && n >= 2 && t[1].mesure == 0) {
    // The change that now starts the staff replaces the first entry; the
    // first entry's own attachments go with it, the second's move over.
    uint16_t ancien = t[0].lien;
    uint32_t visible = t[0].visible;
    t[0] = t[1];
    t[0].visible = visible;
    t[1].lien = kLienTonaliteAucun;
    if (ancien != kLienTonaliteAucun && ancien != t[0].lien) {
      DeleteRelatedGraphiques(staff, ancien);
      DeleteParamEffet(staff, ancien);
    }
    SupprimeEltTabTonalite(staff, 1);
  }
  InvalideCache(staff);
}

Handle DupliqueTabTonalite(Portee** staff, int16_t keepLinks) {
  if (!staff || !(*staff)->tabTonalite) return nullptr;
  Handle h = (*staff)->tabTonalite;
  if (HandToHand(&h) != noErr) return nullptr;
  // The copy holds the entries alone, not the room held past them: its
  // takers count its entries by its size.
  int32_t entrees;
  GetEltsTabTonalite(staff, &entrees);
  SetHandleSize(h, Size(entrees) * Size(sizeof(EltTabTonalite)));
  if (!keepLinks) {
    int32_t n = GetHandleSize(h) / int32_t(sizeof(EltTabTonalite));
    for (int32_t i = 0; i < n; i++) reinterpret_cast<EltTabTonalite*>(*h)[i].lien = kLienTonaliteAucun;
  }
  return h;
}

void DisposeTabTonalite(Portee** staff) {
  if (!staff) return;
  if ((*staff)->tabTonalite) DisposeHandle((*staff)->tabTonalite);
  (*staff)->tabTonalite = nullptr;
  (*staff)->nbTonalites = 0;
  InvalideCache(staff);
}

// ---- Setters.

int16_t FixeTonaliteEtClefMesure(Partition** score, Portee** staff, int16_t bar, const Tonalite* key, const Clef* clef,
                                 int16_t transpositionMode, uint32_t visible, uint32_t reminder, int32_t link) {
  if (!staff || bar < 0) return 0;
  PauseMusique();
  int32_t n;
  GetEltsTabTonalite(staff, &n);
  if (n == 0) {
    InsereEltTabTonalite(staff, bar, key, clef, visible, reminder, link);
  } else {
    Tonalite k0;
    Clef c0;
    CvtMesureEnTonalite(staff, bar, &k0);
    CvtMesureEnClef(staff, bar, &c0);
    const Tonalite* k = key && !CmpTonalite(key, &k0) ? key : nullptr;
    const Clef* c = clef && !CmpClef(clef, &c0) ? clef : nullptr;
    Tonalite nk = k ? *k : k0;
    Clef nc = c ? *c : c0;
    int16_t finCle = RechercheMesureEndChangeClefTonalite(score, staff, bar, nullptr, k);
    int16_t finClef = RechercheMesureEndChangeClefTonalite(score, staff, bar, c, nullptr);
    TransposeMesures(score, staff, bar, c ? &nc : nullptr, k ? &nk : nullptr, transpositionMode);
    int16_t i = InsereEltTabTonalite(staff, bar, k ? &nk : nullptr, c ? &nc : nullptr, visible, reminder, link);
    int16_t fin = std::max(finCle, finClef);
    // Entries inside the stretch take the new key and clef; each keeps its
    // own link, so that graphics attached to it keep their record.
    for (int32_t j = i + 1; i >= 0; j++) {
      const EltTabTonalite* t = GetEltsTabTonalite(staff, &n);
      if (!t || j >= n || t[j].mesure >= fin) break;
      int16_t b = int16_t(t[j].mesure);
      Tonalite kb;
      Clef cb;
      if (k && b < finCle) kb = nk;
      else CvtMesureEnTonalite(staff, b, &kb);
      if (c && b < finClef) cb = nc;
      else CvtMesureEnClef(staff, b, &cb);
      InsereEltTabTonalite(staff, b, &kb, &cb, t[j].visible, reminder, t[j].lien);
    }
  }
  SetGrilleAccordNonCalculee();
  if (score) SetTabEltMesureModifie(score, kTabEltEspacement | kTabEltMarges);
  DePauseMusique();
  return 1;
}

int16_t FixeTonaliteMesure(Partition** score, Portee** staff, int16_t bar, const Tonalite* key,
                           int16_t transpositionMode) {
  if (!key) return 0;
  if (staff) {
    if (!IsTypePorteeChangeTonalite(staff)) return 0;
    return FixeTonaliteEtClefMesure(score, staff, bar, key, nullptr, transpositionMode, CvtMesureEnVisible(staff, bar),
                                    CvtMesureEnRappel(staff, bar), LienMesure(staff, bar));
  }
  if (!score || !(*score)->portees) return 0;
  int16_t r = 0;
  for (int16_t i = 0; i < (*score)->nbPortees; i++) {
    Portee** s = (*score)->portees[i];
    if (!IsTypePorteeChangeTonalite(s)) continue;
    int16_t mode = (*s)->type == kTypePorteeTablature ? int16_t(0) : transpositionMode;
    r = FixeTonaliteMesure(score, s, bar, key, mode);
  }
  return r;
}

int16_t FixeClefMesure(Partition** score, Portee** staff, int16_t bar, Clef* clef, int16_t transpositionMode) {
  if (!staff || !clef || !IsTypePorteeChangeClef(staff)) return 0;
  clef->noteDeBase = int8_t(CvtClefEnNoteDeBase(clef));
  Tonalite key;
  CvtMesureEnTonalite(staff, bar, &key);
  return FixeTonaliteEtClefMesure(score, staff, bar, &key, clef, transpositionMode, CvtMesureEnVisible(staff, bar),
                                  CvtMesureEnRappel(staff, bar), LienMesure(staff, bar));
}

namespace {

int16_t FixeFlagsMesure(Partition** score, Portee** staff, int16_t bar, uint32_t value, uint32_t mask, bool reminder) {
  Tonalite key;
  Clef clef;
  CvtMesureEnTonalite(staff, bar, &key);
  CvtMesureEnClef(staff, bar, &clef);
  uint32_t visible = CvtMesureEnVisible(staff, bar);
  uint32_t rappel = CvtMesureEnRappel(staff, bar);
  if (reminder) rappel = (rappel & ~mask) | (value & mask);
  else visible = (visible & ~mask) | (value & mask);
  return FixeTonaliteEtClefMesure(score, staff, bar, &key, &clef, 0, visible, rappel, LienMesure(staff, bar));
}

}  // namespace

int16_t FixeVisibleMesure(Partition** score, Portee** staff, int16_t bar, uint32_t value, uint32_t mask) {
  if (staff) return FixeFlagsMesure(score, staff, bar, value, mask, false);
  if (!score || !(*score)->portees) return 0;
  int16_t r = 0;
  for (int16_t i = 0; i < (*score)->nbPortees; i++) {
    Portee** s = (*score)->portees[i];
    if (IsTypePorteeContientNote(s)) r = FixeFlagsMesure(score, s, bar, value, mask, false);
  }
  return r;
}

int16_t FixeRappelMesure(Partition** score, Portee** staff, int16_t bar, uint32_t value, uint32_t mask) {
  if (staff) return FixeFlagsMesure(score, staff, bar, value, mask, true);
  if (!score || !(*score)->portees) return 0;
  int16_t r = 0;
  for (int16_t i = 0; i < (*score)->nbPortees; i++) {
    Portee** s = (*score)->portees[i];
    if (IsTypePorteeNotationStandard(s)) r = FixeFlagsMesure(score, s, bar, value, mask, true);
  }
  return r;
}

int16_t SetTonalitePartition(Partition** score, const Tonalite* key, uint32_t visible) {
  if (!score || !key || !(*score)->portees) return 0;
  int16_t r = 0;
  for (int16_t i = 0; i < (*score)->nbPortees; i++) {
    Portee** s = (*score)->portees[i];
    if (IsTypePorteeContientNote(s))
      r = FixeTonaliteEtClefMesure(score, s, 0, key, nullptr, 0, visible, 0, LienMesure(s, 0));
  }
  InitPortees(score);
  SetTabEltMesureModifie(score, kTabEltEspacement | kTabEltMarges);
  return r;
}

// ---- Widths.

// The meters a pass keeps the header of.
constexpr size_t kSignaturesRetenues = 64;

// A pixel pass's view of the staves' entries, and the meter headers it measured.
struct PassageEntetes {
  Partition** score = nullptr;
  // False when a staff belongs to another score: its rows say what it shows.
  bool utilisable = false;
  // Per bar from `debut`: some staff has an entry there. Marked as the pass
  // reaches the bars (a pass that stops at a system's width reads a few
  // bars of the score): bars debut..debut + size - 1 are marked.
  std::vector<uint8_t> avecEntree;
  int32_t debut = 0;
  int32_t fin = 0;  // the bar after the pass's last one
  // Per staff: its first entry not yet marked (the tables are in bar order).
  std::vector<int32_t> curseurs;
  struct Signature {
    DivisionTemporelle division;
    const MiseEnPage* setup;
    int16_t dpi;
    uint8_t mode;
    int32_t largeur;
  };
  std::vector<Signature> signatures;
  PassageEntetes* precedent = nullptr;
};

namespace {

// The engraving spaces of the clef, key and time-signature area: 16-bit words
// of the graphic mode, in 72-dpi units.
enum : int {
  kMGEspaceAvantCle = 18,
  kMGEspaceAvantArmure = 19,
  kMGEspaceApresArmure = 20,
  kMGEspaceAvantSignature = 21,
  kMGEspaceApresSignature = 22,
  kMGEspaceAlterationsArmure = 23,
  kMGEspaceApresBecarres = 24,
};

// The score's own graphic mode: installing it as the current mode changes no
// space, and the bar table is rebuilt without it being installed.
int16_t EspaceModeGraphique(Portee** staff, int n) {
  Partition** score = (*staff)->partition;
  return score ? (*score)->modeGraphique.slot[n] : int16_t(0);
}

// The treble-clef glyph's width, measured again only when the size, the
// print mode or the destination resolution changes.
struct CacheLargeurCle {
  int32_t taille = -1;
  uint8_t modePrint = 0;
  int16_t dpi = 0;
  int16_t largeur = 0;
};
namespace {

// A bar's header widths while a LargeursEntetesRetenues lives, with what they
// were measured under.
struct EnteteRetenue {
  int16_t dpiCle = 0, dpiRappel = 0;  // 0: not measured
  uint8_t modeCle = 0, modeRappel = 0;
  uint8_t signatureCle = 0;
  const MiseEnPage* setupCle = nullptr;
  int32_t cle = 0, rappel = 0;
};
// A staff's entries, each with the last entry at or before it that shows a
// clef and the last that shows a key: a line start asks every staff for the
// signs it shows, and walking back from the bar crossed every entry since the
// staff's last shown clef, mostly its first. Filled from the first entry up as
// far as the layout asks.
struct DerniersAffichesPortee {
  Portee** portee = nullptr;
  const EltTabTonalite* table = nullptr;
  int32_t nb = 0;
  std::vector<int32_t> clef, armure;
};
struct EntetesRetenues {
  int ouverts = 0;
  Partition** score = nullptr;
  std::vector<EnteteRetenue> parMesure;
  // By the staff's position in its score.
  std::vector<DerniersAffichesPortee> affiches;
};

// A staff header's width by everything it is measured from: a score's bar
// table asks every bar's header, and a long score's are nearly all alike.
// Without padding: alike ones compare equal byte for byte.
struct LargeurEnteteConnue {
  uint32_t visible;
  uint32_t styleAnnulation;
  int16_t fonte, taille, dpi;
  int16_t espaces[7];
  DivisionTemporelle division;
  uint8_t mode;
  uint8_t avecPrecedente;
  uint8_t alterations[7];
  uint8_t precedentes[7];
  int16_t largeur;
};
static_assert(offsetof(LargeurEnteteConnue, largeur) == 86 && sizeof(LargeurEnteteConnue) == 88);

// What this unit keeps from one call to the next, on each thread.
struct EtatUnite {
  CacheLargeurCle cacheLargeurCle;
  // Forgotten at each request's end (the fonts are the request's).
  std::vector<LargeurEnteteConnue> largeursEntetes;
  EntetesRetenues entetes;
  PassageEntetes* passage = nullptr;  // the innermost pixel pass under way
};

EtatUnite& etatUnite() { return BlocFil<EtatUnite>(); }

}  // namespace

int16_t LargeurCleSol(int32_t taille) {
  CacheLargeurCle& c = etatUnite().cacheLargeurCle;
  if (c.taille != taille || c.modePrint != GetModeVellariPrint() || c.dpi != GetDpiDest()) {
    c.taille = taille;
    c.modePrint = GetModeVellariPrint();
    c.dpi = GetDpiDest();
    c.largeur = CharWidthCaractereMusical(38);
  }
  return c.largeur;
}

int16_t SatureLargeur(int64_t w) { return int16_t(std::clamp<int64_t>(w, -32767, 32767)); }

}  // namespace

int16_t LargeurSupDoubleBemol() {
  return int16_t(std::max(0, int(CharWidthCaractereMusical(186)) - int(CharWidthCaractereMusical(98))));
}

namespace {

void OublieLargeursEntetes() { std::vector<LargeurEnteteConnue>().swap(etatUnite().largeursEntetes); }
[[maybe_unused]] const bool oubliLargeursInstalle = InstalleFinRequete(OublieLargeursEntetes);

constexpr size_t kLargeursEntetesConnues = 64;

int16_t MesureArmatureComplete(Portee** staff, int32_t taille, const Tonalite* key, const Tonalite* previous,
                               uint32_t flags, const DivisionTemporelle* division);

// What the width is measured from, what it does not depend on at zero.
LargeurEnteteConnue DecritLargeur(Portee** staff, int32_t taille, const Tonalite* key, const Tonalite* previous,
                                  uint32_t flags, const DivisionTemporelle* division) {
  LargeurEnteteConnue e;
  std::memset(&e, 0, sizeof e);
  e.fonte = ChoixFonteVellari(taille);
  e.taille = int16_t(std::clamp<int32_t>(taille, 1, 32767));
  e.dpi = GetDpiDest();
  e.mode = GetModeVellariPrint();
  e.visible = flags & (kVisibleClef | kVisibleArmure | kVisibleSignature);
  for (int k = 0; k < 7; k++) e.espaces[k] = EspaceModeGraphique(staff, kMGEspaceAvantCle + k);
  if ((flags & kVisibleArmure) && key) {
    std::memcpy(e.alterations, key->alterations, sizeof e.alterations);
    for (int d = 0; d < 7; d++)
      if (NaturelArmure(*key, d)) e.alterations[d] |= 0x80;
    e.styleAnnulation = key->styleAnnulation;
    e.avecPrecedente = previous != nullptr ? 1 : 0;
    if (previous) std::memcpy(e.precedentes, previous->alterations, sizeof e.precedentes);
  }
  // The whole record: how a meter is written (symbol, terms) is spread over it.
  if ((flags & kVisibleSignature) && division) std::memcpy(&e.division, division, sizeof e.division);
  return e;
}

bool MemeLargeur(const LargeurEnteteConnue& a, const LargeurEnteteConnue& b) {
  return std::memcmp(&a, &b, offsetof(LargeurEnteteConnue, largeur)) == 0;
}

}  // namespace

int16_t CalculeLargeurEcranArmatureComplete(Portee** staff, const Tonalite* key, const Tonalite* previous,
                                            uint32_t flags, const DivisionTemporelle* division) {
  if (!staff) return 0;
  uint32_t type = (*staff)->type;
  if (type == kTypePorteeBatterie || type == kTypePorteeTempo || (*staff)->typeVolatile != 0) return 0;
  int32_t taille = Zoom((*staff)->aspect.tailleUnite ? (*staff)->aspect.tailleUnite : 72);
  const LargeurEnteteConnue e = DecritLargeur(staff, taille, key, previous, flags, division);
  std::vector<LargeurEnteteConnue>& connues = etatUnite().largeursEntetes;
  for (const LargeurEnteteConnue& c : connues)
    if (MemeLargeur(c, e)) return c.largeur;
  const int16_t largeur = MesureArmatureComplete(staff, taille, key, previous, flags, division);
  // A handful of headers in a score; a pathological one is measured past them.
  if (connues.size() < kLargeursEntetesConnues) {
    try {
      connues.push_back(e);
      connues.back().largeur = largeur;
    } catch (const std::bad_alloc&) {
    }
  }
  return largeur;
}

namespace {

int16_t MesureArmatureComplete(Portee** staff, int32_t taille, const Tonalite* key, const Tonalite* previous,
                               uint32_t flags, const DivisionTemporelle* division) {
  CGrafPtr ancien = SetPortTemporaire();
  SetFontVellari(uint16_t(std::clamp<int32_t>(taille, 1, 32767)));
  TextSize(int16_t(std::clamp<int32_t>(taille, 1, 32767)));
  TextFace(0);
  int64_t w = 0;
  if (flags & kVisibleClef) w += LargeurCleSol(taille) + Zoom(EspaceModeGraphique(staff, kMGEspaceAvantCle));
  if ((flags & kVisibleArmure) && key) {
    int32_t n = 0, doublesBemols = 0;
    bool becarres = false;
    uint32_t style = key->styleAnnulation;
    // Sign families as the key drawing counts them: sharps (1, 4), flats (3, 5).
    auto famille = [](uint8_t a) -> int { return a == 1 || a == 4 ? 1 : a == 3 || a == 5 ? 3 : 0; };
    for (int d = 0; d < 7; d++) {
      const int a = famille(key->alterations[d]);
      const int p = previous ? famille(previous->alterations[d]) : 0;
      if (a != 0 || NaturelArmure(*key, d)) n++;
      if (key->alterations[d] == 5) doublesBemols++;
      if (previous && style != 0 && p != 0 && p != a && (a == 0 || style == 2)) {
        n++;
        becarres = true;
      }
    }
    // A key without a clef before it keeps clear of the bar line; after a
    // clef, clear of the clef.
    if (n > 0 && !(flags & kVisibleClef)) w += Zoom(2) + taille / 24;
    if (n > 0 && (flags & kVisibleClef)) w += taille / 24;
    if (n > 0) {
      w += Zoom(EspaceModeGraphique(staff, kMGEspaceAvantArmure)) + int64_t(n) * (taille / 12) +
           Zoom(EspaceModeGraphique(staff, kMGEspaceAlterationsArmure) * (n - 1)) +
           (becarres ? Zoom(EspaceModeGraphique(staff, kMGEspaceApresBecarres)) : 0) +
           Zoom(EspaceModeGraphique(staff, kMGEspaceApresArmure)) + int64_t(doublesBemols) * LargeurSupDoubleBemol();
    }
  }
  if ((flags & kVisibleSignature) && division) {
    FractionsSignature f;
    CvtDivisionTemporelleEnFractions(division, &f);
    // A meter with nothing before it (a change after a bar line) keeps half
    // a space clear of the line, as a key does.
    if (w == 0) w += taille / 24;
    w += Zoom(EspaceModeGraphique(staff, kMGEspaceAvantSignature)) + LargeurFractionsSignature(f) +
         Zoom(EspaceModeGraphique(staff, kMGEspaceApresSignature));
  }
  SetPort(reinterpret_cast<GrafPtr>(ancien));
  return SatureLargeur(w);
}

}  // namespace

namespace {

// What a staff's header width at a bar depends on (see
// CalculeLargeurEcranArmatureComplete), and the width once measured.
struct EnteteMesure {
  Partition** score;  // its graphic mode's spaces
  bool mesurable;     // a staff kind that has a header
  int16_t tailleUnite;
  uint32_t visible;
  uint8_t alterations[7];
  uint32_t styleAnnulation;
  bool avecPrecedente;
  uint8_t precedentes[7];
  int16_t largeur;
};

EnteteMesure DecritEntete(Portee** staff, const Tonalite& key, const Tonalite* previous, uint32_t visible) {
  EnteteMesure e{};
  const Portee* p = *staff;
  e.score = p->partition;
  e.mesurable = p->type != kTypePorteeBatterie && p->type != kTypePorteeTempo && p->typeVolatile == 0;
  e.tailleUnite = p->aspect.tailleUnite;
  e.visible = visible;
  std::memcpy(e.alterations, key.alterations, sizeof e.alterations);
  for (int d = 0; d < 7; d++)
    if (NaturelArmure(key, d)) e.alterations[d] |= 0x80;
  e.styleAnnulation = key.styleAnnulation;
  e.avecPrecedente = previous != nullptr;
  if (previous) std::memcpy(e.precedentes, previous->alterations, sizeof e.precedentes);
  return e;
}

bool MemeEntete(const EnteteMesure& a, const EnteteMesure& b) {
  return a.score == b.score && a.mesurable == b.mesurable && a.tailleUnite == b.tailleUnite && a.visible == b.visible &&
         std::memcmp(a.alterations, b.alterations, sizeof a.alterations) == 0 &&
         a.styleAnnulation == b.styleAnnulation && a.avecPrecedente == b.avecPrecedente &&
         std::memcmp(a.precedentes, b.precedentes, sizeof a.precedentes) == 0;
}

// The width of the last header measured in one bar's walk over the staves:
// an orchestra's staves mostly show the same signs at one size, and each
// measure sets a port and its fonts. The bar's meter is the same for all.
struct DerniereEntete {
  EnteteMesure entete{};
  bool connue = false;
  // A header without its key signature owes nothing to the keys (the staves
  // of a meter change are one header whatever keys they are in): kept apart,
  // on what it depends on alone.
  Partition** scoreSansArmure = nullptr;
  bool mesurableSansArmure = false;
  int16_t tailleSansArmure = 0;
  uint32_t visibleSansArmure = 0;
  int16_t largeurSansArmure = 0;
  bool connueSansArmure = false;

  int16_t Largeur(Portee** staff, const Tonalite& key, const Tonalite* previous, uint32_t visible,
                  const DivisionTemporelle& division) {
    if (!(visible & kVisibleArmure)) {
      const Portee* p = *staff;
      const bool mesurable = p->type != kTypePorteeBatterie && p->type != kTypePorteeTempo && p->typeVolatile == 0;
      if (!connueSansArmure || p->partition != scoreSansArmure || mesurable != mesurableSansArmure ||
          p->aspect.tailleUnite != tailleSansArmure || visible != visibleSansArmure) {
        scoreSansArmure = p->partition;
        mesurableSansArmure = mesurable;
        tailleSansArmure = p->aspect.tailleUnite;
        visibleSansArmure = visible;
        largeurSansArmure = CalculeLargeurEcranArmatureComplete(staff, &key, previous, visible, &division);
        connueSansArmure = true;
      }
      return largeurSansArmure;
    }
    const EnteteMesure e = DecritEntete(staff, key, previous, visible);
    if (!connue || !MemeEntete(e, entete)) {
      entete = e;
      entete.largeur = CalculeLargeurEcranArmatureComplete(staff, &key, previous, visible, &division);
      connue = true;
    }
    return entete.largeur;
  }
};

void OublieEntetes(EntetesRetenues& r) {
  r.score = nullptr;
  r.parMesure.clear();
  r.affiches.clear();
}

// The index while a LargeursEntetesRetenues lives (its callers change no key
// or clef), extended up to entry i; null without one or without memory.
const DerniersAffichesPortee* AffichesRetenus(Portee** staff, const EltTabTonalite* t, int32_t n, int32_t i) {
  EntetesRetenues& r = etatUnite().entetes;
  const int32_t position = (*staff)->index;
  if (r.ouverts <= 0 || position < 0) return nullptr;
  try {
    if (size_t(position) >= r.affiches.size()) r.affiches.resize(size_t(position) + 1);
    DerniersAffichesPortee& d = r.affiches[size_t(position)];
    // Another staff at the same position (another score's) takes the slot over.
    if (d.portee != staff || d.table != t || d.nb != n) {
      d.portee = staff;
      d.table = t;
      d.nb = n;
      d.clef.clear();
      d.armure.clear();
    }
    for (int32_t j = int32_t(d.clef.size()); j <= i; j++) {
      d.clef.push_back(t[j].visible & kVisibleClef ? j : j > 0 ? d.clef.back() : -1);
      d.armure.push_back(t[j].visible & kVisibleArmure ? j : j > 0 ? d.armure.back() : -1);
    }
    return &d;
  } catch (const std::bad_alloc&) {
    r.affiches.clear();
    return nullptr;
  }
}

void DerniersAffiches(Portee** staff, const EltTabTonalite* t, int32_t n, int32_t i, int32_t* clef, int32_t* armure) {
  *clef = *armure = -1;
  if (!t || n <= 0 || i < 0) return;
  if (i >= n) i = n - 1;
  if (const DerniersAffichesPortee* d = AffichesRetenus(staff, t, n, i)) {
    *clef = d->clef[size_t(i)];
    *armure = d->armure[size_t(i)];
    return;
  }
  for (int32_t j = i; j >= 0 && (*clef < 0 || *armure < 0); j--) {
    if (*clef < 0 && (t[j].visible & kVisibleClef)) *clef = j;
    if (*armure < 0 && (t[j].visible & kVisibleArmure)) *armure = j;
  }
}

// The bar's kept widths while a LargeursEntetesRetenues lives, else null.
EnteteRetenue* EnteteRetenueMesure(Partition** score, int16_t bar) {
  EntetesRetenues& r = etatUnite().entetes;
  if (r.ouverts <= 0 || bar < 0) return nullptr;
  if (r.score != score) {
    OublieEntetes(r);
    r.score = score;
  }
  if (size_t(bar) >= r.parMesure.size()) r.parMesure.resize(size_t(bar) + 1);
  return &r.parMesure[size_t(bar)];
}

int32_t TailleClePixelEcranMesuree(Partition** score, MiseEnPage* pageSetup, int16_t bar);

// Marks the bars of the pass up to the bar, by at least twice as many as are
// marked: each staff's entries are walked once over the whole pass.
bool MarqueEntrees(PassageEntetes& p, int32_t bar) {
  const size_t deja = p.avecEntree.size();
  const int32_t jusqua = std::min<int32_t>(p.fin, std::max<int32_t>(bar + 1, p.debut + int32_t(2 * deja + 16)));
  try {
    p.avecEntree.resize(size_t(jusqua - p.debut), 0);
  } catch (const std::bad_alloc&) {
    p.utilisable = false;
    return false;
  }
  for (int16_t s = 0; s < (*p.score)->nbPortees && size_t(s) < p.curseurs.size(); s++) {
    Portee** staff = (*p.score)->portees[s];
    if (!staff) continue;
    int32_t n = 0;
    const EltTabTonalite* t = GetEltsTabTonalite(staff, &n);
    int32_t& i = p.curseurs[size_t(s)];
    for (; i < n && int32_t(t[i].mesure) < jusqua; i++)
      if (int32_t(t[i].mesure) >= p.debut) p.avecEntree[size_t(t[i].mesure - p.debut)] = 1;
  }
  return true;
}

// The pixel pass under way over the score when no staff has an entry at the
// bar, else null.
PassageEntetes* PassageSansEntree(Partition** score, int16_t bar) {
  PassageEntetes* p = etatUnite().passage;
  if (!p || !p->utilisable || p->score != score || bar < p->debut || bar >= p->fin) return nullptr;
  if (size_t(bar - p->debut) >= p->avecEntree.size() && !MarqueEntrees(*p, bar)) return nullptr;
  return p->avecEntree[size_t(bar - p->debut)] ? nullptr : p;
}

}  // namespace

LargeursEntetesRetenues::LargeursEntetesRetenues() {
  EntetesRetenues& r = etatUnite().entetes;
  if (r.ouverts++ == 0) OublieEntetes(r);
}

LargeursEntetesRetenues::~LargeursEntetesRetenues() {
  EntetesRetenues& r = etatUnite().entetes;
  if (--r.ouverts == 0) OublieEntetes(r);
}

EntetesPassePixels::EntetesPassePixels(Partition** score, int32_t fromBar, int32_t toBar)
    : passage_(new (std::nothrow) PassageEntetes) {
  // Without memory the pass measures every bar as it comes.
  if (!passage_) return;
  PassageEntetes& p = *passage_;
  p.score = score;
  p.precedent = etatUnite().passage;
  etatUnite().passage = passage_;
  p.debut = std::max<int32_t>(fromBar, 0);
  p.fin = std::min<int32_t>(toBar, kMaxMesures);
  if (!score || !(*score)->portees || p.fin <= p.debut || (*score)->nbPortees <= 0) return;
  try {
    p.curseurs.assign(size_t((*score)->nbPortees), 0);
  } catch (const std::bad_alloc&) {
    return;
  }
  for (int16_t s = 0; s < (*score)->nbPortees; s++) {
    Portee** staff = (*score)->portees[s];
    if (!staff) continue;
    if ((*staff)->partition != score) return;
    // The first entry at or after the pass's first bar.
    int32_t n = 0;
    const EltTabTonalite* t = GetEltsTabTonalite(staff, &n);
    int32_t bas = 0, haut = n;
    while (bas < haut) {
      const int32_t milieu = bas + (haut - bas) / 2;
      if (int32_t(t[milieu].mesure) < p.debut) bas = milieu + 1;
      else haut = milieu;
    }
    p.curseurs[size_t(s)] = bas;
  }
  p.utilisable = true;
}

EntetesPassePixels::~EntetesPassePixels() {
  if (!passage_) return;
  etatUnite().passage = passage_->precedent;
  delete passage_;
}

int32_t CalculeTailleClePixelEcranPorteeMesure(Partition** score, MiseEnPage* pageSetup, int16_t bar) {
  if (!score || !(*score)->portees || (*score)->nbPortees <= 0) return 0;
  const TabEltMesure* ligne = LigneEcran(score, bar);
  if (ligne && ligne->marquePagination) return CalculeLargeurEcranCleDebutLigneImpression(score, bar);
  EnteteRetenue* retenue = EnteteRetenueMesure(score, bar);
  const int16_t dpi = GetDpiDest();
  const uint8_t mode = GetModeVellariPrint();
  const uint8_t signature = ligne && ligne->signatureVisible ? 1 : 0;
  if (retenue && retenue->dpiCle == dpi && retenue->modeCle == mode && retenue->setupCle == pageSetup &&
      retenue->signatureCle == signature)
    return retenue->cle;
  const int32_t r = TailleClePixelEcranMesuree(score, pageSetup, bar);
  if (retenue) {
    retenue->dpiCle = dpi;
    retenue->modeCle = mode;
    retenue->setupCle = pageSetup;
    retenue->signatureCle = signature;
    retenue->cle = r;
  }
  return r;
}

namespace {

// The header of a bar at which no staff has an entry: its meter when the
// bar's row shows it, on every staff shown, measured once per meter in a pass.
int32_t TailleSignatureSeule(PassageEntetes& passage, Partition** score, MiseEnPage* pageSetup, int16_t bar) {
  if (!IsSignatureVisibleEcran(score, bar)) return 0;
  PassageEntetes::Signature cle{};
  CvtMesureEnDivisionTemporelle(score, bar, &cle.division);
  cle.setup = pageSetup;
  cle.dpi = GetDpiDest();
  cle.mode = GetModeVellariPrint();
  for (const PassageEntetes::Signature& v : passage.signatures)
    if (v.setup == cle.setup && v.dpi == cle.dpi && v.mode == cle.mode &&
        std::memcmp(&v.division, &cle.division, sizeof cle.division) == 0)
      return v.largeur;
  DerniereEntete memo;
  Tonalite key;
  SetTonaliteDefaut(&key);
  int32_t r = 0;
  for (int16_t s = 0; s < (*score)->nbPortees; s++) {
    Portee** staff = (*score)->portees[s];
    if (!staff || !(*staff)->affichee || (pageSetup && !IsPorteeImprimable(pageSetup, staff))) continue;
    r = std::max<int32_t>(r, memo.Largeur(staff, key, nullptr, kVisibleSignature, cle.division));
  }
  cle.largeur = r;
  // A handful of meters in a score; a pathological one is measured bar by
  // bar past them.
  // The list grows as meters come (a pass is made for every system tried).
  if (passage.signatures.size() < kSignaturesRetenues) {
    try {
      passage.signatures.push_back(cle);
    } catch (const std::bad_alloc&) {
    }
  }
  return r;
}

int32_t TailleClePixelEcranMesuree(Partition** score, MiseEnPage* pageSetup, int16_t bar) {
  if (PassageEntetes* p = PassageSansEntree(score, bar)) return TailleSignatureSeule(*p, score, pageSetup, bar);
  DivisionTemporelle division;
  CvtMesureEnDivisionTemporelle(score, bar, &division);
  int32_t r = 0;
  // Staves of one size showing the same signs have one width: a bar of many
  // such staves measures it once (the measure sets a port and its fonts).
  DerniereEntete memo;
  // The bar's row is the same for every staff without an entry of its own:
  // read once.
  int8_t signatureLigne = -1;
  for (int16_t s = 0; s < (*score)->nbPortees; s++) {
    Portee** staff = (*score)->portees[s];
    if (!staff || !(*staff)->affichee || (pageSetup && !IsPorteeImprimable(pageSetup, staff))) continue;
    // What the bar pass shows: the staff's entry at the bar, else the
    // meter the bar's row shows (a meter change on a staff without one).
    int32_t n = 0;
    const EltTabTonalite* t = GetEltsTabTonalite(staff, &n);
    const int32_t k = RechercheIndex(t, n, bar);
    if (k >= 0 && bar >= 0 && t[k].mesure == uint16_t(bar)) {
      const uint32_t visible = t[k].visible;
      if (visible == 0) continue;
      const Tonalite key = t[k].tonalite;
      const Tonalite previous = k > 0 ? t[k - 1].tonalite : key;
      r = std::max<int32_t>(r, memo.Largeur(staff, key, k > 0 ? &previous : nullptr, visible, division));
      continue;
    }
    uint32_t visible = 0;
    if ((*staff)->partition != score) {
      visible = CvtMesureEnVisible(staff, bar);
    } else {
      if (signatureLigne < 0) signatureLigne = IsSignatureVisibleEcran(score, bar) ? 1 : 0;
      visible = signatureLigne ? uint32_t(kVisibleSignature) : 0u;
    }
    // No entry here: the meter alone, which no key widens.
    if (visible == 0) continue;
    Tonalite key;
    SetTonaliteDefaut(&key);
    r = std::max<int32_t>(r, memo.Largeur(staff, key, nullptr, visible, division));
  }
  return r;
}

}  // namespace

bool AnnulationDansRappel(Partition** score, int16_t bar) {
  const TabEltMesure* e = LigneEcran(score, bar);
  return e && e->largeurRappelFinSysteme > 0;
}

int16_t CalculeLargeurEcranCleDebutLigneImpression(Partition** score, int16_t bar) {
  if (!score || !(*score)->portees) return 0;
  Document* document = (*score)->document;
  MiseEnPage* setup = document ? document->miseEnPageCourante : nullptr;
  DivisionTemporelle division;
  CvtMesureEnDivisionTemporelle(score, bar, &division);
  // The cancelling naturals of a key change stand in the courtesy signs at
  // the end of the system before; the line opens with the new key alone.
  const bool annule = AnnulationDansRappel(score, bar);
  DerniereEntete memo;
  int16_t r = 0;
  for (int16_t s = 0; s < (*score)->nbPortees; s++) {
    Portee** staff = (*score)->portees[s];
    if (!staff || !(*staff)->affichee || (*staff)->type == kTypePorteeBatterie || !IsPorteeImprimable(setup, staff))
      continue;
    Tonalite key, previous;
    Clef clef;
    bool keyShown, clefShown;
    CalculeTonaliteCleAfficheMesure(staff, bar, &key, &previous, &keyShown, &clef, &clefShown);
    uint32_t flags = (CvtMesureEnVisible(staff, bar) & kVisibleSignature) | (keyShown ? uint32_t(kVisibleArmure) : 0u) |
                     (clefShown ? uint32_t(kVisibleClef) : 0u);
    r = std::max(r, memo.Largeur(staff, key, annule ? nullptr : &previous, flags, division));
  }
  return r;
}

int32_t CalculeLargeurEcranCleRappel(Partition** score, int16_t bar) {
  if (!score || !(*score)->portees || bar <= 0) return 0;
  EnteteRetenue* retenue = EnteteRetenueMesure(score, bar);
  const int16_t dpi = GetDpiDest();
  const uint8_t mode = GetModeVellariPrint();
  if (retenue && retenue->dpiRappel == dpi && retenue->modeRappel == mode) return retenue->rappel;
  // Courtesy signs stand at a staff's entry: none where no staff has one.
  if (PassageSansEntree(score, bar)) return 0;
  DivisionTemporelle division;
  bool divisionLue = false;
  DerniereEntete memo;
  int32_t r = 0;
  for (int16_t s = 0; s < (*score)->nbPortees; s++) {
    Portee** staff = (*score)->portees[s];
    if (!staff || (*staff)->type == kTypePorteeBatterie) continue;
    uint32_t rappel = CvtMesureEnRappel(staff, bar);
    if (rappel == 0) continue;
    if (!divisionLue) {
      CvtMesureEnDivisionTemporelle(score, bar, &division);
      divisionLue = true;
    }
    Tonalite key, previous;
    CvtMesureEnTonalite(staff, bar, &key);
    CvtMesureEnTonalite(staff, int16_t(bar - 1), &previous);
    r = std::max<int32_t>(r, memo.Largeur(staff, key, &previous, rappel, division));
  }
  if (retenue) {
    retenue->dpiRappel = dpi;
    retenue->modeRappel = mode;
    retenue->rappel = r;
  }
  return r;
}

int16_t CalculeMaxTailleClePixelEcran(Partition** score) {
  // Without staves no bar has a clef area: no table to build for it.
  if (!score || (*score)->nbPortees <= 0 || !(*score)->portees) return 0;
  UpdateTabEltMesure(score, kTabEltEspacement);
  Handle table = GetTabEltMesureEcran(score);
  int32_t n = GetNbLignesTabElt(table);
  const TabEltMesure* t = GetLignesTabElt(table);
  int16_t r = 0;
  for (int32_t i = 0; t && i < n; i++) r = std::max(r, int16_t(t[i].largeurCleArmure));
  return r;
}
