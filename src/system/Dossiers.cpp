/*
 * Keeps the current folder as a volume and directory id, switches it through FixeVolPath on top of
 * SetVol, and turns folder ids into POSIX or colon paths through PlatformPathForDirID. Colon paths
 * are walked by AtteintDossier, first as a whole and then component by component. Known folders
 * come from the request or the per-thread EtatDossiers, with a FindFolder lookup as the fallback.
 * PushPath and PopPath save and restore the current folder on a per-thread stack held in a handle,
 * so callers such as OuvreFichierPref bracket each temporary change with a matching pair. Files
 * are opened, removed and listed through stdio and dirent on paths resolved by
 * PlatformResolvePath, and scans use a case-insensitive wildcard mask.
 */
#include "system/Dossiers.h"

#include <sys/stat.h>

#include <strings.h>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/EtatFil.h"
#include "platform/Files.h"
#include "platform/Memory.h"
#include "platform/Pictures.h"
#include "platform/TextDraw.h"
#include "system/ContexteRequete.h"
#include "system/Handles.h"
#include "system/Reporters.h"
#include "system/ResStrings.h"
#include "system/Strings.h"
#include "system/TempFiles.h"

namespace {

// Folders pushed by PushPath, newest last.
struct EntreePile {
  // PushPath appends whole entries and PopPath removes whole entries by memcpy, so the stack's
  // size is always a multiple of sizeof(EntreePile).
  int32_t dir;
  int16_t vol;
};
namespace {

// What this unit keeps from one call to the next, on each thread.
struct EtatUnite {
  // Stack of EntreePile records with the newest at the end; it stays null until the first PushPath
  // and is freed in the destructor.
  Handle gPilePath = nullptr;

