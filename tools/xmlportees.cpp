// xmlportees [--skeleton | --notes] FILE...: imports MusicXML files (.xml,
// .musicxml or .mxl) as a preview would and prints what the parts became: each
// staff with its name, abbreviation, type, instrument, shown lines and merge
// flags, the part groups (braces), then the bars with their start, time
// signature and counting, the clef and key changes of every staff and the bar
// lines, repeats and endings. With --notes, then every staff's notes: start,
// pitch, duration, flags, tuplet, accidental, head, ties and slurs, beam links,
// grace notes and marks.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <strings.h>

#include "import/MXLContainer.h"
#include "import/MusicXML.h"
#include "layout/MiseEnPage.h"
#include "layout/ModesEcran.h"
#include "model/CvtTemps.h"
#include "model/Document.h"
#include "model/ModeAffichage.h"
#include "model/ParamEffet.h"
#include "model/PartGroups.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/QRVPOBJ.h"
#include "model/QrvLiaison.h"
#include "model/Ruptures.h"
#include "model/Signe.h"
#include "model/TabEltMesure.h"
#include "model/Tonalite.h"
#include "model/Vues.h"
#include "platform/Memory.h"
#include "sound/SINSTRUM.h"

namespace {

// Names indexed by staff type value, with "?" in the gaps; the caller checks type < 9 before
// indexing.
const char* const kTypes[] = {"standard", "?", "drums", "lyrics", "tempo", "?", "?", "tablature", "drums-std"};

// Names ending in .mxl in any case go to LoadMXL; any other file is read whole in 64 KiB chunks
// into a new handle, and null comes back when it cannot be opened.
Handle LitFichier(const char* path) {
  size_t len = std::strlen(path);
  if (len > 4 && strcasecmp(path + len - 4, ".mxl") == 0) return LoadMXL(path);
  FILE* f = std::fopen(path, "rb");
  if (!f) return nullptr;
  std::string bytes;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  std::fclose(f);
  Handle h = NewHandle(Size(bytes.size()));
  if (h) std::memcpy(*h, bytes.data(), bytes.size());
  return h;
}

// Only alterationTonique values 1 and 3 add # or b to the tonic, and any mode but 1 prints as
// minor; e.g. degreTonique 4, no alteration, mode 1 and one alteration of value 1 gives "G major
// (1#, 0b)".
std::string Cle(const Tonalite& k) {
  static const char* kSignes[] = {"", "#", "n", "b", "x", "bb"};
  std::string s = std::string(1, "CDEFGAB"[k.degreTonique % 7]);
  if (k.alterationTonique == 1 || k.alterationTonique == 3) s += kSignes[k.alterationTonique];
  s += k.mode == 1 ? " major" : " minor";
  int sharps = 0, flats = 0;
  for (uint8_t a : k.alterations) sharps += a == 1, flats += a == 3;
  char t[32];
  std::snprintf(t, sizeof t, " (%d#, %db)", sharps, flats);
  return s + t;
}

// F for kClefFa, C for kClefUt, G for any other type, then the signed line offset and 8va or 8vb
// by the octave shift's sign; F with offset 0 and no shift gives "F+0".
std::string NomClef(const Clef& c) {
  char t[48];
  std::snprintf(t, sizeof t, "%s%+d%s",
                c.type == kClefFa   ? "F"
                : c.type == kClefUt ? "C"
                                    : "G",
                c.decalageLigne, c.decalageOctave ? (c.decalageOctave > 0 ? " 8va" : " 8vb") : "");
  return t;
}

void Imprime(Document* doc) {
  Partition** score = doc->partitionCourante;
  std::printf("  titles: \"%s\" / \"%s\" / \"%s\"; tempo %d; reserved pages %d\n", doc->titres[0].texte,
              doc->titres[1].texte, doc->titres[2].texte, (*score)->tempo, doc->nbPagesReservees);
  std::printf("  %d staves\n", (*score)->nbPortees);
  for (int16_t i = 0; i < (*score)->nbPortees; i++) {
    const Portee* p = *(*score)->portees[i];
    int lignes = 0;
    // The shown lines are counted as the non-zero entries of afficheLigne.
    for (uint8_t a : p->aspect.afficheLigne) lignes += a != 0;
    const Instrument* in = GetInstrument(score, p->instrument);
    std::printf("  [%d] \"%s\" (\"%s\") %s, %d lines, instrument %d \"%s\" transp %d%s%s\n", i, p->aspect.nom,
                p->aspect.nomAbrege, p->type < 9 ? kTypes[p->type] : "?", lignes, p->instrument, in ? in->name : "",
                in ? in->transposition : 0, p->modeFusion ? " merged" : "", p->fusionneAvecSuivante ? " +next" : "");
  }
  // Setting XMLPORTEES_ENTREES in the environment adds each staff's key-table entries.
  if (std::getenv("XMLPORTEES_ENTREES"))
    for (int16_t i = 0; i < (*score)->nbPortees; i++) {
      int32_t n = 0;
      const EltTabTonalite* t = GetEltsTabTonalite((*score)->portees[i], &n);
      for (int32_t k = 0; k < n; k++)
        std::printf("    staff %d entry bar %u clef %u visible %u reminder %u\n", i, t[k].mesure, t[k].clef.type,
                    t[k].visible, t[k].rappel);
    }
  Handle g = (*score)->partGroups;
  // Group type 0 prints as a brace and any other value as a bracket.
  for (int16_t k = 0; k < GetNbPartGroups(g); k++) {
    const PartGroup& pg = reinterpret_cast<PartGroup*>(*g)[k];
    std::printf("  group %d: %s staves %d-%d \"%s\"\n", k, pg.type == 0 ? "brace" : "bracket", pg.premierePortee,
                pg.dernierePortee, pg.nom);
  }
  // Timing is refreshed before the bar rows are read, so debutTemps holds each bar's start.
  UpdateTabEltMesure(score, kTabEltTemps);
  const int32_t n = GetNbMesuresTabEltRuban(score);
  const TabEltMesure* rows = GetLignesTabElt(GetTabEltMesureRuban(score));
  std::printf("  %d bars\n", n);
  for (int32_t b = 0; b < n; b++) {
    const DivisionTemporelle& d = rows[b].division;
    std::printf("  bar %d at %u: %d/%d", b, rows[b].debutTemps, d.numerateur, d.denominateur);
    // The shown signature is printed only where staff 0 shows one; the second additive part
    // appears only when non-zero, so parts 3 and 2 over 8 print "3+2/8".
    if (CvtMesureEnVisible((*score)->portees[0], int16_t(b)) & kVisibleSignature)
      std::printf(" shows %d%s/%d%s", d.partieAdditive1,
                  d.partieAdditive2 ? ("+" + std::to_string(d.partieAdditive2)).c_str() : "", d.denominateurAdditif,
                  d.octet1 ? " symbol" : "");
    if (rows[b].nonComptee) std::printf(" not-counted");
    if (rows[b].etatDecoupeNote) std::printf(" split");
    for (int16_t s = 0; s < (*score)->nbPortees; s++) {
      Portee** st = (*score)->portees[s];
      // Clef and key are converted only when their visibility bits are set, so a bar lists only
      // what each staff shows there.
      const uint32_t v = CvtMesureEnVisible(st, int16_t(b));
      if (v & kVisibleClef) {
        Clef c;
        CvtMesureEnClef(st, int16_t(b), &c);
        std::printf(" [%d]clef %s", s, NomClef(c).c_str());
      }
      if (v & kVisibleArmure) {
        Tonalite k;
        CvtMesureEnTonalite(st, int16_t(b), &k);
        std::printf(" [%d]key %s", s, Cle(k).c_str());
      }
    }
    // Every break of the score is scanned for each bar and matched on its bar number; placement 3
    // prints as end and any other as start.
    for (int16_t r = 0; r < GetNbRuptures(score); r++) {
      const Rupture* ru = GetRupture(score, r);
      if (ru->mesure != b) continue;
      std::printf(" {type %u bar-line %u at %s \"%s\"", ru->type, ru->barre, ru->placement == 3 ? "end" : "start",
                  ru->texte);
      // The count is one more than nbPassages: nbPassages 1 prints x2.
      if (ru->nbPassages) std::printf(" x%u", ru->nbPassages + 1);
      std::string passes;
      for (int k = 0; k < kNbPassagesVolta; k++)
        if (ru->passagesVolta[k] && ru->type == kRuptureDebutVolta) passes += std::to_string(k + 1) + " ";
      if (!passes.empty()) std::printf(" passes %s", passes.c_str());
      std::printf("}");
    }
    std::printf("\n");
  }
}

std::string NomHauteur(int32_t kind) {
  // Negative kinds are rests, fillers or other signs; otherwise kind 60 gives "C4", since 60 % 12
  // = 0 and 60 / 12 - 1 = 4.
  if (kind < 0) return kind == kSigneSilence ? "rest" : kind == kSigneSilenceFantome ? "filler" : "sign";
  static const char* kNoms[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  return std::string(kNoms[kind % 12]) + std::to_string(kind / 12 - 1);
}

void ImprimeNotes(Document* doc) {
  Partition** score = doc->partitionCourante;
  for (int16_t p = 0; p < (*score)->nbPortees; p++) {
    Portee** staff = (*score)->portees[p];
    int32_t n = 0;
    // This first call only sets n; each record is then copied by value from a fresh call.
    GetSignesPortee(staff, &n);
    std::printf("  staff %d: %d records\n", p, n);
    for (int32_t i = 0; i < n; i++) {
      const Signe s = GetSignesPortee(staff, &n)[i];
      std::printf("    %4d t=%-7d %-6s dur %-6d flags %04x", i, CvtIndexNoteEnTemps(staff, i),
                  NomHauteur(s.kind).c_str(), s.duree, s.flags);
      if (s.motTuplet) std::printf(" tuplet %04x", s.motTuplet);
      if (s.alteration != kAlterationAucune) std::printf(" acc %u", s.alteration);
      if (s.formeTete) std::printf(" head %u", s.formeTete);
      if (s.taille != 100) std::printf(" size %u", s.taille);
      if (s.longueurQueue) std::printf(" stem %u", s.longueurQueue);
      if (s.decalageSilence) std::printf(" restpos %d", s.decalageSilence);
      // Without effect parameters, no link, beam, grace or mark fields are printed for the note.
      if (const ParamEffet* e = GetParamEffetNote(staff, &s)) {
        if (e->liaison.idSource) std::printf(" link> %u(staff %u)", e->liaison.idSource, e->liaison.porteeSource);
        if (e->liaison.idDest) std::printf(" >link %u", e->liaison.idDest);
        if (e->accroche.idSource) std::printf(" beam> %u", e->accroche.idSource);
        if (e->accroche.idDest) std::printf(" >beam %u", e->accroche.idDest);
        // Grace notes print in order up to the first unused slot, at most kNbGraceNotes.
        for (int g = 0; g < kNbGraceNotes && e->graces[g].utilise; g++)
          std::printf(" grace%s(%+d acc %u type %d%s)", e->graces[g].apres ? "-after" : "", e->graces[g].decalage,
                      e->graces[g].alteration, e->graces[g].decalageDuree, e->graces[g].accord ? " chord" : "");
        // These four fields are printed only when the first grace slot is used.
        if (e->graces[0].utilise)
          std::printf(" steal %u slur %u slash %u down %u", e->mot32, e->quatreOctets[1], e->quatreOctets[2],
                      e->quatreOctets[3]);
        for (int32_t m = 0; m < GetNbMarks(e->marks); m++) {
          const Mark& k = reinterpret_cast<const Mark*>(*e->marks)[m];
          std::printf(" mark %u", k.code);
          if (k.param1) std::printf("/flip");
        }
      }
      std::printf("\n");
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  uint8_t skeleton = 0;
  bool notes = false;
  int first = 1;
  // Only the first argument is checked for an option, so at most one of --skeleton and --notes
  // takes effect.
  if (argc > 1 && !std::strcmp(argv[1], "--skeleton")) skeleton = 1, first = 2;
  else if (argc > 1 && !std::strcmp(argv[1], "--notes")) notes = true, first = 2;
  if (first >= argc) {
    std::fprintf(stderr, "usage: xmlportees [--skeleton | --notes] FILE...\n");
    return 2;
  }
  // A file that cannot be read or imported sets status 1, but the remaining files are still
  // processed.
  int status = 0;
  for (int i = first; i < argc; i++) {
    Handle h = LitFichier(argv[i]);
    if (!h) {
      std::fprintf(stderr, "xmlportees: cannot read %s\n", argv[i]);
      status = 1;
      continue;
    }
    // Each file gets its own zeroed document with no current score or view, an empty score,
    // standard layout and ribbon screen mode before the import.
    Document* doc = reinterpret_cast<Document*>(NewPtrClear(Size(sizeof(Document))));
    doc->indexPartitionCourante = -1;
    doc->indexVueCourante = -1;
    CreePartitionVide(doc);
    FixeMiseEnPageStandardDocument(doc);
    SetModeEcran(doc->partitionCourante, kModeEcranRuban);
    std::printf("%s\n", argv[i]);
    if (ChargeMusiqueXML(doc, h, 0, skeleton)) {
      Imprime(doc);
      if (notes) ImprimeNotes(doc);
    } else {
      std::printf("  not imported: %s\n", GetRaisonEchecXML());
      status = 1;
    }
    DisposeHandle(h);
    while (doc->nbPartitions > 0) SupprimePartition(doc, doc->partitions[doc->nbPartitions - 1]);
    DisposeVuesDocument(doc);
    DisposePtr(reinterpret_cast<Ptr>(doc));
  }
  return status;
}
