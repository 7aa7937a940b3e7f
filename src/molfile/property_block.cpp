/*
 * Walks the property block line by line and sends a line, by its first character or its
 * six-character tag, to code that edits the atom and bond rows in place or adds to the result.
 * Substance group lines only fill a shared SGroupParseState, because a later line can still add to
 * a group; the groups are judged, numbered and linked once "M  END" is reached. The first error
 * ends the read, and edits already made to the rows stay. The cursor is raised to a line before
 * that line is parsed.
 */
#include "molfile/property_block.hpp"

#include <algorithm>
#include <utility>

#include "molfile/atom_queries.hpp"

namespace tarvex::molfile {

namespace {

using errors::MolfileReadError;

std::string property_line_no(std::uint64_t n) { return decimal(static_cast<std::int64_t>(n)); }

// Shared by the two ways a block can end too early: the lines run out, or a "$$$$" comes before "M
// END".
MolfileReadError end_missing() {
  return errors::molfile_parse_error("Problems encountered parsing Mol data, M  END missing");
}

// Atom numbers read as unsigned pass through here to atom_by_number. A value above 2147483647
// wraps to a negative number: 4294967295 becomes -1.
std::int32_t property_as_signed(std::uint32_t value) { return static_cast<std::int32_t>(value); }

// "M  CHG" and "M  RAD" share their layout: a count, then (atom, value)
// entries of eight columns.
ReadResult<void> read_charge_or_radical_line(std::string_view line, std::uint64_t n,
                                             MolfileAtomRows& atoms, bool radical) {
  // A count of zero or less runs no entry; the line is then accepted and this function changes
  // nothing.
  auto count = read_int_field(line, 6, 3, n);
  if (!count) return std::unexpected(std::move(count.error()));
  for (std::int32_t k = 0; k < *count; ++k) {
    // Entry k has its atom number at offset 9 + 8k and its value at 13 + 8k, so the second entry
    // (k = 1) is read from offsets 17 and 21.
    const std::size_t base = 8 * static_cast<std::size_t>(k);
    auto atom_number = read_int_field(line, 9 + base, 4, n);
    if (!atom_number) return std::unexpected(std::move(atom_number.error()));
    auto value = read_int_field(line, 13 + base, 4, n);
    if (!value) return std::unexpected(std::move(value.error()));
    if (radical) {
      // This range check is also what keeps the value a valid index into kElectrons below.
      if (*value < 0 || *value > 3) {
        return std::unexpected(errors::molfile_parse_error(
            "Unrecognized radical value " + decimal(*value) + " for atom " +
            decimal(static_cast<std::int64_t>(*atom_number) - 1) + " on line " + property_line_no(n)));
      }
    } else if (*value < -128 || *value > 127) {
      return std::unexpected(
          MolfileReadError::Unsupported{"V2000 CHG charge outside the detached i8 charge model"});
    }
    // The value is checked before the atom number, so an entry wrong in both reports the value.
    // Entries before a failing one have already been written to their atoms.
    auto index = atom_by_number(atoms.size(), *atom_number, n);
    if (!index) return std::unexpected(std::move(index.error()));
    model::AtomProperties& body = atoms[*index].atom.body;
    if (radical) {
      // Maps the file's radical code to unpaired electrons: 1 (singlet) gives 2, 2 (doublet) gives
      // 1 and 3 (triplet) gives 2, while 0 clears the radical.
      static constexpr std::uint8_t kElectrons[] = {0, 2, 1, 2};
      body.radical_electrons = kElectrons[*value];
    } else {
      body.formal_charge = static_cast<std::int8_t>(*value);
    }
  }
  return {};
}

// Works like the charge reader, but an entry may leave its value out: the atom number is still
// checked, and only then is the missing value passed over.
ReadResult<void> read_isotope_line(std::string_view line, std::uint64_t n,
                                   MolfileAtomRows& atoms) {
  auto count = read_unsigned_field(line, 6, 3, n);
  if (!count) return std::unexpected(std::move(count.error()));
  for (std::uint64_t k = 0; k < *count; ++k) {
    const std::size_t base = static_cast<std::size_t>(8 * k);
    auto atom_number = read_unsigned_field(line, 9 + base, 4, n);
    if (!atom_number) return std::unexpected(std::move(atom_number.error()));
    auto index = atom_by_number(atoms.size(), property_as_signed(*atom_number), n);
    if (!index) return std::unexpected(std::move(index.error()));
    // Entry 0 needs a line of at least 17 characters and entry 1 needs 25; a shorter line or a
    // blank field leaves the atom's isotope as it was. The length test must come first, since
    // substr throws when its start lies past the end.
    if (line.size() < 17 + base || line.substr(13 + base, 4) == "    ") continue;
    auto value = read_int_field(line, 13 + base, 4, n);
    if (!value) return std::unexpected(std::move(value.error()));
    // A negative isotope is passed over without an error, unlike one that is too large. Zero goes
    // on to set_atom_isotope.
    if (*value < 0) continue;
    if (*value > 65535) {
      return std::unexpected(
          MolfileReadError::Unsupported{"V2000 isotope outside the detached u16 isotope model"});
    }
    set_atom_isotope(atoms[*index], static_cast<std::uint16_t>(*value));
  }
  return {};
}

// The substance groups at "M  END": data texts stored, pending attachment
// points resolved, invalid groups reported or dropped, positions and parents.
ReadResult<std::vector<model::SubstanceGroup>> finish_sgroups(
    SGroupParseState& state, std::span<const std::pair<std::size_t, std::size_t>> bond_ends) {
  // The steps from here on depend on their order: the next two loops can still add to
  // invalid_groups, so the set is acted on only after both, and positions are given only to the
  // groups that remain.
  for (auto& [number, group] : state.groups) {
    if (state.invalid_groups.contains(number) || !group.data || group.data->values.empty()) {
      continue;
    }
    // The texts are copied, not moved, so the group keeps its own data values beside the
    // "DATAFIELDS" property.
    std::vector<model::PropertyText> texts(group.data->values.begin(), group.data->values.end());
    if (auto stored =
            group.props.insert("DATAFIELDS", model::PropertyValue::string_vector(std::move(texts)));
        !stored) {
      return std::unexpected(MolfileReadError::MoleculeProperty{std::move(stored.error())});
    }
  }
  // An attachment point is resolved only if its group is known, not yet invalid and has exactly
  // one bond, with the named atom at one end. The atom at the other end is then filled in: for a
  // bond between atoms 4 and 7, a pending atom 7 gets 4 as its partner.
  for (PendingAttachPoint& pending : state.pending_attach_points) {
    const auto found = state.groups.find(pending.group);
    bool resolved = false;
    if (found != state.groups.end() && !state.invalid_groups.contains(pending.group)) {
      model::SubstanceGroup& group = found->second;
      if (group.bonds.size() == 1 && group.bonds[0].index() < bond_ends.size()) {
        const auto [begin, end] = bond_ends[group.bonds[0].index()];
        if (pending.atom == begin || pending.atom == end) {
          const std::size_t other = pending.atom == begin ? end : begin;
          group.attach_points.push_back(model::SGroupAttachPoint{
              model::AtomId(pending.atom), model::AtomId(other), std::move(pending.label), 0});
          resolved = true;
        }
      }
    }
    // One unresolved point condemns the whole group. The number goes into the set even if no such
    // group exists, so strict reading reports it too.
    if (!resolved) state.invalid_groups.insert(pending.group);
  }
  // A group's bonds cross its border or lie inside it: a bond neither of
  // whose atoms it holds belongs to no part of it. A crossing-bond vector
  // (SBV) is checked against the atoms listed when its line is read; atoms
  // listed after it may have drawn its bond inside the group, where the
  // vector means nothing and no reader takes it, so the group is judged again
  // on all its atoms.
  for (const auto& [number, group] : state.groups) {
    const auto holds = [&](std::size_t atom) {
      return std::ranges::find(group.atoms, model::AtomId(atom)) != group.atoms.end();
    };
    for (const model::BondId bond : group.bonds) {
      if (bond.index() >= bond_ends.size()) continue;
      const auto [begin, end] = bond_ends[bond.index()];
      // One end inside is enough here: for a group of atoms 2 and 3, the bond 3-5 is accepted and
      // the bond 5-6 makes the group invalid.
      if (!holds(begin) && !holds(end)) {
        // The group is only marked, not erased, because erasing it from the map would invalidate
        // the iterator of the loop that is running.
        state.invalid_groups.insert(number);
        break;
      }
    }
    for (const model::SGroupCState& crossing : group.cstates) {
      if (crossing.bond.index() >= bond_ends.size()) continue;
      const auto [begin, end] = bond_ends[crossing.bond.index()];
      // Equal answers mean both ends inside or both outside; a crossing bond must have exactly one
      // end in the group.
      if (holds(begin) == holds(end)) {
        state.invalid_groups.insert(number);
        break;
      }
    }
  }
  if (!state.invalid_groups.empty()) {
    // The set is ordered, so strict reading names the lowest invalid group number. Otherwise the
    // invalid groups are dropped and reading goes on.
    if (state.strict) {
      return std::unexpected(errors::molfile_parse_error(
          "SGroup " + decimal(*state.invalid_groups.begin()) + " is invalid"));
    }
    for (std::uint32_t number : state.invalid_groups) state.groups.erase(number);
  }
  // Maps group numbers from the file to positions in the result. The map is walked in ascending
  // order, so groups 3 and 7 get positions, and ids, 0 and 1.
  std::map<std::uint32_t, std::size_t> positions;
  std::vector<model::SubstanceGroup> groups;
  groups.reserve(state.groups.size());
  for (auto& [number, group] : state.groups) {
    positions.emplace(number, groups.size());
    group.id = model::SubstanceGroupId(groups.size());
    groups.push_back(std::move(group));
  }
  // Links are resolved after every remaining group has its position, so a child may have a lower
  // number than its parent. Both must have survived the dropping above: a link to a dropped group
  // fails the read in either mode.
  for (const auto& [child, parent] : state.parent_links) {
    const auto parent_position = positions.find(parent);
    if (parent_position == positions.end()) {
      return std::unexpected(errors::molfile_parse_error(
          "SGroup " + decimal(parent) + " referenced as parent not found."));
    }
    const auto child_position = positions.find(child);
    if (child_position == positions.end()) {
      return std::unexpected(errors::molfile_parse_error("SGroup " + decimal(child) + " missing"));
    }
    groups[child_position->second].parent = model::SubstanceGroupId(parent_position->second);
  }
  return groups;
}

}  // namespace

ReadResult<PropertyBlockResult> read_property_block(std::span<const std::string_view> lines,
                                                    std::size_t start,
                                                    MolfileAtomRows& atoms,
                                                    MolfileBondRows& bonds, bool strict,
                                                    LineCursor& cursor) {
  const std::size_t line_count = lines.size();
  // For a block whose lines end before "M  END": marks all lines as consumed and tells the caller
  // that more input is needed.
  const auto ran_out = [&]() {
    cursor.consumed = std::max<std::uint64_t>(cursor.consumed, line_count);
    cursor.needs_more_input = true;
    return std::unexpected(end_missing());
  };

  // The bond ends and the bonds per atom, for substance group and
  // substitution count lines: most blocks have neither, so they are made
  // when the first such line comes. No line of the block moves a bond end.
  std::vector<std::uint8_t> bond_counts;
  std::vector<std::pair<std::size_t, std::size_t>> bond_ends;
  // A flag of its own is needed because a molecule without bonds leaves bond_ends empty even after
  // the rows are made.
  bool bond_rows_made = false;
  const auto make_bond_rows = [&] {
    if (bond_rows_made) return;
    bond_rows_made = true;
    bond_counts.assign(atoms.size(), 0);
    bond_ends.reserve(bonds.size());
    for (const model::Bond& bond : bonds.rows()) {
      const std::size_t begin = bond.begin.index();
      const std::size_t end = bond.end.index();
      bond_ends.emplace_back(begin, end);
      for (std::size_t atom : {begin, end}) {
        // The count stops at 255, since one more step would wrap the 8-bit value to 0.
        if (bond_counts[atom] < 255) ++bond_counts[atom];
      }
    }
  };
  SGroupParseState state;
  state.strict = strict;
  PropertyBlockResult result;
  // Stays true until a charge or radical line has been read; see the reset of the charges below.
  bool first_charge_line = true;

  // Must come before lines[start] is touched, as the block may begin just past the last line.
  if (start >= line_count) return ran_out();
  cursor.raise_to(start + 1);
  std::size_t index = start;
  {
    const std::string_view first = strip_cr(lines[start]);
    if (first.empty()) {
      if (strict) {
        return std::unexpected(errors::molfile_parse_error(
            "Problems encountered parsing Mol data, unexpected blank line found at line " +
            property_line_no(start + 1)));
      }
      // Only the first line is treated this way. Blank lines further down are passed over in
      // strict mode as well.
      index = start + 1;
    } else if (std::string_view("AGMSV").find(first.front()) == std::string_view::npos) {
      // The index is not moved on, so the loop below meets this line again; an atom list matches
      // none of the tags there and is passed over.
      if (auto read = read_old_atom_list_line(first, start + 1, atoms); !read) {
        return std::unexpected(std::move(read.error()));
      }
    }
  }

  while (true) {
    // Tested on every turn because the steps below can move the index by more than one line, and
    // an "S  SKP" can carry it past the end.
    if (index >= line_count) return ran_out();
    cursor.raise_to(index + 1);
    const std::string_view line = strip_cr(lines[index]);
    const std::uint64_t n = index + 1;
    if (line.size() >= 6 && line.starts_with("M  END")) break;
    // "$$$$" ends a record in an SD file, so reading on would take lines of the next one. More
    // input could not help here, and needs_more_input is not set.
    if (line.size() >= 4 && line.starts_with("$$$$")) return std::unexpected(end_missing());
    const char first = line.empty() ? '\0' : line.front();
    // Short lines starting with 'A' or 'G' must not be dropped here: they own the line after them,
    // which would then be read as a property line.
    if (line.empty() || (line.size() <= 3 && first != 'A' && first != 'G' && first != 'V')) {
      ++index;
      continue;
    }
    if (first == 'A') {
      if (index + 1 >= line_count) {
        cursor.consumed = std::max<std::uint64_t>(cursor.consumed, line_count);
        cursor.needs_more_input = true;
        return std::unexpected(errors::molfile_parse_error("EOF hit while reading atom alias line"));
      }
      auto number = read_unsigned_field(line, 3, 3, n + 1);
      if (!number) return std::unexpected(std::move(number.error()));
      auto atom = atom_by_number(atoms.size(), property_as_signed(*number), n + 1);
      if (!atom) return std::unexpected(std::move(atom.error()));
      cursor.raise_to(index + 2);
      // The line after "A" is taken as text whatever it holds, so even an "M  END" there becomes
      // the alias and does not end the block.
      if (auto set = set_atom_text(atoms[*atom], "molFileAlias", strip_cr(lines[index + 1])); !set) {
        return std::unexpected(std::move(set.error()));
      }
      index += 2;
      continue;
    }
    if (first == 'G') {
      if (index + 1 >= line_count) {
        cursor.consumed = std::max<std::uint64_t>(cursor.consumed, line_count);
        cursor.needs_more_input = true;
        return std::unexpected(
            errors::molfile_parse_error("EOF hit while skipping deprecated group abbreviation"));
      }
      cursor.raise_to(index + 2);
      index += 2;
      continue;
    }
    if (first == 'V') {
      auto number = read_unsigned_field(line, 3, 3, n);
      if (!number) return std::unexpected(std::move(number.error()));
      auto atom = atom_by_number(atoms.size(), property_as_signed(*number), n);
      if (!atom) return std::unexpected(std::move(atom.error()));
      // The value starts at offset 7; a line of seven characters or fewer stores an empty text.
      const std::string_view value = line.size() > 7 ? line.substr(7) : std::string_view();
      if (auto set = set_atom_text(atoms[*atom], "molFileValue", value); !set) {
        return std::unexpected(std::move(set.error()));
      }
      ++index;
      continue;
    }
    if (line.size() < 6) {
      ++index;
      continue;
    }
    const std::string_view tag = line.substr(0, 6);
    if (tag == "S  SKP") {
      auto skip = read_int_field(line, 6, 3, n);
      if (!skip) return std::unexpected(std::move(skip.error()));
      // Refused because the cast below would turn a negative count into a huge unsigned one.
      if (*skip < 0) {
        return std::unexpected(errors::molfile_parse_error(
            "negative skip value " + decimal(*skip) + " on line " + property_line_no(n)));
      }
      // The count excludes the "S  SKP" line itself: at index 10, a skip of 2 continues at index
      // 13.
      index += 1 + static_cast<std::size_t>(*skip);
      continue;
    }
    // Starts out as success, so a line whose tag matches no branch below is passed over without an
    // error.
    ReadResult<void> handled;
    if (tag == "M  CHG" || tag == "M  RAD") {
      if (first_charge_line) {
        // The first "M  CHG" or "M  RAD" line replaces all charges of the atom block. This is done
        // once per block, before the line is read, so that charges set by earlier property lines
        // survive later ones.
        for (model::Atom& atom : atoms.rows()) atom.body.formal_charge = 0;
      }
      handled = read_charge_or_radical_line(line, n, atoms, tag == "M  RAD");
      first_charge_line = false;
    } else if (tag == "M  ISO") {
      handled = read_isotope_line(line, n, atoms);
    } else if (is_sgroup_tag(tag)) {
      // The handler is given bond_ends, so the rows must be made before the call.
      make_bond_rows();
      handled = read_sgroup_line(line, n, atoms.size(), bond_ends, state);
    } else if (tag == "M  CRS") {
      handled = std::unexpected(
          errors::molfile_parse_error("Unsupported SGroup subtype 'M  CRS' on line " + property_line_no(n)));
    } else if (tag == "M  ALS") {
      handled = read_atom_list_line(line, n, atoms);
    } else if (tag == "M  RGP") {
      handled = read_rgroup_line(line, n, atoms);
    } else if (tag == "M  RBC") {
      handled = read_ring_bond_count_line(line, n, atoms, result.ring_bond_count_as_drawn);
    } else if (tag == "M  SUB") {
      make_bond_rows();
      handled = read_substitution_count_line(line, n, atoms, bond_counts);
    } else if (tag == "M  UNS") {
      handled = read_unsaturation_line(line, n, atoms);
    } else if (tag == "M  PXA") {
      handled = read_pxa_line(line, n, atoms);
    } else if (tag == "M  ZBO") {
      handled = read_zero_order_line(line, n, bonds);
    } else if (tag == "M  ZCH") {
      handled = read_zero_charge_line(line, n, atoms);
    } else if (tag == "M  HYD") {
      handled = read_hydrogen_count_line(line, n, atoms);
    } else if (tag == "M  APO") {
      handled = read_attachment_point_line(line, n, atoms, strict);
    } else if (tag == "M  LIN") {
      auto text = read_link_node_line(line, n, atoms.size());
      if (!text) return std::unexpected(std::move(text.error()));
      // A second "M  LIN" line replaces the text of the first.
      result.molecule_text["_molLinkNodes"] = std::move(*text);
    } else if (tag == "M  MRV") {
      handled = read_mrv_line(line, n, atoms);
    }
    if (!handled) return std::unexpected(std::move(handled.error()));
    ++index;
  }

  // Resolving attachment points reads bond_ends. The call does nothing if the rows are already
  // made.
  if (!state.pending_attach_points.empty()) make_bond_rows();
  auto groups = finish_sgroups(state, bond_ends);
  if (!groups) return std::unexpected(std::move(groups.error()));
  result.substance_groups = std::move(*groups);
  return result;
}

}  // namespace tarvex::molfile
