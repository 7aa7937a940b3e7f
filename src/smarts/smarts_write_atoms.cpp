/*
 * Turns one query atom or one query bond into SMARTS text. An atom or bond whose predicate is
 * marked CarrierDerived is written straight from its stored fields; otherwise the predicate tree
 * is walked, with Not nodes folded into a negation flag that is pushed down to the leaves. Each
 * leaf becomes a primitive, and combine_query_texts joins primitives pairwise, using flag bits
 * from both sides to pick a separator that keeps the grouping, because SMARTS has no parentheses
 * for logic. Failures travel up as SmartsWriteError values, while some atom leaves are only
 * reported on stderr and written as "*". The caller's chirality flag is shared by reference, so a
 * chirality mark written under it blocks further ones.
 */
#include "smarts/smarts_write_atoms.hpp"

#include <limits>
#include <string>

#include "core/values/property_i32.hpp"
#include "core/values/property_string.hpp"
#include "model/element.hpp"
#include "smarts/smarts_write.hpp"
#include "smarts/stderr_lines.hpp"

namespace tarvex::smarts {
namespace {

using model::AtomPredicate;
using model::BondDirection;
using model::BondOrder;
using model::BondPredicate;
using model::PredicateNode;
using AtomTextResult = std::expected<std::string, SmartsWriteError>;

// Atomic numbers written as "#n" in the concrete form and as bare symbols
// without brackets in the query form.
bool organic_number(std::uint32_t z) {
  // The two users of this list treat it in opposite ways: concrete() writes carbon as "[#6]",
  // while the AtomTypeLeaf branch writes a bare "C". Changing the list therefore changes both
  // forms.
  switch (z) {
    case 0: case 5: case 6: case 7: case 8: case 9: case 15: case 16: case 17: case 35: case 53:
      return true;
    default:
      return false;
  }
}

// Elements whose symbols SMARTS does not read ("Mc", "Ts" and "Og" are not
// in its bracket symbols): the concrete form writes them as "#n".
bool unreadable_symbol(std::uint32_t z) { return z == 115 || z == 117 || z == 118; }

std::string signed_text(std::int64_t value) { return std::to_string(value); }

// "+" or "-" by the sign (inverted for a negative-charge leaf), then the
// magnitude unless it is 1.
AtomTextResult charge_text(std::int32_t value, bool negative_leaf) {
  // The smallest int32 has no positive counterpart, so negating it below would overflow. It is
  // rejected before the magnitude is taken.
  if (value == std::numeric_limits<std::int32_t>::min()) {
    return std::unexpected(SmartsWriteError::ChargeMagnitudeOverflow{value});
  }
  // The comparison acts as an exclusive or. A formal charge of -2 gives false != false, so "-2"; a
  // negative-charge leaf holding 2 gives true != true, so "-2" as well. Zero counts as
  // non-negative and comes out as "+0" or "-0".
  const bool plus = (value >= 0) != negative_leaf;
  const std::int32_t magnitude = value < 0 ? -value : value;
  std::string out(1, plus ? '+' : '-');
  if (magnitude != 1) out += std::to_string(magnitude);
  return out;
}

// Either bound may be an empty string, which leaves that side open: 'D' with "2" and "" gives
// "D{2-}", with "" and "4" gives "D{-4}", and with both gives "D{2-4}".
std::string range_text(char letter, const std::string& lower, const std::string& upper) {
  return std::string(1, letter) + "{" + lower + "-" + upper + "}";
}

const char* hybridization_digit(model::Hybridization h) {
  switch (h) {
    case model::Hybridization::S: return "0";
    case model::Hybridization::Sp: return "1";
    case model::Hybridization::Sp2: return "2";
    case model::Hybridization::Sp3: return "3";
    case model::Hybridization::Sp3d: return "4";
    case model::Hybridization::Sp3d2: return "5";
    default: return "";
  }
}

// The lookup result is dereferenced without a check, so callers must first rule out numbers above
// Element::max_atomic_number. Both concrete() and the AtomTypeLeaf branch do this before calling.
std::string_view element_symbol(std::uint8_t z) {
  return model::Element::from_atomic_number(z)->symbol();
}

// The flag tells whether the text needs square brackets when it is the whole atom. run() uses it
// for a single top leaf; composite_text ignores it, since the joined expression is bracketed as a
// whole.
struct LeafText {
  std::string text;
  bool brackets = false;
};

// Writes a single atom and is meant to live for one call. It holds references to the atom, the
// parameters and the caller's chirality flag, plus a pointer into the atom's property store, so
// all of these must outlive it.
class AtomWriter {
 public:
  AtomWriter(const model::QueryAtom& atom, const SmartsWriteParams& params, bool& chirality_written,
             bool write_chirality)
      : atom_(atom),
        params_(params),
        written_(chirality_written),
        chirality_(write_chirality),
        symbol_(atom.body.props.get("smilesSymbol")) {}

