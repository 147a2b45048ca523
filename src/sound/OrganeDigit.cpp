/*
 * Plays a staff's notes through software voices that resample 16-bit instrument sounds into a mix
 * buffer. FixeOrganeDigit builds the per-thread increment table from the master tune, then
 * installs the device slots. newODgit loads and converts the sounds, envoieNotes starts voices,
 * arreteNotes and pedale release them, and deleteODgit frees them. Each note takes a VoixDigit
 * from the shared table through RechercheVoixLibre, and InitVoixFnNoteEtInstrument fills it.
 * MixeVoixDigit advances each voice's 16.16 position and envelopes and adds its samples. Note
 * calls change voices only inside the double-buffer critical section, and each device area keeps
 * its held notes for note-off matching.
 */
#include "sound/OrganeDigit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "model/Partition.h"
#include "model/Portee.h"
#include "platform/Memory.h"
#include "sound/BaseSons.h"
#include "sound/CommandesFX.h"
#include "sound/DoubleBuffer.h"
#include "sound/FiltresVelocite.h"
#include "sound/Flux.h"
#include "sound/Lecture.h"
#include "sound/ParamFX.h"
#include "sound/SCvtdgit.h"
#include "sound/SINSTRUM.h"
#include "system/Handles.h"
#include "system/Reporters.h"
#include "system/ServicesInertes.h"

