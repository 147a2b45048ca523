/*
 * Keeps a document's list of scores and each score's array of staves: creating, making current and
 * deleting scores, then creating, initialising, indexing, deleting and querying staves.
 * NewPartition grows the document's pointer array and makes the new score current;
 * CreePartitionVide adds a first instrument and runs InitPortees. A staff is made by allocation,
 * insertion into the score's array, naming, InitPortee and FixeTypePortee, in that order. One rule
 * holds throughout: a staff's index field equals its slot in the array. InserePorteeDansTabPortee
 * and DisposePorteeIndex restore it through CreeIndexPortees, which also renumbers the index-keyed
 * records and volatile-source links. Merged groups are contiguous runs of staves, linked by
 * fusionneAvecSuivante on each staff except the last.
 */
#include "model/QRVPOBJ.h"

#include <cstring>

#include "layout/ServicesMiseEnPage.h"
#include "model/Accords.h"
#include "model/Cibles.h"
#include "model/CourbeTempo.h"
#include "model/Courbes.h"
#include "model/CvtTemps.h"
#include "model/DonneesInstrument.h"
#include "model/DonneesTablature.h"
#include "model/ListeDiagrammes.h"
#include "model/Lois.h"
#include "model/Matrices.h"
#include "model/ModeAffichage.h"
#include "model/ObjetsLibres.h"
#include "model/ParamEffet.h"
#include "model/PartGroups.h"
#include "model/PreservePositions.h"
#include "model/QrvDynamics.h"
#include "model/QrvFXs.h"
#include "model/QrvLiaison.h"
#include "model/QrvText.h"
#include "model/Ruban.h"
#include "model/SGraphix.h"
#include "model/Signe.h"
#include "model/StaffHeightEvts.h"
#include "model/TabEltMesure.h"
#include "model/TablaturePortee.h"
#include "model/TempsJoue.h"
#include "model/Tonalite.h"
#include "model/TonaliteMaths.h"
#include "model/Vues.h"
#include "sound/ServicesSon.h"
#include "stafftypes/ServicesTypesPortee.h"
#include "system/ContexteRequete.h"
#include "system/Handles.h"
#include "system/Reporters.h"
#include "system/ResStrings.h"
#include "system/ServicesInertes.h"
#include "system/Strings.h"
#include "text/Fontes.h"

// Source tag given to BigBadError, with its code, when a score index is out of range.
static const char kSourceName[] = "QRVPOBJ";

// Loose strings holding the default staff names, each taking the staff count.
static constexpr int16_t kStrNomPortee = 59;
// Chosen instead of kStrNomPortee in NewPortee when the staff is a digital track
// (kTypePorteePisteNumerique).
static constexpr int16_t kStrNomPistePortee = 408;

// Bound-checked access used by the group helpers, IsPorteeVisible and PorteeSuivante. It yields
// null for a null score, a missing array, or any index outside 0..nbPortees-1.
Portee** GetPorteeIndex(Partition** score, int16_t index) {
  if (!score || !(*score)->portees || index < 0 || index >= (*score)->nbPortees) return nullptr;
  return (*score)->portees[index];
}

// ---------------------------------------------------------------- scores

Partition** NewPartition(Document* document) {
  // The handle comes back cleared, so every field not set below starts at zero, including document
  // and the staff array.
  Partition** score = reinterpret_cast<Partition**>(NewHandleClear(Size(sizeof(Partition))));
  if (!score) return nullptr;
  Partition* p = *score;
  p->zoom = 72;
  p->zoomEcran = 72;
  p->zoomPage = 72.0f;
  p->echelleEcran = 1.0f;
  SetDefaultZorodavaPartition(score, Requete().pref.zorodavaUser, 0);
  GetUserModeGraphique(&(*score)->modeGraphique);
  InitLibelleCiblePartition(score);
  // Without a document the score stands alone: it is listed nowhere, gets no accompaniment or
  // rhythm matrix, and its document field stays null.
  if (!document) return score;

  // A negative count is read as zero, so the copy below never takes a negative length.
  int16_t n = document->nbPartitions < 0 ? 0 : document->nbPartitions;
  // The new block is one slot larger; for example with n = 3 it has 4 slots and the new score goes
  // into slot 3. The INT16_MAX guard keeps n + 1 valid for the 16-bit nbPartitions.
  Partition*** tableau =
      n < INT16_MAX ? reinterpret_cast<Partition***>(NewPtr(Size(n + 1) * Size(sizeof(Partition**)))) : nullptr;
  // On failure the half-built score is disposed and freed, and the document keeps its old array,
  // because that array is released only after this point.
  if (!tableau) {
    DisposePartiePartition(score, kDisposePartitionEntiere);
    LibereHandle(&score);
    return nullptr;
  }
  // Old entries are copied only when there are some and the old array exists.
  if (n > 0 && document->partitions) std::memcpy(tableau, document->partitions, size_t(n) * sizeof(Partition**));
  LiberePtr(&document->partitions);
  document->partitions = tableau;
  (*score)->document = document;
  tableau[n] = score;
  (*score)->matriceAccompagnement = NewMatriceAccompagnement();
  (*score)->matriceRythme = NewMatriceRythme();
  document->nbPartitions = int16_t(n + 1);
  // Called before the current score changes, as it also is in FixePartitionEdite and
  // SupprimePartition.
  RattrapeVuesMesures(document);
  document->partitionCourante = score;
  document->indexPartitionCourante = n;
  return score;
}

Partition** CreePartitionVide(Document* document) {
  Partition** score = NewPartition(document);
  if (!score) return nullptr;
  // Measure-table calculation stays off while the instrument and fields are set, and comes back on
  // just before InitPortees.
  DisableCalculTabElt(score);
  (*score)->document = document;
  (*score)->octetTete = 0;
  (*score)->mot1 = 60;
  (*score)->mot2 = 65535;
  SetEchelleEcran(score, 1.0f);
  // The name is written to instrument 0 only when AjouteInstrument did not report failure with a
  // negative value.
  if (AjouteInstrument(score) >= 0) SetNomInstrument(score, 0, "...");
  EnableCalculTabElt(score);
  InitPortees(score);
  SetTabEltMesureModifie(score, kTabEltEspacement);
  return score;
}

void FixePartitionEdite(Document* document, int16_t index) {
  if (!document) return;
  // Rejects an out-of-range index, and also a document with no array.
  if (index < 0 || index >= document->nbPartitions || !document->partitions) {
    // The current score stays as it was: the array is never read out of bounds.
    BigBadError(kSourceName, 125);
    return;
  }
  RattrapeVuesMesures(document);
  document->partitionCourante = document->partitions[index];
  document->indexPartitionCourante = index;
}

