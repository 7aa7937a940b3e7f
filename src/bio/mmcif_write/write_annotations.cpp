// Assemblies with their pooled operators, connections (distance and
// symmetry code measured from the coordinates), cis peptides and modified
// residues. Records that name residues by source address are resolved
// against one model; a record whose residue is not there is left out.
#include <cmath>

#include "bio/crystal.hpp"
#include "bio/lookups.hpp"
#include "bio/mmcif_write/category_writers.hpp"
#include "bio/number_format.hpp"

namespace tarvex::bio::mmcif_write {
namespace {

// Only the bytes A to Z change, for example 'D' (68) to 'd' (100). Bytes of multi-byte UTF-8
// characters stay as they are, and the locale plays no part.
std::string ascii_lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

// The subunit count an oligomeric description names: "dimeric" 2, "24-meric" 24.
std::uint32_t oligomeric_count_of(std::string_view details) {
  // The position in the list is the value: "mono" at index 0 means 1 and "eicosa" at index 19
  // means 20. Inserting or reordering entries changes the counts.
  static constexpr std::string_view kPrefixes[] = {
      "mono",     "di",        "tri",        "tetra",     "penta",     "hexa",     "hepta",
      "octa",     "nona",      "deca",       "undeca",    "dodeca",    "trideca",  "tetradeca",
      "pentadeca", "hexadeca", "heptadeca", "octadeca", "nonadeca", "eicosa"};
  for (std::size_t k = 0; k < std::size(kPrefixes); ++k) {
    // The 5 is the length of "meric"; the ending itself is not compared. The exact length keeps
    // short prefixes from catching longer words: "tetradecameric" has 14 letters, so "tetra" (5 +
    // 5) fails and "tetradeca" (9 + 5) matches, giving 14. The prefixes are lower case, so the
    // caller lowercases the text first.
    if (details.size() == kPrefixes[k].size() + 5 && details.starts_with(kPrefixes[k])) {
      return static_cast<std::uint32_t>(k + 1);
    }
  }
  // Without a prefix match, a leading number is read after any white space. "24-meric" gives 2,
  // then 24, and stops at the '-'. A text with no leading digits gives 0, which the caller takes
  // as no count.
  std::size_t i = 0;
  while (i < details.size() && (details[i] == ' ' || (details[i] >= '\t' && details[i] <= '\r'))) ++i;
  std::uint32_t count = 0;
  for (; i < details.size() && details[i] >= '0' && details[i] <= '9'; ++i) {
    count = count * 10u + static_cast<std::uint32_t>(details[i] - '0');
  }
  return count;
}

// The results go into rows as finished CIF tokens, so the texts with spaces carry their own
// quotes. The author and software flags take precedence, and the special kind counts only when
// neither is set.
std::string_view assembly_details(const BioAssembly& assembly) {
  if (assembly.author_determined && assembly.software_determined) return "author_and_software_defined_assembly";
  if (assembly.author_determined) return "author_defined_assembly";
  if (assembly.software_determined) return "software_defined_assembly";
  switch (assembly.special_kind) {
    case BioAssemblySpecialKind::CompleteIcosahedral: return "'complete icosahedral assembly'";
    case BioAssemblySpecialKind::RepresentativeHelical: return "'representative helical assembly'";
    case BioAssemblySpecialKind::CompletePoint: return "'complete point assembly'";
    case BioAssemblySpecialKind::NotApplicable: break;
  }
  return "?";
}

// Compares the twelve numbers one by one with an absolute tolerance of 1e-9. The negated `<=`
// makes a NaN fail, so a transform holding one matches nothing, not even itself.
bool operators_match(const BioTransform& a, const BioTransform& b) {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      if (!(std::fabs(a.matrix[i][j] - b.matrix[i][j]) <= 1e-9)) return false;
    }
    if (!(std::fabs(a.translation[i] - b.translation[i]) <= 1e-9)) return false;
  }
  return true;
}