namespace {

// A note's attack, and its release without and with the pedal down.
constexpr int32_t kAttaqueMs = 1;
// The release durations are passed multiplied by 4. kFacteurNiveauUnite is the factor 1.0 in
// facteurNiveau.
constexpr int32_t kRelacheMs = 100;
constexpr int32_t kRelachePedaleMs = 1000;
constexpr int32_t kFacteurNiveauUnite = 8192;

void CalculeTabComma() {
  auto& eOrganeDigit = etatOrganeDigit();
  // 2^(c / 1200) at every hundredth of a semitone that falls on a 1/256 step,
  // straight lines between them.
  int32_t precedent = 0;
  // c = 1 lands on index 2, c = 50 on 128, and c = 100 on 256. Index 1 is halfway between 1.0 and
  // 2^(1/1200).
  eOrganeDigit.TabComma[0] = 1.0f;
  for (int32_t c = 1; c <= 100; c++) {
    const int32_t i = c * 256 / 100;
    eOrganeDigit.TabComma[i] = float(std::pow(2.0, c / 1200.0));
    for (int32_t k = precedent + 1; k < i; k++)
      eOrganeDigit.TabComma[k] =
          eOrganeDigit.TabComma[precedent] +
          (eOrganeDigit.TabComma[i] - eOrganeDigit.TabComma[precedent]) * float(k - precedent) / float(i - precedent);
    precedent = i;
  }
}

// The voice's sound for a pitch and velocity: the slot whose key lies
// nearest (the first of equal ones), and the velocity copy when there is one.
Handle ChoisitSon(const Instrument* r, int16_t pitch, int16_t velocity, int* slot) {
  // Only a strictly smaller distance replaces the best, so the earliest of equal slots wins.
  int meilleur = -1, ecart = 0;
  for (int i = 0; i < kNbSonsInstrument; i++) {
    Handle h = r->sampleHandles[kSonsConvertis][i];
    if (!h || GetHandleSize(h) < kSurplusDigit) continue;
    const int e = std::abs(int(GetEnteteDigit(h).byteA) - pitch);
    if (meilleur < 0 || e < ecart) {
      meilleur = i;
      ecart = e;
    }
  }
  *slot = meilleur;
  if (meilleur < 0) return nullptr;
  if (r->jeu.filtrageVelocite && r->jeu.etat.cacheVelocite) {
    // Velocity below 64 takes the soft copy, and 64 or more the loud one. A missing copy falls
    // back to the converted sound.
    Handle copie = r->sampleHandles[velocity < 64 ? kSonsVelociteDouce : kSonsVelociteForte][meilleur];
    if (copie) return copie;
  }
  return r->sampleHandles[kSonsConvertis][meilleur];
}

uint32_t NbEchantillons(Handle h) {
  if (!h || GetHandleSize(h) < kSurplusDigit) return 0;
  // The header count is capped by the 16-bit samples the handle holds: a count of 5000 in room for
  // 4000 gives 4000.
  return uint32_t(std::min<int64_t>(GetEnteteDigit(h).count, (GetHandleSize(h) - kSurplusDigit) / 2));
}

void LibereVoix(VoixDigit* v) { *v = VoixDigit{}; }

// The pitch of a voice after its slide and its vibrato.
void MetAJourIncrement(VoixDigit* v) {
  double demiTons = 0;
  // The slide level is in 1/256 semitone, so 512 raises the pitch 2 semitones.
  if (v->glissade.nbMots > 0) demiTons += v->glissade.niveau / 256.0;
  if (v->profondeurVibrato != 0 && v->vibrato.nbMots > 0) {
    // The depth is in hundredths of a semitone and is scaled by the vibrato envelope. The phase
    // advances by vitesseVibrato / 100 cycles a second, per envelope step.
    demiTons += v->profondeurVibrato / 100.0 * (v->vibrato.niveau / double(kNiveauMax)) * std::sin(v->phaseVibrato);
    v->phaseVibrato += 2.0 * M_PI * (v->vitesseVibrato / 100.0) / kPasEnveloppeParSeconde;
    if (v->phaseVibrato > 2.0 * M_PI) v->phaseVibrato -= 2.0 * M_PI;
  }
  // No offset keeps the base increment exactly. Otherwise 65536 at +12 semitones gives 131072,
  // clamped to 0..2e9.
  v->incrementCourant =
      demiTons == 0 ? v->increment : int32_t(std::clamp(v->increment * std::pow(2.0, demiTons / 12.0), 0.0, 2.0e9));
}

void AvanceEnveloppes(VoixDigit* v) {
  AvanceEnveloppe(&v->volume);
  AvanceEnveloppe(&v->glissade);
  AvanceEnveloppe(&v->vibrato);
  MetAJourIncrement(v);
}

// Converts the stored sounds that have no 16-bit copy yet.
bool ConvertitSons(Instrument* r) {
  for (int i = 0; i < kNbSonsInstrument; i++) {
    Handle stocke = r->sampleHandles[kSonsStockes][i];
    // Skips empty slots and slots already converted.
    if (!stocke || r->sampleHandles[kSonsConvertis][i]) continue;
    const EnteteDigit e = GetEnteteDigit(stocke);
    SonsInstrument::Tableau* convertis = r->sampleHandles.Ecrit(kSonsConvertis);
    if (!convertis) return false;
    // Converted to 16 bits at the sound's own rate.
    Handle c = CvtBuffDigit(stocke, 16, e.rate, 0);
    if (!c) return false;
    (*convertis)[i] = c;
  }
  return true;
}

void LibereCopiesJeu(Instrument* r) {
  // Every table from kSonsConvertis on is freed, and the stored sounds stay. Clearing the cache
  // flag makes the velocity copies get rebuilt.
  for (int t = kSonsConvertis; t < kNbTableauxSons; t++)
    if (SonsInstrument::Tableau* a = r->sampleHandles.Existant(t))
      for (Handle& h : *a) LibereHandle(&h);
  r->jeu.etat.cacheVelocite = 0;
}

void FixeSlots(Organe* o, OrganeNewProc nouveau, OrganeEnvoieProc envoie, OrganeArreteProc arrete,
               OrganeAcquitProc acquit, OrganeDeleteProc supprime, OrganeMenuProc menu, OrganeMenuProc option) {
  // Every slot is stored as the generic procedure type; the reserve slot is cleared.
  o->newOrgane = reinterpret_cast<VectOrganeProc>(nouveau);
  o->envoieNotes = reinterpret_cast<VectOrganeProc>(envoie);
  o->arreteNotes = reinterpret_cast<VectOrganeProc>(arrete);
  o->acquitement = reinterpret_cast<VectOrganeProc>(acquit);
  o->deleteOrgane = reinterpret_cast<VectOrganeProc>(supprime);
  o->reserve = nullptr;
  o->vect_installe_menu = reinterpret_cast<VectOrganeProc>(menu);
  o->vect_traite_option_menu = reinterpret_cast<VectOrganeProc>(option);
}

// The tempo device and the menu hooks: nothing to do.
int16_t newOTempo(Portee**, AireOrgane*) { return 1; }
void envoieNotesTempo(Portee**, AireOrgane*, const NoteJouee*, int16_t) {}
void arreteNotesTempo(Portee**, AireOrgane*, const NoteJouee*, int32_t, int16_t) {}
int16_t deleteOTempo(Portee**, AireOrgane*) { return 1; }
void vect_installe_menu(Portee**, AireOrgane*) {}
void vect_traite_option_menu(Portee**, AireOrgane*) {}

// The held notes of a device area: a note goes in when it starts and out at
// its note-off.
void AjouteNoteTenue(AireOrgane* aire, const NoteJouee& note) {
  // The handle is created on the first note. A failed allocation or resize loses only the
  // bookkeeping, not the sound.
  if (!aire->notesTenues) aire->notesTenues = NewHandle(0);
  if (!aire->notesTenues) return;
  const int32_t n = aire->nbNotesTenues;
  // The count is capped because it is stored as int16.
  if (n >= INT16_MAX || !RetailleHandle(aire->notesTenues, Size(n + 1) * Size(sizeof(NoteJouee)))) return;
  reinterpret_cast<NoteJouee*>(*aire->notesTenues)[n] = note;
  aire->nbNotesTenues = int16_t(n + 1);
}

void RetireNoteTenue(AireOrgane* aire, const NoteJouee& note) {
  if (!aire->notesTenues) return;
  auto* t = reinterpret_cast<NoteJouee*>(*aire->notesTenues);
  // The count is also bounded by what the handle really holds.
  const int32_t n =
      std::min<int32_t>(aire->nbNotesTenues, int32_t(GetHandleSize(aire->notesTenues) / Size(sizeof(NoteJouee))));
  for (int32_t i = 0; i < n; i++)
    if (t[i].hauteur == note.hauteur && t[i].valeur == note.valeur) {
      // The first entry with the same pitch and value is removed, and the rest move down one.
      std::memmove(&t[i], &t[i + 1], size_t(n - i - 1) * sizeof(NoteJouee));
      aire->nbNotesTenues = int16_t(n - 1);
      return;
    }
}

}  // namespace

