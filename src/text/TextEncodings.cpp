/*
 * Converts text between byte encodings (MS-DOS, Windows, Mac Roman, HTML, UTF-8, Shift-JIS) and
 * UTF-16. Most conversions decode the source into a growing UTF-16 intermediate (Units), may
 * rewrite its line ends, and then encode it into the target. Results come from NewEncodedStr,
 * which hands out a slot from a small per-thread pool of fixed buffers for short results and a
 * fresh NewPtr block otherwise. Each result goes back through DisposeEncodedStr, so a slot is
 * released rather than passed to DisposePtr. Per-thread state lives in EtatUnite, reached through
 * etatUnite(), and UTF-8 helpers step forward and back over sequences in a byte buffer.
 */
#include "text/TextEncodings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/EncodingTables.h"
#include "platform/EtatFil.h"
#include "platform/Memory.h"

namespace {

// One pool buffer. inUse marks it handed out, and tag holds the FourCC of its current holder; both
// are cleared on release.
struct PoolSlot {
  uint8_t inUse;
  Ptr buffer;
  uint32_t tag;
};
namespace {

// What this unit keeps from one call to the next, on each thread.
struct EtatUnite {
  // Slot buffers stay null until the first small request builds them. If that build fails they
  // stay null, and every request falls through to NewPtr.
  PoolSlot gPool[kEncodedStrPoolSize];
  bool gPoolMade = false;
  // Read by DecodeHTML for bytes above 126: 1 maps through the Windows table, 2 through Mac Roman,
  // 4 decodes UTF-8, and any other value keeps the byte as its own code point.
  int32_t gDefault8BitHTMLEncoding = 1;
  // Scratch copy of the units during ConvertLineEnds, kept between calls so its capacity is
  // reused.
  std::vector<UniChar> tmpFinsLigne;