  // Builds the query text in layers whose order matters: the predicate, then the atom map, then
  // the "smilesSymbol" prefix, and brackets last. Each layer can switch brackets on and none
  // switches them off.
  AtomTextResult run() {
    if (atom_.predicate_origin == model::PredicateOrigin::CarrierDerived) return concrete();
    bool brackets = false;
    std::size_t nots = 0;
    const AtomPredicate* top = strip(atom_.predicate, nots);
    // Only the parity of the removed Not nodes counts, so a doubly negated leaf is written without
    // "!".
    const bool negated = nots % 2 == 1;
    std::string text;
    if (top->node == PredicateNode::Leaf) {
      // A recursive leaf bypasses leaf_text, so it neither receives a chirality mark nor sets the
      // shared flag.
      if (std::holds_alternative<model::RecursiveSmartsLeaf>(top->leaf)) {
        auto inner = recursive_text(std::get<model::RecursiveSmartsLeaf>(top->leaf));
        if (!inner) return inner;
        text = (negated ? "!" : "") + *inner;
        brackets = true;
      } else {
        auto leaf = leaf_text(top->leaf, true);
        if (!leaf) return std::unexpected(std::move(leaf.error()));
        text = std::move(leaf->text);
        brackets = leaf->brackets;
        // A negated primitive is valid only inside brackets, so a leaf that could stand bare, such
        // as "C", becomes "[!C]".
        if (negated) {
          text.insert(text.begin(), '!');
          brackets = true;
        }
      }
    } else if (top->node == PredicateNode::Xor) {
      return std::unexpected(SmartsWriteError::XorComposite{});
    } else {
      // The flags matter only while a parent joins this text to another operand. At the top there
      // is no parent, so the result is dropped.
      std::uint32_t flags = 0;
      auto composite = composite_text(*top, negated, flags);
      if (!composite) return composite;
      text = std::move(*composite);
      // The leaf bracket flags do not survive joining, so the need for brackets is judged from the
      // finished text: "C&H1" must become "[C&H1]".
      brackets = text.size() != 1;
    }
    if (params_.include_atom_maps) {
      auto map = atom_map_text();
      if (!map) return map;
      if (!map->empty()) {
        text += ":" + *map;
        // A map number exists only in bracket atoms, so a bare "C" with map 3 has to become
        // "[C:3]".
        brackets = true;
      }
    }
    if (symbol_ != nullptr) {
      std::string symbol = core::format_property_value(*symbol_);
      // ";" binds more loosely than "," and "&", so the symbol applies to the whole predicate.
      // With text "C,N" a "," or "&" here would attach the symbol to one alternative only.
      if (!text.empty()) symbol += ";" + text;
      text = std::move(symbol);
      brackets = true;
    }
    return brackets ? "[" + text + "]" : text;
  }

 private:
  // Walks down a chain of Not nodes, adding to the caller's count, and returns the first other
  // node. A Not without children stops the walk and is returned itself; composite_text then
  // rejects it through its child count check. The pointer refers into the predicate tree and owns
  // nothing.
  static const AtomPredicate* strip(const AtomPredicate& node, std::size_t& nots) {
    const AtomPredicate* at = &node;
    while (at->node == PredicateNode::Not && !at->children.empty()) {
      at = &at->children.front();
      ++nots;
    }
    return at;
  }

  // Decides whether the next leaf may carry the mark. The mere presence of either property blocks
  // it, whatever value is stored, and so does a mark already recorded in the shared flag.
  bool may_write_chirality() const {
    const model::ChiralTag tag = atom_.body.chiral_tag;
    return chirality_ && !written_ &&
           (tag == model::ChiralTag::TetrahedralCw || tag == model::ChiralTag::TetrahedralCcw) &&
           !atom_.body.props.contains("_qatomHasStereoSet") &&
           !atom_.body.props.contains("_brokenChirality");
  }

  // Call this only after may_write_chirality() has returned true: any tag other than
  // TetrahedralCcw yields "@@", and the call uses up the one mark allowed under the shared flag.
  std::string chirality_mark() {
    written_ = true;
    return atom_.body.chiral_tag == model::ChiralTag::TetrahedralCcw ? "@" : "@@";
  }

  // The row's map number, else the text of "molAtomMapNumber"; empty when
  // there is neither.
  AtomTextResult atom_map_text() const {
    // The row's own number wins over the property. Zero is still a number here and gives "0", so
    // it is written as ":0"; only a missing value gives the empty text that run() skips.
    if (atom_.body.atom_map) return std::to_string(*atom_.body.atom_map);
    if (const model::PropertyValue* map = atom_.body.props.get("molAtomMapNumber")) {
      return core::format_property_value(*map);
    }
    return std::string();
  }

  // Writes the stored atom fields in the fixed order of a bracket atom: isotope, symbol,
  // chirality, hydrogen, charge, map. A nitrogen with a clockwise tag, one explicit hydrogen,
  // charge 1 and map 2 comes out as "[#7@@H+:2]". The result is bracketed in every case.
  AtomTextResult concrete() {
    std::string out = "[";
    // An absent isotope and a stored zero are treated alike and leave no number in the text.
    if (atom_.body.isotope.value_or(0) != 0) out += std::to_string(*atom_.body.isotope);
    // The property text overrides the element, so none of the atomic number checks below run when
    // it is present.
    if (symbol_ != nullptr) {
      out += core::format_property_value(*symbol_);
    } else if (organic_number(atom_.atomic_number) || unreadable_symbol(atom_.atomic_number)) {
      out += "#" + std::to_string(atom_.atomic_number);
    } else if (atom_.non_element || atom_.atomic_number > model::Element::max_atomic_number) {
      return std::unexpected(SmartsWriteError::Valence{model::AtomValenceError::PeriodicTableLookup{
          atom_.atomic_number, "symbol"}});
    } else {
      out += element_symbol(atom_.atomic_number);
    }
    if (may_write_chirality()) {
      out += chirality_mark();
      // The hydrogen is written only beside a chirality mark, where it counts as one of the
      // neighbours the mark orders. Without a mark the explicit hydrogen count does not appear in
      // the text.
      if (atom_.body.explicit_hydrogens == 1) out += "H";
    }
    const std::int32_t charge = atom_.body.formal_charge;
    if (charge == 1) {
      out += "+";
    } else if (charge == -1) {
      out += "-";
    } else if (charge > 1) {
      out += "+" + std::to_string(charge);
    } else if (charge < -1) {
      // The minus sign comes from the number itself, so -2 gives "-2"; the positive branch has to
      // add its "+" by hand.
      out += std::to_string(charge);
    }
    if (params_.include_atom_maps) {
      std::optional<std::int32_t> map;
      if (atom_.body.atom_map) {
        map = static_cast<std::int32_t>(*atom_.body.atom_map);
      } else if (const model::PropertyValue* stored = atom_.body.props.get("molAtomMapNumber")) {
        // Unlike the query form, which copies the property's text as it is, this form needs an
        // integer. A property that cannot be read as one fails the whole atom, with the atom's id
        // in the error.
        auto read = core::property_value_as_i32(*stored);
        if (!read) {
          return std::unexpected(SmartsWriteError::AtomMapInt{atom_.id.value, std::move(read.error())});
        }
        map = *read;
      }
      if (map) out += ":" + signed_text(*map);
    }
    return out + "]";
  }

