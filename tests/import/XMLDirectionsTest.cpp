// Directions of a MusicXML import: dynamics, hairpins, pedals and octave
// shifts as staff dynamics, words as staff texts, rehearsal marks as targets,
// jumps as ruptures labelled through the import's jump dictionary, metronome
// marks as tempo marks, and the between-staves flags of brace groups.
#include "import/XMLDirections.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "import/XMLImportFixture.h"
#include "model/Cibles.h"
#include "model/CvtTemps.h"
#include "model/QrvDynamics.h"
#include "model/QrvText.h"
#include "model/Ruban.h"
#include "model/Ruptures.h"
#include "model/Signe.h"
#include "notation/DynamiquesGraf.h"
#include "notation/PlacementMarks.h"
#include "notation/TextesGraf.h"
#include "stafftypes/PorteeQuarvel.h"
#include "support/DataFiles.h"

namespace {

using tamrel_test::Hauteur;
using tamrel_test::ImportXML;
using tamrel_test::Measure;
using tamrel_test::Note;
using tamrel_test::Part;
using tamrel_test::Partwise;
using tamrel_test::ScorePart;

constexpr int32_t kBar = 161280;

const char* kAttributs =
    "<attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type></time></attributes>";

// A one-part score whose measures each hold a whole note after their content,
// or the content alone when it has notes of its own.
std::string UnePartie(const std::vector<std::string>& measures) {
  std::string m;
  for (size_t i = 0; i < measures.size(); i++) {
    const std::string& c = measures[i];
    const bool notes = c.find("<note>") != std::string::npos;
    m += Measure(std::to_string(i + 1), (i == 0 ? kAttributs : "") + c + (notes ? "" : Note(4)));
  }
  return Partwise(ScorePart("P", "P"), Part("P", m));
}

std::string Direction(const std::string& types, const std::string& attrs = "", const std::string& more = "") {
  return "<direction" + attrs + "><direction-type>" + types + "</direction-type>" + more + "</direction>";
}

std::vector<Dynamique> Dynamiques(Portee** staff) {
  int32_t n = 0;
  const Dynamique* d = GetDynamiquesPortee(staff, &n);
  return d ? std::vector<Dynamique>(d, d + n) : std::vector<Dynamique>();
}

std::vector<Rupture> Ruptures(Partition** score, uint32_t type) {
  std::vector<Rupture> v;
  for (int16_t i = 0; i < GetNbRuptures(score); i++)
    if (GetRupture(score, i)->type == type) v.push_back(*GetRupture(score, i));
  return v;
}

std::string TexteDe(Portee** staff, int32_t i) {
  int32_t n = 0;
  const Texte* t = GetTextesPortee(staff, &n);
  return t && i < n && t[i].texte ? std::string(reinterpret_cast<const char*>(*t[i].texte)) : std::string("?");
}

TEST(XMLDirections, DynamicsNamesKindsTextsAndVelocities) {
  struct {
    const char* children;
    int32_t kind;
    const char* text;
    uint16_t velocity;
  } cases[] = {
      {"<p/>", 5, "", 60},
      {"<f/><p/>", 13, "", 100},  // two children read as one name
      {"<sfz/>", 15, "", 100},
      {"<ppp/>", 3, "", 20},
      {"<pppppp/>", 26, "", 100},
      {"<sfp/>", 25, "", 100},
      {"<rfz/>", 33, "", 100},
      {"<fff/>", 10, "", 200},
      // Letters no kind draws whole: the longest kind they start with ($X, its
      // own glyphs), then the music font's letters, a letter it lacks as text.
      {"<sfzp/>", 15, "$X$P", 100},
      {"<pf/>", 5, "$X$F", 60},
      {"<n/>", 7, "n", 100},
      {"<mp/><other-dynamics>x</other-dynamics>", 6, "", 80},           // the file's own dynamic is skipped
      {"<other-dynamics>abc-ffz</other-dynamics>", 7, "abc-ffz", 100},  // alone: its text, not a bare mf
  };
  for (const auto& c : cases) {
    ImportXML x(UnePartie({Direction(std::string("<dynamics>") + c.children + "</dynamics>")}));
    ASSERT_EQ(x.Squelette(), 1);
    const std::vector<Dynamique> d = Dynamiques(x.Staff(0));
    ASSERT_EQ(d.size(), 1u) << c.children;
    EXPECT_EQ(d[0].type, c.kind) << c.children;
    EXPECT_STREQ(d[0].texte, c.text) << c.children;
    EXPECT_EQ(d[0].valeur1, c.velocity) << c.children;
    EXPECT_EQ(d[0].actif, 1) << c.children;
    EXPECT_EQ(d[0].masquePassages, kMasquePassagesTous) << c.children;
    EXPECT_EQ(d[0].fin - d[0].debut, 20160) << c.children;
  }
}

TEST(XMLDirections, PositionsFromPlacementLyricsHeightsAndOffsets) {
  struct {
    const char* attrs;  // of the dynamics element
    const char* more;   // children of the direction after its type
    bool lyrics;
    int32_t tick, top;
  } cases[] = {
      {"", "", false, 0, 16 - 8},                   // two spaces below the bottom line
      {"", "", true, 0, -48 - 8},                   // above a staff that shows lyrics
      {" placement=\"above\"", "", false, 0, -56},  // placement wins over lyrics
      {" placement=\"below\"", "", true, 0, 8},
      {" default-y=\"-80\"", "", false, 0, 32 - 8},  // eight spaces down from the top line
      // One space up from the default would touch the bottom line: held half a
      // space below it.
      {" relative-y=\"10\"", "", false, 0, 4},
      // With default-y, relative-y moves from it: four spaces under the bottom line.
      {" default-y=\"-40\" relative-y=\"-40\"", "", false, 0, 32 - 8},
      {"", "<offset>2</offset>", false, 2 * 40320, 8},  // two quarters later, within its whole note
      // A hostile offset is held in its measure (4/4): at its end, before the
      // tick that already counts as the next measure's. A height beyond any
      // page is not followed: the mark stands where its placement puts it.
      {" default-y=\"1e19\"", "<offset sound=\"yes\">1e15</offset>", false, 161280 - 2, 16 - 8},
      // Nor is one far past any neighbouring staff (a scanned file's words).
      {" default-y=\"-1653\"", "", false, 0, 16 - 8},
  };
  for (const auto& c : cases) {
    ImportXML x(UnePartie({Direction(std::string("<dynamics") + c.attrs + "><f/></dynamics>", "", c.more)}));
    (*x.Staff(0))->ligneParolesAffichee = c.lyrics ? 1 : 0;
    ASSERT_EQ(x.Squelette(), 1);
    const std::vector<Dynamique> d = Dynamiques(x.Staff(0));
    ASSERT_EQ(d.size(), 1u) << c.attrs << c.more;
    EXPECT_EQ(d[0].debut, c.tick) << c.attrs << c.more;
    EXPECT_EQ(d[0].haut, c.top) << c.attrs << c.more;
    EXPECT_EQ(d[0].bas - d[0].haut, 16) << c.attrs << c.more;
  }
}

// An offset nudges a direction within the note it stands at (backwards,
// within the note before it): one that would carry it over other notes is
// not followed and the mark stays at its note, unless the offset moves its
// sound as well (sound="yes").
TEST(XMLDirections, OffsetsNudgeWithinTheirNote) {
  const std::string noires = Note(1) + Note(1) + Note(1) + Note(1);
  const struct {
    std::string mesure;
    int32_t tick;
  } cas[] = {
      {Direction("<dynamics><p/></dynamics>", "", "<offset>2</offset>") + noires, 0},
      {Direction("<dynamics><p/></dynamics>", "", "<offset sound=\"yes\">2</offset>") + noires, 2 * 40320},
      {Note(1) + Note(2) + Direction("<dynamics><p/></dynamics>", "", "<offset>-1</offset>") + Note(1), 2 * 40320},
      {Note(1) + Direction("<dynamics><p/></dynamics>", "", "<offset>-2</offset>") + Note(3), 40320},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.mesure);
    ImportXML x(UnePartie({c.mesure}));
    ASSERT_EQ(x.Squelette(), 1);
    const std::vector<Dynamique> d = Dynamiques(x.Staff(0));
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].debut, c.tick);
  }
}

