#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/FluxZlib.h"
#include "support/OperateursPdf.h"
#include "support/TestPaths.h"

namespace {

// The PDF's compressed streams: a page's drawing operators (range(0) lines),
// by our one-pass writer and by zlib's fastest level, the one the PDF writer
// used before.
void BM_FluxZlibOperateurs(benchmark::State& state) {
  const std::string page = tamrel_test::OperateursPdf(int(state.range(0)));
  for (auto _ : state) {
    std::string z;
    EcritFluxZlib(reinterpret_cast<const unsigned char*>(page.data()), page.size(), &z);
    benchmark::DoNotOptimize(z.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(page.size()));
}
BENCHMARK(BM_FluxZlibOperateurs)->Arg(20)->Arg(2000);

void BM_ZlibRapideOperateurs(benchmark::State& state) {
  const std::string page = tamrel_test::OperateursPdf(int(state.range(0)));
  std::string z(compressBound(page.size()), '\0');
  for (auto _ : state) {
    uLongf n = z.size();
    compress2(reinterpret_cast<Bytef*>(z.data()), &n, reinterpret_cast<const Bytef*>(page.data()), page.size(), 1);
    benchmark::DoNotOptimize(z.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(page.size()));
}
BENCHMARK(BM_ZlibRapideOperateurs)->Arg(20)->Arg(2000);

// A font file as the PDF embeds it (the music font): range(0) 0 looks for
// repeats, 1 codes every byte as a literal, as the PDF's fonts are coded.
void BM_FluxZlibPolice(benchmark::State& state) {
  std::ifstream in(tamrel_test::BundlePath() + "/Resources/SVELLARI.TTF", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string police = ss.str();
  const auto ecrit = state.range(0) ? EcritFluxZlibLitteraux : EcritFluxZlib;
  size_t taille = 0;
  for (auto _ : state) {
    std::string z;
    ecrit(reinterpret_cast<const unsigned char*>(police.data()), police.size(), &z);
    taille = z.size();
    benchmark::DoNotOptimize(z.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(police.size()));
  state.counters["bytes_out"] = double(taille);
}
BENCHMARK(BM_FluxZlibPolice)->Arg(0)->Arg(1);

}  // namespace
