/*
 * Keeps a document's views (a base view plus a handle array of others) in step with the score they
 * show. Saving copies the score's state into a view: page layout, bar table, staff entries, part
 * groups and titles. Showing copies it back, taking each aspect from the view that owns it and
 * otherwise from the base view. Index -1 and any out-of-range index resolve to the base view. A
 * view's bar table may be saved lazily: the document records one lagging view as its index plus 2,
 * and it is brought up to date when that view is next fetched. Other code asks whether an object
 * tagged with a view id belongs to the view now shown.
 */
#include "model/Vues.h"

#include <cstring>

#include <vector>

#include "model/Document.h"
#include "model/PartGroups.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/QRVPOBJ.h"
#include "model/StaffHeightEvts.h"
#include "model/TabEltMesure.h"
#include "model/TempsJoue.h"
#include "model/TonaliteMaths.h"
#include "platform/EtatFil.h"
#include "system/Handles.h"
#include "system/QrvFiles.h"
#include "system/ServicesInertes.h"

namespace {

// What this unit keeps from one call to the next, on each thread.
struct EtatUnite {
  // Read by the callers of IsVuesEnModeRuban; InitVueCourante forces it on while it runs and then
  // restores it.
  bool vuesEnModeRuban = false;
};

// Each thread gets its own block, so one thread's setting never shows in another's.
EtatUnite& etatUnite() { return BlocFil<EtatUnite>(); }

}  // namespace

bool IsVuesEnModeRuban() { return etatUnite().vuesEnModeRuban; }
void EnableVuesEnModeRuban() { etatUnite().vuesEnModeRuban = true; }
void DisableVuesEnModeRuban() { etatUnite().vuesEnModeRuban = false; }

// Pre-increment means the first id handed out is 1, keeping 0 free for "no id".
int32_t NewIdUnique(Document* document) {
  if (!document) return 0;
  return int32_t(++document->compteurIdUnique);
}

int16_t GetNbVuesDocument(Document* document) {
  if (!document || !document->vues) return 0;
  // The count is derived from the handle's byte size, so resizing the handle is what adds or
  // removes views.
  return int16_t(GetHandleSize(document->vues) / Size(sizeof(Vue)));
}

int16_t GetIndexVueCourante(Document* document) { return document ? document->indexVueCourante : int16_t(-1); }

// The view asked for is the one whose bar table lags: it is brought up to
// date before anyone reads it.
static void RattrapeVueMesures(Document* document, int16_t index) {
  // The mark holds index+2, so 0 means nothing lags and 1 means the base view (-1).
  const int16_t enRetard = int16_t(document->vueMesuresEnRetard - 2);
  if (document->vueMesuresEnRetard == 0) return;
  const int16_t n = GetNbVuesDocument(document);
  // Out-of-range indices fold to -1, because GetVueDocument also serves them from the base view; a
  // request for index 9 of 3 views therefore catches up a lagging base view.
  const auto normal = [n](int16_t i) { return i < 0 || i >= n ? int16_t(-1) : i; };
  if (normal(index) != normal(enRetard)) return;
  // The mark is cleared before the copy because PreserveVueMesures fetches the view through
  // GetVueDocument, which would otherwise come back here.
  document->vueMesuresEnRetard = 0;
  PreserveVueMesures(document, enRetard);
}

void MarqueVueMesuresEnRetard(Document* document, int16_t index) {
  if (!document) return;
  // Only one view can lag at a time, so a different lagging view first gets the score's current
  // bar table before the mark moves.
  if (document->vueMesuresEnRetard != 0 && document->vueMesuresEnRetard - 2 != index)
    RattrapeVueMesures(document, int16_t(document->vueMesuresEnRetard - 2));
  document->vueMesuresEnRetard = int16_t(index + 2);
}

void RattrapeVuesMesures(Document* document) {
  if (document && document->vueMesuresEnRetard != 0)
    RattrapeVueMesures(document, int16_t(document->vueMesuresEnRetard - 2));
}

