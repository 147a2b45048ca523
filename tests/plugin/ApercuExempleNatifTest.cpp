// The bundled native example (examples/evening-round.qrv, written by
// tests/native-example), previewed as the demo does: what a musician reads
// on its page, taken from the recorded picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "model/Document.h"
#include "platform/PictDump.h"
#include "platform/QLRequest.h"
#include "platform/QuickDraw.h"
#include "plugin/GenerateurApercu.h"
#include "plugin/PiloteRequete.h"
#include "support/Regex.h"
#include "support/TestPaths.h"

namespace {

// A text drawn at a place, in the font then set (0: the music font, whatever
// number the picture gives it).
struct Trace {
  int v, h;
  std::string texte;
  int fonte;
};

struct PageLue {
  std::string listing;
  std::vector<Trace> textes;
  // The heights of rows a line inks across most of the page, top first (a
  // tablature's strings are broken under their numbers).
  std::vector<int> horizontales;
};

PageLue PremierePage() {
  std::string racine = tamrel_test::DataPath("");
  racine = racine.substr(0, racine.rfind("/tests/"));
  const std::string chemin = racine + "/examples/evening-round.qrv";
  PageLue p;
  // The music font active, as for every preview, whatever test ran before.
  QLRequest requete;
  QLRequestInit(&requete, kQLRequestPreview, tamrel_test::BundlePath().c_str(), "/dev/null", 0);
  InitVellariFont(&requete, nullptr);
  Rect cadre{};
  uint16_t pages = 0;
  Document* doc = LoadDocument(chemin.c_str(), &cadre, &pages, nullptr);
  EXPECT_NE(doc, nullptr) << chemin;
  if (!doc) return p;
  EXPECT_EQ(pages, 1);
  Rect frame = cadre;
  PicHandle pic = CreatePictPage(doc, 1, pages, &frame);
  EXPECT_NE(pic, nullptr);
  if (pic) {
    EXPECT_TRUE(PictDumpHandle(pic, p.listing));
    KillPicture(pic);
  }
  DisposeDocument(doc);
  // Texts drawn at a place, and those drawn at an offset from the last one.
  const std::regex texte(R"re(^LongText \((-?\d+),(-?\d+)\) "(.*)"$)re"),
      ligne(R"(^Line \((-?\d+),(-?\d+)\) \((-?\d+),(-?\d+)\)$)"),
      courte(R"(^ShortLine \((-?\d+),(-?\d+)\) (-?\d+) (-?\d+)$)"),
      decale(R"re(^(DHText|DVText|DHDVText) (\d+)(?: (\d+))? "(.*)"$)re"), fonte(R"(^TxFont (\d+)$)"),
      musique(R"re(^FontName (\d+) "SVellari"$)re");
  std::istringstream lignes(p.listing);
  std::map<int, int> encre;  // the length inked along each row
  int courante = 0, v = 0, h = 0, numeroMusique = 0;
  std::smatch m;
  for (std::string l; std::getline(lignes, l);) {
    if (std::regex_match(l, m, musique)) {
      numeroMusique = std::atoi(m[1].str().c_str());
      continue;
    }
    if (std::regex_match(l, m, ligne)) {
      const int v1 = std::atoi(m[1].str().c_str()), h1 = std::atoi(m[2].str().c_str());
      if (v1 == std::atoi(m[3].str().c_str())) encre[v1] += std::abs(std::atoi(m[4].str().c_str()) - h1);
      continue;
    }
    if (std::regex_match(l, m, courte)) {
      if (std::atoi(m[4].str().c_str()) == 0)
        encre[std::atoi(m[1].str().c_str())] += std::abs(std::atoi(m[3].str().c_str()));
      continue;
    }
    if (std::regex_match(l, m, fonte)) {
      courante = std::atoi(m[1].str().c_str());
      if (courante == numeroMusique) courante = 0;
      continue;
    }
    if (std::regex_match(l, m, texte)) {
      v = std::atoi(m[1].str().c_str());
      h = std::atoi(m[2].str().c_str());
    } else if (std::regex_match(l, m, decale)) {
      const int a = std::atoi(m[2].str().c_str()), b = m[3].matched ? std::atoi(m[3].str().c_str()) : 0;
      if (m[1] == "DVText") v += a;
      else h += a;
      if (m[1] == "DHDVText") v += b;
    } else {
      continue;
    }
    p.textes.push_back({v, h, m[m.size() - 1].str(), courante});
  }
  for (const auto& [rang, longueur] : encre)
    if (longueur > 5000) p.horizontales.push_back(rang);
  return p;
}

size_t Compte(const std::string& texte, const std::string& motif) {
  size_t n = 0;
  for (size_t p = texte.find(motif); p != std::string::npos; p = texte.find(motif, p + 1)) n++;
  return n;
}

bool Tete(const Trace& t) { return t.fonte == 0 && (t.texte == "\\xCF" || t.texte == "\\xFA"); }

}  // namespace

