/*
 * Fills a `BioMetadata` record from the refinement, TLS, experiment, reflection and software
 * categories of one CIF block. The readers look a category up with `find_cif_table`, address cells
 * by the place of their tag in that call, and add records row by row or complete ones made
 * earlier. The order of calls matters: `read_tls` hangs its groups on the refinements
 * `read_refinement` pushed, and `read_reflections` completes the experiments `read_experiments`
 * pushed. Fields start with "not given" values, which `meta_float` and `meta_int` leave alone when
 * a column is absent or a cell is null.
 */
#include "bio/mmcif_read/metadata.hpp"

#include <limits>
#include <string>
#include <utility>

#include "bio/mmcif_read/mmcif_reader.hpp"

namespace tarvex::bio {
namespace {

using errors::CifReadError;
using errors::MmcifTlsError;

// Marks a number the file does not give. Ordered comparisons with it are false, which
// `read_refinement` relies on when it tests for a positive resolution.
constexpr double kMetaNan = std::numeric_limits<double>::quiet_NaN();

// The bounds test comes first, so a position past the end, as in a table with no positions, counts
// as an absent column.
bool meta_found(const CifTable& table, std::size_t position) {
  return position < table.positions.size() && table.positions[position].found;
}

// A cell that is not there and an empty one look the same here. Where a missing cell must leave a
// field untouched, use `meta_set`, which returns the raw cell; text taken from it still has to be
// unquoted.
std::string_view meta_text(const CifTable& table, std::size_t row, std::size_t position) {
  return cif_cell_text(table, row, position).value_or(std::string_view{});
}

// The raw cell of a present column that is not null.
std::optional<std::string_view> meta_set(const CifTable& table, std::size_t row, std::size_t position) {
  if (!meta_found(table, position)) return std::nullopt;
  const auto raw = cif_cell_value(table, row, position);
  if (!raw || is_cif_null_marker(*raw)) return std::nullopt;
  return raw;
}

// Writes the field only when the cell is set, so the caller must have put the "not given" value
// there beforehand.
void meta_float(const CifTable& table, std::size_t row, std::size_t position, double& field) {
  if (const auto raw = meta_set(table, row, position)) field = cif_value_as_number(*raw, kMetaNan);
}

// Success covers both a number read and a cell that is absent or null, where the field keeps its
// value. The field is written after the conversion has succeeded, so an error leaves it as it was.
std::expected<void, CifReadError> meta_int(const CifTable& table, std::size_t row, std::size_t position,
                                           std::int32_t& field) {
  const auto raw = meta_set(table, row, position);
  if (!raw) return {};
  auto value = cif_value_as_int(*raw);
  if (!value) return std::unexpected(std::move(value.error()));
  field = *value;
  return {};
}

// One NaN for each statistic `read_reflections` fills, assigned by position. A number added to the
// end of the struct without a NaN here would start at its default and not as "not given".
BioReflectionsInfo unset_reflections() {
  return BioReflectionsInfo{kMetaNan, kMetaNan, kMetaNan, kMetaNan, kMetaNan, kMetaNan, kMetaNan};
}

// A count of -1 keeps "not given" apart from a real 0.
BioExperimentInfo unset_experiment() {
  BioExperimentInfo experiment;
  experiment.number_of_crystals = -1;
  experiment.unique_reflections = -1;
  experiment.reflections = unset_reflections();
  experiment.b_wilson = kMetaNan;
  return experiment;
}

// The digits after leading blanks; nothing past 2^31 - 1.
std::optional<std::int32_t> meta_leading_digits(std::string_view text) {
  // Reading stops at the first byte that is no digit, and text without leading digits gives 0
  // rather than nothing: "12A" is 12, "A1" is 0.
  std::size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || (text[pos] >= '\t' && text[pos] <= '\r'))) ++pos;
  std::int64_t value = 0;
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
    value = value * 10 + (text[pos] - '0');
    // Tested after each digit, so the 64-bit value cannot overflow however long the text is.
    // 2147483647 passes, 2147483648 gives nothing.
    if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

// Turns the sentinel into an empty optional, so that it is not stored as if it were a residue
// number.
std::optional<std::int32_t> meta_seq_number(const CifSeqId& id) {
  if (id.seq_num == CifSeqId::kNoSeqNum) return std::nullopt;
  return id.seq_num;
}

// Builds one end of a TLS selection. `sequence` and `insertion_code` are column positions; the
// caller checks that the first is present, while the second may be absent.
std::expected<PdbSeqId, MmcifTlsError> meta_tls_residue(const CifTable& table, std::size_t row, std::size_t sequence,
                                                        std::size_t insertion_code) {
  std::optional<std::string_view> code;
  // An absent column passes no code at all, a present one without a value passes an empty text.
  if (meta_found(table, insertion_code)) code = cif_cell_value(table, row, insertion_code).value_or(std::string_view{});
  auto id = make_cif_seq_id(std::string(meta_text(table, row, sequence)), code);
  if (!id) return std::unexpected(MmcifTlsError(MmcifTlsError::SequenceId{std::move(id.error())}));
  PdbSeqId seq;
  if (const auto number = meta_seq_number(*id)) seq.seq_num = *number;
  // Blank and NUL count as no insertion code, so `ins_code` keeps its default for them.
  if (id->has_insertion_code && id->insertion_code != ' ' && id->insertion_code != '\0') {
    seq.ins_code = static_cast<std::uint8_t>(id->insertion_code);
  }
  return seq;
}

}  // namespace

