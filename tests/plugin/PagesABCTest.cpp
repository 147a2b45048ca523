// ABC tunes laid out as a preview lays them out: where the systems end and
// how wide the bars are.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "PluginFixtures.h"
#include "layout/MiseEnPage.h"
#include "model/Document.h"
#include "model/DonneesMiseEnPage.h"
#include "model/Partition.h"
#include "model/TabEltMesure.h"
#include "notation/FormesCorps.h"
#include "platform/Memory.h"
#include "platform/PictDump.h"
#include "platform/QLRequest.h"
#include "platform/QuickDraw.h"
#include "plugin/GenerateurApercu.h"
#include "plugin/PiloteRequete.h"
#include "support/Enregistrements.h"
#include "support/TestPaths.h"
#include "text/UTFText.h"

using namespace tamrel_test;

namespace {

struct PageABC {
  std::vector<int> barsPerSystem;    // every music system's bar count, in order
  std::vector<int> stavesPerSystem;  // every music system's staff count, in order
  std::vector<int> widths;           // every bar's drawn width
  std::vector<uint32_t> groupes;     // every bar's multi-bar state (2 opens a rest of several bars, 1 inside one)
  double largeur = 0, hauteur = 0;   // the page as the preview gets it, in points
  float echelle = 0;                 // the music's scale on the page
};

PageABC Lay(const std::string& abc) {
  SetChargeurDocumentTest(nullptr);
  // Bars are measured with the music font a preview draws with.
  QLRequest requete;
  QLRequestInit(&requete, kQLRequestPreview, BundlePath().c_str(), "/dev/null", 0);
  InitVellariFont(&requete, nullptr);
  DossierTemp dossier;
  const std::string chemin = dossier.Ecrit("t.abc", abc);
  Rect cadre{};
  uint16_t nbPages = 0;
  PageABC r;
  Document* doc = LoadDocument(chemin.c_str(), &cadre, &nbPages, nullptr);
  if (!doc || !doc->partitionCourante) {
    ADD_FAILURE() << "no score";
    if (doc) DisposeDocument(doc);
    return r;
  }
  Partition** score = doc->partitionCourante;
  r.largeur = cadre.right * EchelleContexteDocument(doc);
  r.hauteur = cadre.bottom * EchelleContexteDocument(doc);
  r.echelle = doc->misesEnPage[0].echelle;
  for (int32_t p = 0; p < CombienDePages(score); p++) {
    const Page& page = reinterpret_cast<const Page*>(*(*score)->pages)[p];
    const int32_t m = page.systemes ? GetHandleSize(page.systemes) / int32_t(sizeof(::Systeme)) : 0;
    for (int32_t i = 0; i < m; i++) {
      const ::Systeme& s = reinterpret_cast<const ::Systeme*>(*page.systemes)[i];
      if (s.type != kSystemeMusique) continue;
      r.barsPerSystem.push_back(s.finMesure - s.premiereMesure);
      r.stavesPerSystem.push_back(s.portees ? GetHandleSize(s.portees) / int32_t(sizeof(PorteeSysteme)) : 0);
    }
  }
  Handle table = (*score)->tabEltMesure[3];
  for (int32_t b = 0; b < GetNbLignesTabElt(table); b++) {
    r.widths.push_back(GetLignesTabElt(table)[b].largeurTotale);
    r.groupes.push_back(GetLignesTabElt(table)[b].motPagination);
  }
  DisposeDocument(doc);
  return r;
}

const char* const kEntete = "X:1\nT:Lines\nM:4/4\nL:1/8\nK:G\n";

// The first page's recorded operations, one per line.
std::vector<std::string> PremierePage(const std::string& abc) {
  SetChargeurDocumentTest(nullptr);
  QLRequest requete;
  QLRequestInit(&requete, kQLRequestPreview, BundlePath().c_str(), "/dev/null", 0);
  InitVellariFont(&requete, nullptr);
  DossierTemp dossier;
  const std::vector<std::string> ops = OperationsPremierePage(dossier.Ecrit("t.abc", abc));
  EXPECT_FALSE(ops.empty());
  return ops;
}

// The drawn texts holding the words, in drawing order.
std::vector<TexteEnregistre> Textes(const std::vector<TexteEnregistre>& tous, const std::string& mots) {
  std::vector<TexteEnregistre> r;
  for (const TexteEnregistre& t : tous)
    if (t.texte.find(mots) != std::string::npos) r.push_back(t);
  return r;
}

// The top and bottom lines of the first staff: the first five long
// horizontal lines drawn (a thick line drawn as several strokes counts once).
void LignesPortee(const std::vector<std::string>& ops, int* haut, int* bas) {
  std::vector<int> ys;
  for (const auto& l : LignesEnregistrees(ops)) {
    if (l[1] != l[3] || std::abs(l[2] - l[0]) <= 200) continue;
    const bool vue = std::any_of(ys.begin(), ys.end(), [&](int y) { return std::abs(y - l[1]) <= 2; });
    if (!vue && ys.size() < 5) ys.push_back(l[1]);
  }
  *haut = ys.empty() ? 0 : *std::min_element(ys.begin(), ys.end());
  *bas = ys.empty() ? 0 : *std::max_element(ys.begin(), ys.end());
}

// The width of words drawn in that font and size.
int LargeurMots(int police, int taille, const char* mots) {
  CGrafPtr ancien = nullptr;
  GetPort(&ancien);
  GWorldPtr monde = nullptr;
  Rect r{0, 0, 50, 50};
  if (NewGWorld(&monde, 32, &r, nullptr, nullptr, 0) != noErr) return 0;
  SetPort(monde);
  const uint8_t unicode = IsUnicodeApplication();
  SetUnicodeApplication(1);
  TextFont(int16_t(police));
  TextSize(int16_t(taille));
  const int w = UTFTextWidth(monde, mots, 0, int32_t(std::strlen(mots)));
  SetUnicodeApplication(unicode);
  SetPort(ancien);
  DisposeGWorld(monde);
  return w;
}

}  // namespace

// A tune's music lines are its systems: a line not continued by a backslash
// ends one, whatever room is left; 'I:linebreak' moves the ends to '$' or
// leaves the lines to the layout.
TEST(PagesABC, MusicLinesEndTheSystems) {
  const std::string bar = "GABc d2B2 | ";
  auto bars = [&](int n) {
    std::string s;
    for (int k = 0; k < n; k++) s += bar;
    return s;
  };
  const struct Cas {
    const char* nom;
    std::string corps;
    std::vector<int> systemes;
  } cas[] = {
      {"one line each", bars(2) + "\n" + bars(3) + "\n" + bars(1) + "|]\n", {2, 3, 1}},
      {"a backslash continues the line", bars(2) + "\\\n" + bars(1) + "\n" + bars(2) + "|]\n", {3, 2}},
      {"blanks and a comment after the backslash",
       bars(1) + "\\  % more\n" + bars(1) + "\n" + bars(1) + "|]\n",
       {2, 1}},
      // The bar is cut there: its two pieces end one system and open the next.
      {"a line ending inside a bar ends the system there",
       bars(1) + "GABc \nd2B2 | " + bars(1) + "\n" + bars(1) + "|]\n",
       {2, 2, 1}},
      {"ends at '$'", "I:linebreak $\n" + bars(2) + "\n" + bars(1) + "$ " + bars(2) + "\n" + bars(1) + "|]\n", {3, 3}},
      {"ends at both", "I:linebreak <EOL> $\n" + bars(1) + "$" + bars(1) + "\n" + bars(1) + "|]\n", {1, 1, 1}},
      {"no ends: the layout fills the lines",
       "I:linebreak <none>\n" + bars(1) + "\n" + bars(1) + "\n" + bars(1) + "|]\n",
       {3}},
      // The first voice's lines make the systems: a second voice whose line
      // stops short ends none (its missing bars stay empty).
      {"voices: the first one's lines", "V:1\n" + bars(3) + "|]\nV:2\n" + bars(2) + "\n", {3}},
      {"voices written line by line",
       "V:1\n" + bars(2) + "\nV:2\n" + bars(2) + "\nV:1\n" + bars(1) + "|]\nV:2\n" + bars(1) + "|]\n",
       {2, 1}},
  };
  for (const Cas& c : cas) {
    const PageABC p = Lay(std::string(kEntete) + c.corps);
    EXPECT_EQ(p.barsPerSystem, c.systemes) << c.nom;
  }
}

