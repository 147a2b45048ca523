/*
 * Builds and keeps the delay-line sets that effects channels refer to, and sets the output-wide
 * effects' working values. ReverbGetID looks for a set matching a kind, time, ping-pong flag and,
 * for multi-delays, feedback. When none matches, it builds a new one and appends it to the
 * tabReverb handle; the returned index is what a channel stores. ConstruitSet sizes every line
 * from the master channel's rate and channel count. InitEffetsNumeriques allocates the
 * quarter-second history and the AGC buffers, then loads the open document's settings through
 * AppliqueParamsEffetsNumeriques, which turns milliseconds and percentages into sample counts and
 * 32767-scaled gains.
 */
#include "sound/EffetsNumeriques.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/Memory.h"
#include "sound/Lecture.h"
#include "system/Handles.h"

const int32_t DelayReverbStd[kMaxLignesReverb] = {3058, 1655, 1364, 1094, 746};

namespace {

// ln(0.01): a gain that falls by 40 dB.
constexpr double kLnCentieme = -4.605170185988091;
constexpr int32_t kVolumeMax = 32767;

// Clamps to the int32 range instead of wrapping.
int32_t Sature(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }
int32_t Sature(double v) {
  // NaN gives 0; other values are truncated toward zero, then clamped.
  if (!(v == v)) return 0;
  return int32_t(std::clamp(std::trunc(v), double(INT32_MIN), double(INT32_MAX)));
}

// The pointer is into the handle, so it must be fetched again after any resize of tabReverb.
ReverbDelayElt* Sets() {
  auto& eEffetsNumeriques = etatEffetsNumeriques();
  return eEffetsNumeriques.tabReverb ? reinterpret_cast<ReverbDelayElt*>(*eEffetsNumeriques.tabReverb) : nullptr;
}

// Frees the lines' buffers but not the set that holds them.
void LibereLignes(ReverbDelayElt& e) {
  for (LigneReverb& l : e.lignes) {
    if (l.tampon) DisposePtr(reinterpret_cast<Ptr>(l.tampon));
    l.tampon = nullptr;
  }
}

// A reverb's time: to the nearest 100 ms up to 500 (at least 100), to the
// nearest 500 ms from 501 on.
int32_t ArrondiTempsReverb(int32_t time) {
  // For example, 0 gives 100, 149 gives 100, 150 gives 200, 749 gives 500 and 750 gives 1000.
  if (time < 501) return std::max<int32_t>(100, (time + 50) / 100 * 100);
  return Sature((int64_t(time) + 250) / 500 * 500);
}

// Rejects negative lengths and lines over kMaxBlockSize bytes at 4 bytes a sample. A zero length
// is accepted and leaves the buffer null.
bool Ligne(LigneReverb& l, int64_t longueur, int32_t retour, int32_t base) {
  if (longueur < 0 || longueur * 4 > int64_t(kMaxBlockSize)) return false;
  l.tampon = reinterpret_cast<int32_t*>(NewPtrClear(Size(longueur) * 4));
  if (!l.tampon && longueur > 0) return false;
  l.longueur = int32_t(longueur);
  l.gainRetour = retour;
  l.decalageBase = base;
  return true;
}

// Builds a new set's lines and gains; false when a line cannot be had.
bool ConstruitSet(ReverbDelayElt& e) {
  auto& eEffetsNumeriques = etatEffetsNumeriques();
  const int64_t rate = eEffetsNumeriques.GlobalFXMaster.frequence;
  const int64_t canaux = int64_t(eEffetsNumeriques.GlobalFXMaster.codeCanaux) + 1;
  // The base is 500 samples per output channel, for example 1000 in stereo. It is added to every
  // line's length and stored as the line's base offset.
  const int32_t base = int32_t(eEffetsNumeriques.GlobalFXMaster.codeCanaux) * 500 + 500;
  const int64_t temps = e.temps;
  if (e.type == kReverbDelai || e.type == kReverbMultiDelai) {
    if (e.type == kReverbDelai) {
      // A single delay gets a gain of 200 per second of delay, so 500 ms gives 100.
      e.gain = Sature(temps * 200 / 1000);
    } else if (e.parametre == 100) {
      e.gain = kVolumeMax;
    } else if (e.parametre == 0) {
      e.gain = 0;
    } else {
      // This equals 200 x seconds x ln(0.01) / ln(feedback / 100). For example, 500 ms at 10%
      // gives 100 x 2 = 200, stored as 201. A feedback above 100 makes g negative, which gives 0.
      const double g = 200.0 * double(temps) * -0.004605170185988091 / std::log(double(e.parametre) * 0.01);
      e.gain = !(g > 0.0) ? 0 : g > 32765.0 ? kVolumeMax : Sature(g) + 1;
    }
    e.nbLignes = 1;
    // The length is channels x delay in samples + base, and feedback 0..100% maps to 0..256. For
    // example, 500 ms at 44100 Hz stereo gives 2 x 22050 + 1000 = 45100 samples, and 50% feedback
    // gives 128.
    return Ligne(e.lignes[0], canaux * (temps * rate / 1000) + base, Sature(int64_t(e.parametre) * 256 / 100), base);
  }
  e.gain = Sature(temps * 200 / 1000);
  const double produit = double(rate) * double(temps);
  // For example, 44100 Hz and 1000 ms give a density of 50.
  e.densite = produit > 0.0 ? int32_t(std::clamp(2.205e9 / produit, 1.0, 255.0)) : 255;
  e.nbLignes = kMaxLignesReverb;
  for (int i = 0; i < kMaxLignesReverb; i++) {
    const double tempsLigne = double(DelayReverbStd[i]) / 44100.0 * 1000.0;
    // Each line's feedback is 256 x 0.01^(line time / reverb time), so sound that circulates for
    // the whole reverb time falls 40 dB. For example, a reverb ten line-times long gives about
    // 161. The time is at least 100 here, because ReverbGetID rounds reverb times first.
    const int32_t retour = Sature(256.0 * std::exp(kLnCentieme / (double(temps) / tempsLigne)));
    // The fixed lengths are counted at 44100 Hz and rescaled to the output rate.
    if (!Ligne(e.lignes[i], canaux * (int64_t(DelayReverbStd[i]) * rate / 44100) + base, retour, base)) return false;
  }
  return true;
}

}  // namespace

