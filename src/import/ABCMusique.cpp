// ABC music lines: the notes, rests, chords, ties, slurs, grace notes, marks,
// bar lines, repeats and endings of a tune's parts, each voice on its staff.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <numeric>
#include <string>
#include <tuple>
#include <vector>

#include "import/ABCInterne.h"
#include "import/ImportABC.h"
#include "import/LigneAccords.h"
#include "import/TitresTexte.h"
#include "import/XMLDirections.h"
#include "import/XMLLyrics.h"
#include "import/XMLMusicFrame.h"
#include "import/XMLNotations.h"
#include "import/XMLPileNotes.h"
#include "layout/HauteursPortees.h"
#include "layout/ServicesMiseEnPage.h"
#include "layout/Titres.h"
#include "layout/Zoom.h"
#include "layout/Zorodava.h"
#include "model/CourbeTempo.h"
#include "model/CvtTemps.h"
#include "model/Document.h"
#include "model/ParamEffet.h"
#include "model/PartGroups.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/PreservePositions.h"
#include "model/QRVPOBJ.h"
#include "model/QrvDynamics.h"
#include "model/QrvLiaison.h"
#include "model/QrvText.h"
#include "model/Ruptures.h"
#include "model/Signe.h"
#include "model/TabEltMesure.h"
#include "model/Tonalite.h"
#include "model/TonaliteMaths.h"
#include "notation/AjusteCoules.h"
#include "notation/LiaisonsAccroche.h"
#include "notation/PlacementMarks.h"
#include "notation/QrvLiaisonCoule.h"
#include "notation/ValeursNotes.h"
#include "platform/Memory.h"
#include "platform/TextDraw.h"
#include "sound/SINSTRUM.h"
#include "stafftypes/CellulesKaraoke.h"
#include "stafftypes/PorteeQuarvel.h"
#include "system/BudgetRequete.h"
#include "system/ContexteRequete.h"
#include "system/PortLayer.h"
#include "system/Reporters.h"
#include "system/Resolution.h"
#include "system/Strings.h"
#include "text/Fontes.h"
#include "text/UTFText.h"

namespace {

// The first c in s[debut, fin): the marks a scan looks for have a bounded
// length, and searching the whole rest of the tune for each one made reading
// quadratic in the tune's size.
size_t Cherche(const std::string& s, char c, size_t debut, size_t fin) {
  fin = std::min(fin, s.size());
  for (size_t k = debut; k < fin; k++)
    if (s[k] == c) return k;
  return std::string::npos;
}

// More voices than any score holds: a tune's voice budget.
constexpr size_t kMaxVoixABC = 128;
// The tune's staff-bar budget: every staff holds every bar, so a long voice
// costs its bars once per staff. Music past it is left out, and a new voice
// that would take the staves past it writes on the last staff, so that a
// small file cannot ask for a hundred staves of thousands of bars. It is
// several times what fifty preview pages show (at most about 6,000 bars of
// one staff, and far fewer per page on more staves).
constexpr int64_t kMaxCasesABC = 16384;
constexpr int32_t kLongueurMax = 8064000;  // 50 whole notes
constexpr int32_t kLongueurMin = 2520;
constexpr int32_t kNoire = 40320;
constexpr size_t kMaxNotesAccord = 32;
constexpr size_t kMaxGraces = 10;
// Open slurs whose side is kept: past them the stems decide.
constexpr size_t kMaxCotesCoules = 64;
constexpr uint8_t kMarqueRespiration = 95;
// How far right of its note's centre a breath mark stands, in points: past the head.
constexpr uint8_t kDecalageRespiration = 8;
// Placement of a mark above the staff, clear of the note and its stem.
constexpr uint8_t kAuDessusPortee = 128;
constexpr int32_t kMaxMesuresSilence = 1000;
// Chord symbols and annotations a tune may hold (several per note of a long
// tune; a text past it is left out).
constexpr size_t kMaxTextesABC = 65536;
// Point sizes of tempo marks and of chord symbols and annotations.
constexpr int16_t kTailleTempo = 15;
constexpr int16_t kTailleTexteABC = 12;
// Lines of words written apart from the music a tune may print, and their
// point size: read as a text, a little larger than the words sung under the
// notes. They hang under the last system, which must still fit a page (a
// taller one would shrink the whole tune): a line past them is left out.
constexpr size_t kMaxLignesMotsApart = 32;
constexpr int16_t kTailleMotsApart = 14;
// The latest tick music may reach: times stay far from the 32-bit end, so
// that a bar's start plus its length never overflows.
constexpr int32_t kTempsMax = INT32_MAX / 2;

// How a mark is placed on its note.
enum PlacementMarque : uint8_t {
  kEmpile,   // articulations: stacked away from the head on the stem side
  kFixe,     // with its own placement byte: ornaments and fermatas above the staff, fingerings above the note
  kOrnement  // the roll sign, which starts the stack one step away
};

struct Decoration {
  uint8_t code;
  PlacementMarque placement;
  uint8_t octet;  // the placement byte of fixed marks
};

// A syllable of a words line, on the note that starts at its time.
struct SyllabeABC {
  size_t voix;
  int32_t temps;
  int16_t couplet;
  std::string texte;  // in-column form: '^' a space inside it, '-' after a syllable inside a word, '_' held
  bool suite;         // inside a word (after a hyphen)
};

// A chord symbol or an annotation: a quoted text before a note.
struct TexteABC {
  size_t voix;
  int32_t temps;
  char position;  // 0 a chord symbol; '^', '_', '<', '>' or '@' an annotation
  std::string texte;
  uint8_t face = 0;  // bold for a part's name
  // A chord symbol parted by tabs: its parts share the note's length.
  uint16_t rang = 0, rangs = 1;
  // '@': where the text's baseline starts from the note's head, in points of
  // a staff whose spaces are 6 points (x right, y up).
  float x = 0.0f, y = 0.0f;
};

struct NoteABC {
  int16_t hauteur;  // MIDI pitch, -1 for a rest
  uint8_t alteration;
  int32_t longueur;
  // Until its octave marks are read: the letter's step (C 0 .. B 6) and the
  // accidental written before it, the pitch still the letter's own.
  int8_t etape = -1;
  uint16_t prefixe = 0;
};

// Octaves of the accidentals a bar keeps (MIDI pitches 0 to 127).
constexpr int kOctavesABC = 11;

// The note, chord or rest that the next token may still change.
struct Evenement {
  std::vector<NoteABC> notes;
  bool invisible = false;
  bool lie = false;  // tied to the next one
  int32_t slurDebuts = 0, slurFins = 0;
  // The side each slur started here asks for, in order: 1 above ("('"), -1
  // below ("(,"), 0 the stems decide.
  std::vector<int8_t> slurCotes;
  int32_t facteurNum = 1, facteurDen = 1;  // broken rhythm from the event before
  std::vector<Decoration> decorations;
  int32_t tremolo = 0;  // !tremN!: strokes of a tremolo from the note before to this one
};

struct VoixABC {
  std::string id;
  Portee** staff = nullptr;
  bool gregorienne = false;
  // The voice's "stem=": up (1), down (-1), or as the notes lie (0).
  int8_t queue = 0;
  int32_t temps = 0;
  int32_t debutMesure = 0;
  int32_t debutLigne = 0;
  uint8_t etat[kOctavesABC][7] = {};          // accidentals of the bar by octave and step
  uint8_t armure[7] = {0, 0, 0, 0, 0, 0, 0};  // those of the key alone
  // Where the written letters stand on the staff: moved by a "middle="
  // (diatonic steps) and an "octave=" of the voice's clef settings.
  int decalageMilieu = 0;
  int octavesEcrites = 0;
  Evenement ev;
  bool enAttente = false;
  bool accordOuvert = false;
  bool grace = false;
  bool graceBarree = false;  // "{/": an acciaccatura, its lone stem slashed
  uint16_t prefixe = 0;
  std::vector<NoteABC> graces;  // pitch and the accidental written before it
  // What the tokens before a grace group asked for the next note, kept for
  // the note the graces lead to: "A>{g}B" shortens B, "T{a}g" trills g,
  // "({a}g f)" slurs g to f.
  Evenement avantGraces;
  std::vector<Decoration> decorationsSuivantes;
  // The quoted texts read since the last note started (indices in the
  // transfer's list): a bar line or a line end before the next note gives
  // them to the note they follow.
  std::vector<size_t> textesEnAttente;
  int32_t tremoloSuivant = 0;
  int32_t slurDebutsSuivants = 0;
  std::vector<int8_t> slurCotesSuivants;
  int32_t suivantNum = 1, suivantDen = 1;
  int32_t tupletReste = 0, tupletP = 0, tupletQ = 0;
  int32_t tupletFaits = 0;  // notes of the running tuplet already stored
  // The tuplet around the running one, when it is nested: its ratio and the
  // notes it still counts (those of the nested one among them).
  int32_t externeReste = 0, externeP = 0, externeQ = 0;
  int32_t tupletDebut = -1;  // start of the running tuplet's first note
  // Of the tuplet around a nested one: its notes already stored and the
  // start of its first.
  int32_t externeFaits = 0, externeDebut = -1;
  bool tupletEnglobe = false;             // the running tuplet held a nested one
  std::vector<int32_t> coules;            // start ticks of open slurs
  std::vector<int8_t> cotesCoules;        // and the side each asks for
  int32_t lieSource = -1;                 // start of the note the next one is tied to
  std::vector<int16_t> hauteursStockees;  // pitches of the last note or chord stored
  int32_t souffletDebut = -1;             // start of an open hairpin
  int32_t trilleDebut = -1;               // start of the note whose trill's wavy line is open
  bool trilleFermee = false;              // the line ends with the next note
  bool souffletCrescendo = true;
  int32_t dernierTemps = -1;  // start of the last stored note or chord
  bool stocke = false;        // the voice has stored something
  // Words: the starts of the notes sung (not rests, not grace notes), the
  // notes the words lines since the music before them go to, and the verse.
  std::vector<int32_t> notesChantees;
  size_t debutParoles = 0, finParoles = 0;
  int16_t couplet = 0;
  bool apresParoles = false;  // a words line came last: the next is a verse more
  // The words line before ended with a backslash: the next one goes on with
  // the same verse from the note it reached.
  bool parolesContinuees = false;
  size_t suiteParoles = 0;
  // The first sung note of the music line being read and of the one before:
  // a words line goes under the music line right before it, not under
  // earlier lines left without words.
  size_t ligneChantee = 0, derniereLigneChantee = 0;
  // A voice overlay ('&'): the voice whose bars it shares (its staff merged
  // under that voice's) and its layer (1 the first overlay); -1 and 0 for a
  // voice of its own.
  int32_t principale = -1;
  int32_t couche = 0;
  // "(&": the tick where the overlays of the voice that follow start, across
  // bar lines until "&)"; -1 none. On an overlay: it runs across bar lines.
  int32_t debutSurimpression = -1;
  bool traverse = false;
  // "[I:staff n]": the voice's notes go onto another voice's staff for a
  // while. Its own staff, kept while it writes elsewhere (null until it
  // first moves), and the voice whose staff it writes on (empty: its own).
  Portee** maison = nullptr;
  std::string ailleurs;
};

}  // namespace

struct TransfertABC {
  bool horsDelai = false;  // the request ran out of time: the tune fails
  Document* doc = nullptr;
  Partition** score = nullptr;
  MusiqueABC* tune = nullptr;
  ContexteABC* contexte = nullptr;
  int32_t longueurDefaut = 20160;
  int32_t tempo = 120;
  std::vector<VoixABC> voix;
  size_t courante = 0;
  // Where the voices named after music written without a voice line start:
  // the tick the first voice had reached when it was named.
  int32_t debutVoix = 0;
  // The staves whose voices name a clef: the others take theirs from their
  // notes once the tune is in.
  std::vector<Portee**> clesEcrites;
  int32_t repetitionsOuvertes = 0;
  bool voltaEnAttente = false;
  uint32_t passagesVolta = 0;  // the passes of the last ending
  // Where the open ending's last line ended (-1: none since it opened).
  int32_t finLigneVolta = -1;
  bool illegalSignale = false;
  bool dureeSignalee = false;
  bool budgetSignale = false;  // music past the staff-bar budget was left out
  // The meter a bar after an irregular one goes back to, set once music
  // reaches that bar (so that no empty bar is made after the last one).
  int16_t mesureARetablir = -1;
  bool sansMetre = false;   // the first bar's meter is "none": none is shown
  bool metreMontre = true;  // the meter in force is shown ("M:none" hides it)
  DivisionTemporelle divisionARetablir{};
  // Ticks where a bar was cut in two for a clef changing inside it: both
  // pieces are one bar of the music.
  std::vector<int32_t> coupures;
  // The starts of bars that take no number: the tune's pickup, and a part's
  // pickup that completes the short bar before it (the two are one bar).
  std::vector<int32_t> nonComptees;
  // The last short bar made: where it ends and how much it lacks.
  int32_t finCourte = -1, manqueCourte = 0;
  // A line of the first voice ended inside a bar: the bar is cut there
  // once the music goes on in it (a bar line there first cuts nothing).
  int32_t coupureLigne = -1;
  // The quoted texts of the music, placed once the bars are settled (a
  // pickup's meter changes after its first chord symbol is read).
  std::vector<TexteABC> textes;
  std::vector<SyllabeABC> syllabes;
  // The words written apart from the music ('W:'), a line each, in order.
  std::vector<std::string> motsApart;
  // The user symbols ('U:'): for each letter that may stand for one, the
  // decoration's name; "" keeps the letter's own meaning.
  std::string symboles[128];
  // The score's signs (segno, coda, fine, D.C., D.S.) and their notes' ticks,
  // added once the tune's bars are known.
  std::vector<std::pair<int16_t, int32_t>> signes;
  // The tuplets stored, from the start of their first note to that of their
  // last: whether each shows its bracket is known once its neighbours are in.
  struct TupletPose {
    Portee** staff;
    int32_t debut, fin;
    uint8_t quand;
    bool externe;  // it holds a nested one: its nested notes keep its display apart
  };
  std::vector<TupletPose> tuplets;
  // "I:tuplets when form value": the bracket shown when the notes are not
  // beamed alone (0), never (1) or always (2); a bracket (0) or a curve (1);
  // the number (0), nothing (1) or the ratio (2).
  uint8_t tupletsQuand = 0, tupletsForme = 0, tupletsValeur = 0;
  // The slurs written with their side ("('", "(,"), by the ticks of their
  // ends and their first note's pitch: the stems place the others once they
  // are final.
  struct CouleForcee {
    int32_t debut, fin;
    int16_t hauteur;
    bool dessus;
  };
  std::vector<CouleForcee> coulesForcees;
};

