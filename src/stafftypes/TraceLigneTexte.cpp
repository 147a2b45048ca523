#include "stafftypes/TraceLigneTexte.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "model/Alterations.h"
#include "model/CvtTemps.h"
#include "model/DonneesMiseEnPage.h"
#include "model/ModeAffichage.h"
#include "model/ParamEffet.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/QRVPOBJ.h"
#include "model/QrvText.h"
#include "model/Signe.h"
#include "model/TabEltMesure.h"
#include "model/Tonalite.h"
#include "notation/PlacementMarks.h"
#include "notation/ServicesNotation.h"
#include "notation/TaillesPortee.h"
#include "notation/TextesGraf.h"
#include "platform/EtatFil.h"
#include "platform/QuickDraw.h"
#include "platform/TextDraw.h"
#include "stafftypes/PorteeKaraoke.h"
#include "system/BigRect.h"
#include "system/ContexteDessin.h"
#include "system/ContexteRequete.h"
#include "system/Couleurs.h"
#include "system/DonneesModeGraphique.h"
#include "system/Preferences.h"
#include "system/Resolution.h"
#include "system/Splines.h"
#include "text/Fontes.h"
#include "text/TextBox.h"
#include "text/TextData.h"
#include "text/UTFText.h"

namespace {

namespace {

// What this unit keeps from one call to the next, on each thread.
struct EtatUnite {
  // The characters waiting to be drawn and the pen after the last ones drawn.
  std::string carHandle;
  Point lastPosFinTaquet{0, 0};
  std::vector<RunKaraoke> runsKaraoke;
  std::vector<NomAccordPlace> nomsAccords;
  // The row of the chord names of the system measured last: its bars are
  // drawn one after the other, each on the row that all of them give, and
  // the endings and signs over them stand over that row. Known by the
  // system's bars and where they stand.
  struct {
    Portee** staff = nullptr;
    int16_t premiere = -1, derniere = -1;
    int32_t gauche = 0, droite = 0;
    int32_t rehausse = 0;
  } rangee;
  std::vector<NomAccordPlace> autresNoms;
};

EtatUnite& etatUnite() { return BlocFil<EtatUnite>(); }

}  // namespace

constexpr int16_t kCouleurGuides = 33;
constexpr uint16_t kGrisReperes = 53248;
constexpr int16_t kCouleurGrisee = 247;

int16_t S16(int64_t v) { return int16_t(std::clamp<int64_t>(v, -32767, 32767)); }

bool IsSeparateur(char c) { return c == ' ' || c == '-' || c == '_'; }

// The cell style in the port: scaled with the staff's unit size when its
// texts scale; greyed staves draw in the grey colour.
void AppliqueStyle(const ContexteDessin& dc, Portee** staff, const TextStyle& style) {
  TextStyle s = style;
  if (s.size <= 0) s.size = 12;
  float taille = float(dc.Zoom(s.size));
  if ((*staff)->texteEchelle) taille = taille * float((*staff)->aspect.tailleUnite) / 72.0f;
  TextLook(s.font, taille, int16_t(s.face & 127));
  if ((*staff)->modeGrise == 1) SetForeColor(kCouleurGrisee);
  else RGBForeColor(&s.color);
}

// Where a syllable stands from its column: centred on the note head, ending
// at the column, or starting there.
int16_t Decalage(Portee** staff, const LigneTexte& ligne, const char* syllabe) {
  if (ligne.alignement != 1 && ligne.alignement != 255) return 0;
  const int16_t w = CalculeTailleTexteSyllabeKaraoke(syllabe, ligne.utf8);
  if (ligne.alignement == 255) return S16(-int32_t(w));
  if ((*staff)->type == kTypePorteeGregorien) return S16(-int32_t(w) / 2);
  return S16((int32_t((*staff)->largeurTete) - w) / 2);
}

bool DebutSysteme(Partition** score, int16_t bar) {
  Handle table = GetTabEltMesureEcran(score);
  return table && bar >= 0 && bar < GetNbLignesTabElt(table) && GetLignesTabElt(table)[bar].marquePagination;
}

// Offset past the last character that shows something (separators, line
// breaks, markers and rhythm patterns do not); -1 when none does.
int32_t DerniereVisible(const char* t, int32_t n, bool showCodes) {
  int32_t dernier = -1;
  for (int32_t p = 0; p < n; p++) {
    const char c = t[p];
    if (!showCodes && (c == '[' || (c == '$' && p + 1 < n && t[p + 1] == '('))) {
      const char fin = c == '[' ? ']' : ')';
      const int32_t debut = p;
      while (p < n && t[p] != fin) p++;
      if (c == '$') dernier = debut;  // a rhythm pattern is drawn
      continue;
    }
    if (!IsSeparateur(c) && c != '\r' && c != '\n') dernier = p;
  }
  return dernier;
}

// What waits for the next syllable: nothing, a hyphen run from the last
// syllable, an extender, or a hyphen run the bar before drew already across
// the bar line up to this bar's first syllable.
enum class Attente { Rien, Trait, Prolongation, TraitFait };

// The first of a cell's nc columns that carries a syllable (-1 when none
// does), its text at *syllabe.
int16_t PremiereSyllabe(const char* brut, int16_t nc, const char** syllabe) {
  const char* p = brut;
  for (int16_t k = 0; k < nc && *p; k++) {
    const char* debut = p;
    bool mot = false;
    for (; *p && !IsSeparateur(*p); p++)
      if (*p != '\r' && *p != '\n') mot = true;
    if (mot) {
      *syllabe = debut;
      return k;
    }
    if (*p) p++;
  }
  return -1;
}

// Whether the verse's last syllable before `bar` is held ('_'): the blank
// columns after it are its held notes. Blank columns after a syllable that is
// not held are notes the verse does not sing (its words ended, or wait).
// Bars wholly blank are looked through, as far as a note may be held.
bool SyllabeTenueAvant(Portee** staff, int16_t bar, int16_t verse) {
  constexpr int16_t kMesuresTenues = 64;
  for (int16_t b = S16(bar - 1); b >= 0 && bar - b <= kMesuresTenues; b--) {
    char t[kTailleTexteCellule];
    GetTexteKaraokeCelluleStrippe(staff, kLigneTexteParoles, b, verse, t, nullptr);
    size_t n = std::strlen(t);
    while (n > 0 && (t[n - 1] == ' ' || t[n - 1] == '\r' || t[n - 1] == '\n')) n--;
    if (n > 0) return t[n - 1] == '_';
  }
  return false;
}

// Whether the 'b' or '#' at p of a chord name is a flat or a sharp: right
// after the root's letter (at the name's start or after a slash), or before
// a degree's number ("b9", "#11").
bool EstAlterationAccord(const char* t, int32_t p, int32_t n) {
  const char c = t[p];
  if (c != 'b' && c != '#') return false;
  if (p + 1 < n && t[p + 1] >= '0' && t[p + 1] <= '9') return true;
  if (p == 0 || t[p - 1] < 'A' || t[p - 1] > 'G') return false;
  return p == 1 || t[p - 2] == '/' || t[p - 2] == '(' || IsSeparateur(t[p - 2]);
}

// A chord name's flat or sharp: the music font's sign at the text's size,
// its middle at the middle of the letters, the pen past it.
void TraceAlterationAccord(const ContexteDessin& dc, Portee** staff, const TextStyle& style, bool bemol, int16_t base) {
  float taille = float(style.size > 0 ? style.size : 12);
  if ((*staff)->texteEchelle) taille = taille * float((*staff)->aspect.tailleUnite) / 72.0f;
  // The music font's size is twelve staff spaces; a flat stands about two
  // and a half spaces: about three quarters of the letters' size.
  TextFontMusicale(staff, S16(int64_t(taille * 3.5f)));
  TextFace(0);
  Point pen;
  GetPen(&pen);
  const int32_t milieu = dc.Zoom(S16(int64_t(taille * (bemol ? 0.22f : 0.33f))));
  MoveTo(S16(int32_t(pen.h) + dc.Zoom(1)), S16(int32_t(base) - milieu));
  DrawCharMusical(uint8_t(bemol ? 'b' : '#'));
  GetPen(&pen);
  MoveTo(S16(int32_t(pen.h) + dc.Zoom(1)), base);
}

// What the notes of a bar reach over the staff, piece by piece: a lone
// chord, or the chords a beam joins (the beam runs at their stems' tips).
// x in pixels from the bar's start, y from the bottom line (down positive).
struct EncreNotes {
  int32_t gauche, droite, haut;
};

// The ink over a staff record's notes in a bar. Measured against the bottom
// line: the slot gives heads from the staff's frame.
void AjouteEncreNotes(Portee** staff, int16_t bar, std::vector<EncreNotes>& encres) {
  Partition** score = (*staff)->partition;
  const uint32_t type = (*staff)->type;
  if (!score || !(*staff)->vecteurs.vect_Note2Ecr || (type != kTypePorteeStandard && type != kTypePorteeBatterieStd))
    return;
  const int32_t t0 = CvtMesureEnTemps(score, bar), t1 = CvtMesureEnTemps(score, bar + 1);
  const int32_t origine = CvtTempsEnPixelEcran(score, t0);
  int32_t n = 0;
  if (!GetSignesPortee(staff, &n) || n <= 0) return;
  const Rect rect = (*staff)->rect;
  const int16_t ligneBas = (*staff)->decalageLigneBas;
  (*staff)->rect.top = 0;
  (*staff)->decalageLigneBas = 0;
  bool ouvert = false, joint = false;
  EncreNotes groupe{0, 0, 0};
  const auto ferme = [&] {
    if (ouvert) encres.push_back(groupe);
    ouvert = false;
  };
  for (int32_t i = std::max(0, CvtTempsEnIndexNote(staff, t0)); i < n; i++) {
    const int32_t t = CvtIndexNoteEnTemps(staff, i);
    if (t >= t1) break;
    const Signe note = GetSignesPortee(staff, &n)[i];  // a copy: the slot may move the array
    if (t >= t0 && note.kind >= 0 && note.taille != 0) {
      uint8_t flags = 0;
      int32_t y = 0;
      {
        LignesSeules hauteur;
        y = (*staff)->vecteurs.vect_Note2Ecr(staff, t, i, &note, &flags);
      }
      const float il = (*staff)->interligne > 0.0f ? (*staff)->interligne : 6.0f;
      const int32_t tete = std::max<int32_t>(1, int32_t(note.bordsTete[1]) - int32_t(note.bordsTete[0]) > 0
                                                    ? int32_t(note.bordsTete[1]) - int32_t(note.bordsTete[0])
                                                    : int32_t((*staff)->largeurTete));
      const int32_t x = CvtIndexNoteEnPixelEcran(staff, i) - origine;
      const bool enBas = type == kTypePorteeStandard ? (note.flags & kSigneQueueEnBas) != 0 : (flags & 128) != 0;
      float haut = float(y) - il * 0.6f;
      // A stem up with its flag right of it.
      int32_t droite = x + tete + tete / 4;
      if (!enBas && note.duree < kDureeRonde) {
        haut = std::min(haut, float(y - GetTailleEcranTigeNote(staff, &note, i, 0)));
        droite = x + 2 * tete;
      }
      // Its marks where the page draws them: over the stem or the head.
      if (note.indexParamEffet >= 0)
        if (const ParamEffet* e = GetParamEffetIndexNote(staff, i); e && e->marks) {
          const int32_t nm = GetNbMarks(e->marks);
          for (int32_t k = 0; k < nm; k++) {
            int32_t mx = 0, my = 0;
            if (!CalculePosEffet(true, staff, &note, i, k, x, y, false, &mx, &my, note.indexParamEffet)) continue;
            e = GetParamEffetIndexNote(staff, i);
            if (!e || !e->marks || k >= GetNbMarks(e->marks)) break;
            const Mark mk = reinterpret_cast<const Mark*>(*e->marks)[k];
            const ParamEffet copie = *e;
            BigRect aire{};
            CalculeAireExacteMarkEcran(staff, &mk, mx, my, &aire, &copie);
            if (aire.bottom > aire.top) haut = std::min(haut, float(aire.top));
          }
        }
      // Ledger lines stand out of the head on both sides.
      const EncreNotes e{x - tete / 4, droite, int32_t(std::floor(haut))};
      if (!ouvert) {
        groupe = e;
        ouvert = true;
      } else {
        groupe.gauche = std::min(groupe.gauche, e.gauche);
        groupe.droite = std::max(groupe.droite, e.droite);
        groupe.haut = std::min(groupe.haut, e.haut);
      }
      if (note.flags & kSigneAccroche) joint = true;
    }
    if (!(note.flags & kSigneAccordSuite)) {
      if (!joint) ferme();
      joint = false;
    }
  }
  ferme();
  (*staff)->rect = rect;
  (*staff)->decalageLigneBas = ligneBas;
}

// The names of one bar, each risen over the notes under it alone.
int16_t NomsMesure(const ContexteDessin& dc, Portee** staff, int16_t bar, int32_t base, NomAccordPlace* noms) {
  if (!staff || !noms || !(*staff)->partition) return 0;
  const LigneTexte* enreg = GetLigneTextePortee(staff, kLigneTexteAccords);
  if (!enreg) return 0;
  const LigneTexte ligne = *enreg;
  Partition** score = (*staff)->partition;
  TaquetKaraoke colonnes[kMaxTaquetsMesure];
  const int16_t nc =
      CalculeTableauTaquetKaraokeMesure(colonnes, staff, ligne.modeTaquets, ligne.parametreTaquets, bar, 1, 1, 1);
  if (nc <= 0) return 0;
  int16_t largeurs[kMaxTaquetsMesure];
  if (CalculeTaillesTexteKaraoke(staff, kLigneTexteAccords, bar, 0, nc, largeurs) <= 0) return 0;
  TextStyle style{};
  GetTexteStyleKaraokeCellule(staff, kLigneTexteAccords, bar, 0, &style);
  AppliqueStyle(dc, staff, style);
  FontInfo info{};
  GetFontInfo(&info);
  // The notes of every voice drawn on the staff.
  std::vector<EncreNotes> encres;
  if ((*staff)->modeFusion == kFusionAucune) {
    AjouteEncreNotes(staff, bar, encres);
  } else {
    const int16_t premier = CvtIndexPorteeEnIndexPorteeDebutFusion(score, (*staff)->index);
    const int16_t dernier = CvtIndexPorteeEnIndexPorteeFinFusion(score, premier);
    for (int16_t k = premier; k <= dernier; k++)
      if (Portee** voix = GetPorteeIndex(score, k)) AjouteEncreNotes(voix, bar, encres);
  }
  const float il = (*staff)->interligne > 0.0f ? (*staff)->interligne : 6.0f;
  // The names' bottom keeps a third of a space over what they clear.
  const int32_t air = std::max<int32_t>(1, int32_t(il / 3.0f));
  const int32_t bas = base + info.descent, haut = base - info.ascent;
  for (int16_t k = 0; k < nc; k++) {
    NomAccordPlace& nom = noms[k];
    nom = NomAccordPlace{};
    const int32_t w = largeurs[k];
    if (w <= 0) continue;
    int32_t dec = 0;
    if (ligne.alignement == 255) dec = -w;
    else if (ligne.alignement == 1) dec = (int32_t((*staff)->largeurTete) - w) / 2;
    nom.temps = colonnes[k].temps;
    nom.x = colonnes[k].xEcran;
    nom.gauche = nom.x + dec;
    nom.droite = nom.gauche + w;
    int32_t plafond = INT32_MAX;
    for (const EncreNotes& e : encres)
      if (e.droite > nom.gauche && e.gauche < nom.droite) plafond = std::min(plafond, e.haut);
    if (plafond != INT32_MAX) nom.rehausse = std::max(0, bas + air - plafond);
    nom.haut = haut - nom.rehausse;
    nom.bas = bas - nom.rehausse;
  }
  return nc;
}

}  // namespace

