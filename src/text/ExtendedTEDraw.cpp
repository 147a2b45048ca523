// Drawing of the styled text-edit record (run by run, right-to-left
// stretches reversed, each line's band erased first), the selection and the
// caret, points of offsets and offsets of points, scrolling.
#include <chrono>
#include <cmath>
#include <vector>

#include "platform/Memory.h"
#include "system/PortLayer.h"
#include "system/Strings.h"
#include "text/ExtendedTE.h"
#include "text/TextEncodings.h"

namespace {

// Converts the steady clock's milliseconds to sixtieths of a second, kept in 32 bits and wrapping
// there: 1000 ms gives 60 ticks.
uint32_t SteadyTicks() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() * 60 / 1000);
}

// A line terminator is a CR (13) or an LF (10) byte.
bool IsEnd(uint8_t b) { return b == 13 || b == 10; }

Rect MakeRect(double left, double top, double right, double bottom) {
  Rect r;
  r.left = Sature16(left);
  r.top = Sature16(top);
  r.right = Sature16(right);
  r.bottom = Sature16(bottom);
  return r;
}

// True only when the text is not empty and its last byte is CR or LF.
bool EndsWithBreak(ExtendedTE te) {
  int32_t len = (*te)->teLength;
  return len > 0 && IsEnd(static_cast<uint8_t>((*(*te)->hText)[len - 1]));
}

// Returns the style record's per-line height array, with its entry count taken from the handle
// size. Gives null with a count of 0 when there is no style handle or no height list.
const ExtendedLineHeight* Heights(ExtendedTE te, int32_t* count) {
  ExtendedStylHandle sh = (*te)->styleHandle;
  *count = 0;
  if (!sh || !(*sh)->lineHeights) return nullptr;
  *count = static_cast<int32_t>(GetHandleSize((*sh)->lineHeights) / (int64_t)sizeof(ExtendedLineHeight));
  return reinterpret_cast<const ExtendedLineHeight*>(*(*sh)->lineHeights);
}

// Height and ascent of one line as drawn.
void LineMetrics(ExtendedTE te, int32_t line, float* height, float* ascent) {
  // Unstyled text gives every line the record's lineHeight and fontAscent. For styled text, a line
  // with no height entry takes the first style's values, or 0 when there are no styles. Otherwise
  // the stored height counts by its magnitude, so a negative entry measures like a positive one,
  // and the style scale is applied.
  ExtendedStylHandle sh = (*te)->styleHandle;
  if (!sh) {
    *height = static_cast<float>((*te)->lineHeight);
    *ascent = (*te)->fontAscent;
    return;
  }
  int32_t count;
  const ExtendedLineHeight* h = Heights(te, &count);
  if (line < 0 || line >= count) {
    *height = (*sh)->nStyles > 0 ? ExtendedStyles(sh)[0].lineHeight : 0.0f;
    *ascent = (*sh)->nStyles > 0 ? ExtendedStyles(sh)[0].ascent : 0.0f;
    return;
  }
  *height = static_cast<float>(std::abs(h[line].height)) * (*sh)->scale;
  *ascent = static_cast<float>(h[line].ascent) * (*sh)->scale;
}

float LineHeightOf(ExtendedTE te, int32_t line) {
  float h, a;
  LineMetrics(te, line, &h, &a);
  return h;
}

// The line a point of offset is drawn on.
int32_t PointLine(ExtendedTE te, int32_t offset) {
  // Needs the line-start table to hold nLines + 1 entries, the last one being the text's end.
  const ExtendedTERec& r = **te;
  int32_t n = r.nLines;
  if (n <= 0) return 0;
  const int32_t* starts = ExtendedLineStarts(te);
  // The first line whose end is at or after the offset.
  int32_t lo = 0, hi = n - 1;
  while (lo < hi) {
    int32_t mid = lo + (hi - lo) / 2;
    if (starts[mid + 1] >= offset) hi = mid;
    else lo = mid + 1;
  }
  int32_t line = lo;
  if (offset == starts[line + 1]) {
    const uint8_t* s = reinterpret_cast<const uint8_t*>(*r.hText);
    bool next;
    if (!r.styleHandle) next = offset > 0 && s[offset - 1] == 13;
    else next = offset < r.teLength || EndsWithBreak(te);
    if (next) line++;
  }
  return line;
}

float HeightAbove(ExtendedTE te, int32_t line) { return line > 0 ? ExtendedTEGetHeight(0, line - 1, te) : 0.0f; }

// Fills the band through the record's erase slots at the erase alpha, then puts the background
// alpha back to 1. When the record is rotated, the band is turned into a rotated region, which is
// disposed of after the fill.
void EraseBand(ExtendedTE te, const Rect* band) {
  ExtendedTERec& r = **te;
  RGBColor c = r.eraseColor;
  uint32_t refCon = r.eraseRefCon;
  r.setAlphaBackground(r.eraseAlpha);
  if ((*te)->angle != 0) {
    RgnHandle rgn = ExtendedRotateGetRgnFromRect(te, band);
    (*te)->eraseColorRgn(refCon, rgn, &c);
    DisposeRgn(rgn);
  } else {
    (*te)->eraseColorRect(refCon, band, &c);
  }
  (*te)->setAlphaBackground(1.0f);
}

// A byte range [start, end) of one line lying inside a single style run, with one writing
// direction.
struct Piece {
  int32_t start, end, run;
  bool rtl;
};

