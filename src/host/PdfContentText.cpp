// The PDF writer (a system library, linked from its archive) formats every
// operator of a page with its own printf: each number goes through a general
// snprintf, a locale query and a copy, about 650 instructions, and a long
// score's pages hold hundreds of thousands of them. The link sends the
// writer's calls to that printf here (--wrap): a format made of plain text
// and %d, %f, %g, %s, %c, %% or %0Nx is written by us, to the byte what the
// library writes and in the same pieces (its streams wrap lines as the text
// comes); any other format goes on to the library's own. Its matrices (a
// text object's, some thousands a long score) are written here too: the
// library prints them through its printf from inside the printf's own unit,
// a call the link cannot send here.
#include <cairo.h>

#include <cstdarg>
#include <cstddef>
#include <cstring>

#include "platform/DecimalText.h"

extern "C" {

struct _cairo_output_stream;
void _cairo_output_stream_write(_cairo_output_stream* stream, const void* data, size_t length);
void _cairo_output_stream_vprintf(_cairo_output_stream* stream, const char* format, va_list args);

void __wrap__cairo_output_stream_printf(_cairo_output_stream* stream, const char* format, ...);
void __wrap__cairo_output_stream_print_matrix(_cairo_output_stream* stream, const cairo_matrix_t* matrix);

}  // extern "C"

namespace {

// True when every conversion of the format is one written here: a plain
// one, or hexadecimal with a zero flag and a width (a glyph's code).
bool ConversionsSimples(const char* f) {
  for (; *f; f++) {
    if (*f != '%') continue;
    f++;
    if (*f == '0') {
      f++;
      if (*f == '*') f++;
      else
        while (*f >= '0' && *f <= '9') f++;
      if (*f != 'x') return false;
    } else if (*f != 'd' && *f != 'f' && *f != 'g' && *f != 's' && *f != 'c' && *f != '%') {
      return false;
    }
  }
  return true;
}

// The text of an int, as "%d" writes it.
int EcritEntier(char* out, int v) {
  char chiffres[16];
  int n = 0;
  unsigned u = v < 0 ? 0u - unsigned(v) : unsigned(v);
  do {
    chiffres[n++] = char('0' + u % 10);
    u /= 10;
  } while (u);
  int k = 0;
  if (v < 0) out[k++] = '-';
  while (n) out[k++] = chiffres[--n];
  out[k] = 0;
  return k;
}

}  // namespace

extern "C" void __wrap__cairo_output_stream_printf(_cairo_output_stream* stream, const char* format, ...) {
  va_list args;
  va_start(args, format);
  if (!ConversionsSimples(format)) {
    _cairo_output_stream_vprintf(stream, format, args);
    va_end(args);
    return;
  }
  // The library's pieces: the text before a conversion is written when the
  // conversion comes (or when it fills the buffer), a string on its own, and
  // what a conversion gives opens the next piece.
  char buffer[kTaillePdfNumber];
  char* p = buffer;
  for (const char* f = format; *f;) {
    if (p == buffer + sizeof buffer) {
      _cairo_output_stream_write(stream, buffer, sizeof buffer);
      p = buffer;
    }
    if (*f != '%') {
      *p++ = *f++;
      continue;
    }
    f++;
    _cairo_output_stream_write(stream, buffer, size_t(p - buffer));
    int n = 0;
    switch (*f) {
      case '0': {
        // A glyph's code: zero flag, width, hexadecimal.
        int largeur = 0;
        if (*++f == '*') {
          largeur = va_arg(args, int);
          f++;
        } else {
          for (; *f >= '0' && *f <= '9'; f++)
            if (largeur < 100000) largeur = largeur * 10 + (*f - '0');
        }
        n = FormatZeroPaddedHex(buffer, sizeof buffer, largeur, va_arg(args, unsigned));
        break;
      }
      case 'd': n = EcritEntier(buffer, va_arg(args, int)); break;
      case 'f': n = FormatPdfNumber(buffer, va_arg(args, double), false); break;
      case 'g': n = FormatPdfNumber(buffer, va_arg(args, double), true); break;
      case 's': {
        const char* s = va_arg(args, const char*);
        _cairo_output_stream_write(stream, s, std::strlen(s));
        break;
      }
      case 'c':
        buffer[0] = char(va_arg(args, int));
        n = buffer[0] ? 1 : 0;
        break;
      default:  // '%'
        buffer[0] = '%';
        n = 1;
        break;
    }
    p = buffer + (n > 0 ? n : 0);
    f++;
  }
  _cairo_output_stream_write(stream, buffer, size_t(p - buffer));
  va_end(args);
}

extern "C" void __wrap__cairo_output_stream_print_matrix(_cairo_output_stream* stream, const cairo_matrix_t* matrix) {
  double t[6];
  PdfMatrixTerms(matrix->xx, matrix->yx, matrix->xy, matrix->yy, matrix->x0, matrix->y0, t);
  __wrap__cairo_output_stream_printf(stream, "%f %f %f %f %f %f", t[0], t[1], t[2], t[3], t[4], t[5]);
}
