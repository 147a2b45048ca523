/*
 * Converts styled strings to and from style handles and styled text records, and edits their
 * sub-strings. A styled string is a style part followed by its text and a NUL. The style part
 * holds a marker byte, a format letter, the counts of entries and runs, a delta-coded table of
 * entries, nRuns + 1 run pairs and an end marker. LitPartieStyle parses that part into an
 * ExtendedStylHandle, and Ecrivain with EcritEntree writes one back. The sub-string operations
 * parse copies, shift or merge runs, and return new pointer blocks built by Assemble, which
 * callers free with DisposeTextData. They all work at 72 dpi.
 */
#include "text/TextData.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/Fonts.h"
#include "platform/Memory.h"
#include "platform/QuickDraw.h"
#include "system/PortLayer.h"
#include "system/Reporters.h"
#include "system/Resolution.h"
#include "text/Fontes.h"
#include "text/UTFText.h"

namespace {

// ---- small helpers ---------------------------------------------------------------

size_t StylBlockSize(int32_t nRuns) { return sizeof(ExtendedStylRec) + sizeof(ExtendedRun) * (size_t)(nRuns + 1); }

// Returns the length up to the first NUL within max bytes. A null string or a non-positive max
// gives 0.
int32_t BoundedLength(const char* s, int32_t max) {
  if (!s || max <= 0) return 0;
  const void* nul = memchr(s, 0, (size_t)max);
  return nul ? (int32_t)(static_cast<const char*>(nul) - s) : max;
}

int32_t CLength(const char* s) {
  if (!s) return 0;
  size_t n = strlen(s);
  // Capped at kMaxBlockSize - 1, so that a length plus its NUL always fits one block from
  // NewTextPtr.
  return n > (size_t)kMaxBlockSize - 1 ? (int32_t)(kMaxBlockSize - 1) : (int32_t)n;
}

// The sub-string operations keep sizes in 72-dpi points.
struct Dpi72 {
  int16_t saved;
  // The resolution is restored on destruction, so every early return also puts back the caller's.
  Dpi72() : saved(GetDpiDest()) { SetDpiDest(72); }
  ~Dpi72() { SetDpiDest(saved); }
};

// Measuring needs a port; the scratch port stands in when there is none.
struct PortPresent {
  CGrafPtr saved = nullptr;
  bool switched = false;
  PortPresent() {
    GetPort(&saved);
    // Only a missing port is replaced. The saved null port is put back only when a switch was
    // made.
    if (!saved) {
      SetPortTemporaire();
      switched = true;
    }
  }
  ~PortPresent() {
    if (switched) SetPort(saved);
  }
};

// A non-positive count succeeds without touching the handle, so empty pieces need no test at the
// call site.
bool Append(Handle h, const void* p, int32_t n) { return n <= 0 || PtrAndHand(p, h, n) == noErr; }

bool AppendByte(Handle h, uint8_t b) { return Append(h, &b, 1); }

// "%.3f" whatever the locale's decimal mark, in buf (64 bytes); its length.
// Whole values (the usual sizes and metrics) skip the general conversion.
int32_t FormatFloat(char* buf, float v) {
  // Example: 12.0f is written as "12.000". Minus zero is kept off this path because the integer
  // conversion would drop its sign, which the fixed conversion keeps as "-0.000".
  if (v == std::trunc(v) && std::fabs(v) < 1e9f && !(v == 0.0f && std::signbit(v))) {
    char* p = std::to_chars(buf, buf + 32, static_cast<long>(v)).ptr;
    std::memcpy(p, ".000", 4);
    return static_cast<int32_t>(p + 4 - buf);
  }
  auto r = std::to_chars(buf, buf + 63, (double)v, std::chars_format::fixed, 3);
  // A failed conversion still yields a readable field, "0.000".
  if (r.ec != std::errc()) {
    std::memcpy(buf, "0.000", 5);
    return 5;
  }
  return static_cast<int32_t>(r.ptr - buf);
}

// Writes a style part through a small buffer into its handle: growing the
// handle byte by byte cost more than the conversion itself. After a failed
// append nothing more is written.
class Ecrivain {
 public:
  // There is no destructor: every writer must end with Vide, or the bytes still buffered never
  // reach the handle.
  explicit Ecrivain(Handle out) : out_(out) {}
  Ecrivain(const Ecrivain&) = delete;
  Ecrivain& operator=(const Ecrivain&) = delete;

  void Octets(const void* p, int32_t n) {
    if (n <= 0) return;
    // A piece that would overflow flushes the buffer first. With 1000 bytes buffered, 30 more
    // flush those 1000 and are then buffered; a 2000-byte piece goes straight to the handle.
    if (n_ + n > kTaille) {
      Vide();
      if (n > kTaille) {
        // The && stops any further append once one has failed.
        ok_ = ok_ && Append(out_, p, n);
        return;
      }
    }
    std::memcpy(buf_ + n_, p, static_cast<size_t>(n));
    n_ += n;
  }
  void Octet(uint8_t b) { Octets(&b, 1); }
  void Champ(const char* text, int32_t n) {
    Octets(text, n);
    Octet(kTextDataEndField);
  }
  void Long(long v) {
    char buf[32];
    Champ(buf, static_cast<int32_t>(std::to_chars(buf, buf + sizeof buf - 1, v).ptr - buf));
  }
  // Hands what is buffered to the handle; false once an append failed.
  bool Vide() {
    if (n_ > 0) ok_ = ok_ && Append(out_, buf_, n_);
    n_ = 0;
    return ok_;
  }