// Cuts a line's bytes into pieces that never cross a run boundary, a new
// piece starting where the writing direction changes.
void CutPieces(ExtendedTE te, int32_t a, int32_t b, std::vector<Piece>& out) {
  // Reads the style handle without a null check, so it is called only on the styled path.
  out.clear();
  ExtendedStylHandle sh = (*te)->styleHandle;
  const uint8_t* s = reinterpret_cast<const uint8_t*>(*(*te)->hText);
  bool utf = (*te)->charMode == 4;
  int32_t run = Extended_NumRun(a, sh);
  bool dir = false;
  int32_t p = a;
  while (p < b) {
    int32_t next;
    bool rtl = dir;
    // In UTF mode (charMode 4), a multibyte character is decoded and its direction looked up. A
    // sequence that fails to decode still advances one byte, so the loop always ends.
    if (utf && s[p] >= 0x80) {
      UniChar ch = 0;
      int32_t n = UTFCharToUnicode(s + p, &ch, b - p);
      if (n <= 0) n = 1;
      next = p + n;
      rtl = UniCharRLType(ch) != 0;
    } else {
      next = p + 1;
      // A byte below 0x80 is left-to-right, except that a space keeps the direction before it. So
      // "ab" followed by R1, a space and R2 (R1 and R2 being right-to-left) cuts into "ab" and "R1
      // R2": the space stays inside the right-to-left piece.
      rtl = s[p] == ' ' ? dir : false;
    }
    if (next > b) next = b;
    while (run >= 0 && run + 1 < (*sh)->nRuns && ExtendedRuns(sh)[run + 1].start <= p) run++;
    // A new piece starts whenever the run or the direction changes; otherwise the last piece is
    // extended.
    if (out.empty() || out.back().run != run || out.back().rtl != rtl) {
      out.push_back(Piece{p, next, run, rtl});
    } else {
      out.back().end = next;
    }
    dir = rtl;
    p = next;
  }
}

// Draws one piece in its run's style; false when the DrawText slot ends the line.
bool DrawPiece(ExtendedTE te, int32_t line, const Piece& pc) {
  ExtendedStylHandle sh = (*te)->styleHandle;
  // The port's font, size, face and colour are set only when the run and its style index are
  // valid; otherwise the piece is drawn with whatever state the port already holds. The size is
  // truncated to a whole number, 0 becomes 12, and the result is multiplied by the scale; the face
  // keeps its low 7 bits.
  if (pc.run >= 0 && pc.run < (*sh)->nRuns && ExtendedRuns(sh)[pc.run].style < (*sh)->nStyles) {
    ExtendedStyle e = ExtendedStyles(sh)[ExtendedRuns(sh)[pc.run].style];
    float size = static_cast<float>(static_cast<int32_t>(e.size));
    if (size == 0) size = 12;
    (*te)->textFont(static_cast<int16_t>(e.font));
    (*te)->textSize(size * (*sh)->scale);
    (*te)->textFace(static_cast<uint8_t>(e.face & 0x7F));
    (*te)->textColor(&e.color);
  }
  return (*te)->drawText(te, line, *(*te)->hText + pc.start, pc.end - pc.start) != 0;
}

void MovePen(ExtendedTE te, float h, float v) {
  if ((*te)->angle != 0) {
    // The rotation transform takes a Point, which is built here with v first and h second, both
    // saturated to 16 bits.
    Point in{Sature16(v), Sature16(h)}, out;
    ExtendedRotateTransformPoint(te, &in, &out);
    (*te)->moveTo(out.h, out.v);
  } else {
    (*te)->moveTo(h, v);
  }
}

// Steps 6 and 7 of a pass: the view below the text, and the band a shorter
// text left behind.
void EraseBelow(ExtendedTE te, bool lastLineReached, float y, float oldHeight, float newHeight) {
  // Erases two bands. The first runs from the bottom of the last drawn line to the view's bottom,
  // and only when the pass reached the text's last line. The second covers what a shorter text
  // left behind: with top 0, old height 100, new height 60 and view bottom 80, it erases the band
  // from 60 to 100.
  const ExtendedTERec& r = **te;
  if (!r.eraseBackground) return;
  Rect view = r.viewRect;
  if (lastLineReached && y < view.bottom) {
    Rect band = MakeRect(view.left, y, view.right, view.bottom);
    EraseBand(te, &band);
  }
  float top = static_cast<float>((*te)->destRect.top);
  if (newHeight < oldHeight && top + newHeight < view.bottom) {
    Rect band = MakeRect(view.left, top + newHeight, view.right, top + oldHeight);
    if (!EmptyRect(&band)) EraseBand(te, &band);
  }
}

bool ClipMeetsView(ExtendedTE te) {
  Rect clip, sect;
  // When the port clip does not meet the view, the drawing passes return at once and draw nothing.
  CarboniseGetPortClipRect((*te)->port, &clip);
  return SectRect(&clip, &(*te)->viewRect, &sect);
}

}  // namespace

// The tick source used by ExtendedTEIdle for caret blinking; it can be replaced, and defaults to
// SteadyTicks.
uint32_t (*ExtendedTETickCount)() = SteadyTicks;

