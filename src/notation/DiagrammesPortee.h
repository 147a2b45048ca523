#pragma once
// The chord-diagram list of a staff drawn: each placement's diagram found
// again after reading, and drawn over the visible span. The list as data
// (its order, release, and moves with bars and notes) is the model's
// (model/ListeDiagrammes.h).
#include "model/DonneesAccords.h"
#include "model/ListeDiagrammes.h"

// Finds each placement's diagram again: by its id in the score's chord table,
// else from its chord (the staff's diagrams included), taking that diagram's
// id and, for a placement without a fretboard of its own, the semitones that
// transpose it. 1 when an index changed.
int16_t CalculeDiagrammesAccordsPortee(Portee** staff);

// Draws the placements that lie in firstTime..lastTime and meet the clip;
// xOffset as for other staff objects (negative: on the piano roll).
void AfficheDiagrammesPortee(const Portee* const* staff, const Rect* clip, int32_t xOffset, int32_t firstTime,
                             int32_t lastTime);

// Draws the diagram an index names (the score's chord table, or from
// kIndexDiagrammesPortee the staff's own list) transposed by `shift`; a
// missing one when the index names none.
void AfficheDiagrammeAccordPortee(const Portee* const* staff, int32_t index, int16_t shift, const Rect* rect,
                                  bool showName, int16_t gridColour, int16_t dotColour, int16_t nameColour,
                                  int16_t minTextSize);
