// Loads every tune of ABC files into a score, as a preview would, and prints
// for each tune its title, staves, bars and notes. With no file named it reads
// the ABC examples a system may have installed with its ABC packages.
//   abcbars [FILE.abc ...]
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "import/ImportABC.h"
#include "layout/MiseEnPage.h"
#include "layout/ModesEcran.h"
#include "layout/ServicesMiseEnPage.h"
#include "model/Document.h"
#include "model/ModeAffichage.h"
#include "model/Partition.h"
#include "model/QRVPOBJ.h"
#include "model/Signe.h"
#include "model/TabEltMesure.h"
#include "model/Vues.h"
#include "system/Handles.h"

namespace {

// Searched only when no file is named. Errors go into an error code rather than exceptions, so a
// missing directory just adds no files.
const char* const kDossiersExemples[] = {"/usr/share/doc/abcm2ps/examples", "/usr/share/doc/abcmidi/examples"};

// 1 when the tune exists; its bars, staves and notes.
int ChargeTune(const std::string& octets, int16_t tune, std::string* titre, int* mesures, int* portees, int* notes) {
  // Each call builds a zeroed document of its own, so no tune sees another tune's score. The -1
  // indexes mark that there is no current score or view yet.
  Document* doc = reinterpret_cast<Document*>(NewPtrClear(Size(sizeof(Document))));
  doc->indexPartitionCourante = -1;
  doc->indexVueCourante = -1;
  Partition** score = CreePartitionVide(doc);
  CreePorteeVide(score, 0, 1, 1);
  FixeMiseEnPageStandardDocument(doc);
  SetModeEcran(score, kModeEcranRuban);
  // The result becomes this function's return value. Zero makes main stop asking the file for more
  // tunes.
  int r = ChargeMusiqueABCOctets(doc, reinterpret_cast<const uint8_t*>(octets.data()), octets.size(), tune, nullptr);
  // Loading may install a different current score, so the score is read again here rather than
  // kept from CreePartitionVide.
  score = doc->partitionCourante;
  UpdateTabEltMesure(score, kTabEltTemps);
  *mesures = GetNbMesuresTabEltRuban(score);
  *portees = (*score)->nbPortees;
  *notes = 0;
  // Signs with a negative kind are left out of the note count, summed over every staff.
  for (int16_t k = 0; k < (*score)->nbPortees; k++) {
    int32_t n;
    const Signe* s = GetSignesPortee((*score)->portees[k], &n);
    for (int32_t i = 0; i < n; i++) *notes += s[i].kind >= 0;
  }
  *titre = doc->titres[0].texte;
  // A carriage return inside the title becomes '/', so each tune's row stays on one tab-separated
  // line.
  for (char& c : *titre)
    if (c == '\r') c = '/';
  while (doc->nbPartitions > 0) SupprimePartition(doc, doc->partitions[doc->nbPartitions - 1]);
  // Scores are removed from the last one down before the views and the document itself are freed.
  DisposeVuesDocument(doc);
  DisposePtr(reinterpret_cast<Ptr>(doc));
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> fichiers;
  for (int i = 1; i < argc; i++) fichiers.push_back(argv[i]);
  if (fichiers.empty()) {
    for (const char* d : kDossiersExemples) {
      std::error_code ec;
      for (const auto& e : std::filesystem::directory_iterator(d, ec))
        if (e.path().extension() == ".abc") fichiers.push_back(e.path().string());
    }
    // Directory order is unspecified, so the list is sorted to make the output order the same from
    // run to run.
    std::sort(fichiers.begin(), fichiers.end());
  }
  if (fichiers.empty()) {
    std::printf("no ABC file to read\n");
    return 0;
  }
  for (const std::string& f : fichiers) {
    std::ifstream in(f, std::ios::binary);
    std::string octets((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int tunes = 0;
    // Tune indexes are tried from 0 up to the first one that fails to load, with at most 1000 per
    // file.
    for (int16_t t = 0; t < 1000; t++) {
      std::string titre;
      int mesures, portees, notes;
      if (!ChargeTune(octets, t, &titre, &mesures, &portees, &notes)) break;
      std::printf("%s\t%d\t%d bars\t%d staves\t%d notes\t%.40s\n", std::filesystem::path(f).filename().c_str(), t,
                  mesures, portees, notes, titre.c_str());
      tunes++;
    }
    // A file that cannot be read yields empty bytes, so it lands here and is still listed.
    if (!tunes) {
      std::printf("%s\t-\tno tune\n", std::filesystem::path(f).filename().c_str());
    }
  }
  return 0;
}
