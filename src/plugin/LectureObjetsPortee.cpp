// Graphics, laws and dynamics of a staff as native documents store them.
#include <cstring>

#include "model/Lois.h"
#include "model/ParamEffet.h"
#include "model/QrvDynamics.h"
#include "model/SGraphix.h"
#include "model/Signe.h"
#include "platform/Memory.h"
#include "plugin/LectureDocument.h"
#include "system/ContexteRequete.h"
#include "system/PictConversion.h"
#include "system/QrvFiles.h"

namespace {

// A negative result from ReadCar, as at the end of the stream, reads as 0; callers learn of the
// end through EndOfFile, not through the byte.
uint8_t LitOctet() {
  const int16_t c = Requete().ReadCar();
  return c < 0 ? 0 : uint8_t(c);
}

// The stored short is taken as unsigned, so a stored -1 reads as 65535.
uint16_t LitMot() { return uint16_t(ReadShort()); }

// Old documents stored piano-roll positions in whole pixels and tick
// positions at 96 per quarter.
void ConvertitPositions(int32_t* debut, int32_t* fin, uint8_t mode) {
  const uint16_t v = Requete().VersionQuarvelLoad;
  // Mode 0 is the piano-roll case: a position of 10 pixels becomes 4200. The other modes are
  // ticks, where 96 becomes 3072. Each product is formed in 64 bits before narrowing.
  if (mode == 0 && v <= 0x031F) {
    *debut = int32_t(int64_t(*debut) * 420);
    *fin = int32_t(int64_t(*fin) * 420);
  }
  if (mode != 0 && v <= 0x0510) {
    *debut = int32_t(int64_t(*debut) * 32);
    *fin = int32_t(int64_t(*fin) * 32);
  }
}

// The graphic's data: a length, then that many bytes. Without the memory for
// them they are read past all the same. False when the length exceeds what
// the stream holds.
bool LitDonneesGraphique(Graphique* g) {
  const uint32_t longueur = uint32_t(ReadLong());
  // A zero length reads no bytes and leaves the graphic's data as it was.
  if (longueur == 0) return !EndOfFile();
  if (EndOfFile() || int64_t(longueur) > GetStreamRemaining()) {
    // The request's stream is flagged as at its end before giving up.
    Requete().ioCustom.finFichier = 1;
    return false;
  }
  Handle h = NewHandle(Size(longueur));
  if (!h) {
    ReadGap(int32_t(longueur));
    return !EndOfFile();
  }
  ReadBlock(*h, int32_t(longueur));
  // Only picture data from before 0x0964 is converted, and this happens before the graphic takes
  // the handle.
  if (g->typeDonnees == kGraphiquePicture && Requete().VersionQuarvelLoad < 0x0964) ConvertPictureFromOldFormat(h);
  g->donnees = h;
  return !EndOfFile();
}

}  // namespace

int16_t ReadGraphique(Graphique* g) {
  const uint16_t v = Requete().VersionQuarvelLoad;
  if (v >= 0x0203) {
    g->octetGraphique = LitOctet();
    g->typeDonnees = LitOctet();
    if (!LitDonneesGraphique(g)) return 0;
  } else {
    // Before 0x0203 a string stands here; it is read and dropped.
    ReadString(nullptr, 0);
  }
  g->idPicture = ReadShort();
  // Ids 0 to 9999 move up by 10000, so 42 becomes 10042. Comparing as unsigned leaves negative ids
  // as they are.
  if (v < 0x0910 && uint16_t(g->idPicture) <= 9999) g->idPicture = int16_t(g->idPicture + 10000);
  g->debut = ReadLong();
  g->haut = ReadLong();
  g->fin = ReadLong();
  g->bas = ReadLong();
  if (v >= 0x0800) {
    g->decalageGauche = ReadShort();
    g->decalageDroite = ReadShort();
  }
  // Records up to 0x0202 end after the four positions, with no position conversion.
  if (v <= 0x0202) return EndOfFile() ? 0 : 1;
  g->motPosition = LitOctet();
  g->ancrePixel = LitOctet();
  // The anchor byte chooses which old unit ConvertitPositions scales from.
  ConvertitPositions(&g->debut, &g->fin, g->ancrePixel);
  // Records from 0x0203 to 0x0510 end after the anchor byte.
  if (v <= 0x0510) return EndOfFile() ? 0 : 1;
  if (v >= 0x0910) {
    g->styleLigne = ReadShort();
    g->extremiteDebut = ReadShort();
    g->extremiteFin = ReadShort();
    g->epaisseur = ReadShort();
    g->decalageYDebut = ReadShort();
    g->decalageYFin = ReadShort();
    g->tailleExtremite = ReadShort();
    g->controleX = ReadShort();
    g->controleY = ReadShort();
  }
  if (v >= 0x0960) {
    g->id = uint32_t(ReadLong());
    // The name exists only from 0x0963; a record from 0x0960 to 0x0962 goes straight to the end
    // word.
    if (v >= 0x0963) ReadUTFString(g->nom, int16_t(sizeof g->nom));
    g->motFin = LitMot();
    ReadGap(14);
  }
  return EndOfFile() ? 0 : 1;
}

