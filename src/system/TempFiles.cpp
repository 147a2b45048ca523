/*
 * Keeps a per-thread table of temporary-file slots, each with a path, a position, an optional
 * stdio stream, an owner link and a chain link. TempCreate locates the temporary folder once,
 * takes a free slot, creates a new file under a counter-numbered name and opens it. Seek, read,
 * write and length calls go through Ouvre, which follows owner links to the slot holding the file
 * and, when its stream is closed, opens it at the saved position for that call only; Ferme closes
 * it again. TempDispose hands a file to a slot that uses it or removes it, and TempDupliqueFile
 * and DupliqueFichierTemporaire copy a file into a new slot.
 */
#include "system/TempFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/EtatFil.h"
#include "platform/Memory.h"
#include "system/Handles.h"
#include "system/Reporters.h"

namespace {

namespace {

// What this unit keeps from one call to the next, on each thread.
struct EtatUnite {
  // Default size in bytes; Transfert turns zero or negative values into 1.
  int32_t gTailleBufferTransfert = 65536;
  // Grows at every naming attempt, for the life of the process.
  long gCompteurTemp = 0;
};

EtatUnite& etatUnite() { return BlocFil<EtatUnite>(); }

}  // namespace
// Attempts one creation may make before giving up.
constexpr int kMaxEssaisNom = 10000;
// Keeps the grown table count within int16_t.
constexpr int16_t kMaxFichTemp = 32000;
// Positions saturate here, so they fit a signed 32-bit offset handed to fseek.
constexpr uint32_t kMaxPosition = 0x7FFFFFFF;

// Null when the table is missing or the number is outside 1..nbFichTemp-1. Slot 0 is never
// returned, so 0 can mean no file. Whether the slot is in use is not checked.
FichTemp* Slot(int16_t fich) {
  auto& eTempFiles = etatTempFiles();
  if (!eTempFiles.tabFich || fich < 1 || fich >= eTempFiles.nbFichTemp) return nullptr;
  return reinterpret_cast<FichTemp*>(*eTempFiles.tabFich) + fich;
}

FichTemp* SlotUtilise(int16_t fich) {
  FichTemp* f = Slot(fich);
  return f && f->utilise ? f : nullptr;
}

// The slot that owns the file, following owner links (never more than the
// table holds, so a damaged chain can't loop).
int16_t Proprietaire(int16_t fich) {
  // Each step follows one owner link. An unused slot anywhere on the path gives 0.
  for (int i = 0; i < etatTempFiles().nbFichTemp; i++) {
    FichTemp* f = SlotUtilise(fich);
    if (!f) return 0;
    if (f->proprietaire == 0) return fich;
    fich = f->proprietaire;
  }
  return 0;
}

// Never below 1, so a buffer sized from it is never empty.
int32_t Transfert() {
  auto& etatU = etatUnite();
  return etatU.gTailleBufferTransfert > 0 ? etatU.gTailleBufferTransfert : 1;
}

// An operation on a slot whose stream is closed opens it at the slot's position
// for the time of the operation.
struct Acces {
  FichTemp* f = nullptr;
  bool aFermer = false;
};

// Returns an empty Acces (f null) when the owner slot is unused or the open or seek fails. A
// stream that was already open stays open after Ferme.
Acces Ouvre(int16_t fich) {
  Acces a;
  int16_t p = Proprietaire(fich);
  FichTemp* f = SlotUtilise(p);
  if (!f) return a;
  if (!f->flux) {
    if (!UnivOpen(f)) return a;
    if (UnivSeek(f, long(f->position), SEEK_SET) != 0) {
      UnivClose(f);
      return a;
    }
    a.aFermer = true;
  }
  a.f = f;
  return a;
}

void Ferme(Acces& a) {
  if (a.f && a.aFermer) UnivClose(a.f);
}

// Saturates instead of wrapping: 0x7FFFFFF0 advanced by 0x20 stays at 0x7FFFFFFF.
void Avance(FichTemp* f, uint64_t n) {
  uint64_t p = uint64_t(f->position) + n;
  f->position = uint32_t(p > kMaxPosition ? kMaxPosition : p);
}

// The first call makes a two-entry table: entry 0, which is never used, and slot 1. After that the
// lowest unused slot from 1 is returned. When every slot is used the table grows by two and the
// first new index is returned, so 4 slots all in use become 6 and 4 is returned. Returns 0 past
// kMaxFichTemp or when memory fails.
int16_t SlotLibre() {
  auto& eTempFiles = etatTempFiles();
  if (!eTempFiles.tabFich) {
    eTempFiles.tabFich = NewHandleClear(Size(2 * sizeof(FichTemp)));
    if (!eTempFiles.tabFich) return 0;
    eTempFiles.nbFichTemp = 2;
  }
  for (int16_t i = 1; i < eTempFiles.nbFichTemp; i++)
    if (!Slot(i)->utilise) return i;
  if (eTempFiles.nbFichTemp + 2 > kMaxFichTemp) return 0;
  int16_t libre = eTempFiles.nbFichTemp;
  // SetHandleSize zero-fills what it adds.
  SetHandleSize(eTempFiles.tabFich, Size((eTempFiles.nbFichTemp + 2) * sizeof(FichTemp)));
  if (MemError() != noErr) return 0;
  eTempFiles.nbFichTemp = int16_t(eTempFiles.nbFichTemp + 2);
  return libre;
}

}  // namespace