// Directions come before the notes pass switches a staff's lyrics line on:
// marks without placement still clear the lyrics the file gives that staff's
// voice (and only that voice's) by going above the staff.
TEST(XMLDirections, MarksWithoutPlacementClearTheLyricsTheFileGives) {
  const std::string paroles = "<lyric><syllabic>single</syllabic><text>la</text></lyric>";
  // The top of the dynamic and of the word of a one-staff file whose two
  // voices' notes carry the children given.
  auto hauts = [](const std::string& voice1, const std::string& voice2) {
    ImportXML x(UnePartie({Direction("<dynamics><f/></dynamics>") + Direction("<words>dolce</words>") +
                           Note(4, "<voice>1</voice>" + voice1) + "<backup><duration>4</duration></backup>" +
                           Note(4, "<voice>2</voice>" + voice2)}));
    EXPECT_EQ(x.Squelette(), 1);
    EXPECT_EQ((*x.Staff(0))->ligneParolesAffichee, 0);  // not switched on yet
    const std::vector<Dynamique> d = Dynamiques(x.Staff(0));
    int32_t n = 0;
    const Texte* t = GetTextesPortee(x.Staff(0), &n);
    EXPECT_EQ(d.size(), 1u);
    EXPECT_EQ(n, 1);
    return std::pair<int32_t, int32_t>(d.empty() ? 0 : d[0].haut, t && n > 0 ? t[0].haut : 0);
  };
  const auto sans = hauts("", "");
  EXPECT_EQ(sans.first, 16 - 8);  // two spaces below the bottom line
  const auto avec = hauts(paroles, "");
  EXPECT_EQ(avec.first, -48 - 8);  // two spaces above the top line
  EXPECT_LT(avec.second, sans.second);
  EXPECT_EQ(hauts("", paroles), sans);  // another voice's lyrics
}

TEST(XMLDirections, WedgesOpenFromTheirStartToTheirStop) {
  // A crescendo with its stop's spread (15 tenths: 14 after the print zoom's
  // single-precision quotient is cut), over a level p.
  {
    ImportXML x(UnePartie({Direction("<dynamics><p/></dynamics>") + Direction("<wedge type=\"crescendo\"/>"),
                           Direction("<wedge type=\"stop\" spread=\"15\"/>")}));
    ASSERT_EQ(x.Squelette(), 1);
    const std::vector<Dynamique> d = Dynamiques(x.Staff(0));
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[1].type, kDynCrescendo);
    EXPECT_EQ(d[1].debut, 0);
    EXPECT_EQ(d[1].fin, kBar);
    EXPECT_EQ(d[1].haut, 16);
    EXPECT_EQ(d[1].bas - d[1].haut, 14);
    EXPECT_EQ(d[1].valeur1, 60);
    EXPECT_EQ(d[1].valeur2, 75);
  }
  // A diminuendo with no level before it, its numbers matched; a stop whose
  // number no start carries makes nothing.
  {
    ImportXML x(UnePartie(
        {Direction("<wedge type=\"diminuendo\" number=\"2\"/>") + Direction("<wedge type=\"crescendo\" number=\"1\"/>"),
         Direction("<wedge type=\"stop\" number=\"2\"/>"), Direction("<wedge type=\"stop\" number=\"3\"/>")}));
    ASSERT_EQ(x.Squelette(), 1);
    const std::vector<Dynamique> d = Dynamiques(x.Staff(0));
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].type, kDynDecrescendo);
    EXPECT_EQ(d[0].fin, kBar);
    EXPECT_EQ(d[0].bas - d[0].haut, 12);
    EXPECT_EQ(d[0].valeur1, 100);
    EXPECT_EQ(d[0].valeur2, 50);
  }
}

TEST(XMLDirections, PedalsAndOctaveShifts) {
  ImportXML x(UnePartie({Direction("<pedal type=\"start\"/>") + Direction("<octave-shift type=\"down\" size=\"8\"/>"),
                         Direction("<pedal type=\"change\"/>") + Direction("<octave-shift type=\"stop\"/>") +
                             Direction("<octave-shift type=\"up\" size=\"15\" number=\"2\"/>"),
                         Direction("<pedal type=\"stop\"/>") + Direction("<octave-shift type=\"stop\" number=\"2\"/>") +
                             Direction("<octave-shift type=\"stop\" number=\"5\"/>"),
                         Direction("<pedal/>")}));
  ASSERT_EQ(x.Squelette(), 1);
  struct {
    int32_t kind, start, end;
  } expected[] = {
      {kDynPedaleEnfoncee, 0, 20160},
      // A change: the release, then the press again at once, after it.
      {kDynPedaleRelachee, kBar, kBar + 20160},
      {kDynPedaleEnfoncee, kBar, kBar + 20160},
      {kDynOctavePlus1, 0, kBar - 2},  // ends two ticks before its stop
      {kDynPedaleRelachee, 2 * kBar, 2 * kBar + 20160},
      {kDynOctaveMoins2, kBar, 2 * kBar - 2},
      {kDynPedaleEnfoncee, 3 * kBar, 3 * kBar + 20160},
  };
  const std::vector<Dynamique> d = Dynamiques(x.Staff(0));
  ASSERT_EQ(d.size(), std::size(expected));
  for (size_t i = 0; i < d.size(); i++) {
    EXPECT_EQ(d[i].type, expected[i].kind) << i;
    EXPECT_EQ(d[i].debut, expected[i].start) << i;
    EXPECT_EQ(d[i].fin, expected[i].end) << i;
    const bool pedal = d[i].type >= kDynPedaleEnfoncee;
    EXPECT_EQ(d[i].actif, pedal ? 0 : 1) << i;
  }
  // The press of the change stands right of its release's sign, clear of it.
  EXPECT_GE(d[2].decalageGauche - d[1].decalageGauche, 8);
  EXPECT_EQ(d[2].decalageGauche, d[2].decalageDroite);
}

// A pedal the file draws as a line is a bracket from the press to the
// release (a change ends one and starts the next), with no "Ped." or release
// sign unless the file asks for them too; without a line the signs stand.
TEST(XMLDirections, PedalLinesRunFromThePressToTheRelease) {
  const std::string debut = "<pedal type=\"start\" line=\"yes\"/>", fin = "<pedal type=\"stop\" line=\"yes\"/>";
  struct Cas {
    const char* nom;
    std::vector<std::string> mesures;
    std::vector<std::pair<int32_t, int32_t>> lignes;  // start and end ticks
    size_t signes;
  } cas[] = {
      {"line", {Direction(debut), Direction(fin)}, {{0, kBar}}, 0},
      {"a stop without its own line attribute",
       {Direction(debut), Direction("<pedal type=\"stop\"/>")},
       {{0, kBar}},
       0},
      {"change",
       {Direction(debut), Direction("<pedal type=\"change\" line=\"yes\"/>"), Direction(fin)},
       {{0, kBar}, {kBar, 2 * kBar}},
       0},
      {"line and signs",
       {Direction("<pedal type=\"start\" line=\"yes\" sign=\"yes\"/>"),
        Direction("<pedal type=\"stop\" line=\"yes\" sign=\"yes\"/>")},
       {{0, kBar}},
       2},
      {"signs", {Direction("<pedal type=\"start\"/>"), Direction("<pedal type=\"stop\"/>")}, {}, 2},
  };
  for (const Cas& c : cas) {
    ImportXML x(UnePartie(c.mesures));
    ASSERT_EQ(x.Squelette(), 1) << c.nom;
    std::vector<std::pair<int32_t, int32_t>> lignes;
    size_t signes = 0;
    for (const Dynamique& d : Dynamiques(x.Staff(0))) {
      if (d.type == kDynPedaleEnfoncee && d.progressif) lignes.emplace_back(d.debut, d.fin);
      else if (d.type == kDynPedaleEnfoncee || d.type == kDynPedaleRelachee) signes++;
    }
    EXPECT_EQ(lignes, c.lignes) << c.nom;
    EXPECT_EQ(signes, c.signes) << c.nom;
  }
}

