#pragma once
// The preferences record `pref`, which every layer reads: the user's
// settings, which every load starts from. It is a member of the request's
// context (system/ContexteRequete.h); each field gets its default (with the
// reason where it changes output) in kPreferencesDefaut below, and every
// request starts from those defaults.
#include "platform/PlatformTypes.h"
#include "system/DonneesModeGraphique.h"
#include "system/DonneesZorodava.h"

struct Preferences {
  ModeGraphique modeGraphiqueUser;  // the user's graphic mode; new scores take it
  int16_t epaisseurMinImpression1;  // minimum printed bar-line thickness, 1/288 inch
  int16_t epaisseurMinImpression2;  // minimum printed staff, ledger and stem thickness
  uint8_t traitsFins;               // fine rendering: lines below a pixel drawn lighter
  uint8_t moteurTexteUnicode;       // text through the Unicode engine
  uint8_t traitsAntialias;          // anti-aliased lines
  uint8_t listeFontesInconnues;     // unknown fonts are listed
  uint8_t listeFontesSubstituees;   // substituted fonts are listed
  uint8_t nomsNotesLettres;         // note names as letters (C D E ...) rather than syllables
  int32_t tailleTampon;             // transfer buffer, bytes
  uint8_t memoireTemporaire;        // temporary memory may be used (up to its cap)
  uint8_t traitsAntialiasSplines;   // anti-aliased dashed, dotted and wavy splines
  ZorodavaSetup zorodavaUser;       // the user's spacing settings; new scores take them
  int16_t resolutionModePage;       // resolution of the page-mode view
  uint8_t afficheLimitesPage;       // page limits drawn over the ribbon's staves
  int16_t couleurLimitesPage;       // their colour index
  uint8_t gouttiereLarge;           // the ribbon's staves start 24 pixels in rather than 12
  uint8_t formeAutoCoules;          // slurs shaped clear of the notes they span (the MusicXML import forces it on)
  // Chord-diagram dots: 0 plain, 1 coloured by note name, any other value by
  // chord degree.
  uint8_t couleurDoigteDiagrammes;
  uint8_t diagrammesGaucher;  // chord diagrams drawn for the left hand (strings mirrored)
};

// The defaults, with why where a value changes the pages.
inline constexpr Preferences kPreferencesDefaut = {
    // The request driver fills it with the built-in defaults at each load.
    ModeGraphique{},
    // No printed line thinner than the virtual printer draws a bar line at 576 dpi.
    2,
    // A hairline: a document's own thicker lines are never changed.
    1,
    // Off: at 576 dpi no line of the graphic mode is below a pixel, and lines keep their colour.
    0,
    // Text is measured and drawn by the Unicode engine.
    1,
    // On: curves and slanted lines are drawn smooth.
    1,
    // Kept: a document's missing fonts are recorded.
    1,
    1,
    // Letters: the request driver asks for them after every load.
    1,
    // 64 KiB.
    64 * 1024,
    // Allowed.
    1,
    // On: dotted splines get smooth dots, which pictures keep as images with alpha.
    1,
    // The factory spacing settings, switched off: a score spaces by time unless
    // its document turns the engine on.
    ZorodavaSetup{0, 1, 1, 0, {200, 160, 120, 72, 56, 48, 40}, 8, 40, 35, 8, 300, 9999, 600, 35},
    // The screen's.
    72,
    // Off: a preview shows no editing aid.
    0,
    // Red.
    35,
    // Narrow.
    0,
    // Off: a document's slurs keep the shapes stored with them; the MusicXML
    // import turns it on for its own reshaping.
    0,
    // Plain dots: a printed diagram reads in any ink.
    0,
    // Right-handed.
    0,
};

// Which fonts a document names that the text engine did not find, or found
// under another name, are listed; and whether the music font always prints
// as its print font.
struct FontesPrefs {
  uint8_t listUnknownFonts = 1;
  uint8_t listSubstitutedFonts = 1;
  uint8_t musicPrintFontAlways = 0;
};

// The current request's are Requete().pref (system/ContexteRequete.h).

// Puts `pref` back to its defaults.
void PreferencesParDefaut();
