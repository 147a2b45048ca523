// Ports: creation, the current port, offscreen worlds, hidden dialogs, and
// the pen, text, colour and clip state of a port.
#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/EtatFil.h"
#include "platform/Memory.h"
#include "platform/QDInternal.h"

// The record behind a hidden window or dialog. NewColorDialog creates it with its own port, and
// that port's window field points back to it. DisposeDialog frees the port before deleting the
// record.
struct QDWindowRecord {
  CGrafPtr port;
  bool visible;
  int32_t refCon;
};

// A heap snapshot of the current port's pen, pen visibility, background and fill patterns, colours
// and text mode. GetThemeDrawingState makes it and SetThemeDrawingState writes it back. It is
// deleted either there, when disposeNow is set, or later by DisposeThemeDrawingState.
struct QDThemeDrawingState {
  PenState pen;
  int16_t pnVis;
  Pattern bkPat;
  Pattern fillPat;
  RGBColor fg;
  RGBColor bg;
  int16_t txMode;
};

namespace {

// Declared ahead of its definition because EtatUnite's destructor below frees the default port
// with it.
void FreePort(CGrafPtr port);

namespace {

// The current port, the thread's. Read by every drawing call: a few bytes of
// the static TLS block, beside the thread state's pointer, rather than a block
// of that state.
thread_local CGrafPtr gThePort __attribute__((tls_model("initial-exec"))) = nullptr;

// What this unit keeps from one call to the next, on each thread.
struct EtatUnite {
  // Made on first need by ThePort. It is freed by QDResetDefaultPort, and by the destructor when
  // this thread's state goes away; FreePort returns at once on null, so a thread that never made
  // one frees nothing.
  CGrafPtr gDefaultPort = nullptr;  // stands in when no port was ever set
  // Incremented by each ForeColor, BackColor, RGBForeColor and RGBBackColor call on this thread,
  // including RGB calls given a null colour; QDColorCallCount reads it.
  uint32_t gColorCalls = 0;

