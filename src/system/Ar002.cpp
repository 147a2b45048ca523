/*
 * Unpacks lh5-style data, static Huffman codes over an 8 KiB LZ77 window, from memory or a stdio
 * file into memory or a stdio file. UnZip reads the 8-byte big-endian header and either copies
 * stored bytes or calls DecodeAR. DecodeAR resets the per-thread ArState, then fills the window
 * one chunk at a time with decode and writes each chunk out. decode pulls symbols from decode_c
 * and decode_p, and decode_c reads a new set of tables (read_pt_len, read_c_len, make_table)
 * whenever a block runs out. Every bit goes through consume, so DecodeAR can detect a stream that
 * read past its packed size.
 */
#include "system/Ar002.h"

#include <cstdio>
#include <cstring>

#include "platform/EtatFil.h"
#include "platform/Memory.h"
#include "system/Reporters.h"

namespace {

constexpr int DICBIT = 13;
// Positions wrap with DICSIZ - 1 (8191), so DICSIZ must stay a power of two.
constexpr uint32_t DICSIZ = 1u << DICBIT;  // the sliding window
constexpr int MAXMATCH = 256;
constexpr int THRESHOLD = 3;
constexpr int UCHAR_MAX_ = 255;
// Symbols 0..255 are literals, and 256..509 are match lengths 3..256: decode subtracts 253, so 256
// gives 3.
constexpr int NC = UCHAR_MAX_ + MAXMATCH + 2 - THRESHOLD;  // 510 literal-and-length symbols
constexpr int CBIT = 9;
constexpr int CODE_BIT = 16;
// Position symbol j stands for a distance of j significant bits, and decode_p reads the j - 1 low
// bits that follow it.
constexpr int NP = DICBIT + 1;    // 14 position symbols
constexpr int NT = CODE_BIT + 3;  // 19 code-length symbols
// Bit widths of the length counts: PBIT bits for up to NP position lengths and TBIT bits for up to
// NT code-length lengths.
constexpr int PBIT = 4;
constexpr int TBIT = 5;
constexpr int NPT = NT > NP ? NT : NP;
constexpr int BITBUFSIZ = 32;

// The decoder's state: one container is decoded at a time.
struct ArState {
  // Source.
  uint8_t sourceOnFile;
  const uint8_t* sourcePtr;
  FILE* sourceFile;
  uint32_t sourceLeft;
  // Destination.
  uint8_t destinationOnFile;
  uint8_t* destinationPtr;
  FILE* destinationFile;
  uint32_t destinationLeft;
  uint32_t written;
  // Bit reader: the next 32 bits of the stream, zeros past its end.
  uint32_t bitbuf;
  // The last byte fetched; its low `bitcount` bits have not yet been shifted into bitbuf.
  uint32_t subbitbuf;
  int bitcount;
  // Bits taken through consume since init_getbits. The 32 bits preloaded into bitbuf are not
  // counted, so comparing this with packedBits measures real use of the stream.
  uint64_t consumedBits;
  uint64_t packedBits;
  // Huffman tables.
  uint32_t blocksize;
  uint8_t c_len[NC];
  uint8_t pt_len[NPT];
  // Direct lookup on the top 12 bits (c_table) and the top 8 bits (pt_table); longer codes
  // continue in left/right.
  uint16_t c_table[4096];
  uint16_t pt_table[256];
  // Tree nodes for codes longer than the table. make_table numbers them from nchar upward, so
  // values at or above the symbol count are nodes, not symbols.
  uint16_t left[2 * NC - 1];
  uint16_t right[2 * NC - 1];
  // Pending match of the window decoder.
  int matchLeft;
  uint32_t matchFrom;
  // Set by error; once it is set, decoding stops at the next check and no further message is
  // reported.
  bool failed;
  // The output chunk and the match history in one buffer. Every chunk but the last fills it
  // completely, so a match reaching back past index 0 wraps into the previous chunk's bytes.
  uint8_t window[DICSIZ];
};

namespace {

// What this unit keeps from one call to the next, on each thread.
struct EtatUnite {
  ArState gAr;
};

EtatUnite& etatUnite() { return BlocFil<EtatUnite>(); }

}  // namespace

// Reports only the first failure of a container, so one damaged table does not produce a cascade
// of messages.
void error(ArState& s, const char* detail) {
  if (s.failed) return;
  s.failed = true;
  char message[256];
  std::snprintf(message, sizeof message, "Unrecoverable error while unpacking file: %s", detail);
  RozoErreur(message);
}

// Past the packed size, or at end of file, this returns 0 and stops reading. The bit reader then
// sees zeros, and DecodeAR detects them through consumedBits.
uint32_t NextSourceByte(ArState& s) {
  if (s.sourceLeft == 0) return 0;
  s.sourceLeft--;
  if (s.sourceOnFile) {
    int c = std::fgetc(s.sourceFile);
    if (c == EOF) {
      s.sourceLeft = 0;
      return 0;
    }
    return uint32_t(c);
  }
  return *s.sourcePtr++;
}

// Shifts n bits (0..32) out of the bit buffer and brings as many in.
void fillbuf(ArState& s, int n) {
  // Shifting in 64 bits lets init_getbits ask for n = 32 without an undefined 32-bit shift; the
  // final cast drops the bits pushed out at the top.
  uint64_t bb = uint64_t(s.bitbuf) << n;
  while (n > s.bitcount) {
    n -= s.bitcount;
    bb |= uint64_t(s.subbitbuf) << n;
    s.subbitbuf = NextSourceByte(s);
    s.bitcount = 8;
  }
  s.bitcount -= n;
  bb |= s.subbitbuf >> s.bitcount;
  s.bitbuf = uint32_t(bb);
}

void consume(ArState& s, int n) {
  s.consumedBits += uint64_t(n);
  fillbuf(s, n);
}

// n = 0 returns early because bitbuf >> 32 would be undefined; n is at most 32.
uint32_t zipgetbits(ArState& s, int n) {
  if (n == 0) return 0;
  uint32_t x = s.bitbuf >> (BITBUFSIZ - n);
  consume(s, n);
  return x;
}

void init_getbits(ArState& s) {
  s.bitbuf = 0;
  s.subbitbuf = 0;
  s.bitcount = 0;
  fillbuf(s, BITBUFSIZ);
  // Reset after the preload, so the 32 bits already buffered are not counted as consumed.
  s.consumedBits = 0;
}

// Builds the lookup table (top `tablebits` bits) and the tree beyond it for a
// canonical code given by its lengths. The lengths must fill the code space
// exactly, so that every lookup ends on a symbol.
bool make_table(ArState& s, int nchar, const uint8_t* bitlen, int tablebits, uint16_t* table) {
  uint32_t count[17] = {0}, weight[17], start[18];
  for (int i = 0; i < nchar; i++) {
    if (bitlen[i] > 16) {
      error(s, "Bad table");
      return false;
    }
    count[bitlen[i]]++;
  }
  start[1] = 0;
  // start[i] is the first code of length i, scaled to 16 bits. For example, lengths {1,2,2} give
  // start[2] = 32768 and start[3] = 65536.
  for (int i = 1; i <= 16; i++) start[i + 1] = start[i] + (count[i] << (16 - i));
  // The lengths must fill the code space exactly: any gap or overlap is rejected here.
  if (start[17] != (1u << 16)) {
    error(s, "Bad table");
    return false;
  }
  int jutbits = 16 - tablebits;
  int i = 1;
  for (; i <= tablebits; i++) {
    start[i] >>= jutbits;
    weight[i] = 1u << (tablebits - i);
  }
  for (; i <= 16; i++) weight[i] = 1u << (16 - i);

  uint32_t tableSize = 1u << tablebits;
  // Slots past the short codes serve as roots of the long codes' subtrees; 0 marks a slot that has
  // no node yet.
  for (uint32_t k = start[tablebits + 1] >> jutbits; k < tableSize; k++) table[k] = 0;

  uint32_t avail = uint32_t(nchar);
  uint32_t mask = 1u << (15 - tablebits);
  for (int ch = 0; ch < nchar; ch++) {
    int len = bitlen[ch];
    if (len == 0) continue;
    uint32_t nextcode = start[len] + weight[len];
    if (len <= tablebits) {
      for (uint32_t k = start[len]; k < nextcode; k++) table[k] = uint16_t(ch);
    } else {
      uint32_t k = start[len];
      uint16_t* p = &table[k >> jutbits];
      for (int n = len - tablebits; n != 0; n--) {
        if (*p == 0) {
          // The node pool is limited to the size of left/right; overflowing it means the lengths
          // were inconsistent.
          if (avail >= uint32_t(2 * NC - 1)) {
            error(s, "Bad table");
            return false;
          }
          s.right[avail] = s.left[avail] = 0;
          *p = uint16_t(avail++);
        }
        // `mask` is the first bit of the 16-bit code below the table's bits, and k shifts up at
        // each level to pick left or right.
        p = (k & mask) ? &s.right[*p] : &s.left[*p];
        k <<= 1;
      }
      *p = uint16_t(ch);
    }
    // Moving start on gives the next symbol of the same length the next code, which makes the code
    // canonical.
    start[len] = nextcode;
  }
  return true;
}

// Follows the tree below a table entry; `mask` is the first bit past the table.
bool walk_tree(ArState& s, uint32_t* j, uint32_t limit, uint32_t mask) {
  while (*j >= limit) {
    // mask reaching 0 means the path is deeper than the bit buffer, and a node index out of range
    // means the tree is corrupt.
    if (mask == 0 || *j >= uint32_t(2 * NC - 1)) {
      error(s, "Bad table");
      return false;
    }
    *j = (s.bitbuf & mask) ? s.right[*j] : s.left[*j];
    mask >>= 1;
  }
  return true;
}

bool read_pt_len(ArState& s, int nn, int nbit, int i_special) {
  int n = int(zipgetbits(s, nbit));
  // A count of 0 means the block uses a single symbol: all lengths are 0 and every table slot
  // holds it, so decoding that symbol consumes no bits.
  if (n == 0) {
    uint32_t c = zipgetbits(s, nbit);
    if (c >= uint32_t(nn)) {
      error(s, "Bad table");
      return false;
    }
    std::memset(s.pt_len, 0, sizeof s.pt_len);
    for (int i = 0; i < 256; i++) s.pt_table[i] = uint16_t(c);
    return true;
  }
  if (n > nn) {
    error(s, "Bad table");
    return false;
  }
  int i = 0;
  while (i < n) {
    uint32_t c = s.bitbuf >> (BITBUFSIZ - 3);
    // Lengths 0..6 take 3 bits. A 7 is followed by one 1 bit per extra unit and a closing 0 bit.
    // For example, bits 111 110 give 8 and consume 5 bits, which is c - 3.
    if (c == 7) {
      uint32_t mask = 1u << (BITBUFSIZ - 1 - 3);
      while (mask & s.bitbuf) {
        mask >>= 1;
        c++;
      }
      if (c > 16) {
        error(s, "Bad table");
        return false;
      }
    }
    consume(s, c < 7 ? 3 : int(c) - 3);
    s.pt_len[i++] = uint8_t(c);
    // Only for the code-length table (i_special 3): after the third length, 2 bits give 0..3 zero
    // lengths. -1 disables this.
    if (i == i_special) {
      int zeros = int(zipgetbits(s, 2));
      if (i + zeros > nn) {
        error(s, "Bad table");
        return false;
      }
      while (--zeros >= 0) s.pt_len[i++] = 0;
    }
  }
  while (i < nn) s.pt_len[i++] = 0;
  return make_table(s, nn, s.pt_len, 8, s.pt_table);
}

bool read_c_len(ArState& s) {
  int n = int(zipgetbits(s, CBIT));
  if (n == 0) {
    uint32_t c = zipgetbits(s, CBIT);
    if (c >= uint32_t(NC)) {
      error(s, "Bad table");
      return false;
    }
    std::memset(s.c_len, 0, sizeof s.c_len);
    for (int i = 0; i < 4096; i++) s.c_table[i] = uint16_t(c);
    return true;
  }
  if (n > NC) {
    error(s, "Bad table");
    return false;
  }
  int i = 0;
  while (i < n) {
    uint32_t c = s.pt_table[s.bitbuf >> (BITBUFSIZ - 8)];
    if (!walk_tree(s, &c, NT, 1u << (BITBUFSIZ - 1 - 8))) return false;
    consume(s, s.pt_len[c]);
    // Code 0 is one zero length, code 1 is 3..18 zeros (4 bits), code 2 is 20..531 zeros (9 bits),
    // and any other code c is a length of c - 2.
    if (c <= 2) {
      int zeros;
      if (c == 0) zeros = 1;
      else if (c == 1) zeros = int(zipgetbits(s, 4)) + 3;
      else zeros = int(zipgetbits(s, CBIT)) + 20;
      if (i + zeros > NC) {
        error(s, "Bad table");
        return false;
      }
      while (--zeros >= 0) s.c_len[i++] = 0;
    } else {
      s.c_len[i++] = uint8_t(c - 2);
    }
  }
  while (i < NC) s.c_len[i++] = 0;
  return make_table(s, NC, s.c_len, 12, s.c_table);
}

// Next literal (0..255) or match length symbol (256..509); 0 after a failure.
uint32_t decode_c(ArState& s) {
  if (s.blocksize == 0) {
    s.blocksize = zipgetbits(s, 16);
    // The order matters: pt_len/pt_table first decode the NC lengths and are then overwritten by
    // the position code.
    if (!read_pt_len(s, NT, TBIT, 3) || !read_c_len(s) || !read_pt_len(s, NP, PBIT, -1)) return 0;
  }
  s.blocksize--;
  uint32_t j = s.c_table[s.bitbuf >> (BITBUFSIZ - 12)];
  if (!walk_tree(s, &j, NC, 1u << (BITBUFSIZ - 1 - 12))) return 0;
  consume(s, s.c_len[j]);
  return j;
}

uint32_t decode_p(ArState& s) {
  uint32_t j = s.pt_table[s.bitbuf >> (BITBUFSIZ - 8)];
  if (!walk_tree(s, &j, NP, 1u << (BITBUFSIZ - 1 - 8))) return 0;
  consume(s, s.pt_len[j]);
  // Symbols 0 and 1 are distances 0 and 1. A larger j reads j - 1 more bits, so j = 5 gives
  // 16..31.
  if (j != 0) j = (1u << (j - 1)) + zipgetbits(s, int(j) - 1);
  return j;
}

void huf_decode_start(ArState& s) {
  init_getbits(s);
  s.blocksize = 0;
  s.matchLeft = 0;
  s.matchFrom = 0;
}

// Decodes `count` bytes (at most the window) into the window; a match that
// does not fit continues in the next call.
void decode(ArState& s, uint32_t count, uint8_t* buffer) {
  uint32_t r = 0;
  // Finishes a match cut off by the previous call before any new symbols are read.
  while (--s.matchLeft >= 0) {
    buffer[r] = buffer[s.matchFrom];
    s.matchFrom = (s.matchFrom + 1) & (DICSIZ - 1);
    if (++r == count) return;
  }
  for (;;) {
    uint32_t c = decode_c(s);
    if (s.failed) return;
    if (c <= uint32_t(UCHAR_MAX_)) {
      buffer[r] = uint8_t(c);
      if (++r == count) return;
    } else {
      s.matchLeft = int(c) - (UCHAR_MAX_ + 1 - THRESHOLD);
      // A distance d copies from d + 1 bytes back. The copy goes byte by byte, so an overlapping
      // match repeats recent bytes, and d = 0 repeats the last byte.
      s.matchFrom = (r - decode_p(s) - 1) & (DICSIZ - 1);
      if (s.failed) return;
      while (--s.matchLeft >= 0) {
        buffer[r] = buffer[s.matchFrom];
        s.matchFrom = (s.matchFrom + 1) & (DICSIZ - 1);
        if (++r == count) return;
      }
    }
  }
}

uint32_t writefile(ArState& s, const uint8_t* buffer, uint32_t n) {
  // Output is clamped to the space left; a short fwrite makes the count smaller, and DecodeAR
  // stops on that.
  if (n > s.destinationLeft) n = s.destinationLeft;
  if (s.destinationOnFile) {
    n = uint32_t(std::fwrite(buffer, 1, n, s.destinationFile));
  } else {
    std::memcpy(s.destinationPtr, buffer, n);
    s.destinationPtr += n;
  }
  s.destinationLeft -= n;
  s.written += n;
  return n;
}

uint32_t getWrittenSize(ArState& s) { return s.written; }

void HufPrepareFiles(ArState& s, uint8_t sourceOnFile, void* source, uint32_t packedSize, uint8_t destinationOnFile,
                     void* destination, uint32_t unpackedSize) {
  s.sourceOnFile = sourceOnFile;
  s.sourcePtr = sourceOnFile ? nullptr : static_cast<const uint8_t*>(source);
  s.sourceFile = sourceOnFile ? static_cast<FILE*>(source) : nullptr;
  s.sourceLeft = packedSize;
  // The bit limit that DecodeAR checks consumedBits against after each chunk.
  s.packedBits = uint64_t(packedSize) * 8;
  s.destinationOnFile = destinationOnFile;
  s.destinationPtr = destinationOnFile ? nullptr : static_cast<uint8_t*>(destination);
  s.destinationFile = destinationOnFile ? static_cast<FILE*>(destination) : nullptr;
  s.destinationLeft = unpackedSize;
  s.written = 0;
  s.failed = false;
}

}  // namespace

