/*
 * Writes the parameter records as one-line debug text and names the comparators. Each record form
 * opens with its name and a brace, appends its fields through one shared helper and closes the
 * brace; the form of the whole parameter set nests the atom and bond forms as field values. The
 * field lists are written by hand, so a field added to a record shows up only once it is appended
 * here too.
 */
#include "mcs/mcs_records.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace tarvex::mcs {
namespace {

// The shortest text that reads back to the same number, ".0" on whole
// numbers, exponent form from 1e16 up and below 1e-4.
std::string mcs_float_text(double value) {
  // NaN and infinity leave first: an infinity would pass the 1e16 test below and reach the
  // exponent code, which needs an 'e' in the text.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char buffer[64];
  const double magnitude = std::fabs(value);
  // Zero lies below 1e-4 but is exempt, so it prints as 0.0 and not as 0e0.
  if (magnitude != 0.0 && (magnitude >= 1e16 || magnitude < 1e-4)) {
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value,
                                   std::chars_format::scientific);
    std::string text(buffer, end);
    const auto e = text.find('e');
    std::string mantissa = text.substr(0, e);
    std::string exponent = text.substr(e + 1);
    bool negative = exponent.front() == '-';
    // to_chars writes a signed exponent of at least two digits. 0.00001 comes as 1e-05, is split
    // into "1" and "-05", and leaves as 1e-5; 1e+16 becomes 1e16.
    if (exponent.front() == '+' || exponent.front() == '-') exponent.erase(0, 1);
    while (exponent.size() > 1 && exponent.front() == '0') exponent.erase(0, 1);
    return mantissa + "e" + (negative ? "-" : "") + exponent;
  }
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  std::string text(buffer, end);
  // A whole number comes out of to_chars without a point: -1 becomes -1.0.
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

// The trailing space of the opening "Name { " marks the first field, which gets no comma. So out
// must not be empty, and a value must not end in a space, or the next comma is lost.
void mcs_append_field(std::string& out, std::string_view name, std::string_view value) {
  if (out.back() != ' ') out += ", ";
  out += name;
  out += ": ";
  out += value;
}

std::string_view mcs_flag(bool value) { return value ? "true" : "false"; }

std::string mcs_quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
          char escape[16];
          std::snprintf(escape, sizeof escape, "\\u{%x}", static_cast<unsigned>(c));
          out += escape;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

}  // namespace

std::string_view variant_name(McsAtomComparator comparator) {
  switch (comparator) {
    case McsAtomComparator::Any: return "AtomCompareAny";
    case McsAtomComparator::Elements: return "AtomCompareElements";
    case McsAtomComparator::Isotopes: return "AtomCompareIsotopes";
    case McsAtomComparator::AnyHeavyAtom: return "AtomCompareAnyHeavyAtom";
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer.
  return "<invalid>";
}

std::string_view variant_name(McsBondComparator comparator) {
  switch (comparator) {
    case McsBondComparator::Any: return "BondCompareAny";
    case McsBondComparator::Order: return "BondCompareOrder";
    case McsBondComparator::OrderExact: return "BondCompareOrderExact";
  }
  return "<invalid>";
}

// The text order is fixed by these calls and differs from the declaration: max_distance is
// declared first but printed last.
std::string debug_string(const McsAtomCompareParameters& p) {
  std::string out = "McsAtomCompareParameters { ";
  mcs_append_field(out, "match_valences", mcs_flag(p.match_valences));
  mcs_append_field(out, "match_chiral_tag", mcs_flag(p.match_chiral_tag));
  mcs_append_field(out, "match_formal_charge", mcs_flag(p.match_formal_charge));
  mcs_append_field(out, "ring_matches_ring_only", mcs_flag(p.ring_matches_ring_only));
  mcs_append_field(out, "complete_rings_only", mcs_flag(p.complete_rings_only));
  mcs_append_field(out, "match_isotope", mcs_flag(p.match_isotope));
  mcs_append_field(out, "max_distance", mcs_float_text(p.max_distance));
  return out + " }";
}

std::string debug_string(const McsBondCompareParameters& p) {
  std::string out = "McsBondCompareParameters { ";
  mcs_append_field(out, "ring_matches_ring_only", mcs_flag(p.ring_matches_ring_only));
  mcs_append_field(out, "complete_rings_only", mcs_flag(p.complete_rings_only));
  mcs_append_field(out, "match_fused_rings", mcs_flag(p.match_fused_rings));
  mcs_append_field(out, "match_fused_rings_strict", mcs_flag(p.match_fused_rings_strict));
  mcs_append_field(out, "match_stereo", mcs_flag(p.match_stereo));
  return out + " }";
}

std::string debug_string(const McsParameters& p) {
  std::string out = "McsParameters { ";
  mcs_append_field(out, "store_all", mcs_flag(p.store_all));
  mcs_append_field(out, "maximize_bonds", mcs_flag(p.maximize_bonds));
  mcs_append_field(out, "threshold", mcs_float_text(p.threshold));
  mcs_append_field(out, "timeout", std::to_string(p.timeout));
  mcs_append_field(out, "verbose", mcs_flag(p.verbose));
  mcs_append_field(out, "atom_compare_parameters", debug_string(p.atom_compare_parameters));
  mcs_append_field(out, "bond_compare_parameters", debug_string(p.bond_compare_parameters));
  mcs_append_field(out, "atom_comparator", variant_name(p.atom_comparator));
  mcs_append_field(out, "bond_comparator", variant_name(p.bond_comparator));
  mcs_append_field(out, "initial_seed", mcs_quoted(p.initial_seed));
  return out + " }";
}

}  // namespace tarvex::mcs
