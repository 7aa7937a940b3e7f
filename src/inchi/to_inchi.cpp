/*
 * Turns a molecule into InChI text through the library's C interface. molecule_to_inchi has the
 * molecule copied into an adapter view and its options completed; convert_view_to_inchi then
 * prepares that view, fills the library's atom, bond and stereo arrays from it and makes the call
 * under the lock. The preparing steps run in a fixed order, valences, Kekulé form, perchlorates,
 * since each reads rows the one before has settled. Bad input comes back as an unexpected value,
 * whereas a refusal by the library shows as empty bytes, which the last step turns into an error
 * with a diagnostic.
 */
#include "inchi/to_inchi.hpp"

#include <inchi_api.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <utility>

#include "core/aromaticity/kekulize.hpp"
#include "core/elements/periodic_table.hpp"
#include "inchi/library.hpp"
#include "base/utf8.hpp"
#include "model/element.hpp"
#include "ops/contract.hpp"

namespace tarvex::inchi {
namespace {

constexpr std::size_t kMaxLibraryBonds = MAXVAL;  // the library's fixed neighbour arrays
// AT_NUM is the library's signed 16-bit type for atom numbers and counts, so the limit is 32767.
constexpr std::int64_t kMaxLibraryIndex = std::numeric_limits<AT_NUM>::max();
constexpr std::uint32_t kInchiCarbon = 6;
constexpr std::uint32_t kInchiNitrogen = 7;
constexpr std::uint32_t kInchiOxygen = 8;
constexpr std::uint32_t kInchiChlorine = 17;

// Tested before narrowing casts, both ends included. Without it a charge of 200 cast to S_CHAR
// would arrive as -56.
template <class T>
bool fits_inchi(std::int64_t value) {
  return value >= std::numeric_limits<T>::min() && value <= std::numeric_limits<T>::max();
}

// Step 1: valences are computed once when any row lacks a usable value.
std::expected<void, InchiWriteError> ensure_valences(AdapterView& view) {
  for (const AdapterAtom& atom : view.atoms) {
    const bool explicit_missing = !atom.explicit_valence || *atom.explicit_valence < 0;
    // A negative value counts as missing. An atom flagged no_implicit needs no implicit value, so
    // a gap there does not start the computation.
    const bool implicit_missing =
        !atom.no_implicit && (!atom.implicit_valence || *atom.implicit_valence < 0);
    if (explicit_missing || implicit_missing) {
      if (auto done = compute_adapter_valences(view); !done) return std::unexpected(done.error());
      return {};
    }
  }
  return {};
}

// A range test, so the dative codes must stay contiguous, with kBondDativeOne first and
// kBondDativeRight last.
bool is_dative(std::uint8_t type) { return type >= kBondDativeOne && type <= kBondDativeRight; }

// The library refuses a bond of type 0 and so the whole molecule. A dative
// bond is a coordinate bond; the library's convention for a bond to a metal
// is a single bond, which the standard InChI then disconnects. Other orders
// above triple have no library type.
S_CHAR library_bond_type_above_triple(std::uint8_t type) {
  return is_dative(type) ? INCHI_BOND_TYPE_SINGLE : INCHI_BOND_TYPE_NONE;
}

// Atoms at either end of a dative bond. The library would count the single
// bond it receives in the atom's valence and add hydrogens for what is left
// (NH3->Pt would become an amide, NH2-Pt), so these atoms give their own
// hydrogen count.
std::vector<bool> dative_ends(const AdapterView& view) {
  std::vector<bool> ends(view.atoms.size(), false);
  for (const AdapterBond& bond : view.bonds) {
    if (!is_dative(bond.bond_type)) continue;
    ends[bond.begin] = true;
    ends[bond.end] = true;
  }
  return ends;
}

bool has_aromatic_part(const AdapterView& view) {
  // One mark is enough, be it the bond's flag, the bond's type or an atom's flag, because the view
  // may carry them separately.
  for (const AdapterBond& bond : view.bonds) {
    if (bond.is_aromatic || bond.bond_type == kBondAromatic) return true;
  }
  for (const AdapterAtom& atom : view.atoms) {
    if (atom.is_aromatic) return true;
  }
  return false;
}

// Step 2: aromatic bonds get single and double orders; the aromatic flags
// stay as they are.
// The kekulized topology is kept for the tetrahedral step, which needs the
// same rows.
std::expected<void, InchiWriteError> kekulize_view(AdapterView& view, const core::RingInfo* rings,
                                                   std::optional<model::TopologyBlock>& kept) {
  // With nothing aromatic the view is left alone and kept stays empty; LazyTopology then builds a
  // topology only if a stereo centre needs one.
  if (!has_aromatic_part(view)) return {};
  auto topology = adapter_view_to_topology(view);
  if (!topology) return std::unexpected(std::move(topology.error()));
  core::KekulizeParams params;
  params.mark_atoms_bonds = false;
  params.canonical = false;
  params.max_backtracks = 100;
  const auto cache = adapter_valence_cache(view.atoms);
  auto kekulized = core::kekulize_all_with_options(*topology, params, nullptr, rings,
                                                   cache ? &*cache : nullptr);
  if (!kekulized) return std::unexpected(toolkit_error(kekulized.error().message()));
  // The view has to be refreshed before the topology is moved into kept, since the move leaves the
  // source without its rows.
  if (auto refreshed =
          refresh_adapter_view(view, kekulized->topology, cache ? &*cache : nullptr);
      !refreshed) {
    return std::unexpected(std::move(refreshed.error()));
  }
  kept = std::move(kekulized->topology);
  return {};
}

// Step 3: the perchlorate drawn as [O-][Cl+3]([O-])([O-])[O-] (or with one
// neutral oxygen) is handed to the library as O=Cl(=O)(=O)[O-].
// Returns whether it changed the view.
bool clean_up_perchlorates(AdapterView& view) {
  constexpr std::size_t kMaxMatches = 1000;
  using Match = std::array<std::uint32_t, 5>;
  // Matches are collected in full before the first edit, because the edits change the very charges
  // and bond types the search tests.
  std::vector<Match> matches;
  std::set<std::array<std::uint32_t, 5>> seen;
  const auto& atoms = view.atoms;
  auto single = [&](std::uint32_t bond) { return view.bonds[bond].bond_type == kBondSingle; };
  for (std::uint32_t o1 = 0; o1 < atoms.size() && matches.size() < kMaxMatches; ++o1) {
    if (atoms[o1].atomic_number != kInchiOxygen || atoms[o1].formal_charge != -1) continue;
    for (const AdapterNeighbour& to_cl : view.neighbours[o1]) {
      if (matches.size() >= kMaxMatches) break;
      const std::uint32_t cl = to_cl.atom;
      if (atoms[cl].atomic_number != kInchiChlorine || atoms[cl].formal_charge != 3 ||
          !single(to_cl.bond)) {
        continue;
      }
      std::vector<std::uint32_t> oxygens;
      for (const AdapterNeighbour& entry : view.neighbours[cl]) {
        if (entry.atom != o1 && atoms[entry.atom].atomic_number == kInchiOxygen && single(entry.bond))
          oxygens.push_back(entry.atom);
      }
      for (std::size_t i = 0; i < oxygens.size() && matches.size() < kMaxMatches; ++i) {
        if (atoms[oxygens[i]].formal_charge != -1) continue;
        for (std::size_t j = 0; j < oxygens.size() && matches.size() < kMaxMatches; ++j) {
          if (j == i || atoms[oxygens[j]].formal_charge != -1) continue;
          for (std::size_t k = 0; k < oxygens.size() && matches.size() < kMaxMatches; ++k) {
            // The fourth oxygen may have any charge, which lets the form with one neutral oxygen
            // match. With four charged oxygens the loops meet the same atoms in 4*3*2*1 = 24
            // orders, and the sorted key keeps the first.
            if (k == i || k == j) continue;
            const Match match{o1, cl, oxygens[i], oxygens[j], oxygens[k]};
            Match key = match;
            std::sort(key.begin(), key.end());
            if (!seen.insert(key).second) continue;
            matches.push_back(match);
          }
        }
      }
    }
  }
  bool changed = false;
  for (const Match& match : matches) {
    const std::uint32_t cl = match[1];
    if (view.atoms[cl].formal_charge != 3) return changed;
    const std::array<std::uint32_t, 4> oxygens{match[0], match[2], match[3], match[4]};
    // The charges are read again here, as an earlier match may have changed them. Three of the
    // four oxygens were at -1 when collected, so two neutral ones can only come from such a
    // change.
    int neutral = 0;
    std::size_t neutral_at = 0;
    for (std::size_t k = 0; k < oxygens.size(); ++k) {
      if (view.atoms[oxygens[k]].formal_charge == 0) {
        ++neutral;
        neutral_at = k;
      }
    }
    if (neutral >= 2) return changed;
    // With no neutral oxygen the first one keeps the negative charge.
    const std::size_t keep = neutral == 1 ? neutral_at : 0;
    // The kept oxygen stays singly bonded and the other three become neutral and doubly bonded.
    // The net charge holds: four O- and Cl+3 give -1 before and -1 after; three O-, one neutral
    // oxygen and Cl+3 give 0 before and 0 after.
    for (std::size_t k = 0; k < oxygens.size(); ++k) {
      const auto bond = bond_between(view.neighbours, cl, oxygens[k]);
      if (!bond) continue;  // every matched oxygen is bonded to the chlorine
      if (k == keep) {
        view.bonds[*bond].bond_type = kBondSingle;
        if (neutral == 0) view.atoms[oxygens[k]].formal_charge = -1;
      } else {
        view.bonds[*bond].bond_type = kBondDouble;
        view.atoms[oxygens[k]].formal_charge = 0;
      }
    }
    view.atoms[cl].formal_charge = 0;
    changed = true;
  }
  return changed;
}

// Carbon, nitrogen, oxygen and the halogens fluorine (9), chlorine, bromine (35) and iodine (53),
// for which the library is asked to work out the hydrogens itself.
bool library_adds_hydrogens(std::uint32_t z) {
  return z == kInchiCarbon || z == kInchiNitrogen || z == kInchiOxygen || z == 9 || z == kInchiChlorine || z == 35 ||
         z == 53;
}

std::string valence_text(const model::AtomValenceError& error) { return error.message(); }

// The topology of the view, built the first time a tetrahedral centre asks.
class LazyTopology {
 public:
  // Holds a reference, so the view must outlive this object. One build serves each later centre,
  // because after this object is made the conversion changes no bond or charge of the view, only
  // implicit valences. The pointer from get() lives as long as the object.
  LazyTopology(const AdapterView& view, std::optional<model::TopologyBlock> known)
      : view_(view), topology_(std::move(known)) {}
  std::expected<const model::TopologyBlock*, ToolkitException> get() {
    if (!topology_) {
      auto built = adapter_view_to_topology(view_);
      if (!built) return std::unexpected(std::move(built.error()));
      topology_ = std::move(*built);
    }
    return &*topology_;
  }

