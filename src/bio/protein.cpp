/*
 * Cuts a structure down to its protein content by copying the wanted rows into a fresh set of
 * tables. A first pass over the chains decides which chains and entities stay; a second walks
 * model, chain, residue and atom, copies what stays and rewrites ids and spans to the new row
 * positions. `BioStructure::from_parts` then builds the result or reports an error. The text and
 * file entry points hand a reader's result to `project_read`, which runs the projection and turns
 * either failure into one error type.
 */
#include "bio/protein.hpp"

#include <vector>

#include "bio/mmcif_read/mmcif_reader.hpp"
#include "bio/mmcif_read/structure_files.hpp"

namespace tarvex::bio {
namespace {

using errors::ProteinProjectionError;

// Tests the kind stored on the row, not its name. The four kinds match
// `ResidueInfo::is_amino_acid`, so a change to one list needs the same change in the other.
bool amino_acid_kind(ResidueInfoKind kind) {
  return kind == ResidueInfoKind::AA || kind == ResidueInfoKind::AAD || kind == ResidueInfoKind::PAA ||
         kind == ResidueInfoKind::MAA;
}

}  // namespace

// Looks the name up anew instead of using the kind stored on the row. A row past the end yields
// the not-found entry, so the reference is valid for any id.
const ResidueInfo& residue_info_of_row(std::span<const BioResidueRow> residues, BioResidueId row) {
  if (row >= residues.size()) return residue_info(kResidueNotFound);
  return residue_info(lookup_residue_info(residues[row].name.text()));
}

std::expected<Protein, ProteinProjectionError> protein_from_structure(const BioStructure& s) {
  const auto residues = s.residues();
  const auto chains = s.chains();
  std::vector<bool> chain_kept(chains.size(), false);
  std::vector<bool> entity_kept(s.num_entities(), false);
  // Skips an absent id and one past the entity table; the latter surfaces later, when `map_entity`
  // finds no new id for it.
  const auto mark_entity = [&](const std::optional<BioEntityId>& id) {
    if (id && *id < entity_kept.size()) entity_kept[*id] = true;
  };
  for (std::size_t c = 0; c < chains.size(); ++c) {
    const BioRowSpan span = chains[c].residue_span;
    // Checked for every chain, kept or not, so both passes can index `residues` by span without a
    // further test.
    if (span.end() > residues.size()) {
      return std::unexpected(ProteinProjectionError::Structure{
          errors::BioStructureError::RowSpanOutOfBounds{span.start, span.len, residues.size()}});
    }
    for (std::uint64_t r = span.start; r < span.end(); ++r) {
      if (amino_acid_kind(residues[r].residue_info_kind)) chain_kept[c] = true;
    }
    if (!chain_kept[c]) continue;
    mark_entity(chains[c].entity_id);
    // Entities named just by dropped residues, such as a ligand in the same chain, stay unmarked
    // and are left out.
    for (std::uint64_t r = span.start; r < span.end(); ++r) {
      if (amino_acid_kind(residues[r].residue_info_kind)) mark_entity(residues[r].entity_id);
    }
  }
  BioStructureParts parts = s.into_parts();
  BioStructureParts out;
  out.input_format = parts.input_format;
  // Maps old entity ids to new dense ones, empty where an entity was dropped. With entities 0 and
  // 2 kept out of three, 0 maps to 0, 1 to nothing and 2 to 1.
  std::vector<std::optional<BioEntityId>> new_entity(entity_kept.size());
  for (std::size_t e = 0; e < entity_kept.size(); ++e) {
    if (!entity_kept[e]) continue;
    new_entity[e] = static_cast<BioEntityId>(out.entities.size());
    out.entities.push_back(parts.entities[e]);
  }
  const auto map_entity = [&](const std::optional<BioEntityId>& id)
      -> std::expected<std::optional<BioEntityId>, ProteinProjectionError> {
    if (!id) return std::optional<BioEntityId>{};
    if (*id >= new_entity.size() || !new_entity[*id]) {
      return std::unexpected(ProteinProjectionError::MissingEntityMapping{*id});
    }
    return new_entity[*id];
  };
  for (const BioModelRow& model : s.models()) {
    const BioRowSpan span = model.chain_span;
    if (span.end() > chains.size()) {
      return std::unexpected(ProteinProjectionError::Structure{
          errors::BioStructureError::RowSpanOutOfBounds{span.start, span.len, chains.size()}});
    }
    // A model without a kept chain is left out, so later models move to lower ids;
    // `source_model_number` still carries the number from the source.
    bool any = false;
    for (std::uint64_t c = span.start; c < span.end(); ++c) any = any || chain_kept[c];
    if (!any) continue;
    BioModelRow new_model{{static_cast<std::uint32_t>(out.chains.size()), 0}, model.source_model_number};
    for (std::uint64_t c = span.start; c < span.end(); ++c) {
      if (!chain_kept[c]) continue;
      BioChainRow chain = chains[c];
      // The parent's id is the size of its table before the parent is pushed, which is the index
      // it will get. Rows are therefore pushed after their children; pushing them sooner would
      // shift these ids by one.
      chain.model_id = static_cast<BioModelId>(out.models.size());
      chain.kind = ChainKind::Protein;
      auto chain_entity = map_entity(chain.entity_id);
      if (!chain_entity) return std::unexpected(chain_entity.error());
      chain.entity_id = *chain_entity;
      // Keeps the old span, since the copied row's own is overwritten next and the loop still has
      // to walk the source rows.
      const BioRowSpan residue_span = chain.residue_span;
      chain.residue_span = {static_cast<std::uint32_t>(out.residues.size()), 0};
      for (std::uint64_t r = residue_span.start; r < residue_span.end(); ++r) {
        if (!amino_acid_kind(residues[r].residue_info_kind)) continue;
        BioResidueRow residue = residues[r];
        residue.chain_id = static_cast<BioChainId>(out.chains.size());
        residue.kind = residue_kind_of(residue.residue_info_kind);
        auto residue_entity = map_entity(residue.entity_id);
        if (!residue_entity) return std::unexpected(residue_entity.error());
        residue.entity_id = *residue_entity;
        const BioRowSpan atom_span = residue.atom_span;
        residue.atom_span = {static_cast<std::uint32_t>(out.atoms.size()), 0};
        for (std::uint64_t a = atom_span.start; a < atom_span.end() && a < parts.atoms.size(); ++a) {
          BioAtomRow atom = parts.atoms[a];
          atom.residue_id = static_cast<BioResidueId>(out.residues.size());
          atom.pdb_coordinate_text.reset();
          out.atoms.push_back(atom);
          // One position goes in for each atom, so both tables stay parallel; an atom without a
          // position gets the zero vector.
          out.coordinates.positions.push_back(s.position(static_cast<BioAtomId>(a)).value_or(Vector3{}));
        }
        // With 12 atoms already written and 5 added here, the start is 12, the size 17 and the
        // length 5.
        residue.atom_span.len = static_cast<std::uint32_t>(out.atoms.size() - residue.atom_span.start);
        out.residues.push_back(std::move(residue));
      }
      chain.residue_span.len = static_cast<std::uint32_t>(out.residues.size() - chain.residue_span.start);
      out.chains.push_back(std::move(chain));
    }
    new_model.chain_span.len = static_cast<std::uint32_t>(out.chains.size() - new_model.chain_span.start);
    out.models.push_back(new_model);
  }
  // Carried over whole, not filtered by the kept rows, so a connection or cis peptide can name a
  // residue that was dropped.
  out.connections = std::move(parts.connections);
  out.cispeps = std::move(parts.cispeps);
  out.mod_residues = std::move(parts.mod_residues);
  out.helices = std::move(parts.helices);
  out.sheets = std::move(parts.sheets);
  out.metadata = std::move(parts.metadata);
  out.source_state = std::move(parts.source_state);
  out.crystal = std::move(parts.crystal);
  out.ncs_operators = std::move(parts.ncs_operators);
  auto made = BioStructure::from_parts(std::move(out));
  if (!made) return std::unexpected(ProteinProjectionError::Structure{made.error()});
  return Protein{std::move(*made)};
}

namespace {

// The protein view of a structure just read, or the reader's error in the
// kind `Kind` of the protein error.
template <class Kind, class E>
std::expected<Protein, errors::ProteinReadError> project_read(std::expected<BioStructure, E> read) {
  if (!read) return std::unexpected(errors::ProteinReadError{Kind{std::move(read.error())}});
  auto projected = protein_from_structure(*read);
  if (!projected) {
    return std::unexpected(errors::ProteinReadError{errors::ProteinReadError::Projection{projected.error()}});
  }
  return std::move(*projected);
}

}  // namespace

std::expected<Protein, errors::ProteinReadError> protein_from_pdb_text(std::string_view text,
                                                                       const BioPdbReadParams& params) {
  return project_read<errors::ProteinReadError::Pdb>(read_pdb(text, "<string>", params));
}

std::expected<Protein, errors::ProteinReadError> protein_from_mmcif_text(std::string_view text) {
  return project_read<errors::ProteinReadError::Mmcif>(read_mmcif_text(text));
}

std::expected<Protein, errors::ProteinReadError> protein_from_text(std::string_view text,
                                                                   std::string_view source_name,
                                                                   BioCoordinateFormat format) {
  return project_read<errors::ProteinReadError::Structure>(read_structure_text(text, source_name, format));
}

std::expected<Protein, errors::ProteinReadError> protein_from_file(std::string_view path,
                                                                   BioCoordinateFormat format) {
  return project_read<errors::ProteinReadError::Structure>(read_structure_file(path, format));
}

}  // namespace tarvex::bio
