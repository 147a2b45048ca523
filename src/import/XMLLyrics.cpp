#include "import/XMLLyrics.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "import/XMLPagination.h"
#include "layout/ImpressionPartition.h"
#include "layout/ObjetsLibresPages.h"
#include "layout/ServicesMiseEnPage.h"
#include "layout/Titres.h"
#include "layout/Zoom.h"
#include "model/CvtTemps.h"
#include "model/Document.h"
#include "model/DonneesLigneTexte.h"
#include "model/ObjetsLibres.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/QRVPOBJ.h"
#include "model/QrvText.h"
#include "model/Signe.h"
#include "model/StrTitre.h"
#include "model/TempsJoue.h"
#include "notation/ServicesNotation.h"
#include "platform/EtatFil.h"
#include "platform/Memory.h"
#include "platform/QuickDraw.h"
#include "platform/TextDraw.h"
#include "sound/LanguesVoix.h"
#include "sound/SINSTRUM.h"
#include "sound/VoixFichiers.h"
#include "stafftypes/CellulesKaraoke.h"
#include "stafftypes/ServicesTypesPortee.h"
#include "system/PortLayer.h"
#include "system/Strings.h"
#include "text/Fontes.h"
#include "text/TextBox.h"
#include "text/TextData.h"

namespace {

// ---- text formatting ------------------------------------------------------------

int16_t LitJustification(const char* v, int16_t absent) {
  if (!v) return absent;
  if (!std::strcmp(v, "left")) return 0;
  if (!std::strcmp(v, "center")) return 1;
  if (!std::strcmp(v, "right")) return -1;
  return absent;
}

int16_t LitAlignementVertical(const char* v) {
  if (!v) return 0;
  if (!std::strcmp(v, "top")) return 0;
  if (!std::strcmp(v, "middle")) return 1;
  if (!std::strcmp(v, "bottom")) return 2;
  if (!std::strcmp(v, "baseline")) return 3;
  return 2;
}

// The first family of a comma-separated list that gives a font: an empty
// entry or a generic family name, or an installed family.
uint16_t LitFamille(const char* v) {
  if (!v) return kXMLFontSerif;
  const char* p = v;
  while (true) {
    const char* fin = std::strchr(p, ',');
    if (!fin) fin = p + std::strlen(p);
    // Entries are written with spaces after the commas and sometimes quoted.
    const char* a = p;
    const char* b = fin;
    while (a < b && (std::isspace(uint8_t(*a)) || *a == '"' || *a == '\'')) a++;
    while (b > a && (std::isspace(uint8_t(b[-1])) || b[-1] == '"' || b[-1] == '\'')) b--;
    const std::string nom(a, size_t(b - a));
    if (nom.empty() || !stricmp(nom.c_str(), "serif")) return kXMLFontSerif;
    if (!stricmp(nom.c_str(), "sans-serif")) return kXMLFontSansSerif;
    int16_t id = 0;
    if (CarboniseGetIDFontFromName(nom.c_str(), &id)) return uint16_t(id);
    if (!*fin) break;
    p = fin + 1;
  }
  return kXMLFontSerif;
}

// The sizes the file's defaults give its texts without a size of their own
// (words and chord names, lyrics); 8 points when it gives none.
constexpr int16_t kTailleTexteSansDefaut = 8;
// The names beside the staves of a file that sizes none of its words: the
// common size of staff names beside a 7 mm staff.
constexpr int16_t kTailleNomSansDefaut = 10;

// What this unit keeps from one call to the next, on each thread.
struct EtatUnite {
  // Titles that a credit placed; the others are placed under the title.
  bool gTitreDeCredit[kNbTitres];
  // Titles whose place a credit of the first page of music takes (typed so,
  // or standing where that title stands): the file's own words for it.
  bool gCreditMontre[kNbTitres];
  // The first page of music has a head of credits: the file wrote its own
  // heading, and what it left out of it (a poet kept only as metadata) stays out.
  bool gTeteEnCredits = false;
  // Top of the highest credit of the first page of music typed subtitle, in
  // tenths of a millimetre from the paper's top (INT32_MAX without one).
  int32_t gHautSousTitre = INT32_MAX;
  // A credit numbering the pages became the page number of every page.
  bool gNumeroPagePose = false;
  int16_t gTailleMotsDefaut = kTailleTexteSansDefaut;
  int16_t gTailleParolesDefaut = kTailleTexteSansDefaut;
  // The file's defaults gave its words a size.
  bool gTailleMotsDonnee = false;
  // The heights (tenths, default-y) the file first gives verses 1 and 2 of a
  // staff: the distance it keeps between its verse lines.
  struct HauteursVers {
    Portee** staff;
    float y[2];
  };
  std::vector<HauteursVers> gHauteursVers;
  // The verse names without a number (a lyric's "number" such as "chorus")
  // of each staff, in the order they first come: the verses they stand for.
  struct NomVers {
    Portee** staff;
    std::string nom;
  };
  std::vector<NomVers> gNomsVers;
  // Lyric passes under way (PasseParoles), and the lyric cells of the staves
  // they reached, filed by time.
  int32_t gPassesParoles = 0;
  std::vector<IndexCellulesTexte> gIndexParoles;
};

EtatUnite& etatUnite() { return BlocFil<EtatUnite>(); }

// The index of the staff's lyric cells while a pass holds them (filed on
// first use when `cree`), else null.
IndexCellulesTexte* IndexParoles(Portee** staff, bool cree) {
  auto& etatU = etatUnite();
  if (etatU.gPassesParoles == 0) return nullptr;
  for (IndexCellulesTexte& x : etatU.gIndexParoles)
    if (x.PorteeIndexee() == staff) return &x;
  if (!cree) return nullptr;
  etatU.gIndexParoles.emplace_back(staff, kLigneTexteParoles);
  return &etatU.gIndexParoles.back();
}

// The staff's texts were changed behind the index's back: it is filed again
// when next needed.
void OublieIndexParoles(Portee** staff) {
  auto& x = etatUnite().gIndexParoles;
  std::erase_if(x, [&](const IndexCellulesTexte& i) { return i.PorteeIndexee() == staff; });
}

// The record of the lyric cell of a bar and verse, -1 when there is none.
int32_t CelluleParoles(Portee** staff, int16_t bar, int16_t verse) {
  if (IndexCellulesTexte* x = IndexParoles(staff, true)) return x->Cherche(bar, verse);
  return CvtCelluleKaraokeEnIndexTexte(staff, kLigneTexteParoles, bar, verse);
}

// Writes the lyric cell just looked up (SetTexteKaraokeCelluleIndex) and
// tells the pass's index what became of the record.
void EcritCelluleParoles(Portee** staff, int32_t index, int16_t bar, int16_t verse, const char* text) {
  int32_t avant = 0, apres = 0;
  GetTextesPortee(staff, &avant);
  const int32_t r = SetTexteKaraokeCelluleIndex(staff, index, bar, verse, kLigneTexteParoles, text, nullptr);
  IndexCellulesTexte* x = IndexParoles(staff, false);
  if (!x) return;
  GetTextesPortee(staff, &apres);
  if (apres < avant) x->Retire(index);
  else if (apres > avant) x->Ajoute(r);
  else if (r >= 0) x->Reecrit(r);
}

// A size in points; `absent` (the file's word size when negative) when none.
int16_t LitTaille(const char* v, int16_t absent = -1) {
  if (!v) return absent >= 0 ? absent : etatUnite().gTailleMotsDefaut;
  if (!std::isdigit(uint8_t(*v))) {
    // A size by name: "medium" is the size of any unknown value, the others
    // keep their steps from it (smaller a fifth to a third, larger a fifth
    // up to twice).
    static constexpr struct {
      const char* nom;
      int16_t taille;
    } kNoms[] = {{"xx-small", 5}, {"x-small", 7},  {"small", 8},    {"medium", 9},
                 {"large", 11},   {"x-large", 13}, {"xx-large", 18}};
    for (const auto& n : kNoms)
      if (!std::strcmp(v, n.nom)) return n.taille;
    return 9;
  }
  const long n = std::strtol(v, nullptr, 10);
  return int16_t(n > INT16_MAX ? INT16_MAX : n);
}

int HexVal(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

}  // namespace

void XMLGetTaillesTextesDefaut(XMLRootElt* tree) {
  auto& etatU = etatUnite();
  etatU.gTailleMotsDefaut = etatU.gTailleParolesDefaut = kTailleTexteSansDefaut;
  etatU.gTailleMotsDonnee = false;
  std::vector<EtatUnite::HauteursVers>().swap(etatU.gHauteursVers);
  std::vector<EtatUnite::NomVers>().swap(etatU.gNomsVers);
  int32_t n = 0;
  XMLElt** defaults = tree ? XMLGetElts(tree, "@defaults", &n) : nullptr;
  XMLElt* d = n > 0 ? defaults[0] : nullptr;
  XMLDisposeElts(defaults);
  if (!d) return;
  // A size of nothing would hide the texts: the default stays.
  const auto taille = [](const XMLElt* e, int16_t* out) {
    const char* v = e ? XMLGetAttributeValue(e, "font-size") : nullptr;
    const int16_t t = v ? LitTaille(v, kTailleTexteSansDefaut) : 0;
    if (t > 0) *out = t;
    return t > 0;
  };
  etatU.gTailleMotsDonnee = taille(XMLGetChild(d, "word-font", 0), &etatU.gTailleMotsDefaut);
  taille(XMLGetChild(d, "lyric-font", 0), &etatU.gTailleParolesDefaut);
}

TextStyle XMLStyleNomPortee(const XMLElt* nom) {
  TextStyle style{};
  uint16_t font = kXMLFontSerif;
  int16_t size = 0;
  uint8_t face[2] = {};
  XMLGetTextStyle(nom, nullptr, nullptr, nullptr, &font, &size, face, &style.color, nullptr);
  // A size of nothing would hide the name; one past any page is a damaged file.
  const bool ecrite = nom && XMLGetAttributeValue(nom, "font-size") && size > 0;
  auto& etatU = etatUnite();
  double points = ecrite                    ? std::min<int16_t>(size, 144)
                  : etatU.gTailleMotsDonnee ? etatU.gTailleMotsDefaut
                                            : kTailleNomSansDefaut;
  // A name the file sizes not keeps to its staves as engravers do: the word
  // size beside a common 7 mm staff, smaller beside the small staves of a
  // full score, larger beside large ones.
  if (!ecrite) points *= std::clamp(double(XMLGetCurMMParTenth()) * 40.0 / 7.0, 0.3, 1.5);
  style.font = int16_t(font);
  style.size = int16_t(std::max(1L, std::lround(points / double(kXMLZoomImpression))));
  // Bold and italic only: the flag that marks texts drawn over the staff
  // lines has no meaning beside them.
  style.face = uint8_t(face[0] & 3);
  return style;
}

int16_t XMLGetColor(const char* text, RGBColor* rgb) {
  if (!text || text[0] != '#' || !rgb) return 0;
  const char* p = text + 1;
  size_t n = std::strlen(p);
  if (n == 8) {
    p += 2;
    n -= 2;
  }
  if (n != 6) return 0;
  uint16_t c[3];
  for (int i = 0; i < 3; i++) c[i] = uint16_t((HexVal(p[2 * i]) * 16 + HexVal(p[2 * i + 1])) * 257);
  *rgb = RGBColor{c[0], c[1], c[2]};
  return 1;
}

void XMLGetTextStyle(const XMLElt* elt, int16_t* justification, int16_t* halign, int16_t* valign, uint16_t* font,
                     int16_t* size, uint8_t face[2], RGBColor* color, float* rotation) {
  const int16_t j = LitJustification(XMLGetAttributeValue(elt, "justify"), 0);
  if (justification) *justification = j;
  if (halign) *halign = LitJustification(XMLGetAttributeValue(elt, "halign"), j);
  if (valign) *valign = LitAlignementVertical(XMLGetAttributeValue(elt, "valign"));
  if (font) *font = LitFamille(XMLGetAttributeValue(elt, "font-family"));
  if (face) {
    const char* style = XMLGetAttributeValue(elt, "font-style");
    const char* weight = XMLGetAttributeValue(elt, "font-weight");
    face[0] = uint8_t(128 | (style && !std::strcmp(style, "italic") ? 2 : 0) |
                      (weight && !std::strcmp(weight, "bold") ? 1 : 0));
    face[1] = 0;
  }
  if (size) *size = LitTaille(XMLGetAttributeValue(elt, "font-size"));
  if (color) XMLGetColor(XMLGetAttributeValue(elt, "color"), color);
  if (rotation) {
    float r = XMLGetAttributeFloat(elt, "rotation");
    if (r == kXMLAbsentFloat || !std::isfinite(r)) r = 0;
    if (r < 0) r += 360.0f;
    *rotation = r;
  }
}

// ---- credits ----------------------------------------------------------------------

namespace {

// A credit that prints its page's number: typed so, or whose only words are
// that number.
bool CreditNumeroPage(const XMLElt* credit, const std::string& mots, int32_t page) {
  for (int32_t i = 0; i < credit->nbChildren; i++) {
    const XMLElt* c = credit->children[i];
    if (XMLNameIs(c->name, "credit-type") && c->text && !std::strcmp(c->text, "page number")) return true;
  }
  size_t a = 0, b = mots.size();
  while (a < b && std::isspace(static_cast<unsigned char>(mots[a]))) a++;
  while (b > a && std::isspace(static_cast<unsigned char>(mots[b - 1]))) b--;
  if (a == b || b - a > 5) return false;
  for (size_t k = a; k < b; k++)
    if (!std::isdigit(static_cast<unsigned char>(mots[k]))) return false;
  return std::atoi(mots.substr(a, b - a).c_str()) == page + 1;
}

// Text sizes of the score's texts are points of its printed page, whose
// scale shrinks them again.
float ZoomImpression(Document* doc) {
  const float z = GetZoomPrintDocument(doc);
  return std::isfinite(z) && z >= 0.01f ? z : 1.0f;
}

int16_t TailleSurZoom(int16_t size, float zoom) {
  const float t = float(size) / zoom;
  return int16_t(t >= 32767.0f ? 32767.0f : t);
}

// A C string in a new handle (with its NUL).
Handle HandleTexte(const char* s) {
  const size_t n = std::strlen(s) + 1;
  Handle h = NewHandle(Size(n));
  if (h) std::memcpy(*h, s, n);
  return h;
}

// The text styles of an imported score's titles: the title large and
// centred, the composer on the right, the poet on the left. The sizes are
// those printed: the page is drawn at the import's scale, as credits are.
void FixeStylesTitres(Document* doc) {
  static const int16_t tailles[kNbTitres] = {20, 12, 11};
  static const uint8_t faces[kNbTitres] = {1, 0, 0};
  static const uint8_t justifications[kNbTitres] = {1, 0xFF, 0};
  for (int k = 0; k < kNbTitres; k++) {
    StrTitre& t = doc->titres[k];
    FixeTextStyleStd(&t.style);
    t.style.size = TailleSurZoom(tailles[k], kXMLZoomImpression);
    t.style.face = faces[k];
    t.flag = justifications[k];
    std::memset(t.positions, 0, sizeof t.positions);
    etatUnite().gTitreDeCredit[k] = false;
    etatUnite().gCreditMontre[k] = false;
  }
  etatUnite().gTeteEnCredits = false;
  etatUnite().gHautSousTitre = INT32_MAX;
}

// Which title a credit of the first page of music stands for: by its type
// when the file gives one; else a text of the page's head (its top in the
// upper third) stands for the title when centred, the composer when on the
// right, the poet when on the left. `y` is the top of its box in
// millimetres from the top of page `page` (from 0).
void NoteTitreMontre(const XMLElt* credit, int32_t page, int16_t halign, float y) {
  auto& etatU = etatUnite();
  bool type = false;
  for (int32_t i = 0; i < credit->nbChildren; i++) {
    const XMLElt* c = credit->children[i];
    if (!XMLNameIs(c->name, "credit-type") || !c->text) continue;
    type = true;
    if (!std::strcmp(c->text, "title")) etatU.gCreditMontre[0] = true;
    else if (!std::strcmp(c->text, "composer")) etatU.gCreditMontre[1] = true;
    else if (!std::strcmp(c->text, "lyricist") || !std::strcmp(c->text, "poet")) etatU.gCreditMontre[2] = true;
    else if (!std::strcmp(c->text, "subtitle") && std::isfinite(y))
      etatU.gHautSousTitre =
          std::min<int32_t>(etatU.gHautSousTitre, int32_t(std::lround(std::clamp(y, 0.0f, 3000.0f) * 10.0f)));
  }
  for (bool montre : etatU.gCreditMontre) etatU.gTeteEnCredits = etatU.gTeteEnCredits || montre;
  if (type) return;
  float hauteur = 297.0f;
  XMLGetPageParameters(page + 1, nullptr, &hauteur, nullptr, nullptr, nullptr, nullptr);
  if (!(y < hauteur / 3.0f)) return;
  etatU.gCreditMontre[halign == 1 ? 0 : halign == -1 ? 1 : 2] = true;
  etatU.gTeteEnCredits = true;
}

// One credit with words: a free text object, or nothing when no words have
// a text.
void CreditTexte(Document* doc, const XMLElt* credit) {
  auto& etatU = etatUnite();
  Partition** score = doc->partitionCourante;
  // Credits are read before the import gives the page its scale: their sizes
  // are taken over that scale, not over the one the document had before.
  const float zoom = kXMLZoomImpression;
  // The object's text (sizes on the printed page) and the same at the sizes
  // written, to place it: plain while one style holds, then styled strings.
  std::string brut;
  char* texte = nullptr;
  char* mesure = nullptr;
  TextStyle style{}, styleMesure{};
  const XMLElt* premier = nullptr;
  int16_t justification = 0, halign = 0, valign = 0;
  float rotation = 0;
  for (int32_t i = 0; i < credit->nbChildren; i++) {
    const XMLElt* w = credit->children[i];
    if (!XMLNameIs(w->name, "credit-words") || !w->text || !w->text[0]) continue;
    int16_t j, h, v, taille;
    uint16_t police;
    uint8_t face[2];
    RGBColor couleur{0, 0, 0};
    float r = 0;
    XMLGetTextStyle(w, &j, &h, &v, &police, &taille, face, &couleur, &r);
    const TextStyle s{int16_t(police), uint8_t(face[0] | 128), TailleSurZoom(taille, zoom), couleur};
    TextStyle m = s;
    m.size = taille;
    rotation = r;
    if (!premier) {
      premier = w;
      // The box stands by its horizontal alignment (the justification
      // when the file gives none); its lines follow the justification,
      // else that alignment.
      halign = h;
      justification = XMLGetAttributeValue(w, "justify") ? j : h;
      valign = v;
      style = s;
      styleMesure = m;
      brut = w->text;
      continue;
    }
    if (!texte) {
      // A second style: the text becomes a styled string.
      texte = CreeChaineStyle(brut.c_str(), &style);
      mesure = CreeChaineStyle(brut.c_str(), &styleMesure);
    }
    if (texte) texte = ConcateneChaineAvecStyle(w->text, &s, texte);
    if (mesure) mesure = ConcateneChaineAvecStyle(w->text, &m, mesure);
  }
  if (!premier) return;
  int32_t page = XMLGetAttributeLong(credit, "page");
  if (page == kXMLAbsentLong) page = XMLGetAttributeLong(premier, "page");
  page = page == kXMLAbsentLong ? 0 : page - 1;
  if (page < 0) page = 0;
  if (page > INT16_MAX) page = INT16_MAX;
  // The file numbers its own pages, which are not ours: its first page
  // number stands where it put it on every page from that one on, with the
  // number of the page it is drawn on; the others go. A page is never made
  // for a number alone.
  const bool numero = !texte && CreditNumeroPage(credit, brut, page);
  if (numero && etatU.gNumeroPagePose) return;
  const char* t = numero ? "$P" : texte ? texte : brut.c_str();
  const char* tm = mesure ? mesure : brut.c_str();
  const int16_t index = NewObjetLibre(doc, kObjetLibreTexte);
  Handle donnees = index >= 0 ? HandleTexte(t) : nullptr;
  if (!donnees) {
    if (index >= 0) LibereObjetLibre(score, index);
    DisposeTextData(texte);
    DisposeTextData(mesure);
    return;
  }
  float x, y, largeur, hauteur;
  XMLCalculePosXYGlobale(doc, page, premier, &x, &y);
  XMLAdjustPosXYText(tm, &styleMesure, halign, valign, &x, &y, &largeur, &hauteur);
  if (page == doc->nbPagesReservees) NoteTitreMontre(credit, page, halign, y);

  ObjetLibre& o = reinterpret_cast<ObjetLibre*>(*(*score)->objetsLibres)[index];
  DisposeHandle(o.donnees);
  o.donnees = donnees;
  o.style = style;
  o.octet1 = uint8_t(justification == -1 ? 255 : justification);
  // Laid out as the file broke its lines: a box measured at one resolution
  // must not wrap at another.
  o.octet2 = 1;
  o.rect.top = Sature16(std::lround(y * 10.0f));
  o.rect.left = Sature16(std::lround(x * 10.0f));
  o.rect.bottom = Sature16(std::lround((y + hauteur) * 10.0f));
  o.rect.right = Sature16(std::lround((x + largeur) * 10.0f));
  o.page = int16_t(page);
  if (numero) {
    o.valeur2 = kPageObjetDepuis;
    etatU.gNumeroPagePose = true;
  }
  o.flags[0] = o.flags[1] = 1;
  o.valeurSysteme = int16_t(rotation);
  DisposeTextData(texte);
  DisposeTextData(mesure);
}

}  // namespace

void XMLCalculePosXYGlobale(Document*, int32_t page, const XMLElt* elt, float* x, float* y) {
  float hauteur = 297.0f;
  XMLGetPageParameters(page + 1, nullptr, &hauteur, nullptr, nullptr, nullptr, nullptr);
  const float mm = XMLGetCurMMParTenth();
  const float dx = XMLGetAttributeFloat(elt, "default-x");
  const float dy = XMLGetAttributeFloat(elt, "default-y");
  float px = 0, py = hauteur;
  if (dx != kXMLAbsentFloat && std::isfinite(dx)) px = dx * mm;
  if (dy != kXMLAbsentFloat && std::isfinite(dy)) py = hauteur - dy * mm;
  if (x) *x = px;
  if (y) *y = py;
}

void XMLAdjustPosXYText(const char* text, const TextStyle* style, int16_t justification, int16_t valign, float* x,
                        float* y, float* width, float* height) {
  // At 254 dpi a pixel is a tenth of a millimetre.
  const int16_t dpi = GetDpiDest();
  SetDpiDest(254);
  uint16_t l = 0, h = 0;
  TextBoxStyleSize(text, int32_t(std::strlen(text)), style, &l, &h, 1);
  const float largeur = float(l) * 0.1f, hauteur = float(h) * 0.1f;
  if (justification == 1) *x -= largeur / 2;
  else if (justification == -1) *x -= largeur;
  if (valign == 1) {
    *y -= hauteur / 2;
  } else if (valign == 2) {
    *y -= hauteur;
  } else if (valign == 3) {
    CGrafPtr saved = SetPortTemporaire();
    TextFont(style->font);
    TextSize(int16_t(Zoom(style->size == 0 ? 12 : style->size)));
    TextFace(style->face & 0x7F);
    FontInfo fi{};
    GetFontInfo(&fi);
    SetPort(saved);
    *y -= float(fi.ascent) * 0.1f;
  }
  SetDpiDest(dpi);
  if (width) *width = largeur;
  if (height) *height = hauteur;
}

void XMLProcessCredits(Document* doc, XMLRootElt* tree) {
  if (!doc || !doc->partitionCourante) return;
  FixeStylesTitres(doc);
  etatUnite().gNumeroPagePose = false;
  if (!tree) return;
  int32_t n = 0;
  XMLElt** credits = XMLGetElts(tree, "@credit", &n);
  for (int32_t i = 0; i < n; i++) {
    XMLElt* c = credits[i];
    if (XMLGetChild(c, "credit-words", 0)) CreditTexte(doc, c);
    // SEAM(import): credit images go to the page images (XMLProcessGlobalImage) once they are read.
  }
  XMLDisposeElts(credits);
}

namespace {
// The words of `mots` stand whole in `texte`: not inside a longer word.
bool ContientMots(const char* texte, const char* mots) {
  const size_t n = std::strlen(mots);
  if (!texte || n == 0) return false;
  auto lettre = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
  for (const char* p = std::strstr(texte, mots); p; p = std::strstr(p + 1, mots))
    if ((p == texte || !lettre(p[-1])) && !lettre(p[n])) return true;
  return false;
}
}  // namespace

int16_t ProcessFreeObjectAsDocumentInfo(Document* doc, const ObjetLibre* o, StrTitre* title) {
  if (!doc || !o || !title || !o->donnees || !title->texte[0]) return 0;
  const char* texte = *o->donnees;
  if (std::strcmp(GetTexteBrutTexteStyle(texte), title->texte)) return 0;
  strnzcpy(title->texte, texte, int32_t(sizeof title->texte));
  title->flag = o->octet1;
  title->style = o->style;
  title->positions[4] = o->valeurSysteme;
  const MiseEnPage& m = doc->misesEnPage[0];
  // The title stands at the credit's height: the page's other credits keep
  // theirs, and one lifted alone could climb over a text the file put above
  // it (a composer under the subtitle printed beside the title).
  const int32_t haut = int32_t(o->rect.top) - m.margeHaut;
  // Titles are aligned in the page's frame inside its margins: the offset
  // puts the title's edge (or centre) where the credit had it.
  float largeurPage = 0, gauche = 0, droite = 0;
  XMLGetPageParameters(o->page + 1, &largeurPage, nullptr, nullptr, nullptr, nullptr, nullptr);
  gauche = float(m.margeGauche);
  droite = largeurPage * 10.0f - float(m.margeDroite);
  int32_t dx;
  if (o->octet1 == 0) dx = int32_t(o->rect.left) - m.margeGauche;
  else if (o->octet1 == 255) dx = int32_t(o->rect.right) - int32_t(std::lround(droite));
  else dx = (int32_t(o->rect.left) + o->rect.right) / 2 - int32_t(std::lround((gauche + droite) / 2));
  for (int i = 0; i < 4; i += 2) {
    title->positions[i] = Sature16(dx);
    title->positions[i + 1] = Sature16(haut);
  }
  return 1;
}

namespace {
// A title no credit places (the work or movement title) stands over the
// subtitle a credit of the head shows, a millimetre clear of it, when it
// would print on it at the head's top and the paper has room above it
// (otherwise the page's layout puts it under the subtitle).
void TitreSurSousTitre(Document* doc, StrTitre* titre) {
  const int32_t sousTitre = etatUnite().gHautSousTitre;
  if (sousTitre == INT32_MAX) return;
  MiseEnPage& m = doc->misesEnPage[0];
  const int32_t haut = titre->positions[1];
  const int32_t hauteur = GetPosBasTitre(&m, titre) - haut;
  // Tenths of a millimetre, from the top margin.
  const int32_t dessus = sousTitre - int32_t(m.margeHaut) - 10 - hauteur;
  if (hauteur <= 0 || dessus >= haut || int32_t(m.margeHaut) + dessus < 30) return;
  titre->positions[1] = titre->positions[3] = Sature16(dessus);
}
}  // namespace

void XMLConvertFreeObjectsToDocumentInfo(Document* doc) {
  auto& etatU = etatUnite();
  Partition** score = doc ? doc->partitionCourante : nullptr;
  if (!score) return;
  for (int16_t i = 0; i < NbObjetsLibres(score); i++) {
    const ObjetLibre* o = reinterpret_cast<ObjetLibre*>(*(*score)->objetsLibres) + i;
    if (o->type != kObjetLibreTexte || o->page != doc->nbPagesReservees) continue;
    for (int k = 0; k < kNbTitres; k++) {
      if (etatU.gTitreDeCredit[k] || !ProcessFreeObjectAsDocumentInfo(doc, o, &doc->titres[k])) continue;
      etatU.gTitreDeCredit[k] = true;
      LibereObjetLibre(score, i);
      i--;
      break;
    }
  }
  // A heading that a credit of the first page already prints in its own
  // words ("Music: A. Composer"), or whose place a credit takes (the file's
  // title over a movement title that is only the file's name), is not
  // printed a second time; nor one a heading of credits leaves out.
  for (int k = 0; k < kNbTitres; k++) {
    if (etatU.gTitreDeCredit[k] || !doc->titres[k].texte[0]) continue;
    if (etatU.gCreditMontre[k] || etatU.gTeteEnCredits) {
      doc->titres[k].texte[0] = 0;
      continue;
    }
    for (int16_t i = 0; i < NbObjetsLibres(score); i++) {
      const ObjetLibre* o = reinterpret_cast<ObjetLibre*>(*(*score)->objetsLibres) + i;
      if (o->type != kObjetLibreTexte || o->page != doc->nbPagesReservees || !o->donnees) continue;
      if (!ContientMots(GetTexteBrutTexteStyle(*o->donnees), doc->titres[k].texte)) continue;
      doc->titres[k].texte[0] = 0;
      break;
    }
  }
  // Composer and poet lines of the header stand under the title, a
  // millimetre clear of it (its height is measured at whatever resolution the
  // import runs at).
  StrTitre& titre = doc->titres[0];
  if (!titre.texte[0]) return;
  if (!etatU.gTitreDeCredit[0]) TitreSurSousTitre(doc, &titre);
  const int32_t bas = GetPosBasTitre(&doc->misesEnPage[0], &titre) + 10;
  for (int k = 1; k < kNbTitres; k++) {
    if (etatU.gTitreDeCredit[k]) continue;
    doc->titres[k].positions[1] = doc->titres[k].positions[3] = Sature16(bas);
  }
}

// ---- lyrics ---------------------------------------------------------------------

namespace {

// The values of SetLyricCell's font, size and face that store a plain text.
constexpr uint16_t kSansStyle = 65535;
// A cell holds what its readers read back.
constexpr int32_t kMaxTexteCellule = kTailleTexteCellule - 1;

bool EstSeparateur(char c) { return c == ' ' || c == '-' || c == '_'; }

// The column of a time in its bar: the first note column at or after it
// (the column count when none), with the bar.
int16_t ColonneDuTemps(Partition** score, Portee** staff, int32_t time, int16_t* bar) {
  *bar = CvtTempsEnMesure(score, time);
  TaquetKaraoke colonnes[kMaxTaquetsMesure];
  const int16_t n = CalculeTableauTaquetKaraokeMesure(colonnes, staff, kTaquetsNotes, 0, *bar, 0, 1, 0);
  const int32_t decalage = time - CvtMesureEnTemps(score, *bar);
  int16_t k = 0;
  while (k < n && colonnes[k].temps < decalage) k++;
  return k;
}

// A new C string copy (freed with DisposeTextData, as the styled strings).
char* Copie(const char* s) {
  char* c = InsereSousChaineStyle(s, -1, "", 0, 0);
  return c;
}

// The letters of the syllable GetLyricCell gives, read in place (empty when
// the bar has no cell of that verse): the walks that only look at them skip
// the styled copies. Valid until the cell changes.
std::string_view SyllabeBrute(Partition** score, Portee** staff, int16_t verse, int32_t time) {
  if (!score || !staff || !GetLigneTextePortee(staff, kLigneTexteParoles)) return {};
  int16_t bar;
  const int16_t k = ColonneDuTemps(score, staff, time, &bar);
  const int32_t index = CelluleParoles(staff, bar, verse);
  if (index < 0) return {};
  const char* cellule = GetTexteStyleIndexTexte(staff, index, nullptr);
  if (!cellule) return {};
  const char* brut = GetTexteBrutTexteStyle(cellule);
  int32_t debut, fin, manque;
  GetBoundsStringTaquet(brut, k, &debut, &fin, &manque);
  const int32_t n = int32_t(std::strlen(brut));
  debut = std::clamp(debut, 0, n);
  fin = std::clamp(fin, debut, n);
  return {brut + debut, size_t(fin - debut)};
}

// A syllable is empty when it holds nothing but separators.
bool SyllabeVide(std::string_view syllable) {
  for (const char c : syllable)
    if (!EstSeparateur(c)) return false;
  return true;
}

// Only spaces, hyphens, joins and no-break spaces: a syllable that carries no
// word of its own.
bool SansMot(const std::string& t) {
  for (size_t i = 0; i < t.size(); i++) {
    const char c = t[i];
    if (c == ' ' || c == '-' || c == '=' || c == '^' || c == '_') continue;
    if (uint8_t(c) == 0xC2 && i + 1 < t.size() && uint8_t(t[i + 1]) == 0xA0) {
      i++;
      continue;
    }
    return false;
  }
  return true;
}

// Whether a rest, and no note, starts at the time on the staff: the lyric
// line has no column there.
bool SurUnSilence(Partition** score, Portee** staff, int32_t time) {
  int32_t n = 0;
  const Signe* s = GetSignesPortee(staff, &n);
  const int32_t i = CvtTempsEnIndexNote(staff, time);
  if (!s || i < 0 || i >= n || s[i].kind >= 0 || CvtIndexNoteEnTemps(staff, i) != time) return false;
  int16_t bar = 0;
  const int16_t k = ColonneDuTemps(score, staff, time, &bar);
  TaquetKaraoke colonnes[kMaxTaquetsMesure];
  const int16_t nb = CalculeTableauTaquetKaraokeMesure(colonnes, staff, kTaquetsNotes, 0, bar, 0, 1, 0);
  return k >= nb || colonnes[k].temps != time - CvtMesureEnTemps(score, bar);
}

// A syllable sung on a rest: a free text under the rest, which the import
// puts on its verse's row once the rows are placed (its in-column joins
// shown as spaces and hyphens; a held syllable's extender is not drawn).
void SyllabeSurSilence(Portee** staff, int32_t time, int16_t verse, const std::string& syllabe, uint16_t font,
                       int16_t size, uint8_t face, const RGBColor* color) {
  std::string texte;
  for (char c : syllabe) {
    if (c == '^') texte += ' ';
    else if (c == '=') texte += '-';
    else if (c != '_' && c != '\r') texte += c;
  }
  while (!texte.empty() && (texte.back() == ' ' || texte.back() == '-')) texte.pop_back();
  if (texte.empty()) return;
  const int32_t i = CreeObjetTexte(staff, texte.c_str(), int16_t(font), size, face, time, 0, 0.0f);
  if (IndexCellulesTexte* x = i >= 0 ? IndexParoles(staff, false) : nullptr) x->Ajoute(i);
  int32_t n = 0;
  Texte* t = i >= 0 ? GetTextesPortee(staff, &n) : nullptr;
  if (!t || i >= n) return;
  t[i].versSurSilence = int16_t(verse + 1);
  if (color) t[i].style.color = *color;
}

// The verse (from 0) a lyric's "number" names, -1 when out of range.
// Exporters write numbers ("2") and names: a name that ends in a number
// ("verse2", "part1verse2") is that verse, one without ("chorus") the verse
// of its rank among the staff's names.
int16_t VersNomme(Portee** staff, const char* numero) {
  long n = -1;
  if (std::isdigit(uint8_t(*numero))) {
    n = std::strtol(numero, nullptr, 10);
  } else {
    const char* fin = numero + std::strlen(numero);
    const char* chiffres = fin;
    while (chiffres > numero && std::isdigit(uint8_t(chiffres[-1]))) chiffres--;
    if (chiffres < fin && fin - chiffres < 6) {
      n = std::strtol(chiffres, nullptr, 10);
    } else {
      auto& noms = etatUnite().gNomsVers;
      long rang = 0;
      for (const EtatUnite::NomVers& v : noms) {
        if (v.staff != staff) continue;
        if (v.nom == numero) return rang < kNbPassagesCellule ? int16_t(rang) : -1;
        rang++;
      }
      // A staff's names past its verses are not kept: the list stays bounded.
      if (rang >= kNbPassagesCellule) return -1;
      noms.push_back(EtatUnite::NomVers{staff, numero});
      n = rang + 1;
    }
  }
  return n >= 1 && n <= kNbPassagesCellule ? int16_t(n - 1) : -1;
}

// The height the file gives a staff's verse 1 or 2, the first time.
void NoteHauteurVers(Portee** staff, int16_t verse, float y) {
  if (!(y > -1e20f && y < 1e20f)) return;
  auto& liste = etatUnite().gHauteursVers;
  auto it =
      std::find_if(liste.begin(), liste.end(), [&](const EtatUnite::HauteursVers& h) { return h.staff == staff; });
  if (it == liste.end()) {
    // One entry a staff: a file cannot grow it past its staves.
    liste.push_back(EtatUnite::HauteursVers{staff, {1e30f, 1e30f}});
    it = liste.end() - 1;
  }
  if (it->y[verse] > 1e29f) it->y[verse] = y;
}

// The verse rows of a staff's lyrics stand as far apart as the file sets its
// first two verses, or, where it says nothing, a fifth of their size more
// than their font's line: at the font's own line the descenders of a verse
// all but touched the capitals of the next. The cells made already move to
// their rows at the new height.
void EcarteVers(Portee** staff) {
  LigneTexte* ligne = GetLigneTextePortee(staff, kLigneTexteParoles);
  if (!ligne) return;
  // One verse has no next one to keep off.
  int32_t n = 0, vers = ligne->nbLignes;
  if (const Texte* t = GetTextesPortee(staff, &n))
    for (int32_t i = 0; i < n; i++)
      if (t[i].ligne == kLigneTexteParoles) vers = std::max<int32_t>(vers, t[i].passage + 1);
  if (vers < 2) return;
  const int32_t avant = ligne->hauteurLigne;
  (*staff)->espacementRangees = 0;
  const int32_t naturelle = CalculeHauteurCelluleLigneTexte(staff, int16_t(kLigneTexteParoles));
  const int32_t taille = ligne->styleCellule.size > 0 ? ligne->styleCellule.size : 12;
  float voulue = float(taille) * 1.2f + float(taille) / 5.0f;
  for (const EtatUnite::HauteursVers& h : etatUnite().gHauteursVers)
    if (h.staff == staff && h.y[0] < 1e29f && h.y[1] < 1e29f) {
      // Tenths to the unzoomed points the import sets its texts in.
      const float points = std::fabs(h.y[0] - h.y[1]) * XMLGetCurMMParTenth() * 72.0f / 25.4f / kXMLZoomImpression;
      if (points > float(taille)) voulue = points;
    }
  (*staff)->espacementRangees = int8_t(std::clamp<long>(std::lround(voulue) - naturelle, 0, 127));
  const int32_t apres = CalculeHauteurCelluleLigneTexte(staff, int16_t(kLigneTexteParoles));
  if (avant <= 0 || apres == avant) {
    CheckHauteurPortee(staff);
    return;
  }
  GetTextesPortee(staff, &n);
  for (int32_t i = 0; i < n; i++) {
    Texte& t = GetTextesPortee(staff, &n)[i];
    if (t.ligne != kLigneTexteParoles || t.haut < 2) continue;
    const int32_t rangee = (t.haut - 2) / avant;
    t.haut = rangee * apres + 2;
    t.bas = t.haut + apres;
  }
  OublieIndexParoles(staff);
  CheckHauteurPortee(staff);
}

}  // namespace

PasseParoles::PasseParoles() { etatUnite().gPassesParoles++; }

PasseParoles::~PasseParoles() {
  auto& etatU = etatUnite();
  if (--etatU.gPassesParoles == 0) etatU.gIndexParoles.clear();
}

char* GetLyricCell(Partition** score, Portee** staff, int16_t verse, int32_t time) {
  if (!score || !staff) return nullptr;
  const LigneTexte* ligne = GetLigneTextePortee(staff, kLigneTexteParoles);
  if (!ligne) return nullptr;
  int16_t bar;
  const int16_t k = ColonneDuTemps(score, staff, time, &bar);
  const int32_t index = CelluleParoles(staff, bar, verse);
  if (index < 0) return nullptr;
  char* cellule = Copie(GetTexteStyleIndexTexte(staff, index, nullptr));
  if (!cellule) return nullptr;
  int32_t debut, fin, manque;
  GetBoundsStringTaquet(GetTexteBrutTexteStyle(cellule), k, &debut, &fin, &manque);
  char* r = ExtraitSousChaineStyle(cellule, debut, fin, &ligne->styleCellule);
  DisposeTextData(cellule);
  return r;
}

void SetLyricCell(Portee** staff, int32_t time, int16_t verse, const char* text, uint16_t font, uint16_t size,
                  uint16_t face, const RGBColor* color, uint8_t continuation) {
  LigneTexte* ligne = GetLigneTextePortee(staff, kLigneTexteParoles);
  if (!ligne || !text) return;
  Partition** score = (*staff)->partition;
  char* nouveau;
  if (font != kSansStyle || size != kSansStyle || face != kSansStyle) {
    TextStyle style{int16_t(font), uint8_t(face), int16_t(size), color ? *color : ligne->styleCellule.color};
    ligne->styleCellule = style;
    nouveau = CreeChaineStyle(text, &style);
  } else {
    nouveau = Copie(text);
  }
  if (!nouveau) return;

  int16_t bar;
  const int16_t k = ColonneDuTemps(score, staff, time, &bar);
  // Looked up once: read here, written back at the end, with nothing in
  // between that touches the staff's texts.
  const int32_t index = CelluleParoles(staff, bar, verse);
  char* cellule = Copie(GetTexteStyleIndexTexte(staff, index, nullptr));
  if (!cellule) {
    DisposeTextData(nouveau);
    return;
  }
  const std::string brutCellule = GetTexteBrutTexteStyle(cellule);
  int32_t debut, fin, manque;
  GetBoundsStringTaquet(brutCellule.c_str(), k, &debut, &fin, &manque);

  // A syllable already on the column (another lyric of the verse there, as
  // two voices of a staff give): the new text joins it, before its own
  // separators and line ends, after an in-column space so that the words stay
  // apart; the same word twice is shown once.
  if (fin - debut > 1) {
    const std::string brutNouveau = GetTexteBrutTexteStyle(nouveau);
    int32_t n = int32_t(brutNouveau.size());
    while (n > 0 && (brutNouveau[size_t(n - 1)] == '\r' || brutNouveau[size_t(n - 1)] == '-' ||
                     brutNouveau[size_t(n - 1)] == ' '))
      n--;
    int32_t position = fin;
    while (position > debut &&
           (brutCellule[size_t(position - 1)] == '\r' || EstSeparateur(brutCellule[size_t(position - 1)])))
      position--;
    char* present = ExtraitSousChaineStyle(cellule, debut, fin, &ligne->styleCellule);
    char* joint = nullptr;
    if (present && brutCellule.compare(size_t(debut), size_t(position - debut), brutNouveau, 0, size_t(n)) == 0) {
      joint = present;
      present = nullptr;
    } else if (present) {
      char* avec = InsereSousChaineStyle(nouveau, n, present, position - debut, -1);
      joint = avec ? InsereSousChaineStyle("^", -1, avec, position - debut, -1) : nullptr;
      DisposeTextData(avec);
    }
    DisposeTextData(present);
    DisposeTextData(nouveau);
    nouveau = joint;
    if (!nouveau) {
      DisposeTextData(cellule);
      return;
    }
  }
  char* c = SupprimeSousChaineStyle(cellule, debut, fin, -1);
  DisposeTextData(cellule);
  cellule = c;
  // Columns without a syllable before this one get one: a hyphen inside a
  // word, a space outside.
  if (cellule && manque > 0 && manque < kMaxTaquetsMesure) {
    const std::string vides(size_t(manque), continuation ? '-' : ' ');
    c = InsereSousChaineStyle(vides.c_str(), -1, cellule, debut, -1);
    DisposeTextData(cellule);
    cellule = c;
    debut += manque;
  }
  const std::string brutNouveau = nouveau ? GetTexteBrutTexteStyle(nouveau) : "";
  if (cellule && (brutNouveau.empty() || !EstSeparateur(brutNouveau.back()))) {
    c = InsereSousChaineStyle(" ", -1, cellule, debut, -1);
    DisposeTextData(cellule);
    cellule = c;
  }
  if (cellule && nouveau) {
    c = InsereSousChaineStyle(nouveau, -1, cellule, debut, -1);
    DisposeTextData(cellule);
    cellule = c;
  }
  // A cell is never longer than its readers read back: a syllable beyond
  // that is dropped.
  if (cellule && GetStrlenBrutTexteStyle(cellule) <= kMaxTexteCellule)
    EcritCelluleParoles(staff, index, bar, verse, cellule);
  DisposeTextData(cellule);
  DisposeTextData(nouveau);
}

void XMLProcessLyric(Portee** staff, int32_t time, XMLElt* lyric) {
  if (!staff || !lyric) return;
  Partition** score = (*staff)->partition;
  Document* doc = score ? (*score)->document : nullptr;
  if (!doc) return;
  RGBColor couleur{0, 0, 0};
  bool avecCouleur = XMLGetColor(XMLGetAttributeValue(lyric, "color"), &couleur) != 0;

  if (!(*staff)->ligneParolesAffichee) {
    // Switching the line may reset the staff's volume and pan from its
    // instrument: the part's own are kept.
    const uint16_t volume = (*staff)->volume, pan = (*staff)->pan;
    InverseEtatPorteeKaraoke(staff, 0);
    OublieIndexParoles(staff);
    (*staff)->volume = volume;
    (*staff)->pan = pan;
    if (const Instrument* i = GetInstrument(score, (*staff)->instrument))
      DoChargePredefVoix(staff, int32_t(i->soundId));
    LigneTexte& ligne = (*staff)->lignesTexte[0];
    ligne.echelleIdeale = 0;
    ligne.guides = 0;
    ligne.alignement = 1;
  }

  int16_t verse = -1;
  const char* numero = XMLGetAttributeValue(lyric, "number");
  if (numero && *numero) {
    verse = VersNomme(staff, numero);
    if (verse < 0) return;
  } else {
    for (int16_t v = 0; v < kNbPassagesCellule && verse < 0; v++)
      if (SyllabeVide(SyllabeBrute(score, staff, v, time))) verse = v;
    if (verse < 0) return;
  }

  XMLElt* texte = XMLGetChild(lyric, "text", 0);
  if (!texte) return;
  if (verse < 2) NoteHauteurVers(staff, verse, XMLGetAttributeFloat(lyric, "default-y"));
  const char* t = XMLGetText(texte);
  int16_t j, h, v, taille;
  uint16_t police;
  uint8_t face[2];
  if (XMLGetColor(XMLGetAttributeValue(texte, "color"), &couleur)) avecCouleur = true;
  XMLGetTextStyle(texte, &j, &h, &v, &police, &taille, face, nullptr, nullptr);
  if (!XMLGetAttributeValue(texte, "font-size")) taille = etatUnite().gTailleParolesDefaut;
  const XMLElt* note = lyric->parent;
  const char* imprime = note ? XMLGetAttributeValue(note, "print-lyric") : nullptr;
  if (imprime && !std::strcmp(imprime, "no")) {
    couleur = RGBColor{65535, 65535, 65535};
    avecCouleur = true;
  }

  // In-column forms: spaces and underscores join, hyphens are written. The
  // syllables an elision joins to the first are kept, joined the same way.
  // An equals sign of the words is the short equals sign: the plain one is
  // the line's in-column hyphen and would print as "-".
  std::string syllabe;
  auto ajoute = [&](const char* p) {
    for (; p && *p; p++) {
      if (*p == ' ' || *p == '_') syllabe += '^';
      else if (*p == '-') syllabe += '=';
      else if (*p == '=') syllabe += "\xEA\x9E\x8A";  // U+A78A
      else syllabe += *p;
    }
  };
  ajoute(t);
  bool apresPremier = false;
  for (int32_t i = 0; i < lyric->nbChildren; i++) {
    XMLElt* c = lyric->children[i];
    if (c == texte) {
      apresPremier = true;
    } else if (apresPremier && XMLNameIs(c->name, "elision")) {
      syllabe += '^';
      // The staff's joined syllables are then drawn with their arc, at
      // least as heavy as the extenders.
      if (!(*staff)->hauteurElision) (*staff)->hauteurElision = 1;
    } else if (apresPremier && XMLNameIs(c->name, "text")) {
      ajoute(XMLGetText(c));
    }
  }
  XMLElt* syllabic = XMLGetChild(lyric, "syllabic", 0);
  const char* genre = syllabic ? XMLGetText(syllabic) : nullptr;
  const bool milieu = genre && !std::strcmp(genre, "middle");
  const bool fin = genre && !std::strcmp(genre, "end");
  if (milieu && SansMot(syllabe)) syllabe = "-";
  else if (milieu || (genre && !std::strcmp(genre, "begin"))) syllabe += '-';
  // A held syllable: its extender runs under the notes it is sung over.
  if (XMLElt* extend = XMLGetChild(lyric, "extend", 0)) {
    const char* type = XMLGetAttributeValue(extend, "type");
    if ((!type || !std::strcmp(type, "start")) && !syllabe.empty() && syllabe.back() != '-') syllabe += '_';
  }
  if (XMLGetChild(lyric, "end-line", 0)) syllabe += '\r';
  if (XMLGetChild(lyric, "end-paragraph", 0)) syllabe += "\r\r";

  // A lyric without syllabic is a whole word, as a single one: files often
  // leave it out, and dropping it lost their lyrics.
  const int16_t t16 = TailleSurZoom(taille, ZoomImpression(doc));
  if (SurUnSilence(score, staff, time)) {
    SyllabeSurSilence(staff, time, verse, syllabe, police, t16, face[0], avecCouleur ? &couleur : nullptr);
    return;
  }
  SetLyricCell(staff, time, verse, syllabe.c_str(), police, uint16_t(t16), face[0], avecCouleur ? &couleur : nullptr,
               milieu || fin ? 1 : 0);

  const char* langue = XMLGetAttributeValue(texte, "xml:lang");
  if (!(*staff)->langueVoix && langue) (*staff)->langueVoix = CheckLangageVoix(LYLang2CharToID(langue));
}

void XMLFinalizeLyrics(Document* doc) {
  Partition** score = doc ? doc->partitionCourante : nullptr;
  if (!score) return;
  const PasseParoles passe;
  // How many times each bar is played (once each without a played-bar table).
  std::vector<int32_t> passages;
  if ((*score)->tabCvtMesure) {
    const int32_t nbLignes =
        std::min<int32_t>(GetNbLignesCvtMesure((*score)->tabCvtMesure), std::max<int32_t>((*score)->nbCvtMesures, 0));
    const LigneCvtMesure* lignes = GetLignesCvtMesure((*score)->tabCvtMesure);
    for (int32_t i = 0; i < nbLignes; i++) {
      // A row names its bar in the low 16 bits.
      const int16_t bar = int16_t(uint16_t(uint32_t(lignes[i].mesure) & 0xFFFFu));
      if (bar < 0) continue;
      if (size_t(bar) >= passages.size()) passages.resize(size_t(bar) + 1, 0);
      passages[size_t(bar)]++;
    }
  }
  for (int16_t s = 0; s < (*score)->nbPortees; s++) {
    Portee** staff = GetPorteeIndex(score, s);
    if (!staff || !GetLigneTextePortee(staff, kLigneTexteParoles)) continue;
    EcarteVers(staff);
    // Verses: as many as the line shows, or as its cells hold.
    int32_t nbVers = (*staff)->lignesTexte[0].nbLignes;
    int32_t nbTextes = 0;
    const Texte* textes = GetTextesPortee(staff, &nbTextes);
    for (int32_t i = 0; i < nbTextes; i++)
      if (textes[i].ligne == kLigneTexteParoles) nbVers = std::max<int32_t>(nbVers, textes[i].passage + 1);
    nbVers = std::min<int32_t>(nbVers, kNbPassagesCellule);
    for (int16_t v = 0; v < nbVers; v++) {
      char c = ' ';
      // A syllable held over the notes after it (its extender), until a rest.
      bool tenue = false;
      for (int32_t i = 0; i < (*staff)->nbNotes; i++) {
        const int8_t kind = reinterpret_cast<const Signe*>(*(*staff)->notes)[i].kind;
        if (kind < 0) {
          if (kind == kSigneSilence) tenue = false;
          continue;
        }
        const int16_t bar = CvtIndexNoteEnMesure(staff, i);
        // Whether the verse plays the bar.
        const bool joue =
            (*score)->tabCvtMesure ? bar >= 0 && size_t(bar) < passages.size() && passages[size_t(bar)] > v : v == 0;
        const int32_t time = CvtIndexNoteEnTemps(staff, i);
        const std::string_view syllabe = SyllabeBrute(score, staff, v, time);
        if (!syllabe.empty()) {
          c = syllabe.back() == '-' ? '-' : ' ';
          tenue = syllabe.back() == '_';
          continue;
        }
        // A verse the bar does not play (a later verse where no repeat
        // plays it again) still holds the syllable held from the bar
        // before: its extender goes on under the notes it is sung over.
        if (!joue && !tenue) continue;
        const char texte[2] = {c, 0};
        if (v == 0) {
          SetLyricCell(staff, time, v, texte, kSansStyle, kSansStyle, kSansStyle, nullptr, 0);
        } else if (tenue || CelluleParoles(staff, bar, v) >= 0) {
          SetLyricCell(staff, time, v, texte, kSansStyle, kSansStyle, kSansStyle, nullptr, c == '-' ? 1 : 0);
        }
      }
    }
  }
}
