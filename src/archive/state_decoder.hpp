// Reading the records of an archive 2 in either codec: the `MoleculeState`
// of the NativeStateV2 section with its atom, bond, conformer, substance
// group, stereo group and property-list records, the DerivedState record with
// its ring records and ring decompositions, and the Metadata record.
//
// The readers check the form of the bytes only (tags, field numbers, required
// fields, enumeration ranges, tuple lengths, nesting); what the values mean is
// checked when the records become the molecule's blocks (state_conversion).
// Instantiated for `WireReader` and `StorageReader`.
#pragma once

#include <cstdint>
#include <string>

#include "archive/records.hpp"
#include "archive/storage_codec.hpp"
#include "archive/wire_codec.hpp"

namespace tarvex::archive {

// One `MoleculeState` record, frame included.
template <class R>
bool decode_molecule_state(R& reader, MoleculeStateRecord& out);

// One DerivedState record, frame included.
template <class R>
bool decode_derived_state(R& reader, DerivedStateRecord& out);

struct MetadataRecord {
  std::string product_version;
  std::string codec_name;
  std::uint16_t major = 0;
  std::uint16_t minor = 0;
};

// One Metadata record, frame included; its two texts must be UTF-8.
template <class R>
bool decode_metadata(R& reader, MetadataRecord& out);

extern template bool decode_molecule_state(WireReader&, MoleculeStateRecord&);
extern template bool decode_molecule_state(StorageReader&, MoleculeStateRecord&);
extern template bool decode_derived_state(WireReader&, DerivedStateRecord&);
extern template bool decode_derived_state(StorageReader&, DerivedStateRecord&);
extern template bool decode_metadata(WireReader&, MetadataRecord&);
extern template bool decode_metadata(StorageReader&, MetadataRecord&);

}  // namespace tarvex::archive
