/*
 * Builds pack stream records and supplies their back-ends: one over a growable handle, one bounded
 * by a fixed memory block, and a vector form whose operations come from the caller. Each record
 * holds its byte position and a one-byte bit buffer, and every back-end is reached through the
 * function pointers stored in it, so the bit routines and SeekCommon work the same over any
 * source. A writing stream with a partial byte pending needs MlapFlushWriteBits before disposal,
 * because the Close operations only trim. The power-of-two table is per-thread and is filled by
 * the first stream created on that thread.
 */
#include "system/PackStreams.h"

#include <cstring>

#include "platform/Memory.h"

// tabBit[1] is 2 once filled and 0 in a fresh block, so it doubles as the filled flag and later
// calls cost one test.
void FillTabBit() {
  auto& ePackStreams = etatPackStreams();
  if (ePackStreams.tabBit[1] != 0) return;
  for (int i = 0; i < 32; i++) ePackStreams.tabBit[i] = uint32_t(1) << i;
}

namespace {

PackStream* NewPackStream(void* source, uint32_t position, uint32_t size, uint8_t direction) {
  // NewPtrClear zeroes the record, so any operation left unset stays null; for memory blocks that
  // includes Close.
  PackStream* stream = reinterpret_cast<PackStream*>(NewPtrClear(sizeof(PackStream)));
  if (!stream) return nullptr;
  FillTabBit();
  stream->source = source;
  stream->position = position;
  stream->size = size;
  stream->direction = direction;
  // Writing streams start with bitMask 128 (no bits pending); reading ones start with 0, so the
  // first bit read fetches a byte.
  MlapInitReadWriteBits(stream);
  return stream;
}

inline Handle HandleOf(PackStream* stream) { return static_cast<Handle>(stream->source); }

// Makes the handle at least `needed` bytes long, growing it to `grown`.
bool EnsureHandle(Handle h, uint64_t needed, uint64_t grown) {
  // Grows only when needed. For example, position 10000 in an 8000-byte handle asks for 10001
  // bytes and grows the handle to 14096. The target is capped at kMaxBlockSize, and a request
  // beyond the cap fails without resizing.
  if (needed <= uint64_t(GetHandleSize(h))) return true;
  if (grown > uint64_t(kMaxBlockSize)) grown = uint64_t(kMaxBlockSize);
  if (needed > grown) return false;
  SetHandleSize(h, Size(grown));
  return MemError() == noErr;
}

void SeekCommon(PackStream* stream, int32_t position) {
  // A pending partial byte belongs to the old position, so it is written there before moving; a
  // reading stream just drops its unread bits.
  if (stream->direction && stream->bitMask != 128) stream->PutChar(stream->bitBuffer, stream);
  // Negative targets clamp to 0 and no upper bound is checked: reads past the end fail later,
  // while handle writes grow the handle to reach the position.
  stream->position = uint32_t(position < 0 ? 0 : position);
  stream->bitBuffer = 0;
  stream->bitMask = stream->direction ? 128 : 0;
}

}  // namespace

void MlapInitReadWriteBits(PackStream* stream) {
  stream->bitBuffer = 0;
  stream->bitMask = stream->direction ? 128 : 0;
}

void MlapFlushWriteBits(PackStream* stream) {
  // PutChar's result is not checked; the write state is reset either way.
  if (stream->bitMask != 128) stream->PutChar(stream->bitBuffer, stream);
  stream->bitMask = 128;
  stream->bitBuffer = 0;
}

PackStream* InitPackStreamHandle(Handle handle, uint32_t position, uint8_t direction) {
  PackStream* stream = NewPackStream(handle, position, 0, direction);
  if (!stream) return nullptr;
  stream->GetChar = PackHandleGetChar;
  stream->PutChar = PackHandlePutChar;
  stream->GetBlock = PackHandleGetBlock;
  stream->PutBlock = PackHandlePutBlock;
  stream->Seek = PackHandleSeek;
  stream->Size = PackHandleSize;
  stream->Close = PackHandleClose;
  return stream;
}

PackStream* InitPackStreamPtr(void* pointer, uint32_t size, uint32_t position, uint8_t direction) {
  PackStream* stream = NewPackStream(pointer, position, size, direction);
  if (!stream) return nullptr;
  stream->GetChar = PackPtrGetChar;
  stream->PutChar = PackPtrPutChar;
  stream->GetBlock = PackPtrGetBlock;
  stream->PutBlock = PackPtrPutBlock;
  stream->Seek = PackPtrSeek;
  stream->Size = PackPtrSize;
  return stream;
}

