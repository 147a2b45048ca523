#include "import/XMLDirections.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "import/MusicXML.h"
#include "import/XMLLyrics.h"
#include "import/XMLPagination.h"
#include "import/XMLPileNotes.h"
#include "import/XMLPortees.h"
#include "layout/HauteursPortees.h"
#include "layout/ServicesMiseEnPage.h"
#include "layout/Zoom.h"
#include "model/Alterations.h"
#include "model/Cibles.h"
#include "model/CourbeTempo.h"
#include "model/CvtTemps.h"
#include "model/Document.h"
#include "model/DonneesAccords.h"
#include "model/ParamEffet.h"
#include "model/PartGroups.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/QRVPOBJ.h"
#include "model/QrvDynamics.h"
#include "model/QrvText.h"
#include "model/Ruban.h"
#include "model/Ruptures.h"
#include "model/TabEltMesure.h"
#include "notation/BarresMesure.h"
#include "notation/DynamiquesGraf.h"
#include "notation/PlacementMarks.h"
#include "notation/QrvLiaisonCoule.h"
#include "notation/ServicesNotation.h"
#include "notation/TaillesPortee.h"
#include "notation/TextesGraf.h"
#include "notation/TraceLiaisons.h"
#include "platform/EtatFil.h"
#include "platform/Memory.h"
#include "platform/QuickDraw.h"
#include "platform/TextDraw.h"
#include "system/BigRect.h"
#include "system/ContexteDessin.h"
#include "system/Handles.h"
#include "system/Strings.h"
#include "text/Fontes.h"
#include "text/TextData.h"
#include "text/UTFText.h"

namespace {

// ------------------------------------------------------------------ helpers

// Absent floats are 1e30; anything from 1e20 up (or not a number) counts as absent.
bool Present(float v) { return v < 1e20f && v > -1e20f; }

// A float position as the model's 32-bit (or 16-bit) words: held to their
// range, so that a hostile offset cannot overflow the conversion.
int32_t Entier(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return int32_t(v);
}
int16_t Court(double v) {
  const int32_t i = Entier(v);
  return int16_t(i > INT16_MAX ? INT16_MAX : i < INT16_MIN ? INT16_MIN : i);
}

// Heights of directions are eighths of a staff space, 0 on the bottom line,
// -32 on the top one. A mark reaching `dessus` above its reference y and
// `dessous` below stands clear of the staff on its side, half a space off
// the outer line: below the staff where the file places it below (or, placed
// nowhere, where its own height is under the middle line), above otherwise.
float HorsPortee(Portee** staff, float y, float dessus, float dessous, int32_t placement) {
  constexpr float kAir = 4.0f;
  const bool dessousPortee = placement == 0 || (placement == -1 && y > -16.0f);
  if (dessousPortee) return std::max(y, dessus + kAir);
  return std::min(y, -XMLHauteurLignesPortee(staff) - kAir - dessous);
}

// A dynamic's drawn box measured in the unzoomed 72-dpi points its shifts
// are counted in.
Rect RectDynamique72(Portee** staff, const Dynamique& d) {
  const int16_t dpi = GetDpiDest();
  SetDpiDest(72);
  Rect r{};
  GetRectStdDynamique(staff, &d, &r);
  SetDpiDest(dpi);
  return r;
}

// Eighths of a staff space in a text point: texts are measured in 72-dpi
// points, on the staff's unzoomed space.
float HuitiemesParPoint(Portee** staff) {
  const float il = staff && (*staff)->interligneRuban > 0.0f ? (*staff)->interligneRuban : 6.0f;
  return 8.0f / il;
}

// Whether an offset of a direction stays within the note it stands at: up
// to the end of the note that follows it in its measure (backwards, the
// start of the one before it). Past another note's start, or with the
// voices rewound in between, it is not a nudge.
bool DansSaNote(XMLElt* direction, float offset) {
  XMLElt* mesure = direction ? direction->parent : nullptr;
  if (!mesure) return true;
  int32_t i = 0;
  while (i < mesure->nbChildren && mesure->children[i] != direction) i++;
  if (i >= mesure->nbChildren) return true;
  const int32_t pas = offset >= 0 ? 1 : -1;
  for (int32_t j = i + pas; j >= 0 && j < mesure->nbChildren; j += pas) {
    XMLElt* c = mesure->children[j];
    if (!c->name) continue;
    if (XMLNameIs(c->name, "backup") || XMLNameIs(c->name, "forward")) return false;
    if (!XMLNameIs(c->name, "note") || XMLGetChild(c, "grace", 0) || XMLGetChild(c, "chord", 0)) continue;
    const float duree = XMLGetTextFloat(XMLGetChild(c, "duration", 0));
    return Present(duree) && std::fabs(offset) <= duree;
  }
  // Nothing after it: the offset runs in the measure's end.
  return true;
}

// A text as written between its tags: the line breaks and indentation around
// it lay out the file, they are not part of the words.
std::string SansBlancsAuxBouts(const char* text) {
  if (!text) return {};
  const char* a = text;
  while (*a && std::isspace(uint8_t(*a))) a++;
  const char* b = a + std::strlen(a);
  while (b > a && std::isspace(uint8_t(b[-1]))) b--;
  return std::string(a, size_t(b - a));
}

// Copies at most size - 1 bytes, never cutting a UTF-8 character.
void CopieUTF8(char* out, const char* text, size_t size) {
  size_t n = text ? std::strlen(text) : 0;
  if (n >= size) {
    n = size - 1;
    while (n > 0 && (uint8_t(text[n]) & 0xC0) == 0x80) n--;
  }
  if (n) std::memcpy(out, text, n);
  out[n] = 0;
}

// Appends within a field of `size` bytes.
void AjouteUTF8(char* out, const char* text, size_t size) {
  const size_t n = std::strlen(out);
  if (n + 1 < size) CopieUTF8(out + n, text, size - n);
}

Document* DocumentDe(Portee** staff) {
  if (!staff || !(*staff)->partition) return nullptr;
  return (*(*staff)->partition)->document;
}

// A record of a kind: the model's defaults (style, size, passes), then what
// every imported object carries. Its index, or -1 when none could be made.
int32_t NouvelleDynamique(Portee** staff, int32_t kind, Dynamique* out) {
  const int32_t index = NewDynamique(staff);
  if (index < 0) return -1;
  SetDefaultDynamique(out, kind);
  out->visible = 1;
  return index;
}

void Ecrit(Portee** staff, int32_t index, const Dynamique& d) {
  int32_t n = 0;
  Dynamique* list = GetDynamiquesPortee(staff, &n);
  if (list && index >= 0 && index < n) list[index] = d;
}

// A cleared note was pushed: the object hangs on no note.
bool SansNote(const Signe& s) { return s.kind == 0 && s.duree == 0 && s.flags == 0; }

bool Oui(const char* v) { return v && !stricmp(v, "yes"); }

// ------------------------------------------------------------ dynamics names

struct NomDynamique {
  const char* nom;
  int32_t kind;
};
constexpr NomDynamique kNomsDynamiques[] = {
    {"ppp", 3},     {"pp", 4},     {"p", 5},     {"mp", 6},      {"mf", 7},     {"f", 8},     {"ff", 9},    {"fff", 10},
    {"sf", 11},     {"fz", 12},    {"fp", 13},   {"fpp", 14},    {"sfz", 15},   {"sffz", 16}, {"sfpp", 17}, {"sfp", 25},
    {"pppppp", 26}, {"ppppp", 27}, {"pppp", 28}, {"ffffff", 29}, {"fffff", 30}, {"ffff", 31}, {"rf", 32},   {"rfz", 33},
};

int32_t KindDynamique(const char* name) {
  for (const NomDynamique& n : kNomsDynamiques)
    if (!std::strcmp(n.nom, name)) return n.kind;
  return -1;
}

// ------------------------------------------------------------ jump dictionary

struct JumpDictEntry {
  char kind[10];
  char value[100];
};

// ------------------------------------------------------------ the direction

struct EtatDirection {
  Partition** score = nullptr;
  Portee** staff = nullptr;
  int32_t tick = 0;
  int32_t divisions = 0;
  int32_t placement = -1;
  int16_t rupture = -1;  // the current rupture
};

Rupture* Courante(const EtatDirection& e) { return GetRupture(e.score, e.rupture); }

void NouvelleRupture(EtatDirection* e, int16_t preset, int32_t label) {
  const int16_t i = AjouteRupture(e->score, preset, e->tick, true);
  if (i < 0) return;
  e->rupture = i;
  Rupture* r = Courante(*e);
  r->texte[0] = 0;
  r->parametre = int16_t(label > INT16_MAX ? INT16_MAX : label);
}

// The record of the other sign (a coda for a segno, a segno for a coda) in
// the bar where a sign made at this tick would stand, or -1.
int16_t AutreSigneDeLaMesure(Partition** score, int16_t preset, int32_t tick) {
  int32_t bar = CvtTempsEnMesure(score, tick);
  if (bar < 0) bar = 0;
  // A sign past the bar's middle goes to the next bar.
  if (int64_t(tick) - CvtMesureEnTemps(score, bar) >= CvtMesureEnDureeMesure(score, bar) / 2) bar++;
  const uint32_t autre = preset == 11 ? kRuptureCoda : kRuptureSegno;
  if (bar > INT16_MAX) return -1;
  const int16_t b = int16_t(bar);
  for (int16_t i = RechercheRuptureDesMesures(score, 0, b, b); i >= 0;
       i = RechercheRuptureDesMesures(score, int16_t(i + 1), b, b)) {
    const Rupture* r = GetRupture(score, i);
    if (r->type == autre && GetTypeRupture(r) == GetTypeRupture(&TabPredefRupture[preset])) return i;
  }
  return -1;
}

// The jump attributes of a "sound", in the order they are read.
void Sauts(EtatDirection* e, XMLElt* sound) {
  bool segno = false;
  if (const char* v = XMLGetAttributeValue(sound, "segno")) {
    // A bar holds one sign record: a coda already in it (from an earlier
    // direction) takes the segno too.
    if (const int16_t j = AutreSigneDeLaMesure(e->score, 11, e->tick); j >= 0) e->rupture = j;
    else NouvelleRupture(e, 11, GetValueFromJumpDict("SEGN", v));
    segno = Courante(*e) != nullptr;
  }
  if (const char* v = XMLGetAttributeValue(sound, "coda")) {
    const int32_t label = GetValueFromJumpDict("CODA", v);
    if (!segno) {
      if (const int16_t j = AutreSigneDeLaMesure(e->score, 12, e->tick); j >= 0) {
        e->rupture = j;
        segno = true;
      }
    }
    if (segno) {
      // One sign for both: the segno's record becomes the coda.
      Rupture* r = Courante(*e);
      r->type = kRuptureCoda;
      r->parametre = int16_t(label > INT16_MAX ? INT16_MAX : label);
    } else {
      NouvelleRupture(e, 12, label);
    }
  }
  if (const char* v = XMLGetAttributeValue(sound, "dalsegno")) {
    NouvelleRupture(e, 16, GetValueFromJumpDict("SEGN", v));
    if (Rupture* r = Courante(*e)) r->al = 2;
  }
  if (const char* v = XMLGetAttributeValue(sound, "tocoda")) NouvelleRupture(e, 14, GetValueFromJumpDict("CODA", v));
  if (const char* v = XMLGetAttributeValue(sound, "dacapo")) NouvelleRupture(e, 15, GetValueFromJumpDict("CAPO", v));
  if (const char* v = XMLGetAttributeValue(sound, "fine")) NouvelleRupture(e, 13, GetValueFromJumpDict("FINE", v));
  if (const char* v = XMLGetAttributeValue(sound, "time-only")) {
    if (Rupture* r = Courante(*e)) {
      long n = 0;
      if (std::sscanf(v, "%ld", &n) != 1 || n < 0) n = 0;
      r->modePassage = 2;
      r->nbPassages = uint16_t(n > UINT16_MAX ? UINT16_MAX : n);
    }
  }
}

// A jump that prints words (to coda, dal segno, da capo, fine), as against
// the segno and coda signs that are its targets.
bool EstSautEcrit(const Rupture* r) {
  return r && (r->type == kRuptureToCoda || r->type == kRuptureDalSegno || r->type == kRuptureDaCapo ||
               r->type == kRuptureFine);
}

// A segno or coda sign: on the current rupture, or a new one. A bar holds one
// sign record: a segno and a coda in one bar share it, the second drawn from
// its text beside the first, rather than replacing it.
void SigneSaut(EtatDirection* e, int16_t preset, const char* code) {
  if (Rupture* saut = Courante(*e); EstSautEcrit(saut)) {
    // The sign printed with a jump's words ("To Coda" and the coda sign) is
    // part of its text, after the words.
    const size_t n = std::strlen(saut->texte);
    if (n > 0 && !std::isspace(uint8_t(saut->texte[n - 1]))) AjouteUTF8(saut->texte, " ", sizeof saut->texte);
    AjouteUTF8(saut->texte, code, sizeof saut->texte);
    return;
  }
  if (!Courante(*e)) {
    if (const int16_t j = AutreSigneDeLaMesure(e->score, preset, e->tick); j >= 0) {
      Rupture* r = GetRupture(e->score, j);
      // A space between the two: side by side, the signs' ink would touch.
      if (!std::strstr(r->texte, code) && std::strlen(r->texte) + std::strlen(code) + 1 < sizeof r->texte) {
        std::strcat(r->texte, " ");
        std::strcat(r->texte, code);
      }
      return;
    }
    const int16_t i = AjouteRupture(e->score, preset, e->tick, true);
    if (i < 0) return;
    e->rupture = i;
    Courante(*e)->texte[0] = 0;
  }
  Rupture* r = Courante(*e);
  char texte[8];
  std::snprintf(texte, sizeof texte, r->parametre == 0 ? "%s" : "%s$N", code);
  // The record shared with the bar's other sign keeps that sign's text.
  const char* autre = preset == 11 ? "$C" : "$S";
  if (std::strstr(r->texte, autre) && !std::strstr(r->texte, code)) {
    if (std::strlen(r->texte) + std::strlen(texte) + 1 < sizeof r->texte) {
      std::strcat(r->texte, " ");
      std::strcat(r->texte, texte);
    }
    return;
  }
  CopieUTF8(r->texte, texte, sizeof r->texte);
}

// Words as a jump's text: a '$' doubled (the text's codes start with one);
// the segno and coda characters of the music-symbol area of Unicode, which
// exporters write for a mark set as a symbol and no text font draws, as the
// codes of those signs.
std::string CodesSaut(const char* text) {
  std::string s;
  for (const char* p = text; *p; p++) {
    const uint8_t* u = reinterpret_cast<const uint8_t*>(p);
    if (u[0] == 0xEE && u[1] == 0x81 && u[2] >= 0x87 && u[2] <= 0x8B) {
      // U+E047 segno, U+E048 coda, U+E049 square coda, U+E04A/B serpent segnos.
      s += u[2] == 0x88 || u[2] == 0x89 ? "$C" : "$S";
      p += 2;
      continue;
    }
    if (*p == '$') s += '$';
    s += *p;
  }
  return s;
}

// Words that a jump takes for its text; a Dal Segno or Da Capo reads its
// "al Fine" or "al Coda" there. The words of one direction are one run, the
// signs between them in place: a jump's pieces follow each other. Blank
// words add nothing.
void TexteSaut(EtatDirection* e, const char* text) {
  Rupture* r = Courante(*e);
  if (!EstSautEcrit(r)) {
    CopieUTF8(r->texte, text ? text : "", sizeof r->texte);
    return;
  }
  if (SansBlancsAuxBouts(text).empty()) return;
  // Words after a sign stand a space from it.
  const size_t n = std::strlen(r->texte);
  if (n >= 2 && r->texte[n - 2] == '$' && (r->texte[n - 1] == 'C' || r->texte[n - 1] == 'S') &&
      !std::isspace(uint8_t(*text)))
    AjouteUTF8(r->texte, " ", sizeof r->texte);
  AjouteUTF8(r->texte, CodesSaut(text).c_str(), sizeof r->texte);
  if (r->type != kRuptureDalSegno && r->type != kRuptureDaCapo) return;
  if (stristr(r->texte, "fine")) r->al = 2;
  if (stristr(r->texte, "coda")) r->al = 1;
}

// A jump the direction prints, once its pieces are read: its text without
// blanks at its ends, or when the file gives none (an exporter writes empty
// words for a mark it draws as a symbol) the words a musician reads for it.
void FinitTexteSaut(EtatDirection* e) {
  Rupture* r = Courante(*e);
  if (!EstSautEcrit(r)) return;
  const std::string texte = SansBlancsAuxBouts(r->texte);
  const char* usuel = r->type == kRuptureToCoda     ? "To Coda $C"
                      : r->type == kRuptureDalSegno ? "D.S."
                      : r->type == kRuptureDaCapo   ? "D.C."
                                                    : "Fine";
  CopieUTF8(r->texte, texte.empty() ? usuel : texte.c_str(), sizeof r->texte);
}

int32_t Placement(XMLElt* child, int32_t direction) {
  const int32_t p = XMLGetPlacement(child);
  return p == -1 ? direction : p;
}

// The figure of a beat unit ("4" for a quarter), or null.
const char* FigureUnite(const char* t) {
  static const struct {
    const char* nom;
    const char* figure;
  } kFigures[] = {{"breve", "0"},  {"whole", "1"}, {"half", "2"},  {"quarter", "4"},
                  {"eighth", "8"}, {"16th", "16"}, {"32nd", "32"}, {"64th", "64"}};
  for (const auto& k : kFigures)
    if (t && !std::strcmp(t, k.nom)) return k.figure;
  return nullptr;
}

// Whether a per-minute is a plain number (what the tempo figure shows).
bool NombreSimple(const std::string& t) {
  if (t.empty()) return false;
  for (const char c : t)
    if (!(c >= '0' && c <= '9') && c != '.') return false;
  return true;
}

// The metronome mark as figures and words where the tempo figure cannot
// show it, empty otherwise: "$(4.) = $(2)" for two beat units without a
// number (a metric modulation), "$(4) = ca. 100-110" for a per-minute of
// words, "$(2..) = 40" for a unit of two dots. A unit is its figure's
// number, a dot for each beat-unit-dot.
std::string TexteMetronome(XMLElt* metronome) {
  XMLElt* parMinute = XMLGetChild(metronome, "per-minute", 0);
  std::vector<std::string> unites;
  int32_t points = 0;
  for (int32_t i = 0; i < metronome->nbChildren; i++) {
    XMLElt* c = metronome->children[i];
    if (XMLNameIs(c->name, "beat-unit")) {
      const char* f = FigureUnite(XMLGetText(c));
      if (!f) return {};
      unites.emplace_back(f);
    } else if (XMLNameIs(c->name, "beat-unit-dot") && !unites.empty()) {
      unites.back() += '.';
      points++;
    }
  }
  if (!parMinute) {
    if (unites.size() != 2) return {};
    return "$(" + unites[0] + ") = $(" + unites[1] + ")";
  }
  const std::string texte = SansBlancsAuxBouts(XMLGetText(parMinute));
  if (unites.size() != 1 || texte.empty() || (NombreSimple(texte) && points < 2)) return {};
  return "$(" + unites[0] + ") = " + texte;
}

// The tempo a per-minute plays: its first number ("ca. 100-110" plays 100).
float TempoParMinute(XMLElt* parMinute) {
  const char* t = XMLGetText(parMinute);
  while (t && *t && !(*t >= '0' && *t <= '9')) t++;
  return t && *t ? std::strtof(t, nullptr) : kXMLAbsentFloat;
}

// The points of a metronome mark's figures when the file gives no size.
constexpr int16_t kTaillePointsTempo = 12;

void MarqueTempo(EtatDirection* e, XMLElt* anchor, XMLElt* metronome, int32_t placement, float soundTempo,
                 XMLElt* leading, XMLElt* trailing) {
  float x = 0, y = 0, rx = 0;
  XMLCalculePosXY(anchor, e->staff, -1, e->tick, e->divisions, &x, &y, placement, &rx);
  // A metronome or a sound placed nowhere leaves the height to the words
  // when the file sets them at one: their baseline stands where it says. A
  // relative-y alone moves words from a default place of the writer's own,
  // not ours: the mark keeps its place then.
  const auto place = [](XMLElt* c) {
    return c && (XMLGetAttributeValue(c, "default-y") || XMLGetAttributeValue(c, "relative-y"));
  };
  const auto hauteur = [](XMLElt* c) { return c && XMLGetAttributeValue(c, "default-y"); };
  XMLElt* motPlace = place(anchor) ? nullptr : hauteur(leading) ? leading : hauteur(trailing) ? trailing : nullptr;
  float ligneMots = 0.0f;
  if (motPlace) XMLCalculePosXY(motPlace, e->staff, -1, e->tick, e->divisions, nullptr, &ligneMots, placement, nullptr);
  Dynamique d;
  const int32_t index = NouvelleDynamique(e->staff, kDynTempo, &d);
  if (index < 0) return;
  d.debut = Entier(x);
  d.fin = Sature32(int64_t(d.debut) + 20160);
  d.haut = Entier(y);
  d.bas = Sature32(int64_t(d.haut) + 16);
  d.decalageGauche = d.decalageDroite = Court(rx);
  d.flagTempo = 1;
  d.progressif = 0;
  XMLElt* unit = metronome ? XMLGetChild(metronome, "beat-unit", 0) : nullptr;
  d.uniteTempo = unit ? int32_t(XMLNoteNameToDuration(XMLGetText(unit))) : kDureeRonde / 4;
  if (unit && XMLGetChild(metronome, "beat-unit-dot", 0)) d.uniteTempo += d.uniteTempo / 2;
  const bool mots = leading || trailing;
  float tempo = soundTempo;
  if (metronome) {
    const float perMinute = TempoParMinute(XMLGetChild(metronome, "per-minute", 0));
    if (Present(perMinute)) tempo = perMinute;
    if (!unit && mots) tempo = soundTempo;
  }
  InjecteTempoDansDynamique(&d, tempo);
  // The words are drawn in the font, size and face the file gives them, as
  // they would be on their own: the number follows in the same style.
  XMLElt* mot = leading && !SansBlancsAuxBouts(XMLGetText(leading)).empty() ? leading : trailing;
  if (mot && !SansBlancsAuxBouts(XMLGetText(mot)).empty()) {
    int16_t justification = 0, halign = 0, valign = 0, size = 0;
    uint16_t font = kXMLFontSerif;
    uint8_t face[2] = {128, 0};
    XMLGetTextStyle(mot, &justification, &halign, &valign, &font, &size, face, nullptr, nullptr);
    const int16_t taille = Court(std::trunc(double(size) / double(kXMLZoomImpression)));
    d.style.font = int16_t(font);
    d.style.size = taille == 0 ? 12 : taille;
    d.style.face = uint8_t(face[0] & 0x7F);
    // The words' baseline stands their size below the mark's top: words
    // taller than the mark's two spaces make it taller, away from the staff
    // (upwards over it, downwards under it), instead of running into it.
    FontInfo info{};
    XMLMetriquesPolice72(d.style.font, d.style.size, &info);
    const float hauteur = float(d.style.size + info.descent) * HuitiemesParPoint(e->staff);
    if (hauteur > float(d.bas - d.haut)) {
      const int64_t h = int64_t(std::ceil(hauteur));
      if (d.haut >= -16) d.bas = Sature32(int64_t(d.haut) + h);  // under the staff's middle
      else d.haut = Sature32(int64_t(d.bas) - h);
    }
  } else if (metronome) {
    // A metronome mark alone is drawn in its own style, at the size of a
    // tempo mark's words when the file gives none: the mark's bare default
    // is a size of the unzoomed page and printed a third smaller than the
    // words beside it (a tiny note by the first head).
    int16_t justification = 0, halign = 0, valign = 0, size = 0;
    uint16_t font = kXMLFontSerif;
    uint8_t face[2] = {128, 0};
    XMLGetTextStyle(metronome, &justification, &halign, &valign, &font, &size, face, nullptr, nullptr);
    if (!XMLGetAttributeValue(metronome, "font-size")) size = kTaillePointsTempo;
    const int16_t taille = Court(std::trunc(double(size) / double(kXMLZoomImpression)));
    d.style.font = int16_t(font);
    d.style.size = taille > 0 ? taille : 12;
    const bool faceDonnee =
        XMLGetAttributeValue(metronome, "font-weight") || XMLGetAttributeValue(metronome, "font-style");
    d.style.face = faceDonnee ? uint8_t(face[0] & 0x7F) : uint8_t(1);
    FontInfo info{};
    XMLMetriquesPolice72(d.style.font, d.style.size, &info);
    const float hauteur = float(d.style.size + info.descent) * HuitiemesParPoint(e->staff);
    if (hauteur > float(d.bas - d.haut)) {
      const int64_t h = int64_t(std::ceil(hauteur));
      if (d.haut >= -16) d.bas = Sature32(int64_t(d.haut) + h);
      else d.haut = Sature32(int64_t(d.bas) - h);
    }
  }
  // A height the file gives (the metronome's own, else its words') is
  // where the mark's baseline stands, as for words alone: taken for its top,
  // a mark set just over the staff hung its figures down onto the first
  // heads.
  if (hauteur(anchor) || motPlace) {
    FontInfo info{};
    XMLMetriquesPolice72(d.style.font, d.style.size, &info);
    const float k = HuitiemesParPoint(e->staff);
    const float corps = float(d.style.size == 0 ? 12 : d.style.size) * k;
    const float ligne = HorsPortee(e->staff, motPlace ? ligneMots : y, corps, float(info.descent) * k, placement);
    d.haut = Entier(ligne - corps);
    d.bas = Sature32(int64_t(d.haut) + std::max<int64_t>(16, int64_t(std::ceil(corps + float(info.descent) * k))));
  }
  d.texte[0] = 0;
  // A metric modulation (note = note, no number): both notes drawn as rhythm
  // figures, the tempo the sound's; a per-minute of words: the unit's figure
  // and the words.
  const std::string egalite = metronome ? TexteMetronome(metronome) : std::string();
  const bool parentheses = metronome && Oui(XMLGetAttributeValue(metronome, "parentheses"));
  const std::string avant = leading ? SansBlancsAuxBouts(XMLGetText(leading)) : std::string();
  const std::string apres = trailing ? SansBlancsAuxBouts(XMLGetText(trailing)) : std::string();
  if (!avant.empty()) {
    AjouteUTF8(d.texte, avant.c_str(), sizeof d.texte);
    AjouteUTF8(d.texte, " ", sizeof d.texte);
  }
  if (parentheses) AjouteUTF8(d.texte, "(", sizeof d.texte);
  if (!egalite.empty()) AjouteUTF8(d.texte, egalite.c_str(), sizeof d.texte);
  else if (unit || !mots) AjouteUTF8(d.texte, "$T", sizeof d.texte);
  if (parentheses) AjouteUTF8(d.texte, ")", sizeof d.texte);
  if (!apres.empty()) {
    AjouteUTF8(d.texte, " ", sizeof d.texte);
    AjouteUTF8(d.texte, apres.c_str(), sizeof d.texte);
  }
  Ecrit(e->staff, index, d);
}

// The two ends of a wedge or an octave shift: the pending start of the same
// number on the staff, popped. False when none waits.
bool Debut(int stack, XMLElt* element, Portee** staff, XMLNoteStackEntry* start) {
  if (!XMLPopNote(stack, staff, -2, XMLGetAttributeValue(element, "number"), start)) {
    XMLErr("Stop without start");
    return false;
  }
  return true;
}

void Pousse(int stack, XMLElt* element, Portee** staff, int32_t tick, int32_t index, int32_t divisions) {
  int32_t n = 0;
  const Signe* notes = GetSignesPortee(staff, &n);
  const Signe* note = notes && index >= 0 && index < n ? &notes[index] : nullptr;
  XMLPushNote(stack, kXMLEntreeDebut, element, staff, uint32_t(divisions), uint32_t(tick < 0 ? 0 : tick), note,
              XMLGetAttributeValue(element, "number"));
}

// The placement of a spanner's start: its own, else its direction's (-1
// when neither says).
int32_t PlacementDebut(XMLElt* element) {
  const int32_t p = XMLGetPlacement(element);
  if (p != -1) return p;
  XMLElt* type = element ? element->parent : nullptr;
  XMLElt* direction = type ? type->parent : nullptr;
  if (!direction || !direction->name || !XMLNameIs(direction->name, "direction")) return -1;
  return XMLGetPlacement(direction);
}

// A bracket or dashes between two ticks, waiting for its notes.
struct LigneDirection {
  Portee** staff;
  int32_t debut, fin;
  int32_t style;    // kStyleLiaison*
  int32_t crochet;  // hooks: 1 down, -1 up, 0 none
  bool dessus;
  // A wavy line runs over its notes until the next one: `fin` is the end of
  // its last note, and a line over one note reaches the sign after it.
  bool onde = false;
};
struct DebutLigne {
  std::string cle;
  Portee** staff;
  int32_t tick;
  int32_t style;
  int32_t crochet;
};
namespace {

// What this unit keeps from one call to the next, on each thread.
struct EtatUnite {
  Handle jumpDict = nullptr;
  std::vector<DebutLigne> gDebutsLignes;
  std::vector<LigneDirection> gLignes;
  // Pedal lines waiting for their release: the staff and the press's tick.
  std::vector<std::pair<Portee**, int32_t>> gPedales;
};

EtatUnite& etatUnite() { return BlocFil<EtatUnite>(); }

}  // namespace

int32_t Crochet(const XMLElt* e) {
  const char* fin = XMLGetAttributeValue(e, "line-end");
  if (!fin) return 0;
  if (!std::strcmp(fin, "down")) return 1;
  if (!std::strcmp(fin, "up")) return -1;
  return 0;
}

// A bracket (or dashes) start or stop: a start waits for its stop by number.
void LigneSpanner(XMLElt* element, Portee** staff, int32_t tick, int32_t placement) {
  auto& etatU = etatUnite();
  const char* type = XMLGetAttributeValue(element, "type");
  if (!type) return;
  const char* numero = XMLGetAttributeValue(element, "number");
  const std::string cle = std::string(element->name) + " " + (numero ? numero : "1");
  if (!std::strcmp(type, "start")) {
    if (etatU.gDebutsLignes.size() >= size_t(kXMLMaxEntreesPile)) return;
    const char* trait = XMLGetAttributeValue(element, "line-type");
    const bool tirets = XMLNameIs(element->name, "dashes") || (trait && std::strcmp(trait, "solid"));
    etatU.gDebutsLignes.push_back(
        DebutLigne{cle, staff, tick, tirets ? kStyleLiaisonCrochetPointille : kStyleLiaisonCrochet, Crochet(element)});
    return;
  }
  if (std::strcmp(type, "stop")) return;
  for (size_t i = etatU.gDebutsLignes.size(); i-- > 0;) {
    const DebutLigne d = etatU.gDebutsLignes[i];
    if (d.cle != cle || d.staff != staff) continue;
    etatU.gDebutsLignes.erase(etatU.gDebutsLignes.begin() + std::ptrdiff_t(i));
    // Each end keeps the hook the file gives it (or none); the hooks point
    // the way of the first one.
    const int32_t fin = Crochet(element);
    const int32_t crochet = d.crochet ? d.crochet : fin;
    const int32_t style = StyleCrochet(int16_t(d.style), d.crochet != 0, fin != 0);
    if (etatU.gLignes.size() < size_t(kXMLMaxEntreesPile) && tick >= d.tick)
      etatU.gLignes.push_back(LigneDirection{staff, d.tick, tick, style, crochet, placement != 0});
    return;
  }
}

int32_t IndexDebut(const XMLNoteStackEntry& start) {
  if (SansNote(start.note)) return -1;
  return RechercheSigne(start.staff, int32_t(start.temps), start.note.kind);
}

}  // namespace