int16_t NomsAccordsMesure(const ContexteDessin& dc, Portee** staff, int16_t bar, int32_t base, NomAccordPlace* noms) {
  return NomsMesure(dc, staff, bar, base, noms);
}
int16_t NomsAccordsMesure(Portee** staff, int16_t bar, int32_t base, NomAccordPlace* noms) {
  return NomsAccordsMesure(ContexteDessinRequete(), staff, bar, base, noms);
}

void AligneNomsAccords(NomAccordPlace* noms, int32_t nc, int32_t rehausse) {
  for (int32_t k = 0; k < nc; k++) {
    NomAccordPlace& nom = noms[k];
    if (nom.droite <= nom.gauche || nom.rehausse >= rehausse) continue;
    nom.haut -= rehausse - nom.rehausse;
    nom.bas -= rehausse - nom.rehausse;
    nom.rehausse = rehausse;
  }
}

int32_t RehausseNomsAccords(const NomAccordPlace* noms, int32_t nc) {
  int32_t r = 0;
  for (int32_t k = 0; k < nc; k++)
    if (noms[k].droite > noms[k].gauche) r = std::max(r, noms[k].rehausse);
  return r;
}

namespace {

// The baseline of a bar's chord-name cell, pixels from the staff's bottom
// line (y down), where the texts' drawing puts it; false without a cell.
bool BaseNomsAccords(const ContexteDessin& dc, Portee** staff, int16_t bar, int32_t* base) {
  const LigneTexte* ligne = GetLigneTextePortee(staff, kLigneTexteAccords);
  int32_t nt = 0;
  const Texte* textes = GetTextesPortee(staff, &nt);
  const int32_t i = ligne && textes ? CvtCelluleKaraokeEnIndexTexte(staff, kLigneTexteAccords, bar, 0) : -1;
  if (i < 0 || i >= nt || textes[i].cache) return false;
  *base =
      int32_t(ligne->decalageHaut) + dc.Zoom(textes[i].bas) - dc.Zoom(ligne->baseVersBas) - (*staff)->decalageLigneBas;
  return true;
}

// The bars [premiere, derniere] of the system that holds bar `bar`.
void SystemeDeMesure(Partition** score, int16_t bar, int16_t* premiere, int16_t* derniere) {
  const int16_t nb = (*score)->nbMesures;
  *premiere = *derniere = bar;
  while (*premiere > 0 && !DebutSysteme(score, *premiere)) (*premiere)--;
  while (*derniere + 1 < nb && !DebutSysteme(score, int16_t(*derniere + 1))) (*derniere)++;
}

int32_t RehausseSysteme(const ContexteDessin& dc, Portee** staff, int16_t bar, bool mesure) {
  if (!staff || !(*staff)->partition) return 0;
  auto& etatU = etatUnite();
  auto& r = etatU.rangee;
  Partition** score = (*staff)->partition;
  int16_t premiere = bar, derniere = bar;
  SystemeDeMesure(score, bar, &premiere, &derniere);
  const int32_t gauche = CvtMesureEnPixelEcranDebutMesure(score, premiere);
  const int32_t droite = CvtMesureEnPixelEcranDebutMesure(score, int16_t(derniere + 1));
  if (!mesure && r.staff == staff && r.premiere == premiere && r.derniere == derniere && r.gauche == gauche &&
      r.droite == droite)
    return r.rehausse;
  r.staff = staff;
  r.premiere = premiere;
  r.derniere = derniere;
  r.gauche = gauche;
  r.droite = droite;
  r.rehausse = 0;
  etatU.autresNoms.resize(kMaxTaquetsMesure);
  for (int16_t b = premiere; b <= derniere; b++) {
    int32_t base = 0;
    if (!BaseNomsAccords(dc, staff, b, &base)) continue;
    r.rehausse = std::max<int32_t>(
        r.rehausse,
        RehausseNomsAccords(etatU.autresNoms.data(), NomsMesure(dc, staff, b, base, etatU.autresNoms.data())));
  }
  return r.rehausse;
}

}  // namespace