bool CalculeTabIncrementDigit(int32_t T) {
  auto& eOrganeDigit = etatOrganeDigit();
  // The same master tune with a table already built skips the work.
  if (eOrganeDigit.TabIncrementDigit && T == eOrganeDigit.lastMasterTune) return true;
  if (!eOrganeDigit.TabIncrementDigit) {
    eOrganeDigit.TabIncrementDigit = reinterpret_cast<int32_t*>(NewPtrClear(Size(kNbIncrements * sizeof(int32_t))));
    if (!eOrganeDigit.TabIncrementDigit) return false;
  }
  // T x 65536 / 4400 x 2^(k / 12) for the twelve semitones, doubled per
  // octave above and halved per octave below; multiplied out first so that
  // 4400 gives exactly 65536 at offset 0.
  for (int32_t n = -128; n <= 128; n++) {
    // The octave rounds toward minus infinity: n = -1 gives octave -1 and k = 11, and n = 13 gives
    // octave 1 and k = 1.
    const int32_t octave = n >= 0 ? n / 12 : -((-n + 11) / 12);
    const int32_t k = n - octave * 12;
    // With T = 4400, n = 0 gives 65536, n = 12 gives 131072, and n = -12 gives 32768.
    const double v = double(T) * 65536.0 * std::pow(2.0, k / 12.0) / 4400.0 * std::ldexp(1.0, octave);
    eOrganeDigit.TabIncrementDigit[n + 128] = int32_t(std::clamp(v, -2147483648.0, 2147483647.0));
  }
  // The comma table is built once, while its first entry is still 0.
  if (eOrganeDigit.TabComma[0] == 0) CalculeTabComma();
  eOrganeDigit.lastMasterTune = T;
  return true;
}

void DisposeTabIncrementDigit() {
  auto& eOrganeDigit = etatOrganeDigit();
  if (eOrganeDigit.TabIncrementDigit) DisposePtr(reinterpret_cast<Ptr>(eOrganeDigit.TabIncrementDigit));
  eOrganeDigit.TabIncrementDigit = nullptr;
  eOrganeDigit.lastMasterTune = 0;
}

