#pragma once
// Written values: the longest value one head can write for a duration
// (plain, dotted, double-dotted or as a tuplet member), and the beams a
// duration carries. Pure arithmetic on ticks.
#include "platform/PlatformTypes.h"

// Durations in ticks of the values halved from: four wholes, and four wholes
// dotted, double-dotted and as a triplet.
constexpr int32_t kDureeQuatreRondes = 645120;
constexpr int32_t kDureeQuatreRondesPointees = 967680;
constexpr int32_t kDureeQuatreRondesDoublePointees = 1128960;
constexpr int32_t kDureeQuatreRondesTriolet = 430080;
// The flag code of rests and special signs.
constexpr int16_t kCrochetsSilence = -20;
// Division words: a plain value (1 in the time of 1) and a triplet (3 in 2).
constexpr uint16_t kDivisionSimple = 17;
constexpr uint16_t kDivisionTriolet = 35;

// One writable piece of a duration. The chord drawer adds the head width and
// the head drawing writes the position of the first dot back.
struct NotePossible {
  int32_t dureeEcrite;    // the ticks the piece takes
  int32_t base;           // its undotted power-of-two value; -1 for special signs
  int16_t points;         // 0, 1 or 2 dots
  uint16_t division;      // the division word used (display flags of the sign's word kept)
  uint8_t octetDivision;  // its low byte: n in the low nibble, m in the high one
  int16_t crochets;       // flags or beams: 0 quarter and half, 1 eighth ..., -1 whole, -2 breve
  int16_t largeurTete;
  int16_t xPoints, yPoints;
};

// The longest piece of min(duration, limit); equal (may be null) is set to 1
// when it writes the whole duration, else 0.
void CalculeNotePossible(int32_t duration, int32_t limit, uint8_t* equal, uint16_t division, NotePossible* result,
                         int8_t kind);

// Beams of a duration (the tuplet byte's ratio n:m applied when both are at
// least 2): 0 for a quarter or a half, 1 an eighth ... 7, -1 a whole, -2 a
// breve, -3 from four wholes up.
int16_t GetNbBarresSelonDureeNote(int32_t duration, uint8_t tuplet);