// A tune whose system of many voices is taller than a page is shrunk until
// the system fits: the music gets smaller, the paper stays A4.
TEST(PagesABC, ATuneTallerThanThePageShrinksOnPaperOfItsSize) {
  std::string voix;
  for (int v = 1; v <= 40; v++) voix += "V:" + std::to_string(v) + "\nCDEF|\n";
  const PageABC p = Lay("X:1\nT:Voices\nM:4/4\nL:1/4\nK:C\n" + voix);
  EXPECT_LT(p.echelle, 0.5f) << "the system does not fit the page";
  EXPECT_NEAR(p.largeur, 595.3, 1.0);
  EXPECT_NEAR(p.hauteur, 841.9, 1.0);
}

// A staff layout written after the music began changes the staves from
// there on: the systems before it show only the staves it does not bring
// in, those after it only the staves it names. A layout written before the
// music keeps its staves in every system.
TEST(PagesABC, AStaffLayoutInTheMusicChangesTheStavesOfTheSystemsAfterIt) {
  const std::string bar = "GABc d2B2 | ";
  const struct Cas {
    const char* nom;
    std::string corps;
    std::vector<int> portees;
  } cas[] = {
      {"a second staff brought in",
       bar + "\n" + bar + "\n%%staves 1 2\nV:1\n" + bar + "|]\nV:2\n" + bar + "|]\n",
       {1, 1, 2}},
      {"staves left out",
       "%%staves {1 2 3}\nV:1\n" + bar + "\nV:2\n" + bar + "\nV:3\n" + bar + "\n%%staves 1\nV:1\n" + bar + "\n" + bar +
           "|]\n",
       {3, 1, 1}},
      {"a layout inside a continued line ends its system",
       "%%staves {1 2}\nV:1\n" + bar + "\\\nV:2\n" + bar + "\\\n%%staves 1\nV:1\n" + bar + bar + "|]\n",
       {2, 1}},
      {"one layout before the music", "%%staves 1 2\nV:1\n" + bar + "\n" + bar + "|]\nV:2\n" + bar + "\n", {2, 2}},
  };
  for (const Cas& c : cas) {
    const PageABC p = Lay(std::string(kEntete) + c.corps);
    EXPECT_EQ(p.stavesPerSystem, c.portees) << c.nom;
  }
}

// Bars are as wide as their notes need: a bar of sixteenths is wider than a
// bar of one whole note on a line that the layout fills (no line ends).
TEST(PagesABC, BarsAreSizedFromTheirNotes) {
  const PageABC p =
      Lay(std::string(kEntete) + "I:linebreak <none>\nG8 | G/A/B/c/ d/e/f/g/ a/g/f/e/ d/c/B/A/ | G8 | G8 |]\n");
  ASSERT_EQ(p.widths.size(), 4u);
  EXPECT_GT(p.widths[1], p.widths[0] * 3 / 2);
  EXPECT_GT(p.widths[1], p.widths[2] * 3 / 2);
}

// One very short note does not spread its bar over the line: a bar holding a
// thirty-second or a sixty-fourth beside longer notes is about as wide as a
// bar of eighths, and shares its line with its neighbours.
TEST(PagesABC, OneShortNoteDoesNotSpreadItsBar) {
  const struct Cas {
    const char* nom;
    const char* mesure;
  } cas[] = {
      {"a thirty-second", "c<<d e2 f2 g2"},
      {"a sixty-fourth", "c>>>d e2 f2 g2"},
      {"a sixteenth pair", "c/d/ e2 f2 g3/2a/"},
  };
  for (const Cas& c : cas) {
    const std::string corps = std::string("I:linebreak <none>\nGABc defg | ") + c.mesure + " | " + c.mesure + " |]\n";
    const PageABC p = Lay(std::string(kEntete) + corps);
    ASSERT_EQ(p.widths.size(), 3u) << c.nom;
    EXPECT_LT(p.widths[1], p.widths[0] * 3 / 2) << c.nom;
    EXPECT_EQ(p.barsPerSystem, std::vector<int>{3}) << c.nom;
  }
}

// Chord symbols and annotations are drawn at their notes, on the side their
// first character names; the tempo stands over the chord names; an ending
// labelled in words shows its words.
TEST(PagesABC, QuotedTextsTempoAndEndingWordsAreDrawn) {
  const std::vector<std::string> ops = PremierePage(
      "X:1\nT:Words\nM:4/4\nL:1/4\nQ:\"Allegro\"\nK:C\n"
      "|:\"G7\"G \"^over\"A \"_under\"B c|1 \"Am\"A B c d:|[\"last time\" c4|]\n");
  const std::vector<TexteEnregistre> tous = TextesEnregistres(ops);
  int haut = 0, bas = 0;
  LignesPortee(ops, &haut, &bas);
  ASSERT_LT(haut, bas);
  const struct Cas {
    const char* mots;
    bool dessus;  // above the staff, else below it
  } cas[] = {{"G7", true}, {"Am", true}, {"over", true}, {"under", false}, {"Allegro", true}, {"last time", true}};
  for (const Cas& c : cas) {
    const auto t = Textes(tous, c.mots);
    ASSERT_EQ(t.size(), 1u) << c.mots;
    if (c.dessus) {
      EXPECT_LT(t[0].v, haut) << c.mots;
    } else {
      EXPECT_GT(t[0].v, bas + (bas - haut) / 4) << c.mots;
    }
  }
  // The tempo's baseline stands over the chord names' tops (a size above).
  const int accord = Textes(tous, "G7")[0].v, tempo = Textes(tous, "Allegro")[0].v;
  EXPECT_LT(tempo, accord - (bas - haut) / 2);
  // The annotation over the second note stands right of the first chord name.
  EXPECT_GT(Textes(tous, "over")[0].h, Textes(tous, "G7")[0].h);
}

// An approximate tempo reads as written: "ca." between the beat's sign and
// its number, over the staff (a beat of two notes keeps it before its sign).
TEST(PagesABC, AnApproximateTempoKeepsItsWords) {
  const struct {
    const char* tempo;
    const char* mots;
  } cas[] = {
      {"1/4=ca. 80", "= ca. 80"},
      {"3/8=c. 60", "= c. 60"},
      {"\"Lento\" 1/2=ca. 40", "= ca. 40"},
      {"1/4 1/8=ca. 60", "ca."},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.tempo);
    const std::vector<std::string> ops =
        PremierePage(std::string("X:1\nT:Tempo\nM:4/4\nL:1/4\nQ:") + c.tempo + "\nK:C\nC D E F|G A B c|\n");
    int haut = 0, bas = 0;
    LignesPortee(ops, &haut, &bas);
    const auto t = Textes(TextesEnregistres(ops), c.mots);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_LT(t[0].v, haut);
  }
}

// The words stand under the music: under notes far below the staff (their
// ledger lines) and under the annotations below it, not through them.
TEST(PagesABC, WordsStandUnderTheLowestNotesAndAnnotations) {
  const std::vector<std::string> ops =
      PremierePage("X:1\nT:Low\nM:4/4\nL:1/4\nK:C treble\nC, \"_below\"D, E, F,|\nw: ka ke ki ku\n");
  const std::vector<TexteEnregistre> tous = TextesEnregistres(ops);
  int haut = 0, bas = 0;
  LignesPortee(ops, &haut, &bas);
  ASSERT_LT(haut, bas);
  // The lowest short horizontal line: a ledger line of C,.
  int ligne = bas;
  for (const auto& l : LignesEnregistrees(ops))
    if (l[1] == l[3] && std::abs(l[2] - l[0]) < 150 && l[1] > ligne) ligne = l[1];
  ASSERT_GT(ligne, bas + (bas - haut) / 2);
  const auto dessous = Textes(tous, "below");
  ASSERT_EQ(dessous.size(), 1u);
  EXPECT_GT(dessous[0].v, ligne);
  for (const char* syllabe : {"ka", "ke", "ki", "ku"}) {
    const auto t = Textes(tous, syllabe);
    ASSERT_EQ(t.size(), 1u) << syllabe;
    // Its baseline a text's height (a third of the staff) under them.
    EXPECT_GT(t[0].v, std::max(ligne, dessous[0].v) + (bas - haut) / 3) << syllabe;
  }
}

