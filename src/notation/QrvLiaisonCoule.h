#pragma once
// Tie and slur shapes: the shape fields of the slur record held by the start
// note, the default shapes of new slurs and beam links, the tie shape, and
// whether a slur reads as a tie. The default shape of a new link is the
// model's (model/QrvLiaisonDefaut.h); the curve primitive is declared in
// notation/ServicesNotation.h.
#include "model/QrvLiaison.h"
#include "model/QrvLiaisonDefaut.h"
#include "notation/ServicesNotation.h"
#include "platform/EtatFil.h"
#include "platform/PlatformTypes.h"

struct Portee;

// The six geometric fields of the slur that starts at a note: start dx and
// dy, control point position and height, end dx and dy. The note must carry
// an effect record; without one nothing changes (and the getter gives 0s).
void SetParamLiaisonCouleNote(Portee** staff, int32_t index, int8_t startDx, int8_t startDy, uint16_t controlX,
                              int16_t controlY, int8_t endDx, int8_t endDy);
void GetParamLiaisonCouleNote(Portee** staff, int32_t index, int8_t* startDx, int8_t* startDy, uint16_t* controlX,
                              int16_t* controlY, int8_t* endDx, int8_t* endDy);
void SetCouleurLiaisonCouleNote(Portee** staff, int32_t index, uint16_t colour);
void SetEpaisseurLiaisonCouleNote(Portee** staff, int32_t index, uint8_t thickness);
// The control point's height (0 without an effect record).
int16_t GetRatioYLiaisonCouleNote(Portee** staff, int32_t index);

// The shape's offsets are points of a staff of the standard size (music-font
// size 72): on a larger or smaller staff they grow and shrink with it, so
// that a tie keeps its distance from the heads. The staff's factor, 1 for the
// standard size, held to 1/4..4.
float EchelleLiaison(Portee** staff);

// The shape of a tie from the kind of link (0 below the heads, else above)
// and the stem directions of its notes: play mode 2, anchors, control point.
void AdjustTie(DataLiaison* record, int8_t kind, uint8_t sourceDown, uint8_t destDown, uint8_t variant, int16_t step);

// Whether a slur from note i to note j reads as a tie: both are notes of one
// pitch and j starts where i ends.
bool IsCoulePourLieIndex(Portee** staff, int32_t i, int32_t j);
// The note starts a slur of play mode 2 and style 0 whose end note, on the
// same staff, it ties to (as above); the end note is given when asked.
bool IsCoulePourLie(Portee** staff, int32_t index, int32_t* farNote = nullptr);
// The note starts a slur that is performed.
bool IsCouleNoteInterprete(Portee** staff, int32_t index);

// Brackets with a hook at one end only, or none (dashed), beyond the stored
// line styles: the importers make them. Solid: 8 the start's hook, 9 the
// end's; dashed: 10 and 11, 12 none.
enum : int16_t {
  kStyleCrochetDebut = 8,
  kStyleCrochetFin = 9,
  kStyleCrochetPointilleDebut = 10,
  kStyleCrochetPointilleFin = 11,
  kStylePointilleDroit = 12,
};
// The bracket style (solid or dashed) with the hooks asked for at its start
// and end; -1 for a style that is no bracket.
int16_t StyleCrochet(int16_t style, bool debut, bool fin);
// Whether a bracket style has its start's hook, its end's hook.
bool EstCrochetDebut(int16_t style);
bool EstCrochetFin(int16_t style);
