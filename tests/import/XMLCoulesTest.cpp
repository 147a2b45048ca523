// The import shapes the slurs it loads, then leaves the shaping preference
// as it found it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "import/MusicXML.h"
#include "model/CvtTemps.h"
#include "model/Document.h"
#include "model/ParamEffet.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/QRVPOBJ.h"
#include "model/QrvDynamics.h"
#include "model/QrvLiaison.h"
#include "model/QrvText.h"
#include "model/Ruban.h"
#include "model/Signe.h"
#include "model/Vues.h"
#include "notation/AjusteCoules.h"
#include "notation/DynamiquesGraf.h"
#include "notation/PlacementMarks.h"
#include "notation/QrvLiaisonCoule.h"
#include "notation/TaillesPortee.h"
#include "notation/TextesGraf.h"
#include "notation/TraceLiaisons.h"
#include "platform/Memory.h"
#include "support/TestPaths.h"
#include "system/BigRect.h"
#include "system/ContexteRequete.h"
#include "system/Preferences.h"

namespace {

void Libere(Document* doc) {
  while (doc->nbPartitions > 0) SupprimePartition(doc, doc->partitions[0]);
  DisposeVuesDocument(doc);
  DisposePtr(reinterpret_cast<Ptr>(doc));
}

TEST(MusicXMLSlurs, LoadedSlursAreShaped) {
  std::string notes;
  const char* steps = "CEGE";
  for (int k = 0; k < 4; k++) {
    notes += "<note><pitch><step>" + std::string(1, steps[k]) +
             "</step><octave>5</octave></pitch><duration>1</duration><type>quarter</type>";
    if (k == 0) notes += "<notations><slur type=\"start\" number=\"1\" placement=\"above\"/></notations>";
    if (k == 3) notes += "<notations><slur type=\"stop\" number=\"1\"/></notations>";
    notes += "</note>";
  }
  const std::string xml =
      "<score-partwise><part-list><score-part id=\"P\"><part-name>P</part-name></score-part></part-list>"
      "<part id=\"P\"><measure number=\"1\"><attributes><divisions>1</divisions><time><beats>4</beats>"
      "<beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef></attributes>" +
      notes + "</measure></part></score-partwise>";
  std::unique_ptr<Document, void (*)(Document*)> owner(reinterpret_cast<Document*>(NewPtrClear(sizeof(Document))),
                                                       Libere);
  Document* doc = owner.get();
  ASSERT_NE(doc, nullptr);
  Handle h = NewHandle(Size(xml.size()));
  std::memcpy(*h, xml.data(), xml.size());
  Requete().pref.formeAutoCoules = 0;
  ASSERT_EQ(ChargeMusiqueXML(doc, h, 0, 0), 1);
  DisposeHandle(h);
  EXPECT_EQ(Requete().pref.formeAutoCoules, 0);
  Portee** staff = GetPorteeIndex(doc->partitionCourante, 0);
  ASSERT_NE(staff, nullptr);
  DataLiaison d{};
  int32_t debut = -1;
  for (int32_t i = 0; i < (*staff)->nbNotes && debut < 0; i++)
    if (GetDataLiaisonNote(staff, i, &d)) debut = i;
  ASSERT_GE(debut, 0);
  // A new slur's default start offset is 6 points; a shaped one stands 0, 4,
  // 7 or 9 points off its note.
  const int dx = int8_t(d.forme[kFormeLiaisonDebutDx]);
  EXPECT_TRUE(dx == 0 || dx == 4 || dx == 7 || dx == 9) << dx;
}

// A one-part file of the given measure content, loaded; the document owns it.
using Doc = std::unique_ptr<Document, void (*)(Document*)>;
Doc Charge(const std::string& measure) {
  const std::string xml =
      "<score-partwise><part-list><score-part id=\"P\"><part-name>P</part-name></score-part></part-list>"
      "<part id=\"P\"><measure number=\"1\"><attributes><divisions>1</divisions><time><beats>4</beats>"
      "<beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef></attributes>" +
      measure + "</measure></part></score-partwise>";
  Doc owner(reinterpret_cast<Document*>(NewPtrClear(sizeof(Document))), Libere);
  Handle h = NewHandle(Size(xml.size()));
  std::memcpy(*h, xml.data(), xml.size());
  const uint8_t ok = ChargeMusiqueXML(owner.get(), h, 0, 0);
  DisposeHandle(h);
  if (!ok) owner.reset();
  return owner;
}

// "C5" as a quarter of a voice, with an optional stem and slur element.
std::string Note(const std::string& pitch, int voice, const char* stem, const char* slur, bool chord = false,
                 const char* placement = nullptr) {
  std::string n = "<note>";
  if (chord) n += "<chord/>";
  n += "<pitch><step>" + pitch.substr(0, 1) + "</step><octave>" + pitch.substr(1) +
       "</octave></pitch><duration>1</duration><voice>" + std::to_string(voice) + "</voice><type>quarter</type>";
  if (stem) n += std::string("<stem>") + stem + "</stem>";
  if (slur)
    n += std::string("<notations><slur number=\"1\" type=\"") + slur + "\"" +
         (placement ? std::string(" placement=\"") + placement + "\"" : std::string()) + "/></notations>";
  return n + "</note>";
}

// Slurs the file does not place stand where a musician puts them once the
// stems are known: above stems that point down (or disagree), below stems
// that all point up; in a chord shared by two voices, on each voice's own
// stem side. The curve bulges on its side and its ends stand off their heads
// on that side.
TEST(MusicXMLSlurs, UnplacedSlursTakeTheSideOfTheirStems) {
  const struct {
    const char* nom;
    std::string mesure;
    std::vector<std::pair<int, int>> dessus;  // each slur's start pitch, and 1 above or 0 below
  } cas[] = {
      {"stems down",
       Note("C5", 1, nullptr, "start") + Note("D5", 1, nullptr, nullptr) + Note("E5", 1, nullptr, "stop") +
           Note("C5", 1, nullptr, nullptr),
       {{72, 1}}},
      {"stems up",
       Note("E4", 1, nullptr, "start") + Note("F4", 1, nullptr, nullptr) + Note("G4", 1, nullptr, "stop") +
           Note("E4", 1, nullptr, nullptr),
       {{64, 0}}},
      {"stems both ways",
       Note("E4", 1, nullptr, "start") + Note("C5", 1, nullptr, nullptr) + Note("E5", 1, nullptr, "stop") +
           Note("C5", 1, nullptr, nullptr),
       {{64, 1}}},
      {"two voices",
       Note("B4", 1, "up", "start") + Note("C5", 1, "up", "stop") + Note("D5", 1, "up", nullptr) +
           Note("E5", 1, "up", nullptr) + "<backup><duration>4</duration></backup>" + Note("G4", 2, "down", "start") +
           Note("A4", 2, "down", "stop") + Note("B4", 2, "down", nullptr) + Note("G4", 2, "down", nullptr),
       {{67, 0}, {71, 1}}},
  };
  for (const auto& c : cas) {
    Doc doc = Charge(c.mesure);
    ASSERT_TRUE(doc) << c.nom;
    Partition** score = doc->partitionCourante;
    std::vector<std::pair<int, int>> cotes;
    for (int16_t k = 0; k < (*score)->nbPortees; k++) {
      Portee** staff = GetPorteeIndex(score, k);
      int32_t n = 0;
      if (!GetSignesPortee(staff, &n)) continue;
      for (int32_t i = 0; i < n; i++) {
        DataLiaison d{};
        if (!GetDataLiaisonNote(staff, i, &d) || !d.idSource) continue;
        BigPt a, m, b;
        ASSERT_EQ(CalculeCoordonneesLiaison(false, staff, i, false, kEffetDeLaNote, &a, &m, &b, nullptr, false, nullptr,
                                            nullptr),
                  1)
            << c.nom;
        const int32_t y = CvtIndexNoteEnPosRubanLin(staff, i);
        const bool dessus = m.y < std::min(a.y, b.y);
        EXPECT_EQ(dessus ? a.y < y : a.y > y, true) << c.nom << ": the start stands off its head on the slur's side";
        if (!dessus) {
          EXPECT_GT(m.y, std::max(a.y, b.y)) << c.nom;
        }
        cotes.push_back({GetSignesPortee(staff, &n)[i].kind, dessus ? 1 : 0});
      }
    }
    std::sort(cotes.begin(), cotes.end());
    EXPECT_EQ(cotes, c.dessus) << c.nom;
  }
}

// A slur the file places stands on that side whatever the stems: it bulges
// that way and both its ends stand off their heads on that side. A slur
// leaving a chord leaves it from the chord's outer head on its side, never
// from the middle of the chord.
TEST(MusicXMLSlurs, PlacedSlursAndChordSlursStandOutsideTheirHeads) {
  const struct {
    const char* nom;
    std::string mesure;
    bool dessus;
    int tetes;  // heads of the start chord: the measure's first notes
  } cas[] = {
      {"placed above over stems up",
       Note("E4", 1, nullptr, "start", false, "above") + Note("F4", 1, nullptr, nullptr) +
           Note("G4", 1, nullptr, "stop") + Note("E4", 1, nullptr, nullptr),
       true, 1},
      {"placed below over stems down",
       Note("C5", 1, nullptr, "start", false, "below") + Note("D5", 1, nullptr, nullptr) +
           Note("E5", 1, nullptr, "stop") + Note("C5", 1, nullptr, nullptr),
       false, 1},
      {"from a chord, stems up",
       Note("E4", 1, "up", "start") + Note("G4", 1, "up", nullptr, true) + Note("C5", 1, "up", nullptr, true) +
           Note("F4", 1, "up", "stop") + Note("G4", 1, "up", nullptr) + Note("E4", 1, "up", nullptr),
       false, 3},
      {"from a chord, stems down",
       Note("C5", 1, "down", nullptr) + Note("E5", 1, "down", "start", true) + Note("G5", 1, "down", nullptr, true) +
           Note("F5", 1, "down", "stop") + Note("G5", 1, "down", nullptr) + Note("E5", 1, "down", nullptr),
       true, 3},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    Doc doc = Charge(c.mesure);
    ASSERT_TRUE(doc);
    Portee** staff = GetPorteeIndex(doc->partitionCourante, 0);
    int32_t n = 0;
    ASSERT_TRUE(GetSignesPortee(staff, &n));
    int32_t haut = INT32_MAX, bas = INT32_MIN;
    for (int32_t i = 0; i < c.tetes && i < n; i++) {
      haut = std::min<int32_t>(haut, CvtIndexNoteEnPosRubanLin(staff, i));
      bas = std::max<int32_t>(bas, CvtIndexNoteEnPosRubanLin(staff, i));
    }
    int32_t coules = 0;
    for (int32_t i = 0; i < n; i++) {
      DataLiaison d{};
      if (!GetDataLiaisonNote(staff, i, &d) || !d.idSource) continue;
      BigPt a, m, b;
      ASSERT_EQ(CalculeCoordonneesLiaison(false, staff, i, false, kEffetDeLaNote, &a, &m, &b, nullptr, false, nullptr,
                                          nullptr),
                1);
      coules++;
      if (c.dessus) {
        EXPECT_LT(m.y, std::min(a.y, b.y)) << "bulges up";
        EXPECT_LT(a.y, haut) << "starts over the top head";
      } else {
        EXPECT_GT(m.y, std::max(a.y, b.y)) << "bulges down";
        EXPECT_GT(a.y, bas) << "starts under the bottom head";
      }
    }
    EXPECT_EQ(coules, 1);
  }
}

// A note's marks in ribbon units: code, point and area, with the note's y.
struct MarkVue {
  uint8_t code;
  BigRect aire;
  int32_t yNote;
};
std::vector<MarkVue> MarksVues(Portee** staff, int32_t i) {
  std::vector<MarkVue> v;
  int32_t n = 0;
  const Signe* s = GetSignesPortee(staff, &n);
  const ParamEffet* e = s && i < n ? GetParamEffetIndexNote(staff, i) : nullptr;
  if (!e || !e->marks) return v;
  const Signe note = s[i];
  const int32_t y0 = CvtIndexNoteEnPosRubanLin(staff, i);
  for (int32_t k = 0; k < GetNbMarks(e->marks); k++) {
    const Mark m = reinterpret_cast<const Mark*>(*e->marks)[k];
    int32_t x = CvtIndexNoteEnPixelRuban(staff, i), y = y0;
    CalculePosEffetPorteeStandard(false, staff, &note, i, &m, &x, &y);
    BigRect a{};
    CalculeAireExacteMarkRuban(staff, &m, x, y, &a, GetParamEffetIndexNote(staff, i));
    v.push_back(MarkVue{m.code, a, y0});
  }
  return v;
}

// A measure loaded, its first staff, its signs counted, with the layout
// settings the marks are placed under held as long as it lives.
struct PorteeChargee {
  Doc doc;
  Partition** score = nullptr;
  Portee** staff = nullptr;
  std::optional<ReglagesCalculCoules> reglages;
  int32_t n = 0;
  const Signe* signes = nullptr;
  float il = 0;                         // the staff space
  int32_t ligneHaut = 0, ligneBas = 0;  // the top and bottom lines
  explicit PorteeChargee(const std::string& measure) : doc(Charge(measure)) {
    if (!doc) return;
    score = doc->partitionCourante;
    staff = GetPorteeIndex(score, 0);
    if (!staff) return;
    reglages.emplace(score, nullptr);
    signes = GetSignesPortee(staff, &n);
    il = (*staff)->interligneRuban;
    ligneBas = (*staff)->aireRuban.top + (*staff)->decalageLigneBasRuban;
    ligneHaut = ligneBas - int32_t(4 * il);
  }
  ::testing::AssertionResult Prete() const {
    if (!doc) return ::testing::AssertionFailure() << "the file did not load";
    if (!staff) return ::testing::AssertionFailure() << "no first staff";
    if (!signes) return ::testing::AssertionFailure() << "the staff has no signs";
    return ::testing::AssertionSuccess();
  }
};

// Fermatas, trills and accents stand clear of their heads: a fermata and a
// trill above the staff, an accent at the head with a gap; an arpeggio on
// every note of a chord is one line, left of the heads and as long as the
// chord is tall.
TEST(MusicXMLMarks, MarksStandClearOfTheirNotes) {
  const std::string notes =
      "<note><pitch><step>C</step><octave>5</octave></pitch><duration>1</duration><type>quarter</type>"
      "<notations><fermata/></notations></note>"
      "<note><pitch><step>C</step><octave>5</octave></pitch><duration>1</duration><type>quarter</type>"
      "<notations><articulations><accent/></articulations></notations></note>"
      "<note><pitch><step>A</step><octave>4</octave></pitch><duration>1</duration><type>quarter</type>"
      "<notations><ornaments><trill-mark/></ornaments><articulations><accent/></articulations></notations></note>"
      "<note><pitch><step>C</step><octave>5</octave></pitch><duration>1</duration><type>quarter</type>"
      "<notations><arpeggiate/></notations></note>"
      "<note><chord/><pitch><step>E</step><octave>5</octave></pitch><duration>1</duration><type>quarter</type>"
      "<notations><arpeggiate/></notations></note>"
      "<note><chord/><pitch><step>G</step><octave>5</octave></pitch><duration>1</duration><type>quarter</type>"
      "<notations><arpeggiate/></notations></note>";
  const PorteeChargee lu(notes);
  ASSERT_TRUE(lu.Prete());
  Partition** score = lu.score;
  Portee** staff = lu.staff;
  const int32_t n = lu.n;
  const float il = lu.il;
  int arpeges = 0;
  for (int32_t i = 0; i < n; i++)
    for (const MarkVue& m : MarksVues(staff, i)) {
      SCOPED_TRACE(int(m.code));
      const int32_t teteHaut = m.yNote - int32_t(il / 2), teteBas = m.yNote + int32_t(il / 2);
      switch (m.code) {
        case 49:
        case 31:
          EXPECT_LE(m.aire.bottom, lu.ligneHaut);
          EXPECT_LT(m.aire.bottom, teteHaut);
          break;
        case 94:  // above the stem-down C5 or below the stem-up A4, a gap from the head
          EXPECT_TRUE(m.aire.bottom <= teteHaut - int32_t(il / 8) || m.aire.top >= teteBas + int32_t(il / 8))
              << m.aire.top << " " << m.aire.bottom << " head " << m.yNote;
          break;
        case 98: {
          arpeges++;
          EXPECT_LT(m.aire.right, CvtIndexNoteEnPixelRuban(staff, i));
          const ParamEffet* e = GetParamEffetIndexNote(staff, i);
          const float pas = float(ZoomRuban(score, 68)) * float((*staff)->aspect.tailleUnite) / 720.0f;
          // G5 down to C5: two spaces of heads and half a head beyond each.
          EXPECT_GE(float(e->mot4) * pas, 3.0f * il);
          EXPECT_LE(float(e->mot4) * pas, 4.5f * il);
          break;
        }
        default: break;
      }
    }
  EXPECT_EQ(arpeges, 1);
}

// Fingerings stand clear of their heads, on a line or in a space, above or
// below; a fingering given with a string number keeps both, apart.
TEST(MusicXMLMarks, FingeringsClearTheirHeadsAndStandBesideAStringNumber) {
  const auto doigte = [](const char* pas, int octave, const std::string& technique) {
    return std::string("<note><pitch><step>") + pas + "</step><octave>" + std::to_string(octave) +
           "</octave></pitch><duration>1</duration><type>quarter</type><notations><technical>" + technique +
           "</technical></notations></note>";
  };
  const PorteeChargee lu(doigte("C", 5, "<fingering>3</fingering>") + doigte("A", 4, "<fingering>1</fingering>") +
                         doigte("E", 4, "<fingering>2</fingering><string>2</string>") +
                         doigte("F", 4, "<string>3</string><fingering>4</fingering>"));
  ASSERT_TRUE(lu.Prete());
  const float il = lu.il;
  int doigtes = 0, cordes = 0;
  for (int32_t i = 0; i < lu.n; i++) {
    const std::vector<MarkVue> marks = MarksVues(lu.staff, i);
    for (const MarkVue& m : marks) {
      SCOPED_TRACE(int(m.code));
      const int32_t teteHaut = m.yNote - int32_t(il / 2), teteBas = m.yNote + int32_t(il / 2);
      if (m.code >= kMarkDoigte0 && m.code <= kMarkDoigte0 + 5) {
        doigtes++;
        EXPECT_TRUE(m.aire.bottom <= teteHaut || m.aire.top >= teteBas)
            << m.aire.top << " " << m.aire.bottom << " head " << m.yNote;
      } else if (m.code >= 87 && m.code <= 93) {
        cordes++;
      }
      for (const MarkVue& autre : marks)
        if (&autre != &m) {
          const bool apart = autre.aire.bottom <= m.aire.top || autre.aire.top >= m.aire.bottom ||
                             autre.aire.right <= m.aire.left || autre.aire.left >= m.aire.right;
          EXPECT_TRUE(apart) << int(autre.code) << " over " << int(m.code);
        }
    }
  }
  EXPECT_EQ(doigtes, 4);
  EXPECT_EQ(cordes, 2);
}

// A circled string number over a stem up stands clear of the stem's tip,
// whatever the note's height, alone or under a fingering. Before, the circle,
// centred just over the tip, hung on the stem.
TEST(MusicXMLMarks, AStringNumberOverAStemStandsClearOfItsTip) {
  const auto corde = [](const char* pas, const std::string& technique) {
    return std::string("<note><pitch><step>") + pas[0] + "</step><octave>" + pas[1] +
           "</octave></pitch><duration>1</duration><type>quarter</type><stem>up</stem><notations><technical>" +
           technique + "</technical></notations></note>";
  };
  const PorteeChargee lu(corde("G4", "<string>3</string>") + corde("B4", "<string>2</string>") +
                         corde("D5", "<string>2</string><fingering>3</fingering>"));
  ASSERT_TRUE(lu.Prete());
  int cordes = 0;
  for (int32_t i = 0; i < lu.n; i++) {
    SCOPED_TRACE(i);
    int32_t n = 0;
    const Signe note = GetSignesPortee(lu.staff, &n)[i];
    ASSERT_FALSE(note.flags & kSigneQueueEnBas);
    const int32_t pointe = CvtIndexNoteEnPosRubanLin(lu.staff, i) - GetTailleRubanTigeNote(lu.staff, &note, i);
    for (const MarkVue& m : MarksVues(lu.staff, i))
      if (m.code >= 87 && m.code <= 93) {
        cordes++;
        EXPECT_LT(m.aire.bottom, pointe) << "the circle on the stem";
      }
  }
  EXPECT_EQ(cordes, 3);
}

// A square fermata is its own mark, above the staff (or below, inverted),
// clear of the note; a chord's non-arpeggiate bracket is one mark left of its
// heads, as long as the chord is tall.
// Several marks over one note stand one above the other, none on another:
// a fermata over a trill over a high note's staccato and accent (stem down),
// a turn with an inverted fermata under a low note. Before, the marks placed
// over or under the staff all took the same place.
TEST(MusicXMLMarks, MarksOfOneNoteStandOneBeyondTheOther) {
  const std::string notes =
      "<note><pitch><step>A</step><octave>5</octave></pitch><duration>2</duration><type>half</type>"
      "<notations><ornaments><trill-mark/></ornaments><fermata/><articulations><staccato/><accent/></articulations>"
      "</notations></note>"
      "<note><pitch><step>C</step><octave>4</octave></pitch><duration>2</duration><type>half</type>"
      "<notations><ornaments><turn placement=\"below\"/></ornaments><fermata type=\"inverted\"/></notations></note>";
  const PorteeChargee lu(notes);
  ASSERT_TRUE(lu.Prete());
  Portee** staff = lu.staff;
  const int32_t n = lu.n;
  int vues = 0;
  for (int32_t i = 0; i < n; i++) {
    const std::vector<MarkVue> v = MarksVues(staff, i);
    vues += int(v.size());
    for (size_t a = 0; a < v.size(); a++)
      for (size_t b = a + 1; b < v.size(); b++) {
        SCOPED_TRACE(std::to_string(v[a].code) + " / " + std::to_string(v[b].code));
        const BigRect &p = v[a].aire, &q = v[b].aire;
        // Areas hold a little air round the ink: an eighth of a space may meet.
        const int32_t air = int32_t((*staff)->interligneRuban / 8.0f);
        const bool separees =
            p.bottom <= q.top + air || q.bottom <= p.top + air || p.right <= q.left || q.right <= p.left;
        EXPECT_TRUE(separees) << p.top << ".." << p.bottom << " and " << q.top << ".." << q.bottom;
      }
  }
  EXPECT_EQ(vues, 6);
}

TEST(MusicXMLMarks, SquareFermatasAndNonArpeggiateBrackets) {
  auto note = [](const char* pas, const char* notations, bool accord = false) {
    return std::string("<note>") + (accord ? "<chord/>" : "") + "<pitch><step>" + pas[0] + "</step><octave>" + pas[1] +
           "</octave></pitch><duration>1</duration><type>quarter</type><notations>" + notations + "</notations></note>";
  };
  const std::string notes = note("C5", "<fermata>square</fermata>") +
                            note("C5", "<fermata type=\"inverted\">square</fermata>") +
                            note("C5", "<non-arpeggiate type=\"bottom\"/>") + note("E5", "", true) +
                            note("G5", "<non-arpeggiate type=\"top\"/>", true);
  const PorteeChargee lu(notes);
  ASSERT_TRUE(lu.Prete());
  Partition** score = lu.score;
  Portee** staff = lu.staff;
  const int32_t n = lu.n;
  const float il = lu.il;
  std::vector<int> codes;
  for (int32_t i = 0; i < n; i++)
    for (const MarkVue& m : MarksVues(staff, i)) {
      SCOPED_TRACE(int(m.code));
      codes.push_back(m.code);
      if (m.code == kMarkPointOrgueCarre) {
        EXPECT_LE(m.aire.bottom, std::min(lu.ligneHaut, m.yNote - int32_t(il / 2)));
      }
      if (m.code == kMarkPointOrgueCarreInverse) {
        EXPECT_GE(m.aire.top, lu.ligneBas);
      }
      if (m.code == kMarkNonArpege) {
        EXPECT_LT(m.aire.right, CvtIndexNoteEnPixelRuban(staff, i));
        const float pas = float(ZoomRuban(score, 68)) * float((*staff)->aspect.tailleUnite) / 720.0f;
        EXPECT_GE(float(GetParamEffetIndexNote(staff, i)->mot4) * pas, 3.0f * il);
      }
    }
  EXPECT_EQ(codes, (std::vector<int>{kMarkPointOrgueCarre, kMarkPointOrgueCarreInverse, kMarkNonArpege}));
}

// Jazz inflections at the head: a scoop rises into it from below and a plop
// falls into it from above, left of it; a doit rises out of it and a falloff
// drops out of it, right of it. A spiccato is written as a staccatissimo.
TEST(MusicXMLMarks, JazzInflectionsAtTheHeadAndSpiccato) {
  struct Cas {
    const char* element;
    int code;
    bool gauche, dessous;
  } cas[] = {
      {"scoop", kMarkScoop, true, true},
      {"plop", kMarkPlop, true, false},
      {"doit", kMarkDoit, false, false},
      {"falloff", kMarkChute, false, true},
  };
  std::string notes;
  for (const Cas& c : cas)
    notes += std::string(
                 "<note><pitch><step>B</step><octave>4</octave></pitch><duration>1</duration><type>quarter</type>"
                 "<notations><articulations><") +
             c.element + "/></articulations></notations></note>";
  Doc doc = Charge(notes +
                   "<note><pitch><step>B</step><octave>4</octave></pitch><duration>1</duration>"
                   "<type>quarter</type><notations><articulations><spiccato/></articulations></notations></note>");
  ASSERT_TRUE(doc);
  Portee** staff = GetPorteeIndex(doc->partitionCourante, 0);
  ASSERT_NE(staff, nullptr);
  ReglagesCalculCoules reglages(doc->partitionCourante, nullptr);
  const float il = (*staff)->interligneRuban;
  for (int32_t i = 0; i < 4; i++) {
    const Cas& c = cas[i];
    SCOPED_TRACE(c.element);
    const std::vector<MarkVue> m = MarksVues(staff, i);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].code, c.code);
    const int32_t tete = CvtIndexNoteEnPixelRuban(staff, i), largeur = (*staff)->largeurNoteRuban;
    // Beside the head, on its side, reaching within a space of it.
    if (c.gauche) {
      EXPECT_LE(m[0].aire.right, tete);
      EXPECT_GE(float(m[0].aire.right), float(tete) - il);
    } else {
      EXPECT_GE(m[0].aire.left, tete + largeur);
      EXPECT_LE(float(m[0].aire.left), float(tete + largeur) + il);
    }
    // Its far end a space or more below or above the head.
    if (c.dessous) EXPECT_GE(float(m[0].aire.bottom), float(m[0].yNote) + il);
    else EXPECT_LE(float(m[0].aire.top), float(m[0].yNote) - il);
  }
  const std::vector<MarkVue> spiccato = MarksVues(staff, 4);
  ASSERT_EQ(spiccato.size(), 1u);
  EXPECT_EQ(spiccato[0].code, 101);
}

