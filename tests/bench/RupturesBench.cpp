// A long tune's bar lines, endings and signs: an ending opens at every other
// bar and a segno stands at the others. Each bar asks for its own records (as
// the bar table's widths and the drawing of every bar line do), and the
// tune's import adds them a bar after the other. Neither should cost more a
// bar as the tune grows.
#include <benchmark/benchmark.h>

#include <string>

#include "import/ABCFixtures.h"
#include "layout/PaginationFixtures.h"
#include "model/Ruptures.h"

namespace {

void BM_RupturesOfEachBar(benchmark::State& state) {
  const int bars = int(state.range(0));
  PartitionPaginee p{1, bars};
  for (int b = 0; b < bars; b++) AjouteRuptureEnMesure(p.score, int16_t(b % 2 ? 11 : 9), int16_t(b), true, false);
  RemetRupturesEnForme(p.score);
  for (auto _ : state) {
    int32_t trouvees = 0;
    for (int16_t b = 0; b < bars; b++)
      for (int16_t i = RechercheRupture(p.score, 0, b); i >= 0; i = RechercheRupture(p.score, int16_t(i + 1), b))
        trouvees++;
    benchmark::DoNotOptimize(trouvees);
  }
  state.counters["bars"] = bars;
}
BENCHMARK(BM_RupturesOfEachBar)->Arg(1500)->Arg(7500)->Unit(benchmark::kMicrosecond);

void BM_ABCEndingOrSignAtEveryBar(benchmark::State& state) {
  std::string texte = "X:1\nM:4/4\nL:1/4\nK:C\n";
  for (int64_t i = 0; i < state.range(0) / 2; i++) texte += "|1 cdef |\n!segno! gabc |\n";
  for (auto _ : state) {
    DocumentABC d(texte);
    benchmark::DoNotOptimize(d.resultat);
  }
  state.counters["bars"] = double(state.range(0));
}
BENCHMARK(BM_ABCEndingOrSignAtEveryBar)->Arg(1500)->Arg(7500)->Unit(benchmark::kMillisecond);

}  // namespace
