// The instrument table of a score: growth and reuse, names, look-up by name,
// use counts, the metronome instruments and the sound-id arithmetic.
#include <gtest/gtest.h>

#include <string>

#include "SoundFixtures.h"
#include "model/Matrices.h"
#include "model/Portee.h"
#include "model/QRVPOBJ.h"
#include "sound/SINSTRUM.h"

using tamrel_test::Messages;
using tamrel_test::PartitionSon;

// The first AjouteInstrument on an empty score grows the table to 16 records and returns 0. The
// next fifteen calls fill indexes 1 to 15, so the seventeenth call has to grow the table to 32 and
// returns 16. Naming record 3 in between is what lets the test check below that the growth keeps
// existing records.
TEST(Instruments, TableGrowsBySixteenAndReusesTheLowestFreeRecord) {
  PartitionSon s;
  EXPECT_EQ(AjouteInstrument(s.score()), 0);
  EXPECT_EQ(s->nbInstruments, 16);
  for (int i = 1; i < 16; i++) EXPECT_EQ(AjouteInstrument(s.score()), i);
  SetNomInstrument(s.score(), 3, "Viola");
  EXPECT_EQ(AjouteInstrument(s.score()), 16);
  EXPECT_EQ(s->nbInstruments, 32);
  // GE rather than EQ: the handle only has to be large enough for 32 records, and may be larger.
  EXPECT_GE(GetHandleSize(s->instruments), Size(32 * sizeof(Instrument)));
  // Older records survive the growth; the added ones are fresh and unused.
  EXPECT_STREQ(GetInstrument(s.score(), 3)->name, "Viola");
  EXPECT_EQ(GetInstrument(s.score(), 20)->inUse, 0);
  EXPECT_EQ(GetInstrument(s.score(), 20)->index, 20);

  // Records 5 and 2 are freed in that order, yet they come back as 2 and then 5, so the search
  // takes the lowest free index. Only once both are taken does it move on to 17, the first record
  // of the grown table it has not handed out.
  GetInstrument(s.score(), 5)->inUse = 0;
  GetInstrument(s.score(), 2)->inUse = 0;
  EXPECT_EQ(AjouteInstrument(s.score()), 2);
  EXPECT_EQ(AjouteInstrument(s.score()), 5);
  EXPECT_EQ(AjouteInstrument(s.score()), 17);
  // Index 32 is one past the last record of the 32-record table, and -1 is below the first; both
  // give null rather than a record.
  EXPECT_EQ(GetInstrument(s.score(), 32), nullptr);
  EXPECT_EQ(GetInstrument(s.score(), -1), nullptr);
}

TEST(Instruments, NewRecordsCarryTheirDefaults) {
  PartitionSon s;
  const int16_t i = AjouteInstrument(s.score());
  const Instrument& r = *GetInstrument(s.score(), i);
  // A record handed out by AjouteInstrument is marked in use. The records built by
  // CreeTableauInstrument further down are left at 0.
  EXPECT_EQ(r.inUse, 1);
  EXPECT_EQ(r.auxFlag, 1);
  EXPECT_EQ(r.midiWord2, 127);
  EXPECT_EQ(r.volumeOn, 1);
  EXPECT_EQ(r.volume, 127);
  EXPECT_EQ(r.panOn, 0);
  EXPECT_EQ(r.pan, 64);
  EXPECT_EQ(r.defaultRef, kRefSonAucun);
  EXPECT_EQ(r.organCode, 0u);  // no device chosen
  for (const SlotSonInstrument& slot : r.digitArea.modele.slots) EXPECT_EQ(slot.soundRef, kRefSonAucun);
  for (const auto& tableau : r.sampleHandles)
    for (Handle h : tableau) EXPECT_EQ(h, nullptr);
  EXPECT_NE(r.effects.delaiMaxFlanger, 0);  // the effect defaults, not zeroes

  // A fresh table: every record has its defaults and its index, none in use.
  ASSERT_EQ(CreeTableauInstrument(s.score(), 3), 1);
  // CreeTableauInstrument replaces the table, so the count follows its argument, down to zero
  // records.
  EXPECT_EQ(s->nbInstruments, 3);
  for (int16_t k = 0; k < 3; k++) {
    EXPECT_EQ(GetInstrument(s.score(), k)->index, k);
    EXPECT_EQ(GetInstrument(s.score(), k)->inUse, 0);
    EXPECT_EQ(GetInstrument(s.score(), k)->volume, 127);
  }
  ASSERT_EQ(CreeTableauInstrument(s.score(), 0), 1);
  EXPECT_EQ(s->nbInstruments, 0);
  // With an empty table a name search finds nothing, not even the empty name, and gives -1.
  EXPECT_EQ(RechercheInstrumentParNom(s.score(), "", -1), -1);
}

