/*
 * Builds the soft and hard velocity copies of an instrument's converted sounds. Each copy runs the
 * samples through two biquad filters set from the instrument's filter settings, then rescales the
 * result to the source's peak-to-peak range. The filter histories and mix factors sit in
 * per-thread state, which InitFiltresVelocite must set before each FiltreVelocite run. Computed
 * copies are written to a cache file in the temporary folder, named from a per-thread seed and an
 * id, and read back at the next preparation when this process created that file. A failed read
 * frees every copy and computes them again.
 */
#include "sound/FiltresVelocite.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/EtatFil.h"
#include "platform/Memory.h"
#include "sound/SCvtdgit.h"
#include "system/Dossiers.h"
#include "system/Handles.h"
#include "system/TempFiles.h"

namespace {

// The four bytes every cache file starts with; a file without them is not reread.
constexpr char kMarqueCache[4] = {'0', '0', '1', 'C'};
namespace {

// What this unit keeps from one call to the next, on each thread.
struct EtatUnite {
  // Cache ids of this process; a name someone else holds is passed over.
  uint32_t gProchainIdCache = 1;
};

EtatUnite& etatUnite() { return BlocFil<EtatUnite>(); }

}  // namespace
// Names tried, each with a new id, before creating a cache file gives up.
constexpr int kEssaisNomCache = 1000;

// The mix is clamped to 0..100 per cent and becomes a 0..1 factor. A cutoff above half the rate is
// pulled down to it and the mix set to 0, so that filter leaves the signal as it is. A cutoff at
// or below zero becomes 50 Hz.
void PrepareFiltre(FiltreBiquad* f, double* mult, int16_t kind, int32_t resonance, int32_t mix, int32_t cutoff,
                   double scale, double rate) {
  *mult = std::min<int32_t>(std::max<int32_t>(mix, 0), 100) * 0.01;
  double coupure = cutoff * scale;
  if (coupure > rate / 2) {
    coupure = rate / 2;
    *mult = 0;
  } else if (coupure <= 0) {
    coupure = 50;
  }
  // Damping falls linearly with resonance: 0 gives 1.3, 50 gives 0.65, 100 gives 0.
  const double amortissement = 1.3 - resonance * 0.013;
  *f = FiltreBiquad{};
  CalculeParamsFiltre(kind, &f->a1, &f->a2, &f->b1, &f->b2, coupure, amortissement, rate);
}

// One biquad step; values too small to matter are flushed so that silence
// does not crawl through denormals.
double Pas(FiltreBiquad* f, double x) {
  // a1 weighs the current and the second-last input together and a2 the last one, matching
  // CalculeParamsFiltre's pairs: a2 is 2 a1 for the low-pass and -2 a1 for the high-pass.
  double y = f->a1 * (x + f->x2) + f->a2 * f->x1 - f->b1 * f->y1 - f->b2 * f->y2;
  if (std::fabs(y) < 1e-10) y = 0;
  f->x2 = f->x1;
  f->x1 = x;
  f->y2 = f->y1;
  f->y1 = y;
  return y;
}

// The seed is taken once, from the steady clock in sixtieths of a second (2500 ms gives 150). A
// result of 0 is raised to 1, so a set seed is never taken for an unset one.
uint32_t Semence() {
  auto& eFiltresVelocite = etatFiltresVelocite();
  if (eFiltresVelocite.semenceFichierModifieUser == 0) {
    const auto t = std::chrono::steady_clock::now().time_since_epoch();
    eFiltresVelocite.semenceFichierModifieUser =
        uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(t).count() * 60 / 1000);
    if (eFiltresVelocite.semenceFichierModifieUser == 0) eFiltresVelocite.semenceFichierModifieUser = 1;
  }
  return eFiltresVelocite.semenceFichierModifieUser;
}

// A temporary path already set is used as it is. Otherwise it is made between PushPath and
// PopPath, so the current path is left as it was.
bool DossierTemporaire() {
  if (etatDossiers().PathTmp.dir != 0 && etatTempFiles().NomPathTmp[0]) return true;
  PushPath();
  const int16_t ok = InitPathTmp();
  PopPath();
  return ok != 0;
}