// An ornament over a beamed note clears the beam, not only the note's own
// stem: over the B of a G5-B4 pair (stems up, the beam held up by the G's
// stem) the turn stands above the G's stem tip.
TEST(MusicXMLMarks, AnOrnamentOverABeamedNoteClearsTheBeam) {
  auto croche = [](const char* pas, const char* beam) {
    return std::string("<note><pitch><step>") + pas[0] + "</step><octave>" + pas[1] +
           "</octave></pitch><duration>1</duration><type>eighth</type><stem>up</stem><beam number=\"1\">" + beam +
           "</beam><notations><ornaments><turn/></ornaments></notations></note>";
  };
  Doc doc = Charge("<attributes><divisions>2</divisions></attributes>" + croche("G5", "begin") + croche("B4", "end"));
  ASSERT_TRUE(doc);
  Portee** staff = GetPorteeIndex(doc->partitionCourante, 0);
  ASSERT_NE(staff, nullptr);
  ReglagesCalculCoules reglages(doc->partitionCourante, nullptr);
  int32_t n = 0;
  ASSERT_GE(GetSignesPortee(staff, &n) ? n : 0, 2);
  const Signe sol = GetSignesPortee(staff, &n)[0];
  ASSERT_FALSE(sol.flags & kSigneQueueEnBas);
  const int32_t pointe = CvtIndexNoteEnPosRubanLin(staff, 0) - GetTailleRubanTigeNote(staff, &sol, 0);
  const std::vector<MarkVue> si = MarksVues(staff, 1);
  ASSERT_EQ(si.size(), 1u);
  EXPECT_LT(si[0].aire.bottom, pointe);
}