// Only centred and flush-right justification shift a line. The width comes from
// ExtendedTailleTexte, which leaves out trailing CR and LF. A line past the table is measured by
// the lineIndent slot, if there is one. With a box of 200 and a width of 50, the shift is 75 when
// centred and 150 when flush right; a line wider than the box gets 0.
int32_t Extended_JustOffset(ExtendedTE te, int32_t line) {
  int16_t just = (*te)->just;
  if (just != teCenter && just != teFlushRight) return 0;
  int32_t box = (*te)->destRect.right - (*te)->destRect.left;
  int32_t w = 0;
  if (line >= 0 && line < (*te)->nLines) {
    const int32_t* starts = ExtendedLineStarts(te);
    w = ExtendedTailleTexte(te, line, starts[line], starts[line + 1] - starts[line], 0);
  } else if ((*te)->lineIndent) {
    w = (*te)->lineIndent(te, line, (*te)->teLength);
  }
  if (w > box) return 0;
  return just == teCenter ? (box - w) / 2 : box - w;
}

// ---- drawing passes ------------------------------------------------------------

void Extended_affiche_texteExt(ExtendedTE te, int32_t from, int32_t to, float oldHeight, float newHeight) {
  if (!ClipMeetsView(te)) return;
  int32_t first = ExtendedNumLigne(from, te);
  int32_t last = ExtendedNumLigne(to, te);
  RgnHandle savedClip = nullptr;
  // With noClip set, no clip is added and drawing is not stopped at the view's bottom; otherwise
  // the view is clipped and ends the pass.
  double limit = 999999;
  if (!(*te)->noClip) {
    Rect view = (*te)->viewRect;
    savedClip = AddRectAuClip(&view);
    limit = view.bottom;
  }
  // The first line's top is destRect.top plus the heights of all the lines before it.
  float y = static_cast<float>((*te)->destRect.top) + HeightAbove(te, first);
  int32_t L = first;
  if ((*te)->teLength != 0 && y <= limit) {
    std::vector<Piece> pieces;
    for (; L <= last && L < (*te)->nLines; L++) {
      float lh, asc;
      LineMetrics(te, L, &lh, &asc);
      float bottom = y + lh;
      // Lines that end above the view are not drawn, but y still moves past them.
      if (bottom >= (*te)->viewRect.top) {
        if ((*te)->eraseBackground) {
          // The erased band reaches one pixel below the line.
          Rect band = MakeRect((*te)->viewRect.left, y, (*te)->viewRect.right, bottom + 1.0f);
          EraseBand(te, &band);
        }
        const int32_t* starts = ExtendedLineStarts(te);
        int32_t a = starts[L], b = starts[L + 1];
        // The pen starts at destRect.left, plus the justification shift, plus the lineIndent
        // slot's value, on the line's baseline at y + ascent.
        float h = static_cast<float>((*te)->destRect.left + Extended_JustOffset(te, L));
        if ((*te)->lineIndent) h += static_cast<float>((*te)->lineIndent(te, L, a));
        MovePen(te, h, y + asc);
        const uint8_t* s = reinterpret_cast<const uint8_t*>(*(*te)->hText);
        while (b > a && IsEnd(s[b - 1])) b--;
        CutPieces(te, a, b, pieces);
        size_t n = pieces.size();
        // Left-to-right pieces are drawn in order. A stretch of consecutive right-to-left pieces
        // is drawn from its last piece to its first, so pieces [L0, R1, R2, L3] are drawn L0, R2,
        // R1, L3, each from where the pen stopped.
        for (size_t i = 0; i < n;) {
          if (!pieces[i].rtl) {
            if (!DrawPiece(te, L, pieces[i])) break;
            i++;
            continue;
          }
          size_t j = i;
          while (j + 1 < n && pieces[j + 1].rtl) j++;
          bool go = true;
          for (size_t k = j + 1; k-- > i;) {
            if (!DrawPiece(te, L, pieces[k])) {
              go = false;
              break;
            }
          }
          // A false result from the draw slot ends only this line's pieces; y still advances, and
          // the next line is drawn.
          if (!go) break;
          i = j + 1;
        }
      }
      y = bottom;
      // The pass stops after the requested last line, or once a line's bottom passes the limit.
      if (y > limit || L == last) {
        L++;
        break;
      }
    }
  }
  // Whether the last line was reached is judged from the requested range, not from where the loop
  // stopped.
  bool lastReached = last >= (*te)->nLines - 1;
  EraseBelow(te, lastReached, y, oldHeight, newHeight);
  if (savedClip) RestaureClip(savedClip);
}

