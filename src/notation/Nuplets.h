#pragma once
// Tuplets: numbers, brackets and curves drawn after the stems of a staff
// stretch, from the records the stem drawers collect (one per stem), sorted by
// time and joined when a tuplet is split between stem directions.
#include "notation/ServicesNotation.h"
#include "notation/ValeursNotes.h"
#include "platform/EtatFil.h"
#include "platform/PlatformTypes.h"

struct Portee;
struct Signe;

struct TupletEntry {
  uint8_t joint;       // moved into another tuplet
  uint8_t debut;       // begins a tuplet
  uint8_t nombreSeul;  // number only (1 for every record the stem drawer makes)
  int16_t largeurTete;
  uint8_t retourne;  // placed on the head side
  int16_t crochet;   // hook length: 5 for a curve
  int16_t epaisseur;
  uint8_t niveau;  // 0 a tuplet, 1 a tuplet nested in it (drawn nearer the notes)
  int32_t leve;    // how far the stem tips were moved away from the notes
  QueueEntry queue;
};
// The records collected since the last tuplet stage; null when none.
// What these units keep from one call to the next, on each thread.
struct EtatNuplets {
  Handle tupletList = nullptr;
  // A tuplet whose notes go on in the next stem group: its records wait for
  // that group's, drawn from this staff's note of that index.
  Portee** porteeAttente = nullptr;
  int32_t indexAttente = -1;
};

inline EtatNuplets& etatNuplets() { return BlocFil<EtatNuplets>(); }

// Appends the records of TabQueue entries first..last (the first begins the
// tuplet) at a nesting level, their stem tips moved `leve` away from the
// notes (room for a tuplet nested inside); false when the list could not
// grow (nothing is added then).
bool AjouteTuplets(Portee** staff, int16_t first, int16_t last, uint8_t numberOnly, uint8_t niveau = 0,
                   int32_t leve = 0);
// Where a note stands in the tuplet drawn at a nesting level (at level 0 a
// nested note belongs to the tuplet around its own): kTupletPlace*, 0 when
// its loader did not say.
uint8_t PlaceTuplet(const Signe* note, uint8_t niveau);
// Whether the note goes on with a tuplet of the notes before it (its
// loader says so): the tuplet's records wait for its stem group.
bool TupletSePoursuit(const Signe* note);
// The sort order of two records: by the start tick of their notes.
int ClasseTupletsPosTemps(const void* a, const void* b);
// The y of a staff's outermost drawn lines: a tuplet on its notes' heads'
// side stands clear of them. Unknown (no staff, no line shown): not kept.
struct LignesPortee {
  bool connues = false;
  int32_t haut = 0;  // top line
  int32_t bas = 0;   // bottom line
  float interligne = 0.0f;
};
// The drawn lines of a staff as it stands on screen.
LignesPortee LignesDe(Portee** staff);
// The tuplet of stems first..last of TabQueue, on the staff of those lines.
void TraceNupletMultiple(uint8_t numberOnly, int16_t headWidth, int16_t first, int16_t last, uint8_t flipped,
                         int16_t hook, const LignesPortee& lignes);
// Number and bracket or curve between two ends; `entry` gives the tuplet word
// and its settings.
void TraceMultipleTuplet(uint8_t numberOnly, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t below,
                         int16_t headWidth, const QueueEntry* entry);
// The tuplet stage: sorts, joins and draws the collected records of a staff,
// then releases the list (also when empty).
void TraceTupletsCollectes(Portee** staff);
