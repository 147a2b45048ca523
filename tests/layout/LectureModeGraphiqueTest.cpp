/*
 * Checks LitConfigGraphique, which reads a graphic mode from the request stream in a fixed field
 * order that grows with the file version. Ecrit writes a ModeGraphique in that order, Source gives
 * each stored slot a distinct value, and Lit points the request at a byte buffer, runs the reader
 * with a test style reader and reports how many bytes it consumed. The cases compare each slot
 * against SlotsLus and cover zero fallbacks, the minimums InstalleModeGraphique applies for
 * printing, and streams cut short.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "layout/ModeGraphique.h"
#include "system/ContexteRequete.h"
#include "system/QrvFiles.h"

namespace {

// Text styles in these streams: i16 font, u8 face, i16 size (the document's
// own style record is the text layer's business; the mode only places them).
int16_t LitStyleTest(TextStyle* style) {
  // Bytes come one at a time from the shared request; each 16-bit value is taken high byte first,
  // as Ecrivain::Mot writes it. The function reads five bytes and always returns 1.
  auto octet = [] { return uint8_t(Requete().ReadCar()); };
  style->font = int16_t((octet() << 8) | octet());
  style->face = octet();
  style->size = int16_t((octet() << 8) | octet());
  return 1;
}

// Builds the test stream in memory; words go high byte first, so -2 becomes FF FE.
class Ecrivain {
 public:
  void Octet(uint8_t v) { o.push_back(v); }
  void Mot(int16_t v) {
    o.push_back(uint8_t(uint16_t(v) >> 8));
    o.push_back(uint8_t(v));
  }
  // Writes n consecutive slots from index premier, one word each.
  void Slots(const ModeGraphique& m, int premier, int n) {
    for (int i = 0; i < n; i++) Mot(m.slot[premier + i]);
  }
  // Five bytes, in the order LitStyleTest reads them.
  void Style(const TextStyle& s) {
    Mot(s.font);
    Octet(s.face);
    Mot(s.size);
  }
  std::vector<uint8_t> o;
};

// The stored layout of a mode, field by field in file order (positions are
// bytes of the 256-byte record).
std::vector<uint8_t> Ecrit(const ModeGraphique& m, uint16_t version, bool style74, bool style96) {
  Ecrivain e;
  e.Octet(m.drapeaux[0]);
  e.Octet(m.drapeaux[1]);
  e.Octet(m.drapeau220);
  e.Slots(m, 2, 8);   // 4..18
  e.Slots(m, 11, 6);  // 22..32
  e.Slots(m, 18, 6);  // 36..46
  // Single slots out of index order; 10, 24, 27 and 28 come later, next to 87 to 89.
  for (int s : {25, 26, 31, 32, 33, 34, 35, 36, 43, 44, 45, 46, 47, 54}) e.Mot(m.slot[s]);
  // Byte slots take one byte each, and each pair is stored in swapped order (56 before 55, 70
  // before 69, 78 before 77), so a reader that puts them back in the wrong slots fails the slot
  // check.
  e.Octet(uint8_t(m.slot[56]));
  e.Octet(uint8_t(m.slot[55]));
  e.Slots(m, 57, 12);  // 114..136
  e.Octet(uint8_t(m.slot[70]));
  e.Octet(uint8_t(m.slot[69]));
  e.Slots(m, 71, 6);  // 142..152
  e.Octet(uint8_t(m.slot[78]));
  e.Octet(uint8_t(m.slot[77]));
  e.Slots(m, 79, 8);  // 158..172
  e.Slots(m, 90, 7);  // 180..192
  e.Style(m.styleAccords);
  e.Slots(m, 103, 6);  // 206..216
  for (int s : {10, 27, 24, 28, 87, 88, 89}) e.Mot(m.slot[s]);
  // A flag byte comes before each optional style; with the flag at 0 the five style bytes are left
  // out.
  e.Octet(style74 ? 1 : 0);
  if (style74) e.Style(m.styleNombrePause);
  e.Octet(style96 ? 1 : 0);
  if (style96) e.Style(m.styleNombreRepetition);
  e.Mot(m.slot[29]);
  e.Mot(m.slot[30]);
  e.Octet(m.drapeaux[3]);
  e.Mot(m.slot[17]);
  // The comparisons are numeric on the 16-bit version, so 0x9631 and 0x9701 both pass the 0x0963
  // gate as well.
  if (version >= 0x0963) {
    e.Slots(m, 111, 4);
    e.Octet(m.drapeaux[2]);
    e.Mot(m.slot[109]);
  }
  if (version >= 0x9631) {
    e.Style(m.styleTexteAccords);
    e.Octet(m.drapeau221);
  }
  if (version >= 0x9701) {
    e.Mot(int16_t(m.valeur244));
    e.Mot(m.slot[125]);
    e.Mot(m.slot[126]);
    e.Mot(m.slot[124]);
    // 37 reserved bytes the reader must skip; a 0xEE turning up in any field would show it read
    // them.
    for (int i = 0; i < 37; i++) e.Octet(0xEE);
  }
  return e.o;
}

// Every stored slot gets a value of its own (bytes for the byte slots).
ModeGraphique Source() {
  ModeGraphique m{};
  // 1000 + s keeps every word slot distinct; the byte slots then get s + 100, 155 to 178, which
  // fits in one byte.
  for (int s = 0; s < 128; s++) m.slot[s] = int16_t(1000 + s);
  for (int s : {55, 56, 69, 70, 77, 78}) m.slot[s] = int16_t(s + 100);
  // 42 is positive, so the reader takes it in place of the record's own value.
  m.slot[109] = 42;
  m.drapeaux[0] = 7;
  m.drapeaux[1] = 8;
  m.drapeaux[2] = 9;
  m.drapeaux[3] = 10;
  m.drapeau220 = 11;
  m.drapeau221 = 12;
  m.valeur244 = -5;
  m.styleNombrePause = TextStyle{21, 1, 14, {}};
  m.styleNombreRepetition = TextStyle{22, 2, 15, {}};
  m.styleAccords = TextStyle{23, 3, 16, {}};
  m.styleTexteAccords = TextStyle{24, 4, 17, {}};
  return m;
}

// Slots the stored form carries at every version, and from 0x0963 and 0x9701.
std::set<int> SlotsLus(uint16_t version) {
  std::set<int> s;
  auto plage = [&s](int a, int b) {
    for (int i = a; i <= b; i++) s.insert(i);
  };
  // Exactly the slots Ecrit writes: 2 to 36, for instance, joins 2..9, 10, 11..16, 17, 18..23 and
  // the single words 24 to 36.
  plage(2, 36);
  plage(43, 47);
  plage(54, 96);
  plage(103, 108);
  if (version >= 0x0963) {
    plage(109, 109);
    plage(111, 114);
  }
  if (version >= 0x9701) plage(124, 126);
  return s;
}

// The request reads from the buffer until TermineSurPtr ends it and returns the byte count
// consumed; the mode pointer, null included, goes straight to the reader.
int16_t Lit(const std::vector<uint8_t>& octets, ModeGraphique* m, uint16_t version, uint32_t* consommes) {
  FixeLectureSurPtr(octets.data(), uint32_t(octets.size()));
  const int16_t r = LitConfigGraphique(Requete(), m, version, LitStyleTest);
  *consommes = TermineSurPtr();
  return r;
}

bool MemeStyle(const TextStyle& a, const TextStyle& b) {
  return a.font == b.font && a.face == b.face && a.size == b.size;
}

TEST(LectureModeGraphiqueTest, EverySlotAndStyleLandsInItsPlaceAtEachVersion) {
  const ModeGraphique source = Source();
  for (uint16_t version : {uint16_t(0x0920), uint16_t(0x0963), uint16_t(0x9631), uint16_t(0x9701), uint16_t(0x9805)}) {
    SCOPED_TRACE(testing::Message() << std::hex << version);
    const std::vector<uint8_t> octets = Ecrit(source, version, true, true);
    ModeGraphique m;
    // Starting from the defaults, a slot not stored at this version must still hold its default.
    GetDefautModeGraphique(&m);
    const ModeGraphique avant = m;
    uint32_t lus = 0;
    ASSERT_EQ(Lit(octets, &m, version, &lus), 1);
    EXPECT_EQ(lus, octets.size());  // the reserved tail is skipped too
    const std::set<int> slots = SlotsLus(version);
    for (int s = 0; s < 128; s++) {
      if (slots.count(s) != 0) EXPECT_EQ(m.slot[s], source.slot[s]) << "slot " << s;
      else EXPECT_EQ(m.slot[s], avant.slot[s]) << "slot " << s << " is not stored at this version";
    }
    EXPECT_EQ(m.drapeaux[0], 7);
    EXPECT_EQ(m.drapeaux[1], 8);
    EXPECT_EQ(m.drapeaux[3], 10);
    EXPECT_EQ(m.drapeau220, 11);
    // Fields a version lacks hold fixed values: 0 for drapeaux[2] and valeur244, 1 for drapeau221.
    EXPECT_EQ(m.drapeaux[2], version >= 0x0963 ? 9 : 0);
    EXPECT_EQ(m.drapeau221, version >= 0x9631 ? 12 : 1);
    EXPECT_EQ(m.valeur244, version >= 0x9701 ? -5 : 0);
    // Four styles, none over another's slots.
    EXPECT_TRUE(MemeStyle(m.styleAccords, source.styleAccords));
    EXPECT_TRUE(MemeStyle(m.styleNombrePause, source.styleNombrePause));
    EXPECT_TRUE(MemeStyle(m.styleNombreRepetition, source.styleNombreRepetition));
    // Before 0x9631 styleTexteAccords is not stored and stays as it was.
    EXPECT_TRUE(MemeStyle(m.styleTexteAccords, version >= 0x9631 ? source.styleTexteAccords : avant.styleTexteAccords));
  }
}

TEST(LectureModeGraphiqueTest, ZerosReadAsTheirFallbacks) {
  ModeGraphique source = Source();
  // Each zeroed slot has a fallback the reader puts in its place: 100, 2 and 6, then 25, 40 and 50
  // for 87 to 89.
  source.slot[10] = 0;
  source.slot[29] = 0;
  source.slot[30] = 0;
  source.slot[87] = 0;
  source.slot[88] = 0;
  source.slot[89] = 0;
  source.slot[109] = 0;  // not positive: the record keeps its own
  ModeGraphique m;
  GetDefautModeGraphique(&m);
  m.slot[109] = 77;
  uint32_t lus = 0;
  // Both style flags off, so no style bytes follow.
  ASSERT_EQ(Lit(Ecrit(source, 0x9805, false, false), &m, 0x9805, &lus), 1);
  EXPECT_EQ(m.slot[10], 100);
  EXPECT_EQ(m.slot[29], 2);
  EXPECT_EQ(m.slot[30], 6);
  EXPECT_EQ(m.slot[87], 25);
  EXPECT_EQ(m.slot[88], 40);
  EXPECT_EQ(m.slot[89], 50);
  EXPECT_EQ(m.slot[109], 77);
  // Styles whose switch is off keep the record's own.
  EXPECT_EQ(m.styleNombrePause.font, 0);
  EXPECT_EQ(m.styleNombreRepetition.size, 0);

  // Only both slur words at 0 bring the three defaults back.
  source.slot[87] = 0;
  // With 88 non-zero, the three words are kept as read, zeros included.
  source.slot[88] = 3;
  source.slot[89] = 0;
  ASSERT_EQ(Lit(Ecrit(source, 0x9805, false, false), &m, 0x9805, &lus), 1);
  EXPECT_EQ(m.slot[87], 0);
  EXPECT_EQ(m.slot[88], 3);
  EXPECT_EQ(m.slot[89], 0);
}

TEST(LectureModeGraphiqueTest, AModeReadFromBytesIsInstalledForPrinting) {
  ModeGraphique source;
  GetDefautModeGraphique(&source);
  source.slot[26] = 3;  // start-line thickness below the first minimum
  source.slot[54] = 1;  // staff lines below the second
  source.slot[12] = 9;
  ModeGraphique m{};
  uint32_t lus = 0;
  ASSERT_EQ(Lit(Ecrit(source, 0x9805, false, false), &m, 0x9805, &lus), 1);
  // With true, the installed mode raises the read values to the given minimums, 4 and 2; slot 12
  // has no minimum and passes through.
  InstalleModeGraphique(&m, true, 4, 2);
  EXPECT_EQ(etatDonneesModeGraphique().GModeGraphique.slot[26], 4);
  EXPECT_EQ(etatDonneesModeGraphique().GModeGraphique.slot[54], 2);
  EXPECT_EQ(etatDonneesModeGraphique().GModeGraphique.slot[12], 9);
  // With false the values are installed as read.
  InstalleModeGraphique(&m, false, 4, 2);
  EXPECT_EQ(etatDonneesModeGraphique().GModeGraphique.slot[26], 3);
  EXPECT_EQ(etatDonneesModeGraphique().GModeGraphique.slot[54], 1);
}

TEST(LectureModeGraphiqueTest, AStreamEndingInsideTheRecordFails) {
  const std::vector<uint8_t> entier = Ecrit(Source(), 0x9805, true, true);
  // Cut points from empty to one byte short: each must fail with 0 and still consume every byte it
  // was given.
  for (size_t n : {size_t(0), size_t(1), size_t(100), entier.size() - 1}) {
    std::vector<uint8_t> coupe(entier.begin(), entier.begin() + long(n));
    ModeGraphique m;
    GetDefautModeGraphique(&m);
    uint32_t lus = 0;
    EXPECT_EQ(Lit(coupe, &m, 0x9805, &lus), 0) << n;
    EXPECT_EQ(lus, n);
  }
  ModeGraphique m;
  uint32_t lus = 0;
  // A null mode fails as well.
  EXPECT_EQ(Lit(entier, nullptr, 0x9805, &lus), 0);
  // Called directly because Lit always passes LitStyleTest; a null style reader must also fail.
  FixeLectureSurPtr(entier.data(), uint32_t(entier.size()));
  EXPECT_EQ(LitConfigGraphique(Requete(), &m, 0x9805, nullptr), 0);
  TermineSurPtr();
}

}  // namespace
