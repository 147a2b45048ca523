#pragma once
// Beams for staves whose source writes none: notes with flags are joined
// within each beat group of their bar's meter.
#include "model/Partition.h"
#include "model/Portee.h"

// Sets the joined-to-the-next-note flag of every chord of the staff that has
// a flag and whose next chord has one and starts in the same beat group;
// rests, notes without flags and tuplet members (joined by their span) end a
// beam. Joins already made stay.
void AccrocheParTemps(Partition** score, Portee** staff);
