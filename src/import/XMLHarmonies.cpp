#include "import/XMLHarmonies.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "import/LigneAccords.h"
#include "import/XMLDirections.h"
#include "import/XMLLyrics.h"
#include "import/XMLPagination.h"
#include "import/XMLPortees.h"
#include "layout/HauteursPortees.h"
#include "layout/ServicesMiseEnPage.h"
#include "layout/Zoom.h"
#include "model/Accords.h"
#include "model/CvtTemps.h"
#include "model/DiagrammesAccord.h"
#include "model/Document.h"
#include "model/DonneesAccords.h"
#include "model/NomsAccords.h"
#include "model/NomsNotes.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/QrvText.h"
#include "notation/DiagrammesPortee.h"
#include "notation/ServicesNotation.h"
#include "platform/EtatFil.h"
#include "platform/QuickDraw.h"
#include "platform/TextDraw.h"
#include "stafftypes/CellulesKaraoke.h"
#include "stafftypes/ServicesTypesPortee.h"
#include "system/ContexteRequete.h"
#include "system/Preferences.h"
#include "system/Strings.h"
#include "text/Fontes.h"
#include "text/TextEncodings.h"

constexpr int32_t X = kXMLPasDansAccord;
const XMLAccordPredef tabAccordsPredefXML[27] = {
    {32, {X, X, X, X, X, X, X}, "alt|Alt"},
    {1, {0, 0, X, X, X, X, X}, "maj|Maj|M"},
    {2, {-1, 0, X, X, X, X, X}, "m|min|mi|Min"},
    {23, {-2, 0, X, X, X, X, X}, "sus2|Sus2"},
    {24, {1, 0, X, X, X, X, X}, "sus4|Sus4|sus"},
    {4, {-1, -1, X, X, X, X, X}, "dim|Dim"},
    {3, {0, 1, X, X, X, X, X}, "Aug|aug|+5|#5"},
    {12, {0, 0, 0, X, X, X, X}, "6"},
    {8,
     {-1, -1, X, -2, X, X, X},
     "dim7|Dim7|\xC2\xBA"
     "7"},
    {10, {-1, -1, X, -1, X, X, X}, "m7-5|m7b5"},
    {5, {0, 0, X, -1, X, X, X}, "7"},
    {9, {0, 1, X, -1, X, X, X}, "Aug7|aug7"},
    {16, {-1, 0, X, -1, 0, X, X}, "m9"},
    {14, {0, 0, X, -1, 0, X, X}, "9"},
    {17, {0, 0, X, -1, 0, 0, X}, "11"},
    {20, {0, 0, X, -1, 0, 0, 0}, "13"},
    {7, {-1, 0, X, -1, X, X, X}, "m7|min7"},
    {6, {0, 0, X, 0, X, X, X}, "M7|Maj7|maj7"},
    {11, {-1, 0, X, 0, X, X, X}, "mMaj7|mM7"},
    {13, {-1, 0, 0, X, X, X, X}, "m6|min6|Min6"},
    {15, {0, 0, X, 0, 0, X, X}, "Maj9|maj9|M9"},
    {18, {0, 0, X, 0, 0, 0, X}, "Maj11|maj11|M11"},
    {19, {-1, 0, X, -1, 0, 0, X}, "m11|min11|Min11"},
    {21, {0, 0, X, 0, 0, 0, 0}, "Maj13|maj13|M13"},
    {22, {-1, 0, X, -1, 0, 0, 0}, "m13|min13|Min13"},
    {30, {X, 0, X, X, X, X, X}, "5"},
    {0, {X, X, X, X, X, X, X}, ""},
};