// Keeps the smallest positive high limit in `state.resolution`, where 0 stands for none found yet.
// A value already there on entry takes part: only a smaller one replaces it, and it rules out the
// fallback after the loop. When a count cell fails, the rows before it are already in `metadata`.
std::expected<void, CifReadError> read_refinement(const CifBlock& block, BioMetadata& metadata,
                                                  BioStructureSourceState& state) {
  auto table = find_cif_table(block, "_refine.",
                              {"pdbx_refine_id", "?ls_d_res_high", "?ls_d_res_low", "?ls_percent_reflns_obs",
                               "?ls_number_reflns_obs", "?ls_number_reflns_R_work", "?ls_number_reflns_R_free",
                               "?ls_R_factor_obs", "?ls_R_factor_R_work", "?ls_R_factor_R_free"});
  if (!table) return std::unexpected(std::move(table.error()));
  for (std::size_t row = 0; row < table->row_count(); ++row) {
    BioRefinementInfo refinement = unset_refinement();
    BioBasicRefinementInfo& basic = refinement.basic;
    refinement.id = std::string(meta_text(*table, row, 0));
    basic.resolution_high = table_float_or_nan(*table, row, 1);
    meta_float(*table, row, 2, basic.resolution_low);
    meta_float(*table, row, 3, basic.completeness);
    // Pairs each count column with its member, so one loop carries the error return for all of
    // them.
    for (const auto& [position, field] : {std::pair{std::size_t{4}, &basic.reflection_count},
                                          std::pair{std::size_t{5}, &basic.work_set_count},
                                          std::pair{std::size_t{6}, &basic.rfree_set_count}}) {
      if (auto read = meta_int(*table, row, position, *field); !read) return read;
    }
    meta_float(*table, row, 7, basic.r_all);
    meta_float(*table, row, 8, basic.r_work);
    meta_float(*table, row, 9, basic.r_free);
    // Limits of 2.1, 1.8 and 2.5 leave 1.8. A NaN limit fails the `> 0` test, so a row without a
    // value cannot displace a real one.
    if (basic.resolution_high > 0 && (state.resolution == 0 || basic.resolution_high < state.resolution)) {
      state.resolution = basic.resolution_high;
    }
    metadata.refinement.push_back(std::move(refinement));
  }
  if (state.resolution == 0) {
    // The category can stand as single pairs or as a loop. The pair is tried first, and of a loop
    // only the first row is read.
    if (const auto em = find_cif_pair_value(block.items, "_em_3d_reconstruction.resolution")) {
      state.resolution = cif_value_as_number(em->get().text(block.source), kMetaNan);
    } else if (const auto column = find_cif_tag(block, "_em_3d_reconstruction.resolution")) {
      if (const auto value = cif_column_value(*column, 0)) {
        state.resolution = cif_value_as_number(value->get().text(block.source), kMetaNan);
      }
    }
  }
  return {};
}

