// Playback position and stop: the velocity of a note, whether a score is
// playing, stopping with nothing playing, and stopping a score that plays
// (its notes, its output, its devices and the playback tables).
#include <gtest/gtest.h>

#include "SoundFixtures.h"
#include "model/Portee.h"
#include "sound/DoubleBuffer.h"
#include "sound/Lecture.h"
#include "sound/OrganeDigit.h"
#include "sound/SCvtdgit.h"
#include "sound/SINSTRUM.h"

using tamrel_test::PartitionSon;

namespace {

// Output routines handed to FixeSortieMaterielle so that installing the device and its double
// buffer succeeds without hardware; starting reports 1 and stopping reports 0.
int16_t Demarre() { return 1; }
int16_t Arrete() { return 0; }
constexpr SortieMaterielle kStub = {Demarre, Arrete};

}  // namespace

// Each row is traced through ReajusteNoteVelocite. For example, 60 at velocity 100 with
// transposition 2 and factor 64 gives height 62 and velocity 100 × 64 / 127 = 50.39, kept as 50.
// An offset of 40 gives 140, which is clamped to 127. An offset of -30 gives -20, which ends at 0.
// A height pushed to 130 or -1 keeps that height but is silenced.
TEST(Lecture, NotesAreTransposedAndTheirVelocityScaled) {
  struct Cas {
    int16_t hauteur, velocite, transposition, decalage, facteur;
    int16_t hauteur2, velocite2;
  };
  // Input height, velocity, transposition, velocity offset and factor, then the height and
  // velocity expected back.
  const Cas cas[] = {
      {120, 100, 10, 0, 127, 130, 0},                                 // out of range: silent
      {5, 100, -6, 0, 127, -1, 0},    {60, 100, 0, 0, 127, 60, 100},  // factor 127, no offset: unchanged
      {60, 100, 2, 0, 64, 62, 50},                                    // 100 x 64 / 127
      {60, 100, 0, 40, 127, 60, 127},                                 // clamped
      {60, 10, 0, -30, 127, 60, 0},   {60, -1, 0, 0, 127, 60, 0},     // -1 x 127 / 127 toward zero
  };
  for (const Cas& c : cas) {
    int16_t h = c.hauteur, v = c.velocite;
    // Height and velocity are adjusted in place through their pointers, so each case works on its
    // own copies.
    ReajusteNoteVelocite(&h, &v, c.transposition, c.decalage, c.facteur);
    // The failure message names the input pair so the row can be found.
    EXPECT_EQ(h, c.hauteur2) << c.hauteur << " " << c.velocite;
    EXPECT_EQ(v, c.velocite2) << c.hauteur << " " << c.velocite;
  }
}

// Playback state lives in the process-wide etatLecture, so the test puts back every field it
// changes.
TEST(Lecture, NothingPlaysUntilAScoreIsSet) {
  PartitionSon s;
  // A null score is never reported as playing.
  EXPECT_FALSE(IsPartitionMusiqueEnCours(nullptr));
  EXPECT_FALSE(IsPartitionMusiqueEnCours(s.score()));
  EXPECT_EQ(GetDialogMusiqueEnCours(), nullptr);
  // Positions far from the reset value show that ArreteMusique puts them back even when no score
  // is set.
  etatLecture().PosTickInstant = etatLecture().PosTick = 5000.0;
  // A nonzero table type must survive a stop with nothing playing, unlike the full stop below,
  // which frees the table.
  etatLecture().TabCircTick.type = 3;
  ArreteMusique(1);
  // Only the positions go back.
  EXPECT_EQ(GetPosTickInstant(), -1.0f);
  EXPECT_EQ(etatLecture().PosTick, -1.0);
  EXPECT_EQ(etatLecture().TabCircTick.type, 3);
  // Clear the type so the table is not treated as in use by later tests.
  etatLecture().TabCircTick.type = 0;

  // The score of another document is not the one playing.
  etatLecture().partitionEnCours = s.score();
  // A score counts as playing only when the dialog is its own document too; a matching score with
  // no dialog is not enough.
  etatLecture().dialogPartitionEnCours = nullptr;
  EXPECT_FALSE(IsPartitionMusiqueEnCours(s.score()));
  etatLecture().dialogPartitionEnCours = (*s.score())->document;
  EXPECT_TRUE(IsPartitionMusiqueEnCours(s.score()));
  EXPECT_EQ(GetDialogMusiqueEnCours(), (*s.score())->document);
  // Restore both fields so later tests start with nothing playing.
  etatLecture().partitionEnCours = nullptr;
  etatLecture().dialogPartitionEnCours = nullptr;
}