// The unstyled pass always clips to the view, whatever noClip holds. It sets the port's text state
// once from the record's tx fields and steps down by the fixed lineHeight.
void Extended_affiche_texte_std(ExtendedTE te, int32_t from, int32_t to, float oldHeight, float newHeight) {
  if (!ClipMeetsView(te)) return;
  Rect view = (*te)->viewRect;
  RgnHandle savedClip = AddRectAuClip(&view);
  {
    ExtendedTERec& r = **te;
    r.textFont(static_cast<int16_t>(r.txFont));
    r.textFace(r.txFace);
    r.textMode(static_cast<int16_t>(r.txMode));
    r.textSize(r.txSize);
    RGBColor c = r.txColor;
    r.textColor(&c);
  }
  int32_t first = ExtendedNumLigne(from, te);
  int32_t last = ExtendedNumLigne(to, te);
  const float lh = static_cast<float>((*te)->lineHeight);
  const float top = static_cast<float>((*te)->destRect.top);
  // Skips the whole lines hidden above the view. With top -45, view.top 0 and lineHeight 12, 45 /
  // 12 = 3.75 gives 3; first is raised to 3 if it was lower, and y starts at -45 + 36 = -9.
  if (lh > 0 && view.top > top) {
    int32_t hidden = static_cast<int32_t>((view.top - top) / lh);
    if (hidden > first) first = hidden;
  }
  float y = top + static_cast<float>(first) * lh;
  for (int32_t L = first; L <= last && L < (*te)->nLines && y <= view.bottom; L++) {
    if ((*te)->eraseBackground) {
      Rect band = MakeRect(view.left, y, view.right, y + lh);
      ExtendedTERec& r = **te;
      RGBColor c = r.eraseColor;
      r.setAlphaBackground(r.eraseAlpha);
      (*te)->eraseColorRect(r.eraseRefCon, &band, &c);
      (*te)->setAlphaBackground(1.0f);
    }
    int32_t length = 0, x = 0;
    // Gives the line's length and its justification shift x.
    Extended_calc_param_ligne(te, L, &length, &x);
    (*te)->moveTo(static_cast<float>((*te)->destRect.left + x), y + (*te)->fontAscent);
    int32_t a = ExtendedLineStarts(te)[L];
    const uint8_t* s = reinterpret_cast<const uint8_t*>(*(*te)->hText);
    while (length > 0 && IsEnd(s[a + length - 1])) length--;
    if (length > 0) (*te)->drawText(te, L, *(*te)->hText + a, length);
    y += lh;
  }
  EraseBelow(te, last >= (*te)->nLines - 1, y, oldHeight, newHeight);
  RestaureClip(savedClip);
}

void Extended_affiche_texte(ExtendedTE te, int32_t from, int32_t to, float oldHeight, float newHeight) {
  if (!te) return;
  CGrafPtr saved;
  GetPort(&saved);
  SetPort((*te)->port);
  // A record with no port restores the saved port and draws nothing.
  if (!(*te)->port) {
    SetPort(saved);
    return;
  }
  // Saves the colours and the port's font, size, mode, face and space extra. After drawing and the
  // afterDraw slot, each text setting is put back only when it changed; both colours are always
  // restored.
  RGBColor fore, back;
  GetForeColor(&fore);
  GetBackColor(&back);
  CGrafPtr port = (*te)->port;
  int16_t font = GetPortTextFont(port), size = GetPortTextSize(port), mode = GetPortTextMode(port);
  uint8_t face = GetPortTextFace(port);
  Fixed extra = GetPortSpExtra(port);
  if ((*te)->styleHandle) Extended_affiche_texteExt(te, from, to, oldHeight, newHeight);
  else Extended_affiche_texte_std(te, from, to, oldHeight, newHeight);
  if ((*te)->afterDraw) (*te)->afterDraw(te, from, to, oldHeight, newHeight);
  if (GetPortTextFont(port) != font) TextFont(font);
  if (GetPortTextSize(port) != size) TextSize(size);
  if (GetPortTextFace(port) != face) TextFace(face);
  if (GetPortTextMode(port) != mode) TextMode(mode);
  if (GetPortSpExtra(port) != extra) SpaceExtra(extra);
  RGBForeColor(&fore);
  RGBBackColor(&back);
  SetPort(saved);
}

void ExtendedTEDoText(ExtendedTE te, int32_t from, int32_t to, float oldHeight) {
  // Does nothing while drawLock is set.
  if (!te || (*te)->drawLock) return;
  bool wasActive = (*te)->active != 0;
  // While drawing, active is cleared. A selection is then redrawn in its inactive look, and an
  // empty selection has its caret hidden.
  if (wasActive) {
    (*te)->active = 0;
    if ((*te)->selStart != (*te)->selEnd) ExtendedRetraceAireSelectTexte(te);
    else ExtendedAfficheCurseur(te, 0);
  }
  // Clamps from and to into 0..teLength - 1; empty text gives -1, which is clamped to 0.
  int32_t maxOff = (*te)->teLength - 1;
  if (from > maxOff) from = maxOff;
  if (to > maxOff) to = maxOff;
  if (from < 0) from = 0;
  if (to < 0) to = 0;
  // For unstyled text, the full height counts the empty line after a final CR or LF, because
  // ExtendedTEGetHeight keeps hi = nLines only in that case.
  float newHeight = (*te)->nLines > 0 ? ExtendedTEGetHeight(0, (*te)->nLines, te) : 0.0f;
  Extended_affiche_texte(te, from, to, oldHeight, newHeight);
  // Afterwards the selection is redrawn in its active look, or the caret point is recomputed; the
  // caret itself is left hidden here.
  if (wasActive) {
    (*te)->active = 1;
    if ((*te)->selStart != (*te)->selEnd) {
      ExtendedRetraceAireSelectTexte(te);
    } else {
      ExtendedLongPoint p;
      ExtendedTEGetPoint((*te)->selStart, te, &p);
      (*te)->selPoint = p;
    }
  }
}

// ---- points and offsets --------------------------------------------------------

