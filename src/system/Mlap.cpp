#include "system/Mlap.h"

#include <algorithm>
#include <cstring>

#include "platform/Memory.h"
#include "system/PackStreams.h"

namespace {

// Bit reader over the source stream. Once the source has ended, every read
// answers 1 bits so that a unary run stops at once; the block being decoded
// is then dropped.
struct MlapReader {
  PackStream* source;
  bool fastExit;

  uint32_t Bit() {
    if (source->bitMask == 0) {
      int16_t c = fastExit ? -1 : source->GetChar(source);
      if (c < 0) {
        fastExit = true;
        return 1;
      }
      source->bitBuffer = uint8_t(c);
      source->bitMask = 128;
    }
    uint32_t bit = (source->bitBuffer & source->bitMask) ? 1 : 0;
    source->bitMask >>= 1;
    return bit;
  }

  uint32_t Bits(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; i++) v = (v << 1) | Bit();
    return v;
  }
};

// The zeros of a silent block go to the sink in pieces of this many bytes.
constexpr uint32_t kMorceauSilence = 1u << 16;

// A decoding buffer that grows with what the input gives (doubling, at most
// `limit` entries): a damaged header's block of millions of samples costs
// the pages of the samples the input holds, not of the block it claims.
template <typename T>
struct Tampon {
  T* p = nullptr;
  uint32_t capacite = 0;

  Tampon() = default;
  Tampon(const Tampon&) = delete;
  Tampon& operator=(const Tampon&) = delete;
  ~Tampon() { DisposePtr(reinterpret_cast<Ptr>(p)); }

  // False out of memory.
  bool AuMoins(uint32_t n, uint32_t limit) {
    if (n <= capacite) return true;
    const uint64_t voulu = std::max<uint64_t>(n, std::min<uint64_t>(uint64_t(capacite) * 2, limit));
    T* q = reinterpret_cast<T*>(NewPtr(Size(voulu * sizeof(T))));
    if (!q) return false;
    if (capacite) std::memcpy(q, p, capacite * sizeof(T));
    DisposePtr(reinterpret_cast<Ptr>(p));
    p = q;
    capacite = uint32_t(voulu);
    return true;
  }
};

}  // namespace

