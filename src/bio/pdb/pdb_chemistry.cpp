#include "bio/pdb/pdb_chemistry.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <tuple>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/interrupt.hpp"
#include "core/elements/periodic_table.hpp"
#include "core/elements/valence.hpp"
#include "core/hydrogens/hydrogens.hpp"
#include "core/sanitize/sanitize.hpp"
#include "core/stereo/structure_tags.hpp"
#include "errors/hydrogen_errors.hpp"
#include "errors/sanitize_errors.hpp"
#include "errors/stereo_errors.hpp"
#include "model/adjacency.hpp"
#include "model/property_value.hpp"

namespace tarvex::bio {
namespace {

using errors::PdbChemistryError;
using errors::PdbPostprocessError;
using model::Atom;
using model::AtomId;
using model::AtomPdbResidueInfo;
using model::Bond;
using model::BondId;
using model::BondOrder;

constexpr std::string_view kPlaceholderCoordinates = "9999.0009999.0009999.000";
constexpr std::string_view kCipCode = "_CIPCode";
// Structures this small convert in moments; the bonding by distance polls
// the interrupt flag once per this many atoms.
constexpr std::size_t kAtomsWithoutInterruptScope = 20000;
constexpr std::size_t kAtomsBetweenInterruptPolls = 4096;

template <class Kind>
std::unexpected<PdbPostprocessError> fail(Kind kind) {
  return std::unexpected(PdbPostprocessError{std::move(kind)});
}

std::unexpected<PdbPostprocessError> chemistry_error(PdbChemistryError error) {
  return fail(PdbPostprocessError::Chemistry{std::move(error)});
}

// ---- residue identity -------------------------------------------------------

const AtomPdbResidueInfo* pdb_record_of(const Atom& atom) {
  return atom.body.pdb_residue_info ? &*atom.body.pdb_residue_info : nullptr;
}

bool same_pdb_residue(const AtomPdbResidueInfo& a, const AtomPdbResidueInfo& b) {
  return a.residue_number == b.residue_number && a.residue_name == b.residue_name &&
         a.chain_id == b.chain_id && a.insertion_code == b.insertion_code;
}

// B, C, N, O, Si, P, S, Ge, As, Se, Sb, Te: the elements that bond to atoms
// of another residue (peptide and phosphodiester links, disulfides, modified
// residues). Metals, halogens and hydrogen do not.
bool bonds_across_residues(std::uint8_t z) {
  return (z >= 5 && z <= 8) || (z >= 14 && z <= 16) || (z >= 32 && z <= 34) || z == 51 ||
         z == 52;
}

bool is_blacklisted_pair(const Atom& a, const Atom& b) {
  const AtomPdbResidueInfo* ra = pdb_record_of(a);
  const AtomPdbResidueInfo* rb = pdb_record_of(b);
  if (ra == nullptr || rb == nullptr) return false;
  if (same_pdb_residue(*ra, *rb)) return false;
  if (!bonds_across_residues(a.atomic_number) || !bonds_across_residues(b.atomic_number)) {
    return true;
  }
  return ra->residue_name == "HOH" || rb->residue_name == "HOH";
}

// ---- the molecule under construction ----------------------------------------

std::uint64_t pair_key(std::uint64_t a, std::uint64_t b) {
  if (a > b) std::swap(a, b);
  return (a << 32) | b;
}

struct Draft {
  std::vector<Atom> atoms;
  std::vector<Bond> bonds;
  std::vector<std::array<double, 3>> positions;
  std::unordered_map<std::uint64_t, std::uint32_t> bond_of_pair;