int32_t RehausseNomsAccordsSysteme(const ContexteDessin& dc, Portee** staff, int16_t bar) {
  return RehausseSysteme(dc, staff, bar, false);
}

void MesureNomsAccordsSysteme(const ContexteDessin& dc, Portee** staff, int16_t bar) {
  RehausseSysteme(dc, staff, bar, true);
}

int16_t PlaceNomsAccordsMesure(const ContexteDessin& dc, Portee** staff, int16_t bar, int32_t base,
                               NomAccordPlace* noms) {
  const int32_t rehausse = RehausseNomsAccordsSysteme(dc, staff, bar);
  // Measured last: the port keeps this bar's style.
  const int16_t nc = NomsMesure(dc, staff, bar, base, noms);
  if (nc <= 0) return nc;
  AligneNomsAccords(noms, nc, std::max(rehausse, RehausseNomsAccords(noms, nc)));
  return nc;
}
int16_t PlaceNomsAccordsMesure(Portee** staff, int16_t bar, int32_t base, NomAccordPlace* noms) {
  return PlaceNomsAccordsMesure(ContexteDessinRequete(), staff, bar, base, noms);
}

void DrawBuffCar(uint8_t utf8) {
  auto& etatU = etatUnite();
  if (etatU.carHandle.empty()) return;
  if (utf8) UTFDrawText(nullptr, etatU.carHandle.data(), 0, int32_t(etatU.carHandle.size()), 0);
  else DrawText(etatU.carHandle.data(), 0, int16_t(std::min<size_t>(etatU.carHandle.size(), 32767)));
  etatU.carHandle.clear();
  GetPen(&etatU.lastPosFinTaquet);
}

