// One printed page looked at for what it draws: the titles above the first
// system and never across a staff, the page number of the footer below the
// last system and the staff names left of the staves. Drawn facts, not a picture the code wrote: the
// picture once committed showed the title drawn across the first staff.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "layout/ImpressionPartition.h"
#include "layout/Imprimante.h"
#include "layout/ModesEcran.h"
#include "layout/PaginationFixtures.h"
#include "layout/TracePage.h"
#include "model/ModeAffichage.h"
#include "model/ObjetsLibres.h"
#include "model/Portee.h"
#include "model/Vues.h"
#include "platform/QuickDraw.h"
#include "platform/SpecialFolders.h"
#include "system/Offscreens.h"
#include "system/Strings.h"
#include "text/Fontes.h"

namespace {

// Two named staves over twelve bars with a title, a composer, a header, a
// footer and a framed rectangle anchored to every page, printed at 72 dpi.
struct PageImprimee : PartitionPaginee {
  // titresBlancs: titles of blank text, laid out as the others and drawing
  // no ink.
  explicit PageImprimee(bool titresBlancs = false) : PartitionPaginee(2, 12) {
    std::strcpy(doc->titres[0].texte, titresBlancs ? "      " : "Sonata");
    std::strcpy(doc->titres[1].texte, titresBlancs ? "           " : "A. Composer");
    for (StrTitre& t : doc->titres) {
      FixeTextStyleStd(&t.style);
      t.style.size = 24;
    }
    doc->titres[0].flag = 1;
    doc->titres[1].flag = 255;
    MiseEnPage& m = Setup();
    m.titres = 1;
    m.margeGauche = m.margeDroite = m.margeHaut = m.margeBas = 150;
    m.pasSurDernierePage = 0;  // the reference page shares its free height
    std::memset(&m.enTete.modele, 0, sizeof m.enTete.modele);
    std::memset(&m.basDePage.modele, 0, sizeof m.basDePage.modele);
    strnzcpy(m.basDePage.modele[1], "$P / $N", sizeof m.basDePage.modele[1]);
    const char* noms[2][2] = {{"Violin", "Vl."}, {"Cello", "Vc."}};
    for (int s = 0; s < 2; s++) {
      AspectGraphiquePortee& a = (*Staff(s))->aspect;
      strnzcpy(a.nom, noms[s][0], sizeof a.nom);
      strnzcpy(a.nomAbrege, noms[s][1], sizeof a.nomAbrege);
    }
    const int i = NewObjetLibre(doc, 3);
    ObjetLibre& o = reinterpret_cast<ObjetLibre*>(*(*score)->objetsLibres)[i];
    o.valeur2 = 2;  // every page
    o.flags[0] = 1;
    o.rect = Rect{50, 50, 100, 400};
    o.valeurs3[0] = 5;
    doc->orientation = 1;
    FixeResolutionStdImprimante();
    GetPrInfoDocument(doc, &info);
    InitVueCourante(doc);
    (*score)->resolutionImpression = info.resH;
    InjecteZoomPartition(score, 72.0f);
    SetModeEcran(score, kModeEcranImpression);
    SetDpiDest(info.resH);
    InitPortees(score);
    SetTabEltMesureModifie(score, kTabEltMarges);
    UpdateTabEltMesure(score, kTabEltTout);
  }
  PrInfo info{};
};

}  // namespace

class PageReference : public ::testing::Test {
 protected:
  void SetUp() override {
    LibereImprimante();
    VirtualPrinter v;
    v.defaultResolution = v.maxResolution = 72.0;
    SetVirtualPrinter(v);
  }
  void TearDown() override {
    LibereImprimante();
    ResetVirtualPrinter();
  }
};

namespace {

// The first page printed at 72 dpi into a white picture.
Offscreen Imprime(PageImprimee& p) {
  const int16_t w = int16_t(p.info.page.right - p.info.page.left);
  const int16_t h = int16_t(p.info.page.bottom - p.info.page.top);
  Offscreen page = CreeOffscreen(w, h, 32);
  if (!page) return nullptr;
  CGrafPtr avant = nullptr;
  GetPort(&avant);
  SetPort(page);
  Rect tout{0, 0, h, w};
  ForeColor(blackColor);
  BackColor(whiteColor);
  EraseRect(&tout);
  ImprimePartition(p.doc, &p.Setup(), 1, &p.info);
  SetPort(avant);
  return page;
}

bool Encre(Offscreen page, int16_t x, int16_t y) { return (QDGetPixel(page, x, y) & 0xFFFFFF) != 0xFFFFFF; }

}  // namespace

TEST_F(PageReference, FirstPageOfAScoreAsPrinted) {
  PageImprimee p;
  ASSERT_GE(CombienDePages(p.score), 1);
  const int16_t w = int16_t(p.info.page.right - p.info.page.left);
  const int16_t h = int16_t(p.info.page.bottom - p.info.page.top);
  ASSERT_GT(w, 0);
  ASSERT_GT(h, 0);
  Offscreen page = Imprime(p);
  ASSERT_NE(page, nullptr);
  // The same page with titles of blank text: the same layout, no title ink.
  // What differs is the titles' ink.
  PageImprimee blanc(true);
  Offscreen sansTitres = Imprime(blanc);
  ASSERT_NE(sansTitres, nullptr);

  const std::vector<Systeme> systemes = p.Systemes(0);
  ASSERT_FALSE(systemes.empty());
  ASSERT_EQ(blanc.Systemes(0).size(), systemes.size());
  EXPECT_EQ(blanc.Systemes(0)[0].rectDessin.top, systemes[0].rectDessin.top) << "the blank titles moved the music";
  const Rect premier = systemes[0].rectDessin, dernier = systemes.back().rectDessin;

  int32_t titres = 0, titresSurLaMusique = 0, sousLaMusique = 0, aGauche = 0;
  for (int16_t y = 0; y < h; y++)
    for (int16_t x = 0; x < w; x++) {
      const bool a = Encre(page, x, y);
      if (a != Encre(sansTitres, x, y)) {
        titres++;
        if (y >= premier.top) titresSurLaMusique++;
      }
      if (a && y > dernier.bottom) sousLaMusique++;
      if (a && x < premier.left && y >= premier.top && y < premier.bottom) aGauche++;
    }
  EXPECT_GT(titres, 100) << "no title drawn";
  EXPECT_EQ(titresSurLaMusique, 0) << "title ink at or below the first system's top";
  EXPECT_GT(sousLaMusique, 10) << "no footer below the last system";
  EXPECT_GT(aGauche, 10) << "no staff names left of the first system";
  RozoClosePortOffscreen(sansTitres);
  RozoClosePortOffscreen(page);
}
