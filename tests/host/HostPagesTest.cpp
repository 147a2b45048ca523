// Imported files' pages as a musician checks them on the preview: the pages
// and systems the file states, one title, texts of the page's head apart and
// inside the paper, every staff of a large score drawn, names beside their
// staves. The PDF is read back with poppler's tools.
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "support/TestPaths.h"

namespace {

bool OutilPresent(const char* outil) { return std::system((std::string(outil) + " -v >/dev/null 2>&1").c_str()) == 0; }
#define EXIGE_OUTIL(outil) ASSERT_TRUE(OutilPresent(outil)) << outil << " is missing: run bash scripts/install-deps"

// The preview of a fixture, written to a PDF named after `nom`; removed when
// the object goes.
struct Apercu {
  std::string pdf;
  int status = -1;
  Apercu(const std::string& fixture, const std::string& nom)
      : pdf("/tmp/tamrel-pages-" + std::to_string(getpid()) + "-" + nom + ".pdf") {
    const std::string cmd =
        tamrel_test::HostPath() + " preview " + tamrel_test::DataPath(fixture) + " -o " + pdf + " >/dev/null 2>&1";
    status = std::system(cmd.c_str());
  }
  ~Apercu() { unlink(pdf.c_str()); }
  Apercu(const Apercu&) = delete;
  Apercu& operator=(const Apercu&) = delete;

  // A line of pdfinfo's answer, as a number.
  double Info(const char* cle, int rang = 0) const {
    FILE* p = popen(("pdfinfo " + pdf + " 2>/dev/null").c_str(), "r");
    double v = -1;
    char ligne[512];
    while (p && fgets(ligne, sizeof ligne, p)) {
      if (std::strncmp(ligne, cle, std::strlen(cle))) continue;
      double a = -1, b = -1;
      if (std::sscanf(ligne + std::strlen(cle), " %lf x %lf", &a, &b) >= 1) v = rang == 0 ? a : b;
    }
    if (p) pclose(p);
    return v;
  }
  int Pages() const { return int(Info("Pages:")); }
  double Largeur() const { return Info("Page size:", 0); }
};

// A word of a page with its box, in points from the page's top left.
struct Mot {
  std::string texte;
  double gauche, haut, droite, bas;
};
std::vector<Mot> Mots(const std::string& pdf, int page) {
  std::vector<Mot> mots;
  const std::string cmd =
      "pdftotext -bbox -f " + std::to_string(page) + " -l " + std::to_string(page) + " " + pdf + " - 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  char ligne[1024];
  while (p && fgets(ligne, sizeof ligne, p)) {
    double x0, y0, x1, y1;
    char mot[512] = "";
    if (std::sscanf(ligne, " <word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">%511[^<]", &x0, &y0, &x1, &y1,
                    mot) == 5)
      mots.push_back({mot, x0, y0, x1, y1});
  }
  if (p) pclose(p);
  return mots;
}
const Mot* Trouve(const std::vector<Mot>& mots, const std::string& t) {
  for (const Mot& m : mots)
    if (m.texte == t) return &m;
  return nullptr;
}
// The box of the run of words that reads `phrase` on one line, or false.
bool Phrase(const std::vector<Mot>& mots, const std::vector<std::string>& phrase, Mot* boite) {
  for (size_t i = 0; i + phrase.size() <= mots.size(); i++) {
    bool oui = true;
    for (size_t k = 0; k < phrase.size() && oui; k++) oui = mots[i + k].texte == phrase[k];
    if (!oui) continue;
    *boite = mots[i];
    for (size_t k = 1; k < phrase.size(); k++) {
      boite->droite = std::max(boite->droite, mots[i + k].droite);
      boite->bas = std::max(boite->bas, mots[i + k].bas);
    }
    boite->texte = "";
    for (const std::string& m : phrase) boite->texte += (boite->texte.empty() ? "" : " ") + m;
    return true;
  }
  return false;
}
bool Chevauchent(const Mot& a, const Mot& b) {
  return a.gauche < b.droite && b.gauche < a.droite && a.haut < b.bas && b.haut < a.bas;
}

// A page as grey pixels at `dpi`.
struct Page {
  int w = 0, h = 0;
  std::vector<unsigned char> px;
  bool Sombre(int x, int y) const { return px[size_t(y) * size_t(w) + size_t(x)] < 128; }
};
Page Rasterise(const std::string& pdf, int page, int dpi) {
  Page r;
  const std::string cmd = "pdftoppm -gray -r " + std::to_string(dpi) + " -f " + std::to_string(page) + " -l " +
                          std::to_string(page) + " " + pdf + " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  int maxval = 0;
  if (p && std::fscanf(p, "P5 %d %d %d", &r.w, &r.h, &maxval) == 3 && r.w > 0 && r.h > 0 && r.w < 20000 &&
      r.h < 20000) {
    std::fgetc(p);
    r.px.resize(size_t(r.w) * size_t(r.h));
    if (std::fread(r.px.data(), 1, r.px.size(), p) != r.px.size()) r.px.clear();
  }
  if (p) pclose(p);
  if (r.px.empty()) r.w = r.h = 0;
  return r;
}

// The staves of a page: runs of five long dark rows close together, each
// with its top and bottom line (pixels).
struct Portee {
  int haut, bas;
};
std::vector<Portee> Portees(const Page& page) {
  std::vector<int> lignes;
  for (int y = 0; y < page.h; y++) {
    int run = 0, meilleur = 0;
    for (int x = 0; x < page.w; x++) {
      run = page.Sombre(x, y) ? run + 1 : 0;
      meilleur = std::max(meilleur, run);
    }
    // A staff line is long; a row of the line drawn two pixels thick counts once.
    if (meilleur > page.w / 20 && (lignes.empty() || y - lignes.back() > 1)) lignes.push_back(y);
  }
  std::vector<Portee> portees;
  size_t i = 0;
  while (i < lignes.size()) {
    size_t j = i;
    while (j + 1 < lignes.size() && lignes[j + 1] - lignes[j] <= page.h / 80) j++;
    if (j - i + 1 >= 5) portees.push_back({lignes[i], lignes[j]});
    i = j + 1;
  }
  return portees;
}

}  // namespace

