#include "import/MusicXML.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "import/XMLBrowser.h"
#include "import/XMLDirections.h"
#include "import/XMLHarmonies.h"
#include "import/XMLLyrics.h"
#include "import/XMLMusicFrame.h"
#include "import/XMLNotations.h"
#include "import/XMLNotes.h"
#include "import/XMLPagination.h"
#include "import/XMLPileNotes.h"
#include "import/XMLPortees.h"
#include "layout/Justification.h"
#include "layout/ServicesMiseEnPage.h"
#include "layout/Zorodava.h"
#include "model/Document.h"
#include "model/ParamEffet.h"
#include "model/Partition.h"
#include "model/PreservePositions.h"
#include "model/QRVPOBJ.h"
#include "model/Signe.h"
#include "model/TabEltMesure.h"
#include "notation/AjusteCoules.h"
#include "platform/DateTime.h"
#include "platform/EtatFil.h"
#include "platform/Memory.h"
#include "sound/BaseSons.h"
#include "stafftypes/PorteeQuarvel.h"
#include "system/BudgetRequete.h"
#include "system/ContexteRequete.h"
#include "system/Dossiers.h"
#include "system/PortLayer.h"
#include "system/Preferences.h"
#include "system/QrvFiles.h"
#include "system/Reporters.h"