  // The slots share one block, the first slot's.
  ~EtatUnite() {
    // gPoolMade guards the release, since gPool[0].buffer is only set once the shared block
    // exists.
    if (gPoolMade) DisposePtr(gPool[0].buffer);
  }
};

EtatUnite& etatUnite() { return BlocFil<EtatUnite>(); }

}  // namespace

// Nothing converts more than this: a longer request is refused (null).
constexpr int64_t kMaxConversion = 256 * 1024 * 1024;

constexpr UniChar kCR = 13, kLF = 10;

// Exchanges the two bytes of a unit, e.g. 0x1234 -> 0x3412; used both to read and to write the
// swapped UTF-16 form.
UniChar Swap(UniChar u) { return static_cast<UniChar>((u >> 8) | (u << 8)); }

// ---- decoding into UTF-16 ---------------------------------------------------

// A growing UTF-16 intermediate in an EncodedStr.
struct Units {
  UniChar* u = nullptr;
  int32_t n = 0;
  EncodedStr owner = nullptr;
  // Allocates capacity units of two bytes each and refuses more than half of kMaxConversion units.
  // A zero or negative capacity still gets one unit, so owner is non-null on success. Writers
  // never check bounds, so the capacity must cover every unit they can emit.
  bool Make(int64_t capacity) {
    if (capacity > kMaxConversion / 2) return false;
    if (capacity < 1) capacity = 1;
    owner = NewEncodedStr(static_cast<int32_t>(capacity * 2), FourCC("u16 "));
    // u aliases the same buffer as owner, and Free releases it through owner.
    u = reinterpret_cast<UniChar*>(owner);
    return owner != nullptr;
  }
  // After Free both pointers are null, and a second call passes null, which DisposeEncodedStr
  // ignores.
  void Free() {
    DisposeEncodedStr(owner);
    owner = nullptr;
    u = nullptr;
  }
};

// Binary search of Jis2UnicodeTab by code over every entry but the last; a code not found yields
// 0xFFFD.
UniChar JisDecode(uint16_t code) {
  const JisUnicodePair* end = Jis2UnicodeTab + kJis2UnicodeCount - 1;
  const JisUnicodePair* p =
      std::lower_bound(Jis2UnicodeTab, end, code, [](const JisUnicodePair& e, uint16_t c) { return e.code < c; });
  return (p != end && p->code == code) ? p->unicode : 0xFFFD;
}

// Emits one unit per byte. Bytes below 0x80 pass through, and the others index the table from
// first: with first 0x80, byte 0x80 reads entry 0 and 0xFF reads entry 127.
void DecodeBytes(const uint8_t* s, int32_t length, const uint16_t* table, int first, Units& out) {
  for (int32_t i = 0; i < length; i++) {
    uint8_t b = s[i];
    out.u[out.n++] = b < 0x80 ? b : table[b - first];
  }
}

// UTFCharToUnicode consumes at least one byte whenever bytes remain, so the loop always advances;
// the break only covers a zero return.
void DecodeUTF8(const uint8_t* s, int32_t length, Units& out) {
  int32_t i = 0;
  while (i < length) {
    UniChar c;
    int32_t used = UTFCharToUnicode(s + i, &c, length - i);
    if (used <= 0) break;
    out.u[out.n++] = c;
    i += used;
  }
}

// Bytes under 0x20 pass through. A lead byte in 0x81-0x9F or 0xE0-0xFC with a byte after it forms
// one code, e.g. 0x82 0xA0 -> JisDecode(0x82A0), and consumes both bytes. Any other byte,
// including a lead byte at the very end, is looked up alone.
void DecodeShiftJis(const uint8_t* s, int32_t length, Units& out) {
  for (int32_t i = 0; i < length; i++) {
    uint8_t b = s[i];
    if (b < 0x20) {
      out.u[out.n++] = b;
    } else if (((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) && i + 1 < length) {
      out.u[out.n++] = JisDecode(static_cast<uint16_t>(b << 8 | s[i + 1]));
      i++;
    } else {
      out.u[out.n++] = JisDecode(b);
    }
  }
}

// Linear scan of HTML2UnicodeTab up to the entry whose unicode is 0. Names must match exactly in
// length and bytes, so case matters.
const HtmlEntity* EntityByName(const char* name, size_t len) {
  for (const HtmlEntity* e = HTML2UnicodeTab; e->unicode != 0; e++) {
    if (strlen(e->name) == len && memcmp(e->name, name, len) == 0) return e;
  }
  return nullptr;
}

// Returns the first entry in table order for that character; UnicodeTextToHTML uses it to pick a
// named form.
const HtmlEntity* EntityByChar(UniChar c) {
  for (const HtmlEntity* e = HTML2UnicodeTab; e->unicode != 0; e++) {
    if (e->unicode == c) return e;
  }
  return nullptr;
}

// Emits at most one unit per source byte: a <br> gives one unit for four bytes and an entity gives
// one for its whole text. This keeps it within the capacity Decode reserves.
void DecodeHTML(const uint8_t* s, int32_t length, Units& out) {
  int32_t i = 0;
  while (i < length) {
    uint8_t b = s[i];
    if (b > 126) {
      // Case 4 consumes a whole UTF-8 sequence, and an invalid lead byte still advances one byte.
      switch (etatUnite().gDefault8BitHTMLEncoding) {
        case 4: {
          UniChar c;
          int32_t used = UTFCharToUnicode(s + i, &c, length - i);
          out.u[out.n++] = c;
          i += used > 0 ? used : 1;
          continue;
        }
        case 2: out.u[out.n++] = b >= 0x80 ? MacRoman2UnicodeTable[b - 0x80] : b; break;
        // Byte 0x7F is kept as is in both table cases, since only bytes from 0x80 are looked up.
        case 1: out.u[out.n++] = b >= 0x80 ? Windows2UnicodeTable[b - 0x7F] : b; break;
        default: out.u[out.n++] = b; break;
      }
      i++;
      continue;
    }
    // Only the exact four-byte form, with letters in either case, becomes a CR; <br/> or <br > is
    // copied as text.
    if (b == '<' && i + 4 <= length && (s[i + 1] | 0x20) == 'b' && (s[i + 2] | 0x20) == 'r' && s[i + 3] == '>') {
      out.u[out.n++] = kCR;
      i += 4;
      continue;
    }
    if (b == '&') {
      int32_t semi = -1;
      // The semicolon must come within eight bytes of the ampersand, so names longer than seven
      // characters are never recognised and stay as literal text.
      for (int32_t k = i + 1; k < length && k <= i + 8; k++) {
        if (s[k] == ';') {
          semi = k;
          break;
        }
      }
      // An empty name (&;) or a missing semicolon leaves the ampersand as a literal byte, and
      // scanning resumes at the next byte.
      if (semi > i + 1) {
        const char* name = reinterpret_cast<const char*>(s + i + 1);
        size_t len = static_cast<size_t>(semi - i - 1);
        bool taken = false;
        if (name[0] == '#') {
          // A decimal reference, read as a signed 16-bit number.
          size_t k = 1;
          bool neg = false;
          if (k < len && (name[k] == '-' || name[k] == '+')) neg = name[k++] == '-';
          int32_t v = 0;
          size_t digits = 0;
          while (k < len && name[k] >= '0' && name[k] <= '9') {
            // Only the low 16 bits are kept as digits accumulate, so &#65537; gives 1. A minus
            // sign negates the value, so &#-1; gives 0xFFFF.
            v = (v * 10 + (name[k] - '0')) & 0xFFFF;
            k++;
            digits++;
          }
          if (neg) v = -v;
          UniChar c = static_cast<UniChar>(v);
          // A reference with no digits or a value of 0 is rejected. Non-digits after the digits
          // are ignored, so &#65x; still gives 65.
          if (digits && c != 0) {
            out.u[out.n++] = c;
            taken = true;
          }
        } else if (const HtmlEntity* e = EntityByName(name, len)) {
          out.u[out.n++] = e->unicode;
          taken = true;
        }
        if (taken) {
          i = semi + 1;
          continue;
        }
      }
    }
    out.u[out.n++] = b;
    i++;
  }
}

// Decodes any source into units; capacity covers the line-end growth too.
bool Decode(const uint8_t* text, int32_t offset, int32_t length, int32_t source, Units& out) {
  // Encoding values above kEncodingUTF16Swapped are treated as host-order UTF-16.
  int32_t enc = source & kEncodingMask;
  if (enc > kEncodingUTF16Swapped) enc = kEncodingUTF16Host;
  // Reserves two units per source unit or byte: decoders emit at most one each, which leaves room
  // for ConvertLineEnds to double every line end.
  if (!out.Make(static_cast<int64_t>(length) * 2)) return false;
  if (enc >= kEncodingUTF16Host) {
    // For UTF-16 sources, offset and length count units, not bytes; memcpy reads each unit without
    // assuming alignment.
    const uint8_t* p = text + static_cast<int64_t>(offset) * 2;
    for (int32_t i = 0; i < length; i++) {
      UniChar u;
      memcpy(&u, p + i * 2, 2);
      out.u[out.n++] = enc == kEncodingUTF16Swapped ? Swap(u) : u;
    }
    return true;
  }
  const uint8_t* p = text + offset;
  // A value below the UTF-16 ones that matches no case leaves zero units and still succeeds.
  switch (enc) {
    case kEncodingMSDos: DecodeBytes(p, length, MSDos2UnicodeTable, 0x80, out); break;
    case kEncodingWindows: DecodeBytes(p, length, Windows2UnicodeTable, 0x7F, out); break;
    case kEncodingMacRoman: DecodeBytes(p, length, MacRoman2UnicodeTable, 0x80, out); break;
    case kEncodingHTML: DecodeHTML(p, length, out); break;
    case kEncodingUTF8: DecodeUTF8(p, length, out); break;
    case kEncodingShiftJis: DecodeShiftJis(p, length, out); break;
  }
  return true;
}

// ---- line ends --------------------------------------------------------------

int32_t DetectLineEnds(const Units& t) {
  // The last pattern seen wins. CR LF sets CRLF, and a LF not preceded by CR sets LF, e.g.
  // 'a\r\nb\nc' reports LF. A text with neither pattern reports CR. Fewer than two units reports
  // kLineEndSame, which ConvertLineEnds then treats as no conversion.
  if (t.n < 2) return kLineEndSame;
  int32_t found = kLineEndCR;
  for (int32_t i = 0; i + 1 < t.n; i++) {
    if (t.u[i] == kCR && t.u[i + 1] == kLF) {
      found = kLineEndCRLF;
    } else if (t.u[i] == kLF && (i == 0 || t.u[i - 1] != kCR)) {
      found = kLineEndLF;
    }
  }
  return found;
}

bool IsLineEnd(int32_t le) { return le == kLineEndCR || le == kLineEndLF || le == kLineEndCRLF; }

// Rewrites every source line end as the target's; the buffer holds two units
// per source unit, enough for CR -> CR LF.
void ConvertLineEnds(Units& t, int32_t from, int32_t to) {
  // kLineEndSame on the source means detect, and on the target it means keep the source's form. A
  // value other than CR, LF or CRLF after that leaves the text unchanged.
  if (from == kLineEndSame) from = DetectLineEnds(t);
  if (to == kLineEndSame) to = from;
  if (from == to || !IsLineEnd(from) || !IsLineEnd(to)) return;
  // The copy lets the loop write back into t.u while reading. Output grows when the target is
  // CRLF, at most doubling for a text made only of line ends, which fits Decode's capacity.
  auto& tmp = etatUnite().tmpFinsLigne;
  tmp.assign(t.u, t.u + t.n);
  int32_t n = 0;
  for (size_t i = 0; i < tmp.size(); i++) {
    bool match = false;
    if (from == kLineEndCRLF) {
      match = tmp[i] == kCR && i + 1 < tmp.size() && tmp[i + 1] == kLF;
    } else {
      match = tmp[i] == (from == kLineEndCR ? kCR : kLF);
    }
    if (!match) {
      t.u[n++] = tmp[i];
      continue;
    }
    // A CRLF pair consumes both units. Only the chosen source form is rewritten, so a lone LF
    // survives a CRLF-to-CR conversion, while LF to CR turns 'a\nb' into 'a\rb'.
    if (from == kLineEndCRLF) i++;
    if (to == kLineEndCRLF) {
      t.u[n++] = kCR;
      t.u[n++] = kLF;
    } else {
      t.u[n++] = to == kLineEndCR ? kCR : kLF;
    }
  }
  t.n = n;
}

// ---- encoding from UTF-16 ---------------------------------------------------

int SearchTable(const uint16_t* table, int count, UniChar c) {
  for (int i = 0; i < count; i++) {
    if (table[i] == c) return i;
  }
  return -1;
}

// Shift-JIS code of a character: the first entry of the table (in code
// order) that has it. Built once, then searched by halves.
struct JisReverse {
  UniChar unicode;
  uint16_t code;
};
// Built on first use from every table entry but the last and sorted by character; it is shared by
// all threads, unlike EtatUnite. stable_sort keeps table order among equal characters, which is
// what lets lower_bound reach the first one.
const std::vector<JisReverse>& JisByUnicode() {
  static const std::vector<JisReverse> v = [] {
    std::vector<JisReverse> r;
    for (int i = 0; i + 1 < kJis2UnicodeCount; i++) r.push_back({Jis2UnicodeTab[i].unicode, Jis2UnicodeTab[i].code});
    std::stable_sort(r.begin(), r.end(),
                     [](const JisReverse& a, const JisReverse& b) { return a.unicode < b.unicode; });
    return r;
  }();
  return v;
}

// Returns -1 when the character has no entry.
int32_t JisEncode(UniChar c) {
  const auto& v = JisByUnicode();
  auto p = std::lower_bound(v.begin(), v.end(), c, [](const JisReverse& e, UniChar x) { return e.unicode < x; });
  return (p != v.end() && p->unicode == c) ? p->code : -1;
}

// Sizes the output for the worst case per unit: 3 bytes for UTF-8 (UnicodeCharToUTF writes at most
// 3), 2 for Shift-JIS and UTF-16, and 1 for the single-byte targets. HTML is handed to
// UnicodeTextToHTML, which does its own sizing.
EncodedStr EncodeUnits(const UniChar* u, int32_t n, int32_t target, int32_t* lengthOut) {
  int32_t enc = target & kEncodingMask;
  if (enc > kEncodingUTF16Swapped) enc = kEncodingUTF16Host;
  int64_t size;
  switch (enc) {
    case kEncodingUTF8: size = int64_t(n) * 3; break;
    case kEncodingShiftJis: size = int64_t(n) * 2; break;
    case kEncodingHTML: return UnicodeTextToHTML(u, 0, n, lengthOut);
    case kEncodingUTF16Host:
    case kEncodingUTF16Swapped: size = int64_t(n) * 2; break;
    default: size = n; break;
  }
  if (lengthOut) *lengthOut = 0;
  if (size > kMaxConversion) return nullptr;
  // An empty input still gets a one-byte buffer, so success always returns non-null.
  EncodedStr out = NewEncodedStr(static_cast<int32_t>(size > 0 ? size : 1), FourCC("enc "));
  if (!out) return nullptr;
  uint8_t* o = reinterpret_cast<uint8_t*>(out);
  int32_t len = 0;
  for (int32_t i = 0; i < n; i++) {
    UniChar c = u[i];
    switch (enc) {
      case kEncodingMSDos: {
        // -2 marks ASCII that passes through, and -1 a character not in the table, which is
        // written as '?'.
        int k = c < 0x80 ? -2 : SearchTable(MSDos2UnicodeTable, 128, c);
        o[len++] = k == -2 ? static_cast<uint8_t>(c) : k >= 0 ? static_cast<uint8_t>(0x80 + k) : '?';
        break;
      }
      case kEncodingWindows:
      case kEncodingMacRoman: {
        const bool win = enc == kEncodingWindows;
        if (c < 0x80) {
          o[len++] = static_cast<uint8_t>(c);
          break;
        }
        // The music font's codes (a score's every glyph): neither table maps
        // that range, so the search is spared.
        if (c >= 0xF000 && c <= 0xF0FF) {
          o[len++] = static_cast<uint8_t>(c & 0xFF);
          break;
        }
        // The Windows table is searched over 129 entries starting at byte 0x7F, and Mac Roman over
        // 128 starting at 0x80. A match at index k therefore becomes byte 0x7F+k or 0x80+k.
        int k = win ? SearchTable(Windows2UnicodeTable, 129, c) : SearchTable(MacRoman2UnicodeTable, 128, c);
        if (k >= 0) {
          o[len++] = static_cast<uint8_t>((win ? 0x7F : 0x80) + k);
        } else if (c >= 0xF000 && c <= 0xF0FF) {
          o[len++] = static_cast<uint8_t>(c & 0xFF);
        } else {
          o[len++] = '?';
        }
        break;
      }
      case kEncodingUTF8: len += UnicodeCharToUTF(c, o + len); break;
      case kEncodingShiftJis: {
        if (c < 0x20) {
          o[len++] = static_cast<uint8_t>(c);
          break;
        }
        int32_t code = JisEncode(c);
        // Codes above 0xFF are written lead byte first, e.g. 0x82A0 -> 0x82 0xA0, and codes from 0
        // to 0xFF take one byte.
        if (code > 0xFF) {
          o[len++] = static_cast<uint8_t>(code >> 8);
          o[len++] = static_cast<uint8_t>(code);
        } else if (code >= 0) {
          o[len++] = static_cast<uint8_t>(code);
        } else if (c >= 0xF000 && c <= 0xF07F) {
          o[len++] = static_cast<uint8_t>(c & 0x7F);
        } else {
          o[len++] = '?';
        }
        break;
      }
      default: {
        UniChar v = enc == kEncodingUTF16Swapped ? Swap(c) : c;
        memcpy(o + len, &v, 2);
        len += 2;
        break;
      }
    }
  }
  // For UTF-16 targets the reported length is in units; for the others it is in bytes.
  if (lengthOut) *lengthOut = enc >= kEncodingUTF16Host ? len / 2 : len;
  return out;
}

// A zero length counts as bad, so an empty conversion returns null rather than an empty string.
bool BadRange(const void* text, int32_t offset, int32_t length) { return !text || offset < 0 || length <= 0; }

// Same path as ChangeTextEncoding without the line-end step. The intermediate is freed before
// returning, which releases its pool slot when it had one.
EncodedStr TwoStage(const void* text, int32_t offset, int32_t length, int32_t source, int32_t target,
                    int32_t* lengthOut) {
  if (lengthOut) *lengthOut = 0;
  if (BadRange(text, offset, length)) return nullptr;
  Units t;
  if (!Decode(static_cast<const uint8_t*>(text), offset, length, source, t)) return nullptr;
  EncodedStr r = EncodeUnits(t.u, t.n, target, lengthOut);
  t.Free();
  return r;
}

}  // namespace

// A request of up to kEncodedStrPoolBuffer bytes takes the first free pool slot; a larger request,
// or one made when every slot is taken, gets a NewPtr block. Slots belong to the calling thread's
// pool, so only DisposeEncodedStr on that thread recognises them.
EncodedStr NewEncodedStr(int32_t size, uint32_t tag) {
  auto& etatU = etatUnite();
  if (size <= 0) return nullptr;
  if (size <= kEncodedStrPoolBuffer) {
    if (!etatU.gPoolMade) {
      // The four buffers are made together, once.
      Ptr block = NewPtr(kEncodedStrPoolSize * kEncodedStrPoolBuffer);
      if (block) {
        for (int i = 0; i < kEncodedStrPoolSize; i++)
          etatU.gPool[i] = PoolSlot{0, block + i * kEncodedStrPoolBuffer, 0};
        etatU.gPoolMade = true;
      }
    }
    for (PoolSlot& slot : etatU.gPool) {
      if (slot.buffer && !slot.inUse) {
        slot.inUse = 1;
        slot.tag = tag;
        return slot.buffer;
      }
    }
  }
  return NewPtr(size);
}

// A pool buffer is only marked free and is never passed to DisposePtr; any other non-null pointer
// is released.
void DisposeEncodedStr(EncodedStr s) {
  if (!s) return;
  for (PoolSlot& slot : etatUnite().gPool) {
    if (slot.buffer == s) {
      slot.inUse = 0;
      slot.tag = 0;
      return;
    }
  }
  DisposePtr(s);
}

// The kEncodingMask part of source and target picks the codecs, and the kLineEndMask part picks
// the line ends. For example, source UTF-8|CRLF to target MacRoman|CR turns each CR LF into one CR
// before encoding.
EncodedStr ChangeTextEncoding(const void* text, int32_t offset, int32_t length, int32_t source, int32_t target,
                              int32_t* lengthOut) {
  if (lengthOut) *lengthOut = 0;
  if (BadRange(text, offset, length)) return nullptr;
  Units t;
  if (!Decode(static_cast<const uint8_t*>(text), offset, length, source, t)) return nullptr;
  ConvertLineEnds(t, source & kLineEndMask, target & kLineEndMask);
  EncodedStr r = EncodeUnits(t.u, t.n, target, lengthOut);
  t.Free();
  return r;
}

// Returns the bytes consumed, 0 only for null or no bytes. Bytes up to 0xBF, stray continuation
// bytes included, pass through as themselves. An invalid lead, a truncated sequence or a bad
// continuation gives 0xFFFD and consumes only the lead byte. Example: E2 82 AC gives v = 2, then
// 0x82, then 0x20AC, with 3 consumed.
int32_t UTFCharToUnicode(const uint8_t* bytes, UniChar* ch, int32_t available) {
  if (!bytes || available <= 0) {
    if (ch) *ch = 0;
    return 0;
  }
  uint8_t b = bytes[0];
  UniChar dummy;
  if (!ch) ch = &dummy;
  if (b <= 0xBF) {
    *ch = b;
    return 1;
  }
  int n;
  uint32_t v;
  if (b <= 0xDF) n = 2, v = b & 0x1F;
  else if (b <= 0xEF) n = 3, v = b & 0x0F;
  else if (b <= 0xF7) n = 4, v = b & 0x07;
  else if (b <= 0xFB) n = 5, v = b & 0x03;
  else if (b <= 0xFD) n = 6, v = b & 0x01;
  else {
    *ch = 0xFFFD;
    return 1;
  }
  if (n > available) {
    *ch = 0xFFFD;
    return 1;
  }
  for (int i = 1; i < n; i++) {
    if (bytes[i] < 0x80 || bytes[i] > 0xBF) {
      *ch = 0xFFFD;
      return 1;
    }
    v = (v << 6) | (bytes[i] & 0x3F);
  }
  // A character beyond 16 bits has no unit: keeping its low 16 bits would
  // turn it into an unrelated character (or a music-font code).
  *ch = v > 0xFFFF ? 0xFFFD : static_cast<UniChar>(v);
  return n;
}

// Writes 1 to 3 bytes and returns the count, e.g. 0x20AC -> E2 82 AC. Each unit in 0xD800-0xDFFF
// becomes '?', since units are encoded one at a time.
int32_t UnicodeCharToUTF(UniChar c, uint8_t* out) {
  if (c >= 0xD800 && c <= 0xDFFF) {
    out[0] = '?';
    return 1;
  }
  if (c < 0x80) {
    out[0] = static_cast<uint8_t>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<uint8_t>(0xC0 | (c >> 6));
    out[1] = static_cast<uint8_t>(0x80 | (c & 0x3F));
    return 2;
  }
  out[0] = static_cast<uint8_t>(0xE0 | (c >> 12));
  out[1] = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
  out[2] = static_cast<uint8_t>(0x80 | (c & 0x3F));
  return 3;
}

// unitsOut receives the count of UTF-16 units, not bytes.
EncodedStr UTFTextToUnicode(const char* text, int32_t offset, int32_t length, int32_t* unitsOut) {
  return TwoStage(text, offset, length, kEncodingUTF8, kEncodingUTF16Host, unitsOut);
}

// Bytes above 126 follow the calling thread's SetHTMLDefault8BitEncoding setting.
EncodedStr HTMLTextToUnicode(const char* text, int32_t offset, int32_t length, int32_t* unitsOut) {
  return TwoStage(text, offset, length, kEncodingHTML, kEncodingUTF16Host, unitsOut);
}

// offset and units count UTF-16 units, and lengthOut receives bytes.
EncodedStr UnicodeTextToMacRoman(const UniChar* text, int32_t offset, int32_t units, int32_t* lengthOut) {
  if (lengthOut) *lengthOut = 0;
  if (BadRange(text, offset, units)) return nullptr;
  return EncodeUnits(text + offset, units, kEncodingMacRoman, lengthOut);
}

EncodedStr UnicodeTextToShiftJis(const UniChar* text, int32_t offset, int32_t units, int32_t* lengthOut) {
  if (lengthOut) *lengthOut = 0;
  if (BadRange(text, offset, units)) return nullptr;
  return EncodeUnits(text + offset, units, kEncodingShiftJis, lengthOut);
}

// The first pass reserves 8 extra bytes for each character that will be escaped. The second pass
// writes CR as <br>, printable ASCII other than the four specials as is, a character with a named
// entity as &name;, and anything else as a decimal reference, e.g. 0x263A -> &#9786;. LF is copied
// unchanged.
EncodedStr UnicodeTextToHTML(const UniChar* text, int32_t offset, int32_t units, int32_t* lengthOut) {
  if (lengthOut) *lengthOut = 0;
  if (BadRange(text, offset, units)) return nullptr;
  const UniChar* u = text + offset;
  int64_t size = units;
  for (int32_t i = 0; i < units; i++) {
    UniChar c = u[i];
    if (c == kCR || c == '"' || c == '&' || c == '<' || c == '>' || c > 0x7E) size += 8;
  }
  if (size > kMaxConversion) return nullptr;
  EncodedStr out = NewEncodedStr(static_cast<int32_t>(size), FourCC("html"));
  if (!out) return nullptr;
  int32_t len = 0;
  for (int32_t i = 0; i < units; i++) {
    UniChar c = u[i];
    if (c == kCR) {
      memcpy(out + len, "<br>", 4);
      len += 4;
    } else if (c < 0x7F && c != '"' && c != '&' && c != '<' && c != '>') {
      out[len++] = static_cast<char>(c);
    } else if (const HtmlEntity* e = EntityByChar(c)) {
      size_t n = strlen(e->name);
      out[len++] = '&';
      memcpy(out + len, e->name, n);
      len += static_cast<int32_t>(n);
      out[len++] = ';';
    } else {
      char buf[16];
      int n = snprintf(buf, sizeof buf, "&#%u;", static_cast<unsigned>(c));
      memcpy(out + len, buf, static_cast<size_t>(n));
      len += n;
    }
  }
  if (lengthOut) *lengthOut = len;
  return out;
}

// Takes offset before text, unlike the other converters here.
EncodedStr MacRomanTextToUTF(int32_t offset, const char* text, int32_t length, int32_t* lengthOut) {
  return TwoStage(text, offset, length, kEncodingMacRoman, kEncodingUTF8, lengthOut);
}

EncodedStr WindowsTextToUTF(int32_t offset, const char* text, int32_t length, int32_t* lengthOut) {
  return TwoStage(text, offset, length, kEncodingWindows, kEncodingUTF8, lengthOut);
}

EncodedStr ShiftJisTextToUTF(const char* text, int32_t offset, int32_t length, int32_t* lengthOut) {
  return TwoStage(text, offset, length, kEncodingShiftJis, kEncodingUTF8, lengthOut);
}

EncodedStr UTFTextToMacRoman(const char* text, int32_t offset, int32_t length, int32_t* lengthOut) {
  return TwoStage(text, offset, length, kEncodingUTF8, kEncodingMacRoman, lengthOut);
}

EncodedStr UTFTextToWindows(const char* text, int32_t offset, int32_t length, int32_t* lengthOut) {
  return TwoStage(text, offset, length, kEncodingUTF8, kEncodingWindows, lengthOut);
}

namespace {
// Converts the string together with its terminator (strlen + 1) and copies the result back over s,
// so s must have room for the converted length. On failure s is returned unchanged.
char* InPlace(char* s, int32_t source, int32_t target) {
  if (!s) return s;
  int32_t len = 0;
  EncodedStr r = TwoStage(s, 0, static_cast<int32_t>(strlen(s)) + 1, source, target, &len);
  if (r) {
    memcpy(s, r, static_cast<size_t>(len));
    DisposeEncodedStr(r);
  }
  return s;
}
}  // namespace

char* MacRomanToUTF(char* s) { return InPlace(s, kEncodingMacRoman, kEncodingUTF8); }
char* UTFToMacRoman(char* s) { return InPlace(s, kEncodingUTF8, kEncodingMacRoman); }
char* UTFToWindows(char* s) { return InPlace(s, kEncodingUTF8, kEncodingWindows); }

// The source line end is chosen by content: CRLF if any \r\n appears, otherwise CR. The terminator
// is converted too.
EncodedStr UTFToStr(const char* s, int32_t target, int32_t* lengthOut) {
  if (lengthOut) *lengthOut = 0;
  if (!s) return nullptr;
  int32_t source = kEncodingUTF8 | (strstr(s, "\r\n") ? kLineEndCRLF : kLineEndCR);
  return ChangeTextEncoding(s, 0, static_cast<int32_t>(strlen(s)) + 1, source, target, lengthOut);
}

// Binary search of UnicodeMinToMaj by lower-case character; a character not found, such as a
// digit, is returned unchanged.
UniChar UnicodeCharMajuscule(UniChar c) {
  const UnicodeCasePair* end = UnicodeMinToMaj + kUnicodeMinToMajCount - 1;
  const UnicodeCasePair* p =
      std::lower_bound(UnicodeMinToMaj, end, c, [](const UnicodeCasePair& e, UniChar x) { return e.lower < x; });
  return (p != end && p->lower == c) ? p->upper : c;
}

// A null pointer gives 0.
int32_t UnicodeStrLen(const UniChar* s) {
  int32_t n = 0;
  while (s && s[n]) n++;
  return n;
}

// Returns 2 for 0x0590-0x05FF, 1 for the other listed ranges and 0 for everything else.
int16_t UniCharRLType(UniChar c) {
  if (c >= 0x0590 && c <= 0x05FF) return 2;
  if ((c >= 0x0600 && c <= 0x074F) || (c >= 0x0780 && c <= 0x07BF) || (c >= 0xFB50 && c <= 0xFDFF) ||
      (c >= 0xFE70 && c <= 0xFEFF))
    return 1;
  return 0;
}

namespace {
// Sequence length of a first byte, 0 for a byte that cannot start one.
int SequenceLength(uint8_t b) {
  if (b < 0x80) return 1;
  if (b < 0xC0) return 0;
  if (b <= 0xDF) return 2;
  if (b <= 0xEF) return 3;
  if (b <= 0xF7) return 4;
  if (b <= 0xFB) return 5;
  if (b <= 0xFD) return 6;
  return 0;
}
}  // namespace

// Returns the start of the next character: a position at or past the end gives length, and a
// negative one gives 0. From a lead byte it jumps the whole sequence if it fits, otherwise one
// byte. From a continuation byte at position 2 or later it looks back up to five bytes for a lead,
// and returns that sequence's end, capped at length, when the sequence spans position. With 'a' E2
// 82 AC, position 2 finds E2 at 1 and returns 4.
int32_t UTFNextChar(const char* text, int32_t position, int32_t length) {
  if (!text || position >= length) return length;
  if (position < 0) return 0;
  const uint8_t* s = reinterpret_cast<const uint8_t*>(text);
  uint8_t b = s[position];
  if (b < 0x80) return position + 1;
  if (b >= 0xC0) {
    int n = SequenceLength(b);
    return (n && position + n <= length) ? position + n : position + 1;
  }
  if (position >= 2) {
    for (int32_t k = position - 1, seen = 0; k >= 0 && seen < 5; k--, seen++) {
      if (s[k] >= 0x80 && s[k] <= 0xBF) continue;
      int n = SequenceLength(s[k]);
      if (n > 1 && k + n > position) return k + n <= length ? k + n : length;
      break;
    }
  }
  return position + 1;
}

// Returns the start of the previous character, capping position at length. It scans back over
// continuation bytes to a lead and returns the lead's index when that sequence reaches position,
// otherwise position - 1. With 'a' E2 82 AC and position 4, k runs 3, 2, 1 and returns 1.
int32_t UTFPrevChar(const char* text, int32_t position, int32_t length) {
  if (!text || position <= 0) return 0;
  if (position > length) position = length;
  const uint8_t* s = reinterpret_cast<const uint8_t*>(text);
  if (position == 1 || s[position - 1] < 0x80) return position - 1;
  for (int32_t k = position - 1, seen = 0; k >= 0 && seen <= 6; k--, seen++) {
    if (s[k] >= 0x80 && s[k] <= 0xBF) continue;
    int n = SequenceLength(s[k]);
    if (n < 2 || k + n < position) return position - 1;
    return k;
  }
  return position - 1;
}

// Changes only the calling thread's setting; DecodeHTML lists the values it acts on.
void SetHTMLDefault8BitEncoding(int32_t encoding) { etatUnite().gDefault8BitHTMLEncoding = encoding; }
int32_t GetHTMLDefault8BitEncoding() { return etatUnite().gDefault8BitHTMLEncoding; }
