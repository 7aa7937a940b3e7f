/*
 * Writes enhanced stereo groups and link nodes as CX text. Both translate atom indices to output
 * positions through a table with a marker for unwritten atoms, but treat that marker differently:
 * stereo groups drop the atom, link nodes fail. Stereo groups are gathered into records, sorted,
 * given ids and only then printed, so ids follow the sorted order. Link nodes are parsed from a
 * molecule property, where a malformed entry costs only a warning on standard error and the rest
 * continue.
 */
#include "smiles/cx_write_stereo.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <set>
#include <string_view>
#include <variant>

#include "core/stereo/atropisomer_groups.hpp"
#include "core/values/property_string.hpp"
#include "smiles/stderr_lines.hpp"
#include "smiles/write_errors.hpp"

namespace tarvex::smiles {
namespace {

void print_writer_warning(const std::string& text) { write_stderr_line(text); }

// Marks an atom without an output position; real positions are indices into the order span and
// stay below it.
constexpr std::uint64_t kNotWritten = UINT64_MAX;

std::vector<std::uint64_t> output_positions(std::uint64_t atom_count,
                                            std::span<const std::uint64_t> order) {
  std::vector<std::uint64_t> positions(atom_count, kNotWritten);
  for (std::uint64_t p = 0; p < order.size(); ++p) {
    // Indices past the atom table are ignored here, so a caller that wants them reported has to
    // check the order first, as the link node writer does.
    if (order[p] < atom_count) positions[order[p]] = p;
  }
  return positions;
}

int kind_rank(model::StereoGroupKind kind) { return static_cast<int>(kind); }

// Sorts by kind, then stored id, then positions, so group order in the text does not depend on
// table order unless all three are equal. Positions must already be sorted for the last comparison
// to be meaningful.
bool record_before(const CxStereoGroupRecord& a, const CxStereoGroupRecord& b) {
  if (a.kind != b.kind) return kind_rank(a.kind) < kind_rank(b.kind);
  if (a.write_id != b.write_id) return a.write_id < b.write_id;
  return std::ranges::lexicographical_compare(a.positions, b.positions);
}

// One accepted `_molLinkNodes` entry, atoms 0-based.
struct LinkNode {
  std::uint64_t link_atom = 0;
  std::uint64_t outer_atoms[2] = {0, 0};
  std::uint32_t minimum = 0;
  std::uint32_t maximum = 0;
};

std::optional<std::uint32_t> parse_unsigned_token(std::string_view token) {
  // Ten digits are enough for the largest 32-bit value and cannot overflow the 64-bit sum, so the
  // range test can wait until the end: 4294967295 passes, 4294967296 does not.
  if (token.empty() || token.size() > 10) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : token) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// Returns views into the argument, which must outlive them. Empty pieces are kept, and empty text
// gives one empty piece.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

bool bonded(const model::TopologyBlock& topology, std::uint64_t a, std::uint64_t b) {
  return std::ranges::any_of(topology.bonds, [&](const model::Bond& bond) {
    return (bond.begin.value == a && bond.end.value == b) ||
           (bond.begin.value == b && bond.end.value == a);
  });
}

std::uint64_t degree(const model::TopologyBlock& topology, std::uint64_t atom) {
  return static_cast<std::uint64_t>(std::ranges::count_if(
      topology.bonds,
      [&](const model::Bond& bond) { return bond.begin.value == atom || bond.end.value == atom; }));
}

// The link node of one entry, or the warning text that rejects it.
std::variant<LinkNode, std::string> parse_link_node(const model::TopologyBlock& topology,
                                                    std::string_view entry) {
  const std::string quoted = "'" + std::string(entry) + "'";
  std::vector<std::uint32_t> numbers;
  for (const std::string_view token : split(entry, ' ')) {
    // Repeated blanks produce empty pieces, which are skipped rather than rejected.
    if (token.empty()) continue;
    const auto value = parse_unsigned_token(token);
    if (!value) return "Cannot convert values in LINKNODE " + quoted + " to unsigned ints";
    numbers.push_back(*value);
  }
  // Expected numbers are minimum, maximum, bond count, then an atom pair per bond. Testing for
  // five first makes reading numbers[2] valid, and the 64-bit arithmetic keeps a huge bond count
  // from wrapping. An empty entry is rejected here too.
  if (numbers.size() < 5 || numbers.size() < 3 + 2 * std::uint64_t{numbers[2]}) {
    return "not enough values in LINKNODE " + quoted;
  }
  LinkNode node;
  node.minimum = numbers[0];
  node.maximum = numbers[1];
  if (node.minimum > node.maximum) return "bad counts in LINKNODE " + quoted;
  // Must precede the reads of numbers[5] and numbers[6]: only a bond count of 2 together with the
  // size test guarantees seven numbers.
  if (numbers[2] != 2) return std::string("only link nodes with 2 bonds are currently supported");
  if (numbers[3] != numbers[5]) return "bonds don't start at the same atom for LINKNODE " + quoted;
  const std::uint64_t atom_count = topology.atoms.size();
  // numbers[5] equals numbers[3] by now, so three atoms remain to check. Zero is refused because
  // the subtraction below would wrap.
  for (const std::uint32_t one_based : {numbers[3], numbers[4], numbers[6]}) {
    if (one_based == 0 || one_based > atom_count) {
      return "atom index " + std::to_string(one_based) +
             " cannot be found in molecule for LINKNODE " + quoted;
    }
  }
  // "1 3 2 2 1 2 3" means 1 to 3 repeats over bonds 2-1 and 2-3, giving link atom 1 and outer
  // atoms 0 and 2.
  node.link_atom = numbers[3] - 1;
  node.outer_atoms[0] = numbers[4] - 1;
  node.outer_atoms[1] = numbers[6] - 1;
  for (const std::uint64_t outer : node.outer_atoms) {
    if (!bonded(topology, node.link_atom, outer)) {
      return "bond not found between atoms in LINKNODE " + quoted;
    }
  }
  return node;
}

}  // namespace

void assign_cx_stereo_group_ids(std::vector<CxStereoGroupRecord>& records) {
  // Or and And groups are numbered independently, so both may hold an id 1. Absolute groups are
  // not touched.
  for (const model::StereoGroupKind kind :
       {model::StereoGroupKind::Or, model::StereoGroupKind::And}) {
    std::set<std::uint32_t> used;
    for (CxStereoGroupRecord& record : records) {
      if (record.kind != kind || record.write_id == 0) continue;
      // The first record with an id keeps it; later ones are reset to 0, which means "no id yet"
      // to the second loop.
      if (!used.insert(record.write_id).second) {
        print_writer_warning("StereoGroup ID " + std::to_string(record.write_id) +
                             " is used by more than one group, and will be reassined");
        record.write_id = 0;
      }
    }
    std::uint32_t next = 0;
    for (CxStereoGroupRecord& record : records) {
      if (record.kind != kind || record.write_id != 0) continue;
      do {
        // Takes the lowest id not in use. The counter only rises, so new ids need not be added to
        // the set. Or groups with ids 2, 2, 0 end up as 2, 1, 3.
        ++next;
      } while (used.contains(next));
      record.write_id = next;
    }
  }
}

std::expected<std::string, SmilesError> write_cx_stereo_groups(
    const model::TopologyBlock& topology, std::span<const std::uint64_t> atom_order,
    const std::map<std::uint64_t, core::WedgeChoice>* wedges) {
  if (topology.stereo_groups.empty()) return std::string();
  const std::vector<std::uint64_t> positions = output_positions(topology.atoms.size(), atom_order);
  // Row g lists the atoms of group g, and the loop below relies on that pairing to join kind and
  // id with atoms.
  auto rows = core::build_stereo_group_rows(topology, topology.stereo_groups, wedges);
  if (!rows) return std::unexpected(writer_stereo_error(rows.error().message()));

  std::vector<CxStereoGroupRecord> records;
  for (std::size_t g = 0; g < topology.stereo_groups.size() && g < rows->size(); ++g) {
    CxStereoGroupRecord record;
    record.kind = topology.stereo_groups[g].kind;
    record.write_id = topology.stereo_groups[g].write_id;
    for (const std::uint64_t atom : (*rows)[g]) {
      if (atom < positions.size() && positions[atom] != kNotWritten) {
        record.positions.push_back(positions[atom]);
      }
    }
    // A group none of whose atoms are written is dropped before ids are handed out, so it neither
    // uses an id nor causes a duplicate warning.
    if (record.positions.empty()) continue;
    std::ranges::sort(record.positions);
    records.push_back(std::move(record));
  }
  std::ranges::stable_sort(records, record_before);
  // Runs after sorting, so new ids follow sorted order. Records are not sorted again: groups with
  // ids 0, 0, 1 print as 2, 3, 1.
  assign_cx_stereo_group_ids(records);

  std::string out;
  for (const CxStereoGroupRecord& record : records) {
    if (!out.empty()) out.push_back(',');
    switch (record.kind) {
      case model::StereoGroupKind::Absolute:
        out += "a";
        break;
      case model::StereoGroupKind::Or:
        out += "o" + std::to_string(record.write_id);
        break;
      case model::StereoGroupKind::And:
        out += "&" + std::to_string(record.write_id);
        break;
    }
    out.push_back(':');
    for (std::size_t i = 0; i < record.positions.size(); ++i) {
      if (i > 0) out.push_back(',');
      out += std::to_string(record.positions[i]);
    }
  }
  return out;
}

std::expected<std::string, SmilesError> write_cx_link_nodes(
    const model::TopologyBlock& topology, const model::PropertyStore& properties,
    std::span<const std::uint64_t> atom_order) {
  const model::PropertyValue* value = properties.get("_molLinkNodes");
  if (value == nullptr) return std::string();
  // Kept in a named local because the pieces from the split point into it throughout the loop.
  const std::string text = core::format_property_value(*value);
  const std::uint64_t atom_count = topology.atoms.size();
  for (const std::uint64_t atom : atom_order) {
    if (atom >= atom_count) {
      return std::unexpected(SmilesError(SmilesError::CxLinkAtomOutOfRange{atom, atom_count}));
    }
  }
  const std::vector<std::uint64_t> positions = output_positions(atom_count, atom_order);
  auto position_of = [&](std::uint64_t atom) -> std::expected<std::uint64_t, SmilesError> {
    // Indexing is in range because the parser has already checked the link and outer atoms against
    // the atom count.
    if (positions[atom] == kNotWritten) {
      return std::unexpected(
          SmilesError(SmilesError::CxLinkOrderOutOfRange{atom, atom_order.size()}));
    }
    return positions[atom];
  };

  std::string out;
  for (const std::string_view entry : split(text, '|')) {
    auto parsed = parse_link_node(topology, entry);
    if (auto* warning = std::get_if<std::string>(&parsed)) {
      print_writer_warning(*warning);
      continue;
    }
    const LinkNode& node = std::get<LinkNode>(parsed);
    auto link = position_of(node.link_atom);
    if (!link) return std::unexpected(std::move(link.error()));
    out += out.empty() ? "LN:" : ",";
    out += std::to_string(*link) + ":" + std::to_string(node.minimum) + "." +
           std::to_string(node.maximum);
    if (degree(topology, node.link_atom) > 2) {
      for (const std::uint64_t outer : node.outer_atoms) {
        auto position = position_of(outer);
        if (!position) return std::unexpected(std::move(position.error()));
        out += "." + std::to_string(*position);
      }
    }
  }
  return out;
}

}  // namespace tarvex::smiles