// A lied whose file breaks its three pages itself, four systems on each, with
// tight system and staff distances (the voice's high notes and the bass's low
// ones reach towards the next system): the preview has the file's three
// pages, each holding its four systems of three staves. Before, the fourth
// system of the first page went to a page of its own.
TEST(HostPages, ThePagesTheFileBreaksHoldTheirSystems) {
  EXIGE_OUTIL("pdftoppm");
  const Apercu apercu("musicxml/file-pages-tight.musicxml", "tight");
  ASSERT_EQ(apercu.status, 0);
  ASSERT_EQ(apercu.Pages(), 3);
  for (int p = 1; p <= 3; p++) {
    SCOPED_TRACE(p);
    const Page page = Rasterise(apercu.pdf, p, 100);
    ASSERT_GT(page.h, 0);
    const std::vector<Portee> portees = Portees(page);
    EXPECT_EQ(portees.size(), 12u);
    // At the file's staff size (7.23 mm, 28.5 pixels): the ink of the last
    // system reaching into the margin below does not shrink the music.
    for (const Portee& s : portees) EXPECT_NEAR(s.bas - s.haut, 28.5, 1.5);
    // The staves stand on the paper, the last one's lines inside it.
    if (!portees.empty()) {
      EXPECT_LT(portees.back().bas, page.h - 20);
    }
  }
}

// A piano piece whose file states its layout, with a two-line rights notice
// set at the foot of the page over the bottom margin; the bass's low notes
// hang under each system. Its fifth system stands inside the margins at the
// file's distances, but its low notes would run into the notice: with
// gaps between systems of fifteen spaces, narrowing them keeps it on the page;
// with eighteen, it goes to a second page. No staff or note crosses the
// notice's lines. Before, the fifth bass staff was drawn through the notice.
TEST(HostPages, TheLastSystemStaysClearOfTheNoticeAtThePagesFoot) {
  EXIGE_OUTIL("pdftoppm");
  EXIGE_OUTIL("pdftotext");
  const struct {
    const char* fixture;
    int pages;
    size_t portees;  // on the first page
  } kCas[] = {
      {"musicxml/piano-foot-tight.musicxml", 1, 10u},
      {"musicxml/piano-foot-over.musicxml", 2, 8u},
  };
  for (const auto& c : kCas) {
    SCOPED_TRACE(c.fixture);
    const Apercu apercu(c.fixture, "foot");
    ASSERT_EQ(apercu.status, 0);
    EXPECT_EQ(apercu.Pages(), c.pages);
    const int dpi = 100;
    const Page page = Rasterise(apercu.pdf, 1, dpi);
    ASSERT_GT(page.h, 0);
    EXPECT_EQ(Portees(page).size(), c.portees);
    // The notice's words, in points from the page's top left.
    const std::vector<Mot> mots = Mots(apercu.pdf, 1);
    const Mot* notice = Trouve(mots, "Copyright");
    ASSERT_NE(notice, nullptr);
    double gauche = 1e9, droite = -1e9;
    for (const Mot& m : mots)
      if (m.haut >= notice->haut - 1.0) {
        gauche = std::min(gauche, m.gauche);
        droite = std::max(droite, m.droite);
      }
    // Left and right of the notice, no ink stands as low as its letters'
    // tops: a staff or a note there would run through its words.
    const double pt = double(dpi) / 72.0;
    const int x0 = int(gauche * pt), x1 = std::min(page.w - 1, int(droite * pt));
    const int y1 = std::min(page.h, int(notice->bas * pt) + 1);
    int y0 = int(notice->haut * pt);
    const auto lettres = [&](int y) {
      for (int x = x0; x <= x1; x++)
        if (page.Sombre(x, y)) return true;
      return false;
    };
    while (y0 < y1 && !lettres(y0)) y0++;
    int encre = 0;
    for (int y = y0; y < y1; y++)
      for (int x = 0; x < page.w; x++)
        if ((x < int(gauche * pt) - 2 || x > int(droite * pt) + 2) && page.Sombre(x, y)) encre++;
    EXPECT_EQ(encre, 0);
  }
}

