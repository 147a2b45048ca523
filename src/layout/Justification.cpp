#include "layout/Justification.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "layout/ServicesMiseEnPage.h"
#include "layout/Zorodava.h"
#include "model/CvtTemps.h"
#include "model/Document.h"
#include "model/DonneesLigneTexte.h"
#include "model/DonneesMiseEnPage.h"
#include "model/ModeAffichage.h"
#include "model/ObjetsLibres.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/PreservePositions.h"
#include "model/QRVPOBJ.h"
#include "model/QrvDynamics.h"
#include "model/QrvText.h"
#include "model/Signe.h"
#include "model/TabEltMesure.h"
#include "notation/ServicesNotation.h"
#include "platform/EtatFil.h"
#include "platform/Memory.h"
#include "stafftypes/PorteeKaraoke.h"
#include "system/BudgetRequete.h"
#include "system/ContexteDessin.h"
#include "system/DonneesModeGraphique.h"
#include "system/PortLayer.h"
#include "system/ServicesInertes.h"
#include "system/Strings.h"
#include "text/ExtendedTE.h"
#include "text/Fontes.h"
#include "text/TextBox.h"
#include "text/TextData.h"
#include "text/UTFText.h"

void CalculeEchelleMesureJustifie(Partition** score, int16_t first, int16_t end, int32_t width) {
  if (!score) return;
  Handle table = (*score)->tabEltMesure[3];
  const int32_t n = GetNbLignesTabElt(table);
  if (first < 0) first = 0;
  if (end > n) end = int16_t(n);
  if (first >= end) return;
  TabEltMesure* rows = GetLignesTabElt(table);
  int64_t fixe = 0, etirable = 0;
  for (int32_t b = first; b < end; b++) {
    fixe += rows[b].largeurEntete;
    etirable += int64_t(rows[b].largeurMusique) + rows[b].largeurMargeDroite;
  }
  float ratio = etirable == 0 ? 1.0f : float(int64_t(width) - fixe) / float(etirable);
  if (!(ratio > 0.0f)) ratio = 0.1f;
  Handle ruban = (*score)->tabEltMesure[0];
  const int32_t nRuban = GetNbMesuresTabEltRuban(score);
  for (int32_t b = first; b < end; b++) {
    const uint16_t stockee = (ruban && b < nRuban) ? GetLignesTabElt(ruban)[b].echelle : rows[b].echelle;
    // A squeezed bar keeps a width: a scale of 0 would give it none.
    const float v = std::floor(float(stockee) * ratio);
    rows[b].echelle = v >= 65535.0f ? uint16_t(65535) : (v < 1.0f ? uint16_t(1) : uint16_t(v));
    rows[b].etirement = CalculeEchelleEcranMesure(score, &rows[b]);
  }
}

namespace {

// Pages of the current layout, laid out again at the setup's scale.
int16_t ComptePages(Document* document, MiseEnPage* setup, float scale) {
  Partition** score = document->partitionCourante;
  DisposeMiseEnPagePartition(score);
  // The ribbon's spacing does not depend on the setup's scale: only the
  // pagination is owed.
  SetTabEltMesureModifie(score, kTabEltMarges);
  setup->echelle = scale;
  return CombienDePages(score);
}

}  // namespace

int16_t FindBestEchelle(Document* document, int16_t adjustHeights, MiseEnPage* setup, int16_t target,
                        int16_t clearPageBreaks) {
  if (!document || !document->partitionCourante || !setup) return kAucunNombrePages;
  Partition** score = document->partitionCourante;
  if (clearPageBreaks) {
    Handle ruban = (*score)->tabEltMesure[0];
    const int32_t n = GetNbMesuresTabEltRuban(score);
    int32_t debut = setup->premiereMesure - 1, fin = setup->derniereMesure;
    if (debut < 0) debut = 0;
    if (fin > n) fin = n;
    for (int32_t b = debut; b < fin; b++) GetLignesTabElt(ruban)[b].sautPage = 0;
  }
  if (adjustHeights) {
    // SEAM(layout): staff heights are fitted to their content once the
    // piano-roll extents of notes and dynamics can be asked; until then the
    // staves keep their heights.
    SetTabEltMesureModifie(score, kTabEltEspacement | kTabEltMarges);
    UpdateTabEltMesure(score, kTabEltEspacement | kTabEltMarges);
  }
  float lo = 0.3f, hi = 1.0f;
  int16_t plusProche = kAucunNombrePages;
  float echelleProche = -1.0f, echelleExacte = -1.0f;
  do {
    const float milieu = (lo + hi) / 2.0f;
    const int16_t n = ComptePages(document, setup, milieu);
    if (std::abs(n - target) < std::abs(plusProche - target)) {
      echelleProche = milieu;
      plusProche = n;
    }
    if (n < target) {
      lo = milieu;
    } else if (n == target) {
      if (milieu > echelleExacte) {
        echelleExacte = milieu;
        lo = milieu;
      } else {
        hi -= 0.0001f;
      }
    } else {
      hi = milieu;
    }
  } while (std::fabs(hi - lo) > 0.0002f && !BreakUtilisateurQuarvel());
  const float garde =
      echelleExacte >= 0.0f ? echelleExacte : (echelleProche >= 0.0f ? echelleProche : (lo + hi) / 2.0f);
  // The layout is owed at the scale kept, not at the last one tried.
  setup->echelle = garde;
  SetTabEltMesureModifie(score, kTabEltMarges);
  return plusProche;
}

