#include "platform/DecimalText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>

bool ReadDecimalFloat(const char** p, const char* end, float* value) {
  if (!p || !*p || !end || !value) return false;
  const char* s = *p;
  while (s < end && (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\v' || *s == '\f' || *s == '\r')) ++s;
  // One sign at most; from_chars takes a minus itself but no plus.
  if (s < end && *s == '+') {
    ++s;
    if (s < end && *s == '-') return false;
  }
  float v = 0.0f;
  auto r = std::from_chars(s, end, v, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // Past a float: tell overflow from underflow through a double.
    double d = 0.0;
    auto rd = std::from_chars(s, end, d, std::chars_format::general);
    if (rd.ec != std::errc()) return false;
    const float magnitude =
        std::fabs(d) > double(std::numeric_limits<float>::max()) ? std::numeric_limits<float>::infinity() : 0.0f;
    v = std::signbit(d) ? -magnitude : magnitude;
    r.ptr = rd.ptr;
  } else if (r.ec != std::errc()) {
    return false;
  }
  *value = v;
  *p = r.ptr;
  return true;
}

char* WriteDecimalFixed(char* first, char* last, double value, int decimals) {
  if (!first || !last || first >= last) return nullptr;
  auto r = std::to_chars(first, last, value, std::chars_format::fixed, decimals);
  return r.ec == std::errc() ? r.ptr : nullptr;
}

namespace {

constexpr uint64_t kPuissances10[19] = {1ull,
                                        10ull,
                                        100ull,
                                        1000ull,
                                        10000ull,
                                        100000ull,
                                        1000000ull,
                                        10000000ull,
                                        100000000ull,
                                        1000000000ull,
                                        10000000000ull,
                                        100000000000ull,
                                        1000000000000ull,
                                        10000000000000ull,
                                        100000000000000ull,
                                        1000000000000000ull,
                                        10000000000000000ull,
                                        100000000000000000ull,
                                        1000000000000000000ull};

// "00" to "99": two digits are written at a time.
constexpr std::array<char, 200> TablePaires() {
  std::array<char, 200> t{};
  for (int i = 0; i < 100; i++) {
    t[size_t(2 * i)] = char('0' + i / 10);
    t[size_t(2 * i + 1)] = char('0' + i % 10);
  }
  return t;
}
constexpr std::array<char, 200> kPaires = TablePaires();

// The `n` last decimal digits of v, leading zeros included, at p.
void EcritChiffresFixes(char* p, uint64_t v, int n) {
  for (; n >= 2; n -= 2, v /= 100) std::memcpy(p + n - 2, &kPaires[size_t(v % 100) * 2], 2);
  if (n) *p = char('0' + v % 10);
}

// The decimal digits of v at p; returns their end.
char* EcritChiffres(char* p, uint64_t v) {
  int n = 1;
  while (n < 19 && v >= kPuissances10[n]) n++;
  if (n == 19 && v >= 10000000000000000000ull) n = 20;
  EcritChiffresFixes(p, v, n);
  return p + n;
}

// value with `decimals` digits after the point into buf (64 bytes at least),
// rounded as printf rounds: the exact binary value to nearest, ties to even.
// A double is m x 2^e with m below 2^53, so m x 10^decimals (below 2^113)
// and its shift hold in 128 bits. -1 beyond 2^64 in the integer part.
int EcritFixe(char* buf, double value, int decimals) {
  if (!std::isfinite(value) || decimals < 0 || decimals > 18) return -1;
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  const int exposant = int((bits >> 52) & 0x7ff);
  uint64_t m = bits & ((uint64_t(1) << 52) - 1);
  int e = -1074;
  if (exposant != 0) {
    m |= uint64_t(1) << 52;
    e = exposant - 1075;
  }
  using u128 = unsigned __int128;
  const u128 n = u128(m) * kPuissances10[decimals];
  u128 q = 0;
  if (e >= 0) {
    if (e > 14) return -1;
    q = n << e;
  } else if (-e < 114) {
    // Past 113 bits of shift n is below half a unit: it rounds to 0.
    const int s = -e;
    q = n >> s;
    const u128 reste = n - (q << s);
    const u128 moitie = u128(1) << (s - 1);
    if (reste > moitie || (reste == moitie && (q & 1))) ++q;
  }
  const uint64_t unite = kPuissances10[decimals];
  uint64_t entier = 0, fraction = 0;
  if ((q >> 64) == 0) {
    entier = uint64_t(q) / unite;
    fraction = uint64_t(q) % unite;
  } else {
    const u128 e128 = q / unite;
    if (e128 >> 64) return -1;
    entier = uint64_t(e128);
    fraction = uint64_t(q % unite);
  }
  char* p = buf;
  if (bits >> 63) *p++ = '-';
  p = EcritChiffres(p, entier);
  if (decimals > 0) {
    *p++ = '.';
    EcritChiffresFixes(p, fraction, decimals);
    p += decimals;
  }
  return int(p - buf);
}

// The same, trimmed, for 10^decimals x |value| below 2^40: the product in a
// double is then within 2^-13 of the exact one, so it rounds to the same
// integer unless it stands within 2^-11 of a half (left to EcritFixe, as
// are larger values). -1 when it does not apply. A page's coordinates take
// this way by the hundred thousand: the number of decimals is a constant of
// the caller, and the integer part of a coordinate has three digits at most.
template <int kDecimales>
int EcritFixeCourt(char* buf, double value) {
  constexpr uint64_t kUnite = kPuissances10[kDecimales];
  const double a = std::fabs(value) * double(kUnite);
  if (!(a < 1099511627776.0)) return -1;  // 2^40; no NaN
  const uint64_t tronque = uint64_t(a);   // a is not negative: its floor
  const double d = a - double(tronque);
  if (std::fabs(d - 0.5) <= 1.0 / 2048.0) return -1;
  const uint64_t q = tronque + (d > 0.5 ? 1 : 0);
  char* p = buf;
  if (std::signbit(value)) *p++ = '-';  // printf keeps it on what rounds to 0
  const uint64_t entier = q / kUnite;
  if (entier < 10) {
    *p++ = char('0' + entier);
  } else if (entier < 100) {
    std::memcpy(p, &kPaires[size_t(entier) * 2], 2);
    p += 2;
  } else if (entier < 1000) {
    *p = char('0' + entier / 100);
    std::memcpy(p + 1, &kPaires[size_t(entier % 100) * 2], 2);
    p += 3;
  } else {
    p = EcritChiffres(p, entier);
  }
  uint64_t fraction = q - entier * kUnite;
  if constexpr (kDecimales == 3) {
    if (fraction != 0) {
      *p++ = '.';
      *p++ = char('0' + fraction / 100);
      if (fraction % 100 != 0) {
        const uint64_t reste = fraction % 100;
        if (reste % 10 == 0) {
          *p++ = char('0' + reste / 10);
        } else {
          std::memcpy(p, &kPaires[size_t(reste) * 2], 2);
          p += 2;
        }
      }
    }
  } else if (fraction != 0) {
    int n = kDecimales;
    for (; fraction % 10 == 0; n--) fraction /= 10;
    *p++ = '.';
    EcritChiffresFixes(p, fraction, n);
    p += n;
  }
  *p = 0;
  return int(p - buf);
}

}  // namespace

int FormatPdfNumber(char* out, double value, bool limited) {
  if (!out) return -1;
  if (value == 0.0) {  // no minus sign on zero
    out[0] = '0';
    out[1] = 0;
    return 1;
  }
  // Most numbers of a page: a coordinate or a factor, small enough to be
  // rounded in a double.
  if (limited || std::fabs(value) >= 0.1) {
    const int n = limited ? EcritFixeCourt<3>(out, value) : EcritFixeCourt<6>(out, value);
    if (n >= 0) return n;
  }
  // Written exactly by EcritFixe where it can, by to_chars (as exact, slower)
  // beyond 2^64 or for an infinity.
  auto fixe = [&](int decimals) {
    const int n = EcritFixe(out, value, decimals);
    if (n >= 0) return n;
    const char* fin = WriteDecimalFixed(out, out + kTaillePdfNumber - 1, value, decimals);
    return fin ? int(fin - out) : -1;
  };
  int n = 0;
  if (limited) {
    n = fixe(3);
  } else if (std::fabs(value) >= 0.1) {
    n = fixe(6);
  } else {
    // Six significant digits after the zeros that follow the point.
    n = fixe(18);
    if (n < 0) return -1;
    const char* p = out + (out[0] == '-' ? 1 : 0);
    while (*p >= '0' && *p <= '9') p++;
    if (*p == '.') p++;
    int zeros = 0;
    while (p < out + n && *p == '0') {
      zeros++;
      p++;
    }
    if (zeros + 6 < 18) n = fixe(zeros + 6);
  }
  if (n < 0) return -1;
  const char* point = static_cast<const char*>(std::memchr(out, '.', size_t(n)));
  if (point) {
    while (n > 0 && out[n - 1] == '0') n--;
    if (out[n - 1] == '.') n--;
  }
  out[n] = 0;
  return n;
}

int FormatZeroPaddedHex(char* out, size_t size, int width, unsigned value) {
  char digits[8];
  int n = 0;
  do {
    digits[n++] = "0123456789abcdef"[value & 15];
    value >>= 4;
  } while (value);
  const bool left = width < 0;
  const long long wanted = left ? -static_cast<long long>(width) : width;
  const long long room = static_cast<long long>(size) - 1;
  const long long padding = std::min(std::max(wanted - n, 0ll), room);
  long long k = 0;
  if (!left)
    for (; k < padding; k++) out[k] = '0';
  while (n > 0 && k < room) out[k++] = digits[--n];
  if (left)
    for (long long b = 0; b < padding && k < room; b++) out[k++] = ' ';
  out[k] = 0;
  return int(k);
}

int FormatPlainNumber(char* out, size_t size, const char* format, va_list args) {
  if (!format || format[0] != '%') return -1;
  const char* f = format + 1;
  // What the one conversion is, read before any argument is taken.
  int precision = 6;
  bool precisionArg = false;
  if (*f == '.') {
    ++f;
    if (*f == '*') {
      precisionArg = true;
      ++f;
    } else {
      if (*f < '0' || *f > '9') return -1;
      precision = 0;
      while (*f >= '0' && *f <= '9' && precision <= 18) precision = precision * 10 + (*f++ - '0');
      if (precision > 18) return -1;
    }
  }
  int longs = 0;
  while (*f == 'l' && longs < 2) {
    ++longs;
    ++f;
  }
  const char conversion = *f;
  if (conversion == 0 || f[1] != 0) return -1;
  const bool entier = conversion == 'd' || conversion == 'i' || conversion == 'u';
  if (entier ? (precisionArg || f != format + 1 + longs) : (conversion != 'f' || longs > 1)) return -1;

  char buf[64];
  int n = 0;
  if (entier) {
    uint64_t v = 0;
    bool negatif = false;
    if (conversion == 'u') {
      v = longs == 0   ? va_arg(args, unsigned)
          : longs == 1 ? va_arg(args, unsigned long)
                       : va_arg(args, unsigned long long);
    } else {
      const long long s = longs == 0 ? va_arg(args, int) : longs == 1 ? va_arg(args, long) : va_arg(args, long long);
      negatif = s < 0;
      v = negatif ? uint64_t(0) - uint64_t(s) : uint64_t(s);
    }
    char* p = buf;
    if (negatif) *p++ = '-';
    n = int(EcritChiffres(p, v) - buf);
  } else {
    if (precisionArg) {
      precision = va_arg(args, int);
      if (precision < 0) precision = 6;  // as if no precision were given
      if (precision > 18) return -1;
    }
    n = EcritFixe(buf, va_arg(args, double), precision);
    if (n < 0) return -1;
  }
  if (out && size > 0) {
    const size_t copie = size_t(n) < size ? size_t(n) : size - 1;
    std::memcpy(out, buf, copie);
    out[copie] = 0;
  }
  return n;
}

void PdfMatrixTerms(double xx, double yx, double xy, double yy, double x0, double y0, double terms[6]) {
  double echelle = std::fabs(xx);
  if (std::fabs(xy) > echelle) echelle = std::fabs(xy);
  if (std::fabs(yx) > echelle) echelle = std::fabs(yx);
  if (std::fabs(yy) > echelle) echelle = std::fabs(yy);
  const double seuil = echelle * 1e-12;
  const double brutes[6] = {xx, yx, xy, yy, x0, y0};
  for (int i = 0; i < 6; i++) terms[i] = std::fabs(brutes[i]) < seuil ? 0.0 : brutes[i];
}