int32_t GetTailleBufferTransfert() { return etatUnite().gTailleBufferTransfert; }
void SetTailleBufferTransfert(int32_t taille) { etatUnite().gTailleBufferTransfert = taille; }

// ---- Stdio layer ---------------------------------------------------------------

int16_t UnivOpen(FichTemp* f) {
  if (!f) return 0;
  if (f->flux) return 1;
  // The file already exists from TempCreate, so "rb+" keeps its content. "wb+" creates or
  // truncates the file when that open fails.
  f->flux = std::fopen(f->chemin, "rb+");
  if (!f->flux) f->flux = std::fopen(f->chemin, "wb+");
  return f->flux ? 1 : 0;
}

void UnivClose(FichTemp* f) {
  if (f && f->flux) {
    std::fclose(f->flux);
    f->flux = nullptr;
  }
}

int UnivSeek(FichTemp* f, long position, int origine) {
  if (!f || !f->flux) return -1;
  return std::fseek(f->flux, position, origine);
}

size_t UnivRead(void* buffer, size_t taille, size_t nb, FichTemp* f) {
  if (!f || !f->flux || !buffer) return 0;
  return std::fread(buffer, taille, nb, f->flux);
}

size_t UnivWrite(const void* buffer, size_t taille, size_t nb, FichTemp* f) {
  if (!f || !f->flux || !buffer) return 0;
  return std::fwrite(buffer, taille, nb, f->flux);
}

// Measures by seeking to the end and then restores the caller's position. Any failure gives 0.
int32_t UnivGetFileLength(FichTemp* f) {
  if (!f || !f->flux) return 0;
  long pos = std::ftell(f->flux);
  if (pos < 0 || std::fseek(f->flux, 0, SEEK_END) != 0) return 0;
  long fin = std::ftell(f->flux);
  std::fseek(f->flux, pos, SEEK_SET);
  return fin < 0 ? 0 : int32_t(fin > long(kMaxPosition) ? kMaxPosition : fin);
}

int16_t UnivSetFileLength(FichTemp*, int32_t) { return 1; }
int16_t UnivCopy(FichTemp*, FichTemp*) { return 0; }
int16_t UnivAllocateContig(FichTemp*, int32_t) { return 1; }
void UnivInit() {}

// ---- Temporary folder ----------------------------------------------------------

