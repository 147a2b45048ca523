// The notes pass of a MusicXML import: notes, rests and chords in their
// staves; ties, slurs and beams from their pending stacks; notations and
// marks; grace notes and the closing steps.
#include "import/XMLNotes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "import/XMLGraces.h"
#include "import/XMLImportFixture.h"
#include "import/XMLNotations.h"
#include "import/XMLNotesReleve.h"
#include "import/XMLPileNotes.h"
#include "model/Alterations.h"
#include "model/CvtTemps.h"
#include "model/PartGroups.h"
#include "model/QrvDynamics.h"
#include "model/TablaturePortee.h"
#include "notation/PlacementMarks.h"
#include "notation/QrvLiaisonCoule.h"
#include "notation/TaillesPortee.h"
#include "stafftypes/PorteeQuarvel.h"
#include "stafftypes/ServicesTypesPortee.h"
#include "support/DataFiles.h"
#include "system/BigRect.h"

namespace {

using tamrel_test::Accords;
using tamrel_test::DocumentXML;
using tamrel_test::Graces;
using tamrel_test::Hauteur;
using tamrel_test::ImportXML;
using tamrel_test::Lien;
using tamrel_test::Liens;
using tamrel_test::Marks;
using tamrel_test::Measure;
using tamrel_test::NomNote;
using tamrel_test::Part;
using tamrel_test::Partwise;
using tamrel_test::ScorePart;
using tamrel_test::Signes;

const std::string kDebut =
    "<attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type></time>"
    "<clef><sign>G</sign><line>2</line></clef></attributes>";

std::string UnePartie(const std::string& measures) { return Partwise(ScorePart("P", "P"), Part("P", measures)); }

std::string Notations(const std::string& inner) { return "<notations>" + inner + "</notations>"; }

const Signe& NoteA(const std::vector<Signe>& s, size_t i) {
  static const Signe vide{};
  return i < s.size() ? s[i] : vide;
}

TEST(XMLNotes, PitchesAccidentalsAndTuplets) {
  // Alterations of -2..2 give their accidental; others only shift; pitches
  // outside 0..127 drop the note; unpitched notes take their display step.
  const std::string m = kDebut + Hauteur("F", 4, 1, "", "1") + Hauteur("C", 4, 1, "", "3") + Hauteur("B", 9, 1) +
                        Hauteur("C", -2, 1) + Hauteur("E", 4, 1, "", "-2") +
                        "<note><unpitched><display-step>A</display-step><display-octave>3</display-octave>"
                        "</unpitched><duration>1</duration></note>";
  ImportXML x(UnePartie(Measure("1", m)));
  ASSERT_EQ(x.Notes(), 1);
  // The two dropped notes leave their time to a hidden rest.
  EXPECT_EQ(Accords(x.Staff(0)), (std::vector<std::string>{"F#4 40320", "D#4 40320", "D4 40320", "A3 40320"}));
  const std::vector<Signe> s = Signes(x.Staff(0));
  ASSERT_EQ(s.size(), 5u);
  EXPECT_TRUE(s[2].kind == kSigneSilence && (s[2].flags & kSigneCache));
  EXPECT_EQ(s[2].duree, 2 * 40320);
  const uint8_t codes[] = {1, 2, 0, 5, 2};
  for (size_t i : {0, 1, 3, 4}) EXPECT_EQ(NoteA(s, i).alteration & kAlterationMasque, codes[i]) << i;

  // Tuplet ratios: 3:2 as it stands, 48:32 brought to 3:2, 25:20 to 5:4;
  // 15:16 and 17:3 do not fit a nibble: the nearest ratios that do (14:15,
  // 11:2), with the number hidden, as it would be false; the same in any
  // order and again.
  struct {
    const char* actual;
    const char* normal;
    uint16_t word;
  } tuplets[] = {{"3", "2", 0x23},           {"48", "32", 0x23},         {"25", "20", 0x45},
                 {"15", "16", 0xFE | 0x800}, {"17", "3", 0x2B | 0x800},  {"17", "3", 0x2B | 0x800},
                 {"15", "16", 0xFE | 0x800}, {"15", "16", 0xFE | 0x800}, {"3", "2", 0x23}};
  for (auto& t : tuplets) {
    const std::string tm = std::string("<time-modification><actual-notes>") + t.actual +
                           "</actual-notes><normal-notes>" + t.normal + "</normal-notes></time-modification>";
    ImportXML y(UnePartie(Measure("1", kDebut + Hauteur("C", 4, 1, "<type>quarter</type>" + tm))));
    ASSERT_EQ(y.Notes(), 1);
    // No tuplet element: a tuplet the file does not show.
    EXPECT_EQ(NoteA(Signes(y.Staff(0)), 0).motTuplet, t.word | 0x800) << t.actual << ":" << t.normal;
  }
}

// The display of a tuplet comes from its starting element and holds for every
// note of its span: bracket or not, curved, number hidden or as a ratio; notes
// of a tuplet ratio outside every span that make a whole group show their
// number (with a bracket where no beam joins them), as a span's do; a note
// that starts and stops a span closes it.
TEST(XMLNotes, TupletDisplayHoldsOverItsSpan) {
  const std::string debut =
      "<attributes><divisions>3</divisions><time><beats>4</beats><beat-type>4</beat-type></time>"
      "<clef><sign>G</sign><line>2</line></clef></attributes>";
  const std::string tm =
      "<type>eighth</type><time-modification><actual-notes>3</actual-notes>"
      "<normal-notes>2</normal-notes></time-modification>";
  const auto triolet = [&](const std::string& start) {
    std::string r;
    for (int k = 0; k < 3; k++) {
      std::string t = k == 0   ? "<tuplet type=\"start\"" + start + "/>"
                      : k == 2 ? std::string("<tuplet type=\"stop\"/>")
                               : std::string();
      r += Hauteur("C", 5, 1, tm + (t.empty() ? "" : Notations(t)));
    }
    return r;
  };
  const std::string m1 = triolet(" bracket=\"no\"") + triolet(" bracket=\"yes\" show-number=\"none\"") +
                         triolet(" line-shape=\"curved\" show-number=\"both\"") + Hauteur("C", 5, 1, tm) +
                         Hauteur("C", 5, 1, tm) + Hauteur("C", 5, 1, tm);
  const std::string quarterTriplet =
      "<type>quarter</type><time-modification><actual-notes>3</actual-notes>"
      "<normal-notes>2</normal-notes></time-modification>";
  const std::string m2 =
      Hauteur("C", 5, 2, quarterTriplet + Notations("<tuplet type=\"start\"/><tuplet type=\"stop\"/>")) +
      Hauteur("C", 5, 1, "<type>eighth</type>") + Hauteur("C", 5, 9, "<type>half</type><dot/>");
  ImportXML x(UnePartie(Measure("1", debut + m1) + Measure("2", m2)));
  ASSERT_EQ(x.Notes(), 1);
  const std::vector<Signe> s = Signes(x.Staff(0));
  ASSERT_GE(s.size(), 15u);
  const uint16_t affichage[5] = {0, 0x200 | 0x800, 0x600 | 0x100, 0x200, 0x200};
  for (size_t i = 0; i < 13; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(s[i].motTuplet & 0xFF, 0x23);
    EXPECT_EQ(s[i].motTuplet & 0xF00, affichage[i / 3]);
    // The notes of a group but its last are joined to the next.
    const bool joint = i < 12 && i % 3 != 2;
    EXPECT_EQ((s[i].flags & kSigneAccroche) != 0, joint);
  }
  EXPECT_EQ(s[13].motTuplet & 0xF, 0);
  EXPECT_EQ(s[13].flags & kSigneAccroche, 0);
}

// Notes of a tuplet ratio written without tuplet elements (a writer that
// leaves them out) show their number once they make a whole group: a beamed
// triplet of eighths its number alone, unbeamed quarters or a group with a
// rest a bracket too; a sextuplet shows one number over its six sixteenths,
// not one over each three; a group cut short by a plain note, by another
// ratio or by the bar's end shows nothing.
TEST(XMLNotes, TupletsWithoutTupletElementsShowTheirNumber) {
  const auto tm = [](const std::string& type, int actual, int normal, const std::string& beam = "") {
    return "<type>" + type + "</type><time-modification><actual-notes>" + std::to_string(actual) +
           "</actual-notes><normal-notes>" + std::to_string(normal) + "</normal-notes></time-modification>" +
           (beam.empty() ? "" : "<beam number=\"1\">" + beam + "</beam>");
  };
  const std::string debut =
      "<attributes><divisions>12</divisions><time><beats>4</beats><beat-type>4</beat-type></time>"
      "<clef><sign>G</sign><line>2</line></clef></attributes>";
  const std::string repos =
      "<note><rest/><duration>4</duration><type>eighth</type>"
      "<time-modification><actual-notes>3</actual-notes><normal-notes>2</normal-notes>"
      "</time-modification></note>";
  struct Cas {
    const char* nom;
    std::string mesure;
    std::vector<uint16_t> affichage;  // per record, 0x800: no number
  } cas[] = {
      {"beamed eighths",
       Hauteur("D", 5, 4, tm("eighth", 3, 2, "begin")) + Hauteur("C", 5, 4, tm("eighth", 3, 2, "continue")) +
           Hauteur("B", 4, 4, tm("eighth", 3, 2, "end")) + Hauteur("A", 4, 36, "<type>half</type><dot/>"),
       {0, 0, 0}},
      {"unbeamed quarters",
       Hauteur("D", 5, 8, tm("quarter", 3, 2)) + Hauteur("C", 5, 8, tm("quarter", 3, 2)) +
           Hauteur("B", 4, 8, tm("quarter", 3, 2)) + Hauteur("A", 4, 24, "<type>half</type>"),
       {0x200, 0x200, 0x200}},
      {"quarter and eighth with a rest",
       Hauteur("D", 5, 8, tm("quarter", 3, 2)) + repos + Hauteur("A", 4, 36, "<type>half</type><dot/>"),
       {0x200, 0x200}},
      {"sextuplet",
       Hauteur("D", 5, 2, tm("16th", 6, 4, "begin")) + Hauteur("C", 5, 2, tm("16th", 6, 4, "continue")) +
           Hauteur("B", 4, 2, tm("16th", 6, 4, "continue")) + Hauteur("A", 4, 2, tm("16th", 6, 4, "continue")) +
           Hauteur("G", 4, 2, tm("16th", 6, 4, "continue")) + Hauteur("F", 4, 2, tm("16th", 6, 4, "end")) +
           Hauteur("A", 4, 36, "<type>half</type><dot/>"),
       {0, 0, 0, 0, 0, 0}},
      {"cut by a plain note",
       Hauteur("D", 5, 4, tm("eighth", 3, 2)) + Hauteur("C", 5, 4, tm("eighth", 3, 2)) +
           Hauteur("B", 4, 6, "<type>eighth</type>") + Hauteur("A", 4, 24, "<type>half</type>"),
       {0x800, 0x800}},
      {"cut by another ratio",
       Hauteur("D", 5, 4, tm("eighth", 3, 2)) + Hauteur("C", 5, 4, tm("eighth", 3, 2)) +
           Hauteur("B", 4, 2, tm("16th", 5, 4)) + Hauteur("A", 4, 24, "<type>half</type>"),
       {0x800, 0x800, 0x800}},
      {"cut by the bar's end",
       Hauteur("A", 4, 36, "<type>half</type><dot/>") + Hauteur("D", 5, 4, tm("eighth", 3, 2)) +
           Hauteur("C", 5, 4, tm("eighth", 3, 2)),
       {0x800, 0x800, 0x800}},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    ImportXML x(UnePartie(Measure("1", debut + c.mesure) + Measure("2", Hauteur("B", 4, 4, tm("eighth", 3, 2)))));
    ASSERT_EQ(x.Notes(), 1);
    const std::vector<Signe> s = Signes(x.Staff(0));
    size_t k = 0;
    for (const Signe& n : s) {
      if (!(n.motTuplet & 0xF)) continue;
      if (k < c.affichage.size()) {
        EXPECT_EQ(n.motTuplet & 0xA00, c.affichage[k]) << k;
      }
      k++;
    }
    EXPECT_GE(k, c.affichage.size());
  }
}

// Two notes of a tremolo between them share one value's time by a 2:1 ratio
// that is no tuplet: a musician sees no "2" over them. Three eighths of a
// triplet written without a type (their value told by duration and ratio
// alone) still show their "3".
TEST(XMLNotes, TremoloPairsShowNoNumberAndUntypedTripletsShowTheirs) {
  std::string xml;
  ASSERT_TRUE(tamrel_test::ReadDataFile("musicxml/tremolo-and-untyped-triplets.musicxml", &xml));
  ImportXML x(xml);
  ASSERT_EQ(x.Notes(), 1);
  std::vector<Signe> notes;
  for (const Signe& n : Signes(x.Staff(0)))
    if (n.kind >= 0) notes.push_back(n);
  ASSERT_EQ(notes.size(), 8u);
  for (size_t i = 0; i < 4; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(notes[i].motTuplet & 0xFF, 0x12);  // two in the time of one
    EXPECT_TRUE(notes[i].motTuplet & 0x800);     // and no number shown
  }
  for (size_t i = 4; i < 7; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(notes[i].motTuplet & 0xFF, 0x23);
    EXPECT_FALSE(notes[i].motTuplet & 0x800);
    EXPECT_EQ(notes[i].duree, 161280 / 12);  // an eighth of a triplet
  }
  EXPECT_EQ(notes[7].motTuplet & 0xF, 0);
}

// Notes and rests the file does not print keep their time and draw nothing:
// a note takes size 0, a rest the hidden bit.
TEST(XMLNotes, UnprintedNotesAndRestsKeepTheirTime) {
  const std::string m = kDebut +
                        "<note print-object=\"no\"><pitch><step>C</step><octave>5</octave></pitch>"
                        "<duration>1</duration><type>quarter</type></note>"
                        "<note print-object=\"no\"><rest/><duration>1</duration><type>quarter</type></note>" +
                        Hauteur("D", 5, 2, "<type>half</type>");
  ImportXML x(UnePartie(Measure("1", m)));
  ASSERT_EQ(x.Notes(), 1);
  const std::vector<Signe> s = Signes(x.Staff(0));
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].kind, 72);
  EXPECT_EQ(s[0].taille, 0);
  EXPECT_EQ(s[1].kind, kSigneSilence);
  EXPECT_TRUE(s[1].flags & kSigneCache);
  EXPECT_EQ(s[2].kind, 74);
  EXPECT_EQ(s[2].taille, 100);
  EXPECT_FALSE(s[2].flags & kSigneCache);
}

