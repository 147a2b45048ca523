/*
 * Reads a staff's voice section from a native document into a VoixParam block that the staff
 * holds, and keeps that block's fragment list consistent when it is copied or freed. The fragment
 * list is one handle of contiguous Fragment records. Each spectrum-form record separately owns a
 * float array of nbSpectre x tailleSpectre values, so every copy duplicates those arrays and every
 * release frees them before the handle. Reading follows Requete().VersionQuarvelLoad to decide
 * which fields are present, and Abandonne marks the stream ended when a length is damaged. With
 * the engine bit set, the default-voice and score-adaptation calls prepare the sung staves.
 */
#include "sound/Lyrastel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "model/Partition.h"
#include "model/Portee.h"
#include "model/QRVPOBJ.h"
#include "model/Signe.h"
#include "platform/Memory.h"
#include "sound/LanguesVoix.h"
#include "sound/SINSTRUM.h"
#include "system/ContexteRequete.h"
#include "system/Handles.h"
#include "system/QrvFiles.h"
#include "system/RiceBlocks.h"
#include "system/ServicesInertes.h"
#include "text/LangageParoles.h"
#include "text/LecturePrimitives.h"

namespace {

// The default record: without the singing engine every value is 0.
const VoixParam voixParamDefaut{};

// Smallest stored fragment from 0x770 (empty strings, the header and the
// shortest spectrum form); below it a fragment is the parameter table.
constexpr int64_t kMinFragment = 2 + 4 + 4 + 2 + 1 + 6 + 8 + 2 + 4 + 2;
// Older documents store each fragment as the same header followed by the whole parameter table. It
// is used only as a lower bound to reject fragment counts that the remaining stream cannot hold.
constexpr int64_t kMinFragmentAncien = 2 + 4 + 4 + 2 + kNbLignesPrm * kNbValeursPrm * 4;

// The count is the handle size divided by the record size; a null handle counts 0.
int32_t NbFragments(Handle fragments) {
  return fragments ? int32_t(GetHandleSize(fragments) / Size(sizeof(Fragment))) : 0;
}

Fragment* Fragments(Handle fragments) { return fragments ? reinterpret_cast<Fragment*>(*fragments) : nullptr; }

// Values of a spectrum whose counts are both positive; 0 otherwise.
int64_t NbValeurs(const Fragment* f) {
  // Widened to 64 bits before multiplying, so two large counts cannot overflow. For example, 300
  // rows of 1024 give 307200 values, or 1228800 bytes.
  if (f->nbSpectre <= 0 || f->tailleSpectre <= 0) return 0;
  return int64_t(f->nbSpectre) * f->tailleSpectre;
}

// A copy of the fragment list whose spectra are copies too; null when the
// list is empty or memory fails.
Handle CopieFragments(Handle source) {
  const int32_t n = NbFragments(source);
  if (n == 0) return nullptr;
  // DupHandle copies the records byte for byte, so each spectrum pointer still points at the
  // source's array until the loop replaces it.
  Handle copie = DupHandle(source);
  if (!copie) return nullptr;
  Fragment* f = Fragments(copie);
  for (int32_t i = 0; i < n; i++) {
    // Only spectrum-form records that have an array need their own copy; the others keep the
    // copied bytes.
    if (f[i].forme != kFormeSpectre || !f[i].spectre) continue;
    // A spectrum that cannot be copied leaves the copy without one.
    f[i].spectre = reinterpret_cast<float*>(DupPtr(f[i].spectre, Size(NbValeurs(&f[i]) * 4)));
  }
  return copie;
}

uint8_t LitOctet() {
  // A negative result, such as no character left, reads as 0.
  const int16_t c = Requete().ReadCar();
  return c < 0 ? 0 : uint8_t(c);
}

void LitFloats(VoixParam* v, std::initializer_list<float VoixParam::*> champs) {
  // One float is read per member pointer, in list order, so the list order is the stream order.
  for (float VoixParam::*c : champs) v->*c = ReadFloat();
}

// Skips n floats of 4 bytes that older layouts stored.
void DropFloats(int n) { ReadGap(4 * n); }

// Marks the stream ended: nothing after a damaged length can be read in step.
int16_t Abandonne() {
  Requete().ioCustom.finFichier = 1;
  return 0;
}

float Arrondi(float x) { return std::floor(x + 0.5f); }

// The packed spectrum of a fragment: an i32 byte count and its bytes, read
// with LZW decoding off. Mode 1 is Rice-coded; other modes are passed over.
bool LitSpectrePacke(Fragment* f, uint8_t mode) {
  // LZW decoding is switched off for the raw block and restored at the end whatever the outcome.
  const int16_t lzw = SetLZWMode(0);
  bool ok = true;
  const int32_t b = ReadLong();
  // A negative byte count, or one beyond what remains, rejects the block without reading it; the
  // caller then frees the fragment.
  if (EndOfFile() || b < 0 || b > GetStreamRemaining()) {
    ok = false;
  } else if (mode == 1 && f->spectre) {
    // The block goes into a temporary buffer. Out of memory, its bytes are skipped so the stream
    // stays aligned, and the fragment keeps its zeroed spectrum.
    Ptr bloc = NewPtr(b);
    if (bloc) {
      ReadBlock(bloc, b);
      ok = !EndOfFile() && CvtBlockPackeEnSpectreCV(reinterpret_cast<uint8_t*>(bloc), b, f) != 0;
      DisposePtr(bloc);
    } else {
      ReadGap(b);
    }
  } else {
    ReadGap(b);
  }
  SetLZWMode(lzw);
  return ok;
}

// One stored fragment, read into a zeroed record; false when the stream
// ended or a length in it is damaged (the record owns nothing then).
bool LitFragment(Fragment* f) {
  // Zeroing first leaves the spectrum pointer null, so a failed read frees only what this call
  // allocated.
  std::memset(f, 0, sizeof *f);
  f->stepLength = kStepLengthDefaut;
  f->document = 1;
  ReadString(f->id, sizeof f->id);
  ReadString(f->nom, sizeof f->nom);
  f->poids = ReadLong();
  f->duree = ReadFloat();
  f->typeFrag = ReadShort();
  // From 0x770 a byte gives the form; before that, every fragment has form 1.
  f->forme = Requete().VersionQuarvelLoad >= 0x770 ? LitOctet() : 1;
  // A fragment in the other form stores only the parameter table.
  if (f->forme != kFormeSpectre) {
    for (auto& ligne : f->prm)
      for (float& v : ligne) v = ReadFloat();
    return !EndOfFile();
  }
  f->beginTrans = ReadShort();
  f->endTrans = ReadShort();
  f->noiseRatio = uint16_t(ReadShort());
  f->powerStart = ReadFloat();
  f->powerMax = ReadFloat();
  // k is the byte length of an optional extension, read per case below. For example, k = 9 is a
  // short, a float, the packing byte, and 2 skipped bytes.
  const int16_t k = ReadShort();
  uint8_t packing = 0;
  if (k < 2) {
    ReadGap(k);
  } else if (k == 2) {
    f->stepLength = uint16_t(ReadShort());
  } else if (k == 3) {
    f->stepLength = uint16_t(ReadShort());
    f->closeLips = float(int8_t(LitOctet()));
  } else if (k < 6) {
    // A step length and part of a float: the length is kept, the rest passed over.
    f->stepLength = uint16_t(ReadShort());
    ReadGap(k - 2);
  } else {
    f->stepLength = uint16_t(ReadShort());
    f->closeLips = ReadFloat();
    if (k >= 7) {
      packing = LitOctet();
      ReadGap(k - 7);
    }
  }
  f->nbSpectre = ReadShort();
  f->tailleSpectre = ReadShort();
  if (EndOfFile()) return false;
  const int64_t valeurs = NbValeurs(f);
  bool ok = true;
  if (packing == 0) {
    // Unpacked values take 4 bytes each, so a count larger than the rest of the stream means a
    // damaged header and the read stops.
    if (valeurs * 4 > GetStreamRemaining()) return false;
    // Out of memory the values are still read, and dropped.
    if (valeurs > 0 && AlloueCantovoxParam(f)) {
      // Each value is rounded to floor(x + 0.5) as it is read: 2.5 gives 3, and -2.5 gives -2.
      for (int64_t i = 0; i < valeurs; i++) f->spectre[i] = Arrondi(ReadFloat());
    } else {
      ReadGap(int32_t(valeurs * 4));
    }
  } else {
    // Rice codes take two bits a value at least: a spectrum larger than its
    // block could fill is not allocated (its bytes are passed over).
    if (valeurs > 0 && valeurs <= 4 * GetStreamRemaining()) AlloueCantovoxParam(f);
    // Without an allocated spectrum, LitSpectrePacke skips the block's bytes.
    ok = LitSpectrePacke(f, packing);
  }
  // A trailing i16 length, followed by that many bytes, which are skipped.
  const int16_t z = ReadShort();
  ReadGap(z);
  if (!ok || EndOfFile()) {
    DisposeDataFragment(f);
    return false;
  }
  return true;
}

bool AjouteFragment(VoixParam* v, const Fragment* f) {
  // The handle is created on the first fragment added.
  if (!v->fragments) {
    v->fragments = NewHandle(0);
    if (!v->fragments) return false;
  }
  return AddFragmentPtrToFragmentHandle(f, v->fragments);
}

}  // namespace

