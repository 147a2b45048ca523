#include "import/XMLNotations.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "import/XMLDirections.h"
#include "import/XMLPagination.h"
#include "import/XMLPileNotes.h"
#include "model/CvtTemps.h"
#include "model/ParamEffet.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/QRVPOBJ.h"
#include "model/Ruban.h"
#include "model/Signe.h"
#include "model/TablaturePortee.h"
#include "notation/AjusteCoules.h"
#include "notation/PlacementMarks.h"
#include "notation/TaillesPortee.h"
#include "platform/EtatFil.h"
#include "platform/Memory.h"
#include "stafftypes/ServicesTypesPortee.h"
#include "system/BigRect.h"
#include "system/Strings.h"

namespace {

constexpr uint8_t kRetourne = 64;
// The angled fermata, above and below.
constexpr uint8_t kMarkPointOrgueCourt = 45, kMarkPointOrgueCourtInverse = 46;

int8_t Octet(float v) {
  if (!(v > -128.0f)) return -128;
  if (!(v < 127.0f)) return 127;
  return int8_t(int32_t(v));
}

bool Oui(const char* v) { return v && !stricmp(v, "yes"); }

// The step between stacked articulations, in the marks' vertical offset
// units: a little more than an accent's height.
constexpr int32_t kPasArticulation = 8;

// A cleared mark of a code, enabled, placed relative to above and below.
Mark NouvelleMark(uint8_t code) {
  Mark m;
  std::memset(&m, 0, sizeof m);
  m.code = code;
  m.actif = 1;
  return m;
}

// Adds the mark to the note and replaces the record added with the one built.
void AjouteMark(Portee** staff, int32_t index, const Mark& built) {
  const int32_t k = AddMarkNote(staff, index, built.code, 0, 0, 0);
  if (k < 0) return;
  ParamEffet* e = GetParamEffetIndexNote(staff, index);
  if (!e || !e->marks || k >= GetNbMarks(e->marks)) return;
  reinterpret_cast<Mark*>(*e->marks)[k] = built;
}

void AjouteMarkPlacee(XMLElt* element, Portee** staff, int32_t index, uint8_t code) {
  Mark m = NouvelleMark(code);
  SetMarkPosition(element, staff, index, &m);
  AjouteMark(staff, index, m);
}

Signe* NoteA(Portee** staff, int32_t index) {
  int32_t n = 0;
  Signe* s = GetSignesPortee(staff, &n);
  return s && index >= 0 && index < n ? s + index : nullptr;
}

// Wavy lines of trills: a start waits for its stop by number; the span runs
// from the start note to the end of the stop note.
struct DebutOnde {
  Portee** staff;
  std::string numero;
  int32_t tick;
  int32_t pitch;
  bool dessus;  // over the staff unless the start places it below
};
struct Onde {
  Portee** staff;
  int32_t tick, pitch, fin;
  bool dessus;
};
namespace {

// What this unit keeps from one call to the next, on each thread.
struct EtatUnite {
  std::vector<DebutOnde> gDebutsOndes;
  std::vector<Onde> gOndes;
};

EtatUnite& etatUnite() { return BlocFil<EtatUnite>(); }

}  // namespace
constexpr size_t kMaxOndes = 65536;

// Ends the staff's waiting wavy line of that number at the tick.
void FinitOnde(Portee** staff, const std::string& cle, int64_t fin) {
  auto& etatU = etatUnite();
  for (size_t i = etatU.gDebutsOndes.size(); i-- > 0;) {
    const DebutOnde d = etatU.gDebutsOndes[i];
    if (d.staff != staff || d.numero != cle) continue;
    etatU.gDebutsOndes.erase(etatU.gDebutsOndes.begin() + std::ptrdiff_t(i));
    if (etatU.gOndes.size() < kMaxOndes && fin > d.tick)
      etatU.gOndes.push_back(Onde{staff, d.tick, d.pitch, int32_t(std::min<int64_t>(fin, INT32_MAX)), d.dessus});
    return;
  }
}

void LigneOndulee(XMLElt* c, Portee** staff, int32_t index) {
  auto& etatU = etatUnite();
  const char* type = XMLGetAttributeValue(c, "type");
  const Signe* s = NoteA(staff, index);
  if (!type || !s) return;
  const char* numero = XMLGetAttributeValue(c, "number");
  const std::string cle = numero ? numero : "1";
  const int32_t tick = CvtIndexNoteEnTemps(staff, index);
  if (!std::strcmp(type, "start")) {
    const char* placement = XMLGetAttributeValue(c, "placement");
    const bool dessus = !placement || std::strcmp(placement, "below");
    if (etatU.gDebutsOndes.size() < kMaxOndes)
      etatU.gDebutsOndes.push_back(DebutOnde{staff, cle, tick, s->kind, dessus});
    return;
  }
  if (!std::strcmp(type, "stop")) FinitOnde(staff, cle, int64_t(tick) + s->duree);
}

void Ornements(XMLElt* ornaments, Portee** staff, int32_t index) {
  const int32_t accident =
      XMLCvtAccidentalEnAlteration(XMLGetText(XMLGetChild(ornaments, "accidental-mark", 0))) & kAlterationMasque;
  const uint8_t trille = accident == 0 ? 34 : accident == 1 ? 33 : accident == 3 ? 32 : kXMLMarkTrille;
  for (int32_t i = 0; i < ornaments->nbChildren; i++) {
    XMLElt* c = ornaments->children[i];
    const char* n = c->name;
    uint8_t code = 0;
    if (!std::strcmp(n, "trill-mark")) {
      code = trille;
    } else if (!std::strcmp(n, "turn")) {
      code = Oui(XMLGetAttributeValue(c, "slash")) ? uint8_t(kMarkGruppettoBarre) : uint8_t(kMarkGruppetto);
    } else if (!std::strcmp(n, "inverted-turn")) {
      code =
          Oui(XMLGetAttributeValue(c, "slash")) ? uint8_t(kMarkGruppettoInverseBarre) : uint8_t(kMarkGruppettoInverse);
    } else if (!std::strcmp(n, "delayed-turn")) {
      code = 30;
    } else if (!std::strcmp(n, "mordent")) {
      code = Oui(XMLGetAttributeValue(c, "long")) ? 39 : 37;
    } else if (!std::strcmp(n, "inverted-mordent")) {
      code = Oui(XMLGetAttributeValue(c, "long")) ? 38 : 36;
    } else if (!std::strcmp(n, "tremolo")) {
      // A two-note tremolo is drawn between its notes' stems (the note pass).
      if (XMLEstTremoloDeuxNotes(c)) continue;
      const int32_t v = XMLGetTextLong(c);
      code = v >= 2 && v <= 4 ? uint8_t(50 + v) : 51;
    } else if (!std::strcmp(n, "wavy-line")) {
      LigneOndulee(c, staff, index);
    }
    if (!code) continue;
    Mark m = NouvelleMark(code);
    SetMarkPosition(c, staff, index, &m);
    // Trills, turns and mordents stand above the staff (below when the file
    // says so), clear of the note and its stem.
    if ((code >= 29 && code <= 39) || (code >= kMarkGruppettoBarre && code <= kMarkGruppettoInverseBarre))
      m.param1 = m.param1 == kRetourne ? kPosMarkDessous : kPosMarkDessus;
    AjouteMark(staff, index, m);
  }
}

void Techniques(XMLElt* technical, Portee** staff, int32_t index) {
  for (int32_t i = 0; i < technical->nbChildren; i++) {
    XMLElt* c = technical->children[i];
    const char* n = c->name;
    uint8_t code = 0;
    if (!std::strcmp(n, "up-bow")) {
      code = 15;
    } else if (!std::strcmp(n, "down-bow")) {
      code = 44;
    } else if (!std::strcmp(n, "harmonic")) {
      code = 20;
    } else if (!std::strcmp(n, "open-string")) {
      // On a tablature a finger's figure would read as a fret.
      if (!IsTablatureVisible(staff)) code = kMarkDoigte0;
    } else if (!std::strcmp(n, "thumb-position")) {
      // The cellist's thumb: a circle over a short stem, not a plucking
      // finger's letter.
      code = kMarkPouce;
    } else if (!std::strcmp(n, "fingering")) {
      const int32_t v = XMLGetTextLong(c);
      if (v >= 0 && v <= 5 && !IsTablatureVisible(staff)) code = uint8_t(kMarkDoigte0 + v);
    } else if (!std::strcmp(n, "hammer-on") || !std::strcmp(n, "pull-off")) {
      // The letter stands over the note the slur starts from; its stop
      // names the note it reaches, which gets no second letter.
      const char* type = XMLGetAttributeValue(c, "type");
      if (!type || std::strcmp(type, "stop")) code = n[0] == 'h' ? kMarkHammerOn : kMarkPullOff;
    } else if (!std::strcmp(n, "snap-pizzicato")) {
      code = kMarkPizzBartok;
    } else if (!std::strcmp(n, "stopped")) {
      // The plus of a left-hand pizzicato or a stopped horn note.
      code = kMarkPlus;
    } else if (!std::strcmp(n, "bend")) {
      code = 8;
    } else if (!std::strcmp(n, "tap")) {
      code = 16;
    } else if (!std::strcmp(n, "fret")) {
      // Frets past the byte are held at its ends.
      const int32_t v = XMLGetTextLong(c);
      if (v != kXMLAbsentLong)
        if (Signe* s = NoteA(staff, index)) s->tablatureCase = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
    } else if (!std::strcmp(n, "string")) {
      const int32_t v = XMLGetTextLong(c);
      if (IsTablatureVisible(staff)) {
        // Strings count from 1; any other number names no string.
        if (v >= 1 && v <= 16)
          if (Signe* s = NoteA(staff, index)) s->tablatureCorde = uint8_t(v - 1);
      } else if (v >= 0 && v <= 6 && !XMLGetChild(technical, "fret", 0)) {
        // A string with its fret is the note's place on a tablature (a
        // notation staff of a guitar part over its TAB staff carries both),
        // not a string number to print over the note.
        code = uint8_t(87 + v);
      }
    }
    if (code) AjouteMarkPlacee(c, staff, index, code);
  }
}

// Articulations that stand at the head, away from the stem, unless the file
// places them: the dots, lines and accents.
bool CoteTete(uint8_t code) { return code == kMarkStaccato || code == 59 || code == 62 || code == 94 || code == 101; }

// Which of a note's articulations stands nearest it: the dots and lines, then
// the accents, then the rest.
int32_t RangArticulation(uint8_t code) {
  if (code == kMarkStaccato || code == 59 || code == 62 || code == 101 || code == 102) return 0;
  if (code == 94 || code == 55 || code == 56) return 1;
  return 2;
}

// Articulations of one note on the same side stand one beyond the other,
// the dots and lines nearest the note: stacked, none hides another (an
// accent would cover its staccato).
void EmpileArticulations(Portee** staff, int32_t index, int32_t premiere) {
  ParamEffet* e = GetParamEffetIndexNote(staff, index);
  if (!e || !e->marks) return;
  Mark* m = reinterpret_cast<Mark*>(*e->marks);
  const int32_t n = GetNbMarks(e->marks);
  auto empilee = [](const Mark& k) { return k.code != 95 && k.code != 96; };  // breaths and caesuras stand apart
  std::vector<int32_t> decalages;
  for (int32_t i = std::max<int32_t>(premiere, 0); i < n; i++) {
    int32_t rang = 0;
    if (empilee(m[i]))
      for (int32_t j = std::max<int32_t>(premiere, 0); j < n; j++) {
        if (j == i || !empilee(m[j]) || m[j].param1 != m[i].param1 || m[j].octet4 != m[i].octet4) continue;
        const int32_t a = RangArticulation(m[j].code), b = RangArticulation(m[i].code);
        if (a < b || (a == b && j < i)) rang++;
      }
    decalages.push_back(rang);
  }
  for (int32_t i = std::max<int32_t>(premiere, 0), k = 0; i < n; i++, k++) {
    if (decalages[size_t(k)] == 0) continue;
    // Away from the note: up above it; below it (or on the head side of a
    // stem-relative mark) the offset counts toward the note.
    const int32_t sens = m[i].param1 == kRetourne ? -1 : 1;
    const int32_t dy = int8_t(m[i].param3) + sens * decalages[size_t(k)] * kPasArticulation;
    m[i].param3 = uint8_t(int8_t(std::clamp<int32_t>(dy, -127, 127)));
  }
}

void Articulations(XMLElt* articulations, Portee** staff, int32_t index, bool severalVoices) {
  ParamEffet* avant = GetParamEffetIndexNote(staff, index);
  const int32_t premiere = avant && avant->marks ? GetNbMarks(avant->marks) : 0;
  for (int32_t i = 0; i < articulations->nbChildren; i++) {
    XMLElt* c = articulations->children[i];
    const char* n = c->name;
    const char* type = XMLGetAttributeValue(c, "type");
    const bool down = type && !std::strcmp(type, "down");
    uint8_t code = 0;
    if (!std::strcmp(n, "accent")) code = 94;
    else if (!std::strcmp(n, "strong-accent")) code = down ? 56 : 55;
    else if (!std::strcmp(n, "staccato")) code = kMarkStaccato;
    else if (!std::strcmp(n, "tenuto")) code = 59;
    else if (!std::strcmp(n, "detached-legato")) code = 62;
    else if (!std::strcmp(n, "staccatissimo") || !std::strcmp(n, "spiccato")) code = down ? 102 : 101;
    else if (!std::strcmp(n, "breath-mark")) code = 95;
    else if (!std::strcmp(n, "caesura")) code = 96;
    else if (!std::strcmp(n, "scoop")) code = kMarkScoop;
    else if (!std::strcmp(n, "plop")) code = kMarkPlop;
    else if (!std::strcmp(n, "doit")) code = kMarkDoit;
    else if (!std::strcmp(n, "falloff")) code = kMarkChute;
    if (!code) continue;
    Mark m = NouvelleMark(code);
    if (code >= kMarkScoop && code <= kMarkChute) {
      // At the head, on the side the stroke leaves or enters it by.
      SetMarkPosition(c, staff, index, &m);
      m.param1 = code <= kMarkPlop ? kPosMarkGauche : kPosMarkDroite;
      AjouteMark(staff, index, m);
      continue;
    }
    // Without a placement of the file's, at the head: the side away from
    // the stem, whichever way the stem is drawn. Where the staff holds two
    // voices the head side is the other voice's: the stem side then.
    if (CoteTete(code) && !XMLGetAttributeValue(c, "placement")) {
      m.octet4 = 1;
      m.param1 = severalVoices ? uint8_t(kPosMarkTige) : kRetourne;
    }
    SetMarkPosition(c, staff, index, &m);
    AjouteMark(staff, index, m);
  }
  EmpileArticulations(staff, index, premiere);
}

// A chord's bracket that holds its notes together, left of it as an arpeggio.
void NonArpege(XMLElt* element, Portee** staff, int32_t index) {
  Mark m = NouvelleMark(kMarkNonArpege);
  m.param2 = uint8_t(int8_t(-3));
  SetMarkPosition(element, staff, index, &m);
  m.param1 = kPosMarkGauche;
  AjouteMark(staff, index, m);
}

void Arpege(XMLElt* arpeggiate, Portee** staff, int32_t index) {
  // Left of the chord's heads, clear of them (a point's width and more).
  Mark m = NouvelleMark(kMarkArpege);
  m.param1 = kPosMarkGauche;
  m.param2 = uint8_t(int8_t(-3));
  SetMarkPosition(arpeggiate, staff, index, &m);
  m.param1 = kPosMarkGauche;
  AjouteMark(staff, index, m);
  ParamEffet* e = GetParamEffetIndexNote(staff, index);
  if (!e) return;
  const char* direction = XMLGetAttributeValue(arpeggiate, "direction");
  e->arpegeDescendant = direction && stricmp(direction, "up") ? 1 : 0;
  e->mot2 = direction ? 1 : 0;
}

void AccidentLibre(XMLElt* accidentalMark, Portee** staff, int32_t index) {
  Mark m = NouvelleMark(kXMLMarkAccident);
  const int32_t a = XMLCvtAccidentalEnAlteration(XMLGetText(accidentalMark));
  m.glyphe = a == 0 ? 110 : a == 3 ? 98 : a == 1 ? 35 : 0;
  SetMarkPosition(accidentalMark, staff, index, &m);
  AjouteMark(staff, index, m);
}

// SEAM(import): the text keeps the mark's default font, size and colour until
// MusicXML text formatting is read.
void AutreNotation(XMLElt* other, Portee** staff, int32_t index) {
  Mark m = NouvelleMark(kXMLMarkAccident);
  if (const char* t = XMLGetText(other)) strnzcpy(m.texte, t, sizeof m.texte);
  SetMarkPosition(other, staff, index, &m);
  AjouteMark(staff, index, m);
}

// Every tuplet element of the note: the first start sets the note's display
// bits; a note may both start and stop a span (a tuplet of one note).
int Tuplet(XMLElt* notations, Portee** staff, int32_t index) {
  Signe* s = NoteA(staff, index);
  int r = kXMLTupletAucun;
  if (!s) return r;
  for (int32_t i = 0; i < notations->nbChildren; i++) {
    XMLElt* t = notations->children[i];
    if (!XMLNameIs(t->name, "tuplet")) continue;
    const char* type = XMLGetAttributeValue(t, "type");
    if (type && !std::strcmp(type, "start")) {
      if (!(r & kXMLTupletDebut)) s->motTuplet = uint16_t((s->motTuplet & ~kXMLAffichageTuplet) | AffichageTuplet(t));
      r |= kXMLTupletDebut;
    } else if (type && !std::strcmp(type, "stop")) {
      r |= kXMLTupletFin;
    }
  }
  return r;
}

template <typename F>
void Chaque(XMLElt* notations, const char* name, F f) {
  for (int32_t i = 0; i < notations->nbChildren; i++)
    if (!std::strcmp(notations->children[i]->name, name)) f(notations->children[i]);
}

}  // namespace

