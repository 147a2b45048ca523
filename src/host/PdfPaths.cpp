// The PDF writer (a system library, linked from its archive) writes the path
// of every fill and stroke through a line-wrapping stream of its own: each
// word and each space is a separate write to the page's stream, about 140
// instructions apiece, and a long score's slurs, ties and staff lines hold
// hundreds of thousands of them. The link sends the writer's fill and stroke
// operators here (--wrap): the path's text is made in a buffer of ours, with
// the wrapping stream's line breaks (a space or a word that reaches the 72nd
// column starts a new line, the text's own line ends start one too), and
// reaches the page's stream in one write, then its operator. The bytes are
// those the library writes. The operators record and the stroke style are
// read at the places the 1.16 series puts them (CMake links this file only
// with that series).
#include <cairo.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/DecimalText.h"

extern "C" {

struct _cairo_output_stream;
struct _cairo_path_fixed;
struct _cairo_stroke_style;

// A point of a path: 24.8 fixed-point device units.
struct PointFixe {
  int32_t x, y;
};
struct BoiteFixe {
  PointFixe p1, p2;
};

typedef int (*DeplaceVers)(void* closure, const PointFixe* point);
typedef int (*LigneVers)(void* closure, const PointFixe* point);
typedef int (*CourbeVers)(void* closure, const PointFixe* b, const PointFixe* c, const PointFixe* d);
typedef int (*FermeChemin)(void* closure);

int _cairo_path_fixed_interpret(const _cairo_path_fixed* path, DeplaceVers moveTo, LigneVers lineTo, CourbeVers curveTo,
                                FermeChemin closePath, void* closure);
int _cairo_path_fixed_is_rectangle(const _cairo_path_fixed* path, BoiteFixe* box);
void _cairo_output_stream_write(_cairo_output_stream* stream, const void* data, size_t length);
void _cairo_output_stream_printf(_cairo_output_stream* stream, const char* format, ...);
void _cairo_output_stream_print_matrix(_cairo_output_stream* stream, const cairo_matrix_t* matrix);
int _cairo_output_stream_get_status(_cairo_output_stream* stream);
int _cairo_pdf_operators_flush(void* operators);
int _cairo_pdf_operators_emit_stroke_style(void* operators, const _cairo_stroke_style* style, double scale);

int __real__cairo_path_fixed_stroke_extents(const _cairo_path_fixed* path, const _cairo_stroke_style* style,
                                            const cairo_matrix_t* ctm, const cairo_matrix_t* ctmInverse,
                                            double tolerance, cairo_rectangle_int_t* extents);
int __wrap__cairo_path_fixed_stroke_extents(const _cairo_path_fixed* path, const _cairo_stroke_style* style,
                                            const cairo_matrix_t* ctm, const cairo_matrix_t* ctmInverse,
                                            double tolerance, cairo_rectangle_int_t* extents);
int __wrap__cairo_pdf_operators_fill(void* operators, const _cairo_path_fixed* path, int fillRule);
int __wrap__cairo_pdf_operators_stroke(void* operators, const _cairo_path_fixed* path, const _cairo_stroke_style* style,
                                       const cairo_matrix_t* ctm, const cairo_matrix_t* ctmInverse);

}  // extern "C"

namespace {

// The start of the library's operators record.
struct Operateurs {
  _cairo_output_stream* flux;
  cairo_matrix_t versPdf;  // device space to PDF space
  void* sousEnsembles;
  void* utiliseSousEnsemble;
  void* donneeSousEnsemble;
  int sortiePostScript;
  int texteReel;
  int dansTexte;  // between BT and ET
};
static_assert(offsetof(Operateurs, sortiePostScript) == 0x50 && offsetof(Operateurs, dansTexte) == 0x58,
              "the operators record of the 1.16 series");

// The library's stroke style.
struct StyleTrait {
  double epaisseur;
  int bout;  // cairo_line_cap_t
  int jointure;
  double limiteOnglet;
  const double* tirets;
  unsigned nbTirets;
  double decalageTirets;
};
static_assert(sizeof(StyleTrait) == 0x30, "the stroke style of the 1.16 series");

constexpr int kColonnes = 72;             // the wrapping stream's line width
constexpr int kStatutRienAFaire = 102;    // the library's "nothing to do"
constexpr double kUniteFixe = 1.0 / 256;  // one 24.8 fixed-point unit

// One path's text, wrapped as the library's stream wraps it, in a buffer
// that goes to the page's stream whenever it fills and at the end.
class Chemin {
 public:
  Chemin(_cairo_output_stream* flux, const cairo_matrix_t* transformation, int bout)
      : flux_(flux), transformation_(transformation), bout_(bout) {}