// A hairpin or an octave line stands where its start places it (the stop
// usually says nothing); an octave line the file does not place stands on
// its own side: above the staff for 8va, below for 8vb and 15mb. Heights
// count eighths of a space down from the bottom line: the top line is at -32.
TEST(XMLDirections, SpannersStandWhereTheirStartPlacesThem) {
  const struct {
    const char* debut;
    const char* attrs;  // of the start's direction
    const char* fin;
    int32_t kind;
    bool dessus;
  } cas[] = {
      {"<wedge type=\"crescendo\"/>", " placement=\"above\"", "<wedge type=\"stop\"/>", kDynCrescendo, true},
      {"<wedge type=\"diminuendo\"/>", "", "<wedge type=\"stop\"/>", kDynDecrescendo, false},
      {"<octave-shift type=\"down\" size=\"8\"/>", "", "<octave-shift type=\"stop\"/>", kDynOctavePlus1, true},
      {"<octave-shift type=\"up\" size=\"8\"/>", "", "<octave-shift type=\"stop\"/>", kDynOctaveMoins1, false},
      {"<octave-shift type=\"up\" size=\"15\"/>", "", "<octave-shift type=\"stop\"/>", kDynOctaveMoins2, false},
      {"<octave-shift type=\"down\" size=\"8\"/>", " placement=\"below\"", "<octave-shift type=\"stop\"/>",
       kDynOctavePlus1, false},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(std::string(c.debut) + c.attrs);
    ImportXML x(UnePartie({Direction(c.debut, c.attrs), Direction(c.fin)}));
    ASSERT_EQ(x.Squelette(), 1);
    const std::vector<Dynamique> d = Dynamiques(x.Staff(0));
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].type, c.kind);
    if (c.dessus) EXPECT_LT(d[0].bas, -32);
    else EXPECT_GT(d[0].haut, 0);
  }
}

TEST(XMLDirections, JumpsAreLabelledInOrderOfFirstAppearance) {
  const std::string dsCoda = Direction("<words>D.S. al Coda</words>", "", "<sound dalsegno=\"B\"/>");
  ImportXML x(UnePartie({
      Direction("<segno/>", "", "<sound segno=\"A\"/>"),
      Direction("<segno/>", "", "<sound segno=\"B\"/>"),
      Note(4) + dsCoda,
      Note(4) + Direction("<words>D.S. al Fine</words>", "", "<sound dalsegno=\"A\"/>"),
      Note(4) + Direction("<words>x</words>", "", "<sound dacapo=\"yes\" time-only=\"2\"/>"),
      Note(4) + Direction("<words>Fine</words>", "", "<sound fine=\"yes\"/>"),
      Direction("<coda/>", "", "<sound coda=\"c\"/>"),
      Direction("<coda/>", "", "<sound segno=\"A\" coda=\"d\"/>"),
      Direction("<segno/>"),
  }));
  ASSERT_EQ(x.Squelette(), 1);
  const std::vector<Rupture> segnos = Ruptures(x.Score(), kRuptureSegno);
  ASSERT_EQ(segnos.size(), 3u);
  EXPECT_EQ(segnos[0].mesure, 0);
  EXPECT_EQ(segnos[0].parametre, 0);
  EXPECT_STREQ(segnos[0].texte, "$S");
  EXPECT_EQ(segnos[1].parametre, 1);
  EXPECT_STREQ(segnos[1].texte, "$S$N");
  // A sign without a sound keeps the label the model gave it.
  EXPECT_EQ(segnos[2].mesure, 8);
  EXPECT_STREQ(segnos[2].texte, segnos[2].parametre ? "$S$N" : "$S");

  const std::vector<Rupture> ds = Ruptures(x.Score(), kRuptureDalSegno);
  ASSERT_EQ(ds.size(), 2u);
  EXPECT_EQ(ds[0].parametre, 1);
  EXPECT_STREQ(ds[0].texte, "D.S. al Coda");
  EXPECT_EQ(ds[0].al, 1u);
  EXPECT_EQ(ds[1].parametre, 0);
  EXPECT_EQ(ds[1].al, 2u);

  const std::vector<Rupture> dc = Ruptures(x.Score(), kRuptureDaCapo);
  ASSERT_EQ(dc.size(), 1u);
  EXPECT_EQ(dc[0].parametre, 0);
  EXPECT_EQ(dc[0].al, 0u);
  EXPECT_EQ(dc[0].modePassage, 2u);
  EXPECT_EQ(dc[0].nbPassages, 2);
  const std::vector<Rupture> fine = Ruptures(x.Score(), kRuptureFine);
  ASSERT_EQ(fine.size(), 1u);
  EXPECT_STREQ(fine[0].texte, "Fine");

  // Codas count apart; a sound with segno and coda makes one coda sign.
  const std::vector<Rupture> codas = Ruptures(x.Score(), kRuptureCoda);
  ASSERT_EQ(codas.size(), 2u);
  EXPECT_EQ(codas[0].mesure, 6);
  EXPECT_EQ(codas[0].parametre, 0);
  EXPECT_STREQ(codas[0].texte, "$C");
  EXPECT_EQ(codas[1].mesure, 7);
  EXPECT_EQ(codas[1].parametre, 1);
  EXPECT_STREQ(codas[1].texte, "$C$N");
  // Words taken by jumps make no staff text.
  int32_t n = 0;
  GetTextesPortee(x.Staff(0), &n);
  EXPECT_EQ(n, 0);
}

// A bar keeps one sign record: a segno and a coda in its first half share it,
// the second drawn from its text, a space after the first (their ink would
// touch side by side), whether or not they carry their jumps; a sign from the
// bar's middle on belongs to the next bar and keeps a record of its own.
TEST(XMLDirections, ASegnoAndACodaInOneBarAreBothDrawn) {
  struct Cas {
    std::string mesure;
    size_t segnos, codas;
    const char* texte;  // the first record's
  };
  const Cas cas[] = {
      {Direction("<segno/>") + Note(1) + Direction("<coda/>") + Note(3), 1, 0, "$S $C"},
      {Direction("<coda/>") + Note(1) + Direction("<segno/>") + Note(3), 0, 1, "$C $S"},
      {Direction("<segno/>") + Note(2) + Direction("<coda/>") + Note(2), 1, 1, "$S"},
      // Each sign with its jump in a direction of its own, both before the
      // bar's first note: the coda's jump keeps the segno drawn.
      {Direction("<segno/>", "", "<sound segno=\"segno\"/>") + Direction("<coda/>", "", "<sound coda=\"coda\"/>") +
           Note(4),
       0, 1, "$S $C"},
      {Direction("<coda/>", "", "<sound coda=\"coda\"/>") + Direction("<segno/>", "", "<sound segno=\"segno\"/>") +
           Note(4),
       0, 1, "$C $S"},
  };
  for (const Cas& c : cas) {
    ImportXML x(UnePartie({c.mesure, ""}));
    ASSERT_EQ(x.Squelette(), 1);
    const std::vector<Rupture> segnos = Ruptures(x.Score(), kRuptureSegno);
    const std::vector<Rupture> codas = Ruptures(x.Score(), kRuptureCoda);
    ASSERT_EQ(segnos.size(), c.segnos) << c.texte;
    ASSERT_EQ(codas.size(), c.codas) << c.texte;
    const Rupture& premier = c.segnos ? segnos[0] : codas[0];
    EXPECT_EQ(premier.mesure, 0);
    EXPECT_STREQ(premier.texte, c.texte);
    if (c.segnos && c.codas) {
      EXPECT_EQ(codas[0].mesure, 1);
      EXPECT_STREQ(codas[0].texte, "$C");
    }
  }
}

