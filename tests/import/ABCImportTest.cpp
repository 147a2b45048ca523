// ABC import: the text and its lines, the header fields, the key, meter and
// tempo texts, and what the music lines become in the score.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "import/ABCFixtures.h"
#include "import/XMLLyrics.h"
#include "model/Alterations.h"
#include "model/CourbeTempo.h"
#include "model/CvtTemps.h"
#include "model/DonneesLigneTexte.h"
#include "model/PartGroups.h"
#include "model/QrvDynamics.h"
#include "model/QrvText.h"
#include "model/Tonalite.h"
#include "model/TonaliteMaths.h"
#include "notation/AjusteCoules.h"
#include "notation/BarresMesure.h"
#include "notation/PlacementMarks.h"
#include "notation/QrvLiaisonCoule.h"
#include "notation/ValeursNotes.h"
#include "stafftypes/PorteeQuarvel.h"
#include "stafftypes/ServicesTypesPortee.h"
#include "support/TestPaths.h"
#include "system/BigRect.h"
#include "text/TextData.h"

namespace {

std::string Lignes(const std::string& texte) {
  LecteurLignesABC src{texte.data(), texte.size(), 0};
  std::string ligne, tout;
  bool commentaire;
  while (GetLineABC(&src, &ligne, &commentaire)) tout += (commentaire ? std::string("#") : ligne) + "|";
  return tout;
}

TEST(ABCLignes, CommentsEscapesAndEnds) {
  struct {
    const char* texte;
    const char* lignes;
  } cas[] = {
      {"abc % comment\n% only\n", "abc |#|"},
      {"%%MIDI x\nT:a\tb\n", "%MIDI x|T:a b|"},
      {"a\r\nb\n\rc\rd", "a|b|c|d|"},
      {"a\n\nb", "a||b|"},
      {"T:Caf\\'e \\\"o\\\"U \\`A \\~n \\ss \\cc",
       "T:Caf\xC3\xA9 \xC3\xB6\xC3\x9C \xC3\x80 \xC3\xB1 \xC3\x9F \xC3\xA7|"},
      {"T:\\251 \\u00e9\\U0001F600 \\aa\\AE\\/o\\oe",
       "T:\xC2\xA9 \xC3\xA9\xF0\x9F\x98\x80 \xC3\xA5\xC3\x86\xC3\xB8\xC5\x93|"},
      {"T:\\~x \\'1", "T:x\xCC\x83 '1|"},
      {"abc|\\\ndef", "abc||def|"},
      {"abc \\ % end\nx", "abc |x|"},
      {"T:a \\\\ \\& \\% b", "T:a \\ & % b|"},
      {"a\x0Ez\nb\x01"
       "c",
       "a\x0E|z|b|c|"},
  };
  for (auto& c : cas) EXPECT_EQ(Lignes(c.texte), c.lignes) << c.texte;
}

// A backslash that ends the music of a line (blanks or a comment may follow)
// continues it on the next line; an escape inside the text does not.
TEST(ABCLignes, ContinuedLinesAreToldApart) {
  const struct {
    const char* texte;
    bool suite;
  } cas[] = {
      {"abc|\\\n", true}, {"abc|\\", true},         {"abc \\  \t\n", true},  {"abc \\ % end\n", true},
      {"abc|\n", false},  {"T:50\\% off\n", false}, {"abc % x \\\n", false}, {"w:a \\- b\n", false},
  };
  for (const auto& c : cas) {
    LecteurLignesABC src{c.texte, std::strlen(c.texte), 0};
    std::string ligne;
    bool commentaire = false, suite = !c.suite;
    ASSERT_TRUE(GetLineABC(&src, &ligne, &commentaire, &suite)) << c.texte;
    EXPECT_EQ(suite, c.suite) << c.texte;
  }
}

TEST(ABCLignes, LongLinesAreCutNotSplit) {
  std::string texte(70000, 'a');
  texte += "\nb\n";
  LecteurLignesABC src{texte.data(), texte.size(), 0};
  std::string ligne;
  bool commentaire;
  ASSERT_TRUE(GetLineABC(&src, &ligne, &commentaire));
  EXPECT_EQ(ligne.size(), 65534u);
  ASSERT_TRUE(GetLineABC(&src, &ligne, &commentaire));
  EXPECT_EQ(ligne, "b");
  EXPECT_FALSE(GetLineABC(&src, &ligne, &commentaire));
}

TEST(ABCTexte, CharsetDirectiveAndDetection) {
  auto u = [](const char* s) { return TexteABCEnUTF8(reinterpret_cast<const uint8_t*>(s), std::strlen(s)); };
  EXPECT_EQ(u("T:Caf\xC3\xA9\n"), "T:Caf\xC3\xA9\n");                // valid UTF-8 by default
  EXPECT_EQ(u("T:Caf\xE9 \x80\n"), "T:Caf\xC3\xA9 \xE2\x82\xAC\n");  // not UTF-8: Windows-1252
  EXPECT_EQ(u("%%abc-charset iso-8859-1\nT:\xC3\xA9"), "%%abc-charset iso-8859-1\nT:\xC3\x83\xC2\xA9");
  EXPECT_EQ(u(" %abc-charset utf-8\nT:\xE9"), " %abc-charset utf-8\nT:\xEF\xBF\xBD");
  EXPECT_EQ(u("\xEF\xBB\xBFX:1"), "X:1");
}

TEST(ABCCle, TonicAccidentalAndMode) {
  struct {
    const char* texte;
    int16_t rang;
    bool majeur;
  } cas[] = {
      {"D", 2, true},         {"Bm", 2, false},  {"B min", 2, false}, {"B Minor", 2, false}, {"Em", 1, false},
      {"D dorian", 0, true},  {"Gmix", 0, true}, {"D Mix", 1, true},  {"Ador", 1, true},     {"F#", 6, true},
      {"Cb", 14, true},       {"C#m", 4, false}, {"Bb", 9, true},     {"Ebmaj", 10, true},   {"H", 0, true},
      {"none", 0, true},      {"", 0, true},     {"Dphr", 9, true},   {"Flyd", 0, true},     {"Bloc", 0, true},
      {"Aaeolian", 0, false}, {"G#", 11, true},  {"HP", 0, true},     {"Hp", 2, true},
  };
  for (auto& c : cas) {
    Tonalite cle, attendue;
    Clef clef;
    uint8_t greg = 9;
    EXPECT_EQ(CvtStrAbcEnTonalite(c.texte, &cle, &clef, &greg), 0) << c.texte;
    CvtTonaliteStdEnTonalite(c.rang, c.majeur ? 1 : 0, &attendue);
    EXPECT_EQ(std::memcmp(cle.alterations, attendue.alterations, 7), 0) << c.texte;
    EXPECT_EQ(cle.mode == 1, c.majeur) << c.texte;
    EXPECT_EQ(greg, 0) << c.texte;
    // Only the pipes' "Hp" shows a natural: on G.
    for (int d = 0; d < 7; d++) EXPECT_EQ(NaturelArmure(cle, d), std::string(c.texte) == "Hp" && d == 4) << c.texte;
  }
}

TEST(ABCCle, ClefsAndExplicitAccidentals) {
  Tonalite cle;
  Clef clef;
  uint8_t greg;
  ASSERT_EQ(CvtStrAbcEnTonalite("Dphr ^f", &cle, &clef, &greg), 0);
  EXPECT_EQ(cle.alterations[3], 1);  // F sharp over the two flats
  EXPECT_EQ(cle.alterations[6], 3);
  // "exp": the accidentals written are the whole signature, none of the
  // tonic's own kept (D's C sharp dropped, B flat and F sharp alone).
  const struct {
    const char* texte;
    uint8_t attendues[7];  // C..B
  } explicites[] = {
      {"D exp _b ^f", {0, 0, 0, 1, 0, 0, 3}},
      {"Bb exp ^f", {0, 0, 0, 1, 0, 0, 0}},
      {"A exp", {0, 0, 0, 0, 0, 0, 0}},
      {"D _b ^f", {1, 0, 0, 1, 0, 0, 3}},
  };
  for (const auto& c : explicites) {
    ASSERT_EQ(CvtStrAbcEnTonalite(c.texte, &cle, &clef, &greg), 0) << c.texte;
    for (int k = 0; k < 7; k++) EXPECT_EQ(cle.alterations[k], c.attendues[k]) << c.texte << " step " << k;
  }
  ASSERT_EQ(CvtStrAbcEnTonalite("G clef=bass", &cle, &clef, &greg), 1);
  EXPECT_EQ(clef.type, kClefFa);
  EXPECT_EQ(greg, 0);
  ASSERT_EQ(CvtStrAbcEnTonalite("C tenor", &cle, &clef, &greg), 1);
  EXPECT_EQ(clef.type, kClefUt);
  EXPECT_EQ(clef.decalageLigne, 1);
  ASSERT_EQ(CvtStrAbcEnTonalite("C Doh2", &cle, &clef, &greg), 1);
  EXPECT_EQ(clef.type, kClefUt);
  EXPECT_EQ(clef.decalageLigne, -1);
  EXPECT_EQ(greg, 1);

  // A field that starts with a clef names no key (a lone letter is a tonic);
  // a line number puts the clef on that line.
  struct {
    const char* texte;
    uint8_t cleDonnee;
    int16_t avecClef;
    uint8_t type;
    int8_t ligne, octave;
  } cas[] = {
      {"bass", 0, 1, kClefFa, 0, 0},
      {"clef=bass", 0, 1, kClefFa, 0, 0},
      {"alto4", 0, 1, kClefUt, 1, 0},
      {"alto1", 0, 1, kClefUt, -2, 0},
      {"bass3", 0, 1, kClefFa, -1, 0},
      {"treble1", 0, 1, kClefSol, -1, 0},
      {"treble-8", 0, 1, kClefSol, 0, -1},
      {"clef=perc", 0, 1, kClefNeutre, 0, 0},
      {"D perc", 1, 1, kClefNeutre, 0, 0},
      {"C# alto2", 1, 1, kClefUt, -1, 0},
      {"C", 1, 0, 0, 0, 0},
      {"B", 1, 0, 0, 0, 0},
  };
  for (auto& c : cas) {
    uint8_t donnee = 9;
    ASSERT_EQ(CvtStrAbcEnTonalite(c.texte, &cle, &clef, &greg, &donnee), c.avecClef) << c.texte;
    EXPECT_EQ(donnee, c.cleDonnee) << c.texte;
    if (!c.avecClef) continue;
    EXPECT_EQ(clef.type, c.type) << c.texte;
    EXPECT_EQ(clef.decalageLigne, c.ligne) << c.texte;
    EXPECT_EQ(clef.decalageOctave, c.octave) << c.texte;
  }
}

TEST(ABCMesure, MetersAndTheirNoteLength) {
  struct {
    const char* texte;
    int32_t longueur;  // 0: refused
    int16_t num, den;
    uint8_t symbole, visible;
  } cas[] = {
      {"6/8", 20160, 6, 8, 0, 1}, {"2/4", 10080, 2, 4, 0, 1},  {"C|", 20160, 2, 2, 1, 1},
      {"C", 20160, 4, 4, 1, 1},   {"none", 20160, 4, 4, 0, 0}, {"2+3+2/8", 20160, 7, 8, 0, 1},
      {"3/4", 20160, 3, 4, 0, 1}, {" 9/8", 20160, 9, 8, 0, 1}, {"4/0", 0, 0, 0, 0, 0},
      {"/4", 0, 0, 0, 0, 0},      {"3", 20160, 3, 4, 0, 1},    {"0/4", 0, 0, 0, 0, 0},
      {"4/11", 0, 0, 0, 0, 0},    {"99999/4", 0, 0, 0, 0, 0},
  };
  for (auto& c : cas) {
    DivisionTemporelle d;
    std::memset(&d, 0x5A, sizeof d);
    uint8_t visible = 7;
    EXPECT_EQ(ExtraitDivision(c.texte, &d, &visible), c.longueur) << c.texte;
    if (!c.longueur) {
      EXPECT_EQ(d.numerateur, 0x5A5A) << c.texte;  // left alone
      continue;
    }
    EXPECT_EQ(d.numerateur, c.num) << c.texte;
    EXPECT_EQ(d.denominateur, c.den) << c.texte;
    EXPECT_EQ(d.octet1, c.symbole) << c.texte;
    EXPECT_EQ(visible, c.visible) << c.texte;
  }
}

// A meter of one number ("M:2") is drawn as that number alone, over no
// beat type, with quarter beats and eighth notes by default; the other
// written forms show what they write.
TEST(ABCMesure, EachWrittenMeterShowsAsWritten) {
  const struct {
    const char* texte;
    const char *haut, *bas;
    const char* longueur;  // of a bar
  } cas[] = {
      {"2", "2", "", "2/4"},    {"3", "3", "", "3/4"},          {"C", "c", "", "4/4"},    {"C|", "C", "", "2/2"},
      {"2/2", "2", "2", "2/2"}, {"(2+3)/8", "2+3", "8", "5/8"}, {"3/4", "3", "4", "3/4"}, {"2 ", "2", "", "2/4"},
  };
  for (auto& c : cas) {
    DivisionTemporelle d;
    ASSERT_NE(ExtraitDivision(c.texte, &d, nullptr), 0) << c.texte;
    char haut[32], bas[32];
    CvtDivisionTemporelleEnString(&d, haut, bas);
    EXPECT_STREQ(haut, c.haut) << c.texte;
    EXPECT_STREQ(bas, c.bas) << c.texte;
    EXPECT_EQ(std::to_string(d.numerateur) + "/" + std::to_string(d.denominateur), c.longueur) << c.texte;
  }
  // A tune in "M:2": eighth notes by default, its bars of two beats.
  DocumentABC d("X:1\nT:t\nM:2\nK:C\nCD EF|GA Bc|\n");
  ASSERT_EQ(d.resultat, 1);
  EXPECT_EQ(d.Notes(), "60/20160 62/20160 64/20160 65/20160 67/20160 69/20160 71/20160 72/20160");
  EXPECT_EQ(d.NbMesures(), 2);
  DivisionTemporelle m;
  SignaturePortee(d.Score(), d.Staff(), 0, &m);
  char haut[32], bas[32];
  CvtDivisionTemporelleEnString(&m, haut, bas);
  EXPECT_STREQ(haut, "2");
  EXPECT_STREQ(bas, "");
}

TEST(ABCTempo, BeatsAndDefaults) {
  struct {
    const char* texte;
    int32_t longueur, tempo, attendu;
  } cas[] = {
      {"1/4=120", 20160, 100, 120},
      {"3/8=40", 20160, 100, 60},
      {"120", 20160, 100, 60},
      {"C=90", 40320, 100, 90},
      {"C2=60", 20160, 100, 60},
      {"C2=C3", 20160, 100, 150},
      {"\"Allegro\" 1/4=132", 20160, 100, 132},
      {"1/4 1/8=60", 20160, 100, 90},
      {"1/0=60", 20160, 100, 30},
      {"fast", 20160, 100, 100},
      {"C0=C3", 20160, 100, 100},
      // An approximate number: the words before it are passed over.
      {"1/4=ca. 80", 20160, 100, 80},
      {"1/8=c.60", 20160, 100, 30},
      {"C=approx. 90", 40320, 100, 90},
      {"\"Andante\" 3/8=ca. 40", 20160, 100, 60},
  };
  for (auto& c : cas) EXPECT_EQ(ExtraitTempo(c.texte, c.longueur, c.tempo), c.attendu) << c.texte;
}

std::string Tune(const char* entete, const char* musique) {
  return std::string("X:1\nT:t\n") + entete + "\n" + musique + "\n";
}

// A table of music lines and what the staff holds afterwards.
TEST(ABCMusique, TrickyLines) {
  struct {
    const char* entete;
    const char* musique;
    const char* notes;
  } cas[] = {
      // Pitches, accidentals in force for the bar, octave marks held to the MIDI range.
      {"L:1/4\nK:C", "C c ^F F =F|F", "60/40320 72/40320 66/40320 66/40320 65/40320 65/40320"},
      {"L:1/4\nK:C", "c'''''''' C,,,,,,,, __B ^^c", "127/40320 0/40320 69/40320 74/40320"},
      {"L:1/4\nK:D", "F _F F|F", "66/40320 64/40320 64/40320 66/40320"},
      // An accidental holds for its letter in its own octave only.
      {"L:1/4\nK:C", "^F f F f|_B b =b B|", "66/40320 77/40320 66/40320 77/40320 70/40320 83/40320 83/40320 70/40320"},
      {"L:1/4\nK:C", "[^FA] f F ^c' c C' c'|",
       "69/40320+66/40320 77/40320 66/40320 85/40320 72/40320 72/40320 85/40320"},
      // A microtone's fraction belongs to its accidental (the nearest one
      // written: the half step for a quarter or three quarters of a tone,
      // none for a few cents, the whole step for more), not to the length
      // of the note before.
      {"L:1/8\nK:C", "E_/E_/E ^3/2G_3/2B", "64/20160 63/20160 63/20160 68/20160 70/20160"},
      {"L:1/8\nK:C", "[C_22/100EG]4 _141/100B ^7/4F", "67/80640+64/80640+60/80640 70/20160 67/20160"},
      // Lengths: multiplied, divided, never below a 64th.
      {"L:1/8\nK:C", "C2 C/ C// C3/2 C///// C/0", "60/40320 60/10080 60/5040 60/30240 60/2520 60/20160"},
      // Broken rhythm.
      {"L:1/8\nK:C", "C>D E<F G>>A", "60/30240 62/10080 64/10080 65/30240 67/35280 69/5040"},
      // Rests: plain, invisible, whole bars.
      {"M:2/4\nL:1/8\nK:C", "z x2 C|Z2|X|", "r/20160 h/40320 60/20160 r/80640 r/80640 h/80640"},
      // Tuplets: defaults, explicit ratio and count, outside 2..9.
      {"M:4/4\nL:1/8\nK:C", "(3CDE (3:2:2FG A", "60/13440 62/13440 64/13440 65/13440 67/13440 69/20160"},
      {"M:4/4\nL:1/8\nK:C", "(3:2:2A2B c", "69/26880 71/13440 72/20160"},
      // Five, seven and nine notes take the time of three in compound
      // meters, of two otherwise.
      {"M:6/8\nL:1/8\nK:C", "(5CDEFG", "60/12096 62/12096 64/12096 65/12096 67/12096"},
      {"M:2/4\nL:1/8\nK:C", "(5CDEFG (3ABc", "60/8064 62/8064 64/8064 65/8064 67/8064 69/13440 71/13440 72/13440"},
      {"M:4/4\nL:1/16\nK:C", "(10CDEFGABcde",
       "60/3024 62/3024 64/3024 65/3024 67/3024 69/3024 71/3024 72/3024 74/3024 76/3024"},
      // Chords: the length after the chord applies to all its notes; a chord
      // lasts as long as its first note.
      {"L:1/8\nK:C", "[CEG]2 [c2e]/ +DF+", "67/40320+64/40320+60/40320 76/20160+72/20160 65/20160+62/20160"},
      {"M:4/4\nL:1/8\nK:C", "[C2E]2 G4|[CE4]2 z6|", "64/80640+60/80640 67/80640 64/40320+60/40320 r/120960"},
      // Ties link notes that keep their written values; grace notes and
      // decorations add no time.
      {"L:1/4\nK:C", "C-C {ga}B !trill!c +fermata+d !nonsense!e",
       "60/40320 60/40320 71/40320 72/40320 74/40320 76/40320"},
      {"M:4/4\nL:1/8\nK:C", "[CEG]4-[CEG]4|[CE]2-[CE]2 G4|G4-G4|",
       "67/80640+64/80640+60/80640 67/80640+64/80640+60/80640 64/40320+60/40320 64/40320+60/40320 67/80640 "
       "67/80640 67/80640"},
      // A note tied over the bar line keeps the pitch it is tied from (the
      // bar's other notes of that letter do not); a chord's notes each keep theirs.
      {"M:4/4\nL:1/4\nK:C", "C D E ^F-|F F G A|",
       "60/40320 62/40320 64/40320 66/40320 66/40320 65/40320 67/40320 69/40320"},
      {"M:2/4\nL:1/4\nK:F", "C _E-|E E|", "60/40320 63/40320 63/40320 64/40320"},
      {"M:2/4\nL:1/4\nK:C", "C [^F_B]-|[FB] B|", "60/40320 70/40320+66/40320 70/40320+66/40320 71/40320"},
      // Dynamics are marks, not notes.
      {"L:1/4\nK:C", "+f+ C !p! D +mf+E", "60/40320 62/40320 64/40320"},
      // Inline fields change length and key mid-line.
      {"L:1/8\nK:C", "C [L:1/4] D [K:D] F [Q:1/4=90] c", "60/20160 62/40320 66/40320 73/40320"},
      // Inline fields the music does not use (another program's repeat
      // signs, remarks, instructions, loosely written ones) add no note.
      {"L:1/4\nK:C",
       "C [I:repeat 4 3] D |[I:repeat 1 2]E [r:a bag] F [I:MIDI program 1] G [U:T = !trill!] A [ I:cafe] B [+:dab] c",
       "60/40320 62/40320 64/40320 65/40320 67/40320 69/40320 71/40320 72/40320"},
  };
  for (auto& c : cas) {
    DocumentABC d(Tune(c.entete, c.musique));
    EXPECT_EQ(d.resultat, 1) << c.musique;
    EXPECT_EQ(d.Notes(), c.notes) << c.musique;
  }
}

// A tuplet's notes are one group whatever their values, so that one bracket
// spans them: a half and a quarter under "3" as well as eighths.
TEST(ABCMusique, TupletNotesStayOneGroup) {
  struct {
    const char* musique;
    const char* joints;  // per record: 1 joined to the next, 0 not
  } cas[] = {
      {"(3:2:2A2B c2", "100"},
      {"(3A2B2c2 d2", "1100"},
      {"(3A/B/c/ d2", "1100"},
      {"(3z2B2c2 d2", "1100"},
  };
  for (auto& c : cas) {
    DocumentABC d(Tune("M:4/4\nL:1/4\nK:C", c.musique));
    ASSERT_EQ(d.resultat, 1) << c.musique;
    int32_t n = 0;
    const Signe* sg = GetSignesPortee(d.Staff(), &n);
    std::string joints;
    for (int32_t i = 0; i < n && joints.size() < std::strlen(c.joints); i++)
      if (sg[i].kind != kSigneSilenceFantome) joints += (sg[i].flags & kSigneAccroche) ? '1' : '0';
    EXPECT_EQ(joints, c.joints) << c.musique;
  }
}

// A tuplet whose notes one beam holds, and holds alone or with notes of
// other beams, shows its number over that beam and no bracket; a tuplet
// whose notes are not beamed together (spaces, a quarter, a rest at an
// end) or whose beam runs on into notes of the same value keeps its
// bracket: nothing else would tell where it ends. Before, every ABC tuplet
// drew its bracket, whatever the tune asked for.
TEST(ABCMusique, ABeamedTupletShowsItsNumberWithoutABracket) {
  struct {
    const char* musique;
    bool crochet;        // the first tuplet's bracket drawn
    bool ratio = false;  // "3:2" where "3" stands
  } cas[] = {
      {"(3cde c2", false},
      {"(3c d e c2", true},
      {"(3cdef g2", true},
      {"(3c/d/e/f g2", false},
      {"c(3d/e/f/ g2", false},
      {"(3zde c2", true},
      {"(3c2de g2", true},
      {"(3czc c2", false},
      {"(3[ce]de c2", false},
      {"(3cde(3fga c2", true},
      {"(3c/d/e/ (3f/g/a/ b", false},
      // "I:tuplets when form value": never a bracket, always one.
      {"[I:tuplets 1 0 0](3c d e c2", false},
      {"[I:tuplets 2 0 0](3cde c2", true},
      {"[I:tuplets 0 0 2](3cde c2", false, true},
  };
  for (auto& c : cas) {
    SCOPED_TRACE(c.musique);
    DocumentABC d(Tune("M:2/4\nL:1/8\nK:C", c.musique));
    ASSERT_EQ(d.resultat, 1);
    int32_t n = 0;
    const Signe* s = GetSignesPortee(d.Staff(), &n);
    int32_t i = 0;
    while (i < n && (s[i].motTuplet & 0xF) == 0) i++;
    ASSERT_LT(i, n);
    EXPECT_EQ(s[i].motTuplet & 0xFF, 0x23) << "3 in the time of 2";
    EXPECT_EQ(s[i].motTuplet & kTupletCache, 0) << "the number shows";
    EXPECT_EQ((s[i].motTuplet & kTupletCrochet) != 0, c.crochet);
    EXPECT_EQ((s[i].motTuplet & kTupletRatio) != 0, c.ratio);
  }
}

TEST(ABCMusique, DecorationsBecomeMarks) {
  // The last three: one, two and three tremolo strokes across the stem.
  DocumentABC d(Tune("L:1/4\nK:C",
                     "!trill!C +fermata+D !nonsense!E .F TG LA ~B Hc !segno!d !accent!!staccato!e !/!f !//!g !///!a"));
  ASSERT_EQ(d.resultat, 1);
  const char* attendu[] = {"31", "49", "", "60", "31", "94", "30", "49", "", "94,60", "51", "52", "53"};
  for (int i = 0; i < 13; i++) EXPECT_EQ(d.Marques(i), attendu[i]) << i;
  EXPECT_NE(d.Ruptures().find("S"), std::string::npos);
}

// "!trill(!" puts a trill sign on the next note, whose wavy line runs to the
// end of the note "!trill)!" stands before; the notes between carry no sign.
TEST(ABCMusique, ATrillsWavyLineSpansTheNotesItEncloses) {
  const struct {
    const char* musique;
    int32_t derniere;  // rank of the last note under the line, -1: no line
  } cas[] = {
      {"!trill(!C D !trill)!E F", 2},
      {"C !trill(!D2 !trill)!E2 F", 2},
      {"!trill(!!trill)!C D E F", 0},
      {"!trill(!C D E F", -1},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.musique);
    DocumentABC d(Tune("L:1/4\nK:C", c.musique));
    ASSERT_EQ(d.resultat, 1);
    Portee** staff = d.Staff();
    int32_t premiere = -1;
    for (int32_t i = 0; i < 4; i++)
      if (d.Marques(i) == "31") premiere = premiere < 0 ? i : 99;
    ASSERT_GE(premiere, 0) << "a trill sign";
    ASSERT_NE(premiere, 99) << "one trill sign only";
    const ParamEffet* e = GetParamEffetIndexNote(staff, d.Index(premiere));
    ASSERT_NE(e, nullptr);
    if (c.derniere < 0) {
      EXPECT_EQ(e->finTrille, 0) << "no line without its end";
      continue;
    }
    int32_t n;
    const Signe& fin = GetSignesPortee(staff, &n)[d.Index(c.derniere)];
    EXPECT_EQ(e->finTrille, CvtIndexNoteEnTemps(staff, d.Index(c.derniere)) + fin.duree);
  }
}

