#include "platform/Memory.h"
#include "platform/EtatFil.h"

#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#define TAMREL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAMREL_ASAN 1
#endif
#endif
#ifdef TAMREL_ASAN
#include <sanitizer/asan_interface.h>
#endif

constinit thread_local OSErr memoire::gMemErr __attribute__((tls_model("initial-exec"))) = noErr;

namespace {

// Blocks keep spare room past their size: readers append one record at a time,
// and growing by exactly one record each time made long files quadratic.
using Block = memoire::Bloc;

// The spare room is not part of the block: the sanitizer build reports reads past the size.
inline void HideSpare(const Block* b) {
#ifdef TAMREL_ASAN
  if (b->capacity > b->size) ASAN_POISON_MEMORY_REGION(b->data + b->size, size_t(b->capacity - b->size));
#else
  (void)b;
#endif
}
inline void ShowSpare(const Block* b) {
#ifdef TAMREL_ASAN
  if (b->capacity > b->size) ASAN_UNPOISON_MEMORY_REGION(b->data + b->size, size_t(b->capacity - b->size));
#else
  (void)b;
#endif
}

// Pointer blocks carry their size in a header so that GetPtrSize works.
constexpr size_t kPtrHeader = 16;

namespace {

using memoire::gMemErr;

// What this unit keeps from one call to the next, on each thread.
struct EtatUnite {
  Size gTempCap = 256 * 1024 * 1024;
  Size gTempUsed = 0;
};

EtatUnite& etatUnite() { return BlocFil<EtatUnite>(); }

}  // namespace

inline Block* BlockOf(Handle h) { return reinterpret_cast<Block*>(h); }

bool SizeOk(Size size) { return size >= 0 && size <= kMaxBlockSize; }

Handle AllocHandle(Size size, bool clear, bool temporary) {
  if (!SizeOk(size)) {
    gMemErr = memFullErr;
    return nullptr;
  }
  Block* b = static_cast<Block*>(std::malloc(sizeof(Block)));
  if (!b) {
    gMemErr = memFullErr;
    return nullptr;
  }
  // Even an empty block gets storage, so that *h is never null for a live handle.
  b->data = static_cast<char*>(clear ? std::calloc(size ? size : 1, 1) : std::malloc(size ? size : 1));
  if (!b->data) {
    std::free(b);
    gMemErr = memFullErr;
    return nullptr;
  }
  b->size = size;
  b->capacity = size ? size : 1;
  b->temporary = temporary;
  HideSpare(b);
  gMemErr = noErr;
  return reinterpret_cast<Handle>(b);
}

}  // namespace

Handle NewHandle(Size size) { return AllocHandle(size, false, false); }
Handle NewHandleClear(Size size) { return AllocHandle(size, true, false); }

void DisposeHandle(Handle h) {
  auto& etatU = etatUnite();
  if (!h) {
    gMemErr = nilHandleErr;
    return;
  }
  Block* b = BlockOf(h);
  if (b->temporary) etatU.gTempUsed -= b->size;
  ShowSpare(b);
  std::free(b->data);
  std::free(b);
  gMemErr = noErr;
}

namespace {

void Retaille(Handle h, Size size, bool clear) {
  auto& etatU = etatUnite();
  if (!h) {
    gMemErr = nilHandleErr;
    return;
  }
  Block* b = BlockOf(h);
  if (!SizeOk(size) || (b->temporary && etatU.gTempUsed - b->size + size > etatU.gTempCap)) {
    gMemErr = memFullErr;
    return;
  }
  ShowSpare(b);
  // Grow by half again (amortised appends), a small block by twice its room:
  // a list appended record by record starts from a few bytes. Give memory
  // back when most of a large block would sit unused; a small one keeps its
  // room, since a handle emptied and filled again at every pass (a system's
  // staff entries, a region) would otherwise move several times a pass.
  constexpr Size kPetitBloc = 64 * 1024;
  Size want = b->capacity;
  if (size > b->capacity) {
    const Size grown = b->capacity < kPetitBloc ? 2 * b->capacity : b->capacity + b->capacity / 2;
    want = size > grown ? size : (grown < kMaxBlockSize ? grown : kMaxBlockSize);
  } else if (size < b->capacity / 4 && b->capacity > kPetitBloc) {
    want = size ? size : 1;
  }
  if (want != b->capacity) {
    char* p = static_cast<char*>(std::realloc(b->data, size_t(want)));
    if (!p && want > size) {
      want = size ? size : 1;
      p = static_cast<char*>(std::realloc(b->data, size_t(want)));
    }
    if (!p) {
      HideSpare(b);
      gMemErr = memFullErr;
      return;
    }
    b->data = p;
    b->capacity = want;
  }
  if (clear && size > b->size) std::memset(b->data + b->size, 0, size_t(size - b->size));
  if (b->temporary) etatU.gTempUsed += size - b->size;
  b->size = size;
  HideSpare(b);
  gMemErr = noErr;
}

}  // namespace