 private:
  static constexpr int32_t kTaille = 1024;
  Handle out_;
  char buf_[kTaille];
  int32_t n_ = 0;
  bool ok_ = true;
};

char* NewTextPtr(int64_t size) {
  // Sizes outside 1..kMaxBlockSize give null without allocating.
  if (size < 1 || size > (int64_t)kMaxBlockSize) return nullptr;
  return NewPtr((Size)size);
}

// A NUL-ended copy of length bytes (cut at an earlier NUL).
char* CopyString(const char* s, int32_t length) {
  int32_t n = BoundedLength(s, length);
  char* c = NewTextPtr((int64_t)n + 1);
  if (!c) return nullptr;
  if (n) memcpy(c, s, (size_t)n);
  c[n] = 0;
  return c;
}

// ---- reading a style part ------------------------------------------------------------

struct Lecteur {
  const char* p;
  const char* end;  // the string's NUL
};

// Reaching end before kTextDataEndField fails the read; end is the style part's end marker. A
// field cut at kTextDataMaxField loses the byte that cut it, and the bytes after it are read as
// the next field.
bool LitChamp(Lecteur& l, char out[kTextDataMaxField + 1]) {
  int32_t n = 0;
  for (;;) {
    if (l.p >= l.end) return false;
    char c = *l.p++;
    if ((uint8_t)c == kTextDataEndField) break;
    if (n == kTextDataMaxField) break;  // too long: this byte ends it
    out[n++] = c;
  }
  out[n] = 0;
  return true;
}

bool LitLong(Lecteur& l, long* v) {
  char f[kTextDataMaxField + 1];
  if (!LitChamp(l, f)) return false;
  const char* s = f;
  while (*s == ' ') s++;
  // The '+' is skipped here, since from_chars takes no plus sign.
  if (*s == '+') s++;
  long x = 0;
  // Only a missing terminator fails. A field that is no number or is out of range reads as 0, and
  // a tail after the digits is ignored, so "12x" reads 12.
  if (std::from_chars(s, s + strlen(s), x).ec != std::errc()) x = 0;
  *v = x;
  return true;
}

bool LitFloat(Lecteur& l, float* v) {
  char f[kTextDataMaxField + 1];
  if (!LitChamp(l, f)) return false;
  const char* s = f;
  while (*s == ' ') s++;
  if (*s == '+') s++;
  double x = 0;
  // What this unit writes is mostly a whole number and ".000": read as such.
  const char* chiffres = *s == '-' ? s + 1 : s;
  long entier = 0;
  const auto e = std::from_chars(chiffres, chiffres + strlen(chiffres), entier);
  // Fast path: up to nine digits followed by exactly ".000". For "-14.000", chiffres points at
  // "14.000", entier is 14, the rest is ".000", and the value is -14.
  if (*chiffres >= '0' && *chiffres <= '9' && e.ec == std::errc() && e.ptr - chiffres <= 9 &&
      std::strcmp(e.ptr, ".000") == 0) {
    x = chiffres == s ? double(entier) : -double(entier);
  } else if (std::from_chars(s, s + strlen(s), x).ec != std::errc() || !std::isfinite(x)) {
    x = 0;
  }
  // Sizes and metrics are 16-bit quantities once scaled.
  if (x > 32767.0) x = 32767.0;
  if (x < -32767.0) x = -32767.0;
  *v = (float)x;
  return true;
}

// The style handle of a styled string of len bytes (s[len] is its NUL), or
// null when the style part is damaged.
ExtendedStylHandle LitPartieStyle(const char* s, int32_t len) {
  // Needs the marker and at least one more byte. It also needs the end marker inside len, or the
  // part is damaged.
  if (len < 2 || (uint8_t)s[0] != kTextDataStyled) return nullptr;
  const char* fin = static_cast<const char*>(memchr(s, kTextDataEndStyle, (size_t)len));
  if (!fin) return nullptr;
  // textLength counts the bytes after the end marker. For a 30-byte string whose marker is at
  // index 19, it is 10.
  const int32_t textLength = len - (int32_t)(fin + 1 - s);
  Lecteur l{s + 2, fin};  // the format letter is not tested
  long nStyles = 0, nRuns = 0;
  if (!LitLong(l, &nStyles) || !LitLong(l, &nRuns)) return nullptr;
  const int64_t reste = l.end - l.p;
  // Each entry takes at least its flags byte, each run two terminators.
  if (nStyles < 0 || nStyles > kExtendedMaxStyles || nStyles > reste) return nullptr;
  if (nRuns < 0 || nRuns >= kExtendedMaxRuns || 2 * (nRuns + 1) > reste) return nullptr;

  ExtendedStylHandle sh = ExtendedNewStylHandle();
  if (!sh || !(*sh)->styleTable) {
    ExtendedDisposeStylHandle(sh);
    return nullptr;
  }
  // Disposes of the handle and returns null; it is used for every failure after allocation.
  auto echec = [&]() {
    ExtendedDisposeStylHandle(sh);
    return nullptr;
  };
  SetHandleSize((*sh)->styleTable, (Size)(sizeof(ExtendedStyle) * (size_t)nStyles));
  if (MemError()) return echec();
  (*sh)->nStyles = (int16_t)nStyles;
  if (nStyles) memset(*(*sh)->styleTable, 0, sizeof(ExtendedStyle) * (size_t)nStyles);

  // These carry over from entry to entry: an entry states only what changed, so a field it lacks
  // keeps the previous entry's value. The first entry starts from size 0 (read as 12), font 0,
  // face 0 and black.
  float size = 0, lineHeight = 0, ascent = 0;
  int16_t font = 0;
  uint8_t face = 0;
  RGBColor color{0, 0, 0};
  for (long i = 0; i < nStyles; i++) {
    if (l.p >= l.end) return echec();
    uint8_t flags = (uint8_t)*l.p;
    // A zero byte is not consumed and adds no fields. The writer sets 0x80 in every flags byte, so
    // it never writes a zero one.
    if (flags) l.p++;
    if (flags & 0x04) {
      if (!LitFloat(l, &size) || !LitFloat(l, &lineHeight) || !LitFloat(l, &ascent)) return echec();
    }
    if (flags & 0x01) {
      char name[kTextDataMaxField + 1];
      if (!LitChamp(l, name)) return echec();
      int16_t number = 1;
      // The music-font placeholder has no name: it is stored as an empty one,
      // and an empty name names nothing else.
      if (name[0] == 0) number = kFontePlaceholderVellari;
      else GetClosestIDFontFromName(name, &number, nullptr);
      font = number;
    }
    if (flags & 0x02) {
      long v;
      if (!LitLong(l, &v)) return echec();
      face = (uint8_t)v;
    }
    if (flags & 0x08) {
      long r, g, b;
      if (!LitLong(l, &r) || !LitLong(l, &g) || !LitLong(l, &b)) return echec();
      color = {(uint16_t)r, (uint16_t)g, (uint16_t)b};
    }
    ExtendedStyle& e = ExtendedStyles(sh)[i];
    e.useCount = 0;
    // Values are truncated to whole points before Zoom scales them, so a size of 10.5 loads as
    // Zoom(10).
    e.lineHeight = (float)Zoom((int32_t)lineHeight);
    e.ascent = (float)Zoom((int32_t)ascent);
    e.font = (uint16_t)font;
    e.face = face;
    e.size = (float)Zoom((int32_t)(size == 0.0f ? 12.0f : size));
    e.color = color;
  }

  SetHandleSize(reinterpret_cast<Handle>(sh), (Size)StylBlockSize((int32_t)nRuns));
  if (MemError()) return echec();
  (*sh)->nRuns = (int16_t)nRuns;
  int32_t previous = 0;
  // nRuns + 1 pairs are read. The last pair is the sentinel: its stored values are replaced by
  // textLength + 1 and kExtendedSentinelStyle.
  for (long j = 0; j <= nRuns; j++) {
    long start, style;
    if (!LitLong(l, &start) || !LitLong(l, &style)) return echec();
    ExtendedRun& run = ExtendedRuns(sh)[j];
    if (j == nRuns) {
      run = {textLength + 1, kExtendedSentinelStyle};
      break;
    }
    // Runs name an entry of the table, in order, inside the text.
    if (style < 0 || style >= nStyles || start < previous || start > textLength) return echec();
    run = {(int32_t)start, (uint16_t)style};
    previous = (int32_t)start;
    ExtendedStyles(sh)[style].useCount++;
  }
  // The runs end at the first 0x02 of the string, where its text starts.
  if (l.p != fin) return echec();

  // Neighbouring runs of one entry are merged, and the first run is always kept. Starts 0, 3, 5
  // with entries 0, 0, 1 become starts 0 and 5, with nRuns 2 and the sentinel moved down after
  // them.
  if (nRuns >= 2) {
    ExtendedRun* runs = ExtendedRuns(sh);
    int32_t kept = 1;
    for (int32_t j = 1; j < nRuns; j++) {
      if (runs[j].style != runs[kept - 1].style) runs[kept++] = runs[j];
    }
    runs[kept] = runs[nRuns];
    if (kept != nRuns) {
      (*sh)->nRuns = (int16_t)kept;
      // The block shrinks to the kept runs, and use counts are counted again from them alone.
      SetHandleSize(reinterpret_cast<Handle>(sh), (Size)StylBlockSize(kept));
      ExtendedStyle* styles = ExtendedStyles(sh);
      for (long i = 0; i < nStyles; i++) styles[i].useCount = 0;
      runs = ExtendedRuns(sh);
      for (int32_t j = 0; j < kept; j++) styles[runs[j].style].useCount++;
    }
  }
  return sh;
}

// Text of a string and its length.
void TexteEtLongueur(const char* s, int32_t total, const char** text, int32_t* length) {
  // A styled string without its end marker is all style part, with an empty text.
  int32_t n = BoundedLength(s, total);
  int32_t part = 0;
  if (n > 0 && (uint8_t)s[0] == kTextDataStyled) {
    const void* fin = memchr(s, kTextDataEndStyle, (size_t)n);
    part = fin ? (int32_t)(static_cast<const char*>(fin) - s) + 1 : n;
  }
  *text = s + part;
  *length = n - part;
}

// The style handle of a string that a caller does not let us change: a copy
// is read, and falls back to plain text when damaged.
ExtendedStylHandle LitCopie(const char* s, int32_t total) {
  if (!IsStyledString(s)) return nullptr;
  char* c = CopyString(s, total);
  if (!c) return nullptr;
  // A damaged part marks only the copy, which is freed here, so the caller's bytes stay as they
  // were.
  ExtendedStylHandle sh = CvtTextDataToStyleHandle(c);
  DisposePtr(c);
  return sh;
}

// ---- writing a style part -----------------------------------------------------------------

void EcritEntree(Ecrivain& w, const ExtendedStyle* style, TextDataPrevStyle* previous);

bool EcritPartieStyle(Handle out, const ExtendedStyle* styles, int32_t nStyles, const ExtendedRun* runs,
                      int32_t nRuns) {
  Ecrivain w(out);
  // Writes the marker, the format letter 'A', the two counts, the entries, nRuns + 1 run pairs
  // with the sentinel, then the end marker. runs must therefore hold nRuns + 1 items.
  w.Octet(kTextDataStyled);
  w.Octet('A');
  w.Long(nStyles);
  w.Long(nRuns);
  TextDataPrevStyle previous{};
  for (int32_t i = 0; i < nStyles; i++) EcritEntree(w, &styles[i], &previous);
  for (int32_t j = 0; j <= nRuns; j++) {
    w.Long(runs[j].start);
    w.Long((int16_t)runs[j].style);
  }
  w.Octet(kTextDataEndStyle);
  // False when an append failed; the callers then empty the handle.
  return w.Vide();
}

// A new pointer block: the style part (may be null or empty), the text, NUL.
char* Assemble(Handle part, const char* text, int32_t length) {
  // The block is the part's bytes, then length text bytes, then a NUL; a null part adds nothing. A
  // 20-byte part and 5 text bytes give a 26-byte block.
  int64_t p = part ? GetHandleSize(part) : 0;
  char* r = NewTextPtr(p + length + 1);
  if (!r) return nullptr;
  if (p) memcpy(r, *part, (size_t)p);
  if (length > 0) memcpy(r + p, text, (size_t)length);
  r[p + length] = 0;
  return r;
}

char* AssembleStyle(ExtendedStylHandle sh, const char* text, int32_t length) {
  // A null sh gives the plain text alone.
  Handle part = sh ? CvtStyleHandleToTextData(sh, nullptr) : nullptr;
  char* r = Assemble(part, text, length);
  DisposeHandle(part);
  return r;
}

// The record's text replaced; the selection goes to its start.
bool RemplaceTexte(ExtendedTE te, const char* bytes, int32_t length) {
  Handle h = (*te)->hText;
  if (!h) return false;
  // The style handle is left as it is; callers set its length or initialise it afterwards.
  SetHandleSize(h, length);
  if (MemError()) return false;
  if (length) memcpy(*h, bytes, (size_t)length);
  ExtendedTERec& r = **te;
  r.teLength = length;
  r.selStart = r.selEnd = r.anchorStart = r.anchorEnd = 0;
  return true;
}

ExtendedStyle StyleDepuis(const TextStyle* ts) {
  // lineHeight, ascent and useCount stay 0.
  ExtendedStyle e{};
  e.font = (uint16_t)ts->font;
  e.face = ts->face;
  e.size = ts->size;
  e.color = ts->color;
  return e;
}

// The sentinel starts one past the last byte: a 7-byte text ends its runs at 8, as LitPartieStyle
// also sets them.
void SetStylHandleLength(ExtendedStylHandle sh, int32_t length) { ExtendedRuns(sh)[(*sh)->nRuns].start = length + 1; }

}  // namespace

