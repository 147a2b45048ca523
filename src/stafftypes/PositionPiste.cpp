/*
 * Turns a sample offset in a digital track into an x inside the screen cell of the bar it plays
 * in. The offset becomes a written bar and pass, the staff is placed for that bar (on the ribbon
 * screen only an x offset is taken), and the cell's rectangle is computed. The played time's pixel
 * less the cell's left edge is the result.
 */
#include "stafftypes/PositionPiste.h"

#include "model/CvtTemps.h"
#include "model/Document.h"
#include "model/ModeAffichage.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/TempsJoue.h"
#include "notation/AffichePortee.h"
#include "sound/ServicesSon.h"
#include "stafftypes/ServicesTypesPortee.h"

int16_t CvtPosPisteNumeriqueEnPosEcr(Document* document, Portee** staff, uint32_t sampleOffset, Rect* cell,
                                     int32_t* playedBar) {
  // Both outputs are reset first, so a failed placement leaves an empty cell and bar 0.
  if (cell) *cell = Rect{};
  if (playedBar) *playedBar = 0;
  Partition** score = document ? document->partitionCourante : nullptr;
  if (!score || !staff) return 0;
  uint32_t rate = GetSampleRatePisteNumerique(staff);
  int32_t mesure = 0, passage = 0;
  CvtPosPisteNumeriqueEnMesureEcrite(document, rate, sampleOffset, &mesure, &passage, playedBar);
  // Page placement moves the staff: its screen origin is put back on every path.
  const Rect origine = (*staff)->rect;
  const int16_t yEcran = (*staff)->yEcran;
  int32_t decalage = 0;
  bool place = true;
  // On the ribbon screen the staff is not moved: the offset is the screen position of pixel 0.
  if (GetModeEcran(score) == kModeEcranRuban) decalage = CvtPixelEnPosEcr(document, 0);
  else place = PrepareDraw(staff, mesure, false, &decalage);
  Rect r{};
  int16_t x = 0;
  if (place && CalculeAireCelluleEcranPisteNumerique(score, staff, mesure, passage, &r, decalage)) {
    int32_t joue = CvtMsEnTempsJoue(score, CvtPosPisteEnMs(rate, sampleOffset), true);
    // Samples become milliseconds, then played time, then written time, so a repeated bar's later
    // pass lands in that pass's cell.
    int64_t px = int64_t(CvtTempsEnPixelEcran(score, CvtTempsJoueEnTempsEcrit(score, joue))) + decalage - r.left;
    x = int16_t(uint16_t(uint64_t(px) & 0xFFFFu));
    if (cell) *cell = r;
  }
  (*staff)->rect = origine;
  (*staff)->yEcran = yEcran;
  return x;
}
