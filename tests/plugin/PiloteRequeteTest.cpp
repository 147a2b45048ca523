// The request driver: what a load gives back on each failure, what it
// leaves behind, and what disposal frees.
#include <gtest/gtest.h>

#include <string>

#include "PluginFixtures.h"
#include "model/Document.h"
#include "model/QRVPOBJ.h"
#include "platform/DateTime.h"
#include "platform/Files.h"
#include "platform/Memory.h"
#include "platform/PictDump.h"
#include "platform/QuickDraw.h"
#include "plugin/FormatFichier.h"
#include "plugin/PiloteRequete.h"
#include "support/NativeDocument.h"
#include "support/NativeScore.h"
#include "system/ContexteRequete.h"
#include "system/QrvFiles.h"

using namespace tamrel_test;

namespace {

int16_t gNbPartitions = 1;
int16_t gIndexCourant = -1;  // -1: as the model leaves it

int16_t ChargeurPartitions(Document* doc, int32_t) {
  for (int i = 0; i < gNbPartitions; i++)
    if (!CreePartitionVide(doc)) return 0;
  doc->misesEnPage[0].echelle = 1.0f;
  doc->orientation = 1;
  if (gIndexCourant >= 0) doc->indexPartitionCourante = gIndexCourant;
  return 1;
}

struct ChargeurTest {
  explicit ChargeurTest(ChargeurDocumentTest c) { SetChargeurDocumentTest(c); }
  ~ChargeurTest() { SetChargeurDocumentTest(nullptr); }
};

}  // namespace

TEST(PiloteRequete, FailuresGiveNullOrAnUnpaginatedDocument) {
  DossierTemp dossier;
  Rect page = {0, 0, 0, 0};
  uint16_t pages = 0;
  char nom[kTailleNomDocument];
  EXPECT_EQ(LoadDocument(nullptr, &page, &pages, nom), nullptr);
  EXPECT_EQ(LoadDocument("file://relative", &page, &pages, nom), nullptr);
  EXPECT_EQ(LoadDocument(("file://" + dossier.Chemin("absent")).c_str(), &page, &pages, nom), nullptr);
  EXPECT_EQ(LoadDocument(("file://" + dossier.chemin).c_str(), &page, &pages, nom), nullptr);  // a folder

  // An unknown file goes to the native reader, which refuses it: a document
  // with no page, the preset rectangle and count untouched.
  const std::string bruit = dossier.Ecrit("bruit aléatoire.dat", std::string(64, '\x7F'));
  Document* doc =
      LoadDocument(("file://" + dossier.chemin + "/bruit%20al%C3%A9atoire.dat").c_str(), &page, &pages, nom);
  ASSERT_NE(doc, nullptr);
  EXPECT_STREQ(nom, "bruit aléatoire.dat");
  EXPECT_EQ(pages, 0);
  EXPECT_EQ(page.bottom, 0);
  EXPECT_EQ(page.right, 0);
  EXPECT_NE(std::string(GetRaisonEchecChargement()), "");
  EXPECT_EQ(GetCurrentOpenFile(), nullptr);
  DisposeDocument(doc);
  DisposeDocument(nullptr);
}

// A zipped score that cannot be extracted ends the load with the stream closed.
TEST(PiloteRequete, FailedExtractionClosesTheStream) {
  DossierTemp dossier;
  const std::string mxl = dossier.Ecrit("partition.mxl", "PK not really");
  Rect page = {0, 0, 0, 0};
  uint16_t pages = 0;
  EXPECT_EQ(LoadDocument(("file://" + mxl).c_str(), &page, &pages, nullptr), nullptr);
  EXPECT_EQ(GetCurrentOpenFile(), nullptr);
  EXPECT_NE(std::string(GetRaisonEchecChargement()), "");
}