// A mark or word stands clear of the ink under its whole width, not only of
// its own note: under the first of four sixteenths it clears the low heads
// and ledger lines of the next; over rising eighths, the beam where it rises
// under it. Before, each was measured against its own note: the dynamic and
// the words ran into the next heads, the tempo mark stood on the beam.
TEST(MusicXMLMarks, MarksClearTheNotesUnderTheirWholeWidth) {
  const auto note = [](const char* pas, const char* type, const char* beam) {
    return std::string("<note><pitch><step>") + pas[0] + "</step><octave>" + pas[1] +
           "</octave></pitch><duration>1</duration><type>" + type + "</type><stem>up</stem><beam number=\"1\">" + beam +
           "</beam></note>";
  };
  const auto direction = [](const char* placement, const std::string& type, const std::string& plus = "") {
    return std::string("<direction placement=\"") + placement + "\"><direction-type>" + type + "</direction-type>" +
           plus + "</direction>";
  };
  const std::string descente = note("G4", "16th", "begin") + note("A3", "16th", "continue") +
                               note("A3", "16th", "continue") + note("A3", "16th", "end");
  const std::string montee = note("C4", "eighth", "begin") + note("B4", "eighth", "continue") +
                             note("A5", "eighth", "continue") + note("G6", "eighth", "end");
  const std::string metronome = "<metronome><beat-unit>quarter</beat-unit><per-minute>120</per-minute></metronome>";
  const struct {
    const char* nom;
    std::string mesure;
    bool dessous;
  } cas[] = {
      {"a dynamic under a run going low", direction("below", "<dynamics><fp/></dynamics>") + descente, true},
      {"words under a run going low", direction("below", "<words>dolce</words>") + descente, true},
      {"a tempo mark over rising eighths", direction("above", metronome, "<sound tempo=\"120\"/>") + montee, false},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    const PorteeChargee lu("<attributes><divisions>4</divisions></attributes>" + c.mesure);
    ASSERT_TRUE(lu.Prete());
    ASSERT_GE(lu.n, 4);
    Portee** staff = lu.staff;
    // The mark's top and bottom as drawn, in eighths of a space under the
    // bottom line.
    int32_t haut = 0, bas = 0, n = 0;
    if (const Texte* t = GetTextesPortee(staff, &n); t && n == 1) {
      haut = t[0].haut;
      bas = t[0].bas;
    } else {
      const Dynamique* d = GetDynamiquesPortee(staff, &n);
      ASSERT_TRUE(d && n == 1);
      EtendueVerticaleDynamique(staff, d, &haut, &bas);
    }
    const float y0 = float(lu.ligneBas), pas = lu.il / 8.0f;
    // The second note, in piano-roll pixels: its head (with its ledger line)
    // and its stem's tip on the beam.
    const float tete = float(CvtIndexNoteEnPosRubanLin(staff, 1));
    if (c.dessous) {
      EXPECT_GE(y0 + float(haut) * pas, tete + lu.il / 2.0f) << "on the second head";
    } else {
      const float pointe = tete - float(GetTailleAfficheeTigeNote(staff, 1));
      EXPECT_LE(y0 + float(bas) * pas, pointe) << "on the beam";
    }
  }
}