TEST(XMLDirections, JumpWithoutWordsAndLongWords) {
  std::string longue;
  for (int i = 0; i < 70; i++) longue += "é";  // 140 bytes
  ImportXML x(UnePartie({Direction("<segno/>", "", "<sound segno=\"s\"/>"),
                         Note(4) + "<direction><sound dalsegno=\"s\"/></direction>",
                         Note(4) + Direction("<words>" + longue + "</words>", "", "<sound dalsegno=\"s\"/>"), ""}));
  ASSERT_EQ(x.Squelette(), 1);
  const std::vector<Rupture> ds = Ruptures(x.Score(), kRuptureDalSegno);
  ASSERT_EQ(ds.size(), 2u);
  EXPECT_STREQ(ds[0].texte, "");
  EXPECT_EQ(ds[0].al, 2u);
  // Cut to the field, before the character its last byte would split.
  EXPECT_EQ(std::strlen(ds[1].texte), 126u);
  EXPECT_EQ(std::string(ds[1].texte), longue.substr(0, 126));
}

// A jump's mark as exporters write it: its words with the sign printed
// beside them, in either order; the sign alone as a character of the
// music-symbol area (which no text font draws); words left empty for a mark
// drawn as a symbol. Each prints, and a coda sign with "To Coda" is part of
// that jump, not the coda where the music goes.
TEST(XMLDirections, AJumpPrintsItsWordsAndSigns) {
  struct Cas {
    std::string types;
    const char* sound;
    uint32_t type;
    const char* texte;
  };
  const Cas cas[] = {
      {"<words>To Coda </words></direction-type><direction-type><coda/>", "tocoda", kRuptureToCoda, "To Coda $C"},
      {"<coda/></direction-type><direction-type><words>To Coda</words>", "tocoda", kRuptureToCoda, "$C To Coda"},
      {"<words>\xEE\x81\x88</words>", "tocoda", kRuptureToCoda, "$C"},
      {"<words relative-y=\"40\"></words>", "tocoda", kRuptureToCoda, "To Coda $C"},
      {"<words>D.S. al Coda </words><words>\xEE\x81\x87</words>", "dalsegno", kRuptureDalSegno, "D.S. al Coda $S"},
      {"<words> </words>", "dacapo", kRuptureDaCapo, "D.C."},
      {"<words>Fine\n</words>", "fine", kRuptureFine, "Fine"},
      // A dollar is the text's own, not the start of a code.
      {"<words>D.C. ($2 fee)</words>", "dacapo", kRuptureDaCapo, "D.C. ($$2 fee)"},
  };
  for (const Cas& c : cas) {
    ImportXML x(UnePartie({Note(4) + Direction(c.types, "", std::string("<sound ") + c.sound + "=\"x\"/>"), ""}));
    ASSERT_EQ(x.Squelette(), 1) << c.texte;
    const std::vector<Rupture> sauts = Ruptures(x.Score(), c.type);
    ASSERT_EQ(sauts.size(), 1u) << c.texte;
    EXPECT_STREQ(sauts[0].texte, c.texte);
    EXPECT_EQ(sauts[0].mesure, 0) << c.texte;
    EXPECT_TRUE(Ruptures(x.Score(), kRuptureCoda).empty()) << c.texte;
  }
}

TEST(XMLDirections, JumpDictionaryCountsEachKindApart) {
  XMLDisposeJumpDict();
  EXPECT_EQ(GetValueFromJumpDict("SEGN", "A"), 0);
  EXPECT_EQ(GetValueFromJumpDict("CODA", "A"), 0);
  EXPECT_EQ(GetValueFromJumpDict("SEGN", "B"), 1);
  EXPECT_EQ(GetValueFromJumpDict("SEGN", "A"), 0);
  EXPECT_EQ(GetValueFromJumpDict("CAPO", "yes"), 0);
  EXPECT_EQ(GetValueFromJumpDict("SEGN", "C"), 2);
  // Values past the field's 99 bytes are told apart by those only.
  const std::string a(150, 'a');
  EXPECT_EQ(GetValueFromJumpDict("FINE", (a + "1").c_str()), 0);
  EXPECT_EQ(GetValueFromJumpDict("FINE", (a + "2").c_str()), 0);
  XMLDisposeJumpDict();
  EXPECT_EQ(GetValueFromJumpDict("SEGN", "C"), 0);
  XMLDisposeJumpDict();
}

TEST(XMLDirections, TempoMarksFromMetronomesAndSoundTempos) {
  struct {
    std::string direction;
    const char* text;
    int32_t unit;
    uint16_t tempo;
  } cases[] = {
      {"<direction><direction-type><words>Allegro</words></direction-type><direction-type><metronome>"
       "<beat-unit>quarter</beat-unit><per-minute>120</per-minute></metronome></direction-type></direction>",
       "Allegro $T", 40320, 120},
      {Direction("<words>Lento</words>", "", "<sound tempo=\"90\"/>"), "Lento ", 40320, 90},
      {Direction("<metronome><beat-unit>half</beat-unit><per-minute>60</per-minute></metronome>"), "$T", 80640, 60},
      {Direction("<metronome><beat-unit>quarter</beat-unit><beat-unit-dot/><per-minute>100</per-minute></metronome>"),
       "$T", 60480, 100},
      {Direction("<words>Vivo</words><metronome><per-minute>132</per-minute></metronome><words>(ca.)</words>", "",
                 "<sound tempo=\"140\"/>"),
       "Vivo  (ca.)", 40320, 140},
      // A per-minute of words, and a unit of two dots, which the tempo figure
      // cannot show: the unit's figure and the words, as written.
      {Direction("<metronome parentheses=\"yes\"><beat-unit>quarter</beat-unit><per-minute>ca. 100-110"
                 "</per-minute></metronome>"),
       "($(4) = ca. 100-110)", 40320, 100},
      {Direction("<metronome><beat-unit>half</beat-unit><beat-unit-dot/><beat-unit-dot/><per-minute>40</per-minute>"
                 "</metronome>"),
       "$(2..) = 40", 120960, 40},
  };
  for (const auto& c : cases) {
    ImportXML x(UnePartie({c.direction}));
    ASSERT_EQ(x.Squelette(), 1);
    const std::vector<Dynamique> d = Dynamiques(x.Staff(0));
    ASSERT_EQ(d.size(), 1u) << c.direction;
    EXPECT_EQ(d[0].type, kDynTempo) << c.direction;
    EXPECT_STREQ(d[0].texte, c.text) << c.direction;
    EXPECT_EQ(d[0].uniteTempo, c.unit) << c.direction;
    EXPECT_EQ(d[0].valeur1, c.tempo) << c.direction;
    EXPECT_EQ(d[0].flagTempo, 1) << c.direction;
    EXPECT_GE(d[0].bas - d[0].haut, 16) << c.direction;  // two spaces at least
    int32_t n = 0;
    GetTextesPortee(x.Staff(0), &n);
    EXPECT_EQ(n, 0) << c.direction;  // the words went into the mark
  }
  // The mark's words keep the size, face and font the file gives them, as
  // words on their own do (before, every tempo mark took one small style).
  ImportXML x(
      UnePartie({Direction("<words font-weight=\"bold\" font-size=\"12\" font-family=\"sans-serif\">"
                           "Presto</words><metronome><beat-unit>quarter</beat-unit><per-minute>160"
                           "</per-minute></metronome>",
                           " placement=\"above\"")}));
  ASSERT_EQ(x.Squelette(), 1);
  const std::vector<Dynamique> d = Dynamiques(x.Staff(0));
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].style.size, 19);  // 12 points over the single-precision print zoom, cut
  EXPECT_EQ(d[0].style.face, 1);
  EXPECT_EQ(d[0].style.font, 21);
  // Drawn with their baseline their size below the mark's top, the words
  // stand above its bottom: it grows upwards, off the staff, to hold them.
  const float il = (*x.Staff(0))->interligneRuban > 0.0f ? (*x.Staff(0))->interligneRuban : 6.0f;
  EXPECT_GE(float(d[0].bas - d[0].haut), float(d[0].style.size) * 8.0f / il);
  EXPECT_LE(d[0].bas, -32);  // its bottom on the top line or above
}

