/*
 * Converts between palette indexes and RGB through TabRgbColor, finding the nearest entry for a
 * colour, and sets the port's fore and back colours. The fore index is remembered per thread so
 * ResetForeColor can reinstall it; both indexed setters skip the port call when the colour already
 * matches.
 */
#include "system/Couleurs.h"

#include <cstdlib>

#include "platform/EtatFil.h"
#include "platform/QuickDraw.h"

namespace {

namespace {

// What this unit keeps from one call to the next, on each thread.
struct EtatUnite {
  int16_t lastIdxForeColor = 0;
};

EtatUnite& etatUnite() { return BlocFil<EtatUnite>(); }

}  // namespace

bool Same(const RGBColor& a, const RGBColor& b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; }

}  // namespace

// Indexes outside 1 to 255, 0 included, fall back to entry 1.
void CvtIndexEnRGB(uint16_t index, RGBColor* color) {
  if (!color) return;
  *color = TabRgbColor[(index >= 1 && index <= 255) ? index : 1];
}

// Only the low byte of the index is kept, so entry 0 is reachable.
void CvtIndexEnRGBBrut(int16_t index, RGBColor* color) {
  if (color) *color = TabRgbColor[uint8_t(index)];
}

int16_t CvtRGBEnIndexProche(const RGBColor* color) {
  if (!color) return 1;
  // Starts at 3 × 65535, the largest possible sum of channel differences; the strict test keeps
  // the lowest index on ties.
  int32_t best = 0x2FFFD;
  int16_t bestIndex = 0;
  for (int i = 0; i < 256; ++i) {
    const RGBColor& e = TabRgbColor[i];
    int32_t d = std::abs(int32_t(e.red) - color->red) + std::abs(int32_t(e.green) - color->green) +
                std::abs(int32_t(e.blue) - color->blue);
    if (d < best) {
      best = d;
      bestIndex = int16_t(i);
    }
  }
  return bestIndex;
}

void SetForeColor(int16_t index) {
  RGBColor current, wanted;
  GetForeColor(&current);
  CvtIndexEnRGB(uint16_t(index), &wanted);
  if (!Same(current, wanted)) RGBForeColor(&wanted);
  // Stored as given, even when out of range.
  etatUnite().lastIdxForeColor = index;
}

int16_t GetLastForeColor() { return etatUnite().lastIdxForeColor; }

void ResetForeColor() { SetForeColor(etatUnite().lastIdxForeColor); }

void SetBackColor(int16_t index) {
  RGBColor current, wanted;
  GetBackColor(&current);
  CvtIndexEnRGB(uint16_t(index), &wanted);
  if (!Same(current, wanted)) RGBBackColor(&wanted);
}

void SetRGBForeColor(uint16_t red, uint16_t green, uint16_t blue) {
  RGBColor c = {red, green, blue};
  RGBForeColor(&c);
}

void SetRGBBackColor(uint16_t red, uint16_t green, uint16_t blue) {
  RGBColor c = {red, green, blue};
  RGBBackColor(&c);
}

void SetRGBForeColorNumber(uint32_t n) {
  // Each byte goes to its channel's high byte: 0x123456 gives 0x1200, 0x3400, 0x5600.
  SetRGBForeColor(uint16_t((n >> 8) & 0xFF00), uint16_t(n & 0xFF00), uint16_t((n << 8) & 0xFF00));
}

void SetRGBBackColorNumber(uint32_t n) {
  SetRGBBackColor(uint16_t((n >> 8) & 0xFF00), uint16_t(n & 0xFF00), uint16_t((n << 8) & 0xFF00));
}
