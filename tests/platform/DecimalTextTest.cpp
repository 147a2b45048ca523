// Numbers kept as text: read and written with a point as the decimal mark,
// in the C locale and under a host's decimal-comma locale alike.
#include "platform/DecimalText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>

#include "support/Locales.h"

namespace {

void ExpectReadsAndWrites(const char* where) {
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    const char* text;
    bool ok;
    float value;
    size_t used;
  } reads[] = {
      {" \t1.5 2", true, 1.5f, 5}, {"+2", true, 2.0f, 2},      {"-0.25x", true, -0.25f, 5}, {"1,5", true, 1.0f, 1},
      {".5", true, 0.5f, 2},       {"3.", true, 3.0f, 2},      {"1e40", true, inf, 4},      {"-1e40", true, -inf, 5},
      {"1e-50", true, 0.0f, 5},    {"1e-400", false, 0.0f, 0}, {"+-1", false, 0.0f, 0},     {"", false, 0.0f, 0},
      {"x1", false, 0.0f, 0},      {"   ", false, 0.0f, 0},    {"-", false, 0.0f, 0},
  };
  for (const auto& c : reads) {
    const char* p = c.text;
    float v = 42.0f;
    EXPECT_EQ(ReadDecimalFloat(&p, c.text + std::strlen(c.text), &v), c.ok) << where << " '" << c.text << "'";
    EXPECT_EQ(size_t(p - c.text), c.used) << where << " '" << c.text << "'";
    EXPECT_EQ(v, c.ok ? c.value : 42.0f) << where << " '" << c.text << "'";
  }
  // The end bounds the reading: no look past it for more digits.
  const char* digits = "12345";
  const char* p = digits;
  float v = 0;
  EXPECT_TRUE(ReadDecimalFloat(&p, digits + 2, &v));
  EXPECT_EQ(v, 12.0f);

  const struct {
    double value;
    int decimals;
    const char* text;
  } writes[] = {{2.5, 4, "2.5000"}, {-0.0004, 3, "-0.000"}, {1234.5678, 3, "1234.568"}, {-7, 0, "-7"}};
  for (const auto& c : writes) {
    char buf[32];
    char* end = WriteDecimalFixed(buf, buf + sizeof buf, c.value, c.decimals);
    ASSERT_NE(end, nullptr) << where << " " << c.text;
    EXPECT_EQ(std::string(buf, end), c.text) << where;
  }
  char small[4];
  EXPECT_EQ(WriteDecimalFixed(small, small + sizeof small, 2.5, 4), nullptr) << where;
}

TEST(DecimalText, PointAsTheMarkWhateverTheLocale) {
  ExpectReadsAndWrites("C locale");
  tamrel_test::DecimalCommaLocale comma;
  ASSERT_TRUE(comma.active()) << comma.Missing();
  ExpectReadsAndWrites("decimal-comma locale");
}

int Plain(char* out, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = FormatPlainNumber(out, size, format, args);
  va_end(args);
  return n;
}

// The plain formats give printf's text to the byte: the PDF writer's
// coordinates go through them, and a page must not move by a digit.
TEST(DecimalText, PlainNumberFormatsWriteWhatPrintfWrites) {
  auto same = [](const char* format, auto... v) {
    char ours[96], libc[96];
    std::memset(ours, 'x', sizeof ours);
    const int n = Plain(ours, sizeof ours, format, v...);
    const int m = std::snprintf(libc, sizeof libc, format, v...);
    ASSERT_EQ(n, m) << format << " " << libc;
    EXPECT_STREQ(ours, libc) << format;
  };
  // Ties round to even on the exact binary value; a value just past a tie
  // rounds up; a negative value rounding to zero keeps its sign.
  const double tricky[] = {0.0,
                           -0.0,
                           0.5,
                           1.5,
                           2.5,
                           -2.5,
                           0.125,
                           0.375,
                           1e-7,
                           -1e-9,
                           0.1,
                           0.0999999,
                           5e-7,
                           4.9999999e-7,
                           5.0000001e-7,
                           0.015625,
                           123456.789,
                           -98765.4321,
                           1e-300,
                           5e-324,
                           2.2250738585072014e-308,
                           4503599627370496.5,
                           9007199254740993.0,
                           1e15,
                           1.8446744073709550e19 / 2,
                           595.2755905511812};
  for (double v : tricky) {
    same("%f", v);
    same("%.18f", v);
    same("%.0f", v);
    same("%.2f", v);
    same("%lf", v);
    for (int p = -1; p <= 18; p++) same("%.*f", p, v);
  }
  // A sweep of magnitudes, of dyadic fractions (exact ties) and of the
  // coordinates a page is made of.
  uint64_t x = 0x9e3779b97f4a7c15ull;
  for (int i = 0; i < 20000; i++) {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    const double unit = double(x >> 11) / double(uint64_t(1) << 53);
    const double v = (unit - 0.5) * std::pow(10.0, double(i % 24) - 12.0);
    same("%f", v);
    same("%.18f", v);
    same("%.*f", int(i % 19), v);
    same("%.3f", double(int64_t(x >> 40) - (int64_t(1) << 23)) / 1024.0);
    same("%f", double(i) / 64.0 - 150.0);
  }
  const long long integers[] = {0, 7, -7, 2147483647, -2147483647 - 1, 4294967295ll, -9223372036854775807ll - 1};
  for (long long v : integers) {
    same("%d", int(v));
    same("%i", int(v));
    same("%u", unsigned(v));
    same("%ld", long(v));
    same("%lu", static_cast<unsigned long>(v));
    same("%lld", v);
    same("%llu", static_cast<unsigned long long>(v));
  }
  same("%llu", 18446744073709551615ull);
  same("%lu", 10000000000000000000ul);
}

