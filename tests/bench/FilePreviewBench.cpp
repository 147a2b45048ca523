// Whole preview requests in-process, as the host makes them after loading the
// plug-in, for the files named in TAMREL_BENCH_FILES (paths separated by
// colons): the figures set beside another engraver's in-process time for the
// same files. Nothing is registered when the variable is unset.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/QLRequest.h"
#include "plugin/GenerateurApercu.h"
#include "support/TestPaths.h"

namespace {

void Apercu(benchmark::State& state, const std::string& fichier) {
  const std::string sortie = "/tmp/tamrel-bench-" + std::to_string(getpid()) + ".pdf";
  for (auto _ : state) {
    QLRequest r;
    QLRequestInit(&r, kQLRequestPreview, tamrel_test::BundlePath().c_str(), sortie.c_str(), 0);
    GeneratePreviewForURL(nullptr, &r, fichier.c_str(), nullptr, nullptr);
    QLRequestEnd(&r);
    if (r.pagesDrawn == 0) return state.SkipWithError("no page drawn");
    state.counters["pages"] = r.pagesDrawn;
  }
  unlink(sortie.c_str());
}

const bool enregistres = [] {
  const char* liste = std::getenv("TAMREL_BENCH_FILES");
  if (!liste) return false;
  std::string reste = liste;
  while (!reste.empty()) {
    const size_t deux = reste.find(':');
    const std::string fichier = reste.substr(0, deux);
    reste = deux == std::string::npos ? "" : reste.substr(deux + 1);
    if (fichier.empty()) continue;
    const std::string nom = "BM_FilePreview/" + fichier.substr(fichier.rfind('/') + 1);
    benchmark::RegisterBenchmark(nom.c_str(), [fichier](benchmark::State& s) {
      Apercu(s, fichier);
    })->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
