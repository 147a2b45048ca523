// Rests and marks of small MusicXML files where a musician looks for them,
// read back from the first page's recorded picture: a rest of one voice clear
// of the other voice's heads and stems, dynamics between the staff and its
// verses.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "PluginFixtures.h"
#include "support/Enregistrements.h"

using namespace tamrel_test;

namespace {

std::vector<std::string> PremierePage(const std::string& xml) {
  DossierTemp dossier;
  const std::vector<std::string> ops = OperationsPremierePage(dossier.Ecrit("marques.musicxml", xml));
  EXPECT_FALSE(ops.empty());
  return ops;
}

std::string Partie(const std::string& mesures, const std::string& attributs) {
  return "<?xml version=\"1.0\"?><score-partwise version=\"3.1\"><part-list><score-part id=\"P1\"><part-name>"
         "</part-name></score-part></part-list><part id=\"P1\">" +
         mesures.substr(0, mesures.find('>') + 1) + "<attributes>" + attributs + "</attributes>" +
         mesures.substr(mesures.find('>') + 1) + "</part></score-partwise>";
}

// One bar per string, numbered; the first carries the attributes.
std::string Mesures(const std::vector<std::string>& mesures) {
  std::string out;
  for (size_t i = 0; i < mesures.size(); i++)
    out += "<measure number=\"" + std::to_string(i + 1) + "\">" + mesures[i] + "</measure>";
  return out;
}

const std::string kAttributs4_4 =
    "<divisions>2</divisions><time><beats>4</beats><beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line>"
    "</clef>";

std::string Note(const std::string& step, int octave, int duration, const std::string& type, int voix, bool accord,
                 const std::string& queue = "") {
  return std::string("<note>") + (accord ? "<chord/>" : "") + "<pitch><step>" + step + "</step><octave>" +
         std::to_string(octave) + "</octave></pitch><duration>" + std::to_string(duration) + "</duration><voice>" +
         std::to_string(voix) + "</voice><type>" + type + "</type>" +
         (queue.empty() ? "" : "<stem>" + queue + "</stem>") + "</note>";
}

// A chord from its pitches, as "C5 E5 G5".
std::string Accord(const std::string& hauteurs, int duration, const std::string& type, int voix,
                   const std::string& queue = "") {
  std::string out;
  bool suite = false;
  for (size_t i = 0; i + 1 < hauteurs.size(); i += 3) {
    out += Note(hauteurs.substr(i, 1), hauteurs[i + 1] - '0', duration, type, voix, suite, queue);
    suite = true;
  }
  return out;
}

std::string Silence(int duration, const std::string& type, int voix, const std::string& place = "") {
  const std::string p = place.empty() ? ""
                                      : "<display-step>" + place.substr(0, 1) + "</display-step><display-octave>" +
                                            place.substr(1, 1) + "</display-octave>";
  return "<note><rest>" + p + "</rest><duration>" + std::to_string(duration) + "</duration><voice>" +
         std::to_string(voix) + "</voice><type>" + type + "</type></note>";
}

const std::string kRetour = "<backup><duration>8</duration></backup>";

// A box on the page, in pixels (y down).
struct Boite {
  double gauche, haut, droite, bas;
  std::string quoi;
};

bool Chevauchent(const Boite& a, const Boite& b) {
  return a.gauche < b.droite && b.gauche < a.droite && a.haut < b.bas && b.haut < a.bas;
}

// The staff's space, from its five lines (the longest horizontal lines).
double Interligne(const std::vector<std::array<int, 4>>& lignes) {
  std::vector<int> ys;
  int plusLongue = 0;
  for (const auto& l : lignes)
    if (l[1] == l[3]) plusLongue = std::max(plusLongue, std::abs(l[2] - l[0]));
  for (const auto& l : lignes)
    if (l[1] == l[3] && std::abs(l[2] - l[0]) > plusLongue / 2) ys.push_back(l[1]);
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  return ys.size() >= 5 ? double(ys[4] - ys[0]) / 4.0 : 0.0;
}

// What the rest glyphs ink around their drawn origin, in spaces (up
// positive) and their width: a quarter rest spans three spaces about its
// place, the hooks of shorter ones reach down, a half rest sits on its line,
// a whole rest hangs from it.
struct EncreSilence {
  const char* glyphe;
  double bas, haut, largeur;
};
constexpr EncreSilence kSilences[] = {{"\\xB7", 0.0, 0.6, 1.2},  {"\\xEE", -0.1, 0.5, 1.2}, {"\\xCE", -1.5, 1.5, 1.0},
                                      {"\\xE4", -1.0, 0.8, 1.0}, {"\\xC5", -1.3, 0.8, 1.1}, {"\\xA8", -1.8, 1.3, 1.2}};

struct Page {
  std::vector<Boite> silences, notes;  // notes: heads and stems
};

Page LitPage(const std::string& xml) {
  Page p;
  const auto ops = PremierePage(xml);
  const auto lignes = LignesEnregistrees(ops);
  const double il = Interligne(lignes);
  EXPECT_GT(il, 2.0);
  for (const TexteEnregistre& t : TextesEnregistres(ops)) {
    if (t.texte == "\\xCF" || t.texte == "\\xFA")
      p.notes.push_back({double(t.h), t.v - 0.5 * il, t.h + 1.15 * il, t.v + 0.5 * il, "head"});
    for (const EncreSilence& e : kSilences)
      if (t.texte == e.glyphe)
        p.silences.push_back(
            {double(t.h), t.v - e.haut * il, t.h + e.largeur * il, t.v - e.bas * il, "rest " + t.texte});
  }
  // Stems: vertical lines longer than two spaces.
  for (const auto& l : lignes)
    if (l[0] == l[2] && std::abs(l[3] - l[1]) > 2.0 * il)
      p.notes.push_back({l[0] - 0.5, double(std::min(l[1], l[3])), l[0] + 0.5, double(std::max(l[1], l[3])), "stem"});
  return p;
}

}  // namespace

