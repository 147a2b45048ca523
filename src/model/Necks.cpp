/*
 * Keeps a per-request table of Neck records, each listing its strings' pitch, fret count and first
 * fret, packed in one handle. InitTabNeck rebuilds the table from the application folder's .nck
 * files, then the user folder's. Each file is parsed by the tagged reader through LoadTraiteNeck
 * and LoadTraiteCordeNeck. ReadNeck can add one more neck from a stream. After loading, the table
 * is sorted with VectClasseNeck, and lookups scan it linearly by id or by tuning.
 */
#include "model/Necks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Memory.h"
#include "system/ContexteRequete.h"
#include "system/Dossiers.h"
#include "system/QrvFiles.h"
#include "system/Strings.h"
#include "system/TagParam.h"
#include "text/LecturePrimitives.h"

namespace {

constexpr int32_t kTailleNeck = int32_t(sizeof(Neck));
// Pitch, fret count and first fret of one stored string.
constexpr int32_t kTailleCordeStockee = 6;

// Raw pointer into the table; an append can move the block, so callers fetch it again afterwards.
Neck* Necks() { return Requete().GlobalTabNeck ? reinterpret_cast<Neck*>(*Requete().GlobalTabNeck) : nullptr; }

bool AjouteNeck(const Neck& neck) {
  if (!Requete().GlobalTabNeck) {
    Requete().GlobalTabNeck = NewHandle(0);
    if (!Requete().GlobalTabNeck) return false;
  }
  // Appends a copy of the record at the end of the block; false when the block cannot be made or
  // grown.
  return PtrAndHand(&neck, Requete().GlobalTabNeck, kTailleNeck) == noErr;
}

void TrieTabNeck() {
  Neck* necks = Necks();
  const int32_t n = GetNbNecks();
  if (n < 2) return;
  // Stable, so necks that compare equal keep the order they were added in.
  std::stable_sort(necks, necks + n, [](const Neck& a, const Neck& b) { return VectClasseNeck(&a, &b) < 0; });
}

// Reads the neck file the tagged reader is on: every "{" ... "}" section
// fills the same record.
void LitFichierNeck(Neck* neck) {
  if (!TagWait("{", nullptr)) return;
  do {
    // Each section's words go to LoadTraiteNeck until its closing brace, so a later section
    // overwrites or adds to the same fields.
    TagWaitPtr("}", LoadTraiteNeck, neck);
  } while (TagWait("{", nullptr));
}

}  // namespace

void LibereTabNeck() {
  if (Requete().GlobalTabNeck) DisposeHandle(Requete().GlobalTabNeck);
  Requete().GlobalTabNeck = nullptr;
}

// Drops the current table and reloads it from both folders, saving and restoring the current path
// around the search, then sorts the result.
void InitTabNeck() {
  PushPath();
  LibereTabNeck();
  // A folder that is not set must not make us read whatever folder is current.
  if (SetPathNecks() == noErr) AddFichiersNecks(kNeckApplication);
  if (SetPathUserNecks() == noErr) AddFichiersNecks(kNeckUtilisateur);
  TrieTabNeck();
  PopPath();
}

// Adds each non-folder .nck file in the current folder in sorted name order. Files that fail to
// open are skipped, and the scan stops at the first neck that cannot be appended.
void AddFichiersNecks(uint8_t source) {
  char masque[16];
  std::snprintf(masque, sizeof masque, "*.%s", "nck");
  // The names are read in their sorted order, so that the table never depends
  // on the order the file system lists them in.
  std::vector<std::string> noms;
  FindFileRec rec;
  if (SystemDependantFindFirstFile(masque, 0, &rec)) {
    do {
      if (rec.kind != kFindKindDossier) noms.emplace_back(rec.nom);
    } while (SystemDependantFindNextFile(&rec));
    SystemDependantFindClose(&rec);
  }
  std::sort(noms.begin(), noms.end());

  for (const std::string& nom : noms) {
    FILE* f = OuvreFichier(nom.c_str(), "r");
    if (!f) continue;
    Neck neck;
    std::memset(&neck, 0, sizeof neck);
    TagSetFile(f);
    LitFichierNeck(&neck);
    TagCloseFile();
    neck.source = source;
    // A file with no Name takes its file name without the extension, and a missing French name
    // then falls back to that name.
    if (!neck.nom[0]) {
      char base[kTailleNomFichier];
      extrait_extension(nom.c_str(), base, nullptr);
      strnzcpy(neck.nom, base, sizeof neck.nom);
    }
    if (!neck.nomFR[0]) std::memcpy(neck.nomFR, neck.nom, sizeof neck.nomFR);
    if (!AjouteNeck(neck)) return;
  }
}

bool LoadTraiteNeck(char* word, void* record) {
  auto* neck = static_cast<Neck*>(record);
  if (std::strcmp(word, "ID") == 0) {
    neck->id = TagReadLong();
  } else if (std::strcmp(word, "Name") == 0) {
    TagReadStringGuillemet(neck->nom, sizeof neck->nom);
  } else if (std::strcmp(word, "Comment") == 0) {
    TagReadStringGuillemet(neck->commentaire, sizeof neck->commentaire);
  } else if (std::strcmp(word, "NameFR") == 0) {
    TagReadStringGuillemet(neck->nomFR, sizeof neck->nomFR);
  } else if (std::strcmp(word, "CommentFR") == 0) {
    TagReadStringGuillemet(neck->commentaireFR, sizeof neck->commentaireFR);
  } else if (std::strcmp(word, "Transpose") == 0) {
    neck->transpose = uint8_t(TagReadShort());
  } else if (std::strcmp(word, "Mode") == 0) {
    neck->mode = uint8_t(TagReadShort());
  } else if (std::strcmp(word, "{") == 0) {
    CordeNeck corde = {0, 0, 0};
    TagWaitPtr("}", LoadTraiteCordeNeck, &corde);
    // Strings beyond kMaxCordesNeck are parsed but dropped. Returning true keeps the reader going,
    // even for unknown words.
    if (neck->nbCordes >= 0 && neck->nbCordes < kMaxCordesNeck) neck->cordes[neck->nbCordes++] = corde;
  }
  return true;
}