namespace {

// ---------------------------------------------------------------------------
// Settings forced for the length of an import

constexpr int kMaxReglages = 8;
namespace {

// What this unit keeps from one call to the next, on each thread.
struct EtatUnite {
  // Why the last import built no score, for the request driver's message.
  char raisonEchecXML[kXMLErrTextSize];
  XMLReglageImport gReglages[kMaxReglages];
  int gNbReglages = 0;
};

EtatUnite& etatUnite() { return BlocFil<EtatUnite>(); }

}  // namespace

struct EtatReglages {
  CGrafPtr port;
  uint8_t preserveObjets;
  int n;
  intptr_t sauve[kMaxReglages];
};

void ForceReglages(EtatReglages* etat) {
  auto& etatU = etatUnite();
  // Measuring while importing draws nothing: it happens in the scratch port.
  etat->port = SetPortTemporaire();
  // Notes are added in bulk: nothing to re-anchor while the score is built.
  etat->preserveObjets = GetIsPreserveObjects();
  SetIsPreserveObjects(0);
  etat->n = etatU.gNbReglages;
  for (int i = 0; i < etat->n; i++) {
    etat->sauve[i] = etatU.gReglages[i].sauve();
    etatU.gReglages[i].force();
  }
}

void RestaureReglages(const EtatReglages* etat) {
  for (int i = etat->n - 1; i >= 0; i--) etatUnite().gReglages[i].restaure(etat->sauve[i]);
  SetIsPreserveObjects(etat->preserveObjets);
  RozoSetPortOffscreen(etat->port);
}

// ---------------------------------------------------------------------------
// Steps on the document and its score. Those whose services are not built
// yet (instrument samples and metronome, screen mode, bar count, bar lines and
// repeats, arpeggios, instrument volume, pan and ids, slurs, dynamics, text
// passages, the page-count scale search) are empty steps.

// A fresh start for the imported score: no hidden staves, dated now, no
// current view, no titles; a current score at tempo 80. False when no score
// can be made.
bool PrepareDocument(Document* doc) {
  doc->porteesCachees = 0;
  uint32_t now = 0;
  GetDateTime(&now);
  for (int i = 0; i < 3; i++) doc->dates[i] = now;
  doc->indexVueCourante = -1;
  for (StrTitre& t : doc->titres) t.texte[0] = 0;
  if (!doc->partitionCourante && !CreePartitionVide(doc)) return false;
  // The instruments' sample data is released and the metronome instruments
  // are added here once instruments can hold them; then screen mode 0.
  (*doc->partitionCourante)->tempo = 80;
  return true;
}

// The score's keyed collection, created when the score has none.
Collection CollectionPartition(Document* doc) {
  Partition** score = doc->partitionCourante;
  if (!score) return nullptr;
  if (!(*score)->collections[0]) (*score)->collections[0] = NewCollection();
  return (*score)->collections[0];
}

// SEAM(import): bar count, bar lines and repeats after the skeleton-only path.
void TermineSquelette(Document*) {}

// The arpeggios of every staff, in staff order.
void RecalculeArpeges(Document* doc) {
  Partition** score = doc->partitionCourante;
  for (int16_t s = 0; s < (*score)->nbPortees; s++) RecalculeArpeggio((*score)->portees[s]);
}

// The bar count and the bars' start times after the notes pass. The spacing
// stays owed: what runs before the bar widths are set (lyrics, dynamics and
// directions finished, their clearances) asks times alone, and the width
// pass makes the columns again anyway.
void RecalculeApresNotes(Document* doc) {
  Partition** score = doc->partitionCourante;
  SetTabEltMesureModifie(score, kTabEltTout);
  // The pages are laid out once the bars have their widths.
  TabEltDiffere differee(score, kTabEltMarges);
  // "MusicXML: Adjusting bars."
  UpdateTabEltMesure(score, kTabEltTemps);
}

// After the finishing passes: instrument volume and pan to their staves, bar
// lines and repeats put in shape, instrument ids converted.
void TermineStaves(Document*) {}

// The most the page-count search shrinks a file's music: no more than the
// eye can tell.
constexpr float kRetrecissementPages = 0.985f;

// Ruler on, second page setup = first; then slurs, dynamics and text
// passages, and when asked the scale search for the page count the file asks
// for (reserved pages + 1 + new-page marks), when that is at least 2 and
// below the count laid out, within 1.5 % of the file's scale.
void TermineMiseEnPage(Document* doc, uint8_t refitPages) {
  doc->regle = 1;
  doc->misesEnPage[1] = doc->misesEnPage[0];
  const int16_t cible = XMLNombrePagesDemandees(doc);
  // A file of a thousand new-page marks or more is laid out as it asks: the
  // search for a count held at the bound would only cost layouts.
  if (!refitPages || cible < 2 || cible >= kMaxPagesDemandees) return;
  // Each step of the search lays the whole score out: a request out of time
  // keeps the file's scale rather than run it.
  if (DelaiRequeteDepasse()) return;
  Partition** score = doc->partitionCourante;
  const int16_t auNaturel = CombienDePages(score);
  if (auNaturel <= cible) return;
  // The file's staff size comes first: its page count is held by shrinking
  // the music a little at most. When even that leaves more pages, the music
  // keeps the file's size and its page breaks, and the systems that do not
  // fit move on to further pages; nor do the staves grow to fill pages.
  MiseEnPage* setup = &doc->misesEnPage[0];
  const float echelle = setup->echelle;
  DisposeMiseEnPagePartition(score);
  SetTabEltMesureModifie(score, kTabEltMarges);
  setup->echelle = echelle * kRetrecissementPages;
  const int16_t auPlusPetit = CombienDePages(score);
  if (auPlusPetit <= cible) {
    std::vector<uint8_t> sauts;
    Handle ruban = (*score)->tabEltMesure[0];
    for (int32_t b = 0, n = GetNbLignesTabElt(ruban); b < n; b++) sauts.push_back(GetLignesTabElt(ruban)[b].sautPage);
    RecalculeEchellePourNombreDePage(doc, 0, setup, cible);
    if (setup->echelle >= echelle * kRetrecissementPages && setup->echelle <= echelle) return;
    ruban = (*score)->tabEltMesure[0];
    for (int32_t b = 0, n = std::min<int32_t>(GetNbLignesTabElt(ruban), int32_t(sauts.size())); b < n; b++)
      GetLignesTabElt(ruban)[b].sautPage = sauts[size_t(b)];
  }
  DisposeMiseEnPagePartition(score);
  SetTabEltMesureModifie(score, kTabEltMarges);
  setup->echelle = echelle;
}

// Frees everything an import keeps in process globals.
void LibereEtatImport(XMLRootElt** tree, Handle* barNumbers) {
  XMLBrowserDispose(*tree);
  *tree = nullptr;
  if (*barNumbers) DisposeHandle(*barNumbers);
  *barNumbers = nullptr;
  XMLDisposeInstrumentReg();
  XMLDisposePorteeReg();
  XMLDisposeJumpDict();
  // Hairpins and octave shifts left open point into the freed tree.
  XMLDisposeNoteStacks();
  XMLOublieCoulesLibres();
  XMLOublieLignesDirections();
  XMLOublieOndes();
  XMLDisposeHarmonies();
  XMLClearPagination(nullptr);
  XMLGetTaillesTextesDefaut(nullptr);
}

// Why a well-formed document is not a score to import: its root is neither
// form of score (an HTML page, a zipped score's container saved alone), or
// it holds no part; null when it is one. An opus (a list of scores) is read
// as it always was.
const char* PasUnePartition(XMLRootElt* tree, char* texte, size_t taille) {
  const XMLElt* racine = nullptr;
  for (int32_t i = 0; i < tree->head.nbChildren && !racine; i++) {
    const XMLElt* e = tree->head.children[i];
    if (XMLNameIs(e->name, "score-partwise") || XMLNameIs(e->name, "score-timewise") || XMLNameIs(e->name, "opus"))
      racine = e;
  }
  if (!racine) {
    const char* nom = tree->head.nbChildren > 0 ? tree->head.children[tree->head.nbChildren - 1]->name : "";
    std::snprintf(texte, taille, "not a score: the document's root element is <%.40s>", nom);
    return texte;
  }
  if (XMLNameIs(racine->name, "opus")) return nullptr;
  int32_t n = 0;
  XMLDisposeElts(XMLGetElts(tree, "@part", &n));
  if (n > 0) return nullptr;
  std::snprintf(texte, taille, "the score holds no part");
  return texte;
}

uint8_t Etapes(Document* doc, Handle text, uint8_t refitPages, uint8_t skeletonOnly) {
  auto& etatU = etatUnite();
  if (!PrepareDocument(doc)) return 0;
  XMLDisposeHarmonies();
  XMLOublieCoulesLibres();
  XMLOublieLignesDirections();
  XMLOublieOndes();

  // "Browsing MusicXML tree."
  char err[512] = {};
  XMLRootElt* tree = BrowseXMLFile(text, text ? nullptr : GetCurrentOpenFile(), err, 1);
  if (!tree) {
    if (err[0]) {
      Collapse("%s", err);
      // A parser message longer than the reason's room is cut there.
      if (std::snprintf(etatU.raisonEchecXML, sizeof etatU.raisonEchecXML, "%s", err) < 0) etatU.raisonEchecXML[0] = 0;
    }
    return 0;
  }
  char pasUnePartition[128];
  if (const char* raison = PasUnePartition(tree, pasUnePartition, sizeof pasUnePartition)) {
    Collapse("%s", raison);
    std::snprintf(etatU.raisonEchecXML, sizeof etatU.raisonEchecXML, "%s", raison);
    XMLBrowserDispose(tree);
    return 0;
  }

  XMLClearAppearance();
  XMLClearPagination(doc);
  XMLGetInfos(tree, doc);
  XMLGetScaling(tree);
  XMLGetTaillesTextesDefaut(tree);
  Handle names = XMLCreePortees(tree, doc);
  if (!names) {
    LibereEtatImport(&tree, &names);
    return 0;
  }

  // "MusicXML: Processing skeleton." or the complete import.
  if (!XMLCreateMusicFrame(tree, doc, names)) {
    LibereEtatImport(&tree, &names);
    return 0;
  }
  if (!skeletonOnly) {
    // "MusicXML: Adding notes and lyrics."
    XMLAddNotes(tree, doc, names);
    XMLPropagateSemitoneShift(doc);
    // Each staff's voice of its part: the same voice on each staff of a part
    // is one voice crossing between them; its home is where it writes most.
    std::vector<VoixPortee> voix;
    if (Partition** score = doc->partitionCourante) {
      voix.assign(size_t(std::max<int16_t>(0, (*score)->nbPortees)), VoixPortee{});
      std::vector<int32_t> ecrits(voix.size(), 0);
      const auto indexDe = [&](const XMLPorteeReg* e) {
        return e->staff && (*e->staff)->index >= 0 && size_t((*e->staff)->index) < voix.size()
                   ? int32_t((*e->staff)->index)
                   : -1;
      };
      int32_t id = 0;
      for (XMLPorteeReg* e = XMLGetFirstPorteeReg(); e; e = e->suivant, id++) {
        const int32_t i = indexDe(e);
        if (i < 0) continue;
        int32_t meme = id;
        for (XMLPorteeReg* f = XMLGetFirstPorteeReg(); f != e; f = f->suivant)
          if (f->partie == e->partie && f->voix == e->voix && f->instrument == e->instrument && indexDe(f) >= 0) {
            meme = voix[size_t(indexDe(f))].voix;
            break;
          }
        voix[size_t(i)].voix = meme;
        voix[size_t(i)].numero = int32_t(std::min<uint32_t>(e->voix, INT32_MAX));
        int32_t n = 0;
        const Signe* s = GetSignesPortee(e->staff, &n);
        for (int32_t k = 0; s && k < n; k++)
          ecrits[size_t(i)] += s[k].kind >= 0 || (s[k].kind == kSigneSilence && !(s[k].flags & kSigneCache)) ? 1 : 0;
      }
      for (size_t i = 0; i < voix.size(); i++) {
        size_t meilleur = i;
        for (size_t j = 0; j < voix.size(); j++)
          if (voix[i].voix >= 0 && voix[j].voix == voix[i].voix && ecrits[j] > ecrits[meilleur]) meilleur = j;
        voix[i].domicile = voix[i].voix >= 0 && meilleur == i;
      }
    }
    FixeSensQueuesAutomatiquesPartition(doc->partitionCourante, kSigneBit7, &voix);
    XMLPlaceCoulesLibres(doc->partitionCourante);
    XMLAppliqueOndes(doc->partitionCourante);
    XMLAppliqueLignesDirections(doc->partitionCourante);
  }
  XMLFixeGroupesSilences(doc->partitionCourante, names);
  XMLBrowserDispose(tree);
  tree = nullptr;
  if (!skeletonOnly) RecalculeArpeges(doc);
  XMLStockeNumerosMesure(CollectionPartition(doc), names);
  DisposeHandle(names);
  names = nullptr;
  XMLDisposeInstrumentReg();
  XMLDisposePorteeReg();

  if (skeletonOnly) {
    TermineSquelette(doc);
    XMLDisposeHarmonies();
    XMLDisposeJumpDict();
    XMLDisposeNoteStacks();
    return 1;
  }

  RecalculeApresNotes(doc);
  const bool largeursDonnees = XMLLargeursMesuresDonnees();
  XMLClearPagination(nullptr);
  // "MusicXML: Processing lyrics." "MusicXML: Processing dynamics."
  XMLFinalizeLyrics(doc);
  XMLFinalizeDynamics(doc);
  XMLDegageDirections(doc);
  XMLFinalizeAppearance(doc);
  TermineStaves(doc);
  // Out of time (the notes pass stopped), the request fails: the score is
  // not worth the passes that only shape it.
  const bool aTemps = !DelaiRequeteDepasse();
  if (aTemps) XMLLargeursMesuresDepuisNotes(doc, largeursDonnees);
  XMLDisposeJumpDict();
  // Standard sound ids, once a sound base is there (never in a preview).
  ConvertitIdInstrumentsApresChargement(doc, 0, 0);

  if (aTemps) {
    XMLPaginationRecalculeLargeurObjetsTexte(doc);
    XMLPaginationRecalculeLargeurDiagrammes(doc);
  }
  // "MusicXML: Adjusting slurs." Marks and slurs are shaped on one layout.
  if (aTemps) {
    ReglagesCalculCoules reglages(doc->partitionCourante, nullptr);
    // Slurs and marks ask their notes' x again and again: each bar's onsets
    // are walked once.
    OnsetsMesuresRetenus onsets;
    XMLAjusteMarks(doc->partitionCourante);
    AjusteCoulesPartition(doc->partitionCourante);
    XMLDegageMarquesDeLeurLargeur(doc->partitionCourante);
    XMLDegageMotsDesCoules(doc->partitionCourante);
    XMLEmpileMarques(doc->partitionCourante);
  }
  // "MusicXML: Adjusting dynamics." "MusicXML: Computing document scale."
  TermineMiseEnPage(doc, refitPages);
  return 1;
}

}  // namespace