TEST(Instruments, NamesAreCutAndBadIndexesReported) {
  PartitionSon s;
  AjouteInstrument(s.score());
  SetNomInstrument(s.score(), 0, std::string(100, 'n').c_str());
  // A 100-character name is stored cut to its first 79 characters.
  EXPECT_EQ(std::string(GetInstrument(s.score(), 0)->name), std::string(79, 'n'));

  // An unused record inside the table is named all the same; outside the
  // table nothing is stored. Both are reported.
  std::string dit = Messages([&] { SetNomInstrument(s.score(), 7, "Spare"); });
  // Messages gathers what the call reports; the check only looks for the module name in that text.
  // Only record 0 was added, so index 7 lies inside the 16-record table without being in use, and
  // 16 is one past its end.
  EXPECT_NE(dit.find("SINSTRUM"), std::string::npos);
  EXPECT_STREQ(GetInstrument(s.score(), 7)->name, "Spare");
  dit = Messages([&] { SetNomInstrument(s.score(), 16, "Beyond"); });
  EXPECT_NE(dit.find("SINSTRUM"), std::string::npos);
}

TEST(Instruments, LookUpByNameIgnoresCaseAndSkipsOneIndex) {
  PartitionSon s;
  // Flute, Oboe and oboe land at indexes 0, 1 and 2. The third argument is an index to skip. With
  // -1 nothing is skipped and the first match, 1, wins. Skipping 1 reaches the lower-case entry at
  // 2. Skipping 0 leaves no Flute at all, so -1.
  for (const char* n : {"Flute", "Oboe", "oboe"}) SetNomInstrument(s.score(), AjouteInstrument(s.score()), n);
  EXPECT_EQ(RechercheInstrumentParNom(s.score(), "OBOE", -1), 1);
  EXPECT_EQ(RechercheInstrumentParNom(s.score(), "OBOE", 1), 2);
  EXPECT_EQ(RechercheInstrumentParNom(s.score(), "flute", 0), -1);
  // A record not in use is passed over, so with index 1 freed the search for "Oboe" goes on to 2.
  GetInstrument(s.score(), 1)->inUse = 0;
  EXPECT_EQ(RechercheInstrumentParNom(s.score(), "Oboe", -1), 2);
  EXPECT_EQ(RechercheInstrumentParNom(s.score(), "Horn", -1), -1);
}

TEST(Instruments, MetronomeInstrumentsAndUseCounts) {
  PartitionSon s;
  const int16_t piano = AjouteInstrument(s.score());
  // Zero indexes of a score without metronome name no metronome.
  EXPECT_FALSE(IsInstrumentMetronome(s.score(), piano));
  EXPECT_EQ(InstrumentUtiliseCombienDeFois(s.score(), piano), 0);

  // The piano holds index 0, so the bell and the click take 1 and 2.
  CreeInstrumentsMetronome(s.score());
  EXPECT_EQ(s->metronome, 1);
  const Instrument& cloche = *GetInstrument(s.score(), s->instrumentCloche);
  const Instrument& clic = *GetInstrument(s.score(), s->instrumentClic);
  EXPECT_EQ(s->instrumentCloche, 1);
  EXPECT_EQ(s->instrumentClic, 2);
  EXPECT_STREQ(cloche.name, "Metronome Bell");
  EXPECT_STREQ(clic.name, "Metronome Click");
  EXPECT_EQ(cloche.soundId, 20034u);
  EXPECT_EQ(clic.soundId, 20033u);
  EXPECT_EQ(cloche.note, 34);
  EXPECT_EQ(clic.drumNote, 33);
  EXPECT_EQ(cloche.pan, 32);
  EXPECT_EQ(clic.pan, 96);
  EXPECT_EQ(clic.channel, 9);
  EXPECT_EQ(clic.organCode, kOrganeObsn);
  EXPECT_EQ(clic.isDrum, 1);
  EXPECT_EQ(clic.panOn, 1);
  EXPECT_TRUE(IsInstrumentMetronome(s.score(), 2));
  EXPECT_FALSE(IsInstrumentMetronome(s.score(), piano));

  // Staves count when shown and not volatile; the metronome counts once.
  Portee** a = NewPortee(s.score(), kTypePorteeStandard);
  Portee** b = NewPortee(s.score(), kTypePorteeStandard);
  Portee** c = NewPortee(s.score(), kTypePorteeStandard);
  Portee** d = NewPortee(s.score(), kTypePorteeStandard);
  for (Portee** p : {a, b, c, d}) (*p)->instrument = piano;
  (*c)->typeVolatile = kVolatilePorteeTemporaire;
  (*d)->affichee = 0;
  // Of the four piano staves, c is temporary and d is hidden, which leaves 2. Moving a to the
  // click then gives that one stave plus the metronome's single count.
  EXPECT_EQ(InstrumentUtiliseCombienDeFois(s.score(), piano), 2);
  (*a)->instrument = s->instrumentClic;
  EXPECT_EQ(InstrumentUtiliseCombienDeFois(s.score(), s->instrumentClic), 2);
  EXPECT_EQ(InstrumentUtiliseCombienDeFois(s.score(), -1), 0);
}