namespace {

VoixABC& Voix(TransfertABC* t) { return t->voix[t->courante]; }
bool PremiereVoix(TransfertABC* t) { return t->courante == 0; }
int16_t CoupeMesure(TransfertABC* t, int32_t tick);
void ResoutAlterations(VoixABC& v);

// A voice's new staff, treble clef. The bar rows and their times are brought
// up to date at once (the tune's budget counts the rows); the spacing columns
// once, when next read, rather than at each staff a tune of many voices makes.
Portee** NouvellePortee(Partition** score, uint32_t type, int16_t position = -1) {
  Portee** staff = CreePorteeVide(score, type, kClefSol, 0, position);
  if (!staff) return nullptr;
  SetTabEltMesureModifie(score, kTabEltEspacement | kTabEltTemps);
  UpdateTabEltMesure(score, kTabEltTemps);
  return staff;
}

// Whether music on the staves so far may reach the tick, within the tune's
// staff-bar budget and before the latest tick; said once when it may not.
bool DansBudget(TransfertABC* t, int64_t tick) {
  // A voice's time stops at the latest tick: what would start there is no
  // longer after the music before it, and is left out with the rest.
  if (tick >= kTempsMax) {
    if (!t->budgetSignale)
      Avertissement(0, 0, "The tune runs past the longest time a score may hold: the rest of its music is left out.");
    t->budgetSignale = true;
    return false;
  }
  const int64_t staves = std::max<int64_t>(1, (*t->score)->nbPortees);
  if (tick <= 0 || CvtTempsEnMesure(t->score, int32_t(tick)) < kMaxCasesABC / staves) return true;
  if (!t->budgetSignale)
    Avertissement(0, 0, "The tune holds more than %d bars on its %d staves: the rest of its music is left out.",
                  int(kMaxCasesABC / staves), int(staves));
  t->budgetSignale = true;
  return false;
}

// Inserts a note, rest or chord member that starts within the staff-bar
// budget; the index, or -1.
int32_t InsereDansBudget(TransfertABC* t, Portee** staff, const Signe* s, int32_t tick) {
  if (!DansBudget(t, tick)) return -1;
  return InsereNote(staff, s, tick);
}

// The system ends at the voice's current tick: the layout starts a new one
// after the bar the music reached. The first voice's lines make the systems:
// another voice's shorter line would end a system the first one goes on in.
void FinSysteme(TransfertABC* t, const VoixABC& v) {
  if (t->contexte && v.temps > 0 && PremiereVoix(t)) t->contexte->finsSysteme.push_back(v.temps);
}

int32_t Borne(int64_t v) { return int32_t(std::max<int64_t>(kLongueurMin, std::min<int64_t>(kLongueurMax, v))); }

// Index of the first record at exactly the tick, -1 when none starts there.
int32_t IndexATemps(Portee** staff, int32_t tick) {
  int32_t n;
  GetSignesPortee(staff, &n);
  int32_t i = CvtTempsEnIndexNote(staff, tick);
  if (i < 0 || i >= n || GetTempsLastCvtTempsEnIndxNote() != tick) return -1;
  return i;
}

uint8_t SignatureVisible(Partition** score, int16_t bar) {
  const TabEltMesure* rangs = GetLignesTabElt(GetTabEltMesureRuban(score));
  return rangs && bar >= 0 && bar < GetNbMesuresTabEltRuban(score) ? rangs[bar].signatureVisible : 0;
}

// A staff's key and clef entry at a bar (made for a key or clef change)
// decides whether the bar shows its meter there: it follows the bar's own
// signature, else a meter changing with the key would not be drawn.
void AccordeSignature(Partition** score, int16_t bar) {
  if (bar <= 0) return;
  const uint32_t montre = SignatureVisible(score, bar) ? uint32_t(kVisibleSignature) : 0u;
  for (int16_t k = 0; k < (*score)->nbPortees; k++) {
    Portee** staff = (*score)->portees[k];
    if (CvtNumMesureEnIndxTabTonalite(staff, bar) >= 0 &&
        (CvtMesureEnVisible(staff, bar) & kVisibleSignature) != montre)
      FixeVisibleMesure(score, staff, bar, montre, kVisibleSignature);
  }
}

void RetablitMesure(TransfertABC* t) {
  if (t->mesureARetablir < 0) return;
  const int16_t bar = t->mesureARetablir;
  // Only music that reaches the bar makes it: a voice still behind does not.
  if (CvtTempsEnMesure(t->score, t->voix[t->courante].temps) < bar) return;
  t->mesureARetablir = -1;
  // The meter comes back unchanged: nothing to show.
  FixeDivisionMesurePartition(t->score, bar, &t->divisionARetablir, SignatureVisible(t->score, bar), true);
}

void RechargeEtatMesure(TransfertABC*, VoixABC& v) {
  Tonalite k;
  CvtTempsEnTonalite(v.staff, v.temps, &k);
  for (auto& octave : v.etat) std::memcpy(octave, k.alterations, 7);
  std::memcpy(v.armure, k.alterations, 7);
}

// The last stored chord no longer joins the next one.
void CoupeGroupe(VoixABC& v) {
  if (v.dernierTemps < 0) return;
  int32_t i = IndexATemps(v.staff, v.dernierTemps);
  if (i < 0) return;
  int32_t n;
  Signe* s = GetSignesPortee(v.staff, &n);
  for (; i < n; i++) {
    s[i].flags &= uint16_t(~kSigneAccroche);
    if (!(s[i].flags & kSigneAccordSuite)) break;
  }
}

// The drawn note of the chord at the tick: the copies that hold the ends of
// a second tie or slur (not drawn) stand before it.
int32_t NoteDessinee(Portee** staff, int32_t tick) {
  int32_t i = IndexATemps(staff, tick), n = 0;
  const Signe* s = GetSignesPortee(staff, &n);
  while (s && i >= 0 && i + 1 < n && s[i].kind >= 0 && s[i].taille == 0 && (s[i].flags & kSigneAccordSuite)) i++;
  return i;
}

// A slur from the chord at one tick to the chord at a later one. A note that
// a tie or another slur already leaves or reaches lends the slur a copy of
// itself, not drawn: a note holds one end of each side, and the slur would
// otherwise take the tie's place.
int32_t CouleEntre(Portee** staff, int32_t debut, int32_t fin) {
  const auto hauteur = [&](int32_t tick) {
    const int32_t i = NoteDessinee(staff, tick);
    int32_t n = 0;
    const Signe* s = GetSignesPortee(staff, &n);
    return s && i >= 0 && i < n && s[i].kind >= 0 ? int32_t(s[i].kind) : -2;
  };
  const int32_t de = IndexATemps(staff, debut), a = IndexATemps(staff, fin);
  if (de < 0 || a <= de) return -1;
  const int32_t depart = XMLBoutLibre(staff, debut, hauteur(debut), true);
  const int32_t arrivee = depart >= 0 ? XMLBoutLibre(staff, fin, hauteur(fin), false) : -1;
  if (depart >= 0 && arrivee > depart && SetLiaison(staff, depart, staff, arrivee, kLiaisonCoule)) return depart;
  return -1;
}

// Closes the voice's last open slur on the chord at `fin`, keeping the side
// it was written with.
void FermeCoule(TransfertABC* t, VoixABC& v, int32_t fin) {
  if (v.coules.empty()) return;
  const int32_t debut = v.coules.back();
  v.coules.pop_back();
  int8_t cote = 0;
  if (v.cotesCoules.size() > v.coules.size()) {
    cote = v.cotesCoules[v.coules.size()];
    v.cotesCoules.resize(v.coules.size());
  }
  const int32_t depart = CouleEntre(v.staff, debut, fin);
  int32_t n = 0;
  const Signe* s = GetSignesPortee(v.staff, &n);
  if (depart < 0 || depart >= n || cote == 0 || t->coulesForcees.size() >= kMaxTextesABC) return;
  t->coulesForcees.push_back(TransfertABC::CouleForcee{debut, fin, s[depart].kind, cote > 0});
}

// Ties from the chord at `de` to the notes of the chord at `a` that have the
// same pitch, shaped as ties on the side away from the stem.
void LieAccords(Portee** staff, int32_t de, int32_t a) {
  int32_t i = IndexATemps(staff, a);
  if (i < 0 || IndexATemps(staff, de) < 0) return;
  // A chord's upper notes tie above, its lower ones below (highest first).
  const int32_t premier = i;
  int32_t membres = 1;
  {
    int32_t n;
    const Signe* s = GetSignesPortee(staff, &n);
    for (int32_t k = i; k + 1 < n && (s[k].flags & kSigneAccordSuite); k++) membres++;
  }
  for (;; i++) {
    int32_t n;
    const Signe* s = GetSignesPortee(staff, &n);
    if (!s || i >= n) return;
    const int16_t hauteur = s[i].kind;
    const bool suite = (s[i].flags & kSigneAccordSuite) != 0;
    const int32_t src = hauteur >= 0 ? RechercheSigne(staff, de, hauteur) : -1;
    s = GetSignesPortee(staff, &n);
    if (src >= 0 && src < n && s[src].kind == hauteur && IsCoulePourLieIndex(staff, src, i) &&
        SetLiaison(staff, src, staff, i, kLiaisonCoule)) {
      DataLiaison data;
      if (GetDataLiaisonNote(staff, src, &data)) {
        s = GetSignesPortee(staff, &n);
        const bool bas = (s[src].flags & kSigneQueueEnBas) != 0;
        const bool membre = (s[src].flags & kSigneAccordSuite) != 0;
        const int16_t ligne = XMLGetInterligneNote(staff, src, nullptr);
        const bool dessus = membres > 1 ? 2 * (i - premier) < membres - 1 : ligne >= -3;
        XMLFormeLie(&data, dessus, bas, bas, membre, ligne);
        SetDataLiaisonNote(staff, src, &data);
      }
    }
    if (!suite) return;
  }
}

// The nibbles of a ratio n:m (n low, m high), brought below 16 by their
// common factor, else the nearest ratio that fits (the value a note reads).
uint16_t RatioProduit(int32_t n, int32_t m) {
  if (n <= 0 || m <= 0) return 0;
  const int32_t g = std::gcd(n, m);
  n /= g, m /= g;
  if (n < 16 && m < 16) return uint16_t(n | (m << 4));
  double meilleur = 1e300;
  int32_t bn = 1, bm = 1;
  for (int32_t a = 1; a < 16; a++)
    for (int32_t b = 1; b < 16; b++) {
      const double e = std::fabs(double(a) * m / (double(b) * n) - 1.0);
      if (e < meilleur) meilleur = e, bn = a, bm = b;
    }
  return uint16_t(bn | (bm << 4));
}

// A tremolo between two notes or chords (!tremN! on the second, which
// starts where the first ends): each prints at twice its written value, the
// time the two share, and N strokes beyond their own beams join their stems
// as a beam link: the own beams reach the stems, the strokes stop short of
// them.
void TremoloDeuxNotes(Portee** staff, int32_t debutA, int32_t debutB, int32_t traits) {
  const int32_t a = IndexATemps(staff, debutA), b = IndexATemps(staff, debutB);
  int32_t n = 0;
  Signe* s = GetSignesPortee(staff, &n);
  if (!s || a < 0 || b <= a || b >= n || s[a].kind < 0 || s[b].kind < 0) return;
  if (int64_t(debutA) + s[a].duree != debutB) return;
  int32_t finB = b;
  while (finB + 1 < n && (s[finB].flags & kSigneAccordSuite)) finB++;
  for (int32_t k = a; k <= finB; k++)
    if (s[k].motTuplet & 0xF) return;
  // Ratio 2 in the time of 1, its number hidden and no bracket.
  for (int32_t k = a; k <= finB; k++) {
    s[k].motTuplet = uint16_t((s[k].motTuplet & 0xF000) | 0x0800 | 0x12);
    // The pair is a figure of its own: no beam of the meter joins it to its
    // neighbours or its two notes.
    s[k].flags &= uint16_t(~kSigneAccroche);
  }
  if (a > 0 && s[a - 1].kind >= 0)
    for (int32_t k = a - 1; k >= 0; k--) {
      s[k].flags &= uint16_t(~kSigneAccroche);
      if (k == 0 || !(s[k - 1].flags & kSigneAccordSuite)) break;
    }
  const int32_t affichee = int32_t(std::min<int64_t>(int64_t(s[a].duree) * 2, INT32_MAX));
  const int16_t propres = std::max<int16_t>(0, GetNbBarresSelonDureeNote(affichee, 0));
  if (!SetLiaison(staff, a, staff, b, kLiaisonAccroche)) return;
  DataAccroche d;
  if (!GetDataAccrocheNote(staff, a, &d)) return;
  d.forme[0] = 50;
  d.forme[1] = d.forme[2] = uint16_t(propres + std::clamp(traits, 1, 4));
  d.forme[5] = 4;
  d.forme[kFormeAccrocheTenues] = uint16_t(propres);
  SetDataAccrocheNote(staff, a, &d);
}

// "tuplets w f v": each a digit of its own; one out of range leaves its
// setting as it was.
void LitTuplets(TransfertABC* t, const std::string& valeurs) {
  uint8_t* reglages[3] = {&t->tupletsQuand, &t->tupletsForme, &t->tupletsValeur};
  size_t i = 0;
  for (uint8_t* r : reglages) {
    i = valeurs.find_first_not_of(" \t", i);
    if (i == std::string::npos) return;
    if (valeurs[i] >= '0' && valeurs[i] <= '2' && (i + 1 == valeurs.size() || valeurs[i + 1] == ' '))
      *r = uint8_t(valeurs[i] - '0');
    i = valeurs.find_first_of(" \t", i);
    if (i == std::string::npos) return;
  }
}

// A tuplet under a beam of its own shows its number alone; one whose notes
// are not all beamed together, or whose beam runs on into notes of its kind
// (the same beams, nothing tells where the tuplet ends), keeps its bracket.
// A neighbour with other beams (eighths after sixteenths) marks the end.
void CrochetsTuplets(TransfertABC* t) {
  for (const TransfertABC::TupletPose& p : t->tuplets) {
    if (p.quand == 2) continue;
    int32_t n = 0;
    Signe* s = GetSignesPortee(p.staff, &n);
    const int32_t a = IndexATemps(p.staff, p.debut);
    int32_t b = IndexATemps(p.staff, p.fin);
    if (!s || a < 0 || b < a || b >= n) continue;
    while (b + 1 < n && (s[b].flags & kSigneAccordSuite)) b++;
    const auto barres = [&](int32_t k) { return GetNbBarresSelonDureeNote(s[k].duree, uint8_t(s[k].motTuplet)); };
    const auto sansCrochet = [&] {
      for (int32_t k = a; k <= b; k++)
        if (p.externe && (s[k].tupletExterne & 0xF) != 0)
          s[k].tupletExterneAffichage &= uint8_t(~((kTupletCrochet | kTupletCourbe) >> 8));
        else s[k].motTuplet &= uint16_t(~(kTupletCrochet | kTupletCourbe));
    };
    if (p.quand == 1) {
      sansCrochet();
      continue;
    }
    // Its first and last notes sounded (a rest between them is under the beam).
    bool sousPoutre = s[a].kind >= 0 && s[b].kind >= 0;
    for (int32_t k = a; k <= b && sousPoutre; k++)
      sousPoutre =
          (s[k].motTuplet & 0xF) != 0 && (s[k].kind < 0 || barres(k) > 0) && (k == b || (s[k].flags & kSigneAccroche));
    if (!sousPoutre) continue;
    // The chord before, beamed to the first note.
    int32_t avant = a - 1;
    while (avant > 0 && (s[avant - 1].flags & kSigneAccordSuite)) avant--;
    if (a > 0 && s[avant].kind >= 0 && (s[avant].flags & kSigneAccroche) && barres(avant) == barres(a)) continue;
    if (b + 1 < n && s[b + 1].kind >= 0 && (s[b].flags & kSigneAccroche) && barres(b + 1) == barres(b)) continue;
    sansCrochet();
  }
  t->tuplets.clear();
}

// How far right (left below 0) of its place a fixed mark stands, in points:
// a breath mark is taken after the note, right of its head; an arpeggio's
// line stands clear of the chord's heads.
uint8_t DecalageFixe(uint8_t code) {
  if (code == kMarqueRespiration) return kDecalageRespiration;
  if (code == kMarkArpege) return uint8_t(int8_t(-3));
  return 0;
}

void AjouteMarques(VoixABC& v, int32_t index, const Evenement& ev) {
  int32_t n;
  Signe* s = GetSignesPortee(v.staff, &n);
  if (!s || index < 0 || index >= n) return;
  for (const Decoration& d : ev.decorations)
    if (d.code == 0) s[index].flags |= kSigneQueueEnBas | kSigneBit7;  // a stated stem (bit 7 until the end)
  const bool bas = (s[index].flags & kSigneQueueEnBas) != 0;
  int pas = bas ? 6 : -6;
  int decalage = 0;
  // Ornaments, fermatas and breath marks stand above whatever the stem: their
  // side does not turn with it.
  const auto fixe = [&](int32_t mark) {
    ParamEffet* e = mark >= 0 ? GetParamEffetIndexNote(v.staff, index) : nullptr;
    if (e && e->marks && mark < GetNbMarks(e->marks)) reinterpret_cast<Mark*>(*e->marks)[mark].octet4 = 0;
  };
  for (const Decoration& d : ev.decorations) {
    uint8_t code = d.code;
    if (!code) continue;
    switch (d.placement) {
      case kOrnement:
        fixe(AddMarkNote(v.staff, index, code, 0, 0, 0));
        decalage = pas;
        break;
      case kFixe: fixe(AddMarkNote(v.staff, index, code, DecalageFixe(code), 0, d.octet)); break;
      case kEmpile:
        // A roll's arc and an accent point by the stem's side: the arc
        // under a stem-up note, over a stem-down one.
        if (code == kMarkRoulementDessous && bas) code = kMarkRoulement;
        if (code == 55 && bas) code = 56;
        AddMarkNote(v.staff, index, code, 0, uint8_t(int8_t(decalage)), code == 55 || code == 56 || bas ? 0 : 64);
        decalage += pas;
        break;
    }
  }
}

// The grace notes gathered before the note, on it at `index` (of pitch
// `principale`): their pitches, slash, stems, slur and values.
void PoseGraces(TransfertABC* t, const VoixABC& v, Portee** staff, int32_t index, int16_t principale) {
  for (size_t g = 0; g < v.graces.size(); g++) {
    int d = std::max(-127, std::min(127, v.graces[g].hauteur - principale));
    // The written accidental spells the grace ("^A" an A sharp, never a B flat).
    AddGraceNote(staff, index, 0, uint8_t(int8_t(d)), v.graces[g].alteration, g == 0 ? 1 : 0, -1);
  }
  // Only an acciaccatura is slashed; "{g}" is a plain grace note. Grace
  // stems stand up whatever the main note's stem, and they are slurred to
  // their note unless the tune says otherwise.
  if (ParamEffet* e = GetParamEffetIndexNote(staff, index)) {
    e->quatreOctets[kGraceOctetBarre] = v.graceBarree ? 1 : 0;
    e->quatreOctets[kGraceOctetQueueEnBas] = 0;
    // Bagpipe music ("K:HP", "K:Hp") writes its gracings as 32nds, unslurred.
    const std::string& k = t->tune->champs[kChampK];
    const size_t d = k.find_first_not_of(' ');
    const bool cornemuse = d != std::string::npos && (k.compare(d, 2, "HP") == 0 || k.compare(d, 2, "Hp") == 0) &&
                           (k.size() == d + 2 || uint8_t(k[d + 2]) <= ' ');
    e->quatreOctets[kGraceOctetCoule] = t->tune->coulesGraces && !cornemuse ? 1 : 0;
    // A grace written at the note length is an eighth alone and a
    // sixteenth in a group, as ABC tunes are engraved; "{B/}" halves it,
    // "{B2}" doubles it, from a 64th up to a quarter. Values in 64ths of a
    // quarter; the series takes its longest, each grace halving it as
    // often as it is shorter.
    const int32_t unite = cornemuse ? 8 : v.graces.size() > 1 ? 16 : 32;
    const auto valeur = [&](const NoteABC& g) {
      const int64_t v64 = int64_t(unite) * g.longueur / std::max<int32_t>(1, t->longueurDefaut);
      int32_t p = 4;
      while (p < 64 && p * 2 <= v64) p *= 2;
      return p;
    };
    int32_t longue = 4;
    for (const NoteABC& g : v.graces) longue = std::max(longue, valeur(g));
    e->quatreOctets[kGraceOctetDuree] = uint8_t(longue);
    for (size_t g = 0, k = 0; g < v.graces.size() && k < size_t(kNbGraceNotes); k++) {
      if (!e->graces[k].utilise) continue;
      int8_t moities = 0;
      for (int32_t p = valeur(v.graces[g]); p < longue; p *= 2) moities++;
      e->graces[k].decalageDuree = moities;
      g++;
    }
  }
}

void ValideNoteEnCours(TransfertABC* t) {
  VoixABC& v = Voix(t);
  if (!v.enAttente) return;
  ResoutAlterations(v);
  v.enAttente = false;
  v.accordOuvert = false;
  Evenement ev = std::move(v.ev);
  v.ev = Evenement();
  // The event's room for notes goes back to the voice once stored: a tune
  // of thousands of notes would otherwise take a fresh block for each.
  struct RendPlace {
    std::vector<NoteABC>& de;
    std::vector<NoteABC>& vers;
    ~RendPlace() {
      if (!vers.empty() || vers.capacity() >= de.capacity()) return;
      de.clear();
      vers.swap(de);
    }
  } rend{ev.notes, v.ev.notes};
  if (ev.notes.empty()) return;
  // An octave clef ("treble-8") leaves the letters at their places on the
  // staff and sounds them an octave away: the notes are kept at their sound,
  // which the clef draws back at the written place.
  {
    Clef clef;
    CvtMesureEnClef(v.staff, CvtTempsEnMesure(t->score, v.temps), &clef);
    if (clef.decalageOctave != 0)
      for (NoteABC& n : ev.notes)
        if (n.hauteur >= 0) n.hauteur = int16_t(std::clamp(n.hauteur + 12 * int(clef.decalageOctave), 0, 127));
  }
  if (!v.grace) RetablitMesure(t);
  if (!v.grace && PremiereVoix(t) && t->coupureLigne >= 0) {
    if (t->coupureLigne == v.temps) CoupeMesure(t, v.temps);
    t->coupureLigne = -1;
  }
  if (v.grace) {
    for (const NoteABC& n : ev.notes)
      if (n.hauteur >= 0 && v.graces.size() < kMaxGraces) v.graces.push_back(n);
    return;
  }
  bool tuplet = v.tupletReste > 0 && v.tupletP > 0;
  const bool imbrique = tuplet && v.externeReste > 0 && v.externeP > 0 && v.externeQ > 0;
  const int32_t tupletP = v.tupletP, tupletQ = v.tupletQ, externeP = v.externeP, externeQ = v.externeQ;
  uint16_t motTuplet = 0, larges = 0;
  uint8_t place = 0;
  // A tuplet's notes stay one group whatever their values (a half and a
  // quarter under one bracket), as its bracket is drawn over its group.
  bool suiteTuplet = false, tupletContinue = false;
  if (tuplet) {
    suiteTuplet = v.tupletFaits > 0;
    if (!suiteTuplet) v.tupletDebut = v.temps;
    if (!suiteTuplet && !imbrique) v.tupletEnglobe = false;
    // Where each tuplet starts, for the drawing: two under one beam stay
    // apart, and one goes on past a break in the beams.
    place = suiteTuplet ? kTupletPlaceSuite : kTupletPlacePremiere;
    if (imbrique) {
      if (v.externeFaits == 0) v.externeDebut = v.temps;
      place |= uint8_t((v.externeFaits > 0 ? kTupletPlaceSuite : kTupletPlacePremiere) << kTupletPlaceExterne);
      v.externeFaits++;
    }
    // A tuplet's last note: its notes are all in.
    if (v.tupletReste == 1 && v.tupletDebut >= 0)
      t->tuplets.push_back(
          TransfertABC::TupletPose{v.staff, v.tupletDebut, v.temps, t->tupletsQuand, !imbrique && v.tupletEnglobe});
    if (imbrique && v.externeReste == 1 && v.externeDebut >= 0)
      t->tuplets.push_back(TransfertABC::TupletPose{v.staff, v.externeDebut, v.temps, t->tupletsQuand, true});
    v.tupletReste--;
    v.tupletFaits = v.tupletReste > 0 ? v.tupletFaits + 1 : 0;
    tupletContinue = v.tupletReste > 0;
    // The number over a bracket unless the tune asks for another display.
    uint16_t affichage = t->tupletsForme == 1 ? kTupletCrochet | kTupletCourbe : kTupletCrochet;
    if (t->tupletsValeur == 1) affichage |= kTupletCache;
    else if (t->tupletsValeur == 2) affichage |= kTupletRatio;
    // Numbers past 15 (the 17 of (17:3) stay beside the word, which holds the
    // nearest ratio that fits for the notes' value.
    larges = v.tupletP > 15 || v.tupletQ > 15 ? uint16_t(v.tupletP | (v.tupletQ << 8)) : uint16_t(0);
    motTuplet =
        uint16_t((larges ? RatioProduit(v.tupletP, v.tupletQ) : uint16_t(v.tupletP | (v.tupletQ << 4))) | affichage);
    if (imbrique) {
      // A note of both: its value from the two ratios multiplied; the
      // drawing shows each, in the tune's display.
      motTuplet = uint16_t(RatioProduit(tupletP * externeP, tupletQ * externeQ) | affichage);
      v.externeReste--;
      if (v.tupletReste == 0 && v.externeReste > 0) {
        // The nested tuplet ends; the one around it goes on.
        v.tupletP = v.externeP;
        v.tupletQ = v.externeQ;
        v.tupletReste = v.externeReste;
        v.tupletFaits = v.externeFaits;
        v.tupletDebut = v.externeDebut;
        v.tupletEnglobe = true;
        v.externeReste = 0;
        tupletContinue = true;
      }
    }
  }
  bool silence = false;
  for (NoteABC& n : ev.notes) {
    int64_t l = int64_t(n.longueur) * ev.facteurNum / ev.facteurDen;
    if (tuplet) {
      if (l < 1) {
        if (!t->dureeSignalee)
          Avertissement(0, 0, "Wrong ABC file : Illegal note duration. This can occurs many time in the file.");
        t->dureeSignalee = true;
        l = kNoire;
      }
      l = l * tupletQ / tupletP;
      if (imbrique) l = l * externeQ / externeP;
    }
    n.longueur = Borne(l);
    if (n.hauteur < 0) silence = true;
  }
  // A chord lasts as long as its first note, and so do all its notes.
  const int32_t pas = ev.notes[0].longueur;
  for (NoteABC& n : ev.notes) n.longueur = pas;
  const bool court = !silence && pas < kNoire;
  if (!court && !suiteTuplet) CoupeGroupe(v);

  const int32_t debut = v.temps;
  Portee** staff = v.staff;
  const bool batterie = (*staff)->type == kTypePorteeBatterie;
  int32_t index = -1;
  for (const NoteABC& n : ev.notes) {
    if (n.hauteur < 0 && batterie) continue;
    Signe s;
    int16_t h = n.hauteur;
    if (h >= 0 && (*staff)->type == kTypePorteeGregorien) h = int16_t(std::max(0, h - 12));
    RazNote(&s, h >= 0 ? int8_t(h) : int8_t(kSigneSilence), n.longueur);
    s.alteration = n.alteration;
    s.motTuplet = motTuplet;
    s.tupletPlace = place;
    if (!imbrique) s.tupletNombres = larges;
    if (imbrique) {
      s.tupletExterne = uint8_t(std::min(externeP, 15) | (std::min(externeQ, 15) << 4));
      s.tupletExterneAffichage = uint8_t((motTuplet >> 8) & 0xF);
      s.tupletAffiche = uint8_t(std::min(tupletP, 15) | (std::min(tupletQ, 15) << 4));
    }
    if (court || tupletContinue) s.flags |= kSigneAccroche;
    if (n.hauteur < 0 && ev.invisible) s.flags |= kSigneCache;
    int32_t r = InsereDansBudget(t, staff, &s, debut);
    if (r >= 0 && index < 0) index = r;
  }
  v.temps = int32_t(std::min<int64_t>(int64_t(debut) + pas, kTempsMax));
  if (index < 0) return;
  v.stocke = true;
  if (!silence) {
    v.notesChantees.push_back(debut);
    v.apresParoles = false;
  }
  index = IndexATemps(staff, debut);
  if (index < 0) return;

  // A tie links each note of the chord before to the note of the same pitch
  // here; both keep their written values, as a tie between bars needs.
  const int32_t source = debut;
  if (v.lieSource >= 0 && !silence) LieAccords(staff, v.lieSource, debut);
  v.lieSource = ev.lie ? source : -1;
  v.hauteursStockees.clear();
  for (const NoteABC& n : ev.notes)
    if (n.hauteur >= 0) v.hauteursStockees.push_back(n.hauteur);
  if (ev.tremolo > 0 && !silence && !tuplet && v.dernierTemps >= 0)
    TremoloDeuxNotes(staff, v.dernierTemps, source, ev.tremolo);
  v.dernierTemps = source;
  index = IndexATemps(staff, source);
  if (index < 0) return;

  for (int32_t k = 0; k < ev.slurDebuts; k++) {
    v.coules.push_back(source);
    v.cotesCoules.push_back(size_t(k) < ev.slurCotes.size() ? ev.slurCotes[size_t(k)] : 0);
  }
  for (int32_t k = 0; k < ev.slurFins && !v.coules.empty(); k++) FermeCoule(t, v, source);
  index = NoteDessinee(staff, source);
  if (index < 0) return;
  int32_t n;
  Signe* s = GetSignesPortee(staff, &n);
  if (!v.graces.empty() && s[index].kind >= 0) PoseGraces(t, v, staff, index, s[index].kind);
  v.graces.clear();
  v.graceBarree = false;
  AjouteMarques(v, index, ev);
  // The voice's stated stem side, on each note of the chord, where the note
  // states none of its own.
  s = GetSignesPortee(staff, &n);
  if (v.queue != 0 && s && index < n && s[index].kind >= 0 && !(s[index].flags & kSigneBit7))
    for (int32_t k = index; k < n; k++) {
      s[k].flags = uint16_t(v.queue < 0 ? (s[k].flags | kSigneQueueEnBas) : (s[k].flags & ~kSigneQueueEnBas));
      s[k].flags |= kSigneBit7;
      if (!(s[k].flags & kSigneAccordSuite)) break;
    }
  // A trill's wavy line runs from its sign over the notes up to the end of
  // the note its closing mark stands before.
  if (v.trilleFermee) {
    v.trilleFermee = false;
    const int32_t de = v.trilleDebut >= 0 ? NoteDessinee(staff, v.trilleDebut) : -1;
    ParamEffet* e = de >= 0 ? GetParamEffetIndexNote(staff, de) : nullptr;
    if (e && v.temps > v.trilleDebut) e->finTrille = v.temps;
    v.trilleDebut = -1;
  }
}

// A new event, taking what the tokens before it asked for the next note.
void NouvelEvenement(VoixABC& v) {
  std::vector<NoteABC> place = std::move(v.ev.notes);
  place.clear();
  v.ev = Evenement();
  v.ev.notes = std::move(place);
  v.ev.decorations = std::move(v.decorationsSuivantes);
  v.decorationsSuivantes.clear();
  v.textesEnAttente.clear();
  v.ev.tremolo = v.tremoloSuivant;
  v.tremoloSuivant = 0;
  v.ev.slurDebuts = v.slurDebutsSuivants;
  v.slurDebutsSuivants = 0;
  v.ev.slurCotes = std::move(v.slurCotesSuivants);
  v.slurCotesSuivants.clear();
  v.ev.facteurNum = v.suivantNum;
  v.ev.facteurDen = v.suivantDen;
  v.suivantNum = v.suivantDen = 1;
  v.enAttente = true;
}

// The graces take nothing asked for the note after them; it waits for the
// main note.
void GardeAvantGraces(VoixABC& v) {
  Evenement& g = v.avantGraces;
  g.decorations.insert(g.decorations.end(), v.decorationsSuivantes.begin(), v.decorationsSuivantes.end());
  v.decorationsSuivantes.clear();
  g.slurDebuts += v.slurDebutsSuivants;
  v.slurDebutsSuivants = 0;
  g.slurCotes.insert(g.slurCotes.end(), v.slurCotesSuivants.begin(), v.slurCotesSuivants.end());
  v.slurCotesSuivants.clear();
  if (g.tremolo == 0) g.tremolo = v.tremoloSuivant;
  v.tremoloSuivant = 0;
  if (g.facteurNum == 1 && g.facteurDen == 1) g.facteurNum = v.suivantNum, g.facteurDen = v.suivantDen;
  v.suivantNum = v.suivantDen = 1;
}

void RendAvantGraces(VoixABC& v) {
  Evenement& g = v.avantGraces;
  v.decorationsSuivantes.insert(v.decorationsSuivantes.begin(), g.decorations.begin(), g.decorations.end());
  v.slurDebutsSuivants += g.slurDebuts;
  v.slurCotesSuivants.insert(v.slurCotesSuivants.begin(), g.slurCotes.begin(), g.slurCotes.end());
  if (v.tremoloSuivant == 0) v.tremoloSuivant = g.tremolo;
  if (v.suivantNum == 1 && v.suivantDen == 1) v.suivantNum = g.facteurNum, v.suivantDen = g.facteurDen;
  g = Evenement();
}

// The accidental of a note whose octave is now known. One written in the
// bar holds for the notes of its letter in its octave up to the bar line
// (what a musician reads, and the ABC standard's rule), not for the other
// octaves ("^F f" is an F sharp and a plain f).
void ResoutAlteration(VoixABC& v, NoteABC& n) {
  if (n.etape < 0 || n.etape > 6 || n.hauteur < 0) return;
  int etape = n.etape;
  n.etape = -1;
  // A "middle=" or "octave=" moves the written letter before its key and
  // the bar's accidentals are read: they are those of the place it stands at.
  if (const int pas = v.decalageMilieu + 7 * v.octavesEcrites; pas != 0) {
    static const int demiTons[7] = {0, 2, 4, 5, 7, 9, 11};
    const int d = std::clamp(n.hauteur / 12 * 7 + etape + pas, 0, 10 * 7 + 4);
    etape = d % 7;
    n.hauteur = int16_t(d / 7 * 12 + demiTons[etape]);
  }
  uint8_t& etat = v.etat[std::clamp(n.hauteur / 12, 0, kOctavesABC - 1)][etape];
  int h = n.hauteur;
  uint8_t alteration = kAlterationAucune;
  switch (n.prefixe) {
    case 0:
      // A sharp or flat written earlier in the bar spells the note: "^A ...
      // A" is A sharp twice, never a B flat (the key spells its own).
      if (etat == 3) h--;
      else if (etat == 1) h++;
      if ((etat == 3 || etat == 1) && etat != v.armure[etape]) alteration = etat;
      // A note tied over from the bar before keeps that note's pitch: "^F2-|F2"
      // holds an F sharp, printed without its sign.
      if (v.lieSource >= 0 && etat == v.armure[etape]) {
        const auto& lies = v.hauteursStockees;
        if (std::find(lies.begin(), lies.end(), h) == lies.end())
          for (int16_t p : lies)
            if (p != h && std::abs(p - h) <= 2) {
              h = p;
              alteration = kAlterationAucune;
              break;
            }
      }
      break;
    case 1:
      h -= 2;
      alteration = 5;
      break;
    case 2:
      etat = 3;
      alteration = 3;
      h--;
      break;
    case 3:
      etat = 0;
      alteration = 0;
      break;
    case 4:
      etat = 1;
      alteration = 1;
      h++;
      break;
    case 5:
      h += 2;
      alteration = 4;
      break;
  }
  // A sign the tune writes is printed, even where the key or the bar
  // already gives the note its pitch (a courtesy sign).
  if (n.prefixe != 0) alteration |= kAlterationToujours;
  n.hauteur = int16_t(std::clamp(h, 0, 127));
  n.alteration = alteration;
}

void ResoutAlterations(VoixABC& v) {
  for (NoteABC& n : v.ev.notes) ResoutAlteration(v, n);
}

void TraiteFreqNote(TransfertABC* t, int etape, int demiTon) {
  VoixABC& v = Voix(t);
  if (!(v.accordOuvert && v.enAttente)) {
    ValideNoteEnCours(t);
    NouvelEvenement(v);
  }
  // The chord's notes before this one have their octaves.
  ResoutAlterations(v);
  if (v.ev.notes.size() >= kMaxNotesAccord) return;
  NoteABC note{int16_t(60 + demiTon), kAlterationAucune, t->longueurDefaut};
  note.etape = int8_t(etape);
  note.prefixe = v.prefixe;
  v.prefixe = 0;
  v.ev.notes.push_back(note);
}

void TraiteSilence(TransfertABC* t, bool invisible) {
  VoixABC& v = Voix(t);
  ValideNoteEnCours(t);
  NouvelEvenement(v);
  v.ev.invisible = invisible;
  v.ev.notes.push_back(NoteABC{-1, kAlterationAucune, t->longueurDefaut});
  v.prefixe = 0;
}

// Length changes go to the chord's last note while it is open, else to the
// whole event.
template <typename F>
void ChangeLongueur(VoixABC& v, F f) {
  if (!v.enAttente || v.ev.notes.empty()) return;
  if (v.accordOuvert) {
    v.ev.notes.back().longueur = Borne(f(int64_t(v.ev.notes.back().longueur)));
  } else {
    for (NoteABC& n : v.ev.notes) n.longueur = Borne(f(int64_t(n.longueur)));
  }
}

int32_t LitNombre(const std::string& s, size_t* i, bool* lu) {
  int32_t v = 0;
  *lu = false;
  while (*i < s.size() && s[*i] >= '0' && s[*i] <= '9') {
    if (v < 100000) v = v * 10 + (s[*i] - '0');
    (*i)++;
    *lu = true;
  }
  return v;
}

// A meter that a bar of this length fits: the meter's own beat, else the
// smallest denominator whose beats it fills.
bool DivisionPourLongueur(const DivisionTemporelle& actuelle, int32_t longueur, DivisionTemporelle* out) {
  int32_t den = 0;
  if (actuelle.denominateur > 0 && longueur % (kDureeRonde / actuelle.denominateur) == 0 &&
      kDureeRonde % actuelle.denominateur == 0)
    den = actuelle.denominateur;
  for (int32_t d = 2; d <= 16 && !den; d++)
    if (kDureeRonde % d == 0 && longueur % (kDureeRonde / d) == 0) den = d;
  // A bar of 32nds or 64ths ("c//d//c// ..." in 9/8) counts them.
  for (int32_t d = 32; d <= 64 && !den; d *= 2)
    if (longueur % (kDureeRonde / d) == 0) den = d;
  if (!den) return false;
  int32_t num = longueur / (kDureeRonde / den);
  if (num < 1 || num > 128) return false;
  std::memset(out, 0, sizeof *out);
  out->numerateur = int16_t(num);
  out->denominateur = int16_t(den);
  out->partieAdditive1 = int16_t(num);
  out->denominateurAdditif = int16_t(den);
  out->octet2 = 1;
  GetDefautMasqueAccroche(int16_t(num), out->masqueAccroche);
  out->groupePar4 = CanDivisionTemporelleGroupBy4(out) ? 1 : 0;
  return true;
}

// The clefs and keys of a voice for the staff of an overlay of it, which
// reads and draws its notes in them.
void CopieClesVoix(Portee** de, Portee** vers) {
  if (!de || !vers || de == vers) return;
  Handle copie = DupliqueTabTonalite(de, 0);
  if (!copie) return;
  (*vers)->affichee = 0;
  DisposeTabTonalite(vers);
  (*vers)->tabTonalite = copie;
  (*vers)->nbTonalites = int16_t(GetHandleSize(copie) / int32_t(sizeof(EltTabTonalite)));
  (*vers)->affichee = 1;
}

// Where the music of a staff ends: the sum of its records' durations, a
// chord counted once.
int64_t FinPortee(Portee** staff) {
  int32_t n = 0;
  const Signe* s = GetSignesPortee(staff, &n);
  int64_t fin = 0;
  for (int32_t i = 0; s && i < n; i++)
    if (!(s[i].flags & kSigneAccordSuite) && s[i].duree > 0) fin += s[i].duree;
  return fin;
}

// Unseen rests bring a staff's music from where it ends to the tick: the
// rest of its last bar, the bars between, the start of the tick's bar.
void ComblePortee(TransfertABC* t, Portee** staff, int32_t tick) {
  Partition** score = t->score;
  int64_t de = FinPortee(staff);
  for (int64_t k = 0; de < tick && k < kMaxCasesABC; k++) {
    const int16_t bar = CvtTempsEnMesure(score, int32_t(de));
    const int64_t fin =
        std::min<int64_t>(int64_t(CvtMesureEnTemps(score, bar)) + CvtMesureEnDureeMesure(score, bar), tick);
    int32_t n = 0;
    GetSignesPortee(staff, &n);
    if (fin <= de || !InsereSilencesFantomes(staff, n, 1, int32_t(fin - de))) return;
    de = fin;
  }
}

// A voice overlay ('&'): the notes after it, up to the bar line, are a
// voice of their own over the bar written so far, from the bar's start (or,
// after "(&", from there on across bar lines until "&)"). Each layer of a
// voice has a staff of its own right under the voice's (created at its first
// overlay, and merged with it once the tune is read), so that the bar reads
// as voices sharing one staff. False when the tune's voice or staff-bar
// budget leaves no room for one.
bool OuvreSurimpression(TransfertABC* t) {
  ValideNoteEnCours(t);
  const size_t courante = t->courante;
  const size_t principale = t->voix[courante].principale >= 0 ? size_t(t->voix[courante].principale) : courante;
  const int32_t couche = t->voix[courante].principale >= 0 ? t->voix[courante].couche + 1 : 1;
  CoupeGroupe(t->voix[courante]);
  size_t trouve = t->voix.size();
  for (size_t k = 0; k < t->voix.size(); k++)
    if (t->voix[k].principale == int32_t(principale) && t->voix[k].couche == couche) trouve = k;
  if (trouve == t->voix.size()) {
    Partition** score = t->score;
    Portee** dessus = t->voix[principale].staff;
    if (!dessus || t->voix.size() >= kMaxVoixABC ||
        int64_t((*score)->nbPortees + 1) * GetNbMesuresTabEltRuban(score) > kMaxCasesABC)
      return false;
    // Under the voice's staff and its lower layers.
    Portee** staff =
        NouvellePortee(score, (*dessus)->type, int16_t(std::min<int32_t>((*dessus)->index + couche, INT16_MAX)));
    if (!staff) return false;
    VoixABC nv;
    // No voice field can name it: its name starts with a control character.
    nv.id = "\x01&" + t->voix[principale].id + "&" + std::to_string(couche);
    nv.staff = staff;
    nv.gregorienne = t->voix[principale].gregorienne;
    nv.principale = int32_t(principale);
    nv.couche = couche;
    t->voix.push_back(std::move(nv));
    trouve = t->voix.size() - 1;
  }
  VoixABC& o = t->voix[trouve];
  const VoixABC& v = t->voix[principale];
  CopieClesVoix(v.staff, o.staff);
  o.traverse = v.debutSurimpression >= 0;
  const int32_t debut = o.traverse ? v.debutSurimpression : v.debutMesure;
  // Never back over what the layer already holds.
  ComblePortee(t, o.staff, debut);
  o.temps = int32_t(std::min<int64_t>(std::max<int64_t>(FinPortee(o.staff), debut), kTempsMax));
  o.debutMesure = CvtMesureEnTemps(t->score, CvtTempsEnMesure(t->score, o.temps));
  o.dernierTemps = -1;
  o.lieSource = -1;
  t->courante = trouve;
  RechargeEtatMesure(t, o);
  return true;
}

// Back from an overlay to the voice it lays over, its pending note stored:
// at its bar line, or, for one that runs across bar lines, at "&)" only.
void FermeSurimpression(TransfertABC* t, bool fin = false) {
  if (t->voix[t->courante].principale < 0 || (t->voix[t->courante].traverse && !fin)) return;
  ValideNoteEnCours(t);
  CoupeGroupe(t->voix[t->courante]);
  t->voix[t->courante].traverse = false;
  t->courante = size_t(t->voix[t->courante].principale);
}

void FermeVolta(TransfertABC* t, int32_t tick) {
  if (!t->voltaEnAttente) return;
  t->voltaEnAttente = false;
  AjouteRupture(t->score, 10, tick, true);
}

// A plain bar line at the end of the bar before `bar` (at its start when
// nothing comes before it).
void BarreFinMesure(Partition** score, int16_t preset, int16_t bar) {
  if (bar > 0) AjouteRuptureEnMesure(score, preset, int16_t(bar - 1), false, true);
  else AjouteRuptureEnMesure(score, preset, 0, true, true);
}

// Bar-line kinds of the music text.
enum : int {
  kBarreSimple = 0,
  kBarreDoubleABC = 2,
  kBarreDebutEpaisse = 3,
  kBarreFinale = 4,
  kBarreRepriseDouble = 5,
  kBarreDebutReprise = 6,
  kBarreFinReprise = 7,
  kBarreFinRepriseVolta = 8,
  kBarrePointilleeABC = 9,
  kBarreInvisibleABC = 10,
};

// An ending played on the passes; a label, when the file writes one in
// words ("last time"), is drawn instead of the numbers.
void Volta(TransfertABC* t, uint32_t passages, const std::string& label = std::string()) {
  VoixABC& v = Voix(t);
  if (!PremiereVoix(t) || !passages) return;
  int16_t bar = CvtTempsEnMesure(t->score, v.temps);
  if (GetIndexTypeRupturePresent(t->score, 1, bar) >= 0) return;
  int16_t i = AjouteRupture(t->score, 9, v.temps, true);
  if (Rupture* r = GetRupture(t->score, i)) {
    std::memset(r->passagesVolta, 0, sizeof r->passagesVolta);
    for (int k = 0; k < kNbPassagesVolta; k++)
      if (passages & (1u << k)) r->passagesVolta[k] = 1;
    if (!label.empty()) {
      // The bracket, then the words ('$' doubled: it starts an escape).
      std::string texte = "$[";
      for (char c : label) {
        if (texte.size() + 3 > size_t(kTailleTexteRupture)) break;
        texte += c;
        if (c == '$') texte += '$';
      }
      std::snprintf(r->texte, sizeof r->texte, "%s", texte.c_str());
    }
    t->voltaEnAttente = true;
    t->passagesVolta = passages;
    t->finLigneVolta = -1;
  }
}

// Whether a bar line stands just before s[i], blanks aside.
// The name of the inline field that the '[' at i opens ("[K:D]", and as
// loosely written as "[ I:...]" or "[+:...]"), npos when it opens none: no
// chord, ending or bar line has a ':' after its first letter.
size_t ChampEnLigne(const std::string& s, size_t i) {
  size_t k = i + 1;
  while (k < s.size() && s[k] == ' ') k++;
  if (k + 1 >= s.size() || s[k + 1] != ':') return std::string::npos;
  return std::isalpha(uint8_t(s[k])) || s[k] == '+' ? k : std::string::npos;
}

bool ApresBarre(const std::string& s, size_t i) {
  while (i > 0 && (s[i - 1] == ' ' || s[i - 1] == '\t')) i--;
  return i > 0 && (s[i - 1] == '|' || s[i - 1] == ':');
}

// An ending labelled in words ("[\"last time\""): played on the pass after
// those of the ending before it.
void VoltaNommee(TransfertABC* t, const std::string& s, size_t* i) {
  size_t f = s.find_first_of("\"\\", *i + 2);
  if (f == std::string::npos) f = s.size();
  const std::string label = s.substr(*i + 2, f - *i - 2);
  *i = f < s.size() && s[f] == '"' ? f + 1 : f;
  ValideNoteEnCours(t);
  if (PremiereVoix(t)) FermeVolta(t, Voix(t).temps);
  int k = 0;
  while (k < kNbPassagesVolta - 1 && (t->passagesVolta >> k) > 1) k++;
  if (t->passagesVolta == 0) k = -1;
  Volta(t, 1u << std::min(k + 1, kNbPassagesVolta - 1), label);
}

// What was written after the voice's last note and before a bar line, a
// line end or the part's end ("c \"_D.C.\"|", "e2H:|", "A!fermata!|") is
// that note's: its texts and marks stand there, not on the next note (or
// nowhere, after the last one).
void RattacheAuDernier(TransfertABC* t, VoixABC& v) {
  if (v.dernierTemps < 0 || v.dernierTemps >= v.temps) return;
  for (size_t k : v.textesEnAttente)
    if (k < t->textes.size() && t->textes[k].temps == v.temps) t->textes[k].temps = v.dernierTemps;
  v.textesEnAttente.clear();
  if (v.decorationsSuivantes.empty()) return;
  Evenement ev;
  std::vector<Decoration> suivantes;
  // A stated stem belongs to the next note: it stays for it.
  for (const Decoration& d : v.decorationsSuivantes) (d.code == 0 ? suivantes : ev.decorations).push_back(d);
  v.decorationsSuivantes = std::move(suivantes);
  if (ev.decorations.empty()) return;
  AjouteMarques(v, NoteDessinee(v.staff, v.dernierTemps), ev);
}

// How long the bar of the music that starts at the bar lasts: a bar cut in
// pieces (for a clef, at a line's end) as long as its pieces together.
int32_t DureeMesureEntiere(TransfertABC* t, int16_t bar, bool* coupee = nullptr) {
  Partition** score = t->score;
  int32_t duree = CvtMesureEnDureeMesure(score, bar);
  for (int32_t fin = CvtMesureEnTemps(score, bar) + duree;
       std::find(t->coupures.begin(), t->coupures.end(), fin) != t->coupures.end();) {
    const int16_t suite = CvtTempsEnMesure(score, fin);
    if (suite <= bar || CvtMesureEnTemps(score, suite) != fin) break;
    if (coupee) *coupee = true;
    duree += CvtMesureEnDureeMesure(score, suite);
    fin += CvtMesureEnDureeMesure(score, suite);
  }
  return duree;
}

void TraiteBarre(TransfertABC* t, int kind) {
  FermeSurimpression(t);
  ValideNoteEnCours(t);
  VoixABC& v = Voix(t);
  CoupeGroupe(v);
  if (v.temps > v.debutMesure) RattacheAuDernier(t, v);
  Partition** score = t->score;
  const int32_t longueur = v.temps - v.debutMesure;
  if (longueur > 0) {
    int16_t bar = CvtTempsEnMesure(score, v.debutMesure);
    bool coupee = false;
    const int32_t duree = DureeMesureEntiere(t, bar, &coupee);
    if (longueur != duree) {
      DivisionTemporelle actuelle, nouvelle;
      CvtMesureEnDivisionTemporelle(score, bar, &actuelle);
      if (PremiereVoix(t) && !coupee && CvtMesureEnTemps(score, bar) == v.debutMesure &&
          DivisionPourLongueur(actuelle, longueur, &nouvelle)) {
        // A short or long bar takes a meter of its own; the next bar goes back.
        // The filler rests that completed the bar under its old meter go
        // first, else they would make bars of the new one past the music.
        for (int16_t k = 0; k < (*score)->nbPortees; k++) {
          Portee** p = (*score)->portees[k];
          int32_t n;
          const Signe* sg = GetSignesPortee(p, &n);
          while (n > 0 && sg[n - 1].kind == kSigneSilenceFantome) {
            SupprimeSigne(p, n - 1);
            sg = GetSignesPortee(p, &n);
          }
        }
        // It still states the meter in force, shown only where it was.
        CopieSignatureEcrite(&nouvelle, actuelle);
        FixeDivisionMesurePartition(score, bar, &nouvelle, SignatureVisible(score, bar), true);
        if (longueur < duree) {
          // A pickup is bar 0 of the count, as musicians number it.
          if (bar == 0 || (v.debutMesure == t->finCourte && longueur == t->manqueCourte)) {
            t->nonComptees.push_back(v.debutMesure);
          } else {
            t->finCourte = v.temps;
            t->manqueCourte = duree - longueur;
          }
        }
        t->mesureARetablir = int16_t(bar + 1);
        t->divisionARetablir = actuelle;
      } else if (longueur < duree) {
        Signe r;
        RazNote(&r, kSigneSilence, duree - longueur);
        if ((*v.staff)->type != kTypePorteeBatterie) InsereDansBudget(t, v.staff, &r, v.temps);
        v.temps = int32_t(std::min<int64_t>(int64_t(v.temps) + duree - longueur, kTempsMax));
      }
    }
  }
  if (PremiereVoix(t)) {
    t->coupureLigne = -1;
    if (kind > 0) FermeVolta(t, v.temps);
    const int16_t mesure = CvtTempsEnMesure(score, v.temps);
    switch (kind) {
      // A double or dotted bar line closes the bar before it: set at the
      // start of the next bar, one that ends the music made an empty bar.
      case kBarreDoubleABC: BarreFinMesure(score, 6, mesure); break;
      case kBarreDebutEpaisse: {
        // At the music's start the heavy-light line opens it after the clef,
        // key and meter, as a repeat start stands, not before the clef.
        Rupture* r = GetRupture(score, AjouteRupture(score, 1, v.temps, true));
        if (r && v.temps == 0) r->placement = kRupturePlacementDebut1;
        break;
      }
      case kBarreFinale: AjouteRupture(score, 2, v.temps, true); break;
      case kBarrePointilleeABC: BarreFinMesure(score, 8, mesure); break;
      case kBarreInvisibleABC: BarreFinMesure(score, 5, mesure); break;
      case kBarreRepriseDouble:
        // Both signs, the end one going back to the start when none is open.
        if (t->repetitionsOuvertes > 0) t->repetitionsOuvertes--;
        AjouteRupture(score, 4, v.temps, true);
        AjouteRupture(score, 3, v.temps, true);
        t->repetitionsOuvertes++;
        break;
      case kBarreDebutReprise:
        AjouteRupture(score, 3, v.temps, true);
        t->repetitionsOuvertes++;
        break;
      case kBarreFinReprise:
        if (mesure > 0 && GetIndexTypeRupturePresent(score, 5, int16_t(mesure - 1)) >= 0) break;
        // With no start sign open the repeat goes back to the music's start,
        // which takes no sign of its own.
        if (t->repetitionsOuvertes > 0) t->repetitionsOuvertes--;
        AjouteRupture(score, 4, v.temps, true);
        break;
      case kBarreFinRepriseVolta:
        if (t->repetitionsOuvertes > 0) {
          AjouteRupture(score, 4, v.temps, true);
          t->repetitionsOuvertes--;
        }
        break;
      default: break;
    }
  }
  v.debutMesure = v.temps;
  RechargeEtatMesure(t, v);
}

// A line of music ends (a music line's end, or '$' where the tune breaks
// its lines there). What was written after the last note is that note's. A
// line that ends a bar without a bar line ends it there all the same: its
// next line starts a bar, as its writer laid it out. A line longer than a
// bar without bar lines stands in its meter's bars. One that ends inside a
// bar of the first voice goes on in the next system, the bar cut there, as
// it is written.
void FinDeLigne(TransfertABC* t) {
  FermeSurimpression(t);
  ValideNoteEnCours(t);
  VoixABC& v = Voix(t);
  CoupeGroupe(v);
  if (v.temps > v.debutMesure) {
    RattacheAuDernier(t, v);
    Partition** score = t->score;
    const int16_t bar = CvtTempsEnMesure(score, v.debutMesure);
    const int32_t longueur = v.temps - v.debutMesure;
    const int32_t duree = bar >= 0 ? DureeMesureEntiere(t, bar) : 0;
    if (longueur == duree) {
      TraiteBarre(t, kBarreSimple);
    } else {
      if (longueur > duree) {
        const int32_t debut = CvtMesureEnTemps(score, CvtTempsEnMesure(score, v.temps));
        if (debut > v.debutMesure) {
          v.debutMesure = debut;
          RechargeEtatMesure(t, v);
        }
      }
      if (v.temps > v.debutMesure && PremiereVoix(t)) t->coupureLigne = v.temps;
    }
  }
  VoixABC& w = Voix(t);
  w.debutLigne = w.temps;
  FinSysteme(t, w);
  if (PremiereVoix(t) && t->voltaEnAttente) t->finLigneVolta = w.temps;
}

// The passes an ending names: "1", "1,3", "1-3".
uint32_t LitPassages(const std::string& s, size_t* i) {
  uint32_t passages = 0;
  bool lu;
  int32_t premier = LitNombre(s, i, &lu);
  if (!lu) return 0;
  int32_t dernier = premier;
  for (;;) {
    if (premier >= 1 && premier <= kNbPassagesVolta)
      for (int32_t k = premier; k <= std::min<int32_t>(dernier, kNbPassagesVolta); k++) passages |= 1u << (k - 1);
    // "1,3", "1-3", and "1.2" as some tunes write it.
    if (*i + 1 < s.size() && (s[*i] == ',' || s[*i] == '-' || s[*i] == '.') && s[*i + 1] >= '0' && s[*i + 1] <= '9') {
      bool tiret = s[*i] == '-';
      (*i)++;
      int32_t v = LitNombre(s, i, &lu);
      if (tiret) {
        dernier = v;
      } else {
        premier = dernier = v;
      }
      if (tiret) premier = std::max(premier, 1);
    } else {
      break;
    }
  }
  return passages;
}

// A bar-line token from its first character: its kind, and the passes of an
// ending that follows it at once.
void LitBarre(TransfertABC* t, const std::string& s, size_t* i) {
  FermeSurimpression(t);
  size_t debut = *i;
  std::string jeton;
  while (*i < s.size() && (s[*i] == '|' || s[*i] == ':' || s[*i] == ']' || s[*i] == '[')) {
    char c = s[*i];
    // '[' opens an ending, a chord or a field after the bar line.
    if (c == '[' && *i > debut) break;
    if (c == ']' && jeton.find('|') == std::string::npos) break;
    jeton.push_back(c);
    (*i)++;
  }
  // A lone ':' is the dashed bar line some files write.
  if (jeton == ":") {
    TraiteBarre(t, kBarrePointilleeABC);
    return;
  }
  // "[|]" is a bar line not drawn; one written before another bar line
  // ("[|]:|") leaves that one its meaning.
  if (jeton.compare(0, 3, "[|]") == 0) {
    if (jeton.size() == 3) {
      TraiteBarre(t, kBarreInvisibleABC);
      return;
    }
    jeton.erase(0, 3);
  }
  const bool fin = !jeton.empty() && jeton[0] == ':';
  const bool debutRep = !jeton.empty() && jeton.back() == ':';
  const size_t barres = size_t(std::count(jeton.begin(), jeton.end(), '|'));
  int kind = kBarreSimple;
  if (fin && debutRep && barres <= 2) kind = kBarreRepriseDouble;
  else if (fin) kind = kBarreFinReprise;
  else if (debutRep) kind = kBarreDebutReprise;
  else if (jeton == "[|") kind = kBarreDebutEpaisse;
  else if (jeton == "|]" || jeton == "||]") kind = kBarreFinale;
  else if (jeton == "||") kind = kBarreDoubleABC;
  else if (barres == 0) {
    return;
  }
  uint32_t passages = 0;
  if (*i < s.size() && s[*i] >= '0' && s[*i] <= '9') passages = LitPassages(s, i);
  else if (*i + 1 < s.size() && s[*i] == '[' && s[*i + 1] >= '0' && s[*i + 1] <= '9') {
    (*i)++;
    passages = LitPassages(s, i);
  } else if (*i + 1 < s.size() && s[*i] == '[' && s[*i + 1] == '"') {
    TraiteBarre(t, kind);
    VoltaNommee(t, s, i);
    return;
  }
  if (kind == kBarreFinReprise && passages) kind = kBarreFinRepriseVolta;
  // An ending after the first, left open, whose music runs over a line end
  // into a repeat's end that no ending follows: that repeat is another
  // section's, and the ending stopped with its line.
  if (kind == kBarreFinReprise && PremiereVoix(t) && t->voltaEnAttente && !(t->passagesVolta & 1u) &&
      t->finLigneVolta >= 0) {
    size_t j = *i;
    while (j < s.size() && s[j] == ' ') j++;
    if (!(j + 1 < s.size() && s[j] == '[' && s[j + 1] >= '1' && s[j + 1] <= '9')) FermeVolta(t, t->finLigneVolta);
  }
  if (kind == kBarreFinRepriseVolta) {
    // ":|2": the repeat ends only when one is open, as the ending says.
    if (PremiereVoix(t) && t->repetitionsOuvertes == 0) {
      TraiteBarre(t, kBarreFinReprise);
    } else {
      TraiteBarre(t, kind);
    }
  } else {
    TraiteBarre(t, kind);
  }
  if (passages) Volta(t, passages);
}

// N bars of rest from the current tick.
void MesuresSilence(TransfertABC* t, int32_t n, bool invisible) {
  ValideNoteEnCours(t);
  RetablitMesure(t);
  VoixABC& v = Voix(t);
  const int32_t debut = v.temps;
  for (int32_t k = 0; k < n; k++) {
    int16_t bar = CvtTempsEnMesure(t->score, v.temps);
    const int64_t fin64 = int64_t(CvtMesureEnTemps(t->score, bar)) + CvtMesureEnDureeMesure(t->score, bar);
    if (fin64 > kTempsMax) break;  // no more bars fit
    const int32_t fin = int32_t(fin64);
    int32_t d = fin - v.temps;
    if (d <= 0 || !DansBudget(t, v.temps)) break;
    Signe r;
    RazNote(&r, kSigneSilence, d);
    if (invisible) r.flags |= kSigneCache;
    if ((*v.staff)->type != kTypePorteeBatterie) InsereNote(v.staff, &r, v.temps);
    CoupeGroupe(v);
    // Texts and marks written before the rest are its own.
    v.textesEnAttente.clear();
    v.dernierTemps = v.temps;
    v.temps = fin;
    v.stocke = true;
    if (k + 1 < n) TraiteBarre(t, kBarreSimple);
  }
  if (n > 1 && v.temps > debut && t->contexte) t->contexte->silencesMultiples.push_back({debut, v.temps});
}

// ------------------------------------------------------------ decorations

struct NomDecoration {
  const char* nom;
  uint8_t code;
  PlacementMarque placement;
  uint8_t octet;
};
const NomDecoration kDecorations[] = {
    {"trill", 31, kFixe, kAuDessusPortee},
    {"tr", 31, kFixe, kAuDessusPortee},
    {"lowermordent", 37, kFixe, kAuDessusPortee},
    {"mordent", 37, kFixe, kAuDessusPortee},
    {"uppermordent", 36, kFixe, kAuDessusPortee},
    {"pralltriller", 36, kFixe, kAuDessusPortee},
    {"turn", 29, kFixe, kAuDessusPortee},
    {"turnx", kMarkGruppettoBarre, kFixe, kAuDessusPortee},
    {"invertedturn", kMarkGruppettoInverse, kFixe, kAuDessusPortee},
    {"invertedturnx", kMarkGruppettoInverseBarre, kFixe, kAuDessusPortee},
    {"roll", kMarkRoulementDessous, kEmpile, 0},
    {"fermata", 49, kFixe, kAuDessusPortee},
    {"invertedfermata", 50, kFixe, 192},
    {"accent", 94, kEmpile, 0},
    {"emphasis", 94, kEmpile, 0},
    {">", 94, kEmpile, 0},
    {"tenuto", 59, kEmpile, 0},
    {"staccato", 60, kEmpile, 0},
    {"wedge", 101, kEmpile, 0},
    {"marcato", 55, kEmpile, 0},
    {"^", 55, kEmpile, 0},
    // Bowings stand above the staff whatever the stem, as string parts
    // print them.
    {"upbow", 15, kFixe, kAuDessusPortee},
    {"downbow", 44, kFixe, kAuDessusPortee},
    // Left-hand pizzicato (a stopped note), the open string, the thumb
    // position and the snap pizzicato: above the note whatever its stem, as
    // string parts write them.
    {"+", 40, kFixe, 0},
    {"plus", 40, kFixe, 0},
    {"open", 42, kFixe, 0},
    {"thumb", kMarkPouce, kFixe, 0},
    {"snap", kMarkPizzBartok, kFixe, 0},
    {"slide", kMarkScoop, kFixe, kPosMarkGauche},
    {"arpeggio", kMarkArpege, kFixe, kPosMarkGauche},
    {"breath", kMarqueRespiration, kFixe, kAuDessusPortee},
    {"shortphrase", kMarkPhraseCourte, kFixe, kAuDessusPortee},
    {"mediumphrase", kMarkPhraseMoyenne, kFixe, kAuDessusPortee},
    {"longphrase", kMarkPhraseLongue, kFixe, kAuDessusPortee},
    {"0", 22, kFixe, 0},
    {"1", 23, kFixe, 0},
    {"2", 24, kFixe, 0},
    {"3", 25, kFixe, 0},
    {"4", 26, kFixe, 0},
    {"5", 27, kFixe, 0},
    // Tremolo strokes across the stem: one, two or three.
    {"/", 51, kFixe, 0},
    {"//", 52, kFixe, 0},
    {"///", 53, kFixe, 0},
};

// Decorations that are signs of the score rather than of a note.
// A jump's words stand over the note the file writes them before, as an
// annotation: the score's record of the jump, which can only stand at a bar
// line, shows nothing.
struct NomSigne {
  const char* nom;
  int16_t preset;
  const char* mots;  // the jump's words, nullptr for a sign drawn at its bar
};
const NomSigne kSignes[] = {
    {"segno", 11, nullptr}, {"coda", 12, nullptr}, {"fine", 13, "Fine"}, {"D.C.", 15, "D.C."}, {"D.S.", 16, "D.S."}};

// Dynamic marks and the model's kinds for them.
struct NomNuance {
  const char* nom;
  int32_t kind;
};
const NomNuance kNuances[] = {{"pppp", 28}, {"ppp", 3},  {"pp", 4},    {"p", 5},     {"mp", 6},  {"mf", 7},
                              {"f", 8},     {"ff", 9},   {"fff", 10},  {"ffff", 31}, {"sf", 11}, {"fz", 12},
                              {"fp", 13},   {"sfz", 15}, {"sffz", 16}, {"rfz", 33}};

// A dynamic mark under the staff where the next note starts.
void AjouteNuance(VoixABC& v, int32_t kind) {
  const int32_t k = NewDynamique(v.staff);
  int32_t n = 0;
  Dynamique* liste = k >= 0 ? GetDynamiquesPortee(v.staff, &n) : nullptr;
  if (!liste || k >= n) return;
  Dynamique d;
  SetDefaultDynamique(&d, kind);
  d.visible = 1;
  d.texte[0] = 0;
  d.type = kind;
  d.debut = v.temps;
  d.fin = int32_t(std::min<int64_t>(int64_t(v.temps) + kNoire / 2, kTempsMax));
  // Two staff spaces below the bottom line, as dynamics under a staff sit.
  d.haut = 16 - 8;
  d.bas = 16 + 8;
  d.valeur1 = uint16_t(CvtTypeDynamiqueEnPourcentVelocite(kind));
  d.actif = 1;
  d.masquePassages = kMasquePassagesTous;
  liste = GetDynamiquesPortee(v.staff, &n);
  if (liste && k < n) liste[k] = d;
}

// A hairpin under the staff, on the row of the dynamics, from the note its
// opening mark stands before to the note its closing mark stands before; it
// stops short of that note, where a dynamic often stands.
void AjouteSoufflet(VoixABC& v, bool crescendo, int32_t debut, int32_t fin) {
  if (fin <= debut) return;
  const int32_t k = NewDynamique(v.staff);
  int32_t n = 0;
  Dynamique* liste = k >= 0 ? GetDynamiquesPortee(v.staff, &n) : nullptr;
  if (!liste || k >= n) return;
  Dynamique d;
  SetDefaultDynamique(&d, crescendo ? kDynCrescendo : kDynDecrescendo);
  d.visible = 1;
  d.texte[0] = 0;
  d.debut = debut;
  d.fin = fin;
  d.decalageDroite = -4;
  d.haut = 16 - 6;
  d.bas = 16 + 6;
  d.valeur1 = crescendo ? 50 : 100;
  d.valeur2 = crescendo ? 100 : 50;
  d.actif = 1;
  d.masquePassages = kMasquePassagesTous;
  liste = GetDynamiquesPortee(v.staff, &n);
  if (liste && k < n) liste[k] = d;
}

// Under a staff that carries words, the dynamics and hairpins go over it,
// as vocal music prints them: under it they would stand below the verses,
// far from their notes.
void DynamiquesAuDessusDesParoles(Partition** score) {
  constexpr int32_t kMilieu = -16;  // the middle line, eighths of a space under the bottom one
  for (int16_t k = 0; k < (*score)->nbPortees; k++) {
    Portee** staff = (*score)->portees[k];
    if (!(*staff)->ligneParolesAffichee) continue;
    int32_t n = 0;
    Dynamique* d = GetDynamiquesPortee(staff, &n);
    for (int32_t i = 0; d && i < n; i++) {
      const bool nuance = d[i].type >= kDynPremiereNuance && d[i].type != kDynTempo &&
                          d[i].type != kDynPedaleEnfoncee && d[i].type != kDynPedaleRelachee &&
                          !(d[i].type >= kDynOctavePlus1 && d[i].type <= kDynOctaveMoins2);
      const bool soufflet = d[i].type == kDynCrescendo || d[i].type == kDynDecrescendo;
      if (!(nuance || soufflet) || d[i].haut <= kMilieu) continue;
      const int32_t haut = d[i].haut;
      d[i].haut = 2 * kMilieu - d[i].bas;
      d[i].bas = 2 * kMilieu - haut;
    }
  }
}

// The names that open and close a hairpin.
bool OuvreSoufflet(const std::string& nom, bool* crescendo) {
  *crescendo = nom == "<(" || nom == "crescendo(";
  return *crescendo || nom == ">(" || nom == "diminuendo(" || nom == "decrescendo(";
}
bool FermeSoufflet(const std::string& nom) {
  return nom == "<)" || nom == "crescendo)" || nom == ">)" || nom == "diminuendo)" || nom == "decrescendo)";
}

// 1 when the name was a decoration (known or not), 0 when it is unknown.
bool AppliqueDecoration(TransfertABC* t, const std::string& nom, bool* connue) {
  VoixABC& v = Voix(t);
  *connue = false;
  bool crescendo = true;
  if (OuvreSoufflet(nom, &crescendo)) {
    *connue = true;
    ValideNoteEnCours(t);
    Voix(t).souffletDebut = Voix(t).temps;
    Voix(t).souffletCrescendo = crescendo;
    return true;
  }
  if (FermeSoufflet(nom)) {
    *connue = true;
    ValideNoteEnCours(t);
    VoixABC& w = Voix(t);
    if (w.souffletDebut >= 0) AjouteSoufflet(w, w.souffletCrescendo, w.souffletDebut, w.temps);
    w.souffletDebut = -1;
    return true;
  }
  if (nom == "trill(") {
    *connue = true;
    ValideNoteEnCours(t);
    VoixABC& w = Voix(t);
    w.decorationsSuivantes.push_back(Decoration{31, kFixe, kAuDessusPortee});
    w.trilleDebut = w.temps;
    w.trilleFermee = false;
    return true;
  }
  if (nom == "trill)") {
    *connue = true;
    ValideNoteEnCours(t);
    Voix(t).trilleFermee = Voix(t).trilleDebut >= 0;
    return true;
  }
  for (const NomNuance& d : kNuances)
    if (nom == d.nom) {
      *connue = true;
      ValideNoteEnCours(t);
      AjouteNuance(Voix(t), d.kind);
      return true;
    }
  if (nom.size() == 5 && nom.compare(0, 4, "trem") == 0 && nom[4] >= '1' && nom[4] <= '4') {
    *connue = true;
    ValideNoteEnCours(t);
    Voix(t).tremoloSuivant = nom[4] - '0';
    return true;
  }
  for (const NomDecoration& d : kDecorations)
    if (nom == d.nom) {
      *connue = true;
      ValideNoteEnCours(t);
      v.decorationsSuivantes.push_back(Decoration{d.code, d.placement, d.octet});
      return true;
    }
  for (const NomSigne& sg : kSignes)
    if (nom == sg.nom) {
      *connue = true;
      ValideNoteEnCours(t);
      if (PremiereVoix(t)) t->signes.emplace_back(sg.preset, v.temps);
      if (sg.mots && t->textes.size() < kMaxTextesABC) {
        v.textesEnAttente.push_back(t->textes.size());
        t->textes.push_back(TexteABC{t->courante, v.temps, '^', sg.mots});
      }
      return true;
    }
  return false;
}

// The one-letter decorations.
bool DecorationLettre(char c, Decoration* d) {
  switch (c) {
    case '~': *d = {30, kOrnement, 0}; return true;
    case '.': *d = {60, kEmpile, 0}; return true;
    case 'M': *d = {37, kFixe, kAuDessusPortee}; return true;
    case 'u': *d = {15, kFixe, kAuDessusPortee}; return true;
    case 'v': *d = {44, kFixe, kAuDessusPortee}; return true;
    case 'R': *d = {kMarkRoulementDessous, kEmpile, 0}; return true;
    case 'H': *d = {49, kFixe, kAuDessusPortee}; return true;
    case 'I': *d = {50, kFixe, 192}; return true;
    case 'P': *d = {36, kFixe, kAuDessusPortee}; return true;
    case 'T': *d = {31, kFixe, kAuDessusPortee}; return true;
    case 'L': *d = {94, kEmpile, 0}; return true;
    // A slide into the note: the stroke that rises into its head from the left.
    case 'J': *d = {kMarkScoop, kFixe, kPosMarkGauche}; return true;
    default: return false;
  }
}

bool CaractereAccord(char c) {
  return (c >= 'A' && c <= 'G') || (c >= 'a' && c <= 'g') || (c >= '0' && c <= '9') ||
         std::strchr("^_=,'/<> zx", c) != nullptr;
}

// ------------------------------------------------------------- inline tags

// A clef from the bar on; a change inside the music is drawn at that bar,
// else the notes after it would read in the old clef. A staff with nothing
// to show before the bar (a voice that joins later) takes it from the start:
// it changes no clef, and the systems without the staff announce none.
void ChangeCle(Partition** score, Portee** staff, int16_t bar, Clef* clef) {
  if (bar > 0) {
    const int32_t debut = CvtMesureEnTemps(score, bar);
    int32_t n = 0;
    const Signe* s = GetSignesPortee(staff, &n);
    bool vide = true;
    for (int32_t i = 0; s && i < n && vide; i++) {
      if (CvtIndexNoteEnTemps(staff, i) >= debut) break;
      s = GetSignesPortee(staff, &n);
      vide = s[i].kind == kSigneSilenceFantome || (s[i].kind < 0 && (s[i].flags & kSigneCache));
    }
    if (vide) bar = 0;
  }
  Clef avant;
  if (bar > 0) CvtMesureEnClef(staff, int16_t(bar - 1), &avant);
  FixeClefMesure(score, staff, bar, clef, 0);
  Clef apres;
  CvtMesureEnClef(staff, bar, &apres);
  if (bar > 0 && !CmpClef(&avant, &apres) && !apres.cachee)
    FixeVisibleMesure(score, staff, bar, kVisibleClef, kVisibleClef);
  AccordeSignature(score, bar);
}

// Cuts the bar that holds the tick in two pieces there, without a bar line
// and counted as one bar of the music; the second piece's bar, or -1.
int16_t CoupeMesure(TransfertABC* t, int32_t tick) {
  Partition** score = t->score;
  const int16_t bar = CvtTempsEnMesure(score, tick);
  if (bar < 0 || CvtMesureEnTemps(score, bar) >= tick) return -1;
  // The bar becomes a row of its own (rows past the table's last one only
  // repeat it).
  const int32_t rangs = GetNbMesuresTabEltRuban(score);
  if (bar >= rangs) AddEltTabEltMesureRuban(score, bar + 1 - rangs);
  UpdateTabEltMesure(score, kTabEltTemps);
  DivisionTemporelle entiere;
  CvtMesureEnDivisionTemporelle(score, bar, &entiere);
  const bool derniere = bar + 1 >= GetNbMesuresTabEltRuban(score);
  const int16_t b2 = GetOrCreateBar(score, nullptr, tick);
  if (b2 <= bar || CvtMesureEnTemps(score, b2) != tick) return -1;
  t->coupures.push_back(tick);
  // Bars the music adds after the second piece go back to the bar's meter,
  // as after an irregular bar.
  if (derniere) {
    t->mesureARetablir = int16_t(b2 + 1);
    t->divisionARetablir = entiere;
  }
  return b2;
}

// A clef's "middle=" and "octave=" settings from here on in the voice; a clef
// named without a middle reads its letters at their own places again.
void LitDecalageEcriture(TransfertABC* t, VoixABC& v, const std::string& valeur) {
  Clef enVigueur;
  CvtMesureEnClef(v.staff, CvtTempsEnMesure(t->score, v.temps), &enVigueur);
  int milieu = 0;
  const int donne = DecalageEcritureABC(valeur.c_str(), enVigueur, &milieu, &v.octavesEcrites);
  if (donne & kMilieuDonne) v.decalageMilieu = milieu;
  else if (donne & kClefNommee) v.decalageMilieu = 0;
}

void AppliqueCle(TransfertABC* t, const std::string& valeur) {
  ValideNoteEnCours(t);
  VoixABC& v = Voix(t);
  Partition** score = t->score;
  int16_t bar = CvtTempsEnMesure(score, v.temps);
  Tonalite cle, avant;
  Clef clef;
  uint8_t greg = 0, donnee = 1;
  int16_t avecClef = CvtStrAbcEnTonalite(valeur.c_str(), &cle, &clef, &greg, &donnee);
  LitDecalageEcriture(t, v, valeur);
  bool milieu = false;
  // A key changing inside a bar takes effect at its note, as a clef does:
  // the bar is cut there without a bar line, and the notes before it keep
  // the key they were written in.
  if (donnee && bar >= 0 && CvtMesureEnTemps(score, bar) < v.temps) {
    Tonalite enVigueur;
    CvtMesureEnTonalite(v.staff, bar, &enVigueur);
    if (!CmpTonalite(&enVigueur, &cle)) {
      const int16_t b2 = CoupeMesure(t, v.temps);
      if (b2 > bar) {
        bar = b2;
        milieu = true;
        clef.octet1 = 75;  // a clef given with it is smaller too
      }
    }
  }
  if (avecClef && !greg && bar >= 0 && CvtMesureEnTemps(score, bar) < v.temps) {
    // A clef changing inside a bar takes effect at its note: the bar is cut
    // there, and the smaller clef stands before the note, the notes before
    // it keeping the clef they were written in.
    Clef enVigueur;
    CvtMesureEnClef(v.staff, bar, &enVigueur);
    if (enVigueur.type != clef.type || enVigueur.decalageLigne != clef.decalageLigne ||
        enVigueur.decalageOctave != clef.decalageOctave) {
      const int16_t b2 = CoupeMesure(t, v.temps);
      if (b2 > bar) {
        bar = b2;
        milieu = true;
        clef.octet1 = 75;  // size in percent: smaller inside a bar
      }
    }
  }
  if (avecClef) {
    if (greg && (*v.staff)->type != kTypePorteeGregorien) {
      InitPortee(score, v.staff, kTypePorteeGregorien, kClefUt);
      FixeTypePortee(v.staff, kTypePorteeGregorien);
    }
    v.gregorienne = v.gregorienne || greg;
    ChangeCle(score, v.staff, bar, &clef);
    t->clesEcrites.push_back(v.staff);
  }
  // A clef alone keeps the key in force, and inside a bar the accidentals
  // written before it.
  if (!donnee) {
    if (!milieu) RechargeEtatMesure(t, v);
    return;
  }
  CvtMesureEnTonalite(v.staff, bar, &avant);
  const bool change = !CmpTonalite(&avant, &cle);
  // The key in force written again (a part's header, a "K:" restating it)
  // changes nothing: no signature is shown again, nor announced.
  if (bar > 0 && !change) {
    if (!milieu) RechargeEtatMesure(t, v);
    return;
  }
  FixeTonaliteMesure(score, v.staff, bar, &cle, 0);
  // The first bar shows its clef, key and meter; no meter in free time
  // ("M:none").
  const uint32_t premier = kVisibleClef | kVisibleArmure | (t->sansMetre ? 0u : uint32_t(kVisibleSignature));
  FixeVisibleMesure(score, v.staff, bar, bar == 0 ? premier : 2, bar == 0 ? 7 : 2);
  // A change at a line's start is announced at the end of the line before,
  // with the naturals that cancel the old key; the new line opens with the
  // new key alone. The bar line before the change is the one the tune
  // writes: a single line stays single (a double one reads as a section's
  // end the tune does not have).
  if (bar > 0 && change) FixeRappelMesure(score, v.staff, bar, kVisibleArmure, kVisibleArmure);
  AccordeSignature(score, bar);
  RechargeEtatMesure(t, v);
}

void AppliqueMesure(TransfertABC* t, const std::string& valeur) {
  VoixABC& v = Voix(t);
  DivisionTemporelle div, avant;
  uint8_t visible = 1;
  int32_t defaut = ExtraitDivision(valeur.c_str(), &div, &visible);
  if (!defaut) return;
  if (t->tune->champs[kChampL].empty()) t->longueurDefaut = defaut;
  // Bars are the score's: the first voice sets their meters.
  if (!PremiereVoix(t)) return;
  ValideNoteEnCours(t);
  const int16_t bar = CvtTempsEnMesure(t->score, v.temps);
  // The staves open with the meter, or without one in free time.
  if (bar == 0) {
    t->sansMetre = !visible;
    FixeVisibleMesure(t->score, nullptr, 0, visible ? kVisibleSignature : 0u, kVisibleSignature);
  }
  // After an irregular bar (a part's pickup, its short last bar) the meter
  // in force is the one the bar goes back to: written again there, it goes
  // back as it would have, not shown as a change. Another meter written at
  // the bar replaces it.
  if (t->mesureARetablir == bar) {
    avant = t->divisionARetablir;
    if (avant.numerateur == div.numerateur && avant.denominateur == div.denominateur &&
        MemeSignatureEcrite(avant, div) && t->metreMontre == (visible != 0)) {
      RetablitMesure(t);
      return;
    }
    t->mesureARetablir = -1;
  }
  RetablitMesure(t);
  CvtMesureEnDivisionTemporelle(t->score, bar, &avant);
  // A meter of the same length written otherwise ("3+2+2/8" after
  // "2+2+3/8") is a change all the same; the meter in force written again
  // (a part's header restating the tune's) is none: it is not shown again.
  const bool montre = visible != 0;
  if (avant.numerateur == div.numerateur && avant.denominateur == div.denominateur && MemeSignatureEcrite(avant, div) &&
      (bar == 0 || t->metreMontre == montre)) {
    t->metreMontre = montre;
    return;
  }
  t->metreMontre = montre;
  FixeDivisionMesurePartition(t->score, bar, &div, visible, true);
  AccordeSignature(t->score, bar);
}

bool LitFraction(const std::string& valeur, int32_t* longueur) {
  size_t i = valeur.find_first_not_of(' ');
  if (i == std::string::npos) return false;
  bool lu;
  int32_t n = LitNombre(valeur, &i, &lu);
  if (!lu || n < 1) return false;
  int32_t d = 1;
  if (i < valeur.size() && valeur[i] == '/') {
    i++;
    d = LitNombre(valeur, &i, &lu);
    if (!lu || d < 1) return false;
  }
  int64_t l = int64_t(n) * kDureeRonde / d;
  if (l < kLongueurMin || l > kLongueurMax) return false;
  *longueur = int32_t(l);
  return true;
}

// The first word of a voice field, and its settings.
// The value of a voice setting ("name=Violin", 'sname="Vln. I"') whose
// key, one of `cles`, starts a word: "name=" inside "sname=" is not it.
// Empty when the voice line has none.
std::string ReglageVoix(const std::string& reste, std::initializer_list<const char*> cles) {
  for (size_t p = 0; p < reste.size(); p++) {
    if (p > 0 && uint8_t(reste[p - 1]) > ' ') continue;
    for (const char* cle : cles) {
      const size_t n = std::strlen(cle);
      if (reste.compare(p, n, cle) != 0 || p + n >= reste.size() || reste[p + n] != '=') continue;
      size_t q = p + n + 1;
      std::string valeur;
      if (q < reste.size() && reste[q] == '"') {
        const size_t f = reste.find('"', q + 1);
        valeur = reste.substr(q + 1, f == std::string::npos ? std::string::npos : f - q - 1);
      } else {
        while (q < reste.size() && uint8_t(reste[q]) > ' ') valeur.push_back(reste[q++]);
      }
      if (valeur.size() > 255) valeur.resize(255);
      return valeur;
    }
  }
  return std::string();
}

void AppliqueVoix(TransfertABC* t, const std::string& valeur) {
  ValideNoteEnCours(t);
  size_t i = valeur.find_first_not_of(' ');
  std::string id;
  while (i != std::string::npos && i < valeur.size() && uint8_t(valeur[i]) > ' ') id.push_back(valeur[i++]);
  size_t trouve = t->voix.size();
  for (size_t k = 0; k < t->voix.size(); k++)
    if (t->voix[k].id == id) trouve = k;
  if (trouve == t->voix.size()) {
    bool libre = false;
    for (size_t k = 0; k < t->voix.size() && !libre; k++)
      if (t->voix[k].id.empty() && !t->voix[k].stocke && t->voix[k].temps == 0) {
        trouve = k;
        libre = true;
      }
    // The music written before any voice line is the first voice's: the
    // first voice line names it and goes on with it.
    // The voices that join later start where it was named.
    if (!libre && t->voix.size() == 1 && t->voix[0].id.empty() && t->voix[0].principale < 0) {
      trouve = 0;
      libre = true;
      t->debutVoix = t->voix[0].temps;
    }
    if (libre) {
      t->voix[trouve].id = id;
    } else if (t->voix.size() >= kMaxVoixABC ||
               int64_t((*t->score)->nbPortees + 1) * GetNbMesuresTabEltRuban(t->score) > kMaxCasesABC) {
      // The voice and staff-bar budgets of a tune: past them, a new voice
      // writes on the last staff (each staff costs time and memory for every
      // bar).
      trouve = t->voix.size() - 1;
    } else {
      Portee** staff = NouvellePortee(t->score, kTypePorteeStandard);
      if (!staff) return;
      VoixABC nv;
      nv.id = id;
      nv.staff = staff;
      nv.temps = nv.debutLigne = t->debutVoix;
      nv.debutMesure = CvtMesureEnTemps(t->score, CvtTempsEnMesure(t->score, t->debutVoix));
      t->voix.push_back(std::move(nv));
      trouve = t->voix.size() - 1;
    }
  }
  t->courante = trouve;
  VoixABC& v = Voix(t);
  RechargeEtatMesure(t, v);
  // Settings: a clef (with or without "clef="), a name for the first
  // system and a short one for the next.
  std::string reste = i == std::string::npos ? std::string() : valeur.substr(i);
  const std::string nom = ReglageVoix(reste, {"name", "nm"}), court = ReglageVoix(reste, {"sname", "snm", "subname"});
  if (!nom.empty()) SetNomPortee(v.staff, nom.c_str());
  if (!court.empty()) SetNomAbregePortee(v.staff, court.c_str());
  const std::string queue = ReglageVoix(reste, {"stem", "stems"});
  if (queue == "up") v.queue = 1;
  else if (queue == "down") v.queue = -1;
  else if (queue == "auto") v.queue = 0;
  // The clef words are read as in a key field without its tonic.
  std::string mots = "none " + reste;
  Tonalite cle;
  Clef clef;
  uint8_t greg;
  LitDecalageEcriture(t, v, reste);
  if (CvtStrAbcEnTonalite(mots.c_str(), &cle, &clef, &greg)) {
    ChangeCle(t->score, v.staff, CvtTempsEnMesure(t->score, v.temps), &clef);
    t->clesEcrites.push_back(v.staff);
  }
}

// The staves of the tune's layout in order, each by the voices it holds
// (voices in parentheses share one); without a layout, each voice of its own
// in the order the music names them.
std::vector<std::vector<std::string>> PorteesDuPlan(const TransfertABC* t) {
  std::vector<std::vector<std::string>> portees;
  const std::string& s = t->tune->portees;
  bool groupe = false;
  for (size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (c == '(') {
      groupe = true;
      portees.emplace_back();
      i++;
    } else if (c == ')') {
      groupe = false;
      i++;
    } else if (uint8_t(c) <= ' ' || std::strchr("{}[]|*", c)) {
      i++;
    } else {
      std::string id;
      while (i < s.size() && uint8_t(s[i]) > ' ' && !std::strchr("{}[]()|*", s[i])) id.push_back(s[i++]);
      if (!groupe || portees.empty()) portees.emplace_back();
      portees.back().push_back(id);
    }
  }
  if (portees.empty())
    for (const VoixABC& v : t->voix)
      if (v.principale < 0) portees.push_back({v.id});
  return portees;
}

// "[I:staff n]" ("staff +1", "staff -1" from the staff it writes on): the
// voice's next notes stand on the n-th staff of the layout, on a staff of
// their own merged with that staff once the tune is read (as an overlay's),
// until the voice moves again. Its own staff and the other one are filled
// with unseen rests up to where their notes take up again.
void ChangePortee(TransfertABC* t, const std::string& valeur) {
  ValideNoteEnCours(t);
  const size_t courante = t->courante;
  if (t->voix[courante].principale >= 0) return;
  size_t i = 5;
  while (i < valeur.size() && valeur[i] == ' ') i++;
  const char signe = i < valeur.size() && (valeur[i] == '+' || valeur[i] == '-') ? valeur[i++] : 0;
  bool lu;
  const int32_t n = LitNombre(valeur, &i, &lu);
  if (!lu) return;
  const std::vector<std::vector<std::string>> portees = PorteesDuPlan(t);
  const auto numero = [&](const std::string& id) {
    for (size_t k = 0; k < portees.size(); k++)
      if (std::find(portees[k].begin(), portees[k].end(), id) != portees[k].end()) return int32_t(k) + 1;
    return 0;
  };
  const VoixABC& v0 = t->voix[courante];
  const int32_t ici = numero(v0.ailleurs.empty() ? v0.id : v0.ailleurs);
  const int32_t voulu = signe == '+' ? ici + n : signe == '-' ? ici - n : n;
  if ((signe && ici == 0) || voulu < 1 || voulu > int32_t(portees.size()) || portees[size_t(voulu - 1)].empty()) return;
  const std::string cible = portees[size_t(voulu - 1)][0];
  const bool chezSoi = voulu == numero(v0.id);
  Portee** vers = nullptr;
  if (chezSoi) {
    vers = v0.maison ? v0.maison : v0.staff;
  } else {
    size_t c = t->voix.size();
    for (size_t k = 0; k < t->voix.size(); k++)
      if (t->voix[k].id == cible && t->voix[k].principale < 0) c = k;
    if (c == t->voix.size()) {
      // A voice the layout names and the music has not reached yet.
      AppliqueVoix(t, cible);
      c = t->courante;
      t->courante = courante;
      if (c == courante || t->voix[c].id != cible) return;
    }
    const std::string id = "\x01@" + t->voix[courante].id;
    size_t h = t->voix.size();
    // Its layer counts down from -1, apart from the overlays' (1 up), and its
    // staff stands right under the voice's, above those made before it.
    int32_t couche = 0;
    for (size_t k = 0; k < t->voix.size(); k++)
      if (t->voix[k].principale == int32_t(c)) {
        couche = std::min(couche, t->voix[k].couche);
        if (t->voix[k].id == id) h = k;
      }
    if (h == t->voix.size()) {
      Partition** score = t->score;
      Portee** dessus = t->voix[c].staff;
      if (!dessus || t->voix.size() >= kMaxVoixABC ||
          int64_t((*score)->nbPortees + 1) * GetNbMesuresTabEltRuban(score) > kMaxCasesABC)
        return;
      Portee** staff =
          NouvellePortee(score, (*dessus)->type, int16_t(std::min<int32_t>((*dessus)->index + 1, INT16_MAX)));
      if (!staff) return;
      // Only its voice writes on it: no voice field can name it.
      VoixABC nv;
      nv.id = id;
      nv.staff = staff;
      nv.principale = int32_t(c);
      nv.couche = couche - 1;
      t->voix.push_back(std::move(nv));
      h = t->voix.size() - 1;
    }
    CopieClesVoix(t->voix[c].staff, t->voix[h].staff);
    vers = t->voix[h].staff;
  }
  VoixABC& v = t->voix[courante];
  if (!vers || vers == v.staff) return;
  CoupeGroupe(v);
  if (!v.maison) v.maison = v.staff;
  v.staff = vers;
  v.ailleurs = chezSoi ? std::string() : cible;
  // The unseen rests a staff made since elsewhere fill its bar up from where
  // its notes stopped: they give way to those that bring it to the voice's time.
  int32_t nb = 0;
  const Signe* s = GetSignesPortee(vers, &nb);
  int32_t fin = nb;
  while (s && fin > 0 && s[fin - 1].kind == kSigneSilenceFantome) fin--;
  if (fin < nb) SupprimeSignes(vers, fin, nb);
  ComblePortee(t, vers, v.temps);
  // Ties and beams do not cross to the other staff.
  v.dernierTemps = -1;
  v.lieSource = -1;
}

// The font metrics of a text style at 72 dpi.
FontInfo MetriquesTexte(int16_t font, int16_t size) {
  const int16_t dpi = GetDpiDest();
  SetDpiDest(72);
  SetTextFontSize(font, size);
  FontInfo info{};
  GetFontInfo(&info);
  TextFont(0);
  TextSize(0);
  SetDpiDest(dpi);
  return info;
}

// The staff's space in points: the unit of its objects' heights.
float InterligneRubanABC(Portee** staff) { return (*staff)->interligneRuban > 0.0f ? (*staff)->interligneRuban : 6.0f; }

// Eighths of a staff space in a point of the staff.
float HuitiemesPoint(Portee** staff) { return 8.0f / InterligneRubanABC(staff); }

// A tempo field drawn above the staff as its words, then the beat note
// "= n": "1/4=120", "3/8=60", "C2=90", "120" (a beat of the note length),
// "\"Allegro\" 1/4=120". Only the first voice draws it.
void MarqueTempo(TransfertABC* t, VoixABC& v, const std::string& valeur) {
  if (!PremiereVoix(t)) return;
  std::string mots, reste;
  for (size_t i = 0; i < valeur.size(); i++) {
    if (valeur[i] != '"') {
      reste.push_back(valeur[i]);
      continue;
    }
    size_t f = valeur.find('"', i + 1);
    if (f == std::string::npos) f = valeur.size();
    if (!mots.empty()) mots += ' ';
    mots += valeur.substr(i + 1, f - i - 1);
    i = f;
  }
  int64_t unite = 0;
  int32_t parMinute = 0;
  const size_t egal = reste.find('=');
  size_t i = 0;
  bool lu = false;
  if (egal != std::string::npos) {
    // The beat: the sum of its fractions, or 'C' with a count of note lengths.
    const std::string beat = reste.substr(0, egal);
    for (size_t k = 0; k < beat.size();) {
      if (beat[k] == 'C' || beat[k] == 'c') {
        k++;
        int32_t n = LitNombre(beat, &k, &lu);
        unite += int64_t(lu && n > 0 ? n : 1) * t->longueurDefaut;
      } else if (beat[k] >= '1' && beat[k] <= '9') {
        int32_t a = LitNombre(beat, &k, &lu), b = 1;
        if (k < beat.size() && beat[k] == '/') {
          k++;
          b = LitNombre(beat, &k, &lu);
        }
        if (b > 0) unite += int64_t(a) * kDureeRonde / b;
      } else {
        k++;
      }
    }
    i = egal + 1;
  } else {
    unite = t->longueurDefaut;
  }
  i = reste.find_first_of("0123456789", i);
  // Words between the beat and its number: "1/4=ca. 80".
  std::string environ;
  if (egal != std::string::npos && i != std::string::npos) {
    environ = reste.substr(egal + 1, i - egal - 1);
    const size_t a = environ.find_first_not_of(" \t"), b = environ.find_last_not_of(" \t");
    environ = a == std::string::npos ? std::string() : environ.substr(a, b - a + 1);
  }
  if (i != std::string::npos) parMinute = LitNombre(reste, &i, &lu);
  const bool avecTempo = parMinute > 0 && unite >= kLongueurMin && unite <= kDureeRonde * 4;
  if (!avecTempo && mots.empty()) return;
  const int32_t k = NewDynamique(v.staff);
  int32_t n = 0;
  Dynamique* liste = k >= 0 ? GetDynamiquesPortee(v.staff, &n) : nullptr;
  if (!liste || k >= n) return;
  Dynamique d;
  SetDefaultDynamique(&d, kDynTempo);
  d.visible = 1;
  d.flagTempo = 1;
  d.progressif = 0;
  d.debut = v.temps;
  d.fin = int32_t(std::min<int64_t>(int64_t(v.temps) + kNoire / 2, kTempsMax));
  // Upright bold, a little larger than the words of the music, as tunes
  // print their tempo.
  d.style.face = bold;
  d.style.size = kTailleTempo;
  // Heights in points of the staff: the baseline a staff space and a half
  // over the top line, or over the tempo marks already standing there.
  const FontInfo info = MetriquesTexte(d.style.font, d.style.size);
  const float il = InterligneRubanABC(v.staff);
  float bas = -5.5f * il + float(info.descent);
  for (int32_t j = 0; j < k; j++)
    if (liste[j].type == kDynTempo && liste[j].debut == v.temps) bas = std::min(bas, float(liste[j].haut) - 2.0f);
  d.bas = int32_t(std::lround(bas));
  d.haut = d.bas - d.style.size - info.descent;
  d.uniteTempo = avecTempo ? int32_t(unite) : kNoire;
  InjecteTempoDansDynamique(&d, float(avecTempo ? parMinute : t->tempo));
  d.texte[0] = 0;
  std::string texte = mots;
  if (avecTempo && !environ.empty()) {
    // The words stand between the sign and the number, "♩ = ca. 80": the beat
    // as a figure of the words when one note (dotted or not) makes it, else
    // the words before the beat.
    std::string figure;
    for (int32_t k = 1; k <= 64 && figure.empty(); k *= 2) {
      const int64_t note = kDureeRonde / k;
      if (unite == note) figure = std::to_string(k);
      else if (unite == note * 3 / 2) figure = std::to_string(k) + ".";
      else if (unite == note * 7 / 4) figure = std::to_string(k) + "..";
    }
    if (!mots.empty()) texte += ' ';
    if (!figure.empty()) texte += "$(" + figure + ")= " + environ + " " + std::to_string(parMinute);
    else texte += environ + " $T";
  } else if (avecTempo) {
    texte += mots.empty() ? "$T" : " $T";
  }
  std::snprintf(d.texte, sizeof d.texte, "%s", texte.c_str());
  liste = GetDynamiquesPortee(v.staff, &n);
  if (liste && k < n) liste[k] = d;
}

// A quoted text before a note: chord symbols and annotations, several of
// them split by ';' or a line break. An annotation's first character places
// it: '^' above the staff, '_' below it, '<' left of the note, '>' right of
// it, '@' at the x,y that follow (from the note's head).
void LitGuillemets(TransfertABC* t, const std::string& texte) {
  VoixABC& v = Voix(t);
  size_t debut = 0;
  // The parts after the first keep its place unless they name their own.
  char position = 0;
  float ax = 0.0f, ay = 0.0f;
  // A number of the '@' place: sign, digits, a decimal part; bounded to a
  // page's reach.
  const auto nombre = [](const std::string& p, size_t* i) {
    float signe = 1.0f, r = 0.0f, pas = 0.0f;
    if (*i < p.size() && (p[*i] == '-' || p[*i] == '+')) signe = p[(*i)++] == '-' ? -1.0f : 1.0f;
    for (; *i < p.size() && ((p[*i] >= '0' && p[*i] <= '9') || (p[*i] == '.' && pas == 0.0f)); ++*i) {
      if (p[*i] == '.') {
        pas = 0.1f;
      } else if (pas == 0.0f) {
        r = std::min(r * 10.0f + float(p[*i] - '0'), 1000.0f);
      } else {
        r += pas * float(p[*i] - '0');
        pas /= 10.0f;
      }
    }
    return signe * r;
  };
  while (debut <= texte.size()) {
    size_t fin = texte.find_first_of(";\n\r", debut);
    if (fin == std::string::npos) fin = texte.size();
    std::string piece = texte.substr(debut, fin - debut);
    debut = fin + 1;
    size_t i = piece.find_first_not_of(" \t");
    if (i == std::string::npos) continue;
    if (std::strchr("^_<>@", piece[i])) {
      position = piece[i++];
      if (position == '@') {
        ax = nombre(piece, &i);
        ay = 0.0f;
        if (i < piece.size() && piece[i] == ',') ay = nombre(piece, &++i);
        while (i < piece.size() && std::strchr("0123456789-+.,", piece[i])) i++;
      }
      i = piece.find_first_not_of(" \t", i);
      if (i == std::string::npos) continue;
    }
    size_t f = piece.find_last_not_of(" \t");
    const std::string mots = piece.substr(i, f + 1 - i);
    if (position != 0 || mots.find('\t') == std::string::npos) {
      if (t->textes.size() >= kMaxTextesABC) return;
      TexteABC x{t->courante, v.temps, position, mots};
      if (position == '@') x.x = ax, x.y = ay;
      v.textesEnAttente.push_back(t->textes.size());
      t->textes.push_back(x);
      continue;
    }
    // Chord symbols parted by tabs follow one another through the note.
    std::vector<std::string> noms;
    for (size_t a = 0; a <= mots.size() && noms.size() < 64;) {
      size_t b = std::min(mots.find('\t', a), mots.size());
      const size_t d = mots.find_first_not_of(' ', a), e = mots.find_last_not_of(' ', b - 1);
      if (d < b && e != std::string::npos && e >= d) noms.push_back(mots.substr(d, e + 1 - d));
      a = b + 1;
    }
    for (size_t r = 0; r < noms.size(); r++) {
      if (t->textes.size() >= kMaxTextesABC) return;
      v.textesEnAttente.push_back(t->textes.size());
      t->textes.push_back(TexteABC{t->courante, v.temps, 0, noms[r], 0, uint16_t(r), uint16_t(noms.size())});
    }
  }
}

// The highest and lowest ink of the chord that starts at the tick, in eighths
// of a staff space from the bottom line (negative upwards): heads, and the
// stem on its side. False when no note starts there.
bool EncreNotes(Portee** staff, int32_t tick, float* dessus, float* dessous) {
  int32_t i = IndexATemps(staff, tick), n = 0;
  const Signe* s = GetSignesPortee(staff, &n);
  bool vu = false;
  for (; s && i >= 0 && i < n; i++) {
    if (s[i].kind >= 0) {
      uint8_t alteration;
      // Staff steps from the top line: the bottom one is -8.
      const float y = -32.0f - 4.0f * float(XMLGetInterligneNote(staff, i, &alteration));
      const bool bas = (s[i].flags & kSigneQueueEnBas) != 0;
      const bool tige = s[i].duree < kDureeRonde;
      // A stem of three spaces and a half, and its flag or beam.
      float haut = y - (tige && !bas ? 32.0f : 4.0f), pied = y + (tige && bas ? 32.0f : 4.0f);
      // A tuplet's bracket and number stand past the stems' ends, on their
      // side: two spaces more, and two more for the one around a nested one.
      if ((s[i].motTuplet & 0xF) != 0 && !(s[i].motTuplet & 0x800)) {
        const float crochets = (s[i].tupletExterne & 0xF) != 0 ? 32.0f : 16.0f;
        if (bas) pied = std::max(pied, y + 32.0f) + crochets;
        else haut = std::min(haut, y - 32.0f) - crochets;
      }
      *dessus = vu ? std::min(*dessus, haut) : haut;
      *dessous = vu ? std::max(*dessous, pied) : pied;
      vu = true;
    }
    if (!(s[i].flags & kSigneAccordSuite)) break;
  }
  return vu;
}

// The ink of the chords a text of `largeur` points from `tick` stands over:
// as many as its width holds where a staff sets its chords closest (a head
// and a little air, a space and a half apart), from the one at its tick on.
// Its own note alone would let it run into the stems, beams and strokes of
// the next ones.
bool EncreSousLeTexte(Portee** staff, int32_t tick, float largeur, float* dessus, float* dessous) {
  constexpr float kPasMin = 1.5f;
  const int32_t accords = std::max(1, int32_t(std::ceil(largeur / (kPasMin * InterligneRubanABC(staff)))));
  int32_t n = 0;
  GetSignesPortee(staff, &n);
  int32_t i = CvtTempsEnIndexNote(staff, tick);
  if (i < 0) return false;
  bool vu = false;
  for (int32_t c = 0; c < accords && i < n; c++) {
    const int32_t t = CvtIndexNoteEnTemps(staff, i);
    if (t >= tick) {
      float h = 0.0f, b = 0.0f;
      if (EncreNotes(staff, t, &h, &b)) {
        *dessus = vu ? std::min(*dessus, h) : h;
        *dessous = vu ? std::max(*dessous, b) : b;
        vu = true;
      }
    }
    const Signe* s = GetSignesPortee(staff, &n);
    while (i < n - 1 && (s[i].flags & kSigneAccordSuite)) i++;
    i++;
  }
  return vu;
}

// The staff a voice's words and texts go to: its own, or the staff it shares
// with the voices before it (the texts of the later staves of a merged
// group would be drawn over the first one's), or, for a voice left empty and gone from the
// score (chord symbols over spacers), the first voice's. Null when none.
Portee** PorteeDesTextes(TransfertABC* t, size_t voix) {
  for (int pas = 0; pas < 2 && voix < t->voix.size(); pas++, voix = 0) {
    for (int16_t k = 0; k < (*t->score)->nbPortees; k++) {
      if ((*t->score)->portees[k] != t->voix[voix].staff) continue;
      while (k > 0 && ((*(*t->score)->portees[k])->modeFusion == kFusionMembre ||
                       (*(*t->score)->portees[k - 1])->fusionneAvecSuivante))
        k--;
      return (*t->score)->portees[k];
    }
  }
  return nullptr;
}

// The syllables into the lyric cells of their staves' verses, the line of
// each staff that has words shown. Voices sharing a staff take verses one
// after the other.
void PlaceParoles(TransfertABC* t) {
  constexpr uint16_t kSansStyle = 65535;  // the cell keeps the line's style
  std::vector<int16_t> versVoix(t->voix.size(), 0);
  for (const SyllabeABC& y : t->syllabes)
    if (y.voix < versVoix.size()) versVoix[y.voix] = std::max<int16_t>(versVoix[y.voix], int16_t(y.couplet + 1));
  std::vector<std::pair<Portee**, int16_t>> pris;
  std::vector<int16_t> premier(t->voix.size(), 0);
  for (size_t k = 0; k < t->voix.size(); k++) {
    Portee** staff = versVoix[k] > 0 ? PorteeDesTextes(t, k) : nullptr;
    if (!staff) continue;
    auto p = std::find_if(pris.begin(), pris.end(), [&](const auto& e) { return e.first == staff; });
    if (p == pris.end()) p = pris.insert(pris.end(), {staff, int16_t(0)});
    premier[k] = p->second;
    p->second = int16_t(std::min<int32_t>(p->second + versVoix[k], kNbPassagesCellule));
  }
  bool paroles = false;
  for (const SyllabeABC& y : t->syllabes) {
    Portee** staff = PorteeDesTextes(t, y.voix);
    const int32_t couplet = int32_t(premier[y.voix]) + y.couplet;
    if (!staff || couplet >= kNbPassagesCellule) continue;
    if (!(*staff)->ligneParolesAffichee) {
      InverseEtatPorteeKaraoke(staff, 0);
      LigneTexte& ligne = (*staff)->lignesTexte[0];
      ligne.echelleIdeale = 0;
      ligne.guides = 0;
      ligne.alignement = 1;
    }
    SetLyricCell(staff, y.temps, int16_t(couplet), y.texte.c_str(), kSansStyle, kSansStyle, kSansStyle, nullptr,
                 y.suite ? 1 : 0);
    paroles = true;
  }
  if (paroles) XMLFinalizeLyrics(t->doc);
  t->syllabes.clear();
}

// The lyric rows of a staff stand under its lowest head or stem, those of
// the voices merged onto it included, and the annotations under it, half a
// space clear: the line moves down for the whole piece (one lyric baseline a
// staff), and the staff's height follows.
void ParolesSousLaMusique(Partition** score, int16_t k) {
  Portee** staff = (*score)->portees[k];
  if (!(*staff)->ligneParolesAffichee) return;
  int32_t n = 0, rangs = INT32_MAX;
  float plusBas = 0.0f;
  const Texte* t = GetTextesPortee(staff, &n);
  for (int32_t i = 0; t && i < n; i++) {
    if (t[i].ligne == kLigneTexteParoles && !t[i].cache && t[i].bas > t[i].haut) rangs = std::min(rangs, t[i].haut);
    if (t[i].ligne == kLigneTexteLibre && t[i].haut > 0) plusBas = std::max(plusBas, float(t[i].bas));
  }
  if (rangs == INT32_MAX) return;
  for (int16_t j = k; j < (*score)->nbPortees; j++) {
    Portee** voix = (*score)->portees[j];
    if (j > k && (*voix)->modeFusion != kFusionMembre && !(*(*score)->portees[j - 1])->fusionneAvecSuivante) break;
    const Signe* s = GetSignesPortee(voix, &n);
    for (int32_t i = 0; s && i < n; i++) {
      if (s[i].kind < 0 || (i > 0 && (s[i - 1].flags & kSigneAccordSuite))) continue;
      float dessus = 0.0f, dessous = 0.0f;
      if (EncreNotes(voix, CvtIndexNoteEnTemps(voix, i), &dessus, &dessous)) plusBas = std::max(plusBas, dessous);
      s = GetSignesPortee(voix, &n);
    }
  }
  const Portee& p = **staff;
  // The staff's 72-dpi lengths in eighths of its space.
  const float huitiemes = 8.0f * 12.0f / float(p.aspect.tailleUnite > 0 ? p.aspect.tailleUnite : 72);
  const float haut = (float(p.hauteurBaseLigneTexte) - float(p.decalageLigneBasBaseRuban) + float(rangs)) * huitiemes;
  constexpr float kAir = 4.0f;
  if (haut >= plusBas + kAir) return;
  const int32_t descente = int32_t(std::ceil((plusBas + kAir - haut) / huitiemes));
  const int16_t dpi = GetDpiDest();
  SetDpiPartition(score);
  SetLigneBaseKaraoke(staff, Sature16(Zoom(int32_t(p.hauteurBaseLigneTexte) + descente)));
  SetDpiDest(dpi);
  CheckHauteurPortee(staff);
}

// The chord symbols into the chord-name line of their staves, over the
// staff, and the annotations as texts of their staves where their first
// character says, clear of the staff and of the notes they stand at.
// Whether the note at `temps` has a tuplet bracket or number drawn. They are
// not ink the chord-name line clears: a name over them that they reach
// stands over them as a text.
bool SurTuplet(Portee** staff, int32_t temps) {
  int32_t n = 0;
  const int32_t i = IndexATemps(staff, temps);
  const Signe* sg = GetSignesPortee(staff, &n);
  return sg && i >= 0 && i < n && (sg[i].motTuplet & 0xF) != 0 && !(sg[i].motTuplet & kTupletCache);
}

void PlaceTextes(TransfertABC* t) {
  const int16_t police = GetStdFont();
  constexpr int16_t kTaille = kTailleTexteABC;
  const FontInfo info = MetriquesTexte(police, kTaille);
  // Chord names: their baseline a staff space and a half over the top line.
  constexpr float kLigneAccords = -44.0f;
  std::vector<uint8_t> poses(t->textes.size(), 0);
  std::vector<Portee**> portees(t->textes.size(), nullptr);
  for (size_t k = 0; k < t->textes.size(); k++) {
    TexteABC& x = t->textes[k];
    portees[k] = PorteeDesTextes(t, x.voix);
    // A later part of a chord symbol stands its share into the note.
    if (x.rang == 0 || x.rangs < 2 || !portees[k]) continue;
    int32_t n = 0;
    const int32_t i = IndexATemps(portees[k], x.temps);
    const Signe* sg = GetSignesPortee(portees[k], &n);
    if (sg && i >= 0 && i < n && sg[i].duree > 0) x.temps += int32_t(int64_t(sg[i].duree) * x.rang / x.rangs);
  }
  PlaceParoles(t);
  // A staff's chord names stand on one row, over the notes under them, up to
  // three spaces over the usual row; a name over a higher note is risen as
  // it is drawn, with the names of its system.
  constexpr float kMonteeMax = 24.0f;
  std::vector<std::pair<Portee**, float>> rangees;
  const auto rangee = [&](Portee** staff) {
    for (const auto& [p, y] : rangees)
      if (p == staff) return y;
    return kLigneAccords;
  };
  for (size_t k = 0; k < t->textes.size(); k++) {
    Portee** staff = portees[k];
    float dessus = 0.0f, dessous = 0.0f;
    if (t->textes[k].position != 0 || !staff || SurTuplet(staff, t->textes[k].temps) ||
        !EncreNotes(staff, t->textes[k].temps, &dessus, &dessous))
      continue;
    const float y = std::max(kLigneAccords - kMonteeMax,
                             std::min(rangee(staff), dessus - 4.0f - float(info.descent) * HuitiemesPoint(staff)));
    auto r = std::find_if(rangees.begin(), rangees.end(), [&](const auto& e) { return e.first == staff; });
    if (r == rangees.end()) rangees.emplace_back(staff, y);
    else r->second = y;
  }
  for (size_t k = 0; k < t->textes.size(); k++) {
    const TexteABC& x = t->textes[k];
    Portee** staff = portees[k];
    if (x.position != 0 || !staff) continue;
    TextStyle& style = (*staff)->lignesTexte[1].styleCellule;
    style.font = police;
    style.size = kTaille;
    style.face = 0;
    PrepareLigneAccords(staff, rangee(staff), info.ascent);
    {
      float dessus = 0.0f, dessous = 0.0f;
      if (SurTuplet(staff, x.temps) && EncreNotes(staff, x.temps, &dessus, &dessous) &&
          dessus < rangee(staff) + float(info.descent) * HuitiemesPoint(staff))
        continue;
    }
    // A blank would part the name into the next columns' names: the cell's
    // own space keeps it whole at its note.
    std::string nom = x.texte;
    for (char& c : nom)
      if (c == ' ' || c == '\t') c = '^';
    poses[k] = NomDansLigneAccords(staff, x.temps, nom) ? 1 : 0;
  }
  std::vector<float> bases(t->textes.size(), kLigneAccords);
  for (size_t k = 0; k < t->textes.size(); k++)
    if (poses[k]) bases[k] = rangee(portees[k]);
  for (size_t k = 0; k < t->textes.size(); k++) {
    const TexteABC& x = t->textes[k];
    Portee** staff = portees[k];
    if (poses[k] || !staff) continue;
    const float e = HuitiemesPoint(staff);
    const float ascent = float(info.ascent) * e, descent = float(info.descent) * e;
    // Measured in the scratch port: an import has no port of its own.
    const auto largeurTexte = [&] {
      CGrafPtr ancien = SetPortTemporaire();
      const int16_t dpi = GetDpiDest();
      SetDpiDest(72);
      SetTextFontSize(police, kTaille);
      const int32_t l = UTFTextWidth(nullptr, x.texte.c_str(), 0, int32_t(x.texte.size()));
      TextFont(0);
      TextSize(0);
      SetDpiDest(dpi);
      RozoSetPortOffscreen(ancien);
      return l;
    };
    float dessus = -32.0f, dessous = 0.0f;
    // Beside its note a text stands at the note's head; over or under the
    // staff, over all it reaches.
    if (x.position == '<' || x.position == '>' || x.position == '@') EncreNotes(staff, x.temps, &dessus, &dessous);
    else EncreSousLeTexte(staff, x.temps, float(largeurTexte()), &dessus, &dessous);
    float base = kLigneAccords;
    float decalage = 0.0f;
    switch (x.position) {
      case '_': base = std::max(4.0f, dessous + 4.0f) + ascent; break;
      case '<':
      case '>':
      case '@': {
        // Beside the note's head, its middle at the head's height; or where
        // the text says from the head (the middle line for a rest).
        float tete = -16.0f;
        int32_t i = IndexATemps(staff, x.temps), n = 0;
        const Signe* s = GetSignesPortee(staff, &n);
        if (s && i >= 0 && i < n && s[i].kind >= 0) {
          uint8_t alteration;
          tete = -32.0f - 4.0f * float(XMLGetInterligneNote(staff, i, &alteration));
        }
        if (x.position == '@') {
          base = tete - x.y * 8.0f / 6.0f;
          decalage = x.x * InterligneRubanABC(staff) / 6.0f;
          break;
        }
        base = tete + (ascent - descent) / 2.0f;
        const int32_t largeur = largeurTexte();
        // Clear of the head and of an accidental before it; a space from
        // the head of a lone note that has nothing at its left.
        bool seule = s && i >= 0 && i < n && s[i].kind >= 0 && !(s[i].flags & kSigneAccordSuite) &&
                     (i == 0 || !(s[i - 1].flags & kSigneAccordSuite)) &&
                     (s[i].alteration & kAlterationMasque) == kAlterationAucune;
        if (seule)
          if (const ParamEffet* e = GetParamEffetIndexNote(staff, i)) seule = e->sansGraces || !e->graces[0].utilise;
        decalage = x.position == '<' ? -float(largeur) - (seule ? InterligneRubanABC(staff) : 14.0f) : 12.0f;
        break;
      }
      default:
        // Above the staff and the notes, over the chord names of the note,
        // and in reading order downwards: the first one read on top.
        base = std::min(x.position == 0 ? rangee(staff) : -36.0f - descent, dessus - 4.0f - descent);
        for (size_t j = 0; j < t->textes.size(); j++) {
          const TexteABC& y = t->textes[j];
          if (j != k && portees[j] == staff && y.temps == x.temps && y.position == 0 && poses[j])
            base = std::min(base, bases[j] - ascent - descent - 2.0f);
        }
        for (size_t j = k + 1; j < t->textes.size(); j++) {
          const TexteABC& y = t->textes[j];
          if (portees[j] == staff && y.temps == x.temps && !poses[j] && (y.position == '^' || y.position == 0))
            base -= ascent + descent + 2.0f;
        }
        break;
    }
    bases[k] = base;
    // The staff's object heights are eighths of a staff space, as the
    // MusicXML import writes them.
    (*staff)->uniteObjet = 8.0f;
    // A text beside a note stands among the staff's lines and the notes'
    // signs: drawn over them, it erases nothing (an accidental under its
    // box was wiped away, and the lines it crossed).
    const bool dansLaPortee = x.position == '<' || x.position == '>' || x.position == '@';
    const int32_t i = CreeObjetTexte(staff, x.texte.c_str(), police, kTaille,
                                     uint8_t(x.face | (dansLaPortee ? kFaceTexteTransparent : 0)), x.temps,
                                     int32_t(std::lround(base - ascent)), 0.0f);
    int32_t n = 0;
    Texte* textes = i >= 0 ? GetTextesPortee(staff, &n) : nullptr;
    if (!textes || i >= n) continue;
    textes[i].bas = std::max(textes[i].bas, int32_t(std::lround(base + descent)));
    textes[i].extensionGauche = textes[i].extensionDroite = int16_t(std::lround(decalage));
  }
  for (int16_t k = 0; k < (*t->score)->nbPortees; k++) ParolesSousLaMusique(t->score, k);
  // Tempo marks stand over the chord names and the annotations above the
  // staff in their bar: the marks of one time go up together.
  if (Portee** staff = PorteeDesTextes(t, 0)) {
    const float pointsParHuitieme = InterligneRubanABC(staff) / 8.0f;
    const float ascent = float(info.ascent) * HuitiemesPoint(staff);
    int32_t nd = 0;
    Dynamique* dyn = GetDynamiquesPortee(staff, &nd);
    std::vector<int32_t> faits;
    for (int32_t a = 0; dyn && a < nd; a++) {
      if (dyn[a].type != kDynTempo || std::find(faits.begin(), faits.end(), dyn[a].debut) != faits.end()) continue;
      const int32_t debut = dyn[a].debut;
      faits.push_back(debut);
      const int16_t mesure = CvtTempsEnMesure(t->score, debut);
      float haut = 0.0f;
      bool vu = false;
      for (size_t k = 0; k < t->textes.size(); k++) {
        const TexteABC& x = t->textes[k];
        if (portees[k] != staff || (x.position != 0 && x.position != '^') ||
            CvtTempsEnMesure(t->score, x.temps) != mesure)
          continue;
        haut = vu ? std::min(haut, bases[k] - ascent) : bases[k] - ascent;
        vu = true;
      }
      if (!vu) continue;
      int32_t bas = INT32_MIN;
      for (int32_t b = 0; b < nd; b++)
        if (dyn[b].type == kDynTempo && dyn[b].debut == debut) bas = std::max(bas, dyn[b].bas);
      const int32_t monte = bas - int32_t(std::floor(haut * pointsParHuitieme)) + 2;
      if (monte <= 0) continue;
      for (int32_t b = 0; b < nd; b++) {
        if (dyn[b].type != kDynTempo || dyn[b].debut != debut) continue;
        dyn[b].haut -= monte;
        dyn[b].bas -= monte;
      }
    }
  }
  t->textes.clear();
}

// The words written apart from the music ('W:') are read after the tune: a
// text a line under the bottom staff of its last system, from where that
// system starts, a space and a half clear of its lowest notes, words and
// dynamics; a blank words line leaves a line empty between verses.
void PlaceMotsApart(TransfertABC* t) {
  if (t->motsApart.empty() || !t->score || (*t->score)->nbPortees <= 0) return;
  Partition** score = t->score;
  int16_t k = int16_t((*score)->nbPortees - 1);
  while (k > 0 &&
         ((*(*score)->portees[k])->modeFusion == kFusionMembre || (*(*score)->portees[k - 1])->fusionneAvecSuivante))
    k--;
  Portee** staff = (*score)->portees[k];
  if (!staff) return;
  int32_t fin = 0;
  for (const VoixABC& v : t->voix) fin = std::max(fin, v.temps);
  // The last system starts where the line before it ended; with no line
  // ends, at the last bar, which the layout keeps on the last system.
  int32_t debut = -1;
  if (t->contexte)
    for (int32_t tick : t->contexte->finsSysteme)
      if (tick < fin) debut = std::max(debut, tick);
  if (debut < 0 && !(t->tune->sautsLigne & kSautFinLigne) && fin > 0) {
    // The bar holding the music's last tick (a bar's number may round up).
    int32_t derniere = std::max<int32_t>(0, CvtTempsEnMesure(score, fin - 1));
    if (derniere > 0 && CvtMesureEnTemps(score, derniere) > fin - 1) derniere--;
    debut = std::clamp(CvtMesureEnTemps(score, derniere), 0, fin - 1);
  }
  debut = std::max(debut, 0);
  // The lowest ink of the system under the staff, in eighths of a space from
  // the bottom line: at least the line itself.
  float plusBas = 0.0f;
  for (int16_t j = k; j < (*score)->nbPortees; j++) {
    Portee** voix = (*score)->portees[j];
    if (!voix) continue;
    int32_t n = 0;
    const Signe* s = GetSignesPortee(voix, &n);
    for (int32_t i = 0; s && i < n; i++) {
      const int32_t tick = CvtIndexNoteEnTemps(voix, i);
      s = GetSignesPortee(voix, &n);
      if (tick < debut || s[i].kind < 0 || (i > 0 && (s[i - 1].flags & kSigneAccordSuite))) continue;
      float dessus = 0.0f, dessous = 0.0f;
      if (EncreNotes(voix, tick, &dessus, &dessous)) plusBas = std::max(plusBas, dessous);
      s = GetSignesPortee(voix, &n);
    }
  }
  const Portee& p = **staff;
  const float huitiemes = 8.0f * 12.0f / float(p.aspect.tailleUnite > 0 ? p.aspect.tailleUnite : 72);
  int32_t n = 0;
  const Texte* tx = GetTextesPortee(staff, &n);
  for (int32_t i = 0; tx && i < n; i++) {
    if (tx[i].debut < debut || tx[i].cache) continue;
    if (tx[i].ligne == kLigneTexteLibre && tx[i].haut > 0) plusBas = std::max(plusBas, float(tx[i].bas));
    if (p.ligneParolesAffichee && tx[i].ligne == kLigneTexteParoles && tx[i].bas > tx[i].haut)
      plusBas =
          std::max(plusBas, (float(p.hauteurBaseLigneTexte) - float(p.decalageLigneBasBaseRuban) + float(tx[i].bas)) *
                                huitiemes);
  }
  const float pointsParHuitieme = InterligneRubanABC(staff) / 8.0f;
  const Dynamique* dyn = GetDynamiquesPortee(staff, &n);
  for (int32_t i = 0; dyn && i < n; i++)
    if (dyn[i].debut >= debut && !dyn[i].cache && dyn[i].bas > 0)
      plusBas = std::max(plusBas, float(dyn[i].bas) / pointsParHuitieme);
  const int16_t police = GetStdFont();
  const FontInfo info = MetriquesTexte(police, kTailleMotsApart);
  const float e = HuitiemesPoint(staff);
  const float ascent = float(info.ascent) * e, descent = float(info.descent) * e;
  const float interligne = float(info.ascent + info.descent + info.leading) * e + 2.0f;
  (*staff)->uniteObjet = 8.0f;
  float base = plusBas + 12.0f + ascent;
  for (const std::string& ligne : t->motsApart) {
    size_t d = ligne.find_first_not_of(' ');
    if (d != std::string::npos) {
      const int32_t i = CreeObjetTexte(staff, ligne.c_str() + d, police, kTailleMotsApart, 0, debut,
                                       int32_t(std::lround(base - ascent)), 0.0f);
      Texte* textes = i >= 0 ? GetTextesPortee(staff, &n) : nullptr;
      if (textes && i < n) textes[i].bas = std::max(textes[i].bas, int32_t(std::lround(base + descent)));
    }
    base += interligne;
  }
  t->motsApart.clear();
}

// A words line ('w:'): its syllables go to the notes of the music written
// since the words before it, one each; a words line right after another is
// the next verse of the same notes. A blank ends a word, '-' a syllable
// inside one, '_' holds the syllable over one more note, '*' skips a note,
// '|' goes on at the next bar's first note, '~' is a space inside a
// syllable, a backslash makes the next character a letter of the syllable;
// one ending the line continues the verse on the next words line.
void LitParoles(TransfertABC* t, const std::string& valeur) {
  VoixABC& v = Voix(t);
  const bool continuee = v.apresParoles && v.parolesContinuees;
  size_t finTexte = valeur.find_last_not_of(" \t");
  v.parolesContinuees = finTexte != std::string::npos && valeur[finTexte] == '\\';
  finTexte = finTexte == std::string::npos ? 0 : v.parolesContinuees ? finTexte : finTexte + 1;
  if (!v.apresParoles) {
    v.debutParoles = std::max(v.finParoles, std::min(v.derniereLigneChantee, v.notesChantees.size()));
    v.finParoles = v.notesChantees.size();
    v.couplet = 0;
  } else if (continuee) {
    // The same verse goes on.
  } else if (v.couplet < kNbPassagesCellule - 1) {
    v.couplet++;
  } else {
    return;
  }
  v.apresParoles = true;
  size_t k = continuee ? v.suiteParoles : v.debutParoles;
  const size_t fin = v.finParoles;
  std::string syllabe;
  bool suite = false;
  SyllabeABC* derniere = nullptr;
  auto pose = [&](const char* apres, bool tiret) {
    if (k < fin && t->syllabes.size() < kMaxTextesABC) {
      t->syllabes.push_back(SyllabeABC{t->courante, v.notesChantees[k], v.couplet, syllabe + apres, suite});
      derniere = &t->syllabes.back();
    }
    k++;
    suite = tiret;
    syllabe.clear();
  };
  for (size_t i = 0; i < finTexte && k < fin; i++) {
    const char c = valeur[i];
    switch (c) {
      case '\\':
        // "\-" is a hyphen inside the syllable: the in-column form '='
        // (a plain '-' there parts two notes' syllables).
        if (i + 1 < finTexte) {
          ++i;
          syllabe += valeur[i] == '-' ? '=' : valeur[i];
        }
        break;
      case ' ':
      case '\t':
        if (!syllabe.empty()) pose("", false);
        break;
      case '-':
        // A hyphen with no syllable before it: the note goes on inside the word.
        if (syllabe.empty() && i > 0 && valeur[i - 1] == '-') syllabe.push_back('-');
        if (!syllabe.empty()) pose(syllabe == "-" ? "" : "-", true);
        break;
      case '_':
        if (!syllabe.empty()) pose("_", false);
        else if (derniere && !derniere->texte.empty() && derniere->texte.back() != '_' && derniere->texte.back() != '-')
          derniere->texte += '_';
        k++;
        break;
      case '*':
        if (!syllabe.empty()) pose("", false);
        k++;
        break;
      case '|': {
        if (!syllabe.empty()) pose("", false);
        if (k <= v.debutParoles || k >= fin) break;
        const int16_t mesure = CvtTempsEnMesure(t->score, v.notesChantees[k - 1]);
        while (k < fin && CvtTempsEnMesure(t->score, v.notesChantees[k]) == mesure) k++;
        break;
      }
      case '~': syllabe += '^'; break;
      default: syllabe += c; break;
    }
  }
  if (!syllabe.empty()) pose("", false);
  v.suiteParoles = k;
}

// The letters a user symbol may redefine.
bool LettreSymbole(char c) { return c == '~' || (c >= 'H' && c <= 'W') || (c >= 'h' && c <= 'w'); }

// "M = !tenuto!" (or "+tenuto+"): the letter stands for the decoration from
// here on; "!nil!" or "!none!" makes it stand for nothing.
void DefinitSymbole(TransfertABC* t, const std::string& valeur) {
  size_t i = valeur.find_first_not_of(' ');
  if (i == std::string::npos || !LettreSymbole(valeur[i])) return;
  const char lettre = valeur[i];
  i = valeur.find_first_not_of(' ', i + 1);
  if (i == std::string::npos || valeur[i] != '=') return;
  i = valeur.find_first_not_of(' ', i + 1);
  if (i == std::string::npos || (valeur[i] != '!' && valeur[i] != '+')) return;
  const size_t f = valeur.find(valeur[i], i + 1);
  if (f == std::string::npos || f == i + 1) return;
  const std::string nom = valeur.substr(i + 1, f - i - 1);
  t->symboles[size_t(lettre)] = nom == "nil" || nom == "none" ? std::string(1, '\0') : nom;
}

void TraiteTag(TransfertABC* t, const std::string& nom, const std::string& valeur) {
  VoixABC& v = Voix(t);
  if (nom == "KEY") {
    AppliqueCle(t, valeur);
  } else if (nom == "DIV") {
    AppliqueMesure(t, valeur);
  } else if (nom == "NLG") {
    int32_t l;
    if (LitFraction(valeur, &l)) t->longueurDefaut = l;
  } else if (nom == "TMP") {
    ValideNoteEnCours(t);
    t->tempo = ExtraitTempo(valeur.c_str(), t->longueurDefaut, t->tempo);
    if (v.temps == 0) (*t->score)->tempo = int16_t(std::min<int32_t>(t->tempo, INT16_MAX));
    MarqueTempo(t, v, valeur);
  } else if (nom == "NPO") {
    AppliqueVoix(t, valeur);
  } else if (nom == "LYR") {
    ValideNoteEnCours(t);
    LitParoles(t, valeur);
  } else if (nom == "MOT") {
    ValideNoteEnCours(t);
    if (t->motsApart.size() < kMaxLignesMotsApart) t->motsApart.push_back(valeur);
  } else if (nom == "PRT") {
    // A part's name, in bold over the top staff where the part begins: at
    // the first voice's time, the music of a part starting with it. An
    // ending still open ends where the part starts.
    ValideNoteEnCours(t);
    FermeVolta(t, t->voix[0].temps);
    if (!valeur.empty() && t->textes.size() < kMaxTextesABC)
      t->textes.push_back(TexteABC{0, t->voix[0].temps, '^', valeur, bold});
  } else if (nom == "TTL") {
    // A section's title, in bold over the top staff where its music begins.
    ValideNoteEnCours(t);
    if (!valeur.empty() && t->textes.size() < kMaxTextesABC)
      t->textes.push_back(TexteABC{0, t->voix[0].temps, '^', valeur, bold});
  } else if (nom == "USR") {
    DefinitSymbole(t, valeur);
  } else if (nom == "STV") {
    // A new staff layout starts a system where the voices stand.
    ValideNoteEnCours(t);
    int32_t fin = 0;
    for (const VoixABC& autre : t->voix) fin = std::max(fin, autre.temps);
    if (t->contexte && fin > 0) t->contexte->finsSysteme.push_back(fin);
    // Voices named before and silent so far, and those named from here on,
    // start where the new layout does.
    for (VoixABC& o : t->voix) {
      if (o.stocke || o.principale >= 0 || o.temps >= fin) continue;
      o.temps = o.debutLigne = fin;
      o.debutMesure = CvtMesureEnTemps(t->score, CvtTempsEnMesure(t->score, fin));
    }
    t->debutVoix = std::max(t->debutVoix, fin);
    RechargeEtatMesure(t, Voix(t));
  }
}

void CaractereIllegal(TransfertABC* t, const std::string& s, size_t i) {
  if (t->illegalSignale) return;
  t->illegalSignale = true;
  std::string pres = s.substr(i, 32);
  char message[512];
  std::snprintf(message, sizeof message, "Illegal character '%c' in music '%s' near '%s'. I continue ?", s[i],
                t->tune->champs[kChampT].c_str(), pres.c_str());
  Avertissement(0, 0, "%s", message);
}

// Note lengths: a multiplier ("A3"), a divider ("A/", "A//", "A/3") and the
// broken rhythm between two notes ("A>B", "A<<B").
void LitLongueur(VoixABC& v, const std::string& s, size_t* pos) {
  size_t& i = *pos;
  const size_t n = s.size();
  const char c = s[i];
  if (c >= '1' && c <= '9') {
    bool lu;
    int32_t k = LitNombre(s, &i, &lu);
    ChangeLongueur(v, [k](int64_t l) { return l * k; });
  } else if (c == '/') {
    int32_t barres = 0;
    while (i < n && s[i] == '/') barres++, i++;
    bool lu;
    int32_t k = LitNombre(s, &i, &lu);
    if (lu && barres == 1) {
      if (k > 0) ChangeLongueur(v, [k](int64_t l) { return l / k; });
    } else {
      int32_t d = 1 << std::min(barres, 6);
      if (lu && k > 0) d = std::min(d / 2 * k, 64);
      ChangeLongueur(v, [d](int64_t l) { return l / d; });
    }
  } else {
    int32_t m = 0;
    while (i < n && s[i] == c && m < 4) m++, i++;
    while (i < n && s[i] == c) i++;
    const int32_t d = 1 << m;
    if (c == '>') {
      ChangeLongueur(v, [d](int64_t l) { return l * (2 * d - 1) / d; });
      v.suivantNum = 1, v.suivantDen = d;
    } else {
      ChangeLongueur(v, [d](int64_t l) { return l / d; });
      v.suivantNum = 2 * d - 1, v.suivantDen = d;
    }
  }
}

// The accidental before a note: sharp, flat, their doubles, natural.
void LitAlteration(VoixABC& v, const std::string& s, size_t* pos) {
  size_t& i = *pos;
  const size_t n = s.size();
  const char c = s[i];
  if (c == '=') {
    v.prefixe = 3;
    i++;
    return;
  }
  const bool redouble = i + 1 < n && s[i + 1] == c;
  v.prefixe = c == '^' ? (redouble ? 5 : 4) : (redouble ? 1 : 2);
  i += redouble ? 2 : 1;
  // A microtone ("^/G", "_3/2E", "_22/100E": that share of a
  // semitone) takes the nearest written accidental, the half step
  // for a quarter or three quarters of a tone, a natural for less;
  // its fraction is no length of the note before.
  size_t j = i;
  int64_t num = 0, den = 0;
  bool lu = false;
  for (; !redouble && j < n && s[j] >= '0' && s[j] <= '9'; j++, lu = true)
    num = std::min<int64_t>(num * 10 + (s[j] - '0'), 1000000);
  if (!redouble && j < n && s[j] == '/') {
    for (j++; j < n && s[j] >= '0' && s[j] <= '9'; j++) den = std::min<int64_t>(den * 10 + (s[j] - '0'), 1000000);
    if (!lu) num = 1;
    if (den == 0) den = 2;
    i = j;
    // In hundredths of a semitone.
    const int64_t centiemes = num * 100 / den;
    if (centiemes < 50) v.prefixe = 3;
    else if (centiemes > 150) v.prefixe = c == '^' ? 5 : 1;
  }
}

// A tuplet "(p:q:r)", after its '(' and with i on p.
void OuvreTuplet(TransfertABC* t, VoixABC& v, const std::string& s, size_t* pos) {
  size_t& i = *pos;
  const size_t n = s.size();
  bool lu;
  int32_t p = LitNombre(s, &i, &lu), q = 0, r = 0;
  if (i < n && s[i] == ':') {
    i++;
    q = LitNombre(s, &i, &lu);
    if (i < n && s[i] == ':') {
      i++;
      r = LitNombre(s, &i, &lu);
    }
  }
  if (p < 2) return;
  if (q < 1) {
    // The standard's defaults; 5, 7 and 9 in the time of 3 in
    // compound meters (6/8, 9/8, 12/8), of 2 otherwise; longer
    // runs, which it leaves open, in the time of 3.
    DivisionTemporelle div;
    CvtMesureEnDivisionTemporelle(t->score, CvtTempsEnMesure(t->score, v.temps), &div);
    bool compose = div.numerateur % 3 == 0 && div.numerateur > 3;
    q = (p == 2 || p == 4 || p == 8) ? 3 : (p == 3 || p == 6) ? 2 : p > 9 || compose ? 3 : 2;
  }
  // A tuplet opened inside a running one nests in it (one level).
  if (v.tupletReste > 0 && v.tupletP > 0 && v.externeReste == 0) {
    v.externeP = v.tupletP;
    v.externeQ = v.tupletQ;
    v.externeReste = v.tupletReste;
    v.externeFaits = v.tupletFaits;
    v.externeDebut = v.tupletFaits > 0 ? v.tupletDebut : -1;
  }
  v.tupletP = std::min(p, 64);
  v.tupletQ = std::min(q, 64);
  v.tupletReste = r >= 1 ? std::min(r, 64) : v.tupletP;
  v.tupletFaits = 0;
}

// What a '(' opens: overlays across bar lines, a tuplet or a slur.
void LitParenthese(TransfertABC* t, VoixABC& v, const std::string& s, size_t* pos) {
  size_t& i = *pos;
  const size_t n = s.size();
  ValideNoteEnCours(t);
  i++;
  if (i < n && s[i] == '&') {
    // Overlays from here on, across bar lines ("(&" ... "&" ... "&)").
    if (v.principale < 0) v.debutSurimpression = v.temps;
    i++;
    return;
  }
  if (i < n && s[i] >= '1' && s[i] <= '9') {
    OuvreTuplet(t, v, s, &i);
    return;
  }
  // "('" and "(," set the slur's side, over the notes or under them.
  int8_t cote = 0;
  if (i < n && (s[i] == '\'' || s[i] == ',')) cote = s[i++] == '\'' ? 1 : -1;
  v.slurDebutsSuivants++;
  if (v.slurCotesSuivants.size() < kMaxCotesCoules) v.slurCotesSuivants.push_back(cote);
}

// An inline field "[K:...]" whose letter starts at `nom`: one the music does
// not use (a remark, an instruction to another program, a stray
// continuation) is passed over whole, its words never read as notes.
void LitChampEnLigne(TransfertABC* t, const std::string& s, size_t nom, size_t* pos) {
  size_t& i = *pos;
  const size_t n = s.size();
  size_t f = s.find_first_of("]\\", i);
  if (f == std::string::npos) f = n;
  std::string valeur = s.substr(nom + 2, f - nom - 2);
  size_t d = valeur.find_first_not_of(' ');
  valeur = d == std::string::npos ? std::string() : valeur.substr(d);
  switch (s[nom]) {
    case 'K': TraiteTag(t, "KEY", valeur); break;
    case 'M': TraiteTag(t, "DIV", valeur); break;
    case 'L': TraiteTag(t, "NLG", valeur); break;
    case 'Q': TraiteTag(t, "TMP", valeur); break;
    case 'V': TraiteTag(t, "NPO", valeur); break;
    case 'U': TraiteTag(t, "USR", valeur); break;
    case 'P': TraiteTag(t, "PRT", valeur); break;
    case 'I':
      if (valeur.compare(0, 5, "staff") == 0 && (valeur.size() == 5 || valeur[5] == ' ')) ChangePortee(t, valeur);
      else if (valeur.compare(0, 7, "tuplets") == 0) LitTuplets(t, valeur.substr(7));
      break;
    default: break;
  }
  i = f < n && s[f] == ']' ? f + 1 : f;
}

// A chord's notes start.
void OuvreAccord(TransfertABC* t, VoixABC& v, size_t* pos) {
  ValideNoteEnCours(t);
  NouvelEvenement(v);
  v.accordOuvert = true;
  (*pos)++;
}

// What a '[' opens: an ending, a bar line, a named ending, an inline field
// or a chord.
void LitCrochet(TransfertABC* t, VoixABC& v, const std::string& s, size_t* pos) {
  size_t& i = *pos;
  const size_t n = s.size();
  if (i + 1 < n && s[i + 1] >= '1' && s[i + 1] <= '9') {
    i++;
    uint32_t passages = LitPassages(s, &i);
    ValideNoteEnCours(t);
    if (PremiereVoix(t)) FermeVolta(t, v.temps);
    Volta(t, passages);
  } else if (i + 1 < n && s[i + 1] == '|') {
    LitBarre(t, s, &i);
  } else if (i + 1 < n && s[i + 1] == '"' && ApresBarre(s, i)) {
    VoltaNommee(t, s, &i);
  } else if (size_t nom = ChampEnLigne(s, i); nom != std::string::npos) {
    LitChampEnLigne(t, s, nom, &i);
  } else {
    OuvreAccord(t, v, &i);
  }
}

// A chord's notes end ("]", or the second '+' of the old "+CEG+").
bool FermeAccord(VoixABC& v) {
  if (!v.accordOuvert) return false;
  v.accordOuvert = false;
  if (v.ev.notes.empty()) v.enAttente = false;
  return true;
}

// "+name+": a decoration, or the old spelling of a chord "+CEG+".
void LitPlus(TransfertABC* t, VoixABC& v, const std::string& s, size_t* pos) {
  size_t& i = *pos;
  if (FermeAccord(v)) {
    i++;
    return;
  }
  size_t f = Cherche(s, '+', i + 1, i + 41);
  std::string nom = f != std::string::npos ? s.substr(i + 1, f - i - 1) : std::string();
  bool connue = false;
  bool accord = !nom.empty() && nom.find('\\') == std::string::npos &&
                std::all_of(nom.begin(), nom.end(), CaractereAccord) &&
                std::any_of(nom.begin(), nom.end(), [](char k) { return std::strchr("ABCDEFGabcdefg", k); });
  if (!nom.empty() && nom.find('\\') == std::string::npos && (AppliqueDecoration(t, nom, &connue) || !accord)) {
    i = f + 1;
  } else {
    OuvreAccord(t, v, &i);
  }
}

// "!name!": a decoration; under 'I:linebreak !' a system's end. A name
// holds no line end and no bar line: a lone '!' (a line break of older
// files) must not swallow the music up to the next one.
void LitDecorationNommee(TransfertABC* t, const std::string& s, size_t* pos) {
  size_t& i = *pos;
  if (t->tune->sautsLigne & kSautExclamation) {
    FinDeLigne(t);
    i++;
    return;
  }
  size_t f = Cherche(s, '!', i + 1, i + 41);
  if (f != std::string::npos && Cherche(s, '\\', i + 1, f) == std::string::npos &&
      Cherche(s, '|', i + 1, f) == std::string::npos) {
    bool connue;
    AppliqueDecoration(t, s.substr(i + 1, f - i - 1), &connue);
    i = f + 1;
  } else {
    i++;
  }
}

// A '.': the dotted bar line ".|", else the staccato of the next note.
void LitPoint(TransfertABC* t, VoixABC& v, const std::string& s, size_t* pos) {
  size_t& i = *pos;
  const size_t n = s.size();
  if (i + 1 < n && s[i + 1] == '|') {
    // ".|" is the dotted bar line; a dot before another bar line is lost.
    i++;
    if (i + 1 >= n || !std::strchr("|:]", s[i + 1])) {
      i++;
      TraiteBarre(t, kBarrePointilleeABC);
    } else {
      LitBarre(t, s, &i);
    }
  } else {
    Decoration d;
    DecorationLettre('.', &d);
    ValideNoteEnCours(t);
    v.decorationsSuivantes.push_back(d);
    i++;
  }
}

// Grace notes: '{' opens them ("{/" slashed), '}' closes them.
void LitGraces(TransfertABC* t, VoixABC& v, const std::string& s, size_t* pos) {
  size_t& i = *pos;
  ValideNoteEnCours(t);
  if (s[i] == '}') {
    if (v.grace) RendAvantGraces(v);
    v.grace = false;
    i++;
    return;
  }
  if (!v.grace) GardeAvantGraces(v);
  v.grace = true;
  v.graceBarree = i + 1 < s.size() && s[i + 1] == '/';
  i += v.graceBarree ? 2 : 1;
}

// A '&': another voice over the bar's music so far, or "&)", the end of
// overlays across bar lines.
void LitSurimpression(TransfertABC* t, const std::string& s, size_t* pos) {
  size_t& i = *pos;
  const size_t n = s.size();
  if (i + 1 < n && s[i + 1] == ')') {
    // The end of overlays across bar lines: the voice goes on.
    FermeSurimpression(t, true);
    Voix(t).debutSurimpression = -1;
    i += 2;
    return;
  }
  // The bar's music so far has another voice over it ("&&" is one).
  while (i < n && s[i] == '&') i++;
  if (!OuvreSurimpression(t)) {
    // Past the tune's voice budget: the overlay is left out.
    while (i < n && s[i] != '|' && s[i] != '\\' && s[i] != '@') i++;
  }
}

// Blanks end a beam group.
void LitBlanc(TransfertABC* t, VoixABC& v, const std::string& s, size_t* pos) {
  size_t& i = *pos;
  const size_t n = s.size();
  // A broken rhythm binds the notes on both sides of its sign, blanks
  // or not ("A >B", "A > B"): the note before it is still pending.
  size_t j = i;
  while (j < n && (s[j] == ' ' || s[j] == '\t')) j++;
  if (j < n && (s[j] == '>' || s[j] == '<') && v.enAttente) {
    i = j;
    return;
  }
  ValideNoteEnCours(t);
  CoupeGroupe(Voix(t));
  i++;
}

// Text between quotes, "@TAG...@" tags, and the application lines and
// macros passed over.
void LitTexteOuBalise(TransfertABC* t, const std::string& s, size_t* pos) {
  size_t& i = *pos;
  const size_t n = s.size();
  const char c = s[i];
  if (c == '"') {
    // Chord symbols and annotations: placed at the next note's start.
    ValideNoteEnCours(t);
    size_t f = s.find_first_of("\"\\", i + 1);
    if (f == std::string::npos) f = n - 1;
    else if (s[f] == '\\') f--;
    if (f > i) LitGuillemets(t, s.substr(i + 1, (s[f] == '"' ? f : f + 1) - i - 1));
    i = f + 1;
  } else if (c == '@') {
    size_t f = s.find('@', i + 1);
    if (f == std::string::npos) f = n;
    if (f - i > 4) TraiteTag(t, s.substr(i + 1, 3), s.substr(i + 4, f - i - 4));
    i = f + 1;
  } else {
    // Application lines and macros: the rest of the line.
    size_t f = s.find('\\', i);
    i = f == std::string::npos ? n : f;
  }
}

// A letter that is no note: a decoration of the next note, or an illegal
// character (reported once).
void LitLettreDecoration(TransfertABC* t, VoixABC& v, const std::string& s, size_t i) {
  const char c = s[i];
  Decoration d;
  if (DecorationLettre(c, &d)) {
    ValideNoteEnCours(t);
    // On a Gregorian staff the down-bow sign turns the stem down instead.
    if (c == 'v' && v.gregorienne) d = {0, kFixe, 0};
    v.decorationsSuivantes.push_back(d);
  } else {
    CaractereIllegal(t, s, i);
  }
}

// One sign of the music at s[i] that is neither a user symbol nor a note
// letter; i moves past it.
void LitSigne(TransfertABC* t, VoixABC& v, const std::string& s, size_t* pos) {
  size_t& i = *pos;
  const size_t n = s.size();
  const char c = s[i];
  switch (c) {
    case 'z':
    case 'x':
      TraiteSilence(t, c == 'x');
      i++;
      break;
    case 'Z':
    case 'X': {
      i++;
      bool lu;
      int32_t k = LitNombre(s, &i, &lu);
      MesuresSilence(t, lu ? std::max(1, std::min(k, kMaxMesuresSilence)) : 1, c == 'X');
      break;
    }
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
    case '/':
    case '<':
    case '>': LitLongueur(v, s, &i); break;
    case '^':
    case '_':
    case '=': LitAlteration(v, s, &i); break;
    case ',':
    case '\'':
      if (v.enAttente && !v.ev.notes.empty() && v.ev.notes.back().hauteur >= 0) {
        int h = v.ev.notes.back().hauteur + (c == ',' ? -12 : 12);
        v.ev.notes.back().hauteur = int16_t(std::max(0, std::min(127, h)));
      }
      i++;
      break;
    case '-':
      if (v.enAttente) v.ev.lie = true;
      else if (v.dernierTemps >= 0) v.lieSource = v.dernierTemps;
      i++;
      break;
    case '(': LitParenthese(t, v, s, &i); break;
    case ')':
      if (v.enAttente) {
        v.ev.slurFins++;
      } else if (!v.coules.empty() && v.dernierTemps >= 0) {
        FermeCoule(t, v, v.dernierTemps);
      }
      i++;
      break;
    case '[': LitCrochet(t, v, s, &i); break;
    case ']':
      FermeAccord(v);
      i++;
      break;
    case '+': LitPlus(t, v, s, &i); break;
    case '!': LitDecorationNommee(t, s, &i); break;
    case '{':
    case '}': LitGraces(t, v, s, &i); break;
    case '|':
    case ':':
      LitBarre(t, s, &i);
      if (i < n && s[i] == c && c == ':' && (i + 1 >= n || s[i + 1] != '|')) i++;
      break;
    case '.': LitPoint(t, v, s, &i); break;
    case '"':
    case '@':
    case '%':
    case 'm': LitTexteOuBalise(t, s, &i); break;
    case '&': LitSurimpression(t, s, &i); break;
    case '\\': {
      // A music line ends an overlay as a bar line does.
      FinDeLigne(t);
      VoixABC& w = Voix(t);
      w.derniereLigneChantee = w.ligneChantee;
      w.ligneChantee = w.notesChantees.size();
      i++;
      break;
    }
    case ' ':
    case '\t': LitBlanc(t, v, s, &i); break;
    case 'S':
    case 'O': {
      // The standard letters for the segno and the coda.
      bool connue;
      AppliqueDecoration(t, c == 'S' ? "segno" : "coda", &connue);
      i++;
      break;
    }
    case '*':
    case 'Q':
    case 's':
    case 'y':
    case '$':
      // A system's end where the tune says so, nothing otherwise; the
      // other letters are spacers and marks of other programs.
      if (c == '$' && (t->tune->sautsLigne & kSautDollar)) FinDeLigne(t);
      i++;
      break;
    case '#':
    case ';':
    case '?':
    case 'K':
    case 'N':
    case 'U':
    case 'V':
    case 'W':
    case 'Y':
    case 't':
    case '`': i++; break;
    default:
      LitLettreDecoration(t, v, s, i);
      i++;
      break;
  }
}

void TransfereTexte(TransfertABC* t, const std::string& s) {
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    // The request's clock at every step (one step can add a voice and lay
    // out every bar again): a tune that costs more than the request may
    // spend fails as a whole.
    if (DelaiRequeteDepasse()) {
      t->horsDelai = true;
      return;
    }
    VoixABC& v = Voix(t);
    const char c = s[i];
    if (c > 0 && !t->symboles[size_t(c)].empty()) {
      // A user symbol: its decoration, or nothing.
      if (t->symboles[size_t(c)][0] != '\0') {
        bool connue;
        AppliqueDecoration(t, t->symboles[size_t(c)], &connue);
      }
      i++;
      continue;
    }
    if ((c >= 'A' && c <= 'G') || (c >= 'a' && c <= 'g')) {
      static const int demiTons[7] = {9, 11, 0, 2, 4, 5, 7};
      static const int etapes[7] = {5, 6, 0, 1, 2, 3, 4};
      int k = (c | 0x20) - 'a';
      TraiteFreqNote(t, etapes[k], demiTons[k] + (c >= 'a' ? 12 : 0));
      i++;
      continue;
    }
    LitSigne(t, v, s, &i);
  }
}

}  // namespace

