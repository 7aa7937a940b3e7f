// The archive 2 writer: the checks on the molecule, then the container with
// its Metadata, NativeStateV2 and DerivedState sections.
#include <span>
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
constexpr std::uint8_t kWriterWireCodec = 3;
// The limit is 256 MiB for the whole archive, with the container header and the section headers
// counted in.
constexpr std::size_t kArchiveByteLimit = 0x10000000;
// A thread keeps its working buffer between calls up to this size, 1,048,576 bytes; written()
// releases a larger one.
constexpr std::size_t kKeptWorkingBytes = std::size_t{1} << 20;

// The 4 given to record matches the four key and value pairs below it, so a new pair needs a new
// count as well. Keys run upward from 0.
void metadata(WireWriter& w) {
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

// Runs before a byte is written and returns the first broken rule, so the order of the checks
// decides which error a molecule with several faults gets.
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
    // Any entry that is not kConformerOrder2D counts as 3D, so the subtraction below cannot go
    // under zero. An order of 5 entries with two marked 2D gives 2 and 3, and both numbers must
    // equal the conformer counts, which fixes the length of the order too.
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
  // Bits 0 to 7 may be set; 256 and above are refused.
  if (view.validity >= 256) {
    return std::unexpected(PickleError::InvalidArchive{"unknown native derived-validity bits"});
  }
  // Each legacy flag must repeat its bit. A validity of 0x18 needs both flags true, and 0x08 needs
  // legacy_flag_a alone. Views from archive_view agree by construction, so this guards views
  // filled in by other callers.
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
  // A null valence means there is no cache to write and passes; a cache that is present needs one
  // row per atom in both arrays.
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

}  // namespace

// The view holds pointers into the molecule and its derived cache and copies no rows, so the
// molecule must stay alive and unchanged while the view is in use.
MoleculeArchiveView archive_view(const ops::Molecule& molecule) {
  const ops::DerivedCache& derived = molecule.derived();
  MoleculeArchiveView view;
  view.topology = &molecule.topology();
  view.coordinates = &molecule.coordinates();
  view.properties = &molecule.properties();
  view.primary_rings = derived.ring_info.get();
  view.secondary_rings = derived.ring_families.get();
  // Both the validity bit and the cache itself are required, so a cache whose bit has been cleared
  // is left out of the archive.
  if ((derived.validity & ops::derived::valence) != 0 && derived.valence_cache) {
    view.valence = &*derived.valence_cache;
  }
  view.validity = derived.validity;
  view.legacy_flag_a = (derived.validity & 0x08) != 0;
  view.legacy_flag_b = (derived.validity & 0x10) != 0;
  return view;
}