// The words written apart ('W:', verses after the tune) are printed under
// the music: under the last system's staff, its sung words and its dynamics,
// a line each in the order written, all starting at one margin, a blank
// words line leaving more room between two verses.
TEST(PagesABC, WordsWrittenApartArePrintedUnderTheTune) {
  const struct Cas {
    const char* nom;
    const char* musique;
    std::vector<const char*> dessus;  // drawn texts the words stand under
  } cas[] = {
      {"one system", "GABc d2B2|c2A2 G4|]\n", {}},
      // Sung words go under the music line right before them.
      {"two systems, sung words", "GABc d2B2|\nw:kaze yu-ki tsu\nc2A2 G4|]\nw:ki ho-shi\n", {"kaze", "tsu", "shi"}},
      {"a dynamic under the staff", "GABc d2B2|c2A2 !f!G4|]\n", {}},
      {"systems left to the layout",
       "I:linebreak <none>\nGABc dedB|dedB dedB|c2ec B2dB|c2A2 A4|GABc dedB|dedB dedB|c2ec B2dB|c2A2 A4|\n"
       "GABc dedB|dedB dedB|c2ec B2dB|c2A2 A4|GABc dedB|dedB dedB|c2ec B2dB|c2A2 A4|]\n",
       {}},
      {"after a tune of two lines in the middle", "GABc d2B2|\nW:She rises off her nest\nc2A2 G4|]\n", {}},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    const std::string abc = std::string(kEntete) + c.musique +
                            "W:The lark in the morning\nW:Goes home in the evening\nW:\nW:Oh Roger the ploughboy\n";
    const std::vector<std::string> ops = PremierePage(abc);
    const std::vector<TexteEnregistre> tous = TextesEnregistres(ops);
    int haut = 0, bas = 0;
    LignesPortee(ops, &haut, &bas);
    ASSERT_LT(haut, bas);
    // The lowest long horizontal line drawn: the last staff's bottom line.
    int fond = bas;
    for (const auto& l : LignesEnregistrees(ops))
      if (l[1] == l[3] && std::abs(l[2] - l[0]) > 200) fond = std::max(fond, l[1]);
    for (const char* mots : c.dessus) {
      const auto t = Textes(tous, mots);
      ASSERT_FALSE(t.empty()) << mots;
      fond = std::max(fond, t.back().v);
    }
    std::vector<TexteEnregistre> lignes;
    for (const char* mots : {"The lark in", "Goes home", "Oh Roger"}) {
      const auto t = Textes(tous, mots);
      ASSERT_EQ(t.size(), 1u) << mots;
      lignes.push_back(t[0]);
    }
    // Words written between the music lines come first, under the music too.
    if (std::strstr(c.musique, "She rises")) {
      const auto t = Textes(tous, "She rises");
      ASSERT_EQ(t.size(), 1u);
      EXPECT_LT(t[0].v, lignes[0].v);
      EXPECT_GT(t[0].v, fond + (bas - haut) / 3);
      EXPECT_EQ(t[0].h, lignes[0].h);
    }
    const int pas = lignes[1].v - lignes[0].v;
    EXPECT_GT(lignes[0].v, fond + (bas - haut) / 3);
    EXPECT_GT(pas, (bas - haut) / 3);
    // The blank line between the verses: a line more.
    EXPECT_GT(lignes[2].v - lignes[1].v, pas * 3 / 2);
    for (size_t i = 1; i < lignes.size(); i++) EXPECT_EQ(lignes[i].h, lignes[0].h) << lignes[i].texte;
  }
}

// A ballad's many verses written apart do not shrink its music: the tune
// keeps the scale and the systems it has without them.
TEST(PagesABC, ManyVersesWrittenApartKeepTheTunesSize) {
  const std::string tune = std::string(kEntete) + "GABc dedB|dedB dedB|\nc2ec B2dB|c2A2 A4|]\n";
  const PageABC nu = Lay(tune);
  for (int lignes : {8, 80}) {
    SCOPED_TRACE(lignes);
    std::string mots;
    for (int i = 1; i <= lignes; i++) mots += "W:Verse line number " + std::to_string(i) + " of the ballad\n";
    const PageABC p = Lay(tune + mots);
    EXPECT_FLOAT_EQ(p.echelle, nu.echelle);
    EXPECT_EQ(p.barsPerSystem, nu.barsPerSystem);
  }
}

// Words and chord names over a tuplet whose stems go up stand over its
// bracket and number, not through them. (Quarters: a tuplet under a beam
// of its own shows its number alone.)
TEST(PagesABC, WordsOverATupletClearItsBracket) {
  const struct Cas {
    const char* musique;
    const char* mots;
  } cas[] = {
      {"\"^rit.\"(3F2E2D2|", "rit."},
      {"\"^Slowly\"(3D2E2F2|", "Slowly"},
      {"\"D\"(3D2E2F2|", "D"},
      {"D2 \"G7\"(3:2:2G2F|", "G7"},
      {"\"^nested\"(7:8:8(3A/A/A/ A/A/A/A/A/|", "nested"},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.musique);
    const std::vector<std::string> ops =
        PremierePage(std::string("X:1\nT:Tuplet\nM:2/4\nL:1/8\nK:D\n") + c.musique + "]\n");
    int haut = 0, bas = 0;
    LignesPortee(ops, &haut, &bas);
    ASSERT_LT(haut, bas);
    // The bracket: the strokes over the staff that are not stems.
    int crochet = haut;
    for (const auto& l : LignesEnregistrees(ops))
      if (l[0] != l[2] && std::max(l[1], l[3]) < haut) crochet = std::min({crochet, l[1], l[3]});
    ASSERT_LT(crochet, haut - (bas - haut) / 8);
    const auto t = Textes(TextesEnregistres(ops), c.mots);
    ASSERT_EQ(t.size(), 1u);
    // Its baseline over the number, which stands half a space over the bracket.
    EXPECT_LT(t[0].v, crochet - (bas - haut) / 8);
  }
}

// A rest of several bars ('Z4') is one bar with its count over it, as the
// tune writes it, not that many bars of whole rest; 'X4' is the same bar
// left blank. A rest in one voice beside another voice's notes keeps its
// bars (those notes are drawn), and a damaged count stays a bounded one.
TEST(PagesABC, RestsOfSeveralBarsShowAsOneNumberedBar) {
  const struct Cas {
    const char* nom;
    std::string musique;
    std::vector<uint32_t> groupes;     // the first bars' states
    std::vector<std::string> nombres;  // the counts drawn, in order
  } cas[] = {
      {"Z4 between bars of notes", "C D E F | Z4 | G A B c |]", {0, 2, 1, 1, 1, 0}, {"4"}},
      {"Z2, then whole-bar rests of their own", "C D E F | Z2 | z4 | Z | c4 |]", {0, 2, 1, 0, 0, 0}, {"2"}},
      {"two rests side by side stay two", "C D E F | Z2 | Z3 | c4 |]", {0, 2, 1, 2, 1, 1, 0}, {"2", "3"}},
      {"Z alone is one bar", "C D E F | Z | c4 |]", {0, 0, 0}, {}},
      {"X3 is one blank bar", "C D E F | X3 | c4 |]", {0, 2, 1, 1, 0}, {}},
      {"both voices rest", "V:1\nC D E F | Z3 | c4 |]\nV:2\nC4 | Z3 | C4 |]", {0, 2, 1, 1, 0}, {"3", "3"}},
      {"the other voice plays", "V:1\nC D E F | Z3 | c4 |]\nV:2\nC4 | C4 | D4 | E4 | C4 |]", {0, 0, 0, 0, 0}, {}},
      {"a count past any score", "C D E F | Z999999 | c4 |]", {0, 2, 1, 1}, {"1000"}},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    // Common time: the meter draws no digits.
    const std::string abc = "X:1\nT:Rests\nM:C\nL:1/4\nK:C\n" + c.musique + "\n";
    const PageABC p = Lay(abc);
    ASSERT_GE(p.groupes.size(), c.groupes.size());
    EXPECT_EQ(std::vector<uint32_t>(p.groupes.begin(), p.groupes.begin() + long(c.groupes.size())), c.groupes);
    EXPECT_LE(p.groupes.size(), 1010u);
    const std::vector<TexteEnregistre> tous = TextesEnregistres(PremierePage(abc));
    std::vector<std::string> nombres;
    for (const TexteEnregistre& t : tous)
      if (!t.texte.empty() && t.texte.find_first_not_of("0123456789") == std::string::npos) nombres.push_back(t.texte);
    EXPECT_EQ(nombres, c.nombres);
  }
}

