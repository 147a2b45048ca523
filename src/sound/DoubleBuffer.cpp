/*
 * Sets up, fills and tears down the ring of output blocks that the hardware reads. InitDblBuffer
 * derives the block and ring sizes from the parameters and maps channels to speaker positions. It
 * allocates the voice table, the ring and a one-block 32-bit mix buffer, builds the effects
 * channels, starts the hardware hook and keeps a copy of the parameters. Each TraiteBlocDblBuffer
 * call mixes the voices into the mix buffer, converts it into the next ring block and advances the
 * block index, wrapping at the ring length. EndDblBuffer stops the hook and frees the effects, the
 * voice table and the buffers.
 */
#include "sound/DoubleBuffer.h"

#include <algorithm>
#include <cstring>

#include "platform/EtatFil.h"
#include "platform/Memory.h"
#include "sound/CommandesFX.h"
#include "sound/EffetsNumeriques.h"
#include "sound/Flux.h"
#include "sound/OrganeDigit.h"
#include "sound/SCvtdgit.h"
#include "system/Reporters.h"
#include "system/ServicesInertes.h"

namespace {

constexpr SortieMaterielle kSortieInerte = {InitDblBufferHD, EndDblBufferHD};

namespace {

// What this unit keeps from one call to the next, on each thread.
struct EtatUnite {
  // Holds the inert pair until FixeSortieMaterielle installs another one.
  SortieMaterielle gSortie = kSortieInerte;
  // The ring the hardware reads, the working mix of one block, and the block
  // the next call fills.
  uint8_t* gAnneau = nullptr;
  // One block of 32-bit samples, frames times channels, cleared before each mix.
  int32_t* gMixage = nullptr;
  // Stays within 0..longueurAnneau-1 because TraiteBlocDblBuffer wraps it after each fill.
  int32_t gBloc = 0;
  // The parameters the output was set up with.
  ParamDigit gParams = {};
};

EtatUnite& etatUnite() { return BlocFil<EtatUnite>(); }

}  // namespace

// Called after every successful set-up, including one that finds the output already set up.
void RemetCompteurs() {
  auto& eDoubleBuffer = etatDoubleBuffer();
  eDoubleBuffer.nb200ecoules = eDoubleBuffer.nb200overflow = eDoubleBuffer.inOverflow = 0;
}

// Zeroing the count makes the next set-up allocate a table whatever nbVoix it asks for.
void LibereVoixTable() {
  auto& eOrganeDigit = etatOrganeDigit();
  if (eOrganeDigit.TabVoixDigit) DisposePtr(reinterpret_cast<Ptr>(eOrganeDigit.TabVoixDigit));
  eOrganeDigit.TabVoixDigit = nullptr;
  eOrganeDigit.NbVoixDigitAllouees = 0;
}

// Resetting gBloc makes a new ring start filling from its first block.
void LibereTampons() {
  auto& etatU = etatUnite();
  if (etatU.gAnneau) DisposePtr(reinterpret_cast<Ptr>(etatU.gAnneau));
  if (etatU.gMixage) DisposePtr(reinterpret_cast<Ptr>(etatU.gMixage));
  etatU.gAnneau = nullptr;
  etatU.gMixage = nullptr;
  etatU.gBloc = 0;
}

const ParamDigit& Params(const ParamDigit* p) { return p ? *p : etatDoubleBuffer().GlobalDigitParam; }

// Gives the frames in a block of about 5 ms. Rates not listed, such as 44100 Hz, take 220, and 220
// / 44100 is about 5 ms.
int16_t TramesParBloc(uint32_t rate) {
  switch (rate) {
    case 0x2B7745D1: return 55;   // 11127 Hz
    case 0x56EE8BA3: return 110;  // 22254 Hz
    case 0xBB800000: return 240;  // 48000 Hz
    case 0xF0017700: return 480;  // 96000 Hz
    default: return 220;
  }
}

}  // namespace

void FixeSortieMaterielle(const SortieMaterielle* hook) { etatUnite().gSortie = hook ? *hook : kSortieInerte; }

uint32_t MasqueHautParleurs(int32_t channels) {
  static const uint32_t kMasques[9] = {0x1, 0x3, 0xB, 0x33, 0x3B, 0x3F, 0x13F, 0x63F, 0x73F};
  // Only counts 1..9 index the table; 0, negative counts and counts above nine give 0.
  return channels >= 1 && channels <= 9 ? kMasques[channels - 1] : 0;
}

