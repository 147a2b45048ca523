// The PDF's compressed streams: whatever the bytes, any inflater gives them
// back whole, and drawing operators and fonts still shrink about as much as
// with zlib's fastest level.
#include "platform/FluxZlib.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "support/OperateursPdf.h"
#include "support/TestPaths.h"

namespace {

std::string Aleatoire(size_t n) {
  std::string s(n, '\0');
  uint64_t x = 88172645463325252ull;
  for (char& c : s) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    c = char(x);
  }
  return s;
}

std::string Compresse(const std::string& s) {
  std::string z;
  EcritFluxZlib(reinterpret_cast<const unsigned char*>(s.data()), s.size(), &z);
  return z;
}

// The stream inflated by zlib; false when zlib refuses it.
bool Inflate(const std::string& z, size_t taille, std::string* s) {
  s->assign(taille + 1, '\0');
  uLongf n = taille + 1;
  const int r = uncompress(reinterpret_cast<Bytef*>(s->data()), &n, reinterpret_cast<const Bytef*>(z.data()), z.size());
  s->resize(n);
  return r == Z_OK;
}

size_t TailleZlibRapide(const std::string& s) {
  uLongf n = compressBound(s.size());
  std::string z(n, '\0');
  compress2(reinterpret_cast<Bytef*>(z.data()), &n, reinterpret_cast<const Bytef*>(s.data()), s.size(), 1);
  return n;
}

TEST(FluxZlib, EveryKindOfInputInflatesBackWhole) {
  std::string texte = "Allegro ma non troppo";
  std::string repetitions;
  for (int i = 0; i < 3000; i++) repetitions += "0 0 0 RG 1 w ";
  // A repeat further back than the window's 32 KB must not be referred to.
  const std::string loin = Aleatoire(1000) + Aleatoire(40000) + Aleatoire(1000);
  const struct {
    const char* nom;
    std::string octets;
  } cas[] = {
      {"empty", ""},
      {"one byte", "q"},
      {"three bytes", "abc"},
      {"short text", texte},
      {"one byte repeated past the longest match", std::string(100000, '\0')},
      {"a phrase repeated", repetitions},
      {"noise (nothing to match)", Aleatoire(70000)},
      {"noise, then its own copy 42 KB back", loin + loin.substr(0, 2000)},
      {"operators over many blocks", tamrel_test::OperateursPdf(20000)},
      {"every byte value",
       [] {
         std::string s;
         for (int r = 0; r < 50; r++)
           for (int c = 0; c < 256; c++) s += char((c * 7 + r) & 255);
         return s;
       }()},
  };
  // With repeats looked for, and every byte a literal (the fonts' coding).
  const struct {
    const char* nom;
    void (*ecrit)(const unsigned char*, size_t, std::string*);
  } codeurs[] = {{"repeats", EcritFluxZlib}, {"literals", EcritFluxZlibLitteraux}};
  for (const auto& codeur : codeurs) {
    for (const auto& c : cas) {
      std::string z;
      codeur.ecrit(reinterpret_cast<const unsigned char*>(c.octets.data()), c.octets.size(), &z);
      std::string retour;
      ASSERT_TRUE(Inflate(z, c.octets.size(), &retour)) << codeur.nom << ", " << c.nom;
      EXPECT_TRUE(retour == c.octets) << codeur.nom << ", " << c.nom;
      // Appended to what the output already holds.
      std::string suite = "prefix";
      codeur.ecrit(reinterpret_cast<const unsigned char*>(c.octets.data()), c.octets.size(), &suite);
      EXPECT_EQ(suite, "prefix" + z) << codeur.nom << ", " << c.nom;
    }
  }
}

TEST(FluxZlib, PagesAndFontsShrinkAlmostAsMuchAsWithZlibsFastestLevel) {
  std::string police;
  {
    std::ifstream in(tamrel_test::BundlePath() + "/Resources/SVELLARI.TTF", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    police = ss.str();
  }
  ASSERT_GT(police.size(), 1000u);
  const struct {
    const char* nom;
    std::string octets;
  } cas[] = {{"a page's operators", tamrel_test::OperateursPdf(3000)}, {"the music font", police}};
  for (const auto& c : cas) {
    const size_t nous = Compresse(c.octets).size(), zlib = TailleZlibRapide(c.octets);
    EXPECT_LT(nous, c.octets.size() * 3 / 4) << c.nom;
    EXPECT_LT(double(nous), double(zlib) * 1.12) << c.nom << ": " << nous << " bytes, zlib " << zlib;
  }
  // Noise grows by a few bytes a block only.
  const std::string bruit = Aleatoire(100000);
  EXPECT_LT(Compresse(bruit).size(), bruit.size() + bruit.size() / 50);
  // The font coded as literals alone still loses a fifth of its bytes, and
  // noise grows by a few bytes a block only.
  std::string litteraux;
  EcritFluxZlibLitteraux(reinterpret_cast<const unsigned char*>(police.data()), police.size(), &litteraux);
  EXPECT_LT(litteraux.size(), police.size() * 4 / 5);
  std::string bruitLitteraux;
  EcritFluxZlibLitteraux(reinterpret_cast<const unsigned char*>(bruit.data()), bruit.size(), &bruitLitteraux);
  EXPECT_LT(bruitLitteraux.size(), bruit.size() + bruit.size() / 50);
}

}  // namespace