  // Hands the nested query graph back to the graph writer with the same parameters and wraps the
  // text in "$(...)". The chirality flag is not passed along, so this atom's mark is neither used
  // up nor blocked by the call itself. A leaf without a graph is an error.
  AtomTextResult recursive_text(const model::RecursiveSmartsLeaf& leaf) const {
    if (!leaf.query().query_graph) return std::unexpected(SmartsWriteError::MissingRecursiveQueryMolecule{});
    auto inner = write_query_graph_smarts(*leaf.query().query_graph, params_);
    if (!inner) return std::unexpected(std::move(inner.error()));
    return "$(" + inner->text + ")";
  }

  // The leaf's primitive; `shortcut` lets the "smilesSymbol" property stand
  // in for the element.
  std::expected<LeafText, SmartsWriteError> leaf_text(const model::AtomPredicateLeaf& leaf,
                                                      bool shortcut) {
    auto made = plain_leaf_text(leaf, shortcut);
    if (!made) return made;
    // The mark goes right after the first non-recursive leaf visited, and later leaves find the
    // flag set. For a counter-clockwise atom, "C" joined with "H1" becomes "C@&H1". Because the
    // mark needs brackets, a leaf that could stand bare loses that option.
    if (may_write_chirality()) {
      made->text += chirality_mark();
      made->brackets = true;
    }
    return made;
  }

