#include "support/ExempleNatif.h"

#include <string>

#include "support/NativeDocument.h"
#include "support/NativeScore.h"
#include "support/NativeStaffObjects.h"

namespace tamrel_test {

namespace {

constexpr uint32_t kNoire = 40320;
constexpr uint32_t kBlanche = 2 * kNoire;
constexpr uint32_t kMesure = 3 * kNoire;

struct Note {
  uint8_t hauteur;  // 255: a rest
  uint32_t duree;
  uint8_t corde = 0, caseFrette = 0;  // the highest string is 0
};

SignRecord Signe(const Note& n) {
  SignRecord s;
  s.kind = n.hauteur;
  s.duration = s.written = n.duree;
  s.string = n.corde;
  s.fret = n.caseFrette;
  return s;
}

}  // namespace

std::vector<uint8_t> ExempleNatif() {
  // Eight bars of 3/4 in G major.
  ScoreRecord s;
  BarRowRecord mesure;
  mesure.division = Division(3, 4);
  s.bars.assign(8, mesure);
  s.bars[0].signatureVisible = 1;
  s.bars[3].systemBreak = true;

  KeyEntryRecord cle;
  cle.key = 1;

  // The voice: a melody, one lyric cell per bar.
  StaffRecord voix;
  voix.name = "Voice";
  voix.shortName = "V.";
  voix.keys = std::vector<KeyEntryRecord>{cle};
  voix.karaoke = 1;
  voix.textLineBase = 60;  // below the stems of the middle line
  voix.rollBase = 88;      // the staff's height, lyrics row included
  const std::vector<Note> melodie = {
      {67, kNoire},     {71, kNoire}, {74, kNoire},  // bar 1
      {72, kBlanche},   {71, kNoire},                // bar 2
      {69, kNoire},     {67, kNoire}, {69, kNoire},  // bar 3
      {71, 3 * kNoire},                              // bar 4
      {74, kNoire},     {72, kNoire}, {71, kNoire},  // bar 5
      {69, kBlanche},   {66, kNoire},                // bar 6
      {67, kNoire},     {69, kNoire}, {71, kNoire},  // bar 7
      {67, 3 * kNoire},                              // bar 8
  };
  // A document stores each stem's direction: down from the middle line up.
  for (const Note& n : melodie) {
    voix.notes.push_back(Signe(n));
    if (n.hauteur >= 71) voix.notes.back().flags = 0x0004;
  }
  // One syllable to each note.
  const char* const paroles[8] = {"Eve-ning falls", "a-far,",   "lan-terns glow", "low,",
                                  "sing the round", "soft-ly,", "home we go",     "slow."};
  for (int b = 0; b < 8; b++) {
    TextRecord t;
    t.start = int32_t(uint32_t(b) * kMesure);
    t.end = int32_t(uint32_t(b + 1) * kMesure) - 1;
    t.firstRow = 2;
    t.lastRow = 2 + 16;
    t.text = paroles[b];
    t.line = 1;
    t.style.face = 0x80;
    voix.texts.push_back(t);
  }
  s.staves.push_back(voix);

  // The guitar: the chord tones under the tune, on a six-string tablature.
  StaffRecord guitare;
  guitare.type = 7;
  guitare.name = "Guitar";
  guitare.shortName = "Gtr.";
  guitare.keys = std::vector<KeyEntryRecord>{cle};
  // Fret numbers and rests, the letters TAB opening each system.
  TablatureRecord tab;
  tab.display = 1 | 16;
  tab.lastBytes = {0, 1};
  guitare.tablature = tab;
  // G, C, D, G, G, D, D, G: the root on the beat, the third and fifth after.
  const std::vector<Note> accompagnement = {
      {43, kNoire, 5, 3},   {59, kNoire, 1, 0}, {62, kNoire, 1, 3},  // G
      {48, kNoire, 4, 3},   {60, kNoire, 1, 1}, {64, kNoire, 0, 0},  // C
      {50, kNoire, 3, 0},   {57, kNoire, 2, 2}, {62, kNoire, 1, 3},  // D
      {43, kNoire, 5, 3},   {55, kNoire, 2, 0}, {59, kNoire, 1, 0},  // G
      {43, kNoire, 5, 3},   {59, kNoire, 1, 0}, {62, kNoire, 1, 3},  // G
      {50, kNoire, 3, 0},   {57, kNoire, 2, 2}, {66, kNoire, 0, 2},  // D
      {50, kNoire, 3, 0},   {57, kNoire, 2, 2}, {62, kNoire, 1, 3},  // D
      {43, kBlanche, 5, 3}, {255, kNoire},                           // G
  };
  for (const Note& n : accompagnement) guitare.notes.push_back(Signe(n));
  s.staves.push_back(guitare);

  NativeDocument d;
  d.titles[0].text = "Evening Round";
  d.titles[0].style.size = 24;
  d.titles[0].style.face = 1;
  d.titles[0].flag = 1;
  d.titles[1].text = "Tamrel QL examples";
  d.titles[1].flag = 255;
  d.titles[1].positions = {0, 110, 0, 110, 0};
  for (PageSetupRecord& m : d.pageSetups) m.spreadSystems = false;
  d.scores.push_back(ScoreSection(s));
  return WriteNativeDocument(d);
}

}  // namespace tamrel_test