TEST(XMLNotes, NoteFieldsFromTheFile) {
  const std::string m =
      kDebut +
      Hauteur("C", 5, 1,
              "<stem>down</stem><notehead>x</notehead><cue/><accidental editorial=\"yes\">natural</accidental>") +
      "<note dynamics=\"50\" release=\"0\"><pitch><step>D</step><octave>5</octave></pitch><duration>1</duration>"
      "<stem default-y=\"-55\">down</stem><notehead>do</notehead></note>" +
      Hauteur("E", 4, 1, "<stem relative-y=\"10\">up</stem>") + Hauteur("F", 4, 1, "<stem>double</stem>");
  ImportXML x(UnePartie(Measure("1", m)));
  ASSERT_EQ(x.Notes(), 1);
  Portee** staff = x.Staff(0);
  const std::vector<Signe> s = Signes(staff);
  ASSERT_EQ(s.size(), 5u);
  EXPECT_TRUE(s[0].flags & kSigneQueueEnBas);
  EXPECT_EQ(s[0].formeTete, 3);
  EXPECT_EQ(s[0].taille, 70);
  EXPECT_EQ(s[0].alteration & (kAlterationMasque | kAlterationParentheses), 0 | kAlterationParentheses);
  // A natural the key makes anyway is written out on purpose.
  EXPECT_TRUE(s[0].alteration & kAlterationToujours);
  EXPECT_EQ(s[1].velocity, 64);  // round(1.27 x 50)
  EXPECT_EQ(s[1].pourcentJoue, 100);
  EXPECT_EQ(s[1].formeTete, 1);
  // The shape note names its own shape: the staff stays plain, and the
  // notes the file leaves plain keep plain heads.
  EXPECT_EQ((*staff)->modeFormeNotes, 0);
  EXPECT_EQ(s[2].formeTete, 0);
  EXPECT_GT(s[1].longueurQueue, 0);
  EXPECT_EQ(s[2].longueurQueue, 25);  // 0.7 x 10 + 18
  EXPECT_FALSE(s[2].flags & kSigneQueueEnBas);
  // A doubled stem: the same note twice in one chord, the copy stem down.
  EXPECT_EQ(Accords(staff).back(), "F4+F4 40320");
  EXPECT_TRUE(s[3].flags & kSigneQueueEnBas);
  EXPECT_FALSE(s[4].flags & kSigneQueueEnBas);
}

TEST(XMLNotes, ChordsRestsAndVoices) {
  // Notes of one voice at one time make a chord with or without "chord";
  // voices go to their own staves; a rest's display step places it; gaps a
  // voice leaves are hidden rests.
  const std::string m = kDebut + Hauteur("C", 4, 2, "<voice>1</voice>") +
                        Hauteur("E", 4, 2, "<chord/><voice>1</voice>") +
                        "<note><rest><display-step>B</display-step><display-octave>4</display-octave></rest>"
                        "<duration>1</duration><voice>1</voice></note>"
                        "<note><rest/><duration>1</duration><voice>1</voice></note>"
                        "<backup><duration>4</duration></backup>"
                        "<forward><duration>2</duration></forward>" +
                        Hauteur("G", 3, 2, "<voice>2</voice>");
  ImportXML x(UnePartie(Measure("1", m)));
  ASSERT_EQ(x.Notes(), 1);
  ASSERT_EQ(x.NbPortees(), 2);
  EXPECT_EQ(Accords(x.Staff(0)), (std::vector<std::string>{"E4+C4 80640", "r 40320", "r 40320"}));
  EXPECT_EQ(Accords(x.Staff(1)), (std::vector<std::string>{"G3 80640"}));
  const std::vector<Signe> s = Signes(x.Staff(0));
  EXPECT_EQ(s[2].decalageSilence, 0);  // B4 is the treble staff's middle line
  for (const Signe& r : s) {
    // Rests stay shown; the pass's own mark is gone.
    EXPECT_EQ(r.flags & kXMLSilencePlacee, 0);
    if (r.kind == kSigneSilence) {
      EXPECT_EQ(r.flags & kSigneCache, 0);
    }
  }
  const std::vector<Signe> v2 = Signes(x.Staff(1));
  ASSERT_FALSE(v2.empty());
  EXPECT_EQ(v2[0].kind, kSigneSilence);
  EXPECT_TRUE(v2[0].flags & kSigneCache);

  // A rest placed a step above: 3 thirds of a step.
  ImportXML y(UnePartie(
      Measure("1", kDebut + "<note><rest><display-step>C</display-step><display-octave>5</display-octave></rest>"
                            "<duration>4</duration></note>")));
  ASSERT_EQ(y.Notes(), 1);
  EXPECT_EQ(NoteA(Signes(y.Staff(0)), 0).decalageSilence, 3);
}

TEST(XMLNotes, LyricsModeKeepsTheRestsOfEveryVoice) {
  // With lyrics, the voices of a staff share one staff record; a rest of the
  // second voice at a time the first voice fills (with a note or its own rest)
  // stays, drawn on the voice's own merged staff.
  const std::string lyric = "<lyric><syllabic>single</syllabic><text>la</text></lyric>";
  auto rest = [](const std::string& voice, const std::string& place) {
    return "<note><rest>" + place + "</rest><duration>1</duration><voice>" + voice + "</voice></note>";
  };
  const std::string haut = "<display-step>A</display-step><display-octave>5</display-octave>";
  const std::string bas = "<display-step>C</display-step><display-octave>4</display-octave>";
  struct Cas {
    const char* nom;
    std::string voix1, voix2;
    int reposVisibles;
  } cas[] = {
      {"rests of both voices on beat 1", rest("1", haut) + Hauteur("D", 5, 3, "<voice>1</voice>" + lyric),
       rest("2", bas) + Hauteur("B", 4, 3, "<voice>2</voice>"), 2},
      {"second voice rests under a note", Hauteur("D", 5, 4, "<voice>1</voice>" + lyric),
       Hauteur("B", 4, 2, "<voice>2</voice>") + rest("2", "") + Hauteur("G", 4, 1, "<voice>2</voice>"), 1},
      {"one voice, a lone rest", rest("1", "") + Hauteur("D", 5, 3, "<voice>1</voice>" + lyric), "", 1},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    const std::string m =
        kDebut + c.voix1 + (c.voix2.empty() ? "" : "<backup><duration>4</duration></backup>" + c.voix2);
    ImportXML x(UnePartie(Measure("1", m)));
    ASSERT_EQ(x.Notes(), 1);
    int repos = 0;
    for (int p = 0; p < x.NbPortees(); p++)
      for (const Signe& r : Signes(x.Staff(p)))
        if (r.kind == kSigneSilence && !(r.flags & kSigneCache)) repos++;
    EXPECT_EQ(repos, c.reposVisibles);
    // The first voice's notes keep their full length on the lyrics staff.
    int d5 = 0;
    for (const Signe& r : Signes(x.Staff(0)))
      if (r.kind == 74) d5 += r.duree;
    EXPECT_EQ(d5, c.voix1.find("<duration>4") != std::string::npos ? 4 * 40320 : 3 * 40320);
  }
  // The voice's rest keeps the place the file gives it.
  ImportXML y(UnePartie(Measure("1", kDebut + rest("1", haut) + Hauteur("D", 5, 3, "<voice>1</voice>" + lyric) +
                                         "<backup><duration>4</duration></backup>" + rest("2", bas) +
                                         Hauteur("B", 4, 3, "<voice>2</voice>"))));
  ASSERT_EQ(y.Notes(), 1);
  ASSERT_GE(y.NbPortees(), 2);
  EXPECT_GT(NoteA(Signes(y.Staff(0)), 0).decalageSilence, 0);
  EXPECT_LT(NoteA(Signes(y.Staff(1)), 0).decalageSilence, 0);
}

