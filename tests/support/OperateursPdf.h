#pragma once
// Drawing operators as a PDF page holds them (a path, a glyph run and a
// stroke a line, coordinates of a few decimals): what the PDF writer hands its
// compressor.
#include <cstdint>
#include <cstdio>
#include <string>

namespace tamrel_test {
inline std::string OperateursPdf(int lignes) {
  std::string s;
  char ligne[160];
  uint32_t x = 12345;
  for (int i = 0; i < lignes; i++) {
    x = x * 1103515245u + 12345u;
    const double a = 30 + (x >> 16) % 5000 / 10.0, b = 40 + (x >> 8) % 7000 / 10.0;
    std::snprintf(ligne, sizeof ligne, "%g %g m %g %g l S\nBT /f-0-0 1 Tf %g 0 Td <00%02X>Tj ET\n", a, b, a + 12.5, b,
                  a / 7, unsigned(x >> 24) % 40);
    s += ligne;
  }
  return s;
}
}  // namespace tamrel_test