// A Gregorian staff is always sung. A standard or tablature staff is sung with karaoke or a shown
// lyrics line, and a lyrics staff only with karaoke.
bool IsPorteeLyrastel(Portee** staff) {
  if (!staff) return false;
  const Portee* p = *staff;
  switch (p->type) {
    case kTypePorteeGregorien: return true;
    case kTypePorteeStandard:
    case kTypePorteeTablature: return p->karaoke != 0 || p->ligneParolesAffichee != 0;
    case kTypePorteeParole: return p->karaoke != 0;
    default: return false;
  }
}

// Only bit 0 of the per-thread word is tested.
bool IsLyrastel() { return (etatLyrastel().lyrastelInstalle & 1) != 0; }

bool IsIDInstrumentLY(int32_t id) {
  switch (id) {
    case 5201:
    case 5210:
    case 5220:
    case 5230:
    case 5240:
    case 5250:
    case 5260: return true;
    default: return id >= 5270 && id <= 5274;
  }
}

void SetDefautVoixParam(VoixParam* parameters) {
  // The default record is value-initialised, so afterwards the record holds no fragment handle.
  if (parameters) *parameters = voixParamDefaut;
}

void DupliqueVoixParam(const VoixParam* source, VoixParam* destination) {
  // Null or self-copy does nothing. Otherwise the bytes are copied and the handle is replaced by a
  // deep copy, so the records never share spectra; if that copy fails, the destination has no
  // fragments.
  if (!source || !destination || source == destination) return;
  *destination = *source;
  destination->fragments = CopieFragments(source->fragments);
}