  // Maps each leaf type to its primitive without touching the chirality flag, which leaf_text
  // handles. The outcome is either a text, a stderr line with "*" as a placeholder, or an error
  // for leaf types not listed.
  std::expected<LeafText, SmartsWriteError> plain_leaf_text(const model::AtomPredicateLeaf& leaf,
                                                            bool shortcut) const {
    auto v = [](auto value) { return std::to_string(value); };
    auto bracketed = [](std::string text) { return LeafText{std::move(text), true}; };
    // The condition is lost from the text but writing goes on, so the SMARTS no longer says the
    // same as the query. The stderr line is the only sign of this, since the result still counts
    // as a success.
    auto warn = [](std::string_view name) {
      write_stderr_line("Cannot write SMARTS for query type : " + std::string(name) + ". Ignoring it.");
      return LeafText{"*", false};
    };
    const bool symbol_shortcut = shortcut && symbol_ != nullptr;
    return std::visit(
        [&](const auto& l) -> std::expected<LeafText, SmartsWriteError> {
          using L = std::decay_t<decltype(l)>;
          if constexpr (std::is_same_v<L, model::AtomAnyLeaf>) {
            return LeafText{"*", false};
          } else if constexpr (std::is_same_v<L, model::AtomicNumberLeaf>) {
            // The empty text is deliberate: run() puts the "smilesSymbol" value in front, and
            // combine_query_texts leaves out the separator next to an empty side.
            if (symbol_shortcut) return LeafText{"", false};
            return bracketed("#" + v(static_cast<unsigned>(l.atomic_number)));
          } else if constexpr (std::is_same_v<L, model::AtomTypeLeaf>) {
            // The property replaces only the element. The aromatic or aliphatic half of the leaf
            // is still a condition, so it stays as "a" or "A".
            if (symbol_shortcut) return LeafText{l.aromatic ? "a" : "A", false};
            // Must come before element_symbol, which does not check its argument.
            if (l.atomic_number > model::Element::max_atomic_number) {
              return std::unexpected(SmartsWriteError::AtomTypeAtomicNumber{l.atomic_number});
            }
            std::string symbol(element_symbol(l.atomic_number));
            // SMARTS shows an aromatic element by a lower-case first letter, so "C" becomes "c"
            // and "Se" becomes "se". Only the first letter changes, and a symbol that does not
            // start with A to Z is left alone.
            if (l.aromatic && !symbol.empty() && symbol[0] >= 'A' && symbol[0] <= 'Z') {
              symbol[0] = static_cast<char>(symbol[0] - 'A' + 'a');
            }
            // Elements outside the bare list need brackets, so sodium is written "[Na]" while
            // carbon stays "C".
            return LeafText{symbol, !organic_number(l.atomic_number)};
          } else if constexpr (std::is_same_v<L, model::FormalChargeLeaf> ||
                               std::is_same_v<L, model::NegativeFormalChargeLeaf>) {
            auto text = charge_text(l.value, std::is_same_v<L, model::NegativeFormalChargeLeaf>);
            if (!text) return std::unexpected(std::move(text.error()));
            return bracketed(std::move(*text));
          } else if constexpr (std::is_same_v<L, model::IsotopeLeaf>) {
            // An isotope alone names no element, so "*" follows the number, as in "[13*]". The
            // mass leaf below gives the same text, so the two cannot be told apart once written.
            return bracketed(v(l.value) + "*");
          } else if constexpr (std::is_same_v<L, model::MassLeaf>) {
            return bracketed(v(static_cast<unsigned>(l.value)) + "*");
          } else if constexpr (std::is_same_v<L, model::HydrogenCountLeaf>) {
            return bracketed("H" + v(l.value));
          } else if constexpr (std::is_same_v<L, model::HasImplicitHydrogenLeaf>) {
            return bracketed("h");
          } else if constexpr (std::is_same_v<L, model::ImplicitHydrogenCountLeaf>) {
            return bracketed("h" + v(l.value));
          } else if constexpr (std::is_same_v<L, model::ImplicitHydrogenCountLessEqualLeaf>) {
            return bracketed(range_text('h', v(static_cast<unsigned>(l.value)), ""));
          } else if constexpr (std::is_same_v<L, model::ExplicitDegreeLeaf>) {
            return bracketed("D" + v(l.value));
          } else if constexpr (std::is_same_v<L, model::ExplicitDegreeLessEqualLeaf> ||
                               std::is_same_v<L, model::DegreeLessEqualLeaf>) {
            return bracketed(range_text('D', v(static_cast<unsigned>(l.value)), ""));
          } else if constexpr (std::is_same_v<L, model::DegreeGreaterEqualLeaf>) {
            return bracketed(range_text('D', "", v(static_cast<unsigned>(l.value))));
          } else if constexpr (std::is_same_v<L, model::NonHydrogenDegreeLeaf>) {
            return bracketed("d" + v(l.value));
          } else if constexpr (std::is_same_v<L, model::NonHydrogenDegreeLessEqualLeaf>) {
            return bracketed(range_text('d', v(l.value), ""));
          } else if constexpr (std::is_same_v<L, model::NonHydrogenDegreeGreaterEqualLeaf>) {
            return bracketed(range_text('d', "", v(l.value)));
          } else if constexpr (std::is_same_v<L, model::NumHeteroatomNeighborsLeaf>) {
            return bracketed("z" + v(l.value));
          } else if constexpr (std::is_same_v<L, model::HasHeteroatomNeighborsLeaf>) {
            return bracketed("z");
          } else if constexpr (std::is_same_v<L, model::NumAliphaticHeteroatomNeighborsLeaf>) {
            return bracketed("Z" + v(l.value));
          } else if constexpr (std::is_same_v<L, model::HasAliphaticHeteroatomNeighborsLeaf>) {
            return bracketed("Z");
          } else if constexpr (std::is_same_v<L, model::RingBondCountLeaf>) {
            return bracketed("x" + v(l.value));
          } else if constexpr (std::is_same_v<L, model::RingBondCountLessEqualLeaf>) {
            return bracketed(range_text('x', v(static_cast<unsigned>(l.value)), ""));
          } else if constexpr (std::is_same_v<L, model::HasRingBondLeaf>) {
            return bracketed("x");
          } else if constexpr (std::is_same_v<L, model::AtomIsAromaticLeaf>) {
            return LeafText{l.value ? "a" : "A", false};
          } else if constexpr (std::is_same_v<L, model::IsUnsaturatedLeaf>) {
            // SMARTS has no primitive for unsaturation, so it is spelled as a recursive pattern:
            // an atom with a double, aromatic or triple bond to anything. The commas sit inside
            // "$(...)" and do not affect how the surrounding expression is joined, so no flag is
            // needed for them.
            return bracketed("$(*=,:,#*)");
          } else if constexpr (std::is_same_v<L, model::HybridizationMatchLeaf>) {
            return bracketed(std::string("^") + hybridization_digit(l.value));
          } else if constexpr (std::is_same_v<L, model::TotalDegreeLeaf>) {
            return bracketed("X" + v(l.value));
          } else if constexpr (std::is_same_v<L, model::TotalDegreeLessEqualLeaf>) {
            return bracketed(range_text('X', v(static_cast<unsigned>(l.value)), ""));
          } else if constexpr (std::is_same_v<L, model::TotalDegreeGreaterEqualLeaf>) {
            return bracketed(range_text('X', "", v(static_cast<unsigned>(l.value))));
          } else if constexpr (std::is_same_v<L, model::TotalValenceLeaf>) {
            return bracketed("v" + v(l.value));
          } else if constexpr (std::is_same_v<L, model::TotalValenceLessEqualLeaf>) {
            return bracketed(range_text('v', v(static_cast<unsigned>(l.value)), ""));
          } else if constexpr (std::is_same_v<L, model::TotalValenceGreaterEqualLeaf>) {
            return bracketed(range_text('v', "", v(static_cast<unsigned>(l.value))));
          } else if constexpr (std::is_same_v<L, model::InRingLeaf>) {
            return bracketed("R");
          } else if constexpr (std::is_same_v<L, model::NumAtomRingsLeaf>) {
            // A negative count stands for any ring membership and gives a plain "R", the same text
            // as the in-ring leaf. Zero or more is written as an exact count, such as "R2".
            return bracketed(l.value < 0 ? std::string("R") : "R" + v(l.value));
          } else if constexpr (std::is_same_v<L, model::AtomInRingOfSizeLeaf>) {
            return bracketed("k" + v(l.value));
          } else if constexpr (std::is_same_v<L, model::InRingOfSizeLessEqualLeaf>) {
            return bracketed(range_text('k', v(static_cast<unsigned>(l.value)), ""));
          } else if constexpr (std::is_same_v<L, model::InRingOfSizeGreaterEqualLeaf>) {
            return bracketed(range_text('k', "", v(static_cast<unsigned>(l.value))));
          } else if constexpr (std::is_same_v<L, model::SmallestRingSizeLeaf>) {
            return bracketed("r" + v(l.value));
          } else if constexpr (std::is_same_v<L, model::SmallestRingSizeLessEqualLeaf>) {
            return bracketed(range_text('r', v(static_cast<unsigned>(l.value)), ""));
          } else if constexpr (std::is_same_v<L, model::SmallestRingSizeGreaterEqualLeaf>) {
            return bracketed(range_text('r', "", v(static_cast<unsigned>(l.value))));
          } else if constexpr (std::is_same_v<L, model::AtomRangeLeaf>) {
            return bracketed(atom_range_text(l));
          } else if constexpr (std::is_same_v<L, model::RecursiveSmartsLeaf>) {
            auto inner = recursive_text(l);
            if (!inner) return std::unexpected(std::move(inner.error()));
            return bracketed(std::move(*inner));
          } else if constexpr (std::is_same_v<L, model::NumRadicalElectronsLeaf>) {
            return warn("AtomNumRadicalElectrons");
          } else if constexpr (std::is_same_v<L, model::HasChiralTagLeaf>) {
            return warn("AtomHasChiralTag");
          } else if constexpr (std::is_same_v<L, model::MissingChiralTagLeaf>) {
            return warn("AtomMissingChiralTag");
          } else if constexpr (std::is_same_v<L, model::ImplicitValenceLeaf>) {
            return warn("AtomImplicitValence");
          } else if constexpr (std::is_same_v<L, model::ExplicitValenceLeaf>) {
            return warn("AtomExplicitValence");
          } else if constexpr (std::is_same_v<L, model::HeavyAtomDegreeLeaf>) {
            return warn("AtomHeavyAtomDegree");
          } else if constexpr (std::is_same_v<L, model::IsBridgeheadLeaf>) {
            return warn("AtomIsBridgehead");
          } else if constexpr (std::is_same_v<L, model::AtomHasPropertyLeaf>) {
            return warn("HasProp");
          } else if constexpr (std::is_same_v<L, model::AtomPropertyValueLeaf>) {
            return warn("HasPropWithValue");
          } else {
            // AtomicNumberIn, AtomicNumberNotIn, RGroupLabel, MolFileAlias,
            // ChiralTagMatch, ChiralPermutationMatch, UnsupportedFeature.
            return std::unexpected(
                SmartsWriteError::UnsupportedAtomQuery{model::debug_string(model::AtomPredicateLeaf(l))});
          }
        },
        leaf);
  }