void ExtendedTEGetPoint(int32_t offset, ExtendedTE te, ExtendedLongPoint* out) {
  const ExtendedTERec& r0 = **te;
  // An empty line table with an offset past 5000 skips measuring. It returns a fixed point built
  // from 32000 and the first style's line height, or the record's lineHeight when there is no
  // style.
  if (r0.nLines == 0 && offset > 5000) {
    ExtendedStylHandle sh = r0.styleHandle;
    float h = (sh && (*sh)->nStyles > 0) ? ExtendedStyles(sh)[0].lineHeight : static_cast<float>(r0.lineHeight);
    *out = {32000, static_cast<int32_t>(h)};
    return;
  }
  if (offset < 0) offset = 0;
  if (offset > r0.teLength) offset = r0.teLength;
  int32_t line = PointLine(te, offset);
  const ExtendedTERec& r = **te;
  float v;
  // v is the bottom of the offset's line: (line + 1) times lineHeight unstyled, or the inclusive
  // sum of heights 0..line styled.
  if (!r.styleHandle) v = static_cast<float>(line + 1) * static_cast<float>(r.lineHeight);
  else v = ExtendedTEGetHeight(0, line, te);
  out->v = static_cast<int32_t>(static_cast<float>(r.destRect.top) + v);
  int32_t x = 0;
  int32_t box = r.destRect.right - r.destRect.left;
  // Inside the table, x is the justification shift plus the width from the line's start to the
  // offset. Because that width leaves out trailing terminators, an offset just after a CR gets the
  // same x as one just before it. A line past the table gets only the justification shift.
  if (line < r.nLines) {
    int32_t ls = ExtendedLineStarts(te)[line];
    if (!r.styleHandle) {
      int32_t length = 0, jx = 0;
      Extended_calc_param_ligne(te, line, &length, &jx);
      x = jx + ExtendedTailleTexte(te, line, ls, offset - ls, 1);
    } else {
      x = Extended_JustOffset(te, line) + ExtendedTailleTexte(te, line, ls, offset - ls, 1);
    }
  } else if (r.styleHandle) {
    x = Extended_JustOffset(te, line);
  } else {
    int32_t length = 0, jx = 0;
    Extended_calc_param_ligne(te, line, &length, &jx);
    x = jx;
  }
  // x is capped at the destination box's width.
  if (x > box) x = box;
  out->h = (*te)->destRect.left + x;
}

int32_t ExtendedTEGetOffset(int32_t point, ExtendedTE te) {
  // The point arrives packed, with v in the low 16 bits and h in the high 16 bits, as
  // ExtendedTEClikLoop packs it.
  const int16_t pv = static_cast<int16_t>(point & 0xFFFF);
  const int16_t ph = static_cast<int16_t>((static_cast<uint32_t>(point) >> 16) & 0xFFFF);
  if ((*te)->teLength == 0 || (*te)->nLines == 0) return 0;
  float dy = static_cast<float>(pv) - static_cast<float>((*te)->destRect.top);
  if (dy < 0) return 0;
  int32_t n = (*te)->nLines;
  float sum = 0;
  int32_t line = -1;
  for (int32_t i = 0; i < n; i++) {
    sum += LineHeightOf(te, i);
    if (sum > dy) {
      line = i;
      break;
    }
  }
  if (line < 0) return (*te)->teLength;
  int32_t x = ph - (*te)->destRect.left - Extended_JustOffset(te, line);
  if (x < 0) x = 0;
  const int32_t* starts = ExtendedLineStarts(te);
  const int32_t ls = starts[line], le = starts[line + 1];
  int32_t lt = le;
  {
    const uint8_t* s = reinterpret_cast<const uint8_t*>(*(*te)->hText);
    while (lt > ls && IsEnd(s[lt - 1])) lt--;
  }
  // A click right of a paragraph's last line falls before its terminator.
  auto width = [&](int32_t o) { return o <= ls ? 0 : ExtendedTailleTexte(te, line, ls, o - ls, 1); };
  // Any x at or beyond the width of the line without its terminators gives the offset before the
  // terminators.
  if (width(lt) <= x) return lt;
  bool utf = (*te)->charMode == 4;
  const char* text = *(*te)->hText;
  auto nextChar = [&](int32_t o) { return utf ? UTFNextChar(text, o, (*te)->teLength) : o + 1; };
  // Bisects while keeping width(lo) <= x < width(hi). In UTF mode, mid is moved back off
  // continuation bytes (10xxxxxx) to a character start. When mid reaches lo it is moved one
  // character on, and the loop ends once no character lies between lo and hi.
  int32_t lo = ls, hi = lt;  // width(lo) <= x < width(hi)
  while (true) {
    int32_t mid = lo + (hi - lo) / 2;
    if (utf) {
      const uint8_t* s = reinterpret_cast<const uint8_t*>(*(*te)->hText);
      while (mid > lo && (s[mid] & 0xC0) == 0x80) mid--;
    }
    if (mid <= lo) mid = nextChar(lo);
    if (mid >= hi) break;
    if (width(mid) <= x) lo = mid;
    else hi = mid;
  }
  int32_t nx = nextChar(lo);
  if (nx > hi) nx = hi;
  // Picks the nearer character boundary, with ties going to lo. For width(lo) = 20, width(nx) = 30
  // and x = 25, both distances are 5, so the result is lo.
  return (x - width(lo) <= width(nx) - x) ? lo : nx;
}

// ---- selection ----------------------------------------------------------------