void LibereFragmentsVoix(Handle fragments) {
  const int32_t n = NbFragments(fragments);
  // Each spectrum is freed before the handle, since the handle holds only the pointers.
  for (int32_t i = 0; i < n; i++) DisposeDataFragment(&Fragments(fragments)[i]);
  if (fragments) DisposeHandle(fragments);
}

void LibereVoixParam(VoixParam* parameters) {
  if (!parameters) return;
  LibereFragmentsVoix(parameters->fragments);
  // Cleared so that a second release does nothing.
  parameters->fragments = nullptr;
}

// The field is cleared too: a record left holding freed fragments would free
// them again when it is next loaded or released.
void DisposeFragmentsUser(VoixParam* parameters) { LibereVoixParam(parameters); }

void DisposeLyrastelPortee(Portee** staff) {
  // Nothing happens for a staff without a voice block.
  if (!staff || !(*staff)->voixParam) return;
  LibereVoixParam(reinterpret_cast<VoixParam*>(*(*staff)->voixParam));
  DisposeHandle((*staff)->voixParam);
  (*staff)->voixParam = nullptr;
}

bool AddFragmentPtrToFragmentHandle(const Fragment* fragment, Handle fragments) {
  if (!fragment || !fragments) return false;
  // A byte copy of the record. A spectrum is duplicated; any other form has its pointer cleared,
  // so the list never holds a borrowed pointer.
  Fragment copie = *fragment;
  if (copie.forme == kFormeSpectre && copie.spectre) {
    copie.spectre = reinterpret_cast<float*>(DupPtr(fragment->spectre, Size(NbValeurs(fragment) * 4)));
    if (!copie.spectre) return false;
  } else {
    copie.spectre = nullptr;
  }
  const Size taille = GetHandleSize(fragments);
  // Grows the list by one record. On failure, the duplicated spectrum is freed and the list is
  // left unchanged.
  if (!RetailleHandle(fragments, taille + Size(sizeof(Fragment)))) {
    if (copie.spectre) DisposePtr(reinterpret_cast<Ptr>(copie.spectre));
    return false;
  }
  // The handle is dereferenced only after the resize, because the resize may move the block.
  std::memcpy(*fragments + taille, &copie, sizeof copie);
  return true;
}