  void add_bond(std::uint64_t begin, std::uint64_t end, BondOrder order) {
    Bond bond;
    bond.id = BondId{bonds.size()};
    bond.begin = AtomId{begin};
    bond.end = AtomId{end};
    bond.order = order;
    bond_of_pair.emplace(pair_key(begin, end), static_cast<std::uint32_t>(bonds.size()));
    bonds.push_back(std::move(bond));
  }
};

std::string one_char_or_blank(const std::optional<std::uint8_t>& c) {
  return std::string(1, c ? static_cast<char>(*c) : ' ');
}

bool skipped_atom(const BioAtomRow& atom, const BioResidueRow& residue) {
  if (atom.altloc && *atom.altloc != 'A' && *atom.altloc != '1') return true;
  if (atom.pdb_coordinate_text &&
      std::string_view(atom.pdb_coordinate_text->data(), 24) == kPlaceholderCoordinates) {
    return true;
  }
  const std::string_view name = atom.name.text();
  if (name.size() >= 2 && name[0] == ' ' && name[1] == 'Q') return true;
  return residue.name.text() == "DUM";
}

Atom molecule_atom(const BioStructure& structure, const BioAtomRow& row, std::uint64_t index) {
  const BioResidueRow& residue = structure.residues()[row.residue_id];
  const BioChainRow& chain = structure.chains()[residue.chain_id];
  Atom atom;
  atom.id = AtomId{index};
  atom.atomic_number = row.element;
  atom.body.formal_charge = row.formal_charge;
  if (row.isotope_mass_number && *row.isotope_mass_number != 0) {
    atom.body.isotope = *row.isotope_mass_number;
  }
  AtomPdbResidueInfo info;
  info.atom_name = std::string(row.name.text());
  info.serial_number = row.source.serial.value_or(0);
  info.alt_loc = one_char_or_blank(row.altloc);
  info.residue_name = std::string(residue.name.text());
  const std::optional<PdbSeqId>& seq_id = residue.source.seq_id;
  info.residue_number = seq_id ? seq_id->seq_num : 1;
  info.chain_id = chain.source.auth_chain_id ? std::string(chain.source.auth_chain_id->text()) : " ";
  info.insertion_code = one_char_or_blank(seq_id ? seq_id->ins_code : std::nullopt);
  info.occupancy = row.occupancy;
  info.temp_factor = row.b_iso;
  info.is_hetero_atom = residue.het_flag == std::optional<std::uint8_t>('H');
  atom.body.pdb_residue_info = std::move(info);
  return atom;
}

// The atoms the conversion keeps, with their positions; gives the serial map.
// A Ctrl-C stops the collection part way (the caller then fails the
// conversion).
std::unordered_map<std::int32_t, std::uint32_t> collect_atoms(const BioStructure& structure,
                                                              const BioMoleculeParams& params,
                                                              Draft& draft) {
  std::unordered_map<std::int32_t, std::uint32_t> serial_map;
  const bool keep_all = (params.flavor & kBioFlavorKeepAllAtoms) != 0;
  const std::span<const BioAtomRow> rows = structure.atoms();
  const std::vector<Vector3>& positions = structure.coordinates().positions;
  draft.atoms.reserve(rows.size());
  draft.positions.reserve(rows.size());
  serial_map.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i % kAtomsBetweenInterruptPolls == 0 && interrupt_requested()) break;
    const BioAtomRow& row = rows[i];
    if (!keep_all && skipped_atom(row, structure.residues()[row.residue_id])) continue;
    const std::uint64_t index = draft.atoms.size();
    draft.atoms.push_back(molecule_atom(structure, row, index));
    draft.positions.push_back(i < positions.size() ? positions[i] : Vector3{0.0, 0.0, 0.0});
    serial_map[row.source.serial.value_or(0)] = static_cast<std::uint32_t>(index);
  }
  return serial_map;
}

// CONECT bonds. A pair listed again from the side that created the bond
// raises its order, up to quadruple; one between atoms that may not bond
// across residues is kept as a zero-order bond that never rises.
void add_conect_bonds(const BioStructure& structure,
                      const std::unordered_map<std::int32_t, std::uint32_t>& serial_map,
                      Draft& draft) {
  std::vector<std::uint8_t> conect_flags;
  struct Step {
    std::uint8_t nibble;
    std::uint8_t mark;
    std::uint8_t blocked_by;
    BondOrder order;
  };
  static constexpr std::array<Step, 3> kLowSide{{{0x01, 0x02, 0x20, BondOrder::Double},
                                                 {0x03, 0x04, 0x40, BondOrder::Triple},
                                                 {0x07, 0x08, 0x80, BondOrder::Quadruple}}};
  static constexpr std::array<Step, 3> kHighSide{{{0x10, 0x20, 0x02, BondOrder::Double},
                                                  {0x30, 0x40, 0x04, BondOrder::Triple},
                                                  {0x70, 0x80, 0x08, BondOrder::Quadruple}}};
  for (const auto& [source, partners] : structure.source_state().conect_map) {
    const auto a_it = serial_map.find(source);
    if (a_it == serial_map.end()) continue;
    for (const std::int32_t partner : partners) {
      if (partner == source) continue;
      const auto b_it = serial_map.find(partner);
      if (b_it == serial_map.end()) continue;
      const std::uint32_t a = a_it->second;
      const std::uint32_t b = b_it->second;
      if (a == b) continue;
      const bool from_lower = source < partner;
      const auto existing = draft.bond_of_pair.find(pair_key(a, b));
      if (existing == draft.bond_of_pair.end()) {
        const bool blocked = is_blacklisted_pair(draft.atoms[a], draft.atoms[b]);
        draft.add_bond(a, b, blocked ? BondOrder::Zero : BondOrder::Single);
        conect_flags.push_back(from_lower ? 0x01 : 0x10);
        continue;
      }
      Bond& bond = draft.bonds[existing->second];
      if (bond.order == BondOrder::Zero) continue;
      std::uint8_t& f = conect_flags[existing->second];
      const std::uint8_t side = from_lower ? (f & 0x0F) : (f & 0xF0);
      for (const Step& step : from_lower ? kLowSide : kHighSide) {
        if (side != step.nibble) continue;
        f |= step.mark;
        if ((f & step.blocked_by) == 0) bond.order = step.order;
        break;
      }
    }
  }
}