  // Every word of a path is followed by a space or the end of a line, so the
  // wrapping stream meets a word's first character as a delimiter: that
  // character is counted before it is written, and a new line put before it
  // when the count reaches the width (the character itself is then not
  // counted).
  void Nombre(double v) {
    Reserve(kTaillePdfNumber + 2);
    const int colonne = colonne_;
    char* debut = p_;
    if (++colonne_ >= kColonnes) {
      *p_++ = '\n';
      colonne_ = 0;
    }
    const int n = FormatPdfNumber(p_, v, true);
    if (n <= 0) {  // nothing written: the spaces around meet
      colonne_ = colonne;
      p_ = debut;
      return;
    }
    p_ += n;
    colonne_ += n - 1;
  }
  void Operateur(const char* mot, int n) {
    Reserve(n + 2);
    if (++colonne_ >= kColonnes) {
      *p_++ = '\n';
      colonne_ = 0;
    }
    std::memcpy(p_, mot, size_t(n));
    p_ += n;
    colonne_ += n - 1;
  }
  // A space is counted, and made a line end where the count reaches the
  // width (written after that line end).
  void Espace() {
    Reserve(2);
    if (++colonne_ >= kColonnes) {
      *p_++ = '\n';
      colonne_ = 0;
    }
    *p_++ = ' ';
  }
  void FinLigne() {
    Reserve(1);
    *p_++ = '\n';
    colonne_ = 0;
  }
  // Text the library writes past the wrapping stream (the operator).
  void Brut(const char* texte) {
    const size_t n = std::strlen(texte);
    Reserve(n);
    std::memcpy(p_, texte, n);
    p_ += n;
  }
  void Point(const PointFixe& point) {
    double x = point.x * kUniteFixe, y = point.y * kUniteFixe;
    cairo_matrix_transform_point(transformation_, &x, &y);
    Nombre(x);
    Espace();
    Nombre(y);
    Espace();
  }

  // The path, as the library's fill and stroke operators write it.
  int Ecrit(const _cairo_path_fixed* path) {
    BoiteFixe boite;
    const cairo_matrix_t& t = *transformation_;
    if (_cairo_path_fixed_is_rectangle(path, &boite) && ((t.xy == 0 && t.yx == 0) || (t.xx == 0 && t.yy == 0))) {
      double x1 = boite.p1.x * kUniteFixe, y1 = boite.p1.y * kUniteFixe;
      double x2 = boite.p2.x * kUniteFixe, y2 = boite.p2.y * kUniteFixe;
      cairo_matrix_transform_point(transformation_, &x1, &y1);
      cairo_matrix_transform_point(transformation_, &x2, &y2);
      for (double v : {x1, y1, x2 - x1, y2 - y1}) {
        Nombre(v);
        Espace();
      }
      Operateur("re", 2);
      Espace();
      return 0;
    }
    return _cairo_path_fixed_interpret(path, DeplaceVers_, LigneVers_, CourbeVers_, Ferme_, this);
  }

  void Vide() {
    if (p_ != tampon_) _cairo_output_stream_write(flux_, tampon_, size_t(p_ - tampon_));
    p_ = tampon_;
  }

 private:
  void Reserve(size_t n) {
    if (size_t(tampon_ + sizeof tampon_ - p_) < n) Vide();
  }

  static int DeplaceVers_(void* closure, const PointFixe* point) {
    auto* c = static_cast<Chemin*>(closure);
    c->dernierDepart_ = *point;
    c->sousChemin_ = false;
    c->Point(*point);
    c->Operateur("m", 1);
    c->Espace();
    return 0;
  }
  // A line back to the start of its subpath, first of it, draws nothing
  // where the caps are not round: the library leaves it out.
  static int LigneVers_(void* closure, const PointFixe* point) {
    auto* c = static_cast<Chemin*>(closure);
    if (c->bout_ != CAIRO_LINE_CAP_ROUND && !c->sousChemin_ && point->x == c->dernierDepart_.x &&
        point->y == c->dernierDepart_.y)
      return 0;
    c->sousChemin_ = true;
    c->Point(*point);
    c->Operateur("l", 1);
    c->Espace();
    return 0;
  }
  static int CourbeVers_(void* closure, const PointFixe* b, const PointFixe* cc, const PointFixe* d) {
    auto* c = static_cast<Chemin*>(closure);
    c->sousChemin_ = true;
    c->Point(*b);
    c->Point(*cc);
    c->Point(*d);
    c->Operateur("c", 1);
    c->Espace();
    return 0;
  }
  static int Ferme_(void* closure) {
    auto* c = static_cast<Chemin*>(closure);
    if (c->bout_ != CAIRO_LINE_CAP_ROUND && !c->sousChemin_) return 0;
    c->Operateur("h", 1);
    c->FinLigne();
    return 0;
  }

