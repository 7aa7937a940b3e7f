// The refinement categories (statistics, Luzzati error, restraints,
// shells), the title and keywords, the TLS groups and the software list:
// the categories that come from the structure's metadata alone.
#include <algorithm>
#include <functional>
#include <map>

#include "bio/mmcif_write/category_writers.hpp"

namespace tarvex::bio::mmcif_write {
namespace {

// NaN is the unset marker for the doubles in these records, and it is the one value that differs
// from itself, so 0 and negative numbers count as set. Compiler options that assume NaN never
// occurs would make this test useless.
bool is_set(double value) { return value == value; }

// The observed count: given, else work + free when both are known.
std::string observed_count(const BioBasicRefinementInfo& b, std::string_view missing) {
  // The unset marker for counts is -1, so a stored 0 is written as a real count.
  if (b.reflection_count != -1) return cif_decimal(b.reflection_count);
  // A work set of 900 and a free set of 100 give 1000. A free set of 0 is still known and can be
  // used here. The sum is widened to 64 bits first, so two large counts cannot overflow it.
  if (b.work_set_count >= 0 && b.rfree_set_count >= 0) {
    return cif_decimal(std::int64_t{b.work_set_count} + b.rfree_set_count);
  }
  // The caller chooses this text: the `_refine` row passes "." and the shell rows pass "?".
  return std::string(missing);
}

// The work count: given, else observed - free when both are known.
std::string work_count(const BioBasicRefinementInfo& b) {
  if (b.work_set_count != -1) return cif_decimal(b.work_set_count);
  if (b.reflection_count >= 0 && b.rfree_set_count >= 0) {
    // With 1000 observed and 50 free reflections the work count is 950. The subtraction is done in
    // 64 bits, like the sum in observed_count.
    const std::int64_t difference = std::int64_t{b.reflection_count} - b.rfree_set_count;
    // A difference of -1, as from 4 observed and 5 free, equals the unset marker and is written as
    // "?".
    if (difference != -1) return cif_decimal(difference);
  }
  return "?";
}

// One optional column of `_refine`: its tag, its value, and whether any
// refinement gives it.
struct RefineColumn {
  std::string_view tag;
  // Once a column is kept, this runs for every refinement, including those for which `given` is
  // false, so it must return usable text for unset data too.
  std::function<std::string(const BioRefinementInfo&)> value;
  // Decides only whether the column exists. One refinement answering true keeps it for all of
  // them.
  std::function<bool(const BioRefinementInfo&)> given;
};

// Builds every candidate column in output order; write_refinements then drops those that no
// refinement gives. The lambdas outlive this call, so they capture by value: a reference to a
// local would dangle once the list is returned.
std::vector<RefineColumn> refine_columns(const BioMetadata& metadata, std::string_view entry) {
  // Makes a column for a double inside `basic`. The same member pointer serves both the value and
  // the test, so the two cannot drift apart. The tag stays empty until `named` fills it.
  const auto number = [](double BioBasicRefinementInfo::*field) {
    return RefineColumn{"", [field](const BioRefinementInfo& r) { return cif_number(r.basic.*field); },
                        [field](const BioRefinementInfo& r) { return is_set(r.basic.*field); }};
  };
  // Does the same for doubles held directly by BioRefinementInfo. It is separate because a member
  // pointer belongs to one class and cannot reach through `basic`.
  const auto own = [](double BioRefinementInfo::*field) {
    return RefineColumn{"", [field](const BioRefinementInfo& r) { return cif_number(r.*field); },
                        [field](const BioRefinementInfo& r) { return is_set(r.*field); }};
  };
  // Stores only a view of the tag, so the tag must be a literal or other text that lives as long
  // as the columns.
  const auto named = [](std::string_view tag, RefineColumn column) {
    column.tag = tag;
    return column;
  };
  // Columns with this test survive the later filtering even when no refinement has a value for
  // them.
  const auto always = [](const BioRefinementInfo&) { return true; };
  // The position in this list is the position in the written loop. Tag, value and test sit
  // together in one entry, so a column can be added or moved without touching any other list.
  std::vector<RefineColumn> columns{
      {"entry_id", [entry = std::string(entry)](const BioRefinementInfo&) { return entry; }, always},
      {"pdbx_refine_id", [](const BioRefinementInfo& r) { return cif_text_value(r.id); }, always},
      {"ls_d_res_high", [](const BioRefinementInfo& r) { return cif_number(r.basic.resolution_high, "."); }, always},
      {"ls_d_res_low", [](const BioRefinementInfo& r) { return cif_number(r.basic.resolution_low, "."); }, always},
      {"ls_percent_reflns_obs", [](const BioRefinementInfo& r) { return cif_number(r.basic.completeness, "."); },
       always},
      {"ls_number_reflns_obs", [](const BioRefinementInfo& r) { return observed_count(r.basic, "."); }, always},
      {"ls_number_reflns_R_work", [](const BioRefinementInfo& r) { return work_count(r.basic); }, always},
      {"ls_number_reflns_R_free", [](const BioRefinementInfo& r) { return count_or(r.basic.rfree_set_count, "."); },
       [](const BioRefinementInfo& r) { return r.basic.rfree_set_count != -1; }},
      named("ls_R_factor_obs", number(&BioBasicRefinementInfo::r_all)),
      named("ls_R_factor_R_work", number(&BioBasicRefinementInfo::r_work)),
      named("ls_R_factor_R_free", number(&BioBasicRefinementInfo::r_free)),
      {"pdbx_ls_cross_valid_method",
       [](const BioRefinementInfo& r) { return cif_text_or_unknown(r.cross_validation_method); },
       [](const BioRefinementInfo& r) { return !r.cross_validation_method.empty(); }},
      {"pdbx_R_Free_selection_details",
       [](const BioRefinementInfo& r) { return cif_text_or_unknown(r.rfree_selection_method); },
       [](const BioRefinementInfo& r) { return !r.rfree_selection_method.empty(); }},
      named("B_iso_mean", own(&BioRefinementInfo::mean_b)),
  };
  // The order must follow the storage of aniso_b: the diagonal first, then 12, 13 and 23. For
  // example, aniso_b[4] is written under "aniso_B[1][3]".
  static constexpr std::string_view kAnisoTags[6] = {"aniso_B[1][1]", "aniso_B[2][2]", "aniso_B[3][3]",
                                                     "aniso_B[1][2]", "aniso_B[1][3]", "aniso_B[2][3]"};
  // The index is captured by value because the loop variable changes and is gone by the time the
  // columns are used.
  for (std::size_t k = 0; k < 6; ++k) {
    // Whether the tensor was given is read from its first value alone.
    columns.push_back({kAnisoTags[k], [k](const BioRefinementInfo& r) { return cif_number(r.aniso_b[k]); },
                       [](const BioRefinementInfo& r) { return is_set(r.aniso_b[0]); }});
  }
  columns.push_back(named("pdbx_overall_SU_R_Blow_DPI", own(&BioRefinementInfo::dpi_blow_r)));
  columns.push_back(named("pdbx_overall_SU_R_free_Blow_DPI", own(&BioRefinementInfo::dpi_blow_rfree)));
  columns.push_back(named("overall_SU_R_Cruickshank_DPI", own(&BioRefinementInfo::dpi_cruickshank_r)));
  columns.push_back(named("pdbx_overall_SU_R_free_Cruickshank_DPI", own(&BioRefinementInfo::dpi_cruickshank_rfree)));
  columns.push_back(named("correlation_coeff_Fo_to_Fc", number(&BioBasicRefinementInfo::cc_fo_fc_work)));
  columns.push_back(named("correlation_coeff_Fo_to_Fc_free", number(&BioBasicRefinementInfo::cc_fo_fc_free)));
  columns.push_back(named("pdbx_average_fsc_work", number(&BioBasicRefinementInfo::fsc_work)));
  columns.push_back(named("pdbx_average_fsc_free", number(&BioBasicRefinementInfo::fsc_free)));
  columns.push_back(named("correlation_coeff_I_to_Fcsqd_work", number(&BioBasicRefinementInfo::cc_intensity_work)));
  columns.push_back(named("correlation_coeff_I_to_Fcsqd_free", number(&BioBasicRefinementInfo::cc_intensity_free)));
  // These two texts belong to the whole entry, so each refinement row repeats them. They are made
  // once here and copied into the lambdas, which then hold no reference to the metadata.
  const std::string solved_by = cif_text_or_unknown(metadata.solved_by);
  const std::string starting_model = cif_text_or_unknown(metadata.starting_model);
  // Tested on the raw strings, because the converted texts above may hold a placeholder and cannot
  // show whether a value was given.
  const bool has_solved_by = !metadata.solved_by.empty(), has_starting_model = !metadata.starting_model.empty();
  columns.push_back({"pdbx_method_to_determine_struct", [solved_by](const BioRefinementInfo&) { return solved_by; },
                     [has_solved_by](const BioRefinementInfo&) { return has_solved_by; }});
  columns.push_back({"pdbx_starting_model", [starting_model](const BioRefinementInfo&) { return starting_model; },
                     [has_starting_model](const BioRefinementInfo&) { return has_starting_model; }});
  return columns;
}

// Flattens the bins of all refinements into one loop, with the refinement id in the first column
// telling the rows apart. The optional columns are settled over all shells before any row is
// built, since every row of a loop needs the same width.
WriteResult write_refine_shells(const std::vector<BioRefinementInfo>& refinements, CifBuilder& builder) {
  using Shell = std::pair<const BioRefinementInfo*, const BioBasicRefinementInfo*>;
  // Holds pointers into `refinements`, which must stay alive and unchanged until the rows are
  // built.
  std::vector<Shell> shells;
  for (const BioRefinementInfo& r : refinements) {
    for (const BioBasicRefinementInfo& bin : r.bins) shells.emplace_back(&r, &bin);
  }
  using Field = double BioBasicRefinementInfo::*;
  // A work tag and its free counterpart, with the matching fields at the same index. They are
  // added or left out together.
  struct Pair {
    std::string_view tags[2];
    Field fields[2];
  };
  static constexpr Pair kPairs[] = {
      {{"pdbx_fsc_work", "pdbx_fsc_free"}, {&BioBasicRefinementInfo::fsc_work, &BioBasicRefinementInfo::fsc_free}},
      {{"correlation_coeff_Fo_to_Fc", "correlation_coeff_Fo_to_Fc_free"},
       {&BioBasicRefinementInfo::cc_fo_fc_work, &BioBasicRefinementInfo::cc_fo_fc_free}},
      {{"correlation_coeff_I_to_Fcsqd_work", "correlation_coeff_I_to_Fcsqd_free"},
       {&BioBasicRefinementInfo::cc_intensity_work, &BioBasicRefinementInfo::cc_intensity_free}},
  };
  // These ten columns are written for any shell, set or not; the optional pairs are appended after
  // them.
  std::vector<std::string_view> tags{"pdbx_refine_id",       "d_res_high",           "d_res_low",
                                     "percent_reflns_obs",   "number_reflns_obs",    "number_reflns_R_work",
                                     "number_reflns_R_free", "R_factor_obs",         "R_factor_R_work",
                                     "R_factor_R_free"};
  // Grows in step with `tags`, so the row loop below can add values in the same order as the tags.
  // The pointers stay valid because kPairs is static.
  std::vector<const Pair*> present;
  for (const Pair& pair : kPairs) {
    for (const Shell& shell : shells) {
      // Either half is enough: if a single shell has only the work value, both columns appear for
      // all shells.
      if (is_set(shell.second->*pair.fields[0]) || is_set(shell.second->*pair.fields[1])) {
        present.push_back(&pair);
        tags.push_back(pair.tags[0]);
        tags.push_back(pair.tags[1]);
        // Stops at the first shell that has a value; going on would add the same two tags again
        // for the next one.
        break;
      }
    }
  }
  CifRows rows;
  for (const auto& [refinement, s] : shells) {
    // These values follow the ten fixed tags one for one, so a change of order has to be made in
    // both places. Unlike in `_refine`, an unknown observed count is "?" here.
    std::vector<std::string> row{cif_text_value(refinement->id),  cif_number(s->resolution_high, "."),
                                 cif_number(s->resolution_low),   cif_number(s->completeness),
                                 observed_count(*s, "?"),         work_count(*s),
                                 count_or(s->rfree_set_count),    cif_number(s->r_all),
                                 cif_number(s->r_work),           cif_number(s->r_free)};
    // If only the FSC pair is present, each row ends up with 10 + 2 = 12 values, matching the 12
    // tags.
    for (const Pair* pair : present) {
      row.push_back(cif_number(s->*pair->fields[0]));
      row.push_back(cif_number(s->*pair->fields[1]));
    }
    rows.push_back(std::move(row));
  }
  return write_rows(builder, "_refine_ls_shell.", tags, rows);
}

// The resolution a reader takes from the refinement rows: their smallest
// positive high-resolution limit, 0 for none.
double refinement_resolution(const std::vector<BioRefinementInfo>& refinements) {
  // Here 0 means that nothing has been found yet, which is why the loop accepts the first positive
  // limit whatever its size.
  double best = 0;
  for (const BioRefinementInfo& r : refinements) {
    const double high = r.basic.resolution_high;
    // Limits of 0, 2.1 and 1.8 give 1.8: the 0 is skipped, 2.1 is taken first and 1.8 replaces it.
    // An unset limit is NaN and fails `high > 0`, so it needs no test of its own.
    if (high > 0 && (best == 0 || high < best)) best = high;
  }
  return best;
}

// Ignores case in `method` only, by moving a-z up to A-Z, so the constant has to stay in capitals.
// "Electron Microscopy" matches, but a longer text that merely contains the words does not, since
// the lengths must agree.
bool is_electron_microscopy(std::string_view method) {
  constexpr std::string_view kMethod = "ELECTRON MICROSCOPY";
  return std::ranges::equal(method, kMethod, [](char a, char b) {
    return (a >= 'a' && a <= 'z' ? a - 32 : a) == b;
  });
}

// The four refinement loops of `refinements` (the metadata's own or a copy).
WriteResult write_refinements(const std::vector<BioRefinementInfo>& refinements, const BioMetadata& metadata,
                              CifBuilder& builder, std::string_view entry) {
  // No refinement means no rows in any of the four loops. Past this point the columns tested by
  // `always` are sure to be kept, because none_of has at least one element to look at.
  if (refinements.empty()) return {};
  std::vector<RefineColumn> columns = refine_columns(metadata, entry);
  // This must run before the tags and rows are built, as both are read from the same filtered list
  // and so keep equal widths.
  std::erase_if(columns, [&](const RefineColumn& column) {
    return std::none_of(refinements.begin(), refinements.end(), column.given);
  });
  std::vector<std::string_view> tags;
  for (const RefineColumn& column : columns) tags.push_back(column.tag);
  CifRows rows;
  for (const BioRefinementInfo& r : refinements) {
    std::vector<std::string> row;
    for (const RefineColumn& column : columns) row.push_back(column.value(r));
    rows.push_back(std::move(row));
  }
  if (auto done = write_rows(builder, "_refine.", tags, rows); !done) return done;

  // The row buffer is shared by the loops, so it is cleared before each one; rows left over would
  // land in the next category.
  rows.clear();
  for (const BioRefinementInfo& r : refinements) {
    // Refinements without a Luzzati error get no row, rather than a row with a placeholder.
    if (is_set(r.luzzati_error)) rows.push_back({std::string(entry), cif_text_value(r.id), cif_number(r.luzzati_error)});
  }
  if (auto done = write_rows(builder, "_refine_analyze.", {"entry_id", "pdbx_refine_id", "Luzzati_coordinate_error_obs"},
                             rows);
      !done) {
    return done;
  }
  rows.clear();
  for (const BioRefinementInfo& r : refinements) {
    for (const BioRefinementRestraint& restraint : r.restr_stats) {
      // One row per restraint type of each refinement. The refinement id comes first, so equal
      // type names from two refinements stay distinct.
      rows.push_back({cif_text_value(r.id), cif_text_value(restraint.name), count_or(restraint.count),
                      cif_number(restraint.weight), cif_text_or_unknown(restraint.function),
                      cif_number(restraint.dev_ideal)});
    }
  }
  if (auto done = write_rows(builder, "_refine_ls_restr.",
                             {"pdbx_refine_id", "type", "number", "weight", "pdbx_restraint_function", "dev_ideal"}, rows);
      !done) {
    return done;
  }
  return write_refine_shells(refinements, builder);
}

}  // namespace

// Writes nothing when the refinement option is off. Otherwise it first settles whether the
// structure's resolution would go missing from the text, and then picks the place to write it.
WriteResult write_refinement_categories(const WriteContext& context) {
  if (!context.params.refine) return {};
  const BioMetadata& metadata = context.structure.metadata();
  // A resolution that no refinement record gives (a PDB file's REMARK 2
  // alone) goes where entries of its method give it, so that reading the
  // text back finds it: the map reconstruction of an electron microscopy
  // entry, else the first refinement record (one of the method's own when
  // there is none).
  const double resolution = context.structure.resolution();
  // True when the structure has a resolution but no refinement has a positive limit. With a
  // resolution of 2.5 and one record whose limit is unset, it is true; if that record holds 2.4,
  // it is false and the record stands.
  const bool lost = resolution > 0 && refinement_resolution(metadata.refinement) == 0;
  const std::vector<std::string_view> methods = experiment_methods(context.structure);
  const bool microscopy = std::ranges::any_of(methods, is_electron_microscopy);
  if (lost && !microscopy) {
    // Works on a copy because the structure is const and must not gain a resolution or a record
    // merely by being written.
    std::vector<BioRefinementInfo> refinements = metadata.refinement;
    if (refinements.empty()) {
      refinements.push_back(unset_refinement());
      // A record made up here takes the first experimental method as its id, or an empty id if the
      // structure names no method.
      refinements.back().id = methods.empty() ? std::string() : std::string(methods.front());
    }
    // Overwrites only the first record's limit. That is harmless to the data, since `lost` means
    // no record had a positive one.
    refinements.front().basic.resolution_high = resolution;
    return write_refinements(refinements, metadata, context.builder, context.entry);
  }
  // Reached when the resolution is already covered or when the entry is electron microscopy. The
  // refinement records are then written as they stand.
  if (auto done = write_refinements(metadata.refinement, metadata, context.builder, context.entry); !done) return done;
  if (lost) {
    CifBuilder& builder = context.builder;
    // A single reconstruction is written, so its id is the constant "1".
    builder.set_pair("_em_3d_reconstruction.", "_em_3d_reconstruction.entry_id", context.entry);
    builder.set_pair("_em_3d_reconstruction.", "_em_3d_reconstruction.id", "1");
    builder.set_pair("_em_3d_reconstruction.", "_em_3d_reconstruction.resolution", cif_number(resolution));
  }
  return {};
}

// The map is keyed by full mmCIF tags. The title and the keywords are independent, and each
// category gets its entry id only when it has something to go with it.
void write_title_keywords(const std::map<std::string, std::string>& info, std::string_view entry, CifBuilder& builder) {
  if (const auto title = info.find("_struct.title"); title != info.end()) {
    builder.set_pair("_struct.", "_struct.entry_id", entry);
    builder.set_pair("_struct.", "_struct.title", cif_text_value(title->second));
  }
  const auto keywords = info.find("_struct_keywords.pdbx_keywords");
  const auto text = info.find("_struct_keywords.text");
  // Returning here avoids a `_struct_keywords` category that holds nothing but an entry id. If
  // only one of the two items exists, just that one is written.
  if (keywords == info.end() && text == info.end()) return;
  builder.set_pair("_struct_keywords.", "_struct_keywords.entry_id", entry);
  if (keywords != info.end()) {
    builder.set_pair("_struct_keywords.", "_struct_keywords.pdbx_keywords", cif_text_value(keywords->second));
  }
  if (text != info.end()) builder.set_pair("_struct_keywords.", "_struct_keywords.text", cif_text_value(text->second));
}

// Fills two linked tables in one pass: one row per group, and one row per selection that points
// back to its group. Both are complete before either is written.
WriteResult write_tls_groups(const WriteContext& context) {
  const std::vector<BioRefinementInfo>& refinements = context.structure.metadata().refinement;
  const bool any = std::any_of(refinements.begin(), refinements.end(),
                               [](const BioRefinementInfo& r) { return !r.tls_groups.empty(); });
  if (!any) return {};
  CifRows groups, ranges;
  // Declared outside the loops, so the numbering runs on across groups and refinements. Two groups
  // with two selections each get range ids 1 to 4.
  std::int32_t range_number = 1;
  for (const BioRefinementInfo& r : refinements) {
    const std::string refine_id = cif_text_value(r.id);
    for (const BioTlsGroup& group : r.tls_groups) {
      // This text goes into both tables, as "id" for the group and as "refine_tls_id" for its
      // selections, so the two always agree.
      const std::string id = cif_text_or_dot(group.id);
      std::vector<std::string> row{id, refine_id};
      for (const double value : group.origin) row.push_back(cif_number(value));
      for (const double value : group.t) row.push_back(cif_number(value));
      for (const double value : group.l) row.push_back(cif_number(value));
      // S has nine values and is written row by row, whereas T and L are flat lists written in the
      // order in which they are stored.
      for (const auto& s_row : group.s) {
        for (const double value : s_row) row.push_back(cif_number(value));
      }
      groups.push_back(std::move(row));
      for (const BioTlsSelection& selection : group.selections) {
        // A selection has one chain, which is written for both the start and the end of the range.
        const std::string chain = selection.chain.empty() ? std::string("?") : cif_text_value(selection.chain);
        const auto number = [](const PdbSeqId& id) { return id.has_number() ? cif_decimal(id.seq_num) : std::string("?"); };
        ranges.push_back({cif_decimal(range_number++), id, refine_id, chain, number(selection.res_begin),
                          insertion_code_text(selection.res_begin.ins_code), chain, number(selection.res_end),
                          insertion_code_text(selection.res_end.ins_code), cif_text_or_unknown(selection.details)});
      }
    }
  }
  // The tags mirror the pushes above: 2 ids, 3 origin values, 6 for T, 6 for L and 9 for S, 26 in
  // all.
  if (auto done = write_rows(context.builder, "_pdbx_refine_tls.",
                             {"id",      "pdbx_refine_id", "origin_x", "origin_y", "origin_z", "T[1][1]", "T[2][2]",
                              "T[3][3]", "T[1][2]",        "T[1][3]",  "T[2][3]",  "L[1][1]",  "L[2][2]", "L[3][3]",
                              "L[1][2]", "L[1][3]",        "L[2][3]",  "S[1][1]",  "S[1][2]",  "S[1][3]", "S[2][1]",
                              "S[2][2]", "S[2][3]",        "S[3][1]",  "S[3][2]",  "S[3][3]"},
                             groups);
      !done) {
    return done;
  }
  return write_rows(context.builder, "_pdbx_refine_tls_group.",
                    {"id", "refine_tls_id", "pdbx_refine_id", "beg_auth_asym_id", "beg_auth_seq_id", "beg_PDB_ins_code",
                     "end_auth_asym_id", "end_auth_seq_id", "end_PDB_ins_code", "selection_details"},
                    ranges);
}

WriteResult write_software(const WriteContext& context) {
  const std::vector<BioSoftwareItem>& software = context.structure.metadata().software;
  if (software.empty()) return {};
  // Indexed by the numeric value of the item's classification, so the order must match that
  // enumeration. Index 7, for example, gives "refinement".
  static constexpr std::string_view kClassifications[] = {
      "data collection", "data extraction", "data processing", "data reduction", "data scaling",
      "model building",  "phasing",         "refinement",      ""};
  // One item with any of these four texts adds all four columns for every item, which keeps the
  // rows equally wide.
  const bool details = std::any_of(software.begin(), software.end(), [](const BioSoftwareItem& item) {
    return !item.date.empty() || !item.description.empty() || !item.contact_author.empty() ||
           !item.contact_author_email.empty();
  });
  std::vector<std::string_view> tags{"pdbx_ordinal", "classification", "name", "version"};
  if (details) tags.insert(tags.end(), {"date", "description", "contact_author", "contact_author_email"});
  CifRows rows;
  std::int32_t ordinal = 1;
  for (const BioSoftwareItem& item : software) {
    const auto code = static_cast<std::size_t>(item.classification);
    // A code past the end of the table is treated like the empty last entry instead of being used
    // as an index. The ordinal counts from 1 in stored order.
    std::vector<std::string> row{cif_decimal(ordinal++),
                                 cif_text_value(code < std::size(kClassifications) ? kClassifications[code] : ""),
                                 cif_text_value(item.name), cif_text_or_dot(item.version)};
    if (details) {
      // The order here must match the four tags inserted above; items that lack a text still push
      // a value for it.
      for (const std::string* text : {&item.date, &item.description, &item.contact_author, &item.contact_author_email}) {
        row.push_back(cif_text_or_unknown(*text));
      }
    }
    rows.push_back(std::move(row));
  }
  return write_rows(context.builder, "_software.", tags, rows);
}

}  // namespace tarvex::bio::mmcif_write