  static std::string atom_range_text(const model::AtomRangeLeaf& range) {
    using Q = model::RangeQuantity;
    char letter = 'D';
    // The one bound that is present in a one-sided range. For a two-sided range this holds the
    // lower bound, but the charge cases below then ignore it and take the sign from the quantity
    // alone.
    const std::int32_t single = range.bounds == model::RangeBounds::UpperOnly ? range.upper : range.lower;
    switch (range.quantity) {
      case Q::ExplicitDegree: letter = 'D'; break;
      case Q::NonHydrogenDegree: letter = 'd'; break;
      case Q::TotalDegree: letter = 'X'; break;
      case Q::TotalValence: letter = 'v'; break;
      case Q::NumAtomRings: letter = 'R'; break;
      case Q::NumHeteroatomNeighbors: letter = 'z'; break;
      case Q::NumAliphaticHeteroatomNeighbors: letter = 'Z'; break;
      case Q::MinRingSize: letter = 'r'; break;
      case Q::RingBondCount: letter = 'x'; break;
      case Q::ImplicitHydrogenCount: letter = 'h'; break;
      case Q::FormalCharge:
        letter = range.bounds != model::RangeBounds::Both && single < 0 ? '-' : '+';
        break;
      case Q::NegativeFormalCharge:
        letter = range.bounds != model::RangeBounds::Both && single < 0 ? '+' : '-';
        break;
      case Q::AtomRingSize: letter = 'k'; break;
    }
    switch (range.bounds) {
      case model::RangeBounds::LowerOnly: return range_text(letter, std::to_string(range.lower), "");
      case model::RangeBounds::UpperOnly: return range_text(letter, "", std::to_string(range.upper));
      case model::RangeBounds::Both:
        return range_text(letter, std::to_string(range.lower), std::to_string(range.upper));
    }
    return {};
  }