// A user symbol ('U:') makes a letter stand for a decoration from where it
// is defined: in the file's header for every tune, in a tune's header or its
// music from there on; "!nil!" makes the letter stand for nothing. Without
// one the letter keeps its own mark ('M' a lower mordent).
TEST(ABCMusique, UserSymbolsRedefineTheirLetters) {
  const struct {
    const char* texte;
    std::vector<std::string> marques;  // each note's marks
  } cas[] = {
      {"X:1\nL:1/4\nK:C\nMc Nd|", {"37", ""}},
      {"U: M = !tenuto!\n\nX:1\nL:1/4\nK:C\nMc Md|", {"59", "59"}},
      {"X:1\nU:N=+accent+\nL:1/4\nK:C\nNc Md|", {"94", "37"}},
      {"X:1\nL:1/4\nK:C\nMc [U:M=!fermata!] Md|\nU:M=!nil!\nMe|", {"37", "49", ""}},
      {"X:1\nL:1/4\nU: T = !staccato!\nK:C\nTc ~d|", {"60", "30"}},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.texte);
    DocumentABC d(c.texte);
    ASSERT_EQ(d.resultat, 1);
    for (size_t i = 0; i < c.marques.size(); i++) EXPECT_EQ(d.Marques(int32_t(i)), c.marques[i]) << "note " << i;
  }
  // The file's symbols hold for each of its tunes.
  DocumentABC deux("U: M = !tenuto!\n\nX:1\nL:1/4\nK:C\nMc|\n\nX:2\nL:1/4\nK:C\nMc|\n", 1);
  ASSERT_EQ(deux.resultat, 1);
  EXPECT_EQ(deux.Marques(0), "59");
}

// A tuplet opened inside another nests in it: its notes count for both,
// sound by both ratios and read as their written values; each keeps the
// ratio it shows, the enclosing one's too.
TEST(ABCMusique, NestedTupletsKeepBothRatios) {
  DocumentABC d(Tune("M:4/4\nL:1/8\nK:C", "(7:8:8(3ABc defga|"));
  ASSERT_EQ(d.resultat, 1);
  int32_t n = 0;
  const Signe* s = GetSignesPortee(d.Staff(), &n);
  std::vector<const Signe*> notes;
  for (int32_t i = 0; i < n; i++)
    if (s[i].kind >= 0) notes.push_back(s + i);
  ASSERT_EQ(notes.size(), 8u);
  int64_t total = 0;
  for (size_t k = 0; k < notes.size(); k++) {
    SCOPED_TRACE(k);
    total += notes[k]->duree;
    NotePossible np{};
    CalculeNotePossible(notes[k]->duree, notes[k]->duree, nullptr, notes[k]->motTuplet, &np, notes[k]->kind);
    EXPECT_EQ(np.base, 20160) << "an eighth";
    EXPECT_EQ(np.points, 0);
    if (k < 3) {
      EXPECT_EQ(notes[k]->tupletExterne, 0x87);
      EXPECT_EQ(notes[k]->tupletAffiche, 0x23);
    } else {
      EXPECT_EQ(notes[k]->motTuplet & 0xFF, 0x87);
      EXPECT_EQ(notes[k]->tupletExterne, 0);
    }
  }
  // The eight notes fill the bar: 2 eighths' time for the triplet, 5 more,
  // seven in the time of eight.
  EXPECT_NEAR(double(total), 161280.0, 8.0);
}

// A two-note tremolo (!tremN! on its second note): the two notes share their
// time, so each prints at twice its written value, the notes sound as
// written, and N strokes beyond their own beams join their stems, which
// stand on one side.
TEST(ABCMusique, TwoNoteTremolosPrintTheSharedValueWithStrokes) {
  const struct {
    const char* musique;
    int32_t ecrite, affichee;
    uint16_t barres, tenues;  // beams, and those joining the stems
  } cas[] = {
      {"C//!trem1!c//", 10080, 20160, 2, 1},   // two eighths (their beam) and one stroke
      {"C/!trem2!c/", 20160, 40320, 2, 0},     // two quarters and two strokes
      {"C!trem1!c", 40320, 80640, 1, 0},       // two halves
      {"C2!trem3!c2", 80640, 161280, 3, 0},    // two wholes
      {"[CE]!trem2![Gc]", 40320, 80640, 2, 0}  // chords
  };
  for (const auto& c : cas) {
    DocumentABC d(Tune("L:1/4\nM:none\nK:C", c.musique));
    ASSERT_EQ(d.resultat, 1) << c.musique;
    Portee** staff = d.Staff();
    int32_t n = 0;
    const Signe* s = GetSignesPortee(staff, &n);
    std::vector<int32_t> notes;
    for (int32_t i = 0; i < n; i++)
      if (s[i].kind >= 0 && (i == 0 || !(s[i - 1].flags & kSigneAccordSuite))) notes.push_back(i);
    ASSERT_EQ(notes.size(), 2u) << c.musique;
    for (int32_t i : notes) {
      EXPECT_EQ(s[i].duree, c.ecrite) << c.musique;
      NotePossible np{};
      CalculeNotePossible(s[i].duree, s[i].duree, nullptr, s[i].motTuplet, &np, s[i].kind);
      EXPECT_EQ(np.base, c.affichee) << c.musique;
      EXPECT_EQ(np.points, 0) << c.musique;
      EXPECT_EQ(s[i].flags & kSigneQueueEnBas, s[notes[0]].flags & kSigneQueueEnBas) << c.musique;
    }
    DataAccroche a{};
    ASSERT_EQ(GetDataAccrocheNote(staff, notes[0], &a), 1) << c.musique;
    Portee** autre = nullptr;
    const uint32_t id = GetLiaisonSourceNote(staff, notes[0], &autre, kLiaisonAccroche);
    ASSERT_NE(id, 0u) << c.musique;
    EXPECT_EQ(LocIdLiaisonDest(staff, id, staff, kLiaisonAccroche) >= notes[1], true) << c.musique;
    EXPECT_EQ(a.forme[1], c.barres) << c.musique;
    EXPECT_EQ(a.forme[2], c.barres) << c.musique;
    EXPECT_EQ(a.forme[kFormeAccrocheTenues], c.tenues) << c.musique;
    // The strokes stop short of the stems.
    EXPECT_GT(a.forme[5], 0) << c.musique;
  }
}

// The ties and slurs of a staff as "pitch@quarter-pitch@quarter", sorted.
std::vector<std::string> Arcs(Portee** staff) {
  std::vector<std::string> arcs;
  int32_t n = 0;
  GetSignesPortee(staff, &n);
  for (int32_t i = 0; i < n; i++) {
    Portee** autre = nullptr;
    const uint32_t id = GetLiaisonSourceNote(staff, i, &autre, kLiaisonCoule);
    if (!id) continue;
    const int32_t fin = LocIdLiaisonDest(staff, id, staff, kLiaisonCoule);
    if (fin < 0) continue;
    const Signe* s = GetSignesPortee(staff, &n);
    arcs.push_back(std::to_string(s[i].kind) + "@" + std::to_string(CvtIndexNoteEnTemps(staff, i) / 40320) + "-" +
                   std::to_string(s[fin].kind) + "@" + std::to_string(CvtIndexNoteEnTemps(staff, fin) / 40320));
  }
  std::sort(arcs.begin(), arcs.end());
  return arcs;
}

// A slur written "('" arches over its notes and one written "(," under them,
// whatever their stems; an unmarked slur takes the side away from the stems.
TEST(ABCMusique, ASlurWrittenWithItsSideKeepsIt) {
  struct {
    const char* musique;
    const char* cotes;  // "^" over, "v" under, one a slur in order
  } cas[] = {
      {"('FG) (,FG) (FG) z|", "^vv"},
      {"(,cd) ('cd) (cd) z|", "v^^"},
      {"('F(,GA)B)|", "^v"},
      {"('{g}F G) (,A>B)|", "^v"},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.musique);
    DocumentABC d(Tune("M:4/4\nL:1/4\nK:C", c.musique));
    ASSERT_EQ(d.resultat, 1);
    Portee** staff = d.Staff();
    std::string cotes;
    int32_t n = 0;
    GetSignesPortee(staff, &n);
    for (int32_t i = 0; i < n; i++) {
      Portee** autre = nullptr;
      if (!GetLiaisonSourceNote(staff, i, &autre, kLiaisonCoule)) continue;
      int8_t dx0, dy0, dx1, dy1;
      uint16_t cx;
      int16_t cy;
      GetParamLiaisonCouleNote(staff, i, &dx0, &dy0, &cx, &cy, &dx1, &dy1);
      cotes += cy < 0 ? '^' : 'v';
    }
    EXPECT_EQ(cotes, c.cotes);
  }
}

// A slur that begins or ends on a tied note keeps the tie: both arcs are
// drawn, as over a phrase whose last note is held across the bar line.
TEST(ABCMusique, ASlurAndATieOnOneNoteAreBothKept) {
  struct {
    const char* musique;
    std::vector<std::string> arcs;
  } cas[] = {
      {"e2 c2- | c4 |", {"72@2-72@4"}},
      {"(e2 c2- | c4) |", {"72@2-72@4", "76@0-72@4"}},
      {"(e2 c2-) | c4 |", {"72@2-72@4", "76@0-72@2"}},
      {"(c2- c2 e4) |", {"72@0-72@2", "72@0-76@4"}},
      {"(c2- c2) e4 |", {"72@0-72@2", "72@0-72@2"}},
      {"(c2- | c2- c2) |", {"72@0-72@2", "72@0-72@4", "72@2-72@4"}},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.musique);
    DocumentABC d(Tune("M:4/4\nL:1/4\nK:C", c.musique));
    ASSERT_EQ(d.resultat, 1);
    EXPECT_EQ(Arcs(d.Staff()), c.arcs);
  }
  // The held note's fermata stays on the note that is drawn.
  DocumentABC d(Tune("M:4/4\nL:1/4\nK:C", "(e2 c2- | Hc4) |"));
  ASSERT_EQ(d.resultat, 1);
  int32_t n = 0;
  GetSignesPortee(d.Staff(), &n);
  int marques = 0;
  for (int32_t i = 0; i < n; i++) {
    const ParamEffet* e = GetParamEffetIndexNote(d.Staff(), i);
    if (!e || !e->marks || GetNbMarks(e->marks) == 0) continue;
    marques++;
    EXPECT_EQ(CvtIndexNoteEnTemps(d.Staff(), i), 4 * 40320);
    EXPECT_NE(GetSignesPortee(d.Staff(), &n)[i].taille, 0);
  }
  EXPECT_EQ(marques, 1);
}

// Ties are links between notes of the same pitch, each keeping its value;
// dynamics and tempo fields are drawn as staff marks.
TEST(ABCMusique, TiesDynamicsAndTempoMarks) {
  DocumentABC d(Tune("M:4/4\nL:1/8\nQ:1/4=100\nK:C", "[CE]4-[CE]4|!f!G4-G4|"));
  ASSERT_EQ(d.resultat, 1);
  Portee** staff = d.Staff();
  Portee** autre = nullptr;
  // Records: E, C (first chord), E, C (second chord), G, G.
  const int paires[][2] = {{0, 2}, {1, 3}, {4, 5}};
  for (auto& p : paires) {
    uint32_t id = GetLiaisonSourceNote(staff, d.Index(p[0]), &autre, kLiaisonCoule);
    EXPECT_NE(id, 0u) << p[0];
    EXPECT_EQ(GetLiaisonDestNote(staff, d.Index(p[1]), &autre, kLiaisonCoule), id) << p[1];
  }
  int32_t n = 0;
  const Dynamique* dyn = GetDynamiquesPortee(staff, &n);
  bool forte = false, tempo = false;
  for (int32_t i = 0; i < n; i++) {
    if (dyn[i].type == 8 && dyn[i].debut == 161280) forte = true;
    if (dyn[i].flagTempo && dyn[i].debut == 0 && dyn[i].uniteTempo == 40320 && dyn[i].haut < 0 &&
        std::string(dyn[i].texte) == "$T")
      tempo = true;
  }
  EXPECT_TRUE(forte);
  EXPECT_TRUE(tempo);
}

// "^F2-|F2": the tie links the two F sharps across the bar line, and the
// second prints no sign of its own.
TEST(ABCMusique, ATieOverTheBarLineLinksTheSamePitch) {
  DocumentABC d(Tune("M:2/4\nL:1/8\nK:C", "C2 ^F2-|F2 F2|"));
  ASSERT_EQ(d.resultat, 1);
  Portee** staff = d.Staff();
  Portee** autre = nullptr;
  const uint32_t id = GetLiaisonSourceNote(staff, d.Index(1), &autre, kLiaisonCoule);
  ASSERT_NE(id, 0u);
  EXPECT_EQ(GetLiaisonDestNote(staff, d.Index(2), &autre, kLiaisonCoule), id);
  int32_t n = 0;
  const Signe* signes = GetSignesPortee(staff, &n);
  ASSERT_NE(signes, nullptr);
  EXPECT_EQ(signes[d.Index(2)].alteration & 0x7F, kAlterationAucune);
}

// Hairpins: a crescendo or diminuendo runs from the note its opening mark
// stands before to the note its closing mark stands before, under the staff
// where the dynamics stand; an unopened close or an unclosed opening draws
// nothing.
TEST(ABCMusique, HairpinsRunBetweenTheirMarks) {
  struct {
    const char* musique;
    int32_t type, debut, fin;  // type 0: no hairpin
  } cas[] = {
      {"!<(!CDE!<)!F|", kDynCrescendo, 0, 3 * 40320},
      {"C!crescendo(!DE F!crescendo)!|", kDynCrescendo, 40320, 4 * 40320},
      {"!>(!C D!>)! !p!E F|", kDynDecrescendo, 0, 2 * 40320},
      {"!diminuendo(!C4|D2!diminuendo)!E2|", kDynDecrescendo, 0, 161280 + 80640},
      {"+crescendo(+CD+crescendo)+EF|", kDynCrescendo, 0, 2 * 40320},
      {"CD!<)!EF|", 0, 0, 0},
      {"!<(!CDEF|", 0, 0, 0},
  };
  for (auto& c : cas) {
    DocumentABC d(Tune("M:4/4\nL:1/4\nK:C", c.musique));
    ASSERT_EQ(d.resultat, 1) << c.musique;
    int32_t n = 0;
    const Dynamique* dyn = GetDynamiquesPortee(d.Staff(), &n);
    int trouves = 0;
    for (int32_t i = 0; i < n; i++) {
      if (dyn[i].type != kDynCrescendo && dyn[i].type != kDynDecrescendo) continue;
      trouves++;
      EXPECT_EQ(dyn[i].type, c.type) << c.musique;
      EXPECT_EQ(dyn[i].debut, c.debut) << c.musique;
      EXPECT_EQ(dyn[i].fin, c.fin) << c.musique;
      // Below the staff's bottom line, where the dynamics stand.
      EXPECT_GT(dyn[i].haut, 0) << c.musique;
      EXPECT_GT(dyn[i].bas, dyn[i].haut) << c.musique;
    }
    EXPECT_EQ(trouves, c.type ? 1 : 0) << c.musique;
  }
}

