/*
 * Thin helpers over the handle and pointer allocator: freeing that also clears the caller's
 * variable, copying and appending, and temporary memory whose reported availability depends on a
 * per-thread flag. Darray_find gives a growable array of fixed-size elements whose storage comes
 * from malloc rather than from handles, so it is released with darray_free and never with the
 * handle calls. The error and pointer checks here return fixed answers.
 */
#include "system/Handles.h"

#include <cstdlib>
#include <cstring>

#include "platform/EtatFil.h"
#include "platform/Resources.h"
#include "system/Reporters.h"

namespace {

namespace {

// What this unit keeps from one call to the next, on each thread.
struct EtatUnite {
  // Read by TempMemAvail; true until SetAllowTempMem changes it for this thread.
  bool gAllowTempMem = true;
};

EtatUnite& etatUnite() { return BlocFil<EtatUnite>(); }

}  // namespace

// A Darray never grows past this many bytes: an index read from a damaged
// file must not ask for the whole machine.
constexpr uint64_t kDarrayMaxBytes = kMaxBlockSize;

}  // namespace

// Frees through the variable's address and nulls it, so a second call on the same variable does
// nothing.
void LiberePtr(Ptr* p) {
  if (p && *p) {
    DisposePtr(*p);
    *p = nullptr;
  }
}

void LibereHandle(Handle* h) {
  if (h && *h) {
    DisposeHandle(*h);
    *h = nullptr;
  }
}

bool RetailleHandle(Handle h, Size size) {
  if (!h) return false;
  SetHandleSize(h, size);
  // SetHandleSize reports failure only through MemError, which is read right after it.
  return MemError() == noErr;
}

Handle DupHandle(Handle h) {
  if (!h) return nullptr;
  Size n = GetHandleSize(h);
  Handle copy = NewHandle(n);
  if (!copy) return nullptr;
  if (n) std::memcpy(*copy, *h, n);
  return copy;
}

// Makes dst an exact copy of src, resized to match. Returns -1 when dst is null or can't be
// resized, and 0 otherwise; memmove keeps the copy correct when src and dst are the same handle.
int16_t CopyHandleMem(Handle src, Handle dst) {
  if (!dst) return -1;
  Size n = GetHandleSize(src);
  if (!RetailleHandle(dst, n)) return -1;
  if (n) std::memmove(*dst, *src, n);
  return 0;
}

Ptr DupPtr(const void* p, Size size) {
  if (!p) return nullptr;
  Ptr copy = NewPtr(size);
  if (!copy) return nullptr;
  if (size > 0) std::memcpy(copy, p, size);
  return copy;
}

Handle GetResourceMem(ResType type, int16_t id) { return PlatformGetResourceCopy(type, id, false); }
Handle Get1ResourceMem(ResType type, int16_t id) { return PlatformGetResourceCopy(type, id, true); }

void ReleaseResourceMem(Handle h) {
  if (h) DisposeHandle(h);
}

void DetachResourceMem(Handle) {}

int16_t CheckMemError() { return 0; }
int16_t GetMemError() { return 0; }
int16_t CheckPtr(Ptr) { return 1; }

bool GetAllowTempMem() { return etatUnite().gAllowTempMem; }
void SetAllowTempMem(bool allow) { etatUnite().gAllowTempMem = allow; }

Size TempMemAvail() {
  // With temporary memory disallowed, this thread reports none available; the grow output of
  // TempMaxMem is not used.
  if (!etatUnite().gAllowTempMem) return 0;
  Size grow = 0;
  return TempMaxMem(&grow);
}

Handle TempMemNewHandle(Size size) {
  OSErr err = noErr;
  Handle h = TempNewHandle(size, &err);
  // A handle returned together with an error is disposed, so callers get either a usable handle or
  // null.
  if (err != noErr) {
    if (h) TempDisposeHandle(h, &err);
    return nullptr;
  }
  return h;
}

bool TempMemSetHandleSize(Handle h, Size size) {
  if (!h) return false;
  TempSetHandleSize(h, size);
  return MemError() == noErr;
}