void SupprimePartition(Document* document, Partition** score) {
  if (!document) return;
  RattrapeVuesMesures(document);
  // With no array the count is taken as zero, so the search loop reads nothing.
  int16_t n = document->partitions ? document->nbPartitions : 0;
  int16_t i = 0;
  while (i < n && document->partitions[i] != score) i++;
  // A score not in the list, or a null one, only clears the current score; nothing is freed.
  if (!score || i == n) {
    document->partitionCourante = nullptr;
    return;
  }
  DisposePartiePartition(score, kDisposePartitionEntiere);
  LibereHandle(&score);
  // Shifts the n-1-i entries that follow down by one. For example with n = 4 and i = 1, slots 2..3
  // move to 1..2. The block keeps its size until the last score goes.
  std::memmove(document->partitions + i, document->partitions + i + 1, size_t(n - 1 - i) * sizeof(Partition**));
  document->nbPartitions = --n;
  if (n == 0) {
    LiberePtr(&document->partitions);
    document->partitionCourante = nullptr;
    document->indexPartitionCourante = -1;
    return;
  }
  // The score that followed the removed one becomes current. When the last one was removed, its
  // predecessor does: with 3 scores and i = 2, n becomes 2 and i is clamped to 1.
  if (i >= n) i = int16_t(n - 1);
  document->partitionCourante = document->partitions[i];
  document->indexPartitionCourante = i;
}

// Each mask bit frees one part. Whatever the mask, the tempo curve, part groups and targets are
// cleared and masqueModifieTabElt is reset at the end. Measure-table calculation is off while the
// parts go.
void DisposePartiePartition(Partition** score, uint32_t mask) {
  if (!score) return;
  DisableCalculTabElt(score);
  // Counts are zeroed next to each freed block, so later loops see an empty table and not a
  // dangling one.
  if (mask & kDisposePortees) {
    DisposeToutesPortees(score);
    LiberePtr(&(*score)->portees);
    (*score)->nbPortees = 0;
  }
  if (mask & kDisposeRuptures) {
    LibereHandle(&(*score)->ruptures);
    (*score)->nbRuptures = 0;
  }
  if (mask & kDisposeAccompagnements) DeleteToutAccompagnements(score);
  if (mask & kDisposeBarreAccompagnements) DisposeBarreAccompagnements(score);
  if (mask & kDisposeGrilleAccord) {
    DisposeGrilleAccord(score);
    LibereHandle(&(*score)->grilleAccord);
  }
  if (mask & kDisposeBanqueRythmes) DisposeBanqueRythmesPartition(score);
  if (mask & kDisposeBarreRythmes) DisposeBarreRythmes(score);
  if (mask & kDisposeTabEltMesure) DisposeTabEltMesure(score);
  if (mask & kDisposeMiseEnPage) DisposeMiseEnPagePartition(score);
  // The measure conversion table goes together with its taquets.
  if (mask & kDisposeCvtMesures) {
    LibereHandle(&(*score)->tabCvtMesure);
    (*score)->nbCvtMesures = 0;
    DisposeZorodavaTaquets(score);
  }
  if (mask & kDisposeTableauCvtSec) LibereTableauCvtSec(score);
  if (mask & kDisposeObjetsLibres) LibereObjetsLibres(score);
  if (mask & kDisposeCollections) {
    LibereHandle(&(*score)->collections[0]);
    LibereHandle(&(*score)->collections[1]);
  }
  if (mask & kDisposeInstruments) DisposeInstruments(score);
  // The staff-indexed records and the score's curves have no bit of their
  // own; a whole disposal must not leave them behind.
  if ((mask & kDisposePartitionEntiere) == kDisposePartitionEntiere) {
    LibereHandle(&(*score)->enregsIndexPortee);
    (*score)->nbEnregsIndexPortee = 0;
    DisposeListeCourbes(&(*score)->courbes);
    LibereHandle(&(*score)->diagrammesCustoms);
  }
  EnableCalculTabElt(score);
  ClearCourbeTempo(score);
  DisposePartGroups(score);
  DisposeCibles(score);
  (*score)->masqueModifieTabElt = 0;
}

// A staff is empty when nothing but rests and special signs is written on it
// and no text, graphic, chord diagram or dynamic hangs from it.
static bool IsPorteeVide(Portee** staff) {
  // A digital-track staff is never counted as empty, whatever it holds.
  const Portee* p = *staff;
  if (p->nbTextes > 0 || p->nbGraphiques > 0 || p->nbDiagrammes > 0 || p->nbDiagrammesAccord > 0 ||
      p->nbDynamiques > 0 || p->type == kTypePorteePisteNumerique)
    return false;
  // With no notes handle, the absence of any attached object already makes the staff empty.
  if (!p->notes) return true;
  int32_t n = p->nbNotes;
  // nbNotes is clamped to what the handle really holds, so the scan never reads past the block.
  int32_t cap = GetHandleSize(p->notes) / int32_t(sizeof(Signe));
  if (n > cap) n = cap;
  const Signe* s = reinterpret_cast<const Signe*>(*p->notes);
  for (int32_t i = 0; i < n; i++)
    if (s[i].kind >= 0) return false;
  return true;
}

// Music is paused while staves go. Afterwards the spacing and margins of the measure table are
// marked and recomputed once, not once per staff.
void SupprimePorteesVides(Partition** score, int16_t mode) {
  if (!score) return;
  PauseMusique();
  int16_t i = 0;
  while (i < (*score)->nbPortees) {
    Portee** staff = (*score)->portees[i];
    // In mode 1 an empty staff goes only when it is not the head of its merged group. An ungrouped
    // staff is its own head, so in that mode only non-head group members are removed.
    bool supprime = IsPorteeVide(staff) && (mode != 1 || CvtPorteeEnPorteeDebutFusion(staff) != staff);
    if (!supprime) {
      i++;
      continue;
    }
    AjusteAccompagnementQdSupprimePortee();
    AjusteVuesQdSupprimePortee(score, i);
    // The next staff moves into this index: it is examined next.
    DisposePorteeIndex(score, i, 0);
  }
  SetTabEltMesureModifie(score, kTabEltEspacement | kTabEltMarges);
  UpdateTabEltMesure(score, kTabEltEspacement | kTabEltMarges);
  DePauseMusique();
}

// Walks from the last staff down, so a removal never shifts a staff not yet visited. Only staves
// whose typeVolatile equals kind are removed.
void SupprimePorteesVolatilesType(Partition** score, uint32_t kind) {
  if (!score) return;
  for (int16_t i = int16_t((*score)->nbPortees - 1); i >= 0; i--)
    if ((*(*score)->portees[i])->typeVolatile == kind) DisposePorteeIndex(score, i, 0);
  JeTePreviensPorteesEffacees();
}