RgnHandle ExtendedComputeSelectRgn(int32_t a, int32_t b, ExtendedTE te) {
  // Builds the region from up to three rectangles. The points are line bottoms, and hA and hB give
  // the line tops. The rectangles are the tail of the first line, a full-width band of the lines
  // between, and the head of the last line.
  RgnHandle rgn = NewRgn();
  int32_t lo = a < b ? a : b, hi = a < b ? b : a;
  ExtendedLongPoint pA, pB;
  ExtendedTEGetPoint(lo, te, &pA);
  ExtendedTEGetPoint(hi, te, &pB);
  // Vertical positions are clamped to ±30000 before they go into rectangles.
  auto clampV = [](int32_t v) { return v < -30000 ? -30000 : (v > 30000 ? 30000 : v); };
  pA.v = clampV(pA.v);
  pB.v = clampV(pB.v);
  const Rect view = (*te)->viewRect;
  int32_t len = (*te)->teLength;
  // A selection reaching the text's end extends to the view's right edge.
  if (hi >= len && hi != lo) pB.h = view.right;
  float hA = LineHeightOf(te, PointLine(te, lo < 0 ? 0 : (lo > len ? len : lo)));
  float hB = LineHeightOf(te, PointLine(te, hi < 0 ? 0 : (hi > len ? len : hi)));
  RgnHandle part = NewRgn();
  auto add = [&](double l, double t, double r, double bt) {
    Rect rc = MakeRect(l, t, r, bt);
    if (EmptyRect(&rc)) return;
    RectRgn(part, &rc);
    UnionRgn(rgn, part, rgn);
  };
  // t is the top of the middle band: the first line's bottom, or the view top when that line lies
  // above the view.
  double t = pA.v >= view.top ? pA.v : view.top;
  if (pA.v >= view.top) {
    bool oneLine = pA.v == pB.v;
    double right = oneLine ? (pB.h < view.right ? pB.h : view.right) : view.right;
    add(pA.h > view.left ? pA.h : view.left, pA.v - hA, right, pA.v);
    if (oneLine) {
      DisposeRgn(part);
      return rgn;
    }
  }
  // When the last line's top lies below the view, the middle band stops at the view's bottom and
  // no head rectangle is added. The add helper skips empty rectangles, so adjacent lines produce
  // no middle band.
  if (pB.v - hB <= view.bottom) {
    add(view.left, t, view.right, pB.v - hB);
    add(view.left, pB.v - hB, pB.h, pB.v);
  } else {
    add(view.left, t, view.right, view.bottom);
  }
  DisposeRgn(part);
  return rgn;
}

void ExtendedInvertSelectRgn(RgnHandle rgn, uint8_t inactive, ExtendedTE te) {
  if (!rgn || !te) return;
  PenState pen;
  GetPenState(&pen);
  // Three looks. With the hilite colour, the region is painted in blend mode, in grey when
  // inactive, and the foreground is left black. Without it, an active selection is inverted
  // against the erase colour as background. An inactive one is framed in patXor.
  if ((*te)->useHiliteColor) {
    RGBColor c = inactive ? RGBColor{40000, 40000, 40000} : (*te)->hiliteColor;
    RGBForeColor(&c);
    PenMode(blend);
    Pattern black;
    PenPat(GetQDGlobalsBlack(&black));
    PaintRgn(rgn);
    RGBColor k = {0, 0, 0};
    RGBForeColor(&k);
  } else if (!inactive) {
    RGBColor back;
    GetBackColor(&back);
    (*te)->setAlphaBackground((*te)->eraseAlpha);
    RGBColor e = (*te)->eraseColor;
    RGBBackColor(&e);
    InvertRgn(rgn);
    RGBBackColor(&back);
    (*te)->setAlphaBackground(1.0f);
  } else {
    PenMode(patXor);
    FrameRgn(rgn);
  }
  SetPenState(&pen);
}

void ExtendedInvertText(int32_t a, int32_t b, uint8_t inactive, ExtendedTE te) {
  // Does nothing for an empty range or while drawLock is set.
  if (!te || a == b || (*te)->drawLock) return;
  CGrafPtr saved;
  GetPort(&saved);
  SetPort((*te)->port);
  Rect view = (*te)->viewRect;
  RgnHandle clip = AddRectAuClip(&view);
  RgnHandle rgn = ExtendedComputeSelectRgn(a, b, te);
  ExtendedInvertSelectRgn(rgn, inactive, te);
  DisposeRgn(rgn);
  RestaureClip(clip);
  SetPort(saved);
}

void Extended_affiche_select(ExtendedTE te) {
  ExtendedTERec& r = **te;
  // A selection is drawn by inversion, inactive when the record is not active. A caret already
  // marked shown is marked hidden first, so that ExtendedAfficheCurseur does not return early.
  if (r.selStart != r.selEnd) {
    ExtendedInvertText(r.selStart, r.selEnd, r.active ? 0 : 1, te);
  } else if (r.active && r.caretShown) {
    // Drawn again where it stands; the blink state is kept.
    r.caretShown = 0;
    ExtendedAfficheCurseur(te, 1);
  }
}