// Works in two passes: the first puts groups under their refinements, the second puts residue
// ranges under those groups. The second finds a group by the id text stored in the first, so the
// order is fixed.
std::expected<void, MmcifTlsError> read_tls(const CifBlock& block, BioMetadata& metadata) {
  if (metadata.refinement.empty()) return {};
  const auto cif_failure = [](CifReadError error) {
    return std::unexpected(MmcifTlsError(MmcifTlsError::Cif{std::move(error)}));
  };
  auto groups = find_cif_table(
      block, "_pdbx_refine_tls.",
      {"id", "?pdbx_refine_id", "T[1][1]", "T[2][2]", "T[3][3]", "T[1][2]", "T[1][3]", "T[2][3]", "L[1][1]", "L[2][2]",
       "L[3][3]", "L[1][2]", "L[1][3]", "L[2][3]", "S[1][1]", "S[1][2]", "S[1][3]", "S[2][1]", "S[2][2]", "S[2][3]",
       "S[3][1]", "S[3][2]", "S[3][3]", "origin_x", "origin_y", "origin_z"});
  if (!groups) return cif_failure(std::move(groups.error()));
  for (std::size_t row = 0; row < groups->row_count(); ++row) {
    // The first refinement takes the group when there is no refinement id column or the id matches
    // none. The pointer stays valid because only the group lists grow here, not the list of
    // refinements.
    BioRefinementInfo* target = &metadata.refinement.front();
    if (meta_found(*groups, 1)) {
      const std::string_view refine_id = meta_text(*groups, row, 1);
      for (BioRefinementInfo& refinement : metadata.refinement) {
        if (refinement.id == refine_id) {
          target = &refinement;
          break;
        }
      }
    }
    BioTlsGroup group;
    group.id = std::string(meta_text(*groups, row, 0));
    const auto number = meta_leading_digits(group.id);
    if (!number) return std::unexpected(MmcifTlsError(MmcifTlsError::NumericIdOutsideSourceDefinedRange{group.id}));
    // Keeps the low 16 bits as a signed number: 65537 becomes 1 and 40000 becomes -25536.
    // `read_tls_text` in the atom-site reader narrows in the same way, so for ids made of digits a
    // group and its atoms carry equal numbers.
    group.num_id = static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(*number) & 0xFFFF));
    // T and L are stored as the terms 11, 22, 33, 12, 13, 23, S row by row. For k = 5, s[1][2] is
    // read from position 19, the tag `S[2][3]`. A tag added before these would shift the starts 2,
    // 8, 14 and 23.
    for (std::size_t k = 0; k < 6; ++k) group.t[k] = table_float_or_nan(*groups, row, 2 + k);
    for (std::size_t k = 0; k < 6; ++k) group.l[k] = table_float_or_nan(*groups, row, 8 + k);
    for (std::size_t k = 0; k < 9; ++k) group.s[k / 3][k % 3] = table_float_or_nan(*groups, row, 14 + k);
    for (std::size_t k = 0; k < 3; ++k) group.origin[k] = table_float_or_nan(*groups, row, 23 + k);
    target->tls_groups.push_back(std::move(group));
  }
  auto selections = find_cif_table(block, "_pdbx_refine_tls_group.",
                                   {"refine_tls_id", "?beg_auth_asym_id", "?beg_auth_seq_id", "?beg_PDB_ins_code",
                                    "?end_auth_seq_id", "?end_PDB_ins_code", "?selection_details"});
  if (!selections) return cif_failure(std::move(selections.error()));
  for (std::size_t row = 0; row < selections->row_count(); ++row) {
    const std::string_view id = meta_text(*selections, row, 0);
    BioTlsGroup* group = nullptr;
    // The search runs over the groups of all refinements, and the first one with the id takes the
    // selection.
    for (BioRefinementInfo& refinement : metadata.refinement) {
      for (BioTlsGroup& candidate : refinement.tls_groups) {
        if (candidate.id == id) {
          group = &candidate;
          break;
        }
      }
      if (group != nullptr) break;
    }
    if (group == nullptr) continue;
    BioTlsSelection selection;
    if (meta_found(*selections, 1)) {
      const std::string_view chain = meta_text(*selections, row, 1);
      // Only tests that the chain name fits the packed form; the selection keeps the text itself.
      if (!pack_ascii4(chain)) {
        return std::unexpected(MmcifTlsError(MmcifTlsError::SelectionChainNotRepresentable{std::string(chain)}));
      }
      selection.chain = std::string(chain);
    }
    if (meta_found(*selections, 2)) {
      auto begin = meta_tls_residue(*selections, row, 2, 3);
      if (!begin) return std::unexpected(std::move(begin.error()));
      selection.res_begin = *begin;
    }
    if (meta_found(*selections, 4)) {
      auto end = meta_tls_residue(*selections, row, 4, 5);
      if (!end) return std::unexpected(std::move(end.error()));
      selection.res_end = *end;
    }
    if (meta_found(*selections, 6)) selection.details = std::string(meta_text(*selections, row, 6));
    group->selections.push_back(std::move(selection));
  }
  return {};
}