// Verses under a system stand clear of the next one: the ending bracket and
// the ledger lines of high notes over the next system stay under the words
// of the last verse, however many verses the system carries.
TEST(PagesABC, VersesUnderASystemKeepClearOfTheNextSystem) {
  for (const int couplets : {1, 2, 3}) {
    SCOPED_TRACE(std::to_string(couplets) + " verses");
    std::string abc = "X:1\nT:Verses\nM:4/4\nL:1/4\nK:C\nE F G A|B c d e|\n";
    const char* const syllabes[] = {"la", "lo", "lu"};
    for (int c = 0; c < couplets; c++) {
      abc += "w:";
      for (int n = 0; n < 8; n++) abc += std::string(" ") + syllabes[c];
      abc += "\n";
    }
    abc += "|:c' d' e' f'|1 g' a' b' c''|\n";
    const std::vector<std::string> ops = PremierePage(abc);
    int haut = 0, bas = 0;
    LignesPortee(ops, &haut, &bas);
    ASSERT_LT(haut, bas);
    int mots = 0;
    for (const TexteEnregistre& t : Textes(TextesEnregistres(ops), syllabes[couplets - 1])) mots = std::max(mots, t.v);
    ASSERT_GT(mots, bas);
    // The next system's top staff line: the first long line under the words.
    int suivante = INT32_MAX;
    for (const auto& l : LignesEnregistrees(ops))
      if (l[1] == l[3] && std::abs(l[2] - l[0]) > 200 && l[1] > mots) suivante = std::min(suivante, l[1]);
    ASSERT_NE(suivante, INT32_MAX);
    // Every line between the two systems (the bracket, the ledger lines)
    // stands a half space under the words' baseline and their descent.
    const int demiInterligne = (bas - haut) / 8;
    for (const auto& l : LignesEnregistrees(ops)) {
      const int y = std::min(l[1], l[3]);
      if (y > bas + demiInterligne && y < suivante) {
        EXPECT_GT(y, mots + 2 * demiInterligne) << "line at " << y << ", words at " << mots;
      }
    }
  }
}

// A breath mark stands over the staff after its note, whichever way the stem
// goes (over the stem's tip when it rises past the staff); a mark over a
// chord of whole notes (no stem to clear) stands a space or so over the
// staff, not far above it.
TEST(PagesABC, BreathMarksAndMarksOverWholeNoteChordsStandJustOverTheStaff) {
  const struct {
    const char* musique;
    const char* glyphe;
    bool apres;      // right of the first head, left of the next
    int espacesMax;  // how far over the top line at most, in staff spaces
  } cas[] = {
      {"!breath!C2 D2|", ",", true, 2},   {"!breath!c2 d2|", ",", true, 2},    {"!breath!G2 A2|", ",", true, 3},
      {"!breath![CGc]4|", ",", false, 2}, {"!fermata![CGc]4|", "U", false, 2}, {"!fermata![EGce]4|", "U", false, 2},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.musique);
    const std::vector<std::string> ops = PremierePage(std::string("X:1\nT:B\nM:4/4\nL:1/4\nK:C\n") + c.musique + "\n");
    int haut = 0, bas = 0;
    LignesPortee(ops, &haut, &bas);
    ASSERT_LT(haut, bas);
    const int espace = (bas - haut) / 4;
    std::vector<int> tetes;
    int h = 0, v = 0;
    bool vue = false;
    for (const TexteEnregistre& t : TextesEnregistres(ops)) {
      if (t.texte == "\\xFA") tetes.push_back(t.h);
      if (t.texte == c.glyphe) {
        h = t.h;
        v = t.v;
        vue = true;
      }
    }
    ASSERT_TRUE(vue);
    EXPECT_LT(v, haut);
    EXPECT_GT(v, haut - c.espacesMax * espace);
    if (c.apres) {
      ASSERT_EQ(tetes.size(), 2u);
      EXPECT_GT(h, tetes[0]);
      EXPECT_LT(h, tetes[1]);
    }
  }
}

// An arpeggio is a wavy line left of its chord, from its lowest head to its
// highest.
TEST(PagesABC, AnArpeggioIsAWavyLineLeftOfItsChord) {
  for (const char* accord : {"[CEGc]4", "[G,CEG]4", "[egc'e']4"}) {
    SCOPED_TRACE(accord);
    const std::vector<std::string> ops =
        PremierePage(std::string("X:1\nT:A\nM:4/4\nL:1/4\nK:C\n!arpeggio!") + accord + "|\n");
    int haut = 0, bas = 0;
    LignesPortee(ops, &haut, &bas);
    const int espace = (bas - haut) / 4;
    std::vector<int> hTetes, vTetes, hVague, vVague;
    for (const TexteEnregistre& t : TextesEnregistres(ops)) {
      if (t.texte == "w") {
        hTetes.push_back(t.h);
        vTetes.push_back(t.v);
      } else if (t.texte == "g") {
        hVague.push_back(t.h);
        vVague.push_back(t.v);
      }
    }
    ASSERT_EQ(hTetes.size(), 4u);
    ASSERT_GE(hVague.size(), 2u);
    EXPECT_LT(*std::max_element(hVague.begin(), hVague.end()), *std::min_element(hTetes.begin(), hTetes.end()));
    EXPECT_LE(*std::min_element(vVague.begin(), vVague.end()),
              *std::min_element(vTetes.begin(), vTetes.end()) + espace);
    EXPECT_GE(*std::max_element(vVague.begin(), vVague.end()),
              *std::max_element(vTetes.begin(), vTetes.end()) - espace);
  }
}

// A jump's words ("Fine", "D.C.") stand over the note they are written
// before: on a system's last note over that system's end, on the next
// system's first note over that system's start; a coda on the tune's last
// note opens no empty bar.
TEST(PagesABC, WordsAtASystemsEndAndASignOnTheLastNote) {
  const struct {
    const char* musique;
    const char* mots;
    bool systemeSuivant;  // over the second system's first note
  } cas[] = {
      {"C D E F|G A B !D.C.!c|\nC D E F|G A B c|]\n", "D.C.", false},
      {"C D E F|G A B c|\n!fine!C D E F|G A B c|]\n", "Fine", true},
      {"C D E F|G A B !D.S.!c|\nC D E F|G A B c|]\n", "D.S.", false},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.musique);
    const std::string abc = std::string("X:1\nT:Signs\nM:4/4\nL:1/4\nK:G\n") + c.musique;
    const std::vector<std::string> ops = PremierePage(abc);
    int haut = 0, bas = 0;
    LignesPortee(ops, &haut, &bas);
    ASSERT_LT(haut, bas);
    // The staff's ends: the first staff line's.
    int gauche = INT32_MAX, droite = 0;
    for (const auto& l : LignesEnregistrees(ops))
      if (l[1] == l[3] && std::abs(l[1] - haut) <= 2) {
        droite = std::max({droite, l[0], l[2]});
        gauche = std::min({gauche, l[0], l[2]});
      }
    const int portee = bas - haut;
    const auto t = Textes(TextesEnregistres(ops), c.mots);
    ASSERT_EQ(t.size(), 1u);
    if (c.systemeSuivant) {
      // Over the second system, after its clef and key, by its first note.
      EXPECT_GT(t[0].v, bas);
      EXPECT_GT(t[0].h, gauche + portee);
      EXPECT_LT(t[0].h, gauche + portee * 4);
    } else {
      EXPECT_LT(t[0].v, haut);
      EXPECT_GT(t[0].v, haut - portee);
      EXPECT_GT(t[0].h, droite - portee * 4);
      EXPECT_LT(t[0].h, droite);
    }
  }
  const PageABC page = Lay("X:1\nT:Signs\nM:4/4\nL:1/4\nK:G\nC D E F|G A B !coda!c|]\n");
  int mesures = 0;
  for (int n : page.barsPerSystem) mesures += n;
  EXPECT_EQ(mesures, 2);
}