// A bar of two voices on one staff: each rest of one voice stands clear of
// the other voice's heads and stems (voice 1 above, voice 2 below), whether
// the chords are the first voice's and the rests the second's or the
// reverse, whether a chord's stem goes the other voice's way, and a rest
// whose place the file states moves only when it would sit on a note.
TEST(MarquesLisibles, ARestOfOneVoiceStandsClearOfTheOtherVoicesNotes) {
  const struct {
    const char* nom;
    std::vector<std::string> mesures;
    size_t silences;
  } cas[] = {
      {"chords over rests",
       {Accord("C5 E5 G5", 4, "half", 1) + Accord("A4 C5 F5", 4, "half", 1) + kRetour + Silence(2, "quarter", 2) +
            Note("E", 4, 2, "quarter", 2, false) + Silence(1, "eighth", 2) + Note("F", 4, 1, "eighth", 2, false) +
            Silence(2, "quarter", 2),
        Accord("E4 G4 C5", 2, "quarter", 1) + Accord("D4 F4 B4", 2, "quarter", 1) + Accord("C4 E4 A4", 4, "half", 1) +
            kRetour + Silence(4, "half", 2) + Silence(2, "quarter", 2) + Silence(2, "quarter", 2),
        Accord("F4 A4 D5", 1, "eighth", 1) + Accord("G4 B4 E5", 1, "eighth", 1) + Accord("A4 C5 F5", 1, "eighth", 1) +
            Accord("B4 D5 G5", 1, "eighth", 1) + Accord("C5 E5 A5", 4, "half", 1) + kRetour + Silence(2, "quarter", 2) +
            Silence(1, "eighth", 2) + Silence(1, "eighth", 2) + Silence(2, "quarter", 2, "E4") +
            Silence(2, "quarter", 2, "B4"),
        Accord("G4 B4 D5", 2, "quarter", 1, "up") + Accord("G4 B4 D5", 2, "quarter", 1, "down") +
            Accord("A4 C5", 4, "half", 1) + kRetour + Silence(2, "quarter", 2) + Silence(2, "quarter", 2) +
            Silence(4, "half", 2)},
       14},
      {"rests over chords",
       {Silence(2, "quarter", 1) + Note("C", 5, 2, "quarter", 1, false) + Silence(4, "half", 1) + kRetour +
            Accord("E4 G4 B4", 4, "half", 2) + Accord("D4 F4 B4", 4, "half", 2),
        Silence(4, "half", 1) + Silence(2, "quarter", 1) + Silence(1, "eighth", 1) + Silence(1, "eighth", 1) + kRetour +
            Accord("G4 B4 D5 F5", 2, "quarter", 2) + Accord("A4 C5 E5", 2, "quarter", 2) +
            Accord("A4 D5 F5", 4, "half", 2),
        Silence(2, "quarter", 1) + Silence(2, "quarter", 1, "B4") + Silence(4, "half", 1) + kRetour +
            Accord("C5 E5", 1, "eighth", 2) + Accord("D5 F5", 1, "eighth", 2) + Accord("E5 G5", 1, "eighth", 2) +
            Accord("F5 A5", 1, "eighth", 2) + Accord("E4 A4", 2, "quarter", 2, "up") + Accord("E4 A4", 2, "quarter", 2),
        Silence(8, "whole", 1) + kRetour + Accord("C5 E5 G5", 4, "half", 2) + Accord("B4 D5 G5", 4, "half", 2)},
       10},
  };
  for (const auto& c : cas) {
    const Page p = LitPage(Partie(Mesures(c.mesures), kAttributs4_4));
    EXPECT_EQ(p.silences.size(), c.silences) << c.nom;
    for (const Boite& r : p.silences)
      for (const Boite& n : p.notes)
        EXPECT_FALSE(Chevauchent(r, n)) << c.nom << ": " << r.quoi << " at (" << r.gauche << ", " << r.haut << ") on a "
                                        << n.quoi << " at (" << n.gauche << ", " << n.haut << ")";
  }
}