  ~EtatUnite() {
    if (gPilePath) DisposeHandle(gPilePath);
  }
};

EtatUnite& etatUnite() { return BlocFil<EtatUnite>(); }

}  // namespace

// Longest path FixeChemin accepts; AtteintDossier's component buffer is sized from it, and both
// entry points check lengths against it before any lookup.
constexpr int kMaxCheminFixe = 778;
// Longest scan mask kept; FindFileRec::masque holds this many characters plus a terminator.
constexpr int kMaxMasque = 32;
// The system version we answer: the last of the releases the engine knew.
constexpr int32_t kVersionSysteme = 10 * 65536 + 6 * 256 + 8;

// Maps an errno value to the nearest file-manager error; any value not listed becomes ioErr.
OSErr ErreurSysteme(int e) {
  switch (e) {
    case ENOENT: return fnfErr;
    case ENOTDIR: return dirNFErr;
    case EACCES:
    case EPERM: return permErr;
    case EBUSY: return fBsyErr;
    default: return ioErr;
  }
}

// The folder a record names, following a symbolic link; dirNFErr for a file.
OSErr DossierDeSpec(FSSpec* fss, int32_t* dir) {
  Boolean estDossier = 0, alias = 0;
  // Resolves in place, so fss names the link's target and the id read next is the target folder's.
  OSErr err = ResolveAliasFile(fss, 1, &estDossier, &alias);
  if (err != noErr) return err;
  if (!estDossier) return dirNFErr;
  CatInfo info;
  err = FSpGetCatInfo(fss, &info);
  if (err != noErr) return err;
  *dir = info.dirID;
  return noErr;
}

// Makes the folder named by a colon path relative to (vol, dir) current: the
// whole path first; when a folder or file is not found, one component at a
// time from the folder reached so far.
OSErr AtteintDossier(int16_t vol, int32_t dir, const char* chemin) {
  FSSpec fss;
  int32_t id = 0;
  // Fast path: the whole path names a folder relative to (vol, dir).
  OSErr err = FSMakeFSSpec(vol, dir, chemin, &fss);
  if (err == noErr) err = DossierDeSpec(&fss, &id);
  if (err == noErr) return FixeVolPath(kVolumeRacine, id);
  // Only a missing file or folder falls back to walking the components; any other error is
  // returned as is.
  if (err != dirNFErr && err != fnfErr) return err;

  int32_t courant = dir;
  // dir 0 stands for the current folder, whose id is needed as the starting point of the walk; if
  // it can't be read, the first lookup's error is returned.
  if (courant == 0) {
    int16_t v;
    if (GetVol(&v, &courant) != noErr) return err;
  }
  const char* p = chemin;
  while (*p) {
    // A component runs from its colon to the next one.
    const char* fin = std::strchr(p + 1, ':');
    // n counts the leading colon together with the name, so ':A:B:' yields ':A' and then ':B', and
    // the trailing ':' alone (n = 1) is skipped. Callers bound the whole path by kMaxCheminFixe,
    // which keeps n within comp.
    size_t n = fin ? size_t(fin - p) : std::strlen(p);
    if (n >= 2) {
      char comp[kMaxCheminFixe + 2];
      std::memcpy(comp, p, n);
      comp[n] = 0;
      err = FSMakeFSSpec(vol, courant, comp, &fss);
      if (err == noErr) err = DossierDeSpec(&fss, &id);
      // A component that is not a folder leaves courant unchanged, so the components after it are
      // looked up from the last folder reached; the error of the last component tried is the one
      // returned.
      if (err == noErr) {
        courant = id;
        err = FixeVolPath(kVolumeRacine, courant);
      }
    }
    p += n;
  }
  return err;
}

// Matches name n against mask m: '?' stands for any one character and '*' for any run, while other
// characters compare after OR-ing in 0x20, so ASCII letters match in either case. For example,
// 'Song.TXT' against '*.txt' finds the '.' and then matches '.TXT' to '.txt'.
bool CorrespondDepuis(const char* n, const char* m) {
  while (*m) {
    if (*m == '*') {
      // A trailing '*' accepts whatever remains, including nothing.
      if (m[1] == 0) return true;
      // The character after "*" must be met exactly; the rest is tried from each
      // place it occurs.
      for (; *n; n++)
        if (*n == m[1] && CorrespondDepuis(n, m + 1)) return true;
      return false;
    }
    if (*n == 0) return false;
    if (*m != '?' && (uint8_t(*n) | 32) != (uint8_t(*m) | 32)) return false;
    n++;
    m++;
  }
  // Once the mask is used up the name must be too, so 'ab' does not match the mask 'a'.
  return *n == 0;
}

void FermeScan(FindFileRec* rec) {
  if (rec->dossier) {
    // A failed close is only logged; dossier is cleared either way, so a second FermeScan does
    // nothing.
    if (closedir(rec->dossier) != 0) Printf("closedir err %d", errno);
    rec->dossier = nullptr;
  }
}

}  // namespace

// ---- Current folder and paths -----------------------------------------------

OSErr GetVol(int16_t* vol, int32_t* dir) { return HGetVol(vol, dir); }

OSErr SetVol(int16_t vol, int32_t dir) { return HSetVol(vol, dir); }

OSErr FixeVolPath(int16_t vol, int32_t dir) {
  // The volume is selected alone first; if that fails, Collapse reports the missing media and the
  // directory is not tried.
  OSErr err = SetVol(vol, 0);
  if (err != noErr) {
    Collapse("Can't select drive %d. This media is not available.", vol);
    return err;
  }
  // Selecting the directory changes the working directory with it; when that
  // fails the previous one stays in force.
  if (dir != 0) {
    err = SetVol(vol, dir);
    if (err != noErr) Printf("FixeVolPath:chdir:err %d\n", err);
  }
  return err;
}