void DisposeDataFragment(Fragment* fragment) {
  if (!fragment || !fragment->spectre) return;
  DisposePtr(reinterpret_cast<Ptr>(fragment->spectre));
  fragment->spectre = nullptr;
}

bool AlloueCantovoxParam(Fragment* fragment) {
  if (!fragment || fragment->forme != kFormeSpectre) return false;
  // Any previous array is freed first, so reallocating does not leak it.
  DisposeDataFragment(fragment);
  const int64_t octets = NbValeurs(fragment) * 4;
  if (octets <= 0 || octets > kMaxBlockSize) return false;
  fragment->spectre = reinterpret_cast<float*>(NewPtrClear(Size(octets)));
  return fragment->spectre != nullptr;
}

void RoundFloatSpectre(Fragment* fragment) {
  if (!fragment || !fragment->spectre) return;
  const int64_t n = NbValeurs(fragment);
  for (int64_t i = 0; i < n; i++) fragment->spectre[i] = Arrondi(fragment->spectre[i]);
}

int32_t CvtBlockPackeEnSpectreCV(const uint8_t* block, int32_t length, Fragment* fragment) {
  // At least the 4-byte length word is needed.
  if (!block || !fragment || !fragment->spectre || length < 4) return 0;
  const int64_t n = fragment->nbSpectre, m = fragment->tailleSpectre;
  if (n <= 0 || m <= 0) return 0;
  float* s = fragment->spectre;
  // Cleared first so values a failed run never reaches read as 0.
  std::memset(s, 0, size_t(n * m) * sizeof(float));
  // Reads a big-endian 32-bit word; bytes 00 00 01 02 give 258.
  const auto mot = [block](int64_t at) {
    return (uint32_t(block[at]) << 24) | (uint32_t(block[at + 1]) << 16) | (uint32_t(block[at + 2]) << 8) |
           uint32_t(block[at + 3]);
  };
  const uint32_t premier = mot(0);
  // L must be non-zero and fit in the bytes after the word.
  if (premier == 0 || premier > uint32_t(length - 4)) return 0;
  // The residue buffer holds the larger of one row and all the other rows; both runs decode into
  // it in turn.
  Ptr tampon = NewPtr(Size(std::max(m, (n - 1) * m) * 4));
  if (!tampon) return 0;
  auto* r = reinterpret_cast<int32_t*>(tampon);
  // Row 0 is a running sum of its residues: 5, 2, -1 give 5, 7, 6.
  bool ok = RiceDecodeBlock(block + 4, premier, r, uint32_t(m), 1) != 0;
  if (ok) {
    s[0] = float(r[0]);
    for (int64_t j = 1; j < m; j++) s[j] = float(r[j]) + s[j - 1];
  }
  if (ok && n >= 2) {
    // A 32-bit word the spectrum does not use, then the run of the other rows.
    const int64_t debut = 4 + int64_t(premier) + 4;
    ok = debut <= length && RiceDecodeBlock(block + debut, size_t(length - debut), r, uint32_t((n - 1) * m), 1);
    for (int64_t i = 1; ok && i < n; i++) {
      float* ligne = s + i * m;
      const float* dessus = ligne - m;
      const int32_t* residus = r + (i - 1) * m;
      ligne[0] = float(residus[0]) + dessus[0];
      for (int64_t j = 1; j < m; j++) {
        // The prediction is above + left - above-left, truncated toward zero, plus the residue.
        // For example, above 10, left 12 and above-left 9 give 13, and a residue of -1 makes 12.
        const float prediction = dessus[j] + ligne[j - 1] - dessus[j - 1];
        ligne[j] = std::trunc(prediction) + float(residus[j]);
      }
    }
  }
  DisposePtr(tampon);
  if (!ok) {
    // Any failure clears the partial output.
    std::memset(s, 0, size_t(n * m) * sizeof(float));
    return 0;
  }
  return int32_t(premier);
}