namespace {

// The texts of a page with the size each is written at.
struct TexteTaille {
  TexteEnregistre t;
  int taille;
};
std::vector<TexteTaille> TextesTailles(const std::vector<std::string>& ops) {
  std::vector<TexteTaille> out;
  const std::vector<TexteEnregistre> textes = TextesEnregistres(ops);
  int taille = 0;
  size_t k = 0;
  for (const std::string& op : ops) {
    int a = 0, b = 0;
    if (std::sscanf(op.c_str(), "TxSize %d", &a) == 1) taille = a;
    else if ((std::sscanf(op.c_str(), "LongText (%d,%d)", &a, &b) == 2 ||
              std::sscanf(op.c_str(), "DHDVText %d %d", &a, &b) == 2 || std::sscanf(op.c_str(), "DHText %d", &a) == 1 ||
              std::sscanf(op.c_str(), "DVText %d", &a) == 1) &&
             k < textes.size())
      out.push_back({textes[k++], taille});
  }
  return out;
}

// The width of a word in the lyrics' serif font, in ems: the advances of
// its letters (those of the syllables below).
double LargeurTimes(const std::string& mot) {
  double l = 0;
  for (char c : mot) {
    switch (c) {
      case 'G':
      case 'D': l += 0.722; break;
      case 'L': l += 0.611; break;
      case 'l':
      case 'i': l += 0.278; break;
      case 'r': l += 0.333; break;
      case 's': l += 0.389; break;
      case 'a':
      case 'c':
      case 'e': l += 0.444; break;
      default: l += 0.5; break;
    }
  }
  return l;
}

std::string NoteChantee(const std::string& step, int octave, int duration, const std::string& type,
                        const std::string& syllabe, const std::string& syllabic) {
  return "<note><pitch><step>" + step + "</step><octave>" + std::to_string(octave) + "</octave></pitch><duration>" +
         std::to_string(duration) + "</duration><type>" + type + "</type><lyric number=\"1\"><syllabic>" + syllabic +
         "</syllabic><text>" + syllabe + "</text></lyric></note>";
}

std::string Nuance(const std::string& nom) {
  return "<direction placement=\"below\"><direction-type><dynamics><" + nom +
         "/></dynamics></direction-type></direction>";
}

}  // namespace

