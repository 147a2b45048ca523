// Piano and drum parts as exporting programs write them (a <staff> on each
// note, chords written member by member), read back from the first page's
// recorded picture: notes crossing between the two staves of a part, and a
// drum kit's instruments sharing one voice.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "PluginFixtures.h"
#include "support/Enregistrements.h"

using namespace tamrel_test;

namespace {

// One part of two staves (treble over bass), each string one bar's music;
// 4/4, a quarter of two divisions.
std::string Piano(const std::vector<std::string>& mesures) {
  std::string xml =
      "<?xml version=\"1.0\"?><score-partwise version=\"3.1\"><part-list><score-part id=\"P1\"><part-name>"
      "</part-name></score-part></part-list><part id=\"P1\">";
  for (size_t m = 0; m < mesures.size(); m++) {
    xml += "<measure number=\"" + std::to_string(m + 1) + "\">";
    if (m == 0)
      xml +=
          "<attributes><divisions>2</divisions><time><beats>4</beats><beat-type>4</beat-type></time><staves>2"
          "</staves><clef number=\"1\"><sign>G</sign><line>2</line></clef><clef number=\"2\"><sign>F</sign>"
          "<line>4</line></clef></attributes>";
    xml += mesures[m] + "</measure>";
  }
  return xml + "</part></score-partwise>";
}

// A note on a staff; `avant` goes before the pitch (<chord/>, <grace/>),
// `apres` after the staff (beams, notations).
std::string Note(const std::string& step, int octave, int duration, const std::string& type, int voice, int staff,
                 const std::string& stem, const std::string& avant = "", const std::string& apres = "") {
  return "<note>" + avant + "<pitch><step>" + step + "</step><octave>" + std::to_string(octave) + "</octave></pitch>" +
         (duration > 0 ? "<duration>" + std::to_string(duration) + "</duration>" : "") + "<voice>" +
         std::to_string(voice) + "</voice><type>" + type + "</type><stem>" + stem + "</stem><staff>" +
         std::to_string(staff) + "</staff>" + apres + "</note>";
}

std::string Beam(const std::string& etat) { return "<beam number=\"1\">" + etat + "</beam>"; }

std::vector<TexteEnregistre> Textes(const std::string& xml) {
  DossierTemp dossier;
  const std::vector<std::string> ops = OperationsPremierePage(dossier.Ecrit("notes.musicxml", xml));
  EXPECT_FALSE(ops.empty());
  return TextesEnregistres(ops);
}

// Flags of eighths and sixteenths, either stem direction.
size_t Drapeaux(const std::vector<TexteEnregistre>& textes) {
  return size_t(std::count_if(textes.begin(), textes.end(), [](const TexteEnregistre& t) {
    return t.texte == "j" || t.texte == "J" || t.texte == "k" || t.texte == "K";
  }));
}

// Black heads, from top to bottom of the page.
std::vector<TexteEnregistre> Noires(const std::vector<TexteEnregistre>& textes) {
  std::vector<TexteEnregistre> out;
  for (const TexteEnregistre& t : textes)
    if (t.texte == "\\xCF") out.push_back(t);
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.v < b.v; });
  return out;
}

}  // namespace

// A chord split between the staves (right hand's notes over the left hand's,
// one voice) under a beam: every stem reaches the beam, no note keeps a
// flag. Exports write the beam on each member of the chord, or on its first
// member only.
TEST(NotesCroisees, AChordSplitBetweenStavesUnderABeamHasNoFlag) {
  const auto mesure = [](bool tousLesMembres) {
    const char* etats[4] = {"begin", "continue", "continue", "end"};
    const char* hauts[4] = {"C", "E", "G", "B"};
    std::string m;
    for (int groupe = 0; groupe < 2; groupe++)
      for (int k = 0; k < 4; k++) {
        m += Note(hauts[k], 5, 1, "eighth", 1, 1, "down", "", Beam(etats[k]));
        m += Note(hauts[k], 3, 1, "eighth", 1, 2, "up", "<chord/>", tousLesMembres ? Beam(etats[k]) : "");
      }
    return m;
  };
  for (const bool tous : {true, false}) {
    const auto textes = Textes(Piano({mesure(tous)}));
    std::set<std::pair<int, int>> tetes;
    for (const TexteEnregistre& t : Noires(textes)) tetes.insert({t.h, t.v});
    EXPECT_EQ(tetes.size(), 16u) << (tous ? "beams on every member" : "beams on the first member");
    EXPECT_EQ(Drapeaux(textes), 0u) << (tous ? "beams on every member" : "beams on the first member");
  }
}

