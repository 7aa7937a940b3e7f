// Writes the four torsion-preference tables under data/torsion_preferences/
// from the row list torsion_models.tsv beside this file.
//
// Every fitted row names a small model compound. The compound gets explicit
// hydrogens, a 2D layout lifted into 3D by a deterministic out-of-plane
// displacement, and MMFF94 minimisation from a few such starts (the lowest
// minimum is kept). The torsion of the row's four mapped atoms (the first
// match of the row's pattern in the compound) is then scanned:
//   - a bond outside rings in 15 degree steps over the full turn, rotating
//     the atoms on one side of the bond rigidly to each angle, holding it
//     there with a stiff restraint E = K (1 - cos(phi - phi0)) and relaxing
//     everything else with MMFF94; the sweep runs both ways round and each
//     angle keeps the lower energy of the two;
//   - a ring bond in 10 degree steps away from the minimum in both
//     directions while the ring can follow (the restraint holds the angle
//     within 3 degrees and the energy stays below 12 kcal/mol).
// Energies are MMFF94 energies without the restraint, relative to the scan
// minimum and capped at 25 kcal/mol. They are fitted by least squares to
// c + sum_k a_k cos(k phi), k = 1..6 (a light ridge keeps the ring fits, which
// see only part of the turn, bounded); each a_k becomes the pair s_k = sign,
// V_k = |a_k| of the table, written with one decimal. The fit residuals are
// printed and recorded in the tables' header comments.
//
// Rows marked "fix" keep the coefficients written in the row list.
//
// Build and run (not part of the normal build):
//   cmake --build build/release --target make_torsion_tables
//   build/release/data/tools/torsion_tables/make_torsion_tables [source dir]
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "depict/coordinate_generation.hpp"
#include "forcefield/forcefield.hpp"
#include "ops/hydrogen_op.hpp"
#include "ops/smiles_op.hpp"
#include "ops/substruct_op.hpp"
#include "search/compiled_query.hpp"
#include "smarts/smarts_parse.hpp"

namespace {

using namespace tarvex;
constexpr double kPi = std::numbers::pi;
constexpr double kDegree = kPi / 180.0;

struct Vec {
  double x = 0, y = 0, z = 0;
};
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator*(double s, Vec a) { return {s * a.x, s * a.y, s * a.z}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double norm(Vec a) { return std::sqrt(dot(a, a)); }

Vec point(std::span<const double> xyz, std::uint32_t i) { return {xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]}; }

double dihedral(std::span<const double> xyz, const std::array<std::uint32_t, 4>& t) {
  const Vec b1 = point(xyz, t[1]) - point(xyz, t[0]);
  const Vec b2 = point(xyz, t[2]) - point(xyz, t[1]);
  const Vec b3 = point(xyz, t[3]) - point(xyz, t[2]);
  const Vec n1 = cross(b1, b2);
  const Vec n2 = cross(b2, b3);
  return std::atan2(norm(b2) * dot(b1, n2), dot(n1, n2));
}

// K (1 - cos(phi - target)) on one dihedral angle.
class DihedralRestraint final : public forcefield::ForceFieldContribution {
 public:
  std::array<std::uint32_t, 4> atoms{};
  double target = 0.0;
  double k = 2000.0;

