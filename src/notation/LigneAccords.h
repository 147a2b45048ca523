#pragma once
// The chord-name line of a staff.
#include <cstdint>

struct Portee;

// The column handler of a text line that holds chord names (the line's
// `taquetsAccords`): draws the chord diagram of one cell; always 1.
int16_t VectTraiteTaquetLigneTexteAccord(Portee** staff, int16_t bar, int16_t cell);
