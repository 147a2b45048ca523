// The standard bottleneck procedures and the calls that reach them: lines,
// rectangles, ovals, round rectangles, arcs, polygons and regions, drawn as
// exact pixel regions into raster ports or as paths into cairo ports.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/EtatFil.h"
#include "platform/Memory.h"
#include "platform/QDInternal.h"

using namespace qd;

namespace {

// ---------------------------------------------------------------------------
// Pixels

struct Rgb8 {
  uint8_t r, g, b;
};

namespace {

// What this unit keeps from one call to the next, on each thread.
struct EtatUnite {
  uint8_t dernierIndex = 0;
  uint32_t derniereCouleur = 0xFFFFFFFFu;
  bool paletteFaite = false;
  Rgb8 palette[256];
  size_t dernierePicture = 0;
};

EtatUnite& etatUnite() { return BlocFil<EtatUnite>(); }

}  // namespace

// The classic 8-bit system palette: the 6 x 6 x 6 cube, ramps of red, green,
// blue and grey, black last.
const Rgb8* SystemPalette() {
  auto& etatU = etatUnite();
  auto& pal = etatU.palette;
  auto& built = etatU.paletteFaite;
  if (!built) {
    static const uint8_t ramp[10] = {0xEE, 0xDD, 0xBB, 0xAA, 0x88, 0x77, 0x55, 0x44, 0x22, 0x11};
    for (int i = 0; i < 215; ++i)
      pal[i] =
          Rgb8{uint8_t(0xFF - 0x33 * (i / 36)), uint8_t(0xFF - 0x33 * ((i / 6) % 6)), uint8_t(0xFF - 0x33 * (i % 6))};
    for (int k = 0; k < 10; ++k) {
      pal[215 + k] = Rgb8{ramp[k], 0, 0};
      pal[225 + k] = Rgb8{0, ramp[k], 0};
      pal[235 + k] = Rgb8{0, 0, ramp[k]};
      pal[245 + k] = Rgb8{ramp[k], ramp[k], ramp[k]};
    }
    pal[255] = Rgb8{0, 0, 0};
    built = true;
  }
  return pal;
}

uint8_t NearestIndex(uint32_t argb) {
  auto& etatU = etatUnite();
  auto& lastColor = etatU.derniereCouleur;
  auto& lastIndex = etatU.dernierIndex;
  argb |= 0xFF000000u;
  if (argb == lastColor) return lastIndex;
  const Rgb8* pal = SystemPalette();
  int r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
  int best = 1 << 30, bi = 0;
  for (int i = 0; i < 256; ++i) {
    int d = std::abs(pal[i].r - r) + std::abs(pal[i].g - g) + std::abs(pal[i].b - b);
    if (d < best) {
      best = d;
      bi = i;
    }
  }
  lastColor = argb;
  lastIndex = uint8_t(bi);
  return lastIndex;
}

}  // namespace