int16_t TransferePartieABC(Document*, MusiqueABC* tune, uint16_t lettre, TransfertABC* t) {
  if (lettre == ' ') return 1;
  const PartieABC* partie = nullptr;
  if (lettre == '?') {
    if (!tune->parties.empty()) partie = &tune->parties[0];
  } else {
    for (const PartieABC& p : tune->parties)
      if (p.lettre == lettre) partie = &p;
    if (!partie && lettre == 'A')
      for (const PartieABC& p : tune->parties)
        if (p.lettre == '?') partie = &p;
  }
  if (!partie) {
    Avertissement(0, 0, "Can't find part '%c' in music '%s'.", lettre, tune->champs[kChampT].c_str());
    return 0;
  }
  // Each part starts on the first voice, with nothing pending.
  t->courante = 0;
  t->illegalSignale = false;
  for (VoixABC& v : t->voix) {
    v.prefixe = 0;
    v.grace = false;
    v.avantGraces = Evenement();
    v.accordOuvert = false;
    v.tupletReste = 0;
    v.tupletFaits = 0;
    v.externeReste = 0;
    v.suivantNum = v.suivantDen = 1;
    v.debutSurimpression = -1;
    v.traverse = false;
  }
  TransfereTexte(t, partie->texte);
  if (t->horsDelai) return 0;
  for (size_t k = 0; k < t->voix.size(); k++) {
    t->courante = k;
    ValideNoteEnCours(t);
    RattacheAuDernier(t, Voix(t));
  }
  t->courante = 0;
  FermeVolta(t, Voix(t).temps);
  return 1;
}