// Title, key and meter: the song is in G major and 3/4, each said once where
// it should be.
TEST(ApercuExempleNatif, TitleKeyAndMeter) {
  const PageLue p = PremierePage();
  ASSERT_FALSE(p.textes.empty()) << p.listing;
  int titre = -1, premiereTete = -1;
  for (const Trace& t : p.textes) {
    if (t.texte == "Evening Round") titre = t.v;
    if (Tete(t) && premiereTete < 0) premiereTete = t.v;
  }
  ASSERT_GE(titre, 0) << p.listing;
  EXPECT_LT(titre + 200, premiereTete) << "the title stands clear above the music";
  // One sharp per system on the voice (a tablature draws no key), the
  // meter's 3 and 4 on both staves of the first system only.
  const std::string glyphe = "LongComment 5478 4 \"\\x00\\x00";
  EXPECT_EQ(Compte(p.listing, glyphe + "#\\xF0\""), 2u) << p.listing;
  EXPECT_EQ(Compte(p.listing, glyphe + "3\\xF0\""), 2u) << p.listing;
  EXPECT_EQ(Compte(p.listing, glyphe + "4\\xF0\""), 2u) << p.listing;
  // The meter stands clear of the key: its figures start more than a
  // sharp's width (about a staff space) past the first system's sharp.
  int diese = -1, chiffre = -1;
  for (const Trace& t : p.textes) {
    if (t.fonte != 0) continue;
    if (t.texte == "#" && diese < 0) diese = t.h;
    if (t.texte == "3" && chiffre < 0) chiffre = t.h;
  }
  ASSERT_GE(diese, 0) << p.listing;
  ASSERT_GE(chiffre, 0) << p.listing;
  ASSERT_GE(p.horizontales.size(), 3u);  // each staff line is two pixel rows
  const int interligne = std::abs(p.horizontales[2] - p.horizontales[0]);
  EXPECT_GT(chiffre - diese, interligne * 3 / 2) << "sharp at " << diese << ", meter at " << chiffre;
  for (const char* nom : {"Voice", "Guitar", "V.", "Gtr."}) {
    bool vu = false;
    for (const Trace& t : p.textes) vu |= t.texte == nom;
    EXPECT_TRUE(vu) << nom;
  }
}

