// Bar rows with their time divisions, chord definitions, custom chord
// diagrams and the paste modes of accompaniments with their pattern staves,
// as native documents store them (big-endian, fields gated on the version).
#include <cstring>

#include "model/DonneesAccords.h"
#include "model/ModePaste.h"
#include "model/Necks.h"
#include "model/Portee.h"
#include "model/QRVPOBJ.h"
#include "model/Signe.h"
#include "model/TabEltMesure.h"
#include "platform/Memory.h"
#include "plugin/LectureDocument.h"
#include "system/ContexteRequete.h"
#include "system/Handles.h"
#include "system/QrvFiles.h"

namespace {

// A failed read (a negative ReadCar result) gives 0.
uint8_t LitOctet() {
  const int16_t c = Requete().ReadCar();
  return c < 0 ? 0 : uint8_t(c);
}

uint16_t LitMot() { return uint16_t(ReadShort()); }

// The widths a row may take (as SetEchelleMesureOrig holds them).
uint16_t BorneEchelle(int32_t v) { return uint16_t(v < 20 ? 20 : (v > 8000 ? 8000 : v)); }

// A stored margin: 72-dpi units, never negative.
int16_t LitMarge() {
  const int16_t v = ReadShort();
  return v < 0 ? 0 : v;
}

// Reads one bar row; a stored width outside 20 to 8000 is clamped, so 10 becomes 20 and 0xFFFF
// (65535) becomes 8000.
void LitLigne(TabEltMesure* e) {
  e->echelle = BorneEchelle(LitMot());
  e->signatureVisible = LitOctet();
  ReadDivisionTemporelle(&e->division);
  // The break byte holds bit 0 system break, bit 1 sautQuatrieme, bit 2 page break and bit 3
  // continuation onto the next line.
  const uint8_t b = LitOctet();
  e->sautSysteme = b & 1;
  e->continueLigneSuivante = (b >> 3) & 1;
  e->sautPage = (b >> 2) & 1;
  e->sautQuatrieme = (b >> 1) & 1;
  // Margins are stored from 0x0740; earlier rows get 16 on the left and 0 on the right.
  if (Requete().VersionQuarvelLoad >= 0x0740) {
    e->margeGauche = LitMarge();
    e->margeDroite = LitMarge();
  } else {
    e->margeGauche = 16;
    e->margeDroite = 0;
  }
  // From 0x0800 a flags byte, the split-note state and a restart number follow.
  if (Requete().VersionQuarvelLoad >= 0x0800) {
    const uint8_t c = LitOctet();
    e->nonComptee = c & 1;
    e->numeroGarde = (c >> 1) & 1;
    e->numeroCache = (c >> 2) & 1;
    e->etatDecoupeNote = LitOctet();
    e->numeroRedemarrage = LitMot();
  }
}

}  // namespace

// The second additive part is stored before the first.
int16_t ReadDivisionTemporelle(DivisionTemporelle* d) {
  d->numerateur = ReadShort();
  d->partieAdditive2 = LitOctet();
  d->partieAdditive1 = LitOctet();
  d->denominateur = ReadShort();
  d->denominateurAdditif = ReadShort();
  d->octet1 = LitOctet();
  // Before 0x0790 the grouping flags are set, and the mask is taken from GetDefautMasqueAccroche
  // for the numerator.
  if (Requete().VersionQuarvelLoad < 0x0790) {
    d->octet2 = 1;
    d->groupePar4 = 1;
    std::memset(d->masqueAccroche, 0, sizeof d->masqueAccroche);
    GetDefautMasqueAccroche(d->numerateur, d->masqueAccroche);
  } else {
    const uint8_t b = LitOctet();
    d->octet2 = b & 1;
    d->groupePar4 = (b >> 1) & 1;
    d->masqueAccroche[0] = LitMot();
    for (int i = 1; i < 8; i++)
      d->masqueAccroche[i] = Requete().VersionQuarvelLoad >= 0x0920 ? LitMot() : d->masqueAccroche[0];
    if (Requete().VersionQuarvelLoad >= 0x0920) ReadGap(18);
  }
  // Grouping by four is cleared whenever the division cannot have it, whatever was stored.
  if (!CanDivisionTemporelleGroupBy4(d)) d->groupePar4 = 0;
  return 1;
}

int16_t ReadTabEltMesure(Handle rows, int32_t count) {
  if (count <= 0) return 1;
  const int32_t gardees = GetNbLignesTabElt(rows);
  TabEltMesure jetee;
  for (int32_t i = 0; i < count; i++) {
    // Rows past the table are read all the same, so that what follows is in step.
    TabEltMesure* e = i < gardees ? GetLignesTabElt(rows) + i : &jetee;
    // The scratch row is cleared before each use.
    if (e == &jetee) std::memset(&jetee, 0, sizeof jetee);
    LitLigne(e);
    // The read ends with 0 at the first row after which the stream has ended.
    if (EndOfFile()) return 0;
  }
  return 1;
}

