// The header categories: block name and entry, status, authors, cell and
// symmetry, entities, polymers with their one-letter sequences, sequence
// references, chemical components; then the experiment, crystal,
// diffraction and reflection statistics.
#include <map>
#include <set>

#include "bio/lookups.hpp"
#include "bio/mmcif_write/category_writers.hpp"
#include "bio/space_groups.hpp"

namespace tarvex::bio::mmcif_write {
namespace {

// One byte outside 33 to 126, such as a space, replaces the whole name instead of being edited
// out: "my model" becomes "model".
std::string block_name_of(std::string_view name) {
  if (name.empty()) return "model";
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 33 || byte > 126) return "model";
  }
  return std::string(name);
}

// An unknown kind leaves the switch and is written as "?".
std::string_view entity_kind_text(EntityKind kind) {
  switch (kind) {
    case EntityKind::Polymer: return "polymer";
    case EntityKind::NonPolymer: return "non-polymer";
    case EntityKind::Branched: return "branched";
    case EntityKind::Water: return "water";
    case EntityKind::Unknown: break;
  }
  return "?";
}

// The two names that contain a space carry their own quotes, because the caller puts this text
// into the row without passing it through cif_text_value.
std::string_view polymer_kind_text(PolymerKind kind) {
  switch (kind) {
    case PolymerKind::PeptideL: return "polypeptide(L)";
    case PolymerKind::PeptideD: return "polypeptide(D)";
    case PolymerKind::Dna: return "polydeoxyribonucleotide";
    case PolymerKind::Rna: return "polyribonucleotide";
    case PolymerKind::DnaRnaHybrid: return "'polydeoxyribonucleotide/polyribonucleotide hybrid'";
    case PolymerKind::SaccharideD: return "polysaccharide(D)";
    case PolymerKind::SaccharideL: return "polysaccharide(L)";
    case PolymerKind::Pna: return "'peptide nucleic acid'";
    case PolymerKind::CyclicPseudoPeptide: return "cyclic-pseudo-peptide";
    case PolymerKind::Other: return "other";
    case PolymerKind::Unknown: break;
  }
  return "?";
}

// The one-letter text of a polymer: dictionary letters of the polymer's
// own kind, every other name in parentheses.
std::string one_letter_sequence(const BioEntityRow& entity) {
  // Hybrids are measured against the RNA letters, so a DNA residue in a hybrid is written by name
  // in parentheses. Every kind other than DNA, RNA and hybrid is compared with the amino acids.
  const ResidueInfoKind expected = entity.polymer_kind == PolymerKind::Dna ? ResidueInfoKind::DNA
                                   : entity.polymer_kind == PolymerKind::Rna || entity.polymer_kind == PolymerKind::DnaRnaHybrid
                                       ? ResidueInfoKind::RNA
                                       : ResidueInfoKind::AA;
  std::string out;
  for (const std::string& position : entity.full_sequence) {
    // A position with several alternatives contributes one name, so the text has one entry per
    // position.
    const std::string_view name = first_alternative_name(position);
    const ResidueInfo& info = residue_info(lookup_residue_info(name));
    // Both tests are needed: the kind keeps a letter of another polymer type from being mistaken
    // for this one, and the range refuses lower-case or missing letters. A residue that fails
    // either keeps its full name.
    if (info.kind == expected && info.one_letter_code >= 'A' && info.one_letter_code <= 'Z') {
      out.push_back(info.one_letter_code);
    } else {
      out.push_back('(');
      out += name;
      out.push_back(')');
    }
  }
  return cif_text_or_unknown(out);
}

using StrandMap = std::map<std::string, std::string, std::less<>>;

