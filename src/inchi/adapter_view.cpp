/*
 * Converts between topology rows and the flat AdapterView the InChI callbacks work on, and runs
 * valence, CIP rank, stereo, sanitize and hydrogen-removal steps on such a view. Each step
 * rebuilds a topology from the view, calls the core routine and writes the result back, field by
 * field or by replacing the view. ToolkitState carries ring info between steps and the perceived
 * topology out of the stereo step. CIP ranks and stereo fail unless every atom's valences are set,
 * so compute_adapter_valences, or another step that fills them, has to run first.
 */
#include "inchi/adapter_view.hpp"

#include <limits>
#include <utility>

#include "core/hydrogens/hydrogens.hpp"
#include "core/rings/ring_finding.hpp"
#include "core/sanitize/sanitize.hpp"
#include "core/stereo/cip_ranks.hpp"
#include "core/stereo/legacy_stereo.hpp"
#include "model/molecule_properties.hpp"
#include "model/property_value.hpp"

namespace tarvex::inchi {
namespace {

// Shared by the narrowing checks in both directions, and by adapter_total_hydrogens for a negative
// count.
constexpr std::string_view kOutOfRange = "out of range integral type conversion attempted";
constexpr std::string_view kNeedsValences = "InChI callback requires the source property cache";

// The value is compared at 64 bits, before any cast: for std::int8_t, -128 passes and 128 does
// not.
template <class T>
bool fits(std::int64_t value) {
  return value >= std::numeric_limits<T>::min() && value <= std::numeric_limits<T>::max();
}

// Rebuilds the neighbour lists from scratch, so it needs the atoms and bonds in place. Each bond
// is entered at both ends with its row number, and lists follow bond order.
std::expected<void, std::string> build_adapter_graph(AdapterView& view) {
  const std::uint64_t atom_count = view.atoms.size();
  view.neighbours.assign(view.atoms.size(), {});
  for (std::size_t k = 0; k < view.bonds.size(); ++k) {
    const AdapterBond& bond = view.bonds[k];
    for (const std::uint32_t end : {bond.begin, bond.end}) {
      // Has to precede the push_backs, which index by atom without a test; a bond number beyond 32
      // bits would not fit the neighbour entry.
      if (end >= atom_count || k > std::numeric_limits<std::uint32_t>::max()) {
        return std::unexpected(render(AdapterGraphError{k, end, atom_count}));
      }
    }
    const auto index = static_cast<std::uint32_t>(k);
    view.neighbours[bond.begin].push_back({bond.end, index});
    view.neighbours[bond.end].push_back({bond.begin, index});
  }
  return {};
}

// The conformer the InChI library sees, as (x, y, z) points.
std::expected<std::optional<AdapterConformer>, std::string> choose_conformer(
    const model::CoordinateBlock& coordinates) {
  // Only the first conformer of a kind is used, and 2D points get z = 0. Having no conformer is a
  // valid result, distinct from the error below.
  auto from_2d = [&]() -> std::optional<AdapterConformer> {
    if (coordinates.conformers_2d.empty()) return std::nullopt;
    AdapterConformer points;
    points.reserve(coordinates.conformers_2d.front().coordinates.size());
    for (const auto& p : coordinates.conformers_2d.front().coordinates)
      points.push_back({p[0], p[1], 0.0});
    return points;
  };
  auto from_3d = [&]() -> std::optional<AdapterConformer> {
    if (coordinates.conformers_3d.empty()) return std::nullopt;
    return coordinates.conformers_3d.front().coordinates;
  };
  // Without a recorded order nothing tells which kind came first. One kind alone is unambiguous;
  // both together are refused.
  if (!coordinates.source_conformer_order) {
    const bool has_2d = !coordinates.conformers_2d.empty();
    const bool has_3d = !coordinates.conformers_3d.empty();
    if (has_2d && has_3d) {
      return std::unexpected(std::string(
          "mixed coordinate collections lack their source conformer order"));
    }
    return has_2d ? from_2d() : from_3d();
  }
  const auto& order = *coordinates.source_conformer_order;
  if (order.empty()) return std::optional<AdapterConformer>{};
  // Only the first entry counts, and it picks the kind: an order that opens with 2D yields the
  // first 2D conformer even if 3D ones follow.
  return order.front() != model::kConformerOrder2D ? from_3d() : from_2d();
}

ToolkitException property_failure(const Error& error) { return toolkit_error(error.message()); }

}  // namespace

// `valences` may be null; the atoms' valence fields then stay unset, and steps that need them
// report an error.
std::expected<AdapterView, std::string> build_adapter_view(
    const model::TopologyBlock& topology, const model::CoordinateBlock& coordinates,
    const core::ValenceRows* valences) {
  AdapterView view;
  auto conformer = choose_conformer(coordinates);
  if (!conformer) return std::unexpected(std::move(conformer.error()));
  if (*conformer) view.conformers.push_back(std::move(**conformer));

  view.atoms.reserve(topology.atoms.size());
  for (std::size_t i = 0; i < topology.atoms.size(); ++i) {
    const model::Atom& atom = topology.atoms[i];
    const model::AtomProperties& body = atom.body;
    AdapterAtom row;
    row.atomic_number = atom.atomic_number;
    row.formal_charge = body.formal_charge;
    row.explicit_h_count = body.explicit_hydrogens;
    row.is_aromatic = body.is_aromatic;
    row.no_implicit = body.no_implicit;
    row.radical_electrons = body.radical_electrons;
    row.chiral_tag = static_cast<std::uint8_t>(body.chiral_tag);
    // The view writes "no isotope" as 0, and adapter_view_to_topology maps 0 back to an absent
    // value.
    row.isotope = body.isotope.value_or(0);
    // The rank is taken only if the property is stored as an unsigned integer; any other kind
    // leaves cip_rank unset.
    if (const model::PropertyValue* rank = body.props.get(core::cip_rank_key)) {
      if (const std::uint32_t* value = rank->if_uint()) row.cip_rank = *value;
    }
    // Both rows must reach this atom, so an atom gets either both values or neither.
    if (valences != nullptr && i < valences->explicit_valence.size() &&
        i < valences->implicit_hydrogens.size()) {
      row.explicit_valence = valences->explicit_valence[i];
      row.implicit_valence = valences->implicit_hydrogens[i];
    }
    view.atoms.push_back(row);
  }

  view.bonds.reserve(topology.bonds.size());
  constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();
  for (const model::Bond& bond : topology.bonds) {
    // Ids are checked before the casts, which would otherwise wrap a large id onto some other
    // atom.
    if (bond.begin.value > kMax32 || bond.end.value > kMax32)
      return std::unexpected(std::string(kOutOfRange));
    AdapterBond row;
    row.begin = static_cast<std::uint32_t>(bond.begin.value);
    row.end = static_cast<std::uint32_t>(bond.end.value);
    row.stereo_atoms.reserve(bond.stereo_atoms.size());
    for (const model::AtomId s : bond.stereo_atoms) {
      if (s.value > kMax32) return std::unexpected(std::string(kOutOfRange));
      row.stereo_atoms.push_back(static_cast<std::uint32_t>(s.value));
    }
    row.is_aromatic = bond.is_aromatic;
    row.direction = static_cast<std::uint8_t>(bond.direction);
    row.stereo = static_cast<std::uint8_t>(bond.stereo);
    row.bond_type = static_cast<std::uint8_t>(bond.order);
    view.bonds.push_back(std::move(row));
  }
  // Comes last because it reads the finished rows; this is also where bond ends beyond the atom
  // count are caught.
  if (auto graph = build_adapter_graph(view); !graph) return std::unexpected(graph.error());
  return view;
}

// The reverse of build_adapter_view for atoms and bonds; conformers and the cached valences are
// not carried over. Ids are the row positions, so results from a core routine can be matched to
// the view by index.
std::expected<model::TopologyBlock, ToolkitException> adapter_view_to_topology(
    const AdapterView& view) {
  std::vector<model::Atom> atoms;
  atoms.reserve(view.atoms.size());
  for (std::size_t i = 0; i < view.atoms.size(); ++i) {
    const AdapterAtom& row = view.atoms[i];
    auto z = check_atomic_number(row.atomic_number);
    if (!z) return std::unexpected(z.error());
    // The topology keeps these fields in 8 bits, the isotope in 16. A hydrogen count of 256 would
    // become 0 if it were cast unchecked.
    if (!fits<std::int8_t>(row.formal_charge) || row.explicit_h_count > 0xFF ||
        row.radical_electrons > 0xFF || row.isotope > 0xFFFF) {
      return std::unexpected(toolkit_error(std::string(kOutOfRange)));
    }
    model::Atom atom;
    atom.id = model::AtomId(i);
    atom.atomic_number = *z;
    atom.body.formal_charge = static_cast<std::int8_t>(row.formal_charge);
    atom.body.explicit_hydrogens = static_cast<std::uint8_t>(row.explicit_h_count);
    atom.body.radical_electrons = static_cast<std::uint8_t>(row.radical_electrons);
    if (row.isotope != 0) atom.body.isotope = static_cast<std::uint16_t>(row.isotope);
    atom.body.is_aromatic = row.is_aromatic;
    atom.body.no_implicit = row.no_implicit;
    atom.body.chiral_tag = static_cast<model::ChiralTag>(row.chiral_tag);
    if (row.cip_rank) {
      // The key is also listed as a computed property, besides the value being stored under it. If
      // the listing fails, no value is stored.
      if (auto listed = model::add_computed_prop_key(atom.body.props, core::cip_rank_key);
          !listed) {
        return std::unexpected(property_failure(listed.error()));
      }
      if (auto stored = atom.body.props.insert(model::PropertyText(core::cip_rank_key),
                                               model::PropertyValue::uint32(*row.cip_rank));
          !stored) {
        return std::unexpected(property_failure(stored.error()));
      }
    }
    atoms.push_back(std::move(atom));
  }
  std::vector<model::Bond> bonds;
  bonds.reserve(view.bonds.size());
  for (std::size_t k = 0; k < view.bonds.size(); ++k) {
    const AdapterBond& row = view.bonds[k];
    model::Bond bond;
    bond.id = model::BondId(k);
    bond.begin = model::AtomId(row.begin);
    bond.end = model::AtomId(row.end);
    bond.order = static_cast<model::BondOrder>(row.bond_type);
    bond.stereo = static_cast<model::BondStereo>(row.stereo);
    bond.direction = static_cast<model::BondDirection>(row.direction);
    bond.is_aromatic = row.is_aromatic;
    bond.stereo_atoms.reserve(row.stereo_atoms.size());
    for (const std::uint32_t s : row.stereo_atoms) bond.stereo_atoms.emplace_back(s);
    bonds.push_back(std::move(bond));
  }
  auto topology = model::topology_from_rows(std::move(atoms), std::move(bonds), {}, {});
  if (!topology) return std::unexpected(toolkit_error(topology.error().message()));
  return std::move(*topology);
}

// Rebuilds atoms, bonds and neighbours but keeps the conformers, so the atoms must still be the
// same ones in the same order. Valences are replaced too: passing null clears them.
std::expected<void, ToolkitException> refresh_adapter_view(AdapterView& view,
                                                           const model::TopologyBlock& topology,
                                                           const core::ValenceRows* valences) {
  auto rebuilt = build_adapter_view(topology, model::CoordinateBlock{}, valences);
  if (!rebuilt) return std::unexpected(toolkit_error(std::move(rebuilt.error())));
  // Done only once the rebuild has succeeded, so a failure leaves the view as it was.
  rebuilt->conformers = std::move(view.conformers);
  view = std::move(*rebuilt);
  return {};
}

// All or nothing: one atom without either value makes the whole result empty. With no atoms the
// rows are empty but present.
std::optional<core::ValenceRows> adapter_valence_cache(std::span<const AdapterAtom> atoms) {
  core::ValenceRows rows;
  rows.explicit_valence.reserve(atoms.size());
  rows.implicit_hydrogens.reserve(atoms.size());
  for (const AdapterAtom& atom : atoms) {
    if (!atom.explicit_valence || !atom.implicit_valence) return std::nullopt;
    rows.explicit_valence.push_back(*atom.explicit_valence);
    rows.implicit_hydrogens.push_back(*atom.implicit_valence);
  }
  return rows;
}

// Keeps the neighbour lists in step with the bond rows without a full rebuild. Both ends must
// already be valid atom indexes, and view.neighbours must have an entry for each atom.
void add_adapter_bond(AdapterView& view, AdapterBond bond) {
  // Taken before the push, when the size equals the row the new bond will get; the bond itself is
  // moved last because its ends are still read.
  const auto index = static_cast<std::uint32_t>(view.bonds.size());
  view.neighbours[bond.begin].push_back({bond.end, index});
  view.neighbours[bond.end].push_back({bond.begin, index});
  view.bonds.push_back(std::move(bond));
}

// Scans the list of `a` only, which is enough because each bond is entered at both ends. An index
// out of range on either side gives no bond, not an error.
std::optional<std::uint32_t> bond_between(const NeighbourLists& neighbours, std::uint32_t a,
                                          std::uint32_t b) {
  if (a >= neighbours.size()) return std::nullopt;
  for (const AdapterNeighbour& entry : neighbours[a]) {
    if (entry.atom == b) return entry.bond;
  }
  return std::nullopt;
}

// 0 to 118 pass, so an atom with no element is accepted; 119 is the first refused. The bound also
// makes the cast to 8 bits exact.
std::expected<std::uint8_t, ToolkitException> check_atomic_number(std::uint32_t z) {
  if (z > 118) return std::unexpected(toolkit_error("invalid atomic number: " + std::to_string(z)));
  return static_cast<std::uint8_t>(z);
}

// Adds the explicit count and the cached implicit one, so 1 and 2 give 3. Hydrogens present as
// atoms of their own are not looked for among the neighbours.
std::expected<std::uint32_t, ToolkitException> adapter_total_hydrogens(
    std::span<const AdapterAtom> atoms, std::uint32_t atom) {
  if (atom >= atoms.size()) return std::unexpected(toolkit_error("atom index out of range"));
  const AdapterAtom& row = atoms[atom];
  // Answered before the cache is consulted, so such an atom needs no computed valence.
  if (row.no_implicit) return row.explicit_h_count;
  if (!row.implicit_valence)
    return std::unexpected(toolkit_error("implicit valence is not initialized"));
  if (*row.implicit_valence < 0) return std::unexpected(toolkit_error(std::string(kOutOfRange)));
  return static_cast<std::uint32_t>(*row.implicit_valence) + row.explicit_h_count;
}

// ---- callbacks ----------------------------------------------------------------------

std::expected<void, ToolkitException> compute_adapter_valences(AdapterView& view) {
  // The view is changed only after the valences of all atoms are known, so an error leaves the
  // earlier values in place.
  auto topology = adapter_view_to_topology(view);
  if (!topology) return std::unexpected(std::move(topology.error()));
  // Lenient: a structure the InChI library hands back may be over-bonded
  // until the clean-up has run, and a molecule the caller built is judged by
  // the library, not here.
  auto rows =
      core::assign_valences(topology->atoms, topology->bonds, topology->adjacency, false);
  if (!rows) return std::unexpected(toolkit_error(rows.error().message()));
  for (std::size_t i = 0; i < view.atoms.size(); ++i) {
    view.atoms[i].explicit_valence = rows->explicit_valence[i];
    view.atoms[i].implicit_valence = rows->implicit_hydrogens[i];
  }
  return {};
}

// The ranks go two ways: they are written to the atoms, from where later conversions carry them
// into the topology, and returned to the caller.
std::expected<std::vector<std::uint32_t>, ToolkitException> compute_adapter_cip_ranks(
    AdapterView& view) {
  auto topology = adapter_view_to_topology(view);
  if (!topology) return std::unexpected(std::move(topology.error()));
  auto valences = adapter_valence_cache(view.atoms);
  if (!valences) return std::unexpected(toolkit_error(std::string(kNeedsValences)));
  auto ranks = core::compute_cip_ranks(*topology, *valences, nullptr);
  if (!ranks) return std::unexpected(toolkit_error(ranks.error().message()));
  const std::size_t n = std::min(ranks->size(), view.atoms.size());
  for (std::size_t i = 0; i < n; ++i) view.atoms[i].cip_rank = (*ranks)[i];
  return std::move(*ranks);
}

std::expected<void, ToolkitException> assign_adapter_stereochemistry(AdapterView& view,
                                                                     ToolkitState& state) {
  auto topology = adapter_view_to_topology(view);
  if (!topology) return std::unexpected(std::move(topology.error()));
  auto valences = adapter_valence_cache(view.atoms);
  if (!valences) return std::unexpected(toolkit_error(std::string(kNeedsValences)));
  // A moved-from optional still counts as holding a value, so the state is reset explicitly. Until
  // the step ends, the ring info lives in this local, and the later failure paths put it back.
  std::optional<core::RingInfo> rings = std::move(state.rings);
  state.rings.reset();
  // Rings are searched for only when no earlier step left any.
  if (!rings) {
    auto found = core::new_sssr_ring_info(core::ring_graph_view(*topology));
    if (!found) return std::unexpected(toolkit_error(found.error().message()));
    rings = std::move(*found);
  }
  auto perceived =
      core::assign_stereochemistry_legacy(std::move(*topology), *valences, *rings, true, false);
  if (!perceived) {
    state.rings = std::move(rings);
    return std::unexpected(toolkit_error(perceived.error().message()));
  }
  // The step may change valences, and refresh_adapter_view writes these rows into the view, so the
  // updates have to be merged first. The single length test covers both rows, which
  // adapter_valence_cache fills in pairs.
  for (const core::ValenceUpdate& update : perceived->valence_updates) {
    if (update.atom >= valences->explicit_valence.size()) continue;
    valences->explicit_valence[update.atom] = update.explicit_valence;
    valences->implicit_hydrogens[update.atom] = update.implicit_hydrogens;
  }
  if (auto refreshed = refresh_adapter_view(view, perceived->topology, &*valences); !refreshed) {
    state.rings = std::move(rings);
    return refreshed;
  }
  // Ring info built during perception takes precedence; otherwise the one lent from the state goes
  // back.
  state.rings = perceived->built_ring_info ? std::move(perceived->built_ring_info)
                                           : std::move(rings);
  // Moved out only now, because the refresh above still reads this topology.
  state.perceived = std::move(perceived->topology);
  return {};
}

std::expected<void, ToolkitException> sanitize_adapter_view(AdapterView& view,
                                                            ToolkitState& state) {
  auto topology = adapter_view_to_topology(view);
  if (!topology) return std::unexpected(std::move(topology.error()));
  auto sanitized = core::sanitize_topology(std::move(*topology), core::sanitize_operations::all);
  if (!sanitized) {
    // Carries the sanitize exception type, so a caller can tell a rejected structure from the
    // other toolkit errors of this step.
    return std::unexpected(
        ToolkitException{sanitized.error().message(), sanitize_exception_type});
  }
  // Checked valences are preferred to unchecked ones. With neither, the refresh leaves the view
  // without valences, and they must be computed again before ranks or stereo.
  const core::ValenceRows* valences = sanitized->checked_valences     ? &*sanitized->checked_valences
                                      : sanitized->unchecked_valences ? &*sanitized->unchecked_valences
                                                                      : nullptr;
  if (auto refreshed = refresh_adapter_view(view, sanitized->topology, valences); !refreshed)
    return refreshed;
  // Ring info already in the state is kept when sanitizing yields none.
  if (sanitized->ring_info) state.rings = std::move(sanitized->ring_info);
  return {};
}

// Unlike the other steps this can change the number of atoms, so atom and bond indexes taken from
// the view earlier must not be used afterwards.
std::expected<void, ToolkitException> remove_adapter_hydrogens(AdapterView& view,
                                                               ToolkitState& state) {
  auto topology = adapter_view_to_topology(view);
  if (!topology) return std::unexpected(std::move(topology.error()));
  auto removed = core::remove_hydrogens(*topology, model::CoordinateBlock{},
                                        model::MoleculeProperties{}, core::RemoveHsParams{},
                                        nullptr);
  if (!removed) return std::unexpected(toolkit_error(removed.error().message()));
  // A full rebuild and not refresh_adapter_view, which would move the old conformers across, with
  // a point for each atom now gone.
  auto rebuilt = build_adapter_view(removed->topology, removed->coordinates, &removed->valences);
  if (!rebuilt) return std::unexpected(toolkit_error(std::move(rebuilt.error())));
  view = std::move(*rebuilt);
  if (removed->ring_info) {
    state.rings = *removed->ring_info;
  } else {
    // Old ring info refers to the former numbering, so it is dropped when no new one comes back.
    state.rings.reset();
  }
  return {};
}

}  // namespace tarvex::inchi
