#pragma once
// Beam links drawn across positions and staves: the stem tips of a chain of
// linked notes, the beam line through them, the beams and stems of one link.
// The chain itself, its order and a new link's beam counts are the model's
// (model/ChainesAccroche.h).
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/ChainesAccroche.h"
#include "model/ValeursEcrites.h"
#include "notation/ServicesNotation.h"
#include "platform/PlatformTypes.h"
#include "system/BigRect.h"

struct Portee;
struct Signe;

// The chains met while the links of a page are drawn, each walked, put in x
// order and fitted to its beam line once: a chain of n links is drawn in time
// linear in n instead of walking the whole chain again for each link. Valid
// while the notes stay as they are (one page's drawing).
struct ChaineAccrocheCalculee;
struct CacheChainesAccroche {
  std::vector<std::unique_ptr<ChaineAccrocheCalculee>> chaines;
  // (staff, note, tablature, screen) -> the chain and the note's place in it.
  std::unordered_map<uint64_t, std::pair<uint32_t, uint32_t>> notes;
  CacheChainesAccroche();
  ~CacheChainesAccroche();
  CacheChainesAccroche(const CacheChainesAccroche&) = delete;
  CacheChainesAccroche& operator=(const CacheChainesAccroche&) = delete;
};

// The chain's first and last notes (null staff and -1 without a chain) and
// whether one of its notes carries a tuplet ratio; returns the count.
int32_t GetNoteFirstLastLiaisonAccroche(Portee** staff, int32_t note, Portee*** firstStaff, int32_t* firstNote,
                                        Portee*** lastStaff, int32_t* lastNote, uint8_t* tuplet);
// The stem tip from the head y of a note's chord extreme (screen or ribbon).
int32_t AppliqueOffsetTige(Portee** staff, int32_t note, bool tablature, bool ecran, int32_t y);
// The head anchor of a note for a beam: at its stem's x, at the chord's head
// farthest from the stem tip.
bool AncreAccroche(Portee** staff, int32_t note, bool tablature, bool ecran, BigPt* out);
// The stem tips of a chain's first and last notes (in x order); 0 for a
// chain of fewer than two notes.
int16_t GetPosFirstLastLiaisonAccroche(Portee** staff, int32_t note, bool tablature, bool ecran, int32_t* firstX,
                                       int32_t* firstY, int32_t* lastX, int32_t* lastY);
// The three points of the link that leaves a note toward the next note of
// its chain in x order, on the beam line; false when it has none. The chain
// is taken from (and kept in) `cache` when one is given.
bool CalculeCoordonneesAccroche(Portee** staff, int32_t note, bool tablature, bool ecran, BigPt* start, BigPt* control,
                                BigPt* end, Portee*** farStaff, int32_t* farNote,
                                CacheChainesAccroche* cache = nullptr);
// The beams of the link leaving a note between its points (already shifted
// by dx on the page), and the stems of its two notes up to them.
void TraceAccrocheBrut(Portee** staff, int32_t note, bool tablature, int32_t dx, BigPt start, BigPt control, BigPt end,
                       CacheChainesAccroche* cache = nullptr);
// The tuplet marks over a chain (in x order, shifted by dx on the page):
// each run of two or more notes of one tuplet ratio gets its number and
// bracket from its first stem tip to its last, on the beam's side of the
// notes: below the line when it runs under the first chord's heads, above
// when over them, else as `dessous` says.
void TraceTupletsAccroche(const std::vector<MaillonAccroche>& chaine, bool tablature, int32_t dx, bool dessous);
// One stem from a head to its tip.
void TraceTige(Portee** staff, const Signe* sign, int32_t x, int32_t headY, int32_t tipY);