// One title where a credit gives the title and the movement title is only
// the file's name: "Real Title" is printed once, and the file's name not at
// all. With typed credits, the composer the credit names is the only one
// printed (the identification's other spelling is not added), and the
// movement title that is a file name is not printed.
TEST(HostPages, CreditsAreThePagesTitles) {
  EXIGE_OUTIL("pdftotext");
  {
    const Apercu apercu("pages/probes/movement_title_plus_credit.xml", "credit");
    ASSERT_EQ(apercu.status, 0);
    const std::vector<Mot> mots = Mots(apercu.pdf, 1);
    int titres = 0;
    for (const Mot& m : mots) titres += m.texte == "Title";
    EXPECT_EQ(titres, 1);
    EXPECT_EQ(Trouve(mots, "file.mxl"), nullptr);
  }
  {
    const Apercu apercu("musicxml/credits-typed.musicxml", "typed");
    ASSERT_EQ(apercu.status, 0);
    const std::vector<Mot> mots = Mots(apercu.pdf, 1);
    EXPECT_NE(Trouve(mots, "Gott"), nullptr);
    EXPECT_NE(Trouve(mots, "(BWV"), nullptr);
    EXPECT_EQ(Trouve(mots, "Sebastian"), nullptr);
    EXPECT_EQ(Trouve(mots, "bwv169.7.mxl"), nullptr);
  }
}

// The texts of the page's head stand apart and on the paper, and the music
// under them: a title and a subtitle centred on the page's middle, a
// composer right-aligned at the right margin (the files give the horizontal
// alignment alone, or with the justification). Before, the credits aligned
// by their left edge: the title stood right of the middle and the composer
// ran off the paper ("Ludwig v"); a movement title was printed over the
// subtitle credit where it stands; the first staff stood over the credits
// of a file that does not place its systems.
TEST(HostPages, TheHeadsTextsStandApartOnThePaper) {
  EXIGE_OUTIL("pdftotext");
  EXIGE_OUTIL("pdftoppm");
  const struct {
    const char* fixture;
    std::vector<std::vector<std::string>> textes;  // title, composer, others
  } kCas[] = {
      {"musicxml/credits-untyped.musicxml", {{"Sonate"}, {"Ludwig", "van", "Beethoven"}, {"I.", "Allegro"}}},
      {"musicxml/credits-typed.musicxml",
       {{"Gott", "soll", "allein", "mein", "Herze", "haben"}, {"J.", "S.", "Bach", "(BWV", "169)"}}},
      // The movement title where the file's only credit, a subtitle, stands.
      {"musicxml/credits-subtitle.musicxml", {{"Nocturne"}, {"Frederic", "Chopin"}, {"Op.", "9", "No.", "2"}}},
      // The work's title over the subtitle credit written at the head's top.
      {"musicxml/credits-subtitle-work.musicxml",
       {{"Schwanengesang"}, {"Franz", "Schubert"}, {"Liebesbotschaft"}, {"Ludwig", "Rellstab"}}},
  };
  for (const auto& c : kCas) {
    SCOPED_TRACE(c.fixture);
    const Apercu apercu(c.fixture, "head");
    ASSERT_EQ(apercu.status, 0);
    const double largeur = apercu.Largeur();
    const std::vector<Mot> mots = Mots(apercu.pdf, 1);
    std::vector<Mot> boites;
    for (const auto& t : c.textes) {
      Mot b;
      ASSERT_TRUE(Phrase(mots, t, &b)) << t[0];
      boites.push_back(b);
    }
    for (size_t i = 0; i < boites.size(); i++)
      for (size_t j = i + 1; j < boites.size(); j++)
        EXPECT_FALSE(Chevauchent(boites[i], boites[j])) << boites[i].texte << " / " << boites[j].texte;
    // The title centred (within 2 % of the page), the composer ending inside
    // the paper, at the right margin.
    EXPECT_NEAR((boites[0].gauche + boites[0].droite) / 2, largeur / 2, largeur * 0.02);
    EXPECT_LT(boites[1].droite, largeur - 20.0);
    EXPECT_GT(boites[1].droite, largeur * 0.8);
    // The first staff stands under every text of the head.
    const Page page = Rasterise(apercu.pdf, 1, 72);
    const std::vector<Portee> portees = Portees(page);
    ASSERT_FALSE(portees.empty());
    for (const Mot& b : boites) EXPECT_GT(portees.front().haut, b.bas) << b.texte;
  }
}