int16_t GetCurrentRestitutionNbChannels(const ParamDigit* p) {
  // The channel count is capped at stereo: codeCanaux 0 gives 1, and codeCanaux 5 gives min(6, 2)
  // = 2.
  return int16_t(std::min<int32_t>(Params(p).codeCanaux + 1, 2));
}

uint32_t GetCurrentRestitutionSpeakerMask(const ParamDigit* p) {
  return MasqueHautParleurs(GetCurrentRestitutionNbChannels(p));
}

// Sample widths above 16 bits report 16.
int16_t GetCurrentRestitutionNbBits(const ParamDigit* p) { return std::min<int16_t>(Params(p).bits, 16); }

// Bit 0 is set only while TraiteBlocDblBuffer is converting a block.
bool IsInTraiteDblBuffer() { return (etatDoubleBuffer().isTraiteDblBuffer & 1) != 0; }

bool InitDblBuffer(Partition** score, ParamDigit* p) {
  auto& eDoubleBuffer = etatDoubleBuffer();
  auto& eOrganeDigit = etatOrganeDigit();
  auto& etatU = etatUnite();
  if (!p) return false;
  // When an output is already live, a second set-up keeps its ring and only clears the counters.
  if (eDoubleBuffer.dblBufferInited) {
    RemetCompteurs();
    return true;
  }
  // The voice table is reallocated only when the count changes. A failed allocation leaves the
  // count at 0, so the next call tries again.
  if (p->nbVoix != eOrganeDigit.NbVoixDigitAllouees) {
    LibereVoixTable();
    if (p->nbVoix > 0) {
      eOrganeDigit.TabVoixDigit = reinterpret_cast<VoixDigit*>(NewPtrClear(Size(p->nbVoix) * Size(sizeof(VoixDigit))));
      if (eOrganeDigit.TabVoixDigit) eOrganeDigit.NbVoixDigitAllouees = p->nbVoix;
    }
  }
  eOrganeDigit.OverlowDigitalVoices = false;
  // Without voices the call warns but still returns true, and it builds no ring. dblBufferInited
  // therefore stays false, and TraiteBlocDblBuffer returns null.
  if (!eOrganeDigit.TabVoixDigit) {
    Avertissement(0, 0,
                  "Not any memory to allocate voices: please reduce the voice number in the Digital "
                  "Configuration setup.");
    RemetCompteurs();
    return true;
  }

  const int16_t canaux = GetCurrentRestitutionNbChannels(p);
  p->tramesParBloc = TramesParBloc(p->frequence);
  p->octetsParBloc = p->tramesParBloc;
  p->silence = 128;
  // Widths of 9 bits and up are signed, with silence 0, and take bits / 8 bytes a sample; 8-bit
  // samples are unsigned around 128. For 16-bit stereo at 44100 Hz, a block is 220 frames x 2
  // bytes x 2 channels = 880 bytes.
  if (p->bits >= 9) {
    p->octetsParBloc = int16_t(p->octetsParBloc * (p->bits / 8));
    p->silence = 0;
  }
  p->octetsParBloc = int16_t(p->octetsParBloc * canaux);
  // A block factor below 1 counts as 1.
  p->longueurAnneau = std::max<int32_t>(p->dureeTampon / (5 * std::max<int16_t>(p->facteurBloc, 1)), 2);
  p->tramesAnneau = p->tramesParBloc * p->longueurAnneau;
  p->octetsAnneau = p->octetsParBloc * p->longueurAnneau;

  // Every position starts unfed; the set bits of the mask take the channels in order.
  std::memset(p->canalHautParleur, kHautParleurAucun, sizeof p->canalHautParleur);
  std::memset(p->hautParleurCanal, kHautParleurAucun, sizeof p->hautParleurCanal);
  const uint32_t masque = MasqueHautParleurs(canaux);
  uint8_t canal = 0;
  // Each set bit, taken from the lowest, receives the next channel number, and the inverse map
  // records that bit's position.
  for (int pos = 0; pos < kNbPositionsHautParleur; pos++)
    if (masque & (1u << pos)) {
      p->canalHautParleur[pos] = canal;
      p->hautParleurCanal[canal] = uint8_t(pos);
      canal++;
    }

  // The effects channels are built before the buffers, so a failed start below can tear them down
  // with DisposeFX.
  InitFX(score, p);
  LibereTampons();
  etatU.gAnneau = reinterpret_cast<uint8_t*>(NewPtr(Size(p->octetsAnneau)));
  etatU.gMixage = reinterpret_cast<int32_t*>(NewPtrClear(Size(p->tramesParBloc) * canaux * Size(sizeof(int32_t))));
  // Any block the hardware reads before its first mix therefore plays silence.
  if (etatU.gAnneau) std::memset(etatU.gAnneau, p->silence, size_t(p->octetsAnneau));
  eDoubleBuffer.dblBufferInited = etatU.gAnneau && etatU.gMixage;
  eDoubleBuffer.dblBufferStarted = false;

  // During a digital export no hardware is started, so only the allocations have to succeed.
  if (!eDoubleBuffer.dblBufferInited || (!IsInExportNumerique() && !etatU.gSortie.demarre())) {
    Avertissement(0, 0, "Can't initialise digital output please check your hardware setup.");
    etatU.gSortie.arrete();
    eDoubleBuffer.dblBufferInited = false;
    DisposeFX();
    LibereTampons();
    return false;
  }
  // The copy fixes the block format until the next set-up; later edits to the caller's parameters
  // do not reach TraiteBlocDblBuffer.
  etatU.gParams = *p;
  RemetCompteurs();
  return true;
}

