#include "system/ContexteRequete.h"

#include "platform/Memory.h"
#include "platform/QuickDraw.h"

namespace {

// Installed by static initialisers, before any request, and only read after.
constexpr int kMaxFins = 8;
void (*fins[kMaxFins])() = {};
int nbFins = 0;

}  // namespace

ContexteRequete::~ContexteRequete() {
  if (GlobalTabNeck) DisposeHandle(GlobalTabNeck);
}

void OublieRepriseTrace(const void* portee) {
  for (RepriseTrace& r : Requete().reprisesTrace.parPortee)
    if (r.portee == portee) r = RepriseTrace{};
}

bool InstalleFinRequete(void (*fin)()) {
  if (!fin) return false;
  for (int i = 0; i < nbFins; i++)
    if (fins[i] == fin) return true;
  if (nbFins == kMaxFins) return false;
  fins[nbFins++] = fin;
  return true;
}

void NouveauContexteRequete() {
  // What the record owns goes back before the record is replaced.
  CloseFile();
  QDResetDefaultPort();
  ContexteRequete& requete = Requete();
  if (requete.GlobalTabNeck) DisposeHandle(requete.GlobalTabNeck);
  requete.GlobalTabNeck = nullptr;
  for (int i = 0; i < nbFins; i++) fins[i]();
  requete = ContexteRequete{};
}
