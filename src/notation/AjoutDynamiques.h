#pragma once
// Dynamics, pedal and tempo objects added to a staff with the height their
// drawing takes (the standard rectangle of their kind), and the conversions
// of old documents that add them.
#include <cstdint>

struct Partition;
struct Portee;

// Adds a level (value1 == value2) or a hairpin from start to end; its index,
// or NewDynamique's negative result.
int32_t AjouteObjetVelocite(Partition** score, Portee** staff, int32_t start, int32_t end, uint16_t value1,
                            uint16_t value2);
// Adds (or merges into a neighbour) a pedal object: value 0 releases. The new
// index, -1 when merged, or NewDynamique's negative result.
int32_t AjouteObjetPedale(Portee** staff, int32_t tick, uint16_t value, int32_t height);
// Adds a tempo mark to the staff (the score's first staff when null); its
// index, or NewDynamique's negative result.
int32_t AjouteObjetTempo(Partition** score, Portee** staff, int32_t tick, float tempo);

// Old documents.
// Makes explicit the level in force at each repeat or jump target.
void ConvertitNuancesAncienFormat(Partition** score);
// Pedal presses and releases stored in the notes' effect records become pedal
// objects, one per sixteenth at most.
void CvtOldParamEffetPedaleEnDynamique(Partition** score);
