#include "import/XMLGraces.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "import/XMLNotations.h"
#include "import/XMLPileNotes.h"
#include "import/XMLPortees.h"
#include "model/CvtTemps.h"
#include "model/ParamEffet.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/QRVPOBJ.h"
#include "model/QrvDynamics.h"
#include "model/Signe.h"
#include "system/Strings.h"

namespace {

constexpr int32_t kNoire = 40320;
constexpr int32_t kVoleDefaut = 2520;

bool Oui(const char* v) { return v && !stricmp(v, "yes"); }

// A run of grace notes waiting for its main note.
struct Serie {
  bool ouverte = false;
  uint32_t temps = 0;
  Portee** staff = nullptr;
  std::vector<int32_t> graces;  // indexes in the grace stack
  bool coulee = false;
  XMLNoteStackEntry coule;
  bool apres = false;
  bool finMesure = false;  // no note of its voice follows in the bar
  bool barree = false;
  bool tigesEnBas = false;
};

// The value code of a grace note's type, in halvings of an eighth: half -2,
// quarter -1, eighth (and no type) 0, 16th 1 ... 128th 4.
int32_t CodeType(XMLElt* note) {
  const char* type = XMLGetText(XMLGetChild(note, "type", 0));
  if (!type) return 0;
  static const struct {
    const char* nom;
    int32_t code;
  } kTypes[] = {{"half", -2}, {"quarter", -1}, {"16th", 1}, {"32nd", 2}, {"64th", 3}, {"128th", 4}};
  for (const auto& t : kTypes)
    if (!stricmp(type, t.nom)) return t.code;
  return 0;
}

const char* Voix(XMLElt* note) { return XMLGetText(XMLGetChild(note, "voice", 0)); }

// Whether a note of the grace note's voice (not a grace note) follows it in
// its bar: a grace note with none ends the bar after its note.
bool SuiviDansMesure(XMLElt* grace) {
  XMLElt* mesure = grace ? grace->parent : nullptr;
  if (!mesure) return true;
  const char* voix = Voix(grace);
  bool apres = false;
  for (int32_t i = 0; i < mesure->nbChildren; i++) {
    XMLElt* c = mesure->children[i];
    if (c == grace) {
      apres = true;
      continue;
    }
    if (!apres || !XMLNameIs(c->name, "note") || XMLGetChild(c, "grace", 0)) continue;
    const char* v = Voix(c);
    if ((!v && !voix) || (v && voix && !std::strcmp(v, voix))) return true;
  }
  return false;
}

int32_t DureeA(Portee** staff, int32_t index) {
  int32_t n = 0;
  const Signe* s = GetSignesPortee(staff, &n);
  return s && index >= 0 && index < n ? s[index].duree : 0;
}

// Whether a rest that is drawn starts at the tick of the staff record.
bool SilenceAuTemps(Portee** staff, uint32_t temps) {
  const int32_t i = RechercheSigne(staff, int32_t(temps), -2);
  int32_t n = 0;
  const Signe* s = GetSignesPortee(staff, &n);
  return s && i >= 0 && i < n && s[i].kind == kSigneSilence && !(s[i].flags & kSigneCache) &&
         int64_t(CvtIndexNoteEnTemps(staff, i)) == int64_t(temps);
}

// The main note of a run: the slur's note when the run is slurred, else the
// first member of the chord at the run's tick. A run that ends its bar
// follows the note sounding before it (when that is a note), drawn after it.
// A run written before a rest is played into the next note of its voice
// (the staff record holds that voice alone), in its bar or a later one, and
// is drawn before it; with no note left after it, it follows the last note
// before it, drawn after that note. Only a staff without notes loses it.
int32_t NotePrincipale(Serie* serie) {
  if (serie->coulee) return RechercheSigne(serie->staff, int32_t(serie->coule.temps), serie->coule.note.kind);
  if (serie->finMesure && serie->temps > 0) {
    int32_t i = RechercheSigne(serie->staff, int32_t(serie->temps) - 1, -2);
    int32_t n = 0;
    const Signe* s = GetSignesPortee(serie->staff, &n);
    // Past the staff's last record: the last chord.
    if (i >= n && n > 0) i = CalculeIndexNoteDebutAccord(serie->staff, n - 1);
    if (s && i >= 0 && i < n && s[i].kind >= 0 &&
        int64_t(CvtIndexNoteEnTemps(serie->staff, i)) + s[i].duree == int64_t(serie->temps)) {
      serie->apres = true;
      return i;
    }
  }
  const int32_t i = RechercheSigne(serie->staff, int32_t(serie->temps), -2);
  int32_t n = 0;
  const Signe* s = GetSignesPortee(serie->staff, &n);
  if (!s || i < 0 || (i < n && s[i].kind >= 0)) return i;
  for (int32_t k = i; k < n; k++)
    if (s[k].kind >= 0) return CalculeIndexNoteDebutAccord(serie->staff, k);
  for (int32_t k = std::min(i, n) - 1; k >= 0; k--)
    if (s[k].kind >= 0) {
      serie->apres = true;
      return CalculeIndexNoteDebutAccord(serie->staff, k);
    }
  return i;
}

// Whether a note of the staff record starts at the tick.
bool NoteAuTemps(Portee** staff, uint32_t temps) {
  const int32_t i = RechercheSigne(staff, int32_t(temps), -2);
  int32_t n = 0;
  const Signe* s = GetSignesPortee(staff, &n);
  return s && i >= 0 && i < n && s[i].kind >= 0 && int64_t(CvtIndexNoteEnTemps(staff, i)) == int64_t(temps);
}

// A run whose own staff record holds no note at its tick was written on the
// other staff of its part than its voice's notes (a piano's voice crossing
// for its grace notes): it goes to the note another voice plays there on the
// same lines, so that it is drawn on the staff it was written on; failing
// that, to its own voice's note on the other staff.
Portee** PorteeDuPrincipal(Serie* serie) {
  Portee** staff = serie->staff;
  // Before a rest of its own voice the run stays with that voice.
  if (!staff || serie->coulee || serie->finMesure || NoteAuTemps(staff, serie->temps) ||
      SilenceAuTemps(staff, serie->temps))
    return staff;
  if (Partition** score = (*staff)->partition) {
    const int16_t k = (*staff)->index;
    for (int16_t j = k - 1; j >= 0; j--) {
      Portee** p = GetPorteeIndex(score, j);
      if (!p || !(*p)->fusionneAvecSuivante) break;
      if (NoteAuTemps(p, serie->temps)) return p;
    }
    for (int16_t j = k; j + 1 < (*score)->nbPortees; j++) {
      Portee** p = GetPorteeIndex(score, j);
      if (!p || !(*p)->fusionneAvecSuivante) break;
      if (Portee** q = GetPorteeIndex(score, int16_t(j + 1)); q && NoteAuTemps(q, serie->temps)) return q;
    }
  }
  const XMLPorteeReg* maison = nullptr;
  for (const XMLPorteeReg* e = XMLGetFirstPorteeReg(); e && !maison; e = e->suivant)
    if (e->staff == staff) maison = e;
  for (const XMLPorteeReg* e = XMLGetFirstPorteeReg(); maison && e; e = e->suivant)
    if (e->partie == maison->partie && e->voix == maison->voix && e->staff && e->staff != staff &&
        NoteAuTemps(e->staff, serie->temps))
      return e->staff;
  return staff;
}

void Attache(Serie* serie) {
  serie->staff = PorteeDuPrincipal(serie);
  Portee** staff = serie->staff;
  const int32_t principale = staff ? NotePrincipale(serie) : -1;
  int32_t n = 0;
  const Signe* s = GetSignesPortee(staff, &n);
  if (!s || principale < 0 || principale >= n) {
    *serie = Serie();
    return;
  }
  const int8_t hauteur = s[principale].kind;
  const int32_t duree = s[principale].duree;
  const int32_t debutAccord = CalculeIndexNoteDebutAccord(staff, principale);
  s = GetSignesPortee(staff, &n);
  int32_t finAccord = principale;
  while (finAccord + 1 < n && (s[finAccord].flags & kSigneAccordSuite)) finAccord++;
  const int32_t avant = debutAccord > 0 ? DureeA(staff, debutAccord - 1) : 1;
  const int32_t apres = finAccord + 1 < n ? DureeA(staff, finAccord + 1) : 1;
  // The run's value byte is an eighth's unless a longer grace note asks for
  // a quarter's or a half's; each note is that value halved by its shift.
  // The note keeps one set of settings for all its grace notes: a run after
  // a note that already has some (a bar's last grace notes after those
  // before the note) takes the byte it finds and leaves the settings alone.
  int32_t codeMin = 0;
  const ParamEffet* existant = GetParamEffetIndexNote(staff, principale);
  const bool dejaGraces = existant && existant->graces[0].utilise;
  if (dejaGraces) {
    const uint8_t octet = existant->quatreOctets[0];
    codeMin = octet >= 128 ? -2 : octet >= 64 ? -1 : 0;
  } else {
    for (int32_t k : serie->graces)
      if (const XMLNoteStackEntry* g = XMLGetNoteInStack(kXMLPileGraces, k))
        codeMin = std::min(codeMin, CodeType(g->element));
  }
  int64_t vole = 0, nominal = 0;
  for (int32_t k : serie->graces) {
    const XMLNoteStackEntry* g = XMLGetNoteInStack(kXMLPileGraces, k);
    if (!g) continue;
    XMLElt* note = g->element;
    const int32_t code = CodeType(note);
    // The grace note's written spelling, its accidental printed as the
    // rules of the bar need.
    uint8_t accident = g->note.alteration & kAlterationMasque;
    if (XMLElt* a = XMLGetChild(note, "accidental", 0)) {
      accident = uint8_t(XMLCvtAccidentalEnAlteration(XMLGetText(a)));
      // Editorial, parenthesised and cautionary accidentals are drawn in
      // parentheses; a cautionary one always.
      if (Oui(XMLGetAttributeValue(a, "editorial")) || Oui(XMLGetAttributeValue(a, "parentheses")) ||
          Oui(XMLGetAttributeValue(a, "cautionary")))
        accident |= kAlterationParentheses;
      if (Oui(XMLGetAttributeValue(a, "cautionary"))) accident |= kAlterationToujours;
    }
    if (!AddGraceNote(staff, principale, serie->apres ? 1 : 0, uint8_t(int8_t(g->note.kind - hauteur)), accident, 1,
                      -1))
      continue;
    ParamEffet* e = GetParamEffetIndexNote(staff, principale);
    if (!e) continue;
    int32_t slot = 0;
    while (slot + 1 < kNbGraceNotes && e->graces[slot + 1].utilise) slot++;
    if (slot > 0 && XMLGetChild(note, "chord", 0)) e->graces[slot - 1].accord = 1;
    const float d = XMLGetAttributeFloat(note, "dynamics");
    if (d < 1e20f && d > -1e20f) {
      const float v = std::round(0.9f * d);
      e->graces[slot].octet5 = uint8_t(v < 0 ? 0 : v > 127 ? 127 : int32_t(v));
    }
    e->graces[slot].decalageDuree = int8_t(std::max(0, code - codeMin));
    if (XMLElt* grace = XMLGetChild(note, "grace", 0)) {
      float p = XMLGetAttributeFloat(grace, "steal-time-previous");
      float f = XMLGetAttributeFloat(grace, "steal-time-following");
      // Percentages past 100 steal no more than the whole note.
      p = p < 1e20f && p > 0 ? std::fmin(p, 100.0f) : 0;
      f = f < 1e20f && f > 0 ? std::fmin(f, 100.0f) : 0;
      if (p != 0 || f != 0) {
        if (serie->apres) vole += LMulDiv(int32_t(p), duree, 100) + LMulDiv(int32_t(f), apres, 100);
        else vole += LMulDiv(int32_t(p), avant, 100) + LMulDiv(int32_t(f), duree, 100);
      } else {
        vole += kVoleDefaut;
      }
      nominal += code >= 0 ? kNoire >> code : int64_t(kNoire) << -code;
    }
  }
  if (ParamEffet* e = GetParamEffetIndexNote(staff, principale); e && !dejaGraces) {
    if (nominal != 0) {
      const int64_t ratio = vole * 512 / nominal;
      e->mot32 = uint16_t(ratio < 0 ? 0 : ratio > 65535 ? 65535 : ratio);
    }
    // The group byte, then slurred, slashed and stems-down.
    e->quatreOctets[0] = uint8_t(32 << -codeMin);
    e->quatreOctets[1] = serie->coulee ? 1 : 0;
    e->quatreOctets[2] = serie->barree ? 1 : 0;
    e->quatreOctets[3] = serie->tigesEnBas ? 1 : 0;
  }
  *serie = Serie();
}

// Visible signs of a staff as [start, end) tick spans, in order.
std::vector<std::pair<int64_t, int64_t>> SpansVisibles(Portee** staff) {
  std::vector<std::pair<int64_t, int64_t>> spans;
  int32_t n = 0;
  const Signe* s = GetSignesPortee(staff, &n);
  int64_t t = 0;
  for (int32_t i = 0; s && i < n; i++) {
    const bool visible = s[i].kind >= 0 || (s[i].kind == kSigneSilence && !(s[i].flags & kSigneCache));
    if (visible && s[i].duree > 0) spans.emplace_back(t, t + s[i].duree);
    if (!(s[i].flags & kSigneAccordSuite) && s[i].duree > 0) t += s[i].duree;
  }
  return spans;
}

// Shifts the notes of a staff under an octave line; with `ailleurs`, only the
// notes that start where that staff writes nothing visible.
void ShiftePortee(Portee** staff, const Dynamique* object, int16_t octaves,
                  const std::vector<std::pair<int64_t, int64_t>>* ailleurs = nullptr) {
  int32_t premier = 0, dernier = 0;
  CvtDynamiqueEnIndexNotes(staff, object, &premier, &dernier);
  int32_t n = 0;
  Signe* s = GetSignesPortee(staff, &n);
  if (!s) return;
  if (premier < 0) premier = 0;
  if (dernier > n) dernier = n;
  int64_t t = premier < n ? CvtIndexNoteEnTemps(staff, premier) : 0;
  s = GetSignesPortee(staff, &n);
  for (int32_t i = premier; i < dernier; i++) {
    const int64_t debut = t;
    if (!(s[i].flags & kSigneAccordSuite) && s[i].duree > 0) t += s[i].duree;
    if (s[i].kind < 1) continue;
    if (ailleurs && std::any_of(ailleurs->begin(), ailleurs->end(), [&](const std::pair<int64_t, int64_t>& v) {
          return v.first <= debut && debut < v.second;
        }))
      continue;
    // A pitch stays a pitch: a shift past either end leaves the note.
    const int32_t h = s[i].kind - 12 * octaves;
    if (h < 0 || h > 127) continue;
    s[i].kind = int8_t(h);
    s[i].kindCopie = int8_t(h);
    if (s[i].longueurQueue != 0 && s[i].longueurQueue != 21) {
      const int32_t d = 21 * octaves;
      s[i].longueurQueue = uint8_t(s[i].longueurQueue + ((s[i].flags & kSigneQueueEnBas) ? -d : d));
    }
  }
}

}  // namespace