int16_t ReadParamsLyrastel(Portee** staff) {
  if (!staff) return 0;
  // Marker 2 means no voice is stored: the staff gets its configuration only when the engine is
  // installed. Any other marker is the staff's sung byte.
  const uint8_t marqueur = LitOctet();
  if (EndOfFile()) return 0;
  if (marqueur == 2) {
    if (IsLyrastel()) InitChantConfigPortee(staff);
    return 1;
  }
  (*staff)->chante = marqueur;
  // Only a sung staff has more: the writer stores the marker alone otherwise.
  if (!IsPorteeLyrastel(staff)) return 1;

  // Any previous block is freed before the new one, so a second read does not leak.
  DisposeLyrastelPortee(staff);
  Handle h = NewHandleClear(kTailleVoixParam);
  if (!h) return Abandonne();
  (*staff)->voixParam = h;
  auto* v = reinterpret_cast<VoixParam*>(*h);
  SetDefautVoixParam(v);
  (*staff)->voixInitialisee = 1;

  (*staff)->volumeVoix = ReadShort();
  (*staff)->panVoix = std::clamp<int16_t>(ReadShort(), 0, 127);
  (*staff)->langueVoix = CheckLangageVoix(uint16_t(ReadShort()));
  const uint8_t demiTon = LitOctet();
  // 0 to 63 is kept, 64 to 127 becomes negative (120 gives -8), and 128 or more gives 0.
  v->decalageDemiTon = demiTon >= 128 ? 0 : (demiTon >= 64 ? int16_t(demiTon - 128) : int16_t(demiTon));
  // A signed byte: 0xFE gives -2.
  v->decalageOctave = int8_t(LitOctet());

  // Before 0x770 the layout has two extra floats after timeShiftMax, and four floats in place of
  // the envelope block.
  const bool v770 = Requete().VersionQuarvelLoad >= 0x770;
  v->timeShiftMax = ReadFloat();
  if (!v770) DropFloats(2);
  LitFloats(
      v,
      {&VoixParam::pitchAttaque, &VoixParam::rangeVelociteNotes, &VoixParam::f0JitterMax, &VoixParam::f0JitterVitesse,
       &VoixParam::f1JitterMax, &VoixParam::f1JitterVitesse, &VoixParam::f2JitterMax, &VoixParam::f2JitterVitesse,
       &VoixParam::volumeJitterMax, &VoixParam::volumeJitterVitesse, &VoixParam::f0DriftPourcentNoteStableMontee,
       &VoixParam::f0DriftPourcentNoteStableDescente, &VoixParam::f0DriftMaxDuree, &VoixParam::f0DriftMinDuree});
  if (v770) {
    LitFloats(v, {&VoixParam::enveloppeCoeffMax, &VoixParam::enveloppeCoeffConsonne, &VoixParam::enveloppeCoeffSustain,
                  &VoixParam::enveloppeCoeffWeak, &VoixParam::enveloppeAttaqueConsonne,
                  &VoixParam::enveloppeAttaqueVoyelle, &VoixParam::enveloppeChute, &VoixParam::enveloppeRelache});
  } else {
    DropFloats(4);
  }
  LitFloats(v, {&VoixParam::f0VibratoFreqMinVibrato, &VoixParam::f0VibratoRatioVibratoFrequence,
                &VoixParam::f0VibratoDelaiAvantVibrato, &VoixParam::f0VibratoDureeMonteeVibrato,
                &VoixParam::f0VibratoPuissanceVibrato, &VoixParam::f0VibratoRatioPuissanceFrequenceVibrato,
                &VoixParam::amplificationVoix, &VoixParam::coeffF1, &VoixParam::coeffF2, &VoixParam::coeffF3,
                &VoixParam::coeffF4, &VoixParam::coeffF5, &VoixParam::coeffF6, &VoixParam::graveAigu});
  if (v770) {
    LitFloats(v, {&VoixParam::openRatio, &VoixParam::clipping});
  } else {
    // Older documents lack openRatio, so it comes from the octave offset: below 0 gives 90, 0
    // gives 60, and above gives 40.
    v->openRatio = v->decalageOctave < 0 ? 90.0f : (v->decalageOctave == 0 ? 60.0f : 40.0f);
  }
  v->icone.entete = ReadShort();
  ReadBlock(v->icone.grande, sizeof v->icone.grande);
  ReadBlock(v->icone.petite, sizeof v->icone.petite);
  v->dureeMinSilence = ReadShort();
  v->tailleChoeur = LitOctet();
  v->dephasageChoeur = LitOctet();
  if (Requete().VersionQuarvelLoad >= 0x9630) ReadString(v->phonemeSansParole, sizeof v->phonemeSansParole);
  v->valeurDocument = uint32_t(ReadLong());
  // 23 bytes are always read. Only with a size of 6 or more are the first six taken as three
  // big-endian i16 values; 01 F4 gives 500.
  const uint8_t tailleFormants = LitOctet();
  uint8_t formants[23];
  ReadBlock(formants, sizeof formants);
  if (tailleFormants >= 6) {
    v->singingFormantDureeMontee = int16_t((formants[0] << 8) | formants[1]);
    v->singingFormantSharpness = int16_t((formants[2] << 8) | formants[3]);
    v->singingFormantPower = int16_t((formants[4] << 8) | formants[5]);
  }
  // A chorus size of 0 resets the record, but reading continues so the stream stays in step.
  if (v->tailleChoeur == 0) {
    // No voice after all; the rest of the section is still read.
    SetDefautVoixParam(v);
    (*staff)->chante = 0;
  }

  const int16_t nb = ReadShort();
  if (EndOfFile()) return 0;
  // No fragments ends the section successfully, with nothing more read.
  if (nb == 0) return 1;
  if (nb < 0) return Abandonne();
  bool fragments = true;
  // From 0x850 a share index of 0 or more means no fragments are stored here. They are copied only
  // from a staff whose index is lower than this one.
  if (Requete().VersionQuarvelLoad >= 0x850) {
    const int16_t partage = ReadShort();
    if (partage >= 0) {
      fragments = false;
      // The fragments are those of an earlier staff of the score.
      Portee** source = partage < (*staff)->index ? GetPorteeIndex((*staff)->partition, partage) : nullptr;
      if (source && (*source)->voixParam) {
        // A deep copy, so freeing either staff leaves the other's spectra intact.
        Handle copie = CopieFragments(reinterpret_cast<VoixParam*>(*(*source)->voixParam)->fragments);
        reinterpret_cast<VoixParam*>(*(*staff)->voixParam)->fragments = copie;
      }
    }
  }
  if (fragments) {
    const int64_t minimum = Requete().VersionQuarvelLoad >= 0x770 ? kMinFragment : kMinFragmentAncien;
    // With 0x770 layouts, each fragment needs at least 35 bytes, so 1000 fragments need 35000
    // bytes remaining.
    if (nb * minimum > GetStreamRemaining()) return Abandonne();
    for (int16_t i = 0; i < nb; i++) {
      Fragment f;
      if (!LitFragment(&f)) return Abandonne();
      // Out of memory the fragment is dropped; the stream stays in step.
      AjouteFragment(reinterpret_cast<VoixParam*>(*(*staff)->voixParam), &f);
      // The list got its own spectrum copy, so the local one is freed every pass.
      DisposeDataFragment(&f);
    }
  }
  if (Requete().VersionQuarvelLoad >= 0x850) {
    auto* w = reinterpret_cast<VoixParam*>(*(*staff)->voixParam);
    // One i16 per entry, widened into the 32-bit field.
    for (int32_t& valeur : w->valeursDocument) valeur = ReadShort();
  }
  // 0 if any read ran past the end.
  return EndOfFile() ? 0 : 1;
}

