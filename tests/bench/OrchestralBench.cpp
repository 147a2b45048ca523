// The generated orchestral score (tools/OrchestralScore.h: 20 parts of 100
// bars, about 1.2 MB) and its 8x and 32x versions, in the phases of a preview:
// loading the document (import and layout), the page layout of the loaded
// score again, recording the pages as pictures, and drawing the recorded
// pages into a PDF; then the whole request as the host makes it. The argument is the number of repeats of the bars.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cairo-pdf.h>
#include <cstdio>
#include <string>
#include <vector>

#include "OrchestralScore.h"
#include "model/Document.h"
#include "model/TabEltMesure.h"
#include "platform/Memory.h"
#include "platform/PictContext.h"
#include "platform/QLRequest.h"
#include "platform/QuickDraw.h"
#include "plugin/GenerateurApercu.h"
#include "plugin/PiloteRequete.h"
#include "support/TestPaths.h"

namespace {

constexpr int kPageCap = 50;  // the preview draws at most this many pages

// The score written once per size into a private folder.
struct ScoreFile {
  std::string folder, path;
  explicit ScoreFile(int repeats) {
    char model[] = "/tmp/tamrel-bench-XXXXXX";
    if (!mkdtemp(model)) return;
    folder = model;
    path = folder + "/Orchestral-" + std::to_string(repeats) + "x.xml";
    const std::string text = orchestral::Score(repeats);
    FILE* f = std::fopen(path.c_str(), "wb");
    const bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (f) std::fclose(f);
    if (!ok) path.clear();
  }
  ~ScoreFile() {
    if (!path.empty()) unlink(path.c_str());
    if (!folder.empty()) rmdir(folder.c_str());
  }
};

const ScoreFile& File(int repeats) {
  static ScoreFile one(1), eight(8), thirtyTwo(32);
  return repeats >= 32 ? thirtyTwo : repeats >= 8 ? eight : one;
}

// The music font of the bundle, active as in a request.
void ActivateMusicFont() {
  QLRequest r;
  QLRequestInit(&r, kQLRequestPreview, tamrel_test::BundlePath().c_str(), "/dev/null", 0);
  InitVellariFont(&r, nullptr);
  QLRequestEnd(&r);
}

cairo_status_t Discard(void*, const unsigned char*, unsigned int) { return CAIRO_STATUS_SUCCESS; }

void BM_OrchestralLoad(benchmark::State& state) {
  const ScoreFile& f = File(int(state.range(0)));
  if (f.path.empty()) return state.SkipWithError("cannot write the score");
  ActivateMusicFont();
  uint16_t pages = 0;
  for (auto _ : state) {
    Rect page{};
    Document* doc = LoadDocument(f.path.c_str(), &page, &pages, nullptr);
    if (!doc) return state.SkipWithError("the score did not load");
    DisposeDocument(doc);
  }
  state.counters["pages"] = pages;
}

// The pages of a loaded document laid out again at the scale the load kept:
// the systems and pages (the notes' ink, the names' room), the print table
// and every page's areas (each system's staff names).
void BM_OrchestralPageLayout(benchmark::State& state) {
  const ScoreFile& f = File(int(state.range(0)));
  if (f.path.empty()) return state.SkipWithError("cannot write the score");
  ActivateMusicFont();
  Rect page{};
  uint16_t pages = 0;
  Document* doc = LoadDocument(f.path.c_str(), &page, &pages, nullptr);
  if (!doc || !doc->partitionCourante) return state.SkipWithError("the score did not load");
  for (auto _ : state) {
    SetTabEltMesureModifie(doc->partitionCourante, kTabEltMarges);
    UpdateTabEltMesure(doc->partitionCourante, kTabEltMarges);
  }
  state.counters["pages"] = pages;
  DisposeDocument(doc);
}

// Every page (up to the cap) recorded as a picture, from a loaded document.
void BM_OrchestralPageRecording(benchmark::State& state) {
  const ScoreFile& f = File(int(state.range(0)));
  if (f.path.empty()) return state.SkipWithError("cannot write the score");
  ActivateMusicFont();
  Rect page{};
  uint16_t pages = 0;
  Document* doc = LoadDocument(f.path.c_str(), &page, &pages, nullptr);
  if (!doc) return state.SkipWithError("the score did not load");
  const int n = pages < kPageCap ? pages : kPageCap;
  for (auto _ : state) {
    for (int p = 1; p <= n; p++) {
      Rect frame = page;
      PicHandle pic = CreatePictPage(doc, uint16_t(p), uint16_t(n), &frame);
      benchmark::DoNotOptimize(pic);
      if (pic) KillPicture(pic);
    }
  }
  state.counters["pages"] = n;
  DisposeDocument(doc);
}

// The recorded pages drawn into a PDF whose bytes are thrown away: the
// replay of the pictures, the PDF's own drawing and its compression.
void BM_OrchestralPDFDrawing(benchmark::State& state) {
  const ScoreFile& f = File(int(state.range(0)));
  if (f.path.empty()) return state.SkipWithError("cannot write the score");
  ActivateMusicFont();
  Rect page{};
  uint16_t pages = 0;
  Document* doc = LoadDocument(f.path.c_str(), &page, &pages, nullptr);
  if (!doc) return state.SkipWithError("the score did not load");
  const int n = pages < kPageCap ? pages : kPageCap;
  std::vector<PicHandle> pictures;
  for (int p = 1; p <= n; p++) {
    Rect frame = page;
    pictures.push_back(CreatePictPage(doc, uint16_t(p), uint16_t(n), &frame));
  }
  const double w = page.right, h = page.bottom;
  for (auto _ : state) {
    cairo_surface_t* s = cairo_pdf_surface_create_for_stream(Discard, nullptr, w, h);
    cairo_t* cr = cairo_create(s);
    for (PicHandle pic : pictures) {
      if (!pic) continue;
      cairo_save(cr);
      cairo_translate(cr, 0, h);
      cairo_scale(cr, 1, -1);
      const Rect dst = {0, 0, int16_t(h), int16_t(w)};
      DrawPictureIntoContext(cr, pic, &dst);
      cairo_restore(cr);
      cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_finish(s);
    cairo_surface_destroy(s);
  }
  for (PicHandle pic : pictures)
    if (pic) KillPicture(pic);
  state.counters["pages"] = n;
  DisposeDocument(doc);
}

// The whole request in-process: what the host's preview command does after
// loading the plug-in, the PDF written to a file.
void Request(benchmark::State& state, QLRequestKind kind) {
  const ScoreFile& f = File(int(state.range(0)));
  if (f.path.empty()) return state.SkipWithError("cannot write the score");
  const std::string out = f.folder + (kind == kQLRequestPreview ? "/out.pdf" : "/out.png");
  for (auto _ : state) {
    QLRequest r;
    QLRequestInit(&r, kind, tamrel_test::BundlePath().c_str(), out.c_str(), 256);
    if (kind == kQLRequestPreview) GeneratePreviewForURL(nullptr, &r, f.path.c_str(), nullptr, nullptr);
    else GenerateThumbnailForURL(nullptr, &r, f.path.c_str(), nullptr, nullptr, QLSize{256, 256});
    QLRequestEnd(&r);
  }
  unlink(out.c_str());
}
void BM_OrchestralPreview(benchmark::State& state) { Request(state, kQLRequestPreview); }
void BM_OrchestralThumbnail(benchmark::State& state) { Request(state, kQLRequestThumbnail); }

BENCHMARK(BM_OrchestralLoad)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrchestralPageLayout)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrchestralPageRecording)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrchestralPDFDrawing)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrchestralPreview)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrchestralThumbnail)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);

}  // namespace
