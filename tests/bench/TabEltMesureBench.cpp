// The bar table's pixel pass over a 300-bar score of forty staves whose meter
// changes at every bar (3/4 and 4/4 in turn, each shown), at 72 dpi: the
// widths of every bar's header, courtesy signs and music.
#include <benchmark/benchmark.h>

#include "layout/PaginationFixtures.h"
#include "model/TabEltMesure.h"

namespace {

void BM_PassePixels300Bars40StavesMeterEveryBar(benchmark::State& state) {
  PartitionPaginee p{40, 300, {}, 4};
  const int32_t n = GetNbMesuresTabEltRuban(p.score);
  TabEltMesure* rows = GetLignesTabElt((*p.score)->tabEltMesure[0]);
  for (int32_t b = 1; b < n; b++) {
    const int16_t num = b % 2 ? 3 : 4;
    rows[b].division.numerateur = rows[b].division.partieAdditive1 = num;
    GetDefautMasqueAccroche(num, rows[b].division.masqueAccroche);
    rows[b].signatureVisible = 1;
  }
  SetTabEltMesureModifie(p.score, kTabEltTout);
  UpdateTabEltMesure(p.score, kTabEltTout);
  for (auto _ : state) CalculePosTempsPixelTabElt(p.score, nullptr, (*p.score)->tabEltMesure[0], 0, n, 72, -1);
  state.counters["bars"] = n;
}
BENCHMARK(BM_PassePixels300Bars40StavesMeterEveryBar)->Unit(benchmark::kMillisecond);

}  // namespace
