/*
 * Times codec decoding and encoding: an Mlap audio stream decoded into a growing handle, a damaged
 * Mlap header decoded into a fixed 256 KB buffer, PNG encoding and decoding of a 1024×768 ARGB
 * picture, and UnZip of an Ar002 container. Test encoders build every input before the timed loop,
 * and each iteration creates and disposes of its own streams and handles. The Mlap and UnZip
 * benchmarks report throughput as decoded bytes.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "platform/Memory.h"
#include "support/Ar002TestEncoder.h"
#include "support/MlapTestEncoder.h"
#include "system/Ar002.h"
#include "system/Mlap.h"
#include "system/PackStreams.h"
#include "system/PngCodec.h"

namespace {

// One minute of a 44.1 kHz tone with a little noise, in blocks of 4096.
void BM_MlapDecode(benchmark::State& state) {
  tamrel_test::MlapTestStream s;
  for (int64_t i = 0; i < 44100 * 60; i++)
    s.samples.push_back(int32_t(9000 * std::sin(double(i) * 0.03) + double((i * 7919) % 17)));
  s.blockLength = 4096;
  s.historyLength = 8;
  s.blocks = {{2, 5}};
  std::vector<uint8_t> expected;
  // expected receives the bytes a correct decode yields; only its size is used, for the throughput
  // figure.
  std::vector<uint8_t> encoded = tamrel_test::MlapTestEncode(s, &expected);
  for (auto _ : state) {
    Handle out = NewHandle(0);
    PackStream* src = InitPackStreamPtr(encoded.data(), uint32_t(encoded.size()), 0, 0);
    PackStream* sink = InitPackStreamHandle(out, 0, 1);
    benchmark::DoNotOptimize(UnpackWholeStream(src, sink));
    DisposePackStream(src);
    DisposePackStream(sink);
    DisposeHandle(out);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(expected.size()));
}
BENCHMARK(BM_MlapDecode)->Unit(benchmark::kMillisecond);

// A damaged header: one silent block of four million samples, 20 bytes of
// stream, into a sink of 256 KB that refuses the rest.
void BM_MlapDecodeSilentClaim(benchmark::State& state) {
  tamrel_test::MlapTestStream s;
  // 1 << 22 is 4,194,304 samples, far more than the 262,144-byte buffer below can take.
  s.samples.assign(1u << 22, 0);
  s.blockLength = 1u << 22;
  s.blocks = {{0, 0, false, true}};
  std::vector<uint8_t> expected;
  std::vector<uint8_t> encoded = tamrel_test::MlapTestEncode(s, &expected);
  std::vector<uint8_t> room(1u << 18);
  for (auto _ : state) {
    PackStream* src = InitPackStreamPtr(encoded.data(), uint32_t(encoded.size()), 0, 0);
    PackStream* sink = InitPackStreamPtr(room.data(), uint32_t(room.size()), 0, 1);
    benchmark::DoNotOptimize(UnpackWholeStream(src, sink));
    DisposePackStream(src);
    DisposePackStream(sink);
  }
}
BENCHMARK(BM_MlapDecodeSilentClaim)->Unit(benchmark::kMicrosecond);

std::vector<uint8_t> Picture(int w, int h) {
  std::vector<uint8_t> argb;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      for (uint8_t c : {uint8_t(255), uint8_t(x), uint8_t(y), uint8_t((x * y) >> 6)}) argb.push_back(c);
  return argb;
}

void BM_PngEncode(benchmark::State& state) {
  std::vector<uint8_t> argb = Picture(1024, 768);
  for (auto _ : state) {
    Handle png = CvtARGBToPngHandle(argb.data(), 1024, 768, 4096, 0, 1, nullptr, nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(png);
    DisposeHandle(png);
  }
}
BENCHMARK(BM_PngEncode)->Unit(benchmark::kMillisecond);

void BM_PngDecode(benchmark::State& state) {
  std::vector<uint8_t> argb = Picture(1024, 768);
  Handle png = CvtARGBToPngHandle(argb.data(), 1024, 768, 4096, 0, 1, nullptr, nullptr, nullptr, nullptr);
  for (auto _ : state) {
    int32_t w, h;
    Ptr px = PNGDecodeToARGB(png, &w, &h, nullptr);
    benchmark::DoNotOptimize(px);
    DisposePtr(px);
  }
  DisposeHandle(png);
}
BENCHMARK(BM_PngDecode)->Unit(benchmark::kMillisecond);

void BM_UnZip(benchmark::State& state) {
  std::vector<uint8_t> data;
  // One MiB built from the repeating 24-character phrase, each byte raised by (i >> 12) & 3, so
  // the offset steps every 4096 bytes through 0 to 3; at i = 4096 it becomes 1.
  for (int i = 0; i < (1 << 20); i++) data.push_back(uint8_t("bar clef staff note tie "[i % 24] + ((i >> 12) & 3)));
  std::vector<uint8_t> container = tamrel_test::Ar002TestContainer(data);
  for (auto _ : state) {
    Handle h = UnZip(container.data(), container.size());
    benchmark::DoNotOptimize(h);
    DisposeHandle(h);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_UnZip)->Unit(benchmark::kMillisecond);

}  // namespace