namespace qd {

uint32_t ReadPixel(const PixMap& pm, int32_t x, int32_t y) {
  const uint8_t* row = reinterpret_cast<const uint8_t*>(pm.baseAddr) + size_t(y - pm.bounds.top) * size_t(pm.rowBytes);
  int32_t px = x - pm.bounds.left;
  switch (pm.pixelSize) {
    case 32: {
      const uint8_t* p = row + size_t(px) * 4;
      return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    }
    case 16: {
      const uint8_t* p = row + size_t(px) * 2;
      uint32_t v = (uint32_t(p[0]) << 8) | p[1];
      uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
      return 0xFF000000u | (((r << 3) | (r >> 2)) << 16) | (((g << 3) | (g >> 2)) << 8) | ((b << 3) | (b >> 2));
    }
    case 8: {
      const Rgb8& c = SystemPalette()[row[px]];
      return 0xFF000000u | (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b;
    }
    default: return 0;
  }
}

void WritePixel(const PixMap& pm, int32_t x, int32_t y, uint32_t argb) {
  uint8_t* row = reinterpret_cast<uint8_t*>(pm.baseAddr) + size_t(y - pm.bounds.top) * size_t(pm.rowBytes);
  int32_t px = x - pm.bounds.left;
  switch (pm.pixelSize) {
    case 32: {
      uint8_t* p = row + size_t(px) * 4;
      p[0] = uint8_t(argb >> 24);
      p[1] = uint8_t(argb >> 16);
      p[2] = uint8_t(argb >> 8);
      p[3] = uint8_t(argb);
      break;
    }
    case 16: {
      uint32_t v = (((argb >> 19) & 31) << 10) | (((argb >> 11) & 31) << 5) | ((argb >> 3) & 31);
      uint8_t* p = row + size_t(px) * 2;
      p[0] = uint8_t(v >> 8);
      p[1] = uint8_t(v);
      break;
    }
    case 8: row[px] = NearestIndex(argb); break;
    default: break;
  }
}

RgnData DrawableArea(CGrafPtr port) {
  RgnData out;
  DrawableArea(port, out);
  return out;
}

void DrawableArea(CGrafPtr port, RgnData& out) {
  if (port->kind == kQDPortHidden) {
    out.Clear();
    return;
  }
  // Asked at every shape: two rectangles are met without copying either.
  int32_t ct, cb, cl, cr, vt, vb, vl, vr;
  if (LoadRect(port->clipRgn, &ct, &cb, &cl, &cr) && LoadRect(port->visRgn, &vt, &vb, &vl, &vr)) {
    out.SetRect(std::max(cl, vl), std::max(ct, vt), std::min(cr, vr), std::min(cb, vb));
    return;
  }
  RgnData clip = Load(port->clipRgn);
  RgnData vis = Load(port->visRgn);
  if (clip.IsRect() && vis.IsRect()) {
    const int32_t* c = &clip.d[0];
    const int32_t* v = &vis.d[0];
    out.SetRect(std::max(c[3], v[3]), std::max(c[0], v[0]), std::min(c[4], v[4]), std::min(c[1], v[1]));
    return;
  }
  out = Combine(clip, vis, RgnOp::Sect);
}

namespace {

// n copies of one word: eight at a time, which the compiler turns into
// wide stores (a plain loop stays one 4-byte store per pixel at -O2).
void FillWords(uint32_t* p, int32_t n, uint32_t word) {
  uint32_t* const end = p + n;
  for (; end - p >= 8; p += 8)
    for (int j = 0; j < 8; ++j) p[j] = word;
  for (; p < end; ++p) *p = word;
}

}  // namespace

void RasterRgn(CGrafPtr port, const RgnData& r, GrafVerb verb) {
  if (r.Empty()) return;
  Pattern pat = port->pnPat;
  int32_t mode = port->pnMode;
  switch (verb) {
    case kQDGrafVerbErase:
      pat = port->bkPat;
      mode = patCopy;
      break;
    case kQDGrafVerbFill:
      pat = port->fillPat;
      mode = patCopy;
      break;
    case kQDGrafVerbInvert: mode = -1; break;
    default: break;
  }
  if (mode >= 0) {
    mode &= ~int32_t(ditherCopy);
    if (mode < 8) mode += 8;  // a source mode used for a pen acts as its pattern twin
    if (mode > 15) mode = patCopy;
  }
  uint32_t fg = ToARGB(port->rgbFgColor), bg = ToARGB(port->rgbBkColor);
  bool solidOn = true, solidOff = true;
  for (uint8_t b : pat.pat) {
    solidOn &= b == 0xFF;
    solidOff &= b == 0;
  }
  // The common case: one colour over every pixel.
  int64_t single = -1;
  if (mode == patCopy && (solidOn || solidOff)) single = solidOn ? fg : bg;
  if (mode == notPatCopy && (solidOn || solidOff)) single = solidOn ? bg : fg;
  // A port whose pixels are not made yet is all white: white over it (the
  // page's erase) changes nothing.
  if (port->pixelsPending && single == 0xFFFFFFFF) return;
  if (!PortPixels(port)) return;
  const PixMap& pm = port->pixMap;
  // The single colour as its A, R, G, B bytes in memory.
  const uint8_t singleBytes[4] = {uint8_t(single >> 24), uint8_t(single >> 16), uint8_t(single >> 8), uint8_t(single)};
  uint32_t singleWord;
  std::memcpy(&singleWord, singleBytes, 4);
  size_t pos = 0;
  for (int32_t i = 0; i < r.bands; ++i) {
    int32_t n = r.d[pos + 2];
    for (int32_t y = r.d[pos]; y < r.d[pos + 1]; ++y) {
      uint8_t patRow = pat.pat[(y - pm.bounds.top) & 7];
      for (int32_t k = 0; k + 1 < n; k += 2) {
        int32_t x0 = r.d[pos + 3 + size_t(k)], x1 = r.d[pos + 4 + size_t(k)];
        if (single >= 0 && pm.pixelSize == 32) {
          // Rows of 32-bit pixels are word-aligned: one word per pixel.
          uint32_t* p = reinterpret_cast<uint32_t*>(pm.baseAddr + size_t(y - pm.bounds.top) * size_t(pm.rowBytes)) +
                        (x0 - pm.bounds.left);
          FillWords(p, x1 - x0, singleWord);
          continue;
        }
        for (int32_t x = x0; x < x1; ++x) {
          if (single >= 0) {
            WritePixel(pm, x, y, uint32_t(single));
            continue;
          }
          if (mode < 0) {
            WritePixel(pm, x, y, ReadPixel(pm, x, y) ^ 0x00FFFFFFu);
            continue;
          }
          bool bit = (patRow & (0x80 >> ((x - pm.bounds.left) & 7))) != 0;
          switch (mode) {
            case patCopy: WritePixel(pm, x, y, bit ? fg : bg); break;
            case patOr:
              if (bit) WritePixel(pm, x, y, fg);
              break;
            case patXor:
              if (bit) WritePixel(pm, x, y, ReadPixel(pm, x, y) ^ 0x00FFFFFFu);
              break;
            case patBic:
              if (bit) WritePixel(pm, x, y, bg);
              break;
            case notPatCopy: WritePixel(pm, x, y, bit ? bg : fg); break;
            case notPatOr:
              if (!bit) WritePixel(pm, x, y, fg);
              break;
            case notPatXor:
              if (!bit) WritePixel(pm, x, y, ReadPixel(pm, x, y) ^ 0x00FFFFFFu);
              break;
            case notPatBic:
              if (!bit) WritePixel(pm, x, y, bg);
              break;
            default: break;
          }
        }
      }
    }
    pos += 3 + size_t(n);
  }
}

}  // namespace qd

namespace {

// ---------------------------------------------------------------------------
// Shapes

enum class ShapeKind { Rect, RRect, Oval, Arc, Poly, Rgn, Line };

struct Shape {
  ShapeKind kind;
  Rect r{};
  int32_t a = 0, b = 0;  // oval size of a round rect, or start and arc angles
  PolyHandle poly = nullptr;
  RgnHandle rgn = nullptr;
  Point from{}, to{};
};

Rect Inset(const Rect& r, int32_t dh, int32_t dv) {
  Rect o = r;
  o.left = int16_t(std::min<int32_t>(r.left + dh, 32767));
  o.right = int16_t(std::max<int32_t>(r.right - dh, -32767));
  o.top = int16_t(std::min<int32_t>(r.top + dv, 32767));
  o.bottom = int16_t(std::max<int32_t>(r.bottom - dv, -32767));
  return o;
}

bool IsEmpty(const Rect& r) { return r.left >= r.right || r.top >= r.bottom; }

// The pixels a shape covers for a verb: frames take the pen's width inside
// the shape, lines the pen swept along them.
RgnData ShapeRegion(CGrafPtr port, const Shape& s, GrafVerb verb, int32_t xMin, int32_t yMin, int32_t xMax,
                    int32_t yMax) {
  int32_t pw = port->pnSize.h, ph = port->pnSize.v;
  bool frame = verb == kQDGrafVerbFrame;
  if (frame && s.kind != ShapeKind::Poly && s.kind != ShapeKind::Line && (pw <= 0 || ph <= 0)) return RgnData();
  switch (s.kind) {
    case ShapeKind::Rect: {
      if (IsEmpty(s.r)) return RgnData();
      RgnData outer = RectData(s.r.left, s.r.top, s.r.right, s.r.bottom);
      if (!frame) return outer;
      Rect in = Inset(s.r, pw, ph);
      if (IsEmpty(in)) return outer;
      return Combine(outer, RectData(in.left, in.top, in.right, in.bottom), RgnOp::Diff);
    }
    case ShapeKind::Oval:
    case ShapeKind::RRect:
    case ShapeKind::Arc: {
      if (IsEmpty(s.r)) return RgnData();
      bool oval = s.kind != ShapeKind::RRect;
      int32_t ow = oval ? int32_t(s.r.right) - s.r.left : s.a, oh = oval ? int32_t(s.r.bottom) - s.r.top : s.b;
      RgnData out = RRectData(s.r, ow, oh, yMin, yMax);
      if (frame) {
        Rect in = Inset(s.r, pw, ph);
        if (!IsEmpty(in)) out = Combine(out, RRectData(in, ow - 2 * pw, oh - 2 * ph, yMin, yMax), RgnOp::Diff);
      }
      if (s.kind == ShapeKind::Arc) {
        // The wedge is cut span by span: only where pixels can show.
        out = Combine(out, RectData(xMin, yMin, xMax, yMax), RgnOp::Sect);
        out = ArcData(out, s.r, s.a, s.b);
      }
      return out;
    }
    case ShapeKind::Poly: {
      if (!frame) return PolyData(s.poly, yMin, yMax);
      int32_t n = QDPolyPointCount(s.poly);
      SpanBuilder sb;
      sb.yMin = yMin;
      sb.yMax = yMax;
      const Point* p = (*s.poly)->polyPoints;
      for (int32_t i = 0; i + 1 < n; ++i) AddLine(sb, p[i], p[i + 1], pw, ph);
      if (n == 1) AddLine(sb, p[0], p[0], pw, ph);
      return sb.Build();
    }
    case ShapeKind::Rgn: {
      RgnData d = Load(s.rgn);
      if (!frame) return d;
      RgnHandle tmp = NewRgn();
      if (!tmp) return RgnData();
      Store(d, tmp);
      InsetRgn(tmp, int16_t(pw), int16_t(ph));
      RgnData in = Load(tmp);
      DisposeRgn(tmp);
      return Combine(d, in, RgnOp::Diff);
    }
    case ShapeKind::Line: {
      SpanBuilder sb;
      sb.yMin = yMin;
      sb.yMax = yMax;
      AddLine(sb, s.from, s.to, pw, ph);
      return sb.Build();
    }
  }
  return RgnData();
}

// Outline a frame adds to a region being defined.
void AddOutline(RgnSave* save, const Shape& s) {
  switch (s.kind) {
    case ShapeKind::Rect:
      save->edges.AddSegment(s.r.left, s.r.top, s.r.left, s.r.bottom);
      save->edges.AddSegment(s.r.right, s.r.top, s.r.right, s.r.bottom);
      break;
    case ShapeKind::Oval: save->edges.AddRgnOutline(OvalData(s.r)); break;
    case ShapeKind::RRect: save->edges.AddRgnOutline(RRectData(s.r, s.a, s.b)); break;
    case ShapeKind::Poly: {
      int32_t n = QDPolyPointCount(s.poly);
      const Point* p = (*s.poly)->polyPoints;
      for (int32_t i = 0; i + 1 < n; ++i) save->edges.AddSegment(p[i].h, p[i].v, p[i + 1].h, p[i + 1].v);
      break;
    }
    case ShapeKind::Rgn: save->edges.AddRgnOutline(Load(s.rgn)); break;
    case ShapeKind::Line: save->edges.AddSegment(s.from.h, s.from.v, s.to.h, s.to.v); break;
    case ShapeKind::Arc: break;
  }
}

// ---------------------------------------------------------------------------
// Cairo ports: the same shapes as paths

void ClipCairo(cairo_t* cr, const RgnData& area) {
  cairo_new_path(cr);
  size_t pos = 0;
  for (int32_t i = 0; i < area.bands; ++i) {
    int32_t n = area.d[pos + 2];
    for (int32_t k = 0; k + 1 < n; k += 2)
      cairo_rectangle(cr, area.d[pos + 3 + size_t(k)], area.d[pos],
                      area.d[pos + 4 + size_t(k)] - area.d[pos + 3 + size_t(k)], area.d[pos + 1] - area.d[pos]);
    pos += 3 + size_t(n);
  }
  cairo_clip(cr);
}

void SetColor(cairo_t* cr, const RGBColor& c) {
  cairo_set_source_rgb(cr, c.red / 65535.0, c.green / 65535.0, c.blue / 65535.0);
}

// The pattern and transfer mode a verb paints with: erase and fill copy their
// own patterns; the pen keeps its mode, read as a pattern mode.
void VerbPatternMode(CGrafPtr port, GrafVerb verb, Pattern* pat, int32_t* mode) {
  *pat = port->pnPat;
  *mode = port->pnMode & ~int32_t(ditherCopy);
  if (verb == kQDGrafVerbErase) {
    *pat = port->bkPat;
    *mode = patCopy;
  } else if (verb == kQDGrafVerbFill) {
    *pat = port->fillPat;
    *mode = patCopy;
  }
  if (*mode < 8) *mode += 8;
}

// The one opaque colour a verb paints with, when its pattern and mode make
// it plain (no tile, no inverting operator).
bool PlainInk(CGrafPtr port, GrafVerb verb, RGBColor* ink) {
  if (verb == kQDGrafVerbInvert) return false;
  Pattern pat;
  int32_t mode;
  VerbPatternMode(port, verb, &pat, &mode);
  if (mode == patXor || mode == notPatXor) return false;
  const bool inverse = mode == notPatCopy || mode == notPatOr || mode == notPatBic;
  // Asked at every line: the eight rows read as one word.
  static_assert(sizeof pat.pat == sizeof(uint64_t));
  uint64_t rows;
  std::memcpy(&rows, pat.pat, sizeof rows);
  if (inverse) rows = ~rows;
  const bool on = rows == ~uint64_t(0), off = rows == 0;
  const int32_t base = inverse ? mode - 4 : mode;
  if (on) {
    *ink = base == patBic ? port->rgbBkColor : port->rgbFgColor;
    return true;
  }
  if (off && base == patCopy) {
    *ink = port->rgbBkColor;
    return true;
  }
  return false;
}

// Source for a verb: a plain colour, an 8 x 8 tile for a pattern, or the
// inverting operator.
void SetCairoSource(cairo_t* cr, CGrafPtr port, GrafVerb verb) {
  RGBColor ink;
  if (PlainInk(port, verb, &ink)) {
    SetColor(cr, ink);
    return;
  }
  Pattern pat;
  int32_t mode;
  VerbPatternMode(port, verb, &pat, &mode);
  if (verb == kQDGrafVerbInvert || mode == patXor || mode == notPatXor) {
    cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
    cairo_set_source_rgb(cr, 1, 1, 1);
    if (verb == kQDGrafVerbInvert) return;
  }
  bool inverse = mode == notPatCopy || mode == notPatOr || mode == notPatBic || mode == notPatXor;
  bool on = true, off = true;
  for (uint8_t b : pat.pat) {
    on &= (inverse ? uint8_t(~b) : b) == 0xFF;
    off &= (inverse ? uint8_t(~b) : b) == 0;
  }
  int32_t base = inverse ? mode - 4 : mode;
  RGBColor fg = port->rgbFgColor, bg = port->rgbBkColor;
  if (base == patBic) fg = bg;
  bool opaqueOff = base == patCopy;
  if (on) {
    SetColor(cr, fg);
    return;
  }
  if (off) {
    if (opaqueOff) SetColor(cr, bg);
    else cairo_set_source_rgba(cr, 0, 0, 0, 0);
    return;
  }
  cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
  uint32_t* px = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(tile));
  int stride = cairo_image_surface_get_stride(tile) / 4;
  uint32_t f = ToARGB(fg), b = opaqueOff ? ToARGB(bg) : 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      bool bit = (pat.pat[y] & (0x80 >> x)) != 0;
      px[y * stride + x] = (bit != inverse) ? f : b;
    }
  cairo_surface_mark_dirty(tile);
  cairo_pattern_t* p = cairo_pattern_create_for_surface(tile);
  cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
  cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST);
  cairo_set_source(cr, p);
  cairo_pattern_destroy(p);
  cairo_surface_destroy(tile);
}

void RRectPath(cairo_t* cr, double l, double t, double r, double b, double ow, double oh) {
  double w = r - l, h = b - t;
  if (w <= 0 || h <= 0) return;
  double rx = std::min(ow, w) / 2, ry = std::min(oh, h) / 2;
  if (rx <= 0 || ry <= 0) {
    cairo_rectangle(cr, l, t, w, h);
    return;
  }
  cairo_new_sub_path(cr);
  auto corner = [&](double cx, double cy, double a0) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, a0, a0 + M_PI / 2);
    cairo_restore(cr);
  };
  corner(r - rx, t + ry, -M_PI / 2);
  corner(r - rx, b - ry, 0);
  corner(l + rx, b - ry, M_PI / 2);
  corner(l + rx, t + ry, M_PI);
  cairo_close_path(cr);
}

