/*
 * Gives atom rows and their parts equality and a printed form. Printing nests: an atom prints its
 * body, and the body prints its property store, residue record and attachment order through their
 * own debug_string, with DebugRecord assembling the named fields in a chain that ends in finish.
 * Equality is written out just for the residue record, whose two doubles are compared by bits.
 * Nothing here changes a row or keeps state between calls.
 */
#include "model/atom.hpp"

#include <bit>
#include <tuple>

#include "base/error.hpp"

namespace tarvex::model {
namespace {

// Collects "name: value" pairs into "Type { a: 1, b: 2 }".
class DebugRecord {
 public:
  // The opening brace brings its own space and finish adds the closing one, so a record without
  // fields would show two spaces between its braces.
  explicit DebugRecord(std::string_view type) : out_(type) { out_ += " { "; }
  // Returns the record itself so that calls chain on a temporary, which lives until the end of the
  // full expression; finish must therefore close the same chain. The value goes in as given, so
  // quoting or nesting is up to the caller.
  DebugRecord& field(std::string_view name, const std::string& value) {
    if (!first_) out_ += ", ";
    first_ = false;
    out_.append(name).append(": ").append(value);
    return *this;
  }
  std::string finish() { return out_ + " }"; }

 private:
  std::string out_;
  bool first_ = true;
};

// Adds the outer quotes and escapes nothing: a quote or line break within the text is printed as
// it stands.
std::string quoted_text(std::string_view text) {
  std::string out = "\"";
  out += text;
  out += '"';
  return out;
}

std::string some(const std::string& inner) {
  std::string out = "Some(";
  out += inner;
  out += ')';
  return out;
}

// An isotope of 13 gives Some(13), an empty optional None. The branch has to be if constexpr,
// because std::to_string would not compile for a type that is not a number.
template <class T>
std::string optional_debug(const std::optional<T>& value) {
  if (!value) return "None";
  if constexpr (std::is_integral_v<T>) {
    return some(std::to_string(*value));
  } else {
    return some(debug_string(*value));
  }
}

// Overload for the members held out of line. It gives the same text as the one above, so the
// output does not show how a value is stored.
template <class T>
std::string optional_debug(const OutOfLine<T>& value) {
  return value ? some(debug_string(*value)) : "None";
}

std::string flag(bool value) { return value ? "true" : "false"; }

// With plain == a record holding a NaN would differ from its own copy.
bool same_bits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Every member but the two doubles, as one comparable tuple. Binding all of
// them makes a member added to the record a compile error here until it is
// compared.
auto fields_but_doubles(const AtomPdbResidueInfo& info) {
  // The bindings refer into info and std::tie keeps references, so no text is copied and the tuple
  // must not outlive info. occupancy and temp_factor are bound but left out of it, hence
  // maybe_unused.
  [[maybe_unused]] const auto& [atom_name, serial_number, alt_loc, residue_name, residue_number,
                                chain_id, insertion_code, occupancy, temp_factor, is_hetero_atom,
                                secondary_structure, segment_number, monomer_class] = info;
  return std::tie(atom_name, serial_number, alt_loc, residue_name, residue_number, chain_id,
                  insertion_code, is_hetero_atom, secondary_structure, segment_number,
                  monomer_class);
}

}  // namespace

bool operator==(const AtomPdbResidueInfo& a, const AtomPdbResidueInfo& b) {
  // The two integer comparisons come first, so a differing double settles the result before any
  // text is read.
  return same_bits(a.occupancy, b.occupancy) && same_bits(a.temp_factor, b.temp_factor) &&
         fields_but_doubles(a) == fields_but_doubles(b);
}

bool pdb_residue_info_eq(const AtomPdbResidueInfo& a, const AtomPdbResidueInfo& b) {
  return a == b;
}

std::string debug_string(const AtomPdbResidueInfo& info) {
  return DebugRecord("AtomPdbResidueInfo")
      .field("atom_name", quoted_text(info.atom_name))
      .field("serial_number", std::to_string(info.serial_number))
      .field("alt_loc", quoted_text(info.alt_loc))
      .field("residue_name", quoted_text(info.residue_name))
      .field("residue_number", std::to_string(info.residue_number))
      .field("chain_id", quoted_text(info.chain_id))
      .field("insertion_code", quoted_text(info.insertion_code))
      .field("occupancy", format_double(info.occupancy))
      .field("temp_factor", format_double(info.temp_factor))
      .field("is_hetero_atom", flag(info.is_hetero_atom))
      .field("secondary_structure", std::to_string(info.secondary_structure))
      .field("segment_number", std::to_string(info.segment_number))
      .field("monomer_class", debug_string(info.monomer_class))
      .finish();
}

std::string debug_string(const TemplateAttachmentOrder& order) {
  // The list is finished as plain text and then handed over as one field value, so its commas do
  // not disturb the separator state of the outer record. No entries give [].
  std::string entries = "[";
  for (std::size_t i = 0; i < order.entries.size(); ++i) {
    if (i > 0) entries += ", ";
    entries += DebugRecord("TemplateAttachment")
                   .field("target", debug_string(order.entries[i].target))
                   .field("label", quoted_text(order.entries[i].label))
                   .finish();
  }
  entries += "]";
  return DebugRecord("TemplateAttachmentOrder").field("entries", entries).finish();
}

std::string debug_string(const AtomProperties& body) {
  std::string tracked(1, '[');
  for (std::size_t i = 0; i < body.tracked_isotopic_hydrogens.size(); ++i) {
    if (i > 0) tracked += ", ";
    tracked += std::to_string(body.tracked_isotopic_hydrogens[i]);
  }
  tracked += "]";
  // An absent valence prints as the negative number stored, -1 by default, not as None.
  const std::string facts = DebugRecord("SourceAtomValenceFacts")
                                .field("explicit_valence",
                                       std::to_string(body.source_valence_facts.explicit_valence))
                                .field("implicit_valence",
                                       std::to_string(body.source_valence_facts.implicit_valence))
                                .finish();
  // std::to_string widens the one-byte counts to int, so a charge of -1 prints as -1 and not as a
  // character. The order is set by this chain, not by the member layout, and a member added to
  // AtomProperties shows up only after a line for it is added here.
  return DebugRecord("AtomProperties")
      .field("formal_charge", std::to_string(body.formal_charge))
      .field("explicit_hydrogens", std::to_string(body.explicit_hydrogens))
      .field("chiral_tag", std::string(name(body.chiral_tag)))
      .field("chiral_permutation", optional_debug(body.chiral_permutation))
      .field("unknown_stereo", flag(body.unknown_stereo))
      .field("mol_parity", optional_debug(body.mol_parity))
      .field("mol_inversion_flag", optional_debug(body.mol_inversion_flag))
      .field("implicit_hydrogen", flag(body.implicit_hydrogen))
      .field("tracked_isotopic_hydrogens", tracked)
      .field("is_aromatic", flag(body.is_aromatic))
      .field("isotope", optional_debug(body.isotope))
      .field("atom_map", optional_debug(body.atom_map))
      .field("no_implicit", flag(body.no_implicit))
      .field("radical_electrons", std::to_string(body.radical_electrons))
      .field("hybridization", std::string(name(body.hybridization)))
      .field("source_valence_facts", facts)
      .field("temporary_flags", std::to_string(body.temporary_flags))
      .field("props", debug_string(body.props))
      .field("pdb_residue_info", optional_debug(body.pdb_residue_info))
      .field("template_attachment_order", optional_debug(body.template_attachment_order))
      .finish();
}

std::string debug_string(const Atom& atom) {
  // The element prints as its number: 6 for carbon, 0 for a dummy atom.
  return DebugRecord("Atom")
      .field("id", debug_string(atom.id))
      .field("atomic_number", std::to_string(atom.atomic_number))
      .field("body", debug_string(atom.body))
      .finish();
}

}  // namespace tarvex::model