  [[nodiscard]] std::expected<double, forcefield::KernelError> energy(
      const forcefield::ForceFieldView& view) const override {
    return k * (1.0 - std::cos(dihedral(view.coordinates, atoms) - target));
  }
  [[nodiscard]] std::expected<void, forcefield::KernelError> gradient(
      const forcefield::ForceFieldView& view, std::span<double> grad) const override {
    const auto& c = view.coordinates;
    const Vec b1 = point(c, atoms[1]) - point(c, atoms[0]);
    const Vec b2 = point(c, atoms[2]) - point(c, atoms[1]);
    const Vec b3 = point(c, atoms[3]) - point(c, atoms[2]);
    const Vec n1 = cross(b1, b2);
    const Vec n2 = cross(b2, b3);
    const double l2 = norm(b2);
    const double n1sq = dot(n1, n1);
    const double n2sq = dot(n2, n2);
    if (l2 < 1e-8 || n1sq < 1e-12 || n2sq < 1e-12) return {};
    const double phi = std::atan2(l2 * dot(b1, n2), dot(n1, n2));
    const double de = k * std::sin(phi - target);
    const Vec ga = (-l2 / n1sq) * n1;
    const Vec gd = (l2 / n2sq) * n2;
    const double p = dot(b1, b2) / (l2 * l2);
    const double q = dot(b3, b2) / (l2 * l2);
    const Vec gb = (p - 1.0) * ga - q * gd;
    const Vec gc = (q - 1.0) * gd - p * ga;
    const Vec g[4] = {ga, gb, gc, gd};
    for (std::size_t i = 0; i < 4; ++i) {
      grad[3 * atoms[i]] += de * g[i].x;
      grad[3 * atoms[i] + 1] += de * g[i].y;
      grad[3 * atoms[i] + 2] += de * g[i].z;
    }
    return {};
  }
  [[nodiscard]] std::unique_ptr<forcefield::ForceFieldContribution> clone() const override {
    return std::make_unique<DihedralRestraint>(*this);
  }
};

[[noreturn]] void fail(const std::string& text) {
  std::cerr << "make_torsion_tables: " << text << "\n";
  std::exit(1);
}

struct Model {
  ops::Molecule molecule;
  forcefield::MmffMolProperties typed;
  std::vector<double> xyz;
};

std::optional<forcefield::ForceField> mmff_field(const Model& model, std::vector<double>& xyz,
                                                 DihedralRestraint** restraint) {
  auto field = forcefield::build_mmff_force_field(model.typed, forcefield::points_over(xyz), 100.0, true);
  if (!field) fail("MMFF set-up: " + field.error().message());
  if (restraint != nullptr) {
    auto term = std::make_unique<DihedralRestraint>();
    *restraint = term.get();
    field->contributions.push_back(std::move(term));
  }
  auto ready = forcefield::force_field_initialize(std::move(*field));
  if (!ready) fail("kernel: " + ready.error().message());
  return std::move(*ready);
}

double mmff_energy(const Model& model, std::vector<double>& xyz) {
  auto field = mmff_field(model, xyz, nullptr);
  auto e = forcefield::force_field_calc_energy_at(*field, xyz);
  if (!e) fail("energy: " + e.error().message());
  return *e;
}

// The minimiser judges convergence on a gradient it scales down when large,
// so a stiff restraint can stop it early: restart it until the energy holds.
void minimize(forcefield::ForceField& field) {
  double last = std::numeric_limits<double>::infinity();
  for (int round = 0; round < 50; ++round) {
    auto result = forcefield::force_field_minimize_bfgs(field, 5000, 1e-6);
    if (!result) fail("minimiser: " + result.error().message());
    if (std::abs(last - result->energy) < 1e-6) return;
    last = result->energy;
  }
}

Model build_model(const std::string& smiles) {
  auto parsed = ops::molecule_from_smiles(smiles, smiles::SmilesParseParams{});
  if (!parsed) fail("SMILES " + smiles + ": " + parsed.error().message());
  if (auto added = ops::add_hydrogens_in_place_op(*parsed, core::AddHsParams{}); !added) {
    fail("hydrogens of " + smiles + ": " + added.error().message());
  }
  auto typed = forcefield::mmff_mol_properties(parsed->topology(), false, "MMFF94", nullptr);
  if (!typed || !typed->is_valid) fail("MMFF typing of " + smiles);
  auto flat = depict::compute_2d_coords(parsed->topology(), parsed->properties(), {});
  if (!flat) fail("2D layout of " + smiles + ": " + flat.error().message());
  Model model{std::move(*parsed), std::move(*typed), {}};
  // A few deterministic lifts out of the plane; the lowest minimum wins.
  double best = std::numeric_limits<double>::infinity();
  for (int start = 0; start < 6; ++start) {
    std::vector<double> xyz;
    for (std::size_t a = 0; a < flat->coordinates.size(); ++a) {
      const double t = static_cast<double>(a);
      xyz.push_back(flat->coordinates[a][0]);
      xyz.push_back(flat->coordinates[a][1]);
      xyz.push_back(0.6 * std::sin(1.7 * t + 2.1 * start + 0.3) + 0.2 * std::cos(0.9 * t * (start + 1)));
    }
    auto field = mmff_field(model, xyz, nullptr);
    minimize(*field);
    const double e = mmff_energy(model, xyz);
    if (e < best) {
      best = e;
      model.xyz = xyz;
    }
  }
  return model;
}

std::array<std::uint32_t, 4> torsion_atoms(const Model& model, const std::string& smarts) {
  auto parsed = smarts::parse_smarts_query(smarts);
  if (!parsed) fail("pattern " + smarts + ": " + parsed.error().message());
  std::array<std::size_t, 4> positions{};
  for (std::size_t p = 0; p < parsed->atoms.size(); ++p) {
    const auto& m = parsed->atoms[p].body.atom_map;
    if (m && *m >= 1 && *m <= 4) positions[*m - 1] = p;
  }
  const auto compiled = search::compile_query_graph(std::move(*parsed));
  search::SubstructMatchParams params;
  params.uniquify = false;
  auto matches = ops::compiled_matches_op(model.molecule, compiled, params);
  if (!matches || matches->empty()) fail("pattern " + smarts + " does not match its model compound");
  std::array<std::uint32_t, 4> atoms{};
  for (std::size_t i = 0; i < 4; ++i) {
    atoms[i] = static_cast<std::uint32_t>(matches->front().atom_mapping[positions[i]]);
  }
  return atoms;
}

// Atoms reached from `start` without crossing the bond start-from.
std::vector<std::uint32_t> side_of(const Model& model, std::uint32_t from, std::uint32_t start) {
  const auto& topology = model.molecule.topology();
  std::vector<char> seen(topology.atoms.size(), 0);
  std::vector<std::uint32_t> stack{start}, side;
  seen[start] = seen[from] = 1;
  while (!stack.empty()) {
    const std::uint32_t a = stack.back();
    stack.pop_back();
    side.push_back(a);
    for (const auto& bond : topology.bonds) {
      const auto b = static_cast<std::uint32_t>(bond.begin.index());
      const auto e = static_cast<std::uint32_t>(bond.end.index());
      const std::uint32_t other = b == a ? e : e == a ? b : a;
      if (other != a && !seen[other]) {
        seen[other] = 1;
        stack.push_back(other);
      }
    }
  }
  return side;
}

void rotate_side(std::vector<double>& xyz, const std::vector<std::uint32_t>& side, Vec origin, Vec axis,
                 double angle) {
  axis = (1.0 / norm(axis)) * axis;
  const double c = std::cos(angle), s = std::sin(angle);
  for (const std::uint32_t a : side) {
    const Vec v = point(xyz, a) - origin;
    const Vec r = c * v + s * cross(axis, v) + (dot(axis, v) * (1.0 - c)) * axis;
    const Vec moved = origin + r;
    xyz[3 * a] = moved.x;
    xyz[3 * a + 1] = moved.y;
    xyz[3 * a + 2] = moved.z;
  }
}

struct ScanPoint {
  double phi = 0.0;  // radians
  double energy = 0.0;
};

std::vector<ScanPoint> scan_open_bond(const Model& model, const std::array<std::uint32_t, 4>& t) {
  const auto side = side_of(model, t[1], t[2]);
  if (std::find(side.begin(), side.end(), t[1]) != side.end() ||
      std::find(side.begin(), side.end(), t[0]) != side.end()) {
    fail("bond to scan lies in a ring");
  }
  constexpr int kSteps = 24;
  std::vector<double> best(kSteps, std::numeric_limits<double>::infinity());
  const double start = dihedral(model.xyz, t);
  const int first = static_cast<int>(std::lround(start / (15.0 * kDegree)));
  for (const int direction : {1, -1}) {
    std::vector<double> xyz = model.xyz;
    DihedralRestraint* restraint = nullptr;
    auto field = mmff_field(model, xyz, &restraint);
    restraint->atoms = t;
    for (int step = 0; step <= kSteps; ++step) {
      const int index = first + direction * step;
      const double target = index * 15.0 * kDegree;
      const double now = dihedral(xyz, t);
      rotate_side(xyz, side, point(xyz, t[2]), point(xyz, t[2]) - point(xyz, t[1]), target - now);
      restraint->target = target;
      minimize(*field);
      const int slot = ((index % kSteps) + kSteps) % kSteps;
      best[slot] = std::min(best[slot], mmff_energy(model, xyz));
    }
  }
  std::vector<ScanPoint> points;
  for (int i = 0; i < kSteps; ++i) {
    double phi = i * 15.0 * kDegree;
    if (phi > kPi + 1e-9) phi -= 2 * kPi;
    points.push_back({phi, best[i]});
  }
  return points;
}

std::vector<ScanPoint> scan_ring_bond(const Model& model, const std::array<std::uint32_t, 4>& t) {
  std::vector<ScanPoint> points;
  const double start = dihedral(model.xyz, t);
  std::vector<double> relaxed = model.xyz;
  const double e0 = mmff_energy(model, relaxed);
  points.push_back({start, e0});
  points.push_back({-start, e0});
  for (const int direction : {1, -1}) {
    std::vector<double> xyz = model.xyz;
    DihedralRestraint* restraint = nullptr;
    auto field = mmff_field(model, xyz, &restraint);
    restraint->atoms = t;
    restraint->k = 20000.0;
    double previous = start;
    for (int step = 1; step <= 36; ++step) {
      restraint->target = start + direction * step * 5.0 * kDegree;
      minimize(*field);
      // The restraint acts on the angle alone, so at its minimum everything
      // else is relaxed for the angle reached: that angle and the MMFF
      // energy are a point of the relaxed profile, wherever the restraint
      // left the angle.
      const double reached = dihedral(xyz, t);
      const double e = mmff_energy(model, xyz);
      if (std::getenv("TORSION_SCAN_TRACE") != nullptr) {
        std::cerr << "target " << restraint->target / kDegree << " reached " << reached / kDegree
                  << " energy " << e - e0 << "\n";
      }
      if (e - e0 > 15.0 || direction * std::remainder(reached - previous, 2 * kPi) < 1.0 * kDegree) break;
      previous = reached;
      points.push_back({std::remainder(reached, 2 * kPi), e});
      // The mirror image of a ring conformer of these achiral compounds has
      // the same energy at the negated angle.
      points.push_back({-std::remainder(reached, 2 * kPi), e});
    }
  }
  return points;
}

struct Fit {
  std::array<std::int32_t, 6> signs{};
  std::array<double, 6> constants{};
  double rms = 0.0;
  double max_error = 0.0;
  std::size_t points = 0;
};

// Least squares of c + sum a_k cos(k phi) through the normal equations,
// with a ridge of `ridge` on the a_k.
Fit fit_profile(std::vector<ScanPoint> points, double ridge) {
  double low = std::numeric_limits<double>::infinity();
  for (const auto& p : points) low = std::min(low, p.energy);
  for (auto& p : points) p.energy = std::min(p.energy - low, 25.0);
  constexpr int n = 7;
  double a[n][n + 1] = {};
  for (const auto& p : points) {
    double basis[n];
    basis[0] = 1.0;
    for (int k = 1; k < n; ++k) basis[k] = std::cos(k * p.phi);
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) a[i][j] += basis[i] * basis[j];
      a[i][n] += basis[i] * p.energy;
    }
  }
  for (int k = 1; k < n; ++k) a[k][k] += ridge;
  for (int col = 0; col < n; ++col) {
    int pivot = col;
    for (int r = col + 1; r < n; ++r) {
      if (std::abs(a[r][col]) > std::abs(a[pivot][col])) pivot = r;
    }
    for (int c = 0; c <= n; ++c) std::swap(a[col][c], a[pivot][c]);
    if (std::abs(a[col][col]) < 1e-12) fail("singular fit");
    for (int r = 0; r < n; ++r) {
      if (r == col) continue;
      const double f = a[r][col] / a[col][col];
      for (int c = col; c <= n; ++c) a[r][c] -= f * a[col][c];
    }
  }
  double coefficient[n];
  for (int i = 0; i < n; ++i) coefficient[i] = a[i][n] / a[i][i];
  Fit fit;
  for (int k = 1; k < n; ++k) {
    const double rounded = std::round(coefficient[k] * 10.0) / 10.0;
    fit.signs[k - 1] = rounded < 0 ? -1 : 1;
    fit.constants[k - 1] = std::abs(rounded);
  }
  // Residuals of the written (rounded) series, its constant refitted.
  std::vector<double> model_values;
  double shift = 0.0;
  for (const auto& p : points) {
    double e = 0.0;
    for (int k = 0; k < 6; ++k) e += fit.constants[k] * (1.0 + fit.signs[k] * std::cos((k + 1) * p.phi));
    model_values.push_back(e);
    shift += p.energy - e;
  }
  shift /= static_cast<double>(points.size());
  double sum = 0.0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const double error = model_values[i] + shift - points[i].energy;
    sum += error * error;
    fit.max_error = std::max(fit.max_error, std::abs(error));
  }
  fit.rms = std::sqrt(sum / static_cast<double>(points.size()));
  fit.points = points.size();
  return fit;
}

