// The records of the build-time font table: fontconfig's answers for the
// common font names (FontMatches.inc, written by gen/FontMatchesGen.cpp) and
// the shaper's for plain text in their faces (PlainText.inc, written by
// gen/PlainTextGen.cpp). The generators and Fonts.cpp, which reads the
// table, share these declarations.
#pragma once

#include <cstddef>
#include <string>

struct KnownPath {
  const char* path;
  long long mtime;            // nanoseconds; -1: absent
  unsigned long long digest;  // a font folder's FontFolderDigest; 0: the time alone decides
};
struct KnownFamily {
  const char* family;
  bool listed;
};
struct KnownMatch {
  const char* family;
  bool bold, italic;
  int width;
  const char* path;
  int index, weight, slant, gotWidth;
  long long mtime, size;
};
struct PlainFace {
  const char* path;
  int index;
  long long mtime, size;
  size_t first, count;  // into kPlainKerns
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