const char* GetRaisonEchecXML() { return etatUnite().raisonEchecXML; }

void XMLErr(const char*, ...) {}

uint8_t ChargeMusiqueXML(Document* doc, Handle text, uint8_t refitPages, uint8_t skeletonOnly) {
  etatUnite().raisonEchecXML[0] = 0;
  if (!doc) return 0;
  // Everything the import forces goes back on every exit: a failed import
  // must not leave the next request with the import's settings.
  EtatReglages etat;
  ForceReglages(&etat);
  // The import shapes the slurs it loads, whatever the user's preference.
  const uint8_t formeAuto = Requete().pref.formeAutoCoules;
  Requete().pref.formeAutoCoules = 1;
  uint8_t ok = Etapes(doc, text, refitPages, skeletonOnly);
  // The file's default text sizes and verse names are this import's alone:
  // whatever reads texts next starts from the defaults.
  XMLGetTaillesTextesDefaut(nullptr);
  Requete().pref.formeAutoCoules = formeAuto;
  RestaureReglages(&etat);
  return ok;
}

bool IsFichierXML(const char* path) { return cmp_extension(path, "xml") || cmp_extension(path, "musicxml"); }
bool IsFichierMXL(const char* path) { return cmp_extension(path, "mxl"); }
bool IsFichierXMLCompresse(const char* path) { return cmp_extension(path, "xmz"); }

