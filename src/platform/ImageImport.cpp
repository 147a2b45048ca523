/*
 * Decodes a PNG or JPEG image held in memory into a block of four-byte pixels in alpha, red,
 * green, blue order, refusing images outside kImageImportMaxSide and kImageImportMaxPixels before
 * the block is allocated. QDImportImageARGB picks the decoder from the leading bytes. PNG goes
 * through libpng's simplified reader after a scan of chunk lengths; JPEG goes through libjpeg
 * calls looked up on first use. On failure the result is null and the caller's width and height
 * stay 0; on success the caller disposes of the NewPtr block.
 */
#include "platform/ImageImport.h"

#include <dlfcn.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include <jpeglib.h>
#include <png.h>

#include "platform/Memory.h"

namespace {

// Both sides must be positive, and the product is taken in 64 bits.
bool SizeAccepted(int64_t w, int64_t h) {
  return w > 0 && h > 0 && w <= kImageImportMaxSide && h <= kImageImportMaxSide && w * h <= kImageImportMaxPixels;
}

// libpng sizes a chunk's buffer from the length the chunk states, and clears
// it, before it finds the data too short: a few hundred bytes claiming a
// 1.6 GB text chunk cost that much memory and seconds, only to fail. The
// image is all in memory, so every chunk up to IEND must fit in it; one that
// cannot is damage, which libpng would refuse at the end anyway.
bool ChunksTiennent(const uint8_t* data, size_t size) {
  // Starts past the 8-byte signature. Each chunk is 4 bytes of length, 4 of type, its data, then a
  // 4-byte CRC, hence 12. Example: a 40-byte file with a chunk of length 13 at 8 leaves 40-8-12=20
  // bytes, so that chunk fits and the next starts at 33.
  size_t pos = 8;
  while (pos < size) {
    if (size - pos < 12) return false;
    const uint32_t longueur = uint32_t(data[pos]) << 24 | uint32_t(data[pos + 1]) << 16 | uint32_t(data[pos + 2]) << 8 |
                              uint32_t(data[pos + 3]);
    // The subtraction cannot wrap because the test above keeps at least 12 bytes. PNG caps chunk
    // lengths at 2^31-1.
    if (longueur > 0x7FFFFFFFu || longueur > size - pos - 12) return false;
    if (std::memcmp(data + pos + 4, "IEND", 4) == 0) return true;
    pos += 12 + size_t(longueur);
  }
  // Data that ends before an IEND chunk is refused.
  return false;
}

Ptr ImportPNG(const uint8_t* data, size_t size, int32_t* width, int32_t* height) {
  if (!ChunksTiennent(data, size)) return nullptr;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) return nullptr;
  if (!SizeAccepted(image.width, image.height)) {
    png_image_free(&image);
    return nullptr;
  }
  image.format = PNG_FORMAT_ARGB;
  // Rows are packed, width*4 bytes each, with no padding.
  Ptr pixels = NewPtr(Size(int64_t(image.width) * image.height * 4));
  if (!pixels) {
    png_image_free(&image);
    return nullptr;
  }
  if (!png_image_finish_read(&image, nullptr, pixels, png_int_32(image.width * 4), nullptr)) {
    png_image_free(&image);
    DisposePtr(pixels);
    return nullptr;
  }
  *width = int32_t(image.width);
  *height = int32_t(image.height);
  return pixels;
}

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

// libjpeg's default error exit ends the process, so errors jump back to the setjmp in ImportJPEG
// instead.
void JpegErrorExit(j_common_ptr cinfo) {
  JpegError* err = reinterpret_cast<JpegError*>(cinfo->err);
  std::longjmp(err->jump, 1);
}
// Warnings and trace messages are dropped.
void JpegSilent(j_common_ptr, int) {}

// The JPEG decoder is loaded when a document first holds a JPEG picture: few
// do, and every library loaded at start costs each request its mapping.
struct JpegCalls {
  decltype(&jpeg_std_error) std_error;
  decltype(&jpeg_CreateDecompress) create;
  decltype(&jpeg_mem_src) mem_src;
  decltype(&jpeg_read_header) read_header;
  decltype(&jpeg_start_decompress) start;
  decltype(&jpeg_read_scanlines) read_scanlines;
  decltype(&jpeg_finish_decompress) finish;
  decltype(&jpeg_destroy_decompress) destroy;
};

