// The biomolecular structure value: models, chains, residues, atoms and
// entities as related flat tables, the coordinates, and the crystal,
// annotation and source records.
//
// Models own contiguous runs of chains, chains of residues, residues of
// atoms; rows are stored in hierarchy order, so the spans of one level tile
// the next table exactly and every child row names its parent. `from_parts`
// checks that before it makes a structure; invalid tables are reported,
// never repaired. A structure is a value of sixteen shared, immutable
// components: copying it takes sixteen references and may be read from any
// number of threads; an operation that changes something builds new
// components and shares the rest.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bio/crystal.hpp"
#include "bio/records.hpp"
#include "bio/residue_dictionary.hpp"
#include "bio/source_ids.hpp"
#include "bio/structure_errors.hpp"

namespace tarvex::bio {

using BioModelId = std::uint32_t;
using BioChainId = std::uint32_t;
using BioResidueId = std::uint32_t;
using BioAtomId = std::uint32_t;
using BioEntityId = std::uint32_t;

// A half-open range of row ids.
struct BioRowSpan {
  std::uint32_t start = 0;
  std::uint32_t len = 0;
  [[nodiscard]] std::uint64_t end() const { return std::uint64_t{start} + len; }
  [[nodiscard]] bool empty() const { return len == 0; }
  friend bool operator==(const BioRowSpan&, const BioRowSpan&) = default;
};

enum class EntityKind : std::uint8_t { Unknown, Polymer, NonPolymer, Branched, Water };
enum class PolymerKind : std::uint8_t {
  Unknown,
  PeptideL,
  PeptideD,
  Dna,
  Rna,
  DnaRnaHybrid,
  SaccharideD,
  SaccharideL,
  Pna,
  CyclicPseudoPeptide,
  Other,
};
enum class ResidueKind : std::uint8_t {
  AminoAcid,
  Dna,
  Rna,
  Saccharide,
  Water,
  Buffer,
  Ligand,
  Unknown,
};
enum class ChainKind : std::uint8_t {
  Protein,
  Dna,
  Rna,
  ProteinDnaComplex,
  ProteinRnaComplex,
  LigandOnly,
  WaterOnly,
  Mixed,
  Unknown,
};
enum class BioCalcFlag : std::uint8_t { NotSet, NoHydrogen, Determined, Calculated, Dummy };

// The residue kind a dictionary kind stands for.
ResidueKind residue_kind_of(ResidueInfoKind kind);

struct BioModelRow {
  BioRowSpan chain_span;
  std::optional<std::int32_t> source_model_number;
  friend bool operator==(const BioModelRow&, const BioModelRow&) = default;
};

struct BioChainRow {
  BioModelId model_id = 0;
  BioRowSpan residue_span;
  std::optional<BioEntityId> entity_id;
  ChainKind kind = ChainKind::Unknown;
  ChainSourceIds source;
  friend bool operator==(const BioChainRow&, const BioChainRow&) = default;
};

struct BioResidueRow {
  BioChainId chain_id = 0;
  BioRowSpan atom_span;
  ResidueName name;
  ResidueInfoKind residue_info_kind = ResidueInfoKind::UNKNOWN;
  ResidueKind kind = ResidueKind::Unknown;
  EntityKind entity_kind = EntityKind::Unknown;
  std::optional<BioEntityId> entity_id;
  std::optional<std::uint8_t> het_flag;  // 'A' for ATOM, 'H' for HETATM
  ResidueSourceIds source;
  std::optional<BioSiftsUnpResidue> sifts_unp;
  friend bool operator==(const BioResidueRow&, const BioResidueRow&) = default;
};

struct BioAtomRow {
  // Columns 31 to 54 of the PDB record exactly as read.
  std::optional<std::array<char, 24>> pdb_coordinate_text;
  BioResidueId residue_id = 0;
  AtomName name;
  std::uint8_t element = 0;  // 0 unknown or dummy
  std::optional<std::uint16_t> isotope_mass_number;
  std::optional<AltLocLabel> altloc;
  std::int8_t formal_charge = 0;
  BioCalcFlag calc_flag = BioCalcFlag::NotSet;
  double occupancy = 1.0;
  double b_iso = 0.0;
  std::array<double, 6> anisou{};  // U11, U22, U33, U12, U13, U23
  std::int16_t tls_group_id = -1;
  double fraction = 0.0;
  AtomSourceIds source;
  friend bool operator==(const BioAtomRow&, const BioAtomRow&) = default;
};

struct BioEntityRow {
  EntityKind kind = EntityKind::Unknown;
  PolymerKind polymer_kind = PolymerKind::Unknown;
  bool reflects_microhetero = false;
  std::vector<std::string> full_sequence;
  std::vector<BioEntityDbRef> dbrefs;
  std::vector<std::string> sifts_unp_accessions;
  std::vector<std::string> subchains;
  EntitySourceIds source;
  friend bool operator==(const BioEntityRow&, const BioEntityRow&) = default;
};

struct BioCoordinateBlock {
  std::vector<Vector3> positions;  // one per atom row, angstrom
};

// The detached, owned form readers build and `into_parts` returns.
struct BioStructureParts {
  BioCoordinateFormat input_format = BioCoordinateFormat::Unknown;
  std::vector<BioModelRow> models;
  std::vector<BioChainRow> chains;
  std::vector<BioResidueRow> residues;
  std::vector<BioAtomRow> atoms;
  std::vector<BioEntityRow> entities;
  std::vector<BioConnection> connections;
  std::vector<BioCisPep> cispeps;
  std::vector<BioModRes> mod_residues;
  std::vector<BioHelix> helices;
  std::vector<BioSheet> sheets;
  BioMetadata metadata;
  BioStructureSourceState source_state;
  BioCoordinateBlock coordinates;
  std::optional<BioCrystalInfo> crystal;
  std::vector<BioNcsOperator> ncs_operators;
  std::vector<BioAssembly> assemblies;
};

std::expected<void, errors::BioStructureError> validate_parts(const BioStructureParts& parts);

class BioStructure {
 public:
  // An empty structure.
  BioStructure();

