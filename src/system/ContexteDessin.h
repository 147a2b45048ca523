#pragma once
// The drawing context: what a page's drawing reads as it goes, given from
// the page's entry to the staff types' slots and the painters below them
// instead of being read from the request. It carries the port drawn into, the
// destination resolution every length is scaled to (72-dpi screen units to
// `dpi`), the request's preferences and the graphic mode installed for
// drawing (its pens and spacings). A measure or a drawing that works at
// another resolution (a score's own zoom, 72 dpi for text metrics) takes a
// context of its own (AResolution) rather than changing the request's.
//
// Code not yet given a context reads the request's through
// ContexteDessinRequete(); both scale alike (system/Resolution.h).
#include "platform/PlatformTypes.h"

struct GrafPort;
struct LignesEnAttente;
struct ModeGraphique;
struct Preferences;
struct ReprisesTrace;
struct TextStyle;

struct ContexteDessin {
  GrafPort* port = nullptr;
  // The destination resolution; never 0.
  int16_t dpi = 72;
  // The request's preferences (fine lines, note names, ...); never null in a
  // context made by ContexteDessinRequete.
  const Preferences* pref = nullptr;
  // The graphic mode installed for drawing (system/DonneesModeGraphique.h:
  // engraving pens, spacings, the chord font); never null in a context made
  // by ContexteDessinRequete. It is the installed one itself, not a copy: a
  // score's mode installed while the page is drawn is the one read.
  const ModeGraphique* mode = nullptr;
  // A staff walk's scratch: a fretted tablature's string lines waiting for
  // its numbers (stafftypes/ServicesTypesPortee.h), set by the walk for its
  // own slots; null elsewhere, and the lines are drawn at once.
  LignesEnAttente* lignesTablature = nullptr;
  // Where each staff's walk stopped at the line drawn before
  // (system/ContexteRequete.h): the request's, so that a page goes on from
  // the page before. Null: each walk starts from the staff's first note.
  ReprisesTrace* reprises = nullptr;
  // A staff walk that draws the staff without its notes (the first staff of
  // a merged line: its notes come once the line ends): the walk calls no
  // note slot of the staff or its tablature.
  bool sansNotes = false;

  // A 72-dpi length at the context's resolution and back, rounded half away
  // from zero; a non-zero length never scales to 0 (as Zoom / DeZoom).
  int32_t Zoom(int32_t v) const;
  int32_t DeZoom(int32_t v) const;
  // A pen size given in units of baseDpi at the context's resolution (as
  // CvtTaillePlumeZoom).
  int16_t TaillePlume(int32_t size, int32_t baseDpi) const;
  // PenSizeZoom, FixeEpaisseurCouleur, MoveZoom and SetTextStyleHauteurZoom
  // at the context's resolution.
  void PenSize(int32_t w, int32_t h, int32_t baseDpi) const;
  void EpaisseurCouleur(int32_t w, int32_t h, int32_t baseDpi, int16_t colourIndex) const;
  void Move(int32_t dx, int32_t dy) const;
  void TextStyleHauteur(const TextStyle* style, int16_t size) const;
  // The same context at another resolution (0 becomes 1).
  ContexteDessin AResolution(int16_t autreDpi) const {
    ContexteDessin c = *this;
    c.dpi = autreDpi == 0 ? int16_t(1) : autreDpi;
    return c;
  }
};

// The request's context: its current port, destination resolution,
// preferences and installed graphic mode. Made once where a page or a measure starts, and for the old
// entries that other units still call without a context.
ContexteDessin ContexteDessinRequete();