TEST(PiloteRequete, AScoreCountsOnePageOnA4AtPrinterResolution) {
  ChargeurTest c(ChargeurPartitions);
  gNbPartitions = 1;
  gIndexCourant = -1;
  DossierTemp dossier;
  Rect page = {0, 0, 0, 0};
  uint16_t pages = 0;
  Document* doc = LoadDocument(dossier.Ecrit("a.tst", "x").c_str(), &page, &pages, nullptr);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(pages, 1);
  EXPECT_EQ(page.top, 0);
  EXPECT_EQ(page.left, 0);
  EXPECT_NEAR(page.right, 4762, 4);   // 210 mm at 576 dpi
  EXPECT_NEAR(page.bottom, 6735, 4);  // 297 mm
  EXPECT_STREQ(GetRaisonEchecChargement(), "");
  EXPECT_NEAR(EchelleContexteDocument(doc), 0.125, 1e-9);
  DisposeDocument(doc);
}

// The current score must be one of the document's: an index equal to the
// count is refused as a damaged document.
TEST(PiloteRequete, CurrentScoreIndexOutOfRangeIsRefused) {
  ChargeurTest c(ChargeurPartitions);
  DossierTemp dossier;
  struct Cas {
    int16_t nb, index;
    uint16_t pages;
  } cas[] = {{2, 1, 1}, {2, 2, 0}, {3, 7, 0}};
  for (const Cas& k : cas) {
    gNbPartitions = k.nb;
    gIndexCourant = k.index;
    Rect page = {0, 0, 0, 0};
    uint16_t pages = 0;
    Document* doc = LoadDocument(dossier.Ecrit("a.tst", "x").c_str(), &page, &pages, nullptr);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(pages, k.pages) << k.index;
    DisposeDocument(doc);
  }
  gIndexCourant = -1;
}

// Three scores, views and the drawing port all go (the leak checker of the
// sanitizer build sees the rest).
TEST(PiloteRequete, DisposeFreesEveryScore) {
  ChargeurTest c(ChargeurPartitions);
  gNbPartitions = 3;
  gIndexCourant = -1;
  DossierTemp dossier;
  uint16_t pages = 0;
  Rect page = {0, 0, 0, 0};
  Document* doc = LoadDocument(dossier.Ecrit("trois.tst", "x").c_str(), &page, &pages, nullptr);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->nbPartitions, 3);
  // The document draws on a hidden dialog: its pages are recorded, never
  // rasterised.
  ASSERT_NE(doc->dialogue, nullptr);
  EXPECT_EQ(doc->portDocument, nullptr);
  EXPECT_EQ(GetPixBaseAddr(GetPortPixMap(GetDialogPort(static_cast<DialogPtr>(doc->dialogue)))), nullptr);
  doc->donneesSupplementaires = NewHandle(100);
  DisposeDocument(doc);
  gNbPartitions = 1;
}

// A page is an erased picture of the frame even without a score.
TEST(PiloteRequete, PageOfADocumentWithoutScoreIsAnErasedFrame) {
  auto* doc = reinterpret_cast<Document*>(NewPtrClear(Size(sizeof(Document))));
  GrafPtr avant;
  GetPort(&avant);
  doc->portDocument = CreateNewPort();
  SetPort(avant);
  Rect frame = {0, 0, 6735, 4762};
  PicHandle pic = CreatePictPage(doc, 1, 1, &frame);
  ASSERT_NE(pic, nullptr);
  std::string listing;
  ASSERT_TRUE(PictDumpHandle(pic, listing));
  EXPECT_NE(listing.find("EraseRect"), std::string::npos) << listing;
  EXPECT_NE(listing.find("6735"), std::string::npos) << listing;
  KillPicture(pic);
  EXPECT_EQ(CreatePictPage(nullptr, 1, 1, &frame), nullptr);
  DisposeDocument(doc);
}