// ------------------------------------------------------------------ position

namespace {
// The farthest a mark stands from its staff's top line, in tenths: 25 staff
// spaces, past the lyrics of several verses under it or a tempo mark over it.
constexpr float kXMLHauteurMarqueMax = 250.0f;
}  // namespace

bool XMLCalculePosXY(XMLElt* element, Portee** staff, int32_t index, int32_t tick, int32_t divisions, float* x,
                     float* y, int32_t placement, float* relativeX, int32_t finMesure) {
  float h = placement == 1 ? 2.0f : -6.0f;
  // Without a placement, a mark goes above a staff with lyrics, clear of them.
  // Directions come before the notes pass switches the lyrics line on, so
  // the lyrics the file gives the staff count as well.
  if (placement == -1 && staff && ((*staff)->ligneParolesAffichee || XMLPorteeAvecParoles(staff))) h = 2.0f;
  float relY = XMLGetAttributeFloat(element, "relative-y");
  float defY = XMLGetAttributeFloat(element, "default-y");
  // A height further from the staff than any neighbouring staff stands
  // (files read from scans place words a page away) is not followed: the
  // mark stands where its placement puts it.
  const auto sensee = [](float v) { return !Present(v) || (v >= -kXMLHauteurMarqueMax && v <= kXMLHauteurMarqueMax); };
  if (!sensee(defY) || !sensee(relY) || (Present(defY) && Present(relY) && !sensee(defY + relY)))
    defY = relY = kXMLAbsentFloat;
  // relative-y moves the mark from where it would stand: from default-y when
  // the file gives both (dynamics at default-y -40, relative-y -40 stand
  // eight spaces under the top line), else from its note or its placement.
  if (Present(relY) && Present(defY)) h = (defY + relY) * 0.1f;
  else if (Present(relY)) h = (index >= 0 ? float(XMLGetInterligneNote(staff, index, nullptr)) : h) + relY * 0.1f;
  else if (Present(defY)) h = defY * 0.1f;
  // Heights given from the top line, or standing over the staff, stand from
  // the first string of a TAB staff without notation: its strings span
  // more than a five-line staff's four spaces.
  if (y) {
    *y = (-4.0f - h) * 8.0f;
    if (Present(defY) || *y < -16.0f) *y -= XMLHauteurLignesPortee(staff) - 32.0f;
  }
  float t = float(tick);
  XMLElt* withOffset = nullptr;
  XMLElt* parent = element ? element->parent : nullptr;
  if (parent && parent->name && XMLNameIs(parent->name, "direction-type")) withOffset = parent->parent;
  else if (element && element->name && XMLNameIs(element->name, "harmony")) withOffset = element;
  // A harmony's offset is where the chord changes; a direction's moves its
  // sound there too with sound="yes". Otherwise a direction's offset nudges
  // its drawing within the note it stands at: one that would carry the mark
  // over other notes is not followed, the mark stays at its note.
  XMLElt* decalage = withOffset ? XMLGetChild(withOffset, "offset", 0) : nullptr;
  if (decalage && divisions > 0) {
    const float offset = XMLGetTextFloat(decalage);
    const bool suivi = withOffset == element || Oui(XMLGetAttributeValue(decalage, "sound")) ||
                       (Present(offset) && DansSaNote(withOffset, offset));
    if (Present(offset) && suivi) t += offset * 40320.0f / float(divisions);
  }
  // A direction after the measure's last note (or moved there by its offset)
  // still belongs to that measure: its end tick is the next bar's first, and
  // the tick before it counts as the next bar's already.
  const bool enFin = finMesure > 0 && t >= float(finMesure);
  if (enFin) t = float(finMesure - 2);
  if (x) *x = t;
  if (relativeX) {
    const float relX = XMLGetAttributeFloat(element, "relative-x");
    *relativeX = Present(relX) ? relX * 0.6f * XMLGetTaillePortee(staff) : 0.0f;
  }
  return enFin;
}

// ------------------------------------------------------------------ readers