// Every access first catches up a lagging view, so callers never see a stale bar table.
Vue* GetVueDocument(Document* document, int16_t index) {
  if (!document) return nullptr;
  RattrapeVueMesures(document, index);
  if (index < 0 || index >= GetNbVuesDocument(document)) return &document->vueBase;
  return reinterpret_cast<Vue*>(*document->vues) + index;
}

// Repairs view ids and returns the highest id in use. Example: base id 5 and view ids {5,3,3}
// become {0,3,0}, then the zeros are numbered above the maximum 5, giving {6,3,7}, and 7 is
// returned.
int32_t CheckCoherenceIDVues(Document* document) {
  if (!document) return 0;
  int32_t base = int32_t(document->vueBase.id);
  // A base id above INT32_MAX turns negative in the cast and is treated as 0.
  if (base < 0) base = 0;
  int16_t n = GetNbVuesDocument(document);
  if (n == 0) return base;
  Vue* v = reinterpret_cast<Vue*>(*document->vues);
  for (int16_t i = 0; i < n; i++)
    if (v[i].id == document->vueBase.id) v[i].id = 0;
  for (int16_t i = 0; i < n; i++)
    for (int16_t j = int16_t(i + 1); j < n; j++)
      if (v[i].id != 0 && v[j].id == v[i].id) v[j].id = 0;
  int32_t result = base;
  for (int16_t i = 0; i < n; i++)
    if (int32_t(v[i].id) > result) result = int32_t(v[i].id);
  for (int16_t i = 0; i < n; i++)
    if (v[i].id == 0) v[i].id = uint32_t(++result);
  return result;
}

static int16_t NbPorteesVue(const Vue* vue) {
  return vue->portees ? int16_t(GetHandleSize(vue->portees) / Size(sizeof(VuePortee))) : 0;
}

// Each entry owns its height handle, so those are freed before the entry array itself.
void DisposePorteesDansVue(Vue* vue) {
  if (!vue) return;
  int16_t n = NbPorteesVue(vue);
  for (int16_t i = 0; i < n; i++) LibereHandle(&reinterpret_cast<VuePortee*>(*vue->portees)[i].staffHeightEvts);
  LibereHandle(&vue->portees);
}

// Goes through GetVueDocument, so an out-of-range index edits the base view's entries.
void DeletePorteeDansVueDocument(Document* document, int16_t index, int16_t entry) {
  Vue* vue = GetVueDocument(document, index);
  if (!vue) return;
  int16_t n = NbPorteesVue(vue);
  if (entry < 0 || entry >= n) return;
  VuePortee* e = reinterpret_cast<VuePortee*>(*vue->portees);
  LibereHandle(&e[entry].staffHeightEvts);
  // Later entries slide down one slot; entry order is kept.
  std::memmove(e + entry, e + entry + 1, size_t(n - 1 - entry) * sizeof(VuePortee));
  RetailleHandle(vue->portees, Size(n - 1) * Size(sizeof(VuePortee)));
}

// The entry of a view that holds a staff id, -1 when none.
static int16_t RechercheIdPorteeDansVue(const Vue* vue, uint32_t id) {
  int16_t n = NbPorteesVue(vue);
  for (int16_t i = 0; i < n; i++)
    if (reinterpret_cast<const VuePortee*>(*vue->portees)[i].idPortee == id) return i;
  return -1;
}

int16_t AjusteVuesQdSupprimePortee(Partition** score, int16_t staffIndex) {
  if (!score || !(*score)->document || staffIndex < 0 || staffIndex >= (*score)->nbPortees) return 1;
  Document* document = (*score)->document;
  // Entries name staves by their unique id: the entry of this very staff goes,
  // never the one of its group's head.
  uint32_t id = (*(*score)->portees[staffIndex])->idUnique;
  // A staff with id 0 has no entry in any view.
  if (id == 0) return 1;
  // The loop starts at -1 so the base view is adjusted along with the others.
  for (int16_t v = -1; v < GetNbVuesDocument(document); v++) {
    int16_t entry = RechercheIdPorteeDansVue(GetVueDocument(document, v), id);
    if (entry >= 0) DeletePorteeDansVueDocument(document, v, entry);
  }
  return 1;
}

