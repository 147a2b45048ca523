/*
 * Stops playback and keeps the per-thread playback state consistent. ArreteMusique always resets
 * the metronome and tick positions. Only when the current score is really playing does it silence
 * every staff through ForceArreteToutesNotes, end the double buffer, shut down the staves'
 * instruments and remove volatile staves. It then frees the lyrics and tick tables through
 * LibereTabCircTick. ReajusteNoteVelocite applies transposition and velocity scaling to one note.
 */
#include "sound/Lecture.h"

#include <algorithm>

#include "model/Document.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/QRVPOBJ.h"
#include "sound/BaseSons.h"
#include "sound/DoubleBuffer.h"
#include "sound/Lyrastel.h"
#include "sound/OrganeDigit.h"
#include "sound/SINSTRUM.h"
#include "system/Handles.h"
#include "system/ServicesInertes.h"

namespace {

bool gJeuAutorise = false;
bool gFinMusique = false;
bool gJoueSelection = false;

// Marks the table freed, releases its buffer and zeroes its count, so a table can be released
// twice.
void LibereTable(TableJeu* t) {
  t->type = kTableLiberee;
  LibereHandle(&t->tampon);
  t->nb = 0;
}

}  // namespace

float GetPosTickInstant() { return float(etatLecture().PosTickInstant); }

// A null score, a different score or a document other than the dialog being played all give false.
bool IsPartitionMusiqueEnCours(Partition** score) {
  auto& eLecture = etatLecture();
  return score && score == eLecture.partitionEnCours && eLecture.dialogPartitionEnCours == (*score)->document;
}

Document* GetDialogMusiqueEnCours() { return etatLecture().dialogPartitionEnCours; }

// Example: pitch 60, transposition 5, velocity 100, factor 127, offset 10 gives pitch 65 and
// velocity 100 × 127 / 127 + 10 = 110. A pitch pushed outside 0 to 127 is still stored, but its
// velocity becomes 0.
void ReajusteNoteVelocite(int16_t* pitch, int16_t* velocity, int16_t transposition, int16_t offset, int16_t factor) {
  if (!pitch || !velocity) return;
  const int32_t h = int32_t(*pitch) + transposition;
  *pitch = int16_t(h);
  if (h < 0 || h > 127) {
    *velocity = 0;
    return;
  }
  *velocity = int16_t(std::clamp<int32_t>(int32_t(*velocity) * factor / 127 + offset, 0, 127));
}

// On each staff the stop procedure is called once with no staff, area or note and value -1, then
// once for each held note. The held-note list is then freed and the sustain pedal released only if
// it is down. ClavierReset runs last.
void ForceArreteToutesNotes(Partition** score) {
  if (!score || !(*score)->portees) return;
  for (int16_t s = 0; s < (*score)->nbPortees; s++) {
    Portee** staff = (*score)->portees[s];
    if (!staff) continue;
    AireOrgane* aire = &(*staff)->aireOrgane;
    // A staff whose device has no stop procedure keeps its held-note list.
    if (auto arrete = reinterpret_cast<OrganeArreteProc>((*staff)->organe.arreteNotes)) {
      arrete(nullptr, nullptr, nullptr, -1, 1);
      // The held notes are copied out: the device may change the list.
      const int32_t n = aire->notesTenues
                            ? std::min<int32_t>(aire->nbNotesTenues,
                                                int32_t(GetHandleSize(aire->notesTenues) / Size(sizeof(NoteJouee))))
                            : 0;
      for (int32_t i = 0; i < n; i++) {
        const NoteJouee note = reinterpret_cast<NoteJouee*>(*aire->notesTenues)[i];
        arrete(staff, aire, &note, note.valeur, 1);
      }
      LibereHandle(&aire->notesTenues);
      aire->nbNotesTenues = 0;
    }
    if (auto pedaleProc = reinterpret_cast<OrganePedaleProc>((*staff)->organe.pedale);
        pedaleProc && aire->niveauPedale > 0) {
      aire->niveauPedale = 0;
      pedaleProc(staff, aire, 0);
    }
  }
  ClavierReset();
}

// The metronome and tick positions are reset even when nothing is playing. The document is saved
// before the current-score pointers are cleared, because they are needed afterwards to find the
// volatile staves.
void ArreteMusique(int16_t flag) {
  auto& eLecture = etatLecture();
  SetRealTimeMetronome(0);
  gJeuAutorise = false;
  eLecture.PosTickInstant = eLecture.PosTick = -1.0;
  Partition** score = eLecture.partitionEnCours;
  if (!score || !IsPartitionMusiqueEnCours(score)) return;
  gFinMusique = false;
  gJoueSelection = false;
  // The staff count is read before anything is torn down, and the loop still checks the staff
  // array on each pass.
  const int16_t n = (*score)->nbPortees;
  ForceArreteToutesNotes(score);
  EndDblBuffer(flag);
  for (int16_t s = 0; s < n && (*score)->portees; s++) TermineInstrumentPortee(score, (*score)->portees[s]);
  GarbageFichierSons();
  Document* doc = eLecture.dialogPartitionEnCours;
  eLecture.partitionEnCours = nullptr;
  eLecture.dialogPartitionEnCours = nullptr;
  // The staves playback made for laws, accompaniments and repeats go.
  for (int16_t i = 0; doc && doc->partitions && i < doc->nbPartitions; i++)
    if (doc->partitions[i]) SupprimeToutesPorteesVolatiles(doc->partitions[i]);
  LibereLyrastel();
  LibereTabCircTick();
  RetraceItemEnregistrement();
}

// Every activity table is freed and zeroed, and the handle is replaced by an empty one, so
// TabActivite is non-null afterwards and holds no tables.
void LibereTabCircTick() {
  auto& eLecture = etatLecture();
  LibereTable(&eLecture.TabCircTick);
  if (eLecture.TabActivite) {
    const Size n = GetHandleSize(eLecture.TabActivite) / Size(sizeof(TableJeu));
    for (Size i = 0; i < n; i++) {
      TableJeu* t = &reinterpret_cast<TableJeu*>(*eLecture.TabActivite)[i];
      LibereTable(t);
      *t = TableJeu{kTableLiberee, nullptr, 0};
    }
    DisposeHandle(eLecture.TabActivite);
  }
  eLecture.TabActivite = NewHandle(0);
  eLecture.nbVoixActivite = 0;
  LibereTable(&eLecture.TabActiviteGenerale);
}