uint16_t AffichageTuplet(XMLElt* t) {
  uint16_t mot = 0;
  const char* bracket = XMLGetAttributeValue(t, "bracket");
  const char* shape = XMLGetAttributeValue(t, "line-shape");
  // A curve is a shown bracket drawn curved.
  if (!bracket || Oui(bracket)) mot |= shape && std::strcmp(shape, "straight") ? 0x600 : 0x200;
  if (const char* nombre = XMLGetAttributeValue(t, "show-number")) {
    if (!std::strcmp(nombre, "none")) mot |= 0x800;
    else if (!std::strcmp(nombre, "both")) mot |= 0x100;
  }
  if (const char* cote = XMLGetAttributeValue(t, "placement")) {
    if (!std::strcmp(cote, "above")) mot |= kTupletDessus;
    else if (!std::strcmp(cote, "below")) mot |= kTupletDessous;
  }
  return mot;
}

int32_t XMLCvtAccidentalEnAlteration(const char* text) {
  if (!text) return kAlterationAucune;
  // Microtones, arrows and the Turkish and Persian signs take the plain
  // accidental nearest to them: the glyph set has no other.
  const auto debut = [text](const char* p) { return !std::strncmp(text, p, std::strlen(p)); };
  if (debut("double-sharp") || debut("sharp-sharp") || debut("triple-sharp")) return 4;
  if (debut("flat-flat") || debut("triple-flat")) return 5;
  if (std::strstr(text, "sharp") || !std::strcmp(text, "sori")) return 1;
  if (std::strstr(text, "flat") || !std::strcmp(text, "koron")) return 3;
  if (debut("natural") || debut("arrow")) return 0;
  return kAlterationAucune;
}

