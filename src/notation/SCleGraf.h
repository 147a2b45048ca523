#pragma once
// Chord drawing and the printed pieces of tied notes as handles (the
// cutting itself and the tie test are the model's, model/PiecesNotes.h).
#include <vector>

#include "model/PiecesNotes.h"
#include "model/VecteursPortee.h"
#include "notation/ServicesNotation.h"
#include "platform/EtatFil.h"

struct Portee;
struct Signe;
// Draws the notes of a text's rhythm pattern in the music font from the pen,
// which moves past them; secondMode is the pattern's '#' switch.
void TraceSignesRhythmicPattern(const Signe* notes, int32_t count, uint8_t secondMode, float scale);
// The printed pieces of note `index` up to bar lastBar: a new handle of copies
// of its record, each with the duration of its piece, in order (a piece ends
// at a bar line unless the bar lets notes run on or the staff cuts none, the
// first piece at the note's first-part limit, each is a writable value); the
// note itself alone for a sign or a note without duration; empty for an
// index out of range. The caller frees it.
Handle CvtNoteEnListeNotesLieesBorne(Portee** staff, int32_t index, int32_t firstBar, int32_t lastBar, int32_t limit);
// All the printed pieces of a note.
Handle CvtNoteEnListeNotesLiees(Portee** staff, int32_t index);

// One head drawn for the current chord.
struct CorpsEntry {
  int32_t piece;  // duration piece of the chord (0 first)
  float x, y;
  uint16_t points;
  float xPoints, yPoints;  // where the first dot goes
  uint8_t pointDeplace;
  int32_t dureePiece;
  uint8_t alteration;  // code shown: 0 natural, 1 sharp, 2 none, 3 flat, 4 double sharp, 5 double flat
  float xAlteration, yAlteration;
  uint8_t becarreCourtoisie;
  int16_t decalageAlteration;  // zoomed
  uint8_t parentheses;
  uint16_t taille;
  uint16_t couleur;
};
// The heads of the chord being drawn: nbCorps used of nbCorpsGranuleux.
// What these units keep from one call to the next, on each thread.
struct EtatSCleGraf {
  CorpsEntry** TabCorps = nullptr;
  int16_t nbCorps = 0, nbCorpsGranuleux = 0;
  // The table of the last walk, kept for the next (a page draws a walk per
  // bar and staff, several times over): its room in entries.
  CorpsEntry** corpsEnReserve = nullptr;
  int16_t granuleuxEnReserve = 0;
  EtatSCleGraf() = default;
  EtatSCleGraf(const EtatSCleGraf&) = delete;
  EtatSCleGraf& operator=(const EtatSCleGraf&) = delete;
  ~EtatSCleGraf();
};

// How far left of its column a head's accidental glyph starts: the glyph, a
// one-pixel gap and, in parentheses, the closing one (the opening one stands
// further left). The music font at the head's size must be set.
int32_t AvanceAlteration(const CorpsEntry& c);

inline EtatSCleGraf& etatSCleGraf() { return BlocFil<EtatSCleGraf>(); }
// Releases the head table (end of a note walk): kept for the next walk when
// none is kept yet.
void LibereTabCorps();

// Head shapes by scale degree of the shape-note modes 1..6.
extern const int32_t TabCorps4Shape[7], TabCorps7ShapeAiken[7], TabCorps7ShapeSwan[7], TabCorps7ShapeWalker[7],
    TabCorps7ShapeFunk[7], TabCorps7ShapeJohnson[7];

// Reference x meaning "none".
constexpr uint16_t kXRefAucun = 0x8000;

// Draws the chord at signs[*index] for one stem direction (0 up, 1 down) and
// pass (0 ordinary, 1 notes beamed to another staff) and registers its stems
// in TabQueue; *index moves past the chord. Returns 1 when the chord goes on
// into the next one (a tie or a beam of its own group).
uint8_t TraceCorpsAccord(Portee** staff, int32_t x, uint16_t xRef, Signe* signs, int32_t* index, int32_t count,
                         int32_t time, int16_t bar, uint8_t drawFlag, uint8_t direction, uint8_t pass, uint8_t shifted,
                         VectNote2Y toScreenY, uint16_t graceIndex, uint8_t graceMode, uint8_t previous,
                         Handle headRects, uint8_t stemOption);