// A grace note written on the lower staff by the upper staff's voice is
// drawn there, before the lower staff's note of its beat; another before a
// note of its own staff's voice stays too.
TEST(NotesCroisees, AGraceNoteWrittenOnTheOtherStaffIsDrawnThere) {
  const std::string mesure = Note("G", 2, 0, "eighth", 1, 2, "up", "<grace slash=\"yes\"/>") +
                             Note("C", 5, 8, "whole", 1, 1, "down") + "<backup><duration>8</duration></backup>" +
                             Note("C", 3, 4, "half", 5, 2, "up") + Note("A", 2, 0, "eighth", 5, 2, "up", "<grace/>") +
                             Note("D", 3, 4, "half", 5, 2, "up");
  const auto textes = Textes(Piano({mesure}));
  // Whole and half heads are open: the black heads are the two grace notes.
  auto graces = Noires(textes);
  ASSERT_EQ(graces.size(), 2u) << "both grace notes drawn";
  std::sort(graces.begin(), graces.end(), [](const auto& a, const auto& b) { return a.h < b.h; });
  std::vector<int> haute, basses;  // the whole note's head, the half notes'
  for (const TexteEnregistre& t : textes) {
    if (t.texte == "w") haute.push_back(t.v);
    if (t.texte == "\\xFA") basses.push_back(t.v);
  }
  ASSERT_EQ(haute.size(), 1u);
  ASSERT_EQ(basses.size(), 2u);
  // Each grace note stands on the lower staff, by its half notes, far
  // below the upper staff's whole note; the G2 lower than the A2.
  for (const TexteEnregistre& g : graces)
    EXPECT_LT(std::abs(g.v - basses.front()), std::abs(g.v - haute.front())) << g.h;
  EXPECT_GT(graces.front().v, graces.back().v) << "G2 under A2";
  // Each before its own note: the G2 before the first half note, the A2
  // between the two.
  std::vector<int> xBasses;
  for (const TexteEnregistre& t : textes)
    if (t.texte == "\\xFA") xBasses.push_back(t.h);
  std::sort(xBasses.begin(), xBasses.end());
  EXPECT_LT(graces.front().h, xBasses.front());
  EXPECT_GT(graces.back().h, xBasses.front());
  EXPECT_LT(graces.back().h, xBasses.back());
}

// A drum kit's hi-hat and snare struck together in one voice are one chord:
// one stem, beamed with the hi-hat's eighths, no flag of its own.
TEST(NotesCroisees, ADrumKitsInstrumentsStruckTogetherShareOneStem) {
  const auto frappe = [](const char* step, int octave, const char* instrument, const std::string& avant,
                         const std::string& apres) {
    return std::string("<note>") + avant + "<unpitched><display-step>" + step + "</display-step><display-octave>" +
           std::to_string(octave) + "</display-octave></unpitched><duration>1</duration><instrument id=\"" +
           instrument + "\"/><voice>1</voice><type>eighth</type><stem>up</stem>" + apres + "</note>";
  };
  std::string mesure;
  for (int k = 0; k < 8; k++) {
    const std::string beam = Beam(k % 2 == 0 ? "begin" : "end");
    mesure += frappe("G", 5, "P1-I43", "", "<notehead>x</notehead>" + beam);
    if (k == 2 || k == 6) mesure += frappe("C", 5, "P1-I39", "<chord/>", beam);
  }
  const std::string xml =
      "<?xml version=\"1.0\"?><score-partwise version=\"3.1\"><part-list><score-part id=\"P1\"><part-name>"
      "</part-name><score-instrument id=\"P1-I39\"><instrument-name>Snare</instrument-name></score-instrument>"
      "<score-instrument id=\"P1-I43\"><instrument-name>Hi-Hat</instrument-name></score-instrument>"
      "</score-part></part-list><part id=\"P1\"><measure number=\"1\"><attributes><divisions>2</divisions><time>"
      "<beats>4</beats><beat-type>4</beat-type></time><clef><sign>percussion</sign></clef></attributes>" +
      mesure + "</measure></part></score-partwise>";
  const auto textes = Textes(xml);
  EXPECT_EQ(Drapeaux(textes), 0u);
  const auto caisse = Noires(textes);
  ASSERT_EQ(caisse.size(), 2u) << "the two snare strokes";
}

