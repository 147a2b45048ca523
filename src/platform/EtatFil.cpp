#include "platform/EtatFil.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Where a thread starts: every block missing. Never written.
EtatFil etatVide;

// Gives the thread's state back when the thread ends. The main thread's lives
// until the process ends: what exit still runs (static destructors, the
// host's handlers) may reach it.
struct FinDuFil {
  ~FinDuFil() {
    EtatFil* f = etatFilCourant;
    if (f == &etatVide || gettid() == getpid()) return;
    delete f;
    etatFilCourant = &etatVide;
  }
};

}  // namespace

thread_local EtatFil* etatFilCourant __attribute__((tls_model("initial-exec"))) = &etatVide;

EtatFil& EtatDuFil() {
  if (etatFilCourant == &etatVide) {
    thread_local FinDuFil fin;
    (void)fin;
    etatFilCourant = new EtatFil();
  }
  return *etatFilCourant;
}

namespace {

// The next place a block type is given; place 0 stays empty.
std::atomic<int> nbPlaces{1};

}  // namespace

void* CreeBloc(std::atomic<int>& place, void* (*cree)(), void (*rend)(void*)) {
  int id = place.load(std::memory_order_relaxed);
  if (id == 0) {
    // The first thread to reach this block type gives it its place; one that
    // loses the race takes the winner's.
    const int nouvelle = nbPlaces.fetch_add(1, std::memory_order_relaxed);
    if (nouvelle >= kNbBlocsMax) {
      std::fputs("tamrel: more block types than kNbBlocsMax\n", stderr);
      std::abort();
    }
    id = place.compare_exchange_strong(id, nouvelle, std::memory_order_relaxed) ? nouvelle : id;
  }
  EtatFil& fil = EtatDuFil();
  if (fil.blocs[id]) return fil.blocs[id];
  void* bloc = cree();
  fil.blocs[id] = bloc;
  fil.rendBloc[id] = rend;
  fil.ordre[fil.nbBlocs++] = int16_t(id);
  return bloc;
}

EtatFil::~EtatFil() {
  // The last made first; one made again while the others are given back
  // (a block's release may reach one already gone) goes back too.
  while (nbBlocs > 0) {
    const int id = ordre[--nbBlocs];
    void* b = blocs[id];
    blocs[id] = nullptr;
    rendBloc[id](b);
  }
}