void ExtendedAfficheCurseur(ExtendedTE te, uint16_t show) {
  // The caret is XOR-drawn, so asking for the state it already has does nothing; drawing it twice
  // would erase it.
  if (!te || (*te)->caretShown == show) return;
  (*te)->caretShown = show;
  CGrafPtr saved;
  GetPort(&saved);
  SetPort((*te)->port);
  Rect view = (*te)->viewRect;
  RgnHandle clip = AddRectAuClip(&view);
  PenState pen;
  GetPenState(&pen);
  RGBColor fore;
  GetForeColor(&fore);
  PenNormal();
  PenMode(patXor);
  RGBColor k = {0, 0, 0};
  RGBForeColor(&k);
  ExtendedLongPoint p = (*te)->selPoint;
  int32_t width = (*te)->caretWidth;
  int32_t at = (*te)->selStart;
  // In overwrite mode, the width is the distance to the next character's point when that point
  // lies on the same line: p.h 40 and q.h 47 give 7. At the text's end, or when the next character
  // starts another line, the width stays 8.
  if (!etatExtendedTE().ModeInsert) {
    // Overwrite mode: as wide as the character the caret stands on.
    width = 8;
    if (at < (*te)->teLength) {
      int32_t next = (*te)->charMode == 4 ? UTFNextChar(*(*te)->hText, at, (*te)->teLength) : at + 1;
      ExtendedLongPoint q;
      ExtendedTEGetPoint(next, te, &q);
      int32_t d = q.h - p.h;
      if (d >= 1 && q.v == p.v) width = d;
    }
  }
  // Draws a vertical stroke from one pixel above the line's bottom, upward for the line height
  // minus 1.
  float lh = LineHeightOf(te, PointLine(te, at));
  MoveTo(Sature16(p.h), Sature16(p.v - 1));
  PenSize(Sature16(width), 1);
  Line(0, Sature16(-static_cast<int32_t>(lh - 1.0f)));
  SetPenState(&pen);
  RGBForeColor(&fore);
  RestaureClip(clip);
  SetPort(saved);
}

void ExtendedTEIdle(ExtendedTE te) {
  // Blinks only while active with an empty selection, toggling once every kExtendedCaretTime
  // ticks.
  if (!te || !(*te)->active || (*te)->selStart != (*te)->selEnd) return;
  uint32_t now = ExtendedTETickCount();
  if (now < (*te)->caretTime) return;
  (*te)->caretTime = now + kExtendedCaretTime;
  ExtendedAfficheCurseur(te, (*te)->caretShown ? 0 : 1);
}

void ExtendedTEActivate(ExtendedTE te) {
  if (!te) return;
  // A record becoming active with a selection gets its selection area redrawn. An already active
  // record with a selection is left alone. An empty selection has its caret point recomputed and
  // drawn.
  if (!(*te)->active) {
    (*te)->active = 1;
    if ((*te)->selStart != (*te)->selEnd) {
      ExtendedRetraceAireSelectTexte(te);
      return;
    }
  } else if ((*te)->selStart != (*te)->selEnd) {
    return;
  }
  ExtendedLongPoint p;
  ExtendedTEGetPoint((*te)->selStart, te, &p);
  (*te)->selPoint = p;
  Extended_affiche_select(te);
}

void ExtendedFixeSelect(int32_t a, int32_t b, ExtendedTE te) {
  if (!te) return;
  int32_t len = (*te)->teLength;
  // The anchors keep the order given, so a = 10 and b = 3 give anchors 10 and 3 but a selection of
  // 3..10; every value is clamped to 0..teLength.
  auto clamp = [&](int32_t v) { return v < 0 ? 0 : (v > len ? len : v); };
  (*te)->anchorStart = clamp(a);
  (*te)->anchorEnd = clamp(b);
  int32_t ns = clamp(a < b ? a : b), ne = clamp(a < b ? b : a);
  // For an unchanged selection, only the caret point is refreshed.
  if (ns == (*te)->selStart && ne == (*te)->selEnd) {
    if (ns == ne) {
      ExtendedLongPoint p;
      ExtendedTEGetPoint(ne, te, &p);
      (*te)->selPoint = p;
    }
    return;
  }
  if ((*te)->selStart == (*te)->selEnd) ExtendedAfficheCurseur(te, 0);
  // The area to redraw is the union of the old selection and the new one. The fields are updated
  // before the redraw, so the redraw shows the new state.
  RgnHandle area = ExtendedComputeSelectRgn((*te)->selStart, (*te)->selEnd, te);
  if (ns != ne) {
    RgnHandle added = ExtendedComputeSelectRgn(ns, ne, te);
    UnionRgn(area, added, area);
    DisposeRgn(added);
  }
  (*te)->selStart = ns;
  (*te)->selEnd = ne;
  ExtendedRetraceRegion(te, area);
  DisposeRgn(area);
  ExtendedFixeStyleNull(te);
  if (ns == ne) {
    ExtendedLongPoint p;
    ExtendedTEGetPoint(ne, te, &p);
    (*te)->selPoint = p;
  }
}

void ExtendedTESetSelect(int32_t a, int32_t b, ExtendedTE te) {
  ExtendedFixeSelect(a, b, te);
  ExtendedTESelView(te);
}

// Clips to the intersection of the current clip and the region, then updates the region's bounding
// box, so only pixels inside the region change.
void ExtendedRetraceRegion(ExtendedTE te, RgnHandle rgn) {
  if (!te || !rgn || (*te)->drawLock) return;
  CGrafPtr saved;
  GetPort(&saved);
  SetPort((*te)->port);
  RgnHandle old = NewRgn();
  RgnHandle clip = NewRgn();
  GetClip(old);
  SectRgn(old, rgn, clip);
  SetClip(clip);
  Rect bounds;
  GetRegionBounds(rgn, &bounds);
  ExtendedTEUpdate(&bounds, te);
  SetClip(old);
  DisposeRgn(clip);
  DisposeRgn(old);
  SetPort(saved);
}

void ExtendedRetraceAireSelectTexte(ExtendedTE te) {
  if (!te) return;
  RgnHandle rgn = ExtendedComputeSelectRgn((*te)->selStart, (*te)->selEnd, te);
  ExtendedRetraceRegion(te, rgn);
  DisposeRgn(rgn);
}

