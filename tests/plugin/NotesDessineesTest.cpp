// Notes of small MusicXML files as the request path draws them: heads, stems
// and beams read back from the first page's recorded picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "PluginFixtures.h"
#include "model/Document.h"
#include "notation/FormesCorps.h"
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

// Two voices on one staff whose heads meet a second apart stand side by
// side, the down-stem voice's head right of the other and its accidental
// still left of both; equal heads at a unison share one place, heads a third
// apart keep one column, and a half note over a quarter at a unison stand
// apart.
TEST(NotesDessinees, VoicesASecondApartStandSideBySide) {
  const std::string noir = "\\xCF", blanc = "\\xFA";
  const auto voix = [](int v) { return "<voice>" + std::to_string(v) + "</voice>"; };
  const auto note = [&](const char* step, int alter, int duration, const char* type, int v) {
    return std::string("<note><pitch><step>") + step + "</step>" +
           (alter ? "<alter>" + std::to_string(alter) + "</alter>" : "") + "<octave>" + (step[0] == 'C' ? "5" : "4") +
           "</octave></pitch><duration>" + std::to_string(duration) + "</duration>" + voix(v) + "<type>" + type +
           "</type>" + (alter ? "<accidental>sharp</accidental>" : "") + "</note>";
  };
  // Beat by beat: A4 over G4 (a second), A4 over G#4 (a second with a sharp),
  // C5 over A4 (a third), C5 over C5 (equal quarters).
  const std::string mesure =
      note("A", 0, 2, "quarter", 1) + note("A", 0, 2, "quarter", 1) + note("C", 0, 2, "quarter", 1) +
      note("C", 0, 2, "quarter", 1) + "<backup><duration>8</duration></backup>" + note("G", 0, 2, "quarter", 2) +
      note("G", 1, 2, "quarter", 2) + note("A", 0, 2, "quarter", 2) + note("C", 0, 2, "quarter", 2);
  const auto g = Glyphes(PremierePage(Fichier(mesure)));
  std::vector<TexteEnregistre> tetes;
  for (const TexteEnregistre& t : g)
    if (t.texte == noir) tetes.push_back(t);
  ASSERT_EQ(tetes.size(), 8u);
  std::sort(tetes.begin(), tetes.end(), [](const auto& a, const auto& b) { return a.h < b.h; });
  // The beats' columns (a beat is several head widths wide).
  const int pas = (tetes.back().h - tetes.front().h) / 6;
  std::vector<std::vector<TexteEnregistre>> temps;
  for (const TexteEnregistre& t : tetes)
    if (temps.empty() || t.h - temps.back().front().h > pas) temps.push_back({t});
    else temps.back().push_back(t);
  ASSERT_EQ(temps.size(), 4u);
  const int battue = temps[3].front().h - temps[2].front().h;
  const auto haut = [](const std::vector<TexteEnregistre>& c) {
    return *std::min_element(c.begin(), c.end(), [](const auto& a, const auto& b) { return a.v < b.v; });
  };
  const auto bas = [](const std::vector<TexteEnregistre>& c) {
    return *std::max_element(c.begin(), c.end(), [](const auto& a, const auto& b) { return a.v < b.v; });
  };
  for (int k : {0, 1}) {
    ASSERT_EQ(temps[size_t(k)].size(), 2u);
    const int ecart = bas(temps[size_t(k)]).h - haut(temps[size_t(k)]).h;
    EXPECT_GT(ecart, battue / 8) << "beat " << k + 1 << ": the lower voice's head right of the upper one's";
    EXPECT_LT(ecart, battue / 2) << "beat " << k + 1 << ": the two heads touch";
  }
  for (int k : {2, 3}) {
    ASSERT_EQ(temps[size_t(k)].size(), 2u);
    EXPECT_EQ(bas(temps[size_t(k)]).h, haut(temps[size_t(k)]).h) << "beat " << k + 1 << ": one column";
  }
  EXPECT_EQ(haut(temps[3]).v, bas(temps[3]).v);
  // The sharp of G#4 stands left of the A4 head of the other voice.
  std::vector<TexteEnregistre> dieses;
  for (const TexteEnregistre& t : g)
    if (t.texte == "#") dieses.push_back(t);
  ASSERT_EQ(dieses.size(), 1u);
  EXPECT_LT(dieses[0].h, haut(temps[1]).h);

  // A half note over a quarter at a unison: two heads side by side.
  const std::string unisson = note("C", 0, 4, "half", 1) + note("C", 0, 4, "half", 1) +
                              "<backup><duration>8</duration></backup>" + note("C", 0, 2, "quarter", 2) +
                              note("B", 0, 2, "quarter", 2) + note("C", 0, 4, "half", 2);
  const auto u = Glyphes(PremierePage(Fichier(unisson)));
  std::vector<TexteEnregistre> blanches, noires;
  for (const TexteEnregistre& t : u) {
    if (t.texte == blanc) blanches.push_back(t);
    if (t.texte == noir) noires.push_back(t);
  }
  ASSERT_EQ(blanches.size(), 3u);
  ASSERT_EQ(noires.size(), 2u);
  std::sort(blanches.begin(), blanches.end(), [](const auto& a, const auto& b) { return a.h < b.h; });
  std::sort(noires.begin(), noires.end(), [](const auto& a, const auto& b) { return a.h < b.h; });
  const int demiMesure = blanches[1].h - blanches[0].h;
  EXPECT_GT(noires[0].h - blanches[0].h, demiMesure / 16) << "the quarter beside the half at their unison";
  EXPECT_LT(noires[0].h - blanches[0].h, demiMesure / 3);
  // The two halves of the second beat pair: equal heads share one place.
  EXPECT_EQ(blanches[1].h, blanches[2].h);

  // A dotted A4 over G4: the dot goes past the moved G4 head, not onto it.
  // A dotted C5 over a dotted B4 (on the middle line): two dots, the lower
  // voice's in the space under its line.
  const auto pointee = [&](const char* step, const char* octave, int v) {
    return std::string("<note><pitch><step>") + step + "</step><octave>" + octave +
           "</octave></pitch><duration>3</duration>" + voix(v) + "<type>quarter</type><dot/></note>";
  };
  const std::string points2 = pointee("A", "4", 1) + note("B", 0, 1, "eighth", 1) + pointee("C", "5", 1) +
                              note("B", 0, 1, "eighth", 1) + "<backup><duration>8</duration></backup>" +
                              note("G", 0, 2, "quarter", 2) + note("G", 0, 2, "quarter", 2) + pointee("B", "4", 2) +
                              note("G", 0, 1, "eighth", 2);
  const auto p = Glyphes(PremierePage(Fichier(points2)));
  std::vector<TexteEnregistre> points, sol;
  for (const TexteEnregistre& t : p) {
    if (t.texte == ".") points.push_back(t);
    if (t.texte == noir) sol.push_back(t);
  }
  ASSERT_EQ(points.size(), 3u);
  std::sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.h < b.h; });
  std::sort(sol.begin(), sol.end(), [](const auto& a, const auto& b) { return a.h < b.h; });
  ASSERT_GE(sol.size(), 2u);
  // The first beat's heads: A4 (higher) and the moved G4 right of it.
  const TexteEnregistre& la = sol[0].v < sol[1].v ? sol[0] : sol[1];
  const TexteEnregistre& g4 = sol[0].v < sol[1].v ? sol[1] : sol[0];
  EXPECT_GT(g4.h, la.h);
  EXPECT_GT(points[0].h, g4.h + (g4.h - la.h) / 2) << "the dot on the moved head";
  EXPECT_GT(std::abs(points[1].v - points[2].v), std::abs(g4.v - la.v)) << "C5's and B4's dots print as one";
}

