// Marks and words of a crowded lead sheet read back from the first page's
// recorded picture as boxes of their ink, as a reader looks for them: no
// ending number, segno or coda on a chord name, no tempo mark on a rehearsal
// mark or sign, no dynamic on a tie.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/Enregistrements.h"
#include "support/TestPaths.h"

using namespace tamrel_test;

namespace {

constexpr int kPoliceMusique = 1024;

// A box on the page, in the picture's units (y down).
struct Boite {
  double gauche, haut, droite, bas;
  std::string quoi;
};

bool Chevauchent(const Boite& a, const Boite& b) {
  return a.gauche < b.droite && b.gauche < a.droite && a.haut < b.bas && b.haut < a.bas;
}

std::string Decrit(const Boite& b) {
  char s[96];
  std::snprintf(s, sizeof s, " (%.0f..%.0f, %.0f..%.0f)", b.gauche, b.droite, b.haut, b.bas);
  return b.quoi + s;
}

// A text written, with its font, size and colour.
struct Ecrit {
  int h, v, police, taille;
  bool gris;
  std::string texte;
};

// What the page holds: its texts, the boxes of its framed texts and of its
// curves (chains of short strokes: ties and slurs), and the staff's space.
struct Page {
  std::vector<Ecrit> textes;
  std::vector<Boite> cadres, courbes;
  std::vector<std::array<int, 4>> lignes;
  double il = 0;
};

// The y of lines drawn in strokes broken at what stands on them (a TAB's
// strings at their fret numbers), top down: the heights whose strokes add
// up to at least half the longest such sum.
std::vector<int> LignesEnTraits(const std::vector<std::array<int, 4>>& lignes) {
  std::map<int, int> longueurs;
  for (const auto& l : lignes)
    if (l[1] == l[3]) longueurs[l[1]] += std::abs(l[2] - l[0]);
  int plusLongue = 0;
  for (const auto& [y, n] : longueurs) plusLongue = std::max(plusLongue, n);
  std::vector<int> ys;
  for (const auto& [y, n] : longueurs)
    if (2 * n >= plusLongue && (ys.empty() || y - ys.back() > 2)) ys.push_back(y);
  return ys;
}

Page LitPage(const std::string& fichier) {
  Page p;
  const std::vector<std::string> ops = OperationsPremierePage(DataPath("musicxml/" + fichier));
  EXPECT_FALSE(ops.empty()) << fichier;
  int police = 0, taille = 0, h = 0, v = 0;
  bool gris = false;
  Boite courbe{};
  int traits = 0;
  const auto fermeCourbe = [&] {
    if (traits >= 3) p.courbes.push_back(courbe);
    traits = 0;
  };
  for (const std::string& op : ops) {
    int a = 0, b = 0, c = 0, d = 0;
    unsigned r = 0, g = 0, bl = 0;
    const bool suite = op.rfind("ShortLineFrom", 0) == 0;
    if (!suite) {
      if (op.rfind("ShortLine ", 0) == 0 && std::sscanf(op.c_str(), "ShortLine (%d,%d) %d %d", &a, &b, &c, &d) == 4) {
        fermeCourbe();
        courbe = {double(std::min(b, b + c)), double(std::min(a, a + d)), double(std::max(b, b + c)),
                  double(std::max(a, a + d)), "curve"};
        traits = 1;
        h = b + c;
        v = a + d;
        continue;
      }
      fermeCourbe();
    } else if (traits > 0 && std::sscanf(op.c_str(), "ShortLineFrom %d %d", &c, &d) == 2) {
      courbe.gauche = std::min<double>(courbe.gauche, h + c);
      courbe.droite = std::max<double>(courbe.droite, h + c);
      courbe.haut = std::min<double>(courbe.haut, v + d);
      courbe.bas = std::max<double>(courbe.bas, v + d);
      h += c;
      v += d;
      traits++;
      continue;
    }
    if (std::sscanf(op.c_str(), "TxFont %d", &a) == 1) police = a;
    else if (std::sscanf(op.c_str(), "TxSize %d", &a) == 1) taille = a;
    else if (std::sscanf(op.c_str(), "RGBFgCol %x %x %x", &r, &g, &bl) == 3) gris = r != 0 && r == g && g == bl;
    else if (std::sscanf(op.c_str(), "FrameRect (%d,%d,%d,%d)", &a, &b, &c, &d) == 4)
      p.cadres.push_back({double(b), double(a), double(d), double(c), "frame"});
  }
  fermeCourbe();
  // The texts in the order written, with the font and size each was written in.
  const std::vector<TexteEnregistre> textes = TextesEnregistres(ops);
  size_t k = 0;
  police = taille = 0;
  gris = false;
  for (const std::string& op : ops) {
    int a = 0, b = 0;
    unsigned r = 0, g = 0, bl = 0;
    if (std::sscanf(op.c_str(), "TxFont %d", &a) == 1) police = a;
    else if (std::sscanf(op.c_str(), "TxSize %d", &a) == 1) taille = a;
    else if (std::sscanf(op.c_str(), "RGBFgCol %x %x %x", &r, &g, &bl) == 3) gris = r != 0 && r == g && g == bl;
    else if ((std::sscanf(op.c_str(), "LongText (%d,%d)", &a, &b) == 2 ||
              std::sscanf(op.c_str(), "DHDVText %d %d", &a, &b) == 2 || std::sscanf(op.c_str(), "DHText %d", &a) == 1 ||
              std::sscanf(op.c_str(), "DVText %d", &a) == 1) &&
             k < textes.size()) {
      const TexteEnregistre& t = textes[k++];
      p.textes.push_back({t.h, t.v, police, taille, gris, t.texte});
    }
  }
  // The staff's space, from its five lines (the longest horizontal lines;
  // a line may be drawn as two strokes a unit apart).
  p.lignes = LignesEnregistrees(ops);
  std::vector<int> ys = LignesDePortees(p.lignes, 2);
  if (ys.size() < 5) ys = LignesEnTraits(p.lignes);
  if (ys.size() >= 5) p.il = double(ys[4] - ys[0]) / 4.0;
  EXPECT_GT(p.il, 2.0) << fichier;
  return p;
}

// The ink of a word in a text font: its letters' height over the baseline
// and some half an em a letter (a little less, so that only ink that meets
// counts).
Boite BoiteMot(const Ecrit& t, const std::string& quoi) {
  return {double(t.h), t.v - 0.68 * t.taille, t.h + 0.45 * t.taille * double(t.texte.size()), double(t.v),
          quoi + " '" + t.texte + "'"};
}

// The ink of a sign of the music font around its origin, in spaces: up
// from the baseline, down under it, and its width.
Boite BoiteSigne(const Ecrit& t, double il, double haut, double bas, double largeur, const std::string& quoi) {
  return {double(t.h), t.v - haut * il, t.h + largeur * il, t.v + bas * il, quoi};
}

void AucunChevauchement(const std::vector<Boite>& a, const std::vector<Boite>& b, const char* quoi) {
  for (const Boite& x : a)
    for (const Boite& y : b) EXPECT_FALSE(Chevauchent(x, y)) << quoi << ": " << Decrit(x) << " on " << Decrit(y);
}

}  // namespace

