#include "smiles/atom_tokens.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/elements/periodic_table.hpp"
#include "core/values/property_i32.hpp"
#include "core/values/property_string.hpp"
#include "model/element.hpp"
#include "model/property_text.hpp"

namespace tarvex::smiles {
namespace {

using model::ChiralTag;

bool in_organic_subset(std::uint8_t z) {
  switch (z) {
    case 0: case 5: case 6: case 7: case 8: case 9: case 15: case 16: case 17: case 35: case 53:
      return true;
    default:
      return false;
  }
}

bool lower_case_when_aromatic(std::uint8_t z) {
  switch (z) {
    case 5: case 6: case 7: case 8: case 14: case 15: case 16: case 33: case 34: case 52:
      return true;
    default:
      return false;
  }
}

// Neighbours after which an organic-subset atom may still be written bare:
// the non-metals, the noble gases and the dummy atom.
constexpr bool allows_bare_neighbor(std::uint8_t z) {
  return z <= 2 || (z >= 5 && z <= 10) || (z >= 14 && z <= 18) || (z >= 33 && z <= 36) ||
         (z >= 52 && z <= 54) || z == 85 || z == 86;
}

// allows_bare_neighbor of every atomic number, made at compile time: the
// bare-symbol test asks it of each neighbour of nearly every atom written.
constexpr std::array<bool, 256> kBareNeighbors = [] {
  std::array<bool, 256> rows{};
  for (std::size_t z = 0; z < rows.size(); ++z) {
    rows[z] = allows_bare_neighbor(static_cast<std::uint8_t>(z));
  }
  return rows;
}();

struct ChiralityToken {
  std::string_view token;
  std::string_view tag_name;
  std::uint32_t maximum = 0;  // 0: no permutation number
};

// The token of every chiral tag, by its code: each atom written asks.
constexpr std::array<ChiralityToken, 9> kChiralityTokens = {{
    {"", "", 0},                                   // Unspecified
    {"@@", "", 0},                                 // TetrahedralCw
    {"@", "", 0},                                  // TetrahedralCcw
    {"", "", 0},                                   // Other
    {"", "", 0},                                   // Tetrahedral
    {"", "", 0},                                   // Allene
    {"@SP", "CHI_SQUAREPLANAR", 3},                // SquarePlanar
    {"@TB", "CHI_TRIGONALBIPYRAMIDAL", 20},        // TrigonalBipyramidal
    {"@OH", "CHI_OCTAHEDRAL", 30},                 // Octahedral
}};
static_assert(static_cast<std::size_t>(ChiralTag::TetrahedralCw) == 1 &&
              static_cast<std::size_t>(ChiralTag::TetrahedralCcw) == 2 &&
              static_cast<std::size_t>(ChiralTag::SquarePlanar) == 6 &&
              static_cast<std::size_t>(ChiralTag::TrigonalBipyramidal) == 7 &&
              static_cast<std::size_t>(ChiralTag::Octahedral) == 8);

ChiralityToken chirality_token(ChiralTag tag) {
  const auto code = static_cast<std::size_t>(tag);
  return code < kChiralityTokens.size() ? kChiralityTokens[code] : ChiralityToken{};
}

std::expected<std::int32_t, WriterError> permutation_number(const model::Atom& atom,
                                                            const EmissionAtomEntry& entry) {
  std::optional<model::PropertyValue> source;
  if (entry.permutation) {
    source = model::PropertyValue::uint32(*entry.permutation);
  } else if (const model::PropertyValue* stored = atom.body.props.get("_chiralPermutation")) {
    source = *stored;
  } else if (atom.body.chiral_permutation) {
    source = model::PropertyValue::uint32(*atom.body.chiral_permutation);
  }
  if (!source) return 0;
  auto value = core::property_value_as_i32(*source);
  if (!value) return std::unexpected(writer_int_error(value.error()));
  return *value;
}

// The tag the text states: the entry's replacement, then its inversion.
ChiralTag written_tag(const model::Atom& atom, const EmissionAtomEntry& entry) {
  ChiralTag tag = entry.tag.value_or(atom.body.chiral_tag);
  if (entry.invert) {
    if (tag == ChiralTag::TetrahedralCw) {
      tag = ChiralTag::TetrahedralCcw;
    } else if (tag == ChiralTag::TetrahedralCcw) {
      tag = ChiralTag::TetrahedralCw;
    }
  }
  return tag;
}

std::expected<std::string, WriterError> chirality_text(const model::Atom& atom,
                                                       const EmissionAtomEntry& entry) {
  const ChiralityToken token = chirality_token(written_tag(atom, entry));
  std::string text(token.token);
  if (token.maximum == 0) return text;
  const auto p = permutation_number(atom, entry);
  if (!p) return std::unexpected(p.error());
  if (static_cast<std::uint32_t>(*p) > token.maximum) {
    return std::unexpected(writer_stereo_error("invalid " + std::string(token.tag_name) +
                                               " permutation " + std::to_string(*p) +
                                               "; maximum is " + std::to_string(token.maximum)));
  }
  if (*p != 0) text += std::to_string(*p);
  return text;
}

// The first default valence of an atomic number.
struct FirstValence {
  enum State : std::uint8_t { Present, Unavailable, Empty };
  std::int32_t value = 0;
  State state = Unavailable;
};

// What writing an atom of each atomic number reads, looked up once: its
// element symbol (empty where there is no element), its first default
// valence, which the bare-symbol test asks for nearly every atom, whether it
// is in the organic subset and whether its aromatic form starts in lower case.
struct ElementToken {
  std::string_view symbol;
  FirstValence valence;
  bool organic = false;
  bool lower_when_aromatic = false;
};

// Made once, out of line and cold, so that the atom token's hot code holds
// no copy of the making.
[[gnu::noinline, gnu::cold]] std::array<ElementToken, 256> make_element_tokens() {
  std::array<ElementToken, 256> rows{};
  for (std::size_t z = 0; z < rows.size(); ++z) {
    const auto number = static_cast<std::uint8_t>(z);
    ElementToken& row = rows[z];
    if (const auto element = model::Element::from_atomic_number(number)) row.symbol = element->symbol();
    if (const auto valences = core::element_valences(number)) {
      if (valences->empty()) {
        row.valence.state = FirstValence::Empty;
      } else {
        row.valence = {valences->front(), FirstValence::Present};
      }
    }
    row.organic = in_organic_subset(number);
    row.lower_when_aromatic = lower_case_when_aromatic(number) && !row.symbol.empty() &&
                              row.symbol[0] >= 'A' && row.symbol[0] <= 'Z';
  }
  return rows;
}

[[gnu::always_inline]] inline const std::array<ElementToken, 256>& element_tokens() {
  static const std::array<ElementToken, 256> table = make_element_tokens();
  return table;
}

enum class Bare : std::uint8_t { No, Yes, NoValenceList, EmptyValenceList };

// Out of line and cold: only an organic-subset element without default
// valences gets here.
[[gnu::noinline, gnu::cold]] WriterError valence_list_error(std::uint8_t z, Bare bare) {
  return writer_valence_error(std::string(bare == Bare::NoValenceList
                                              ? "default valence list is unavailable for atomic number "
                                              : "default valence list is empty for atomic number ") +
                              std::to_string(z));
}

// Whether an organic-subset atom needs no bracket; an element without a
// default valence is an error once the cheaper tests have passed. Inlined:
// nearly every atom written asks.
[[gnu::always_inline]] inline Bare writes_bare(const model::TopologyBlock& topology, std::size_t atom,
                                               const ElementToken& element, bool custom,
                                               std::string_view chirality, std::int32_t explicit_valence,
                                               std::int32_t implicit_hydrogens,
                                               const SmilesWriteParams& params, bool no_metal_atoms) {
  const model::Atom& row = topology.atoms[atom];
  const auto& body = row.body;
  if (custom || params.all_hydrogens_explicit || !element.organic || body.formal_charge != 0) {
    return Bare::No;
  }
  if (params.isomeric_smiles && (body.isotope.has_value() || !chirality.empty())) return Bare::No;
  if (body.atom_map.has_value()) return Bare::No;
  const FirstValence valence = element.valence;
  if (valence.state == FirstValence::Unavailable) return Bare::NoValenceList;
  if (valence.state == FirstValence::Empty) return Bare::EmptyValenceList;
  if (body.radical_electrons != 0) return Bare::No;
  if ((row.atomic_number == 7 || row.atomic_number == 15) && body.explicit_hydrogens > 0 &&
      body.is_aromatic) {
    return Bare::No;
  }
  const std::int32_t h = implicit_hydrogens < 0 ? 0 : implicit_hydrogens;
  if (!(h + explicit_valence == valence.value || (h == 0 && body.explicit_hydrogens == 0))) {
    return Bare::No;
  }
  return no_metal_atoms ||
                 !has_metal_neighbor(model::adjacency_neighbors(topology.adjacency, atom), topology.atoms)
             ? Bare::Yes
             : Bare::No;
}

[[gnu::always_inline]] inline void append_symbol(std::string& out, std::string_view symbol,
                                                 bool lower_first) {
  if (symbol.empty()) return;
  out += lower_first ? static_cast<char>(symbol[0] - 'A' + 'a') : symbol[0];
  if (symbol.size() > 1) out.append(symbol.data() + 1, symbol.size() - 1);
}

// The bracket form; out of line, as about one atom in ten needs it.
[[gnu::noinline]] void append_bracket_atom(std::string& out, const model::AtomProperties& body,
                                           const SmilesWriteParams& params, std::string_view symbol,
                                           bool lower_first, std::string_view chirality,
                                           std::int32_t implicit_hydrogens) {
  out += '[';
  if (params.isomeric_smiles && body.isotope) out += std::to_string(*body.isotope);
  append_symbol(out, symbol, lower_first);
  out += chirality;
  const std::int32_t hydrogens =
      (implicit_hydrogens < 0 ? 0 : implicit_hydrogens) + static_cast<std::int32_t>(body.explicit_hydrogens);
  if (hydrogens > 0) {
    out += 'H';
    if (hydrogens > 1) out += std::to_string(hydrogens);
  }
  const int charge = body.formal_charge;
  if (charge == 1) {
    out += '+';
  } else if (charge == -1) {
    out += '-';
  } else if (charge > 1) {
    out += '+';
    out += std::to_string(charge);
  } else if (charge < -1) {
    out += '-';
    out += std::to_string(-charge);
  }
  if (body.atom_map) {
    out += ':';
    out += std::to_string(*body.atom_map);
  }
  out += ']';
}

}  // namespace

bool has_metal_neighbor(std::span<const model::AdjacencyEntry> neighbors,
                        std::span<const model::Atom> atoms) {
  for (const auto& entry : neighbors) {
    if (entry.neighbor.index() < atoms.size() &&
        !kBareNeighbors[atoms[entry.neighbor.index()].atomic_number]) {
      return true;
    }
  }
  return false;
}

bool has_no_metal_atoms(std::span<const model::Atom> atoms) {
  for (const model::Atom& atom : atoms) {
    if (!kBareNeighbors[atom.atomic_number]) return false;
  }
  return true;
}

namespace {

// The stored properties an atom token reads, found in one walk over the
// atom's store rather than a lookup each: most atoms hold none of them.
struct TokenProperties {
  const model::PropertyValue* symbol = nullptr;
  bool broken_chirality = false;
  const model::PropertyValue* label = nullptr;
};

constexpr std::string_view kTokenSymbolKey = "smilesSymbol";
constexpr std::string_view kBrokenChiralityKey = "_brokenChirality";
constexpr std::string_view kSupplementalLabelKey = "_supplementalSmilesLabel";

// model::text_prefix made at compile time: the first eight bytes of the
// text, zero-padded, in memory order.
constexpr std::uint64_t constant_prefix(std::string_view text) {
  std::array<char, 8> bytes{};
  for (std::size_t i = 0; i < bytes.size() && i < text.size(); ++i) bytes[i] = text[i];
  return std::bit_cast<std::uint64_t>(bytes);
}

TokenProperties token_properties(const model::PropertyStore& props) {
  constexpr std::uint64_t symbol_prefix = constant_prefix(kTokenSymbolKey);
  constexpr std::uint64_t broken_prefix = constant_prefix(kBrokenChiralityKey);
  constexpr std::uint64_t label_prefix = constant_prefix(kSupplementalLabelKey);
  TokenProperties found;
  // Keys of a store are distinct, so each is met at most once.
  for (const auto& [key, value] : props.pairs()) {
    if (key.equals(kTokenSymbolKey, symbol_prefix)) {
      found.symbol = &value;
    } else if (key.equals(kBrokenChiralityKey, broken_prefix)) {
      found.broken_chirality = true;
    } else if (key.equals(kSupplementalLabelKey, label_prefix)) {
      found.label = &value;
    }
  }
  return found;
}

// The token of an atom whose symbol or chirality is made as text: a custom
// symbol, an atomic number without an element (an error) or a chirality
// with a permutation number. Out of line: nearly every atom is written from
// its element's own symbol and a fixed chirality token.
[[gnu::noinline]] std::expected<void, WriterError> append_made_atom_token(
    const model::TopologyBlock& topology, std::size_t atom, const EmissionAtomEntry& entry,
    std::int32_t explicit_valence, std::int32_t implicit_hydrogens, const SmilesWriteParams& params,
    std::string& out, bool no_metal_atoms, const TokenProperties& stored_properties) {
  const model::Atom& row = topology.atoms[atom];
  const auto& body = row.body;
  const ElementToken& element = element_tokens()[row.atomic_number];
  std::string custom_symbol;
  std::string_view symbol;
  bool custom = false;
  if (const model::PropertyValue* stored = stored_properties.symbol) {
    custom_symbol = core::format_property_value(*stored);
    symbol = custom_symbol;
    custom = true;
  } else if (!element.symbol.empty()) {
    symbol = element.symbol;
  } else {
    return std::unexpected(writer_valence_error("default valence list is unavailable for atomic number " +
                                                std::to_string(row.atomic_number)));
  }
  const bool lower_first = !params.kekule && !symbol.empty() && body.is_aromatic &&
                           symbol[0] >= 'A' && symbol[0] <= 'Z' &&
                           lower_case_when_aromatic(row.atomic_number);
  std::string_view chirality;
  std::string numbered_chirality;
  if (params.isomeric_smiles && !stored_properties.broken_chirality) {
    const ChiralityToken token = chirality_token(written_tag(row, entry));
    if (token.maximum == 0) {
      chirality = token.token;
    } else {
      auto text = chirality_text(row, entry);
      if (!text) return std::unexpected(text.error());
      numbered_chirality = std::move(*text);
      chirality = numbered_chirality;
    }
  }
  const Bare bare = writes_bare(topology, atom, element, custom, chirality, explicit_valence,
                                implicit_hydrogens, params, no_metal_atoms);
  if (bare == Bare::NoValenceList || bare == Bare::EmptyValenceList) {
    return std::unexpected(valence_list_error(row.atomic_number, bare));
  }
  if (bare == Bare::Yes) {
    append_symbol(out, symbol, lower_first);
  } else {
    append_bracket_atom(out, body, params, symbol, lower_first, chirality, implicit_hydrogens);
  }
  if (stored_properties.label != nullptr) {
    out += core::format_property_value(*stored_properties.label);
  }
  return {};
}

}  // namespace

void append_supplemental_label(const model::PropertyStore& props, std::string& text) {
  if (const model::PropertyValue* label = props.get("_supplementalSmilesLabel")) {
    text += core::format_property_value(*label);
  }
}

std::expected<void, WriterError> append_atom_token(const model::TopologyBlock& topology,
                                                   std::size_t atom, const EmissionAtomEntry& entry,
                                                   std::int32_t explicit_valence,
                                                   std::int32_t implicit_hydrogens,
                                                   const SmilesWriteParams& params,
                                                   std::string& out, bool no_metal_atoms) {
  const model::Atom& row = topology.atoms[atom];
  const auto& body = row.body;
  const TokenProperties stored_properties = token_properties(body.props);
  const ElementToken& element = element_tokens()[row.atomic_number];
  // Nearly every atom: its element's own symbol and a fixed chirality token,
  // written from the tables without making any text.
  ChiralityToken chirality;
  if (params.isomeric_smiles && !stored_properties.broken_chirality) {
    chirality = chirality_token(written_tag(row, entry));
  }
  if (stored_properties.symbol != nullptr || element.symbol.empty() || chirality.maximum != 0) {
    return append_made_atom_token(topology, atom, entry, explicit_valence, implicit_hydrogens, params, out,
                                  no_metal_atoms, stored_properties);
  }
  const bool lower_first = !params.kekule && body.is_aromatic && element.lower_when_aromatic;
  const Bare bare = writes_bare(topology, atom, element, false, chirality.token, explicit_valence,
                                implicit_hydrogens, params, no_metal_atoms);
  if (bare == Bare::Yes) {
    append_symbol(out, element.symbol, lower_first);
  } else if (bare == Bare::No) {
    append_bracket_atom(out, body, params, element.symbol, lower_first, chirality.token, implicit_hydrogens);
  } else {
    return std::unexpected(valence_list_error(row.atomic_number, bare));
  }
  if (stored_properties.label != nullptr) {
    out += core::format_property_value(*stored_properties.label);
  }
  return {};
}

std::expected<std::string, WriterError> write_atom_token(const model::TopologyBlock& topology,
                                                         std::size_t atom,
                                                         const EmissionAtomEntry& entry,
                                                         std::int32_t explicit_valence,
                                                         std::int32_t implicit_hydrogens,
                                                         const SmilesWriteParams& params) {
  std::string out;
  if (auto ok = append_atom_token(topology, atom, entry, explicit_valence, implicit_hydrogens,
                                  params, out);
      !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  return out;
}

}  // namespace tarvex::smiles