// A rehearsal mark over a tempo mark stays half a space above it when the
// tempo mark, wider, rises over a note further on. Before, the tempo
// mark rose onto the rehearsal mark's frame.
TEST(MusicXMLMarks, ARehearsalMarkStaysAboveATempoMarkThatRises) {
  const auto noire = [](const char* pas) {
    return std::string("<note><pitch><step>") + pas[0] + "</step><octave>" + pas[1] +
           "</octave></pitch><duration>1</duration><type>quarter</type></note>";
  };
  const PorteeChargee lu(
      "<direction placement=\"above\"><direction-type><words font-weight=\"bold\" "
      "font-size=\"12\">Presto</words></direction-type>"
      "<direction-type><metronome><beat-unit>quarter</beat-unit><per-minute>132</per-minute></metronome>"
      "</direction-type><sound tempo=\"132\"/></direction><direction placement=\"above\"><direction-type>"
      "<rehearsal>A</rehearsal></direction-type></direction>" +
      noire("C5") + noire("D5") + noire("E5") + noire("F5"));
  ASSERT_TRUE(lu.Prete());
  int32_t nt = 0, nd = 0;
  const Texte* t = GetTextesPortee(lu.staff, &nt);
  const Dynamique* d = GetDynamiquesPortee(lu.staff, &nd);
  ASSERT_TRUE(t && d && nt == 1 && nd == 1);
  EXPECT_LE(t[0].bas, d[0].haut - 4) << t[0].haut << " " << t[0].bas << " " << d[0].haut << " " << d[0].bas;
}