// Subchain to author chain name, from the first model.
std::expected<StrandMap, errors::BioMmcifWriteError> strand_map(const BioStructure& s) {
  // The structure must have at least one model. A bad row range is reported as an error here,
  // unlike in first_model_run, which passes over it.
  StrandMap map;
  auto chains = checked_span(s.models()[0].chain_span, s.num_chains());
  if (!chains) return std::unexpected(chains.error());
  for (std::uint64_t c = chains->start; c < chains->end(); ++c) {
    const BioChainRow& chain = s.chains()[c];
    auto residues = checked_span(chain.residue_span, s.num_residues());
    if (!residues) return std::unexpected(residues.error());
    std::string_view previous;
    for (std::uint64_t r = residues->start; r < residues->end(); ++r) {
      const std::string_view subchain = subchain_text(s.residues()[r]);
      // Neighbouring residues mostly share a subchain, so comparing with the previous one saves a
      // map update per residue. `previous` is set before the skip so that the comparison is with
      // the direct neighbour.
      const bool repeat = r > residues->start && subchain == previous;
      previous = subchain;
      if (subchain.empty() || repeat) continue;
      // If a subchain occurs in more than one chain, the last chain visited gives the name.
      map.insert_or_assign(std::string(subchain), std::string(author_chain_text(chain)));
    }
  }
  return map;
}

// The run of residues of the first model's first chain that holds
// `matches`, from its first match while the matches last.
template <class First, class Same>
std::span<const BioResidueRow> first_model_run(const BioStructure& s, const First& first, const Same& same) {
  // The result is a view into the structure's residue rows, not a copy, and it is empty when
  // nothing matches. The structure must have at least one model.
  const BioRowSpan chains = s.models()[0].chain_span;
  for (std::uint64_t c = chains.start; c < chains.end() && c < s.num_chains(); ++c) {
    const BioRowSpan span = s.chains()[c].residue_span;
    // A chain whose range runs past the residue rows is skipped, so the subspan below stays within
    // bounds.
    if (span.end() > s.num_residues()) continue;
    const auto residues = s.residues().subspan(span.start, span.len);
    for (std::size_t i = 0; i < residues.size(); ++i) {
      if (!first(s.chains()[c], residues[i])) continue;
      // Each candidate is compared with the first residue of the run, not with its neighbour. The
      // run stops at the first mismatch: for subchains A A B A and a search for A it holds two
      // residues, and the last A is left out.
      std::size_t end = i + 1;
      while (end < residues.size() && same(residues[i], residues[end])) ++end;
      return residues.subspan(i, end - i);
    }
  }
  return {};
}

// Turns an id without a number into an absent one, so callers have a single test for "not given".
std::optional<PdbSeqId> seq_if_numbered(const PdbSeqId& id) {
  return id.has_number() ? std::optional<PdbSeqId>(id) : std::nullopt;
}