// ---- inspection ---------------------------------------------------------------------

bool IsStyledString(const char* s) { return s && (uint8_t)s[0] == kTextDataStyled; }

// Counts the style part including its end marker. Plain text gives 0, and a styled string missing
// its marker gives its whole length.
int32_t GetStringStyleSize(const char* s) {
  if (!IsStyledString(s)) return 0;
  int32_t n = CLength(s);
  const void* fin = memchr(s, kTextDataEndStyle, (size_t)n);
  return fin ? (int32_t)(static_cast<const char*>(fin) - s) + 1 : n;
}

const char* GetTexteBrutTexteStyle(const char* s) { return s ? s + GetStringStyleSize(s) : nullptr; }
char* GetTexteBrutTexteStyle(char* s) { return s ? s + GetStringStyleSize(s) : nullptr; }

const char* GetTexteBrutTexteStyleAndSize(const char* s, int32_t totalLength, int32_t* lengthOut) {
  if (!s) {
    if (lengthOut) *lengthOut = 0;
    return nullptr;
  }
  int32_t part = GetStringStyleSize(s);
  // Never below 0, so a total shorter than the style part gives an empty text.
  if (lengthOut) *lengthOut = totalLength - part > 0 ? totalLength - part : 0;
  return s + part;
}

int32_t GetStrlenBrutTexteStyle(const char* s) { return s ? CLength(GetTexteBrutTexteStyle(s)) : 0; }

