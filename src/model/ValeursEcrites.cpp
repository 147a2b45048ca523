#include "model/ValeursEcrites.h"

#include <algorithm>
#include <cstdlib>

#include "model/Signe.h"

namespace {

struct Candidat {
  int32_t v, b;
  int16_t c;
};

// Halves a start value and its base while the value is above m and both
// stay even.
Candidat Divise(int64_t depart, int32_t m) {
  Candidat r{int32_t(std::min<int64_t>(depart, INT32_MAX)), kDureeQuatreRondes, -4};
  while (r.v > m && r.v % 2 == 0 && r.b % 2 == 0) {
    r.v /= 2;
    r.b /= 2;
    r.c++;
  }
  return r;
}

// A tuplet member of n in the time of `normal`, from the start value K (four
// wholes, plain or dotted): the value normal x K / n halved with its base
// until it meets m, kept as a fraction, as members of 11, 13 or 17 are no
// whole number of ticks and their durations come rounded. A value within
// `pourMille` thousandths of m (at least one tick) is a match; the shortest
// base still above m is taken too, as the shortest value there is.
bool MembreTuplet(int n, int normal, int64_t K, int32_t m, int32_t pourMille, Candidat* out) {
  if (n <= 0 || normal <= 0 || m <= 0) return false;
  const int64_t num = int64_t(normal) * K;
  Candidat r{0, kDureeQuatreRondes, -4};
  for (int64_t den = n;; den *= 2) {
    const int64_t ecart = std::llabs(num - int64_t(m) * den);
    if (ecart < den || ecart * 1000 <= int64_t(pourMille) * num) {
      r.v = m;
      *out = r;
      return true;
    }
    if (num < int64_t(m) * den) return false;
    if (r.b % 2 != 0) {
      r.v = m;
      *out = r;
      return true;
    }
    r.b /= 2;
    r.c++;
  }
}

int16_t CodeCrochets(const Candidat& r) {
  if (r.b == kDureeQuatreRondes) return 0;
  return r.c < 0 ? int16_t(r.c + 1) : r.c;
}

}  // namespace

void CalculeNotePossible(int32_t duration, int32_t limit, uint8_t* equal, uint16_t division, NotePossible* result,
                         int8_t kind) {
  NotePossible r{};
  const int32_t m = std::min(duration, limit);
  if (kind == kSigneRepeteDeuxMesures || kind == kSigneSpecial) {
    r.dureeEcrite = limit;
    r.base = -1;
    r.division = uint16_t((division & 0xFF00) | kDivisionSimple);
    r.octetDivision = kDivisionSimple;
    r.crochets = kCrochetsSilence;
    if (equal) *equal = 1;
    if (result) *result = r;
    return;
  }
  const int n = division & 0xF, normal = (division >> 4) & 0xF;
  bool trouve = false;
  Candidat choisi{};
  int16_t points = 0;
  uint16_t mot = division;
  // A tuplet member first, in its own ratio.
  const bool membre = n != 0 && !(n < 2 && (division & 0xE0) == 0);
  const int64_t K[3] = {kDureeQuatreRondes, kDureeQuatreRondesPointees, kDureeQuatreRondesDoublePointees};
  const auto tuplet = [&](int32_t pourMille) {
    for (int d = 0; d < 3 && !trouve; d++) {
      if (d > 0 && !(n >= 2 && normal >= 2)) break;
      Candidat c{};
      if (MembreTuplet(n, normal, K[d], m, pourMille, &c)) {
        choisi = c;
        points = int16_t(d);
        trouve = true;
      }
    }
  };
  if (membre) tuplet(0);
  // Plain values, dotted, double-dotted, then a plain triplet.
  if (!trouve) {
    const struct {
      int64_t K;
      int16_t points;
      uint16_t octet;
    } plains[4] = {{kDureeQuatreRondes, 0, kDivisionSimple},
                   {kDureeQuatreRondesPointees, 1, kDivisionSimple},
                   {kDureeQuatreRondesDoublePointees, 2, kDivisionSimple},
                   {kDureeQuatreRondesTriolet, 0, kDivisionTriolet}};
    for (const auto& p : plains) {
      const Candidat c = Divise(p.K, m);
      if (c.v == m) {
        choisi = c;
        points = p.points;
        mot = uint16_t((division & 0xFF00) | p.octet);
        trouve = true;
        break;
      }
    }
  }
  // A member whose rounding left it off every value: its nearest value in
  // the ratio, within 5 %, rather than a heap of tied pieces.
  if (!trouve && membre) tuplet(50);
  // No value fits: the longest one below it.
  if (!trouve) {
    if ((division & 0xE) == 0 || division < 32) {
      const Candidat simple = Divise(kDureeQuatreRondes, m);
      const Candidat pointe = Divise(kDureeQuatreRondesPointees, m);
      // A dotted value that would overrun the duration is never taken.
      const bool avecPoint = pointe.b >= simple.b && pointe.v <= m;
      choisi = avecPoint ? pointe : simple;
      points = avecPoint ? 1 : 0;
      mot = uint16_t((division & 0xFF00) | kDivisionSimple);
    } else {
      choisi = Divise(int64_t(normal) * kDureeQuatreRondes / n, m);
      points = 0;
      mot = division;
    }
    // Below the shortest value the piece still never goes past the duration.
    if (choisi.v > m) choisi.v = std::max(m, 0);
  }
  r.dureeEcrite = choisi.v;
  r.base = choisi.b;
  r.points = points;
  r.division = mot;
  r.octetDivision = uint8_t(mot & 0xFF);
  r.crochets = kind < 0 ? kCrochetsSilence : CodeCrochets(choisi);
  if (equal) *equal = r.dureeEcrite == duration ? 1 : 0;
  if (result) *result = r;
}

int16_t GetNbBarresSelonDureeNote(int32_t duration, uint8_t tuplet) {
  int64_t d = duration;
  const int n = tuplet & 0xF, m = tuplet >> 4;
  if (n >= 2 && m >= 2) d = d * n / m;
  if (d >= 645120) return -3;
  int32_t v = 645120;
  int16_t c = -4;
  while (v > d && v % 2 == 0) {
    v /= 2;
    c++;
  }
  return c < 0 ? int16_t(c + 1) : c;
}
