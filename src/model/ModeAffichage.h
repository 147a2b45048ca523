#pragma once
// How a score is shown, as every layer asks it: its screen mode (0 ribbon,
// 1 page, 2 and 3 print), whether guide marks are drawn and whether the
// spacing engine lays it out. What a mode changes is layout/ModesEcran.h.
#include "platform/EtatFil.h"
#include "platform/PlatformTypes.h"

struct Document;
struct Partition;
struct Portee;

enum : int32_t { kModeEcranRuban = 0, kModeEcranPage = 1, kModeEcranImpression = 2, kModeEcranImpression2 = 3 };

// Guide marks may be drawn at all (off in a preview).
// What these units keep from one call to the next, on each thread.
struct EtatModeAffichage {
  uint8_t IsTraceReperesGlobal = 0;
};

inline EtatModeAffichage& etatModeAffichage() { return BlocFil<EtatModeAffichage>(); }

int32_t GetModeEcran(Partition** score);  // 0 without a score
bool IsModePagePartition(Partition** score);
bool IsModeImpressionPartition(Partition** score);
// The same for the document's current score; false without one.
bool IsModePageDocument(Document* document);
bool IsModeImpressionDocument(Document* document);
// Whether guide marks are drawn: objects set invisible show only then; never
// while the process switch is off, else always in mode 0, else the document's.
bool IsTraceReperes(Partition** score);
// Whether the spacing engine lays out the score (any staff when none is given).
bool IsModeZorodava(Partition** score, const Portee* const* staff);

// Line-shown flag of staff line position n (-5 to 10); other positions read
// as hidden and are ignored on write.
bool IsAfficheLignePortee(Portee** staff, int16_t n);
void SetAfficheLignePortee(Portee** staff, int16_t n, uint8_t shown);
