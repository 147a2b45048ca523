// MusicXML files of many parts or many measures, imported whole: twice the
// input should take about twice the time. Each score-part once searched
// every part for its id (20,000 empty parts took 14 s), and each measure past
// the bar ceiling every bar-numbering record, twice (47,000 measures, 8 s).
#include <benchmark/benchmark.h>

#include <string>

#include "import/XMLImportFixture.h"

namespace {

void BM_XMLManyParts(benchmark::State& state) {
  std::string liste, parties;
  for (int64_t i = 0; i < state.range(0); i++) {
    const std::string id = "P" + std::to_string(i);
    liste += "<score-part id=\"" + id + "\"><part-name>p</part-name></score-part>";
    parties += "<part id=\"" + id + "\"><measure number=\"1\"/></part>";
  }
  const std::string texte = "<score-partwise><part-list>" + liste + "</part-list>" + parties + "</score-partwise>";
  for (auto _ : state) {
    tamrel_test::DocumentXML d(texte);
    benchmark::DoNotOptimize(d.resultat);
  }
}
BENCHMARK(BM_XMLManyParts)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_XMLManyMeasures(benchmark::State& state) {
  std::string mesures;
  for (int64_t m = 1; m <= state.range(0); m++) mesures += "<measure number=\"" + std::to_string(m) + "\"/>";
  const std::string texte =
      "<score-partwise><part-list><score-part id=\"P\"><part-name>p</part-name></score-part>"
      "</part-list><part id=\"P\">" +
      mesures + "</part></score-partwise>";
  for (auto _ : state) {
    tamrel_test::DocumentXML d(texte);
    benchmark::DoNotOptimize(d.resultat);
  }
}
BENCHMARK(BM_XMLManyMeasures)->Arg(23500)->Arg(47000)->Unit(benchmark::kMillisecond);

}  // namespace
