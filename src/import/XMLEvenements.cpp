#include "import/XMLEvenements.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "import/MusicXML.h"
#include "import/XMLDirections.h"
#include "import/XMLHarmonies.h"
#include "import/XMLPagination.h"
#include "import/XMLPortees.h"
#include "model/CvtTemps.h"
#include "model/Document.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/Ruptures.h"
#include "model/TabEltMesure.h"
#include "model/Tonalite.h"
#include "model/TonaliteMaths.h"
#include "sound/SINSTRUM.h"
#include "system/BudgetRequete.h"
#include "system/Strings.h"

namespace {

int32_t Borne(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

int32_t LitLong(XMLElt* e, const char* child, int32_t absent) {
  const int32_t v = XMLGetTextLong(XMLGetChild(e, child, 0));
  return v == kXMLAbsentLong ? absent : v;
}

bool Oui(const char* v) { return v && !stricmp(v, "yes"); }

// The key of a "key" element.
void LitTonalite(XMLElt* e, Tonalite* key) {
  const int32_t fifths = LitLong(e, "fifths", 0);
  const char* mode = XMLGetText(XMLGetChild(e, "mode", 0));
  const bool minor = mode && !stricmp(mode, "minor");
  SetTonaliteDefaut(key);
  key->mode = minor ? 0 : 1;
  if (fifths >= -7 && fifths <= 7) {
    const int i = fifths >= 0 ? fifths : 7 - fifths;
    key->degreTonique = int8_t(minor ? TabDegreMineurStd[i] : TabDegreMajeurStd[i]);
    key->alterationTonique = int8_t(minor ? TabAlterationMineurStd[i] : TabAlterationMajeurStd[i]);
    CalculeArmureFnFondamentaleEtMode(key);
  } else if (fifths >= -14 && fifths <= 14) {
    // Past seven signs, every degree carries one and the first ones in their
    // order are doubled: eight sharps are G sharp major, F double sharp.
    static const int8_t kDiese[7] = {3, 0, 4, 1, 5, 2, 6}, kBemol[7] = {6, 2, 5, 1, 4, 0, 3};
    const bool dieses = fifths > 0;
    for (int d = 0; d < 7; d++) key->alterations[d] = dieses ? 1 : 3;
    for (int k = 0; k < (dieses ? fifths : -fifths) - 7; k++)
      key->alterations[dieses ? kDiese[k] : kBemol[k]] = dieses ? 4 : 5;
    const int degre = (((4 * fifths + (minor ? 5 : 0)) % 7) + 7) % 7;
    key->degreTonique = int8_t(degre);
    key->alterationTonique = int8_t(key->alterations[degre]);
  } else {
    CalculeArmureFnFondamentaleEtMode(key);
  }
  // Non-traditional keys: each step names a degree, the alter after it its sign.
  static const int8_t kDegre[7] = {5, 6, 0, 1, 2, 3, 4};  // A..G
  static const uint8_t kCode[5] = {5, 3, 0, 1, 4};        // alter -2..2
  int degree = -1, nb = 0;
  for (int32_t i = 0; i < e->nbChildren; i++) {
    XMLElt* c = e->children[i];
    if (XMLNameIs(c->name, "key-step")) {
      degree = -1;
      const char* t = XMLGetText(c);
      char l = t ? char(t[0] & ~0x20) : 0;
      if (l >= 'A' && l <= 'G') {
        degree = kDegre[l - 'A'];
        key->alterations[degree] = 0;
      }
    } else if (XMLNameIs(c->name, "key-alter") && degree >= 0) {
      // A microtone keeps its direction, as a note's alter does: the nearest
      // plain sign that way (a quarter flat key sign reads as a flat).
      const float f = XMLGetTextFloat(c);
      const int32_t a = f == kXMLAbsentFloat || !(f > -3.0f && f < 3.0f) ? 99
                        : int32_t(f) == 0 && f != 0.0f                   ? (f > 0.0f ? 1 : -1)
                                                                         : int32_t(f);
      if (a >= -2 && a <= 2) key->alterations[degree] = kCode[a + 2];
      // The signs are drawn in the order written.
      bool deja = false;
      for (int k = 0; k < nb; k++) deja = deja || key->ordre[k] == degree + 1;
      if (!deja && nb < 7 && key->alterations[degree] != 0) key->ordre[nb++] = uint8_t(degree + 1);
    }
  }
  // Signs the steps did not name follow in their standard order.
  static const int8_t kOrdre[14] = {6, 2, 5, 1, 4, 0, 3, 3, 0, 4, 1, 5, 2, 6};
  for (int k = 0; nb > 0 && k < 14; k++) {
    const int d = kOrdre[k];
    const uint8_t a = key->alterations[d];
    const bool bemol = a == 3 || a == 5;
    if (a == 0 || bemol != (k < 7)) continue;
    bool deja = false;
    for (int j = 0; j < nb; j++) deja = deja || key->ordre[j] == d + 1;
    if (!deja && nb < 7) key->ordre[nb++] = uint8_t(d + 1);
  }
}

void AppliqueCle(Partition** score, const XMLEvent& ev, XMLElt* e, int16_t bar) {
  Tonalite key;
  LitTonalite(e, &key);
  // Every voice of every staff of the part has its own staff: all take it,
  // unless the key is numbered for one staff of the part (piano staves in
  // different keys).
  const char* number = XMLGetAttributeValue(e, "number");
  const int32_t staffNumber = number ? XMLLitNumeroPorteeOuVoix(number) - 1 : -1;
  for (XMLPorteeReg* r = XMLGetFirstPorteeReg(); r; r = r->suivant) {
    if (r->partie != ev.part || !r->staff) continue;
    if (staffNumber >= 0 && r->portee != uint32_t(staffNumber)) continue;
    // A key restated with the same signs (a mode named again, a file that
    // repeats its key in every measure) is not drawn again.
    bool memesSignes = false;
    if (bar > 0) {
      Tonalite enVigueur;
      CvtMesureEnTonalite(r->staff, int16_t(bar - 1), &enVigueur);
      memesSignes = !std::memcmp(enVigueur.alterations, key.alterations, sizeof key.alterations);
    }
    FixeVisibleMesure(score, r->staff, bar, memesSignes ? 0u : uint32_t(kVisibleArmure), kVisibleArmure);
    FixeTonaliteMesure(score, r->staff, bar, &key, 0);
    if (bar > 0 && !memesSignes) {
      Tonalite before, at;
      CvtMesureEnTonalite(r->staff, int16_t(bar - 1), &before);
      CvtMesureEnTonalite(r->staff, bar, &at);
      if (!CmpTonalite(&before, &at)) FixeRappelMesure(score, r->staff, bar, kVisibleArmure, kVisibleArmure);
    }
  }
}

void AppliqueClef(Partition** score, const XMLEvent& ev, XMLElt* e, int16_t bar) {
  const char* sign = XMLGetText(XMLGetChild(e, "sign", 0));
  if (!sign) return;
  const char* number = XMLGetAttributeValue(e, "number");
  int32_t staffNumber = number ? XMLLitNumeroPorteeOuVoix(number) - 1 : 0;
  if (staffNumber < 0) staffNumber = 0;
  Clef clef;
  std::memset(&clef, 0, sizeof clef);
  clef.type = kClefSol;
  const int32_t line = LitLong(e, "line", kXMLAbsentLong);
  int32_t standard = 0;
  if (!stricmp(sign, "G")) standard = 2;
  else if (!stricmp(sign, "F")) clef.type = kClefFa, standard = 4;
  else if (!stricmp(sign, "C")) clef.type = kClefUt, standard = 3;
  else if (!stricmp(sign, "percussion")) clef.type = kClefNeutre;
  // Lines and octaves move both ways (a treble clef an octave down is common).
  if (standard && line != kXMLAbsentLong) clef.decalageLigne = int8_t(Borne(line - standard, -5, 5));
  clef.decalageOctave = int8_t(Borne(LitLong(e, "clef-octave-change", 0), -3, 3));
  clef.noteDeBase = int8_t(CvtClefEnNoteDeBase(&clef));
  clef.octet1 = ev.position > 0 ? 75 : 100;  // size in percent: smaller inside a measure
  for (XMLPorteeReg* r = XMLGetFirstPorteeReg(); r; r = r->suivant) {
    if (r->partie != ev.part || r->portee != uint32_t(staffNumber) || !r->staff) continue;
    Clef c = clef;
    // The clef in force restated is not drawn again.
    bool meme = false;
    if (bar > 0) {
      Clef enVigueur;
      CvtMesureEnClef(r->staff, int16_t(bar - 1), &enVigueur);
      c.noteDeBase = int8_t(CvtClefEnNoteDeBase(&c));
      meme = enVigueur.type == c.type && enVigueur.decalageLigne == c.decalageLigne &&
             enVigueur.decalageOctave == c.decalageOctave;
      // Drums on a staff read their neutral clef everywhere.
      if ((*r->staff)->type == kTypePorteeBatterieStd && c.type == kClefNeutre) meme = true;
    }
    FixeClefMesure(score, r->staff, bar, &c, 0);
    FixeVisibleMesure(score, r->staff, bar, meme ? 0u : uint32_t(kVisibleClef), kVisibleClef);
    if (bar > 0 && !meme) {
      Clef before, at;
      CvtMesureEnClef(r->staff, int16_t(bar - 1), &before);
      CvtMesureEnClef(r->staff, bar, &at);
      if (!CmpClef(&before, &at)) FixeRappelMesure(score, r->staff, bar, kVisibleClef, kVisibleClef);
    }
  }
}

int64_t Longueur(const DivisionTemporelle& d) {
  return d.denominateur > 0 ? int64_t(kDureeRonde) * d.numerateur / d.denominateur : 0;
}

void AppliqueSignature(Partition** score, const XMLEvent& ev, XMLElt* e, int16_t bar) {
  // Music without meter shows none: the bars keep the lengths of their
  // contents, and no signature is invented for them.
  if (XMLGetChild(e, "senza-misura", 0)) {
    FixeVisibleMesure(score, nullptr, bar, 0, kVisibleSignature);
    return;
  }
  DivisionTemporelle written, d;
  GetDivisionFromXMLTime(e, &written);
  CvtMesureEnDivisionTemporelle(score, bar, &d);
  if (Longueur(written) == Longueur(d)) {
    d = written;
  } else {
    // The bar's real length, set by the skeleton, wins over the written one.
    CopieSignatureEcrite(&d, written);
  }
  FixeDivisionMesurePartition(score, bar, &d, 1, false);
  FixeVisibleMesure(score, nullptr, bar, kVisibleSignature, kVisibleSignature);
  // The part's staves (or the one the time is numbered for) show the meter
  // as it writes it, whatever meter another part gives the same bars.
  const char* number = XMLGetAttributeValue(e, "number");
  const int32_t staffNumber = number ? XMLLitNumeroPorteeOuVoix(number) - 1 : -1;
  const int32_t debut = CvtMesureEnTemps(score, bar);
  for (XMLPorteeReg* r = XMLGetFirstPorteeReg(); r; r = r->suivant) {
    if (r->partie != ev.part || !r->staff) continue;
    if (staffNumber >= 0 && r->portee != uint32_t(staffNumber)) continue;
    FixeSignaturePortee(r->staff, debut, written);
  }
  if (bar > 0) {
    DivisionTemporelle before;
    CvtMesureEnDivisionTemporelle(score, int16_t(bar - 1), &before);
    if (!MemeSignatureEcrite(before, d)) FixeRappelMesure(score, nullptr, bar, kVisibleSignature, kVisibleSignature);
  }
}

void AppliqueTransposition(Partition** score, const XMLEvent& ev, XMLElt* e) {
  const int32_t shift =
      Borne(LitLong(e, "chromatic", 0) + 12 * Borne(LitLong(e, "octave-change", 0), -10, 10), -127, 127);
  for (XMLPorteeReg* r = XMLGetFirstPorteeReg(); r; r = r->suivant) {
    if (r->partie != ev.part || r->portee != 0 || !r->staff) continue;
    // An unpitched instrument plays a drum sound: nothing to transpose.
    if (XMLIsInstrumentNonAccorde(r->instrument)) continue;
    if (Instrument* i = GetInstrument(score, (*r->staff)->instrument)) i->transposition = int16_t(shift);
  }
}

void AppliqueAttributs(Partition** score, Handle records, const XMLEvent& ev, int32_t tick) {
  XMLElt* a = ev.element;
  for (int32_t i = 0; i < a->nbChildren; i++) {
    XMLElt* c = a->children[i];
    const char* n = c->name;
    const bool key = !std::strcmp(n, "key"), clef = !std::strcmp(n, "clef"), time = !std::strcmp(n, "time");
    if (key || clef || time) {
      const int16_t bar = GetOrCreateBar(score, records, tick);
      if (bar < 0) continue;
      if (key) AppliqueCle(score, ev, c, bar);
      else if (clef) AppliqueClef(score, ev, c, bar);
      else AppliqueSignature(score, ev, c, bar);
    } else if (!std::strcmp(n, "transpose")) {
      AppliqueTransposition(score, ev, c);
    }
  }
}

void AppliquePrint(Document* doc, const XMLEvent& ev) {
  XMLElt* e = ev.element;
  const int32_t r = int32_t(ev.bar);
  if (XMLGetAttributeValue(e, "blank-page")) {
    if (r == 0) {
      const int32_t v = XMLGetAttributeLong(e, "blank-page");
      if (v != kXMLAbsentLong) doc->nbPagesReservees = int16_t(Borne(v, 0, 99));
    } else {
      XMLErr("Import of blank-page attribute not managed outside bar#1");
    }
  }
  if (Oui(XMLGetAttributeValue(e, "new-page"))) {
    const int32_t number = XMLGetAttributeLong(e, "page-number");
    XMLNewPageCommand(r, number == kXMLAbsentLong ? -1 : number);
  }
  if (Oui(XMLGetAttributeValue(e, "new-system"))) XMLNewSystemCommand(r);
  if (XMLElt* l = XMLGetChild(e, "page-layout", 0)) XMLNewPageLayout(r, l);
  if (XMLElt* l = XMLGetChild(e, "system-layout", 0)) XMLNewSystemLayout(r, l);
  for (int32_t i = 0; i < e->nbChildren; i++)
    if (XMLNameIs(e->children[i]->name, "staff-layout"))
      XMLNewStaffLayout(r, ev.part, XMLGetAttributeLong(e->children[i], "number"), e->children[i]);
  XMLSetStaffSpacing(XMLGetAttributeFloat(e, "staff-spacing"));
  if (XMLElt* l = XMLGetChild(e, "measure-layout", 0)) XMLNewMeasureLayout(r, l);
}

void AppliqueSon(Partition** score, const XMLEvent& ev, int32_t tick) {
  if (tick != 0) return;
  const float tempo = XMLGetAttributeFloat(ev.element, "tempo");
  if (tempo >= 10.0f && tempo < 32768.0f) (*score)->tempo = int16_t(tempo);
}

void AjouteVolta(Partition** score, XMLElt* ending, int32_t t) {
  const char* type = XMLGetAttributeValue(ending, "type");
  if (!type) return;
  if (!std::strcmp(type, "start")) {
    Rupture* r = GetRupture(score, AjouteRupture(score, 9, t, true));
    if (!r) return;
    r->modePassage = 3;
    std::memset(r->passagesVolta, 0, sizeof r->passagesVolta);
    // "1, 2": the ending is played on passes 1 and 2 (flag n - 1 is pass n).
    const char* s = XMLGetAttributeValue(ending, "number");
    while (s && *s) {
      long n = 0;
      if (std::sscanf(s, "%ld", &n) == 1 && n >= 1 && n <= kNbPassagesVolta) r->passagesVolta[n - 1] = 1;
      s = std::strchr(s, ',');
      if (s) s++;
    }
    // An ending of no number the file gives is a bracket alone: a number
    // code with no number to show would print a lone point.
    if (std::none_of(std::begin(r->passagesVolta), std::end(r->passagesVolta), [](uint8_t f) { return f != 0; }))
      if (char* code = std::strstr(r->texte, "$#")) std::memmove(code, code + 2, std::strlen(code + 2) + 1);
  } else if (!std::strcmp(type, "stop") || !std::strcmp(type, "discontinue")) {
    // A discontinued ending closes it all the same, without the hook down
    // at its end: its end record's text keeps a blank for the hook's place.
    Rupture* r = GetRupture(score, AjouteRupture(score, 10, t, true));
    if (r && !std::strcmp(type, "discontinue")) std::strcpy(r->texte, " ");
  }
}

// Bar styles by name. Styles no bar-line kind draws take the nearest kind
// and a shape that refines it; "none" takes the hairline kind, which stands
// for the bar line without drawing one.
constexpr uint32_t kBarreSelonPreset = UINT32_MAX;
struct StyleBarre {
  const char* nom;
  int16_t preset;
  uint32_t barre;
  uint8_t forme;
};
constexpr StyleBarre kStylesBarre[] = {
    {"light-heavy", 2, kBarreSelonPreset, kFormeBarreSimple},
    {"heavy-light", 1, kBarreSelonPreset, kFormeBarreSimple},
    {"dashed", 8, kBarreSelonPreset, kFormeBarreSimple},
    {"dotted", 8, kBarreSelonPreset, kFormeBarrePoints},
    {"light-light", 6, kBarreSelonPreset, kFormeBarreSimple},
    {"heavy", 7, kBarreSelonPreset, kFormeBarreSimple},
    {"heavy-heavy", 7, kBarreSelonPreset, kFormeBarreDoubleEpaisse},
    {"tick", 6, kBarreFine, kFormeBarreTic},
    {"short", 6, kBarreFine, kFormeBarreCourte},
    {"none", 6, kBarreGrise, kFormeBarreSimple},
};

const StyleBarre* TrouveStyleBarre(const char* s) {
  if (!s) return nullptr;
  for (const StyleBarre& style : kStylesBarre)
    if (!std::strcmp(s, style.nom)) return &style;
  return nullptr;
}

void AppliqueBarre(Partition** score, Handle records, const XMLEvent& ev, int32_t measureStart, int32_t tick) {
  XMLElt* e = ev.element;
  // A bar line without location stands at the measure's end, as the format
  // says: at the next bar's start it would make a bar after the last one.
  const char* location = XMLGetAttributeValue(e, "location");
  const bool left = location && !std::strcmp(location, "left");
  const bool right = !location || !std::strcmp(location, "right");
  int16_t bar = GetOrCreateBar(score, records, left || right ? measureStart : tick);
  if (bar < 0) return;
  if (right) {
    // The last bar of a measure that was split.
    const int32_t r = int32_t(ev.bar), n = XMLNbNumerosMesure(records);
    const int32_t own = int32_t(XMLGetChampNumeroMesure(records, r, kNumMesureIndex));
    if (r + 1 < n) {
      const int32_t next = int32_t(XMLGetChampNumeroMesure(records, r + 1, kNumMesureIndex));
      if (next > own + 1) bar = int16_t(next - 1);
    } else if ((*score)->nbMesures - 1 > bar) {
      bar = int16_t((*score)->nbMesures - 1);
    }
  }
  const int32_t t = right ? CvtMesureEnTemps(score, bar + 1) - 2 : CvtMesureEnTemps(score, bar);
  int32_t preset = -1;
  const StyleBarre* style = nullptr;
  for (int32_t i = 0; i < e->nbChildren; i++) {
    XMLElt* c = e->children[i];
    const char* n = c->name;
    if (!std::strcmp(n, "bar-style")) {
      // An unknown style repeats the one before in this bar line.
      if (const StyleBarre* lu = TrouveStyleBarre(XMLGetText(c))) {
        style = lu;
        preset = lu->preset;
      }
      if (preset < 0) continue;
      Rupture* r = GetRupture(score, AjouteRupture(score, int16_t(preset), t, true));
      if (r && style && style->preset == preset) {
        if (style->barre != kBarreSelonPreset) r->barre = style->barre;
        r->forme = style->forme;
      }
    } else if (!std::strcmp(n, "segno")) {
      AjouteRupture(score, 11, t, true);
    } else if (!std::strcmp(n, "coda")) {
      AjouteRupture(score, 12, t, true);
    } else if (!std::strcmp(n, "ending")) {
      AjouteVolta(score, c, t);
    } else if (!std::strcmp(n, "repeat")) {
      const char* direction = XMLGetAttributeValue(c, "direction");
      int32_t count = 0;
      if (!direction || !stricmp(direction, "forward")) {
        preset = 3;
      } else {
        preset = 4;
        const int32_t times = XMLGetAttributeLong(c, "times");
        count = times == kXMLAbsentLong ? 0 : Borne(times - 1, 0, 99);
      }
      Rupture* r = GetRupture(score, AjouteRupture(score, int16_t(preset), t, true));
      // "times" says how often the passage is played, not that a count is
      // printed: a hymn of five verses played five times shows a plain
      // repeat bar line. A count meant to be read is written as words.
      if (r && count > 0) {
        r->nbPassages = uint16_t(count);
        r->texte[0] = 0;
      }
    }
  }
}

}  // namespace

uint8_t XMLApplyEvents(XMLEvent* events, int32_t count, Handle records, Document* doc) {
  Partition** score = doc ? doc->partitionCourante : nullptr;
  if (!score) return 0;
  // "MusicXML: Applying events." The progress service never asks to stop
  // here; the request's clock does (a measure of many thousands of
  // directions or figures): the load then fails as out of time.
  for (int32_t i = 0; i < count; i++) {
    if (i % 256 == 255 && DelaiRequeteDepasse()) break;
    const XMLEvent& ev = events[i];
    if (!ev.element || int32_t(ev.bar) >= XMLNbNumerosMesure(records)) continue;
    const int32_t start = int32_t(XMLGetChampNumeroMesure(records, int32_t(ev.bar), kNumMesureDebut));
    const int32_t tick = start + int32_t(ev.position);
    switch (ev.kind) {
      case kXMLEventDirection:
        XMLApplyDirectionEvent(
            ev, tick, doc,
            Sature32(int64_t(start) + XMLGetChampNumeroMesure(records, int32_t(ev.bar), kNumMesureLongueur)));
        break;
      case kXMLEventAttributs: AppliqueAttributs(score, records, ev, tick); break;
      case kXMLEventHarmonie: XMLApplyHarmonyEvent(ev, tick, doc); break;
      case kXMLEventPrint: AppliquePrint(doc, ev); break;
      case kXMLEventSon: AppliqueSon(score, ev, tick); break;
      case kXMLEventBarre: AppliqueBarre(score, records, ev, start, tick); break;
      case kXMLEventBasseChiffree:
        XMLApplyFiguredBassEvent(
            ev, tick, doc,
            Sature32(int64_t(start) + XMLGetChampNumeroMesure(records, int32_t(ev.bar), kNumMesureLongueur)));
        break;
      default: break;  // groupings
    }
  }
  // Segno and coda signs, jumps and ending brackets stand once, over the
  // score's top staff; the staves below show the bar lines alone.
  if ((*score)->nbPortees > 1 && (*score)->portees) {
    (*score)->optionRuptures = 1;
    for (int16_t s = 0; s < (*score)->nbPortees; s++)
      if (Portee** staff = (*score)->portees[s]) (*staff)->afficheRuptures = s == 0 ? 1 : 0;
  }
  return 1;
}
