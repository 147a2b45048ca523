#pragma once
// The engine's state on one thread. Every unit keeps what it carries from one
// call to the next in a block of its own (its record lives with it, in its
// layer); the thread's state holds one block per unit, made on its first use
// and given back when the thread ends. Each thread that runs requests has its
// own, so requests on two threads share only the process-wide caches.
#include <atomic>
#include <cstdint>

// The most blocks a thread may hold: every unit that keeps state has one.
constexpr int kNbBlocsMax = 192;

struct EtatFil {
  void* blocs[kNbBlocsMax] = {};
  void (*rendBloc[kNbBlocsMax])(void*) = {};
  // The order the blocks were made in, to give them back in reverse: a block
  // given back may still reach one made before it.
  int16_t ordre[kNbBlocsMax] = {};
  int nbBlocs = 0;

  EtatFil() = default;
  EtatFil(const EtatFil&) = delete;
  EtatFil& operator=(const EtatFil&) = delete;
  ~EtatFil();
};

// The calling thread's state: one pointer in the static TLS block (the
// plug-in is loaded late, where only a few bytes of it are left), so that a
// block is four loads away. A thread starts on an empty state that is never
// written (every block missing): its first block makes its own.
extern thread_local EtatFil* etatFilCourant __attribute__((tls_model("initial-exec")));

// The calling thread's own state, made on its first use.
EtatFil& EtatDuFil();

// A block type's place in every thread's table: 0 until a thread first
// reaches the block, then the place it was given, the same on every thread.
// Each unit names its own block type; nothing here lists them. Place 0 is
// never a block's, so a block not placed yet takes the slow path below.
template <class T>
inline std::atomic<int> placeBloc __attribute__((visibility("hidden"))){0};

// Makes a missing block of the calling thread (and gives the block type its
// place on first use): `cree` makes it, `rend` gives it back.
void* CreeBloc(std::atomic<int>& place, void* (*cree)(), void (*rend)(void*));

// A unit's block on this thread, made on its first use.
template <class T>
inline T& BlocFil() {
  void* b = etatFilCourant->blocs[placeBloc<T>.load(std::memory_order_relaxed)];
  if (__builtin_expect(b == nullptr, 0))
    b = CreeBloc(
        placeBloc<T>, [] { return static_cast<void*>(new T()); }, [](void* p) { delete static_cast<T*>(p); });
  return *static_cast<T*>(b);
}
