// The bar table's pixel pass over a 300-bar score of forty staves whose meter
// changes at every bar (3/4 and 4/4 in turn, each shown), at 72 dpi: the
// widths of every bar's header, courtesy signs and music.
#include <benchmark/benchmark.h>

#include "layout/PaginationFixtures.h"
#include "layout/ServicesMiseEnPage.h"
#include "model/LargeursEntetes.h"
#include "model/TabEltMesure.h"
#include "model/Tonalite.h"
#include "model/TonaliteMaths.h"

namespace {

// A key change every eight bars on every staff, its signs shown; `rappel`
// says whether its courtesy signs show at the end of the line before.
void ClesToutesHuitMesures(PartitionPaginee& p, int bars, uint32_t rappel) {
  for (int16_t s = 0; s < (*p.score)->nbPortees; s++) {
    Portee** staff = (*p.score)->portees[s];
    for (int b = 8; b < bars; b += 8) {
      Tonalite k;
      CvtTonaliteStdEnTonalite(int16_t((b / 8) % 7), 1, &k);
      InsereEltTabTonalite(staff, int16_t(b), &k, nullptr, kVisibleArmure, rappel, kLienTonaliteAucun);
    }
  }
}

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

// What a page layout asks for each system: the pass from the system's first
// bar (mid-score) up to a system's width, on a score of twenty staves and N
// bars whose key changes every eight bars on every staff. The cost of one
// system should not grow with the bars after it.
void BM_PassePixelsUnSysteme20Staves(benchmark::State& state) {
  const int bars = int(state.range(0));
  PartitionPaginee p{20, bars, {}, 4};
  ClesToutesHuitMesures(p, bars, kVisibleArmure);
  const int32_t n = GetNbMesuresTabEltRuban(p.score);
  SetTabEltMesureModifie(p.score, kTabEltTout);
  UpdateTabEltMesure(p.score, kTabEltTout);
  Handle table = (*p.score)->tabEltMesure[0];
  for (auto _ : state) CalculePosTempsPixelTabElt(p.score, nullptr, table, n / 2, n, 72, 1000);
  state.counters["bars"] = n;
}
BENCHMARK(BM_PassePixelsUnSysteme20Staves)->Arg(100)->Arg(800)->Arg(3200)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// What a page layout asks at every line start it tries: the clef and key
// each of twenty staves shows there, on a score of N bars whose key changes
// every eight bars (shown) while the clef is shown at bar 0 only. A line
// start every four bars, inside one layout. The cost of a line start should
// not grow with the bars before it.
void BM_DebutsDeLigne20Staves(benchmark::State& state) {
  const int bars = int(state.range(0));
  PartitionPaginee p{20, bars, {}, 4};
  ClesToutesHuitMesures(p, bars, 0);
  SetTabEltMesureModifie(p.score, kTabEltTout);
  UpdateTabEltMesure(p.score, kTabEltTout);
  for (auto _ : state) {
    LargeursEntetesRetenues layout;
    for (int b = 4; b < bars; b += 4)
      benchmark::DoNotOptimize(CalculeLargeurEcranCleDebutLigneImpression(p.score, int16_t(b)));
  }
  state.counters["bars"] = bars;
}
BENCHMARK(BM_DebutsDeLigne20Staves)->Arg(100)->Arg(800)->Arg(3200)->Unit(benchmark::kMicrosecond);

}  // namespace
