#include "platform/SpecialFolders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include "platform/EtatFil.h"

namespace {

struct Folder {
  bool known = false;
  std::string path;
};

std::string Trimmed(const char* path) {
  std::string p = path ? path : "";
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

std::string CurrentFolder() {
  char buf[PATH_MAX];
  return getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

// Computed by a static initialiser, then only read.
const std::string gStartFolder = CurrentFolder();

namespace {

// What this unit keeps from one call to the next, on each thread.
struct EtatUnite {
  Folder gApplication;
  Folder gPreferences;
  Folder gTemporary;
  std::string gTemporaryMade;  // the folder we created, removed when the thread ends

  ~EtatUnite() {
    if (!gTemporaryMade.empty()) rmdir(gTemporaryMade.c_str());  // only when empty
  }
  // The starting folder is taken before main, before anything can make a
  // document's folder current.
};

EtatUnite& etatUnite() { return BlocFil<EtatUnite>(); }

}  // namespace

void Set(Folder& f, const char* path) {
  f.path = Trimmed(path);
  f.known = true;
}

}  // namespace

const char* GetApplicationFolderPath() {
  auto& etatU = etatUnite();
  if (!etatU.gApplication.known) Set(etatU.gApplication, gStartFolder.c_str());
  return etatU.gApplication.path.c_str();
}

void SetApplicationFolderPath(const char* path) {
  auto& etatU = etatUnite();
  if (path) Set(etatU.gApplication, path);
  else etatU.gApplication.known = false;
}

const char* GetPreferencesFolderPath() {
  auto& etatU = etatUnite();
  if (!etatU.gPreferences.known) {
    std::string base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg == '/') {
      base = xdg;
    } else {
      const char* home = std::getenv("HOME");
      if (!home || !*home) {
        const passwd* pw = getpwuid(getuid());
        home = pw ? pw->pw_dir : nullptr;
      }
      if (home && *home) base = std::string(home) + "/.config";
    }
    Set(etatU.gPreferences, base.empty() ? "" : (Trimmed(base.c_str()) + "/tamrel").c_str());
  }
  return etatU.gPreferences.path.c_str();
}

void SetPreferencesFolderPath(const char* path) {
  auto& etatU = etatUnite();
  if (path) Set(etatU.gPreferences, path);
  else etatU.gPreferences.known = false;
}

const char* GetTemporaryFolderPath() {
  auto& etatU = etatUnite();
  if (!etatU.gTemporary.known) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = Trimmed(tmp && *tmp == '/' ? tmp : "/tmp") + "/tamrel-XXXXXX";
    // mkdtemp makes the folder with mode 0700 under a name nobody else holds.
    if (mkdtemp(pattern.data())) {
      etatU.gTemporaryMade = pattern;
      Set(etatU.gTemporary, pattern.c_str());
    } else {
      Set(etatU.gTemporary, "");
    }
  }
  return etatU.gTemporary.path.c_str();
}

void SetTemporaryFolderPath(const char* path) {
  auto& etatU = etatUnite();
  if (path) Set(etatU.gTemporary, path);
  else if (!etatU.gTemporaryMade.empty()) Set(etatU.gTemporary, etatU.gTemporaryMade.c_str());
  else etatU.gTemporary.known = false;
}