int16_t RecalculeEchellePourNombreDePage(Document* document, int16_t adjustHeights, MiseEnPage* setup, int16_t target) {
  Partition** score = document ? document->partitionCourante : nullptr;
  if (!score) return kAucunNombrePages;
  // Objects anchored to a page would add pages of their own while the music
  // is fitted: they lose their page for the search and get it back after.
  const int16_t nbObjets = NbObjetsLibres(score);
  std::vector<int16_t> pages(size_t(std::max<int16_t>(nbObjets, 0)));
  for (int16_t i = 0; i < nbObjets; i++) {
    ObjetLibre& o = reinterpret_cast<ObjetLibre*>(*(*score)->objetsLibres)[i];
    pages[size_t(i)] = o.page;
    o.page = 0;
  }
  int16_t n = FindBestEchelle(document, adjustHeights, setup, target, 0);
  if (n != target && n < kAucunNombrePages) {
    n = FindBestEchelle(document, adjustHeights, setup, target, 1);
    if (n != target && n < kAucunNombrePages) n = FindBestEchelle(document, adjustHeights, setup, n, 1);
  }
  for (int16_t i = 0; i < nbObjets && i < NbObjetsLibres(score); i++)
    reinterpret_cast<ObjetLibre*>(*(*score)->objetsLibres)[i].page = pages[size_t(i)];
  return n;
}