// A clef that changes where a music line starts is announced at the end of
// the line before: the new clef stands at the first system's right end,
// after its last note, as well as at the next system's start.
TEST(PagesABC, AClefChangingAtALinesStartIsAnnouncedAtTheEndOfTheLineBefore) {
  const struct {
    const char* musique;
    bool annonce;
  } cas[] = {
      {"C D E F|C D E F|\nK:bass\nC, D, E, F,|C, D, E, F,|\n", true},
      {"C D E F|C D E F|\n[K:bass] C, D, E, F,|C, D, E, F,|\n", true},
      {"C D E F|C D E F|\nV:1 clef=bass\nC, D, E, F,|C, D, E, F,|\n", true},
      {"C D E F|C D E F|\nK:G clef=bass\nG, A, B, C|C, D, E, F,|\n", true},
      {"C D E F|C D E F|\nK:treble\nC D E F|C D E F|\n", false},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.musique);
    const std::vector<std::string> ops = PremierePage(std::string("X:1\nT:C\nM:4/4\nL:1/4\nK:C\n") + c.musique);
    int haut = 0, bas = 0;
    LignesPortee(ops, &haut, &bas);
    ASSERT_LT(haut, bas);
    // The first system's last quarter head, and the clefs drawn within its height.
    int derniereTete = 0;
    std::vector<int> cles;
    for (const TexteEnregistre& t : TextesEnregistres(ops)) {
      if (t.v < haut - 40 || t.v > bas + 40) continue;
      if (t.texte == "\\xCF") derniereTete = std::max(derniereTete, t.h);
      if (t.texte == "?" || t.texte == "&") cles.push_back(t.h);
    }
    EXPECT_EQ(std::count_if(cles.begin(), cles.end(), [&](int h) { return h > derniereTete; }), c.annonce ? 1 : 0);
  }
}

// Words written beside a note ("<words" before it, ">words" after it) stand
// at its head's height: the notes around them move apart to keep the words
// clear of their heads.
TEST(PagesABC, WordsBesideANoteKeepClearOfTheHeadsAround) {
  struct Cas {
    const char* musique;
    const char* mots;
    int note;  // the note they are written at, from 0
    bool avant;
  };
  const Cas cas[] = {
      {"c d \"<left\"e f g a b c'|", "left", 2, true},
      {"c d e f \">right\"g a b c'|", "right", 4, false},
      {"C D \"<(\"\">)\"E F G A B c|", "(", 2, true},
      {"C D \"<(\"\">)\"E F G A B c|", ")", 2, false},
      {"c2 \"<before the note\"e2 \">after the note\"g2 c'2|", "before the note", 1, true},
      {"c2 \"<before the note\"e2 \">after the note\"g2 c'2|", "after the note", 2, false},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.musique);
    const std::vector<std::string> ops = PremierePage(std::string("X:1\nT:T\nM:4/4\nL:1/8\nK:C\n") + c.musique + "\n");
    int haut = 0, bas = 0;
    LignesPortee(ops, &haut, &bas);
    ASSERT_LT(haut, bas);
    // A black head is a staff space and a quarter wide at most.
    const int tete = (bas - haut) * 5 / 16;
    std::vector<int> tetes;
    // The words' font and size: the last ones set before them.
    int police = 0, taille = 0;
    for (size_t k = 0, f = 0, z = 0; k < ops.size(); k++) {
      int v = 0;
      if (std::sscanf(ops[k].c_str(), "TxFont %d", &v) == 1) f = size_t(v);
      if (std::sscanf(ops[k].c_str(), "TxSize %d", &v) == 1) z = size_t(v);
      if (ops[k].find(std::string("\"") + c.mots + "\"") != std::string::npos) {
        police = int(f);
        taille = int(z);
      }
    }
    for (const TexteEnregistre& t : TextesEnregistres(ops))
      if (t.texte == "\\xCF" || t.texte == "\\xCE") tetes.push_back(t.h);
    std::sort(tetes.begin(), tetes.end());
    const auto mots = Textes(TextesEnregistres(ops), c.mots);
    ASSERT_EQ(mots.size(), 1u);
    ASSERT_GT(int(tetes.size()), c.note + 1);
    ASSERT_GT(taille, 0);
    const int debut = mots[0].h, fin = debut + LargeurMots(police, taille, c.mots);
    const int gauche = tetes[size_t(c.avant ? c.note - 1 : c.note)] + tete;
    const int droite = tetes[size_t(c.avant ? c.note : c.note + 1)];
    EXPECT_GE(debut, gauche);
    EXPECT_LE(fin, droite);
  }
}

namespace {

// The black heads' left edges and the tuplet digits drawn (each as its
// digit), left to right.
struct Tuplets {
  std::vector<int> tetes;
  std::vector<TexteEnregistre> chiffres;
};

Tuplets LitTuplets(const std::vector<std::string>& ops) {
  Tuplets r;
  for (TexteEnregistre t : TextesEnregistres(ops)) {
    if (t.texte == "\\xCF") r.tetes.push_back(t.h);
    for (int d = 0; d < 10; d++) {
      char glyphe[8];
      std::snprintf(glyphe, sizeof glyphe, "\\x%02X", unsigned(ChiffreTuplet[d]));
      if (t.texte != glyphe) continue;
      t.texte = std::string(1, char('0' + d));
      r.chiffres.push_back(t);
    }
  }
  std::sort(r.tetes.begin(), r.tetes.end());
  std::sort(r.chiffres.begin(), r.chiffres.end(), [](const auto& a, const auto& b) { return a.h < b.h; });
  return r;
}

}  // namespace

// A tuplet's number stands once over its notes, between the first and the
// last, whether they are beamed together, flagged apart or in beamed groups
// written apart; two tuplets under one beam show a number each. Before,
// "(3c B A" drew a 3 over every note and "(3cde(3fga" one 3 over the six.
TEST(PagesABC, ATupletsNumberStandsOnceOverItsNotes) {
  const struct Cas {
    const char* musique;
    std::vector<std::pair<int, int>> tuplets;  // each number's first and last note, from 0
  } cas[] = {
      {"(3c B A G2 z2|", {{0, 2}}},         {"(3cBA G2 z2|", {{0, 2}}},
      {"(3c2 B2 A2 z2|", {{0, 2}}},         {"(3cB A2 G2 z2|", {{0, 2}}},
      {"(3cBA(3GFE z4|", {{0, 2}, {3, 5}}}, {"(3c B A (3G F E z4|", {{0, 2}, {3, 5}}},
      {"(6c/B/A/ G/F/E/ z6|", {{0, 5}}},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.musique);
    const Tuplets t = LitTuplets(PremierePage(std::string("X:1\nT:T\nM:4/4\nL:1/8\nK:C\n") + c.musique + "]\n"));
    ASSERT_EQ(t.chiffres.size(), c.tuplets.size());
    for (size_t k = 0; k < c.tuplets.size(); k++) {
      const auto [a, b] = c.tuplets[k];
      ASSERT_GT(int(t.tetes.size()), b);
      EXPECT_GE(t.chiffres[k].h, t.tetes[size_t(a)]) << "tuplet " << k;
      EXPECT_LE(t.chiffres[k].h, t.tetes[size_t(b)]) << "tuplet " << k;
    }
  }
}

