// Stems of imported notes whose file states no direction: the standard
// staff's rule (pitch against the middle line, a chord by its farther head, a
// beamed run as one), voices merged on one staff, and the beam slope limit an
// imported staff starts with.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "import/ABCFixtures.h"
#include "import/MusicXML.h"
#include "import/XMLImportFixture.h"
#include "model/CvtTemps.h"
#include "model/Document.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/QRVPOBJ.h"
#include "model/Signe.h"
#include "model/Vues.h"
#include "platform/Memory.h"

namespace {

using tamrel_test::DocumentXML;

// "u" or "d" for each note of a staff (rests and fillers left out), chords
// joined by "+", e.g. "d d d u | d+d".
std::string Queues(Portee** staff) {
  std::string r;
  int32_t n = 0;
  const Signe* s = staff ? GetSignesPortee(staff, &n) : nullptr;
  for (int32_t i = 0; s && i < n; i++) {
    if (s[i].kind < 0) continue;
    if (!r.empty()) r += (i > 0 && (s[i - 1].flags & kSigneAccordSuite)) ? "+" : " ";
    r += (s[i].flags & kSigneQueueEnBas) ? "d" : "u";
  }
  return r;
}

std::string Note(const char* step, int octave, const char* type, int duration, const std::string& extra = "") {
  return "<note>" + std::string(extra.find("<chord/>") != std::string::npos ? "<chord/>" : "") + "<pitch><step>" +
         step + "</step><octave>" + std::to_string(octave) + "</octave></pitch><duration>" + std::to_string(duration) +
         "</duration>" + (extra.find("<chord/>") != std::string::npos ? "" : extra) + "<type>" + type + "</type>" +
         "</note>";
}

std::string Partie(const std::string& mesures) {
  return "<score-partwise><part-list><score-part id=\"P\"><part-name>P</part-name></score-part></part-list>"
         "<part id=\"P\">" +
         mesures + "</part></score-partwise>";
}

const char* kAttributs =
    "<attributes><divisions>2</divisions><time><beats>4</beats><beat-type>4</beat-type></time>"
    "<clef><sign>G</sign><line>2</line></clef></attributes>";

TEST(SensQueuesImport, MusicXMLNotesWithoutStemFollowTheStaffRule) {
  const std::string croche = "<beam number=\"1\">";
  std::string m1 = std::string("<measure number=\"1\">") + kAttributs + Note("C", 5, "quarter", 2) +
                   Note("D", 5, "quarter", 2) + Note("G", 5, "quarter", 2) + Note("G", 4, "quarter", 2) + "</measure>";
  // Chords by their farther head; a stated direction wins.
  std::string m2 = "<measure number=\"2\">" + Note("E", 4, "quarter", 2) + Note("A", 5, "quarter", 2, "<chord/>") +
                   Note("C", 4, "quarter", 2) + Note("C", 5, "quarter", 2, "<chord/>") +
                   Note("A", 5, "quarter", 2, "<stem>up</stem>") + Note("B", 4, "quarter", 2) + "</measure>";
  // A beamed run goes one way: G4 lies farther from the middle than C5.
  std::string m3 =
      "<measure number=\"3\">" + Note("G", 4, "eighth", 1, croche + "begin</beam>") +
      Note("A", 4, "eighth", 1, croche + "continue</beam>") + Note("B", 4, "eighth", 1, croche + "continue</beam>") +
      Note("C", 5, "eighth", 1, croche + "end</beam>") + Note("F", 5, "eighth", 1, croche + "begin</beam>") +
      Note("E", 5, "eighth", 1, croche + "end</beam>") + Note("E", 4, "quarter", 2) + "</measure>";
  DocumentXML d(Partie(m1 + m2 + m3));
  ASSERT_EQ(d.resultat, 1);
  EXPECT_EQ(Queues(d.Staff(0)), "d d d u d+d u+u u d u u u u d d u");
}

// A staff made by an importer takes a new staff's beam settings: beams may
// slope (a limit of 0 would lay every beam flat).
TEST(SensQueuesImport, ImportedStavesLetBeamsSlope) {
  DocumentXML x(Partie(std::string("<measure number=\"1\">") + kAttributs + Note("C", 5, "whole", 8) + "</measure>"));
  DocumentABC a("X:1\nL:1/8\nK:C\nCDEF GABc|\n");
  for (Portee** staff : {x.Staff(0), a.Staff(0)}) {
    ASSERT_NE(staff, nullptr);
    EXPECT_EQ((*staff)->penteMaxBarre, 25);
    EXPECT_EQ((*staff)->epaisseurBarre, 12);
    EXPECT_EQ((*staff)->ecartBarre, 6);
    EXPECT_EQ((*staff)->pauseCentree, 1);
  }
}

// Two voices on one staff: the first stems up and the second down whatever
// their pitches, and a voice's rest leaves the middle line to the other.
TEST(SensQueuesImport, MergedVoicesTakeTheirOwnSides) {
  const std::string voix1 = "<voice>1</voice>", voix2 = "<voice>2</voice>";
  std::string m1 = std::string("<measure number=\"1\">") + kAttributs + Note("C", 5, "half", 4, voix1) +
                   "<note><rest/><duration>4</duration>" + voix1 + "<type>half</type></note>" +
                   "<backup><duration>8</duration></backup>" + Note("A", 4, "half", 4, voix2) +
                   Note("G", 4, "half", 4, voix2) + "</measure>";
  // A bar the second voice leaves empty: the first follows the pitch again.
  std::string m2 = "<measure number=\"2\">" + Note("C", 5, "whole", 8, voix1) + "</measure>";
  DocumentXML d(Partie(m1 + m2));
  ASSERT_EQ(d.resultat, 1);
  ASSERT_GE((*d.doc->partitionCourante)->nbPortees, 2);
  EXPECT_EQ(Queues(d.Staff(0)), "u d");
  EXPECT_EQ(Queues(d.Staff(1)), "d d");
  int32_t n = 0;
  const Signe* s = GetSignesPortee(d.Staff(0), &n);
  bool silence = false;
  for (int32_t i = 0; i < n; i++)
    if (s[i].kind == kSigneSilence && !(s[i].flags & kSigneCache)) {
      silence = true;
      EXPECT_GT(s[i].decalageSilence, 0) << "the first voice's rest stands above the middle line";
    }
  EXPECT_TRUE(silence);
}

// A drum kit's part writes each instrument on a staff of its own, merged on
// one: the staves of one voice take that voice's side, whatever their count
// and order. The second voice's rests stand under the middle line and its
// stems go down, the first voice's over it and up.
TEST(SensQueuesImport, DrumVoicesTakeTheirSidesWhateverTheirInstruments) {
  const auto frappe = [](const char* step, int octave, const char* instrument, int voix) {
    return std::string("<note><unpitched><display-step>") + step + "</display-step><display-octave>" +
           std::to_string(octave) + "</display-octave></unpitched><duration>2</duration><instrument id=\"" +
           instrument + "\"/><voice>" + std::to_string(voix) + "</voice><type>quarter</type></note>";
  };
  const auto silence = [](int voix) {
    return "<note><rest/><duration>2</duration><voice>" + std::to_string(voix) + "</voice><type>quarter</type></note>";
  };
  const std::string liste =
      "<score-part id=\"P\"><part-name>Drums</part-name>"
      "<score-instrument id=\"K\"><instrument-name>Kick</instrument-name></score-instrument>"
      "<score-instrument id=\"H\"><instrument-name>Hi-Hat</instrument-name></score-instrument>"
      "<score-instrument id=\"S\"><instrument-name>Snare</instrument-name></score-instrument></score-part>";
  const std::string mesure =
      std::string("<measure number=\"1\"><attributes><divisions>2</divisions><time><beats>4</beats>") +
      "<beat-type>4</beat-type></time><clef><sign>percussion</sign></clef></attributes>" + silence(1) +
      frappe("G", 5, "H", 1) + frappe("C", 5, "S", 1) + frappe("G", 5, "H", 1) +
      "<backup><duration>8</duration></backup>" + frappe("F", 4, "K", 2) + silence(2) + frappe("F", 4, "K", 2) +
      silence(2) + "</measure>";
  DocumentXML d("<score-partwise><part-list>" + liste + "</part-list><part id=\"P\">" + mesure +
                "</part></score-partwise>");
  ASSERT_EQ(d.resultat, 1);
  Partition** score = d.doc->partitionCourante;
  ASSERT_GE((*score)->nbPortees, 3) << "one staff per voice and instrument";
  constexpr int32_t kNoire = 40320;
  int32_t silences = 0, notes = 0;
  for (int16_t p = 0; p < (*score)->nbPortees; p++) {
    Portee** staff = d.Staff(p);
    int32_t n = 0;
    GetSignesPortee(staff, &n);
    for (int32_t i = 0; i < n; i++) {
      const Signe s = GetSignesPortee(staff, &n)[i];
      const int32_t t = CvtIndexNoteEnTemps(staff, i);
      // The first voice rests on beat 1, the second on beats 2 and 4.
      const bool deuxieme = t == kNoire || t == 3 * kNoire;
      if (s.kind == kSigneSilence && !(s.flags & kSigneCache) && s.duree > 0) {
        silences++;
        if (deuxieme) EXPECT_LT(s.decalageSilence, 0) << "second voice's rest at " << t;
        else EXPECT_GT(s.decalageSilence, 0) << "first voice's rest at " << t;
      } else if (s.kind >= 0) {
        notes++;
        // The kick is the second voice's only instrument.
        const bool kick = s.kind < 70;  // F4 under C5 and G5
        EXPECT_EQ((s.flags & kSigneQueueEnBas) != 0, kick) << "note at " << t;
      }
    }
  }
  EXPECT_EQ(silences, 3);
  EXPECT_EQ(notes, 5);
}

TEST(SensQueuesImport, ABCNotesFollowTheStaffRule) {
  DocumentABC d("X:1\nL:1/4\nK:C\nc d g G|[Ea] [Cc] B2|\n");
  ASSERT_EQ(d.resultat, 1);
  EXPECT_EQ(Queues(d.Staff(0)), "d d d u d+d u+u d");
}

// A voice overlaid in a bar ('&') shares the staff for that bar: the first
// voice stems up and the overlay down, in the tune's last bar as in any.
TEST(SensQueuesImport, ABCOverlaidVoicesTakeTheirOwnSides) {
  const struct {
    const char* musique;
    const char* dessus;
    const char* dessous;
  } cas[] = {
      {"c d e f|AB&cd|\n", "d d d d u u", "d d"},
      {"AB&cd|c d e f|\n", "u u d d d d", "d d"},
      {"GABc|efga&FGAB&CDEF|GA(&Bc|de&FG|AB&)cd|\n", "u u d d u u u u u u u u u u u u", "d d d d d d d d"},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.musique);
    DocumentABC d(std::string("X:1\nL:1/4\nK:C\n") + c.musique);
    ASSERT_EQ(d.resultat, 1);
    ASSERT_GE(d.NbPortees(), 2);
    EXPECT_EQ(Queues(d.Staff(0)), c.dessus);
    EXPECT_EQ(Queues(d.Staff(1)), c.dessous);
  }
}

}  // namespace

