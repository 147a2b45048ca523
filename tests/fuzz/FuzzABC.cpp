// ABC tunes: the whole load path under an ABC name.
#include <cstring>
#include <vector>

#include "FuzzChargement.h"

TAMREL_FUZZ_CHARGEMENT("doc.abc")

// Under libFuzzer only (the replay main never calls it): the default power
// schedule keeps every feature seen fewer than 255 times in a list it scans
// once per feature of every execution. A whole load reaches tens of thousands
// of features, so in a short campaign, where nearly all are still that rare,
// the scan took half the time and halved the executions; the plain schedule
// reaches more of the reader in the same minute. A schedule asked for on the
// command line still wins: the flag goes in front of the caller's.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static std::vector<char*> args;
  static char plain[] = "-entropic=0";
  bool asked = false;
  for (int i = 1; i < *argc; i++)
    if (std::strncmp((*argv)[i], "-entropic=", 10) == 0) asked = true;
  if (asked || *argc < 1) return 0;
  args.assign(*argv, *argv + *argc);
  args.insert(args.begin() + 1, plain);
  args.push_back(nullptr);
  *argc += 1;
  *argv = args.data();
  return 0;
}