std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", v);
  std::string s = text;
  if (s == "-0.0") s = "0.0";
  return s;
}

std::string coefficients_text(const std::array<std::int32_t, 6>& signs, const std::array<double, 6>& v) {
  std::string out;
  for (int k = 0; k < 6; ++k) {
    out += " " + std::to_string(signs[k]) + " " + number(v[k]);
  }
  return out;
}

struct Row {
  std::string smarts;
  std::string coefficients;  // " s1 V1 ... s6 V6"
  std::string note;          // for the header
};

struct Tables {
  std::vector<Row> v1, v2, small_rings, macro_own;
};

std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, '\t')) fields.push_back(field);
  return fields;
}

// "fix s1 V1 ..." or "fit SMILES" (open bond) or "ring SMILES".
Row make_row(const std::string& smarts, const std::string& source) {
  if (source.starts_with("fix ")) {
    std::stringstream in(source.substr(4));
    std::array<std::int32_t, 6> s{};
    std::array<double, 6> v{};
    for (int k = 0; k < 6; ++k) in >> s[k] >> v[k];
    if (!in) fail("bad fixed coefficients: " + source);
    return {smarts, coefficients_text(s, v), "kept as given"};
  }
  const bool ring = source.starts_with("ring ");
  if (!ring && !source.starts_with("fit ")) fail("bad source: " + source);
  const std::string smiles = source.substr(ring ? 5 : 4);
  const Model model = build_model(smiles);
  const auto atoms = torsion_atoms(model, smarts);
  const auto points = ring ? scan_ring_bond(model, atoms) : scan_open_bond(model, atoms);
  const Fit fit = fit_profile(points, ring ? 0.5 : 1e-6);
  char note[256];
  std::snprintf(note, sizeof note, "%s %s scan, %zu points, rms %.2f, max %.2f kcal/mol", smiles.c_str(),
                ring ? "ring" : "full-turn", fit.points, fit.rms, fit.max_error);
  std::cout << smarts << coefficients_text(fit.signs, fit.constants) << "  # " << note << std::endl;
  return {smarts, coefficients_text(fit.signs, fit.constants), note};
}