int32_t CalculeIncrementVoix(uint32_t sampleHz, int32_t semitones, int16_t fine) {
  auto& eDoubleBuffer = etatDoubleBuffer();
  auto& eOrganeDigit = etatOrganeDigit();
  const uint32_t sortie = SampleRateToFrequency(eDoubleBuffer.GlobalDigitParam.frequence);
  // A missing table or an output rate of 0 gives 0, which callers treat as unplayable.
  if (!eOrganeDigit.TabIncrementDigit || sortie == 0) return 0;
  int32_t index = std::clamp<int32_t>(semitones + 128, 0, kNbIncrements - 1);
  double ratio;
  if (fine != 0) {
    // Whole semitones rounded down, and the fraction 0..255 above them.
    const int32_t entier = int32_t(fine) >> 8;
    const int32_t fraction = int32_t(fine) & 0xFF;
    index = std::clamp<int32_t>(index + entier, 0, kNbIncrements - 1);
    ratio = double(eOrganeDigit.TabIncrementDigit[index]) * double(eOrganeDigit.TabComma[fraction]);
  } else {
    ratio = eOrganeDigit.TabIncrementDigit[index];
  }
  // The increment is sample rate x table value / output rate. A 44100 Hz sound at 65536 into 44100
  // Hz output gives 65536, one sample per frame in 16.16.
  int64_t inc = int64_t(double(sampleHz) * ratio / double(sortie));
  // Clamped to 0..INT32_MAX, with the two low bits cleared.
  inc = std::clamp<int64_t>(inc, 0, INT32_MAX) & ~int64_t(3);
  // Halved when the oversampling factor is 2 or more.
  if (eDoubleBuffer.GlobalDigitParam.surechantillonnage >= 2) inc /= 2;
  return int32_t(inc);
}

bool IsPhysicalOversampling(uint16_t factor) { return factor > 1; }

VoixDigit* RechercheVoixLibre(Instrument* r) {
  auto& eOrganeDigit = etatOrganeDigit();
  if (!eOrganeDigit.TabVoixDigit || eOrganeDigit.NbVoixDigitAllouees <= 0) return nullptr;
  VoixDigit* t = eOrganeDigit.TabVoixDigit;
  const int n = eOrganeDigit.NbVoixDigitAllouees;
  VoixDigit* v = nullptr;
  bool reprise = false;
  // The first busy voice of the instrument's non-zero group is reused.
  if (r && r->jeu.groupeVoix != 0)
    for (int i = 0; i < n && !v; i++)
      if (t[i].etat != kVoixLibre && t[i].groupe == r->jeu.groupeVoix) v = &t[i], reprise = true;
  for (int i = 0; i < n && !v; i++)
    if (t[i].etat == kVoixLibre) v = &t[i];
  // With no free voice, the overflow is flagged and a voice is taken. The order is: this
  // instrument's releasing voice started by now, then any releasing voice, then this instrument's
  // oldest voice, then the oldest of all.
  if (!v) {
    eOrganeDigit.OverlowDigitalVoices = true;
    reprise = true;
    const double maintenant = GetPosTickInstant();
    // Releasing voices of the instrument that started by now: the earliest,
    // later ones winning ties.
    for (int i = 0; i < n; i++)
      if (t[i].etat == kVoixRelache && t[i].instrument == r && t[i].debut <= maintenant &&
          (!v || t[i].debut <= v->debut))
        v = &t[i];
    if (!v)
      for (int i = 0; i < n; i++)
        if (t[i].etat == kVoixRelache && (!v || t[i].debut < v->debut)) v = &t[i];
    if (!v)
      for (int i = 0; i < n; i++)
        if (t[i].instrument == r && (!v || t[i].debut < v->debut)) v = &t[i];
    if (!v)
      for (int i = 0; i < n; i++)
        if (!v || t[i].debut < v->debut) v = &t[i];
  }
  // A reused voice keeps its current level x factor / 8192 as the level it releases from.
  if (v && reprise) v->niveauRelache = int32_t(int64_t(v->niveau) * v->facteurNiveau / kFacteurNiveauUnite);
  return v;
}

