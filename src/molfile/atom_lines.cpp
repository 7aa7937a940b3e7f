// The V2000 property lines that set atom and bond fields: R-group labels,
// PXA texts, zero-order bonds with their charges and hydrogen counts,
// attachment points, link nodes and SMARTS atoms.
#include <memory>
#include <utility>

#include "molfile/atom_queries.hpp"
#include "molfile/property_block.hpp"
#include "molfile/smarts_seam.hpp"

namespace tarvex::molfile {

namespace {

using errors::MolfileReadError;

std::string line_no(std::uint64_t n) { return decimal(static_cast<std::int64_t>(n)); }

std::int32_t as_signed(std::uint32_t value) { return static_cast<std::int32_t>(value); }

}  // namespace

// Offsets count from 0: entry k has its atom number at 10 + 8k and its label at 14 + 8k, so the
// second entry is read at 18 and 22. Entries take effect one by one; if a later one fails, those
// before it stay applied.
ReadResult<void> read_rgroup_line(std::string_view line, std::uint64_t n,
                                  MolfileAtomRows& atoms) {
  auto count = read_int_field(line, 6, 3, n);
  if (!count) return std::unexpected(std::move(count.error()));
  for (std::int32_t k = 0; k < *count; ++k) {
    const std::size_t base = 8 * static_cast<std::size_t>(k);
    auto number = read_unsigned_field(line, 10 + base, 3, n);
    if (!number) return std::unexpected(std::move(number.error()));
    auto label = read_unsigned_field(line, 14 + base, 3, n);
    if (!label) return std::unexpected(std::move(label.error()));
    auto index = atom_by_number(atoms.size(), as_signed(*number), n);
    if (!index) return std::unexpected(std::move(index.error()));
    const AtomRowView row = atoms[*index];
    const std::string text = decimal(as_signed(*label));
    if (auto set = set_atom_text(row, "_MolFileRLabel", text); !set) return set;
    if (auto set = set_atom_text(row, "dummyLabel", "R" + text); !set) return set;
    // Labels 1 to 998 also go into the isotope; with 0 or 999 the isotope stays as it was, though
    // the texts and the query are still set.
    if (*label >= 1 && *label <= 998) row.atom.body.isotope = static_cast<std::uint16_t>(*label);
    // Replaces whatever query the atom had, unlike read_mrv_line, which adds its test to it.
    row.query = model::AtomPredicate::of(model::AtomAnyLeaf{});
  }
  return {};
}

ReadResult<void> read_pxa_line(std::string_view line, std::uint64_t n,
                               MolfileAtomRows& atoms) {
  auto number = read_unsigned_field(line, 7, 3, n);
  if (!number) return std::unexpected(std::move(number.error()));
  auto index = atom_by_number(atoms.size(), as_signed(*number), n);
  if (!index) return std::unexpected(std::move(index.error()));
  // The text is the rest of the line, spaces included. The length test is needed because substr
  // throws when the start lies past the end.
  const std::string_view text = line.size() > 10 ? line.substr(10) : std::string_view();
  return set_atom_text(atoms[*index], "_MolFile_PXA", text);
}

ReadResult<void> read_zero_order_line(std::string_view line, std::uint64_t n,
                                      MolfileBondRows& bonds) {
  return for_each_counted_entry(
      line, n, std::uint32_t{0}, [&](std::uint32_t bond, std::uint32_t type) -> ReadResult<void> {
        // Bond numbers start at 1. Without the test for 0, bond - 1 would wrap round to a huge
        // index.
        if (bond == 0 || bond > bonds.size()) {
          return std::unexpected(
              errors::molfile_parse_error("Bad ZBO specification on line " + line_no(n)));
        }
        if (type > 21) {
          return std::unexpected(MolfileReadError::Unsupported{
              "V2000 ZBO bond type outside the detached BondOrder model"});
        }
        // Types 1 to 21 are cast unchanged, so the numbering of BondOrder must agree with the
        // file's; 0 goes to Zero by name.
        bonds[bond - 1].bond.order =
            type == 0 ? model::BondOrder::Zero : static_cast<model::BondOrder>(type);
        return {};
      });
}

ReadResult<void> read_zero_charge_line(std::string_view line, std::uint64_t n,
                                       MolfileAtomRows& atoms) {
  return for_each_counted_entry(
      line, n, std::int32_t{0}, [&](std::uint32_t number, std::int32_t value) -> ReadResult<void> {
        // The cast to int8_t below would change a value outside this range. The test comes before
        // the atom lookup, so an entry with both a bad charge and a bad atom number is reported as
        // Unsupported.
        if (value < -128 || value > 127) {
          return std::unexpected(MolfileReadError::Unsupported{
              "V2000 ZCH charge outside the detached i8 charge model"});
        }
        auto index = atom_by_number(atoms.size(), as_signed(number), n);
        if (!index) return std::unexpected(std::move(index.error()));
        atoms[*index].atom.body.formal_charge = static_cast<std::int8_t>(value);
        return {};
      });
}

ReadResult<void> read_hydrogen_count_line(std::string_view line, std::uint64_t n,
                                          MolfileAtomRows& atoms) {
  return for_each_counted_entry(
      line, n, std::int32_t{-1}, [&](std::uint32_t number, std::int32_t value) -> ReadResult<void> {
        auto index = atom_by_number(atoms.size(), as_signed(number), n);
        if (!index) return std::unexpected(std::move(index.error()));
        // A negative count leaves the atom untouched, though its number has been checked by then.
        // Zero is a real count and is stored.
        if (value < 0) return {};
        if (value > 255) {
          return std::unexpected(MolfileReadError::Unsupported{
              "V2000 HYD count outside the detached u8 explicit-hydrogen model"});
        }
        const AtomRowView row = atoms[*index];
        if (auto set = set_atom_text(row, "_ZBO_H", "1"); !set) return set;
        row.atom.body.explicit_hydrogens = static_cast<std::uint8_t>(value);
        return {};
      });
}

// Value 0 sets no property, but its atom number must still be valid; 1 and 2 are stored as they
// are and 3 becomes -1.
ReadResult<void> read_attachment_point_line(std::string_view line, std::uint64_t n,
                                            MolfileAtomRows& atoms, bool strict) {
  return for_each_counted_entry(
      line, n, std::int32_t{0}, [&](std::uint32_t number, std::int32_t value) -> ReadResult<void> {
        auto index = atom_by_number(atoms.size(), as_signed(number), n);
        if (!index) return std::unexpected(std::move(index.error()));
        if (value < 0 || value > 3) {
          return std::unexpected(errors::molfile_parse_error(
              "Value " + decimal(value) + " from APO specification on line " + line_no(n) +
              " is invalid"));
        }
        if (value == 0) return {};
        const AtomRowView row = atoms[*index];
        // The first value stays: with 1 and then 2 for one atom, strict reading fails and lenient
        // reading keeps 1.
        if (row.atom.body.props.contains("molAttachPoint")) {
          if (strict) {
            return std::unexpected(errors::molfile_parse_error(
                "Multiple ATTCHPT values for atom " + decimal(as_signed(number)) + " on line " +
                line_no(n)));
          }
          return {};
        }
        return set_atom_text(row, "molAttachPoint", value == 3 ? "-1" : decimal(value));
      });
}

// Each entry takes 16 columns; in the first, the atom is at 9, the repeat count at 13 and the
// substituents at 17 and 21. Atom 2 with repeat count 3 and substituents 1 and 4 gives "1 3 2 2 1
// 2 4"; without the 4 it gives "1 3 1 2 1". Entries are joined by a bar, and a count of 0 gives an
// empty text.
ReadResult<std::string> read_link_node_line(std::string_view line, std::uint64_t n,
                                            std::uint64_t atom_count) {
  auto count = read_unsigned_field(line, 6, 3, n);
  if (!count) return std::unexpected(std::move(count.error()));
  std::string text;
  const auto fail = [n](std::string_view message) {
    return std::unexpected(errors::molfile_parse_error(std::string(message) + line_no(n)));
  };
  for (std::uint64_t k = 0; k < *count; ++k) {
    const std::size_t base = static_cast<std::size_t>(16 * k);
    auto atom = read_unsigned_field(line, 9 + base, 4, n);
    if (!atom) return std::unexpected(std::move(atom.error()));
    if (*atom == 0 || *atom > atom_count) return fail("LIN specification has bad atom idx on line ");
    // The length is tested first, since substr would throw on a line that ends before the field.
    // Blank columns are caught here to get their own message.
    if (line.size() < 17 + base || line.substr(13 + base, 4) == "    ") {
      return fail("LIN specification missing repeat count on line ");
    }
    auto repeat = read_unsigned_field(line, 13 + base, 4, n);
    if (!repeat) return std::unexpected(std::move(repeat.error()));
    if (*repeat < 2) return fail("LIN specification: repeat count must be >=2 on line ");
    std::uint32_t substituents[2] = {0, 0};
    for (std::size_t s = 0; s < 2; ++s) {
      const std::size_t pos = 17 + 4 * s + base;
      // A blank field, or one the line does not hold in full, leaves 0 as the mark for no
      // substituent.
      if (line.size() >= pos + 4 && line.substr(pos, 4) != "    ") {
        auto read = read_unsigned_field(line, pos, 4, n);
        if (!read) return std::unexpected(std::move(read.error()));
        substituents[s] = *read;
      }
    }
    // The first substituent is required, so 0 is an error there; for the second, 0 means there is
    // none and picks the shorter form below.
    if (substituents[0] == 0 || substituents[0] > atom_count || substituents[1] > atom_count) {
      return fail("LIN specification has bad substituent idx on line ");
    }
    if (!text.empty()) text += '|';
    const std::string atom_text = std::to_string(*atom);
    text += "1 " + std::to_string(*repeat);
    if (substituents[1] == 0) {
      text += " 1 " + atom_text + " " + std::to_string(substituents[0]);
    } else {
      text += " 2 " + atom_text + " " + std::to_string(substituents[0]) + " " + atom_text + " " +
              std::to_string(substituents[1]);
    }
  }
  return text;
}

ReadResult<void> read_mrv_line(std::string_view line, std::uint64_t n,
                               MolfileAtomRows& atoms) {
  // Other lines are accepted and skipped, not treated as errors.
  if (line.size() < 10 || !line.starts_with("M  MRV SMA")) return {};
  auto number = read_unsigned_field(line, 10, 5, n);
  if (!number) return std::unexpected(std::move(number.error()));
  auto index = atom_by_number(atoms.size(), as_signed(*number), n);
  if (!index) return std::unexpected(std::move(index.error()));
  const std::string_view smarts = line.size() > 15 ? line.substr(15) : std::string_view();
  // Parsed before the row is touched, so the atom keeps its fields and query when parsing fails.
  auto parsed = parse_smarts_for_molfile(smarts);
  if (!parsed) {
    // Reported as a missing capability, because the text itself may be fine.
    if (parsed.error() == SmartsSeamFailure::Unavailable) {
      return std::unexpected(MolfileReadError::MissingCapability{kSmartsCapability});
    }
    return std::unexpected(errors::molfile_parse_error(
        "Cannot parse smarts: '" + std::string(smarts) + "' on line " + line_no(n)));
  }
  const AtomRowView row = atoms[*index];
  if (auto marked = mark_atom_recursive_smarts(row, smarts); !marked) return marked;
  auto graph = std::make_shared<const model::QueryGraph>(std::move(*parsed));
  // The SMARTS test is joined to the query the atom already has. With no query yet, and_atom_query
  // starts from the atom's own element, isotope, charge and radicals, so those still have to
  // match.
  row.query = and_atom_query(
      row, model::AtomPredicate::of(model::RecursiveSmartsLeaf(
          recursive_smarts_query(std::move(graph), smarts))));
  return {};
}

}  // namespace tarvex::molfile