// A mark written between the notes of a chord (after its first note, before
// the notes with <chord/>) belongs to that chord: the "p" and "dolce" stand
// at their chords' beats, and a chord symbol written before the second note
// of a bar's last chord is shown, not lost at the bar line.
TEST(XMLDirections, MarksWrittenInsideAChordStandAtItsBeat) {
  std::string xml;
  ASSERT_TRUE(tamrel_test::ReadDataFile("musicxml/marks-inside-chords.musicxml", &xml));
  ImportXML x(xml);
  ASSERT_EQ(x.Notes(), 1);
  const std::vector<Dynamique> d = Dynamiques(x.Staff(0));
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].debut, 0);  // the "p" under the first chord
  int32_t n = 0;
  const Texte* t = GetTextesPortee(x.Staff(0), &n);
  int32_t dolce = -1;
  bool accord = false;
  for (int32_t i = 0; t && i < n; i++) {
    std::string texte = TexteDe(x.Staff(0), i);
    texte.erase(0, texte.find_first_not_of(' '));
    texte.erase(texte.find_last_not_of(' ') + 1);
    if (texte == "dolce") dolce = t[i].debut;
    accord = accord || texte == "C";
  }
  EXPECT_EQ(dolce, kBar / 2);  // over the second chord, not at the bar line
  EXPECT_TRUE(accord);         // the chord symbol is shown
}

// Words that change the tempo stand where the file places them: a mark set
// higher by the file stands higher by as many staff spaces (default-y and
// relative-y in tenths), as the same words without a tempo would. A
// relative-y alone (from the writer's own default place) and words placed
// nowhere keep the mark at its place. Before, the sound's missing height won
// and every such mark stood at the same place.
TEST(XMLDirections, TempoWordsStandAtTheHeightTheFileGivesThem) {
  const auto haut = [](const char* place) {
    ImportXML x(
        UnePartie({Direction(std::string("<words font-style=\"italic\" font-size=\"12\"") + place + ">accel.</words>",
                             " placement=\"above\"", "<sound tempo=\"124\"/>")}));
    EXPECT_EQ(x.Squelette(), 1);
    const std::vector<Dynamique> d = Dynamiques(x.Staff(0));
    EXPECT_EQ(d.size(), 1u);
    if (d.empty()) return 0.0f;
    EXPECT_EQ(d[0].type, kDynTempo);
    EXPECT_GE(d[0].bas - d[0].haut, 16);  // the mark holds its letters
    return float(d[0].haut) / 8.0f;       // staff spaces down
  };
  struct Cas {
    const char* bas;
    const char* haut;
    float espaces;  // how much higher the second stands
  };
  const Cas cas[] = {
      {" default-y=\"20\"", " default-y=\"24.06\" relative-y=\"30\"", 3.4f},
      {" default-y=\"20\"", " default-y=\"35\"", 1.5f},
      {" default-y=\"24.06\" relative-y=\"30\"", " default-y=\"54.06\"", 0.0f},
      {" default-y=\"30\"", " default-y=\"30\" relative-x=\"12\"", 0.0f},
      {"", " relative-y=\"30\"", 0.0f},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(std::string(c.bas) + " against" + c.haut);
    EXPECT_NEAR(haut(c.bas) - haut(c.haut), c.espaces, 0.15f);
  }
}

TEST(XMLDirections, WordsRehearsalsAndUnregisteredVoices) {
  ImportXML x(UnePartie({Direction("<words relative-x=\"10\" font-size=\"12\" font-style=\"italic\" "
                                   "color=\"#FF0000\">dolce</words>"),
                         Direction("<rehearsal>B</rehearsal>") + Direction("<rehearsal/>"),
                         "<direction><direction-type><dynamics><f/></dynamics></direction-type><voice>2</voice>"
                         "</direction>"}));
  ASSERT_EQ(x.Squelette(), 1);
  int32_t n = 0;
  const Texte* t = GetTextesPortee(x.Staff(0), &n);
  // The words, and the rehearsal mark shown bold in its frame; an empty
  // rehearsal mark makes nothing.
  ASSERT_EQ(n, 2);
  EXPECT_EQ(TexteDe(x.Staff(0), 0), "dolce");
  EXPECT_EQ(TexteDe(x.Staff(0), 1), "$SB");
  EXPECT_NE(t[1].style.face & 1, 0);
  EXPECT_EQ(t[0].ligne, 0u);
  EXPECT_EQ(t[0].debut, 0);
  EXPECT_NE(t[0].extensionGauche, 0);
  EXPECT_EQ(t[0].extensionGauche, t[0].extensionDroite);
  EXPECT_EQ(t[0].style.size, 19);  // 12 points over the single-precision print zoom, cut
  EXPECT_EQ(t[0].style.face, 128 | 2);
  EXPECT_EQ(t[0].style.color.red, 65535);
  EXPECT_EQ(t[0].style.color.green, 0);
  ASSERT_EQ(GetNbCibles(x.Score()), 1);
  const Cible& c = reinterpret_cast<const Cible*>(*(*x.Score())->cibles)[0];
  EXPECT_STREQ(c.nom, "B");
  EXPECT_EQ(c.mesure, 1);
  EXPECT_EQ((*x.Score())->libellesCiblesAuto, 1);
  // Voice 2 has no staff of its own: its direction is dropped.
  EXPECT_TRUE(Dynamiques(x.Staff(0)).empty());
}

// Words that end with a new line, followed in their direction by words with
// no place of their own, go on on the next line: one text of two lines where
// the first stands, not two texts on one row over each other. Words that end
// their line without a new line keep to their row as two texts.
TEST(XMLDirections, WordsAfterANewLineGoOnTheNextLine) {
  struct Cas {
    const char* types;
    std::vector<std::string> textes;
  };
  const Cas cas[] = {
      {"<words default-y=\"-80\" relative-x=\"-30\">Solo over form\n</words><words>After solos, D.C al Coda\n</words>",
       {"Solo over form\rAfter solos, D.C al Coda"}},
      {"<words>subito</words><words> p</words>", {"subito", "p"}},
      {"<words>Solo\n</words><words default-y=\"20\">tutti</words>", {"Solo", "tutti"}},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.types);
    ImportXML x(UnePartie({Direction(c.types, " placement=\"below\"")}));
    ASSERT_EQ(x.Squelette(), 1);
    int32_t n = 0;
    GetTextesPortee(x.Staff(0), &n);
    ASSERT_EQ(n, int32_t(c.textes.size()));
    for (int32_t i = 0; i < n; i++) EXPECT_EQ(TexteDe(x.Staff(0), i), c.textes[size_t(i)]);
  }
}