namespace {

// A text standing at a spacing column: its bar, where the column stands in
// the bar's useful width (0 to 1), and how far its ink reaches left and right
// of the column (72-dpi points, at the size it is drawn), the air it wants
// after it included on the right.
struct TexteColonne {
  int32_t mesure;
  double fraction;
  int32_t gauche;
  int32_t droite;
  // Its height in the band's own units: texts that do not share a height
  // do not meet (a row of lyrics is one height).
  int32_t haut = 0;
  int32_t bas = 1;
};

// Where a time of a bar stands in the bar's useful width, as the notes are
// drawn: through the spacing columns, else in proportion to the time.
double FractionTemps(Partition** score, int32_t bar, int32_t dt) {
  const int32_t duree = CvtMesureEnDureeMesure(score, bar);
  if (duree <= 0) return 0.0;
  if (IsModeZorodava(score, nullptr)) {
    constexpr float kPrecision = 1.0e6f;
    return std::clamp(double(ZorodavaCalculePosGraphiqueIntermediaire(score, true, bar, dt, kPrecision)) / kPrecision,
                      0.0, 1.0);
  }
  return std::clamp(double(dt) / double(duree), 0.0, 1.0);
}

// The separator that ends each syllable of a cell text (' ', '-', '_', or 0
// for the last), walked as the drawing walks it: markers "[" .. "]", rhythm
// patterns "$(" .. ")" and line breaks take no column.
std::vector<char> SeparateursCellule(const char* brut) {
  std::vector<char> seps(1, 0);
  const size_t n = std::strlen(brut);
  for (size_t p = 0; p < n; p++) {
    const char c = brut[p];
    if (c == '[' || (c == '$' && p + 1 < n && brut[p + 1] == '(')) {
      const char fin = c == '[' ? ']' : ')';
      while (p < n && brut[p] != fin) p++;
      continue;
    }
    if (c == ' ' || c == '-' || c == '_') {
      seps.back() = c;
      seps.push_back(0);
    }
  }
  return seps;
}

namespace {

// What this unit keeps from one call to the next, on each thread.
struct EtatUnite {
  TaquetKaraoke mesures[kMaxTaquetsMesure];
  TaquetKaraoke colonnes[kMaxTaquetsMesure];
};

EtatUnite& etatUnite() { return BlocFil<EtatUnite>(); }

}  // namespace

// The syllables of one lyric or chord-name cell as texts at their columns.
void TextesCellule(Partition** score, Portee** staff, const Texte& t, std::vector<TexteColonne>* out) {
  auto& etatU = etatUnite();
  const LigneTexte* ligne = GetLigneTextePortee(staff, t.ligne);
  if (!ligne || !t.texte || !*t.texte) return;
  const int32_t bar = CvtTempsEnMesure(score, t.debut);
  if (bar < 0) return;
  auto& colonnes = etatU.colonnes;
  const int16_t nb =
      std::min<int16_t>(CalculeTableauTaquetKaraokeMesure(colonnes, staff, ligne->modeTaquets, ligne->parametreTaquets,
                                                          int16_t(bar), 0, 1, 1),
                        int16_t(kMaxTaquetsMesure));
  if (nb <= 0) return;
  std::string copie(*t.texte);
  const char* brut = GetTexteBrutTexteStyle(copie.c_str());
  const std::vector<char> seps = SeparateursCellule(brut);
  ExtendedStylHandle runs = IsStyledString(copie.c_str()) ? CvtTextDataToStyleHandle(copie.data()) : nullptr;
  SetStyleCalculeTaillesTexteKaraoke(staff, &t.style);
  const int32_t espace = std::max<int32_t>(UTFTextWidth(nullptr, " ", 0, 1), 2);
  auto& mesures = etatU.mesures;
  CalculeTaillesTexteKaraoke(staff, mesures, 0, nb, GetTexteBrutTexteStyle(copie.c_str()), runs);
  if (runs) ExtendedDisposeStylHandle(runs);
  // A hyphen between two syllables is drawn only with room for it and its
  // margins; a readable one wants a little more.
  const int32_t tiret = std::max<int32_t>(kMGPlaceMinTiret, kMGLongueurTiret + 4 * kMGMargeTiret);
  const int32_t tete = (*staff)->largeurTete;
  for (int16_t k = 0; k < nb; k++) {
    const int32_t w = mesures[k].largeurSyllabe;
    if (w <= 0) continue;
    int32_t gauche = 0;
    if (ligne->alignement == 255) gauche = w;
    else if (ligne->alignement == 1) gauche = (w - tete) / 2;
    const char sep = size_t(k) < seps.size() ? seps[size_t(k)] : 0;
    const int32_t air = sep == '-' ? tiret : espace;
    out->push_back(TexteColonne{bar, FractionTemps(score, bar, colonnes[k].temps), gauche, w - gauche + air, 0, 1});
  }
}

// The band of a staff's note onsets, and the spaces between its outer lines.
constexpr int64_t kBandeAttaques = int64_t(5) << 32;
constexpr float kEntreLignesPortee = 4.0f;

// A text or mark standing at a time of the bar: `decalage` moves its left
// edge from the column, `largeur` is its ink.
TexteColonne TexteAuTemps(Partition** score, int32_t t, int32_t decalage, int32_t largeur, int32_t air) {
  const int32_t bar = std::max<int32_t>(CvtTempsEnMesure(score, t), 0);
  const int32_t dt = Sature32(int64_t(t) - CvtMesureEnTemps(score, bar));
  return TexteColonne{bar, FractionTemps(score, bar, dt), -decalage, decalage + largeur + air, 0, 1};
}

// Dynamics and tempo marks (hairpins stretch, they are left out), by the
// side of the staff they stand on.
void DynamiquesPortee(Partition** score, Portee** staff, int16_t s,
                      std::map<std::pair<int16_t, int64_t>, std::vector<TexteColonne>>* bandes) {
  int32_t n = 0;
  GetDynamiquesPortee(staff, &n);
  for (int32_t i = 0; i < n; i++) {
    const Dynamique d = GetDynamiquesPortee(staff, &n)[i];
    if (d.cache || !d.visible || d.type == kDynCrescendo || d.type == kDynDecrescendo) continue;
    Rect r{};
    GetRectStdDynamique(staff, &d, &r);
    // The measured box keeps a margin of 3/5 of its height beside the glyphs.
    const int32_t largeur = int32_t(r.right) - r.left - (int32_t(r.bottom) - r.top) * 3 / 5;
    if (largeur <= 0) continue;
    TexteColonne m =
        TexteAuTemps(score, d.debut, d.decalageGauche, largeur, std::max<int32_t>((*staff)->largeurTete / 2, 2));
    m.haut = std::min(d.haut, d.bas);
    m.bas = std::max(d.bas, m.haut + 1);
    (*bandes)[{s, int64_t(3) << 32}].push_back(m);
  }
}

// Free words of the staff (directions), by side, measured as they are drawn.
void MotsPortee(Partition** score, Portee** staff, int16_t s, TaillesTextes* tailles,
                std::map<std::pair<int16_t, int64_t>, std::vector<TexteColonne>>* bandes) {
  int32_t n = 0;
  GetTextesPortee(staff, &n);
  for (int32_t i = 0; i < n; i++) {
    const Texte t = GetTextesPortee(staff, &n)[i];
    if (t.ligne != kLigneTexteLibre || t.cache || !t.texte || !*t.texte || t.angle % 360 != 0) continue;
    const std::string texte(*t.texte);
    uint16_t w = 0, h = 0;
    tailles->Taille(texte.c_str(), int32_t(texte.size()), &t.style, &w, &h, 1);
    if (w == 0) continue;
    SetTextFontSize(t.style.font, t.style.size > 0 ? float(t.style.size) : 12.0f);
    TextFace(int16_t(t.style.face & 127));
    const int32_t espace = std::max<int32_t>(UTFTextWidth(nullptr, " ", 0, 1), 2);
    TextFace(0);
    TexteColonne m = TexteAuTemps(score, t.debut, t.extensionGauche, w, espace);
    m.haut = std::min(t.haut, t.bas);
    m.bas = std::max(t.bas, m.haut + 1);
    // Words reaching between the staff's lines stand among the heads: they
    // widen the room of the note at their time (see the onsets' band).
    const float unite = (*staff)->uniteObjet > 0.0f ? (*staff)->uniteObjet : 1.0f;
    if (float(m.bas) / unite > -kEntreLignesPortee && float(m.haut) / unite < 0.0f) {
      m.haut = 0;  // the onsets' height
      m.bas = 1;
      (*bandes)[{s, kBandeAttaques}].push_back(m);
      continue;
    }
    // A syllable sung on a rest stands on its verse's row: it keeps clear of
    // the syllables of that row's notes as they keep clear of each other.
    if (t.versSurSilence > 0) {
      int32_t nc = 0;
      const Texte* c = GetTextesPortee(staff, &nc);
      int32_t k = 0;
      while (k < nc && (c[k].ligne != kLigneTexteParoles || c[k].cache || c[k].passage != t.versSurSilence - 1)) k++;
      if (k < nc) {
        m.haut = 0;  // the row's height, as its syllables are counted
        m.bas = 1;
        (*bandes)[{s, (int64_t(kLigneTexteParoles) << 32) + c[k].haut}].push_back(m);
        continue;
      }
    }
    (*bandes)[{s, int64_t(4) << 32}].push_back(m);
  }
}

// The onsets of a staff's notes: each wants room for its head and a little
// air before the next, and room for its accidental before it.
void AttaquesPortee(Partition** score, Portee** staff, int16_t s,
                    std::map<std::pair<int16_t, int64_t>, std::vector<TexteColonne>>* bandes) {
  int32_t n = 0;
  const Signe* notes = GetSignesPortee(staff, &n);
  if (!notes || n <= 0) return;
  const int32_t tete = std::max<int32_t>((*staff)->largeurTete, 4);
  std::vector<TexteColonne>& bande = (*bandes)[{s, kBandeAttaques}];
  bande.reserve(bande.size() + size_t(n));  // at most one a note: made once
  int64_t t = 0;
  int64_t precedent = -1;
  int64_t place = -1;  // the onset of the band's last entry
  for (int32_t i = 0; i < n; i++) {
    notes = GetSignesPortee(staff, &n);
    if (!notes || i >= n) break;
    const Signe note = notes[i];
    const bool accord = (note.flags & kSigneAccordSuite) != 0;
    const int64_t debut = accord ? precedent : t;
    if (!accord) {
      precedent = t;
      t += std::max(note.duree, 0);
    }
    if (note.kind == kSigneSilenceFantome || debut < 0 || debut > INT32_MAX) continue;
    // A note the file does not print (size 0) keeps its time but wants no room.
    if (note.kind >= 0 && note.taille == 0) continue;
    // A hidden accidental (a rhythm slash's) wants no room.
    const bool signe = note.alteration != kAlterationAucune && !(note.alteration & kAlterationMasquee);
    const int32_t alteration = signe ? tete : 0;
    if (!bande.empty() && accord && place == debut) {
      bande.back().gauche = std::max(bande.back().gauche, alteration);
      continue;
    }
    bande.push_back(TexteAuTemps(score, int32_t(debut), -0, tete, tete / 2));
    bande.back().gauche = alteration;
    place = debut;
  }
}

// `aJour`: the caller has just laid the score out and changed nothing the
// layout reads since; only what is owed is done again.
void ElargitSelonTextes(Partition** score, bool aJour) {
  if (!score || (*score)->nbPortees <= 0) return;
  const int16_t dpi = GetDpiDest();
  SetDpiDest(72);
  // The texts are measured at 72 dpi, the ribbon's.
  const ContexteDessin dc = ContexteDessinRequete();
  if (!aJour) SetTabEltMesureModifie(score, kTabEltEspacement | kTabEltMarges);
  {
    // The texts are measured on the ribbon: the pages are left owed.
    TabEltDiffere differee(score, kTabEltMarges);
    UpdateTabEltMesure(score, kTabEltEspacement | kTabEltMarges);
  }
  CGrafPtr ancien = SetPortTemporaire();
  // One band per staff and text row: texts of different rows do not meet.
  std::map<std::pair<int16_t, int64_t>, std::vector<TexteColonne>> bandes;
  {
    // Every onset of every staff is placed, and nothing moves meanwhile.
    OnsetsMesuresRetenus onsets;
    TaillesTextes tailles;
    for (int16_t s = 0; s < (*score)->nbPortees && !DelaiRequeteDepasse(); s++) {
      Portee** staff = (*score)->portees[s];
      if (!staff || !IsPorteeVisible(score, s)) continue;
      int32_t n = 0;
      GetTextesPortee(staff, &n);
      for (int32_t i = 0; i < n; i++) {
        const Texte t = GetTextesPortee(staff, &n)[i];
        if (t.cache || (t.ligne != kLigneTexteParoles && t.ligne != kLigneTexteAccords)) continue;
        if (t.ligne == kLigneTexteAccords && !(*staff)->ligneAccordsAffichee) continue;
        TextesCellule(score, staff, t, &bandes[{s, (int64_t(t.ligne) << 32) + t.haut}]);
      }
      DynamiquesPortee(score, staff, s, &bandes);
      MotsPortee(score, staff, s, &tailles, &bandes);
      if (IsTypePorteeContientNote(staff)) AttaquesPortee(score, staff, s, &bandes);
    }
  }
  SetPort(ancien);
  Handle ruban = (*score)->tabEltMesure[0];
  const int32_t nbMesures = std::min<int32_t>(GetNbMesuresTabEltRuban(score), GetNbLignesTabElt(ruban));
  if (nbMesures <= 0) {
    SetDpiDest(dpi);
    return;
  }
  const int32_t derniere = std::min<int32_t>(CvtTempsEnMesure(score, CalculeDureePartition(score) - 1), nbMesures - 1);
  // Texts looked back over for the nearest one at the same height.
  constexpr size_t kTextesAvant = 8;
  // Heights that share less than this (or than the lower one) do not meet
  // (units of the band).
  constexpr int32_t kChevauchementMin = 2;
  // A bar whose share of a distance is smaller does not grow for it.
  constexpr double kPartMin = 0.05;
  // The most a bar grows: past it, texts placed far from their notes would
  // spread the music over pages.
  constexpr double kFacteurMax = 8.0;
  std::vector<double> utile(static_cast<size_t>(nbMesures)), besoin(static_cast<size_t>(nbMesures));
  // The room a bar's first note wants before it, past the bar's left margin.
  std::vector<int32_t> avantPremiere(static_cast<size_t>(nbMesures), 0);
  for (int32_t b = 0; b < nbMesures; b++)
    utile[size_t(b)] = besoin[size_t(b)] = std::max<int32_t>(GetLignesTabElt(ruban)[b].largeurMusique, 1);
  const auto avant = [](const TexteColonne& a, const TexteColonne& b) {
    return a.mesure != b.mesure ? a.mesure < b.mesure : a.fraction < b.fraction;
  };
  for (auto& [cle, textes] : bandes) {
    // A band is collected in the order of its staff's notes and texts: mostly
    // in time order already, which one walk confirms.
    if (!std::is_sorted(textes.begin(), textes.end(), avant)) std::stable_sort(textes.begin(), textes.end(), avant);
    // Among the onsets, words at a note's time are part of its room: one
    // entry keeps the note clear of its neighbours on either side of them.
    if (cle.second == kBandeAttaques) {
      size_t n = 0;
      for (size_t k = 0; k < textes.size(); k++) {
        if (n > 0 && textes[n - 1].mesure == textes[k].mesure && textes[n - 1].fraction == textes[k].fraction) {
          textes[n - 1].gauche = std::max(textes[n - 1].gauche, textes[k].gauche);
          textes[n - 1].droite = std::max(textes[n - 1].droite, textes[k].droite);
        } else {
          textes[n++] = textes[k];
        }
      }
      textes.erase(textes.begin() + std::ptrdiff_t(n), textes.end());
      // Words before a bar's first note stand between it and the clef or
      // bar line: no bar before it on the system can make room for them.
      for (size_t k = 0; k < textes.size(); k++) {
        const TexteColonne& a = textes[k];
        if ((k == 0 || textes[k - 1].mesure != a.mesure) && a.mesure >= 0 && a.mesure < nbMesures)
          avantPremiere[size_t(a.mesure)] = std::max(avantPremiere[size_t(a.mesure)], a.gauche);
      }
    }
    for (size_t k = 1; k < textes.size(); k++) {
      const TexteColonne& b = textes[k];
      // The nearest text before it at its height (a few back: texts at other
      // heights stand between).
      const TexteColonne* pa = nullptr;
      for (size_t j = k; j-- > 0 && k - j <= kTextesAvant;) {
        if (textes[j].mesure + 1 < b.mesure) break;
        const TexteColonne& c = textes[j];
        const int32_t commun = std::min(c.bas, b.bas) - std::max(c.haut, b.haut);
        if (commun > 0 && commun >= std::min({kChevauchementMin, c.bas - c.haut, b.bas - b.haut})) {
          pa = &textes[j];
          break;
        }
      }
      if (!pa || pa->mesure >= nbMesures || b.mesure >= nbMesures) continue;
      const TexteColonne& a = *pa;
      const double place = double(a.droite) + double(b.gauche);
      double& u = besoin[size_t(a.mesure)];
      if (b.mesure == a.mesure) {
        if (b.fraction > a.fraction) u = std::max(u, place / (b.fraction - a.fraction));
      } else if (b.mesure == a.mesure + 1) {
        // Across a bar line: the room between the bars counts, and each bar
        // grows by the same factor where its share of the distance lies.
        const TabEltMesure& suivante = GetLignesTabElt(ruban)[b.mesure];
        const double entre = double(GetLignesTabElt(ruban)[a.mesure].largeurMargeDroite) + suivante.largeurEntete;
        const double partA = (1.0 - a.fraction) * utile[size_t(a.mesure)];
        const double partB = b.fraction * utile[size_t(b.mesure)];
        if (partA + partB < 1.0 || place - entre <= partA + partB) continue;
        const double facteur = (place - entre) / (partA + partB);
        if (a.fraction < 1.0 - kPartMin) u = std::max(u, facteur * utile[size_t(a.mesure)]);
        if (b.fraction > kPartMin)
          besoin[size_t(b.mesure)] = std::max(besoin[size_t(b.mesure)], facteur * utile[size_t(b.mesure)]);
      }
    }
    // Texts reaching left keep inside the music: the first bars grow until
    // they clear the start (a text right-aligned at the end of a short first
    // bar would run off the page).
    for (const TexteColonne& a : textes) {
      if (a.mesure > 1 || a.mesure >= nbMesures) break;
      if (a.gauche <= 0) continue;
      const TabEltMesure& premiere = GetLignesTabElt(ruban)[0];
      double fixe = premiere.largeurEntete;
      double etirable = a.fraction * utile[0];
      if (a.mesure == 1) {
        fixe += double(premiere.largeurMargeDroite) + GetLignesTabElt(ruban)[1].largeurEntete;
        etirable = utile[0] + a.fraction * utile[1];
      }
      if (etirable >= 1.0 && fixe + etirable < double(a.gauche)) {
        const double facteur = (double(a.gauche) - fixe) / etirable;
        besoin[0] = std::max(besoin[0], facteur * utile[0]);
        if (a.mesure == 1 && a.fraction > kPartMin) besoin[1] = std::max(besoin[1], facteur * utile[1]);
      }
    }
    // The last bar holds what stands in it up to the closing bar line.
    for (const TexteColonne& a : textes) {
      if (a.mesure != derniere || a.fraction > 1.0 - kPartMin) continue;
      const double marge = GetLignesTabElt(ruban)[a.mesure].largeurMargeDroite;
      double& u = besoin[size_t(a.mesure)];
      u = std::max(u, (double(a.droite) - marge) / (1.0 - a.fraction));
    }
  }
  bool change = false;
  for (int32_t b = 0; b < nbMesures; b++) {
    // With a little air between the clef and the words.
    constexpr int32_t kAirAvantMots = 4;
    const int32_t voulue = avantPremiere[size_t(b)] + dc.Zoom(kAirAvantMots);
    if (avantPremiere[size_t(b)] > 0 && voulue > dc.Zoom(CvtMesureEnMargeGaucheMesure(score, int16_t(b)))) {
      const int32_t entete = CalculeMargeDebutMesureEcran(score, b) - CalculeMargeEcranApresCle(score, b);
      FixeMargeGaucheMesure(score, int16_t(b), voulue + entete);
      change = true;
    }
    if (besoin[size_t(b)] <= utile[size_t(b)] + 0.5) continue;
    const TabEltMesure& row = GetLignesTabElt(ruban)[b];
    // The useful width is the stored width less the right margin's share:
    // that share stays, the rest grows.
    const double facteur = std::min(besoin[size_t(b)] / utile[size_t(b)], kFacteurMax);
    const double echelle = double(row.echelle) + (facteur - 1.0) * double(row.etirement) + 1.0;
    SetEchelleMesureOrig(score, int16_t(b), uint16_t(std::clamp(echelle, 0.0, 65535.0)));
    change = true;
  }
  if (change) {
    // Only the bars' widths changed: the columns stand. The pages stay owed
    // to whoever reads them next: a loader goes on to switch the score to
    // its print resolution, which lays them out again anyway.
    TabEltDiffere tenues(score, kTabEltColonnesTenues | kTabEltMarges);
    SetTabEltMesureModifie(score, kTabEltEspacement | kTabEltMarges);
    UpdateTabEltMesure(score, kTabEltEspacement | kTabEltMarges);
  }
  SetDpiDest(dpi);
}

}  // namespace

