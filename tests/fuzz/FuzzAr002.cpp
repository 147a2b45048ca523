// ar002 containers (pictures inside imported documents), unpacked as the
// picture reader does: no more than a picture's rows, so that a container
// claiming 64 MB from a few coded bytes costs what the picture is worth.
// Here 64 KB, eight times the decoder's window: every path of the decoder
// is reached, and an input that fills it costs a sixteenth of the megabyte
// it was given before (clearing and copying a megabyte was half the time).
#include "FuzzCommon.h"
#include "platform/Memory.h"
#include "system/Ar002.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tamrel_fuzz::InitCommun();
  tamrel_fuzz::Exact in(data, size);
  if (Handle h = UnZip(in.p, in.n, 1u << 16)) DisposeHandle(h);
  return 0;
}
