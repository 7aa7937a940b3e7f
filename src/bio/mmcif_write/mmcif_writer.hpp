// Writing a biomolecular structure as mmCIF text or an mmCIF file.
//
// `write_mmcif` fills one CIF data block category by category, in a fixed
// order: the header (block name, entry, status, authors, cell, symmetry,
// entities, polymers, sequence references, chemical components), the
// experiment, crystal, diffraction and reflection statistics, refinement,
// title and keywords; then the NCS operators, asymmetric units, ORIGX,
// helices and sheets; then the biological description, assemblies and
// operators, connections, cis peptides, modified residues, the fractional
// transformation, atom types, polymer sequences, atom sites with their
// anisotropic displacements, TLS groups and software. Each group of
// categories is chosen by one flag of `BioMmcifWriteParams`; five style
// fields choose the layout. Missing values are written "?" or "."; the
// first failure (a structure whose tables cannot be walked, a builder
// fault) ends the call with a `BioMmcifWriteError` and no text.
// `write_mmcif_file` formats the whole text first, so a formatting failure
// leaves the file untouched, and then writes it into the path in place, as
// the PDB writer does (see base/output_files.hpp).
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "bio/structure.hpp"
#include "bio/structure_file_errors.hpp"

namespace tarvex::bio {

struct BioMmcifWriteParams {
  std::uint16_t align_pairs = 0;
  std::uint16_t align_loops = 0;
  // The 32 group flags, in their order.
  bool atoms = true;
  bool block_name = true;
  bool entry = true;
  bool database_status = true;
  bool author = true;
  bool cell = true;
  bool symmetry = true;
  bool entity = true;
  bool entity_poly = true;
  bool struct_ref = true;
  bool chem_comp = true;
  bool exptl = true;
  bool diffrn = true;
  bool reflns = true;
  bool refine = true;
  bool title_keywords = true;
  bool ncs = true;
  bool struct_asym = true;
  bool origx = true;
  bool struct_conf = true;
  bool struct_sheet = true;
  bool struct_biol = true;
  bool assembly = true;
  bool conn = true;
  bool cis = true;
  bool modres = true;
  bool scale = true;
  bool atom_type = true;
  bool entity_poly_seq = true;
  bool tls = true;
  bool software = true;
  bool group_pdb = true;
  // Not group flags: `set_all_groups` leaves them alone.
  bool auth_all = false;
  bool prefer_pairs = false;
  bool compact = false;
  bool misuse_hash = false;

  // Whether all 32 group flags are set.
  [[nodiscard]] bool all_groups() const;
  void set_all_groups(bool value);
};

std::expected<std::string, errors::BioMmcifWriteError> write_mmcif(const BioStructure& structure,
                                                                    const BioMmcifWriteParams& params = {});

std::expected<void, errors::BioMmcifWriteError> write_mmcif_file(const BioStructure& structure,
                                                                 const BioMmcifWriteParams& params,
                                                                 std::string_view path);

}  // namespace tarvex::bio