// The subchains of the first model's chains named in `chains`, each run
// of one subchain listed once.
std::expected<std::string, errors::BioMmcifWriteError> subchains_of_chains(const BioStructure& s,
                                                                          const std::vector<std::string>& names) {
  // Reads the first model without a test, so the structure must have one.
  std::string list;
  auto chains = checked_span(s.models()[0].chain_span, s.num_chains());
  if (!chains) return std::unexpected(chains.error());
  for (std::uint64_t c = chains->start; c < chains->end(); ++c) {
    const BioChainRow& chain = s.chains()[c];
    // A chain with no author identifier cannot be matched by name and is passed over.
    if (!chain.source.auth_chain_id) continue;
    const std::string_view name = chain.source.auth_chain_id->text();
    if (std::find(names.begin(), names.end(), name) == names.end()) continue;
    auto residues = checked_span(chain.residue_span, s.num_residues());
    if (!residues) return std::unexpected(residues.error());
    std::string_view previous;
    for (std::uint64_t r = residues->start; r < residues->end(); ++r) {
      const std::string_view subchain = subchain_text(s.residues()[r]);
      // Only the directly preceding residue is compared, so residues in A, A, B, A give "A,B,A".
      // The test on `r` keeps the first residue from being compared with the empty initial
      // `previous`, which restarts for each chain.
      if (r > residues->start && subchain == previous) continue;
      previous = subchain;
      if (!list.empty()) list.push_back(',');
      list += subchain;
    }
  }
  return list;
}

// An empty list gives an empty text, which `write_assemblies` takes as the sign to rebuild the
// list from chain names.
std::string joined(const std::vector<std::string>& texts) {
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out.push_back(',');
    out += texts[i];
  }
  return out;
}

// The eight columns of a partner: label chain, name, label number, atom
// name, alternate location, author chain, author number, insertion code.
std::vector<std::string> partner_site_columns(const BioStructure& s, const AtomAddressMatch& match,
                                              const AtomAddress& address) {
  // The order of the returned columns is a contract: `write_connections` appends them in step with
  // its tags, and `write_cis_peptides` picks them by index. The label columns and the author
  // number come from the matched residue, while the author chain and insertion code come from the
  // address in the record.
  const BioResidueRow& residue = s.residues()[match.residue];
  // A match can name a residue without an atom; the atom name and alternate location then become
  // "?" and the other columns are still filled.
  const BioAtomRow* atom = match.atom ? &s.atoms()[*match.atom] : nullptr;
  return {cif_text_or_dot(subchain_text(residue)),
          stored_text_value(residue_name_text(residue.name, s.input_format())),
          optional_decimal(residue.source.label_seq_id, "."),
          atom ? cif_text_value(atom_name_text(atom->name, s.input_format())) : std::string("?"),
          atom && atom->altloc ? insertion_code_text(atom->altloc) : std::string("?"),
          cif_text_value(address.chain_name.text()),
          optional_decimal(author_number(residue)),
          insertion_code_text(address.residue.insertion_code)};
}

// Forms the operator number, counted from 1, followed by the three cell shifts, each raised by 5.
// Image index 2 with box (-1, 0, 1) gives "3_456", and index 0 with no shift gives "1_555".
std::string symmetry_code(const NearestImage& image) {
  std::string code = cif_decimal(std::int64_t{image.image_index} + 1) + "_";
  // Shifts from -5 to 4 become the single digits 0 to 9. If one of them falls outside, all three
  // are written as separate numbers, because run together they could not be told apart: index 0
  // with box (5, 0, 0) gives "1_10_5_5".
  const bool digits = std::all_of(image.box.begin(), image.box.end(), [](std::int32_t t) { return t >= -5 && t <= 4; });
  for (std::size_t k = 0; k < 3; ++k) {
    // Widening before the addition keeps a shift near the 32-bit limit from overflowing.
    const std::int64_t shifted = std::int64_t{image.box[k]} + 5;
    if (digits) {
      code.push_back(static_cast<char>('0' + shifted));
    } else {
      if (k > 0) code.push_back('_');
      code += cif_decimal(shifted);
    }
  }
  return code;
}