// A clef change inside the music is drawn at its bar; a key field that
// keeps the clef draws none.
TEST(ABCMusique, ClefChangesAreDrawnWhereTheyTakeEffect) {
  DocumentABC d(Tune("M:4/4\nL:1/4\nK:C", "C D E F|\nK:bass\nC, D, E, F,|[K:G] G, A, B, C|[K:treble] c d e f|"));
  ASSERT_EQ(d.resultat, 1);
  Portee** staff = d.Staff();
  const bool dessinee[] = {false, true, false, true};
  const uint32_t types[] = {kClefSol, kClefFa, kClefFa, kClefSol};
  for (int16_t b = 0; b < 4; b++) {
    Clef c;
    CvtMesureEnClef(staff, b, &c);
    EXPECT_EQ(c.type, types[b]) << b;
    if (b > 0) {
      EXPECT_EQ((CvtMesureEnVisible(staff, b) & kVisibleClef) != 0, dessinee[b]) << b;
    }
  }
}

// Voices sharing a staff: the staff shows the first voice's clef and every
// voice's notes stand where their letters put them on it. A bass voice under
// a treble voice hangs on ledger lines below the staff (C, under the fourth),
// not inside it; a treble-8 voice's letters stand where they are written.
TEST(ABCMusique, VoicesSharingAStaffReadInItsClef) {
  std::string abc;
  ASSERT_TRUE(tamrel_test::ReadDataFile("pages/probes/two_clefs_one_staff.abc", &abc));
  DocumentABC d(abc);
  ASSERT_EQ(d.resultat, 1);
  ASSERT_EQ(d.NbPortees(), 4);
  // Diatonic steps above the treble staff's bottom line (E), for the
  // naturals of C major.
  const auto marche = [](int hauteur) {
    static const int degre[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
    return (hauteur / 12) * 7 + degre[hauteur % 12] - (5 * 7 + 2);
  };
  const struct {
    int staff;
    std::vector<int> marches;
  } cas[] = {
      {0, {5, 6, 7, 8, 9, 12}},        // c d e f g c' in the staff and over it
      {1, {-9, -8, -7, -6, -12, -9}},  // C, D, E, F, G,, C, on ledger lines under it
      {2, {7, 8, 9, 10, 11, 12}},      // e f g a b c'
      {3, {5, 4, 3, 2, 2, 0}},         // c B A G G E as written
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.staff);
    Portee** staff = d.Staff(c.staff);
    std::vector<int> marches;
    int32_t n = 0;
    const Signe* s = GetSignesPortee(staff, &n);
    int64_t tick = 0;
    for (int32_t i = 0; s && i < n; i++) {
      if (s[i].kind >= 0) {
        Clef clef;
        CvtMesureEnClef(staff, CvtTempsEnMesure(d.Score(), int32_t(tick)), &clef);
        EXPECT_EQ(clef.type, kClefSol);
        EXPECT_EQ(clef.decalageLigne, 0);
        marches.push_back(marche(int(s[i].kind) - 12 * int(clef.decalageOctave)));
      }
      if (!(s[i].flags & kSigneAccordSuite) && s[i].duree > 0) tick += s[i].duree;
    }
    EXPECT_EQ(marches, c.marches);
  }
}

// A voice that joins later reads its clef from the start of its staff: the
// bars before it are empty there, no clef changes where it begins, and no
// system before announces one.
TEST(ABCMusique, AVoiceJoiningLaterKeepsItsClefFromTheStart) {
  const char* cas[] = {
      "V:1\nC D E F|C D E F|\nV:2 bass\nC, D, E, F,|\n",
      "V:1\nC D E F|C D E F|\nV:2\nK:bass\nC, D, E, F,|\n",
      "%%staves 1\nV:1\nC D E F|C D E F|\n%%staves 1 2\nV:1\nC D E F|\nV:2 clef=bass\nC, D, E, F,|\n",
  };
  for (const char* musique : cas) {
    SCOPED_TRACE(musique);
    DocumentABC d(Tune("M:4/4\nL:1/4\nK:C", musique));
    ASSERT_EQ(d.resultat, 1);
    ASSERT_EQ(d.NbPortees(), 2);
    for (int16_t b = 0; b < 3; b++) {
      Clef c;
      CvtMesureEnClef(d.Staff(1), b, &c);
      EXPECT_EQ(c.type, kClefFa) << b;
      if (b > 0) {
        EXPECT_EQ(CvtMesureEnVisible(d.Staff(1), b) & kVisibleClef, 0u) << b;
      }
    }
  }
}

// A clef inside a bar takes effect at its note: the notes before it keep
// the clef they were written in, the clef is drawn before the note, and the
// bar keeps its meter and length (its two pieces make one bar of music).
TEST(ABCMusique, AClefInsideABarChangesItFromItsNote) {
  // After a pickup, so that the bars the clefs cut are past the table's rows.
  DocumentABC d(Tune("M:3/4\nL:1/4\nK:C", "G|c [K:bass] D, E,|F, [K:treble] G A|B c d|[K:bass]D, E, F,|"));
  ASSERT_EQ(d.resultat, 1);
  EXPECT_EQ(d.Notes(),
            "67/40320 72/40320 50/40320 52/40320 53/40320 67/40320 69/40320 71/40320 72/40320 74/40320 "
            "50/40320 52/40320 53/40320");
  Partition** score = d.Score();
  Portee** staff = d.Staff();
  const int32_t p = 40320, m = 120960;  // the pickup, a bar
  struct {
    int32_t tick;
    uint32_t clef;
    bool dessinee;  // drawn where the tick's piece starts
  } cas[] = {
      {p, kClefSol, false},       {p + 40320, kClefFa, true},      {p + 80640, kClefFa, false},
      {p + m, kClefFa, false},    {p + m + 40320, kClefSol, true}, {p + 2 * m, kClefSol, false},
      {p + 3 * m, kClefFa, true},
  };
  for (auto& c : cas) {
    const int16_t bar = CvtTempsEnMesure(score, c.tick);
    Clef clef;
    CvtMesureEnClef(staff, bar, &clef);
    EXPECT_EQ(clef.type, c.clef) << c.tick;
    if (CvtMesureEnTemps(score, bar) == c.tick) {
      EXPECT_EQ((CvtMesureEnVisible(staff, bar) & kVisibleClef) != 0, c.dessinee) << c.tick;
    }
  }
  // Every bar of music lasts its three beats: the pieces of a cut bar add up
  // to them, and no rest or meter was added for them.
  for (int32_t debut : {p, p + m, p + 2 * m, p + 3 * m}) {
    int16_t bar = CvtTempsEnMesure(score, debut);
    int32_t fin = debut;
    do fin += CvtMesureEnDureeMesure(score, bar++);
    while (fin < debut + m && bar < d.NbMesures());
    EXPECT_EQ(fin, debut + m) << debut;
  }
  // The bars after a cut one are whole bars of the meter again.
  EXPECT_EQ(d.Mesure(CvtTempsEnMesure(score, p + 2 * m)), "3/4");
  EXPECT_EQ(d.Mesure(CvtTempsEnMesure(score, p + 3 * m)), "3/4");
  EXPECT_EQ(d.Ruptures().find('|'), std::string::npos);
}

// A key change is drawn where it takes effect and announced at the end of
// the line before (with the naturals that cancel the old key); a key field
// restating the key in force changes nothing and announces nothing.
TEST(ABCMusique, KeyChangesAreAnnouncedAtTheLineBefore) {
  DocumentABC d(Tune("M:4/4\nL:1/4\nK:A", "A B c d|\nK:Eb\nE F G A|\nK:Eb\nB c d e|[K:C] c d e f|"));
  ASSERT_EQ(d.resultat, 1);
  Portee** staff = d.Staff();
  const bool change[] = {false, true, false, true};
  const int diezes[] = {3, 0, 0, 0}, bemols[] = {0, 3, 3, 0};
  for (int16_t b = 0; b < 4; b++) {
    SCOPED_TRACE(b);
    Tonalite t;
    CvtMesureEnTonalite(staff, b, &t);
    EXPECT_EQ(std::count(t.alterations, t.alterations + 7, 1), diezes[b]);
    EXPECT_EQ(std::count(t.alterations, t.alterations + 7, 3), bemols[b]);
    if (b == 0) continue;
    EXPECT_EQ((CvtMesureEnRappel(staff, b) & kVisibleArmure) != 0, change[b]);
  }
}

// A key change keeps the bar line the tune writes there: a single line, or
// none inside a bar (a double line would read as a section's end). Inside a
// bar it takes effect at its note: the notes before it keep the old key,
// the bar is cut there without a bar line and its pieces last one bar.
TEST(ABCMusique, AKeyChangeKeepsTheTunesBarLines) {
  const struct {
    const char* musique;
    const char* ruptures;
  } cas[] = {
      {"G A B c|[K:D] d e f g|a b c' d'|", ""},
      {"G A B c|\nK:F\nF G A B|c4|", ""},
      // The bar cut at the change: a piece drawn without a bar line.
      {"G A B c|c2 [K:C] c2|C D E F|", "2?"},
      {"G A B c||[K:D] d e f g|", "0||"},
      {"|:G A B c:|[K:D] d e f g|]", "0|: 0:| 1|]"},
  };
  for (auto& c : cas) {
    DocumentABC d(Tune("M:4/4\nL:1/4\nK:G", c.musique));
    ASSERT_EQ(d.resultat, 1) << c.musique;
    EXPECT_EQ(d.Ruptures(), c.ruptures) << c.musique;
  }

  DocumentABC d(Tune("M:4/4\nL:1/4\nK:C", "E F G [K:A] A|c B A G|"));
  ASSERT_EQ(d.resultat, 1);
  // F and G before the change stay plain; G after it is G sharp.
  EXPECT_EQ(d.Notes(), "64/40320 65/40320 67/40320 69/40320 73/40320 71/40320 69/40320 68/40320");
  Partition** score = d.Score();
  const int16_t avant = CvtTempsEnMesure(score, 80640), apres = CvtTempsEnMesure(score, 120960);
  ASSERT_GT(apres, avant);
  EXPECT_EQ(CvtMesureEnTemps(score, apres), 120960);
  Tonalite t;
  CvtMesureEnTonalite(d.Staff(), avant, &t);
  EXPECT_EQ(std::count(t.alterations, t.alterations + 7, 1), 0);
  CvtMesureEnTonalite(d.Staff(), apres, &t);
  EXPECT_EQ(std::count(t.alterations, t.alterations + 7, 1), 3);
  EXPECT_NE(CvtMesureEnVisible(d.Staff(), apres) & kVisibleArmure, 0u);
  EXPECT_EQ(d.Ruptures().find('|'), std::string::npos);
  // The two pieces make one bar of four beats; the next bar is whole.
  EXPECT_EQ(CvtMesureEnDureeMesure(score, avant) + CvtMesureEnDureeMesure(score, apres), 161280);
  EXPECT_EQ(d.Mesure(CvtTempsEnMesure(score, 161280)), "4/4");
}

// An octave clef keeps the letters at their places on the staff and sounds
// them an octave away: "C" under treble-8 is the C below middle C, drawn
// where a treble clef draws middle C; a plain treble leaves it at 60.
TEST(ABCMusique, OctaveClefsSoundTheirNotesAnOctaveAway) {
  struct {
    const char* cle;
    int hauteur;  // of the written C
    int octave;   // of the clef
  } cas[] = {{"K:C", 60, 0}, {"K:C clef=treble-8", 48, -1}, {"K:C treble+8", 72, 1}, {"K:C bass", 60, 0}};
  for (const auto& c : cas) {
    DocumentABC d(Tune((std::string("M:4/4\nL:1/4\n") + c.cle).c_str(), "C {c}D E F|"));
    ASSERT_EQ(d.resultat, 1) << c.cle;
    Clef clef;
    CvtMesureEnClef(d.Staff(), 0, &clef);
    EXPECT_EQ(clef.decalageOctave, c.octave) << c.cle;
    EXPECT_EQ(d.Notes().substr(0, 2 + (c.hauteur >= 100 ? 1 : 0)), std::to_string(c.hauteur)) << c.cle << d.Notes();
    // The grace note before D moves with it: c is an octave over C.
    const ParamEffet* e = GetParamEffetIndexNote(d.Staff(), d.Index(1));
    ASSERT_NE(e, nullptr) << c.cle;
    EXPECT_EQ(e->graces[0].decalage, 72 - 62) << c.cle;
  }
}

// A clef's "middle=" puts that pitch on the middle line and "octave=" moves
// the written notes by octaves: each note stands (and is read with the key)
// where the settings put it. A musician reads its pitch from that place.
TEST(ABCCle, MiddleAndOctaveMoveTheWrittenNotes) {
  struct {
    const char* entete;  // header lines before the music
    const char* musique;
    const char* hauteurs;  // pitches read on the staff
  } cas[] = {
      // Bass notes written in treble letters: d on the bass middle line (D3).
      {"K:C bass middle=d", "d D A c|", "50/40320 38/40320 45/40320 48/40320"},
      {"K:C clef=bass middle=d", "d2|", "50/80640"},
      // The middle of the treble clef changes nothing.
      {"K:C treble middle=B", "B c|", "71/40320 72/40320"},
      // d on the treble middle line: f stands on D5, which the key of G leaves natural.
      {"K:G treble middle=d", "d f|", "71/40320 74/40320"},
      // An octave up or down, with the clef it is written with.
      {"K:C bass octave=1", "C, G,|", "60/40320 67/40320"},
      {"K:C treble octave=-1", "c e|", "60/40320 64/40320"},
      // The settings of a voice line.
      {"K:C\nV:1 clef=bass middle=d", "d B|", "50/40320 47/40320"},
      // A clef named again without a middle reads its letters where they stand.
      {"K:C bass middle=d", "d|[K:bass] D|", "50/40320 62/40320"},
  };
  for (const auto& c : cas) {
    DocumentABC d(Tune((std::string("M:2/4\nL:1/4\n") + c.entete).c_str(), c.musique));
    ASSERT_EQ(d.resultat, 1) << c.entete;
    EXPECT_EQ(d.Notes(), c.hauteurs) << c.entete;
  }
}

// "clef=none": a rhythm line or a tune written without a clef shows no clef
// sign and takes no room for one; its notes stand where a treble clef puts
// them. "K:none" alone still names no key and no clef.
TEST(ABCCle, ANoneClefShowsNoSign) {
  DocumentABC d(Tune("M:4/4\nL:1/4\nK:C clef=none", "B B B2|B4|"));
  ASSERT_EQ(d.resultat, 1);
  EXPECT_EQ(d.Notes().substr(0, 8), "71/40320");
  Tonalite key, previous;
  Clef clef;
  bool keyShown = false, clefShown = true;
  CalculeTonaliteCleAfficheMesure(d.Staff(), 0, &key, &previous, &keyShown, &clef, &clefShown);
  EXPECT_FALSE(clefShown);
  EXPECT_EQ(clef.type, kClefSol);

  Tonalite cle;
  uint8_t greg = 0, donnee = 9;
  EXPECT_EQ(CvtStrAbcEnTonalite("none", &cle, &clef, &greg, &donnee), 0);
  EXPECT_EQ(donnee, 1);
}

TEST(ABCMusique, GraceNotesSlursAndBeams) {
  DocumentABC d(Tune("L:1/8\nK:C", "{ga}A (Bcd) e2 ef"));
  ASSERT_EQ(d.resultat, 1);
  Portee** staff = d.Staff();
  const ParamEffet* e = GetParamEffetIndexNote(staff, d.Index(0));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->graces[0].utilise, 1);
  EXPECT_EQ(e->graces[0].decalage, 79 - 69);
  EXPECT_EQ(e->graces[1].decalage, 81 - 69);
  EXPECT_EQ(e->graces[2].utilise, 0);
  // The slur runs from B to d.
  Portee** autre = nullptr;
  uint32_t id = GetLiaisonSourceNote(staff, d.Index(1), &autre, kLiaisonCoule);
  EXPECT_NE(id, 0u);
  EXPECT_EQ(GetLiaisonDestNote(staff, d.Index(3), &autre, kLiaisonCoule), id);
  // Beams: A and B are apart, B c d joined, the quarter e2 ends the group, e f joined.
  int32_t n;
  const Signe* s = GetSignesPortee(staff, &n);
  const bool joint[] = {false, true, true, false, false, true, false};
  for (int i = 0; i < 7; i++) EXPECT_EQ((s[d.Index(i)].flags & kSigneAccroche) != 0, joint[i]) << i;

  // Only an acciaccatura "{/g}", "{/ga}" is slashed.
  DocumentABC g(Tune("L:1/8\nK:C", "{g}A {/g}A {ga}B {/ga}B"));
  ASSERT_EQ(g.resultat, 1);
  const bool barree[] = {false, true, false, true};
  for (int i = 0; i < 4; i++) {
    const ParamEffet* p = GetParamEffetIndexNote(g.Staff(), g.Index(i));
    ASSERT_NE(p, nullptr) << i;
    EXPECT_EQ(p->graces[0].decalage, 79 - (i < 2 ? 69 : 71)) << i;
    EXPECT_EQ(p->quatreOctets[kGraceOctetBarre] != 0, barree[i]) << i;
    // Grace stems stand up; a lone grace is an eighth, a group sixteenths.
    EXPECT_EQ(p->quatreOctets[kGraceOctetQueueEnBas], 0) << i;
    EXPECT_EQ(p->quatreOctets[kGraceOctetDuree], i < 2 ? 32 : 16) << i;
  }
}

// The flags a grace note is drawn with: 0 a quarter, 1 an eighth, 2 a
// sixteenth... (beams count as flags).
int FlagsGrace(const ParamEffet* e, int k) {
  int valeur = e->quatreOctets[kGraceOctetDuree] >> e->graces[k].decalageDuree;
  int flags = 0;
  while (valeur > 0 && valeur < 64) valeur *= 2, flags++;
  return flags;
}

// A grace written at the note length is an eighth alone and a sixteenth in
// a group, whatever the note length; "/" halves it and "2" doubles it. Each
// grace is slurred to its note unless the tune says "graceslurs 0".
TEST(ABCMusique, GraceValuesFollowTheirWrittenLengthsAndAreSlurred) {
  struct {
    const char* entete;
    const char* musique;
    std::vector<int> flags;  // of each grace before the first note
    bool coule;
  } cas[] = {
      {"L:1/8\nK:C", "{B}A", {1}, true},
      {"L:1/8\nK:C", "{B/}A", {2}, true},
      {"L:1/8\nK:C", "{B//}A", {3}, true},
      {"L:1/8\nK:C", "{B2}A", {0}, true},
      {"L:1/8\nK:C", "{cB}A", {2, 2}, true},
      {"L:1/8\nK:C", "{c/B/}A", {3, 3}, true},
      {"L:1/8\nK:C", "{c2B2}A", {1, 1}, true},
      {"L:1/8\nK:C", "{cB/}A", {2, 3}, true},
      {"L:1/4\nK:C", "{B}A", {1}, true},
      {"L:1/4\nK:C", "{B/}A", {2}, true},
      {"L:1/4\nK:C", "{c/B/}A", {3, 3}, true},
      {"L:1/16\nK:C", "{B}A4", {1}, true},
      {"L:1/8\n%%graceslurs 0\nK:C", "{B}A", {1}, false},
      {"L:1/8\nI:graceslurs 0\nK:C", "{cB}A", {2, 2}, false},
      // Bagpipe gracings: 32nds, unslurred.
      {"L:1/8\nK:HP", "{g}A", {3}, false},
      {"L:1/8\nK:Hp", "{GdG}A", {3, 3, 3}, false},
  };
  for (const auto& c : cas) {
    DocumentABC d(Tune(c.entete, c.musique));
    ASSERT_EQ(d.resultat, 1) << c.entete << " " << c.musique;
    const ParamEffet* e = GetParamEffetIndexNote(d.Staff(), d.Index(0));
    ASSERT_NE(e, nullptr) << c.musique;
    for (size_t k = 0; k < c.flags.size(); k++) {
      ASSERT_EQ(e->graces[k].utilise, 1) << c.musique << " grace " << k;
      EXPECT_EQ(FlagsGrace(e, int(k)), c.flags[k]) << c.entete << " " << c.musique << " grace " << k;
    }
    EXPECT_EQ(e->quatreOctets[kGraceOctetCoule] != 0, c.coule) << c.entete << " " << c.musique;
  }
}

