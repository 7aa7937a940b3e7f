/*
 * Writes a molecule, or a selected fragment of it, as SMILES followed by a "|...|" block of CX
 * sections. The SMILES text is written first, because its atom and bond output orders number
 * everything in the block. Each section is then written when its bit in `fields` is set, and
 * joined to the block in a fixed order. The whole-molecule path prepares a private copy of the
 * topology on the way, while the fragment path reads the topology it is given and may write
 * several forms of it to choose the smallest text. An error in any section ends the write of that
 * form, so no partial block is returned.
 */
#include "smiles/cx_write.hpp"

#include <algorithm>
#include <utility>

#include "core/aromaticity/kekulize.hpp"
#include "core/values/property_numeric.hpp"
#include "core/rings/ring_finding.hpp"
#include "core/stereo/atropisomer_checks.hpp"
#include "core/stereo/atropisomer_wedging.hpp"
#include "core/stereo/canon_stereo_groups.hpp"
#include "core/stereo/stereo_groups.hpp"
#include "core/stereo/wedge_selection.hpp"
#include "core/elements/valence.hpp"
#include "model/property_value.hpp"
#include "smiles/cx_write_atoms.hpp"
#include "smiles/cx_write_bonds.hpp"
#include "smiles/cx_write_coordinates.hpp"
#include "smiles/cx_write_sgroups.hpp"
#include "smiles/cx_write_stereo.hpp"
#include "smiles/cx_write_wedges.hpp"
#include "smiles/fragment_write.hpp"
#include "smiles/parse_services.hpp"
#include "smiles/write.hpp"
#include "smiles/write_errors.hpp"