// Dynamics under a staff that carries lyrics stand between the staff and the
// verse, the syllables moved down to make room: no dynamic touches a
// syllable, and each stands over the syllables' line. Notes low under the
// staff (C4 on its ledger line) take both further down, in that order.
TEST(MarquesLisibles, DynamicsStandBetweenTheStaffAndItsLyrics) {
  const std::string mesures = Mesures(
      {Nuance("p") + NoteChantee("G", 4, 1, "quarter", "Glo", "begin") +
           NoteChantee("A", 4, 1, "quarter", "ri", "middle") + NoteChantee("B", 4, 1, "quarter", "a", "end") +
           NoteChantee("C", 5, 1, "quarter", "in", "single"),
       Nuance("f") + NoteChantee("D", 5, 2, "half", "ex", "begin") + Nuance("mp") +
           NoteChantee("C", 5, 1, "quarter", "cel", "middle") + NoteChantee("B", 4, 1, "quarter", "sis", "end"),
       Nuance("pp") + NoteChantee("E", 4, 1, "quarter", "De", "begin") + NoteChantee("D", 4, 1, "quarter", "o", "end") +
           Nuance("sfz") + NoteChantee("C", 4, 2, "half", "Lord", "single")});
  const auto ops = PremierePage(Partie(
      mesures,
      "<divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line>"
      "</clef>"));
  const double il = Interligne(LignesEnregistrees(ops));
  ASSERT_GT(il, 2.0);
  const std::vector<std::string> syllabes = {"Glo", "ri", "a", "in", "ex", "cel", "sis", "De", "o", "Lord"};
  // Dynamic letters as the music font draws them: "pp" is one glyph, "mp"
  // too, "sfz" two; each rises up to two spaces over its baseline and its
  // descender hangs some two thirds of a space under it.
  const std::vector<std::string> lettres = {"p", "f", "P", "\\xB9", "S", "z"};
  std::vector<Boite> nuances, mots;
  for (const TexteTaille& x : TextesTailles(ops)) {
    const TexteEnregistre& t = x.t;
    if (std::find(syllabes.begin(), syllabes.end(), t.texte) != syllabes.end())
      mots.push_back(
          {double(t.h), t.v - 0.75 * x.taille, t.h + LargeurTimes(t.texte) * x.taille, t.v + 0.25 * x.taille, t.texte});
    else if (std::find(lettres.begin(), lettres.end(), t.texte) != lettres.end())
      nuances.push_back({double(t.h), t.v - 2.0 * il, t.h + 1.3 * il, t.v + 0.7 * il, t.texte});
  }
  ASSERT_EQ(mots.size(), syllabes.size());
  ASSERT_EQ(nuances.size(), 6u);
  // Each syllable centred under its note, within a head's width; a hyphen
  // (a short line at the syllables' height) between the syllables of a word.
  std::vector<double> tetes;
  for (const TexteEnregistre& t : TextesEnregistres(ops))
    if (t.texte == "\\xCF" || t.texte == "\\xFA") tetes.push_back(t.h + 0.6 * il);
  ASSERT_EQ(tetes.size(), mots.size());
  std::sort(tetes.begin(), tetes.end());
  std::sort(mots.begin(), mots.end(), [](const Boite& a, const Boite& b) { return a.gauche < b.gauche; });
  const auto lignes = LignesEnregistrees(ops);
  for (size_t i = 0; i < mots.size(); i++) {
    EXPECT_NEAR((mots[i].gauche + mots[i].droite) / 2, tetes[i], 1.2 * il) << mots[i].quoi;
    // "Glo-ri-a", "ex-cel-sis", "De-o": a hyphen after their first syllables.
    const bool coupe = i == 0 || i == 1 || i == 4 || i == 5 || i == 7;
    bool trait = false;
    for (const auto& l : lignes)
      trait = trait || (l[1] == l[3] && std::abs(l[2] - l[0]) < 1.5 * il && std::min(l[0], l[2]) > mots[i].gauche &&
                        i + 1 < mots.size() && std::max(l[0], l[2]) < mots[i + 1].gauche + 1 && l[1] > mots[i].haut &&
                        l[1] < mots[i].bas);
    EXPECT_EQ(trait, coupe) << mots[i].quoi << (coupe ? ": no hyphen after it" : ": a hyphen after it");
  }
  double hautParoles = 1e30;
  for (const Boite& m : mots) hautParoles = std::min(hautParoles, m.haut);
  for (const Boite& d : nuances) {
    EXPECT_LT(d.bas, hautParoles) << d.quoi << " under the lyrics' line";
    for (const Boite& m : mots) EXPECT_FALSE(Chevauchent(d, m)) << d.quoi << " on " << m.quoi;
  }
}

namespace {

// A chord's note with an arpeggio sign, its alteration and the accidental it
// shows ("" when the key gives it).
std::string NoteArpegee(const std::string& step, int alter, int octave, bool accord, const std::string& queue,
                        const std::string& accidental) {
  return std::string("<note>") + (accord ? "<chord/>" : "") + "<pitch><step>" + step + "</step>" +
         (alter ? "<alter>" + std::to_string(alter) + "</alter>" : "") + "<octave>" + std::to_string(octave) +
         "</octave></pitch><duration>2</duration><voice>1</voice><type>quarter</type>" +
         (accidental.empty() ? "" : "<accidental>" + accidental + "</accidental>") + "<stem>" + queue +
         "</stem><notations><arpeggiate/></notations></note>";
}

}  // namespace

