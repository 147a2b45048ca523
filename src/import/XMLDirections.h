#pragma once
// Directions of a MusicXML import: dynamics, wedges, pedals, octave shifts,
// words and rehearsal marks; jumps and tempo marks of direction events.
#include <cstdint>

#include "import/XMLMusicFrame.h"

struct Document;
struct FontInfo;
struct Partition;
struct Portee;

// Object units per staff space of the heights the import gives staff texts:
// a direction's position is counted in eighths of a staff space.
constexpr float kXMLUniteObjet = 8.0f;

// Brackets and dashes wait for the notes they span: once the stems are
// final, each becomes a line between its first and last notes (a square
// bracket, or a plain or dashed line) above or below the staff, clear of the
// notes between. Forgetting drops those still waiting.
void XMLAppliqueLignesDirections(Partition** score);
void XMLOublieLignesDirections();
// A wavy line without a trill sign over (or, `dessus` false, under) the notes
// of a staff from `debut` to `fin` (the end of its last note), waiting with
// the brackets.
void XMLAjouteLigneOndulee(Portee** staff, int32_t debut, int32_t fin, bool dessus);
// Between-staves flags of the dynamics of brace groups, once every object is in.
void XMLFinalizeDynamics(Document* doc);
// Once notes, stems, lyrics and chord names are in: every mark and word
// placed over or under a staff moves off the heads and stems it stands at (or
// spans); one under the staff that would fall on the lyric rows goes below
// them, one over it that would fall on the chord names goes above them.
void XMLDegageDirections(Document* doc);
// The same for the dynamics alone (hairpins, pedal, octave and tempo marks
// included), for an import that places its words itself.
void XMLDegageDynamiques(Partition** score);
// Once the bars have their widths (inside the slurs' shaping settings): a
// mark or word over or under a staff stands clear of all the ink under its
// whole width, not only of its own note: the heads, ledger lines, stems and
// beams of the notes its letters reach over.
void XMLDegageMarquesDeLeurLargeur(Partition** score);
// Once the slurs are shaped (inside the shaping settings' scope): the words,
// tempo marks and dynamics over a staff that a slur over it would run
// through go up, clear above the slur.
void XMLDegageMotsDesCoules(Partition** score);
// Last: the marks and words of a staff on one side that would cover one
// another (or the score's segno and coda signs over it) stand one beyond
// the other, away from the staff, instead of overprinting.
void XMLEmpileMarques(Partition** score);
// The metrics of a font at a size (0 stands for 12), in the unzoomed 72-dpi
// points the import places texts in; the port's font is left as it was.
void XMLMetriquesPolice72(int16_t font, int16_t size, FontInfo* info);

// One "direction" event of the replay, at the tick where it stands, in a
// measure that ends at `finMesure` (-1 unknown).
void XMLApplyDirectionEvent(const XMLEvent& event, int32_t tick, Document* doc, int32_t finMesure = -1);

// One "figured-bass" event: the stack of figures, top first, as a staff text
// under the note that follows it (each figure's accidentals as their signs).
void XMLApplyFiguredBassEvent(const XMLEvent& event, int32_t tick, Document* doc, int32_t finMesure = -1);
// The readers of direction-type children, also called by the notes pass for
// the dynamics and wedges of a note's notations: the staff, the start, the
// note's index (-1 for none), the divisions and the placement (-1 absent,
// 0 below, 1 above); a direction event also gives the end of its measure, so
// that one at that end stays in it. Words and dynamics of one direction on
// one row follow each other: `avance` (when given) holds the points the row
// has reached and is moved past the new text.
void XMLProcessDynamic(XMLElt* element, Portee** staff, int32_t tick, int32_t index, int32_t divisions,
                       int32_t placement, int32_t finMesure = -1, float* avance = nullptr);
void XMLProcessWedge(XMLElt* element, Portee** staff, int32_t tick, int32_t index, int32_t divisions, int32_t placement,
                     int32_t finMesure = -1);
void XMLProcessPedal(XMLElt* element, Portee** staff, int32_t tick, int32_t index, int32_t divisions, int32_t placement,
                     int32_t finMesure = -1);
void XMLProcessOctaveShift(XMLElt* element, Portee** staff, int32_t tick, int32_t index, int32_t divisions,
                           int32_t placement, int32_t finMesure = -1);
void XMLProcessRehearsal(XMLElt* element, Portee** staff, int32_t tick, int32_t index, int32_t divisions,
                         int32_t placement);
void XMLProcessWord(XMLElt* element, Portee** staff, int32_t tick, int32_t index, int32_t divisions, int32_t placement,
                    int32_t finMesure = -1, float* avance = nullptr);

// Where a direction stands: x its tick (moved by the direction's offset), y
// in eighths of a staff space below the bottom line (negative above), and
// when asked the file's relative-x in the staff's horizontal units. A
// position at or past `finMesure` (when given) is the end of its own measure,
// not the next one: x is then two ticks before the end and the answer true.
bool XMLCalculePosXY(XMLElt* element, Portee** staff, int32_t index, int32_t tick, int32_t divisions, float* x,
                     float* y, int32_t placement, float* relativeX, int32_t finMesure = -1);

// The ordinal of a value among the jump labels of its kind ("SEGN", "CODA",
// "CAPO", "FINE") in order of first appearance over the import; a new value
// takes the next one.
int32_t GetValueFromJumpDict(const char* kind, const char* value);
