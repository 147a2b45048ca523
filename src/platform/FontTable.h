// The records of the build-time table of what the shaper makes of plain
// text in the shipped text fonts (PlainText.inc, written by
// gen/PlainTextGen.cpp), shared by the generator and Fonts.cpp, which reads
// it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// A face is known by its file's name, size and whole-font checksum (the
// 'head' table's adjustment), wherever the file lies: the same font
// installed elsewhere, or with other times, is still the one measured. The
// name is an offset into the one array of the table's texts (kPlainTexts):
// the table holds no pointer for the plug-in's loader to relocate.
struct PlainFace {
  unsigned name;
  int index;  // -1 ends the table
  long long size;
  unsigned long checksum;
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