// On a one-line percussion staff the notes sit on the line whatever display
// position the exporting program gave them (here E4, which five lines would
// hang under the staff); a second instrument written higher sits just over
// the line, and one written lower just under it.
TEST(NotesCroisees, OneLinePercussionNotesSitOnTheLine) {
  const auto frappe = [](const char* step, int octave) {
    return std::string("<note><unpitched><display-step>") + step + "</display-step><display-octave>" +
           std::to_string(octave) +
           "</display-octave></unpitched><duration>2</duration><voice>1</voice><type>quarter</type>"
           "<stem>up</stem></note>";
  };
  const std::string xml =
      "<?xml version=\"1.0\"?><score-partwise version=\"3.1\"><part-list><score-part id=\"P1\"><part-name>"
      "</part-name></score-part></part-list><part id=\"P1\"><measure number=\"1\"><attributes><divisions>2"
      "</divisions><time><beats>4</beats><beat-type>4</beat-type></time><clef><sign>percussion</sign></clef>"
      "<staff-details><staff-lines>1</staff-lines></staff-details></attributes>" +
      frappe("E", 4) + frappe("E", 4) + frappe("G", 4) + frappe("D", 4) + "</measure></part></score-partwise>";
  DossierTemp dossier;
  const std::vector<std::string> ops = OperationsPremierePage(dossier.Ecrit("notes.musicxml", xml));
  ASSERT_FALSE(ops.empty());
  // The staff's line: the longest horizontal line.
  int ligne = 0, longueur = 0;
  for (const auto& l : LignesEnregistrees(ops))
    if (l[1] == l[3] && std::abs(l[2] - l[0]) > longueur) longueur = std::abs(l[2] - l[0]), ligne = l[1];
  ASSERT_GT(longueur, 0);
  std::vector<TexteEnregistre> tetes;
  for (const TexteEnregistre& t : TextesEnregistres(ops))
    if (t.texte == "\\xCF") tetes.push_back(t);
  std::sort(tetes.begin(), tetes.end(), [](const auto& a, const auto& b) { return a.h < b.h; });
  ASSERT_EQ(tetes.size(), 4u);
  EXPECT_EQ(tetes[0].v, tetes[1].v);
  // A step is half a space; on the line within a quarter of it.
  const int pas = tetes[0].v - tetes[2].v;
  EXPECT_LE(4 * std::abs(tetes[0].v - ligne), pas) << "E4 on the line";
  EXPECT_LT(tetes[2].v, tetes[0].v) << "G4 over the line";
  EXPECT_GT(tetes[3].v, tetes[0].v) << "D4 under the line";
  // Just over and under: half a space from the line, no ledger line.
  EXPECT_LE(std::abs(pas - (tetes[3].v - tetes[0].v)), 1);
}

// One-line percussion staves (a snare drum, a cowbell) under a flute: each
// shows a bar line at the end of every bar, where the flute shows its own,
// across its line two spaces above and below, as engravers draw them; the
// lines had no length.
TEST(NotesCroisees, OneLineStavesShowABarLineAtEveryBarEnd) {
  const std::vector<std::string> ops = OperationsPremierePage(DataPath("musicxml/one-line-staves.musicxml"));
  ASSERT_FALSE(ops.empty());
  const std::vector<std::array<int, 4>> lignes = LignesEnregistrees(ops);
  // The staves' lines, top down: the flute's five, then the snare's and the
  // cowbell's line (a line drawn in two strokes a pixel apart is one line).
  const std::vector<int> y = LignesDePortees(lignes, 1);
  ASSERT_EQ(y.size(), 7u);
  const int espace = (y[4] - y[0]) / 4;
  ASSERT_GT(espace, 2);
  // The x of the vertical lines that reach from `haut` to `bas` (within a
  // line's width), each once.
  const int jeu = espace / 4;
  const auto barres = [&](int haut, int bas) {
    std::vector<int> xs;
    for (const auto& l : lignes)
      if (l[0] == l[2] && std::min(l[1], l[3]) <= haut + jeu && std::max(l[1], l[3]) >= bas - jeu &&
          std::none_of(xs.begin(), xs.end(), [&](int x) { return std::abs(x - l[0]) <= 2; }))
        xs.push_back(l[0]);
    std::sort(xs.begin(), xs.end());
    return xs;
  };
  // The flute's three bar ends, the last three (the system's opening line
  // may come first).
  std::vector<int> flute = barres(y[0], y[4]);
  ASSERT_GE(flute.size(), 3u);
  flute.erase(flute.begin(), flute.end() - 3);
  for (int k : {5, 6}) {
    SCOPED_TRACE(k == 5 ? "snare" : "cowbell");
    const std::vector<int> xs = barres(y[size_t(k)] - espace * 3 / 2, y[size_t(k)] + espace * 3 / 2);
    for (int x : flute)
      EXPECT_TRUE(std::any_of(xs.begin(), xs.end(), [&](int b) { return std::abs(b - x) <= 2; })) << x;
    // Its own: from two spaces over its line, not from the staff above.
    for (const auto& l : lignes) {
      if (l[0] == l[2] && std::abs(l[0] - flute[0]) <= 2 && std::min(l[1], l[3]) <= y[size_t(k)] &&
          std::max(l[1], l[3]) >= y[size_t(k)]) {
        EXPECT_GE(std::min(l[1], l[3]), y[size_t(k)] - espace * 5 / 2);
      }
    }
  }
}