void XMLProcessDynamic(XMLElt* element, Portee** staff, int32_t tick, int32_t index, int32_t divisions,
                       int32_t placement, int32_t finMesure, float* avance) {
  if (!element || !staff) return;
  float x = 0, y = 0, rx = 0;
  const bool enFin = XMLCalculePosXY(element, staff, index, tick, divisions, &x, &y, placement, &rx, finMesure);
  char nom[256] = "";
  const char* autre = nullptr;
  for (int32_t i = 0; i < element->nbChildren; i++) {
    const XMLElt* c = element->children[i];
    if (XMLNameIs(c->name, "other-dynamics")) {
      if (!autre) autre = XMLGetText(c);
      continue;
    }
    if (std::strlen(nom) + std::strlen(c->name) < sizeof nom) std::strcat(nom, c->name);
  }
  int32_t kind = KindDynamique(nom);
  // Letters no kind draws whole ("sfzp", "pf", "n"): the longest kind they
  // start with, drawn as its own glyphs, then each further letter as the
  // music font's letter where it has one (f, m, p, z), else as a letter.
  int32_t tete = 0;
  size_t longueurTete = 0;
  if (kind < 0) {
    for (size_t l = std::strlen(nom); l-- > 1 && !tete;) {
      const std::string debut(nom, l);
      if (const int32_t k = KindDynamique(debut.c_str()); k >= 0) {
        tete = k;
        longueurTete = l;
      }
    }
  }
  Dynamique d;
  const int32_t k = NouvelleDynamique(staff, kind >= 0 ? kind : tete > 0 ? tete : 7, &d);
  if (k < 0) return;
  d.texte[0] = 0;
  if (kind < 0) {
    kind = tete > 0 ? tete : 7;
    if (nom[0]) {
      std::string texte = tete > 0 ? "$X" : "";
      for (size_t i = longueurTete; nom[i]; i++) {
        const char c = nom[i];
        if (c == 'f' || c == 'm' || c == 'p' || c == 'z') {
          texte += '$';
          texte += char(std::toupper(uint8_t(c)));
        } else {
          texte += c;
        }
      }
      CopieUTF8(d.texte, texte.c_str(), sizeof d.texte);
    } else if (autre) {
      // Nothing but a dynamic of the file's own: its text, not a false "mf".
      CopieUTF8(d.texte, autre, sizeof d.texte);
    }
  }
  d.type = kind;
  d.debut = Entier(x);
  d.fin = Sature32(int64_t(d.debut) + 20160);
  y = HorsPortee(staff, y, 8.0f, 8.0f, placement);
  d.haut = Entier(double(y) - 8.0);
  d.bas = Entier(double(y) + 8.0);
  const Rect r = RectDynamique72(staff, d);
  // At the end of a measure the letters end at its bar line.
  if (enFin) rx -= float(r.right - r.left);
  else if (avance) {
    rx += *avance;
    // Its glyphs, without the margin the measured box keeps beside them.
    *avance += float(r.right - r.left) - float(r.bottom - r.top) * 0.6f + 4.0f;
  }
  d.decalageGauche = d.decalageDroite = Court(rx);
  d.valeur1 = uint16_t(CvtTypeDynamiqueEnPourcentVelocite(kind));
  d.actif = 1;
  d.masquePassages = kMasquePassagesTous;
  Ecrit(staff, k, d);
}

void XMLProcessWedge(XMLElt* element, Portee** staff, int32_t tick, int32_t index, int32_t divisions, int32_t placement,
                     int32_t finMesure) {
  if (!element || !staff) return;
  const char* type = XMLGetAttributeValue(element, "type");
  if (!type || std::strcmp(type, "stop")) {
    Pousse(kXMLPileSoufflets, element, staff, tick, index, divisions);
    return;
  }
  XMLNoteStackEntry start;
  if (!Debut(kXMLPileSoufflets, element, staff, &start)) return;
  float x0 = 0, y0 = 0, rx0 = 0, x1 = 0, y1 = 0, rx1 = 0;
  // The hairpin stands where its start places it.
  const int32_t placementDebut = PlacementDebut(start.element);
  XMLCalculePosXY(start.element, start.staff, IndexDebut(start), int32_t(start.temps), int32_t(start.divisions), &x0,
                  &y0, placementDebut != -1 ? placementDebut : placement, &rx0);
  XMLCalculePosXY(element, staff, index, tick, divisions, &x1, &y1, placement, &rx1, finMesure);
  const char* startType = XMLGetAttributeValue(start.element, "type");
  const bool crescendo = startType && !std::strcmp(startType, "crescendo");
  const float spread = XMLGetAttributeFloat(crescendo ? element : start.element, "spread");
  int32_t ouverture = 12;
  if (Present(spread) && spread != 0.0f)
    ouverture = Entier(std::floor(double(spread) * 0.6 / double(kXMLZoomImpression)));
  int32_t v1, v2;
  const int32_t v = ApproximeVelociteSelonTempsEcrit(staff, int32_t(start.temps));
  if (v < 0) {
    v1 = crescendo ? 50 : 100;
    v2 = crescendo ? 100 : 50;
  } else {
    v1 = v;
    v2 = int32_t(std::floor(double(v) * (crescendo ? 1.25 : 0.8)));
  }
  Dynamique d;
  const int32_t k = NouvelleDynamique(staff, crescendo ? kDynCrescendo : kDynDecrescendo, &d);
  if (k < 0) return;
  d.texte[0] = 0;
  d.actif = 1;
  d.debut = Entier(x0);
  d.fin = Entier(x1);
  d.haut = Entier(y0);
  d.bas = Sature32(int64_t(d.haut) + ouverture);
  d.decalageGauche = Court(rx0);
  d.decalageDroite = Court(rx1);
  d.valeur1 = uint16_t(v1 > UINT16_MAX ? UINT16_MAX : v1);
  d.valeur2 = uint16_t(v2 > UINT16_MAX ? UINT16_MAX : v2);
  d.masquePassages = kMasquePassagesTous;
  Ecrit(staff, k, d);
}

void XMLProcessPedal(XMLElt* element, Portee** staff, int32_t tick, int32_t index, int32_t divisions, int32_t placement,
                     int32_t finMesure) {
  if (!element || !staff) return;
  auto& etatU = etatUnite();
  float x = 0, y = 0, rx = 0;
  XMLCalculePosXY(element, staff, index, tick, divisions, &x, &y, placement, &rx, finMesure);
  y = HorsPortee(staff, y, 10.0f, 6.0f, placement);
  const char* type = XMLGetAttributeValue(element, "type");
  // A change lifts the pedal and presses it again at once: the release sign
  // followed by the press sign.
  const bool change = type && !stricmp(type, "change");
  const bool debut = !type || !stricmp(type, "start") || !stricmp(type, "resume");
  // A line carried on to the next system ends nothing and draws nothing.
  if (type && !stricmp(type, "continue")) return;
  // A release or change ends the line its staff's pedal has open, whatever
  // its own attributes say: the line runs to it.
  bool ligne = Oui(XMLGetAttributeValue(element, "line"));
  if (!debut) {
    for (size_t i = etatU.gPedales.size(); i-- > 0;) {
      if (etatU.gPedales[i].first != staff) continue;
      const int32_t presse = etatU.gPedales[i].second;
      etatU.gPedales.erase(etatU.gPedales.begin() + std::ptrdiff_t(i));
      int32_t n = 0;
      Dynamique* list = GetDynamiquesPortee(staff, &n);
      for (int32_t k = n; k-- > 0;)
        if (list[k].type == kDynPedaleEnfoncee && list[k].progressif && list[k].debut == presse) {
          list[k].fin = std::max(list[k].debut + 1, Entier(x));
          list[k].decalageDroite = Court(rx);
          break;
        }
      ligne = true;
      break;
    }
  }
  // With a line the signs are drawn only where the file asks for them too.
  const char* signe = XMLGetAttributeValue(element, "sign");
  const bool signes = signe ? Oui(signe) : !ligne;
  if (ligne && (debut || change)) {
    // The line: a bracket under the staff from the press to the release.
    Dynamique d;
    const int32_t k = NouvelleDynamique(staff, kDynPedaleEnfoncee, &d);
    if (k < 0) return;
    d.debut = Entier(x);
    d.fin = Sature32(int64_t(d.debut) + 20160);
    d.haut = Entier(double(y) - 4.0);
    d.bas = Entier(double(y) + 6.0);
    d.decalageGauche = d.decalageDroite = Court(rx);
    d.actif = 0;
    d.masquePassages = 0;
    d.progressif = 1;
    Ecrit(staff, k, d);
    if (etatU.gPedales.size() < size_t(kXMLMaxEntreesPile)) etatU.gPedales.emplace_back(staff, d.debut);
  }
  if (!signes) return;
  const int32_t kind = debut ? kDynPedaleEnfoncee : kDynPedaleRelachee;
  for (int32_t signe = 0; signe < (change ? 2 : 1); signe++) {
    Dynamique d;
    const int32_t k = NouvelleDynamique(staff, signe == 0 ? kind : kDynPedaleEnfoncee, &d);
    if (k < 0) return;
    d.debut = Entier(x);
    d.fin = Sature32(int64_t(d.debut) + 20160);
    d.haut = Entier(double(y) - 10.0);
    d.bas = Entier(double(y) + 6.0);
    d.decalageGauche = d.decalageDroite = Court(rx);
    d.actif = 0;
    d.masquePassages = 0;
    if (signe == 0 && change) {
      // The press stands right after the release's glyph (its measured box
      // less the margin it keeps beside the glyph), some points clear: the
      // offset is points of the page, where two points let them touch.
      const Rect r = RectDynamique72(staff, d);
      rx += float(r.right - r.left) - float(r.bottom - r.top) * 0.6f + 4.0f;
    }
    Ecrit(staff, k, d);
  }
}

void XMLProcessOctaveShift(XMLElt* element, Portee** staff, int32_t tick, int32_t index, int32_t divisions,
                           int32_t placement, int32_t finMesure) {
  if (!element || !staff) return;
  const char* type = XMLGetAttributeValue(element, "type");
  if (!type || std::strcmp(type, "stop")) {
    Pousse(kXMLPileOctaves, element, staff, tick, index, divisions);
    return;
  }
  XMLNoteStackEntry start;
  if (!Debut(kXMLPileOctaves, element, staff, &start)) return;
  const char* startType = XMLGetAttributeValue(start.element, "type");
  const bool up = startType && !std::strcmp(startType, "up");
  // Where the file does not place it, an octave line stands on its own side:
  // above the staff for notes played higher (8va), below for lower (8vb),
  // unless lyrics are below: then above, clear of them.
  int32_t cote = PlacementDebut(start.element);
  const bool paroles = (*staff)->ligneParolesAffichee || XMLPorteeAvecParoles(staff);
  if (cote == -1 && !paroles) cote = up ? 0 : 1;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  XMLCalculePosXY(start.element, start.staff, IndexDebut(start), int32_t(start.temps), int32_t(start.divisions), &x0,
                  &y0, cote, nullptr);
  XMLCalculePosXY(element, staff, index, tick, divisions, &x1, &y1, placement, nullptr, finMesure);
  // The line covers the notes the file writes between its start and its
  // stop, an offset moving the drawn end or not: the notes under it are
  // shifted as the file's order says.
  if (finMesure <= 0 || tick < finMesure) x1 = float(tick);
  // Lines of two octaves (15) and three (22) share the two-octave types.
  const int32_t taille = XMLGetAttributeLong(start.element, "size");
  const bool deux = taille == 15 || taille == 22;
  const int32_t kind = deux ? (up ? kDynOctaveMoins2 : kDynOctavePlus2) : (up ? kDynOctaveMoins1 : kDynOctavePlus1);
  Dynamique d;
  const int32_t k = NouvelleDynamique(staff, kind, &d);
  if (k < 0) return;
  d.debut = int32_t(start.temps);
  d.fin = Sature32(int64_t(x1) - 2);
  d.haut = Entier(y0);
  d.bas = Sature32(int64_t(d.haut) + 10);
  d.decalageGauche = d.decalageDroite = 0;
  d.actif = 1;
  if (taille == 22) d.valeur2 = kValeurTroisOctaves;
  Ecrit(staff, k, d);
}

namespace {

// The staff text made, or -1.
int32_t TexteDirection(XMLElt* element, Portee** staff, int32_t tick, int32_t index, int32_t divisions,
                       int32_t placement, const char* text, bool gras, int32_t finMesure = -1,
                       float* avance = nullptr) {
  if (!element || !staff) return -1;
  float x = 0, y = 0, rx = 0;
  const bool enFin = XMLCalculePosXY(element, staff, index, tick, divisions, &x, &y, placement, &rx, finMesure);
  int16_t justification = 0, halign = 0, valign = 0, size = 0;
  uint16_t font = kXMLFontSerif;
  uint8_t face[2] = {128, 0};
  RGBColor colour{0, 0, 0};
  float rotation = 0.0f;
  XMLGetTextStyle(element, &justification, &halign, &valign, &font, &size, face, &colour, &rotation);
  if (gras) face[0] |= bold;
  const int16_t taille = Court(std::trunc(double(size) / double(kXMLZoomImpression)));
  const int16_t dpi = GetDpiDest();
  SetDpiDest(72);
  SetTextFontSize(int16_t(font), taille == 0 ? 12 : taille);
  FontInfo info{};
  GetFontInfo(&info);
  // Words at the end of a measure end at its bar line; words after others
  // of the direction follow them.
  int32_t largeur = 0;
  if (enFin || avance) {
    TextFace(face[0] & 0x7F);
    // Up to the last word: white space after it does not show.
    const char* brut = GetTexteBrutTexteStyle(text);
    int32_t fin = int32_t(std::strlen(brut));
    if (enFin)
      while (fin > 0 && std::isspace(uint8_t(brut[fin - 1]))) fin--;
    largeur = UTFTextWidth(nullptr, brut, 0, fin) + 4;
    TextFace(0);
  }
  TextFont(0);
  TextSize(0);
  SetDpiDest(dpi);
  // The staff's object heights are what the import writes: eighths of a
  // staff space (the unit the model reads otherwise makes each one a space).
  (*staff)->uniteObjet = kXMLUniteObjet;
  // y is the baseline: the text's top stands its ascent above it, its
  // bottom its descent below, both clear of the staff.
  const float k = HuitiemesParPoint(staff);
  const float ascent = float(info.ascent) * k, descent = float(info.descent) * k;
  y = HorsPortee(staff, y, ascent, descent, placement);
  const int32_t i =
      CreeObjetTexte(staff, text, int16_t(font), taille, face[0], Entier(x), Entier(double(y) - ascent), rotation);
  if (i < 0) return -1;
  int32_t n = 0;
  Texte* t = GetTextesPortee(staff, &n);
  if (!t || i >= n) return -1;
  // A text of several lines reaches down by a line's height for each.
  const float ligne = float(info.ascent + info.descent + info.leading) * k;
  const float lignes = float(std::count(text, text + std::strlen(text), '\r'));
  t[i].bas = std::max(t[i].bas, Entier(double(y) + descent + double(ligne * lignes)));
  t[i].style.color = colour;
  if (enFin) {
    rx -= float(largeur);
  } else if (avance) {
    rx += *avance;
    *avance += float(largeur);
  }
  if (rx != 0.0f) t[i].extensionGauche = t[i].extensionDroite = Court(rx);
  return i;
}

}  // namespace

void XMLProcessRehearsal(XMLElt* element, Portee** staff, int32_t tick, int32_t index, int32_t divisions,
                         int32_t placement) {
  const char* text = XMLGetText(element);
  Document* doc = DocumentDe(staff);
  if (!text || !doc || !doc->partitionCourante) return;
  // The mark is shown where it stands, in bold and framed as the file
  // encloses it (a rectangle unless it says otherwise).
  const char* enclosure = XMLGetAttributeValue(element, "enclosure");
  const char* cadre = !enclosure || !std::strcmp(enclosure, "square") || !std::strcmp(enclosure, "rectangle") ? "$S"
                      : !std::strcmp(enclosure, "circle") || !std::strcmp(enclosure, "oval")                  ? "$O"
                                                                                                              : "";
  std::string marque = cadre;
  for (const char* c = text; *c; c++) {
    if (*c == '$') marque += '$';
    marque += *c;
  }
  TexteDirection(element, staff, tick, index, divisions, placement == -1 ? 1 : placement, marque.c_str(), true);
  Partition** score = doc->partitionCourante;
  int16_t bar = CvtTempsEnMesure(score, tick);
  if (bar < 0) bar = 0;
  const int16_t i = CreeCible(doc, bar);
  if (i < 0) return;
  Cible* c = reinterpret_cast<Cible*>(*(*score)->cibles) + i;
  CopieUTF8(c->nom, text, sizeof c->nom);
  (*score)->libellesCiblesAuto = 1;
  CreeLibellesCiblesAutomatiques(doc);
}

void XMLProcessWord(XMLElt* element, Portee** staff, int32_t tick, int32_t index, int32_t divisions, int32_t placement,
                    int32_t finMesure, float* avance) {
  if (!element) return;
  const char* brut = XMLGetText(element);
  std::string text = SansBlancsAuxBouts(brut);
  if (text.empty()) {
    // White space between two texts of a row keeps them apart.
    if (avance && brut && *brut && *avance > 0.0f) *avance += 3.0f;
    return;
  }
  TexteDirection(element, staff, tick, index, divisions, placement, text.c_str(), false, finMesure, avance);
}

// ------------------------------------------------------------------ events

namespace {

// A text whose last word is followed by a new line.
bool FinitUneLigne(const std::string& t) {
  const size_t k = t.find_last_not_of(" \t");
  return k != std::string::npos && (t[k] == '\n' || t[k] == '\r');
}

// Words without a place of their own follow the text before them.
bool SansPlacePropre(XMLElt* e) {
  if (!e || !XMLNameIs(e->name, "words")) return false;
  for (const char* a : {"default-x", "default-y", "relative-x", "relative-y"})
    if (XMLGetAttributeValue(e, a)) return false;
  return true;
}

}  // namespace