void AjustePartGroupsVuesQuandSupprimePortee(Document* document, int16_t staffIndex) {
  if (!document) return;
  for (int16_t v = -1; v < GetNbVuesDocument(document); v++)
    AjusteListePartGroupsQuandSupprimePortee(GetVueDocument(document, v)->partGroups, staffIndex, false);
}

void AjustePartGroupsVuesQuandInserePortee(Document* document, int16_t staffIndex) {
  if (!document) return;
  for (int16_t v = -1; v < GetNbVuesDocument(document); v++)
    AjusteListePartGroupsQuandInserePortee(GetVueDocument(document, v)->partGroups, staffIndex);
}

static void DisposeVue(Vue* vue) {
  DisposePorteesDansVue(vue);
  LibereHandle(&vue->tabEltMesure);
  LibereHandle(&vue->partGroups);
}

void DisposeVuesDocument(Document* document) {
  if (!document) return;
  // The lag mark is cleared so that no later catch-up targets a view freed here.
  document->vueMesuresEnRetard = 0;
  int16_t n = GetNbVuesDocument(document);
  for (int16_t i = 0; i < n; i++) DisposeVue(reinterpret_cast<Vue*>(*document->vues) + i);
  LibereHandle(&document->vues);
  DisposeVue(&document->vueBase);
}

// Saving this view settles any lag recorded for it.
void PreserveVueMesures(Document* document, int16_t index) {
  if (document && document->vueMesuresEnRetard - 2 == index) document->vueMesuresEnRetard = 0;
  Vue* vue = GetVueDocument(document, index);
  if (!vue || !document->partitionCourante) return;
  Partition** score = document->partitionCourante;
  Handle copie = (*score)->tabEltMesure[0];
  // HandToHand replaces copie with a duplicate; a null table is stored as null.
  if (copie && HandToHand(&copie) != noErr) return;  // out of memory: the view keeps its own
  LibereHandle(&vue->tabEltMesure);
  vue->tabEltMesure = copie;
  vue->nbMesures = uint16_t((*score)->nbLignesTabElt < 0 ? 0 : (*score)->nbLignesTabElt);
}

void AppliqueVueMesures(Document* document, int16_t index) {
  Vue* vue = GetVueDocument(document, index);
  if (!vue || !document->partitionCourante) return;
  Partition** score = document->partitionCourante;
  Handle copie = vue->tabEltMesure;
  if (copie && HandToHand(&copie) != noErr) return;
  LibereHandle(&(*score)->tabEltMesure[0]);
  (*score)->tabEltMesure[0] = copie;
  (*score)->nbLignesTabElt = int16_t(vue->nbMesures > 7999 ? 7999 : vue->nbMesures);
  MarqueRegleSelonCibles();
}

// ------------------------------------------------------------ staff entries

VuePortee* EntreesVue(Vue* vue) { return vue->portees ? reinterpret_cast<VuePortee*>(*vue->portees) : nullptr; }

static bool IsTeteFusion(Partition** score, int16_t i) { return CvtIndexPorteeEnIndexPorteeDebutFusion(score, i) == i; }

// Rebuilds the view's entries from scratch: one entry per merge-head staff that is not hidden in
// page mode, in staff order.
void PreserveVuePortees(Document* document, int16_t index) {
  Vue* vue = GetVueDocument(document, index);
  if (!vue || !document->partitionCourante) return;
  Partition** score = document->partitionCourante;
  DisposePorteesDansVue(vue);
  int16_t n = (*score)->nbPortees;
  for (int16_t i = 0; i < n; i++) {
    Portee** staff = GetPorteeIndex(score, i);
    if (!staff || !IsTeteFusion(score, i) || (*staff)->cacheeModePage) continue;
    if ((*staff)->idUnique == 0) {
      // Staff ids are 16-bit: a counter value that wraps to 0 would mean "none".
      uint16_t id = uint16_t(NewIdUnique(document));
      // Example: a counter at 65535 yields 65536, which truncates to 0, so the next draw of 65537
      // gives 1.
      if (id == 0) id = uint16_t(NewIdUnique(document));
      (*staff)->idUnique = id;
    }
    VuePortee e{};
    e.idPortee = (*staff)->idUnique;
    e.staffHeightEvts = DupHandle((*staff)->staffHeightEvts);
    e.aspect = (*staff)->aspect;
    int16_t k = NbPorteesVue(vue);
    if (!vue->portees) vue->portees = NewHandleClear(0);
    // On a failed resize the duplicated heights are freed and the loop stops, leaving only the
    // entries built so far.
    if (!vue->portees || !RetailleHandle(vue->portees, Size(k + 1) * Size(sizeof(VuePortee)))) {
      LibereHandle(&e.staffHeightEvts);
      return;
    }
    EntreesVue(vue)[k] = e;
  }
}