// Samples of a converted (16-bit, host order) sound and their count.
const int16_t* Echantillons(Handle h, int32_t* n) {
  *n = 0;
  // A handle too small for a header gives null and 0. Otherwise the count is the header's, capped
  // by the bytes past the header and spare, at two bytes per sample.
  if (!h || GetHandleSize(h) < kSurplusDigit) return nullptr;
  const EnteteDigit e = GetEnteteDigit(h);
  *n = int32_t(std::min<int64_t>(e.count, (GetHandleSize(h) - kSurplusDigit) / 2));
  return reinterpret_cast<const int16_t*>(*h + kTailleEnteteDigit);
}

// A copy of a converted sound's header and spare sample around `bytes` of samples.
Handle CopieAvecEntete(Handle modele, int32_t bytes) {
  // The handle is zeroed, so the samples and spare start as silence; only the header is copied,
  // and modele must not be null.
  Handle h = NewHandleClear(Size(bytes) + kSurplusDigit);
  if (h) std::memcpy(*h, *modele, kTailleEnteteDigit);
  return h;
}

// Frees each handle in the soft and hard arrays that exist, leaving the arrays themselves in
// place.
void LibereCopies(Instrument* r) {
  for (int v : {kSonsVelociteDouce, kSonsVelociteForte})
    if (SonsInstrument::Tableau* a = r->sampleHandles.Existant(v))
      for (Handle& h : *a) LibereHandle(&h);
}

// The copies read back from the cache file; false when it is not whole.
bool RelitCache(Instrument* r, const char* chemin) {
  FILE* f = std::fopen(chemin, "rb");
  if (!f) return false;
  char marque[4];
  bool ok = std::fread(marque, 1, 4, f) == 4 && std::memcmp(marque, kMarqueCache, 4) == 0;
  // The file is the mark, then, for each converted sound in index order, its soft copy and then
  // its hard copy. Each copy is a host-order 32-bit byte count followed by the samples. A count
  // other than twice the source's sample count, a short read or a refused array stops the read,
  // and then all copies are freed, so none is left half made.
  for (int i = 0; ok && i < kNbSonsInstrument; i++) {
    Handle source = r->sampleHandles[kSonsConvertis][i];
    if (!source) continue;
    int32_t n = 0;
    Echantillons(source, &n);
    for (int v : {kSonsVelociteDouce, kSonsVelociteForte}) {
      uint32_t octets = 0;
      if (std::fread(&octets, sizeof octets, 1, f) != 1 || octets != uint32_t(n) * 2) {
        ok = false;
        break;
      }
      Handle h = CopieAvecEntete(source, int32_t(octets));
      if (!h || std::fread(*h + kTailleEnteteDigit, 1, octets, f) != octets) {
        LibereHandle(&h);
        ok = false;
        break;
      }
      SonsInstrument::Tableau* copies = r->sampleHandles.Ecrit(v);
      if (!copies) {
        LibereHandle(&h);
        ok = false;
        break;
      }
      LibereHandle(&(*copies)[i]);
      (*copies)[i] = h;
    }
  }
  std::fclose(f);
  if (!ok) LibereCopies(r);
  return ok;
}

// A new cache file of this process for the instrument; its stream, or null.
FILE* CreeFichierCache(Instrument* r, char* chemin, size_t taille) {
  // Each try takes the next per-thread id and opens with O_EXCL, so an existing file, another
  // process's included, is never reused or truncated. A name in use (EEXIST) moves on to the next
  // id; any other error gives up. fichierCacheCree is set only once a file has really been
  // created.
  for (int essai = 0; essai < kEssaisNomCache; essai++) {
    r->jeu.etat.idCacheVelocite = etatUnite().gProchainIdCache++;
    NomFichierCacheVelocite(r, chemin, taille);
    const int fd = open(chemin, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      FILE* f = fdopen(fd, "wb");
      // Without a stream, the descriptor is closed and the empty file removed.
      if (!f) {
        close(fd);
        std::remove(chemin);
        return nullptr;
      }
      r->jeu.etat.fichierCacheCree = 1;
      return f;
    }
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}

}  // namespace

