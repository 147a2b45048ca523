#pragma once
// The chord-diagram list of a staff as data: its placements
// (model/DonneesAccords.h) kept in order, released, moved with their bars
// when bars are deleted, and made relative to their notes around edits. The
// drawing and the finding of each placement's diagram are notation's
// (notation/DiagrammesPortee.h).
#include "model/DonneesAccords.h"
#include "platform/PlatformTypes.h"

struct Partition;
struct Portee;

// The staff's placements and their count (never past the handle); null
// without a list.
PlacementDiagramme* PlacementsDiagrammes(Portee** staff, int32_t* n);
const PlacementDiagramme* PlacementsDiagrammes(const Portee* const* staff, int32_t* n);

void DisposeDiagrammes(Portee** staff);
void DisposeDiagrammesAccordsCustomsPortee(Portee** staff);

// Appends a zero-filled placement to the staff's list, made when missing;
// its index, or -1 when the list cannot grow.
int32_t NewDiagramme(Portee** staff);

// Order of the list: by start; at equal starts -1 when a's top is above b's,
// else 1 when a's bottom is below b's, else 0.
int CompareDiagrammes(const PlacementDiagramme* a, const PlacementDiagramme* b);
// Puts the staff's diagram placements in order for drawing.
void PrepareDiagrammesPortee(Portee** staff);

// Bars firstBar .. firstBar + count - 1 were deleted: their placements go,
// later ones move down.
void DeleteMesuresDiagrammesPortee(Portee** staff, int16_t firstBar, int16_t count);

// Diagram positions made relative to their notes around edits (mode 0 width
// changes, 1 structural edits) and put back.
void PreservePositionDiagrammes(Partition** score, int16_t mode);
void RestaurePositionDiagrammes(Partition** score, int16_t mode);
