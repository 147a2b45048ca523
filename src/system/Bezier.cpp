/*
 * Draws Bézier paths and plays them back from pictures. When the current port records a picture,
 * RozoDrawBezier stores the path as kCommentBezier data comments, adds a raster fallback of
 * horizontal lines and a closing "STOP" comment, and then also hands the path to
 * SystemDependantBezierShape while the pen is visible. RozoDrawPicture installs
 * BzProcessPictComment and BzProcessLine as the port's procedures. Bézier comments go to
 * BzReplayComment, which draws a collected path at STOP through DrawCollected or re-emits it
 * scaled through EmitMapped; while the replay is engaged, fallback lines are reduced to pen moves.
 * The per-thread playback state is saved and restored around each picture, so nested playbacks do
 * not disturb it. Median, smoothing and bounding-box helpers compute path geometry.
 */
#include "system/Bezier.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/EtatFil.h"
#include "platform/Memory.h"
#include "system/PortLayer.h"
#include "system/ServicesInertes.h"

namespace {

// What this unit keeps from one call to the next, on each thread.
struct EtatUnite {
  // Playback state: the paths collected between a data comment and its STOP
  // are the platform's replay machine's.
  bool inDrawPicture = false;
  // The picture's frame and its destination during playback; BzScalePt maps points from one to the
  // other.
  Rect gRectSrc{0, 0, 0, 0};
  Rect gRectDest{0, 0, 0, 0};
  BezierReplay gBz;
  // The port's procedures before playback, or the standard ones. Comments and lines this unit does
  // not consume are passed on to them.
  CQDProcs prevProc;
};

EtatUnite& etatUnite() { return BlocFil<EtatUnite>(); }

}  // namespace

namespace {

void Unit(float& x, float& y) {
  float l = std::sqrt(x * x + y * y);
  if (l > 0.0f) {
    x /= l;
    y /= l;
  }
}

// Direction through the corner at 1: the sum of the unit vectors in and out,
// or the one in when they cancel.
void Mediane(float x0, float y0, float x1, float y1, float x2, float y2, float* sx, float* sy) {
  float ux = x1 - x0, uy = y1 - y0, vx = x2 - x1, vy = y2 - y1;
  Unit(ux, uy);
  Unit(vx, vy);
  float x = ux + vx, y = uy + vy;
  // When the two directions cancel, as in (0,0)→(1,0)→(0,0), the incoming direction (1,0) is used.
  if (x == 0.0f && y == 0.0f) x = ux, y = uy;
  Unit(x, y);
  *sx = x;
  *sy = y;
}

int16_t Trunc16(float v) {
  // A negated comparison so that NaN also clamps; other values truncate toward zero, so -2.7 gives
  // -2.
  if (!(v > -32767.0f)) return -32767;  // also NaN
  if (v > 32767.0f) return 32767;
  return int16_t(v);
}

Handle StringHandle(const std::string& s) {
  Handle h = NewHandle(Size(s.size()));
  if (h && !s.empty()) std::memcpy(*h, s.data(), s.size());
  return h;
}

void EmitComment(const std::string& s) {
  // PicComment takes an int16_t length, so longer text is not emitted.
  if (s.size() > 32767) return;
  Handle h = StringHandle(s);
  if (!h) return;
  PicComment(kCommentBezier, int16_t(s.size()), h);
  DisposeHandle(h);
}

// A data comment mapped to a recording port's scale, through the comment
// procedure that was in force.
void EmitMapped(const BezierPoint* nodes, int32_t count, const BezierAttributs& attrs) {
  auto& etatU = etatUnite();
  Handle h = BzGetDataHandle(nodes, count, attrs);
  // Sent straight to the procedure that was in force rather than through the port's current
  // comment procedure.
  if (h && GetHandleSize(h) <= 32767 && etatU.prevProc.commentProc)
    etatU.prevProc.commentProc(kCommentBezier, int16_t(GetHandleSize(h)), h);
  if (h) DisposeHandle(h);
}

// The paths collected up to a STOP, drawn at once.
void DrawCollected(const BezierPoint* nodes, int32_t count, const BezierAttributs& a) {
  // Width 0 makes RozoDrawBezier use the pen's larger dimension.
  RozoDrawBezier(nodes, count, a.drawtype, a.overlaptype, a.linecap, a.linejoin, a.miterlimit, 0.0f, 1);
}

}  // namespace

void BzGetMedianeDroite(float x0, float y0, float x1, float y1, float x2, float y2, float* x, float* y) {
  float sx, sy;
  Mediane(x0, y0, x1, y1, x2, y2, &sx, &sy);
  *x = -sy;
  *y = sx;
}