namespace {

void AjouteCommentaire(std::string* comm, const char* prefixe, const std::string& texte) {
  if (texte.empty()) return;
  std::string ajout = std::string(prefixe) + texte;
  if (comm->size() + 1 + ajout.size() > kMaxChampABC) return;
  if (!comm->empty()) comm->push_back('\r');
  comm->append(ajout);
}

// The parts in the order of the 'P:' text: letters, counts after 'x' or
// directly, groups in brackets, nested.
bool OrdreParties(const std::string& s, size_t* i, std::vector<uint16_t>* ordre, int profondeur) {
  while (*i < s.size()) {
    char c = s[*i];
    if (c == ')' || c == ']') {
      (*i)++;
      return true;
    }
    std::vector<uint16_t> element;
    if (c == '(' || c == '[') {
      (*i)++;
      if (profondeur < 8) OrdreParties(s, i, &element, profondeur + 1);
    } else if (uint8_t(c) > ' ' && c != '.' && c != '-' && c != ',') {
      element.push_back(uint8_t(c));
      (*i)++;
    } else {
      (*i)++;
      continue;
    }
    size_t j = *i;
    while (j < s.size() && s[j] == ' ') j++;
    if (j < s.size() && s[j] == 'x') j++;
    while (j < s.size() && s[j] == ' ') j++;
    int32_t fois = 1;
    if (j < s.size() && s[j] >= '0' && s[j] <= '9') {
      bool lu;
      fois = LitNombre(s, &j, &lu);
      *i = j;
    } else if (*i < s.size() && s[*i] >= '0' && s[*i] <= '9') {
      bool lu;
      fois = LitNombre(s, i, &lu);
    }
    fois = std::min(fois, 64);
    for (int32_t k = 0; k < fois && ordre->size() < 4096; k++)
      ordre->insert(ordre->end(), element.begin(), element.end());
  }
  return true;
}

}  // namespace