TEST(XMLNotes, LyricsModeKeepsEveryNoteOfEveryVoice) {
  // A staff record's chord holds one length and no rest: a second voice that
  // falls on the first voice's rest or moves in another rhythm keeps a staff
  // of its own, so no note or rest of either voice is lost; a voice moving
  // with the first one stays in its chords.
  const std::string lyric = "<lyric><syllabic>single</syllabic><text>la</text></lyric>";
  auto v1 = [&](const char* step, int octave, int duree) {
    return Hauteur(step, octave, duree, "<voice>1</voice>" + lyric);
  };
  auto v2 = [](const char* step, int octave, int duree) { return Hauteur(step, octave, duree, "<voice>2</voice>"); };
  const std::string repos1 = "<note><rest/><duration>1</duration><voice>1</voice></note>";
  struct Cas {
    const char* nom;
    std::string voix1, voix2;
    std::vector<std::pair<int, int>> notes;  // (pitch, quarters), sorted
    int repos;
    bool seule;  // every note in the lyrics staff
  } cas[] = {
      {"second voice under the first voice's rest",
       repos1 + v1("D", 5, 3),
       v2("G", 4, 1) + v2("B", 4, 3),
       {{67, 1}, {71, 3}, {74, 3}},
       1,
       false},
      {"voices in different rhythms",
       v1("D", 5, 1) + v1("C", 5, 1) + v1("B", 4, 2),
       v2("G", 4, 2) + v2("E", 4, 2),
       {{64, 2}, {67, 2}, {71, 2}, {72, 1}, {74, 1}},
       0,
       false},
      {"voices moving together",
       v1("D", 5, 2) + v1("C", 5, 2),
       v2("G", 4, 2) + v2("E", 4, 2),
       {{64, 2}, {67, 2}, {72, 2}, {74, 2}},
       0,
       true},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    ImportXML x(UnePartie(Measure("1", kDebut + c.voix1 + "<backup><duration>4</duration></backup>" + c.voix2)));
    ASSERT_EQ(x.Notes(), 1);
    // The import's closing step: stems the file leaves free.
    FixeSensQueuesAutomatiquesPartition(x.Score(), kSigneBit7);
    std::vector<std::pair<int, int>> notes;
    int repos = 0, ailleurs = 0;
    for (int p = 0; p < x.NbPortees(); p++)
      for (const Signe& r : Signes(x.Staff(p))) {
        if (r.kind == kSigneSilence && !(r.flags & kSigneCache)) repos++;
        if (r.kind < 0) continue;
        notes.emplace_back(r.kind, r.duree / 40320);
        if (p > 0) {
          ailleurs++;
          // The second voice stems down beside the first.
          EXPECT_TRUE(r.flags & kSigneQueueEnBas) << int(r.kind);
        }
      }
    std::sort(notes.begin(), notes.end());
    EXPECT_EQ(notes, c.notes);
    EXPECT_EQ(repos, c.repos);
    EXPECT_EQ(ailleurs == 0, c.seule);
  }
}

TEST(XMLNotes, Ties) {
  const std::string start = Notations("<tied type=\"start\"/>"), stop = Notations("<tied type=\"stop\"/>");
  const std::string cont = Notations("<tied type=\"stop\"/><tied type=\"start\"/>");
  const std::string ring = Notations("<tied type=\"let-ring\"/>");
  struct {
    const char* name;
    std::string notes;
    std::vector<Lien> ties;
  } cases[] = {
      // Start, continue, stop: two ties.
      {"chain",
       Hauteur("C", 4, 1, start) + Hauteur("C", 4, 1, cont) + Hauteur("C", 4, 1, stop),
       {{0, 0, 0, 1}, {0, 1, 0, 2}}},
      {"stop alone", Hauteur("C", 4, 1) + Hauteur("C", 4, 1, stop), {}},
      // A start never stopped is tied to the note of its pitch right after it.
      {"start alone", Hauteur("C", 4, 1, start) + Hauteur("C", 4, 1), {{0, 0, 0, 1}}},
      {"start before a rest",
       Hauteur("C", 4, 1, start) + "<note><rest/><duration>1</duration></note>" + Hauteur("C", 4, 1),
       {}},
      // A let-ring tie ends nowhere: no continuation, no link.
      {"let-ring", Hauteur("C", 4, 1, ring) + Hauteur("C", 4, 1), {}},
      {"let-ring beside a stop",
       Hauteur("C", 4, 1, start) + Hauteur("C", 4, 1, Notations("<tied type=\"stop\"/><tied type=\"let-ring\"/>")) +
           Hauteur("C", 4, 1),
       {{0, 0, 0, 1}}},
  };
  for (auto& c : cases) {
    ImportXML x(UnePartie(Measure("1", kDebut + c.notes)));
    ASSERT_EQ(x.Notes(), 1) << c.name;
    EXPECT_EQ(Liens(x.Score(), kLiaisonCoule), c.ties) << c.name;
  }

  // A unison C4-C4 tied twice: each tie has its own source.
  const std::string unison = kDebut + Hauteur("C", 4, 1, start) + Hauteur("C", 4, 1, "<chord/>" + start) +
                             Hauteur("C", 4, 1, stop) + Hauteur("C", 4, 1, "<chord/>" + stop);
  ImportXML u(UnePartie(Measure("1", unison)));
  ASSERT_EQ(u.Notes(), 1);
  const std::vector<Lien> l = Liens(u.Score(), kLiaisonCoule);
  ASSERT_EQ(l.size(), 2u);
  EXPECT_NE(l[0].source, l[1].source);
  EXPECT_NE(l[0].dest, l[1].dest);
  EXPECT_EQ(Accords(u.Staff(0)).front(), "C4+C4 40320");
}

// The accidentals printed are those a reader needs, from the written pitch,
// the key and the notes before it in the bar, whether or not the file writes
// an accidental element: C under seven flats or seven sharps shows its
// natural (and is no B sharp), a chord's F sharp in C shows its sharp, a note
// tied over the bar line does not restate it but the next one does, and a
// written accidental the rules would not need stays (cautionary).
TEST(XMLNotes, AccidentalsFollowThePitchTheKeyAndTheBar) {
  auto cle = [](int fifths, const char* mode = "major") {
    return "<attributes><key><fifths>" + std::to_string(fifths) + "</fifths><mode>" + mode +
           "</mode></key></attributes>";
  };
  const std::string debut =
      "<attributes><divisions>1</divisions><key><fifths>-7</fifths></key><time><beats>4</beats><beat-type>4</beat-type>"
      "</time><clef><sign>G</sign><line>2</line></clef></attributes>";
  const std::string start = Notations("<tied type=\"start\"/>"), stop = Notations("<tied type=\"stop\"/>");
  const std::string mesures =
      Measure("1", debut + Hauteur("C", 4, 4)) + Measure("2", cle(7) + Hauteur("C", 4, 4)) +
      Measure("3", cle(0) + Hauteur("D", 4, 2) + Hauteur("F", 4, 2, "<chord/>", "1") + Hauteur("F", 4, 2, start, "1")) +
      Measure("4", Hauteur("F", 4, 1, stop, "1") + Hauteur("F", 4, 1, "", "1") + Hauteur("F", 4, 1) +
                       Hauteur("F", 4, 1, "<accidental>natural</accidental>"));
  ImportXML x(UnePartie(mesures));
  ASSERT_EQ(x.Notes(), 1);
  Portee** staff = x.Staff(0);
  int32_t n = 0;
  GetSignesPortee(staff, &n);
  std::vector<int> montrees;
  for (int32_t i = 0; i < n; i++) {
    const Signe note = GetSignesPortee(staff, &n)[i];
    if (note.kind < 0) continue;
    uint8_t shown = 99;
    int16_t line = 0;
    CalcPosAlterationFnNote(staff, &note, &line, &shown, i, CvtIndexNoteEnTemps(staff, i));
    // What the staff draws: a required accidental marked hidden is left out.
    montrees.push_back((note.alteration & kAlterationMasquee) ? 2 : shown & kAlterationMasque);
    if (montrees.size() <= 2) {
      EXPECT_EQ(line % 7, 0) << "C is written on its own line, note " << i;
    }
  }
  // Natural, natural | the chord's D (none) and F sharp in either order, F
  // sharp tied | F sharp (tied), F sharp, F natural, F natural written again.
  ASSERT_EQ(montrees.size(), 9u);
  std::sort(montrees.begin() + 2, montrees.begin() + 4);
  EXPECT_EQ(montrees, (std::vector<int>{0, 0, 1, 2, 2, 2, 1, 0, 0}));
}

// The sign drawn before a note reads its pitch: a chord note's alter without
// a sign of its own, microtones and display-only signs as the plain
// accidental nearest to them, a sign that contradicts the pitch left out,
// a cautionary one in parentheses. Each case is a bar of C major of its own.
TEST(XMLNotes, EverySignDrawnReadsThePitch) {
  struct Cas {
    const char* step;
    const char* alter;
    const char* accidental;  // the file's sign, or none
    int montre;              // what is drawn: 0 natural, 1 sharp, 3 flat, 2 nothing
    bool parentheses;
  } cas[] = {
      {"A", "0.5", "", 1, false},
      {"A", "-0.5", "<accidental>quarter-flat</accidental>", 3, false},
      {"B", "1.5", "<accidental>three-quarters-sharp</accidental>", 1, false},
      {"E", "-1.5", "<accidental>three-quarters-flat</accidental>", 3, false},
      {"A", "1", "<accidental>sharp-down</accidental>", 1, false},
      {"A", "-1", "<accidental>slash-flat</accidental>", 3, false},
      {"B", "-1", "<accidental>koron</accidental>", 3, false},
      {"C", "1", "<accidental>sori</accidental>", 1, false},
      {"A", "", "<accidental>arrow-up</accidental>", 0, false},
      {"E", "", "<accidental>flat</accidental>", 2, false},
      {"B", "-1", "<accidental>natural</accidental>", 3, false},
      {"F", "1", "<accidental cautionary=\"yes\">sharp</accidental>", 1, true},
      {"G", "1", "<chord/>", 1, false},
  };
  std::string mesures;
  int numero = 1;
  for (const Cas& c : cas) {
    // The chord case stands on a C of its own.
    const std::string avant = !std::strcmp(c.accidental, "<chord/>") ? Hauteur("C", 4, 4) : "";
    mesures += Measure(std::to_string(numero),
                       (numero == 1 ? kDebut : "") + avant + Hauteur(c.step, 5, 4, c.accidental, c.alter));
    numero++;
  }
  ImportXML x(UnePartie(mesures));
  ASSERT_EQ(x.Notes(), 1);
  Portee** staff = x.Staff(0);
  int32_t n = 0;
  GetSignesPortee(staff, &n);
  std::vector<std::pair<int, bool>> dessines;
  std::vector<int> pas;
  for (int32_t i = 0; i < n; i++) {
    const Signe note = GetSignesPortee(staff, &n)[i];
    if (note.kind < 0 || note.kind == 60) continue;  // the chord's C
    uint8_t shown = 99;
    int16_t line = 0;
    CalcPosAlterationFnNote(staff, &note, &line, &shown, i, CvtIndexNoteEnTemps(staff, i));
    dessines.emplace_back(shown & kAlterationMasque, (note.alteration & kAlterationParentheses) != 0);
    pas.push_back(((line % 7) + 7) % 7);
  }
  ASSERT_EQ(dessines.size(), std::size(cas));
  for (size_t k = 0; k < dessines.size(); k++) {
    const Cas& c = cas[k];
    EXPECT_EQ(dessines[k].first, c.montre) << c.step << " " << c.alter << " " << c.accidental;
    EXPECT_EQ(dessines[k].second, c.parentheses) << c.step << " " << c.alter << " " << c.accidental;
    // Always on the written step's line.
    EXPECT_EQ(pas[k], (c.step[0] - 'A' + 5) % 7) << c.step << " " << c.alter << " " << c.accidental;
  }
}

