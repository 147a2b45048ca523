#pragma once
// The tablature record a staff shows: its own, or the one its merged group
// shares; its owner and the height of its lines. The record's operations are
// the staff types' (stafftypes/Tablature.h).
#include "platform/PlatformTypes.h"

struct Partition;
struct Portee;
struct Tablature;

// The record that serves the staff (following merged staves), or null.
Tablature** GetTablature(const Portee* const* staff);
// The staff of the score that owns the record, or null.
Portee** GetPorteeFromTablature(Partition** score, Tablature** tablature);
// The staff shows a tablature (a record serves it, its own or its group's).
bool IsTablatureVisible(const Portee* const* staff);
// The height of the tablature's lines in screen pixels.
int16_t GetHauteurUtileTablature(Tablature** tablature);

// Marks the staff's tablature as not computed (nothing without a tablature).
void FixeTablatureNonCalculee(Portee** staff);
// The same, for a tablature whose fingering follows octave marks, when one goes.
void FixeTablatureNonCalculeePourOttava(Portee** staff);
