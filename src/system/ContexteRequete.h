#pragma once
// The state of one preview request, in one record. A request starts from a
// fresh record (NouveauContexteRequete), so nothing one request sets or
// forgets reaches the next: the stream and the native version being read,
// the preferences, the drawing scale and pen, the folders a tablature import
// points at its resources, the tagged-file source, the neck table, the lists
// of missed fonts, the time budget and the reason of a failure. Each thread
// has its own (Requete(), a block of the thread's state, platform/EtatFil.h).
//
// State of an upper layer that a request must not carry over and that the
// record cannot hold (its type lives above) is given back through a release
// slot (below).
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/EtatFil.h"
#include "platform/PlatformTypes.h"
#include "system/ContexteRequete.h"
#include "system/Dossiers.h"
#include "system/Preferences.h"
#include "system/QrvFiles.h"

// Where a staff's drawing walk to a line's first shown note stopped for the
// line from `debutLigne` to `finLigne` (notation/AffichePortee.cpp): the
// notes before `index` (whose step starts at `temps`) neither sound there nor
// carry a tie or slur past it, nor then at any later line. Lines are drawn in
// order, so the next line's walk goes on from there. Valid for the staff
// `portee` while its score's versionNotes is `version`.
struct RepriseTrace {
  const void* portee = nullptr;
  int32_t debutLigne = 0;
  int32_t finLigne = 0;
  int32_t index = -1;
  int64_t temps = 0;
  uint32_t version = 0;
};
// The request's walk resume points, one per staff drawn.
struct ReprisesTrace {
  std::vector<RepriseTrace> parPortee;
};

struct ContexteRequete {
  // The document byte stream and its two back-end slots (system/QrvFiles.h).
  IoCustom ioCustom = {};
  ReadCarProc ReadCar = ReadCarFile;
  WriteCarProc WriteCar = WriteCarFile;
  // The version of the native document being read; 0 when none is.
  uint16_t VersionQuarvelLoad = 0;

  // The user's settings (system/Preferences.h).
  Preferences pref = kPreferencesDefaut;
  FontesPrefs fontesPrefs = {};
  // The missed fonts of the document, names joined by commas (text/Fontes.h).
  char strLibFontesInconnues[256] = {};
  char strLibFontesSubstitues[256] = {};

  // Texts and paths are UTF-8 (text/UTFText.h).
  uint8_t UnicodeApplication = 1;
  // Whether pref.modeGraphiqueUser holds the built-in graphic mode yet: it
  // names a font, found in the text layer on first use (layout/ModeGraphique.h).
  bool modeGraphiqueUserPret = false;

  // The destination resolution every length is drawn at (layout/Zoom.h);
  // never 0. The screen's until a page is drawn.
  int16_t dpiDest = 72;
  // The pen height last set by PenSizeZoom or FixeEpaisseurCouleur.
  int16_t LastDY = 0;

  // Folders a tablature import points at the bundle's resources for its necks
  // (system/Dossiers.h); not set otherwise.
  CheminVol PathApplication = {0, 0};
  CheminVol PathNecks = {0, 0};
  // The neck table (model/Necks.h): the necks a document brought in must not
  // stand in for the next document's own necks of the same id.
  Handle GlobalTabNeck = nullptr;
  // The tagged-file reader's one source (system/TagParam.h): a memory block,
  // when set, wins over the file; the file's last value, 65535 at its end.
  FILE* fglob = nullptr;
  Handle hglob = nullptr;
  int32_t posGlob = 0;
  uint16_t tagLastCarRead = 0;

  // The time budget (system/BudgetRequete.h): whether the request is bounded
  // and when it runs out.
  bool budgetBorne = false;
  std::chrono::steady_clock::time_point budgetEcheance = {};

  // Why the load failed, in words; empty while it has not.
  char raisonEchec[512] = {};

  // How many times the request laid a document's pages out
  // (RecalculeMiseEnPage): a load lays them out once its layout is settled.
  uint32_t misesEnPage = 0;

  // The staff walks' resume points from line to line and page to page, given
  // to the walks by their drawing context (system/ContexteDessin.h).
  ReprisesTrace reprisesTrace;

  ~ContexteRequete();
};

// Forgets the resume point of a staff given back (its handle).
void OublieRepriseTrace(const void* portee);

// The request under way on this thread.
inline ContexteRequete& Requete() { return BlocFil<ContexteRequete>(); }

// Ends what the request before left open (its stream, its neck table, what
// the release slots give back) and starts the next from a fresh record.
void NouveauContexteRequete();
// State of an upper layer that a request changes and that the record cannot
// hold (its type lives above): its owner installs a release slot, run by
// NouveauContexteRequete before the fresh record. False when the table (8
// slots) is full; installing the same slot twice keeps one.
bool InstalleFinRequete(void (*fin)());