// The pen swept from a to b: the convex hull of the two pen rectangles.
void LinePath(cairo_t* cr, Point a, Point b, int32_t pw, int32_t ph) {
  if (pw <= 0 || ph <= 0) return;
  struct P {
    double x, y;
  };
  P pts[8] = {{double(a.h), double(a.v)},           {double(a.h + pw), double(a.v)},
              {double(a.h + pw), double(a.v + ph)}, {double(a.h), double(a.v + ph)},
              {double(b.h), double(b.v)},           {double(b.h + pw), double(b.v)},
              {double(b.h + pw), double(b.v + ph)}, {double(b.h), double(b.v + ph)}};
  std::sort(pts, pts + 8, [](const P& p, const P& q) { return p.x != q.x ? p.x < q.x : p.y < q.y; });
  auto cross = [](const P& o, const P& p, const P& q) { return (p.x - o.x) * (q.y - o.y) - (p.y - o.y) * (q.x - o.x); };
  P hull[16];
  int k = 0;
  for (int i = 0; i < 8; ++i) {
    while (k >= 2 && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
    hull[k++] = pts[i];
  }
  for (int i = 6, lo = k + 1; i >= 0; --i) {
    while (k >= lo && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
    hull[k++] = pts[i];
  }
  // Filling closes every sub-path: an explicit close would only add a move.
  cairo_new_sub_path(cr);
  for (int i = 0; i + 1 < k; ++i) cairo_line_to(cr, hull[i].x, hull[i].y);
}

// Scratch of the swept outlines, kept with the port's gathered lines so that
// a page's chains reuse one another's storage.
struct BrouillonChaines {
  struct Q {
    double x, y;
  };
  struct Seg {
    int32_t pw, ph, ah, av, bh, bv;
    bool operator<(const Seg& o) const {
      return std::tie(pw, ph, ah, av, bh, bv) < std::tie(o.pw, o.ph, o.ah, o.av, o.bh, o.bv);
    }
    bool operator==(const Seg& o) const {
      return pw == o.pw && ph == o.ph && ah == o.ah && av == o.av && bh == o.bh && bv == o.bv;
    }
  };
  std::vector<double> xs, ys, bx, decales;
  std::vector<Q> top, bottom;
  std::vector<Seg> segs;
  std::vector<int32_t> ending;
  std::vector<size_t> next;
  std::vector<bool> linked;
  // Scratch of EdgePath.
  std::vector<double> u;
  std::vector<Q> sortie;
  std::vector<uint8_t> genres;
  // Scratch of the straightened edge: the corners kept, and the pieces
  // still to split.
  std::vector<uint8_t> gardes;
  std::vector<std::pair<size_t, size_t>> pile;
};

// An edge of a swept outline handed over as cubic curves: a slur's edge
// comes as tens of corners a pen width apart, and each corner costs the
// page's writer two numbers to print and compress. The curves stay within
// `tol` (user units) of every corner and of the middle of every side
// between two corners; pieces are split where they stray further
// (least-squares fits with end tangents fixed, after Schneider's method).
struct AjusteBord {
  using Q = BrouillonChaines::Q;
  const std::vector<Q>& p;
  double tol;
  std::vector<double>& u;  // chord-length parameter of each corner
  std::vector<Q>& sortie;  // the pieces: 1 point (a line) or 3 (a curve) each
  std::vector<uint8_t>& genres;

  static double Long(double x, double y) { return std::sqrt(x * x + y * y); }
  static Q Unit(double x, double y) {
    const double l = Long(x, y);
    return l > 0 ? Q{x / l, y / l} : Q{0, 0};
  }
  static Q At(const Q (&b)[4], double t) {
    const double s = 1 - t;
    const double k0 = s * s * s, k1 = 3 * s * s * t, k2 = 3 * s * t * t, k3 = t * t * t;
    return Q{k0 * b[0].x + k1 * b[1].x + k2 * b[2].x + k3 * b[3].x,
             k0 * b[0].y + k1 * b[1].y + k2 * b[2].y + k3 * b[3].y};
  }
  void Line(size_t last) {
    sortie.push_back(p[last]);
    genres.push_back(1);
  }
  // Corners first..last with their ends' unit tangents (t1 leaving first,
  // t2 leaving last backwards).
  void Fit(size_t first, size_t last, Q t1, Q t2, int depth) {
    if (last - first < 2 || depth > 12) {
      for (size_t i = first + 1; i <= last; ++i) Line(i);
      return;
    }
    u.resize(last - first + 1);
    u[0] = 0;
    for (size_t i = first + 1; i <= last; ++i)
      u[i - first] = u[i - first - 1] + Long(p[i].x - p[i - 1].x, p[i].y - p[i - 1].y);
    const double total = u.back();
    if (!(total > 0)) return Line(last);
    for (double& v : u) v /= total;
    // Least squares for the two tangent lengths.
    double c00 = 0, c01 = 0, c11 = 0, x0 = 0, x1 = 0;
    const Q &a = p[first], &d = p[last];
    for (size_t i = first; i <= last; ++i) {
      const double t = u[i - first], s = 1 - t;
      const double b0 = s * s * s, b1 = 3 * s * s * t, b2 = 3 * s * t * t, b3 = t * t * t;
      const Q a1{t1.x * b1, t1.y * b1}, a2{t2.x * b2, t2.y * b2};
      c00 += a1.x * a1.x + a1.y * a1.y;
      c01 += a1.x * a2.x + a1.y * a2.y;
      c11 += a2.x * a2.x + a2.y * a2.y;
      const double rx = p[i].x - (a.x * (b0 + b1) + d.x * (b2 + b3));
      const double ry = p[i].y - (a.y * (b0 + b1) + d.y * (b2 + b3));
      x0 += a1.x * rx + a1.y * ry;
      x1 += a2.x * rx + a2.y * ry;
    }
    const double det = c00 * c11 - c01 * c01;
    const double corde = Long(d.x - a.x, d.y - a.y);
    double l1 = std::fabs(det) > 1e-12 ? (x0 * c11 - x1 * c01) / det : corde / 3;
    double l2 = std::fabs(det) > 1e-12 ? (c00 * x1 - c01 * x0) / det : corde / 3;
    if (!(l1 > 1e-6 * corde) || !(l2 > 1e-6 * corde) || l1 > corde || l2 > corde) l1 = l2 = corde / 3;
    const Q b[4] = {a, Q{a.x + t1.x * l1, a.y + t1.y * l1}, Q{d.x + t2.x * l2, d.y + t2.y * l2}, d};
    // The worst corner or side middle (squared distances).
    double pire = 0;
    size_t coupe = (first + last) / 2;
    for (size_t i = first + 1; i <= last; ++i) {
      const Q c = At(b, u[i - first]);
      const double e = (c.x - p[i].x) * (c.x - p[i].x) + (c.y - p[i].y) * (c.y - p[i].y);
      const Q m = At(b, (u[i - first] + u[i - first - 1]) / 2);
      const double mx = m.x - (p[i].x + p[i - 1].x) / 2, my = m.y - (p[i].y + p[i - 1].y) / 2;
      const double em = mx * mx + my * my;
      if (i < last && e > pire) pire = e, coupe = i;
      if (em > pire) pire = em, coupe = i < last ? i : i - 1;
    }
    if (pire <= tol * tol) {
      sortie.insert(sortie.end(), {b[1], b[2], b[3]});
      genres.push_back(3);
      return;
    }
    if (coupe <= first) coupe = first + 1;
    if (coupe >= last) coupe = last - 1;
    const Q m = Unit(p[coupe - 1].x - p[coupe + 1].x, p[coupe - 1].y - p[coupe + 1].y);
    Fit(first, coupe, t1, m, depth + 1);
    Fit(coupe, last, Q{-m.x, -m.y}, t2, depth + 1);
  }
};

// How far a curve may stray from the corners it stands for, in device
// units (a PDF page's points): a tenth of a point, a seventh of a pixel of
// a page shown at 100 dots an inch.
constexpr double kToleranceCourbe = 0.1;

// The corners of the edge p[0..] that stand more than `tol` off a straight
// run (Douglas and Peucker's split): both ends are kept, and a piece between
// two kept corners keeps its farthest corner while that one strays further.
// The sides between corners are straight, so no point of the edge moves by
// more than tol. Marks b.gardes; the count kept.
size_t Redresse(const std::vector<BrouillonChaines::Q>& p, double tol, BrouillonChaines& b) {
  const size_t n = p.size();
  b.gardes.assign(n, 0);
  b.gardes[0] = b.gardes[n - 1] = 1;
  size_t gardes = 2;
  b.pile.assign(1, {0, n - 1});
  while (!b.pile.empty()) {
    const auto [a, z] = b.pile.back();
    b.pile.pop_back();
    if (z - a < 2) continue;
    const double dx = p[z].x - p[a].x, dy = p[z].y - p[a].y, l2 = dx * dx + dy * dy;
    double pire = 0;
    size_t coupe = a;
    for (size_t i = a + 1; i < z; ++i) {
      // The distance to the chord as a segment: a corner beyond its ends
      // counts from the nearer end.
      const double ex = p[i].x - p[a].x, ey = p[i].y - p[a].y;
      const double t = l2 > 0 ? std::clamp((ex * dx + ey * dy) / l2, 0.0, 1.0) : 0.0;
      const double rx = ex - t * dx, ry = ey - t * dy, d = rx * rx + ry * ry;
      if (d > pire) pire = d, coupe = i;
    }
    if (pire <= tol * tol) continue;
    b.gardes[coupe] = 1;
    ++gardes;
    b.pile.push_back({a, coupe});
    b.pile.push_back({coupe, z});
  }
  return gardes;
}

// Draws the edge p[0..] (the current point at p[0]) as lines, or as curves
// where they take fewer numbers; on a PDF page (tol above 0) an edge left
// as lines drops its corners on a run straight within tol (a beam's edge,
// its corners at each stem rounded to the pen's grid).
void EdgePath(cairo_t* cr, const std::vector<BrouillonChaines::Q>& p, double tol, BrouillonChaines& b) {
  const size_t n = p.size();
  b.sortie.clear();
  b.genres.clear();
  if (n >= 4 && tol > 0) {
    AjusteBord f{p, tol, b.u, b.sortie, b.genres};
    f.Fit(0, n - 1, AjusteBord::Unit(p[1].x - p[0].x, p[1].y - p[0].y),
          AjusteBord::Unit(p[n - 2].x - p[n - 1].x, p[n - 2].y - p[n - 1].y), 0);
  }
  if (b.genres.empty() || b.sortie.size() >= n - 1) {
    if (n >= 3 && tol > 0 && Redresse(p, tol, b) < n) {
      for (size_t i = 1; i < n; ++i)
        if (b.gardes[i]) cairo_line_to(cr, p[i].x, p[i].y);
      return;
    }
    for (size_t i = 1; i < n; ++i) cairo_line_to(cr, p[i].x, p[i].y);
    return;
  }
  const BrouillonChaines::Q* q = b.sortie.data();
  for (uint8_t g : b.genres) {
    if (g == 1) cairo_line_to(cr, q[0].x, q[0].y);
    else cairo_curve_to(cr, q[0].x, q[0].y, q[1].x, q[1].y, q[2].x, q[2].y);
    q += g;
  }
}

// The region a pen sweeps along a chain of slanted lines running left to
// right (x strictly increasing), as one outline. At each x it spans the pen
// tops of the chain's points within one pen width to the left, down to the
// lowest of them plus the pen height: the top edge is the least y over that
// window, the bottom edge the greatest plus the height. Both are piecewise
// linear between the points' x and x + pen width, and between the crossings
// of the window's end values and its inner points. The same area as the
// hulls of the chain's lines, with a third of their corners.
void SweptChainPath(cairo_t* cr, BrouillonChaines& b, double w, double h) {
  using Q = BrouillonChaines::Q;
  const std::vector<double>& xs = b.xs;
  const std::vector<double>& ys = b.ys;
  const size_t n = xs.size();
  // The chain's value at x, for x never decreasing from one call to the
  // next: the point after x is found by walking on from the last one.
  struct Valeur {
    const std::vector<double>& xs;
    const std::vector<double>& ys;
    size_t k = 0;
    double operator()(double x) {
      const size_t n = xs.size();
      while (k < n && xs[k] <= x) ++k;
      if (k == 0) return ys[0];
      if (k >= n) return ys[n - 1];
      const double t = (x - xs[k - 1]) / (xs[k] - xs[k - 1]);
      return ys[k - 1] + t * (ys[k] - ys[k - 1]);
    }
  };
  Valeur f{xs, ys}, fDecale{xs, ys};
  // The points' x and their x + w, both increasing: merged.
  std::vector<double>& bx = b.bx;
  b.decales.resize(n);
  for (size_t i = 0; i < n; ++i) b.decales[i] = xs[i] + w;
  bx.resize(2 * n);
  std::merge(xs.begin(), xs.end(), b.decales.begin(), b.decales.end(), bx.begin());
  bx.erase(std::unique(bx.begin(), bx.end()), bx.end());
  std::vector<Q>& top = b.top;
  std::vector<Q>& bottom = b.bottom;
  top.clear();
  bottom.clear();
  struct Lin {
    double u, v;  // values at the interval's ends
  };
  size_t premier = 0;  // the first point at or right of v - w, v increasing
  for (size_t i = 0; i + 1 < bx.size(); ++i) {
    const double u = bx[i], v = bx[i + 1];
    Lin lines[4];
    int nl = 0;
    if (u >= xs[0] && v <= xs[n - 1]) {
      const double fu = f(u);
      lines[nl++] = Lin{fu, f(v)};
    }
    if (u - w >= xs[0] && v - w <= xs[n - 1]) {
      const double fu = fDecale(u - w);
      lines[nl++] = Lin{fu, fDecale(v - w)};
    }
    // Points inside the window all along the interval.
    bool any = false;
    double cmin = 0, cmax = 0;
    while (premier < n && xs[premier] < v - w) ++premier;
    for (size_t j = premier; j < n && xs[j] <= u; ++j) {
      cmin = any ? std::min(cmin, ys[j]) : ys[j];
      cmax = any ? std::max(cmax, ys[j]) : ys[j];
      any = true;
    }
    if (any) {
      lines[nl++] = Lin{cmin, cmin};
      if (cmax != cmin) lines[nl++] = Lin{cmax, cmax};
    }
    if (nl == 0) continue;  // cannot happen on a chain: its window is never empty
    double ts[8];           // both ends and the crossings of at most four lines
    int nt = 0;
    ts[nt++] = 0;
    for (int a = 0; a < nl; ++a)
      for (int c = a + 1; c < nl; ++c) {
        const double du = lines[a].u - lines[c].u, dv = lines[a].v - lines[c].v;
        if ((du < 0 && dv > 0) || (du > 0 && dv < 0)) ts[nt++] = du / (du - dv);
      }
    ts[nt++] = 1;
    for (int a = 1; a < nt; ++a)  // a handful: insertion
      for (int c = a; c > 0 && ts[c] < ts[c - 1]; --c) std::swap(ts[c], ts[c - 1]);
    for (int k = (i == 0 ? 0 : 1); k < nt; ++k) {
      if (k > 0 && ts[k] == ts[k - 1]) continue;
      const double t = ts[k];
      double lo = 0, hi = 0;
      for (int a = 0; a < nl; ++a) {
        const double y = lines[a].u + t * (lines[a].v - lines[a].u);
        lo = a == 0 ? y : std::min(lo, y);
        hi = a == 0 ? y : std::max(hi, y);
      }
      const double x = t == 1 ? v : u + t * (v - u);
      top.push_back(Q{x, lo});
      bottom.push_back(Q{x, hi + h});
    }
  }
  // Corners on a straight run add nothing.
  auto straighten = [](std::vector<Q>& p) {
    size_t k = 0;
    for (size_t i = 0; i < p.size(); ++i) {
      if (k >= 2) {
        const Q& o = p[k - 2];
        const Q& m = p[k - 1];
        const double c = (m.x - o.x) * (p[i].y - o.y) - (m.y - o.y) * (p[i].x - o.x);
        if (std::fabs(c) <=
            1e-9 * (std::fabs(m.x - o.x) + std::fabs(m.y - o.y)) * (std::fabs(p[i].x - o.x) + std::fabs(p[i].y - o.y)))
          --k;
      }
      p[k++] = p[i];
    }
    p.resize(k);
  };
  straighten(top);
  straighten(bottom);
  if (top.empty() || bottom.empty()) return;
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  const double echelle = std::sqrt(std::fabs(m.xx * m.yy - m.xy * m.yx));
  // Only a PDF page's writer pays for each number: pixels (a thumbnail
  // too, recorded then painted) keep the corners.
  const bool page = cairo_surface_get_type(cairo_get_target(cr)) == CAIRO_SURFACE_TYPE_PDF;
  const double tol = page && echelle > 1e-9 ? kToleranceCourbe / echelle : 0;
  std::reverse(bottom.begin(), bottom.end());
  cairo_move_to(cr, top[0].x, top[0].y);
  EdgePath(cr, top, tol, b);
  cairo_line_to(cr, bottom[0].x, bottom[0].y);
  EdgePath(cr, bottom, tol, b);
}

// The gathered slanted lines, each the hull its pen sweeps: a line drawn
// twice is drawn once, and lines continuing one another with the same pen
// become one outline (one colour fills their union either way).
void SweptLinesPath(cairo_t* cr, const std::vector<int32_t>& h, BrouillonChaines& b) {
  using Seg = BrouillonChaines::Seg;
  std::vector<Seg>& segs = b.segs;
  segs.clear();
  segs.reserve(h.size() / 6);
  for (size_t i = 0; i + 6 <= h.size(); i += 6) {
    Seg s{h[i + 4], h[i + 5], h[i + 1], h[i], h[i + 3], h[i + 2]};
    if (s.pw <= 0 || s.ph <= 0) continue;
    if (s.bh < s.ah) {
      std::swap(s.ah, s.bh);
      std::swap(s.av, s.bv);
    }
    segs.push_back(s);
  }
  std::sort(segs.begin(), segs.end());
  segs.erase(std::unique(segs.begin(), segs.end()), segs.end());
  // Sorted by pen and start: the lines starting at a point are one run.
  auto starting = [&](int32_t pw, int32_t ph, int32_t x, int32_t y) {
    const Seg key{pw, ph, x, y, INT32_MIN, INT32_MIN};
    auto it = std::lower_bound(segs.begin(), segs.end(), key);
    size_t first = size_t(it - segs.begin()), count = 0;
    for (auto j = it; j != segs.end() && j->pw == pw && j->ph == ph && j->ah == x && j->av == y; ++j) ++count;
    return std::pair<size_t, size_t>{first, count};
  };
  const size_t n = segs.size();
  std::vector<int32_t>& ending = b.ending;  // lines ending where each line starts
  ending.assign(n, 0);
  std::vector<size_t>& next = b.next;
  next.assign(n, n);
  for (size_t i = 0; i < n; ++i) {
    auto [first, count] = starting(segs[i].pw, segs[i].ph, segs[i].bh, segs[i].bv);
    for (size_t j = first; j < first + count; ++j) ++ending[j];
    if (count == 1) next[i] = first;
  }
  std::vector<bool>& linked = b.linked;
  linked.assign(n, false);
  for (size_t i = 0; i < n; ++i)
    if (next[i] < n && ending[next[i]] == 1) linked[next[i]] = true;
    else next[i] = n;
  std::vector<double>& xs = b.xs;
  std::vector<double>& ys = b.ys;
  for (size_t i = 0; i < n; ++i) {
    if (linked[i]) continue;
    const Seg& s = segs[i];
    if (next[i] == n) {
      LinePath(cr, Point{int16_t(s.av), int16_t(s.ah)}, Point{int16_t(s.bv), int16_t(s.bh)}, s.pw, s.ph);
      continue;
    }
    // A chain is outlined in pieces of at most kPiece lines (each piece
    // joining the next at a point): the window of a wide pen then spans a
    // bounded number of points, whatever a picture holds.
    constexpr size_t kPiece = 256;
    xs.assign(1, s.ah);
    ys.assign(1, s.av);
    for (size_t k = i; k < n; k = next[k]) {
      xs.push_back(segs[k].bh);
      ys.push_back(segs[k].bv);
      if (xs.size() > kPiece && next[k] < n) {
        SweptChainPath(cr, b, s.pw, s.ph);
        xs.assign(1, segs[k].bh);
        ys.assign(1, segs[k].bv);
      }
    }
    if (xs.size() >= 2) SweptChainPath(cr, b, s.pw, s.ph);
  }
}

void RgnPath(cairo_t* cr, const RgnData& d) {
  size_t pos = 0;
  for (int32_t i = 0; i < d.bands; ++i) {
    int32_t n = d.d[pos + 2];
    for (int32_t k = 0; k + 1 < n; k += 2)
      cairo_rectangle(cr, d.d[pos + 3 + size_t(k)], d.d[pos], d.d[pos + 4 + size_t(k)] - d.d[pos + 3 + size_t(k)],
                      d.d[pos + 1] - d.d[pos]);
    pos += 3 + size_t(n);
  }
}

// The part of the oval inscribed in r (or of its frame, the oval less the
// oval inset by the pen) at angles [start, start + arc), degrees clockwise
// from twelve o'clock, with 45 pointing at the rectangle's corner: a real
// path, so that an arc costs what its oval costs and stays smooth at any
// scale.
void ArcPath(cairo_t* cr, const Rect& r, int32_t start, int32_t arc, bool frame, int32_t pw, int32_t ph) {
  if (arc < 0) {
    start += arc;
    arc = -arc;
  }
  const double w = double(r.right) - r.left, h = double(r.bottom) - r.top;
  const double cx = (double(r.left) + r.right) / 2, cy = (double(r.top) + r.bottom) / 2;
  // In the rectangle's own space (w x h to 1 x 1) a ray at angle a leaves
  // the centre at a - 90 degrees of the usual measure and meets the oval at
  // that same angle.
  const double a0 = (start - 90) * M_PI / 180.0, a1 = a0 + arc * M_PI / 180.0;
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, w, h);
  cairo_new_sub_path(cr);
  cairo_arc(cr, 0, 0, 0.5, a0, a1);
  const double iw = w - 2.0 * pw, ih = h - 2.0 * ph;
  if (!frame || iw <= 0 || ih <= 0) {
    cairo_line_to(cr, 0, 0);
  } else {
    // Back along the inner oval, between the same two rays: in the inner
    // oval's own terms a ray at angle t meets it at atan2(sin t / ih, cos t / iw).
    const double b1 = std::atan2(std::sin(a1) * h / ih, std::cos(a1) * w / iw);
    double b0 = std::atan2(std::sin(a0) * h / ih, std::cos(a0) * w / iw);
    while (b0 > b1) b0 -= 2 * M_PI;
    while (b1 - b0 > 2 * M_PI) b0 += 2 * M_PI;
    cairo_set_matrix(cr, &m);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, iw / 2, ih / 2);
    cairo_arc_negative(cr, 0, 0, 1.0, b1, b0);
  }
  cairo_close_path(cr);
  cairo_set_matrix(cr, &m);
}

