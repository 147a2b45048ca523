// Lyrics kept across a structural edit: the save and restore around an edit
// (here an empty one) on a staff with four verses in every bar; and the
// import's last lyric pass, which reads the syllable under every note of
// every verse.
#include <benchmark/benchmark.h>

#include <optional>

#include "import/XMLLyrics.h"
#include "layout/Zoom.h"
#include "model/Document.h"
#include "model/ModelFixtures.h"
#include "model/PreservePositions.h"
#include "model/QrvText.h"
#include "model/TabEltMesure.h"
#include "stafftypes/PorteeKaraoke.h"
#include "system/PortLayer.h"

namespace {

// One staff of MESURES bars, four notes a bar, a lyric cell on every bar for
// each of VERSETS verses; LIGNES, when above 0, the lyric lines shown.
Document* PartitionAvecParoles(int32_t mesures, int16_t versets, int16_t lignes, const char* texte, Partition**& score,
                               Portee**& staff) {
  Document* doc = NouveauDocument();
  score = NewPartition(doc);
  doc->partitionCourante = score;
  AddEltTabEltMesureRuban(score, mesures);
  (*score)->nbMesures = int16_t(mesures);
  UpdateTabEltMesure(score, kTabEltTout);
  NewPortee(score, kTypePorteeStandard);
  staff = (*score)->portees[0];
  (*staff)->ligneParolesAffichee = 1;
  (*staff)->lignesTexte[0].hauteurLigne = 14;
  if (lignes > 0) (*staff)->lignesTexte[0].nbLignes = lignes;
  for (int32_t i = 0; i < 4 * mesures; i++) AjouteSigne(staff, int8_t(60 + i % 12), 40320);
  for (int16_t b = 0; b < mesures; b++)
    for (int16_t v = 0; v < versets; v++) SetTexteKaraokeCellule(staff, b, v, 1, texte, nullptr);
  return doc;
}

// The staff above drawn at 72 dpi for one benchmark, freed after it.
struct BancParoles {
  BancParoles(int32_t mesures, int16_t versets, int16_t lignes, const char* texte) : dpi(GetDpiDest()) {
    SetDpiDest(72);
    doc = PartitionAvecParoles(mesures, versets, lignes, texte, score, staff);
  }
  ~BancParoles() {
    LibereDocument(doc);
    SetDpiDest(dpi);
  }
  BancParoles(const BancParoles&) = delete;
  BancParoles& operator=(const BancParoles&) = delete;
  int16_t dpi;
  Partition** score = nullptr;
  Portee** staff = nullptr;
  Document* doc = nullptr;
};

void BM_PreserveRestaureParoles(benchmark::State& state) {
  const int32_t mesures = int32_t(state.range(0));
  BancParoles banc(mesures, 4, 0, "la li- lo lu_");
  for (auto _ : state) {
    PreserveObjetsPartitionAvantChangement(banc.score);
    RestaureObjetsPartitionApresChangement(banc.score);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * mesures * 4);
}
BENCHMARK(BM_PreserveRestaureParoles)->Arg(100)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

// Two verses with a syllable on every note of every bar: the pass looks up
// the cell of each note's bar once per verse.
void BM_ParolesFinalesImport(benchmark::State& state) {
  const int32_t mesures = int32_t(state.range(0));
  BancParoles banc(mesures, 2, 2, "la li- lo lu ");
  for (auto _ : state) XMLFinalizeLyrics(banc.doc);
  state.SetItemsProcessed(int64_t(state.iterations()) * mesures * 4 * 2);
}
BENCHMARK(BM_ParolesFinalesImport)->Arg(100)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

// The spacing's lyric widths: every verse of every bar measured, as the
// spacing pass does, with (1) or without (0) a measuring pass holding the
// cells' index.
void BM_LargeursParolesMesures(benchmark::State& state) {
  const int32_t mesures = int32_t(state.range(0));
  BancParoles banc(mesures, 2, 2, "la li- lo lu ");
  CGrafPtr ancien = SetPortTemporaire();
  int16_t largeurs[4];
  for (auto _ : state) {
    std::optional<PasseTaillesCellules> passe;
    if (state.range(1)) passe.emplace();
    for (int16_t b = 0; b < mesures; b++)
      for (int16_t v = 0; v < 2; v++)
        benchmark::DoNotOptimize(CalculeTaillesTexteKaraoke(banc.staff, b, v, 4, largeurs));
  }
  SetPort(ancien);
  state.SetItemsProcessed(int64_t(state.iterations()) * mesures * 2);
}
BENCHMARK(BM_LargeursParolesMesures)
    ->Args({1000, 0})
    ->Args({4000, 0})
    ->Args({1000, 1})
    ->Args({4000, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