// A bracket keeps the hooks the file gives each end: none at the start and
// one down at the stop is a one-hook bracket, hooks at both ends a two-hook
// one, none at either a plain line.
TEST(MusicXMLMarks, BracketsKeepTheHooksOfEachEnd) {
  struct Cas {
    const char *debut, *fin, *trait;
    int16_t style;
  } cas[] = {
      {"none", "down", "solid", kStyleCrochetFin},     {"down", "none", "solid", kStyleCrochetDebut},
      {"down", "down", "solid", kStyleLiaisonCrochet}, {"none", "up", "dashed", kStyleCrochetPointilleFin},
      {"none", "none", "solid", kStyleLiaisonDroite},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(std::string(c.debut) + "/" + c.fin + " " + c.trait);
    auto direction = [](const std::string& type) {
      return "<direction placement=\"above\"><direction-type>" + type + "</direction-type></direction>";
    };
    const std::string note = "<note><pitch><step>C</step><octave>5</octave></pitch><duration>1</duration></note>";
    Doc doc = Charge(direction(std::string("<bracket type=\"start\" number=\"1\" line-end=\"") + c.debut +
                               "\" line-type=\"" + c.trait + "\"/>") +
                     note + note +
                     direction(std::string("<bracket type=\"stop\" number=\"1\" line-end=\"") + c.fin + "\"/>") + note);
    ASSERT_TRUE(doc);
    Portee** staff = GetPorteeIndex(doc->partitionCourante, 0);
    ASSERT_NE(staff, nullptr);
    const ParamEffet* e = GetParamEffetIndexNote(staff, 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(GetChampFormeLiaison(&e->liaison, kFormeLiaisonStyle, 4), c.style);
  }
}

// Lines the file draws between notes: a glissando (wavy) and a slide
// (straight) from head to head; a bracket with its hooks down and a dashed
// line above the staff, clear of the notes they span; a trill's wavy line
// runs on to its last note.
TEST(MusicXMLMarks, BracketsGlissandiSlidesAndTrillLines) {
  auto note = [](const char* pitch, const std::string& notations) {
    return std::string("<note><pitch><step>") + pitch[0] + "</step><octave>" + pitch[1] +
           "</octave></pitch><duration>1</duration><type>quarter</type>" +
           (notations.empty() ? "" : "<notations>" + notations + "</notations>") + "</note>";
  };
  auto direction = [](const std::string& type) {
    return "<direction placement=\"above\"><direction-type>" + type + "</direction-type></direction>";
  };
  const std::string mesure =
      direction("<bracket type=\"start\" number=\"1\" line-end=\"down\" line-type=\"solid\"/>") +
      note("B4", "<glissando type=\"start\" line-type=\"wavy\"/>") +
      note("F5", "<glissando type=\"stop\" line-type=\"wavy\"/>") + note("G4", "<slide type=\"start\"/>") +
      direction("<bracket type=\"stop\" number=\"1\" line-end=\"down\"/>") + note("C4", "<slide type=\"stop\"/>") +
      "</measure><measure number=\"2\">" + direction("<dashes type=\"start\" number=\"1\"/>") +
      note("B4", "<ornaments><trill-mark/><wavy-line type=\"start\" number=\"1\"/></ornaments>") + note("B4", "") +
      direction("<dashes type=\"stop\" number=\"1\"/>") +
      note("B4", "<ornaments><wavy-line type=\"stop\" number=\"1\"/></ornaments>") + note("B4", "");
  const PorteeChargee lu(mesure);
  ASSERT_TRUE(lu.Prete());
  Portee** staff = lu.staff;
  int32_t n = lu.n;
  std::vector<int32_t> styles;
  const float il = lu.il;
  const int32_t ligneHaut = lu.ligneHaut;
  int32_t plusHaute = INT32_MAX;
  for (int32_t i = 0; i < n; i++) {
    const Signe* s = GetSignesPortee(staff, &n);
    if (s[i].kind >= 0) plusHaute = std::min<int32_t>(plusHaute, CvtIndexNoteEnPosRubanLin(staff, i));
  }
  for (int32_t i = 0; i < n; i++) {
    DataLiaison d{};
    if (!GetDataLiaisonNote(staff, i, &d) || !d.idSource) continue;
    const int32_t style = GetChampFormeLiaison(&d, kFormeLiaisonStyle, 4);
    styles.push_back(style);
    BigPt a, c, b;
    ASSERT_EQ(
        CalculeCoordonneesLiaison(false, staff, i, false, kEffetDeLaNote, &a, &c, &b, nullptr, false, nullptr, nullptr),
        1);
    const int32_t j = LocIdLiaisonDest(staff, d.idSource, staff, kLiaisonCoule);
    if (style == kStyleLiaisonOnde || style == kStyleLiaisonDroite) {
      // From right of the first head to left of the second, level with them.
      EXPECT_GT(a.x, CvtIndexNoteEnPixelRuban(staff, i)) << style;
      EXPECT_LT(b.x, CvtIndexNoteEnPixelRuban(staff, j)) << style;
      EXPECT_EQ(a.y, CvtIndexNoteEnPosRubanLin(staff, i)) << style;
      EXPECT_EQ(b.y, CvtIndexNoteEnPosRubanLin(staff, j)) << style;
    } else {
      // The line (the control point's height) above the staff and the notes.
      EXPECT_LT(c.y, ligneHaut) << style;
      EXPECT_LT(c.y, plusHaute - int32_t(il)) << style;
      if (style == kStyleLiaisonCrochet) {
        EXPECT_GT(a.y, c.y);  // the hooks hang down from the line
        EXPECT_EQ(a.y, b.y);
      }
    }
  }
  std::sort(styles.begin(), styles.end());
  // The dashed line has no hooks.
  EXPECT_EQ(styles,
            (std::vector<int32_t>{kStyleLiaisonCrochet, kStyleLiaisonOnde, kStyleLiaisonDroite, kStylePointilleDroit}));
  // The trill's wavy line ends where the note after its stop note begins.
  int32_t trille = -1;
  for (int32_t i = 0; i < n && trille < 0; i++)
    if (const ParamEffet* e = GetParamEffetIndexNote(staff, i))
      if (e->marks && GetNbMarks(e->marks) && reinterpret_cast<const Mark*>(*e->marks)[0].code == 31) trille = i;
  ASSERT_GE(trille, 0);
  EXPECT_EQ(GetParamEffetIndexNote(staff, trille)->finTrille, CvtIndexNoteEnTemps(staff, trille) + 3 * 40320);
}

// A wavy line without a trill sign is drawn on its own, level, over the
// notes it spans and clear of the staff: over one note it runs to the sign
// after it (here a rest) and stops short of it; over several notes, from the
// first to the last. No trill sign is added.
TEST(MusicXMLMarks, WavyLinesWithoutATrillSignAreDrawnOverTheirNotes) {
  auto note = [](const std::string& ornements) {
    return "<note><pitch><step>B</step><octave>4</octave></pitch><duration>1</duration><type>quarter</type>" +
           (ornements.empty() ? "" : "<notations><ornaments>" + ornements + "</ornaments></notations>") + "</note>";
  };
  const std::string mesure =
      note("<wavy-line type=\"start\" number=\"1\"/><wavy-line type=\"stop\" number=\"1\"/>") +
      "<note><rest/><duration>3</duration><type>half</type><dot/></note></measure><measure number=\"2\">" +
      note("<wavy-line type=\"start\" number=\"1\"/>") + note("") + note("<wavy-line type=\"stop\" number=\"1\"/>") +
      note("");
  Doc doc = Charge(mesure);
  ASSERT_TRUE(doc);
  Portee** staff = GetPorteeIndex(doc->partitionCourante, 0);
  ASSERT_NE(staff, nullptr);
  int32_t n = 0;
  ASSERT_NE(GetSignesPortee(staff, &n), nullptr);
  const float il = (*staff)->interligneRuban;
  const int32_t ligneHaut = (*staff)->aireRuban.top + (*staff)->decalageLigneBasRuban - int32_t(4 * il);
  struct Ligne {
    int32_t debut, fin, x;  // start and end records, end x
  };
  std::vector<Ligne> lignes;
  for (int32_t i = 0; i < n; i++) {
    if (const ParamEffet* e = GetParamEffetIndexNote(staff, i)) {
      EXPECT_TRUE(!e->marks || !GetNbMarks(e->marks)) << i;
    }
    DataLiaison d{};
    if (!GetDataLiaisonNote(staff, i, &d) || !d.idSource) continue;
    EXPECT_EQ(GetChampFormeLiaison(&d, kFormeLiaisonStyle, 4), kStyleLiaisonOndes);
    BigPt a, c, b;
    ASSERT_EQ(
        CalculeCoordonneesLiaison(false, staff, i, false, kEffetDeLaNote, &a, &c, &b, nullptr, false, nullptr, nullptr),
        1);
    const int32_t j = LocIdLiaisonDest(staff, d.idSource, staff, kLiaisonCoule);
    lignes.push_back({i, j, b.x});
    EXPECT_NEAR(a.y, b.y, 1);
    EXPECT_LT(a.y, ligneHaut);
    EXPECT_LT(a.x, b.x);
  }
  ASSERT_EQ(lignes.size(), 2u);
  const Signe* s = GetSignesPortee(staff, &n);
  // Over one note: to the rest after it, short of it.
  EXPECT_LT(s[lignes[0].fin].kind, 0);
  EXPECT_EQ(lignes[0].fin, lignes[0].debut + 1);
  EXPECT_LT(lignes[0].x, CvtIndexNoteEnPixelRuban(staff, lignes[0].fin));
  // Over three notes: from the first to just past the third's head.
  EXPECT_EQ(CvtIndexNoteEnTemps(staff, lignes[1].fin) - CvtIndexNoteEnTemps(staff, lignes[1].debut), 2 * 40320);
  EXPECT_LE(lignes[1].x, CvtIndexNoteEnPixelRuban(staff, lignes[1].fin) + int32_t(2 * il));
}

// A wavy line the file places below stands under the staff, clear of its
// notes; a dashed or dotted glissando keeps its broken line.
TEST(MusicXMLMarks, WavyLinesBelowAndBrokenGlissandiKeepTheFilesForm) {
  auto note = [](const char* pitch, const std::string& notations) {
    return std::string("<note><pitch><step>") + pitch[0] + "</step><octave>" + pitch[1] +
           "</octave></pitch><duration>1</duration><type>quarter</type>" +
           (notations.empty() ? "" : "<notations>" + notations + "</notations>") + "</note>";
  };
  const std::string mesure =
      note("C5", "<ornaments><wavy-line placement=\"below\" type=\"start\"/></ornaments>") + note("C5", "") +
      note("C5", "<ornaments><wavy-line placement=\"below\" type=\"stop\"/></ornaments>") + note("C5", "") +
      "</measure><measure number=\"2\">" + note("C5", "<glissando line-type=\"dashed\" type=\"start\"/>") +
      note("G4", "<glissando line-type=\"dashed\" type=\"stop\"/>") +
      note("C5", "<glissando line-type=\"dotted\" type=\"start\"/>") +
      note("G4", "<glissando line-type=\"dotted\" type=\"stop\"/>");
  Doc doc = Charge(mesure);
  ASSERT_TRUE(doc);
  Portee** staff = GetPorteeIndex(doc->partitionCourante, 0);
  ASSERT_NE(staff, nullptr);
  int32_t n = 0;
  ASSERT_NE(GetSignesPortee(staff, &n), nullptr);
  const int32_t ligneBas = (*staff)->aireRuban.top + (*staff)->decalageLigneBasRuban;
  std::vector<int32_t> styles;
  for (int32_t i = 0; i < n; i++) {
    DataLiaison d{};
    if (!GetDataLiaisonNote(staff, i, &d) || !d.idSource) continue;
    const int32_t style = GetChampFormeLiaison(&d, kFormeLiaisonStyle, 4);
    styles.push_back(style);
    if (style != kStyleLiaisonOndes) continue;
    BigPt a, c, b;
    ASSERT_EQ(
        CalculeCoordonneesLiaison(false, staff, i, false, kEffetDeLaNote, &a, &c, &b, nullptr, false, nullptr, nullptr),
        1);
    // Under the bottom line, not over the staff.
    EXPECT_GT(a.y, ligneBas);
    EXPECT_GT(b.y, ligneBas);
  }
  std::sort(styles.begin(), styles.end());
  EXPECT_EQ(styles, (std::vector<int32_t>{kStyleLiaisonPoints, kStyleLiaisonTirets, kStyleLiaisonOndes}));
}

}  // namespace

// Words, a tempo mark and a dynamic over a staff stand clear above the slur
// that runs over the staff where they stand, as the file's default heights
// would put them on it: the slur's curve (through its three points) stays
// under their bottom all across them.
TEST(MusicXMLSlurs, WordsOverTheStaffClearTheSlurUnderThem) {
  const std::string slur = Note("C5", 1, "down", "start") + Note("D5", 1, "down", nullptr);
  const std::string fin = Note("E5", 1, "down", nullptr) + Note("F5", 1, "down", "stop");
  const struct {
    const char* nom;
    std::string direction;
  } cas[] = {
      {"words",
       "<direction placement=\"above\"><direction-type><words default-y=\"5\">rit.</words>"
       "</direction-type></direction>"},
      {"a tempo mark",
       "<direction placement=\"above\"><direction-type><words default-y=\"5\">Lento</words>"
       "</direction-type><sound tempo=\"60\"/></direction>"},
      {"a dynamic",
       "<direction placement=\"above\"><direction-type><dynamics default-y=\"5\"><mf/></dynamics>"
       "</direction-type></direction>"},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    Doc doc = Charge(slur + c.direction + fin);
    ASSERT_TRUE(doc);
    Partition** score = doc->partitionCourante;
    Portee** staff = GetPorteeIndex(score, 0);
    ReglagesCalculCoules reglages(score, nullptr);
    BigPt a{}, m{}, b{};
    Portee** autre = nullptr;
    int32_t j = -1;
    ASSERT_NE(CalculeCoordonneesLiaison(false, staff, 0, false, kEffetDeLaNote, &a, &m, &b, nullptr, false, &autre, &j),
              0);
    ASSERT_LT(m.y, std::min(a.y, b.y)) << "the slur bulges up";
    const auto courbe = [&](float x) {
      const float l0 = (x - m.x) * (x - b.x) / float((a.x - m.x) * (a.x - b.x));
      const float l1 = (x - a.x) * (x - b.x) / float((m.x - a.x) * (m.x - b.x));
      const float l2 = (x - a.x) * (x - m.x) / float((b.x - a.x) * (b.x - m.x));
      return float(a.y) * l0 + float(m.y) * l1 + float(b.y) * l2;
    };
    const float il = (*staff)->interligneRuban;
    const float base = float((*staff)->aireRuban.top + (*staff)->decalageLigneBasRuban);
    BigRect r{};
    int32_t n = 0;
    if (GetTextesPortee(staff, &n) && n > 0) {
      CalculeAireTexteRuban(doc.get(), staff, 0, &r);
    } else {
      const Dynamique* d = GetDynamiquesPortee(staff, &n);
      ASSERT_TRUE(d && n == 1);
      ASSERT_NE(CalculeAireDynamiqueRuban(doc.get(), staff, 0, &r), 0);
      // The ink: from the mark's top, two spaces and a half high at most
      // (twelve-point words), within the mark.
      r.top = int32_t(base + float(d->haut) * il / 8.0f);
      r.bottom = std::min(r.top + int32_t(2.5f * il), int32_t(base + float(d->bas) * il / 8.0f));
    }
    ASSERT_GT(r.right, r.left);
    for (int32_t x = std::max(r.left, a.x); x <= std::min(r.right, b.x); x++)
      EXPECT_LE(float(r.bottom), courbe(float(x))) << "at x " << x;
  }
}

