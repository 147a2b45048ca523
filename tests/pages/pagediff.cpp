// Compares a page's reference render with a new one, both 8-bit PNGs as
// pdftoppm writes them. Two renders of the same page may differ by a grey
// level here and there (anti-aliasing, hinting), so a pixel counts as changed
// only when it moves by more than a threshold, and a page as changed only
// when more than a few pixels do. On a change it writes an image of three
// panels: the reference, the new page, and the new page greyed with the
// pixels that appeared in red and those that vanished in blue.
//
// Usage: pagediff REF.png NEW.png DIFF.png [THRESHOLD [PIXELS]]
// Exit status: 0 the same, 1 changed (DIFF written), 2 unreadable.
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Gris {
  int largeur = 0, hauteur = 0;
  std::vector<unsigned char> px;  // one grey byte a pixel, rows top down
  unsigned char at(int x, int y) const {
    return x < largeur && y < hauteur ? px[size_t(y) * size_t(largeur) + size_t(x)] : 255;
  }
};

bool Lire(const char* chemin, Gris& g) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, chemin)) return false;
  image.format = PNG_FORMAT_GRAY;
  // A page at the renders' resolution is well under this; a larger one is
  // no render of ours.
  if (image.width == 0 || image.height == 0 || image.width > 20000 || image.height > 20000) {
    png_image_free(&image);
    return false;
  }
  g.largeur = int(image.width);
  g.hauteur = int(image.height);
  g.px.assign(PNG_IMAGE_SIZE(image), 255);
  png_color fond{255, 255, 255};
  if (!png_image_finish_read(&image, &fond, g.px.data(), 0, nullptr)) return false;
  return true;
}

bool Ecrire(const char* chemin, int largeur, int hauteur, const std::vector<unsigned char>& rgb) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(largeur);
  image.height = png_uint_32(hauteur);
  image.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&image, chemin, 0, rgb.data(), 0, nullptr) != 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: pagediff REF.png NEW.png DIFF.png [THRESHOLD [PIXELS]]\n");
    return 2;
  }
  const int seuil = argc > 4 ? std::atoi(argv[4]) : 64;
  const long tolere = argc > 5 ? std::atol(argv[5]) : 4;
  Gris ref, neuf;
  if (!Lire(argv[1], ref)) {
    std::fprintf(stderr, "pagediff: cannot read %s\n", argv[1]);
    return 2;
  }
  if (!Lire(argv[2], neuf)) {
    std::fprintf(stderr, "pagediff: cannot read %s\n", argv[2]);
    return 2;
  }
  const int l = std::max(ref.largeur, neuf.largeur), h = std::max(ref.hauteur, neuf.hauteur);
  long changes = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < l; ++x)
      if (std::abs(int(ref.at(x, y)) - int(neuf.at(x, y))) > seuil) ++changes;
  const bool memeTaille = ref.largeur == neuf.largeur && ref.hauteur == neuf.hauteur;
  if (memeTaille && changes <= tolere) return 0;

  // Three panels side by side, a grey rule between them.
  const int marge = 4, L = 3 * l + 2 * marge;
  std::vector<unsigned char> rgb(size_t(L) * size_t(h) * 3, 160);
  auto pose = [&](int x0, int x, int y, unsigned char r, unsigned char v, unsigned char b) {
    unsigned char* p = &rgb[(size_t(y) * size_t(L) + size_t(x0 + x)) * 3];
    p[0] = r, p[1] = v, p[2] = b;
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < l; ++x) {
      const unsigned char a = ref.at(x, y), n = neuf.at(x, y);
      pose(0, x, y, a, a, a);
      pose(l + marge, x, y, n, n, n);
      const int d = int(n) - int(a);
      if (d < -seuil) pose(2 * (l + marge), x, y, 230, 0, 0);       // ink that appeared
      else if (d > seuil) pose(2 * (l + marge), x, y, 0, 60, 230);  // ink that vanished
      else {
        const unsigned char g = static_cast<unsigned char>(255 - (255 - n) / 4);
        pose(2 * (l + marge), x, y, g, g, g);
      }
    }
  if (!Ecrire(argv[3], L, h, rgb)) {
    std::fprintf(stderr, "pagediff: cannot write %s\n", argv[3]);
    return 2;
  }
  if (!memeTaille) std::printf("size %dx%d -> %dx%d\n", ref.largeur, ref.hauteur, neuf.largeur, neuf.hauteur);
  else std::printf("%ld pixels changed\n", changes);
  return 1;
}
