// Files built to make a preview run long: what the request path makes of
// them is asserted (pages, what a page holds, the failure it reports), never
// how long it took.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "PluginFixtures.h"
#include "layout/MiseEnPage.h"
#include "layout/ServicesMiseEnPage.h"
#include "model/Document.h"
#include "model/QRVPOBJ.h"
#include "model/TabEltMesure.h"
#include "platform/Memory.h"
#include "platform/PictFormat.h"
#include "platform/QLRequest.h"
#include "plugin/GenerateurApercu.h"
#include "plugin/PiloteRequete.h"
#include "support/TestPaths.h"
#include "system/BudgetRequete.h"
#include "system/ContexteRequete.h"

using namespace tamrel_test;

namespace {

// An eighth-note tune of `notes` notes written without a space or a bar
// line: one beamed run from the first note to the last.
std::string RunSansBarres(int notes) {
  static const char kNotes[] = "CDEFGABcdefgab";
  std::string texte = "X:1\nT:Run\nM:4/4\nL:1/8\nK:C\n";
  for (int i = 0; i < notes; i++) texte += kNotes[i % 14];
  return texte + "\n";
}

// Text drawings in a recorded page: every notehead is one.
int TextesPicture(PicHandle pic) {
  PictWalker w;
  const auto* data = reinterpret_cast<const uint8_t*>(*pic);
  if (!PictWalkBegin(w, data, size_t(GetHandleSize(pic)))) return -1;
  int n = 0;
  PictOp op;
  while (PictWalkNext(w, op))
    if (op.opcode >= 0x28 && op.opcode <= 0x2B) n++;
  return n;
}

// One staff of three bars, each on its own page.
int16_t TroisPages(Document* doc, int32_t) {
  Partition** score = CreePartitionVide(doc);
  if (!score || !CreePorteeVide(score, 0, 1, 1)) return 0;
  FixeMiseEnPageStandardDocument(doc);
  const int32_t n = GetNbMesuresTabEltRuban(score);
  if (n < 3 && !AddEltTabEltMesureRuban(score, 3 - n)) return 0;
  (*score)->nbMesures = 3;
  for (int b = 0; b < 2; b++) GetLignesTabElt(GetTabEltMesureRuban(score))[b].sautPage = 1;
  return 1;
}

struct DelaiTest {
  double avant = DelaiRequete();
  explicit DelaiTest(double secondes) { FixeDelaiRequete(secondes); }
  ~DelaiTest() { FixeDelaiRequete(avant); }
};

}  // namespace

// A long beamed run crosses every line of every page. Each line draws the
// chords it shows and stops there; it once walked (and drew, clipped) the
// run to its end from every line, which took minutes for 20,000 notes.
TEST(DemandesHostiles, ALongBeamedRunDrawsOnEachLineOnlyThatLinesNotes) {
  DelaiTest sansLimite(0);
  DossierTemp dossier;
  const int kNotes = 20000;
  const std::string fichier = dossier.Ecrit("run.abc", RunSansBarres(kNotes));
  Rect page{};
  uint16_t pages = 0;
  Document* doc = LoadDocument(("file://" + fichier).c_str(), &page, &pages, nullptr);
  ASSERT_NE(doc, nullptr);
  ASSERT_GE(pages, 20);
  int total = 0;
  for (uint16_t p = 1; p <= pages; p++) {
    PicHandle pic = CreatePictPage(doc, p, pages, &page);
    ASSERT_NE(pic, nullptr) << p;
    const int textes = TextesPicture(pic);
    KillPicture(pic);
    // A page's share of the run, with room for clefs, titles and numbers;
    // the whole rest of the run would be thousands.
    EXPECT_LT(textes, 3 * kNotes / pages) << "page " << p;
    total += textes;
  }
  // Every note drawn somewhere.
  EXPECT_GE(total, kNotes);
  DisposeDocument(doc);
}