  static std::expected<BioStructure, errors::BioStructureError> from_parts(BioStructureParts parts);
  [[nodiscard]] std::expected<void, errors::BioStructureError> validate() const;
  [[nodiscard]] BioStructureParts into_parts() const;
  // A structure with new hierarchy tables, coordinates and source state that
  // shares every other component with this one; validated.
  [[nodiscard]] std::expected<BioStructure, errors::BioStructureError> with_hierarchy(
      std::vector<BioModelRow> models, std::vector<BioChainRow> chains,
      std::vector<BioResidueRow> residues, std::vector<BioAtomRow> atoms,
      BioCoordinateBlock coordinates, BioStructureSourceState source_state) const;

  [[nodiscard]] BioCoordinateFormat input_format() const { return input_format_; }
  [[nodiscard]] std::span<const BioModelRow> models() const { return *models_; }
  [[nodiscard]] std::span<const BioChainRow> chains() const { return *chains_; }
  [[nodiscard]] std::span<const BioResidueRow> residues() const { return *residues_; }
  [[nodiscard]] std::span<const BioAtomRow> atoms() const { return *atoms_; }
  [[nodiscard]] std::span<const BioEntityRow> entities() const { return *entities_; }
  [[nodiscard]] std::span<const BioConnection> connections() const { return *connections_; }
  [[nodiscard]] std::span<const BioCisPep> cispeps() const { return *cispeps_; }
  [[nodiscard]] std::span<const BioModRes> mod_residues() const { return *mod_residues_; }
  [[nodiscard]] std::span<const BioHelix> helices() const { return *helices_; }
  [[nodiscard]] std::span<const BioSheet> sheets() const { return *sheets_; }
  [[nodiscard]] std::span<const BioNcsOperator> ncs_operators() const { return *ncs_operators_; }
  [[nodiscard]] std::span<const BioAssembly> assemblies() const { return *assemblies_; }
  [[nodiscard]] const BioMetadata& metadata() const { return *metadata_; }
  [[nodiscard]] const BioStructureSourceState& source_state() const { return *source_state_; }
  [[nodiscard]] const BioCoordinateBlock& coordinates() const { return *coordinates_; }
  [[nodiscard]] const std::optional<BioCrystalInfo>& crystal() const { return *crystal_; }

  [[nodiscard]] std::size_t num_models() const { return models_->size(); }
  [[nodiscard]] std::size_t num_chains() const { return chains_->size(); }
  [[nodiscard]] std::size_t num_residues() const { return residues_->size(); }
  [[nodiscard]] std::size_t num_atoms() const { return atoms_->size(); }
  [[nodiscard]] std::size_t num_entities() const { return entities_->size(); }
  [[nodiscard]] const std::string& name() const { return source_state_->name; }
  [[nodiscard]] double resolution() const { return source_state_->resolution; }
  [[nodiscard]] std::uint8_t ter_status() const { return source_state_->ter_status; }
  // The position of an atom id, or nothing past the coordinate count.
  [[nodiscard]] std::optional<Vector3> position(BioAtomId atom) const;
  // The same structure with every position moved by `offset`; only the
  // coordinate table is new, every other component stays shared.
  [[nodiscard]] BioStructure translated(const Vector3& offset) const;

 private:
  template <class T>
  using Shared = std::shared_ptr<const T>;

  BioCoordinateFormat input_format_ = BioCoordinateFormat::Unknown;
  Shared<std::vector<BioModelRow>> models_;
  Shared<std::vector<BioChainRow>> chains_;
  Shared<std::vector<BioResidueRow>> residues_;
  Shared<std::vector<BioAtomRow>> atoms_;
  Shared<std::vector<BioEntityRow>> entities_;
  Shared<std::vector<BioConnection>> connections_;
  Shared<std::vector<BioCisPep>> cispeps_;
  Shared<std::vector<BioModRes>> mod_residues_;
  Shared<std::vector<BioHelix>> helices_;
  Shared<std::vector<BioSheet>> sheets_;
  Shared<BioMetadata> metadata_;
  Shared<BioStructureSourceState> source_state_;
  Shared<BioCoordinateBlock> coordinates_;
  Shared<std::optional<BioCrystalInfo>> crystal_;
  Shared<std::vector<BioNcsOperator>> ncs_operators_;
  Shared<std::vector<BioAssembly>> assemblies_;
};

}  // namespace tarvex::bio