// A song's head from the file's titles and creators: the title over the
// subtitle a credit writes at the head's top (it printed under it, or over
// it), the words' author named "lyricist" printed once, on the left under
// the title's top (only a "poet" was read).
TEST(HostPages, TheTitleStandsOverItsSubtitleAndTheLyricistOnTheLeft) {
  EXIGE_OUTIL("pdftotext");
  const struct {
    const char* fixture;
    std::vector<std::string> titre, sousTitre, poete;  // no subtitle: empty
  } kCas[] = {
      {"musicxml/lied-creators.musicxml", {"An", "die", "Musik"}, {}, {"Franz", "von", "Schober"}},
      {"musicxml/credits-subtitle-work.musicxml", {"Schwanengesang"}, {"Liebesbotschaft"}, {"Ludwig", "Rellstab"}},
      {"musicxml/credits-subtitle.musicxml", {"Nocturne"}, {"Op.", "9", "No.", "2"}, {}},
  };
  for (const auto& c : kCas) {
    SCOPED_TRACE(c.fixture);
    const Apercu apercu(c.fixture, "lyricist");
    ASSERT_EQ(apercu.status, 0);
    const double largeur = apercu.Largeur();
    const std::vector<Mot> mots = Mots(apercu.pdf, 1);
    Mot titre;
    ASSERT_TRUE(Phrase(mots, c.titre, &titre));
    if (!c.sousTitre.empty()) {
      Mot sousTitre;
      ASSERT_TRUE(Phrase(mots, c.sousTitre, &sousTitre));
      EXPECT_LE(titre.bas, sousTitre.haut + 1.0) << "the title stands over its subtitle";
    }
    if (c.poete.empty()) continue;
    Mot poete;
    ASSERT_TRUE(Phrase(mots, c.poete, &poete));
    EXPECT_LT(poete.droite, largeur / 2);
    EXPECT_GT(poete.haut, titre.haut);
    EXPECT_FALSE(Chevauchent(poete, titre));
    size_t fois = 0;
    for (const Mot& m : mots) fois += m.texte == c.poete.back();
    EXPECT_EQ(fois, 1u);
  }
}

// A song's head written as credits without types, as many exporters write
// it: the title (24 points), under it the subtitle (14 points), under that
// the composer on the right and the poet on the left (11 points). The page
// keeps that order and those sizes, though the title and the composer become
// the score's own title lines and the others stay page texts. Before, the
// composer rose beside the title, over the subtitle; a title at its credit's
// height went under the subtitle whose box shares its descent.
TEST(HostPages, TheHeadsCreditsKeepTheFilesOrderAndSizes) {
  EXIGE_OUTIL("pdftotext");
  const Apercu apercu("musicxml/credits-untyped-order.musicxml", "order");
  ASSERT_EQ(apercu.status, 0);
  const std::vector<Mot> mots = Mots(apercu.pdf, 1);
  Mot titre, sousTitre, compositeur, poete;
  ASSERT_TRUE(Phrase(mots, {"Abendlied"}, &titre));
  ASSERT_TRUE(Phrase(mots, {"Der", "Mond", "ist", "aufgegangen"}, &sousTitre));
  ASSERT_TRUE(Phrase(mots, {"Johann", "Abraham", "Peter", "Schulz"}, &compositeur));
  ASSERT_TRUE(Phrase(mots, {"Worte:", "Matthias", "Claudius"}, &poete));
  // Each line begins under the middle of the one above it.
  const auto sous = [](const Mot& bas, const Mot& haut) { return bas.haut > (haut.haut + haut.bas) / 2; };
  EXPECT_TRUE(sous(sousTitre, titre)) << sousTitre.haut << " / " << titre.haut;
  EXPECT_TRUE(sous(compositeur, sousTitre)) << compositeur.haut << " / " << sousTitre.haut;
  EXPECT_TRUE(sous(poete, sousTitre)) << poete.haut << " / " << sousTitre.haut;
  // The composer and the poet share their line, at the margins.
  EXPECT_NEAR(compositeur.haut, poete.haut, 2.0);
  EXPECT_LT(poete.droite, sousTitre.gauche);
  EXPECT_GT(compositeur.gauche, sousTitre.droite);
  // The written sizes, in proportion: 24, 14 and 11 points.
  const auto hauteur = [](const Mot& m) { return m.bas - m.haut; };
  EXPECT_NEAR(hauteur(titre) / hauteur(sousTitre), 24.0 / 14.0, 0.15);
  EXPECT_NEAR(hauteur(compositeur) / hauteur(sousTitre), 11.0 / 14.0, 0.1);
  EXPECT_NEAR(hauteur(poete) / hauteur(sousTitre), 11.0 / 14.0, 0.1);
}