// Reads the current folder into whichever outputs are non-null; path receives its POSIX form from
// GetNomCheminUnix, whose own error does not change the result.
int16_t SaisitChemin(int16_t* vol, char* path, int32_t* dir) {
  int16_t v = 0;
  int32_t d = 0;
  OSErr err = GetVol(&v, &d);
  if (err != noErr) {
    Collapse("SaisitVolume: erreur %d", err);
    return 0;
  }
  if (vol) *vol = v;
  if (dir) *dir = d;
  if (path) GetNomCheminUnix(v, d, path);
  return 1;
}

OSErr GetNomCheminUnix(int16_t vol, int32_t dir, char* path) {
  if (!path) return paramErr;
  path[0] = 0;
  char chemin[kTailleCheminUnix];
  OSErr err = PlatformPathForDirID(vol, dir, chemin, sizeof chemin);
  if (err != noErr) {
    Printf("GetNomCheminUnix:FSRefMakePath:err %d\n", err);
    return err;
  }
  size_t n = std::strlen(chemin);
  bool barre = n > 0 && chemin[n - 1] == '/';
  // Leaves room for the text, a '/' added when it is missing, and the terminator. For example, a
  // path of kTailleCheminUnix - 1 bytes without a final '/' needs kTailleCheminUnix + 1 bytes and
  // is refused.
  if (n + (barre ? 0 : 1) + 1 > size_t(kTailleCheminUnix)) {
    Printf("GetNomCheminUnix:FSRefMakePath:err %d\n", pathTooLongErr);
    return pathTooLongErr;
  }
  std::memcpy(path, chemin, n);
  if (!barre) path[n++] = '/';
  path[n] = 0;
  return noErr;
}

OSErr GetNomChemin(int16_t vol, int32_t dir, char* path) {
  // Read without making the folder current: the current folder stays as it was.
  return GetNomCheminUnix(vol, dir, path);
}

OSErr GetNomCheminCourant(char* path) {
  int16_t vol;
  int32_t dir;
  if (!path) return paramErr;
  path[0] = 0;
  OSErr err = GetVol(&vol, &dir);
  return err != noErr ? err : GetNomCheminUnix(vol, dir, path);
}

OSErr GetNomDirMac(int16_t vol, int32_t dir, char* path) {
  if (!path) return paramErr;
  path[0] = 0;
  char chemin[kTailleCheminUnix];
  OSErr err = PlatformPathForDirID(vol, dir, chemin, sizeof chemin);
  if (err != noErr) return err;
  // The volume's name, then each folder from the root, each followed by ":",
  // stopping before the text would exceed 255 characters.
  std::string r = "Racine:";
  // For example, '/Volumes/Data/' becomes 'Racine:Volumes:Data:'.
  const char* p = chemin;
  while (*p) {
    while (*p == '/') p++;
    const char* fin = std::strchr(p, '/');
    size_t n = fin ? size_t(fin - p) : std::strlen(p);
    if (n == 0) break;
    // Keeps r at 255 characters at most, so with its terminator it fits the 256-byte buffer. A
    // folder name that would not fit ends the walk, dropping it and every deeper folder.
    if (r.size() + n + 1 > 255) break;
    r.append(p, n);
    r.push_back(':');
    p += n;
  }
  std::memcpy(path, r.c_str(), r.size() + 1);
  return noErr;
}

void PushPath() {
  auto& etatU = etatUnite();
  EntreePile e = {0, 0};
  // When the current folder can't be read, nothing is pushed.
  if (!SaisitChemin(&e.vol, nullptr, &e.dir)) return;
  // The handle is made on first use and grows by one entry on each push.
  if (!etatU.gPilePath) etatU.gPilePath = NewHandle(0);
  if (etatU.gPilePath) PtrAndHand(&e, etatU.gPilePath, Size(sizeof e));
}

void PopPath() {
  auto& etatU = etatUnite();
  // Fewer bytes than one entry means there was no matching PushPath: Collapse reports it and the
  // current folder stays as it is.
  Size taille = GetHandleSize(etatU.gPilePath);
  if (taille < Size(sizeof(EntreePile))) {
    Collapse("PopPath : Empty stack");
    return;
  }
  EntreePile e;
  // The newest entry is copied out before the handle shrinks, and then becomes current again.
  std::memcpy(&e, *etatU.gPilePath + taille - Size(sizeof e), sizeof e);
  SetHandleSize(etatU.gPilePath, taille - Size(sizeof e));
  FixeVolPath(e.vol, e.dir);
}

