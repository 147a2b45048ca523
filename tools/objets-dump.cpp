// Prints the objects of each staff of a document's current score as the
// preview loads them: dynamics, hairpins and tempo marks (kind, ticks, top
// and bottom in the staff's object units, offsets, text) and texts (line,
// ticks, top and bottom, text), with the staff's lyric and chord lines.
//   objets-dump FILE
#include <cstdio>
#include <cstdlib>

#include "model/CvtTemps.h"
#include "model/Document.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/QRVPOBJ.h"
#include "model/QrvDynamics.h"
#include "model/QrvText.h"
#include "model/Signe.h"
#include "plugin/PiloteRequete.h"
#include "text/Fontes.h"
#include "text/TextData.h"
#include "text/UTFText.h"

// Takes exactly one path and prints, for each staff of the current score, a header line, then its
// dynamics and texts; the notes are printed too when NOTES is set in the environment.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: objets-dump FILE\n");
    return 2;
  }
  SetUnicodeApplication(1);
  // A failed font activation is only reported, and loading and printing still go ahead.
  if (!ActiveFonteVellari(TAMREL_RESOURCES "/SVELLARI.TTF"))
    std::fprintf(stderr, "objets-dump: no music font at %s\n", TAMREL_RESOURCES "/SVELLARI.TTF");
  Rect cadre{};
  uint16_t nbPages = 0;
  Document* doc = LoadDocument(argv[1], &cadre, &nbPages, nullptr);
  // A document that loads without a current score also counts as a failure: it is disposed before
  // the exit with status 1.
  if (!doc || !doc->partitionCourante) {
    std::fprintf(stderr, "objets-dump: %s: no score (%s)\n", argv[1], GetRaisonEchecChargement());
    if (doc) DisposeDocument(doc);
    return 1;
  }
  Partition** score = doc->partitionCourante;
  for (int16_t s = 0; s < (*score)->nbPortees; s++) {
    Portee** staff = GetPorteeIndex(score, s);
    // A null staff is skipped, so the printed numbers stay s + 1 and may have gaps.
    if (!staff) continue;
    const Portee& p = **staff;
    std::printf("staff %d type %u  lyrics %d (base %d)  chords %d (at %d)  unit %d\n", s + 1, unsigned(p.type),
                p.ligneParolesAffichee, p.hauteurBaseLigneTexte, p.ligneAccordsAffichee, p.ligneAccord,
                int(p.uniteObjet));
    // n is reused as the count out-parameter of all three getters, so each loop reads the count
    // its own getter has just written.
    int32_t n = 0;
    if (getenv("NOTES")) {
      const Signe* g = GetSignesPortee(staff, &n);
      for (int32_t i = 0; g && i < n; i++)
        std::printf("  note %2d kind %3d  at %7d  dur %7d  flags %04x  effect %d\n", i, g[i].kind,
                    CvtIndexNoteEnTemps(staff, i), g[i].duree, unsigned(g[i].flags), g[i].indexParamEffet);
    }
    const Dynamique* d = GetDynamiquesPortee(staff, &n);
    for (int32_t i = 0; d && i < n; i++)
      std::printf("  dyn %2d type %2d  %7d-%7d  y %4d..%4d  dx %d,%d  size %d '%s'\n", i, d[i].type, d[i].debut,
                  d[i].fin, d[i].haut, d[i].bas, d[i].decalageGauche, d[i].decalageDroite, d[i].style.size, d[i].texte);
    const Texte* t = GetTextesPortee(staff, &n);
    for (int32_t i = 0; t && i < n; i++) {
      // texte is a handle to styled text; it is dereferenced once, its raw text is taken out for
      // printing, and an empty string is printed when there is none.
      const char* styled = t[i].texte ? reinterpret_cast<const char*>(*t[i].texte) : nullptr;
      std::printf("  txt %2d line %u  %7d-%7d  y %4d..%4d  dx %d  verse %d '%s'\n", i, unsigned(t[i].ligne), t[i].debut,
                  t[i].fin, t[i].haut, t[i].bas, t[i].extensionGauche, t[i].passage,
                  styled ? GetTexteBrutTexteStyle(styled) : "");
    }
  }
  DisposeDocument(doc);
  return 0;
}
