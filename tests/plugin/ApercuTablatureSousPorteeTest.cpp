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