// Serves both the connection rows and the type list, so the two use the same spelling. An unknown
// kind becomes "." in its row and is not entered in the type list.
std::string_view connection_kind_text(BioConnectionKind kind) {
  switch (kind) {
    case BioConnectionKind::Covale: return "covale";
    case BioConnectionKind::Disulf: return "disulf";
    case BioConnectionKind::Hydrog: return "hydrog";
    case BioConnectionKind::MetalC: return "metalc";
    case BioConnectionKind::Unknown: break;
  }
  return ".";
}

using Match = std::expected<std::optional<AtomAddressMatch>, errors::BioMmcifWriteError>;

// There are three outcomes: an error, which ends the writing; an empty optional, for which the
// callers leave the record out; and a match. Callers must therefore test the result first and the
// optional inside it second.
Match resolve_partner(const BioStructure& s, BioModelId model, const AtomAddress& address) {
  auto found = find_atom_by_address(s, model, address, true);
  if (!found) return std::unexpected(structure_error(found.error()));
  return *found;
}

}  // namespace

// Collects the rows of all four categories before writing any of them, since one assembly can add
// to each. An error while collecting returns before the builder is touched.
WriteResult write_assemblies(const WriteContext& context) {
  const BioStructure& s = context.structure;
  if (s.assemblies().empty()) return {};
  CifRows assemblies, properties, generators, operators;
  // Holds each distinct transform once across all assemblies. A transform's index plus 1 is its
  // operator id, so entries must never be removed or reordered, and `operators` gains one row for
  // each entry here.
  std::vector<BioTransform> pool;
  for (const BioAssembly& assembly : s.assemblies()) {
    const std::string name = stored_text_value(assembly.name);
    const std::string details = ascii_lowercase(assembly.oligomeric_details);
    // The description is consulted only when the stored count is 0. A stored 0 with "dimeric"
    // gives 2; if the text names no count either, the column is "?".
    const std::uint32_t derived = assembly.oligomeric_count == 0 ? oligomeric_count_of(details) : 0;
    const std::string count = assembly.oligomeric_count != 0 ? cif_decimal(assembly.oligomeric_count)
                              : derived != 0                 ? cif_decimal(derived)
                                                             : std::string("?");
    assemblies.push_back({name, std::string(assembly_details(assembly)), cif_text_or_unknown(assembly.software_name),
                          cif_text_or_unknown(details), count});
    const std::pair<double, std::string_view> areas[] = {{assembly.buried_surface_area, "'ABSA (A^2)'"},
                                                         {assembly.surface_area, "'SSA (A^2)'"},
                                                         {assembly.solvent_free_energy_change, "MORE"}};
    for (const auto& [value, type] : areas) {
      // The comparison is false only for NaN, so a value that is not set to a number gets no
      // property row.
      if (value == value) properties.push_back({name, std::string(type), format_cif_general_number(value, 9)});
    }
    for (const BioAssemblyGenerator& generator : assembly.generators) {
      std::string expression;
      for (const BioAssemblyOperator& op : generator.operators) {
        // Looks for an earlier equal transform, so that an operator used by several assemblies is
        // listed once. If none matches, `number` ends at `pool.size()`, which is the index the new
        // entry is about to take.
        std::size_t number = 0;
        while (number < pool.size() && !operators_match(pool[number], op.transform)) ++number;
        if (number == pool.size()) {
          pool.push_back(op.transform);
          std::string type;
          // The type is settled when a transform first enters the pool; a later operator that
          // matches it is not asked for its own type. A stored type comes first, then the identity
          // test, then whether the author or software determined this assembly.
          if (op.operator_type && !op.operator_type->empty()) {
            type = cif_text_value(*op.operator_type);
          } else if (transform_is_identity(op.transform)) {
            type = "'identity operation'";
          } else if (assembly.author_determined || assembly.software_determined) {
            type = "'crystal symmetry operation'";
          } else {
            type = ".";
          }
          // The pool has already grown, so its size is the new id. With two entries before,
          // `number` is 2, the size is now 3, and both this row and the expression below say 3.
          std::vector<std::string> row{cif_decimal(static_cast<std::int64_t>(pool.size())), std::move(type)};
          // Each matrix row is followed by its translation component, matching the tag order of
          // the operator list, where `vector[1]` stands after `matrix[1][3]`.
          for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) row.push_back(format_cif_general_number(op.transform.matrix[i][j], 9));
            row.push_back(format_cif_general_number(op.transform.translation[i], 9));
          }
          operators.push_back(std::move(row));
        }
        if (!expression.empty()) expression.push_back(',');
        expression += cif_decimal(static_cast<std::int64_t>(number) + 1);
      }
      std::string asym = joined(generator.subchains);
      // A generator may name chains without subchains; the subchain list is then derived from
      // those chains in the first model.
      if (asym.empty()) {
        auto rebuilt = subchains_of_chains(s, generator.chains);
        if (!rebuilt) return std::unexpected(rebuilt.error());
        asym = std::move(*rebuilt);
      }
      // A generator without operators gets "." as its expression.
      generators.push_back({name, expression.empty() ? std::string(".") : expression, stored_text_value(asym)});
    }
  }
  CifBuilder& builder = context.builder;
  if (auto done = write_rows(builder, "_pdbx_struct_assembly.",
                             {"id", "details", "method_details", "oligomeric_details", "oligomeric_count"}, assemblies);
      !done) {
    return done;
  }
  if (auto done = write_rows(builder, "_pdbx_struct_assembly_prop.", {"biol_id", "type", "value"}, properties); !done) {
    return done;
  }
  if (auto done = write_rows(builder, "_pdbx_struct_assembly_gen.", {"assembly_id", "oper_expression", "asym_id_list"},
                             generators);
      !done) {
    return done;
  }
  // The operator tags must line up with the rows built above: the id and type, then three groups
  // of four numbers, 14 columns in all.
  return write_rows(builder, "_pdbx_struct_oper_list.",
                    {"id", "type", "matrix[1][1]", "matrix[1][2]", "matrix[1][3]", "vector[1]", "matrix[2][1]",
                     "matrix[2][2]", "matrix[2][3]", "vector[2]", "matrix[3][1]", "matrix[3][2]", "matrix[3][3]",
                     "vector[3]"},
                    operators);
}