void ElargitMesuresSelonTextes(Partition** score) { ElargitSelonTextes(score, false); }

namespace {

// Bars on spacing columns: the column of a bar's shortest note keeps room for
// a head and a little air, so a bar of very short notes (or one very short
// note among long ones) grows as a whole, as much as its columns need and no
// more. `largeurs` are thousandths of the bars' proportional widths.
void PlancherColonnes(Partition** score, const std::vector<int32_t>& plusCourtes, int32_t* largeurs, int32_t n,
                      int16_t maxWidth) {
  // Staff spaces the narrowest column is given.
  constexpr double kEspacesMin = 2.2;
  const ZorodavaSetup z = (*score)->zorodava;
  int32_t unite = 0;
  for (int16_t s = 0; s < (*score)->nbPortees; s++) {
    Portee** staff = (*score)->portees[s];
    if (staff && IsModeZorodava(score, staff)) unite = std::max<int32_t>(unite, (*staff)->aspect.tailleUnite);
  }
  if (unite < 1) unite = 72;
  const TabEltMesure* rows = GetLignesTabElt((*score)->tabEltMesure[0]);
  for (int32_t b = 0; b < n && b < int32_t(plusCourtes.size()); b++) {
    const int32_t d = plusCourtes[size_t(b)];
    const double naturelle = double(rows[b].echelleZorodava);
    const int32_t p = CvtDureeEnPixelEcran(score, GetDureeMesureElt(&rows[b]));
    if (d == INT32_MAX || naturelle < 1.0 || p <= 0) continue;
    int64_t brut = int64_t(CvtDureeNoteEnSpaceUnit(&z, d)) + z.gap;
    if (d < kDureeRonde / 4) brut += z.shortExtra;
    const double colonne = double(brut) * unite / 72.0;
    if (colonne < 1.0) continue;
    // A scale e gives the column colonne x e x p / (1000 x naturelle) pixels;
    // a staff space is a twelfth of the staff size.
    const double besoin = kEspacesMin * (unite / 12.0) * 1000.0 * naturelle / (colonne * p);
    largeurs[b] = std::max(largeurs[b], int32_t(std::min(besoin, double(maxWidth))));
  }
}

}  // namespace

