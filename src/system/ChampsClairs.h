#pragma once
// Fields of records that are made cleared (a zero-filled block of records):
// what such a field holds when its bytes are zero is what a fresh record
// needs, so a record's defaults leave these pages untouched. Both types are
// trivial: records holding them are still cleared, copied and moved as bytes.
#include <array>
#include <cstddef>
#include <cstdlib>

// A value whose cleared bytes read as kVide.
template <typename T, T kVide>
class ValeurClaire {
 public:
  ValeurClaire() = default;
  constexpr ValeurClaire(T v) : ecart_(T(v ^ kVide)) {}
  constexpr operator T() const { return T(ecart_ ^ kVide); }

 private:
  T ecart_;
};

// kNb arrays of kTaille values, all empty (value-initialised), kept out of
// the record until something is stored in them. A copied record shares the
// arrays: exactly one of the copies may keep them, and whoever frees the
// record frees the values in them, then the arrays (Libere).
template <typename T, std::size_t kTaille, std::size_t kNb>
class TableauxDifferes {
 public:
  using Tableau = std::array<T, kTaille>;

  TableauxDifferes() = default;

  // The arrays as they are read: empty ones before anything is stored.
  const Tableau& operator[](std::size_t t) const { return tableaux_ ? tableaux_[t] : kVides; }
  // Array t to store into, made (empty) on first use; null when memory is short.
  Tableau* Ecrit(std::size_t t) {
    if (!tableaux_) tableaux_ = static_cast<Tableau*>(std::calloc(kNb, sizeof(Tableau)));
    return tableaux_ ? &tableaux_[t] : nullptr;
  }
  // Array t when the arrays exist, else null.
  Tableau* Existant(std::size_t t) { return tableaux_ ? &tableaux_[t] : nullptr; }

  // The arrays that exist: none before the first store.
  Tableau* begin() { return tableaux_; }
  Tableau* end() { return tableaux_ ? tableaux_ + kNb : nullptr; }
  const Tableau* begin() const { return tableaux_; }
  const Tableau* end() const { return tableaux_ ? tableaux_ + kNb : nullptr; }

  // Frees the arrays themselves (not what their values point to).
  void Libere() {
    std::free(tableaux_);
    tableaux_ = nullptr;
  }

 private:
  static constexpr Tableau kVides{};
  Tableau* tableaux_;
};