int16_t ReadLoi(Loi* l) {
  const uint16_t v = Requete().VersionQuarvelLoad;
  // What older documents lack keeps the defaults of a new law.
  l->modeLegende = 1;
  l->ajustAlteration = 2;
  l->plageHaut = 127;
  l->plageHaut2 = 127;
  l->active = 1;
  ReadUTFString(l->nom, int16_t(sizeof l->nom));
  l->selecteurA = ReadShort();
  l->hauteur = ReadShort();
  l->selecteurB = LitMot();
  l->valeurPortee = ReadShort();
  l->motLu = LitMot();
  ReadSigne(nullptr, 0, &l->note, nullptr);
  ReadParamEffet(nullptr, &l->effets);
  // Old documents stored the length of a fermata note as a played share of 400.
  if (v <= 0x074F && l->note.pourcentJoue == 400 &&
      (IsMarkInParamEffet(&l->effets, kMarkPointOrgue, nullptr) ||
       IsMarkInParamEffet(&l->effets, kMarkPointOrgueInverse, nullptr)))
    l->note.pourcentJoue = 100;
  if (v >= 0x0770) {
    l->horsOctave = LitOctet();
    const uint8_t transpose = LitOctet();
    const uint8_t alteration = LitOctet();
    // Transposition fills the low byte and alteration the high one: 2 and 1 give 0x0102, that is
    // 258.
    l->modeTonalite = uint16_t(transpose | alteration << 8);
    l->ajustAlteration = LitOctet();
    l->testPlage = LitOctet();
  }
  if (v >= 0x0800) {
    const uint8_t b = LitOctet();
    // From 0x0800 the stored bit replaces the default active state of 1.
    l->active = b & 1;
    l->interrupteur2 = (b >> 1) & 1;
    l->octetsLecteur[0] = LitOctet();
    l->plageBas = LitMot();
    l->plageHaut = LitMot();
    l->plageHaut2 = LitMot();
    l->testMark = LitMot();
    l->fournitFondamentale = LitOctet();
    l->relatifFondamentale = LitOctet();
  }
  if (v >= 0x0850) {
    l->octetsLecteur[1] = LitOctet();
    ReadGap(1);
    l->octetsLecteur[2] = LitOctet();
    l->octetsLecteur[3] = LitOctet();
  }
  return EndOfFile() ? 0 : 1;
}

int16_t ReadDynamique(Dynamique* d) {
  const uint16_t v = Requete().VersionQuarvelLoad;
  d->type = ReadShort();
  ReadUTFString(d->texte, int16_t(sizeof d->texte));
  ReadTextStyle(&d->style);
  d->actif = LitOctet();
  const uint8_t b = LitOctet();
  d->partitionEntiere = b & 1;
  d->porteeSeule = (b >> 1) & 1;
  // Stored bit 2 marks a hidden dynamic, hence the inversion: a byte of 0b0100 gives visible 0.
  d->visible = ((b >> 2) & 1) ^ 1;
  d->accolade = (b >> 3) & 1;
  // Pedal marks before 0x0961 always apply to their staff alone, whatever their stored bits say.
  if (v < 0x0961 && (d->type == kDynPedaleEnfoncee || d->type == kDynPedaleRelachee)) {
    d->partitionEntiere = 0;
    d->porteeSeule = 1;
    d->accolade = 0;
  }
  d->debut = ReadLong();
  d->haut = ReadLong();
  d->fin = ReadLong();
  d->bas = ReadLong();
  if (v >= 0x0800) {
    d->decalageGauche = ReadShort();
    d->decalageDroite = ReadShort();
  }
  d->couleur = ReadShort();
  d->valeur1 = LitMot();
  d->valeur2 = LitMot();
  d->uniteTempo = ReadLong();
  d->flagTempo = ReadShort();
  d->progressif = LitOctet();
  d->tempoAffiche = LitOctet();
  // Before 0x0850 the size, passages and shape fields are absent and take defaults. A pedal
  // release's value becomes 0 and a press's 100.
  if (v < 0x0850) {
    if (d->type == kDynPedaleRelachee) d->valeur1 = 0;
    else if (d->type == kDynPedaleEnfoncee) d->valeur1 = 100;
    d->taille = 100;
    d->masquePassages = kMasquePassagesTous;
    d->relatif = 0;
    d->forme1 = 33;
    d->forme2 = 66;
  } else {
    d->taille = ReadShort();
    d->masquePassages = uint32_t(ReadLong());
    d->relatif = LitOctet();
    d->forme1 = LitMot();
    d->forme2 = LitMot();
  }
  if (v >= 0x9630) d->alignementTempo = LitMot();
  // A stored size of zero or below falls back to 100, the same size old documents get.
  if (d->taille < 1) d->taille = 100;
  return EndOfFile() ? 0 : 1;
}
