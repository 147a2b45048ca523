// Writes the bundled native example: native-example examples/evening-round.qrv
#include <cstdio>
#include <vector>

#include "support/ExempleNatif.h"

// Writes ExempleNatif's bytes to the given path. It exits with 2 on a wrong argument count, and
// with 1, after printing the path's error, when opening, writing every byte or closing fails.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: native-example OUT\n");
    return 2;
  }
  const std::vector<uint8_t> octets = tamrel_test::ExempleNatif();
  FILE* f = std::fopen(argv[1], "wb");
  if (!f || std::fwrite(octets.data(), 1, octets.size(), f) != octets.size() || std::fclose(f) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