// The accompaniment, rhythm and law volatile staves go through their own routines first; the loop
// then removes what is left of the temporary kind.
void SupprimeToutesPorteesVolatiles(Partition** score) {
  if (!score) return;
  SupprimePorteesVolatilesAccompagnements(score);
  SupprimePorteesVolatilesRythmes();
  SupprimePorteesVolatilesLois(score);
  for (int16_t i = int16_t((*score)->nbPortees - 1); i >= 0; i--)
    if ((*(*score)->portees[i])->typeVolatile == kVolatilePorteeTemporaire) DisposePorteeIndex(score, i, 0);
  JeTePreviensPorteesEffacees();
}

Document* GetDialogPortee(Portee** staff) {
  // Reports Collapse and yields null when the staff, its score or the score's document is missing.
  if (!staff || !(*staff)->partition || !(*(*staff)->partition)->document) {
    Collapse("GetDialogPortee");
    return nullptr;
  }
  return (*(*staff)->partition)->document;
}

// Yields the longest exact length among non-tempo staves, less 2. For example staves of 960 and
// 1920 give 1918. Since the running value starts at 0, lengths of 2 or less give 0, and the result
// is clamped to INT32_MAX.
int32_t CalculeDureePartition(Partition** score) {
  if (!score) return 0;
  int64_t duree = 0;
  for (int16_t i = 0; i < (*score)->nbPortees; i++) {
    Portee** staff = (*score)->portees[i];
    if ((*staff)->type == kTypePorteeTempo) continue;
    int64_t d = int64_t(CalculeDureePortee(staff, 1)) - 2;
    if (d > duree) duree = d;
  }
  return duree > INT32_MAX ? INT32_MAX : int32_t(duree);
}

// ---------------------------------------------------------------- staves

Portee** AllouePortee() {
  // A cleared, marked staff that belongs to no score until it is inserted.
  Portee** staff = reinterpret_cast<Portee**>(NewHandleClear(Size(sizeof(Portee))));
  if (!staff) return nullptr;
  (*staff)->marqueur = kMarqueurPortee;
  (*staff)->marqueur2 = -1;
  (*staff)->mot1 = 1;
  return staff;
}

// Writes the default name from a format taking the staff count. The format is
// a resource text: only its first "%d" (or "%ld") is replaced, everything else
// is copied as it stands.
static void NommePortee(Portee** staff, const char* format, int32_t count) {
  char nom[256];
  char nombre[16];
  CvtShortToStr(nombre, uint16_t(count));
  size_t k = 0;
  bool fait = false;
  // Copying stops at 255 characters, so a long format is cut, not overrun. For example the format
  // "Staff %d" with count 3 gives "Staff 3"; a second "%d" is copied as it stands.
  for (const char* f = format; *f && k < sizeof nom - 1;) {
    size_t saut = 0;
    if (!fait && f[0] == '%' && f[1] == 'd') saut = 2;
    if (!fait && f[0] == '%' && f[1] == 'l' && f[2] == 'd') saut = 3;
    if (saut) {
      for (const char* c = nombre; *c && k < sizeof nom - 1;) nom[k++] = *c++;
      f += saut;
      fait = true;
    } else {
      nom[k++] = *f++;
    }
  }
  nom[k] = 0;
  SetNomPortee(staff, nom);
}

Portee** NewPortee(Partition** score, uint32_t type, int16_t position) {
  // Order matters: the staff is inserted before naming, so the count used in the name already
  // includes it.
  Portee** staff = AllouePortee();
  if (!staff) {
    Collapse("New portee : plus de place memoire");
    return nullptr;
  }
  // If insertion fails, the handle is freed here because no array holds it yet.
  if (!InserePorteeDansTabPortee(score, staff, position)) {
    LibereHandle(&staff);
    return nullptr;
  }
  char format[256];
  strnzcpy(format, GetStrVracUTF(type == kTypePorteePisteNumerique ? kStrNomPistePortee : kStrNomPortee),
           sizeof format);
  // The first staff of an empty score gets count 1.
  NommePortee(staff, format, (*score)->nbPortees);
  InitPortee(score, staff, type, 1);
  if (!FixeTypePortee(staff, type)) {
    DisposePorteeIndex(score, (*staff)->index, 0);
    return nullptr;
  }
  return staff;
}