// Pen lines in one plain colour under one clip and one user space. A line
// along an axis is its pen's box (l, t, r, b), drawn as a butt-capped stroke
// along the box's long side, as wide as its short side: the same area as the
// box, but a rasterizer keeps a stroke thinner than a pixel visible, where it
// may drop such a filled box (stems vanish from pages shown at screen
// resolutions). A slanted line is the hull its pen sweeps, filled.
// How many stretches of waiting glyphs keep their own ink box (a box under
// them is tested against each).
constexpr size_t kEncresGardees = 64;
struct PenLines {
  struct Box {
    int32_t l, t, r, b;
  };
  bool gather = false;  // QDGatherLines
  RGBColor ink{};
  RgnData clip;
  cairo_matrix_t ctm{};
  std::vector<Box> boxes;
  std::vector<int32_t> hulls;  // from v, h, to v, h, pen width, height
  std::vector<uint32_t> seen;  // scratch of DrawPenLines: boxes written, by hash (index + 1)
  BrouillonChaines chaines;    // scratch of SweptLinesPath
  // Glyphs waiting to be shown as one run (ShowCairoGlyphs): drawn before
  // anything else, the lines above included.
  GlyphesCairo glyphStyle;
  RgnData glyphClip;
  cairo_matrix_t glyphCtm{};
  // The drawable area of the shape or glyphs drawn now, its storage reused
  // from one to the next.
  RgnData zone;
  std::vector<cairo_glyph_t> glyphs;
  // The ink of the waiting glyphs, in their user space: `bornes` of the
  // first `glyphsBornes` of them (ShowCairoGlyphs keeps no extents; they are
  // asked only when a box would go under them).
  Box bornes{};
  size_t glyphsBornes = 0;
  // The ink of each stretch of waiting glyphs whose extents were asked, in
  // the same units: a column of fret numbers fills `bornes` from string to
  // string, and the erase box under the next column's second figure falls
  // inside it while it keeps clear of every figure. Only the last few are
  // kept; past them `bornes` alone answers.
  std::vector<Box> encres;
  // The waiting glyphs' font at their scale, made for those extents and
  // kept while the same glyphs wait: an erase box under every fret number
  // asks again after each figure.
  cairo_scaled_font_t* glyphFont = nullptr;
  // How many of the waiting glyphs waited when a line last joined them
  // (LineJoinsGlyphs), where their run would have ended: those before it
  // keep clear of their clip's edges, those after it are shown as a run of
  // their own (a page's writer clips a run to its ink where it leaves its
  // clip), and nothing coming later is drawn before them.
  size_t glyphsAtLine = 0;
  std::vector<cairo_glyph_t> glyphsAfter;   // scratch of DrawGlyphsBefore
  std::vector<cairo_glyph_t> glyphsInRows;  // scratch of GlyphsInRows
  // What the waiting lines cover, pens included, in their user space.
  Box bornesLignes{};
  // Rectangles filled in one plain ink under one clip and user space,
  // waiting to be filled as one path: drawn first at any flush, so each was
  // kept only while it covered none of the glyphs and lines waiting then.
  // An erase box under every fret number or tuplet figure no longer splits
  // the text runs around it.
  std::vector<Box> fills;
  RGBColor fillInk{};
  RgnData fillClip;
  cairo_matrix_t fillCtm{};
  PenLines() = default;
  PenLines(const PenLines&) = delete;
  PenLines& operator=(const PenLines&) = delete;
  ~PenLines() { ForgetGlyphFont(); }
  void ForgetGlyphFont() {
    if (glyphFont) cairo_scaled_font_destroy(glyphFont);
    glyphFont = nullptr;
  }
  bool Empty() const { return boxes.empty() && hulls.empty(); }
  void Clear() {
    boxes.clear();
    hulls.clear();
  }
  static void Join(Box& into, const Box& x, bool first) {
    if (first) {
      into = x;
      return;
    }
    into.l = std::min(into.l, x.l);
    into.t = std::min(into.t, x.t);
    into.r = std::max(into.r, x.r);
    into.b = std::max(into.b, x.b);
  }
  // A box touching the last one along a whole side joins it: the two rows of
  // an anti-aliased staff line become one line.
  void AddBox(const Box& x) {
    if (!boxes.empty()) {
      Box& last = boxes.back();
      if (last.l == x.l && last.r == x.r && (last.b == x.t || last.t == x.b)) {
        last.t = std::min(last.t, x.t);
        last.b = std::max(last.b, x.b);
        return;
      }
      if (last.t == x.t && last.b == x.b && (last.r == x.l || last.l == x.r)) {
        last.l = std::min(last.l, x.l);
        last.r = std::max(last.r, x.r);
        return;
      }
    }
    boxes.push_back(x);
  }
};