TEST(XMLNotes, SlursByPartVoiceAndNumber) {
  auto slur = [](const char* type, const char* number = "1", const char* more = "") {
    return Notations(std::string("<slur type=\"") + type + "\" number=\"" + number + "\"" + more + "/>");
  };
  // Two voices of one staff each with a slur numbered 1 at the same time:
  // both are linked (the second start does not close the first).
  const std::string twoVoices =
      kDebut + Hauteur("E", 5, 2, "<voice>1</voice>" + slur("start")) +
      Hauteur("F", 5, 2, "<voice>1</voice>" + slur("stop")) + "<backup><duration>4</duration></backup>" +
      Hauteur("C", 4, 2, "<voice>2</voice>" + slur("start")) + Hauteur("D", 4, 2, "<voice>2</voice>" + slur("stop"));
  ImportXML x(UnePartie(Measure("1", twoVoices)));
  ASSERT_EQ(x.Notes(), 1);
  EXPECT_EQ(Liens(x.Score(), kLiaisonCoule), (std::vector<Lien>{{0, 0, 0, 1}, {1, 0, 1, 1}}));

  struct {
    const char* name;
    std::string notes;
    std::vector<Lien> slurs;
  } cases[] = {
      {"overlapping 1 and 2",
       Hauteur("C", 4, 1, slur("start")) + Hauteur("D", 4, 1, slur("start", "2")) + Hauteur("E", 4, 1, slur("stop")) +
           Hauteur("F", 4, 1, slur("stop", "2")),
       {{0, 0, 0, 2}, {0, 1, 0, 3}}},
      // A second start of the same number closes the first at once: its
      // chain holds only its start, and no link is made for it.
      {"nested",
       Hauteur("C", 4, 1, slur("start")) + Hauteur("D", 4, 1, slur("start")) + Hauteur("E", 4, 1, slur("stop")),
       {{0, 1, 0, 2}}},
      {"no number is number 1",
       Hauteur("C", 4, 1, Notations("<slur type=\"start\"/>")) + Hauteur("D", 4, 1, slur("stop")),
       {{0, 0, 0, 1}}},
      {"continue",
       Hauteur("C", 4, 1, slur("start")) + Hauteur("D", 4, 1, slur("continue")) + Hauteur("E", 4, 1, slur("stop")),
       {{0, 0, 0, 1}, {0, 1, 0, 2}}},
      // A slur may end in another voice of its part.
      {"across voices",
       Hauteur("C", 5, 2, "<voice>1</voice>" + slur("start")) + "<backup><duration>2</duration></backup>" +
           Hauteur("E", 4, 2, "<voice>2</voice>") + Hauteur("F", 4, 2, "<voice>2</voice>" + slur("stop")),
       {{0, 0, 1, 1}}},
  };
  for (auto& c : cases) {
    ImportXML y(UnePartie(Measure("1", kDebut + c.notes)));
    ASSERT_EQ(y.Notes(), 1) << c.name;
    EXPECT_EQ(Liens(y.Score(), kLiaisonCoule), c.slurs) << c.name;
  }

  // A slur between two notes of one pitch reads as a tie and takes a tie's
  // shape, over the notes when placed above.
  ImportXML t(UnePartie(Measure("1", kDebut + Hauteur("C", 4, 1, slur("start", "1", " placement=\"above\"")) +
                                         Hauteur("C", 4, 1, slur("stop")))));
  ASSERT_EQ(t.Notes(), 1);
  DataLiaison d;
  ASSERT_EQ(GetDataLiaisonNote(t.Staff(0), 0, &d), 1);
  EXPECT_EQ(d.formeType, 2u);
  int8_t dx0, dy0, dx1, dy1;
  uint16_t cx;
  int16_t cy;
  GetParamLiaisonCouleNote(t.Staff(0), 0, &dx0, &dy0, &cx, &cy, &dx1, &dy1);
  EXPECT_EQ(cx, 500);
  EXPECT_LT(cy, 0);
  EXPECT_EQ(dy0, -4);
  EXPECT_EQ(dy1, -4);
}

TEST(XMLNotes, Beams) {
  auto beam = [](const char* t, const char* n = "1") {
    return std::string("<beam number=\"") + n + "\">" + t + "</beam>";
  };
  // Begin, continue, end on one staff: joined flags on all but the last.
  const std::string regular = kDebut + Hauteur("C", 4, 1, "<type>eighth</type>" + beam("begin")) +
                              Hauteur("D", 4, 1, "<type>eighth</type>" + beam("continue") + beam("forward hook", "2")) +
                              Hauteur("E", 4, 1, "<type>eighth</type>" + beam("end")) + Hauteur("F", 4, 1);
  ImportXML x(UnePartie(Measure("1", regular)));
  ASSERT_EQ(x.Notes(), 1);
  const std::vector<Signe> s = Signes(x.Staff(0));
  ASSERT_GE(s.size(), 4u);
  EXPECT_TRUE(s[0].flags & kSigneAccroche);
  EXPECT_TRUE(s[1].flags & kSigneAccroche);
  EXPECT_FALSE(s[2].flags & kSigneAccroche);
  EXPECT_FALSE(s[3].flags & kSigneAccroche);
  EXPECT_TRUE(Liens(x.Score(), kLiaisonAccroche).empty());

  // Across the two staves of a part, or with stems turning: beam links.
  const std::string cross = "<attributes><divisions>2</divisions><staves>2</staves></attributes>" +
                            Hauteur("C", 5, 1, "<staff>1</staff><stem>down</stem>" + beam("begin")) +
                            Hauteur("C", 3, 1, "<staff>2</staff><stem>up</stem>" + beam("end"));
  ImportXML y(UnePartie(Measure("1", cross)));
  ASSERT_EQ(y.Notes(), 1);
  // The lower note follows the upper one: a hidden rest stands before it.
  EXPECT_EQ(Liens(y.Score(), kLiaisonAccroche), (std::vector<Lien>{{0, 0, 1, 1}}));
  const std::string turning = "<attributes><divisions>2</divisions></attributes>" +
                              Hauteur("C", 5, 1, "<stem>down</stem>" + beam("begin")) +
                              Hauteur("C", 4, 1, "<stem>up</stem>" + beam("end"));
  ImportXML z(UnePartie(Measure("1", turning)));
  ASSERT_EQ(z.Notes(), 1);
  EXPECT_EQ(Liens(z.Score(), kLiaisonAccroche), (std::vector<Lien>{{0, 0, 0, 1}}));
  EXPECT_FALSE(Signes(z.Staff(0))[0].flags & kSigneAccroche);
}

TEST(XMLNotes, BeamsByTheMeterWhereThePartWritesNone) {
  // A part without any beam element is beamed by the beats of its meter:
  // flagged notes of one beat group are joined; a written beam anywhere in
  // the part leaves the file's beaming alone.
  auto meter = [](int beats, int type) {
    return "<attributes><divisions>4</divisions><time><beats>" + std::to_string(beats) + "</beats><beat-type>" +
           std::to_string(type) + "</beat-type></time><clef><sign>G</sign><line>2</line></clef></attributes>";
  };
  auto n = [](int duration, const std::string& type, const std::string& more = "") {
    return Hauteur("G", 4, duration, "<type>" + type + "</type>" + more);
  };
  const std::string croche = n(2, "eighth");
  std::string huit, six;
  for (int k = 0; k < 8; k++) huit += croche;
  for (int k = 0; k < 6; k++) six += croche;
  struct Cas {
    const char* nom;
    std::string mesure;
    const char* joints;  // per note: 1 joined to the next
  } cas[] = {
      {"eighths in 4/4 by quarters", meter(4, 4) + huit, "10101010"},
      {"eighths in 6/8 by dotted quarters", meter(6, 8) + six, "110110"},
      {"a rest and a quarter end a beam",
       meter(2, 4) + croche + "<note><rest/><duration>2</duration></note>" + croche + croche + n(4, "quarter"),
       "00100"},
      {"dotted eighth and sixteenth in a short bar take the written beats",
       meter(4, 4) + croche + croche + n(3, "eighth", "<dot/>") + n(1, "16th") + n(3, "eighth", "<dot/>"), "10100"},
      {"a note the file does not print ends a beam",
       meter(2, 4) + croche + "<note print-object=\"no\">" + Hauteur("G", 4, 2, "<type>eighth</type>").substr(6) +
           croche + croche,
       "0010"},
      {"the file's beams only",
       meter(4, 4) + n(2, "eighth", "<beam number=\"1\">begin</beam>") +
           n(2, "eighth", "<beam number=\"1\">end</beam>") + croche + croche,
       "1000"},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    ImportXML x(UnePartie(Measure("1", c.mesure)));
    ASSERT_EQ(x.Notes(), 1);
    std::string joints;
    for (const Signe& r : Signes(x.Staff(0)))
      if (r.kind != kSigneSilenceFantome) joints += (r.flags & kSigneAccroche) ? '1' : '0';
    EXPECT_EQ(joints, c.joints);
  }
}

// A tremolo between two notes is drawn as beams between their stems (a beam
// link carrying the notes' own beams and one more per stroke): the strokes
// stand clear of the stems (an eighth's own beam alone joins them), so that
// the pair never reads as shorter notes; neither note keeps a tremolo of its
// own.
TEST(XMLNotes, TwoNoteTremoloIsBeamedBetweenTheStems) {
  const struct {
    const char* type;
    int duree, traits;
    uint16_t beams, tenues;
  } cas[] = {{"half", 4, 3, 3, 0}, {"quarter", 2, 2, 2, 0}, {"eighth", 1, 2, 3, 1}};
  for (const auto& c : cas) {
    SCOPED_TRACE(c.type);
    auto note = [&](const char* step, const char* t) {
      return Hauteur(step, 4, c.duree,
                     std::string("<type>") + c.type + "</type>" +
                         Notations("<ornaments><tremolo type=\"" + std::string(t) + "\">" + std::to_string(c.traits) +
                                   "</tremolo></ornaments>"));
    };
    const std::string debut =
        "<attributes><divisions>2</divisions><time><beats>4</beats><beat-type>4</beat-type></time>"
        "<clef><sign>G</sign><line>2</line></clef></attributes>";
    ImportXML x(UnePartie(Measure("1", debut + note("C", "start") + note("E", "stop"))));
    ASSERT_EQ(x.Notes(), 1);
    Portee** staff = x.Staff(0);
    EXPECT_EQ(Liens(x.Score(), kLiaisonAccroche), (std::vector<Lien>{{0, 0, 0, 1}}));
    DataAccroche d{};
    ASSERT_EQ(GetDataAccrocheNote(staff, 0, &d), 1);
    EXPECT_EQ(d.forme[1], c.beams);
    EXPECT_EQ(d.forme[2], c.beams);
    EXPECT_GT(d.forme[5], 0);
    EXPECT_EQ(d.forme[kFormeAccrocheTenues], c.tenues);
    EXPECT_TRUE(Marks(staff, 0).empty());
    EXPECT_TRUE(Marks(staff, 1).empty());
  }
}