// The staff of a voice named in a staff layout, -1 when none has that name.
int16_t IndexVoix(const TransfertABC& t, const std::string& id) {
  for (const VoixABC& v : t.voix)
    if (v.id == id && v.staff) return (*v.staff)->index;
  return -1;
}

// A staff about to read in another staff's clefs: its notes keep the places
// their letters were written at. They are kept at their sound, which an
// octave clef ("treble-8") puts an octave from the written letter, so they
// move by the octaves between the clef they were written in and the new one.
void PrendClesDe(Partition** score, Portee** de, Portee** staff) {
  int32_t n = 0;
  Signe* s = GetSignesPortee(staff, &n);
  int64_t tick = 0;
  for (int32_t i = 0; s && i < n; i++) {
    if (s[i].kind >= 0) {
      const int16_t bar = CvtTempsEnMesure(score, int32_t(std::min<int64_t>(tick, INT32_MAX)));
      Clef avant, apres;
      CvtMesureEnClef(staff, bar, &avant);
      CvtMesureEnClef(de, bar, &apres);
      const int ecart = 12 * (int(apres.decalageOctave) - int(avant.decalageOctave));
      if (ecart != 0) s[i].kind = int8_t(std::clamp(int(s[i].kind) + ecart, 0, 127));
    }
    if (!(s[i].flags & kSigneAccordSuite) && s[i].duree > 0) tick += s[i].duree;
  }
  CopieClesVoix(de, staff);
}