// ---- Delay-line sets ----------------------------------------------------------------

void ReverbDispose() {
  auto& eEffetsNumeriques = etatEffetsNumeriques();
  ReverbDelayElt* sets = Sets();
  for (int32_t i = 0; sets && i < eEffetsNumeriques.NbReverbDelayElt; i++) LibereLignes(sets[i]);
  LibereHandle(&eEffetsNumeriques.tabReverb);
  eEffetsNumeriques.NbReverbDelayElt = 0;
}

void ReverbInit() {
  ReverbDispose();
  etatEffetsNumeriques().tabReverb = NewHandleClear(0);
}

int32_t ReverbGetID(int32_t kind, int32_t time, int32_t parameter, uint8_t flag) {
  auto& eEffetsNumeriques = etatEffetsNumeriques();
  // Negative times and feedbacks count as none.
  time = std::max(time, 0);
  parameter = std::max(parameter, 0);
  // Rounding before the search lets nearby reverb times share one set: 1100 and 1200 ms both
  // become 1000.
  if (kind == kReverbReverbe) time = ArrondiTempsReverb(time);
  const ReverbDelayElt* sets = Sets();
  for (int32_t i = 0; sets && i < eEffetsNumeriques.NbReverbDelayElt; i++) {
    const ReverbDelayElt& e = sets[i];
    if (e.type != kind || e.temps != time || e.pingPong != flag) continue;
    // Only multi-delays are told apart by feedback; the other kinds reuse the first match whatever
    // their parameter.
    if (kind == kReverbMultiDelai && e.parametre != parameter) continue;
    return i;
  }
  ReverbDelayElt e = {};
  e.type = kind;
  e.temps = time;
  e.parametre = parameter;
  e.pingPong = flag;
  // The set is built on the stack first. On failure its lines are freed and -1 is returned,
  // leaving the list unchanged.
  if (!ConstruitSet(e)) {
    LibereLignes(e);
    return -1;
  }
  e.gainEntree = e.gain;
  if (!eEffetsNumeriques.tabReverb) eEffetsNumeriques.tabReverb = NewHandleClear(0);
  if (!eEffetsNumeriques.tabReverb ||
      !RetailleHandle(eEffetsNumeriques.tabReverb,
                      Size(eEffetsNumeriques.NbReverbDelayElt + 1) * Size(sizeof(ReverbDelayElt)))) {
    LibereLignes(e);
    return -1;
  }
  // The pointer is fetched again because the resize may have moved the handle. The new set's index
  // is returned and then the count is raised.
  Sets()[eEffetsNumeriques.NbReverbDelayElt] = e;
  return eEffetsNumeriques.NbReverbDelayElt++;
}