TEST(XMLNotes, NotationsBecomeMarks) {
  struct {
    const char* notations;
    std::vector<int> marks;
  } cases[] = {
      // The ornaments' accidental mark serves every trill of the element.
      {"<ornaments><trill-mark/><accidental-mark>flat</accidental-mark><trill-mark/></ornaments>", {32, 32}},
      {"<ornaments><trill-mark/></ornaments>", {31}},
      {"<ornaments><turn/><delayed-turn/><mordent long=\"YES\"/><inverted-mordent/><shake/></ornaments>",
       {29, 30, 39, 36}},
      {"<ornaments><tremolo>3</tremolo><tremolo>5</tremolo></ornaments>", {53, 51}},
      {"<technical><fingering>0</fingering><fingering>7</fingering><open-string/><up-bow/><down-bow/>"
       "<harmonic/><thumb-position/><tap/><pluck>a</pluck></technical>",
       {22, 22, 15, 44, 20, kMarkPouce, 16}},
      {"<technical><string>3</string><string>9</string></technical>", {90}},
      // On a notation staff a string with its fret is the note's place on a
      // guitar's TAB staff, no string number to print.
      {"<technical><string>3</string><fret>2</fret></technical>", {}},
      {"<technical><fret>2</fret><string>5</string></technical>", {}},
      // A hammer-on or pull-off letter stands over the note it starts from only.
      {"<technical><hammer-on type=\"start\">H</hammer-on></technical>", {1}},
      {"<technical><hammer-on type=\"stop\"/></technical>", {}},
      {"<technical><pull-off type=\"start\">P</pull-off></technical>", {2}},
      {"<technical><pull-off type=\"stop\"/></technical>", {}},
      {"<articulations><accent/><strong-accent type=\"down\"/><staccato/><tenuto/><detached-legato/>"
       "<staccatissimo/><breath-mark/><caesura/><scoop/><soft-accent/></articulations>",
       {94, 56, 60, 59, 62, 101, 95, 96, kMarkScoop}},
      {"<fermata/><fermata type=\"inverted\"/><arpeggiate/><accidental-mark>sharp</accidental-mark>"
       "<other-notation>x</other-notation>",
       {49, 50, 98, 99, 99}},
      // The angled and the square fermatas have their own marks.
      {"<fermata>angled</fermata><fermata type=\"inverted\">angled</fermata><fermata>square</fermata>", {45, 46, 47}},
      // So have the very short, very long and dotted-arc ones, above and
      // below; a curlew is drawn as the normal one.
      {"<fermata>double-angled</fermata><fermata type=\"inverted\">double-square</fermata>"
       "<fermata>double-dot</fermata><fermata type=\"inverted\">half-curve</fermata><fermata>curlew</fermata>",
       {kMarkPointOrgueTresCourt, kMarkPointOrgueTresLong + 1, kMarkPointOrgueHenzeLong, kMarkPointOrgueHenzeCourt + 1,
        49}},
      // The turns upside down and with their stroke, and the pizzicato signs.
      {"<ornaments><inverted-turn/><turn slash=\"yes\"/><inverted-turn slash=\"yes\"/></ornaments>",
       {kMarkGruppettoInverse, kMarkGruppettoBarre, kMarkGruppettoInverseBarre}},
      {"<technical><snap-pizzicato/><stopped/></technical>", {kMarkPizzBartok, kMarkPlus}},
  };
  for (auto& c : cases) {
    ImportXML x(UnePartie(Measure("1", kDebut + Hauteur("C", 5, 1, Notations(c.notations)))));
    ASSERT_EQ(x.Notes(), 1) << c.notations;
    EXPECT_EQ(Marks(x.Staff(0), 0), c.marks) << c.notations;
  }

  // Flip and offsets: an inverted fermata placed above is not flipped; a
  // mark placed below a stem-up note takes 5 tenths off its relative y.
  ImportXML x(UnePartie(Measure(
      "1", kDebut + "<attributes><divisions>1</divisions></attributes>" +
               Hauteur("C", 5, 1,
                       "<stem>up</stem>" + Notations("<fermata type=\"inverted\" placement=\"above\"/><articulations>"
                                                     "<accent placement=\"below\" relative-y=\"10\" relative-x=\"20\"/>"
                                                     "</articulations><accidental-mark>natural</accidental-mark>")))));
  ASSERT_EQ(x.Notes(), 1);
  const ParamEffet* e = GetParamEffetIndexNote(x.Staff(0), 0);
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(GetNbMarks(e->marks), 3);
  const Mark* m = reinterpret_cast<const Mark*>(*e->marks);
  const float mm = XMLGetCurMMParTenth();
  EXPECT_EQ(m[0].code, 94);
  EXPECT_EQ(m[0].param1, 64);
  EXPECT_EQ(int8_t(m[0].param2), int8_t(20 * 3 * mm));
  EXPECT_EQ(int8_t(m[0].param3), int8_t(5 * 3 * mm));
  EXPECT_EQ(m[1].code, 50);
  EXPECT_EQ(m[1].param1, 128);  // a fermata stands above or below the staff, here above
  EXPECT_EQ(m[1].param3, 0);
  EXPECT_EQ(m[2].glyphe, 110);
  EXPECT_EQ(m[2].actif, 1);
  EXPECT_EQ(m[2].octet4, 0);
}

// A staccato and an accent on one note, in either order and without a
// placement: both at the head, away from the stem whichever way it goes, the
// staccato next to the head and the accent beyond it, clear of it.
TEST(XMLNotes, StaccatoAndAccentStackAtTheHead) {
  for (const char* ordre : {"<staccato/><accent/>", "<accent/><staccato/>"})
    for (const char* tige : {"up", "down"}) {
      SCOPED_TRACE(std::string(ordre) + tige);
      ImportXML x(UnePartie(
          Measure("1", kDebut + Hauteur("B", 4, 1,
                                        std::string("<stem>") + tige + "</stem>" +
                                            Notations(std::string("<articulations>") + ordre + "</articulations>")))));
      ASSERT_EQ(x.Notes(), 1);
      const ParamEffet* e = GetParamEffetIndexNote(x.Staff(0), 0);
      ASSERT_NE(e, nullptr);
      ASSERT_EQ(GetNbMarks(e->marks), 2);
      const Signe note = Signes(x.Staff(0))[0];
      // Each mark's point from a head at y 0 (down is positive).
      int32_t yStaccato = 0, yAccent = 0;
      for (int32_t i = 0; i < 2; i++) {
        const Mark m = reinterpret_cast<const Mark*>(*e->marks)[i];
        int32_t px = 0, py = 0;
        CalculePosEffetPorteeStandard(false, x.Staff(0), &note, 0, &m, &px, &py);
        (m.code == 94 ? yAccent : yStaccato) = py;
      }
      const int32_t cote = std::string(tige) == "up" ? 1 : -1;  // the head side: below a stem-up note
      EXPECT_GT(yStaccato * cote, 0);
      EXPECT_GE((yAccent - yStaccato) * cote, 6);  // a staff space beyond
    }
}

// Where a staff holds two voices in a bar, the articulations the file does
// not place stand on each voice's stem side, away from the other voice: the
// upper voice's accent over its chord and clear of the stem's end, the lower
// voice's under its note. A staff of one voice keeps them at the head.
TEST(XMLNotes, ArticulationsOfTwoVoicesStandOnTheStemSide) {
  const std::string accent = Notations("<articulations><accent/></articulations>");
  const std::string haut = "<voice>1</voice><stem>up</stem>";
  // A chord over the staff: its stem reaches past the highest head.
  const std::string dessus = Hauteur("B", 5, 2, haut + accent) + Hauteur("D", 6, 2, "<chord/>" + haut) +
                             Hauteur("F", 6, 2, "<chord/>" + haut, "1") + Hauteur("B", 5, 2, haut);
  const std::string dessous = "<backup><duration>4</duration></backup>" +
                              Hauteur("F", 5, 1, "<voice>2</voice><stem>down</stem>" + accent, "1") +
                              Hauteur("D", 5, 3, "<voice>2</voice><stem>down</stem>");
  struct {
    const char* nom;
    std::string mesure;
    int accents;
    bool hautEnDessus;  // where the stem-up chord's accent stands
  } kCas[] = {{"two voices", kDebut + dessus + dessous, 2, true}, {"one voice", kDebut + dessus, 1, false}};
  for (const auto& c : kCas) {
    SCOPED_TRACE(c.nom);
    const DocumentXML doc(UnePartie(Measure("1", c.mesure)), 1);
    ASSERT_EQ(doc.resultat, 1);
    Partition** score = doc.Score();
    ASSERT_TRUE(score);
    int vus = 0;
    for (int16_t p = 0; score && p < (*score)->nbPortees; p++) {
      Portee** staff = GetPorteeIndex(score, p);
      const std::vector<Signe> s = Signes(staff);
      for (int32_t i = 0; i < int32_t(s.size()); i++) {
        const ParamEffet* e = GetParamEffetIndexNote(staff, i);
        if (!e || !e->marks || GetNbMarks(e->marks) != 1) continue;
        const Mark m = reinterpret_cast<const Mark*>(*e->marks)[0];
        if (m.code != 94) continue;
        vus++;
        const Signe note = s[size_t(i)];
        // The chord's lowest head and the end of its stem, down positive.
        int32_t a = i, b = i;
        while (a > 0 && (s[size_t(a - 1)].flags & kSigneAccordSuite)) a--;
        while (b + 1 < int32_t(s.size()) && (s[size_t(b)].flags & kSigneAccordSuite)) b++;
        int32_t yBas = INT32_MIN, pointe = INT32_MAX;
        for (int32_t j = a; j <= b; j++) {
          const int32_t y = CvtIndexNoteEnPosRubanLin(staff, j);
          yBas = std::max(yBas, y);
          pointe = std::min(pointe, y - GetTailleRubanTigeNote(staff, &s[size_t(j)], j));
        }
        int32_t px = 0, py = CvtIndexNoteEnPosRubanLin(staff, i);
        CalculePosEffetPorteeStandard(false, staff, &note, i, &m, &px, &py);
        BigRect aire{};
        CalculeAireExacteMarkRuban(staff, &m, px, py, &aire, e);
        if (note.flags & kSigneQueueEnBas) EXPECT_GT(aire.top, yBas) << "the lower voice's accent under its note";
        else if (c.hautEnDessus) EXPECT_LE(aire.bottom, pointe) << "over the chord, clear of the stem's end";
        else EXPECT_GT(aire.top, yBas) << "at the head, under the chord";
      }
    }
    EXPECT_EQ(vus, c.accents);
  }
}

