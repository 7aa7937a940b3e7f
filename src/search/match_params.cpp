/*
 * Renders search parameters as one line of text, each helper appending one "name: value, " piece
 * to a shared string.
 */
#include "search/match_params.hpp"

#include "base/error_type_impl.hpp"

namespace tarvex::search {
namespace {

void append_flag(std::string& out, const char* name, bool value) {
  out += name;
  out += ": ";
  out += value ? "true" : "false";
  out += ", ";
}

// Takes a signed value, which is why the unsigned 64-bit limits in debug_string go through
// std::to_string directly: the largest of them would come out here as -1.
void append_number(std::string& out, const char* name, long long value) {
  out += name;
  out += ": ";
  out += std::to_string(value);
  out += ", ";
}

// An empty list is written as "[], ", so the setting stays visible.
void append_names(std::string& out, const char* name, const std::vector<std::string>& names) {
  out += name;
  out += ": [";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    error_detail::append_quoted(out, names[i]);
  }
  out += "], ";
}

}  // namespace

// The fields are listed by hand, so a new setting appears only once it is added here, at its place
// in the declaration order. The cancel flag is left out.
std::string debug_string(const SubstructMatchParams& p) {
  std::string out = "SubstructMatchParams { ";
  out += "max_matches: " + std::to_string(p.max_matches) + ", ";
  append_flag(out, "uniquify", p.uniquify);
  append_flag(out, "use_chirality", p.use_chirality);
  append_flag(out, "use_enhanced_stereo", p.use_enhanced_stereo);
  append_flag(out, "specified_stereo_query_matches_unspecified",
              p.specified_stereo_query_matches_unspecified);
  append_flag(out, "use_query_query_matches", p.use_query_query_matches);
  append_flag(out, "recursion_possible", p.recursion_possible);
  out += "max_recursive_matches: " + std::to_string(p.max_recursive_matches) + ", ";
  append_number(out, "num_threads", p.num_threads);
  append_flag(out, "aromatic_matches_conjugated", p.aromatic_matches_conjugated);
  append_flag(out, "aromatic_matches_single_or_double", p.aromatic_matches_single_or_double);
  append_names(out, "atom_properties", p.atom_properties);
  append_names(out, "bond_properties", p.bond_properties);
  // A hook has no printable form, so the pointer is tested for null and the hook is never called.
  append_flag(out, "extra_atom_check", p.extra_atom_check != nullptr);
  append_flag(out, "extra_atom_check_overrides_default_check",
              p.extra_atom_check_overrides_default_check);
  append_flag(out, "extra_bond_check", p.extra_bond_check != nullptr);
  append_flag(out, "extra_bond_check_overrides_default_check",
              p.extra_bond_check_overrides_default_check);
  append_flag(out, "use_generic_matchers", p.use_generic_matchers);
  // Written without append_flag because that helper ends with a comma, and the last field must be
  // followed by the closing brace.
  out += "extra_final_check: ";
  out += p.extra_final_check != nullptr ? "true" : "false";
  out += " }";
  return out;
}

}  // namespace tarvex::search