void TraceTiret(const ContexteDessin& dc, int16_t x1, int16_t x2, int16_t endX, int16_t baseline, int16_t flags,
                int16_t dashHeight, int16_t minRoom, int16_t margin) {
  const int32_t place = int32_t(x2) - x1;
  if (flags == 0 || place < minRoom) return;
  int32_t d = dc.Zoom(kMGLongueurTiret);
  if (place < d + 2 * margin) d = std::max<int32_t>(place - 2 * margin, 1);
  Point pen;
  GetPen(&pen);
  const int32_t dpi = GetDpiDest();
  if (flags & kTiretProlongation) {
    PenSizeZoom(1, kMGEpaisseurProlongation, 288);
    const int16_t y = S16(int32_t(baseline) - kMGEpaisseurProlongation * dpi / 288);
    MoveTo(x1, y);
    LineTo(endX, y);
  } else {
    PenSizeZoom(1, kMGEpaisseurTiret, 288);
  }
  if ((flags & kTiretTirets) && d >= 1) {
    const int32_t h = kMGEpaisseurTiret * dpi / 288 / 2;
    const int16_t y = S16(int32_t(baseline) - dashHeight - h);
    auto tiret = [&](int32_t x) {
      MoveTo(S16(x), y);
      LineTo(S16(x + d - 1), y);
    };
    if (flags & kTiretUnique) {
      tiret(x1);
    } else {
      // One hyphen for each full spacing of the gap: a gap shorter than two
      // keeps one, in its middle (two in a gap of little more than one
      // read as a doubled hyphen).
      const int32_t nb = std::max<int32_t>(dc.DeZoom(place) / std::max<int16_t>(kMGEspacementTirets, 1), 1);
      const int32_t part = place / nb;
      for (int32_t k = 0; k < nb; k++) tiret(x1 + part / 2 - d / 2 + k * part);
    }
  }
  PenNormal();
  MoveTo(pen.h, pen.v);
}
void TraceTiret(int16_t x1, int16_t x2, int16_t endX, int16_t baseline, int16_t flags, int16_t dashHeight,
                int16_t minRoom, int16_t margin) {
  TraceTiret(ContexteDessinRequete(), x1, x2, endX, baseline, flags, dashHeight, minRoom, margin);
}