// ---- bonds by distance ----------------------------------------------------------

constexpr double kCellEdge = 5.45;
constexpr double kMaxSquared = 29.7025;
constexpr double kMinSquared = 0.16;
constexpr double kTolerance = 0.45;
// Atoms in the 27 cells around one atom, at most: a protein crystal with
// its hydrogens holds a few hundred there, twenty models laid over each
// other a few thousand at most in the largest cells. More means coordinates
// piled on each other, where bonding by distance would examine (and make)
// bonds between all of them.
constexpr std::size_t kMaxNeighbourhood = 4096;
// Bonds by distance one atom may get. Coordination numbers above 12 are
// rare and none above 16 is known, and bonding by distance, which inside
// one residue also reaches into the second shell of a metal's ligands,
// stays well below this; more means atoms piled on each other, where each
// would be bonded to hundreds of others.
constexpr std::uint32_t kMaxProximityBonds = 24;

// The cell of a coordinate on the grid of 5.45 angstrom the bonds were
// always searched on; the order of the bonds follows it.
std::int32_t cell_of(float coordinate) {
  const double c = static_cast<double>(coordinate) / kCellEdge;
  if (std::isnan(c)) return 0;
  if (c >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (c <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(c);
}

using Cell = std::array<std::int32_t, 3>;

struct CellHash {
  std::size_t operator()(const Cell& c) const {
    std::uint64_t h = static_cast<std::uint32_t>(c[0]);
    h = h * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint32_t>(c[1]);
    h = h * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint32_t>(c[2]);
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
};

// The atoms by cell of a grid whose edge is the longest bond any two of the
// structure's elements can make: every partner of an atom lies in one of
// the 27 cells around it. Each cell's atoms ascend.
struct AtomGrid {
  double edge = 0.0;
  std::vector<Cell> cell_of_atom;
  std::vector<std::uint32_t> sorted;  // atom indices by cell, then index
  std::unordered_map<Cell, std::pair<std::uint32_t, std::uint32_t>, CellHash> ranges;

  [[nodiscard]] std::span<const std::uint32_t> atoms_in(const Cell& cell) const {
    const auto found = ranges.find(cell);
    if (found == ranges.end()) return {};
    return std::span<const std::uint32_t>(sorted).subspan(found->second.first,
                                                          found->second.second - found->second.first);
  }
};

std::int32_t grid_cell(float coordinate, double edge) {
  const double c = std::floor(static_cast<double>(coordinate) / edge);
  return static_cast<std::int32_t>(std::clamp(c, -2147483647.0, 2147483646.0));
}

Cell neighbour(const Cell& cell, int dx, int dy, int dz) {
  return {cell[0] + dx, cell[1] + dy, cell[2] + dz};
}

struct GridEntry {
  float x, y, z, radius;
  std::uint8_t atomic_number;
};

AtomGrid build_grid(std::span<const GridEntry> entries, double max_radius) {
  AtomGrid grid;
  // A hair wider than the longest bond, so that rounding in the division
  // never puts two partners two cells apart.
  grid.edge = std::min(kCellEdge, 2.0 * max_radius + kTolerance) * 1.0001;
  grid.cell_of_atom.reserve(entries.size());
  for (const GridEntry& e : entries) {
    grid.cell_of_atom.push_back(
        {grid_cell(e.x, grid.edge), grid_cell(e.y, grid.edge), grid_cell(e.z, grid.edge)});
  }
  grid.sorted.resize(entries.size());
  for (std::uint32_t i = 0; i < grid.sorted.size(); ++i) grid.sorted[i] = i;
  std::ranges::sort(grid.sorted, [&](std::uint32_t a, std::uint32_t b) {
    return std::tie(grid.cell_of_atom[a], a) < std::tie(grid.cell_of_atom[b], b);
  });
  grid.ranges.reserve(entries.size());
  for (std::uint32_t begin = 0; begin < grid.sorted.size();) {
    const Cell& cell = grid.cell_of_atom[grid.sorted[begin]];
    std::uint32_t end = begin + 1;
    while (end < grid.sorted.size() && grid.cell_of_atom[grid.sorted[end]] == cell) ++end;
    grid.ranges.emplace(cell, std::pair{begin, end});
    begin = end;
  }
  return grid;
}

// Whether some atom's 27 cells hold more atoms than bonding by distance
// examines.
bool too_crowded(const AtomGrid& grid) {
  for (const auto& [cell, range] : grid.ranges) {
    std::size_t count = 0;
    for (int dx = -1; dx <= 1; ++dx) {
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dz = -1; dz <= 1; ++dz) count += grid.atoms_in(neighbour(cell, dx, dy, dz)).size();
      }
    }
    if (count > kMaxNeighbourhood) return true;
  }
  return false;
}

// Bonds every pair of atoms within the sum of their covalent radii plus the
// tolerance (and at least 0.4 angstrom apart). Each atom meets the atoms
// before it, and its bonds are made in the order of the 5.45 angstrom cells
// around it (x slowest), the latest atom first within a cell.
std::expected<void, PdbPostprocessError> connect_by_proximity(Draft& draft) {
  std::vector<GridEntry> entries(draft.atoms.size());
  double max_radius = 0.0;
  for (std::size_t i = 0; i < draft.atoms.size(); ++i) {
    const std::uint8_t z_number = draft.atoms[i].atomic_number;
    const std::optional<double> radius = core::element_covalent_radius(z_number);
    if (z_number > 118 || !radius) {
      return chemistry_error(PdbChemistryError::InvalidState{
          "no covalent radius for atomic number " + std::to_string(z_number)});
    }
    GridEntry& entry = entries[i];
    entry.x = static_cast<float>(draft.positions[i][0]);
    entry.y = static_cast<float>(draft.positions[i][1]);
    entry.z = static_cast<float>(draft.positions[i][2]);
    entry.radius = static_cast<float>(*radius);
    entry.atomic_number = z_number;
    max_radius = std::max(max_radius, static_cast<double>(entry.radius));
  }
  const AtomGrid grid = build_grid(entries, max_radius);
  if (too_crowded(grid)) {
    return chemistry_error(PdbChemistryError::Unsupported{
        "bonding by distance where more than 4096 atoms crowd around one atom"});
  }
  struct Partner {
    std::uint32_t rank;  // of the 5.45 angstrom cell offset
    std::uint32_t atom;
  };
  std::vector<Partner> partners;
  // Each pair is met once, from its later atom, and every pair that passes
  // the checks below is bonded: counting it here bounds the bonds of both
  // atoms before any of the crowd's bonds is made.
  std::vector<std::uint32_t> bond_count(entries.size(), 0);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Millions of atoms take seconds: a Ctrl-C ends the bonding here.
    if (i % kAtomsBetweenInterruptPolls == 0 && interrupt_requested()) {
      return fail(PdbPostprocessError::Interrupted{});
    }
    const GridEntry& entry = entries[i];
    const Cell old_cell{cell_of(entry.x), cell_of(entry.y), cell_of(entry.z)};
    partners.clear();
    for (int dx = -1; dx <= 1; ++dx) {
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dz = -1; dz <= 1; ++dz) {
          for (const std::uint32_t j : grid.atoms_in(neighbour(grid.cell_of_atom[i], dx, dy, dz))) {
            if (j >= i) break;
            const GridEntry& other = entries[j];
            if (entry.atomic_number == 1 && other.atomic_number == 1) continue;
            const double ex = static_cast<double>(entry.x) - other.x;
            const double ey = static_cast<double>(entry.y) - other.y;
            const double ez = static_cast<double>(entry.z) - other.z;
            const double s = ex * ex + ey * ey + ez * ez;
            if (s < kMinSquared || s > kMaxSquared) continue;
            const double reach =
                static_cast<double>(other.radius) + static_cast<double>(entry.radius) + kTolerance;
            if (s > reach * reach) continue;
            if (draft.bond_of_pair.contains(pair_key(i, j))) continue;
            if (is_blacklisted_pair(draft.atoms[i], draft.atoms[j])) continue;
            if (++bond_count[i] > kMaxProximityBonds || ++bond_count[j] > kMaxProximityBonds) {
              static_assert(kMaxProximityBonds == 24, "the refusal names the limit");
              return chemistry_error(PdbChemistryError::Unsupported{
                  "bonding by distance where an atom would get more than 24 bonds: the atoms are too "
                  "crowded"});
            }
            const std::int64_t ox = static_cast<std::int64_t>(cell_of(other.x)) - old_cell[0];
            const std::int64_t oy = static_cast<std::int64_t>(cell_of(other.y)) - old_cell[1];
            const std::int64_t oz = static_cast<std::int64_t>(cell_of(other.z)) - old_cell[2];
            partners.push_back({static_cast<std::uint32_t>((ox + 1) * 9 + (oy + 1) * 3 + (oz + 1)), j});
          }
        }
      }
    }
    std::ranges::sort(partners, [](const Partner& a, const Partner& b) {
      return a.rank != b.rank ? a.rank < b.rank : a.atom > b.atom;
    });
    for (const Partner& partner : partners) draft.add_bond(i, partner.atom, BondOrder::Single);
  }
  return {};
}

