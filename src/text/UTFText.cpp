/*
 * Converts UTF-8 text to UTF-16 units and measures or draws them through a Unicode engine in a
 * QuickDraw-style port, falling back to 8-bit QuickDraw text outside a Unicode application. While
 * a picture is being recorded, the Unicode text is written as two comments ahead of its 8-bit
 * text. On replay, substitute bottleneck procedures hold the comment's text and draw it in place
 * of the 8-bit text that follows. The short-width cache, the font ratio, the pending replay text,
 * the saved and substitute procedures and the scratch buffers all live in one per-thread
 * EtatUnite. DebutRejouePictureUTF must come before a replay and FinRejouePictureUTF after it.
 */
#include "text/UTFText.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/EtatFil.h"
#include "platform/Fonts.h"
#include "platform/Memory.h"
#include "platform/PictComments.h"
#include "platform/TextDraw.h"
#include "platform/UnicodeText.h"
#include "system/Bezier.h"
#include "system/ContexteRequete.h"
#include "system/PortLayer.h"
#include "system/ResStrings.h"
#include "text/Fontes.h"
#include "text/TextEncodings.h"

// The flag lives in the request record from Requete(), and every width and drawing call reads it
// to choose between the Unicode path and the 8-bit path.
void SetUnicodeApplication(uint8_t flag) { Requete().UnicodeApplication = flag; }
uint8_t IsUnicodeApplication() { return Requete().UnicodeApplication; }

// out is cleared first, so it is empty on failure; the conversion's buffer is copied into out and
// then disposed of.
bool PrepareTexteUTF(const char* text, int32_t offset, int32_t length, bool musicFont, std::vector<UniChar>& out) {
  out.clear();
  int32_t units = 0;
  EncodedStr u = UTFTextToUnicode(text, offset, length, &units);
  if (!u) return false;
  const UniChar* p = reinterpret_cast<const UniChar*>(u);
  out.assign(p, p + units);
  DisposeEncodedStr(u);
  for (UniChar& c : out) {
    // A tab becomes a space; in the music font 'A' (0x0041) becomes 0xF041, because OR with 0xF000
    // equals adding it for any unit below 0x1000.
    if (c < 32) c = ' ';
    if (musicFont && c < 0x1000) c |= 0xF000;
  }
  return true;
}

// ---- drawing and measuring in a port ------------------------------------------

namespace {

// Process-wide rather than per thread; AtsuSetFontRatio stores 1 for any non-positive ratio.
float gAtsuRatio = 1.0f;
int16_t gAtsuRotation = 0;

namespace {

// A short text's width in the Unicode engine, with everything it was
// measured under: a page records the same music glyphs thousands of times,
// each measured again to move the pen on.
struct LargeurCourte {
  // An entry counts only while this matches FontCacheGeneration(), so a change in the active fonts
  // invalidates every entry at once.
  uint32_t generation = 0;  // of the fonts' activations; 0: empty
  int16_t font = 0, size = 0;
  int16_t face = 0;
  float ratio = 0;
  // Holds up to 8 bytes; the key is the raw UTF-8 bytes compared by length and memcmp.
  uint8_t longueur = 0;
  char octets[8] = {};
  int16_t largeur = 0;
};
// The cache is direct-mapped: a hash picks one slot, and a colliding text overwrites it.
constexpr int32_t kLargeursCourtes = 64;

// What this unit keeps from one call to the next, on each thread.
struct EtatUnite {
  LargeurCourte largeursCourtes[kLargeursCourtes];
  // StyleOfPort reads this ratio; picture replay sets it for one text and resets it to 1
  // afterwards.
  float gCoreTextRatio = 1.0f;
  // This is the UTF-8 text of the last Unicode comment seen during replay, with its length and
  // angle; the next text procedure draws it and then frees it.
  Handle hUTF = nullptr;
  int32_t sizeUTF = 0;
  int16_t angleUTF = 0;
  // stdProcs holds the procedures the port had before replay, or the standard ones, and receives
  // everything the replay does not intercept; myProcs is the copy installed on the port, so it
  // must stay in place until the replay ends.
  CQDProcs stdProcs;
  CQDProcs myProcs;
  std::vector<UniChar> unites;
  std::vector<uint8_t> payload;
  // The comments' handle, refilled for each: a text drawn while recording
  // wrote two comments, each through a handle of its own.
  Handle commentaire = nullptr;

