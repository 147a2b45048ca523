/*
 * Keeps a score's instrument table, a handle of Instrument records whose count the score holds,
 * with a count that is never trusted beyond what the block really holds. Records get their
 * defaults on creation. A new instrument reuses the first record not in use, or the table grows
 * sixteen records at a time. Records are found by index or by name, and their uses are counted
 * over staves, accompaniments, rhythms and the metronome. A staff is bound to its instrument's
 * digital output device through the record's use count, which InitInstrumentPortee raises and
 * TermineInstrumentPortee lowers; the last release calls the staff's delete procedure. Standard
 * sound ids convert to and from MIDI bank, program and drum note.
 */
#include "sound/SINSTRUM.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "model/Matrices.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "platform/Memory.h"
#include "sound/Lecture.h"
#include "sound/OrganeDigit.h"
#include "sound/ParamFX.h"
#include "system/Handles.h"
#include "system/Reporters.h"
#include "system/ServicesInertes.h"
#include "system/Strings.h"

namespace {

// The table grows by this many records at a time.
constexpr int16_t kPasInstruments = 16;

// A pointer into the handle's block, null without a score or a table; it moves whenever the block
// is resized.
Instrument* Table(Partition** score) {
  return score && (*score)->instruments ? reinterpret_cast<Instrument*>(*(*score)->instruments) : nullptr;
}

// Records the table's block really holds: the count never claims more.
int16_t NbInstruments(Partition** score) {
  if (!Table(score)) return 0;
  const Size tenus = GetHandleSize((*score)->instruments) / Size(sizeof(Instrument));
  return int16_t(std::min<Size>((*score)->nbInstruments, tenus));
}

}  // namespace

namespace {

// The defaults of a record whose bytes are all zero already (its slots'
// cleared references already read as no sound).
void DefautsSurZeros(Instrument* r, int16_t index) {
  // When no device was ever chosen, organCode keeps the cleared value the record was given.
  auto& eSINSTRUM = etatSINSTRUM();
  r->index = index;
  r->auxFlag = 1;
  r->midiWord2 = 127;
  if (eSINSTRUM.gOrganeChoisi < 0) {
    MeilleurOrganeSortie();
  } else {
    r->organCode = uint32_t(eSINSTRUM.gOrganeChoisi);
  }
  r->volumeOn = 1;
  r->volume = 127;
  r->pan = 64;
  r->defaultRef = kRefSonAucun;
  SetDefaultParamFX(&r->effects);
}

}  // namespace

void InstrumentParDefaut(Instrument* r, int16_t index) {
  // Clears the whole record first, so a reused slot keeps nothing of its former sound references
  // or name.
  std::memset(r, 0, sizeof(Instrument));
  DefautsSurZeros(r, index);
}

// Any old table is freed first, so on an allocation failure the score is left with no table and 0
// is returned. A negative n gives an empty table.
int16_t CreeTableauInstrument(Partition** score, int16_t n) {
  if (!score) return 0;
  DisposeInstruments(score);
  if (n < 0) n = 0;
  Handle h = NewHandleClear(Size(n) * Size(sizeof(Instrument)));
  if (!h) return 0;
  (*score)->instruments = h;
  (*score)->nbInstruments = n;
  Instrument* t = Table(score);
  // The block comes cleared: the pages no default writes are left untouched.
  for (int16_t i = 0; i < n; i++) DefautsSurZeros(&t[i], i);
  return 1;
}

Instrument* GetInstrument(Partition** score, int16_t index) {
  // Without a table NbInstruments is 0, so every index gives null.
  if (index < 0 || index >= NbInstruments(score)) return nullptr;
  return &Table(score)[index];
}