// A request out of time draws no page: the preview of several pages and the
// thumbnail fail with the reason, and nothing is written. (The score is built
// by the test loader, which has no clock of its own: the pages meet it.)
TEST(DemandesHostiles, ARequestOutOfTimeDrawsNoPageAndSaysWhy) {
  DossierTemp dossier;
  const std::string fichier = dossier.Ecrit("partition.tst", "built by the test loader");
  SetChargeurDocumentTest(TroisPages);
  DelaiTest echu(1e-9);
  for (bool vignette : {false, true}) {
    const std::string sortie = dossier.Chemin(vignette ? "trois.png" : "trois.pdf");
    QLRequest r;
    QLRequestInit(&r, vignette ? kQLRequestThumbnail : kQLRequestPreview, BundlePath().c_str(), sortie.c_str(), 128);
    const std::string url = "file://" + fichier;
    if (vignette) GenerateThumbnailForURL(nullptr, &r, url.c_str(), nullptr, nullptr, QLSize{128, 128});
    else GeneratePreviewForURL(nullptr, &r, url.c_str(), nullptr, nullptr);
    QLRequestEnd(&r);
    EXPECT_EQ(r.pagesDrawn, 0) << vignette;
    EXPECT_EQ(std::string(r.failure), kRaisonHorsDelai) << vignette;
    EXPECT_FALSE(Existe(sortie)) << vignette;
  }
  SetChargeurDocumentTest(nullptr);
  // With time, the same request draws its three pages.
  DelaiTest sansLimite(0);
  QLRequest r;
  const std::string sortie = dossier.Chemin("trois.pdf");
  QLRequestInit(&r, kQLRequestPreview, BundlePath().c_str(), sortie.c_str(), 0);
  SetChargeurDocumentTest(TroisPages);
  GeneratePreviewForURL(nullptr, &r, ("file://" + fichier).c_str(), nullptr, nullptr);
  SetChargeurDocumentTest(nullptr);
  QLRequestEnd(&r);
  EXPECT_EQ(r.pagesDrawn, 3);
  EXPECT_STREQ(r.failure, "");
}

// Pagination stops on the request's clock: a load whose layout runs out of
// time lays out no system and fails with the reason; with time, the same
// document has its three pages.
TEST(DemandesHostiles, ALayoutOutOfTimeStopsAndFailsTheLoad) {
  DossierTemp dossier;
  const std::string url = "file://" + dossier.Ecrit("partition.tst", "built by the test loader");
  SetChargeurDocumentTest(TroisPages);
  for (const bool echu : {true, false}) {
    SCOPED_TRACE(echu);
    DelaiTest delai(echu ? 1e-9 : 0);
    Rect page{};
    uint16_t pages = 0;
    Document* doc = LoadDocument(url.c_str(), &page, &pages, nullptr);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(pages, echu ? 0 : 3);
    EXPECT_EQ(CombienDePages(doc->partitionCourante), echu ? 0 : 3);
    EXPECT_EQ(std::string(GetRaisonEchecChargement()), echu ? kRaisonHorsDelai : "");
    DisposeDocument(doc);
  }
  SetChargeurDocumentTest(nullptr);
}

// The ABC and tablature readers look at the clock too: a load out of time
// fails with the reason instead of reading on.
TEST(DemandesHostiles, TextReadersOutOfTimeFailTheLoad) {
  DossierTemp dossier;
  std::string tab;
  for (const char* corde : {"e", "B", "G", "D", "A", "E"}) tab += std::string(corde) + "|-0-1-2-|-3-|\n";
  const std::string fichiers[] = {dossier.Ecrit("run.abc", RunSansBarres(20000)), dossier.Ecrit("a.tab", tab)};
  DelaiTest echu(1e-9);
  for (const std::string& fichier : fichiers) {
    Rect page{};
    uint16_t pages = 0;
    Document* doc = LoadDocument(("file://" + fichier).c_str(), &page, &pages, nullptr);
    EXPECT_EQ(pages, 0) << fichier;
    const std::string raison = GetRaisonEchecChargement();
    EXPECT_NE(raison.find(kRaisonHorsDelai), std::string::npos) << raison;
    DisposeDocument(doc);
    // The request is over: what runs next (a reader called directly) is not
    // out of its time.
    EXPECT_FALSE(DelaiRequeteDepasse()) << fichier;
  }
  // Nor after a load that fails before it has a document to dispose of.
  for (const std::string& fichier : {dossier.Chemin("absent.abc"), dossier.Chemin("")}) {
    Rect page{};
    uint16_t pages = 0;
    EXPECT_EQ(LoadDocument(("file://" + fichier).c_str(), &page, &pages, nullptr), nullptr) << fichier;
    EXPECT_FALSE(DelaiRequeteDepasse()) << fichier;
  }
}