  EtatUnite() = default;
  // Copying is deleted because the struct owns the comment handle it disposes of.
  EtatUnite(const EtatUnite&) = delete;
  EtatUnite& operator=(const EtatUnite&) = delete;
  ~EtatUnite() {
    if (commentaire) DisposeHandle(commentaire);
  }
};

EtatUnite& etatUnite() { return BlocFil<EtatUnite>(); }

}  // namespace

// A font of 0 becomes 3 and a size of 0 becomes 12. The colour points into the port, so the style
// must not outlive it.
UnicodeTextStyle StyleOfPort(CGrafPtr port) {
  UnicodeTextStyle st;
  st.font = port->txFont == 0 ? 3 : port->txFont;
  st.face = port->txFace;
  st.size = port->txSize == 0 ? 12.0f : static_cast<float>(port->txSize);
  st.ratio = etatUnite().gCoreTextRatio;
  st.color = &port->rgbFgColor;
  return st;
}

// The 8-bit fallback: Shift-JIS under a Japanese interface, else Mac Roman.
EncodedStr Texte8Bits(const char* text, int32_t offset, int32_t length, int32_t* n) {
  int32_t target = etatResStrings().Langue == 5 ? kEncodingShiftJis : kEncodingMacRoman;
  return ChangeTextEncoding(text, offset, length, kEncodingUTF8 | 96, target | 96, n);
}

// A comment into the port's comment procedure, as PicComment does.
void Enregistre(CGrafPtr port, int16_t kind, const std::vector<uint8_t>& payload) {
  // The length reaches the comment procedure as an int16_t, so a payload over 32767 bytes is
  // dropped.
  if (payload.size() > 32767) return;
  Handle& h = etatUnite().commentaire;
  const Size n = static_cast<Size>(payload.size());
  // The handle is created on first use and resized afterwards; if allocation or resizing fails,
  // the comment is skipped without any report.
  if (!h) {
    h = NewHandle(n);
    if (!h) return;
  } else {
    SetHandleSize(h, n);
    if (MemError() != noErr) return;
  }
  if (n) memcpy(*h, payload.data(), payload.size());
  QDGetProcs(port)->commentProc(kind, static_cast<int16_t>(n), h);
}

// Returns the thread's shared scratch vector, which the next caller overwrites, so its contents
// must be used before any other call that fills it.
std::vector<UniChar>& Units() {
  auto& u = etatUnite().unites;
  return u;
}

// NaN and non-positive widths give 0; others are truncated toward zero and capped, e.g. 12.9 gives
// 12.
int16_t Trunc16(float w) {
  if (!(w > 0)) return 0;
  return w >= 32767.0f ? int16_t(32767) : static_cast<int16_t>(w);
}

}  // namespace

void CoreTextSetFontRatio(float ratio) { etatUnite().gCoreTextRatio = ratio > 0 ? ratio : 1.0f; }
void AtsuSetFontRatio(float ratio) { gAtsuRatio = ratio > 0 ? ratio : 1.0f; }
void AtsuSetRotation(int16_t angle) { gAtsuRotation = angle; }

// byteLength counts bytes, so 2 units per UniChar; an odd trailing byte is ignored and fewer than
// 2 bytes measure 0.
float CoreTextWidthUnicode(CGrafPtr port, const UniChar* text, int32_t byteLength) {
  if (!port) GetPort(&port);
  if (!port || !text || byteLength < 2) return 0;
  return UnicodeTextWidth(text, static_cast<size_t>(byteLength / 2), StyleOfPort(port));
}