namespace {

constexpr int32_t kAbsentAussi = -9999;
// Degrees of the table's columns after the third.
constexpr int kDegresColonnes[6] = {5, 6, 7, 9, 11, 13};

const char* const kNomsTypes[] = {
    "major",         "minor",         "augmented",          "diminished",        "dominant",
    "major-seventh", "minor-seventh", "diminished-seventh", "augmented-seventh", "half-diminished",
    "major-minor",   "major-sixth",   "minor-sixth",        "dominant-ninth",    "major-ninth",
    "minor-ninth",   "dominant-11th", "major-11th",         "minor-11th",        "dominant-13th",
    "major-13th",    "minor-13th",    "suspended-second",   "suspended-fourth",
};

int32_t Entier(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return int32_t(v);
}

// Appends a piece of the chord name.
void Ajoute(std::string* name, const char* s) { name->append(s); }

// The spelled suffix of the components, appended to the name.
void EpelleComposantes(const int16_t c[kXMLNbComposantes], std::string* name) {
  bool ecrit[kXMLNbComposantes] = {};
  // Degrees spelled already, or that the chord lacks, are no longer present.
  auto present = [&](int d) { return c[d] > kXMLDegreAbsent && !ecrit[d]; };
  auto absent = [&](int d) { return c[d] <= kXMLDegreAbsent; };
  bool neuviemeSeule = false;
  if (c[3] == -1) {
    // A half-diminished chord keeps its minor seventh: "dim" before a "7"
    // would read back as a diminished seventh.
    if (c[5] == -1 && c[7] == -1) {
      Ajoute(name, "m");
    } else if (c[5] == -1) {
      if (c[7] == -2) {
        Ajoute(name, "dim7");
        ecrit[7] = true;
      } else {
        Ajoute(name, "dim");
      }
      ecrit[5] = true;
    } else {
      Ajoute(name, "m");
    }
    ecrit[3] = true;
  }
  bool sauteNeuvieme = false;
  if (c[7] == -1) {
    if (c[9] != 0) {
      Ajoute(name, "7");
      ecrit[7] = true;
      neuviemeSeule = true;
    } else {
      if (c[11] == 0) {
        if (c[13] == 0) {
          Ajoute(name, "13");
          ecrit[13] = true;
        } else {
          Ajoute(name, "11");
        }
        ecrit[11] = true;
      } else {
        Ajoute(name, "9");
      }
      ecrit[9] = ecrit[7] = true;
      sauteNeuvieme = true;
    }
  }
  if (!neuviemeSeule && !sauteNeuvieme) {
    if (absent(7) && c[6] == 0) {
      Ajoute(name, "6");
      ecrit[6] = true;
    }
    if (present(7) && c[7] == 0) {
      Ajoute(name, "M7");
      ecrit[7] = true;
    } else if (absent(7) && present(9) && !(ecrit[6] && c[9] == 0)) {
      // A sixth with its ninth is the six-nine chord, "6/9": no "add".
      Ajoute(name, "add");
    }
  }
  // Altered degrees are written with the flat and sharp that the chord line
  // draws as signs ("7b9", "m7b5"), as chord symbols are printed.
  if (!sauteNeuvieme && present(9)) {
    const bool apresSeptieme = !name->empty() && (name->back() == '7' || (ecrit[6] && name->back() == '6'));
    const char* s = c[9] == 1 ? "#9" : c[9] == 0 ? (apresSeptieme ? "/9" : "9") : c[9] == -1 ? "b9" : nullptr;
    if (s) {
      Ajoute(name, s);
      ecrit[9] = true;
    }
  }
  if (!ecrit[5]) {
    // Right after the root a "b5" would read as the root's flat: the lowered
    // fifth of a triad stands in brackets, the raised one is its "+5".
    const bool apresChiffre = !name->empty() && name->back() >= '0' && name->back() <= '9';
    const char* s = absent(5)    ? "Omit5"
                    : c[5] == 1  ? (apresChiffre ? "#5" : "+5")
                    : c[5] == -1 ? (apresChiffre ? "b5" : "(b5)")
                                 : nullptr;
    if (s) {
      Ajoute(name, s);
      ecrit[5] = true;
    }
  }
  if (absent(3) && absent(2) && absent(4)) {
    // A third left out with nothing in its place is no suspension.
    Ajoute(name, "Omit3");
  } else if (absent(3)) {
    Ajoute(name, "sus");
    if (c[2] == -1) {
      Ajoute(name, "b2");
      ecrit[2] = true;
    } else if (c[2] == 0) {
      Ajoute(name, "2");
      ecrit[2] = true;
    } else if (c[4] == 0) {
      Ajoute(name, "4");
      ecrit[4] = true;
    }
  }
  // Added degrees. The second is spelled as well: left out, an added second
  // would vanish from the name.
  for (int d = 2; d <= 13; d++) {
    if (d == 3 || d == 5 || !present(d)) continue;
    char s[24];
    // Alterations past a semitone keep their sign and size.
    if (c[d] > 0) std::snprintf(s, sizeof s, "add%s%d", c[d] == 1 ? "#" : "##", d);
    else if (c[d] < 0) std::snprintf(s, sizeof s, "add%s%d", c[d] == -1 ? "b" : "bb", d);
    else std::snprintf(s, sizeof s, "add%d", d);
    Ajoute(name, s);
  }
}

// Step and alter of a root or bass element: "<step>" text (or its "text"
// attribute) then '#' or 'b'.
void AjouteNote(std::string* name, XMLElt* step, XMLElt* alter) {
  const char* remplace = XMLGetAttributeValue(step, "text");
  const char* t = remplace ? remplace : XMLGetText(step);
  if (t) Ajoute(name, t);
  const int32_t a = XMLGetTextLong(alter);
  if (a == 1) Ajoute(name, "#");
  else if (a == -1) Ajoute(name, "b");
}

// The chord tone an inversion puts in the bass, spelled from the root: the
// third (or the note that stands for it), the fifth or the seventh, with the
// sign its interval gives it. Empty when the chord lacks that tone.
std::string NoteRenversement(XMLElt* root, int32_t inversion, const int16_t c[kXMLNbComposantes]) {
  static const char kLettres[] = "CDEFGAB";
  static const int kDemiTons[7] = {0, 2, 4, 5, 7, 9, 11};
  const char* t = XMLGetText(XMLGetChild(root, "root-step", 0));
  const char* l = t ? std::strchr(kLettres, std::toupper(static_cast<unsigned char>(*t))) : nullptr;
  if (!l || !*l) return {};
  const int32_t a = XMLGetTextLong(XMLGetChild(root, "root-alter", 0));
  const int lettre = int(l - kLettres);
  const int fond = kDemiTons[lettre] + (a == kXMLAbsentLong ? 0 : std::clamp<int32_t>(a, -2, 2));
  // Degree, letters above the root and semitones of its plain interval.
  int degre = 0, pas = 0, demiTons = 0;
  if (inversion == 1) {
    if (c[3] > kXMLDegreAbsent) degre = 3, pas = 2, demiTons = 4;
    else if (c[4] > kXMLDegreAbsent) degre = 4, pas = 3, demiTons = 5;
    else if (c[2] > kXMLDegreAbsent) degre = 2, pas = 1, demiTons = 2;
  } else if (inversion == 2 && c[5] > kXMLDegreAbsent) {
    degre = 5, pas = 4, demiTons = 7;
  } else if (inversion == 3 && c[7] > kXMLDegreAbsent) {
    degre = 7, pas = 6, demiTons = 11;
  }
  if (degre == 0) return {};
  const int cible = (lettre + pas) % 7;
  int signe = (fond + demiTons + c[degre] - kDemiTons[cible]) % 12;
  if (signe > 6) signe -= 12;
  if (signe < -6) signe += 12;
  if (signe < -2 || signe > 2) return {};
  std::string r(1, kLettres[cible]);
  for (int k = 0; k < std::abs(signe); k++) r += signe > 0 ? '#' : 'b';
  return r;
}

// The bass after a slash: the bass note written, or else the chord tone its
// inversion puts lowest (a first inversion of C is C/E).
void Basse(XMLElt* harmony, const int16_t c[kXMLNbComposantes], std::string* name) {
  XMLElt* bass = XMLGetChild(harmony, "bass", 0);
  XMLElt* bassStep = XMLGetChild(bass, "bass-step", 0);
  if (bassStep) {
    Ajoute(name, "/");
    AjouteNote(name, bassStep, XMLGetChild(bass, "bass-alter", 0));
    return;
  }
  const int32_t inversion = XMLGetTextLong(XMLGetChild(harmony, "inversion", 0));
  if (inversion == kXMLAbsentLong || inversion < 1 || inversion > 3) return;
  const std::string note = NoteRenversement(XMLGetChild(harmony, "root", 0), inversion, c);
  if (note.empty()) return;
  Ajoute(name, "/");
  Ajoute(name, note.c_str());
}

// Kinds that name no stack of thirds over the root. A function (the
// augmented sixths, the Neapolitan) and the Tristan chord are written as a
// musician labels them, without a root; a power chord and a pedal keep it.
struct KindHorsTable {
  const char* kind;
  const char* ecrit;
  bool racine;
};
constexpr KindHorsTable kKindsHorsTable[] = {
    {"power", "5", true},     {"pedal", "ped", true},    {"Neapolitan", "N6", false},   {"Italian", "It6", false},
    {"French", "Fr6", false}, {"German", "Ger6", false}, {"Tristan", "Tristan", false},
};

// True when a kind's own text already spells a degree, as a musician reads
// it: "7sus" holds its added seventh, "7b9" its flat ninth, "7(no3)" the
// third it leaves out, and the text's leading number its stacked thirds
// below ("9sus" holds the seventh; "6/9" and "add9" hold none).
bool TexteTientDegre(const char* texte, int32_t v, int32_t alter, bool retire) {
  bool tete = true;  // no number read yet
  for (size_t i = 0; texte[i];) {
    if (texte[i] < '0' || texte[i] > '9') {
      i++;
      continue;
    }
    size_t j = i;
    while (texte[j] >= '0' && texte[j] <= '9') j++;
    const std::string avant(texte, i);
    // Three digits and more are no degree.
    const int32_t n = j - i <= 2 ? std::atoi(texte + i) : -1;
    auto finit = [&avant](const char* mot) {
      const size_t l = std::strlen(mot);
      return avant.size() >= l && !stricmp(avant.c_str() + avant.size() - l, mot);
    };
    // A sign before the number: '#' or 'b', or the sharp and flat signs.
    const int32_t signe = finit("#") || finit("\u266F") ? 1 : finit("b") || finit("\u266D") ? -1 : 0;
    const bool enleve = finit("no") || finit("omit");
    if (retire ? enleve && n == v : !enleve && n == v && signe == alter) return true;
    if (!retire && alter == 0 && tete && signe == 0 && !enleve && !finit("add") && !finit("sus") && !finit("/") &&
        (v == 7 || v == 9 || v == 11) && (n == 9 || n == 11 || n == 13) && n > v)
      return true;
    tete = false;
    i = j;
  }
  return false;
}

// An element the file marks as not printed.
bool Cache(XMLElt* e) {
  const char* v = XMLGetAttributeValue(e, "print-object");
  return v && !stricmp(v, "no");
}

// The degrees as written after a kind's own text: an altered or added degree
// with its sign ("b13", "#11", "add9"), a removed one as "no3". The "text"
// attributes of a degree's type and value stand for their words as printed:
// an empty one prints nothing (a "7sus" kind's own seventh), and a degree
// that prints nothing at all adds nothing to the name. A degree whose number
// the file leaves for us to write is left out when the kind's text already
// spells it: "7sus" with its seventh stays "7sus".
void DegresEcrits(XMLElt* harmony, const char* texteKind, std::string* name) {
  for (int32_t i = 0; i < harmony->nbChildren; i++) {
    XMLElt* d = harmony->children[i];
    if (!XMLNameIs(d->name, "degree") || Cache(d)) continue;
    XMLElt* valeur = XMLGetChild(d, "degree-value", 0);
    const int32_t v = XMLGetTextLong(valeur);
    if (v == kXMLAbsentLong || v < 1 || v > 99) continue;
    const int32_t a = XMLGetTextLong(XMLGetChild(d, "degree-alter", 0));
    XMLElt* typeElt = XMLGetChild(d, "degree-type", 0);
    const char* type = XMLGetText(typeElt);
    const char* mot = XMLGetAttributeValue(typeElt, "text");
    const char* chiffre = XMLGetAttributeValue(valeur, "text");
    const bool retire = type && !stricmp(type, "subtract");
    const bool ajoute = !type || !stricmp(type, "add");
    const int32_t alter = a == kXMLAbsentLong ? 0 : a;
    if (!chiffre && TexteTientDegre(texteKind, v, alter, retire)) continue;
    std::string s = mot ? mot : retire ? "no" : ajoute && (a == kXMLAbsentLong || a == 0) ? "add" : "";
    if (!retire && a != kXMLAbsentLong)
      for (int32_t k = 0; k < std::min<int32_t>(std::abs(a), 2); k++) s += a > 0 ? "#" : "b";
    s += chiffre ? std::string(chiffre) : std::to_string(v);
    if (!s.empty()) Ajoute(name, s.c_str());
  }
}

// The chord name of an element; false without a root.
bool NomHarmonie(XMLElt* harmony, std::string* name) {
  XMLElt* root = XMLGetChild(harmony, "root", 0);
  XMLElt* step = XMLGetChild(root, "root-step", 0);
  XMLElt* kind = XMLGetChild(harmony, "kind", 0);
  const char* nomKind = XMLGetText(kind);
  const char* texte = XMLGetAttributeValue(kind, "text");
  const bool texteKind = texte && *texte;
  // No chord: whatever root the file gives, nothing is to be played.
  if (nomKind && !stricmp(nomKind, "none")) {
    Ajoute(name, texteKind ? texte : "N.C.");
    return true;
  }
  // A chord written as a function (a numeral) has no root to name it by.
  if (!step) return false;
  const KindHorsTable* hors = nullptr;
  for (const KindHorsTable& k : kKindsHorsTable)
    if (nomKind && !stricmp(nomKind, k.kind)) hors = &k;
  if (!hors || hors->racine) AjouteNote(name, step, XMLGetChild(root, "root-alter", 0));
  XMLHarmonie h;
  std::memset(&h, 0, sizeof h);
  h.typeAccord = XMLTypeAccordHarmonie(nomKind);
  if (texteKind) {
    // The kind's own text replaces the spelled kind only: its degrees and
    // its bass are still part of the harmony (Am/B, F#7b13).
    int16_t c[kXMLNbComposantes];
    CvtXMLHarmonyToComposants(&h, c);
    Ajoute(name, texte);
    DegresEcrits(harmony, texte, name);
    Basse(harmony, c, name);
    return true;
  }
  if (hors) {
    Ajoute(name, hors->ecrit);
    if (hors->racine) {
      // The bass note under a power chord or a pedal; no inversion of a
      // chord that has no third.
      int16_t c[kXMLNbComposantes];
      for (int16_t& v : c) v = kXMLDegreAbsent;
      Basse(harmony, c, name);
    }
    return true;
  }
  int n = 0;
  for (int32_t i = 0; i < harmony->nbChildren && n < kXMLNbDegres; i++) {
    XMLElt* d = harmony->children[i];
    if (!XMLNameIs(d->name, "degree") || Cache(d)) continue;
    const int32_t v = XMLGetTextLong(XMLGetChild(d, "degree-value", 0));
    if (v == kXMLAbsentLong) continue;
    const int32_t a = XMLGetTextLong(XMLGetChild(d, "degree-alter", 0));
    const char* type = XMLGetText(XMLGetChild(d, "degree-type", 0));
    XMLDegreHarmonie& e = h.degres[n++];
    e.valeur = int16_t(std::clamp<int32_t>(v, -1, 14));
    e.alteration = int16_t(a == kXMLAbsentLong ? 0 : std::clamp<int32_t>(a, -3, 3));
    e.type = !type || !stricmp(type, "add") ? kXMLDegreAjoute
             : !stricmp(type, "alter")      ? kXMLDegreAltere
             : !stricmp(type, "subtract")   ? kXMLDegreRetire
                                            : uint32_t(3);
  }
  int16_t c[kXMLNbComposantes];
  CvtXMLHarmonyToComposants(&h, c);
  EpelleComposantes(c, name);
  Basse(harmony, c, name);
  return true;
}

// The chord record of a name, read with letter names whatever the user's
// names are, and the name's root written back in the user's names.
void AccordDuNom(std::string* name, DefAccord* chord) {
  const uint8_t avant = Requete().pref.nomsNotesLettres;
  Requete().pref.nomsNotesLettres = 1;
  InitTabNomNote(true);
  std::memset(chord, 0, sizeof *chord);
  CvtChaineEnAccord(name->c_str(), chord);
  Requete().pref.nomsNotesLettres = avant;
  InitTabNomNote(avant != 0);
  if (!avant && chord->fondamentale >= 0 && !name->empty()) {
    char nom[8];
    GetNomNote(nom, chord->fondamentale);
    int32_t longueur = 0;
    EncodedStr utf = MacRomanTextToUTF(0, nom, int32_t(std::strlen(nom)), &longueur);
    if (utf) {
      name->replace(0, 1, std::string(reinterpret_cast<const char*>(utf), size_t(longueur)));
      DisposeEncodedStr(utf);
    }
  }
  strnzcpy(chord->nom, name->c_str(), sizeof chord->nom);
}

// ---- diagrams -----------------------------------------------------------------

struct DiagrammeEnAttente {
  Portee** portee;
  int32_t index;
  float largeur;
  float decalage;
};

namespace {

// What this unit keeps from one call to the next, on each thread.
struct EtatUnite {
  std::vector<DiagrammeEnAttente> gEnAttente;
};

EtatUnite& etatUnite() { return BlocFil<EtatUnite>(); }

}  // namespace

float AttributPositif(XMLElt* e, const char* name, float absent) {
  const float v = XMLGetAttributeFloat(e, name);
  return v == kXMLAbsentFloat || !(v > 0.0f) ? absent : std::min(v, 2000.0f);
}

void PlaceDiagramme(Portee** staff, XMLElt* frame, const DefAccord& chord, float x, float y, float rx,
                    int32_t placement) {
  Partition** score = (*staff)->partition;
  const int32_t i = NewDiagramme(staff);
  if (i < 0) return;
  PlacementDiagramme p;
  std::memset(&p, 0, sizeof p);
  p.accord = chord;
  p.accord.neck = -1;
  p.afficheNom = 1;
  p.indexDiagramme = -1;
  const int32_t lu = XMLGetTextLong(XMLGetChild(frame, "frame-strings", 0));
  const int32_t cordes = lu == kXMLAbsentLong || lu < 1 ? 6 : std::min<int32_t>(lu, 64);
  // A neck of fewer strings leaves the marks past its strings empty.
  for (int s = 0; s < kNbCordesDiagramme; s++) p.cordes[s] = s < cordes ? 'x' : 0;
  const int32_t frettes = XMLGetTextLong(XMLGetChild(frame, "frame-frets", 0));
  const int32_t premiere = XMLGetTextLong(XMLGetChild(frame, "first-fret", 0));
  p.caseBase = uint8_t(premiere == kXMLAbsentLong ? 1 : std::clamp<int32_t>(premiere, 1, 99));
  const float largeur = AttributPositif(frame, "width", float(cordes * 7 + (p.caseBase > 9 ? 5 : 0)));
  const float defaut = frettes == kXMLAbsentLong ? 60.0f : float(std::clamp<int32_t>(frettes, 0, 48) + 2) * 10.0f;
  // Heights in tenths; the staff counts eighths of a staff space.
  const float hauteur = AttributPositif(frame, "height", defaut) * 0.8f;
  p.debut = p.fin = Entier(x);
  p.haut = Entier(placement == 1 ? y - hauteur : y);
  p.bas = Entier(placement == 1 ? y : y + hauteur);
  int n = 0;
  // The points whose note opens a barre: a stop closes the barre opened on
  // its fret, not the last plain dot on that fret between the two ends.
  bool ouvreBarre[kNbPointsPlacement] = {};
  for (int32_t k = 0; k < frame->nbChildren; k++) {
    XMLElt* note = frame->children[k];
    if (!XMLNameIs(note->name, "frame-note")) continue;
    const int32_t s = XMLGetTextLong(XMLGetChild(note, "string", 0));
    const int32_t f = XMLGetTextLong(XMLGetChild(note, "fret", 0));
    if (s == kXMLAbsentLong || f == kXMLAbsentLong || s <= 0 || f < 0 || s > cordes) continue;
    const int32_t rangee = cordes - s;
    if (rangee >= kNbCordesDiagramme) continue;
    const int8_t relative = int8_t(std::clamp<int32_t>(f - p.caseBase, -1, 99));
    const char* barre = XMLGetAttributeValue(XMLGetChild(note, "barre", 0), "type");
    const char* doigt = XMLGetText(XMLGetChild(note, "fingering", 0));
    if (barre && !std::strcmp(barre, "stop")) {
      int ouvert = -1;
      for (int j = n - 1; j >= 0 && ouvert < 0; j--)
        if (ouvreBarre[j] && p.points[j].caseManche == relative) ouvert = j;
      for (int j = n - 1; j >= 0 && ouvert < 0; j--)
        if (p.points[j].caseManche == relative) ouvert = j;
      if (ouvert >= 0) {
        ouvreBarre[ouvert] = false;
        PointDiagramme& q = p.points[ouvert];
        q.premiereCorde = int8_t(std::min<int32_t>(q.premiereCorde, rangee));
        q.derniereCorde = int8_t(std::max<int32_t>(q.derniereCorde, rangee));
        // The strings under the barre sound: none keeps its not-played mark.
        for (int r = q.premiereCorde; r <= q.derniereCorde; r++)
          if (p.cordes[r] == 'x') p.cordes[r] = ' ';
      }
      // The finger that ends the barre is shown over its string as any other.
      if (doigt && *doigt) p.cordes[rangee] = *doigt;
      continue;
    }
    if (n >= kNbPointsPlacement) continue;
    ouvreBarre[n] = barre && !std::strcmp(barre, "start");
    p.points[n++] = PointDiagramme{relative, int8_t(rangee), int8_t(rangee)};
    // An open string shows its "o" over the nut, as a muted one its "x".
    p.cordes[rangee] = doigt && *doigt ? *doigt : f == 0 ? 'o' : ' ';
  }
  p.nbPoints = int8_t(n);

  DefDiagrammeAccord d;
  std::memset(&d, 0, sizeof d);
  d.accord = p.accord;
  std::memcpy(d.cordes, p.cordes, sizeof p.cordes);
  d.caseBase = p.caseBase;
  d.nbPoints = p.nbPoints;
  std::memcpy(d.points, p.points, sizeof d.points);
  p.idUnique = ScelleDiagrammeAccord(&d);
  // Equal diagrams share one chord of the score's base.
  int32_t base = RechercheDiagrammeAccordParIdUnique((*score)->diagrammesCustoms, p.idUnique);
  if (base < 0) {
    base = CreeAccord(&(*score)->diagrammesCustoms);
    if (base >= 0) {
      DiagrammeAccord& a = reinterpret_cast<DiagrammeAccord*>(*(*score)->diagrammesCustoms)[base];
      a.idUnique = p.idUnique;
      a.accord = p.accord;
      std::memcpy(a.cordes, p.cordes, sizeof a.cordes);
      a.caseBase = p.caseBase;
      a.nbPoints = int8_t(std::min(n, kNbPointsDiagramme));
      std::memcpy(a.points, p.points, sizeof a.points);
    }
  }
  p.indexDiagramme = int16_t(base < INT16_MAX ? base : -1);
  reinterpret_cast<PlacementDiagramme*>(*(*staff)->diagrammes)[i] = p;
  etatUnite().gEnAttente.push_back(DiagrammeEnAttente{staff, i, largeur, rx});
}

}  // namespace