bool SameRgn(const RgnData& a, const RgnData& b) { return a.bands == b.bands && a.d == b.d; }
bool SameColor(const RGBColor& a, const RGBColor& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}
bool SameMatrix(const cairo_matrix_t& a, const cairo_matrix_t& b) {
  return a.xx == b.xx && a.yx == b.yx && a.xy == b.xy && a.yy == b.yy && a.x0 == b.x0 && a.y0 == b.y0;
}

void DrawFills(cairo_t* cr, PenLines& lines) {
  if (lines.fills.empty()) return;
  cairo_save(cr);
  cairo_set_matrix(cr, &lines.fillCtm);
  ClipCairo(cr, lines.fillClip);
  SetColor(cr, lines.fillInk);
  // One fill for the whole run: a page's writer keeps every fill it is
  // given, and a tablature erases a box under every fret number. A viewer
  // may place the edges of a path of many boxes apart from those of a lone
  // one by its anti-aliasing, no more. Rectangles all turn the same way, so
  // the winding rule fills where two overlap.
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  cairo_new_path(cr);
  for (const PenLines::Box& x : lines.fills) cairo_rectangle(cr, x.l, x.t, x.r - x.l, x.b - x.t);
  cairo_fill(cr);
  cairo_restore(cr);
  lines.fills.clear();
}

// How many times the baseline changes from one glyph to the next.
size_t BaselineChanges(const cairo_glyph_t* first, const cairo_glyph_t* last) {
  size_t n = 0;
  for (const cairo_glyph_t* g = first + 1; g < last; g++) n += g->y != g[-1].y ? 1 : 0;
  return n;
}

// A run's glyphs in rows, each row from left to right, where the same
// baselines come back again and again. The page's writer places the glyphs
// of one baseline with one operator and starts another (with a buffer of its
// own) at every change of baseline: a tablature's fret numbers come chord by
// chord, string by string, and made one at every figure. Glyphs of one ink
// and clip look the same in any order, but inside one operator the writer
// places a glyph from the one before it to a few thousandths of its size (a
// tenth of a point at most for a note head), which may move its edge's
// pixels: a run is left as it came unless its rows come back often (a
// chord's heads, a few stacked figures gain nothing worth that).
void GlyphsInRows(PenLines& lines, cairo_glyph_t* first, cairo_glyph_t* last) {
  constexpr size_t kGainMin = 16;
  const GlyphesCairo& s = lines.glyphStyle;
  // A font turned or slanted against its user space has its rows elsewhere.
  if (s.matrice.xy != 0 || s.matrice.yx != 0) return;
  const size_t avant = last - first < 2 ? 0 : BaselineChanges(first, last);
  if (avant < kGainMin) return;
  std::vector<cairo_glyph_t>& tries = lines.glyphsInRows;
  tries.assign(first, last);
  std::sort(tries.begin(), tries.end(), [](const cairo_glyph_t& a, const cairo_glyph_t& b) {
    return std::tie(a.y, a.x, a.index) < std::tie(b.y, b.x, b.index);
  });
  const size_t apres = BaselineChanges(tries.data(), tries.data() + tries.size());
  if (apres * 4 <= avant && avant - apres >= kGainMin) std::copy(tries.begin(), tries.end(), first);
}

void DrawGlyphs(cairo_t* cr, PenLines& lines) {
  DrawFills(cr, lines);
  if (lines.glyphs.empty()) return;
  // The state a text drawn at once sets, its origin in the positions.
  const GlyphesCairo& s = lines.glyphStyle;
  cairo_save(cr);
  cairo_set_matrix(cr, &lines.glyphCtm);
  ClipCairo(cr, lines.glyphClip);
  cairo_set_font_options(cr, s.options);
  cairo_set_source_rgba(cr, s.rouge, s.vert, s.bleu, s.alpha);
  cairo_set_font_face(cr, s.face);
  cairo_set_font_matrix(cr, &s.matrice);
  const size_t avant = lines.glyphsAtLine < lines.glyphs.size() ? lines.glyphsAtLine : 0;
  GlyphsInRows(lines, lines.glyphs.data(), lines.glyphs.data() + avant);
  GlyphsInRows(lines, lines.glyphs.data() + avant, lines.glyphs.data() + lines.glyphs.size());
  if (avant > 0) cairo_show_glyphs(cr, lines.glyphs.data(), int(avant));
  cairo_show_glyphs(cr, lines.glyphs.data() + avant, int(lines.glyphs.size() - avant));
  cairo_restore(cr);
  lines.glyphs.clear();
  lines.glyphsBornes = 0;
  lines.encres.clear();
  lines.glyphsAtLine = 0;
  lines.ForgetGlyphFont();
}

// The waiting fills and the first n waiting glyphs drawn, the others left
// waiting in the same run.
void DrawGlyphsBefore(cairo_t* cr, PenLines& lines, size_t n) {
  if (n >= lines.glyphs.size()) {
    DrawGlyphs(cr, lines);
    return;
  }
  lines.glyphsAfter.assign(lines.glyphs.begin() + std::ptrdiff_t(n), lines.glyphs.end());
  lines.glyphs.resize(n);
  DrawGlyphs(cr, lines);
  lines.glyphs.swap(lines.glyphsAfter);
  lines.glyphsAfter.clear();
}