void CoreTextDrawUnicode(CGrafPtr port, const UniChar* text, int32_t byteLength, float alpha, float angle) {
  if (!port) GetPort(&port);
  if (!port || !text || byteLength < 2) return;
  size_t n = static_cast<size_t>(byteLength / 2);
  UnicodeTextStyle st = StyleOfPort(port);
  st.alpha = alpha;
  float w = UnicodeTextWidth(text, n, st);
  // With a hidden pen (pnVis negative), nothing is inked, but the pen still advances below.
  if (port->pnVis >= 0) {
    // Only the pixels the text can ink are copied out and back (with a
    // pixel for the antialiasing), at any angle.
    const UnicodeTextBox ink = UnicodeTextInk(text, n, st, angle);
    const int32_t h = port->pnLoc.h, v = port->pnLoc.v;
    auto side = [](double x) { return static_cast<int16_t>(std::clamp(x, -32767.0, 32767.0)); };
    // For a pen at h = 100 with ink.left = -1.3, left is floor(98.7) - 2 = 96.
    Rect area{side(std::floor(v + ink.top) - 2), side(std::floor(h + ink.left) - 2),
              side(std::ceil(v + ink.bottom) + 2), side(std::ceil(h + ink.right) + 2)};
    if (cairo_t* cr = QDBeginCairo(port, &area)) {
      UnicodeTextDraw(cr, h, v, text, n, st, angle);
      QDEndCairo(port, cr);
    }
  }
  // The pen advances horizontally by the truncated width whatever the angle, clamped to the int16
  // range.
  port->pnLoc.h = static_cast<int16_t>(std::clamp<int32_t>(port->pnLoc.h + static_cast<int32_t>(w), -32767, 32767));
}

void CoreTextFontMetrics(FontInfo* info) {
  if (!info) return;
  CGrafPtr port = nullptr;
  GetPort(&port);
  if (port && port->txFont != 0) {
    // Metrics are asked for at ten times the size and divided back: txSize 12 asks for 120, and an
    // ascent of 110.4 gives 11. A size of 0 asks for 120.
    float size = port->txSize == 0 ? 120.0f : port->txSize * 10.0f;
    UnicodeFontMetrics m = UnicodeTextFontMetrics(port->txFont, port->txFace, size);
    // A zero ascent and descent count as failure, as does font 0; both fall back to GetFontInfo.
    if (m.ascent > 0 || m.descent > 0) {
      info->ascent = static_cast<int16_t>(m.ascent / 10);
      info->descent = static_cast<int16_t>(m.descent / 10);
      info->leading = static_cast<int16_t>(m.leading / 10);
      info->widMax = info->ascent;
      return;
    }
  }
  GetFontInfo(info);
}

int16_t UTFTextWidth(CGrafPtr port, const char* text, int32_t offset, int32_t length) {
  if (!port) GetPort(&port);
  if (!port || !text || length <= 0 || offset < 0) return 0;
  // TextWidth measures in the current port, so the port is switched for the call and restored; the
  // byte count is capped at 32767.
  if (!IsUnicodeApplication()) {
    int32_t n = 0;
    EncodedStr b = Texte8Bits(text, offset, length, &n);
    if (!b) return 0;
    CGrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(port);
    int16_t w = TextWidth(b, 0, static_cast<int16_t>(std::min<int32_t>(n, 32767)));
    SetPort(saved);
    DisposeEncodedStr(b);
    return w;
  }
  // The width follows the text and the style the port gives it (font, face,
  // size, the engine's ratio) under the fonts active now.
  const UnicodeTextStyle st = StyleOfPort(port);
  const uint32_t generation = FontCacheGeneration();
  const char* octets = text + offset;
  LargeurCourte* k = nullptr;
  // Only texts of at most 8 bytes are cached.
  if (length <= static_cast<int32_t>(sizeof k->octets)) {
    // For font 3, size 12, face 0 and the text "a" (97): 3·31 + 12·7 = 177, then 177·33 + 97 =
    // 5938, and 5938 % 64 picks slot 50.
    uint32_t h = static_cast<uint32_t>(port->txFont) * 31u + static_cast<uint32_t>(port->txSize) * 7u +
                 static_cast<uint32_t>(port->txFace);
    for (int32_t i = 0; i < length; i++) h = h * 33u + static_cast<uint8_t>(octets[i]);
    k = &etatUnite().largeursCourtes[h % kLargeursCourtes];
    // A hit needs every field to match, including the float ratio compared exactly.
    if (k->generation == generation && k->font == port->txFont && k->size == port->txSize && k->face == port->txFace &&
        k->ratio == st.ratio && k->longueur == length && std::memcmp(k->octets, octets, size_t(length)) == 0)
      return k->largeur;
  }
  std::vector<UniChar>& u = Units();
  if (!PrepareTexteUTF(text, offset, length, IsMusicFont(port->txFont), u)) return 0;
  const int16_t w = Trunc16(CoreTextWidthUnicode(port, u.data(), static_cast<int32_t>(u.size() * 2)));
  // A failed conversion returns 0 above without touching the slot; a generation of 0 is never
  // stored.
  if (k && generation != 0) {
    k->generation = generation;
    k->font = port->txFont;
    k->size = port->txSize;
    k->face = port->txFace;
    k->ratio = st.ratio;
    k->longueur = static_cast<uint8_t>(length);
    std::memcpy(k->octets, octets, size_t(length));
    k->largeur = w;
  }
  return w;
}

