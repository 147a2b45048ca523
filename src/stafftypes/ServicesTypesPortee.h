#pragma once
// SHARED(services): the calls the layers below the staff types make into them
// (the model above all): the installers that fill a new staff's operation
// slots (stafftypes/VecteursPortee.h), staff lines, time-signature texts and
// the tablature record. Each group says which file defines it.
#include <utility>
#include <vector>
#include "model/DonneesLigneTexte.h"
#include "platform/PlatformTypes.h"

struct ContexteDessin;
struct DivisionTemporelle;
struct LigneTexte;
struct MacRegion;
struct NoteAnalyse;
struct Partition;
struct Portee;
struct Rect;
struct Signe;
struct Tablature;
struct TaquetKaraoke;
struct TextStyle;

// The standard five-line staff (type 0) and drums on a standard staff (type 8)
// (PorteeQuarvel.cpp).
void InitPorteeQuarvel(Portee** staff);
void InitPorteeBatterieStd(Portee** staff);
// The numerator and denominator texts of a time signature (each at least 24
// bytes); 1 for a symbol. A meter of a beat type per term gives its first
// fraction here; the fractions below give them all.
int16_t CvtDivisionTemporelleEnString(const DivisionTemporelle* division, char* top, char* bottom);
// The fractions a time signature shows side by side, joined by plus signs:
// one for every meter but one that gives each term its own beat type. The
// result is 1 for a symbol (held in the first top text).
struct FractionsSignature {
  int16_t nombre;
  char haut[6][24];
  char bas[6][24];
};
int16_t CvtDivisionTemporelleEnFractions(const DivisionTemporelle* division, FractionsSignature* out);
// The width of those fractions and of the plus signs between them in the
// current font (the music font at the staff's size).
int32_t LargeurFractionsSignature(const ContexteDessin& dc, const FractionsSignature& fractions);
int32_t LargeurFractionsSignature(const FractionsSignature& fractions);

// The drum staff type (type 2) (PorteeBatterie.cpp).
void InitPorteeBatterie(Portee** staff);
// Lyrics (type 3), tempo (type 4) and digital audio track (type 10) staff
// types (PorteeParoleTempoPiste.cpp).
void InitPorteeParole(Portee** staff);
void InitPorteeTempo(Portee** staff);
// A rate code and bit depth of 0 mean the defaults.
void InitPorteePisteNumerique(Portee** staff, uint32_t rateCode, int16_t bits);
// The score's own tempo in quarters per minute: integer part and 65535ths.
float GetTempoFinPartition(Partition** score);
// The tempo a tempo-staff note carries: its integer part stands in the played
// percentage field, its 32000ths in the arpeggio offset.
float CvtNoteEnTempo(const Signe* note);
void InjecteTempoDansNote(Signe* note, float tempo);
// The tempo an old document's tempo-staff note meant by its pitch.
float CvtOldHauteurTempoToNewTempo(const Signe* note);
// The page rectangle of the cell of a digital track's bar on a pass; false
// when the bar has no cell.
bool CalculeAireCelluleEcranPisteNumerique(const ContexteDessin& dc, Partition** score, Portee** staff, int32_t bar,
                                           int32_t pass, Rect* out, int32_t xOffset);
bool CalculeAireCelluleEcranPisteNumerique(Partition** score, Portee** staff, int32_t bar, int32_t pass, Rect* out,
                                           int32_t xOffset);
// A digital track's cells from the bar of startTick to that of endTick, one
// row per played pass, then its markers.
void AffichePisteNumerique(Partition** score, Portee** staff, int32_t xOffset, int32_t startTick, int32_t endTick);
// The tablature staff type (type 7) (PorteeTablature.cpp).
void InitPorteeTablature(Portee** staff);
// The Gregorian staff type (type 9) (PorteeGregorien.cpp).
void InitPorteeGregorien(Portee** staff);