uint32_t XMLTypeAccordHarmonie(const char* kind) {
  if (!kind) return 0;
  for (size_t i = 0; i < sizeof kNomsTypes / sizeof *kNomsTypes; i++)
    if (!stricmp(kind, kNomsTypes[i])) return uint32_t(i + 1);
  return 0;
}

void CvtXMLHarmonyToComposants(XMLHarmonie* harmony, int16_t components[kXMLNbComposantes]) {
  if (harmony->typeAccord == 0) harmony->typeAccord = 1;
  for (int i = 0; i < kXMLNbComposantes; i++) components[i] = kXMLDegreAbsent;
  const XMLAccordPredef* ligne = nullptr;
  for (const XMLAccordPredef* r = tabAccordsPredefXML; r->type != 0; r++)
    if (uint32_t(r->type) == harmony->typeAccord) ligne = r;
  if (ligne) {
    // The third's column says how the chord replaces a third it lacks.
    const int32_t tierce = ligne->degres[0];
    if (tierce == -3) components[2] = -1;
    else if (tierce == -2) components[2] = 0;
    else if (tierce == 1) components[4] = 0;
    else if (tierce != kXMLPasDansAccord && tierce != kAbsentAussi) components[3] = int16_t(tierce);
    for (int c = 0; c < 6; c++) {
      const int32_t v = ligne->degres[c + 1];
      if (v != kXMLPasDansAccord && v != kAbsentAussi) components[kDegresColonnes[c]] = int16_t(v);
    }
  }
  for (const XMLDegreHarmonie& d : harmony->degres) {
    if (d.valeur < 1 || d.valeur > 13) continue;
    int16_t& c = components[d.valeur];
    switch (d.type) {
      case kXMLDegreAjoute: c = d.alteration; break;
      case kXMLDegreAltere: c = int16_t(c + d.alteration); break;
      case kXMLDegreRetire: c = kXMLDegreAbsent; break;
      default: break;
    }
  }
}