OSErr FixeChemin(int32_t dir, const char* path) {
  if (!path) return paramErr;
  // Longer paths are refused with memFullErr before any lookup.
  if (std::strlen(path) > size_t(kMaxCheminFixe)) return memFullErr;
  // Only an engine separator of '/' lets a path that starts with '/' be resolved as an absolute
  // POSIX path; otherwise every path goes to AtteintDossier as a colon path relative to dir.
  if (etatDossiers().SeparateurChemin == '/' && path[0] == '/') {
    int32_t id = PlatformDirIDForPath(path);
    if (id == 0) {
      Printf("FFixeChemin:chdir:err %d on '%s'\n", dirNFErr, path);
      return dirNFErr;
    }
    return FixeVolPath(kVolumeRacine, id);
  }
  return AtteintDossier(0, dir, path);
}

OSErr FixeCheminRelatif(int16_t vol, int32_t dir, const char* path) {
  if (!path || !*path) return FixeVolPath(vol, dir);
  size_t n = std::strlen(path);
  // Two bytes are kept for the colons added below.
  if (n + 2 > size_t(kMaxCheminFixe)) return memFullErr;
  std::string chemin;
  // The path is wrapped in colons so that AtteintDossier reads it as relative and ending with a
  // component: 'A:B' becomes ':A:B:'.
  if (path[0] != ':') chemin.push_back(':');
  chemin += path;
  if (chemin.back() != ':') chemin.push_back(':');
  return AtteintDossier(vol, dir, chemin.c_str());
}

OSErr MyPBGetVInfoSync(HVolumeParam* pb) {
  OSErr err = PBHGetVInfoSync(pb);
  // Keeps the free-block count within 16 bits, which bounds what DiskFreeSpace can report.
  if (err == noErr && pb->ioVFrBlk > 65535) pb->ioVFrBlk = 65535;
  return err;
}

// ---- Known folders ------------------------------------------------------------

namespace {

OSErr FixeDossierConnu(const CheminVol& c, OSType typeParDefaut) {
  // A folder already set wins; otherwise the default folder type is looked up, and a type of 0
  // means there is no default.
  if (c.dir != 0) return FixeVolPath(c.vol, c.dir);
  if (typeParDefaut == 0) return dirNFErr;
  int16_t vol;
  int32_t dir;
  // Reading settings or the log's folder must not leave new folders behind.
  OSErr err = FindFolder(kVolumeRacine, typeParDefaut, kDontCreateFolder, &vol, &dir);
  return err != noErr ? err : FixeVolPath(vol, dir);
}

}  // namespace

OSErr SetPathApplication() { return FixeDossierConnu(Requete().PathApplication, kApplicationFolderType); }

OSErr SetPathTmp() {
  auto& eDossiers = etatDossiers();
  // InitPathTmp is tried only while PathTmp is still unset; if it fails, the call stops with
  // dirNFErr.
  if (eDossiers.PathTmp.dir == 0 && !InitPathTmp()) return dirNFErr;
  return FixeVolPath(eDossiers.PathTmp.vol, eDossiers.PathTmp.dir);
}

OSErr SetPathPref() { return FixeDossierConnu(etatDossiers().PathPref, kPreferencesFolderType); }
OSErr SetPathLyrastelVoices() { return FixeDossierConnu(etatDossiers().PathLyrastelVoices, 0); }
OSErr SetPathNecks() { return FixeDossierConnu(Requete().PathNecks, 0); }
OSErr SetPathUserNecks() { return FixeDossierConnu(etatDossiers().PathUserNecks, 0); }

// ---- Files --------------------------------------------------------------------