// A fermata over a chord stands clear of all its heads and of its stem,
// whichever head the file hangs it on (here the lowest); a chord of whole
// notes has no stem (whatever direction the file gives it), and its fermata
// stands just over its highest head, not over a stem it does not draw.
TEST(XMLNotes, AFermataOverAChordClearsItsHighestHeadAndItsStem) {
  for (const int duree : {2, 4}) {
    for (const char* tige : {"down", "up"}) {
      SCOPED_TRACE(tige);
      SCOPED_TRACE(duree);
      const std::string t = std::string("<stem>") + tige + "</stem>";
      const DocumentXML doc(
          UnePartie(Measure("1", kDebut + Hauteur("A", 4, duree, t + Notations("<fermata type=\"upright\"/>")) +
                                     Hauteur("D", 5, duree, "<chord/>" + t) + Hauteur("E", 5, duree, "<chord/>" + t) +
                                     Hauteur("A", 5, duree, "<chord/>" + t))),
          1);
      ASSERT_EQ(doc.resultat, 1);
      ASSERT_TRUE(doc.Score());
      Portee** staff = GetPorteeIndex(doc.Score(), 0);
      const std::vector<Signe> s = Signes(staff);
      int vus = 0;
      const int32_t demi = int32_t((*staff)->interligneRuban / 2.0f);
      int32_t haut = INT32_MAX;   // the highest ink of the chord: its top head, or its stem's end
      int32_t tetes = INT32_MAX;  // the top of its highest head
      for (int32_t j = 0; j < int32_t(s.size()); j++) {
        const int32_t y = CvtIndexNoteEnPosRubanLin(staff, j);
        const bool sansTige = duree == 4 || (s[size_t(j)].flags & kSigneQueueEnBas);
        const int32_t l = sansTige ? 0 : GetTailleRubanTigeNote(staff, &s[size_t(j)], j);
        // A head reaches half a space over its line.
        haut = std::min(haut, y - std::max<int32_t>(l, demi));
        tetes = std::min(tetes, y - demi);
      }
      for (int32_t i = 0; i < int32_t(s.size()); i++) {
        const ParamEffet* e = GetParamEffetIndexNote(staff, i);
        if (!e || !e->marks) continue;
        for (int32_t k = 0; k < GetNbMarks(e->marks); k++) {
          const Mark m = reinterpret_cast<const Mark*>(*e->marks)[k];
          if (m.code != kMarkPointOrgue) continue;
          vus++;
          int32_t px = 0, py = CvtIndexNoteEnPosRubanLin(staff, i);
          CalculePosEffetPorteeStandard(false, staff, &s[size_t(i)], i, &m, &px, &py);
          BigRect aire{};
          CalculeAireExacteMarkRuban(staff, &m, px, py, &aire, e);
          EXPECT_LT(aire.bottom, haut);
          if (duree == 4) {
            EXPECT_GT(aire.bottom, tetes - 4 * demi) << "a space or so over the top head";
          }
        }
      }
      EXPECT_EQ(vus, 1);
    }
  }
}

// The fingerings of a chord read in the order of its notes, none on
// another: over the chord the highest note's finger on top, under it the
// lowest note's at the bottom; whatever order the file writes the notes in.
TEST(XMLNotes, TheFingeringsOfAChordStandInTheOrderOfItsNotes) {
  const auto doigte = [](int f, const char* placement) {
    return Notations(std::string("<technical><fingering placement=\"") + placement + "\">" + std::to_string(f) +
                     "</fingering></technical>");
  };
  struct {
    const char* what;
    std::vector<std::pair<const char*, int>> notes;  // step (octave 4) and finger, in the file's order
    const char* placement;
  } cases[] = {
      {"C E G written upwards, fingers over", {{"C", 1}, {"E", 3}, {"G", 5}}, "above"},
      {"the same chord written downwards", {{"G", 5}, {"E", 3}, {"C", 1}}, "above"},
      {"fingers under the chord", {{"C", 1}, {"E", 2}, {"A", 5}}, "below"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string mesure = kDebut;
    for (size_t k = 0; k < c.notes.size(); k++)
      mesure += Hauteur(c.notes[k].first, 4, 4, (k ? "<chord/>" : "") + doigte(c.notes[k].second, c.placement));
    const DocumentXML doc(UnePartie(Measure("1", mesure)), 1);
    ASSERT_EQ(doc.resultat, 1);
    Portee** staff = GetPorteeIndex(doc.Score(), 0);
    const std::vector<Signe> s = Signes(staff);
    // Each finger's ink, top to bottom on the page.
    std::vector<std::pair<int32_t, int32_t>> doigts;  // top of the ink, finger
    std::vector<BigRect> aires;
    for (int32_t i = 0; i < int32_t(s.size()); i++) {
      const ParamEffet* e = GetParamEffetIndexNote(staff, i);
      if (!e || !e->marks) continue;
      for (int32_t k = 0; k < GetNbMarks(e->marks); k++) {
        const Mark m = reinterpret_cast<const Mark*>(*e->marks)[k];
        if (m.code < kMarkDoigte0 || m.code > kMarkDoigte5) continue;
        int32_t px = 0, py = CvtIndexNoteEnPosRubanLin(staff, i);
        CalculePosEffetPorteeStandard(false, staff, &s[size_t(i)], i, &m, &px, &py);
        BigRect aire{};
        CalculeAireExacteMarkRuban(staff, &m, px, py, &aire, e);
        doigts.emplace_back(aire.top, m.code - kMarkDoigte0);
        aires.push_back(aire);
      }
    }
    ASSERT_EQ(doigts.size(), c.notes.size());
    for (size_t a = 0; a < aires.size(); a++)
      for (size_t b = a + 1; b < aires.size(); b++)
        EXPECT_TRUE(aires[a].bottom <= aires[b].top || aires[b].bottom <= aires[a].top)
            << "fingers " << doigts[a].second << " and " << doigts[b].second << " overlap";
    std::sort(doigts.begin(), doigts.end());
    std::vector<int32_t> lus, attendus;
    for (const auto& d : doigts) lus.push_back(d.second);
    for (const auto& n : c.notes) attendus.push_back(n.second);
    std::sort(attendus.rbegin(), attendus.rend());  // the fingers rise with the notes
    EXPECT_EQ(lus, attendus);
  }
}

TEST(XMLNotes, TablatureStringsAndFrets) {
  // On a tablature staff a string sets the note's string byte (from 0) and
  // makes no mark; strings below 1 name none; frets are held to the byte.
  struct {
    const char* technical;
    uint8_t string, fret;
  } cases[] = {{"<string>3</string><fret>5</fret>", 2, 5},
               {"<string>2</string><string>0</string><fret>300</fret>", 1, 255},
               {"<string>2</string><string>-2</string><fret>-4</fret>", 1, 0}};
  for (auto& c : cases) {
    const std::string m = "<attributes><divisions>1</divisions><clef><sign>TAB</sign></clef></attributes>" +
                          Hauteur("E", 4, 1, Notations(std::string("<technical>") + c.technical + "</technical>"));
    ImportXML x(UnePartie(Measure("1", m)));
    ASSERT_EQ(x.Notes(), 1);
    ASSERT_TRUE(IsTablatureVisible(x.Staff(0)));
    const Signe n = NoteA(Signes(x.Staff(0)), 0);
    EXPECT_EQ(n.tablatureCorde, c.string) << c.technical;
    EXPECT_EQ(n.tablatureCase, c.fret) << c.technical;
    EXPECT_TRUE(Marks(x.Staff(0), 0).empty()) << c.technical;
  }
  // A fingering (or an open string's 0) printed on a tablature reads as a
  // fret: the tablature shows none.
  const std::string m = "<attributes><divisions>1</divisions><clef><sign>TAB</sign></clef></attributes>" +
                        Hauteur("C", 4, 1,
                                Notations("<technical><fingering>3</fingering><open-string/><string>5</string>"
                                          "<fret>3</fret></technical>"));
  ImportXML x(UnePartie(Measure("1", m)));
  ASSERT_EQ(x.Notes(), 1);
  EXPECT_TRUE(Marks(x.Staff(0), 0).empty());
}

TEST(XMLNotes, GraceNotes) {
  const std::string grace = "<grace/>";
  auto g = [&](const char* step, int octave, const std::string& more = "") {
    return "<note>" + grace + "<pitch><step>" + step + "</step><octave>" + std::to_string(octave) +
           "</octave></pitch><type>eighth</type>" + more + "</note>";
  };
  // Two grace notes before a three-note chord: on its first member, in
  // order, offsets from it; two eighths steal 2520 each of 40320: ratio 32.
  const std::string m = kDebut + g("D", 5) + g("E", 5, "<chord/>") + Hauteur("G", 4, 1) +
                        Hauteur("C", 5, 1, "<chord/>") + Hauteur("E", 4, 1, "<chord/>") + Hauteur("C", 4, 1) +
                        g("B", 4);
  ImportXML x(UnePartie(Measure("1", m)));
  ASSERT_EQ(x.Notes(), 1);
  Portee** staff = x.Staff(0);
  EXPECT_EQ(Accords(staff).front(), "C5+G4+E4 40320");
  EXPECT_EQ(Graces(staff, 0), (std::vector<std::string>{"+2/0&", "+4/0"}));
  const ParamEffet* e = GetParamEffetIndexNote(staff, 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->mot32, 32);
  EXPECT_EQ(e->quatreOctets[0], 32);
  EXPECT_EQ(e->quatreOctets[1], 0);
  // A grace note that ends its bar (here the staff) follows the note before
  // it, drawn after it: kept, not dropped.
  for (size_t i = 1; i < Signes(staff).size(); i++)
    EXPECT_EQ(Graces(staff, int32_t(i)), i == 3 ? std::vector<std::string>{"a+11/0"} : std::vector<std::string>{}) << i;
  // A quarter grace note in the next voice (after a backup), before a note
  // of its voice: a quarter, before that note, not after the bar's end.
  const std::string voix = kDebut + Hauteur("C", 5, 4, "<voice>1</voice>") + "<backup><duration>4</duration></backup>" +
                           "<note><grace/><pitch><step>A</step><octave>3</octave></pitch><voice>2</voice>"
                           "<type>quarter</type></note>" +
                           Hauteur("C", 4, 4, "<voice>2</voice>");
  ImportXML v(UnePartie(Measure("1", voix)));
  ASSERT_EQ(v.Notes(), 1);
  int32_t nv = 0;
  Portee** sv = nullptr;
  for (int16_t k = 0; k < 4; k++) {
    Portee** p = v.Staff(k);
    if (!p) break;
    for (size_t i = 0; i < Signes(p).size(); i++)
      if (!Graces(p, int32_t(i)).empty()) {
        sv = p;
        nv = int32_t(i);
      }
  }
  ASSERT_NE(sv, nullptr);
  EXPECT_EQ(Signes(sv)[size_t(nv)].kind, 60);
  EXPECT_EQ(Graces(sv, nv), std::vector<std::string>{"-3/0"});
  e = GetParamEffetIndexNote(sv, nv);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->quatreOctets[0], 64);

  // A grace note slurred to its main note: the run is slurred and its main
  // note is the chord member where the slur stops. Slashed, stems down.
  const std::string slurred = kDebut +
                              "<note><grace slash=\"yes\"/><pitch><step>A</step><octave>4</octave></pitch>"
                              "<stem>down</stem><notations><slur type=\"start\"/></notations></note>" +
                              Hauteur("C", 5, 1) + Hauteur("G", 4, 1, "<chord/>" + Notations("<slur type=\"stop\"/>"));
  ImportXML y(UnePartie(Measure("1", slurred)));
  ASSERT_EQ(y.Notes(), 1);
  EXPECT_TRUE(Graces(y.Staff(0), 0).empty());
  EXPECT_EQ(Graces(y.Staff(0), 1), std::vector<std::string>{"+2/0"});
  e = GetParamEffetIndexNote(y.Staff(0), 1);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->quatreOctets[1], 1);
  EXPECT_EQ(e->quatreOctets[2], 1);
  EXPECT_EQ(e->quatreOctets[3], 1);
  EXPECT_TRUE(Liens(y.Score(), kLiaisonCoule).empty());

  // A slur from a note to a grace note after it: an after-grace. Stolen
  // time from the grace element's percentages.
  const std::string after = kDebut + Hauteur("C", 5, 1, Notations("<slur type=\"start\"/>")) +
                            "<note><grace steal-time-previous=\"50\"/><pitch><step>D</step><octave>5</octave>"
                            "</pitch><type>16th</type><notations><slur type=\"stop\"/></notations></note>" +
                            Hauteur("E", 5, 1);
  ImportXML z(UnePartie(Measure("1", after)));
  ASSERT_EQ(z.Notes(), 1);
  EXPECT_EQ(Graces(z.Staff(0), 0), std::vector<std::string>{"a+2/1"});
  EXPECT_TRUE(Graces(z.Staff(0), 1).empty());
  e = GetParamEffetIndexNote(z.Staff(0), 0);
  ASSERT_NE(e, nullptr);
  // Half the quarter over a sixteenth's nominal length, in 512ths.
  EXPECT_EQ(e->mot32, 20160 * 512 / 20160);
}