// p is read again from the handle after each outside call (GetStylePref, GetStdFont), so no raw
// pointer into the block is kept across a call that could move it. The function always returns 1.
int16_t InitPortee(Partition** score, Portee** staff, uint32_t type, uint32_t clefType) {
  Portee* p = *staff;
  for (PositionPortee& e : p->positions) {
    e.a = 0xFFFF;
    e.b = 0xFFFF;
    e.c = 0xFFFFFFFF;
  }
  // An empty notes handle is created only when none exists, so re-initialising a staff keeps its
  // notes.
  if (!p->notes) p->notes = NewHandleClear(0);
  p = *staff;
  p->partition = score;
  p->type = type;
  // A new staff is displayed.
  p->affichee = 1;
  p->marqueur1 = -1;
  p->marqueur2 = -1;
  p->indexPorteeSource = -1;
  p->octet2 = 1;
  p->cacheeModePage = 0;

  const uint8_t ligneTexte1[4] = {1, 1, 3, 1};
  std::memcpy(p->ligneTexte1, ligneTexte1, sizeof ligneTexte1);
  p->affichageTexte = 2;
  TextStyle style = p->styleLigneTexte;
  // The preference style fills in the field's current value; the result is used for both text-line
  // styles and for each line's cell style below.
  GetStylePref(11, &style);
  p = *staff;
  p->styleLigneTexte = style;
  p->styleLigneTexte2 = style;
  p->octetLigneTexte = 255;
  p->fondLigneTexte = 1;
  p->valeurLigneTexte = 2;
  p->motLigneTexte = 1;
  p->octetLigneTexte2 = 1;
  // The two text lines: lyrics centred on the notes, chord names from their
  // columns; both cut at the notes, UTF-8, one verse row until laid out.
  for (int l = 0; l < 2; l++) {
    LigneTexte& ligne = p->lignesTexte[l];
    ligne.id = l == 0 ? kLigneTexteParoles : kLigneTexteAccords;
    ligne.styleCellule = style;
    ligne.alignement = l == 0 ? 1 : 0;
    ligne.nbLignes = 1;
    ligne.modeTaquets = kTaquetsNotes;
    ligne.utf8 = 1;
  }
  p->lignesTexte[1].taquetsAccords = 1;
  p->fondPorteeTexte = 4;

  AspectGraphiquePortee& a = p->aspect;
  a.valeur1 = 1;
  a.valeur2 = 3;
  a.octet1 = 1;
  a.mot1 = -2;
  style = a.styleNom;
  GetStylePref(2, &style);
  p = *staff;
  p->aspect.styleNom = style;
  p->aspect.styleNomAbrege = style;
  AspectGraphiquePortee& d = p->aspect;
  d.modeAffichage = 2;
  d.tailleUnite = 72;
  d.octet2 = 1;
  d.corpsAccord = 3;
  std::memset(d.octets1, 1, sizeof d.octets1);
  std::memset(d.flagsLignes, 1, sizeof d.flagsLignes);
  d.mot2 = 6;
  d.ligneBarrePremiere = 0;
  d.ligneBarreDerniere = 4;
  d.motBarre = 3;
  d.tailleQueue = 12;
  d.epaisseurBarre = 12;
  d.ecartBarre = 6;
  d.tailleQueue2 = 20;
  TextStyle standard;
  FixeTextStyleStd(&standard);
  int16_t police = GetStdFont();
  p = *staff;
  p->aspect.styleStd = standard;
  AspectGraphiquePortee& e = p->aspect;
  e.numeroMesure1 = 1;
  e.numeroMesure2 = 0;
  e.numeroMesure3 = 0;
  e.numeroMesure4 = 1;
  e.numeroMesure5 = 1;

  p->policeNom = static_cast<uint16_t>(police);
  p->styleNom = 0;
  p->tailleNom = 12;
  p->cacheMesureTonalite = -1;
  p->cacheIndexTonalite = -1;
  p->pan = 64;
  p->volume = 127;
  p->echelle = 1.0f;
  p->octet3 = 1;
  p->epaisseurBarre = 12;
  p->ecartBarre = 6;
  // Beams may rise by up to half an interline per stem (25, the value
  // documents carry); at 0 every beam would lie flat.
  p->penteMaxBarre = 25;
  // A rest that fills its bar reads as a whole rest in the bar's middle.
  p->pauseMesureEntiere = 1;
  p->pauseCentree = 1;
  // Ledger lines reach two points past the head on each side; without an
  // extension no ledger line is drawn at all.
  p->extensionLigneSup = 2;

  // Only tablature staves get a tablature built. Every other type has its tablature vectors
  // cleared, and a digital track also starts hidden in page mode.
  if (type == kTypePorteeTablature) {
    NewTablature(staff, 0);
  } else {
    ClearVecteursTablature(staff);
    if (type == kTypePorteePisteNumerique) (*staff)->cacheeModePage = 1;
  }

  std::memset((*staff)->aspect.afficheLigne, 0, sizeof(*staff)->aspect.afficheLigne);
  int16_t derniere = type == kTypePorteeGregorien ? 3 : 4;
  for (int16_t ligne = 0; ligne <= derniere; ligne++) SetAfficheLignePortee(staff, ligne, 1);

  Clef clef;
  Tonalite tonalite;
  CvtTypeClefEnClefStandard(clefType, &clef);
  CvtTonaliteStdEnTonalite(0, 1, &tonalite);
  // Preservation is switched off around setting the initial key and clef at measure 0, so any
  // preserve bracket that checks the flag is skipped. The caller's setting is then put back.
  uint8_t preserve = GetIsPreserveObjects();
  SetIsPreserveObjects(0);
  FixeTonaliteEtClefMesure(score, staff, 0, &tonalite, &clef, 0, kVisibleClef | kVisibleArmure | kVisibleSignature, 0,
                           kLienTonaliteAucun);
  SetIsPreserveObjects(preserve);
  return 1;
}

// Installs the type-specific setup, then runs the staff's own init vector when one is set. A
// non-null staff always yields 1.
int16_t FixeTypePortee(Portee** staff, uint32_t type) {
  if (!staff) return 0;
  switch (type) {
    case kTypePorteeStandard: InitPorteeQuarvel(staff); break;
    case kTypePorteeBatterie: InitPorteeBatterie(staff); break;
    case kTypePorteeParole: InitPorteeParole(staff); break;
    case kTypePorteeTempo: InitPorteeTempo(staff); break;
    case kTypePorteeTablature: InitPorteeTablature(staff); break;
    case kTypePorteeBatterieStd: InitPorteeBatterieStd(staff); break;
    case kTypePorteeGregorien: InitPorteeGregorien(staff); break;
    case kTypePorteePisteNumerique: InitPorteePisteNumerique(staff, 0, 0); break;
    default: break;  // 1, 5, 6 and codes above 10 install nothing
  }
  if ((*staff)->vecteurs.vect_init_portee) (*staff)->vecteurs.vect_init_portee(staff);
  return 1;
}

// Builds a new array one larger and copies the staves before and after the slot around the
// newcomer. For example with n = 3 and position 1 the result is old0, staff, old1, old2.
int16_t InserePorteeDansTabPortee(Partition** score, Portee** staff, int16_t position) {
  if (!score || !staff) return 0;
  int16_t n = (*score)->portees ? (*score)->nbPortees : 0;
  // Stops at INT16_MAX so the new count still fits nbPortees.
  if (n == INT16_MAX) return 0;
  Portee*** tableau = reinterpret_cast<Portee***>(NewPtr(Size(n + 1) * Size(sizeof(Portee**))));
  if (!tableau) return 0;
  // Positions past the end append: the array is never written beyond its end.
  int16_t pos = (position < 0 || position > n) ? n : position;
  Portee*** ancien = (*score)->portees;
  if (pos > 0) std::memcpy(tableau, ancien, size_t(pos) * sizeof(Portee**));
  if (n > pos) std::memcpy(tableau + pos + 1, ancien + pos, size_t(n - pos) * sizeof(Portee**));
  tableau[pos] = staff;
  LiberePtr(&(*score)->portees);
  (*score)->portees = tableau;
  (*staff)->index = pos;
  (*staff)->partition = score;
  (*score)->nbPortees = int16_t(n + 1);
  AjustePartGroupsQuandInserePortee(score, pos);
  // A negative position appends and skips re-indexing, since no existing staff moved.
  if (position >= 0) {
    // The new staff had no index before: records naming the staff that was at
    // this position must follow that staff, not be taken by the newcomer.
    (*staff)->index = -1;
    CreeIndexPortees(score);
  }
  return 1;
}

