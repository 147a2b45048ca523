// Prints the pagination of a document's current score as the preview lays it
// out: every page with its elements, every music system with its bars (start
// x, width, scale, multi-bar state and the starts pagination marked) and its
// staff entries. Lengths are pixels at 72 dpi of the scaled paper.
//   layout-dump [--scale S] [--pages N] FILE
// --scale lays the score out again at the first page setup's scale S;
// --pages searches the scale that gives N pages.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "layout/Justification.h"
#include "layout/MiseEnPage.h"
#include "model/Document.h"
#include "model/DonneesMiseEnPage.h"
#include "model/DonneesTablature.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/TabEltMesure.h"
#include "platform/Memory.h"
#include "plugin/PiloteRequete.h"
#include "text/Fontes.h"
#include "text/UTFText.h"

namespace {

// Element kinds that are not listed print as "other".
const char* NomElement(uint32_t kind) {
  switch (kind) {
    case kSystemeMusique: return "system";
    case kSystemeTitre: return "title";
    case kSystemeCompositeur: return "composer";
    case kSystemeRemarques: return "remarks";
    case kSystemePageParoles: return "lyric page";
    case kSystemeEnTete: return "header";
    case kSystemeBasDePage: return "footer";
    case kSystemeObjetLibre: return "free object";
    default: return "other";
  }
}

void Cadre(const Rect& r) { std::printf("(%d,%d)-(%d,%d)", r.left, r.top, r.right, r.bottom); }

// Only the values 1 to 3 print a word. Zero and any other value print nothing.
const char* Etat(uint32_t mot) {
  switch (mot) {
    case 1: return " grouped";
    case 2: return " multi-rest";
    case 3: return " multi-repeat";
    default: return "";
  }
}

// premiereMesure is zero-based and finMesure is an exclusive end, both printed one-based. For
// example, 4 and 8 print "bars 5-8" and rows for bars 5 to 8.
void DumpSysteme(Partition** score, const ::Systeme& s) {
  std::printf(" bars %d-%d%s%s\n", s.premiereMesure + 1, s.finMesure, s.premierSystemePage ? " first-on-page" : "",
              s.dernierSystemePartition ? " last" : "");
  // Reads table 3 of the score's bar tables. The loop also stops at that table's row count, so a
  // system reaching past it prints fewer rows.
  Handle table = (*score)->tabEltMesure[3];
  const int32_t n = GetNbLignesTabElt(table);
  for (int32_t b = s.premiereMesure; b < s.finMesure && b < n; b++) {
    const TabEltMesure& r = GetLignesTabElt(table)[b];
    std::printf("      bar %4d  x %5d  width %4d  header %3d  scale %4u%s%s%s", b + 1, r.debutX, r.largeurTotale,
                r.largeurEntete, unsigned(r.echelle), r.marquePagination ? " line-start" : "",
                r.debutPage ? " page-start" : "", Etat(r.motPagination));
    if (r.largeurRappelFinSysteme) std::printf(" courtesy-before %d", r.largeurRappelFinSysteme);
    std::printf("\n");
  }
  // The entry count comes from the handle's byte size. A null handle gives zero entries.
  const int32_t m = s.portees ? GetHandleSize(s.portees) / int32_t(sizeof(PorteeSysteme)) : 0;
  for (int32_t k = 0; k < m; k++) {
    const PorteeSysteme& e = reinterpret_cast<const PorteeSysteme*>(*s.portees)[k];
    // An index beyond the score's staves gives a null staff, printed as "?" with no base or string
    // line.
    Portee** staff = e.indexPortee < (*score)->nbPortees ? (*score)->portees[e.indexPortee] : nullptr;
    std::printf("      staff %2u  height %3u  ", unsigned(e.indexPortee) + 1, unsigned(e.hauteurLigne));
    Cadre(e.rectMiseEnPage);
    if (staff) {
      std::printf("  base %d (line %u)", (*staff)->decalageLigneBasBaseRuban, unsigned(e.espaceB));
      if ((*staff)->tablature)
        std::printf("  strings at %d", reinterpret_cast<const Tablature*>(*(*staff)->tablature)->ligneBase);
    }
    std::printf("%s%s  %s\n", e.ligneVide ? " empty-line" : "", e.partageLigneSuivante ? " merged-with-next" : "",
                staff ? (*staff)->aspect.nom : "?");
  }
}

}  // namespace

