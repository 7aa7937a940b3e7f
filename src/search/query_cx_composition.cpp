/*
 * Joins the query graphs of several templates into one graph and has the CX block written from it.
 * Each template is appended in turn, and the atom and bond counts reached before it become the
 * offsets added to its ids. Coordinates, stereo groups, substance groups and output orders gather
 * in running lists under the same offsets. The joined graph is validated before conformers and
 * substance groups are attached, and the writer runs last. The first error ends the work and is
 * returned in place of a result.
 */
#include "search/query_cx_composition.hpp"

#include "core/values/property_numeric.hpp"
#include "model/query_validation.hpp"
#include "smarts/cx_smarts_write.hpp"
#include "smarts/stderr_lines.hpp"

namespace tarvex::search {
namespace {

// Exclusive limit, 2^32, for atom and bond counts and for output order entries; below it a value
// fits in 32 bits.
constexpr std::uint64_t kU32 = 0x100000000ULL;
// Highest coordinate row accepted, 2^32 - 2, so one less than the largest 32-bit value.
constexpr std::uint64_t kLastRow = 4294967294ULL;
constexpr std::string_view kAtomOrder = "_smilesAtomOutputOrder";
constexpr std::string_view kBondOrder = "_smilesBondOutputOrder";

using CompositionWriteError = SmartsWriteError;
using model::CoordinateBlockError;

// A conformer of the composed graph.
struct Merged {
  model::Conformer3D conformer;
};

// One source conformer of a template, as rows of (x, y, z).
struct SourceConformer {
  std::uint64_t id = 0;
  bool is_3d = false;
  std::vector<std::array<double, 3>> rows;
};

// Lists a block's 2D and 3D conformers in source order as uniform rows, with z = 0 for 2D. Each
// order entry takes the next unused conformer of its kind: the order 1, 0, 1 yields 3D[0], 2D[0],
// 3D[1]. An order that asks for more conformers than the block holds is an error.
std::expected<std::vector<SourceConformer>, CoordinateBlockError> conformer_sequence(
    const model::CoordinateBlock& block) {
  std::vector<SourceConformer> sequence;
  auto from_2d = [](const model::Conformer2D& c) {
    SourceConformer s{c.id, false, {}};
    for (const auto& row : c.coordinates) s.rows.push_back({row[0], row[1], 0.0});
    return s;
  };
  auto from_3d = [](const model::Conformer3D& c) {
    return SourceConformer{c.id, c.is_3d, c.coordinates};
  };
  if (block.source_conformer_order) {
    std::size_t next_2d = 0;
    std::size_t next_3d = 0;
    for (std::uint8_t three_d : *block.source_conformer_order) {
      if (three_d != 0) {
        if (next_3d >= block.conformers_3d.size()) {
          return std::unexpected(CoordinateBlockError::MissingSourceConformerOrder{});
        }
        sequence.push_back(from_3d(block.conformers_3d[next_3d++]));
      } else {
        if (next_2d >= block.conformers_2d.size()) {
          return std::unexpected(CoordinateBlockError::MissingSourceConformerOrder{});
        }
        sequence.push_back(from_2d(block.conformers_2d[next_2d++]));
      }
    }
    // Catches the opposite case, conformers that the order never reached, which would otherwise be
    // dropped silently.
    if (next_2d != block.conformers_2d.size() || next_3d != block.conformers_3d.size()) {
      return std::unexpected(CoordinateBlockError::SourceConformerOrder{
          next_2d, next_3d, block.conformers_2d.size(), block.conformers_3d.size()});
    }
    return sequence;
  }
  // Without an order list, the interleaving of two non-empty kinds is unknown, so the block is
  // refused. With one kind present, its stored order serves.
  if (!block.conformers_2d.empty() && !block.conformers_3d.empty()) {
    return std::unexpected(CoordinateBlockError::MissingSourceConformerOrder{});
  }
  for (const auto& c : block.conformers_2d) sequence.push_back(from_2d(c));
  for (const auto& c : block.conformers_3d) sequence.push_back(from_3d(c));
  return sequence;
}

// Shifts the two ring-stereo atom properties of an appended atom by `shift`.
std::expected<void, CompositionWriteError> shift_ring_stereo(model::PropertyStore& props, std::uint64_t tpl,
                                             std::uint64_t atom, std::uint32_t shift) {
  // An absent property is left absent; a present one of another kind is an error that names the
  // template and the atom's index within it.
  if (const model::PropertyValue* value = props.get("_ringStereoAtoms")) {
    const auto* list = value->if_int_vector();
    if (list == nullptr) {
      return std::unexpected(CompositionWriteError::CxAtomPropertyKind{tpl, atom, "_ringStereoAtoms", value->kind()});
    }
    std::vector<std::int32_t> shifted;
    for (std::int32_t v : *list) {
      const auto u = static_cast<std::uint32_t>(v);
      // The sign is kept and the magnitude moves: with shift 10, 3 becomes 13 and -3 becomes -13.
      // Unsigned arithmetic avoids signed overflow.
      shifted.push_back(static_cast<std::int32_t>(v >= 0 ? u + shift : u - shift));
    }
    if (auto ok = model::add_computed_prop_entry(props, model::PropertyText("_ringStereoAtoms"),
                                                 model::PropertyValue::int_vector(std::move(shifted)));
        !ok) {
      return std::unexpected(CompositionWriteError::CxAtomPropertyWrite{tpl, atom, "_ringStereoAtoms", ok.error()});
    }
  }
  if (const model::PropertyValue* value = props.get("_ringStereoOtherAtom")) {
    auto other = core::property_value_as_u32(*value);
    if (!other) {
      return std::unexpected(
          CompositionWriteError::CxAtomPropertyUInt{tpl, atom, "_ringStereoOtherAtom", std::move(other.error())});
    }
    // This property is a plain atom index without a sign, so the shift is simply added.
    if (auto ok = model::add_computed_prop_entry(props, model::PropertyText("_ringStereoOtherAtom"),
                                                 model::PropertyValue::uint32(*other + shift));
        !ok) {
      return std::unexpected(CompositionWriteError::CxAtomPropertyWrite{tpl, atom, "_ringStereoOtherAtom", ok.error()});
    }
  }
  return {};
}

}  // namespace

std::expected<void, model::PropertyStoreError> mark_bond_output_order_computed(
    model::MoleculeProperties& properties) {
  return model::add_computed_prop_key(properties.props, kBondOrder);
}

// Both pointers of each input pair must be non-null, since they are dereferenced unchecked. If the
// first template has 3 atoms and 2 bonds, the second is appended with offsets 3 and 2, so its atom
// 0 becomes atom 3 and its bond 0 becomes bond 2.
std::expected<ComposedTemplateCx, SmartsWriteError> compose_template_cx(
    std::span<const TemplateCxInput> templates, std::uint32_t fields) {
  // First pass: warnings and the presence of output orders.
  for (std::size_t t = 0; t < templates.size(); ++t) {
    const model::QueryGraph& graph = *templates[t].first;
    if (graph.props.contains("_molLinkNodes")) {
      smarts::write_stderr_line("CX Extensions: mol has link nodes which are not currently supported");
    }
    for (const model::SubstanceGroup& group : graph.substance_groups) {
      if (group.parent || group.props.contains("PARENT")) {
        smarts::write_stderr_line(
            "CX Extensions: Substance group hierarchy is not always preserved.");
        // One nested group is enough for the warning; without the break the line would repeat for
        // each such group.
        break;
      }
    }
    // Checked for all templates before anything is composed. Having the two graph properties is
    // enough to pass here, but the second pass takes the orders from the writer output alone.
    if (!templates[t].second->has_output_orders &&
        (!graph.props.contains(kAtomOrder) || !graph.props.contains(kBondOrder))) {
      return std::unexpected(CompositionWriteError::CxMissingOutputOrder{t});
    }
  }

  ComposedTemplateCx result;
  std::vector<model::QueryAtom> atoms;
  std::vector<model::QueryBond> bonds;
  std::vector<model::StereoGroup> stereo_groups;
  std::vector<model::SubstanceGroup> substance_groups;
  std::vector<model::Conformer3D> merged;
  for (std::size_t t = 0; t < templates.size(); ++t) {
    const model::QueryGraph& graph = *templates[t].first;
    const TemplateSmartsOutput& output = *templates[t].second;
    // Both offsets must be read before this template's rows are appended, and they stay fixed
    // while it is processed.
    const std::uint64_t a = atoms.size();
    const std::uint64_t b = bonds.size();
    if (a >= kU32) return std::unexpected(CompositionWriteError::CxRowCount{"atom", a});
    if (a + graph.atoms.size() >= kU32) {
      return std::unexpected(CompositionWriteError::CxRowCount{"atom", a + graph.atoms.size()});
    }
    if (b + graph.bonds.size() >= kU32) {
      return std::unexpected(CompositionWriteError::CxRowCount{"bond", b + graph.bonds.size()});
    }
    // Lossless, because the checks above keep the count below 2^32.
    const auto shift = static_cast<std::uint32_t>(a);
    for (std::size_t i = 0; i < graph.atoms.size(); ++i) {
      model::QueryAtom atom = graph.atoms[i];
      const std::uint64_t id = atom.id.value + a;
      atom.id = model::AtomId(id);
      // Every conformer already gathered grows a zero row for the new atom, so it keeps covering
      // all atoms even if this template brings no usable coordinates.
      for (model::Conformer3D& conformer : merged) {
        if (id > kLastRow) {
          return std::unexpected(
              CompositionWriteError::CxCoordinateStorage{t, CoordinateBlockError::AtomIndexOverflow{model::AtomId(id)}});
        }
        if (conformer.coordinates.size() <= id) conformer.coordinates.resize(id + 1, {0.0, 0.0, 0.0});
        conformer.coordinates[id] = {0.0, 0.0, 0.0};
      }
      // Atom properties hold atom indices of their own, so shifting the atom's id alone would
      // leave them pointing into an earlier template.
      if (auto ok = shift_ring_stereo(atom.body.props, t, i, shift); !ok) {
        return std::unexpected(std::move(ok.error()));
      }
      atoms.push_back(std::move(atom));
    }
    for (const model::QueryBond& source : graph.bonds) {
      model::QueryBond bond = source;
      bond.bond.id = model::BondId(bond.bond.id.value + b);
      bond.bond.begin = model::AtomId(bond.bond.begin.value + a);
      bond.bond.end = model::AtomId(bond.bond.end.value + a);
      std::vector<model::AtomId> stereo_atoms;
      // Only a pair is carried over with shifted ids; any other number of stereo atoms results in
      // an empty list.
      if (source.bond.stereo_atoms.size() == 2) {
        stereo_atoms = {model::AtomId(source.bond.stereo_atoms[0].value + a),
                        model::AtomId(source.bond.stereo_atoms[1].value + a)};
      }
      model::set_bond_stereo_atoms(bond.bond, std::move(stereo_atoms));
      bonds.push_back(std::move(bond));
    }
    // Coordinates.
    auto sequence = conformer_sequence(graph.conformers);
    if (!sequence) return std::unexpected(CompositionWriteError::CxCoordinateSource{std::move(sequence.error())});
    // Places source row i at composed row a + i. The template's atoms are already appended, so
    // those rows exist; rows beyond the target's end are skipped.
    auto write_rows = [&](model::Conformer3D& target,
                          const SourceConformer& source) -> std::expected<void, CompositionWriteError> {
      for (std::size_t i = 0; i < source.rows.size(); ++i) {
        const std::uint64_t row = a + i;
        if (row > kLastRow) {
          return std::unexpected(
              CompositionWriteError::CxCoordinateStorage{t, CoordinateBlockError::AtomIndexOverflow{model::AtomId(row)}});
        }
        if (row < target.coordinates.size()) target.coordinates[row] = source.rows[i];
      }
      return {};
    };
    // The first template with conformers decides how many the result has, along with their ids and
    // 3D flags. Later templates are paired with them by position.
    if (merged.empty()) {
      for (const SourceConformer& source : *sequence) {
        model::Conformer3D conformer;
        conformer.id = source.id;
        conformer.is_3d = source.is_3d;
        // Covers the atoms of earlier templates as well. With 4 atoms before a template of 3, the
        // conformer gets 7 rows: 0 to 3 stay zero and the template fills 4 to 6.
        conformer.coordinates.assign(atoms.size(), {0.0, 0.0, 0.0});
        if (auto ok = write_rows(conformer, source); !ok) return std::unexpected(std::move(ok.error()));
        // More source rows than the template has atoms is an error, though fewer are accepted and
        // leave zeros. In the example of 4 and 3 atoms, 4 source rows give 8 > 7 and fail.
        if (source.rows.size() + a > atoms.size()) {
          return std::unexpected(CompositionWriteError::CxCoordinateStorage{
              t, CoordinateBlockError::RowCount{"3D", conformer.id, source.rows.size() + a,
                                                atoms.size()}});
        }
        merged.push_back(std::move(conformer));
      }
    } else if (merged.size() == sequence->size()) {
      for (std::size_t k = 0; k < merged.size(); ++k) {
        if (auto ok = write_rows(merged[k], (*sequence)[k]); !ok) {
          return std::unexpected(std::move(ok.error()));
        }
      }
    }
    // Stereo groups.
    if (!graph.stereo_groups.empty()) {
      // The list is rebuilt for each template that has stereo groups, so that Absolute members
      // from all templates end up in one group while groups of other kinds stay separate.
      std::vector<model::StereoGroup> rebuilt;
      std::vector<model::AtomId> pool_atoms;
      std::vector<model::BondId> pool_bonds;
      for (const model::StereoGroup& group : stereo_groups) {
        if (group.kind == model::StereoGroupKind::Absolute) {
          // These ids were shifted when their own template was added and must not be shifted
          // again. With an offset of 3, an earlier Absolute atom 1 and this template's atom 0 pool
          // as 1 and 3.
          pool_atoms.insert(pool_atoms.end(), group.atoms.begin(), group.atoms.end());
          pool_bonds.insert(pool_bonds.end(), group.bonds.begin(), group.bonds.end());
        } else {
          rebuilt.push_back(group);
        }
      }
      for (const model::StereoGroup& group : graph.stereo_groups) {
        std::vector<model::AtomId> shifted_atoms;
        std::vector<model::BondId> shifted_bonds;
        for (model::AtomId atom : group.atoms) shifted_atoms.emplace_back(atom.value + a);
        for (model::BondId bond : group.bonds) shifted_bonds.emplace_back(bond.value + b);
        if (group.kind == model::StereoGroupKind::Absolute) {
          pool_atoms.insert(pool_atoms.end(), shifted_atoms.begin(), shifted_atoms.end());
          pool_bonds.insert(pool_bonds.end(), shifted_bonds.begin(), shifted_bonds.end());
          continue;
        }
        auto fresh = model::new_stereo_group(group.kind, std::move(shifted_atoms),
                                             std::move(shifted_bonds));
        if (!fresh) return std::unexpected(CompositionWriteError::StereoGroup{std::move(fresh.error())});
        // The source id is kept, not renumbered, so groups from different templates may carry the
        // same id.
        fresh->id = group.id;
        rebuilt.push_back(std::move(*fresh));
      }
      // Skipped when nothing was pooled, so no empty Absolute group is created. Otherwise the
      // pooled group goes after the others.
      if (!pool_atoms.empty() || !pool_bonds.empty()) {
        auto absolute = model::new_stereo_group(model::StereoGroupKind::Absolute,
                                                std::move(pool_atoms), std::move(pool_bonds));
        if (!absolute) return std::unexpected(CompositionWriteError::StereoGroup{std::move(absolute.error())});
        rebuilt.push_back(std::move(*absolute));
      }
      auto merged_groups = model::merge_absolute_stereo_groups(std::move(rebuilt));
      if (!merged_groups) return std::unexpected(CompositionWriteError::StereoGroup{std::move(merged_groups.error())});
      stereo_groups = std::move(*merged_groups);
    }
    // Substance groups.
    for (const model::SubstanceGroup& source : graph.substance_groups) {
      model::SubstanceGroup group = source;
      // Ids are renumbered by position in the joined list, because each template's own numbering
      // would collide with the others.
      group.id = model::SubstanceGroupId(substance_groups.size());
      for (auto& atom : group.atoms) atom = model::AtomId(atom.value + a);
      for (auto& atom : group.parent_atoms) atom = model::AtomId(atom.value + a);
      for (auto& point : group.attach_points) {
        point.atom = model::AtomId(point.atom.value + a);
        // The leaving atom is optional and stays unset when the source has none.
        if (point.leaving_atom) point.leaving_atom = model::AtomId(point.leaving_atom->value + a);
      }
      for (auto& bond : group.bonds) bond = model::BondId(bond.value + b);
      // Map keys cannot be changed in place, so the roles are gathered in a new map under the
      // shifted bond ids.
      std::map<model::BondId, model::SGroupBondRole> roles;
      for (const auto& [bond, role] : source.bond_roles) roles[model::BondId(bond.value + b)] = role;
      group.bond_roles = std::move(roles);
      for (auto& cstate : group.cstates) cstate.bond = model::BondId(cstate.bond.value + b);
      for (auto& bond : group.head_crossing_bonds) bond = model::BondId(bond.value + b);
      for (auto& bond : group.crossing_bond_correspondence) bond = model::BondId(bond.value + b);
      substance_groups.push_back(std::move(group));
    }
    // Output orders.
    if (!output.has_output_orders) {
      // Reached when the first pass accepted the template for its graph properties although the
      // writer output holds no orders.
      return std::unexpected(CompositionWriteError::CxOutputOrderPropertyType{t, kAtomOrder});
    }
    for (std::uint64_t v : output.atom_output_order) {
      // Limits the template's own number before the shift; the 64-bit sum of two values below 2^32
      // cannot overflow. With offset 3, the order 1, 0 is appended as 4, 3.
      if (v >= kU32) return std::unexpected(CompositionWriteError::CxRowCount{"atom output order", v});
      result.atom_output_order.push_back(v + a);
    }
    for (std::uint64_t w : output.bond_output_order) {
      if (w >= kU32) return std::unexpected(CompositionWriteError::CxRowCount{"bond output order", w});
      result.bond_output_order.push_back(w + b);
    }
  }

  // A reference into the result, so everything set on `composed` below is returned to the caller.
  model::QueryGraph& composed = result.graph;
  composed.atoms = std::move(atoms);
  composed.bonds = std::move(bonds);
  composed.stereo_groups = std::move(stereo_groups);
  // Runs once atoms, bonds and stereo groups are in place, so the steps below attach their data to
  // a graph that passed validation.
  if (auto valid = model::validate_query_graph(composed); !valid) {
    return std::unexpected(CompositionWriteError::CxComposition{std::move(valid.error())});
  }
  for (model::Conformer3D& conformer : merged) {
    // The atom count is final here, which is what the rows are checked against. Each conformer is
    // moved away, so `merged` must not be read afterwards.
    if (auto ok = model::validate_3d_coordinate_rows(composed.conformers, composed.atoms.size(),
                                                     std::move(conformer));
        !ok) {
      return std::unexpected(CompositionWriteError::CxComposition{
          model::QueryGraphError(model::QueryGraphError::CoordinateValidation{ok.error()})});
    }
  }
  // Follows the atoms and bonds because the groups refer to them by their shifted ids.
  if (auto set = model::set_substance_groups(composed, std::move(substance_groups)); !set) {
    return std::unexpected(CompositionWriteError::CxComposition{std::move(set.error())});
  }
  model::MoleculeProperties properties;
  // Goes through a MoleculeProperties copy because mark_bond_output_order_computed takes that
  // type; the marked store is copied back afterwards. The templates' own graph-level properties
  // are not merged into it.
  properties.props = composed.props;
  if (auto ok = model::add_computed_prop_key(properties.props, kAtomOrder); !ok) {
    return std::unexpected(CompositionWriteError::MoleculePropertyWrite{ok.error()});
  }
  if (auto ok = mark_bond_output_order_computed(properties); !ok) {
    return std::unexpected(CompositionWriteError::MoleculePropertyWrite{ok.error()});
  }
  composed.props = properties.props;
  // The writer is given a copy, so the graph returned in the result is not the object it works on.
  model::QueryGraph working = model::copy_query_graph(composed, false);
  // Uses the joined orders, whose numbers run over all templates, so they match the ids of the
  // composed graph.
  auto cx = smarts::write_query_graph_cxsmarts(working, result.atom_output_order,
                                               result.bond_output_order, fields);
  if (!cx) return std::unexpected(std::move(cx.error()));
  result.cx = std::move(*cx);
  return result;
}

}  // namespace tarvex::search