namespace tarvex::smiles {
namespace {

// The conformer the coordinate section writes, if any.
struct SelectedConformer {
  // Both pointers borrow from the caller's coordinate block, which must outlive this value. At
  // most one is set; both null means that no coordinates are written and that stereo and wedging
  // work without a conformer.
  const model::Conformer2D* two_d = nullptr;
  const model::Conformer3D* three_d = nullptr;
};

// Auto accepts at most one conformer over both lists: none gives an empty selection, one is taken,
// and one 2D plus one 3D is already ambiguous and fails with the counts 1 and 1. A selection by id
// looks only in the list of its own kind and takes the first match.
std::expected<SelectedConformer, SmilesError> select_conformer(
    const model::CoordinateBlock& coordinates, const CxCoordinateSelection& selection) {
  const auto& all_2d = coordinates.conformers_2d;
  const auto& all_3d = coordinates.conformers_3d;
  switch (selection.kind) {
    case CxCoordinateSelection::Kind::Auto:
      if (all_2d.empty() && all_3d.empty()) return SelectedConformer{};
      if (all_2d.empty() && all_3d.size() == 1) return SelectedConformer{nullptr, &all_3d[0]};
      if (all_3d.empty() && all_2d.size() == 1) return SelectedConformer{&all_2d[0], nullptr};
      return std::unexpected(
          SmilesError(SmilesError::AmbiguousCoordinateSelection{all_2d.size(), all_3d.size()}));
    case CxCoordinateSelection::Kind::TwoD: {
      const auto found = std::ranges::find(all_2d, selection.id, &model::Conformer2D::id);
      if (found != all_2d.end()) return SelectedConformer{&*found, nullptr};
      break;
    }
    case CxCoordinateSelection::Kind::ThreeD: {
      const auto found = std::ranges::find(all_3d, selection.id, &model::Conformer3D::id);
      if (found != all_3d.end()) return SelectedConformer{nullptr, &*found};
      break;
    }
  }
  // Reached when the named id is not in its list; unlike Auto on a molecule without conformers,
  // this is an error.
  return std::unexpected(
      SmilesError(SmilesError::MissingCoordinateSelection{debug_string(selection)}));
}

// Wavy bonds from molfiles (bond configuration 2) keep an unknown direction
// for the wedge section; every other single or aromatic bond loses its
// direction and its molfile configuration there.
std::expected<void, SmilesError> apply_mol_file_bond_cfg(model::TopologyBlock& topology) {
  for (model::Bond& bond : topology.bonds) {
    if (bond.order != model::BondOrder::Single && bond.order != model::BondOrder::Aromatic) {
      continue;
    }
    if (const auto* cfg = bond.properties.get("_MolFileBondCfg")) {
      auto value = core::property_value_as_u32(*cfg);
      if (!value) return std::unexpected(writer_numeric_error(value.error()));
      // A wavy bond also keeps its "_MolFileBondCfg" property; only the other configurations are
      // removed below.
      if (*value == 2) {
        bond.direction = model::BondDirection::Unknown;
        continue;
      }
    }
    // Reached both by bonds without the property and by bonds whose value is not 2, so the
    // direction is cleared before asking whether there is a property to remove.
    bond.direction = model::BondDirection::None;
    if (!bond.properties.contains("_MolFileBondCfg")) continue;
    auto removed = model::remove_computed_property(bond.properties, "_MolFileBondCfg");
    if (!removed) return std::unexpected(bond_property_error(errors::AnyError(removed.error())));
  }
  return {};
}

// Chirality and double-bond stereo refreshed on the working copy from its
// fast ring search, with the selected conformer when there is one.
std::expected<void, SmilesError> assign_legacy_stereo_for_cx(model::TopologyBlock& topology,
                                                             const core::ValenceRows& valences,
                                                             const SelectedConformer& conformer) {
  auto rings = core::find_rings_fast(core::ring_graph_view(topology));
  if (!rings) return std::unexpected(writer_stereo_error(rings.error().message()));
  // The topology is handed over by move and put back only on success. After an error the caller's
  // `topology` may be left moved-from, so the callers return at once instead of using it.
  auto assigned = services::assign_stereochemistry_legacy_with_ranks(
      std::move(topology), valences, *rings, {conformer.two_d, conformer.three_d}, false);
  if (!assigned) return std::unexpected(writer_stereo_error(assigned.error().message()));
  topology = std::move(*assigned);
  return {};
}

// Brings the stereo marks up to date once per molecule and then prunes the stereo groups. The
// "_StereochemDone" property guards the first half: when it is present the perception is skipped,
// but the pruning still runs.
std::expected<void, SmilesError> clean_stereo(model::TopologyBlock& topology,
                                              model::MoleculeProperties& properties,
                                              const core::ValenceRows& valences,
                                              const SelectedConformer& conformer) {
  if (!properties.props.contains("_StereochemDone")) {
    auto removed = model::remove_computed_property(properties.props, "_needsDetectBondStereo");
    if (!removed) {
      return std::unexpected(SmilesError(SmilesError::MoleculeProperty{removed.error()}));
    }
    auto assigned = assign_legacy_stereo_for_cx(topology, valences, conformer);
    if (!assigned) return std::unexpected(std::move(assigned.error()));
    auto stored = properties.props.insert("_StereochemDone", model::PropertyValue::int32(1));
    // The key is registered as computed only when the insertion worked; `stored` carries whichever
    // step failed to the single test below.
    if (stored) stored = model::add_computed_prop_key(properties.props, "_StereochemDone");
    if (!stored) return std::unexpected(model_error(stored.error().message()));
  }
  auto pruned = core::prune_stereo_groups(topology);
  if (!pruned) return std::unexpected(stereo_group_error(pruned.error()));
  return {};
}

// Gives the wedging code a view of the selected conformer without copying its coordinates into a
// new conformer. A conformer from the 3D list passes its own `is_3d` flag along, so membership in
// that list alone does not make the view three-dimensional.
core::ConformerView wedge_view(const SelectedConformer& conformer) {
  if (conformer.two_d != nullptr) return core::ConformerView::two_d(conformer.two_d->coordinates);
  if (conformer.three_d != nullptr) {
    return core::ConformerView::three_d(conformer.three_d->coordinates, conformer.three_d->is_3d);
  }
  return core::ConformerView::none();
}

// Atropisomer wedging counts ligands through the implicit-hydrogen cache of
// the atom rows; the working copy gets it where it was never computed.
std::expected<void, SmilesError> fill_implicit_caches(model::TopologyBlock& topology) {
  auto filled = core::fill_axis_valence_caches(topology);
  if (!filled) return std::unexpected(writer_valence_error(filled.error().message()));
  return {};
}

// Re-keys nothing: each bond keeps its number, and its mark becomes the pair of wedge code and
// start atom that the wedge section reads.
CxWedgeChoiceMap to_choice_map(const std::map<std::uint64_t, core::WedgeMark>& marks) {
  CxWedgeChoiceMap choices;
  for (const auto& [bond, mark] : marks) {
    choices[bond] = {cx_wedge_code(mark.direction), mark.start};
  }
  return choices;
}

// The wedges of chiral centres and atropisomer axes, chosen on the working
// copy with the ring information the writer was given (or found here).
std::expected<CxWedgeChoiceMap, SmilesError> choose_wedges(model::TopologyBlock& topology,
                                                           const core::RingInfo* ring_info,
                                                           const SelectedConformer& conformer) {
  // The caches must be filled before any wedge is selected, since the atropisomer step counts
  // ligands through them.
  if (auto filled = fill_implicit_caches(topology); !filled) return std::unexpected(filled.error());
  std::optional<core::RingInfo> rings;
  // The given rings are copied only when they are initialized and have one row per atom and per
  // bond of this topology. Otherwise `rings` stays empty, which tells the wedging call that it has
  // none to use; rows from a topology of another size would be read against the wrong atoms.
  if (ring_info != nullptr && ring_info->initialized &&
      ring_info->atom_members.size() == topology.atoms.size() &&
      ring_info->bond_members.size() == topology.bonds.size()) {
    rings = *ring_info;
  }
  const core::ConformerView view = wedge_view(conformer);
  auto selected = core::wedge_molecule_bonds(topology, view, std::move(rings));
  if (!selected) return std::unexpected(writer_stereo_error(selected.error().message()));
  // The marks are derived from the selection just made, so both calls must see the same topology
  // and the same view.
  auto marks = core::wedge_marks(topology, selected->first, view);
  if (!marks) return std::unexpected(writer_stereo_error(marks.error().message()));
  return to_choice_map(*marks);
}

// Only the atropisomer axes, wedged around fresh SSSR rings.
std::expected<CxWedgeChoiceMap, SmilesError> choose_atropisomer_wedges(
    model::TopologyBlock& topology, const SelectedConformer& conformer) {
  // As in `choose_wedges`, the caches come first. Here the caller's ring information is not
  // consulted at all.
  if (auto filled = fill_implicit_caches(topology); !filled) return std::unexpected(filled.error());
  auto rings = core::new_sssr_ring_info(core::ring_graph_view(topology));
  if (!rings) return std::unexpected(writer_stereo_error(rings.error().message()));
  core::SelectedConformer selected;
  if (conformer.two_d != nullptr) selected = conformer.two_d;
  if (conformer.three_d != nullptr) selected = conformer.three_d;
  auto plan = core::wedge_atropisomer_bonds_with_ring_info(topology, *rings, selected, {});
  if (!plan) return std::unexpected(writer_stereo_error(plan.error().message()));
  CxWedgeChoiceMap choices;
  for (const auto& [bond, choice] : plan->choices) {
    // The cast relies on `choice.kind` using the same numbering as `BondDirection`; renumbering
    // either one would change the wedge codes written.
    choices[bond] = {cx_wedge_code(static_cast<model::BondDirection>(choice.kind)), choice.begin};
  }
  return choices;
}

// Whether any bond could enter the ring cis/trans section, so that rings are
// searched only then.
bool has_ring_double_bond_stereo(const model::TopologyBlock& topology) {
  // Aromatic bonds count as well as double ones, and Any counts besides Cis and Trans. The test
  // does not look at rings, so a marked chain double bond also triggers the search; false means
  // only that the search can be skipped.
  return std::ranges::any_of(topology.bonds, [](const model::Bond& bond) {
    const bool double_like =
        bond.order == model::BondOrder::Double || bond.order == model::BondOrder::Aromatic;
    const bool marked = bond.stereo == model::BondStereo::Any ||
                        bond.stereo == model::BondStereo::Cis ||
                        bond.stereo == model::BondStereo::Trans;
    return double_like && marked;
  });
}

// Looks only at the atoms that were output, so a label on an atom outside a fragment does not open
// a section. The rows are indexed without a check: `order` must hold valid atom rows, which
// `write_cx_smiles` tests before it writes any section.
bool any_atom_has(const model::TopologyBlock& topology, std::span<const std::uint64_t> order,
                  std::span<const std::string_view> keys) {
  return std::ranges::any_of(order, [&](std::uint64_t index) {
    const model::PropertyStore& props = topology.atoms[index].body.props;
    return std::ranges::any_of(keys, [&](std::string_view key) { return props.contains(key); });
  });
}

// The block under construction: "|" and the sections joined by ",".
class CxBlock {
 public:
  // Empty sections are dropped here, so callers may add a result without testing it. A size above
  // 1 means that something follows the opening bar: adding "C:1.0", "" and "H:2.3" and then
  // closing gives "|C:1.0,H:2.3|".
  void add(std::string_view section) {
    if (section.empty()) return;
    if (text_.size() > 1) text_.push_back(',');
    text_ += section;
  }
  [[nodiscard]] bool empty() const { return text_.size() == 1; }
  // Callable only on an rvalue, because it moves the text out; the block must not be used
  // afterwards.
  [[nodiscard]] std::string close() && {
    text_.push_back('|');
    return std::move(text_);
  }