// Writes one reference row per database reference, and for each reference one alignment row per
// subchain of its entity. An entity with two references and subchains A and B gives two reference
// rows and up to four alignment rows.
WriteResult write_struct_ref(const BioStructure& s, CifBuilder& builder, const StrandMap& strands,
                             std::string_view entry) {
  CifRows refs, aligns;
  // Both counters run on across all entities, so the numbers are unique in their tables and
  // ref_number can link an alignment to its reference.
  std::int32_t ref_number = 1, align_number = 1;
  for (const BioEntityRow& entity : s.entities()) {
    for (const BioEntityDbRef& ref : entity.dbrefs) {
      refs.push_back({cif_decimal(ref_number), cif_text_value(entity.source.source_entity_id), cif_text_or_dot(ref.db_name),
                      cif_text_or_dot(ref.id_code), cif_text_or_unknown(ref.accession_code),
                      cif_text_or_unknown(ref.isoform)});
      for (const std::string& subchain : entity.subchains) {
        const auto strand = strands.find(subchain);
        // A subchain that the first model lacks has no author chain name, so it gets no alignment
        // row and uses up no number. The reference row is kept.
        if (strand == strands.end()) continue;
        std::optional<std::int32_t> label_begin = ref.label_seq_begin, label_end = ref.label_seq_end;
        // If either label end is missing, both are worked out again from the author numbers, so
        // the two ends come from the same source.
        if (!label_begin || !label_end) {
          const auto run = first_model_run(
              s, [&](const BioChainRow&, const BioResidueRow& r) { return subchain_text(r) == subchain; },
              [&](const BioResidueRow&, const BioResidueRow& r) { return subchain_text(r) == subchain; });
          // With no residues to consult, whatever ends the reference had are kept, and a missing
          // one is written as unknown.
          if (!run.empty()) {
            auto begin = auth_seq_id_to_label(run, seq_if_numbered(ref.seq_begin));
            // A failed conversion ends the whole write before either table is handed to the
            // builder.
            if (!begin) return std::unexpected(structure_error(begin.error()));
            auto end = auth_seq_id_to_label(run, seq_if_numbered(ref.seq_end));
            if (!end) return std::unexpected(structure_error(end.error()));
            label_begin = *begin;
            label_end = *end;
          }
        }
        // The reverse case: missing author ends are derived from the label numbers. This uses the
        // label ends stored in the reference, not the ones derived above.
        std::optional<PdbSeqId> auth_begin = seq_if_numbered(ref.seq_begin), auth_end = seq_if_numbered(ref.seq_end);
        if (!auth_begin || !auth_end) {
          // This run is found by author chain name and polymer kind rather than by subchain. The
          // second condition holds it to the subchain of its first residue, so ligands or waters
          // under the same author name stay out.
          const auto run = first_model_run(
              s,
              [&](const BioChainRow& chain, const BioResidueRow& r) {
                return author_chain_text(chain) == strand->second && r.entity_kind == EntityKind::Polymer;
              },
              [](const BioResidueRow& first, const BioResidueRow& r) {
                return r.entity_kind == EntityKind::Polymer && r.source.subchain_id == first.source.subchain_id;
              });
          if (!run.empty()) {
            auto begin = label_seq_id_to_auth(run, ref.label_seq_begin);
            if (!begin) return std::unexpected(structure_error(begin.error()));
            auto end = label_seq_id_to_auth(run, ref.label_seq_end);
            if (!end) return std::unexpected(structure_error(end.error()));
            // As with the label ends, both are replaced together.
            auth_begin = *begin;
            auth_end = *end;
          }
        }
        // The number and the insertion code go to separate columns, so an id is split by these two
        // helpers.
        const auto number = [](const std::optional<PdbSeqId>& id) {
          return id && id->has_number() ? cif_decimal(id->seq_num) : std::string("?");
        };
        const auto code = [](const std::optional<PdbSeqId>& id) {
          return insertion_code_text(id ? id->ins_code : std::nullopt);
        };
        // The order follows the tag list of _struct_ref_seq below. For the database range only the
        // numbers are written, while the author range also has insertion codes.
        aligns.push_back({cif_decimal(align_number), cif_decimal(ref_number), stored_text_value(strand->second),
                          std::string(entry), optional_decimal(label_begin), optional_decimal(label_end),
                          cif_text_or_unknown(ref.accession_code), number(seq_if_numbered(ref.db_begin)),
                          number(seq_if_numbered(ref.db_end)), number(auth_begin), code(auth_begin), number(auth_end),
                          code(auth_end)});
        ++align_number;
      }
      ++ref_number;
    }
  }
  if (auto done = write_rows(builder, "_struct_ref.",
                             {"id", "entity_id", "db_name", "db_code", "pdbx_db_accession", "pdbx_db_isoform"}, refs);
      !done) {
    return done;
  }
  return write_rows(builder, "_struct_ref_seq.",
                    {"align_id", "ref_id", "pdbx_strand_id", "pdbx_PDB_id_code", "seq_align_beg", "seq_align_end",
                     "pdbx_db_accession", "db_align_beg", "db_align_end", "pdbx_auth_seq_align_beg",
                     "pdbx_seq_align_beg_ins_code", "pdbx_auth_seq_align_end", "pdbx_seq_align_end_ins_code"},
                    aligns);
}