// A slur under the notes keeps off the words sung under them: the lyric row
// goes down below the slur's lowest point, whether the file places the slur
// below or the stems send it there. Before, the curve ran through the
// syllables.
TEST(MusicXMLSlurs, LyricsStandBelowTheSlursUnderTheNotes) {
  const auto chante = [](const char* pitch, const char* slur, const char* placement, const char* syllabe) {
    std::string n = Note(pitch, 1, "up", slur, false, placement);
    return n.insert(n.size() - 7,
                    std::string("<lyric number=\"1\"><syllabic>single</syllabic><text>") + syllabe + "</text></lyric>");
  };
  const struct {
    const char* nom;
    const char* placement;
  } cas[] = {{"placed below", "below"}, {"under stems up", nullptr}};
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    Doc doc = Charge(chante("E4", "start", c.placement, "Sous") + chante("D4", nullptr, nullptr, "les") +
                     chante("C4", nullptr, nullptr, "ponts") + chante("D4", "stop", nullptr, "de"));
    ASSERT_TRUE(doc);
    Partition** score = doc->partitionCourante;
    Portee** staff = GetPorteeIndex(score, 0);
    ReglagesCalculCoules reglages(score, nullptr);
    BigPt a{}, m{}, b{};
    ASSERT_NE(
        CalculeCoordonneesLiaison(false, staff, 0, false, kEffetDeLaNote, &a, &m, &b, nullptr, false, nullptr, nullptr),
        0);
    ASSERT_GT(m.y, std::max(a.y, b.y)) << "the slur bulges down";
    // Both in eighths of a space under the bottom line: the slur's lowest
    // point (the curve through its three points) and the lyric row's top.
    const Portee& p = **staff;
    const float il = p.interligneRuban;
    const float base = float(p.aireRuban.top + p.decalageLigneBasRuban);
    float creux = -1e30f;
    for (int32_t x = a.x; x <= b.x; x++) {
      const float fx = float(x);
      const float y = float(a.y) * (fx - m.x) * (fx - b.x) / float((a.x - m.x) * (a.x - b.x)) +
                      float(m.y) * (fx - a.x) * (fx - b.x) / float((m.x - a.x) * (m.x - b.x)) +
                      float(b.y) * (fx - a.x) * (fx - m.x) / float((b.x - a.x) * (b.x - m.x));
      creux = std::max(creux, (y - base) * 8.0f / il);
    }
    int32_t n = 0, haut = INT32_MAX;
    const Texte* t = GetTextesPortee(staff, &n);
    for (int32_t i = 0; i < n; i++)
      if (t[i].ligne == kLigneTexteParoles && !t[i].cache) haut = std::min(haut, t[i].haut);
    ASSERT_NE(haut, INT32_MAX);
    const float paroles = float(int32_t(p.hauteurBaseLigneTexte) + haut - p.decalageLigneBasBaseRuban) * 8.0f * 12.0f /
                          float(p.aspect.tailleUnite > 0 ? p.aspect.tailleUnite : 72);
    EXPECT_GT(paroles, creux) << "the syllables' top under the slur";
  }
}

// A slur from a note of the lower staff to one of the upper (a piano's hands)
// is a curve between its two notes: its ends at their heads' bar, a beat
// apart, and its middle off the line joining them. Before, such slurs were
// drawn as long straight lines across several bars. The file may write the
// upper staff first: the slur's stop is then read before its start, in the
// same voice or in the other hand's; the slur is there all the same (it was
// lost).
TEST(MusicXMLSlurs, ASlurFromOneStaffToTheOtherIsACurveBetweenItsNotes) {
  const auto note = [](const char* pas, int octave, int portee, const char* slur, int voix) {
    std::string n = std::string("<note><pitch><step>") + pas + "</step><octave>" + std::to_string(octave) +
                    "</octave></pitch><duration>2</duration><voice>" + std::to_string(voix) +
                    "</voice><type>half</type><staff>" + std::to_string(portee) + "</staff>";
    if (slur) n += std::string("<notations><slur number=\"1\" type=\"") + slur + "\"/></notations>";
    return n + "</note>";
  };
  const std::string deux =
      "<attributes><staves>2</staves><clef number=\"2\"><sign>F</sign><line>4</line></clef>"
      "</attributes>";
  const struct {
    const char* nom;
    bool hautDAbord;
    int voixBas;
  } kCas[] = {{"lower staff written first", false, 1},
              {"upper staff written first", true, 1},
              {"upper staff written first, the hands in their own voices", true, 5}};
  for (const auto& c : kCas) {
    SCOPED_TRACE(c.nom);
    const std::string mainGauche = note("C", 3, 2, "start", c.voixBas) + note("E", 3, 2, nullptr, c.voixBas);
    const std::string mainDroite = note("E", 5, 1, nullptr, 1) + note("G", 4, 1, "stop", 1);
    const std::string recul = "<backup><duration>4</duration></backup>";
    Doc doc = Charge(deux + (c.hautDAbord ? mainDroite + recul + mainGauche : mainGauche + recul + mainDroite));
    ASSERT_TRUE(doc);
    Partition** score = doc->partitionCourante;
    // Two staves (a voice of its own is a staff record merged on its lines).
    ASSERT_GE((*score)->nbPortees, 2);
    ReglagesCalculCoules reglages(score, nullptr);
    Portee** bas = nullptr;
    int32_t i = -1;
    for (int16_t p = 0; p < (*score)->nbPortees && i < 0; p++) {
      int32_t n = 0;
      GetSignesPortee(bas = GetPorteeIndex(score, p), &n);
      for (int32_t k = 0; k < n && i < 0; k++) {
        DataLiaison d{};
        if (GetDataLiaisonNote(bas, k, &d) && d.idSource) i = k;
      }
    }
    ASSERT_GE(i, 0) << "the slur is held by one of its notes";
    BigPt a{}, m{}, b{};
    Portee** autre = nullptr;
    int32_t j = -1;
    ASSERT_NE(CalculeCoordonneesLiaison(false, bas, i, false, kEffetDeLaNote, &a, &m, &b, nullptr, false, &autre, &j),
              0);
    EXPECT_NE(autre, bas) << "it joins the two staves";
    const float il = (*bas)->interligneRuban;
    const int32_t debut = CvtIndexNoteEnPixelRuban(bas, i), fin = CvtIndexNoteEnPixelRuban(autre, j);
    EXPECT_LT(std::abs(a.x - debut), int32_t(3 * il)) << "it starts at its note";
    EXPECT_LT(std::abs(b.x - fin), int32_t(3 * il)) << "it ends at its note";
    ASSERT_GT(b.x, a.x);
    // The middle's distance from the chord joining the ends.
    const float dx = float(b.x - a.x), dy = float(b.y - a.y);
    const float ecart = std::fabs(dy * float(m.x - a.x) - dx * float(m.y - a.y)) / std::sqrt(dx * dx + dy * dy);
    EXPECT_GT(ecart, il / 4.0f) << "it bulges";
  }
}

// The ends and middle of the staff's first slur, as the layout shapes it
// (under the caller's slur settings).
static void PremiereCoule(Portee** staff, BigPt* a, BigPt* m, BigPt* b) {
  int32_t n = 0, debut = -1;
  ASSERT_TRUE(GetSignesPortee(staff, &n));
  for (int32_t i = 0; i < n && debut < 0; i++) {
    DataLiaison d{};
    if (GetDataLiaisonNote(staff, i, &d) && d.idSource) debut = i;
  }
  ASSERT_GE(debut, 0);
  ASSERT_NE(
      CalculeCoordonneesLiaison(false, staff, debut, false, kEffetDeLaNote, a, m, b, nullptr, false, nullptr, nullptr),
      0);
}