void CreeIndexPortees(Partition** score) {
  if (!score) return;
  // Renumbering comes first so that links, which name their staves by index, are recomputed by
  // RecalculePorteesLiaison at the end.
  MarqueNotesChangees(score);  // the links name their staves by index
  int16_t n = (*score)->nbPortees;
  // If this allocation fails, the staves are still renumbered, but records and volatile sources
  // are not remapped.
  int16_t* anciens = n > 0 ? reinterpret_cast<int16_t*>(NewPtr(Size(n) * Size(sizeof(int16_t)))) : nullptr;
  bool change = false;
  for (int16_t i = 0; i < n; i++) {
    Portee* p = *(*score)->portees[i];
    if (anciens) anciens[i] = p->index;
    // Only the movement of a non-volatile staff triggers the record remap.
    if (p->index != i && p->typeVolatile == 0) change = true;
    p->index = i;
  }
  Handle enregs = (*score)->enregsIndexPortee;
  // Each record that names an old index is moved to that staff's new slot. For example, after
  // removing staff 1 from 0,1,2,3, records naming 2 and 3 now name 1 and 2. A slot whose old index
  // was -1 (a fresh insert) matches no record.
  if (change && anciens && enregs) {
    int32_t nb = GetHandleSize(enregs) / int32_t(sizeof(EnregIndexPortee));
    for (int32_t r = 0; r < nb; r++) {
      EnregIndexPortee& e = reinterpret_cast<EnregIndexPortee*>(*enregs)[r];
      for (int16_t i = 0; i < n; i++)
        if (anciens[i] >= 0 && e.indexPortee == uint16_t(anciens[i])) {
          e.indexPortee = uint16_t(i);
          break;
        }
    }
  }
  // A volatile staff follows the staff it comes from; it has none once that
  // staff is gone.
  for (int16_t v = 0; anciens && v < n; v++) {
    Portee* p = *(*score)->portees[v];
    if (p->typeVolatile == 0 || p->indexPorteeSource < 0) continue;
    int16_t source = -1;
    // Finds the slot whose old index was the source; -1 remains when the source staff no longer
    // exists.
    for (int16_t i = 0; i < n && source < 0; i++)
      if (anciens[i] == p->indexPorteeSource) source = i;
    p->indexPorteeSource = source;
  }
  LiberePtr(&anciens);
  RecalculePorteesLiaison(score);
}

// For each id, later duplicates are reset to 0, keeping the first staff's. The counter becomes the
// larger of the highest staff id (at least 1) and the value from CheckCoherenceIDVues. Each staff
// with id 0 then draws a fresh id. For example ids 5, 5, 0 become 5, 0, 0, and the last two
// receive new ids.
void RetablitCoherenceIDPortees(Document* document) {
  if (!document || !document->partitionCourante) return;
  Partition** score = document->partitionCourante;
  int16_t n = (*score)->nbPortees;
  uint32_t plusGrand = 1;
  for (int16_t i = 0; i < n; i++) {
    uint16_t id = (*(*score)->portees[i])->idUnique;
    if (id == 0) continue;
    for (int16_t j = int16_t(i + 1); j < n; j++)
      if ((*(*score)->portees[j])->idUnique == id) (*(*score)->portees[j])->idUnique = 0;
    if (id > plusGrand) plusGrand = id;
  }
  int32_t vues = CheckCoherenceIDVues(document);
  document->compteurIdUnique = vues > int32_t(plusGrand) ? uint32_t(vues) : plusGrand;
  for (int16_t i = 0; i < n; i++) {
    if ((*(*score)->portees[i])->idUnique != 0) continue;
    // Staff ids are 16-bit: a counter value that wraps to 0 would mean "none".
    uint16_t id = uint16_t(NewIdUnique(document));
    if (id == 0) id = uint16_t(NewIdUnique(document));
    (*(*score)->portees[i])->idUnique = id;
  }
}

Portee** CreePorteeVide(Partition** score, uint32_t type, uint32_t clefType, int16_t update, int16_t position) {
  Portee** staff = NewPortee(score, type, position);
  if (!staff) return nullptr;
  SetDefaultLignesInternesPortees(staff);
  // A new staff copies the key table of the first other standard-notation staff, unless it is
  // Gregorian or sits at index 0.
  if (type != kTypePorteeGregorien && (*staff)->index != 0) {
    Portee** modele = nullptr;
    for (int16_t i = 0; i < (*score)->nbPortees && !modele; i++) {
      Portee** autre = (*score)->portees[i];
      if (autre != staff && IsTypePorteeNotationStandard(autre)) modele = autre;
    }
    if (modele) {
      // The display flag is cleared while the copied table is installed and rewritten, then set
      // again.
      Handle copie = DupliqueTabTonalite(modele, 0);
      if (copie) {
        (*staff)->affichee = 0;
        DisposeTabTonalite(staff);
        (*staff)->tabTonalite = copie;
        // The entry count is taken from the handle size, not from the model staff's count.
        int32_t nb = GetHandleSize(copie) / int32_t(sizeof(EltTabTonalite));
        (*staff)->nbTonalites = int16_t(nb);
        for (int32_t k = 0; k < nb; k++) {
          Tonalite cle;
          // Each copied entry keeps its measure, but its key is replaced by the probable key at
          // that measure.
          CvtMesureEnTonaliteProbable(score, int16_t(reinterpret_cast<EltTabTonalite*>(*copie)[k].mesure), &cle);
          reinterpret_cast<EltTabTonalite*>(*copie)[k].tonalite = cle;
        }
        (*staff)->affichee = 1;
      }
    }
  }
  // The clef is set at measure 0 after any key-table copy, whatever update says.
  if (update) UpdateTabEltMesure(score, kTabEltEspacement);
  Clef clef;
  CvtTypeClefEnClefStandard(clefType, &clef);
  FixeClefMesure(score, staff, 0, &clef, 0);
  return staff;
}

void InitPortees(Partition** score) {
  if (!score) return;
  // The header width starts at 16 and grows to the widest clef among displayed staves.
  SetDpiPartition(score);
  (*score)->largeurEntete = 16;
  for (int16_t i = 0; i < (*score)->nbPortees; i++) {
    Portee** staff = (*score)->portees[i];
    (*staff)->rect = Rect{-32767, -32767, -32767, -32767};
    if ((*staff)->vecteurs.vect_init_portee) (*staff)->vecteurs.vect_init_portee(staff);
    if ((*staff)->affichee && (*staff)->largeurCle > (*score)->largeurEntete)
      (*score)->largeurEntete = (*staff)->largeurCle;
    // A staff merged with the one above takes its ribbon settings and vertical geometry, so the
    // pair draws at one place.
    if (i > 0 && (*(*score)->portees[i - 1])->fusionneAvecSuivante) {
      AppliquePorteeFusionneRuban((*score)->portees[i - 1], staff);
      AppliquePorteeFusionne((*score)->portees[i - 1], staff);
    }
  }
  // In ribbon screen mode the width is at least the widest clef in screen pixels plus Zoom(16) +
  // 10, clamped to INT16_MAX; in every other mode it is 0.
  if (GetModeEcran(score) == kModeEcranRuban) {
    int32_t largeur = CalculeMaxTailleClePixelEcran(score) + Zoom(16) + 10;
    if (largeur > (*score)->largeurEntete) (*score)->largeurEntete = int16_t(largeur > INT16_MAX ? INT16_MAX : largeur);
  } else {
    (*score)->largeurEntete = 0;
  }
}