// The ink of `count` glyphs in the waiting glyphs' font, in whole units of
// their user space (the extents come in fractions, their bearings from the
// first glyph's origin); false when the font gives no extents, *ink false
// for glyphs without ink (spaces).
bool GlyphsBox(PenLines& g, const cairo_glyph_t* glyphs, size_t count, PenLines::Box* box, bool* ink) {
  *ink = false;
  if (count == 0) return true;
  const GlyphesCairo& k = g.glyphStyle;
  if (!g.glyphFont) g.glyphFont = cairo_scaled_font_create(k.face, &k.matrice, &g.glyphCtm, k.options);
  cairo_text_extents_t e{};
  cairo_scaled_font_glyph_extents(g.glyphFont, glyphs, int(count), &e);
  if (cairo_scaled_font_status(g.glyphFont) != CAIRO_STATUS_SUCCESS) return false;
  const double x0 = glyphs[0].x + e.x_bearing, y0 = glyphs[0].y + e.y_bearing;
  *box = PenLines::Box{int32_t(std::floor(x0)), int32_t(std::floor(y0)), int32_t(std::ceil(x0 + e.width)),
                       int32_t(std::ceil(y0 + e.height))};
  *ink = e.width > 0 && e.height > 0;
  return true;
}

// Brings `bornes` up to every waiting glyph; `glyphsBornes` stays 0 while
// none of them has ink.
bool GlyphsWaitingBounds(PenLines& g) {
  if (g.glyphsBornes >= g.glyphs.size()) return true;
  PenLines::Box b{};
  bool ink = false;
  if (!GlyphsBox(g, g.glyphs.data() + g.glyphsBornes, g.glyphs.size() - g.glyphsBornes, &b, &ink)) return false;
  if (ink) {
    PenLines::Join(g.bornes, b, g.glyphsBornes == 0);
    g.glyphsBornes = g.glyphs.size();
    if (g.encres.size() < kEncresGardees) g.encres.push_back(b);
  } else if (g.glyphsBornes > 0) {
    g.glyphsBornes = g.glyphs.size();
  }
  return true;
}

// Whether ink within box b keeps a whole pixel of a page shown at 72 dots an
// inch or more inside the waiting glyphs' clip, when that clip is one
// rectangle: clipped or not, such ink shows the same pixels.
bool GlyphsWellInside(const PenLines& g, const PenLines::Box& b) {
  const RgnData& c = g.glyphClip;
  if (c.bands != 1 || c.d.size() != 5 || c.d[2] != 2) return false;
  const cairo_matrix_t& m = g.glyphCtm;
  const double echelle = std::sqrt(std::fabs(m.xx * m.yy - m.xy * m.yx));
  if (!(echelle > 1e-3)) return false;
  const int32_t marge = int32_t(std::ceil(1.0 / echelle));
  return b.l - marge >= c.d[3] && b.r + marge <= c.d[4] && b.t - marge >= c.d[0] && b.b + marge <= c.d[1];
}

// Whether box x filled in `ink` keeps a point clear of the glyphs and lines
// waiting in other inks (which must then stand in user space m): no pixel of
// a page shown at 72 dots an inch or more is then shared, so drawing x
// before them changes nothing seen. One opaque ink drawn before or after
// itself looks the same.
bool ClearOfWaiting(PenLines& g, const PenLines::Box& x, const RGBColor& ink, const cairo_matrix_t& m) {
  const double echelle = std::sqrt(std::fabs(m.xx * m.yy - m.xy * m.yx));
  if (!(echelle > 1e-3)) return false;
  const int32_t marge = int32_t(std::ceil(1.0 / echelle));
  const PenLines::Box a{x.l - marge, x.t - marge, x.r + marge, x.b + marge};
  auto apart = [&](const PenLines::Box& b) { return a.r <= b.l || b.r <= a.l || a.b <= b.t || b.b <= a.t; };
  if (!g.Empty() && !SameColor(g.ink, ink) && !(SameMatrix(g.ctm, m) && apart(g.bornesLignes))) return false;
  const GlyphesCairo& k = g.glyphStyle;
  if (g.glyphs.empty() ||
      (k.rouge == ink.red / 65535.0 && k.vert == ink.green / 65535.0 && k.bleu == ink.blue / 65535.0))
    return true;
  if (!SameMatrix(g.glyphCtm, m)) return false;
  if (!GlyphsWaitingBounds(g)) return false;
  // Glyphs without ink (spaces) leave nothing to keep clear of yet.
  if (g.glyphsBornes == 0 || apart(g.bornes)) return true;
  return g.encres.size() < kEncresGardees && std::all_of(g.encres.begin(), g.encres.end(), apart);
}

