/*
 * Keeps the default slur and beam-link shapes for the current thread and stamps them into a new
 * link's effect record. The first SetLiaisonCouleDefautNote call builds them from its staff and
 * marks them made. Preserve and Restaure copy the slur default out and back in.
 * OublieLiaisonCouleDefaut, registered through InstalleFinRequete, clears them so that the next
 * document builds its own.
 */
#include "model/QrvLiaisonDefaut.h"

#include <cstring>

#include "model/ParamEffet.h"
#include "model/Portee.h"
#include "model/Signe.h"
#include "system/ContexteRequete.h"
#include "system/Reporters.h"
#include "system/Resolution.h"
#include "system/Strings.h"

// A request starts without them: slur and beam-link defaults come from the
// document's own first link.
[[maybe_unused]] static const bool oubliInstalle = InstalleFinRequete(OublieLiaisonCouleDefaut);

// Builds a slur whose control point sits at mid-span (500 per mille) and one line spacing away
// (1000 per mille), with thickness 10. Its dy values are positive (below the notes), and
// SetLiaisonCouleDefautNote moves them to the side the stem leaves free.
void ResetLiaisonCouleDefautNote(Portee** staff) {
  auto& eDefaut = etatQrvLiaisonDefaut();
  eDefaut.liaisonDefaut = DataLiaison{};
  DataLiaison* d = &eDefaut.liaisonDefaut;
  EcritForme<int32_t>(d, kFormeLiaisonStyle, 0);
  EcritForme<int8_t>(d, kFormeLiaisonDebutDx, int8_t(Sature16(DeZoom(6))));
  EcritForme<int8_t>(d, kFormeLiaisonDebutDy, 8);
  EcritForme<uint16_t>(d, kFormeLiaisonControleX, 500);
  EcritForme<int16_t>(d, kFormeLiaisonControleY, 1000);
  EcritForme<uint8_t>(d, kFormeLiaisonEpaisseur, 10);
  EcritForme<int8_t>(d, kFormeLiaisonFinDx, 0);
  EcritForme<int8_t>(d, kFormeLiaisonFinDy, 8);

  eDefaut.accrocheDefaut = DataAccroche{};
  eDefaut.accrocheDefaut.forme[0] = 50;
  eDefaut.accrocheDefaut.forme[1] = 1;
  eDefaut.accrocheDefaut.forme[2] = 1;
  // Beam sizes come from the staff's aspect when a staff is given; with a null staff (the Preserve
  // path) they are 12 and 6.
  eDefaut.accrocheDefaut.forme[3] = staff ? (*staff)->aspect.epaisseurBarre : 12;
  eDefaut.accrocheDefaut.forme[4] = staff ? (*staff)->aspect.ecartBarre : 6;
}

void OublieLiaisonCouleDefaut() {
  auto& eDefaut = etatQrvLiaisonDefaut();
  eDefaut.isLiaisonDefautInited = false;
  eDefaut.liaisonDefaut = DataLiaison{};
  eDefaut.accrocheDefaut = DataAccroche{};
}

void PreserveLiaisonCouleDefautNote(DataLiaison* buffer) {
  auto& eDefaut = etatQrvLiaisonDefaut();
  // Builds the defaults without a staff and leaves the made flag clear, so the document's first
  // real link still rebuilds them from its own staff.
  if (!eDefaut.isLiaisonDefautInited) ResetLiaisonCouleDefautNote(nullptr);
  if (buffer) *buffer = eDefaut.liaisonDefaut;
}

void RestaureLiaisonCouleDefautNote(const DataLiaison* buffer) {
  auto& eDefaut = etatQrvLiaisonDefaut();
  // A restore before the defaults are made is ignored, because the next SetLiaisonCouleDefautNote
  // would overwrite it anyway.
  if (eDefaut.isLiaisonDefautInited && buffer) eDefaut.liaisonDefaut = *buffer;
}

void SetLiaisonCouleDefautNote(Portee** staff, int32_t index, int16_t kind) {
  auto& eDefaut = etatQrvLiaisonDefaut();
  if (!eDefaut.isLiaisonDefautInited) {
    ResetLiaisonCouleDefautNote(staff);
    eDefaut.isLiaisonDefautInited = true;
  }
  ParamEffet* e = GetParamEffetIndexNote(staff, index);
  if (!e) {
    // With no effect record for the note, the error is reported and nothing is written.
    BigBadError("QrvLiaisonCoule", 260);
    return;
  }
  // Only the shape words are copied, so the link's ids and staff numbers stay as they are.
  if (kind == kLiaisonAccroche) {
    DataAccroche& a = e->accroche;
    std::memcpy(a.forme, eDefaut.accrocheDefaut.forme, sizeof a.forme);
    return;
  }
  DataLiaison& l = e->liaison;
  std::memcpy(l.forme, eDefaut.liaisonDefaut.forme, sizeof l.forme);
  int32_t n;
  const Signe* s = GetSignesPortee(staff, &n);
  // A stem-down source note puts the slur above. With no signs or an index out of range, it stays
  // below. For example, control height 1000 becomes -1000 above, or stays 1000 below.
  const bool dessus = s && index >= 0 && index < n && (s[index].flags & kSigneQueueEnBas);
  EcritForme(&l, kFormeLiaisonDebutDy, SelonCote(LitForme<int8_t>(&l, kFormeLiaisonDebutDy), dessus));
  EcritForme(&l, kFormeLiaisonControleY, SelonCote(LitForme<int16_t>(&l, kFormeLiaisonControleY), dessus));
  EcritForme(&l, kFormeLiaisonFinDy, SelonCote(LitForme<int8_t>(&l, kFormeLiaisonFinDy), dessus));
}
