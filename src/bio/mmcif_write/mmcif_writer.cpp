/*
 * Turns a structure into mmCIF text by passing one local builder through the header, symmetry and
 * annotation stages, then laying its document out once. The header stage must come first, because
 * its result becomes part of the context that the later stages share. Stages that can fail return
 * their error at once, while faults the builder could only remember are checked after the last
 * stage. The finished text must pass a UTF-8 check before it is returned, and the file variant
 * adds only the write to disk. The group flags that steer the stages are handled through one table
 * of member pointers.
 */
#include "bio/mmcif_write/mmcif_writer.hpp"

#include <array>

#include "base/output_files.hpp"
#include "base/utf8.hpp"
#include "bio/mmcif_write/category_writers.hpp"

namespace tarvex::bio {
namespace {

using errors::BioMmcifWriteError;

// Both `all_groups` and `set_all_groups` walk this table, so a group flag absent from it would be
// neither tested nor changed by them.
constexpr std::array kGroupFlags = {
    &BioMmcifWriteParams::atoms,          &BioMmcifWriteParams::block_name,      &BioMmcifWriteParams::entry,
    &BioMmcifWriteParams::database_status, &BioMmcifWriteParams::author,         &BioMmcifWriteParams::cell,
    &BioMmcifWriteParams::symmetry,       &BioMmcifWriteParams::entity,          &BioMmcifWriteParams::entity_poly,
    &BioMmcifWriteParams::struct_ref,     &BioMmcifWriteParams::chem_comp,       &BioMmcifWriteParams::exptl,
    &BioMmcifWriteParams::diffrn,         &BioMmcifWriteParams::reflns,          &BioMmcifWriteParams::refine,
    &BioMmcifWriteParams::title_keywords, &BioMmcifWriteParams::ncs,             &BioMmcifWriteParams::struct_asym,
    &BioMmcifWriteParams::origx,          &BioMmcifWriteParams::struct_conf,     &BioMmcifWriteParams::struct_sheet,
    &BioMmcifWriteParams::struct_biol,    &BioMmcifWriteParams::assembly,        &BioMmcifWriteParams::conn,
    &BioMmcifWriteParams::cis,            &BioMmcifWriteParams::modres,          &BioMmcifWriteParams::scale,
    &BioMmcifWriteParams::atom_type,      &BioMmcifWriteParams::entity_poly_seq, &BioMmcifWriteParams::tls,
    &BioMmcifWriteParams::software,       &BioMmcifWriteParams::group_pdb,
};
// A new group flag needs an entry above and a higher count here. The check compares the number of
// entries, not whether they are distinct.
static_assert(kGroupFlags.size() == 32);

}  // namespace

bool BioMmcifWriteParams::all_groups() const {
  for (const auto flag : kGroupFlags) {
    if (!(this->*flag)) return false;
  }
  return true;
}

void BioMmcifWriteParams::set_all_groups(bool value) {
  for (const auto flag : kGroupFlags) this->*flag = value;
}

namespace mmcif_write {

// The order of the steps is the order of the categories in the output, since the builder appends a
// category when it is first created. The first failing step ends the call, so no later category is
// attempted.
WriteResult write_annotation_categories(const WriteContext& context, bool origx_not_identity) {
  const BioMmcifWriteParams& params = context.params;
  const std::string& detail = context.structure.metadata().remark_300_detail;
  // Both pairs are written or neither: with an empty detail text the category does not appear at
  // all.
  if (params.struct_biol && !detail.empty()) {
    context.builder.set_pair("_struct_biol.", "_struct_biol.id", "1");
    context.builder.set_pair("_struct_biol.", "_struct_biol.details", cif_text_value(detail));
  }
  if (params.assembly) {
    if (auto done = write_assemblies(context); !done) return done;
  }
  if (params.conn) {
    if (auto done = write_connections(context); !done) return done;
  }
  if (params.cis) {
    if (auto done = write_cis_peptides(context); !done) return done;
  }
  if (params.modres) {
    if (auto done = write_modified_residues(context); !done) return done;
  }
  // Nothing is returned to test here, unlike the steps around it.
  if (params.scale) write_fractional_transform(context, origx_not_identity);
  if (params.atom_type) {
    if (auto done = write_atom_types(context); !done) return done;
  }
  if (params.entity_poly_seq) {
    if (auto done = write_entity_poly_seq(context); !done) return done;
  }
  if (params.atoms) {
    if (auto done = write_atom_sites(context); !done) return done;
  }
  if (params.tls) {
    if (auto done = write_tls_groups(context); !done) return done;
  }
  if (params.software) return write_software(context);
  return {};
}

}  // namespace mmcif_write

std::expected<std::string, BioMmcifWriteError> write_mmcif(const BioStructure& structure,
                                                            const BioMmcifWriteParams& params) {
  CifBuilder builder;
  // The stages run only with at least one model, and code below them relies on that by reading
  // `models()[0]` without a test. A structure with no models still yields text, laid out from the
  // builder as constructed.
  if (structure.num_models() > 0) {
    auto entry = mmcif_write::write_header_categories(structure, builder, params);
    if (!entry) return std::unexpected(entry.error());
    const mmcif_write::WriteContext context{structure, builder, params, std::move(*entry)};
    if (auto done = mmcif_write::write_symmetry_categories(context); !done) return std::unexpected(done.error());
    const BioStructureSourceState& state = structure.source_state();
    // Without a stored ORIGX the result is false whatever the matrix holds.
    const bool origx_not_identity = state.has_origx && !mmcif_write::transform_is_identity(state.origx);
    if (auto done = mmcif_write::write_annotation_categories(context, origx_not_identity); !done) {
      return std::unexpected(done.error());
    }
  }
  // `set_pair` returns nothing, so a fault it meets shows up only here. The test must stay ahead
  // of the layout, or text from a faulted document would be returned.
  if (builder.fault()) return std::unexpected(mmcif_write::cif_error(*builder.fault()));
  // The values are matched by position, so their order must follow the fields of `CifWriteStyle`.
  // Swapping two of the three bools would still compile.
  const CifWriteStyle style{params.align_pairs, params.align_loops, params.prefer_pairs, params.compact,
                            params.misuse_hash};
  std::string text = write_cif_document(builder.document(), style);
  // Texts read from PDB files are bytes; one that is not UTF-8 must not
  // leave the writer as text.
  if (!is_utf8(text)) {
    return std::unexpected(BioMmcifWriteError::Io{errors::IoError{{.message = utf8_problem(text), .os_code = std::nullopt}}});
  }
  return text;
}

std::expected<void, BioMmcifWriteError> write_mmcif_file(const BioStructure& structure,
                                                         const BioMmcifWriteParams& params, std::string_view path) {
  auto text = write_mmcif(structure, params);
  if (!text) return std::unexpected(text.error());
  // Written in place, as the PDB writer writes: a link is written through
  // to the file it names, and an existing file keeps its permission bits
  // and its other names. A failure part way leaves the part written.
  const std::string target(path);
  if (auto written = write_whole_file(target, *text); !written) {
    return std::unexpected(
        BioMmcifWriteError::FileWrite{target, errors::io_error_from_write(written.error())});
  }
  return {};
}

}  // namespace tarvex::bio
