/*
 * Reads an effect preset's parameters from a tagged-text memory block and supplies the defaults
 * that unread keys keep. ChargeFXTagParamMem points the tag reader at the block. For each
 * "DebutParamFx" section it hands every word to LoadTraiteFx, which reads header keys itself and
 * passes each effect's sub-section to that effect's loader until the section's closing word. The
 * loaders share the reader's position and a per-thread band counter for the multiband equalizer,
 * which must be reset before each preset is read.
 */
#include "sound/ParamFX.h"

#include <cstring>

#include "model/QrvFXs.h"
#include "platform/EtatFil.h"
#include "system/TagParam.h"

namespace {

namespace {

// What this unit keeps from one call to the next, on each thread.
struct EtatUnite {
  // The next band an "MultiBandLevel" key fills; every preset starts at band 0.
  int16_t numEQLevel = 0;
};

// Returns the calling thread's copy, so presets read on different threads keep separate band
// counters.
EtatUnite& etatUnite() { return BlocFil<EtatUnite>(); }

}  // namespace

// An exact, case-sensitive match, so "DebutReverb" never catches "DebutReverbDelai" or the
// reverse, whatever order the tests come in.
bool Est(const char* word, const char* key) { return std::strcmp(word, key) == 0; }

// Reinterprets the 16-bit value as unsigned: a written -1 becomes 65535.
uint16_t LitMot() { return uint16_t(TagReadShort()); }
// Keeps only the low 8 bits: a written 300 becomes 44.
uint8_t LitOctet() { return uint8_t(TagReadShort()); }

ParamFX* Bloc(void* block) { return static_cast<ParamFX*>(block); }

}  // namespace

// Null is ignored. The whole record is zeroed first, so the activity switches and every field not
// set below start at 0.
void SetDefaultParamFX(ParamFX* p) {
  if (!p) return;
  std::memset(p, 0, sizeof *p);
  p->frequenceFixe = 1000;
  p->resonanceFixe = 50;
  p->gainFixe = 50;
  p->frequenceLfo = 1000;
  p->frequenceMinLfo = 500;
  p->frequenceMaxLfo = 2000;
  p->resonanceLfo = 50;
  p->gainLfo = 50;
  p->periodeLfo = 3000;
  p->frequenceMinWah = 500;
  p->frequenceMaxWah = 2000;
  p->volumeMinWah = 20;
  p->volumeMaxWah = 80;
  p->resonanceWah = 50;
  p->gainWah = 50;
  p->puissanceDistorsion = 50;
  p->gainDistorsion = 50;
  p->toneDistorsion = 50;
  p->puissanceOverdrive = 50;
  p->gainOverdrive = 50;
  p->toneOverdrive = 50;
  p->delaiMaxFlanger = 6000;
  p->periodeFlanger = 3000;
  p->puissanceFlanger = 80;
  p->gainEqualizer = 100;
  p->limiter = 100;
  p->fadingFixe = -100;
  p->stereoMinLfo = -50;
  p->stereoMaxLfo = 50;
  p->fadingMinLfo = -50;
  p->fadingMaxLfo = 50;
  p->periodePanning = 3000;
  p->tempsDelai = 400;
  p->puissanceDelai = 40;
  p->tempsDelaiMult = 400;
  p->puissanceDelaiMult = 40;
  p->tempsReverb = 3000;
  p->puissanceReverb = 40;
}

// Null is ignored. Name, comment, icon and colour are cleared along with the style, then the
// effect is marked shown and given the parameter defaults.
void SetDefaultFX(FX* fx) {
  if (!fx) return;
  std::memset(fx, 0, sizeof *fx);
  fx->style.font = 3;
  fx->style.face = 1;
  fx->style.size = 9;
  fx->affiche = 1;
  SetDefaultParamFX(&fx->param);
}

// Returns false only for a null block or output; a block with no "DebutParamFx" section still
// succeeds and yields the defaults. All sections fill the same record, so a key in a later section
// overrides an earlier one, and keys absent from every section keep their defaults.
bool ChargeFXTagParamMem(Handle block, ParamFX* out) {
  if (!block || !out) return false;
  TagSetMemory(block);
  FX fx;
  std::memset(&fx, 0, sizeof fx);
  // Only the parameters are defaulted, because only fx.param is copied out: the name and other
  // header fields read into this local record are dropped.
  SetDefaultParamFX(&fx.param);
  while (TagWait("DebutParamFx", nullptr)) {
    // Without this reset, a second preset's band levels would continue from where the first
    // stopped, past the last band.
    etatUnite().numEQLevel = 0;
    TagWaitPtr("DebutFinParamFx", LoadTraiteFx, &fx);
  }
  std::memcpy(out, &fx.param, sizeof *out);
  // The block is the caller's and may be freed next: the reader forgets it.
  TagSetMemory(nullptr);
  return true;
}