int16_t ReadDefAccord(DefAccord* a) {
  // The neck is absent before 0x0511, stored as a short before 0x0920, and read by ReadNeck from
  // then on.
  if (Requete().VersionQuarvelLoad < 0x0511) a->neck = 0;
  else if (Requete().VersionQuarvelLoad < 0x0920) a->neck = ReadShort();
  else a->neck = ReadNeck();
  a->fondamentale = int8_t(LitOctet());
  a->alterationFondamentale = LitOctet();
  a->tierce = int8_t(LitOctet());
  a->septieme = int8_t(LitOctet());
  a->quinte = int8_t(LitOctet());
  a->neuvieme = int8_t(LitOctet());
  const uint8_t b = LitOctet();
  a->nomPropre = b & 1;
  // Bit 0 of the flags byte is the proper-name flag; the other seven bits are the value.
  a->valeur = uint8_t(b >> 1);
  const uint8_t octave = LitOctet();
  // A stored octave of 0 means octave 4.
  a->octave = octave == 0 ? 4 : octave;
  return ReadUTFString(a->nom, sizeof a->nom) ? 1 : 0;
}

bool ReadDiagramme(DiagrammeAccord* d) {
  ReadDefAccord(&d->accord);
  for (char& c : d->cordes) c = char(LitOctet());
  d->caseBase = LitOctet();
  d->octetsLus[0] = LitOctet();
  d->octetsLus[1] = LitOctet();
  const uint8_t n = LitOctet();
  // A count of 64 or more ends the record here, with no dots.
  if (n >= 64) {
    d->nbPoints = 0;
    return false;
  }
  for (int i = 0; i < n; i++) {
    PointDiagramme p;
    p.caseManche = int8_t(LitOctet());
    p.premiereCorde = int8_t(LitOctet());
    p.derniereCorde = int8_t(LitOctet());
    // Dots past kNbPointsDiagramme are read and dropped.
    if (i < kNbPointsDiagramme) d->points[i] = p;
  }
  d->nbPoints = int8_t(n < kNbPointsDiagramme ? n : kNbPointsDiagramme);
  return true;
}

bool ReadPattern(PatternMesure* p) {
  if (!ReadUTFString(p->nom, sizeof p->nom)) return false;
  if (Requete().VersionQuarvelLoad < 0x0320) {
    // Before 0x0320 both times are shorts multiplied by 420: a stored 2 gives 840.
    p->temps1 = int32_t(ReadShort()) * 420;
    p->temps2 = int32_t(ReadShort()) * 420;
  } else {
    p->temps1 = ReadLong();
    p->temps2 = ReadLong();
  }
  const int16_t type = ReadShort();
  // Before 0x0610 a type of 1 becomes kTypePorteeBatterie and any other type becomes 1.
  if (Requete().VersionQuarvelLoad < 0x0610) p->typePortee = type == 1 ? int32_t(kTypePorteeBatterie) : 1;
  else p->typePortee = type;
  p->valeurs[0] = ReadShort();
  p->valeurs[1] = ReadShort();
  p->valeur3 = ReadShort();
  if (EndOfFile()) return false;

  if (Requete().VersionQuarvelLoad >= 0x0850) {
    // From 0x0850 the pattern carries a full staff, read with no score and a reference duration of
    // 0.
    p->portee = ReadPortee(nullptr, 1, 0);
    return p->portee != nullptr;
  }
  // Older patterns store only their notes, on a staff of the pattern's type.
  Portee** staff = AllouePortee();
  if (!staff) return false;
  p->portee = staff;
  InitPortee(nullptr, staff, uint32_t(p->typePortee), 1);
  const int16_t n = ReadShort();
  // A pattern with no notes succeeds unless the stream ended.
  if (n == 0) return !EndOfFile();
  // A negative count, or one whose smallest records exceed the stream, marks the stream ended.
  if (n < 0 || int64_t(n) * TailleMinSigne() > GetStreamRemaining()) {
    Requete().ioCustom.finFichier = 1;
    return false;
  }
  Handle notes = NewHandleClear(Size(n) * Size(sizeof(Signe)));
  if (!notes) return false;
  // The staff's notes handle is freed and replaced by the zero-filled table.
  LibereHandle(&(*staff)->notes);
  (*staff)->notes = notes;
  (*staff)->nbNotes = n;
  for (int16_t i = 0; i < n && !EndOfFile(); i++) {
    Signe s;
    // Each note's effects go to the staff's own effects list.
    ReadSignePortee(staff, i, &s, &(*staff)->paramEffets, &(*staff)->nbParamEffets);
    reinterpret_cast<Signe*>(*(*staff)->notes)[i] = s;
  }
  return !EndOfFile();
}

int16_t ReadModePaste(ModePaste* m) {
  m->mode = LitMot();
  m->pattern = nullptr;
  if (LitMot() == 1) {
    auto* p = reinterpret_cast<PatternMesure*>(NewPtrClear(Size(sizeof(PatternMesure))));
    // Without the memory the pattern is still read, so that what follows is in step.
    PatternMesure jete{};
    const bool lu = ReadPattern(p ? p : &jete);
    if (!p) {
      // The scratch read's staff is freed, leaving the mode with no pattern.
      if (jete.portee) DisposePortee(jete.portee);
    } else if (!lu) {
      LiberePatternMesure(p);
    } else {
      m->pattern = p;
    }
    // A pattern that cannot be read leaves the stream out of step: what
    // follows would be read from the wrong place.
    if (!lu) {
      Requete().ioCustom.finFichier = 1;
      return 0;
    }
  }
  m->valeur = LitMot();
  m->interrupteur = LitOctet();
  ReadGap(1);
  // Versions before 0x0300 store six more bytes.
  if (Requete().VersionQuarvelLoad < 0x0300) ReadGap(6);
  if (!EndOfFile()) return 1;
  // A paste mode cut short keeps nothing.
  LiberePatternMesure(m->pattern);
  m->pattern = nullptr;
  return 0;
}
