#pragma once
// Notations of a MusicXML note: ornaments, technical indications,
// articulations, fermatas, arpeggios and free accidentals become marks of the
// note (a few technical elements set note fields instead), and the tuplet
// elements set the display of a starting tuplet and open or close its span.
#include <cstdint>

#include "import/XMLBrowser.h"

struct Mark;
struct Partition;
struct Portee;

// Mark codes the import makes, beside those the model names.
enum : uint8_t {
  kXMLMarkTrille = 31,  // 32 flat, 33 sharp, 34 natural
  kXMLMarkAccident = 99,
};

// How the tuplet elements of a note open or close the span of its notes
// (bits: a note may do both).
enum : int { kXMLTupletAucun = 0, kXMLTupletDebut = 1, kXMLTupletFin = 2 };
// The display bits of a tuplet word: number as ratio, bracket, curve, hidden
// number; the side asked for (kTupletDessus, kTupletDessous).
constexpr uint16_t kXMLAffichageTuplet = 0xCF00;
// The display bits a starting tuplet element gives its span: bracket (or a
// curve), the number as a ratio or hidden, above or below the notes.
uint16_t AffichageTuplet(XMLElt* t);

// "sharp" 1, "natural" 0, "flat" 3, "double-sharp" and "sharp-sharp" 4,
// "flat-flat" 5, anything else 2 (none). Exact case.
int32_t XMLCvtAccidentalEnAlteration(const char* text);
// Flip and offsets of a mark from the element's placement and relative
// position (tenths), for the note at index.
void SetMarkPosition(const XMLElt* element, Portee** staff, int32_t index, Mark* mark);
void ProcessFermata(XMLElt* fermata, Portee** staff, int32_t index);
// Every notations element family of a note, in order: ornaments, technical,
// articulations, fermatas, arpeggios, accidental marks, other notations, then
// the tuplets. Returns what they do to the span (kXMLTuplet bits). In a bar
// whose staff prints more than one voice (severalVoices), the articulations
// the file does not place stand on the stem side, away from the other voice.
int XMLProcessNotations(XMLElt* notations, Portee** staff, int32_t index, bool severalVoices = false);
// Once the stems are final: marks above or below the staff move clear of
// their note and its stem, marks near the head off the staff lines (accents
// half a space off the head); a note's stacked articulations move together.
void XMLAjusteMarks(Partition** score);
// Trills with a wavy line: the trill's note keeps where the line ends, after
// the last note it spans; the drawing runs the waves there. Forgetting drops
// what waits.
void XMLAppliqueOndes(Partition** score);
// A wavy line that stops on a grace note ends at the grace note's tick: at
// the end of the trilled note it follows, or before the note it leads to.
void XMLFinOndeSurGrace(XMLElt* note, Portee** staff, int32_t tick);
void XMLOublieOndes();
// A rest only takes its fermatas and its tuplet.
int XMLProcessNotationsSilence(XMLElt* notations, Portee** staff, int32_t index);
