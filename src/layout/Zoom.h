#pragma once
// SHARED(services): the zoom of a score (its resolution) and the conversions
// between pixels and the tenths of a millimetre of page setups. The
// destination resolution itself and the zoom of lengths and pens are the
// request's (system/Resolution.h, included here); text at a score's zoom is
// model/Ruban.h.
#include "platform/PlatformTypes.h"
#include "system/Resolution.h"

struct Partition;
struct MiseEnPage;
struct Portee;

// Destination resolution = truncation of the score's zoom x screen scale in
// single precision (72 without a score); 0 becomes 1.
void SetDpiPartition(Partition** score);
// Sets the score's zoom, clamped to 12..800 (truncated for the integer
// zooms); the staves are prepared again and the spacing marked dirty unless
// nothing changed.
void InjecteZoomPartition(Partition** score, float zoom);
// Changes the screen scale when it differs by more than 0.0001 and brings the
// bar tables up to date.
void SetEchelleEcran(Partition** score, float scale);

// The y of the staff's top line relative to its base line, by staff type.
int16_t CalculeDeltaPixelSelonTypePortee(Portee** staff);

// Tenths of a millimetre (truncated toward zero). A page-setup scale below
// 0.1 (or not a number) counts as 0.1, as everywhere a setup's scale divides.
int16_t CvtPixel72EnPosDixiemeMM(Partition** score, int32_t v);
int16_t CvtPosDixiemeMMEnPixel(const MiseEnPage* setup, int32_t v);
int16_t CvtPixelEnPosDixiemeMM(const MiseEnPage* setup, int32_t v);
// The first system's indent in pixels: 0 without a setup or when isFirst is 0;
// a setup scale below 0.1 (or not a number) is reset to 1.0 in the setup.
int16_t CalculeDecalageXPremierGroupe(MiseEnPage* setup, int16_t isFirst);
// The scale a setup's lengths are divided by: never below 0.1.
float EchelleMiseEnPageSure(float scale);