void BzGetMedianeGauche(float x0, float y0, float x1, float y1, float x2, float y2, float* x, float* y) {
  float sx, sy;
  Mediane(x0, y0, x1, y1, x2, y2, &sx, &sy);
  *x = sy;
  *y = -sx;
}

// Treats nodes as a closed polygon whose tangents are the medians at each node. Each segment i→q
// sets i's out handle and q's in handle, so every node gets each handle once.
void BzSmoothPolygon(BezierPoint* nodes, int32_t n, float k, bool endCaps) {
  if (!nodes || n < 2) return;
  auto prev = [n](int32_t i) { return i == 0 ? n - 1 : i - 1; };
  auto next = [n](int32_t i) { return i == n - 1 ? 0 : i + 1; };
  std::vector<float> tx(static_cast<size_t>(n)), ty(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    const BezierPoint &p = nodes[prev(i)], &c = nodes[i], &q = nodes[next(i)];
    Mediane(p.x, p.y, c.x, c.y, q.x, q.y, &tx[size_t(i)], &ty[size_t(i)]);
  }
  auto dist = [](const BezierPoint& a, const BezierPoint& b) {
    float dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
  };
  for (int32_t i = 0; i < n; ++i) {
    int32_t p = prev(i), q = next(i), r = next(q);
    float dPrev = dist(nodes[i], nodes[p]), dNext = dist(nodes[q], nodes[i]), dNext2 = dist(nodes[r], nodes[q]);
    // With all sides 11 and k = 1, d = 242 and both handles measure 121/242 = 0.5 along the
    // tangent.
    float d = 11.0f * (dPrev + dNext2);
    float fOut = d > 0.0f ? k * dPrev * dNext / d : 0.0f;
    float fIn = d > 0.0f ? k * dNext * dNext2 / d : 0.0f;
    nodes[i].xOut = nodes[i].x + tx[size_t(i)] * fOut;
    nodes[i].yOut = nodes[i].y + ty[size_t(i)] * fOut;
    nodes[q].xIn = nodes[q].x - tx[size_t(q)] * fIn;
    nodes[q].yIn = nodes[q].y - ty[size_t(q)] * fIn;
  }
  if (!endCaps) return;
  // Gives the two nodes of a pair handles perpendicular to the segment between them, all pushed to
  // the same side, so that segment bulges. For a = (0,0) and b = (0,2), a's in and b's out go to
  // (1.35,0).
  auto cap = [&](int32_t ia, int32_t ib) {
    BezierPoint &a = nodes[ia], &b = nodes[ib];
    float wx = 0.675f * -(a.y - b.y), wy = 0.675f * (a.x - b.x);
    a.xIn = a.x + wx, a.yIn = a.y + wy;
    b.xOut = b.x + wx, b.yOut = b.y + wy;
    a.xOut = a.x - wx, a.yOut = a.y - wy;
    b.xIn = b.x - wx, b.yIn = b.y - wy;
  };
  // The pairs are (first, last) and the two middle nodes; n = 2 caps the same pair twice.
  cap(0, n - 1);
  cap(n / 2, n / 2 - 1);
}

void BzGetBBox(const BezierPoint* nodes, int32_t n, Rect* r) {
  if (!r) return;
  *r = Rect{0, 0, 0, 0};
  if (!nodes || n <= 0) return;
  int32_t l = Trunc16(nodes[0].x), t = Trunc16(nodes[0].y), rr = l, b = t;
  for (int32_t i = 0; i < n; ++i) {
    // Control points are included, so the box contains the whole curve. Right and bottom are
    // exclusive (+1), and an empty input leaves a zero rectangle.
    const float xs[3] = {nodes[i].xIn, nodes[i].x, nodes[i].xOut}, ys[3] = {nodes[i].yIn, nodes[i].y, nodes[i].yOut};
    for (int k = 0; k < 3; ++k) {
      int32_t x = Trunc16(xs[k]), y = Trunc16(ys[k]);
      l = std::min(l, x), t = std::min(t, y);
      rr = std::max(rr, x + 1), b = std::max(b, y + 1);
    }
  }
  r->left = int16_t(l), r->top = int16_t(t), r->right = int16_t(std::min(rr, 32767)),
  r->bottom = int16_t(std::min(b, 32767));
}

Handle BzGetDataHandle(const BezierPoint* nodes, int32_t n, const BezierAttributs& a) {
  if (!nodes || n <= 0) return nullptr;
  std::string s;
  BzFormatDataComment(nodes, n, a, s);
  return StringHandle(s);
}

