#include <benchmark/benchmark.h>

#include <cairo-pdf.h>
#include <cairo.h>

#include "platform/Memory.h"
#include "platform/PictContext.h"
#include "platform/Pictures.h"
#include "platform/QuickDraw.h"

namespace {

// What a page draws: many short lines and small text runs, as staves and
// notes make them (22,000 operations).
void DrawPage() {
  Point one{1, 1};
  for (int i = 0; i < 20000; i++) {
    int16_t x = int16_t(i % 700), y = int16_t((i / 700) * 30 % 900);
    MoveTo(x, y);
    LineTo(int16_t(x + 5), int16_t(y + 20));
    if (i % 10 == 0) {
      MoveTo(x, int16_t(y + 25));
      StdText(3, "abc", one, one);
    }
  }
}

// What `draw` draws, recorded as a picture on an offscreen.
template <class Dessin>
PicHandle Picture(const Rect& frame, Dessin draw) {
  CGrafPtr saved;
  GDHandle dev;
  GetGWorld(&saved, &dev);
  GWorldPtr w = nullptr;
  NewGWorld(&w, 32, &frame, nullptr, nullptr, 0);
  SetGWorld(w, nullptr);
  PicHandle pic = OpenPicture(&frame);
  draw();
  ClosePicture();
  SetGWorld(saved, dev);
  DisposeGWorld(w);
  return pic;
}

// A page-like picture.
PicHandle PagePicture(const Rect& frame) { return Picture(frame, DrawPage); }

void BM_ReplayIntoImage(benchmark::State& state) {
  Rect frame{0, 0, 900, 720};
  PicHandle pic = PagePicture(frame);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 720, 900);
  cairo_t* cr = cairo_create(s);
  gPictReplayTextProc = [](cairo_t*, const PictReplayText&) {};
  for (auto _ : state) DrawPictureIntoContext(cr, pic, &frame);
  gPictReplayTextProc = PictReplayDrawText;
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  KillPicture(pic);
}
BENCHMARK(BM_ReplayIntoImage)->Unit(benchmark::kMillisecond);

void BM_RecordPage(benchmark::State& state) {
  Rect frame{0, 0, 900, 720};
  for (auto _ : state) KillPicture(PagePicture(frame));
}
BENCHMARK(BM_RecordPage)->Unit(benchmark::kMillisecond);

// The same 22,000 operations recorded on the ports a document may draw on:
// the scratch raster port (0) and the hidden dialog without pixels (1).
void BM_RecordPageOnDocumentPort(benchmark::State& state) {
  Rect frame{0, 0, 900, 720};
  CGrafPtr saved;
  GDHandle dev;
  GetGWorld(&saved, &dev);
  const Rect bounds{0, 0, 800, 600};
  DialogPtr dialog = nullptr;
  CGrafPtr port = nullptr;
  if (state.range(0) == 0) {
    port = CreateNewPort();
  } else {
    dialog = NewColorDialog(nullptr, &bounds, nullptr, false, 0, nullptr, false, 0, nullptr);
    port = GetDialogPort(dialog);
  }
  for (auto _ : state) {
    SetGWorld(port, nullptr);
    PicHandle pic = OpenPicture(&frame);
    ForeColor(blackColor);
    BackColor(whiteColor);
    EraseRect(&frame);
    DrawPage();
    ClosePicture();
    KillPicture(pic);
  }
  SetGWorld(saved, dev);
  if (dialog) DisposeDialog(dialog);
  else DisposePort(port);
}
BENCHMARK(BM_RecordPageOnDocumentPort)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One PaintArc and 200 more on the same 2000 x 2000 rectangle (a picture of
// 1,268 bytes), into pixels (first argument 0), into a cairo image (1) and
// into a PDF page (2); with second argument 1 the same picture paints the
// whole oval each time, for comparison: an arc costs about what its oval
// costs.
void BM_ReplayArcs(benchmark::State& state) {
  const Rect frame{0, 0, 2000, 2000};
  CGrafPtr saved;
  GDHandle dev;
  GetGWorld(&saved, &dev);
  DialogPtr dialog = NewColorDialog(nullptr, &frame, nullptr, false, 0, nullptr, false, 0, nullptr);
  SetGWorld(GetDialogPort(dialog), nullptr);
  PicHandle pic = OpenPicture(&frame);
  for (int i = 0; i <= 200; i++) PaintArc(&frame, int16_t(i * 37 % 360), int16_t(state.range(1) ? 360 : 10 + i % 170));
  ClosePicture();
  SetGWorld(saved, dev);
  DisposeDialog(dialog);
  if (state.range(0) == 0) {
    GWorldPtr w = nullptr;
    NewGWorld(&w, 32, &frame, nullptr, nullptr, 0);
    SetGWorld(w, nullptr);
    for (auto _ : state) DrawPicture(pic, &frame);
    SetGWorld(saved, dev);
    DisposeGWorld(w);
  } else {
    // The PDF goes nowhere: only the writing of the page counts.
    auto nowhere = [](void*, const unsigned char*, unsigned int) { return CAIRO_STATUS_SUCCESS; };
    cairo_surface_t* s = state.range(0) == 1 ? cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2000, 2000)
                                             : cairo_pdf_surface_create_for_stream(nowhere, nullptr, 2000, 2000);
    cairo_t* cr = cairo_create(s);
    for (auto _ : state) {
      DrawPictureIntoContext(cr, pic, &frame);
      if (state.range(0) == 2) cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(s);
  }
  state.counters["bytes"] = double(GetHandleSize(pic));
  KillPicture(pic);
}
BENCHMARK(BM_ReplayArcs)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond);

// A tablature's chords written into a PDF page: range(0) columns of six fret
// numbers, each on a box erased under it (the string line's gap), as a page
// of strummed chords draws them. The boxes of one column fall between the
// figures of the column before: they join one run of fills and figures
// with the columns around them instead of ending a run at every column.
void BM_ReplayFretColumns(benchmark::State& state) {
  const Rect frame{0, 0, 1000, 1000};
  const int colonnes = int(state.range(0));
  PicHandle pic = Picture(frame, [colonnes] {
    TextSize(9);
    for (int c = 0; c < colonnes; c++) {
      const int16_t x = int16_t(20 + (c * 24) % 960), y0 = int16_t(40 + (c * 24 / 960) * 80 % 900);
      for (int16_t corde = 0; corde < 6; corde++) {
        const int16_t y = int16_t(y0 + corde * 10);
        Rect box{int16_t(y - 3), int16_t(x - 2), int16_t(y + 5), int16_t(x + 8)};
        EraseRect(&box);
        MoveTo(x, int16_t(y + 3));
        StdText(1, "0", Point{1, 1}, Point{1, 1});
      }
    }
  });
  auto nowhere = [](void*, const unsigned char*, unsigned int) { return CAIRO_STATUS_SUCCESS; };
  cairo_surface_t* s = cairo_pdf_surface_create_for_stream(nowhere, nullptr, 1000, 1000);
  cairo_t* cr = cairo_create(s);
  for (auto _ : state) {
    DrawPictureIntoContext(cr, pic, &frame);
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  state.SetItemsProcessed(int64_t(state.iterations()) * colonnes);
  KillPicture(pic);
}
BENCHMARK(BM_ReplayFretColumns)->Arg(100)->Arg(800)->Unit(benchmark::kMillisecond);

}  // namespace