Handle GetDataTextStyle(const char* s, int32_t totalLength) {
  int32_t n = 0;
  const char* t = GetTexteBrutTexteStyleAndSize(s, totalLength, &n);
  // Holds the text bytes with no NUL; a null string gives an empty handle.
  Handle h = NewHandle(n);
  if (h && n) memcpy(*h, t, (size_t)n);
  return h;
}

// ---- style part <-> style handle ----------------------------------------------------------

ExtendedStylHandle CvtTextDataToStyleHandle(char* text) {
  // A plain string gives null and is not touched.
  if (!IsStyledString(text)) return nullptr;
  int32_t len = CLength(text);
  ExtendedStylHandle sh = LitPartieStyle(text, len);
  if (sh) return sh;
  // A damaged part is reported and then overwritten in place. With its NUL the string has len + 1
  // bytes, so the 4 bytes of "<?>" fit when len is 4 or more, and the 2 bytes of "?" fit
  // otherwise. Either way the first byte is no longer the style marker.
  Collapse("CvtTextDataToStyleHandle: wrong style structure, deleting styled text");
  // The string reads as plain text from now on, in its own bytes.
  if (len >= 4) memcpy(text, "<?>", 4);
  else memcpy(text, "?", 2);
  return nullptr;
}

namespace {

// One entry of the style table: a flags byte, then the fields that differ
// from the entry before.
void EcritEntree(Ecrivain& w, const ExtendedStyle* style, TextDataPrevStyle* previous) {
  // The fields are gathered first: the flags byte that leads them says which
  // are there. An entry's fields are bounded (three numbers, a font name of
  // at most 255 bytes, four small integers).
  char champs[1024];
  int32_t n = 0;
  auto champ = [&](const char* text, int32_t k) {
    std::memcpy(champs + n, text, static_cast<size_t>(k));
    n += k;
    champs[n++] = static_cast<char>(kTextDataEndField);
  };
  auto entier = [&](long v) {
    char buf[32];
    champ(buf, static_cast<int32_t>(std::to_chars(buf, buf + sizeof buf - 1, v).ptr - buf));
  };
  auto reel = [&](float v) {
    char buf[64];
    champ(buf, FormatFloat(buf, v));
  };
  uint8_t flags = 0;
  // Size and font travel together: a change in either writes the size triple, and a font change
  // also writes the name. The reader takes the name after those three numbers.
  if (!(style->size == previous->size && style->font == previous->font)) {
    reel(style->size);
    reel(style->lineHeight);
    reel(style->ascent);
    previous->size = style->size;
    previous->lineHeight = style->lineHeight;
    previous->ascent = style->ascent;
    flags |= 0x04;
    if (style->font != previous->font) {
      // The music-font placeholder is written without a name, as the
      // reader expects it.
      Str255 pname = {0};
      if ((int16_t)style->font != kFontePlaceholderVellari) GetFontName((int16_t)style->font, pname);
      // The Pascal name is written as its bytes, without the leading length byte.
      champ(reinterpret_cast<const char*>(pname + 1),
            static_cast<int32_t>(strnlen(reinterpret_cast<const char*>(pname + 1), pname[0])));
      previous->font = style->font;
      flags |= 0x01;
    }
  }
  if (style->face != previous->face) {
    entier(style->face);
    previous->face = style->face;
    flags |= 0x02;
  }
  if (style->color.red != previous->color.red || style->color.green != previous->color.green ||
      style->color.blue != previous->color.blue) {
    entier(style->color.red);
    entier(style->color.green);
    entier(style->color.blue);
    previous->color = style->color;
    flags |= 0x08;
  }
  // 0x80 keeps the flags byte from ever being zero, which the reader would take as no flags byte.
  w.Octet(static_cast<uint8_t>(flags | 0x80));
  w.Octets(champs, n);
}

}  // namespace

