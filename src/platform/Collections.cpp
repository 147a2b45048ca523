/*
 * Keeps tagged items packed one after another in a single handle and finds each by walking the
 * headers from the start, stepping by kEntete plus the padded size. AddCollectionItem either
 * appends a new item at the end or rewrites a matching one where it stands, moving the items after
 * it. AddCollectionItems appends a whole run of ids in one resize when none of them is filed yet,
 * and otherwise adds them one at a time. GetCollectionItem and CountCollectionItems only read.
 */
#include "platform/Collections.h"

#include <cstdint>
#include <cstring>

#include "platform/Memory.h"

// Items follow one another: tag, id and size (native order, 4 bytes each),
// then the data, padded to a multiple of 4 bytes.
namespace {

constexpr Size kEntete = 12;

// Rounds up to a multiple of 4. For example, Pad(5) = 8 & ~3 = 8, so a 5-byte item takes 12 + 8 =
// 20 bytes.
Size Pad(Size n) { return (n + 3) & ~Size(3); }

struct Entete {
  uint32_t tag;
  int32_t id;
  int32_t size;
};

// Uses memcpy so that the byte block is read without any alignment or aliasing assumptions.
Entete LitEntete(Collection c, Size pos) {
  Entete e;
  std::memcpy(&e.tag, *c + pos, 4);
  std::memcpy(&e.id, *c + pos + 4, 4);
  std::memcpy(&e.size, *c + pos + 8, 4);
  return e;
}

// Offset of the item with that tag and id, or -1.
Size Cherche(Collection c, CollectionTag tag, int32_t id, Entete* found) {
  Size total = GetHandleSize(c);
  // The walk stops at the first position that leaves no room for a full header, so a short tail is
  // never read.
  for (Size pos = 0; pos + kEntete <= total;) {
    Entete e = LitEntete(c, pos);
    if (e.tag == tag && e.id == id) {
      *found = e;
      return pos;
    }
    pos += kEntete + Pad(e.size);
  }
  return -1;
}

// One item written at pos, its padding cleared.
void EcritItem(Collection c, Size pos, CollectionTag tag, int32_t id, int32_t itemSize, const void* itemData) {
  std::memcpy(*c + pos, &tag, 4);
  std::memcpy(*c + pos + 4, &id, 4);
  std::memcpy(*c + pos + 8, &itemSize, 4);
  if (itemSize > 0) std::memcpy(*c + pos + kEntete, itemData, static_cast<size_t>(itemSize));
  // Clears only the pad bytes. A 5-byte item gets 3 zero bytes, and a size that is a multiple of 4
  // gets none.
  std::memset(*c + pos + kEntete + itemSize, 0, static_cast<size_t>(Pad(itemSize) - itemSize));
}

}  // namespace

Collection NewCollection() { return NewHandle(0); }

void DisposeCollection(Collection c) {
  if (c) DisposeHandle(c);
}

OSErr AddCollectionItem(Collection c, CollectionTag tag, int32_t id, int32_t itemSize, const void* itemData) {
  if (!c || itemSize < 0 || (itemSize > 0 && !itemData)) return paramErr;
  Size total = GetHandleSize(c);
  // Keeps kEntete + Pad(itemSize) within kMaxBlockSize before any sum is formed.
  if (itemSize > kMaxBlockSize - kEntete - 3) return memFullErr;
  Size room = kEntete + Pad(itemSize);
  Entete old{};
  Size pos = Cherche(c, tag, id, &old);
  if (pos < 0) {
    if (total > kMaxBlockSize - room) return memFullErr;
    SetHandleSize(c, total + room);
    if (MemError() != noErr) return memFullErr;
    pos = total;
  } else {
    // Same tag and id: the item is replaced where it stands.
    Size oldRoom = kEntete + Pad(old.size);
    Size after = total - pos - oldRoom;
    // The block grows before the memmove so that the tail has room. For example, replacing a
    // 5-byte item (20 bytes) with a 10-byte one (24 bytes) grows the block by 4 and shifts the
    // tail 4 bytes later.
    if (room > oldRoom) {
      if (total > kMaxBlockSize - (room - oldRoom)) return memFullErr;
      SetHandleSize(c, total + room - oldRoom);
      if (MemError() != noErr) return memFullErr;
    }
    std::memmove(*c + pos + room, *c + pos + oldRoom, static_cast<size_t>(after));
    // The block shrinks only after the tail has been moved down, so no item's bytes are cut off.
    if (room < oldRoom) SetHandleSize(c, total + room - oldRoom);
  }
  EcritItem(c, pos, tag, id, itemSize, itemData);
  return noErr;
}

OSErr AddCollectionItems(Collection c, CollectionTag tag, int32_t firstId, int32_t count, int32_t itemSize,
                         const void* itemData) {
  if (!c || count < 0 || itemSize < 0 || (itemSize > 0 && count > 0 && !itemData)) return paramErr;
  if (count == 0) return noErr;
  if (itemSize > kMaxBlockSize - kEntete - 3 || int64_t(firstId) + count - 1 > INT32_MAX) return memFullErr;
  const Size room = kEntete + Pad(itemSize);
  const Size total = GetHandleSize(c);
  // An id already filed is replaced where it stands: item by item then.
  bool neuf = true;
  for (Size pos = 0; pos + kEntete <= total && neuf;) {
    const Entete e = LitEntete(c, pos);
    // The 64-bit difference keeps firstId + count from overflowing. neuf stays true only if no
    // item of this tag has an id in [firstId, firstId + count).
    neuf = !(e.tag == tag && e.id >= firstId && int64_t(e.id) - firstId < count);
    pos += kEntete + Pad(e.size);
  }
  const auto* octets = static_cast<const char*>(itemData);
  if (!neuf) {
    for (int32_t k = 0; k < count; k++) {
      const OSErr err =
          AddCollectionItem(c, tag, firstId + k, itemSize, octets ? octets + Size(k) * itemSize : nullptr);
      if (err != noErr) return err;
    }
    return noErr;
  }
  // Dividing instead of multiplying room by count keeps the size check from overflowing.
  if (count > (kMaxBlockSize - total) / room) return memFullErr;
  SetHandleSize(c, total + room * count);
  if (MemError() != noErr) return memFullErr;
  for (int32_t k = 0; k < count; k++)
    EcritItem(c, total + room * k, tag, firstId + k, itemSize, octets ? octets + Size(k) * itemSize : nullptr);
  return noErr;
}

OSErr GetCollectionItem(Collection c, CollectionTag tag, int32_t id, int32_t* itemSize, void* itemData) {
  if (!c) return paramErr;
  Entete e{};
  Size pos = Cherche(c, tag, id, &e);
  if (pos < 0) return collectionItemNotFoundErr;
  if (itemSize) {
    // Copies the smaller of the caller's capacity and the item's size. *itemSize still receives
    // the full size, so a value larger than the capacity shows the copy was cut short.
    if (itemData && *itemSize > 0 && e.size > 0)
      std::memcpy(itemData, *c + pos + kEntete, static_cast<size_t>(*itemSize < e.size ? *itemSize : e.size));
    *itemSize = e.size;
  }
  return noErr;
}

int32_t CountCollectionItems(Collection c) {
  int32_t n = 0;
  Size total = GetHandleSize(c);
  for (Size pos = 0; pos + kEntete <= total; n++) pos += kEntete + Pad(LitEntete(c, pos).size);
  return n;
}