// A tuplet nested in another shows its own ratio over its own notes, and the
// one around it its ratio once over all its notes, in the display the tune
// asks for ("I:tuplets 2 0 2": brackets and ratios; "1 0 0": numbers alone).
// Before, the enclosing 7 stood again over the nested three and its "7:8"
// over the five after, and numbers alone split it so too.
TEST(PagesABC, ANestedTupletAndTheOneAroundItShowTheirOwnRatios) {
  const struct Cas {
    const char* reglage;
    const char* chiffres;  // the digits drawn, in order
  } cas[] = {
      {"2 0 2", "2378"},
      {"1 0 0", "37"},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.reglage);
    const Tuplets t = LitTuplets(PremierePage(std::string("X:1\nT:T\nM:2/4\nL:1/8\nK:C\n[I:tuplets ") + c.reglage +
                                              "](7:8:8(3A/A/A/ A/A/A/A/A/|]\n"));
    ASSERT_EQ(t.tetes.size(), 8u);
    std::string chiffres;
    for (const TexteEnregistre& d : t.chiffres) chiffres += d.texte;
    std::sort(chiffres.begin(), chiffres.end());
    EXPECT_EQ(chiffres, c.chiffres) << "each ratio once";
    for (const TexteEnregistre& d : t.chiffres) {
      if (d.texte == "3" || d.texte == "2") {
        // Over the nested three.
        EXPECT_GE(d.h, t.tetes[0]);
        EXPECT_LE(d.h, t.tetes[2]);
      } else {
        // Over the middle of the eight.
        EXPECT_GE(d.h, t.tetes[2]);
        EXPECT_LE(d.h, t.tetes[6]);
      }
    }
  }
}

// An annotation placed with "@x,y" stands where it says from its note's head
// (points right and up, a staff space being 6): under the staff for a y far
// below, right of the head for an x to the right, left of it for one to the
// left. Before, it stood over the staff at the note whatever it said.
TEST(PagesABC, AnAnnotationPlacedByItsOffsetsStandsThere) {
  const struct Cas {
    const char* musique;
    const char* mots;
    int cote;    // -1 under the staff, 1 over it
    int decale;  // -1 left of the head, 1 right of it by two spaces or more
  } cas[] = {
      {"c d \"@20,-50anywhere\"g a|", "anywhere", -1, 1},
      {"c d \"@-30,40over\"e a|", "over", 1, -1},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.musique);
    const std::vector<std::string> ops = PremierePage(std::string("X:1\nT:T\nM:4/4\nL:1/4\nK:C\n") + c.musique + "]\n");
    int haut = 0, bas = 0;
    LignesPortee(ops, &haut, &bas);
    ASSERT_LT(haut, bas);
    const int espace = (bas - haut) / 4;
    const Tuplets notes = LitTuplets(ops);
    ASSERT_EQ(notes.tetes.size(), 4u);
    const auto mots = Textes(TextesEnregistres(ops), c.mots);
    ASSERT_EQ(mots.size(), 1u);
    if (c.cote < 0) EXPECT_GT(mots[0].v, bas + espace);
    else EXPECT_LT(mots[0].v, haut - espace);
    const int tete = notes.tetes[2];
    if (c.decale > 0) EXPECT_GE(mots[0].h, tete + 2 * espace);
    else EXPECT_LE(mots[0].h, tete - 2 * espace);
  }
}

// An annotation on a bar's first note written with an accidental is drawn
// at that note, over or under the staff as it says, before the next bar's.
// Before, its span of time, read inside the note's column past the
// accidental's room, ended where it began and it was drawn nowhere.
TEST(PagesABC, AnAnnotationOnABarsFirstAccidentalIsDrawn) {
  const struct Cas {
    const char* musique;
    bool dessus;
  } cas[] = {
      {"\"^Pure\"[C_EG]4 | \"^Next\"[CEG]4|", true},
      {"\"^Pure\"_E4 | \"^Next\"E4|", true},
      {"\"_Pure\"^F2 G2 | \"_Next\"F2 G2|", false},
      {"C4 | \"^Pure\"=B,4 | \"^Next\"B,4|", true},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.musique);
    const std::vector<std::string> ops = PremierePage(std::string("X:1\nT:T\nM:4/4\nL:1/4\nK:F\n") + c.musique + "]\n");
    int haut = 0, bas = 0;
    LignesPortee(ops, &haut, &bas);
    ASSERT_LT(haut, bas);
    const auto tous = TextesEnregistres(ops);
    const auto pure = Textes(tous, "Pure"), suite = Textes(tous, "Next");
    ASSERT_EQ(pure.size(), 1u);
    ASSERT_EQ(suite.size(), 1u);
    if (c.dessus) EXPECT_LT(pure[0].v, haut);
    else EXPECT_GT(pure[0].v, bas);
    EXPECT_LT(pure[0].h, suite[0].h);
  }
}

// A bar of one note after a repeat's end or a final bar line keeps its chord
// name and its words. Before, the bar's time, read from past the sign at its
// line, lay within that one note's column: its cells had no width and were
// drawn nowhere.
TEST(PagesABC, TheCellsOfABarOfOneNoteAfterARepeatAreDrawn) {
  const struct Cas {
    const char* musique;
    const char* mots;
  } cas[] = {
      {"\"Am\"A3 A2 A:|\n\"G7\"B | \"C\"c2c cdc |]\n", "G7"},
      {"\"Am\"A3 A2 A|]\n\"G7\"B | \"C\"c2c cdc |]\n", "G7"},
      {"\"Am\"A3 A2 A:|\"G7\"B2 | \"C\"c2c cdc |]\n", "G7"},
      {"A3 A2 A:|B | c2c cdc |]\nw: one two three four five six seven eight\n", "four"},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.musique);
    const std::vector<std::string> ops = PremierePage(std::string("X:1\nT:T\nM:6/8\nL:1/8\nK:Am\n") + c.musique);
    EXPECT_EQ(Textes(TextesEnregistres(ops), c.mots).size(), 1u);
  }
}

// A title wider than the page breaks between its words and stays on the
// page, each line inside the staves' width; the composer's name and the
// notes under it go down as far. Before, it ran on one line past the page's
// right edge.
TEST(PagesABC, ATitleWiderThanThePageBreaksOntoLinesThatStayOnIt) {
  const std::vector<std::string> ops = PremierePage(
      "X:1\nT:A title of many words that runs far wider than the paper it is printed on\nC:Someone\n"
      "M:4/4\nL:1/4\nK:C\nCDEF|GABc|CDEF|GABc|\nCDEF|GABc|]\n");
  // The staff's extent: its longest line.
  int gauche = 0, droite = 0;
  for (const auto& l : LignesEnregistrees(ops))
    if (l[1] == l[3] && std::abs(l[2] - l[0]) > droite - gauche) {
      gauche = std::min(l[0], l[2]);
      droite = std::max(l[0], l[2]);
    }
  ASSERT_GT(droite - gauche, 200);
  int police = 0, taille = 0;
  for (size_t k = 0, f = 0, z = 0; k < ops.size(); k++) {
    int v = 0;
    if (std::sscanf(ops[k].c_str(), "TxFont %d", &v) == 1) f = size_t(v);
    if (std::sscanf(ops[k].c_str(), "TxSize %d", &v) == 1) z = size_t(v);
    if (ops[k].find("title") != std::string::npos || ops[k].find("paper") != std::string::npos) {
      police = int(f);
      taille = int(z);
    }
  }
  ASSERT_GT(taille, 0);
  const std::vector<TexteEnregistre> tous = TextesEnregistres(ops);
  // The title's lines: the texts drawn from its first word to its last.
  std::vector<TexteEnregistre> lignes;
  std::string lu;
  int bas = 0;
  for (const TexteEnregistre& t : tous) {
    if (lu.empty() && t.texte.find("A title") == std::string::npos) continue;
    lignes.push_back(t);
    lu += t.texte;
    bas = std::max(bas, t.v);
    EXPECT_GE(t.h, gauche) << t.texte;
    EXPECT_LE(t.h + LargeurMots(police, taille, t.texte.c_str()), droite) << t.texte;
    if (lu.find("printed on") != std::string::npos) break;
  }
  EXPECT_NE(lu.find("printed on"), std::string::npos) << lu;
  // Two lines at least, one under the other.
  ASSERT_GE(lignes.size(), 2u);
  EXPECT_GT(lignes.back().v, lignes.front().v);
  const auto compositeur = Textes(tous, "Someone");
  ASSERT_EQ(compositeur.size(), 1u);
  EXPECT_GT(compositeur[0].v, bas);
  int haut = 0, basPortee = 0;
  LignesPortee(ops, &haut, &basPortee);
  EXPECT_GT(haut, compositeur[0].v);
}

