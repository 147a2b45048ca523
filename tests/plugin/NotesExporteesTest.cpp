// Notes as exporting programs write them, read back from the first page's
// recorded picture: beam groups left open, notes the file hides.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

#include "PluginFixtures.h"
#include "support/Enregistrements.h"

using namespace tamrel_test;

namespace {

// One part of one staff, each string one bar's music; 4/4, a quarter of
// four divisions.
std::string Partie(const std::vector<std::string>& mesures, const std::string& attributs = "") {
  std::string xml =
      "<?xml version=\"1.0\"?><score-partwise version=\"3.1\"><part-list><score-part id=\"P1\"><part-name>"
      "</part-name></score-part></part-list><part id=\"P1\">";
  for (size_t m = 0; m < mesures.size(); m++) {
    xml += "<measure number=\"" + std::to_string(m + 1) + "\">";
    if (m == 0)
      xml +=
          "<attributes><divisions>4</divisions><time><beats>4</beats><beat-type>4</beat-type></time><clef><sign>"
          "G</sign><line>2</line></clef>" +
          attributs + "</attributes>";
    xml += mesures[m] + "</measure>";
  }
  return xml + "</part></score-partwise>";
}

// A note of one voice; beams as "begin", "continue"... per level.
std::string Note(const std::string& step, int octave, int duration, const std::string& type,
                 const std::vector<std::string>& beams = {}, const std::string& extra = "",
                 const std::string& attributs = "", int voice = 1) {
  std::string n = "<note" + attributs + "><pitch><step>" + step + "</step><octave>" + std::to_string(octave) +
                  "</octave></pitch><duration>" + std::to_string(duration) + "</duration><voice>" +
                  std::to_string(voice) + "</voice><type>" + type + "</type>" + extra;
  for (size_t b = 0; b < beams.size(); b++)
    n += "<beam number=\"" + std::to_string(b + 1) + "\">" + beams[b] + "</beam>";
  return n + "</note>";
}

std::vector<std::string> PremierePage(const std::string& xml) {
  DossierTemp dossier;
  const std::vector<std::string> ops = OperationsPremierePage(dossier.Ecrit("notes.musicxml", xml));
  EXPECT_FALSE(ops.empty());
  return ops;
}

// Flags of eighths and sixteenths, either stem direction.
size_t Drapeaux(const std::vector<TexteEnregistre>& textes) {
  return size_t(std::count_if(textes.begin(), textes.end(), [](const TexteEnregistre& t) {
    return t.texte == "j" || t.texte == "J" || t.texte == "k" || t.texte == "K";
  }));
}

}  // namespace

// Many exports write a beam group as begin ... continue with no end. The
// group still ends at its last note: at the next begin, at a note that
// carries no beam, and at the part's end. Only notes outside every group
// keep their flags.
TEST(NotesExportees, ABeamGroupWithoutEndEndsAtItsLastNote) {
  const std::vector<std::string> d1 = {"begin", "begin"}, c1 = {"continue", "continue"};
  const std::string seize = Note("E", 5, 1, "16th", d1) + Note("D", 5, 1, "16th", c1) + Note("C", 5, 1, "16th", c1) +
                            Note("D", 5, 1, "16th", c1);
  const std::string mesure1 = seize + seize + Note("G", 4, 2, "eighth", {"begin"}) +
                              Note("A", 4, 2, "eighth", {"continue"}) + Note("B", 4, 2, "eighth") +
                              Note("C", 5, 2, "eighth");
  const std::string mesure2 = Note("C", 5, 2, "eighth", {"begin"}) + Note("D", 5, 2, "eighth", {"continue"}) +
                              Note("E", 5, 4, "quarter") + Note("F", 5, 2, "eighth", {"begin"}) +
                              Note("E", 5, 2, "eighth", {"continue"}) + Note("D", 5, 2, "eighth", {"begin"}) +
                              Note("C", 5, 2, "eighth", {"continue"});
  const auto g = TextesEnregistres(PremierePage(Partie({mesure1, mesure2})));
  EXPECT_EQ(Drapeaux(g), 2u) << "only the two eighths outside every group are flagged";

  // The same with every group closed by "end": the same drawing.
  const std::vector<std::string> f1 = {"end", "end"};
  const std::string fermee = Note("E", 5, 1, "16th", d1) + Note("D", 5, 1, "16th", c1) + Note("C", 5, 1, "16th", c1) +
                             Note("D", 5, 1, "16th", f1);
  const std::string mesure = fermee + fermee + Note("G", 4, 2, "eighth", {"begin"}) +
                             Note("A", 4, 2, "eighth", {"end"}) + Note("B", 4, 2, "eighth") + Note("C", 5, 2, "eighth");
  EXPECT_EQ(Drapeaux(TextesEnregistres(PremierePage(Partie({mesure})))), 2u);
}