// The polymer table and the reference table share one strand map, so it is built once and passed
// on.
WriteResult write_entities(const BioStructure& s, CifBuilder& builder, const BioMmcifWriteParams& params,
                           std::string_view entry) {
  if (params.entity) {
    CifRows rows;
    for (const BioEntityRow& entity : s.entities()) {
      rows.push_back({cif_text_value(entity.source.source_entity_id), std::string(entity_kind_text(entity.kind))});
    }
    if (auto done = write_rows(builder, "_entity.", {"id", "type"}, rows); !done) return done;
  }
  // Returning here avoids building the strand map, and thereby the need for a model, when neither
  // table is wanted.
  if (!params.entity_poly && !params.struct_ref) return {};
  auto strands = strand_map(s);
  if (!strands) return std::unexpected(strands.error());
  if (params.entity_poly) {
    CifRows rows;
    for (const BioEntityRow& entity : s.entities()) {
      // Polymers of unknown kind are left out of this table, though the entity table above still
      // lists them.
      if (entity.kind != EntityKind::Polymer || entity.polymer_kind == PolymerKind::Unknown) continue;
      std::string strand_ids;
      for (const std::string& subchain : entity.subchains) {
        const auto strand = strands->find(subchain);
        // Subchains absent from the first model add nothing, not even a comma. With subchains A, B
        // and C of which B is absent, and chain names equal to the subchains, the text is "A,C".
        if (strand == strands->end()) continue;
        if (!strand_ids.empty()) strand_ids.push_back(',');
        strand_ids += strand->second;
      }
      rows.push_back({cif_text_value(entity.source.source_entity_id), std::string(polymer_kind_text(entity.polymer_kind)),
                      cif_text_or_unknown(strand_ids), one_letter_sequence(entity)});
    }
    if (auto done = write_rows(builder, "_entity_poly.",
                               {"entity_id", "type", "pdbx_strand_id", "pdbx_seq_one_letter_code"}, rows);
        !done) {
      return done;
    }
  }
  if (params.struct_ref) return write_struct_ref(s, builder, *strands, entry);
  return {};
}

// The ordered set removes duplicates and gives the rows in name order. Its transparent comparison
// lets a string_view be looked up directly, so a string is created only for a new name.
WriteResult write_chem_comp(const BioStructure& s, CifBuilder& builder) {
  std::set<std::string, std::less<>> names;
  for (const BioResidueRow& residue : s.residues()) {
    const std::string_view name = residue_name_text(residue.name, s.input_format());
    if (!names.contains(name)) names.emplace(name);
  }
  // The sequences are added because they can name residues for which the structure has no residue
  // row.
  for (const BioEntityRow& entity : s.entities()) {
    for (const std::string& position : entity.full_sequence) {
      const std::string_view name = first_alternative_name(position);
      if (!names.contains(name)) names.emplace(name);
    }
  }
  CifRows rows;
  // The component type is not determined here, so its column holds ".".
  for (const std::string& name : names) rows.push_back({cif_text_value(name), "."});
  return write_rows(builder, "_chem_comp.", {"id", "type"}, rows);
}

}  // namespace