// Rests of voices sharing a bar never print over another voice's head or
// over each other where the file leaves their places to the reader; a rest
// the file places stays at its pitch (two voices' rests placed at one pitch
// print as one) unless it would cover another voice's head, which then
// shows; and a voice that crosses to the part's other staff for a bar still
// shares it, so the second voice's rest keeps below the middle line.
TEST(SensQueuesImport, RestsOfSharedBarsKeepClearOfOtherVoices) {
  const auto voix = [](int v, int staff = 1) {
    return "<voice>" + std::to_string(v) + "</voice><staff>" + std::to_string(staff) + "</staff>";
  };
  const auto silence = [](const std::string& extra, const char* type, int duration, const std::string& pitch = "") {
    return "<note><rest>" + pitch + "</rest><duration>" + std::to_string(duration) + "</duration>" + extra + "<type>" +
           type + "</type></note>";
  };
  const std::string sol4 = "<display-step>G</display-step><display-octave>4</display-octave>";
  const std::string re4 = "<display-step>D</display-step><display-octave>4</display-octave>";
  const std::string attributs =
      "<attributes><divisions>2</divisions><time><beats>3</beats><beat-type>4</beat-type></time><staves>2</staves>"
      "<clef number=\"1\"><sign>G</sign><line>2</line></clef><clef number=\"2\"><sign>F</sign><line>4</line></clef>"
      "</attributes>";
  // Bars 1 to 3: a dotted half A4 of voice 1; voices 2 and 4 open with a
  // quarter rest: in bar 1 the file puts both on G4, right under the A4, in
  // bar 2 it leaves them to the reader, in bar 3 it puts both on D4, clear of
  // the A4.
  const auto partagee = [&](const char* numero, const std::string& extra) {
    return std::string("<measure number=\"") + numero + "\">" + (numero[0] == '1' ? attributs : "") +
           Note("A", 4, "half", 6, voix(1) + "<dot/>") + "<backup><duration>6</duration></backup>" +
           silence(voix(2), "quarter", 2, extra) + Note("D", 4, "half", 4, voix(2)) +
           "<backup><duration>6</duration></backup>" + silence(voix(4), "quarter", 2, extra) +
           Note("B", 3, "half", 4, voix(4)) + "<backup><duration>6</duration></backup>" +
           Note("C", 3, "half", 6, voix(5, 2) + "<dot/>") + "</measure>";
  };
  // Bar 4: voice 1 writes on the lower staff only; voice 2 rests the bar.
  std::string m4 = "<measure number=\"4\">" + Note("G", 3, "half", 6, voix(1, 2) + "<dot/>") +
                   "<backup><duration>6</duration></backup>" + "<note><rest measure=\"yes\"/><duration>6</duration>" +
                   voix(2) + "</note>" + "<backup><duration>6</duration></backup>" +
                   Note("C", 3, "half", 6, voix(5, 2) + "<dot/>") + "</measure>";
  DocumentXML d(Partie(partagee("1", sol4) + partagee("2", "") + partagee("3", re4) + m4));
  ASSERT_EQ(d.resultat, 1);
  // The upper staff's voices 1 to 4 are its first four staves; the rests'
  // offsets by bar, in thirds of a staff step from the middle line.
  std::vector<int32_t> places[4];
  for (int16_t k : {1, 3}) {
    int32_t n = 0;
    const Signe* s = GetSignesPortee(d.Staff(k), &n);
    ASSERT_NE(s, nullptr);
    int32_t t = 0;
    for (int32_t i = 0; i < n; t += (s[i].flags & kSigneAccordSuite) ? 0 : s[i].duree, i++) {
      if (s[i].kind != kSigneSilence || (s[i].flags & kSigneCache)) continue;
      const int32_t b = t / (3 * 40320);
      if (b < 4) places[b].push_back(s[i].decalageSilence);
    }
  }
  // The A4 head is at -3; each rest's middle stands at least an interline
  // and a half under, whether the file put the rests on G4 (two steps under
  // the middle line, over the A4) or left them to the reader; the two the
  // file puts at one place still print as one.
  for (int b : {0, 1}) {
    ASSERT_EQ(places[b].size(), 2u) << "bar " << b + 1;
    for (int32_t h : places[b]) EXPECT_LE(h, -3 - 9) << "a rest on voice 1's head, bar " << b + 1;
  }
  EXPECT_EQ(places[0][0], places[0][1]) << "rests the file places at one pitch part";
  // A quarter rest is three interlines tall (18 thirds of a step).
  EXPECT_GE(std::abs(places[1][0] - places[1][1]), 18) << "the two rests print over each other";
  // D4, five steps under the middle line, is clear of the A4.
  EXPECT_EQ(places[2], (std::vector<int32_t>{-15, -15})) << "rests the file places stay at its pitch";
  ASSERT_EQ(places[3].size(), 1u);
  EXPECT_LT(places[3][0], 0) << "voice 2's bar rest stands above while voice 1 writes on the other staff";
}