void EndDblBuffer(int16_t) {
  auto& eDoubleBuffer = etatDoubleBuffer();
  // Returns at once when nothing is set up, so a second call does nothing.
  if (!eDoubleBuffer.dblBufferInited) return;
  if (!IsInExportNumerique()) etatUnite().gSortie.arrete();
  DisposeFX();
  DisposeEffetsNumeriques();
  DisposeTabIncrementDigit();
  eDoubleBuffer.dblBufferInited = false;
  eDoubleBuffer.dblBufferStarted = false;
  LibereVoixTable();
  LibereTampons();
}

const uint8_t* TraiteBlocDblBuffer() {
  auto& eDoubleBuffer = etatDoubleBuffer();
  auto& etatU = etatUnite();
  if (!eDoubleBuffer.dblBufferInited || !etatU.gAnneau || !etatU.gMixage) return nullptr;
  const ParamDigit& p = etatU.gParams;
  StartDblBuffCriticalSection();
  eDoubleBuffer.isTraiteDblBuffer |= 1;
  eDoubleBuffer.dblBufferStarted = true;
  const int16_t canaux = GetCurrentRestitutionNbChannels(&p);
  const int32_t trames = p.tramesParBloc;
  std::memset(etatU.gMixage, 0, size_t(trames) * size_t(canaux) * sizeof(int32_t));
  MixeVoixDigit(etatU.gMixage, trames, canaux, SampleRateToFrequency(p.frequence));
  // For example, block 3 of a ring of 880-byte blocks starts at byte 2640.
  uint8_t* bloc = etatU.gAnneau + size_t(etatU.gBloc) * size_t(p.octetsParBloc);
  const int32_t octets = p.bits >= 9 ? p.bits / 8 : 1;
  for (int32_t i = 0; i < trames * canaux; i++) {
    // The mix is clamped to 16 bits. 8-bit output keeps the top byte offset by 128: -32768 gives
    // 0, 0 gives 128 and 32767 gives 255.
    const int32_t v = std::clamp<int32_t>(etatU.gMixage[i], -32768, 32767);
    uint8_t* e = bloc + size_t(i) * size_t(octets);
    if (octets == 1) {
      e[0] = uint8_t((v >> 8) + 128);
    } else {
      // 16-bit host order in the sample's top two bytes.
      std::memset(e, 0, size_t(octets));
      // For a wider sample such as 24 bits, the first byte stays zero and the last two bytes hold
      // the 16-bit value.
      const int16_t m = int16_t(v);
      std::memcpy(e + octets - 2, &m, 2);
    }
  }
  // The max keeps a zero ring length from dividing by zero.
  etatU.gBloc = (etatU.gBloc + 1) % std::max<int32_t>(p.longueurAnneau, 1);
  eDoubleBuffer.nb200ecoules++;
  eDoubleBuffer.isTraiteDblBuffer &= ~1;
  EndDblBuffCriticalSection();
  // The pointer is into the ring, so it is valid only until EndDblBuffer or the next set-up frees
  // the buffers.
  return bloc;
}

const uint8_t* GetAnneauDblBuffer() { return etatUnite().gAnneau; }

int32_t GetBlocCourantDblBuffer() { return etatUnite().gBloc; }