  _cairo_output_stream* flux_;
  const cairo_matrix_t* transformation_;
  int bout_;
  int colonne_ = 0;
  PointFixe dernierDepart_{0, 0};
  bool sousChemin_ = false;
  char* p_ = tampon_;
  char tampon_[8192];
};

// Ends a text object the operators left open, as the library does before a path.
int FinTexte(Operateurs* ops) { return ops->dansTexte ? _cairo_pdf_operators_flush(ops) : 0; }

}  // namespace

extern "C" int __real__cairo_path_fixed_stroke_extents(const _cairo_path_fixed* path, const _cairo_stroke_style* style,
                                                       const cairo_matrix_t* ctm, const cairo_matrix_t* ctmInverse,
                                                       double tolerance, cairo_rectangle_int_t* extents);
int __wrap__cairo_path_fixed_stroke_extents(const _cairo_path_fixed* path, const _cairo_stroke_style* style,
                                            const cairo_matrix_t* ctm, const cairo_matrix_t* ctmInverse,
                                            double tolerance, cairo_rectangle_int_t* extents);
int __wrap__cairo_pdf_operators_fill(void* operators, const _cairo_path_fixed* path, int fillRule) {
  auto* ops = static_cast<Operateurs*>(operators);
  int status = FinTexte(ops);
  if (status) return status;
  status = _cairo_output_stream_get_status(ops->flux);
  if (status) return status;
  Chemin chemin(ops->flux, &ops->versPdf, CAIRO_LINE_CAP_ROUND);
  status = chemin.Ecrit(path);
  if (!status) chemin.Brut(fillRule == CAIRO_FILL_RULE_EVEN_ODD ? "f*\n" : "f\n");
  chemin.Vide();
  return status ? status : _cairo_output_stream_get_status(ops->flux);
}

extern "C" int __wrap__cairo_pdf_operators_stroke(void* operators, const _cairo_path_fixed* path,
                                                  const _cairo_stroke_style* style, const cairo_matrix_t* ctm,
                                                  const cairo_matrix_t* ctmInverse) {
  (void)ctmInverse;
  auto* ops = static_cast<Operateurs*>(operators);
  int status = FinTexte(ops);
  if (status) return status;
  // The pen's shape is that of the user space: a stroke whose matrix is more
  // than a unit scale is drawn under it (its translation left out), with the
  // matrix's largest factor taken out of it so that the path's numbers keep
  // their digits; the line width and dashes are divided by that factor.
  const bool avecMatrice =
      !(std::fabs(ctm->xx) == 1.0 && std::fabs(ctm->yy) == 1.0 && ctm->xy == 0.0 && ctm->yx == 0.0);
  cairo_matrix_t m = *ctm, transformation = ops->versPdf;
  double echelle = 1.0;
  if (avecMatrice) {
    m.x0 = m.y0 = 0.0;
    echelle = std::fabs(m.xx);
    if (std::fabs(m.xy) > echelle) echelle = std::fabs(m.xy);
    if (std::fabs(m.yx) > echelle) echelle = std::fabs(m.yx);
    if (std::fabs(m.yy) > echelle) echelle = std::fabs(m.yy);
    cairo_matrix_scale(&m, 1.0 / echelle, 1.0 / echelle);
    transformation = m;
    status = cairo_matrix_invert(&transformation);
    if (status) return status;
    cairo_matrix_multiply(&m, &m, &ops->versPdf);
  }
  status = _cairo_pdf_operators_emit_stroke_style(ops, style, echelle);
  if (status == kStatutRienAFaire) return 0;
  if (status) return status;
  if (avecMatrice) {
    _cairo_output_stream_printf(ops->flux, "q ");
    _cairo_output_stream_print_matrix(ops->flux, &m);
    _cairo_output_stream_printf(ops->flux, " cm\n");
  }
  status = _cairo_output_stream_get_status(ops->flux);
  if (status) return status;
  Chemin chemin(ops->flux, &transformation, reinterpret_cast<const StyleTrait*>(style)->bout);
  status = chemin.Ecrit(path);
  if (!status) chemin.Brut(avecMatrice ? "S Q\n" : "S\n");
  chemin.Vide();
  return status ? status : _cairo_output_stream_get_status(ops->flux);
}