void XMLSepareTransposition(int16_t shift, int16_t* octaves, int16_t* semitones) {
  int16_t o = 0;
  int32_t s = shift;
  if (s >= 12) {
    o = static_cast<int16_t>(s / 12);
    s %= 12;
  } else if (s < -11) {
    int32_t k = (-s) / 12;
    o = static_cast<int16_t>(-k);
    s += 12 * k;
  }
  *octaves = o;
  *semitones = static_cast<int16_t>(s);
}

// Needs the sung staves' voice parameters and instruments (score model).
void XMLPropagateSemitoneShift(Document*) {}

void XMLStockeNumerosMesure(Collection coll, Handle barNumbers) {
  if (!coll || !barNumbers) return;
  const int32_t n = GetHandleSize(barNumbers) / kTailleNumeroMesure;
  AddCollectionItems(coll, FourCC("bnum"), 0, n, kTailleNumeroMesure, *barNumbers);
}

bool XMLInstalleReglageImport(const XMLReglageImport& slot) {
  auto& etatU = etatUnite();
  if (!slot.sauve || !slot.force || !slot.restaure) return false;
  for (int i = 0; i < etatU.gNbReglages; i++)
    if (etatU.gReglages[i].sauve == slot.sauve && etatU.gReglages[i].force == slot.force &&
        etatU.gReglages[i].restaure == slot.restaure)
      return true;
  if (etatU.gNbReglages == kMaxReglages) return false;
  etatU.gReglages[etatU.gNbReglages++] = slot;
  return true;
}

void XMLRetireReglagesImport() { etatUnite().gNbReglages = 0; }
