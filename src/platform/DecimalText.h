#pragma once
// Numbers kept as text (picture comments, stored fields) always use a point
// as the decimal mark: a host that sets a locale with a decimal comma must
// neither write "1,5" nor stop reading at the point of "1.5".
#include <cstdarg>
#include <cstddef>

// Reads a decimal number at *p, after any spaces, and moves *p past it.
// False, with *p unchanged, when no number starts there or when it lies
// beyond a double. Values beyond a float read as +-infinity, values too small
// for one as 0, as strtof gives them.
bool ReadDecimalFloat(const char** p, const char* end, float* value);

// Writes value with `decimals` digits after the point, as "%.*f" does in the
// C locale. Returns the end of the text, or null when it does not fit.
char* WriteDecimalFixed(char* first, char* last, double value, int decimals);

// Writes the one number of a plain format as vsnprintf does in the C locale:
// "%d", "%i", "%u" (with "l" or "ll"), "%f", "%.Nf" (N up to 18) or "%.*f"
// and nothing else around it. Returns the length the full text has (at most
// size - 1 bytes and a terminating zero are written), or -1 for any other
// format or a number it cannot write exactly (args may have been read then:
// start them again for the general printf). The PDF writer formats every
// coordinate with one such format: a general printf spends thousands of
// instructions on each.
int FormatPlainNumber(char* out, size_t size, const char* format, va_list args);

// A number of the PDF writer's content streams, as it writes them: printf's
// "%f" ("%.3f" when `limited`, for path coordinates), a value under 0.1 with
// six digits after the zeros that follow its point, then the trailing zeros
// and a bare point dropped; zero without a minus sign. out holds
// kTaillePdfNumber bytes; returns the length written (and a terminating
// zero), -1 for a number it cannot write.
constexpr size_t kTaillePdfNumber = 512;
int FormatPdfNumber(char* out, double value, bool limited);

// The six terms of a matrix as the PDF writer writes them (xx yx xy yy x0
// y0, each then by FormatPdfNumber): a term smaller than 1e-12 of the
// largest linear term is 0, so that rounding noise of a rotation or an
// inverse is not written out to a dozen digits.
void PdfMatrixTerms(double xx, double yx, double xy, double yy, double x0, double y0, double terms[6]);

// An unsigned int as snprintf(out, size, "%0*x", width, value) writes it:
// lower-case digits, zeros before them up to the width, or spaces after them
// for a negative width. Returns the length written (cut to size - 1, with a
// terminating zero); size is at least 1.
int FormatZeroPaddedHex(char* out, size_t size, int width, unsigned value);
