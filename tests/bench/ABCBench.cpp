// ABC import of long tunes: a meter change at every bar (3/4, then 4/4
// again), where each change reaches the bar table of every view and the table
// grows a bar at a time (a change once copied every table); one long voice;
// thousands of voices.
#include <benchmark/benchmark.h>

#include <string>

#include "import/ABCFixtures.h"

namespace {

void BM_ABCMeterChangeAtEveryBar(benchmark::State& state) {
  std::string texte = "X:1\nM:4/4\nL:1/4\nK:C\n";
  for (int64_t i = 0; i < state.range(0); i++) texte += "[M:3/4]CDE|[M:4/4]CDEF|";
  for (auto _ : state) {
    DocumentABC d(texte);
    benchmark::DoNotOptimize(d.resultat);
  }
}
BENCHMARK(BM_ABCMeterChangeAtEveryBar)->Arg(500)->Arg(4000)->Unit(benchmark::kMillisecond);

// One long voice of sixteenths: each note is appended after the last, and
// finding its place must not walk the staff from its first note (that made
// 8,000 bars take 8 s).
void BM_ABCLongVoice(benchmark::State& state) {
  std::string texte = "X:1\nM:4/4\nL:1/16\nK:C\n";
  for (int64_t i = 0; i < state.range(0); i++) texte += "cdefgabccdefgabc|\n";
  for (auto _ : state) {
    DocumentABC d(texte);
    benchmark::DoNotOptimize(d.resultat);
  }
}
BENCHMARK(BM_ABCLongVoice)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

// Many voices, each a staff holding every bar: the tune's staff-bar budget
// bounds them, however many voices the text names.
void BM_ABCManyVoices(benchmark::State& state) {
  std::string texte = "X:1\nM:4/4\nL:1/4\nK:C\n";
  for (int64_t i = 0; i < state.range(0); i++) texte += "V:" + std::to_string(i + 1) + "\nCDEF|\n";
  for (auto _ : state) {
    DocumentABC d(texte);
    benchmark::DoNotOptimize(d.resultat);
  }
}
BENCHMARK(BM_ABCManyVoices)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
