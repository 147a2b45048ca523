#pragma once
// The default shapes of new slurs and beam links: a new link's record takes
// them, its slur offsets on the side its source note's stem leaves free.
#include "model/QrvLiaison.h"
#include "platform/EtatFil.h"
#include "platform/PlatformTypes.h"

struct Portee;

// The default slur and beam-link records. They are made from the first new
// link of a document (beam sizes from its staff) and forgotten when the next
// document is loaded, so that no request inherits another's defaults.
// What these units keep from one call to the next, on each thread.
struct EtatQrvLiaisonDefaut {
  DataLiaison liaisonDefaut{};
  DataAccroche accrocheDefaut{};
  bool isLiaisonDefautInited = false;
};

inline EtatQrvLiaisonDefaut& etatQrvLiaisonDefaut() { return BlocFil<EtatQrvLiaisonDefaut>(); }
// Rebuilds both records from the staff (null: standard beam sizes); the
// inited flag is left as it is.
void ResetLiaisonCouleDefautNote(Portee** staff);
// Copies the default slur record out (made first when not yet made, without
// marking it made) and back (only once it was made).
void PreserveLiaisonCouleDefautNote(DataLiaison* buffer);
void RestaureLiaisonCouleDefautNote(const DataLiaison* buffer);
// A new document: the defaults are made again from its first link.
void OublieLiaisonCouleDefaut();

// Gives a new link its default shape in the source note's effect record
// (kind 0 tie or slur, 1 beam link), keeping its ids and staff numbers.
void SetLiaisonCouleDefautNote(Portee** staff, int32_t index, int16_t kind);
