/*
 * Builds, checks and copies biomolecular structures held as flat tables. Models, chains, residues
 * and atoms form a hierarchy in which a parent names a contiguous span of child rows and the child
 * names its parent back; check_tables proves that both directions agree. Each table sits behind
 * its own shared pointer to const data, so copying a structure copies pointers, and an edited copy
 * replaces only the tables that change. Construction from parts and replacement of the hierarchy
 * both go through the same check before a structure is returned.
 */
#include "bio/structure.hpp"

#include <algorithm>
#include <utility>

namespace tarvex::bio {
namespace {

using errors::BioStructureError;
using StructureCheck = std::expected<void, BioStructureError>;

// The largest 32-bit value. Holding the tables to it keeps the narrowing casts in check_level
// lossless.
constexpr std::uint64_t kMaxRows = 0xFFFFFFFFull;

// Borrowed views of the tables, so that loose parts and a finished structure share one check. The
// vectors behind the spans must outlive the call.
struct StructureTables {
  std::span<const BioModelRow> models;
  std::span<const BioChainRow> chains;
  std::span<const BioResidueRow> residues;
  std::span<const BioAtomRow> atoms;
  std::span<const BioEntityRow> entities;
  std::size_t assemblies = 0;
  std::size_t coordinates = 0;
};

bool entity_lists_subchain(const BioEntityRow& entity, const std::string& subchain) {
  return std::find(entity.subchains.begin(), entity.subchains.end(), subchain) !=
         entity.subchains.end();
}

// A row without an entity passes, whatever its subchain. With one, the id must be inside the table
// before it is used as an index, and a non-empty subchain must be listed by that entity; an absent
// or empty subchain is not compared.
StructureCheck check_entity(std::span<const BioEntityRow> entities,
                            const std::optional<BioEntityId>& entity_id,
                            const std::optional<std::string>& subchain) {
  if (!entity_id) return {};
  if (*entity_id >= entities.size()) {
    return std::unexpected(
        BioStructureError::RowReferenceOutOfBounds{"entities", *entity_id, entities.size()});
  }
  if (subchain && !subchain->empty() && !entity_lists_subchain(entities[*entity_id], *subchain)) {
    return std::unexpected(BioStructureError::EntitySubchainMismatch{*entity_id, *subchain});
  }
  return {};
}

// Walks one level: each parent's span must start where the previous one
// ended, lie inside the child table and hold only its own children.
template <class Parent, class SpanOf, class Extra, class ParentOf>
StructureCheck check_level(std::span<const Parent> parents, std::size_t child_count,
                           const char* level, const char* child_table, SpanOf span_of,
                           Extra extra, ParentOf parent_of) {
  // The child row at which the next span must start. Spans 0-2 and 3-4 over five children move it
  // to 3 and then 5; a second span starting at 4 fails, since it would leave row 3 without a
  // parent. An empty span must still start here.
  std::uint32_t position = 0;
  for (std::size_t p = 0; p < parents.size(); ++p) {
    const BioRowSpan span = span_of(parents[p]);
    if (span.start != position) {
      return std::unexpected(BioStructureError::NonContiguousSpan{level, position, span.start});
    }
    // Must come before the loop below, because parent_of indexes the child table with every row of
    // the span.
    if (span.end() > child_count) {
      return std::unexpected(
          BioStructureError::RowSpanOutOfBounds{span.start, span.len, child_count});
    }
    if (auto checked = extra(parents[p]); !checked) return checked;
    for (std::uint64_t c = span.start; c < span.end(); ++c) {
      if (parent_of(c) != p) {
        return std::unexpected(
            BioStructureError::ParentMismatch{child_table, static_cast<std::uint32_t>(c)});
      }
    }
    position = static_cast<std::uint32_t>(span.end());
  }
  // Catches children after the last span: five rows covered out of six fail here. Without parents
  // the position stays 0, so the child table must be empty too.
  if (position != child_count) {
    return std::unexpected(BioStructureError::IncompleteCoverage{level, position, child_count});
  }
  return {};
}

StructureCheck check_tables(const StructureTables& t) {
  const std::pair<const char*, std::size_t> sizes[] = {
      {"models", t.models.size()},     {"chains", t.chains.size()},
      {"residues", t.residues.size()}, {"atoms", t.atoms.size()},
      {"entities", t.entities.size()}, {"assemblies", t.assemblies}};
  // Runs first because the level checks count in 32 bits. For assemblies, size is the only thing
  // checked.
  for (const auto& [table, len] : sizes) {
    if (len > kMaxRows) return std::unexpected(BioStructureError::TableTooLarge{table, len});
  }
  const auto no_extra = [](const auto&) -> StructureCheck { return {}; };
  // The levels are checked from the top down and the first failure is returned, so an error lower
  // down is reported only when the levels above it agree.
  if (auto r = check_level<BioModelRow>(
          t.models, t.chains.size(), "models->chains", "chains",
          [](const BioModelRow& m) { return m.chain_span; }, no_extra,
          [&](std::uint64_t c) { return t.chains[c].model_id; });
      !r) {
    return r;
  }
  if (auto r = check_level<BioChainRow>(
          t.chains, t.residues.size(), "chains->residues", "residues",
          [](const BioChainRow& c) { return c.residue_span; },
          [&](const BioChainRow& c) {
            // A chain's label_asym_id is what its entity must list as a subchain; for residues it
            // is their own subchain_id.
            return check_entity(t.entities, c.entity_id, c.source.label_asym_id);
          },
          [&](std::uint64_t r) { return t.residues[r].chain_id; });
      !r) {
    return r;
  }
  if (auto r = check_level<BioResidueRow>(
          t.residues, t.atoms.size(), "residues->atoms", "atoms",
          [](const BioResidueRow& r) { return r.atom_span; },
          [&](const BioResidueRow& r) {
            return check_entity(t.entities, r.entity_id, r.source.subchain_id);
          },
          [&](std::uint64_t a) { return t.atoms[a].residue_id; });
      !r) {
    return r;
  }
  // Positions are looked up by atom row, so the two tables must have equal lengths.
  if (t.coordinates != t.atoms.size()) {
    return std::unexpected(
        BioStructureError::CoordinateCountMismatch{t.atoms.size(), t.coordinates});
  }
  return {};
}

// Moves the value into a new shared object that can only be read through the result, which is what
// lets several structures hold the same table.
template <class T>
std::shared_ptr<const T> share(T value) {
  return std::make_shared<const T>(std::move(value));
}

}  // namespace

// Several source kinds fold into one residue kind. UNKNOWN, and a value outside the enumerators,
// reaches the final return.
ResidueKind residue_kind_of(ResidueInfoKind kind) {
  switch (kind) {
    case ResidueInfoKind::AA:
    case ResidueInfoKind::AAD:
    case ResidueInfoKind::PAA:
    case ResidueInfoKind::MAA:
      return ResidueKind::AminoAcid;
    case ResidueInfoKind::RNA:
      return ResidueKind::Rna;
    case ResidueInfoKind::DNA:
      return ResidueKind::Dna;
    case ResidueInfoKind::BUF:
      return ResidueKind::Buffer;
    case ResidueInfoKind::HOH:
      return ResidueKind::Water;
    case ResidueInfoKind::PYR:
    case ResidueInfoKind::KET:
      return ResidueKind::Saccharide;
    case ResidueInfoKind::ELS:
      return ResidueKind::Ligand;
    case ResidueInfoKind::UNKNOWN:
      break;
  }
  return ResidueKind::Unknown;
}

std::expected<void, BioStructureError> validate_parts(const BioStructureParts& parts) {
  return check_tables({parts.models, parts.chains, parts.residues, parts.atoms, parts.entities,
                       parts.assemblies.size(), parts.coordinates.positions.size()});
}

// Gives every table pointer an object, so the other methods can dereference them without a null
// check. A missing crystal is an empty optional inside its object, not a null pointer.
BioStructure::BioStructure()
    : models_(share(std::vector<BioModelRow>{})),
      chains_(share(std::vector<BioChainRow>{})),
      residues_(share(std::vector<BioResidueRow>{})),
      atoms_(share(std::vector<BioAtomRow>{})),
      entities_(share(std::vector<BioEntityRow>{})),
      connections_(share(std::vector<BioConnection>{})),
      cispeps_(share(std::vector<BioCisPep>{})),
      mod_residues_(share(std::vector<BioModRes>{})),
      helices_(share(std::vector<BioHelix>{})),
      sheets_(share(std::vector<BioSheet>{})),
      metadata_(share(BioMetadata{})),
      source_state_(share(BioStructureSourceState{})),
      coordinates_(share(BioCoordinateBlock{})),
      crystal_(share(std::optional<BioCrystalInfo>{})),
      ncs_operators_(share(std::vector<BioNcsOperator>{})),
      assemblies_(share(std::vector<BioAssembly>{})) {}

// The check runs while the parts are still whole, and only then are the tables moved out. On
// failure the parts, taken by value, are discarded and only the error comes back.
std::expected<BioStructure, BioStructureError> BioStructure::from_parts(BioStructureParts parts) {
  if (auto checked = validate_parts(parts); !checked) return std::unexpected(checked.error());
  BioStructure s;
  s.input_format_ = parts.input_format;
  s.models_ = share(std::move(parts.models));
  s.chains_ = share(std::move(parts.chains));
  s.residues_ = share(std::move(parts.residues));
  s.atoms_ = share(std::move(parts.atoms));
  s.entities_ = share(std::move(parts.entities));
  s.connections_ = share(std::move(parts.connections));
  s.cispeps_ = share(std::move(parts.cispeps));
  s.mod_residues_ = share(std::move(parts.mod_residues));
  s.helices_ = share(std::move(parts.helices));
  s.sheets_ = share(std::move(parts.sheets));
  s.metadata_ = share(std::move(parts.metadata));
  s.source_state_ = share(std::move(parts.source_state));
  s.coordinates_ = share(std::move(parts.coordinates));
  s.crystal_ = share(std::move(parts.crystal));
  s.ncs_operators_ = share(std::move(parts.ncs_operators));
  s.assemblies_ = share(std::move(parts.assemblies));
  return s;
}

std::expected<void, BioStructureError> BioStructure::validate() const {
  return check_tables({*models_, *chains_, *residues_, *atoms_, *entities_, assemblies_->size(),
                       coordinates_->positions.size()});
}

// Copies every table, since other structures may share them. The initialisers are positional and
// must follow the member order of BioStructureParts.
BioStructureParts BioStructure::into_parts() const {
  return BioStructureParts{input_format_, *models_,      *chains_,   *residues_,
                           *atoms_,       *entities_,    *connections_, *cispeps_,
                           *mod_residues_, *helices_,    *sheets_,   *metadata_,
                           *source_state_, *coordinates_, *crystal_, *ncs_operators_,
                           *assemblies_};
}

std::expected<BioStructure, BioStructureError> BioStructure::with_hierarchy(
    std::vector<BioModelRow> models, std::vector<BioChainRow> chains,
    std::vector<BioResidueRow> residues, std::vector<BioAtomRow> atoms,
    BioCoordinateBlock coordinates, BioStructureSourceState source_state) const {
  // Starts as a cheap copy that shares all tables with this structure. Those not passed in, such
  // as entities, stay shared, so entity ids in the new rows must refer to the existing entity
  // table.
  BioStructure s = *this;
  s.models_ = share(std::move(models));
  s.chains_ = share(std::move(chains));
  s.residues_ = share(std::move(residues));
  s.atoms_ = share(std::move(atoms));
  s.coordinates_ = share(std::move(coordinates));
  s.source_state_ = share(std::move(source_state));
  // Checked only after all the new tables are in place, because the spans and parent ids must
  // agree with each other. A failure drops the copy and leaves this structure as it was.
  if (auto checked = s.validate(); !checked) return std::unexpected(checked.error());
  return s;
}

// An id past the last position gives an empty result instead of an error.
std::optional<Vector3> BioStructure::position(BioAtomId atom) const {
  if (atom >= coordinates_->positions.size()) return std::nullopt;
  return coordinates_->positions[atom];
}

BioStructure BioStructure::translated(const Vector3& offset) const {
  // A private, still writable copy of the coordinates; changing the shared block would move the
  // atoms of every structure that holds it.
  auto moved = std::make_shared<BioCoordinateBlock>(*coordinates_);
  for (Vector3& xyz : moved->positions) {
    for (std::size_t axis = 0; axis < 3; ++axis) xyz[axis] += offset[axis];
  }
  BioStructure copy = *this;
  // Only the coordinates are replaced. The number of positions has not changed, so the copy needs
  // no new validation.
  copy.coordinates_ = std::move(moved);
  return copy;
}

}  // namespace tarvex::bio