void SetHandleSize(Handle h, Size size) { Retaille(h, size, true); }
void SetHandleSizeUncleared(Handle h, Size size) { Retaille(h, size, false); }

void EmptyHandle(Handle h) { SetHandleSize(h, 0); }

OSErr HandToHand(Handle* h) {
  if (!h || !*h) return gMemErr = nilHandleErr;
  Size n = GetHandleSize(*h);
  Handle copy = NewHandle(n);
  if (!copy) return gMemErr;
  std::memcpy(*copy, **h, n);
  *h = copy;
  return gMemErr = noErr;
}

OSErr HandAndHand(Handle src, Handle dst) {
  if (!src || !dst) return gMemErr = nilHandleErr;
  Size a = GetHandleSize(src), b = GetHandleSize(dst);
  if (a > kMaxBlockSize - b) return gMemErr = memFullErr;
  SetHandleSize(dst, a + b);
  if (gMemErr) return gMemErr;
  std::memmove(*dst + b, *src, a);  // src may be dst
  return noErr;
}

OSErr PtrAndHand(const void* p, Handle h, Size size) {
  if (!h) return gMemErr = nilHandleErr;
  if (size < 0) return gMemErr = paramErr;
  Size b = GetHandleSize(h);
  if (size > kMaxBlockSize - b) return gMemErr = memFullErr;
  SetHandleSize(h, b + size);
  if (gMemErr) return gMemErr;
  if (size) std::memmove(*h + b, p, size);
  return noErr;
}

OSErr PtrToHand(const void* p, Handle* h, Size size) {
  *h = NewHandle(size);
  if (!*h) return gMemErr;
  if (size) std::memcpy(**h, p, size);
  return noErr;
}

OSErr PtrToXHand(const void* p, Handle h, Size size) {
  SetHandleSize(h, size);
  if (gMemErr) return gMemErr;
  if (size) std::memmove(*h, p, size);
  return noErr;
}

Ptr NewPtr(Size size) {
  if (!SizeOk(size)) {
    gMemErr = memFullErr;
    return nullptr;
  }
  char* raw = static_cast<char*>(std::malloc(kPtrHeader + size));
  if (!raw) {
    gMemErr = memFullErr;
    return nullptr;
  }
  std::memcpy(raw, &size, sizeof size);
  gMemErr = noErr;
  return raw + kPtrHeader;
}

Ptr NewPtrClear(Size size) {
  Ptr p = NewPtr(size);
  if (p && size) std::memset(p, 0, size);
  return p;
}

void DisposePtr(Ptr p) {
  if (!p) {
    gMemErr = nilHandleErr;
    return;
  }
  std::free(p - kPtrHeader);
  gMemErr = noErr;
}

Size GetPtrSize(Ptr p) {
  if (!p) return 0;
  Size s;
  std::memcpy(&s, p - kPtrHeader, sizeof s);
  return s;
}

void BlockMove(const void* src, void* dst, Size count) {
  if (count > 0) std::memmove(dst, src, count);
}
void BlockMoveData(const void* src, void* dst, Size count) { BlockMove(src, dst, count); }
void BlockZero(void* dst, Size count) {
  if (count > 0) std::memset(dst, 0, count);
}

OSErr MemError() { return gMemErr; }

Handle TempNewHandle(Size size, OSErr* err) {
  auto& etatU = etatUnite();
  Handle h = nullptr;
  if (size >= 0 && size <= etatU.gTempCap - etatU.gTempUsed) h = AllocHandle(size, false, true);
  else gMemErr = memFullErr;
  if (h) etatU.gTempUsed += size;
  if (err) *err = gMemErr;
  return h;
}

Size TempMaxMem(Size* grow) {
  auto& etatU = etatUnite();
  if (grow) *grow = 0;
  return etatU.gTempCap > etatU.gTempUsed ? etatU.gTempCap - etatU.gTempUsed : 0;
}

Size TempFreeMem() { return TempMaxMem(nullptr); }

void TempSetHandleSize(Handle h, Size size) { SetHandleSize(h, size); }

void TempDisposeHandle(Handle h, OSErr* err) {
  DisposeHandle(h);
  if (err) *err = gMemErr;
}

bool IsTempHandle(Handle h) { return h && BlockOf(h)->temporary; }

void SetTempMemCap(Size bytes) { etatUnite().gTempCap = bytes < 0 ? 0 : bytes; }
Size GetTempMemCap() { return etatUnite().gTempCap; }
