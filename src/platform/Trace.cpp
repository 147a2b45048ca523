/*
 * Reads three on-off switches from the environment lazily, once per thread; any value other than
 * empty or "0" turns a switch on. Two setters override the variables. The timing pair measures
 * elapsed milliseconds on the monotonic clock and prints them to stderr.
 */
#include "platform/Trace.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "platform/EtatFil.h"

namespace {
namespace {

// What this unit keeps from one call to the next, on each thread.
struct EtatUnite {
  int gTrace = -1;  // -1: not yet read from the environment
  int gTiming = -1;
  int gCadres = -1;
};

EtatUnite& etatUnite() { return BlocFil<EtatUnite>(); }

}  // namespace

// Monotonic time in milliseconds, unaffected by wall-clock changes.
double MaintenantMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}
}  // namespace

bool TraceEnabled() {
  auto& etatU = etatUnite();
  if (etatU.gTrace < 0) {
    const char* v = std::getenv("TAMREL_TRACE");
    etatU.gTrace = (v && *v && std::strcmp(v, "0") != 0) ? 1 : 0;
  }
  return etatU.gTrace == 1;
}

// Also stops the environment from being read later on this thread.
void SetTraceEnabled(bool on) { etatUnite().gTrace = on ? 1 : 0; }

bool TimingEnabled() {
  auto& etatU = etatUnite();
  if (etatU.gTiming < 0) {
    const char* v = std::getenv("TAMREL_TIMING");
    etatU.gTiming = (v && *v && std::strcmp(v, "0") != 0) ? 1 : 0;
  }
  return etatU.gTiming == 1;
}

bool CadresPageEnabled() {
  auto& etatU = etatUnite();
  if (etatU.gCadres < 0) {
    const char* v = std::getenv("TAMREL_FRAMES");
    etatU.gCadres = (v && *v && std::strcmp(v, "0") != 0) ? 1 : 0;
  }
  return etatU.gCadres == 1;
}

void SetCadresPageEnabled(bool on) { etatUnite().gCadres = on ? 1 : 0; }

// Returns 0 when timing is off; TimingReport then prints nothing, so that value is never used.
double TimingStart() { return TimingEnabled() ? MaintenantMs() : 0; }

void TimingReport(const char* phase, double start) {
  if (TimingEnabled()) std::fprintf(stderr, "timing:   engine %-15s %8.3f ms\n", phase, MaintenantMs() - start);
}