// Grace notes take no time and take nothing from the note they lead to: a
// broken rhythm, a decoration or a slur written before the group belongs to
// the main note after it, as when no grace stands between.
TEST(ABCMusique, WhatComesBeforeAGraceGroupBelongsToItsNote) {
  const struct {
    const char* musique;
    std::vector<int> seiziemes;        // each note's value in sixteenths
    std::vector<const char*> marques;  // each note's marks
    int coule;                         // a slur from note 0 to this one, -1: none
  } cas[] = {
      {"A>{g}B c2", {3, 1, 4}, {"", "", ""}, -1},
      {"A<{g}B c2", {1, 3, 4}, {"", "", ""}, -1},
      {"A>{gf}B c2", {3, 1, 4}, {"", "", ""}, -1},
      {"A2>>{g}B2 c4", {7, 1, 8}, {"", "", ""}, -1},
      {"T{a}g f", {2, 2}, {"31", ""}, -1},
      {"!trill!{g}f e", {2, 2}, {"31", ""}, -1},
      {"~{a}g f", {2, 2}, {"30", ""}, -1},
      {".{e}d f", {2, 2}, {"60", ""}, -1},
      {"({a}g2 f2) e", {4, 4, 2}, {"", "", ""}, 1},
      {"{a}Tg f", {2, 2}, {"31", ""}, -1},
      // Marks written inside the braces are the graces', never the note's.
      {"{.a}g f", {2, 2}, {"", ""}, -1},
      {"T{.a}g f", {2, 2}, {"31", ""}, -1},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.musique);
    DocumentABC d(Tune("L:1/8\nK:D", c.musique));
    ASSERT_EQ(d.resultat, 1);
    Portee** staff = d.Staff();
    int32_t n = 0;
    for (size_t k = 0; k < c.seiziemes.size(); k++) {
      const int32_t i = d.Index(int32_t(k));
      ASSERT_GE(i, 0) << "note " << k;
      EXPECT_EQ(GetSignesPortee(staff, &n)[i].duree, c.seiziemes[k] * kDureeRonde / 16) << "value of note " << k;
      EXPECT_EQ(d.Marques(int32_t(k)), c.marques[k]) << "marks of note " << k;
    }
    Portee** autre = nullptr;
    const uint32_t id = GetLiaisonSourceNote(staff, d.Index(0), &autre, kLiaisonCoule);
    if (c.coule < 0) {
      EXPECT_EQ(id, 0u) << "no slur";
      continue;
    }
    ASSERT_NE(id, 0u) << "a slur from the first note";
    EXPECT_EQ(GetLiaisonDestNote(staff, d.Index(c.coule), &autre, kLiaisonCoule), id);
  }
}

// The chords a staff shows, "tick:pitch,pitch" from low to high, rests left out.
std::string Accords(Portee** staff) {
  int32_t n = 0;
  const Signe* s = GetSignesPortee(staff, &n);
  std::string texte;
  for (int32_t i = 0; i < n;) {
    const int32_t debut = CvtIndexNoteEnTemps(staff, i);
    std::vector<int> hauteurs;
    for (; i < n; i++) {
      if (s[i].kind >= 0) hauteurs.push_back(s[i].kind);
      if (!(s[i].flags & kSigneAccordSuite)) break;
    }
    i++;
    if (hauteurs.empty()) continue;
    std::sort(hauteurs.begin(), hauteurs.end());
    texte += (texte.empty() ? "" : " ") + std::to_string(debut) + ":";
    for (size_t k = 0; k < hauteurs.size(); k++) texte += (k ? "," : "") + std::to_string(hauteurs[k]);
  }
  return texte;
}

// "[I:staff n]" puts a voice's next notes on the n-th staff of the layout
// ("+1" and "-1" from the staff it writes on): an organ's chords alternate
// between two manuals, each staff showing only the chords written on it at
// their beats; the silent voice of the lower manual keeps its name and clef.
TEST(ABCMusique, NotesMovedToAnotherStaffStandOnIt) {
  const char* musiques[] = {
      "z2[G,B,E][I:staff 2][G,B,E] [I:staff 1][A,CF][I:staff 2][A,CF] [I:staff 1]c4|",
      "z2[G,B,E][I:staff +1][G,B,E] [I:staff -1][A,CF][I:staff +1][A,CF] [I:staff -1]c4|",
  };
  for (const char* musique : musiques) {
    const std::string texte = std::string("X:1\nT:t\nM:C\nL:1/8\n%%staves [go pos ped]\nK:C\nV:go treble name=GO\n") +
                              musique + "\nV:pos treble name=Positif\nx8|\nV:ped bass name=Ped\nC,,8|\n";
    DocumentABC d(texte);
    ASSERT_EQ(d.resultat, 1) << musique;
    ASSERT_EQ(d.NbPortees(), 3) << musique;
    EXPECT_EQ(Accords(d.Staff(0)), "40320:55,59,64 80640:57,60,65 120960:72") << musique;
    EXPECT_EQ(Accords(d.Staff(1)), "60480:55,59,64 100800:57,60,65") << musique;
    EXPECT_EQ(Accords(d.Staff(2)), "0:36") << musique;
    EXPECT_STREQ((*d.Staff(1))->aspect.nom, "Positif") << musique;
    Clef clef;
    CvtMesureEnClef(d.Staff(1), 0, &clef);
    EXPECT_EQ(clef.type, 1u) << musique;  // treble
  }
}

// Grace and main notes are spelled as written: "^A" is an A sharp on the A
// line (not a B flat), and so is a later "A" of the bar; "_B" is a B flat,
// "=f" an F natural in D major; without a sign the key spells the note.
TEST(ABCMusique, NotesKeepTheSpellingOfTheirAccidentals) {
  DocumentABC d(Tune("L:1/8\nK:D", "{^A}B2 A2 {_B}A2 {=f}g2 | {gfe}f2 c2"));
  ASSERT_EQ(d.resultat, 1);
  Tonalite key;
  CvtMesureEnTonalite(d.Staff(), 0, &key);
  const auto ligne = [&](int pitch, uint8_t code) {
    int16_t l = 0;
    CalcLigneEtAlterationTheoriques(&key, int16_t(pitch), &code, nullptr, &l);
    return "CDEFGAB"[((l % 7) + 7) % 7];
  };
  struct {
    int note, grace, pitch;  // grace -1: the main note
    char step;
  } cas[] = {{0, 0, 70, 'A'},  {0, -1, 71, 'B'}, {1, -1, 70, 'A'}, {2, 0, 70, 'B'},
             {2, -1, 70, 'A'}, {3, 0, 77, 'F'},  {4, 1, 78, 'F'},  {5, -1, 73, 'C'}};
  for (const auto& c : cas) {
    int32_t n;
    const Signe& s = GetSignesPortee(d.Staff(), &n)[d.Index(c.note)];
    if (c.grace < 0) {
      EXPECT_EQ(s.kind, c.pitch) << c.note;
      EXPECT_EQ(ligne(s.kind, s.alteration), c.step) << c.note;
      continue;
    }
    const ParamEffet* e = GetParamEffetIndexNote(d.Staff(), d.Index(c.note));
    ASSERT_NE(e, nullptr) << c.note;
    const GraceNote& g = e->graces[c.grace];
    EXPECT_EQ(s.kind + g.decalage, c.pitch) << c.note << " grace " << c.grace;
    EXPECT_EQ(ligne(s.kind + g.decalage, g.alteration), c.step) << c.note << " grace " << c.grace;
  }
}

// Every sign the tune writes is printed, as it reads: a sharp the key of A
// already gives, one repeated in its bar, a natural, a flat and the double
// signs; a note written without a sign shows none, whatever the key or
// the bar gives it.
TEST(ABCMusique, WrittenAccidentalsArePrinted) {
  DocumentABC d(Tune("L:1/4\nK:A", "^C ^C =C _C | ^G ^^F __B c | C"));
  ASSERT_EQ(d.resultat, 1);
  const uint8_t kSans = kAlterationAucune;
  const uint8_t montre[] = {1, 1, 0, 3, 1, 4, 5, kSans, kSans};
  for (int i = 0; i < 9; i++) {
    int32_t n;
    const Signe note = GetSignesPortee(d.Staff(), &n)[d.Index(i)];
    int16_t ligne = 0;
    uint8_t code = 99;
    CalcPosAlterationFnNote(d.Staff(), &note, &ligne, &code, d.Index(i), CvtIndexNoteEnTemps(d.Staff(), d.Index(i)));
    EXPECT_EQ(code & kAlterationMasque, montre[i]) << "note " << i;
  }
}

// A dynamic stands under the notes it marks: under the lowest head of a low
// chord, under the tip of a down stem, and where the staff leaves it room at
// its place a space under the bottom line (eighths of a space under it).
TEST(ABCMusique, DynamicsStandUnderTheNotesTheyMark) {
  DocumentABC d(Tune("L:1/4\nK:C", "!fp![E,G,C] !p!c !f!g' z|"));
  ASSERT_EQ(d.resultat, 1);
  const struct {
    int noire;                 // the quarter it marks
    int32_t hautMin, hautMax;  // the dynamic's top
  } cas[] = {{0, 32, 48}, {1, 8 + 1, 24}, {2, 8, 8}};
  int32_t n = 0;
  const Dynamique* dyn = GetDynamiquesPortee(d.Staff(), &n);
  for (const auto& c : cas) {
    const int32_t t = c.noire * 40320;
    const Dynamique* m = nullptr;
    for (int32_t i = 0; i < n; i++)
      if (dyn[i].debut == t && dyn[i].type != kDynTempo) m = &dyn[i];
    ASSERT_NE(m, nullptr) << c.noire;
    EXPECT_GE(m->haut, c.hautMin) << c.noire;
    EXPECT_LE(m->haut, c.hautMax) << c.noire;
  }
  // Over a staff with words, as vocal music prints them: over the top line
  // (32 eighths over the bottom one) and the high note's head, not on the verse.
  DocumentABC v(Tune("L:1/4\nK:C", "!p!C !<(!D E !<)!a'|\nw: la la la la"));
  ASSERT_EQ(v.resultat, 1);
  dyn = GetDynamiquesPortee(v.Staff(), &n);
  int32_t vues = 0;
  for (int32_t i = 0; i < n; i++) {
    if (dyn[i].type == kDynTempo) continue;
    vues++;
    EXPECT_LT(dyn[i].bas, -32) << "kind " << dyn[i].type;
  }
  EXPECT_EQ(vues, 2);
}

// A staff whose voices name no clef takes the bass clef when its notes lie
// low (a tenor or bass voice, a left hand), as tunes written for the common
// engravers are read; a clef the tune names is kept, and voices sharing a
// staff choose together.
TEST(ABCMusique, AStaffWithoutAClefTakesOneFromItsNotes) {
  const struct {
    const char* entete;
    const char* musique;
    std::vector<uint32_t> cles;  // each staff's, in order
  } cas[] = {
      {"L:1/4\nK:C", "C, E, G, C|", {kClefFa}},
      {"L:1/4\nK:C", "C E G c|", {kClefSol}},
      {"L:1/4\nK:C treble", "C, E, G, C|", {kClefSol}},
      {"L:1/4\nK:G", "[K:bass] c e g c'|", {kClefFa}},
      {"L:1/4\n%%staves (S A) T\nK:C",
       "V:S\nc d e f|\nV:A\nE, F, G, A,|\nV:T\nC, D, E, F,|",
       {kClefSol, kClefSol, kClefFa}},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.musique);
    DocumentABC d(Tune(c.entete, c.musique));
    ASSERT_EQ(d.resultat, 1);
    ASSERT_EQ(size_t(d.NbPortees()), c.cles.size());
    for (int k = 0; k < d.NbPortees(); k++) {
      Clef clef;
      CvtMesureEnClef(d.Staff(k), 0, &clef);
      EXPECT_EQ(clef.type, c.cles[size_t(k)]) << "staff " << k;
    }
  }
}

// Trills, mordents, turns and fermatas stand above the staff on a note
// whose stem points down as on one whose stem points up: their side does
// not turn with the stem (a fermata stays upright); staccato and accent
// keep following the stem.
TEST(ABCMusique, OrnamentsAndFermatasStayAboveTheStaffWhateverTheStem) {
  DocumentABC d(Tune("L:1/4\nK:C", "!trill!c' !mordent!c' !turn!c' Hc' !fermata!C TC .c'"));
  ASSERT_EQ(d.resultat, 1);
  int32_t n;
  const Signe* s = GetSignesPortee(d.Staff(), &n);
  for (int i = 0; i < 7; i++) {
    const ParamEffet* e = GetParamEffetIndexNote(d.Staff(), d.Index(i));
    ASSERT_NE(e, nullptr) << i;
    ASSERT_EQ(GetNbMarks(e->marks), 1) << i;
    Mark m = reinterpret_cast<const Mark*>(*e->marks)[0];
    const bool bas = (s[d.Index(i)].flags & kSigneQueueEnBas) != 0;
    EXPECT_EQ(bas, i < 4 || i == 6) << i;  // the high c' stems point down
    if (i == 6) {
      EXPECT_EQ(m.octet4, 1) << "a staccato follows the stem";
      continue;
    }
    EXPECT_EQ(m.param1, 128) << i;
    const uint8_t code = m.code;
    MuteOrnementsSelonSensTige(bas, &m);
    EXPECT_EQ(m.code, code) << i;
    EXPECT_EQ(m.param1, 128) << i;
  }
}

// The area mark m of the note at sign index k takes, placed from its head.
BigRect AireMarque(Portee** staff, int32_t k, const Mark& m) {
  int32_t n;
  const Signe note = GetSignesPortee(staff, &n)[k];
  int32_t x = 0, y = CvtIndexNoteEnPosRubanLin(staff, k);
  CalculePosEffetPorteeStandard(false, staff, &note, k, &m, &x, &y);
  BigRect aire{};
  CalculeAireExacteMarkRuban(staff, &m, x, y, &aire, GetParamEffetIndexNote(staff, k));
  return aire;
}

// The marks of the note at sign index k (none when it has no effects).
std::vector<Mark> MarquesNote(Portee** staff, int32_t k) {
  const ParamEffet* e = GetParamEffetIndexNote(staff, k);
  if (!e || !e->marks) return {};
  const Mark* m = reinterpret_cast<const Mark*>(*e->marks);
  return std::vector<Mark>(m, m + GetNbMarks(e->marks));
}

// A roll ("R", "!roll!") is an arc open toward its note, on the side away
// from the stem: under a low note whose stem points up, over a high one.
TEST(ABCMusique, ARollIsAnArcAwayFromTheStem) {
  const struct {
    const char* musique;
    bool dessus;  // over the head
  } cas[] = {{"RA", false}, {"Rg", true}, {"!roll!A", false}, {"!roll!g", true}, {"RC", false}, {"Rb", true}};
  for (const auto& c : cas) {
    SCOPED_TRACE(c.musique);
    DocumentABC d(Tune("L:1/4\nK:C", (std::string("B ") + c.musique + " B").c_str()));
    ASSERT_EQ(d.resultat, 1);
    Portee** staff = d.Staff();
    const int32_t k = d.Index(1);
    const std::vector<Mark> m = MarquesNote(staff, k);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].code, c.dessus ? kMarkRoulement : kMarkRoulementDessous);
    const BigRect aire = AireMarque(staff, k, m[0]);
    const int32_t tete = CvtIndexNoteEnPosRubanLin(staff, k);
    if (c.dessus) EXPECT_LT(aire.bottom, tete);
    else EXPECT_GT(aire.top, tete);
  }
}

// Over notes above the staff, ornaments and fermatas stand clear above the
// heads (stems down) instead of at the staff's top, where they fell on the
// heads of a' and g' (a mordent drawn through the note).
TEST(ABCMusique, OrnamentsOverHighNotesClearTheirHeads) {
  DocumentABC d(Tune("L:1/8\nK:A", "Ma Mg Mf Tc' !fermata!b2 !turn!e'2|"));
  ASSERT_EQ(d.resultat, 1);
  Portee** staff = d.Staff();
  const float il = (*staff)->interligneRuban > 0.0f ? (*staff)->interligneRuban : 6.0f;
  for (int i = 0; i < 6; i++) {
    SCOPED_TRACE(i);
    const int32_t k = d.Index(i);
    const std::vector<Mark> m = MarquesNote(staff, k);
    ASSERT_EQ(m.size(), 1u);
    const BigRect aire = AireMarque(staff, k, m[0]);
    EXPECT_LE(aire.bottom, CvtIndexNoteEnPosRubanLin(staff, k) - int32_t(il / 2));  // above the head's top
  }
}

// Decorations of string and ornament playing that real tunes write: each
// puts its sign above the note it stands before, a low note whose stem
// points up included.
TEST(ABCMusique, StringAndTurnDecorationsMarkTheirNotes) {
  const struct {
    const char* decoration;
    const char* marque;  // the mark's code
    const char* signe;
  } cas[] = {
      {"!+!", "40", "a plus: left-hand pizzicato"},
      {"!plus!", "40", "a plus: left-hand pizzicato"},
      {"!open!", "42", "a small circle: the open string"},
      // A cellist's thumb position, not the guitarist's "p".
      {"!thumb!", "119", "a circle over a short stem: the thumb position"},
      {"!snap!", "120", "a circle with a stroke up out of it: snap pizzicato"},
      {"!turnx!", "116", "a turn with its stroke"},
      {"!invertedturn!", "117", "an inverted turn"},
      {"!invertedturnx!", "118", "an inverted turn with its stroke"},
      // Bowings stand above, as string parts print them, not under a
      // stem-up note where they were read as a mark of the note below.
      {"u", "15", "the up-bow"},
      {"v", "44", "the down-bow"},
      {"!upbow!", "15", "the up-bow"},
      {"!downbow!", "44", "the down-bow"},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.decoration);
    DocumentABC d(Tune("L:1/4\nK:C", (std::string("C ") + c.decoration + "D E").c_str()));
    ASSERT_EQ(d.resultat, 1);
    EXPECT_EQ(d.Marques(0), "");
    EXPECT_EQ(d.Marques(1), c.marque) << c.signe;
    EXPECT_EQ(d.Marques(2), "");
    Portee** staff = d.Staff();
    const int32_t k = d.Index(1);
    const std::vector<Mark> m = MarquesNote(staff, k);
    ASSERT_EQ(m.size(), 1u);
    const float il = (*staff)->interligneRuban > 0.0f ? (*staff)->interligneRuban : 6.0f;
    EXPECT_LE(AireMarque(staff, k, m[0]).bottom, CvtIndexNoteEnPosRubanLin(staff, k) - int32_t(il / 2)) << c.signe;
  }
}

// The phrase marks end a phrase after their note: a stroke hanging from the
// top line, one, two or three spaces long, right of the head (clear of an
// up stem's flag), wherever the note stands and whichever way its stem points.
TEST(ABCMusique, PhraseMarksHangFromTheTopLineAfterTheirNote) {
  const struct {
    const char* decoration;
    int espaces;
  } cas[] = {{"!shortphrase!", 1}, {"!mediumphrase!", 2}, {"!longphrase!", 3}};
  for (const auto& c : cas)
    for (const char* note : {"C", "g", "a'"}) {
      SCOPED_TRACE(std::string(c.decoration) + note);
      DocumentABC d(Tune("L:1/8\nK:C", (std::string("c ") + c.decoration + note + " c").c_str()));
      ASSERT_EQ(d.resultat, 1);
      EXPECT_EQ(d.Marques(0), "");
      EXPECT_NE(d.Marques(1), "") << "the note takes the mark";
      EXPECT_EQ(d.Marques(2), "");
      Portee** staff = d.Staff();
      const int32_t k = d.Index(1);
      const std::vector<Mark> m = MarquesNote(staff, k);
      ASSERT_EQ(m.size(), 1u);
      const float il = (*staff)->interligneRuban > 0.0f ? (*staff)->interligneRuban : 6.0f;
      const int32_t haut = (*staff)->aireRuban.top + (*staff)->decalageLigneBasRuban - int32_t(4 * il);
      const BigRect aire = AireMarque(staff, k, m[0]);
      EXPECT_NEAR(aire.top, haut, 1) << "from the top line";
      EXPECT_NEAR(aire.bottom - aire.top, c.espaces * il, 1) << "down so many spaces";
      EXPECT_GT(aire.left, (*staff)->largeurNoteRuban + int32_t(il)) << "a space past the head";
    }
}

