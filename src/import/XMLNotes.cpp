#include "import/XMLNotes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <vector>

#include "import/AccrochesAuto.h"
#include "import/XMLDirections.h"
#include "import/XMLGraces.h"
#include "import/XMLLyrics.h"
#include "import/XMLMusicFrame.h"
#include "import/XMLNotations.h"
#include "import/XMLPagination.h"
#include "import/XMLPileNotes.h"
#include "import/XMLPortees.h"
#include "model/Alterations.h"
#include "model/CvtTemps.h"
#include "model/Document.h"
#include "model/PartGroups.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/QRVPOBJ.h"
#include "model/QrvLiaison.h"
#include "model/Signe.h"
#include "model/TabEltMesure.h"
#include "model/Tonalite.h"
#include "notation/FormesCorps.h"
#include "notation/ValeursNotes.h"
#include "platform/EtatFil.h"
#include "system/BudgetRequete.h"
#include "system/Reporters.h"
#include "system/Strings.h"

namespace {

constexpr int32_t kNoire = 40320;
constexpr int32_t kMaxPlaces = 16;  // staff bits of the slash mask

// Head shapes of the "notehead" texts.
constexpr uint8_t kTeteBarre = 6;

struct TacheParole {
  Portee** staff;
  int32_t temps;
  XMLElt* lyric;
};

// A part group being read, with the number that will close it.
struct GroupeOuvert {
  int16_t index;
  int32_t numero;
  bool barresTues;  // the group says nothing of its bar lines
};

// A tremolo between two notes whose first note is read.
struct TremoloOuvert {
  uint32_t partie;
  int32_t voix;
  Portee** staff;
  int32_t temps;
  int8_t kind;
  int16_t traits;
};

struct Passe {
  Partition** score;
  Handle records;
  uint32_t partie = 0;
  std::vector<TacheParole> paroles;
  std::vector<GroupeOuvert> groupes;
  std::vector<uint32_t> sansBeams;  // parts without a beam element
  std::vector<TremoloOuvert> tremolos;
};

// State of one part from measure to measure.
struct EtatPartie {
  bool paroles = false;
  uint16_t barres = 0;  // slash mask, bit n for staff n + 1
  uint16_t tiges = 0;   // slashed staves whose slashes keep the notes' rhythm and stems
  bool repetition = false;
  bool tuplet = false;         // inside a tuplet span
  uint16_t affichageSpan = 0;  // display bits of the innermost open span
  uint16_t affichageNote = 0;  // display bits of the last tuplet member (for its chord)
  // The open spans, outermost first: each with its number, display bits,
  // the ratio of its notes' values (actual:normal, nested ones included)
  // and the ratio it shows.
  struct Span {
    int32_t numero;
    uint16_t affichage;
    int32_t actual, normal;
    uint8_t montre;
  };
  std::vector<Span> spans;
  uint8_t externeNote = 0, externeAffichageNote = 0, afficheNote = 0;  // the last member's nesting (for its chord)
  uint8_t placeNote = 0;  // where the last member stands in its tuplet (for its chord)
  // Lyrics mode: per staff number minus 1, one bit per voice index whose
  // notes keep a staff of their own (merged on the same lines).
  uint32_t voixPropres[kXMLMaxPorteesOuVoix] = {};
  // The last chord found with as many members as one may have: its staff,
  // tick and the staff's note count then. Notes sent there are dropped
  // unread while that count holds (a bar of thousands of notes past its
  // time stacks them all on its last tick).
  Portee** completPortee = nullptr;
  int32_t completTemps = 0;
  int32_t completNotes = -1;
  // The bar being read: bit n when staff n + 1 prints more than one voice
  // in it (its articulations then stand on the stem side, by voice).
  uint32_t plusieursVoix = 0;
  // The staff record of the last chord's first note, with its staff number
  // and voice: its members played by other instruments of the part (a drum
  // kit's snare with the hi-hat) join it, to share its stem.
  // Per staff number minus 1: the display position (7 x octave + step) an
  // unpitched note writes most on that staff, -1 when none.
  int32_t positionCourante[kMaxPlaces];
  Portee** accordPortee = nullptr;
  XMLElt* accordNote = nullptr;
  uint32_t accordPlace = 0;
  int32_t accordVoix = -1;
};

const char* Texte(XMLElt* e, const char* child) { return XMLGetText(XMLGetChild(e, child, 0)); }

int32_t Borne(int64_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : int32_t(v); }

bool Connu(float v) { return v < 1e20f && v > -1e20f; }

// The letter of a step text, the blanks around it left out (a hand-edited
// file writes " D "); 0 when the text is no single letter A to G.
char LettrePas(const char* step) {
  if (!step) return 0;
  const auto blanc = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (blanc(*step)) step++;
  const char l = *step;
  if (l < 'A' || l > 'G') return 0;
  for (step++; blanc(*step); step++) {
  }
  return *step ? 0 : l;
}

// MusicXML step letters: C 0, D 2, E 4, F 5, G 7, A 9, B 11; -1 for others.
int32_t PasChromatique(const char* step) {
  static const int8_t kPas[7] = {9, 11, 0, 2, 4, 5, 7};  // A..G
  const char l = LettrePas(step);
  return l ? kPas[l - 'A'] : -1;
}

// Diatonic steps from C: A 5, B 6, C 0, D 1, E 2, F 3, G 4; -1 for others.
int32_t PasDiatonique(const char* step) {
  static const int8_t kPas[7] = {5, 6, 0, 1, 2, 3, 4};
  const char l = LettrePas(step);
  return l ? kPas[l - 'A'] : -1;
}

constexpr int8_t kDegre[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};

namespace {

// What this unit keeps from one call to the next, on each thread.
struct EtatUnite {
  int32_t dernierR = -1;
  int32_t dernierS = -1;
  int32_t dernierBr = 1;
  int32_t dernierBs = 1;
};

EtatUnite& etatUnite() { return BlocFil<EtatUnite>(); }

}  // namespace

// The tuplet word of a "hatuplet" value (actual x 100 + normal): both
// numbers brought below 16 by their common factors; a ratio that still does
// not fit takes the nearest one that does (its number is hidden by the
// caller: see RatioTupletExact).
uint16_t MotTuplet(int32_t value, uint16_t word) {
  auto& etatU = etatUnite();
  if (value <= 0) return word;
  int32_t r = value / 100, s = value % 100;
  if (r >= 16 || s >= 16) {
    while (r > 0 && s > 0 && r % 2 == 0 && s % 2 == 0) r /= 2, s /= 2;
    while (r > 0 && s > 0 && r % 3 == 0 && s % 3 == 0) r /= 3, s /= 3;
    if (r > 0 && s > 0) {
      const int32_t g = std::gcd(r, s);
      r /= g, s /= g;
    }
  }
  if (r >= 16 || s >= 16) {
    // Halving alone makes 17:3 an 8:1 whose notes fit no value: the nearest
    // ratio keeps each note one head of its written value. The notes of a
    // group ask for the same ratio in a row: the last answer is kept.
    auto& dernierR = etatU.dernierR;
    auto& dernierS = etatU.dernierS;
    auto& dernierBr = etatU.dernierBr;
    auto& dernierBs = etatU.dernierBs;
    if (r == dernierR && s == dernierS) return uint16_t((word & 0xFF00) | (dernierBr & 0xF) | ((dernierBs & 0xF) << 4));
    dernierR = r;
    dernierS = s;
    double meilleur = 1e300;
    int32_t br = 1, bs = 1;
    const double cible = s > 0 && r > 0 ? double(s) / double(r) : 1.0;
    for (int32_t a = 1; a < 16; a++)
      for (int32_t b = 1; b < 16; b++) {
        const double e = std::fabs(double(b) / double(a) / cible - 1.0);
        if (e < meilleur) meilleur = e, br = a, bs = b;
      }
    r = dernierBr = br, s = dernierBs = bs;
  }
  return uint16_t((word & 0xFF00) | (r & 0xF) | ((s & 0xF) << 4));
}

// False for a "hatuplet" value whose ratio had to be approximated.
bool RatioTupletExact(int32_t value) {
  if (value <= 0) return true;
  const int32_t r = value / 100, s = value % 100;
  const uint16_t mot = MotTuplet(value, 0);
  return int64_t(mot & 0xF) * s == int64_t((mot >> 4) & 0xF) * r;
}

Signe* NoteA(Portee** staff, int32_t index) {
  int32_t n = 0;
  Signe* s = GetSignesPortee(staff, &n);
  return s && index >= 0 && index < n ? s + index : nullptr;
}

// A ratio in nibbles (n low, m high), or 0 when either number is 0 or does
// not fit.
uint8_t Nibbles(int32_t n, int32_t m) { return n > 0 && m > 0 && n < 16 && m < 16 ? uint8_t(n | (m << 4)) : 0; }

// A ratio past what nibbles hold, in bytes (n low, m high) for the number
// shown as written; 0 when nibbles hold it or a byte does not.
uint16_t NombresLarges(int32_t n, int32_t m) {
  return n > 0 && m > 0 && n < 256 && m < 256 && (n >= 16 || m >= 16) ? uint16_t(n | (m << 8)) : 0;
}

// The tuplet elements of a note: its starts (number, display, the ratio a
// tuplet-actual and tuplet-normal state) and its stops (numbers).
struct ElementsTuplet {
  struct Debut {
    int32_t numero;
    uint16_t affichage;
    int32_t actual, normal;  // 0 when not stated
  };
  std::vector<Debut> debuts;
  std::vector<int32_t> fins;
};

ElementsTuplet LitElementsTuplet(XMLElt* note) {
  ElementsTuplet r;
  for (int32_t k = 0; note && k < note->nbChildren; k++) {
    XMLElt* n = note->children[k];
    if (!XMLNameIs(n->name, "notations")) continue;
    for (int32_t i = 0; i < n->nbChildren; i++) {
      XMLElt* t = n->children[i];
      if (!XMLNameIs(t->name, "tuplet")) continue;
      const char* type = XMLGetAttributeValue(t, "type");
      const int32_t numero = XMLGetAttributeLong(t, "number");
      const int32_t num = numero == kXMLAbsentLong ? 1 : numero;
      if (type && !std::strcmp(type, "start")) {
        const int32_t a = XMLGetTextLong(XMLGetChild(XMLGetChild(t, "tuplet-actual", 0), "tuplet-number", 0));
        const int32_t b = XMLGetTextLong(XMLGetChild(XMLGetChild(t, "tuplet-normal", 0), "tuplet-number", 0));
        r.debuts.push_back({num, AffichageTuplet(t), a == kXMLAbsentLong ? 0 : a, b == kXMLAbsentLong ? 0 : b});
      } else if (type && !std::strcmp(type, "stop")) {
        r.fins.push_back(num);
      }
    }
  }
  return r;
}

// The tremolo element of a note that starts or ends a tremolo between two
// notes, or null.
XMLElt* TremoloEntreDeuxNotes(XMLElt* note) {
  for (int32_t k = 0; k < note->nbChildren; k++) {
    XMLElt* n = note->children[k];
    if (!XMLNameIs(n->name, "notations")) continue;
    for (int32_t j = 0; j < n->nbChildren; j++) {
      XMLElt* o = n->children[j];
      if (!XMLNameIs(o->name, "ornaments")) continue;
      XMLElt* t = XMLGetChild(o, "tremolo", 0);
      if (t && XMLEstTremoloDeuxNotes(t)) return t;
    }
  }
  return nullptr;
}

// A plain value (a longa to a 2048th, in ticks), or 0.
int64_t ValeurSimple(int64_t v) {
  for (int64_t u = 645120; u >= 315; u /= 2)
    if (u == v) return v;
  return 0;
}

// Notes of a tuplet ratio that the file leaves outside every tuplet element
// (it writes their time-modification alone) show their number all the same
// once they make a whole group: their written values add up to the ratio's
// actual number of one plain value, no shorter than their shortest note
// (three eighths of a triplet, six sixteenths of a sextuplet, not the first
// three). A group that is one beam from end to end shows the number alone,
// else a bracket too. Each member (chord notes with their first) gets the
// display its group shows in "hanuplet", with kNupletSuite on all but the
// last, whose notes are joined to the next as a span's are. A group stays
// within its bar and its voice; a ratio that changes, a note of none, a
// tuplet element or a grace note ends it, and an unfinished group shows
// nothing, as before. The two notes of a tremolo between them share one
// value's time by a ratio (2:1) that is no tuplet: they show no number. A
// note that writes no type takes its written value from its duration and
// ratio when that is a plain value.
constexpr int32_t kNupletSuite = 0x1000;
constexpr int32_t kNupletPremier = 0x2000;

void MarqueNupletsImplicites(XMLElt* measure) {
  struct Groupe {
    int32_t voix = 0;            // staff number x 1000 + voice number
    int32_t rapport = 0;         // "hatuplet"
    int64_t ecrit = 0;           // written values without the ratio
    int64_t plusCourt = 0;       // shortest value, dots left out
    int32_t profondeur = 0;      // tuplet elements open in the voice
    int32_t affichageFin = -1;   // a group just made whole: its display, for its last note's chord
    std::vector<XMLElt*> notes;  // chord notes with their first
    std::vector<XMLElt*> premieres;
  };
  // Most bars hold no note of a ratio: nothing to group, and no note's
  // children to read.
  bool rapports = false;
  for (int32_t k = 0; k < measure->nbChildren && !rapports; k++) {
    const int32_t r = XMLGetAttributeLong(measure->children[k], "hatuplet");
    rapports = r != kXMLAbsentLong && r / 100 >= 2 && r / 100 != r % 100;
  }
  if (!rapports) return;
  std::vector<Groupe> groupes;
  Groupe* voix = nullptr;  // the voice of the note before (its chord notes follow it)
  const auto beam = [](XMLElt* note) -> const char* {
    if (XMLGetChild(note, "rest", 0)) return nullptr;
    for (int32_t k = 0; k < note->nbChildren; k++) {
      const XMLElt* b = note->children[k];
      if (!XMLNameIs(b->name, "beam")) continue;
      const int32_t numero = XMLGetAttributeLong(b, "number");
      if (numero == kXMLAbsentLong || numero == 1) return XMLGetText(b);
    }
    return nullptr;
  };
  const auto est = [](const char* texte, const char* valeur) { return texte && !std::strcmp(texte, valeur); };
  for (int32_t k = 0; k < measure->nbChildren; k++) {
    XMLElt* note = measure->children[k];
    if (!XMLNameIs(note->name, "note") || XMLGetChild(note, "grace", 0)) continue;
    if (XMLGetChild(note, "chord", 0)) {
      if (!voix) continue;
      if (!voix->notes.empty()) voix->notes.push_back(note);
      else if (voix->affichageFin >= 0) XMLAddUserAttrLong(note, "hanuplet", voix->affichageFin);
      continue;
    }
    const int32_t cle = std::max(XMLLitNumeroPorteeOuVoix(Texte(note, "staff")), 0) * 1000 +
                        std::max(XMLLitNumeroPorteeOuVoix(Texte(note, "voice")), 0);
    voix = nullptr;
    for (Groupe& g : groupes)
      if (g.voix == cle) voix = &g;
    if (!voix) {
      // Voices are few; room is kept so that no group moves under a pointer.
      if (groupes.size() >= 64) continue;
      if (groupes.empty()) groupes.reserve(64);
      groupes.emplace_back();
      voix = &groupes.back();
      voix->voix = cle;
    }
    Groupe& g = *voix;
    g.affichageFin = -1;
    const auto ferme = [&g] {
      g.notes.clear();
      g.premieres.clear();
      g.ecrit = 0;
      g.plusCourt = 0;
    };
    const ElementsTuplet e = LitElementsTuplet(note);
    const int32_t rapport = XMLGetAttributeLong(note, "hatuplet");
    const int32_t actual = rapport > 0 && rapport != kXMLAbsentLong ? rapport / 100 : 0;
    int64_t valeur = XMLGetChild(note, "type", 0) ? XMLNoteNameToDuration(Texte(note, "type")) : 0;
    if (valeur == 0 && actual >= 2 && rapport % 100 > 0 && !XMLGetChild(note, "dot", 0)) {
      const int32_t duree = XMLGetAttributeLong(note, "hadur");
      const int64_t ecrite = duree > 0 && duree != kXMLAbsentLong ? int64_t(duree) * actual : 0;
      if (ecrite % (rapport % 100) == 0) valeur = ValeurSimple(ecrite / (rapport % 100));
    }
    if (!e.debuts.empty() || !e.fins.empty() || g.profondeur > 0 || actual < 2 || actual == rapport % 100 ||
        valeur <= 0 || TremoloEntreDeuxNotes(note)) {
      ferme();
      g.profondeur = std::clamp<int32_t>(g.profondeur + int32_t(e.debuts.size()) - int32_t(e.fins.size()), 0, 8);
      continue;
    }
    if (rapport != g.rapport) ferme();
    g.rapport = rapport;
    int64_t ecrit = valeur, point = valeur;
    for (int32_t i = 0; i < note->nbChildren; i++)
      if (XMLNameIs(note->children[i]->name, "dot")) ecrit += point /= 2;
    g.notes.push_back(note);
    g.premieres.push_back(note);
    g.ecrit += ecrit;
    g.plusCourt = g.plusCourt == 0 ? valeur : std::min(g.plusCourt, valeur);
    if (g.ecrit % actual != 0) continue;
    const int64_t unite = g.ecrit / actual;
    if (ValeurSimple(unite) == 0 || unite < g.plusCourt) continue;
    bool unBeam = g.premieres.size() >= 2;
    for (size_t i = 0; i < g.premieres.size() && unBeam; i++) {
      const char* b = beam(g.premieres[i]);
      unBeam = est(b, i == 0 ? "begin" : i + 1 == g.premieres.size() ? "end" : "continue");
    }
    const int32_t affichage = unBeam ? 0 : 0x200;
    for (XMLElt* n : g.notes)
      XMLAddUserAttrLong(n, "hanuplet",
                         affichage | (n == note ? 0 : kNupletSuite) | (n == g.premieres.front() ? kNupletPremier : 0));
    ferme();
    g.affichageFin = affichage;
  }
}

// A note or rest and its tuplet elements (kXMLTuplet bits t): a starting
// element gives the span its display; the members of the span take it (chord
// notes that of their chord); a member of a tuplet ratio outside every span
// shows neither number nor bracket, as the file asks for none. The span's
// notes but its last are joined to the next. A ratio stored approximately
// (not `exact`) shows the numbers written beside the word when they fit a
// byte, and hides its number otherwise, which would be false. Spans nest: a member
// of a span inside another keeps the enclosing span's ratio and display and
// the ratio its own span shows (the one stated, else its notes' ratio over
// the enclosing one's), for the drawing to show both levels.
void SpanTuplet(Signe* s, XMLElt* note, int t, bool accord, bool exact, int32_t valeur, EtatPartie* etat) {
  const ElementsTuplet e = LitElementsTuplet(note);
  const bool dansSpan = etat->tuplet;
  const int32_t actual = valeur > 0 ? valeur / 100 : 0, normal = valeur > 0 ? valeur % 100 : 0;
  for (const ElementsTuplet::Debut& d : e.debuts) {
    // A span started again under its own number restarts (an unclosed one).
    for (size_t k = 0; k < etat->spans.size(); k++)
      if (etat->spans[k].numero == d.numero) {
        etat->spans.resize(k);
        break;
      }
    int32_t pa = 1, pn = 1;
    if (!etat->spans.empty()) pa = etat->spans.back().actual, pn = etat->spans.back().normal;
    uint8_t montre = Nibbles(d.actual, d.normal);
    if (!montre && actual > 0 && normal > 0 && pa > 0 && pn > 0 && actual % pa == 0 && normal % pn == 0)
      montre = Nibbles(actual / pa, normal / pn);
    if (etat->spans.size() < 8)
      etat->spans.push_back({d.numero, d.affichage, actual > 0 ? actual : pa, normal > 0 ? normal : pn, montre});
  }
  uint16_t affichage;
  const int32_t implicite =
      etat->tuplet || (t & (kXMLTupletDebut | kXMLTupletFin)) ? kXMLAbsentLong : XMLGetAttributeLong(note, "hanuplet");
  if (t & kXMLTupletDebut) affichage = etat->affichageSpan = s ? uint16_t(s->motTuplet & kXMLAffichageTuplet) : 0;
  else if (accord) affichage = etat->affichageNote;
  else if (etat->tuplet || (t & kXMLTupletFin)) affichage = etat->affichageSpan;
  else if (implicite != kXMLAbsentLong) affichage = uint16_t(implicite & kXMLAffichageTuplet);
  else affichage = 0x800;
  // Nested: the innermost span's display for the note's own tuplet.
  const bool imbrique = accord ? etat->externeNote != 0 : etat->spans.size() >= 2;
  uint8_t externe = 0, externeAffichage = 0, montre = 0;
  if (accord) {
    externe = etat->externeNote, externeAffichage = etat->externeAffichageNote, montre = etat->afficheNote;
  } else if (imbrique) {
    const EtatPartie::Span& dehors = etat->spans.front();
    const EtatPartie::Span& dedans = etat->spans.back();
    externe = Nibbles(dehors.actual, dehors.normal);
    externeAffichage = uint8_t((dehors.affichage >> 8) & 0xF);
    montre = dedans.montre;
    affichage = dedans.affichage;
  }
  for (int32_t numero : e.fins) {
    size_t k = etat->spans.size();
    while (k > 0 && etat->spans[k - 1].numero != numero) k--;
    if (k > 0) etat->spans.erase(etat->spans.begin() + int64_t(k - 1));
    else if (!etat->spans.empty()) etat->spans.pop_back();
  }
  if (!etat->spans.empty()) etat->affichageSpan = etat->spans.back().affichage;
  if (t & (kXMLTupletDebut | kXMLTupletFin)) etat->tuplet = !etat->spans.empty();
  if (!s) return;
  if (s->motTuplet & 0xF) {
    // A number past 15 (the 17 of 17:3) is kept beside the word, whose
    // nearest ratio gives the value, and shown as written.
    const uint16_t larges = imbrique ? 0 : NombresLarges(actual, normal);
    s->tupletNombres = larges;
    s->motTuplet = uint16_t((s->motTuplet & ~kXMLAffichageTuplet) | affichage |
                            (exact || larges || (imbrique && montre) ? 0 : 0x800));
    etat->affichageNote = affichage;
    if (imbrique && externe) {
      s->tupletExterne = externe;
      s->tupletExterneAffichage = externeAffichage;
      s->tupletAffiche = montre;
    }
    etat->externeNote = imbrique ? externe : 0;
    etat->externeAffichageNote = externeAffichage;
    etat->afficheNote = montre;
    // Where a tuplet of one level starts, for the drawing: two tuplets under
    // one beam stay apart, and one goes on where its beams break.
    uint8_t place = 0;
    if (accord) place = etat->placeNote;
    else if (!imbrique && (t & kXMLTupletDebut)) place = kTupletPlacePremiere;
    else if (!imbrique && (dansSpan || (t & kXMLTupletFin))) place = kTupletPlaceSuite;
    else if (implicite != kXMLAbsentLong)
      place = (implicite & kNupletPremier) ? kTupletPlacePremiere : kTupletPlaceSuite;
    s->tupletPlace = place;
    etat->placeNote = place;
  }
  if (etat->tuplet || (implicite != kXMLAbsentLong && (implicite & kNupletSuite))) s->flags |= kSigneAccroche;
}

// The last staff the staff registry made for a part, -1 when none.
int16_t DernierePorteePartie(uint32_t part) {
  int16_t dernier = -1;
  for (XMLPorteeReg* e = XMLGetFirstPorteeReg(); e; e = e->suivant)
    if (e->partie == part && e->staff && (*e->staff)->index > dernier) dernier = (*e->staff)->index;
  return dernier;
}

void OuvreGroupe(Passe* passe, XMLElt* g, int32_t numero) {
  XMLElt* symbol = XMLGetChild(g, "group-symbol", 0);
  if (!symbol) return;
  Portee** first = XMLGetPorteeFromId(passe->partie, 0, 0, -1);
  if (!first) return;
  first = CvtPorteeEnPorteeDebutFusion(first);
  if (!first) return;
  const char* s = XMLGetText(symbol);
  uint32_t kind = 5;
  if (s && !stricmp(s, "bracket")) kind = 1;
  else if (s && !stricmp(s, "brace")) kind = 0;
  else if (s && !stricmp(s, "line")) kind = 4;
  // A square bracket is the thin sub-bracket that pairs staves inside a
  // section (the violins of the strings).
  else if (s && !stricmp(s, "square")) kind = kPartGroupSousCrochet;
  // A group that says nothing of its bar lines has them run through its
  // staves, as an instrumental section is engraved (a group of sung staves
  // is parted at its close).
  const char* b = Texte(g, "group-barline");
  const uint32_t barres = !b || !stricmp(b, "yes") ? 1 : !stricmp(b, "mensurstrich") ? 2 : 0;
  const char* name = Texte(g, "group-name");
  const char* abbr = Texte(g, "group-abbreviation");
  const int16_t staff = (*first)->index;
  const float x = XMLGetAttributeFloat(symbol, "default-x");
  int16_t retrait;
  if (Connu(x)) {
    const float v = x * XMLGetCurMMParTenth() * -2.83464567f;
    retrait = int16_t(Borne(std::isfinite(v) ? int64_t(v) : 0, 0, 32767));
  } else {
    retrait = CalculeDeltaXDefaultPartGroup(passe->score, nullptr, staff, staff);
  }
  const int16_t index =
      NewPartGroup(passe->score, kind, barres, staff, staff, retrait, name ? name : "", abbr ? abbr : "");
  if (index >= 0) {
    PartGroup& nouveau = reinterpret_cast<PartGroup*>(*(*passe->score)->partGroups)[index];
    nouveau.styleNom = XMLStyleNomPortee(XMLGetChild(g, "group-name", 0));
    nouveau.styleAbrege = XMLStyleNomPortee(XMLGetChild(g, "group-abbreviation", 0));
    passe->groupes.push_back(GroupeOuvert{index, numero, b == nullptr});
  }
}

void FermeGroupe(Passe* passe, int32_t numero) {
  Partition** score = passe->score;
  Handle h = (*score)->partGroups;
  const int16_t nb = GetNbPartGroups(h);
  int16_t last = passe->partie > 0 ? DernierePorteePartie(passe->partie - 1) : -1;
  if (last < 0) last = int16_t((*score)->nbPortees - 1);
  for (size_t k = 0; k < passe->groupes.size();) {
    GroupeOuvert o = passe->groupes[k];
    if (o.numero != numero || o.index >= nb) {
      k++;
      continue;
    }
    passe->groupes.erase(passe->groupes.begin() + std::ptrdiff_t(k));
    PartGroup* groups = reinterpret_cast<PartGroup*>(*h);
    PartGroup& closed = groups[o.index];
    if (last >= closed.premierePortee) closed.dernierePortee = last;
    // Sung staves keep their bar lines apart: the words run between them.
    if (o.barresTues)
      for (int16_t k = closed.premierePortee; k <= closed.dernierePortee; k++)
        if (Portee** p = GetPorteeIndex(score, k); p && XMLPorteeAvecParoles(p)) closed.barresMesure = 0;
    // Braces inside the group stand clear of its sign; so do the signs of
    // groups opened within it below its first staff (a sub-bracket for two
    // of its staves), which were placed before its extent was known.
    const int32_t dehors = int32_t(closed.retrait) + 6;
    // A brace is wider than a bracket's line: what stands beside it stands farther.
    const int32_t horsAccolade = int32_t(closed.retrait) + (closed.type == 0 ? 12 : 6);
    for (int16_t i = 0; i < nb; i++) {
      PartGroup& g = groups[i];
      if (g.premierePortee < closed.premierePortee || g.premierePortee > closed.dernierePortee) continue;
      if (g.type == 0) g.retrait = int16_t(Borne(dehors, 0, 32767));
      else if (i > o.index && g.retrait < horsAccolade) g.retrait = int16_t(Borne(horsAccolade, 0, 32767));
    }
  }
}

// The score bar where a measure's record begins, and its start and length.
struct Mesure {
  int32_t record = -1;
  int16_t barre = 0;
  int32_t debut = 0;
  int32_t duree = 0;
};

Mesure LitMesure(Handle records, XMLElt* measure, int32_t ordinal) {
  Mesure m;
  const char* number = XMLGetAttributeValue(measure, "number");
  m.record = number ? XMLGetBarNumberingIndexFromIndexAndName(records, ordinal, number)
                    : (XMLNbNumerosMesure(records) > 0 ? 0 : -1);
  if (m.record < 0) return m;
  m.barre = int16_t(XMLGetChampNumeroMesure(records, m.record, kNumMesureIndex));
  m.debut = int32_t(XMLGetChampNumeroMesure(records, m.record, kNumMesureDebut));
  m.duree = int32_t(XMLGetChampNumeroMesure(records, m.record, kNumMesureLongueur));
  return m;
}

// The slash styles of an attributes element, in order; returns the staff bits
// they name.
uint16_t StylesBarres(XMLElt* attributes, EtatPartie* etat) {
  uint16_t touches = 0;
  for (int32_t k = 0; k < attributes->nbChildren; k++) {
    XMLElt* style = attributes->children[k];
    if (!XMLNameIs(style->name, "measure-style")) continue;
    XMLElt* slash = XMLGetChild(style, "slash", 0);
    if (!slash) continue;
    const int32_t number = XMLGetAttributeLong(style, "number");
    const uint16_t bits = number == kXMLAbsentLong              ? 32767
                          : number >= 1 && number <= kMaxPlaces ? uint16_t(1u << (number - 1))
                                                                : 0;
    const char* type = XMLGetAttributeValue(slash, "type");
    const char* tiges = XMLGetAttributeValue(slash, "use-stems");
    if (type && !std::strcmp(type, "start")) {
      etat->barres |= bits;
      if (tiges && !stricmp(tiges, "yes")) etat->tiges |= bits;
      else etat->tiges &= uint16_t(~bits);
    } else {
      etat->barres &= uint16_t(~bits);
      etat->tiges &= uint16_t(~bits);
    }
    touches |= bits;
  }
  return touches;
}

// The measure's styles in force at its start (slash styles written before
// its first note, bar repeats); returns the staff bits of the slash styles
// written after a note, which change the notation inside the bar.
uint16_t StylesMesure(XMLElt* measure, EtatPartie* etat) {
  uint16_t auMilieu = 0;
  bool note = false;
  for (int32_t i = 0; i < measure->nbChildren; i++) {
    XMLElt* attributes = measure->children[i];
    if (XMLNameIs(attributes->name, "note")) note = true;
    if (!XMLNameIs(attributes->name, "attributes")) continue;
    if (note) {
      EtatPartie essai = *etat;
      auMilieu |= StylesBarres(attributes, &essai);
    } else {
      StylesBarres(attributes, etat);
    }
    for (int32_t k = 0; k < attributes->nbChildren; k++) {
      XMLElt* style = attributes->children[k];
      if (!XMLNameIs(style->name, "measure-style")) continue;
      if (XMLElt* repeat = XMLGetChild(style, "measure-repeat", 0)) {
        const char* type = XMLGetAttributeValue(repeat, "type");
        if (type && !std::strcmp(type, "start")) etat->repetition = true;
        else if (type && !std::strcmp(type, "stop")) etat->repetition = false;
      }
    }
  }
  return auMilieu;
}

// The pitch of a slash: the staff's middle line in the bar.
int8_t HauteurBarre(Portee** staff, const Mesure& m) {
  const int32_t lignes = (*staff)->derniereLigneVisible - (*staff)->premiereLigneVisible;
  const int32_t h = CvtMesureEnNoteDeBase(staff, m.barre) + 7 * (lignes > 0 ? lignes : 4) / 4;
  return int8_t(Borne(h, 1, 127));
}

// A one-bar repeat sign over the measure, on the part's first staff.
void SigneRepetition(uint32_t part, const Mesure& m) {
  Portee** staff = XMLGetPorteeFromId(part, 0, 0, -1);
  if (!staff || m.duree <= 0) return;
  Signe s;
  RazNote(&s, 0, m.duree);
  s.decalageTetePourcent = 100;
  const int32_t i = AjouteNoteEnPosExacte(staff, &s, m.debut, 0, 0);
  if (Signe* r = NoteA(staff, i)) {
    r->kind = kSigneSpecial;
    r->kindCopie = kSigneSpecial;
  }
}

// One slash per beat over the measure on each slashed staff, beam-linked.
void NotesBarrees(Passe* passe, uint32_t part, const Mesure& m, uint16_t mask) {
  for (uint32_t p = 0; p < 4; p++) {
    if (!(mask & (1u << p))) continue;
    Portee** staff = XMLGetPorteeFromId(part, p, 0, -1);
    const int16_t temps = staff ? CvtMesureEnNbTemps(passe->score, m.barre) : 0;
    if (temps <= 0 || m.duree <= 0) continue;
    const int32_t lignes = (*staff)->derniereLigneVisible - (*staff)->premiereLigneVisible;
    const int32_t hauteur = CvtMesureEnNoteDeBase(staff, m.barre) + 7 * (lignes > 0 ? lignes : 4) / 4;
    if (hauteur < 0 || hauteur > 127) continue;
    int32_t precedent = -1;
    for (int32_t k = 0; k < temps; k++) {
      Signe s;
      RazNote(&s, int8_t(hauteur), m.duree / temps);
      s.velocity = 0;
      s.alteration = kAlterationMasquee;
      s.formeTete = kTeteBarre;
      s.longueurQueue = 2;
      const int32_t tick = m.debut + LMulDiv(k, m.duree, temps);
      const int32_t i = XMLAjouteNoteUnisson(staff, &s, tick);
      if (i < 0) continue;
      if (precedent >= 0) SetLiaison(staff, precedent, staff, i, kLiaisonAccroche);
      precedent = i;
    }
  }
}

// True when the staff holds a note or a written rest somewhere in the span:
// a staff record holds one rest per tick and no rest inside a chord, so a
// second voice's rest there would replace the first voice's or be lost.
bool OccupeTemps(Portee** staff, int32_t start, int32_t duree) {
  int32_t n = 0;
  const Signe* s = GetSignesPortee(staff, &n);
  if (!s) return false;
  int32_t i = CvtTempsEnIndexNote(staff, start);
  const int32_t st = GetTempsLastCvtTempsEnIndxNote();
  if (i >= n) return false;
  s = GetSignesPortee(staff, &n);
  // A record that starts before the tick covers it.
  if (st > start && i > 0) i = CalculeIndexNoteDebutAccord(staff, i - 1);
  s = GetSignesPortee(staff, &n);
  for (int32_t t = CvtIndexNoteEnTemps(staff, i); i < n && t < start + duree; i++) {
    s = GetSignesPortee(staff, &n);
    const bool suite = (s[i].flags & kSigneAccordSuite) != 0;
    const bool reel = s[i].kind >= 0 || (s[i].kind == kSigneSilence && (s[i].flags & kXMLSilencePlacee));
    if (reel && t + s[i].duree > start) return true;
    if (!suite) t = CvtIndexNoteEnTemps(staff, i + 1);
  }
  return false;
}

// The divisions a note's durations count in (8 when the file gives none).
int32_t DivisionsNote(const XMLElt* note) {
  const int32_t divisions = XMLGetAttributeLong(note, "curdiv");
  return divisions == kXMLAbsentLong || divisions <= 0 ? 8 : divisions;
}

// The dynamics (and hairpins) a note's or rest's notations carry, at its
// time: exporters write them there as well as in directions.
void DynamiquesNotations(XMLElt* notations, Portee** staff, int32_t start, int32_t kind, int32_t divisions) {
  for (int32_t j = 0; j < notations->nbChildren; j++) {
    XMLElt* c = notations->children[j];
    const bool dynamique = XMLNameIs(c->name, "dynamics");
    if (!dynamique && !XMLNameIs(c->name, "wedge")) continue;
    // Ties and slurs may have put a copy before the note: found again.
    const int32_t index = RechercheSigne(staff, start, kind);
    if (dynamique) XMLProcessDynamic(c, staff, start, index, divisions, XMLGetPlacement(c));
    else XMLProcessWedge(c, staff, start, index, divisions, XMLGetPlacement(c));
  }
}

void Silence(XMLElt* note, Portee** staff, int32_t start, int32_t duree, const Mesure& m, EtatPartie* etat) {
  Signe r;
  RazNote(&r, kSigneSilence, duree);
  const int32_t tuplet = XMLGetAttributeLong(note, "hatuplet");
  if (tuplet != kXMLAbsentLong) r.motTuplet = MotTuplet(tuplet, r.motTuplet);
  XMLElt* rest = XMLGetChild(note, "rest", 0);
  const int32_t step = PasDiatonique(Texte(rest, "display-step"));
  const int32_t octave = XMLGetTextLong(XMLGetChild(rest, "display-octave", 0));
  if (step >= 0 && octave != kXMLAbsentLong && octave >= -1 && octave <= 10) {
    Clef clef;
    CvtMesureEnClef(staff, m.barre, &clef);
    const int32_t p = clef.noteDeBase + 7;
    const int32_t R = p >= 0 ? 7 * (p / 12 - 1) + kDegre[p % 12] : 0;
    r.decalageSilence = int8_t(Borne(3 * (7 * octave + step - R), -128, 127));
    // Its place is stated: the voices' rest rules leave it there.
    r.flags |= kSigneBit7;
  }
  r.flags |= kXMLSilencePlacee;
  // A rest the file does not print keeps its time, hidden.
  if (const char* montre = XMLGetAttributeValue(note, "print-object"); montre && !stricmp(montre, "no"))
    r.flags |= kSigneCache;
  // Gaps a voice leaves stay hidden fillers: the file writes its rests.
  const int32_t i = AjouteNoteEnPosExacte(staff, &r, start, 0, 0);
  if (i < 0) return;
  int t = kXMLTupletAucun;
  for (int32_t k = 0; k < note->nbChildren; k++) {
    if (!XMLNameIs(note->children[k]->name, "notations")) continue;
    t |= XMLProcessNotationsSilence(note->children[k], staff, i);
    DynamiquesNotations(note->children[k], staff, start, kSigneSilence, DivisionsNote(note));
  }
  SpanTuplet(NoteA(staff, i), note, t, XMLGetChild(note, "chord", 0) != nullptr, RatioTupletExact(tuplet), tuplet,
             etat);
}

// The semitones of a pitch's alter. A microtone keeps its direction: a
// quarter tone up reads as a sharp, three quarters as a sharp too, so that
// the sign drawn is the plain accidental nearest to what the file writes.
int32_t AlterEntier(XMLElt* pitch) {
  float a = XMLGetTextFloat(XMLGetChild(pitch, "alter", 0));
  if (a == kXMLAbsentFloat) return 0;
  // Past any pitch either way: the note is dropped as before.
  a = std::fmax(-1000.0f, std::fmin(a, 1000.0f));
  const int32_t n = int32_t(a);
  return n == 0 && a != 0.0f ? (a > 0.0f ? 1 : -1) : n;
}

// The pitch of a "pitch" or "unpitched" element and its accidental byte;
// false when it lies outside the pitches a note can have.
bool Hauteur(XMLElt* note, int8_t* pitch, uint8_t* accidental) {
  int64_t h;
  *accidental = kAlterationAucune;
  if (XMLElt* p = XMLGetChild(note, "pitch", 0)) {
    int32_t octave = XMLGetTextLong(XMLGetChild(p, "octave", 0));
    if (octave == kXMLAbsentLong) octave = 4;
    const int32_t alter = AlterEntier(p);
    static const uint8_t kCodes[5] = {5, 3, 2, 1, 4};  // -2 .. 2
    if (alter >= -2 && alter <= 2 && alter != 0) *accidental = kCodes[alter + 2];
    const char* step = Texte(p, "step");
    const int32_t pas = PasChromatique(step);
    // A step that names no letter is no pitch: the note is left out, and said.
    if (pas < 0) {
      Collapse("a note's step \"%.20s\" is no letter A to G: the note is left out", step ? step : "");
      return false;
    }
    h = pas + 12 * (int64_t(octave) + 1) + alter;
  } else {
    XMLElt* u = XMLGetChild(note, "unpitched", 0);
    int32_t octave = XMLGetTextLong(XMLGetChild(u, "display-octave", 0));
    if (octave == kXMLAbsentLong) octave = 4;
    // Without a display step an unpitched note stands on C.
    const char* step = Texte(u, "display-step");
    const int32_t pas = step ? PasChromatique(step) : 0;
    if (pas < 0) {
      Collapse("an unpitched note's display step \"%.20s\" is no letter A to G: the note is left out", step);
      return false;
    }
    h = pas + 12 * (int64_t(octave) + 1);
  }
  if (h < 0 || h > 127) return false;
  *pitch = int8_t(h);
  return true;
}

// The step (0 for C .. 6 for B) of a pitch written without alter; -1 for
// any other note.
int32_t PasEcritNaturel(XMLElt* note) {
  XMLElt* p = XMLGetChild(note, "pitch", 0);
  if (!p) return -1;
  if (AlterEntier(p) != 0) return -1;
  return PasDiatonique(Texte(p, "step"));
}

uint8_t FormeTete(const char* text) {
  static const struct {
    const char* nom;
    uint8_t forme;
  } kTetes[] = {{"slash", kTeteBarre},
                {"cross", 4},
                {"triangle", 1},
                {"diamond", 2},
                {"square", 5},
                {"x", 3},
                {"circle-x", 22},
                {"none", 7},
                {"do", 1},
                {"re", 9},
                {"mi", 2},
                {"fa", 8},
                {"so", 0},
                {"la", 5},
                {"ti", 10},
                // A cluster's head is a block; the others have shapes of their own.
                {"cluster", 5},
                {"inverted triangle", kFormeCorpsTriangleBas},
                {"arrow up", kFormeCorpsFlecheHaut},
                {"arrow down", kFormeCorpsFlecheBas},
                {"slashed", kFormeCorpsBarree},
                {"back slashed", kFormeCorpsBarreeInverse}};
  if (!text) return 0;
  // Shape-note heads name their own shape; the staff stays in plain mode, so
  // the notes the file leaves plain keep plain heads.
  for (const auto& t : kTetes)
    if (!std::strcmp(text, t.nom)) return t.forme;
  return 0;
}

// A tremolo between two notes: its strokes are beams between their stems (a
// beam link) after the notes' own beams, held clear of the stems.
void TremoloDeuxNotes(Passe* passe, XMLElt* note, Portee** staff, int32_t start, int8_t kind, int32_t voice) {
  XMLElt* tremolo = TremoloEntreDeuxNotes(note);
  if (!tremolo) return;
  const bool debut = !std::strcmp(XMLGetAttributeValue(tremolo, "type"), "start");
  auto ouvert = std::find_if(passe->tremolos.begin(), passe->tremolos.end(),
                             [&](const TremoloOuvert& t) { return t.partie == passe->partie && t.voix == voice; });
  if (debut) {
    const int32_t v = XMLGetTextLong(tremolo);
    const TremoloOuvert t{passe->partie, voice, staff, start, kind, int16_t(v >= 1 && v <= 4 ? v : 3)};
    if (ouvert != passe->tremolos.end()) *ouvert = t;
    else passe->tremolos.push_back(t);
    return;
  }
  if (ouvert == passe->tremolos.end()) return;
  const TremoloOuvert t = *ouvert;
  passe->tremolos.erase(ouvert);
  const int32_t a = RechercheSigne(t.staff, t.temps, t.kind), b = RechercheSigne(staff, start, kind);
  if (a < 0 || b < 0 || (t.staff == staff && a == b)) return;
  if (!SetLiaison(t.staff, a, staff, b, kLiaisonAccroche)) return;
  DataAccroche d;
  if (!GetDataAccrocheNote(t.staff, a, &d)) return;
  d.forme[0] = 50;
  const Signe* s = NoteA(t.staff, a);
  NotePossible valeur{};
  if (s) CalculeNotePossible(s->duree, s->duree, nullptr, s->motTuplet, &valeur, s->kind);
  // The notes' own beams (an eighth's one) join their stems; the strokes
  // come beyond them, clear of the stems so that the pair does not read as
  // shorter notes.
  const uint16_t propres = uint16_t(std::clamp<int16_t>(valeur.crochets, 0, 7));
  d.forme[1] = d.forme[2] = uint16_t(propres + t.traits);
  d.forme[5] = 4;
  d.forme[kFormeAccrocheTenues] = propres;
  SetDataAccrocheNote(t.staff, a, &d);
}

// The display position of an unpitched note (7 x octave + step), -1 when
// it writes none.
int32_t PositionAffichee(XMLElt* note) {
  XMLElt* u = XMLGetChild(note, "unpitched", 0);
  if (!u) return -1;
  const int32_t pas = PasDiatonique(Texte(u, "display-step"));
  const int32_t octave = XMLGetTextLong(XMLGetChild(u, "display-octave", 0));
  if (pas < 0 || octave == kXMLAbsentLong || octave < 0 || octave > 9) return -1;
  return 7 * octave + pas;
}

// The display position each staff's unpitched notes write most.
void PositionsCourantes(XMLElt* part, EtatPartie* etat) {
  std::vector<std::vector<int32_t>> compte(kMaxPlaces, std::vector<int32_t>(70, 0));
  int32_t n = 0;
  XMLElt** notes = XMLGetEltsInChild(part, "measure/@note", &n);
  for (int32_t i = 0; i < n; i++) {
    const int32_t pos = PositionAffichee(notes[i]);
    const int32_t numero = XMLLitNumeroPorteeOuVoix(Texte(notes[i], "staff"));
    const uint32_t place = numero > 0 ? uint32_t(numero - 1) : 0;
    if (pos >= 0 && pos < 70 && place < uint32_t(kMaxPlaces)) compte[place][size_t(pos)]++;
  }
  XMLDisposeElts(notes);
  for (int32_t p = 0; p < kMaxPlaces; p++) {
    const auto& c = compte[size_t(p)];
    const auto m = std::max_element(c.begin(), c.end());
    etat->positionCourante[p] = *m > 0 ? int32_t(m - c.begin()) : -1;
  }
}

// On a one-line percussion staff the line is the instrument's place: the
// notes a file writes at its staff's commonest position sit on it (whatever
// position the exporting program chose), others just above or below it, on
// their side of it.
void SurLaLigne(Portee** staff, XMLElt* note, const EtatPartie& etat, int8_t* pitch) {
  if (!staff || (*staff)->type != kTypePorteeBatterieStd ||
      (*staff)->premiereLigneVisible != (*staff)->derniereLigneVisible)
    return;
  const int32_t pos = PositionAffichee(note);
  const int32_t numero = XMLLitNumeroPorteeOuVoix(Texte(note, "staff"));
  const uint32_t place = numero > 0 ? uint32_t(numero - 1) : 0;
  if (pos < 0 || place >= uint32_t(kMaxPlaces) || etat.positionCourante[place] < 0) return;
  // The line is the middle one of five: B4 under the percussion clef.
  static const int8_t kPas[7] = {0, 2, 4, 5, 7, 9, 11};
  const int32_t ligne = 7 * 4 + 6;
  const int32_t cible = pos == etat.positionCourante[place]  ? ligne
                        : pos > etat.positionCourante[place] ? ligne + 1
                                                             : ligne - 1;
  *pitch = int8_t(kPas[cible % 7] + 12 * (cible / 7 + 1));
}

// A note under a slash style (barre 1: without stem, 2: with its stem) is a
// slash of its own value on the middle line (pitch hauteurBarre).
void Note(Passe* passe, XMLElt* note, Portee** staff, int32_t start, int32_t duree, int32_t voice, EtatPartie* etat,
          int barre = 0, int8_t hauteurBarre = 0) {
  if (duree > 0 && staff == etat->completPortee && start == etat->completTemps) {
    int32_t notes = 0;
    GetSignesPortee(staff, &notes);
    if (notes == etat->completNotes) return;
  }
  Signe r;
  int8_t pitch = 0;
  uint8_t accident = kAlterationAucune;
  // A pitch no note can have drops the note.
  if (!Hauteur(note, &pitch, &accident)) return;
  SurLaLigne(staff, note, *etat, &pitch);
  RazNote(&r, pitch, duree);
  const int32_t tuplet = XMLGetAttributeLong(note, "hatuplet");
  if (tuplet != kXMLAbsentLong) r.motTuplet = MotTuplet(tuplet, r.motTuplet);
  r.alteration = accident;
  const float x = XMLGetAttributeFloat(note, "relative-x");
  if (Connu(x)) r.decalageTetePourcent = int8_t(Borne(int64_t(std::lround(4.0f * x)), -128, 127));
  const float d = XMLGetAttributeFloat(note, "dynamics");
  if (Connu(d)) r.velocity = uint8_t(Borne(int64_t(std::lround(1.27f * d)), 0, 127));
  const int32_t divisions = DivisionsNote(note);
  int32_t attaque = 0;
  const float a = XMLGetAttributeFloat(note, "attack");
  if (Connu(a)) attaque = Borne(int64_t(std::lround(256.0f * a / float(divisions))), -32768, 32767);
  const float rel = XMLGetAttributeFloat(note, "release");
  if (Connu(rel) && duree > 0) {
    const double joue =
        (double(rel) * kNoire / divisions + duree - LMulDiv(attaque, kNoire, 256)) * 100.0 / double(duree);
    r.pourcentJoue = uint16_t(Borne(std::isfinite(joue) ? int64_t(joue) : 100, 0, 65535));
  }
  // A cue note, or a note the file draws at cue size (small notes that are
  // played: an optional line, an ossia), is drawn small.
  const char* tailleType = XMLGetAttributeValue(XMLGetChild(note, "type", 0), "size");
  if (XMLGetChild(note, "cue", 0) || (tailleType && !stricmp(tailleType, "cue"))) r.taille = 70;
  // A note the file does not print keeps its time but draws nothing (size 0).
  if (const char* montre = XMLGetAttributeValue(note, "print-object"); montre && !stricmp(montre, "no")) r.taille = 0;
  bool explicite = false;
  if (XMLElt* acc = XMLGetChild(note, "accidental", 0)) {
    if (const char* t = XMLGetText(acc)) {
      int32_t code = XMLCvtAccidentalEnAlteration(t);
      // Editorial, parenthesised and cautionary accidentals are drawn in
      // parentheses.
      bool entre = false;
      for (const char* nom : {"editorial", "parentheses", "cautionary"})
        if (const char* v = XMLGetAttributeValue(acc, nom); v && !stricmp(v, "yes")) entre = true;
      if (entre) code |= kAlterationParentheses;
      // A sign that does not give the written step its pitch (a flat on an E
      // natural) is a wrong hint: the pitch decides what is drawn.
      static const int8_t kDemiTons[6] = {0, 1, 0, -1, 2, -2};
      const int32_t signe = code & kAlterationMasque;
      const bool juste = signe <= 5 && kDemiTons[signe] == AlterEntier(XMLGetChild(note, "pitch", 0));
      if (signe != kAlterationAucune && juste) {
        r.alteration = uint8_t(code);
        explicite = true;
      }
    }
  }
  r.formeTete = FormeTete(Texte(note, "notehead"));
  if (XMLElt* tete = XMLGetChild(note, "notehead", 0)) {
    const char* plein = XMLGetAttributeValue(tete, "filled");
    const char* par = XMLGetAttributeValue(tete, "parentheses");
    if (plein && !stricmp(plein, "no")) r.teteImport |= kTeteImportCreuse;
    else if (plein && !stricmp(plein, "yes")) r.teteImport |= kTeteImportPleine;
    if (par && !stricmp(par, "yes")) r.teteImport |= kTeteImportParentheses;
  }
  if (barre) {
    r.kind = r.kindCopie = hauteurBarre;
    r.formeTete = kTeteBarre;
    if (barre == 1) r.longueurQueue = 2;
  }
  // A slash is rhythm without pitch: whatever step the file puts it on, it
  // draws no accidental and leaves the bar's accidentals to its real notes.
  if (r.formeTete == kTeteBarre) {
    r.alteration = kAlterationMasquee;
    explicite = false;
  }
  const uint32_t divs = uint32_t(divisions);

  if (duree == 0) {
    XMLPushGrace(note, staff, divs, uint32_t(start), &r, passe->partie, voice);
    XMLFinOndeSurGrace(note, staff, start);
    return;
  }

  int32_t i = XMLAjouteNoteUnisson(staff, &r, start);
  if (i < 0 && XMLAccordUnissonComplet(staff, start)) {
    etat->completPortee = staff;
    etat->completTemps = start;
    GetSignesPortee(staff, &etat->completNotes);
  }
  if (i < 0 || !NoteA(staff, i)) return;

  {
    Signe copie = *NoteA(staff, i);
    int16_t ligne = 0;
    uint8_t montre = kAlterationAucune;
    CalcPosAlterationFnNote(staff, &copie, &ligne, &montre, i, start);
    // A step written without alter that the key spells as another step (C
    // under seven sharps would read B sharp) is spelled as written: natural.
    const int32_t pas = PasEcritNaturel(note);
    if (pas >= 0 && (copie.alteration & kAlterationMasque) == kAlterationAucune && ((ligne % 7) + 7) % 7 != pas) {
      Signe* t = NoteA(staff, i);
      t->alteration = uint8_t(t->alteration & ~kAlterationMasque);
      copie = *t;
      CalcPosAlterationFnNote(staff, &copie, &ligne, &montre, i, start);
    }
    // A written accidental the rules would not print stays (a cautionary
    // one). One the rules need is printed even when the file leaves it out:
    // the pitch must read right.
    Signe* s = NoteA(staff, i);
    if ((montre & kAlterationMasque) == kAlterationAucune && explicite) s->alteration |= kAlterationToujours;
  }

  bool double_ = false;
  if (XMLElt* stem = XMLGetChild(note, "stem", 0)) {
    const char* t = XMLGetText(stem);
    Signe* s = NoteA(staff, i);
    // kSigneBit7 marks a direction the file states until the staff's own
    // rule has set the others (cleared by the import's closing step).
    if (t && !std::strcmp(t, "down")) {
      s->flags |= kSigneQueueEnBas | kSigneBit7;
    } else if (t && (!std::strcmp(t, "up") || !std::strcmp(t, "double"))) {
      s->flags = uint16_t((s->flags & ~kSigneQueueEnBas) | kSigneBit7);
      double_ = t[0] == 'd';
    } else if (t && !std::strcmp(t, "none") && !XMLGetChild(note, "beam", 0)) {
      // A stem the file leaves out (rhythm slashes written as notes, a
      // head alone) is not drawn, as a slash style's: for values without
      // flags, which the head alone tells.
      const char* v = Texte(note, "type");
      if (v && (!std::strcmp(v, "quarter") || !std::strcmp(v, "half") || !std::strcmp(v, "whole") ||
                !std::strcmp(v, "breve") || !std::strcmp(v, "long")))
        s->longueurQueue = 2;
    }
    const float ry = XMLGetAttributeFloat(stem, "relative-y");
    const float dy = XMLGetAttributeFloat(stem, "default-y");
    float longueur = 0;
    bool donnee = false;
    if (Connu(ry)) {
      longueur = 0.7f * ry + 18.0f;
      donnee = true;
    } else if (Connu(dy)) {
      const int16_t L = XMLGetInterligneNote(staff, i, nullptr);
      longueur = 0.6f * dy - 3.0f * L;
      if (NoteA(staff, i)->flags & kSigneQueueEnBas) longueur = -longueur;
      donnee = true;
    }
    // A length outside the byte stays automatic.
    if (donnee && barre != 1)
      NoteA(staff, i)->longueurQueue = uint8_t(longueur >= 0 && longueur < 256 ? int32_t(longueur) : 0);
  }
  r = *NoteA(staff, i);
  if (double_) {
    const int32_t copie = DupliqueNote(staff, i, true);
    if (copie >= 0) i = copie + 1;
  }

  for (int32_t k = 0; k < note->nbChildren; k++)
    if (XMLNameIs(note->children[k]->name, "lyric"))
      passe->paroles.push_back(TacheParole{staff, start, note->children[k]});

  int elementsTuplet = kXMLTupletAucun;
  const int32_t numeroPortee = XMLLitNumeroPorteeOuVoix(Texte(note, "staff"));
  const uint32_t place = numeroPortee > 0 ? uint32_t(numeroPortee - 1) : 0;
  const bool plusieursVoix = place < uint32_t(kXMLMaxPorteesOuVoix) && ((etat->plusieursVoix >> place) & 1u);
  for (int32_t k = 0; k < note->nbChildren; k++) {
    XMLElt* notations = note->children[k];
    if (!XMLNameIs(notations->name, "notations")) continue;
    elementsTuplet |= XMLProcessNotations(notations, staff, i, plusieursVoix);
    XMLPushTies(notations, staff, divs, uint32_t(start), &r);
    for (int32_t j = 0; j < notations->nbChildren; j++) {
      XMLElt* c = notations->children[j];
      if (!XMLNameIs(c->name, "slur") && !XMLEstLigneNotes(c)) continue;
      char key[kXMLTailleCle];
      XMLCleCoule(key, passe->partie, voice, c);
      XMLPushSlur(c, key, staff, divs, uint32_t(start), &r);
    }
    DynamiquesNotations(notations, staff, start, r.kind, divisions);
  }
  TremoloDeuxNotes(passe, note, staff, start, r.kind, voice);
  SpanTuplet(NoteA(staff, RechercheSigne(staff, start, r.kind)), note, elementsTuplet,
             XMLGetChild(note, "chord", 0) != nullptr, RatioTupletExact(tuplet), tuplet, etat);

  // A member of a chord split between the staves that writes no beam is
  // under its first member's beams all the same.
  XMLElt* poutres = note;
  if (XMLGetChild(note, "chord", 0) && !XMLGetChild(note, "beam", 0) && etat->accordNote &&
      etat->accordPortee != staff && etat->accordVoix == voice)
    poutres = etat->accordNote;
  for (int32_t k = 0; k < poutres->nbChildren; k++) {
    XMLElt* beam = poutres->children[k];
    if (!XMLNameIs(beam->name, "beam")) continue;
    char key[kXMLTailleCle];
    XMLCleBeam(key, passe->partie, voice, beam);
    XMLPushBeam(beam, key, staff, divs, uint32_t(start), &r, note);
  }
}

// Lyrics mode puts every voice of a staff in the lyrics staff's chords, and a
// chord holds one length and no rest: a second voice whose note does not
// sound with a note of the same start and length in the staff's first voice
// (it falls on that voice's rest or moves in another rhythm) would drop a
// rest or a note. Such a voice keeps its own staff, merged on the same lines,
// for the whole part so that its ties, slurs and beams stay within one staff.
void VoixPropres(XMLElt* part, EtatPartie* etat) {
  uint32_t premiere[kXMLMaxPorteesOuVoix];
  for (uint32_t& v : premiere) v = UINT32_MAX;
  int32_t nbMeasures = 0;
  XMLElt** measures = XMLGetEltsInChild(part, "@measure", &nbMeasures);
  std::vector<std::pair<int64_t, int64_t>> sons[kXMLMaxPorteesOuVoix];
  struct Autre {
    uint32_t place, voix;
    int64_t debut, duree;
  };
  std::vector<Autre> autres;
  for (int32_t m = 0; m < nbMeasures; m++) {
    for (auto& v : sons) v.clear();
    autres.clear();
    XMLElt* measure = measures[m];
    for (int32_t k = 0; k < measure->nbChildren; k++) {
      XMLElt* note = measure->children[k];
      if (!XMLNameIs(note->name, "note") || XMLGetChild(note, "chord", 0)) continue;
      const int32_t hapos = XMLGetAttributeLong(note, "hapos");
      const int32_t hadur = XMLGetAttributeLong(note, "hadur");
      if (hadur == kXMLAbsentLong || hapos == kXMLAbsentLong || hadur <= 0) continue;
      const int32_t numero = XMLLitNumeroPorteeOuVoix(Texte(note, "staff"));
      const uint32_t place = numero > 0 ? uint32_t(numero - 1) : 0;
      const int32_t v = XMLLitNumeroPorteeOuVoix(Texte(note, "voice"));
      const uint32_t voix = v > 0 ? uint32_t(v - 1) : 0;
      if (place >= uint32_t(kXMLMaxPorteesOuVoix) || voix >= 32) continue;
      if (premiere[place] == UINT32_MAX) premiere[place] = voix;
      if (XMLGetChild(note, "rest", 0)) continue;
      if (voix == premiere[place]) sons[place].emplace_back(hapos, hadur);
      else autres.push_back(Autre{place, voix, hapos, hadur});
    }
    for (const Autre& a : autres) {
      const auto& s = sons[a.place];
      if (std::find(s.begin(), s.end(), std::make_pair(a.debut, a.duree)) == s.end())
        etat->voixPropres[a.place] |= 1u << a.voix;
    }
  }
  XMLDisposeElts(measures);
}

// The staves of a bar that print more than one voice: bit n for staff n + 1.
// Hidden notes and rests do not count (a filler rest leaves one voice).
uint32_t PorteesAPlusieursVoix(XMLElt* measure) {
  uint32_t premiere[kXMLMaxPorteesOuVoix];
  for (uint32_t& v : premiere) v = UINT32_MAX;
  uint32_t masque = 0;
  for (int32_t k = 0; k < measure->nbChildren; k++) {
    XMLElt* note = measure->children[k];
    if (!XMLNameIs(note->name, "note") || XMLGetChild(note, "chord", 0)) continue;
    if (const char* montre = XMLGetAttributeValue(note, "print-object"); montre && !stricmp(montre, "no")) continue;
    const int32_t numero = XMLLitNumeroPorteeOuVoix(Texte(note, "staff"));
    const uint32_t place = numero > 0 ? uint32_t(numero - 1) : 0;
    if (place >= uint32_t(kXMLMaxPorteesOuVoix)) continue;
    const int32_t v = XMLLitNumeroPorteeOuVoix(Texte(note, "voice"));
    const uint32_t voix = v > 0 ? uint32_t(v) : 0;
    if (premiere[place] == UINT32_MAX) premiere[place] = voix;
    else if (premiere[place] != voix) masque |= 1u << place;
  }
  return masque;
}

void LitPartie(Passe* passe, XMLElt* part) {
  EtatPartie etat;
  PositionsCourantes(part, &etat);
  int32_t n = 0;
  XMLElt** lyrics = XMLGetEltsInChild(part, "measure/note/@lyric", &n);
  XMLDisposeElts(lyrics);
  etat.paroles = n > 0;
  if (etat.paroles) VoixPropres(part, &etat);
  const uint32_t p = passe->partie;
  Portee** premiere = XMLGetPorteeFromId(p, 0, 0, -1);
  int32_t nbMeasures = 0;
  XMLElt** measures = XMLGetEltsInChild(part, "@measure", &nbMeasures);
  // A bar of many thousands of notes costs seconds: out of time, the part
  // ends there, at the note (the request fails).
  for (int32_t m = 0; m < nbMeasures && !DelaiRequeteDepasse(); m++) {
    XMLElt* measure = measures[m];
    const Mesure mesure = LitMesure(passe->records, measure, m);
    if (mesure.record < 0) continue;
    // Each note's accidental goes on from the note before on its staff
    // instead of from the bar's start: a bar of thousands of notes costs
    // their number, not its square.
    SuiteAlterations alterations(true);
    etat.completPortee = nullptr;
    const uint16_t auMilieu = StylesMesure(measure, &etat);
    MarqueNupletsImplicites(measure);
    // Staves slashed through the whole bar without stems get one slash per
    // beat; slashes that start, stop or keep stems inside it follow the notes.
    const uint16_t entieres = uint16_t(etat.barres & ~etat.tiges & ~auMilieu);
    bool noteVue = false;
    etat.plusieursVoix = PorteesAPlusieursVoix(measure);
    if (etat.repetition) {
      SigneRepetition(p, mesure);
      continue;
    }
    for (int32_t k = 0; k < measure->nbChildren; k++) {
      XMLElt* note = measure->children[k];
      if (noteVue && XMLNameIs(note->name, "attributes")) StylesBarres(note, &etat);
      if (!XMLNameIs(note->name, "note")) continue;
      if (DelaiRequeteDepasse()) break;
      noteVue = true;
      const int32_t numero = XMLLitNumeroPorteeOuVoix(Texte(note, "staff"));
      const uint32_t place = numero > 0 ? uint32_t(numero - 1) : 0;
      const uint16_t bit = place < kMaxPlaces ? uint16_t(1u << place) : 0;
      if (entieres & bit) continue;
      const int barre = (etat.barres & bit) ? ((etat.tiges & bit) ? 2 : 1) : 0;
      // A slash stands for the whole chord.
      if (barre && XMLGetChild(note, "chord", 0)) continue;
      const int32_t v = XMLLitNumeroPorteeOuVoix(Texte(note, "voice"));
      const int32_t voice = v > 0 ? v - 1 : 0;
      int32_t instrument = -1;
      if (XMLElt* ins = XMLGetChild(note, "instrument", 0))
        instrument = int32_t(XMLGetInstrumentIdFromStr(XMLGetAttributeValue(ins, "id")));
      const bool propre = etat.paroles && place < uint32_t(kXMLMaxPorteesOuVoix) && voice < 32 &&
                          ((etat.voixPropres[place] >> voice) & 1u);
      Portee** staff = !etat.paroles ? XMLGetPorteeFromId(p, place, uint32_t(voice), instrument)
                       : propre      ? XMLGetPorteeFromId(p, place, uint32_t(voice), -1)
                                     : XMLGetPorteeFromId(p, place, 0, -1);
      const int32_t hapos = XMLGetAttributeLong(note, "hapos");
      const int32_t hadur = XMLGetAttributeLong(note, "hadur");
      if (hadur == kXMLAbsentLong || hapos == kXMLAbsentLong) continue;
      if (!staff) staff = premiere;
      if (!staff) continue;
      if (!XMLGetChild(note, "chord", 0)) {
        etat.accordPortee = XMLGetChild(note, "rest", 0) ? nullptr : staff;
        etat.accordNote = etat.accordPortee ? note : nullptr;
        etat.accordPlace = place;
        etat.accordVoix = voice;
      } else if (etat.accordPortee && etat.accordPlace == place && etat.accordVoix == voice) {
        staff = etat.accordPortee;
      }
      const int32_t start = Borne(int64_t(hapos) + mesure.debut, 0, INT32_MAX);
      const int32_t duree = Borne(hadur, 0, kXMLDureeMax);
      if (XMLGetChild(note, "rest", 0)) {
        if (etat.paroles && voice > 0 && duree > 0 && OccupeTemps(staff, start, duree))
          if (Portee** propre = XMLGetPorteeFromId(p, place, uint32_t(voice), -1)) staff = propre;
        if (duree > 0) Silence(note, staff, start, duree, mesure, &etat);
        // A syllable on a rest is sung (or said) there too.
        for (int32_t k = 0; k < note->nbChildren; k++)
          if (XMLNameIs(note->children[k]->name, "lyric"))
            passe->paroles.push_back(TacheParole{staff, start, note->children[k]});
      } else {
        if (duree > 0 && !XMLGetChild(note, "chord", 0)) XMLFermePoutres(p, voice, note);
        Note(passe, note, staff, start, duree, voice, &etat, barre, barre ? HauteurBarre(staff, mesure) : 0);
      }
    }
    if (entieres & 0xF) NotesBarrees(passe, p, mesure, entieres);
  }
  XMLDisposeElts(measures);
  XMLFermePoutres(p, -1, nullptr);
  // A part that writes no beam at all leaves them to the reader: its flagged
  // notes are beamed by the beats of the meter, as a copyist would.
  int32_t nbBeams = 0;
  XMLElt** beams = XMLGetEltsInChild(part, "measure/note/@beam", &nbBeams);
  XMLDisposeElts(beams);
  if (nbBeams == 0) passe->sansBeams.push_back(p);
}

}  // namespace