void SetMarkPosition(const XMLElt* e, Portee** staff, int32_t index, Mark* mark) {
  const Signe* s = NoteA(staff, index);
  const bool down = s && (s->flags & kSigneQueueEnBas);
  if (const char* p = XMLGetAttributeValue(e, "placement")) {
    const bool above = !std::strcmp(p, "above");
    if (mark->octet4 == 0) mark->param1 = above ? 0 : kRetourne;
    else mark->param1 = (above && !down) || (!above && down) ? kRetourne : 0;
  }
  const float mm = XMLGetCurMMParTenth();
  const float x = XMLGetAttributeFloat(e, "relative-x");
  if (x < 1e20f && x > -1e20f) mark->param2 = uint8_t(Octet(x * 3.0f * mm));
  float y = XMLGetAttributeFloat(e, "relative-y");
  if (y < 1e20f && y > -1e20f) {
    if (mark->param1 == kRetourne && !down) y -= 5;
    else if (mark->param1 == 0 && down) y += 5;
    mark->param3 = uint8_t(Octet(y * 3.0f * mm));
  }
}

void ProcessFermata(XMLElt* fermata, Portee** staff, int32_t index) {
  const char* type = XMLGetAttributeValue(fermata, "type");
  const bool inverted = type && !std::strcmp(type, "inverted");
  // Each shape of fermata has a mark of its own, above and below; a shape
  // without one (a curlew) is drawn as the normal one.
  const char* forme = XMLGetText(fermata);
  while (forme && std::isspace(uint8_t(*forme))) forme++;
  const auto est = [forme](const char* nom) {
    const size_t n = std::strlen(nom);
    return forme && !std::strncmp(forme, nom, n) && (forme[n] == 0 || std::isspace(uint8_t(forme[n])));
  };
  uint8_t genre = inverted ? uint8_t(kMarkPointOrgueInverse) : uint8_t(kMarkPointOrgue);
  if (est("angled")) genre = inverted ? uint8_t(kMarkPointOrgueCourtInverse) : uint8_t(kMarkPointOrgueCourt);
  if (est("square")) genre = inverted ? uint8_t(kMarkPointOrgueCarreInverse) : uint8_t(kMarkPointOrgueCarre);
  static constexpr struct {
    const char* nom;
    uint8_t code;
  } kAutres[] = {{"double-angled", kMarkPointOrgueTresCourt},
                 {"double-square", kMarkPointOrgueTresLong},
                 {"double-dot", kMarkPointOrgueHenzeLong},
                 {"half-curve", kMarkPointOrgueHenzeCourt}};
  for (const auto& a : kAutres)
    if (est(a.nom)) genre = uint8_t(a.code + (inverted ? 1 : 0));
  Mark m = NouvelleMark(genre);
  if (inverted) m.param1 = kRetourne;
  SetMarkPosition(fermata, staff, index, &m);
  // A fermata stands above the staff (an inverted one below), clear of the
  // note and its stem once the stems are known (XMLAjusteMarks).
  m.param1 = m.param1 == kRetourne ? kPosMarkDessous : kPosMarkDessus;
  AjouteMark(staff, index, m);
}