  // One And or Or node written with operators; `negated` writes its dual.
  AtomTextResult composite_text(const AtomPredicate& node, bool negated, std::uint32_t& flags) {
    if (node.children.size() < 2) return std::unexpected(SmartsWriteError::CompositeChildCount{"atom"});
    // The operator after negation is what counts: a negated And is written as Or, and a negated Or
    // as And. The shortcut test below uses this value too.
    const bool is_and = (node.node == PredicateNode::And) != negated;
    const std::string_view name = is_and ? "AtomAnd" : "AtomOr";
    std::string text;
    flags = 0;
    for (std::size_t i = 0; i < node.children.size(); ++i) {
      std::size_t nots = 0;
      const AtomPredicate* child = strip(node.children[i], nots);
      // Combines the child's own Not nodes with the negation coming from above, so the two cancel
      // when both apply.
      const bool child_negated = (nots % 2 == 1) != negated;
      std::string child_text;
      std::uint32_t child_flags = 0;
      if (child->node == PredicateNode::Leaf) {
        if (const auto* recursive = std::get_if<model::RecursiveSmartsLeaf>(&child->leaf)) {
          auto inner = recursive_text(*recursive);
          if (!inner) return inner;
          child_text = (child_negated ? "!" : "") + *inner;
          child_flags = kHasRecursion;
        } else {
          // The property symbol may replace the element only in the first child of a conjunction.
          // It is placed in front of the whole expression with ";", which would be wrong for one
          // alternative of an Or.
          auto leaf = leaf_text(child->leaf, i == 0 && is_and);
          if (!leaf) return std::unexpected(std::move(leaf.error()));
          child_text = (child_negated ? "!" : "") + leaf->text;
        }
      } else if (child->node == PredicateNode::Xor) {
        return std::unexpected(SmartsWriteError::XorComposite{});
      } else {
        // The negation is handed down instead of being written here, and child_flags comes back
        // with the operators used inside, which the join below depends on.
        auto inner = composite_text(*child, child_negated, child_flags);
        if (!inner) return inner;
        child_text = std::move(*inner);
      }
      // The first child has nothing to join with, so its text and flags simply start the running
      // result.
      if (i == 0) {
        text = std::move(child_text);
        flags = child_flags;
        continue;
      }
      std::uint32_t joined = 0;
      auto combined = combine_query_texts(text, flags, child_text, child_flags, name, joined);
      if (!combined) return combined;
      text = std::move(*combined);
      flags = joined;
    }
    return text;
  }

