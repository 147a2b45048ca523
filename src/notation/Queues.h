#pragma once
// Stems, flags and beams of a stem group (TabQueue): lone stems with their
// flags (or beam stubs in their place), beamed runs with their tips evened
// under the staff's slope limit, the beam segments between stems, and the
// tuplet records of the group.
#include "notation/ServicesNotation.h"
#include "platform/EtatFil.h"
#include "platform/PlatformTypes.h"

struct Portee;
struct Tablature;

// Beam thickness and gap (1/288 inch), loaded from the staff by the note walk.
// The pending beam run between segments.
// What these units keep from one call to the next, on each thread.
struct EtatQueues {
  int16_t LargeurBarre = 12, EcartBarre = 6;
  int16_t LastnBarres = -1, LastColonne = 0, LastLigne = 0, LastColDest = -1, LastLinDest = -1;
  uint8_t LastSens = 0;
};

inline EtatQueues& etatQueues() { return BlocFil<EtatQueues>(); }

// Flag glyphs: stems up (one, two, one stacked) and stems down.
constexpr uint8_t kGlypheCrochetHaut1 = 106, kGlypheCrochetHaut2 = 107, kGlypheCrochetHautEmpile = 251;
constexpr uint8_t kGlypheCrochetBas1 = 74, kGlypheCrochetBas2 = 75, kGlypheCrochetBasEmpile = 240;

// Stems, flags and beams of entries first..last.
void TraceQueue(Portee** staff, int16_t first, int16_t last, uint8_t draw, Tablature* tablature);
