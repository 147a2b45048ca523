#pragma once
// Drawing of dynamics objects: velocity letters, hairpins, octave lines,
// pedal and tempo marks with their reference notes, and their standard
// sizes. What the model calls is declared in notation/ServicesNotation.h.
#include "notation/ServicesNotation.h"

// One hairpin in a rectangle, `opening` pixels open at its narrow end,
// turned by `angle` degrees about the rectangle.
void AfficheDynamiqueCrescendo(const Rect* rect, int16_t opening, int16_t colour, int16_t angle);
void AfficheDynamiqueDecrescendo(const Rect* rect, int16_t opening, int16_t colour, int16_t angle);

// The reference note of a tempo mark and its " = n", from pen x x (left
// aligned) or against the rectangle's right; the staff may be null. Returns
// the x reached (the x given for a right-aligned mark).
int16_t DrawNoteReferenceDansTempo(const Portee* const* staff, const Dynamique* tempo, const Rect* rect, int16_t x);
// The same as a callback of rhythm-pattern texts: `args` holds the staff,
// the tempo object and then the mark's Rect, one word each from the third
// word on; x is the pen's.
int16_t VectDrawNoteReferenceDansTempo(void* args);

// Top and bottom of what the drawing inks for a dynamics object, in the
// units of its `haut` and `bas`: a pedal mark's glyph stands on a line a
// staff space over its box's bottom and rises over the box's top; the
// others stay inside their box.
void EtendueVerticaleDynamique(const Portee* const* staff, const Dynamique* record, int32_t* haut, int32_t* bas);

// Draws the staff's dynamics meeting [t0, t1]; a negative x offset places
// them through the page locator. Returns 1.
int16_t AfficheDynamiquesPortee(const Portee* const* staff, const Rect* clip, int32_t xOffset, int32_t t0, int32_t t1);