// Staff and system distances at the 32-bit end in a MusicXML file are
// ignored: the page draws the notes (it once drew the title alone, after a
// length made from them overflowed).
TEST(DemandesHostiles, AbsurdLayoutDistancesStillDrawTheNotes) {
  DelaiTest sansLimite(0);
  DossierTemp dossier;
  std::string notes =
      "<attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type></time>"
      "<clef><sign>G</sign><line>2</line></clef></attributes>";
  for (const char* pas : {"C", "D", "E", "F"})
    notes += std::string("<note><pitch><step>") + pas +
             "</step><octave>5</octave></pitch><duration>1</duration><type>quarter</type>"
             "<notations><articulations><accent/><staccato/></articulations></notations></note>";
  const std::string grand = "2147483647";
  const std::string texte =
      "<score-partwise><work><work-title>Distances</work-title></work><defaults><staff-layout><staff-distance>" +
      grand + "</staff-distance></staff-layout><system-layout><system-distance>" + grand +
      "</system-distance></system-layout></defaults><part-list><score-part id=\"A\"><part-name>A</part-name>"
      "</score-part><score-part id=\"B\"><part-name>B</part-name></score-part></part-list><part id=\"A\">"
      "<measure number=\"1\">" +
      notes + "</measure></part><part id=\"B\"><measure number=\"1\"><print><staff-layout><staff-distance>" + grand +
      "</staff-distance></staff-layout></print>" + notes + "</measure></part></score-partwise>";
  const std::string fichier = dossier.Ecrit("distances.musicxml", texte);
  Rect page{};
  uint16_t pages = 0;
  Document* doc = LoadDocument(("file://" + fichier).c_str(), &page, &pages, nullptr);
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(pages, 1);
  PicHandle pic = CreatePictPage(doc, 1, pages, &page);
  ASSERT_NE(pic, nullptr);
  // The eight noteheads at least, besides the title and the names.
  EXPECT_GE(TextesPicture(pic), 8);
  KillPicture(pic);
  DisposeDocument(doc);
}

// A large MusicXML file met by a request already out of time: no page, and
// the reason (the reader stops on the clock, it does not read the text out).
TEST(DemandesHostiles, AMusicXMLRequestOutOfTimeFailsWithTheReason) {
  DossierTemp dossier;
  const std::string fichier =
      dossier.Ecrit("titre.musicxml", "<score-partwise><work><work-title>" + std::string(4 << 20, 't') +
                                          "</work-title></work><part-list><score-part id=\"P\"/></part-list>"
                                          "<part id=\"P\"><measure number=\"1\"/></part></score-partwise>");
  DelaiTest echu(1e-9);
  const std::string sortie = dossier.Chemin("titre.pdf");
  QLRequest r;
  QLRequestInit(&r, kQLRequestPreview, BundlePath().c_str(), sortie.c_str(), 0);
  GeneratePreviewForURL(nullptr, &r, ("file://" + fichier).c_str(), nullptr, nullptr);
  QLRequestEnd(&r);
  EXPECT_EQ(r.pagesDrawn, 0);
  EXPECT_NE(std::string(r.failure).find(kRaisonHorsDelai), std::string::npos) << r.failure;
  EXPECT_FALSE(Existe(sortie));
}