int16_t InitPathTmp() {
  auto& eTempFiles = etatTempFiles();
  auto& eDossiers = etatDossiers();
  int16_t vol = 0;
  int32_t dir = 0;
  // The system temporary folder comes first. Otherwise a "Tmp" folder in the preferences folder is
  // reused if it is a folder, or created.
  if (FindFolder(kVolumeRacine, kTemporaryFolderType, kCreateFolder, &vol, &dir) != noErr) {
    // No temporary-items folder: ":Tmp:" in the preferences folder.
    int16_t volPref;
    int32_t dirPref;
    if (FindFolder(kVolumeRacine, kPreferencesFolderType, kCreateFolder, &volPref, &dirPref) != noErr) {
      Collapse("Can't create folder '%s'", ":Tmp:");
      return 0;
    }
    FSSpec fss;
    CatInfo info;
    OSErr err = FSMakeFSSpec(volPref, dirPref, ":Tmp:", &fss);
    if (err == noErr && FSpGetCatInfo(&fss, &info) == noErr && info.isFolder) {
      vol = volPref;
      dir = info.dirID;
    } else if (DirCreate(volPref, dirPref, "Tmp", &dir) != noErr || dir == 0) {
      Collapse("Can't create folder '%s'", ":Tmp:");
      return 0;
    } else {
      vol = volPref;
    }
  }
  char chemin[kTailleCheminUnix];
  if (GetNomCheminUnix(vol, dir, chemin) != noErr) return 0;
  // The Unix path ends up in NomPathTmp and the folder in PathTmp. FixeVolPath then makes the
  // folder current, which is why TempCreate brackets this call with PushPath and PopPath.
  std::memcpy(eTempFiles.NomPathTmp, chemin, sizeof eTempFiles.NomPathTmp);
  eDossiers.PathTmp.vol = vol;
  eDossiers.PathTmp.dir = dir;
  return FixeVolPath(vol, dir) == noErr ? 1 : 0;
}

// ---- Slots ---------------------------------------------------------------------

int16_t TempCreate(const char* prefixe, int32_t longueur) {
  if (!prefixe) prefixe = "";
  // A dir of 0 means the folder has not been located yet.
  if (etatDossiers().PathTmp.dir == 0) {
    // Locating the folder makes it current: the caller's folder stays current.
    PushPath();
    int16_t ok = InitPathTmp();
    PopPath();
    if (!ok) return 0;
  }
  // The notice about a nearly full volume at the first creation is an inert
  // service here, so free space is not even asked for.
  int16_t fich = SlotLibre();
  if (fich == 0) return 0;
  FichTemp* f = Slot(fich);
  std::memset(f, 0, sizeof *f);
  f->utilise = 1;

  // O_EXCL: a name someone else holds, or takes under our feet, is skipped.
  bool cree = false;
  for (int essai = 0; essai < kMaxEssaisNom; essai++) {
    char nom[kTailleNomFichier];
    // The name is the folder path, "Play", the prefix, the counter, then ".tmp": prefix "DupFile"
    // with counter 7 gives "<path>PlayDupFile7.tmp". The counter moves on at every attempt, failed
    // ones too, so no name repeats within the process. A name that would be cut short ends the
    // attempts.
    int n = std::snprintf(nom, sizeof nom, "%s%s%s%ld.tmp", etatTempFiles().NomPathTmp, "Play", prefixe,
                          etatUnite().gCompteurTemp++);
    if (n < 0 || n >= int(sizeof nom)) break;
    // This open only claims the name with mode 0600 and is closed at once. UnivOpen reopens the
    // file afterwards.
    int fd = open(nom, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      close(fd);
      std::memcpy(f->chemin, nom, size_t(n) + 1);
      cree = true;
      break;
    }
    if (errno != EEXIST) break;  // no other name would fare better
  }
  // Clearing the slot makes it free again for SlotLibre.
  if (!cree) {
    Collapse("Error : impossible to create a valid temporary file");
    std::memset(f, 0, sizeof *f);
    return 0;
  }
  f->modifie = 1;
  f->proprietaire = 0;
  if (!UnivOpen(f) || UnivSeek(f, 0, SEEK_SET) != 0) {
    Collapse("Error : can't create temporary file '%s'", prefixe);
    UnivClose(f);
    std::remove(f->chemin);
    std::memset(f, 0, sizeof *f);
    return 0;
  }
  f->ouvert = 1;
  if (longueur > 0) {
    UnivSeek(f, long(longueur), SEEK_SET);
    UnivSeek(f, 0, SEEK_SET);
  }
  return fich;
}