// Words not listed here are skipped without error, and true is returned for every word.
bool LoadTraiteFx(char* word, void* record) {
  auto* fx = static_cast<FX*>(record);
  ParamFX* p = &fx->param;
  if (Est(word, "Nom")) {
    TagReadStringGuillemet(fx->nom, sizeof fx->nom);
  } else if (Est(word, "Commentaire")) {
    TagReadStringGuillemet(fx->commentaire, sizeof fx->commentaire);
  } else if (Est(word, "Icone")) {
    TagReadBlock(fx->icone, sizeof fx->icone);
  } else if (Est(word, "Couleur")) {
    TagReadBlock(fx->couleur, sizeof fx->couleur);
  } else if (Est(word, "ActiviteResonateur")) {
    p->activiteResonateur = TagReadShort();
  } else if (Est(word, "ActiviteDistorsion")) {
    p->activiteDistorsion = TagReadShort();
  } else if (Est(word, "ActiviteFlanger")) {
    p->activiteFlanger = TagReadShort();
  } else if (Est(word, "ActiviteEqualizer")) {
    p->activiteEqualizer = TagReadShort();
  } else if (Est(word, "ActivitePanning")) {
    p->activitePanning = TagReadShort();
  } else if (Est(word, "ActiviteReverb")) {
    p->activiteReverb = TagReadShort();
  } else if (Est(word, "DebutResonateurFixe")) {
    // Each sub-section is read by its own loader up to its closing word; keys that loader does not
    // know are ignored.
    TagWaitPtr("FinResonateurFixe", LoadResonateurFixe, p);
  } else if (Est(word, "DebutResonateurLFO")) {
    // Closed by this word, as the presets are written.
    TagWaitPtr("FinResonateurLFP", LoadResonateurLfo, p);
  } else if (Est(word, "DebutWah")) {
    TagWaitPtr("FinWah", LoadResonateurWah, p);
  } else if (Est(word, "DebutDistorsion")) {
    TagWaitPtr("FinDistorsion", LoadDistorsion, p);
  } else if (Est(word, "DebutOverdrive")) {
    TagWaitPtr("FinOverdrive", LoadOverdrive, p);
  } else if (Est(word, "DebutFlanger")) {
    TagWaitPtr("FinFlanger", LoadFlanger, p);
  } else if (Est(word, "DebutEqualizer")) {
    TagWaitPtr("FinEqualizer", LoadEqualizer, p);
  } else if (Est(word, "DebutMultibandEqualizer")) {
    // Both equalizer forms share one loader, so values from either land in the same fields, and
    // the band counter is not reset between them.
    TagWaitPtr("FinMultibandEqualizer", LoadEqualizer, p);
  } else if (Est(word, "DebutPanningFixe")) {
    TagWaitPtr("FinPanningFixe", LoadPanningFixe, p);
  } else if (Est(word, "DebutPanningLFO")) {
    // These are set before the section is read, so a panning LFO section that omits a fading key
    // gets -100 rather than the default -50 or 50.
    p->fadingMinLfo = -100;
    p->fadingMaxLfo = -100;
    TagWaitPtr("FinPanningLFO", LoadPanningLFO, p);
  } else if (Est(word, "DebutReverbDelai")) {
    TagWaitPtr("FinReverbDelai", LoadReverbDelai, p);
  } else if (Est(word, "DebutReverbDelaiMult")) {
    TagWaitPtr("FinReverbDelaiMult", LoadReverbDelaiMult, p);
  } else if (Est(word, "DebutReverb")) {
    TagWaitPtr("FinReverb", LoadReverb, p);
  }
  return true;
}

bool LoadResonateurFixe(char* word, void* block) {
  ParamFX* p = Bloc(block);
  if (Est(word, "Frequence")) p->frequenceFixe = LitMot();
  else if (Est(word, "Resonance")) p->resonanceFixe = LitMot();
  else if (Est(word, "Gain")) p->gainFixe = LitMot();
  return true;
}

bool LoadResonateurLfo(char* word, void* block) {
  ParamFX* p = Bloc(block);
  if (Est(word, "Frequence")) p->frequenceLfo = LitMot();
  else if (Est(word, "FrequenceMin")) p->frequenceMinLfo = LitMot();
  else if (Est(word, "FrequenceMax")) p->frequenceMaxLfo = LitMot();
  else if (Est(word, "Resonance")) p->resonanceLfo = LitMot();
  else if (Est(word, "Gain")) p->gainLfo = LitMot();
  else if (Est(word, "Periode")) p->periodeLfo = LitMot();
  else if (Est(word, "Sens")) p->sensLfo = LitOctet();
  return true;
}

bool LoadResonateurWah(char* word, void* block) {
  ParamFX* p = Bloc(block);
  if (Est(word, "FrequenceMin")) p->frequenceMinWah = LitMot();
  else if (Est(word, "FrequenceMax")) p->frequenceMaxWah = LitMot();
  else if (Est(word, "VolumeMin")) p->volumeMinWah = LitMot();
  else if (Est(word, "VolumeMax")) p->volumeMaxWah = LitMot();
  else if (Est(word, "Resonance")) p->resonanceWah = LitMot();
  else if (Est(word, "Gain")) p->gainWah = LitMot();
  return true;
}