// Builds a staff with a real digital device and held notes, fills every playback table, then
// checks that a single ArreteMusique undoes all of it.
TEST(Lecture, StoppingAPlayingScoreReleasesEverything) {
  // GlobalDigitParam is global and may change when the device starts; it is saved here and
  // restored at the end.
  const ParamDigit sauve = etatDoubleBuffer().GlobalDigitParam;
  // Without an output installed, InitInstrumentPortee does not install the device.
  FixeSortieMaterielle(&kStub);
  PartitionSon s;
  Portee** staff = NewPortee(s.score(), kTypePorteeStandard);
  const int16_t i = AjouteInstrument(s.score());
  Instrument* r = GetInstrument(s.score(), i);
  r->organCode = kOrganeObsn;
  r->digitArea.ownSounds = 1;
  // Room for the header, 100 16-bit samples and kSurplusDigit extra bytes.
  Handle h = NewHandleClear(100 * 2 + kSurplusDigit);
  EnteteDigit e = {};
  e.bits = 16;
  e.rate = 0xAC440000;
  e.byteA = 60;
  e.count = 100;
  SetEnteteDigit(h, e);
  // A ramp of samples written just after the header.
  for (int k = 0; k < 100; k++) reinterpret_cast<int16_t*>(*h + kTailleEnteteDigit)[k] = int16_t(k * 100);
  (*r->sampleHandles.Ecrit(0))[0] = h;
  (*staff)->instrument = i;
  ASSERT_EQ(InitInstrumentPortee(s.score(), staff), 1);
  AireOrgane* aire = &(*staff)->aireOrgane;
  ASSERT_EQ(newODgit(staff, aire), 1);
  const NoteJouee notes[2] = {{60, 100, 0, 0, 1}, {64, 100, 0, 0, 2}};
  // Two held notes under the pedal give the stop notes, a pedal level and voices to release.
  envoieNotes(staff, aire, notes, 2);
  pedale(staff, aire, 80);
  ASSERT_EQ(aire->nbNotesTenues, 2);

  // A circular tick table of type 3 with a buffer; after the stop its type must be kTableLiberee
  // and its buffer null.
  etatLecture().TabCircTick = {3, NewHandle(16), 4};
  // Two activity entries, the first owning a handle, so the stop has nested storage to release and
  // the table should end at size 0.
  etatLecture().TabActivite = NewHandle(2 * sizeof(TableJeu));
  reinterpret_cast<TableJeu*>(*etatLecture().TabActivite)[0] = {1, NewHandle(8), 1};
  reinterpret_cast<TableJeu*>(*etatLecture().TabActivite)[1] = {2, nullptr, 0};
  etatLecture().nbVoixActivite = 2;
  etatLecture().partitionEnCours = s.score();
  etatLecture().dialogPartitionEnCours = (*s.score())->document;
  // A nonzero position that the stop must put back to -1.
  etatLecture().PosTickInstant = 1000;

  ArreteMusique(1);
  EXPECT_FALSE(IsPartitionMusiqueEnCours(s.score()));
  EXPECT_EQ(GetDialogMusiqueEnCours(), nullptr);
  EXPECT_EQ(GetPosTickInstant(), -1.0f);
  // The notes, the pedal, the output and the device are gone.
  EXPECT_EQ(aire->nbNotesTenues, 0);
  EXPECT_EQ(aire->notesTenues, nullptr);
  EXPECT_EQ(aire->niveauPedale, 0);
  EXPECT_FALSE(etatDoubleBuffer().dblBufferInited);
  EXPECT_EQ(etatOrganeDigit().NbVoixDigitAllouees, 0);
  EXPECT_EQ(aire->instrument, nullptr);
  EXPECT_EQ(r->useCount, 0u);
  EXPECT_EQ(r->sampleHandles[1][0], nullptr);
  // The playback tables are released.
  EXPECT_EQ(etatLecture().TabCircTick.type, kTableLiberee);
  EXPECT_EQ(etatLecture().TabCircTick.tampon, nullptr);
  EXPECT_EQ(etatLecture().nbVoixActivite, 0);
  EXPECT_EQ(GetHandleSize(etatLecture().TabActivite), 0);
  EXPECT_EQ(etatLecture().TabActiviteGenerale.type, kTableLiberee);

  // Remove the output and restore the global parameters so later tests see the defaults.
  FixeSortieMaterielle(nullptr);
  etatDoubleBuffer().GlobalDigitParam = sauve;
}