// Voices written in parentheses share one staff: the staves of the later
// ones are merged onto the first one's (they must follow it), the first
// voice's stems up and the others' down, as two voices on a staff read.
// The staff shows the first voice's clef, and the others' notes stand
// where their letters put them in it (a bass voice's on ledger lines under
// a treble staff), not where their own clef would.
void FusionneVoix(TransfertABC* t, const std::vector<int16_t>& portees) {
  Partition** score = t->score;
  for (size_t k = 1; k < portees.size(); k++)
    if (portees[k] != portees[0] + int16_t(k)) return;
  if (portees.size() < 2) return;
  for (size_t k = 1; k < portees.size(); k++)
    PrendClesDe(score, (*score)->portees[portees[0]], (*score)->portees[portees[k]]);
  // Merged staves are drawn as one: the first one's name stands for them
  // all, their names one under the other.
  std::string noms, courts;
  for (const int16_t p : portees) {
    const AspectGraphiquePortee& a = (*(*score)->portees[p])->aspect;
    const std::string nom(a.nom, strnlen(a.nom, sizeof a.nom)),
        court(a.nomAbrege, strnlen(a.nomAbrege, sizeof a.nomAbrege));
    if (!nom.empty()) noms += (noms.empty() ? "" : "\r") + nom;
    if (!court.empty()) courts += (courts.empty() ? "" : "\r") + court;
  }
  if (noms.size() > 255) noms.resize(255);
  if (courts.size() > 255) courts.resize(255);
  SetNomPortee((*score)->portees[portees[0]], noms.c_str());
  SetNomAbregePortee((*score)->portees[portees[0]], courts.c_str());
  for (size_t k = 0; k < portees.size(); k++) {
    Portee** staff = (*score)->portees[portees[k]];
    (*staff)->modeFusion = kFusionMaitre;
    (*staff)->fusionneAvecSuivante = k + 1 < portees.size();
    if (k > 0) (*staff)->aspect.nomsCaches = 1;
    int32_t n;
    Signe* sg = GetSignesPortee(staff, &n);
    for (int32_t i = 0; i < n; i++) {
      if (sg[i].flags & kSigneBit7) continue;  // a stem the music states
      sg[i].flags = uint16_t(k == 0 ? (sg[i].flags & ~kSigneQueueEnBas) : (sg[i].flags | kSigneQueueEnBas));
      sg[i].flags |= kSigneBit7;
    }
  }
}