// Two voices on one note print one head where their heads agree (black heads
// of any value, open heads of one value) and one accidental: F#5 quarters in
// both voices, C#5 as an eighth over a quarter, G#4 halves.
TEST(NotesExportees, AUnisonOfTwoVoicesPrintsOneHeadAndOneAccidental) {
  const auto n = [](const char* step, int octave, int duration, const char* type, int voice, const char* stem,
                    const std::string& extra = "") {
    return std::string("<note><pitch><step>") + step + "</step><alter>1</alter><octave>" + std::to_string(octave) +
           "</octave></pitch><duration>" + std::to_string(duration) + "</duration><voice>" + std::to_string(voice) +
           "</voice><type>" + type + "</type>" + extra + "<stem>" + stem +
           "</stem><accidental>sharp</accidental></note>";
  };
  const std::string mesure = n("F", 5, 4, "quarter", 1, "up") + n("C", 5, 2, "eighth", 1, "up") +
                             Note("D", 5, 2, "eighth") + n("G", 4, 8, "half", 1, "up") +
                             "<backup><duration>16</duration></backup>" + n("F", 5, 4, "quarter", 2, "down") +
                             n("C", 5, 4, "quarter", 2, "down") + n("G", 4, 8, "half", 2, "down");
  const auto g = TextesEnregistres(PremierePage(Partie({mesure})));
  size_t dieses = 0;
  std::vector<TexteEnregistre> noires;
  for (const TexteEnregistre& t : g) {
    if (t.texte == "#") dieses++;
    if (t.texte == "\\xCF") noires.push_back(t);
  }
  EXPECT_EQ(dieses, 3u) << "one sharp per unison";
  // F#5 twice and C#5 twice at one place each, and the D5.
  std::sort(noires.begin(), noires.end(), [](const auto& a, const auto& b) { return a.h < b.h; });
  ASSERT_EQ(noires.size(), 5u);
  EXPECT_EQ(noires[0].h, noires[1].h);
  EXPECT_EQ(noires[0].v, noires[1].v);
  EXPECT_EQ(noires[2].h, noires[3].h) << "the eighth and the quarter share their head";
  EXPECT_EQ(noires[2].v, noires[3].v);
}

// Each staff shows the meter its part writes where the bars agree in length:
// 3/4 over 6/8.
TEST(NotesExportees, EachStaffShowsItsOwnMeter) {
  std::string xml;
  ASSERT_TRUE(ReadDataFile("pages/probes/polymeter_3-4_over_6-8.xml", &xml));
  std::vector<TexteEnregistre> chiffres;
  for (const TexteEnregistre& t : TextesEnregistres(PremierePage(xml)))
    if (t.texte == "3" || t.texte == "4" || t.texte == "6" || t.texte == "8") chiffres.push_back(t);
  std::sort(chiffres.begin(), chiffres.end(), [](const auto& a, const auto& b) { return a.v < b.v; });
  std::string lu;
  for (const TexteEnregistre& t : chiffres) lu += t.texte;
  EXPECT_EQ(lu, "3468");
}

// An octave line whose ends carry an offset still shifts the notes the file
// writes under it: the 15ma's A6 prints as A4, where it prints without the
// offsets.
TEST(NotesExportees, AnOctaveLineWithOffsetsShiftsItsNotes) {
  std::string avec, sans;
  ASSERT_TRUE(ReadDataFile("pages/probes/ottava15_offsets.xml", &avec));
  ASSERT_TRUE(ReadDataFile("pages/probes/ottava15.xml", &sans));
  const auto tetes = [](const std::string& xml) {
    std::vector<int> v;
    for (const TexteEnregistre& t : TextesEnregistres(PremierePage(xml)))
      if (t.texte == "\\xCF") v.push_back(t.v);
    return v;
  };
  const std::vector<int> a = tetes(avec), s = tetes(sans);
  ASSERT_EQ(a.size(), 4u);
  EXPECT_EQ(a, s);
}