// The extents of a stroke are asked three times for each stroke of a page:
// by the surface that sorts the page's operations, by the PDF surface as it
// is sorted, and by the PDF surface as it writes. Each time the library
// strokes the whole path into a polygon only to take its bounds. Those
// bounds depend on nothing but the path, the style, the two matrices and the
// tolerance: the thread keeps its answers under all of them (a bounded
// number), and a question asked again gets the same answer without the
// stroke.
namespace {

// Everything the answer depends on, as 64-bit words.
class CleTrait {
 public:
  CleTrait() { mots_.reserve(256); }
  void Ajoute(uint64_t mot) { mots_.push_back(mot); }
  void AjouteDouble(double v) {
    uint64_t m;
    std::memcpy(&m, &v, sizeof m);
    mots_.push_back(m);
  }
  void AjouteMatrice(const cairo_matrix_t& m) {
    for (double v : {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0}) AjouteDouble(v);
  }
  static uint64_t Paire(const PointFixe& p) { return uint64_t(uint32_t(p.x)) << 32 | uint32_t(p.y); }
  static int Depart(void* c, const PointFixe* p) {
    static_cast<CleTrait*>(c)->Ajoute(1);
    static_cast<CleTrait*>(c)->Ajoute(Paire(*p));
    return 0;
  }
  static int Ligne(void* c, const PointFixe* p) {
    static_cast<CleTrait*>(c)->Ajoute(2);
    static_cast<CleTrait*>(c)->Ajoute(Paire(*p));
    return 0;
  }
  static int Courbe(void* c, const PointFixe* b, const PointFixe* cc, const PointFixe* d) {
    auto* cle = static_cast<CleTrait*>(c);
    cle->Ajoute(3);
    cle->Ajoute(Paire(*b));
    cle->Ajoute(Paire(*cc));
    cle->Ajoute(Paire(*d));
    return 0;
  }
  static int Ferme(void* c) {
    static_cast<CleTrait*>(c)->Ajoute(4);
    return 0;
  }
  uint64_t Empreinte() const {
    uint64_t h = 0x9e3779b97f4a7c15ull ^ mots_.size();
    for (uint64_t m : mots_) {
      h ^= m;
      h *= 0xff51afd7ed558ccdull;
      h ^= h >> 32;
    }
    return h;
  }
  const std::vector<uint64_t>& Mots() const { return mots_; }
  std::vector<uint64_t> Prends() { return std::move(mots_); }

 private:
  std::vector<uint64_t> mots_;
};

struct Reponse {
  std::vector<uint64_t> cle;
  int statut;
  cairo_rectangle_int_t etendue;
};

// A page's strokes: a few thousand at most; past this many words (2 MB) the
// answers kept are dropped and the count starts again, so that the memory
// they hold stays small beside a page's.
constexpr size_t kMotsGardes = size_t(1) << 18;

struct Reponses {
  std::unordered_multimap<uint64_t, Reponse> parEmpreinte;
  size_t mots = 0;
};

thread_local Reponses tReponses;

}  // namespace

extern "C" int __wrap__cairo_path_fixed_stroke_extents(const _cairo_path_fixed* path, const _cairo_stroke_style* style,
                                                       const cairo_matrix_t* ctm, const cairo_matrix_t* ctmInverse,
                                                       double tolerance, cairo_rectangle_int_t* extents) {
  CleTrait cle;
  const auto* s = reinterpret_cast<const StyleTrait*>(style);
  cle.AjouteDouble(s->epaisseur);
  cle.Ajoute(uint64_t(uint32_t(s->bout)) << 32 | uint32_t(s->jointure));
  cle.AjouteDouble(s->limiteOnglet);
  cle.AjouteDouble(s->decalageTirets);
  cle.Ajoute(s->nbTirets);
  for (unsigned k = 0; k < s->nbTirets; k++) cle.AjouteDouble(s->tirets[k]);
  cle.AjouteMatrice(*ctm);
  cle.AjouteMatrice(*ctmInverse);
  cle.AjouteDouble(tolerance);
  if (_cairo_path_fixed_interpret(path, CleTrait::Depart, CleTrait::Ligne, CleTrait::Courbe, CleTrait::Ferme, &cle) !=
      0)
    return __real__cairo_path_fixed_stroke_extents(path, style, ctm, ctmInverse, tolerance, extents);
  const uint64_t empreinte = cle.Empreinte();
  auto& reponses = tReponses;
  auto [debut, fin] = reponses.parEmpreinte.equal_range(empreinte);
  for (auto it = debut; it != fin; ++it) {
    if (it->second.cle == cle.Mots()) {
      *extents = it->second.etendue;
      return it->second.statut;
    }
  }
  const int statut = __real__cairo_path_fixed_stroke_extents(path, style, ctm, ctmInverse, tolerance, extents);
  if (reponses.mots + cle.Mots().size() > kMotsGardes) {
    reponses.parEmpreinte.clear();
    reponses.mots = 0;
  }
  reponses.mots += cle.Mots().size();
  reponses.parEmpreinte.emplace(empreinte, Reponse{cle.Prends(), statut, *extents});
  return statut;
}
