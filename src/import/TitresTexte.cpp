#include "import/TitresTexte.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "layout/Titres.h"
#include "model/Document.h"
#include "text/Fontes.h"
#include "text/TextData.h"

namespace {

// Drawn at the page's scale: the sizes are divided by it.
float EchellePage(const Document* doc) {
  const float echelle = doc->misesEnPage[0].echelle;
  return std::isfinite(echelle) && echelle >= 0.1f && echelle <= 10.0f ? echelle : 1.0f;
}

// The lines of a title after its first are its subtitles, smaller and upright.
constexpr int16_t kTailleSousTitre = 16;

}  // namespace

void StyleTitresTexte(Document* doc) {
  static const int16_t tailles[kNbTitres] = {20, 12, 10};
  static const uint8_t faces[kNbTitres] = {1, 0, 0};
  static const uint8_t justifications[kNbTitres] = {1, 0xFF, 0};
  const float page = EchellePage(doc);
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
  // A title with subtitles: one text in two styles, the title's first line
  // and the subtitles' lines under it. Cut to what a title holds, it keeps
  // one style.
  const size_t fin = titre.find('\r');
  if (fin != std::string::npos && fin > 0) {
    TextStyle sous = doc->titres[0].style;
    sous.size = int16_t(std::lround(float(kTailleSousTitre) / EchellePage(doc)));
    sous.face = 0;
    char* texte = CreeChaineStyle(titre.substr(0, fin).c_str(), &doc->titres[0].style);
    if (texte) texte = ConcateneChaineAvecStyle(titre.c_str() + fin, &sous, texte);
    if (texte && std::strlen(texte) < sizeof doc->titres[0].texte)
      std::memcpy(doc->titres[0].texte, texte, std::strlen(texte) + 1);
    DisposeTextData(texte);
  }
  const int32_t bas = GetPosBasTitre(&doc->misesEnPage[0], &doc->titres[0]) + 10;
  for (int k = 1; k < kNbTitres; k++)
    doc->titres[k].positions[1] = doc->titres[k].positions[3] = int16_t(std::clamp<int32_t>(bas, 0, 32767));
}