void XMLPushGrace(XMLElt* note, Portee** staff, uint32_t divisions, uint32_t tick, const Signe* record, uint32_t part,
                  int32_t voice) {
  if (!XMLPushNote(kXMLPileGraces, kXMLEntreeGrace, note, staff, divisions, tick, record, nullptr)) return;
  for (int32_t i = 0; i < note->nbChildren; i++) {
    XMLElt* notations = note->children[i];
    if (!XMLNameIs(notations->name, "notations")) continue;
    for (int32_t k = 0; k < notations->nbChildren; k++) {
      XMLElt* slur = notations->children[k];
      if (!XMLNameIs(slur->name, "slur")) continue;
      const char* type = XMLGetAttributeValue(slur, "type");
      char key[kXMLTailleCle];
      XMLCleCoule(key, part, voice, slur);
      if (type && !stricmp(type, "start")) {
        // Completed by the stop of its main note.
        XMLPushNote(kXMLPileGraces, kXMLEntreeCouleDepuisGrace, nullptr, staff, divisions, tick, record, key);
      } else if (type && !stricmp(type, "stop")) {
        // The slur from a main note ends on this grace note: the start is its
        // main note (continuations on the way are dropped).
        XMLNoteStackEntry e;
        while (XMLPopNote(kXMLPileCoules, nullptr, -2, key, &e)) {
          if (e.kind != kXMLEntreeDebut) continue;
          XMLPushNote(kXMLPileGraces, kXMLEntreeCouleVersGrace, e.element, e.staff, e.divisions, e.temps, &e.note, key);
          break;
        }
      }
    }
  }
}