// Accidentals of two voices at one time that would meet stand in columns of
// their own, as those of one chord do: a sharp over a sharp a third apart,
// a flat over a sharp, and the sharp of a down-stem voice set beside the
// other voice's head a second away.
TEST(NotesDessinees, AccidentalsOfTwoVoicesStandInColumnsOfTheirOwn) {
  const auto note = [](const char* step, int octave, int alter, int v) {
    const char* nom = alter > 0 ? "sharp" : alter < 0 ? "flat" : "natural";
    return std::string("<note><pitch><step>") + step + "</step><alter>" + std::to_string(alter) + "</alter><octave>" +
           std::to_string(octave) + "</octave></pitch><duration>2</duration><voice>" + std::to_string(v) +
           "</voice><type>quarter</type><accidental>" + nom +
           "</accidental></note><note><rest/><duration>6</duration>"
           "<voice>" +
           std::to_string(v) + "</voice><type>half</type><dot/></note>";
  };
  const struct {
    const char* nom;
    std::string haut, bas;
  } cas[] = {
      {"F#4 over D#4", note("F", 4, 1, 1), note("D", 4, 1, 2)},
      {"Ab4 over F#4", note("A", 4, -1, 1), note("F", 4, 1, 2)},
      {"C#5 over Bb4", note("C", 5, 1, 1), note("B", 4, -1, 2)},
  };
  int interligne = 0;  // F#4 to D#4, read from the first case's heads
  for (const auto& c : cas) {
    const auto g = Glyphes(PremierePage(Fichier(c.haut + "<backup><duration>8</duration></backup>" + c.bas)));
    std::vector<TexteEnregistre> signes, tetes;
    for (const TexteEnregistre& t : g) {
      if (t.texte == "#" || t.texte == "b") signes.push_back(t);
      if (t.texte == "\\xCF") tetes.push_back(t);
    }
    ASSERT_EQ(signes.size(), 2u) << c.nom;
    ASSERT_EQ(tetes.size(), 2u) << c.nom;
    if (!interligne) interligne = std::abs(tetes[0].v - tetes[1].v);
    const int gauche = std::min(signes[0].h, signes[1].h), droite = std::max(signes[0].h, signes[1].h);
    EXPECT_LT(droite, std::min(tetes[0].h, tetes[1].h)) << c.nom << ": accidentals left of the heads";
    EXPECT_GE(droite - gauche, interligne) << c.nom << ": the two accidentals print over each other";
  }
}

// Lines the file starts at one note all show: a bracket and dashes that start
// where a slur starts are drawn beside it (each over the notes it spans), as
// they are without the slur. Before, the second line from a note was put on
// a copy of the note that is not drawn, and was lost with it.
TEST(NotesDessinees, ABracketStartingWithASlurIsDrawnToo) {
  const std::string crochet =
      "<direction placement=\"above\"><direction-type><bracket type=\"start\" number=\"1\" "
      "line-end=\"down\" line-type=\"solid\"/></direction-type></direction>";
  const std::string finCrochet =
      "<direction placement=\"above\"><direction-type><bracket type=\"stop\" number=\"1\" "
      "line-end=\"down\"/></direction-type></direction>";
  const std::string slur = "<notations><slur type=\"start\" number=\"1\"/></notations>";
  const std::string finSlur = "<notations><slur type=\"stop\" number=\"1\"/></notations>";
  // The bracket's line: the longest level line drawn above the staff's top
  // line, and how far it reaches.
  auto ligneCrochet = [](const std::vector<std::string>& ops) {
    const std::vector<std::array<int, 4>> lignes = LignesEnregistrees(ops);
    // The staff's lines are the longest level ones.
    int portee = 0, haut = INT32_MAX, plusLongue = 0;
    for (const auto& l : lignes)
      if (l[1] == l[3]) portee = std::max(portee, std::abs(l[2] - l[0]));
    for (const auto& l : lignes)
      if (l[1] == l[3] && std::abs(l[2] - l[0]) == portee) haut = std::min(haut, l[1]);
    for (const auto& l : lignes)
      if (l[1] == l[3] && l[1] < haut - 2) plusLongue = std::max(plusLongue, std::abs(l[2] - l[0]));
    return plusLongue;
  };
  const std::string sans = crochet + Note("G", 4, 2, "quarter") + Note("A", 4, 2, "quarter") +
                           Note("B", 4, 2, "quarter") + Note("A", 4, 2, "quarter") + finCrochet;
  const std::string avec = crochet + Note("G", 4, 2, "quarter", slur) + Note("A", 4, 2, "quarter") +
                           Note("B", 4, 2, "quarter", finSlur) + Note("A", 4, 2, "quarter") + finCrochet;
  const int seul = ligneCrochet(PremierePage(Fichier(sans)));
  ASSERT_GT(seul, 40) << "the bracket alone spans its notes";
  EXPECT_EQ(ligneCrochet(PremierePage(Fichier(avec))), seul) << "the bracket beside the slur";
}