// The library is opened once for the process and never closed. A missing library or any missing
// symbol yields null, and that null is kept for every later call.
const JpegCalls* Jpeg() {
  static const JpegCalls* const calls = []() -> const JpegCalls* {
    void* lib = dlopen(TAMREL_JPEG_LIBRARY, RTLD_LAZY | RTLD_LOCAL);
    if (!lib) return nullptr;
    static JpegCalls c;
    bool all = true;
    auto get = [lib, &all](auto& slot, const char* name) {
      slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(lib, name));
      all &= slot != nullptr;
    };
    get(c.std_error, "jpeg_std_error");
    get(c.create, "jpeg_CreateDecompress");
    get(c.mem_src, "jpeg_mem_src");
    get(c.read_header, "jpeg_read_header");
    get(c.start, "jpeg_start_decompress");
    get(c.read_scanlines, "jpeg_read_scanlines");
    get(c.finish, "jpeg_finish_decompress");
    get(c.destroy, "jpeg_destroy_decompress");
    return all ? &c : nullptr;
  }();
  return calls;
}

Ptr ImportJPEG(const uint8_t* data, size_t size, int32_t* width, int32_t* height) {
  const JpegCalls* j = Jpeg();
  if (!j) return nullptr;
  jpeg_decompress_struct cinfo;
  JpegError err;
  cinfo.err = j->std_error(&err.mgr);
  err.mgr.error_exit = JpegErrorExit;
  err.mgr.emit_message = JpegSilent;
  // Volatile: changed between setjmp and a longjmp back to it.
  Ptr volatile pixels = nullptr;
  JSAMPLE* volatile row = nullptr;
  // Every decoder error and failed allocation lands here. The decoder is destroyed and both blocks
  // are freed.
  if (setjmp(err.jump)) {
    j->destroy(&cinfo);
    if (pixels) DisposePtr(pixels);
    if (row) DisposePtr(reinterpret_cast<Ptr>(row));
    return nullptr;
  }
  j->create(&cinfo, JPEG_LIB_VERSION, sizeof cinfo);
  j->mem_src(&cinfo, data, static_cast<unsigned long>(size));
  j->read_header(&cinfo, TRUE);
  if (!SizeAccepted(cinfo.image_width, cinfo.image_height)) {
    j->destroy(&cinfo);
    return nullptr;
  }
  // Output is asked for in RGB whatever the file's colour space. The size and component count are
  // checked again below because they are only final after start.
  cinfo.out_color_space = JCS_RGB;
  j->start(&cinfo);
  const int32_t w = int32_t(cinfo.output_width), h = int32_t(cinfo.output_height);
  if (!SizeAccepted(w, h) || cinfo.output_components != 3) {
    j->destroy(&cinfo);
    return nullptr;
  }
  pixels = NewPtr(Size(int64_t(w) * h * 4));
  row = reinterpret_cast<JSAMPLE*>(NewPtr(Size(w) * 3));
  // A failed allocation reuses the error path above, which frees whichever block was obtained.
  if (!pixels || !row) longjmp(err.jump, 1);
  while (cinfo.output_scanline < cinfo.output_height) {
    int32_t y = int32_t(cinfo.output_scanline);
    JSAMPROW rows[1] = {row};
    if (j->read_scanlines(&cinfo, rows, 1) != 1) longjmp(err.jump, 1);
    // Each scanline fills row y of the block, with alpha always 255 since JPEG has none.
    uint8_t* out = reinterpret_cast<uint8_t*>(pixels) + size_t(y) * size_t(w) * 4;
    for (int32_t x = 0; x < w; ++x) {
      out[4 * x] = 255;
      out[4 * x + 1] = row[3 * x];
      out[4 * x + 2] = row[3 * x + 1];
      out[4 * x + 3] = row[3 * x + 2];
    }
  }
  j->finish(&cinfo);
  j->destroy(&cinfo);
  DisposePtr(reinterpret_cast<Ptr>(row));
  *width = w;
  *height = h;
  return pixels;
}

}  // namespace

Ptr QDImportImageARGB(const uint8_t* data, size_t size, int32_t* width, int32_t* height) {
  if (!data || !width || !height) return nullptr;
  *width = *height = 0;
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (size >= 8 && std::memcmp(data, kPng, 8) == 0) return ImportPNG(data, size, width, height);
  // A JPEG opens with the FF D8 start marker, followed by the FF of its next marker.
  if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return ImportJPEG(data, size, width, height);
  return nullptr;
}