void AppliqueVuePortees(Document* document, int16_t index) {
  Vue* vue = GetVueDocument(document, index);
  // A view with no entries leaves every staff's visibility as it is.
  if (!vue || !document->partitionCourante || NbPorteesVue(vue) == 0) return;
  Partition** score = document->partitionCourante;
  uint8_t cachee = 0;
  for (int16_t i = 0; i < (*score)->nbPortees; i++) {
    Portee** staff = GetPorteeIndex(score, i);
    if (!staff) continue;
    if (!IsTeteFusion(score, i)) {
      (*staff)->cacheeModePage = cachee;  // a merged staff goes with its head
      continue;
    }
    int16_t entry = (*staff)->idUnique ? RechercheIdPorteeDansVue(vue, (*staff)->idUnique) : int16_t(-1);
    cachee = entry >= 0 ? 0 : 1;
    (*staff)->cacheeModePage = cachee;
    if (entry < 0) continue;
    if (vue->flags[kVueAspectHauteurs]) {
      Handle copie = DupHandle(EntreesVue(vue)[entry].staffHeightEvts);
      // Heights are replaced only if the copy succeeded or the entry has none, so a failed
      // duplication keeps the staff's current heights.
      if (copie || !EntreesVue(vue)[entry].staffHeightEvts) {
        DisposeStaffHeightEvts(staff);
        (*staff)->staffHeightEvts = copie;
      }
    }
    if (vue->flags[kVueAspectApparence]) (*staff)->aspect = EntreesVue(vue)[entry].aspect;
  }
  RemetsPorteesEnFormeQuandRuptureChange(score);
}

int16_t RecherchePorteeDansVue(Document* document, int16_t index, Portee** staff) {
  if (!document || !staff) return -1;
  staff = CvtPorteeEnPorteeDebutFusion(staff);
  Vue* vue = GetVueDocument(document, index);
  if (!vue) return -1;
  // With no views at all, the base view without entries stands for the whole score, and a staff
  // counts when it is visible; the staff's own index is returned.
  if (NbPorteesVue(vue) == 0) {
    if (index == -1 && GetNbVuesDocument(document) == 0) {
      int16_t i = (*staff)->index;
      return IsPorteeVisible((*staff)->partition, i) ? i : int16_t(-1);
    }
    return -1;
  }
  if ((*staff)->idUnique == 0) return -1;
  return RechercheIdPorteeDansVue(vue, (*staff)->idUnique);
}

void CleanVues(Document* document) {
  if (!document) return;
  // A flag per possible 16-bit id marks the staff ids still present in the score.
  std::vector<uint8_t> presents(65536, 0);
  Partition** score = document->partitionCourante;
  for (int16_t i = 0; score && i < (*score)->nbPortees; i++) {
    Portee** staff = GetPorteeIndex(score, i);
    if (staff) presents[(*staff)->idUnique] = 1;
  }
  for (int16_t v = -1; v < GetNbVuesDocument(document); v++) {
    Vue* vue = GetVueDocument(document, v);
    // Entries are scanned from the end, so deleting one does not shift the entries still to be
    // checked.
    for (int16_t e = int16_t(NbPorteesVue(vue) - 1); e >= 0; e--) {
      uint32_t id = EntreesVue(vue)[e].idPortee;
      if (id == 0 || id > 65535 || !presents[id]) DeletePorteeDansVueDocument(document, v, e);
    }
  }
}