int XMLProcessNotations(XMLElt* notations, Portee** staff, int32_t index, bool severalVoices) {
  if (!notations || !NoteA(staff, index)) return kXMLTupletAucun;
  Chaque(notations, "ornaments", [&](XMLElt* e) { Ornements(e, staff, index); });
  Chaque(notations, "technical", [&](XMLElt* e) { Techniques(e, staff, index); });
  Chaque(notations, "articulations", [&](XMLElt* e) { Articulations(e, staff, index, severalVoices); });
  Chaque(notations, "fermata", [&](XMLElt* e) { ProcessFermata(e, staff, index); });
  Chaque(notations, "arpeggiate", [&](XMLElt* e) { Arpege(e, staff, index); });
  Chaque(notations, "non-arpeggiate", [&](XMLElt* e) { NonArpege(e, staff, index); });
  Chaque(notations, "accidental-mark", [&](XMLElt* e) { AccidentLibre(e, staff, index); });
  Chaque(notations, "other-notation", [&](XMLElt* e) { AutreNotation(e, staff, index); });
  return Tuplet(notations, staff, index);
}

void XMLFinOndeSurGrace(XMLElt* note, Portee** staff, int32_t tick) {
  for (int32_t k = 0; note && k < note->nbChildren; k++) {
    XMLElt* n = note->children[k];
    if (!XMLNameIs(n->name, "notations")) continue;
    for (int32_t j = 0; j < n->nbChildren; j++) {
      XMLElt* o = n->children[j];
      if (!XMLNameIs(o->name, "ornaments")) continue;
      for (int32_t i = 0; i < o->nbChildren; i++) {
        XMLElt* w = o->children[i];
        const char* type = XMLGetAttributeValue(w, "type");
        if (!XMLNameIs(w->name, "wavy-line") || !type || std::strcmp(type, "stop")) continue;
        const char* numero = XMLGetAttributeValue(w, "number");
        FinitOnde(staff, numero ? numero : "1", tick);
      }
    }
  }
}