WriteResult write_connections(const WriteContext& context) {
  const BioStructure& s = context.structure;
  // Whether the optional link column exists is decided once over all connections, before a row is
  // built, because `add_row` demands that each row be as long as the tag list. One connection with
  // a link id is enough to give every row the column.
  const bool link_column = std::any_of(s.connections().begin(), s.connections().end(),
                                       [](const BioConnection& c) { return !c.link_id.empty(); });
  // Stands in when the structure has no crystal, so the image search can be called the same way.
  // `crystal` may refer to it, so it must live as long as that reference.
  const BioCrystalInfo placeholder;
  const BioCrystalInfo& crystal = s.crystal() ? *s.crystal() : placeholder;
  // Indexed by the numeric value of the kind, so the four named kinds must have the values 0 to 3.
  std::array<bool, 4> used{};
  CifRows rows;
  for (const BioConnection& connection : s.connections()) {
    // Both partners are looked up in the first model, whatever the number of models.
    auto first = resolve_partner(s, 0, connection.partner1);
    if (!first) return std::unexpected(first.error());
    auto second = resolve_partner(s, 0, connection.partner2);
    if (!second) return std::unexpected(second.error());
    // The connection is dropped if either partner is not found, so it adds neither a row nor a
    // connection type.
    if (!*first || !*second) continue;
    std::string symmetry = "?", distance = "?";
    // The symmetry code and distance need both atoms. When a partner resolved only to its residue,
    // the row is still written with "?" in these two columns.
    if ((*first)->atom && (*second)->atom) {
      const auto p1 = s.position(*(*first)->atom), p2 = s.position(*(*second)->atom);
      // An atom without a position enters the search as NaN coordinates instead of ending the
      // write.
      const Vector3 nan{NAN, NAN, NAN};
      const NearestImage image = find_nearest_image(crystal, p1.value_or(nan), p2.value_or(nan), connection.asu);
      symmetry = symmetry_code(image);
      const double d = std::sqrt(image.distance_squared);
      // Distances below 1e8 get four decimals. Larger ones, and a NaN, for which the comparison is
      // false, go through the general format with six digits.
      distance = std::fabs(d) < 1e8 ? format_cif_fixed_number(d, 4) : format_cif_general_number(d, 6);
    }
    std::vector<std::string> row{cif_text_or_unknown(connection.name), std::string(connection_kind_text(connection.kind))};
    for (std::string& value : partner_site_columns(s, **first, connection.partner1)) row.push_back(std::move(value));
    // The first partner is always given as the unshifted image; the code computed for the nearest
    // image is attached to the second.
    row.push_back("1_555");
    for (std::string& value : partner_site_columns(s, **second, connection.partner2)) row.push_back(std::move(value));
    row.push_back(std::move(symmetry));
    // Fills the details column, keeping the distance under its own tag.
    row.push_back("?");
    row.push_back(std::move(distance));
    if (link_column) row.push_back(cif_text_or_unknown(connection.link_id));
    rows.push_back(std::move(row));
    // Marked only after the row is stored, so the type list names just the kinds that appear in
    // written rows.
    if (connection.kind != BioConnectionKind::Unknown) used[static_cast<std::size_t>(connection.kind)] = true;
  }
  std::vector<std::string_view> tags{
      "id", "conn_type_id", "ptnr1_label_asym_id", "ptnr1_label_comp_id", "ptnr1_label_seq_id", "ptnr1_label_atom_id",
      "pdbx_ptnr1_label_alt_id", "ptnr1_auth_asym_id", "ptnr1_auth_seq_id", "pdbx_ptnr1_PDB_ins_code", "ptnr1_symmetry",
      "ptnr2_label_asym_id", "ptnr2_label_comp_id", "ptnr2_label_seq_id", "ptnr2_label_atom_id",
      "pdbx_ptnr2_label_alt_id", "ptnr2_auth_asym_id", "ptnr2_auth_seq_id", "pdbx_ptnr2_PDB_ins_code", "ptnr2_symmetry",
      "details", "pdbx_dist_value"};
  // Must stay under the same condition as the extra value in the rows, and last in both, or the
  // row length and the columns would no longer fit the tags.
  if (link_column) tags.push_back("ccp4_link_id");
  if (auto done = write_rows(context.builder, "_struct_conn.", tags, rows); !done) return done;
  CifRows types;
  // Turns the index back into its kind, so the types come out in the order of their numeric
  // values, each at most once, and not in the order of the connections.
  for (std::size_t k = 0; k < used.size(); ++k) {
    if (used[k]) types.push_back({std::string(connection_kind_text(static_cast<BioConnectionKind>(k)))});
  }
  return write_rows(context.builder, "_struct_conn_type.", {"id"}, types);
}