bool XMLNomHarmonie(XMLElt* harmony, char* name, size_t size) {
  if (!name || size == 0) return false;
  name[0] = 0;
  std::string s;
  if (!harmony || !NomHarmonie(harmony, &s)) return false;
  strnzcpy(name, s.c_str(), size);
  return true;
}

void XMLApplyHarmonyEvent(const XMLEvent& event, int32_t tick, Document* doc) {
  XMLElt* harmony = event.element;
  Partition** score = doc ? doc->partitionCourante : nullptr;
  // A chord kept for playback only is not drawn.
  if (!harmony || !score || Cache(harmony)) return;
  const int32_t v = XMLLitNumeroPorteeOuVoix(XMLGetText(XMLGetChild(harmony, "voice", 0)));
  const int32_t s = XMLLitNumeroPorteeOuVoix(XMLGetText(XMLGetChild(harmony, "staff", 0)));
  // A chord symbol of no staff of the import has nowhere to go.
  Portee** staff = XMLGetPorteeFromId(event.part, uint32_t(s > 0 ? s - 1 : 0), uint32_t(v > 0 ? v - 1 : 0), -1);
  if (!staff) return;
  std::string name;
  if (!NomHarmonie(harmony, &name)) return;
  DefAccord chord;
  AccordDuNom(&name, &chord);

  const int32_t placement = XMLGetPlacement(harmony) == 0 ? 0 : 1;
  float x = 0, y = 0, rx = 0;
  XMLCalculePosXY(harmony, staff, -1, tick, int32_t(event.divisions), &x, &y, placement, &rx);
  int16_t justification = 0, halign = 0, valign = 0, size = 0;
  uint16_t font = kXMLFontSerif;
  uint8_t face[2] = {128, 0};
  RGBColor colour{0, 0, 0};
  XMLGetTextStyle(harmony, &justification, &halign, &valign, &font, &size, face, &colour, nullptr);
  int16_t taille = int16_t(std::clamp(std::trunc(double(size) / double(kXMLZoomImpression)), 0.0, 127.0));
  if (taille == 0) taille = 12;
  FontInfo info{};
  XMLMetriquesPolice72(int16_t(font), taille, &info);

  // Free texts and diagrams are placed in the import's object unit.
  (*staff)->uniteObjet = kXMLUniteObjet;
  // A frame the file does not print leaves the name alone.
  const char* imprimeCadre = XMLGetAttributeValue(harmony, "print-frame");
  XMLElt* frame = imprimeCadre && !stricmp(imprimeCadre, "no") ? nullptr : XMLGetChild(harmony, "frame", 0);
  if (frame) {
    TextStyle& style = (*score)->modeGraphique.styleAccords;
    style.font = int16_t(font);
    style.face = uint8_t(face[0] & 0x7F);
    PlaceDiagramme(staff, frame, chord, x, y, rx, placement);
    return;
  }
  TextStyle& style = (*staff)->lignesTexte[1].styleCellule;
  style.font = int16_t(font);
  style.face = uint8_t(face[0] & 0x7F);
  style.size = taille;
  PrepareLigneAccords(staff, y, info.ascent);
  if (NomDansLigneAccords(staff, Entier(x), name)) return;
  const int32_t i = CreeObjetTexte(staff, name.c_str(), int16_t(font), taille, face[0], Entier(x),
                                   Entier(double(y) - info.ascent), 0.0f);
  if (i < 0) return;
  int32_t n = 0;
  Texte* t = GetTextesPortee(staff, &n);
  if (!t || i >= n) return;
  t[i].style.color = colour;
  if (rx != 0.0f) t[i].extensionGauche = t[i].extensionDroite = int16_t(std::clamp(rx, -32768.0f, 32767.0f));
}

bool XMLGetDiagrammeEnAttente(Portee** staff, int32_t index, float* width, float* offset) {
  for (const DiagrammeEnAttente& d : etatUnite().gEnAttente) {
    if (d.portee != staff || d.index != index) continue;
    if (width) *width = d.largeur;
    if (offset) *offset = d.decalage;
    return true;
  }
  return false;
}

void XMLDisposeHarmonies() { std::vector<DiagrammeEnAttente>().swap(etatUnite().gEnAttente); }