// A slur or a tie that runs over a system break is drawn on both systems: to
// the end of the first, and from the start of the next to its last note.
// Before, the piece on the next system was drawn far right of the page (a
// bar left of the drawn area had its x read as a large positive number) and
// never showed.
TEST(NotesDessinees, SlursAndTiesOverASystemBreakShowOnBothSystems) {
  const std::string g = Note("G", 4, 2, "quarter");
  const std::string coupure = "<print new-system=\"yes\"/>";
  const std::string debut = "<notations><slur type=\"start\" number=\"1\"/></notations>";
  const std::string fin = "<notations><slur type=\"stop\" number=\"1\"/></notations>";
  const std::string lie = "<tie type=\"start\"/><notations><tied type=\"start\"/></notations>";
  const std::string liee = "<tie type=\"stop\"/><notations><tied type=\"stop\"/></notations>";
  auto mesure = [](int n, const std::string& corps) {
    return "</measure><measure number=\"" + std::to_string(n) + "\">" + corps;
  };
  const struct {
    const char* nom;
    std::string musique;
  } cas[] = {
      {"slur", g + g + g + g + mesure(2, Note("G", 4, 2, "quarter", debut) + g + g + g) +
                   mesure(3, coupure + g + g + Note("G", 4, 2, "quarter", fin) + g) + mesure(4, g + g + g + g)},
      {"tie", g + g + g + g + mesure(2, g + g + Note("A", 4, 4, "half", lie)) +
                  mesure(3, coupure + Note("A", 4, 4, "half", liee) + g + g) + mesure(4, g + g + g + g)},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    const std::vector<std::array<int, 4>> lignes = LignesEnregistrees(PremierePage(Fichier(c.musique)));
    // The staves: long level lines, in runs a staff's height apart (the
    // last system may stand at its own width, shorter than the first).
    int longueur = 0;
    for (const auto& l : lignes)
      if (l[1] == l[3]) longueur = std::max(longueur, std::abs(l[2] - l[0]));
    std::vector<int> ys;
    for (const auto& l : lignes)
      if (l[1] == l[3] && std::abs(l[2] - l[0]) * 4 >= longueur) ys.push_back(l[1]);
    std::sort(ys.begin(), ys.end());
    ASSERT_FALSE(ys.empty());
    const int espace = 40;  // more than a staff space, less than the gap between systems
    std::vector<std::pair<int, int>> portees{{ys[0], ys[0]}};
    for (int y : ys) {
      if (y - portees.back().second > 3 * espace) portees.push_back({y, y});
      portees.back().second = y;
    }
    ASSERT_EQ(portees.size(), 2u) << "two systems";
    // The curve's strokes: short slanting or level segments, no stem, no
    // staff line (the notes stand on lines without ledger lines).
    for (const auto& [haut, bas] : portees) {
      int traits = 0;
      for (const auto& l : lignes) {
        const int dx = std::abs(l[2] - l[0]), dy = std::abs(l[3] - l[1]);
        if (dx > 0 && dx < 100 && dy < dx && l[1] > haut - 3 * espace && l[1] < bas + 3 * espace) traits++;
      }
      EXPECT_GT(traits, 3) << "ink of the curve on the system at " << haut;
    }
  }
}

// A clef changing inside a bar cuts it into pieces, but the bar stays one
// bar to read: a quarter rest before the change is a quarter rest on every
// staff (it filled its piece and was drawn as a whole-bar rest), a rest
// filling the whole bar on another staff is one whole-bar rest and a whole
// note one whole note (both were cut at the change into a dotted half and a
// quarter, the note's pieces tied).
TEST(NotesDessinees, ABarCutByAClefChangeReadsAsOneBar) {
  const std::string attributs =
      "<attributes><divisions>2</divisions><time><beats>4</beats><beat-type>4</beat-type></time>";
  const std::string soupir = "<note><rest/><duration>2</duration><type>quarter</type></note>";
  const std::string cle = "<attributes><clef><sign>G</sign><line>2</line></clef></attributes>";
  const std::string fa = "<attributes><clef><sign>F</sign><line>4</line></clef></attributes>";
  const std::string noire = "\\xCF", blanche = "\\xFA", ronde = "w", pause = "\\xB7", demiPause = "\\xEE";
  const struct {
    const char* nom;
    std::string autre;  // the other staff's bar
    size_t noires, blanches, rondes, pauses;
  } cas[] = {
      {"a whole-bar rest", "<note><rest measure=\"yes\"/><duration>8</duration></note>", 2, 0, 0, 1},
      {"a whole note", Note("D", 5, 8, "whole"), 2, 0, 1, 0},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    const std::string xml =
        "<?xml version=\"1.0\"?><score-partwise version=\"3.1\"><part-list><score-part id=\"P1\"><part-name>"
        "</part-name></score-part><score-part id=\"P2\"><part-name></part-name></score-part></part-list>"
        "<part id=\"P1\"><measure number=\"1\">" +
        attributs + "<clef><sign>F</sign><line>4</line></clef></attributes>" + soupir + cle +
        Note("C", 4, 2, "quarter") + soupir + fa + Note("C", 3, 2, "quarter") +
        "</measure></part><part id=\"P2\"><measure number=\"1\">" + attributs +
        "<clef><sign>G</sign><line>2</line></clef></attributes>" + c.autre + "</measure></part></score-partwise>";
    const auto g = Glyphes(PremierePage(xml));
    std::string tous;
    for (const TexteEnregistre& t : g) tous += t.texte + " ";
    const std::string soupirs = "\\xCE";
    EXPECT_EQ(Compte(g, soupirs), 2u) << tous;
    EXPECT_EQ(Compte(g, demiPause), 0u) << tous;
    EXPECT_EQ(Compte(g, pause), c.pauses) << tous;
    EXPECT_EQ(Compte(g, noire), c.noires) << tous;
    EXPECT_EQ(Compte(g, blanche), c.blanches) << tous;
    EXPECT_EQ(Compte(g, ronde), c.rondes) << tous;
    // The quarter rests on the upper staff, the whole-bar rest on the lower.
    int basSoupirs = -100000;
    for (const TexteEnregistre& t : g)
      if (t.texte == soupirs) basSoupirs = std::max(basSoupirs, t.v);
    for (const TexteEnregistre& t : g) {
      if (t.texte == pause) {
        EXPECT_GT(t.v, basSoupirs + 40) << tous;
      }
    }
  }
}

// At a system's start a verse's line goes on from the margin only under a
// note still held from the system before (a syllable with its extender); a
// verse whose words ended, or wait, draws nothing there (a dash stood under
// every system's first note after a verse's last word).
TEST(NotesDessinees, AVersesLineGoesOnAtASystemsStartOnlyUnderAHeldNote) {
  const std::string e = Note("E", 4, 2, "quarter");
  const auto mot = [](const std::string& extra) {
    return Note("E", 4, 2, "quarter",
                "<lyric number=\"1\"><syllabic>single</syllabic><text>la</text>" + extra + "</lyric>");
  };
  auto mesure = [](int n, const std::string& corps) {
    return "</measure><measure number=\"" + std::to_string(n) + "\">" + corps;
  };
  const struct {
    const char* nom;
    std::string debut, fin;  // the first bar's first note, the fourth bar's third
    bool ligne;
  } cas[] = {
      {"words ended", mot(""), e, false},
      {"a word without extender before the break", e, mot(""), false},
      {"a word held over the break", e, mot("<extend/>"), true},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    const std::string musique = c.debut + e + e + e + mesure(2, e + e + e + e) + mesure(3, e + e + e + e) +
                                mesure(4, e + e + c.fin + e) +
                                mesure(5, "<print new-system=\"yes\"/>" + e + e + e + e) + mesure(6, e + e + e + e);
    const auto ops = PremierePage(Fichier(musique));
    const std::vector<std::array<int, 4>> lignes = LignesEnregistrees(ops);
    // The staff lines: the longest level lines; the last system's lowest.
    int longueur = 0;
    for (const auto& l : lignes)
      if (l[1] == l[3]) longueur = std::max(longueur, std::abs(l[2] - l[0]));
    int bas = 0, gauche = 100000;
    for (const auto& l : lignes)
      if (l[1] == l[3] && std::abs(l[2] - l[0]) * 4 >= longueur && l[1] > bas) bas = l[1];
    for (const auto& l : lignes)
      if (l[1] == bas && std::abs(l[2] - l[0]) * 4 >= longueur) gauche = std::min({gauche, l[0], l[2]});
    // Short level lines under the last system's staff, near its start.
    int traits = 0;
    for (const auto& l : lignes)
      if (l[1] == l[3] && l[1] > bas && l[1] < bas + longueur / 10 && std::min(l[0], l[2]) < gauche + longueur / 20 &&
          std::abs(l[2] - l[0]) < longueur / 4)
        traits++;
    EXPECT_EQ(traits > 0, c.ligne);
  }
}

