// Files built to make a preview run long: what the request path makes of
// them is asserted (pages, what a page holds, the failure it reports), never
// how long it took.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "PluginFixtures.h"
#include "platform/Memory.h"
#include "platform/PictFormat.h"
#include "platform/QLRequest.h"
#include "plugin/GenerateurApercu.h"
#include "plugin/PiloteRequete.h"
#include "support/TestPaths.h"
#include "system/BudgetRequete.h"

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

// A request out of time draws no page: the preview and the thumbnail fail
// with the reason, and nothing is written.
TEST(DemandesHostiles, ARequestOutOfTimeDrawsNoPageAndSaysWhy) {
  DossierTemp dossier;
  const std::string fichier = dossier.Ecrit("run.abc", RunSansBarres(2000));
  DelaiTest echu(1e-9);
  for (bool vignette : {false, true}) {
    const std::string sortie = dossier.Chemin(vignette ? "run.png" : "run.pdf");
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
}