void DrawPenLines(cairo_t* cr, PenLines& lines) {
  DrawGlyphs(cr, lines);
  if (lines.Empty()) return;
  cairo_save(cr);
  cairo_set_matrix(cr, &lines.ctm);
  ClipCairo(cr, lines.clip);
  SetColor(cr, lines.ink);
  if (!lines.hulls.empty()) {
    cairo_new_path(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    SweptLinesPath(cr, lines.hulls, lines.chaines);
    cairo_fill(cr);
  }
  if (!lines.boxes.empty()) {
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    // Under a plain scale the strokes are made in device space: a vector
    // surface then writes them without a matrix of their own.
    const cairo_matrix_t& m = lines.ctm;
    const bool plain = m.xy == 0 && m.yx == 0 && m.xx != 0 && std::fabs(m.xx) == std::fabs(m.yy);
    const double k = plain ? std::fabs(m.xx) : 1.0;
    if (plain) cairo_identity_matrix(cr);
    auto to = [&](double x, double y, bool move) {
      if (plain) cairo_matrix_transform_point(&m, &x, &y);
      if (move) cairo_move_to(cr, x, y);
      else cairo_line_to(cr, x, y);
    };
    // One stroke per width, boxes in drawing order within it; one colour
    // makes the order between widths invisible.
    auto across = [](const PenLines::Box& x) { return std::min(x.r - x.l, x.b - x.t); };
    std::stable_sort(lines.boxes.begin(), lines.boxes.end(),
                     [&](const PenLines::Box& a, const PenLines::Box& b) { return across(a) < across(b); });
    // A line drawn again (a bar line joining two staves, the stems and
    // ledger lines of a beamed group) is written once: a second copy adds
    // nothing to the page but its bytes and the viewer's work.
    auto same = [](const PenLines::Box& a, const PenLines::Box& b) {
      return a.l == b.l && a.t == b.t && a.r == b.r && a.b == b.b;
    };
    auto hash = [](const PenLines::Box& x) {
      uint64_t h = (uint64_t(uint32_t(x.l)) << 32 | uint32_t(x.t)) * 0x9E3779B97F4A7C15ull;
      h ^= (uint64_t(uint32_t(x.r)) << 32 | uint32_t(x.b)) * 0xC2B2AE3D27D4EB4Full;
      return h ^ (h >> 29);
    };
    size_t i = 0;
    while (i < lines.boxes.size()) {
      const int32_t width = across(lines.boxes[i]);
      size_t fin = i;
      while (fin < lines.boxes.size() && across(lines.boxes[fin]) == width) ++fin;
      const bool plusieurs = fin - i > 1;
      size_t taille = 16;
      while (taille < 2 * (fin - i)) taille *= 2;
      if (plusieurs) lines.seen.assign(taille, 0);
      cairo_new_path(cr);
      for (; i < fin; ++i) {
        const PenLines::Box& x = lines.boxes[i];
        if (plusieurs) {
          size_t k = hash(x) & (taille - 1);
          while (lines.seen[k] && !same(lines.boxes[lines.seen[k] - 1], x)) k = (k + 1) & (taille - 1);
          if (lines.seen[k]) continue;
          lines.seen[k] = uint32_t(i + 1);
        }
        if (x.r - x.l >= x.b - x.t) {
          const double y = (double(x.t) + x.b) / 2;
          to(x.l, y, true);
          to(x.r, y, false);
        } else {
          const double xm = (double(x.l) + x.r) / 2;
          to(xm, x.t, true);
          to(xm, x.b, false);
        }
      }
      cairo_set_line_width(cr, width * k);
      cairo_stroke(cr);
    }
  }
  cairo_restore(cr);
  lines.Clear();
}

// Whether ink within box b shows the same pixels under clip `a` as under
// clip `c`, both single rectangles: when it keeps a whole pixel of a page
// shown at 72 dots an inch or more inside each. A slur is drawn under a
// clip of its staff's width and the note heads around it under the page's:
// its outline then joins the lines gathered with them, and their glyphs
// keep one text run.
bool ClipIndifferent(cairo_t* cr, const RgnData& a, const RgnData& c, const PenLines::Box& b, const cairo_matrix_t& m) {
  if (!a.IsRect() || !c.IsRect() || a.d.size() != 5 || c.d.size() != 5) return false;
  // On pixels (a thumbnail too) lines drawn in one path cover their
  // crossings otherwise than one over the other, and there are no text runs
  // to keep: a PDF page only.
  if (cairo_surface_get_type(cairo_get_target(cr)) != CAIRO_SURFACE_TYPE_PDF) return false;
  const double echelle = std::sqrt(std::fabs(m.xx * m.yy - m.xy * m.yx));
  if (!(echelle > 1e-3)) return false;
  const int32_t marge = int32_t(std::ceil(1.0 / echelle));
  auto dedans = [&](const RgnData& r) {
    return b.l - marge >= r.d[3] && b.r + marge <= r.d[4] && b.t - marge >= r.d[0] && b.b + marge <= r.d[1];
  };
  return dedans(a) && dedans(c);
}

// A pen line in a plain colour: drawn at once, or kept with the port's
// gathered lines when they share colour, clip and user space.
void CairoLine(CGrafPtr port, Point a, Point b, const RGBColor& ink, const RgnData& area) {
  const int32_t pw = port->pnSize.h, ph = port->pnSize.v;
  if (pw <= 0 || ph <= 0) return;
  cairo_matrix_t m;
  cairo_get_matrix(port->cairo, &m);
  PenLines* g = static_cast<PenLines*>(port->lines);
  const bool gather = g && g->gather;
  const PenLines::Box boite{std::min(a.h, b.h), std::min(a.v, b.v), int32_t(std::max(a.h, b.h)) + pw,
                            int32_t(std::max(a.v, b.v)) + ph};
  if (gather && !g->Empty() &&
      !(SameColor(g->ink, ink) && SameMatrix(g->ctm, m) &&
        (SameRgn(g->clip, area) || ClipIndifferent(port->cairo, area, g->clip, boite, m))))
    FlushCairoLines(port);
  auto ajoute = [&](PenLines& to) {
    if (to.Empty()) {
      to.ink = ink;
      to.ctm = m;
      to.clip = area;
    }
    const PenLines::Box& x = boite;
    PenLines::Join(to.bornesLignes, x, to.Empty());
    if (a.h == b.h || a.v == b.v) to.AddBox(x);
    else to.hulls.insert(to.hulls.end(), {a.v, a.h, b.v, b.h, pw, ph});
  };
  if (gather) {
    ajoute(*g);
    return;
  }
  // A set of gathered lines is a large record: made only for a line drawn
  // at once.
  PenLines once;
  ajoute(once);
  DrawPenLines(port->cairo, once);
}

// A rectangle filled in a plain ink on a PDF page waits with the fills
// before it while it covers nothing that waits to be drawn (DrawFills).
bool KeepFill(CGrafPtr port, const Shape& s, GrafVerb verb) {
  if (s.kind != ShapeKind::Rect || verb == kQDGrafVerbFrame || IsEmpty(s.r) || !KeepsCairoGlyphs(port)) return false;
  RGBColor ink;
  if (!PlainInk(port, verb, &ink)) return false;
  PenLines& g = *static_cast<PenLines*>(port->lines);
  DrawableArea(port, g.zone);
  if (g.zone.Empty()) return true;
  cairo_matrix_t m;
  cairo_get_matrix(port->cairo, &m);
  const PenLines::Box x{s.r.left, s.r.top, s.r.right, s.r.bottom};
  // Fills wait to be drawn before the glyphs: not before those a line
  // joined, which the line would have drawn.
  if (g.glyphsAtLine > 0) DrawGlyphsBefore(port->cairo, g, g.glyphsAtLine);
  const bool joins =
      g.fills.empty() || (SameColor(g.fillInk, ink) && SameMatrix(g.fillCtm, m) && SameRgn(g.fillClip, g.zone));
  if (!joins || !ClearOfWaiting(g, x, ink, m)) FlushCairoLines(port);
  if (g.fills.empty()) {
    g.fillInk = ink;
    g.fillCtm = m;
    g.fillClip = g.zone;
  }
  g.fills.push_back(x);
  return true;
}

// A line in the opaque ink of the waiting glyphs waits with them (drawn
// after them, as DrawPenLines does): one ink drawn before or after itself
// looks the same, and a stem or a ledger line between two note heads no
// longer ends their run. Only while the glyphs keep clear of their clip's
// edges (GlyphsWellInside): a page's writer leaves out the clip of a run
// that stays inside it, so a run joined to one that leaves it would be
// clipped where it was not.
bool LineJoinsGlyphs(CGrafPtr port, const RGBColor& ink) {
  PenLines* g = static_cast<PenLines*>(port->lines);
  if (!g || g->glyphs.empty()) return false;
  const GlyphesCairo& k = g->glyphStyle;
  if (!(k.alpha == 1 && k.rouge == ink.red / 65535.0 && k.vert == ink.green / 65535.0 && k.bleu == ink.blue / 65535.0))
    return false;
  if (!GlyphsWaitingBounds(*g) || (g->glyphsBornes > 0 && !GlyphsWellInside(*g, g->bornes))) return false;
  g->glyphsAtLine = g->glyphs.size();
  return true;
}

void CairoShape(CGrafPtr port, const Shape& s, GrafVerb verb) {
  if (KeepFill(port, s, verb)) return;
  RGBColor ink;
  const bool trait = s.kind == ShapeKind::Line && PlainInk(port, verb, &ink);
  if (!trait || !LineJoinsGlyphs(port, ink)) FlushCairoGlyphs(port);
  cairo_t* cr = port->cairo;
  RgnData seule;
  RgnData& area = port->lines ? static_cast<PenLines*>(port->lines)->zone : seule;
  DrawableArea(port, area);
  if (area.Empty()) return;
  if (trait) {
    CairoLine(port, s.from, s.to, ink, area);
    return;
  }
  if (PlainInk(port, verb, &ink)) FlushCairoLinesBut(port, ink);
  else FlushCairoLines(port);
  cairo_save(cr);
  ClipCairo(cr, area);
  SetCairoSource(cr, port, verb);
  cairo_new_path(cr);
  int32_t pw = port->pnSize.h, ph = port->pnSize.v;
  bool frame = verb == kQDGrafVerbFrame;
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  const Rect& r = s.r;
  switch (s.kind) {
    case ShapeKind::Rect:
      if (IsEmpty(r)) break;
      cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
      if (frame) {
        Rect in = Inset(r, pw, ph);
        if (!IsEmpty(in)) cairo_rectangle(cr, in.left, in.top, in.right - in.left, in.bottom - in.top);
      }
      break;
    case ShapeKind::Arc:
      if (IsEmpty(r) || s.b == 0) break;
      if (s.b < 360 && s.b > -360) {
        ArcPath(cr, r, s.a, s.b, frame, pw, ph);
        break;
      }
      [[fallthrough]];  // a whole turn is the oval
    case ShapeKind::Oval:
    case ShapeKind::RRect: {
      if (IsEmpty(r)) break;
      bool oval = s.kind != ShapeKind::RRect;
      double ow = oval ? r.right - r.left : s.a, oh = oval ? r.bottom - r.top : s.b;
      RRectPath(cr, r.left, r.top, r.right, r.bottom, ow, oh);
      if (frame) {
        Rect in = Inset(r, pw, ph);
        if (!IsEmpty(in)) RRectPath(cr, in.left, in.top, in.right, in.bottom, ow - 2 * pw, oh - 2 * ph);
      }
      break;
    }
    case ShapeKind::Poly: {
      int32_t n = QDPolyPointCount(s.poly);
      const Point* p = (*s.poly)->polyPoints;
      if (frame) {
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        for (int32_t i = 0; i + 1 < n; ++i) LinePath(cr, p[i], p[i + 1], pw, ph);
      } else if (n >= 2) {
        cairo_move_to(cr, p[0].h, p[0].v);
        for (int32_t i = 1; i < n; ++i) cairo_line_to(cr, p[i].h, p[i].v);
        cairo_close_path(cr);
      }
      break;
    }
    case ShapeKind::Rgn: RgnPath(cr, ShapeRegion(port, s, verb, -32768, -32768, 32768, 32768)); break;
    case ShapeKind::Line:
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
      LinePath(cr, s.from, s.to, pw, ph);
      break;
  }
  cairo_fill(cr);
  cairo_restore(cr);
}

// ---------------------------------------------------------------------------
// The common path of every standard shape procedure.

void DrawShape(const Shape& s, GrafVerb verb) {
  CGrafPtr port = ThePort();
  if (verb == kQDGrafVerbFrame && port->rgnSave) AddOutline(static_cast<RgnSave*>(port->rgnSave), s);
  if (port->pnVis < 0) return;
  switch (port->kind) {
    case kQDPortHidden: return;
    case kQDPortCairo:
      if (port->cairo) CairoShape(port, s, verb);
      return;
    case kQDPortRaster: {
      RgnData area = DrawableArea(port);
      if (area.Empty()) return;
      int32_t l, t, r, b;
      area.Bounds(&l, &t, &r, &b);
      RgnData shape = ShapeRegion(port, s, verb, l, t, r, b);
      RasterRgn(port, Combine(shape, area, RgnOp::Sect), verb);
      return;
    }
  }
}

const CQDProcs* Recorder(CGrafPtr port) { return port->picSave ? etatQuickDraw().gQDPictureRecorder : nullptr; }

void AppendPolyPoint(PolyHandle poly, Point pt) {
  Handle h = reinterpret_cast<Handle>(poly);
  Size size = GetHandleSize(h);
  SetHandleSize(h, size + Size(sizeof(Point)));
  if (MemError() != noErr) return;
  std::memcpy(*h + size, &pt, sizeof(Point));
  (*poly)->polySize = int16_t(std::min<int32_t>(10 + 4 * QDPolyPointCount(poly), 32767));
}

void UpdatePolyBounds(PolyHandle poly) {
  int32_t n = QDPolyPointCount(poly);
  if (n <= 0) {
    (*poly)->polyBBox = Rect{0, 0, 0, 0};
    return;
  }
  const Point* p = (*poly)->polyPoints;
  Rect b = {p[0].v, p[0].h, p[0].v, p[0].h};
  for (int32_t i = 1; i < n; ++i) {
    b.top = std::min(b.top, p[i].v);
    b.bottom = std::max(b.bottom, p[i].v);
    b.left = std::min(b.left, p[i].h);
    b.right = std::max(b.right, p[i].h);
  }
  (*poly)->polyBBox = b;
}

}  // namespace

namespace qd {

size_t& LastPictureLength() { return etatUnite().dernierePicture; }

void FlushCairoLines(CGrafPtr port) {
  if (port && port->lines && port->cairo) DrawPenLines(port->cairo, *static_cast<PenLines*>(port->lines));
}

void FlushCairoLinesBut(CGrafPtr port, const RGBColor& ink) {
  const PenLines* g = port ? static_cast<const PenLines*>(port->lines) : nullptr;
  if (g && !g->Empty() && !SameColor(g->ink, ink)) FlushCairoLines(port);
}

bool KeepsCairoGlyphs(CGrafPtr port) {
  const PenLines* g = port && port->kind == kQDPortCairo && port->cairo ? static_cast<PenLines*>(port->lines) : nullptr;
  // An image composites glyphs shown together otherwise than one by one
  // where they overlap; a PDF page holds each glyph as it came.
  return g && g->gather && cairo_surface_get_type(cairo_get_target(port->cairo)) == CAIRO_SURFACE_TYPE_PDF;
}

void ShowCairoGlyphs(CGrafPtr port, const RGBColor& ink, const GlyphesCairo& style, const cairo_glyph_t* glyphs,
                     size_t count) {
  if (!KeepsCairoGlyphs(port)) return;
  FlushCairoLinesBut(port, ink);
  if (count == 0) return;
  PenLines& g = *static_cast<PenLines*>(port->lines);
  cairo_matrix_t m;
  cairo_get_matrix(port->cairo, &m);
  RgnData& area = g.zone;
  DrawableArea(port, area);
  const GlyphesCairo& k = g.glyphStyle;
  const bool meme = k.face == style.face && SameMatrix(k.matrice, style.matrice) && k.options == style.options &&
                    k.rouge == style.rouge && k.vert == style.vert && k.bleu == style.bleu && k.alpha == style.alpha &&
                    SameMatrix(g.glyphCtm, m) && SameRgn(g.glyphClip, area);
  if (!g.glyphs.empty() && !meme) DrawGlyphs(port->cairo, g);
  if (g.glyphs.empty()) {
    g.glyphStyle = style;
    g.glyphCtm = m;
    g.glyphClip = area;
  }
  g.glyphs.insert(g.glyphs.end(), glyphs, glyphs + count);
}

void FlushCairoGlyphs(CGrafPtr port) {
  if (port && port->lines && port->cairo) DrawGlyphs(port->cairo, *static_cast<PenLines*>(port->lines));
}

void FreeCairoLines(CGrafPtr port) {
  delete static_cast<PenLines*>(port->lines);
  port->lines = nullptr;
}

}  // namespace qd

void QDGatherLines(CGrafPtr port, bool on) {
  if (!port || port->kind != kQDPortCairo) return;
  FlushCairoLines(port);
  if (!port->lines && on) port->lines = new (std::nothrow) PenLines;
  if (port->lines) static_cast<PenLines*>(port->lines)->gather = on;
}

// ---------------------------------------------------------------------------
// Standard procedures

