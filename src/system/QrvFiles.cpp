/*
 * Routes every document byte through the request's ReadCar and WriteCar slots. SelectionneES
 * points these slots at the file, LZW, growable-handle or fixed-buffer back-end, following the
 * flags in Requete().ioCustom. OrvantaOpenFile and CloseFile bracket a file, and SetLZWMode
 * switches coding on the open file. The Fixe/Termine pairs divert the stream into memory; each
 * must be closed by its own Termine call before the file back-end returns. All state belongs to
 * the request, so only one stream is open at a time, and every back-end shares the sticky
 * finFichier and erreurEcriture flags.
 */
#include "system/QrvFiles.h"

#include <sys/stat.h>

#include <cstring>

#include "platform/Memory.h"
#include "system/ContexteRequete.h"
#include "system/Dossiers.h"
#include "system/LZW.h"
#include "system/Reporters.h"

namespace {

// Step by which the target handle grows past what is needed: the first byte written into an empty
// handle allocates 32768 bytes.
constexpr uint32_t kCroissanceHandle = 32768;
// Longest string one LZW code can stand for (the dictionary holds 3840 entries).
constexpr int64_t kMaxChaineLZW = 3841;

// Memory comes before LZW, and LZW before the plain file, so a memory diversion made while coding
// is on bypasses the coder until it ends.
void SelectionneES() {
  if (Requete().ioCustom.memoire) {
    Requete().ReadCar = ReadCarPtr;
    Requete().WriteCar = Requete().ioCustom.extensible ? WriteCarHandle : WriteCarPtr;
  } else if (Requete().ioCustom.lzw) {
    Requete().ReadCar = ReadCarLZW;
    Requete().WriteCar = WriteCarLZW;
  } else {
    Requete().ReadCar = ReadCarFile;
    Requete().WriteCar = WriteCarFile;
  }
}

// Ends the coder when the stream was opened for writing, else the decoder; with no file there is
// nothing to end.
void TermineLZW() {
  if (!Requete().ioCustom.fichier) return;
  if (Requete().ioCustom.ecriture) EndCodeLZW(Requete().ioCustom.fichier);
  else EndDecodeLZW(Requete().ioCustom.fichier);
}

// Refuses sizes above kMaxBlockSize; when the allocation fails capaHandle keeps its old value, so
// the caller's byte is refused.
bool AgranditHandle(uint64_t capacite) {
  if (capacite > uint64_t(kMaxBlockSize)) return false;
  SetHandleSize(Requete().ioCustom.cible, Size(capacite));
  if (MemError() != noErr) return false;
  Requete().ioCustom.capaHandle = uint32_t(capacite);
  return true;
}

// A null buffer gets size 0, so its first read ends the stream and every write is refused.
void FixePtr(uint8_t* p, uint32_t taille, bool ecriture) {
  Requete().ioCustom.memoire = 1;
  Requete().ioCustom.extensible = 0;
  Requete().ioCustom.ptrEcriture = ecriture ? 1 : 0;
  Requete().ioCustom.origine = p;
  Requete().ioCustom.curseur = p;
  Requete().ioCustom.nbLus = 0;
  Requete().ioCustom.tailleBloc = p ? taille : 0;
  Requete().ioCustom.finFichier = 0;
  SelectionneES();
}

}  // namespace

// ---- Back-ends ---------------------------------------------------------------

int16_t ReadCarFile() {
  // EOF and a read error both set the end flag and give -1.
  int c = Requete().ioCustom.fichier ? getc_unlocked(Requete().ioCustom.fichier) : EOF;
  if (c == EOF) {
    Requete().ioCustom.finFichier = 1;
    return -1;
  }
  return int16_t(c);
}

// A missing file counts as a write error too; the flag stays set until the next open.
int16_t WriteCarFile(uint8_t c) {
  if (!Requete().ioCustom.fichier || putc_unlocked(c, Requete().ioCustom.fichier) == EOF) {
    Requete().ioCustom.erreurEcriture = 1;
    return 0;
  }
  return 1;
}

