/*
 * Loads sampled instrument sounds from a per-thread sound base: a table of sound descriptions
 * sorted by id, each naming one of a list of files, installed by InstalleBaseSons and read through
 * the function table set by FixeAccesBaseSons. ChargeDigitStandard calls
 * LitDigitStandardDansInstrument, which reads a "Dgig" template (or an older "Dgit" or "DGIT")
 * into the instrument, then each slot's "son " resource or a record of a "%05d.rsd" data file,
 * then vibrato, tremolo and effect parameters. Every resource is read most significant byte first
 * through Lecteur. gFichierCourant, the file last opened by OuvreFichierSonSelonDigit, is shared
 * by these readers; the probing readers save it and put it back.
 */
#include "sound/BaseSons.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "model/Document.h"
#include "model/Partition.h"
#include "platform/EtatFil.h"
#include "platform/Memory.h"
#include "sound/Lyrastel.h"
#include "sound/ParamFX.h"
#include "sound/SCvtdgit.h"
#include "sound/SINSTRUM.h"
#include "system/Handles.h"
#include "system/Reporters.h"
#include "system/Strings.h"

namespace {

// Resource types, each four characters; the three template types are tried in the order Dgig,
// Dgit, DGIT.
constexpr ResType kTypeDgig = FourCC("Dgig");
constexpr ResType kTypeDgit = FourCC("Dgit");
constexpr ResType kTypeDGIT = FourCC("DGIT");
constexpr ResType kTypeSon = FourCC("son ");
constexpr ResType kTypeVibr = FourCC("Vibr");
constexpr ResType kTypeTrem = FourCC("Trem");
constexpr ResType kTypeFXpr = FourCC("FXpr");

// ---- Access: nothing is available without an installed base.

int16_t AucunFichier(const char*) { return 0; }
void AucuneFermeture(int16_t) {}
Handle AucuneRessource(int16_t, ResType, int16_t) { return nullptr; }
int32_t AucunesDonnees(const char*) { return 0; }
int64_t AucuneTaille(int32_t) { return 0; }
int32_t AucuneLecture(int32_t, int64_t, void*, int32_t) { return 0; }
void AucuneFermetureDonnees(int32_t) {}

// The access used until FixeAccesBaseSons supplies one: every open returns 0, which callers take
// as "not open", and every read returns nothing.
constexpr AccesBaseSons kAccesIndisponible = {AucunFichier, AucuneFermeture, AucuneRessource,       AucunesDonnees,
                                              AucuneTaille, AucuneLecture,   AucuneFermetureDonnees};

// Records found in the data files: key = file number x 65536 + sample number.
struct EntreeCacheDonnees {
  // File number times 65536 plus the 16-bit sample number, as built in ReadSonInDataFile.
  uint32_t cle;
  // Offset of the sound itself, just past its 6-byte record head.
  uint32_t position;
  uint32_t taille;
};
namespace {

// What this unit keeps from one call to the next, on each thread.
struct EtatUnite {
  // Replaced whole by FixeAccesBaseSons; a null argument brings the failing stubs back.
  AccesBaseSons gAcces = kAccesIndisponible;
  // Reference of the file last opened by OuvreFichierSonSelonDigit; 0 before any open, after
  // LibereBaseSons, or after GarbageFichierSons closed it.
  int16_t gFichierCourant = 0;
  // Grown one entry at a time; gNbCacheDonnees counts the entries actually filled.
  Handle gCacheDonnees = nullptr;
  int32_t gNbCacheDonnees = 0;
};

EtatUnite& etatUnite() { return BlocFil<EtatUnite>(); }

}  // namespace

// Points into the handle's contents: valid only until LibereBaseSons or a new InstalleBaseSons
// frees it. Null when no base is installed.
DescriptionSon* Descriptions() {
  auto& eBaseSons = etatBaseSons();
  return eBaseSons.TabDescriptionsSons ? reinterpret_cast<DescriptionSon*>(*eBaseSons.TabDescriptionsSons) : nullptr;
}
FichierSon* Fichiers() {
  auto& eBaseSons = etatBaseSons();
  return eBaseSons.TabFichiersSons ? reinterpret_cast<FichierSon*>(*eBaseSons.TabFichiersSons) : nullptr;
}

// Linear scan returning the first match; since InstalleBaseSons keeps ids non-decreasing, equal
// ids sit together and the first of them wins.
const DescriptionSon* PremiereDescription(int32_t id) {
  const DescriptionSon* d = Descriptions();
  for (int16_t i = 0; i < etatBaseSons().NbDescriptionsSons; i++)
    if (d[i].id == id) return &d[i];
  return nullptr;
}

// ---- Stored-order reading of a resource.

class Lecteur {
 public:
  // A null buffer reads as empty, so every read returns zeros.
  Lecteur(const uint8_t* bytes, int32_t size) : p_(bytes), taille_(bytes ? size : 0) {}
  // Past the end a byte reads as 0 and the position still moves, so a short resource gives zero
  // words and longs instead of failing.
  uint8_t Octet() { return pos_ < taille_ ? p_[pos_++] : (pos_++, 0); }
  uint16_t Mot() {
    const uint16_t a = Octet();
    return uint16_t(a << 8 | Octet());
  }
  uint32_t Long() {
    const uint32_t a = Mot();
    return a << 16 | Mot();
  }
  void Saute(int32_t n) { pos_ += n; }
  void Place(int32_t at) { pos_ = at; }

