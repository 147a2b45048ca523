#pragma once
// The chord drawer's small placement services: the start of a stem on heads
// of special shapes, the packing of accidentals into columns, the colour of
// signs, the beam-link test of a chord and the displayed pieces of a chord.
// The shift of a chord's heads inside its time slot is a position of the
// model's (model/CvtTemps.h).
#include "model/PiecesNotes.h"
#include "notation/ServicesNotation.h"
#include "notation/ValeursNotes.h"
#include "platform/PlatformTypes.h"

struct Partition;
struct Portee;
struct Signe;

// The y offset of a stem's start from the head's centre for a head shape.
int16_t GetOffsetYEcranTigeFnCorps(int16_t shape, uint8_t stemDown, uint8_t inverted);

// One accidental of a chord: its x (written here) and y.
struct PosAlteration {
  float x, y;
};
// The y of an accidental already given its column.
constexpr float kAlterationPlacee = 2147483648.0f;
// Gives every accidental of the table its column x: each column, from the
// right, takes the accidentals from the top that stand far enough apart.
void EviteChevauchementTableauPosAlteration(PosAlteration* table, int32_t count, float interline);
// Its graphic-mode entries, in sixteenths of an interline: the least gap
// between two accidentals of a column, and the step between columns beyond
// an interline.
constexpr int16_t kEcartMinAlterationsSeizemes = 40;
constexpr int16_t kPasColonneAlterationsSeizemes = 4;

// The pen colour of a sign: grey on a greyed staff.
void SetForeColorSigne(Portee** staff, int16_t colour);
void SetRGBForeColorSigne(Portee** staff, const RGBColor* colour);

// 1 when a note of the chord of index (notes of the same duration and stem)
// starts or ends a beam link; 0 when signs is not the staff's own array.
int16_t HasAccrocheSpeciale(Portee** staff, const Signe* signs, int32_t index);

// One displayed piece of a chord.
struct AffCorps {
  NotePossible note;
  int16_t decalage;  // the chord's head shift
  int32_t x;         // x of the piece's start
  int32_t xTete;     // x of the stem side of the head
  int16_t y;         // head y
  int16_t queue;     // stem length in pixels
};
// The displayed pieces of the chord of index, from its start tick `start`
// in bar `bar`: a new handle of AffCorps (the caller frees it), with their
// positions (offset by x) when asked.
Handle CvtNoteEnAffCorps(Portee** staff, int32_t index, int32_t start, int16_t bar, uint8_t stemFlag,
                         uint8_t withPositions, int32_t x);