bool LyrastelCalculeDefautPortee(Portee** staff) {
  if (!staff) return false;
  // A staff that cannot be sung loses its sung byte.
  if (!(*staff)->chante || !IsPorteeLyrastel(staff)) {
    (*staff)->chante = 0;
    return false;
  }
  // The language is filled in even when the voice was already set up.
  if ((*staff)->langueVoix == 0) {
    const uint16_t langue = DetermineLangagePortee(staff);
    (*staff)->langueVoix = langue ? langue : 3;
  }
  if ((*staff)->voixInitialisee) return false;
  int32_t nb = 0;
  const Signe* notes = GetSignesPortee(staff, &nb);
  int32_t basse = 0, haute = 0;
  bool aDesNotes = false;
  for (int32_t i = 0; i < nb; i++) {
    // Negative kinds are skipped and not counted as notes.
    if (notes[i].kind < 0) continue;
    if (!aDesNotes || notes[i].kind < basse) basse = notes[i].kind;
    if (!aDesNotes || notes[i].kind > haute) haute = notes[i].kind;
    aDesNotes = true;
  }
  InitChantConfigPortee(staff);
  if (!(*staff)->voixParam) {
    (*staff)->voixParam = NewHandleClear(kTailleVoixParam);
    if (!(*staff)->voixParam) return false;
  }
  auto* v = reinterpret_cast<VoixParam*>(*(*staff)->voixParam);
  // Frees any fragments of an existing block before the defaults overwrite its handle.
  LibereVoixParam(v);
  SetDefautVoixParam(v);
  // The offset comes from the midpoint of the lowest and highest kinds, truncated toward zero.
  // Kinds 36 and 48 give a midpoint of 42 and (60 - 42) / 12 = +1; kinds 48 and 72 give 0.
  if (aDesNotes) v->decalageOctave = int16_t(v->decalageOctave + (60 - (basse + haute) / 2) / 12);
  (*staff)->chante = 1;
  (*staff)->voixInitialisee = 1;
  return true;
}

