#pragma once
// The printed pieces of a note: a note that runs past its bar line (or past
// its first-part limit) is written as tied pieces, each a writable value.
// The cutting follows the bar table: a bar whose notes run on over its line,
// or whose row goes on on the same line, is not cut there.
#include <vector>

#include "platform/PlatformTypes.h"

struct Partition;
struct Portee;
struct Signe;

// Whether the row goes on in the next on the same line: a bar that changes
// inside it (a clef) is cut into rows there, and stays one bar to read.
bool ContinueeDansLaLigne(Partition** score, int32_t bar);
// Ticks from a tick to the end of its bar, over the following bars whose
// notes run on across their bar line; 9999999 while the staff cuts nothing.
int64_t LimitePiece(Portee** staff, int32_t tick);

// The printed pieces of note `index` up to bar lastBar into a caller's
// vector (emptied first): copies of its record, each with the duration of
// its piece, in order (a piece ends at a bar line unless the bar lets notes
// run on or the staff cuts none, the first piece at the note's first-part
// limit, each is a writable value); the note itself alone for a sign or a
// note without duration; empty for an index out of range.
void PiecesNoteBorne(Portee** staff, int32_t index, int32_t lastBar, std::vector<Signe>& pieces);
// Where the cutting of a note stands: a caller walking the bars in order
// resumes it bar after bar, so that a note lasting many bars is cut once
// instead of again from its start at every bar.
struct SuitePieces {
  bool entamee = false;  // the note's first piece is out
  int64_t t = 0;         // start of the next piece
  int64_t reste = 0;     // what the note lasts from there
};
// The pieces of note `index` from where `suite` stands up to bar lastBar
// (the note's own pieces from its start for a fresh suite), into `pieces`
// (emptied first); `suite` then stands after them.
void PiecesNoteSuite(Portee** staff, int32_t index, int32_t lastBar, SuitePieces& suite, std::vector<Signe>& pieces);

// True when the note carries a tie: a tie or slur starts or ends on it, or
// it prints in more than one piece.
bool IsNoteLiee(Portee** staff, int32_t index);