TEST(XMLNotes, MeasureRepeatsAndSlashes) {
  auto style = [](const std::string& inner) {
    return "<attributes><measure-style>" + inner + "</measure-style></attributes>";
  };
  const std::string four = Hauteur("C", 4, 4);
  // Repeat from bar 2 to bar 4 (its stop): bars 2 and 3 hold one sign each
  // and none of their notes.
  const std::string parts = Measure("1", kDebut + four) +
                            Measure("2", style("<measure-repeat type=\"start\">1</measure-repeat>") + four) +
                            Measure("3", four) + Measure("4", style("<measure-repeat type=\"stop\"/>") + four);
  ImportXML x(UnePartie(parts));
  ASSERT_EQ(x.Notes(), 1);
  EXPECT_EQ(Accords(x.Staff(0)), (std::vector<std::string>{"C4 161280", "% 161280", "% 161280", "C4 161280"}));

  // Slashes: one per beat on the middle line, beam-linked, notes skipped.
  ImportXML y(UnePartie(Measure("1", kDebut + style("<slash type=\"start\"/>") + four)));
  ASSERT_EQ(y.Notes(), 1);
  EXPECT_EQ(Accords(y.Staff(0)), (std::vector<std::string>(4, "B4 40320")));
  const std::vector<Signe> s = Signes(y.Staff(0));
  EXPECT_EQ(s[0].formeTete, 6);
  EXPECT_EQ(s[0].velocity, 0);
  EXPECT_EQ(Liens(y.Score(), kLiaisonAccroche).size(), 3u);

  // Slash styles that change inside a bar follow its notes: each note under
  // a slash is a slash of its own value on the middle line, with its stem
  // when the style keeps stems; notes outside stay as written.
  const std::string q = "<type>quarter</type>";
  struct Cas {
    const char* nom;
    std::string mesure;
    std::vector<std::string> accords;
    std::vector<bool> tiges;  // per slash: a stem of standard length
  } cas[] = {
      {"start without stems after a note",
       Hauteur("A", 4, 1, q) + style("<slash type=\"start\" use-stems=\"no\"/>") + Hauteur("C", 5, 1, q) +
           Hauteur("E", 5, 1, q) + Hauteur("F", 4, 1, q),
       {"A4 40320", "B4 40320", "B4 40320", "B4 40320"},
       {false, false, false}},
      {"with stems, then stop",
       style("<slash type=\"start\" use-stems=\"yes\"/>") + Hauteur("C", 5, 2, "<type>half</type>") +
           Hauteur("E", 5, 1, q) + style("<slash type=\"stop\"/>") + Hauteur("F", 4, 1, q),
       {"B4 80640", "B4 40320", "F4 40320"},
       {true, true}},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    ImportXML z(UnePartie(Measure("1", kDebut + c.mesure)));
    ASSERT_EQ(z.Notes(), 1);
    EXPECT_EQ(Accords(z.Staff(0)), c.accords);
    std::vector<bool> tiges;
    for (const Signe& r : Signes(z.Staff(0)))
      if (r.formeTete == 6) tiges.push_back(r.longueurQueue == 0);
    EXPECT_EQ(tiges, c.tiges);
  }
}

TEST(XMLNotes, PartGroups) {
  const std::string partList =
      "<part-group type=\"start\" number=\"1\"><group-symbol>bracket</group-symbol>"
      "<group-barline>yes</group-barline><group-name>Winds</group-name></part-group>" +
      ScorePart("A", "A") + ScorePart("B", "B") +
      "<part-group type=\"stop\" number=\"1\"/>"
      "<part-group type=\"start\" number=\"2\"/>" +
      ScorePart("C", "C") + "<part-group type=\"stop\" number=\"2\"/><part-group type=\"stop\" number=\"7\"/>";
  const std::string m = Measure("1", kDebut + Hauteur("C", 4, 4));
  ImportXML x(Partwise(partList, Part("A", m) + Part("B", m) + Part("C", m)));
  ASSERT_EQ(x.Notes(), 1);
  Handle g = (*x.Score())->partGroups;
  ASSERT_EQ(GetNbPartGroups(g), 1);
  const PartGroup& pg = reinterpret_cast<PartGroup*>(*g)[0];
  EXPECT_EQ(pg.type, 1u);
  EXPECT_EQ(pg.barresMesure, 1u);
  EXPECT_EQ(pg.premierePortee, 0);
  EXPECT_EQ(pg.dernierePortee, 1);
  EXPECT_STREQ(pg.nom, "Winds");
}

// Signs of nested groups stand side by side, never on one another, however
// the inner group opens: with the outer one's first staff, below it, or as a
// brace at its end.
TEST(XMLNotes, NestedGroupSignsStandApart) {
  const auto debut = [](int n, const char* symbol) {
    return "<part-group type=\"start\" number=\"" + std::to_string(n) + "\"><group-symbol>" + symbol +
           "</group-symbol></part-group>";
  };
  const auto fin = [](int n) { return "<part-group type=\"stop\" number=\"" + std::to_string(n) + "\"/>"; };
  const struct {
    const char* nom;
    std::string partList;
  } cas[] = {
      {"square below the bracket's first staff", debut(1, "bracket") + ScorePart("A", "A") + debut(2, "square") +
                                                     ScorePart("B", "B") + ScorePart("C", "C") + fin(2) +
                                                     ScorePart("D", "D") + fin(1)},
      {"square with the bracket's first staff", debut(1, "bracket") + debut(2, "square") + ScorePart("A", "A") +
                                                    ScorePart("B", "B") + fin(2) + ScorePart("C", "C") +
                                                    ScorePart("D", "D") + fin(1)},
      {"bracket in a bracket, brace at the end", debut(1, "bracket") + ScorePart("A", "A") + debut(2, "bracket") +
                                                     ScorePart("B", "B") + ScorePart("C", "C") + fin(2) +
                                                     debut(3, "brace") + ScorePart("D", "D") + fin(3) + fin(1)},
  };
  const std::string m = Measure("1", kDebut + Hauteur("C", 4, 4));
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    ImportXML x(Partwise(c.partList, Part("A", m) + Part("B", m) + Part("C", m) + Part("D", m)));
    ASSERT_EQ(x.Notes(), 1);
    Handle h = (*x.Score())->partGroups;
    const int16_t n = GetNbPartGroups(h);
    ASSERT_GE(n, 2);
    const PartGroup* g = reinterpret_cast<PartGroup*>(*h);
    for (int16_t i = 0; i < n; i++)
      for (int16_t j = int16_t(i + 1); j < n; j++) {
        if (g[i].dernierePortee < g[j].premierePortee || g[j].dernierePortee < g[i].premierePortee) continue;
        EXPECT_GE(std::abs(g[i].retrait - g[j].retrait), 6) << i << " and " << j;
      }
  }
}

TEST(XMLNotes, OctaveShiftMovesCoveredNotes) {
  ImportXML x(UnePartie(Measure("1", kDebut + Hauteur("C", 6, 1) + Hauteur("C", 6, 1) + Hauteur("C", 6, 2))));
  ASSERT_EQ(x.Notes(), 1);
  Portee** staff = x.Staff(0);
  int32_t n = 0;
  Signe* s = GetSignesPortee(staff, &n);
  ASSERT_EQ(n, 3);
  s[1].kind = 10;
  const int32_t k = NewDynamique(staff);
  ASSERT_GE(k, 0);
  Dynamique* d = GetDynamiquesPortee(staff, &n) + k;
  SetDefaultDynamique(d, kDynOctavePlus2);
  d->actif = 1;
  d->debut = 0;
  d->fin = 2 * 40320;
  XMLAppliqueOctaves(x.Score());
  const std::vector<Signe> r = Signes(staff);
  // Two octaves down, except a note that would leave the pitches.
  EXPECT_EQ(r[0].kind, 84 - 24);
  EXPECT_EQ(r[1].kind, 10);
  EXPECT_EQ(r[2].kind, 84);
}

