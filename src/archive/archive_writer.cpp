// The archive 2 writer: the checks on the molecule, then the container with
// its Metadata, NativeStateV2 and DerivedState sections.
#include <string>

#include "archive/archive.hpp"
#include "archive/container.hpp"
#include "archive/decoded_state.hpp"
#include "archive/derived_encoder.hpp"
#include "archive/ring_restore.hpp"
#include "archive/state_encoder.hpp"

namespace tarvex::archive {
namespace {

constexpr std::string_view kProductVersion = "0.5.1-rc.2";
constexpr std::string_view kWireCodecName = "tx-wire-v1";
constexpr std::uint8_t kWireCodec = 3;
constexpr std::size_t kArchiveByteLimit = 0x10000000;

void metadata(Bytes& out) {
  WireWriter w(out);
  w.record(4);
  w.key(0);
  w.prefixed(kProductVersion);
  w.key(1);
  w.prefixed(kWireCodecName);
  w.key(2);
  w.number(1);
  w.key(3);
  w.number(1);
}

std::expected<void, PickleError> check_molecule(const MoleculeArchiveView& view) {
  const model::CoordinateBlock& coordinates = *view.coordinates;
  const std::uint64_t atoms = view.topology->atoms.size();
  for (const model::Conformer2D& conformer : coordinates.conformers_2d) {
    if (conformer.coordinates.size() != atoms) {
      return std::unexpected(
          conformer_rows_error("2D", conformer.id, conformer.coordinates.size(), atoms));
    }
  }
  for (const model::Conformer3D& conformer : coordinates.conformers_3d) {
    if (conformer.coordinates.size() != atoms) {
      return std::unexpected(
          conformer_rows_error("3D", conformer.id, conformer.coordinates.size(), atoms));
    }
  }
  if (const auto& order = coordinates.source_conformer_order) {
    std::uint64_t two_d = 0;
    for (const std::uint8_t entry : *order) two_d += entry == model::kConformerOrder2D ? 1 : 0;
    const std::uint64_t three_d = order->size() - two_d;
    if (two_d != coordinates.conformers_2d.size() ||
        three_d != coordinates.conformers_3d.size()) {
      return std::unexpected(PickleError::InvalidMolecule{
          "source conformer order contains " + std::to_string(two_d) + " 2D and " +
          std::to_string(three_d) + " 3D entries; expected " +
          std::to_string(coordinates.conformers_2d.size()) + " and " +
          std::to_string(coordinates.conformers_3d.size())});
    }
  }
  if (view.validity >= 256) {
    return std::unexpected(PickleError::InvalidArchive{"unknown native derived-validity bits"});
  }
  if (((view.validity & 0x08) != 0) != view.legacy_flag_a ||
      ((view.validity & 0x10) != 0) != view.legacy_flag_b) {
    return std::unexpected(
        PickleError::InvalidArchive{"native and legacy validity flags disagree"});
  }
  for (const model::Bond& bond : view.topology->bonds) {
    if (bond.query) {
      return std::unexpected(
          PickleError::InvalidMolecule{"query state in concrete molecule archive"});
    }
  }
  const std::uint64_t bonds = view.topology->bonds.size();
  if (atoms > kArchiveRowLimit || bonds > kArchiveRowLimit) {
    return std::unexpected(PickleError::InvalidArchive{"archive 2 row limit exceeded"});
  }
  if (view.valence != nullptr && (view.valence->explicit_valence.size() != atoms ||
                                  view.valence->implicit_hydrogens.size() != atoms)) {
    return std::unexpected(
        PickleError::InvalidArchive{"valence cache row count differs from topology"});
  }
  for (const core::RingInfo* rings : {view.primary_rings, view.secondary_rings}) {
    if (rings == nullptr) continue;
    if (auto checked = check_ring_info_for_archive(*rings, atoms, bonds); !checked) {
      return std::unexpected(std::move(checked.error()));
    }
  }
  return {};
}

void section_header(Bytes& out, std::uint16_t id, std::uint32_t length) {
  append_u16(out, id);
  append_u16(out, 1);  // section version
  out.push_back(1);    // required
  out.push_back(kWireCodec);
  append_u32(out, length);
}

}  // namespace

MoleculeArchiveView archive_view(const ops::Molecule& molecule) {
  const ops::DerivedCache& derived = molecule.derived();
  MoleculeArchiveView view;
  view.topology = &molecule.topology();
  view.coordinates = &molecule.coordinates();
  view.properties = &molecule.properties();
  view.primary_rings = derived.ring_info.get();
  view.secondary_rings = derived.ring_families.get();
  if ((derived.validity & ops::derived::valence) != 0 && derived.valence_cache) {
    view.valence = &*derived.valence_cache;
  }
  view.validity = derived.validity;
  view.legacy_flag_a = (derived.validity & 0x08) != 0;
  view.legacy_flag_b = (derived.validity & 0x10) != 0;
  return view;
}

std::expected<std::vector<std::uint8_t>, PickleError> encode_molecule_archive(
    const MoleculeArchiveView& view) {
  if (auto checked = check_molecule(view); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  Bytes derived;
  encode_derived_state(derived, view.validity, view.primary_rings, view.secondary_rings,
                       view.valence);
  Bytes head;
  head.reserve(14 + 10 + 29 + 10);
  head.insert(head.end(), kArchive2Magic.begin(), kArchive2Magic.end());
  append_u16(head, 2);
  append_u16(head, 0);
  append_u16(head, 3);
  Bytes meta;
  metadata(meta);
  section_header(head, 1, static_cast<std::uint32_t>(meta.size()));
  head.insert(head.end(), meta.begin(), meta.end());

  // The state section is written straight after its header; its length is
  // filled in once the record is complete.
  Bytes out = std::move(head);
  out.reserve(out.size() + 10 + 64 * (view.topology->atoms.size() + 4) + derived.size() + 10);
  const std::size_t state_header = out.size();
  section_header(out, 2, 0);
  const std::size_t state_start = out.size();
  const std::string fault =
      encode_molecule_state(out, *view.topology, *view.coordinates, *view.properties);
  if (!fault.empty()) {
    return std::unexpected(PickleError::InvalidArchive{"archive 2 encode: " + fault});
  }
  const std::size_t state_length = out.size() - state_start;
  for (const std::size_t length : {state_length, derived.size()}) {
    if (length > 0xFFFFFFFFu) {
      return std::unexpected(PickleError::DataLengthMismatch{0xFFFFFFFFu, length});
    }
  }
  for (int shift = 0; shift < 32; shift += 8) {
    out[state_header + 6 + static_cast<std::size_t>(shift / 8)] =
        static_cast<std::uint8_t>(state_length >> shift);
  }
  section_header(out, 3, static_cast<std::uint32_t>(derived.size()));
  out.insert(out.end(), derived.begin(), derived.end());
  if (out.size() > kArchiveByteLimit) {
    return std::unexpected(PickleError::InvalidArchive{"archive 2 byte limit exceeded"});
  }
  return out;
}

std::expected<std::vector<std::uint8_t>, PickleError> molecule_to_archive(
    const ops::Molecule& molecule) {
  return encode_molecule_archive(archive_view(molecule));
}

}  // namespace tarvex::archive