// Fills the builder category by category and returns the entry text for the caller's further use.
// The first failing step ends the function, and what was already put into the builder stays there.
std::expected<std::string, errors::BioMmcifWriteError> write_header_categories(const BioStructure& s,
                                                                               CifBuilder& builder,
                                                                               const BioMmcifWriteParams& params) {
  const BioStructureSourceState& state = s.source_state();
  // Stays empty when the block name is not wanted, which also leaves the entry id without this
  // fallback.
  std::string name;
  if (params.block_name) {
    name = block_name_of(state.name);
    builder.set_block_name(name);
  }
  const auto entry_id = state.info.find("_entry.id");
  // The entry id from the source header wins over the block name. It is formatted once here, and
  // the later categories reuse it as it stands.
  WriteContext context{s, builder, params, cif_text_value(entry_id != state.info.end() ? entry_id->second : name)};
  const std::string& entry = context.entry;
  if (params.entry) builder.set_pair(std::nullopt, "_entry.id", entry);
  if (params.database_status) {
    const auto date = state.info.find("_pdbx_database_status.recvd_initial_deposition_date");
    // Without a deposition date the whole status category is omitted, including its entry id.
    if (date != state.info.end() && !date->second.empty()) {
      builder.set_pair("_pdbx_database_status.", "_pdbx_database_status.entry_id", entry);
      builder.set_pair("_pdbx_database_status.", "_pdbx_database_status.recvd_initial_deposition_date",
                       stored_text_value(date->second));
    }
  }
  if (params.author && !s.metadata().authors.empty()) {
    CifRows rows;
    std::int32_t ordinal = 1;
    for (const std::string& author : s.metadata().authors) rows.push_back({cif_decimal(ordinal++), cif_text_value(author)});
    if (auto done = write_rows(builder, "_audit_author.", {"pdbx_ordinal", "name"}, rows); !done) {
      return std::unexpected(done.error());
    }
  }
  const std::optional<BioCrystalInfo>& crystal = s.crystal();
  if (params.cell) {
    // The cell is written even without a crystal, using the default cell values.
    const BioCrystalCell cell = crystal ? crystal->cell : BioCrystalCell{};
    builder.set_pair("_cell.", "_cell.entry_id", entry);
    builder.set_pair("_cell.", "_cell.length_a", format_cif_general_number(cell.a, 9));
    builder.set_pair("_cell.", "_cell.length_b", format_cif_general_number(cell.b, 9));
    builder.set_pair("_cell.", "_cell.length_c", format_cif_general_number(cell.c, 9));
    builder.set_pair("_cell.", "_cell.angle_alpha", format_cif_general_number(cell.alpha, 9));
    builder.set_pair("_cell.", "_cell.angle_beta", format_cif_general_number(cell.beta, 9));
    builder.set_pair("_cell.", "_cell.angle_gamma", format_cif_general_number(cell.gamma, 9));
    // An mmCIF source keeps Z among the header values rather than in the crystal.
    const auto z = state.info.find("_cell.Z_PDB");
    // The crystal's own Z is preferred and the header value is the fallback. Without a crystal
    // neither is written, even if the header has one.
    if (crystal && !crystal->z_pdb.empty()) {
      builder.set_pair("_cell.", "_cell.Z_PDB", stored_text_value(crystal->z_pdb));
    } else if (crystal && z != state.info.end() && !z->second.empty()) {
      builder.set_pair("_cell.", "_cell.Z_PDB", stored_text_value(z->second));
    }
  }
  if (params.symmetry) {
    builder.set_pair("_symmetry.", "_symmetry.entry_id", entry);
    builder.set_pair("_symmetry.", "_symmetry.space_group_name_H-M",
                     cif_text_value(crystal && crystal->space_group_hm ? *crystal->space_group_hm : std::string()));
    if (crystal) {
      // The table number is written only when the space group can be identified; the name above
      // does not depend on that lookup.
      if (const SpaceGroup* group = find_space_group(*crystal)) {
        builder.set_pair("_symmetry.", "_symmetry.Int_Tables_number", cif_decimal(group->number));
      }
    }
  }
  // The entity and component writers check their own parameters or are guarded here, whereas the
  // experiment and refinement writers receive them through the context.
  if (auto done = write_entities(s, builder, params, entry); !done) return std::unexpected(done.error());
  if (params.chem_comp) {
    if (auto done = write_chem_comp(s, builder); !done) return std::unexpected(done.error());
  }
  if (auto done = write_experiment_categories(context); !done) return std::unexpected(done.error());
  if (auto done = write_refinement_categories(context); !done) return std::unexpected(done.error());
  if (params.title_keywords) write_title_keywords(state.info, entry, builder);
  // `entry` refers to this same string, so the move must come last, after every use of it. The
  // explicit move is needed because a member of a local object is not moved on return by itself.
  return std::move(context.entry);
}

// The returned views point into the structure's own strings, so the structure must outlive them
// and stay unchanged while they are used.
std::vector<std::string_view> experiment_methods(const BioStructure& s) {
  std::vector<std::string_view> methods;
  if (!s.metadata().experiments.empty()) {
    // Stored experiments take precedence, and the header text is consulted only when there are
    // none.
    for (const BioExperimentInfo& experiment : s.metadata().experiments) methods.push_back(experiment.method);
    return methods;
  }
  const auto listed = s.source_state().info.find("_exptl.method");
  if (listed == s.source_state().info.end()) return methods;
  // The header holds several methods in one string separated by "; ". "X-RAY DIFFRACTION; NEUTRON
  // DIFFRACTION" gives two entries; a semicolon without a following space does not split.
  std::string_view rest = listed->second;
  for (;;) {
    const std::size_t cut = rest.find("; ");
    methods.push_back(rest.substr(0, cut));
    // The end test has to come before the prefix is removed, since adding 2 to npos would wrap
    // around to 1. By then the last piece has been stored, because substr with npos takes all the
    // rest.
    if (cut == std::string_view::npos) return methods;
    rest.remove_prefix(cut + 2);
  }
}