 private:
  const AdapterView& view_;
  std::optional<model::TopologyBlock> topology_;
};

// The implicit hydrogen count of a tetrahedral centre, stored in its row.
std::expected<void, ToolkitException> refresh_centre_hydrogens(AdapterView& view,
                                                               LazyTopology& lazy,
                                                               std::uint32_t atom) {
  auto topology = lazy.get();
  if (!topology) return std::unexpected(std::move(topology.error()));
  const model::TopologyBlock& t = **topology;
  if (atom >= t.atoms.size() || atom >= view.atoms.size())
    return std::unexpected(toolkit_error("atom index out of range"));
  // The valence in the row is preferred and computed only when absent. A negative one is an error
  // here, not a sign to recompute.
  std::int32_t explicit_valence = 0;
  if (view.atoms[atom].explicit_valence) {
    explicit_valence = *view.atoms[atom].explicit_valence;
    if (explicit_valence < 0) {
      return std::unexpected(toolkit_error(valence_text(model::AtomValenceError(
          model::AtomValenceError::InvalidExplicitValenceInput{model::AtomId(atom),
                                                               explicit_valence}))));
    }
  } else {
    auto computed =
        core::calc_explicit_valence(t.atoms, t.bonds, t.adjacency, model::AtomId(atom), true, false);
    if (!computed) return std::unexpected(toolkit_error(valence_text(computed.error())));
    explicit_valence = *computed;
  }
  auto implicit = core::calc_implicit_valence(t.atoms, t.bonds, t.adjacency, model::AtomId(atom),
                                              explicit_valence, true, false);
  if (!implicit) return std::unexpected(toolkit_error(valence_text(implicit.error())));
  // Stored in the row because adapter_total_hydrogens, which tetrahedral_record calls next, works
  // from view.atoms.
  view.atoms[atom].implicit_valence = *implicit;
  return {};
}

std::expected<inchi_Stereo0D, ToolkitException> tetrahedral_record(AdapterView& view,
                                                                   LazyTopology& lazy,
                                                                   std::uint32_t atom,
                                                                   bool& ignored) {
  if (auto done = refresh_centre_hydrogens(view, lazy, atom); !done)
    return std::unexpected(std::move(done.error()));
  auto hydrogens = adapter_total_hydrogens(view.atoms, atom);
  if (!hydrogens) return std::unexpected(std::move(hydrogens.error()));
  const auto& neighbours = view.neighbours[atom];
  // A centre needs three or four partners with its hydrogens counted. A carbon with three
  // neighbours and one hydrogen gives 4 and passes, as does a sulfur with three neighbours and
  // none; five neighbours set ignored, and the empty record must then not be used.
  const std::uint64_t n = neighbours.size() + *hydrogens;
  if (n != 3 && n != 4) {
    ignored = true;
    return inchi_Stereo0D{};
  }
  inchi_Stereo0D record{};
  record.central_atom = static_cast<AT_NUM>(atom);
  record.type = INCHI_StereoType_Tetrahedral;
  const std::uint8_t tag = view.atoms[atom].chiral_tag;
  if (neighbours.size() == 4) {
    for (std::size_t k = 0; k < 4; ++k) record.neighbor[k] = static_cast<AT_NUM>(neighbours[k].atom);
    record.parity = static_cast<S_CHAR>(tag == kChiralCw ? INCHI_PARITY_EVEN : INCHI_PARITY_ODD);
  } else if (neighbours.size() == 3) {
    // The library's convention for a hydrogen or lone pair without an atom of its own is to name
    // the centre itself among the neighbours, here in first place.
    record.neighbor[0] = static_cast<AT_NUM>(atom);
    for (std::size_t k = 0; k < 3; ++k)
      record.neighbor[k + 1] = static_cast<AT_NUM>(neighbours[k].atom);
    // The tag's number is passed on as the parity, so this branch depends on the numeric values of
    // kChiralCw and kChiralCcw. The four-neighbour branch above chooses by name instead.
    record.parity = static_cast<S_CHAR>(tag);
  } else {
    // Only reached with at most two neighbours: n is at most 4, and the sizes 3 and 4 are handled
    // above.
    for (std::size_t k = 0; k < neighbours.size() && k < 4; ++k)
      record.neighbor[k] = static_cast<AT_NUM>(neighbours[k].atom);
    record.parity = static_cast<S_CHAR>(tag);
  }
  return record;
}

// The numbers are the library's bond stereo codes. The sign tells which end is the narrow one:
// positive for the atom whose row holds the bond, negative for its neighbour. A double bond of
// either geometry has no narrow end, so its 3 takes no sign.
std::int8_t wedge_code(std::uint8_t direction, int sign) {
  switch (direction) {
    case kBeginWedge:
      return static_cast<std::int8_t>(sign);
    case kBeginDash:
      return static_cast<std::int8_t>(6 * sign);
    case kUnknownDirection:
      return static_cast<std::int8_t>(4 * sign);
    case kEitherDouble:
      return 3;
    default:
      return 0;
  }
}

bool is_neighbour(const AdapterView& view, std::uint32_t atom, std::uint32_t other) {
  for (const AdapterNeighbour& entry : view.neighbours[atom]) {
    if (entry.atom == other) return true;
  }
  return false;
}

std::optional<std::uint32_t> first_other_neighbour(const AdapterView& view, std::uint32_t atom,
                                                   std::uint32_t excluded) {
  for (const AdapterNeighbour& entry : view.neighbours[atom]) {
    if (entry.atom != excluded) return entry.atom;
  }
  return std::nullopt;
}

std::string copied(const char* text) { return text == nullptr ? std::string() : std::string(text); }

}  // namespace

// The source must contain a NUL, and what follows it is ignored. Each '/' before it becomes '-',
// wherever it stands. The buffer needs room for the NUL too: "/SNon" has five characters and needs
// six. On refusal the buffer is left unwritten.
CopyOptionsResult copy_inchi_options(std::string_view source, std::span<char> buffer) {
  const std::size_t nul = source.find('\0');
  if (nul == std::string_view::npos) return CopyOptionsResult::NoNul;
  if (nul >= buffer.size()) return CopyOptionsResult::BufferTooSmall;
  for (std::size_t i = 0; i < nul; ++i) buffer[i] = source[i] == '/' ? '-' : source[i];
  buffer[nul] = '\0';
  return CopyOptionsResult::Copied;
}

std::expected<InchiBytes, InchiWriteError> convert_view_to_inchi(
    AdapterView view, InchiLibraryOutput& output, std::optional<std::string_view> options,
    const core::RingInfo* rings) {
  InchiBytes result;
  // Must come before the Kekulé step, which builds its valence cache from these rows. The view was
  // taken by value, so the edits stay out of the caller's copy.
  if (auto done = ensure_valences(view); !done) return std::unexpected(std::move(done.error()));
  std::optional<model::TopologyBlock> topology;
  if (auto done = kekulize_view(view, rings, topology); !done)
    return std::unexpected(std::move(done.error()));
  // The repair changes the view but not the kept topology, so a stale one is dropped and
  // LazyTopology rebuilds it from the view.
  if (clean_up_perchlorates(view)) topology.reset();

  const std::size_t atom_count = view.atoms.size();
  // Only the first conformer is used, and the loop below indexes it by atom, so its length must
  // match. With no conformer the coordinates stay 0.
  if (!view.conformers.empty() && view.conformers.front().size() != atom_count)
    return std::unexpected(ConformerRowCountMismatch{});
  // Past this test an atom index fits AT_NUM, which the casts below rely on.
  if (atom_count > static_cast<std::size_t>(kMaxLibraryIndex))
    return std::unexpected(SourcePortError::SourceIntegerOverflow);

  const core::PeriodicTable& table = core::periodic_table();
  std::vector<inchi_Atom> atoms(atom_count);
  std::vector<inchi_Stereo0D> stereo;
  LazyTopology lazy(view, std::move(topology));
  const std::vector<bool> dative = dative_ends(view);
  for (std::uint32_t i = 0; i < atom_count; ++i) {
    inchi_Atom& out = atoms[i];
    // Zeroing starts num_bonds at 0 and also supplies the NUL behind the element symbol, which is
    // copied in without one. That is why a symbol as long as ATOM_EL_LEN is refused.
    std::memset(&out, 0, sizeof out);
    if (!view.conformers.empty()) {
      const auto& p = view.conformers.front()[i];
      out.x = p[0];
      out.y = p[1];
      out.z = p[2];
    }
    const AdapterAtom& row = view.atoms[i];
    auto z = check_atomic_number(row.atomic_number);
    if (!z) return std::unexpected(std::move(z.error()));
    const std::string_view symbol = model::Element::from_atomic_number(*z)->symbol();
    if (symbol.size() >= ATOM_EL_LEN || symbol.find('\0') != std::string_view::npos)
      return std::unexpected(ElementSymbolDoesNotFit{});
    std::memcpy(out.elname, symbol.data(), symbol.size());
    if (row.isotope != 0) {
      // The library takes an isotope as a flag value of 10000 plus the shift from the rounded
      // atomic weight. For carbon-13 that is 10000 + 13 - 12.011 = 10000.989, which rounds to
      // 10001, a shift of +1.
      const double shift = static_cast<double>(ISOTOPIC_SHIFT_FLAG) + row.isotope -
                           table.rows[*z].atomic_weight;
      const auto mass = static_cast<std::int64_t>(std::floor(shift + 0.5));
      if (!fits_inchi<AT_NUM>(mass)) return std::unexpected(SourcePortError::SourceIntegerOverflow);
      out.isotopic_mass = static_cast<AT_NUM>(mass);
    }
    if (!fits_inchi<S_CHAR>(row.formal_charge))
      return std::unexpected(SourcePortError::SourceIntegerOverflow);
    out.charge = static_cast<S_CHAR>(row.formal_charge);
    out.radical = 0;
    // The value -1 asks the library to add hydrogens up to the usual valence. That would be wrong
    // for a radical: methyl would be filled up to methane, so it gets its own count of 3. Other
    // elements and the ends of dative bonds get their own count too.
    if (library_adds_hydrogens(row.atomic_number) && row.radical_electrons == 0 && !dative[i]) {
      out.num_iso_H[0] = -1;
    } else {
      auto hydrogens = adapter_total_hydrogens(view.atoms, i);
      if (!hydrogens) return std::unexpected(std::move(hydrogens.error()));
      if (*hydrogens > static_cast<std::uint32_t>(std::numeric_limits<S_CHAR>::max()))
        return std::unexpected(SourcePortError::SourceIntegerOverflow);
      out.num_iso_H[0] = static_cast<S_CHAR>(*hydrogens);
    }
    if (row.chiral_tag == kChiralCw || row.chiral_tag == kChiralCcw) {
      bool ignored = false;
      auto record = tetrahedral_record(view, lazy, i, ignored);
      if (!record) return std::unexpected(std::move(record.error()));
      if (ignored) {
        // Level 0 marks a note that library_diagnostic leaves out. The conversion goes on, just
        // without a stereo record for this atom.
        result.diagnostics.push_back(
            {"tetrahedral chirality on atom with <3 or >4 neighbors will be ignored.\n", 0});
      } else {
        stereo.push_back(*record);
      }
    }
  }

  for (const AdapterBond& bond : view.bonds) {
    // Each bond is entered once, in the row of its lower-numbered atom. The limit below therefore
    // counts the bonds held in that row and not the atom's full degree.
    const std::uint32_t a = std::min(bond.begin, bond.end);
    const std::uint32_t b = std::max(bond.begin, bond.end);
    inchi_Atom& row = atoms[a];
    const auto k = static_cast<std::size_t>(row.num_bonds);
    if (k >= kMaxLibraryBonds) {
      result.diagnostics.push_back({" atom " + std::to_string(a) + " has too many bonds: " +
                                        std::to_string(kMaxLibraryBonds) +
                                        ". The InChI library supports at most " +
                                        std::to_string(kMaxLibraryBonds) + "\n",
                                    1});
      // This refusal is no unexpected value: the bytes stay empty, the library is not called, and
      // the level 1 diagnostic carries the reason.
      result.bytes.clear();
      return result;
    }
    row.neighbor[k] = static_cast<AT_NUM>(b);
    // Codes up to triple go over by number, so they have to agree with the library's own bond type
    // numbers.
    if (bond.bond_type <= kBondTriple) {
      row.bond_type[k] = static_cast<S_CHAR>(bond.bond_type);
    } else {
      result.diagnostics.push_back({"bond type above 3 (" + std::to_string(bond.bond_type) +
                                        ") is treated as unspecified!\n",
                                    0});
      row.bond_type[k] = library_bond_type_above_triple(bond.bond_type);
    }
    // For a wedge that begins at atom 7 and ends at atom 3, the row belongs to atom 3 and the sign
    // is -1, which says that the narrow end is at the neighbour.
    row.bond_stereo[k] = wedge_code(bond.direction, bond.begin == a ? 1 : -1);
    if (bond.stereo == kStereoAny) {
      // Coinciding double-bond atoms leave the library no geometry to read.
      atoms[a].x = atoms[b].x;
      atoms[a].y = atoms[b].y;
      atoms[a].z = atoms[b].z;
      // The record needs an outer atom on both sides. At a terminal end, such as the CH2 of a
      // vinyl group, there is none and no record is made.
      const auto na = first_other_neighbour(view, a, b);
      const auto nb = first_other_neighbour(view, b, a);
      if (na && nb) {
        inchi_Stereo0D record{};
        record.neighbor[0] = static_cast<AT_NUM>(*na);
        record.neighbor[1] = static_cast<AT_NUM>(a);
        record.neighbor[2] = static_cast<AT_NUM>(b);
        record.neighbor[3] = static_cast<AT_NUM>(*nb);
        record.central_atom = NO_ATOM;
        record.type = INCHI_StereoType_DoubleBond;
        record.parity = INCHI_PARITY_UNKNOWN;
        stereo.push_back(record);
      }
    } else if (bond.stereo >= kStereoZ && bond.stereo <= kStereoTrans &&
               bond.stereo_atoms.size() >= 2) {
      // Z, E, cis and trans; atropisomer codes are no double-bond stereo.
      const std::uint32_t s0 = bond.stereo_atoms[0];
      const std::uint32_t s1 = bond.stereo_atoms[1];
      // The record must run outer atom, a, b, outer atom, and a is the lower-numbered end, not
      // always the one stereo_atoms[0] is bonded to. For a bond 5=2 with stereo atoms 6 (on 5) and
      // 1 (on 2), a is 2, so the record reads 1, 2, 5, 6.
      const bool s0_on_a = is_neighbour(view, a, s0);
      inchi_Stereo0D record{};
      record.neighbor[0] = static_cast<AT_NUM>(s0_on_a ? s0 : s1);
      record.neighbor[1] = static_cast<AT_NUM>(a);
      record.neighbor[2] = static_cast<AT_NUM>(b);
      record.neighbor[3] = static_cast<AT_NUM>(s0_on_a ? s1 : s0);
      record.central_atom = NO_ATOM;
      record.type = INCHI_StereoType_DoubleBond;
      // Odd says that the two outer atoms lie on the same side, even that they lie on opposite
      // sides.
      record.parity = static_cast<S_CHAR>(
          bond.stereo == kStereoZ || bond.stereo == kStereoCis ? INCHI_PARITY_ODD
                                                               : INCHI_PARITY_EVEN);
      stereo.push_back(record);
    }
    ++row.num_bonds;
  }
  if (stereo.size() > static_cast<std::size_t>(kMaxLibraryIndex))
    return std::unexpected(SourcePortError::SourceIntegerOverflow);

  // Without options the library still gets a valid empty string and not a null pointer.
  std::vector<char> option_buffer(1, '\0');
  if (options) {
    const std::size_t nul = options->find('\0');
    if (nul == std::string_view::npos) return std::unexpected(InvalidOptionBytes{});
    option_buffer.assign(nul + 1, '\0');
    if (copy_inchi_options(*options, option_buffer) != CopyOptionsResult::Copied)
      return std::unexpected(InvalidOptionBytes{});
  }

  inchi_Input input{};
  // The library reads straight from these vectors, so none of them may grow or go away before the
  // call returns.
  input.atom = atoms.empty() ? nullptr : atoms.data();
  input.stereo0D = stereo.empty() ? nullptr : stereo.data();
  input.szOptions = option_buffer.data();
  input.num_atoms = static_cast<AT_NUM>(atom_count);
  input.num_stereo0D = static_cast<AT_NUM>(stereo.size());
  inchi_Output library_output{};
  {
    // The lock spans the call, the copying and the release. The strings belong to the library
    // until FreeINCHI, so they must be copied before it.
    auto lock = lock_library();
    const int code = GetINCHI(&input, &library_output);
    // The code is stored and not judged here. A null identifier becomes empty bytes, and that is
    // what marks a failure further on.
    output.return_code = code;
    if (library_output.szAuxInfo != nullptr) output.aux_info = copied(library_output.szAuxInfo);
    if (library_output.szMessage != nullptr) output.message = copied(library_output.szMessage);
    if (library_output.szLog != nullptr) output.log = copied(library_output.szLog);
    result.bytes = copied(library_output.szInChI);
    FreeINCHI(&library_output);
  }
  return result;
}

std::expected<AdapterView, std::string> molecule_adapter_view(const ops::Molecule& molecule) {
  const ops::DerivedCache& derived = molecule.derived();
  std::optional<core::ValenceRows> rows;
  // Cached valences count only while their validity bit is set. Otherwise a null pointer is
  // passed, and ensure_valences later fills in what the rows lack.
  if ((derived.validity & ops::derived::valence) != 0 && derived.valence_cache) {
    const ops::ValenceCache& cache = *derived.valence_cache;
    rows.emplace();
    rows->explicit_valence.assign(cache.explicit_valence.begin(), cache.explicit_valence.end());
    rows->implicit_hydrogens.assign(cache.implicit_hydrogens.begin(),
                                    cache.implicit_hydrogens.end());
  }
  return build_adapter_view(molecule.topology(), molecule.coordinates(), rows ? &*rows : nullptr);
}

const core::RingInfo* molecule_ring_info(const ops::Molecule& molecule) {
  const ops::DerivedCache& derived = molecule.derived();
  if ((derived.validity & ops::derived::ring_info) == 0 || !derived.ring_info) return nullptr;
  // A borrowed pointer into the molecule's cache: it must not be kept longer than the molecule or
  // past a change of its derived data.
  return derived.ring_info.get();
}

std::string library_diagnostic(const InchiLibraryOutput& output,
                               std::span<const InchiConversionDiagnostic> diagnostics) {
  std::string text = return_code_words(output.return_code);
  if (!output.message.empty()) text += ": " + utf8_lossy(output.message);
  for (const InchiConversionDiagnostic& diagnostic : diagnostics) {
    if (diagnostic.level == 0) continue;
    std::string_view line = diagnostic.text;
    // Newlines at the end and spaces in front are stripped, so " atom 4 has too many bonds\n"
    // joins the text cleanly. The inner test is needed because removing the newline may leave the
    // line empty, and front() is not allowed then.
    while (!line.empty() && (line.back() == '\n' || line.front() == ' ')) {
      if (line.back() == '\n') line.remove_suffix(1);
      if (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    }
    text += "; ";
    text += line;
  }
  return text;
}

std::expected<std::string, InchiError> inchi_text_from_bytes(std::string_view bytes,
                                                             std::string_view operation,
                                                             std::string diagnostic) {
  if (bytes.empty()) {
    return std::unexpected(InchiError(InchiErrorKind::InvalidInput, operation,
                                      "the InChI engine returned no identifier",
                                      std::move(diagnostic)));
  }
  // Invalid UTF-8 is refused and not repaired as in a message, since a changed identifier would no
  // longer be the one the library gave.
  if (std::string problem = utf8_problem(bytes); !problem.empty())
    return std::unexpected(
        InchiError(InchiErrorKind::InvalidSourceOutput, operation, std::move(problem)));
  return std::string(bytes);
}

std::expected<InchiBytes, InchiError> convert_molecule_to_inchi(const ops::Molecule& molecule,
                                                                std::string_view options,
                                                                InchiLibraryOutput& output,
                                                                std::string_view operation) {
  auto view = molecule_adapter_view(molecule);
  if (!view) return std::unexpected(InchiError(InchiErrorKind::Toolkit, "inchi_model", view.error()));
  // Only the bytes before a NUL count; the auxiliary layer is never handed
  // back, so the library is spared writing it.
  std::string option_bytes(options.substr(0, options.find('\0')));
  // The space keeps the caller's last option apart from the added one: "/SNon" becomes "/SNon
  // -AuxNone", and copy_inchi_options later makes it "-SNon -AuxNone".
  if (!option_bytes.empty()) option_bytes.push_back(' ');
  option_bytes += "-AuxNone";
  // convert_view_to_inchi refuses options without a NUL, so it is made part of the string's
  // length.
  option_bytes.push_back('\0');
  auto converted =
      convert_view_to_inchi(std::move(*view), output, option_bytes, molecule_ring_info(molecule));
  if (!converted) return std::unexpected(to_inchi_error(converted.error(), operation));
  return std::move(*converted);
}

std::expected<std::string, InchiError> molecule_to_inchi(const ops::Molecule& molecule,
                                                         std::string_view options) {
  InchiLibraryOutput output;
  auto converted = convert_molecule_to_inchi(molecule, options, output, "mol_to_inchi");
  if (!converted) return std::unexpected(std::move(converted.error()));
  std::string diagnostic;
  // The diagnostic is built only for a missing identifier. When the library warns but still gives
  // one, the text is returned and the warning is not passed on.
  if (converted->bytes.empty()) diagnostic = library_diagnostic(output, converted->diagnostics);
  return inchi_text_from_bytes(converted->bytes, "to_inchi", std::move(diagnostic));
}

}  // namespace tarvex::inchi