TEST(ABCMusique, BarLinesRepeatsAndEndings) {
  struct {
    const char* musique;
    const char* ruptures;
  } cas[] = {
      {"|:C D E F|1 G A B c:|2 c B A G|]", "0|: 1[1 1] 1:| 2[2 2] 2|]"},
      // A repeat back to the start draws no start sign.
      {"C D E F|G A B c:|", "1:|"},
      {"C D E F|G A B c:|C D E F|G A B c:|", "1:| 3:|"},
      {"C D E F::G A B c:|", "0:| 1|: 1:|"},
      {"|:C D E F::G A B c:|", "0|: 0:| 1|: 1:|"},
      {"|:C D E F:|:G A B c:|", "0|: 0:| 1|: 1:|"},
      {"C D E F||G A B c[|C D E F|]", "0|| 2[| 2|]"},
      {"|:C D E F|[1,3 G A B c:|[2 c B A G|]", "0|: 1[13 1] 1:| 2[2 2] 2|]"},
      // "1.2" as some tunes number an ending; an ending in words after the
      // numbered ones is played on the next pass.
      {"|:C D E F|1.2 G A B c:|[\"last time\" c B A G|]", "0|: 1[12 1] 1:| 2[3 2] 2|]"},
      {"|:C D E F|1 G A B c:|[\"Fine\" c B A G|]", "0|: 1[1 1] 1:| 2[2 2] 2|]"},
      // An invisible bar line before a repeat's end leaves it its repeat.
      {"|: C D E F | G A B c [|]:|\n|: c B A G | F E D C :|]", "0|: 1:| 2|: 3:|"},
      // A last ending left open stops with its line when the music after it
      // ends another repeat; a first ending runs on to its repeat's end.
      {"|:E|A B c d|[1 A3:|[2 A4|\na2 e2|c d e2|d c B A|A4:|", "0|: 2[1 2] 2:| 3[2 3] 7:|"},
      {"|:C D E F|[1 G A B c|\nd e f g:|[2 c B A G|]", "0|: 1[1 2] 2:| 3[2 3] 3|]"},
      // A part's start ends an open ending.
      {"|:C D E F|[1 G A B c:|[2 c B A G|[P:B] d e f g|a b c' d'|]", "0|: 1[1 1] 1:| 2[2 2] 4|]"},
  };
  for (auto& c : cas) {
    DocumentABC d(Tune("M:4/4\nL:1/4\nK:C", c.musique));
    EXPECT_EQ(d.resultat, 1) << c.musique;
    EXPECT_EQ(d.Ruptures(), c.ruptures) << c.musique;
  }
  // The words label the ending; a numbered one keeps its numbers.
  DocumentABC d(Tune("M:4/4\nL:1/4\nK:C", "|:C D E F|1 G A B c:|[\"last time\" c B A G|]"));
  std::vector<std::string> etiquettes;
  for (int16_t i = 0; i < GetNbRuptures(d.Score()); i++)
    if (GetRupture(d.Score(), i)->type == kRuptureDebutVolta) etiquettes.push_back(GetRupture(d.Score(), i)->texte);
  EXPECT_EQ(etiquettes, (std::vector<std::string>{"$[$#", "$[last time"}));
}

// A segno and a coda written in one bar both stand over it, in the order
// they are written, wherever the bar is in the tune, the first one included:
// at the bar line on its first note, over their own note inside the bar.
TEST(ABCMusique, ASegnoAndACodaInOneBarAreBothDrawn) {
  const struct {
    const char* musique;
    int16_t mesure;
    const char* signes;
    const char* surLesNotes;  // the notes the signs stand over, inside the bar
  } cas[] = {
      {"C D E F|G !segno!A !coda!B c|]", 1, "segno coda", "A:segno B:coda"},
      {"!segno!C !coda!D E F|G A B c|]", 0, "segno coda", "D:coda"},
      {"C D E F|!coda!G !segno!A B c|C D E F|]", 1, "coda segno", "A:segno"},
      {"C D E F|!segno!G A B c|!coda!C D E F|]", 1, "segno", ""},
      // The standard letters for them.
      {"C D E F|G SA OB c|]", 1, "segno coda", "A:segno B:coda"},
      {"SC D E F|G A B c|]", 0, "segno", ""},
      // Late in the tune's last bar, over its own note.
      {"C D E F|G A B Sc|]", 1, "segno", "c:segno"},
  };
  // Every tune's first two bars are "C D E F|G A B c".
  constexpr const char* kNotes[] = {"C", "D", "E", "F", "G", "A", "B", "c"};
  for (const auto& c : cas) {
    SCOPED_TRACE(c.musique);
    DocumentABC d(Tune("M:4/4\nL:1/4\nK:C", c.musique));
    ASSERT_EQ(d.resultat, 1);
    // The signs a bar shows, from the codes of its records' texts (at its
    // start) and from the marks of its notes, in the order they stand.
    std::string signes, surLesNotes;
    const auto ajoute = [](std::string* s, const std::string& v) { *s += (s->empty() ? "" : " ") + v; };
    for (int16_t i = 0; i < GetNbRuptures(d.Score()); i++) {
      const Rupture* r = GetRupture(d.Score(), i);
      if (r->mesure != c.mesure || r->placement != kRupturePlacementSigne) continue;
      for (const char* p = r->texte; *p; p++) {
        if (p[0] != '$' || !p[1]) continue;
        if (p[1] == 'S' || p[1] == 'C') ajoute(&signes, p[1] == 'S' ? "segno" : "coda");
        p++;
      }
    }
    for (int32_t rang = 4 * c.mesure; rang < 4 * c.mesure + 4; rang++)
      for (const Mark& m : MarquesNote(d.Staff(), d.Index(rang))) {
        if (m.code != kMarkSegno && m.code != kMarkCoda) continue;
        const std::string nom = m.code == kMarkSegno ? "segno" : "coda";
        ajoute(&signes, nom);
        ajoute(&surLesNotes, std::string(kNotes[rang]) + ":" + nom);
      }
    EXPECT_EQ(signes, c.signes);
    EXPECT_EQ(surLesNotes, c.surLesNotes);
  }
}

// A heavy-light line opening the music stands after the clef, key and meter
// (where a repeat start stands), never before the clef; inside the music it
// stays at its bar's start.
TEST(ABCMusique, AHeavyLightLineOpeningTheMusicStandsAfterTheHeader) {
  DocumentABC d(Tune("M:4/4\nL:1/4\nK:D", "[| C D E F | G A B c [| C D E F |]"));
  ASSERT_EQ(d.resultat, 1);
  std::vector<std::pair<int16_t, uint32_t>> debuts;
  for (int16_t i = 0; i < GetNbRuptures(d.Score()); i++) {
    const Rupture* r = GetRupture(d.Score(), i);
    if (r->type == kRuptureDebutMusique) debuts.push_back({r->mesure, r->placement});
  }
  EXPECT_EQ(debuts,
            (std::vector<std::pair<int16_t, uint32_t>>{{0, kRupturePlacementDebut1}, {2, kRupturePlacementDebut}}));
}

TEST(ABCMusique, IrregularBarsTakeTheirOwnMeter) {
  // A pickup of three eighths, then 4/4 again; no empty bar after the music.
  DocumentABC d(Tune("M:4/4\nL:1/8\nK:C", "ABc|d2e2 f2g2|a8|"));
  ASSERT_EQ(d.resultat, 1);
  EXPECT_EQ(d.NbMesures(), 3);
  EXPECT_EQ(d.Mesure(0), "3/8");
  EXPECT_EQ(d.Mesure(1), "4/4");
  EXPECT_EQ(d.Mesure(2), "4/4");
  // Bars of sixteenths and of 32nds count them, with no rest added.
  DocumentABC c(Tune("M:9/8\nL:1/8\nK:C", "c/d/c/ d/e/d/ e/f/e/|c//d//c// d//e//d// e//f//e//|cdc ded efe|"));
  ASSERT_EQ(c.resultat, 1);
  EXPECT_EQ(c.Mesure(0), "9/16");
  EXPECT_EQ(c.Mesure(1), "9/32");
  EXPECT_EQ(c.Mesure(2), "9/8");
  EXPECT_EQ(c.Notes().find('r'), std::string::npos);
  // A refused meter leaves 4/4, and the load goes on.
  DocumentABC z(Tune("M:4/0\nL:1/4\nK:C", "C D E F|G A B c|"));
  EXPECT_EQ(z.resultat, 1);
  EXPECT_EQ(z.Mesure(0), "4/4");
  EXPECT_EQ(z.NbMesures(), 2);
}

// The signature a bar shows, as a musician reads it.
std::string Signature(const DocumentABC& d, int16_t bar) {
  DivisionTemporelle div;
  CvtMesureEnDivisionTemporelle(d.Score(), bar, &div);
  char top[32], bottom[32];
  CvtDivisionTemporelleEnString(&div, top, bottom);
  return std::string(top) + "/" + bottom + (CvtMesureEnVisibiliteSignatureTemps(d.Score(), bar) ? "" : " hidden");
}

TEST(ABCMusique, IrregularBarsShowTheStatedMeter) {
  // A waltz with a one-beat pickup and a two-beat last bar: every bar states
  // 3/4; only the first shows it.
  DocumentABC d(Tune("M:3/4\nL:1/8\nK:G", "D2 | G3 A B2 | d4 B2 | G4 |]"));
  ASSERT_EQ(d.resultat, 1);
  ASSERT_EQ(d.NbMesures(), 4);
  EXPECT_EQ(d.Mesure(0), "1/4");
  EXPECT_EQ(Signature(d, 0), "3/4");
  EXPECT_EQ(Signature(d, 1), "3/4 hidden");
  EXPECT_EQ(Signature(d, 2), "3/4 hidden");
  EXPECT_EQ(d.Mesure(3), "2/4");
  EXPECT_EQ(Signature(d, 3), "3/4 hidden");
  // A meter written mid-tune still shows.
  DocumentABC m(Tune("M:3/4\nL:1/4\nK:C", "C | D E F | [M:2/4] G A | B c |"));
  ASSERT_EQ(m.resultat, 1);
  EXPECT_EQ(Signature(m, 0), "3/4");
  EXPECT_EQ(Signature(m, 2), "2/4");
}

// A rest alone in a bar shorter than its meter (a pickup, a short last bar)
// shows its own value; one filling a whole bar of the meter is the centred
// whole-bar rest, in a meter of any length.
TEST(ABCMusique, ARestAloneInAShortBarShowsItsValue) {
  const struct {
    const char* entete;
    const char* musique;
    std::vector<bool> entieres;  // per rest, in order
  } cas[] = {
      {"M:4/4\nL:1/4\nK:C", "z | C D E F | z4 | C2 z2 |]", {false, true, false}},
      {"M:3/4\nL:1/8\nK:G", "z2 | G3 A B2 | z6 | G4 z2 | z4 |]", {false, true, false, false}},
      {"M:6/8\nL:1/8\nK:D", "z3 | d3 z3 | z6 |]", {false, false, true}},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.musique);
    DocumentABC d(Tune(c.entete, c.musique));
    ASSERT_EQ(d.resultat, 1);
    Portee** staff = d.Staff();
    std::vector<bool> entieres;
    int32_t n = 0;
    const Signe* s = GetSignesPortee(staff, &n);
    for (int32_t i = 0; i < n; i++) {
      if (s[i].kind != kSigneSilence) continue;
      const int32_t t = CvtIndexNoteEnTemps(staff, i);
      entieres.push_back(IsPauseMesureEntiere(staff, i, t, CvtTempsEnMesure(d.Score(), t)));
      s = GetSignesPortee(staff, &n);
    }
    EXPECT_EQ(entieres, c.entieres);
  }
}

// The fractions drawn for a bar's meter, joined by " + ", and whether it shows.
std::string Dessinee(const DocumentABC& d, int16_t bar) {
  DivisionTemporelle div;
  CvtMesureEnDivisionTemporelle(d.Score(), bar, &div);
  FractionsSignature f;
  CvtDivisionTemporelleEnFractions(&div, &f);
  std::string r;
  for (int k = 0; k < f.nombre; k++) r += (k ? " + " : "") + std::string(f.haut[k]) + "/" + f.bas[k];
  return r + (CvtMesureEnVisibiliteSignatureTemps(d.Score(), bar) ? "" : " hidden");
}

// A meter changing where the key changes is drawn there, whichever field
// comes first: the key's entry on the staff shows the bar's meter.
TEST(ABCMusique, AMeterChangingWithTheKeyIsDrawn) {
  for (const char* champs : {"K:Gb\nM:6/8", "M:6/8\nK:Gb"}) {
    DocumentABC d(std::string("X:1\nT:t\nM:4/4\nL:1/4\nK:C\nC D E F|e4|\n") + champs + "\nL:1/8\nABc def|ABc def|\n");
    ASSERT_EQ(d.resultat, 1) << champs;
    EXPECT_EQ(Dessinee(d, 2), "6/8") << champs;
    ASSERT_GE(CvtNumMesureEnIndxTabTonalite(d.Staff(), 2), 0) << champs;
    EXPECT_NE(CvtMesureEnVisible(d.Staff(), 2) & kVisibleSignature, 0u) << champs;
    EXPECT_NE(CvtMesureEnVisible(d.Staff(), 2) & kVisibleArmure, 0u) << champs;
    // The next bar restates neither.
    EXPECT_EQ(Dessinee(d, 3), "6/8 hidden") << champs;
  }
}

// A part's header brings back the tune's meter: where that is the meter in
// force it is no change, and a key changing there shows without it; a meter
// that does change still shows. Before, 4/4 was drawn again beside part C's
// new key.
TEST(ABCMusique, APartRestatingTheMeterInForceShowsNoMeter) {
  const struct {
    const char* musique;
    const char* partieC;  // the meter at part C's first bar
    bool montre;          // drawn there with the key
  } cas[] = {
      {"P:A\nGABc dedc|\nP:B\nGABc dedc|\nP:C\nK:F\nGABc dedc|\n", "4/4 hidden", false},
      {"P:A\nGABc dedc|\nP:B\nGABc dedc|\nP:C\nM:3/4\nK:F\nGABc de|\n", "3/4", true},
      {"P:A\n|: GABc dedc :|\nP:B\n:: GABc dedc ::\nP:C\nK:F\nGABc dedc :|\n", "4/4 hidden", false},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.musique);
    DocumentABC d(std::string("X:1\nT:t\nM:4/4\nL:1/8\nK:G\n") + c.musique);
    ASSERT_EQ(d.resultat, 1);
    EXPECT_EQ(Dessinee(d, 1), "4/4 hidden") << "part B";
    EXPECT_EQ(Dessinee(d, 2), c.partieC);
    EXPECT_EQ((CvtMesureEnVisible(d.Staff(), 2) & kVisibleSignature) != 0, c.montre);
    EXPECT_NE(CvtMesureEnVisible(d.Staff(), 2) & kVisibleArmure, 0u) << "the new key shows";
  }
}

TEST(ABCMusique, AdditiveMetersShowTheirParts) {
  // Each meter is drawn with the parts written, fills bars of their sum and
  // shows again where it is written otherwise with the same length.
  struct Cas {
    const char* metre;
    const char* musique;
    const char* premiere;  // bar 1 as drawn, and its length
    const char* longueur;
    const char* troisieme;  // bar 3 after "[M:3+2+2/8]"
  } cas[] = {
      {"2+2+3/8", "CDEFGAB|cdefgab|[M:3+2+2/8]CDEFGAB|", "2+2+3/8", "7/8", "3+2+2/8"},
      {"(2+3)/8", "CDEFG|ABcde|[M:3+2+2/8]CDEFGAB|", "2+3/8", "5/8", "3+2+2/8"},
      {"3+3+2/8", "CDEFGABc|cdefgabc|[M:3+3+2/8]CDEFGABc|", "3+3+2/8", "8/8", "3+3+2/8 hidden"},
  };
  for (const Cas& c : cas) {
    DocumentABC d(Tune((std::string("M:") + c.metre + "\nL:1/8\nK:C").c_str(), c.musique));
    ASSERT_EQ(d.resultat, 1) << c.metre;
    ASSERT_GE(d.NbMesures(), 3) << c.metre;
    EXPECT_EQ(Dessinee(d, 0), c.premiere) << c.metre;
    EXPECT_EQ(d.Mesure(0), c.longueur) << c.metre;
    EXPECT_EQ(Dessinee(d, 1), std::string(c.premiere) + " hidden") << c.metre;
    EXPECT_EQ(Dessinee(d, 2), c.troisieme) << c.metre;
    // A meter shown in the line takes its room in the bar's header.
    const bool montree = std::strstr(c.troisieme, "hidden") == nullptr;
    EXPECT_EQ(CalculeTailleClePixelEcranPorteeMesure(d.Score(), nullptr, 2) > 0, montree) << c.metre;
  }
  // A pickup under an additive meter keeps the parts drawn.
  DocumentABC p(Tune("M:2+2+3/8\nL:1/8\nK:C", "AB|CDEFGAB|cdefgab|"));
  ASSERT_EQ(p.resultat, 1);
  EXPECT_EQ(p.Mesure(0), "2/8");
  EXPECT_EQ(Dessinee(p, 0), "2+2+3/8");
  EXPECT_EQ(Dessinee(p, 1), "2+2+3/8 hidden");
}

TEST(ABCMusique, ATuneWithoutMeterShowsNone) {
  // "M:none" is free time: the staff opens without a meter; any other meter
  // is drawn at the start.
  struct Cas {
    const char* entete;
    bool metre;
  } cas[] = {{"M:none\nL:1/4\nK:C", false}, {"M:3/4\nL:1/4\nK:C", true}, {"M:C|\nL:1/4\nK:C", true}};
  for (const Cas& c : cas) {
    DocumentABC d(Tune(c.entete, "CDEFGA|Bcde|"));
    ASSERT_EQ(d.resultat, 1) << c.entete;
    EXPECT_EQ((CvtMesureEnVisible(d.Staff(0), 0) & kVisibleSignature) != 0, c.metre) << c.entete;
    EXPECT_TRUE(CvtMesureEnVisible(d.Staff(0), 0) & kVisibleClef) << c.entete;
  }
}

// A staff's notes as "bar.sixteenth:pitch" and the stem ("^" up, "v" down),
// rests left out.
std::string NotesEnMesures(const DocumentABC& d, int staff) {
  std::string r;
  int32_t n = 0;
  const Signe* s = GetSignesPortee(d.Staff(staff), &n);
  int64_t t = 0;
  for (int32_t i = 0; s && i < n; i++) {
    if (s[i].kind >= 0) {
      const int16_t bar = CvtTempsEnMesure(d.Score(), int32_t(t));
      const int64_t temps = (t - CvtMesureEnTemps(d.Score(), bar)) / 10080;
      r += (r.empty() ? "" : " ") + std::to_string(bar + 1) + "." + std::to_string(temps) + ":" +
           std::to_string(s[i].kind) + ((s[i].flags & kSigneQueueEnBas) ? "v" : "^");
    }
    if (!(s[i].flags & kSigneAccordSuite)) t += s[i].duree;
  }
  return r;
}

TEST(ABCMusique, VoicesKeepTheirOwnTime) {
  DocumentABC d(Tune("M:4/4\nL:1/4\nK:C\nV:1 clef=treble\nV:2 clef=bass name=\"Bass\"",
                     "[V:1] C D E F|\n[V:2] C, D, E, F,|\nV:1\nG A B c|\nV:2\nG, A, B, C|"));
  ASSERT_EQ(d.resultat, 1);
  ASSERT_EQ(d.NbPortees(), 2);
  EXPECT_EQ(d.Notes(0), "60/40320 62/40320 64/40320 65/40320 67/40320 69/40320 71/40320 72/40320");
  EXPECT_EQ(d.Notes(1), "48/40320 50/40320 52/40320 53/40320 55/40320 57/40320 59/40320 60/40320");
  EXPECT_EQ(d.NbMesures(), 2);
  Clef clef;
  CvtMesureEnClef(d.Staff(1), 0, &clef);
  EXPECT_EQ(clef.type, kClefFa);
  EXPECT_STREQ((*d.Staff(1))->aspect.nom, "Bass");
}