// Each voice with overlays and the layers of them that hold notes are one
// staff: merged in order under the voice's, their names hidden. Where a bar
// has an overlay the stems of its voices part (the voice's up, the layer's
// down); elsewhere the voice's stems follow its notes. Layers without notes
// are merged with none: the empty staves go once the tune is read.
// A staff whose voices name no clef reads in the treble clef unless its
// notes lie low: heads under middle C on average (a tenor, a bass, a left
// hand) read in the bass clef, as tunes written for the common engravers
// expect, instead of under a wall of ledger lines. Voices sharing a staff
// decide together.
void ClesDesNotes(TransfertABC* t) {
  Partition** score = t->score;
  constexpr int32_t kDoCentral = 60;
  const int16_t nb = (*score)->nbPortees;
  std::vector<Portee**>& ecrites = t->clesEcrites;
  std::sort(ecrites.begin(), ecrites.end());
  ecrites.erase(std::unique(ecrites.begin(), ecrites.end()), ecrites.end());
  for (int16_t k = 0; k < nb;) {
    int16_t fin = k;
    while (fin + 1 < nb && (*(*score)->portees[fin])->fusionneAvecSuivante) fin++;
    bool ecrite = false;
    int64_t somme = 0, tetes = 0;
    for (int16_t j = k; j <= fin; j++) {
      Portee** staff = (*score)->portees[j];
      if ((*staff)->type != kTypePorteeStandard || std::binary_search(ecrites.begin(), ecrites.end(), staff))
        ecrite = true;
      int32_t n = 0;
      const Signe* s = GetSignesPortee(staff, &n);
      for (int32_t i = 0; s && i < n; i++)
        if (s[i].kind >= 0 && !(s[i].flags & kSigneCache)) {
          somme += s[i].kind;
          tetes++;
        }
    }
    if (!ecrite && tetes > 0 && somme < kDoCentral * tetes) {
      Tonalite cle;
      Clef basse;
      uint8_t greg = 0;
      if (CvtStrAbcEnTonalite("none bass", &cle, &basse, &greg))
        for (int16_t j = k; j <= fin; j++) ChangeCle(score, (*score)->portees[j], 0, &basse);
    }
    k = int16_t(fin + 1);
  }
}