// Per atom, its bonds in bond order.
struct BondLists {
  std::vector<std::uint32_t> offsets;
  std::vector<std::uint32_t> bonds;
  [[nodiscard]] std::span<const std::uint32_t> of(std::size_t atom) const {
    return std::span<const std::uint32_t>(bonds).subspan(offsets[atom],
                                                         offsets[atom + 1] - offsets[atom]);
  }
};

BondLists bond_lists(std::size_t atom_count, std::span<const Bond> bonds) {
  BondLists lists;
  lists.offsets.assign(atom_count + 1, 0);
  for (const Bond& bond : bonds) {
    ++lists.offsets[bond.begin.value + 1];
    ++lists.offsets[bond.end.value + 1];
  }
  for (std::size_t i = 0; i < atom_count; ++i) lists.offsets[i + 1] += lists.offsets[i];
  lists.bonds.resize(lists.offsets[atom_count]);
  std::vector<std::uint32_t> fill(lists.offsets.begin(), lists.offsets.end() - 1);
  for (std::uint32_t b = 0; b < bonds.size(); ++b) {
    lists.bonds[fill[bonds[b].begin.value]++] = b;
    lists.bonds[fill[bonds[b].end.value]++] = b;
  }
  return lists;
}

// Every hydrogen keeps the bond to its nearest neighbour of the same residue
// number (the first of equal distances); the others go. The bonds carry no
// stereo references and the atoms no computed properties yet, so taking a
// bond out is only dropping its row and renumbering the later ones.
void keep_nearest_hydrogen_bond(Draft& draft) {
  const BondLists lists = bond_lists(draft.atoms.size(), draft.bonds);
  std::vector<bool> removed(draft.bonds.size(), false);
  bool any_removed = false;
  std::vector<std::uint32_t> live;
  for (std::size_t h = 0; h < draft.atoms.size(); ++h) {
    if (draft.atoms[h].atomic_number != 1) continue;
    live.clear();
    for (const std::uint32_t b : lists.of(h)) {
      if (!removed[b]) live.push_back(b);
    }
    if (live.size() <= 1) continue;
    const AtomPdbResidueInfo* h_info = pdb_record_of(draft.atoms[h]);
    std::optional<std::uint32_t> best;
    float best_distance = 10000.0f;
    for (const std::uint32_t b : live) {
      const Bond& bond = draft.bonds[b];
      const std::size_t o = bond.begin.value == h ? bond.end.value : bond.begin.value;
      const auto& p = draft.positions[h];
      const auto& q = draft.positions[o];
      const float d = static_cast<float>(std::sqrt((p[0] - q[0]) * (p[0] - q[0]) +
                                                   (p[1] - q[1]) * (p[1] - q[1]) +
                                                   (p[2] - q[2]) * (p[2] - q[2])));
      const AtomPdbResidueInfo* o_info = pdb_record_of(draft.atoms[o]);
      const bool qualifies = o_info == nullptr || h_info == nullptr ||
                             o_info->residue_number == h_info->residue_number;
      if (qualifies && d < best_distance) {
        best = b;
        best_distance = d;
      }
    }
    for (const std::uint32_t b : live) {
      if (best && b == *best) {
        draft.bonds[b].order = BondOrder::Single;
      } else {
        removed[b] = true;
        any_removed = true;
      }
    }
  }
  if (!any_removed) return;
  std::vector<Bond> kept;
  kept.reserve(draft.bonds.size());
  for (std::size_t b = 0; b < draft.bonds.size(); ++b) {
    if (removed[b]) continue;
    draft.bonds[b].id = BondId{kept.size()};
    kept.push_back(std::move(draft.bonds[b]));
  }
  draft.bonds = std::move(kept);
  draft.bond_of_pair.clear();
  for (std::uint32_t b = 0; b < draft.bonds.size(); ++b) {
    draft.bond_of_pair.emplace(pair_key(draft.bonds[b].begin.value, draft.bonds[b].end.value), b);
  }
}