void XMLApplyDirectionEvent(const XMLEvent& event, int32_t tick, Document* doc, int32_t finMesure) {
  XMLElt* direction = event.element;
  Partition** score = doc ? doc->partitionCourante : nullptr;
  if (!direction || !score) return;
  const int32_t v = XMLLitNumeroPorteeOuVoix(XMLGetText(XMLGetChild(direction, "voice", 0)));
  const int32_t s = XMLLitNumeroPorteeOuVoix(XMLGetText(XMLGetChild(direction, "staff", 0)));
  Portee** staff = XMLGetPorteeFromId(event.part, uint32_t(s > 0 ? s - 1 : 0), uint32_t(v > 0 ? v - 1 : 0), -1);
  if (!staff) return;
  EtatDirection e;
  e.score = score;
  e.staff = staff;
  e.tick = tick;
  e.divisions = int32_t(event.divisions);
  e.placement = XMLGetPlacement(direction);

  XMLElt* premierSon = XMLGetChild(direction, "sound", 0);
  if (premierSon) Sauts(&e, premierSon);

  // The tempo: the last metronome, the last sound tempo.
  XMLElt* metronome = nullptr;
  XMLElt* sonTempo = nullptr;
  float tempo = 0.0f;
  for (int32_t i = 0; i < direction->nbChildren; i++) {
    XMLElt* c = direction->children[i];
    if (XMLNameIs(c->name, "direction-type")) {
      for (int32_t j = 0; j < c->nbChildren; j++)
        if (XMLNameIs(c->children[j]->name, "metronome")) metronome = c->children[j];
    } else if (XMLNameIs(c->name, "sound")) {
      const float t = XMLGetAttributeFloat(c, "tempo");
      if (Present(t)) {
        tempo = t;
        if (!sonTempo) sonTempo = c;
      }
    }
  }
  XMLElt* anchor = metronome ? metronome : sonTempo;
  const int32_t tempoPlacement = metronome ? Placement(metronome, e.placement) : e.placement;

  XMLElt* leading = nullptr;
  XMLElt* trailing = nullptr;
  // Words and dynamics that follow each other at one height ("subito" "p")
  // form a row, read left to right.
  float avance = 0.0f;
  bool rangee = false;
  std::string cleRangee;
  auto rang = [&](XMLElt* c, int32_t p) -> float* {
    const char* dy = XMLGetAttributeValue(c, "default-y");
    const char* ry = XMLGetAttributeValue(c, "relative-y");
    const std::string cle = std::to_string(p) + '/' + (dy ? dy : "") + '/' + (ry ? ry : "");
    if (!rangee || cle != cleRangee) {
      avance = 0.0f;
      cleRangee = cle;
      rangee = true;
    }
    return &avance;
  };
  // A direction that prints something prints its jump.
  bool imprime = false;
  for (int32_t i = 0; i < direction->nbChildren; i++) {
    XMLElt* type = direction->children[i];
    if (!XMLNameIs(type->name, "direction-type")) continue;
    imprime = imprime || type->nbChildren > 0;
    for (int32_t j = 0; j < type->nbChildren; j++) {
      XMLElt* c = type->children[j];
      const char* n = c->name;
      const int32_t p = Placement(c, e.placement);
      if (!std::strcmp(n, "dynamics")) {
        XMLProcessDynamic(c, staff, tick, -1, e.divisions, p, finMesure, rang(c, p));
      } else if (!std::strcmp(n, "wedge")) {
        XMLProcessWedge(c, staff, tick, -1, e.divisions, p, finMesure);
      } else if (!std::strcmp(n, "pedal")) {
        XMLProcessPedal(c, staff, tick, -1, e.divisions, p, finMesure);
      } else if (!std::strcmp(n, "rehearsal")) {
        XMLProcessRehearsal(c, staff, tick, -1, e.divisions, p);
      } else if (!std::strcmp(n, "octave-shift")) {
        XMLProcessOctaveShift(c, staff, tick, -1, e.divisions, p, finMesure);
      } else if (!std::strcmp(n, "bracket") || !std::strcmp(n, "dashes")) {
        LigneSpanner(c, staff, tick, p);
      } else if (!std::strcmp(n, "image")) {
        // SEAM(import): an image of a direction, once pictures are read.
      } else if (!std::strcmp(n, "words")) {
        if (anchor) {
          if (!leading) leading = c;
          else trailing = c;
        } else if (Courante(e)) {
          TexteSaut(&e, XMLGetText(c));
        } else {
          // Words that end a line, followed by words with no place of their
          // own, go on with them on the next line: one text of two lines.
          std::string suite = XMLGetText(c) ? XMLGetText(c) : "";
          bool lignes = false;
          while (j + 1 < type->nbChildren && FinitUneLigne(suite) && SansPlacePropre(type->children[j + 1])) {
            const char* t = XMLGetText(type->children[++j]);
            suite.erase(suite.find_last_not_of(" \t") + 1);
            suite += t ? t : "";
            lignes = true;
          }
          const std::string texte = SansBlancsAuxBouts(suite.c_str());
          if (!lignes) XMLProcessWord(c, staff, tick, -1, e.divisions, p, finMesure, rang(c, p));
          else if (!texte.empty())
            TexteDirection(c, staff, tick, -1, e.divisions, p, texte.c_str(), false, finMesure, rang(c, p));
        }
      } else if (!std::strcmp(n, "segno")) {
        SigneSaut(&e, 11, "$S");
      } else if (!std::strcmp(n, "coda")) {
        SigneSaut(&e, 12, "$C");
      }
    }
  }
  if (imprime) FinitTexteSaut(&e);
  if (anchor) MarqueTempo(&e, anchor, metronome, tempoPlacement, tempo, leading, trailing);
}

namespace {

// A figure's prefix or suffix as it is printed: accidentals as their signs,
// the slashes of a raised figure struck through the number before them.
const char* SigneChiffrage(const char* v, bool suffixe) {
  static const struct {
    const char* nom;
    const char* signe;
    const char* barre;  // struck through a number before it
  } kSignes[] = {
      {"sharp", "\u266F", nullptr},
      {"flat", "\u266D", nullptr},
      {"natural", "\u266E", nullptr},
      {"double-sharp", "\u00D7", nullptr},
      {"sharp-sharp", "\u266F\u266F", nullptr},
      {"flat-flat", "\u266D\u266D", nullptr},
      {"natural-sharp", "\u266E\u266F", nullptr},
      {"natural-flat", "\u266E\u266D", nullptr},
      {"plus", "+", nullptr},
      {"slash", "/", "\u0338"},
      {"back-slash", "\\", "\u20E5"},
      {"vertical", "|", "\u20D2"},
  };
  if (!v) return "";
  for (const auto& s : kSignes)
    if (!std::strcmp(v, s.nom)) return suffixe && s.barre ? s.barre : s.signe;
  return "";
}

}  // namespace

void XMLApplyFiguredBassEvent(const XMLEvent& event, int32_t tick, Document* doc, int32_t finMesure) {
  XMLElt* element = event.element;
  if (!element || !doc || !doc->partitionCourante) return;
  // The stack, top figure first, one line each: the number between its
  // prefix and suffix, in brackets when the file asks.
  const bool parentheses = Oui(XMLGetAttributeValue(element, "parentheses"));
  std::string pile;
  int32_t lignes = 0;
  for (int32_t i = 0; i < element->nbChildren; i++) {
    XMLElt* f = element->children[i];
    if (!f->name || !XMLNameIs(f->name, "figure")) continue;
    const std::string nombre = SansBlancsAuxBouts(XMLGetText(XMLGetChild(f, "figure-number", 0)));
    std::string ligne = SigneChiffrage(XMLGetText(XMLGetChild(f, "prefix", 0)), false);
    ligne += nombre;
    ligne += SigneChiffrage(XMLGetText(XMLGetChild(f, "suffix", 0)), !nombre.empty());
    // A figure held from the one before is a line where its number would be.
    if (ligne.empty() && XMLGetChild(f, "extend", 0)) ligne = "\u2014";
    if (ligne.empty()) continue;
    if (parentheses) ligne = "(" + ligne + ")";
    if (lignes++ > 0) pile += '\r';
    pile += ligne;
    if (lignes >= 16) break;
  }
  if (pile.empty()) return;
  XMLElt* note = event.noteSuivante;
  const int32_t v = XMLLitNumeroPorteeOuVoix(note ? XMLGetText(XMLGetChild(note, "voice", 0)) : nullptr);
  const int32_t s = XMLLitNumeroPorteeOuVoix(note ? XMLGetText(XMLGetChild(note, "staff", 0)) : nullptr);
  Portee** staff = XMLGetPorteeFromId(event.part, uint32_t(s > 0 ? s - 1 : 0), uint32_t(v > 0 ? v - 1 : 0), -1);
  if (!staff) return;
  // Each figure after the first at one note starts where those before it end.
  const int32_t debut = Sature32(int64_t(tick) + event.decalage);
  // Figures stand under the staff unless the file puts them above.
  const int32_t placement = XMLGetPlacement(element) == 1 ? 1 : 0;
  TexteDirection(element, staff, debut, -1, int32_t(event.divisions), placement, pile.c_str(), false, finMesure);
}

void XMLAjouteLigneOndulee(Portee** staff, int32_t debut, int32_t fin, bool dessus) {
  auto& etatU = etatUnite();
  if (staff && fin > debut && etatU.gLignes.size() < size_t(kXMLMaxEntreesPile))
    etatU.gLignes.push_back(LigneDirection{staff, debut, fin, kStyleLiaisonOndes, 0, dessus, true});
}

void XMLOublieLignesDirections() {
  auto& etatU = etatUnite();
  std::vector<DebutLigne>().swap(etatU.gDebutsLignes);
  std::vector<LigneDirection>().swap(etatU.gLignes);
  std::vector<std::pair<Portee**, int32_t>>().swap(etatU.gPedales);
}

namespace {

void EtendueTexte(const Texte& t, float* gauche, float* droite);
bool Encadre(const Texte& t);

// Where a line written with words at its start ("cresc. - - -") leaves its
// first note, in the points of its shape (six to a space): after the words
// on its side, half a space clear, so that the dashes continue them instead
// of running through them. Words at a later beat are not its own.
int32_t ApresLesMots(Portee** staff, const LigneDirection& l, int32_t tickNote) {
  constexpr int32_t kDepart = -2;  // from just left of the head without words
  if (tickNote != l.debut) return kDepart;
  float droite72 = -1e30f;
  int32_t n = 0;
  const Texte* textes = GetTextesPortee(staff, &n);
  for (int32_t i = 0; textes && i < n; i++) {
    const Texte& t = textes[i];
    if (t.ligne != kLigneTexteLibre || t.debut != l.debut || t.bas <= t.haut) continue;
    // The middle line is 16 eighths over the bottom one.
    if ((float(t.haut + t.bas) / 2.0f < -16.0f) != l.dessus) continue;
    float gauche = 0, droite = 0;
    EtendueTexte(t, &gauche, &droite);
    droite72 = std::max(droite72, droite);
  }
  if (droite72 <= -1e29f) return kDepart;
  const float points = droite72 * HuitiemesParPoint(staff) * 6.0f / 8.0f + 3.0f;
  return int32_t(std::clamp<long>(std::lround(points), kDepart, 127));
}

}  // namespace

void XMLAppliqueLignesDirections(Partition** score) {
  for (const LigneDirection& l : etatUnite().gLignes) {
    Portee** staff = l.staff;
    int32_t n = 0;
    if (!score || !staff || (*staff)->partition != score || !GetSignesPortee(staff, &n)) continue;
    // The first note from the start on, the last one starting by the stop
    // (before the end, for a wavy line).
    int32_t a = -1, b = -1;
    for (int32_t i = std::max(0, CvtTempsEnIndexNote(staff, l.debut) - 1); i < n; i++) {
      const int32_t t = CvtIndexNoteEnTemps(staff, i);
      if (t > l.fin || (l.onde && t >= l.fin)) break;
      const Signe* s = GetSignesPortee(staff, &n);
      if (s[i].kind < 0 || t < l.debut) continue;
      if (a < 0) a = i;
      b = i;
    }
    // A wavy line over one note ends at the sign that follows it, a rest
    // too, in its bar: it stops short of that sign instead of passing its
    // last note's head.
    bool jusquAuSuivant = false;
    if (l.onde && a >= 0 && b == a) {
      const Signe* s = GetSignesPortee(staff, &n);
      int32_t k = a;
      while (k + 1 < n && (s[k].flags & kSigneAccordSuite)) k++;
      Partition** sc = (*staff)->partition;
      if (k + 1 < n && CvtTempsEnMesure(sc, CvtIndexNoteEnTemps(staff, k + 1)) == CvtTempsEnMesure(sc, l.debut)) {
        b = k + 1;
        jusquAuSuivant = true;
      }
    }
    if (a < 0 || b <= a) continue;
    // Its height in spaces over the top line: clear of every head (and stem
    // on its side) it spans, at least two spaces off the staff.
    float y = l.dessus ? 2.0f : -6.0f;
    for (int32_t i = a; i <= b; i++) {
      const Signe* s = GetSignesPortee(staff, &n);
      if (s[i].kind < 0) continue;
      const bool bas = (s[i].flags & kSigneQueueEnBas) != 0;
      const float h = float(XMLGetInterligneNote(staff, i, nullptr)) / 2.0f;
      y = l.dessus ? std::max(y, h + (bas ? 1.5f : 5.0f)) : std::min(y, h - (bas ? 5.0f : 1.5f));
    }
    const int32_t pa = GetSignesPortee(staff, &n)[a].kind, pb = GetSignesPortee(staff, &n)[b].kind;
    const int32_t ta = CvtIndexNoteEnTemps(staff, a), tb = CvtIndexNoteEnTemps(staff, b);
    const int32_t s = XMLBoutLibre(staff, ta, pa, true);
    if (s < 0) continue;
    const int32_t d = jusquAuSuivant ? RechercheSigne(staff, tb, pb) : XMLBoutLibre(staff, tb, pb, false);
    if (d < 0 || d == s || !SetLiaison(staff, s, staff, d, kLiaisonCoule)) continue;
    ParamEffet* e = GetParamEffetIndexNote(staff, s);
    if (!e) continue;
    // The ends at the hooks' tips, a space off the line; the control point
    // on the line. Points of a standard staff: six to a space.
    const float pointe = y - float(l.crochet);
    auto dy = [&](int32_t i) {
      // A rest stands on the middle line, moved by its offset (thirds of a
      // step); a note at its step.
      const Signe r = GetSignesPortee(staff, &n)[i];
      const float h = r.kind < 0 ? (r.kind == kSigneSpecial ? -3.0f : -2.0f) + float(r.decalageSilence) / 6.0f
                                 : float(XMLGetInterligneNote(staff, i, nullptr)) / 2.0f;
      return int32_t(std::clamp<long>(std::lround((h - pointe) * 6.0f), -127, 127));
    };
    DataLiaison* r = &e->liaison;
    r->formeType = 0;
    SetChampFormeLiaison(r, kFormeLiaisonStyle, l.style, 4);
    SetChampFormeLiaison(r, kFormeLiaisonDebutDx, l.onde ? -2 : ApresLesMots(staff, l, ta), 1);
    SetChampFormeLiaison(r, kFormeLiaisonDebutDy, dy(s), 1);
    SetChampFormeLiaison(r, kFormeLiaisonControleX, 500, 2);
    SetChampFormeLiaison(r, kFormeLiaisonControleY, -1000 * l.crochet, 2);
    SetChampFormeLiaison(r, kFormeLiaisonFinDx, jusquAuSuivant ? -4 : 9, 1);
    SetChampFormeLiaison(r, kFormeLiaisonFinDy, dy(d), 1);
    SetChampFormeLiaison(r, kFormeLiaisonGarde, 1, 2);
    // A thin line: the pen of a line style is a fifth of the thickness.
    SetChampFormeLiaison(r, kFormeLiaisonEpaisseur, kEpaisseurLigne, 1);
  }
  XMLOublieLignesDirections();
}

int32_t GetValueFromJumpDict(const char* kind, const char* value) {
  auto& etatU = etatUnite();
  JumpDictEntry entree;
  std::memset(&entree, 0, sizeof entree);
  CopieUTF8(entree.kind, kind ? kind : "", sizeof entree.kind);
  CopieUTF8(entree.value, value ? value : "", sizeof entree.value);
  if (!etatU.jumpDict) etatU.jumpDict = NewHandle(0);
  if (!etatU.jumpDict) return 0;
  const int32_t n = int32_t(GetHandleSize(etatU.jumpDict) / Size(sizeof(JumpDictEntry)));
  int32_t ordinal = 0;
  for (int32_t i = 0; i < n; i++) {
    const JumpDictEntry& d = reinterpret_cast<const JumpDictEntry*>(*etatU.jumpDict)[i];
    if (std::strcmp(d.kind, entree.kind)) continue;
    if (!std::strcmp(d.value, entree.value)) return ordinal;
    ordinal++;
  }
  if (!RetailleHandle(etatU.jumpDict, Size(n + 1) * Size(sizeof(JumpDictEntry)))) return ordinal;
  reinterpret_cast<JumpDictEntry*>(*etatU.jumpDict)[n] = entree;
  return ordinal;
}

void XMLDisposeJumpDict() { LibereHandle(&etatUnite().jumpDict); }

// ------------------------------------------------------------------ finish

void XMLFinalizeDynamics(Document* doc) {
  Partition** score = doc ? doc->partitionCourante : nullptr;
  if (!score) return;
  // The middle of a five-line staff, in the objects' eighths of a space
  // below the bottom line.
  constexpr int32_t kMilieu = -16;
  for (int16_t s = 0; s < (*score)->nbPortees; s++) {
    Portee** staff = GetPorteeIndex(score, s);
    int32_t n = 0;
    Dynamique* d = GetDynamiquesPortee(staff, &n);
    if (!d) continue;
    for (int32_t i = 0; i < n; i++) d[i].accolade = 0;
    if (!IsPorteeInAccolade(staff)) continue;
    const bool premiere = IsPremierePorteeAccolade(staff), derniere = IsDernierePorteeAccolade(staff);
    d = GetDynamiquesPortee(staff, &n);
    for (int32_t i = 0; i < n; i++) {
      if (premiere) d[i].accolade = d[i].haut >= kMilieu ? 1 : 0;
      else if (derniere) d[i].accolade = d[i].haut < kMilieu ? 1 : 0;
      else d[i].accolade = 1;
    }
  }
}