bool UTFMeasureText(CGrafPtr port, const char* text, int32_t offset, int32_t length, UTFTextMeasure& out) {
  // pen and cut are cleared first, so they are empty whenever this returns false.
  out.pen.clear();
  out.cut.clear();
  if (!port) GetPort(&port);
  if (!port || !text || length <= 0 || offset < 0 || !IsUnicodeApplication()) return false;
  std::vector<UniChar>& u = out.units;
  if (!PrepareTexteUTF(text, offset, length, IsMusicFont(port->txFont), u)) return false;
  out.scale = UnicodeTextMeasure(u.data(), u.size(), StyleOfPort(port), out.penAtUnit, out.cutAtUnit);
  // Each unit comes from one character of the bytes, as the conversion reads them.
  out.pen.assign(static_cast<size_t>(length) + 1, std::nan(""));
  out.cut.assign(static_cast<size_t>(length) + 1, 0.0f);
  const uint8_t* s = reinterpret_cast<const uint8_t*>(text + offset);
  int32_t at = 0;
  size_t k = 0;
  // UTFCharToUnicode reports the bytes the character at "at" uses. For "é" (C3 A9), unit 0 lands
  // on byte 0, at moves to 2, and pen[1] stays NaN.
  while (at < length && k < u.size()) {
    out.pen[static_cast<size_t>(at)] = out.penAtUnit[k];
    out.cut[static_cast<size_t>(at)] = out.cutAtUnit[k];
    k++;
    int32_t used = UTFCharToUnicode(s + at, nullptr, length - at);
    if (used <= 0) break;
    at += used;
  }
  // If the bytes and the units do not pair up exactly, the measure is discarded.
  if (at != length || k != u.size()) {
    out.pen.clear();
    out.cut.clear();
    return false;
  }
  out.pen[static_cast<size_t>(length)] = out.penAtUnit[k];
  // A place inside a character or a cluster is where it ends: a cluster
  // counts whole in the stretch that holds its first byte, and a stretch
  // never splits one.
  for (size_t i = static_cast<size_t>(length); i-- > 0;) {
    if (std::isnan(out.pen[i])) {
      out.pen[i] = out.pen[i + 1];
      out.cut[i] = out.cut[i + 1];
    }
  }
  return true;
}

int16_t UTFMeasuredWidth(double penFrom, double penTo, float cutTo, float scale) {
  // With penFrom 10, penTo 40, cutTo 1.5 and scale 1, the width is 28.5, truncated to 28.
  return Trunc16(static_cast<float>(penTo - cutTo - penFrom) * scale);
}

int16_t UTFMeasuredWidth(const UTFTextMeasure& m, int32_t from, int32_t to) {
  // pen has length + 1 entries, so to may be at most length; an empty or reversed range gives 0.
  if (from < 0 || from >= to || static_cast<size_t>(to) >= m.pen.size()) return 0;
  const size_t a = static_cast<size_t>(from), b = static_cast<size_t>(to);
  return UTFMeasuredWidth(m.pen[a], m.pen[b], m.cut[b], m.scale);
}