// Appends the formatted value as text to the end of the handle.
void BzAddVal(Handle h, float value) {
  if (!h) return;
  std::string s;
  BzAppendVal(s, value);
  PtrAndHand(s.data(), h, Size(s.size()));
}

void RozoDrawBezier(const BezierPoint* nodes, int32_t n, int16_t drawtype, int16_t overlaptype, int16_t linecap,
                    int16_t linejoin, float miterlimit, float width, uint8_t flag) {
  if (!nodes || n <= 0) return;
  CGrafPtr port = CarboniseGetCurrentPort();
  if (!port) return;
  if (CarboniseIsPicturePort(port)) {
    PenState pen;
    GetPenState(&pen);
    const BezierAttributs attrs{drawtype, overlaptype, linecap, linejoin, miterlimit};
    // The path is split into comments of at most kBezierNodesParComment nodes; a comment longer
    // than 32767 bytes is skipped.
    for (int32_t i = 0; i < n; i += kBezierNodesParComment) {
      Handle h = BzGetDataHandle(nodes + i, std::min(kBezierNodesParComment, n - i), attrs);
      if (!h) continue;
      if (GetHandleSize(h) <= 32767) PicComment(kCommentBezier, int16_t(GetHandleSize(h)), h);
      DisposeHandle(h);
    }
    // Raster fallback, for readers that ignore the comments.
    Rect bb;
    BzGetBBox(nodes, n, &bb);
    const int64_t w = int32_t(bb.right) - bb.left, h = int32_t(bb.bottom) - bb.top;
    int64_t d = 1;
    while ((w / d) * (h / d) > kBezierMaxPixelsRaster) ++d;
    // A box that rounds to zero size makes no offscreen, and only the comments go out.
    Offscreen off = (w / d > 0 && h / d > 0) ? RozoCreatePortOffscreen(int16_t(w / d), int16_t(h / d), 32) : nullptr;
    std::vector<BezierPoint> copy;
    if (off) copy.assign(nodes, nodes + n);
    if (off && copy.size() == size_t(n)) {
      const float fd = float(d);
      for (BezierPoint& p : copy) {
        // Moves the copy to the offscreen's origin and shrinks it by d.
        p.x = (p.x - bb.left) / fd, p.y = (p.y - bb.top) / fd;
        p.xIn = (p.xIn - bb.left) / fd, p.yIn = (p.yIn - bb.top) / fd;
        p.xOut = (p.xOut - bb.left) / fd, p.yOut = (p.yOut - bb.top) / fd;
      }
      CGrafPtr saved;
      GDHandle savedDevice;
      GetGWorld(&saved, &savedDevice);
      SetGWorld(off, nullptr);
      ForeColor(blackColor);
      BackColor(whiteColor);
      Rect all{0, 0, int16_t(h / d), int16_t(w / d)};
      EraseRect(&all);
      // The pen shrinks by d as well, but a nonzero size stays at least 1.
      int16_t pw = pen.pnSize.h ? int16_t(std::max<int64_t>(1, pen.pnSize.h / d)) : 0;
      int16_t ph = pen.pnSize.v ? int16_t(std::max<int64_t>(1, pen.pnSize.v / d)) : 0;
      PenSize(pw, ph);
      RozoDrawBezier(copy.data(), n, drawtype, overlaptype, linecap, linejoin, miterlimit, width, 0);
      SetGWorld(saved, savedDevice);
      int32_t rowBytes = 0;
      const uint8_t* base = reinterpret_cast<const uint8_t*>(RozoGetInfoOffscreen(off, nullptr, &rowBytes, nullptr));
      PenSize(1, 2);
      auto at = [](int64_t v) { return int16_t(std::clamp<int64_t>(v, -32767, 32767)); };
      for (int32_t y = 0; base && y < all.bottom; ++y) {
        const uint8_t* row = base + size_t(y) * size_t(rowBytes);
        int32_t start = -1;
        for (int32_t x = 0; x <= all.right; ++x) {
          // A pixel is dark when the second byte of its 4 bytes is at most 128. The x == right
          // step closes a run that reaches the edge.
          bool dark = x < all.right && row[size_t(x) * 4 + 1] <= 128;
          if (dark && start < 0) start = x;
          if (!dark && start >= 0) {
            // A run is scaled back by d and offset by the box. For example, x 3..5 on row 2 with d
            // = 2 and box origin (10,20) becomes a line from (16,24) to (20,24).
            MoveTo(at(bb.left + start * d), at(bb.top + y * d));
            LineTo(at(bb.left + (x - 1) * d), at(bb.top + y * d));
            start = -1;
          }
        }
      }
    }
    if (off) RozoClosePortOffscreen(off);
    SetPenState(&pen);
    // The closing comment goes out even when the raster could not be made.
    EmitComment("STOP");
  }
  // The platform's shape drawer gets the path while the pen shows.
  if (GetPortPenVisibility(port) >= 0) {
    RGBColor color;
    GetPortForeColor(port, &color);
    Point pen;
    GetPortPenSize(port, &pen);
    // An explicit width wins; otherwise the larger pen dimension is used.
    const float w = width > 0.0f ? width : float(std::max(pen.h, pen.v));
    SystemDependantBezierShape(nodes, n, BezierAttributs{drawtype, overlaptype, linecap, linejoin, miterlimit}, w,
                               color, int16_t(GetPortPenMode(port)), flag);
  }
}