// Unlike Ouvre, this keeps the stream open for later calls, and it opens the slot's own file
// without following owner links. A failed seek closes the stream again and ouvert reports 0.
int16_t TempOpenFile(int16_t fich) {
  FichTemp* f = SlotUtilise(fich);
  if (!f) return 0;
  if (!f->flux) {
    if (UnivOpen(f) && UnivSeek(f, long(f->position), SEEK_SET) != 0) UnivClose(f);
  }
  f->ouvert = f->flux ? 1 : 0;
  return f->ouvert;
}

// Returns fseek's result, or -1 without a usable slot. The slot's position changes only when the
// seek succeeds.
int16_t TempSeek(int16_t fich, uint32_t position) {
  Acces a = Ouvre(fich);
  if (!a.f) return -1;
  if (position > kMaxPosition) position = kMaxPosition;
  int err = UnivSeek(a.f, long(position), SEEK_SET);
  if (err == 0) a.f->position = position;
  Ferme(a);
  return int16_t(err);
}

// Returns the number of items read, and the position advances by items times taille bytes.
int32_t TempRead(void* buffer, int32_t taille, int32_t nb, int16_t fich) {
  if (!buffer || taille <= 0 || nb <= 0) return 0;
  Acces a = Ouvre(fich);
  if (!a.f) return 0;
  size_t lus = UnivRead(buffer, size_t(taille), size_t(nb), a.f);
  Avance(a.f, uint64_t(lus) * uint64_t(taille));
  Ferme(a);
  return int32_t(lus);
}

int32_t TempWrite(const void* buffer, int32_t taille, int32_t nb, int16_t fich) {
  if (!buffer || taille <= 0 || nb <= 0) return 0;
  Acces a = Ouvre(fich);
  if (!a.f) return 0;
  // modifie is set even when fewer items, or none, were written.
  size_t ecrits = UnivWrite(buffer, size_t(taille), size_t(nb), a.f);
  Avance(a.f, uint64_t(ecrits) * uint64_t(taille));
  a.f->modifie = 1;
  Ferme(a);
  return int32_t(ecrits);
}

// Up to 15 bytes are written one by one. Larger fills write a buffer of min(nb, transfer size)
// bytes set to the value: 150000 bytes with the default 65536 go out as 65536, 65536 and 18928.
int16_t TempFill(int16_t fich, uint8_t octet, int32_t nb) {
  if (nb <= 0) return 1;
  if (nb <= 15) {
    for (int32_t i = 0; i < nb; i++)
      if (TempWrite(&octet, 1, 1, fich) != 1) return 0;
    return 1;
  }
  int32_t taille = nb < Transfert() ? nb : Transfert();
  Ptr tampon = NewPtr(taille);
  if (!tampon) return 0;  // the grave-error notice is an inert service here
  std::memset(tampon, octet, size_t(taille));
  int16_t ok = 1;
  for (int32_t reste = nb; reste > 0;) {
    int32_t n = reste < taille ? reste : taille;
    // A short write stops the fill rather than trying the same bytes forever.
    if (TempWrite(tampon, 1, n, fich) != n) {
      ok = 0;
      break;
    }
    reste -= n;
  }
  DisposePtr(tampon);
  return ok;
}

int32_t TempGetFileLength(int16_t fich) {
  Acces a = Ouvre(fich);
  if (!a.f) return 0;
  int32_t l = UnivGetFileLength(a.f);
  Ferme(a);
  return l;
}

