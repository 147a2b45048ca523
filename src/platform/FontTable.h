// The records of the build-time font table: fontconfig's answers for the
// common font names (FontMatches.inc, written by gen/FontMatchesGen.cpp) and
// the shaper's for plain text in their faces (PlainText.inc, written by
// gen/PlainTextGen.cpp). The generators and Fonts.cpp, which reads the
// table, share these declarations.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The tables hold no pointer: every name and path is an offset into the one
// array of their texts, kFontTexts (FontText gives it back). The plug-in's
// loader then has nothing to relocate in them, and their pages stay the
// file's instead of being copied at every load.
struct KnownPath {
  unsigned path;
  long long mtime;            // nanoseconds; -1: absent
  unsigned long long digest;  // a font folder's FontFolderDigest; 0: the time alone decides
};
struct KnownFamily {
  unsigned family;
  bool listed;
};
struct KnownMatch {
  unsigned family;
  bool bold, italic;
  int width;
  unsigned path;
  int index, weight, slant, gotWidth;
  long long mtime, size;
};
struct PlainFace {
  unsigned path;  // the same text as the match's
  int index;      // -1 ends the table
  long long mtime, size;
  size_t first, count;  // into kPlainKerns
};

// The texts of the tables, each ended by a zero, in the generators' order.
class FontTexts {
 public:
  // The offset of s, added on first use.
  unsigned Offset(const std::string& s) {
    size_t at = 0;
    for (const std::string& t : texts_) {
      if (t == s) return static_cast<unsigned>(at);
      at += t.size() + 1;
    }
    texts_.push_back(s);
    return static_cast<unsigned>(at);
  }
  const std::vector<std::string>& Texts() const { return texts_; }

 private:
  std::vector<std::string> texts_;
};

// A C++ string literal holding s, for the generators.
inline std::string QuotedLiteral(const char* s) {
  std::string out = "\"";
  for (; *s; s++) {
    if (*s == '"' || *s == '\\') out += '\\';
    out += *s;
  }
  return out + "\"";
}