void AppliquePorteeFusionne(Portee** from, Portee** to) {
  // Copies only the vertical placement fields (rect, y positions, interline, bar lines); does
  // nothing for a null staff or when both staves are the same.
  if (!from || !to || from == to) return;
  const Portee* a = *from;
  Portee* b = *to;
  b->rect = a->rect;
  b->yHaut = a->yHaut;
  b->yBas = a->yBas;
  b->decalageLigneBas = a->decalageLigneBas;
  b->yEcran = a->yEcran;
  b->interligne = a->interligne;
  b->yBarreHaut = a->yBarreHaut;
  b->yBarreBas = a->yBarreBas;
  b->yBarreOrigine = a->yBarreOrigine;
}

// Frees every per-staff list and then the handle itself. It does not touch the score's array;
// DisposePorteeIndex removes the slot. It always returns 1, even for null.
int16_t DisposePortee(Portee** staff) {
  if (!staff) return 1;
  DisposeParamEffetsPortee(staff);
  LibereHandle(&(*staff)->notes);
  (*staff)->nbNotes = 0;
  LibereHandle(&(*staff)->collection);
  DisposeListeAccords(staff);
  DisposeTextes(staff);
  DisposeDiagrammes(staff);
  DisposeGraphiques(staff);
  DisposeDynamiques(staff);
  DisposeFXs(staff);
  DisposeLoisPortee(staff);
  DisposeTablature(staff);
  DisposeTabTonalite(staff);
  DisposeCourbes(staff);
  LibereTabQuantizedPosPortee();
  LibereEvtDynamiquesPortee(staff);
  DisposeStaffHeightEvts(staff);
  DisposeDiagrammesAccordsCustomsPortee(staff);
  DisposeFlux((*staff)->flux);
  (*staff)->flux = 0;
  LibereHandle(&(*staff)->piste.marqueurs);
  (*staff)->piste.nbMarqueurs = 0;
  DisposeLyrastelPortee(staff);
  // Lists of the staff that no release above covers.
  LibereHandle(&(*staff)->usedBars);
  LibereHandle(&(*staff)->aireOrgane.notesTenues);
  // A staff made later at this address starts its walks afresh.
  OublieRepriseTrace(staff);
  LibereHandle(&staff);
  return 1;
}

int16_t DisposePorteeIndex(Partition** score, int16_t index, int16_t wholeGroup) {
  if (!score || index < 0 || index >= (*score)->nbPortees) return 1;
  PauseMusique();
  int16_t nAvant = (*score)->nbPortees;
  int16_t premier = index;
  int16_t dernier = index;
  // With wholeGroup equal to 1, the whole merged range around the index goes.
  if (wholeGroup == 1) {
    premier = CvtIndexPorteeEnIndexPorteeDebutFusion(score, index);
    dernier = CvtIndexPorteeEnIndexPorteeFinFusion(score, index);
  } else {
    Portee** staff = (*score)->portees[index];
    Portee** dessus = index > 0 ? (*score)->portees[index - 1] : nullptr;
    // Removing one staff from a two-staff group dissolves the group: both lose their mode and
    // their link.
    if ((*staff)->modeFusion != kFusionAucune && GetNbPorteesFusion(staff) == 2) {
      int16_t tete = CvtIndexPorteeEnIndexPorteeDebutFusion(score, index);
      for (int16_t k = tete; k <= tete + 1 && k < nAvant; k++) {
        (*(*score)->portees[k])->modeFusion = kFusionAucune;
        (*(*score)->portees[k])->fusionneAvecSuivante = 0;
      }
    } else if (dessus && (*dessus)->fusionneAvecSuivante) {
      if (!(*staff)->fusionneAvecSuivante) (*dessus)->fusionneAvecSuivante = 0;
      if ((*dessus)->modeFusion == kFusionMembre) (*dessus)->modeFusion = (*staff)->modeFusion;
    }
  }
  // Removes from the last to the first, so the slots still to remove keep their indices. For
  // example with premierePortee 2 and dernierePortee 5, removing 3 gives 2..4, and removing 1
  // gives 1..4.
  for (int16_t i = dernier; i >= premier; i--) {
    Portee** staff = (*score)->portees[i];
    AjustePartGroupsQuandSupprimePortee(staff);
    DisposePortee(staff);
    Partition* p = *score;
    std::memmove(p->portees + i, p->portees + i + 1, size_t(p->nbPortees - 1 - i) * sizeof(Portee**));
    p->nbPortees--;
    if (p->premierePortee > i) p->premierePortee--;
    if (p->dernierePortee >= i) p->dernierePortee--;
    if (p->premierePortee < 0) p->premierePortee = 0;
    if (p->dernierePortee < 0) p->dernierePortee = 0;
    if (p->premierePortee > p->dernierePortee) p->premierePortee = p->dernierePortee;
  }
  int16_t n = (*score)->nbPortees;
  if (n == 0) {
    LiberePtr(&(*score)->portees);
  } else if (n < nAvant) {
    Portee*** tableau = reinterpret_cast<Portee***>(NewPtr(Size(n) * Size(sizeof(Portee**))));
    if (tableau) {  // else the old block stays, with spare room
      std::memcpy(tableau, (*score)->portees, size_t(n) * sizeof(Portee**));
      LiberePtr(&(*score)->portees);
      (*score)->portees = tableau;
    }
  }
  // When the removed range ended at the last staff, no other staff moved, so no renumbering is
  // needed. Only volatile links to a source at or past the first removed slot are dropped.
  if (dernier != nAvant - 1) {
    CreeIndexPortees(score);
  } else {
    for (int16_t v = 0; v < n; v++)
      if ((*(*score)->portees[v])->indexPorteeSource >= premier) (*(*score)->portees[v])->indexPorteeSource = -1;
  }
  JeTePreviensLoisChangent();
  LibereEvtDynamiquesPartition(score);
  DePauseMusique();
  return 1;
}

