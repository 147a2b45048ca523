/*
 * Names chords from notes and keeps each staff's chord list. CalculeAccordAbsolu names one chord
 * in one of two ways: by scoring every root against the notes, or by matching the stacked-third
 * chords of the key's degrees. CalculeAccordsPortee walks the columns of the staff's chord line,
 * gathers the notes that sound in each column (or in its whole bar), names them, and appends the
 * names to the bar's cells; the staff's accordsCalcules flag keeps it from running twice.
 * CvtTexteAccordEnHandleAccordTaquet then reads those texts back, bracket commands included, into
 * the listeAccords handle of AccordTaquet records. The two lookups build that handle on first use
 * when it is missing.
 */
#include "model/Accords.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "model/CvtTemps.h"
#include "model/DiagrammesAccord.h"
#include "model/Document.h"
#include "model/DonneesTablature.h"
#include "model/NomsAccords.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/QRVPOBJ.h"
#include "model/QrvText.h"
#include "model/Signe.h"
#include "model/TablaturePortee.h"
#include "model/Tonalite.h"
#include "model/TonaliteMaths.h"
#include "platform/Memory.h"
#include "platform/QuickDraw.h"
#include "stafftypes/ServicesTypesPortee.h"
#include "system/Handles.h"
#include "system/PortLayer.h"
#include "system/Reporters.h"
#include "system/ResStrings.h"
#include "system/Strings.h"
#include "text/TextEncodings.h"