// ---- residue templates ------------------------------------------------------------

struct DoubleBondRow {
  std::string_view residue;  // three columns, right-aligned
  std::string_view first;    // four columns, as in PDB files
  std::string_view second;
};

constexpr std::string_view kCarbonyl[2] = {" C  ", " O  "};

std::vector<DoubleBondRow> double_bond_table() {
  std::vector<DoubleBondRow> rows;
  const auto add = [&rows](std::initializer_list<std::string_view> residues,
                           std::initializer_list<std::pair<std::string_view, std::string_view>>
                               pairs) {
    for (const std::string_view residue : residues) {
      for (const auto& [a, b] : pairs) rows.push_back({residue, a, b});
    }
  };
  const std::pair<std::string_view, std::string_view> carbonyl{kCarbonyl[0], kCarbonyl[1]};
  add({"ACE", "ALA", "CYS", "GLY", "ILE", "LEU", "LYS", "MET", "PRO", "SER", "THR", "VAL"},
      {carbonyl});
  add({"ARG"}, {carbonyl, {" CZ ", " NH2"}});
  add({"ASN", "ASP"}, {carbonyl, {" CG ", " OD1"}});
  add({"GLN", "GLU"}, {carbonyl, {" CD ", " OE1"}});
  add({"HIS"}, {carbonyl, {" CD2", " CG "}, {" CE1", " ND1"}});
  add({"PHE", "TYR"}, {carbonyl, {" CD1", " CG "}, {" CD2", " CE2"}, {" CE1", " CZ "}});
  add({"TRP"},
      {carbonyl, {" CD1", " CG "}, {" CD2", " CE2"}, {" CE3", " CZ3"}, {" CH2", " CZ2"}});
  add({"  A", " DA"},
      {{" C6 ", " N1 "}, {" C2 ", " N3 "}, {" C4 ", " C5 "}, {" C8 ", " N7 "}, {" OP1", " P  "}});
  add({"  G", " DG"},
      {{" C6 ", " O6 "}, {" C2 ", " N3 "}, {" C4 ", " C5 "}, {" C8 ", " N7 "}, {" OP1", " P  "}});
  add({"  C", " DC"}, {{" C2 ", " O2 "}, {" C4 ", " N3 "}, {" C5 ", " C6 "}, {" OP1", " P  "}});
  add({"  T", " DT", "  U", " DU"},
      {{" C2 ", " O2 "}, {" C4 ", " O4 "}, {" C5 ", " C6 "}, {" OP1", " P  "}});
  return rows;
}