TEST(DecimalText, PlainNumberFormatsTruncateLikeSnprintfAndRefuseTheRest) {
  // Cut to the buffer, the full length returned, even with no buffer at all.
  char small[4];
  EXPECT_EQ(Plain(small, sizeof small, "%f", 12345.5), 12);
  EXPECT_STREQ(small, "123");
  EXPECT_EQ(Plain(nullptr, 0, "%d", -4096), 5);
  EXPECT_EQ(Plain(small, 1, "%d", 9), 1);
  EXPECT_STREQ(small, "");
  // Anything but one plain conversion, and numbers it cannot write exactly,
  // are left to the C library.
  char buf[64];
  const char* refused[] = {"%5d", "%05.1f", "%x", "%s", "x%d", "%d ", "%.2d", "%%", "%Lf", "%g", "%.19f", "%llld", ""};
  for (const char* format : refused) EXPECT_EQ(Plain(buf, sizeof buf, format, 1), -1) << format;
  EXPECT_EQ(Plain(buf, sizeof buf, "%f", std::nan("")), -1);
  EXPECT_EQ(Plain(buf, sizeof buf, "%f", 1e300), -1);
  EXPECT_EQ(Plain(buf, sizeof buf, "%.*f", 30, 1.0), -1);
}

// The C library's text of a content-stream number, built step by step as a
// reader of the PDF checks it: %f or %.3f, small values to six significant
// decimals, trailing zeros and a bare point gone.
std::string PdfNumberByPrintf(double v, bool limited) {
  if (v == 0.0) v = 0.0;
  char t[512];
  if (limited) {
    std::snprintf(t, sizeof t, "%.3f", v);
  } else if (std::fabs(v) >= 0.1) {
    std::snprintf(t, sizeof t, "%f", v);
  } else {
    std::snprintf(t, sizeof t, "%.18f", v);
    const char* point = std::strchr(t, '.');
    const size_t zeros = point ? std::strspn(point + 1, "0") : 0;
    if (zeros + 6 < 18) std::snprintf(t, sizeof t, "%.*f", int(zeros + 6), v);
  }
  std::string s = t;
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  return s;
}

// A page's coordinates, colours and text moves: the same digits as printf
// gives them, whatever the magnitude, so that no page moves by a digit.
TEST(DecimalText, PdfNumbersAreWhatPrintfWritesTrimmed) {
  const struct {
    double value;
    bool limited;
    const char* text;
  } cases[] = {
      {35.387, true, "35.387"},
      {92.8240001, true, "92.824"},
      {578.5, true, "578.5"},
      {35.0, true, "35"},
      {-0.0001, true, "-0"},
      {-0.0, true, "0"},
      {0.0004, true, "0"},
      {0.0015, true, "0.002"},
      {0.733333333, false, "0.733333"},
      {16.923528, false, "16.923528"},
      {0.05, false, "0.05"},
      {-0.0422535211, false, "-0.0422535"},
      {1e-7, false, "0.0000001"},
      {1e-13, false, "0.0000000000001"},
      {-1e-9, false, "-0.000000001"},
      {1.0, false, "1"},
      {0.1, false, "0.1"},
      {1e20, false, "100000000000000000000"},
  };
  for (const auto& c : cases) {
    char out[kTaillePdfNumber];
    const int n = FormatPdfNumber(out, c.value, c.limited);
    EXPECT_EQ(std::string(out, size_t(std::max(n, 0))), c.text) << c.value;
    EXPECT_EQ(PdfNumberByPrintf(c.value, c.limited), c.text) << c.value;
  }
  // Ties, magnitudes from 1e-12 to 1e12, dyadic fractions, the infinities.
  const double special[] = {std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            0.0625,
                            0.09999999999,
                            0.0999999,
                            2.0005,
                            1e300,
                            5e-324};
  uint64_t x = 0x243f6a8885a308d3ull;
  for (int i = 0; i < 30000; i++) {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    const double unit = double(x >> 11) / double(uint64_t(1) << 53);
    double v = (unit - 0.5) * std::pow(10.0, double(i % 26) - 13.0);
    if (i % 3 == 1) v = double(int64_t(x >> 40) - (int64_t(1) << 23)) / 256.0;
    if (i < int(std::size(special))) v = special[i];
    for (bool limited : {false, true}) {
      char out[kTaillePdfNumber];
      const int n = FormatPdfNumber(out, v, limited);
      ASSERT_GE(n, 0) << v;
      ASSERT_EQ(std::string(out), PdfNumberByPrintf(v, limited)) << v << (limited ? " limited" : "");
      ASSERT_EQ(size_t(n), std::strlen(out));
    }
  }
  // Next to the halfway points of the third and sixth decimals, where a
  // rounding in a double could fall on the wrong side.
  for (int k = -3000; k <= 3000; k++) {
    for (double unite : {1e3, 1e6}) {
      const double milieu = (double(k) * 997 + 0.5) / unite;
      for (double v : {milieu, std::nextafter(milieu, 1e9), std::nextafter(milieu, -1e9)}) {
        char out[kTaillePdfNumber];
        ASSERT_GE(FormatPdfNumber(out, v, unite == 1e3), 0);
        ASSERT_EQ(std::string(out), PdfNumberByPrintf(v, unite == 1e3)) << v;
      }
    }
  }
}