int32_t DecodeAR(uint8_t sourceOnFile, void* source, uint32_t packedSize, uint8_t destinationOnFile, void* destination,
                 uint32_t unpackedSize) {
  // A null buffer or an oversized target returns -1 before any state is touched.
  if (!source || !destination || unpackedSize > uint32_t(kMaxBlockSize)) return -1;
  ArState& s = etatUnite().gAr;
  HufPrepareFiles(s, sourceOnFile, source, packedSize, destinationOnFile, destination, unpackedSize);
  huf_decode_start(s);
  uint32_t remaining = unpackedSize;
  while (remaining > 0) {
    // Chunks are exactly DICSIZ long except for the last, which keeps the window's wrap-around
    // history valid across calls.
    uint32_t n = remaining < DICSIZ ? remaining : DICSIZ;
    decode(s, n, s.window);
    if (s.failed) break;
    // Bits past the packed size read as zeros; a stream that needs them was
    // cut short, and what it gives is not the data.
    if (s.consumedBits > s.packedBits) {
      error(s, "Truncated data");
      break;
    }
    // A short write stops decoding but still returns the bytes written, not -1.
    if (writefile(s, s.window, n) != n) break;
    remaining -= n;
  }
  return s.failed ? -1 : int32_t(getWrittenSize(s));
}