WriteResult write_cis_peptides(const WriteContext& context) {
  const BioStructure& s = context.structure;
  if (s.cispeps().empty()) return {};
  CifRows rows;
  for (const BioCisPep& cis : s.cispeps()) {
    std::optional<BioModelId> model;
    // With fewer than two models the record's model number is ignored and index 0 is used, so a
    // differing number does not lose the record.
    if (s.num_models() < 2) {
      model = 0;
    } else {
      for (std::size_t m = 0; m < s.num_models(); ++m) {
        // Matches the number stored with the model, not its position, and the first model carrying
        // it wins. If none does, `model` stays empty and the record is left out.
        if (s.models()[m].source_model_number == cis.model_num) {
          model = static_cast<BioModelId>(m);
          break;
        }
      }
    }
    if (!model) continue;
    auto c = resolve_partner(s, *model, cis.partner_c);
    if (!c) return std::unexpected(c.error());
    auto n = resolve_partner(s, *model, cis.partner_n);
    if (!n) return std::unexpected(n.error());
    // Both residues of the peptide must be found in the chosen model.
    if (!*c || !*n) continue;
    std::vector<std::string> p = partner_site_columns(s, **c, cis.partner_c);
    std::vector<std::string> q = partner_site_columns(s, **n, cis.partner_n);
    // The id counts written rows, so left-out records leave no gaps: after two rows the next id is
    // 3. The columns are taken as 0, 2, 1, 5 because this category puts the label number before
    // the residue name. The author number comes from the record's address, so column 6 of the
    // partner is not used. The model number is the one stored with the matched model, or 0 if it
    // has none, and a NaN angle is written "?".
    rows.push_back({cif_decimal(static_cast<std::int64_t>(rows.size()) + 1),
                    cif_decimal(s.models()[*model].source_model_number.value_or(0)), p[0], p[2], p[1], p[5],
                    optional_decimal(cis.partner_c.residue.sequence_number), p[7], q[0], q[2], q[1], q[5],
                    optional_decimal(cis.partner_n.residue.sequence_number), q[7],
                    cis.only_altloc == 0 ? std::string(".") : insertion_code_text(cis.only_altloc),
                    cif_number(cis.reported_angle)});
  }
  // When every record was left out, the builder is not called for this category.
  if (rows.empty()) return {};
  return write_rows(context.builder, "_struct_mon_prot_cis.",
                    {"pdbx_id", "pdbx_PDB_model_num", "label_asym_id", "label_seq_id", "label_comp_id", "auth_asym_id",
                     "auth_seq_id", "pdbx_PDB_ins_code", "pdbx_label_asym_id_2", "pdbx_label_seq_id_2",
                     "pdbx_label_comp_id_2", "pdbx_auth_asym_id_2", "pdbx_auth_seq_id_2", "pdbx_PDB_ins_code_2",
                     "label_alt_id", "pdbx_omega_angle"},
                    rows);
}