bool InitVoixFnNoteEtInstrument(VoixDigit* v, const NoteJouee* note, Instrument* r, AireOrgane* aire) {
  if (!v || !note || !r) return false;
  int slot = -1;
  Handle son = ChoisitSon(r, note->hauteur, note->velocite, &slot);
  const uint32_t n = NbEchantillons(son);
  if (!son || n == 0) return false;
  const EnteteDigit e = GetEnteteDigit(son);
  const int32_t increment =
      CalculeIncrementVoix(SampleRateToFrequency(e.rate), note->hauteur - int32_t(e.byteA), r->jeu.accordFin);
  if (increment <= 0) return false;

  *v = VoixDigit{};
  v->instrument = r;
  v->indexInstrument = r->index;
  v->groupe = r->jeu.groupeVoix;
  v->etat = kVoixJoue;
  v->debut = GetPosTickInstant();
  v->increment = v->incrementCourant = increment;
  const int32_t volume = r->volumeOn ? std::min<int32_t>(r->volume, 127) : 127;
  // The level is velocity x volume x kNiveauMax / 127^2. Velocity 127 at volume 127 gives
  // kNiveauMax, and velocity 64 gives about half.
  v->niveau = int32_t(int64_t(std::clamp<int16_t>(note->velocite, 0, 127)) * volume * kNiveauMax / (127 * 127));
  v->niveauRelache = v->niveau;
  v->facteurNiveau = kFacteurNiveauUnite;
  const int32_t pan = r->panOn ? std::min<int32_t>(r->pan, 127) : 64;
  // Pan 0 is fully left, 127 fully right, and 64 puts 63/127 on the left.
  v->gauche = kNiveauMax * (127 - pan) / 127;
  v->droite = kNiveauMax * pan / 127;
  v->sample = son;
  v->fin = n;
  // A loop runs from its start to its end sample, both played.
  const uint32_t boucleFin = e.loopEnd & 0x00FFFFFF;
  if (boucleFin > e.loopStart && boucleFin < n) {
    v->boucleDebut = e.loopStart;
    v->boucleFin = boucleFin;
  }
  v->aire = aire;
  v->note = note->hauteur;
  v->id = note->valeur;

  // The duration in milliseconds becomes envelope steps.
  const int32_t duree = std::max<int32_t>(note->duree, 0) * (kPasEnveloppeParSeconde / 1000);
  const bool boucle = v->boucleFin > v->boucleDebut;
  const EnveloppeInstrument* modele = r->jeu.enveloppe.active ? &r->jeu.enveloppe : nullptr;
  int32_t tauxAttaque = 0, tauxRelache = 0;
  ConstruitEnveloppeVolume(&v->volume, kAttaqueMs, duree, kRelacheMs * 4, 0, boucle, modele, duree, &tauxAttaque,
                           &tauxRelache);
  v->relaches[0] = tauxRelache;
  // The release rate used when the pedal is fully down.
  v->relaches[1] = TauxChute(kRelachePedaleMs * 4);
  const GlissadeInstrument& g = r->jeu.glissade;
  // A slide applies only when the instrument has a type or a base.
  ConstruitEnveloppeGlissade(&v->glissade, g.type != 0 || g.base != 0 ? &g : nullptr, duree, 256);
  v->profondeurVibrato = r->vibrato[1];
  v->vitesseVibrato = r->vibrato[0];
  // With no depth, 32000 is passed in place of vibrato[2].
  ConstruitEnveloppeVibrato(&v->vibrato, v->profondeurVibrato ? int32_t(r->vibrato[2]) : 32000, r->vibrato[3]);
  DemarreEnveloppe(&v->volume);
  DemarreEnveloppe(&v->glissade);
  DemarreEnveloppe(&v->vibrato);
  // A note that starts with the pedal down mixes the two release rates: at 50 it gets their
  // average.
  if (aire && aire->niveauPedale > 0) {
    const int32_t p = aire->niveauPedale;
    ForceNouvelleRelache(&v->volume, (v->relaches[0] * (100 - p) + v->relaches[1] * p) / 100);
  }
  // Sets the first increment before the mixer reads it.
  MetAJourIncrement(v);
  return true;
}

