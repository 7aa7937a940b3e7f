/*
 * Turns a molecule held as separate blocks (topology, coordinates, properties, optional query,
 * rings and valences) into molblock text or an SD record. The write parameters first become a
 * CoordinateRequest; prepare_mol_block then gathers what a V3000 block is written from: a borrowed
 * or copied topology, the chosen conformer, wedges, rings and valences. The SDF entry points build
 * a request for their dimension, write the block and pass it to append_sd_data_fields, which adds
 * the data fields and the closing line. A prepared block keeps pointers into its source, so the
 * source has to outlive it. Failures come back as MolWriteError values.
 */
#include "molfile/mol_write.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/thread_rows.hpp"
#include "core/aromaticity/kekulize.hpp"
#include "core/stereo/wedge_selection.hpp"
#include "depict/coordinate_generation.hpp"
#include "depict/depict_errors.hpp"
#include "errors/kekulize_errors.hpp"
#include "errors/stereo_assignment_errors.hpp"
#include "errors/stereo_errors.hpp"
#include "molfile/sdf.hpp"

namespace tarvex::molfile {

using errors::MolWriteError;

namespace {

std::unexpected<MolWriteError> fail(MolWriteError error) { return std::unexpected(std::move(error)); }

// Stands in for absent properties. It is a function static because prepare_mol_block stores its
// address in the prepared block, which outlives the call; a local object would leave that pointer
// dangling.
const model::MoleculeProperties& empty_properties() {
  static const model::MoleculeProperties kEmpty;
  return kEmpty;
}

const model::CoordinateBlock& empty_coordinates() {
  static const model::CoordinateBlock kEmpty;
  return kEmpty;
}

// Notes the chosen conformer and borrows its rows.
void select_2d(PreparedMolBlock& prepared, const model::Conformer2D& layout) {
  // Keeps the address of an element of the coordinate block, so the block's conformer list must
  // not grow or go away while the prepared block is in use.
  prepared.layout = &layout;
  prepared.has_coordinates = true;
  prepared.is_3d = false;
  prepared.rows_2d = layout.coordinates;
}

void select_3d(PreparedMolBlock& prepared, const model::Conformer3D& conformer) {
  prepared.conformer_3d = &conformer;
  prepared.has_coordinates = true;
  // Taken from the conformer and not set to true: a conformer stored among the 3D ones can itself
  // be marked as not 3D.
  prepared.is_3d = conformer.is_3d;
  prepared.rows_3d = conformer.coordinates;
}

// Gives the dimension's name for the MissingCoordinate error. Its callers are the TwoD and ThreeD
// cases, so the two names are enough.
std::string_view dimension_name(CoordinateRequest::Dimension dimension) {
  return dimension == CoordinateRequest::Dimension::ThreeD ? "ThreeD" : "TwoD";
}

// Chooses the coordinates the request names from `block`.
std::expected<void, MolWriteError> select_coordinates(PreparedMolBlock& prepared,
                                                      const model::CoordinateBlock& block,
                                                      const CoordinateRequest& request) {
  using Dimension = CoordinateRequest::Dimension;
  // Both counts are taken up front, since they decide between the cases and are also what the
  // ambiguity error reports.
  const std::uint64_t layouts = block.conformers_2d.size();
  const std::uint64_t conformers = block.conformers_3d.size();
  switch (request.dimension) {
    case Dimension::NoCoordinates:
      return {};
    // Automatic accepts no conformer at all, or exactly one in total. One layout and no 3D
    // conformer gives the layout; one of each, or two layouts, is ambiguous, because picking one
    // silently would hide the other from the caller.
    case Dimension::Automatic:
      if (layouts == 0 && conformers == 0) return {};
      if (layouts == 1 && conformers == 0) {
        select_2d(prepared, block.conformers_2d[0]);
        return {};
      }
      if (layouts == 0 && conformers == 1) {
        select_3d(prepared, block.conformers_3d[0]);
        return {};
      }
      return fail(MolWriteError::AmbiguousCoordinates{layouts, conformers});
    case Dimension::TwoD:
      // With an id, the number of layouts does not matter: the first one with that id is taken. An
      // unknown id is an error and does not fall back to another layout.
      if (request.id) {
        for (const auto& layout : block.conformers_2d) {
          if (layout.id == *request.id) {
            select_2d(prepared, layout);
            return {};
          }
        }
        return fail(MolWriteError::MissingCoordinate{dimension_name(request.dimension), *request.id});
      }
      if (layouts == 1) {
        select_2d(prepared, block.conformers_2d[0]);
        return {};
      }
      // The request named no id here, so the error carries 0 in its place. Unlike Automatic, a
      // request for a dimension treats having no conformer as a failure.
      if (layouts == 0) return fail(MolWriteError::MissingCoordinate{"TwoD", 0});
      // Reports 0 for the 3D count, as those conformers play no part in a 2D request: two layouts
      // and one 3D conformer give {2, 0}.
      return fail(MolWriteError::AmbiguousCoordinates{layouts, 0});
    case Dimension::ThreeD:
      if (request.id) {
        for (const auto& conformer : block.conformers_3d) {
          if (conformer.id == *request.id) {
            select_3d(prepared, conformer);
            return {};
          }
        }
        return fail(MolWriteError::MissingCoordinate{dimension_name(request.dimension), *request.id});
      }
      if (conformers == 1) {
        select_3d(prepared, block.conformers_3d[0]);
        return {};
      }
      if (conformers == 0) return fail(MolWriteError::MissingCoordinate{"ThreeD", 0});
      return fail(MolWriteError::AmbiguousCoordinates{0, conformers});
  }
  return {};
}

// The conformer view over the selected conformer of the working block.
core::ConformerView selected_view(const PreparedMolBlock& prepared) {
  // The order of the tests matters: has_coordinates is set together with one of the two pointers,
  // so once it is true and layout is null, conformer_3d can be dereferenced.
  if (!prepared.has_coordinates) return core::ConformerView::none();
  if (prepared.layout != nullptr) return core::ConformerView::two_d(prepared.layout->coordinates);
  const auto& conformer = *prepared.conformer_3d;
  return core::ConformerView::three_d(conformer.coordinates, conformer.is_3d);
}

// The query rows must line up with the topology one to one.
std::expected<void, MolWriteError> check_query_state(const model::QueryGraph& query,
                                                     const model::TopologyBlock& topology) {
  using model::QueryStateError;
  const auto mismatch = [](QueryStateError error) {
    return std::unexpected(MolWriteError(MolWriteError::QueryState{std::move(error)}));
  };
  // The counts are compared before the rows, which lets the loops below index both sides with the
  // same i without a bounds check.
  if (query.atoms.size() != topology.atoms.size()) {
    return mismatch(QueryStateError::AtomCount{query.atoms.size(), topology.atoms.size()});
  }
  if (query.bonds.size() != topology.bonds.size()) {
    return mismatch(QueryStateError::BondCount{query.bonds.size(), topology.bonds.size()});
  }
  // Runs before the id comparison, so a row that stands for no element is reported as such even
  // when its id differs as well.
  for (std::uint64_t i = 0; i < query.atoms.size(); ++i) {
    const model::QueryAtom& row = query.atoms[i];
    if (row.non_element) {
      return mismatch(QueryStateError::NonElementAtomIdentity{i, row.id, row.atomic_number});
    }
  }
  for (std::uint64_t i = 0; i < query.atoms.size(); ++i) {
    if (query.atoms[i].id != topology.atoms[i].id) {
      return mismatch(QueryStateError::AtomId{i, query.atoms[i].id, topology.atoms[i].id});
    }
  }
  for (std::uint64_t i = 0; i < query.bonds.size(); ++i) {
    const model::Bond& row = query.bonds[i].bond;
    const model::Bond& bond = topology.bonds[i];
    if (row.id != bond.id) return mismatch(QueryStateError::BondId{i, row.id, bond.id});
    // The ends are compared in order: a bond 1-2 in the query against 2-1 in the topology is a
    // mismatch, although it joins the same atoms.
    if (row.begin != bond.begin || row.end != bond.end) {
      return mismatch(QueryStateError::BondEndpoints{i, {row.begin, row.end}, {bond.begin, bond.end}});
    }
  }
  return {};
}

// The valence rows kekulization works on: the molecule's own, or rows to
// be computed (every entry -1), kept with the thread.
struct KekuleValenceRows {
  core::ValenceRows rows;
  // Replaces whatever an earlier molecule on this thread left in the rows. The known values are
  // copied because kekulization changes its rows, while the source's own are const and are still
  // needed for writing.
  void fill(const core::ValenceRows* known, std::size_t atom_count) {
    if (known != nullptr) {
      rows.explicit_valence.assign(known->explicit_valence.begin(), known->explicit_valence.end());
      rows.implicit_hydrogens.assign(known->implicit_hydrogens.begin(),
                                     known->implicit_hydrogens.end());
      return;
    }
    rows.explicit_valence.assign(atom_count, -1);
    rows.implicit_hydrogens.assign(atom_count, -1);
  }
  void release_large_rows() { release_if_large(rows.explicit_valence, rows.implicit_hydrogens); }
};

// Needed beside the list of aromatic bonds: a molecule may have atoms marked aromatic with no bond
// marked so, and it is kekulized too.
bool has_aromatic_atoms(const model::TopologyBlock& topology) {
  return std::ranges::any_of(topology.atoms,
                             [](const model::Atom& atom) { return atom.body.is_aromatic; });
}

}  // namespace

// Precedence runs from top to bottom: leaving out coordinates beats everything, an explicit
// selection beats force_2d, and force_2d counts when there is no selection. For example, force_2d
// with a ThreeD selection of id 4 gives {ThreeD, 4}.
CoordinateRequest coordinate_request(const MolBlockWriteParams& params) {
  using Dimension = CoordinateRequest::Dimension;
  if (!params.include_coordinates) return {Dimension::NoCoordinates, std::nullopt};
  if (!params.coordinate_selection) {
    return {params.force_2d ? Dimension::TwoD : Dimension::Automatic, std::nullopt};
  }
  const MolCoordinateSelection& selection = *params.coordinate_selection;
  switch (selection.kind) {
    case MolCoordinateSelection::Kind::TwoD:
      return {Dimension::TwoD, selection.id};
    case MolCoordinateSelection::Kind::ThreeD:
      return {Dimension::ThreeD, selection.id};
    case MolCoordinateSelection::Kind::Automatic:
      // An id that comes with the Automatic kind is dropped, since it does not say which of the
      // two conformer lists it belongs to.
      break;
  }
  return {Dimension::Automatic, std::nullopt};
}

namespace {

// The bounds are uneven because a V2000 coordinate has ten characters, four of them decimals, and
// a minus sign uses one: -9999.5 and 99999.5 are within range, -10000.0 and 100000.0 are not.
bool outside_v2000_columns(double v) { return v <= -10000.0 || v >= 100000.0; }

}  // namespace

bool coordinates_exceed_v2000_range(std::span<const std::array<double, 3>> rows) {
  return std::ranges::any_of(rows, [](const std::array<double, 3>& row) {
    return std::ranges::any_of(row, outside_v2000_columns);
  });
}

bool coordinates_exceed_v2000_range(std::span<const std::array<double, 2>> rows) {
  return std::ranges::any_of(rows, [](const std::array<double, 2>& row) {
    return std::ranges::any_of(row, outside_v2000_columns);
  });
}

// The steps depend on each other: kekulization and the clearing of bond directions settle the
// topology first, then the conformer is chosen or generated, and the wedges are planned from both.
// Valences come last and follow the settled bonds when the source brings none.
std::expected<PreparedMolBlock, MolWriteError> prepare_mol_block(const MolWriteSource& source,
                                                                 bool include_stereo, bool kekulize,
                                                                 const CoordinateRequest& request) {
  if (source.topology == nullptr) {
    return fail(MolWriteError::Value{"the molecule to write has no topology"});
  }
  const model::TopologyBlock& input = *source.topology;
  const model::CoordinateBlock& block =
      source.coordinates != nullptr ? *source.coordinates : empty_coordinates();
  const model::MoleculeProperties& properties =
      source.properties != nullptr ? *source.properties : empty_properties();

  PreparedMolBlock prepared;
  prepared.properties = &properties;
  prepared.check_texts = source.check_texts;
  prepared.query = source.query;
  const auto is_aromatic_bond = [](const model::Bond& bond) {
    return bond.is_aromatic || bond.order == model::BondOrder::Aromatic;
  };
  // Counted first: one allocation for the list.
  if (const auto count = std::ranges::count_if(input.bonds, is_aromatic_bond); count != 0) {
    prepared.aromatic_bonds.reserve(static_cast<std::size_t>(count));
    // Collects row indexes, not bond ids, and reads them from the input: the working copy may have
    // its bonds localised below, after which the aromatic ones could no longer be told from it.
    for (std::uint64_t b = 0; b < input.bonds.size(); ++b) {
      if (is_aromatic_bond(input.bonds[b])) prepared.aromatic_bonds.push_back(b);
    }
  }
  // Checked before kekulization so that a query out of step with the topology is refused before
  // its rows are used together with the changed bonds. Without bonds, or without kekulization,
  // this check is not made here.
  if (kekulize && !input.bonds.empty() && source.query != nullptr) {
    if (auto checked = check_query_state(*source.query, input); !checked) {
      return std::unexpected(std::move(checked.error()));
    }
  }
  // Kekulization only changes something where an atom or bond is aromatic.
  if (kekulize && !input.bonds.empty() &&
      (!prepared.aromatic_bonds.empty() || has_aromatic_atoms(input))) {
    // The molecule's own rings and valences, when known, spare the search.
    const core::RingInfo* rings = source.ring_info;
    // Ring info is indexed by atom and bond row, so a table that is not initialised or was made
    // for another number of rows is passed over; a null pointer leaves the ring search to
    // kekulization.
    if (rings != nullptr && (!rings->initialized || rings->atom_members.size() != input.atoms.size() ||
                             rings->bond_members.size() != input.bonds.size())) {
      rings = nullptr;
    }
    // The Kekule form follows the atom order, which is the order written.
    // The molecule's own valence rows were assigned from this topology:
    // refreshing them atom by atom would give them again.
    const core::KekulizeParams params{.mark_atoms_bonds = true,
                                      .canonical = false,
                                      .max_backtracks = 100,
                                      .valences_current = source.valences != nullptr};
    // The kekulized copy serves as the working copy; only its bonds are
    // taken, so the atom fields kekulization touches are put back (and the
    // valence rows it changes are its own).
    model::TopologyBlock& working = prepared.owned_topology.copy_of(input);
    const ThreadRows<KekuleValenceRows> valences;
    // Must agree with valences_current above: both depend on whether the source has valences.
    // Without them the rows are filled with -1 and the flag is false, so they get computed.
    valences->fill(source.valences, input.atoms.size());
    if (auto kekulized = core::kekulize_all_on_copy(working, valences->rows, rings, params);
        !kekulized) {
      return fail(MolWriteError::Kekulize{std::move(kekulized.error())});
    }
    for (std::size_t a = 0; a < input.atoms.size(); ++a) {
      const model::AtomProperties& before = input.atoms[a].body;
      model::AtomProperties& after = working.atoms[a].body;
      after.is_aromatic = before.is_aromatic;
      after.explicit_hydrogens = before.explicit_hydrogens;
      after.no_implicit = before.no_implicit;
      after.source_valence_facts = before.source_valence_facts;
    }
  } else {
    // Nothing to kekulize, so the input is used in place and a copy of the topology is avoided.
    // From here on, a non-null borrowed_topology means that no working copy exists yet.
    prepared.borrowed_topology = &input;
  }

  // A molfile tells double-bond configurations by its coordinates, never by
  // bond directions: without them every unspecified double bond that could
  // be stereo is written crossed, also next to a specified one. Only then is
  // a copy of an unchanged molecule needed.
  const auto is_directional = [](const model::Bond& bond) {
    return bond.direction == model::BondDirection::EndDownRight ||
           bond.direction == model::BondDirection::EndUpRight;
  };
  if (std::ranges::any_of(prepared.topology().bonds, is_directional)) {
    // After kekulization the topology is already a private copy and can be edited as it is. A
    // borrowed one belongs to the caller, so it is copied first; resetting the pointer then makes
    // topology() give the copy.
    if (prepared.borrowed_topology != nullptr) {
      prepared.owned_topology.copy_of(input);
      prepared.borrowed_topology = nullptr;
    }
    for (model::Bond& bond : prepared.owned_topology.block().bonds) {
      if (is_directional(bond)) bond.direction = model::BondDirection::None;
    }
  }
  // Bound only now: taken before the step above, the reference could still mean the caller's
  // topology with its directional bonds.
  const model::TopologyBlock& topology = prepared.topology();

  using Dimension = CoordinateRequest::Dimension;
  // A layout can answer a request that leaves the choice open. A request for a 3D conformer or for
  // a layout by id cannot be met by a new layout, so it goes on to select_coordinates and fails
  // there.
  const bool wants_layout =
      request.dimension == Dimension::Automatic ||
      (request.dimension == Dimension::TwoD && !request.id);
  const model::CoordinateBlock* coordinates = &block;
  // Both lists must be empty: if the molecule has just a 3D conformer, a TwoD request gets no
  // layout here and ends in MissingCoordinate.
  if (include_stereo && block.conformers_2d.empty() && block.conformers_3d.empty() &&
      wants_layout) {
    if (!source.allow_depiction) return fail(MolWriteError::MissingCapability{"depict"});
    auto layout = depict::compute_2d_coords(topology, properties, {});
    if (!layout) return fail(MolWriteError::Depict{std::move(layout.error())});
    // Kept in the working copy, whose selection points into it.
    prepared.generated = block;
    // The order entry and the conformer are added as a pair, so that the recorded order of
    // conformers stays in step with the lists.
    model::push_conformer_order_entry(prepared.generated, model::CoordinateDimension::TwoD);
    prepared.generated.conformers_2d.push_back(std::move(*layout));
    coordinates = &prepared.generated;
  }
  // Runs on the generated block when there is one; it then holds one layout and no 3D conformer,
  // which both Automatic and TwoD without an id accept.
  if (auto selected = select_coordinates(prepared, *coordinates, request); !selected) {
    return std::unexpected(std::move(selected.error()));
  }
  prepared.conformer = selected_view(prepared);

  // The molecule's rings serve as they are when they hold the SSSR or
  // better (the wedge choice then only reads them); otherwise a working
  // table is filled.
  const core::RingInfo* known = source.ring_info;
  // Besides the kind of ring search, the row counts must match the topology, as the members are
  // looked up by atom and bond row. A table from a Fast search fails this test and is copied
  // below, so the caller's table is not written to.
  const bool known_usable =
      known != nullptr && known->initialized &&
      (known->find_type == core::RingFindType::Sssr ||
       known->find_type == core::RingFindType::SymmSssr) &&
      known->atom_members.size() == topology.atoms.size() &&
      known->bond_members.size() == topology.bonds.size();
  if (known_usable) {
    prepared.borrowed_rings = known;
  } else {
    if (known != nullptr) {
      prepared.ring_info = *known;
    } else {
      core::init_ring_info(prepared.ring_info, core::RingFindType::Fast, topology.atoms.size(),
                           topology.bonds.size());
    }
  }
  // Rings that hold the SSSR are only read by the choice.
  auto wedges = core::plan_wedge_bonds(topology, prepared.conformer,
                                       const_cast<core::RingInfo&>(prepared.rings()));
  if (!wedges) return fail(MolWriteError::Wedge{std::move(wedges.error())});
  prepared.wedges = std::move(*wedges);

  // The source's rows are borrowed when present. Otherwise they are computed from the settled
  // topology, so that they follow the bond orders that get written, kekulized ones included.
  if (source.valences != nullptr) {
    prepared.borrowed_valences = source.valences;
  } else {
    auto valences =
        core::assign_valences(topology.atoms, topology.bonds, topology.adjacency, false);
    if (!valences) return fail(MolWriteError::Valence{std::move(valences.error())});
    prepared.valences = std::move(*valences);
  }
  return prepared;
}

std::expected<std::string, MolWriteError> write_mol_block(const MolWriteSource& source,
                                                          const MolBlockWriteParams& params) {
  const CoordinateRequest request = coordinate_request(params);
  if (params.format == SdfFormat::V3000) {
    return write_forced_v3000_molblock(source, params, request);
  }
  return write_v2000_mol_block(source, request, params);
}

std::expected<std::string, MolWriteError> write_forced_v3000_molblock(
    const MolWriteSource& source, const MolBlockWriteParams& params,
    const CoordinateRequest& request) {
  // A V3000 block goes through the preparation above; its error is passed on unchanged, so callers
  // see the stage that failed.
  auto prepared = prepare_mol_block(source, params.include_stereo, params.kekulize, request);
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  return write_v3000_mol_block(*prepared, params.precision, params.include_stereo);
}

namespace {

constexpr std::string_view kEndsRecord = "which would end the SD record there";

// The first line of the molblock that begins with "$$$$", where every SD
// reader ends the record, named for a refusal; none when no line does. Only
// a line that the block takes whole from a value (a header line, an atom
// alias) can begin so, and "$" is rare in a molblock: the search goes from
// one "$" to the next.
std::optional<std::string> record_closing_line(std::string_view block) {
  static constexpr std::string_view kHeader[] = {"title line", "program line", "comment line"};
  for (std::size_t at = block.find('$'); at != std::string_view::npos;
       at = block.find('$', at + 1)) {
    // A "$" inside a line cannot end a record. Position 0 has no character before it and counts as
    // a line start.
    if (at != 0 && block[at - 1] != '\n') continue;
    if (!closes_sdf_record(block.substr(at, 4))) continue;
    const std::string_view before = block.substr(0, at);
    const auto number = static_cast<std::size_t>(std::ranges::count(before, '\n')) + 1;
    if (number <= 3) return std::string(kHeader[number - 1]);
    return "line " + std::to_string(number) + " of the molblock";
  }
  return std::nullopt;
}

// Gives the reason a field name cannot be written, worded to follow the name of the field in the
// error, or nothing when it can.
std::optional<std::string> data_name_fault(std::string_view name) {
  if (name.empty()) return "it is empty, and a data header without a name reads back as no field";
  if (name.find('\n') != std::string_view::npos) {
    return "it holds a line feed, which would end the header line there";
  }
  return std::nullopt;
}

// Why the value, written line by line after its header, would not read back
// as written: each line must be one that the reader keeps in the value
// (`continues_sdf_value`), with nothing it drops. The empty value is the
// one that ends at once.
std::optional<std::string> data_value_fault(std::string_view value) {
  if (value.empty()) return std::nullopt;
  for (std::size_t number = 1;; ++number) {
    const std::size_t feed = value.find('\n');
    const bool last = feed == std::string_view::npos;
    const std::string_view line = value.substr(0, feed);
    const auto its_line = [number](std::string_view why) {
      return "its line " + std::to_string(number) + " " + std::string(why);
    };
    if (closes_sdf_record(line)) {
      return its_line("begins with \"$$$$\", " + std::string(kEndsRecord));
    }
    if (line.ends_with('\r')) return its_line("ends with a carriage return, which reading drops");
    // Lines that begin with "$$$$" or end in a carriage return have been refused by now, so an
    // empty line and one of white space after a carriage return are the cases told apart here.
    if (!continues_sdf_value(line)) {
      if (!line.empty()) {
        return its_line("holds only white space after a carriage return, which ends the value");
      }
      if (last) return std::string("it ends with a line feed, which reading drops");
      return its_line("is empty, which ends the value");
    }
    if (last) return std::nullopt;
    value.remove_prefix(feed + 1);
  }
}

}  // namespace

// Takes the block by value and appends to it, so a refused field returns the error and no partial
// record. The block must already end with a line feed, because the first header or the closing
// line is put directly after it.
std::expected<std::string, MolWriteError> append_sd_data_fields(
    std::string molblock,
    std::span<const std::pair<model::PropertyText, model::PropertyText>> fields) {
  if (auto line = record_closing_line(molblock)) {
    return fail(MolWriteError::UnwritableText{
        std::move(*line), "it begins with \"$$$$\", " + std::string(kEndsRecord)});
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::string_view n = fields[i].first.view();
    const std::string_view v = fields[i].second.view();
    if (auto fault = data_name_fault(n)) {
      return fail(MolWriteError::UnwritableText{
          "name of the data field at index " + std::to_string(i), std::move(*fault)});
    }
    if (auto fault = data_value_fault(v)) {
      return fail(MolWriteError::UnwritableText{
          "value of the data field <" + std::string(n) + "> at index " + std::to_string(i),
          std::move(*fault)});
    }
    molblock.append(">  <");
    molblock.append(n);
    molblock.append(">  \n");
    molblock.append(v);
    // The first line feed ends the value's last line and the second makes the blank line that ends
    // the field. An empty value thus gives two blank lines after the header, and the reader stops
    // at the first.
    molblock.append("\n\n");
  }
  molblock.append("$$$$\n");
  return molblock;
}

namespace {

// The span borrows the fields from the source's properties; without properties it is empty, and
// the record has just the block and its closing line.
std::span<const std::pair<model::PropertyText, model::PropertyText>> data_fields_of(
    const MolWriteSource& source) {
  if (source.properties == nullptr) return {};
  return source.properties->sdf_data_fields;
}

// Differs from write_mol_block in taking a finished request, since the 3D entry point needs one
// that coordinate_request would not derive from the same parameters.
std::expected<std::string, MolWriteError> write_block_for_request(
    const MolWriteSource& source, const MolBlockWriteParams& params,
    const CoordinateRequest& request) {
  if (params.format == SdfFormat::V3000) {
    return write_forced_v3000_molblock(source, params, request);
  }
  return write_v2000_mol_block(source, request, params);
}

}  // namespace

std::expected<std::string, MolWriteError> molecule_to_sdf_2d_text(
    const MolWriteSource& source, const MolBlockWriteParams& params) {
  MolBlockWriteParams forced = params;
  forced.force_2d = true;
  CoordinateRequest request{CoordinateRequest::Dimension::NoCoordinates, std::nullopt};
  if (forced.include_coordinates) {
    // An explicit 3D selection contradicts 2D output and is refused. This is tested only when
    // coordinates are written; without them the selection has no effect.
    if (forced.coordinate_selection &&
        forced.coordinate_selection->kind == MolCoordinateSelection::Kind::ThreeD) {
      return fail(MolWriteError::CoordinateDimensionMismatch{});
    }
    request = coordinate_request(forced);
    const bool no_layout =
        source.coordinates == nullptr || source.coordinates->conformers_2d.empty();
    // Covers a molecule that has 3D conformers but no layout, which prepare_mol_block would not
    // depict. An explicit selection is left alone, so a missing layout is then reported and not
    // made up.
    if (!forced.coordinate_selection && no_layout) {
      if (!source.allow_depiction) return fail(MolWriteError::MissingCapability{"depict"});
      const model::MoleculeProperties& properties =
          source.properties != nullptr ? *source.properties : empty_properties();
      auto layout = depict::compute_2d_coords(*source.topology, properties, {});
      if (!layout) return fail(MolWriteError::Depict{std::move(layout.error())});
      // The source is const and may be shared, so the layout goes into a copy. The copy keeps the
      // 3D conformers, which a TwoD request passes over.
      model::CoordinateBlock copy =
          source.coordinates != nullptr ? *source.coordinates : model::CoordinateBlock{};
      model::push_conformer_order_entry(copy, model::CoordinateDimension::TwoD);
      copy.conformers_2d.push_back(std::move(*layout));
      MolWriteSource with_layout = source;
      with_layout.coordinates = &copy;
      with_layout.allow_depiction = true;
      // Goes only one level deep: the copy now has a layout, so no_layout is false in the inner
      // call. The copy lives in this frame, which is enough because the text returned owns its
      // characters.
      return molecule_to_sdf_2d_text(with_layout, params);
    }
  }
  auto block = write_block_for_request(source, forced, request);
  if (!block) return block;
  return append_sd_data_fields(std::move(*block), data_fields_of(source));
}

std::expected<std::string, MolWriteError> molecule_to_sdf_3d_text(
    const MolWriteSource& source, const MolBlockWriteParams& params) {
  CoordinateRequest request{CoordinateRequest::Dimension::NoCoordinates, std::nullopt};
  if (params.include_coordinates) {
    if (params.coordinate_selection &&
        params.coordinate_selection->kind == MolCoordinateSelection::Kind::TwoD) {
      return fail(MolWriteError::CoordinateDimensionMismatch{});
    }
    // Set directly, so force_2d has no say in the request. Without an id there must be exactly one
    // 3D conformer; none is generated, unlike in the 2D case.
    request.dimension = CoordinateRequest::Dimension::ThreeD;
    if (params.coordinate_selection &&
        params.coordinate_selection->kind == MolCoordinateSelection::Kind::ThreeD) {
      request.id = params.coordinate_selection->id;
    }
  }
  auto block = write_block_for_request(source, params, request);
  if (!block) return block;
  return append_sd_data_fields(std::move(*block), data_fields_of(source));
}

// Splits a query graph into a plain topology and coordinates that the writers can take. The result
// owns copies and does not refer back to the graph.
std::expected<QueryWriteInput, MolWriteError> query_record_to_write_input(
    const model::QueryGraph& graph, std::optional<model::CoordinateDimension> source_dimension) {
  std::vector<model::Atom> atoms;
  atoms.reserve(graph.atoms.size());
  for (const model::QueryAtom& row : graph.atoms) {
    // Stops at the first row that stands for no element, before a topology is built, as a plain
    // atom needs an atomic number.
    if (row.non_element) {
      return fail(MolWriteError::QueryAtom{model::NonElementAtomicNumber(row.id, row.atomic_number)});
    }
    atoms.push_back(model::Atom{row.id, row.atomic_number, row.body});
  }
  std::vector<model::Bond> bonds;
  bonds.reserve(graph.bonds.size());
  for (const model::QueryBond& row : graph.bonds) {
    bonds.push_back(row.bond);
    // Clears the query on the copied bond only; the graph is const and still holds it for whoever
    // writes the query features.
    bonds.back().query.reset();
  }
  auto topology = model::topology_from_rows(std::move(atoms), std::move(bonds),
                                            graph.substance_groups, graph.stereo_groups);
  if (!topology) return fail(MolWriteError::Topology{std::move(topology.error())});
  // Confirms that building the topology kept the rows in the graph's order with the same ids and
  // bond ends, since query features are matched to topology rows by index.
  if (auto checked = check_query_state(graph, *topology); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  QueryWriteInput input;
  input.topology = std::move(*topology);
  input.coordinates = graph.conformers;
  // Set after the copy, because assigning the conformers replaces the whole block; an absent
  // dimension clears the one that came with the graph.
  input.coordinates.source_coordinate_dim = source_dimension;
  return input;
}

}  // namespace tarvex::molfile