namespace {

// The bar's background under the cell in the colour the code gives in hex
// ("[%rrggbb]", `code` past the '%'), across the bar's margins.
void TraceFondMesure(const ContexteDessin& dc, Partition** score, int16_t bar, const Rect* cell, const char* code) {
  unsigned long v = 0;
  if (std::sscanf(code, "%8lx", &v) == 1) {
    const RGBColor fond{uint16_t(((v >> 16) & 255) << 8), uint16_t(((v >> 8) & 255) << 8), uint16_t((v & 255) << 8)};
    Rect r = *cell;
    r.left = S16(int32_t(r.left) - CalculeMargeDebutMesureEcran(score, bar));
    Handle table = GetTabEltMesureEcran(score);
    const int32_t droite = table && bar < GetNbLignesTabElt(table) ? GetLignesTabElt(table)[bar].largeurMargeDroite : 0;
    r.right = S16(int32_t(r.right) + droite + dc.Zoom(2));
    r.bottom = S16(int32_t(r.bottom) + dc.Zoom(1));
    RGBBackColor(&fond);
    EraseRect(&r);
    SetBackColor(0);
  }
}

// The mark of a line of verse's end, at the pen: an arrow back and down.
void TraceFinVers(const ContexteDessin& dc) {
  Point pen;
  GetPen(&pen);
  const int16_t z3 = S16(dc.Zoom(3));
  MoveTo(pen.h, pen.v);
  Line(z3, S16(-z3));
  MoveTo(pen.h, pen.v);
  Line(z3, z3);
  MoveTo(pen.h, pen.v);
  Line(S16(dc.Zoom(6)), 0);
  Line(0, S16(-dc.Zoom(8)));
  Line(S16(-dc.Zoom(4)), 0);
  MoveTo(S16(int32_t(pen.h) + dc.Zoom(8)), pen.v);
}

// What the previous bar of the verse left pending at this bar's start: an
// extender held over the bar line, a hyphen still to draw, or (at a
// system's start) the extender of a syllable held on this bar's first note.
void ReprendMesurePrecedente(const ContexteDessin& dc, Portee** staff, const LigneTexte& ligne, int16_t bar,
                             int16_t verse, const Rect* cell, const TaquetKaraoke* colonnes, const char* brut,
                             int16_t dec, int16_t base, int16_t marge, int16_t longueur, int16_t hauteurTiret,
                             Attente* attente, int16_t* finSyllabe, int16_t* finProlongation) {
  Partition** score = (*staff)->partition;
  // The right end of a column's head (the staff's head width where the
  // column has none measured).
  const auto finTete = [&](int16_t col) {
    const int32_t tete = colonnes[col].largeurTete > 0 ? colonnes[col].largeurTete : (*staff)->largeurTete;
    return S16(int32_t(cell->left) + colonnes[col].xEcran + tete);
  };
  char avant[kTailleTexteCellule];
  GetTexteKaraokeCelluleStrippe(staff, kLigneTexteParoles, int16_t(bar - 1), verse, avant, nullptr);
  const size_t la = std::strlen(avant);
  const char derniere = la ? avant[la - 1] : 0;
  const int16_t premier = S16(int32_t(cell->left) + colonnes[0].xEcran + dec);
  const bool systeme = DebutSysteme(score, bar);
  // A syllable held over the bar line: its last note there carries it ('_'),
  // or notes after it held it to the bar's end (blanks after a held one).
  // A syllable held on the bar's last note alone, and this bar opening on a
  // syllable, has no extender past the bar line (a syllable held through a
  // division of the bar has: the line shows how long it lasts).
  const bool tenueAvant = (derniere == '_' && (brut[0] == ' ' || colonnes[0].type == kTaquetDivision)) ||
                          (derniere == ' ' && !systeme && brut[0] == ' ' && SyllabeTenueAvant(staff, bar, verse));
  if (tenueAvant) {
    // Held over the bar line, the extender goes on from it: one line with
    // the previous bar's piece, which runs to the end of its bar.
    *attente = Attente::Prolongation;
    *finSyllabe = systeme ? cell->left : S16(int32_t(cell->left) - CalculeMargeDebutMesureEcran(score, bar));
    *finProlongation = S16(int32_t(premier) - marge);
  } else if (derniere == '-' && !systeme && DerniereVisible(brut, int32_t(std::strlen(brut)), false) >= 0) {
    // The bar before drew the word's hyphens on to this bar's first
    // syllable, across the bar line and any note or rest between: one run,
    // not a second one from this bar's first note.
    *attente = Attente::TraitFait;
  } else if (derniere == '-' && (systeme || brut[0] == ' ')) {
    *attente = Attente::Trait;
    *finSyllabe = S16(int32_t(premier) - 2 * marge - longueur);
  } else if (derniere == ' ' && systeme && (IsModePagePartition(score) || IsModeImpressionPartition(score))) {
    TaquetKaraoke precedentes[kMaxTaquetsMesure];
    const int16_t np = CalculeTableauTaquetKaraokeMesure(precedentes, staff, ligne.modeTaquets, ligne.parametreTaquets,
                                                         int16_t(bar - 1), 0, 1, 1);
    if (((np > 0 && precedentes[np - 1].depasse) || brut[0] == ' ') && SyllabeTenueAvant(staff, bar, verse))
      TraceTiret(dc, S16(int32_t(cell->left) - dc.Zoom(CvtMesureEnMargeGaucheMesure(score, bar))), cell->left,
                 finTete(0), base, kTiretProlongation, hauteurTiret, -32767, 0);
  }
}

// At the cell's end, what its last syllable carries into the next bar (an
// extender, a hyphen up to the next syllable) or, in the last bar, to its
// last note.
void TraceSuiteMesure(const ContexteDessin& dc, Portee** staff, const LigneTexte& ligne, int16_t bar, int16_t verse,
                      const Rect* cell, const TaquetKaraoke* colonnes, int16_t nc, bool paroles, Attente attente,
                      int16_t finSyllabe, int16_t finProlongation, int16_t colonneTenue, uint32_t typeTenu,
                      int16_t base, int16_t marge, int16_t longueur, int16_t hauteurTiret) {
  Partition** score = (*staff)->partition;
  const int16_t nbMesures = (*score)->nbMesures;
  if (paroles && bar + 1 < nbMesures && verse >= 0) {
    Point pen;
    GetPen(&pen);
    char apres[kTailleTexteCellule];
    GetTexteKaraokeCelluleStrippe(staff, kLigneTexteParoles, int16_t(bar + 1), verse, apres, nullptr);
    const bool suiteTenue = apres[0] == ' ';
    const int16_t finMesure = cell->right;
    if (attente == Attente::Rien || attente == Attente::TraitFait) {
      if (suiteTenue && colonnes[nc - 1].depasse)
        TraceTiret(dc, pen.h, finMesure, finMesure, base, kTiretProlongation | kTiretUnique, hauteurTiret, 0, 0);
    } else if (attente == Attente::Trait) {
      const int16_t x1 = S16(int32_t(finSyllabe) + marge);
      if (!DebutSysteme(score, int16_t(bar + 1))) {
        TaquetKaraoke suivantes[kMaxTaquetsMesure];
        const int16_t m = CalculeTableauTaquetKaraokeMesure(suivantes, staff, ligne.modeTaquets, ligne.parametreTaquets,
                                                            int16_t(bar + 1), 1, 0, 1);
        // Up to the word's next syllable: the next bar's notes before it
        // are sung on this one, and the run goes on over them.
        const char* syllabe = apres;
        const int16_t j = m > 0 ? std::max<int16_t>(PremiereSyllabe(apres, m, &syllabe), 0) : 0;
        const int16_t x2 = m > 0 ? S16(int32_t(finMesure) + CalculeMargeDebutMesureEcran(score, bar + 1) +
                                       suivantes[j].xEcran + Decalage(staff, ligne, syllabe))
                                 : finMesure;
        TraceTiret(dc, x1, x2, 0, base, kTiretTirets, hauteurTiret, -1, 0);
      } else if (colonneTenue == nc - 1) {
        TraceTiret(dc, x1, S16(int32_t(x1) + longueur), 0, base, kTiretTirets | kTiretUnique, hauteurTiret, -1, 0);
      } else {
        TraceTiret(dc, x1, finMesure, 0, base, kTiretTirets, hauteurTiret, -1, 0);
      }
    } else {
      // Held on into the next bar of the line: up to the bar line, where
      // the next bar's piece goes on.
      int16_t fin = suiteTenue ? finMesure : finProlongation;
      if (suiteTenue && !DebutSysteme(score, int16_t(bar + 1))) {
        Handle table = GetTabEltMesureEcran(score);
        if (table && bar >= 0 && bar < GetNbLignesTabElt(table))
          fin = S16(int32_t(fin) + GetLignesTabElt(table)[bar].largeurMargeDroite);
      }
      TraceTiret(dc, S16(finSyllabe + (typeTenu == kTaquetDivision ? dc.Zoom(kMGDecalageProlongation) : 0)), fin, fin,
                 base, kTiretProlongation, hauteurTiret, 0, 0);
    }
  } else if (paroles && verse >= 0 && attente == Attente::Prolongation) {
    // The last bar: a held syllable runs on to its last note.
    TraceTiret(dc, S16(finSyllabe + (typeTenu == kTaquetDivision ? dc.Zoom(kMGDecalageProlongation) : 0)),
               finProlongation, finProlongation, base, kTiretProlongation, hauteurTiret, 0, 0);
  } else if (paroles && verse >= 0 && attente == Attente::Trait) {
    // The last bar: a word the piece leaves unfinished keeps its hyphen, as
    // at a system's end.
    const int16_t x1 = S16(int32_t(finSyllabe) + marge);
    TraceTiret(dc, x1, S16(int32_t(x1) + longueur), 0, base, kTiretTirets | kTiretUnique, hauteurTiret, -1, 0);
  }
}

// Draws what waits for the next character that shows: the hyphen or the
// extender after the last syllable, the arc of an elision.
void TraceEnAttente(const ContexteDessin& dc, Portee** staff, uint8_t utf8, bool paroles, int16_t base, int16_t marge,
                    int16_t hauteurTiret, int16_t finSyllabe, int16_t finProlongation, uint32_t typeTenu,
                    int16_t debutElision, Attente* attente, bool* elision) {
  if ((*attente == Attente::Trait || *attente == Attente::Prolongation) && paroles) {
    DrawBuffCar(utf8);
    Point pen;
    GetPen(&pen);
    if (*attente == Attente::Trait) {
      // A gap too narrow for a hyphen with its margins keeps a short one,
      // the margins given up first: without it "Sor gen" reads as two
      // words. Only syllables all but touching get none.
      const int32_t place = int32_t(pen.h) - finSyllabe, court = dc.Zoom(3);
      const int16_t m =
          place >= dc.Zoom(kMGPlaceMinTiret) ? marge : S16(std::clamp<int32_t>((place - court) / 2, 0, marge));
      TraceTiret(dc, finSyllabe, pen.h, 0, base, kTiretTirets, hauteurTiret,
                 S16(std::min<int32_t>(court, dc.Zoom(kMGPlaceMinTiret))), m);
    } else {
      TraceTiret(dc, S16(finSyllabe + (typeTenu == kTaquetDivision ? dc.Zoom(kMGDecalageProlongation) : 0)),
                 finProlongation, finProlongation, base, kTiretProlongation, hauteurTiret, 0, 0);
    }
  }
  *attente = Attente::Rien;
  if (*elision) {
    DrawBuffCar(utf8);
    Point pen;
    GetPen(&pen);
    // The arc is the words' own sign: it spans the gap between the two
    // syllables (reaching a little under their side bearings), hangs from
    // just under their baseline about as deep as the descenders, and is as
    // heavy as the letters' thin strokes, all measured on the words' font.
    FontInfo fi{};
    GetFontInfo(&fi);
    const int32_t em = std::max<int32_t>(int32_t(fi.ascent) + fi.descent, 4);
    const int32_t creux = std::max<int32_t>(fi.descent, em / 5), bord = em / 16;
    const float x1 = float(int32_t(debutElision) - bord);
    const float x2 = float(std::max<int32_t>(pen.h, int32_t(debutElision) + em / 6) + bord);
    const float y = float(int32_t(base) + std::max<int32_t>(1, em / 10)), f = float(int32_t(base) + creux) - y;
    const float e = float(std::max<int32_t>(dc.Zoom((*staff)->hauteurElision), em / 20));
    // A parabola in short strokes: a round arc however small the words.
    const bool lisse = Requete().pref.traitsAntialias != 0;
    PenState avant;
    GetPenState(&avant);
    constexpr int kPas = 12;
    const auto point = [&](int i) {
      const float t = float(i) / float(kPas);
      return SplinePointF{x1 + (x2 - x1) * t, y + f * 4.0f * t * (1.0f - t)};
    };
    for (int i = 0; i < kPas; i++) {
      const SplinePointF a = point(i), b = point(i + 1);
      AntialiasedLine(lisse, a.x - e / 2, a.y - e / 2, b.x - e / 2, b.y - e / 2, e, e);
    }
    // The hyphens and extenders after it keep their own pen.
    SetPenState(&avant);
    // The syllable after the arc goes on from where the text stood.
    MoveTo(pen.h, pen.v);
    *elision = false;
  }
}

}  // namespace

