// Damaged and hostile MusicXML files: absurd layout numbers, a request out
// of time inside the reader, documents that are no score, steps that are no
// letter, and files of many parts or measures. The large inputs are made
// here, never stored.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "import/MusicXML.h"
#include "import/XMLBrowser.h"
#include "import/XMLImportFixture.h"
#include "import/XMLNotesReleve.h"
#include "import/XMLPagination.h"
#include "import/XMLPortees.h"
#include "platform/Trace.h"
#include "system/BudgetRequete.h"

namespace {

using tamrel_test::DocumentXML;
using tamrel_test::Hauteur;
using tamrel_test::ImportXML;
using tamrel_test::Measure;
using tamrel_test::Part;
using tamrel_test::Partwise;
using tamrel_test::ScorePart;

const std::string kDebut =
    "<attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type></time>"
    "<clef><sign>G</sign><line>2</line></clef></attributes>";

// The pitches of a staff's notes, in order.
std::vector<std::string> Hauteurs(Portee** staff) {
  std::vector<std::string> out;
  for (const Signe& s : tamrel_test::Signes(staff))
    if (s.kind >= 0) out.push_back(tamrel_test::NomNote(s.kind));
  return out;
}

std::string AvecDefauts(const std::string& defaults) {
  return "<score-partwise><defaults>" + defaults + "</defaults><part-list>" + ScorePart("P", "P") + "</part-list>" +
         Part("P", Measure("1", kDebut + Hauteur("C", 4, 4))) + "</score-partwise>";
}

// A layout number past any paper (the 32-bit end, a float's range, a
// negative one) is ignored: the margins and distances stay what they are
// without it, so that nothing drawn from them overflows. The paper is held
// to the widest (2 m) when the number is past it, and ignored when negative.
TEST(XMLHostileInputs, AbsurdLayoutLengthsAreIgnored) {
  const struct {
    const char* v;
    float papier;  // mm
  } cas[] = {{"2147483647", 2000.0f}, {"1e19", 2000.0f}, {"40000", 2000.0f}, {"1e30", 2000.0f}, {"-2147483647", 0}};
  for (const auto& [v, papier] : cas) {
    const std::string n = v;
    ImportXML x(
        AvecDefauts("<page-layout><page-width>" + n + "</page-width><page-height>" + n +
                    "</page-height><page-margins><left-margin>" + n + "</left-margin><top-margin>" + n +
                    "</top-margin><right-margin>" + n + "</right-margin><bottom-margin>" + n +
                    "</bottom-margin></page-margins></page-layout><system-layout><system-margins><left-margin>" + n +
                    "</left-margin></system-margins><system-distance>" + n + "</system-distance><top-system-distance>" +
                    n + "</top-system-distance></system-layout><staff-layout><staff-distance>" + n +
                    "</staff-distance></staff-layout>"));
    float w, h, l, t, r, b;
    XMLGetPageParameters(1, &w, &h, &l, &t, &r, &b);
    EXPECT_FLOAT_EQ(w, papier > 0 ? papier : 210.0f) << v;
    EXPECT_FLOAT_EQ(h, papier > 0 ? papier : 297.0f) << v;
    for (float m : {l, t, r, b}) EXPECT_FLOAT_EQ(m, 5.0f) << v;
    EXPECT_FLOAT_EQ(XMLGetSystemeDefaut()->marges[0], 5.0f) << v;
    EXPECT_FLOAT_EQ(XMLGetSystemeDefaut()->distance, 10.0f) << v;
    EXPECT_FLOAT_EQ(XMLGetSystemeDefaut()->distanceHaut, 20.0f) << v;
    EXPECT_FLOAT_EQ(XMLGetDistancePorteeDefaut(), 60 * XMLGetMillimetresParDixieme()) << v;
  }
  // A scale that makes a staff kilometres high (or a speck) keeps the default.
  for (const char* s :
       {"<millimeters>1e9</millimeters><tenths>1</tenths>", "<millimeters>1</millimeters><tenths>1e9</tenths>"}) {
    ImportXML x(AvecDefauts(std::string("<scaling>") + s + "</scaling>"));
    EXPECT_FLOAT_EQ(XMLGetMillimetresParDixieme(), 0.15f) << s;
  }
  // A sensible layout is still read.
  ImportXML x(
      AvecDefauts("<page-layout><page-height>1000</page-height></page-layout>"
                  "<staff-layout><staff-distance>100</staff-distance></staff-layout>"));
  float h;
  XMLGetPageParameters(1, nullptr, &h, nullptr, nullptr, nullptr, nullptr);
  EXPECT_FLOAT_EQ(h, 1000 * XMLGetMillimetresParDixieme());
  EXPECT_FLOAT_EQ(XMLGetDistancePorteeDefaut(), 100 * XMLGetMillimetresParDixieme());
}

// A staff distance past any page in a measure's print command is read as
// absent: the staves stand where a layout without it puts them; the notes
// are all there.
TEST(XMLHostileInputs, AnAbsurdStaffDistanceInAPrintLeavesTheStavesInPlace) {
  const auto fichier = [](const std::string& print) {
    const std::string notes = kDebut +
                              Hauteur("C", 5, 1,
                                      "<notations><articulations><accent/></articulations>"
                                      "</notations>") +
                              Hauteur("D", 5, 1) + Hauteur("E", 5, 2);
    return Partwise(ScorePart("P1", "A") + ScorePart("P2", "B"),
                    Part("P1", Measure("1", notes)) + Part("P2", Measure("1", print + notes)));
  };
  DocumentXML absurde(
      fichier("<print><staff-layout><staff-distance>2147483647</staff-distance></staff-layout>"
              "<system-layout><system-distance>2147483647</system-distance></system-layout></print>"));
  DocumentXML sans(fichier("<print><staff-layout/><system-layout/></print>"));
  ASSERT_EQ(absurde.resultat, 1);
  ASSERT_EQ(sans.resultat, 1);
  for (int16_t s = 0; s < 2; s++) {
    EXPECT_EQ((*absurde.Staff(s))->hauteurBaseRuban, (*sans.Staff(s))->hauteurBaseRuban) << s;
    EXPECT_EQ((*absurde.Staff(s))->decalageLigneBasBaseRuban, (*sans.Staff(s))->decalageLigneBasBaseRuban) << s;
    EXPECT_EQ(Hauteurs(absurde.Staff(s)), (std::vector<std::string>{"C5", "D5", "E5"})) << s;
  }
}

struct DelaiEchu {
  double avant = DelaiRequete();
  DelaiEchu() {
    FixeDelaiRequete(1e-9);
    DebutBudgetRequete();
  }
  ~DelaiEchu() {
    FixeDelaiRequete(avant);
    FinBudgetRequete();
  }
};

// A request already out of time stops inside the reader, whatever the
// reader is running through: a long text (a title of megabytes), comment or
// attribute value, from memory or from a file, by the direct reader or by
// the general parser (a Latin-1 text). Given time, each reads.
TEST(XMLHostileInputs, ARequestOutOfTimeStopsInsideTheReader) {
  const std::string long4(4 << 20, 'a');
  const struct {
    const char* nom;
    std::string texte;
  } cas[] = {
      {"a long title", "<score-partwise><work><work-title>" + long4 + "</work-title></work></score-partwise>"},
      {"a long comment", "<score-partwise><!--" + long4 + "--></score-partwise>"},
      {"a long attribute", "<score-partwise version=\"" + long4 + "\"/>"},
      {"a long Latin-1 text",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><score-partwise>" + long4 + "</score-partwise>"},
  };
  for (const auto& c : cas) {
    for (const bool fichier : {false, true}) {
      SCOPED_TRACE(std::string(c.nom) + (fichier ? " from a file" : " from memory"));
      FILE* f = nullptr;
      Handle h = nullptr;
      if (fichier) {
        f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(c.texte.data(), 1, c.texte.size(), f), c.texte.size());
      } else {
        h = NewHandle(Size(c.texte.size()));
        std::memcpy(*h, c.texte.data(), c.texte.size());
      }
      char err[kXMLErrTextSize] = {};
      {
        DelaiEchu echu;
        XMLRootElt* root = BrowseXMLFile(h, f, err, 1);
        EXPECT_EQ(root, nullptr);
        EXPECT_STREQ(err, kRaisonHorsDelai);
        XMLBrowserDispose(root);
      }
      XMLRootElt* root = BrowseXMLFile(h, f, err, 1);
      EXPECT_NE(root, nullptr) << err;
      XMLBrowserDispose(root);
      if (f) std::fclose(f);
      if (h) DisposeHandle(h);
    }
  }
}

// Well-formed XML that is no score is refused with its cause: an HTML page,
// a zipped score's container saved alone, a score without a part. Both forms
// of score are read, and an opus as before.
TEST(XMLHostileInputs, ADocumentThatIsNoScoreIsRefusedWithItsCause) {
  const struct {
    std::string texte;
    const char* raison;  // null: read
  } cas[] = {
      {"<html><head><title>Song</title></head><body><p>la</p></body></html>",
       "not a score: the document's root element is <html>"},
      {"<container><rootfiles><rootfile full-path=\"META-INF/container.xml\"/></rootfiles></container>",
       "not a score: the document's root element is <container>"},
      {"<score-partwise><part-list>" + ScorePart("P", "P") + "</part-list></score-partwise>",
       "the score holds no part"},
      {"<score-timewise><part-list>" + ScorePart("P", "P") + "</part-list></score-timewise>",
       "the score holds no part"},
      {Partwise(ScorePart("P", "P"), Part("P", Measure("1", kDebut + Hauteur("C", 4, 4)))), nullptr},
      {"<score-timewise><part-list>" + ScorePart("P", "P") + "</part-list><measure number=\"1\"><part id=\"P\">" +
           kDebut + Hauteur("C", 4, 4) + "</part></measure></score-timewise>",
       nullptr},
      {"<opus><title>Collected</title><score href=\"a.xml\"/></opus>", nullptr},
  };
  for (const auto& c : cas) {
    SetTraceEnabled(true);
    testing::internal::CaptureStderr();
    DocumentXML d(c.texte);
    const std::string trace = testing::internal::GetCapturedStderr();
    SetTraceEnabled(false);
    if (!c.raison) {
      EXPECT_EQ(d.resultat, 1) << c.texte;
      EXPECT_STREQ(GetRaisonEchecXML(), "") << c.texte;
      continue;
    }
    EXPECT_EQ(d.resultat, 0) << c.texte;
    EXPECT_STREQ(GetRaisonEchecXML(), c.raison) << c.texte;
    // One line says it on the trace.
    EXPECT_NE(trace.find(c.raison), std::string::npos) << trace;
  }
}

// A step with blanks around its letter is that letter; a step that is no
// letter leaves its note out, and says so.
TEST(XMLHostileInputs, StepLettersAreReadTrimmedAndOthersRefused) {
  const std::string notes = kDebut + Hauteur("  D ", 4, 1) + Hauteur("\nE\n", 4, 1) + Hauteur("X", 4, 1) +
                            Hauteur("G", 4, 1) + Hauteur("", 4, 1) + Hauteur("CD", 4, 1) + Hauteur("a", 4, 1);
  SetTraceEnabled(true);
  testing::internal::CaptureStderr();
  DocumentXML d(Partwise(ScorePart("P", "P"), Part("P", Measure("1", notes))));
  const std::string trace = testing::internal::GetCapturedStderr();
  SetTraceEnabled(false);
  ASSERT_EQ(d.resultat, 1);
  EXPECT_EQ(Hauteurs(d.Staff(0)), (std::vector<std::string>{"D4", "E4", "G4"}));
  for (const char* s : {"\"X\"", "\"\"", "\"CD\"", "\"a\""})
    EXPECT_NE(trace.find(std::string("a note's step ") + s + " is no letter A to G"), std::string::npos) << s;
}

// Many parts: each score-part still finds its own part, by id whatever the
// order, the first of a repeated id, and by rank a part without an id.
TEST(XMLHostileInputs, ManyPartsFindTheirScorePartsById) {
  const int kParties = 300;
  static const char* kPas[7] = {"C", "D", "E", "F", "G", "A", "B"};
  std::string liste, parties;
  for (int i = 0; i < kParties; i++) liste += ScorePart("P" + std::to_string(i), "N");
  // The parts in the reverse order, each a note of its own.
  for (int i = kParties - 1; i >= 0; i--)
    parties += Part("P" + std::to_string(i), Measure("1", kDebut + Hauteur(kPas[i % 7], 2 + i % 5, 4)));
  // A second part of the first id is not read for it.
  parties += Part("P0", Measure("1", kDebut + Hauteur("B", 6, 4)));
  ImportXML x(Partwise(liste, parties));
  ASSERT_EQ(x.Notes(), 1);
  ASSERT_EQ(x.NbPortees(), kParties);
  for (int i = 0; i < kParties; i++)
    ASSERT_EQ(Hauteurs(x.Staff(int16_t(i))),
              (std::vector<std::string>{std::string(kPas[i % 7]) + std::to_string(2 + i % 5)}))
        << i;
  // Without ids, the part at the score-part's rank.
  ImportXML rangs(Partwise(ScorePart("A", "A") + ScorePart("B", "B"),
                           "<part>" + Measure("1", kDebut + Hauteur("E", 4, 4)) + "</part><part>" +
                               Measure("1", kDebut + Hauteur("F", 4, 4)) + "</part>"));
  ASSERT_EQ(rangs.Notes(), 1);
  ASSERT_EQ(rangs.NbPortees(), 2);
  EXPECT_EQ(Hauteurs(rangs.Staff(0)), (std::vector<std::string>{"E4"}));
  EXPECT_EQ(Hauteurs(rangs.Staff(1)), (std::vector<std::string>{"F4"}));
}

// Measures past the bar ceiling have no record: each one's look-up answers
// at once (none, or the first record of the same number as before), and the
// measures within it keep their records.
TEST(XMLHostileInputs, MeasuresPastTheBarCeilingHaveNoRecord) {
  const int kMesures = kXMLMaxMesures + 300;
  std::string mesures;
  for (int m = 1; m <= kMesures; m++) mesures += "<measure number=\"" + std::to_string(m) + "\"/>";
  ImportXML x(Partwise(ScorePart("P", "P"), Part("P", mesures)));
  ASSERT_EQ(x.NbRecords(), kXMLMaxMesures);
  EXPECT_EQ(XMLGetBarNumberingIndexFromIndexAndName(x.records, 0, "1"), 0);
  EXPECT_EQ(
      XMLGetBarNumberingIndexFromIndexAndName(x.records, kXMLMaxMesures - 1, std::to_string(kXMLMaxMesures).c_str()),
      kXMLMaxMesures - 1);
  EXPECT_EQ(
      XMLGetBarNumberingIndexFromIndexAndName(x.records, kXMLMaxMesures, std::to_string(kXMLMaxMesures + 1).c_str()),
      -1);
  EXPECT_EQ(XMLGetBarNumberingIndexFromIndexAndName(x.records, kMesures - 1, std::to_string(kMesures).c_str()), -1);
  // A number that a record carries: that record, wherever the measure stands.
  EXPECT_EQ(XMLGetBarNumberingIndexFromIndexAndName(x.records, kMesures - 1, "5"), 4);
  EXPECT_EQ(XMLGetBarNumberingIndexFromIndexAndName(x.records, 7, "5"), 4);
  // Numbers are compared on the record's 19 characters.
  const std::string longNumero(30, '7');
  ImportXML l(Partwise(ScorePart("P", "P"), Part("P", Measure("1", "") + Measure(longNumero, ""))));
  EXPECT_EQ(XMLGetBarNumberingIndexFromIndexAndName(l.records, 5, (longNumero.substr(0, 19) + "8").c_str()), 1);
  EXPECT_EQ(XMLGetBarNumberingIndexFromIndexAndName(l.records, 5, longNumero.substr(0, 18).c_str()), -1);
}

}  // namespace