Handle UnZip(const void* container, size_t length, uint32_t most) {
  if (!container || length < 8) return nullptr;
  const uint8_t* p = static_cast<const uint8_t*>(container);
  // The header holds two big-endian u32 values; for example, 00 00 01 00 is 256.
  uint32_t unpacked = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
  uint32_t packed = (uint32_t(p[4]) << 24) | (uint32_t(p[5]) << 16) | (uint32_t(p[6]) << 8) | p[7];
  // length >= 8 was checked above, so length - 8 cannot wrap.
  if (packed > length - 8 || unpacked > kMaxUnZipSize) return nullptr;
  const uint32_t kept = unpacked < most ? unpacked : most;
  Handle h = NewHandleClear(Size(kept));
  if (!h) return nullptr;
  // Equal sizes mean the bytes are stored as they are. Because packed fits in length - 8 and kept
  // <= packed, the copy stays inside the container.
  if (unpacked == packed) {
    std::memcpy(*h, p + 8, kept);
    return h;
  }
  int32_t n = DecodeAR(0, const_cast<uint8_t*>(p + 8), packed, 0, *h, kept);
  // Anything other than exactly `kept` bytes, including -1, discards the handle.
  if (n != int32_t(kept)) {
    DisposeHandle(h);
    return nullptr;
  }
  return h;
}