void MixeVoixDigit(int32_t* mix, int32_t frames, int16_t channels, uint32_t outputHz) {
  auto& eOrganeDigit = etatOrganeDigit();
  if (!mix || !eOrganeDigit.TabVoixDigit || outputHz == 0) return;
  for (int k = 0; k < eOrganeDigit.NbVoixDigitAllouees; k++) {
    VoixDigit* v = &eOrganeDigit.TabVoixDigit[k];
    if (v->etat == kVoixLibre) continue;
    const uint32_t n = NbEchantillons(v->sample);
    if (n == 0) {
      LibereVoix(v);
      continue;
    }
    // The samples start after the header.
    const int16_t* s = reinterpret_cast<const int16_t*>(*v->sample + kTailleEnteteDigit);
    const uint32_t fin = std::min(v->fin, n);
    // A loop counts only when it ends inside the real sample count.
    const bool boucle = v->boucleFin > v->boucleDebut && v->boucleFin < n;
    for (int32_t f = 0; f < frames; f++) {
      // Envelopes step kPasEnveloppeParSeconde times per output second. At 1000 steps with 44100
      // Hz, one step would come every 44.1 frames.
      v->accumulePas += kPasEnveloppeParSeconde;
      while (v->accumulePas >= outputHz) {
        v->accumulePas -= outputHz;
        AvanceEnveloppes(v);
      }
      const uint64_t i = v->position >> 16;
      // The voice is freed when its volume envelope ends or its position reaches the end.
      if (!IsEnveloppeActive(&v->volume) || i >= fin) {
        LibereVoix(v);
        break;
      }
      // The spare sample after the last one makes i + 1 readable.
      const int32_t s0 = s[i], s1 = s[i + 1];
      const int32_t frac = int32_t(v->position & 0xFFFF);
      // Linear interpolation: halfway (0x8000) between 100 and 200 gives 150.
      int64_t a = s0 + ((int64_t(s1 - s0) * frac) >> 16);
      // The envelope and the note level both scale as Q15 factors.
      a = (a * v->volume.niveau) >> 15;
      a = (a * v->niveau) >> 15;
      if (channels >= 2) {
        // Interleaved stereo: left in even slots, right in odd ones.
        mix[f * channels] += int32_t((a * v->gauche) >> 15);
        mix[f * channels + 1] += int32_t((a * v->droite) >> 15);
      } else {
        mix[f] += int32_t(a);
      }
      v->position += uint64_t(std::max(v->incrementCourant, 0));
      // Past the loop end, the position wraps back by the loop length. For a loop of 1000..1999,
      // sample 2000 returns to 1000.
      if (boucle && (v->position >> 16) > v->boucleFin)
        v->position -= uint64_t(v->boucleFin + 1 - v->boucleDebut) << 16;
    }
  }
}

int16_t FixeOrganeDigit(Portee** staff) {
  auto& eDoubleBuffer = etatDoubleBuffer();
  if (!staff) return 0;
  SetInstrumentDefautPourFx((*staff)->aireOrgane.instrument);
  // If either the table or the double buffer fails, the table is freed and 0 is returned.
  if (!CalculeTabIncrementDigit(eDoubleBuffer.GlobalDigitParam.accordMaitre) ||
      !InitDblBuffer((*staff)->partition, &eDoubleBuffer.GlobalDigitParam)) {
    DisposeTabIncrementDigit();
    return 0;
  }
  Organe* o = &(*staff)->organe;
  FixeSlots(o, newODgit, envoieNotes, arreteNotes, acquitement, deleteODgit, vect_installe_menu,
            vect_traite_option_menu);
  // The pedal slot is set apart from FixeSlots.
  o->pedale = reinterpret_cast<VectOrganeProc>(pedale);
  return 1;
}

int16_t FixeOrganeTempo(Portee** staff) {
  if (!staff) return 0;
  FixeSlots(&(*staff)->organe, newOTempo, envoieNotesTempo, arreteNotesTempo, acquitement, deleteOTempo,
            vect_installe_menu, vect_traite_option_menu);
  return 1;
}