// A slur from the right hand's staff down to the left hand's (one voice
// crossing between the staves) passes by the heads between its ends on one
// side, above or below them all, not through any of them.
TEST(NotesCroisees, ASlurBetweenTheStavesPassesByTheHeadsBetweenItsEnds) {
  const std::string debut = "<notations><slur type=\"start\" number=\"1\"/></notations>";
  const std::string fin = "<notations><slur type=\"stop\" number=\"1\"/></notations>";
  const struct {
    const char* nom;
    std::string mesure;
  } cas[] = {
      {"down from the right hand",
       Note("G", 4, 2, "quarter", 1, 1, "up", "", debut) + Note("E", 4, 2, "quarter", 1, 1, "up") +
           Note("B", 3, 2, "quarter", 1, 2, "down") + Note("G", 3, 2, "quarter", 1, 2, "down", "", fin)},
      {"up from the left hand", Note("G", 3, 2, "quarter", 1, 2, "down", "", debut) +
                                    Note("B", 3, 2, "quarter", 1, 2, "down") + Note("E", 4, 2, "quarter", 1, 1, "up") +
                                    Note("G", 4, 2, "quarter", 1, 1, "up", "", fin)},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    DossierTemp dossier;
    const std::vector<std::string> ops = OperationsPremierePage(dossier.Ecrit("notes.musicxml", Piano({c.mesure})));
    ASSERT_FALSE(ops.empty());
    const std::vector<std::array<int, 4>> lignes = LignesEnregistrees(ops);
    // A staff space: the upper staff's five lines, the longest level ones (a
    // line drawn in two strokes a pixel apart is one line).
    const std::vector<int> y = LignesDePortees(lignes, 1);
    ASSERT_EQ(y.size(), 10u);
    const int espace = (y[4] - y[0]) / 4;
    ASSERT_GT(espace, 2);
    std::vector<TexteEnregistre> tetes = Noires(TextesEnregistres(ops));
    ASSERT_EQ(tetes.size(), 4u);
    std::sort(tetes.begin(), tetes.end(), [](const auto& a, const auto& b) { return a.h < b.h; });
    // The curve: the short strokes neither level nor upright between the
    // first head and the last.
    std::vector<std::array<int, 4>> courbe;
    for (const auto& l : lignes) {
      const int dx = std::abs(l[2] - l[0]);
      if (dx > 0 && dx < 4 * espace && l[1] != l[3] && std::min(l[0], l[2]) >= tetes.front().h - espace &&
          std::max(l[0], l[2]) <= tetes.back().h + 3 * espace)
        courbe.push_back(l);
    }
    ASSERT_GT(courbe.size(), 3u) << "the slur is drawn";
    // At the middle of each head between the ends, every stroke of the curve
    // passes half a space clear of it, all on one side.
    int cote = 0;
    for (size_t k = 1; k + 1 < tetes.size(); k++) {
      const TexteEnregistre& t = tetes[k];
      const int x = t.h + espace / 2;
      int vus = 0;
      for (const auto& l : courbe) {
        const int x0 = std::min(l[0], l[2]), x1 = std::max(l[0], l[2]);
        if (x < x0 || x > x1) continue;
        const int y = l[0] == l[2] ? l[1] : l[1] + (l[3] - l[1]) * (x - l[0]) / (l[2] - l[0]);
        vus++;
        EXPECT_GE(std::abs(y - t.v), espace / 2) << "through the head at " << t.h;
        const int s = y < t.v ? -1 : 1;
        if (cote == 0) cote = s;
        EXPECT_EQ(s, cote) << "the curve on one side of the heads, at " << t.h;
      }
      EXPECT_GT(vus, 0) << "the curve passes over or under the head at " << t.h;
    }
  }
}