void XMLAddNotes(XMLRootElt* tree, Document* doc, Handle records) {
  Partition** score = doc ? doc->partitionCourante : nullptr;
  if (!tree || !score || !records) return;
  int32_t n = 0;
  XMLElt** lists = XMLGetElts(tree, "@part-list", &n);
  XMLElt* partList = n > 0 ? lists[0] : nullptr;
  XMLDisposeElts(lists);
  if (!partList) return;
  int32_t nbParts = 0;
  XMLElt** parts = XMLGetElts(tree, "@part", &nbParts);
  const XMLIndexParties index(parts, nbParts);
  Passe passe;
  passe.score = score;
  passe.records = records;
  // "MusicXML: Adding notes and lyrics."
  int32_t rang = 0;
  for (int32_t i = 0; i < partList->nbChildren; i++) {
    XMLElt* c = partList->children[i];
    if (XMLNameIs(c->name, "part-group")) {
      const char* type = XMLGetAttributeValue(c, "type");
      int32_t numero = XMLGetAttributeLong(c, "number");
      if (numero == kXMLAbsentLong) numero = 1;
      if (type && !std::strcmp(type, "start")) OuvreGroupe(&passe, c, numero);
      else if (type && !std::strcmp(type, "stop")) FermeGroupe(&passe, numero);
    } else if (XMLNameIs(c->name, "score-part")) {
      XMLElt* part = index.Partie(c, rang++);
      // The part counter counts the parts that exist, as the staves do.
      if (part) {
        LitPartie(&passe, part);
        passe.partie++;
      }
    }
    XMLSOSTies();
  }
  // The parts the list forgot come after the listed ones, as their staves do.
  for (XMLElt* part : index.NonListees(partList)) {
    LitPartie(&passe, part);
    passe.partie++;
    XMLSOSTies();
  }
  XMLDisposeElts(parts);

  SetTabEltMesureModifie(score, kTabEltTemps);
  for (const uint32_t p : passe.sansBeams)
    for (XMLPorteeReg* e = XMLGetFirstPorteeReg(); e; e = e->suivant)
      if (e->partie == p && e->staff) AccrocheParTemps(score, e->staff);
  {
    const PasseParoles paroles;
    for (const TacheParole& t : passe.paroles) XMLProcessLyric(t.staff, t.temps, t.lyric);
  }
  XMLTermineNotes(score);
}
