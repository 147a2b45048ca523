#pragma once
// SHARED(services): notation's calls that other folders make: mark
// placement, bar-line widths, dynamics and the slur curve. The model calls
// none of them. Each group says which file defines it.
#include "platform/PlatformTypes.h"

struct LigneTexte;
struct Dynamique;
struct FX;
struct Partition;
struct Rect;
struct Portee;
struct Signe;

// Mark placement (PlacementMarks.cpp).
// The standard placement kind of a mark code; -1 when the code has none.
int16_t GetPosMarkStd(uint8_t code);

// Bar lines, repeat signs and jump texts (BarresMesure.cpp).
// Pixels of the bar line or repeat sign drawn at the start of a bar.
int32_t CalculeTailleEcranRuptureMesure(Partition** score, int16_t bar);

// Dynamics, hairpins, octave lines, pedal and tempo marks (DynamiquesGraf.cpp).
// The standard rectangle (0, 0, width, height) of a new object of the
// record's type; the staff may be null. Returns 1.
int16_t GetRectStdDynamique(const Portee* const* staff, const Dynamique* record, Rect* out);
// Draws one object in its page rectangle; the staff may be null.
void AfficheDynamique(const Portee* const* staff, const Dynamique* record, const Rect* rect);
// Draws a hairpin cut over the line starts it crosses; false when the record
// is not drawn that way.
bool AfficheDynamiqueSplite(const Portee* const* staff, const Dynamique* record, const Rect* rect, int32_t xOffset);

// Tie and slur shapes (QrvLiaisonCoule.cpp).
// Draws a slur-shaped curve in one of the seven line styles (0 solid spline
// thin at both ends, 1 bracket, 2 dotted bracket, 3 wavy, 4, 6 and 7 dotted
// splines, 5 straight) from (x0, y0) to (x1, y1) through the control point,
// `thickness` thick, in the current colour; smoothing in units (0 none).
void TraceLiaisonCoule(int16_t shape, int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t controlX,
                       int16_t controlY, int16_t thickness, float smoothing);