int16_t ReadCarLZW() {
  int16_t c = Requete().ioCustom.fichier ? GetcLZW(Requete().ioCustom.fichier) : int16_t(-1);
  if (c < 0) Requete().ioCustom.finFichier = 1;
  return c;
}

int16_t WriteCarLZW(uint8_t c) {
  if (!Requete().ioCustom.fichier || PutcLZW(c, Requete().ioCustom.fichier)) {
    Requete().ioCustom.erreurEcriture = 1;
    return 0;
  }
  return 1;
}

int16_t WriteCarHandle(uint8_t c) {
  if (!Requete().ioCustom.cible) return 0;
  // At capacity the handle grows to the position plus kCroissanceHandle: at posHandle 32768 with
  // capaHandle 32768 it becomes 65536 bytes.
  if (Requete().ioCustom.posHandle >= Requete().ioCustom.capaHandle &&
      !AgranditHandle(uint64_t(Requete().ioCustom.posHandle) + kCroissanceHandle))
    return 0;
  (*Requete().ioCustom.cible)[Requete().ioCustom.posHandle++] = char(c);
  return 1;
}

int16_t ReadCarPtr() {
  // nbLus counts from the buffer's start, so reads stop at tailleBloc whatever SetPos or UnGetCar
  // did to the cursor before.
  if (Requete().ioCustom.nbLus >= Requete().ioCustom.tailleBloc) {
    Requete().ioCustom.finFichier = 1;
    return -1;
  }
  Requete().ioCustom.nbLus++;
  return *Requete().ioCustom.curseur++;
}

int16_t WriteCarPtr(uint8_t c) {
  // Refused for a read-only buffer, and once tailleBloc bytes have been put.
  if (!Requete().ioCustom.ptrEcriture || Requete().ioCustom.nbLus >= Requete().ioCustom.tailleBloc) return 0;
  Requete().ioCustom.nbLus++;
  *Requete().ioCustom.curseur++ = c;
  return 1;
}

// ---- The stream ----------------------------------------------------------------

int16_t OrvantaOpenFile(const char* path, const char* mode) {
  Requete().ioCustom.erreurEcriture = 0;
  Requete().ioCustom.memoire = 0;
  Requete().ioCustom.ecriture = 0;
  // Only the first letter of the mode matters, plus a '+' anywhere for "r": both "rb+" and "r+b"
  // count as writing.
  if (mode && (mode[0] == 'w' || mode[0] == 'a' || (mode[0] == 'r' && std::strchr(mode, '+'))))
    Requete().ioCustom.ecriture = 1;
  // Opening over an open file closes that file and reports code 4, then goes on.
  if (Requete().ioCustom.fichier) {
    CloseFile();
    BigBadError("QrvFiles", 4);
  }
  Requete().ioCustom.fichier = path && mode ? OuvreFichier(path, mode) : nullptr;
  // Only a failed "w" open warns; a failed read or append open just returns 0.
  if (!Requete().ioCustom.fichier && mode && mode[0] == 'w')
    Avertissement(0, 0, "Can't open the file '%s' for writing.", path ? path : "");
  if (Requete().ioCustom.lzw) {
    // Left on by an earlier stream whose coder or decoder is already released.
    Requete().ioCustom.lzw = 0;
  }
  Requete().ioCustom.finFichier = 0;
  Requete().ioCustom.taille = 0;
  struct stat st;
  // taille is the size at open; bytes written afterwards are not added, and it stays 0 when fstat
  // fails.
  if (Requete().ioCustom.fichier && fstat(fileno(Requete().ioCustom.fichier), &st) == 0)
    Requete().ioCustom.taille = int64_t(st.st_size);
  SelectionneES();
  return Requete().ioCustom.fichier ? 1 : 0;
}