void XMLAttacheGraces() {
  Serie serie;
  const int32_t n = XMLGetNbNoteInStack(kXMLPileGraces);
  for (int32_t i = 0; i < n; i++) {
    const XMLNoteStackEntry* e = XMLGetNoteInStack(kXMLPileGraces, i);
    if (e->kind == kXMLEntreeGrace) {
      const bool fin = !SuiviDansMesure(e->element);
      if (serie.ouverte && (e->temps != serie.temps || e->staff != serie.staff || fin != serie.finMesure))
        Attache(&serie);
      if (!serie.ouverte) {
        serie.ouverte = true;
        serie.temps = e->temps;
        serie.staff = e->staff;
        serie.finMesure = fin;
      }
      serie.graces.push_back(i);
      XMLElt* grace = XMLGetChild(e->element, "grace", 0);
      if (Oui(XMLGetAttributeValue(grace, "slash"))) serie.barree = true;
      const char* stem = XMLGetText(XMLGetChild(e->element, "stem", 0));
      if (stem && !std::strcmp(stem, "down")) serie.tigesEnBas = true;
    } else if ((e->kind == kXMLEntreeCouleDepuisGrace || e->kind == kXMLEntreeCouleVersGrace) && e->element &&
               serie.ouverte) {
      serie.coulee = true;
      serie.coule = *e;
      if (e->kind == kXMLEntreeCouleVersGrace) serie.apres = true;
    }
  }
  if (serie.ouverte) Attache(&serie);
}