int16_t newODgit(Portee** staff, AireOrgane* aire) {
  Instrument* r = aire ? aire->instrument : nullptr;
  if (!r) return 0;
  // Own sounds need only conversion; base sounds need the sound base to be started.
  if (r->digitArea.ownSounds) {
    if (!ConvertitSons(r)) return 0;
  } else {
    if (!etatBaseSons().MoteurSonPret) {
      Collapse("The sound base is not started: instrument '%s' cannot sound.", r->name);
      return 0;
    }
    if (r->jeu.etat.echantillonsCharges) return 1;
    // Another loaded instrument of the score with the same sound lends its template.
    Partition** score = staff ? (*staff)->partition : nullptr;
    const Instrument* modele = nullptr;
    // A template comes from another in-use instrument that has loaded the same sound id.
    for (int16_t i = 0; score && i < (*score)->nbInstruments && !modele; i++) {
      const Instrument* a = GetInstrument(score, i);
      if (a && a != r && a->inUse && a->jeu.etat.echantillonsCharges && a->loadedSoundId == r->soundId) modele = a;
    }
    if (modele) {
      r->digitArea.modele = modele->digitArea.modele;
      std::memcpy(r->vibrato, modele->vibrato, sizeof r->vibrato);
      std::memcpy(r->tremolo, modele->tremolo, sizeof r->tremolo);
      r->loadedSoundId = modele->loadedSoundId;
      SonsInstrument::Tableau* stockes = r->sampleHandles.Ecrit(kSonsStockes);
      if (!stockes) return 0;
      for (int i = 0; i < kNbSonsInstrument; i++) {
        LibereHandle(&(*stockes)[i]);
        Handle h = modele->sampleHandles[kSonsStockes][i];
        // A failed duplicate returns 0, leaving the stored sounds copied so far.
        if (h && !((*stockes)[i] = DupHandle(h))) return 0;
      }
    } else if (!ChargeDigitStandard(r)) {
      return 0;
    }
    if (!ConvertitSons(r)) return 0;
    // Marked loaded only after conversion succeeds.
    r->jeu.etat.echantillonsCharges = 1;
  }
  // The velocity copies are built once, while the cache flag is clear.
  if (r->jeu.filtrageVelocite && !r->jeu.etat.cacheVelocite && !CalculeVelociteSampleCacheInstrument(r, 0)) return 0;
  return 1;
}

void envoieNotes(Portee**, AireOrgane* aire, const NoteJouee* notes, int16_t count) {
  Instrument* r = aire ? aire->instrument : nullptr;
  if (!r || !notes) return;
  for (int16_t k = 0; k < count; k++) {
    NoteJouee note = notes[k];
    // Transposition is applied first; a pitch outside 0..127 gets velocity 0 and is skipped.
    ReajusteNoteVelocite(&note.hauteur, &note.velocite, r->transposition, 0, 127);
    if (note.velocite <= 0) continue;
    // The voice search and setup run inside the critical section because the mixer reads the same
    // table.
    StartDblBuffCriticalSection();
    VoixDigit* v = RechercheVoixLibre(r);
    const bool ok = v && InitVoixFnNoteEtInstrument(v, &note, r, aire);
    // A voice that was taken but not set up is freed, so it does not keep playing the note it was
    // taken from.
    if (v && !ok) LibereVoix(v);
    EndDblBuffCriticalSection();
    if (!ok) continue;
    // The note is held only when a voice started.
    AjouteNoteTenue(aire, note);
    if (IsClavierActive()) ClavierNoteOn(note.hauteur);
  }
}

void arreteNotes(Portee** staff, AireOrgane* aire, const NoteJouee* note, int32_t id, int16_t all) {
  auto& eOrganeDigit = etatOrganeDigit();
  // A null staff or `all` frees every voice at once.
  if (!staff || all) {
    StartDblBuffCriticalSection();
    for (int k = 0; eOrganeDigit.TabVoixDigit && k < eOrganeDigit.NbVoixDigitAllouees; k++)
      LibereVoix(&eOrganeDigit.TabVoixDigit[k]);
    EndDblBuffCriticalSection();
    return;
  }
  if (!note || note->suite < 0 || !aire) return;
  const Instrument* r = aire->instrument;
  int16_t hauteur = note->hauteur, velocite = 1;
  // The same transposition as at note-on, so the pitch matches the voice; the velocity is a dummy.
  if (r) ReajusteNoteVelocite(&hauteur, &velocite, r->transposition, 0, 127);
  StartDblBuffCriticalSection();
  for (int k = 0; eOrganeDigit.TabVoixDigit && k < eOrganeDigit.NbVoixDigitAllouees; k++) {
    VoixDigit* v = &eOrganeDigit.TabVoixDigit[k];
    // A negative id matches any id.
    if (v->etat != kVoixJoue || v->aire != aire || v->note != hauteur || (id >= 0 && v->id != id)) continue;
    // With the pedal down, the voice keeps sounding, marked as held by the pedal.
    if (aire->niveauPedale > 0) {
      v->etat = kVoixPedale;
      continue;
    }
    v->etat = kVoixRelache;
    v->debutRelache = GetPosTickInstant();
    // An unlooped voice plays on to the real end of its sound.
    if (v->boucleFin <= v->boucleDebut) v->fin = NbEchantillons(v->sample);
    RelacheEnveloppe(&v->volume);
  }
  EndDblBuffCriticalSection();
  // The held note is removed even when no voice matched.
  RetireNoteTenue(aire, *note);
  if (IsClavierActive()) ClavierNoteOff(hauteur);
}