bool LoadDistorsion(char* word, void* block) {
  ParamFX* p = Bloc(block);
  if (Est(word, "Puissance")) p->puissanceDistorsion = LitMot();
  else if (Est(word, "Gain")) p->gainDistorsion = LitMot();
  else if (Est(word, "Tone")) p->toneDistorsion = LitMot();
  return true;
}

bool LoadOverdrive(char* word, void* block) {
  ParamFX* p = Bloc(block);
  if (Est(word, "Puissance")) p->puissanceOverdrive = LitMot();
  else if (Est(word, "Gain")) p->gainOverdrive = LitMot();
  else if (Est(word, "Tone")) p->toneOverdrive = LitMot();
  return true;
}

bool LoadFlanger(char* word, void* block) {
  ParamFX* p = Bloc(block);
  if (Est(word, "DelaiMin")) p->delaiMinFlanger = LitMot();
  else if (Est(word, "DelaiMax")) p->delaiMaxFlanger = LitMot();
  else if (Est(word, "Periode")) p->periodeFlanger = LitMot();
  else if (Est(word, "Puissance")) p->puissanceFlanger = LitMot();
  return true;
}

bool LoadEqualizer(char* word, void* block) {
  auto& etatU = etatUnite();
  ParamFX* p = Bloc(block);
  if (Est(word, "Grave")) {
    p->grave = LitMot();
  } else if (Est(word, "Aigu")) {
    p->aigu = LitMot();
  } else if (Est(word, "GraveAiguSmooth")) {
    p->graveAiguSmooth = LitOctet();
  } else if (Est(word, "Gain")) {
    p->gainEqualizer = LitMot();
  } else if (Est(word, "GainSmooth")) {
    p->gainSmooth = LitOctet();
  } else if (Est(word, "Limiter")) {
    p->limiter = LitMot();
  } else if (Est(word, "MultiBandGain")) {
    p->multiBandGain = LitMot();
  } else if (Est(word, "MultiBandLevel")) {
    // Levels past the eleventh band are read and dropped.
    const uint16_t niveau = LitMot();
    // For example, a preset that writes 13 levels fills bands 0 to 10 and leaves the counter at
    // 13.
    if (etatU.numEQLevel < kNbBandesEqualizer) p->multiBandLevel[etatU.numEQLevel] = niveau;
    // The counter saturates instead of wrapping, so a flood of levels never makes the index
    // negative and writes before the array.
    if (etatU.numEQLevel < INT16_MAX) etatU.numEQLevel++;
  }
  return true;
}

bool LoadPanningFixe(char* word, void* block) {
  ParamFX* p = Bloc(block);
  // Stereo and fading are signed, so they are read as plain shorts and not through LitMot.
  if (Est(word, "Stereo")) p->stereoFixe = TagReadShort();
  else if (Est(word, "Fading")) p->fadingFixe = TagReadShort();
  else if (Est(word, "StereoSmooth")) p->stereoSmooth = LitMot();
  return true;
}

bool LoadPanningLFO(char* word, void* block) {
  ParamFX* p = Bloc(block);
  if (Est(word, "Stereo")) p->stereoLfo = TagReadShort();
  else if (Est(word, "StereoMin")) p->stereoMinLfo = TagReadShort();
  else if (Est(word, "StereoMax")) p->stereoMaxLfo = TagReadShort();
  else if (Est(word, "FadingMin")) p->fadingMinLfo = TagReadShort();
  else if (Est(word, "FadingMax")) p->fadingMaxLfo = TagReadShort();
  else if (Est(word, "Periode")) p->periodePanning = LitMot();
  else if (Est(word, "Sens")) p->sensPanning = LitOctet();
  return true;
}

// The two delay loaders and the reverb loader read the same three keys into separate fields, so a
// key's meaning depends on the section that encloses it.
bool LoadReverbDelai(char* word, void* block) {
  ParamFX* p = Bloc(block);
  if (Est(word, "Temps")) p->tempsDelai = LitMot();
  else if (Est(word, "Puissance")) p->puissanceDelai = LitMot();
  else if (Est(word, "PingPong")) p->pingPongDelai = LitOctet();
  return true;
}

bool LoadReverbDelaiMult(char* word, void* block) {
  ParamFX* p = Bloc(block);
  if (Est(word, "Temps")) p->tempsDelaiMult = LitMot();
  else if (Est(word, "Puissance")) p->puissanceDelaiMult = LitMot();
  else if (Est(word, "PingPong")) p->pingPongDelaiMult = LitOctet();
  return true;
}

// As in every loader here, an unknown key leaves the record untouched and reading goes on.
bool LoadReverb(char* word, void* block) {
  ParamFX* p = Bloc(block);
  if (Est(word, "Temps")) p->tempsReverb = LitMot();
  else if (Est(word, "Puissance")) p->puissanceReverb = LitMot();
  else if (Est(word, "PingPong")) p->pingPongReverb = LitOctet();
  return true;
}
