#include "import/LigneAccords.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "layout/HauteursPortees.h"
#include "layout/ServicesMiseEnPage.h"
#include "layout/Zoom.h"
#include "model/Accords.h"
#include "model/CvtTemps.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/QrvText.h"
#include "platform/EtatFil.h"
#include "stafftypes/CellulesKaraoke.h"
#include "stafftypes/ServicesTypesPortee.h"

namespace {

// What this unit keeps from one call to the next, on each thread: the chord
// line's columns of a bar.
struct EtatUnite {
  TaquetKaraoke colonnesIndex[kMaxTaquetsMesure];
  TaquetKaraoke colonnesNom[kMaxTaquetsMesure];
};

EtatUnite& etatUnite() { return BlocFil<EtatUnite>(); }

// The 1-based index of the chord-line cell in force at a time (0 for none):
// the cells of the bars before its bar, and those of its bar that start no
// later than it.
int32_t IndexAccordAuTemps(Portee** staff, int32_t time) {
  const LigneTexte* ligne = GetLigneTextePortee(staff, kLigneTexteAccords);
  Partition** score = (*staff)->partition;
  if (!ligne || !score) return 0;
  CalculeAccordsPortee(score, staff);
  const uint32_t mode = ligne->modeTaquets;
  const uint16_t parametre = ligne->parametreTaquets;
  const int16_t mesure = CvtTempsEnMesure(score, time);
  if (mesure < 0) return 0;
  auto& colonnes = etatUnite().colonnesNom;
  int32_t n = 0;
  for (int16_t b = 0; b < mesure; b++)
    n += std::max<int16_t>(0, CalculeTableauTaquetKaraokeMesure(colonnes, staff, mode, parametre, b, 0, 1, 1));
  const int16_t k = CalculeTableauTaquetKaraokeMesure(colonnes, staff, mode, parametre, mesure, 0, 1, 1);
  const int32_t debut = CvtMesureEnTemps(score, mesure);
  for (int16_t i = 0; i < k; i++)
    if (colonnes[i].temps <= time - debut) n++;
  return n;
}

bool Separateur(char c) { return c == ' ' || c == '-' || c == '_'; }

// The cell text with the name in syllable k. A column that already holds
// another name (two harmonies on one note, or closer than a column) keeps
// both, side by side in the column: the later one no longer hides the first.
std::string RemplaceSyllabe(const char* old, int32_t k, const std::string& name) {
  std::vector<std::string> syllabes;
  for (const char* p = old; *p;) {
    const char* q = p;
    while (*q && !Separateur(*q)) q++;
    if (*q) q++;
    syllabes.emplace_back(p, size_t(q - p));
    p = q;
  }
  std::string r;
  for (int32_t i = 0; i < k; i++) r += i < int32_t(syllabes.size()) ? syllabes[size_t(i)] : std::string(" ");
  std::string avant = k < int32_t(syllabes.size()) ? syllabes[size_t(k)] : std::string();
  while (!avant.empty() && Separateur(avant.back())) avant.pop_back();
  if (!avant.empty() && avant != name) r += avant + '^';
  r += name;
  if (name.empty() || !Separateur(name.back())) r += ' ';
  for (size_t i = size_t(k) + 1; i < syllabes.size(); i++) r += syllabes[i];
  return r;
}

}  // namespace

// The chord line set up once for the import: shown, at the first chord's
// height, cut in 16 columns a bar so that a chord finds its column wherever
// it stands in the bar.
void PrepareLigneAccords(Portee** staff, float y, int32_t ascent) {
  if ((*staff)->ligneAccordsAffichee) return;
  (*staff)->ligneAccordsAffichee = 1;
  SetDefaultLignesAccordPortee(staff);
  // y counts eighths of a staff space from the bottom line; the line's
  // position counts pixels from the staff's top.
  const float interligne = InterlignePortee(staff);
  const float haut = float((*staff)->decalageLigneBas) + y * interligne / 8.0f - float(Zoom(ascent));
  SetLigneAccordPortee(staff, int16_t(std::clamp(haut, 0.0f, 32767.0f)));
  LigneTexte& ligne = (*staff)->lignesTexte[1];
  ligne.modeTaquets = kTaquetsNombre;
  ligne.parametreTaquets = 16;
  CheckHauteurPortee(staff);
  CalculeHauteurCelluleLigneTexte(staff, int16_t(kLigneTexteAccords));
  CheckHauteurPortee(staff);
}

// The name into the chord-line cell of the column nearest x; false when no
// cell takes it.
bool NomDansLigneAccords(Portee** staff, int32_t x, const std::string& name) {
  Partition** score = (*staff)->partition;
  const int16_t mesure = CvtTempsEnMesure(score, x);
  if (mesure < 0) return false;
  auto& colonnes = etatUnite().colonnesIndex;
  const LigneTexte& ligne = (*staff)->lignesTexte[1];
  const int16_t n =
      CalculeTableauTaquetKaraokeMesure(colonnes, staff, ligne.modeTaquets, ligne.parametreTaquets, mesure, 0, 1, 1);
  if (n <= 0) return false;
  const int32_t demi = CvtMesureEnDureeMesure(score, mesure) / n / 2;
  const int32_t index = IndexAccordAuTemps(staff, x + demi) - 1;
  if (index < 0) return false;
  TaquetKaraoke cellule;
  int16_t barre = 0, k = 0;
  CurseurTaquets curseur;
  if (!GetTaquetIndex(curseur, colonnes, staff, kLigneTexteAccords, index, &cellule, &barre, &k)) return false;
  char ancien[kTailleTexteCellule];
  GetTexteKaraokeCellule(staff, kLigneTexteAccords, barre, 0, ancien, nullptr);
  if (std::strlen(ancien) + name.size() > 510) return false;
  // The cell's hyphens part its syllables: a name's own minus ("C-7",
  // "Cm7-5") is written as the sign the line shows as a hyphen, so the name
  // stays whole in its column.
  std::string nom = name;
  std::replace(nom.begin(), nom.end(), '-', '=');
  const std::string texte = RemplaceSyllabe(ancien, k, nom);
  return SetTexteKaraokeCellule(staff, barre, 0, kLigneTexteAccords, texte.c_str(), nullptr) >= 0;
}