void TempMemDisposeHandle(Handle h) {
  if (!h) return;
  OSErr err;
  TempDisposeHandle(h, &err);
}

Handle KivNewHandle(Size size) { return NewHandle(size); }
Handle KivNewEmptyHandle() { return NewHandle(0); }
Ptr KivNewPtr(Size size) { return NewPtr(size); }
Ptr KivNewPtrClear(Size size) { return NewPtrClear(size); }
void KivFreePtr(Ptr* p) { LiberePtr(p); }
void KivFreeHandle(Handle* h) { LibereHandle(h); }

OSErr KivHandAndHand(Handle src, Handle dst) {
  if (!src) return noErr;
  return HandAndHand(src, dst);
}

OSErr KivHandAndHandAndFree(Handle src, Handle dst) {
  if (!src) return noErr;
  OSErr err = HandAndHand(src, dst);
  // src is disposed whether or not the append succeeded, so the caller must not use it afterwards.
  DisposeHandle(src);
  return err;
}

OSErr KivPtrAndHand(const void* p, Handle h, Size size) { return PtrAndHand(p, h, size); }

OSErr KivAddLongGrandBoutienToHandle(Handle h, uint32_t value) {
  // Most significant byte first: 0x01020304 appends 01 02 03 04.
  const uint8_t bytes[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
  return PtrAndHand(bytes, h, 4);
}

OSErr KivAddCarToHandle(Handle h, uint8_t c) { return PtrAndHand(&c, h, 1); }

Size KivGetHandleSize(Handle h) { return GetHandleSize(h); }

void KivBlockMove(const void* src, void* dst, Size count) {
  if (count > 0) std::memmove(dst, src, count);
}

void* Darray_find(Darray* a, uint32_t index) {
  if (!a) return nullptr;
  const size_t size = a->elementSize;
  // An index below count returns the existing element untouched.
  if (index < a->capacity && index < a->count) return static_cast<char*>(a->data) + size_t(index) * size;
  if (size == 0) {
    Collapse("Darray_find : element size 0");
    return nullptr;
  }
  if (index >= a->capacity) {
    const uint64_t step = a->growthStep ? a->growthStep : 1;
    // The new capacity reaches growthStep elements past index, with a step of 0 counted as 1. From
    // capacity 0, with step 16, index 5 and 8-byte elements, 21 elements or 168 bytes are
    // allocated.
    const uint64_t capacity = uint64_t(index) + step;
    if (capacity > UINT32_MAX || capacity * size > kDarrayMaxBytes) {
      Collapse("Darray_find : no more mem");
      return nullptr;
    }
    char* block = static_cast<char*>(std::malloc(size_t(capacity * size)));
    if (!block) {
      Collapse("Darray_find : no more mem");
      return nullptr;
    }
    if (a->data) {
      std::memcpy(block, a->data, size_t(a->count) * size);
      std::free(a->data);
    }
    // The whole new block past the elements in use starts zeroed.
    std::memset(block + size_t(a->count) * size, 0, size_t(capacity - a->count) * size);
    a->data = block;
    a->capacity = uint32_t(capacity);
  } else {
    // Within capacity but past count: the elements from count through index are zeroed before
    // count moves up, so each newly reached element reads as zero.
    std::memset(static_cast<char*>(a->data) + size_t(a->count) * size, 0, size_t(index + 1 - a->count) * size);
  }
  // Reaching index makes every element up to it part of the array.
  a->count = index + 1;
  return static_cast<char*>(a->data) + size_t(index) * size;
}

// elementSize and growthStep are kept, so the array can be used again at once.
void darray_free(Darray* a) {
  if (!a) return;
  std::free(a->data);
  a->data = nullptr;
  a->count = 0;
  a->capacity = 0;
}

char* StrFromHandle(Handle h) {
  if (!h) return nullptr;
  Size n = GetHandleSize(h);
  // One extra zeroed byte ends the text; the returned Ptr belongs to the caller.
  Ptr s = NewPtrClear(n + 1);
  if (!s) return nullptr;
  if (n) std::memcpy(s, *h, n);
  return s;
}
