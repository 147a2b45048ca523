#pragma once
// Staff metrics and stem lengths: a staff's sizes at the destination
// resolution (its ribbon sizes beside them), the length of a note's stem in
// stem units (620 make one interline at 100 %) and in screen or ribbon
// pixels, the stem drawn inside a beam, and the slope limit of a beam.
#include "notation/ServicesNotation.h"
#include "platform/EtatFil.h"
#include "platform/PlatformTypes.h"

struct ContexteDessin;
struct Partition;
struct Portee;
struct Signe;

// The standard stem: 21 units plus the graphic mode's stem setting.
constexpr int16_t kTailleQueueStd = 21;
// Set by the grace-note series while it draws: grace notes take the standard stem.
// What these units keep from one call to the next, on each thread.
struct EtatTaillesPortee {
  uint8_t inDrawGrace = 0;
};

inline EtatTaillesPortee& etatTaillesPortee() { return BlocFil<EtatTaillesPortee>(); }

// Computes the staff's screen metrics; returns its screen chord line.
int16_t InitTaillePortee(const ContexteDessin& dc, Portee** staff);
int16_t InitTaillePortee(Portee** staff);

// Stem lengths of a note of the staff (noteIndex -1 for a note outside it).
int16_t GetTailleStdTigeNote(Portee** staff, const Signe* note, int32_t noteIndex, uint8_t standardOnly);
int16_t GetTailleEcranTigeNote(Portee** staff, const Signe* note, int32_t noteIndex, uint8_t standardOnly);
int16_t GetTailleRubanTigeNote(Portee** staff, const Signe* note, int32_t noteIndex);
// Tremolo strokes across a note's stem (its strokes at the stem's place):
// their count, and the room they take in interlines from the head: the stem
// reaches at least `longueur`; with a stem of S interlines the stack of
// strokes is centred CentreTremolo(S) from the head, clear of the head and of
// the flags or beams at the tip. No strokes: 0 and false.
struct PlaceTremolo {
  int32_t traits = 0;
  float longueur = 0.0f;  // shortest stem for the strokes
  float tete = 0.0f;      // room kept at the head
  float pointe = 0.0f;    // room kept at the tip (flags or beams included)
  float CentreTremolo(float stem) const { return (tete + stem - pointe) / 2.0f; }
};
bool GetPlaceTremolo(Portee** staff, const Signe* note, int32_t noteIndex, PlaceTremolo* out);
// Screen pixels back to stem units at 100 %.
int16_t GetTailleTigeFnEcran(Portee** staff, int16_t screenLength);
// The ribbon length of a note's stem as drawn, a beam considered.
int16_t GetTailleAfficheeTigeNote(Portee** staff, int32_t noteIndex);
// The beam slope limit of a staff (percentage; 100 leaves the slope free) on
// a run of stems stems: when the tips (y down) of the run's first and last
// stems differ by more than the limit, the tip nearer its heads moves away
// from them (its stem lengthens) and the other stays.
void LimitePenteBarre(int32_t pente, int32_t stems, float interligne, bool stemsDown, int32_t* tipStart,
                      int32_t* tipEnd);
