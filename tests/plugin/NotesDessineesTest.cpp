// Notes of small MusicXML files as the request path draws them: heads, stems
// and beams read back from the first page's recorded picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "PluginFixtures.h"
#include "model/Document.h"
#include "platform/PictDump.h"
#include "platform/QuickDraw.h"
#include "plugin/PiloteRequete.h"
#include "support/Enregistrements.h"

using namespace tamrel_test;

namespace {

// One part of one staff (or two), the bars' music as given.
std::string Fichier(const std::string& mesures, int staves = 1) {
  const std::string portees = staves > 1 ? "<staves>2</staves><clef number=\"1\"><sign>G</sign><line>2</line></clef>"
                                           "<clef number=\"2\"><sign>F</sign><line>4</line></clef>"
                                         : "<clef><sign>G</sign><line>2</line></clef>";
  return "<?xml version=\"1.0\"?><score-partwise version=\"3.1\"><part-list><score-part id=\"P1\"><part-name>"
         "</part-name></score-part></part-list><part id=\"P1\"><measure number=\"1\"><attributes><divisions>2"
         "</divisions><time><beats>4</beats><beat-type>4</beat-type></time>" +
         portees + "</attributes>" + mesures + "</measure></part></score-partwise>";
}

std::string Note(const std::string& step, int octave, int duration, const std::string& type,
                 const std::string& extra = "") {
  return "<note><pitch><step>" + step + "</step><octave>" + std::to_string(octave) + "</octave></pitch><duration>" +
         std::to_string(duration) + "</duration><type>" + type + "</type>" + extra + "</note>";
}

// The first page's operations, one per line.
std::vector<std::string> PremierePage(const std::string& xml) {
  DossierTemp dossier;
  const std::vector<std::string> ops = OperationsPremierePage(dossier.Ecrit("notes.musicxml", xml));
  EXPECT_FALSE(ops.empty());
  return ops;
}

// The texts drawn, at their places: with no title, part name or words in
// these files, every one is a music glyph.
std::vector<TexteEnregistre> Glyphes(const std::vector<std::string>& ops) { return TextesEnregistres(ops); }

size_t Compte(const std::vector<TexteEnregistre>& textes, const std::string& glyphe) {
  return size_t(
      std::count_if(textes.begin(), textes.end(), [&](const TexteEnregistre& t) { return t.texte == glyphe; }));
}

}  // namespace

// A file that states a head's fill draws that head whatever the value: a
// hollow quarter shows a half note's head, a filled half a black one; a head
// the file puts in parentheses stands between them.
TEST(NotesDessinees, HeadsAsTheFileFillsAndBracketsThem) {
  const std::string noir = "\\xCF", blanc = "\\xFA";
  const struct {
    const char* nom;
    std::string mesure;
    size_t noires, blanches, parentheses;
  } cas[] = {
      {"plain", Note("E", 4, 2, "quarter") + Note("G", 4, 2, "quarter") + Note("B", 4, 4, "half"), 2, 1, 0},
      {"hollow quarter",
       Note("E", 4, 2, "quarter", "<notehead filled=\"no\">normal</notehead>") + Note("G", 4, 2, "quarter") +
           Note("B", 4, 4, "half"),
       1, 2, 0},
      {"filled half",
       Note("E", 4, 2, "quarter") + Note("G", 4, 2, "quarter") +
           Note("B", 4, 4, "half", "<notehead filled=\"yes\">normal</notehead>"),
       3, 0, 0},
      {"bracketed",
       Note("E", 4, 2, "quarter", "<notehead parentheses=\"yes\">normal</notehead>") + Note("G", 4, 2, "quarter") +
           Note("B", 4, 4, "half"),
       2, 1, 1},
  };
  for (const auto& c : cas) {
    const auto g = Glyphes(PremierePage(Fichier(c.mesure)));
    EXPECT_EQ(Compte(g, noir), c.noires) << c.nom;
    EXPECT_EQ(Compte(g, blanc), c.blanches) << c.nom;
    EXPECT_EQ(Compte(g, "("), c.parentheses) << c.nom;
    EXPECT_EQ(Compte(g, ")"), c.parentheses) << c.nom;
  }
}

// A tuplet nested in another shows both: the enclosing triplet's 3 over its
// five notes, the nested triplet's 3 over its three sixteenths, nearer the
// notes; neither shows the 9 of the two ratios multiplied.
TEST(NotesDessinees, NestedTupletsShowBothLevels) {
  const auto note = [](const char* step, int duration, const char* type, const char* tm, const std::string& extra) {
    return std::string("<note><pitch><step>") + step + "</step><octave>5</octave></pitch><duration>" +
           std::to_string(duration) + "</duration><type>" + type + "</type><time-modification><actual-notes>" + tm +
           "</actual-notes><normal-notes>" + (tm[0] == '3' ? "2" : "4") + "</normal-notes></time-modification>" +
           extra + "</note>";
  };
  const std::string interne =
      "<tuplet type=\"start\" number=\"2\" bracket=\"yes\"><tuplet-actual><tuplet-number>3</tuplet-number>"
      "</tuplet-actual><tuplet-normal><tuplet-number>2</tuplet-number></tuplet-normal></tuplet>";
  const std::string mesure =
      note("C", 12, "eighth", "3", "<notations><tuplet type=\"start\" number=\"1\" bracket=\"yes\"/></notations>") +
      note("D", 12, "eighth", "3", "") + note("E", 4, "16th", "9", "<notations>" + interne + "</notations>") +
      note("F", 4, "16th", "9", "") +
      note("G", 4, "16th", "9",
           "<notations><tuplet type=\"stop\" number=\"2\"/><tuplet type=\"stop\" number=\"1\"/></notations>") +
      "<note><pitch><step>A</step><octave>4</octave></pitch><duration>36</duration><type>quarter</type></note>";
  const std::string xml =
      "<?xml version=\"1.0\"?><score-partwise version=\"3.1\"><part-list><score-part id=\"P1\"><part-name>"
      "</part-name></score-part></part-list><part id=\"P1\"><measure number=\"1\"><attributes><divisions>36"
      "</divisions><time><beats>2</beats><beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef>"
      "</attributes>" +
      mesure + "</measure></part></score-partwise>";
  const auto g = Glyphes(PremierePage(xml));
  std::vector<TexteEnregistre> trois;
  for (const TexteEnregistre& t : g)
    if (t.texte == "\\xA3") trois.push_back(t);
  EXPECT_EQ(Compte(g, "\\xA9"), 0u);
  ASSERT_EQ(trois.size(), 2u);
  // The nested number stands right of the enclosing one (over the last three
  // notes, not the five), and the two at heights of their own.
  const TexteEnregistre& dehors = trois[0].h < trois[1].h ? trois[0] : trois[1];
  const TexteEnregistre& dedans = trois[0].h < trois[1].h ? trois[1] : trois[0];
  EXPECT_GT(dedans.h, dehors.h);
  EXPECT_GE(std::abs(dedans.v - dehors.v), 8);
}