const std::vector<DoubleBondRow>& standard_double_bonds() {
  static const std::vector<DoubleBondRow> rows = double_bond_table();
  return rows;
}

// The first four characters of an atom name as the columns of a PDB file
// hold them. A PDB name is stored with its blanks (" CA "); other formats
// store the bare name ("CA"), which a PDB file writes from its second column
// when the element has one letter, as in every name the rules below know.
std::array<char, 4> pdb_columns_name(std::string_view name) {
  std::array<char, 4> columns{' ', ' ', ' ', ' '};
  if (name.size() >= 4) {
    std::memcpy(columns.data(), name.data(), 4);
  } else {
    std::memcpy(columns.data() + 1, name.data(), name.size());
  }
  return columns;
}

// The residue name right-aligned in three columns, cut to its first three.
std::array<char, 3> template_residue_code(std::string_view name) {
  std::array<char, 3> code{' ', ' ', ' '};
  if (name.size() >= 3) {
    std::memcpy(code.data(), name.data(), 3);
  } else {
    std::memcpy(code.data() + (3 - name.size()), name.data(), name.size());
  }
  return code;
}

void standard_residue_double_bonds(Draft& draft) {
  const std::vector<DoubleBondRow>& table = standard_double_bonds();
  std::vector<bool> has_double(draft.atoms.size(), false);
  for (const Bond& bond : draft.bonds) {
    if (bond.order == BondOrder::Double) {
      has_double[bond.begin.value] = true;
      has_double[bond.end.value] = true;
    }
  }
  for (Bond& bond : draft.bonds) {
    if (bond.order != BondOrder::Single) continue;
    const std::size_t a = bond.begin.value;
    const std::size_t b = bond.end.value;
    const AtomPdbResidueInfo* ra = pdb_record_of(draft.atoms[a]);
    const AtomPdbResidueInfo* rb = pdb_record_of(draft.atoms[b]);
    if (ra == nullptr || rb == nullptr || !same_pdb_residue(*ra, *rb)) continue;
    if (ra->is_hetero_atom || rb->is_hetero_atom) continue;
    if (has_double[a] || has_double[b]) continue;
    const std::array<char, 3> code = template_residue_code(ra->residue_name);
    const std::string_view residue(code.data(), 3);
    const std::array<char, 4> columns_a = pdb_columns_name(ra->atom_name);
    const std::array<char, 4> columns_b = pdb_columns_name(rb->atom_name);
    const std::string_view name_a(columns_a.data(), 4);
    const std::string_view name_b(columns_b.data(), 4);
    for (const DoubleBondRow& row : table) {
      if (row.residue != residue) continue;
      if ((row.first == name_a && row.second == name_b) ||
          (row.first == name_b && row.second == name_a)) {
        bond.order = BondOrder::Double;
        has_double[a] = true;
        has_double[b] = true;
        break;
      }
    }
  }
}