// Words beside a note stand among the staff's lines and the notes' signs and
// wipe none of them: after the page's own background nothing is erased (the
// box of "(" before a flat took the flat's stem and the lines it crossed).
TEST(PagesABC, WordsBesideANoteEraseNothingUnderThem) {
  const char* const cas[] = {
      "c d \"<(\"\">)\"_B e f g a b|]\n",
      "c d \"<left\"^e f \"<left\"=f \"<Ab\"_a \">N\"^^c z|]\n",
      "C \"@-12,0x\"^F \"@10,4y\"_E G|]\n",
  };
  for (const char* musique : cas) {
    SCOPED_TRACE(musique);
    const std::vector<std::string> ops = PremierePage(std::string("X:1\nT:T\nM:4/4\nL:1/8\nK:C\n") + musique);
    int effacements = 0;
    for (const std::string& op : ops) effacements += op.rfind("EraseRect", 0) == 0 ? 1 : 0;
    EXPECT_EQ(effacements, 1);
  }
}

// Words written left of a note stand next to its head when nothing else is
// there, and left of the accidental when it has one. They kept an
// accidental's room before every note, over two spaces from a bare head.
TEST(PagesABC, WordsLeftOfANoteStandNextToItsHeadOrItsAccidental) {
  const struct Cas {
    const char* musique;
    const char* signe;  // the accidental's glyph, null for none
  } cas[] = {
      {"c d \"<left\"e f|]\n", nullptr},
      {"c d \"<left\"^e f|]\n", "#"},
      {"c d \"<left\"_e f|]\n", "b"},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.musique);
    const std::vector<std::string> ops = PremierePage(std::string("X:1\nT:T\nM:4/4\nL:1/4\nK:C\n") + c.musique);
    int haut = 0, bas = 0;
    LignesPortee(ops, &haut, &bas);
    ASSERT_LT(haut, bas);
    const int espace = (bas - haut) / 4;
    int police = 0, taille = 0;
    for (size_t k = 0, f = 0, z = 0; k < ops.size(); k++) {
      int v = 0;
      if (std::sscanf(ops[k].c_str(), "TxFont %d", &v) == 1) f = size_t(v);
      if (std::sscanf(ops[k].c_str(), "TxSize %d", &v) == 1) z = size_t(v);
      if (ops[k].find("\"left\"") != std::string::npos) {
        police = int(f);
        taille = int(z);
      }
    }
    ASSERT_GT(taille, 0);
    const std::vector<TexteEnregistre> tous = TextesEnregistres(ops);
    std::vector<int> tetes;
    for (const TexteEnregistre& t : tous)
      if (t.texte == "\\xCF") tetes.push_back(t.h);
    std::sort(tetes.begin(), tetes.end());
    ASSERT_EQ(tetes.size(), 4u);
    const auto mots = Textes(tous, "left");
    ASSERT_EQ(mots.size(), 1u);
    const int fin = mots[0].h + LargeurMots(police, taille, "left");
    // Left of what stands before the third note: its accidental, else its head.
    int avant = tetes[2];
    if (c.signe) {
      const auto signes = Textes(tous, c.signe);
      ASSERT_FALSE(signes.empty());
      avant = signes[0].h;
      for (const TexteEnregistre& t : signes)
        if (t.texte == c.signe && std::abs(t.h - tetes[2]) < std::abs(avant - tetes[2])) avant = t.h;
      EXPECT_LT(avant, tetes[2]);
    }
    EXPECT_LE(fin, avant);
    // Next to a bare head; an accidental keeps room for the widest.
    EXPECT_GT(fin, avant - (c.signe ? 2 * espace : espace * 3 / 2));
  }
}

// The pipes' key ("K:Hp") is printed as pipe music prints it: the sharps of F
// and C, then a natural on G at the space over the staff; the G notes stay G.
TEST(PagesABC, ThePipesKeyShowsItsSharpsThenANaturalOnG) {
  std::string abc;
  ASSERT_TRUE(ReadDataFile("pages/probes/pipes_key_natural_g.abc", &abc));
  const std::vector<std::string> ops = PremierePage(abc);
  const std::vector<int> lignes = LignesDePortees(LignesEnregistrees(ops), 2);
  ASSERT_GE(lignes.size(), 5u);
  const int haut = lignes[0], bas = lignes[4], interligne = (bas - haut) / 4;
  // The signs of the first system's key, left to right, before its meter.
  std::vector<TexteEnregistre> signes;
  int meter = 1 << 30;
  for (const TexteEnregistre& t : TextesEnregistres(ops)) {
    if (t.v < haut - 3 * interligne || t.v > bas + 3 * interligne) continue;
    if (t.texte == "4") meter = std::min(meter, t.h);
    if (t.texte == "#" || t.texte == "n") signes.push_back(t);
  }
  std::vector<std::string> ordre;
  for (const TexteEnregistre& t : signes)
    if (t.h < meter) ordre.push_back(t.texte);
  EXPECT_EQ(ordre, (std::vector<std::string>{"#", "#", "n"}));
  // The natural one step over the F sharp (on the top line): at G.
  ASSERT_EQ(signes.size() >= 3 && signes[2].h < meter, true);
  EXPECT_NEAR(signes[2].v, signes[0].v - interligne / 2, 1);
  EXPECT_NEAR(signes[0].v, haut, interligne / 2);
}

// "%%barnumbers N" and "%%measurenb N" number the bars over the staff: every
// Nth bar, or each system's first bar but the tune's for 0; none for -1 or
// without the directive.
TEST(PagesABC, BarNumbersStandWhereTheDirectiveAsks) {
  std::string reel;
  ASSERT_TRUE(ReadDataFile("pages/probes/bar_numbers_every_third.abc", &reel));
  const std::string air =
      "X:1\nT:Air\nM:C\nL:1/4\n%s\nK:F\nA c f e|d c B d|g f e d|c4|\nA c f e|d c B G|E F G E|F4|]\n";
  auto avec = [&](const char* directive) {
    std::string t = air;
    t.replace(t.find("%s"), 2, directive);
    return t;
  };
  const struct {
    const char* nom;
    std::string abc;
    std::vector<std::string> nombres;
  } cas[] = {
      {"every third bar", reel, {"3", "6", "9", "12", "15"}},
      {"every bar", "X:1\nT:Air\nM:C\nL:1/4\n%%barnumbers 1\nK:F\nA c f e|d c B d|g f e d|c4|]\n", {"2", "3", "4"}},
      {"every bar on two systems", avec("%%barnumbers 1"), {"2", "3", "4", "5", "6", "7", "8"}},
      // The pickup is bar 0; a part's short last bar and the next part's
      // pickup make one bar.
      {"after pickups",
       "X:1\nT:Air\nM:C\nL:1/4\n%%barnumbers 1\nK:G\nD|G2 A2|B2 c2|d3:|d|e2 d2|c4|]\n",
       {"2", "3", "4", "5"}},
      {"at each system's start", avec("%%measurenb 0"), {"5"}},
      {"as an instruction field", avec("I:measurenb 0"), {"5"}},
      // A line that opens with a part's pickup, completing the bar before
      // it: the number of that bar.
      {"a line opening with a pickup",
       "X:1\nT:Reel\nM:C\nL:1/4\n%%measurenb 0\nK:G\nD|G2 A2|B2 c2|d3:|\nd|e2 d2|c2 B2|A3|]\n",
       {"3"}},
      {"none", avec("%%barnumbers -1"), {}},
      {"without the directive", avec("% no numbers"), {}},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    const std::vector<std::string> ops = PremierePage(c.abc);
    const std::vector<int> lignes = LignesDePortees(LignesEnregistrees(ops), 2);
    ASSERT_GE(lignes.size(), 5u);
    // Where each staff's top line ends: the system's closing line.
    const int espace = lignes[1] - lignes[0];
    std::map<int, int> finLigne;
    for (const auto& l : LignesEnregistrees(ops))
      if (l[1] == l[3]) finLigne[l[1]] = std::max(finLigne[l[1]], std::max(l[0], l[2]));
    std::vector<std::string> nombres;
    for (const TexteEnregistre& t : TextesEnregistres(ops)) {
      if (t.texte.empty() || t.texte.find_first_not_of("0123456789") != std::string::npos) continue;
      nombres.push_back(t.texte);
      // Over a staff: at most four spaces over its top line, not inside it.
      const auto sous = std::lower_bound(lignes.begin(), lignes.end(), t.v);
      ASSERT_NE(sous, lignes.end()) << t.texte;
      EXPECT_EQ((sous - lignes.begin()) % 5, 0) << t.texte << " stands inside a staff";
      EXPECT_LT(*sous - t.v, 4 * espace) << t.texte;
      // Over the start of a bar: left of the line that closes the system.
      EXPECT_LT(t.h, finLigne[*sous] - 2 * espace) << t.texte << " at or past a line's end";
    }
    EXPECT_EQ(nombres, c.nombres);
  }
}