// Text-format imports are new documents dated at their load (undated, their
// page footer's year read 1904).
TEST(PiloteRequete, TextImportsAreDatedAtTheirLoad) {
  DossierTemp dossier;
  const struct {
    const char* nom;
    const char* contenu;
  } cas[] = {
      {"air.abc", "X:1\nT:Air\nM:4/4\nL:1/4\nK:C\nCDEF|\n"},
      {"air.tab", "e|-0-1-|\nB|-----|\nG|-----|\nD|-----|\nA|-----|\nE|-----|\n"},
  };
  for (const auto& c : cas) {
    uint32_t avant = 0, apres = 0;
    GetDateTime(&avant);
    Rect page = {0, 0, 0, 0};
    uint16_t pages = 0;
    Document* doc = LoadDocument(dossier.Ecrit(c.nom, c.contenu).c_str(), &page, &pages, nullptr);
    GetDateTime(&apres);
    ASSERT_NE(doc, nullptr) << c.nom;
    EXPECT_GE(doc->dates[0], avant) << c.nom;
    EXPECT_LE(doc->dates[0], apres) << c.nom;
    DisposeDocument(doc);
  }
}

// Loading makes the document's folder current while the document is open;
// whatever the load gives, the caller's folder is current again once the
// load failed or the last open document is disposed of.
TEST(PiloteRequete, TheCallersFolderComesBackAfterTheRequest) {
  ChargeurTest c(ChargeurPartitions);
  gNbPartitions = 1;
  gIndexCourant = -1;
  // The thread's current folder; the process's working directory never moves.
  auto courant = [] {
    int16_t v = 0;
    int32_t d = 0;
    char ici[4096];
    if (HGetVol(&v, &d) != noErr || PlatformPathForDirID(v, d, ici, sizeof ici) != noErr) return std::string();
    return std::string(ici);
  };
  auto processus = [] {
    char ici[4096];
    return getcwd(ici, sizeof ici) ? std::string(ici) : std::string();
  };
  const std::string avant = courant(), avantProcessus = processus();
  DossierTemp appelant, documents;
  ASSERT_EQ(HSetVol(kVolumeRacine, PlatformDirIDForPath(appelant.chemin.c_str())), noErr);
  struct Cas {
    const char* nom;
    std::string contenu;
    bool document;  // a document comes back (else null)
  } cas[] = {
      {"partition.tst", "x", true},                  // read and paginated
      {"bruit.dat", std::string(64, '\x7F'), true},  // refused by the native reader
      {"air.abc", "X:1\nT:No music\n", true},        // an ABC file without music
      {"partition.mxl", "PK not really", false},     // the zipped score cannot be extracted
  };
  for (const Cas& k : cas) {
    Rect page = {0, 0, 0, 0};
    uint16_t pages = 0;
    Document* doc = LoadDocument(documents.Ecrit(k.nom, k.contenu).c_str(), &page, &pages, nullptr);
    EXPECT_EQ(doc != nullptr, k.document) << k.nom;
    if (doc) {
      EXPECT_EQ(courant(), documents.chemin) << k.nom;
      DisposeDocument(doc);
    }
    EXPECT_EQ(courant(), appelant.chemin) << k.nom;
  }
  // Two documents open at once: the caller's folder comes back with the last.
  Rect page = {0, 0, 0, 0};
  uint16_t pages = 0;
  Document* un = LoadDocument(documents.Ecrit("un.tst", "x").c_str(), &page, &pages, nullptr);
  Document* deux = LoadDocument(documents.Ecrit("deux.tst", "x").c_str(), &page, &pages, nullptr);
  ASSERT_NE(un, nullptr);
  ASSERT_NE(deux, nullptr);
  DisposeDocument(un);
  EXPECT_EQ(courant(), documents.chemin);
  DisposeDocument(deux);
  EXPECT_EQ(courant(), appelant.chemin);
  EXPECT_EQ(processus(), avantProcessus);
  ASSERT_EQ(HSetVol(kVolumeRacine, PlatformDirIDForPath(avant.c_str())), noErr);
}

