#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/DecimalText.h"

namespace {

// A page's path coordinates (three decimals) and its matrices and text moves
// (six): values as a transformed point of 1/256 pixel gives them.
void BM_FormatPdfNumber(benchmark::State& state) {
  const bool limited = state.range(0) != 0;
  std::vector<double> valeurs;
  uint64_t x = 0x9e3779b97f4a7c15ull;
  for (int i = 0; i < 4096; i++) {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    valeurs.push_back(double(int64_t(x >> 44) - (int64_t(1) << 19)) / 256.0 * 0.24);
  }
  char out[kTaillePdfNumber];
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FormatPdfNumber(out, valeurs[i++ & 4095], limited));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FormatPdfNumber)->Arg(1)->Arg(0);

}  // namespace