// The text lines of a staff: lyrics and chord names (PorteeKaraoke.cpp).
// The spacing columns of a bar of a text line (at most kMaxTaquetsMesure):
// one per note or chord in column mode 3, else, with the fallback, the
// divisions of the column mode. withPixels fills the x and width fields,
// withTimes the time and duration. Returns the count.
int16_t CalculeTableauTaquetKaraokeMesure(TaquetKaraoke* columns, Portee** staff, uint32_t mode, uint16_t parameter,
                                          int16_t bar, uint8_t withPixels, uint8_t withTimes, int8_t fallback);
// The bytes of a cell's plain text that belong to column n: start after n
// syllables, end just past the separator (' ', '-', '_') that ends the
// syllable, or the text's end. missing (may be null) counts the syllables
// the text lacks before column n.
void GetBoundsStringTaquet(const char* cellText, int16_t n, int32_t* start, int32_t* end, int32_t* missing);
// The column cursor over a text line (1 lyrics, 2 chord names), owned by the
// walk that uses it: GetTaquetIndex starts it afresh, GetNextTaquet and
// GetTexteLastTaquet go on from where it stands.
struct CurseurTaquets {
  Portee** portee = nullptr;
  uint32_t ligne = 0;
  int16_t mesure = 0;
  int32_t indexDebutMesure = 0;  // global index of the bar's first column
  int16_t nbTaquetsMesure = -1;  // -1: the bar's columns are not built yet
  int32_t indexDemande = 0;
  bool texteAJour = false;
  int16_t passageTexte = 0;
  char texte[512] = {};  // the bar's cell text: kTailleTexteCellule bytes
};
// The column of a global index, counted from the first bar, into `out` with
// its time and x absolute; 1 when found, 0 past the last bar (bar = bar
// count, the time the score's end). `columns` holds kMaxTaquetsMesure
// entries: the current bar's.
int16_t GetTaquetIndex(CurseurTaquets& cursor, TaquetKaraoke* columns, Portee** staff, uint32_t line, int32_t index,
                       TaquetKaraoke* out, int16_t* bar, int16_t* indexInBar);
// The column after the last one asked.
int16_t GetNextTaquet(CurseurTaquets& cursor, TaquetKaraoke* columns, TaquetKaraoke* out, int16_t* bar,
                      int16_t* indexInBar);
// The syllable of the last column asked in a verse, without its separator
// (out holds kTailleTexteCellule bytes).
void GetTexteLastTaquet(CurseurTaquets& cursor, char* out, int16_t verse);
// Their cells (CellulesKaraoke.cpp).
// Edits the display rows of the lyric verses over bars first..last: 1 inserts
// a row, 2 hides the verse of a row, 3 compacts the rows, 4 shows every verse.
enum : int16_t {
  kActionCellulesInsereLigne = 1,
  kActionCellulesSupprimeLigne = 2,
  kActionCellulesCompacte = 3,
  kActionCellulesToutAffiche = 4,
};
void DoActionCellulesParoles(Partition** score, Portee** staff, int16_t action, int16_t first, int16_t last,
                             int16_t row);
// Their drawing (TraceLigneTexte.cpp).
// Draws one cell of a text line in its rectangle: its syllables on the
// columns of the bar, hyphens and extender lines, its markers (shown as text
// with showCodes).
void AfficheLigneTexte(Portee** staff, const LigneTexte* line, int16_t bar, const Rect* cell, Handle text,
                       const TextStyle* style, uint8_t showCodes, VectTraiteTaquet hook);
// How far the chord names of the system that holds bar `bar` rise over
// their row, in pixels: the names of a system share one row, as high as the
// one that rises most over its notes. Endings and signs stand over it.
// Measured once per system and kept while the system's bars stand where
// they stood; MesureNomsAccordsSysteme measures it again where a system's
// drawing starts.
int32_t RehausseNomsAccordsSysteme(const ContexteDessin& dc, Portee** staff, int16_t bar);
void MesureNomsAccordsSysteme(const ContexteDessin& dc, Portee** staff, int16_t bar);
// The guide lines and labels of the staff's shown text lines over a rectangle.
void TraceFondLigneTextes(const ContexteDessin& dc, Portee** staff, const Rect* rect);
void TraceFondLigneTextes(Portee** staff, const Rect* rect);
// The bar lines of the staff's shown text lines at x (drawn with their guides).
void TraceBarreMesureLigneTextes(const ContexteDessin& dc, Portee** staff, int16_t x);
void TraceBarreMesureLigneTextes(Portee** staff, int16_t x);