// A score of 28 parts shows all 28 staves, not only their names; an
// orchestral score's group names stand clear of its part names, and a part
// shows the name it asks to display ("Clarinet 1 in B♭").
TEST(HostPages, LargeScoresShowEveryStaffAndEveryName) {
  EXIGE_OUTIL("pdftoppm");
  EXIGE_OUTIL("pdftotext");
  {
    const Apercu apercu("pages/probes/many_staves28.xml", "staves");
    ASSERT_EQ(apercu.status, 0);
    size_t n = 0;
    for (int p = 1; p <= apercu.Pages(); p++) n += Portees(Rasterise(apercu.pdf, p, 150)).size();
    EXPECT_EQ(n, 28u);
  }
  {
    const Apercu apercu("musicxml/orchestra-groups.musicxml", "groups");
    ASSERT_EQ(apercu.status, 0);
    const std::vector<Mot> mots = Mots(apercu.pdf, 1);
    Mot clarinette;
    EXPECT_TRUE(Phrase(mots, {"Clarinet", "1", "in", "B\u266D"}, &clarinette));
    Mot cor;
    EXPECT_TRUE(Phrase(mots, {"Horn", "4", "in", "F"}, &cor));
    for (const char* groupe : {"Woodwinds", "Brass", "Strings"}) {
      SCOPED_TRACE(groupe);
      const Mot* g = Trouve(mots, groupe);
      ASSERT_NE(g, nullptr);
      EXPECT_GE(g->gauche, 0.0);
      for (const Mot& m : mots)
        if (&m != g && m.gauche < 150.0) {
          EXPECT_FALSE(Chevauchent(*g, m)) << m.texte;
        }
    }
  }
}

// Words a scanned file places 165 spaces under their staff stay near it: the
// two staves of the system, the words between them, stand less than two
// staff heights and a half apart. Before, the words opened a page-high gap
// between them.
TEST(HostPages, FarOffWordsOpenNoGapBetweenStaves) {
  EXIGE_OUTIL("pdftoppm");
  const Apercu apercu("pages/probes/words_huge_default_y.xml", "far");
  ASSERT_EQ(apercu.status, 0);
  const std::vector<Portee> portees = Portees(Rasterise(apercu.pdf, 1, 150));
  ASSERT_EQ(portees.size(), 2u);
  const int hauteur = portees[0].bas - portees[0].haut;
  EXPECT_LT(portees[1].haut - portees[0].bas, hauteur * 5 / 2);
}

// A file whose even pages mirror the odd pages' margins (7 mm outside,
// 24.5 mm inside for the binding): each page's music ends at its own right
// margin, with the key and clef announced at its systems' ends. Before, the
// music of every page ran across the area of both, 17.5 mm into the even
// pages' right margin.
TEST(HostPages, MirroredMarginsHoldEachPagesMusic) {
  EXIGE_OUTIL("pdftoppm");
  const Apercu apercu("musicxml/mirrored-margins.musicxml", "mirrored");
  ASSERT_EQ(apercu.status, 0);
  ASSERT_EQ(apercu.Pages(), 2);
  const double marges[2] = {7.0, 24.5};  // right margins, millimetres
  for (int p = 1; p <= 2; p++) {
    SCOPED_TRACE(p);
    const Page page = Rasterise(apercu.pdf, p, 100);
    ASSERT_GT(page.w, 0);
    int droite = -1;
    for (int x = page.w - 1; x >= 0 && droite < 0; x--)
      for (int y = 0; y < page.h && droite < 0; y++)
        if (page.Sombre(x, y)) droite = x;
    const double blanc = double(page.w - 1 - droite) * 25.4 / 100.0;
    EXPECT_GT(blanc, marges[p - 1] - 1.0);
    EXPECT_LT(blanc, marges[p - 1] + 6.0);
  }
}

// A file that says it writes every page break and writes none has its music
// on one page: a lied's four tight systems (the voice's high notes and the
// bass's low ones push the systems apart) stay on that page, twelve staves.
// Before, the fourth system went on alone to a second page.
TEST(HostPages, AFileThatWritesEveryPageBreakAndWritesNoneKeepsOnePage) {
  EXIGE_OUTIL("pdftoppm");
  const Apercu apercu("musicxml/file-one-page.musicxml", "onepage");
  ASSERT_EQ(apercu.status, 0);
  EXPECT_EQ(apercu.Pages(), 1);
  EXPECT_EQ(Portees(Rasterise(apercu.pdf, 1, 150)).size(), 12u);
}

