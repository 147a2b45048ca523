// ar002 containers (pictures inside imported documents), unpacked as the
// picture reader does: no more than a picture's rows (here a megabyte), so
// that a container claiming 64 MB from a few coded bytes costs what the
// picture is worth.
#include "FuzzCommon.h"
#include "platform/Memory.h"
#include "system/Ar002.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tamrel_fuzz::InitCommun();
  tamrel_fuzz::Exact in(data, size);
  if (Handle h = UnZip(in.p, in.n, 1u << 20)) DisposeHandle(h);
  return 0;
}