void DisposeToutesPortees(Partition** score) {
  if (!score) return;
  // Playback of this score stops first.
  if (IsPartitionMusiqueEnCours(score)) ArreteMusique(1);
  Document* document = (*score)->document;
  // Views are not adjusted staff by staff while every staff goes.
  Handle vues = nullptr;
  if (document) {
    vues = document->vues;
    document->vues = nullptr;
  }
  while ((*score)->nbPortees > 0) DisposePorteeIndex(score, int16_t((*score)->nbPortees - 1), 0);
  if (document) document->vues = vues;
}

void DisposeNotes(Portee** staff) {
  if (!staff) return;
  DisposeParamEffetsPortee(staff);
  // The handle is kept and sized to 0, so the staff can take new notes. Chords are marked
  // uncalculated and the time-to-index cache is cleared from index 0.
  if ((*staff)->notes) RetailleHandle((*staff)->notes, 0);
  (*staff)->nbNotes = 0;
  FixeAccordsNonCalcules(staff);
  ClrTurboCvtTempsEnIndexNote(staff, 0);
}

// ---------------------------------------------------------------- merged groups

// The score of a staff when the staff sits at its index in it.
static Partition** PartitionDePortee(Portee** staff) {
  Partition** score = (*staff)->partition;
  // A staff whose index does not match its slot is treated as having no score, so the group
  // helpers fall back to the staff alone.
  if (!score || GetPorteeIndex(score, (*staff)->index) != staff) return nullptr;
  return score;
}

static int16_t TeteFusion(Partition** score, int16_t index) {
  while (index > 0 && (*(*score)->portees[index - 1])->fusionneAvecSuivante) index--;
  return index;
}

Portee** CvtPorteeEnPorteeDebutFusion(Portee** staff) {
  if (!staff || (*staff)->modeFusion == kFusionAucune) return staff;
  Partition** score = PartitionDePortee(staff);
  if (!score) return staff;
  return (*score)->portees[TeteFusion(score, (*staff)->index)];
}

int16_t CvtIndexPorteeEnIndexPorteeDebutFusion(Partition** score, int16_t index) {
  // An empty or null score gives 0; any other index is clamped into range before the search.
  if (!score || (*score)->nbPortees <= 0) return 0;
  if (index >= (*score)->nbPortees) index = int16_t((*score)->nbPortees - 1);
  if (index < 0) index = 0;
  if ((*(*score)->portees[index])->modeFusion == kFusionAucune) return index;
  return TeteFusion(score, index);
}

int16_t CvtIndexPorteeEnIndexPorteeFinFusion(Partition** score, int16_t index) {
  if (!score || index < 0 || index >= (*score)->nbPortees) return index;
  int16_t n = (*score)->nbPortees;
  const Portee* p = *(*score)->portees[index];
  // An unmerged staff, or a tail with no link down, is its own end.
  if (p->modeFusion == kFusionAucune || !p->fusionneAvecSuivante) return index;
  int16_t j = index;
  while (j < n - 1 && (*(*score)->portees[j])->fusionneAvecSuivante) j++;
  // A tempo staff at the tail is left out of the group's end. For example a group 2..4 with staff
  // 4 a tempo staff ends at 3.
  if (j > index && (*(*score)->portees[j])->type == kTypePorteeTempo) return int16_t(j - 1);
  return j;
}

int16_t GetNbPorteesFusion(Portee** staff) {
  if (!staff || (*staff)->modeFusion == kFusionAucune) return 1;
  Partition** score = PartitionDePortee(staff);
  if (!score) return 1;
  int16_t n = (*score)->nbPortees;
  int16_t j = TeteFusion(score, (*staff)->index);
  int16_t tete = j;
  while (j < n - 1 && (*(*score)->portees[j])->fusionneAvecSuivante) j++;
  // Counts head to tail inclusive. Unlike the end index above, a tempo staff at the tail is
  // counted.
  return int16_t(j - tete + 1);
}

Portee** CvtPorteeEnPorteeMaitreDebutFusion(Partition** score, Portee** staff) {
  if (!score || !staff) return staff;
  Portee** tete = CvtPorteeEnPorteeDebutFusion(staff);
  if ((*tete)->modeFusion == kFusionMaitre || GetPorteeIndex(score, (*tete)->index) != tete) return tete;
  // The master is looked for inside the group only: a master further down
  // belongs to another group.
  int16_t fin = int16_t((*tete)->index + GetNbPorteesFusion(tete) - 1);
  // Searches the group's own slots after the head; if none is a master, the head is returned.
  for (int16_t j = int16_t((*tete)->index + 1); j <= fin && j < (*score)->nbPortees; j++)
    if ((*(*score)->portees[j])->modeFusion == kFusionMaitre) return (*score)->portees[j];
  return tete;
}

// ---------------------------------------------------------------- questions

uint32_t CalculeDureePortee(Portee** staff, int16_t exact) {
  if (!staff) return 0;
  if ((*staff)->type == kTypePorteePisteNumerique)
    return uint32_t(CvtPosPisteEnTempsEcrit((*staff)->partition, GetSampleRatePisteNumerique(staff),
                                            GetLengthPisteNumerique(staff)));
  if ((*staff)->nbNotes <= 0 || !(*staff)->notes) return 0;
  // A cache answers only when positive; a cached 0 always leads to a new walk.
  if (!exact && (*staff)->dureeCache > 0) return uint32_t((*staff)->dureeCache);
  if (exact && (*staff)->dureeJoueeCache > 0) return uint32_t((*staff)->dureeJoueeCache);
  int32_t n = (*staff)->nbNotes;
  int32_t cap = GetHandleSize((*staff)->notes) / int32_t(sizeof(Signe));
  if (n > cap) n = cap;
  // The records' starts are those of the walk that ends where the array ends
  // (CvtIndexNoteEnTemps(staff, n)); the length is the latest end among them,
  // which in exact mode may fall before the array's end. The walk goes on
  // from the notes already summed; it keeps its place one note before the
  // end, where the next note is appended (a change at an index drops the
  // place only when it lies past the index).
  Portee* p = *staff;
  int32_t i = p->dureeNotesVues;
  // A stored position outside 0..n, as left after notes were removed, restarts the walk from the
  // first note.
  if (i < 0 || i > n) i = p->dureeNotesVues = 0;
  int64_t debut = i > 0 ? p->dureeDebutSuite : 0;
  int64_t finEcrite = i > 0 ? p->dureeFinVues[0] : 0;
  int64_t finJouee = i > 0 ? p->dureeFinVues[1] : 0;
  const Signe* s = reinterpret_cast<const Signe*>(*p->notes);
  for (; i < n; i++) {
    if (i == n - 1) {
      p->dureeNotesVues = i;
      p->dureeDebutSuite = debut;
      p->dureeFinVues[0] = finEcrite;
      p->dureeFinVues[1] = finJouee;
    }
    const int64_t d = s[i].duree;
    // Rests play their full length; notes are scaled by their played percentage in 64 bits. For
    // example with A 480 (chord continues), B 480 and C 960 at 90%, the starts are 0, 0 and 480.
    // The written length is 1440, the exact one 480 + 864 = 1344.
    const int64_t joue = s[i].kind >= 0 ? d * s[i].pourcentJoue / 100 : d;
    if (debut + d > finEcrite) finEcrite = debut + d;
    if (debut + joue > finJouee) finJouee = debut + joue;
    if (!(s[i].flags & kSigneAccordSuite)) debut += s[i].duree;
  }
  int64_t fin = exact ? finJouee : finEcrite;
  // Clamped to 0..INT32_MAX so the 32-bit cache and the unsigned result keep the value.
  if (fin > INT32_MAX) fin = INT32_MAX;
  if (fin < 0) fin = 0;
  // Each length in its own cache: an exact length is answered only to a
  // caller asking for it.
  if (exact) (*staff)->dureeJoueeCache = int32_t(fin);
  else (*staff)->dureeCache = int32_t(fin);
  return uint32_t(fin);
}