void CloseFile() {
  // Ending LZW first lets the coder or decoder finish on a file that is still open.
  if (!Requete().ioCustom.fichier) return;
  if (Requete().ioCustom.lzw) {
    TermineLZW();
    Requete().ioCustom.lzw = 0;
  }
  std::fclose(Requete().ioCustom.fichier);
  Requete().ioCustom.fichier = nullptr;
  // The slots go back to the file back-end, which now sees a null file: reads give -1 and writes
  // set erreurEcriture.
  SelectionneES();
}

FILE* GetCurrentOpenFile() { return Requete().ioCustom.fichier; }

int16_t EndOfFile() {
  // A growable handle never reports an end, since it is only written to.
  if (Requete().ioCustom.memoire && Requete().ioCustom.extensible) return 0;
  return Requete().ioCustom.finFichier;
}

void UnGetCar(int16_t c) {
  // A coded stretch cannot step back a byte, so the call is reported and the byte dropped.
  if (Requete().ioCustom.lzw && !Requete().ioCustom.memoire) {
    Collapse("UnGetCar");
    return;
  }
  // The -1 of an end read is ignored, so a reader may push back whatever ReadCar gave it.
  if (c < 0 || c > 255) return;
  if (Requete().ioCustom.memoire) {
    // In a fixed buffer the cursor steps back one byte without writing c; the handle target
    // ignores the call.
    if (!Requete().ioCustom.extensible && Requete().ioCustom.nbLus > 0) {
      Requete().ioCustom.nbLus--;
      Requete().ioCustom.curseur--;
      Requete().ioCustom.finFichier = 0;
    }
    return;
  }
  if (Requete().ioCustom.fichier && ungetc(c, Requete().ioCustom.fichier) != EOF) Requete().ioCustom.finFichier = 0;
}

void SetPos(int32_t position) {
  if (position < 0) position = 0;
  if (!Requete().ioCustom.memoire) {
    // The end flag clears only when the seek succeeds.
    if (Requete().ioCustom.fichier && std::fseek(Requete().ioCustom.fichier, position, SEEK_SET) == 0)
      Requete().ioCustom.finFichier = 0;
  } else if (Requete().ioCustom.extensible) {
    // The write position may be set past capaHandle; WriteCarHandle grows the handle at the next
    // byte.
    Requete().ioCustom.posHandle = uint32_t(position);
  } else {
    // Clamped to the buffer: with tailleBloc 100, SetPos(150) leaves nbLus at 100, and the next
    // read gives -1.
    uint32_t p =
        uint32_t(position) < Requete().ioCustom.tailleBloc ? uint32_t(position) : Requete().ioCustom.tailleBloc;
    Requete().ioCustom.nbLus = p;
    Requete().ioCustom.curseur = Requete().ioCustom.origine + p;
    Requete().ioCustom.finFichier = 0;
  }
}

int32_t GetPosWrite() {
  // In memory, the position SetPos sets: the handle's or the fixed buffer's.
  if (Requete().ioCustom.memoire)
    return int32_t(Requete().ioCustom.extensible ? Requete().ioCustom.posHandle : Requete().ioCustom.nbLus);
  // While LZW is on, the raw file position does not match the decoded bytes, so the call is
  // reported; the raw position is still returned.
  if (Requete().ioCustom.lzw) Collapse("GetPosWrite : LZW on");
  if (!Requete().ioCustom.fichier) return -1;
  long p = std::ftell(Requete().ioCustom.fichier);
  // Clamped to INT32_MAX for files beyond 2 GiB.
  return p > INT32_MAX ? INT32_MAX : int32_t(p);
}

int16_t GetLZWMode() { return Requete().ioCustom.lzw; }