// An arpeggio in a flat key, whether its chord shows an accidental or the
// key gives the flat, on a chord with a ledger line, stem up or down: the
// wavy line runs from over the top head to under the lowest one, and stands
// left of the heads, their ledger lines and accidentals, touching none.
TEST(MarquesLisibles, AnArpeggioSpansItsChordLeftOfItsHeadsAndAccidentals) {
  struct Cas {
    const char* nom;
    const char* cle;
    std::string accord;
    double espaces;  // from the lowest head to the top one
  };
  const Cas cas[] = {
      {"B flat from the key", "<sign>G</sign><line>2</line>",
       NoteArpegee("B", -1, 3, false, "up", "") + NoteArpegee("D", 0, 4, true, "up", "") +
           NoteArpegee("G", 0, 4, true, "up", ""),
       2.5},
      {"B natural shown", "<sign>G</sign><line>2</line>",
       NoteArpegee("B", 0, 3, false, "up", "natural") + NoteArpegee("D", 0, 4, true, "up", "") +
           NoteArpegee("G", 0, 4, true, "up", ""),
       2.5},
      {"bass chord, stem down", "<sign>F</sign><line>4</line>",
       NoteArpegee("G", 0, 2, false, "down", "") + NoteArpegee("D", 0, 3, true, "down", "") +
           NoteArpegee("A", 0, 3, true, "down", ""),
       4.0},
      {"bass chord, E flat shown", "<sign>F</sign><line>4</line>",
       NoteArpegee("G", 0, 2, false, "down", "") + NoteArpegee("E", -1, 3, true, "down", "flat") +
           NoteArpegee("A", 0, 3, true, "down", ""),
       4.0},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    const auto ops = PremierePage(Partie(
        Mesures({c.accord}), std::string("<divisions>2</divisions><key><fifths>-1</fifths></key><time><beats>1</beats>"
                                         "<beat-type>4</beat-type></time><clef>") +
                                 c.cle + "</clef>"));
    const auto lignes = LignesEnregistrees(ops);
    std::vector<TexteEnregistre> tetes, arpege, alterations;
    for (const TexteEnregistre& t : TextesEnregistres(ops)) {
      if (t.texte == "\\xCF") tetes.push_back(t);
      else if (t.texte == "g") arpege.push_back(t);
      else if (t.texte == "b" || t.texte == "n") alterations.push_back(t);
    }
    ASSERT_EQ(tetes.size(), 3u);
    ASSERT_FALSE(arpege.empty());
    double gauche = 1e30, haut = 1e30, bas = -1e30;
    for (const auto& t : tetes)
      gauche = std::min(gauche, double(t.h)), haut = std::min(haut, double(t.v)), bas = std::max(bas, double(t.v));
    // The staff's space, from the chord's known span.
    const double il = (bas - haut) / c.espaces;
    ASSERT_GT(il, 2.0);
    // The key signature's flat stands far left of the chord.
    for (const auto& t : alterations)
      if (t.h > gauche - 3.0 * il) gauche = std::min(gauche, double(t.h));
    // Ledger lines: short horizontal lines by the heads.
    for (const auto& l : lignes)
      if (l[1] == l[3] && std::abs(l[2] - l[0]) < 3.0 * il && std::max(l[0], l[2]) > gauche)
        gauche = std::min(gauche, double(std::min(l[0], l[2])));
    // Each piece of the wavy line is some two thirds of a space wide and
    // rises a space over its baseline.
    double droite = -1e30, debut = 1e30, fin = -1e30;
    for (const auto& t : arpege)
      droite = std::max(droite, t.h + 0.6 * il), debut = std::min(debut, t.v - 1.0 * il),
      fin = std::max(fin, double(t.v));
    EXPECT_LT(droite, gauche) << "arpeggio reaches x " << droite << ", the chord starts at " << gauche;
    EXPECT_LE(debut, haut - 0.2 * il) << "arpeggio starts under the top head";
    EXPECT_GE(fin, bas + 0.4 * il) << "arpeggio ends over the lowest head";
  }
}