// Notes a file does not print (added for playback) keep their time but draw
// nothing and take no room: the page is the page without them. A voice of
// hidden dotted eighths and sixteenths, sharpened, against a whole note; a
// bar of hidden sixteenths in one staff against half notes in the other.
TEST(NotesExportees, HiddenNotesDrawNothingAndTakeNoRoom) {
  const std::string cache = " print-object=\"no\"";
  const std::string quatre =
      Note("C", 5, 4, "quarter") + Note("D", 5, 4, "quarter") + Note("E", 5, 4, "quarter") + Note("F", 5, 4, "quarter");
  std::string seizes;
  for (int k = 0; k < 4; k++)
    seizes += Note("F", 4, 3, "eighth", {"begin"}, "<dot/>", cache, 2) +
              Note("G", 4, 1, "16th", {"end", "backward hook"}, "", cache, 2);
  const std::string ronde = Note("E", 5, 16, "whole");
  const auto dieses = [](std::string s) {
    for (size_t p = 0; (p = s.find("<step>F</step>", p)) != std::string::npos; p++)
      s.insert(p + 14, "<alter>1</alter>");
    return s;
  };
  // Two parts: the first's second bar is hidden sixteenths, or a hidden
  // whole-bar rest.
  const auto deux = [&](const std::string& haut) {
    std::string xml = Partie({quatre, haut, quatre, quatre});
    const std::string bas =
        "<part id=\"P2\"><measure number=\"1\"><attributes><divisions>4</divisions><time><beats>4"
        "</beats><beat-type>4</beat-type></time><clef><sign>F</sign><line>4</line></clef>"
        "</attributes>" +
        Note("C", 3, 8, "half") + Note("G", 2, 8, "half") + "</measure>";
    std::string reste;
    for (int m = 2; m <= 4; m++)
      reste += "<measure number=\"" + std::to_string(m) + "\">" + Note("C", 3, 8, "half") + Note("G", 2, 8, "half") +
               "</measure>";
    xml.insert(xml.find("</part-list>"), "<score-part id=\"P2\"><part-name></part-name></score-part>");
    xml.insert(xml.find("</score-partwise>"), bas + reste + "</part>");
    return xml;
  };
  std::string seize;
  for (int k = 0; k < 16; k++)
    seize += Note("A", 4, 1, "16th", {k % 4 == 0 ? "begin" : k % 4 == 3 ? "end" : "continue"}, "", cache);
  const struct {
    const char* nom;
    std::string avec, sans;
  } cas[] = {
      {"hidden voice", Partie({quatre, dieses(ronde + "<backup><duration>16</duration></backup>" + seizes), quatre}),
       Partie({quatre, ronde, quatre})},
      {"hidden bar over a staff", deux(seize),
       deux("<note print-object=\"no\"><rest/><duration>16</duration><voice>1</voice></note>")},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    const std::vector<std::string> a = PremierePage(c.avec), s = PremierePage(c.sans);
    const auto compte = [](const std::vector<std::string>& ops, const char* nom) {
      return std::count_if(ops.begin(), ops.end(), [&](const std::string& op) { return op.rfind(nom, 0) == 0; });
    };
    // No stem, beam, flag, dot or accidental of theirs.
    // (A line drawn twice over itself is one line to the eye.)
    const auto lignes = [](const std::vector<std::string>& ops) {
      const auto l = LignesEnregistrees(ops);
      return std::set<std::array<int, 4>>(l.begin(), l.end());
    };
    EXPECT_EQ(lignes(a), lignes(s));
    EXPECT_EQ(compte(a, "Poly") + compte(a, "PaintPoly"), compte(s, "Poly") + compte(s, "PaintPoly"));
    const auto ta = TextesEnregistres(a), ts = TextesEnregistres(s);
    ASSERT_EQ(ta.size(), ts.size());
    // Every symbol of the visible music where it stands without them: the
    // bar is no wider.
    for (size_t i = 0; i < ta.size(); i++) {
      EXPECT_EQ(ta[i].texte, ts[i].texte);
      EXPECT_NEAR(ta[i].h, ts[i].h, 2) << ta[i].texte;
      EXPECT_EQ(ta[i].v, ts[i].v) << ta[i].texte;
    }
  }
}
