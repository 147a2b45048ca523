// Staff metrics and stem lengths: the screen sizes of a staff, stem lengths
// in stem units and pixels, the stem drawn in a beam, and the beams of a
// duration.
#include "model/BarTableFixtures.h"
#include "model/Ruban.h"
#include "notation/LiaisonsAccroche.h"
#include "notation/TaillesPortee.h"

namespace {

constexpr int32_t kCroche = 20160;

// Ribbon y of a note: its pitch counts half-spaces, 40 on the bottom line and
// 44 on the middle line of a staff whose bottom line is 48 below its top.
int16_t NoteEnY(Portee** staff, int32_t, int32_t, const Signe* note, uint8_t* flags) {
  if (flags) *flags = 2;
  const Portee& p = **staff;
  return int16_t(p.aireRuban.top + p.decalageLigneBasRuban - (note->kind - 40) * p.interligneRuban / 2);
}

struct TaillesPorteeTest : BarTableTest {
  Portee** staff = nullptr;
  TaillesPorteeTest() {
    Mesures(4);
    staff = Portee0();
    (*staff)->vecteurs.vect_Note2Ruban = NoteEnY;
    Bande();
  }
  // The staff's band, set again after anything that lays the ribbon out.
  void Bande() {
    Portee& p = **staff;
    p.aireRuban.top = 0;
    p.decalageLigneBasRuban = 48;
    p.interligneRuban = 6.0f;
    p.interligne = 6.0f;
    p.penteMaxBarre = 100;
  }
  ~TaillesPorteeTest() override { etatTaillesPortee().inDrawGrace = 0; }
  int32_t Note(int8_t pitch, uint16_t flags = 0, int32_t duree = kCroche) {
    AjouteSigne(staff, pitch, duree, 100, flags);
    int32_t n;
    Signe& s = GetSignesPortee(staff, &n)[n - 1];
    s.taille = 100;
    s.alteration = 2;
    return n - 1;
  }
  Signe& S(int32_t i) {
    int32_t n;
    return GetSignesPortee(staff, &n)[i];
  }
};

TEST_F(TaillesPorteeTest, ScreenMetricsOfAStaff) {
  SetDpiDest(144);
  Portee& p = **staff;
  p.aspect.tailleUnite = 72;
  p.hauteurBaseRuban = 60;
  p.decalageLigneBasBaseRuban = 40;
  p.ligneAccord = 10;
  p.hauteurBaseLigneTexte = 70;
  EXPECT_EQ(InitTaillePortee(staff), 20);
  EXPECT_EQ((*staff)->huitiemeEcran, 18);
  EXPECT_EQ((*staff)->quinziemeEcran, 9);
  EXPECT_EQ((*staff)->hauteurEcran, 120);
  EXPECT_EQ((*staff)->decalageLigneBas, 80);
  EXPECT_EQ((*staff)->lignesTexte[0].decalageHaut, 140);
  EXPECT_FLOAT_EQ((*staff)->interligne, 12.0f);
  EXPECT_EQ(InitTaillePortee(nullptr), 0);
}

TEST_F(TaillesPorteeTest, StandardStemLengths) {
  const struct {
    int8_t pitch;
    uint16_t flags;
    uint8_t taille, propre;
    int16_t units;
  } cas[] = {
      {44, 0, 100, 0, 21},                 // on the middle line
      {48, kSigneQueueEnBas, 100, 0, 21},  // 4 half-spaces above, down: 12 units, the standard wins
      {54, kSigneQueueEnBas, 100, 0, 31},  // 10 above, down: reaches the middle line
      {54, 0, 100, 0, 21},                 // 10 above, up
      {34, 0, 100, 0, 31},                 // 10 below, up
      {34, kSigneQueueEnBas, 100, 0, 21},
      {54, kSigneQueueEnBas, 50, 0, 62},  // half size: the same reach in smaller units
      {54, kSigneQueueEnBas, 0, 0, 31},   // no size divides as 100 %
      {44, 0, 100, 30, 30},               // the note's own length
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(testing::Message() << int(c.pitch) << " " << c.flags << " " << int(c.taille));
    const int32_t i = Note(c.pitch, c.flags);
    S(i).taille = c.taille;
    S(i).longueurQueue = c.propre;
    const Signe s = S(i);
    EXPECT_EQ(GetTailleStdTigeNote(staff, &s, i, 0), c.units);
    // Asked for the standard only, outside the staff, or while grace notes are drawn.
    if (!c.propre) {
      EXPECT_EQ(GetTailleStdTigeNote(staff, &s, i, 1), 21);
      EXPECT_EQ(GetTailleStdTigeNote(staff, &s, -1, 0), 21);
      etatTaillesPortee().inDrawGrace = 1;
      EXPECT_EQ(GetTailleStdTigeNote(staff, &s, i, 0), 21);
      etatTaillesPortee().inDrawGrace = 0;
    }
  }
}

TEST_F(TaillesPorteeTest, BeamSlantLengthensOrShortensTheStem) {
  // Down, beamed to a higher note: one unit more.
  int32_t a = Note(54, kSigneQueueEnBas | kSigneAccroche);
  Note(56, kSigneQueueEnBas);
  // Up, beamed to a higher note: one unit less; after a lower beamed chord, one more.
  int32_t b = Note(34, kSigneAccroche);
  Note(36);
  Note(30, kSigneAccroche);
  int32_t c = Note(34);
  Signe s = S(a);
  EXPECT_EQ(GetTailleStdTigeNote(staff, &s, a, 0), 32);
  s = S(b);
  EXPECT_EQ(GetTailleStdTigeNote(staff, &s, b, 0), 30);
  s = S(c);
  EXPECT_EQ(GetTailleStdTigeNote(staff, &s, c, 0), 32);
}

TEST_F(TaillesPorteeTest, StemsInPixels) {
  const int32_t i = Note(44);
  const Signe s = S(i);
  EXPECT_EQ(GetTailleEcranTigeNote(staff, &s, i, 0), 20);  // 21 x 6 / 6.2
  EXPECT_EQ(GetTailleRubanTigeNote(staff, &s, i), 20);
  EXPECT_EQ(GetTailleTigeFnEcran(staff, 60), 62);
  // A staff whose interlines were never set takes the standard interline.
  (*staff)->interligne = 0.0f;
  (*staff)->interligneRuban = 0.0f;
  EXPECT_EQ(GetTailleEcranTigeNote(staff, &s, i, 0), 20);
  EXPECT_EQ(GetTailleTigeFnEcran(staff, 60), 62);
}

TEST_F(TaillesPorteeTest, StemDrawnInABeam) {
  // Three beamed eighths, stems up: the middle one reaches the line between
  // the outer tips.
  const int32_t premiere = Note(44, kSigneAccroche);
  const int32_t m = Note(44, kSigneAccroche);
  const int32_t derniere = Note(48);
  const int32_t seule = Note(44);
  // Two pairs of beamed eighths a step apart, stems down then up: the
  // slant gives their ends stems of different lengths.
  const int32_t basDebut = Note(54, kSigneQueueEnBas | kSigneAccroche);
  const int32_t basFin = Note(56, kSigneQueueEnBas);
  const int32_t hautDebut = Note(34, kSigneAccroche);
  const int32_t hautFin = Note(36);
  EXPECT_EQ(GetTailleAfficheeTigeNote(staff, m), 26);
  EXPECT_EQ(GetTailleAfficheeTigeNote(staff, seule), 20);
  EXPECT_EQ(GetTailleAfficheeTigeNote(staff, 99), 0);
  // The outer notes of a group end the beam: each stem is its own length
  // (30 and 34, 29 and 24 units), not one reaching the other end's tip.
  for (const int32_t i : {premiere, derniere, basDebut, basFin, hautDebut, hautFin}) {
    const Signe s = S(i);
    EXPECT_EQ(GetTailleAfficheeTigeNote(staff, i), GetTailleRubanTigeNote(staff, &s, i)) << i;
  }
}

// A beamed run whose middle note stands far over the line between its end
// tips: the beam is drawn clear of it, so every stem reaches past its own
// length, the low first note's too; the high note's reaches its own tip.
// A slope past the staff's limit is held to it first.
TEST_F(TaillesPorteeTest, StemsOfARunReachTheBeamOverItsHighestNote) {
  const int32_t premiere = Note(30, kSigneAccroche);
  const int32_t haute = Note(44, kSigneAccroche);
  const int32_t derniere = Note(32);
  for (const int32_t i : {premiere, derniere}) {
    const Signe s = S(i);
    EXPECT_GT(GetTailleAfficheeTigeNote(staff, i), GetTailleRubanTigeNote(staff, &s, i) + 6) << i;
  }
  const Signe h = S(haute);
  EXPECT_EQ(GetTailleAfficheeTigeNote(staff, haute), GetTailleRubanTigeNote(staff, &h, haute));
  // Two notes far apart under a flat limit: the lower note's stem reaches
  // the higher one's tip.
  (*staff)->penteMaxBarre = 0;
  const int32_t bas = Note(30, kSigneAccroche);
  const int32_t haut = Note(44);
  const Signe b = S(bas), t = S(haut);
  EXPECT_GT(GetTailleAfficheeTigeNote(staff, bas), GetTailleRubanTigeNote(staff, &b, bas) + 6);
  EXPECT_EQ(GetTailleAfficheeTigeNote(staff, haut), GetTailleRubanTigeNote(staff, &t, haut));
}

TEST(LiaisonsAccroche, BeamsOfADuration) {
  const struct {
    int32_t duree;
    uint8_t tuplet;
    int16_t beams;
  } cas[] = {{20160, 17, 1},   {10080, 17, 2},   {40320, 17, 0},   {60480, 17, 0},   {80640, 17, 0},
             {161280, 17, -1}, {322560, 17, -2}, {645120, 17, -3}, {13440, 0x23, 1}, {1260, 17, 5}};
  for (const auto& c : cas) EXPECT_EQ(GetNbBarresSelonDureeNote(c.duree, c.tuplet), c.beams) << c.duree;
}

}  // namespace