bool RozoInDrawPicture() { return etatUnite().inDrawPicture; }

void BzScalePt(float* x, float* y) {
  auto& etatU = etatUnite();
  BzMapPoint(etatU.gRectSrc, etatU.gRectDest, x, y);
}

bool BzProcessBezierCommand(const char* text, int32_t length, bool recording, BzMapPtProc map) {
  // EmitMapped handles the recording case and DrawCollected the drawing case, at each STOP.
  return BzReplayComment(etatUnite().gBz, text, length, recording, map, EmitMapped, DrawCollected);
}

void BzProcessPictComment(int16_t kind, int16_t length, Handle data) {
  auto& etatU = etatUnite();
  // Only non-empty Bézier comments are offered to the replay; the rest, and any the replay
  // declines, go to the previous procedure.
  const size_t n = QDCommentLength(length, data);
  if (kind == kCommentBezier && n > 0 &&
      BzProcessBezierCommand(*data, int32_t(n), CarboniseIsPicturePortCourant(), BzScalePt))
    return;
  if (etatU.prevProc.commentProc) etatU.prevProc.commentProc(kind, length, data);
}

void BzProcessLine(Point pt) {
  auto& etatU = etatUnite();
  // While a replay is engaged, the raster fallback's lines only move the pen.
  if (etatU.gBz.engaged) {
    MoveTo(pt.h, pt.v);
    return;
  }
  if (etatU.prevProc.lineProc) etatU.prevProc.lineProc(pt);
}

void RozoDrawPicture(PicHandle pic, const Rect* dst) {
  auto& etatU = etatUnite();
  auto& eBezier = etatBezier();
  if (!pic || !dst) return;
  CGrafPtr port = CarboniseGetCurrentPort();
  if (!port) return;
  // A picture drawn from within a playback gets its own state.
  const bool savedIn = etatU.inDrawPicture;
  const Rect savedSrc = etatU.gRectSrc, savedDest = etatU.gRectDest;
  const CQDProcs savedPrev = etatU.prevProc;
  BezierReplay savedBz;
  // Swapping with a default BezierReplay gives this picture a fresh replay state and keeps the
  // outer one intact until it is swapped back.
  std::swap(savedBz, etatU.gBz);

  etatU.inDrawPicture = true;
  CarboniseGetPicFrame(pic, &etatU.gRectSrc);
  etatU.gRectDest = *dst;
  CQDProcs* own = GetPortGrafProcs(port);
  // A port without its own procedures starts from the standard ones; restoring `own` later puts
  // back null too.
  if (own) etatU.prevProc = *own;
  else SetStdCProcs(&etatU.prevProc);
  CQDProcs mine = etatU.prevProc;
  // Procedures set in etatBezier take precedence over this unit's defaults.
  mine.commentProc = eBezier.commentVect ? eBezier.commentVect : BzProcessPictComment;
  mine.lineProc = eBezier.lineVect ? eBezier.lineVect : BzProcessLine;
  SetPortGrafProcs(port, &mine);
  DrawPicture(pic, dst);
  // The procedures are restored before BzReplayFinish, so an unfinished path is drawn through the
  // port's own procedures.
  SetPortGrafProcs(port, own);
  // A path whose STOP never came is still drawn: its fallback was skipped.
  BzReplayFinish(etatU.gBz, DrawCollected);

  std::swap(savedBz, etatU.gBz);
  etatU.prevProc = savedPrev;
  etatU.gRectSrc = savedSrc;
  etatU.gRectDest = savedDest;
  etatU.inDrawPicture = savedIn;
}