// A code in the cell ("[...]" or "$(...)"): shown as written where codes
// show, else drawn as a rhythm pattern or a bar's background colour. Returns
// where the text goes on.
template <class Visible>
int32_t TraceCodeTexte(const ContexteDessin& dc, Portee** staff, int16_t bar, const Rect* cell, const char* brut,
                       int32_t p, int32_t n, uint8_t showCodes, uint8_t utf8, const TextStyle& s, int16_t base,
                       Visible& visible) {
  const char c = brut[p];
  const char fin = c == '[' ? ']' : ')';
  int32_t e = p;
  while (e < n && brut[e] != fin) e++;
  const int32_t bout = std::min(e + 1, n);
  if (showCodes) {
    visible();
    etatUnite().carHandle.append(brut + p, size_t(bout - p));
  } else if (c == '$') {
    visible();
    DrawBuffCar(utf8);
    Point pen;
    GetPen(&pen);
    const Rect r{S16(int32_t(base) - dc.Zoom(s.size > 0 ? s.size : 12)), pen.h, base, pen.h};
    DrawTextWithRhythmicPattern(&s, brut + p, bout - p, &r, 1.0f);
    AppliqueStyle(dc, staff, s);
  } else if (p + 1 < n && brut[p + 1] == '%') {
    // A background colour for the whole bar under the cell.
    TraceFondMesure(dc, (*staff)->partition, bar, cell, brut + p + 2);
  }
  return bout;
}

