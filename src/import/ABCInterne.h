#pragma once
// What the ABC reader hands the music-line transfer: the tunes of one import
// with their header texts and their parts' music text. Private to the two
// units of the importer.
#include <cstdint>
#include <string>
#include <vector>

struct Document;

// The header texts of a tune, in the order the document's comments list them.
enum ChampABC : int {
  kChampT,
  kChampA,
  kChampS,
  kChampB,
  kChampC,
  kChampD,
  kChampG,
  kChampI,
  kChampZ,
  kChampO,
  kChampN,
  kChampR,
  kChampE,
  kChampM,  // the meter of the last 'M:' line
  kChampK,  // the key of the first 'K:' line
  kChampP,  // the playing order ('P:' with more than one letter)
  kChampL,
  kChampQ,
  kNbChampsABC
};

// Longest text kept for one header field (a document title holds 1024 bytes).
constexpr size_t kMaxChampABC = 1021;

// One part: its letter ('?' for music met before any 'P:') and its music
// text, the joined music lines each ended by a backslash, with the header
// values that matter for the music as inline tags "@TAG value@".
struct PartieABC {
  uint16_t lettre;
  std::string texte;
};

// Where a tune's systems end ('I:linebreak'): at the end of a music line not
// continued by a backslash, at a '$' or a '!' in the music (decorations are
// then written "+trill+"), any of these, or nowhere (the layout breaks the
// lines).
enum : uint8_t { kSautFinLigne = 1, kSautDollar = 2, kSautExclamation = 4 };

struct MusiqueABC {
  Document* document = nullptr;
  int16_t reference = 0;
  bool referenceLue = false;
  std::string champs[kNbChampsABC];
  std::vector<PartieABC> parties;
  int32_t partieCourante = -1;
  uint8_t sautsLigne = kSautFinLigne;
  // The tune's staff layout ("%%staves" or "%%score"): its voices in braces,
  // brackets and parentheses; the tune's own first one, else the file's.
  std::string portees;
  bool porteesPropres = false;
  bool musiqueLue = false;  // a music line of the tune was read
  // A staff layout came after the music began: the staves change on the way.
  bool porteesChangent = false;
  // The user symbols ('U:') in force, the file's then the tune's, as the
  // tags every new part of the tune starts with.
  std::string symboles;
  // Grace notes are slurred to their note unless the tune says otherwise.
  bool coulesGraces = true;
  // Bar numbers ("%%barnumbers N", "%%measurenb N"): every N bars, at each
  // system's start for 0, none below 0.
  int32_t numerosMesure = -1;
};

// The whole import's settings the transfer reads.
struct ContexteABC {
  bool fichierOrvanta = false;       // written by the application itself
  bool questionRefusee = false;      // an "Illegal character" question was declined
  std::vector<int32_t> finsSysteme;  // ticks where the music's systems end
  // Rests of several bars ('Z4', 'X4'), from the tick of their first bar to
  // their end: each is shown as one bar with the count over it.
  struct SilenceMultiple {
    int32_t debut;
    int32_t fin;
  };
  std::vector<SilenceMultiple> silencesMultiples;
  // The staves change on the way: a system shows only the staves with music in it.
  bool porteesVariables = false;
};

// Builds the score of the document's current score from one tune; 1 on
// success.
int16_t TransfereMusiqueABCVersOrvanta(Document* doc, MusiqueABC* tune, int16_t first, ContexteABC* contexte);
// Transfers one part (by letter) of a tune onto the score; 1 to go on.
int16_t TransferePartieABC(Document* doc, MusiqueABC* tune, uint16_t lettre, struct TransfertABC* transfert);