// Follows the references: crystals come before the diffractions that name them, and diffractions
// before the detector, radiation and source rows that name a diffraction. An error returns at once
// and leaves what was read so far in `metadata`.
std::expected<void, CifReadError> read_experiments(const CifBlock& block, BioMetadata& metadata) {
  auto exptl = find_cif_table(block, "_exptl.", {"method", "?crystals_number"});
  if (!exptl) return std::unexpected(std::move(exptl.error()));
  for (std::size_t row = 0; row < exptl->row_count(); ++row) {
    BioExperimentInfo experiment = unset_experiment();
    experiment.method = std::string(meta_text(*exptl, row, 0));
    if (auto read = meta_int(*exptl, row, 1, experiment.number_of_crystals); !read) return read;
    metadata.experiments.push_back(std::move(experiment));
  }
  auto crystals = find_cif_table(block, "_exptl_crystal.", {"id", "?description"});
  if (!crystals) return std::unexpected(std::move(crystals.error()));
  for (std::size_t row = 0; row < crystals->row_count(); ++row) {
    BioExperimentalCrystalInfo crystal;
    // No column read here gives the pH, so the NaN stays.
    crystal.ph = kMetaNan;
    crystal.id = std::string(meta_text(*crystals, row, 0));
    if (const auto description = meta_set(*crystals, row, 1)) crystal.description = std::string(unquote_cif_value(*description));
    metadata.crystals.push_back(std::move(crystal));
  }
  auto diffractions = find_cif_table(block, "_diffrn.", {"id", "crystal_id", "?ambient_temp"});
  if (!diffractions) return std::unexpected(std::move(diffractions.error()));
  for (std::size_t row = 0; row < diffractions->row_count(); ++row) {
    const std::string_view crystal_id = meta_text(*diffractions, row, 1);
    // The first crystal with the id takes the diffraction. If there is none, the row is dropped,
    // and later rows that name the diffraction find nothing to fill.
    for (BioExperimentalCrystalInfo& crystal : metadata.crystals) {
      if (crystal.id != crystal_id) continue;
      BioDiffractionInfo diffraction;
      diffraction.id = std::string(meta_text(*diffractions, row, 0));
      diffraction.temperature = kMetaNan;
      meta_float(*diffractions, row, 2, diffraction.temperature);
      crystal.diffractions.push_back(std::move(diffraction));
      break;
    }
  }
  // The pointer it returns stays valid because no crystal or diffraction is added from here on.
  const auto diffraction_named = [&](std::string_view id) -> BioDiffractionInfo* {
    for (BioExperimentalCrystalInfo& crystal : metadata.crystals) {
      for (BioDiffractionInfo& diffraction : crystal.diffractions) {
        if (diffraction.id == id) return &diffraction;
      }
    }
    return nullptr;
  };
  using TextField = std::string BioDiffractionInfo::*;
  // `columns[k]` is read into `fields[k]`, so the two lists must agree in length and order.
  struct Category {
    std::string_view prefix;
    std::vector<std::string_view> columns;  // after "diffrn_id"
    std::vector<TextField> fields;          // null: mono_or_laue
  };
  const Category categories[] = {
      {"_diffrn_detector.",
       {"?pdbx_collection_date", "?detector", "?type", "?details"},
       {&BioDiffractionInfo::collection_date, &BioDiffractionInfo::detector, &BioDiffractionInfo::detector_make,
        &BioDiffractionInfo::optics}},
      {"_diffrn_radiation.",
       {"?pdbx_scattering_type", "?pdbx_monochromatic_or_laue_m_l", "?monochromator"},
       {&BioDiffractionInfo::scattering_type, nullptr, &BioDiffractionInfo::monochromator}},
      {"_diffrn_source.",
       {"?source", "?type", "?pdbx_synchrotron_site", "?pdbx_synchrotron_beamline", "?pdbx_wavelength_list"},
       {&BioDiffractionInfo::source, &BioDiffractionInfo::source_type, &BioDiffractionInfo::synchrotron,
        &BioDiffractionInfo::beamline, &BioDiffractionInfo::wavelengths}},
  };
  for (const Category& category : categories) {
    std::vector<std::string_view> tags{"diffrn_id"};
    tags.insert(tags.end(), category.columns.begin(), category.columns.end());
    auto table = find_cif_table(block, category.prefix, tags);
    if (!table) return std::unexpected(std::move(table.error()));
    for (std::size_t row = 0; row < table->row_count(); ++row) {
      BioDiffractionInfo* diffraction = diffraction_named(meta_text(*table, row, 0));
      if (diffraction == nullptr) continue;
      for (std::size_t k = 0; k < category.fields.size(); ++k) {
        // Position 0 is `diffrn_id`, hence k + 1: in `_diffrn_source.`, k = 2 reads position 3,
        // the synchrotron site. A null cell keeps what an earlier row for the same diffraction has
        // set.
        const auto raw = meta_set(*table, row, k + 1);
        if (!raw) continue;
        const std::string_view text = unquote_cif_value(*raw);
        if (category.fields[k] == nullptr) {
          // Only the first byte is kept, and 0 stands for an empty text.
          diffraction->mono_or_laue = text.empty() ? 0 : static_cast<std::uint8_t>(text[0]);
        } else {
          diffraction->*category.fields[k] = std::string(text);
        }
      }
    }
  }
  return {};
}