void AfficheLigneTexte(Portee** staff, const LigneTexte* line, int16_t bar, const Rect* cell, Handle text,
                       const TextStyle* style, uint8_t showCodes, VectTraiteTaquet hook) {
  const ContexteDessin dc = ContexteDessinRequete();
  auto& etatU = etatUnite();
  if (!staff || !line || !cell || !text || !*text || !(*staff)->partition) return;
  const LigneTexte ligne = *line;
  const bool paroles = ligne.id == kLigneTexteParoles;
  const uint8_t utf8 = ligne.utf8;
  // The staff's texts may move while drawing: the cell is copied.
  const std::string chaine(*text);
  const char* brut = GetTexteBrutTexteStyle(chaine.c_str());
  const int32_t n = int32_t(std::strlen(brut));
  if (n == 0) return;
  const TextStyle styleCellule = style ? *style : ligne.styleCellule;
  auto& runs = etatU.runsKaraoke;
  GetRunsTexteKaraoke(chaine.c_str(), styleCellule, runs);

  TaquetKaraoke colonnes[kMaxTaquetsMesure];
  int16_t nc =
      CalculeTableauTaquetKaraokeMesure(colonnes, staff, ligne.modeTaquets, ligne.parametreTaquets, bar, 1, 0, 1);
  if (nc <= 0) return;
  size_t run = 0;
  const int16_t base = S16(int32_t(cell->bottom) - dc.Zoom(ligne.baseVersBas));
  // Chord names rise over the notes that reach their row, each on its own.
  auto& noms = etatU.nomsAccords;
  noms.clear();
  if (ligne.id == kLigneTexteAccords && !showCodes) {
    noms.resize(kMaxTaquetsMesure);
    const int32_t ligneBas = int32_t((*staff)->yHaut) + (*staff)->decalageLigneBas;
    if (PlaceNomsAccordsMesure(dc, staff, bar, int32_t(base) - ligneBas, noms.data()) <= 0) noms.clear();
  }
  const auto baseColonne = [&](int16_t col) {
    return size_t(col) < noms.size() ? S16(int32_t(base) - noms[size_t(col)].rehausse) : base;
  };
  int16_t baseNom = baseColonne(0);
  AppliqueStyle(dc, staff, runs[0].style);
  const int16_t hauteurTiret = S16(dc.Zoom((int32_t(ligne.hauteurLigne) - ligne.baseVersBas) * 2 / 7));
  const int16_t marge = S16(dc.Zoom(kMGMargeTiret));
  const int16_t longueur = S16(dc.Zoom(kMGLongueurTiret));
  const int16_t h = int16_t(std::max<uint16_t>(ligne.hauteurLigne, 1));
  const int16_t rangee = S16(dc.DeZoom(int32_t(cell->top) + 1 - (*staff)->yHaut - ligne.decalageHaut) / h);
  const int16_t verse = paroles ? CvtLigneAffichageKaraokeEnPassage(staff, bar, rangee) : rangee;

  int16_t k = 0;
  int16_t dec = Decalage(staff, ligne, brut);
  Attente attente = Attente::Rien;
  int16_t finSyllabe = cell->left, finProlongation = cell->left;
  int16_t colonneTenue = 0;
  uint32_t typeTenu = kTaquetNote;

  // The right end of a column's head (the staff's head width where the
  // column has none measured).
  const auto finTete = [&](int16_t col) {
    const int32_t tete = colonnes[col].largeurTete > 0 ? colonnes[col].largeurTete : (*staff)->largeurTete;
    return S16(int32_t(cell->left) + colonnes[col].xEcran + tete);
  };
  // What the previous bar left pending.
  if (paroles && bar > 0 && verse >= 0)
    ReprendMesurePrecedente(dc, staff, ligne, bar, verse, cell, colonnes, brut, dec, base, marge, longueur,
                            hauteurTiret, &attente, &finSyllabe, &finProlongation);
  MoveTo(S16(int32_t(cell->left) + colonnes[0].xEcran), base);
  if (hook) {
    hook(staff, bar, 0);
    nc = CalculeTableauTaquetKaraokeMesure(colonnes, staff, ligne.modeTaquets, ligne.parametreTaquets, bar, 1, 0, 1);
    if (nc <= 0) return;
    AppliqueStyle(dc, staff, runs[run].style);
  }
  MoveTo(S16(int32_t(cell->left) + colonnes[0].xEcran + dec), baseNom);

  etatU.carHandle.clear();
  bool elision = false;
  int16_t debutElision = 0;
  // Draws what waits for the next character that shows.
  auto visible = [&]() {
    TraceEnAttente(dc, staff, utf8, paroles, base, marge, hauteurTiret, finSyllabe, finProlongation, typeTenu,
                   debutElision, &attente, &elision);
  };

  const int32_t derniereVisible = DerniereVisible(brut, n, showCodes != 0);
  for (int32_t p = 0; p < n;) {
    if (run + 1 < runs.size() && runs[run + 1].debut <= p) {
      DrawBuffCar(utf8);
      while (run + 1 < runs.size() && runs[run + 1].debut <= p) run++;
      AppliqueStyle(dc, staff, runs[run].style);
    }
    const char c = brut[p];
    if (c == '[' || (c == '$' && p + 1 < n && brut[p + 1] == '(')) {
      p = TraceCodeTexte(dc, staff, bar, cell, brut, p, n, showCodes, utf8, runs[run].style, base, visible);
      continue;
    }
    if (c == '\r' || c == '\n') {
      if (c == '\r' && showCodes) {
        // The end of a line of verse.
        visible();
        DrawBuffCar(utf8);
        TraceFinVers(dc);
      }
      p++;
      continue;
    }
    if (IsSeparateur(c) && (k + 1 < nc || p > derniereVisible)) {
      DrawBuffCar(utf8);
      Point pen;
      GetPen(&pen);
      // A note without a syllable after a held one is sung on it: the
      // extender runs on under it, from the held syllable's end. Inside a
      // word, the hyphens run on over such notes to the next syllable, in
      // one evenly spaced run.
      const bool vide = p == 0 || IsSeparateur(brut[p - 1]);
      const bool tenue =
          vide && ((c == ' ' && attente == Attente::Prolongation) ||
                   ((c == ' ' || c == '-') && (attente == Attente::Trait || attente == Attente::TraitFait)));
      if (!tenue) {
        finSyllabe = pen.h;
        colonneTenue = k;
        typeTenu = colonnes[k].type;
      }
      if (k + 1 < nc && p < derniereVisible) {
        dec = Decalage(staff, ligne, brut + p + 1);
        const int16_t x = S16(int32_t(cell->left) + colonnes[k + 1].xEcran + dec);
        // A syllable held on its own note alone (the next note has a
        // syllable) gets no extender: there is no note it is held over. One
        // held through a division of the bar keeps its line to the next.
        const bool seule = !IsSeparateur(brut[p + 1]) && colonnes[k].type != kTaquetDivision;
        if (!tenue) attente = c == '-' ? Attente::Trait : c == '_' && !seule ? Attente::Prolongation : Attente::Rien;
        // Under a held note it ends with the note's head, not at the next
        // syllable.
        finProlongation = tenue ? finTete(k) : S16(int32_t(x) - marge);
        k++;
        if (hook) {
          MoveTo(S16(int32_t(cell->left) + colonnes[k].xEcran), base);
          hook(staff, bar, k);
          AppliqueStyle(dc, staff, runs[run].style);
        }
        baseNom = baseColonne(k);
        MoveTo(x, baseNom);
      } else if (attente == Attente::Rien) {
        // The cell's last separator says how its last syllable goes on: held,
        // it is sung over the bar's notes left without a syllable, up to the
        // end of the last one's head.
        attente = c == '-' ? Attente::Trait : c == '_' ? Attente::Prolongation : Attente::Rien;
        const int16_t derniere = attente == Attente::Prolongation ? int16_t(nc - 1) : k;
        finProlongation = finTete(derniere);
      }
      p++;
      continue;
    }
    if (!paroles && ligne.id == kLigneTexteAccords && !showCodes && EstAlterationAccord(brut, p, n)) {
      visible();
      DrawBuffCar(utf8);
      TraceAlterationAccord(dc, staff, runs[run].style, c == 'b', baseNom);
      AppliqueStyle(dc, staff, runs[run].style);
      p++;
      continue;
    }
    char montre = c;
    switch (c) {
      case '=': montre = '-'; break;
      case '\\': montre = '/'; break;
      case '{': montre = '['; break;
      case '}': montre = ']'; break;
      case '^': montre = ' '; break;
      default: break;
    }
    if (c == '^') {
      DrawBuffCar(utf8);
      Point pen;
      GetPen(&pen);
      debutElision = pen.h;
      // Two chord names in one column are side by side, not elided.
      elision = paroles && (*staff)->hauteurElision != 0;
    } else if (c != ' ') {
      visible();
    }
    const int32_t lc = std::max<int32_t>(1, GetNextCarBufferKaraoke(brut + p, nullptr, int8_t(utf8)));
    if (montre != c) etatU.carHandle.push_back(montre);
    else etatU.carHandle.append(brut + p, size_t(std::min(lc, n - p)));
    p += lc;
  }
  DrawBuffCar(utf8);

  // The marks the next bar carries on.
  TraceSuiteMesure(dc, staff, ligne, bar, verse, cell, colonnes, nc, paroles, attente, finSyllabe, finProlongation,
                   colonneTenue, typeTenu, base, marge, longueur, hauteurTiret);
  etatU.carHandle.clear();
  PenNormal();
}