bool LyrastelAdapteDocument(Partition** score, bool adaptVolumes) {
  if (!IsLyrastel() || !score || (*score)->nbPortees <= 0) return false;
  const int16_t nbPortees = (*score)->nbPortees;
  for (int16_t i = 0; i < nbPortees; i++) {
    Portee** staff = (*score)->portees[i];
    // Only staves not yet sung but singable get a configuration and are marked for calculation.
    if (!staff || (*staff)->chante || !IsPorteeLyrastel(staff)) continue;
    InitChantConfigPortee(staff);
    LyrastelPorteeACalculer(staff);
  }
  bool dernier = false;
  for (int16_t i = 0; i < nbPortees; i++) {
    Portee** staff = (*score)->portees[i];
    // Each pass overwrites dernier, so the result and the volume step depend on the last staff
    // alone.
    dernier = staff && LyrastelCalculeDefautPortee(staff);
  }
  if (!adaptVolumes || !dernier) return dernier;
  // The sung staves come to the front: every instrument in use is quieter,
  // the singers' instruments at full volume.
  for (int16_t k = 0; k < (*score)->nbInstruments; k++) {
    Instrument* instrument = GetInstrument(score, k);
    if (!instrument || InstrumentUtiliseCombienDeFois(score, k) == 0) continue;
    instrument->volumeOn = 1;
    // A volume of 100 becomes 40.
    instrument->volume = uint16_t(float(instrument->volume) * 0.4f);
  }
  for (int16_t i = 0; i < nbPortees; i++) {
    Portee** staff = (*score)->portees[i];
    if (!staff || !(*staff)->chante) continue;
    Instrument* instrument = GetInstrument(score, (*staff)->instrument);
    if (!instrument) continue;
    // Each singer's instrument is set to full volume, and its pan is copied to the voice.
    instrument->volume = 127;
    (*staff)->panVoix = int16_t(instrument->pan);
  }
  return true;
}

void LibereLyrastel() {
  CantovoxDisposeSynthesis();
  DisposeCantovoxRuntime();
  parwave_dispose();
}

void CantovoxDisposeSynthesis() {}

void DisposeCantovoxRuntime() {}

void parwave_dispose() {}
