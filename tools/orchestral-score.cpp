// orchestral-score [REPEATS] OUT.xml: writes the benchmark's orchestral score
// (see OrchestralScore.h), its bars played REPEATS times (default 1; the
// benchmarks use 1, 8 and 32).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "OrchestralScore.h"

int main(int argc, char** argv) {
  int repeats = 1;
  const char* out = nullptr;
  if (argc == 2) {
    out = argv[1];
  } else if (argc == 3) {
    char* end = nullptr;
    const long n = std::strtol(argv[1], &end, 10);
    if (*end || n < 1 || n > 256) {
      std::fprintf(stderr, "orchestral-score: REPEATS is a number from 1 to 256\n");
      return 2;
    }
    repeats = int(n);
    out = argv[2];
  } else {
    std::fprintf(stderr, "usage: orchestral-score [REPEATS] OUT.xml\n");
    return 2;
  }
  const std::string text = orchestral::Score(repeats);
  FILE* f = std::fopen(out, "wb");
  if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "orchestral-score: cannot write %s\n", out);
    return 1;
  }
  return 0;
}
