#pragma once
// Memory Manager stand-in: relocatable handles (a pointer to a master pointer)
// and non-relocatable pointer blocks. Blocks move when resized. Every call that
// allocates reports failure through MemError() (memFullErr), never by throwing.
#include "platform/PlatformTypes.h"

Handle NewHandle(Size size);
Handle NewHandleClear(Size size);
void DisposeHandle(Handle h);
void SetHandleSize(Handle h, Size size);  // keeps the common prefix, zero-fills growth
// As SetHandleSize, the growth left as allocated: for arrays sized ahead of
// their count, whose records are written before they are read. Pages of a
// large block that no record reaches are then never touched.
void SetHandleSizeUncleared(Handle h, Size size);
void EmptyHandle(Handle h);
OSErr HandToHand(Handle* h);  // replaces *h by a new copy
OSErr HandAndHand(Handle src, Handle dst);
OSErr PtrAndHand(const void* p, Handle h, Size size);
OSErr PtrToHand(const void* p, Handle* h, Size size);
OSErr PtrToXHand(const void* p, Handle h, Size size);

Ptr NewPtr(Size size);
Ptr NewPtrClear(Size size);
void DisposePtr(Ptr p);
Size GetPtrSize(Ptr p);

void BlockMove(const void* src, void* dst, Size count);
void BlockMoveData(const void* src, void* dst, Size count);
void BlockZero(void* dst, Size count);
OSErr MemError();

// A handle is the address of its block, whose first field is the master
// pointer. The size is read inline: it is asked millions of times a preview.
namespace memoire {
struct Bloc {
  char* data;
  Size size;
  Size capacity;  // spare room past the size, for appends
  bool temporary;
};
// The last memory call's result, the thread's: a few bytes of the static TLS
// block, beside the thread state's pointer, rather than a block of that state.
extern thread_local constinit OSErr gMemErr __attribute__((tls_model("initial-exec")));
}  // namespace memoire

// 0 for a null handle.
inline Size GetHandleSize(Handle h) {
  if (!h) {
    memoire::gMemErr = nilHandleErr;
    return 0;
  }
  memoire::gMemErr = noErr;
  return reinterpret_cast<const memoire::Bloc*>(h)->size;
}

// Lock and state calls have nothing to do: handles are never purged.
inline void HLock(Handle) {}
inline void HUnlock(Handle) {}
inline void HLockHi(Handle) {}
inline void MoveHHi(Handle) {}
inline void HNoPurge(Handle) {}
inline SignedByte HGetState(Handle) { return 0; }
inline void HSetState(Handle, SignedByte) {}

// Temporary memory: ordinary memory under a cap of its own, so that callers'
// fall-backs (sample streams spill to temporary files) can be exercised.
Handle TempNewHandle(Size size, OSErr* err);
Size TempMaxMem(Size* grow);
Size TempFreeMem();
void TempSetHandleSize(Handle h, Size size);  // MemError() tells the outcome
void TempDisposeHandle(Handle h, OSErr* err);
bool IsTempHandle(Handle h);
void SetTempMemCap(Size bytes);  // default 256 MiB
Size GetTempMemCap();

// No single block may be larger than this: a size read from a damaged file
// fails cleanly instead of exhausting the machine.
constexpr Size kMaxBlockSize = 0x40000000;  // 1 GiB