// A voice's "stem=up" or "stem=down" turns all its stems that way, even
// where the notes lie on the other side of the staff; a voice without one
// keeps the stems its notes call for.
TEST(ABCMusique, AVoicesStatedStemSideHoldsForAllItsNotes) {
  DocumentABC d(Tune("M:4/4\nL:1/4\nK:C\nV:1 stem=up\nV:2 clef=bass stem=down\nV:3",
                     "[V:1] e' d' [c'e']2|\n[V:2] C,, D,, [C,,E,,]2|\n[V:3] e' d' c'2|"));
  ASSERT_EQ(d.resultat, 1);
  ASSERT_EQ(d.NbPortees(), 3);
  for (int staff = 0; staff < 3; staff++) {
    int32_t n = 0;
    const Signe* sg = GetSignesPortee(d.Staff(staff), &n);
    ASSERT_GE(n, 3);
    for (int32_t i = 0; i < n; i++) {
      if (sg[i].kind < 0) continue;
      const bool bas = (sg[i].flags & kSigneQueueEnBas) != 0;
      EXPECT_EQ(bas, staff != 0) << "staff " << staff << " note " << i;
    }
  }
}

// Under "I:linebreak !" a '!' ends the system and decorations are written
// "+trill+"; where line ends are no breaks, a lone '!' does not take the
// music up to the next one for a decoration's name.
TEST(ABCTunes, ABangEndsASystemWhenTheTuneSaysSo) {
  DocumentABC d(Tune("M:4/4\nL:1/8\nI:linebreak !\nK:G", "GABc dBAG|GABc d4|!ABcd efga|\nbagf edcB|!+trill+A8|]"));
  ASSERT_EQ(d.resultat, 1);
  const std::string notes = d.Notes();
  EXPECT_EQ(std::count(notes.begin(), notes.end(), '/'), 30) << notes;
  ASSERT_EQ(d.NbMesures(), 5);
  const TabEltMesure* lignes = GetLignesTabElt(GetTabEltMesureRuban(d.Score()));
  for (int16_t b = 0; b < 4; b++) EXPECT_EQ(lignes[b].sautSysteme, b == 1 || b == 3 ? 1 : 0) << b;
  EXPECT_FALSE(d.Marques(29).empty()) << "the trill on the last note";

  DocumentABC e(Tune("M:4/4\nL:1/8\nI:linebreak $\nK:G", "GABc dBAG|!ABcd efga|\nbagf edcB|$A8|]"));
  ASSERT_EQ(e.resultat, 1);
  const std::string toutes = e.Notes();
  EXPECT_EQ(std::count(toutes.begin(), toutes.end(), '/'), 25) << toutes;
  EXPECT_EQ(e.NbMesures(), 4);
}

// "\n" in a voice's name sets it on several lines; what follows the name on
// the voice line (its clef) still counts.
TEST(ABCMusique, AVoiceNameOnSeveralLinesKeepsItsLinesAndTheClefAfterIt) {
  DocumentABC d(Tune("M:4/4\nL:1/4\nK:C\nV:1 name=\"Voice\\non two\" clef=bass", "C, D, E, F,|"));
  ASSERT_EQ(d.resultat, 1);
  ASSERT_EQ(d.NbPortees(), 1);
  EXPECT_STREQ((*d.Staff(0))->aspect.nom, "Voice\ron two");
  Clef clef;
  CvtMesureEnClef(d.Staff(0), 0, &clef);
  EXPECT_EQ(clef.type, kClefFa);
}

// A voice's "name=" stands before its staff on the first system and its
// "sname=" (or "snm=", "subname=") on the next ones, whichever comes first on
// the voice line; voices sharing a staff show their names one under the
// other. Before, the short name was dropped (the full one stood on every
// system) and a "sname=" written first was taken for the name.
TEST(ABCMusique, VoicesNameTheirStaffInFullThenShort) {
  DocumentABC d(
      Tune("M:3/4\nL:1/4\n%%score (S A) B\nV:S sname=\"S.\" name=\"Soprano\"\n"
           "V:A nm=Alto snm=A.\nV:B clef=bass name=Bass subname=\"B.\"\nK:G",
           "[V:S] d2 B|\n[V:A] B2 G|\n[V:B] G,3|"));
  ASSERT_EQ(d.resultat, 1);
  ASSERT_EQ(d.NbPortees(), 3);
  EXPECT_STREQ((*d.Staff(0))->aspect.nom, "Soprano\rAlto");
  EXPECT_STREQ((*d.Staff(0))->aspect.nomAbrege, "S.\rA.");
  EXPECT_TRUE((*d.Staff(1))->aspect.nomsCaches);
  EXPECT_STREQ((*d.Staff(2))->aspect.nom, "Bass");
  EXPECT_STREQ((*d.Staff(2))->aspect.nomAbrege, "B.");
  Clef clef;
  CvtMesureEnClef(d.Staff(2), 0, &clef);
  EXPECT_EQ(clef.type, kClefFa);
}

// The music written before any voice line is the first voice's: the first
// voice line goes on with it on the same staff, after it; a voice named
// later starts where the first was named, under the music that follows.
// (The low voice reads in the bass clef: from its middle line D up, stems
// down.)
TEST(ABCMusique, MusicBeforeAnyVoiceLineIsTheFirstVoice) {
  const struct {
    const char* musique;
    std::vector<std::string> portees;
  } cas[] = {
      {"C D E F|\nV:1\nG A B c|\nV:2\nC, D, E, F,|",
       {"1.0:60^ 1.4:62^ 1.8:64^ 1.12:65^ 2.0:67^ 2.4:69^ 2.8:71v 2.12:72v", "2.0:48^ 2.4:50v 2.8:52v 2.12:53v"}},
      // Named otherwise, the same.
      {"C D E F|\nV:T\nG A B c|", {"1.0:60^ 1.4:62^ 1.8:64^ 1.12:65^ 2.0:67^ 2.4:69^ 2.8:71v 2.12:72v"}},
      // A voice line first: each voice from the start.
      {"V:1\nC D E F|\nV:2\nC, D, E, F,|", {"1.0:60^ 1.4:62^ 1.8:64^ 1.12:65^", "1.0:48^ 1.4:50v 1.8:52v 1.12:53v"}},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.musique);
    DocumentABC d(Tune("M:4/4\nL:1/4\nK:C", c.musique));
    ASSERT_EQ(d.resultat, 1);
    ASSERT_EQ(d.NbPortees(), int16_t(c.portees.size()));
    for (size_t k = 0; k < c.portees.size(); k++) EXPECT_EQ(NotesEnMesures(d, int(k)), c.portees[k]) << "staff " << k;
  }
}

// A staff layout written in the music brings its voices in where the music
// stands: a voice named before and silent until then starts there, not at
// the tune's start; a voice that already sang goes on from where it was.
TEST(ABCMusique, AStaffLayoutInTheMusicStartsTheVoicesItBringsInWhereItStands) {
  const struct {
    const char* musique;
    std::vector<std::string> portees;
  } cas[] = {
      {"V:1\nV:2\nV:1\nC D E F|\n%%staves 1 2\nV:1\nG A B c|\nV:2\nC, D, E, F,|",
       {"1.0:60^ 1.4:62^ 1.8:64^ 1.12:65^ 2.0:67^ 2.4:69^ 2.8:71v 2.12:72v", "2.0:48^ 2.4:50v 2.8:52v 2.12:53v"}},
      {"V:1\nC D E F|\nV:2\nC, D, E, F,|\n%%staves 1 2\nV:1\nG A B c|\nV:2\nC, D, E, F,|",
       {"1.0:60^ 1.4:62^ 1.8:64^ 1.12:65^ 2.0:67^ 2.4:69^ 2.8:71v 2.12:72v",
        "1.0:48^ 1.4:50v 1.8:52v 1.12:53v 2.0:48^ 2.4:50v 2.8:52v 2.12:53v"}},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.musique);
    DocumentABC d(Tune("M:4/4\nL:1/4\nK:C", c.musique));
    ASSERT_EQ(d.resultat, 1);
    ASSERT_EQ(d.NbPortees(), int16_t(c.portees.size()));
    for (size_t k = 0; k < c.portees.size(); k++) EXPECT_EQ(NotesEnMesures(d, int(k)), c.portees[k]) << "staff " << k;
  }
}

// A voice overlay ('&') is a second voice over the bar: its notes sound from
// the bar's start (or, after "(&", from there on across bar lines up to
// "&)"), on the voice's own staff, in its clef and key; where a bar has one,
// the voice's stems go up and the overlay's down, elsewhere the voice's
// stems follow its notes; the bar's first voice and the bars after it keep
// their notes and times.
TEST(ABCMusique, VoiceOverlaysAreASecondVoiceOfTheBar) {
  const auto voix = NotesEnMesures;
  const struct {
    const char* entete;
    const char* musique;
    std::vector<const char*> portees;  // each staff of the merged group, in order
  } cas[] = {
      {"M:4/4\nL:1/4\nK:C",
       "c d e f | g a b c' & C D E F | c4 |",
       {"1.0:72v 1.4:74v 1.8:76v 1.12:77v 2.0:79^ 2.4:81^ 2.8:83^ 2.12:84^ 3.0:72v",
        "2.0:60v 2.4:62v 2.8:64v 2.12:65v"}},
      // A short overlay; the key's sharp; a bar of quavers in the overlay.
      {"M:3/4\nL:1/8\nK:D",
       "A6 & F2 | d2 e2 f2 & F/G/A/B/ c2 d2 |",
       {"1.0:69^ 2.0:74^ 2.4:76^ 2.8:78^", "1.0:66v 2.0:66v 2.1:67v 2.2:69v 2.3:71v 2.4:73v 2.8:74v"}},
      // Two overlays: three voices from the bar's start.
      {"M:4/4\nL:1/2\nK:C", "e f & c d & A B |", {"1.0:76^ 1.8:77^", "1.0:72v 1.8:74v", "1.0:69^ 1.8:71^"}},
      // Across bar lines: from the third beat of bar 1 to the second of bar 2
      // (the voice's stems stay up for the whole of a bar it shares).
      {"M:4/4\nL:1/4\nK:C",
       "G A (&B c | d e & F G | A B &) c d |",
       {"1.0:67^ 1.4:69^ 1.8:71^ 1.12:72^ 2.0:74^ 2.4:76^ 2.8:72^ 2.12:74^", "1.8:65v 1.12:67v 2.0:69v 2.4:71v"}},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.musique);
    DocumentABC d(Tune(c.entete, c.musique));
    ASSERT_EQ(d.resultat, 1);
    ASSERT_EQ(d.NbPortees(), int16_t(c.portees.size()));
    for (size_t k = 0; k < c.portees.size(); k++) {
      EXPECT_EQ(voix(d, int(k)), c.portees[k]) << "staff " << k;
      // One staff: each merged with the next, the last with none.
      EXPECT_EQ((*d.Staff(int(k)))->modeFusion, uint32_t(kFusionMaitre));
      EXPECT_EQ((*d.Staff(int(k)))->fusionneAvecSuivante != 0, k + 1 < c.portees.size());
    }
  }
  // An overlay of a bass voice reads its notes in the bass clef, and the
  // treble voice after it keeps a staff of its own.
  DocumentABC d(Tune("M:2/4\nL:1/4\nK:C\nV:1 clef=bass\nV:2", "[V:1] C, E, & C,, G,, |\n[V:2] c e |"));
  ASSERT_EQ(d.resultat, 1);
  ASSERT_EQ(d.NbPortees(), 3);
  EXPECT_EQ(voix(d, 1), "1.0:36v 1.4:43v");
  Clef clef;
  CvtMesureEnClef(d.Staff(1), 0, &clef);
  EXPECT_EQ(clef.type, kClefFa);
  EXPECT_EQ(voix(d, 2), "1.0:72v 1.4:76v");
  EXPECT_EQ((*d.Staff(1))->fusionneAvecSuivante, 0);
}

// A tune's voices each take a staff holding every bar, so a small text could
// ask for a hundred staves of thousands of bars. Past 128 voices, or when a
// new staff would take the staves times the bars past the tune's budget of
// 16,384, a new voice writes on the last staff; music past the budget is left
// out. The music before it is all there, and one long voice keeps every bar.
TEST(ABCMusique, VoicesAndBarsStayWithinTheTunesBudget) {
  auto voix = [](int n, const std::string& chacune) {
    std::string m;
    for (int i = 1; i <= n; i++) m += "V:" + std::to_string(i) + "\n" + chacune + "\n";
    return m;
  };
  auto repete = [](const std::string& mesure, int n) {
    std::string m;
    for (int i = 0; i < n; i++) m += mesure;
    return m;
  };
  const struct {
    std::string musique;
    int16_t portees;
    int16_t mesuresMin, mesuresMax;
    const char* debut;  // the first voice's first notes
  } cas[] = {
      // 300 voices of one bar: 128 staves, the voices past them following
      // each other on the last one, which stops at 16,384 / 128 bars.
      {voix(300, "CDEF|"), 128, 128, 128, "60/40320 62/40320 64/40320 65/40320"},
      // 64 voices, the last one 3,000 bars long: cut at 16,384 / 64 bars.
      {voix(63, "CDEF|") + "V:64\n" + repete("C4|", 3000), 64, 256, 256, "60/40320 62/40320 64/40320 65/40320"},
      // Voices of 1,200 bars: 13 staves fit; the 14th voice goes on the last
      // staff, which stops at 16,384 / 13 bars.
      {voix(16, repete("C4|", 1200)), 13, 1260, 1260, "60/161280 60/161280 60/161280"},
      // One voice of 5,000 bars is far within it (the closing bar line leaves
      // the empty bar a score ends on).
      {"V:1\n" + repete("C4|", 5000), 1, 5000, 5001, "60/161280 60/161280 60/161280"},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.musique.substr(0, 40));
    DocumentABC d(Tune("M:4/4\nL:1/4\nK:C", c.musique.c_str()));
    ASSERT_EQ(d.resultat, 1);
    EXPECT_EQ(d.NbPortees(), c.portees);
    EXPECT_GE(d.NbMesures(), c.mesuresMin);
    EXPECT_LE(d.NbMesures(), c.mesuresMax);
    EXPECT_LE(int64_t(d.NbPortees()) * d.NbMesures(), 16384 + d.NbPortees());
    EXPECT_EQ(d.Notes(0).rfind(c.debut, 0), 0u) << d.Notes(0).substr(0, 80);
  }
}

// A voice longer than the latest tick a score holds (7,000 bars of 4/4 pass
// it at bar 6,658): the music stops there, every note kept in its own bar
// and in order, none piled at the last tick; the tune loads in linear time.
TEST(ABCMusique, ALongVoiceStopsAtTheLatestTick) {
  const char* const mesures[4] = {"C4|", "D4|", "E4|", "F4|"};
  const int8_t hauteurs[4] = {60, 62, 64, 65};
  std::string musique;
  for (int i = 0; i < 7000; i++) musique += mesures[i % 4];
  DocumentABC d(Tune("M:4/4\nL:1/4\nK:C", musique.c_str()));
  ASSERT_EQ(d.resultat, 1);
  int32_t n = 0;
  const Signe* s = GetSignesPortee(d.Staff(), &n);
  int32_t notes = 0, fautes = 0;
  for (int32_t i = 0; i < n; i++) {
    if (GetSignesPortee(d.Staff(), &n)[i].kind < 0) continue;
    s = GetSignesPortee(d.Staff(), &n);
    const int32_t tick = CvtIndexNoteEnTemps(d.Staff(), i);
    if (tick != notes * 161280 || s[i].kind != hauteurs[notes % 4] || s[i].duree != 161280) fautes++;
    notes++;
  }
  EXPECT_EQ(notes, INT32_MAX / 2 / 161280 + 1);
  EXPECT_EQ(fautes, 0);
}

// Music longer than the tick range: whole-bar rests and empty bars in bars of
// 128 whole notes would run past 32 bits. The score stops growing at its
// last tick instead, and what follows still loads.
TEST(ABCMusique, MusicPastTheTickRangeStopsAtTheLastTick) {
  std::string barres;
  for (int i = 0; i < 300; i++) barres += " |";
  const std::string cas[] = {
      "C | X1000 X1000 X1000 | D",  // invisible whole-bar rests
      "C | Z1000 Z1000 Z1000 | D",  // visible ones
      "C" + barres + " D",          // empty bars filled with rests
  };
  for (const std::string& musique : cas) {
    DocumentABC d(Tune("M:128/1\nL:1/4\nK:C", musique.c_str()));
    EXPECT_EQ(d.resultat, 1) << musique.substr(0, 20);
    int32_t n = 0;
    GetSignesPortee(d.Staff(), &n);
    ASSERT_GT(n, 1) << musique.substr(0, 20);
    int64_t fin = 0;
    for (int32_t i = 0; i < n; i++)
      fin =
          std::max<int64_t>(fin, int64_t(CvtIndexNoteEnTemps(d.Staff(), i)) + GetSignesPortee(d.Staff(), &n)[i].duree);
    EXPECT_LE(fin, INT32_MAX / 2 + int64_t(128) * 161280) << musique.substr(0, 20);  // a bar of slack
  }
}

// Shapes of real files: a tune ending on a double bar line has no empty bar
// after it; text blocks and other programs' field lines are no music; a key
// field with a clef alone keeps the key; a lone ':' is a dashed bar line.
TEST(ABCFichier, WhatRealFilesHoldAroundTheMusic) {
  struct {
    const char* texte;
    int16_t mesures;
    const char* notes;
    const char* ruptures;
  } cas[] = {
      {"X:1\nT:t\nM:2/4\nL:1/4\nK:C\nC D||E F||\n", 2, "60/40320 62/40320 64/40320 65/40320", "0|| 1||"},
      {"X:1\nT:t\nM:2/4\nL:1/4\nK:C\nC D|E F.|\n", 2, "60/40320 62/40320 64/40320 65/40320", "1.|"},
      {"X:1\nT:t\nM:2/4\nL:1/4\nK:C\n%%begintext\nA text, not music.\n\n%%endtext\nC D|\n", 1, "60/40320 62/40320", ""},
      {"X:1\nT:t\nM:2/4\nL:1/4\nK:C\nC D|\nd: * !mf!|\nE F|\n", 2, "60/40320 62/40320 64/40320 65/40320", ""},
      {"X:1\nT:t\nM:2/4\nL:1/4\nK:D\nF C|[K:bass]F C|[K:alto4]F C|\n", 3,
       "66/40320 61/40320 66/40320 61/40320 66/40320 61/40320", ""},
      {"X:1\nT:t\nM:2/4\nL:1/4\nK:C\nC D:E F|\n", 2, "60/40320 62/40320 64/40320 65/40320", "0.|"},
  };
  for (auto& c : cas) {
    DocumentABC d(c.texte);
    EXPECT_EQ(d.resultat, 1) << c.texte;
    EXPECT_EQ(d.NbMesures(), c.mesures) << c.texte;
    EXPECT_EQ(d.Notes(), c.notes) << c.texte;
    EXPECT_EQ(d.Ruptures(), c.ruptures) << c.texte;
  }
  // The clef changes and the key stays.
  DocumentABC d(cas[4].texte);
  Clef clef;
  CvtMesureEnClef(d.Staff(), 2, &clef);
  EXPECT_EQ(clef.type, kClefUt);
  EXPECT_EQ(clef.decalageLigne, 1);
  Tonalite cle;
  CvtMesureEnTonalite(d.Staff(), 2, &cle);
  EXPECT_EQ(cle.alterations[3], 1);
}

TEST(ABCFichier, HeaderFieldsAndTitles) {
  DocumentABC d(
      "X:1\nT:Title\nT:Second\nC:Trad.\nS:Session\nN:Note\nZ:me\nR:reel\nM:C|\nL:1/8\nQ:1/4=132\nK:Em\n"
      "EFGA B2e2|\n");
  ASSERT_EQ(d.resultat, 1);
  EXPECT_STREQ(GetTexteBrutTexteStyle(d.doc->titres[0].texte), "Title\rSecond");
  // The second title is a subtitle: smaller than the title, upright.
  TextStyle titre{}, sousTitre{};
  ASSERT_TRUE(ExtraitStyleChaine(d.doc->titres[0].texte, 0, &titre));
  ASSERT_TRUE(ExtraitStyleChaine(d.doc->titres[0].texte, 7, &sousTitre));
  EXPECT_LT(sousTitre.size, titre.size);
  EXPECT_GE(sousTitre.size * 10, titre.size * 7) << "still a heading";
  EXPECT_NE(titre.face & 1, 0) << "the title bold";
  EXPECT_EQ(sousTitre.face & 1, 0);
  EXPECT_STREQ(d.doc->titres[1].texte, "Trad.");
  EXPECT_STREQ(d.doc->titres[2].texte, "Note\rSource : Session\rTransc. : me\rRhythm : reel");
  EXPECT_EQ((*d.Score())->tempo, 132);
  Tonalite cle;
  CvtMesureEnTonalite(d.Staff(), 0, &cle);
  EXPECT_EQ(cle.alterations[3], 1);
  EXPECT_EQ(d.Mesure(0), "2/2");
}

