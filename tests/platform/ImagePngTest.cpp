// Thumbnails as PNG files: the pixels a viewer reads back are those the
// drawing library's own PNG writer would have stored, opaque pages as RGB,
// translucent ones with their alpha.
#include "platform/ImagePng.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <png.h>

#include <string>
#include <vector>

namespace {

// A page as a thumbnail shows it: paper, staff lines, a note head, and the
// translucent ink of the placeholder text.
cairo_surface_t* Page(cairo_format_t format, int w, int h, bool marge, bool encreTranslucide) {
  cairo_surface_t* s = cairo_image_surface_create(format, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 1, 1);
  if (marge) cairo_rectangle(cr, w * 0.1, h * 0.1, w * 0.8, h * 0.8);
  else cairo_rectangle(cr, 0, 0, w, h);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, 0.7);
  for (int i = 0; i < 5; i++) {
    cairo_move_to(cr, w * 0.15, h * 0.3 + i * 2.3);
    cairo_line_to(cr, w * 0.85, h * 0.3 + i * 2.3);
  }
  cairo_stroke(cr);
  cairo_arc(cr, w * 0.4, h * 0.31, 1.6, 0, 6.3);
  cairo_fill(cr);
  if (encreTranslucide) {
    cairo_set_source_rgba(cr, 0, 0, 1, 0.8);
    cairo_arc(cr, w * 0.95, h * 0.95, w * 0.2, 0, 6.3);
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  return s;
}

cairo_status_t Ajoute(void* closure, const unsigned char* data, unsigned int n) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), n);
  return CAIRO_STATUS_SUCCESS;
}

// The samples a reader gets, as straight RGBA; empty when it refuses the file.
std::vector<png_byte> Lit(const std::string& fichier, int* largeur, int* hauteur) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, fichier.data(), fichier.size())) return {};
  image.format = PNG_FORMAT_RGBA;
  std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
  *largeur = int(image.width);
  *hauteur = int(image.height);
  return pixels;
}

TEST(ImagePng, AThumbnailReadsBackAsTheDrawingLibrarysOwnPng) {
  const struct {
    const char* nom;
    cairo_format_t format;
    int w, h;
    bool marge, encre;
  } cas[] = {
      {"opaque page", CAIRO_FORMAT_ARGB32, 182, 256, false, false},
      {"page in a transparent margin", CAIRO_FORMAT_ARGB32, 182, 256, true, false},
      {"translucent ink", CAIRO_FORMAT_ARGB32, 64, 45, true, true},
      {"page without alpha", CAIRO_FORMAT_RGB24, 90, 128, true, true},
      {"one pixel", CAIRO_FORMAT_ARGB32, 1, 1, true, false},
  };
  for (const auto& c : cas) {
    cairo_surface_t* s = Page(c.format, c.w, c.h, c.marge, c.encre);
    std::string nous = "head", cairo;
    ASSERT_TRUE(EcritImagePng(s, &nous)) << c.nom;
    ASSERT_EQ(nous.compare(0, 4, "head"), 0) << c.nom;
    nous.erase(0, 4);
    ASSERT_EQ(cairo_surface_write_to_png_stream(s, Ajoute, &cairo), CAIRO_STATUS_SUCCESS) << c.nom;
    cairo_surface_destroy(s);
    // The same colour type (byte 25 of the file: RGB or RGB and alpha).
    ASSERT_GT(nous.size(), 26u);
    EXPECT_EQ(nous[25], cairo[25]) << c.nom;
    int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    const std::vector<png_byte> a = Lit(nous, &w1, &h1), b = Lit(cairo, &w2, &h2);
    ASSERT_FALSE(a.empty()) << c.nom;
    EXPECT_EQ(w1, c.w) << c.nom;
    EXPECT_EQ(h1, c.h) << c.nom;
    EXPECT_TRUE(a == b) << c.nom;
  }
}

TEST(ImagePng, OnlyColourImagesAreWritten) {
  cairo_surface_t* masque = cairo_image_surface_create(CAIRO_FORMAT_A8, 8, 8);
  std::string fichier;
  EXPECT_FALSE(EcritImagePng(masque, &fichier));
  EXPECT_FALSE(EcritImagePng(nullptr, &fichier));
  EXPECT_TRUE(fichier.empty());
  cairo_surface_destroy(masque);
}

}  // namespace