void UTFDrawText(CGrafPtr port, const char* text, int32_t offset, int32_t length, int16_t angle) {
  if (!port) GetPort(&port);
  if (!port || !text || length <= 0 || offset < 0) return;
  CGrafPtr saved = nullptr;
  GetPort(&saved);
  SetPort(port);
  if (port->picSave) {
    int32_t n = 0;
    EncodedStr b = Texte8Bits(text, offset, length, &n);
    if (b) {
      int16_t count = static_cast<int16_t>(std::min<int32_t>(n, 32767));
      // When the 8-bit conversion reproduces the UTF-8 bytes exactly (pure ASCII, for instance)
      // and there is no angle, plain 8-bit text is recorded with no comments.
      if (angle == 0 && n == length && memcmp(b, text + offset, static_cast<size_t>(n)) == 0) {
        DrawText(b, 0, count);
      } else {
        // The Unicode text and its angle go first, as comments; the 8-bit text
        // follows for readers that know nothing of them.
        auto& payload = etatUnite().payload;
        // The comments must precede the 8-bit text, because replay keeps the comment's text and
        // draws it at the next text call. If the UTF-16 conversion fails, that comment carries
        // zero units.
        FabriqueCommentaireUTF(text + offset, length, angle, payload);
        Enregistre(port, kCommentUnicodeText, payload);
        int32_t units = 0;
        EncodedStr u16 = UTFTextToUnicode(text, offset, length, &units);
        FabriqueCommentaireUTF16(reinterpret_cast<const UniChar*>(u16), u16 ? units : 0, angle, payload);
        DisposeEncodedStr(u16);
        Enregistre(port, kCommentUnicodeText16, payload);
        // The 8-bit drawing's advance is undone and replaced by the Unicode width along the angle:
        // w = 100 at angle 90 gives Move(0, -100).
        Point pen = port->pnLoc;
        DrawText(b, 0, count);
        port->pnLoc = pen;
        int32_t w = UTFTextWidth(port, text, offset, length);
        if (angle == 0) {
          Move(static_cast<int16_t>(w), 0);
        } else {
          double a = angle * M_PI / 180.0;
          Move(static_cast<int16_t>(std::trunc(w * std::cos(a))), static_cast<int16_t>(std::trunc(-w * std::sin(a))));
        }
      }
      DisposeEncodedStr(b);
    }
  } else if (IsUnicodeApplication()) {
    std::vector<UniChar>& u = Units();
    if (PrepareTexteUTF(text, offset, length, IsMusicFont(port->txFont), u))
      CoreTextDrawUnicode(port, u.data(), static_cast<int32_t>(u.size() * 2), 1.0f, angle);
  } else {
    int32_t n = 0;
    EncodedStr b = Texte8Bits(text, offset, length, &n);
    if (b) DrawText(b, 0, static_cast<int16_t>(std::min<int32_t>(n, 32767)));
    DisposeEncodedStr(b);
  }
  // The caller's port is restored on every branch.
  SetPort(saved);
}

// ---- picture replay ---------------------------------------------------------

namespace {
Rect GRectPictSrc;

// With no pending text, this only resets the length.
void LibereTexteUTF() {
  auto& etatU = etatUnite();
  if (etatU.hUTF) DisposeHandle(etatU.hUTF);
  etatU.hUTF = nullptr;
  etatU.sizeUTF = 0;
}

bool Enregistrement() {
  CGrafPtr port = nullptr;
  GetPort(&port);
  return port && port->picSave;
}
}  // namespace

void CommentUTFPictElement(int16_t kind, int16_t dataSize, Handle dataHandle) {
  auto& etatU = etatUnite();
  // While recording, each comment passes unchanged to the saved procedure.
  if (Enregistrement()) {
    etatU.stdProcs.commentProc(kind, dataSize, dataHandle);
    return;
  }
  // Any other kind, including the UTF-16 comment, stops here and never reaches the saved
  // procedure.
  if (kind != kCommentUnicodeText || !dataHandle || !*dataHandle) return;
  const int32_t size = int32_t(QDCommentLength(dataSize, dataHandle));
  int16_t angle = 0;
  const uint8_t* text = nullptr;
  int32_t length = 0;
  // If parsing fails, any previously pending text stays in place.
  if (!LitCommentaireUTF(reinterpret_cast<const uint8_t*>(*dataHandle), size, &angle, &text, &length)) return;
  // A new comment replaces pending text that was never drawn.
  LibereTexteUTF();
  etatU.hUTF = NewHandle(length);
  if (!etatU.hUTF) return;
  if (length) memcpy(*etatU.hUTF, text, static_cast<size_t>(length));
  etatU.sizeUTF = length;
  etatU.angleUTF = angle;
}

