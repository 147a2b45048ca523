#include "import/XMLPortees.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "import/MusicXML.h"
#include "import/XMLLyrics.h"
#include "import/XMLPagination.h"
#include "layout/HauteursPortees.h"
#include "model/Document.h"
#include "model/ModeAffichage.h"
#include "model/Necks.h"
#include "model/PartGroups.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/QRVPOBJ.h"
#include "platform/Collections.h"
#include "platform/EtatFil.h"
#include "platform/Memory.h"
#include "sound/SINSTRUM.h"
#include "stafftypes/Tablature.h"
#include "system/Handles.h"
#include "system/Strings.h"
#include "text/TextEncodings.h"

namespace {

namespace {

// What this unit keeps from one call to the next, on each thread.
struct EtatUnite {
  XMLInstrumentReg* firstInstrumentReg = nullptr;
  XMLInstrumentReg* lastInstrumentReg = nullptr;
  int32_t nbInstrumentReg = 0;
  XMLPorteeReg* firstPorteeReg = nullptr;
  XMLPorteeReg* lastPorteeReg = nullptr;
  // The bar-numbering records by number (the first record of each), for the
  // records handle it was made on and up to the count it has seen.
  Handle numerosIndexes = nullptr;
  int32_t nbNumerosIndexes = 0;
  std::unordered_map<std::string, int32_t> premierNumero;
};

EtatUnite& etatUnite() { return BlocFil<EtatUnite>(); }

}  // namespace

constexpr int32_t kMaxNom = 199;

void AjouteInstrumentReg(const char* key, bool owned, uint32_t instrument, bool unpitched) {
  auto& etatU = etatUnite();
  auto* e = static_cast<XMLInstrumentReg*>(std::calloc(1, sizeof(XMLInstrumentReg)));
  if (!e) return;
  e->cle = key;
  e->cleAllouee = owned;
  e->instrument = instrument;
  e->nonAccorde = unpitched;
  if (etatU.lastInstrumentReg) etatU.lastInstrumentReg->suivant = e;
  else etatU.firstInstrumentReg = e;
  etatU.lastInstrumentReg = e;
  etatU.nbInstrumentReg++;
}

void AjoutePorteeReg(uint32_t part, uint32_t staff, uint32_t voice, uint32_t instrument, Portee** p, bool paroles) {
  auto& etatU = etatUnite();
  auto* e = static_cast<XMLPorteeReg*>(std::calloc(1, sizeof(XMLPorteeReg)));
  if (!e) return;
  *e = XMLPorteeReg{part, staff, voice, instrument, p, uint8_t(paroles), nullptr};
  if (etatU.lastPorteeReg) etatU.lastPorteeReg->suivant = e;
  else etatU.firstPorteeReg = e;
  etatU.lastPorteeReg = e;
}

XMLElt* Premier(XMLElt* e, const char* request) {
  int32_t n = 0;
  XMLElt** r = XMLGetEltsInChild(e, request, &n);
  XMLElt* first = n > 0 ? r[0] : nullptr;
  XMLDisposeElts(r);
  return first;
}

const char* Texte(XMLElt* e, const char* child) { return XMLGetText(XMLGetChild(e, child, 0)); }

// The name a part prints (its part-name-display or part-abbreviation-display,
// "Clarinet in B" and a flat sign), into `nom`; false when it has none.
bool NomAffiche(XMLElt* sp, const char* child, std::string* nom) {
  XMLElt* d = XMLGetChild(sp, child, 0);
  if (!d) return false;
  nom->clear();
  for (int32_t i = 0; i < d->nbChildren; i++) {
    const XMLElt* c = d->children[i];
    if (!c->text) continue;
    if (XMLNameIs(c->name, "display-text")) {
      nom->append(c->text);
    } else if (XMLNameIs(c->name, "accidental-text")) {
      static const struct {
        const char* nom;
        const char* signe;
      } kSignes[] = {{"sharp", "\u266F"},
                     {"flat", "\u266D"},
                     {"natural", "\u266E"},
                     {"double-sharp", "\U0001D12A"},
                     {"sharp-sharp", "\u266F\u266F"},
                     {"flat-flat", "\U0001D12B"}};
      for (const auto& k : kSignes)
        if (!std::strcmp(c->text, k.nom)) nom->append(k.signe);
    }
  }
  return true;
}

// MIDI pitch of a step letter and an octave: C 0, D 2, E 4, F 5, G 7, A 9,
// B 11, any other letter `other`; octave x 12 + 12, or 48 without octave.
int32_t HauteurMidi(const char* step, int32_t octave, int32_t other) {
  static const int8_t kPas[7] = {9, 11, 0, 2, 4, 5, 7};  // A..G
  int32_t v = other;
  if (step && step[0] >= 'A' && step[0] <= 'G') v = kPas[step[0] - 'A'];
  if (octave == kXMLAbsentLong || octave < -2 || octave > 10) return v + 48;
  return v + octave * 12 + 12;
}

int32_t Borne(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

void EcritChamp(Handle records, int32_t index, int32_t offset, const void* v, size_t size) {
  std::memcpy(*records + index * kTailleNumeroMesure + offset, v, size);
}

bool MemeNumero(Handle records, int32_t index, const char* number) {
  return !std::strncmp(*records + index * kTailleNumeroMesure + kNumMesureTexte, number, kTailleTexteNumeroMesure - 1);
}

// The key of a measure number as its record holds it (cut to the record's room).
std::string CleNumero(const char* number) {
  return std::string(number, strnlen(number, size_t(kTailleTexteNumeroMesure - 1)));
}

// Forgets the index of the bar-numbering records.
void OublieIndexNumeros() {
  auto& etatU = etatUnite();
  etatU.numerosIndexes = nullptr;
  etatU.nbNumerosIndexes = 0;
  etatU.premierNumero.clear();
}

// The first record that carries the number, -1 when none. The index follows
// the records: they only grow at their end while the parts are read, and are
// cut once to the score's time range; a cut records handle is indexed anew.
int32_t PremierRecordDuNumero(Handle records, const char* number) {
  auto& etatU = etatUnite();
  const int32_t n = XMLNbNumerosMesure(records);
  try {
    if (etatU.numerosIndexes != records || etatU.nbNumerosIndexes > n) {
      OublieIndexNumeros();
      etatU.numerosIndexes = records;
    }
    for (; etatU.nbNumerosIndexes < n; etatU.nbNumerosIndexes++) {
      const char* texte = *records + etatU.nbNumerosIndexes * kTailleNumeroMesure + kNumMesureTexte;
      etatU.premierNumero.try_emplace(CleNumero(texte), etatU.nbNumerosIndexes);
    }
    const auto it = etatU.premierNumero.find(CleNumero(number));
    return it == etatU.premierNumero.end() ? -1 : it->second;
  } catch (const std::bad_alloc&) {
    // No memory for the index: searched, as slowly as that is.
    OublieIndexNumeros();
    for (int32_t k = 0; k < n; k++)
      if (MemeNumero(records, k, number)) return k;
    return -1;
  }
}

void AjouteNumeroMesure(Handle records, const char* number, uint8_t implicit, uint32_t index, uint16_t rests) {
  const int32_t n = XMLNbNumerosMesure(records);
  if (n >= kXMLMaxMesures || !RetailleHandle(records, Size(n + 1) * kTailleNumeroMesure)) return;
  std::memset(*records + n * kTailleNumeroMesure, 0, kTailleNumeroMesure);
  char texte[kTailleTexteNumeroMesure] = {};
  strnzcpy(texte, number ? number : "", kTailleTexteNumeroMesure);
  EcritChamp(records, n, kNumMesureTexte, texte, sizeof texte);
  EcritChamp(records, n, kNumMesureImplicite, &implicit, 1);
  EcritChamp(records, n, kNumMesureIndex, &index, 4);
  EcritChamp(records, n, kNumMesureSilences, &rests, 2);
}

// Step 7 of the part walk: the part's measures against the records.
void LitMesures(Handle records, XMLElt* part, int32_t* staves) {
  int32_t nb = 0;
  XMLElt** measures = XMLGetEltsInChild(part, "@measure", &nb);
  for (int32_t m = 0; m < nb; m++) {
    XMLElt* me = measures[m];
    const char* implicitText = XMLGetAttributeValue(me, "implicit");
    const uint8_t implicit = implicitText && !stricmp(implicitText, "yes");
    const char* number = XMLGetAttributeValue(me, "number");
    int32_t rests = XMLGetTextLong(Premier(me, "attributes/measure-style/@multiple-rest"));
    if (rests == kXMLAbsentLong || rests < 0) rests = 0;
    rests = std::min<int32_t>(rests, UINT16_MAX);
    if (rests > 0) XMLSetSilenceMultiple(rests);
    const int32_t count = XMLNbNumerosMesure(records);
    bool append;
    if (number && m < count) {
      const uint8_t implicitM = uint8_t((*records)[m * kTailleNumeroMesure + kNumMesureImplicite]);
      append = !(MemeNumero(records, m, number) && implicitM == implicit) && PremierRecordDuNumero(records, number) < 0;
    } else {
      append = m == count;
    }
    if (append) AjouteNumeroMesure(records, number, implicit, uint32_t(m), uint16_t(rests));
    const int32_t s = XMLLitNumeroPorteeOuVoix(XMLGetText(Premier(me, "attributes/@staves")));
    if (s > *staves) *staves = s;
  }
  XMLDisposeElts(measures);
}

struct DetailsPortee {
  int32_t lignes = 5;
  float taille = 100.0f;
  int32_t nbCordes = 0;
  int32_t cordes[16];
  bool cachee = false;  // the file asks not to print the staff
};

// The first element of that name in the first bar's attributes that belongs
// to the staff (numbered from 0; an element without a number is the first
// staff's).
XMLElt* AttributPortee(XMLElt* part, const char* request, int32_t staff) {
  XMLElt* first = XMLGetChild(part, "measure", 0);
  if (!first) return nullptr;
  int32_t n = 0;
  XMLElt** r = XMLGetEltsInChild(first, request, &n);
  XMLElt* trouve = nullptr;
  for (int32_t i = 0; i < n && !trouve; i++) {
    const char* numero = XMLGetAttributeValue(r[i], "number");
    const int32_t s = numero ? XMLLitNumeroPorteeOuVoix(numero) - 1 : 0;
    if (s == staff) trouve = r[i];
  }
  XMLDisposeElts(r);
  return trouve;
}

// Whether a later clef of the staff is a pitched one (G, F or C).
bool ClefHauteurPlusTard(XMLElt* part, int32_t staff) {
  int32_t n = 0;
  XMLElt** r = XMLGetEltsInChild(part, "measure/attributes/@clef", &n);
  bool trouve = false;
  for (int32_t i = 0; i < n && !trouve; i++) {
    const char* numero = XMLGetAttributeValue(r[i], "number");
    if ((numero ? XMLLitNumeroPorteeOuVoix(numero) - 1 : 0) != staff) continue;
    const char* sign = XMLGetText(XMLGetChild(r[i], "sign", 0));
    trouve = sign && (!stricmp(sign, "G") || !stricmp(sign, "F") || !stricmp(sign, "C"));
  }
  XMLDisposeElts(r);
  return trouve;
}

// The staff's type from its first clef: a TAB clef makes a tablature, a
// percussion clef drums on the staff, unless pitched clefs follow: then
// the staff stays a standard one whose percussion clefs are neutral ones,
// each bar reading the clef in force.
uint32_t TypePortee(XMLElt* part, int32_t staff) {
  const char* sign = XMLGetText(XMLGetChild(AttributPortee(part, "attributes/@clef", staff), "sign", 0));
  if (sign && !stricmp(sign, "TAB")) return kTypePorteeTablature;
  if (sign && !stricmp(sign, "percussion") && !ClefHauteurPlusTard(part, staff)) return kTypePorteeBatterieStd;
  return kTypePorteeStandard;
}

void LitDetails(Document* doc, XMLElt* part, int32_t staff, bool tablature, DetailsPortee* d) {
  for (int32_t& c : d->cordes) c = -1;
  XMLElt* details = AttributPortee(part, "attributes/@staff-details", staff);
  if (!details) return;
  const char* print = XMLGetAttributeValue(details, "print-object");
  if (print && !std::strcmp(print, "no")) {
    doc->porteesCachees = 1;
    d->cachee = true;
  }
  const int32_t lines = XMLGetTextLong(XMLGetChild(details, "staff-lines", 0));
  // A staff without lines is drawn with one; more than 11 would leave the
  // line positions the staff can show.
  if (lines != kXMLAbsentLong) d->lignes = Borne(lines, 1, 11);
  const float size = XMLGetTextFloat(XMLGetChild(details, "staff-size", 0));
  if (size > 0 && size < 1000.0f) d->taille = size;
  if (!tablature) return;
  for (int32_t i = 0; i < details->nbChildren; i++) {
    XMLElt* t = details->children[i];
    if (!XMLNameIs(t->name, "staff-tuning")) continue;
    const int32_t line = XMLGetAttributeLong(t, "line");
    if (line < 1 || line > 16) continue;
    int32_t alter = XMLGetTextLong(XMLGetChild(t, "tuning-alter", 0));
    if (alter == kXMLAbsentLong || alter < -2 || alter > 2) alter = 0;
    const char* step = Texte(t, "tuning-step");
    const int32_t octave = XMLGetTextLong(XMLGetChild(t, "tuning-octave", 0));
    d->cordes[line - 1] = Borne(HauteurMidi(step, octave, 0) + alter, 0, 127);
    d->nbCordes = std::max(d->nbCordes, line);
  }
}

// The largest voice of each staff of the part: notes without a staff child
// count for the first staff.
// Per staff number minus 1, one bit per voice number minus 1 whose notes
// carry lyrics.
using ParolesVoix = uint32_t[kXMLMaxPorteesOuVoix];

void LitVoix(XMLElt* part, int32_t* staves, int32_t voices[kXMLMaxPorteesOuVoix], ParolesVoix paroles) {
  for (int32_t s = 0; s < kXMLMaxPorteesOuVoix; s++) {
    voices[s] = 1;
    paroles[s] = 0;
  }
  int32_t nb = 0;
  XMLElt** notes = XMLGetEltsInChild(part, "measure/@note", &nb);
  for (int32_t i = 0; i < nb; i++) {
    XMLElt* staffElt = XMLGetChild(notes[i], "staff", 0);
    int32_t s = 1;
    if (staffElt) {
      s = XMLLitNumeroPorteeOuVoix(XMLGetText(staffElt));
      if (s == 0) continue;
      if (s > *staves) *staves = s;
    }
    const int32_t v = XMLLitNumeroPorteeOuVoix(Texte(notes[i], "voice"));
    if (v > voices[s - 1]) voices[s - 1] = v;
    if (XMLGetChild(notes[i], "lyric", 0)) paroles[s - 1] |= 1u << (v > 0 ? v - 1 : 0);
  }
  XMLDisposeElts(notes);
}

void AjouteItem(Portee** staff, FourCharCode id, uint32_t value) {
  if (!(*staff)->collection) (*staff)->collection = NewCollection();
  AddCollectionItem((*staff)->collection, FourCC("XML "), int32_t(id), sizeof value, &value);
}

void AfficheLignes(Portee** staff, int32_t lines) {
  const int16_t first = lines == 1 ? 2 : 0, last = lines == 1 ? 2 : int16_t(lines - 1);
  for (int16_t n = kPremiereLignePortee; n <= kDerniereLignePortee; n++)
    SetAfficheLignePortee(staff, n, uint8_t(n >= first && n <= last));
  (*staff)->premiereLigneVisible = first;
  (*staff)->derniereLigneVisible = last;
}

}  // namespace

int32_t XMLNbNumerosMesure(Handle records) {
  return records ? int32_t(GetHandleSize(records) / kTailleNumeroMesure) : 0;
}

uint32_t XMLGetChampNumeroMesure(Handle records, int32_t index, int32_t offset) {
  uint32_t v = 0;
  if (index >= 0 && index < XMLNbNumerosMesure(records))
    std::memcpy(&v, *records + index * kTailleNumeroMesure + offset, 4);
  return v;
}

void XMLSetChampNumeroMesure(Handle records, int32_t index, int32_t offset, uint32_t value) {
  if (index >= 0 && index < XMLNbNumerosMesure(records)) EcritChamp(records, index, offset, &value, 4);
}

uint16_t XMLGetChampCourtNumeroMesure(Handle records, int32_t index, int32_t offset) {
  uint16_t v = 0;
  if (index >= 0 && index < XMLNbNumerosMesure(records))
    std::memcpy(&v, *records + index * kTailleNumeroMesure + offset, 2);
  return v;
}

void XMLSetChampCourtNumeroMesure(Handle records, int32_t index, int32_t offset, uint16_t value) {
  if (index >= 0 && index < XMLNbNumerosMesure(records)) EcritChamp(records, index, offset, &value, 2);
}

int32_t XMLLitNumeroPorteeOuVoix(const char* text) {
  if (!text) return 0;
  while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n') text++;
  if (*text == '+') text++;
  int32_t v = 0;
  bool digits = false;
  for (; *text >= '0' && *text <= '9'; text++) {
    digits = true;
    v = v * 10 + (*text - '0');
    if (v > kXMLMaxPorteesOuVoix) return 0;
  }
  return digits && v >= 1 ? v : 0;
}

int16_t XMLCreeInstrument(Document* doc, XMLElt* e, int16_t transposition, int16_t partIndex) {
  Partition** score = doc ? doc->partitionCourante : nullptr;
  if (!score || etatUnite().nbInstrumentReg >= kXMLMaxInstruments) return -1;
  const int16_t index = AjouteInstrument(score);
  Instrument* r = GetInstrument(score, index);
  if (!r) return -1;
  r->organCode = kOrganeObsn;
  r->transposition = transposition;
  const char* name = e ? Texte(e, "instrument-name") : nullptr;
  if (name) {
    char nom[80 * 3];
    strnzcpy(nom, name, 80);
    UTFToMacRoman(nom);
    strnzcpy(r->name, nom, sizeof r->name);
  }
  const char* id = e ? XMLGetAttributeValue(e, "id") : nullptr;
  if (!id) {
    std::snprintf(r->name, sizeof r->name, "def %d", partIndex);
    char* key = static_cast<char*>(std::malloc(24));
    if (key) {
      std::snprintf(key, 24, "default %d", partIndex);
      AjouteInstrumentReg(key, true, uint32_t(index), false);
    }
    return index;
  }
  bool unpitched = false;
  XMLElt* midi = nullptr;
  for (int32_t i = 0; e->parent && i < e->parent->nbChildren && !midi; i++) {
    XMLElt* c = e->parent->children[i];
    const char* cid = XMLGetAttributeValue(c, "id");
    if (XMLNameIs(c->name, "midi-instrument") && cid && !std::strcmp(cid, id)) midi = c;
  }
  if (midi) {
    int32_t soundId = 0;
    for (int32_t i = 0; i < midi->nbChildren; i++) {
      XMLElt* c = midi->children[i];
      const char* n = c->name;
      const int32_t v = XMLGetTextLong(c);
      const float f = XMLGetTextFloat(c);
      const bool lu = v != kXMLAbsentLong, luF = f < 1e20f && f > -1e20f;
      if (!std::strcmp(n, "midi-channel") && lu) {
        r->channel = uint16_t(Borne(v, 1, 16) - 1);
      } else if (!std::strcmp(n, "midi-bank") && lu) {
        if (v >= 1) r->bank = uint16_t(std::min(v - 1, 16383));
      } else if (!std::strcmp(n, "midi-program") && lu) {
        // The program stands in the high seven bits of the record's field.
        r->program = uint16_t(Borne(v - 1, 0, 127) << 7);
      } else if (!std::strcmp(n, "iddigit") && lu) {
        soundId = v;
      } else if (!std::strcmp(n, "midi-volume") && lu) {
        r->volume = uint16_t(Borne(v, 0, 127));
        r->volumeOn = 1;
      } else if (!std::strcmp(n, "volume") && luF) {
        r->volume = uint16_t(Borne(int32_t(std::max(-1e6f, std::min(1e6f, f)) * 1.27f), 0, 127));
        r->volumeOn = 1;
      } else if ((!std::strcmp(n, "midi-panning") || !std::strcmp(n, "pan")) && luF) {
        r->pan = uint16_t(Borne(int32_t((std::max(-1e6f, std::min(1e6f, f)) + 90.0f) * 0.7f), 0, 127));
        r->panOn = 1;
      } else if (!std::strcmp(n, "midi-unpitched") && lu) {
        // The drum note has its own field: the transposition stays 0, so
        // that no later transpose turns it into a shift of pitch.
        r->note = int16_t(Borne(v - 1, 0, 127));
        r->drumNote = uint16_t(r->note);
        r->transposition = 0;
        unpitched = true;
      }
    }
    if (int16_t(soundId) != 0) r->soundId = uint32_t(int32_t(int16_t(soundId)));
    else if (r->channel == 9) r->soundId = uint32_t(int32_t(RsrcDgitBatterie(int16_t(r->program >> 7), r->note)));
    else r->soundId = uint32_t(int32_t(RsrcDgitInstrument(int16_t(r->bank), r->program)));
  }
  AjouteInstrumentReg(id, false, uint32_t(index), unpitched);
  return index;
}

uint32_t XMLGetInstrumentIdFromStr(const char* id) {
  if (!id) return 0;
  for (XMLInstrumentReg* e = etatUnite().firstInstrumentReg; e; e = e->suivant)
    if (e->cle && !std::strcmp(e->cle, id)) return e->instrument;
  return 0;
}

bool XMLIsInstrumentNonAccorde(uint32_t instrument) {
  for (XMLInstrumentReg* e = etatUnite().firstInstrumentReg; e; e = e->suivant)
    if (e->instrument == instrument) return e->nonAccorde;
  return false;
}

void XMLDisposeInstrumentReg() {
  auto& etatU = etatUnite();
  while (etatU.firstInstrumentReg) {
    XMLInstrumentReg* next = etatU.firstInstrumentReg->suivant;
    if (etatU.firstInstrumentReg->cleAllouee) std::free(const_cast<char*>(etatU.firstInstrumentReg->cle));
    std::free(etatU.firstInstrumentReg);
    etatU.firstInstrumentReg = next;
  }
  etatU.lastInstrumentReg = nullptr;
  etatU.nbInstrumentReg = 0;
}

void XMLDisposePorteeReg() {
  OublieIndexNumeros();
  auto& etatU = etatUnite();
  while (etatU.firstPorteeReg) {
    XMLPorteeReg* next = etatU.firstPorteeReg->suivant;
    std::free(etatU.firstPorteeReg);
    etatU.firstPorteeReg = next;
  }
  etatU.lastPorteeReg = nullptr;
}

XMLPorteeReg* XMLGetFirstPorteeReg() { return etatUnite().firstPorteeReg; }

Portee** XMLGetPorteeFromId(uint32_t part, uint32_t staff, uint32_t voice, int32_t instrument) {
  for (XMLPorteeReg* e = etatUnite().firstPorteeReg; e; e = e->suivant)
    if (e->partie == part && e->portee == staff && e->voix == voice &&
        (instrument < 0 || e->instrument == uint32_t(instrument)))
      return e->staff;
  return nullptr;
}

bool XMLPorteeAvecParoles(Portee** staff) {
  for (XMLPorteeReg* e = etatUnite().firstPorteeReg; e; e = e->suivant)
    if (e->staff == staff && e->paroles) return true;
  return false;
}

uint32_t XMLGetNbStavesInPart(uint32_t part) {
  uint32_t n = 1;
  for (XMLPorteeReg* e = etatUnite().firstPorteeReg; e; e = e->suivant)
    if (e->partie == part) n = std::max(n, e->portee + 1);
  return n;
}

int32_t XMLGetBarNumberingIndexFromIndexAndName(Handle records, int32_t index, const char* number) {
  if (!records || !number) return -1;
  const int32_t n = XMLNbNumerosMesure(records);
  if (index >= 0 && index < n && MemeNumero(records, index, number)) return index;
  return PremierRecordDuNumero(records, number);
}

int32_t XMLGetPlacement(const XMLElt* elt) {
  const char* p = XMLGetAttributeValue(elt, "placement");
  if (!p) return -1;
  if (!std::strcmp(p, "below")) return 0;
  if (!std::strcmp(p, "above")) return 1;
  return -1;
}

XMLIndexParties::XMLIndexParties(XMLElt** parts, int32_t nbParts) : parts_(parts), nbParts_(parts ? nbParts : 0) {
  try {
    parId_.reserve(size_t(std::max(nbParts_, 0)));
    for (int32_t k = 0; k < nbParts_; k++)
      if (const char* pid = XMLGetAttributeValue(parts_[k], "id")) parId_.try_emplace(pid, parts_[k]);
    indexe_ = true;
  } catch (const std::bad_alloc&) {
    parId_.clear();
  }
}

XMLElt* XMLIndexParties::Partie(XMLElt* scorePart, int32_t rang) const {
  if (const char* id = XMLGetAttributeValue(scorePart, "id")) {
    if (indexe_) {
      const auto it = parId_.find(id);
      if (it != parId_.end()) return it->second;
    } else {
      for (int32_t k = 0; k < nbParts_; k++) {
        const char* pid = XMLGetAttributeValue(parts_[k], "id");
        if (pid && !std::strcmp(pid, id)) return parts_[k];
      }
    }
  }
  if (rang >= 0 && rang < nbParts_ && !XMLGetAttributeValue(parts_[rang], "id")) return parts_[rang];
  return nullptr;
}

std::vector<XMLElt*> XMLIndexParties::NonListees(const XMLElt* partList) const {
  std::vector<XMLElt*> restes;
  if (!partList) return restes;
  // A set of the listed ids: a file of many parts stays a linear walk.
  std::unordered_set<std::string_view> ids;
  int32_t rangs = 0;
  for (int32_t i = 0; i < partList->nbChildren; i++) {
    const XMLElt* sp = partList->children[i];
    if (!XMLNameIs(sp->name, "score-part")) continue;
    rangs++;
    if (const char* id = XMLGetAttributeValue(sp, "id")) ids.insert(id);
  }
  for (int32_t k = 0; k < nbParts_; k++) {
    const char* pid = XMLGetAttributeValue(parts_[k], "id");
    const bool listee = pid ? ids.count(pid) > 0 : k < rangs;
    if (!listee) restes.push_back(parts_[k]);
  }
  return restes;
}

namespace {

// What a part's score-part entry says of its staves: its instruments, the
// names it prints and its range.
struct EnTetePartieXML {
  std::vector<int16_t> instruments;
  const char* nom = "";
  const char* abrege = " ";
  std::string nomAffiche, abregeAffiche;  // the storage of nom and abrege when the file gives a display
  TextStyle styleNom, styleAbrege;
  int32_t ambBas = -1, ambHaut = -1;
  bool ambitus = false;