int32_t ReverbCalculeGainEntree(int32_t kind, int32_t time, int32_t level) {
  // A delay's level in percent maps to 0..256, so 100 gives 256.
  if (kind == kReverbDelai || kind == kReverbMultiDelai) return Sature(int64_t(level) * 256 / 100);
  if (kind != kReverbReverbe) return 0;
  // A reverb shorter than the shortest set counts as that one.
  if (time < 100) time = 100;
  // For a reverb, the level x 2.56 is divided by the square root of the time in seconds, then x
  // 2/3. For example, level 100 at 1000 ms gives 256, then 170; at 400 ms it gives 404, then 269.
  const int64_t x = Sature(double(level) * 256.0 / (std::sqrt(double(time) * 0.001) * 100.0));
  return Sature(x * 2 / 3);
}

// ---- The document's output-wide effects -------------------------------------------------

void AppliqueParamsEffetsNumeriques(const EffetsSortieDocument* e, uint32_t rate, int16_t channels) {
  auto& eEffetsNumeriques = etatEffetsNumeriques();
  if (!e) return;
  // k counts samples per millisecond across all channels; 44100 Hz stereo gives 2 x 44 = 88,
  // because rate / 1000 truncates.
  const int64_t k = int64_t(std::max<int16_t>(channels, 0)) * (rate / 1000);
  // The delays read the history back: negative ones count as none, longer
  // ones are held inside it.
  const int64_t maxDelta = eEffetsNumeriques.TamponHistorique && eEffetsNumeriques.TailleHistorique > 0
                               ? eEffetsNumeriques.TailleHistorique - 1
                               : INT32_MAX;
  // For example, 50 ms with k 88 gives 4400. At 44100 Hz stereo the history holds 22050 samples,
  // so 300 ms (26400) is held at 22049.
  auto delta = [&](int16_t ms) { return int32_t(std::min<int64_t>(std::max<int16_t>(ms, 0) * k, maxDelta)); };
  eEffetsNumeriques.ReverbDelta = delta(e->tempsReverbe);
  // A reverb level of 20000 gives the full 32767, while the surround and noise levels reach it at
  // 10000.
  eEffetsNumeriques.ReverbMult = int32_t(e->niveauReverbe) * kVolumeMax / 20000;
  eEffetsNumeriques.SurroundDelta = delta(e->delaiSurround);
  eEffetsNumeriques.SurroundMult = int32_t(e->niveauSurround) * kVolumeMax / 10000;
  eEffetsNumeriques.NoiseRedMult = int32_t(e->valeurReductionBruit) * kVolumeMax / 10000;
  eEffetsNumeriques.BassBoostEvol = int32_t(e->frequenceBasses) * 10;
  eEffetsNumeriques.BassBoostMult = int32_t(e->niveauBasses) * kVolumeMax / 10000 * 6;
  // From frequency 5 on, the bass gain is divided by frequency - 4; for example, frequency 10
  // divides it by 6.
  if (e->frequenceBasses >= 5) eEffetsNumeriques.BassBoostMult /= e->frequenceBasses - 4;
  eEffetsNumeriques.BassBoostLastVal = 0;
  eEffetsNumeriques.AGCVolume = kVolumeMax;
  // The AGC rises over monteeControleGain milliseconds and always falls over 2 ms.
  eEffetsNumeriques.AGCNbSampleRemontee = Sature(int64_t(std::max<int16_t>(e->monteeControleGain, 0)) * k);
  eEffetsNumeriques.AGCNbSampleDescente = Sature(2 * k);
}