// A clef changing within a line is drawn smaller and still names its line:
// the small clef is the line-start clef scaled about the line it stands on
// (the C clef's middle), as the reference engravers draw it.
TEST(PagesABC, ASmallerClefWithinALineStandsOnTheLineItNames) {
  const struct {
    const char* cle;
    const char* glyphe;
    int ligne;  // the staff line the clef names, 1 the bottom one
  } cas[] = {
      {"alto1", "B", 1},
      {"alto2", "B", 2},
      {"alto", "B", 3},
      {"tenor", "B", 4},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.cle);
    // The same clef at the line's start and after the first bar.
    const std::string abc = std::string("X:1\nT:C\nM:C\nL:1/4\nK:C clef=") + c.cle +
                            "\nc d e f|[K:clef=bass] C, D, E, F,|[K:clef=" + c.cle + "] c d e f|]\n";
    const std::vector<std::string> ops = PremierePage(abc);
    const std::vector<int> lignes = LignesDePortees(LignesEnregistrees(ops), 2);
    ASSERT_GE(lignes.size(), 5u);
    const int y = lignes[size_t(5 - c.ligne)];
    std::vector<int> origines;
    for (const TexteEnregistre& t : TextesEnregistres(ops))
      if (t.texte == c.glyphe && t.v > 2 * lignes[0] - lignes[4] && t.v < 2 * lignes[4] - lignes[0])
        origines.push_back(t.v);
    ASSERT_EQ(origines.size(), 2u);
    // Each glyph's origin lies under the line it names by a height the
    // size scales: three quarters of it for the smaller clef.
    const double plein = origines[0] - y, petit = origines[1] - y;
    EXPECT_GT(plein, 0);
    EXPECT_NEAR(petit, 0.75 * plein, 1.5);
  }
}

// A part's label written at a line's start over chord names ("P:B" before a
// line whose bars carry "G", "D") stands over its own line's names, nearer
// them than to any ink of the line above, and overprints nothing. Before,
// the line above was kept a space clear of the label's letters only: the
// label nestled under its notes, level with their beams, and read as theirs.
TEST(PagesABC, APartLabelOverChordNamesStandsWithItsOwnLine) {
  std::string abc;
  ASSERT_TRUE(ReadDataFile("pages/probes/part_labels_over_chord_names.abc", &abc));
  const std::vector<std::string> ops = PremierePage(abc);
  const std::vector<std::array<int, 4>> traits = LignesEnregistrees(ops);
  const std::vector<int> lignes = LignesDePortees(traits, 2);
  ASSERT_EQ(lignes.size(), 20u);  // four systems of one staff
  const double il = (lignes[4] - lignes[0]) / 4.0;
  // The words in a text font, with the size each is written in.
  struct Mot {
    double gauche, haut, droite, bas;
    std::string texte;
  };
  std::vector<Mot> mots, signes;
  const std::vector<TexteEnregistre> textes = TextesEnregistres(ops);
  size_t k = 0;
  int police = 0, taille = 0;
  for (const std::string& op : ops) {
    int a = 0, b = 0;
    if (std::sscanf(op.c_str(), "TxFont %d", &a) == 1) police = a;
    else if (std::sscanf(op.c_str(), "TxSize %d", &a) == 1) taille = a;
    else if ((std::sscanf(op.c_str(), "LongText (%d,%d)", &a, &b) == 2 ||
              std::sscanf(op.c_str(), "DHDVText %d %d", &a, &b) == 2 || std::sscanf(op.c_str(), "DHText %d", &a) == 1 ||
              std::sscanf(op.c_str(), "DVText %d", &a) == 1) &&
             k < textes.size()) {
      const TexteEnregistre& t = textes[k++];
      // Words: capitals over the baseline, a descent under it; signs of the
      // music font: a head's height round their origin.
      if (police == 1024) signes.push_back({double(t.h), t.v - 0.5 * il, t.h + 1.2 * il, t.v + 0.5 * il, t.texte});
      else
        mots.push_back({double(t.h), t.v - 0.72 * taille, t.h + 0.6 * taille * double(t.texte.size()),
                        t.v + 0.22 * taille, t.texte});
    }
  }
  const std::set<std::string> noms = {"G", "C", "D", "Em", "Am"};
  for (const char* partie : {"A", "B"}) {
    SCOPED_TRACE(partie);
    std::vector<Mot> vus;
    for (const Mot& m : mots)
      if (m.texte == partie) vus.push_back(m);
    ASSERT_EQ(vus.size(), 1u);
    const Mot label = vus[0];
    // Its own staff: the first under it; its chord names: the row between.
    size_t s = 0;
    while (s < 4 && lignes[5 * s] < label.bas) s++;
    ASSERT_LT(s, 4u);
    const int sienne = lignes[5 * s];
    double accords = sienne;
    for (const Mot& m : mots)
      if (noms.count(m.texte) && m.haut > label.haut && m.bas < sienne) accords = std::min(accords, m.haut);
    ASSERT_LT(accords, sienne - il) << "no chord names under the label";
    EXPECT_GE(accords, label.bas) << "the label on its chord names";
    // Nothing drawn crosses it: no line, sign or other word.
    for (const auto& l : traits) {
      const double x0 = std::min(l[0], l[2]), x1 = std::max(l[0], l[2]);
      const double y0 = std::min(l[1], l[3]), y1 = std::max(l[1], l[3]);
      EXPECT_FALSE(x0 < label.droite && label.gauche < x1 && y0 < label.bas && label.haut < y1)
          << "a line (" << x0 << "," << y0 << ")-(" << x1 << "," << y1 << ") crosses the label";
    }
    for (const std::vector<Mot>* liste : {&mots, &signes})
      for (const Mot& m : *liste)
        EXPECT_FALSE(m.texte != partie && m.gauche < label.droite && label.gauche < m.droite && m.haut < label.bas &&
                     label.haut < m.bas)
            << "'" << m.texte << "' on the label";
    if (s == 0) continue;
    // The lowest ink of the line above, wherever along it: its stems,
    // beams and lines, its signs.
    const int dessus = lignes[5 * (s - 1)];
    double encre = lignes[5 * (s - 1) + 4];
    for (const auto& l : traits) {
      const double y = std::max(l[1], l[3]);
      if (std::min(l[1], l[3]) >= dessus && y < accords) encre = std::max(encre, y);
    }
    for (const Mot& m : signes)
      if (m.haut >= dessus - 4 * il && m.bas < accords) encre = std::max(encre, m.bas);
    EXPECT_LT(accords - label.bas, label.haut - encre)
        << "the label nearer the line above (" << encre << ") than its own chord names (" << accords << ")";
  }
}