void XMLOublieOndes() {
  auto& etatU = etatUnite();
  std::vector<DebutOnde>().swap(etatU.gDebutsOndes);
  std::vector<Onde>().swap(etatU.gOndes);
}

void XMLAppliqueOndes(Partition** score) {
  for (const Onde& o : etatUnite().gOndes) {
    Portee** staff = o.staff;
    if (!score || !staff || (*staff)->partition != score) continue;
    const int32_t i = RechercheSigne(staff, o.tick, o.pitch);
    ParamEffet* e = i >= 0 ? GetParamEffetIndexNote(staff, i) : nullptr;
    if (!e || !e->marks) {
      if (i >= 0) XMLAjouteLigneOndulee(staff, o.tick, o.fin, o.dessus);
      continue;
    }
    bool trille = false;
    for (int32_t k = 0; k < GetNbMarks(e->marks); k++) {
      const uint8_t c = reinterpret_cast<const Mark*>(*e->marks)[k].code;
      trille = trille || (c >= 31 && c <= 34);
    }
    // A trill's sign leads its wavy line; a line without the sign (or one
    // the file puts under the staff, away from the sign) is drawn on its own,
    // over or under the notes it spans.
    if (trille && o.dessus) e->finTrille = o.fin;
    else XMLAjouteLigneOndulee(staff, o.tick, o.fin, o.dessus);
  }
  XMLOublieOndes();
}