int16_t AjouteInstrument(Partition** score) {
  if (!score) return -1;
  // Playback is paused around the change because growing the handle moves every record.
  PauseMusique();
  int16_t index = -1;
  if (!(*score)->instruments) {
    if (CreeTableauInstrument(score, kPasInstruments)) index = 0;
  } else {
    // Reuse comes first: the first record not in use is taken before the table grows.
    const int16_t n = NbInstruments(score);
    for (int16_t i = 0; i < n && index < 0; i++)
      if (!Table(score)[i].inUse) index = i;
    // All in use: the table grows, or stays as it was when it cannot.
    if (index < 0 && n <= INT16_MAX - kPasInstruments &&
        RetailleHandle((*score)->instruments, Size(n + kPasInstruments) * Size(sizeof(Instrument)))) {
      Instrument* t = Table(score);
      // Each added record gets its defaults, and its own index, before any of them is used.
      for (int16_t i = n; i < n + kPasInstruments; i++) InstrumentParDefaut(&t[i], i);
      (*score)->nbInstruments = int16_t(n + kPasInstruments);
      index = n;
    }
  }
  if (index >= 0) {
    Instrument* r = &Table(score)[index];
    // The chosen record is reset even when it was reused, so it never carries another instrument's
    // settings.
    InstrumentParDefaut(r, index);
    r->inUse = 1;
    // Staves are rebound only while the score plays, which never happens here.
    if (IsPartitionMusiqueEnCours(score))
      for (int16_t s = 0; s < (*score)->nbPortees; s++)
        if ((*(*score)->portees[s])->instrument >= 0) InitInstrumentPortee(score, (*score)->portees[s]);
  }
  DePauseMusique();
  return index;
}

void SetNomInstrument(Partition** score, int16_t index, const char* name) {
  Instrument* r = GetInstrument(score, index);
  // A record that exists but is not in use is still reported, and its name is written anyway if
  // the report returns.
  if (!r || !r->inUse) BigBadError("SINSTRUM", 18);
  if (r) strnzcpy(r->name, name ? name : "", sizeof r->name);
}

int16_t RechercheInstrumentParNom(Partition** score, const char* text, int16_t skipIndex) {
  if (!text) return -1;
  const int16_t n = NbInstruments(score);
  for (int16_t i = 0; i < n; i++) {
    const Instrument& r = Table(score)[i];
    // The comparison ignores letter case, so "Piano" matches "piano"; a skipIndex of -1 excludes
    // no record.
    if (r.inUse && i != skipIndex && strcasecmp(r.name, text) == 0) return i;
  }
  return -1;
}

bool IsInstrumentMetronome(Partition** score, int16_t index) {
  // A score without its metronome instruments holds zeroes in their indexes:
  // instrument 0 is no metronome then.
  if (!score || !(*score)->metronome || index < 0) return false;
  return index == (*score)->instrumentClic || index == (*score)->instrumentCloche;
}

int16_t InstrumentUtiliseCombienDeFois(Partition** score, int16_t index) {
  if (!score || index < 0) return 0;
  // Each metronome instrument counts once, however many staves use it.
  int32_t n = IsInstrumentMetronome(score, index) ? 1 : 0;
  for (int16_t i = 0; (*score)->portees && i < (*score)->nbPortees; i++) {
    const Portee* p = *(*score)->portees[i];
    // Only shown staves count, and only those whose typeVolatile is 0.
    if (p->instrument == index && p->typeVolatile == 0 && p->affichee) n++;
  }
  // SEAM(model): which field of a law names its instrument is not settled;
  // laws add no use until it is.
  const Partition* p = *score;
  const int32_t nbAcc =
      p->accompagnements ? int32_t(GetHandleSize(p->accompagnements) / Size(sizeof(Accompagnement))) : 0;
  // Bounded by both the stored count and the block's capacity, so a count larger than the block
  // reads nothing past its end.
  for (int16_t a = 0; a < std::min<int32_t>(nbAcc, p->nbAccompagnements); a++) {
    const Accompagnement& acc = reinterpret_cast<const Accompagnement*>(*(*score)->accompagnements)[a];
    if (acc.instrument == uint16_t(index) && IsAccompagnementUtilise(score, a)) n++;
  }
  const int32_t nbRyt = p->banqueRythmes ? int32_t(GetHandleSize(p->banqueRythmes) / Size(sizeof(Rythme))) : 0;
  for (int16_t r = 0; r < std::min<int32_t>(nbRyt, p->nbRythmes); r++) {
    if (!IsRythmeUtilise(score, r)) continue;
    const Rythme& ry = reinterpret_cast<const Rythme*>(*(*score)->banqueRythmes)[r];
    if (!ry.portees) continue;
    const int32_t place = int32_t(GetHandleSize(ry.portees) / Size(sizeof(PorteeRythme)));
    for (int16_t s = 0; s < std::min<int32_t>(place, ry.nbPortees); s++)
      if (reinterpret_cast<const PorteeRythme*>(*ry.portees)[s].instrument == uint16_t(index)) n++;
  }
  // Clamped so that a total over 32767 returns 32767 instead of wrapping.
  return int16_t(std::min<int32_t>(n, INT16_MAX));
}