// ------------------------------------------------------------ saving, showing

void PreserveVue(Document* document, int16_t index) {
  // Layout, modes and titles are always recorded here; part groups only when the view owns that
  // aspect.
  Vue* vue = GetVueDocument(document, index);
  if (!vue) return;
  Partition** score = document->partitionCourante;
  vue->miseEnPage = document->misesEnPage[0];
  if (score) {
    vue->zorodava = (*score)->zorodava;
    vue->modeGraphique = (*score)->modeGraphique;
    vue->modeConcertKey = GetModeConcertKey(score);
  }
  PreserveVuePortees(document, index);
  PreserveVueMesures(document, index);
  if (score && vue->flags[kVueAspectPartGroups]) {
    Handle copie = DupHandle((*score)->partGroups);
    if (copie || !(*score)->partGroups) {
      LibereHandle(&vue->partGroups);
      vue->partGroups = copie;
    }
  }
  std::memcpy(vue->titres, document->titres, sizeof vue->titres);
}

// The aspects a shown view does not own are the document's: they go to the
// base view before another view is shown.
static void PreserveAspectsDocumentDansBase(Document* document, const Vue* vue) {
  // Only staves that already have an entry in the base view are updated; no entries are added.
  Vue* base = &document->vueBase;
  Partition** score = document->partitionCourante;
  if (!vue->flags[kVueAspectMiseEnPage]) {
    base->miseEnPage = document->misesEnPage[0];
    PreserveVueMesures(document, -1);
  }
  if (score && !vue->flags[kVueAspectZorodava]) base->zorodava = (*score)->zorodava;
  if (score && !vue->flags[kVueAspectModeGraphique]) base->modeGraphique = (*score)->modeGraphique;
  if (score && !vue->flags[kVueAspectConcertKey]) base->modeConcertKey = GetModeConcertKey(score);
  bool hauteurs = !vue->flags[kVueAspectHauteurs], apparence = !vue->flags[kVueAspectApparence];
  for (int16_t i = 0; score && (hauteurs || apparence) && i < (*score)->nbPortees; i++) {
    Portee** staff = GetPorteeIndex(score, i);
    if (!staff || !IsTeteFusion(score, i) || !(*staff)->idUnique) continue;
    int16_t e = RechercheIdPorteeDansVue(base, (*staff)->idUnique);
    if (e < 0) continue;
    if (hauteurs) {
      Handle copie = DupHandle((*staff)->staffHeightEvts);
      if (copie || !(*staff)->staffHeightEvts) {
        LibereHandle(&EntreesVue(base)[e].staffHeightEvts);
        EntreesVue(base)[e].staffHeightEvts = copie;
      }
    }
    if (apparence) EntreesVue(base)[e].aspect = (*staff)->aspect;
  }
  // Part groups go to the base only if the base itself owns that aspect.
  if (score && !vue->flags[kVueAspectPartGroups] && base->flags[kVueAspectPartGroups]) {
    Handle copie = DupHandle((*score)->partGroups);
    if (copie || !(*score)->partGroups) {
      LibereHandle(&base->partGroups);
      base->partGroups = copie;
    }
  }
  if (!vue->flags[kVueAspectTitres]) std::memcpy(base->titres, document->titres, sizeof base->titres);
}