// A lead sheet whose chord names rise over high notes, with endings, a
// segno and a coda at those bars: the ending numbers and signs stand over
// the names of their system, not on them. Before, they stood where the
// names would stand over low notes, and "1." covered "Em", the coda "C".
TEST(MarquesSansChevauchement, EndingsAndSignsStandOverRisenChordNames) {
  const Page p = LitPage("marks-over-chord-names.musicxml");
  const std::vector<std::string> noms = {"C", "Am", "F", "G7", "Em", "Dm"};
  std::vector<Boite> accords, marques;
  for (const Ecrit& t : p.textes) {
    if (t.police != kPoliceMusique && std::find(noms.begin(), noms.end(), t.texte) != noms.end())
      accords.push_back(BoiteMot(t, "chord name"));
    if (t.police != kPoliceMusique) continue;
    if (t.texte == "%") marques.push_back(BoiteSigne(t, p.il, 3.5, 0.1, 2.0, "segno"));
    else if (t.texte == "\\xDE") marques.push_back(BoiteSigne(t, p.il, 3.5, 0.3, 3.0, "coda"));
    else if (t.texte == "1" || t.texte == "2")
      marques.push_back(BoiteSigne(t, p.il, 1.0, 1.0, 1.1, "ending " + t.texte));
  }
  ASSERT_EQ(accords.size(), 12u);
  // The segno, the coda, "1" and "2".
  ASSERT_EQ(marques.size(), 4u);
  AucunChevauchement(marques, accords, "sign or ending on a chord name");
}

// A "To Coda" written as the coda character of the music-symbol area (the
// words an exporter writes for a mark set as a symbol) is drawn: a coda sign
// at the end of the first bar, then the coda sign of the second bar where
// the music goes on. Before, the first was missing, no text font drawing it.
TEST(MarquesSansChevauchement, AToCodaWrittenAsASymbolIsDrawnAtItsBarEnd) {
  const Page p = LitPage("to-coda-symbol.musicxml");
  std::vector<Ecrit> codas;
  const Ecrit* g7 = nullptr;
  for (const Ecrit& t : p.textes) {
    if (t.police == kPoliceMusique && t.texte == "\\xDE") codas.push_back(t);
    if (t.police != kPoliceMusique && t.texte == "G7") g7 = &t;
  }
  ASSERT_EQ(codas.size(), 2u);
  ASSERT_NE(g7, nullptr);
  std::sort(codas.begin(), codas.end(), [](const Ecrit& a, const Ecrit& b) { return a.h < b.h; });
  // The jump's sign stands after the bar's second chord, before the coda.
  EXPECT_GT(codas[0].h, g7->h);
  EXPECT_LT(codas[0].h, codas[1].h);
}

