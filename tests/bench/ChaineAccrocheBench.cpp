// A beamed run whose stems alternate up and down, continued over many bars:
// the importer makes it one chain of beam links. Recording its pages draws
// every link; each chain is walked and fitted to its beam line once per page
// (walking it again for each link made 800 notes take over 20 s).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "model/Document.h"
#include "platform/PictContext.h"
#include "platform/QLRequest.h"
#include "platform/QuickDraw.h"
#include "plugin/GenerateurApercu.h"
#include "plugin/PiloteRequete.h"
#include "support/TestPaths.h"

namespace {

std::string Chaine(int notes) {
  static const char* kPas = "CDEFGAB";
  std::string mesures;
  for (int m = 0; m * 8 < notes; m++) {
    mesures += "<measure number=\"" + std::to_string(m + 1) + "\">";
    if (m == 0)
      mesures +=
          "<attributes><divisions>2</divisions><time><beats>4</beats><beat-type>4</beat-type></time>"
          "<clef><sign>G</sign><line>2</line></clef></attributes>";
    for (int i = m * 8; i < notes && i < (m + 1) * 8; i++) {
      const char* barre = i == 0 ? "begin" : i == notes - 1 ? "end" : "continue";
      mesures += std::string("<note><pitch><step>") + kPas[i % 7] + "</step><octave>" + std::to_string(4 + i % 2) +
                 "</octave></pitch><duration>1</duration><type>eighth</type><stem>" + (i % 2 ? "down" : "up") +
                 "</stem><beam number=\"1\">" + barre + "</beam></note>";
    }
    mesures += "</measure>";
  }
  return "<?xml version=\"1.0\"?><score-partwise><part-list><score-part id=\"P\"><part-name>P</part-name>"
         "</score-part></part-list><part id=\"P\">" +
         mesures + "</part></score-partwise>";
}

void BM_ChaineAccrochePages(benchmark::State& state) {
  char dossier[] = "/tmp/tamrel-bench-XXXXXX";
  if (!mkdtemp(dossier)) return state.SkipWithError("no temporary folder");
  const std::string chemin = std::string(dossier) + "/chaine.musicxml";
  const std::string texte = Chaine(int(state.range(0)));
  FILE* f = std::fopen(chemin.c_str(), "wb");
  const bool ecrit = f && std::fwrite(texte.data(), 1, texte.size(), f) == texte.size();
  if (f) std::fclose(f);
  QLRequest r;
  QLRequestInit(&r, kQLRequestPreview, tamrel_test::BundlePath().c_str(), "/dev/null", 0);
  InitVellariFont(&r, nullptr);
  QLRequestEnd(&r);
  Rect page{};
  uint16_t pages = 0;
  Document* doc = ecrit ? LoadDocument(chemin.c_str(), &page, &pages, nullptr) : nullptr;
  unlink(chemin.c_str());
  rmdir(dossier);
  if (!doc) return state.SkipWithError("the score did not load");
  for (auto _ : state) {
    for (uint16_t p = 1; p <= pages; p++) {
      Rect cadre = page;
      PicHandle pic = CreatePictPage(doc, p, pages, &cadre);
      benchmark::DoNotOptimize(pic);
      if (pic) KillPicture(pic);
    }
  }
  state.counters["pages"] = pages;
  DisposeDocument(doc);
}
BENCHMARK(BM_ChaineAccrochePages)->Arg(200)->Arg(800)->Unit(benchmark::kMillisecond);

}  // namespace
