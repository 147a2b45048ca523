#pragma once
// Shared between the QuickDraw stand-in's own files only.
#include <cairo.h>

#include <cstdint>
#include <vector>

#include "platform/QuickDraw.h"

namespace qd {

// A region in working form: bands of {top, bottom, n, x0 .. x(n-1)}, bands
// sorted and disjoint, spans within a band sorted, disjoint and not touching,
// adjacent bands with identical spans merged.
struct RgnData {
  std::vector<int32_t> d;
  int32_t bands = 0;
  size_t lastPos = 0;  // where the last band starts in d
  bool Empty() const { return bands == 0; }
  void Clear() {
    d.clear();
    bands = 0;
    lastPos = 0;
  }
  void SetRect(int32_t l, int32_t t, int32_t r, int32_t b);                 // RectData into this storage
  void AddBand(int32_t top, int32_t bottom, const int32_t* xs, int32_t n);  // merges with the last band when it can
  void Bounds(int32_t* l, int32_t* t, int32_t* r, int32_t* b) const;
  bool IsRect() const { return bands == 1 && d[2] == 2; }
};

RgnData RectData(int32_t l, int32_t t, int32_t r, int32_t b);
enum class RgnOp { Sect, Union, Diff, Xor };
RgnData Combine(const RgnData& a, const RgnData& b, RgnOp op);
void Offset(RgnData& r, int32_t dh, int32_t dv);
void ClampToPlane(RgnData& r);  // cuts off whatever left -32767..32767

RgnData Load(RgnHandle rgn);
// A region stored as one rectangle, read without building its data: false
// for any other region (Load's answer then tells what it is).
bool LoadRect(RgnHandle rgn, int32_t* top, int32_t* bottom, int32_t* left, int32_t* right);
void Store(const RgnData& data, RgnHandle rgn);

// Collects horizontal spans row by row, then turns them into a region
// (overlapping spans of a row are merged). Rows outside [yMin, yMax) and
// spans outside [xMin, xMax) are dropped, so shapes are only built where they
// can show.
struct SpanBuilder {
  struct Span {
    int32_t y, x0, x1;
  };
  std::vector<Span> spans;
  int32_t xMin = -32768, xMax = 32768, yMin = -32768, yMax = 32768;
  bool overflow = false;  // too many spans: Build gives an empty region
  void Add(int32_t y, int32_t x0, int32_t x1);
  RgnData Build();
};

// Even-odd fill of closed outlines given as segments between pixel lines:
// a pixel is inside when its centre is, by parity of crossings.
struct EdgeList {
  struct Edge {
    int32_t x0, y0, x1, y1;
  };
  std::vector<Edge> edges;
  void AddSegment(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (y0 != y1) edges.push_back({x0, y0, x1, y1});
  }
  void AddRgnOutline(const RgnData& r);
  RgnData Fill(int32_t yMin = -32768, int32_t yMax = 32768) const;
};

// Shapes, with the classic pixel geometry.
RgnData OvalData(const Rect& r, int32_t yMin = -32768, int32_t yMax = 32768);
RgnData RRectData(const Rect& r, int32_t ovalW, int32_t ovalH, int32_t yMin = -32768, int32_t yMax = 32768);
RgnData ArcData(const RgnData& shape, const Rect& r, int32_t startAngle, int32_t arcAngle);
// The pen rectangle swept from a to b, both ends included.
void AddLine(SpanBuilder& sb, Point a, Point b, int32_t penW, int32_t penH);
RgnData PolyData(PolyHandle poly, int32_t yMin = -32768, int32_t yMax = 32768);

// Port internals.
CGrafPtr ThePort();
// Whether the port has pixels, making a new port's white buffer on first use.
bool PortPixels(CGrafPtr port);
extern const CQDProcs kStdProcs;
// The region being defined by OpenRgn, as outline segments.
struct RgnSave {
  EdgeList edges;
};

// Pixel access for any supported depth.
uint32_t ReadPixel(const PixMap& pm, int32_t x, int32_t y);  // 0xAARRGGBB
void WritePixel(const PixMap& pm, int32_t x, int32_t y, uint32_t argb);
uint32_t ToARGB(const RGBColor& c);
// A classic colour constant (blackColor, redColor, ...); black for any other value.
RGBColor ClassicColor(int32_t color);

// Paints a region into the port's pixels (already clipped by the caller) with
// a pattern, a transfer mode, and the port's colours; kind is a GrafVerb.
void RasterRgn(CGrafPtr port, const RgnData& r, GrafVerb verb);
// The port's drawable area: clip, and the pixels' bounds for raster ports.
RgnData DrawableArea(CGrafPtr port);
// The same into `out`, whose storage is reused (asked at every shape and glyph run).
void DrawableArea(CGrafPtr port, RgnData& out);

// Draws the lines a cairo port has gathered (QDGatherLines); everything that
// draws into a cairo port's context calls it first. FreeCairoLines drops them.
void FlushCairoLines(CGrafPtr port);
// Draws them unless they are all in ink.
void FlushCairoLinesBut(CGrafPtr port, const RGBColor& ink);
void FreeCairoLines(CGrafPtr port);

// Glyphs of one face, font matrix, font options and colour, at positions of
// the port's user space.
struct GlyphesCairo {
  cairo_font_face_t* face = nullptr;
  cairo_matrix_t matrice{};
  const cairo_font_options_t* options = nullptr;
  double rouge = 0, vert = 0, bleu = 0, alpha = 1;
};
// True where a cairo port gathering its lines writes a PDF page: there a
// text's glyphs may wait (ShowCairoGlyphs) and join the next text's.
bool KeepsCairoGlyphs(CGrafPtr port);
// Draws what a text in `ink` would draw first (the gathered lines of
// another colour), then keeps the glyphs with those waiting when they share
// face, matrix, options, colour, clip and user space, else shows the waiting
// ones and keeps these: a page's note heads become one text operation of
// the PDF instead of one each, the same glyphs among the other inks in the
// same order.
void ShowCairoGlyphs(CGrafPtr port, const RGBColor& ink, const GlyphesCairo& style, const cairo_glyph_t* glyphs,
                     size_t count);
// Shows the glyphs waiting (everything that draws into a cairo port's
// context calls it first, through FlushCairoLines or itself).
void FlushCairoGlyphs(CGrafPtr port);

const Pattern& BlackPat();
const Pattern& WhitePat();

// The length of the picture this thread closed last. A page's picture is
// about as long as the page's before it: the next one starts with that room
// instead of doubling its way up to it onto fresh memory. Only the first
// room depends on it, never what a picture holds.
size_t& LastPictureLength();

}  // namespace qd