void ChangeParamsEffetsNumeriques(uint32_t rate, int16_t channels) {
  // Without an open document the previous values stay.
  if (Document* d = GetDialogMusiqueEnCours()) AppliqueParamsEffetsNumeriques(&d->effetsSortie, rate, channels);
}

void DisposeEffetsNumeriques() {
  auto& eEffetsNumeriques = etatEffetsNumeriques();
  if (eEffetsNumeriques.TamponHistorique) DisposePtr(reinterpret_cast<Ptr>(eEffetsNumeriques.TamponHistorique));
  eEffetsNumeriques.TamponHistorique = nullptr;
  eEffetsNumeriques.TailleHistorique = 0;
  eEffetsNumeriques.PosHistorique = 0;
  for (Ptr& p : eEffetsNumeriques.TamponAGC) {
    if (p) DisposePtr(p);
    p = nullptr;
  }
}

bool InitEffetsNumeriques(uint32_t rate, int16_t channels) {
  auto& eEffetsNumeriques = etatEffetsNumeriques();
  DisposeEffetsNumeriques();
  const int64_t canaux = std::max<int16_t>(channels, 0);
  // The history holds a quarter second: 22050 samples at 44100 Hz stereo. Each AGC buffer holds 10
  // ms at 4 bytes a sample: 441 x 2 x 4 = 3528 bytes.
  const int64_t historique = int64_t(rate / 4) * canaux;
  const int64_t agc = int64_t(rate / 100) * canaux * 4;
  // Oversized requests are refused before any allocation, and the dispose above has already freed
  // the old buffers.
  if (historique * int64_t(sizeof(float)) > int64_t(kMaxBlockSize) || agc > int64_t(kMaxBlockSize)) return false;
  eEffetsNumeriques.TamponHistorique = reinterpret_cast<float*>(NewPtrClear(Size(historique) * Size(sizeof(float))));
  for (Ptr& p : eEffetsNumeriques.TamponAGC) p = NewPtrClear(Size(agc));
  if (!eEffetsNumeriques.TamponHistorique || !eEffetsNumeriques.TamponAGC[0] || !eEffetsNumeriques.TamponAGC[1]) {
    DisposeEffetsNumeriques();
    return false;
  }
  eEffetsNumeriques.TailleHistorique = int32_t(historique);
  eEffetsNumeriques.PosHistorique = 0;
  eEffetsNumeriques.volumeTamponAGC[0] = eEffetsNumeriques.volumeTamponAGC[1] = kVolumeMax;
  ChangeParamsEffetsNumeriques(rate, channels);
  return true;
}

void ConvertOldDocumentDigitalEffectsToHQ(EffetsSortieDocument* effects) {
  if (!effects) return;
  std::memset(effects->bandes, 0, sizeof effects->bandes);
  // Every band is reset first, then the old bass boost and noise reduction are rewritten as band
  // levels.
  if (effects->renforcementBasses) {
    static const float kFrequences[7] = {32, 64, 128, 256, 512, 1024, 2048};
    static const int32_t kBases[7] = {-24, -5, -4, -3, -2, -2, -1};
    const float F = float(effects->frequenceBasses) * 0.02f;
    int32_t niveau = 0;
    // Only the last band's level is kept; the lower ones were never stored.
    for (int i = 0; i < 7; i++) {
      const float f = kFrequences[i];
      // A boost frequency of 0 or less is infinitely far from every band.
      const float proche = F > 0.0f ? std::min(1.0f, std::max(f, F) / std::min(f, F) / 3.0f) : 1.0f;
      niveau = int32_t(float(kBases[i]) + (1.0f - proche) * 20.0f);
    }
    effects->bandes[8] = int16_t(niveau * int32_t(effects->valeurReductionBruit) / 10000);
  }
  if (effects->reductionBruit) {
    // Noise reduction overrides band 8 whatever the bass boost wrote; for example, a value of 5000
    // gives -5 there.
    effects->bandes[8] = int16_t(-(effects->valeurReductionBruit / 1000));
    effects->bandes[9] = -24;
    effects->bandes[10] = -24;
  }
}

// A fixed 18 bits, whatever the output width.
int16_t GetDigitalSoundInternalBits() { return 18; }
