// Native documents whose melody staff carries a harmonica or an accordion
// tablature, previewed through the request driver: the hole or button numbers
// are written on a band under the staff, each under its note, never among
// the notes on the staff's lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "PluginFixtures.h"
#include "support/Enregistrements.h"
#include "support/NativeDocument.h"
#include "support/NativeScore.h"
#include "support/NativeStaffObjects.h"

using namespace tamrel_test;

namespace {

constexpr uint32_t kNoire = 40320;

// Two bars of a tune from G4 to D5, its stems down from the middle line up,
// over the tablature of `kind` with standard notation shown as well (and
// whatever else `display` asks for).
std::vector<uint8_t> Melodie(int32_t kind, uint8_t display = 1 | 2) {
  ScoreRecord s;
  s.bars.assign(2, BarRowRecord{});
  s.bars[0].signatureVisible = 1;
  StaffRecord p;
  p.name = "Tune";
  p.shortName = "T.";
  for (uint8_t h : {67, 69, 71, 72, 74, 72, 71, 69}) {
    SignRecord n;
    n.kind = h;
    n.duration = n.written = kNoire;
    if (h >= 71) n.flags = 0x0004;
    p.notes.push_back(n);
  }
  TablatureRecord t;
  t.instrument = kind;
  // A guitar of 19 frets (the writer's strings have none); the other kinds
  // have no strings.
  if (kind < 2000)
    for (std::array<uint16_t, 3>& corde : t.strings) corde[1] = 19;
  else t.strings.clear();
  t.display = display;
  t.harmonica.word = 60;  // a harmonica in C
  t.harmonica.byte = 2;   // a line each for the hole numbers, blow and draw
  t.harmonica.byte1 = 1;  // holes not found are shown
  t.harmonica.byte2 = 1;  // lines shown
  if (kind == 3000) t.accordion = AccordionRecord{};
  p.tablature = t;
  s.staves.push_back(p);
  NativeDocument d;
  d.scores.push_back(ScoreSection(s));
  return WriteNativeDocument(d);
}

// The staff's bottom line: the first long horizontal line at or under the
// lowest head.
int LigneBasse(const std::vector<std::string>& ops, int teteBasse) {
  int ligneBasse = -1;
  for (const std::array<int, 4>& l : LignesEnregistrees(ops))
    if (l[1] == l[3] && std::abs(l[2] - l[0]) > 2000 && l[1] >= teteBasse && (ligneBasse < 0 || l[1] < ligneBasse))
      ligneBasse = l[1];
  return ligneBasse;
}

bool Nombre(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The first page of the tune over a tablature of that kind: its drawing
// operations, its note heads and the tablature's numbers.
struct PageTablature {
  std::vector<std::string> ops;
  std::vector<TexteEnregistre> tetes, nombres;
};

PageTablature PremierePage(int32_t kind, uint8_t display = 1 | 2) {
  DossierTemp dossier;
  const std::vector<uint8_t> octets = Melodie(kind, display);
  PageTablature page;
  page.ops = OperationsPremierePage(dossier.Ecrit("tune.qrv", std::string(octets.begin(), octets.end())));
  for (const TexteEnregistre& t : TextesEnregistres(page.ops)) {
    if (t.texte == "\\xCF") page.tetes.push_back(t);
    else if (Nombre(t.texte)) page.nombres.push_back(t);
  }
  return page;
}

}  // namespace

TEST(ApercuTablatureSousPortee, NumbersStandUnderTheStaffBelowTheirNotes) {
  struct Cas {
    const char* nom;
    int32_t kind;
  };
  for (const Cas& c : {Cas{"harmonica", 2000}, Cas{"accordion", 3000}}) {
    SCOPED_TRACE(c.nom);
    const PageTablature page = PremierePage(c.kind);
    const std::vector<std::string>& ops = page.ops;
    ASSERT_FALSE(ops.empty());
    std::vector<TexteEnregistre> tetes = page.tetes, nombres = page.nombres;
    ASSERT_FALSE(tetes.empty());
    // The time signature stands before the first note.
    const int premiere = tetes.front().h;
    nombres.erase(
        std::remove_if(nombres.begin(), nombres.end(), [&](const TexteEnregistre& n) { return n.h < premiere - 120; }),
        nombres.end());
    ASSERT_EQ(tetes.size(), 8u);
    int teteBasse = 0;
    for (const TexteEnregistre& t : tetes) teteBasse = std::max(teteBasse, t.v);

    // G4 stands on the second line.
    const int ligneBasse = LigneBasse(ops, teteBasse);
    ASSERT_GT(ligneBasse, 0);

    // A number for each note, under the staff, within a head's width of it.
    ASSERT_GE(nombres.size(), 8u);
    for (const TexteEnregistre& n : nombres) {
      SCOPED_TRACE(n.texte);
      EXPECT_GT(n.v, ligneBasse);
      int ecart = INT32_MAX;
      for (const TexteEnregistre& t : tetes) ecart = std::min(ecart, std::abs(n.h - t.h));
      EXPECT_LT(ecart, 120);
    }
  }
}

// The notes' stems stand on the staff. The tablature under it gets stems of
// its own, one per note, only when its rhythm flags ask for them: under its
// lowest numbers, or over its highest ones, between the staff and the band,
// never on the staff's lines. Otherwise no stem crosses the band.
TEST(ApercuTablatureSousPortee, StemsUnderTheBandOnlyWhenTheRhythmFlagAsks) {
  struct Cas {
    const char* nom;
    int32_t kind;
    uint8_t display;
    size_t queues;  // stems wholly under the staff
    bool dessus;    // over the band
  };
  for (const Cas& c :
       {Cas{"harmonica", 2000, 1 | 2, 0, false}, Cas{"accordion", 3000, 1 | 2, 0, false},
        Cas{"harmonica, stems down but not asked for", 2000, 1 | 2 | 8, 0, false},
        Cas{"harmonica, stems below", 2000, 1 | 2 | 4 | 8, 8, false},
        Cas{"accordion, stems below", 3000, 1 | 2 | 4 | 8, 8, false},
        Cas{"guitar, stems below", 1, 1 | 2 | 4 | 8, 8, false}, Cas{"guitar, stems above", 1, 1 | 2 | 4, 8, true},
        Cas{"guitar, stems above, notation not asked for", 1, 1 | 4, 8, true},
        Cas{"harmonica, stems above", 2000, 1 | 2 | 4, 8, true}}) {
    SCOPED_TRACE(c.nom);
    const PageTablature page = PremierePage(c.kind, c.display);
    const std::vector<std::string>& ops = page.ops;
    ASSERT_FALSE(ops.empty());
    std::vector<TexteEnregistre> tetes = page.tetes, nombres = page.nombres;
    ASSERT_EQ(tetes.size(), 8u);
    int teteBasse = 0;
    for (const TexteEnregistre& t : tetes) teteBasse = std::max(teteBasse, t.v);
    const int ligneBasse = LigneBasse(ops, teteBasse);
    ASSERT_GT(ligneBasse, 0);
    int nombreBas = 0, nombreHaut = INT32_MAX;
    for (const TexteEnregistre& n : nombres)
      if (n.v > ligneBasse) {
        nombreBas = std::max(nombreBas, n.v);
        nombreHaut = std::min(nombreHaut, n.v);
      }
    ASSERT_GT(nombreBas, 0);

    // The staff's stems start on it; a vertical line wholly under its bottom
    // line, within a head's width of a note, is a stem of the tablature (the
    // band's bar lines stand clear of the notes).
    std::vector<std::array<int, 4>> queues;
    for (const std::array<int, 4>& l : LignesEnregistrees(ops)) {
      if (l[0] != l[2] || l[1] == l[3] || std::min(l[1], l[3]) <= ligneBasse) continue;
      int ecart = INT32_MAX;
      for (const TexteEnregistre& t : tetes) ecart = std::min(ecart, std::abs(l[0] - t.h));
      if (ecart < 80) queues.push_back(l);
    }
    EXPECT_EQ(queues.size(), c.queues);
    // Under the numbers, or over them (a number is written up from its
    // origin), not through them.
    for (const std::array<int, 4>& q : queues) {
      if (c.dessus) EXPECT_LT(std::max(q[1], q[3]), nombreHaut - 60);
      else EXPECT_GT(std::min(q[1], q[3]), nombreBas);
    }
  }
}

namespace {

// How the guitar's staff is made: a staff of notation with the tablature under
// it, whose frets the engine finds; or a tablature staff (type 7), whose notes
// keep the strings the file gives them, drawing notation too when its display
// flags ask.
struct Guitare {
  uint16_t type = 0;
  uint8_t display = 1 | 2;
  int16_t coupure = -1;  // the bar a system ends with
  // Bar lines of their own kinds: a double bar after the first bar, an end
  // repeat after the second, the final bar after the last.
  bool barres = false;
};

// A guitar's tune (or chords: a pitch list per beat) over its tablature.
std::vector<uint8_t> TabGuitare(const std::vector<std::vector<uint8_t>>& temps, const Guitare& g = {}) {
  ScoreRecord s;
  s.bars.assign(uint16_t((temps.size() + 3) / 4), BarRowRecord{});
  s.bars[0].signatureVisible = 1;
  if (g.coupure >= 0 && size_t(g.coupure) < s.bars.size()) s.bars[size_t(g.coupure)].systemBreak = true;
  if (g.barres) {
    const int16_t kinds[] = {3, 8, 7};  // double, end repeat, final
    for (int16_t b = 0; b < 3 && size_t(b) < s.bars.size(); b++) {
      RuptureRecord r;
      r.bar = b;
      r.placement = 3;  // at the bar's end
      r.barLine = kinds[b];
      s.ruptures.push_back(r);
    }
  }
  StaffRecord p;
  p.type = g.type;
  p.name = "Guitar";
  TablatureRecord t;
  for (const std::vector<uint8_t>& accord : temps)
    for (size_t k = 0; k < accord.size(); k++) {
      SignRecord n;
      n.kind = accord[k];
      n.duration = n.written = kNoire;
      if (k + 1 < accord.size()) n.flags = 0x0001;  // the chord goes on
      // On a tablature staff: the highest string that plays the note.
      for (size_t c = 0; c < t.strings.size() && g.type == 7; c++)
        if (n.kind >= t.strings[c][0]) {
          n.string = uint8_t(c);
          n.fret = uint8_t(n.kind - t.strings[c][0]);
          break;
        }
      p.notes.push_back(n);
    }
  t.instrument = 1;
  for (std::array<uint16_t, 3>& corde : t.strings) corde[1] = 19;
  t.display = g.display;
  p.tablature = t;
  s.staves.push_back(p);
  NativeDocument d;
  // Systems broken by the file stand packed at the page's top.
  if (g.coupure >= 0)
    for (PageSetupRecord& m : d.pageSetups) m.spreadSystems = false;
  d.scores.push_back(ScoreSection(s));
  return WriteNativeDocument(d);
}

struct PageGuitare {
  std::vector<std::string> ops;
  std::vector<TexteEnregistre> tetes, nombres, questions;
  std::vector<int> lignes;  // the long horizontal lines, top down: the staff's five, then the strings
  int interligne = 0;
};

PageGuitare PageTabGuitare(const std::vector<std::vector<uint8_t>>& temps, const Guitare& g = {}) {
  DossierTemp dossier;
  const std::vector<uint8_t> octets = TabGuitare(temps, g);
  PageGuitare page;
  page.ops = OperationsPremierePage(dossier.Ecrit("guitar.qrv", std::string(octets.begin(), octets.end())));
  for (const TexteEnregistre& t : TextesEnregistres(page.ops)) {
    if (t.texte == "\\xCF") page.tetes.push_back(t);
    else if (Nombre(t.texte)) page.nombres.push_back(t);
    else if (t.texte == "?") page.questions.push_back(t);
  }
  // The time signature's figures stand on the staff, the fret numbers under it.
  if (!page.tetes.empty()) {
    const int premiere = page.tetes.front().h;
    page.nombres.erase(std::remove_if(page.nombres.begin(), page.nombres.end(),
                                      [&](const TexteEnregistre& n) { return n.h < premiere - 120; }),
                       page.nombres.end());
  }
  // A line is stroked twice, a unit apart.
  std::vector<int> ys;
  for (const std::array<int, 4>& l : LignesEnregistrees(page.ops))
    if (l[1] == l[3] && std::abs(l[2] - l[0]) > 600) ys.push_back(l[1]);
  std::sort(ys.begin(), ys.end());
  for (int y : ys)
    if (page.lignes.empty() || y - page.lignes.back() > 3) page.lignes.push_back(y);
  if (page.lignes.size() >= 5) page.interligne = (page.lignes[4] - page.lignes[0]) / 4;
  return page;
}

}  // namespace

// A tune that goes down under the staff, to E3 on its third ledger line below:
// the band of strings goes down under the lowest notes, the heads and the fret
// numbers stand apart, where the file's distance alone (counting the staff's
// lines only) put the first string through the low notes.
TEST(ApercuTablatureSousPortee, LowNotesStandClearOfTheBand) {
  const PageGuitare page = PageTabGuitare({{64}, {60}, {57}, {52}, {55}, {59}, {62}, {64}});
  ASSERT_EQ(page.tetes.size(), 8u);
  ASSERT_EQ(page.lignes.size(), 11u);  // five lines and six strings
  ASSERT_GT(page.interligne, 0);
  int teteBasse = 0;
  for (const TexteEnregistre& t : page.tetes) teteBasse = std::max(teteBasse, t.v);
  // E3 three and a half spaces under the bottom line.
  EXPECT_NEAR(teteBasse - page.lignes[4], 7 * page.interligne / 2, page.interligne / 4);
  // The first string a space and a half under the lowest head's centre at
  // least: half a head, half a space of air, half a number's box.
  EXPECT_GT(page.lignes[5] - teteBasse, 3 * page.interligne / 2);
  // Each number's top (a digit is about a space high over its origin) under
  // the lowest head's bottom.
  ASSERT_GE(page.nombres.size(), 8u);
  for (const TexteEnregistre& n : page.nombres) {
    SCOPED_TRACE(n.texte);
    EXPECT_GT(n.v - page.interligne, teteBasse + page.interligne / 2);
  }
}

// A chord with a note under the guitar's lowest string: no string plays it,
// and its "?" is written over the band where the chord's other numbers leave
// it whole: not on the first string, where the number of the chord's E4 (drawn
// after it, on an erased box) covered it.
TEST(ApercuTablatureSousPortee, UnplayableChordNoteShowsItsQuestionMark) {
  const PageGuitare page = PageTabGuitare({{38, 52, 64}, {67}, {64}, {60}});
  ASSERT_EQ(page.lignes.size(), 11u);
  ASSERT_GT(page.interligne, 0);
  ASSERT_EQ(page.questions.size(), 1u);
  const TexteEnregistre& q = page.questions.front();
  // Over the first string, by more than half a number's box.
  EXPECT_LT(q.v, page.lignes[5] - page.interligne / 2);
  // Under the staff's lines, in the chord's column.
  EXPECT_GT(q.v, page.lignes[4]);
  ASSERT_FALSE(page.tetes.empty());
  EXPECT_LT(std::abs(q.h - page.tetes.front().h), 2 * page.interligne);
  // No number of the chord over it: each stands on its string, the "?" over
  // every digit's top.
  ASSERT_FALSE(page.nombres.empty());
  for (const TexteEnregistre& n : page.nombres) {
    if (std::abs(n.h - q.h) < page.interligne) {
      EXPECT_LT(q.v, n.v - page.interligne);
    }
  }
}

namespace {

// A tune that goes down to E3, its heads and the lines under them.
const std::vector<std::vector<uint8_t>> kDescente = {{64}, {60}, {57}, {52}, {55}, {59}, {62}, {64}};

int TeteBasse(const PageGuitare& page) {
  int bas = 0;
  for (const TexteEnregistre& t : page.tetes) bas = std::max(bas, t.v);
  return bas;
}

}  // namespace

// A tablature staff asked to draw notation too: the staff's five lines over
// the six strings, the notes on the staff and clear of the band, the fret
// numbers under them (the staff's lines were drawn among the strings, its
// low notes on them).
TEST(ApercuTablatureSousPortee, NotationOfATablatureStaffStandsOverItsStrings) {
  struct Cas {
    const char* nom;
    uint8_t display;
  };
  for (const Cas& c : {Cas{"notation", 1 | 2}, Cas{"notation and rests", 1 | 2 | 16}}) {
    SCOPED_TRACE(c.nom);
    const PageGuitare page = PageTabGuitare(kDescente, Guitare{7, c.display});
    ASSERT_EQ(page.tetes.size(), 8u);
    ASSERT_EQ(page.lignes.size(), 11u);  // five lines and six strings
    const int il = page.interligne;
    ASSERT_GT(il, 0);
    // The staff's lines a space apart, the strings evenly apart under them.
    for (size_t k = 1; k < 5; k++) EXPECT_NEAR(page.lignes[k] - page.lignes[k - 1], il, il / 8);
    const int corde = page.lignes[6] - page.lignes[5];
    for (size_t k = 6; k < 11; k++) EXPECT_NEAR(page.lignes[k] - page.lignes[k - 1], corde, il / 8);
    // E3 three and a half spaces under the bottom line, the first string a
    // space and a half under it at least.
    const int teteBasse = TeteBasse(page);
    EXPECT_NEAR(teteBasse - page.lignes[4], 7 * il / 2, il / 4);
    EXPECT_GT(page.lignes[5] - teteBasse, 3 * il / 2);
    ASSERT_GE(page.nombres.size(), 8u);
    for (const TexteEnregistre& n : page.nombres) EXPECT_GT(n.v - il, teteBasse + il / 2) << n.texte;
  }
}

// A note no string plays writes its "?" over the band in its own column: a
// high note's "?" leaves the band where the low notes of another bar put it
// (its height was kept over the band under the whole system).
TEST(ApercuTablatureSousPortee, AQuestionMarkElsewhereLeavesTheBandUnderTheLowNotes) {
  std::vector<std::vector<uint8_t>> sans = kDescente, avec = kDescente;
  sans.insert(sans.begin(), {{67}, {79}, {67}, {67}});
  avec.insert(avec.begin(), {{67}, {91}, {67}, {67}});  // over the neck's last fret
  const PageGuitare a = PageTabGuitare(sans), b = PageTabGuitare(avec);
  ASSERT_EQ(b.questions.size(), 1u);
  ASSERT_TRUE(a.questions.empty());
  ASSERT_EQ(a.lignes.size(), 11u);
  ASSERT_EQ(b.lignes.size(), 11u);
  EXPECT_EQ(b.lignes[5] - b.lignes[4], a.lignes[5] - a.lignes[4]);
  EXPECT_EQ(b.lignes[5] - TeteBasse(b), a.lignes[5] - TeteBasse(a));
}

// Stems the tablature draws over its band, under low notes: they stand
// between the notes and the band, clear of the lowest heads (they ran into
// them, reading as the notes' own stems).
TEST(ApercuTablatureSousPortee, StemsOverTheBandStandClearOfLowNotes) {
  struct Cas {
    const char* nom;
    uint16_t type;
  };
  for (const Cas& c : {Cas{"staff with a tablature", 0}, Cas{"tablature staff", 7}}) {
    SCOPED_TRACE(c.nom);
    const PageGuitare page = PageTabGuitare(kDescente, Guitare{c.type, 1 | 2 | 4});
    ASSERT_EQ(page.tetes.size(), 8u);
    ASSERT_EQ(page.lignes.size(), 11u);
    const int il = page.interligne;
    ASSERT_GT(il, 0);
    const int teteBasse = TeteBasse(page);
    // The tablature's stems: vertical lines between the staff's bottom line
    // and the first string, each within a head's width of a note.
    size_t queues = 0;
    for (const std::array<int, 4>& l : LignesEnregistrees(page.ops)) {
      if (l[0] != l[2] || l[1] == l[3] || std::min(l[1], l[3]) <= page.lignes[4] ||
          std::max(l[1], l[3]) > page.lignes[5])
        continue;
      int ecart = INT32_MAX;
      for (const TexteEnregistre& t : page.tetes) ecart = std::min(ecart, std::abs(l[0] - t.h));
      if (ecart >= 80) continue;
      queues++;
      EXPECT_GT(std::min(l[1], l[3]), teteBasse + il / 2);
    }
    EXPECT_EQ(queues, 8u);
  }
}

// Stems asked under the band hang under its last string: the system under it
// starts past their ends (it started over them, its first lines through the
// stems, the staff's height counting the band alone).
TEST(ApercuTablatureSousPortee, StemsUnderTheBandStayOverTheNextSystem) {
  struct Cas {
    const char* nom;
    uint16_t type;
    uint8_t display;
    size_t lignes;  // long lines of a system
  };
  for (const Cas& c : {Cas{"staff with a tablature", 0, 1 | 2 | 4 | 8, 11}, Cas{"tablature staff", 7, 1 | 4 | 8, 6}}) {
    SCOPED_TRACE(c.nom);
    // Eight bars of quarters, the system broken after the fourth.
    std::vector<std::vector<uint8_t>> temps;
    for (int k = 0; k < 32; k++) temps.push_back({uint8_t(k % 2 ? 64 : 67)});
    const std::vector<uint8_t> octets = TabGuitare(temps, Guitare{c.type, c.display, 3});
    DossierTemp dossier;
    PageGuitare page;
    page.ops = OperationsPremierePage(dossier.Ecrit("guitar.qrv", std::string(octets.begin(), octets.end())));
    // Lines and strings, those the numbers cut into pieces too.
    std::vector<int> ys;
    for (const std::array<int, 4>& l : LignesEnregistrees(page.ops))
      if (l[1] == l[3] && std::abs(l[2] - l[0]) > 200) ys.push_back(l[1]);
    std::sort(ys.begin(), ys.end());
    for (int y : ys)
      if (page.lignes.empty() || y - page.lignes.back() > 3) page.lignes.push_back(y);
    ASSERT_GE(page.lignes.size(), 2 * c.lignes);
    const int dernier = page.lignes[c.lignes - 1], suivant = page.lignes[c.lignes];
    // The first system's stems: vertical lines from just under its last
    // string (two strings' spacing at most).
    const int sousCordes = dernier + 2 * (dernier - page.lignes[c.lignes - 2]);
    size_t queues = 0;
    for (const std::array<int, 4>& l : LignesEnregistrees(page.ops)) {
      if (l[0] != l[2] || l[1] == l[3]) continue;
      const int haut = std::min(l[1], l[3]), bas = std::max(l[1], l[3]);
      if (haut <= dernier || haut >= sousCordes) continue;
      queues++;
      EXPECT_LT(bas, suivant);
    }
    EXPECT_EQ(queues, 16u);
  }
}

// A tablature staff that draws no notation is its band alone: its name stands
// beside the band's middle (it stood at the band's foot, by the staff's hidden
// lines).
TEST(ApercuTablatureSousPortee, TheNameOfABandAloneStandsByItsMiddle) {
  const PageGuitare page = PageTabGuitare(kDescente, Guitare{7, 1});
  ASSERT_EQ(page.lignes.size(), 6u);
  const int haut = page.lignes.front(), bas = page.lignes.back();
  std::vector<TexteEnregistre> noms;
  for (const TexteEnregistre& t : TextesEnregistres(page.ops))
    if (t.texte == "Guitar") noms.push_back(t);
  ASSERT_EQ(noms.size(), 1u);
  // The baseline under the middle, a quarter of the band over its last string
  // at least.
  EXPECT_GT(noms[0].v, (haut + bas) / 2);
  EXPECT_LT(noms[0].v, bas - (bas - haut) / 4);
}

// A staff showing its notation over the band: each bar line runs through the
// staff's lines and, apart, through the band's strings, never over the gap
// between them, whatever its kind (plain, double, end repeat, final); the
// system's first line alone joins them. Before, every bar line ran from the
// staff's top line to the last string, through the low notes' room.
TEST(ApercuTablatureSousPortee, BarLinesLeaveTheGapBetweenTheStaffAndTheBand) {
  struct Cas {
    const char* nom;
    uint16_t type;
    bool barres;
  };
  for (const Cas& c : {Cas{"staff with a tablature", 0, false}, Cas{"tablature staff", 7, false},
                       Cas{"staff with a tablature, bar lines of their kinds", 0, true},
                       Cas{"tablature staff, bar lines of their kinds", 7, true}}) {
    SCOPED_TRACE(c.nom);
    std::vector<std::vector<uint8_t>> temps = kDescente;
    temps.insert(temps.end(), {{67}, {69}, {71}, {72}});
    Guitare g{c.type, 1 | 2};
    g.barres = c.barres;
    const PageGuitare page = PageTabGuitare(temps, g);
    ASSERT_EQ(page.tetes.size(), 12u);
    ASSERT_EQ(page.lignes.size(), 11u);  // five lines and six strings
    const int il = page.interligne;
    ASSERT_GT(il, 0);
    const int basPortee = page.lignes[4], premiereCorde = page.lignes[5], derniereCorde = page.lignes[10];
    // The system's first line stands where the lines start.
    int gauche = INT32_MAX;
    for (const std::array<int, 4>& l : LignesEnregistrees(page.ops))
      if (l[1] == l[3] && std::abs(l[2] - l[0]) > 600) gauche = std::min(gauche, std::min(l[0], l[2]));
    // Bar lines: vertical lines away from every note (stems stand by their heads).
    size_t surPortee = 0, surCordes = 0;
    for (const std::array<int, 4>& l : LignesEnregistrees(page.ops)) {
      if (l[0] != l[2] || l[1] == l[3] || std::abs(l[0] - gauche) < il) continue;
      int ecart = INT32_MAX;
      for (const TexteEnregistre& t : page.tetes) ecart = std::min(ecart, std::abs(l[0] - t.h));
      if (ecart < 80) continue;
      const int haut = std::min(l[1], l[3]), bas = std::max(l[1], l[3]);
      EXPECT_FALSE(haut < premiereCorde - il / 4 && bas > basPortee + il / 4)
          << "ink in the gap at x " << l[0] << ", from " << haut << " to " << bas;
      if (haut <= page.lignes[0] + il / 4 && bas >= basPortee - il / 4) surPortee++;
      if (haut <= premiereCorde + il / 4 && bas >= derniereCorde - il / 4) surCordes++;
    }
    // Each of the three bars closed on the staff and on the band.
    EXPECT_GE(surPortee, 3u);
    EXPECT_GE(surCordes, 3u);
  }
}