// Systems the file breaks, each ending with something that reaches its end:
// the next system's clef and key (a clef and six sharps, then a clef and
// seven flats), a tie and a slur running on, a meter, a long tempo word on a
// system's last note, right-aligned words at a system's end, a tempo mark
// with its metronome ("Tempo di Marcia" and its note = 112) on a system's
// last note. No ink stands right of the page's right margin (14.875 mm on a
// sheet 210 mm wide), and each text is drawn once and whole on the line where
// it starts, ending at the margin at the latest. Before, the words were cut
// at the system's end and their rest drawn again at the start of the next
// system, and the tempo mark lost its metronome.
TEST(HostPages, NothingIsDrawnPastTheRightMarginAtASystemsEnd) {
  EXIGE_OUTIL("pdftoppm");
  EXIGE_OUTIL("pdftotext");
  const Apercu apercu("musicxml/line-ends.musicxml", "lineends");
  ASSERT_EQ(apercu.status, 0);
  ASSERT_EQ(apercu.Pages(), 1);
  const double marge = 210.0 - 14.875;  // millimetres from the sheet's left
  const Page page = Rasterise(apercu.pdf, 1, 150);
  ASSERT_GT(page.w, 0);
  int droite = -1;
  for (int x = page.w - 1; x >= 0 && droite < 0; x--)
    for (int y = 0; y < page.h && droite < 0; y++)
      if (page.Sombre(x, y)) droite = x;
  EXPECT_LE(double(droite) * 25.4 / 150.0, marge + 0.5);
  const std::vector<Mot> mots = Mots(apercu.pdf, 1);
  const double margePoints = marge * 72.0 / 25.4 + 0.5;
  for (const std::vector<std::string>& texte :
       {std::vector<std::string>{"Tempo", "di", "Marcia"}, std::vector<std::string>{"=", "112"},
        std::vector<std::string>{"Allegro", "molto", "e", "con", "brio,", "sempre", "crescendo"},
        std::vector<std::string>{"poco", "a", "poco", "diminuendo", "al", "fine"}}) {
    SCOPED_TRACE(texte.front());
    Mot boite;
    ASSERT_TRUE(Phrase(mots, texte, &boite));
    EXPECT_LE(boite.droite, margePoints);
    int fois = 0;
    for (const Mot& m : mots) fois += m.texte == texte.back();
    EXPECT_EQ(fois, 1);
  }
}

// A string quartet's page as a quartet player checks it: the violins paired
// by a thin square sub-bracket inside the strings' bracket (it stops at the
// second violin), and the first system's closing bar line, standing after
// the viola's courtesy treble clef, runs unbroken from the first violin's
// top line to the cello's bottom line as every bar line of the bracket does.
// Before, the sub-bracket was not drawn, and the closing line was cut in
// pieces, missing over the first violin and half of each gap.
TEST(HostPages, AQuartetsGroupsAndItsClosingLineBeforeACourtesyClef) {
  EXIGE_OUTIL("pdftoppm");
  const Apercu apercu("musicxml/string-groups.musicxml", "strings");
  ASSERT_EQ(apercu.status, 0);
  const Page page = Rasterise(apercu.pdf, 1, 200);
  const std::vector<Portee> portees = Portees(page);
  ASSERT_EQ(portees.size(), 8u);
  // A column dark from row `haut` to row `bas` (the pen's one-pixel
  // rounding allowed: any of three neighbouring columns).
  auto colonne = [&](int x, int haut, int bas) {
    for (int y = haut; y <= bas; y++)
      if (!page.Sombre(x - 1, y) && !page.Sombre(x, y) && !page.Sombre(x + 1, y)) return false;
    return true;
  };
  // The first system's lines end where its closing line stands (its pen
  // may fall a pixel either side of their ends).
  const Portee premiere = portees[0], derniere = portees[3];
  int fin = -1;
  for (int x = page.w - 2; x > 0 && fin < 0; x--)
    if (page.Sombre(x, premiere.haut)) fin = x;
  ASSERT_GT(fin, page.w / 2);
  bool ferme = false;
  for (int x = fin - 3; x <= fin + 3 && !ferme; x++) ferme = colonne(x, premiere.haut + 1, derniere.bas - 1);
  EXPECT_TRUE(ferme) << "closing line at x " << fin;
  // Left of the staves, a line over both violins that stops before the
  // viola: the sub-bracket.
  const int ecartAlto = (portees[1].bas + portees[2].haut) / 2;
  bool sousCrochet = false;
  for (int x = 2; x < page.w / 4 && !sousCrochet; x++)
    sousCrochet = colonne(x, portees[0].haut, portees[1].bas) && !page.Sombre(x, ecartAlto) &&
                  !page.Sombre(x - 1, ecartAlto) && !page.Sombre(x + 1, ecartAlto);
  EXPECT_TRUE(sousCrochet);
}

// A ritardando written out as metronome marks on four eighths in a row
// (♩ = 64, 60, 56, 52, with "rit." over the first): each mark reads apart,
// no figure or number over another; the bar widens for them as it does for
// words. Before, each mark was measured as its two-letter code, not as the
// note and number drawn: the bar kept its width and the four marks ran
// into one another.
TEST(HostPages, TempoMarksInARowStandApart) {
  EXIGE_OUTIL("pdftotext");
  const Apercu apercu("musicxml/tempo-marks-in-a-row.musicxml", "tempi");
  ASSERT_EQ(apercu.status, 0);
  std::vector<Mot> marques;
  for (const Mot& m : Mots(apercu.pdf, 1))
    for (const char* t : {"=", "64", "60", "56", "52"})
      if (m.texte == t) marques.push_back(m);
  ASSERT_EQ(marques.size(), 8u);
  for (size_t i = 0; i < marques.size(); i++)
    for (size_t j = i + 1; j < marques.size(); j++)
      EXPECT_FALSE(Chevauchent(marques[i], marques[j])) << marques[i].texte << " / " << marques[j].texte;
}