void TextUTFPictElement(int16_t byteCount, const void* textBuf, Point numer, Point denom) {
  auto& etatU = etatUnite();
  CGrafPtr port = nullptr;
  GetPort(&port);
  // Drawing is intercepted only outside recording, with text pending, in a Unicode application and
  // with positive scale factors; otherwise the saved procedure draws the 8-bit text.
  if (port && !port->picSave && etatU.hUTF && IsUnicodeApplication() && numer.v > 0 && denom.v > 0 && numer.h > 0 &&
      denom.h > 0) {
    // Horizontal scale over vertical: numer (h 3, v 2) and denom (1, 1) give a ratio of 1.5 and
    // turn size 12 into 24.
    float ratio = (static_cast<float>(numer.h) * denom.v) / (static_cast<float>(denom.h) * numer.v);
    CoreTextSetFontRatio(ratio);
    AtsuSetFontRatio(ratio);
    int16_t saved = port->txSize;
    int32_t s = saved == 0 ? 12 : saved;
    TextSize(static_cast<int16_t>(std::clamp<int32_t>(s * numer.v / denom.v, 1, 32767)));
    // The stored UTF-8 text is drawn and textBuf is ignored. It is then freed, so a later 8-bit
    // text with no comment goes to the saved procedure; size and ratios are restored.
    UTFDrawText(port, *etatU.hUTF, 0, etatU.sizeUTF, etatU.angleUTF);
    LibereTexteUTF();
    TextSize(saved);
    CoreTextSetFontRatio(1.0f);
    AtsuSetFontRatio(1.0f);
    return;
  }
  etatU.stdProcs.textProc(byteCount, textBuf, numer, denom);
}

void LinePictElement(Point newPt) {
  CGrafPtr port = nullptr;
  GetPort(&port);
  // Only vertical lines drawn outside recording are intercepted.
  if (!port || port->picSave || newPt.h != port->pnLoc.h) {
    etatUnite().stdProcs.lineProc(newPt);
    return;
  }
  // A vertical line, painted as a black rectangle the pen's width wide.
  int16_t w = std::max<int16_t>(port->pnSize.h, 1);
  Rect r{std::min(port->pnLoc.v, newPt.v), port->pnLoc.h, std::max(port->pnLoc.v, newPt.v),
         static_cast<int16_t>(std::min(32767, port->pnLoc.h + w))};
  RGBColor saved = port->rgbFgColor;
  // The foreground colour is changed only for the paint and restored; the pen then ends where a
  // line would leave it.
  ForeColor(33);
  PaintRect(&r);
  RGBForeColor(&saved);
  port->pnLoc = newPt;
}

// Returns the port's own procedures, which may be null, for FinRejouePictureUTF to reinstall;
// myProcs stays installed on the port until then.
CQDProcsPtr DebutRejouePictureUTF(uint8_t linesAsRects, const Rect* frame) {
  auto& etatU = etatUnite();
  CGrafPtr port = nullptr;
  GetPort(&port);
  if (!port) return nullptr;
  CQDProcsPtr own = GetPortGrafProcs(port);
  if (own) {
    etatU.stdProcs = *own;
  } else {
    SetStdCProcs(&etatU.stdProcs);
  }
  etatU.myProcs = etatU.stdProcs;
  etatU.myProcs.commentProc = CommentUTFPictElement;
  etatU.myProcs.textProc = TextUTFPictElement;
  if (linesAsRects) etatU.myProcs.lineProc = LinePictElement;
  if (frame) GRectPictSrc = *frame;
  SetPortGrafProcs(port, &etatU.myProcs);
  return own;
}

void FinRejouePictureUTF(CQDProcsPtr portProcs) {
  // Pending text is dropped first, so it cannot carry into a later replay.
  LibereTexteUTF();
  CGrafPtr port = nullptr;
  GetPort(&port);
  if (port) SetPortGrafProcs(port, portProcs);
}

void DrawUTFPicture(Handle picture, const Rect* dst, uint8_t linesAsRects) {
  // Without a picture, with an empty handle or without dst, nothing is drawn and no procedures are
  // installed.
  if (!picture || !*picture || !dst) return;
  Rect frame;
  CarboniseGetPicFrame(picture, &frame);
  CQDProcsPtr own = DebutRejouePictureUTF(linesAsRects, &frame);
  // Through the port layer, so that the picture's Bezier paths are honoured too.
  RozoDrawPicture(picture, dst);
  FinRejouePictureUTF(own);
}