namespace {

// Removes a note's first mark of a code; true when there was one.
bool EnleveMark(Portee** staff, int32_t index, uint8_t code) {
  ParamEffet* e = GetParamEffetIndexNote(staff, index);
  if (!e || !e->marks) return false;
  const int32_t nm = GetNbMarks(e->marks);
  Mark* m = reinterpret_cast<Mark*>(*e->marks);
  for (int32_t k = 0; k < nm; k++) {
    if (m[k].code != code) continue;
    std::memmove(m + k, m + k + 1, size_t(nm - k - 1) * sizeof(Mark));
    SetHandleSize(e->marks, Size(nm - 1) * Size(sizeof(Mark)));
    return true;
  }
  return false;
}

// A chord's arpeggio (or the bracket that holds it together) is one line left
// of it, from half a space over its top head to half a space under its
// bottom one: the file gives one to each note, which would draw one line per
// note, each as long as four steps. The length is counted in arpeggio steps.
void ArpegesAccords(Partition** score, Portee** staff, uint8_t code) {
  int32_t n = 0;
  if (!GetSignesPortee(staff, &n)) return;
  const float il = (*staff)->interligneRuban > 0.0f ? (*staff)->interligneRuban : 6.0f;
  const int32_t unite = (*staff)->aspect.tailleUnite ? (*staff)->aspect.tailleUnite : 72;
  const float pas = float(ZoomRuban(score, 68)) * float(unite) / 720.0f;
  for (int32_t debut = 0, fin; debut < n; debut = fin + 1) {
    const Signe* s = GetSignesPortee(staff, &n);
    fin = debut;
    while (fin + 1 < n && (s[fin].flags & kSigneAccordSuite)) fin++;
    // Most chords carry no such mark: their heads' heights are not needed.
    bool marque = false;
    for (int32_t i = debut; i <= fin && !marque; i++) {
      uint8_t actif = 0;
      const ParamEffet* e = s[i].kind >= 0 ? GetParamEffetIndexNote(staff, i) : nullptr;
      marque = e && IsMarkInParamEffet(e, code, &actif);
    }
    if (!marque) continue;
    int32_t haut = -1, yHaut = 0, yBas = 0;
    bool note = false;
    for (int32_t i = debut; i <= fin; i++) {
      s = GetSignesPortee(staff, &n);
      if (s[i].kind < 0) continue;
      const int32_t y = CvtIndexNoteEnPosRubanLin(staff, i);
      yBas = note ? std::max(yBas, y) : y;
      note = true;
      uint8_t actif = 0;
      const ParamEffet* e = GetParamEffetIndexNote(staff, i);
      if (!e || !IsMarkInParamEffet(e, code, &actif)) continue;
      if (haut < 0 || y < yHaut) haut = i, yHaut = y;
    }
    if (haut < 0) continue;
    for (int32_t i = debut; i <= fin; i++)
      if (i != haut)
        while (EnleveMark(staff, i, code)) {
        }
    ParamEffet* e = GetParamEffetIndexNote(staff, haut);
    if (!e || !e->marks || pas <= 0.0f) continue;
    e->mot4 = uint16_t(std::clamp(int32_t(std::ceil(float(yBas - yHaut) / pas + il / pas)), 1, 64));
    Mark* m = reinterpret_cast<Mark*>(*e->marks);
    for (int32_t k = 0; k < GetNbMarks(e->marks); k++)
      if (m[k].code == code && int8_t(m[k].param3) == 0)
        m[k].param3 = uint8_t(int8_t(std::clamp<int32_t>(DeZoomRuban(score, int32_t(il / 2.0f)), 1, 127)));
  }
}

// The upward move that takes a mark's area clear of its head (a quarter
// space between them), 0 when it is clear already. yPointe: the tip of the
// stem the chord draws for the note.
int32_t EcartTete(Portee** staff, const Signe& note, int32_t index, const Mark& mark, int32_t yHaut, int32_t yBas,
                  int32_t yPointe) {
  const float il = (*staff)->interligneRuban > 0.0f ? (*staff)->interligneRuban : 6.0f;
  const int32_t yNote = CvtIndexNoteEnPosRubanLin(staff, index);
  int32_t x = 0, y = yNote;
  CalculePosEffetPorteeStandard(false, staff, &note, index, &mark, &x, &y);
  BigRect aire{};
  CalculeAireExacteMarkRuban(staff, &mark, x, y, &aire, GetParamEffetIndexNote(staff, index));
  const int32_t marge = int32_t(il * 0.75f);
  // A mark over the head on the stem's side (an accent of the upper of two
  // voices), or one centred beyond the stem's tip (a circled string number),
  // stands a quarter of a space clear of the tip: placed from the tip, it
  // would hang on the stem.
  const bool tige = note.kind >= 0 && note.duree < 4 * 40320;  // shorter than a whole note
  const bool queueEnBas = (note.flags & kSigneQueueEnBas) != 0;
  const int32_t pointe = tige ? std::abs(yPointe - yNote) : 0;
  const int32_t air = std::max(1, int32_t(il / 4.0f));
  uint8_t place = mark.param1;
  if (IsMarkRelativeTige(mark) && queueEnBas) place ^= 64;
  const bool surTete = place == kPosMarkTige || place == kPosMarkAutreCote;
  if ((aire.top + aire.bottom) / 2 < yNote) {
    int32_t limite = yHaut - marge;
    if (tige && !queueEnBas && (surTete || (aire.top + aire.bottom) / 2 <= yNote - pointe))
      limite = std::min(limite, yNote - pointe - air);
    return std::max(0, aire.bottom - limite);
  }
  int32_t limite = yBas + marge;
  if (tige && queueEnBas && (surTete || (aire.top + aire.bottom) / 2 >= yNote + pointe))
    limite = std::max(limite, yNote + pointe + air);
  return std::min(0, aire.top - limite);
}

// The chord holding a note: its first and last records.
void BornesAccord(const Signe* s, int32_t n, int32_t i, int32_t* debut, int32_t* fin) {
  int32_t a = i, b = i;
  while (a > 0 && (s[a - 1].flags & kSigneAccordSuite)) a--;
  while (b + 1 < n && (s[b].flags & kSigneAccordSuite)) b++;
  *debut = a;
  *fin = b;
}

// The fingerings of a chord's notes stand one beyond the other in the order
// of the notes, the lowest note's nearest over the chord and the highest
// note's nearest under it: each note's own mark alone would put them all on
// one spot.
void EmpileDoigtesAccords(Partition** score, Portee** staff) {
  int32_t n = 0;
  if (!GetSignesPortee(staff, &n)) return;
  const int32_t air = std::max<int32_t>(1, int32_t((*staff)->interligneRuban / 4.0f));
  for (int32_t debut = 0, fin; debut < n; debut = fin + 1) {
    fin = debut;
    BornesAccord(GetSignesPortee(staff, &n), n, debut, &debut, &fin);
    if (fin == debut) continue;
    struct Doigte {
      int32_t note, mark, yNote;
      bool dessus;
    };
    std::vector<Doigte> doigtes;
    for (int32_t i = debut; i <= fin; i++) {
      const Signe note = GetSignesPortee(staff, &n)[i];
      const ParamEffet* e = note.kind >= 0 ? GetParamEffetIndexNote(staff, i) : nullptr;
      if (!e || !e->marks) continue;
      const Mark* m = reinterpret_cast<const Mark*>(*e->marks);
      const int32_t yNote = CvtIndexNoteEnPosRubanLin(staff, i);
      for (int32_t k = 0, nm = GetNbMarks(e->marks); k < nm; k++) {
        if (m[k].code < kMarkDoigte0 || m[k].code > kMarkDoigte5) continue;
        int32_t x = 0, y = yNote;
        CalculePosEffetPorteeStandard(false, staff, &note, i, &m[k], &x, &y);
        BigRect aire{};
        CalculeAireExacteMarkRuban(staff, &m[k], x, y, &aire, e);
        doigtes.push_back(Doigte{i, k, yNote, (aire.top + aire.bottom) / 2 < yNote});
      }
    }
    if (doigtes.size() < 2) continue;
    for (const bool dessus : {true, false}) {
      std::vector<Doigte> cote;
      for (const Doigte& d : doigtes)
        if (d.dessus == dessus) cote.push_back(d);
      // Nearest first: over the chord from its lowest note, under it from its
      // highest.
      std::stable_sort(cote.begin(), cote.end(), [&](const Doigte& a, const Doigte& b) {
        return dessus ? a.yNote > b.yNote : a.yNote < b.yNote;
      });
      int32_t bord = dessus ? INT32_MAX : INT32_MIN;
      for (const Doigte& d : cote) {
        const Signe note = GetSignesPortee(staff, &n)[d.note];
        ParamEffet* e = GetParamEffetIndexNote(staff, d.note);
        if (!e || !e->marks || d.mark >= GetNbMarks(e->marks)) continue;
        Mark& m = reinterpret_cast<Mark*>(*e->marks)[d.mark];
        int32_t x = 0, y = d.yNote;
        CalculePosEffetPorteeStandard(false, staff, &note, d.note, &m, &x, &y);
        BigRect aire{};
        CalculeAireExacteMarkRuban(staff, &m, x, y, &aire, e);
        if (aire.bottom <= aire.top) continue;
        // Strip pixels up.
        int32_t decale = 0;
        if (dessus && bord != INT32_MAX && aire.bottom > bord - air) decale = aire.bottom - (bord - air);
        if (!dessus && bord != INT32_MIN && aire.top < bord + air) decale = aire.top - (bord + air);
        bord = dessus ? std::min<int32_t>(bord, aire.top - decale) : std::max<int32_t>(bord, aire.bottom - decale);
        if (decale == 0) continue;
        const int32_t sens = m.octet4 && (note.flags & kSigneQueueEnBas) ? -1 : 1;
        const int32_t pas = std::max<int32_t>(1, DeZoomRuban(score, std::abs(decale)));
        m.param3 =
            uint8_t(int8_t(std::clamp<int32_t>(int8_t(m.param3) + sens * (decale > 0 ? 1 : -1) * pas, -127, 127)));
      }
    }
  }
}

}  // namespace