FILE* OuvreFichier(const char* path, const char* mode) {
  if (!path || !mode || !*path) return nullptr;
  // Paths reach us as UTF-8, which is what the POSIX file system takes; a
  // relative one is in the thread's current folder.
  FILE* f = std::fopen(PlatformResolvePath(path).c_str(), mode);
  if (f) return f;
  size_t n = std::strlen(path);
  // The retry swaps every '/' for ':', so 'a/b.txt' becomes 'a:b.txt'; it is tried only for names
  // shorter than kTailleNomFichier that contain a '/'.
  if (n >= size_t(kTailleNomFichier) || !std::strchr(path, '/')) return nullptr;
  char autre[kTailleNomFichier];
  std::memcpy(autre, path, n + 1);
  for (char* p = autre; *p; p++)
    if (*p == '/') *p = ':';
  return std::fopen(PlatformResolvePath(autre).c_str(), mode);
}

FILE* OuvreFichierPref(const char* name, const char* mode) {
  // The current folder is saved and restored around the open whether or not the preferences folder
  // could be reached; the FILE stays open for the caller.
  PushPath();
  FILE* f = SetPathPref() == noErr ? OuvreFichier(name, mode) : nullptr;
  PopPath();
  return f;
}

int SupprimeFichier(const char* path) {
  if (!path || !*path) return paramErr;
  // Returns 0 on success, or else the errno mapped by ErreurSysteme.
  return std::remove(PlatformResolvePath(path).c_str()) == 0 ? 0 : ErreurSysteme(errno);
}

void ajoute_extension(char* name, const char* extension, int32_t taille) {
  if (!name || taille <= 0) return;
  // The search starts from the end, so in 'a.b.c' only the text after the last '.' is the
  // extension.
  char* point = std::strrchr(name, '.');
  if (!extension) {
    if (point) *point = 0;
    return;
  }
  if (point) {
    // Keeps the dot and drops what follows it: 'song.txt' with 'mid' becomes 'song.' and then
    // 'song.mid'.
    point[1] = 0;
  } else {
    strnzcat(name, ".", taille);
  }
  strnzcat(name, extension, taille);
}

int16_t cmp_extension(const char* name, const char* extension) {
  if (!name || !extension) return 0;
  const char* point = std::strrchr(name, '.');
  return point && strcasecmp(point + 1, extension) == 0 ? 1 : 0;
}

void extrait_extension(const char* name, char* base, char* extension) {
  char nom[kTailleNomFichier];
  strnzcpy(nom, name ? name : "", 781);
  // The last '.' splits the name: 'a.b.c' gives the base 'a.b' and the extension 'c'; a name
  // without a '.' gives an empty extension and itself as the base.
  char* point = std::strrchr(nom, '.');
  if (extension) strnzcpy(extension, point ? point + 1 : "", kTailleNomFichier);
  if (point) *point = 0;
  if (base) strnzcpy(base, nom, kTailleNomFichier);
}

// ---- Directory scan -------------------------------------------------------------

int16_t IsFileMatchMask(const char* name, const char* mask) {
  if (!name || !mask) return 0;
  // '*.*' is read as any visible name: it accepts names with no dot and rejects names that start
  // with '.', unlike the general matcher.
  if (std::strcmp(mask, "*.*") == 0) return name[0] != '.' ? 1 : 0;
  return CorrespondDepuis(name, mask) ? 1 : 0;
}