void CalculeParamsFiltre(int16_t kind, double* a1, double* a2, double* b1, double* b2, double cutoff, double damping,
                         double rate) {
  // The high-pass (non-zero kind) uses K directly and the low-pass uses C = 1 / K, both normalised
  // by c. Example: K = 1 and damping 1.3 give c = 1 / 3.3, about 0.303, and b2 = c x 0.7, about
  // 0.212.
  const double K = std::tan(cutoff * 3.1416927 / rate);
  if (kind) {
    const double c = 1.0 / (damping * K + 1.0 + K * K);
    *a1 = c;
    *a2 = -2.0 * c;
    *b1 = 2.0 * *a1 * (K * K - 1.0);
    *b2 = *a1 * (1.0 - damping * K + K * K);
  } else {
    const double C = 1.0 / K;
    const double c = 1.0 / (damping * C + 1.0 + C * C);
    *a1 = c;
    *a2 = 2.0 * c;
    *b1 = 2.0 * *a1 * (1.0 - C * C);
    *b2 = *a1 * (1.0 - damping * C + C * C);
  }
}

// cutoff1 comes last in the arguments, after scale and rate.
void InitFiltresVelocite(int16_t kind1, int16_t kind2, int32_t resonance1, int32_t mix1, int32_t cutoff2,
                         int32_t resonance2, int32_t mix2, double scale, double rate, int32_t cutoff1) {
  auto& eFiltresVelocite = etatFiltresVelocite();
  PrepareFiltre(&eFiltresVelocite.filtre1, &eFiltresVelocite.multFiltre1, kind1, resonance1, mix1, cutoff1, scale,
                rate);
  PrepareFiltre(&eFiltresVelocite.filtre2, &eFiltresVelocite.multFiltre2, kind2, resonance2, mix2, cutoff2, scale,
                rate);
}

bool FiltreVelocite(const int16_t* samples, int32_t count, int16_t* destination) {
  auto& eFiltresVelocite = etatFiltresVelocite();
  // An empty run succeeds with nothing written; null buffers with samples to run fail.
  if (count <= 0) return true;
  if (!samples || !destination) return false;
  std::vector<double> r;
  // The work buffer holds the filtered values so that they can be scaled once the whole range is
  // known. A failed allocation gives false rather than an exception.
  try {
    r.resize(size_t(count));
  } catch (...) {
    return false;
  }
  // First pass: the source's peak-to-peak range.
  int32_t sMin = samples[0], sMax = samples[0];
  for (int32_t i = 1; i < count; i++) {
    sMin = std::min<int32_t>(sMin, samples[i]);
    sMax = std::max<int32_t>(sMax, samples[i]);
  }
  double rMin = 0, rMax = 0;
  // Second pass: each sample, scaled to -1..1, goes through filter 1 blended by its mix, then,
  // when filter 2 has a mix, through filter 2.
  for (int32_t i = 0; i < count; i++) {
    const double x = samples[i] / 32768.0;
    const double y1 = Pas(&eFiltresVelocite.filtre1, x);
    double v = x * (1.0 - eFiltresVelocite.multFiltre1) + eFiltresVelocite.multFiltre1 * y1;
    if (eFiltresVelocite.multFiltre2 != 0) {
      const double y2 = Pas(&eFiltresVelocite.filtre2, v);
      // The second filter's share is the square of its mix.
      v = v * (1.0 - eFiltresVelocite.multFiltre2) + eFiltresVelocite.multFiltre2 * eFiltresVelocite.multFiltre2 * y2;
    }
    r[size_t(i)] = v;
    rMin = i == 0 ? v : std::min(rMin, v);
    rMax = i == 0 ? v : std::max(rMax, v);
  }
  // The filtered range is stretched to the source's. A source from -16384 to 16384 (range 32768)
  // whose filtered values span -0.25..0.25 (range 0.5) gets the factor 65536, so 0.25 becomes
  // 16384. Only the range is kept, not the offset, and the results are clamped to 16 bits. A flat
  // result, even from a constant source, gives silence.
  const double etendue = rMax - rMin;
  if (etendue == 0) {
    std::memset(destination, 0, size_t(count) * sizeof *destination);
    return true;
  }
  const double facteur = double(sMax - sMin) / etendue;
  for (int32_t i = 0; i < count; i++)
    destination[i] = int16_t(std::clamp<double>(std::round(r[size_t(i)] * facteur), -32768.0, 32767.0));
  return true;
}