int main(int argc, char** argv) {
  float echelle = 0.0f;
  int pages = 0;
  const char* fichier = nullptr;
  for (int i = 1; i < argc; i++) {
    // A flag with no value after it falls through to the '-' test and ends in the usage message.
    if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc) echelle = std::strtof(argv[++i], nullptr);
    else if (std::strcmp(argv[i], "--pages") == 0 && i + 1 < argc) pages = std::atoi(argv[++i]);
    else if (argv[i][0] == '-' || fichier) {
      std::fprintf(stderr, "usage: layout-dump [--scale S] [--pages N] FILE\n");
      return 2;
    } else {
      fichier = argv[i];
    }
  }
  if (!fichier) {
    std::fprintf(stderr, "usage: layout-dump [--scale S] [--pages N] FILE\n");
    return 2;
  }
  // The music font the previews measure with: without it every sign has
  // other widths and the bars break elsewhere.
  SetUnicodeApplication(1);
  // A missing font is only reported. The layout still runs, with the widths that come out without
  // it.
  if (!ActiveFonteVellari(TAMREL_RESOURCES "/SVELLARI.TTF"))
    std::fprintf(stderr, "layout-dump: no music font at %s\n", TAMREL_RESOURCES "/SVELLARI.TTF");
  Rect cadre{};
  uint16_t nbPages = 0;
  Document* doc = LoadDocument(fichier, &cadre, &nbPages, nullptr);
  // A document that loaded but has no current score is still freed before exiting with status 1.
  if (!doc || !doc->partitionCourante) {
    std::fprintf(stderr, "layout-dump: %s: no score (%s)\n", fichier, GetRaisonEchecChargement());
    if (doc) DisposeDocument(doc);
    return 1;
  }
  Partition** score = doc->partitionCourante;
  MiseEnPage* setup = &doc->misesEnPage[0];
  if (echelle > 0.0f) {
    setup->echelle = echelle;
    // Marking the margins table as modified is what makes the new scale be laid out again.
    SetTabEltMesureModifie(score, kTabEltMarges);
  }
  // Runs after any --scale change, working on the same first page setup.
  if (pages > 0) RecalculeEchellePourNombreDePage(doc, 0, setup, int16_t(pages));
  const int16_t n = CombienDePages(score);
  std::printf("%s: %d pages, scale %.4f, %d staves, %d bars\n", fichier, n, double(setup->echelle), (*score)->nbPortees,
              GetNbMesuresTabEltRuban(score));
  for (int32_t p = 0; p < n; p++) {
    const Page& page = reinterpret_cast<const Page*>(*(*score)->pages)[p];
    std::printf("page %d  ", p + 1);
    // rectPage's fields are narrowed to int16_t to fit Cadre's Rect.
    Cadre(Rect{int16_t(page.rectPage.top), int16_t(page.rectPage.left), int16_t(page.rectPage.bottom),
               int16_t(page.rectPage.right)});
    std::printf("\n");
    // As for staff entries, the system count is the handle's byte size over the record size, zero
    // when the handle is null.
    const int32_t m = page.systemes ? GetHandleSize(page.systemes) / int32_t(sizeof(::Systeme)) : 0;
    for (int32_t i = 0; i < m; i++) {
      const ::Systeme& s = reinterpret_cast<const ::Systeme*>(*page.systemes)[i];
      std::printf("  %s ", NomElement(s.type));
      Cadre(s.rectMiseEnPage);
      if (s.type == kSystemeMusique) DumpSysteme(score, s);
      else std::printf("\n");
    }
  }
  DisposeDocument(doc);
  return 0;
}