namespace {

// What the notes take up over and under a staff, in the objects' eighths of
// a space (0 on the bottom line, down positive).
struct Etendue {
  float haut = 0.0f, bas = 0.0f;
  bool vide = true;
};

// A note of a tuplet whose number or bracket is shown: they stand past the
// stem's tip on its side (on the head's side when the tuplet is turned
// over, or on the side the file asks for), two spaces for the bracket, its
// number and some air.
void BordTuplet(const Signe& s, float y, float* haut, float* bas) {
  constexpr uint16_t kRapport = 0x00FF, kCrochet = 0x0600, kSansNombre = 0x0800, kRetourne = 0x2000;
  if (!(s.motTuplet & kRapport) || ((s.motTuplet & kSansNombre) && !(s.motTuplet & kCrochet))) return;
  const bool enBas = (s.flags & kSigneQueueEnBas) != 0, retourne = (s.motTuplet & kRetourne) != 0;
  const float tige = s.duree < 4 * 40320 ? 28.0f : 4.0f;
  const bool dessous = (s.motTuplet & kTupletDessous) || (!(s.motTuplet & kTupletDessus) && enBas != retourne);
  if (dessous) *bas = std::max(*bas, y + (enBas ? tige : 4.0f) + 16.0f);
  else *haut = std::min(*haut, y - (enBas ? 4.0f : tige) - 16.0f);
}

// The marks of a note starting where a direction stands (a trill's sign, an
// accent, a fermata) are ink the words and dynamics at its beat stand clear
// of as of its head: words written at a trilled note went over its "tr".
// `y` is the head's line, in eighths of a space.
void MarksDeLaNote(Portee** staff, int32_t i, bool commence, float y, float* haut, float* bas) {
  int32_t n = 0;
  const Signe* signes = GetSignesPortee(staff, &n);
  if (!commence || !signes || i < 0 || i >= n || signes[i].indexParamEffet < 0) return;
  int16_t marksHaut = 0, marksBas = 0;
  CalculeDeltaYMarks(staff, i, &marksHaut, &marksBas, false);
  // The extent comes in points: back to the roll's pixels, then eighths.
  Partition** score = (*staff)->partition;
  const float il = (*staff)->interligneRuban > 0.0f ? (*staff)->interligneRuban : 6.0f;
  const auto huitiemes = [&](int16_t v) { return float(score ? ZoomRuban(score, v) : v) * 8.0f / il; };
  if (marksHaut < 0) *haut = std::min(*haut, y + huitiemes(marksHaut));
  if (marksBas > 0) *bas = std::max(*bas, y + huitiemes(marksBas));
}

// The heads and stems of one staff record's notes that start from `debut` to
// `fin`, and of those still sounding at `debut`, added to `e`. A head reaches
// half a space around its line, a stem three and a half spaces on its side.
void AjouteEtendueNotes(Portee** staff, int32_t debut, int32_t fin, Etendue& e) {
  int32_t n = 0;
  if (!GetSignesPortee(staff, &n) || n <= 0) return;
  // Notes sounding at the start: a chord and its voices lie just before it.
  constexpr int32_t kRecul = 16;
  // Heights only: no walk of the accidentals from each bar's start.
  LignesSeules hauteur;
  const int32_t premier = CvtTempsEnIndexNote(staff, debut);
  for (int32_t i = std::max(0, (premier < 0 ? n : premier) - kRecul); i < n; i++) {
    const int32_t t = CvtIndexNoteEnTemps(staff, i);
    if (t > fin) break;
    const Signe s = GetSignesPortee(staff, &n)[i];
    if (s.kind < 0) continue;
    if (t < debut && int64_t(t) + s.duree <= debut) continue;
    const float y = (-4.0f - float(XMLGetInterligneNote(staff, i, nullptr)) / 2.0f) * 8.0f;
    float haut = y - 4.0f, bas = y + 4.0f;
    constexpr int32_t kRonde = 4 * 40320;
    if (s.duree < kRonde) {
      // A held note's down stem hangs from its head's left side, behind what
      // starts after it.
      if (s.flags & kSigneQueueEnBas) {
        if (t >= debut) bas = std::max(bas, y + 28.0f);
      } else {
        haut = std::min(haut, y - 28.0f);
      }
    }
    BordTuplet(s, y, &haut, &bas);
    MarksDeLaNote(staff, i, t >= debut, y, &haut, &bas);
    e.haut = e.vide ? haut : std::min(e.haut, haut);
    e.bas = e.vide ? bas : std::max(e.bas, bas);
    e.vide = false;
  }
}

// Calls f with every voice drawn on the staff: the voices of a staff merged
// into one share its marks and words, which stand clear of all of them.
template <class F>
void PourChaqueVoix(Portee** staff, F f, bool batterie = false) {
  Partition** score = staff ? (*staff)->partition : nullptr;
  if (!score || (*staff)->modeFusion == kFusionAucune) {
    f(staff);
    return;
  }
  const int16_t premier = CvtIndexPorteeEnIndexPorteeDebutFusion(score, (*staff)->index);
  const int16_t dernier = CvtIndexPorteeEnIndexPorteeFinFusion(score, premier);
  for (int16_t k = premier; k <= dernier; k++) {
    Portee** voix = GetPorteeIndex(score, k);
    if (voix && ((*voix)->type == kTypePorteeStandard || (batterie && (*voix)->type == kTypePorteeBatterieStd)))
      f(voix);
  }
}

// The notes of every voice drawn on the staff.
Etendue EtendueNotes(Portee** staff, int32_t debut, int32_t fin) {
  Etendue e;
  PourChaqueVoix(staff, [&](Portee** voix) { AjouteEtendueNotes(voix, debut, fin, e); });
  return e;
}

// The rows the cells of one of a staff's text lines take (from `haut` to
// `bas`, in the same eighths), or none.
struct Rangees {
  float haut = 0.0f, bas = 0.0f;
  bool vide = true;
};
// The rows of a line's texts; with `garde`, of those of its texts it keeps
// (by index).
template <class Garde>
Rangees RangeesLigne(Portee** staff, uint32_t ligne, bool montree, int32_t origine72, int32_t vers, Garde garde) {
  Rangees r;
  int32_t n = 0, haut = INT32_MAX, bas = INT32_MIN;
  if (montree) {
    GetTextesPortee(staff, &n);
    for (int32_t i = 0; i < n; i++) {
      const Texte t = GetTextesPortee(staff, &n)[i];
      if (t.ligne == ligne && !t.cache && t.bas > t.haut && (vers < 0 || t.passage == vers) && garde(i)) {
        haut = std::min(haut, t.haut);
        bas = std::max(bas, t.bas);
      }
    }
  }
  if (haut >= bas) return r;
  const Portee& p = **staff;
  // The staff's 72-dpi lengths in eighths of its space.
  const float huitiemes = 8.0f * 12.0f / float(p.aspect.tailleUnite > 0 ? p.aspect.tailleUnite : 72);
  const float origine = float(origine72) - float(p.decalageLigneBasBaseRuban);
  r.haut = (origine + float(haut)) * huitiemes;
  r.bas = (origine + float(bas)) * huitiemes;
  r.vide = false;
  return r;
}
Rangees RangeesLigne(Portee** staff, uint32_t ligne, bool montree, int32_t origine72, int32_t vers = -1) {
  return RangeesLigne(staff, ligne, montree, origine72, vers, [](int32_t) { return true; });
}

// The chord names' rows widened by the frames over the staff: a text over
// the staff rises over a frame as over a name (it was written across the
// grid). Frames stand in the object unit of the staff's free texts.
Rangees AvecCadres(Portee** staff, Rangees r) {
  const Portee& p = **staff;
  if (!p.diagrammes) return r;
  const int32_t n =
      std::min<int32_t>(p.nbDiagrammes, int32_t(GetHandleSize(p.diagrammes) / Size(sizeof(PlacementDiagramme))));
  for (int32_t i = 0; i < n; i++) {
    const PlacementDiagramme& d = reinterpret_cast<const PlacementDiagramme*>(*p.diagrammes)[i];
    // Over the staff only: a frame under it leaves the texts there alone.
    if (d.bas <= d.haut || (float(d.haut) + float(d.bas)) / 2.0f > -16.0f) continue;
    r.haut = r.vide ? float(d.haut) : std::min(r.haut, float(d.haut));
    r.bas = r.vide ? float(d.bas) : std::max(r.bas, float(d.bas));
    r.vide = false;
  }
  return r;
}

// How far a box from `haut` to `bas` moves down (positive) or up to stand
// clear of the notes on its side of the staff and of the rows of text there:
// under the staff below the lyric rows where it would touch them, over it
// above the chord names.
float Degagement(float haut, float bas, const Etendue& notes, const Rangees& paroles, const Rangees& accords) {
  constexpr float kAir = 4.0f;
  constexpr float kMilieu = -16.0f;
  float d = 0.0f;
  if ((haut + bas) / 2.0f > kMilieu) {
    if (!notes.vide && haut < notes.bas + kAir) d = notes.bas + kAir - haut;
    // A space under the verses: their descenders reach below their rows.
    if (!paroles.vide && haut + d < paroles.bas && bas + d > paroles.haut) d = paroles.bas + 2.0f * kAir - haut;
  } else {
    if (!notes.vide && bas > notes.haut - kAir) d = notes.haut - kAir - bas;
    if (!accords.vide && haut + d < accords.bas && bas + d > accords.haut) d = accords.haut - kAir - bas;
  }
  return d;
}

// A dynamic drawn as letters (not a hairpin, an octave line, a tempo or a
// pedal mark).
bool Lettres(const Dynamique& d) {
  return d.type >= kDynPremiereNuance && d.type != kDynTempo && d.type != kDynPedaleEnfoncee &&
         d.type != kDynPedaleRelachee && !(d.type >= kDynOctavePlus1 && d.type <= kDynOctaveMoins2);
}

// What a dynamic inks, in eighths of a space: as EtendueVerticaleDynamique
// gives it, except that letters drawn as glyphs stand on a baseline a space
// over their box's bottom and rise from it by their own height: an f, an s
// or an r near two spaces (over the box's top), a p or an m about one; the
// descenders of p and f hang some two thirds of a space under it.
void EncreDynamique(Portee** staff, const Dynamique& d, int32_t* haut, int32_t* bas) {
  *haut = d.haut;
  *bas = d.bas;
  EtendueVerticaleDynamique(staff, &d, haut, bas);
  if (!Lettres(d) || d.texte[0] != 0 || d.bas <= d.haut) return;
  static constexpr int32_t kHautes[] = {7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 25, 29, 30, 31, 32, 33};
  const bool haute = std::find(std::begin(kHautes), std::end(kHautes), d.type) != std::end(kHautes);
  const float g = float(d.taille != 0 ? d.taille : 100) / 100.0f;
  const float ligne = float(d.bas) - 8.0f;
  *haut = Entier(std::floor(ligne - (haute ? 1.8f : 1.1f) * 8.0f * g));
  *bas = Entier(std::ceil(ligne + 0.65f * 8.0f * g));
}

// A hairpin that starts at a dynamic's note on its side starts after the
// dynamic's letters; one that ends at a dynamic's note stops before them
// ("p < f" reads as three signs in a row, not as letters run through).
void SouffletsEntreLettres(Portee** staff) {
  constexpr int32_t kMemeTemps = 2;
  constexpr float kEcart = 3.0f;
  constexpr int32_t kMilieu = -16;
  int32_t n = 0;
  const Dynamique* liste = GetDynamiquesPortee(staff, &n);
  if (!liste) return;
  // The letters by start: each hairpin looks at those near its two ends
  // only. Letters are not hairpins: the loop moves none of them.
  std::vector<std::pair<int32_t, int32_t>> lettres;
  for (int32_t k = 0; k < n; k++)
    if (Lettres(liste[k])) lettres.emplace_back(liste[k].debut, k);
  std::sort(lettres.begin(), lettres.end());
  std::vector<int32_t> proches;
  for (int32_t i = 0; i < n; i++) {
    Dynamique h = GetDynamiquesPortee(staff, &n)[i];
    if (h.type != kDynCrescendo && h.type != kDynDecrescendo) continue;
    const bool dessous = h.haut + h.bas > 2 * kMilieu;
    float gauche = float(h.decalageGauche), droite = float(h.decalageDroite);
    // Those starting within kMemeTemps of either end (one near both is seen
    // twice: the widths taken are a maximum and a minimum).
    proches.clear();
    for (const int64_t bout : {int64_t(h.debut), int64_t(h.fin)}) {
      auto it = std::lower_bound(lettres.begin(), lettres.end(), bout - kMemeTemps,
                                 [](const std::pair<int32_t, int32_t>& e, int64_t t) { return e.first < t; });
      for (; it != lettres.end() && it->first <= bout + kMemeTemps; ++it) proches.push_back(it->second);
    }
    for (const int32_t k : proches) {
      const Dynamique l = GetDynamiquesPortee(staff, &n)[k];
      if (!Lettres(l) || (l.haut + l.bas > 2 * kMilieu) != dessous) continue;
      const bool auDebut = std::abs(int64_t(l.debut) - h.debut) <= kMemeTemps;
      const bool aLaFin = std::abs(int64_t(l.debut) - h.fin) <= kMemeTemps && h.fin > h.debut;
      if (!auDebut && !aLaFin) continue;
      // The letters' width, without the margin the measured box keeps.
      const Rect r = RectDynamique72(staff, l);
      const float largeur = float(r.right - r.left) - float(r.bottom - r.top) * 0.6f;
      if (auDebut) gauche = std::max(gauche, float(l.decalageGauche) + largeur + kEcart);
      else droite = std::min(droite, float(l.decalageGauche) - kEcart);
    }
    Dynamique* d = GetDynamiquesPortee(staff, &n) + i;
    d->decalageGauche = Court(gauche);
    d->decalageDroite = Court(droite);
  }
}

// The lyric rows of a staff stand below its lowest head or stem, half a space
// clear: a staff that reaches lower than the line's place has the line
// moved down for the whole piece (as a notation program keeps one lyric
// baseline per staff), and its height follows.
// Ink under the staff that is not a note's (a slur bulging down) reaches
// `autreBas`. Returns how far the rows went down, in eighths of a space.
float ParolesSousLesNotes(Partition** score, Portee** staff, float autreBas = -1e30f) {
  const Rangees paroles =
      RangeesLigne(staff, kLigneTexteParoles, (*staff)->ligneParolesAffichee, (*staff)->hauteurBaseLigneTexte);
  if (paroles.vide) return 0.0f;
  Etendue notes = EtendueNotes(staff, 0, INT32_MAX);
  if (autreBas > -1e29f) {
    notes.bas = notes.vide ? autreBas : std::max(notes.bas, autreBas);
    notes.vide = false;
  }
  constexpr float kAir = 4.0f;
  if (notes.vide || paroles.haut >= notes.bas + kAir) return 0.0f;
  const float huitiemes = 8.0f * 12.0f / float((*staff)->aspect.tailleUnite > 0 ? (*staff)->aspect.tailleUnite : 72);
  const int32_t descente = int32_t(std::ceil((notes.bas + kAir - paroles.haut) / huitiemes));
  const int16_t dpi = GetDpiDest();
  SetDpiPartition(score);
  SetLigneBaseKaraoke(staff, Sature16(Zoom(int32_t((*staff)->hauteurBaseLigneTexte) + descente)));
  SetDpiDest(dpi);
  CheckHauteurPortee(staff);
  return float(descente) * huitiemes;
}

}  // namespace

namespace {

// A record's top and bottom moved by dy, held in range.
template <class Objet>
void Decale(Objet& o, int32_t dy) {
  o.haut = Sature32(int64_t(o.haut) + dy);
  o.bas = Sature32(int64_t(o.bas) + dy);
}

// The move that takes a record's height clear of the notes from debut to fin
// and of the lyric and chord rows. The staff's lists may move while the notes
// are measured: the record is read first, moved by the caller afterwards.
template <class Objet>
int32_t DegagementEntre(Portee** staff, const Objet& o, int32_t debut, int32_t fin, const Rangees& paroles,
                        const Rangees& accords) {
  const float haut = float(o.haut), bas = float(o.bas);
  const Etendue notes = EtendueNotes(staff, debut, fin);
  return Entier(std::round(Degagement(haut, bas, notes, paroles, accords)));
}

// The left and right ends of a free text, 72-dpi points from its tick's x:
// its offset and its words' width in its style.
void EtendueTexte(const Texte& t, float* gauche, float* droite) {
  const char* styled = t.texte ? reinterpret_cast<const char*>(*t.texte) : nullptr;
  const char* brut = styled ? GetTexteBrutTexteStyle(styled) : "";
  const int16_t dpi = GetDpiDest();
  SetDpiDest(72);
  SetTextFontSize(t.style.font, t.style.size == 0 ? 12 : t.style.size);
  TextFace(t.style.face & 0x7F);
  const int32_t largeur = UTFTextWidth(nullptr, brut, 0, int32_t(std::strlen(brut)));
  TextFace(0);
  TextFont(0);
  TextSize(0);
  SetDpiDest(dpi);
  *gauche = float(t.extensionGauche);
  *droite = *gauche + float(largeur);
}

// A rehearsal mark: a text in a frame (a square or an oval).
bool Encadre(const Texte& t) {
  const char* brut = t.texte ? GetTexteBrutTexteStyle(reinterpret_cast<const char*>(*t.texte)) : "";
  return brut[0] == '$' && (brut[1] == 'S' || brut[1] == 'O');
}

// A text over the staff that stands with a tempo mark (a rehearsal mark over
// "Allegro", at one beat) goes above it, half a space clear, instead of on
// it: the two would cover each other. A text its offset keeps beside the
// mark stays at its own height. `cote(tempo, texte)` tells whether the two
// stand over one another sideways.
template <class Cote>
void TextesAuDessusDesTempos(Portee** staff, Cote cote) {
  constexpr int32_t kAir = 4;
  int32_t nd = 0, nt = 0;
  GetDynamiquesPortee(staff, &nd);
  GetTextesPortee(staff, &nt);
  for (int32_t i = 0; i < nt; i++) {
    Texte* t = GetTextesPortee(staff, &nt) + i;
    if (t->ligne != kLigneTexteLibre || t->bas > -16) continue;
    for (int32_t j = 0; j < nd; j++) {
      const Dynamique* d = GetDynamiquesPortee(staff, &nd) + j;
      if (d->type != kDynTempo || d->bas > -16) continue;
      if (t->haut >= d->bas || t->bas <= d->haut - kAir) continue;
      const Dynamique tempo = *d;
      const bool meme = cote(j, i);
      t = GetTextesPortee(staff, &nt) + i;
      if (!meme) continue;
      Decale(*t, Sature32(int64_t(tempo.haut) - kAir - t->bas));
    }
  }
}

// Before any layout: a text at the tempo mark's beat, set against it by
// their offsets from that beat.
void TextesAuDessusDesTempos(Portee** staff) {
  constexpr int32_t kMemeTemps = kDureeRonde / 4;
  TextesAuDessusDesTempos(staff, [&](int32_t j, int32_t i) {
    int32_t nd = 0, nt = 0;
    const Dynamique tempo = GetDynamiquesPortee(staff, &nd)[j];
    const Texte t = GetTextesPortee(staff, &nt)[i];
    if (std::abs(int64_t(tempo.debut) - t.debut) >= kMemeTemps) return false;
    float gauche = 0, droite = 0;
    EtendueTexte(t, &gauche, &droite);
    const Rect r = RectDynamique72(staff, tempo);
    const float tGauche = float(tempo.decalageGauche), tDroite = tGauche + float(r.right - r.left);
    return droite > tGauche && gauche < tDroite;
  });
}

}  // namespace

