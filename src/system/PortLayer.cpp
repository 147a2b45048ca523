/*
 * Wraps Carbon QuickDraw calls for choosing the current port, making offscreen GWorlds, narrowing
 * the clip, setting patterns, erasing in a colour, looking up fonts and styling text. Every port
 * change goes through RozoSetPortOffscreen, which hands SetGWorld the device stored in the
 * per-thread etatPortLayer. That state also holds a scratch port, made lazily by
 * InitPortTemporaire. Callers must pair calls: AddRectAuClip with RestaureClip, and
 * SetPortTemporaire or CarboniseSetPortDocument with a later restore of the port they saved first.
 */
#include "system/PortLayer.h"

#include <cstring>

#include "model/Document.h"
#include "platform/EtatFil.h"
#include "platform/Fonts.h"
#include "platform/Memory.h"
#include "text/ExtendedTE.h"

// ---------------------------------------------------------------------------
// Current port

void RozoGetPortOffscreen(CGrafPtr* port) { GetGWorld(port, nullptr); }

// The device comes from etatPortLayer; nothing in this file assigns OriginalGDevice.
void RozoSetPortOffscreen(CGrafPtr port) { SetGWorld(port, etatPortLayer().OriginalGDevice); }

CGrafPtr CarboniseGetCurrentPort() {
  CGrafPtr port = nullptr;
  GetPort(&port);
  return port;
}

void CarboniseSetPortDialog(DialogPtr dialog) { RozoSetPortOffscreen(GetDialogPort(dialog)); }

// Repeated calls return early, so each thread's state holds a single scratch port.
void InitPortTemporaire() {
  auto& ePortLayer = etatPortLayer();
  if (ePortLayer.portTravail) return;
  CGrafPtr saved;
  // Saved and restored around creation so the caller's current port survives the side effect of
  // CreateNewPort.
  RozoGetPortOffscreen(&saved);
  ePortLayer.portTravail = CarboniseCreatePort();  // creating a port makes it current
  RozoSetPortOffscreen(saved);
}

// This routine does not put the old port back; the caller keeps the returned port and must restore
// it.
CGrafPtr SetPortTemporaire() {
  CGrafPtr saved;
  RozoGetPortOffscreen(&saved);
  // InitPortTemporaire restores the port saved above itself, so the later switch starts from the
  // caller's port.
  InitPortTemporaire();
  RozoSetPortOffscreen(etatPortLayer().portTravail);
  return saved;
}

void CarboniseSetPortDocument(Document* doc) {
  if (!doc) {
    // The previous port returned by SetPortTemporaire is dropped here, so a caller that needs it
    // back must save it beforehand.
    SetPortTemporaire();
    return;
  }
  CarboniseSetPortDocumentPorts(doc->portDocument, static_cast<DialogPtr>(doc->dialogue));
}

void CarboniseSetPortDocumentPorts(Offscreen offscreen, DialogPtr dialog) {
  if (offscreen) {
    RozoSetPortOffscreen(offscreen);
    return;
  }
  // A null dialog, or a dialog whose window has no port, both fall through to the scratch port.
  CGrafPtr port = dialog ? CarboniseGetWindowPort(CarboniseGetDialogWindow(dialog)) : nullptr;
  if (port) RozoSetPortOffscreen(port);
  else SetPortTemporaire();
}

WindowRef CarboniseGetDialogWindow(DialogPtr dialog) { return GetDialogWindow(dialog); }
CGrafPtr CarboniseGetWindowPort(WindowRef window) { return GetWindowPort(window); }
CGrafPtr CarboniseGetDialogPort(DialogPtr dialog) { return GetDialogPort(dialog); }

// ---------------------------------------------------------------------------
// Ports

Offscreen RozoCreatePortOffscreen(int16_t width, int16_t height, int16_t depth) {
  CGrafPtr savedPort;
  GDHandle savedDevice;
  // Port and device are put back right after NewGWorld, so making an offscreen never changes the
  // caller's drawing target.
  GetGWorld(&savedPort, &savedDevice);
  Rect bounds;
  // Bounds are top 0, left 0, bottom height, right width; for example 100 by 50 gives (0, 0, 50,
  // 100).
  SetRect(&bounds, 0, 0, width, height);
  GWorldPtr world = nullptr;
  QDErr err = NewGWorld(&world, depth, &bounds, nullptr, nullptr, useTempMem);
  SetGWorld(savedPort, savedDevice);
  // A failed allocation yields null and nothing else happens.
  if (err != qdNoErr || !world) return nullptr;
  // Pixels stay locked from here until DisposeGWorld, so the base address from
  // RozoGetInfoOffscreen stays usable.
  LockPixels(GetGWorldPixMap(world));
  return world;
}

Offscreen RozoCreatePortOffscreenRetina(int16_t width, int16_t height, int16_t depth) {
  // No scaling is applied; the result matches the non-Retina call.
  return RozoCreatePortOffscreen(width, height, depth);
}

void RozoClosePortOffscreen(Offscreen offscreen) {
  if (offscreen) DisposeGWorld(offscreen);
}

