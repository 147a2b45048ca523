/*
 * Draws and measures styled text through temporary styled text records, built and disposed of
 * within each call. The measuring functions switch to the per-thread scratch port, build a record
 * over the rectangle with NouveauTEMesure and read its height from the laid-out lines. Width comes
 * from LargeurMesuree, which swaps the record's drawText slot for VectStdCalculeTexteSize and runs
 * a pass that only moves the pen. The widest reach of that pass is kept in GMaxX in the per-thread
 * EtatTextBox. TaillesTextes puts a per-pass table in front of TextBoxStyleSize.
 */
#include "text/TextBox.h"

#include "platform/QuickDraw.h"
#include "platform/TELineBreak.h"
#include "platform/TextDraw.h"
#include "system/PortLayer.h"
#include "system/Resolution.h"
#include "text/Fontes.h"
#include "text/TextData.h"
#include "text/UTFText.h"

namespace {

// A record over the box, loaded and laid out for measuring.
ExtendedTE NouveauTEMesure(const Rect* rect, const char* text, int32_t length, const TextStyle* style, uint8_t unicode,
                           uint8_t wrap) {
  // The rectangle is both destination and view. A null result means nothing was laid out, and the
  // callers then leave their outputs as they were.
  ExtendedTE te = ExtendedTEStylNew(rect, rect);
  if (!te) return nullptr;
  ExtendedSetUnicodeMode(te, unicode);
  ExtendedTESetWrap(wrap, te);
  CvtTextDataToTEHandle(te, text, length, style);
  ExtendedTESetNoClipToViewRect(1, te);
  ExtendedTECalText(te);
  ExtendedTESetEraseBackground(0, te);
  return te;
}

int32_t HauteurTotale(ExtendedTE te) { return static_cast<int32_t>(ExtendedTEGetHeight(0, (*te)->nLines - 1, te)); }

// Right end of the widest line, through a drawing pass that only measures.
int32_t LargeurMesuree(ExtendedTE te, int16_t start) {
  auto& eTextBox = etatTextBox();
  (*te)->drawText = VectStdCalculeTexteSize;
  // GMaxX starts at the left edge, so a text that moves the pen nowhere still reports start + 1:
  // an empty text measured from 0 gives a width of 1.
  eTextBox.GMaxX = start;
  ExtendedTEDoText(te, 0, (*te)->teLength, 0);
  return eTextBox.GMaxX + 1;
}

// Caps a byte count at 32767 so that it fits the 16-bit length of the drawing calls; negative
// counts pass unchanged.
int16_t Court(int32_t n) { return static_cast<int16_t>(n < 32767 ? n : 32767); }

int32_t LargeurLigne(const char* t, int32_t n) { return TextWidth(t, 0, Court(n)); }

CGrafPtr PortDeMesure() {
  auto& ePortLayer = etatPortLayer();
  CGrafPtr saved = nullptr;
  GetPort(&saved);
  // The scratch port is made once and kept in the per-thread port state. If it cannot be made,
  // measuring happens in the caller's port. Callers must SetPort the returned port when done.
  if (!ePortLayer.portTravail) ePortLayer.portTravail = CarboniseCreatePort();
  if (ePortLayer.portTravail) SetPort(ePortLayer.portTravail);
  return saved;
}

}  // namespace

void TextBoxStyleZoom(const char* text, int32_t length, const Rect* rect, int16_t just, const TextStyle* style,
                      int16_t angle, uint8_t erase, int8_t noWrap) {
  if (!rect) return;
  ExtendedTE te = ExtendedTEStylNew(rect, rect);
  if (!te) return;
  ExtendedTESetRotation(te, angle);
  CvtTextDataToTEHandle(te, text, length, style);
  ExtendedTESetJust(just, te);
  // A noWrap of 0 turns wrapping on; any other value turns it off.
  ExtendedTESetWrap(noWrap == 0, te);
  ExtendedTESetNoClipToViewRect(1, te);
  ExtendedTECalText(te);
  ExtendedTEActivate(te);
  ExtendedTESetEraseBackground(erase, te);
  ExtendedTEDoText(te, 0, (*te)->teLength, 0);
  ExtendedTEDispose(te);
}

void TextBoxStyleSize(const char* text, int32_t length, const TextStyle* style, uint16_t* width, uint16_t* height,
                      uint8_t unicode) {
  CGrafPtr saved = PortDeMesure();
  // A 32767-square box with wrapping off, so only the text's own line breaks start new lines.
  Rect r{0, 0, 32767, 32767};
  ExtendedTE te = NouveauTEMesure(&r, text, length, style, unicode, 0);
  if (te) {
    int32_t h = HauteurTotale(te);
    int32_t w = LargeurMesuree(te, 0);
    if (height) *height = static_cast<uint16_t>(h);
    if (width) *width = static_cast<uint16_t>(w);
    ExtendedTEDispose(te);
  }
  SetPort(saved);
}