namespace {

// Syllables sung on rests stand on their verse's row, centred under their
// rest as the syllables of notes are; without a row of their verse, on the
// lyrics' first.
void SyllabesSurSilences(Portee** staff) {
  const Portee& p = **staff;
  int32_t n = 0;
  GetTextesPortee(staff, &n);
  for (int32_t i = 0; i < n; i++) {
    Texte* t = GetTextesPortee(staff, &n) + i;
    if (t->ligne != kLigneTexteLibre || t->versSurSilence <= 0) continue;
    Rangees rang =
        RangeesLigne(staff, kLigneTexteParoles, p.ligneParolesAffichee, p.hauteurBaseLigneTexte, t->versSurSilence - 1);
    if (rang.vide) rang = RangeesLigne(staff, kLigneTexteParoles, p.ligneParolesAffichee, p.hauteurBaseLigneTexte, 0);
    if (rang.vide) continue;
    FontInfo info{};
    XMLMetriquesPolice72(t->style.font, t->style.size, &info);
    (*staff)->uniteObjet = kXMLUniteObjet;
    t->haut = Entier(rang.haut);
    t->bas = t->haut + Entier(float(info.ascent + info.descent) * HuitiemesParPoint(staff));
    float gauche = 0, droite = 0;
    EtendueTexte(*t, &gauche, &droite);
    t->extensionGauche = t->extensionDroite = Court(-(droite - gauche) / 2.0f + 4.0f);
  }
}

}  // namespace

void XMLMetriquesPolice72(int16_t font, int16_t size, FontInfo* info) {
  const int16_t dpi = GetDpiDest();
  SetDpiDest(72);
  SetTextFontSize(font, size == 0 ? 12 : size);
  GetFontInfo(info);
  TextFont(0);
  TextSize(0);
  SetDpiDest(dpi);
}

namespace {

// Every dynamic, hairpin, pedal, octave and tempo mark of the staff off the
// heads and stems it stands at or spans, and off the word rows.
void DegageDynamiques(Portee** staff, const Rangees& paroles, const Rangees& accords) {
  int32_t n = 0;
  GetDynamiquesPortee(staff, &n);
  for (int32_t i = 0; i < n; i++) {
    Dynamique* d = GetDynamiquesPortee(staff, &n) + i;
    // A line spans its notes; a letter, a pedal or a tempo mark stands at one.
    const bool ligne = d->type == kDynCrescendo || d->type == kDynDecrescendo ||
                       (d->type >= kDynOctavePlus1 && d->type <= kDynOctaveMoins2);
    // Measured as drawn: a pedal mark's glyph rises over its box's top, an
    // f over its letters' box.
    Dynamique encre = *d;
    EncreDynamique(staff, *d, &encre.haut, &encre.bas);
    const int32_t dy =
        DegagementEntre(staff, encre, d->debut, ligne ? std::max(d->debut, d->fin) : d->debut, paroles, accords);
    if (dy == 0) continue;
    // Tempo marks of one time stand one over the other: those beyond this
    // one, on the side it moves to, move with it instead of being run into.
    const Dynamique avant = *d;
    Decale(GetDynamiquesPortee(staff, &n)[i], dy);
    if (avant.type != kDynTempo) continue;
    for (int32_t j = 0; j < n; j++) {
      Dynamique& e = GetDynamiquesPortee(staff, &n)[j];
      if (j == i || e.type != kDynTempo || e.debut != avant.debut) continue;
      if (dy < 0 ? e.bas <= avant.haut : e.haut >= avant.bas) Decale(e, dy);
    }
  }
}

}  // namespace

void XMLDegageDynamiques(Partition** score) {
  if (!score) return;
  for (int16_t s = 0; s < (*score)->nbPortees; s++) {
    Portee** staff = GetPorteeIndex(score, s);
    if (!staff || (*staff)->type != kTypePorteeStandard) continue;
    const Portee& p = **staff;
    DegageDynamiques(staff, RangeesLigne(staff, kLigneTexteParoles, p.ligneParolesAffichee, p.hauteurBaseLigneTexte),
                     RangeesLigne(staff, kLigneTexteAccords, p.ligneAccordsAffichee, p.ligneAccord));
  }
}

namespace {

// Dynamics under a staff that carries lyrics stand between the staff and the
// verses, as engravers set them: each is first taken clear of its notes, and
// the lyric rows go down below the lowest of those that reach them (one
// lyric baseline for the staff's whole piece). Pedal, octave and tempo marks
// are no dynamics: they keep to their own rules.
bool NuanceDessous(const Dynamique& d) {
  constexpr int32_t kMilieu = -16;
  const bool soufflet = d.type == kDynCrescendo || d.type == kDynDecrescendo;
  return (soufflet || Lettres(d)) && d.haut + d.bas > 2 * kMilieu;
}

// The lowest ink of the dynamics under the staff that stand over the lyric
// rows or on them (one the file places past the rows stays under them), in
// eighths of a space; none when there are no rows or no such dynamics.
// Each dynamic under the staff whose ink stands over the lyric rows or on
// them, with that ink (index, record, ink).
template <typename F>
void PourNuancesSurParoles(Portee** staff, const Rangees& paroles, F f) {
  if (paroles.vide) return;
  int32_t n = 0;
  GetDynamiquesPortee(staff, &n);
  for (int32_t i = 0; i < n; i++) {
    const Dynamique d = GetDynamiquesPortee(staff, &n)[i];
    if (!NuanceDessous(d)) continue;
    Dynamique encre = d;
    EncreDynamique(staff, d, &encre.haut, &encre.bas);
    if (float(encre.haut) < paroles.bas) f(i, d, encre);
  }
}

float BasNuancesSurParoles(Portee** staff, const Rangees& paroles) {
  float bas = -1e30f;
  PourNuancesSurParoles(staff, paroles, [&](int32_t, const Dynamique&, const Dynamique& encre) {
    bas = std::max(bas, float(encre.bas));
  });
  return bas;
}

void DynamiquesAuDessusDesParoles(Partition** score, Portee** staff) {
  const Rangees paroles =
      RangeesLigne(staff, kLigneTexteParoles, (*staff)->ligneParolesAffichee, (*staff)->hauteurBaseLigneTexte);
  if (paroles.vide) return;
  PourNuancesSurParoles(staff, paroles, [&](int32_t i, const Dynamique& d, const Dynamique& encre) {
    const bool soufflet = d.type == kDynCrescendo || d.type == kDynDecrescendo;
    const int32_t dy =
        DegagementEntre(staff, encre, d.debut, soufflet ? std::max(d.debut, d.fin) : d.debut, Rangees{}, Rangees{});
    int32_t n = 0;
    Decale(GetDynamiquesPortee(staff, &n)[i], dy);
  });
  const float bas = BasNuancesSurParoles(staff, paroles);
  if (bas > -1e29f) ParolesSousLesNotes(score, staff, bas);
}

}  // namespace

void XMLDegageDirections(Document* doc) {
  Partition** score = doc ? doc->partitionCourante : nullptr;
  if (!score) return;
  for (int16_t s = 0; s < (*score)->nbPortees; s++) {
    Portee** staff = GetPorteeIndex(score, s);
    if (!staff || (*staff)->type != kTypePorteeStandard) continue;
    ParolesSousLesNotes(score, staff);
    DynamiquesAuDessusDesParoles(score, staff);
    const Portee& p = **staff;
    const Rangees paroles = RangeesLigne(staff, kLigneTexteParoles, p.ligneParolesAffichee, p.hauteurBaseLigneTexte);
    const Rangees accords =
        AvecCadres(staff, RangeesLigne(staff, kLigneTexteAccords, p.ligneAccordsAffichee, p.ligneAccord));
    SouffletsEntreLettres(staff);
    SyllabesSurSilences(staff);
    DegageDynamiques(staff, paroles, accords);
    int32_t n = 0;
    GetTextesPortee(staff, &n);
    for (int32_t i = 0; i < n; i++) {
      Texte* t = GetTextesPortee(staff, &n) + i;
      if (t->ligne != kLigneTexteLibre || t->versSurSilence > 0) continue;
      // A rehearsal letter rises over the chord names under its own width
      // only, measured once the marks are spread over the roll's bars: over
      // the row of the whole staff it stood high over bars with no chord.
      const int32_t dy = DegagementEntre(staff, *t, t->debut, t->debut, paroles, Encadre(*t) ? Rangees{} : accords);
      Decale(GetTextesPortee(staff, &n)[i], dy);
    }
    TextesAuDessusDesTempos(staff);
  }
}

namespace {

// A slur over a staff on the piano roll: its ends and the point its curve
// passes through between them.
struct CouleDessus {
  BigPt a, c, b;
};

// Where the curve through a slur's three points stands at x: the parabola
// through them (the drawn spline stays within a few pixels of it).
float YCoule(const CouleDessus& k, float x) {
  const float x0 = float(k.a.x), x1 = float(k.c.x), x2 = float(k.b.x);
  if (x0 == x1 || x1 == x2 || x0 == x2) return float(std::min({k.a.y, k.c.y, k.b.y}));
  const float l0 = (x - x1) * (x - x2) / ((x0 - x1) * (x0 - x2));
  const float l1 = (x - x0) * (x - x2) / ((x1 - x0) * (x1 - x2));
  const float l2 = (x - x0) * (x - x1) / ((x2 - x0) * (x2 - x1));
  return float(k.a.y) * l0 + float(k.c.y) * l1 + float(k.b.y) * l2;
}

// The slurs of a staff that run over it (or under it), from note to note of
// the staff.
std::vector<CouleDessus> CoulesDessus(Portee** staff, bool dessus = true) {
  std::vector<CouleDessus> coules;
  int32_t n = 0;
  GetSignesPortee(staff, &n);
  for (int32_t i = 0; i < n; i++) {
    if (!GetParamEffetIndexNote(staff, i)) continue;
    CouleDessus k;
    Portee** autre = nullptr;
    int32_t j = -1;
    if (!CalculeCoordonneesLiaison(false, staff, i, false, kEffetDeLaNote, &k.a, &k.c, &k.b, nullptr, false, &autre,
                                   &j) ||
        autre != staff || k.b.x <= k.a.x)
      continue;
    if (dessus ? k.c.y < std::min(k.a.y, k.b.y) : k.c.y > std::max(k.a.y, k.b.y)) coules.push_back(k);
  }
  return coules;
}

// The lowest point the slurs under a staff reach, in eighths of a space under
// its bottom line; none when no slur bulges down.
float BasCoulesDessous(Portee** staff) {
  const std::vector<CouleDessus> coules = CoulesDessus(staff, false);
  const float il = (*staff)->interligneRuban > 0.0f ? (*staff)->interligneRuban : 6.0f;
  const float base = float((*staff)->aireRuban.top + (*staff)->decalageLigneBasRuban);
  float bas = -1e30f;
  for (const CouleDessus& k : coules) {
    constexpr int kPas = 8;
    for (int s = 0; s <= kPas; s++) {
      const float x = float(k.a.x) + float(k.b.x - k.a.x) * float(s) / float(kPas);
      bas = std::max(bas, (YCoule(k, x) - base) * 8.0f / il);
    }
  }
  // The curve's thickness.
  return coules.empty() ? bas : bas + 1.0f;
}

// The lyric rows of a staff (standing at `avant`) go down below `bas`, and
// the words and marks standing under them go down with them; `reste(true,
// i)` (a dynamic) or `reste(false, i)` (a text) keeps one where it is.
template <typename F>
void DescendParoles(Partition** score, Portee** staff, const Rangees& avant, float bas, F reste) {
  const int32_t dy = Entier(std::ceil(ParolesSousLesNotes(score, staff, bas)));
  if (dy <= 0) return;
  int32_t n = 0;
  GetTextesPortee(staff, &n);
  for (int32_t i = 0; i < n; i++) {
    Texte& t = GetTextesPortee(staff, &n)[i];
    // A syllable sung on a rest is on its row.
    if (t.ligne == kLigneTexteLibre && (t.versSurSilence > 0 || (float(t.haut) >= avant.haut && !reste(false, i))))
      Decale(t, dy);
  }
  GetDynamiquesPortee(staff, &n);
  for (int32_t i = 0; i < n; i++) {
    const Dynamique d = GetDynamiquesPortee(staff, &n)[i];
    if (float(d.haut) < avant.haut || reste(true, i)) continue;
    Decale(GetDynamiquesPortee(staff, &n)[i], dy);
  }
}

// Slurs under a staff take its lyric rows down below them (a slur the file
// places under notes with words ran through the syllables); the words and
// marks standing under the rows go down with them.
void ParolesSousLesCoules(Partition** score, Portee** staff) {
  const Rangees avant =
      RangeesLigne(staff, kLigneTexteParoles, (*staff)->ligneParolesAffichee, (*staff)->hauteurBaseLigneTexte);
  if (avant.vide) return;
  // The dynamics between the staff and the verses, gone down under the
  // slurs, take the rows further down too.
  const float bas = std::max(BasCoulesDessous(staff), BasNuancesSurParoles(staff, avant));
  if (bas < -1e29f) return;
  DescendParoles(score, staff, avant, bas, [&](bool dynamique, int32_t i) {
    if (!dynamique) return false;
    // Those standing over the rows (or reaching them) stay where they are.
    int32_t n = 0;
    const Dynamique d = GetDynamiquesPortee(staff, &n)[i];
    Dynamique encre = d;
    EncreDynamique(staff, d, &encre.haut, &encre.bas);
    return NuanceDessous(d) && float(encre.haut) < avant.bas;
  });
}

// A tempo mark's width in 72-dpi points: its words, its reference note and
// number standing for "$T" as about "q = 120" does.
float LargeurTempo72(const Dynamique& d) {
  std::string mots;
  for (const char* p = d.texte; *p && p < d.texte + sizeof d.texte; p++) {
    if (p[0] == '$' && (p[1] == 'T' || p[1] == 't')) {
      mots += "q = " + std::to_string(d.valeur1);
      p++;
    } else {
      mots += *p;
    }
  }
  const int16_t dpi = GetDpiDest();
  SetDpiDest(72);
  SetTextFontSize(d.style.font, d.style.size == 0 ? 12 : d.style.size);
  TextFace(d.style.face & 0x7F);
  const int32_t largeur = UTFTextWidth(nullptr, mots.c_str(), 0, int32_t(mots.size()));
  TextFace(0);
  TextFont(0);
  TextSize(0);
  SetDpiDest(dpi);
  return float(largeur);
}

// A dynamic's bottom in the staff's eighths of a space, as it is drawn: a
// tempo mark's words hang from its top, their ink ends at their baseline's
// descent, above the mark's bottom.
float BasEncreTempo(Partition** score, Portee** staff, const Dynamique& d) {
  float bas = float(d.bas);
  if (d.type == kDynTempo && d.bas > d.haut) {
    const float il = (*staff)->interligneRuban > 0.0f ? (*staff)->interligneRuban : 6.0f;
    FontInfo info{};
    XMLMetriquesPolice72(d.style.font, d.style.size, &info);
    // Eighths of a space in a point of the unzoomed staff.
    const float parPoint = 8.0f * float(ZoomRuban(score, 72)) / (72.0f * il);
    const float encre = float((d.style.size == 0 ? 12 : d.style.size) + info.descent) * parPoint;
    bas = std::min(bas, float(d.haut) + encre);
  }
  return bas;
}

// The highest and lowest points of a curve between x = g and x = d,
// sampled at nine places.
void EtendueCoule(const CouleDessus& k, float g, float d, float* sommet, float* creux) {
  *sommet = 1e30f;
  *creux = -1e30f;
  constexpr int kPas = 8;
  for (int s = 0; s <= kPas; s++) {
    const float y = YCoule(k, g + (d - g) * float(s) / float(kPas));
    *sommet = std::min(*sommet, y);
    *creux = std::max(*creux, y);
  }
}

// How far up (piano-roll pixels, negative) a box from x0 to x1, top to
// bottom, moves to stand clear above the slurs it meets.
int32_t MonteeAuDessusDesCoules(const std::vector<CouleDessus>& coules, int32_t x0, int32_t x1, int32_t haut,
                                int32_t bas, float il) {
  const float air = il / 4.0f;  // the curve's thickness and a little air
  float cible = float(bas);
  for (const CouleDessus& k : coules) {
    const float g = float(std::max(x0, k.a.x)), d = float(std::min(x1, k.b.x));
    if (g >= d) continue;
    float sommet, creux;
    EtendueCoule(k, g, d, &sommet, &creux);
    // Under the curve all along (between it and the notes) it stays.
    if (float(haut) > creux + air || float(bas) < sommet - air) continue;
    cible = std::min(cible, sommet - air);
  }
  return int32_t(std::floor(cible - float(bas)));
}

// How far down (piano-roll pixels, positive) a box from x0 to x1, top to
// bottom, moves to stand clear under the ties and slurs it meets under the
// staff (a "p" at a tie's end sat on the curve).
int32_t DescenteSousLesCoules(const std::vector<CouleDessus>& coules, int32_t x0, int32_t x1, int32_t haut, int32_t bas,
                              float il) {
  const float air = il / 4.0f;
  float cible = float(haut);
  for (const CouleDessus& k : coules) {
    const float g = float(std::max(x0, k.a.x)), d = float(std::min(x1, k.b.x));
    if (g >= d) continue;
    float sommet, creux;
    EtendueCoule(k, g, d, &sommet, &creux);
    // Over the curve all along (between the notes and it) it stays.
    if (float(bas) < sommet - air || float(haut) > creux + air) continue;
    cible = std::max(cible, creux + air);
  }
  return int32_t(std::ceil(cible - float(haut)));
}

// Dynamics, tempo marks and words under the staff go down under the ties and
// slurs there that run through them.
void MarquesSousLesCoules(Partition** score, Portee** staff) {
  Document* doc = (*score)->document;
  const std::vector<CouleDessus> coules = CoulesDessus(staff, false);
  if (coules.empty()) return;
  constexpr int32_t kMilieu = -16;
  const float il = (*staff)->interligneRuban > 0.0f ? (*staff)->interligneRuban : 6.0f;
  const float base = float((*staff)->aireRuban.top + (*staff)->decalageLigneBasRuban);
  // As over the staff, the words are taken to reach half as far again over
  // the notes as on the piano roll.
  const auto descente = [&](int32_t gauche, float largeur72, float haut, float bas) {
    const int32_t x1 = gauche + ZoomRuban(score, Entier(largeur72 * 1.5f));
    const int32_t dy =
        DescenteSousLesCoules(coules, gauche, x1, Entier(base + haut * il / 8.0f), Entier(base + bas * il / 8.0f), il);
    return dy > 0 ? Entier(std::ceil(float(dy) * 8.0f / il)) : 0;
  };
  int32_t n = 0;
  GetDynamiquesPortee(staff, &n);
  for (int32_t i = 0; i < n; i++) {
    const Dynamique d = GetDynamiquesPortee(staff, &n)[i];
    if ((d.type != kDynTempo && !Lettres(d)) || d.haut + d.bas < 2 * kMilieu) continue;
    BigRect r{};
    if (!CalculeAireDynamiqueRuban(doc, staff, i, &r) || r.bottom <= r.top) continue;
    const Rect mots = RectDynamique72(staff, d);
    float largeur = float(mots.right - mots.left);
    if (d.type == kDynTempo) largeur = std::max(largeur, LargeurTempo72(d));
    int32_t haut = 0, bas = 0;
    EncreDynamique(staff, d, &haut, &bas);
    Decale(GetDynamiquesPortee(staff, &n)[i], descente(r.left, largeur, float(haut), float(bas)));
  }
  GetTextesPortee(staff, &n);
  for (int32_t i = 0; i < n; i++) {
    const Texte t = GetTextesPortee(staff, &n)[i];
    if (t.ligne != kLigneTexteLibre || t.versSurSilence > 0 || t.haut + t.bas < 2 * kMilieu) continue;
    BigRect r{};
    CalculeAireTexteRuban(doc, staff, i, &r);
    float gauche = 0, droite = 0;
    EtendueTexte(t, &gauche, &droite);
    Decale(GetTextesPortee(staff, &n)[i], descente(r.left, droite - gauche, float(t.haut), float(t.bas)));
  }
}

}  // namespace