// A word's position counts eighths of a staff space from the bottom line: its
// baseline stands at the height given and its text ends its descent (half a
// space) below, wherever the staff stands and whatever its size.
TEST(XMLDirections, WordsStandAtTheirHeightInStaffSpaces) {
  struct Cas {
    const char* attrs;
    float bas;  // staff spaces below the bottom line
  };
  const Cas cas[] = {
      {" default-y=\"-80\"", 4.5f},  // 4 spaces below
      {" default-y=\"20\"", -5.5f},  // 2 spaces above the top line
      // Two spaces below would bring the word's top onto the bottom line: its
      // top is held half a space below it.
      {" placement=\"below\"", 3.0f},
  };
  for (const Cas& c : cas) {
    ImportXML x(UnePartie({Direction(std::string("<words") + c.attrs + ">dolce</words>")}));
    ASSERT_EQ(x.Squelette(), 1);
    CalculeAireRubanPorteesPartition(x.Score());
    Portee** staff = x.Staff(0);
    int32_t n = 0;
    GetTextesPortee(staff, &n);
    ASSERT_EQ(n, 1);
    BigRect r{};
    CalculeAireTexteRuban(x.doc, staff, 0, &r);
    const Portee* p = *staff;
    const float ref = float(p->aireRuban.top + p->decalageLigneBasRuban);
    EXPECT_NEAR((float(r.bottom) - ref) / p->interligneRuban, c.bas, 0.2f) << c.attrs;
    EXPECT_LT(r.top, r.bottom) << c.attrs;
  }
}

// Words, dynamics and pedal marks never stand on the staff lines: placed by
// the file at a height inside the staff or touching it, they move out on their
// side (the placement's, else the side of the height given) and keep half a
// space off the outer line. The line breaks around a word in the file are
// not part of it: it is one line of text at its height.
TEST(XMLDirections, WordsDynamicsAndPedalsStandClearOfTheStaff) {
  struct Cas {
    const char* type;
    const char* attrs;  // of the direction
    bool dessous;
  };
  const Cas cas[] = {
      {"<words default-y=\"-40\">subito</words>", "", true},  // baseline on the bottom line
      {"<words default-y=\"-30\">subito</words>", " placement=\"below\"", true},
      {"<words default-y=\"-25\">subito</words>", "", true},  // below the middle line
      {"<words default-y=\"-15\">subito</words>", "", false},
      {"<words default-y=\"0\">subito</words>", " placement=\"above\"", false},  // on the top line
      {"<words default-y=\"15\">\n        subito\n      </words>", "", false},
      {"<words>\n  subito  \n</words>", " placement=\"below\"", true},
      {"<dynamics default-y=\"-40\"><p/></dynamics>", "", true},
      {"<dynamics default-y=\"0\"><p/></dynamics>", " placement=\"above\"", false},
      {"<dynamics default-y=\"-20\"><p/></dynamics>", " placement=\"below\"", true},
      {"<pedal type=\"start\" default-y=\"-35\"/>", "", true},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(std::string(c.type) + c.attrs);
    ImportXML x(UnePartie({Direction(c.type, c.attrs)}));
    ASSERT_EQ(x.Squelette(), 1);
    CalculeAireRubanPorteesPartition(x.Score());
    Portee** staff = x.Staff(0);
    const Portee* p = *staff;
    const float il = p->interligneRuban;
    const float basPortee = float(p->aireRuban.top + p->decalageLigneBasRuban), hautPortee = basPortee - 4.0f * il;
    float haut = 0, bas = 0;
    int32_t n = 0;
    GetTextesPortee(staff, &n);
    if (n > 0) {
      ASSERT_EQ(n, 1);
      EXPECT_EQ(TexteDe(staff, 0), "subito");
      BigRect r{};
      CalculeAireTexteRuban(x.doc, staff, 0, &r);
      haut = float(r.top);
      bas = float(r.bottom);
      // One line of text: its box is about a line of its size high.
      EXPECT_LT(bas - haut, 3.5f * il);
    } else {
      const std::vector<Dynamique> d = Dynamiques(staff);
      ASSERT_EQ(d.size(), 1u);
      haut = basPortee + float(d[0].haut) * il / 8.0f;
      bas = basPortee + float(d[0].bas) * il / 8.0f;
    }
    if (c.dessous) EXPECT_GE(haut, basPortee + 0.45f * il) << (haut - basPortee) / il;
    else EXPECT_LE(bas, hautPortee - 0.45f * il) << (hautPortee - bas) / il;
  }
}

// A whole import leaves nothing of its file to the next: a word measured
// after a song whose file sets its words at 10.25 points is as high as the
// same word measured before it (the size leaked into the next import's
// words, which then touched the staff).
TEST(XMLDirections, AnImportLeavesItsTextSizesBehind) {
  const auto hauteur = [] {
    ImportXML x(UnePartie({Direction("<words default-y=\"15\">subito</words>", "")}));
    EXPECT_EQ(x.Squelette(), 1);
    CalculeAireRubanPorteesPartition(x.Score());
    BigRect r{};
    CalculeAireTexteRuban(x.doc, x.Staff(0), 0, &r);
    return r.bottom - r.top;
  };
  const auto avant = hauteur();
  std::string xml;
  ASSERT_TRUE(tamrel_test::ReadDataFile("musicxml/song-verse-names.musicxml", &xml));
  Document* doc = reinterpret_cast<Document*>(NewPtrClear(sizeof(Document)));
  Handle h = NewHandle(Size(xml.size()));
  std::memcpy(*h, xml.data(), xml.size());
  EXPECT_EQ(ChargeMusiqueXML(doc, h, 0, 0), 1);
  DisposeHandle(h);
  while (doc->nbPartitions > 0) SupprimePartition(doc, doc->partitions[0]);
  DisposeVuesDocument(doc);
  DisposePtr(reinterpret_cast<Ptr>(doc));
  EXPECT_EQ(hauteur(), avant);
}

TEST(XMLDirections, BraceGroupsMarkDynamicsBetweenTheirStaves) {
  const std::string part = "<measure number=\"1\"><attributes><divisions>1</divisions><staves>2</staves></attributes>" +
                           Direction("<dynamics><p/></dynamics>", " placement=\"below\"", "<staff>1</staff>") +
                           Direction("<dynamics><f/></dynamics>", " placement=\"above\"", "<staff>1</staff>") +
                           Direction("<dynamics><p/></dynamics>", " placement=\"above\"", "<staff>2</staff>") +
                           Direction("<dynamics><f/></dynamics>", " placement=\"below\"", "<staff>2</staff>") +
                           Note(4, "<staff>1</staff>") + "<backup><duration>4</duration></backup>" +
                           Note(4, "<staff>2</staff>") + "</measure>";
  ImportXML x(Partwise(ScorePart("P", "Piano"), Part("P", part)));
  ASSERT_EQ(x.Squelette(), 1);
  ASSERT_EQ(x.NbPortees(), 2);
  XMLFinalizeDynamics(x.doc);
  const std::vector<Dynamique> haut = Dynamiques(x.Staff(0)), bas = Dynamiques(x.Staff(1));
  ASSERT_EQ(haut.size(), 2u);
  ASSERT_EQ(bas.size(), 2u);
  EXPECT_EQ(haut[0].accolade, 1);  // below the upper staff
  EXPECT_EQ(haut[1].accolade, 0);
  EXPECT_EQ(bas[0].accolade, 1);  // above the lower staff
  EXPECT_EQ(bas[1].accolade, 0);
}

TEST(XMLDirections, SuiteFiles) {
  struct {
    const char* file;
    std::vector<int32_t> kinds;  // of the first staff's dynamics, in order
    int32_t texts;
  } cases[] = {
      {"31a-Directions.xml",
       {5,  4,  3,  28, 27, 26, 8, 9,  10, 31, 30, 29, 6,  7, 11, 25, 17, 13,
        32, 33, 15, 16, 12, 7,  1, 19, 23, 24, 23, 24, 22, 5, 3,  1,  10},
       8},  // words, subito, a blank, four rehearsal marks and the syllable on the closing rest
      // A pedal change: the release, then the press again.
      {"33a-Spanners.xml", {1, 2, 18, 21, 23, 24, 23, 24}, 0},
  };
  for (const auto& c : cases) {
    std::string bytes;
    ASSERT_TRUE(tamrel_test::ReadData(std::string("musicxml/") + c.file, &bytes));
    ImportXML x(bytes);
    ASSERT_EQ(x.Notes(), 1) << c.file;
    std::vector<int32_t> kinds;
    for (const Dynamique& d : Dynamiques(x.Staff(0))) kinds.push_back(d.type);
    EXPECT_EQ(kinds, c.kinds) << c.file;
    int32_t n = 0;
    const Texte* t = GetTextesPortee(x.Staff(0), &n);
    int32_t libres = 0;
    for (int32_t i = 0; i < n; i++) libres += t[i].ligne == 0;
    EXPECT_EQ(libres, c.texts) << c.file;
  }
}

