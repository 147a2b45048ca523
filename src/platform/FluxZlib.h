#pragma once
// A zlib stream (a deflate stream with its two-byte header and its Adler-32
// check) made in one pass over bytes held whole: greedy matches against a
// one-entry hash of four bytes, and one Huffman code fitted to each block.
// About a quarter of zlib's fastest level in instructions, for a few percent
// more bytes on drawing operators and font files; any inflater reads it.
#include <cstddef>
#include <string>

// Appends the stream of the n bytes at `data` to *out.
void EcritFluxZlib(const unsigned char* data, size_t n, std::string* out);

// The same without looking for repeats: every byte a literal of a Huffman code
// fitted to its block. For bytes that repeat little (a font's outlines and
// tables) a fifth of the instructions, for about a fifth more bytes.
void EcritFluxZlibLitteraux(const unsigned char* data, size_t n, std::string* out);