void XMLDegageMotsDesCoules(Partition** score) {
  Document* doc = score ? (*score)->document : nullptr;
  if (!doc) return;
  constexpr int32_t kMilieu = -16;
  for (int16_t s = 0; s < (*score)->nbPortees; s++) {
    Portee** staff = GetPorteeIndex(score, s);
    if (!staff || (*staff)->type != kTypePorteeStandard) continue;
    MarquesSousLesCoules(score, staff);
    ParolesSousLesCoules(score, staff);
    const std::vector<CouleDessus> coules = CoulesDessus(staff);
    if (coules.empty()) continue;
    // Heights are moved in eighths of a space. The words keep their size on
    // the page, where the notes stand closer than here (a system squeezes
    // its bars): they are taken to reach half as far again over the notes.
    const float il = (*staff)->interligneRuban > 0.0f ? (*staff)->interligneRuban : 6.0f;
    const float base = float((*staff)->aireRuban.top + (*staff)->decalageLigneBasRuban);
    const auto montee = [&](BigRect r, float largeur72) {
      r.right = r.left + ZoomRuban(score, Entier(largeur72 * 1.5f));
      const int32_t dy = MonteeAuDessusDesCoules(coules, r.left, r.right, r.top, r.bottom, il);
      return dy < 0 ? Entier(std::floor(float(dy) * 8.0f / il)) : 0;
    };
    int32_t n = 0;
    GetTextesPortee(staff, &n);
    for (int32_t i = 0; i < n; i++) {
      const Texte t = GetTextesPortee(staff, &n)[i];
      if (t.ligne != kLigneTexteLibre || t.versSurSilence > 0 || t.haut + t.bas >= 2 * kMilieu) continue;
      BigRect r{};
      CalculeAireTexteRuban(doc, staff, i, &r);
      float gauche = 0, droite = 0;
      EtendueTexte(t, &gauche, &droite);
      if (r.bottom > r.top) Decale(GetTextesPortee(staff, &n)[i], montee(r, droite - gauche));
    }
    GetDynamiquesPortee(staff, &n);
    for (int32_t i = 0; i < n; i++) {
      const Dynamique d = GetDynamiquesPortee(staff, &n)[i];
      if ((d.type != kDynTempo && !Lettres(d)) || d.haut + d.bas >= 2 * kMilieu) continue;
      BigRect r{};
      const Rect mots = RectDynamique72(staff, d);
      if (!CalculeAireDynamiqueRuban(doc, staff, i, &r) || r.bottom <= r.top) continue;
      const float bas = BasEncreTempo(score, staff, d);
      r.top = Entier(base + float(d.haut) * il / 8.0f);
      r.bottom = Entier(base + bas * il / 8.0f);
      const float largeur = float(mots.right - mots.left);
      Decale(GetDynamiquesPortee(staff, &n)[i],
             montee(r, d.type == kDynTempo ? std::max(largeur, LargeurTempo72(d)) : largeur));
    }
  }
}

namespace {

// The ink of one chord on the piano roll: from gauche to droite (piano-roll
// pixels), from haut to bas (eighths of a space down from the bottom line).
// A chord beamed to the next reaches on to it: the beam between their stems
// stands as far out as the further of their tips.
struct EncreAccord {
  int32_t gauche = 0, droite = 0;
  float haut = 0.0f, bas = 0.0f;
  bool joint = false, queueEnBas = false;
};

// The chords of one staff record from `debut` to `fin`, with those still
// sounding at `debut`: heads with their ledger lines, stems as long as drawn
// (to the beam), flags right of an up stem.
void AjouteEncreAccords(Portee** staff, int32_t debut, int32_t fin, std::vector<EncreAccord>& encres) {
  int32_t n = 0;
  if (!GetSignesPortee(staff, &n) || n <= 0) return;
  const float il = (*staff)->interligneRuban > 0.0f ? (*staff)->interligneRuban : 6.0f;
  const int32_t tete = std::max<int32_t>(1, (*staff)->largeurNoteRuban);
  constexpr int32_t kRecul = 16;
  constexpr int32_t kRonde = 4 * 40320;
  LignesSeules hauteur;
  // A drum staff places its notes by its own map, not by their pitch: its
  // slot tells where each stands (eighths of a space down from the bottom
  // line).
  const bool batterie = (*staff)->type == kTypePorteeBatterieStd && (*staff)->vecteurs.vect_Note2Ruban;
  const float ligneBas = float(int64_t((*staff)->aireRuban.top) + (*staff)->decalageLigneBasRuban);
  const auto yRuban = [&](int32_t t, int32_t i, Signe s) {
    uint8_t f = 0;
    return (float((*staff)->vecteurs.vect_Note2Ruban(staff, t, i, &s, &f)) - ligneBas) * 8.0f / il;
  };
  const int32_t premier = CvtTempsEnIndexNote(staff, debut);
  const size_t depart = encres.size();
  bool ouvert = false;
  EncreAccord accord;
  // The chord a beam reaches after `fin` holds the beam's far end up.
  bool apres = false;
  for (int32_t i = std::max(0, (premier < 0 ? n : premier) - kRecul); i < n; i++) {
    const int32_t t = CvtIndexNoteEnTemps(staff, i);
    if (t > fin && !apres) {
      if (ouvert || encres.size() == depart || !encres.back().joint) break;
      apres = true;
    }
    const Signe s = GetSignesPortee(staff, &n)[i];
    // A rest stands on the middle line, or where its offset (thirds of a
    // step) moves it: a voice's rest raised over the staff is ink a mark
    // above must clear. Shorter values reach a space and a half either way.
    if (s.kind == kSigneSilence && s.taille != 0 && (s.decalageSilence != 0 || batterie) && t >= debut && t <= fin) {
      const float y = batterie ? yRuban(t, i, s) : (-2.0f - float(s.decalageSilence) / 6.0f) * 8.0f;
      const float demi = s.duree < kRonde / 2 ? 12.0f : 8.0f;
      const int32_t x = CvtIndexNoteEnPixelRuban(staff, i);
      encres.push_back(EncreAccord{x - tete / 4, x + tete + tete / 4, y - demi, y + demi, false, false});
    }
    if (s.kind >= 0 && s.taille != 0 && (t >= debut || int64_t(t) + s.duree > debut)) {
      const float y =
          batterie ? yRuban(t, i, s) : (-4.0f - float(XMLGetInterligneNote(staff, i, nullptr)) / 2.0f) * 8.0f;
      float haut = y - 4.0f, bas = y + 4.0f;
      const int32_t x = CvtIndexNoteEnPixelRuban(staff, i);
      // Ledger lines stand out of the head on both sides.
      int32_t droite = x + tete + tete / 4;
      const bool enBas = (s.flags & kSigneQueueEnBas) != 0;
      if (s.duree < kRonde) {
        const float tige = float(GetTailleAfficheeTigeNote(staff, i)) * 8.0f / il;
        if (enBas) {
          bas = std::max(bas, y + tige);
        } else {
          haut = std::min(haut, y - tige);
          droite = x + 2 * tete;
        }
      }
      BordTuplet(s, y, &haut, &bas);
      MarksDeLaNote(staff, i, t >= debut, y, &haut, &bas);
      const EncreAccord e{x - tete / 4, droite, haut, bas, false, enBas};
      if (!ouvert) {
        accord = e;
        ouvert = true;
      } else {
        accord.gauche = std::min(accord.gauche, e.gauche);
        accord.droite = std::max(accord.droite, e.droite);
        accord.haut = std::min(accord.haut, e.haut);
        accord.bas = std::max(accord.bas, e.bas);
      }
      // Beamed: a beam goes on to a chord of a shorter value than a quarter.
      if ((s.flags & kSigneAccroche) && s.duree < kRonde / 4) accord.joint = true;
    }
    if (!(s.flags & kSigneAccordSuite)) {
      if (ouvert) encres.push_back(accord);
      ouvert = false;
      if (apres) break;
    }
  }
  if (ouvert) encres.push_back(accord);
  // A beam from a chord to the next: over the stretch between them it
  // reaches the further of their tips on its side.
  for (size_t k = depart; k + 1 < encres.size(); k++) {
    EncreAccord& a = encres[k];
    const EncreAccord& b = encres[k + 1];
    if (!a.joint || a.queueEnBas != b.queueEnBas || b.gauche <= a.gauche) continue;
    a.droite = std::max(a.droite, b.gauche);
    if (a.queueEnBas) a.bas = std::max(a.bas, b.bas);
    else a.haut = std::min(a.haut, b.haut);
  }
}

// The ink of the notes of every voice drawn on the staff between two ticks.
std::vector<EncreAccord> EncreAccords(Portee** staff, int32_t debut, int32_t fin) {
  std::vector<EncreAccord> encres;
  PourChaqueVoix(
      staff, [&](Portee** voix) { AjouteEncreAccords(voix, debut, fin, encres); }, true);
  return encres;
}

// What the notes take up under a mark from x0 to x1 on the piano roll.
Etendue EtendueSousLaLargeur(Portee** staff, int32_t x0, int32_t x1) {
  Partition** score = (*staff)->partition;
  Etendue e;
  if (x1 <= x0) return e;
  const int32_t debut = CvtPixelRubanEnTemps(score, x0), fin = CvtPixelRubanEnTemps(score, x1);
  for (const EncreAccord& a : EncreAccords(staff, debut, fin)) {
    if (a.droite <= x0 || a.gauche >= x1) continue;
    e.haut = e.vide ? a.haut : std::min(e.haut, a.haut);
    e.bas = e.vide ? a.bas : std::max(e.bas, a.bas);
    e.vide = false;
  }
  return e;
}

// The row of the chord names whose words stand over the piano roll from x0
// to x1.
Rangees AccordsSousLaLargeur(Document* doc, Portee** staff, int32_t x0, int32_t x1) {
  Partition** score = (*staff)->partition;
  const Portee& p = **staff;
  return RangeesLigne(staff, kLigneTexteAccords, p.ligneAccordsAffichee, p.ligneAccord, -1, [&](int32_t i) {
    int32_t n = 0;
    GetTextesPortee(staff, &n);
    if (i >= n) return false;
    const Texte t = GetTextesPortee(staff, &n)[i];
    BigRect r{};
    CalculeAireTexteRuban(doc, staff, i, &r);
    float gauche = 0, droite = 0;
    EtendueTexte(t, &gauche, &droite);
    const int32_t fin = r.left + std::max(1, ZoomRuban(score, Entier(droite - gauche)));
    return r.left < x1 && x0 < fin;
  });
}

}  // namespace

void XMLDegageMarquesDeLeurLargeur(Partition** score) {
  Document* doc = score ? (*score)->document : nullptr;
  if (!doc) return;
  for (int16_t s = 0; s < (*score)->nbPortees; s++) {
    Portee** staff = GetPorteeIndex(score, s);
    if (!staff || ((*staff)->type != kTypePorteeStandard && (*staff)->type != kTypePorteeBatterieStd)) continue;
    const Portee& p = **staff;
    const Rangees paroles = RangeesLigne(staff, kLigneTexteParoles, p.ligneParolesAffichee, p.hauteurBaseLigneTexte);
    const Rangees accords = RangeesLigne(staff, kLigneTexteAccords, p.ligneAccordsAffichee, p.ligneAccord);
    // The words keep their size on the page, where the notes stand closer
    // than here (a system squeezes its bars): they are taken to reach half
    // as far again over the notes.
    const auto largeur = [&](float largeur72) { return ZoomRuban(score, Entier(largeur72 * 1.5f)); };
    int32_t n = 0;
    GetDynamiquesPortee(staff, &n);
    for (int32_t i = 0; i < n; i++) {
      const Dynamique d = GetDynamiquesPortee(staff, &n)[i];
      const bool pedale = d.type == kDynPedaleEnfoncee || d.type == kDynPedaleRelachee;
      if (d.type != kDynTempo && !pedale && !Lettres(d)) continue;
      BigRect r{};
      if (!CalculeAireDynamiqueRuban(doc, staff, i, &r)) continue;
      // The letters' width, without the margin the measured box keeps.
      const Rect mots = RectDynamique72(staff, d);
      float l72 = float(mots.right - mots.left) - (Lettres(d) ? float(mots.bottom - mots.top) * 0.6f : 0.0f);
      if (d.type == kDynTempo) l72 = std::max(l72, LargeurTempo72(d));
      // Measured as drawn: a pedal mark's glyph rises over its box's top, an
      // f over its letters' box.
      Dynamique encre = d;
      EncreDynamique(staff, d, &encre.haut, &encre.bas);
      if (d.type == kDynTempo) encre.bas = Entier(BasEncreTempo(score, staff, d));
      const Etendue notes = EtendueSousLaLargeur(staff, r.left, r.left + largeur(l72));
      const int32_t dy = Entier(std::round(Degagement(float(encre.haut), float(encre.bas), notes, paroles, accords)));
      if (dy != 0) Decale(GetDynamiquesPortee(staff, &n)[i], dy);
    }
    GetTextesPortee(staff, &n);
    for (int32_t i = 0; i < n; i++) {
      const Texte t = GetTextesPortee(staff, &n)[i];
      if (t.ligne != kLigneTexteLibre || t.versSurSilence > 0) continue;
      BigRect r{};
      CalculeAireTexteRuban(doc, staff, i, &r);
      float gauche = 0, droite = 0;
      EtendueTexte(t, &gauche, &droite);
      const Etendue notes = EtendueSousLaLargeur(staff, r.left, r.left + largeur(droite - gauche));
      const Rangees sous =
          Encadre(t) ? AccordsSousLaLargeur(doc, staff, r.left, r.left + largeur(droite - gauche)) : accords;
      const int32_t dy = Entier(std::round(Degagement(float(t.haut), float(t.bas), notes, paroles, sous)));
      if (dy != 0) Decale(GetTextesPortee(staff, &n)[i], dy);
    }
    // On the piano roll a tempo mark is also set against the rehearsal
    // marks under the whole width its words and figure take past its beat:
    // the next bar's stands above it too.
    TextesAuDessusDesTempos(staff, [&](int32_t j, int32_t i) {
      int32_t nd = 0, nt = 0;
      const Dynamique tempo = GetDynamiquesPortee(staff, &nd)[j];
      const Texte t = GetTextesPortee(staff, &nt)[i];
      if (std::abs(int64_t(tempo.debut) - t.debut) < kDureeRonde / 4) {
        float gauche = 0, droite = 0;
        EtendueTexte(t, &gauche, &droite);
        const Rect r = RectDynamique72(staff, tempo);
        const float tGauche = float(tempo.decalageGauche), tDroite = tGauche + float(r.right - r.left);
        return droite > tGauche && gauche < tDroite;
      }
      if (t.debut < tempo.debut || !Encadre(t)) return false;
      BigRect rd{}, rt{};
      if (!CalculeAireDynamiqueRuban(doc, staff, j, &rd)) return false;
      CalculeAireTexteRuban(doc, staff, i, &rt);
      const Rect mots = RectDynamique72(staff, tempo);
      const float l72 = std::max(float(mots.right - mots.left), LargeurTempo72(tempo));
      float gauche = 0, droite = 0;
      EtendueTexte(GetTextesPortee(staff, &nt)[i], &gauche, &droite);
      // At their own widths, as the stacking of marks sets them: the
      // margin taken above for the tightest bars would lift words over a
      // tempo mark that ends well before them on most pages.
      return rt.left < rd.left + ZoomRuban(score, Entier(l72)) &&
             rd.left < rt.left + ZoomRuban(score, Entier(droite - gauche));
    });
  }
}