// A mark or word over or under the staff stands clear of the notes it stands
// at: under a low note below its head (and below its stem when the stem goes
// down), over a high one above its head or its stem. Heights are in eighths
// of a space down from the bottom line; a head reaches half a space round
// its line.
TEST(XMLDirections, MarksAndWordsStandClearOfTheirNotes) {
  struct Cas {
    const char* nom;
    std::string direction;
    std::string note;
    bool dessous;
    float limite;  // the head's or the stem's far edge on the mark's side
  };
  const std::string rehearsal = "<rehearsal>A</rehearsal>";
  const Cas cas[] = {
      // A3, two spaces under the bottom line: its head ends at 20.
      {"word under a low A", Direction("<words>dolce</words>", " placement=\"below\""), Hauteur("A", 3, 4), true,
       20.0f},
      {"rehearsal under a low C", Direction(rehearsal, " placement=\"below\""), Hauteur("C", 4, 4), true, 12.0f},
      {"dynamic under a low A", Direction("<dynamics><p/></dynamics>", " placement=\"below\""), Hauteur("A", 3, 4),
       true, 20.0f},
      // G4 (on the second line, at -8) with its stem down: the stem reaches
      // three and a half spaces under the head.
      {"pedal under a stem", Direction("<pedal type=\"start\"/>", " placement=\"below\""),
       Hauteur("G", 4, 2, "<stem>down</stem>") + Hauteur("G", 4, 2, "<stem>down</stem>"), true, 20.0f},
      // The "Ped." glyph rises half a space over its box: it is its ink that
      // clears the head.
      {"pedal under a low A", Direction("<pedal type=\"start\"/>", " placement=\"below\""), Hauteur("A", 3, 4), true,
       20.0f},
      // Another voice's low A on the staff counts as the staff's own notes.
      {"pedal under another voice's low A", Direction("<pedal type=\"start\"/>", " placement=\"below\""),
       Note(4, "<voice>1</voice>") + "<backup><duration>4</duration></backup>" + Hauteur("A", 3, 4, "<voice>2</voice>"),
       true, 20.0f},
      // B5, a space and a half over the top line (at -44): its head's top at -48.
      {"word over a high B", Direction("<words>dolce</words>", " placement=\"above\""), Hauteur("B", 5, 4), false,
       -48.0f},
      // E5 (in the top space, at -28) with its stem up: the tip three and a
      // half spaces over the head.
      {"dynamic over a stem", Direction("<dynamics><f/></dynamics>", " placement=\"above\""),
       Hauteur("E", 5, 2, "<stem>up</stem>") + Hauteur("E", 5, 2, "<stem>up</stem>"), false, -56.0f},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    ImportXML x(UnePartie({c.direction + c.note}));
    ASSERT_EQ(x.Notes(), 1);
    FixeSensQueuesAutomatiquesPartition(x.Score(), kSigneBit7);
    XMLDegageDirections(x.doc);
    Portee** staff = x.Staff(0);
    float haut = 0, bas = 0;
    int32_t n = 0;
    const Texte* t = GetTextesPortee(staff, &n);
    if (n > 0) {
      haut = float(t[0].haut);
      bas = float(t[0].bas);
    } else {
      const std::vector<Dynamique> d = Dynamiques(staff);
      ASSERT_EQ(d.size(), 1u);
      int32_t h = 0, b = 0;
      EtendueVerticaleDynamique(staff, &d[0], &h, &b);
      haut = float(h);
      bas = float(b);
    }
    if (c.dessous) EXPECT_GE(haut, c.limite + 2.0f) << haut;
    else EXPECT_LE(bas, c.limite - 2.0f) << bas;
  }
}

// A mark that starts while a note is held stands after its head: the held
// note's down stem, on the head's left side, does not push it lower (G4 on
// the second line, its stem reaching 20 eighths under the bottom line).
TEST(XMLDirections, AMarkAfterAHeldNoteKeepsAboveItsDownStem) {
  const std::string g = Hauteur("G", 4, 2, "<stem>down</stem>");
  ImportXML x(UnePartie({g + "<backup><duration>1</duration></backup>" +
                         Direction("<pedal type=\"start\"/>", " placement=\"below\"") +
                         "<forward><duration>1</duration></forward>" + g}));
  ASSERT_EQ(x.Notes(), 1);
  FixeSensQueuesAutomatiquesPartition(x.Score(), kSigneBit7);
  XMLDegageDirections(x.doc);
  const std::vector<Dynamique> d = Dynamiques(x.Staff(0));
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].debut, kBar / 4);
  int32_t haut = 0, bas = 0;
  EtendueVerticaleDynamique(x.Staff(0), &d[0], &haut, &bas);
  EXPECT_LT(haut, 20);
}

// Words written at trilled notes stand over the "tr" sign, with or without
// its wavy line, over a stem-down head high over the staff as over an up
// stem's tip: the words' box and the sign's box do not meet, and the words
// stay near their note (within three spaces of the sign).
TEST(XMLDirections, WordsStandOverTheTrillSignAtTheirBeat) {
  std::string bytes;
  ASSERT_TRUE(tamrel_test::ReadData("musicxml/words-over-trills.musicxml", &bytes));
  ImportXML x(bytes);
  ASSERT_EQ(x.Notes(), 1);
  FixeSensQueuesAutomatiquesPartition(x.Score(), kSigneBit7);
  XMLDegageDirections(x.doc);
  Portee** staff = x.Staff(0);
  struct Cas {
    const char* mots;
    int32_t debut;
    float tete;  // the head's line, in eighths of a space over the bottom line (negative up)
  };
  // A5 and G5 high over the staff, C5 in the third space.
  const Cas cas[] = {{"dolce", 0, -40.0f}, {"espress.", kBar / 2, -36.0f}, {"tranquillo", kBar + kBar / 2, -20.0f}};
  const float k = 8.0f / ((*staff)->interligneRuban > 0.0f ? (*staff)->interligneRuban : 6.0f);
  int32_t n = 0;
  GetTextesPortee(staff, &n);
  ASSERT_EQ(n, 3);
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.mots);
    const Texte* t = nullptr;
    for (int32_t i = 0; i < n; i++)
      if (GetTextesPortee(staff, &n)[i].debut == c.debut) t = GetTextesPortee(staff, &n) + i;
    ASSERT_NE(t, nullptr);
    const Texte mots = *t;
    const int32_t note = CvtTempsEnIndexNote(staff, c.debut);
    ASSERT_GE(note, 0);
    int16_t marksHaut = 0, marksBas = 0;
    CalculeDeltaYMarks(staff, note, &marksHaut, &marksBas, false);
    ASSERT_LT(marksHaut, 0) << "the trill sign stands over its note";
    const float signe = c.tete + float(marksHaut) * k;
    EXPECT_LE(float(mots.bas), signe) << "the words run into the trill sign";
    EXPECT_GE(float(mots.bas), signe - 24.0f) << "the words stand far from their note";
  }
}