namespace {

// A diagram style under which CalculeAccordsPortee names the chord by analysis, not by looking up
// a diagram.
constexpr uint32_t kStyleDiagrammesClavier = 4000;
// The loose string of the warning that lists unknown accordion chords.
constexpr int16_t kChaineAccordsInconnus = 695;
// An unknown accordion name joins the warning list only while the list stays under this length.
constexpr size_t kMaxListeInconnus = 120;
// Equal-scoring variants are appended to a degree-method name only while the text is shorter than
// this.
constexpr size_t kMaxTexteAvecVariantes = 26;

// Counts up to the -1 terminator, stopping at kMaxNotesAnalyse; a null list counts 0.
int NbNotes(const NoteAnalyse* notes) {
  int n = 0;
  while (notes && n < kMaxNotesAnalyse && notes[n].hauteur != -1) n++;
  return n;
}

// Stays in 0..11 for negative pitches too: -1 gives 11.
int16_t ClasseHauteur(int32_t pitch) { return int16_t(((pitch % 12) + 12) % 12); }

// The chord's tones as pitches: each raised by octaves until it is not below
// the one before, then moved to the octave of the notes' mean pitch (48
// without notes). `degres` holds the pitch classes of root, third, fifth,
// seventh and ninth (-1 absent) and receives the raised pitches.
void EleveAccord(int16_t degres[5], const NoteAnalyse* notes, int n, uint16_t* chord) {
  // Example: degrees A C E (9, 0, 4) become 9, 12, 16. With a mean note pitch of 57 the shift is
  // 48, giving 57, 60, 64.
  int32_t precedent = -1;
  for (int k = 0; k < 5; k++) {
    if (degres[k] < 0) continue;
    int32_t v = degres[k];
    while (v < precedent) v += 12;
    degres[k] = int16_t(v);
    precedent = v;
  }
  // A null chord only raises the degrees; ParDegres uses this to name variants.
  if (!chord) return;
  int32_t decalage = 48;
  if (n > 0) {
    int32_t somme = 0;
    for (int i = 0; i < n; i++) somme += notes[i].hauteur;
    const int32_t moyenne = somme / n;
    // Floors toward minus infinity, so a mean of -1 gives -12, not 0.
    decalage = 12 * (moyenne >= 0 ? moyenne / 12 : -((-moyenne + 11) / 12));
  }
  int m = 0;
  for (int k = 0; k < 5; k++)
    if (degres[k] >= 0) {
      const int32_t v = degres[k] + decalage;
      // Each pitch is clamped to 0..127. Five tones at most plus the terminator, hence six
      // entries.
      chord[m++] = uint16_t(v < 0 ? 0 : v > 127 ? 127 : v);
    }
  chord[m] = kFinListeNotes;
}

void NomAccord(int16_t degres[5], const Tonalite* key, char* text) { AccordToStr(degres, text, key); }

// Root scoring: the root whose intervals find the most chord tones.
void ParFondamentale(const Tonalite* key, int16_t level, const NoteAnalyse* notes, int n, char* text, uint16_t* chord) {
  int32_t meilleur = 0;
  int16_t racine = -1;
  int16_t tierce = 4, cinquieme = 7, septieme = -1, neuvieme = -1;
  // Example C E G: root C scores 20001 + 10000 + 10000 + 50 + 10 + 10 = 40071. Root E finds G as a
  // minor third but no fifth, and scores 30061. Only a strictly higher score replaces the best, so
  // on a tie the lower root wins.
  for (int16_t r = 0; r < 12; r++) {
    int occ[12] = {};
    // Adding 120 keeps the index positive for pitches down to -120.
    for (int i = 0; i < n; i++) occ[(notes[i].hauteur + 120 - r) % 12]++;
    int32_t score = 0;
    int16_t t = -1, s = -1, nv = -1;
    bool quinte = false;
    if (occ[0] > 0) score += 20001;
    if (occ[3] > 0 || occ[4] > 0) {
      score += 10000;
      // When both thirds occur equally often, the major third is taken.
      t = occ[3] > occ[4] ? 3 : 4;
    }
    // The fifth: perfect; without it, diminished over a minor third or
    // augmented over a major one (C Eb Gb A is a diminished chord, not a
    // minor sixth without its fifth).
    int16_t q = -1;
    if (occ[7] > 0) q = 7;
    else if (t == 3 && occ[6] > 0) q = 6;
    else if (t == 4 && occ[8] > 0) q = 8;
    if (q >= 0) {
      score += 10000;
      quinte = true;
    }
    // From level 4 on, a minor seventh is preferred; otherwise a major seventh, then a sixth.
    if (level >= 4) {
      if (occ[10] > 0) {
        score += 3000;
        s = 10;
      } else if (occ[11] > 0) {
        score += 1000;
        s = 11;
      } else if (occ[9] > 0) {
        score += 1000;
        s = 9;
      }
    }
    if (level >= 5 && occ[2] > 0) {
      score += 500;
      // Kept as 14, not 2, so the ninth is raised above the octave in EleveAccord.
      nv = 14;
    }
    score += 50 * occ[0];
    if (t >= 0) score += 10 * occ[t];
    if (quinte) score += 10 * occ[q];
    if (s >= 0) score += 10 * occ[s];
    if (nv >= 0) score += 10 * occ[2];
    if (score > meilleur) {
      meilleur = score;
      racine = r;
      // A chord found without a third or fifth is still named with a major third and a perfect
      // fifth.
      tierce = t >= 0 ? t : 4;
      cinquieme = quinte ? q : 7;
      septieme = s;
      neuvieme = nv;
    }
  }
  if (racine < 0) {
    if (text) std::strcpy(text, "??");
    if (chord) chord[0] = kFinListeNotes;
    return;
  }
  int16_t degres[5] = {racine, int16_t(racine + tierce), int16_t(racine + cinquieme),
                       int16_t(septieme >= 0 ? racine + septieme : -1),
                       int16_t(neuvieme >= 0 ? racine + neuvieme : -1)};
  EleveAccord(degres, notes, n, chord);
  if (text) NomAccord(degres, key, text);
}

// Degrees of the key: chords of stacked thirds on each degree, scored by the
// notes they leave out and the tones no note sounds.
void ParDegres(const Tonalite* key, int16_t level, const NoteAnalyse* notes, int n, char* text, uint16_t* chord) {
  const int16_t t = CvtTonaliteEnFondamentale(key);
  const bool majeur = key && key->mode == 1;
  // Mode 1 takes the major scale; any other mode takes the natural minor.
  const int16_t pas[7] = {0, 2, int16_t(majeur ? 4 : 3), 5, 7, int16_t(majeur ? 9 : 8), int16_t(majeur ? 11 : 10)};
  int16_t gamme[7];
  for (int i = 0; i < 7; i++) gamme[i] = ClasseHauteur(t + pas[i]);
  // Level 3 gives the 7 triads, level 4 adds 7 seventh chords, and level 5 adds 7 ninth chords;
  // valeurs is sized for all 21.
  const int nbCandidats = (level - 2) * 7;
  int32_t valeurs[21];
  auto tons = [&](int c, int16_t out[5]) {
    // Candidate c stacks 3 + c/7 thirds on degree c%7, taking every other scale step.
    const int k = 3 + c / 7, d = c % 7;
    for (int j = 0; j < 5; j++) out[j] = j < k ? gamme[(d + 2 * j) % 7] : int16_t(-1);
  };
  int choisi = -1;
  for (int c = 0; c < nbCandidats; c++) {
    int16_t accord[5];
    tons(c, accord);
    int etrangeres = 0, racines = 0, manquants = 0;
    for (int i = 0; i < n; i++) {
      const int16_t h = ClasseHauteur(notes[i].hauteur);
      bool dedans = false;
      for (int16_t a : accord) dedans = dedans || a == h;
      if (!dedans) etrangeres++;
      if (h == accord[0]) racines++;
    }
    for (int16_t a : accord) {
      if (a < 0) continue;
      bool joue = false;
      for (int i = 0; i < n && !joue; i++) joue = ClasseHauteur(notes[i].hauteur) == a;
      if (!joue) manquants++;
    }
    // Example: C E G in C major gives 1001 for the C triad (root played once). The A triad loses
    // 10 for the foreign G and 100 for the missing A, giving 890. With no notes every triad scores
    // 700 and the tonic, being first, wins.
    valeurs[c] = 1000 - 10 * etrangeres - 100 * manquants + racines;
    if (choisi < 0 || valeurs[c] > valeurs[choisi]) choisi = c;
  }
  // The best score is 0 or less only when foreign and missing tones outweigh the base of 1000.
  if (choisi < 0 || valeurs[choisi] <= 0) {
    if (text) std::strcpy(text, "??");
    if (chord) chord[0] = kFinListeNotes;
    return;
  }
  int16_t degres[5];
  tons(choisi, degres);
  EleveAccord(degres, notes, n, chord);
  if (!text) return;
  NomAccord(degres, key, text);
  std::string s = text;
  int ecrites = 0;
  // Up to three other candidates with the best score are listed in parentheses, with "..." after
  // the third. The whole text is then cut to 64 bytes.
  for (int c = 0; c < nbCandidats && ecrites < 3 && s.size() < kMaxTexteAvecVariantes; c++) {
    if (c == choisi || valeurs[c] != valeurs[choisi]) continue;
    int16_t autre[5];
    tons(c, autre);
    EleveAccord(autre, notes, n, nullptr);
    char nom[64];
    NomAccord(autre, key, nom);
    s += ecrites == 0 ? "(" : ",";
    s += nom;
    ecrites++;
  }
  if (ecrites == 3) s += "...";
  if (ecrites > 0) s += ")";
  strnzcpy(text, s.c_str(), 64);
}

// The bracket commands' number: from the next character, '-' and '=' make it
// negative, digits accumulate, spaces are skipped; anything else ends it.
int16_t LitNombreCommande(const char*& p) {
  // Example "[O-2]": after the 'O', '-' sets the sign and 2 accumulates, so the result is -2; p is
  // left on ']'. Digits stop adding once the value passes 100000, and the result is clamped to
  // int16_t.
  int32_t v = 0;
  bool negatif = false;
  for (; *p; p++) {
    if (*p == '-' || *p == '=') negatif = true;
    else if (*p >= '0' && *p <= '9') v = v < 100000 ? v * 10 + (*p - '0') : v;
    else if (*p != ' ') break;
  }
  if (negatif) v = -v;
  return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

AccordTaquet* ListeAccords(Portee** staff, int32_t* count) {
  Handle h = (*staff)->listeAccords;
  *count = h ? int32_t(GetHandleSize(h) / Size(sizeof(AccordTaquet))) : 0;
  return h ? reinterpret_cast<AccordTaquet*>(*h) : nullptr;
}

// A column of the chord line: its tick and bar; the last entry of a walk is
// the score's end.
struct Colonne {
  int32_t temps;
  int16_t mesure;
};

// The closing entry is pushed after the walk ends, so every chord-line column has a next entry
// that bounds it.
std::vector<Colonne> ColonnesLigneAccords(Portee** staff) {
  std::vector<Colonne> r;
  TaquetKaraoke colonnes[kMaxTaquetsMesure];
  TaquetKaraoke c;
  int16_t mesure = 0, index = 0;
  CurseurTaquets curseur;
  int16_t ok = GetTaquetIndex(curseur, colonnes, staff, kLigneTexteAccords, 0, &c, &mesure, &index);
  while (ok) {
    r.push_back(Colonne{c.temps, mesure});
    ok = GetNextTaquet(curseur, colonnes, &c, &mesure, &index);
  }
  r.push_back(Colonne{c.temps, mesure});
  return r;
}

}  // namespace

int16_t CalculeAccordAbsolu(const Tonalite* key, int16_t level, const NoteAnalyse* notes, char* text, uint16_t* chord,
                            int16_t methode, bool toUTF8) {
  // Levels outside 3..5 return before anything is written.
  if (level < 3 || level > 5) return -1;
  Tonalite cMajeur;
  // With no key, C major (standard key 0, mode 1) is used.
  if (!key) {
    CvtTonaliteStdEnTonalite(0, 1, &cMajeur);
    key = &cMajeur;
  }
  const int n = NbNotes(notes);
  if (methode) ParFondamentale(key, level, notes, n, text, chord);
  else ParDegres(key, level, notes, n, text, chord);
  if (text && toUTF8) {
    int32_t longueur = 0;
    // The converted text is cut to 63 bytes plus a terminator to fit the 64-byte buffer. If
    // conversion fails, the text stays as it was.
    EncodedStr utf = MacRomanTextToUTF(0, text, int32_t(std::strlen(text)), &longueur);
    if (utf) {
      if (longueur > 63) longueur = 63;
      std::memcpy(text, utf, size_t(longueur));
      text[longueur] = 0;
      DisposeEncodedStr(utf);
    }
  }
  return 0;
}

// Example "Am[O3 I1]": "Am" is kept, octave becomes 3 and inversion 1. The space inside the number
// is skipped, so "O3 1" would read 31. Other letters inside brackets are skipped, and an unclosed
// bracket swallows the rest of the text.
void ParseCommandAccord(char* text, int16_t* octave, int16_t* inversion, int16_t* accordion) {
  if (!text) return;
  std::string garde;
  const char* p = text;
  while (*p) {
    if (*p != '[') {
      garde.push_back(*p++);
      continue;
    }
    p++;
    while (*p && *p != ']') {
      const char c = *p++;
      int16_t* cible = nullptr;
      bool commande = true;
      if (c == 'O' || c == 'o') cible = octave;
      else if (c == 'I' || c == 'i' || c == 'R' || c == 'r') cible = inversion;
      else if ((c == 'A' || c == 'a') && accordion) cible = accordion;
      else commande = false;
      if (!commande) continue;
      const int16_t v = LitNombreCommande(p);
      if (cible) *cible = v;
    }
    if (*p == ']') p++;
  }
  // The kept text is never longer than the input, so it is copied back in place.
  std::memcpy(text, garde.c_str(), garde.size() + 1);
}

void CalculeAccordsPortee(Partition** score, Portee** staff) {
  if (!score || !staff) return;
  Portee* p = *staff;
  // The flag set at the end makes later calls return here until it is cleared.
  if (!p->nomsAccordsAuto || !p->analyseAccords || p->accordsCalcules) return;
  DisposeListeAccords(staff);
  (*staff)->nbAccordsDiagramme = 0;
  (*staff)->nbAccordsSansDiagramme = 0;
  GrafPtr ancien = nullptr;
  GetPort(&ancien);
  if ((*score)->document) CarboniseSetPortDocument((*score)->document);
  // The old chord texts are removed first, because each column's name is appended to its bar's
  // cell.
  if (GetLigneTextePortee(staff, kLigneTexteAccords)) DisposeTextesKaraoke(staff, kLigneTexteAccords);
  if ((*staff)->nbNotes > 0) {
    const std::vector<Colonne> colonnes = ColonnesLigneAccords(staff);
    NoteAnalyse notes[kMaxNotesAnalyse + 1];
    int nbNotes = 0;
    int32_t depart = 0;
    int16_t mesurePrecedente = -1;
    // Each column covers the span up to the next column's time; with unAccordParMesure it covers
    // up to the end of its bar. In that mode, notes are gathered only at the bar's first column,
    // and each later column of the bar names the same notes again.
    for (size_t k = 0; k + 1 < colonnes.size(); k++) {
      const int32_t debut = colonnes[k].temps;
      const int16_t mesure = CvtTempsEnMesure(score, debut);
      const bool parMesure = (*staff)->unAccordParMesure != 0;
      const int32_t fin = parMesure ? CvtMesureEnTemps(score, mesure + 1) : colonnes[k + 1].temps;
      if (!parMesure || mesure != mesurePrecedente) {
        nbNotes = 0;
        int32_t count = 0;
        const Signe* s = GetSignesPortee(staff, &count);
        int32_t i = depart;
        int32_t t = i < count ? CvtIndexNoteEnTemps(staff, i) : 0;
        s = GetSignesPortee(staff, &count);
        int32_t suivant = -1;
        // A note counts if it ends after the span's start. Notes flagged kSigneAccordSuite share
        // the previous note's start, so time does not advance for them.
        while (i < count && t < fin) {
          const int32_t finNote = t + s[i].duree;
          if (s[i].kind >= 0 && finNote > debut && nbNotes < kMaxNotesAnalyse)
            notes[nbNotes++] = NoteAnalyse{GetVraieHauteurFnTranspositeur(score, staff, s[i].kind), s[i].tablatureCorde,
                                           s[i].tablatureCase};
          if (suivant < 0 && finNote >= fin) suivant = i;
          if (!(s[i].flags & kSigneAccordSuite)) t += s[i].duree;
          i++;
        }
        // The next span resumes at the first note that reached this span's end, so a note held
        // across columns is gathered again.
        depart = suivant >= 0 ? suivant : i;
        // The notes array has one slot beyond kMaxNotesAnalyse for this terminator.
        notes[nbNotes].hauteur = -1;
      }
      mesurePrecedente = mesure;

      Tonalite cle;
      CvtTempsEnTonalite(staff, debut, &cle);
      // The transposition of middle C, taken modulo 12. Example: an instrument whose 60 sounds as
      // 62 shifts the key by 2 to match the sounding pitches.
      const int16_t decalage = int16_t((GetVraieHauteurFnTranspositeur(score, staff, 60) - 60) % 12);
      if (decalage != 0) {
        Tonalite transposee;
        CvtTonaliteDemiTonEnNouvelleTonalite(&cle, decalage, &transposee);
        cle = transposee;
      }

      char texte[kTailleTexteCellule] = "";
      Tablature** tab = GetTablature(staff);
      const Portee& q = **staff;
      // No notes give an empty name. An accordion tablature names by its own rule; diagram staves
      // count their found and missing diagrams. Everything else is analysed, and the name is
      // converted to UTF-8.
      if (nbNotes == 0) {
        texte[0] = 0;
      } else if (tab && (*tab)->kind == kTablatureAccordeon) {
        CalculeAccordAccordeonSelonNotes(score, staff, debut, notes, 1, 1, texte);
      } else if (tab && q.accordsParDiagrammes && q.styleDiagrammes != kStyleDiagrammesClavier) {
        const DiagrammeAccord* d = RechercheDiagrammeParDoigte(staff, notes, true, 0);
        if (d) {
          strnzcpy(texte, d->accord.nom, sizeof d->accord.nom);
          (*staff)->nbAccordsDiagramme++;
        } else {
          std::strcpy(texte, "?");
          (*staff)->nbAccordsSansDiagramme++;
        }
      } else {
        CalculeAccordAbsolu(&cle, q.niveauAccords, notes, texte, nullptr, q.methodeAccords, true);
      }

      char cellule[kTailleTexteCellule];
      GetTexteKaraokeCellule(staff, kLigneTexteAccords, mesure, 0, cellule, nullptr);
      std::string s = cellule;
      s += texte;
      s += " ";
      // The cell keeps at most kTailleTexteCellule - 1 bytes; each name is followed by a space.
      if (s.size() >= size_t(kTailleTexteCellule)) s.resize(size_t(kTailleTexteCellule) - 1);
      SetTexteKaraokeCellule(staff, mesure, 0, kLigneTexteAccords, s.c_str(), nullptr);
    }
  }
  (*staff)->accordsCalcules = 1;
  SetPort(ancien);
}

void CvtTexteAccordEnHandleAccordTaquet(Portee** staff) {
  if (!staff) return;
  Partition** score = (*staff)->partition;
  CalculeAccordsPortee(score, staff);
  DisposeListeAccords(staff);
  Handle liste = NewHandle(0);
  if (!liste) return;
  (*staff)->listeAccords = liste;
  // Octave, inversion and accordion value carry from column to column: a command stays in force
  // until another one changes it.
  int16_t octave = 4, inversion = 0;
  int16_t accordeon = int16_t((*staff)->valeurAccordeonDefaut);
  std::string inconnus;
  Tablature** tab = GetTablature(staff);
  const bool accordeonTab = tab && (*tab)->kind == kTablatureAccordeon;
  TaquetKaraoke colonnes[kMaxTaquetsMesure];
  TaquetKaraoke c;
  int16_t mesure = 0, index = 0;
  CurseurTaquets curseur;
  for (int16_t ok = GetTaquetIndex(curseur, colonnes, staff, kLigneTexteAccords, 0, &c, &mesure, &index); ok;
       ok = GetNextTaquet(curseur, colonnes, &c, &mesure, &index)) {
    char texte[kTailleTexteCellule];
    GetTexteLastTaquet(curseur, texte, 0);
    strpurge(texte);
    // '=' and '\' become '-' and '/' before the text goes to MacRoman and is parsed.
    for (char* q = texte; *q; q++) {
      if (*q == '=') *q = '-';
      if (*q == '\\') *q = '/';
    }
    UTFToMacRoman(texte);
    ParseCommandAccord(texte, &octave, &inversion, &accordeon);

    AccordTaquet a;
    std::memset(&a, 0, sizeof a);
    a.taquet = c;
    a.mesure = uint16_t(mesure);
    a.indexTaquet = uint16_t(index);
    a.notes[0] = kFinListeNotes;
    // On accordion staves, names that give no notes are gathered once each, comma-ended, for the
    // warning.
    if (accordeonTab) {
      uint16_t hauteurs[8] = {kFinListeNotes};
      if (CvtAccordAccordeonEnListeNotes(staff, texte, hauteurs) <= 0) {
        const std::string entree = std::string(texte) + ",";
        if (inconnus.find(entree) == std::string::npos && inconnus.size() + entree.size() < kMaxListeInconnus)
          inconnus += entree;
      }
      // At most seven pitches are copied, stopping after the terminator.
      for (int k = 0; k < 7; k++) {
        a.notes[k] = hauteurs[k];
        if (hauteurs[k] == kFinListeNotes) break;
      }
      strnzcpy(a.accord.nom, texte, sizeof a.accord.nom);
      a.valeurAccordeon = 0;
    } else {
      DefAccord d;
      // A text that does not parse leaves a record with no chord, so each column still has one
      // record.
      if (CvtChaineEnAccord(texte, &d)) {
        d.octave = uint16_t(octave);
        d.renversement = inversion;
        a.accord = d;
        a.octave = uint16_t(octave);
        a.renversement = inversion;
        a.valeurAccordeon = uint16_t(accordeon);
        strnzcpy(a.accord.nom, texte, sizeof a.accord.nom);
        uint16_t hauteurs[8];
        CvtDefAccordEnListeNotes(&d, hauteurs);
        for (int k = 0; k < 7; k++) {
          a.notes[k] = hauteurs[k];
          if (hauteurs[k] == kFinListeNotes) break;
        }
      }
    }
    // If appending fails, the walk stops and the list keeps the records already added.
    if (PtrAndHand(&a, (*staff)->listeAccords, Size(sizeof a)) != noErr) break;
  }
  if (!inconnus.empty()) {
    char format[kTailleOneString];
    strnzcpy(format, GetStrVracUTF(kChaineAccordsInconnus), sizeof format);
    char message[kTailleOneString + 128];
    // The format is used only when it holds one "%s" with no '%' after it; otherwise the format
    // and the list are simply joined.
    if (std::strstr(format, "%s") && !std::strchr(std::strstr(format, "%s") + 2, '%'))
      std::snprintf(message, sizeof message, format, inconnus.c_str());
    else std::snprintf(message, sizeof message, "%s %s", format, inconnus.c_str());
    Avertissement(0, 0, "%s", message);
  }
}

int16_t CvtTempsEnAccord(Portee** staff, int32_t tick, AccordTaquet* out) {
  if (!staff) return 0;
  // The list is built on first use, which also computes the automatic texts.
  if (!(*staff)->listeAccords) CvtTexteAccordEnHandleAccordTaquet(staff);
  int32_t n;
  const AccordTaquet* a = ListeAccords(staff, &n);
  // Records follow the order of the chord-line walk; the first one at or after the tick is
  // returned.
  for (int32_t i = 0; i < n; i++)
    if (a[i].taquet.temps >= tick) {
      if (out) *out = a[i];
      return 1;
    }
  return 0;
}

int16_t GetAccordTaquetMesure(Portee** staff, int16_t bar, int16_t column, AccordTaquet* out) {
  if (!staff) return 0;
  if (!(*staff)->listeAccords) CvtTexteAccordEnHandleAccordTaquet(staff);
  int32_t n;
  const AccordTaquet* a = ListeAccords(staff, &n);
  for (int32_t i = 0; i < n; i++)
    if (a[i].mesure == uint16_t(bar) && a[i].indexTaquet == uint16_t(column)) {
      if (out) *out = a[i];
      return 1;
    }
  return 0;
}

void DisposeListeAccords(Portee** staff) {
  // A null staff is ignored.
  if (staff) LibereHandle(&(*staff)->listeAccords);
}