bool IsPorteeVisible(Partition** score, int16_t index) {
  Portee** staff = GetPorteeIndex(score, index);
  // A staff that is not displayed is never visible.
  if (!staff || !(*staff)->affichee) return false;
  // In ribbon screen mode without ribbon views, the page-hiding flag is ignored.
  if (GetModeEcran(score) == kModeEcranRuban && !IsVuesEnModeRuban()) return true;
  return (*staff)->cacheeModePage == 0;
}

int16_t GetVraieHauteurFnTranspositeur(Partition** score, Portee** staff, int16_t pitch) {
  // A negative pitch, or an instrument index the table does not cover, gives the pitch back
  // unchanged; otherwise the instrument's transposition is added.
  if (pitch < 0 || !score || !staff) return pitch;
  int16_t i = (*staff)->instrument;
  if (i < 0 || i >= (*score)->nbInstruments || !(*score)->instruments ||
      Size(i + 1) * Size(sizeof(Instrument)) > GetHandleSize((*score)->instruments))
    return pitch;
  return int16_t(pitch + reinterpret_cast<Instrument*>(*(*score)->instruments)[i].transposition);
}

void SetNomPortee(Portee** staff, const char* text) {
  // A null text stores an empty name; the copy is bounded by the field's size.
  if (staff) strnzcpy((*staff)->aspect.nom, text ? text : "", sizeof(*staff)->aspect.nom);
}

void SetNomAbregePortee(Portee** staff, const char* text) {
  if (staff) strnzcpy((*staff)->aspect.nomAbrege, text ? text : "", sizeof(*staff)->aspect.nomAbrege);
}

Portee** PorteeSuivante(Portee** staff) {
  if (!staff) return nullptr;
  // Yields null after the last staff, or when the staff has no score.
  return GetPorteeIndex((*staff)->partition, int16_t((*staff)->index + 1));
}

// The score is not consulted; the stored index is returned, which CreeIndexPortees keeps equal to
// the staff's slot.
int16_t RechercheIndexPortee(Partition**, Portee** staff) { return staff ? (*staff)->index : int16_t(-1); }

void InitChantConfigPortee(Portee** staff) {
  // Acts only on Lyrastel staves that have no voice parameters yet; chantConfig1 is set even if
  // the allocation that follows fails.
  if (!staff || !IsPorteeLyrastel(staff) || (*staff)->voixParam) return;
  (*staff)->chantConfig1 = 1;
  Handle h = NewHandleClear(kTailleVoixParam);
  if (!h) return;
  (*staff)->voixParam = h;
  SetDefautVoixParam(reinterpret_cast<VoixParam*>(*h));
  // The singing product is never present in the plug-in; with it the preset
  // is read from the voices folder, made current around the call.
  if ((*staff)->type == kTypePorteeGregorien && IsLyrastel())
    DoChargeExpressionVoix(":Classical:Gregorian.prv", reinterpret_cast<VoixParam*>(*(*staff)->voixParam));
  (*staff)->chantConfig2 = 1;
}

bool IsTypePorteeTablature(Portee** staff) { return staff && (*staff)->type == kTypePorteeTablature; }

// A tablature staff counts only while it also displays standard notation.
bool IsTypePorteeNotationStandard(Portee** staff) {
  if (!staff) return false;
  switch ((*staff)->type) {
    case kTypePorteeStandard:
    case kTypePorteeBatterieStd:
    case kTypePorteeGregorien: return true;
    case kTypePorteeTablature: {
      Tablature** t = GetTablature(staff);
      return t && ((*t)->flagsAffichage & kTablatureAfficheNotation);
    }
    default: return false;
  }
}

// Unlike the notation test above, any tablature counts here, whatever its display flags.
bool IsTypePorteeContientNote(const Portee* const* staff) {
  if (!staff) return false;
  uint32_t t = (*staff)->type;
  return t == kTypePorteeStandard || t == kTypePorteeTablature || t == kTypePorteeBatterieStd ||
         t == kTypePorteeGregorien;
}

// The drum standard type is left out, unlike in the two tests above; the clef test below uses the
// same set.
bool IsTypePorteeChangeTonalite(Portee** staff) {
  if (!staff) return false;
  uint32_t t = (*staff)->type;
  return t == kTypePorteeStandard || t == kTypePorteeTablature || t == kTypePorteeGregorien;
}

bool IsTypePorteeChangeClef(Portee** staff) { return IsTypePorteeChangeTonalite(staff); }

// Marks the staff for chant calculation, clears its calculated flag and flags a staff change.
void LyrastelPorteeACalculer(Portee** staff) {
  if (!staff) return;
  (*staff)->chantACalculer = 1;
  (*staff)->chantCalcule = 0;
  FixePorteeModifiee();
}

// Marks every chanted staff and reports whether at least one was marked.
bool LyrastelPartitionACalculer(Partition** score) {
  if (!score) return false;
  bool marque = false;
  for (int16_t i = 0; i < (*score)->nbPortees; i++) {
    Portee** staff = (*score)->portees[i];
    if (!staff || !(*staff)->chante) continue;
    LyrastelPorteeACalculer(staff);
    marque = true;
  }
  return marque;
}
