#include "layout/Zorodava.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "layout/ModesEcran.h"
#include "layout/ServicesMiseEnPage.h"
#include "layout/Zoom.h"
#include "model/CvtTemps.h"
#include "model/Document.h"
#include "model/ModelFixtures.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/QRVPOBJ.h"
#include "model/QrvText.h"
#include "model/Ruban.h"
#include "model/Signe.h"
#include "model/TabEltMesure.h"
#include "notation/AjusteCoules.h"
#include "plugin/LectureDocument.h"
#include "system/BudgetRequete.h"
#include "system/ContexteRequete.h"
#include "system/Handles.h"
#include "system/QrvFiles.h"

namespace {

constexpr int32_t kNoire = 40320;
constexpr int32_t kCroche = 20160;

// A score at 72 dpi whose bars and staves each test lays down, spaced by the
// engine with the factory settings.
struct ZorodavaTest : ::testing::Test {
  Document* doc = NouveauDocument();
  Partition** score = NewPartition(doc);
  int16_t dpi = GetDpiDest();

  ZorodavaTest() { SetDpiDest(72); }
  ~ZorodavaTest() override {
    SetDpiDest(dpi);
    LibereDocument(doc);
  }

  // n bars of num/den.
  void Mesures(int32_t n, int16_t num, int16_t den) {
    AddEltTabEltMesureRuban(score, n);
    (*score)->nbMesures = int16_t(n);
    for (int32_t b = 0; b < n; b++) {
      Ligne(b).division.numerateur = num;
      Ligne(b).division.denominateur = den;
    }
  }
  Portee** NouvellePortee(uint32_t type = kTypePorteeStandard) { return NewPortee(score, type); }
  TabEltMesure& Ligne(int32_t bar) { return GetLignesTabElt((*score)->tabEltMesure[0])[bar]; }
  Signe& Note(Portee** staff, int32_t i) { return reinterpret_cast<Signe*>(*(*staff)->notes)[i]; }
  // The engine on with the factory settings, and every table rebuilt.
  void Espace(uint8_t perStaff) {
    SetZorodavaUsine(&(*score)->zorodava);
    (*score)->zorodava.on = 1;
    (*score)->zorodava.perStaff = perStaff;
    SetTabEltMesureModifie(score, kTabEltTout);
    UpdateTabEltMesure(score, kTabEltTout);
  }
  std::vector<int32_t> Temps() {
    std::vector<int32_t> v;
    for (int16_t i = 0; i < etatZorodava().nbTaquets; i++) v.push_back(etatZorodava().tabTaquet[i].time);
    return v;
  }
  std::vector<int32_t> X() {
    std::vector<int32_t> v;
    for (int16_t i = 0; i < etatZorodava().nbTaquets; i++) v.push_back(etatZorodava().tabTaquet[i].x);
    return v;
  }
};

TEST_F(ZorodavaTest, AThreeEightBarOfAQuarterThenAnEighthWithASharp) {
  // 3/8: a quarter, then an eighth with a sharp. The quarter takes 120 after
  // it, the sharp 40 before the eighth, the eighth 72 and 8 more as a short
  // note: columns at 0, 160 and 240, on shared and on per-staff columns.
  for (uint8_t perStaff : {0, 1}) {
    SCOPED_TRACE(perStaff);
    Mesures(1, 3, 8);
    Portee** staff = NouvellePortee();
    AjouteSigne(staff, 60, kNoire);
    AjouteSigne(staff, 63, kCroche);
    Espace(perStaff);
    GetCachedZorodavaTaquets(score, 0);
    EXPECT_EQ(Temps(), (std::vector<int32_t>{0, kNoire, kNoire + kCroche}));
    EXPECT_EQ(X(), (std::vector<int32_t>{0, 160, 240}));
    EXPECT_EQ(etatZorodava().tabTaquet[1].hasAccidental, 1);
    EXPECT_EQ(etatZorodava().tabTaquet[1].shortNote, 1);
    EXPECT_EQ(Ligne(0).echelleZorodava, 240u);
    // The bar's scale: 240 x 161280 / 60480.
    EXPECT_EQ(Ligne(0).echelle, 640);
    EXPECT_EQ(Note(staff, 0).posZorodava, 0);
    EXPECT_EQ(Note(staff, 1).posZorodava, 160);
    LibereDocument(doc);
    doc = NouveauDocument();
    score = NewPartition(doc);
  }
}

TEST_F(ZorodavaTest, SpaceAfterADuration) {
  const ZorodavaSetup z = [] {
    ZorodavaSetup s;
    SetZorodavaUsine(&s);
    return s;
  }();
  const struct {
    int32_t duree;
    int32_t espace;
  } cas[] = {
      {0, 40},      {2519, 40},   {2520, 40},    {5040, 48},    {10080, 56},   {kCroche, 72},  {kNoire, 120},
      {60480, 140}, {80640, 160}, {120960, 180}, {161279, 199}, {161280, 200}, {1000000, 200}, {-1, 40},
  };
  for (const auto& c : cas) EXPECT_EQ(CvtDureeNoteEnSpaceUnit(&z, c.duree), c.espace) << c.duree;
}

TEST_F(ZorodavaTest, StavesOnTheirOwnColumnsAreAlignedOnEveryOnset) {
  // 2/4. Staff A: two quarters. Staff B: an eighth, an eighth with a sharp, a
  // quarter. On its own, A would put its second quarter at 128 and B at 208:
  // aligned, both stand at 208, and B's sharp pushes nothing of A.
  for (uint8_t perStaff : {0, 1}) {
    SCOPED_TRACE(perStaff);
    Mesures(1, 2, 4);
    Portee** a = NouvellePortee();
    AjouteSigne(a, 60, kNoire);
    AjouteSigne(a, 60, kNoire);
    Portee** b = NouvellePortee();
    AjouteSigne(b, 60, kCroche);
    AjouteSigne(b, 63, kCroche);
    AjouteSigne(b, 60, kNoire);
    Espace(perStaff);
    EXPECT_EQ(Note(a, 1).posZorodava, 208);
    EXPECT_EQ(Note(b, 1).posZorodava, 120);
    EXPECT_EQ(Note(b, 2).posZorodava, 208);
    EXPECT_EQ(Ligne(0).echelleZorodava, 328u);
    LibereDocument(doc);
    doc = NouveauDocument();
    score = NewPartition(doc);
  }
}

TEST_F(ZorodavaTest, SmallNotesTakeTheRoomOfSmallNotes) {
  // 2/4: a quarter, then four sixteenths of a size. At full size the quarter
  // takes 120 and the gap 8, each sixteenth 64 and the gap 8. Cue notes (size
  // 70) take 70% of that room; the quarter before them keeps its own. Notes
  // not drawn take no room: the quarter spans the bar and they stand in
  // proportion to time. A column where a full-size note of another staff
  // starts stays full.
  const struct {
    uint8_t taille;
    bool autrePortee;  // a second staff of full-size sixteenths
    std::vector<int32_t> x;
  } cas[] = {
      {100, false, {0, 128, 200, 272, 344}},
      {70, false, {0, 125, 174, 223, 272}},
      {0, false, {0, 80, 100, 120, 140}},
      {70, true, {0, 128, 200, 272, 344}},
  };
  for (const auto& c : cas) {
    for (uint8_t perStaff : {0, 1}) {
      SCOPED_TRACE(testing::Message() << int(c.taille) << " " << c.autrePortee << " " << int(perStaff));
      Mesures(1, 2, 4);
      Portee** staff = NouvellePortee();
      AjouteSigne(staff, 60, kNoire);
      Note(staff, 0).taille = 100;
      for (int32_t i = 1; i <= 4; i++) {
        AjouteSigne(staff, 60, kCroche / 2);
        Note(staff, i).taille = c.taille;
      }
      if (c.autrePortee) {
        Portee** autre = NouvellePortee();
        AjouteSigne(autre, kSigneSilence, kNoire);
        for (int32_t i = 1; i <= 4; i++) AjouteSigne(autre, 48, kCroche / 2);
      }
      Espace(perStaff);
      std::vector<int32_t> x;
      for (int32_t i = 0; i <= 4; i++) x.push_back(Note(staff, i).posZorodava);
      EXPECT_EQ(x, c.x);
      LibereDocument(doc);
      doc = NouveauDocument();
      score = NewPartition(doc);
    }
  }
}

TEST_F(ZorodavaTest, ANoteTiedOverTheBarLineIsSeenFromTheNextBar) {
  // 4/4: a dotted half, then a note of a quarter and an eighth that sounds an
  // eighth into bar 1, then a half and a dotted quarter.
  Mesures(2, 4, 4);
  Portee** staff = NouvellePortee();
  AjouteSigne(staff, 60, 3 * kNoire);
  AjouteSigne(staff, 62, kNoire + kCroche);
  AjouteSigne(staff, 64, 2 * kNoire);
  AjouteSigne(staff, 65, kNoire + kCroche);
  Espace(1);
  // Bar 1 is scanned from bar 0, where the tied note starts.
  EXPECT_EQ(CreeTaquetsZorodavaMesure(score, 0, 0), 0);
  EXPECT_EQ(CreeTaquetsZorodavaMesure(score, 1, 0), 2);
  // Its piece in bar 1 is an eighth: a short note at the bar's first column
  // (72 + 8), then 8 before the half (160) and 8 before the dotted quarter (140).
  EXPECT_EQ(Temps(), (std::vector<int32_t>{161280, 161280 + kCroche, 161280 + 5 * kCroche, 2 * 161280}));
  EXPECT_EQ(X(), (std::vector<int32_t>{0, 88, 256, 396}));
  EXPECT_EQ(etatZorodava().tabTaquet[0].shortNote, 1);
}

TEST_F(ZorodavaTest, ANoteOverManyBarsHasAColumnForEachOfItsPiecesInEveryBar) {
  // 5/4, eight bars: a bar is written as a whole note tied to a quarter.
  // Staff A: a quarter, a note of six bars and two beats whose first part is
  // an eighth (tied on from there), a quarter, a dotted half. Staff B: a
  // whole-bar rest, a quarter, then a note of six bars and a quarter. The
  // document's spacing walks the bars in order; each bar worked out alone
  // must come out the same.
  constexpr int32_t kMesure = 5 * kNoire;
  const auto onsets = [&] {
    std::vector<int32_t> v = Temps();
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
  };
  for (uint8_t perStaff : {0, 1}) {
    SCOPED_TRACE(perStaff);
    doc->partitionCourante = score;  // the document's spacing walks its current score
    Mesures(8, 5, 4);
    Portee** a = NouvellePortee();
    AjouteSigne(a, 60, kNoire);
    AjouteSigne(a, 62, 6 * kMesure + 2 * kNoire);
    Note(a, 1).premierePartieLiee = kCroche;
    AjouteSigne(a, 64, kNoire);
    AjouteSigne(a, 66, 3 * kNoire);
    Portee** b = NouvellePortee();
    AjouteSigne(b, kSigneSilence, kMesure);
    AjouteSigne(b, 55, kNoire);
    AjouteSigne(b, 57, 6 * kMesure + kNoire);
    Espace(perStaff);
    std::vector<std::vector<int32_t>> temps, x;
    for (int32_t bar = 0; bar < 8; bar++) {
      GetCachedZorodavaTaquets(score, bar);
      temps.push_back(Temps());
      x.push_back(X());
    }
    // Bar 0: the quarter, the long note's eighth, then its pieces to the bar
    // line (beats 1.5 to 4, 4 to 5). Bar 3: the whole note and the quarter of
    // each staff's piece. Bar 6: A's last piece (a dotted half), its quarter
    // and dotted half, B's whole note and quarter.
    GetCachedZorodavaTaquets(score, 0);
    EXPECT_EQ(onsets(), (std::vector<int32_t>{0, kNoire, kNoire + kCroche, 4 * kNoire, kMesure}));
    GetCachedZorodavaTaquets(score, 3);
    EXPECT_EQ(onsets(), (std::vector<int32_t>{3 * kMesure, 3 * kMesure + 4 * kNoire, 4 * kMesure}));
    GetCachedZorodavaTaquets(score, 6);
    EXPECT_EQ(onsets(),
              (std::vector<int32_t>{6 * kMesure, 6 * kMesure + 3 * kNoire, 6 * kMesure + 4 * kNoire, 7 * kMesure}));
    for (int32_t bar = 0; bar < 8; bar++) {
      SCOPED_TRACE(bar);
      CreeTaquetsZorodavaMesure(score, bar, 0);
      EXPECT_EQ(Temps(), temps[size_t(bar)]);
      EXPECT_EQ(X(), x[size_t(bar)]);
    }
    LibereDocument(doc);
    doc = NouveauDocument();
    score = NewPartition(doc);
  }
}

TEST_F(ZorodavaTest, ABarOfThousandsOfOnsetsGetsOneColumnPerOnset) {
  // 4/4: staff A plays 4,032 notes of 40 ticks, staff B four quarters. Every
  // onset of A has its own column, B's quarters stand on A's columns of the
  // same times, and the notes stand left to right in time order.
  constexpr int32_t kNotes = 4032, kDuree = 161280 / kNotes;
  for (uint8_t perStaff : {0, 1}) {
    SCOPED_TRACE(perStaff);
    Mesures(1, 4, 4);
    Portee** a = NouvellePortee();
    for (int32_t i = 0; i < kNotes; i++) AjouteSigne(a, int16_t(60 + i % 12), kDuree);
    Portee** b = NouvellePortee();
    for (int i = 0; i < 4; i++) AjouteSigne(b, 48, kNoire);
    Espace(perStaff);
    GetCachedZorodavaTaquets(score, 0);
    std::vector<int32_t> temps = Temps();
    temps.erase(std::unique(temps.begin(), temps.end()), temps.end());
    // The onsets and the bar's end, each once.
    ASSERT_EQ(temps.size(), size_t(kNotes) + 1);
    for (int32_t i = 0; i <= kNotes; i++) ASSERT_EQ(temps[size_t(i)], i * kDuree) << i;
    // With shared columns, the one list: no column is made twice.
    if (!perStaff) {
      EXPECT_EQ(etatZorodava().nbTaquets, kNotes + 1);
    }
    for (int32_t i = 1; i < kNotes; i++) ASSERT_GT(Note(a, i).posZorodava, Note(a, i - 1).posZorodava) << i;
    for (int q = 0; q < 4; q++)
      EXPECT_EQ(Note(b, q).posZorodava, Note(a, q * kNotes / 4).posZorodava) << "quarter " << q;
    LibereDocument(doc);
    doc = NouveauDocument();
    score = NewPartition(doc);
  }
}

// The document's spacing stops on the request's clock: out of time, no bar
// is spaced (the request fails); with time, every bar is.
TEST_F(ZorodavaTest, TheDocumentsSpacingStopsWhenTheRequestIsOutOfTime) {
  doc->partitionCourante = score;
  Mesures(3, 2, 4);
  Portee** staff = NouvellePortee();
  for (int i = 0; i < 6; i++) AjouteSigne(staff, 60, kNoire);
  Espace(1);
  const double avant = DelaiRequete();
  for (const bool echu : {true, false}) {
    SCOPED_TRACE(echu);
    for (int i = 0; i < 6; i++) Note(staff, i).posZorodava = -7;
    FixeDelaiRequete(echu ? 1e-9 : 0);
    DebutBudgetRequete();
    RecalculeZorodavaDocument(doc);
    FinBudgetRequete();
    // The second note of each bar stands right of the first once spaced.
    for (int i = 1; i < 6; i += 2) EXPECT_EQ(Note(staff, i).posZorodava == -7, echu) << i;
  }
  FixeDelaiRequete(avant);
}

TEST_F(ZorodavaTest, NaturalWidthAndScaleOfEmptyRestAndWholeNoteBars) {
  // Bar 0: nothing any staff spaces (a tempo staff); bar 1: only rests;
  // bar 2: a whole note (200, raised to the smallest scale).
  Mesures(3, 4, 4);
  Portee** tempo = NouvellePortee(kTypePorteeTempo);
  AjouteSigne(tempo, 60, 3 * 161280);
  Portee** staff = NouvellePortee();
  AjouteSigne(staff, kSigneSilence, 161280);
  AjouteSigne(staff, kSigneSilence, 161280);
  AjouteSigne(staff, 60, 161280);
  (*staff)->affichee = 0;
  Espace(1);
  EXPECT_EQ(CreeTaquetsZorodavaMesure(score, 0, 0), 1);
  EXPECT_EQ(etatZorodava().nbTaquets, 0);
  EXPECT_EQ(Ligne(0).echelleZorodava, 1u);
  EXPECT_EQ(Ligne(0).echelle, 600);
  (*staff)->affichee = 1;
  const struct {
    int32_t bar;
    uint32_t naturelle;
    uint16_t echelle;
  } cas[] = {{1, 200, 600}, {2, 200, 300}};
  for (const auto& c : cas) {
    CreeTaquetsZorodavaMesure(score, c.bar, c.bar);
    EXPECT_EQ(Ligne(c.bar).echelleZorodava, c.naturelle) << c.bar;
    EXPECT_EQ(Ligne(c.bar).echelle, c.echelle) << c.bar;
  }
}

TEST_F(ZorodavaTest, TimesAndPixelsThroughTheColumns) {
  // Bar 0: the 3/8 example; bar 1: a whole-bar filler rest.
  Mesures(2, 3, 8);
  Portee** staff = NouvellePortee();
  AjouteSigne(staff, 60, kNoire);
  AjouteSigne(staff, 63, kCroche);
  AjouteSigne(staff, kSigneSilenceFantome, 3 * kCroche);
  Ligne(0).margeDroite = 20;
  Espace(1);
  const struct {
    int32_t bar, dt;
    float largeur;
    int32_t x;
  } cas[] = {
      {0, 0, 240, 0},
      {0, kNoire, 240, 160},
      {0, kNoire + 2, 240, 160},            // within 2 ticks of a note: on it
      {0, kNoire - 2, 480, 320},            // scaled to the width
      {0, kNoire + kCroche / 2, 240, 200},  // between two columns
      {0, kNoire / 2, 240, 80},             // between the two notes
      {-1, 100, 240, 0},                    // no bar
      {1, 3 * kCroche / 2, 300, 150},       // a whole-bar rest: halfway
  };
  for (const auto& c : cas)
    EXPECT_EQ(ZorodavaCalculePosGraphiqueIntermediaire(score, true, c.bar, c.dt, c.largeur), c.x)
        << c.bar << " " << c.dt;
  int32_t eighthKept = 0;
  {
    // The bars' onsets kept (as while a page is drawn) give the same answers;
    // columns made again meanwhile are followed: the eighth without its sharp
    // moves left.
    OnsetsMesuresRetenus onsets;
    for (const auto& c : cas)
      EXPECT_EQ(ZorodavaCalculePosGraphiqueIntermediaire(score, true, c.bar, c.dt, c.largeur), c.x)
          << "kept " << c.bar << " " << c.dt;
    Note(staff, 1).kind = 64;
    SetTabEltMesureModifie(score, kTabEltEspacement);
    UpdateTabEltMesure(score, kTabEltTout);
    eighthKept = ZorodavaCalculePosGraphiqueIntermediaire(score, true, 0, kNoire, 240);
  }
  EXPECT_LT(eighthKept, 160);
  EXPECT_EQ(eighthKept, ZorodavaCalculePosGraphiqueIntermediaire(score, true, 0, kNoire, 240));
  Note(staff, 1).kind = 63;
  Espace(1);

  // Fractions of the bar's width back to ticks.
  EXPECT_EQ(ZorodavaCalculePosTempsIntermediaire(score, (*score)->tabEltMesure[0], 0, 0.0f), 0);
  EXPECT_EQ(ZorodavaCalculePosTempsIntermediaire(score, (*score)->tabEltMesure[0], 0, 160.0f / 240.0f), kNoire);
  EXPECT_EQ(ZorodavaCalculePosTempsIntermediaire(score, (*score)->tabEltMesure[0], 0, 80.0f / 240.0f), kNoire / 2);

  // The piano roll and back: an onset comes back within a pixel's worth of
  // ticks; outside a bar's music the times step just before the bar, or just
  // before the next one.
  for (int32_t t : {0, kNoire, kNoire + kCroche}) {
    const int32_t bar = CvtTempsEnMesure(score, t);
    const int32_t parPixel = CvtMesureEnDureeMesure(score, bar) / CvtMesureEnTailleUtileMesureRuban(score, bar) + 1;
    const int32_t retour = ZorodavaCvtPixelRubanEnTemps(score, ZorodavaCvtTempsEnPixelRuban(score, t));
    EXPECT_LE(std::abs(retour - t), parPixel) << t;
  }
  EXPECT_EQ(ZorodavaCvtTempsEnPixelRuban(score, kNoire) - CvtMesureEnPixelRuban(score, 0),
            std::lround(160.0 * CvtMesureEnTailleUtileMesureRuban(score, 0) / 240.0));
  const int32_t musique1 = CvtMesureEnPixelRuban(score, 1);
  const int32_t marge1 = CalculeMargeDebutMesureRuban(score, 1);
  ASSERT_GT(marge1, 2);
  EXPECT_EQ(ZorodavaCvtPixelRubanEnTemps(score, musique1 - marge1 / 2 - 1), 3 * kCroche - 2);
  const int32_t finMusique0 = CvtMesureEnPixelRuban(score, 0) + CvtMesureEnTailleUtileMesureRuban(score, 0);
  EXPECT_EQ(ZorodavaCvtPixelRubanEnTemps(score, finMusique0), 3 * kCroche - 3);
  // Past the last bar the page x is not held.
  EXPECT_EQ(ZorodavaCvtTempsEnPixelEcran(score, 100 * 161280), -1);
}

// While a bar's notes are kept (a page drawn, the texts widened), a time's
// place and a place's time are the walk's answers: on notes, between them,
// and where the staves' onsets stand apart, with one column for all staves
// or each on its own.
TEST_F(ZorodavaTest, TimesAndPlacesFromTheKeptNotesAnswerAsTheWalk) {
  Mesures(2, 4, 4);
  Portee** haut = NouvellePortee();
  Portee** bas = NouvellePortee();
  for (int8_t h : {60, 62, 64, 65}) AjouteSigne(haut, h, kNoire);
  for (int i = 0; i < 6; i++) AjouteSigne(bas, int8_t(48 + i), 2 * kNoire / 3);  // triplets
  AjouteSigne(bas, 55, kCroche);
  AjouteSigne(bas, 57, kCroche);
  AjouteSigne(bas, 59, kNoire);
  for (const uint8_t perStaff : {0, 1}) {
    SCOPED_TRACE(int(perStaff));
    Espace(perStaff);
    Handle lignes = (*score)->tabEltMesure[0];
    const int32_t duree = CvtMesureEnDureeMesure(score, 0);
    std::vector<int32_t> places, temps;
    for (int32_t dt = 0; dt <= duree; dt += 630)
      places.push_back(ZorodavaCalculePosGraphiqueIntermediaire(score, true, 0, dt, 997.0f));
    for (int k = 0; k <= 997; k++)
      temps.push_back(ZorodavaCalculePosTempsIntermediaire(score, lignes, 0, float(k) / 997.0f));
    OnsetsMesuresRetenus retenus;
    for (int32_t dt = 0, i = 0; dt <= duree; dt += 630, i++)
      EXPECT_EQ(ZorodavaCalculePosGraphiqueIntermediaire(score, true, 0, dt, 997.0f), places[size_t(i)]) << dt;
    for (int k = 0; k <= 997; k++)
      EXPECT_EQ(ZorodavaCalculePosTempsIntermediaire(score, lignes, 0, float(k) / 997.0f), temps[size_t(k)]) << k;
    // A note's place leads back to its time, within a pixel's worth.
    const int32_t x = ZorodavaCalculePosGraphiqueIntermediaire(score, true, 0, 2 * kNoire, 997.0f);
    EXPECT_NEAR(ZorodavaCalculePosTempsIntermediaire(score, lignes, 0, float(x) / 997.0f), 2 * kNoire, duree / 997 + 1);
  }
}

// Slur shaping (at its own zoom) keeps columns owed nothing, and makes them
// again when a note changed: the eighth that lost its sharp moves left.
TEST_F(ZorodavaTest, SlurShapingTakesTheColumnsAsTheNotesStand) {
  Mesures(1, 3, 8);
  Portee** staff = NouvellePortee();
  AjouteSigne(staff, 60, kNoire);
  AjouteSigne(staff, 63, kCroche);
  Espace(1);
  // Bars scaled to their columns are made again anyway.
  (*score)->zorodava.scaleBars = 0;
  ASSERT_EQ(Note(staff, 1).posZorodava, 160);
  { ReglagesCalculCoules r(score, nullptr); }
  EXPECT_EQ(Note(staff, 1).posZorodava, 160);
  Note(staff, 1).kind = 64;
  SetTabEltMesureModifie(score, kTabEltEspacement);
  { ReglagesCalculCoules r(score, nullptr); }
  EXPECT_LT(Note(staff, 1).posZorodava, 160);
}

// A zoom, a screen scale or a switch to print moves the bars' pixels, not
// the columns: they are made again only for what changed the music's
// spacing. A sharp dropped before the change moves its eighth left; a busy
// staff that print hides no longer widens the bar of the staff it shows.
TEST_F(ZorodavaTest, ZoomAndPrintKeepTheColumnsOnlyWhereTheMusicStands) {
  struct Cas {
    const char* quoi;
    bool sansDiese, cachee;
    void (*change)(Partition**);
  };
  const auto zoom = [](Partition** p) { InjecteZoomPartition(p, 150.0f); };
  const auto echelle = [](Partition** p) { SetEchelleEcran(p, 2.0f); };
  const auto impression = [](Partition** p) { SetModeEcran(p, kModeEcranImpression); };
  const Cas cas[] = {
      {"zoom", false, false, zoom},
      {"scale", false, false, echelle},
      {"print", false, false, impression},
      {"sharp dropped, zoom", true, false, zoom},
      {"sharp dropped, print", true, false, impression},
      {"busy staff hidden in print", false, true, impression},
  };
  struct Banc : ZorodavaTest {
    void TestBody() override {}
  };
  for (const Cas& c : cas) {
    Banc t;
    t.Mesures(1, 3, 8);
    Portee** seule = t.NouvellePortee();
    AjouteSigne(seule, 60, 3 * kCroche);
    Portee** chargee = t.NouvellePortee();
    AjouteSigne(chargee, 60, kNoire);
    AjouteSigne(chargee, 63, kCroche);
    t.Espace(0);
    (*t.score)->zorodava.scaleBars = 0;
    const int32_t croche = t.Note(chargee, 1).posZorodava;
    const uint32_t largeur = t.Ligne(0).echelleZorodava;
    if (c.sansDiese) {
      t.Note(chargee, 1).kind = 64;
      SetTabEltMesureModifie(t.score, kTabEltEspacement);
    }
    (*chargee)->cacheeModePage = c.cachee ? 1 : 0;
    c.change(t.score);
    UpdateTabEltMesure(t.score, kTabEltTout);
    if (c.cachee) EXPECT_LT(t.Ligne(0).echelleZorodava, largeur) << c.quoi;
    else if (c.sansDiese) EXPECT_LT(t.Note(chargee, 1).posZorodava, croche) << c.quoi;
    else EXPECT_EQ(t.Note(chargee, 1).posZorodava, croche) << c.quoi;
  }
}

TEST_F(ZorodavaTest, PairsOfABarAreSortedByOffset) {
  Mesures(1, 3, 8);
  Portee** a = NouvellePortee();
  AjouteSigne(a, 60, kNoire);
  AjouteSigne(a, 63, kCroche);
  Portee** b = NouvellePortee();
  AjouteSigne(b, 67, kCroche);
  AjouteSigne(b, 67, 2 * kCroche);
  Espace(1);
  Handle h = ZorodavaCalculeHandlePos(score, true, 0);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(GetHandleSize(h), Size(4 * sizeof(ZorodavaPos)));
  const auto* p = reinterpret_cast<const ZorodavaPos*>(*h);
  const int32_t offsets[] = {0, kCroche, kNoire, 3 * kCroche};
  for (int i = 0; i < 4; i++) EXPECT_EQ(p[i].offset, offsets[i]) << i;
  EXPECT_EQ(p[2].x, float(Note(a, 1).posZorodava));
  EXPECT_EQ(p[3].x, float(Ligne(0).echelleZorodava));
  LibereHandle(&h);
  EXPECT_EQ(ZorodavaCalculeHandlePos(score, true, 5), nullptr);
}

TEST_F(ZorodavaTest, LyricsWidenTheirColumnsAndABarOfManySyllablesStaysInBounds) {
  // One bar of 300 64th notes (more than a bar's 256 lyric columns), each with
  // a syllable of its own; the factor 0 turns the widening off.
  const int32_t n = 300;
  std::string syllabes;
  for (int32_t i = 0; i < n; i++) syllabes += "Wide ";
  uint32_t largeur[2] = {};
  for (int16_t facteur : {0, 35}) {
    Mesures(1, int16_t(n), 64);
    Portee** staff = NouvellePortee();
    for (int32_t i = 0; i < n; i++) AjouteSigne(staff, 60, 2520);
    (*staff)->karaoke = 1;
    (*staff)->ligneParolesAffichee = 1;
    (*staff)->lignesTexte[0].id = kLigneTexteParoles;
    (*staff)->lignesTexte[0].modeTaquets = kTaquetsNotes;
    (*staff)->lignesTexte[0].nbLignes = 1;
    (*staff)->lignesTexte[0].styleCellule.size = 12;
    ASSERT_GE(SetTexteKaraokeCellule(staff, 0, 0, kLigneTexteParoles, syllabes.c_str(), nullptr), 0);
    Espace(1);
    (*score)->zorodava.lyricFactor = facteur;
    CreeTaquetsZorodavaMesure(score, 0, 0);
    largeur[facteur != 0] = Ligne(0).echelleZorodava;
    if (facteur) {
      // A syllable wider than the 64th's 40 units pushes its note off.
      EXPECT_GT(etatZorodava().tabTaquet[1].lyricLeft + etatZorodava().tabTaquet[1].lyricRight, 0);
      // Past the 256th column there is no lyric room.
      EXPECT_EQ(etatZorodava().tabTaquet[n - 1].lyricLeft + etatZorodava().tabTaquet[n - 1].lyricRight, 0);
    }
    LibereDocument(doc);
    doc = NouveauDocument();
    score = NewPartition(doc);
  }
  // 64th notes alone: 299 gaps of 8, and 300 widths of 40 with 8 more each
  // as short notes.
  EXPECT_EQ(largeur[0], uint32_t(299 * 8 + 300 * 48));
  EXPECT_GT(largeur[1], largeur[0]);
}

TEST(ZorodavaLectureTest, OldFilesGetTheLyricFactorAndTheShortestWidths) {
  const struct {
    uint16_t version;
    int16_t lyricFactor;
    int16_t w32, w64;
  } cas[] = {{0x07FF, 35, 56, 56}, {0x0800, 0, 56, 56}, {0x093F, 0, 56, 56}, {0x0940, 0, 0, 40}};
  for (const auto& c : cas) {
    // on, scaleBars, widths whole..16th, gap, accidental, grace, shortExtra,
    // minScale, maxScale, restScale, lyricFactor 0, 32nd 0, 64th 40, perStaff, 9 bytes.
    std::vector<uint8_t> o = {1, 0};
    for (int16_t v : {200, 160, 120, 72, 56, 8, 40, 35, 8, 300, 9999, 600, 0, 0, 40}) {
      o.push_back(uint8_t(uint16_t(v) >> 8));
      o.push_back(uint8_t(v));
    }
    o.push_back(1);
    o.insert(o.end(), 9, 0xEE);
    const uint16_t ancienne = Requete().VersionQuarvelLoad;
    Requete().VersionQuarvelLoad = c.version;
    ZorodavaSetup z{};
    FixeLectureSurPtr(o.data(), uint32_t(o.size()));
    ReadZorodava(Requete(), &z);
    EXPECT_EQ(TermineSurPtr(), o.size());
    Requete().VersionQuarvelLoad = ancienne;
    EXPECT_EQ(z.on, 1);
    EXPECT_EQ(z.scaleBars, 0);
    EXPECT_EQ(z.perStaff, 1);
    EXPECT_EQ(z.lyricFactor, c.lyricFactor) << std::hex << c.version;
    EXPECT_EQ(z.widths[5], c.w32) << std::hex << c.version;
    EXPECT_EQ(z.widths[6], c.w64) << std::hex << c.version;
  }
}

}  // namespace