// A crowded page: a tempo word and metronome mark at a rehearsal mark, a
// tempo mark whose words run on under the next bar's rehearsal mark, a
// segno at the bar after a tempo mark, dynamics under tied notes, two
// verses under beamed notes, chord names. No text or mark covers another,
// and no dynamic touches the tie over it.
TEST(MarquesSansChevauchement, ACrowdedPagesTextsAndMarksStandApart) {
  const Page p = LitPage("dense-marks-words.musicxml");
  std::vector<Boite> boites;
  std::vector<Boite> nuances;
  // A tempo mark's words, note and figure: the pieces written on one line
  // one after the other, set against the others' boxes, not each other.
  std::vector<Boite> tempos;
  std::vector<int> groupes;
  const auto ajouteTempo = [&](Boite b) {
    const bool suite = !tempos.empty() && std::abs(tempos.back().bas - b.bas) < p.il &&
                       b.gauche >= tempos.back().gauche && b.gauche - tempos.back().droite < 2 * p.il;
    groupes.push_back(suite ? groupes.back() : int(groupes.size()) + 1);
    b.quoi = "tempo mark piece " + b.quoi;
    tempos.push_back(b);
  };
  // A rehearsal mark's letter stands in its frame.
  const auto encadre = [&](const Ecrit& t) {
    for (const Boite& c : p.cadres)
      if (t.h >= c.gauche && t.h < c.droite && t.v > c.haut && t.v < c.bas) return true;
    return false;
  };
  for (const Ecrit& t : p.textes) {
    if (t.texte.empty() || t.texte == " " || encadre(t)) continue;
    const bool musique = t.police == kPoliceMusique;
    if (musique && t.texte == "&") continue;                              // the clef
    if (musique && t.texte == "4") continue;                              // the time signature
    if (musique && (t.texte == "\\xCF" || t.texte == "\\xFA")) continue;  // heads
    if (t.texte == "Voice" || t.texte == "Crowded Evening") continue;
    if (musique && t.taille < p.il * 8) {
      // A tempo mark's note, at half the staff's size: its stem some two
      // spaces over its baseline.
      ajouteTempo({double(t.h), t.v - 2.0 * p.il, t.h + 0.7 * p.il, double(t.v), "note"});
    } else if (musique && t.texte == "%") {
      boites.push_back(BoiteSigne(t, p.il, 3.5, 0.1, 2.0, "segno"));
    } else if (musique && t.gris) {
      // Dynamic letters: up to two spaces over the baseline, a descender
      // two thirds of a space under it, a space and a third a letter.
      nuances.push_back(BoiteSigne(t, p.il, 2.0, 0.7, 1.3 * double(t.texte.size()), "dynamic " + t.texte));
    } else if (!musique && t.taille > 140 && t.taille < 180) {
      ajouteTempo(BoiteMot(t, "words"));
    } else if (!musique) {
      boites.push_back(BoiteMot(t, "text"));
    }
  }
  // The rehearsal marks stand in their frames.
  for (Boite b : p.cadres) {
    b.quoi = "rehearsal frame";
    boites.push_back(b);
  }
  ASSERT_EQ(std::set<int>(groupes.begin(), groupes.end()).size(), 2u);
  ASSERT_EQ(nuances.size(), 7u);
  ASSERT_EQ(p.cadres.size(), 2u);
  std::vector<int> groupe(boites.size(), 0);
  boites.insert(boites.end(), tempos.begin(), tempos.end());
  groupe.insert(groupe.end(), groupes.begin(), groupes.end());
  boites.insert(boites.end(), nuances.begin(), nuances.end());
  groupe.resize(boites.size(), 0);
  for (size_t i = 0; i < boites.size(); i++)
    for (size_t j = i + 1; j < boites.size(); j++)
      if (groupe[i] == 0 || groupe[i] != groupe[j]) {
        EXPECT_FALSE(Chevauchent(boites[i], boites[j])) << Decrit(boites[i]) << " on " << Decrit(boites[j]);
      }
  // The ties over the dynamics: curves as wide as a note or more.
  std::vector<Boite> liaisons;
  for (const Boite& c : p.courbes)
    if (c.droite - c.gauche > 2 * p.il && c.bas - c.haut < 1.5 * p.il) liaisons.push_back(c);
  ASSERT_GE(liaisons.size(), 4u);
  int sous = 0;
  for (const Boite& d : nuances)
    for (Boite l : liaisons) {
      // The tie's stroke is some fifth of a space thick.
      l.haut -= 0.1 * p.il;
      l.bas += 0.1 * p.il;
      if (l.gauche < d.droite && d.gauche < l.droite) sous++;
      EXPECT_FALSE(Chevauchent(d, l)) << Decrit(d) << " touches the tie" << Decrit(l);
    }
  EXPECT_GE(sous, 2) << "dynamics under ties";
}

// Words written with a dashed line after them ("cresc. - - -" under the
// staff, "poco rit. - - -" over it): the dashes start after the words, on
// from their last letter, and never run through them. Before, the line
// started at the words' first note and crossed them.
TEST(MarquesSansChevauchement, DashesStartAfterTheirWords) {
  const std::vector<std::string> ops = OperationsPremierePage(DataPath("musicxml/words-before-dashes.musicxml"));
  ASSERT_FALSE(ops.empty());
  const std::vector<std::array<int, 4>> lignes = LignesEnregistrees(ops);
  const std::vector<int> portee = LignesDePortees(lignes, 2);
  ASSERT_GE(portee.size(), 5u);
  const double il = double(portee[4] - portee[0]) / 4.0;
  // The text size each word was written in, in the order of the texts.
  std::vector<int> tailles;
  int taille = 0;
  for (const std::string& op : ops) {
    int a = 0, b = 0;
    if (std::sscanf(op.c_str(), "TxSize %d", &a) == 1) taille = a;
    else if (std::sscanf(op.c_str(), "LongText (%d,%d)", &a, &b) == 2 ||
             std::sscanf(op.c_str(), "DHDVText %d %d", &a, &b) == 2 || std::sscanf(op.c_str(), "DHText %d", &a) == 1 ||
             std::sscanf(op.c_str(), "DVText %d", &a) == 1)
      tailles.push_back(taille);
  }
  // The dashes: level strokes shorter than a space.
  std::vector<std::array<int, 4>> tirets;
  for (const auto& l : lignes)
    if (l[1] == l[3] && std::abs(l[2] - l[0]) > 0 && std::abs(l[2] - l[0]) < il) tirets.push_back(l);
  const std::vector<TexteEnregistre> textes = TextesEnregistres(ops);
  ASSERT_EQ(textes.size(), tailles.size());
  int vus = 0;
  for (size_t k = 0; k < textes.size(); k++) {
    const TexteEnregistre& t = textes[k];
    const int taille = tailles[k];
    if (t.texte != "cresc." && t.texte != "poco rit.") continue;
    vus++;
    ASSERT_GT(taille, 0) << t.texte;
    // The words' ink: at least a third of their size a letter, from the
    // baseline up two thirds of their size.
    const double droite = t.h + 0.33 * taille * double(t.texte.size());
    // The dashes at the words' height, from their baseline to half their
    // size under it.
    int premier = INT32_MAX, nombre = 0;
    for (const auto& d : tirets)
      if (d[1] <= t.v + 0.5 * taille && d[1] >= t.v - 0.7 * taille && std::max(d[0], d[2]) > t.h) {
        premier = std::min(premier, std::min(d[0], d[2]));
        nombre++;
      }
    EXPECT_GE(nombre, 4) << "dashes after '" << t.texte << "'";
    EXPECT_GE(premier, droite) << "the dashes after '" << t.texte << "' start at " << premier << ", in its letters ("
                               << t.h << ".." << droite << ")";
  }
  EXPECT_EQ(vus, 2);
}

