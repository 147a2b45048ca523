#include "system/BudgetRequete.h"

#include <atomic>
#include <chrono>
#include <cstdlib>

#include "system/ContexteRequete.h"

namespace {

using Horloge = std::chrono::steady_clock;

// The host hands its bound to the plug-in through the environment, set
// before the library is loaded (the plug-in exports only its factory).
double DelaiInitial() {
  const char* texte = std::getenv("TAMREL_TIME_LIMIT");
  if (!texte || !*texte) return kDelaiRequeteDefaut;
  char* fin = nullptr;
  const double secondes = std::strtod(texte, &fin);
  return fin && *fin == 0 && secondes >= 0 && secondes <= 86400 ? secondes : kDelaiRequeteDefaut;
}

// The host's bound on every request, whichever thread runs it.
std::atomic<double> gDelai{DelaiInitial()};

}  // namespace

void FixeDelaiRequete(double secondes) { gDelai = secondes; }
double DelaiRequete() { return gDelai.load(); }

void DebutBudgetRequete() {
  Requete().budgetBorne = gDelai.load() > 0;
  if (Requete().budgetBorne)
    Requete().budgetEcheance =
        Horloge::now() + std::chrono::duration_cast<Horloge::duration>(std::chrono::duration<double>(gDelai.load()));
}

void FinBudgetRequete() { Requete().budgetBorne = false; }

bool DelaiRequeteDepasse() { return Requete().budgetBorne && Horloge::now() >= Requete().budgetEcheance; }