  ~EtatUnite() { FreePort(gDefaultPort); }
};

EtatUnite& etatUnite() { return BlocFil<EtatUnite>(); }

}  // namespace

// The standard patterns that AllocPort uses as defaults, that the GetQDGlobals getters copy out
// and that BlackPat and WhitePat return by reference.
constexpr Pattern kBlack = {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
constexpr Pattern kWhite = {{0, 0, 0, 0, 0, 0, 0, 0}};
constexpr Pattern kGray = {{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}};
constexpr Pattern kLtGray = {{0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22}};
constexpr Pattern kDkGray = {{0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD}};

// calloc zeroes every field not set below, so a new port has no pixel buffer, no cairo context,
// pen at (0, 0) and pnVis 0. Returns null on any allocation failure, after releasing whatever it
// did get.
CGrafPtr AllocPort(QDPortKind kind, const Rect& bounds) {
  CGrafPtr port = static_cast<CGrafPtr>(std::calloc(1, sizeof(CGrafPort)));
  if (!port) return nullptr;
  port->kind = kind;
  // Pointing pixMapPtr at the port's own pixMap makes &port->pixMapPtr a pointer to a pointer to
  // it; GetPortPixMap and GetGWorldPixMap hand that address out as the PixMapHandle.
  port->pixMapPtr = &port->pixMap;
  port->pixMap.bounds = bounds;
  port->pixMap.pixelSize = 32;
  port->pixMap.cmpCount = 3;
  port->pixMap.cmpSize = 8;
  // 72 << 16 is 72 in 16.16 fixed point, set for both resolutions.
  port->pixMap.hRes = port->pixMap.vRes = 72 << 16;
  port->portRect = bounds;
  port->visRgn = NewRgn();
  port->clipRgn = NewRgn();
  // If either region could not be made, the port is undone whole rather than returned half-built.
  if (!port->visRgn || !port->clipRgn) {
    DisposeRgn(port->visRgn);
    DisposeRgn(port->clipRgn);
    std::free(port);
    return nullptr;
  }
  RectRgn(port->visRgn, &bounds);
  // The clip starts as the whole -32767..32767 plane, so at first only the visible region (the
  // bounds) narrows a new port.
  SetRectRgn(port->clipRgn, -32767, -32767, 32767, 32767);
  port->bkPat = kWhite;
  port->pnPat = kBlack;
  port->fillPat = kBlack;
  port->pnSize = Point{1, 1};
  port->pnMode = patCopy;
  port->txMode = srcOr;
  port->rgbFgColor = RGBColor{0, 0, 0};
  port->rgbBkColor = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
  return port;
}

// 1 MiB: white buffers of at least this size are mapped with their pages populated by MakePixels.
constexpr size_t kPixelsMappedFrom = 1 << 20;

// Pixel format of a raster port: false when the size is out of bounds.
bool SetPixelFormat(CGrafPtr port, int16_t depth) {
  const Rect& b = port->portRect;
  int32_t w = int32_t(b.right) - b.left, h = int32_t(b.bottom) - b.top;
  if (w <= 0 || h <= 0 || w > kQDMaxPixelSide || h > kQDMaxPixelSide) return false;
  // Rows are rounded up to a multiple of 4 bytes. For example, 801 pixels at depth 16 gives 1602
  // bytes, plus 3 is 1605, masked to 1604.
  int64_t rowBytes = (int64_t(w) * depth / 8 + 3) & ~int64_t(3);
  if (rowBytes * h > kQDMaxPixelBytes) return false;
  port->pixMap.rowBytes = int32_t(rowBytes);
  port->pixMap.pixelSize = depth;
  port->pixMap.cmpCount = depth == 8 ? 1 : 3;
  // 16-bit pixels report 5 bits per component; 8- and 32-bit pixels report 8.
  port->pixMap.cmpSize = depth == 32 ? 8 : depth == 16 ? 5 : 8;
  return true;
}

// The pixel buffer of a port whose format is set: false when the memory is
// not there.
bool MakePixels(CGrafPtr port, bool white) {
  // Buffer size is rowBytes times height. For CreateNewPort's 800×600 at 32 bits that is 3200 ×
  // 600 = 1,920,000 bytes, above kPixelsMappedFrom, so it takes the mmap path.
  const size_t size = size_t(port->pixMap.rowBytes) * size_t(int32_t(port->portRect.bottom) - port->portRect.top);
  void* pixels = nullptr;
#if !defined(__SANITIZE_ADDRESS__)
  // A large white buffer is written whole at once: asking for its pages in
  // one call spares a page fault per 4 KiB.
  if (white && size >= kPixelsMappedFrom) {
    // MAP_POPULATE faults every page in during the call itself. pixelsMapped records the length so
    // FreePort knows to unmap this buffer rather than free it.
    void* m = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (m != MAP_FAILED) {
      pixels = m;
      port->pixelsMapped = size;
    }
  }
#endif
  // Used for non-white buffers, small ones, failed mappings and AddressSanitizer builds. NewGWorld
  // passes white=false, so offscreen pixels start as calloc's zero bytes.
  if (!pixels) pixels = std::calloc(size, 1);
  if (!pixels) return false;
  // Every byte becomes 0xFF, whichever way the buffer was obtained.
  if (white) std::memset(pixels, 0xFF, size);
  port->pixMap.baseAddr = static_cast<Ptr>(pixels);
  // Only buffers made here are released by FreePort; a port whose baseAddr was never set by
  // MakePixels releases none.
  port->ownsPixels = true;
  return true;
}

// Releases pixels the same way MakePixels got them: munmap with the recorded length, otherwise
// free. It then drops both regions, any polygon or region being defined, and the gathered cairo
// lines.
void FreePort(CGrafPtr port) {
  if (!port) return;
  // Only this thread's current port is checked. Clearing it makes ThePort fall back to the default
  // port instead of returning a freed one.
  if (gThePort == port) gThePort = nullptr;
  if (port->ownsPixels && port->pixelsMapped) munmap(port->pixMap.baseAddr, port->pixelsMapped);
  else if (port->ownsPixels) std::free(port->pixMap.baseAddr);
  DisposeRgn(port->visRgn);
  DisposeRgn(port->clipRgn);
  if (port->polySave) DisposeHandle(reinterpret_cast<Handle>(port->polySave));
  // rgnSave is cast back to the RgnSave that holds a region's outline while it is defined;
  // deleting null does nothing.
  delete static_cast<qd::RgnSave*>(port->rgnSave);
  qd::FreeCairoLines(port);
  std::free(port);
}

}  // namespace

namespace qd {

// Gives this thread's current port if one is set. Otherwise it returns a default hidden port with
// empty bounds, made once, so state setters such as TextFont have somewhere to write. It returns
// null only if that allocation failed.
CGrafPtr ThePort() {
  if (gThePort) return gThePort;
  auto& etatU = etatUnite();
  if (!etatU.gDefaultPort) etatU.gDefaultPort = AllocPort(kQDPortHidden, Rect{0, 0, 0, 0});
  return etatU.gDefaultPort;
}

// The pending flag is cleared before MakePixels runs, so the white buffer is attempted only once.
// If that attempt fails, this and later calls return false.
bool PortPixels(CGrafPtr port) {
  if (port->pixelsPending) {
    port->pixelsPending = false;
    MakePixels(port, true);
  }
  return port->pixMap.baseAddr != nullptr;
}

const Pattern& BlackPat() { return kBlack; }
const Pattern& WhitePat() { return kWhite; }

// Keeps the high byte of each 16-bit component, with alpha fully opaque. For example, {0xFFFF,
// 0x8000, 0} becomes 0xFFFF8000.
uint32_t ToARGB(const RGBColor& c) {
  return 0xFF000000u | (uint32_t(c.red >> 8) << 16) | (uint32_t(c.green >> 8) << 8) | uint32_t(c.blue >> 8);
}

}  // namespace qd

using namespace qd;

// ---------------------------------------------------------------------------
// Current port

void QDResetDefaultPort() {
  // The next ThePort call without a current port builds a fresh default port with default state.
  // If the old one was current, FreePort has already cleared gThePort.
  auto& etatU = etatUnite();
  FreePort(etatU.gDefaultPort);
  etatU.gDefaultPort = nullptr;
}

// Unlike ThePort, these getters report null when no port was set and never create the default one.
void GetPort(GrafPtr* port) {
  if (port) *port = gThePort;
}
void SetPort(GrafPtr port) { gThePort = port; }
GrafPtr GetQDGlobalsThePort() { return gThePort; }
void GetGWorld(CGrafPtr* port, GDHandle* gdh) {
  if (port) *port = gThePort;
  if (gdh) *gdh = nullptr;
}
// The device handle is ignored; only the current port changes.
void SetGWorld(CGrafPtr port, GDHandle) { gThePort = port; }

CGrafPtr CreateNewPort() {
  // An 800×600 raster port at 32 bits, which becomes this thread's current port as soon as its
  // format is set.
  CGrafPtr port = AllocPort(kQDPortRaster, Rect{0, 0, 800, 600});
  if (!port) return nullptr;
  if (!SetPixelFormat(port, 32)) {
    FreePort(port);
    return nullptr;
  }
  // Its white pixels (1.9 MB) are made when something first draws into or
  // reads the port: a document's port mostly measures text and records
  // pictures.
  port->pixelsPending = true;
  gThePort = port;
  return port;
}

void DisposePort(CGrafPtr port) { FreePort(port); }

// Neither the context nor the bounds may be null. No pixel format is set, so the port has no pixel
// buffer. cr is stored as given: this code takes no cairo reference and FreePort destroys none.
CGrafPtr QDNewCairoPort(cairo_t* cr, const Rect* bounds) {
  if (!cr || !bounds) return nullptr;
  CGrafPtr port = AllocPort(kQDPortCairo, *bounds);
  if (port) port->cairo = cr;
  return port;
}

// A null port yields the empty rectangle rather than failing.
Rect* GetPortBounds(CGrafPtr port, Rect* r) {
  if (r) *r = port ? port->portRect : Rect{0, 0, 0, 0};
  return r;
}
// Both getters make pending pixels first, so the map they return has a buffer whenever memory
// allowed it.
const BitMap* GetPortBitMapForCopyBits(CGrafPtr port) {
  if (!port) return nullptr;
  PortPixels(port);
  return &port->pixMap;
}
PixMapHandle GetPortPixMap(CGrafPtr port) {
  if (!port) return nullptr;
  PortPixels(port);
  return &port->pixMapPtr;
}
// A port is defining a picture, region or polygon exactly while the matching save pointer is set.
Boolean IsPortPictureBeingDefined(CGrafPtr port) { return port && port->picSave != nullptr; }
Boolean IsPortRegionBeingDefined(CGrafPtr port) { return port && port->rgnSave != nullptr; }
Boolean IsPortPolyBeingDefined(CGrafPtr port) { return port && port->polySave != nullptr; }
// Regions are copied in both directions, so later changes to the caller's handle do not reach the
// port, and changes to the port do not reach the handle.
RgnHandle GetPortClipRegion(CGrafPtr port, RgnHandle clipRgn) {
  if (port && clipRgn) CopyRgn(port->clipRgn, clipRgn);
  return clipRgn;
}
void SetPortClipRegion(CGrafPtr port, RgnHandle clipRgn) {
  if (port && clipRgn) CopyRgn(clipRgn, port->clipRgn);
}
RgnHandle GetPortVisibleRegion(CGrafPtr port, RgnHandle visRgn) {
  if (port && visRgn) CopyRgn(port->visRgn, visRgn);
  return visRgn;
}
// With a null port the getters return zeros, white for the back colour and pattern, and black for
// the foreground and pen pattern.
int16_t GetPortTextFont(CGrafPtr port) { return port ? port->txFont : 0; }
uint8_t GetPortTextFace(CGrafPtr port) { return port ? port->txFace : 0; }
int16_t GetPortTextSize(CGrafPtr port) { return port ? port->txSize : 0; }
int16_t GetPortTextMode(CGrafPtr port) { return port ? port->txMode : 0; }
Fixed GetPortSpExtra(CGrafPtr port) { return port ? port->spExtra : 0; }
Point* GetPortPenLocation(CGrafPtr port, Point* pt) {
  if (pt) *pt = port ? port->pnLoc : Point{0, 0};
  return pt;
}
Point* GetPortPenSize(CGrafPtr port, Point* sz) {
  if (sz) *sz = port ? port->pnSize : Point{0, 0};
  return sz;
}
int32_t GetPortPenMode(CGrafPtr port) { return port ? port->pnMode : 0; }
int16_t GetPortPenVisibility(CGrafPtr port) { return port ? port->pnVis : 0; }
RGBColor* GetPortForeColor(CGrafPtr port, RGBColor* c) {
  if (c) *c = port ? port->rgbFgColor : RGBColor{0, 0, 0};
  return c;
}
RGBColor* GetPortBackColor(CGrafPtr port, RGBColor* c) {
  if (c) *c = port ? port->rgbBkColor : RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
  return c;
}
Pattern* GetPortBackPat(CGrafPtr port, Pattern* pat) {
  if (pat) *pat = port ? port->bkPat : kWhite;
  return pat;
}
Pattern* GetPortPenPat(CGrafPtr port, Pattern* pat) {
  if (pat) *pat = port ? port->pnPat : kBlack;
  return pat;
}

// ---------------------------------------------------------------------------
// Hidden windows and dialogs

DialogPtr NewColorDialog(void*, const Rect* bounds, ConstStr255Param, Boolean visible, int16_t, WindowRef, Boolean,
                         int32_t refCon, Handle) {
  // Only bounds, visible and refCon are used; the other arguments are ignored. The dialog gets a
  // hidden port with no pixel buffer.
  if (!bounds) return nullptr;
  // The port's local coordinates start at (0, 0) whatever the window's place.
  Rect local = {0, 0, int16_t(bounds->bottom - bounds->top), int16_t(bounds->right - bounds->left)};
  QDWindowRecord* w = new (std::nothrow) QDWindowRecord{nullptr, visible != 0, refCon};
  if (!w) return nullptr;
  w->port = AllocPort(kQDPortHidden, local);
  if (!w->port) {
    delete w;
    return nullptr;
  }
  // The back pointer ties the port to its window record.
  w->port->window = w;
  return w;
}

// The port goes first, then the record that owned it.
void DisposeDialog(DialogPtr dialog) {
  if (!dialog) return;
  FreePort(dialog->port);
  delete dialog;
}

// A dialog and its window are the same record.
WindowRef GetDialogWindow(DialogPtr dialog) { return dialog; }
CGrafPtr GetWindowPort(WindowRef window) { return window ? window->port : nullptr; }
CGrafPtr GetDialogPort(DialogPtr dialog) { return dialog ? dialog->port : nullptr; }

// ---------------------------------------------------------------------------
// Offscreen worlds

QDErr NewGWorld(GWorldPtr* offscreen, int16_t depth, const Rect* bounds, CTabHandle, GDHandle, GWorldFlags) {
  // Depth 0 or 24 becomes 32, and any depth other than 32, 16 or 8 gets cDepthErr. Unlike
  // CreateNewPort, the buffer is made at once, zero-filled, and the port is not made current.
  // After the first check, *offscreen is null on every failure.
  if (!offscreen) return paramErr;
  *offscreen = nullptr;
  if (!bounds) return paramErr;
  if (depth == 0 || depth == 24) depth = 32;
  if (depth != 32 && depth != 16 && depth != 8) return cDepthErr;
  int32_t w = int32_t(bounds->right) - bounds->left, h = int32_t(bounds->bottom) - bounds->top;
  if (w <= 0 || h <= 0) return paramErr;
  // Offscreens keep their own coordinates from (0, 0), as the engine expects.
  Rect local = {0, 0, int16_t(h), int16_t(w)};
  CGrafPtr port = AllocPort(kQDPortRaster, local);
  if (!port) return memFullErr;
  // Sides above kQDMaxPixelSide or a buffer above kQDMaxPixelBytes fail here as well and are
  // reported as memFullErr.
  if (!SetPixelFormat(port, depth) || !MakePixels(port, false)) {
    FreePort(port);
    return memFullErr;
  }
  *offscreen = port;
  return qdNoErr;
}

void DisposeGWorld(GWorldPtr offscreen) { FreePort(offscreen); }
PixMapHandle GetGWorldPixMap(GWorldPtr offscreen) {
  if (!offscreen) return nullptr;
  PortPixels(offscreen);
  return &offscreen->pixMapPtr;
}
// These accept both a null handle and a handle whose pointer is null.
Ptr GetPixBaseAddr(PixMapHandle pm) { return pm && *pm ? (*pm)->baseAddr : nullptr; }
int32_t GetPixRowBytes(PixMapHandle pm) { return pm && *pm ? (*pm)->rowBytes : 0; }
Rect* GetPixBounds(PixMapHandle pm, Rect* r) {
  if (r) *r = pm && *pm ? (*pm)->bounds : Rect{0, 0, 0, 0};
  return r;
}
int16_t GetPixDepth(PixMapHandle pm) { return pm && *pm ? (*pm)->pixelSize : 0; }

// ---------------------------------------------------------------------------
// Rectangles and points

void SetRect(Rect* r, int16_t left, int16_t top, int16_t right, int16_t bottom) {
  // Arguments come left, top, right, bottom, but Rect stores top, left, bottom, right.
  if (r) *r = Rect{top, left, bottom, right};
}
// Each coordinate is narrowed back to int16_t after the addition.
void OffsetRect(Rect* r, int16_t dh, int16_t dv) {
  if (!r) return;
  r->left = int16_t(r->left + dh);
  r->right = int16_t(r->right + dh);
  r->top = int16_t(r->top + dv);
  r->bottom = int16_t(r->bottom + dv);
}
// Negative insets grow the rectangle. A result with no width or height becomes {0, 0, 0, 0}; for
// example, {0, 0, 10, 10} inset by 5 horizontally gives left 5, right 5, and is emptied.
void InsetRect(Rect* r, int16_t dh, int16_t dv) {
  if (!r) return;
  r->left = int16_t(r->left + dh);
  r->right = int16_t(r->right - dh);
  r->top = int16_t(r->top + dv);
  r->bottom = int16_t(r->bottom - dv);
  if (r->left >= r->right || r->top >= r->bottom) *r = Rect{0, 0, 0, 0};
}
// a and b must not be null. The result is built in a local first, so dst may be a or b. For
// example, {0, 0, 10, 10} and {5, 5, 20, 20} give {5, 5, 10, 10}; touching rectangles give false
// and the empty rectangle.
Boolean SectRect(const Rect* a, const Rect* b, Rect* dst) {
  Rect r = {std::max(a->top, b->top), std::max(a->left, b->left), std::min(a->bottom, b->bottom),
            std::min(a->right, b->right)};
  bool ok = r.left < r.right && r.top < r.bottom;
  if (!ok) r = Rect{0, 0, 0, 0};
  if (dst) *dst = r;
  return ok;
}
// Empty inputs are not skipped, so a union with {0, 0, 0, 0} stretches the result to the origin.
void UnionRect(const Rect* a, const Rect* b, Rect* dst) {
  if (!dst) return;
  *dst = Rect{std::min(a->top, b->top), std::min(a->left, b->left), std::max(a->bottom, b->bottom),
              std::max(a->right, b->right)};
}
// A null rectangle counts as empty.
Boolean EmptyRect(const Rect* r) { return !r || r->left >= r->right || r->top >= r->bottom; }
// Rectangles are half-open: a point with h equal to right, or v equal to bottom, is outside.
Boolean PtInRect(Point pt, const Rect* r) {
  return r && pt.h >= r->left && pt.h < r->right && pt.v >= r->top && pt.v < r->bottom;
}
Boolean EqualRect(const Rect* a, const Rect* b) {
  return a->top == b->top && a->left == b->left && a->bottom == b->bottom && a->right == b->right;
}
// The corners may come in any order; each side takes the min or max.
void Pt2Rect(Point a, Point b, Rect* dst) {
  if (dst) *dst = Rect{std::min(a.v, b.v), std::min(a.h, b.h), std::max(a.v, b.v), std::max(a.h, b.h)};
}
// Point stores v before h.
void SetPt(Point* pt, int16_t h, int16_t v) {
  if (pt) *pt = Point{v, h};
}
Boolean EqualPt(Point a, Point b) { return a.h == b.h && a.v == b.v; }
// dst must not be null, and the sums are narrowed to int16_t.
void AddPt(Point src, Point* dst) {
  dst->h = int16_t(dst->h + src.h);
  dst->v = int16_t(dst->v + src.v);
}
void SubPt(Point src, Point* dst) {
  dst->h = int16_t(dst->h - src.h);
  dst->v = int16_t(dst->v - src.v);
}

// ---------------------------------------------------------------------------
// Pen and patterns

void MoveTo(int16_t h, int16_t v) { ThePort()->pnLoc = Point{v, h}; }
// Moves the pen relative to where it is, without drawing.
void Move(int16_t dh, int16_t dv) {
  CGrafPtr p = ThePort();
  p->pnLoc = Point{int16_t(p->pnLoc.v + dv), int16_t(p->pnLoc.h + dh)};
}
// The drawing itself is dispatched through the line proc that QDGetProcs gives for the current
// port. Line first turns its offset into an absolute point from the current pen location.
void LineTo(int16_t h, int16_t v) { QDGetProcs(ThePort())->lineProc(Point{v, h}); }
void Line(int16_t dh, int16_t dv) {
  CGrafPtr p = ThePort();
  QDGetProcs(p)->lineProc(Point{int16_t(p->pnLoc.v + dv), int16_t(p->pnLoc.h + dh)});
}
void GetPen(Point* pt) {
  if (pt) *pt = ThePort()->pnLoc;
}
// Point{height, width}, because v comes first.
void PenSize(int16_t width, int16_t height) { ThePort()->pnSize = Point{height, width}; }
void PenMode(int16_t mode) { ThePort()->pnMode = mode; }
void PenPat(const Pattern* pat) {
  if (pat) ThePort()->pnPat = *pat;
}
void PenNormal() {
  CGrafPtr p = ThePort();
  p->pnSize = Point{1, 1};
  p->pnMode = patCopy;
  p->pnPat = kBlack;
}
// pnVis starts at 0 in the zeroed port and each call moves it by one, so HidePen and ShowPen nest
// and must pair up to restore the earlier level.
void HidePen() { --ThePort()->pnVis; }
void ShowPen() { ++ThePort()->pnVis; }
// PenState holds location, size, mode and pattern, but not pnVis.
void GetPenState(PenState* state) {
  if (!state) return;
  CGrafPtr p = ThePort();
  *state = PenState{p->pnLoc, p->pnSize, p->pnMode, p->pnPat};
}
void SetPenState(const PenState* state) {
  if (!state) return;
  CGrafPtr p = ThePort();
  p->pnLoc = state->pnLoc;
  p->pnSize = state->pnSize;
  p->pnMode = state->pnMode;
  p->pnPat = state->pnPat;
}
void BackPat(const Pattern* pat) {
  if (pat) ThePort()->bkPat = *pat;
}

// Each getter copies its pattern into the caller's storage and returns that same pointer.
Pattern* GetQDGlobalsBlack(Pattern* pat) {
  if (pat) *pat = kBlack;
  return pat;
}
Pattern* GetQDGlobalsWhite(Pattern* pat) {
  if (pat) *pat = kWhite;
  return pat;
}
Pattern* GetQDGlobalsGray(Pattern* pat) {
  if (pat) *pat = kGray;
  return pat;
}
Pattern* GetQDGlobalsLightGray(Pattern* pat) {
  if (pat) *pat = kLtGray;
  return pat;
}
Pattern* GetQDGlobalsDarkGray(Pattern* pat) {
  if (pat) *pat = kDkGray;
  return pat;
}

// ---------------------------------------------------------------------------
// Text state

void TextFont(int16_t font) { ThePort()->txFont = font; }
// Only the low 8 bits are kept, so a face of 0x101 is stored as 1.
void TextFace(int16_t face) { ThePort()->txFace = uint8_t(face); }
void TextSize(int16_t size) { ThePort()->txSize = size; }
void TextMode(int16_t mode) { ThePort()->txMode = mode; }
void SpaceExtra(Fixed extra) { ThePort()->spExtra = extra; }

// ---------------------------------------------------------------------------
// Colours

// The one table of the eight classic colours: ForeColor and BackColor, and
// the FgColor and BkColor opcodes of pictures, give the same colour.
RGBColor qd::ClassicColor(int32_t color) {
  // Every component is either 0 or 0xFFFF.
  switch (color) {
    case whiteColor: return RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
    case redColor: return RGBColor{0xFFFF, 0, 0};
    case greenColor: return RGBColor{0, 0xFFFF, 0};
    case blueColor: return RGBColor{0, 0, 0xFFFF};
    case cyanColor: return RGBColor{0, 0xFFFF, 0xFFFF};
    case magentaColor: return RGBColor{0xFFFF, 0, 0xFFFF};
    case yellowColor: return RGBColor{0xFFFF, 0xFFFF, 0};
    default: return RGBColor{0, 0, 0};  // blackColor and anything unknown
  }
}

// Each colour setter counts its call before changing the current port.
void ForeColor(int32_t color) {
  ++etatUnite().gColorCalls;
  ThePort()->rgbFgColor = ClassicColor(color);
}
void BackColor(int32_t color) {
  ++etatUnite().gColorCalls;
  ThePort()->rgbBkColor = ClassicColor(color);
}
void RGBForeColor(const RGBColor* c) {
  ++etatUnite().gColorCalls;
  // The call is counted even when c is null and nothing changes.
  if (c) ThePort()->rgbFgColor = *c;
}
void RGBBackColor(const RGBColor* c) {
  ++etatUnite().gColorCalls;
  if (c) ThePort()->rgbBkColor = *c;
}
void GetForeColor(RGBColor* c) {
  if (c) *c = ThePort()->rgbFgColor;
}
void GetBackColor(RGBColor* c) {
  if (c) *c = ThePort()->rgbBkColor;
}
uint32_t QDColorCallCount() { return etatUnite().gColorCalls; }

// ---------------------------------------------------------------------------
// Theme drawing state

OSStatus GetThemeDrawingState(ThemeDrawingState* state) {
  // Font, size and clip are not captured. If the nothrow allocation fails, *state is null and
  // memFullErr is returned.
  if (!state) return paramErr;
  CGrafPtr p = ThePort();
  *state = new (std::nothrow) QDThemeDrawingState{PenState{p->pnLoc, p->pnSize, p->pnMode, p->pnPat},
                                                  p->pnVis,
                                                  p->bkPat,
                                                  p->fillPat,
                                                  p->rgbFgColor,
                                                  p->rgbBkColor,
                                                  p->txMode};
  return *state ? noErr : memFullErr;
}

// The snapshot is written onto whatever port is current now, which need not be the port it was
// taken from.
OSStatus SetThemeDrawingState(ThemeDrawingState state, Boolean disposeNow) {
  if (!state) return paramErr;
  CGrafPtr p = ThePort();
  p->pnLoc = state->pen.pnLoc;
  p->pnSize = state->pen.pnSize;
  p->pnMode = state->pen.pnMode;
  p->pnPat = state->pen.pnPat;
  p->pnVis = state->pnVis;
  p->bkPat = state->bkPat;
  p->fillPat = state->fillPat;
  p->rgbFgColor = state->fg;
  p->rgbBkColor = state->bg;
  p->txMode = state->txMode;
  // Without disposeNow, the caller still owns the snapshot and must pass it to
  // DisposeThemeDrawingState.
  if (disposeNow) delete state;
  return noErr;
}

OSStatus DisposeThemeDrawingState(ThemeDrawingState state) {
  delete state;
  return noErr;
}

// PenNormal resets pen size, mode and pattern; pen location, pnVis and the fill pattern are left
// as they are.
OSStatus NormalizeThemeDrawingState() {
  CGrafPtr p = ThePort();
  PenNormal();
  p->bkPat = kWhite;
  p->rgbFgColor = RGBColor{0, 0, 0};
  p->rgbBkColor = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
  p->txMode = srcOr;
  return noErr;
}

// ---------------------------------------------------------------------------
// Clip

void GetClip(RgnHandle rgn) {
  // GetClip and SetClip copy whole regions; ClipRect replaces the clip with a single rectangle and
  // does nothing when r is null.
  if (rgn) CopyRgn(ThePort()->clipRgn, rgn);
}
void SetClip(RgnHandle rgn) {
  if (rgn) CopyRgn(rgn, ThePort()->clipRgn);
}
void ClipRect(const Rect* r) {
  if (r) RectRgn(ThePort()->clipRgn, r);
}