// A neutral nitrogen with four bonds' worth of valence is a cation
// (lysine's NZ with its three hydrogens, a protonated terminus).
std::expected<void, PdbPostprocessError> charge_four_valent_nitrogens(
    model::TopologyBlock& topology) {
  for (std::size_t i = 0; i < topology.atoms.size(); ++i) {
    Atom& atom = topology.atoms[i];
    if (atom.atomic_number != 7 || atom.body.formal_charge != 0) continue;
    auto valence = core::calc_explicit_valence(topology.atoms, topology.bonds, topology.adjacency,
                                               AtomId{i}, false, false);
    if (!valence) return chemistry_error(PdbChemistryError::Valence{std::move(valence.error())});
    if (*valence == 4) atom.body.formal_charge = 1;
  }
  return {};
}

bool kept_stereocentre(std::string_view residue, std::string_view atom) {
  static constexpr std::string_view kAlphaOnly[] = {"ALA", "ARG", "ASN", "ASP", "CYS", "GLN",
                                                    "GLU", "HIS", "LEU", "LYS", "MET", "PHE",
                                                    "PRO", "SER", "TRP", "TYR", "VAL"};
  residue = residue.substr(0, 3);
  const std::array<char, 4> columns = pdb_columns_name(atom);
  atom = std::string_view(columns.data(), 4);
  if (residue == "ILE" || residue == "THR") return atom == " CA " || atom == " CB ";
  if (atom != " CA ") return false;
  return std::ranges::find(kAlphaOnly, residue) != std::end(kAlphaOnly);
}

std::expected<void, PdbPostprocessError> clear_nonstandard_residue_chirality(
    model::TopologyBlock& topology) {
  for (Atom& atom : topology.atoms) {
    if (atom.body.chiral_tag == model::ChiralTag::Unspecified) continue;
    const AtomPdbResidueInfo* info = pdb_record_of(atom);
    if (info == nullptr || info->is_hetero_atom) continue;
    if (kept_stereocentre(info->residue_name, info->atom_name)) continue;
    atom.body.chiral_tag = model::ChiralTag::Unspecified;
    if (!atom.body.props.contains(kCipCode)) continue;
    auto removed = model::remove_computed_property(atom.body.props, kCipCode);
    if (!removed) {
      model::AtomPropertyError error = std::visit(
          [](auto& kind) -> model::AtomPropertyError {
            using Kind = std::remove_cvref_t<decltype(kind)>;
            if constexpr (std::is_same_v<Kind, model::PropertyStoreError::EmptyKey>) {
              return model::AtomPropertyError{model::AtomPropertyError::EmptyKey{}};
            } else {
              return model::AtomPropertyError{
                  model::AtomPropertyError::ComputedListKind{std::move(kind.source)}};
            }
          },
          removed.error().variant());
      return chemistry_error(PdbChemistryError::AtomProperty{std::move(error)});
    }
  }
  return {};
}

model::CoordinateBlock conformer_of(std::vector<std::array<double, 3>> positions) {
  model::CoordinateBlock coordinates;
  if (positions.empty()) return coordinates;
  model::Conformer3D conformer;
  conformer.is_3d = std::ranges::any_of(positions, [](const auto& p) { return p[2] != 0.0; });
  conformer.coordinates = std::move(positions);
  coordinates.conformers_3d.push_back(std::move(conformer));
  coordinates.source_coordinate_dim = model::CoordinateDimension::ThreeD;
  return coordinates;
}

}  // namespace