int16_t SystemDependantFindFirstFile(const char* pathAndMask, uint16_t options, FindFileRec* rec) {
  if (!rec) return 0;
  // rec is cleared before anything can fail, so dossier is null and a later FindClose on a failed
  // scan has nothing to close.
  std::memset(rec, 0, sizeof *rec);
  rec->options = options;
  if (!pathAndMask) return 0;
  const char* barre = std::strrchr(pathAndMask, '/');
  const size_t nDossier = barre ? size_t(barre - pathAndMask) + 1 : 0;
  // A relative folder is in the thread's current folder.
  std::string dossier = PlatformResolvePath(barre ? std::string(pathAndMask, nDossier).c_str() : "./");
  if (dossier.empty() || dossier.size() + 1 > sizeof rec->chemin) return 0;
  std::memcpy(rec->chemin, dossier.c_str(), dossier.size() + 1);
  // A mask longer than kMaxMasque is cut to fit masque.
  strnzcpy(rec->masque, barre ? barre + 1 : pathAndMask, kMaxMasque + 1);
  rec->dossier = opendir(rec->chemin);
  if (!rec->dossier) return 0;
  // Returns 1 only when a first match is already in rec; otherwise the folder is closed here.
  if (SystemDependantFindNextFile(rec)) return 1;
  FermeScan(rec);
  return 0;
}

int16_t SystemDependantFindNextFile(FindFileRec* rec) {
  if (!rec || !rec->dossier) return 0;
  size_t nDossier = std::strlen(rec->chemin);
  while (struct dirent* e = readdir(rec->dossier)) {
    const char* nom = e->d_name;
    // Hidden names and 'Icon\r' entries never reach the caller.
    if (nom[0] == '.' || std::strcmp(nom, "Icon\r") == 0) continue;
    size_t n = std::strlen(nom);
    // Names that would overflow nom or the built path are skipped rather than cut.
    if (n >= sizeof rec->nom || nDossier + n + 1 > sizeof rec->chemin) continue;
    char complet[kTailleCheminUnix];
    std::memcpy(complet, rec->chemin, nDossier);
    std::memcpy(complet + nDossier, nom, n + 1);
    struct stat st;
    // stat follows links, so a link to a folder is reported as a folder; entries that can't be
    // read are skipped.
    if (stat(complet, &st) != 0) continue;
    bool dossier = S_ISDIR(st.st_mode);
    // Folders bypass the mask and appear only when kFindDossiersAussi is set; files must match the
    // mask.
    if (dossier) {
      if (!(rec->options & kFindDossiersAussi)) continue;
    } else if (!IsFileMatchMask(nom, rec->masque)) {
      continue;
    }
    std::memcpy(rec->nom, nom, n + 1);
    rec->kind = dossier ? kFindKindDossier : 0;
    rec->longueur = dossier ? 0 : int64_t(st.st_size);
    rec->dateCreation = st.st_mtime;
    rec->dateModification = st.st_mtime;
    return 1;
  }
  return 0;
}

int16_t SystemDependantFindClose(FindFileRec* rec) {
  if (rec) FermeScan(rec);
  return 1;
}

// ---- System services --------------------------------------------------------------

int32_t DiskFreeSpace() {
  HVolumeParam pb = {};
  // ioVRefNum 0 asks for the current volume.
  pb.ioVRefNum = 0;
  if (MyPBGetVInfoSync(&pb) != noErr) return 0;
  // With the block count capped at 65535, the result is bounded by the block size: 4096-byte
  // blocks give at most 65535 * 4096 / 1048576 = 255 MB. The product is taken in 64 bits before
  // the division.
  return int32_t(uint64_t(pb.ioVFrBlk) * pb.ioVAlBlkSiz / 1048576);
}

int32_t SystemDependantDiskFreeSpace() { return DiskFreeSpace(); }

// No version is read from the system: the engine gets the answer it was last
// used with.
int32_t GetMacOSXVersion() { return kVersionSysteme; }

int16_t RozoIsCurrentLanguageJaponais() { return etatResStrings().Langue == 5 ? 1 : 0; }

// Always 1: no zoom is applied.
int16_t RozoGetGeneralZoom() { return 1; }

void RozoSetTranscodeCharset(int16_t flag) {
  SetTextTranscoding(flag != 0);
  // PicComment records only while a picture is being defined.
  PicComment(flag ? 5477 : 5476, 0, nullptr);
}