// A hornpipe whose first line ends in triplets of stems down, their numbers
// under the beams, over the second line's chord names: each name stands
// clear of the ink above it, two points of paper over its capitals (and two
// points beside them) at least. Before, the system distance counted the stems and beams only,
// and the numbers touched the names under them.
TEST(HostPages, TripletNumbersUnderALineStayClearOfTheNextLinesChordNames) {
  EXIGE_OUTIL("pdftoppm");
  EXIGE_OUTIL("pdftotext");
  const Apercu apercu("pages/probes/triplets_over_chord_names.abc", "triplets");
  ASSERT_EQ(apercu.status, 0);
  const int dpi = 144;
  const Page page = Rasterise(apercu.pdf, 1, dpi);
  const std::vector<Portee> portees = Portees(page);
  ASSERT_EQ(portees.size(), 2u);
  const double pixel = 72.0 / dpi;
  int noms = 0;
  for (const Mot& m : Mots(apercu.pdf, 1)) {
    // The chord names of the second line, over its staff.
    if (m.bas / pixel > portees[1].haut || m.haut / pixel < portees[0].bas) continue;
    noms++;
    SCOPED_TRACE(m.texte + " at " + std::to_string(int(m.gauche)));
    // Up from the middle of the capital (inked on every row of it) to the
    // first blank row over it: the rows over that are paper too.
    const int x0 = int((m.gauche - 2.0) / pixel), x1 = int((m.droite + 2.0) / pixel);
    const auto encreRang = [&](int y) {
      int n = 0;
      for (int x = x0; x <= x1; x++) n += page.Sombre(x, y);
      return n;
    };
    int y = int((m.haut + m.bas) / 2 / pixel);
    while (y > portees[0].bas && encreRang(y) > 0) y--;
    int encre = 0;
    for (int k = 0; k < int(2.0 / pixel); k++) encre += encreRang(y - k);
    EXPECT_EQ(encre, 0);
  }
  EXPECT_EQ(noms, 8);
}

// A lead sheet of narrow bars at a 7 mm staff: four long chord names in a
// bar of quarters ("A7add13", "D/C♯", "Bm7♭5"), names over a held note or a
// rest at beat 3 or 4 (placed by offset). Every name reads whole and apart:
// no two names' boxes meet, and each ends before the next bar line. Before,
// the bars counted each name narrower than it is drawn, and a name where no
// note starts took its room from the note before it: "A7add13" over a held
// note ran over the bar line into the next bar's name, and the last bar's
// "Bm7♭5" off the paper.
TEST(HostPages, ChordNamesInNarrowBarsStandApartInsideTheirBars) {
  EXIGE_OUTIL("pdftoppm");
  EXIGE_OUTIL("pdftotext");
  const Apercu apercu("musicxml/chord-names-in-narrow-bars.musicxml", "narrow");
  ASSERT_EQ(apercu.status, 0);
  const int dpi = 144;
  const double pixel = 72.0 / dpi;
  std::vector<std::string> lus;
  for (int p = 1; p <= apercu.Pages(); p++) {
    const Page page = Rasterise(apercu.pdf, p, dpi);
    const std::vector<Portee> portees = Portees(page);
    const std::vector<Mot> mots = Mots(apercu.pdf, p);
    for (size_t s = 0; s < portees.size(); s++) {
      SCOPED_TRACE("page " + std::to_string(p) + ", staff " + std::to_string(s + 1));
      const double haut = portees[s].haut * pixel, plafond = s > 0 ? portees[s - 1].bas * pixel : 0.0;
      // The names' row: letters of one size sharing one bottom; the flats
      // and sharps, drawn from the music font, are glyphs with tall boxes.
      std::vector<Mot> lettres, signes;
      for (const Mot& m : mots) {
        if (m.bas - m.haut > 15.0 && m.droite - m.gauche < 4.0) signes.push_back(m);
        else if (m.bas - m.haut < 12.0 && m.bas <= haut && m.haut >= plafond) lettres.push_back(m);
      }
      if (lettres.empty()) continue;
      std::map<long, int> bas;
      for (const Mot& m : lettres) bas[std::lround(m.bas * 10)]++;
      const long rangee = std::max_element(bas.begin(), bas.end(), [](const auto& a, const auto& b) {
                            return a.second < b.second;
                          })->first;
      std::vector<Mot> rang;
      for (const Mot& m : lettres)
        if (std::labs(std::lround(m.bas * 10) - rangee) <= 5) rang.push_back(m);
      std::sort(rang.begin(), rang.end(), [](const Mot& a, const Mot& b) { return a.gauche < b.gauche; });
      // Letters and signs drawn one after the other make one name.
      std::vector<Mot> noms;
      bool apresSigne = false;
      for (const Mot& m : rang) {
        if (!noms.empty() && apresSigne && m.gauche - noms.back().droite < 1.5) {
          noms.back().texte += m.texte;
          noms.back().droite = m.droite;
        } else {
          noms.push_back(m);
        }
        apresSigne = false;
        for (const Mot& g : signes)
          if (std::fabs(g.gauche - noms.back().droite) < 1.5 && g.haut < m.bas && g.bas > m.haut) {
            noms.back().droite = g.droite;
            apresSigne = true;
          }
      }
      // The bar lines: columns inked over the staff's whole height, right of
      // the clef and key (left of the first name).
      std::vector<double> barres;
      for (int x = int(noms.front().gauche / pixel); x < page.w; x++) {
        bool pleine = true;
        for (int y = portees[s].haut; y <= portees[s].bas && pleine; y++) pleine = page.Sombre(x, y);
        if (pleine && (barres.empty() || x * pixel - barres.back() > 2.0)) barres.push_back(x * pixel);
      }
      for (size_t k = 0; k < noms.size(); k++) {
        lus.push_back(noms[k].texte);
        if (k + 1 < noms.size()) {
          EXPECT_LE(noms[k].droite, noms[k + 1].gauche) << noms[k].texte << " / " << noms[k + 1].texte;
        }
        const auto barre = std::upper_bound(barres.begin(), barres.end(), noms[k].gauche);
        ASSERT_NE(barre, barres.end()) << noms[k].texte;
        EXPECT_LE(noms[k].droite, *barre) << noms[k].texte << " past the bar line";
      }
    }
  }
  // Every name read whole, none run into the next (letters only: the signs are glyphs).
  const std::vector<std::string> huit = {"Em7", "A7add13", "D",   "D/C",     "Bm",    "Bm/A",   "Gmaj7", "Gm6",
                                         "Fm7", "B79",     "Em7", "A7add13", "Dmaj7", "Bm75",   "Em7",   "A7add13",
                                         "D/C", "Bm75",    "E79", "A7add13", "D",     "A7add13"};
  std::vector<std::string> attendus = huit;
  attendus.insert(attendus.end(), huit.begin(), huit.end());
  EXPECT_EQ(lus, attendus);
}