void StdLine(Point newPt) {
  CGrafPtr port = ThePort();
  if (const CQDProcs* rec = Recorder(port); rec && rec->lineProc) rec->lineProc(newPt);
  if (port->polySave) {
    if (QDPolyPointCount(port->polySave) == 0) AppendPolyPoint(port->polySave, port->pnLoc);
    AppendPolyPoint(port->polySave, newPt);
  }
  Shape s{ShapeKind::Line};
  s.from = port->pnLoc;
  s.to = newPt;
  DrawShape(s, kQDGrafVerbFrame);
  port->pnLoc = newPt;
}

void StdRect(GrafVerb verb, const Rect* r) {
  if (!r) return;
  CGrafPtr port = ThePort();
  if (const CQDProcs* rec = Recorder(port); rec && rec->rectProc) rec->rectProc(verb, r);
  Shape s{ShapeKind::Rect};
  s.r = *r;
  DrawShape(s, verb);
}

void StdRRect(GrafVerb verb, const Rect* r, int16_t ovalWidth, int16_t ovalHeight) {
  if (!r) return;
  CGrafPtr port = ThePort();
  if (const CQDProcs* rec = Recorder(port); rec && rec->rRectProc) rec->rRectProc(verb, r, ovalWidth, ovalHeight);
  Shape s{ShapeKind::RRect};
  s.r = *r;
  s.a = ovalWidth;
  s.b = ovalHeight;
  DrawShape(s, verb);
}

void StdOval(GrafVerb verb, const Rect* r) {
  if (!r) return;
  CGrafPtr port = ThePort();
  if (const CQDProcs* rec = Recorder(port); rec && rec->ovalProc) rec->ovalProc(verb, r);
  Shape s{ShapeKind::Oval};
  s.r = *r;
  DrawShape(s, verb);
}

void StdArc(GrafVerb verb, const Rect* r, int16_t startAngle, int16_t arcAngle) {
  if (!r) return;
  CGrafPtr port = ThePort();
  if (const CQDProcs* rec = Recorder(port); rec && rec->arcProc) rec->arcProc(verb, r, startAngle, arcAngle);
  Shape s{ShapeKind::Arc};
  s.r = *r;
  s.a = startAngle;
  s.b = arcAngle;
  DrawShape(s, verb);
}

void StdPoly(GrafVerb verb, PolyHandle poly) {
  if (!poly || !*poly) return;
  CGrafPtr port = ThePort();
  if (const CQDProcs* rec = Recorder(port); rec && rec->polyProc) rec->polyProc(verb, poly);
  if (QDPolyPointCount(poly) <= 0) return;
  Shape s{ShapeKind::Poly};
  s.poly = poly;
  DrawShape(s, verb);
}

void StdRgn(GrafVerb verb, RgnHandle rgn) {
  if (!rgn || !*rgn) return;
  CGrafPtr port = ThePort();
  if (const CQDProcs* rec = Recorder(port); rec && rec->rgnProc) rec->rgnProc(verb, rgn);
  Shape s{ShapeKind::Rgn};
  s.rgn = rgn;
  DrawShape(s, verb);
}

size_t QDCommentLength(int16_t dataSize, Handle dataHandle) {
  if (!dataHandle || !*dataHandle) return 0;
  return std::min<size_t>(uint16_t(dataSize), size_t(GetHandleSize(dataHandle)));
}

void StdComment(int16_t kind, int16_t dataSize, Handle dataHandle) {
  CGrafPtr port = ThePort();
  if (const CQDProcs* rec = Recorder(port); rec && rec->commentProc) rec->commentProc(kind, dataSize, dataHandle);
}

void StdGetPic(void* dataPtr, int16_t byteCount) {
  if (dataPtr && byteCount > 0) std::memset(dataPtr, 0, size_t(byteCount));
}

void StdPutPic(const void*, int16_t) {}

const CQDProcs qd::kStdProcs = {StdText, StdLine, StdRect,    StdRRect,  StdOval,   StdArc,   StdPoly,
                                StdRgn,  StdBits, StdComment, StdTxMeas, StdGetPic, StdPutPic};

void SetStdCProcs(CQDProcs* procs) {
  if (procs) *procs = kStdProcs;
}
CQDProcsPtr GetPortGrafProcs(CGrafPtr port) { return port ? port->grafProcs : nullptr; }
void SetPortGrafProcs(CGrafPtr port, CQDProcsPtr procs) {
  if (port) port->grafProcs = procs;
}
const CQDProcs* QDGetProcs(CGrafPtr port) { return port && port->grafProcs ? port->grafProcs : &kStdProcs; }

// ---------------------------------------------------------------------------
// Shape calls

namespace {
const CQDProcs* Procs() { return QDGetProcs(ThePort()); }
void SetFill(const Pattern* pat) {
  if (pat) ThePort()->fillPat = *pat;
}
}  // namespace

void FrameRect(const Rect* r) { Procs()->rectProc(kQDGrafVerbFrame, r); }
void PaintRect(const Rect* r) { Procs()->rectProc(kQDGrafVerbPaint, r); }
void EraseRect(const Rect* r) { Procs()->rectProc(kQDGrafVerbErase, r); }
void InvertRect(const Rect* r) { Procs()->rectProc(kQDGrafVerbInvert, r); }
void FillRect(const Rect* r, const Pattern* pat) {
  SetFill(pat);
  Procs()->rectProc(kQDGrafVerbFill, r);
}

void FrameOval(const Rect* r) { Procs()->ovalProc(kQDGrafVerbFrame, r); }
void PaintOval(const Rect* r) { Procs()->ovalProc(kQDGrafVerbPaint, r); }
void EraseOval(const Rect* r) { Procs()->ovalProc(kQDGrafVerbErase, r); }
void InvertOval(const Rect* r) { Procs()->ovalProc(kQDGrafVerbInvert, r); }
void FillOval(const Rect* r, const Pattern* pat) {
  SetFill(pat);
  Procs()->ovalProc(kQDGrafVerbFill, r);
}

void FrameRoundRect(const Rect* r, int16_t w, int16_t h) { Procs()->rRectProc(kQDGrafVerbFrame, r, w, h); }
void PaintRoundRect(const Rect* r, int16_t w, int16_t h) { Procs()->rRectProc(kQDGrafVerbPaint, r, w, h); }
void EraseRoundRect(const Rect* r, int16_t w, int16_t h) { Procs()->rRectProc(kQDGrafVerbErase, r, w, h); }
void InvertRoundRect(const Rect* r, int16_t w, int16_t h) { Procs()->rRectProc(kQDGrafVerbInvert, r, w, h); }
void FillRoundRect(const Rect* r, int16_t w, int16_t h, const Pattern* pat) {
  SetFill(pat);
  Procs()->rRectProc(kQDGrafVerbFill, r, w, h);
}

void FrameArc(const Rect* r, int16_t s, int16_t a) { Procs()->arcProc(kQDGrafVerbFrame, r, s, a); }
void PaintArc(const Rect* r, int16_t s, int16_t a) { Procs()->arcProc(kQDGrafVerbPaint, r, s, a); }
void EraseArc(const Rect* r, int16_t s, int16_t a) { Procs()->arcProc(kQDGrafVerbErase, r, s, a); }
void InvertArc(const Rect* r, int16_t s, int16_t a) { Procs()->arcProc(kQDGrafVerbInvert, r, s, a); }
void FillArc(const Rect* r, int16_t s, int16_t a, const Pattern* pat) {
  SetFill(pat);
  Procs()->arcProc(kQDGrafVerbFill, r, s, a);
}

void FrameRgn(RgnHandle rgn) { Procs()->rgnProc(kQDGrafVerbFrame, rgn); }
void PaintRgn(RgnHandle rgn) { Procs()->rgnProc(kQDGrafVerbPaint, rgn); }
void EraseRgn(RgnHandle rgn) { Procs()->rgnProc(kQDGrafVerbErase, rgn); }
void InvertRgn(RgnHandle rgn) { Procs()->rgnProc(kQDGrafVerbInvert, rgn); }
void FillRgn(RgnHandle rgn, const Pattern* pat) {
  SetFill(pat);
  Procs()->rgnProc(kQDGrafVerbFill, rgn);
}

// ---------------------------------------------------------------------------
// Polygons and region definition

int32_t QDPolyPointCount(PolyHandle poly) {
  if (!poly || !*poly) return 0;
  Size size = GetHandleSize(reinterpret_cast<Handle>(poly));
  Size head = Size(offsetof(MacPolygon, polyPoints));
  return size <= head ? 0 : int32_t((size - head) / Size(sizeof(Point)));
}

PolyHandle OpenPoly() {
  CGrafPtr port = ThePort();
  if (port->polySave) return nullptr;  // one polygon at a time
  Handle h = NewHandleClear(Size(offsetof(MacPolygon, polyPoints)));
  if (!h) return nullptr;
  PolyHandle poly = reinterpret_cast<PolyHandle>(h);
  (*poly)->polySize = 10;
  port->polySave = poly;
  HidePen();
  return poly;
}

void ClosePoly() {
  CGrafPtr port = ThePort();
  if (!port->polySave) return;
  UpdatePolyBounds(port->polySave);
  port->polySave = nullptr;
  ShowPen();
}

void KillPoly(PolyHandle poly) {
  if (!poly) return;
  CGrafPtr port = ThePort();
  if (port->polySave == poly) {
    port->polySave = nullptr;
    ShowPen();
  }
  DisposeHandle(reinterpret_cast<Handle>(poly));
}

void OffsetPoly(PolyHandle poly, int16_t dh, int16_t dv) {
  int32_t n = QDPolyPointCount(poly);
  if (n <= 0) return;
  Point* p = (*poly)->polyPoints;
  for (int32_t i = 0; i < n; ++i) {
    p[i].h = int16_t(p[i].h + dh);
    p[i].v = int16_t(p[i].v + dv);
  }
  OffsetRect(&(*poly)->polyBBox, dh, dv);
}

void FramePoly(PolyHandle poly) { Procs()->polyProc(kQDGrafVerbFrame, poly); }
void PaintPoly(PolyHandle poly) { Procs()->polyProc(kQDGrafVerbPaint, poly); }
void ErasePoly(PolyHandle poly) { Procs()->polyProc(kQDGrafVerbErase, poly); }
void InvertPoly(PolyHandle poly) { Procs()->polyProc(kQDGrafVerbInvert, poly); }
void FillPoly(PolyHandle poly, const Pattern* pat) {
  SetFill(pat);
  Procs()->polyProc(kQDGrafVerbFill, poly);
}

void OpenRgn() {
  CGrafPtr port = ThePort();
  if (port->rgnSave) return;
  port->rgnSave = new RgnSave();
  HidePen();
}

void CloseRgn(RgnHandle dst) {
  CGrafPtr port = ThePort();
  RgnSave* save = static_cast<RgnSave*>(port->rgnSave);
  if (!save) {
    if (dst) SetEmptyRgn(dst);
    return;
  }
  port->rgnSave = nullptr;
  ShowPen();
  if (dst) Store(save->edges.Fill(), dst);
  delete save;
}