// An octave line of 8, 15 or 22 moves the notes under it by one, two or
// three octaves to where they are written, and keeps its size to be drawn.
TEST(XMLNotes, OctaveLinesOfOneTwoAndThreeOctaves) {
  const auto ligne = [](int taille, const char* type) {
    return "<direction><direction-type><octave-shift size=\"" + std::to_string(taille) + "\" type=\"" + type +
           "\"/></direction-type></direction>";
  };
  for (const int octaves : {1, 2, 3}) {
    const int taille = octaves == 1 ? 8 : octaves == 2 ? 15 : 22;
    // Sounding C8 written under the line, a C5 after it.
    ImportXML x(UnePartie(Measure(
        "1", kDebut + ligne(taille, "down") + Hauteur("C", 8, 2) + ligne(taille, "stop") + Hauteur("C", 5, 2))));
    ASSERT_EQ(x.Notes(), 1);
    const std::vector<Signe> r = Signes(x.Staff(0));
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].kind, 108 - 12 * octaves) << taille;
    EXPECT_EQ(r[1].kind, 72) << taille;
    int32_t n = 0;
    const Dynamique* d = GetDynamiquesPortee(x.Staff(0), &n);
    ASSERT_EQ(n, 1) << taille;
    EXPECT_EQ(OctavesDynamique(d), octaves) << taille;
  }
}

// A voice that crosses to the staff above, where it writes nothing of its
// own at home, is under the octave line its home staff carries: its notes
// there move an octave as the home staff's do. A voice that writes on both
// staves at once (its number reused on each) is not crossing: the line of
// one staff leaves the other's notes alone.
TEST(XMLNotes, OctaveLineOfAVoiceCoversItsNotesOnTheOtherStaff) {
  const auto ligne = [](const char* type, int staff) {
    return std::string("<direction><direction-type><octave-shift size=\"8\" type=\"") + type +
           "\"/></direction-type><staff>" + std::to_string(staff) + "</staff></direction>";
  };
  const auto ou = [](int voice, int staff) {
    return "<voice>" + std::to_string(voice) + "</voice><staff>" + std::to_string(staff) + "</staff>";
  };
  const std::string attributs =
      "<attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type></time><staves>2</staves>"
      "<clef number=\"1\"><sign>G</sign><line>2</line></clef><clef number=\"2\"><sign>F</sign><line>4</line></clef>"
      "</attributes>";
  const std::string retour = "<backup><duration>4</duration></backup>";
  // Bar 1: voice 5 of the lower staff runs up C3 D3 at home, then C7 E7 on
  // the upper staff under the lower staff's line.
  const std::string m1 = attributs + Hauteur("C", 5, 4, ou(1, 1)) + retour + Hauteur("C", 3, 1, ou(5, 2)) +
                         Hauteur("D", 3, 1, ou(5, 2)) + ligne("down", 2) + Hauteur("C", 7, 1, ou(5, 1)) +
                         Hauteur("E", 7, 1, ou(5, 1)) + ligne("stop", 2);
  // Bar 2: voice 1 writes a C6 on the upper staff under its line and a C3 on
  // the lower staff at the same time; voice 5 holds a G2.
  const std::string m2 = ligne("down", 1) + Hauteur("C", 6, 4, ou(1, 1)) + ligne("stop", 1) + retour +
                         Hauteur("C", 3, 4, ou(1, 2)) + retour + Hauteur("G", 2, 4, ou(5, 2));
  ImportXML x(UnePartie(Measure("1", m1) + Measure("2", m2)));
  ASSERT_EQ(x.Notes(), 1);
  std::vector<int> hauteurs;
  Partition** score = x.Score();
  for (int16_t k = 0; k < (*score)->nbPortees; k++)
    for (const Signe& r : Signes((*score)->portees[k]))
      if (r.kind >= 0) hauteurs.push_back(r.kind);
  std::sort(hauteurs.begin(), hauteurs.end());
  // C7 and E7 written as C6 and E6, C6 as C5; C3 of the lower staff stays.
  EXPECT_EQ(hauteurs, (std::vector<int>{43, 48, 48, 50, 72, 72, 84, 88}));
}

TEST(XMLNotes, WithoutPartListOrHostile) {
  // No part list: nothing to read and nothing breaks.
  ImportXML x("<score-partwise><part id=\"P\"><measure number=\"1\">" + Hauteur("C", 4, 1) +
              "</measure></part>"
              "</score-partwise>");
  ASSERT_EQ(x.Notes(), 1);
  // Unclosed and unmatched starts and stops of every kind, and numbers past
  // any range, leave a consistent score.
  const std::string m = kDebut +
                        Hauteur("C", 4, 1,
                                Notations("<slur type=\"stop\" number=\"99999999999\"/><tied type=\"continue\"/>"
                                          "<tuplet type=\"stop\"/>") +
                                    "<beam number=\"1\">end</beam><beam number=\"1\">continue</beam>") +
                        Hauteur("C", 4, 1, "<staff>40</staff><voice>-3</voice>" + Notations("<slur type=\"start\"/>")) +
                        "<note><grace/><pitch><step>C</step><octave>99</octave></pitch></note>"
                        "<note><grace/><pitch><step>C</step><octave>4</octave></pitch>"
                        "<notations><slur type=\"stop\" number=\"5\"/></notations></note>";
  ImportXML y(UnePartie(Measure("1", m)));
  ASSERT_EQ(y.Notes(), 1);
  EXPECT_EQ(Accords(y.Staff(0)).size(), 2u);
  EXPECT_EQ(XMLGetNbNoteInStack(kXMLPileCoules), 0);
}

}  // namespace

namespace {

// A rest alone in a bar shorter than its meter (a pickup, or the bar that
// completes it at the end) shows its own value; a rest filling a bar of the
// full meter is a whole-bar rest, in 3/4 as in 4/4.
TEST(XMLNotes, ARestFillingAPickupShowsItsValue) {
  struct Cas {
    const char* nom;
    int temps;                 // beats of the meter
    std::vector<int> mesures;  // each bar's rest, in quarters
    std::vector<bool> mesureEntiere;
  } cas[] = {
      {"3/4: pickup of a quarter, a full bar, a closing bar of two", 3, {1, 3, 2}, {false, true, false}},
      {"4/4: pickup of a half, a full bar", 4, {2, 4}, {false, true}},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    std::string mesures;
    for (size_t b = 0; b < c.mesures.size(); b++) {
      const int q = c.mesures[b];
      const char* type = q == 1 ? "quarter" : q == 2 ? "half" : q == 3 ? "half" : "whole";
      std::string contenu =
          b == 0 ? "<attributes><divisions>1</divisions><time><beats>" + std::to_string(c.temps) +
                       "</beats><beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef></attributes>"
                 : "";
      contenu += "<note><rest/><duration>" + std::to_string(q) + "</duration><voice>1</voice><type>" + type +
                 "</type>" + (q == 3 ? "<dot/>" : "") + "</note>";
      mesures += "<measure number=\"" + std::to_string(b) + "\"" + (b == 0 ? " implicit=\"yes\"" : "") + ">" + contenu +
                 "</measure>";
    }
    DocumentXML x(Partwise(ScorePart("P", "P"), Part("P", mesures)));
    ASSERT_EQ(x.resultat, 1);
    Portee** staff = x.Staff(0);
    int32_t n = 0;
    const Signe* s = GetSignesPortee(staff, &n);
    int32_t b = 0;
    for (int32_t i = 0; i < n; i++) {
      if (s[i].kind != kSigneSilence) continue;
      ASSERT_LT(size_t(b), c.mesureEntiere.size());
      const int32_t t = CvtIndexNoteEnTemps(staff, i);
      EXPECT_EQ(CvtTempsEnMesure(x.Score(), t), b);
      EXPECT_EQ(IsPauseMesureEntiere(staff, i, t, b), c.mesureEntiere[size_t(b)]) << "bar " << b;
      b++;
    }
    EXPECT_EQ(size_t(b), c.mesures.size());
  }
}

// Every written value from the maxima down lasts what it names, whatever the
// file's divisions; a type this reader does not know leaves the duration to
// tell the value (a note is never shrunk to the shortest value for it).
TEST(XMLNotes, EveryWrittenValueLastsWhatItNames) {
  constexpr int32_t kRonde = 161280;
  struct Cas {
    const char* type;
    int dots, duration;  // divisions of a quarter: 32
    int32_t ticks;
  } cas[] = {
      {"maxima", 0, 1024, 8 * kRonde},
      {"maxima", 1, 1536, 12 * kRonde},
      {"long", 0, 512, 4 * kRonde},
      {"long", 2, 896, 7 * kRonde},
      {"breve", 1, 384, 3 * kRonde},
      {"whole", 2, 224, kRonde * 7 / 4},
      {"quarter", 1, 48, kRonde * 3 / 8},
      {"128th", 0, 1, kRonde / 128},
      {"64th", 2, 3, kRonde * 7 / 256},
      // A name no note has: the half note the duration says.
      {"semibreve-ish", 0, 64, kRonde / 2},
  };
  std::string mesures;
  for (size_t i = 0; i < std::size(cas); i++) {
    std::string note = "<type>" + std::string(cas[i].type) + "</type>";
    for (int d = 0; d < cas[i].dots; d++) note += "<dot/>";
    mesures += Measure(std::to_string(i + 1),
                       (i == 0 ? "<attributes><divisions>32</divisions><clef><sign>G</sign></clef></attributes>" : "") +
                           Hauteur("G", 4, cas[i].duration, note));
  }
  ImportXML x(UnePartie(mesures));
  ASSERT_EQ(x.Notes(), 1);
  const std::vector<std::string> accords = Accords(x.Staff(0));
  ASSERT_EQ(accords.size(), std::size(cas));
  for (size_t i = 0; i < std::size(cas); i++)
    EXPECT_EQ(accords[i], "G4 " + std::to_string(cas[i].ticks)) << cas[i].type << " with " << cas[i].dots << " dots";
}

// A score written measure by measure reads as the same score written part by
// part: each part's notes on its own staff, bar after bar, whatever order the
// measures list their parts in.
TEST(XMLNotes, AScoreWrittenMeasureByMeasure) {
  const std::string debut = "<attributes><divisions>1</divisions><time><beats>3</beats><beat-type>4</beat-type></time>";
  const std::string xml =
      "<score-timewise><part-list>" + ScorePart("P1", "Oboe") + ScorePart("P2", "Bassoon") + "</part-list>" +
      "<measure number=\"1\"><part id=\"P1\">" + debut + "<clef><sign>G</sign><line>2</line></clef></attributes>" +
      Hauteur("E", 5, 2, "<type>half</type>") + Hauteur("D", 5, 1, "<type>quarter</type>") + "</part>" +
      "<part id=\"P2\">" + debut + "<clef><sign>F</sign><line>4</line></clef></attributes>" +
      Hauteur("C", 3, 3, "<type>half</type><dot/>") + "</part></measure>" + "<measure number=\"2\"><part id=\"P2\">" +
      Hauteur("F", 2, 2, "<type>half</type>") + Hauteur("G", 2, 1, "<type>quarter</type>") + "</part><part id=\"P1\">" +
      Hauteur("C", 5, 3, "<type>half</type><dot/>") + "</part></measure></score-timewise>";
  ImportXML x(xml);
  ASSERT_EQ(x.Notes(), 1);
  ASSERT_EQ(x.NbPortees(), 2);
  EXPECT_EQ(Accords(x.Staff(0)), (std::vector<std::string>{"E5 80640", "D5 40320", "C5 120960"}));
  EXPECT_EQ(Accords(x.Staff(1)), (std::vector<std::string>{"C3 120960", "F2 80640", "G2 40320"}));
}

}  // namespace