// previous carries over between calls, so each entry is written as a delta against the one before.
// The call flushes before returning.
void AddSTElementStyleHandle(Handle out, const ExtendedStyle* style, TextDataPrevStyle* previous) {
  Ecrivain w(out);
  EcritEntree(w, style, previous);
  w.Vide();
}

Handle CvtStyleHandleToTextData(ExtendedStylHandle sh, TextStyle* textStyle) {
  Handle out = NewHandle(0);
  // A null sh gives an empty handle; a failed allocation gives null.
  if (!out || !sh) return out;
  int32_t nRuns = (*sh)->nRuns;
  const ExtendedStyle* styles = ExtendedStyles(sh);
  const ExtendedRun* runs = ExtendedRuns(sh);
  // If the first run names no entry, textStyle keeps what the caller put in it.
  if (textStyle && nRuns >= 1 && runs[0].style < (*sh)->nStyles) {
    ExtendedTEStyleToTextStyle(&styles[runs[0].style], textStyle);
  }
  // With textStyle given, a single-run text is fully described by it, so the style part is left
  // empty.
  if (textStyle && nRuns < 2) return out;
  if (!EcritPartieStyle(out, styles, (*sh)->nStyles, runs, nRuns)) SetHandleSize(out, 0);
  return out;
}

void AddRunAndStyle(const ExtendedStyle* style, int32_t start, Handle runsHandle, Handle stylesHandle) {
  // Entries are matched on font, face, size and colour only. A match keeps the first entry's
  // lineHeight and ascent.
  int32_t n = (int32_t)(GetHandleSize(stylesHandle) / (Size)sizeof(ExtendedStyle));
  int32_t index = -1;
  ExtendedStyle* styles = reinterpret_cast<ExtendedStyle*>(*stylesHandle);
  for (int32_t i = 0; i < n; i++) {
    const ExtendedStyle& s = styles[i];
    if (s.font == style->font && s.face == style->face && s.size == style->size && s.color.red == style->color.red &&
        s.color.green == style->color.green && s.color.blue == style->color.blue) {
      index = i;
      break;
    }
  }
  if (index < 0) {
    ExtendedStyle e = *style;
    e.useCount = 0;
    if (!Append(stylesHandle, &e, sizeof e)) return;
    index = n;
  }
  ExtendedRun run{start, (uint16_t)index};
  if (!Append(runsHandle, &run, sizeof run)) return;
  // Re-read through the handle, since the append may have moved its block.
  reinterpret_cast<ExtendedStyle*>(*stylesHandle)[index].useCount++;
}

Handle CvtStyleHandleToTextDataRange(ExtendedStylHandle sh, int32_t start, int32_t end, const TextStyle* defaultStyle,
                                     TextStyle* textStyleOut) {
  TextStyle zero{};
  if (!defaultStyle) defaultStyle = &zero;
  ExtendedStyle def = StyleDepuis(defaultStyle);
  {
    PortPresent port;
    ExtendedTextState state;
    ExtendedGetTextState(&state);
    TextFont(defaultStyle->font);
    TextFace(defaultStyle->face);
    TextSize(defaultStyle->size);
    FontInfo fi{};
    GetFontMetrics(&fi);
    float a = fi.ascent, d = fi.descent;
    // For this font, ascent and descent are taken at a quarter of what the port reports.
    if (defaultStyle->font == etatFontes().vellariPrint) {
      a /= 4;
      d /= 4;
    }
    def.lineHeight = a + d + fi.leading;
    def.ascent = a;
    ExtendedSetTextState(&state, nullptr);
  }

  Handle runsH = NewHandle(0), stylesH = NewHandle(0);
  Handle out = nullptr;
  if (runsH && stylesH) {
    ExtendedStyle atStart = def;
    int32_t k = 0, nRuns = 0;
    if (sh) {
      nRuns = (*sh)->nRuns;
      const ExtendedRun* runs = ExtendedRuns(sh);
      while (k < nRuns && runs[k].start <= start) k++;
      if (k > 0) atStart = ExtendedStyles(sh)[runs[k - 1].style];
    }
    // With textStyleOut given, the starting style goes out there and no run is recorded at 0.
    if (textStyleOut) ExtendedTEStyleToTextStyle(&atStart, textStyleOut);
    else AddRunAndStyle(&atStart, 0, runsH, stylesH);
    if (sh) {
      for (int32_t j = k; j <= nRuns; j++) {
        ExtendedRun run = ExtendedRuns(sh)[j];
        // Runs starting at or after end are left out; the sentinel, if reached, takes the default
        // style. From 3 to 8 over runs 0 (A), 5 (B) and sentinel 11, the result is A at 0, B at 2
        // and a sentinel at 6.
        if (run.start >= end) break;
        ExtendedStyle st = j == nRuns ? def : ExtendedStyles(sh)[run.style];
        AddRunAndStyle(&st, run.start - start, runsH, stylesH);
      }
    }
    out = NewHandle(0);
    int32_t recorded = (int32_t)(GetHandleSize(runsH) / (Size)sizeof(ExtendedRun));
    // With no entry recorded, which can happen when the starting style went to textStyleOut and no
    // run starts before end, the part stays empty.
    if (out && GetHandleSize(stylesH) > 0) {
      ExtendedRun sentinel{end - start + 1, kExtendedSentinelStyle};
      if (Append(runsH, &sentinel, sizeof sentinel)) {
        int32_t nStyles = (int32_t)(GetHandleSize(stylesH) / (Size)sizeof(ExtendedStyle));
        if (!EcritPartieStyle(out, reinterpret_cast<ExtendedStyle*>(*stylesH), nStyles,
                              reinterpret_cast<ExtendedRun*>(*runsH), recorded)) {
          SetHandleSize(out, 0);
        }
      }
    }
  }
  DisposeHandle(runsH);
  DisposeHandle(stylesH);
  return out;
}

// ---- styled string <-> styled text record ---------------------------------------------------