// A hairpin from a dynamic's note to another's reads as three signs in a
// row: it starts after the first dynamic's letters and stops before the
// second's (both at the hairpin's height, below the staff).
TEST(XMLDirections, AHairpinRunsBetweenTheDynamicsAtItsEnds) {
  const std::string dessous = " placement=\"below\"";
  const std::string mesure = Direction("<dynamics><pp/></dynamics>", dessous) +
                             Direction("<wedge type=\"crescendo\"/>", dessous) + Hauteur("C", 5, 2) +
                             Direction("<wedge type=\"stop\"/>", dessous) +
                             Direction("<dynamics><ff/></dynamics>", dessous) + Hauteur("C", 5, 2);
  ImportXML x(UnePartie({mesure}));
  ASSERT_EQ(x.Notes(), 1);
  XMLDegageDirections(x.doc);
  const std::vector<Dynamique> d = Dynamiques(x.Staff(0));
  const Dynamique *pp = nullptr, *ff = nullptr, *soufflet = nullptr;
  for (const Dynamique& e : d) {
    if (e.type == kDynCrescendo) soufflet = &e;
    else if (e.debut == 0) pp = &e;
    else ff = &e;
  }
  ASSERT_TRUE(pp && ff && soufflet);
  ASSERT_EQ(soufflet->debut, pp->debut);
  ASSERT_EQ(soufflet->fin, ff->debut);
  // Two letters are over a space wide (six points to a space here).
  EXPECT_GT(soufflet->decalageGauche, pp->decalageGauche + 6);
  EXPECT_LT(soufflet->decalageDroite, ff->decalageGauche);
}

// The verses stand below the staff's lowest head or stem, half a space
// clear: a low A (its head two spaces and a half under the bottom line)
// takes the lyric rows down; a staff that keeps to its lines leaves them.
TEST(XMLDirections, LyricsStandBelowTheLowestNotes) {
  const std::string parole = "<lyric number=\"1\"><syllabic>single</syllabic><text>la</text></lyric>";
  struct Cas {
    const char* nom;
    std::string notes;
    float basNotes;  // lowest ink, eighths of a space under the bottom line
  } cas[] = {
      {"a low A", Hauteur("G", 4, 2, parole) + Hauteur("A", 3, 2, parole), 20.0f},
      {"a stem down from the D", Hauteur("D", 5, 2, parole + "<stem>down</stem>") + Hauteur("D", 5, 2, parole), 4.0f},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    ImportXML x(UnePartie({c.notes}));
    ASSERT_EQ(x.Notes(), 1);
    FixeSensQueuesAutomatiquesPartition(x.Score(), kSigneBit7);
    Portee** staff = x.Staff(0);
    ASSERT_TRUE((*staff)->ligneParolesAffichee);
    auto hautParoles = [&] {
      // The first row's top under the bottom line, in eighths of a space.
      int32_t n = 0, haut = INT32_MAX;
      const Texte* t = GetTextesPortee(staff, &n);
      for (int32_t i = 0; i < n; i++)
        if (t[i].ligne == 1 && !t[i].cache) haut = std::min(haut, t[i].haut);
      const Portee& p = **staff;
      return float(int32_t(p.hauteurBaseLigneTexte) + haut - p.decalageLigneBasBaseRuban) * 8.0f * 12.0f /
             float(p.aspect.tailleUnite > 0 ? p.aspect.tailleUnite : 72);
    };
    const float avant = hautParoles();
    XMLDegageDirections(x.doc);
    const float apres = hautParoles();
    EXPECT_GE(apres, c.basNotes + 4.0f) << apres;
    // Never raised, and not moved where the notes leave room.
    EXPECT_GE(apres, avant);
    if (avant >= c.basNotes + 4.0f) {
      EXPECT_EQ(apres, avant);
    }
  }
}

}  // namespace

namespace {

// A text at a tempo mark's beat goes above the mark when the two would cover
// each other; one that its offset keeps beside the mark (far left of it, as
// a style word before a swung tempo is) stays at the height the file gives.
TEST(XMLDirections, ATextBesideATempoMarkKeepsItsHeight) {
  const std::string tempo =
      Direction("<words default-y=\"9\" relative-x=\"34\" relative-y=\"7\" font-size=\"12\">Fast swing</words>",
                " placement=\"above\"", "<sound tempo=\"178\"/>");
  struct Cas {
    const char* nom;
    const char* place;
    bool monte;
  } cas[] = {
      {"on the mark", " default-y=\"9\" relative-x=\"34\" relative-y=\"7\"", true},
      {"far left of the mark", " default-y=\"13\" relative-x=\"-170\" relative-y=\"22\"", false},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    const std::string mot = Direction(std::string("<words font-size=\"12\"") + c.place + ">Swing</words>");
    auto hautMot = [](const std::string& mesure) {
      ImportXML x(UnePartie({mesure}));
      EXPECT_EQ(x.Notes(), 1);
      XMLDegageDirections(x.doc);
      int32_t n = 0;
      const Texte* t = GetTextesPortee(x.Staff(0), &n);
      EXPECT_EQ(n, 1);
      return n > 0 ? t[0].haut : 0;
    };
    const int32_t seul = hautMot(mot), avecTempo = hautMot(tempo + mot);
    if (c.monte) EXPECT_LT(avecTempo, seul);
    else EXPECT_EQ(avecTempo, seul);
  }
}

}  // namespace

namespace {

// A tempo mark over a bar whose first voice rests while the second plays:
// the rest stands raised over the middle (two spaces up, its ink a space and
// a half either side of its centre) and the mark goes up over it instead of
// writing its figure on it, on a drum staff (notes placed by its map) as on a
// pitched one.
TEST(XMLDirections, ATempoMarkStandsOverARaisedRest) {
  struct Cas {
    const char* nom;
    const char* clef;
    const char* note;  // the second voice's eighths
  } cas[] = {
      {"pitched staff", "<clef><sign>G</sign><line>2</line></clef>", "<pitch><step>F</step><octave>4</octave></pitch>"},
      {"drum staff", "<clef><sign>percussion</sign></clef>",
       "<unpitched><display-step>F</display-step><display-octave>4</display-octave></unpitched>"},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    std::string croches;
    for (int k = 0; k < 4; k++)
      croches += std::string("<note>") + c.note +
                 "<duration>1</duration><voice>2</voice><type>eighth</type><stem>down</stem>" +
                 (k % 2 == 0 ? "<beam number=\"1\">begin</beam>" : "<beam number=\"1\">end</beam>") + "</note>";
    const std::string mesure =
        std::string("<attributes><divisions>2</divisions><time><beats>2</beats><beat-type>4</beat-type></time>") +
        c.clef + "</attributes>" +
        Direction(
            "<metronome parentheses=\"no\" default-y=\"1\" relative-y=\"20\"><beat-unit>quarter</beat-unit>"
            "<per-minute>120</per-minute></metronome>",
            " placement=\"above\"", "<sound tempo=\"120\"/>") +
        "<note><rest/><duration>4</duration><voice>1</voice><type>half</type></note>"
        "<backup><duration>4</duration></backup>" +
        croches;
    tamrel_test::DocumentXML x(Partwise(ScorePart("P", "P"), Part("P", Measure("1", mesure))));
    ASSERT_EQ(x.resultat, 1);
    // The rest of voice 1, where the stems made room for voice 2.
    int32_t n = 0;
    const Signe* s = GetSignesPortee(x.Staff(0), &n);
    const Signe* silence = nullptr;
    for (int32_t i = 0; i < n && !silence; i++)
      if (s[i].kind == kSigneSilence) silence = &s[i];
    ASSERT_NE(silence, nullptr);
    ASSERT_GT(silence->decalageSilence, 0);  // raised
    // Its top in eighths of a space under the bottom line: the middle line
    // at -16, the offset counting thirds of a step.
    const float hautSilence = (-2.0f - float(silence->decalageSilence) / 6.0f) * 8.0f - 8.0f;
    const std::vector<Dynamique> d = Dynamiques(x.Staff(0));
    ASSERT_EQ(d.size(), 1u);
    ASSERT_EQ(d[0].type, kDynTempo);
    EXPECT_LE(float(d[0].haut) + 16.0f, hautSilence) << d[0].haut << " " << d[0].bas;
  }
}

}  // namespace
