#pragma once
// Playback position and stop: the score being played, the position in
// ticks, stopping every note and playback itself, and the release of the
// playback tables. Nothing ever plays in the plug-in, so no score is ever
// the one playing. The state the model asks for is declared in
// sound/ServicesSon.h.
#include "platform/EtatFil.h"
#include "platform/PlatformTypes.h"
#include "sound/ServicesSon.h"

struct Document;

// The position in ticks; -1.0 when stopped.

// Playback bookkeeping: a kind, a buffer and a count. Released tables take
// the kind kTableLiberee.
struct TableJeu {
  int16_t type;
  Handle tampon;
  int32_t nb;
};
constexpr int16_t kTableLiberee = 17;
// What these units keep from one call to the next, on each thread.
struct EtatLecture {
  double PosTickInstant = -1.0;
  double PosTick = -1.0;
  Partition** partitionEnCours = nullptr;
  Document* dialogPartitionEnCours = nullptr;
  TableJeu TabCircTick = {};
  Handle TabActivite = nullptr;
  int32_t nbVoixActivite = 0;
  TableJeu TabActiviteGenerale = {};
};

inline EtatLecture& etatLecture() { return BlocFil<EtatLecture>(); }

float GetPosTickInstant();
// The document being played; none in the plug-in.
Document* GetDialogMusiqueEnCours();
// Stops every note of every staff's device, empties their held notes and
// lifts their pedals.
void ForceArreteToutesNotes(Partition** score);
// The sounding pitch (written + transposition) and the scaled velocity; a
// pitch outside 0..127 silences the note (velocity 0).
void ReajusteNoteVelocite(int16_t* pitch, int16_t* velocity, int16_t transposition, int16_t offset, int16_t factor);
void LibereTabCircTick();