// A slur from a low chord to a high one over higher chords clears them by
// its curve: the start stays near its outer head, the end rises no further
// than the stems between reach, and the curve passes beyond those stems.
// Before, the whole slur was lifted, its end five spaces over its chord and
// into the system above.
TEST(MusicXMLSlurs, ASlurOverAHighChordKeepsItsEndsAtTheirNotes) {
  const struct {
    const char* nom;
    bool dessus;
    std::string mesure;
  } cas[] = {
      {"above, over a high chord", true,
       Note("G4", 1, "down", "start", false, "above") + Note("C5", 1, "down", nullptr, true) +
           Note("F5", 1, "down", nullptr, true) + Note("B5", 1, "up", nullptr) + Note("D6", 1, "up", nullptr, true) +
           Note("F6", 1, "up", nullptr, true) + Note("C6", 1, "up", nullptr) + Note("E6", 1, "up", nullptr, true) +
           Note("G5", 1, "up", "stop") + Note("B5", 1, "up", nullptr, true)},
      {"below, under a low chord", false,
       Note("D5", 1, "up", "start", false, "below") + Note("A4", 1, "up", nullptr, true) +
           Note("E4", 1, "up", nullptr, true) + Note("B3", 1, "down", nullptr) + Note("G3", 1, "down", nullptr, true) +
           Note("E3", 1, "down", nullptr, true) + Note("A3", 1, "down", nullptr) +
           Note("F3", 1, "down", nullptr, true) + Note("D4", 1, "down", "stop") + Note("B3", 1, "down", nullptr, true)},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    Doc doc = Charge(c.mesure);
    ASSERT_TRUE(doc);
    Partition** score = doc->partitionCourante;
    Portee** staff = GetPorteeIndex(score, 0);
    ReglagesCalculCoules reglages(score, nullptr);
    BigPt a{}, m{}, b{};
    ASSERT_NO_FATAL_FAILURE(PremiereCoule(staff, &a, &m, &b));
    int32_t n = 0;
    ASSERT_TRUE(GetSignesPortee(staff, &n));
    // Heights measured outward on the slur's side (up for a slur above).
    const float sens = c.dessus ? -1.0f : 1.0f;
    const float il = (*staff)->interligneRuban;
    // Each chord's outer head on the slur's side and its stem's tip, chords
    // taken by onset in order: start, two between, end.
    std::vector<std::pair<float, float>> accords;  // outer head, stem tip
    std::vector<int32_t> xs;
    for (int32_t i = 0; i < n; i++) {
      const int32_t x = CvtIndexNoteEnPixelRuban(staff, i);
      const float y = sens * float(CvtIndexNoteEnPosRubanLin(staff, i));
      const float tige = float(GetTailleAfficheeTigeNote(staff, i));
      if (xs.empty() || xs.back() != x) {
        xs.push_back(x);
        accords.push_back({y, y + tige});
      } else {
        accords.back().first = std::max(accords.back().first, y);
        accords.back().second = std::max(accords.back().second, y + tige);
      }
    }
    ASSERT_EQ(accords.size(), 4u);
    EXPECT_LT(sens * float(a.y), accords[0].first + 2.0f * il) << "the start stands at its chord";
    // Lifted no further than the stems between reach.
    EXPECT_LT(sens * float(b.y), std::max(accords[1].second, accords[2].second) + 1.5f * il)
        << "the end stands near its chord";
    EXPECT_GT(sens * float(b.y), accords[3].first) << "the end stands beyond its heads";
    // The curve through its three points beyond the stems of the chords between.
    // Stems up stand at the heads' right side, stems down at their left.
    const float tigeX = c.dessus ? float((*staff)->largeurNoteRuban) : 0.0f;
    for (int k = 1; k <= 2; k++) {
      const float x = float(xs[size_t(k)]) + tigeX;
      const float y = float(a.y) * (x - m.x) * (x - b.x) / float((a.x - m.x) * (a.x - b.x)) +
                      float(m.y) * (x - a.x) * (x - b.x) / float((m.x - a.x) * (m.x - b.x)) +
                      float(b.y) * (x - a.x) * (x - m.x) / float((b.x - a.x) * (b.x - m.x));
      EXPECT_GT(sens * y, accords[size_t(k)].second) << "over chord " << k;
    }
  }
}

// A phrase slur over stems up hugs them as an engraver draws it: it passes
// over the tallest stem tip between its ends (a flagged note reaching up)
// by less than a space and a half, and ends over the stem of a chord whose
// low note the file hangs it on. Before, it was aimed by straight lines
// through the tips and held to a steep least arch: two spaces and more over
// the flag; and it ended on the chord's stem, under its tip.
TEST(MusicXMLSlurs, APhraseSlurHugsTheStemsUnderIt) {
  // Divisions 2: a quarter lasts 2, an eighth 1.
  const auto note = [](const std::string& hauteur, int duree, const char* type, const char* slur, bool accord = false) {
    std::string n = "<note>";
    if (accord) n += "<chord/>";
    n += "<pitch><step>" + hauteur.substr(0, 1) + "</step><octave>" + hauteur.substr(1) +
         "</octave></pitch><duration>" + std::to_string(duree) + "</duration><voice>1</voice><type>" + type +
         "</type><stem>up</stem>";
    if (slur) n += std::string("<notations><slur number=\"1\" type=\"") + slur + "\" placement=\"above\"/></notations>";
    return n + "</note>";
  };
  const std::string mesure2 = "</measure><measure number=\"2\">";
  const struct {
    const char* nom;
    std::string musique;
    int haute;  // the note whose stem stands tallest between the ends
  } cas[] = {
      {"over a flagged note",
       "<attributes><divisions>2</divisions></attributes>" + note("A4", 2, "quarter", "start") +
           note("A4", 2, "quarter", nullptr) + note("A4", 3, "quarter", nullptr) + note("D5", 1, "eighth", nullptr) +
           mesure2 + note("D5", 2, "quarter", nullptr) + note("C5", 1, "eighth", nullptr) +
           note("B4", 1, "eighth", nullptr) + note("A4", 2, "quarter", nullptr) + note("G4", 2, "quarter", "stop"),
       3},
      {"to a chord's low note",
       "<attributes><divisions>2</divisions></attributes>" + note("A4", 2, "quarter", "start") +
           note("B4", 2, "quarter", nullptr) + note("C5", 2, "quarter", nullptr) + note("A4", 2, "quarter", nullptr) +
           mesure2 + note("D4", 2, "quarter", "stop") + note("E4", 2, "quarter", nullptr, true) +
           note("G4", 2, "quarter", nullptr, true),
       2},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    Doc doc = Charge(c.musique);
    ASSERT_TRUE(doc);
    Partition** score = doc->partitionCourante;
    Portee** staff = GetPorteeIndex(score, 0);
    ReglagesCalculCoules reglages(score, nullptr);
    BigPt a{}, m{}, b{};
    ASSERT_NO_FATAL_FAILURE(PremiereCoule(staff, &a, &m, &b));
    int32_t n = 0;
    ASSERT_TRUE(GetSignesPortee(staff, &n));
    const float il = (*staff)->interligneRuban;
    const auto courbe = [&](float x) {
      return float(a.y) * (x - m.x) * (x - b.x) / float((a.x - m.x) * (a.x - b.x)) +
             float(m.y) * (x - a.x) * (x - b.x) / float((m.x - a.x) * (m.x - b.x)) +
             float(b.y) * (x - a.x) * (x - m.x) / float((b.x - a.x) * (b.x - m.x));
    };
    const auto pointe = [&](int32_t i) {
      return float(CvtIndexNoteEnPosRubanLin(staff, i) - GetTailleAfficheeTigeNote(staff, i));
    };
    // Stems up stand at the heads' right side.
    const float x = float(CvtIndexNoteEnPixelRuban(staff, c.haute) + (*staff)->largeurNoteRuban);
    EXPECT_LT(courbe(x), pointe(c.haute)) << "over the tallest stem's tip";
    EXPECT_GT(courbe(x), pointe(c.haute) - 1.5f * il) << "hugging it";
    // The last chord's stem: its top head carries its tip.
    int32_t haut = n - 1;
    for (int32_t i = n - 1; i >= 0 && CvtIndexNoteEnPixelRuban(staff, i) == CvtIndexNoteEnPixelRuban(staff, n - 1); i--)
      if (CvtIndexNoteEnPosRubanLin(staff, i) < CvtIndexNoteEnPosRubanLin(staff, haut)) haut = i;
    EXPECT_LT(float(b.y), pointe(haut)) << "the end over its chord's stem";
    EXPECT_GT(float(b.y), pointe(haut) - 1.5f * il) << "the end near its chord's stem";
  }
}

// A long slur whose start chord is low and whose next chord's stem stands
// taller clears that stem's tip: near an end the arch can hardly rise, so
// the end itself stands higher. Before, the curve ran through the tip (held
// flat over six bars, its ends no higher than the notes between), on either
// side of the notes.
TEST(MusicXMLSlurs, ALongSlurClearsATallStemNextToItsStart) {
  // Six bars of quarter chords, the slur written on the first chord's note
  // away from its side, to the last bar's fourth beat.
  const auto accord = [](std::initializer_list<const char*> hauteurs, const char* tige, const char* slur,
                         const char* placement) {
    std::string s;
    bool premier = true;
    for (const char* h : hauteurs) {
      s += Note(h, 1, tige, premier ? slur : nullptr, !premier, premier && slur ? placement : nullptr);
      premier = false;
    }
    return s;
  };
  int numero = 1;
  const auto mesure = [&numero] { return "</measure><measure number=\"" + std::to_string(++numero) + "\">"; };
  const struct {
    const char* nom;
    bool dessus;
    const char* tige;
    const char* placement;
    // Start chord, the tall chord after it, the chords between, the end note.
    std::initializer_list<const char*> debut, haute, entre, fin;
  } cas[] = {
      {"above, from a low chord", true, "up", "above", {"C4", "A4"}, {"E4", "C5"}, {"F4", "A4"}, {"F5"}},
      {"below, from a high chord", false, "down", "below", {"A5", "C5"}, {"F5", "A4"}, {"E5", "C5"}, {"E4"}},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    std::string musique = accord(c.debut, c.tige, "start", c.placement) + accord(c.haute, c.tige, nullptr, nullptr) +
                          accord(c.entre, c.tige, nullptr, nullptr) + accord(c.entre, c.tige, nullptr, nullptr);
    numero = 1;
    for (int m = 0; m < 4; m++) {
      musique += mesure();
      for (int k = 0; k < 4; k++) musique += accord(c.entre, c.tige, nullptr, nullptr);
    }
    musique += mesure();
    for (int k = 0; k < 3; k++) musique += accord(c.entre, c.tige, nullptr, nullptr);
    const char* finTige = c.dessus ? "down" : "up";
    musique += accord(c.fin, finTige, "stop", nullptr);
    Doc doc = Charge(musique);
    ASSERT_TRUE(doc);
    Partition** score = doc->partitionCourante;
    Portee** staff = GetPorteeIndex(score, 0);
    ReglagesCalculCoules reglages(score, nullptr);
    BigPt a{}, m{}, b{};
    ASSERT_NO_FATAL_FAILURE(PremiereCoule(staff, &a, &m, &b));
    int32_t n = 0;
    ASSERT_TRUE(GetSignesPortee(staff, &n));
    const float sens = c.dessus ? -1.0f : 1.0f;
    const float il = (*staff)->interligneRuban;
    ASSERT_GT(b.x - a.x, int32_t(20 * il)) << "a long slur";
    // The tall chord's outer head and its stem's tip, outward on the slur's
    // side: the second onset.
    std::vector<int32_t> xs;
    float tip = -1e30f, tete = -1e30f;
    for (int32_t i = 0; i < n; i++) {
      const int32_t x = CvtIndexNoteEnPixelRuban(staff, i);
      if (xs.empty() || xs.back() != x) xs.push_back(x);
      if (xs.size() != 2) continue;
      const float y = sens * float(CvtIndexNoteEnPosRubanLin(staff, i));
      tete = std::max(tete, y);
      tip = std::max(tip, y + float(GetTailleAfficheeTigeNote(staff, i)));
    }
    ASSERT_GT(tip, tete + il) << "the chord has its stem";
    // Stems up stand at the heads' right side, stems down at their left.
    const float x = float(xs[1]) + (c.dessus ? float((*staff)->largeurNoteRuban) : 0.0f);
    const float y = float(a.y) * (x - m.x) * (x - b.x) / float((a.x - m.x) * (a.x - b.x)) +
                    float(m.y) * (x - a.x) * (x - b.x) / float((m.x - a.x) * (m.x - b.x)) +
                    float(b.y) * (x - a.x) * (x - m.x) / float((b.x - a.x) * (b.x - m.x));
    EXPECT_GT(sens * y, tip + il / 4.0f) << "a quarter space over the tall stem's tip";
    // The start no further than two spaces past that tip.
    EXPECT_LT(sens * float(a.y), tip + 2.0f * il) << "the start stands near its chord";
  }
}