void TaillesTextes::Taille(const char* text, int32_t length, const TextStyle* style, uint16_t* width, uint16_t* height,
                           uint8_t unicode) {
  // Long texts are seldom repeated; the table stays small.
  constexpr int32_t kLongueurMax = 256;
  constexpr size_t kTaillesMax = 4096;
  // Null inputs and texts over 256 bytes skip the table and are measured each time.
  if (!text || !style || length < 0 || length > kLongueurMax) {
    TextBoxStyleSize(text, length, style, width, height, unicode);
    return;
  }
  // The style field by field (its padding is no part of it), then the text.
  const uint16_t champs[] = {
      uint16_t(style->font), style->face, uint16_t(style->size), style->color.red, style->color.green,
      style->color.blue,     unicode};
  // The key is the seven 16-bit fields as raw bytes, followed by the text bytes. Two texts share
  // an entry only when both style and bytes match.
  std::string cle(reinterpret_cast<const char*>(champs), sizeof champs);
  cle.append(text, size_t(length));
  auto it = tailles_.find(cle);
  if (it == tailles_.end()) {
    // At 4096 entries the whole table is emptied rather than trimmed, so the next texts are
    // measured afresh.
    if (tailles_.size() >= kTaillesMax) tailles_.clear();
    // Zero-initialised, so a text whose record cannot be made is cached as 0 by 0.
    uint16_t w = 0, h = 0;
    TextBoxStyleSize(text, length, style, &w, &h, unicode);
    it = tailles_.emplace(std::move(cle), std::make_pair(w, h)).first;
  }
  if (width) *width = it->second.first;
  if (height) *height = it->second.second;
}

void TextBoxStyleArea(const char* text, int32_t length, const TextStyle* style, Rect* rect, uint8_t unicode) {
  if (!rect) return;
  CGrafPtr saved = PortDeMesure();
  ExtendedTE te = NouveauTEMesure(rect, text, length, style, unicode, 1);
  if (te) {
    rect->bottom = static_cast<int16_t>(rect->top + HauteurTotale(te));
    // The pass starts the pen at the left edge, so the result is an absolute right edge and not a
    // width.
    rect->right = static_cast<int16_t>(LargeurMesuree(te, rect->left));
    ExtendedTEDispose(te);
  }
  SetPort(saved);
}

int16_t TextBoxStyleHeightWrap(const char* text, int32_t length, int16_t width, const TextStyle* style,
                               uint8_t unicode) {
  // Forced to 72 dpi so the height is in points whatever the destination, and restored after.
  int16_t dpi = GetDpiDest();
  SetDpiDest(72);
  Rect r{0, 0, 32767, width};
  int16_t h = 0;
  ExtendedTE te = NouveauTEMesure(&r, text, length, style, unicode, 1);
  if (te) {
    h = static_cast<int16_t>(HauteurTotale(te));
    ExtendedTEDispose(te);
  }
  SetDpiDest(dpi);
  return h;
}

uint8_t VectStdCalculeTexteSize(ExtendedTE te, int32_t, const char* bytes, int32_t length) {
  auto& eTextBox = etatTextBox();
  // charMode 4 measures the bytes as UTF text; any other mode measures them as 8-bit text.
  int16_t w = (*te)->charMode == 4 ? UTFTextWidth(nullptr, bytes, 0, length) : TextWidth(bytes, 0, Court(length));
  Move(w, 0);
  Point pen{};
  GetPen(&pen);
  if (pen.h > eTextBox.GMaxX) eTextBox.GMaxX = pen.h;
  return 1;
}

void TextBoxSansFond(const char* text, int32_t length, const Rect* rect, uint16_t just, uint16_t extraLeading) {
  if (!rect || !text || length <= 0) return;
  TEHandle te = TENew(rect, rect);
  if (!te) return;
  TESetText(text, length, te);
  FontInfo fi{};
  GetFontMetrics(&fi);
  // The first baseline sits one ascent of the port's current font below the top.
  int32_t y = rect->top + fi.ascent;
  const int32_t nLines = (*te)->nLines;
  for (int32_t line = 0; line < nLines; line++) {
    const int32_t* starts = reinterpret_cast<const int32_t*>(*(*te)->lineStarts);
    int32_t a = starts[line];
    int32_t b = starts[line + 1];
    const char* t = *(*te)->hText;
    // A line's trailing return is neither measured nor drawn.
    if (b > a && t[b - 1] == '\r') b--;
    int16_t justification = static_cast<int16_t>(just);
    int32_t x;
    if (justification == 0) {
      x = rect->left;
    } else if (justification == -1) {
      x = rect->right - LargeurLigne(t + a, b - a);
    } else {
      while (a < b && t[a] == ' ') a++;
      x = (rect->left + rect->right - LargeurLigne(t + a, b - a)) / 2;
    }
    MoveTo(static_cast<int16_t>(x), static_cast<int16_t>(y));
    DrawText(*(*te)->hText + a, 0, Court(b - a));
    // Each baseline moves down by extraLeading plus the height TEGetHeight returns for line + 1.
    y += extraLeading + TEGetHeight(line + 1, line + 1, te);
  }
  TEDispose(te);
}

void TextLook(int16_t font, float size, int16_t face) {
  SetTextFontSize(font, size);
  TextFace(face);
}

void SetTextStyle(const TextStyle* style) {
  if (!style) return;
  SetTextFontSize(style->font, style->size);
  TextFace(style->face);
  RGBForeColor(&style->color);
}
