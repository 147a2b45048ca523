// A native document with a Gregorian staff, previewed through the request
// driver: its neumes come out as squares and diamonds, its rests as division
// strokes, and no note head of the music font is drawn; ledger lines stand
// where the notes' pitches ask for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "PluginFixtures.h"
#include "model/Document.h"
#include "platform/PictDump.h"
#include "platform/QuickDraw.h"
#include "plugin/PiloteRequete.h"
#include "support/Enregistrements.h"
#include "support/NativeDocument.h"
#include "support/NativeScore.h"

using namespace tamrel_test;

namespace {

constexpr uint32_t kCroche = 20160;

// A chant staff on the C clef (clef type 3) or the F clef (2).
StaffRecord PorteeChant(uint32_t clefType) {
  StaffRecord p;
  p.type = 9;
  p.name = "Cantus";
  p.shortName = "C.";
  KeyEntryRecord cle;
  cle.clefType = clefType;
  cle.baseNote = 53;
  p.keys = std::vector<KeyEntryRecord>{cle};
  return p;
}

// A chant line on the C clef: each inner vector is one neume (a tie from its
// first note to its last), an empty one a rest.
ScoreRecord Chant() {
  ScoreRecord s;
  s.bars.assign(5, BarRowRecord{});
  StaffRecord p = PorteeChant(3);
  const std::vector<std::vector<std::pair<uint8_t, uint32_t>>> neumes = {
      // Bar 1: a punctum, a rising pair, a punctum, a falling pair, a punctum, a rest.
      {{60, kCroche}},
      {{62, kCroche}, {64, kCroche}},
      {{62, kCroche}},
      {{60, kCroche}, {57, kCroche}},
      {{60, kCroche}},
      {},
      // Bar 2: rise-fall, falling three (diamonds), a punctum, a rest.
      {{57, kCroche}, {60, kCroche}, {57, kCroche}},
      {{64, kCroche}, {62, kCroche}, {60, kCroche}},
      {{60, kCroche}},
      {},
      // Bar 3: a punctum, fall-rise-fall, a lengthened punctum, a rest.
      {{62, kCroche}},
      {{64, kCroche}, {62, kCroche}, {64, kCroche}, {62, kCroche}},
      {{60, 2 * kCroche}},
      {},
      // Bar 4: a rising pair, three puncta, two rests.
      {{60, kCroche}, {62, kCroche}},
      {{60, kCroche}},
      {{57, kCroche}},
      {{57, 2 * kCroche}},
      {},
      {},
      // Bar 5: two lengthened puncta and the final double division.
      {{57, 2 * kCroche}},
      {{57, 2 * kCroche}},
      {},
      {},
      {},
      {},
  };
  uint32_t id = 1;
  for (const auto& neume : neumes) {
    if (neume.empty()) {
      SignRecord r;
      r.kind = 255;
      r.duration = r.written = kCroche;
      p.notes.push_back(r);
      continue;
    }
    for (size_t k = 0; k < neume.size(); k++) {
      SignRecord n;
      n.kind = neume[k].first;
      n.duration = n.written = neume[k].second;
      if (neume.size() > 1 && (k == 0 || k + 1 == neume.size())) {
        n.effects = 1;
        if (k == 0) n.effectsRecord.tieSource = id;
        else n.effectsRecord.tieDest = id;
      }
      p.notes.push_back(n);
    }
    if (neume.size() > 1) id++;
  }
  // A tenuto over the lengthened punctum of bar 3.
  for (SignRecord& n : p.notes)
    if (n.kind == 60 && n.duration == 2 * kCroche) {
      n.effects = 1;
      n.effectsRecord.marks.push_back(MarkRecord{});
      n.effectsRecord.marks.back().code = 59;
    }
  s.staves.push_back(p);
  return s;
}

}  // namespace

TEST(ApercuGregorien, NeumesDivisionsAndNoNoteHeads) {
  NativeDocument d;
  d.scores.push_back(ScoreSection(Chant()));
  const std::vector<uint8_t> octets = WriteNativeDocument(d);
  DossierTemp dossier;
  const std::string chemin = dossier.Ecrit("chant.qrv", std::string(octets.begin(), octets.end()));
  Rect page{};
  uint16_t pages = 0;
  Document* doc = LoadDocument(chemin.c_str(), &page, &pages, nullptr);
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(pages, 1);
  Rect frame = page;
  PicHandle pic = CreatePictPage(doc, 1, pages, &frame);
  ASSERT_NE(pic, nullptr);
  std::string listing;
  ASSERT_TRUE(PictDumpHandle(pic, listing));
  KillPicture(pic);
  DisposeDocument(doc);
  int carres = 0, polygones = 0;
  size_t p = 0;
  while ((p = listing.find("PaintRect", p)) != std::string::npos) carres++, p++;
  p = 0;
  while ((p = listing.find("Poly", p)) != std::string::npos) polygones++, p++;
  // 27 notes: 23 squares, 2 diamonds and a band, and the clef's two squares.
  EXPECT_GE(carres, 23 + 2) << listing;
  EXPECT_GE(polygones, 3) << listing;
  // No filled note head (code 207) nor stem flag of the standard staff.
  EXPECT_EQ(listing.find("\\xCF"), std::string::npos) << listing;
}

// Over an F clef on the top line, A3 stands on the first ledger line above
// the staff and B3 in the space over it: a rising pair of the two (whose
// squares are set apart to clear each other) and a lone A3 get that one
// ledger line, never one over B3.
TEST(ApercuGregorien, LedgerLinesFollowTheNotesNotTheirSquares) {
  ScoreRecord s;
  s.bars.assign(1, BarRowRecord{});
  StaffRecord p = PorteeChant(2);
  for (uint8_t h : {57, 59, 57}) {
    SignRecord n;
    n.kind = h;
    n.duration = n.written = kCroche;
    p.notes.push_back(n);
  }
  p.notes[0].effects = p.notes[1].effects = 1;
  p.notes[0].effectsRecord.tieSource = 1;
  p.notes[1].effectsRecord.tieDest = 1;
  s.staves.push_back(p);
  NativeDocument d;
  d.scores.push_back(ScoreSection(s));
  const std::vector<uint8_t> octets = WriteNativeDocument(d);
  DossierTemp dossier;
  const std::string chemin = dossier.Ecrit("pes.qrv", std::string(octets.begin(), octets.end()));
  const std::vector<std::array<int, 4>> lignes = LignesEnregistrees(OperationsPremierePage(chemin));

  // The staff's lines run across the page; ledger lines are a head wide.
  std::vector<int> portee;
  std::vector<std::array<int, 4>> sup;
  for (const std::array<int, 4>& l : lignes) {
    if (l[1] != l[3]) continue;
    if (std::abs(l[2] - l[0]) > 2000) portee.push_back(l[1]);
    else if (std::abs(l[2] - l[0]) < 100) sup.push_back(l);
  }
  std::sort(portee.begin(), portee.end());
  // A line's strokes a pixel apart are one line.
  portee.erase(std::unique(portee.begin(), portee.end(), [](int a, int b) { return b - a < 8; }), portee.end());
  ASSERT_GE(portee.size(), 2u);
  const int haut = portee.front(), il = portee[1] - portee[0];
  ASSERT_GT(il, 0);
  ASSERT_FALSE(sup.empty());
  for (const std::array<int, 4>& l : sup) EXPECT_NEAR(l[1], haut - il, il / 4) << l[0];
}