// A string part's rehearsal letters at the bars that change the bowing:
// "A" with "pizz." over notes whose stems and ledger lines rise over the
// staff, "B" with "arco". The letter is the topmost mark, the words stand
// under its frame, by the notes they tell how to play. Before, the words
// climbed over the frame, five spaces off the staff.
TEST(MarquesSansChevauchement, RehearsalLettersStandOverTheWordsOfTheirBar) {
  const Page p = LitPage("letters-with-words.musicxml");
  ASSERT_EQ(p.cadres.size(), 2u);
  for (const Boite& c : p.cadres) {
    // The words of the frame's bar on the violin's staff: those over the
    // frame's width nearest to it, over or under.
    const Ecrit* mots = nullptr;
    double ecart = 1e9;
    for (const Ecrit& t : p.textes) {
      if (t.police == kPoliceMusique || (t.texte != "pizz." && t.texte != "arco")) continue;
      const Boite b = BoiteMot(t, "words");
      if (b.gauche >= c.droite + p.il || c.gauche >= b.droite + p.il) continue;
      const double e = std::min(std::abs(b.haut - c.bas), std::abs(c.haut - b.bas));
      if (e < ecart) ecart = e, mots = &t;
    }
    ASSERT_NE(mots, nullptr) << "no words at the frame" << Decrit(c);
    const Boite b = BoiteMot(*mots, "words");
    EXPECT_GE(b.haut - c.bas, 0.25 * p.il) << "frame" << Decrit(c) << " over " << Decrit(b);
    EXPECT_LE(b.haut - c.bas, 3.0 * p.il) << "frame" << Decrit(c) << " far over " << Decrit(b);
  }
}

// A cello part: "Allegro con brio" over a six-bar rest, letter A at the
// bar after it; "Meno mosso" over a four-bar rest, letter B after it. The
// page draws each rest as one bar, so the words run on over the letter's
// bar: the letter stands over them, its frame on none of their letters.
// Before, the frame of A sat on "con", that of B on "mosso".
TEST(MarquesSansChevauchement, LettersAfterStatedRestsStandOverTheRestsWords) {
  const Page p = LitPage("words-over-stated-rests.musicxml");
  ASSERT_EQ(p.cadres.size(), 2u);
  int vus = 0;
  for (const Ecrit& t : p.textes) {
    if (t.police == kPoliceMusique || (t.texte != "Allegro con brio" && t.texte != "Meno mosso")) continue;
    vus++;
    const Boite b = BoiteMot(t, "words");
    for (const Boite& c : p.cadres) {
      EXPECT_FALSE(Chevauchent(b, c)) << "frame" << Decrit(c) << " on " << Decrit(b);
      if (b.gauche < c.droite && c.gauche < b.droite) {
        EXPECT_LE(c.bas, b.haut) << "frame" << Decrit(c) << " under " << Decrit(b);
      }
    }
  }
  EXPECT_EQ(vus, 2);
}

// "mf < f" under a cello's bars, four to a wide system: each hairpin starts
// just after its "mf" and ends just before the "f" that closes it, the "f"
// at its bar's end. Before, the hairpin started a beat after the "mf" and
// the "f" stood a beat before the bar line: their offsets stretched with the
// bars.
TEST(MarquesSansChevauchement, HairpinsMeetTheirDynamicsInWideBars) {
  const Page p = LitPage("hairpins-after-letters.musicxml");
  std::vector<Ecrit> mf, f;
  for (const Ecrit& t : p.textes) {
    if (t.police != kPoliceMusique || !t.gris) continue;
    // The music font draws "mf" as one glyph, "F".
    if (t.texte == "F") mf.push_back(t);
    if (t.texte == "f") f.push_back(t);
  }
  ASSERT_EQ(mf.size(), 2u);
  ASSERT_EQ(f.size(), 2u);
  // The hairpins' strokes: long, gently slanted lines; the bar lines:
  // upright strokes as tall as the staff.
  std::vector<std::pair<int, int>> soufflets;  // left and right ends
  std::vector<int> barres;
  for (const auto& l : p.lignes) {
    const int dx = std::abs(l[2] - l[0]), dy = std::abs(l[3] - l[1]);
    if (dy > 0 && dx > 3 * p.il && dy * 4 < dx) {
      const int g = std::min(l[0], l[2]), d = std::max(l[0], l[2]);
      bool vu = false;
      for (auto& s : soufflets)
        if (std::abs(s.first - g) <= 3) vu = true, s.second = std::max(s.second, d);
      if (!vu) soufflets.emplace_back(g, d);
    }
    if (l[0] == l[2] && std::abs(dy - 4 * p.il) < 0.3 * p.il) barres.push_back(l[0]);
  }
  ASSERT_EQ(soufflets.size(), 2u);
  std::sort(soufflets.begin(), soufflets.end());
  const auto parX = [](const Ecrit& a, const Ecrit& b) { return a.h < b.h; };
  std::sort(mf.begin(), mf.end(), parX);
  std::sort(f.begin(), f.end(), parX);
  for (size_t k = 0; k < 2; k++) {
    const auto [debut, fin] = soufflets[k];
    // "mf" is some two spaces wide.
    EXPECT_GE(debut - mf[k].h, 1.5 * p.il) << "hairpin " << k << " starts on its mf";
    EXPECT_LE(debut - mf[k].h, 4.0 * p.il) << "hairpin " << k << " starts far after its mf";
    EXPECT_GE(f[k].h, fin) << "hairpin " << k << " runs into its f";
    EXPECT_LE(f[k].h - fin, 2.0 * p.il) << "hairpin " << k << " ends far before its f";
    int barre = INT32_MAX;
    for (const int x : barres)
      if (x > f[k].h) barre = std::min(barre, x);
    ASSERT_NE(barre, INT32_MAX);
    EXPECT_LE(barre - f[k].h, 4.0 * p.il) << "f " << k << " stands far before its bar line";
  }
}