void ExtendedTEUpdate(const Rect* r, ExtendedTE te) {
  if (!te || !r) return;
  Rect view = (*te)->viewRect;
  Rect narrowed;
  // The view is narrowed to r for the redraw and then restored. Passing heights of 0 and 0 means
  // the shrink band of EraseBelow is never erased here.
  SectRect(&view, r, &narrowed);
  (*te)->viewRect = narrowed;
  Extended_affiche_texte(te, 0, (*te)->teLength - 1, 0, 0);
  Extended_affiche_select(te);
  (*te)->viewRect = view;
}

// ---- scrolling -----------------------------------------------------------------

void ExtendedTEScroll(int32_t dh, int32_t dv, ExtendedTE te) {
  // Does nothing for a zero move or while drawLock is set.
  if (!te || (dh == 0 && dv == 0) || (*te)->drawLock) return;
  CGrafPtr saved;
  GetPort(&saved);
  SetPort((*te)->port);
  Rect view = (*te)->viewRect;
  RgnHandle clip = AddRectAuClip(&view);
  if ((*te)->selStart == (*te)->selEnd) ExtendedAfficheCurseur(te, 0);
  ExtendedTERec& r = **te;
  // Positive dh and dv move the text right and down.
  r.destRect.left += dh;
  r.destRect.right += dh;
  r.destRect.top += dv;
  r.destRect.bottom += dv;
  // No pixels are moved: the whole view is drawn again.
  RGBColor c = r.eraseColor;
  r.setAlphaBackground(r.eraseAlpha);
  (*te)->eraseColorRect((*te)->eraseRefCon, &view, &c);
  (*te)->setAlphaBackground(1.0f);
  // The redraw covers the view grown by one pixel on each side.
  Rect grown = view;
  InsetRect(&grown, -1, -1);
  ExtendedTEUpdate(&grown, te);
  RestaureClip(clip);
  // Reapplies the anchors. Since the selection is unchanged, this recomputes only the caret point,
  // and the caret stays hidden.
  int32_t a = (*te)->anchorStart, b = (*te)->anchorEnd;
  ExtendedFixeSelect(a, b, te);
  SetPort(saved);
}

void ExtendedTESelView(ExtendedTE te) {
  if (!te || !(*te)->autoView || (*te)->teLength == 0) return;
  ExtendedLongPoint p;
  // Follows the moving end of the selection, anchorEnd. With view.top 0, p.v 5 and a line height
  // of 12, the line's top is -7, so dv = 7.
  ExtendedTEGetPoint((*te)->anchorEnd, te, &p);
  int32_t h = static_cast<int32_t>(LineHeightOf(te, PointLine(te, (*te)->anchorEnd)));
  const Rect view = (*te)->viewRect;
  int32_t dv = 0, dh = 0;
  if (p.v - h < view.top) dv = view.top - (p.v - h);
  else if (p.v > view.bottom) dv = view.bottom - p.v;
  if (p.h < view.left) dh = view.left - p.h;
  else if (p.h > view.right) dh = view.right - p.h - 1;
  if (dh == 0 && dv == 0) return;
  // With a selection, the view is redrawn before scrolling.
  if ((*te)->selStart != (*te)->selEnd) ExtendedTEUpdate(&view, te);
  ExtendedTEScroll(dh, dv, te);
}

uint8_t ExtendedTEClikLoop(Point pt, ExtendedTE te) {
  if (!te) return 1;
  const Rect view = (*te)->viewRect;
  // Always returns 1, and a point inside the view does nothing.
  if (PtInRect(pt, &view)) return 1;
  // Packs h into the high 16 bits and v into the low 16 bits, matching the unpacking in
  // ExtendedTEGetOffset.
  int32_t packed =
      static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(pt.h)) << 16) | static_cast<uint16_t>(pt.v));
  int32_t off = ExtendedTEGetOffset(packed, te);
  int32_t line = PointLine(te, off);
  int32_t h = static_cast<int32_t>(LineHeightOf(te, line));
  const ExtendedLongRect d = (*te)->destRect;
  int32_t dh = 0, dv = 0;
  // Scrolls horizontally by the line height minus 1, but never so far that the destination edge
  // passes the view edge, and never in the wrong direction. With h 12, d.left -5 and view.left 0,
  // dh starts at 11; since -5 + 11 > 0, dh becomes 5.
  if (pt.h < view.left) {
    dh = h - 1;
    if (d.left + dh > view.left) dh = view.left - d.left;
    if (dh < 0) dh = 0;
  } else if (pt.h > view.right) {
    dh = -(h - 1);
    if (d.right + dh < view.right) dh = view.right - d.right;
    if (dh > 0) dh = 0;
  }
  ExtendedLongPoint p;
  ExtendedTEGetPoint(off, te, &p);
  // Vertically, brings the clicked line's top to the view top, or its bottom to the view bottom,
  // limited by destRect's top and bottom in the same way.
  if (pt.v < view.top) {
    dv = view.top - (p.v - h);
    if (d.top + dv > view.top) dv = view.top - d.top;
    if (dv < 0) dv = 0;
  } else if (pt.v > view.bottom) {
    dv = view.bottom - p.v;
    if (d.bottom + dv < view.bottom) dv = view.bottom - d.bottom;
    if (dv > 0) dv = 0;
  }
  ExtendedTEScroll(dh, dv, te);
  return 1;
}
