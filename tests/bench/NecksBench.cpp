/*
 * Times the bundle's neck table, either rebuilt by InitTabNeck in each iteration or built once and
 * then searched for a four-string tuning.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "model/Necks.h"
#include "platform/Files.h"
#include "support/TestPaths.h"
#include "system/ContexteRequete.h"
#include "system/Dossiers.h"

namespace {

// What a tablature request pays for its neck table: the bundle's neck files
// read and sorted.
void BM_InitTabNeckBundle(benchmark::State& state) {
  const std::string ressources = tamrel_test::BundlePath() + "/Resources";
  // InitTabNeck reads the folder set here, so it must be set first. It is reset to {0, 0}
  // afterwards, so later benchmarks start without it.
  Requete().PathNecks = CheminVol{kVolumeRacine, PlatformDirIDForPath(ressources.c_str())};
  for (auto _ : state) {
    InitTabNeck();
    benchmark::DoNotOptimize(GetNbNecks());
  }
  LibereTabNeck();
  Requete().PathNecks = CheminVol{0, 0};
}
BENCHMARK(BM_InitTabNeckBundle);

void BM_RechercheNeckSelonAccordage(benchmark::State& state) {
  const std::string ressources = tamrel_test::BundlePath() + "/Resources";
  Requete().PathNecks = CheminVol{kVolumeRacine, PlatformDirIDForPath(ressources.c_str())};
  InitTabNeck();
  // Four strings' pitches, in descending order, matched against the table's necks.
  const int16_t mandoline[] = {76, 69, 62, 55};
  for (auto _ : state) benchmark::DoNotOptimize(RechercheNeckSelonAccordage(4, mandoline));
  LibereTabNeck();
  Requete().PathNecks = CheminVol{0, 0};
}
BENCHMARK(BM_RechercheNeckSelonAccordage);

}  // namespace