// Accordion chords (DoigteAccordeon.cpp).
// The bass chord of the accordion's table whose notes best match a note list
// (ended by a negative pitch) at a tick: single bass notes on strong beats,
// chords on weak ones; push and/or pull rows as asked. The text (at least 64
// bytes) gets its name, empty when none matches.
void CalculeAccordAccordeonSelonNotes(Partition** score, Portee** staff, int32_t tick, const NoteAnalyse* notes,
                                      int16_t pull, int16_t push, char* text);
// The pitches of the bass chord a text names (ended by 65535); 0 when the
// table holds no such name.
int16_t CvtAccordAccordeonEnListeNotes(Portee** staff, const char* text, uint16_t* pitches);
// The accordion tablature's deferred note drawing (TablatureAccordeon.cpp):
// opened before a staff's notes are walked and flushed after. The flush
// writes the queued notes column by column and returns the x offset of
// note `index` in its column (0 when not queued); with `width` it measures
// that note instead of stopping there; draw 0 only measures.
void InitDisplayTablatureAccordeon();
int16_t EndDisplayTablatureAccordeon(const ContexteDessin& dc, Portee** staff, int32_t index, int16_t* width,
                                     uint8_t draw);
int16_t EndDisplayTablatureAccordeon(Portee** staff, int32_t index, int16_t* width, uint8_t draw);
// The fretted tablature's string lines drawn by a staff's walk
// (TablatureGuitare.cpp): opened before the staff's background, they wait
// for its numbers and, closed once the notes are drawn, are drawn broken
// where a number stands instead of erased under each one. The wait is the
// walk's own, given to the staff's slots in its drawing context
// (ContexteDessin::lignesTablature); without one the lines are drawn at once.
// Each number's box is a gap in the line it stands on: a page's writer keeps
// every fill it is given, and a box erased under each number cost as much as
// the number again.
struct LignesEnAttente {
  Portee** ouverte = nullptr;  // the staff whose walk opened the wait
  bool attend = false;         // its lines are waiting
  int lignes = 0;
  int16_t gauche = 0, longueur = 0, epaisseur = 0, couleur = 0;
  float haut = 0.0f, interligne = 0.0f, e = 0.0f;
  MacRegion** clip = nullptr;  // the background's clip
  std::vector<Rect> trous;
  std::vector<std::pair<int16_t, int16_t>> morceaux;  // scratch: one line's gaps
};
void OuvreLignesTablature(const ContexteDessin& dc, Portee** staff);
void FermeLignesTablature(const ContexteDessin& dc, Portee** staff);

// The tablature record of a staff (Tablature.cpp).
// Creates the staff's record when it has none (kind 0 fretted, 2000
// harmonica, 3000 accordion) and returns it.
Tablature** NewTablature(Portee** staff, uint32_t kind);
// Puts the group forwarders in the slots of a staff whose record is a window
// on its group's.
void ClearVecteursTablature(Portee** staff);
// Installs the slots of the record's kind after the staff was read, and the
// staff's note-position slots that follow from its type.
void InitVecteursTablature(Portee** staff, uint32_t kind);
// Frees the record and clears the staff's field.
void DisposeTablature(Portee** staff);
// Marks of the staff's notes are drawn as on grace notes (a record serves it).
bool IsStaffDisplayMarkAsGrace(Portee** staff);
// Page drawing must run the fingering first: a record on a staff not of the
// tablature type, not computed.
bool IsNecessaireCalculTablature(Portee** staff);
// The note, header and grace styles take the preferences' defaults.
void SetDefaultStyleTablature(Portee** staff);
// The y of a note on the staff's tablature (screen), on its group's (ribbon).
int16_t CvtIndexNoteEnPosEcranLinTablature(Portee** staff, int32_t index);
int16_t CvtIndexNoteEnPosRubanLinTablature(Portee** staff, int32_t index);