namespace {

// One mark or word over or under a staff as it stands once every other
// clearance is done: its ink from haut to bas (eighths of a space under the
// bottom line) over the piano roll from x0 to x1. A fixed one (a segno or
// coda sign of the score) is not moved; the others move away from the staff.
struct BoiteMarque {
  bool dynamique = false, fixe = false, tempo = false;
  bool repere = false;  // a sign or rehearsal mark at a bar line
  bool volta = false;   // an ending's number and bracket, over its bars to `fin`
  bool court = false;   // a tempo mark or words running on to `fin`
  int32_t index = -1;
  int32_t debut = 0;  // its tick
  int32_t fin = 0;    // the tick its ink reaches on the right
  int32_t x0 = 0, x1 = 0;
  float haut = 0.0f, bas = 0.0f;
};

// The segno and coda signs the score prints over this staff, as the bar
// lines place them before any rise over the notes.
void SignesDeLaPortee(Partition** score, Portee** staff, float il, std::vector<BoiteMarque>& boites) {
  if (!IsPrintRupture(score, staff)) return;
  for (int16_t i = 0; i < GetNbRuptures(score); i++) {
    Rupture* r = GetRupture(score, i);
    if (!r || (r->type != kRuptureSegno && r->type != kRuptureCoda)) continue;
    BigRect texte{};
    CalculeAiresRelativesRupture(false, true, score, staff, r, nullptr, &texte);
    if (texte.right <= texte.left || texte.bottom <= texte.top) continue;
    const int32_t x = CvtMesureEnPixelRuban(score, r->mesure);
    BoiteMarque b;
    b.fixe = b.repere = true;
    b.debut = b.fin = CvtMesureEnTemps(score, r->mesure);
    b.x0 = x + texte.left;
    b.x1 = x + texte.right;
    b.haut = float(texte.top) * 8.0f / il;
    b.bas = float(texte.bottom) * 8.0f / il;
    // The sign rises over the notes under it, as the bar lines draw it.
    const Etendue notes = EtendueSousLaLargeur(staff, b.x0, b.x1);
    if (!notes.vide && b.bas > notes.haut - 3.0f) {
      const float leve = b.bas - (notes.haut - 3.0f);
      b.haut -= leve;
      b.bas -= leve;
    }
    boites.push_back(b);
  }
  // An ending's number and the bracket over its bars: a rehearsal mark or
  // tempo mark at its bars goes over it, not on the "2.". Endings that follow
  // one another stand at one height, over the highest notes of them all.
  std::vector<BoiteMarque> voltas;
  for (int16_t i = 0; i < GetNbRuptures(score); i++) {
    Rupture* r = GetRupture(score, i);
    if (!r || r->type != kRuptureDebutVolta) continue;
    BigRect texte{};
    CalculeAiresRelativesRupture(false, true, score, staff, r, nullptr, &texte);
    if (texte.right <= texte.left || texte.bottom <= texte.top) continue;
    const int32_t d = MesureFinVolta(score, r->mesure);
    const int16_t derniere =
        int16_t(std::clamp<int32_t>(d == INT32_MAX ? r->mesure : d, r->mesure, (*score)->nbMesures - 1));
    const int32_t x = CvtMesureEnPixelRuban(score, r->mesure);
    // The bracket's line, 7 points of the staff's 72 over the number's top.
    const int32_t unite = (*staff)->aspect.tailleUnite ? int32_t((*staff)->aspect.tailleUnite) : 72;
    const int32_t crochet = ZoomRuban(score, unite * 7 / 72);
    BoiteMarque b;
    b.fixe = b.volta = true;
    b.debut = CvtMesureEnTemps(score, r->mesure);
    b.fin = CvtMesureEnTemps(score, int16_t(derniere + 1));
    // The bracket's hook stands at the bar line, before a key or clef change
    // the number may stand after.
    b.x0 = std::min(x, x + texte.left);
    b.x1 = std::max(b.x0 + 1, CvtMesureEnPixelRuban(score, int16_t(derniere + 1)));
    b.haut = float(texte.top - crochet) * 8.0f / il;
    b.bas = float(texte.bottom) * 8.0f / il;
    voltas.push_back(b);
  }
  std::sort(voltas.begin(), voltas.end(), [](const BoiteMarque& a, const BoiteMarque& b) { return a.debut < b.debut; });
  for (size_t g = 0; g < voltas.size();) {
    size_t f = g + 1;
    while (f < voltas.size() && voltas[f].debut <= voltas[f - 1].fin) f++;
    float leve = 0.0f;
    for (size_t k = g; k < f; k++) {
      const Etendue notes = EtendueSousLaLargeur(staff, voltas[k].x0, voltas[k].x1);
      if (!notes.vide) leve = std::max(leve, voltas[k].bas - (notes.haut - 3.0f));
    }
    for (size_t k = g; k < f; k++) {
      voltas[k].haut -= leve;
      voltas[k].bas -= leve;
      boites.push_back(voltas[k]);
    }
    g = f;
  }
}

// Whether every staff of the score rests through bar `bar` (a rest as long
// as the bar opens it on each): a multi-bar rest may start there.
bool MesureDeSilence(Partition** score, int16_t bar) {
  const int32_t tick = CvtMesureEnTemps(score, bar);
  const int32_t duree = CvtMesureEnDureeMesure(score, bar);
  for (int16_t s = 0; s < (*score)->nbPortees; s++) {
    Portee** staff = GetPorteeIndex(score, s);
    if (!staff || ((*staff)->type != kTypePorteeStandard && (*staff)->type != kTypePorteeBatterieStd)) continue;
    const int32_t i = CvtTempsEnIndexNote(staff, tick);
    int32_t n = 0;
    const Signe* signes = GetSignesPortee(staff, &n);
    if (!signes || i < 0 || i >= n || CvtIndexNoteEnTemps(staff, i) != tick) return false;
    if (signes[i].kind != kSigneSilence || signes[i].duree < duree) return false;
  }
  return true;
}

// The count of a multi-bar rest the file states, over the staff at the
// group's first bar: a rehearsal or tempo mark there stands over it, not on
// its figures. Its figures are some two spaces tall (a space and a half of
// ink), their baseline half a space or so over the top line.
void NombresSilencesMultiples(Partition** score, float il, std::vector<BoiteMarque>& boites) {
  const TabEltMesure* rows = GetLignesTabElt((*score)->tabEltMesure[0]);
  const int32_t nb = std::min<int32_t>(GetNbMesuresTabEltRuban(score), (*score)->nbMesures);
  if (!rows) return;
  const ContexteDessin dc = ContexteDessinRequete();
  const float base = -32.0f - float(ZoomRuban(score, 4 - dc.mode->slot[33])) * 8.0f / il;
  const Cible* cibles = (*score)->cibles ? reinterpret_cast<const Cible*>(*(*score)->cibles) : nullptr;
  const int32_t nbCibles =
      cibles ? std::min<int32_t>(GetNbCibles(score), GetHandleSize((*score)->cibles) / int32_t(sizeof(Cible))) : 0;
  const auto lettre = [&](int32_t bar) {
    for (int32_t i = 0; i < nbCibles; i++)
      if (cibles[i].mesure == bar) return true;
    return false;
  };
  for (int32_t b = 0; b + 1 < nb; b++) {
    // A stated rest: its first bar cuts the grouping, the next does not; a
    // rehearsal letter inside one starts a rest of its own there.
    if (rows[b + 1].regroupementCoupe) continue;
    if (!rows[b].regroupementCoupe && !lettre(b)) continue;
    if (!MesureDeSilence(score, int16_t(b)) || !MesureDeSilence(score, int16_t(b + 1))) continue;
    BoiteMarque m;
    m.fixe = true;
    m.debut = m.fin = CvtMesureEnTemps(score, int16_t(b));
    m.x0 = CvtMesureEnPixelRuban(score, int16_t(b));
    m.x1 = std::max(m.x0 + 1, CvtMesureEnPixelRuban(score, int16_t(b + 1)));
    m.bas = base;
    m.haut = base - 12.0f;
    boites.push_back(m);
  }
}

// The bar after the multi-bar rest the file states from `bar` on (every
// staff resting through it); -1 when no such rest starts there.
int32_t FinSilenceMultiple(Partition** score, int16_t bar) {
  const TabEltMesure* rows = GetLignesTabElt((*score)->tabEltMesure[0]);
  const int32_t nb = std::min<int32_t>(GetNbMesuresTabEltRuban(score), (*score)->nbMesures);
  if (!rows || bar < 0 || bar + 1 >= nb || !rows[bar].regroupementCoupe || rows[bar + 1].regroupementCoupe) return -1;
  if (!MesureDeSilence(score, bar) || !MesureDeSilence(score, int16_t(bar + 1))) return -1;
  int32_t fin = bar + 1;
  while (fin < nb && !rows[fin].regroupementCoupe) fin++;
  return fin;
}

// Marks and words of one staff at one beat that would cover one another
// stand one beyond the other, away from the staff: "p" and "pppp" at one
// note, a tempo mark and the words or sign at its bar. The one nearest the
// staff keeps its place; an overlap is looked for again after each move.
void EmpileMarques(Partition** score, Portee** staff) {
  Document* doc = (*score)->document;
  const float il = (*staff)->interligneRuban > 0.0f ? (*staff)->interligneRuban : 6.0f;
  // Marks are set against one another at their own widths on the piano
  // roll, whose bars are about as tight as a page's: a margin taken for the
  // tightest bars stacked marks that stand well apart on most pages.
  const auto largeur = [&](float l72) { return ZoomRuban(score, Entier(l72)); };
  std::vector<BoiteMarque> boites;
  int32_t n = 0;
  GetDynamiquesPortee(staff, &n);
  for (int32_t i = 0; i < n; i++) {
    const Dynamique d = GetDynamiquesPortee(staff, &n)[i];
    if ((d.type != kDynTempo && !Lettres(d)) || d.cache || !d.visible) continue;
    BigRect r{};
    if (!CalculeAireDynamiqueRuban(doc, staff, i, &r)) continue;
    const Rect mots = RectDynamique72(staff, d);
    float l72 = float(mots.right - mots.left) - (Lettres(d) ? float(mots.bottom - mots.top) * 0.6f : 0.0f);
    if (d.type == kDynTempo) l72 = std::max(l72, LargeurTempo72(d));
    int32_t haut = 0, bas = 0;
    EncreDynamique(staff, d, &haut, &bas);
    BoiteMarque b;
    b.dynamique = true;
    b.tempo = d.type == kDynTempo;
    b.index = i;
    b.debut = d.debut;
    b.x0 = r.left;
    b.x1 = r.left + std::max(1, largeur(l72));
    b.haut = float(haut);
    b.bas = float(bas);
    if (d.type == kDynTempo && d.bas > d.haut) {
      // A tempo mark's words (and its note and number) hang from its top:
      // on the page their tall letters and brackets reach that top (taken a
      // fifth of their size under it, a rehearsal frame set over them sat
      // on them); its box keeps room under their descenders.
      b.bas = BasEncreTempo(score, staff, d);
      b.haut = std::min(b.bas, float(d.haut));
    }
    boites.push_back(b);
  }
  GetTextesPortee(staff, &n);
  for (int32_t i = 0; i < n; i++) {
    const Texte t = GetTextesPortee(staff, &n)[i];
    if (t.ligne != kLigneTexteLibre || t.versSurSilence > 0 || t.bas <= t.haut) continue;
    BigRect r{};
    CalculeAireTexteRuban(doc, staff, i, &r);
    float gauche = 0, droite = 0;
    EtendueTexte(t, &gauche, &droite);
    BoiteMarque b;
    b.index = i;
    b.debut = t.debut;
    b.x0 = r.left;
    b.x1 = r.left + std::max(1, largeur(droite - gauche));
    b.haut = float(t.haut);
    b.bas = float(t.bas);
    // A rehearsal mark's frame stands out of its letters by some points.
    if (Encadre(t)) {
      b.repere = true;
      b.haut -= 6.0f;
      b.bas += 6.0f;
    }
    boites.push_back(b);
  }
  if (boites.empty()) return;
  SignesDeLaPortee(score, staff, il, boites);
  NombresSilencesMultiples(score, il, boites);
  if (boites.size() < 2) return;
  // Marks stacked under one that stands between the staff and the verses
  // stay there: the verses go down under them instead of being overprinted.
  const Rangees paroles =
      RangeesLigne(staff, kLigneTexteParoles, (*staff)->ligneParolesAffichee, (*staff)->hauteurBaseLigneTexte);
  float basSurParoles = -1e30f;
  std::vector<std::pair<bool, int32_t>> surParoles;  // (dynamic, index)
  constexpr float kMilieu = -16.0f, kAir = 3.0f;
  // Only marks of one beat are set against one another: the piano roll
  // does not tell how close two beats stand on the page, where figures a
  // beat apart stand side by side. A tempo mark, whose words and figure
  // run on past its beat, also meets the signs and rehearsal marks under
  // its whole width: those of the next bar.
  constexpr int64_t kMemeTemps = kDureeRonde / 16;
  int64_t portee = 0;  // the farthest a tempo mark reaches past its tick
  for (BoiteMarque& b : boites) {
    b.fin = b.tempo ? std::max(b.debut, CvtPixelRubanEnTemps(score, b.x1)) : b.volta ? b.fin : b.debut;
    b.court = b.tempo;
    // The page draws a stated multi-bar rest as one bar: words at its start
    // ("Allegro con brio" over an eight-bar rest) wider than that bar run
    // on over the bar after the rest, and its letter, however wide the
    // rest's bars stand on the piano roll.
    if (!b.fixe && !b.repere && (b.tempo || !b.dynamique)) {
      const int16_t bar = CvtTempsEnMesure(score, b.debut);
      const int32_t fin = bar >= 0 && CvtMesureEnTemps(score, bar) == b.debut ? FinSilenceMultiple(score, bar) : -1;
      const int32_t xSuite = fin > 0 ? CvtMesureEnPixelRuban(score, int16_t(bar + 1)) : 0;
      if (fin > 0 && b.x1 > xSuite) {
        const int32_t xFin = CvtMesureEnPixelRuban(score, int16_t(fin));
        b.x1 = xFin + (b.x1 - xSuite);
        b.fin = std::max(b.fin, CvtPixelRubanEnTemps(score, b.x1));
        b.court = true;
      }
    }
    portee = std::max<int64_t>(portee, int64_t(b.fin) - b.debut);
  }
  // A damaged file may heap thousands of marks on one beat: each is set
  // against so many of its beat's placed ones, in so many moves.
  constexpr int32_t kMaxVoisines = 64, kMaxLues = 1024, kMaxMouvements = 16;
  for (const bool dessous : {false, true}) {
    std::vector<BoiteMarque> cote;
    std::multimap<int32_t, BoiteMarque> placees;  // by tick
    for (const BoiteMarque& b : boites)
      if (((b.haut + b.bas) / 2.0f > kMilieu) == dessous) {
        if (b.fixe) placees.emplace(b.debut, b);
        else cote.push_back(b);
      }
    // Nearest the staff first; at one height, in the order of the music.
    // Over the staff a rehearsal letter comes last, topmost as printed
    // parts set it: "pizz." at the letter's bar stays by the notes instead
    // of climbing over its frame.
    std::stable_sort(cote.begin(), cote.end(), [&](const BoiteMarque& a, const BoiteMarque& b) {
      if (!dessous && a.repere != b.repere) return b.repere;
      const float da = dessous ? a.haut : -a.bas, db = dessous ? b.haut : -b.bas;
      return da != db ? da < db : a.x0 < b.x0;
    });
    for (BoiteMarque b : cote) {
      float dy = 0.0f;
      const auto debut = placees.lower_bound(Sature32(int64_t(b.debut) - kMemeTemps - portee));
      const auto fin = placees.upper_bound(Sature32(int64_t(b.repere ? b.debut : b.fin) + kMemeTemps));
      // Each move takes the box past one other.
      for (int32_t essai = 0; essai < kMaxMouvements; essai++) {
        const BoiteMarque* gene = nullptr;
        int32_t vues = 0;
        int32_t lues = 0;
        for (auto it = debut; it != fin && vues < kMaxVoisines && lues < kMaxLues && !gene; ++it, lues++) {
          const BoiteMarque& p = it->second;
          // One of another beat, unless one is a tempo mark running on
          // over the other, a sign or rehearsal mark.
          const bool memeTemps = std::abs(int64_t(p.debut) - b.debut) <= kMemeTemps;
          const bool dessus = (p.court && b.repere && int64_t(p.fin) + kMemeTemps >= b.debut) ||
                              (b.court && p.repere && int64_t(b.fin) + kMemeTemps >= p.debut) ||
                              (p.volta && b.debut + kMemeTemps >= p.debut && b.debut < p.fin);
          if (!memeTemps && !dessus) continue;
          vues++;
          if (b.x0 < p.x1 && p.x0 < b.x1 && b.haut + dy < p.bas + kAir && p.haut - kAir < b.bas + dy) gene = &p;
        }
        if (!gene) break;
        dy = dessous ? gene->bas + kAir - b.haut : gene->haut - kAir - b.bas;
      }
      const int32_t pas = Entier(dessous ? std::ceil(dy) : std::floor(dy));
      const bool auDessusDesParoles = !paroles.vide && b.haut < paroles.haut && b.bas <= paroles.haut;
      b.haut += float(pas);
      b.bas += float(pas);
      placees.emplace(b.debut, b);
      if (pas == 0) continue;
      if (b.dynamique) Decale(GetDynamiquesPortee(staff, &n)[b.index], pas);
      else Decale(GetTextesPortee(staff, &n)[b.index], pas);
      if (dessous && auDessusDesParoles && b.bas + kAir > paroles.haut && b.haut < paroles.bas) {
        surParoles.emplace_back(b.dynamique, b.index);
        basSurParoles = std::max(basSurParoles, b.bas);
      }
    }
  }
  if (surParoles.empty()) return;
  DescendParoles(score, staff, paroles, basSurParoles, [&](bool dynamique, int32_t i) {
    return std::find(surParoles.begin(), surParoles.end(), std::make_pair(dynamique, i)) != surParoles.end();
  });
}

}  // namespace

void XMLEmpileMarques(Partition** score) {
  if (!score || !(*score)->document) return;
  for (int16_t s = 0; s < (*score)->nbPortees; s++) {
    Portee** staff = GetPorteeIndex(score, s);
    if (staff && ((*staff)->type == kTypePorteeStandard || (*staff)->type == kTypePorteeBatterieStd))
      EmpileMarques(score, staff);
  }
}