Ptr RozoGetInfoOffscreen(Offscreen offscreen, Rect* bounds, int32_t* rowBytes, int16_t* depth) {
  PixMapHandle pm = offscreen ? GetGWorldPixMap(offscreen) : nullptr;
  // No pixmap, an empty handle or a null base address all return null with empty bounds; rowBytes
  // and depth are left unchanged in that case.
  if (!pm || !*pm || !GetPixBaseAddr(pm)) {
    if (bounds) *bounds = Rect{0, 0, 0, 0};
    return nullptr;
  }
  // The row bytes are kept whole: masking them to 15 bits would break
  // offscreens wider than 8191 pixels.
  if (rowBytes) *rowBytes = GetPixRowBytes(pm);
  if (depth) *depth = GetPixDepth(pm);
  if (bounds) GetPortBounds(offscreen, bounds);
  return GetPixBaseAddr(pm);
}

CGrafPtr CarboniseCreatePort() { return CreateNewPort(); }

EtatPortLayer::~EtatPortLayer() {
  // The scratch port is disposed only when the thread's state is destroyed.
  if (portTravail) DisposePort(portTravail);
}
void CarboniseDisposePort(CGrafPtr port) { DisposePort(port); }
void CarboniseGetRectPort(CGrafPtr port, Rect* r) { GetPortBounds(port, r); }
const BitMap* CarboniseGetPortBitMapForCopyBits(CGrafPtr port) { return GetPortBitMapForCopyBits(port); }
void CarboniseSetPortGrafProcs(CGrafPtr port, CQDProcs* procs) { SetPortGrafProcs(port, procs); }
CQDProcs* CarboniseGetPortGrafProcs(CGrafPtr port) { return GetPortGrafProcs(port); }
bool CarboniseIsPicturePort(CGrafPtr port) { return IsPortPictureBeingDefined(port); }
bool CarboniseIsPicturePortCourant() { return CarboniseIsPicturePort(CarboniseGetCurrentPort()); }

void CarboniseGetPicFrame(Handle picture, Rect* r) {
  if (!r) return;
  *r = Rect{0, 0, 0, 0};
  // A handle under 10 bytes cannot hold the size word plus the four frame words, so the frame
  // stays empty.
  if (!picture || !*picture || GetHandleSize(picture) < 10) return;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(*picture);
  // The mark is only tested when the handle is at least 14 bytes long.
  bool hostOrder = GetHandleSize(picture) >= 14 && p[12] == 0xCA && p[13] == 0xFE;
  int16_t v[4];
  for (int i = 0; i < 4; ++i) {
    const uint8_t* q = p + 2 + 2 * i;
    if (hostOrder) std::memcpy(&v[i], q, 2);
    else v[i] = int16_t(uint16_t((q[0] << 8) | q[1]));
  }
  *r = Rect{v[0], v[1], v[2], v[3]};
}

// ---------------------------------------------------------------------------
// Clip

RgnHandle CarboniseGetPortClipRegion(CGrafPtr port) {
  RgnHandle rgn = NewRgn();
  // If NewRgn fails the null is returned as is.
  if (rgn) GetPortClipRegion(port, rgn);
  return rgn;
}

RgnHandle CarboniseGetCurrentPortClipRegion() { return CarboniseGetPortClipRegion(CarboniseGetCurrentPort()); }

Rect* CarboniseGetPortClipRect(CGrafPtr port, Rect* r) {
  RgnHandle rgn = CarboniseGetPortClipRegion(port);
  GetRegionBounds(rgn, r);
  DisposeRgn(rgn);
  return r;
}

void CarboniseGetRegionBounds(RgnHandle rgn, Rect* r) { GetRegionBounds(rgn, r); }

RgnHandle AddRectAuClip(const Rect* r) {
  RgnHandle saved = NewRgn();
  RgnHandle narrowed = NewRgn();
  GetClip(saved);
  RectRgn(narrowed, r);
  // Intersecting with the old clip means nested calls only ever narrow the clip.
  SectRgn(narrowed, saved, narrowed);
  SetClip(narrowed);
  DisposeRgn(narrowed);
  // The caller owns this region; RestaureClip both reinstates it and disposes it.
  return saved;
}

void RestaureClip(RgnHandle saved) {
  // A null region is ignored.
  if (!saved) return;
  SetClip(saved);
  DisposeRgn(saved);
}

// ---------------------------------------------------------------------------
// Text, pen and colour state