 private:
  const uint8_t* p_;
  int32_t taille_;
  int32_t pos_ = 0;
};

// Offset of the slot count in a "Dgig" template, and of its first slot.
constexpr int32_t kPosNbSons = 90;
// Each slot holds five words, one long and the slot's bytes; slot i starts at 92 + 18 × i, e.g.
// slot 2 at 128.
constexpr int32_t kTailleSlotDgig = 18;

// A sample number of 0xFFFF is negative as int16_t, which is how the readers below recognise an
// empty slot.
void ViderSlot(SlotSonInstrument* s) {
  *s = SlotSonInstrument{};
  s->sampleNumber = 0xFFFF;
  s->soundRef = kRefSonAucun;
}

// The count word at offset 90; a resource shorter than 92 bytes gives 0.
int16_t NbSonsDgig(const uint8_t* bytes, int32_t size) {
  Lecteur l(bytes, size);
  l.Place(kPosNbSons);
  return int16_t(l.Mot());
}

// A whole "Dgig" resource of an id of the current file, sized to a template.
Handle LitDgig(int16_t ref, int32_t id) {
  Handle h = etatUnite().gAcces.litRessource(ref, kTypeDgig, int16_t(id));
  // A resource whose size cannot be brought to the template size is dropped, so the caller falls
  // back to the older formats.
  if (h && GetHandleSize(h) != kTailleTmplDgig && !RetailleHandle(h, kTailleTmplDgig)) LibereHandle(&h);
  return h;
}

// A template built from an older "Dgit" (12 slots) or "DGIT" (6 slots).
bool ModeleAncien(Handle h, bool douze, ModeleSonsInstrument* m) {
  const int32_t n = douze ? 12 : 6;
  // 12 slots: two words then four arrays of 12 words, 100 bytes. 6 slots: two words, three
  // parameters shared by all slots, six sample numbers, 22 bytes.
  const int32_t taille = douze ? 4 + 4 * 12 * 2 : 4 + 3 * 2 + 6 * 2;
  if (!h || GetHandleSize(h) < taille) return false;
  Lecteur l(reinterpret_cast<const uint8_t*>(*h), int32_t(GetHandleSize(h)));
  *m = ModeleSonsInstrument{};
  // Negative so that LitTmplDgigStandardDansInstrument never looks for a template to borrow from.
  m->templateRef = -1;
  m->templateWord = l.Mot();
  m->digitParam[0] = l.Mot();
  // These older formats store only the first parameter; the second is set to 1000.
  m->digitParam[1] = 1000;
  for (SlotSonInstrument& s : m->slots) ViderSlot(&s);
  for (int32_t i = 0; i < n; i++) {
    m->slots[i].soundRef = kRefSonAucun;
    m->slots[i].slotValue = 0;
  }
  if (douze) {
    for (int32_t i = 0; i < n; i++) m->slots[i].param3 = l.Mot();
    for (int32_t i = 0; i < n; i++) m->slots[i].param1 = l.Mot();
    for (int32_t i = 0; i < n; i++) m->slots[i].param2 = l.Mot();
    for (int32_t i = 0; i < n; i++) m->slots[i].sampleNumber = l.Mot();
    m->soundCount = 0;
    // The count runs to the last slot with a sample number, e.g. valid numbers in slots 0 to 4 and
    // 0xFFFF after them give 5; empty slots below it stay counted.
    for (int32_t i = n - 1; i >= 0; i--)
      if (int16_t(m->slots[i].sampleNumber) >= 0) {
        m->soundCount = int16_t(i + 1);
        break;
      }
  } else {
    const uint16_t p3 = l.Mot(), p1 = l.Mot(), p2 = l.Mot();
    for (int32_t i = 0; i < n; i++) {
      m->slots[i].param3 = p3;
      m->slots[i].param1 = p1;
      m->slots[i].param2 = p2;
      m->slots[i].sampleNumber = l.Mot();
    }
    m->soundCount = int16_t(n);
  }
  return true;
}

// A stored sound's header, read in stored order, becomes host order; form 0
// marks 16-bit samples in stored order.
void EnteteEnOrdreHote(Handle son) {
  // A sound shorter than a header is left untouched.
  if (!son || GetHandleSize(son) < kTailleEnteteDigit) return;
  // The header fields end at offset 22: form at 0, bits at 2, rate at 4, two bytes at 8 and 9,
  // loop start at 10, loop end at 14, count at 18.
  Lecteur l(reinterpret_cast<const uint8_t*>(*son), kTailleEnteteDigit);
  EnteteDigit e;
  e.form = l.Mot();
  e.bits = l.Mot();
  e.rate = l.Long();
  e.byteA = l.Octet();
  e.byteB = l.Octet();
  e.loopStart = l.Long();
  e.loopEnd = l.Long();
  e.count = l.Long();
  if (e.form == 0) e.form = kDigitGrandBoutien;
  SetEnteteDigit(son, e);
}

uint32_t LitLongOrdre(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
void EcritLongOrdre(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

bool FichierDeDescription(int32_t id, FichierSon** out) {
  const DescriptionSon* d = PremiereDescription(id);
  // The description's file index is checked against the installed file count; a negative index or
  // an unknown id fails.
  if (!d || d->fichier < 0 || d->fichier >= etatBaseSons().NbFichiersSons) return false;
  *out = &Fichiers()[d->fichier];
  return true;
}

}  // namespace

void FixeAccesBaseSons(const AccesBaseSons* access) { etatUnite().gAcces = access ? *access : kAccesIndisponible; }

bool InstalleBaseSons(const DescriptionSon* d, int16_t n, const char* const* files, int16_t nf) {
  auto& eBaseSons = etatBaseSons();
  LibereBaseSons();
  // The previous base is already freed, so a refused argument leaves no base installed.
  if (n < 0 || nf < 0 || (n > 0 && !d) || (nf > 0 && !files)) return false;
  for (int16_t i = 0; i < n; i++) {
    // Ids must not decrease: RechercheIdMidiProche stops at the first id not below the one sought
    // and relies on this order.
    if (i > 0 && d[i].id < d[i - 1].id) return false;
    if (d[i].fichier >= nf) return false;
  }
  eBaseSons.TabDescriptionsSons = NewHandleClear(Size(n) * Size(sizeof(DescriptionSon)));
  eBaseSons.TabFichiersSons = NewHandleClear(Size(nf) * Size(sizeof(FichierSon)));
  if (!eBaseSons.TabDescriptionsSons || !eBaseSons.TabFichiersSons) {
    LibereBaseSons();
    return false;
  }
  if (n > 0) std::memcpy(*eBaseSons.TabDescriptionsSons, d, size_t(n) * sizeof(DescriptionSon));
  // A null name is stored as empty; files are opened only later, on first use.
  for (int16_t i = 0; i < nf; i++) strnzcpy(Fichiers()[i].nom, files[i] ? files[i] : "", sizeof Fichiers()[i].nom);
  eBaseSons.NbDescriptionsSons = n;
  eBaseSons.NbFichiersSons = nf;
  eBaseSons.BaseSonsLue = true;
  eBaseSons.MoteurSonPret = true;
  return true;
}

void LibereBaseSons() {
  auto& eBaseSons = etatBaseSons();
  auto& etatU = etatUnite();
  for (int16_t i = 0; i < eBaseSons.NbFichiersSons; i++)
    if (Fichiers()[i].ref > 0) etatU.gAcces.fermeFichier(Fichiers()[i].ref);
  LibereHandle(&eBaseSons.TabDescriptionsSons);
  LibereHandle(&eBaseSons.TabFichiersSons);
  LibereHandle(&etatU.gCacheDonnees);
  eBaseSons.NbDescriptionsSons = eBaseSons.NbFichiersSons = 0;
  etatU.gNbCacheDonnees = 0;
  etatU.gFichierCourant = 0;
  eBaseSons.BaseSonsLue = eBaseSons.MoteurSonPret = false;
}

void ConvertitIdInstrumentsApresChargement(Document* doc, int16_t exclusive, int16_t keepVoices) {
  auto& eBaseSons = etatBaseSons();
  if (!eBaseSons.BaseSonsLue || !doc || !doc->partitions) return;
  const DescriptionSon* d = Descriptions();
  for (int16_t s = 0; s < doc->nbPartitions; s++) {
    Partition** score = doc->partitions[s];
    for (int16_t i = 0; score && i < (*score)->nbInstruments; i++) {
      Instrument* r = GetInstrument(score, i);
      if (!r || !r->inUse) continue;
      const int32_t id = int32_t(r->soundId);
      // Unless voices are kept, an id that IsIDInstrumentLY accepts is left as it is.
      if (!keepVoices && IsIDInstrumentLY(id)) continue;
      int32_t trouve = -1, dessous = -1;
      for (int16_t k = 0; k < eBaseSons.NbDescriptionsSons; k++) {
        // With exclusive set, excluded descriptions are neither matched nor taken as the id below.
        if (exclusive && d[k].exclusion) continue;
        if (d[k].id == id) {
          trouve = k;
          break;
        }
        // The largest id below; the first of equal ones.
        if (d[k].id < id && (dessous < 0 || d[k].id > d[dessous].id)) dessous = k;
      }
      int32_t nouvel = id;
      // E.g. descriptions 10 (replacement 12) and 20 (replacement -1): id 20 is found and kept as
      // 20; id 15 is not found, 10 is the largest below, so it becomes 12.
      if (trouve >= 0) {
        nouvel = d[trouve].remplacement < 0 ? id : d[trouve].remplacement;
      } else if (dessous >= 0 && d[dessous].remplacement >= 0) {
        nouvel = d[dessous].remplacement;
      }
      r->soundId = uint32_t(nouvel);
    }
  }
}

int16_t OuvreFichierSonSelonDigit(int32_t id) {
  auto& etatU = etatUnite();
  FichierSon* f = nullptr;
  if (!FichierDeDescription(id, &f)) return 0;
  // Opened lazily; the reference is kept in the file entry and reused by later calls.
  if (f->ref <= 0) {
    const int16_t ref = etatU.gAcces.ouvreFichier(f->nom);
    // On failure the current file is left as it was.
    if (ref <= 0) return 0;
    f->ref = ref;
  }
  etatU.gFichierCourant = f->ref;
  return 1;
}

int16_t GetFichierSonCourant() { return etatUnite().gFichierCourant; }

// Opens the id's file only to look for any template type; the current file is put back whatever
// the result.
bool IsIdStandardExisteDansBase(int32_t id) {
  auto& etatU = etatUnite();
  const int16_t avant = etatU.gFichierCourant;
  bool existe = false;
  if (OuvreFichierSonSelonDigit(id)) {
    for (ResType t : {kTypeDgig, kTypeDgit, kTypeDGIT}) {
      Handle h = etatU.gAcces.litRessource(etatU.gFichierCourant, t, int16_t(id));
      if (h) {
        existe = true;
        DisposeHandle(h);
        break;
      }
    }
  }
  etatU.gFichierCourant = avant;
  return existe;
}

int32_t RechercheIdMidiProche(int32_t id, int16_t melodicOnly) {
  auto& eBaseSons = etatBaseSons();
  const DescriptionSon* d = Descriptions();
  // Drum ids (outside 0 to 19999) look for the nearest drum sound unless only melodic sounds are
  // wanted.
  if ((id < 0 || id > 19999) && !melodicOnly) {
    int16_t kit = 0, note = 0;
    CvtIDBatterieEnParamMidi(0, id, &kit, nullptr, nullptr, &note);
    int32_t meilleur = 0;
    int64_t score = INT64_MAX;
    for (int16_t k = 0; k < eBaseSons.NbDescriptionsSons; k++) {
      if (d[k].id < kIdSonBatterie) continue;
      int16_t kk = 0, nn = 0;
      CvtIDBatterieEnParamMidi(0, d[k].id, &kk, nullptr, nullptr, &nn);
      // The candidate's own kit weighs far more than the note distance: with target note 40, kit 0
      // note 42 scores 20 and kit 1 note 40 scores 10000, so the first wins. Returns 0 when no
      // drum sound exists.
      const int64_t s = int64_t(kk) * 10000 + int64_t(std::abs(nn - note)) * 10;
      if (s < score) {
        score = s;
        meilleur = d[k].id;
      }
    }
    return meilleur;
  }
  int32_t dernier = 0;
  // The last non-excluded id below the one sought, thanks to the sorted table; 0 when there is
  // none.
  for (int16_t k = 0; k < eBaseSons.NbDescriptionsSons && d[k].id < id; k++)
    if (d[k].exclusion == 0) dernier = d[k].id;
  return dernier;
}

// Returns -1 when the engine is not ready, the instrument is null or the file cannot be opened; 0
// when the instrument has its own sounds or no template exists; otherwise the file reference,
// always above 0.
int16_t LitTmplDgigStandardDansInstrument(int32_t id, Instrument* r) {
  auto& etatU = etatUnite();
  if (!etatBaseSons().MoteurSonPret || !r) return -1;
  if (r->digitArea.ownSounds) return 0;
  if (!OuvreFichierSonSelonDigit(id)) return -1;
  const int16_t fichier = etatU.gFichierCourant;
  ModeleSonsInstrument m;
  bool trouve = false;
  if (Handle h = LitDgig(fichier, id)) {
    CvtTmplDgigMoto2Intel(reinterpret_cast<const uint8_t*>(*h), kTailleTmplDgig, &m);
    DisposeHandle(h);
    trouve = true;
  } else {
    for (bool douze : {true, false}) {
      Handle a = etatU.gAcces.litRessource(fichier, douze ? kTypeDgit : kTypeDGIT, int16_t(id));
      trouve = ModeleAncien(a, douze, &m);
      LibereHandle(&a);
      if (trouve) break;
    }
  }
  if (!trouve) return 0;
  // Opening the lending template's file changes the current file, so it is set back to the
  // instrument's file afterwards.
  if (m.templateRef >= 0 && OuvreFichierSonSelonDigit(m.templateRef)) {
    // Another template lends its count and its sample numbers.
    if (Handle h = LitDgig(etatU.gFichierCourant, m.templateRef)) {
      ModeleSonsInstrument autre;
      CvtTmplDgigMoto2Intel(reinterpret_cast<const uint8_t*>(*h), kTailleTmplDgig, &autre);
      DisposeHandle(h);
      m.soundCount = autre.soundCount;
      for (int i = 0; i < kNbSonsInstrument; i++) m.slots[i].sampleNumber = autre.slots[i].sampleNumber;
    }
    etatU.gFichierCourant = fichier;
  }
  // A stored count outside 0 to kNbSonsInstrument is clamped, and every slot past the count is
  // emptied.
  m.soundCount = std::clamp<int16_t>(m.soundCount, 0, kNbSonsInstrument);
  for (int i = m.soundCount; i < kNbSonsInstrument; i++) ViderSlot(&m.slots[i]);
  r->digitArea.modele = m;
  return fichier;
}

int16_t LitDigitStandardDansInstrument(int32_t id, Instrument* r) {
  const int16_t fichier = LitTmplDgigStandardDansInstrument(id, r);
  // A result of 0 (own sounds or no template) skips the sounds but still reads vibrato, tremolo
  // and effects and reports success.
  if (fichier < 0) return 0;
  bool ok = true;
  if (fichier > 0) {
    ModeleSonsInstrument& m = r->digitArea.modele;
    // A borrowed template also lends the data file number its sounds are looked up in.
    const int32_t donnees = m.templateRef >= 0 ? m.templateRef : id;
    SonsInstrument::Tableau* stockes = r->sampleHandles.Ecrit(kSonsStockes);
    if (!stockes) ok = false;
    for (int i = 0; i < m.soundCount && ok; i++) {
      Handle& slot = (*stockes)[i];
      if (int16_t(m.slots[i].sampleNumber) < 0) continue;
      LibereHandle(&slot);
      Handle son = etatUnite().gAcces.litRessource(fichier, kTypeSon, int16_t(m.slots[i].sampleNumber));
      if (!son || GetHandleSize(son) < kTailleEnteteDigit) {
        Collapse("Mauvaise definition de template DGIT %d (snd %d non trouve) Res error %d", int(r->soundId),
                 int(m.slots[i].sampleNumber), son ? 0 : int(resNotFound));
        LibereHandle(&son);
        ok = false;
        break;
      }
      // The stored header's count field (offset 18) being zero means the resource is only a
      // header.
      if (LitLongOrdre(reinterpret_cast<const uint8_t*>(*son) + 18) == 0) {
        // The sound itself lies in the data file.
        DisposeHandle(son);
        son = ReadSonInDataFile(donnees, m.slots[i].sampleNumber);
      } else {
        Gold2Patch(id, i, son);
      }
      EnteteEnOrdreHote(son);
      slot = son;
    }
  }
  // Each of these reads only if the instrument's own setting is off.
  LitVibratoStandardDansInstrument(id, r);
  LitTremoloStandardDansInstrument(id, r);
  LitFXParamStandardDansInstrument(id, r);
  return ok ? 1 : 0;
}

int16_t ChargeDigitStandard(Instrument* r) {
  if (!r) return 0;
  // Recorded before anything else, then replaced by the fallback id, even when that fallback also
  // fails to load.
  r->loadedSoundId = r->soundId;
  if (!etatBaseSons().MoteurSonPret) return 0;
  if (LitDigitStandardDansInstrument(int32_t(r->soundId), r)) return 1;
  const int32_t proche = RechercheIdMidiProche(int32_t(r->soundId), 0);
  const int16_t ok = LitDigitStandardDansInstrument(proche, r);
  if (!ok) Collapse("Can't locate sound data # %d in the sound base.", int(proche));
  r->loadedSoundId = uint32_t(proche);
  return ok;
}

namespace {

void LitQuatreStandard(int32_t id, ResType type, uint16_t out[4]) {
  auto& etatU = etatUnite();
  const int16_t avant = etatU.gFichierCourant;
  Handle h =
      OuvreFichierSonSelonDigit(id) ? etatU.gAcces.litRessource(etatU.gFichierCourant, type, int16_t(id)) : nullptr;
  // A missing resource or unopenable file yields four zeros.
  Lecteur l(h ? reinterpret_cast<const uint8_t*>(*h) : nullptr, h ? int32_t(GetHandleSize(h)) : 0);
  for (int i = 0; i < 4; i++) out[i] = l.Mot();
  LibereHandle(&h);
  etatU.gFichierCourant = avant;
}

}  // namespace

void LitVibratoStandardDansInstrument(int32_t id, Instrument* r) {
  if (etatBaseSons().MoteurSonPret && r && !r->vibratoOn) LitQuatreStandard(id, kTypeVibr, r->vibrato);
}

void LitTremoloStandardDansInstrument(int32_t id, Instrument* r) {
  if (etatBaseSons().MoteurSonPret && r && !r->tremoloOn) LitQuatreStandard(id, kTypeTrem, r->tremolo);
}

void LitFXParamStandardDansInstrument(int32_t id, Instrument* r) {
  auto& etatU = etatUnite();
  if (!etatBaseSons().MoteurSonPret || !r || r->effectsOn) return;
  // Defaults first, so a missing "FXpr" resource leaves the defaults in place.
  SetDefaultParamFX(&r->effects);
  const int16_t avant = etatU.gFichierCourant;
  if (OuvreFichierSonSelonDigit(id)) {
    Handle h = etatU.gAcces.litRessource(etatU.gFichierCourant, kTypeFXpr, int16_t(id));
    if (h) ChargeFXTagParamMem(h, &r->effects);
    LibereHandle(&h);
  }
  etatU.gFichierCourant = avant;
}

Handle ReadSonInDataFile(int32_t fileNumber, int32_t sampleNumber) {
  auto& etatU = etatUnite();
  char nom[16];
  // E.g. file number 1610 opens "01610.rsd".
  std::snprintf(nom, sizeof nom, "%05d.rsd", int(fileNumber));
  const int32_t ref = etatU.gAcces.ouvreDonnees(nom);
  if (ref <= 0) return nullptr;
  const int64_t taille = etatU.gAcces.tailleDonnees(ref);
  // E.g. file 3, sample 8 gives 3 × 65536 + 8 = 196616.
  const uint32_t cle = uint32_t(fileNumber) * 65536u + uint32_t(uint16_t(sampleNumber));
  int64_t position = -1, octets = 0;
  auto* cache = etatU.gCacheDonnees ? reinterpret_cast<EntreeCacheDonnees*>(*etatU.gCacheDonnees) : nullptr;
  for (int32_t i = 0; i < etatU.gNbCacheDonnees; i++)
    if (cache[i].cle == cle) {
      position = cache[i].position;
      octets = cache[i].taille;
      break;
    }
  if (position < 0) {
    // Records one after the other: sample number, size, the sound.
    for (int64_t at = 0; at + 6 <= taille;) {
      uint8_t tete[6];
      if (etatU.gAcces.litDonnees(ref, at, tete, 6) != 6) break;
      const uint16_t numero = uint16_t(tete[0] << 8 | tete[1]);
      const uint32_t n = LitLongOrdre(tete + 2);
      // A record claiming more bytes than the file has left ends the scan, as does a short head
      // read.
      if (int64_t(n) > taille - at - 6) break;
      if (numero == uint16_t(sampleNumber)) {
        position = at + 6;
        octets = n;
        break;
      }
      at += 6 + int64_t(n);
    }
    // Only found records are cached, and only while the offset fits the entry's 32 bits; a failed
    // resize just leaves the record uncached.
    if (position >= 0 && position <= UINT32_MAX &&
        RetailleHandle(etatU.gCacheDonnees ? etatU.gCacheDonnees : (etatU.gCacheDonnees = NewHandle(0)),
                       Size(etatU.gNbCacheDonnees + 1) * Size(sizeof(EntreeCacheDonnees)))) {
      reinterpret_cast<EntreeCacheDonnees*>(*etatU.gCacheDonnees)[etatU.gNbCacheDonnees++] = {cle, uint32_t(position),
                                                                                              uint32_t(octets)};
    }
  }
  Handle son = nullptr;
  // Sizes below a header or above kMaxBlockSize are not read; the data file is closed on every
  // path that opened it.
  if (position >= 0 && octets >= kTailleEnteteDigit && octets <= kMaxBlockSize) {
    son = NewHandle(Size(octets));
    if (son && etatU.gAcces.litDonnees(ref, position, *son, int32_t(octets)) != int32_t(octets)) LibereHandle(&son);
  }
  etatU.gAcces.fermeDonnees(ref);
  if (son) Gold2Patch(fileNumber, sampleNumber, son);
  return son;
}

void Gold2Patch(int32_t id, int32_t slot, Handle son) {
  if (!son || GetHandleSize(son) < kTailleEnteteDigit) return;
  uint8_t* p = reinterpret_cast<uint8_t*>(*son);
  uint8_t& a = p[8];
  uint8_t& b = p[9];
  // Byte 8 and 9 are the header's two bytes, 10 and 14 its loop start and end, 18 its count, all
  // still in stored order here.
  if (id == 3 && slot == 8) {
    if (a == 47 && LitLongOrdre(p + 18) == 131830) a = b = 35;
  } else if (id == 2483) {
    a = uint8_t(a - 12);
    if (b != 127) b = uint8_t(b - 12);
  } else if (id == 1610 && slot >= 2 && slot <= 11) {
    static const uint32_t kDebut[10] = {3020, 2898, 2937, 2353, 2956, 2492, 3665, 3190, 3092, 1463};
    static const uint32_t kFin[10] = {3623, 3300, 3205, 3068, 3552, 3844, 4673, 3367, 3399, 2235};
    // The table values replace the loop points only when the stored start lies below the stored
    // end; slot 2 takes the first pair.
    if (LitLongOrdre(p + 10) < LitLongOrdre(p + 14)) {
      EcritLongOrdre(p + 10, kDebut[slot - 2]);
      EcritLongOrdre(p + 14, kFin[slot - 2]);
    }
  }
}

void CvtTmplDgigInterne(const uint8_t* bytes, int32_t size, int32_t count, ModeleSonsInstrument* m) {
  if (!m) return;
  // Reported, then clamped, e.g. -3 becomes 0 and the conversion continues.
  if (count > kNbSonsInstrument || count < 0) {
    Collapse("CvtTmplDgigInterne : nbSons out of range");
    count = std::clamp<int32_t>(count, 0, kNbSonsInstrument);
  }
  Lecteur l(bytes, size);
  *m = ModeleSonsInstrument{};
  m->templateRef = int16_t(l.Mot());
  m->templateWord = l.Mot();
  for (uint16_t& v : m->digitParam) v = l.Mot();
  m->digitByte1 = l.Octet();
  // Each single byte of the template is followed by a pad byte that is skipped.
  l.Saute(1);
  m->digitByte2 = l.Octet();
  l.Saute(1);
  for (uint32_t& v : m->longs1) v = l.Long();
  const auto groupe = [&](uint8_t* on, uint32_t* longs) {
    *on = l.Octet();
    l.Saute(1);
    for (int i = 0; i < 3; i++) longs[i] = l.Long();
  };
  groupe(&m->group2On, m->longs2);
  groupe(&m->group3On, m->longs3);
  groupe(&m->group4On, m->longs4);
  for (uint8_t& b : m->extBytes) b = l.Octet();
  for (uint8_t& b : m->optionBytes) b = l.Octet();
  l.Saute(1);
  m->soundCount = int16_t(count);
  // Skips the count word at offset 90; the count comes from the argument instead.
  l.Saute(2);
  for (int32_t i = 0; i < kNbSonsInstrument; i++) {
    SlotSonInstrument& s = m->slots[i];
    if (i >= count) {
      ViderSlot(&s);
      continue;
    }
    // Each slot is placed from its fixed offset, so the header reads above need not end exactly at
    // 90.
    l.Place(kPosNbSons + 2 + i * kTailleSlotDgig);
    s.sampleNumber = l.Mot();
    s.soundRef = l.Mot();
    s.param1 = l.Mot();
    s.param2 = l.Mot();
    s.param3 = l.Mot();
    s.slotValue = int32_t(l.Long());
    for (uint8_t& b : s.slotBytes) b = l.Octet();
    s.spare = l.Octet();
  }
}

void CvtTmplDgigMoto2Intel(const uint8_t* bytes, int32_t size, ModeleSonsInstrument* m) {
  CvtTmplDgigInterne(bytes, size, NbSonsDgig(bytes, size), m);
}

void GarbageFichierSons() {
  auto& etatU = etatUnite();
  // Starts at index 1: the first file stays open. A closed file is marked -1, so
  // OuvreFichierSonSelonDigit reopens it on next use.
  for (int16_t i = 1; i < etatBaseSons().NbFichiersSons; i++) {
    FichierSon& f = Fichiers()[i];
    if (f.ref > 0) {
      etatU.gAcces.fermeFichier(f.ref);
      if (etatU.gFichierCourant == f.ref) etatU.gFichierCourant = 0;
      f.ref = -1;
    }
  }
}

bool FixePathSoundBaseCache() {
  auto& eBaseSons = etatBaseSons();
  // A folder id of 0 means no cache folder was ever set.
  if (eBaseSons.PathSoundBaseCache.dir == 0) return false;
  return FixeVolPath(eBaseSons.PathSoundBaseCache.vol, eBaseSons.PathSoundBaseCache.dir) == noErr;
}

void CreeNomFichierCacheStandard(int32_t n, char* name, size_t size) {
  auto& eBaseSons = etatBaseSons();
  if (!name || size == 0) return;
  char base[sizeof eBaseSons.NomBaseSons];
  strnzcpy(base, eBaseSons.NomBaseSons, sizeof base);
  // Cuts at the last dot: base "Base.snd" with n 7 gives "Base-7.tmp".
  if (char* point = std::strrchr(base, '.')) *point = 0;
  std::snprintf(name, size, "%s-%ld.tmp", base, long(n));
}