void TempSetFileLength(int16_t fich, int32_t longueur) {
  Acces a = Ouvre(fich);
  if (!a.f) return;
  // modifie is set only when the measured length differs from the requested one.
  if (UnivGetFileLength(a.f) != longueur) a.f->modifie = 1;
  UnivSetFileLength(a.f, longueur);
  Ferme(a);
}

void TempDispose(int16_t fich) {
  auto& eTempFiles = etatTempFiles();
  if (fich < 1) return;
  FichTemp* f = SlotUtilise(fich);
  if (!f) {
    Collapse("TempDispose:File not in use");
    return;
  }
  // A slot that uses this one's file takes it over.
  int16_t heritier = 0;
  for (int16_t i = 1; i < eTempFiles.nbFichTemp && !heritier; i++)
    if (i != fich && Slot(i)->utilise && Slot(i)->proprietaire == fich) heritier = i;
  if (heritier) {
    FichTemp* h = Slot(heritier);
    *h = *f;
  } else if (f->proprietaire == 0) {
    UnivClose(f);
    if (std::remove(f->chemin) != 0) Collapse("Can't remove temp file '%s'", f->chemin);
  }
  // Slots that chained to fich now chain to what fich chained to, and are marked modified.
  for (int16_t i = 1; i < eTempFiles.nbFichTemp; i++) {
    FichTemp* s = Slot(i);
    if (i != fich && s->utilise && s->chaine == fich) {
      s->chaine = f->chaine;
      s->modifie = 1;
    }
  }
  std::memset(f, 0, sizeof *f);
}

// Copies the owning file in chunks of min(length, 5 × transfer size). With length 400000 and a
// transfer size of 65536 the buffer is 327680 bytes: the first read fills it, the second returns
// 72320 and ends the loop. The source gets its position back, and the copy is left at that same
// position. An empty file gives the new slot straight away, and a failed copy disposes it.
int16_t TempDupliqueFile(int16_t fich) {
  int16_t source = Proprietaire(fich);
  if (!source) return 0;
  int32_t longueur = TempGetFileLength(source);
  uint32_t positionAvant = Slot(source)->position;
  int16_t copie = TempCreate("DupFile", longueur);
  if (copie == 0 || longueur < 1) return copie;
  int64_t t = int64_t(Transfert()) * 5;
  int32_t taille = int32_t(longueur < t ? longueur : t);
  Ptr tampon = NewPtr(taille);
  if (!tampon) {
    TempDispose(copie);
    return 0;
  }
  int16_t resultat = copie;
  TempSeek(source, 0);
  for (;;) {
    int32_t lus = TempRead(tampon, 1, taille, source);
    if (lus > 0 && TempWrite(tampon, 1, lus, copie) != lus) {
      Collapse("DupliqueFichierTemporaire: write error");
      resultat = 0;
      break;
    }
    if (lus < taille) break;
  }
  DisposePtr(tampon);
  TempSeek(source, positionAvant);
  TempSeek(copie, positionAvant);
  if (resultat == 0) TempDispose(copie);
  return resultat;
}

int16_t DupliqueFichierTemporaire(int16_t fich, int16_t /*partage*/, int16_t ferme) {
  if (fich == 0) return 0;
  // A full copy always serves; no caller asks for a shared slot.
  int16_t copie = TempDupliqueFile(fich);
  if (copie == 0) return 0;
  int16_t p = Proprietaire(fich);
  FichTemp* c = Slot(copie);
  // ferme leaves the copy with its stream closed. Later operations then open it only for their own
  // duration.
  if (ferme) {
    UnivClose(c);
    c->ouvert = 0;
  }
  // The copy goes into the chain right after the owner: a chain 3→5 becomes 3→7→5 for copy 7. The
  // owner counts as unmodified from here on.
  if (FichTemp* o = SlotUtilise(p)) {
    o->modifie = 0;
    c->chaine = o->chaine;
    o->chaine = copie;
  }
  return copie;
}