// A matrix of a content stream: the terms a rotation or an inverse leaves
// near zero by rounding are written 0 (else "0.0000000000001" and worse),
// measured against the largest linear term, the translation included; a
// term of its own size stays whatever its sign.
TEST(DecimalText, PdfMatrixTermsDropTheRoundingNoise) {
  const struct {
    double in[6];
    double out[6];
  } cases[] = {
      {{1, 0, 0, 1, 0, 0}, {1, 0, 0, 1, 0, 0}},
      // A quarter turn at 0.6: cos and sin of pi/2 leave 6e-17.
      {{3.7e-17, 0.6, -0.6, 3.7e-17, 120.5, 84.25}, {0, 0.6, -0.6, 0, 120.5, 84.25}},
      {{-2e-17, 0.6, -0.6, -2e-17, -3e-14, 84.25}, {0, 0.6, -0.6, 0, 0, 84.25}},
      // The yardstick is the largest linear term, not the first.
      {{3e-9, 0, 0, 2000, 1e-9, 0}, {3e-9, 0, 0, 2000, 0, 0}},
      {{5e-13, 0, 0, 0.1, 0, 0}, {5e-13, 0, 0, 0.1, 0, 0}},
      {{1e-14, -1e-14, 0, 0.1, 1e-15, -1e-14}, {0, 0, 0, 0.1, 0, 0}},
      // A text object far right of a tiny scale keeps its place.
      {{1e-3, 0, 0, -1e-3, 612, 1e-20}, {1e-3, 0, 0, -1e-3, 612, 0}},
      {{0, 0, 0, 0, 5, 0}, {0, 0, 0, 0, 5, 0}},
  };
  for (const auto& c : cases) {
    double t[6];
    PdfMatrixTerms(c.in[0], c.in[1], c.in[2], c.in[3], c.in[4], c.in[5], t);
    for (int i = 0; i < 6; i++) {
      EXPECT_EQ(t[i], c.out[i]) << "term " << i << " of " << c.in[0] << " " << c.in[3];
      // A zeroed term is written "0", never "-0".
      if (c.out[i] == 0) {
        EXPECT_FALSE(std::signbit(t[i])) << "term " << i;
      }
    }
  }
}

// A glyph's code in a content stream: printf's "%0*x" to the byte, cut as
// snprintf cuts it.
TEST(DecimalText, ZeroPaddedHexIsWhatPrintfWrites) {
  const unsigned values[] = {0u, 1u, 0xau, 0x1fu, 0x104u, 0xffffu, 0x12345u, 0xdeadbeefu, 0xffffffffu};
  const int widths[] = {-600, -9, -4, -1, 0, 1, 2, 4, 8, 9, 40, 600};
  const size_t sizes[] = {1, 2, 3, 5, 512};
  for (unsigned v : values)
    for (int w : widths)
      for (size_t size : sizes) {
        char ours[700], libc[700];
        std::memset(ours, 'x', sizeof ours);
        const int n = FormatZeroPaddedHex(ours, size, w, v);
        std::snprintf(libc, size, "%0*x", w, v);
        EXPECT_STREQ(ours, libc) << w << " " << v << " " << size;
        EXPECT_EQ(size_t(n), std::strlen(libc));
      }
}

}  // namespace
