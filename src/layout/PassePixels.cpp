#include "layout/ServicesMiseEnPage.h"

#include <climits>
#include <cmath>

#include "model/CvtTemps.h"
#include "model/LargeursEntetes.h"
#include "model/Partition.h"
#include "model/TabEltMesure.h"
#include "model/Tonalite.h"
#include "model/Vues.h"
#include "notation/BarresMesure.h"
#include "system/Resolution.h"
#include "system/Strings.h"

// The bar table's pixel pass: where each bar starts in time and x and how
// wide its parts are at a resolution. The widths of bar lines and repeat
// signs are drawing geometry, so the pass sits above the drawing of bars.

namespace {

void SansLargeur(TabEltMesure& e) {
  e.etirement = 1.0f;
  e.largeurRupture = e.largeurCleArmure = e.largeurRappel = 0;
  e.largeurEntete = e.largeurMusique = e.largeurMargeDroite = e.largeurTotale = 0;
}

// scale - 0.001 - 1000 x right margin / pixels of the bar, in double precision
// from single-precision operands; 10.0 when it makes no sense. The same sum
// as the model's CalculeEchelleEcranMesure, kept here where the pass can
// inline it: it runs for every bar of every pass.
float EtirementEcran(uint16_t echelle, int32_t margeDroite, int32_t q) {
  if (q <= 0) return 10.0f;
  double v = double(float(echelle)) - double(0.001f) - 1000.0 * double(float(margeDroite)) / double(float(q));
  return v > 0.0 ? float(v) : 10.0f;
}

uint32_t SatureTemps(int64_t t) {
  if (t < 0) return 0;
  return t > INT32_MAX ? uint32_t(INT32_MAX) : uint32_t(t);
}

}  // namespace

void CalculePosTempsPixelTabElt(Partition** score, MiseEnPage* pageSetup, Handle table, int32_t fromBar, int32_t toBar,
                                int16_t resolution, int32_t maxPixels) {
  if (!score || !table) return;
  int16_t dpi = GetDpiDest();
  SetDpiDest(resolution > 0 ? resolution : 72);
  // The width providers read the screen table: this one, as the ribbon table.
  Handle ruban = (*score)->tabEltMesure[0];
  int16_t lignes = (*score)->nbLignesTabElt;
  int32_t mode = (*score)->modeEcran;
  bool vues = IsVuesEnModeRuban();
  (*score)->tabEltMesure[0] = table;
  (*score)->nbLignesTabElt = int16_t(GetNbLignesTabElt(table));
  (*score)->modeEcran = 0;
  EnableVuesEnModeRuban();

  int32_t nb = GetNbLignesTabElt(table);
  if (nb > (*score)->nbMesures) nb = (*score)->nbMesures;
  if (toBar > nb) toBar = nb;
  int32_t bar = fromBar < 0 ? 0 : fromBar;
  int64_t t = 0;
  int64_t x = 0;
  if (bar > 0 && bar < nb) {
    const TabEltMesure& e = GetLignesTabElt(table)[bar];
    t = e.debutTemps == kTempsPerime ? CvtMesureEnTemps(score, bar) : int64_t(e.debutTemps);
    x = e.debutX;
  }
  int64_t limite = x + (maxPixels < 0 ? 0 : maxPixels);
  int64_t milieu = INT64_MIN;
  // Most bars change no key or clef: their headers are their meters.
  EntetesPassePixels entetes(score, bar, toBar);
  while (bar < toBar && (maxPixels < 0 || milieu <= limite)) {
    int32_t d = CvtMesureEnDureeMesure(score, bar);
    int32_t rupture = 0, cle = 0, rappel = 0;
    if (GetLignesTabElt(table)[bar].sansLargeur != 1) {
      rupture = CalculeTailleEcranRuptureMesure(score, int16_t(bar));
      cle = CalculeTailleClePixelEcranPorteeMesure(score, pageSetup, int16_t(bar));
      rappel = CalculeLargeurEcranCleRappel(score, int16_t(bar));
    }
    // The providers may not move the table, but re-read it all the same.
    TabEltMesure& e = GetLignesTabElt(table)[bar];
    e.debutTemps = SatureTemps(t);
    e.debutX = Sature32(x);
    if (e.sansLargeur == 1) {
      SansLargeur(e);
      milieu = x - 5;
    } else {
      e.largeurRupture = rupture;
      e.largeurCleArmure = cle;
      e.largeurRappel = rappel;
      int64_t entete = int64_t(Zoom(e.margeGauche)) + cle + rupture;
      if (bar == 0 && (*score)->largeurSupPremiereMesureOn) entete += Zoom((*score)->largeurSupPremiereMesure);
      e.largeurEntete = Sature32(entete);
      e.largeurMargeDroite = Zoom(e.margeDroite);
      int32_t p = CvtDureeEnPixelEcran(score, d);
      int32_t q = CvtDureeEnPixelEcran(score, GetDureeMesureElt(&e));
      e.etirement = EtirementEcran(e.echelle, e.largeurMargeDroite, q);
      e.largeurMusique = Sature32(int64_t(roundf(float(p) * 0.001f * e.etirement)));
      int64_t total = int64_t(e.largeurMusique) + e.largeurEntete + e.largeurMargeDroite;
      e.largeurTotale = Sature32(total);
      milieu = x + total / 2 - 5;
      x += total;
    }
    t += d;
    bar++;
  }
  // Stopped on the pixel limit: collapsed bars that follow take no room.
  if (maxPixels >= 0 && bar < toBar) {
    while (bar < toBar && GetLignesTabElt(table)[bar].sansLargeur == 1) {
      TabEltMesure& e = GetLignesTabElt(table)[bar];
      e.debutTemps = SatureTemps(t);
      e.debutX = Sature32(x);
      SansLargeur(e);
      t += CvtMesureEnDureeMesure(score, bar);
      bar++;
    }
  }
  // The first row not computed learns where it starts, so that a later pass
  // can resume from it.
  if (bar < toBar) {
    TabEltMesure& e = GetLignesTabElt(table)[bar];
    e.debutTemps = SatureTemps(t);
    e.debutX = Sature32(x);
  }

  (*score)->tabEltMesure[0] = ruban;
  (*score)->nbLignesTabElt = lignes;
  (*score)->modeEcran = mode;
  if (!vues) DisableVuesEnModeRuban();
  SetDpiDest(dpi);
}