// A later verse's syllable held with '_' has its extender end at the last
// note it is sung over: after a note the verse skips ('*'), "wit_" ends
// under its bar's last note, with no piece of line at the next bar's start
// before "To"; "wit__" held into the next bar goes on over the bar line to
// that bar's first note (it stopped at the bar line).
TEST(NotesDessinees, ALaterVersesExtenderEndsUnderItsLastHeldNote) {
  const struct {
    const char* nom;
    const char* vers;
    bool surLaMesureSuivante;  // the extender reaches the next bar's first note
  } cas[] = {
      {"held in its bar", "w:* wit_ To me", false},
      {"held over the bar line", "w:* wit__ me", true},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    DossierTemp dossier;
    const std::string abc = std::string("X:1\nM:3/4\nL:1/8\nK:G\nG3 A B2|d4 B2|G6|\nw:a b c d e f\n") + c.vers + "\n";
    const auto ops = OperationsPremierePage(dossier.Ecrit("verse.abc", abc));
    ASSERT_FALSE(ops.empty());
    const auto textes = TextesEnregistres(ops);
    auto texte = [&](const std::string& t) {
      for (const TexteEnregistre& e : textes)
        if (e.texte == t) return e;
      ADD_FAILURE() << "no " << t;
      return TexteEnregistre{0, 0, t};
    };
    // Verse 1's syllables stand under the notes: "c" under bar 1's last,
    // "d" under bar 2's first.
    const TexteEnregistre sousC = texte("c"), sousD = texte("d"), wit = texte("wit");
    ASSERT_GT(wit.v, sousC.v);
    // The extender: level lines in verse 2's row, right of "wit".
    int droite = 0, pieces = 0;
    for (const auto& l : LignesEnregistrees(ops))
      if (l[1] == l[3] && l[1] > sousC.v && l[1] <= wit.v + 2 && std::min(l[0], l[2]) > wit.h) {
        droite = std::max({droite, l[0], l[2]});
        pieces++;
      }
    ASSERT_GT(pieces, 0);
    if (c.surLaMesureSuivante) {
      EXPECT_GE(droite, sousD.h);
    } else {
      EXPECT_LT(droite, (sousC.h + sousD.h) / 2) << "extender ink between bar 1's last note and \"To\"";
    }
  }
}

// A song's words at the ends of its lines: "Eis", held over a tie into the
// next system, has its extender run to the end of the system and go on at
// the next one's start, under the tied note; "blü", the piece's last
// syllable, a word left unfinished, keeps its hyphen (none was drawn).
TEST(NotesDessinees, TheWordsKeepTheirLinesAndHyphensAtTheLinesEnds) {
  const auto ops = OperationsPremierePage(DataPath("musicxml/lyric-line-ends.musicxml"));
  ASSERT_FALSE(ops.empty());
  const auto textes = TextesEnregistres(ops);
  const auto lignes = LignesEnregistrees(ops);
  // The first syllable so starting, under the level `sous`.
  const auto texte = [&](const std::string& debut, int sous = INT32_MIN) {
    for (const TexteEnregistre& t : textes)
      if (t.texte.rfind(debut, 0) == 0 && t.v > sous) return t;
    ADD_FAILURE() << "no " << debut;
    return TexteEnregistre{0, 0, debut};
  };
  const std::vector<int> portees = LignesDePortees(lignes, 1);
  ASSERT_GE(portees.size(), 10u);
  const int espace = (portees[4] - portees[0]) / 4;
  ASSERT_GT(espace, 0);
  // The staff's right end: the longest level line's.
  int finSysteme = 0;
  for (const auto& l : lignes)
    if (l[1] == portees[0] && l[3] == l[1]) finSysteme = std::max({finSysteme, l[0], l[2]});
  // Level lines in a syllable's row (between its baseline and a staff space
  // above it), right of where it starts.
  const auto dansLaRangee = [&](const TexteEnregistre& t, int gauche) {
    std::vector<std::array<int, 4>> out;
    for (const auto& l : lignes)
      if (l[1] == l[3] && l[1] <= t.v + 1 && l[1] > t.v - espace && std::min(l[0], l[2]) > gauche) out.push_back(l);
    return out;
  };
  const TexteEnregistre eis = texte("Eis"), ist = texte("ist", eis.v + espace), blu = texte("bl");
  int droite = 0;
  for (const auto& l : dansLaRangee(eis, eis.h)) droite = std::max({droite, l[0], l[2]});
  EXPECT_GT(droite, finSysteme - espace) << "the extender reaches the system's end";
  // On the next system, before "ist": the held note's piece of line.
  int suite = 0;
  for (const auto& l : dansLaRangee(ist, 0))
    if (std::max(l[0], l[2]) < ist.h) suite++;
  EXPECT_GT(suite, 0) << "the extender goes on under the tied note";
  // The unfinished last word's hyphen: a short stroke just after it.
  int traits = 0;
  for (const auto& l : dansLaRangee(blu, blu.h))
    if (std::abs(l[2] - l[0]) < 2 * espace && std::min(l[0], l[2]) < blu.h + 4 * espace) traits++;
  EXPECT_EQ(traits, 1);
}