// The macrocycle form of a row for bonds outside rings: the central bond a
// ring bond, its atoms in rings of nine or more.
std::string macrocycle_form(std::string smarts) {
  for (const std::string map : {":2]", ":3]"}) {
    const auto at = smarts.find(map);
    if (at == std::string::npos) fail("unmapped central atom in " + smarts);
    smarts.insert(at, ";r{9-}");
  }
  const auto bond = smarts.find("!@");
  if (bond == std::string::npos) fail("no open central bond in " + smarts);
  smarts.erase(bond, 1);
  return smarts;
}

const char* kHeader =
    "# Torsion preferences of conformer embedding: a SMARTS pattern with atoms 1-2-3-4\r\n"
    "# (central bond 2-3), then s1 V1 ... s6 V6 of E = sum_k V_k (1 + s_k cos k phi).\r\n"
    "# Earlier rows win over later ones for the same bond.\r\n"
    "# Made by data/tools/torsion_tables/make_torsion_tables from torsion_models.tsv:\r\n"
    "# the coefficients are least-squares fits to relaxed MMFF94 torsion scans of the\r\n"
    "# model compounds named below (kcal/mol), apart from rows kept as given. Rebuild:\r\n"
    "#   cmake --build build/release --target make_torsion_tables\r\n"
    "#   build/release/data/tools/torsion_tables/make_torsion_tables .\r\n";