namespace {

// A metronome instrument: a drum note on channel 10 of the sampled device.
int16_t AjouteMetronome(Partition** score, const char* name, int16_t note, uint16_t pan, int32_t id) {
  const int16_t i = AjouteInstrument(score);
  if (i < 0) return -1;
  SetNomInstrument(score, i, name);
  Instrument* r = GetInstrument(score, i);
  // Channel 9 here is MIDI channel 10, counted from zero.
  r->channel = 9;
  r->organCode = kOrganeObsn;
  r->organPort = 0;
  r->note = note;
  // The note doubles as the drum note; the id passed is kIdSonBatterie plus that note, as
  // RsrcDgitBatterie gives for kit 0.
  r->drumNote = uint16_t(note);
  r->midiWord2 = 127;
  r->volume = 127;
  r->pan = pan;
  r->panOn = 1;
  r->soundId = uint32_t(id);
  r->auxFlag = 1;
  r->isDrum = 1;
  return i;
}

}  // namespace

void CreeInstrumentsMetronome(Partition** score) {
  if (!score) return;
  (*score)->metronome = 1;
  // The bell goes to index cloche and the click to index clic; with an empty table these are 0 and
  // 1.
  const int16_t cloche = AjouteMetronome(score, "Metronome Bell", 34, 32, kIdMetronomeCloche);
  if (cloche < 0) return;
  (*score)->instrumentCloche = cloche;
  const int16_t clic = AjouteMetronome(score, "Metronome Click", 33, 96, kIdMetronomeClic);
  if (clic < 0) return;
  (*score)->instrumentClic = clic;
}

void SetRealTimeMetronome(int16_t bars) { etatSINSTRUM().NbMesuresMetronome = bars; }

int16_t LibereDonneesInstrument(Instrument* r) {
  LibereDonneesInstrumentDigit(r);
  return 1;
}

void DisposeInstruments(Partition** score) {
  if (!score) return;
  Partition* p = *score;
  if (p->instruments) {
    // Every record the block holds, in use or not: a record given up keeps no sound.
    const Size n = GetHandleSize(p->instruments) / Size(sizeof(Instrument));
    for (Size i = 0; i < n; i++) LibereDonneesInstrument(&reinterpret_cast<Instrument*>(*p->instruments)[i]);
    DisposeHandle(p->instruments);
  }
  // Called with no table, this only resets the fields, so it may be called twice.
  p->instruments = nullptr;
  p->nbInstruments = 0;
}