// A song line's elided pairs, two syllables sung on one note ("all‿mein"):
// each pair's arc lies in the gap between the two words, about as wide as
// the gap, under their baseline and so clear of the letters, and deep and
// heavy enough to read at the words' size.
TEST(NotesDessinees, AnElisionsArcSpansTheGapUnderTheWords) {
  const auto ops = OperationsPremierePage(DataPath("musicxml/lyric-elisions.musicxml"));
  ASSERT_FALSE(ops.empty());
  const auto textes = TextesEnregistres(ops);
  const std::vector<int> portees = LignesDePortees(LignesEnregistrees(ops), 1);
  ASSERT_GE(portees.size(), 5u);
  const int espace = (portees[4] - portees[0]) / 4;
  ASSERT_GT(espace, 0);
  // The strokes drawn, each with the pen's size then.
  struct Trait {
    std::array<int, 4> l;
    int plume;
  };
  std::vector<Trait> traits;
  const auto lignes = LignesEnregistrees(ops);
  int plume = 1;
  size_t n = 0;
  for (const std::string& op : ops) {
    int a = 0, b = 0;
    if (std::sscanf(op.c_str(), "PnSize (%d,%d)", &a, &b) == 2) plume = std::min(a, b);
    const bool ligne = op.rfind("Line ", 0) == 0 || op.rfind("ShortLine", 0) == 0 || op.rfind("LineFrom", 0) == 0;
    if (ligne && n < lignes.size()) traits.push_back({lignes[n++], plume});
  }
  ASSERT_EQ(n, lignes.size());
  const struct { const char *avant, *apres; } paires[] = {{"all", "mein"}, {"Sang", "ist"}, {"zu", "eigen"}};
  for (const auto& p : paires) {
    SCOPED_TRACE(p.avant);
    // The first word, where the pen stood after it, and the second word.
    size_t i = 0;
    while (i < textes.size() && textes[i].texte != p.avant) i++;
    ASSERT_LT(i + 1, textes.size());
    const TexteEnregistre avant = textes[i], fin = textes[i + 1];
    const TexteEnregistre* apres = nullptr;
    for (size_t j = i + 1; j < textes.size() && !apres; j++)
      if (textes[j].texte.rfind(p.apres, 0) == 0 && textes[j].v == avant.v) apres = &textes[j];
    ASSERT_NE(apres, nullptr);
    const int base = avant.v, gauche = fin.h, droite = apres->h;
    ASSERT_GT(droite, gauche) << "a gap between the two words";
    // The arc's ink: strokes under the words' baseline, within a staff space
    // of it, around the gap.
    int x0 = INT32_MAX, x1 = INT32_MIN, haut = INT32_MAX, bas = INT32_MIN, hautBords = INT32_MAX, epais = 0;
    for (const Trait& t : traits) {
      const auto& l = t.l;
      if (std::min(l[1], l[3]) <= base - espace || std::max(l[1], l[3]) > base + espace) continue;
      if (std::max(l[0], l[2]) < gauche - espace / 2 || std::min(l[0], l[2]) > droite + espace / 2) continue;
      x0 = std::min({x0, l[0], l[2]});
      x1 = std::max(x1, std::max(l[0], l[2]) + t.plume);
      haut = std::min({haut, l[1], l[3]});
      bas = std::max(bas, std::max(l[1], l[3]) + t.plume);
      epais = std::max(epais, t.plume);
    }
    ASSERT_LT(x0, x1) << "an arc is drawn between the words";
    EXPECT_GT(haut, base) << "the arc stays under the baseline, clear of the letters";
    EXPECT_LE(x0, gauche + (droite - gauche) / 5) << "it starts at the gap's left";
    EXPECT_GE(x1, droite - (droite - gauche) / 5) << "it reaches the gap's right";
    EXPECT_LT(x1 - x0, 3 * (droite - gauche)) << "and stays by the gap";
    // Its ends higher than its middle: an arc, deep enough to see.
    for (const Trait& t : traits)
      if (std::min(t.l[0], t.l[2]) == x0) hautBords = std::min({hautBords, t.l[1], t.l[3]});
    EXPECT_GE(bas - hautBords, espace / 3) << "the arc dips visibly";
    EXPECT_GE(epais * 12, espace) << "as heavy as the letters' strokes, not a hairline";
  }
}

// A hymn's phrase end: the alto's and the bass's fermatas written over the
// staff (their voices' stems down) stand over the soprano's and the tenor's
// stems up, not on them.
TEST(NotesDessinees, ALowerVoicesFermataAboveTheStaffClearsTheUpperVoicesStem) {
  const std::string fermata = "<notations><fermata type=\"upright\"/></notations>";
  const auto voix = [](const std::string& step, int octave, int v, const char* stem, int staff,
                       const std::string& extra) {
    return Note(step, octave, 4, "half",
                "<voice>" + std::to_string(v) + "</voice><stem>" + stem + "</stem><staff>" + std::to_string(staff) +
                    "</staff>" + extra) +
           Note(step, octave, 4, "half",
                "<voice>" + std::to_string(v) + "</voice><stem>" + stem + "</stem><staff>" + std::to_string(staff) +
                    "</staff>");
  };
  const std::string retour = "<backup><duration>8</duration></backup>";
  const std::string musique = voix("B", 4, 1, "up", 1, "") + retour + voix("G", 4, 2, "down", 1, fermata) + retour +
                              voix("D", 4, 5, "up", 2, "") + retour + voix("G", 2, 6, "down", 2, fermata);
  const auto ops = PremierePage(Fichier(musique, 2));
  const auto glyphes = Glyphes(ops);
  const auto lignes = LignesEnregistrees(ops);
  const std::vector<int> portees = LignesDePortees(lignes, 2);
  ASSERT_GE(portees.size(), 10u);
  const int espace = (portees[4] - portees[0]) / 4;
  ASSERT_GT(espace, 0);
  int fermatas = 0;
  for (const TexteEnregistre& f : glyphes) {
    if (f.texte != "U") continue;
    fermatas++;
    // The stems under the fermata's arc: vertical lines shorter than the
    // staff, within its width, on its staff (reaching below it, from less
    // than eight spaces under it).
    int tiges = 0;
    for (const auto& l : lignes) {
      if (l[0] != l[2] || l[0] < f.h || l[0] > f.h + 3 * espace || std::abs(l[3] - l[1]) >= 4 * espace ||
          std::max(l[1], l[3]) < f.v - espace || std::min(l[1], l[3]) > f.v + 8 * espace)
        continue;
      tiges++;
      EXPECT_GT(std::min(l[1], l[3]), f.v) << "a stem reaches into the fermata at " << f.h;
    }
    EXPECT_GT(tiges, 0) << "the upper voice's stem under the fermata";
  }
  EXPECT_EQ(fermatas, 2);
}

// A song's hyphens and extenders as a singer reads them: one hyphen between
// "hea" and "ven" across a rest and a bar line, and one between "le" and
// "lu" across a note sung on "le" over the bar line (two stood there, one
// each side of the bar line); no extender after a syllable held on its one
// note, whether the next syllable follows in its bar ("day", "we"), past the
// bar line ("high", "and") or past a rest ("low,", "Al"); "sing", held over
// a tie, keeps its extender under the tied note.
TEST(NotesDessinees, HyphensAndExtendersRunOnlyWhereASyllableGoesOn) {
  const auto ops = OperationsPremierePage(DataPath("musicxml/words-held-and-hyphened.musicxml"));
  ASSERT_FALSE(ops.empty());
  const auto textes = TextesEnregistres(ops);
  const auto lignes = LignesEnregistrees(ops);
  const auto texte = [&](const std::string& t) {
    for (const TexteEnregistre& e : textes)
      if (e.texte == t) return e;
    ADD_FAILURE() << "no " << t;
    return TexteEnregistre{0, 0, t};
  };
  const std::vector<int> portees = LignesDePortees(lignes, 1);
  ASSERT_GE(portees.size(), 5u);
  const int espace = (portees[4] - portees[0]) / 4;
  ASSERT_GT(espace, 0);
  // Level lines in the words' row wholly between two syllables' starts.
  const auto entre = [&](const std::string& a, const std::string& b) {
    const TexteEnregistre ta = texte(a), tb = texte(b);
    std::vector<std::array<int, 4>> out;
    for (const auto& l : lignes)
      if (l[1] == l[3] && l[1] <= ta.v + 1 && l[1] > ta.v - espace && std::min(l[0], l[2]) > ta.h &&
          std::max(l[0], l[2]) < tb.h)
        out.push_back(l);
    return out;
  };
  const struct {
    const char *de, *a;
    size_t traits;
  } cas[] = {
      {"hea", "ven", 1}, {"le", "lu", 1}, {"high", "and", 0}, {"low,", "Al", 0}, {"day", "we", 0}, {"we", "sing", 0},
  };
  for (const auto& c : cas) {
    const auto l = entre(c.de, c.a);
    EXPECT_EQ(l.size(), c.traits) << c.de << " .. " << c.a;
    for (const auto& t : l) EXPECT_LT(std::abs(t[2] - t[0]), 2 * espace) << c.de << ": a hyphen, not a line";
  }
  // The held "sing": its extender reaches past the bar line, under the tied
  // note, and stops before "on.".
  const TexteEnregistre sing = texte("sing"), on = texte("on.");
  int droite = 0;
  for (const auto& l : entre("sing", "on.")) droite = std::max({droite, l[0], l[2]});
  EXPECT_GT(droite, sing.h + 4 * espace) << "the extender under the tied note";
  EXPECT_LT(droite, on.h);
}