std::expected<PdbMoleculeParts, PdbPostprocessError> perceive_pdb_chemistry(
    const BioStructure& structure, const BioMoleculeParams& params) {
  if (auto valid = structure.validate(); !valid) {
    return fail(PdbPostprocessError::Structure{std::move(valid.error())});
  }
  // A structure of millions of atoms takes seconds: a Ctrl-C ends the
  // conversion between its steps (and in the bonding by distance). One of
  // fewer atoms is over in moments and takes no handler.
  std::optional<InterruptScope> interrupt_scope;
  if (structure.num_atoms() > kAtomsWithoutInterruptScope) interrupt_scope.emplace();
  const auto interrupted = [] { return fail(PdbPostprocessError::Interrupted{}); };
  Draft draft;
  const auto serial_map = collect_atoms(structure, params, draft);
  if (interrupt_requested()) return interrupted();
  // A position that is no number would make a conformer no writer can put
  // back into a file (and would bond to every atom near the origin).
  for (std::size_t row = 0; row < draft.positions.size(); ++row) {
    for (std::size_t axis = 0; axis < 3; ++axis) {
      if (std::isfinite(draft.positions[row][axis])) continue;
      static constexpr std::string_view kAxes[] = {"x", "y", "z"};
      return chemistry_error(PdbChemistryError::Coordinates{
          model::CoordinateBlockError::NonFiniteCoordinate{"3D", 0, row, kAxes[axis]}});
    }
  }
  add_conect_bonds(structure, serial_map, draft);
  if (interrupt_requested()) return interrupted();

  // The rows so far must make a topology before any rule reads them.
  if (auto checked = model::topology_from_rows(draft.atoms, draft.bonds, {}, {}); !checked) {
    return fail(PdbPostprocessError::Topology{std::move(checked.error())});
  }
  if (interrupt_requested()) return interrupted();
  if (params.proximity_bonding && !draft.atoms.empty()) {
    if (auto added = connect_by_proximity(draft); !added) return std::unexpected(added.error());
    keep_nearest_hydrogen_bond(draft);
  }
  if (interrupt_requested()) return interrupted();
  if (params.proximity_bonding || (params.flavor & kBioFlavorResidueBondOrders) != 0) {
    standard_residue_double_bonds(draft);
  }
  auto built = model::topology_from_rows(std::move(draft.atoms), std::move(draft.bonds), {}, {});
  if (!built) return fail(PdbPostprocessError::Topology{std::move(built.error())});
  model::TopologyBlock topology = std::move(*built);
  if (auto charged = charge_four_valent_nitrogens(topology); !charged) {
    return std::unexpected(charged.error());
  }
  model::CoordinateBlock coordinates = conformer_of(std::move(draft.positions));
  if (interrupt_requested()) return interrupted();

  std::optional<core::RingInfo> rings;
  if (params.sanitize) {
    if (params.remove_hs) {
      auto removed = core::remove_hydrogens(topology, coordinates, model::MoleculeProperties{},
                                            core::RemoveHsParams{}, nullptr);
      if (!removed) {
        return fail(PdbPostprocessError::Hydrogens{std::move(removed.error())});
      }
      topology = std::move(removed->topology);
      coordinates = std::move(removed->coordinates);
      if (removed->ring_info) rings = *removed->ring_info;
    } else {
      auto sanitized = core::sanitize_working_copy(topology, core::sanitize_operations::all);
      if (!sanitized) {
        return fail(PdbPostprocessError::Sanitize{std::move(sanitized.error())});
      }
      topology = std::move(sanitized->topology);
      rings = std::move(sanitized->ring_info);
    }
  }
  if (interrupt_requested()) return interrupted();
  auto valences =
      core::assign_valences(topology.atoms, topology.bonds, topology.adjacency, false);
  if (!valences) {
    return fail(PdbPostprocessError::Valence{std::move(valences.error())});
  }
  auto tagged = core::assign_chiral_tags_from_3d(topology, coordinates.conformers_3d, *valences,
                                                 core::StructureTagParams{-1, true});
  if (!tagged) return fail(PdbPostprocessError::Stereo{std::move(tagged.error())});
  topology = std::move(tagged->topology);
  if (auto cleared = clear_nonstandard_residue_chirality(topology); !cleared) {
    return std::unexpected(cleared.error());
  }
  if (interrupt_requested()) return interrupted();
  PdbMoleculeParts parts{std::move(topology), std::move(coordinates), std::nullopt, std::nullopt};
  // Only a sanitised molecule counts as prepared: an unsanitised one keeps
  // whatever the structure said, as a molecule read without sanitising does.
  // Chiral tags change neither valences nor rings, so both still describe
  // the finished topology.
  if (params.sanitize) {
    parts.valences = std::move(*valences);
    if (rings && rings->initialized && rings->find_type == core::RingFindType::SymmSssr &&
        rings->atom_members.size() == parts.topology.atoms.size() &&
        rings->bond_members.size() == parts.topology.bonds.size()) {
      parts.ring_info = std::move(rings);
    }
  }
  return parts;
}

}  // namespace tarvex::bio