// Rows are taken straight from the records with no lookup in a model, so each record gives exactly
// one row, even if its residue does not occur among the coordinates.
WriteResult write_modified_residues(const WriteContext& context) {
  const BioStructure& s = context.structure;
  if (s.mod_residues().empty()) return {};
  // As with the link column of the connections, one record with an id adds the column to every
  // row, keeping all rows equal in length.
  const bool mod_column = std::any_of(s.mod_residues().begin(), s.mod_residues().end(),
                                      [](const BioModRes& m) { return !m.mod_id.empty(); });
  CifRows rows;
  for (const BioModRes& mod : s.mod_residues()) {
    // One name fills both the author and the label component column. If it is empty they differ:
    // "." for the first and "?" for the second.
    const std::string_view name = mod.res_id.name.text();
    std::vector<std::string> row{cif_decimal(static_cast<std::int64_t>(rows.size()) + 1),
                                 cif_text_value(mod.chain_name),
                                 optional_decimal(mod.res_id.sequence_number),
                                 insertion_code_text(mod.res_id.insertion_code),
                                 cif_text_or_dot(name),
                                 cif_text_or_unknown(name),
                                 cif_text_or_unknown(mod.parent_comp_id),
                                 cif_text_or_unknown(mod.details)};
    if (mod_column) row.push_back(cif_text_or_unknown(mod.mod_id));
    rows.push_back(std::move(row));
  }
  std::vector<std::string_view> tags{"id",           "auth_asym_id",  "auth_seq_id",    "PDB_ins_code",
                                     "auth_comp_id", "label_comp_id", "parent_comp_id", "details"};
  // Appended under the same condition as the value in the rows, so tags and values stay in step.
  if (mod_column) tags.push_back("ccp4_mod_id");
  return write_rows(context.builder, "_pdbx_struct_mod_residue.", tags, rows);
}

}  // namespace tarvex::bio::mmcif_write
