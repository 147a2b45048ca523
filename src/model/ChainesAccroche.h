#pragma once
// Beam-link chains: the notes joined by beam links across positions and
// staves, walked in link order and put in piano-roll x order; the default
// beam counts of a new link and the re-ordering of a chain by x.
#include <vector>

#include "platform/PlatformTypes.h"

struct DataAccroche;
struct Portee;

// One note of a chain with its piano-roll x (at the stem side of the head).
struct MaillonAccroche {
  Portee** staff;
  int32_t note;
  int32_t x;
};

// A chain never holds more notes than this (a hostile document's chain is
// cut there).
constexpr int32_t kMaxChaineAccroche = 4096;

// The chain holding a note in link order, from its first note: each note
// once; a chain that comes back to a note ends there. Returns the count.
int32_t ListeChaineAccroche(Portee** staff, int32_t note, std::vector<MaillonAccroche>* out);
// Order of chain entries: x, then staff number, then note index.
bool ClasseNotesAccroche(const MaillonAccroche& a, const MaillonAccroche& b);
// Re-orders the chain holding the note by x; 0 when there is no chain.
int16_t ReclasseLiaisonsAccroche(Portee** staff, int32_t index);

// The beams a note counts with in a beam link: those of its duration, or of
// its last piece when it prints as tied pieces (0 for a bad index).
int16_t BarresNote(Portee** staff, int32_t note);
// Default beam counts of the link from note A to note B, written into the
// shape part of the link's block.
void CalculeNbBarresDefautLiaisonAccroche(Portee** staffA, int32_t noteA, Portee** staffB, int32_t noteB,
                                          DataAccroche* data);