// Laying the pages out walks every bar of the score: a load does it once,
// with the document's layout settled (its print mode, zoom and resolution),
// whatever the format and however many bars the score claims.
TEST(PiloteRequete, ALoadLaysThePagesOutOnce) {
  DossierTemp dossier;
  StaffRecord melodie;
  for (int i = 0; i < 24; i++) {
    SignRecord n;
    n.kind = uint8_t(52 + (i * 5) % 19);
    n.duration = n.written = uint32_t(10080) << (i % 3);
    melodie.notes.push_back(n);
  }
  ScoreRecord sc;
  sc.staves = {melodie, melodie};
  sc.lastBar = 400;
  NativeDocument natif;
  natif.version = 0x9805;
  natif.lzw = 1;
  natif.scores.push_back(ScoreSection(sc));
  const std::vector<uint8_t> octets = WriteNativeDocument(natif);
  const struct {
    const char* nom;
    std::string contenu;
  } cas[] = {
      {"melodie.qrv", std::string(octets.begin(), octets.end())},
      {"air.abc", "X:1\nT:Air\nM:4/4\nL:1/4\nK:C\nCDEF|GABc|\n"},
      {"air.tab", "e|-0-1-|-3-|\nB|-----|---|\nG|-----|---|\nD|-----|---|\nA|-----|---|\nE|-----|---|\n"},
      // A file of its own staff size and a system break: the bars' widths
      // and the break are read before the one layout.
      {"air.musicxml",
       "<?xml version=\"1.0\"?><score-partwise version=\"3.1\">"
       "<defaults><scaling><millimeters>8</millimeters><tenths>40</tenths></scaling></defaults>"
       "<part-list><score-part id=\"P1\"><part-name>Flute</part-name></score-part></part-list><part id=\"P1\">"
       "<measure number=\"1\" width=\"300\"><attributes><divisions>1</divisions><key><fifths>2</fifths></key>"
       "<time><beats>4</beats><beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef></attributes>"
       "<note><pitch><step>D</step><octave>5</octave></pitch><duration>4</duration><type>whole</type></note></measure>"
       "<measure number=\"2\"><print new-system=\"yes\"/>"
       "<note><pitch><step>A</step><octave>4</octave></pitch><duration>4</duration><type>whole</type></note></measure>"
       "</part></score-partwise>"},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    Rect page = {0, 0, 0, 0};
    uint16_t pages = 0;
    Document* doc = LoadDocument(("file://" + dossier.Ecrit(c.nom, c.contenu)).c_str(), &page, &pages, nullptr);
    ASSERT_NE(doc, nullptr);
    EXPECT_GE(pages, 1);
    EXPECT_EQ(Requete().misesEnPage, 1u);
    DisposeDocument(doc);
  }
}

// A system kept whole that is taller than the page under the titles: the
// music shrinks until it starts on the first page, rather than leave that
// page to the titles alone.
TEST(PiloteRequete, ATallFirstSystemStartsUnderTheTitles) {
  DossierTemp dossier;
  std::string liste, parties;
  for (int i = 0; i < 20; i++) {
    const std::string id = "P" + std::to_string(i);
    liste += "<score-part id=\"" + id + "\"><part-name>Part</part-name></score-part>";
    parties += "<part id=\"" + id +
               "\"><measure number=\"1\"><attributes><divisions>1</divisions><time><beats>4</beats>"
               "<beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef></attributes>"
               "<note><pitch><step>C</step><octave>5</octave></pitch><duration>4</duration><type>whole</type></note>"
               "</measure></part>";
  }
  const std::string xml =
      "<?xml version=\"1.0\"?><score-partwise version=\"3.1\"><work><work-title>Tall Score</work-title></work>"
      "<identification><creator type=\"composer\">Someone</creator></identification><part-list>" +
      liste + "</part-list>" + parties + "</score-partwise>";
  Rect page = {0, 0, 0, 0};
  uint16_t pages = 0;
  Document* doc = LoadDocument(("file://" + dossier.Ecrit("tall.musicxml", xml)).c_str(), &page, &pages, nullptr);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(pages, 1);
  DisposeDocument(doc);
}