int16_t SetLZWMode(int16_t mode) {
  int16_t precedent = Requete().ioCustom.lzw;
  // A memory diversion leaves the mode unchanged and just reports it.
  if (Requete().ioCustom.memoire) return precedent;
  uint8_t nouveau = mode ? 1 : 0;
  // The coder or decoder starts or ends only on a real change with an open file; without a file
  // only the flag moves.
  if (Requete().ioCustom.fichier && nouveau != precedent) {
    if (nouveau) {
      if (Requete().ioCustom.ecriture) {
        // A coder that fails to start marks the stream as failing to write, but the mode still
        // turns on.
        if (!InitCodeLZW()) Requete().ioCustom.erreurEcriture = 1;
      } else {
        InitDecodeLZW(Requete().ioCustom.fichier);
      }
    } else {
      TermineLZW();
    }
  }
  // SelectionneES must follow, so that the slots use the new mode.
  Requete().ioCustom.lzw = nouveau;
  SelectionneES();
  return precedent;
}

void FixeEcritureSurHandle(Handle h) {
  Requete().ioCustom.memoire = 1;
  Requete().ioCustom.extensible = 1;
  // Only WriteCar is switched and ReadCar keeps its back-end; capaHandle 0 makes the first byte
  // allocate.
  Requete().WriteCar = WriteCarHandle;
  Requete().ioCustom.cible = h;
  Requete().ioCustom.posHandle = 0;
  Requete().ioCustom.capaHandle = 0;
}

int16_t PrepareEcritureHandle(int32_t n) {
  if (!Requete().ioCustom.cible || n < 0) return 0;
  // The 64-bit sum cannot wrap. Room is kept strictly beyond the block: at posHandle 32700 with
  // capaHandle 32768 and n 100, fin is 32800 and the handle grows to 65568.
  uint64_t fin = uint64_t(Requete().ioCustom.posHandle) + uint64_t(n);
  if (fin < Requete().ioCustom.capaHandle) return 1;
  return AgranditHandle(fin + kCroissanceHandle) ? 1 : 0;
}

int32_t TermineEcritureSurHandle() {
  Requete().ioCustom.memoire = 0;
  Requete().ioCustom.extensible = 0;
  // The count and the final length are both posHandle, so after a SetPos backwards the bytes
  // beyond that point are cut.
  int32_t ecrits = int32_t(Requete().ioCustom.posHandle);
  if (Requete().ioCustom.cible) {
    SetHandleSize(Requete().ioCustom.cible, Size(Requete().ioCustom.posHandle));
    Requete().ioCustom.cible = nullptr;
  }
  Requete().ioCustom.posHandle = 0;
  Requete().ioCustom.capaHandle = 0;
  // Back to the file: a byte written now can't land in a forgotten handle.
  SelectionneES();
  return ecrits;
}

void FixeLectureSurPtr(const void* p, uint32_t taille) {
  // The buffer is only read: WriteCarPtr refuses every byte.
  FixePtr(static_cast<uint8_t*>(const_cast<void*>(p)), taille, false);
}

void FixeEcritureSurPtr(void* p, uint32_t taille) { FixePtr(static_cast<uint8_t*>(p), taille, true); }

uint32_t TermineSurPtr() {
  // For a read buffer this is the bytes taken, for a write buffer the bytes put.
  uint32_t n = Requete().ioCustom.nbLus;
  Requete().ioCustom.memoire = 0;
  Requete().ioCustom.ptrEcriture = 0;
  Requete().ioCustom.origine = Requete().ioCustom.curseur = nullptr;
  Requete().ioCustom.nbLus = Requete().ioCustom.tailleBloc = 0;
  SelectionneES();
  return n;
}

int64_t GetStreamSize() {
  // A handle's size is what has been written so far; a fixed buffer's is its whole size, whatever
  // has been read.
  if (Requete().ioCustom.memoire)
    return Requete().ioCustom.extensible ? int64_t(Requete().ioCustom.posHandle)
                                         : int64_t(Requete().ioCustom.tailleBloc);
  return Requete().ioCustom.fichier ? Requete().ioCustom.taille : 0;
}