void FusionneSurimpressions(TransfertABC* t) {
  const auto notes = [](Portee** staff) {
    int32_t n = 0;
    const Signe* s = GetSignesPortee(staff, &n);
    for (int32_t i = 0; s && i < n; i++)
      if (s[i].kind >= 0) return true;
    return false;
  };
  for (size_t k = 0; k < t->voix.size(); k++) {
    if (t->voix[k].principale >= 0 || !t->voix[k].staff) continue;
    std::vector<const VoixABC*> couches;
    for (const VoixABC& o : t->voix)
      if (o.principale == int32_t(k) && o.staff && notes(o.staff)) couches.push_back(&o);
    if (couches.empty()) continue;
    std::sort(couches.begin(), couches.end(), [](const VoixABC* a, const VoixABC* b) { return a->couche < b->couche; });
    std::vector<Portee**> groupe;
    if (notes(t->voix[k].staff)) groupe.push_back(t->voix[k].staff);
    for (const VoixABC* o : couches) {
      CopieClesVoix(t->voix[k].staff, o->staff);
      groupe.push_back(o->staff);
    }
    // A staff that holds only the notes other voices moved onto it (its own
    // voice silent, and gone once the tune is read) keeps its name.
    if (groupe.size() == 1 && groupe[0] != t->voix[k].staff) {
      SetNomPortee(groupe[0], (*t->voix[k].staff)->aspect.nom);
      SetNomAbregePortee(groupe[0], (*t->voix[k].staff)->aspect.nomAbrege);
      if (std::find(t->clesEcrites.begin(), t->clesEcrites.end(), t->voix[k].staff) != t->clesEcrites.end())
        t->clesEcrites.push_back(groupe[0]);
    }
    if (groupe.size() < 2) continue;
    for (size_t m = 0; m < groupe.size(); m++) {
      (*groupe[m])->modeFusion = kFusionMaitre;
      (*groupe[m])->fusionneAvecSuivante = m + 1 < groupe.size();
      if (m > 0) (*groupe[m])->aspect.nomsCaches = 1;
    }
  }
}

// The tune's staff layout ("{RH LH}", "[S A T B]", "{1 (2 3)}"): a brace or a
// bracket over the staves of the voices it names, bar lines drawn through
// them; voices in parentheses on one staff.
void GroupesPortees(TransfertABC* t) {
  const std::string& s = t->tune->portees;
  Partition** score = t->score;
  struct Ouvert {
    char fin;
    int16_t premiere, derniere;
  };
  std::vector<Ouvert> pile;
  std::vector<int16_t> fusion;
  bool dansFusion = false;
  const auto etend = [&](int16_t a, int16_t b) {
    for (Ouvert& o : pile) {
      o.premiere = o.premiere < 0 ? a : std::min(o.premiere, a);
      o.derniere = std::max(o.derniere, b);
    }
  };
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '{' || c == '[') {
      // Deeper nests than a score holds are read as plain lists.
      if (pile.size() < 8) pile.push_back(Ouvert{c == '{' ? '}' : ']', -1, -1});
      i++;
    } else if (c == '}' || c == ']') {
      if (!pile.empty() && pile.back().fin == c) {
        const Ouvert o = pile.back();
        pile.pop_back();
        if (o.premiere >= 0 && o.derniere > o.premiere)
          NewPartGroup(score, c == '}' ? kPartGroupAccolade : kPartGroupCrochet, 1, o.premiere, o.derniere,
                       CalculeDeltaXDefaultPartGroup(score, nullptr, o.premiere, o.derniere), "", "");
      }
      i++;
    } else if (c == '(') {
      dansFusion = true;
      fusion.clear();
      i++;
    } else if (c == ')') {
      if (dansFusion) FusionneVoix(t, fusion);
      dansFusion = false;
      i++;
    } else if (uint8_t(c) <= ' ' || c == '|' || c == '*') {
      i++;
    } else {
      std::string id;
      while (i < s.size() && uint8_t(s[i]) > ' ' && !std::strchr("{}[]()|*", s[i])) id.push_back(s[i++]);
      const int16_t index = IndexVoix(*t, id);
      if (index < 0) continue;
      if (dansFusion) fusion.push_back(index);
      etend(index, index);
    }
  }
}

namespace {
// A bar holds one sign record: a segno and a coda in one bar share it, the
// second drawn from its text beside the first rather than replacing it.
bool SigneAvecLAutre(Partition** score, int16_t preset, int32_t temps, bool dansLaSuivante) {
  const Rupture& modele = TabPredefRupture[preset];
  if (modele.type != kRuptureSegno && modele.type != kRuptureCoda) return false;
  int32_t bar = std::max<int32_t>(0, CvtTempsEnMesure(score, temps));
  // A sign past its bar's middle stands at the next bar's start.
  if (dansLaSuivante && int64_t(temps) - CvtMesureEnTemps(score, bar) >= CvtMesureEnDureeMesure(score, bar) / 2) bar++;
  if (bar > INT16_MAX) return false;
  const int16_t b = int16_t(bar);
  for (int16_t i = RechercheRuptureDesMesures(score, 0, b, b); i >= 0;
       i = RechercheRuptureDesMesures(score, int16_t(i + 1), b, b)) {
    Rupture* r = GetRupture(score, i);
    if (GetTypeRupture(r) != GetTypeRupture(&modele)) continue;
    if (r->type != kRuptureSegno && r->type != kRuptureCoda) continue;
    if (r->type == modele.type || std::strstr(r->texte, modele.texte)) return true;
    // A space between the two: side by side, the signs' ink would touch.
    if (std::strlen(r->texte) + std::strlen(modele.texte) + 1 < sizeof r->texte) {
      std::strcat(r->texte, " ");
      std::strcat(r->texte, modele.texte);
    }
    return true;
  }
  return false;
}

// A segno or a coda on a note inside its bar stands over that note, as a
// mark; the bar's sign record, which can only stand at its bar line, keeps
// the jump's target without a figure, unless the bar holds one already.
bool SigneSurSaNote(Partition** score, Portee** staff, int16_t preset, int32_t temps) {
  const Rupture& modele = TabPredefRupture[preset];
  if ((modele.type != kRuptureSegno && modele.type != kRuptureCoda) || !staff) return false;
  const int32_t bar = CvtTempsEnMesure(score, temps);
  if (bar < 0 || temps <= CvtMesureEnTemps(score, bar)) return false;
  int32_t n = 0;
  const Signe* s = GetSignesPortee(staff, &n);
  const int32_t k = CvtTempsEnIndexNote(staff, temps);
  if (!s || k < 0 || k >= n || s[k].kind < 0 || CvtIndexNoteEnTemps(staff, k) != temps) return false;
  const int32_t mark =
      AddMarkNote(staff, k, modele.type == kRuptureSegno ? kMarkSegno : kMarkCoda, 0, 0, kAuDessusPortee);
  if (mark < 0) return false;
  ParamEffet* e = GetParamEffetIndexNote(staff, k);
  if (e && e->marks && mark < GetNbMarks(e->marks)) reinterpret_cast<Mark*>(*e->marks)[mark].octet4 = 0;
  const Rupture rupture = modele;
  if (bar <= INT16_MAX && GetIndexTypeRupturePresent(score, GetTypeRupture(&rupture), int16_t(bar)) >= 0) return true;
  if (Rupture* r = GetRupture(score, AjouteRupture(score, preset, temps, false))) r->texte[0] = 0;
  return true;
}
}  // namespace

namespace {

// The composer's lines with the tune's origin after the last, in
// parentheses, as tune books print it ("Trad. (Ireland)"); the origin alone
// without a composer. Several origin lines make one.
std::string LigneCompositeur(const std::string& compositeur, const std::string& origine) {
  std::string o = origine;
  for (size_t k = o.find('\r'); k != std::string::npos; k = o.find('\r', k)) o.replace(k, 1, ", ");
  if (o.empty()) return compositeur;
  return compositeur.empty() ? o : compositeur + " (" + o + ")";
}

// The tune's header: key, note length, tempo, and on the first tune the
// titles and the remarks gathered under them.
void LitEnTeteABC(TransfertABC* t, MusiqueABC* tune, int16_t first) {
  Partition** score = t->score;
  StyleTitresTexte(t->doc);

  Tonalite cle;
  Clef clef;
  uint8_t greg;
  if (!tune->champs[kChampK].empty()) {
    CvtStrAbcEnTonalite(tune->champs[kChampK].c_str(), &cle, &clef, &greg);
    SetTonalitePartition(score, &cle, 7);
  }
  // Without a note length, the meter gives it.
  int32_t l;
  if (LitFraction(tune->champs[kChampL], &l)) {
    t->longueurDefaut = l;
  } else if (!tune->champs[kChampM].empty()) {
    int32_t d = ExtraitDivision(tune->champs[kChampM].c_str(), nullptr, nullptr);
    if (d) t->longueurDefaut = d;
  }
  (*score)->tempo = 120;
  if (!tune->champs[kChampQ].empty()) {
    t->tempo = ExtraitTempo(tune->champs[kChampQ].c_str(), t->longueurDefaut, t->tempo);
    (*score)->tempo = int16_t(std::min<int32_t>(t->tempo, INT16_MAX));
  }
  if (first) {
    std::string comm = tune->champs[kChampI];
    AjouteCommentaire(&comm, "", tune->champs[kChampN]);
    AjouteCommentaire(&comm, "Source : ", tune->champs[kChampS]);
    AjouteCommentaire(&comm, "Book : ", tune->champs[kChampB]);
    AjouteCommentaire(&comm, "Disc. : ", tune->champs[kChampD]);
    AjouteCommentaire(&comm, "Area. : ", tune->champs[kChampA]);
    AjouteCommentaire(&comm, "Transc. : ", tune->champs[kChampZ]);
    AjouteCommentaire(&comm, "Rhythm : ", tune->champs[kChampR]);
    FixeTitresTexte(t->doc, tune->champs[kChampT], LigneCompositeur(tune->champs[kChampC], tune->champs[kChampO]),
                    comm);
  }
}

// The tune's parts, in the order its P: field plays them (each once, in
// written order, without one).
int16_t TransferePartiesABC(Document* doc, MusiqueABC* tune, TransfertABC* t) {
  int16_t ok = 1;
  if (tune->parties.size() <= 1) {
    ok = TransferePartieABC(doc, tune, '?', t);
  } else if (tune->champs[kChampP].empty()) {
    for (size_t k = 0; k < tune->parties.size() && ok; k++)
      ok = TransferePartieABC(doc, tune, tune->parties[k].lettre, t);
  } else {
    std::vector<uint16_t> ordre;
    size_t i = 0;
    OrdreParties(tune->champs[kChampP], &i, &ordre, 0);
    // Music written before the first part letter comes first.
    if (tune->parties[0].lettre == '?') ok = TransferePartieABC(doc, tune, '?', t);
    for (size_t k = 0; k < ordre.size() && ok; k++) ok = TransferePartieABC(doc, tune, ordre[k], t);
  }
  return ok;
}

// The segno and coda signs and the jump words met on notes.
void PoseSignesRupture(TransfertABC* t) {
  Partition** score = t->score;
  // A sign on a note late in its bar stands at the next bar's start (a
  // segno, a coda) or at its own bar's end (the words): in the tune's last
  // bar the first would open an empty bar, and stays over its own instead.
  const int32_t nbMesures = (*score)->nbMesures;
  for (const auto& [preset, temps] : t->signes) {
    if (SigneSurSaNote(score, t->voix[0].staff, preset, temps)) continue;
    const bool signe = TabPredefRupture[preset].placement == kRupturePlacementSigne;
    const bool dansLaSuivante = !(signe && CvtTempsEnMesure(score, temps) >= nbMesures - 1);
    if (signe && SigneAvecLAutre(score, preset, temps, dansLaSuivante)) continue;
    Rupture* r = GetRupture(score, AjouteRupture(score, preset, temps, dansLaSuivante));
    if (r && !signe && r->barre == kBarreAucune) r->texte[0] = 0;
  }
}

// Bar numbers over the top staff, in italics at the chord symbols' size: every N bars (the
// bars whose number N divides), or at each system's start but the first
// for 0.
void NumeroteMesuresABC(Partition** score, int32_t tous) {
  Portee** haut = (*score)->nbPortees > 0 ? (*score)->portees[0] : nullptr;
  if (!haut || tous < 0) return;
  Portee& p = **haut;
  p.flagNumeroMesure = 1;
  p.reglageNumeroMesure = 1;
  p.premiereMesureNumerotee = int16_t(std::max<int32_t>(tous, 2));
  p.intervalleNumeroMesure = uint16_t(tous > 0 ? tous : 1);
  p.switchesNumeroMesure[2] = tous > 0 ? 0 : 1;
  p.ligneNumeroMesure = -1;
  FixeTextStyleStd(&p.styleNumeroMesure);
  p.styleNumeroMesure.face = 2;
  p.styleNumeroMesure.size = kTailleTexteABC;
}

// Empty voices go; a tune of rests alone keeps its staff.
void RetireVoixVides(Partition** score) {
  bool notes = false;
  for (int16_t k = 0; k < (*score)->nbPortees && !notes; k++) {
    int32_t n;
    const Signe* s = GetSignesPortee((*score)->portees[k], &n);
    for (int32_t i = 0; i < n && !notes; i++) notes = s[i].kind >= 0;
  }
  if (!notes) return;
  // Each pass below that reads the bars' pixels makes them at its own zoom,
  // and the pages are laid out once the bars have their widths: the spacing
  // and pages the staves left change are only owed here. The bars and
  // their times, which the stems read, are made now.
  DisableCalculTabElt(score);
  SupprimePorteesVides(score, 0);
  EnableCalculTabElt(score);
  SetTabEltMesureModifie(score, kTabEltTemps);
  UpdateTabEltMesure(score, kTabEltTemps);
  SetTabEltMesureModifie(score, kTabEltEspacement | kTabEltMarges);
}

// A roll's arc opens toward its note: its side follows the final stem.
void TourneRoulementsSelonQueues(Partition** score) {
  for (int16_t k = 0; k < (*score)->nbPortees; k++) {
    Portee** staff = (*score)->portees[k];
    int32_t n = 0;
    const Signe* s = GetSignesPortee(staff, &n);
    for (int32_t i = 0; s && i < n; i++) {
      if (s[i].indexParamEffet < 0 || s[i].kind < 0) continue;
      ParamEffet* e = GetParamEffetIndexNote(staff, i);
      Mark* m = e && e->marks ? reinterpret_cast<Mark*>(*e->marks) : nullptr;
      for (int32_t j = 0; m && j < GetNbMarks(e->marks); j++)
        if (m[j].code == kMarkRoulement || m[j].code == kMarkRoulementDessous)
          m[j].code = (s[i].flags & kSigneQueueEnBas) ? kMarkRoulement : kMarkRoulementDessous;
    }
  }
}

// A slur took its side from its first note's stem when it was linked; the
// stems are final only now (beams, voices merged onto one staff). True when
// the tune has slurs.
bool PlaceCoulesSelonQueues(Partition** score) {
  bool coules = false;
  for (int16_t k = 0; k < (*score)->nbPortees; k++) {
    Portee** staff = (*score)->portees[k];
    int32_t n = 0;
    GetSignesPortee(staff, &n);
    for (int32_t i = 0; i < n; i++) coules = XMLPlaceCouleSelonQueues(staff, i) || coules;
  }
  return coules;
}

// A slur written with its side keeps it, arching that way (its notes may
// have moved to a merged staff since, and its link taken another number).
void GardeCoteCoulesEcrits(TransfertABC* t) {
  Partition** score = t->score;
  const auto avant = [](const TransfertABC::CouleForcee& a, const TransfertABC::CouleForcee& b) {
    return std::tie(a.debut, a.fin, a.hauteur) < std::tie(b.debut, b.fin, b.hauteur);
  };
  std::sort(t->coulesForcees.begin(), t->coulesForcees.end(), avant);
  for (int16_t k = 0; !t->coulesForcees.empty() && k < (*score)->nbPortees; k++) {
    Portee** staff = (*score)->portees[k];
    int32_t n = 0;
    GetSignesPortee(staff, &n);
    for (int32_t i = 0; i < n; i++) {
      Portee** autre = nullptr;
      const uint32_t id = GetLiaisonSourceNote(staff, i, &autre, kLiaisonCoule);
      const int32_t fin = id && autre ? LocIdLiaisonDestDepuis(autre, id, staff, kLiaisonCoule, i) : -1;
      if (fin < 0) continue;
      const Signe* sg = GetSignesPortee(staff, &n);
      const TransfertABC::CouleForcee cle{CvtIndexNoteEnTemps(staff, i), CvtIndexNoteEnTemps(autre, fin), sg[i].kind,
                                          false};
      const auto c = std::lower_bound(t->coulesForcees.begin(), t->coulesForcees.end(), cle, avant);
      if (c == t->coulesForcees.end() || avant(cle, *c)) continue;
      int8_t dx0, dy0, dx1, dy1;
      uint16_t cx;
      int16_t cy;
      GetParamLiaisonCouleNote(staff, i, &dx0, &dy0, &cx, &cy, &dx1, &dy1);
      SetParamLiaisonCouleNote(staff, i, dx0, SelonCote(dy0, c->dessus), cx, SelonCote(cy, c->dessus), dx1,
                               SelonCote(dy1, c->dessus));
    }
  }
}

// Once the stems are final, the marks, slurs, texts and dynamics stand clear
// of what they would fall on, as those of a MusicXML import do.
void DegageMarquesEtTextes(TransfertABC* t, bool coules) {
  Partition** score = t->score;
  // Marks stand clear of the heads, stems and lines they would fall on.
  XMLAjusteMarks(score);
  // Slurs are shaped to clear the heads, stems and marks they span, and the
  // words over them then rise clear of them, as an import's are whatever the
  // user's preference.
  const uint8_t formeAuto = Requete().pref.formeAutoCoules;
  Requete().pref.formeAutoCoules = 1;
  if (coules) {
    ReglagesCalculCoules reglages(score, nullptr);
    OnsetsMesuresRetenus onsets;
    AjusteCoulesPartition(score);
  }
  PlaceTextes(t);
  DynamiquesAuDessusDesParoles(score);
  // Dynamics stand at a fixed height under the staff: down off the notes
  // and words that reach there.
  XMLDegageDynamiques(score);
  if (coules) {
    // Words are measured in the scratch port: an import has no port of its own.
    CGrafPtr ancien = SetPortTemporaire();
    {
      ReglagesCalculCoules reglages(score, nullptr);
      OnsetsMesuresRetenus onsets;
      XMLDegageMotsDesCoules(score);
    }
    RozoSetPortOffscreen(ancien);
  }
  Requete().pref.formeAutoCoules = formeAuto;
}

}  // namespace

int16_t TransfereMusiqueABCVersOrvanta(Document* doc, MusiqueABC* tune, int16_t first, ContexteABC* contexte) {
  if (!doc || !tune || !doc->partitionCourante) return 0;
  Partition** score = doc->partitionCourante;
  if ((*score)->nbPortees < 1 || !(*score)->portees) return 0;
  TransfertABC t;
  t.doc = doc;
  t.score = score;
  t.tune = tune;
  t.contexte = contexte;
  VoixABC premiere;
  premiere.staff = (*score)->portees[0];
  t.voix.push_back(premiere);

  LitEnTeteABC(&t, tune, first);
  RechargeEtatMesure(&t, t.voix[0]);

  // The tune is written in order, as a MusicXML score is: nothing to
  // re-anchor while it is built (a meter at every bar would number every
  // note and save every object at each one).
  const uint8_t preserve = GetIsPreserveObjects();
  SetIsPreserveObjects(0);
  const int16_t ok = TransferePartiesABC(doc, tune, &t);
  CrochetsTuplets(&t);
  // Every voice back on its own staff: its words, texts and groups are its own staff's.
  for (VoixABC& v : t.voix)
    if (v.maison) {
      v.staff = v.maison;
      v.ailleurs.clear();
    }
  PoseSignesRupture(&t);
  SetIsPreserveObjects(preserve);
  if (!tune->portees.empty()) GroupesPortees(&t);
  FusionneSurimpressions(&t);
  ClesDesNotes(&t);
  if (tune->porteesChangent && contexte) contexte->porteesVariables = true;

  GarbageLiaisonsPartition(score);
  RetireVoixVides(score);
  for (int32_t debut : t.nonComptees) {
    const int16_t bar = CvtTempsEnMesure(score, debut);
    if (CvtMesureEnTemps(score, bar) == debut) FixeEtatComptageMesurePartition(score, bar, 1);
  }
  NumeroteMesuresABC(score, tune->numerosMesure);
  // Segno and coda signs, jump words and ending brackets stand once, over the
  // top staff; the staves below show the bar lines alone.
  if ((*score)->nbPortees > 1 && (*score)->portees) {
    (*score)->optionRuptures = 1;
    for (int16_t k = 0; k < (*score)->nbPortees; k++)
      if (Portee** staff = (*score)->portees[k]) (*staff)->afficheRuptures = k == 0 ? 1 : 0;
  }
  FixeSensQueuesAutomatiquesPartition(score, kSigneBit7);
  TourneRoulementsSelonQueues(score);
  const bool coules = PlaceCoulesSelonQueues(score);
  GardeCoteCoulesEcrits(&t);
  DegageMarquesEtTextes(&t, coules);
  // Last: the dynamics and the words under the music keep their places.
  PlaceMotsApart(&t);
  CreeInstrumentsMetronome(score);
  PrepareDynamiquesTempoPartition(score);
  return ok;
}