int16_t InitInstrumentPortee(Partition** score, Portee** staff) {
  if (!score || !staff) return 0;
  (*staff)->aireOrgane.instrument = nullptr;
  if ((*staff)->type == kTypePorteeTempo) return FixeOrganeTempo(staff);
  const int16_t index = (*staff)->instrument;
  if (index < 0 || index >= NbInstruments(score)) {
    BigBadError("SINSTRUM", 16);
    return 0;
  }
  Instrument* r = GetInstrument(score, index);
  if (!r->inUse) {
    BigBadError("SINSTRUM", 17);
    return 0;
  }
  (*staff)->aireOrgane.instrument = r;
  // The count is raised before the device is fixed. Devices other than the three digital ones undo
  // it and return 0, though the record pointer stays set.
  r->useCount++;
  if (r->organCode == kOrganeExmo || r->organCode == kOrganeObsn || r->organCode == kOrganeKivs)
    return FixeOrganeDigit(staff);
  r->useCount--;
  return 0;
}

void TermineInstrumentPortee(Partition**, Portee** staff) {
  if (!staff) return;
  Instrument* r = (*staff)->aireOrgane.instrument;
  // Nothing happens without a delete procedure, a bound record or a nonzero count, so extra calls
  // do not underflow the count.
  if (!(*staff)->organe.deleteOrgane || !r || r->useCount == 0) return;
  // Staves sharing one instrument share its count, and only the last release deletes the device
  // area.
  if (--r->useCount == 0) {
    reinterpret_cast<OrganeDeleteProc>((*staff)->organe.deleteOrgane)(staff, &(*staff)->aireOrgane);
    (*staff)->aireOrgane.instrument = nullptr;
  }
}

int16_t RsrcDgitInstrument(int16_t family, uint16_t program) {
  // The program's top bits give the number; for family 2 and program 25<<7, q is 25 and the result
  // is 2*100 + 5*10 + 2 = 252.
  const int16_t q = int16_t(program >> 7);
  return int16_t(family * 100 + (q % 10) * 10 + (q / 10) % 10);
}

int16_t RsrcDgitBatterie(int16_t kit, int16_t note) {
  // Each kit spans 125 ids, since the note is capped at 124; kit 1, note 40 gives 20000 + 125 + 40
  // = 20165. A kit outside 0..63 falls back to kit 0.
  const int32_t base = kIdSonBatterie + (kit >= 0 && kit < 64 ? kit * 125 : 0);
  return int16_t(base + std::min<int16_t>(note, 124));
}

void CvtIDBatterieEnParamMidi(int16_t, int32_t id, int16_t* kit, uint8_t* melodic, uint16_t* program, int16_t* note) {
  int16_t k = 0, n = 0;
  uint8_t m = 1;
  // The inverse of RsrcDgitBatterie: 20165 gives kit 1 and note 40. Ids below the drum base give
  // kit 0, note 0 and melodic 1, and the program is always set to 0xFFFF.
  if (id >= kIdSonBatterie) {
    const int32_t x = id - kIdSonBatterie;
    k = int16_t(x / 125);
    n = int16_t(x - k * 125);
    m = 0;
  }
  if (kit) *kit = k;
  if (melodic) *melodic = m;
  if (program) *program = 0xFFFF;
  if (note) *note = n;
}

int16_t CvtIdStandardEnParamMIDIInstrument(Instrument* r) {
  if (!r) return 0;
  // Only the low 16 bits of soundId are used, read as signed.
  const int32_t id = int16_t(uint16_t(r->soundId));
  if (id < kIdSonBatterie) {
    const int32_t bank = id / 100, reste = id - bank * 100;
    r->bank = uint16_t(bank);
    // Exchanges the digits back: id 252 gives bank 2, remainder 52, then 5 + 2*10 = 25, shifted to
    // 3200.
    r->program = uint16_t(((reste / 10) + (reste % 10) * 10) << 7);
    r->melodic = 1;
    r->drumNote = 0;
    return int16_t(r->program);
  }
  const int32_t x = id - kIdSonBatterie;
  r->bank = uint16_t(x / 125);
  r->program = 0xFFFF;
  r->drumNote = uint16_t(x - r->bank * 125);
  r->melodic = 0;
  return int16_t(r->bank);
}
