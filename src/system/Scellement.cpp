/*
 * Computes an MD5 digest of bytes given in pieces and folds it into a 32-bit seal. MD5Update fills
 * the context's 64-byte buffer and runs MD5Transform on each full block. MD5Final pads, appends
 * the bit count, writes the digest and zeroes the context. BeginScellement, AddScellement and
 * EndScellement drive one context kept per thread and are meant to be called in that order; a
 * BeginScellement in the middle restarts the seal in progress on that thread.
 */
#include "system/Scellement.h"

#include <cstring>
#include "platform/EtatFil.h"

namespace {

namespace {

// What this unit keeps from one call to the next, on each thread.
struct EtatUnite {
  // The seal in progress on this thread, from BeginScellement to EndScellement.
  MD5Context Gcontext;
};

EtatUnite& etatUnite() { return BlocFil<EtatUnite>(); }

}  // namespace

// kShift only holds amounts from 4 to 23, so neither shift here is by 0 or 32.
inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Per-step shift amounts and sine-derived constants of the four rounds.
constexpr int kShift[64] = {7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 5,  9,  14, 20, 5,  9,
                            14, 20, 5,  9,  14, 20, 5,  9,  14, 20, 4,  11, 16, 23, 4,  11, 16, 23, 4,  11, 16, 23,
                            4,  11, 16, 23, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21};

constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

}  // namespace

// Mixes one 64-byte block into the four-word state. a, b, c and d rotate at each of the 64 steps,
// and the block's result is added to the state at the end.
void MD5Transform(uint32_t state[4], const uint8_t block[64]) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i)  // message words are little-endian
    x[i] = uint32_t(block[4 * i]) | uint32_t(block[4 * i + 1]) << 8 | uint32_t(block[4 * i + 2]) << 16 |
           uint32_t(block[4 * i + 3]) << 24;
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    // The round picks the mixing function and the order of message words. For example, step 17, in
    // the second round, uses word (5 x 17 + 1) mod 16, which is 6.
    switch (i / 16) {
      case 0:
        f = (b & c) | (~b & d);
        g = i;
        break;
      case 1:
        f = (d & b) | (~d & c);
        g = (5 * i + 1) % 16;
        break;
      case 2:
        f = b ^ c ^ d;
        g = (3 * i + 5) % 16;
        break;
      default:
        f = c ^ (b | ~d);
        g = (7 * i) % 16;
        break;
    }
    const uint32_t t = d;
    d = c;
    c = b;
    b = b + Rotl(a + f + kSine[i] + x[g], kShift[i]);
    a = t;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

void MD5Init(MD5Context* context) {
  context->state[0] = 0x67452301;
  context->state[1] = 0xefcdab89;
  context->state[2] = 0x98badcfe;
  context->state[3] = 0x10325476;
  context->count[0] = context->count[1] = 0;
  std::memset(context->buffer, 0, sizeof context->buffer);
}

void MD5Update(MD5Context* context, const void* input, uint32_t length) {
  const uint8_t* in = static_cast<const uint8_t*>(input);
  // count holds the total in bits, so bytes already waiting in the buffer are (bits / 8) mod 64.
  uint32_t used = (context->count[0] >> 3) & 63;
  // The bit count is 64 bits over two words. A wrap of count[0] carries into count[1], and length
  // >> 29 adds the top bits that length << 3 loses.
  const uint32_t bitsLow = length << 3;
  context->count[0] += bitsLow;
  if (context->count[0] < bitsLow) ++context->count[1];
  context->count[1] += length >> 29;
  while (length > 0) {
    // Takes only what completes the current block, so the buffer never overflows.
    const uint32_t take = 64 - used < length ? 64 - used : length;
    std::memcpy(context->buffer + used, in, take);
    used += take;
    in += take;
    length -= take;
    if (used == 64) {
      MD5Transform(context->state, context->buffer);
      used = 0;
    }
  }
}

void MD5Final(uint8_t digest[16], MD5Context* context) {
  uint8_t bits[8];
  // The bit count is captured before padding, because the padding's own MD5Update calls raise it.
  for (int i = 0; i < 4; ++i) {
    bits[i] = uint8_t(context->count[0] >> (8 * i));
    bits[4 + i] = uint8_t(context->count[1] >> (8 * i));
  }
  // One 1 bit, zeros up to 56 bytes into the block, then the bit count.
  static const uint8_t kPadding[64] = {0x80};
  const uint32_t used = (context->count[0] >> 3) & 63;
  // Pads to 56 bytes into a block so that the 8-byte count ends it exactly. With 60 bytes used, 60
  // padding bytes reach 120, which is 56 into the next block.
  MD5Update(context, kPadding, used < 56 ? 56 - used : 120 - used);
  MD5Update(context, bits, 8);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) digest[4 * i + j] = uint8_t(context->state[i] >> (8 * j));
  // After this, an AddScellement without a new BeginScellement works on an all-zero state.
  std::memset(context, 0, sizeof *context);
}

void BeginScellement() { MD5Init(&etatUnite().Gcontext); }

void AddScellement(const void* bytes, uint32_t length) {
  // Null or empty input leaves the seal unchanged.
  if (bytes && length) MD5Update(&etatUnite().Gcontext, bytes, length);
}

uint32_t EndScellement() {
  uint8_t d[16];
  MD5Final(d, &etatUnite().Gcontext);
  uint32_t seal = 0;
  // Byte i of the seal, from the highest byte down, is the XOR of digest bytes i, i+4, i+8 and
  // i+12.
  for (int i = 0; i < 4; ++i) seal = (seal << 8) | uint8_t(d[i] ^ d[i + 4] ^ d[i + 8] ^ d[i + 12]);
  return seal;
}