TEST(Instruments, AccompanimentsAndRhythmsInUseCountTheirInstruments) {
  PartitionSon s;
  const int16_t piano = AjouteInstrument(s.score());
  const int16_t tambour = AjouteInstrument(s.score());
  for (int k = 0; k < 2; k++) {
    const int16_t a = AjouteAccompagnement(s.score());
    reinterpret_cast<Accompagnement*>(*s->accompagnements)[a].instrument = uint16_t(piano);
    const int16_t r = AjouteRythme(s.score(), false);
    for (int t = 0; t < 2; t++) {
      const int16_t p = AjoutePorteeRythme(s->banqueRythmes, r);
      Rythme& ry = reinterpret_cast<Rythme*>(*s->banqueRythmes)[r];
      reinterpret_cast<PorteeRythme*>(*ry.portees)[p].instrument = uint16_t(tambour);
    }
  }
  // Only the entries some bars play count.
  EXPECT_EQ(InstrumentUtiliseCombienDeFois(s.score(), piano), 0);
  EXPECT_EQ(InstrumentUtiliseCombienDeFois(s.score(), tambour), 0);
  AjouteRangeMatrice(s->matriceAccompagnement, -1, 0, 0, 3, 1);
  AjouteRangeMatrice(s->matriceRythme, -1, 0, 0, 3, 0);
  EXPECT_EQ(InstrumentUtiliseCombienDeFois(s.score(), piano), 1);
  EXPECT_EQ(InstrumentUtiliseCombienDeFois(s.score(), tambour), 2);
}

TEST(Instruments, SoundIds) {
  // The program arrives shifted left by 7. The id is the bank times 100 plus the program with its
  // two decimal digits swapped: bank 1, program 12 gives 100 + 21 = 121; bank 3, program 47 gives
  // 300 + 74 = 374; bank 0, program 5 gives 50.
  EXPECT_EQ(RsrcDgitInstrument(1, 12 << 7), 121);
  EXPECT_EQ(RsrcDgitInstrument(3, 47 << 7), 374);
  EXPECT_EQ(RsrcDgitInstrument(0, 5 << 7), 50);
  EXPECT_EQ(RsrcDgitBatterie(1, 36), 20161);
  // Note 130 and note 124 with kits 70 and 63 check inputs at and past the top of the MIDI range.
  EXPECT_EQ(RsrcDgitBatterie(70, 130), 20124);
  EXPECT_EQ(RsrcDgitBatterie(63, 124), 27999);

  int16_t kit = -1, note = -1;
  uint8_t melodic = 9;
  uint16_t program = 0;
  // A drum id yields its kit and note, marks the sound as not melodic and sets the program to
  // 0xFFFF. A melodic id such as 374 gives kit 0 and note 0.
  CvtIDBatterieEnParamMidi(0, 20161, &kit, &melodic, &program, &note);
  EXPECT_EQ(kit, 1);
  EXPECT_EQ(note, 36);
  EXPECT_EQ(melodic, 0);
  EXPECT_EQ(program, 0xFFFF);
  CvtIDBatterieEnParamMidi(0, 374, &kit, &melodic, &program, &note);
  EXPECT_EQ(kit, 0);
  EXPECT_EQ(note, 0);
  EXPECT_EQ(melodic, 1);

  // Back from an id to the MIDI fields: the digits are exchanged again.
  Instrument r{};
  r.soundId = 374;
  EXPECT_EQ(CvtIdStandardEnParamMIDIInstrument(&r), 47 << 7);
  EXPECT_EQ(r.bank, 3);
  EXPECT_EQ(r.program, 47 << 7);
  EXPECT_EQ(r.melodic, 1);
  // Feeding the recovered bank and program back into RsrcDgitInstrument rebuilds the id 374, which
  // closes the round trip.
  EXPECT_EQ(RsrcDgitInstrument(int16_t(r.bank), r.program), 374);
  r.soundId = 20161;
  EXPECT_EQ(CvtIdStandardEnParamMIDIInstrument(&r), 1);
  EXPECT_EQ(r.bank, 1);
  EXPECT_EQ(r.drumNote, 36);
  EXPECT_EQ(r.program, 0xFFFF);
  EXPECT_EQ(r.melodic, 0);
}

TEST(Instruments, DisposalFreesEveryStoredSound) {
  PartitionSon s;
  const int16_t i = AjouteInstrument(s.score());
  (*GetInstrument(s.score(), i)->sampleHandles.Ecrit(0))[0] = NewHandle(100);
  (*GetInstrument(s.score(), i)->sampleHandles.Ecrit(3))[255] = NewHandle(10);
  // A record given up still holds its sound: it is freed all the same.
  (*GetInstrument(s.score(), 4)->sampleHandles.Ecrit(1))[7] = NewHandle(10);
  // The sounds cover variants 0, 1 and 3, up to slot 255. After disposal the table is gone, so the
  // next AjouteInstrument starts again at index 0.
  DisposeInstruments(s.score());  // the sanitizer build sees any leak
  EXPECT_EQ(s->instruments, nullptr);
  EXPECT_EQ(s->nbInstruments, 0);
  EXPECT_EQ(AjouteInstrument(s.score()), 0);
}