// A rehearsal mark over the tempo mark of its bar ("A" over "Allegro
// moderato", "A" over "Presto q = 132"): its frame stands clear of the
// tempo words' tall letters by some air, a quarter of a space at least, as
// it stands clear of the staff. Before, the frame's bottom nearly touched them.
TEST(MarquesSansChevauchement, RehearsalFramesStandClearOfTempoWords) {
  for (const char* fichier : {"dense-marks-words.musicxml", "marks-words-tempo.musicxml"}) {
    const Page p = LitPage(fichier);
    ASSERT_FALSE(p.cadres.empty()) << fichier;
    int vus = 0;
    for (const Boite& c : p.cadres)
      for (const Ecrit& t : p.textes) {
        if (t.police == kPoliceMusique || t.texte.size() < 3 || t.v <= c.bas) continue;
        // The words' ink: their ascenders some seven tenths of their size
        // over the baseline, from their start on.
        const Boite b{double(t.h), t.v - 0.7 * t.taille, t.h + 0.45 * t.taille * double(t.texte.size()), double(t.v),
                      "'" + t.texte + "'"};
        if (b.gauche >= c.droite || c.gauche >= b.droite || b.haut - c.bas > 2 * p.il) continue;
        vus++;
        EXPECT_GE(b.haut - c.bas, 0.25 * p.il) << fichier << ": frame" << Decrit(c) << " over " << Decrit(b);
      }
    EXPECT_GE(vus, 1) << fichier << ": no tempo words under a rehearsal frame";
  }
}

// The same crowded page: no dynamic, word or tempo mark stands on a note
// head or a stem (beamed runs rise over the staff there, tied notes hang
// under it).
TEST(MarquesSansChevauchement, MarksAndWordsStandOffHeadsAndStems) {
  const Page p = LitPage("dense-marks-words.musicxml");
  std::vector<Boite> notes, marques;
  for (const Ecrit& t : p.textes) {
    const bool musique = t.police == kPoliceMusique;
    if (musique && (t.texte == "\\xCF" || t.texte == "\\xFA") && t.taille >= p.il * 8)
      notes.push_back({double(t.h), t.v - 0.5 * p.il, t.h + 1.2 * p.il, t.v + 0.5 * p.il, "head"});
    else if (musique && t.gris)
      // An f, s or r rises some two spaces over the baseline, a p or an m
      // about one.
      marques.push_back(BoiteSigne(t, p.il, t.texte.find_first_of("fFsSrR") != std::string::npos ? 2.0 : 1.1, 0.7,
                                   1.3 * double(t.texte.size()), "dynamic " + t.texte));
    else if (!musique && t.texte.size() > 3 && t.texte != "Voice" && t.texte != "Crowded Evening")
      marques.push_back(BoiteMot(t, "words"));
  }
  // Stems: upright strokes of two and a half to five spaces.
  for (const auto& l : p.lignes) {
    const int longueur = std::abs(l[3] - l[1]);
    if (l[0] == l[2] && longueur >= 2.5 * p.il && longueur <= 5 * p.il)
      notes.push_back(
          {l[0] - 0.1 * p.il, double(std::min(l[1], l[3])), l[0] + 0.1 * p.il, double(std::max(l[1], l[3])), "stem"});
  }
  ASSERT_GE(notes.size(), 20u);
  ASSERT_GE(marques.size(), 10u);
  AucunChevauchement(marques, notes, "mark on the music");
}