  EnTetePartieXML() = default;
  EnTetePartieXML(const EnTetePartieXML&) = delete;
  EnTetePartieXML& operator=(const EnTetePartieXML&) = delete;
};

// The score-part entry `sp` (the i-th of the part list) of `part`; null for
// a part the list forgot: its default instrument and no name.
void LitEnTetePartie(Document* doc, XMLElt* sp, XMLElt* part, int32_t i, EnTetePartieXML* e) {
  if (!sp) {
    e->instruments.push_back(XMLCreeInstrument(doc, nullptr, 0, int16_t(i)));
    e->styleNom = e->styleAbrege = XMLStyleNomPortee(nullptr);
    return;
  }
  int32_t transposition = XMLGetTextLong(Premier(part, "measure/attributes/transpose/@chromatic"));
  if (transposition == kXMLAbsentLong || transposition < -127 || transposition > 127) transposition = 0;

  int32_t nbInstr = 0;
  XMLElt** scoreInstruments = XMLGetEltsInChild(sp, "@score-instrument", &nbInstr);
  for (int32_t k = 0; k < nbInstr; k++)
    e->instruments.push_back(XMLCreeInstrument(doc, scoreInstruments[k], int16_t(transposition), 0));
  XMLDisposeElts(scoreInstruments);
  if (e->instruments.empty()) e->instruments.push_back(XMLCreeInstrument(doc, nullptr, 0, int16_t(i)));

  // A name the file does not print is not drawn beside the staff.
  auto imprime = [&](const char* child) {
    const char* v = XMLGetAttributeValue(XMLGetChild(sp, child, 0), "print-object");
    return !v || std::strcmp(v, "no") != 0;
  };
  e->nom = imprime("part-name") ? Texte(sp, "part-name") : "";
  if (!e->nom) e->nom = "";
  e->abrege = imprime("part-abbreviation") ? Texte(sp, "part-abbreviation") : " ";
  if (!e->abrege) e->abrege = " ";
  // The name the part shows, when the file gives one to display.
  if (NomAffiche(sp, "part-name-display", &e->nomAffiche))
    e->nom = imprime("part-name-display") ? e->nomAffiche.c_str() : "";
  if (NomAffiche(sp, "part-abbreviation-display", &e->abregeAffiche))
    e->abrege = imprime("part-abbreviation-display") && !e->abregeAffiche.empty() ? e->abregeAffiche.c_str() : " ";
  e->styleNom = XMLStyleNomPortee(XMLGetChild(sp, "part-name", 0));
  e->styleAbrege = XMLStyleNomPortee(XMLGetChild(sp, "part-abbreviation", 0));

  if (XMLElt* amb = XMLGetChild(sp, "ambitus", 0)) {
    if (XMLElt* lo = XMLGetChild(amb, "lowpitch", 0))
      e->ambBas = Borne(HauteurMidi(Texte(lo, "step"), XMLGetTextLong(XMLGetChild(lo, "octave", 0)), 9), 0, 127);
    if (XMLElt* hi = XMLGetChild(amb, "highpitch", 0))
      e->ambHaut = Borne(HauteurMidi(Texte(hi, "step"), XMLGetTextLong(XMLGetChild(hi, "octave", 0)), 9), 0, 127);
  }
  e->ambitus = e->ambBas != -1 && e->ambHaut != -1;
}

// A TAB staff as the file tunes it.
void PrepareTablature(Portee** staff, const DetailsPortee& details) {
  Tablature** tab = (*staff)->tablature ? reinterpret_cast<Tablature**>((*staff)->tablature) : nullptr;
  if (!tab) return;
  (*tab)->flagsAffichage = 0;
  (*tab)->afficheTAB = 1;
  SetDefaultStyleTablature(staff);
  if (details.nbCordes > 0) {
    // Line 1 is the highest string: the last entry of the record.
    Tablature* t = *tab;
    t->kind = uint32_t(kNeckPersonnalise);
    t->nbCordes = uint16_t(details.nbCordes);
    for (int32_t c = 0; c < details.nbCordes; c++) {
      const int32_t pitch = details.cordes[details.nbCordes - 1 - c];
      t->cordes[c] = CordeTablature{{uint16_t(pitch < 0 ? 0xFFFF : pitch), 21, 0}};
    }
    CheckHauteurPortee(staff);
  }
  // Without notation on it the staff's strings, chord line and
  // lyrics move up under its top.
  SetDefaultLignesInternesPortees(staff);
  XMLLigneBasSurDerniereCorde(staff);
}

// The staves of one part while they are made: one per staff, voice and
// instrument.
struct PorteesPartieXML {
  Partition** score;
  const EnTetePartieXML& entete;
  uint32_t p;                         // the part's rank among those made
  char remembered[kMaxNom + 1] = {};  // the name the part's later staves number
  bool nomLong = false;
  int16_t firstStaff = -1;
};

// The staff of voice v and instrument k on staff s of the part; null past
// the score's staff budget.
Portee** CreePorteeVoix(PorteesPartieXML* c, uint32_t type, const DetailsPortee& details, int32_t s, int32_t v,
                        size_t k, bool paroles) {
  Partition** score = c->score;
  const EnTetePartieXML& e = c->entete;
  if ((*score)->nbPortees >= kXMLMaxPortees) return nullptr;
  Portee** staff = CreePorteeVide(score, type, 1, 0);
  if (!staff) return nullptr;
  PrepareTablature(staff, details);
  (*staff)->aspect.tailleUnite = 72;
  AjouteItem(staff, FourCC("part"), c->p);
  AjouteItem(staff, FourCC("staf"), uint32_t(s));
  AjouteItem(staff, FourCC("voic"), uint32_t(v));
  const char* source = s == 0 ? e.nom : "";
  if (source[0]) strnzcpy(c->remembered, source, sizeof c->remembered);
  char name[kMaxNom + 24];
  if (v > 0 && !c->nomLong) std::snprintf(name, sizeof name, "%s-%d", c->remembered, v + 1);
  else strnzcpy(name, c->remembered, sizeof name);
  SetNomPortee(staff, name);
  char abbr[kMaxNom + 24];
  if (v > 0 && e.abrege[0]) std::snprintf(abbr, sizeof abbr, "%.*s-%d", kMaxNom, e.abrege, v + 1);
  else strnzcpy(abbr, e.abrege, kMaxNom + 1);
  SetNomAbregePortee(staff, abbr);
  (*staff)->aspect.styleNom = e.styleNom;
  (*staff)->aspect.styleNomAbrege = e.styleAbrege;
  const int16_t instrument = e.instruments[k];
  AjoutePorteeReg(c->p, uint32_t(s), uint32_t(v), uint32_t(instrument < 0 ? 0 : instrument), staff, paroles);
  // A TAB staff's strings stand a space and a half apart.
  const float ecart = type == kTypePorteeTablature ? 0.15f : 0.1f;
  const float height = details.lignes == 1 ? details.taille * 0.4f : float(details.lignes - 1) * details.taille * ecart;
  // The line count hides lines (or makes strings), it does not
  // change the staff's size: its music keeps the size of five lines.
  XMLSetStaffHeight(c->p, uint32_t(s + 1), height, details.taille * 0.4f);
  (*staff)->instrument = instrument < 0 ? kInstrumentAucun : instrument;
  if (const Instrument* r = GetInstrument(score, instrument)) {
    (*staff)->pan = r->pan;
    (*staff)->volume = r->volume;
  }
  AfficheLignes(staff, details.lignes);
  if (c->firstStaff < 0) c->firstStaff = (*staff)->index;
  return staff;
}

// The staves of staff s of the part: each voice on its own staff per
// instrument, merged back into one when drawn.
void CreePorteesDUnePortee(PorteesPartieXML* c, Document* doc, XMLElt* part, int32_t s, int32_t nbVoix,
                           uint32_t paroles) {
  Partition** score = c->score;
  const EnTetePartieXML& e = c->entete;
  // Each staff of the part has its own clef and details: a notation
  // staff over a TAB staff is one part.
  const uint32_t type = TypePortee(part, s);
  DetailsPortee details;
  LitDetails(doc, part, s, type == kTypePorteeTablature, &details);
  if (s == 0) c->remembered[0] = 0;
  std::vector<Portee**> created;
  for (int32_t v = 0; v < nbVoix; v++) {
    for (size_t k = 0; k < e.instruments.size(); k++) {
      Portee** staff = CreePorteeVoix(c, type, details, s, v, k, (paroles >> v) & 1u);
      if (!staff) break;
      // A staff the file does not print (a playback or click staff) stays
      // out of the pages; its music is still read.
      if (details.cachee) (*staff)->cacheeModePage = 1;
      created.push_back(staff);
    }
    if (!created.empty()) {
      Portee** last = created.back();
      (*last)->ambitus = e.ambitus;
      if (e.ambitus) {
        (*score)->ambitus = 1;
        (*last)->ambitusBas = uint8_t(e.ambBas);
        (*last)->ambitusHaut = uint8_t(e.ambHaut);
      }
    }
  }
  if (created.size() > 1)
    for (size_t k = 0; k < created.size(); k++) {
      (*created[k])->modeFusion = kFusionMaitre;
      (*created[k])->fusionneAvecSuivante = k + 1 < created.size();
      // Merged staves are drawn as one: the first one's name stands for
      // them all, the others' would print over it.
      (*created[k])->aspect.nomsCaches = k > 0;
    }
}

// A part of several staves is braced, the brace carrying its name.
void AccoladePartie(Partition** score, const EnTetePartieXML& e, int16_t firstStaff) {
  const int16_t lastStaff = int16_t((*score)->nbPortees - 1);
  Portee** first = (*score)->portees[firstStaff];
  char name[256], abbr[256];
  strnzcpy(name, (*first)->aspect.nom, sizeof name);
  strnzcpy(abbr, (*first)->aspect.nomAbrege, sizeof abbr);
  const int16_t g = NewPartGroup(score, 0, 1, firstStaff, lastStaff,
                                 CalculeDeltaXDefaultPartGroup(score, nullptr, firstStaff, lastStaff), name, abbr);
  if (g < 0) return;
  PartGroup* groups = reinterpret_cast<PartGroup*>(*(*score)->partGroups);
  groups[g].styleNom = e.styleNom;
  groups[g].styleAbrege = e.styleAbrege;
  for (int j = 0; j < 2; j++) {
    groups[g].valeursNom[j] = (*first)->aspect.valeursNom[j];
    groups[g].valeursAbrege[j] = (*first)->aspect.valeursNomAbrege[j];
  }
  // The brace carries the part's name once; its staves (and the voices
  // merged onto them) would otherwise each print it again.
  for (int16_t k = firstStaff; k <= lastStaff; k++) (*(*score)->portees[k])->aspect.nomsCaches = 1;
}

// Bar numbers over the top staff at each system's start, the first bar
// unnumbered, as scores are printed; the first part's first bar's print may
// ask for them at every bar or for none.
void NumeroteMesures(Partition** score, XMLElt* premierePartie) {
  const char* numerotation = nullptr;
  if (XMLElt* mesure = XMLGetChild(premierePartie, "measure", 0))
    for (int32_t k = 0; k < mesure->nbChildren && !numerotation; k++)
      if (XMLNameIs(mesure->children[k]->name, "print")) numerotation = Texte(mesure->children[k], "measure-numbering");
  // Over the top staff the pages show: a hidden first staff would take the
  // numbers off the page with it.
  Portee** haut = (*score)->portees[0];
  for (int16_t i = 0; i < (*score)->nbPortees; i++)
    if (Portee** p = (*score)->portees[i]; p && !(*p)->cacheeModePage) {
      haut = p;
      break;
    }
  if (!haut || (numerotation && !std::strcmp(numerotation, "none"))) return;
  Portee& t = **haut;
  t.flagNumeroMesure = 1;
  t.reglageNumeroMesure = 1;
  t.premiereMesureNumerotee = 2;
  t.intervalleNumeroMesure = 1;
  t.switchesNumeroMesure[2] = numerotation && !std::strcmp(numerotation, "measure") ? 0 : 1;
  t.ligneNumeroMesure = -1;
  // Smaller than the staff names, in their face.
  TextStyle style = XMLStyleNomPortee(nullptr);
  style.size = int16_t(std::max<long>(1, std::lround(float(style.size) * 0.8f)));
  (*haut)->styleNumeroMesure = style;
}

}  // namespace

Handle XMLCreePortees(XMLRootElt* tree, Document* doc) {
  OublieIndexNumeros();
  Handle records = NewHandle(0);
  if (!records) return nullptr;
  Partition** score = doc ? doc->partitionCourante : nullptr;
  if (!score) return records;
  DisposeToutesPortees(score);
  int32_t n = 0;
  XMLElt** lists = XMLGetElts(tree, "@part-list", &n);
  XMLElt* partList = n > 0 ? lists[0] : nullptr;
  XMLDisposeElts(lists);
  if (!partList) return records;
  // "MusicXML: Extracting parts."
  int32_t nbParts = 0;
  XMLElt** parts = XMLGetElts(tree, "@part", &nbParts);
  const XMLIndexParties index(parts, nbParts);
  uint32_t p = 0;
  int32_t rang = 0;
  // The listed parts, then those the list forgot (without an entry).
  struct ALire {
    XMLElt* sp;
    XMLElt* part;
    int32_t i;  // the entry's place in the list
  };
  std::vector<ALire> aLire;
  for (int32_t i = 0; i < partList->nbChildren; i++) {
    XMLElt* sp = partList->children[i];
    if (!XMLNameIs(sp->name, "score-part")) continue;
    if (XMLElt* part = index.Partie(sp, rang++)) aLire.push_back({sp, part, i});
  }
  for (XMLElt* part : index.NonListees(partList))
    aLire.push_back({nullptr, part, partList->nbChildren + int32_t(aLire.size())});
  for (const ALire& l : aLire) {
    XMLElt* sp = l.sp;
    XMLElt* part = l.part;
    const int32_t i = l.i;
    EnTetePartieXML entete;
    LitEnTetePartie(doc, sp, part, i, &entete);

    int32_t staves = 1;
    LitMesures(records, part, &staves);
    int32_t voices[kXMLMaxPorteesOuVoix];
    ParolesVoix paroles;
    LitVoix(part, &staves, voices, paroles);

    PorteesPartieXML c{score, entete, p};
    c.nomLong = std::strlen(entete.nom) > kMaxNom;
    for (int32_t s = 0; s < staves; s++) CreePorteesDUnePortee(&c, doc, part, s, voices[s], paroles[s]);
    if (staves >= 2 && c.firstStaff >= 0) AccoladePartie(score, entete, c.firstStaff);
    p++;
  }
  // A file that hides every staff would preview an empty page: it shows them.
  bool montree = false;
  for (int16_t i = 0; i < (*score)->nbPortees; i++)
    if (Portee** p = (*score)->portees[i]; p && !(*p)->cacheeModePage) montree = true;
  if (!montree)
    for (int16_t i = 0; i < (*score)->nbPortees; i++)
      if (Portee** p = (*score)->portees[i]) (*p)->cacheeModePage = 0;
  if ((*score)->nbPortees > 0 && nbParts > 0) NumeroteMesures(score, parts[0]);
  XMLDisposeElts(parts);
  return records;
}

namespace {
bool SeulesCordes(Portee** staff) {
  Tablature** t = staff ? GetTablature(staff) : nullptr;
  return t && (*staff)->type == kTypePorteeTablature && !((*t)->flagsAffichage & kTablatureAfficheNotation);
}
}  // namespace

float XMLHauteurLignesPortee(Portee** staff) {
  constexpr float kCinqLignes = 32.0f;
  if (!SeulesCordes(staff)) return kCinqLignes;
  const float il = (*staff)->interligne > 0.0f ? (*staff)->interligne : InterlignePortee(staff);
  const float cordes = float(GetHauteurTablaturePortee(staff));
  if (!(il > 0.0f) || !(cordes > 0.0f)) return kCinqLignes;
  return std::clamp(cordes * 8.0f / il, kCinqLignes, 200.0f);
}

void XMLLigneBasSurDerniereCorde(Portee** staff) {
  if (!SeulesCordes(staff)) return;
  Tablature** t = GetTablature(staff);
  SetLigneBasePortee(staff, Sature16(int32_t((*t)->ligneBaseZoom) + GetHauteurTablaturePortee(staff)));
  CheckHauteurPortee(staff);
}