void write_table(const std::string& path, const std::string& title, const std::vector<Row>& rows) {
  std::ofstream out(path, std::ios::binary);
  if (!out) fail("cannot write " + path);
  out << "# " << title << "\r\n" << kHeader;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    out << "# row " << i + 1 << ": " << rows[i].note << "\r\n";
  }
  for (const auto& row : rows) out << row.smarts << row.coefficients << "\r\n";
}

}  // namespace

int main(int argc, char** argv) {
  const std::string root = argc > 1 ? argv[1] : ".";
  std::ifstream in(root + "/data/tools/torsion_tables/torsion_models.tsv");
  if (!in) fail("cannot read torsion_models.tsv under " + root);
  Tables tables;
  std::vector<std::string> v2_open;  // version-2 patterns of the open-bond rows
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line.starts_with('#')) continue;
    const auto f = split_tabs(line);
    if (f[0] == "base") {
      // base, v1 pattern, v1 source, v2 pattern or "=", v2 source or "=".
      if (f.size() != 5) fail("base rows have five fields: " + line);
      Row v1 = make_row(f[1], f[2]);
      const std::string v2_smarts = f[3] == "=" ? f[1] : f[3];
      Row v2 = f[4] == "=" ? Row{v2_smarts, v1.coefficients, v1.note} : make_row(v2_smarts, f[4]);
      tables.v1.push_back(v1);
      tables.v2.push_back(v2);
    } else if (f[0] == "small" || f[0] == "macro") {
      if (f.size() != 3) fail("ring rows have three fields: " + line);
      (f[0] == "small" ? tables.small_rings : tables.macro_own).push_back(make_row(f[1], f[2]));
    } else {
      fail("unknown table in: " + line);
    }
  }
  std::vector<Row> macro = tables.macro_own;
  // Every version-2 row but the last (the generic double bond) again for
  // ring bonds of macrocycles.
  for (std::size_t i = 0; i + 1 < tables.v2.size(); ++i) {
    const Row& row = tables.v2[i];
    macro.push_back({macrocycle_form(row.smarts), row.coefficients,
                     "version-2 row " + std::to_string(i + 1) + " on a macrocycle ring bond"});
  }
  const std::string dir = root + "/data/torsion_preferences/";
  write_table(dir + "version1.txt", "Version 1: bonds outside rings.", tables.v1);
  write_table(dir + "version2.txt", "Version 2: bonds outside rings, context as recursive SMARTS.",
              tables.v2);
  write_table(dir + "small_rings.txt", "Ring bonds of rings of up to eight atoms.", tables.small_rings);
  write_table(dir + "macrocycles.txt", "Ring bonds of rings of nine or more atoms.", macro);
  return 0;
}