// The tune's origin stands after its composer in parentheses, as tune books
// print "Trad. (Ireland)"; without a composer it stands alone. It is not
// listed again with the remarks.
TEST(ABCFichier, TheOriginFollowsTheComposer) {
  const struct {
    const char* champs;
    const char* compositeur;
  } cas[] = {
      {"C:Trad.\nO:Ireland\n", "Trad. (Ireland)"},
      {"O:Ireland\n", "Ireland"},
      {"C:Tom Morrison\nC:arr. J. Smith\nO:Co. Sligo\n", "Tom Morrison\rarr. J. Smith (Co. Sligo)"},
      {"C:Trad.\nO:Ireland\nO:Co. Clare\n", "Trad. (Ireland, Co. Clare)"},
      {"C:Trad.\n", "Trad."},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.champs);
    DocumentABC d(std::string("X:1\nT:The Kesh\n") + c.champs + "R:jig\nM:6/8\nL:1/8\nK:G\nGAG GAB|\n");
    ASSERT_EQ(d.resultat, 1);
    EXPECT_STREQ(d.doc->titres[1].texte, c.compositeur);
    EXPECT_STREQ(d.doc->titres[2].texte, "Rhythm : jig");
  }
}

// A field line ending in a backslash goes on with the next line, and a
// "+:" line goes on with the field before it: neither is music.
TEST(ABCFichier, FieldsContinuedOnTheNextLine) {
  DocumentABC d(
      "X:1\nT:ABC-2.0 new fea\\\t% strange continuation line\ntures\nC:Anon\n+:and friends\nM:C\nL:1/4\nK:C\n"
      "CDEF|\n");
  ASSERT_EQ(d.resultat, 1);
  EXPECT_STREQ(d.doc->titres[0].texte, "ABC-2.0 new features");
  EXPECT_STREQ(d.doc->titres[1].texte, "Anon and friends");
  EXPECT_EQ(d.Notes(), "60/40320 62/40320 64/40320 65/40320");
  EXPECT_EQ(d.NbMesures(), 1);
}

// The staff layout of a tune: a brace or a bracket over the staves of the
// voices it names, with bar lines drawn through them; voices written in
// parentheses share one staff, the first stems up, the second down.
TEST(ABCFichier, StaffLayoutBracesBracketsAndSharedStaves) {
  const char* voix = "V:1\nc d e f|\nV:2\nC D E F|\nV:3\nC, D, E, F,|\n";
  struct {
    const char* directive;
    const char* groupes;  // "type:first-last" per group
    int16_t fusionnee;    // first staff merged with the next, -1 none
  } cas[] = {
      {"%%staves {1 2}", "0:0-1", -1},    {"%%score [1 2] 3", "1:0-1", -1}, {"%%staves [1 {2 3}]", "0:1-2 1:0-2", -1},
      {"%%staves {1 (2 3)}", "0:0-2", 1}, {"%%staves 1 2 3", "", -1},       {"%%score {1 unknown}", "", -1},
  };
  for (auto& c : cas) {
    const std::string texte = std::string("X:1\nT:t\nM:4/4\nL:1/4\n") + c.directive + "\nK:C\n" + voix;
    DocumentABC d(texte);
    ASSERT_EQ(d.resultat, 1) << c.directive;
    ASSERT_EQ(d.NbPortees(), 3) << c.directive;
    std::string groupes;
    const Handle h = (*d.Score())->partGroups;
    for (int16_t g = 0; g < GetNbPartGroups(h); g++) {
      const PartGroup& pg = reinterpret_cast<const PartGroup*>(*h)[g];
      EXPECT_EQ(pg.barresMesure, 1u) << c.directive;
      groupes += (groupes.empty() ? "" : " ") + std::to_string(pg.type) + ":" + std::to_string(pg.premierePortee) +
                 "-" + std::to_string(pg.dernierePortee);
    }
    EXPECT_EQ(groupes, c.groupes) << c.directive;
    for (int16_t k = 0; k < 3; k++)
      EXPECT_EQ((*d.Staff(k))->fusionneAvecSuivante != 0, k == c.fusionnee) << c.directive << " " << k;
    if (c.fusionnee >= 0) {
      int32_t n = 0;
      EXPECT_FALSE(GetSignesPortee(d.Staff(1), &n)[0].flags & kSigneQueueEnBas) << c.directive;
      EXPECT_TRUE(GetSignesPortee(d.Staff(2), &n)[0].flags & kSigneQueueEnBas) << c.directive;
    }
  }
}

// A slur stands on the side its notes' final stems call for: on one voice
// over stems that point down or disagree, under stems that all point up; on
// a staff shared by two voices, the upper voice's over it, the lower's under
// it, whatever the pitch. Before, each slur kept the side its first note's
// stem had when the slur was read, before beams and shared staves set the
// stems: an upper voice's slur ran down through the lower voice.
TEST(ABCFichier, SlursStandOnTheSideTheirFinalStemsCallFor) {
  const auto dessus = [](Portee** staff, int32_t i) {
    int8_t dx0, dy0, dx1, dy1;
    uint16_t cx;
    int16_t cy;
    GetParamLiaisonCouleNote(staff, i, &dx0, &dy0, &cx, &cy, &dx1, &dy1);
    return cy < 0;
  };
  const struct Cas {
    const char* tune;
    int staff;
    int note;
    bool dessus;
  } cas[] = {
      {"X:1\nL:1/8\nK:C\n(EF) z6|\n", 0, 0, false},    // stems up: under
      {"X:1\nL:1/8\nK:C\n(ef) z6|\n", 0, 0, true},     // stems down: over
      {"X:1\nL:1/4\nK:C\n(B4|c) z3|\n", 0, 0, true},   // a whole note then a stem down
      {"X:1\nL:1/4\nK:C\n(ce/)d/ c2|\n", 0, 0, true},  // beamed down after the slur was read
      {"X:1\nL:1/4\n%%staves (S A)\nK:C\nV:S\n(DF) z2|\nV:A\n(cA) z2|\n", 0, 0, true},
      {"X:1\nL:1/4\n%%staves (S A)\nK:C\nV:S\n(DF) z2|\nV:A\n(cA) z2|\n", 1, 0, false},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.tune);
    DocumentABC d(c.tune);
    ASSERT_EQ(d.resultat, 1);
    ASSERT_GT(d.NbPortees(), c.staff);
    Portee** staff = d.Staff(c.staff);
    ASSERT_NE(GetLiaisonSourceNote(staff, d.Index(c.note, c.staff), nullptr, kLiaisonCoule), 0u);
    EXPECT_EQ(dessus(staff, d.Index(c.note, c.staff)), c.dessus);
  }
}

// The words of a staff shared by two voices stand under the lower voice's
// stems, not only under the voice that sings them: before, the syllables ran
// through the second voice's stems and beams.
TEST(ABCFichier, WordsStandUnderEveryVoiceOfTheirStaff) {
  DocumentABC d("X:1\nM:4/4\nL:1/8\n%%staves (S A)\nK:C\nV:S\nEEEE FFFF|\nw:a b c d e f g h\nV:A\nCCCC A,A,A,A,|\n");
  ASSERT_EQ(d.resultat, 1);
  ASSERT_EQ(d.NbPortees(), 2);
  Portee** staff = d.Staff(0);
  ASSERT_TRUE((*staff)->ligneParolesAffichee);
  int32_t n = 0, rang = INT32_MAX;
  const Texte* t = GetTextesPortee(staff, &n);
  for (int32_t i = 0; t && i < n; i++)
    if (t[i].ligne == kLigneTexteParoles && t[i].bas > t[i].haut) rang = std::min(rang, t[i].haut);
  ASSERT_NE(rang, INT32_MAX);
  const Portee& p = **staff;
  const float huitiemes = 8.0f * 12.0f / float(p.aspect.tailleUnite > 0 ? p.aspect.tailleUnite : 72);
  // The words' top, in eighths of a space under the bottom line.
  const float haut = (float(p.hauteurBaseLigneTexte) - float(p.decalageLigneBasBaseRuban) + float(rang)) * huitiemes;
  // The lower voice's A below the staff (two spaces under the bottom line)
  // with its stem down three spaces and a half.
  EXPECT_GE(haut, 16.0f + 28.0f);
}

TEST(ABCFichier, TempoChangesBecomeTempoMarks) {
  DocumentABC d(Tune("M:4/4\nL:1/4\nQ:1/4=100\nK:C", "C D E F|[Q:1/4=60] G A B c|"));
  ASSERT_EQ(d.resultat, 1);
  EXPECT_EQ((*d.Score())->tempo, 100);
  EXPECT_FLOAT_EQ(CvtTempsEnTempo(d.Score(), 40320), 100.0f);
  EXPECT_FLOAT_EQ(CvtTempsEnTempo(d.Score(), 161280 + 40320), 60.0f);
}

// A tempo mark is drawn at its size (its box holds its words) over the
// staff; two at one time (the header's and the body's) stand one over the
// other, not on top of each other, over chord names and annotations too.
TEST(ABCFichier, TempoMarksAreLegibleAndApart) {
  for (const char* musique : {"C D E F|", "\"C\"C D E F|", "\"^over\"\"Am\"C D E F|", "\"G7\"c' D E F|"}) {
    SCOPED_TRACE(musique);
    DocumentABC d(Tune("M:4/4\nL:1/4\nQ:\"Header\"\nK:C\nQ:\"Body\" 1/4=90", musique));
    ASSERT_EQ(d.resultat, 1);
    int32_t n = 0;
    const Dynamique* dyn = GetDynamiquesPortee(d.Staff(), &n);
    std::vector<const Dynamique*> marques;
    for (int32_t i = 0; i < n; i++)
      if (dyn[i].flagTempo && dyn[i].debut == 0) marques.push_back(&dyn[i]);
    ASSERT_EQ(marques.size(), 2u);
    const float il = (*d.Staff())->interligneRuban > 0.0f ? (*d.Staff())->interligneRuban : 6.0f;
    for (const Dynamique* m : marques) {
      EXPECT_GE(m->style.size, 12) << m->texte;
      EXPECT_GE(m->bas - m->haut, m->style.size) << m->texte;
      EXPECT_LT(float(m->bas), -4.0f * il) << m->texte;  // over the top line
    }
    EXPECT_TRUE(marques[0]->bas <= marques[1]->haut || marques[1]->bas <= marques[0]->haut);
  }
}

TEST(ABCFichier, TunesPartsAndFailures) {
  const std::string deux = "X:1\nT:One\nK:C\nCDEF|\n\nX:2\nT:Two\nK:G\ngfed|\n";
  {
    DocumentABC d(deux, 1);
    EXPECT_EQ(d.resultat, 1);
    EXPECT_EQ(d.tune, 1);
    EXPECT_STREQ(d.doc->titres[0].texte, "Two");
    EXPECT_EQ(d.Notes(), "79/20160 78/20160 76/20160 74/20160");
  }
  {
    DocumentABC d(deux, 5);
    EXPECT_EQ(d.resultat, 0);
    DocumentABC tous(deux, -1);  // several tunes, not the application's own file
    EXPECT_EQ(tous.resultat, 0);
    DocumentABC vide("% nothing but a comment\n");
    EXPECT_EQ(vide.resultat, 0);
  }
  {
    // A file without 'X:' still holds its tune.
    DocumentABC d("T:Loose\nK:C\nCDEF|\n");
    EXPECT_EQ(d.resultat, 1);
    EXPECT_EQ(d.Notes(), "60/20160 62/20160 64/20160 65/20160");
  }
  {
    // Parts in the order of 'P:', with repeats of groups; a part defined
    // twice is not made again, so its music goes on in the current part.
    DocumentABC d("X:1\nT:t\nP:(AB)2C\nL:1/4\nK:C\nP:A\nC|\nP:B\nD|\nP:C\nE|\nP:B\nF|\n");
    EXPECT_EQ(d.resultat, 1);
    EXPECT_EQ(d.Notes(), "60/40320 62/40320 60/40320 62/40320 64/40320 65/40320");
  }
  {
    // Illegal characters are passed over; the out-pointer may be null.
    const char texte[] = "X:1\nT:t\nL:1/4\nK:C\nC w D \x7F E 0 F|\n";
    DocumentABC d(texte);
    EXPECT_EQ(d.resultat, 1);
    EXPECT_EQ(d.Notes(), "60/40320 62/40320 64/40320 65/40320");
    EXPECT_EQ(ChargeMusiqueABCOctets(d.doc, reinterpret_cast<const uint8_t*>(texte), sizeof texte - 1, 0, nullptr), 1);
  }
}

}  // namespace

namespace {

// A quoted text as the import placed it: "cell" in the chord-name line (its
// bar), or a free text with its top and bottom (eighths of a staff space from
// the bottom line, negative upwards) and its side offset.
struct TexteDeNote {
  std::string texte;
  bool cellule;
  int32_t debut, haut, bas, decalage;
  uint8_t face = 0;
};

std::vector<TexteDeNote> TextesDeNotes(const DocumentABC& d) {
  std::vector<TexteDeNote> r;
  Portee** staff = d.Staff();
  for (int16_t b = 0; b < d.NbMesures(); b++) {
    char cellule[kTailleTexteCellule];
    GetTexteKaraokeCellule(staff, kLigneTexteAccords, b, 0, cellule, nullptr);
    std::istringstream mots(cellule);
    for (std::string m; mots >> m;) r.push_back({m, true, b, 0, 0, 0});
  }
  int32_t n = 0;
  const Texte* t = GetTextesPortee(staff, &n);
  for (int32_t i = 0; t && i < n; i++)
    if (t[i].ligne == kLigneTexteLibre)
      r.push_back({GetTexteBrutTexteStyle(static_cast<const char*>(*t[i].texte)), false, t[i].debut, t[i].haut,
                   t[i].bas, t[i].extensionGauche, t[i].style.face});
  return r;
}

const TexteDeNote* Cherche(const std::vector<TexteDeNote>& v, const std::string& texte) {
  for (const TexteDeNote& t : v)
    if (t.texte == texte) return &t;
  return nullptr;
}

}  // namespace

// Quoted texts: a chord symbol goes into the chord-name line over the staff
// (above a note that reaches that row, as a text over the note); an
// annotation goes where its first character says: '^' over the staff, '_'
// under it, '<' left of the note's head and '>' right of it, '@x,y' that
// far right of it and up from it (here over the staff); ';' parts one
// quoted text into several, which keep the first one's place and stack
// downwards in reading order.
TEST(ABCMusique, ChordSymbolsAndAnnotationsStandAtTheirNotes) {
  DocumentABC d(Tune("M:4/4\nL:1/4\nK:C",
                     "\"C\"C \"G7;^fine\"G \"^over;lower\"\"_under\"B \"<(\"\">)\"e | \"Am\"a' \"@10,20free\"c4 |]"));
  ASSERT_EQ(d.resultat, 1);
  const std::vector<TexteDeNote> v = TextesDeNotes(d);
  // Over a' (two ledger lines up) too: the line's names are drawn on one
  // row, risen over the notes that reach it.
  const std::pair<const char*, int32_t> cellules[] = {{"C", 0}, {"G7", 0}, {"Am", 1}};
  for (const auto& [cellule, mesure] : cellules) {
    const TexteDeNote* t = Cherche(v, cellule);
    ASSERT_NE(t, nullptr) << cellule;
    EXPECT_TRUE(t->cellule) << cellule;
    EXPECT_EQ(t->debut, mesure) << cellule;
  }
  const struct Cas {
    const char* texte;
    int32_t debut;
    int32_t basAuPlus;    // the text's bottom no lower
    int32_t hautAuMoins;  // its top no higher
    int cote;             // -1 left of the note, 1 right of it, 0 at it
  } cas[] = {
      {"fine", 40320, -32, INT32_MIN, 0},
      {"over", 80640, -32, INT32_MIN, 0},
      {"lower", 80640, -32, INT32_MIN, 0},
      {"under", 80640, INT32_MAX, 4, 0},
      // e: in the top space, its head's middle at -28 (the staff's at -16).
      {"(", 120960, -18, -40, -1},
      {")", 120960, -18, -40, 1},
      {"free", 201600, -32, INT32_MIN, 1},
  };
  for (const Cas& c : cas) {
    const TexteDeNote* t = Cherche(v, c.texte);
    ASSERT_NE(t, nullptr) << c.texte;
    EXPECT_FALSE(t->cellule) << c.texte;
    EXPECT_EQ(t->debut, c.debut) << c.texte;
    EXPECT_LE(t->bas, c.basAuPlus) << c.texte;
    EXPECT_GE(t->haut, c.hautAuMoins) << c.texte;
    if (c.cote < 0) {
      EXPECT_LT(t->decalage, -8) << c.texte;
    } else if (c.cote > 0) {
      EXPECT_GT(t->decalage, 8) << c.texte;
    } else {
      EXPECT_EQ(t->decalage, 0) << c.texte;
    }
  }
  EXPECT_LE(Cherche(v, "over")->bas, Cherche(v, "lower")->haut);
}

// On a system of several staves the segno, the coda and the endings stand
// once, over the top staff; every staff keeps its repeat signs.
TEST(ABCMusique, SignsAndEndingsStandOverTheTopStaffOnly) {
  DocumentABC d(
      "X:1\nM:4/4\nL:1/4\n%%staves {1 2}\nK:C\nV:1\n|:C D E F|1 G A B c:|2 !segno!c B A G|]\n"
      "V:2 clef=bass\n|:C, D, E, F,|1 G, A, B, C:|2 C B, A, G,|]\n");
  ASSERT_EQ(d.resultat, 1);
  ASSERT_EQ((*d.Score())->nbPortees, 2);
  EXPECT_TRUE(IsPrintRupture(d.Score(), d.Staff(0)));
  EXPECT_FALSE(IsPrintRupture(d.Score(), d.Staff(1)));
}

// A jump's words (D.C., D.S., Fine) stand over the note they are written
// before, mid-bar included, not at a bar line; the jump itself is kept.
TEST(ABCMusique, JumpWordsStandOverTheirNote) {
  const struct {
    const char* musique;
    const char* mots;
    int32_t debut;  // the note's tick
    uint32_t saut;
  } cas[] = {
      {"C D E F|G A !D.C.!B c|]", "D.C.", 6 * 40320, kRuptureDaCapo},
      {"C D !fine!E F|G A B c|]", "Fine", 2 * 40320, kRuptureFine},
      {"!segno!C D E F|G A B !D.S.!c|]", "D.S.", 7 * 40320, kRuptureDalSegno},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.musique);
    DocumentABC d(Tune("M:4/4\nL:1/4\nK:C", c.musique));
    ASSERT_EQ(d.resultat, 1);
    const std::vector<TexteDeNote> v = TextesDeNotes(d);
    const TexteDeNote* t = Cherche(v, c.mots);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->debut, c.debut);
    EXPECT_LE(t->bas, -32) << "over the staff";
    // The jump is in the score, its words drawn once: none at a bar line.
    int sauts = 0;
    for (int16_t i = 0; i < GetNbRuptures(d.Score()); i++) {
      const Rupture* r = GetRupture(d.Score(), i);
      if (r->type != c.saut) continue;
      sauts++;
      EXPECT_STREQ(r->texte, "");
    }
    EXPECT_EQ(sauts, 1);
  }
}

// An annotation over or under the staff stands clear of the notes its words
// reach over, not only of the note it is written at: over a rest followed by
// a two-note tremolo it stands above the stem of the high c (C5, in the third
// space at -20, its stem up three spaces and a half), under a run falling to
// A, (two spaces under the bottom line, its head down to 20) below that head.
// Before, each was measured against its own note: the words ran through the
// strokes, the stems and the heads after it.
TEST(ABCMusique, AnnotationsClearTheNotesTheirWordsReachOver) {
  const struct Cas {
    const char* musique;
    const char* texte;
    int32_t basAuPlus;    // the text's bottom no lower
    int32_t hautAuMoins;  // its top no higher
  } cas[] = {
      {"\"^tremolo 2 notes\"z/ C//!trem1!c// C/!trem1!c/ C!trem1!c|", "tremolo 2 notes", -48, INT32_MIN},
      {"\"_dolce assai\"G/A,/A,/A,/ G2|", "dolce assai", INT32_MAX, 20},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.musique);
    DocumentABC d(Tune("M:4/4\nL:1/4\nK:C", c.musique));
    ASSERT_EQ(d.resultat, 1);
    const std::vector<TexteDeNote> v = TextesDeNotes(d);
    const TexteDeNote* t = Cherche(v, c.texte);
    ASSERT_NE(t, nullptr);
    EXPECT_LE(t->bas, c.basAuPlus);
    EXPECT_GE(t->haut, c.hautAuMoins);
  }
}

