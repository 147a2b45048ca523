#pragma once
// Where a staff object (a dynamic, a sound effect, a text, a picture, a chord
// diagram) is anchored: in ticks or piano-roll pixels, on a note or in a bar.
#include "platform/PlatformTypes.h"

struct Partition;
struct Portee;

// Anchors of staff objects. An absolute position is in ticks, or (isPixel)
// in piano-roll pixels at zoom 72 times 32. Relative to a note (byNote) the
// anchor is the note's id with an offset (pixels or ticks) from the note;
// relative to a bar it is bar x 10000 + the position inside the bar in
// ten-thousandths of its width (pixel form only). -1 when nothing anchors.
int32_t AireAbsolueToRelative(Partition** score, Portee** staff, bool isPixel, int32_t value, bool byNote,
                              int32_t* offset);
// Back to the absolute value; nothing written for a negative anchor or a note
// id the staff does not hold.
void AireRelativeToAbsolue(Partition** score, Portee** staff, bool isPixel, bool byNote, int32_t anchor, int32_t offset,
                           int32_t* value);