// Three systems the file sets close: a slur hangs low under the first bar of
// the first system, "Tempo primo" stands over a high slur in the last bar of
// the second. The inks of two systems are met along the line, where they
// stand one over the other: the words and the high slur rise past the low
// slur's depth (the systems stand closer than keeping the whole inks of one
// over those of the other), yet nothing of the second system touches the
// first one's slur or reaches its lines.
TEST(MarquesSansChevauchement, SystemsMeetWhereTheirInksFaceEachOther) {
  const Page p = LitPage("facing-slurs-systems.musicxml");
  const std::vector<int> ys = LignesDePortees(p.lignes, 2);
  ASSERT_EQ(ys.size(), 15u);
  const double basPremier = ys[4], hautSecond = ys[5];
  const Ecrit* mots = nullptr;
  for (const Ecrit& t : p.textes)
    if (t.police != kPoliceMusique && t.texte.rfind("Tempo primo", 0) == 0) mots = &t;
  ASSERT_NE(mots, nullptr);
  const Boite tempo = BoiteMot(*mots, "tempo");
  std::vector<Boite> coulesPremier, coulesSecond;
  for (const Boite& c : p.courbes) {
    if (c.droite - c.gauche < 6 * p.il) continue;  // ties and strokes of signs
    if (c.haut > basPremier && c.bas < hautSecond - 2 * p.il) coulesPremier.push_back(c);
    else if (c.bas < hautSecond && c.haut < basPremier + 8 * p.il && c.gauche > tempo.gauche - 4 * p.il)
      coulesSecond.push_back(c);
  }
  ASSERT_EQ(coulesPremier.size(), 1u);
  ASSERT_EQ(coulesSecond.size(), 1u);
  const Boite& basse = coulesPremier[0];
  const Boite& haute = coulesSecond[0];
  // Closer than whole bands: the words rise a space past the low slur's foot
  // (the bands kept them under it).
  EXPECT_LT(tempo.haut, basse.bas - p.il) << Decrit(tempo) << " under " << Decrit(basse);
  // Yet apart: no mark of the second system on the first one's slur or lines.
  AucunChevauchement({tempo, haute}, {basse}, "second system's mark on the first one's slur");
  EXPECT_GT(tempo.haut, basPremier) << Decrit(tempo) << " into the lines over it";
  EXPECT_GT(haute.haut, basPremier) << Decrit(haute) << " into the lines over it";
  EXPECT_LT(tempo.bas, haute.haut + 0.5 * p.il) << Decrit(tempo) << " on " << Decrit(haute);
}

// Rehearsal marks at the endings of a part ("B" where the second ending
// starts with a key change, over high notes of the first): the letter's
// frame stands over the ending's number and its bracket line, not on them.
// Before, "B" was drawn on the "2." under the bracket.
TEST(MarquesSansChevauchement, RehearsalMarksStandOverEndings) {
  const Page p = LitPage("rehearsal-at-endings.musicxml");
  std::vector<Boite> fins;
  for (const Ecrit& t : p.textes)
    if (t.police == kPoliceMusique && (t.texte == "1" || t.texte == "2"))
      fins.push_back(BoiteSigne(t, p.il, 1.0, 0.2, 1.1, "ending " + t.texte));
  ASSERT_EQ(fins.size(), 2u);
  // The brackets: level lines over the staff's top line, longer than two
  // spaces and shorter than the staff.
  const std::vector<int> ys = LignesDePortees(p.lignes, 2);
  ASSERT_GE(ys.size(), 5u);
  for (const auto& l : p.lignes)
    if (l[1] == l[3] && l[1] < ys[0] - p.il && std::abs(l[2] - l[0]) > 2 * p.il)
      fins.push_back({double(std::min(l[0], l[2])), l[1] - 0.1 * p.il, double(std::max(l[0], l[2])), l[1] + 0.1 * p.il,
                      "ending bracket"});
  ASSERT_GE(fins.size(), 4u);
  std::vector<Boite> cadres = p.cadres;
  ASSERT_EQ(cadres.size(), 3u);
  AucunChevauchement(cadres, fins, "rehearsal mark on an ending");
}

// A horn part whose multi-bar rests open at the letters, one with its tempo
// mark: the letter's frame and the tempo mark stand clear of the rest's
// count. Before, "Allegro q = 132" ran into the "4" over the rest.
TEST(MarquesSansChevauchement, LettersAndTempoMarksStandClearOfRestCounts) {
  const Page p = LitPage("rests-at-letters.musicxml");
  std::vector<Boite> nombres, marques = p.cadres;
  for (const Ecrit& t : p.textes) {
    if (t.police == kPoliceMusique) {
      // The tempo mark's note, at half the staff's size.
      if (t.taille < p.il * 8)
        marques.push_back({double(t.h), t.v - 2.0 * p.il, t.h + 0.7 * p.il, double(t.v), "note"});
    } else if (t.texte == "4" || t.texte == "6") {
      nombres.push_back(BoiteMot(t, "rest count"));
    } else if (t.texte.find("Allegro") != std::string::npos || t.texte.find("132") != std::string::npos) {
      marques.push_back(BoiteMot(t, "tempo"));
    }
  }
  ASSERT_EQ(nombres.size(), 2u);
  ASSERT_EQ(p.cadres.size(), 2u);
  ASSERT_GE(marques.size(), 4u);
  AucunChevauchement(marques, nombres, "mark on a rest count");
}

// A clarinet part's stated rests: one of 6 bars with a pp and a hairpin in
// it, one of 4 with the letter B at its third bar, one of 5 with a key change
// at its fourth. The player reads 6, then 2 and 2 (the letter opening the
// second, clear of its count), then 3 and 2. Before, the rest of 6 was drawn
// as two single bars and a rest of 4, the letter ran onto the next bar of
// notes, and the rest cut by the key was five single bars.
TEST(MarquesSansChevauchement, StatedRestsKeepTheirCountsAndPartAtLettersAndKeys) {
  const Page p = LitPage("rests-with-hairpin.musicxml");
  std::vector<Ecrit> nombres;
  for (const Ecrit& t : p.textes)
    if (t.police != kPoliceMusique && !t.texte.empty() && t.texte.find_first_not_of("0123456789") == std::string::npos)
      nombres.push_back(t);
  std::sort(nombres.begin(), nombres.end(), [](const Ecrit& a, const Ecrit& b) { return a.h < b.h; });
  std::vector<std::string> comptes;
  std::vector<Boite> boites;
  for (const Ecrit& t : nombres) {
    comptes.push_back(t.texte);
    boites.push_back(BoiteMot(t, "rest count"));
  }
  EXPECT_EQ(comptes, (std::vector<std::string>{"6", "2", "2", "3", "2"}));
  ASSERT_EQ(p.cadres.size(), 1u);
  ASSERT_EQ(boites.size(), 5u);
  // The letter stands over the rest it opens, the third count.
  EXPECT_GT(p.cadres[0].droite, boites[2].gauche);
  EXPECT_LT(p.cadres[0].gauche, boites[2].droite);
  AucunChevauchement(p.cadres, boites, "letter on a rest count");
}