  // These members refer to the caller's objects. Setting written_ is therefore visible outside as
  // soon as a mark is produced, even if writing the atom fails later.
  const model::QueryAtom& atom_;
  const SmartsWriteParams& params_;
  bool& written_;
  bool chirality_;
  // Null when the atom has no "smilesSymbol" property; both the concrete and the query form test
  // for that.
  const model::PropertyValue* symbol_;
};

// ---- bonds -------------------------------------------------------------------

struct BondContext {
  const model::Bond& bond;
  const SmartsWriteParams& params;
  std::uint64_t atom_to_left;
};

// "/" and "\\" for a bond direction as the text meets the bond: a bond
// written from its end atom shows the opposite symbol ("F/C" is "C\\F").
std::string direction_symbol(const BondContext& c, BondDirection direction) {
  // The second half of the test keeps a bond whose two ends are the same atom unreversed. If the
  // left atom is neither end, the bond is also treated as written from its begin atom.
  const bool reversed = c.bond.end.value == c.atom_to_left && c.bond.begin.value != c.atom_to_left;
  if (direction == BondDirection::EndUpRight) return reversed ? "\\" : "/";
  if (direction == BondDirection::EndDownRight) return reversed ? "/" : "\\";
  return {};
}

AtomTextResult order_text(const BondContext& c, BondOrder order) {
  const bool directional = c.params.isomeric_smiles;
  switch (order) {
    case BondOrder::Single:
    case BondOrder::Aromatic:
      // With isomeric output on, a stored direction takes the place of "-" or ":". A bond without
      // one of the two slanted directions gets an empty symbol and falls through to the plain
      // order text.
      if (directional) {
        std::string symbol = direction_symbol(c, c.bond.direction);
        if (!symbol.empty()) return symbol;
      }
      return std::string(order == BondOrder::Single ? "-" : ":");
    case BondOrder::Double: return std::string("=");
    case BondOrder::Triple: return std::string("#");
    case BondOrder::Quadruple: return std::string("$");
    case BondOrder::Zero: return std::string("~");
    case BondOrder::Dative:
    case BondOrder::DativeRight:
    case BondOrder::DativeLeft: {
      // With dative bonds switched off they become plain single bonds, and the index checks below
      // do not apply.
      if (!c.params.include_dative_bonds) return std::string("-");
      if (c.atom_to_left > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
        return std::unexpected(SmartsWriteError::SourceAtomToLeftIndex{c.atom_to_left});
      }
      if (c.bond.begin.value > std::numeric_limits<std::uint32_t>::max()) {
        return std::unexpected(SmartsWriteError::SourceBondBeginIndex{c.bond.begin.value});
      }
      // The arrow depends only on which end was written first, not on which of the three dative
      // orders is stored. For a bond from atom 4 to atom 7, the text is "->" with atom 4 on the
      // left and "<-" with atom 7 there.
      return std::string(c.bond.begin.value == c.atom_to_left ? "->" : "<-");
    }
    // An order not listed above gives empty text and still counts as success.
    default: return std::string();
  }
}

AtomTextResult bond_leaf_text(const BondContext& c, const model::BondPredicateLeaf& leaf) {
  return std::visit(
      [&](const auto& l) -> AtomTextResult {
        using L = std::decay_t<decltype(l)>;
        if constexpr (std::is_same_v<L, model::BondAnyLeaf>) {
          return std::string("~");
        } else if constexpr (std::is_same_v<L, model::BondOrderLeaf>) {
          return order_text(c, l.order);
        } else if constexpr (std::is_same_v<L, model::BondOrderInLeaf>) {
          using O = BondOrder;
          // The vectors are compared element by element, so order and repeats matter: {Single,
          // Double} is recognised, {Double, Single} is not and ends in the error below.
          if (l.orders == std::vector<O>{O::Single, O::Double}) return std::string("-,=");
          if (l.orders == std::vector<O>{O::Double, O::Aromatic}) return std::string("=,:");
          if (l.orders == std::vector<O>{O::Single, O::Double, O::Aromatic}) return std::string("-,=,:");
          // May be empty, which here means the implicit single-or-aromatic bond. bond_operand
          // decides whether it can stay empty or must be spelled out.
          if (l.orders == std::vector<O>{O::Single, O::Aromatic}) return direction_symbol(c, c.bond.direction);
          return std::unexpected(SmartsWriteError::UnsupportedBondQuery{model::debug_string(leaf)});
        } else if constexpr (std::is_same_v<L, model::BondIsInRingLeaf>) {
          return std::string("@");
        } else if constexpr (std::is_same_v<L, model::BondDirectionLeaf>) {
          // direction_symbol returns empty text for other directions, which would read as an
          // implicit bond, so they are turned into an error here.
          if (l.value == BondDirection::EndDownRight || l.value == BondDirection::EndUpRight) {
            return direction_symbol(c, l.value);
          }
          return std::unexpected(SmartsWriteError::SourceBondDirection{l.value});
        } else if constexpr (std::is_same_v<L, model::BondHasStereoLeaf>) {
          return std::unexpected(SmartsWriteError::UnwritableBondQuery{"BondStereo"});
        } else if constexpr (std::is_same_v<L, model::BondNumRingBondsLeaf>) {
          return std::unexpected(SmartsWriteError::UnwritableBondQuery{"BondInNRings"});
        } else if constexpr (std::is_same_v<L, model::BondInRingOfSizeLeaf>) {
          return std::unexpected(SmartsWriteError::UnwritableBondQuery{"BondRingSize"});
        } else if constexpr (std::is_same_v<L, model::BondMinRingSizeLeaf>) {
          return std::unexpected(SmartsWriteError::UnwritableBondQuery{"BondMinRingSize"});
        } else if constexpr (std::is_same_v<L, model::BondHasPropertyLeaf>) {
          return std::unexpected(SmartsWriteError::UnwritableBondQuery{"HasProp"});
        } else if constexpr (std::is_same_v<L, model::BondPropertyValueLeaf>) {
          return std::unexpected(SmartsWriteError::UnwritableBondQuery{"HasPropWithValue"});
        } else {
          return std::unexpected(SmartsWriteError::UnsupportedBondQuery{model::debug_string(leaf)});
        }
      },
      leaf);
}

// One side of a join: its text and the flag bits for the operators already in it, in the form
// combine_query_texts expects.
struct BondOperand {
  std::string text;
  std::uint32_t flags = 0;
};

// One bond leaf as an operand, with its "!". The order lists ("-,=") are
// alternatives: inside a larger expression they carry the "," flag, and
// negated they become the conjunction of the negated orders ("!-&!="), since
// "!" binds to one primitive only. The implicit single-or-aromatic bond is
// empty text only where it stands alone.
std::expected<BondOperand, SmartsWriteError> bond_operand(const BondContext& c,
                                                          const model::BondPredicateLeaf& leaf,
                                                          bool negated, bool alone) {
  auto text = bond_leaf_text(c, leaf);
  if (!text) return std::unexpected(std::move(text.error()));
  if (std::holds_alternative<model::BondOrderInLeaf>(leaf)) {
    std::string list = std::move(*text);
    if (list.empty()) {
      if (alone && !negated) return BondOperand{};
      // Next to an operator or after "!" an empty text would say nothing, so the implicit bond is
      // spelled out. Negated on its own it ends up as "!-&!:".
      list = "-,:";
    }
    if (list.find(',') != std::string::npos) {
      // The "," flag protects the list when it is joined: {Single, Double} with an in-ring leaf
      // gives "-,=;@". Without the flag the join would use "&", and "-,=&@" would tie the ring
      // condition to the double bond only. A lone list meets no join, so it reports 0.
      if (!negated) return BondOperand{std::move(list), alone ? 0u : kHasOr};
      std::string conjunction;
      std::size_t from = 0;
      // For "-,=,:" the pieces start at 0, 2 and 4, giving "!-&!=&!:". The last piece has no
      // comma, so the end of the list is used instead, and stepping past it ends the loop.
      while (from <= list.size()) {
        std::size_t comma = list.find(',', from);
        if (comma == std::string::npos) comma = list.size();
        if (!conjunction.empty()) conjunction += '&';
        conjunction += "!" + list.substr(from, comma - from);
        from = comma + 1;
      }
      return BondOperand{std::move(conjunction), alone ? 0u : kHasAnd};
    }
    text = std::move(list);
  }
  return BondOperand{(negated ? "!" : "") + *text, 0};
}

// Bond counterpart of strip, but it flips the caller's flag instead of counting. The flag must
// already hold the negation inherited from above, which lets nested Not nodes cancel it.
const BondPredicate* strip_bond(const BondPredicate& node, bool& negated) {
  const BondPredicate* at = &node;
  while (at->node == PredicateNode::Not && !at->children.empty()) {
    at = &at->children.front();
    negated = !negated;
  }
  return at;
}

// Writes an And or Or of bonds, pushing negation down as composite_text does for atoms, but
// accepting exactly two children. Xor is refused on entry, which covers nested nodes as well, and
// a childless Not left by strip_bond fails the child count check.
AtomTextResult bond_composite_text(const BondContext& c, const BondPredicate& node, bool negated,
                           std::uint32_t& flags) {
  if (node.node == PredicateNode::Xor) return std::unexpected(SmartsWriteError::XorComposite{});
  if (node.children.size() != 2) return std::unexpected(SmartsWriteError::CompositeChildCount{"bond"});
  const bool is_and = (node.node == PredicateNode::And) != negated;
  std::string texts[2];
  std::uint32_t child_flags[2] = {0, 0};
  for (std::size_t i = 0; i < 2; ++i) {
    bool child_negated = negated;
    const BondPredicate* child = strip_bond(node.children[i], child_negated);
    if (child->node == PredicateNode::Leaf) {
      // Passing false for alone makes the operand report its flags and spell out the implicit
      // bond, both of which the join needs.
      auto operand = bond_operand(c, child->leaf, child_negated, false);
      if (!operand) return std::unexpected(std::move(operand.error()));
      texts[i] = std::move(operand->text);
      child_flags[i] = operand->flags;
    } else {
      auto text = bond_composite_text(c, *child, child_negated, child_flags[i]);
      if (!text) return text;
      texts[i] = std::move(*text);
    }
  }
  return combine_query_texts(texts[0], child_flags[0], texts[1], child_flags[1],
                             is_and ? "BondAnd" : "BondOr", flags);
}

}  // namespace

// Joins two texts and reports which operators the result contains. It relies on SMARTS precedence,
// where "&" binds tighter than "," and "," tighter than ";". The flags output is set only on the
// paths that pick a separator; on an error it keeps its earlier value.
std::expected<std::string, SmartsWriteError> combine_query_texts(const std::string& left,
                                                                 std::uint32_t left_flags,
                                                                 const std::string& right,
                                                                 std::uint32_t right_flags,
                                                                 std::string_view name,
                                                                 std::uint32_t& flags) {
  // The search skips the first character, so a name such as "AtomOr" matches but one that merely
  // begins with "Or" does not. "Or" is tested first and wins if both words occur.
  const std::string_view tail = name.size() > 1 ? name.substr(1) : std::string_view();
  const bool is_or = tail.find("Or") != std::string_view::npos;
  const bool is_and = !is_or && tail.find("And") != std::string_view::npos;
  if (!is_or && !is_and) return std::unexpected(SmartsWriteError::UnknownCombination{std::string(name)});
  std::string separator;
  std::uint32_t added = 0;
  if (is_or) {
    const std::uint32_t both = kHasSemi | kHasOr;
    // A side holding both ";" and "," is a conjunction over alternatives, such as "C,N;H1". Adding
    // ",O" would regroup it as (C or N) and (H1 or O), and no looser operator than ";" is left to
    // prevent that, so it is refused.
    if ((left_flags & both) == both || (right_flags & both) == both) {
      return std::unexpected(SmartsWriteError::OrAboveAndBelowAnd{});
    }
    separator = ",";
    // An "&" inside either side needs no special care here, because it binds tighter: "C&H1"
    // joined with "N" gives "C&H1,N" with the grouping intact.
    added = kHasOr;
  } else if ((left_flags & kHasOr) != 0 || (right_flags & kHasOr) != 0) {
    // With a "," on either side, "&" would grab only the nearest alternative, so the looser ";" is
    // used. Later joins still see the "," flag and go on using ";".
    separator = ";";
    added = kHasSemi;
  } else {
    separator = "&";
    added = kHasAnd;
  }
  flags = left_flags | right_flags | added;
  // An empty side, such as an element replaced by the property symbol, must not leave a stray
  // separator. The flags above still include the operator, so they can name one that is not in the
  // text.
  if (left.empty() || right.empty()) return left + right;
  return left + separator + right;
}

// A fresh writer is made for each atom, so the only state carried between atoms is
// chirality_written. The caller must pass the same variable on for a mark on one atom to block
// marks on later ones.
std::expected<std::string, SmartsWriteError> write_atom_query_smarts(const model::QueryAtom& atom,
                                                                     const SmartsWriteParams& params,
                                                                     bool& chirality_written,
                                                                     bool write_chirality) {
  return AtomWriter(atom, params, chirality_written, write_chirality).run();
}

std::expected<std::string, SmartsWriteError> write_bond_query_smarts(const model::QueryBond& bond,
                                                                     const SmartsWriteParams& params,
                                                                     std::uint64_t atom_to_left) {
  const BondContext c{bond.bond, params, atom_to_left};
  if (bond.predicate_origin == model::PredicateOrigin::CarrierDerived) {
    // The aromatic flag takes precedence over the stored order, so a bond stored as single but
    // flagged aromatic is written as ":", unless a direction symbol replaces it.
    if (bond.bond.is_aromatic) return order_text(c, BondOrder::Aromatic);
    return order_text(c, bond.bond.order);
  }
  bool negated = false;
  const BondPredicate* top = strip_bond(bond.predicate, negated);
  if (top->node == PredicateNode::Leaf) {
    // Passing true for alone allows the implicit single-or-aromatic bond to be returned as empty
    // text. Callers must therefore accept an empty string as a valid bond, not as a failure.
    auto operand = bond_operand(c, top->leaf, negated, true);
    if (!operand) return std::unexpected(std::move(operand.error()));
    return std::move(operand->text);
  }
  std::uint32_t flags = 0;
  return bond_composite_text(c, *top, negated, flags);
}

}  // namespace tarvex::smarts
