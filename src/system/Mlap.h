#pragma once
// MLAP: the lossless coding of 16-bit audio samples. Blocks are predicted by
// repeated differencing (order 0 to 7 per block) and the residuals stored as
// sign-magnitude Rice codes; a 32-bit sum of the samples closes the stream.
#include <cstdint>

struct PackStream;

// Samples per block accepted from a header: the decoder's buffers grow up to
// it, and real streams use a few thousand.
constexpr uint32_t kMlapMaxBlockLength = 1u << 22;

// Decodes a whole MLAP stream from `source` into `sink`, one PutBlock call per
// block (a silent block of more than 64 KB in pieces of 64 KB). 1 when every
// block was decoded and written and the checksum matched; 0 for a bad header,
// a source that ends early, a sink that refuses a block, a checksum mismatch
// or no memory for the samples the input holds.
uint8_t UnpackWholeStream(PackStream* source, PackStream* sink);