void XMLAppliqueArpeges(Partition** score) {
  for (int16_t p = 0; p < (*score)->nbPortees; p++) {
    Portee** staff = (*score)->portees[p];
    int32_t n = 0;
    Signe* s = GetSignesPortee(staff, &n);
    for (int32_t i = 0; s && i < n; i++) {
      const ParamEffet* e = GetParamEffetNote(staff, s + i);
      uint8_t actif = 0;
      if (!e || !e->arpegePas || !IsMarkInParamEffet(e, kMarkArpege, &actif)) continue;
      AppliqueArpeggio(s, i, n, e->arpegeDebut, e->arpegePas, e->arpegeDescendant);
    }
  }
}

void XMLDrapeauxSilences(Partition** score) {
  // Rests are left visible: the mark only tells which rests the file placed,
  // and goes once the pass is over.
  for (int16_t p = 0; p < (*score)->nbPortees; p++) {
    int32_t n = 0;
    Signe* s = GetSignesPortee((*score)->portees[p], &n);
    for (int32_t i = 0; s && i < n; i++) s[i].flags &= uint16_t(~kXMLSilencePlacee);
  }
}

// A voice of the line's staff that crosses to another staff of its part
// (its notes there fill time it leaves empty at home) is still under the
// line: the file writes the line where the voice lives.
void ShiftePassagesCroises(Portee** staff, const Dynamique* object, int16_t octaves) {
  const XMLPorteeReg* maison = nullptr;
  for (const XMLPorteeReg* e = XMLGetFirstPorteeReg(); e && !maison; e = e->suivant)
    if (e->staff == staff) maison = e;
  if (!maison) return;
  // The voice lives where it writes most.
  const auto notes = [](Portee** p) {
    int32_t n = 0, c = 0;
    const Signe* s = GetSignesPortee(p, &n);
    for (int32_t i = 0; s && i < n; i++) c += s[i].kind >= 0 ? 1 : 0;
    return c;
  };
  std::vector<std::pair<int64_t, int64_t>> spans;
  bool lus = false;
  int32_t ici = -1;
  for (const XMLPorteeReg* e = XMLGetFirstPorteeReg(); e; e = e->suivant) {
    if (e->partie != maison->partie || e->voix != maison->voix || e->instrument != maison->instrument ||
        e->portee == maison->portee || !e->staff || e->staff == staff)
      continue;
    if (ici < 0) ici = notes(staff);
    if (notes(e->staff) >= ici) continue;
    if (!lus) spans = SpansVisibles(staff), lus = true;
    const uint32_t mode = (*e->staff)->modeFusion;
    (*e->staff)->modeFusion = kFusionAucune;
    ShiftePortee(e->staff, object, octaves, &spans);
    (*e->staff)->modeFusion = mode;
  }
}

