// Images imported from documents: PNG (through libpng) and JPEG.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>

#include "platform/ImageImport.h"
#include "platform/Memory.h"
#include "system/PngCodec.h"

namespace {

std::vector<uint8_t> PngDeTest() {
  std::vector<uint8_t> argb;
  for (int i = 0; i < 6 * 4; i++)
    for (uint8_t c : {uint8_t(255), uint8_t(i * 10), uint8_t(200 - i), uint8_t(i * 3)}) argb.push_back(c);
  Handle h = CvtARGBToPngHandle(argb.data(), 6, 4, 24, 1, 1, "c", "t", "a", "d");
  std::vector<uint8_t> png;
  if (h) {
    png.assign(reinterpret_cast<uint8_t*>(*h), reinterpret_cast<uint8_t*>(*h) + GetHandleSize(h));
    DisposeHandle(h);
  }
  return png;
}

void MetLongueur(std::vector<uint8_t>& png, size_t pos, uint32_t n) {
  for (int i = 0; i < 4; i++) png[pos + size_t(i)] = uint8_t(n >> (24 - 8 * i));
}

}  // namespace

// A chunk that states more bytes than the image holds is refused before
// libpng sizes a buffer from it (a 1.6 GB claim took seconds and that much
// memory); so is a PNG cut anywhere before its end.
TEST(ImageImport, PngWhoseChunksDoNotFitIsRefusedAtOnce) {
  const std::vector<uint8_t> png = PngDeTest();
  ASSERT_GT(png.size(), 33u);
  int32_t w = 0, h = 0;
  Ptr px = QDImportImageARGB(png.data(), png.size(), &w, &h);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(w, 6);
  EXPECT_EQ(h, 4);
  DisposePtr(px);

  // The chunk after IHDR (at 33) claims far more than there is, or just one
  // byte more.
  for (uint32_t n : {0x64000007u, 0xFFFFFFFFu, uint32_t(png.size())}) {
    std::vector<uint8_t> faux = png;
    MetLongueur(faux, 33, n);
    EXPECT_EQ(QDImportImageARGB(faux.data(), faux.size(), &w, &h), nullptr) << n;
    EXPECT_EQ(w, 0);
  }
  for (size_t n = 8; n < png.size(); n++) EXPECT_EQ(QDImportImageARGB(png.data(), n, &w, &h), nullptr) << n;
}

// A JPEG picture is decoded (the decoder is loaded when first needed) to its
// size and colours; one cut short or damaged is refused, not half drawn.
TEST(ImageImport, JpegGivesItsSizeAndColoursAndADamagedOneNothing) {
  // 16 x 8 pixels: the left half red, the right half blue.
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  jpeg_mem_dest(&c, &out, &outSize);
  c.image_width = 16;
  c.image_height = 8;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 95, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(16 * 3);
  for (int x = 0; x < 16; x++) {
    row[size_t(x) * 3] = x < 8 ? 255 : 0;
    row[size_t(x) * 3 + 2] = x < 8 ? 0 : 255;
  }
  while (c.next_scanline < c.image_height) {
    JSAMPROW r[1] = {row.data()};
    jpeg_write_scanlines(&c, r, 1);
  }
  jpeg_finish_compress(&c);
  const std::vector<uint8_t> jpg(out, out + outSize);
  jpeg_destroy_compress(&c);
  std::free(out);

  int32_t w = 0, h = 0;
  Ptr px = QDImportImageARGB(jpg.data(), jpg.size(), &w, &h);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(w, 16);
  EXPECT_EQ(h, 8);
  const auto* p = reinterpret_cast<const uint8_t*>(px);
  const uint8_t* gauche = p + (3 * 16 + 2) * 4;
  const uint8_t* droite = p + (3 * 16 + 13) * 4;
  EXPECT_EQ(gauche[0], 255);
  EXPECT_GT(gauche[1], 200);
  EXPECT_LT(gauche[3], 60);
  EXPECT_LT(droite[1], 60);
  EXPECT_GT(droite[3], 200);
  DisposePtr(px);

  w = h = 0;
  EXPECT_EQ(QDImportImageARGB(jpg.data(), jpg.size() / 3, &w, &h), nullptr) << "cut short";
  std::vector<uint8_t> faux = jpg;
  for (size_t i = 20; i < faux.size() - 2; i += 7) faux[i] ^= 0x5A;
  px = QDImportImageARGB(faux.data(), faux.size(), &w, &h);
  if (px) DisposePtr(px);
  EXPECT_EQ(w == 0, px == nullptr) << "a refused picture reports no size";
}
