// Filing a score's bar numbers in the document's collection: one item per
// bar, each added by itself (a walk of the collection per item) or as one
// run of ids (one walk).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "platform/Collections.h"

namespace {

void BM_NumerosMesuresCollection(benchmark::State& state) {
  const int32_t mesures = int32_t(state.range(0));
  constexpr int32_t kTaille = 50;
  std::vector<char> numeros(size_t(mesures) * kTaille, 0);
  for (int32_t i = 0; i < mesures; i++) std::snprintf(numeros.data() + size_t(i) * kTaille, kTaille, "%d", i + 1);
  for (auto _ : state) {
    Collection c = NewCollection();
    AddCollectionItem(c, FourCC("XML "), 0, 4, "part");
    if (state.range(1)) AddCollectionItems(c, FourCC("bnum"), 0, mesures, kTaille, numeros.data());
    else
      for (int32_t i = 0; i < mesures; i++)
        AddCollectionItem(c, FourCC("bnum"), i, kTaille, numeros.data() + size_t(i) * kTaille);
    benchmark::DoNotOptimize(CountCollectionItems(c));
    DisposeCollection(c);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * mesures);
}
BENCHMARK(BM_NumerosMesuresCollection)
    ->Args({1000, 0})
    ->Args({8000, 0})
    ->Args({1000, 1})
    ->Args({8000, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