// A saxophone's optional line written at cue size (<type size="cue">,
// played notes without <cue/>) and a guitar's rhythm slashes written as
// slash heads with <stem>none</stem>: the small notes are drawn smaller
// than the next bar's, and no slash has a stem. Before, the small notes were
// full size and every slash stood on a stem.
TEST(MarquesSansChevauchement, CueSizedNotesAreSmallAndStemlessSlashesHaveNone) {
  const Page p = LitPage("small-notes-slashes.musicxml");
  const std::vector<int> ys = LignesDePortees(p.lignes, 2);
  ASSERT_EQ(ys.size(), 10u);
  const double entre = (ys[4] + ys[5]) / 2.0;
  // Stems: upright strokes of two to five spaces that are no bar line (a
  // bar line runs from a staff's top line to its bottom one).
  int tigesSax = 0, tigesGuitare = 0;
  for (const auto& l : p.lignes) {
    const int haut = std::min(l[1], l[3]), bas = std::max(l[1], l[3]);
    if (l[0] != l[2] || bas - haut < 2 * p.il || bas - haut > 5 * p.il) continue;
    const auto pres = [&](int a, int b) { return std::abs(a - b) <= 0.2 * p.il; };
    const bool barre = (pres(haut, ys[0]) && pres(bas, ys[4])) || (pres(haut, ys[5]) && pres(bas, ys[9]));
    if (barre) continue;
    ((haut + bas) / 2.0 < entre ? tigesSax : tigesGuitare)++;
  }
  EXPECT_EQ(tigesSax, 8);
  EXPECT_EQ(tigesGuitare, 0) << "stems on the rhythm slashes";
  // The saxophone's heads, left to right: the first bar's four smaller.
  std::vector<Ecrit> tetes;
  for (const Ecrit& t : p.textes)
    if (t.police == kPoliceMusique && t.texte == "\\xCF" && t.v < entre) tetes.push_back(t);
  ASSERT_EQ(tetes.size(), 8u);
  std::sort(tetes.begin(), tetes.end(), [](const Ecrit& a, const Ecrit& b) { return a.h < b.h; });
  for (size_t i = 0; i < 4; i++)
    EXPECT_LT(tetes[i].taille, 0.85 * tetes[i + 4].taille) << "head " << i << " of the small notes";
}

// A guitar part written as a TAB staff alone, with words over it (one
// without a height, one at the height an exporter gives from the top
// line) and a dynamic and words under it: a guitarist reads the words over
// the first string and the dynamic and "dim." under the last one. Before,
// the dynamic stood over the strings and the words among the upper ones.
TEST(MarquesSansChevauchement, MarksOfATabStaffAloneStandOutsideItsStrings) {
  const Page p = LitPage("tab-only-marks.musicxml");
  const std::vector<int> cordes = LignesEnTraits(p.lignes);
  ASSERT_EQ(cordes.size(), 6u);
  const double premiere = cordes.front(), derniere = cordes.back();
  int dessus = 0, dessous = 0;
  bool nuance = false;
  for (const Ecrit& t : p.textes) {
    if (t.texte == "let ring" || t.texte == "Rubato") {
      EXPECT_LT(BoiteMot(t, "").bas, premiere) << t.texte;
      dessus++;
    } else if (t.texte == "dim.") {
      EXPECT_GT(BoiteMot(t, "").haut, derniere) << t.texte;
      dessous++;
    } else if (t.police == kPoliceMusique && t.gris) {
      // The mf's letters: a space high over their baseline.
      EXPECT_GT(t.v - p.il, derniere) << "dynamic '" << t.texte << "'";
      nuance = true;
    }
  }
  EXPECT_EQ(dessus, 2);
  EXPECT_EQ(dessous, 1);
  EXPECT_TRUE(nuance);
}

// The same part's pp at the second bar of its stated rest of 6 and a
// crescendo over its third and fourth: the pp stands under that rest, not
// under the notes after it, and the crescendo is drawn after the pp, clear
// of it. Before, the pp stood at the next bar's first note and the
// crescendo, squeezed to nothing by the bars drawn as one, was not drawn.
TEST(MarquesSansChevauchement, MarksInsideAStatedRestStandUnderIt) {
  const Page p = LitPage("rests-with-hairpin.musicxml");
  const std::vector<int> ys = LignesDePortees(p.lignes, 2);
  ASSERT_GE(ys.size(), 5u);
  const Ecrit* six = nullptr;
  const Ecrit* pp = nullptr;
  for (const Ecrit& t : p.textes) {
    if (t.police != kPoliceMusique && t.texte == "6") six = &t;
    if (t.police == kPoliceMusique && t.gris && !pp) pp = &t;
  }
  ASSERT_NE(six, nullptr);
  ASSERT_NE(pp, nullptr);
  // The bar lines around the count: upright lines from the top line to the
  // bottom one, the nearest on each side of it.
  double avant = -1e9, apres = 1e9;
  for (const auto& l : p.lignes) {
    if (l[0] != l[2] || std::min(l[1], l[3]) > ys[0] + 1 || std::max(l[1], l[3]) < ys[4] - 1) continue;
    if (l[0] < six->h) avant = std::max<double>(avant, l[0]);
    else apres = std::min<double>(apres, l[0]);
  }
  EXPECT_GT(pp->h, avant);
  EXPECT_LT(pp->h, apres);
  // The crescendo: slanting strokes under the staff, longer than a space.
  Boite soufflet{1e9, 1e9, -1e9, -1e9, "crescendo"};
  int traits = 0;
  for (const auto& l : p.lignes) {
    if (l[1] == l[3] || l[0] == l[2] || std::min(l[1], l[3]) <= ys[4] || std::abs(l[2] - l[0]) < p.il) continue;
    soufflet = {std::min<double>({soufflet.gauche, double(l[0]), double(l[2])}),
                std::min<double>({soufflet.haut, double(l[1]), double(l[3])}),
                std::max<double>({soufflet.droite, double(l[0]), double(l[2])}),
                std::max<double>({soufflet.bas, double(l[1]), double(l[3])}), "crescendo"};
    traits++;
  }
  ASSERT_GE(traits, 2);
  EXPECT_GT(soufflet.gauche, pp->h);
  EXPECT_LT(soufflet.gauche, apres);
  // The pp's letters: a space and a half high, as wide as two note heads.
  AucunChevauchement({BoiteSigne(*pp, p.il, 1.0, 0.3, 2.2, "pp")}, {soufflet}, "hairpin on the pp");
}