// A drum kit's instruments, each on a staff of its own merged into one, beamed
// together: the beam stands over the stems the file sets up, as on one staff
// (it was taken for a beam across two staves and lay on the heads, stemless).
TEST(NotesDessinees, ABeamJoiningADrumKitsInstrumentsStandsOverItsStems) {
  std::string instruments, sons, notes;
  const struct {
    const char* step;
    int instrument;
    const char* beam;
  } frappes[] = {{"E", 48, "begin"}, {"F", 49, "end"}, {"A", 50, "begin"}, {"F", 51, "end"}};
  for (const auto& f : frappes) {
    const std::string id = "P1-I" + std::to_string(f.instrument);
    instruments +=
        "<score-instrument id=\"" + id + "\"><instrument-name>" + id + "</instrument-name></score-instrument>";
    sons += "<midi-instrument id=\"" + id + "\"><midi-channel>10</midi-channel><midi-unpitched>" +
            std::to_string(f.instrument) + "</midi-unpitched></midi-instrument>";
    notes += std::string("<note><unpitched><display-step>") + f.step +
             "</display-step><display-octave>5</display-octave></unpitched><duration>1</duration><instrument id=\"" +
             id + "\"/><voice>1</voice><type>eighth</type><stem>up</stem><beam number=\"1\">" + f.beam +
             "</beam></note>";
  }
  const std::string xml =
      "<?xml version=\"1.0\"?><score-partwise version=\"3.1\"><part-list><score-part id=\"P1\"><part-name>"
      "</part-name>" +
      instruments + sons +
      "</score-part></part-list><part id=\"P1\"><measure number=\"1\"><attributes><divisions>2</divisions><time>"
      "<beats>2</beats><beat-type>4</beat-type></time><clef><sign>percussion</sign></clef></attributes>" +
      notes + "</measure></part></score-partwise>";
  const std::vector<std::array<int, 4>> lignes = LignesEnregistrees(PremierePage(xml));
  // The staff: the longest level lines.
  int longueur = 0;
  for (const auto& l : lignes)
    if (l[1] == l[3]) longueur = std::max(longueur, std::abs(l[2] - l[0]));
  int haut = INT32_MAX, bas = INT32_MIN;
  for (const auto& l : lignes)
    if (l[1] == l[3] && std::abs(l[2] - l[0]) * 2 >= longueur) haut = std::min(haut, l[1]), bas = std::max(bas, l[1]);
  ASSERT_LT(haut, bas);
  const int espace = (bas - haut) / 4;
  // Stems up from the heads reach well over the staff (each at its own x);
  // bar lines do not.
  std::vector<int> tiges;
  for (const auto& l : lignes)
    if (l[0] == l[2] && std::min(l[1], l[3]) < haut - espace && std::abs(l[3] - l[1]) > espace) tiges.push_back(l[0]);
  std::sort(tiges.begin(), tiges.end());
  tiges.erase(std::unique(tiges.begin(), tiges.end()), tiges.end());
  EXPECT_EQ(tiges.size(), 4u);
}

// A beamed triplet whose first stem the file points up, away from the beam the
// other two take below, is drawn with that stem turned to the beam: the 3
// stands under the beam, below every head, not between the beam and the heads.
TEST(NotesDessinees, ATripletsNumberStandsBeyondItsBeam) {
  const auto croche = [](const char* step, int octave, const char* stem, const char* beam, const std::string& tuplet) {
    return Note(step, octave, 1, "eighth",
                "<time-modification><actual-notes>3</actual-notes><normal-notes>2</normal-notes></time-modification>"
                "<stem>" +
                    std::string(stem) + "</stem><beam number=\"1\">" + beam + "</beam>" +
                    (tuplet.empty() ? "" : "<notations><tuplet type=\"" + tuplet + "\" bracket=\"no\"/></notations>"));
  };
  const std::string mesure = "<attributes><divisions>3</divisions></attributes>" +
                             croche("A", 4, "up", "begin", "start") + croche("B", 4, "down", "continue", "") +
                             croche("C", 5, "down", "end", "stop") + Note("A", 4, 9, "half", "<dot/>");
  const auto g = Glyphes(PremierePage(Fichier(mesure)));
  // A staff space from the meter's two figures, two spaces apart.
  std::vector<int> quatres, tetes, trois;
  for (const TexteEnregistre& t : g) {
    if (t.texte == "4") quatres.push_back(t.v);
    if (t.texte == "\\xCF") tetes.push_back(t.v);
    if (t.texte == "\\xA3") trois.push_back(t.v);
  }
  ASSERT_GE(quatres.size(), 2u);
  ASSERT_FALSE(tetes.empty());
  ASSERT_FALSE(trois.empty());
  const int interligne =
      (*std::max_element(quatres.begin(), quatres.end()) - *std::min_element(quatres.begin(), quatres.end())) / 2;
  // The beam stands some three spaces and a half from the heads; the number beyond it.
  const int plusBasse = *std::max_element(tetes.begin(), tetes.end());
  for (int v : trois) EXPECT_GT(v, plusBasse + 3 * interligne) << "the 3 between the heads and the beam";
}

// Two triplets under one beam show a 3 each, over their own three notes, as
// the file marks their bounds; one 3 over the six read as a sextuplet.
TEST(NotesDessinees, TwoTripletsUnderOneBeamShowTwoNumbers) {
  const auto double_ = [](const char* step, const char* beam, const std::string& tuplet) {
    return Note(step, 5, 1, "16th",
                "<time-modification><actual-notes>3</actual-notes><normal-notes>2</normal-notes></time-modification>"
                "<beam number=\"1\">" +
                    std::string(beam) + "</beam><beam number=\"2\">" + beam + "</beam>" +
                    (tuplet.empty() ? "" : "<notations><tuplet type=\"" + tuplet + "\" bracket=\"no\"/></notations>"));
  };
  const std::string mesure = "<attributes><divisions>6</divisions></attributes>" + double_("C", "begin", "start") +
                             double_("D", "continue", "") + double_("E", "continue", "stop") +
                             double_("F", "continue", "start") + double_("G", "continue", "") +
                             double_("A", "end", "stop") + Note("B", 4, 18, "half", "<dot/>");
  const auto g = Glyphes(PremierePage(Fichier(mesure)));
  std::vector<int> places;
  for (const TexteEnregistre& t : g)
    if (t.texte == "\\xA3" && std::find(places.begin(), places.end(), t.h) == places.end()) places.push_back(t.h);
  EXPECT_EQ(places.size(), 2u);
}