// A null or empty path buffer is left alone, and a null instrument names id 0. snprintf cuts a
// name longer than the buffer.
void NomFichierCacheVelocite(const Instrument* r, char* path, size_t size) {
  if (!path || size == 0) return;
  std::snprintf(path, size, "%s%s-%08lx-%08lx.tmp", etatTempFiles().NomPathTmp, "Play",
                static_cast<unsigned long>(Semence()), static_cast<unsigned long>(r ? r->jeu.etat.idCacheVelocite : 0));
}

bool CalculeVelociteSampleCacheInstrument(Instrument* r, int16_t) {
  if (!r || !DossierTemporaire()) return false;
  char chemin[kTailleNomFichier];
  EtatJeuInstrument& etat = r->jeu.etat;
  // Only a file this process created is reread.
  if (etat.fichierCacheCree) {
    NomFichierCacheVelocite(r, chemin, sizeof chemin);
    if (RelitCache(r, chemin)) {
      etat.cacheVelocite = 1;
      return true;
    }
    // Damaged or gone: it is made again under a new name.
    std::remove(chemin);
    etat.fichierCacheCree = 0;
  }
  etat.cacheVelocite = 0;
  LibereCopies(r);
  // For each converted sound, copy 0 is the soft one and copy 1 the hard one, each filtered with
  // its own pair of settings. A sound whose header gives no positive rate is filtered as 44100 Hz.
  // Any failure frees all the copies made so far.
  for (int i = 0; i < kNbSonsInstrument; i++) {
    Handle source = r->sampleHandles[kSonsConvertis][i];
    if (!source) continue;
    int32_t n = 0;
    Echantillons(source, &n);
    const double rate = SampleRateToFrequency(GetEnteteDigit(source).rate);
    for (int v = 0; v < 2; v++) {
      const FiltreVelociteInstrument* f = r->jeu.filtres[v];
      Handle h = CopieAvecEntete(source, n * 2);
      if (!h) {
        LibereCopies(r);
        return false;
      }
      InitFiltresVelocite(f[0].passeHaut, f[1].passeHaut, f[0].resonance, f[0].mix, f[1].coupure, f[1].resonance,
                          f[1].mix, 1.0, rate > 0 ? rate : 44100.0, f[0].coupure);
      int32_t m = 0;
      const int16_t* s = Echantillons(source, &m);
      if (!FiltreVelocite(s, m, reinterpret_cast<int16_t*>(*h + kTailleEnteteDigit))) {
        DisposeHandle(h);
        LibereCopies(r);
        return false;
      }
      SonsInstrument::Tableau* copies = r->sampleHandles.Ecrit(v == 0 ? kSonsVelociteDouce : kSonsVelociteForte);
      if (!copies) {
        DisposeHandle(h);
        LibereCopies(r);
        return false;
      }
      (*copies)[i] = h;
    }
  }
  // The copies are usable from here. The file is then written in the order RelitCache reads it.
  etat.cacheVelocite = 1;
  // The file only saves work next time: a failure to write it is no failure.
  if (FILE* f = CreeFichierCache(r, chemin, sizeof chemin)) {
    bool ok = std::fwrite(kMarqueCache, 1, 4, f) == 4;
    for (int i = 0; ok && i < kNbSonsInstrument; i++) {
      if (!r->sampleHandles[kSonsConvertis][i]) continue;
      for (int v : {kSonsVelociteDouce, kSonsVelociteForte}) {
        int32_t n = 0;
        const int16_t* s = Echantillons(r->sampleHandles[v][i], &n);
        const uint32_t octets = uint32_t(n) * 2;
        ok = ok && std::fwrite(&octets, sizeof octets, 1, f) == 1 && std::fwrite(s, 1, octets, f) == octets;
      }
    }
    // A failed close also counts, since buffered data may not have reached the file. Any failure
    // removes the file, so a partial one is never reread.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
      std::remove(chemin);
      etat.fichierCacheCree = 0;
    }
  }
  return true;
}

// The id goes back to 0; CreeFichierCache takes a fresh one the next time.
void EffaceFichierCacheVelocite(Instrument* r) {
  if (!r) return;
  EtatJeuInstrument& etat = r->jeu.etat;
  if (etat.fichierCacheCree) {
    char chemin[kTailleNomFichier];
    NomFichierCacheVelocite(r, chemin, sizeof chemin);
    std::remove(chemin);
  }
  etat.fichierCacheCree = 0;
  etat.cacheVelocite = 0;
  etat.idCacheVelocite = 0;
}
