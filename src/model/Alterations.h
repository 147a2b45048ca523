#pragma once
// Accidental spelling: the staff line (octave x 7 + step) of a pitch in the
// key of its bar, the accidentals in force from the bar start up to the note
// being drawn (over every staff of a merged group and over grace notes),
// whether an accidental must be printed, and the pitch at a line.
#include "platform/EtatFil.h"
#include "platform/PlatformTypes.h"
#include "system/DonneesModeGraphique.h"

struct Portee;
struct Signe;
struct Tonalite;

// Lines 0..77: the accidental in force on each line, rebuilt from the key at
// every CalculeAlterationsJusquaNous and read until the chord is drawn.
constexpr int kNbLignesAlteration = 78;

// Bit of a shown code: the accidental changes by two semitones or more from
// the one in force (only with the change mark switched on).
constexpr uint8_t kAlterationChangement = 64;
// The change mark: off by default (the graphic mode gives it no slot).
// What these units keep from one call to the next, on each thread.
struct EtatAlterations {
  uint8_t AlterationCourante[kNbLignesAlteration];
  uint8_t marqueChangementAlteration = kMGMarqueChangementAlteration;
};

inline EtatAlterations& etatAlterations() { return BlocFil<EtatAlterations>(); }

// The line (octave x 7 + step) and shown accidental of a note; returns the shown code.
int16_t CalcPosAlterationFnNote(Portee** staff, const Signe* note, int16_t* line, uint8_t* shown, int32_t noteIndex,
                                int32_t tick);
// The same for a caller that already looked up the bar of the tick (its
// score's CvtTempsEnMesure; 0 for a staff without a score).
int16_t CalcPosAlterationFnNoteMesure(Portee** staff, const Signe* note, int16_t* line, uint8_t* shown,
                                      int32_t noteIndex, int32_t tick, int16_t bar);
// The pitch at a line with an accidental (2 takes the key's); returns the code kept.
int16_t CalcNoteFnPosAlteration(Portee** staff, int16_t line, int32_t tick, uint8_t accidental, const Tonalite* key,
                                int16_t* note);
// While one lives, CalcPosAlterationFnNote gives the line alone: from the
// note's pitch, its own accidental and its bar's key, without the accidentals
// in force before it (it shows none, and those in force stay as they were).
// For the callers that ask a note's height or stem side only: the walk from
// the bar's start is nearly all of a note's cost, and the line never
// depends on it.
class LignesSeules {
 public:
  LignesSeules();
  ~LignesSeules();
  LignesSeules(const LignesSeules&) = delete;
  LignesSeules& operator=(const LignesSeules&) = delete;

 private:
  bool& seules_;  // the thread's flag, fetched once
  bool avant_;
};

// While one lives, the accidentals in force before a note are taken on from
// where the last call on the same staff and bar stopped instead of from the
// bar's start, when the note comes later. For callers that ask the notes of
// a bar in order and change no note, tie, grace note or key meanwhile.
// `ajouts`: the caller also adds notes between its calls (a reader filling a
// bar): the walk goes on while every note added or removed since stands after
// where it stopped.
class SuiteAlterations {
 public:
  explicit SuiteAlterations(bool ajouts = false);
  ~SuiteAlterations();
  SuiteAlterations(const SuiteAlterations&) = delete;
  SuiteAlterations& operator=(const SuiteAlterations&) = delete;
};

// Accidental codes: 0 natural, 1 sharp, 2 none, 3 flat, 4 double sharp, 5
// double flat; their semitone shifts (0 for any other code).
int16_t CvtAlterationEnDecalageDemiTon(uint8_t code);
// The music font's glyph of an accidental code; 0 for none or a code out of
// range.
uint8_t GlypheAlteration(uint8_t code);

// Recording into the accidentals in force on (1) or off (0): the stem-length
// questions asked while grace notes are drawn must not record.
void SetPriseEnCompteAlterations(uint8_t on);
uint8_t GetPriseEnCompteAlterations();

// Spells a pitch: `accidental` holds the requested byte on entry (bits 0-2
// the code, 8 always shown) and the spelled code on return; `line` the line.
// Returns the code to print, 2 for none (with kAlterationChangement when the
// change mark applies).
uint8_t CalcLigneEtAlterationTheoriques(const Tonalite* key, int16_t pitch, uint8_t* accidental, uint8_t* shown,
                                        int16_t* line);

// The key of the bar of `tick` and the accidentals in force just before the
// chord of note `noteIndex`; with graceMode non-zero the note itself is
// recorded last with that mode. Returns the index of the chord's first note.
int32_t CalculeAlterationsJusquaNous(Portee** staff, int32_t noteIndex, int32_t tick, Tonalite* key, int16_t graceMode);
// CalculeAlterationsJusquaNous at the note's own start.
int32_t InitAlterationGraceNote(Portee** staff, int32_t noteIndex, int16_t graceMode);
// The line and printed accidental of a grace note (a note record built for
// it) at a tick; its code is recorded.
int16_t CalcPosAlterationGraceNote(Portee** staff, const Signe* graceNote, int32_t tick, int16_t* line, uint8_t* shown);
// Record a note's grace notes of a group (0 before it, 1 after it), and a
// note by mode: 0 nothing, 1 its grace notes before it, 2 also the note, 3
// also its grace notes after it.
void PrendEnCompteGraceNote(Portee** staff, const Tonalite* key, const Signe* note, int16_t group);
void PrendEnCompteSignePourAlteration(Portee** staff, const Tonalite* key, const Signe* note, int16_t mode);
// Spells a pitch class in a key (the accidentals in force reset to the key):
// returns the step 0..6 (C..B), also in `step`, and the code in `accidental`.
int16_t CalculeNoteFnTonalite(int16_t pitch, const Tonalite* key, int16_t* step, uint8_t* accidental);

// In a note's colonnesAlterationsVoix, beside the columns: another voice's
// note of the same step and sign at that time shows the accidental (a unison
// prints one), so this note draws none.
constexpr uint8_t kAlterationAutreVoix = 0x80;