void AppliqueUnOctaveShift(Partition** score, Portee** staff, const Dynamique* object, int16_t octaves) {
  if (!score || !staff || !object) return;
  if ((*staff)->modeFusion == kFusionAucune) {
    ShiftePortee(staff, object, octaves);
    ShiftePassagesCroises(staff, object, octaves);
    return;
  }
  std::vector<Portee**> groupe;
  for (Portee** s = CvtPorteeEnPorteeDebutFusion(staff); s; s = PorteeSuivante(s)) {
    const bool suite = (*s)->fusionneAvecSuivante != 0;
    const uint32_t mode = (*s)->modeFusion;
    (*s)->modeFusion = kFusionAucune;
    ShiftePortee(s, object, octaves);
    (*s)->modeFusion = mode;
    groupe.push_back(s);
    if (!suite) break;
  }
  for (Portee** s : groupe) ShiftePassagesCroises(s, object, octaves);
}

void XMLAppliqueOctaves(Partition** score) {
  for (int16_t p = 0; p < (*score)->nbPortees; p++) {
    Portee** staff = (*score)->portees[p];
    if ((*staff)->modeFusion != kFusionAucune && (*staff)->modeFusion != kFusionMaitre) continue;
    int32_t n = 0;
    GetDynamiquesPortee(staff, &n);
    for (int32_t i = 0; i < n; i++) {
      const Dynamique d = GetDynamiquesPortee(staff, &n)[i];
      const int16_t octaves = OctavesDynamique(&d);
      if (d.actif && octaves) AppliqueUnOctaveShift(score, staff, &d, octaves);
    }
  }
}

void XMLTermineNotes(Partition** score) {
  if (score) {
    XMLAttacheGraces();
    XMLAppliqueArpeges(score);
    XMLDrapeauxSilences(score);
  }
  XMLDisposeNoteStacks();
  if (score) XMLAppliqueOctaves(score);
}