bool LoadTraiteCordeNeck(char* word, void* string) {
  auto* corde = static_cast<CordeNeck*>(string);
  if (std::strcmp(word, "Pch") == 0) corde->hauteur = TagReadShort();
  else if (std::strcmp(word, "Nb") == 0) corde->nbCases = TagReadShort();
  else if (std::strcmp(word, "Fst") == 0) corde->premiereCase = TagReadShort();
  return true;
}

// Reads a neck id and a presence byte and returns the id, or 0 for the piano id. When the byte is
// 1, a full neck follows. It is added as a user neck only if the stream did not end and no neck
// already has that id, and the table is then re-sorted.
int32_t ReadNeck() {
  const int32_t id = ReadLong();
  const int16_t presence = Requete().ReadCar();
  const int32_t resultat = id == kNeckPiano ? 0 : id;
  if (presence != 1) return resultat;

  Neck neck;
  std::memset(&neck, 0, sizeof neck);
  neck.source = kNeckUtilisateur;
  neck.id = id;
  ReadString(neck.nom, sizeof neck.nom);
  ReadString(neck.commentaire, sizeof neck.commentaire);
  ReadString(neck.nomFR, sizeof neck.nomFR);
  ReadString(neck.commentaireFR, sizeof neck.commentaireFR);
  neck.transpose = uint8_t(ReadShort());
  neck.mode = uint8_t(ReadShort());
  const int16_t nombre = ReadShort();
  // A damaged count may not send us reading far past the stream's end.
  if (nombre > 0 && int64_t(nombre) * kTailleCordeStockee > GetStreamRemaining()) {
    Requete().ioCustom.finFichier = 1;
    return resultat;
  }
  for (int16_t i = 0; i < nombre; i++) {
    CordeNeck corde;
    corde.hauteur = ReadShort();
    corde.nbCases = ReadShort();
    corde.premiereCase = ReadShort();
    // Strings beyond the sixteenth are read past so the stream stays in step.
    if (i < kMaxCordesNeck) neck.cordes[neck.nbCordes++] = corde;
  }
  // A neck cut short by the stream's end is not kept.
  if (EndOfFile()) return resultat;
  if (RechercheIndexNeck(id) < 0 && AjouteNeck(neck)) TrieTabNeck();
  return resultat;
}

// The count comes from the block size, so it always matches what was appended.
int32_t GetNbNecks() { return Requete().GlobalTabNeck ? GetHandleSize(Requete().GlobalTabNeck) / kTailleNeck : 0; }

bool GetNeck(int32_t index, Neck* neck) {
  if (!neck || index < 0 || index >= GetNbNecks()) return false;
  *neck = Necks()[index];
  return true;
}

int32_t RechercheIndexNeck(int32_t id) {
  const Neck* necks = Necks();
  const int32_t n = GetNbNecks();
  for (int32_t i = 0; i < n; i++)
    if (necks[i].id == id) return i;
  return -1;
}

int16_t GetNbCordesNeck(int32_t id) {
  const int32_t i = RechercheIndexNeck(id);
  return i < 0 ? -1 : Necks()[i].nbCordes;
}

void FixeNeckPresent(int32_t id, uint8_t flag) {
  const int32_t i = RechercheIndexNeck(id);
  if (i >= 0) Necks()[i].present = flag;
}

// Returns the id of the first neck from source whose string count equals count and whose pitches
// match string by string modulo 12, so 40 matches 28. Returns kNeckPersonnalise when none matches
// or pitches is missing. A count of 0 matches a neck with no strings.
int32_t RechercheNeckSelonAccordageSelonMode(int16_t count, const int16_t* pitches, uint8_t source) {
  if (count > 0 && !pitches) return kNeckPersonnalise;
  const Neck* necks = Necks();
  const int32_t n = GetNbNecks();
  for (int32_t i = 0; i < n; i++) {
    const Neck& neck = necks[i];
    if (neck.source != source || neck.nbCordes != count) continue;
    int16_t c = 0;
    // Pitch classes only: a tuning an octave down is the same neck.
    while (c < count && neck.cordes[c].hauteur % 12 == pitches[c] % 12) c++;
    if (c == count) return neck.id;
  }
  return kNeckPersonnalise;
}

// Application necks are tried before user necks.
int32_t RechercheNeckSelonAccordage(int16_t count, const int16_t* pitches) {
  const int32_t id = RechercheNeckSelonAccordageSelonMode(count, pitches, kNeckApplication);
  if (id != kNeckPersonnalise) return id;
  return RechercheNeckSelonAccordageSelonMode(count, pitches, kNeckUtilisateur);
}

// Orders by source, larger value first, then by ascending id. Returns 0 only for the same source
// and id, and stable_sort keeps such necks in insertion order.
int VectClasseNeck(const Neck* a, const Neck* b) {
  if (a->source != b->source) return a->source > b->source ? -1 : 1;
  if (a->id != b->id) return a->id < b->id ? -1 : 1;
  return 0;
}