int16_t CarboniseGetTextFontPortCourant() { return GetPortTextFont(CarboniseGetCurrentPort()); }
int16_t CarboniseGetTextFontPort(CGrafPtr port) { return GetPortTextFont(port); }
int16_t CarboniseGetTextSizePortCourant() { return GetPortTextSize(CarboniseGetCurrentPort()); }
int16_t CarboniseGetTextSizePort(CGrafPtr port) { return GetPortTextSize(port); }
uint8_t CarboniseGetTextFacePortCourant() { return GetPortTextFace(CarboniseGetCurrentPort()); }
uint8_t CarboniseGetTextFacePort(CGrafPtr port) { return GetPortTextFace(port); }
int16_t CarboniseGetTextModePortCourant() { return GetPortTextMode(CarboniseGetCurrentPort()); }
Fixed CarboniseGetTextSpExtraPortCourant() { return GetPortSpExtra(CarboniseGetCurrentPort()); }
void CarboniseGetPenLocPortCourant(Point* pt) { GetPortPenLocation(CarboniseGetCurrentPort(), pt); }
void CarboniseGetRgbForeColor(RGBColor* c) { GetForeColor(c); }
void CarboniseGetRgbBackColor(RGBColor* c) { GetBackColor(c); }

// ---------------------------------------------------------------------------
// Patterns and erasing

namespace {

// What this unit keeps from one call to the next, on each thread.
struct EtatUnite {
  // Per-thread storage, so the pointer CarboniseGetPatBlack returns stays valid after the call.
  Pattern motifNoir;
};

EtatUnite& etatUnite() { return BlocFil<EtatUnite>(); }

}  // namespace

void CarboniseSetPatBlack() {
  Pattern p;
  PenPat(GetQDGlobalsBlack(&p));
}
void CarboniseSetPatGray() {
  Pattern p;
  PenPat(GetQDGlobalsGray(&p));
}
void CarboniseSetPatLtGray() {
  Pattern p;
  PenPat(GetQDGlobalsLightGray(&p));
}
const Pattern* CarboniseGetPatBlack() {
  auto& black = etatUnite().motifNoir;
  return GetQDGlobalsBlack(&black);
}
void CarboniseBackPatWhite() {
  Pattern p;
  BackPat(GetQDGlobalsWhite(&p));
}

namespace {

template <typename Erase>
void EraseInColor(const RGBColor* color, Erase erase) {
  RGBColor back, fore;
  GetBackColor(&back);
  GetForeColor(&fore);
  RGBBackColor(color);
  ThemeDrawingState state = nullptr;
  // Erasing happens only when a theme drawing state can be fetched; otherwise only the colours are
  // reset.
  if (GetThemeDrawingState(&state) == noErr && state) {
    NormalizeThemeDrawingState();
    Pattern white;
    PenPat(GetQDGlobalsWhite(&white));
    // Set again because normalising the theme state resets the port's colours.
    RGBBackColor(color);
    erase();
    // Passing true reinstates the saved theme state and disposes it.
    SetThemeDrawingState(state, true);
  }
  // Both colours are restored, since the themed steps may change the foreground as well.
  RGBBackColor(&back);
  RGBForeColor(&fore);
}

}  // namespace

void CarboniseEraseColorRect(const Rect* r, const RGBColor* color) {
  // A null rect or colour does nothing.
  if (!r || !color) return;
  EraseInColor(color, [r] { EraseRect(r); });
}

void CarboniseEraseColorRgn(RgnHandle rgn, const RGBColor* color) {
  if (!rgn || !color) return;
  EraseInColor(color, [rgn] { EraseRgn(rgn); });
}

void CarboniseEraseRect(const Rect* r) {
  RGBColor back;
  GetBackColor(&back);
  // The current background colour is passed on, so this erases through the same themed path.
  CarboniseEraseColorRect(r, &back);
}

void EraseWhiteRect(const Rect* r) {
  const RGBColor white = {0xFFFF, 0xFFFF, 0xFFFF};
  CarboniseEraseColorRect(r, &white);
}

// ---------------------------------------------------------------------------
// Fonts

int16_t CarboniseGetIDFontFromName(const char* name, int16_t* id) {
  if (!name) return 0;
  Str255 pascal;
  size_t n = std::strlen(name);
  // Names longer than 255 bytes are cut to fit the Pascal length byte; "Times" gives a length byte
  // of 5.
  if (n > 255) n = 255;
  pascal[0] = uint8_t(n);
  std::memcpy(pascal + 1, name, n);
  int16_t family = FMGetFontFamilyFromName(pascal);
  // An unknown family returns 0 and leaves id untouched.
  if (family == kInvalidFontFamily) return 0;
  if (id) *id = family;
  return 1;
}

void CarboniseExtendedTESetStyle(int16_t mode, const TextStyle* style, uint8_t redraw, ExtendedTE te) {
  // A null handle, or one whose master pointer is null, does nothing.
  if (!te || !*te) return;
  CGrafPtr saved = nullptr;
  RozoGetPortOffscreen(&saved);
  // A record without its own port is styled in whatever port is current.
  if ((*te)->port) RozoSetPortOffscreen((*te)->port);
  ThemeDrawingState state = nullptr;
  bool themed = GetThemeDrawingState(&state) == noErr && state;
  if (themed) {
    NormalizeThemeDrawingState();
    Pattern white;
    PenPat(GetQDGlobalsWhite(&white));
  }
  ExtendedTESetStyle(mode, style, redraw, te);
  if (themed) SetThemeDrawingState(state, true);
  // The port saved at entry is restored whether or not the theme state was available.
  RozoSetPortOffscreen(saved);
}