void FixeVue(Document* document, int16_t index) {
  if (!document) return;
  PauseMusique();
  int16_t courante = document->indexVueCourante;
  // -2 means no view is current, so nothing is saved.
  if (courante >= -1) PreserveVue(document, courante);
  if (courante >= 0 && courante < GetNbVuesDocument(document))
    PreserveAspectsDocumentDansBase(document, GetVueDocument(document, courante));

  // Any index out of range is shown as the base view.
  int16_t nouvelle = index >= 0 && index < GetNbVuesDocument(document) ? index : int16_t(-1);
  document->indexVueCourante = nouvelle;
  // Staff entries come from the new view itself, whatever its flags; heights and looks still
  // depend on them.
  AppliqueVuePortees(document, nouvelle);

  Vue* vue = GetVueDocument(document, nouvelle);
  Vue* base = &document->vueBase;
  Partition** score = document->partitionCourante;
  // Each aspect from the view that owns it, else from the base view.
  auto source = [&](int aspect) -> Vue* {
    if (vue->flags[aspect]) return vue;
    // When the base view itself is shown, an aspect it does not own is left as the score has it.
    return nouvelle >= 0 ? base : nullptr;
  };
  if (Vue* s = source(kVueAspectMiseEnPage)) {
    document->misesEnPage[0] = s->miseEnPage;
    // A view that never saved a bar layout leaves the score's as it is.
    if (s->tabEltMesure) AppliqueVueMesures(document, s == base ? int16_t(-1) : nouvelle);
  }
  // Bar numbers are recomputed after a bar table may have been replaced.
  if (score) RecalculeNumeroMesures(score);
  if (Vue* s = source(kVueAspectZorodava); s && score) (*score)->zorodava = s->zorodava;
  if (Vue* s = source(kVueAspectModeGraphique); s && score) (*score)->modeGraphique = s->modeGraphique;
  if (Vue* s = source(kVueAspectConcertKey); s && score) SetModeConcertKey(score, s->modeConcertKey);
  if (Vue* s = source(kVueAspectPartGroups); s && score) {
    Handle copie = DupHandle(s->partGroups);
    // A failed duplication keeps the score's part groups rather than losing them.
    if (copie || !s->partGroups) {
      LibereHandle(&(*score)->partGroups);
      (*score)->partGroups = copie;
    }
  }
  if (Vue* s = source(kVueAspectTitres)) std::memcpy(document->titres, s->titres, sizeof document->titres);
  DePauseMusique();
}

void InitVueCourante(Document* document) {
  if (!document) return;
  RattrapeVuesMesures(document);
  int16_t courante = document->indexVueCourante;
  bool ruban = IsVuesEnModeRuban();
  EnableVuesEnModeRuban();
  // Indices are reset first so that the save below goes into the base view.
  document->indexVueCourante = -1;
  document->indexVueModeEcran = -1;
  if (document->vueBase.id == 0) document->vueBase.id = uint32_t(NewIdUnique(document));
  // Every aspect is set to be owned by the base, from page layout onward, so it can restore all of
  // them.
  for (int a = kVueAspectMiseEnPage; a < kNbFlagsVue; a++) document->vueBase.flags[a] = 1;
  PreserveVue(document, -1);
  // The saved view is shown again on top of the refreshed base.
  if (courante >= 0) FixeVue(document, courante);
  if (!ruban) DisableVuesEnModeRuban();
}

// ------------------------------------------------------------ membership

static bool IsIdVueDansVueCourante(Document* document, Portee** staff, int32_t idVue, bool texte) {
  if (!document) return true;
  int16_t courante = document->indexVueCourante;
  if (idVue == kIdVueToutes) return true;
  // Untagged objects belong only to the base view.
  if (idVue == kIdVueAucune) return courante == -1;
  if (texte && idVue == kIdVuePortee) return RecherchePorteeDansVue(document, courante, staff) >= 0;
  if (idVue == kIdVueAvecVue) return courante != -1;
  int16_t n = GetNbVuesDocument(document);
  // With no views, only -2 (none current) matches a specific id.
  if (n == 0) return courante == -2;
  if (document->vueBase.id == uint32_t(idVue)) return courante == -1;
  for (int16_t i = 0; i < n; i++)
    if (GetVueDocument(document, i)->id == uint32_t(idVue)) return courante == i;
  // An id matching no view belongs nowhere unless no view is current.
  return courante == -2;
}

bool IsTexteDansVueCourante(Document* document, Portee** staff, int32_t idVue) {
  return IsIdVueDansVueCourante(document, staff, idVue, true);
}

bool IsObjetLibreDansVueCourante(Document* document, int32_t idVue) {
  return IsIdVueDansVueCourante(document, nullptr, idVue, false);
}