namespace {

// The dynamics of a staff, in their order.
std::vector<Dynamique> DynamiquesDe(Portee** staff) {
  int32_t n = 0;
  const Dynamique* d = GetDynamiquesPortee(staff, &n);
  return d ? std::vector<Dynamique>(d, d + n) : std::vector<Dynamique>();
}

}  // namespace

// Two dynamics the file writes at one note ("p" and "pppp") stand one under
// the other, not printed on each other; the first stays nearest the staff.
TEST(MusicXMLMarks, DynamicsAtOneNoteStackInsteadOfOverprinting) {
  auto dynamique = [](const char* nom) {
    return std::string("<direction placement=\"below\"><direction-type><dynamics><") + nom +
           "/></dynamics></direction-type></direction>";
  };
  const std::string mesure = dynamique("p") + dynamique("pppp") + Note("C5", 1, "up", nullptr) +
                             Note("C5", 1, "up", nullptr) + Note("C5", 1, "up", nullptr) + Note("C5", 1, "up", nullptr);
  Doc doc = Charge(mesure);
  ASSERT_TRUE(doc);
  const std::vector<Dynamique> d = DynamiquesDe(GetPorteeIndex(doc->partitionCourante, 0));
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].debut, d[1].debut);
  // Their boxes do not meet, the "pppp" under the "p".
  EXPECT_GT(d[1].haut, d[0].bas);
}

// A trill's wavy line that the file stops on a grace note (the turn that
// ends the trill, before the next note or at the bar's end) runs over the
// trilled note to that grace note: each of the three trills has its line
// (before, they showed their sign alone).
TEST(MusicXMLMarks, TrillLinesStoppedOnGraceNotesAreDrawn) {
  std::string xml;
  ASSERT_TRUE(tamrel_test::ReadDataFile("musicxml/trill-lines-to-grace-notes.musicxml", &xml));
  Doc doc(reinterpret_cast<Document*>(NewPtrClear(sizeof(Document))), Libere);
  Handle h = NewHandle(Size(xml.size()));
  std::memcpy(*h, xml.data(), xml.size());
  ASSERT_EQ(ChargeMusiqueXML(doc.get(), h, 0, 0), 1);
  DisposeHandle(h);
  Portee** staff = GetPorteeIndex(doc->partitionCourante, 0);
  ASSERT_NE(staff, nullptr);
  int32_t n = 0;
  GetSignesPortee(staff, &n);
  // Where each trill's line ends: the tick of the grace note it stops on.
  std::vector<int32_t> fins;
  for (int32_t i = 0; i < n; i++)
    if (const ParamEffet* e = GetParamEffetIndexNote(staff, i); e && e->finTrille > 0) fins.push_back(e->finTrille);
  const int32_t bar = 161280;
  // To the turn at the first bar's end, to the turn before the third bar's
  // last half, to the grace note that opens the fifth bar.
  EXPECT_EQ(fins, (std::vector<int32_t>{bar, 2 * bar + bar / 2, 4 * bar}));
}

// A song as some programs export it (tests/data/musicxml/song-verse-names):
// the "mp" written in the notations of the opening rest is drawn there, and
// the "p" and "dolce" written at one note between the staff and the verses
// stand one under the other with the verses below both, not printed over
// the first verse's syllables.
TEST(MusicXMLMarks, ASongsMarksAtOneNoteStayOffItsVerses) {
  std::string xml;
  ASSERT_TRUE(tamrel_test::ReadDataFile("musicxml/song-verse-names.musicxml", &xml));
  Doc doc(reinterpret_cast<Document*>(NewPtrClear(sizeof(Document))), Libere);
  Handle h = NewHandle(Size(xml.size()));
  std::memcpy(*h, xml.data(), xml.size());
  ASSERT_EQ(ChargeMusiqueXML(doc.get(), h, 0, 0), 1);
  DisposeHandle(h);
  Partition** score = doc->partitionCourante;
  Portee** staff = GetPorteeIndex(score, 0);
  ASSERT_NE(staff, nullptr);
  const int32_t mesure3 = CvtMesureEnTemps(score, 2);
  const std::vector<Dynamique> d = DynamiquesDe(staff);
  const Dynamique* mp = nullptr;
  const Dynamique* p = nullptr;
  for (const Dynamique& x : d) {
    if (x.type == 6 && x.debut == 0) mp = &x;
    if (x.type == 5 && x.debut == mesure3) p = &x;
  }
  ASSERT_NE(mp, nullptr) << "the mp of the opening rest";
  ASSERT_NE(p, nullptr);
  // The first verse's top and the words' box, in eighths of a space under
  // the bottom line.
  const Portee& pt = **staff;
  const float huitiemes = 8.0f * 12.0f / float(pt.aspect.tailleUnite > 0 ? pt.aspect.tailleUnite : 72);
  int32_t n = 0;
  const Texte* t = GetTextesPortee(staff, &n);
  int32_t haut = INT32_MAX;
  const Texte* dolce = nullptr;
  for (int32_t i = 0; i < n; i++) {
    if (t[i].ligne == kLigneTexteParoles && !t[i].cache && t[i].bas > t[i].haut) haut = std::min(haut, t[i].haut);
    if (t[i].ligne == kLigneTexteLibre && t[i].debut == mesure3) dolce = &t[i];
  }
  ASSERT_NE(haut, INT32_MAX);
  ASSERT_NE(dolce, nullptr);
  const float verses = float(int32_t(pt.hauteurBaseLigneTexte) + haut - pt.decalageLigneBasBaseRuban) * huitiemes;
  EXPECT_LE(float(p->bas), verses) << "the p over the verses";
  EXPECT_LE(float(dolce->bas), verses) << "the dolce over the verses";
  EXPECT_TRUE(p->haut >= dolce->bas || dolce->haut >= p->bas) << "the p and the dolce apart";
}

// Lyrics under a triplet whose bracket and number hang under its down
// stems stand under the bracket: their rows go lower than under the same
// notes without the triplet.
TEST(MusicXMLMarks, LyricsStandUnderATripletsBracket) {
  auto notes = [](bool triolet) {
    // Six divisions a quarter: a triplet's eighths take 2, plain ones 3.
    std::string m = "<attributes><divisions>6</divisions></attributes>";
    const char* pas[] = {"begin", "continue", "end"};
    const char* syllabes[] = {"hal", "le", "lu"};
    for (int i = 0; i < 3; i++) {
      m += std::string("<note><pitch><step>") + "CDE"[i] + "</step><octave>5</octave></pitch><duration>" +
           (triolet ? "2" : "3") + "</duration><type>eighth</type>" +
           (triolet ? "<time-modification><actual-notes>3</actual-notes><normal-notes>2</normal-notes>"
                      "</time-modification>"
                    : "") +
           "<stem>down</stem><beam number=\"1\">" + pas[i] + "</beam>" +
           (triolet && i == 0   ? "<notations><tuplet type=\"start\" bracket=\"yes\"/></notations>"
            : triolet && i == 2 ? "<notations><tuplet type=\"stop\"/></notations>"
                                : "") +
           "<lyric number=\"1\"><syllabic>" +
           (i == 0   ? "begin"
            : i == 1 ? "middle"
                     : "end") +
           "</syllabic><text>" + syllabes[i] + "</text></lyric></note>";
    }
    const std::string reste = triolet ? "<note><rest/><duration>6</duration><type>quarter</type></note>"
                                      : "<note><rest/><duration>3</duration><type>eighth</type></note>";
    return m + reste + "<note><rest/><duration>12</duration><type>half</type></note>";
  };
  int32_t bases[2] = {0, 0};
  for (int k = 0; k < 2; k++) {
    Doc doc = Charge(notes(k == 1));
    ASSERT_TRUE(doc);
    Portee** staff = GetPorteeIndex(doc->partitionCourante, 0);
    ASSERT_TRUE((*staff)->ligneParolesAffichee);
    bases[k] = (*staff)->hauteurBaseLigneTexte;
  }
  // A bracket and its number take a space and a half at least.
  EXPECT_GE(bases[1] - bases[0], 6) << bases[0] << " " << bases[1];
}
