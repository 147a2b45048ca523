/*
 * Answers display questions for a score or a document. Screen mode comes from the score's
 * modeEcran, and a document's questions go to its current score. Whether guide marks are drawn
 * depends first on a per-thread switch. The spacing-engine test checks the score's switch and then
 * the given staff.
 */
#include "model/ModeAffichage.h"

#include "model/Document.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/QRVPOBJ.h"
#include "system/DonneesZorodava.h"

namespace {

Partition** PartitionDocument(Document* doc) { return doc ? doc->partitionCourante : nullptr; }

}  // namespace

int32_t GetModeEcran(Partition** score) { return score ? (*score)->modeEcran : 0; }

bool IsModePagePartition(Partition** score) { return score && (*score)->modeEcran == kModeEcranPage; }

bool IsModeImpressionPartition(Partition** score) {
  return score && ((*score)->modeEcran == kModeEcranImpression || (*score)->modeEcran == kModeEcranImpression2);
}

bool IsModePageDocument(Document* doc) { return IsModePagePartition(PartitionDocument(doc)); }
bool IsModeImpressionDocument(Document* doc) { return IsModeImpressionPartition(PartitionDocument(doc)); }

bool IsTraceReperes(Partition** score) {
  if (!etatModeAffichage().IsTraceReperesGlobal) return false;
  // With the switch on, a missing score or ribbon mode always draws marks; otherwise the
  // document's marks setting decides.
  if (!score || GetModeEcran(score) == kModeEcranRuban) return true;
  Document* doc = (*score)->document;
  return doc && doc->marques != 0;
}

bool IsModeZorodava(Partition** score, const Portee* const* staff) {
  if (!score || (*score)->zorodava.on == 0) return false;
  if (!staff) return true;
  // A given staff must pass every test: drum staves only when the drum setting follows, staves
  // that hold notes, visible staves, and neither tempo nor Gregorian staves.
  const uint32_t type = (*staff)->type;
  if (type == kTypePorteeBatterie && !etatDonneesZorodava().GridDrumFollowZorodava) return false;
  if (!IsTypePorteeContientNote(staff)) return false;
  if (!IsPorteeVisible(score, (*staff)->index)) return false;
  return type != kTypePorteeTempo && type != kTypePorteeGregorien;
}

bool IsAfficheLignePortee(Portee** staff, int16_t n) {
  if (!staff || n < kPremiereLignePortee || n > kDerniereLignePortee) return false;
  // Position n is stored at slot n - kPremiereLignePortee; out-of-range positions read as hidden.
  return (*staff)->aspect.afficheLigne[n - kPremiereLignePortee] != 0;
}

void SetAfficheLignePortee(Portee** staff, int16_t n, uint8_t shown) {
  if (!staff || n < kPremiereLignePortee || n > kDerniereLignePortee) return;
  (*staff)->aspect.afficheLigne[n - kPremiereLignePortee] = shown;
}