// Each of the three parameters guards its own group of tables. The diffraction tables come from
// the crystals and the reflection tables from the experiments, so either group can appear without
// the other.
WriteResult write_experiment_categories(const WriteContext& context) {
  const BioMetadata& metadata = context.structure.metadata();
  const auto& info = context.structure.source_state().info;
  CifBuilder& builder = context.builder;
  const std::string& entry = context.entry;
  if (context.params.exptl) {
    // Stored experiments carry a crystal count. Methods known from the header alone do not, so
    // that table is written without the count column.
    if (!metadata.experiments.empty()) {
      CifRows rows;
      for (const BioExperimentInfo& experiment : metadata.experiments) {
        rows.push_back({entry, cif_text_value(experiment.method), count_or(experiment.number_of_crystals)});
      }
      if (auto done = write_rows(builder, "_exptl.", {"entry_id", "method", "crystals_number"}, rows); !done) return done;
    } else if (info.contains("_exptl.method")) {
      CifRows rows;
      for (const std::string_view method : experiment_methods(context.structure)) {
        rows.push_back({entry, cif_text_value(method)});
      }
      if (auto done = write_rows(builder, "_exptl.", {"entry_id", "method"}, rows); !done) return done;
    }
    if (!metadata.crystals.empty()) {
      CifRows rows;
      bool growth = false;
      for (const BioExperimentalCrystalInfo& crystal : metadata.crystals) {
        rows.push_back({stored_text_value(crystal.id), cif_text_or_unknown(crystal.description)});
        // NaN is the one value not equal to itself, so this test is true when a pH has been set. A
        // single crystal with a pH or a pH range is enough to call for the growth table.
        growth |= !crystal.ph_range.empty() || crystal.ph == crystal.ph;
      }
      if (auto done = write_rows(builder, "_exptl_crystal.", {"id", "description"}, rows); !done) return done;
      if (growth) {
        // The row buffer can be reused because the crystal table has already been written. Once
        // the growth table is needed, every crystal gets a row, also those without growth data.
        rows.clear();
        for (const BioExperimentalCrystalInfo& crystal : metadata.crystals) {
          rows.push_back({cif_text_value(crystal.id), cif_number(crystal.ph), cif_text_or_unknown(crystal.ph_range)});
        }
        if (auto done = write_rows(builder, "_exptl_crystal_grow.", {"crystal_id", "pH", "pdbx_pH_range"}, rows); !done) {
          return done;
        }
      }
    }
  }
  if (context.params.diffrn) {
    // The four lists grow in step, one row each per diffraction, and are linked by the diffraction
    // id. That is why testing `diffrn` alone decides for all four.
    CifRows diffrn, detector, radiation, source;
    for (const BioExperimentalCrystalInfo& crystal : metadata.crystals) {
      for (const BioDiffractionInfo& d : crystal.diffractions) {
        const std::string id = stored_text_value(d.id);
        diffrn.push_back({id, stored_text_value(crystal.id), cif_number(d.temperature)});
        detector.push_back({id, cif_text_or_unknown(d.collection_date), cif_text_or_unknown(d.detector),
                            cif_text_or_unknown(d.detector_make), cif_text_or_unknown(d.optics)});
        // A zero character stands for "not set" and is turned into an absent value before
        // formatting.
        radiation.push_back({id, cif_text_or_unknown(d.scattering_type),
                             insertion_code_text(d.mono_or_laue == 0 ? std::nullopt : std::optional(d.mono_or_laue)),
                             cif_text_or_unknown(d.monochromator)});
        source.push_back({id, cif_text_or_unknown(d.source), cif_text_or_unknown(d.source_type),
                          cif_text_or_unknown(d.synchrotron), cif_text_or_unknown(d.beamline),
                          cif_text_or_unknown(d.wavelengths)});
      }
    }
    if (!diffrn.empty()) {
      if (auto done = write_rows(builder, "_diffrn.", {"id", "crystal_id", "ambient_temp"}, diffrn); !done) return done;
      if (auto done = write_rows(builder, "_diffrn_detector.",
                                 {"diffrn_id", "pdbx_collection_date", "detector", "type", "details"}, detector);
          !done) {
        return done;
      }
      if (auto done = write_rows(builder, "_diffrn_radiation.",
                                 {"diffrn_id", "pdbx_scattering_type", "pdbx_monochromatic_or_laue_m_l", "monochromator"},
                                 radiation);
          !done) {
        return done;
      }
      if (auto done = write_rows(builder, "_diffrn_source.",
                                 {"diffrn_id", "source", "type", "pdbx_synchrotron_site", "pdbx_synchrotron_beamline",
                                  "pdbx_wavelength_list"},
                                 source);
          !done) {
        return done;
      }
    }
  }
  if (context.params.reflns && !metadata.experiments.empty()) {
    // Appends seven values in a fixed order. The two tables below name these columns differently
    // but must list them in this same order.
    const auto statistics = [](std::vector<std::string>& row, const BioReflectionsInfo& r) {
      for (const double value : {r.resolution_high, r.resolution_low, r.completeness, r.redundancy, r.r_merge, r.r_sym,
                                 r.mean_i_over_sigma}) {
        row.push_back(cif_number(value));
      }
    };
    CifRows reflns, shells;
    // The shell counter is not reset for a new experiment, so shell numbers stay unique over the
    // whole table. Experiments with 3 and 2 shells give the numbers 1 to 5.
    std::int32_t ordinal = 1, shell_ordinal = 1;
    for (const BioExperimentInfo& experiment : metadata.experiments) {
      // The ids are joined with commas, so an experiment on diffractions 1 and 2 is written as
      // "1,2". The shells repeat this text, which links them to their experiment.
      std::string ids;
      for (std::size_t i = 0; i < experiment.diffraction_ids.size(); ++i) {
        if (i > 0) ids.push_back(',');
        ids += experiment.diffraction_ids[i];
      }
      const std::string diffraction = cif_text_or_dot(ids);
      // These four values and the seven statistics fill the eleven columns of _reflns. A shell row
      // starts with two values and so fills nine.
      std::vector<std::string> row{entry, cif_decimal(ordinal++), diffraction, count_or(experiment.unique_reflections)};
      statistics(row, experiment.reflections);
      reflns.push_back(std::move(row));
      for (const BioReflectionsInfo& shell : experiment.shells) {
        std::vector<std::string> shell_row{cif_decimal(shell_ordinal++), diffraction};
        statistics(shell_row, shell);
        shells.push_back(std::move(shell_row));
      }
    }
    if (auto done = write_rows(builder, "_reflns.",
                               {"entry_id", "pdbx_ordinal", "pdbx_diffrn_id", "number_obs", "d_resolution_high",
                                "d_resolution_low", "percent_possible_obs", "pdbx_redundancy", "pdbx_Rmerge_I_obs",
                                "pdbx_Rsym_value", "pdbx_netI_over_sigmaI"},
                               reflns);
        !done) {
      return done;
    }
    // Shells are optional, so their table is skipped when no experiment has any, while _reflns has
    // one row per experiment.
    if (!shells.empty()) {
      return write_rows(builder, "_reflns_shell.",
                        {"pdbx_ordinal", "pdbx_diffrn_id", "d_res_high", "d_res_low", "percent_possible_all",
                         "pdbx_redundancy", "Rmerge_I_obs", "pdbx_Rsym_value", "meanI_over_sigI_obs"},
                        shells);
    }
  }
  return {};
}

}  // namespace tarvex::bio::mmcif_write