void FormattageAutomatiqueTailleMesure(Partition** score, int16_t baseWidth, int16_t maxWidth) {
  if (!score) return;
  const int16_t dpi = GetDpiDest();
  SetDpiDest(72);
  // The widths are read from the ribbon until they are set and the texts
  // have widened the bars: the pages are laid out once, after that.
  std::optional<TabEltDiffere> differee(std::in_place, score, kTabEltMarges);
  SetTabEltMesureModifie(score, kTabEltTemps);
  UpdateTabEltMesure(score, kTabEltTemps);
  // Bars placed on spacing columns get the width their columns need: a bar of
  // one long note or a whole-bar rest takes little room, a bar of many notes
  // or accidentals more. The columns' natural width is turned into thousandths
  // of the bar's proportional width as the engine scales bars itself, a little
  // tighter (kSerrageColonnes percent): a bar of four plain quarters stays
  // under the base width.
  const bool colonnes = IsModeZorodava(score, nullptr);
  // The columns are made again whatever is owed; the spacing a notes pass
  // left owed is made good here, once, before anything reads it.
  if (colonnes) SetTabEltMesureModifie(score, kTabEltEspacement);
  UpdateTabEltMesure(score, kTabEltEspacement);
  // Objects anchored to the bars' pixels are held against the bars as they
  // now stand, at the caller's resolution.
  SetDpiDest(dpi);
  PreservePositionsPartition(score);
  SetDpiDest(72);
  const int32_t n = GetNbMesuresTabEltRuban(score);
  std::vector<int32_t> plusCourtes(size_t(std::max<int32_t>(n, 0)), INT32_MAX);
  int32_t* largeurs = n > 0 ? static_cast<int32_t*>(std::malloc(size_t(n) * sizeof(int32_t))) : nullptr;
  if (largeurs) {
    for (int32_t b = 0; b < n; b++) {
      largeurs[b] = baseWidth;
      if (!colonnes) continue;
      const TabEltMesure& row = GetLignesTabElt((*score)->tabEltMesure[0])[b];
      const int64_t duree = GetDureeMesureElt(&row);
      if (row.echelleZorodava < 1 || duree <= 0) continue;
      const int64_t contenu = int64_t(row.echelleZorodava) * kDureeRonde * kSerrageColonnes / (100 * duree);
      largeurs[b] = int32_t(std::clamp<int64_t>(contenu, 1, maxWidth));
    }
    for (int16_t s = 0; s < (*score)->nbPortees; s++) {
      Portee** staff = (*score)->portees[s];
      if (!staff || !(*staff)->notes) continue;
      const uint32_t type = (*staff)->type;
      if (type == kTypePorteeBatterie || type == kTypePorteeParole || type == kTypePorteeTempo ||
          type == kTypePorteePisteNumerique)
        continue;
      const int32_t nbNotes =
          std::min<int32_t>((*staff)->nbNotes, GetHandleSize((*staff)->notes) / int32_t(sizeof(Signe)));
      const int32_t tete = 2 * int32_t((*staff)->largeurTete);
      int64_t t = 0;
      int32_t mesure = 0;
      for (int32_t i = 0; i < nbNotes; i++) {
        const Signe& note = reinterpret_cast<const Signe*>(*(*staff)->notes)[i];
        // A note not drawn (size 0) keeps its time but asks for no room.
        if (note.kind != kSigneSilenceFantome && !(note.kind >= 0 && note.taille == 0)) {
          int32_t px = CvtDureeEnPixelEcran(score, note.duree - 1);
          if (note.indexParamEffet >= 0) px += 16;
          // Spacing columns make room for the accidental themselves; a bar
          // placed in proportion to time takes it from the note's share.
          // The byte whole: 2 is no accidental, a hidden one none either.
          if (!colonnes && note.alteration != kAlterationAucune && !(note.alteration & kAlterationMasquee)) px -= tete;
          if (px < 1) px = 1;
          const TabEltMesure* rows = GetLignesTabElt((*score)->tabEltMesure[0]);
          while (mesure + 1 < n && int64_t(rows[mesure + 1].debutTemps) <= t) mesure++;
          if (colonnes) {
            // Grace notes take their room beside the main note's column.
            if (note.duree > 0 && !(note.flags & kSigneAccroche))
              plusCourtes[size_t(mesure)] = std::min(plusCourtes[size_t(mesure)], note.duree);
          } else if (px < 32) {
            const int32_t besoin = std::min<int32_t>(16000 / px, maxWidth);
            if (besoin > largeurs[mesure]) largeurs[mesure] = besoin;
          }
        }
        if (!(note.flags & kSigneAccordSuite)) t += note.duree;
      }
    }
    if (colonnes) PlancherColonnes(score, plusCourtes, largeurs, n, maxWidth);
    for (int32_t b = 0; b < n; b++)
      SetEchelleMesureOrig(score, int16_t(b), uint16_t(std::clamp(largeurs[b], 0, 65535)));
    std::free(largeurs);
  }
  {
    // Only the bars' widths changed since the columns were made.
    TabEltDiffere tenues(score, colonnes ? kTabEltColonnesTenues : 0);
    SetTabEltMesureModifie(score, kTabEltEspacement | kTabEltMarges);
    UpdateTabEltMesure(score, kTabEltEspacement | kTabEltMarges);
  }
  differee.reset();
  SetDpiDest(dpi);
  RestaurePositionsPartition(score);
  // Lyrics lines asking for their ideal scale widen the bars to their syllables.
  bool elargies = false;
  for (int16_t s = 0; s < (*score)->nbPortees; s++) {
    Portee** staff = (*score)->portees[s];
    const LigneTexte* ligne = GetLigneTextePortee(staff, kLigneTexteParoles);
    if (ligne && ligne->echelleIdeale) {
      CalculeEchelleIdealePorteeKaraoke(0, staff, kLigneTexteParoles);
      elargies = true;
    }
  }
  ElargitSelonTextes(score, !elargies);
}