 private:
  std::string text_ = "|";
};

// Adds labels, values, radicals and atom properties, in that order. Labels and values are wrapped
// in "$" and so are never empty for `add` to drop; the search for their keys is what keeps them
// out of a molecule that has none.
std::expected<void, SmilesError> write_atom_sections(CxBlock& block,
                                                     const model::TopologyBlock& topology,
                                                     std::span<const std::uint64_t> order,
                                                     std::uint32_t fields) {
  static constexpr std::string_view kLabelKeys[] = {"atomLabel", "_QueryAtomGenericLabel",
                                                    "dummyLabel", "_fromAttchpt"};
  static constexpr std::string_view kValueKeys[] = {"molFileValue"};
  if ((fields & CxSmilesFields::ATOM_LABELS) != 0 && any_atom_has(topology, order, kLabelKeys)) {
    auto labels = write_cx_atom_labels(topology.atoms, order);
    if (!labels) return std::unexpected(std::move(labels.error()));
    // The unwrapped text is tested, since an empty list would otherwise be added as "$$".
    if (!labels->empty()) block.add("$" + *labels + "$");
  }
  if ((fields & CxSmilesFields::MOLFILE_VALUES) != 0 && any_atom_has(topology, order, kValueKeys)) {
    auto values = write_cx_atom_values(topology.atoms, order);
    if (!values) return std::unexpected(std::move(values.error()));
    block.add("$_AV:" + *values + "$");
  }
  if ((fields & CxSmilesFields::RADICALS) != 0) block.add(write_cx_radicals(topology.atoms, order));
  if ((fields & CxSmilesFields::ATOM_PROPS) != 0) {
    auto props = write_cx_atom_props(topology.atoms, topology.atoms.size(), order);
    if (!props) return std::unexpected(std::move(props.error()));
    block.add(*props);
  }
  return {};
}

std::expected<void, SmilesError> write_bond_sections(CxBlock& block,
                                                     const model::TopologyBlock& topology,
                                                     const SmilesWriteResult& written,
                                                     std::uint32_t fields) {
  struct TypedList {
    std::uint32_t field;
    model::BondOrder order;
    char prefix;
  };
  // The table order is the output order, dative bonds before hydrogen bonds. Each row has its own
  // field bit, so one list can be switched off without the other.
  static constexpr TypedList kTyped[] = {
      {CxSmilesFields::COORDINATE_BONDS, model::BondOrder::Dative, 'C'},
      {CxSmilesFields::HYDROGEN_BONDS, model::BondOrder::Hydrogen, 'H'},
  };
  for (const TypedList& list : kTyped) {
    if ((fields & list.field) == 0) continue;
    // Both output orders are passed because an entry pairs an atom with a bond, each numbered by
    // its place in the SMILES text. The zero-bond list below names bonds alone and needs only the
    // bond order.
    auto text = write_cx_typed_bonds(topology, written.atom_order, written.bond_order, list.order,
                                     list.prefix);
    if (!text) return std::unexpected(std::move(text.error()));
    block.add(*text);
  }
  if ((fields & CxSmilesFields::ZERO_BONDS) != 0) {
    auto text = write_cx_zero_bonds(topology, written.bond_order);
    if (!text) return std::unexpected(std::move(text.error()));
    block.add(*text);
  }
  return {};
}

}  // namespace

// Supplies the text of the missing-selection error; id 3 in the 2D list reads "TwoD { id: 3 }".
// Auto leaves the switch and shares the final return.
std::string debug_string(const CxCoordinateSelection& selection) {
  switch (selection.kind) {
    case CxCoordinateSelection::Kind::TwoD:
      return "TwoD { id: " + std::to_string(selection.id) + " }";
    case CxCoordinateSelection::Kind::ThreeD:
      return "ThreeD { id: " + std::to_string(selection.id) + " }";
    case CxCoordinateSelection::Kind::Auto:
      break;
  }
  return "Auto";
}

std::expected<std::string, SmilesError> write_cx_smiles(const model::TopologyBlock& topology,
                                                        const model::CoordinateBlock& coordinates,
                                                        const model::MoleculeProperties& properties,
                                                        const core::RingInfo* ring_info,
                                                        const CxSmilesWriteParams& params) {
  // Kekulization, bond configurations, stereo cleaning and wedging all change rows, so they work
  // on copies and the caller's molecule stays as it was.
  model::TopologyBlock work = topology;
  model::MoleculeProperties work_properties = properties;
  SmilesWriteParams smiles_params = params.smiles;

  // Kekulizing here rather than inside the SMILES writer lets the block's sections see the same
  // bond orders as the text. The flag is then cleared so that the writer does not do it a second
  // time.
  if (smiles_params.kekule) {
    core::KekulizeParams kekulize;
    kekulize.mark_atoms_bonds = true;
    kekulize.canonical = true;
    kekulize.max_backtracks = 100;
    auto state = core::kekulize_all_bonds(work, kekulize, nullptr);
    if (!state) return std::unexpected(writer_kekulize_error(state.error()));
    work = std::move(state->topology);
    smiles_params.kekule = false;
  }

  auto written = write_smiles(work, work_properties, ring_info, smiles_params, true);
  if (!written) return std::unexpected(std::move(written.error()));
  const std::uint64_t atom_count = work.atoms.size();
  // The sections index atom rows straight from this order, so a row out of range must end the
  // write here.
  for (const std::uint64_t atom : written->atom_order) {
    if (atom >= atom_count) {
      return std::unexpected(traversal_state_index_error("atom output order", atom, atom_count));
    }
  }

  // This must follow `write_smiles`: it clears bond directions, and the text has to be written
  // from the directions the molecule came with. It must also precede the wedge choice, which
  // starts from the cleared bonds.
  if (auto cfg = apply_mol_file_bond_cfg(work); !cfg) return std::unexpected(cfg.error());

  std::uint32_t fields = params.fields;
  // Only two bits are cleared. If BOND_ATROPISOMER was also set it remains, and with BOND_CFG gone
  // the wedge section below takes the atropisomer-only branch.
  if (!smiles_params.isomeric_smiles) {
    fields &= ~(CxSmilesFields::ENHANCED_STEREO | CxSmilesFields::BOND_CFG);
  }

  core::ValenceRows valences;
  // Valences are needed only by the stereo cleaning, so without it the rows stay empty and are not
  // read.
  if (smiles_params.clean_stereo) {
    auto assigned = core::assign_valences(work.atoms, work.bonds, work.adjacency, false);
    if (!assigned) return std::unexpected(writer_valence_error(assigned.error().message()));
    valences = std::move(*assigned);
  }

  SelectedConformer conformer;
  // Without COORDS no conformer is selected, so a molecule with several conformers raises no
  // ambiguity error, and the stereo and wedge steps below run without coordinates.
  if ((fields & CxSmilesFields::COORDS) != 0) {
    auto selected = select_conformer(coordinates, params.coordinate_selection);
    if (!selected) return std::unexpected(std::move(selected.error()));
    conformer = *selected;
  }

  // Comes after the conformer choice, because perception uses the coordinates, and before the
  // first section, because the sections must read the cleaned stereo.
  if (smiles_params.clean_stereo) {
    auto cleaned = clean_stereo(work, work_properties, valences, conformer);
    if (!cleaned) return std::unexpected(std::move(cleaned.error()));
  }

  CxBlock block;
  // Coordinates form the first section and stand in parentheses, one row per atom in output order.
  if (conformer.two_d != nullptr || conformer.three_d != nullptr) {
    auto rows = conformer.two_d != nullptr
                    ? write_cx_coordinates(*conformer.two_d, written->atom_order)
                    : write_cx_coordinates(*conformer.three_d, written->atom_order);
    if (!rows) return std::unexpected(std::move(rows.error()));
    block.add("(" + *rows + ")");
  }
  if (auto atoms = write_atom_sections(block, work, written->atom_order, fields); !atoms) {
    return std::unexpected(std::move(atoms.error()));
  }
  const bool has_conformer = conformer.two_d != nullptr || conformer.three_d != nullptr;
  const bool bond_cfg = (fields & CxSmilesFields::BOND_CFG) != 0;
  // There is at most one wedge section. BOND_CFG takes precedence and covers chiral centres as
  // well as axes; BOND_ATROPISOMER matters only when it is absent. The last argument of
  // `write_cx_wedges` tells it which of the two it is writing.
  if (bond_cfg || (fields & CxSmilesFields::BOND_ATROPISOMER) != 0) {
    auto choices = bond_cfg ? choose_wedges(work, ring_info, conformer)
                            : choose_atropisomer_wedges(work, conformer);
    if (!choices) return std::unexpected(std::move(choices.error()));
    auto wedges = write_cx_wedges(work, written->atom_order, written->bond_order, *choices,
                                  has_conformer, !bond_cfg);
    if (!wedges) return std::unexpected(std::move(wedges.error()));
    block.add(*wedges);
  }
  // A fresh ring search is made for this section, and only when some bond carries a mark it could
  // use.
  if (bond_cfg && has_ring_double_bond_stereo(work)) {
    auto rings = core::new_sssr_ring_info(core::ring_graph_view(work));
    if (!rings) return std::unexpected(writer_stereo_error(rings.error().message()));
    block.add(write_cx_ring_cis_trans(work, written->atom_order, written->bond_order, *rings));
  }
  if (auto bonds = write_bond_sections(block, work, *written, fields); !bonds) {
    return std::unexpected(std::move(bonds.error()));
  }

  if ((fields & CxSmilesFields::LINKNODES) != 0) {
    auto links = write_cx_link_nodes(work, work_properties.props, written->atom_order);
    if (!links) return std::unexpected(std::move(links.error()));
    block.add(*links);
  }
  if ((fields & CxSmilesFields::ENHANCED_STEREO) != 0) {
    auto groups = write_cx_stereo_groups(work, written->atom_order, nullptr);
    if (!groups) return std::unexpected(std::move(groups.error()));
    block.add(*groups);
  }
  const bool data_groups = (fields & CxSmilesFields::SGROUPS) != 0;
  const bool polymer_groups = (fields & CxSmilesFields::POLYMER) != 0;
  if (data_groups) {
    auto groups = write_cx_data_sgroups(work, written->atom_order);
    if (!groups) return std::unexpected(std::move(groups.error()));
    block.add(*groups);
  }
  if (polymer_groups) {
    auto groups = write_cx_polymer_sgroups(work, written->atom_order, written->bond_order);
    if (!groups) return std::unexpected(std::move(groups.error()));
    block.add(*groups);
  }
  // The hierarchy comes after both kinds of group because it relates groups already written, and
  // the two flags tell it which kinds those are.
  if (data_groups || polymer_groups) {
    auto hierarchy = write_cx_sgroup_hierarchy(work, data_groups, polymer_groups);
    if (!hierarchy) return std::unexpected(std::move(hierarchy.error()));
    block.add(*hierarchy);
  }

  // With no section the plain SMILES is returned, without a trailing blank or an empty "||".
  if (block.empty()) return std::move(written->text);
  return written->text + " " + std::move(block).close();
}

namespace {

// The fragment's block: the sections of the whole-molecule block, read from
// the molecule's own topology with the fragment's output orders, and none of
// the whole-molecule writer's preparation.
std::expected<std::string, FragmentWriteError> write_fragment_cx_smiles_in_form(
    const model::TopologyBlock& topology, const model::CoordinateBlock& coordinates,
    const model::MoleculeProperties& properties, const CxSmilesWriteParams& params,
    const FragmentSelection& selection, const FragmentCaches& caches) {
  // The caller's parameters are used as they stand: the fields are not narrowed for non-isomeric
  // output, and no bond configuration or stereo is cleaned first.
  auto written = write_fragment_smiles(topology, properties, params.smiles, selection, caches);
  if (!written) return std::unexpected(std::move(written.error()));
  // The sections fail with `SmilesError` but this function returns `FragmentWriteError`. Running
  // them in a lambda called on the spot lets each step return its own error, which is wrapped once
  // below.
  auto block = [&]() -> std::expected<std::string, SmilesError> {
    const std::uint32_t fields = params.fields;
    SelectedConformer conformer;
    if ((fields & CxSmilesFields::COORDS) != 0) {
      auto selected = select_conformer(coordinates, params.coordinate_selection);
      if (!selected) return std::unexpected(std::move(selected.error()));
      conformer = *selected;
    }
    const bool has_conformer = conformer.two_d != nullptr || conformer.three_d != nullptr;
    CxBlock out;
    if (has_conformer) {
      auto rows = conformer.two_d != nullptr
                      ? write_cx_coordinates(*conformer.two_d, written->atom_order)
                      : write_cx_coordinates(*conformer.three_d, written->atom_order);
      if (!rows) return std::unexpected(std::move(rows.error()));
      out.add("(" + *rows + ")");
    }
    if (auto atoms = write_atom_sections(out, topology, written->atom_order, fields); !atoms) {
      return std::unexpected(std::move(atoms.error()));
    }
    const bool bond_cfg = (fields & CxSmilesFields::BOND_CFG) != 0;
    if (bond_cfg || (fields & CxSmilesFields::BOND_ATROPISOMER) != 0) {
      // Wedging fills caches on the topology it is given: a copy, so the
      // molecule stays as it is.
      model::TopologyBlock wedged = topology;
      // The choices are keyed by bond number, so they can be made on the copy and then written
      // against the untouched topology.
      auto choices = bond_cfg ? choose_wedges(wedged, caches.ring_info, conformer)
                              : choose_atropisomer_wedges(wedged, conformer);
      if (!choices) return std::unexpected(std::move(choices.error()));
      auto wedges = write_cx_wedges(topology, written->atom_order, written->bond_order, *choices,
                                    has_conformer, !bond_cfg);
      if (!wedges) return std::unexpected(std::move(wedges.error()));
      out.add(*wedges);
      // Nested under the wedge branch, yet under the same conditions as in the whole-molecule
      // writer, since `bond_cfg` being set always enters that branch.
      if (bond_cfg && has_ring_double_bond_stereo(topology)) {
        auto rings = core::new_sssr_ring_info(core::ring_graph_view(topology));
        if (!rings) return std::unexpected(writer_stereo_error(rings.error().message()));
        out.add(write_cx_ring_cis_trans(topology, written->atom_order, written->bond_order, *rings));
      }
    }
    if (auto bonds = write_bond_sections(out, topology, *written, fields); !bonds) {
      return std::unexpected(std::move(bonds.error()));
    }
    if ((fields & CxSmilesFields::LINKNODES) != 0) {
      auto links = write_cx_link_nodes(topology, properties.props, written->atom_order);
      if (!links) return std::unexpected(std::move(links.error()));
      out.add(*links);
    }
    if ((fields & CxSmilesFields::ENHANCED_STEREO) != 0) {
      auto groups = write_cx_stereo_groups(topology, written->atom_order, nullptr);
      if (!groups) return std::unexpected(std::move(groups.error()));
      out.add(*groups);
    }
    const bool data_groups = (fields & CxSmilesFields::SGROUPS) != 0;
    const bool polymer_groups = (fields & CxSmilesFields::POLYMER) != 0;
    if (data_groups) {
      auto groups = write_cx_data_sgroups(topology, written->atom_order);
      if (!groups) return std::unexpected(std::move(groups.error()));
      out.add(*groups);
    }
    if (polymer_groups) {
      auto groups = write_cx_polymer_sgroups(topology, written->atom_order, written->bond_order);
      if (!groups) return std::unexpected(std::move(groups.error()));
      out.add(*groups);
    }
    if (data_groups || polymer_groups) {
      auto hierarchy = write_cx_sgroup_hierarchy(topology, data_groups, polymer_groups);
      if (!hierarchy) return std::unexpected(std::move(hierarchy.error()));
      out.add(*hierarchy);
    }
    // A closed block holds at least its two bars, so the empty string is free to mean that there
    // is no block.
    if (out.empty()) return std::string();
    return std::move(out).close();
  }();
  if (!block) {
    return std::unexpected(FragmentWriteError(FragmentWriteError::Writer{std::move(block.error())}));
  }
  if (block->empty()) return std::move(written->text);
  return written->text + " " + *block;
}

}  // namespace

// Canonical fragment text follows the whole-molecule writer's rule for AND
// and OR groups: each group it may turn over is written in the form its
// ranks choose, and the fragment is written as it stands and with all those
// groups turned over, the smaller text kept (for a single group, whose ranks
// read its drawn sense, the two are all its forms). Where the whole-molecule
// writer writes every form of the groups (`stereo_groups_need_every_form`),
// so does this one, with ranks that read every group's senses.
std::expected<std::string, FragmentWriteError> write_fragment_cx_smiles(
    const model::TopologyBlock& topology, const model::CoordinateBlock& coordinates,
    const model::MoleculeProperties& properties, const CxSmilesWriteParams& params,
    const FragmentSelection& selection, const FragmentCaches& caches) {
  // For non-canonical, non-isomeric or rooted output, or without stereo groups, `groups` stays
  // empty and the fragment is not rewritten with groups turned over.
  const bool canonical_groups = params.smiles.canonical && params.smiles.isomeric_smiles &&
                                !params.smiles.rooted_at_atom && !topology.stereo_groups.empty();
  const std::vector<std::uint64_t> groups =
      canonical_groups ? core::invertible_stereo_groups(topology) : std::vector<std::uint64_t>{};
  if (stereo_groups_need_every_form(topology, groups)) {
    // The flag is set on a copy of the caches, and that copy serves every form, so that all the
    // texts compared come from ranks built the same way.
    FragmentCaches reading = caches;
    reading.read_group_senses = true;
    auto best = write_fragment_cx_smiles_in_form(topology, coordinates, properties, params,
                                                 selection, reading);
    if (!best) return best;
    // Each bit of `subset` stands for one entry of `groups`. Zero, the form as drawn, is already
    // in `best`, so two groups leave 1, 2 and 3: the first, the second, both. The work doubles
    // with each group; three groups mean seven more writes.
    for (std::uint64_t subset = 1; subset < (std::uint64_t{1} << groups.size()); ++subset) {
      // A fresh copy for each subset, since inversions would otherwise pile up from one round to
      // the next.
      model::TopologyBlock inverted = topology;
      bool turned = true;
      for (std::size_t k = 0; k < groups.size(); ++k) {
        if ((subset >> k & 1) == 0) continue;
        const model::StereoGroup& group = topology.stereo_groups[groups[k]];
        // Members are read from the original topology while the copy is changed. After one failure
        // the short circuit stops further inversions, and the whole subset is skipped, so a
        // half-turned form is never compared.
        turned = turned && core::invert_stereo_group_members(inverted, group).has_value();
      }
      if (!turned) continue;
      auto other = write_fragment_cx_smiles_in_form(inverted, coordinates, properties, params,
                                                    selection, reading);
      // A form that cannot be written is passed over rather than reported, because a valid text is
      // already held. The strict comparison keeps the earlier form on a tie.
      if (other && *other < *best) best = std::move(other);
    }
    return best;
  }
  auto drawn = write_fragment_cx_smiles_in_form(topology, coordinates, properties, params, selection, caches);
  // An error in the drawn form is final, and with no group to turn over there is nothing to
  // compare.
  if (!drawn || groups.empty()) return drawn;
  model::TopologyBlock inverted = topology;
  for (const std::uint64_t g : groups) {
    // All groups are turned over together, so if one of them cannot be, the drawn text stands.
    if (!core::invert_stereo_group_members(inverted, topology.stereo_groups[g])) return drawn;
  }
  auto other = write_fragment_cx_smiles_in_form(inverted, coordinates, properties, params, selection, caches);
  // The turned form replaces the drawn one only when it was written and compares smaller; equal
  // texts or an error leave the drawn one.
  if (other && *other < *drawn) return other;
  return drawn;
}

}  // namespace tarvex::smiles