void XMLAjusteMarks(Partition** score) {
  if (!score) return;
  ReglagesCalculCoules reglages(score, nullptr);
  for (int16_t k = 0; k < (*score)->nbPortees; k++) {
    Portee** staff = GetPorteeIndex(score, k);
    int32_t n = 0;
    if (!staff || (*staff)->type == kTypePorteeTablature || !GetSignesPortee(staff, &n)) continue;
    ArpegesAccords(score, staff, kMarkArpege);
    ArpegesAccords(score, staff, kMarkNonArpege);
    GetSignesPortee(staff, &n);
    for (int32_t i = 0; i < n; i++) {
      ParamEffet* e = GetParamEffetIndexNote(staff, i);
      if (!e || !e->marks) continue;
      const int32_t nm = GetNbMarks(e->marks);
      std::vector<Mark> marks(reinterpret_cast<Mark*>(*e->marks), reinterpret_cast<Mark*>(*e->marks) + nm);
      const Signe note = GetSignesPortee(staff, &n)[i];
      // The chord's outer heads, and whether two voices share it (stems both
      // ways): then a note's marks at the head go to its stem's side, away
      // from the other voice.
      // The stem's tip: one stem holds the heads of its direction, reaching
      // past the farthest of them.
      int32_t yHaut = CvtIndexNoteEnPosRubanLin(staff, i), yBas = yHaut;
      const bool enBas = (note.flags & kSigneQueueEnBas) != 0;
      int32_t yPointe = enBas ? INT32_MIN : INT32_MAX;
      bool haut = false, bas = false;
      {
        int32_t a = i, b = i;
        BornesAccord(GetSignesPortee(staff, &n), n, i, &a, &b);
        for (int32_t j = a; j <= b; j++) {
          const Signe sj = GetSignesPortee(staff, &n)[j];
          if (sj.kind < 0) continue;
          const bool jBas = (sj.flags & kSigneQueueEnBas) != 0;
          (jBas ? bas : haut) = true;
          const int32_t y = CvtIndexNoteEnPosRubanLin(staff, j);
          yHaut = std::min(yHaut, y);
          yBas = std::max(yBas, y);
          if (jBas != enBas) continue;
          const int32_t l = GetTailleRubanTigeNote(staff, &sj, j);
          yPointe = enBas ? std::max(yPointe, y + l) : std::min(yPointe, y - l);
        }
        if (yPointe == INT32_MIN || yPointe == INT32_MAX) yPointe = CvtIndexNoteEnPosRubanLin(staff, i);
      }
      if (haut && bas)
        for (Mark& m : marks)
          if (m.octet4 && m.param1 == kRetourne && CoteTete(m.code)) m.param1 = kPosMarkTige;
      // Articulations stacked on one side move together, by what their
      // nearest one needs; any other mark on its own.
      std::vector<bool> fait(size_t(nm), false);
      // The side of the head each mark of a group stands on (-1 over, 1
      // under, 0 its own): the side of the group's nearest mark.
      std::vector<int32_t> cote(size_t(nm), 0);
      // Marks placed over or under the staff (a trill and a fermata on one
      // note) stand one beyond the other, in their order, not on each other:
      // the outer edge each side has reached, in strip pixels.
      const int32_t yNote = CvtIndexNoteEnPosRubanLin(staff, i);
      int32_t plafond = INT32_MAX, plancher = INT32_MIN;
      auto aireMark = [&](const Mark& m) {
        int32_t x = 0, y = yNote;
        CalculePosEffetPorteeStandard(false, staff, &note, i, &m, &x, &y);
        BigRect aire{};
        CalculeAireExacteMarkRuban(staff, &m, x, y, &aire, GetParamEffetIndexNote(staff, i));
        return aire;
      };
      auto empile = [&](Mark* m, bool bouge, int32_t cote = 0) {
        const BigRect aire = aireMark(*m);
        if (aire.bottom <= aire.top) return;
        const int32_t air = std::max<int32_t>(1, int32_t((*staff)->interligneRuban / 4.0f));
        const int32_t sens = m->octet4 && (note.flags & kSigneQueueEnBas) ? -1 : 1;
        int32_t decale = 0;  // strip pixels up
        if (cote < 0 || (cote == 0 && (aire.top + aire.bottom) / 2 < yNote)) {
          if (bouge && plafond != INT32_MAX && aire.bottom > plafond - air) decale = aire.bottom - (plafond - air);
          plafond = std::min<int32_t>(plafond, aire.top - decale);
        } else {
          if (bouge && plancher != INT32_MIN && aire.top < plancher + air) decale = aire.top - (plancher + air);
          plancher = std::max<int32_t>(plancher, aire.bottom - decale);
        }
        if (decale != 0)
          m->param3 = uint8_t(int8_t(
              std::clamp<int32_t>(int8_t(m->param3) + sens * (decale > 0 ? 1 : -1) *
                                                          std::max<int32_t>(1, DeZoomRuban(score, std::abs(decale))),
                                  -127, 127)));
      };
      // Tremolo strokes at the stem stay on it, across the stem.
      auto surTige = [](const Mark& m) { return m.code >= 51 && m.code <= 54 && m.param1 == kPosMarkTige; };
      for (int32_t a = 0; a < nm; a++) {
        if (fait[size_t(a)] || surTige(marks[size_t(a)])) continue;
        const bool pile =
            marks[size_t(a)].param1 < kPosMarkDessus && marks[size_t(a)].code != 95 && marks[size_t(a)].code != 96;
        std::vector<int32_t> groupe{a};
        if (pile)
          for (int32_t b = a + 1; b < nm; b++)
            if (!fait[size_t(b)] && !surTige(marks[size_t(b)]) && marks[size_t(b)].param1 == marks[size_t(a)].param1 &&
                marks[size_t(b)].octet4 == marks[size_t(a)].octet4 && marks[size_t(b)].code != 95 &&
                marks[size_t(b)].code != 96)
              groupe.push_back(b);
        int32_t proche = a;
        for (int32_t g : groupe)
          if (RangArticulation(marks[size_t(g)].code) < RangArticulation(marks[size_t(proche)].code)) proche = g;
        Mark essai = marks[size_t(proche)];
        AjustePositionEffetPourEviterLesLignes(staff, &note, i, &essai);
        // A mark at the head stands clear of it.
        if (essai.param1 < kPosMarkDessus && essai.code != kMarkArpege && essai.code != kMarkNonArpege &&
            note.kind >= 0) {
          const int32_t dessus = DeZoomRuban(score, EcartTete(staff, note, i, essai, yHaut, yBas, yPointe));
          if (dessus != 0) {
            const int32_t sens = essai.octet4 && (note.flags & kSigneQueueEnBas) ? -1 : 1;
            essai.param3 = uint8_t(int8_t(std::clamp<int32_t>(int8_t(essai.param3) + sens * dessus, -127, 127)));
          }
        }
        // The others start where the nearest stands; the stacking below
        // puts each beyond the one before it.
        const BigRect aire = aireMark(essai);
        for (int32_t g : groupe) {
          fait[size_t(g)] = true;
          Mark& m = marks[size_t(g)];
          if (g == proche) m = essai;
          else if (groupe.size() > 1) m.param3 = essai.param3;
          if (groupe.size() > 1) cote[size_t(g)] = (aire.top + aire.bottom) / 2 < yNote ? -1 : 1;
        }
      }
      // The marks at the head first, each beyond the one before it on its
      // side: the dots and lines nearest, then the accents, then the others
      // (bowings, an ornament at the head), each rank nearest first; then
      // those over or under the staff beyond them.
      struct ATete {
        int32_t rang, distance, mark;
      };
      std::vector<ATete> aTete;
      for (int32_t a = 0; a < nm; a++) {
        const Mark& m = marks[size_t(a)];
        if ((m.param1 != kPosMarkTige && m.param1 != kPosMarkAutreCote) || surTige(m) || m.code == kMarkArpege ||
            m.code == kMarkNonArpege || m.code == 95 || m.code == 96)
          continue;
        const BigRect aire = aireMark(m);
        const bool dessus = cote[size_t(a)] < 0 || (cote[size_t(a)] == 0 && (aire.top + aire.bottom) / 2 < yNote);
        aTete.push_back(ATete{RangArticulation(m.code), dessus ? yNote - aire.bottom : aire.top - yNote, a});
      }
      std::stable_sort(aTete.begin(), aTete.end(), [](const ATete& p, const ATete& q) {
        return p.rang != q.rang ? p.rang < q.rang : p.distance < q.distance;
      });
      for (const ATete& t : aTete) empile(&marks[size_t(t.mark)], true, cote[size_t(t.mark)]);
      for (int32_t a = 0; a < nm; a++)
        if (marks[size_t(a)].param1 == kPosMarkDessus || marks[size_t(a)].param1 == kPosMarkDessous)
          empile(&marks[size_t(a)], true);
      e = GetParamEffetIndexNote(staff, i);
      if (e && e->marks && GetNbMarks(e->marks) == nm)
        std::copy(marks.begin(), marks.end(), reinterpret_cast<Mark*>(*e->marks));
    }
    EmpileDoigtesAccords(score, staff);
  }
}

int XMLProcessNotationsSilence(XMLElt* notations, Portee** staff, int32_t index) {
  if (!notations || !NoteA(staff, index)) return kXMLTupletAucun;
  Chaque(notations, "fermata", [&](XMLElt* e) { ProcessFermata(e, staff, index); });
  return Tuplet(notations, staff, index);
}