// A lead sheet, four bars to a system: letters A and B at bars with no chord
// name, "Medium Swing" two bars before A, "Double time feel" two bars after
// B; letter C over "Solo" at a bar with a chord name. A letter with nothing
// under it stands just over its staff, where a player finds it by the bar
// it marks; C stays over the words it would cover. Before, A and B rose
// over the chord names of other bars, B so high that it read as the
// system above's.
TEST(MarquesSansChevauchement, LettersRiseOnlyOverWhatStandsUnderThem) {
  const Page p = LitPage("letters-between-systems.musicxml");
  ASSERT_EQ(p.cadres.size(), 3u);
  const std::vector<int> lignes = LignesDePortees(p.lignes, 2);
  ASSERT_EQ(lignes.size(), 15u);
  const Ecrit* solo = nullptr;
  for (const Ecrit& t : p.textes)
    if (t.police != kPoliceMusique && t.texte == "Solo") solo = &t;
  ASSERT_NE(solo, nullptr);
  const Boite mots = BoiteMot(*solo, "words");
  int libres = 0;
  for (const Boite& c : p.cadres) {
    // The top line of the staff under the frame.
    const auto sous = std::find_if(lignes.begin(), lignes.end(), [&](int y) { return y > c.bas; });
    ASSERT_NE(sous, lignes.end()) << "frame" << Decrit(c);
    // The words under C, on its system's side of its staff.
    if (mots.gauche < c.droite && c.gauche < mots.droite && mots.bas > c.haut && mots.bas <= *sous) {
      EXPECT_LE(c.bas, mots.haut) << "frame" << Decrit(c) << " not over " << Decrit(mots);
      continue;
    }
    libres++;
    EXPECT_LE(*sous - c.bas, 3.0 * p.il) << "frame" << Decrit(c) << " far over its staff's top at " << *sous;
  }
  EXPECT_EQ(libres, 2);
}

// A guitar part on a TAB staff alone, stems up, with a hammer-on (2 to 4 on
// the third string) and a pull-off (5 to 3 on the second): each arc stands
// over the two fret numbers it joins, and its letter over the arc, as a
// guitarist reads them. Before, the arcs sagged under the numbers (the
// stems being up) with the letters caught inside them.
TEST(MarquesSansChevauchement, HammerOnArcsStandOverTheNumbersTheyJoin) {
  const Page p = LitPage("tab-hammer-ons.musicxml");
  const std::vector<int> cordes = LignesEnTraits(p.lignes);
  ASSERT_EQ(cordes.size(), 6u);
  const struct {
    const char *depuis, *vers, *lettre;
    int corde;  // from the top, 0 for the first string
  } cas[] = {{"2", "4", "H", 2}, {"5", "3", "PO", 1}};
  for (const auto& c : cas) {
    SCOPED_TRACE(c.lettre);
    // The two numbers on their string, left to right.
    const Ecrit* a = nullptr;
    const Ecrit* b = nullptr;
    const Ecrit* lettre = nullptr;
    for (const Ecrit& t : p.textes) {
      const bool surCorde = std::abs(t.v - 0.35 * t.taille - cordes[size_t(c.corde)]) < 0.6 * p.il;
      if (surCorde && t.texte == c.depuis && !a) a = &t;
      else if (surCorde && t.texte == c.vers && a && !b && t.h > a->h) b = &t;
    }
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The arc: the curve whose middle lies between the two numbers, on
    // whichever side it is drawn.
    const Boite* arc = nullptr;
    for (const Boite& k : p.courbes) {
      const double milieu = (k.gauche + k.droite) / 2;
      const bool proche = std::abs((k.haut + k.bas) / 2 - cordes[size_t(c.corde)]) < 2 * p.il;
      if (proche && milieu > a->h && milieu < b->h + 0.6 * b->taille) arc = &k;
    }
    ASSERT_NE(arc, nullptr);
    const double hautChiffres = std::min(a->v, b->v) - 0.7 * a->taille;
    EXPECT_LE(arc->bas, hautChiffres) << Decrit(*arc);
    for (const Ecrit& t : p.textes)
      if (t.texte == c.lettre && t.h >= arc->gauche && t.h <= arc->droite) lettre = &t;
    ASSERT_NE(lettre, nullptr);
    EXPECT_LE(lettre->v, arc->haut + 1) << "letter's baseline under the arc's top " << Decrit(*arc);
  }
}
