// The V2000 lines that make atoms query atoms: the old-style atom list,
// "M  ALS", "M  RBC", "M  SUB" and "M  UNS".
#include <utility>

#include "model/element.hpp"
#include "molfile/atom_queries.hpp"
#include "molfile/property_block.hpp"
#include "molfile/query_counts.hpp"

namespace tarvex::molfile {

namespace {

using errors::MolfileReadError;
using model::AtomPredicate;

std::string query_line_no(std::uint64_t n) { return decimal(static_cast<std::int64_t>(n)); }

// A number above 2147483647 wraps to a negative one, for example 4294967295 to -1, and is passed
// on to atom_by_number in that form.
std::int32_t query_as_signed(std::uint32_t value) { return static_cast<std::int32_t>(value); }

MolfileReadError modifier_error(char c, std::uint64_t n) {
  return errors::molfile_parse_error("Unrecognized atom-list query modifier: '" +
                                     std::string(1, c) + "' on line " + query_line_no(n));
}

// Applies each (atom, value) entry of a count line; a value of 0 changes
// nothing, any other value adds the test `leaf_for` gives.
template <class LeafFor>
ReadResult<void> apply_count_line(std::string_view line, std::uint64_t n,
                                  MolfileAtomRows& atoms, LeafFor leaf_for) {
  // The whole line is read before any atom is touched. A failure in a later entry, however, leaves
  // the tests of the earlier entries in place.
  auto entries = read_atom_value_pairs(line, n);
  if (!entries) return std::unexpected(std::move(entries.error()));
  for (const auto& [number, value] : *entries) {
    // Looked up before the test for 0, so an atom number that atom_by_number refuses fails the
    // line even when its value is 0.
    auto index = atom_by_number(atoms.size(), query_as_signed(number), n);
    if (!index) return std::unexpected(std::move(index.error()));
    if (value == 0) continue;
    ReadResult<AtomPredicate> leaf = leaf_for(*index, value);
    if (!leaf) return std::unexpected(std::move(leaf.error()));
    const AtomRowView row = atoms[*index];
    row.query = and_atom_query(row, std::move(*leaf));
  }
  return {};
}

}  // namespace

ReadResult<void> read_old_atom_list_line(std::string_view line, std::uint64_t n,
                                         MolfileAtomRows& atoms) {
  auto number = read_unsigned_field(line, 0, 3, n);
  if (!number) return std::unexpected(std::move(number.error()));
  // Guards the read of the modifier at column 4, counted from 0.
  if (line.size() <= 4) {
    return std::unexpected(
        errors::molfile_parse_error("Atom list line too short: '" + std::string(line) + "'"));
  }
  const char modifier = line[4];
  if (modifier != 'F' && modifier != 'T') return std::unexpected(modifier_error(modifier, n));
  auto count = read_int_field(line, 9, 1, n);
  if (!count) return std::unexpected(std::move(count.error()));
  // At most five elements fit this form. Their fields start at columns 11, 15, 19, 23 and 27.
  if (*count >= 6 || *count < 0) {
    return std::unexpected(errors::molfile_parse_error(
        "atom-list query count " + decimal(*count) + " out of range on line " + query_line_no(n)));
  }
  std::vector<std::uint8_t> elements;
  for (std::int32_t i = 0; i < *count; ++i) {
    auto value = read_int_field(line, 11 + 4 * static_cast<std::size_t>(i), 3, n);
    if (!value) return std::unexpected(std::move(value.error()));
    // The upper limit of 200 also keeps the value within the 8 bits of an element entry.
    if (*value >= 201 || *value < 0) {
      return std::unexpected(errors::molfile_parse_error(
          "atom-list atomic number " + decimal(*value) + " out of range on line " + query_line_no(n)));
    }
    elements.push_back(static_cast<std::uint8_t>(*value));
  }
  // The first listed element becomes the atom's own atomic number below, so it has to exist in the
  // periodic table.
  if (!elements.empty() && elements.front() > model::Element::max_atomic_number) {
    return std::unexpected(MolfileReadError::Unsupported{
        "old-style V2000 atom-list element outside the detached periodic table"});
  }
  auto index = atom_by_number(atoms.size(), query_as_signed(*number), n);
  if (!index) return std::unexpected(std::move(index.error()));
  const AtomRowView row = atoms[*index];
  // With a count of 0 the atom keeps its atomic number, though its query is still replaced by a
  // list.
  if (!elements.empty()) row.atom.atomic_number = elements.front();
  row.atom.body.no_implicit = true;
  if (auto set = set_atom_text(row, "_MolFileAtomQuery", "1"); !set) return set;
  // The list replaces any query the atom had, unlike read_atom_list_line, which works the list
  // into the existing one. 'T' gives the excluding list, 'F' the including one.
  if (modifier == 'T') {
    row.query = AtomPredicate::of(model::AtomicNumberNotInLeaf{std::move(elements)});
  } else {
    row.query = AtomPredicate::of(model::AtomicNumberInLeaf{std::move(elements)});
  }
  return {};
}

ReadResult<void> read_atom_list_line(std::string_view line, std::uint64_t n,
                                     MolfileAtomRows& atoms) {
  // Fifteen characters are the least that make the modifier at column 14 readable.
  if (line.size() < 15) {
    return std::unexpected(
        errors::molfile_parse_error("Atom list line too short: '" + std::string(line) + "'"));
  }
  auto number = read_unsigned_field(line, 7, 3, n);
  if (!number) return std::unexpected(std::move(number.error()));
  auto count = read_int_field(line, 10, 3, n);
  if (!count) return std::unexpected(std::move(count.error()));
  // An empty list changes nothing, and returns before the modifier and the atom number are
  // checked.
  if (*count == 0) return {};
  if (*count < 0) {
    return std::unexpected(errors::molfile_parse_error(
        "negative length atom list: '" + std::string(line) + "' on line " + query_line_no(n) + "."));
  }
  std::vector<std::uint8_t> elements;
  for (std::int32_t i = 0; i < *count; ++i) {
    // Entry i takes four columns from 16 + 4i: the first is 16 to 19, the second 20 to 23. A last
    // symbol not padded to its full four columns is refused.
    const std::size_t pos = 16 + 4 * static_cast<std::size_t>(i);
    if (line.size() < pos + 4) {
      return std::unexpected(errors::molfile_parse_error(
          "Atom list line too short: '" + std::string(line) + "' on line " + query_line_no(n)));
    }
    std::string symbol(line.substr(pos, 4));
    // Cuts at the first blank, so "Cl  " becomes "Cl"; a symbol that starts with a blank becomes
    // empty. Without a blank all four characters are kept.
    symbol = symbol.substr(0, symbol.find(' '));
    // Accepts a two-letter symbol in capitals, such as "CL", by turning it into "Cl" before the
    // lookup.
    if (symbol.size() == 2 && symbol[1] >= 'A' && symbol[1] <= 'Z') {
      symbol[1] = static_cast<char>(symbol[1] - 'A' + 'a');
    }
    const auto element = model::Element::from_symbol(symbol);
    if (!element) {
      return std::unexpected(errors::molfile_parse_error(
          "Element '" + symbol + "' not found in atom list on line " + query_line_no(n)));
    }
    elements.push_back(*element);
  }
  const char modifier = line[14];
  if (modifier != 'F' && modifier != 'T') return std::unexpected(modifier_error(modifier, n));
  auto index = atom_by_number(atoms.size(), query_as_signed(*number), n);
  if (!index) return std::unexpected(std::move(index.error()));
  const AtomRowView row = atoms[*index];
  // Taken before `elements` is moved into the leaf below. A list of several elements gives 0.
  const std::uint8_t single = elements.size() == 1 ? elements.front() : 0;
  std::optional<AtomPredicate> old = std::move(row.query);
  // Moving from an optional leaves it engaged, so it is cleared explicitly before the row is read
  // again for its default query.
  row.query.reset();
  if (!old) old = default_atom_query(row);
  AtomPredicate combined = replace_element_tests(
      std::move(old), AtomPredicate::of(model::AtomicNumberInLeaf{std::move(elements)}));
  // If the result is just the list, its elements move into a not-in leaf. Any other leaf or a
  // larger tree is negated as a whole.
  if (modifier == 'T') {
    if (combined.node == model::PredicateNode::Leaf) {
      if (auto* list = std::get_if<model::AtomicNumberInLeaf>(&combined.leaf)) {
        combined =
            AtomPredicate::of(model::AtomicNumberNotInLeaf{std::move(list->value)});
      } else {
        combined = AtomPredicate::negate(std::move(combined));
      }
    } else {
      combined = AtomPredicate::negate(std::move(combined));
    }
  }
  row.query = std::move(combined);
  return mark_atom_list_query(row, single);
}

ReadResult<void> read_ring_bond_count_line(std::string_view line, std::uint64_t n,
                                           MolfileAtomRows& atoms, bool& as_drawn) {
  return apply_count_line(
      line, n, atoms, [&](std::size_t, std::int32_t value) -> ReadResult<AtomPredicate> {
        switch (value) {
          case -1:
            return AtomPredicate::of(model::RingBondCountLeaf{static_cast<decltype(model::RingBondCountLeaf::value)>(0)});
          case -2:
            // Only ever set to true here, so the flag can be carried across several lines. It
            // tells the caller that a placeholder was stored, which resolve_as_drawn_counts
            // replaces once the bonds are known.
            as_drawn = true;
            return AtomPredicate::of(model::RingBondCountLeaf{static_cast<decltype(model::RingBondCountLeaf::value)>(kAsDrawnCount)});
          case 1:
          case 2:
          case 3:
            return AtomPredicate::of(model::RingBondCountLeaf{static_cast<decltype(model::RingBondCountLeaf::value)>(static_cast<std::uint32_t>(value))});
          case 4:
            return AtomPredicate::of(model::RingBondCountLessEqualLeaf{static_cast<decltype(model::RingBondCountLessEqualLeaf::value)>(4)});
          // A 0 does not reach this point, because apply_count_line skips it before asking for a
          // leaf.
          default:
            return std::unexpected(errors::molfile_parse_error(
                "Value " + decimal(value) + " is not supported as a ring-bond count query. line: " +
                query_line_no(n)));
        }
      });
}

ReadResult<void> read_substitution_count_line(std::string_view line, std::uint64_t n,
                                              MolfileAtomRows& atoms,
                                              std::span<const std::uint8_t> bond_counts) {
  return apply_count_line(
      line, n, atoms, [&](std::size_t atom, std::int32_t value) -> ReadResult<AtomPredicate> {
        if (value == -1) return AtomPredicate::of(model::ExplicitDegreeLeaf{static_cast<decltype(model::ExplicitDegreeLeaf::value)>(0)});
        if (value == -2) {
          // The drawn degree is filled in at once, with no placeholder. `bond_counts` is indexed
          // by atom, so it must have an entry for each atom and already include the bonds to be
          // counted.
          return AtomPredicate::of(model::ExplicitDegreeLeaf{static_cast<decltype(model::ExplicitDegreeLeaf::value)>(bond_counts[atom])});
        }
        if (value >= 1 && value <= 6) return AtomPredicate::of(model::ExplicitDegreeLeaf{static_cast<decltype(model::ExplicitDegreeLeaf::value)>(value)});
        return std::unexpected(errors::molfile_parse_error(
            "Value " + decimal(value) + " is not supported as a degree query. line: " + query_line_no(n)));
      });
}

ReadResult<void> read_unsaturation_line(std::string_view line, std::uint64_t n,
                                        MolfileAtomRows& atoms) {
  return apply_count_line(
      line, n, atoms, [&](std::size_t, std::int32_t value) -> ReadResult<AtomPredicate> {
        // Only 1 adds a test; 0 was skipped by apply_count_line, and any other value fails the
        // line.
        if (value == 1) return AtomPredicate::of(model::IsUnsaturatedLeaf{});
        return std::unexpected(errors::molfile_parse_error(
            "Value " + decimal(value) +
            " is not supported as an unsaturation query (only 0 and 1 are allowed). line: " +
            query_line_no(n)));
      });
}

}  // namespace tarvex::molfile