uint8_t UnpackWholeStream(PackStream* source, PackStream* sink) {
  if (!source || !sink) return 0;
  FillTabBit();
  source->direction = 0;
  MlapInitReadWriteBits(source);
  MlapReader in{source, false};

  uint32_t magic = in.Bits(32);
  uint32_t version = in.Bits(16);
  uint32_t total = in.Bits(32);
  uint32_t blockLength = in.Bits(32);
  uint32_t historyLength = in.Bits(8);
  if (in.fastExit || magic != 0x4D4C4150 || version != 1 || total == 0) return 0;
  // A block of no samples would never consume the total; a huge one would only
  // size the buffers from a damaged header.
  if (blockLength == 0 || blockLength > kMlapMaxBlockLength) return 0;

  // No block holds more samples than the stream has; the work and byte
  // buffers grow with the samples decoded.
  const uint32_t samples = uint32_t(total / 2 + 1);
  if (blockLength > samples) blockLength = samples;
  const uint32_t workLimit = historyLength + blockLength, bytesLimit = 2 * blockLength;
  Tampon<uint32_t> work;
  Tampon<uint8_t> bytes;
  uint32_t* history = reinterpret_cast<uint32_t*>(NewPtrClear(Size((historyLength + 1) * sizeof(uint32_t))));
  if (!history || !work.AuMoins(historyLength + std::min<uint32_t>(blockLength, 4096), workLimit) ||
      !bytes.AuMoins(std::min<uint32_t>(bytesLimit, 8192), bytesLimit)) {
    DisposePtr(reinterpret_cast<Ptr>(history));
    return 0;
  }
  bool outOfMemory = false;

  uint32_t checksum = 0;
  uint32_t remaining = total;
  uint32_t zeroBytes = 0;  // leading bytes of `bytes` known to be 0
  bool sinkFailed = false;
  while (remaining > 0 && !in.fastExit && !sinkFailed && !outOfMemory) {
    uint32_t n = remaining < 2 * blockLength ? remaining : 2 * blockLength;
    const uint32_t block = n;
    uint32_t s = n / 2;
    if (s > 0) {
      uint32_t littleEndian = in.Bit();
      uint32_t c = in.Bits(7);
      if (in.fastExit) break;
      if (c == 127) {
        // Every sample 0: the history moves on by s zeros, the checksum
        // stays, and the bytes are zeros (still there from a silent block
        // before). A byte of the stream can claim millions of samples.
        if (s >= historyLength) {
          std::memset(history, 0, historyLength * sizeof(uint32_t));
        } else {
          std::memmove(history, history + s, (historyLength - s) * sizeof(uint32_t));
          std::memset(history + historyLength - s, 0, s * sizeof(uint32_t));
        }
        // The zeros go to the sink in pieces of one cleared stretch: a
        // damaged header's block of millions of samples clears 64 KB, not
        // megabytes, before a bounded sink refuses it.
        const uint32_t piece = 2 * s < kMorceauSilence ? 2 * s : kMorceauSilence;
        if (!bytes.AuMoins(piece + 1, bytesLimit)) {
          outOfMemory = true;
          break;
        }
        if (zeroBytes < piece) {
          std::memset(bytes.p + zeroBytes, 0, piece - zeroBytes);
          zeroBytes = piece;
        }
        uint32_t zeros = 2 * s;
        while (zeros > piece && !sinkFailed) {
          if (!sink->PutBlock(bytes.p, int32_t(piece), sink)) sinkFailed = true;
          zeros -= piece;
          n -= piece;
        }
        if (sinkFailed) break;
      } else {
        uint32_t p = c / 17;
        uint32_t k = c % 17;
        // The history as its p-th differences, so that p running sums over
        // history and residuals give back the history and the samples.
        for (uint32_t pass = 0; pass < p; pass++)
          for (uint32_t i = historyLength; i-- > 1;) history[i] -= history[i - 1];
        std::memcpy(work.p, history, historyLength * sizeof(uint32_t));
        for (uint32_t i = 0; i < s && !in.fastExit; i++) {
          uint32_t q = 0;
          while (in.Bit() == 0) q++;  // each zero consumes input: the run ends
          uint32_t low = in.Bits(int(k));
          uint32_t residual = (q << k) + low;
          if (in.Bit()) residual = 0u - residual;
          if (!work.AuMoins(historyLength + i + 1, workLimit)) {
            outOfMemory = true;
            break;
          }
          work.p[historyLength + i] = residual;
        }
        if (in.fastExit || outOfMemory || !bytes.AuMoins(n, bytesLimit)) {
          outOfMemory = !in.fastExit;
          break;
        }
        uint32_t count = historyLength + s;
        for (uint32_t pass = 0; pass < p; pass++) {
          uint32_t sum = work.p[0];
          for (uint32_t i = 1; i < count; i++) {
            sum += work.p[i];
            work.p[i] = sum;
          }
        }
        // The new history: the last entries of history and samples together.
        std::memcpy(history, work.p + s, historyLength * sizeof(uint32_t));
        for (uint32_t i = 0; i < s; i++) {
          uint32_t sample = work.p[historyLength + i];
          checksum += sample;
          uint8_t hi = uint8_t(sample >> 8), lo = uint8_t(sample);
          bytes.p[2 * i] = littleEndian ? lo : hi;
          bytes.p[2 * i + 1] = littleEndian ? hi : lo;
        }
        zeroBytes = 0;
      }
    }
    if (block & 1) {
      if (!bytes.AuMoins(n, bytesLimit)) {
        outOfMemory = true;
        break;
      }
      bytes.p[n - 1] = uint8_t(in.Bits(8));
      if (zeroBytes > n - 1) zeroBytes = n - 1;
    }
    if (in.fastExit) break;
    if (!sink->PutBlock(bytes.p, int32_t(n), sink)) sinkFailed = true;
    remaining -= block;
  }

  uint32_t stored = (in.fastExit || sinkFailed || outOfMemory) ? 0 : in.Bits(32);
  bool ok = !in.fastExit && !sinkFailed && !outOfMemory && stored == checksum;
  DisposePtr(reinterpret_cast<Ptr>(history));
  return ok ? 1 : 0;
}
