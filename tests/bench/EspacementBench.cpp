// Spacing one 4/4 bar of N notes on one staff (and four quarters on a second):
// the bar's columns, their x and the widening of bars by what stands at each
// onset. Each onset once searched the bar's columns and walked the bar's notes
// from its start, which made a bar of thousands of notes quadratic.
#include <benchmark/benchmark.h>

#include "layout/Justification.h"
#include "layout/ServicesMiseEnPage.h"
#include "layout/Zorodava.h"
#include "model/ModelFixtures.h"
#include "model/Partition.h"
#include "model/QRVPOBJ.h"
#include "model/Ruban.h"
#include "model/TabEltMesure.h"
#include "system/Resolution.h"

namespace {

struct LongueMesure {
  Document* doc = NouveauDocument();
  Partition** score = NewPartition(doc);
  explicit LongueMesure(int32_t notes) {
    SetDpiDest(72);
    doc->partitionCourante = score;
    AddEltTabEltMesureRuban(score, 1);
    (*score)->nbMesures = 1;
    Portee** a = NewPortee(score, kTypePorteeStandard);
    const int32_t duree = 161280 / notes;
    for (int32_t i = 0; i < notes; i++) AjouteSigne(a, int8_t(60 + i % 12), duree);
    Portee** b = NewPortee(score, kTypePorteeStandard);
    for (int i = 0; i < 4; i++) AjouteSigne(b, 48, 40320);
    SetZorodavaUsine(&(*score)->zorodava);
    (*score)->zorodava.on = 1;
    SetTabEltMesureModifie(score, kTabEltTout);
    UpdateTabEltMesure(score, kTabEltTout);
  }
  ~LongueMesure() { LibereDocument(doc); }
};

void BM_SpacingOfOneLongBar(benchmark::State& state) {
  LongueMesure m(int32_t(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(RecalculeZorodavaDocument(m.doc));
}
BENCHMARK(BM_SpacingOfOneLongBar)->Arg(1008)->Arg(4032)->Unit(benchmark::kMillisecond);

void BM_WideningOfOneLongBar(benchmark::State& state) {
  LongueMesure m(int32_t(state.range(0)));
  for (auto _ : state) ElargitMesuresSelonTextes(m.score);
}
BENCHMARK(BM_WideningOfOneLongBar)->Arg(1008)->Arg(4032)->Unit(benchmark::kMillisecond);

}  // namespace