// Rows are matched to experiments by position, not by id. Rows beyond the last experiment are
// ignored, and experiments beyond the last row keep their presets.
std::expected<void, CifReadError> read_reflections(const CifBlock& block, std::vector<BioExperimentInfo>& experiments) {
  auto table = find_cif_table(block, "_reflns.",
                              {"pdbx_diffrn_id", "?number_obs", "?d_resolution_high", "?d_resolution_low",
                               "?percent_possible_obs", "?pdbx_redundancy", "?pdbx_Rmerge_I_obs", "?pdbx_Rsym_value",
                               "?pdbx_netI_over_sigmaI"});
  if (!table) return std::unexpected(std::move(table.error()));
  for (std::size_t row = 0; row < table->row_count() && row < experiments.size(); ++row) {
    BioExperimentInfo& experiment = experiments[row];
    const std::string_view ids = meta_text(*table, row, 0);
    // Splits at commas without trimming: "1,2" gives "1" and "2", while "1, 2" gives "1" and " 2".
    // The piece after the last comma ends the loop, so an empty text still adds one empty id.
    for (std::size_t start = 0;;) {
      const std::size_t comma = ids.find(',', start);
      experiment.diffraction_ids.emplace_back(ids.substr(start, comma == std::string_view::npos ? comma : comma - start));
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
    if (auto read = meta_int(*table, row, 1, experiment.unique_reflections); !read) return read;
    BioReflectionsInfo& r = experiment.reflections;
    // Must follow the order of the tags from position 2 on, since `fields[k]` is filled from
    // column 2 + k.
    double* fields[] = {&r.resolution_high, &r.resolution_low, &r.completeness, &r.redundancy,
                        &r.r_merge,         &r.r_sym,          &r.mean_i_over_sigma};
    for (std::size_t k = 0; k < 7; ++k) meta_float(*table, row, 2 + k, *fields[k]);
  }
  return {};
}

// Cells are copied as text, so only the table lookup can fail.
std::expected<void, CifReadError> read_software(const CifBlock& block, BioMetadata& metadata) {
  auto table = find_cif_table(block, "_software.",
                              {"name", "?classification", "?version", "?date", "?description", "?contact_author",
                               "?contact_author_email"});
  if (!table) return std::unexpected(std::move(table.error()));
  static constexpr std::pair<std::string_view, BioSoftwareClassification> kClasses[] = {
      {"data collection", BioSoftwareClassification::DataCollection},
      {"data extraction", BioSoftwareClassification::DataExtraction},
      {"data processing", BioSoftwareClassification::DataProcessing},
      {"data reduction", BioSoftwareClassification::DataReduction},
      {"data scaling", BioSoftwareClassification::DataScaling},
      {"model building", BioSoftwareClassification::ModelBuilding},
      {"phasing", BioSoftwareClassification::Phasing},
      {"refinement", BioSoftwareClassification::Refinement},
  };
  for (std::size_t row = 0; row < table->row_count(); ++row) {
    BioSoftwareItem item;
    item.name = std::string(meta_text(*table, row, 0));
    const std::string_view classification = meta_text(*table, row, 1);
    // A text that matches no entry leaves the item's default classification.
    for (const auto& [text, value] : kClasses) {
      if (cif_tags_equal(classification, text)) item.classification = value;
    }
    item.version = std::string(meta_text(*table, row, 2));
    item.date = std::string(meta_text(*table, row, 3));
    item.description = std::string(meta_text(*table, row, 4));
    item.contact_author = std::string(meta_text(*table, row, 5));
    item.contact_author_email = std::string(meta_text(*table, row, 6));
    metadata.software.push_back(std::move(item));
  }
  return {};
}

}  // namespace tarvex::bio
