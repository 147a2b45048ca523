#pragma once
// Where a digital track's sample position stands on the page: the staff is
// placed for drawing its bar, as the track's cells are.
#include "platform/PlatformTypes.h"

struct Document;
struct Portee;
struct Rect;

// The x of a position inside its bar's cell on the track's staff (the cell
// in *cell); 0 when it cannot be placed.
int16_t CvtPosPisteNumeriqueEnPosEcr(Document* document, Portee** staff, uint32_t sampleOffset, Rect* cell,
                                     int32_t* playedBar);