// A grace note is drawn wherever it is written: before a rest (on the next
// note of its voice, as it is played into it), before the rest that ends a
// bar, after the rest that ends a bar (on the next bar's first note), and
// after the rest that ends the score (after the last note before it).
TEST(NotesDessinees, GraceNotesNextToRestsAreDrawn) {
  const std::string noir = "\\xCF";
  const auto grace = [](const char* step) {
    return std::string("<note><grace/><pitch><step>") + step +
           "</step><octave>5</octave></pitch><voice>1</voice><type>eighth</type></note>";
  };
  const auto silence = [](int duration, const char* type) {
    return "<note><rest/><duration>" + std::to_string(duration) + "</duration><voice>1</voice><type>" + type +
           "</type></note>";
  };
  const std::string q = "quarter", v = "<voice>1</voice>";
  const std::string mesure2 = "</measure><measure number=\"2\">";
  const struct {
    const char* nom;
    std::string musique;
    size_t notes;  // filled heads of the notes, the grace note's left out
    size_t avant;  // heads of notes left of the grace note
  } cas[] = {
      {"before a rest, a note after it in the bar",
       Note("C", 5, 2, q, v) + grace("A") + silence(2, "quarter") + Note("E", 5, 2, q, v) + Note("F", 5, 2, q, v), 3,
       1},
      {"before the rest that ends the bar",
       Note("C", 5, 2, q, v) + Note("D", 5, 2, q, v) + grace("A") + silence(4, "half"), 2, 2},
      {"after the rest that ends the bar",
       Note("C", 5, 2, q, v) + silence(6, "half") + grace("A") + mesure2 + Note("E", 5, 2, q, v) + silence(6, "half"),
       2, 1},
      {"between two rests that end the bar",
       Note("C", 5, 2, q, v) + silence(2, "quarter") + grace("A") + silence(4, "half") + mesure2 +
           Note("E", 5, 2, q, v) + silence(6, "half"),
       2, 1},
      {"after the rest that ends the score", Note("C", 5, 2, q, v) + silence(6, "half") + grace("A"), 1, 1},
  };
  for (const auto& c : cas) {
    const auto g = Glyphes(PremierePage(Fichier(c.musique)));
    std::vector<TexteEnregistre> tetes;
    for (const TexteEnregistre& t : g)
      if (t.texte == noir) tetes.push_back(t);
    ASSERT_EQ(tetes.size(), c.notes + 1) << c.nom;
    // The grace note's A5 is the highest head.
    const auto a = std::min_element(tetes.begin(), tetes.end(),
                                    [](const TexteEnregistre& x, const TexteEnregistre& y) { return x.v < y.v; });
    const size_t gauche = size_t(
        std::count_if(tetes.begin(), tetes.end(), [&](const TexteEnregistre& t) { return &t != &*a && t.h < a->h; }));
    EXPECT_EQ(gauche, c.avant) << c.nom;
  }
}

// Seventeen sixteenths in the time of three quarters show their 17, not a
// number that the tuplet word's nibbles could hold, nor none.
TEST(NotesDessinees, ASeventeenTupletShowsSeventeen) {
  std::string mesure = "<attributes><divisions>17</divisions></attributes>";
  const char* pas[] = {"C", "D", "E", "F", "G", "A", "B"};
  for (int k = 0; k < 17; k++) {
    const std::string beam = k == 0 ? "begin" : k == 16 ? "end" : "continue";
    std::string extra =
        "<time-modification><actual-notes>17</actual-notes><normal-notes>3</normal-notes><normal-type>quarter"
        "</normal-type></time-modification><beam number=\"1\">" +
        beam + "</beam><beam number=\"2\">" + beam + "</beam>";
    if (k == 0) extra += "<notations><tuplet type=\"start\" bracket=\"yes\"/></notations>";
    if (k == 16) extra += "<notations><tuplet type=\"stop\"/></notations>";
    mesure += Note(pas[k % 7], 4 + k / 7, 3, "16th", extra);
  }
  mesure += Note("C", 5, 17, "quarter");
  const auto g = Glyphes(PremierePage(Fichier(mesure)));
  // The music font's tuplet digits, as the picture lists them.
  const auto chiffre = [](int d) {
    char c[8];
    std::snprintf(c, sizeof c, "\\x%02X", unsigned(ChiffreTuplet[d]));
    return std::string(c);
  };
  std::vector<TexteEnregistre> uns, septs;
  for (const TexteEnregistre& t : g) {
    if (t.texte == chiffre(1)) uns.push_back(t);
    if (t.texte == chiffre(7)) septs.push_back(t);
  }
  ASSERT_EQ(uns.size(), 1u);
  ASSERT_EQ(septs.size(), 1u);
  // One number over the tuplet's notes: the 7 just right of the 1, on its
  // baseline.
  std::vector<int> tetes;
  for (const TexteEnregistre& t : g)
    if (t.texte == "\\xCF") tetes.push_back(t.h);
  ASSERT_GE(tetes.size(), 17u);
  std::sort(tetes.begin(), tetes.end());
  const int debut = tetes.front(), fin = tetes[16];
  EXPECT_EQ(septs[0].v, uns[0].v);
  EXPECT_GT(septs[0].h, uns[0].h);
  EXPECT_LT(septs[0].h - uns[0].h, (fin - debut) / 8);
  EXPECT_GT(uns[0].h, debut);
  EXPECT_LT(septs[0].h, fin);
}

