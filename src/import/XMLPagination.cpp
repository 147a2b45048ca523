#include "import/XMLPagination.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "import/MusicXML.h"
#include "import/XMLHarmonies.h"
#include "import/XMLPortees.h"
#include "layout/HauteursPortees.h"
#include "layout/Justification.h"
#include "layout/ServicesMiseEnPage.h"
#include "layout/Titres.h"
#include "layout/Zoom.h"
#include "layout/Zorodava.h"
#include "model/CvtTemps.h"
#include "model/Document.h"
#include "model/DonneesAccords.h"
#include "model/DonneesTablature.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/QRVPOBJ.h"
#include "model/QrvText.h"
#include "model/Ruban.h"
#include "model/StaffHeightEvts.h"
#include "model/TabEltMesure.h"
#include "model/TablaturePortee.h"
#include "model/Tonalite.h"
#include "notation/QrvLiaisonCoule.h"
#include "platform/Collections.h"
#include "platform/EtatFil.h"
#include "platform/Memory.h"
#include "stafftypes/ServicesTypesPortee.h"
#include "system/DonneesModeGraphique.h"
#include "system/Handles.h"
#include "system/Reporters.h"
#include "system/Strings.h"
#include "text/Fontes.h"
#include "text/TextBox.h"

namespace {

constexpr int32_t kNumeroAbsent = kXMLAbsentLong;
// Height of a 5.08 mm staff, as a factor of millimetres.
constexpr float kParMillimetreStaff = 0.19685039375f;

namespace {

// What this unit keeps from one call to the next, on each thread.
struct EtatUnite {
  float gMmParDixieme = 0.1f;
  float gDernierMmParDixieme = 0.15f;
  XMLPageCommande gPageDefaut;
  XMLSystemeCommande gSystemeDefaut;
  float gDistancePorteeDefaut = 0;
  float gApparence[kNbApparences];
  Handle gPages = nullptr;  // XMLPageCommande
  int32_t gPageCourante = 0;
  int32_t gSystemeCourant = 0;
  Handle gLargeurs = nullptr;  // float per bar-numbering record
  Handle gHauteurs = nullptr;  // XMLHauteurPortee
  // The file's rights notice, printed in the footer's centre unless a credit
  // already shows the same words.
  char gDroits[512] = "";
  float gDistancePortee = kXMLLongueurAbsente;
  int32_t gMinSilencesMultiples = 0;
  Handle gMesuresPartition = nullptr;  // int32 per record: its first score bar
  // The bar scales as the skeleton left them, taken at the first application of
  // the collection: every later one starts from them again, so that applying
  // twice changes nothing more.
  Handle gEchellesOrigine = nullptr;  // uint16_t per ribbon row
  // The file states that it writes every system break: where it writes none,
  // its music stands on one system.
  bool gSautsComplets = false;
  // The same for page breaks: where it writes none, its systems stand on one
  // page.
  bool gPagesCompletes = false;
};

EtatUnite& etatUnite() { return BlocFil<EtatUnite>(); }

}  // namespace

template <typename T>
int32_t Nb(Handle h) {
  return h ? int32_t(GetHandleSize(h) / Size(sizeof(T))) : 0;
}
template <typename T>
T* Elts(Handle h) {
  return h ? reinterpret_cast<T*>(*h) : nullptr;
}
// Appends a copy; false when memory runs out.
template <typename T>
bool Ajoute(Handle* h, const T& v) {
  if (!*h) *h = NewHandleClear(0);
  if (!*h) return false;
  int32_t n = Nb<T>(*h);
  if (!RetailleHandle(*h, Size(n + 1) * Size(sizeof(T)))) return false;
  Elts<T>(*h)[n] = v;
  return true;
}

bool Connu(float v) { return std::isfinite(v) && v < kXMLLongueurAbsente; }

// The longest layout length a file may give, in millimetres: past the
// largest paper. A longer one (a damaged or hostile number) is ignored as
// absent, so that no page or drawing length made from it can overflow.
constexpr float kLongueurMaxMm = 2000.0f;
bool LongueurSensee(float mm) { return std::isfinite(mm) && std::fabs(mm) <= kLongueurMaxMm; }
// The scale's bounds in millimetres per tenth: a staff (40 tenths) from
// 0.4 mm to 40 cm.
constexpr float kMmParDixiemeMin = 0.01f;
constexpr float kMmParDixiemeMax = 10.0f;

// The number in a child's text, in millimetres; false when it has none or
// when it is past any paper.
bool LitDixiemes(const XMLElt* e, const char* child, float* out) {
  const float v = XMLGetTextFloat(XMLGetChild(const_cast<XMLElt*>(e), child, 0));
  if (!Connu(v) || !LongueurSensee(v * etatUnite().gMmParDixieme)) return false;
  *out = v * etatUnite().gMmParDixieme;
  return true;
}

// A paper size: one past the longest is held to it (the widest paper the
// file can have), a negative one past it ignored.
bool LitPapier(const XMLElt* e, const char* child, float* out) {
  const float v = XMLGetTextFloat(XMLGetChild(const_cast<XMLElt*>(e), child, 0));
  if (!Connu(v)) return false;
  const float mm = v * etatUnite().gMmParDixieme;
  if (mm > kLongueurMaxMm) {
    *out = kLongueurMaxMm;
    return true;
  }
  return LitDixiemes(e, child, out);
}

void LibereSystemes(Handle systems) {
  XMLSystemeCommande* s = Elts<XMLSystemeCommande>(systems);
  for (int32_t i = 0, n = Nb<XMLSystemeCommande>(systems); i < n; i++) LibereHandle(&s[i].portees);
}

void LiberePages() {
  auto& etatU = etatUnite();
  XMLPageCommande* p = Elts<XMLPageCommande>(etatU.gPages);
  for (int32_t i = 0, n = Nb<XMLPageCommande>(etatU.gPages); i < n; i++) {
    LibereSystemes(p[i].systemes);
    LibereHandle(&p[i].systemes);
  }
  LibereHandle(&etatU.gPages);
}

XMLPageCommande* PageCourante() {
  auto& etatU = etatUnite();
  int32_t n = Nb<XMLPageCommande>(etatU.gPages);
  if (n == 0) return nullptr;
  if (etatU.gPageCourante < 0 || etatU.gPageCourante >= n) etatU.gPageCourante = n - 1;
  return &Elts<XMLPageCommande>(etatU.gPages)[etatU.gPageCourante];
}

XMLSystemeCommande* SystemeCourant() {
  auto& etatU = etatUnite();
  XMLPageCommande* p = PageCourante();
  if (!p) return nullptr;
  int32_t n = Nb<XMLSystemeCommande>(p->systemes);
  if (n == 0) return nullptr;
  if (etatU.gSystemeCourant < 0 || etatU.gSystemeCourant >= n) etatU.gSystemeCourant = n - 1;
  return &Elts<XMLSystemeCommande>(p->systemes)[etatU.gSystemeCourant];
}

bool AjoutePage(int32_t number) {
  auto& etatU = etatUnite();
  XMLPageCommande p = etatU.gPageDefaut;
  p.numero = number;
  p.systemes = nullptr;
  if (!Ajoute(&etatU.gPages, p)) return false;
  etatU.gPageCourante = Nb<XMLPageCommande>(etatU.gPages) - 1;
  etatU.gSystemeCourant = 0;
  return true;
}

bool AjouteSysteme(XMLPageCommande* page, int32_t bar) {
  XMLSystemeCommande s = etatUnite().gSystemeDefaut;
  s.premiereMesure = bar;
  s.portees = nullptr;
  return Ajoute(&page->systemes, s);
}

// Page and system of the system starting at bar; the search stops at the
// first system that starts later.
bool ChercheSysteme(int32_t bar, int32_t* page, int32_t* system) {
  auto& etatU = etatUnite();
  XMLPageCommande* p = Elts<XMLPageCommande>(etatU.gPages);
  for (int32_t i = 0, n = Nb<XMLPageCommande>(etatU.gPages); i < n; i++) {
    XMLSystemeCommande* s = Elts<XMLSystemeCommande>(p[i].systemes);
    for (int32_t k = 0, m = Nb<XMLSystemeCommande>(p[i].systemes); k < m; k++) {
      if (s[k].premiereMesure == bar) {
        *page = i;
        *system = k;
        return true;
      }
      if (s[k].premiereMesure > bar) return false;
    }
  }
  return false;
}

// The current system, made (with a first page) when there is none.
XMLSystemeCommande* SystemeCourantOuNouveau(int32_t bar) {
  XMLSystemeCommande* s = SystemeCourant();
  if (s) return s;
  if (!etatUnite().gPages) XMLNewSystemCommand(0);
  if (!SystemeCourant()) XMLNewSystemCommand(bar);
  return SystemeCourant();
}

float LitApparence(const XMLElt* e) { return XMLGetTextFloat(e); }

float Borne(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

void LitApparences(const XMLElt* appearance) {
  for (int32_t i = 0; i < appearance->nbChildren; i++) {
    const XMLElt* c = appearance->children[i];
    const char* type = XMLGetAttributeValue(c, "type");
    if (!type) continue;
    float v = LitApparence(c);
    if (!Connu(v)) continue;
    int which = -1;
    if (XMLNameIs(c->name, "line-width")) {
      if (!stricmp(type, "stem")) {
        which = kApparenceQueue;
        v = Borne(v, 1.0f, 8.0f);
      } else if (!stricmp(type, "staff")) {
        which = kApparencePortee;
      } else if (!stricmp(type, "beam")) {
        which = kApparencePoutre;
      } else if (!stricmp(type, "light barline")) {
        which = kApparenceBarreFine;
        v = Borne(v, 1.0f, 8.0f);
      } else if (!stricmp(type, "heavy barline")) {
        which = kApparenceBarreEpaisse;
        v = Borne(v, 5.0f, 25.0f);
      } else if (!stricmp(type, "leger")) {
        which = kApparenceLigneSup;
      } else if (!stricmp(type, "ending")) {
        which = kApparenceVolta;
      } else if (!stricmp(type, "wedge")) {
        which = kApparenceSoufflet;
      } else if (!stricmp(type, "enclosure")) {
        which = kApparenceCadre;
      } else if (!stricmp(type, "tuplet bracket")) {
        which = kApparenceCrochetNolet;
      }
    } else if (XMLNameIs(c->name, "note-size")) {
      if (!stricmp(type, "grace")) which = kApparenceNoteGrace;
      else if (!stricmp(type, "cue")) which = kApparenceNoteCue;
    } else if (XMLNameIs(c->name, "distance")) {
      if (!stricmp(type, "hyphen")) which = kApparenceDistanceTiret;
      else if (!stricmp(type, "beam")) which = kApparenceDistancePoutre;
    }
    if (which >= 0) etatUnite().gApparence[which] = v;
  }
}

// The rights notice as the footer's centre template, its '$' doubled so
// that no word of it is read as a code.
void PiedDroits(BlocEnteteMiseEnPage* b, const char* droits) {
  size_t o = 0;
  for (const char* c = droits; *c && o + 2 < sizeof b->modele[1]; c++) {
    if (*c == '$') b->modele[1][o++] = '$';
    b->modele[1][o++] = *c == '\n' || *c == '\r' ? ' ' : *c;
  }
  b->modele[1][o] = 0;
  int16_t times = 20;
  GetClosestIDFontFromName("Times", &times, nullptr);
  for (TextStyle& st : b->style) st = TextStyle{times, 0, 10, RGBColor{0, 0, 0}};
  b->flag = 1;
  b->retraitGauche = b->retraitDroit = 60;
  b->distanceBord = 60;
}

// A rights notice a credit already shows in the same words.
bool DroitsEnCredit(XMLRootElt* tree, const char* text) {
  int32_t n = 0;
  XMLElt** mots = XMLGetElts(tree, "@credit-words", &n);
  bool vu = false;
  for (int32_t i = 0; i < n && !vu; i++) vu = mots[i]->text && !std::strcmp(mots[i]->text, text);
  XMLDisposeElts(mots);
  return vu;
}

// Every rights notice of the file is printed (words, music, arrangement each
// may have its own), one after the other on the footer's line.
void AjouteDroits(char* droits, int32_t taille, const char* text) {
  if (droits[0]) strnzcat(droits, " / ", taille);
  strnzcat(droits, text, taille);
}

void CopieTitre(char* dst, const char* text) {
  // 1022 characters at most.
  strnzcpy(dst, text, 1023);
}

}  // namespace

void XMLClearAppearance() {
  auto& etatU = etatUnite();
  std::memset(etatU.gApparence, 0, sizeof etatU.gApparence);
  ResetLiaisonCouleDefautNote(nullptr);
}

void XMLClearPagination(Document* doc) {
  auto& etatU = etatUnite();
  LibereHandle(&etatU.gLargeurs);
  LibereHandle(&etatU.gHauteurs);
  LibereHandle(&etatU.gMesuresPartition);
  LibereHandle(&etatU.gEchellesOrigine);
  LiberePages();
  etatU.gPageCourante = 0;
  etatU.gSystemeCourant = 0;
  etatU.gDroits[0] = 0;
  etatU.gSautsComplets = false;
  etatU.gPagesCompletes = false;
  etatU.gMmParDixieme = 0.1f;
  etatU.gDistancePortee = kXMLLongueurAbsente;
  std::memset(&etatU.gPageDefaut, 0, sizeof etatU.gPageDefaut);
  std::memset(&etatU.gSystemeDefaut, 0, sizeof etatU.gSystemeDefaut);
  if (doc) {
    etatU.gPageDefaut.largeur = 210.0f;
    etatU.gPageDefaut.hauteur = 297.0f;
    for (int i = 0; i < 4; i++) etatU.gPageDefaut.margesPaires[i] = etatU.gPageDefaut.margesImpaires[i] = 5.0f;
    etatU.gSystemeDefaut.marges[0] = 5.0f;
    etatU.gSystemeDefaut.distance = 10.0f;
    etatU.gSystemeDefaut.distanceHaut = 20.0f;
  }
  if (etatU.gMinSilencesMultiples >= 0) etatU.gMinSilencesMultiples = 0;
}

void XMLGetScaling(XMLRootElt* tree) {
  auto& etatU = etatUnite();
  etatU.gMmParDixieme = etatU.gDernierMmParDixieme = 0.15f;
  // Each file its own: a default distance of the file read before stays out.
  etatU.gDistancePorteeDefaut = 0;
  etatU.gSautsComplets = false;
  etatU.gPagesCompletes = false;
  int32_t n = 0;
  XMLElt** supports = XMLGetElts(tree, "@supports", &n);
  for (int32_t i = 0; i < n; i++) {
    const char* element = XMLGetAttributeValue(supports[i], "element");
    const char* attribut = XMLGetAttributeValue(supports[i], "attribute");
    const char* type = XMLGetAttributeValue(supports[i], "type");
    if (element && attribut && type && !std::strcmp(element, "print") && !std::strcmp(type, "yes")) {
      if (!std::strcmp(attribut, "new-system")) etatU.gSautsComplets = true;
      if (!std::strcmp(attribut, "new-page")) etatU.gPagesCompletes = true;
    }
  }
  XMLDisposeElts(supports);
  n = 0;
  XMLElt** defaults = XMLGetElts(tree, "@defaults", &n);
  if (n > 1) XMLErr("Multiple defaults");
  XMLElt* d = n > 0 ? defaults[0] : nullptr;
  XMLDisposeElts(defaults);
  if (!d) return;
  for (int32_t i = 0; i < d->nbChildren; i++) {
    XMLElt* c = d->children[i];
    if (XMLNameIs(c->name, "scaling")) {
      const float mm = XMLGetTextFloat(XMLGetChild(c, "millimeters", 0));
      const float tenths = XMLGetTextFloat(XMLGetChild(c, "tenths", 0));
      // A scale of nothing (or of a negative size) would turn every length
      // into 0 or infinity: the default stays.
      if (Connu(mm) && Connu(tenths) && mm > 0 && tenths > 0 && mm / tenths >= kMmParDixiemeMin &&
          mm / tenths <= kMmParDixiemeMax)
        etatU.gMmParDixieme = etatU.gDernierMmParDixieme = mm / tenths;
    } else if (XMLNameIs(c->name, "page-layout")) {
      XMLGetPageRect(c, &etatU.gPageDefaut);
    } else if (XMLNameIs(c->name, "system-layout")) {
      XMLGetSystemRect(c, &etatU.gSystemeDefaut);
    } else if (XMLNameIs(c->name, "staff-layout")) {
      // The distance stands in the staff-distance child; the element's own
      // text is read when it has none.
      float t = XMLGetTextFloat(XMLGetChild(c, "staff-distance", 0));
      if (!Connu(t)) t = XMLGetTextFloat(c);
      if (!Connu(t) || !LongueurSensee(t * etatU.gMmParDixieme)) t = 60.0f;
      etatU.gDistancePorteeDefaut = t * etatU.gMmParDixieme;
    } else if (XMLNameIs(c->name, "appearance")) {
      LitApparences(c);
    }
  }
}

// Bar widths from the notes for files that give none (thousandths of the
// proportional width): every bar, and the most a bar of short notes takes.
constexpr int16_t kLargeurMesureBase = 500;
constexpr int16_t kLargeurMesureMax = 3000;

bool XMLLargeursMesuresDonnees() {
  auto& etatU = etatUnite();
  for (int32_t r = 0, n = Nb<float>(etatU.gLargeurs); r < n; r++) {
    const float w = Elts<float>(etatU.gLargeurs)[r];
    if (Connu(w) && w > 0) return true;
  }
  return false;
}

void XMLLargeursMesuresDepuisNotes(Document* doc, bool widthsGiven) {
  if (!doc || !doc->partitionCourante) return;
  if (widthsGiven) {
    ElargitMesuresSelonTextes(doc->partitionCourante);
    return;
  }
  FormattageAutomatiqueTailleMesure(doc->partitionCourante, kLargeurMesureBase, kLargeurMesureMax);
}

void XMLGetInfos(XMLRootElt* tree, Document* doc) {
  auto& etatU = etatUnite();
  if (!tree || !doc) return;
  int32_t n = 0;
  XMLElt** work = XMLGetElts(tree, "@work", &n);
  if (n > 0)
    for (int32_t i = 0; i < work[0]->nbChildren; i++) {
      const XMLElt* c = work[0]->children[i];
      if (XMLNameIs(c->name, "work-title") && c->text) CopieTitre(doc->titres[0].texte, c->text);
    }
  XMLDisposeElts(work);
  if (!doc->titres[0].texte[0]) {
    XMLElt** mt = XMLGetElts(tree, "@movement-title", &n);
    if (n > 0 && mt[0]->text) CopieTitre(doc->titres[0].texte, mt[0]->text);
    XMLDisposeElts(mt);
  }
  XMLElt** ident = XMLGetElts(tree, "@identification", &n);
  if (n > 0)
    for (int32_t i = 0; i < ident[0]->nbChildren; i++) {
      const XMLElt* c = ident[0]->children[i];
      if (XMLNameIs(c->name, "rights") && c->text && c->text[0] && !DroitsEnCredit(tree, c->text))
        AjouteDroits(etatU.gDroits, int32_t(sizeof etatU.gDroits), c->text);
      if (!XMLNameIs(c->name, "creator") || !c->text) continue;
      const char* type = XMLGetAttributeValue(c, "type");
      if (!type || !std::strcmp(type, "composer")) CopieTitre(doc->titres[1].texte, c->text);
      // The words' author: exporters write "lyricist" as often as "poet";
      // the first one named is the one printed.
      else if ((!std::strcmp(type, "poet") || !std::strcmp(type, "lyricist")) && !doc->titres[2].texte[0])
        CopieTitre(doc->titres[2].texte, c->text);
    }
  XMLDisposeElts(ident);
}

void XMLGetMargins(const XMLElt* e, float margins[4]) {
  if (!e) return;
  LitDixiemes(e, "left-margin", &margins[0]);
  LitDixiemes(e, "top-margin", &margins[1]);
  LitDixiemes(e, "right-margin", &margins[2]);
  LitDixiemes(e, "bottom-margin", &margins[3]);
}

void XMLGetPageRect(const XMLElt* e, XMLPageCommande* page) {
  if (!e || !page) return;
  page->origineX = page->origineY = 0;
  LitPapier(e, "page-width", &page->largeur);
  LitPapier(e, "page-height", &page->hauteur);
  for (int32_t i = 0; i < e->nbChildren; i++) {
    const XMLElt* c = e->children[i];
    if (!XMLNameIs(c->name, "page-margins")) continue;
    const char* type = XMLGetAttributeValue(c, "type");
    if (!type || !std::strcmp(type, "both")) {
      XMLGetMargins(c, page->margesPaires);
      std::memcpy(page->margesImpaires, page->margesPaires, sizeof page->margesImpaires);
    } else if (!std::strcmp(type, "even")) {
      XMLGetMargins(c, page->margesPaires);
    } else if (!std::strcmp(type, "odd")) {
      XMLGetMargins(c, page->margesImpaires);
    }
  }
}

void XMLGetSystemRect(const XMLElt* e, XMLSystemeCommande* system) {
  if (!e || !system) return;
  XMLGetMargins(XMLGetChild(const_cast<XMLElt*>(e), "system-margins", 0), system->marges);
  if (LitDixiemes(e, "system-distance", &system->distance)) system->distanceDonnee = 1;
  if (LitDixiemes(e, "top-system-distance", &system->distanceHaut)) system->distanceDonnee = 1;
}

void XMLNewSystemCommand(int32_t bar) {
  auto& etatU = etatUnite();
  if (bar < 0) return;
  if (!etatU.gPages && !AjoutePage(kNumeroAbsent)) return;
  int32_t page, system;
  if (ChercheSysteme(bar, &page, &system)) {
    etatU.gPageCourante = page;
    etatU.gSystemeCourant = system;
    return;
  }
  XMLPageCommande* p = PageCourante();
  if (!p) return;
  if (!p->systemes) {
    if (etatU.gPageCourante == 0 && bar > 0) {
      if (!AjouteSysteme(p, 0)) return;
    } else {
      p->systemes = NewHandleClear(0);
    }
  }
  if (AjouteSysteme(p, bar)) etatU.gSystemeCourant = Nb<XMLSystemeCommande>(p->systemes) - 1;
}

void XMLNewPageCommand(int32_t bar, int32_t pageNumber) {
  auto& etatU = etatUnite();
  if (bar < 0) return;
  int32_t page, system;
  if (ChercheSysteme(bar, &page, &system)) {
    etatU.gPageCourante = page;
    etatU.gSystemeCourant = 0;
    XMLPageCommande* p = PageCourante();
    if (pageNumber != -1) {
      if (p->numero != kNumeroAbsent && p->numero != pageNumber) Printf("Inconsistency in page numbers");
      p->numero = pageNumber;
    }
    return;
  }
  // The music before a first break stands on a page of its own.
  if (!etatU.gPages && bar > 0) XMLNewSystemCommand(0);
  if (!AjoutePage(pageNumber == -1 ? kNumeroAbsent : pageNumber)) return;
  XMLNewSystemCommand(bar);
}

void XMLNewPageLayout(int32_t bar, const XMLElt* pageLayout) {
  if (!etatUnite().gPages) XMLNewSystemCommand(0);
  (void)bar;
  XMLGetPageRect(pageLayout, PageCourante());
}

void XMLNewSystemLayout(int32_t bar, const XMLElt* systemLayout) {
  XMLGetSystemRect(systemLayout, SystemeCourantOuNouveau(bar));
}

void XMLNewStaffLayout(int32_t bar, uint32_t part, int32_t staffNumber, const XMLElt* staffLayout) {
  const uint32_t n = staffNumber >= 1 && staffNumber <= kXMLMaxPorteesOuVoix ? uint32_t(staffNumber) : 1;
  float distance = kXMLLongueurAbsente;
  if (staffLayout && !LitDixiemes(staffLayout, "staff-distance", &distance)) distance = etatUnite().gDistancePortee;
  XMLSystemeCommande* s = SystemeCourantOuNouveau(bar);
  if (!s) return;
  XMLPorteeLayout* l = Elts<XMLPorteeLayout>(s->portees);
  for (int32_t i = 0, m = Nb<XMLPorteeLayout>(s->portees); i < m; i++) {
    if (l[i].partie != part || l[i].portee != n) continue;
    // Only a known distance replaces what the record holds.
    if (Connu(distance)) {
      if (Connu(l[i].distance) && l[i].distance != distance) Printf("Inconsistency in staff top dist ");
      l[i].distance = distance;
    }
    return;
  }
  XMLPorteeLayout nouveau{};
  nouveau.partie = part;
  nouveau.portee = n;
  nouveau.distance = distance;
  if (Nb<XMLPorteeLayout>(s->portees) == 0 && !(part == 0 && n == 1)) {
    XMLPorteeLayout premier{};
    premier.partie = 0;
    premier.portee = 1;
    premier.distance = kXMLLongueurAbsente;
    if (!Ajoute(&s->portees, premier)) return;
  }
  Ajoute(&s->portees, nouveau);
}

void XMLSetStaffSpacing(float tenths) {
  auto& etatU = etatUnite();
  const bool lue = Connu(tenths) && LongueurSensee(tenths * etatU.gMmParDixieme);
  etatU.gDistancePortee = (lue ? tenths : 60.0f) * etatU.gMmParDixieme;
}

void XMLNewMeasureLayout(int32_t, const XMLElt*) {}

void XMLSetBarWidth(int32_t bar, float tenths) {
  auto& etatU = etatUnite();
  if (bar < 0 || bar >= kXMLMaxMesures) return;
  int32_t n = Nb<float>(etatU.gLargeurs);
  if (bar >= n) {
    if (!etatU.gLargeurs) etatU.gLargeurs = NewHandleClear(0);
    if (!etatU.gLargeurs || !RetailleHandle(etatU.gLargeurs, Size(bar + 1) * Size(sizeof(float)))) return;
    for (int32_t i = n; i <= bar; i++) Elts<float>(etatU.gLargeurs)[i] = kXMLLongueurAbsente;
  }
  if (Connu(tenths)) Elts<float>(etatU.gLargeurs)[bar] = tenths * etatU.gMmParDixieme;
}

void XMLSetStaffHeight(uint32_t part, uint32_t staffNumber, float tenths, float cinqLignes) {
  auto& etatU = etatUnite();
  const float mm = tenths * etatU.gMmParDixieme;
  const float taille = cinqLignes > 0.0f ? cinqLignes * etatU.gMmParDixieme : mm;
  if (!LongueurSensee(mm) || !LongueurSensee(taille)) return;
  XMLHauteurPortee* h = Elts<XMLHauteurPortee>(etatU.gHauteurs);
  for (int32_t i = 0, n = Nb<XMLHauteurPortee>(etatU.gHauteurs); i < n; i++)
    if (h[i].partie == part && h[i].portee == staffNumber) {
      h[i].hauteur = mm;
      h[i].taille = taille;
      return;
    }
  Ajoute(&etatU.gHauteurs, XMLHauteurPortee{part, staffNumber, mm, taille});
}

void XMLSetSilenceMultiple(int32_t count) {
  auto& etatU = etatUnite();
  if (etatU.gMinSilencesMultiples == 0 || etatU.gMinSilencesMultiples > count) etatU.gMinSilencesMultiples = count;
}

void XMLGetPageParameters(int32_t page, float* width, float* height, float* left, float* top, float* right,
                          float* bottom) {
  auto& etatU = etatUnite();
  const XMLPageCommande* found = &etatU.gPageDefaut;
  const XMLPageCommande* p = Elts<XMLPageCommande>(etatU.gPages);
  int32_t numero = 0;  // pages count from 1
  for (int32_t i = 0, n = Nb<XMLPageCommande>(etatU.gPages); i < n; i++) {
    numero = p[i].numero != kNumeroAbsent ? p[i].numero : numero + 1;
    if (numero == page) {
      found = &p[i];
      break;
    }
  }
  const float* m = (page & 1) ? found->margesImpaires : found->margesPaires;
  if (width) *width = found->largeur - found->origineX;
  if (height) *height = found->hauteur - found->origineY;
  if (left) *left = m[0];
  if (top) *top = m[1];
  if (right) *right = m[2];
  if (bottom) *bottom = m[3];
}

namespace {
// The part and staff (from 0) a staff was made for; false for a staff the file
// did not make.
bool PartiePortee(Portee** staff, uint32_t* part, uint32_t* staf) {
  int32_t size = sizeof *part;
  Collection c = (*staff)->collection;
  if (GetCollectionItem(c, FourCC("XML "), FourCC("part"), &size, part) != noErr) return false;
  size = sizeof *staf;
  return GetCollectionItem(c, FourCC("XML "), FourCC("staf"), &size, staf) == noErr;
}
}  // namespace

float XMLGetTaillePortee(Portee** staff) {
  auto& etatU = etatUnite();
  if (!staff) return 1.0f;
  uint32_t part = 0, staf = 0;
  if (!PartiePortee(staff, &part, &staf)) return 1.0f;
  const XMLHauteurPortee* h = Elts<XMLHauteurPortee>(etatU.gHauteurs);
  for (int32_t i = 0, n = Nb<XMLHauteurPortee>(etatU.gHauteurs); i < n; i++)
    if (h[i].partie == part && h[i].portee == staf + 1) return h[i].taille * kParMillimetreStaff;
  return etatU.gMmParDixieme * 40.0f * kParMillimetreStaff;
}

float XMLGetMillimetresParDixieme() { return etatUnite().gMmParDixieme; }
float XMLGetCurMMParTenth() { return etatUnite().gDernierMmParDixieme; }
float XMLGetDistancePorteeDefaut() { return etatUnite().gDistancePorteeDefaut; }
float XMLGetApparence(int which) { return which >= 0 && which < kNbApparences ? etatUnite().gApparence[which] : 0; }
int32_t XMLGetNbPageCommandes() { return Nb<XMLPageCommande>(etatUnite().gPages); }
const XMLPageCommande* XMLGetPageCommande(int32_t index) {
  auto& etatU = etatUnite();
  return index >= 0 && index < Nb<XMLPageCommande>(etatU.gPages) ? &Elts<XMLPageCommande>(etatU.gPages)[index]
                                                                 : nullptr;
}
int32_t XMLGetPageCourante() { return etatUnite().gPageCourante; }
int32_t XMLGetSystemeCourant() { return etatUnite().gSystemeCourant; }
int32_t XMLGetNbLargeursMesure() { return Nb<float>(etatUnite().gLargeurs); }
float XMLGetLargeurMesure(int32_t bar) {
  auto& etatU = etatUnite();
  return bar >= 0 && bar < Nb<float>(etatU.gLargeurs) ? Elts<float>(etatU.gLargeurs)[bar] : kXMLLongueurAbsente;
}
float XMLGetDistancePorteeCourante() { return etatUnite().gDistancePortee; }
int32_t XMLGetMinSilencesMultiples() { return etatUnite().gMinSilencesMultiples; }
const XMLPageCommande* XMLGetPageDefaut() { return &etatUnite().gPageDefaut; }
const XMLSystemeCommande* XMLGetSystemeDefaut() { return &etatUnite().gSystemeDefaut; }

void XMLFixeMesuresPartition(Handle records) {
  auto& etatU = etatUnite();
  LibereHandle(&etatU.gMesuresPartition);
  const int32_t n = XMLNbNumerosMesure(records);
  etatU.gMesuresPartition = NewHandleClear(Size(n) * Size(sizeof(int32_t)));
  if (!etatU.gMesuresPartition) return;
  for (int32_t i = 0; i < n; i++)
    Elts<int32_t>(etatU.gMesuresPartition)[i] = int32_t(XMLGetChampNumeroMesure(records, i, kNumMesureIndex));
}

int32_t XMLGetMesurePartition(int32_t record) {
  auto& etatU = etatUnite();
  return record >= 0 && record < Nb<int32_t>(etatU.gMesuresPartition) ? Elts<int32_t>(etatU.gMesuresPartition)[record]
                                                                      : -1;
}

// ---------------------------------------------------------------------------
// Applying the collection

namespace {

// Layout units per millimetre and back, at the page scale the import sets
// (0.6 of a 72-dpi unit).
constexpr float kUnitesParMm = 4.7244094500000005f;
constexpr float kMmParUnite = 0.21166666661375f;
constexpr float kPointsParMm = 2.83464567f;
constexpr float kEchelleImport = kXMLZoomImpression;
// The document's own page size is laid out at 576 dpi and handed to the host
// divided by the page scale, in 16 bits: at the import's scale at most 2457
// points a side. A page under an inch is no page to lay music on.
constexpr int32_t kPagePropreMin = 72, kPagePropreMax = 2457;
// The most a staff's frame reaches beyond its outer line towards the next
// system, in millimetres.
constexpr float kDemiEcartMax = 150.0f;

int32_t NbMesuresPartition(Partition** score) { return score ? (*score)->nbMesures : 0; }

// The score bar of a record (a file measure); -1 outside.
int32_t MesureDuRecord(Partition** score, int32_t record) {
  const int32_t b = XMLGetMesurePartition(record);
  return b >= 0 && b < NbMesuresPartition(score) ? b : -1;
}

// The last score bar of a run of records ending with lastRecord.
int32_t FinDuRecord(Partition** score, int32_t lastRecord) {
  const int32_t apres = XMLGetMesurePartition(lastRecord + 1);
  const int32_t n = NbMesuresPartition(score);
  return apres > 0 && apres <= n ? apres - 1 : n - 1;
}

float HauteurPorteeMm(uint32_t part, uint32_t staffNumber) {
  auto& etatU = etatUnite();
  const XMLHauteurPortee* h = Elts<XMLHauteurPortee>(etatU.gHauteurs);
  for (int32_t i = 0, n = Nb<XMLHauteurPortee>(etatU.gHauteurs); i < n; i++)
    if (h[i].partie == part && h[i].portee == staffNumber && Connu(h[i].hauteur)) return h[i].hauteur;
  return 40.0f * etatU.gMmParDixieme;
}

int16_t Tronque16(float v) {
  if (!(v > -32767.0f)) return -32767;
  return v < 32767.0f ? int16_t(v) : int16_t(32767);
}
int32_t Tronque32(float v) {
  if (!(v > -2.0e9f)) return -2000000000;
  return v < 2.0e9f ? int32_t(v) : 2000000000;
}

void CalculeContenu(XMLPageCommande* p) {
  const float* m = (p->numero & 1) ? p->margesImpaires : p->margesPaires;
  p->contenu[0] = p->origineX + m[0];
  p->contenu[1] = p->origineY + m[1];
  p->contenu[2] = p->largeur - m[2];
  p->contenu[3] = p->hauteur - m[3];
}

// The staff distance of a staff layout that gives none: the file's default,
// else 60 tenths.
float DistancePorteeDefaut() {
  auto& etatU = etatUnite();
  return etatU.gDistancePorteeDefaut > 0 ? etatU.gDistancePorteeDefaut : 60.0f * etatU.gMmParDixieme;
}

// The part and staff number of every staff the file made, in score order,
// each once (the staves of a part's voices share theirs).
std::vector<std::pair<uint32_t, uint32_t>> PorteesDuFichier(Partition** score) {
  std::vector<std::pair<uint32_t, uint32_t>> v;
  for (int16_t i = 0; score && i < (*score)->nbPortees; i++) {
    Portee** staff = GetPorteeIndex(score, i);
    uint32_t part = 0, staf = 0;
    if (!staff || !PartiePortee(staff, &part, &staf)) continue;
    const std::pair<uint32_t, uint32_t> cle{part, staf + 1};
    if (std::find(v.begin(), v.end(), cle) == v.end()) v.push_back(cle);
  }
  return v;
}

// A system's staff layouts, one for every staff of the score in its order: a
// print that names only some staves still stands for a system of them all,
// the others at the default distance.
void CompleteLayouts(XMLSystemeCommande* s, const std::vector<std::pair<uint32_t, uint32_t>>& ordre) {
  if (ordre.empty()) return;
  std::vector<XMLPorteeLayout> v;
  v.reserve(ordre.size());
  const XMLPorteeLayout* l = Elts<XMLPorteeLayout>(s->portees);
  const int32_t m = Nb<XMLPorteeLayout>(s->portees);
  for (const auto& [part, n] : ordre) {
    XMLPorteeLayout e{};
    e.partie = part;
    e.portee = n;
    e.distance = kXMLLongueurAbsente;
    for (int32_t j = 0; j < m; j++)
      if (l[j].partie == part && l[j].portee == n) e = l[j];
    v.push_back(e);
  }
  const Size taille = Size(v.size()) * Size(sizeof(XMLPorteeLayout));
  if (!s->portees) s->portees = NewHandleClear(0);
  if (!s->portees || !RetailleHandle(s->portees, taille)) return;
  std::memcpy(*s->portees, v.data(), size_t(taille));
}

// Page numbers, content rectangles, system and staff rectangles and the bar
// range of every system (record indexes).
void RemplitCommandes(Partition** score) {
  auto& etatU = etatUnite();
  const std::vector<std::pair<uint32_t, uint32_t>> ordre = PorteesDuFichier(score);
  XMLPageCommande* pages = Elts<XMLPageCommande>(etatU.gPages);
  const int32_t nbPages = Nb<XMLPageCommande>(etatU.gPages);
  const int32_t dernierRecord = Nb<int32_t>(etatU.gMesuresPartition) - 1;
  int32_t numero = 0;
  for (int32_t i = 0; i < nbPages; i++) {
    XMLPageCommande& p = pages[i];
    if (p.numero == kNumeroAbsent) p.numero = numero + 1;
    numero = p.numero;
    CalculeContenu(&p);
    float y = 0;
    const int32_t nbSys = Nb<XMLSystemeCommande>(p.systemes);
    for (int32_t k = 0; k < nbSys; k++) {
      XMLSystemeCommande* s = &Elts<XMLSystemeCommande>(p.systemes)[k];
      CompleteLayouts(s, ordre);
      float distance = k == 0 ? s->distanceHaut : s->distance;
      if (distance == 0) distance = DistancePorteeDefaut();
      s->rect[0] = p.contenu[0] + s->marges[0];
      s->rect[1] = y + distance;
      s->rect[2] = p.contenu[2] - s->marges[2];
      if (Nb<XMLPorteeLayout>(s->portees) == 0) {
        XMLPorteeLayout seul{};
        seul.partie = 0;
        seul.portee = 1;
        seul.distance = kXMLLongueurAbsente;
        if (!Ajoute(&s->portees, seul)) return;
        s = &Elts<XMLSystemeCommande>(p.systemes)[k];
      }
      y = s->rect[1];
      XMLPorteeLayout* l = Elts<XMLPorteeLayout>(s->portees);
      for (int32_t j = 0, m = Nb<XMLPorteeLayout>(s->portees); j < m; j++) {
        float top = y;
        if (j > 0) top += Connu(l[j].distance) ? l[j].distance : DistancePorteeDefaut();
        l[j].rect[0] = s->rect[0];
        l[j].rect[1] = top;
        l[j].rect[2] = s->rect[2];
        l[j].rect[3] = top + HauteurPorteeMm(l[j].partie, l[j].portee);
        y = l[j].rect[3];
      }
      s->rect[3] = y;
      // A system runs to the next one; the last system of a page to the
      // first one of the next page, the very last to the end of the score.
      int32_t suivant = -1;
      if (k + 1 < nbSys) {
        suivant = Elts<XMLSystemeCommande>(p.systemes)[k + 1].premiereMesure;
      } else {
        for (int32_t q = i + 1; q < nbPages && suivant < 0; q++)
          if (Nb<XMLSystemeCommande>(pages[q].systemes) > 0)
            suivant = Elts<XMLSystemeCommande>(pages[q].systemes)[0].premiereMesure;
      }
      s->derniereMesure = suivant > s->premiereMesure ? suivant - 1 : dernierRecord;
    }
  }
}

// Paper (0, 0, widest, highest) and the content that holds every page's.
// The paper and the music's area over all pages. Pages whose even margins
// are their odd margins mirrored (wider inside, for binding) keep the odd
// pages' area, the even pages taking it mirrored (`miroir`): the area over
// both would run the music into the wider margin of every page.
void CalculePapier(float papier[4], float contenu[4], bool* miroir) {
  auto& etatU = etatUnite();
  papier[0] = papier[1] = papier[2] = papier[3] = 0;
  const int32_t n = Nb<XMLPageCommande>(etatU.gPages);
  XMLPageCommande defaut = etatU.gPageDefaut;
  defaut.numero = 1;
  CalculeContenu(&defaut);
  const XMLPageCommande* pages = n > 0 ? Elts<XMLPageCommande>(etatU.gPages) : &defaut;
  const int32_t m = n > 0 ? n : 1;
  *miroir = true;
  bool asymetrique = false;
  for (int32_t i = 0; i < m; i++) {
    const XMLPageCommande& p = pages[i];
    const float *impaires = p.margesImpaires, *paires = p.margesPaires;
    *miroir = *miroir && p.largeur == pages[0].largeur && p.origineX == pages[0].origineX && impaires[0] == paires[2] &&
              impaires[2] == paires[0] && impaires[1] == paires[1] && impaires[3] == paires[3] &&
              impaires[0] == pages[0].margesImpaires[0] && impaires[2] == pages[0].margesImpaires[2];
    asymetrique = asymetrique || impaires[0] != impaires[2];
  }
  *miroir = *miroir && asymetrique;
  for (int i = 0; i < 4; i++) contenu[i] = pages[0].contenu[i];
  if (*miroir) {
    contenu[0] = pages[0].origineX + pages[0].margesImpaires[0];
    contenu[2] = pages[0].largeur - pages[0].margesImpaires[2];
  }
  for (int32_t i = 0; i < m; i++) {
    const XMLPageCommande& p = pages[i];
    if (p.largeur > papier[2]) papier[2] = p.largeur;
    if (p.hauteur > papier[3]) papier[3] = p.hauteur;
    if (p.contenu[1] < contenu[1]) contenu[1] = p.contenu[1];
    if (p.contenu[3] > contenu[3]) contenu[3] = p.contenu[3];
    if (*miroir) continue;
    if (p.contenu[0] < contenu[0]) contenu[0] = p.contenu[0];
    if (p.contenu[2] > contenu[2]) contenu[2] = p.contenu[2];
  }
}

// Paper, margins and the page setup's settings for a file's own engraving.
void FixeParametresPartition(Document* doc, Partition** score, const float papier[4], const float contenu[4]) {
  auto& etatU = etatUnite();
  MiseEnPage& m = doc->misesEnPage[0];
  if (papier[2] != 0) {
    doc->typePapier = 3;
    Rect r;
    r.top = Tronque16(papier[1] * kPointsParMm);
    r.left = Tronque16(papier[0] * kPointsParMm);
    r.bottom = Tronque16(papier[3] * kPointsParMm);
    r.right = Tronque16(papier[2] * kPointsParMm);
    doc->rectsPapier[0] = doc->rectsPapier[1] = r;
    // The file's paper is the pages' size, whatever the printer's; a page
    // wider than high is laid out across.
    const float l = std::round((papier[2] - papier[0]) * kPointsParMm);
    const float h = std::round((papier[3] - papier[1]) * kPointsParMm);
    const int32_t largeur = l < 32767.0f ? int32_t(l) : 32767, hauteur = h < 32767.0f ? int32_t(h) : 32767;
    if (largeur >= kPagePropreMin && hauteur >= kPagePropreMin) {
      doc->taillePagePropre = 1;
      doc->largeurPage = int16_t(std::min(largeur, kPagePropreMax));
      doc->hauteurPage = int16_t(std::min(hauteur, kPagePropreMax));
      doc->orientation = largeur > hauteur ? 2 : 1;
    } else {
      doc->taillePagePropre = 0;
    }
    m.margeGauche = Tronque16((contenu[0] - papier[0]) * 10.0f);
    m.margeHaut = Tronque16((contenu[1] - papier[1]) * 10.0f);
    m.margeDroite = Tronque16((papier[2] - contenu[2]) * 10.0f);
    m.margeBas = Tronque16((papier[3] - contenu[3]) * 10.0f);
  } else {
    doc->typePapier = 0;
    doc->taillePagePropre = 0;
  }
  // The file places its own titles: no header or footer of ours.
  std::memset(&m.basDePage, 0, sizeof m.basDePage);
  std::memset(&m.enTete, 0, sizeof m.enTete);
  if (etatU.gDroits[0]) PiedDroits(&m.basDePage, etatU.gDroits);
  // Nor spreading: the file's systems stand where its distances put them,
  // from the top of the page (a lone system would sink to mid-page).
  m.repartirSystemes = 0;
  // A clef that changes at a system's start is announced at the end of the
  // system before, with the key, as engraved parts show it.
  m.rappelCleArmure = 1;
  doc->flagsAffichage[0] = 1;
  doc->flagsAffichage[1] = 0;
  doc->flagsAffichage[2] = 0;
  doc->regle = 0;
  SetZorodavaUsine(&(*score)->zorodava);
  (*score)->zorodava.on = 1;
  (*score)->zorodava.scaleBars = 0;
  m.echelle = kEchelleImport;
  SetTabEltMesureModifie(score, kTabEltEspacement);
  // The ribbon only: the pages are laid out once, when the load has the
  // notes (a layout of the bare frame would be thrown away).
  TabEltDiffere differee(score, kTabEltMarges);
  UpdateTabEltMesure(score, kTabEltEspacement);
}

// Music-font size of each staff from the file's staff sizes, held to sizes a
// page can show. The staff's height and inner lines follow the new line
// spacing (a twelfth of the size at 72 dpi), so that a file without its own
// staff distances still gets room for its larger or smaller staves; staff
// distances the file gives are applied afterwards.
void FixeTaillesPortees(Partition** score) {
  const int16_t dpi = GetDpiDest();
  SetDpiPartition(score);
  for (int16_t i = 0; i < (*score)->nbPortees; i++) {
    Portee** staff = GetPorteeIndex(score, i);
    if (!staff) continue;
    const float t = XMLGetTaillePortee(staff) * 72.0f;
    int32_t taille = std::isfinite(t) ? int32_t(std::lround(t < 720.0f ? t : 720.0f)) : 72;
    if (taille < 4) taille = 4;
    const int32_t avant = (*staff)->aspect.tailleUnite > 0 ? (*staff)->aspect.tailleUnite : 72;
    (*staff)->aspect.tailleUnite = uint16_t(taille);
    const int16_t type = (*staff)->type;
    if (Tablature** tab = GetTablature(staff); tab && type == kTypePorteeTablature) {
      // A TAB staff's strings stand a space and a half of its size apart, as
      // engraved: wider than the lines of the notation over it. Its figures
      // take the string spacing less a point.
      (*tab)->styles[kStyleTablatureNote].size =
          int16_t(std::max<long>(4, std::lround(1.5f * float(taille) / 12.0f) - 1));
      CheckHauteurPortee(staff);
      XMLLigneBasSurDerniereCorde(staff);
    }
    if (taille == avant || (type != kTypePorteeStandard && type != kTypePorteeBatterieStd) || GetTablature(staff))
      continue;
    const float dIl = float(taille - avant) / 12.0f;  // change of one line spacing
    const Portee& p = **staff;
    const int32_t hauteur = Tronque32(float(p.hauteurBaseRuban) + 12.0f * dIl);
    const int32_t base = Tronque32(float(p.decalageLigneBasBaseRuban) + 10.0f * dIl);
    const int32_t accord = Tronque32(float(p.ligneAccord) + 4.0f * dIl);
    const int32_t karaoke = Tronque32(float(p.hauteurBaseLigneTexte) + 12.0f * dIl);
    SetLigneBasePortee(staff, Sature16(Zoom(std::max(base, 0))));
    SetLigneAccordPortee(staff, Sature16(Zoom(std::max(accord, 0))));
    SetLigneBaseKaraoke(staff, Sature16(Zoom(std::max(karaoke, 0))));
    SetHauteurPortee(staff, Sature16(Zoom(std::max(hauteur, 4))));
    InitTailleRubanPortee(score, staff);
  }
  // What follows the size (head width, line spacing, symbol scale, header
  // width) is measured again now: the notes pass and the bar widths read it
  // before the pages are laid out.
  InitPortees(score);
  SetDpiDest(dpi);
}

TabEltMesure* LigneRuban(Partition** score, int32_t bar) {
  Handle t = GetTabEltMesureRuban(score);
  return bar >= 0 && bar < GetNbLignesTabElt(t) && bar < NbMesuresPartition(score) ? &GetLignesTabElt(t)[bar] : nullptr;
}

// A system or page break before the first bar of every system but the first,
// on the bar that ends the system before it.
bool FixeSauts(Partition** score) {
  auto& etatU = etatUnite();
  bool sauts = false;
  XMLPageCommande* pages = Elts<XMLPageCommande>(etatU.gPages);
  const int32_t nbPages = Nb<XMLPageCommande>(etatU.gPages);
  for (int32_t i = 0; i < nbPages; i++) {
    const int32_t nbSys = Nb<XMLSystemeCommande>(pages[i].systemes);
    for (int32_t k = 0; k < nbSys; k++) {
      int32_t suivant = -1;
      bool page = false;
      if (k + 1 < nbSys) {
        suivant = Elts<XMLSystemeCommande>(pages[i].systemes)[k + 1].premiereMesure;
      } else if (i + 1 < nbPages && Nb<XMLSystemeCommande>(pages[i + 1].systemes) > 0) {
        suivant = Elts<XMLSystemeCommande>(pages[i + 1].systemes)[0].premiereMesure;
        page = true;
      }
      // A row's break bytes end the line after its bar: the break goes on the
      // last bar before the next system.
      const int32_t debut = suivant >= 0 ? MesureDuRecord(score, suivant) : -1;
      TabEltMesure* e = debut > 0 ? LigneRuban(score, debut - 1) : nullptr;
      if (!e) continue;
      if (page) e->sautPage = 1;
      else e->sautSysteme = 1;
      e->continueLigneSuivante = 0;
      sauts = true;
    }
  }
  // The file's last system ends where the music does, as each one before it
  // ends at the file's break: laid out, it keeps its bars as they do, rather
  // than leave its last bar alone on a further line when our widths run a
  // little past the file's. A file that writes every break and writes none
  // has one system, whose end is the music's too.
  // Where the file writes every page break, its last page ends there too:
  // laid out, that page holds the systems the file puts on it as each page
  // before it does, rather than send its last system on to a page of its own
  // where the inks push the systems a little further apart than the file.
  if (sauts || etatU.gSautsComplets)
    if (TabEltMesure* e = LigneRuban(score, NbMesuresPartition(score) - 1)) {
      if (etatU.gPagesCompletes) e->sautPage = 1;
      if (!e->sautPage) e->sautSysteme = 1;
    }
  return sauts;
}

// Left and right indents of every system as staff-height events; the first
// system's left indent goes to the page setup. The values are gathered by bar
// first and each staff's list is then set in one pass: a file of thousands of
// systems on hundreds of staves takes no time.
void FixeMargesSystemes(Document* doc, Partition** score) {
  auto& etatU = etatUnite();
  const int32_t nbMesures = NbMesuresPartition(score);
  if (nbMesures <= 0) return;
  std::vector<int32_t> gauches(size_t(nbMesures), 0), droites(size_t(nbMesures), 0);
  std::vector<uint8_t> avecGauche(size_t(nbMesures), 0), avecDroite(size_t(nbMesures), 0);
  XMLPageCommande* pages = Elts<XMLPageCommande>(etatU.gPages);
  for (int32_t i = 0, nbPages = Nb<XMLPageCommande>(etatU.gPages); i < nbPages; i++) {
    const XMLPageCommande& p = pages[i];
    for (int32_t k = 0, nbSys = Nb<XMLSystemeCommande>(p.systemes); k < nbSys; k++) {
      const XMLSystemeCommande& s = Elts<XMLSystemeCommande>(p.systemes)[k];
      const int32_t b0 = MesureDuRecord(score, s.premiereMesure);
      const int32_t b1 = FinDuRecord(score, s.derniereMesure);
      const bool premier = i == 0 && k == 0;
      if (premier) doc->misesEnPage[0].retraitPremierSysteme = Tronque16((s.rect[0] - p.contenu[0]) * 10.0f);
      if (b0 < 0 || b1 < b0) continue;
      const int32_t gauche = Tronque32((s.rect[0] - p.contenu[0]) * kUnitesParMm);
      const int32_t droite = Tronque32((p.contenu[2] - s.rect[2]) * kUnitesParMm);
      for (int32_t b = b0; b <= b1; b++) {
        if (!premier) {
          gauches[size_t(b)] = gauche;
          avecGauche[size_t(b)] = 1;
        }
        droites[size_t(b)] = droite;
        avecDroite[size_t(b)] = 1;
      }
    }
  }
  const int16_t n = int16_t(std::min<int32_t>(nbMesures, kMaxMesures));
  for (int16_t st = 0; st < (*score)->nbPortees; st++) {
    Portee** staff = GetPorteeIndex(score, st);
    if (!staff) continue;
    AddEventsStaffHeightParMesure(staff, 'G', 0, n, gauches.data(), avecGauche.data());
    AddEventsStaffHeightParMesure(staff, 'D', 0, n, droites.data(), avecDroite.data());
  }
}

uint16_t BorneEchelle(float v) {
  if (!(v >= 20.0f)) return 20;
  return v < 32767.0f ? uint16_t(v) : uint16_t(32767);
}

// The scales of the skeleton, kept at the first application and put back at
// every later one.
void RepartDesEchellesOrigine(Partition** score) {
  auto& etatU = etatUnite();
  Handle t = GetTabEltMesureRuban(score);
  const int32_t n = std::min<int32_t>(GetNbLignesTabElt(t), NbMesuresPartition(score));
  if (!etatU.gEchellesOrigine) {
    etatU.gEchellesOrigine = NewHandleClear(Size(n) * Size(sizeof(uint16_t)));
    if (!etatU.gEchellesOrigine) return;
    for (int32_t b = 0; b < n; b++) Elts<uint16_t>(etatU.gEchellesOrigine)[b] = GetLignesTabElt(t)[b].echelle;
    return;
  }
  const int32_t m = std::min(n, Nb<uint16_t>(etatU.gEchellesOrigine));
  for (int32_t b = 0; b < m; b++) GetLignesTabElt(t)[b].echelle = Elts<uint16_t>(etatU.gEchellesOrigine)[b];
}

// The room a bar's header takes beyond what the one-line ribbon gives it,
// when the bar opens a line after one of the file's breaks: the clef and key
// every line starts with. The file's width for the first bar of one of its
// systems already holds the file's own header, which ours replaces: taken off
// the bar's music, it is not laid again on top of it.
int32_t EnteteDebutLigneEnPlus(Partition** score, int32_t bar) {
  if (bar <= 0) return 0;
  const TabEltMesure* avant = LigneRuban(score, bar - 1);
  const TabEltMesure* e = LigneRuban(score, bar);
  if (!avant || !e || !(avant->sautSysteme || avant->sautPage) || avant->continueLigneSuivante) return 0;
  const int32_t debutLigne = CalculeLargeurEcranCleDebutLigneImpression(score, int16_t(bar));
  return std::max<int32_t>(0, debutLigne - e->largeurCleArmure);
}

// Bar scales from the file's bar widths; then, when the file broke the
// systems, each system's bars stretched towards its width, never squeezed:
// a system the page cannot hold (a file laid out for a larger sheet) goes on
// to further lines rather than crush its notes onto one x.
void FixeLargeursMesures(Document* doc, Partition** score, bool sauts) {
  auto& etatU = etatUnite();
  RepartDesEchellesOrigine(score);
  Handle t = GetTabEltMesureRuban(score);
  const int32_t n = NbMesuresPartition(score);
  CalculePosTempsPixelTabElt(score, &doc->misesEnPage[0], t, 0, n, 72, -1);
  for (int32_t r = 0, nbL = Nb<float>(etatU.gLargeurs); r < nbL; r++) {
    const float w = Elts<float>(etatU.gLargeurs)[r];
    if (!Connu(w) || !(w > 0)) continue;
    const int32_t b0 = MesureDuRecord(score, r);
    const int32_t b1 = FinDuRecord(score, r);
    if (b0 < 0 || b1 < b0) continue;
    const int64_t ticks = int64_t(CvtMesureEnTemps(score, b1 + 1)) - CvtMesureEnTemps(score, b0);
    // A bar of no length has no natural width to scale.
    if (ticks <= 0) continue;
    float fixe = float(EnteteDebutLigneEnPlus(score, b0));
    for (int32_t b = b0; b <= b1; b++)
      if (TabEltMesure* e = LigneRuban(score, b)) fixe += float(e->largeurEntete) + float(e->largeurMargeDroite);
    const float naturel = float(ticks) * 0.000992063492063492f;
    const uint16_t echelle = BorneEchelle((w * kUnitesParMm - fixe) * 1000.0f / naturel);
    for (int32_t b = b0; b <= b1; b++)
      if (TabEltMesure* e = LigneRuban(score, b)) e->echelle = echelle;
  }
  if (!sauts) return;
  SetTabEltMesureModifie(score, kTabEltEspacement | kTabEltMarges);
  {
    // The bars' widths on the ribbon; the pages are laid out with the notes.
    TabEltDiffere differee(score, kTabEltMarges);
    UpdateTabEltMesure(score, kTabEltEspacement | kTabEltMarges);
  }
  XMLPageCommande* pages = Elts<XMLPageCommande>(etatU.gPages);
  for (int32_t i = 0, nbPages = Nb<XMLPageCommande>(etatU.gPages); i < nbPages; i++) {
    for (int32_t k = 0, nbSys = Nb<XMLSystemeCommande>(pages[i].systemes); k < nbSys; k++) {
      const XMLSystemeCommande& s = Elts<XMLSystemeCommande>(pages[i].systemes)[k];
      const int32_t b0 = MesureDuRecord(score, s.premiereMesure);
      const int32_t b1 = FinDuRecord(score, s.derniereMesure);
      if (b0 < 0 || b1 < b0) continue;
      float fixe = float(EnteteDebutLigneEnPlus(score, b0)), etirable = 0;
      for (int32_t b = b0; b <= b1; b++)
        if (const TabEltMesure* e = LigneRuban(score, b)) {
          fixe += float(e->largeurEntete) + float(e->largeurMargeDroite);
          etirable += float(e->largeurMusique);
        }
      // A system of nothing to stretch keeps its bars as they are.
      if (!(etirable > 0)) continue;
      const float ratio = (s.rect[2] - fixe * kMmParUnite - s.rect[0]) / (etirable * kMmParUnite) * 0.5f;
      if (!std::isfinite(ratio) || !(ratio > 1.0f)) continue;
      for (int32_t b = b0; b <= b1; b++)
        if (TabEltMesure* e = LigneRuban(score, b)) {
          e->etirement *= ratio;
          e->echelle = BorneEchelle(e->etirement);
        }
    }
  }
}

// Each staff layout of a system reaches up and down to the midpoints with its
// neighbours. The outer ones share the distance between two systems: the
// first staff reaches up by half the distance above its system, the last one
// down by half the distance to the next system, so that the lines stacked on
// the page keep the file's system distance. The first system of a page
// reaches up by half its system distance (its top-system distance is placed
// by the page's top space); the last one down by half the distance above it,
// no further than the page's music area.
void EtendPortees(const XMLPageCommande& p, int32_t k) {
  const int32_t nbSys = Nb<XMLSystemeCommande>(p.systemes);
  const XMLSystemeCommande* systemes = Elts<XMLSystemeCommande>(p.systemes);
  const XMLSystemeCommande& s = systemes[k];
  XMLPorteeLayout* l = Elts<XMLPorteeLayout>(s.portees);
  const int32_t m = Nb<XMLPorteeLayout>(s.portees);
  if (m == 0) return;
  for (int32_t j = 0; j < m; j++) std::memcpy(l[j].etendu, l[j].rect, sizeof l[j].rect);
  for (int32_t j = 0; j + 1 < m; j++) l[j].etendu[3] = l[j + 1].etendu[1] = (l[j].rect[3] + l[j + 1].rect[1]) / 2;
  // Held to what a page can hold: a hostile distance gives no frame of metres.
  const auto borne = [](float v) { return v >= 0.0f ? (v <= kDemiEcartMax ? v : kDemiEcartMax) : 0.0f; };
  // The first system of a page: as if a system stood above it at the
  // distance the page's systems keep (its top-system distance is the page's
  // top space), so that its frame holds its lines, chord names and lyrics
  // where the other systems' frames hold theirs.
  const float dessus = k > 0           ? s.rect[1] - systemes[k - 1].rect[3]
                       : k + 1 < nbSys ? systemes[k + 1].rect[1] - s.rect[3]
                                       : (s.distance != 0 ? s.distance : DistancePorteeDefaut());
  float dessous = dessus;
  if (k + 1 < nbSys) {
    dessous = systemes[k + 1].rect[1] - s.rect[3];
  } else {
    const float place = (p.contenu[3] - p.contenu[1] - s.rect[3]) * 2.0f;
    if (place < dessous) dessous = place;
  }
  l[0].etendu[1] = l[0].rect[1] - borne(dessus / 2.0f);
  l[m - 1].etendu[3] = l[m - 1].rect[3] + borne(dessous / 2.0f);
}

// The lowest bottom of the document's titles on the first page setup, in
// tenths of a millimetre; 0 without titles.
int32_t BasTitres(Document* doc) {
  int32_t bas = 0;
  for (const StrTitre& t : doc->titres)
    if (t.texte[0]) bas = std::max(bas, GetPosBasTitre(&doc->misesEnPage[0], &t));
  return bas;
}

// A staff layout met in a system, found by its part and staff.
struct LayoutRange {
  uint64_t cle;  // part << 32 | staff number
  int32_t page, systeme, index;
  bool operator<(const LayoutRange& o) const { return cle < o.cle; }
};

// Per-bar values of one kind of staff-height event, set on a staff in one pass.
struct ValeursParMesure {
  std::vector<int32_t> valeurs;
  std::vector<uint8_t> poses;
  bool vide = true;
  explicit ValeursParMesure(int32_t n) : valeurs(size_t(n), 0), poses(size_t(n), 0) {}
  void Pose(int32_t b0, int32_t b1, int32_t v) {
    for (int32_t b = b0; b <= b1 && b < int32_t(poses.size()); b++) {
      valeurs[size_t(b)] = v;
      poses[size_t(b)] = 1;
    }
    vide = false;
  }
  void Efface() {
    if (vide) return;
    std::fill(poses.begin(), poses.end(), 0);
    vide = true;
  }
  void Applique(Portee** staff, uint32_t kind) const {
    if (!vide) AddEventsStaffHeightParMesure(staff, kind, 0, int16_t(poses.size()), valeurs.data(), poses.data());
  }
};

// The staff and the staves merged after it (a line's height, base line and
// tablature hold for all of them).
template <typename F>
void PourFusionnees(Partition** score, int16_t index, F f) {
  for (int16_t i = index; i < (*score)->nbPortees; i++) {
    Portee** staff = GetPorteeIndex(score, i);
    if (!staff) break;
    f(staff);
    if (!(*staff)->fusionneAvecSuivante) break;
  }
}

// A staff's chord line and lyrics base line, kept at the score's resolution,
// moved by delta (72-dpi units).
void DecaleLignesTexte(Partition** score, Portee** staff, int32_t delta) {
  const int16_t dpi = GetDpiDest();
  SetDpiPartition(score);
  SetLigneAccordPortee(staff, Sature16(Zoom(int32_t((*staff)->ligneAccord) + delta)));
  SetLigneBaseKaraoke(staff, Sature16(Zoom(int32_t((*staff)->hauteurBaseLigneTexte) + delta)));
  SetDpiDest(dpi);
}

// Staff heights and base lines from the staff layouts: each staff the file
// made takes the mean over the systems of its extended height and of its
// bottom line below the extended top; each system whose own differ gets the
// difference as its events ('H' height, 'B' base line, 'T' tablature, 'P'
// lyrics and 'A' chord lines). The first system of every page gets its
// top-system distance ('M'), on the first page of music less the titles.
void FixeEspacementPortees(Document* doc, Partition** score) {
  auto& etatU = etatUnite();
  SetTabEltMesureModifie(score, kTabEltEspacement);
  {
    TabEltDiffere differee(score, kTabEltMarges);
    UpdateTabEltMesure(score, kTabEltEspacement);
  }
  const int32_t nbMesures = std::min<int32_t>(NbMesuresPartition(score), kMaxMesures);
  if (nbMesures <= 0) return;
  XMLPageCommande* pages = Elts<XMLPageCommande>(etatU.gPages);
  const int32_t nbPages = Nb<XMLPageCommande>(etatU.gPages);
  std::vector<LayoutRange> layouts;
  // Whether the file spaces its systems or staves itself.
  bool distancesDonnees = false;
  for (int32_t i = 0; i < nbPages; i++)
    for (int32_t k = 0, nbSys = Nb<XMLSystemeCommande>(pages[i].systemes); k < nbSys; k++) {
      const XMLSystemeCommande& s = Elts<XMLSystemeCommande>(pages[i].systemes)[k];
      EtendPortees(pages[i], k);
      distancesDonnees = distancesDonnees || s.distanceDonnee;
      for (int32_t j = 0, m = Nb<XMLPorteeLayout>(s.portees); j < m; j++) {
        const XMLPorteeLayout& l = Elts<XMLPorteeLayout>(s.portees)[j];
        layouts.push_back({uint64_t(l.partie) << 32 | l.portee, i, k, j});
        distancesDonnees = distancesDonnees || Connu(l.distance);
      }
    }
  std::stable_sort(layouts.begin(), layouts.end());
  const auto systeme = [&](const LayoutRange& r) -> const XMLSystemeCommande& {
    return Elts<XMLSystemeCommande>(pages[r.page].systemes)[r.systeme];
  };
  const auto layout = [&](const LayoutRange& r) -> const XMLPorteeLayout& {
    return Elts<XMLPorteeLayout>(systeme(r).portees)[r.index];
  };

  ValeursParMesure hautSysteme(nbMesures);
  // The first system of the first page of music stands at the file's
  // top-system distance from the top margin: the space kept above it is what
  // the titles, placed first, leave of that distance.
  const float titres = nbPages > doc->nbPagesReservees ? float(BasTitres(doc)) / 10.0f : 0.0f;
  for (int32_t i = 0; i < nbPages; i++) {
    if (Nb<XMLSystemeCommande>(pages[i].systemes) == 0) continue;
    const XMLSystemeCommande& s = Elts<XMLSystemeCommande>(pages[i].systemes)[0];
    if (Nb<XMLPorteeLayout>(s.portees) == 0) continue;
    const int32_t b0 = MesureDuRecord(score, s.premiereMesure);
    const int32_t b1 = FinDuRecord(score, s.derniereMesure);
    if (b0 < 0 || b1 < b0) continue;
    float v = s.distanceHaut - s.rect[1] + Elts<XMLPorteeLayout>(s.portees)[0].etendu[1];
    if (i == doc->nbPagesReservees) v -= titres;
    // A first system is never raised above the page's music area.
    const int32_t m = Tronque32(v * kUnitesParMm);
    if (m > 0) hautSysteme.Pose(b0, b1, m);
  }

  ValeursParMesure h(nbMesures), b(nbMesures);
  for (int16_t st = 0; st < (*score)->nbPortees; st++) {
    Portee** staff = GetPorteeIndex(score, st);
    if (!staff) continue;
    hautSysteme.Applique(staff, 'M');
    uint32_t part = 0, staf = 0;
    if (!PartiePortee(staff, &part, &staf)) continue;
    const LayoutRange cle{uint64_t(part) << 32 | (staf + 1), 0, 0, 0};
    const auto [debut, fin] = std::equal_range(layouts.begin(), layouts.end(), cle);
    if (debut == fin) continue;
    double sommeHauteur = 0, sommeDistance = 0, sommeHaut = 0;
    for (auto r = debut; r != fin; ++r) {
      const XMLPorteeLayout& l = layout(*r);
      sommeHauteur += double(l.etendu[3]) - l.etendu[1];
      sommeDistance += double(l.rect[3]) - l.etendu[1];
      sommeHaut += double(l.rect[1]) - l.etendu[1];
    }
    const double nb = double(fin - debut);
    const float hauteurMm = float(sommeHauteur / nb), distanceMm = float(sommeDistance / nb);
    if (distancesDonnees) PourFusionnees(score, st, [](Portee** p) { (*p)->distancesDuFichier = 1; });
    const int32_t ancienneDistance = (*staff)->decalageLigneBasBaseRuban;
    SetHauteurPortee(staff, Sature16(Zoom(Tronque32(std::round(hauteurMm * kUnitesParMm)))));
    SetLigneBasePortee(staff, Sature16(Zoom(Tronque32(distanceMm * kUnitesParMm))));
    const int32_t delta = int32_t((*staff)->decalageLigneBasBaseRuban) - ancienneDistance;
    const bool tablature = GetTablature(staff) != nullptr;
    if (tablature) {
      InitTailleRubanPortee(score, staff);
      if (Tablature** t = GetTablature(staff)) {
        // A staff that shows only its tablature has the strings for lines:
        // the first string lies where the file puts the staff's top line.
        if (!((*t)->flagsAffichage & kTablatureAfficheNotation))
          SetLigneBaseTablature(staff, Sature16(Zoom(Tronque32(float(sommeHaut / nb) * kUnitesParMm))));
        else SetLigneBaseTablature(staff, Sature16(Zoom(int32_t((*t)->ligneBase) + delta)));
        CheckHauteurPortee(staff);
      }
    }
    if (delta != 0) DecaleLignesTexte(score, staff, delta);
    const int32_t hauteur = (*staff)->hauteurBaseRuban, distance = (*staff)->decalageLigneBasBaseRuban;
    h.Efface();
    b.Efface();
    for (auto r = debut; r != fin; ++r) {
      const XMLSystemeCommande& s = systeme(*r);
      const XMLPorteeLayout& l = layout(*r);
      const int32_t b0 = MesureDuRecord(score, s.premiereMesure);
      const int32_t b1 = FinDuRecord(score, s.derniereMesure);
      if (b0 < 0 || b1 < b0) continue;
      // Rounded from the system's top, so that the lines' whole units add up
      // to the file's distances however many staves the system stacks.
      const float haut = Elts<XMLPorteeLayout>(s.portees)[0].etendu[1];
      const auto unites = [haut](float y) { return Tronque32(std::round((y - haut) * kUnitesParMm)); };
      const int32_t hs = unites(l.etendu[3]) - unites(l.etendu[1]);
      if (hs == 0 || hs == hauteur) continue;
      h.Pose(b0, b1, hs - hauteur);
      const int32_t ds = unites(l.rect[3]) - unites(l.etendu[1]);
      if (ds != distance) b.Pose(b0, b1, ds - distance);
    }
    PourFusionnees(score, st, [&](Portee** p) {
      h.Applique(p, 'H');
      b.Applique(p, 'B');
      if (tablature) b.Applique(p, 'T');
    });
    b.Applique(staff, 'P');
    b.Applique(staff, 'A');
  }
}

}  // namespace

void XMLAppliquePagination(Document* doc) {
  auto& etatU = etatUnite();
  Partition** score = doc ? doc->partitionCourante : nullptr;
  if (!score) return;
  // The bar table is measured at 72 dpi here; the resolution in force
  // before goes back at the end.
  const int16_t dpi = GetDpiDest();
  SetDpiDest(72);
  // "MusicXML: Applying page setup."
  const bool commandes = Nb<XMLPageCommande>(etatU.gPages) > 0;
  if (commandes) RemplitCommandes(score);  // "MusicXML: FillStruct."
  float papier[4], contenu[4];
  bool miroir = false;
  CalculePapier(papier, contenu, &miroir);               // "MusicXML: Compute paper size."
  FixeParametresPartition(doc, score, papier, contenu);  // "MusicXML: Set params."
  doc->misesEnPage[0].margesMiroir = miroir && papier[2] != 0 ? 1 : 0;
  // Staff sizes hold with or without the file's own systems: its scaling
  // alone gives the staff size.
  FixeTaillesPortees(score);  // "MusicXML: Set staff size."
  if (commandes) {
    const bool sauts = FixeSauts(score);     // "MusicXML: Set breaks."
    FixeMargesSystemes(doc, score);          // "MusicXML: Set system margins."
    FixeLargeursMesures(doc, score, sauts);  // "MusicXML: Set bar width."
    FixeEspacementPortees(doc, score);       // "MusicXML: Set staff spacing."
  }
  SetTabEltMesureModifie(score, kTabEltEspacement | kTabEltMarges);
  FixeMiseEnPageNonCalculee(doc);
  if (etatU.gMinSilencesMultiples >= 1) {
    doc->misesEnPage[0].regroupement = uint8_t(doc->misesEnPage[0].regroupement | 1);
    doc->misesEnPage[0].regroupementMin = int16_t(std::min<int32_t>(etatU.gMinSilencesMultiples, 32767));
  }
  SetDpiDest(dpi);
}

// Pages the file asks for: the reserved ones, then one and one more for
// every bar that ends a page.
int16_t XMLNombrePagesDemandees(Document* doc) {
  Partition** score = doc ? doc->partitionCourante : nullptr;
  if (!score) return 0;
  int32_t pages = std::max<int32_t>(doc->nbPagesReservees, 0) + 1;
  // A break after the last bar asks for no further page.
  for (int32_t b = 0; b + 1 < NbMesuresPartition(score) && pages < kMaxPagesDemandees; b++)
    if (const TabEltMesure* e = LigneRuban(score, b))
      if (e->sautPage) pages++;
  return int16_t(std::min<int32_t>(pages, kMaxPagesDemandees));
}
// The file's line widths (tenths of a staff space) against the staves' mean
// line spacing at 72 dpi: the score's stem, staff-line, bar-line, leger-line
// and text-frame thicknesses and every staff's beam; and its grace-note size.
// Effect positions are not rescaled to that spacing: the import sets them
// against each staff's own spacing already.
void XMLFinalizeAppearance(Document* doc) {
  auto& etatU = etatUnite();
  Partition** score = doc ? doc->partitionCourante : nullptr;
  if (!score) return;
  const struct {
    int apparence, slot;
  } traits[] = {
      {kApparenceQueue, kSlotEpaisseurQueue},         {kApparencePortee, kSlotEpaisseurLignePortee},
      {kApparenceBarreFine, kSlotEpaisseurBarreFine}, {kApparenceBarreEpaisse, kSlotEpaisseurBarreEpaisse},
      {kApparenceLigneSup, kSlotEpaisseurLigneSup},
  };
  bool donnee = etatU.gApparence[kApparencePoutre] > 0 || etatU.gApparence[kApparenceCadre] > 0 ||
                etatU.gApparence[kApparenceNoteGrace] > 0;
  for (const auto& t : traits) donnee = donnee || etatU.gApparence[t.apparence] > 0;
  if (!donnee) return;
  const int16_t dpi = GetDpiDest();
  SetDpiDest(72);
  double somme = 0;
  int32_t nb = 0;
  for (int16_t i = 0; i < (*score)->nbPortees; i++)
    if (Portee** staff = GetPorteeIndex(score, i)) {
      somme += InterlignePortee(staff);
      nb++;
    }
  SetDpiDest(dpi);
  const float interligne = nb > 0 ? float(somme / nb) : 7.6f;
  // A width the file gives (above 0) is drawn at least one unit thick, at
  // most an inch (a hostile width would paint the page).
  auto epaisseur = [interligne](float w, float plafond) {
    const float v = std::floor(w * interligne * 0.54f + 0.5f);
    return v >= plafond ? plafond : (v >= 1.0f ? v : 1.0f);
  };
  for (const auto& t : traits)
    if (etatU.gApparence[t.apparence] > 0)
      (*score)->modeGraphique.slot[t.slot] = int16_t(epaisseur(etatU.gApparence[t.apparence], 288.0f));
  if (etatU.gApparence[kApparenceCadre] > 0)
    (*score)->modeGraphique.epaisseurCadreTexte = int16_t(epaisseur(etatU.gApparence[kApparenceCadre], 288.0f));
  // A per-cent size from the file; kept within what a note's size byte can scale.
  if (etatU.gApparence[kApparenceNoteGrace] > 0)
    (*score)->modeGraphique.pourcentGraces =
        int16_t(std::clamp(std::trunc(double(etatU.gApparence[kApparenceNoteGrace]) * 0.8333333333333334), 1.0, 400.0));
  if (etatU.gApparence[kApparencePoutre] > 0) {
    const uint8_t poutre = uint8_t(epaisseur(etatU.gApparence[kApparencePoutre], 31.0f));
    for (int16_t i = 0; i < (*score)->nbPortees; i++)
      if (Portee** staff = GetPorteeIndex(score, i)) (*staff)->epaisseurBarre = poutre;
  }
}
// Free texts of the import end where their text ends on the ribbon, measured
// once the bar widths are final. Lyric and chord cells keep their bar's span.
void XMLPaginationRecalculeLargeurObjetsTexte(Document* doc) {
  Partition** score = doc ? doc->partitionCourante : nullptr;
  if (!score) return;
  const int16_t dpi = GetDpiDest();
  SetDpiDest(72);
  // Each text's ends are looked up in its bar's onsets, walked once: a bar of
  // thousands of notes and texts stays linear.
  OnsetsMesuresRetenus onsets;
  TaillesTextes tailles;
  std::string texte;
  for (int16_t s = 0; s < (*score)->nbPortees; s++) {
    Portee** staff = GetPorteeIndex(score, s);
    int32_t n = 0;
    if (!staff || !GetTextesPortee(staff, &n)) continue;
    for (int32_t i = 0; i < n; i++) {
      const Texte* t = GetTextesPortee(staff, &n);
      if (!t || i >= n || t[i].ligne != 0 || t[i].passage != 0 || !t[i].texte || !*t[i].texte) continue;
      texte.assign(*t[i].texte, strnlen(*t[i].texte, size_t(GetHandleSize(t[i].texte))));
      const TextStyle style = t[i].style;
      const int32_t debut = t[i].debut;
      uint16_t largeur = 0;
      tailles.Taille(texte.c_str(), int32_t(texte.size()), &style, &largeur, nullptr, 1);
      const int64_t x = int64_t(CvtTempsEnPixelRuban(score, debut)) + ZoomRuban(score, int32_t(largeur) + 8);
      const int32_t fin = CvtPixelRubanEnTemps(score, int32_t(std::min<int64_t>(x, INT32_MAX)));
      Texte* u = GetTextesPortee(staff, &n);
      if (u && i < n) u[i].fin = std::max(fin, debut);
    }
  }
  SetDpiDest(dpi);
}
// The diagrams of chord symbols are placed on the final piano roll: their
// width is drawn in pixels whatever the bar's length, so their start becomes
// the ribbon x of their tick (unzoomed, x 32) moved by their offset.
void XMLPaginationRecalculeLargeurDiagrammes(Document* doc) {
  Partition** score = doc ? doc->partitionCourante : nullptr;
  if (!score) {
    XMLDisposeHarmonies();
    return;
  }
  const int16_t dpi = GetDpiDest();
  SetDpiDest(72);
  auto pixels32 = [](double v) { return int32_t(std::clamp(v * 32.0, double(INT32_MIN), double(INT32_MAX))); };
  for (int16_t s = 0; s < (*score)->nbPortees; s++) {
    Portee** staff = GetPorteeIndex(score, s);
    if (!staff || !(*staff)->diagrammes) continue;
    const int32_t n = std::min<int32_t>(
        (*staff)->nbDiagrammes, int32_t(GetHandleSize((*staff)->diagrammes) / Size(sizeof(PlacementDiagramme))));
    for (int32_t i = 0; i < n; i++) {
      float largeur = 0, decalage = 0;
      PlacementDiagramme& p = reinterpret_cast<PlacementDiagramme*>(*(*staff)->diagrammes)[i];
      if (p.modePosition != 0 || !XMLGetDiagrammeEnAttente(staff, i, &largeur, &decalage)) continue;
      const double x = double(DeZoomRuban(score, CvtTempsEnPixelRuban(score, p.debut))) + double(decalage);
      p.debut = pixels32(x);
      p.fin = pixels32(x + double(largeur));
      p.modePosition = 1;
    }
  }
  SetDpiDest(dpi);
  XMLDisposeHarmonies();
}