void CvtTextDataToTEHandle(ExtendedTE te, const char* text, int32_t length, const TextStyle* textStyle) {
  if (!te) return;
  // Null or empty text clears the record and applies textStyle, if given, to the whole of it.
  if (!text || length <= 0 || !text[0]) {
    ExtendedTESetStartEnd(te, 0, (*te)->teLength);
    ExtendedTEDelete(te);
    if (textStyle) ExtendedTESetStyle(doAll, textStyle, 0, te);
    ExtendedTECalText(te);
    return;
  }
  char* copy = CopyString(text, length);
  if (!copy) return;
  ExtendedStylHandle sh = CvtTextDataToStyleHandle(copy);  // a damaged part leaves "<?>" in the copy
  const char* body = GetTexteBrutTexteStyle(static_cast<const char*>(copy));
  int32_t n = CLength(body);
  // Two cases: a parsed style handle goes into a record that has one of its own, and every other
  // case gets a single style.
  if (sh && (*te)->styleHandle) {
    if (RemplaceTexte(te, body, n)) {
      SetStylHandleLength(sh, n);
      ExtendedSetStylHandle(sh, te);
    } else {
      ExtendedDisposeStylHandle(sh);
    }
  } else {
    TextStyle style{};
    if (sh) {
      // A single-style record takes the first run's style.
      if ((*sh)->nRuns > 0) ExtendedTEStyleToTextStyle(&ExtendedStyles(sh)[ExtendedRuns(sh)[0].style], &style);
      ExtendedDisposeStylHandle(sh);
    } else if (textStyle) {
      style = *textStyle;
      // Styles parsed from a style part are already zoomed by LitPartieStyle, so only the caller's
      // style and the default 12 are scaled here.
      if (style.size == 0) style.size = 12;
      style.size = (int16_t)Zoom(style.size);
    } else {
      style.size = (int16_t)Zoom(12);
    }
    if (RemplaceTexte(te, body, n)) {
      if ((*te)->styleHandle) ExtendedInitStylHandle((*te)->styleHandle, &style, n, te);
      else ExtendedTESetStyle(doAll, &style, 0, te);
    }
  }
  DisposePtr(copy);
  ExtendedTECalText(te);
}

char* CvtExtendedTEHandleToTextData(ExtendedTE te, int32_t maxLength, TextStyle* textStyle) {
  if (!te) return nullptr;
  if (textStyle) ExtendedTEGetStyle(0, textStyle, nullptr, nullptr, te);
  Handle part = CvtStyleHandleToTextData((*te)->styleHandle, textStyle);
  int32_t length = (*te)->teLength;
  int64_t p = part ? GetHandleSize(part) : 0;
  // A maxLength below 1 means no limit. When the style part plus the text would reach maxLength,
  // the part is dropped and the text is cut to maxLength - 1 bytes to leave room for the NUL. A
  // maxLength of 10 keeps 9 bytes, or fewer if byte 9 continues a UTF-8 sequence.
  if (maxLength >= 1 && p + length >= maxLength) {
    SetHandleSize(part, 0);
    length = maxLength - 1;
    // Never end inside a UTF-8 sequence.
    if ((*te)->charMode == 4) {
      const char* t = *(*te)->hText;
      while (length > 0 && ((uint8_t)t[length] & 0xC0) == 0x80) length--;
    }
  }
  char* r = Assemble(part, (*te)->hText ? *(*te)->hText : nullptr, length);
  DisposeHandle(part);
  return r;
}

void DisposeTextData(char* s) {
  if (s) DisposePtr(s);
}

void AddStyleHandleToStyleHandle(ExtendedStylHandle source, ExtendedStylHandle destination, int32_t offset) {
  if (!source || !destination) return;
  int32_t n = (*source)->nRuns;
  for (int32_t i = 0; i < n; i++) {
    ExtendedRun run = ExtendedRuns(source)[i];
    // Runs naming no entry of source are skipped. The others are merged into destination's table
    // and placed offset bytes later.
    if (run.style >= (*source)->nStyles) continue;
    ExtendedStyle st = ExtendedStyles(source)[run.style];
    int32_t index = ExtendedAddStyleF((int16_t)st.font, st.face, st.size, &st.color, destination, nullptr);
    if (index < 0) continue;
    Extended_NewRun(offset + run.start, index, destination);
  }
  // Neighbouring runs are merged over the whole of destination afterwards.
  Extended_CleanRun(destination, 0, (*destination)->nRuns - 1);
}

void AddStyleHandleRangeToText(ExtendedTE te, const char* text, int32_t position, const TextStyle* textStyle) {
  if (!te || !text) return;
  ExtendedStylHandle dst = (*te)->styleHandle;
  if (!dst) return;
  int32_t n = GetStrlenBrutTexteStyle(text);
  ExtendedStylHandle src = LitCopie(text, CLength(text));
  if (src) {
    SetStylHandleLength(src, n);
    if ((*src)->nRuns > 0) {
      // Text before a late first run gets textStyle instead of being left unstyled.
      if (textStyle && ExtendedRuns(src)[0].start > 0) {
        int32_t index = ExtendedAddStyle(textStyle, src, nullptr);
        if (index >= 0) Extended_NewRun(0, index, src);
      }
    } else if (textStyle) {
      ExtendedInitStylHandle(src, textStyle, n, nullptr);
    }
  } else if (textStyle) {
    // A plain string with a textStyle is applied as one run of that style over its n bytes.
    src = ExtendedNewStylHandle();
    if (src) ExtendedInitStylHandle(src, textStyle, n, nullptr);
  }
  if (src) AddStyleHandleToStyleHandle(src, dst, position);
  ExtendedDisposeStylHandle(src);
}

// ---- sub-strings ----------------------------------------------------------------------------

char* ExtraitSousChaineStyle(const char* text, int32_t from, int32_t to, const TextStyle* defaultStyle) {
  // A null text gives a new empty string.
  if (!text) return CopyString("", 1);
  Dpi72 dpi;
  const char* body;
  int32_t n;
  TexteEtLongueur(text, CLength(text), &body, &n);
  // from and to are clamped into the text, with to never before from. A 5-byte text with 2 to 9
  // becomes 2 to 5.
  from = from < 0 ? 0 : (from > n ? n : from);
  to = to < from ? from : (to > n ? n : to);
  int32_t length = to - from;
  ExtendedStylHandle sh = length > 0 ? LitCopie(text, CLength(text)) : nullptr;
  // A plain or empty result has no style part.
  if (!sh) return Assemble(nullptr, body + from, length);
  SetStylHandleLength(sh, n);
  TextStyle zero{};
  // textStyleOut is null, so a run at 0 is always written.
  Handle part = CvtStyleHandleToTextDataRange(sh, from, to, defaultStyle ? defaultStyle : &zero, nullptr);
  char* r = Assemble(part, body + from, length);
  DisposeHandle(part);
  ExtendedDisposeStylHandle(sh);
  return r;
}