// A tuplet's placement puts its number on that side of the notes whatever
// their stems: above high notes whose stems hang down, below low notes whose
// stems rise; without one the number stays on the stems' side.
TEST(NotesDessinees, ATupletStandsOnTheSideItsPlacementSays) {
  // Three beamed eighths (steps and octaves, e.g. "D5F5A5") in a triplet.
  const auto triolet = [](const std::string& notes, const std::string& tuplet) {
    std::string m;
    for (size_t k = 0; k < 3; k++) {
      const std::string beam = k == 0 ? "begin" : k == 2 ? "end" : "continue";
      std::string extra =
          "<time-modification><actual-notes>3</actual-notes><normal-notes>2</normal-notes></time-modification>"
          "<beam number=\"1\">" +
          beam + "</beam>";
      if (k == 0) extra += "<notations><tuplet type=\"start\"" + tuplet + "/></notations>";
      if (k == 2) extra += "<notations><tuplet type=\"stop\"/></notations>";
      m += "<note><pitch><step>" + notes.substr(2 * k, 1) + "</step><octave>" + notes.substr(2 * k + 1, 1) +
           "</octave></pitch><duration>1</duration><type>eighth</type>" + extra + "</note>";
    }
    return "<attributes><divisions>3</divisions></attributes>" + m +
           "<note><rest/><duration>9</duration><type>half</type><dot/></note>";
  };
  const struct {
    const char* nom;
    const char* notes;
    std::string placement;
    bool dessus;
    bool cotetetes;  // on the heads' side (stems the other way)
  } cas[] = {
      {"high notes, above", "D5F5A5", " placement=\"above\"", true, true},
      {"high notes, as the stems", "D5F5A5", "", false, false},
      {"low notes, below", "D4F4A4", " placement=\"below\"", false, true},
      {"low notes, as the stems", "D4F4A4", "", true, false},
      {"middle line, above", "B4B4B4", " placement=\"above\"", true, true},
      {"middle line, below", "B4B4B4", " placement=\"below\"", false, false},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    const auto ops = PremierePage(Fichier(triolet(c.notes, " bracket=\"yes\"" + c.placement)));
    const auto g = Glyphes(ops);
    std::vector<int> tetes, trois;
    for (const TexteEnregistre& t : g) {
      if (t.texte == "\\xCF") tetes.push_back(t.v);
      if (t.texte == "\\xA3") trois.push_back(t.v);
    }
    ASSERT_EQ(tetes.size(), 3u);
    ASSERT_EQ(trois.size(), 1u);
    // The bracket slopes with the notes: the number is over or under the
    // middle note's head, and the stems' side is far from the other.
    std::sort(tetes.begin(), tetes.end());
    if (c.dessus) EXPECT_LT(trois[0], tetes[1]);
    else EXPECT_GT(trois[0], tetes[1]);
    if (!c.cotetetes) continue;
    // On the heads' side the number and the bracket stand wholly out of the
    // staff. The staff's lines: the longest level ones; the bracket's: those
    // the same triplet drawn without a bracket lacks.
    const std::vector<std::array<int, 4>> lignes = LignesEnregistrees(ops);
    int portee = 0;
    for (const auto& l : lignes)
      if (l[1] == l[3]) portee = std::max(portee, std::abs(l[2] - l[0]));
    std::vector<int> ys;
    for (const auto& l : lignes)
      if (l[1] == l[3] && std::abs(l[2] - l[0]) == portee) ys.push_back(l[1]);
    std::sort(ys.begin(), ys.end());
    ASSERT_GE(ys.size(), 5u);
    const int haut = ys.front(), bas = ys.back(), espace = (bas - haut) / 4;
    const std::vector<std::array<int, 4>> sans =
        LignesEnregistrees(PremierePage(Fichier(triolet(c.notes, " bracket=\"no\"" + c.placement))));
    std::vector<std::array<int, 4>> crochet;
    for (const auto& l : lignes)
      if (std::find(sans.begin(), sans.end(), l) == sans.end()) crochet.push_back(l);
    ASSERT_GE(crochet.size(), 2u) << "hooks and line";
    for (const auto& l : crochet) {
      if (c.dessus) EXPECT_LT(std::max(l[1], l[3]), haut) << "bracket over the top line";
      else EXPECT_GT(std::min(l[1], l[3]), bas) << "bracket under the bottom line";
    }
    // A digit stands less than a space and a half tall over its baseline.
    if (c.dessus) EXPECT_LT(trois[0], haut) << "number over the top line";
    else EXPECT_GT(trois[0] - 3 * espace / 2, bas) << "number under the bottom line";
  }
}

// A piano bar opening with chords whose accidentals stack in three columns,
// each chord arpeggiated, after a bar of sixteenths: the accidentals and the
// arpeggios stand inside their bar, none on a bar line. Before, the bar kept
// room for one accidental only and the first chord's signs ran over the bar
// line into the bar before.
TEST(NotesDessinees, AChordsStackedAccidentalsAndArpeggioStayInTheirBar) {
  const std::vector<std::string> ops = OperationsPremierePage(DataPath("musicxml/piano-chord-accidentals.musicxml"));
  ASSERT_FALSE(ops.empty());
  const std::vector<std::array<int, 4>> lignes = LignesEnregistrees(ops);
  const std::vector<int> ys = LignesDePortees(lignes, 2);
  ASSERT_GE(ys.size(), 10u) << "two staves";
  const double il = double(ys[4] - ys[0]) / 4.0;
  // Bar lines run down from the upper staff's top line through the staff
  // (stems start at heads, and are shorter).
  std::vector<int> barres;
  for (const auto& l : lignes)
    if (l[0] == l[2] && std::abs(std::min(l[1], l[3]) - ys[0]) <= 3 && std::abs(l[1] - l[3]) >= ys[4] - ys[0] - 3)
      barres.push_back(l[0]);
  ASSERT_GE(barres.size(), 3u);
  // Sharps, naturals and the arpeggios' wave glyphs; each about a space wide.
  size_t signes = 0;
  for (const TexteEnregistre& t : TextesEnregistres(ops)) {
    const bool alteration = t.texte == "#" || t.texte == "n";
    if (!alteration && t.texte != "g") continue;
    signes += alteration ? 1 : 0;
    for (int x : barres)
      EXPECT_FALSE(x >= t.h - 1 && x <= t.h + int(il))
          << "'" << t.texte << "' at " << t.h << " on the bar line at " << x;
  }
  EXPECT_EQ(signes, 9u) << "the chords' sharps and naturals";
}

// A lead sheet in F major whose rhythm slashes are slash heads on B: no
// slash draws an accidental (not even the natural an exporter writes for
// one), and the slashes leave the bar's accidentals to its real notes: the
// melody's B flat after two slashes takes no flat. The only flats drawn are
// the key signature's, one a system. The chord kinds whose text already
// holds the seventh that a degree adds again read "C7sus", "C9sus", "C7".
// Before, the slashes drew naturals, the B flat after them a flat, and the
// names read "C7susadd7".
TEST(NotesDessinees, RhythmSlashesDrawNoAccidentalAndChordsNoRepeatedDegree) {
  const std::vector<std::string> ops = OperationsPremierePage(DataPath("musicxml/lead-sheet-slashes.musicxml"));
  ASSERT_FALSE(ops.empty());
  const std::vector<TexteEnregistre> textes = TextesEnregistres(ops);
  const size_t systemes = LignesDePortees(LignesEnregistrees(ops), 2).size() / 5;
  ASSERT_GE(systemes, 1u);
  EXPECT_EQ(Compte(textes, "n"), 0u) << "a natural drawn";
  EXPECT_EQ(Compte(textes, "b"), systemes) << "a flat drawn besides the key signatures";
  std::string mots;
  for (const TexteEnregistre& t : textes) mots += t.texte;
  for (const char* nom : {"C7sus", "C9sus", "C7"}) EXPECT_NE(mots.find(nom), std::string::npos) << nom;
  EXPECT_EQ(mots.find("add"), std::string::npos) << "a degree written twice";
}