// Every syllable is sung in order, under the voice, beside the head of the
// note it belongs to.
TEST(ApercuExempleNatif, LyricsStandUnderTheirNotes) {
  const PageLue p = PremierePage();
  const std::vector<std::string> syllabes = {"Eve",  "ning", "falls", "a",    "far,", "lan",  "terns", "glow", "low,",
                                             "sing", "the",  "round", "soft", "ly,",  "home", "we",    "go",   "slow."};
  size_t suivante = 0;
  std::vector<const Trace*> chantees;  // the head each syllable is sung on
  for (const Trace& t : p.textes) {
    if (suivante >= syllabes.size() || t.texte != syllabes[suivante]) continue;
    SCOPED_TRACE(t.texte);
    // The nearest head above the syllable, across the staff's height.
    const Trace* tete = nullptr;
    for (const Trace& n : p.textes)
      if (Tete(n) && n.v < t.v && n.v > t.v - 400 && (!tete || std::abs(n.h - t.h) < std::abs(tete->h - t.h)))
        tete = &n;
    ASSERT_NE(tete, nullptr);
    // Heads stand 400 units (40 points) apart or more; a syllable starts
    // at its head or, centred on it, up to half its own width before.
    EXPECT_LE(std::abs(tete->h - t.h), 150) << "syllable at " << t.h << ", nearest head at " << tete->h;
    chantees.push_back(tete);
    suivante++;
  }
  EXPECT_EQ(suivante, syllabes.size()) << "syllables in order: " << p.listing;
  // One note to each syllable: no head carries two.
  for (size_t i = 1; i < chantees.size(); i++) EXPECT_NE(chantees[i], chantees[i - 1]) << syllabes[i];
}

// The guitar's fret numbers in order, each on its string's line, and the
// bass of each bar under the voice's first beat.
TEST(ApercuExempleNatif, FretNumbersOnTheirStrings) {
  const PageLue p = PremierePage();
  const std::vector<int> frettes = {3, 0, 3, 3, 1, 0, 0, 2, 3, 3, 0, 0, 3, 0, 3, 0, 2, 2, 0, 2, 3, 3};
  const std::vector<int> cordes = {5, 1, 1, 4, 1, 0, 3, 2, 1, 5, 2, 1, 5, 1, 1, 3, 2, 0, 3, 2, 1, 5};
  std::vector<Trace> chiffres;
  for (const Trace& t : p.textes)
    if (t.fonte != 0 && t.texte.size() == 1 && t.texte[0] >= '0' && t.texte[0] <= '9') chiffres.push_back(t);
  ASSERT_EQ(chiffres.size(), frettes.size()) << p.listing;
  // Each number sits on its string's line: the tablature's six lines are
  // the page-wide lines of the band its numbers fill (a line is two pixel
  // rows), the first string on top.
  size_t debut = 0;
  for (int systeme = 0; systeme < 2; systeme++) {
    SCOPED_TRACE(systeme);
    size_t fin = debut + 1;
    while (fin < chiffres.size() && std::abs(chiffres[fin].v - chiffres[debut].v) < 600) fin++;
    int haut = chiffres[debut].v, bas = haut;
    for (size_t i = debut; i < fin; i++) haut = std::min(haut, chiffres[i].v), bas = std::max(bas, chiffres[i].v);
    std::vector<int> lignes;
    for (int y : p.horizontales)
      if (y > haut - 100 && y < bas + 20 && (lignes.empty() || y > lignes.back() + 2)) lignes.push_back(y);
    ASSERT_EQ(lignes.size(), 6u) << p.listing;
    const int pas = lignes[1] - lignes[0];
    const int decalage = chiffres[debut].v - lignes[size_t(cordes[debut])];
    EXPECT_LT(std::abs(decalage), pas / 2) << "a number lies on its line, not between two";
    for (size_t i = debut; i < fin; i++) {
      SCOPED_TRACE(i);
      EXPECT_EQ(chiffres[i].texte[0] - '0', frettes[i]);
      EXPECT_NEAR(chiffres[i].v - lignes[size_t(cordes[i])], decalage, 2);
      if (i > debut) {
        EXPECT_GT(chiffres[i].h, chiffres[i - 1].h);
      }
    }
    debut = fin;
  }
  EXPECT_EQ(debut, chiffres.size()) << "two systems";
  // The first bass note of the song stands under the voice's first head.
  for (const Trace& t : p.textes) {
    if (!Tete(t)) continue;
    EXPECT_NEAR(t.h, chiffres[0].h, 20);
    break;
  }
}