int64_t GetStreamRemaining() {
  // The handle target has nothing to read; a fixed buffer has what lies past nbLus.
  if (Requete().ioCustom.memoire)
    return Requete().ioCustom.extensible ? 0 : int64_t(Requete().ioCustom.tailleBloc - Requete().ioCustom.nbLus);
  if (!Requete().ioCustom.fichier) return 0;
  long p = std::ftell(Requete().ioCustom.fichier);
  // A failed ftell gives 0 left, and so does a position past taille, as after writing.
  int64_t reste = p < 0 ? 0 : Requete().ioCustom.taille - int64_t(p);
  if (reste < 0) reste = 0;
  if (!Requete().ioCustom.lzw) return reste;
  // A coded stretch gives at most one string per 9 bits left, plus what the
  // decoder already holds.
  if (IsFinDecodeLZW()) return 0;
  // With 8 raw bytes left, (9*8/9+1) gives 9 codes, each up to kMaxChaineLZW bytes: 34569 plus the
  // decoder's pending bytes.
  return GetAttenteDecodeLZW() + ((reste + 1) * 8 / 9 + 1) * kMaxChaineLZW;
}

int32_t ReadCarBlock(void* dst, int32_t n) {
  if (!dst || n <= 0) return 0;
  uint8_t* d = static_cast<uint8_t*>(dst);
  // The slot is compared with the back-ends to pick a bulk copy; any other back-end, LZW included,
  // is read byte by byte below.
  if (Requete().ReadCar == ReadCarPtr) {
    uint32_t reste = Requete().ioCustom.tailleBloc - Requete().ioCustom.nbLus;
    uint32_t k = uint32_t(n) < reste ? uint32_t(n) : reste;
    if (k) std::memcpy(d, Requete().ioCustom.curseur, k);
    Requete().ioCustom.curseur += k;
    Requete().ioCustom.nbLus += k;
    // A short read sets the end flag, as a single read past the end would.
    if (k < uint32_t(n)) Requete().ioCustom.finFichier = 1;
    return int32_t(k);
  }
  if (Requete().ReadCar == ReadCarFile) {
    size_t k = Requete().ioCustom.fichier ? std::fread(d, 1, size_t(n), Requete().ioCustom.fichier) : 0;
    if (k < size_t(n)) Requete().ioCustom.finFichier = 1;
    return int32_t(k);
  }
  int32_t k = 0;
  while (k < n) {
    int16_t c = Requete().ReadCar();
    if (c < 0) break;
    d[k++] = uint8_t(c);
  }
  return k;
}

// ---- Whole files and stdio helpers -----------------------------------------------

Handle ReadDataFileDansHandle(const char* path) {
  FILE* f = OuvreFichier(path, "rb");
  if (!f) return nullptr;
  long longueur = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) longueur = std::ftell(f);
  // A file that cannot be measured or that exceeds kMaxBlockSize gives null without a message.
  if (longueur < 0 || longueur > long(kMaxBlockSize) || std::fseek(f, 0, SEEK_SET) != 0) {
    std::fclose(f);
    return nullptr;
  }
  Handle h = NewHandle(Size(longueur));
  if (!h) {
    std::fclose(f);
    return nullptr;
  }
  // An empty file yields a zero-length handle; a short read is reported and gives null.
  if (longueur > 0 && std::fread(*h, 1, size_t(longueur), f) != size_t(longueur)) {
    Collapse("Read error on '%s'", path);
    DisposeHandle(h);
    h = nullptr;
  }
  std::fclose(f);
  return h;
}

int32_t freadlong(int32_t* value, FILE* f) {
  uint8_t b[4];
  if (!f || std::fread(b, 4, 1, f) != 1) return 0;
  // Big-endian: bytes 00 00 01 02 give 258. With a null value the four bytes are still consumed.
  if (value) *value = int32_t((uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3]);
  return 1;
}

int32_t freadblock(void* buffer, int32_t n, FILE* f) {
  if (!f || !buffer || n <= 0) return 0;
  return int32_t(std::fread(buffer, 1, size_t(n), f));
}
