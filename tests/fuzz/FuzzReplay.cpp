// The main of a fuzz target outside libFuzzer: every file named, and every
// file of every folder named (in name order, sub-folders included), goes once
// through the target. The ordinary test builds replay the seeds and past
// findings this way, under their own sanitizers; a finding fails the test as
// it fails the fuzzer. Exit 0, or 2 when an argument cannot be read.
//
// `--mutate N` first: a short campaign where libFuzzer is not at hand. Each
// input also goes through N damaged copies of itself, made by a fixed-seed
// generator (bits flipped, bytes set to edge values, runs cut, doubled or
// swapped, large numbers written in, the end cut off), so that every run
// tries the same copies. Before each copy runs it is written to
// `mutant-<target>` in the working folder: a crash leaves the input to keep
// as a regression.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fs = std::filesystem;

namespace {

struct Hasard {
  uint64_t etat;
  uint64_t Suivant() {
    etat ^= etat << 13;
    etat ^= etat >> 7;
    etat ^= etat << 17;
    return etat;
  }
  size_t Sous(size_t n) { return n ? size_t(Suivant() % n) : 0; }
};

// One damaged copy: one to four edits of the kinds a damaged or hostile file
// shows.
std::vector<uint8_t> Mute(const std::vector<uint8_t>& source, Hasard& h) {
  static const uint8_t kBords[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, '0', '9', '-', '<', '>', '|', '[', ']', '\n'};
  static const char* const kNombres[] = {"99999999999", "-2147483648", "2147483647", "65535", "-1", "1e308", "nan"};
  std::vector<uint8_t> d = source;
  const size_t edits = 1 + h.Sous(4);
  for (size_t e = 0; e < edits; e++) {
    const size_t n = d.size();
    switch (h.Sous(n ? 8 : 1)) {
      case 0: {  // a number written in
        const char* t = kNombres[h.Sous(std::size(kNombres))];
        d.insert(d.begin() + std::ptrdiff_t(h.Sous(n + 1)), t, t + std::char_traits<char>::length(t));
        break;
      }
      case 1: d[h.Sous(n)] ^= uint8_t(1u << h.Sous(8)); break;
      case 2: d[h.Sous(n)] = kBords[h.Sous(std::size(kBords))]; break;
      case 3: {  // a run cut out
        const size_t a = h.Sous(n), l = 1 + h.Sous(std::min<size_t>(n - a, 64));
        d.erase(d.begin() + std::ptrdiff_t(a), d.begin() + std::ptrdiff_t(a + l));
        break;
      }
      case 4: {  // a run doubled
        const size_t a = h.Sous(n), l = 1 + h.Sous(std::min<size_t>(n - a, 256));
        const std::vector<uint8_t> run(d.begin() + std::ptrdiff_t(a), d.begin() + std::ptrdiff_t(a + l));
        d.insert(d.begin() + std::ptrdiff_t(a), run.begin(), run.end());
        break;
      }
      case 5: {  // two runs swapped
        const size_t a = h.Sous(n), b = h.Sous(n);
        const size_t l = 1 + h.Sous(std::min<size_t>(n - std::max(a, b), 32));
        for (size_t k = 0; k < l; k++) std::swap(d[a + k], d[b + k]);
        break;
      }
      case 6: d.resize(h.Sous(n)); break;  // the end cut off
      default: d.insert(d.begin() + std::ptrdiff_t(h.Sous(n + 1)), uint8_t(h.Suivant())); break;
    }
  }
  return d;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<fs::path> entrees;
  long mutants = 0;
  int premier = 1;
  if (argc > 2 && std::string(argv[1]) == "--mutate") {
    mutants = std::strtol(argv[2], nullptr, 10);
    premier = 3;
  }
  for (int i = premier; i < argc; i++) {
    std::error_code ec;
    const fs::path p(argv[i]);
    if (fs::is_directory(p, ec)) {
      for (const auto& e : fs::recursive_directory_iterator(p, ec))
        if (e.is_regular_file() && e.path().filename().string()[0] != '.') entrees.push_back(e.path());
      if (ec) {
        std::fprintf(stderr, "cannot read %s\n", argv[i]);
        return 2;
      }
    } else if (fs::is_regular_file(p, ec)) {
      entrees.push_back(p);
    } else {
      std::fprintf(stderr, "no such file or folder: %s\n", argv[i]);
      return 2;
    }
  }
  std::sort(entrees.begin(), entrees.end());
  const std::string cible = "mutant-" + fs::path(argv[0]).filename().string();
  for (const fs::path& p : entrees) {
    std::ifstream in(p, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", p.c_str());
      return 2;
    }
    const std::vector<uint8_t> octets((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::fprintf(stderr, "%s\n", p.c_str());
    LLVMFuzzerTestOneInput(octets.data(), octets.size());
    // The same copies on every run: the generator starts from the input's name.
    Hasard h{0x9E3779B97F4A7C15ull ^ std::hash<std::string>{}(p.filename().string())};
    if (!h.etat) h.etat = 1;
    for (long m = 0; m < mutants; m++) {
      const std::vector<uint8_t> copie = Mute(octets, h);
      std::ofstream(cible, std::ios::binary | std::ios::trunc)
          .write(reinterpret_cast<const char*>(copie.data()), std::streamsize(copie.size()));
      LLVMFuzzerTestOneInput(copie.data(), copie.size());
    }
  }
  if (mutants > 0) fs::remove(cible);
  std::printf("%zu inputs replayed, %ld damaged copies of each\n", entrees.size(), mutants);
  return 0;
}
