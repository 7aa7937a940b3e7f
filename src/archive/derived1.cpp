// The derived1 layout of archive 1.x: primary and secondary ring information
// (each a marker byte and a ring-info record body read against the
// topology's counts), the valence cache (marker, then the explicit valence and
// implicit hydrogen rows, one per atom), and the two legacy flags.
#include "archive/archive1_reader.hpp"
#include "archive/payload_codec.hpp"

namespace tarvex::archive {
namespace {

// An absent slot succeeds and leaves `out` as it was. The body is read into a local, so `out` is
// set only from a complete record. On false the caller fetches the error from the reader.
bool ring_slot(PayloadReader& r, std::uint64_t atoms, std::uint64_t bonds,
               std::optional<core::RingInfo>& out) {
  bool present = false;
  if (!r.flag(present)) return false;
  if (!present) return true;
  core::RingInfo info;
  if (!read_ring_info_body(r, atoms, bonds, info)) return false;
  out = std::move(info);
  return true;
}

bool valence_rows(PayloadReader& r, std::uint64_t atoms, std::string_view what,
                  std::vector<std::uint32_t>& out) {
  std::uint32_t rows = 0;
  if (!r.bounded_count(rows, 1)) return false;
  // The count is compared before the resize, so the table never grows beyond the topology's atom
  // count. Five rows for six atoms fail with "explicit valence rows 5 do not match atom count 6".
  if (rows != atoms) {
    return r.fail(PickleError::InvalidArchive{std::string(what) + " rows " +
                                              std::to_string(rows) + " do not match atom count " +
                                              std::to_string(atoms)});
  }
  out.resize(rows);
  for (std::uint32_t& v : out) {
    if (!r.u32(v)) return false;
  }
  return true;
}

}  // namespace

// Leaves `explicit_validity` false, so `derived_validity` later works out the bits from the parts
// restored here and the two flags.
std::expected<DerivedPart, PickleError> read_derived1(std::span<const std::uint8_t> bytes,
                                                     std::uint64_t atom_count,
                                                     std::uint64_t bond_count) {
  PayloadReader r(bytes);
  DerivedPart part;
  bool valence = false;
  // The parts have no tags and are known only by position, so the reads must run in this order; &&
  // stops at the first failure.
  const bool read = ring_slot(r, atom_count, bond_count, part.primary_rings) &&
                    ring_slot(r, atom_count, bond_count, part.secondary_rings) && r.flag(valence);
  if (!read) return std::unexpected(r.take_error());
  if (valence) {
    ops::ValenceCache cache;
    if (!valence_rows(r, atom_count, "explicit valence", cache.explicit_valence) ||
        !valence_rows(r, atom_count, "implicit hydrogen", cache.implicit_hydrogens)) {
      return std::unexpected(r.take_error());
    }
    part.valence = std::move(cache);
  }
  if (!r.flag(part.legacy_flag_a) || !r.flag(part.legacy_flag_b)) {
    return std::unexpected(r.take_error());
  }
  // The flags end the layout, so every byte must be used up by now.
  if (r.remaining() != 0) {
    return std::unexpected(PickleError::InvalidArchive{"trailing bytes after derived state: " +
                                                       std::to_string(r.remaining())});
  }
  return part;
}

// Writes the parts in the order `read_derived1` takes them. Explicit validity bits have no place
// in this layout and are not written.
std::expected<std::vector<std::uint8_t>, PickleError> write_derived1(
    const DecodedMoleculeState& state) {
  PayloadWriter w;
  const DerivedPart& part = state.derived;
  for (const auto* slot : {&part.primary_rings, &part.secondary_rings}) {
    w.flag(slot->has_value());
    if (!*slot) continue;
    if (auto failed = write_ring_info_body(w, **slot)) return std::unexpected(std::move(*failed));
  }
  w.flag(part.valence.has_value());
  if (const auto& valence = part.valence) {
    const std::size_t atoms = state.topology.atoms.size();
    // `valence_rows` refuses any other row count, so a mismatch is caught before it is written.
    if (valence->explicit_valence.size() != atoms || valence->implicit_hydrogens.size() != atoms) {
      return std::unexpected(
          PickleError::InvalidMolecule{"valence cache row count does not match atom count"});
    }
    for (const auto* list : {&valence->explicit_valence, &valence->implicit_hydrogens}) {
      // Checked ahead of the cast, which would turn 4,294,967,296 rows into a count of 0.
      if (list->size() > 0xFFFFFFFFu) {
        return std::unexpected(PickleError::InvalidArchive{
            std::string(list == &valence->explicit_valence ? "explicit valence table"
                                                           : "implicit hydrogen table") +
            " exceeds the archive u32 boundary: " + std::to_string(list->size())});
      }
      w.u32(static_cast<std::uint32_t>(list->size()));
      for (const std::uint32_t v : *list) w.u32(v);
    }
  }
  w.flag(part.legacy_flag_a);
  w.flag(part.legacy_flag_b);
  // An error kept in the writer is looked at only here, before any bytes are handed out.
  if (w.first_error) return std::unexpected(std::move(*w.first_error));
  // `w.out` is a member, so without the move the return would copy the whole buffer.
  return std::move(w.out);
}

}  // namespace tarvex::archive