PackStream* InitPackStreamVector(void* context, uint32_t size, PackGetCharProc getChar, PackPutCharProc putChar,
                                 PackGetBlockProc getBlock, PackPutBlockProc putBlock, PackSeekProc seek,
                                 PackSizeProc sizeProc, PackCloseProc close, uint32_t start, uint8_t direction) {
  // Starts at position 0 and lets the caller's seek place it at `start`; without a seek operation,
  // `start` is ignored.
  PackStream* stream = NewPackStream(context, 0, size, direction);
  if (!stream) return nullptr;
  stream->GetChar = getChar;
  stream->PutChar = putChar;
  stream->GetBlock = getBlock;
  stream->PutBlock = putBlock;
  stream->Seek = seek;
  stream->Size = sizeProc;
  stream->Close = close;
  if (seek) seek(stream, int32_t(start));
  return stream;
}

void DisposePackStream(PackStream* stream) {
  if (!stream) return;
  // Close runs while the record still exists, so it can use position and source.
  if (stream->Close) stream->Close(stream);
  DisposePtr(reinterpret_cast<Ptr>(stream));
}

int16_t PackHandleGetChar(PackStream* stream) {
  Handle h = HandleOf(stream);
  if (stream->position >= uint32_t(GetHandleSize(h))) return -1;
  // The byte passes through uint8_t so that 0xFF comes back as 255, keeping -1 for the end only.
  return int16_t(uint8_t((*h)[stream->position++]));
}

uint8_t PackHandlePutChar(uint8_t byte, PackStream* stream) {
  Handle h = HandleOf(stream);
  // A seek may have left the position past the end: grow from there.
  if (!EnsureHandle(h, uint64_t(stream->position) + 1, uint64_t(stream->position) + 4096)) return 0;
  (*h)[stream->position++] = char(byte);
  return 1;
}

uint8_t PackHandleGetBlock(void* destination, int32_t count, PackStream* stream) {
  Handle h = HandleOf(stream);
  // The sum is taken in 64 bits so a position near 2^32 cannot wrap past the check; a zero count
  // succeeds without touching memory.
  if (count < 0 || uint64_t(stream->position) + uint64_t(count) > uint64_t(GetHandleSize(h))) return 0;
  if (count) std::memcpy(destination, *h + stream->position, size_t(count));
  stream->position += uint32_t(count);
  return 1;
}

uint8_t PackHandlePutBlock(const void* source, int32_t count, PackStream* stream) {
  Handle h = HandleOf(stream);
  if (count < 0) return 0;
  uint64_t end = uint64_t(stream->position) + uint64_t(count);
  // Grows to the block's end plus 4096 bytes, so a run of small writes resizes the handle rarely.
  if (!EnsureHandle(h, end, end + 4096)) return 0;
  if (count) std::memcpy(*h + stream->position, source, size_t(count));
  stream->position += uint32_t(count);
  return 1;
}

void PackHandleSeek(PackStream* stream, int32_t position) { SeekCommon(stream, position); }

int32_t PackHandleSize(PackStream* stream) { return GetHandleSize(HandleOf(stream)); }

void PackHandleClose(PackStream* stream) {
  // Trims to the current position, not the furthest byte written, so after a backward seek
  // anything beyond it is cut. A reading stream leaves the handle as it was.
  if (stream->direction) SetHandleSize(HandleOf(stream), Size(stream->position));
}

int16_t PackPtrGetChar(PackStream* stream) {
  if (stream->position >= stream->size) return -1;
  return int16_t(static_cast<const uint8_t*>(stream->source)[stream->position++]);
}

uint8_t PackPtrPutChar(uint8_t byte, PackStream* stream) {
  // Unlike the handle back-end, this one never grows: writing at `size` answers 0.
  if (stream->position >= stream->size) return 0;
  static_cast<uint8_t*>(stream->source)[stream->position++] = byte;
  return 1;
}

uint8_t PackPtrGetBlock(void* destination, int32_t count, PackStream* stream) {
  if (count < 0 || uint64_t(stream->position) + uint64_t(count) > stream->size) return 0;
  if (count) std::memcpy(destination, static_cast<const uint8_t*>(stream->source) + stream->position, size_t(count));
  stream->position += uint32_t(count);
  return 1;
}

uint8_t PackPtrPutBlock(const void* source, int32_t count, PackStream* stream) {
  // Same 64-bit bound as the read side; a zero count is allowed even at the end.
  if (count < 0 || uint64_t(stream->position) + uint64_t(count) > stream->size) return 0;
  if (count) std::memcpy(static_cast<uint8_t*>(stream->source) + stream->position, source, size_t(count));
  stream->position += uint32_t(count);
  return 1;
}

void PackPtrSeek(PackStream* stream, int32_t position) { SeekCommon(stream, position); }

int32_t PackPtrSize(PackStream* stream) { return int32_t(stream->size); }
