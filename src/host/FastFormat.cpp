// The PDF writer (a system library) formats each number of a page with its
// own call to the checked snprintf, and a general printf spends thousands of
// instructions on a coordinate: a third of a long score's PDF time. This
// process defines that entry itself, so the library's calls land here; the
// plain number formats are written by FormatPlainNumber, exactly as printf
// writes them, and every other format goes on to the C library.
#include <langinfo.h>

#include <cstdarg>
#include <cstddef>
#include <cstdio>

#include "platform/DecimalText.h"

extern "C" {

int __vsnprintf_chk(char* s, size_t maxlen, int flag, size_t slen, const char* format, va_list args) noexcept;

int __snprintf_chk(char* s, size_t maxlen, int flag, size_t slen, const char* format, ...) noexcept {
  va_list args;
  // A buffer smaller than it claims is the C library's failure to report;
  // a locale with another decimal mark is its to honour.
  if (slen >= maxlen) {
    const char* point = nl_langinfo(RADIXCHAR);
    if (point[0] == '.' && point[1] == 0) {
      va_start(args, format);
      const int n = FormatPlainNumber(s, maxlen, format, args);
      va_end(args);
      if (n >= 0) return n;
    }
  }
  va_start(args, format);
  const int n = __vsnprintf_chk(s, maxlen, flag, slen, format, args);
  va_end(args);
  return n;
}

}  // extern "C"
