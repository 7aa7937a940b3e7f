// The atom sites of an mmCIF block as a staged tree: models, the chains of
// each model, the residues of each chain, and one staged atom per
// `_atom_site` row in row order. Every identifier is kept as read (after
// unquoting where the row's text is a name) so that the later stages of the
// structure reader can match on it; nothing here builds structure rows.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "bio/cif/cif_values.hpp"
#include "bio/mmcif_read/mmcif_errors.hpp"
#include "bio/records.hpp"
#include "bio/source_ids.hpp"
#include "bio/structure.hpp"

namespace tarvex::bio {

struct StagedAtom {
  std::string id_text;  // the raw `id` cell
  Vector3 position{};
  std::int32_t serial = 0;
  float occupancy = 1.0f;
  float b_iso = 20.0f;
  float d_fraction = 0.0f;
  std::int16_t tls_group_id = -1;
  std::optional<std::uint8_t> altloc;
  std::uint8_t element = 0;
  std::optional<std::uint16_t> isotope_mass_number;
  std::int8_t formal_charge = 0;
  BioCalcFlag calc_flag = BioCalcFlag::NotSet;
  AtomName name;
};

// The rows of the staged atom list that a residue holds, in the order they
// joined it. Almost always they are one run of consecutive rows, kept
// without an allocation; rows that join after the run broke are listed.
class StagedAtomRows {
 public:
  void push_back(std::uint32_t row) {
    if (later_.empty() && (count_ == 0 || row == first_ + count_)) {
      if (count_ == 0) first_ = row;
      ++count_;
      return;
    }
    later_.push_back(row);
  }
  [[nodiscard]] std::size_t size() const { return count_ + later_.size(); }
  [[nodiscard]] std::uint32_t operator[](std::size_t i) const {
    return i < count_ ? first_ + static_cast<std::uint32_t>(i) : later_[i - count_];
  }

 private:
  std::uint32_t first_ = 0;
  std::uint32_t count_ = 0;
  std::vector<std::uint32_t> later_;
};

struct StagedResidue {
  StagedAtomRows atoms;
  std::string subchain_id;
  std::optional<std::string> label_entity_id;
  std::optional<std::int32_t> label_seq_id;
  CifSeqId seq_id;
  ResidueAddress address;
  std::optional<std::uint8_t> het_flag;
  EntityKind entity_kind = EntityKind::Unknown;
  std::optional<BioSiftsUnpResidue> sifts_unp;
};

struct StagedChain {
  std::string name;
  std::uint32_t serial = 0;  // in the order chains were opened
  std::vector<StagedResidue> residues;
  std::string label_asym_id;
  std::optional<PdbChainId> auth_chain_id;
};

struct StagedModel {
  std::int32_t number = 0;
  std::vector<StagedChain> chains;
};

struct StagedAtomSites {
  std::vector<StagedModel> models;
  std::vector<StagedAtom> atoms;
};

// The `_atom_site` table with the columns the reader addresses by position.
std::expected<CifTable, errors::CifReadError> find_atom_site_table(const CifBlock& block);
// True when the table has a row and its deuterium-fraction column.
bool has_deuterium_fraction_column(const CifTable& table);
// The first column of `id`, `type_symbol`, `label_alt_id`, `label_asym_id`
// and `Cartn_x`..`Cartn_z` (as the full tag) that a block's `_atom_site`
// category lacks; nothing when it has them all or has no such category.
std::optional<std::string> missing_atom_site_column(const CifBlock& block);
std::expected<StagedAtomSites, errors::MmcifAtomSiteError> read_atom_sites(const CifTable& table,
                                                                          bool has_d_fraction);

}  // namespace tarvex::bio