namespace {

// The columns of a staff's band (from `espaces` spaces over its top line to
// as many under its bottom one) that hold ink other than the staff lines.
std::vector<bool> EncreHorsLignes(const Page& page, const Portee& p, int espaces) {
  const int espace = std::max((p.bas - p.haut) / 4, 1);
  // A staff line's rows: long dark runs, as the staves were found.
  std::vector<bool> ligne(size_t(page.h), false);
  for (int y = std::max(p.haut - 2, 0); y <= std::min(p.bas + 2, page.h - 1); y++) {
    int run = 0, meilleur = 0;
    for (int x = 0; x < page.w; x++) {
      run = page.Sombre(x, y) ? run + 1 : 0;
      meilleur = std::max(meilleur, run);
    }
    ligne[size_t(y)] = meilleur > page.w / 20;
  }
  std::vector<bool> encre(size_t(page.w), false);
  for (int x = 0; x < page.w; x++)
    for (int y = std::max(p.haut - espaces * espace, 0);
         y <= std::min(p.bas + espaces * espace, page.h - 1) && !encre[size_t(x)]; y++)
      encre[size_t(x)] = !ligne[size_t(y)] && page.Sombre(x, y);
  return encre;
}

}  // namespace

// A meter changing inside a line (a 3/8 bar, then a 6/8 one, after 4/4)
// stands clear of the bar line before it on every staff of a quartet: at
// least a third of a space of paper between the line and the figures.
TEST(HostPages, AMeterChangeInsideALineStandsClearOfTheBarLine) {
  EXIGE_OUTIL("pdftoppm");
  const Apercu apercu("musicxml/quartet-signatures.musicxml", "quartet-signatures");
  ASSERT_EQ(apercu.status, 0);
  const Page page = Rasterise(apercu.pdf, 1, 300);
  const std::vector<Portee> portees = Portees(page);
  ASSERT_EQ(portees.size(), 8u);
  // Bar lines: columns dark from the first staff's top line to the last
  // one's bottom line (the quartet's lines run through its staves), past the
  // system's opening line.
  int gauche = 0;
  while (gauche < page.w && !page.Sombre(gauche, portees[0].haut)) gauche++;
  const int espace = (portees[0].bas - portees[0].haut) / 4;
  std::vector<int> barres;
  for (int x = gauche + 2 * espace; x < page.w; x++) {
    bool pleine = true;
    for (int y = portees[0].haut; y <= portees[3].bas && pleine; y++) pleine = page.Sombre(x, y);
    if (!pleine) continue;
    if (barres.empty() || x - barres.back() > espace) barres.push_back(x);
    else barres.back() = x;  // the line's right edge
  }
  // The lines before the 3/8 and the 6/8 bars: the second and third.
  ASSERT_GE(barres.size(), 4u);
  for (size_t s = 0; s < 4; s++) {
    SCOPED_TRACE(s);
    // Within the staff: the lines joining the staves may stand a pixel off.
    const std::vector<bool> encre = EncreHorsLignes(page, portees[s], 0);
    for (size_t b : {size_t(1), size_t(2)}) {
      // Past the line's antialiased edge.
      int x = barres[b] + 2;
      while (x < page.w && !encre[size_t(x)]) x++;
      EXPECT_GE(x - barres[b], espace / 3) << "bar line at " << barres[b] << ", meter at " << x;
    }
  }
}
