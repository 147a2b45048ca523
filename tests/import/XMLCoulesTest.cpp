// The import shapes the slurs it loads, then leaves the shaping preference
// as it found it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "import/MusicXML.h"
#include "model/CvtTemps.h"
#include "model/Document.h"
#include "model/ParamEffet.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/QRVPOBJ.h"
#include "model/QrvLiaison.h"
#include "model/Signe.h"
#include "model/Vues.h"
#include "notation/TraceLiaisons.h"
#include "platform/Memory.h"
#include "plugin/Preferences.h"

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
  pref.formeAutoCoules = 0;
  ASSERT_EQ(ChargeMusiqueXML(doc, h, 0, 0), 1);
  DisposeHandle(h);
  EXPECT_EQ(pref.formeAutoCoules, 0);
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
std::string Note(const std::string& pitch, int voice, const char* stem, const char* slur, bool chord = false) {
  std::string n = "<note>";
  if (chord) n += "<chord/>";
  n += "<pitch><step>" + pitch.substr(0, 1) + "</step><octave>" + pitch.substr(1) +
       "</octave></pitch><duration>1</duration><voice>" + std::to_string(voice) + "</voice><type>quarter</type>";
  if (stem) n += std::string("<stem>") + stem + "</stem>";
  if (slur) n += std::string("<notations><slur number=\"1\" type=\"") + slur + "\"/></notations>";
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
        if (!dessus) EXPECT_GT(m.y, std::max(a.y, b.y)) << c.nom;
        cotes.push_back({GetSignesPortee(staff, &n)[i].kind, dessus ? 1 : 0});
      }
    }
    std::sort(cotes.begin(), cotes.end());
    EXPECT_EQ(cotes, c.dessus) << c.nom;
  }
}

}  // namespace