char* SupprimeSousChaineStyle(const char* text, int32_t from, int32_t to, int32_t textLength) {
  if (!text) return CopyString("", 1);
  Dpi72 dpi;
  const char* body;
  int32_t n;
  TexteEtLongueur(text, CLength(text), &body, &n);
  // A non-negative textLength shorter than the text limits the text to that many bytes.
  if (textLength >= 0 && textLength < n) n = textLength;
  from = from < 0 ? 0 : (from > n ? n : from);
  to = to < from ? from : (to > n ? n : to);
  int32_t newLength = n - (to - from);
  char* joined = NewTextPtr((int64_t)newLength + 1);
  if (!joined) return nullptr;
  memcpy(joined, body, (size_t)from);
  memcpy(joined + from, body + to, (size_t)(n - to));
  joined[newLength] = 0;
  ExtendedStylHandle sh = LitCopie(text, CLength(text));
  char* r;
  if (sh) {
    SetStylHandleLength(sh, n);
    // Called with the negative length of the cut. Deleting 1 to 3 from "abcdef" leaves "adef" with
    // a sentinel at 5.
    ExtendedRunAdjust(from, from - to, sh);
    SetStylHandleLength(sh, newLength);
    r = AssembleStyle(sh, joined, newLength);
    ExtendedDisposeStylHandle(sh);
  } else {
    r = Assemble(nullptr, joined, newLength);
  }
  DisposePtr(joined);
  return r;
}

char* InsereSousChaineStyle(const char* inserted, int32_t insertedLength, const char* destination, int32_t position,
                            int32_t destinationLength) {
  Dpi72 dpi;
  const char* ins = "";
  const char* dst = "";
  int32_t n1 = 0, n2 = 0;
  if (inserted) TexteEtLongueur(inserted, CLength(inserted), &ins, &n1);
  if (destination) TexteEtLongueur(destination, CLength(destination), &dst, &n2);
  if (insertedLength >= 0 && insertedLength < n1) n1 = insertedLength;
  if (destinationLength >= 0 && destinationLength < n2) n2 = destinationLength;
  // Nothing to insert: a copy of the whole destination, style part included, is returned.
  if (n1 == 0) return destination ? CopyString(destination, CLength(destination)) : CopyString("", 1);
  position = position < 0 ? 0 : (position > n2 ? n2 : position);
  const int32_t newLength = n1 + n2;

  char* joined = NewTextPtr((int64_t)newLength + 1);
  if (!joined) return nullptr;
  memcpy(joined, dst, (size_t)position);
  memcpy(joined + position, ins, (size_t)n1);
  memcpy(joined + position + n1, dst + position, (size_t)(n2 - position));
  joined[newLength] = 0;

  ExtendedStylHandle src = inserted ? LitCopie(inserted, CLength(inserted)) : nullptr;
  ExtendedStylHandle dsh = destination ? LitCopie(destination, CLength(destination)) : nullptr;
  ExtendedStylHandle result = nullptr;
  if (src) {
    SetStylHandleLength(src, n1);
    // The inserted runs move to the insertion point before they are merged.
    ExtendedRunOffset(0, position, src);
  }
  if (dsh) {
    SetStylHandleLength(dsh, n2);
    // The style that the text after the insertion keeps.
    int32_t k = Extended_NumRun(position < n2 ? position : n2 - 1, dsh);
    ExtendedStyle after{};
    bool hasAfter = k >= 0 && position < n2;
    if (hasAfter) after = ExtendedStyles(dsh)[ExtendedRuns(dsh)[k].style];
    ExtendedRunOffset(position, n1, dsh);
    SetStylHandleLength(dsh, newLength);
    if (src) {
      // The boundary after the insertion goes in before the inserted runs, so
      // that cleaning cannot join the inserted style with a later run.
      int32_t k2 = Extended_NumRun(position + n1, dsh);
      if (hasAfter && k2 >= 0 && ExtendedRuns(dsh)[k2].start != position + n1) {
        int32_t index = ExtendedAddStyleF((int16_t)after.font, after.face, after.size, &after.color, dsh, nullptr);
        if (index >= 0) Extended_NewRun(position + n1, index, dsh);
      }
      AddStyleHandleToStyleHandle(src, dsh, 0);
    } else if ((*dsh)->nRuns > 0 && ExtendedRuns(dsh)[0].start > 0) {
      // Inserted at the very start: the inserted text takes the first style.
      ExtendedRuns(dsh)[0].start = 0;
    }
    // A styled destination keeps its table, and the inserted runs are merged into it.
    result = dsh;
  } else if (src) {
    // With a plain destination, the inserted styles cover it all. Text before the insertion takes
    // the first inserted style, and text after takes the last.
    if ((*src)->nRuns > 0) ExtendedRuns(src)[0].start = 0;
    SetStylHandleLength(src, newLength);
    result = src;
  }
  char* r = result ? AssembleStyle(result, joined, newLength) : Assemble(nullptr, joined, newLength);
  ExtendedDisposeStylHandle(src);
  ExtendedDisposeStylHandle(dsh);
  DisposePtr(joined);
  return r;
}

char* ConcateneSousChaineStyle(const char* a, int32_t from, int32_t to, char* b) {
  char* part = ExtraitSousChaineStyle(a, from, to, nullptr);
  // 9999 is clamped to the length of b's text, so the part lands at the end of any text up to 9999
  // bytes. b is freed in every case and must not be used afterwards.
  char* r = InsereSousChaineStyle(part, -1, b, 9999, -1);
  DisposeTextData(part);
  DisposeTextData(b);
  return r;
}

char* CreeChaineStyle(const char* plain, const TextStyle* style) {
  Dpi72 dpi;
  PortPresent port;
  Rect r{0, 0, 32000, 32000};
  ExtendedTE te = ExtendedTEStylNew(&r, &r);
  if (!te) return nullptr;
  const char* t = plain ? plain : "";
  CvtTextDataToTEHandle(te, t, CLength(t), style);
  // No textStyle is passed, so the style part is written even for a single style.
  char* s = CvtExtendedTEHandleToTextData(te, 0, nullptr);
  ExtendedTEDispose(te);
  return s;
}

