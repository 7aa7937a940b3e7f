// The Avalon substructure fingerprint of a molecule.
//
// `avalon_fingerprint_of_molecule` writes the molecule as one MOL block (the
// default writer settings: V2000 unless the molecule needs V3000, kekulized
// bonds), reads that text with a reader of its own into a flat record, and
// runs one or two passes over the record. A pass perceives hydrogens, rings,
// ring sizes and aromaticity by its own rules, then hashes the feature
// families that `bit_flags` selects into counters whose positive entries
// become bits. A molecule is fingerprinted twice, with the ring-based
// aromaticity model and with the Daylight model, and the bits of both are
// joined; a query (`is_query`) once, with the ring-based model, query
// hydrogen rules and without the ring-system families of bits 20 to 23.
// For a query whose atoms and bonds the substructure search finds in a
// molecule, every bit of the query's fingerprint is set in the molecule's:
// the fingerprint screens substructure searches.
//
// The bits do not depend on the atom order. The passes read bond types as
// the writer kekulized them and meet rings in bond order; both would show
// only in an aromatic system with a macrocycle (an aromatic bond on no
// aromatic cycle of at most fourteen bonds: porphyrins, chlorins). Such a
// system's bonds are given the aromatic type in the record, which is then
// renumbered by canonical atom ranks; every other molecule goes through as
// it stands. The MOL text entry reads the text as given.
//
// Parameters are checked first ("n_bits" at least 8, no undefined flag bit);
// a writer failure comes back as the writer's molecular I/O error; a record
// the Avalon stages refuse (unreadable text, an atom with more than 20
// neighbours, an atom list missing) as `Conversion` with the stage's text.
// The molecule is never changed; nothing is kept between calls, so calls
// may run on several threads at once.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include "errors/error_type.hpp"
#include "fingerprints/values.hpp"
#include "molfile/molecular_io_errors.hpp"
#include "ops/molecule.hpp"

namespace tarvex::fingerprints::avalon {

// The flag bits that select feature families: 0 to 14 are substructure
// families, 20 to 22 describe ring systems, 23 gives "R" atoms classes from
// their labels.
inline constexpr std::uint32_t kAvalonDefinedFlags = 0x00F07FFFu;

struct AvalonFingerprintParams {
  std::uint32_t n_bits = 512;
  std::uint32_t bit_flags = kAvalonDefinedFlags;
  bool is_query = false;
};

// The entry's own failures.
class AvalonError final : public Error {
 public:
  TARVEX_ERROR_VARIANT(InvalidArguments, "invalid Avalon parameters: {reason}",
                       (std::string_view, reason));
  TARVEX_ERROR_VARIANT(Conversion, "Avalon conversion failed: {reason}", (std::string, reason));
  using Variant = std::variant<InvalidArguments, Conversion>;
  TARVEX_ERROR_TYPE(AvalonError);
};

// What the entry returns on failure: its own error or the MOL writer's.
class AvalonFingerprintError final : public Error {
 public:
  TARVEX_ERROR_WRAP(Engine, "{0}", Box<AvalonError>);
  TARVEX_ERROR_WRAP(Input, "{0}", Box<errors::MolecularIoError>);
  using Variant = std::variant<Engine, Input>;
  TARVEX_ERROR_TYPE(AvalonFingerprintError);
};

std::expected<Fingerprint, AvalonFingerprintError> avalon_fingerprint_of_molecule(
    const ops::Molecule& molecule, const AvalonFingerprintParams& params = {});

// The same from MOL text, without the writer (what the entry runs after it).
std::expected<Fingerprint, AvalonFingerprintError> avalon_fingerprint_of_mol_block(
    std::string_view mol_block, const AvalonFingerprintParams& params = {});

}  // namespace tarvex::fingerprints::avalon
