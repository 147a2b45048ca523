#include "import/TitresTexte.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "layout/Titres.h"
#include "model/Document.h"
#include "text/Fontes.h"

void StyleTitresTexte(Document* doc) {
  // Drawn at the page's scale: the sizes are divided by it.
  static const int16_t tailles[kNbTitres] = {20, 12, 10};
  static const uint8_t faces[kNbTitres] = {1, 0, 0};
  static const uint8_t justifications[kNbTitres] = {1, 0xFF, 0};
  const float echelle = doc->misesEnPage[0].echelle;
  const float page = std::isfinite(echelle) && echelle >= 0.1f && echelle <= 10.0f ? echelle : 1.0f;
  for (int k = 0; k < kNbTitres; k++) {
    FixeTextStyleStd(&doc->titres[k].style);
    doc->titres[k].style.size = int16_t(std::lround(float(tailles[k]) / page));
    doc->titres[k].style.face = faces[k];
    doc->titres[k].flag = justifications[k];
  }
}

void FixeTitresTexte(Document* doc, const std::string& titre, const std::string& compositeur,
                     const std::string& commentaires) {
  const std::string* textes[kNbTitres] = {&titre, &compositeur, &commentaires};
  for (int k = 0; k < kNbTitres; k++)
    std::snprintf(doc->titres[k].texte, sizeof doc->titres[k].texte, "%s", textes[k]->c_str());
  if (!doc->titres[0].texte[0]) return;
  const int32_t bas = GetPosBasTitre(&doc->misesEnPage[0], &doc->titres[0]) + 10;
  for (int k = 1; k < kNbTitres; k++)
    doc->titres[k].positions[1] = doc->titres[k].positions[3] = int16_t(std::clamp<int32_t>(bas, 0, 32767));
}