char* ConcateneChaineAvecStyle(const char* plain, const TextStyle* style, char* b) {
  // b is freed, as in ConcateneSousChaineStyle.
  char* s = CreeChaineStyle(plain, style);
  char* r = InsereSousChaineStyle(s, -1, b, 9999, -1);
  DisposeTextData(s);
  DisposeTextData(b);
  return r;
}

bool ExtraitStyleChaine(const char* text, int32_t offset, TextStyle* out) {
  if (!text || !out) return false;
  Dpi72 dpi;
  ExtendedStylHandle sh = LitCopie(text, CLength(text));
  if (!sh) return false;
  // Gives false for plain text or when no run covers offset; out is then unchanged.
  int32_t k = Extended_NumRun(offset, sh);
  if (k >= 0) ExtendedTEStyleToTextStyle(&ExtendedStyles(sh)[ExtendedRuns(sh)[k].style], out);
  ExtendedDisposeStylHandle(sh);
  return k >= 0;
}

// Returns the plain text with kTextDataEndField after each run's text, then a NUL. Runs at 0 and 4
// over "abcdefg" give "abcd", a marker, "efg", a marker. The first run always begins at 0. A plain
// string gets no markers.
Handle InjecteRunsDansChaine(const char* text, int32_t totalLength) {
  Dpi72 dpi;
  const char* body;
  int32_t n;
  TexteEtLongueur(text ? text : "", text ? totalLength : 0, &body, &n);
  Handle out = NewHandle(0);
  if (!out) return nullptr;
  ExtendedStylHandle sh = text ? LitCopie(text, totalLength) : nullptr;
  if (!sh) {
    Append(out, body, n);
    AppendByte(out, 0);
    return out;
  }
  int32_t nRuns = (*sh)->nRuns;
  for (int32_t i = 0; i < nRuns; i++) {
    const ExtendedRun* runs = ExtendedRuns(sh);
    int32_t a = i == 0 ? 0 : runs[i].start;
    int32_t b = i + 1 < nRuns ? runs[i + 1].start : n;
    a = a > n ? n : a;
    b = b > n ? n : (b < a ? a : b);
    Append(out, body + a, b - a);
    AppendByte(out, kTextDataEndField);
  }
  AppendByte(out, 0);
  ExtendedDisposeStylHandle(sh);
  return out;
}

// Reads the markers of a text from InjecteRunsDansChaine back into source's runs. The i-th marker
// moves the start of run i to the byte count reached so far, so "abcd", marker, "efg", marker puts
// run 1 at 4 and the sentinel at 7.
Handle RecupereRunsDansChaine(const char* source, int32_t totalLength, const char* marked) {
  Dpi72 dpi;
  const char* m = marked ? marked : "";
  int32_t mLength = CLength(m);
  ExtendedStylHandle sh = source ? LitCopie(source, totalLength) : nullptr;
  Handle out = NewHandle(0);
  if (!out) {
    ExtendedDisposeStylHandle(sh);
    return nullptr;
  }
  if (!sh) {
    // A plain source gave no markers, so the marked text is copied as it is.
    Append(out, m, mLength);
    AppendByte(out, 0);
    return out;
  }
  char* text = NewTextPtr((int64_t)mLength + 1);
  int32_t n = 0;
  if (text) {
    int32_t mark = 0;
    for (int32_t i = 0; i < mLength; i++) {
      if ((uint8_t)m[i] != kTextDataEndField) {
        text[n++] = m[i];
        continue;
      }
      mark++;
      // Markers beyond nRuns are removed from the text but move no run.
      if (mark <= (*sh)->nRuns) ExtendedRuns(sh)[mark].start = n;
    }
    text[n] = 0;
  }
  Handle part = CvtStyleHandleToTextData(sh, nullptr);
  if (part) Append(out, *part, (int32_t)GetHandleSize(part));
  Append(out, text, n);
  AppendByte(out, 0);
  DisposeHandle(part);
  if (text) DisposePtr(text);
  ExtendedDisposeStylHandle(sh);
  return out;
}

// Draws bytes offset to offset + length of the text, run by run, in each run's font, face and
// colour, and returns the largest ascent. A negative or too long length runs to the end. Plain
// text is drawn in the port's current style.
int16_t TraceChaineStyle(const char* text, int32_t offset, int32_t length, int16_t angle) {
  if (!text) return 0;
  const char* body;
  int32_t n;
  TexteEtLongueur(text, CLength(text), &body, &n);
  offset = offset < 0 ? 0 : (offset > n ? n : offset);
  int32_t end = length < 0 || length > n - offset ? n : offset + length;
  ExtendedStylHandle sh = LitCopie(text, CLength(text));
  if (!sh) {
    UTFDrawText(nullptr, body, offset, end - offset, angle);
    FontInfo fi{};
    GetFontMetrics(&fi);
    return fi.ascent;
  }
  SetStylHandleLength(sh, n);
  int16_t ascent = 0;
  int32_t nRuns = (*sh)->nRuns;
  for (int32_t i = 0; i < nRuns; i++) {
    ExtendedRun run = ExtendedRuns(sh)[i];
    int32_t a = run.start > offset ? run.start : offset;
    int32_t b = ExtendedRuns(sh)[i + 1].start;
    if (b > end) b = end;
    if (i == 0) a = offset;  // text before a late first run keeps the first style
    if (a >= b) continue;
    const ExtendedStyle& st = ExtendedStyles(sh)[run.style];
    // The size is truncated to whole points.
    SetTextFontSize((int16_t)st.font, (float)(int32_t)st.size);
    TextFace(st.face);
    RGBForeColor(&st.color);
    UTFDrawText(nullptr, body, a, b - a, angle);
    FontInfo fi{};
    GetFontMetrics(&fi);
    // The port is left in the last drawn run's font, face and colour.
    if (fi.ascent > ascent) ascent = fi.ascent;
  }
  ExtendedDisposeStylHandle(sh);
  return ascent;
}