namespace {

// Writes the archive into `working`, a buffer kept by the thread from one
// call to the next so that it is grown only while molecules grow: the byte
// count, or the first check that refused the view.
std::expected<std::size_t, PickleError> write_archive(const MoleculeArchiveView& view,
                                                      Bytes& working) {
  if (auto checked = check_molecule(view); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  WireWriter w(working, 0, WireWriter::Working{});
  w.raw(kArchive2Magic);
  // Low byte first: 0x0102 is written as 02 01.
  const auto u16 = [&](std::uint16_t v) {
    w.byte(static_cast<std::uint8_t>(v));
    w.byte(static_cast<std::uint8_t>(v >> 8));
  };
  // Writes the ten header bytes: id, version, flags and codec take six, and four zeros hold the
  // place of the length. It returns the offset of those four bytes, and the payload starts 4 bytes
  // after it.
  const auto section_header = [&](std::uint16_t id) {
    u16(id);
    u16(1);  // section version
    w.byte(1);  // required
    w.byte(kWriterWireCodec);
    const std::size_t length_at = w.size();
    for (int i = 0; i < 4; ++i) w.byte(0);
    return length_at;
  };
  // Fills the place held by section_header, low byte first: a length of 300 becomes 2C 01 00 00.
  // It works from an offset and asks for w.data() anew, so it does not depend on the buffer
  // staying at one address while the payload grows.
  const auto set_length = [&](std::size_t length_at, std::size_t length) {
    for (int shift = 0; shift < 32; shift += 8) {
      w.data()[length_at + static_cast<std::size_t>(shift / 8)] =
          static_cast<std::uint8_t>(length >> shift);
    }
  };
  // Major version, minor version and section count. The count must match the number of
  // section_header calls below.
  u16(2);
  u16(0);
  u16(3);
  const std::size_t meta_at = section_header(1);
  metadata(w);
  // The 4 takes off the length field itself, which lies between meta_at and the payload.
  set_length(meta_at, w.size() - meta_at - 4);

  // Each section's length is filled in once its record is complete.
  const std::size_t state_at = section_header(2);
  // An empty string means success; other text is the reason the encoder gave up, and the bytes
  // written so far are then abandoned.
  const std::string fault =
      encode_molecule_state(w, *view.topology, *view.coordinates, *view.properties);
  if (!fault.empty()) {
    return std::unexpected(PickleError::InvalidArchive{"archive 2 encode: " + fault});
  }
  const std::size_t state_length = w.size() - state_at - 4;
  const std::size_t derived_at = section_header(3);
  encode_derived_state(w, view.validity, view.primary_rings, view.secondary_rings,
                       view.valence);
  const std::size_t derived_length = w.size() - derived_at - 4;
  // Both lengths are tested before set_length, which stores the low 32 bits and would turn
  // 0x100000005 into 5.
  for (const std::size_t length : {state_length, derived_length}) {
    if (length > 0xFFFFFFFFu) {
      return std::unexpected(PickleError::DataLengthMismatch{0xFFFFFFFFu, length});
    }
  }
  set_length(state_at, state_length);
  set_length(derived_at, derived_length);
  if (w.size() > kArchiveByteLimit) {
    return std::unexpected(PickleError::InvalidArchive{"archive 2 byte limit exceeded"});
  }
  return w.size();
}

// Writes the archive and hands its bytes to `take`, whose result is the
// call's; a working buffer grown by a very large molecule is not kept.
template <class Take>
auto written(const MoleculeArchiveView& view, Take&& take)
    -> std::expected<decltype(take(std::span<const std::uint8_t>())), PickleError> {
  // The bytes passed to take lie in this per-thread buffer and are overwritten by the next archive
  // written on the thread. So take must copy or use them before it returns, and must not start
  // another archive on the same thread.
  thread_local Bytes working;
  auto length = write_archive(view, working);
  // On a refused view take is not called, and the error is passed on instead.
  std::expected<decltype(take(std::span<const std::uint8_t>())), PickleError> result =
      length ? take(std::span<const std::uint8_t>(working.data(), *length))
             : decltype(result)(std::unexpected(std::move(length.error())));
  // Swapping with an empty temporary gives the memory back, where clear() would keep the capacity.
  // This must come after take has run, because it ends the life of the bytes.
  if (working.size() > kKeptWorkingBytes) Bytes().swap(working);
  return result;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, PickleError> encode_molecule_archive(
    const MoleculeArchiveView& view) {
  return written(view, [](std::span<const std::uint8_t> bytes) {
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
  });
}

std::expected<void, PickleError> encode_molecule_archive(const MoleculeArchiveView& view,
                                                         ArchiveSink& sink) {
  auto taken = written(view, [&](std::span<const std::uint8_t> bytes) {
    // The sink gets the whole archive in one call, and gets nothing when a check or the encoder
    // fails.
    sink.take(bytes);
    // written() needs a value to carry in its result; this one is not looked at.
    return true;
  });
  if (!taken) return std::unexpected(std::move(taken.error()));
  return {};
}

std::expected<std::vector<std::uint8_t>, PickleError> molecule_to_archive(
    const ops::Molecule& molecule) {
  return encode_molecule_archive(archive_view(molecule));
}

}  // namespace tarvex::archive