int16_t acquitement(Portee**, AireOrgane*) { return 1; }

int16_t deleteODgit(Portee**, AireOrgane* aire) {
  auto& eOrganeDigit = etatOrganeDigit();
  Instrument* r = aire ? aire->instrument : nullptr;
  if (!r) return 1;
  StartDblBuffCriticalSection();
  // The instrument's voices are freed before its copies, inside the section, so the mixer never
  // reads a freed sound.
  for (int k = 0; eOrganeDigit.TabVoixDigit && k < eOrganeDigit.NbVoixDigitAllouees; k++)
    if (eOrganeDigit.TabVoixDigit[k].instrument == r) LibereVoix(&eOrganeDigit.TabVoixDigit[k]);
  LibereCopiesJeu(r);
  EndDblBuffCriticalSection();
  // Sounds the base lent are loaded again next time; the cache file stays
  // for the next playback.
  if (!r->digitArea.ownSounds) r->jeu.etat.echantillonsCharges = 0;
  return 1;
}

void pedale(Portee**, AireOrgane* aire, int16_t level) {
  auto& eOrganeDigit = etatOrganeDigit();
  if (!aire || !aire->instrument) return;
  level = std::clamp<int16_t>(level, 0, 100);
  aire->niveauPedale = level;
  StartDblBuffCriticalSection();
  for (int k = 0; eOrganeDigit.TabVoixDigit && k < eOrganeDigit.NbVoixDigitAllouees; k++) {
    VoixDigit* v = &eOrganeDigit.TabVoixDigit[k];
    if (v->etat == kVoixLibre || v->aire != aire) continue;
    // Pressing the pedal changes only playing voices; lifting it changes every busy voice of the
    // area.
    if (level != 0 && v->etat != kVoixJoue) continue;
    // At level 30 the release rate is 70% normal and 30% pedal.
    ForceNouvelleRelache(&v->volume, (v->relaches[0] * (100 - level) + v->relaches[1] * level) / 100);
    // Lifting the pedal lets the notes it held go.
    if (level == 0 && v->etat == kVoixPedale) {
      v->etat = kVoixRelache;
      v->debutRelache = GetPosTickInstant();
      RelacheEnveloppe(&v->volume);
    }
  }
  EndDblBuffCriticalSection();
}

void InitParamDefautDigit(Instrument* r) {
  if (!r) return;
  r->digitArea = AireDigitInstrument{};
  r->sampleHandles = SonsInstrument{};
  r->jeu.etat = EtatJeuInstrument{};
  SetDefaultParamFX(&r->effects);
}

void LibereDonneesInstrumentDigit(Instrument* r) {
  if (!r) return;
  // Every handle of every table is freed, then the tables themselves.
  for (auto& tableau : r->sampleHandles)
    for (Handle& h : tableau) LibereHandle(&h);
  r->sampleHandles.Libere();
  EffaceFichierCacheVelocite(r);
  r->jeu.etat.echantillonsCharges = 0;
}

bool DupliqueInstrumentDigit(const Instrument* source, Instrument* destination, int16_t) {
  if (!source || !destination || source == destination) return false;
  // The destination's previous sounds and cache are freed first.
  LibereDonneesInstrumentDigit(destination);
  destination->digitArea = source->digitArea;
  destination->effects = source->effects;
  destination->jeu = source->jeu;
  // The copy makes its own derived sounds and cache file.
  destination->jeu.etat = EtatJeuInstrument{};
  bool ok = true;
  for (int i = 0; i < kNbSonsInstrument; i++) {
    Handle h = source->sampleHandles[kSonsStockes][i];
    if (!h) continue;
    SonsInstrument::Tableau* stockes = destination->sampleHandles.Ecrit(kSonsStockes);
    // A failed duplicate does not stop the loop but makes the result false.
    if (!stockes || !((*stockes)[i] = DupHandle(h))) ok = false;
  }
  return ok;
}