// Words left of a note end before its head whatever their length: a longer
// one starts further left by about its extra width. Before, every text left
// of a note started at the same place (its width was measured as nothing)
// and a long one ran over the head.
TEST(ABCMusique, WordsLeftOfANoteEndBeforeItsHead) {
  DocumentABC d(Tune("M:4/4\nL:1/4\nK:C", "\"<a\"c \"<poco rit.\"c c2|"));
  ASSERT_EQ(d.resultat, 1);
  const std::vector<TexteDeNote> v = TextesDeNotes(d);
  const TexteDeNote *court = Cherche(v, "a"), *longue = Cherche(v, "poco rit.");
  ASSERT_TRUE(court && longue);
  EXPECT_LT(court->decalage, -8);
  // "poco rit." at twelve points is over three times as wide as "a".
  EXPECT_LT(longue->decalage, court->decalage - 20);
}

namespace {

// The chord names of a bar column by column as the line shows them (the
// cell's own space as a blank), "" for a column without one.
std::vector<std::string> ColonnesAccords(const DocumentABC& d, int16_t mesure) {
  char cellule[kTailleTexteCellule];
  GetTexteKaraokeCellule(d.Staff(), kLigneTexteAccords, mesure, 0, cellule, nullptr);
  std::vector<std::string> r(1);
  for (const char* p = cellule; *p; p++) {
    if (*p == ' ') r.emplace_back();
    else r.back() += *p == '^' ? ' ' : *p;
  }
  while (!r.empty() && r.back().empty()) r.pop_back();
  return r;
}

}  // namespace

// A chord symbol of several words reads whole over its own note, and the
// names after it keep their notes; a tab parts a chord symbol into names
// that share the note's length, each over its share. Before, each word went
// over a note of its own ("gchord" over C, "in" over D, "box" over E) and a
// tab was one more blank.
TEST(ABCMusique, AChordSymbolOfSeveralWordsStandsWholeAtItsNote) {
  const struct {
    const char* musique;
    std::vector<std::string> colonnes;  // the first bar's, a sixteenth each
  } cas[] = {
      {"\"gchord in box\"C \"G\"D E F|", {"gchord in box", "", "", "", "G"}},
      {"\"C  maj 7\"C D E F|", {"C  maj 7"}},
      // The second name over the half note's second half.
      {"\"C\"C \"Dm\tG\"D2 \"C\"C|", {"C", "", "", "", "Dm", "", "", "", "G", "", "", "", "C"}},
      {"\"A7 \t D\"c2 c2|", {"A7", "", "", "", "D"}},
      {"\"G7\tsus\t\"E F G A|", {"G7", "", "sus"}},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.musique);
    DocumentABC d(Tune("M:4/4\nL:1/4\nK:C", c.musique));
    ASSERT_EQ(d.resultat, 1);
    EXPECT_EQ(ColonnesAccords(d, 0), c.colonnes);
  }
}

// A part's name written in the music ("P:B", "[P:B]", "P:Alto") stands in
// bold over the staff where the part begins; the playing order written in
// the header ("P:AB") is no name and shows nowhere.
TEST(ABCMusique, PartNamesStandWhereTheirPartsBegin) {
  const struct {
    const char* tune;
    std::vector<std::pair<std::string, int32_t>> noms;  // name, tick
  } cas[] = {
      {"X:1\nM:4/4\nL:1/4\nK:C\nP:A\nC D E F|\nP:B\nG A B c|]\n", {{"A", 0}, {"B", 4 * 40320}}},
      {"X:1\nM:4/4\nL:1/4\nK:C\nP:Bass\nC, D, E, F,|\nP:Alto\nG A B c|]\n", {{"Bass", 0}, {"Alto", 4 * 40320}}},
      {"X:1\nM:4/4\nL:1/4\nK:C\nC D E F|[P:Coda] G A B c|]\n", {{"Coda", 4 * 40320}}},
      {"X:1\nP:AB\nM:4/4\nL:1/4\nK:C\nP:A\nC D E F|\nP:B\nG A B c|]\n", {{"A", 0}, {"B", 4 * 40320}}},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.tune);
    DocumentABC d(c.tune);
    ASSERT_EQ(d.resultat, 1);
    const std::vector<TexteDeNote> v = TextesDeNotes(d);
    for (const auto& [nom, debut] : c.noms) {
      const TexteDeNote* t = Cherche(v, nom);
      ASSERT_NE(t, nullptr) << nom;
      EXPECT_FALSE(t->cellule) << nom;
      EXPECT_EQ(t->debut, debut) << nom;
      EXPECT_LE(t->bas, -32) << nom << " over the staff";
      EXPECT_TRUE(t->face & bold) << nom;
    }
    EXPECT_EQ(Cherche(v, "AB"), nullptr);
  }
}

// A title among the music lines names the section that follows: it stands
// over the staff where that music begins, and the tune's titles stay those
// of its header. Before, it was added to the subtitles over the first line.
TEST(ABCMusique, ATitleAmongTheMusicNamesItsSectionThere) {
  DocumentABC d(
      "X:1\nT:Gravel Walks\nT:The Gravel Walk\nM:4/4\nL:1/4\nK:Ador\nA e A e|A e B d|\n"
      "T:Second part\na a g e|d B A2|]\n");
  ASSERT_EQ(d.resultat, 1);
  EXPECT_STREQ(GetTexteBrutTexteStyle(d.doc->titres[0].texte), "Gravel Walks\rThe Gravel Walk");
  const std::vector<TexteDeNote> v = TextesDeNotes(d);
  const TexteDeNote* t = Cherche(v, "Second part");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->debut, 8 * 40320);
  EXPECT_LE(t->bas, -32) << "over the staff";
  EXPECT_TRUE(t->face & bold);
}

namespace {

// The syllables of a verse on the staff's notes (chords once), each as its
// cell holds it, '|' between notes.
std::string Syllabes(const DocumentABC& d, int16_t verse, int staffIndex = 0) {
  std::string r;
  Portee** staff = d.Staff(staffIndex);
  int32_t n = 0;
  const Signe* sg = GetSignesPortee(staff, &n);
  for (int32_t i = 0; i < n; i++) {
    if (sg[i].kind < 0 || (i > 0 && (sg[i - 1].flags & kSigneAccordSuite))) continue;
    char* s = GetLyricCell(d.Score(), staff, verse, CvtIndexNoteEnTemps(staff, i));
    if (!r.empty()) r += '|';
    r += s ? GetTexteBrutTexteStyle(s) : "(none)";
    DisposeTextData(s);
  }
  return r;
}

}  // namespace

// Words lines: one syllable to each note of the music before them (rests and
// grace notes take none), a hyphen inside a word, '_' holding a syllable over
// the next note, '*' skipping one, '|' going on at the next bar; a words line
// right after another is the next verse of the same notes, unless a backslash
// ends the one before; 'W:' words are not set under notes.
TEST(ABCMusique, WordsLinesPutOneSyllableUnderEachNote) {
  const struct Cas {
    const char* musique;
    int16_t verse;
    const char* syllabes;
  } cas[] = {
      {"G A B c|\nw: Hap-py birth-day", 0, "Hap-|py |birth-|day "},
      {"G z {g}A B- B|\nw: one two three_", 0, "one |two |three_| "},
      {"G A B | c d e|\nw: la * la | lo lo", 0, "la | |la |lo |lo | "},
      {"G A | B c|\nw: first verse | goes on\nw: sec-ond | verse~two", 1, "sec-|ond |verse^two |"},
      {"G A B c|\nW: not under the notes", 0, "(none)|(none)|(none)|(none)"},
      {"G A|\nw: one two\nB c|\nw: three four", 0, "one |two |three |four "},
      // Words go under the music line right before them, not under an
      // earlier line left without words.
      {"G A|\nB c|\nw: three four", 0, " | |three |four "},
      {"G A \\\nB c|\nw: one two three four", 0, "one |two |three |four "},
      // A backslash ending a words line: the next line goes on with the verse.
      {"G A B c|\nw: one two \\\nw: three four", 0, "one |two |three |four "},
      {"G A B c|\nw: one two \\\nw: three four\nw: un deux trois quatre", 1, "un |deux |trois |quatre "},
      // A backslash before a sign prints the sign.
      {"G A B c|\nw: \\~ x~y z-w", 0, "~ |x^y |z-|w "},
      // A backslash before a letter it does not name a sign with sings the letter.
      {"G A B c|\nw: one \\mem three four", 0, "one |mem |three |four "},
      // An escaped hyphen is a hyphen inside one syllable ('=' in the
      // cell, printed as a hyphen), not a break between two notes.
      {"G A B c|\nw: went\\-home to-day now", 0, "went=home |to-|day |now "},
  };
  for (const Cas& c : cas) {
    DocumentABC d(Tune("M:4/4\nL:1/4\nK:C", c.musique));
    EXPECT_EQ(d.resultat, 1) << c.musique;
    EXPECT_EQ(Syllabes(d, c.verse), c.syllabes) << c.musique;
  }
}

// A pile of decorations on one note stands one sign beyond the other, none
// over another: the ornaments above the staff stand beyond the articulations
// stacked at the head, on a stem-down note over its head and on a stem-up
// note under it as much as over it.
TEST(ABCMusique, APileOfDecorationsStandsSignBySign) {
  DocumentABC d(Tune("L:1/4\nK:C", "uR~M.c2 uR~M.C2 uR~M.c' .uc'|"));
  ASSERT_EQ(d.resultat, 1);
  Portee** staff = d.Staff();
  const int nbMarques[] = {5, 5, 5, 2};
  ReglagesCalculCoules reglages(d.Score(), nullptr);
  for (int i = 0; i < 4; i++) {
    SCOPED_TRACE(i);
    const int32_t k = d.Index(i);
    const std::vector<Mark> marques = MarquesNote(staff, k);
    ASSERT_EQ(int(marques.size()), nbMarques[i]);
    std::vector<BigRect> aires;
    for (size_t m = 0; m < marques.size(); m++) {
      const Mark& mark = marques[m];
      const BigRect aire = AireMarque(staff, k, mark);
      for (size_t a = 0; a < aires.size(); a++)
        EXPECT_TRUE(aire.bottom <= aires[a].top || aire.top >= aires[a].bottom || aire.right <= aires[a].left ||
                    aire.left >= aires[a].right)
            << "mark " << m << " (code " << int(mark.code) << ") on mark " << a;
      aires.push_back(aire);
    }
  }
}

// A slide ('J', or "!slide!") is a stroke rising into the head from its
// left, on any note, beside the head rather than over or under it.
TEST(ABCMusique, ASlideRisesIntoTheHeadFromTheLeft) {
  DocumentABC d(Tune("L:1/4\nK:C", "Jc JG !slide!E2|"));
  ASSERT_EQ(d.resultat, 1);
  Portee** staff = d.Staff();
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(d.Marques(i), std::to_string(kMarkScoop));
    const int32_t k = d.Index(i);
    const std::vector<Mark> m = MarquesNote(staff, k);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].param1, kPosMarkGauche);
    const int32_t tete = CvtIndexNoteEnPosRubanLin(staff, k);
    const BigRect aire = AireMarque(staff, k, m[0]);
    EXPECT_LE(aire.right, 0) << "left of the head";
    // From under the head up to it: its top within a space of the head's middle.
    const float il = (*staff)->interligneRuban > 0.0f ? (*staff)->interligneRuban : 6.0f;
    EXPECT_GT(aire.bottom, tete);
    EXPECT_LT(aire.top, tete + int32_t(il));
  }
}

// Faults of real tunes: what their writers plainly mean.

namespace {
constexpr int32_t kNoire = 40320;
}  // namespace

// "A >B" and "A > B" are the dotted pair "A>B" is: a blank on either side of
// the sign once made A a plain quarter and B an eighth, and every bar after
// it a note short.
TEST(ABCTunes, ABrokenRhythmBindsTheNotesAroundItsSignWhateverTheBlanks) {
  struct {
    const char* musique;
    const char* notes;
  } cas[] = {
      {"A>B c2|", "69/60480 71/20160 72/80640"},     {"A >B c2|", "69/60480 71/20160 72/80640"},
      {"A> B c2|", "69/60480 71/20160 72/80640"},    {"A > B c2|", "69/60480 71/20160 72/80640"},
      {"A< B c2|", "69/20160 71/60480 72/80640"},    {"A <B c2|", "69/20160 71/60480 72/80640"},
      {"A\t<  B c2|", "69/20160 71/60480 72/80640"}, {"[CE] >[DF] c2|", "64/60480+60/60480 65/20160+62/20160 72/80640"},
  };
  for (auto& c : cas) {
    SCOPED_TRACE(c.musique);
    DocumentABC d(Tune("M:4/4\nL:1/4\nK:C", c.musique));
    ASSERT_EQ(d.resultat, 1);
    EXPECT_EQ(d.Notes(), c.notes);
    EXPECT_EQ(d.NbMesures(), 1) << "the bar holds its four beats";
  }
}

// An annotation, a jump's words or a mark written after a bar's last note,
// before the bar line or the line's end, is that note's: not the next
// note's (over the next line's first note), and not lost after the tune's
// last note.
TEST(ABCTunes, WhatIsWrittenAfterANoteStaysOnIt) {
  DocumentABC d(Tune("M:4/4\nL:1/4\nK:G",
                     "\"^Fine\"G A B c \"_D.C.\"| d e f g \"^Segno\"||\n"
                     "a b c' d' \"_D.C. al Fine\"|]"));
  ASSERT_EQ(d.resultat, 1);
  const std::vector<TexteDeNote> v = TextesDeNotes(d);
  const struct {
    const char* texte;
    int32_t debut;
  } attendus[] = {{"Fine", 0}, {"D.C.", 3 * kNoire}, {"Segno", 7 * kNoire}, {"D.C. al Fine", 11 * kNoire}};
  for (const auto& a : attendus) {
    SCOPED_TRACE(a.texte);
    const TexteDeNote* t = Cherche(v, a.texte);
    ASSERT_NE(t, nullptr) << "drawn";
    EXPECT_EQ(t->debut, a.debut) << "over or under the note it follows";
  }
  // A fermata before a bar line, as a letter or by name, stands on the note
  // before it; a mark before a note still goes to that note.
  for (const char* musique :
       {"B A e2H:|\nf4|]", "B A e2!fermata!|\nf4|]", "B A e2 !fermata! |f4|]", "B A e2!fermata!\nf4|]"}) {
    SCOPED_TRACE(musique);
    DocumentABC f(Tune("M:4/4\nL:1/4\nK:C", musique));
    ASSERT_EQ(f.resultat, 1);
    EXPECT_EQ(f.Marques(2), "49");
    EXPECT_EQ(f.Marques(3), "");
  }
  DocumentABC g(Tune("M:4/4\nL:1/4\nK:C", "B A e2| Hf4|]"));
  EXPECT_EQ(g.Marques(2), "");
  EXPECT_EQ(g.Marques(3), "49");
  // After a bar line, at a line's start, a text belongs to the note after it.
  DocumentABC h(Tune("M:4/4\nL:1/4\nK:C", "B A e2|\n\"^Segno\" f4|]"));
  const std::vector<TexteDeNote> textes = TextesDeNotes(h);
  const TexteDeNote* t = Cherche(textes, "Segno");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->debut, 4 * kNoire);
}

// A key or meter written again where it is already in force (a "K:" line
// restating it, a new part's header, a part after a pickup) is no change: no
// courtesy signature at the end of the line before, no signature again.
TEST(ABCTunes, ARestatedKeyOrMeterChangesNothing) {
  struct {
    const char* entete;
    const char* musique;
    int16_t mesure;   // the first bar of the second line
    bool cle, metre;  // a key, a meter changes there
  } cas[] = {
      {"M:4/4\nL:1/4\nK:A", "A B c d|e f g a:|\nK:A\na g f e|d c B A|]", 2, false, false},
      {"M:6/8\nL:1/8\nK:G\nP:A", "GAB cde|dBG G3:|\nP:B\ngfe dcB|AGF G3:|", 2, false, false},
      {"M:6/8\nL:1/8\nK:G\nP:A", "D|G2B AGA|BGG G2:|\nP:B\nB/c/|d2g gfg|BGG G2:|", 3, false, false},
      {"M:4/4\nL:1/4\nK:A", "A B c d|e f g a:|\nK:Bb\nB c d e|f g a b|]", 2, true, false},
      {"M:4/4\nL:1/4\nK:A", "A B c d|e f g a:|\nM:3/4\nB c d|e f g|]", 2, false, true},
  };
  for (auto& c : cas) {
    SCOPED_TRACE(c.musique);
    DocumentABC d(Tune(c.entete, c.musique));
    ASSERT_EQ(d.resultat, 1);
    // The key's courtesy signature at the end of the line before.
    EXPECT_EQ(IsClefTonaliteChangeMesure(d.Score(), &d.doc->misesEnPage[0], c.mesure), c.cle);
    EXPECT_EQ((CvtMesureEnVisible(d.Staff(), c.mesure) & kVisibleArmure) != 0, c.cle);
    EXPECT_EQ((CvtMesureEnVisible(d.Staff(), c.mesure) & kVisibleSignature) != 0, c.metre);
  }
}

// A source line is a line of music. One that ends a bar without writing its
// bar line ends the bar there all the same (no bar of eight beats across the
// line end); one that ends inside a bar goes on in the next system with the
// rest of the bar, as the tune is written.
TEST(ABCTunes, MusicLinesAreLinesOfMusic) {
  DocumentABC d(Tune("M:4/4\nL:1/4\nK:F", "FAc2 | fccA | c2\nFA | c2fc | cAFz\nfcAF | ABc2\nfccA | FAF2 |]"));
  ASSERT_EQ(d.resultat, 1);
  const std::string notes = d.Notes();
  EXPECT_EQ(std::count(notes.begin(), notes.end(), 'r'), 1) << "the one rest written, none filling a bar";
  // Ten bars, the third cut in two at the line's end.
  ASSERT_EQ(d.NbMesures(), 10);
  const TabEltMesure* lignes = GetLignesTabElt(GetTabEltMesureRuban(d.Score()));
  for (int16_t b = 0; b < 10; b++) {
    SCOPED_TRACE(b);
    EXPECT_EQ(lignes[b].sautSysteme, b == 2 || b == 5 || b == 7 || b == 9 ? 1 : 0) << "systems end where the lines do";
    EXPECT_EQ(CvtMesureEnDureeMesure(d.Score(), b), b == 2 || b == 3 ? 2 * kNoire : 4 * kNoire);
  }
  EXPECT_EQ(CvtMesureEnTemps(d.Score(), 3), 10 * kNoire);
  // A second voice, its lines ending where the first's do, keeps step: no
  // rest fills a bar cut at a line's end.
  DocumentABC v(
      Tune("M:3/4\nL:1/4\nK:D",
           "V:1\nA | d2 c | B2 A\n| G2 F | E3 |\nd c B | A G F | E2\nD | D3 |]\n"
           "V:2 clef=bass\nA,, | D,2 E, | F,2 A,,\n| B,,2 C, | D,3 |\nF, E, D, | C, B,, A,, | G,,2\nA,, | D,3 |]"));
  ASSERT_EQ(v.resultat, 1);
  ASSERT_EQ(v.NbPortees(), 2);
  EXPECT_EQ(v.Notes(1).find('r'), std::string::npos) << v.Notes(1);
  EXPECT_EQ(v.NbMesures(), 10);
  // A line continued by a backslash is no line end; a line without bar
  // lines stands in its meter's bars.
  DocumentABC e(Tune("M:4/4\nL:1/4\nK:F", "FAc2 | fc\\\ncA | cAFz fcAF ABc2 c2\nfc | fcAF |]"));
  ASSERT_EQ(e.resultat, 1);
  ASSERT_EQ(e.NbMesures(), 8);
  lignes = GetLignesTabElt(GetTabEltMesureRuban(e.Score()));
  for (int16_t b = 0; b < 8; b++) {
    SCOPED_TRACE(b);
    EXPECT_EQ(lignes[b].sautSysteme, b == 5 || b == 7 ? 1 : 0);
    EXPECT_EQ(CvtMesureEnDureeMesure(e.Score(), b), b == 5 || b == 6 ? 2 * kNoire : 4 * kNoire);
  }
}
