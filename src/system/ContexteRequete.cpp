#include "system/ContexteRequete.h"

#include "platform/Memory.h"

constinit ContexteRequete contexteRequete;

namespace {

constexpr int kMaxFins = 8;
void (*fins[kMaxFins])() = {};
int nbFins = 0;

}  // namespace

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
  if (contexteRequete.GlobalTabNeck) DisposeHandle(contexteRequete.GlobalTabNeck);
  for (int i = 0; i < nbFins; i++) fins[i]();
  contexteRequete = ContexteRequete{};
}