// ------------------------------------------------------------ background, labels, bar lines

void TraceArmatureLigneTexte(const ContexteDessin& dc, Portee** staff, int16_t x, int16_t y, int16_t line) {
  if (!staff || (line != kLigneTexteParoles && line != kLigneTexteAccords)) return;
  LigneTexte& l = (*staff)->lignesTexte[line - 1];
  Rect r{S16(int32_t(y) + l.decalageHaut), S16(int32_t(x) + 5), 0, 0};
  r.bottom = S16(int32_t(r.top) + dc.Zoom(l.hauteurLigne));
  int32_t largeur = dc.Zoom(32);
  const int32_t n = int32_t(strnlen(l.libelle, sizeof l.libelle));
  if (n > 0) {
    uint16_t w = 0, hauteur = 0;
    TextBoxStyleSize(l.libelle, n, &l.styleLibelle, &w, &hauteur, 1);
    largeur = std::max<int32_t>(largeur, w);
    r.right = S16(int32_t(r.left) + largeur);
    const std::string libelle(l.libelle, size_t(n));
    TextBoxStyleZoom(libelle.c_str(), n, &r, 0, &(*staff)->lignesTexte[line - 1].styleLibelle, 0, 0, 1);
  }
  r.right = S16(int32_t(r.left) + largeur);
  (*staff)->lignesTexte[line - 1].rectLibelle = r;
}
void TraceArmatureLigneTexte(Portee** staff, int16_t x, int16_t y, int16_t line) {
  TraceArmatureLigneTexte(ContexteDessinRequete(), staff, x, y, line);
}

namespace {

// Guide lines and bar lines take colour 33 with the guides byte, else the
// light grey of guide marks; false when neither is drawn.
bool CouleurGuides(Partition** score, const LigneTexte& l) {
  if (l.guides) {
    SetForeColor(kCouleurGuides);
  } else if (IsTraceReperes(score)) {
    SetRGBForeColor(kGrisReperes, kGrisReperes, kGrisReperes);
  } else {
    return false;
  }
  Pattern gris;
  PenPat(GetQDGlobalsGray(&gris));
  return true;
}

bool Montree(Portee** staff, int16_t line) {
  return line == kLigneTexteParoles ? (*staff)->ligneParolesAffichee != 0 : (*staff)->ligneAccordsAffichee != 0;
}

}  // namespace

void TraceFondLigneTextes(const ContexteDessin& dc, Portee** staff, const Rect* rect) {
  if (!staff || !rect || !(*staff)->partition) return;
  Partition** score = (*staff)->partition;
  for (int16_t line = kLigneTexteParoles; line <= int16_t(kLigneTexteAccords); line++) {
    if (!Montree(staff, line)) continue;
    const LigneTexte l = (*staff)->lignesTexte[line - 1];
    if (!CouleurGuides(score, l)) continue;
    const int32_t pas = std::max<int32_t>(dc.Zoom(l.hauteurLigne), 1);
    int32_t y = int32_t(rect->top) + l.decalageHaut + dc.Zoom(2);
    for (int32_t k = 0; k <= l.nbLignes && y <= rect->bottom; k++, y += pas) {
      MoveTo(rect->left, S16(y));
      LineTo(rect->right, S16(y));
    }
    PenNormal();
    SetForeColor(1);
  }
  for (int16_t line = kLigneTexteParoles; line <= int16_t(kLigneTexteAccords); line++)
    if (Montree(staff, line)) TraceArmatureLigneTexte(dc, staff, rect->left, rect->top, line);
  SetForeColor(1);
}
void TraceFondLigneTextes(Portee** staff, const Rect* rect) {
  TraceFondLigneTextes(ContexteDessinRequete(), staff, rect);
}

void TraceBarreMesureLigneTextes(const ContexteDessin& dc, Portee** staff, int16_t x) {
  if (!staff || !(*staff)->partition) return;
  Partition** score = (*staff)->partition;
  for (int16_t line = kLigneTexteParoles; line <= int16_t(kLigneTexteAccords); line++) {
    if (!Montree(staff, line)) continue;
    const LigneTexte l = (*staff)->lignesTexte[line - 1];
    if (!CouleurGuides(score, l)) continue;
    const int32_t haut = int32_t((*staff)->yHaut) + l.decalageHaut + dc.Zoom(2);
    int32_t longueur = dc.Zoom(l.hauteurLigne) * std::max<int16_t>(l.nbLignes, 0);
    if (line == kLigneTexteParoles)
      longueur = std::min<int32_t>(longueur, int32_t((*staff)->yBas) - (*staff)->yHaut - l.decalageHaut);
    MoveTo(x, S16(haut));
    LineTo(x, S16(haut + longueur));
    PenNormal();
    SetForeColor(1);
  }
}
void TraceBarreMesureLigneTextes(Portee** staff, int16_t x) {
  TraceBarreMesureLigneTextes(ContexteDessinRequete(), staff, x);
}
