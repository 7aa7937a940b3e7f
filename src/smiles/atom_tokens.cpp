#include "smiles/atom_tokens.hpp"

#include <array>
#include <cstdint>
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

ChiralityToken chirality_token(ChiralTag tag) {
  switch (tag) {
    case ChiralTag::TetrahedralCw: return {"@@", "", 0};
    case ChiralTag::TetrahedralCcw: return {"@", "", 0};
    case ChiralTag::SquarePlanar: return {"@SP", "CHI_SQUAREPLANAR", 3};
    case ChiralTag::TrigonalBipyramidal: return {"@TB", "CHI_TRIGONALBIPYRAMIDAL", 20};
    case ChiralTag::Octahedral: return {"@OH", "CHI_OCTAHEDRAL", 30};
    default: return {"", "", 0};
  }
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

// The first default valence of every atomic number, looked up once: the
// bare-symbol test asks it for nearly every atom written.
struct FirstValence {
  enum State : std::uint8_t { Present, Unavailable, Empty };
  std::int32_t value = 0;
  State state = Unavailable;
};

const std::array<FirstValence, 256>& first_valences() {
  static const std::array<FirstValence, 256> table = [] {
    std::array<FirstValence, 256> rows{};
    for (std::size_t z = 0; z < rows.size(); ++z) {
      const auto valences = core::element_valences(static_cast<std::uint8_t>(z));
      if (!valences) continue;
      if (valences->empty()) {
        rows[z].state = FirstValence::Empty;
      } else {
        rows[z] = {valences->front(), FirstValence::Present};
      }
    }
    return rows;
  }();
  return table;
}

// The element symbol of every atomic number (empty where there is no
// element), looked up once: every atom written asks for its symbol.
const std::array<std::string_view, 256>& element_symbols() {
  static const std::array<std::string_view, 256> table = [] {
    std::array<std::string_view, 256> rows{};
    for (std::size_t z = 0; z < rows.size(); ++z) {
      if (const auto element = model::Element::from_atomic_number(static_cast<std::uint8_t>(z))) {
        rows[z] = element->symbol();
      }
    }
    return rows;
  }();
  return table;
}

// Whether an organic-subset atom needs no bracket; an element without a
// default valence is an error once the cheaper tests have passed.
std::expected<bool, WriterError> writes_bare(const model::TopologyBlock& topology, std::size_t atom,
                                             bool custom, std::string_view chirality,
                                             std::int32_t explicit_valence,
                                             std::int32_t implicit_hydrogens,
                                             const SmilesWriteParams& params,
                                             bool no_metal_atoms) {
  const model::Atom& row = topology.atoms[atom];
  const auto& body = row.body;
  if (custom || params.all_hydrogens_explicit || !in_organic_subset(row.atomic_number) ||
      body.formal_charge != 0) {
    return false;
  }
  if (params.isomeric_smiles && (body.isotope.has_value() || !chirality.empty())) return false;
  if (body.atom_map.has_value()) return false;
  const FirstValence valence = first_valences()[row.atomic_number];
  if (valence.state == FirstValence::Unavailable) {
    return std::unexpected(writer_valence_error("default valence list is unavailable for atomic number " +
                                                std::to_string(row.atomic_number)));
  }
  if (valence.state == FirstValence::Empty) {
    return std::unexpected(writer_valence_error("default valence list is empty for atomic number " +
                                                std::to_string(row.atomic_number)));
  }
  if (body.radical_electrons != 0) return false;
  if ((row.atomic_number == 7 || row.atomic_number == 15) && body.explicit_hydrogens > 0 &&
      body.is_aromatic) {
    return false;
  }
  const std::int32_t h = implicit_hydrogens < 0 ? 0 : implicit_hydrogens;
  if (!(h + explicit_valence == valence.value || (h == 0 && body.explicit_hydrogens == 0))) {
    return false;
  }
  return no_metal_atoms ||
         !has_metal_neighbor(model::adjacency_neighbors(topology.adjacency, atom), topology.atoms);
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

TokenProperties token_properties(const model::PropertyStore& props) {
  static const std::uint64_t symbol_prefix = model::text_prefix(kTokenSymbolKey);
  static const std::uint64_t broken_prefix = model::text_prefix(kBrokenChiralityKey);
  static const std::uint64_t label_prefix = model::text_prefix(kSupplementalLabelKey);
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
  // The element's own symbol is read in place; only a custom one is made.
  std::string custom_symbol;
  std::string_view symbol;
  bool custom = false;
  if (const model::PropertyValue* stored = stored_properties.symbol) {
    custom_symbol = core::format_property_value(*stored);
    symbol = custom_symbol;
    custom = true;
  } else if (const std::string_view own = element_symbols()[row.atomic_number]; !own.empty()) {
    symbol = own;
  } else {
    return std::unexpected(writer_valence_error("default valence list is unavailable for atomic number " +
                                                std::to_string(row.atomic_number)));
  }
  const bool lower_first = !params.kekule && !symbol.empty() && body.is_aromatic &&
                           symbol[0] >= 'A' && symbol[0] <= 'Z' &&
                           lower_case_when_aromatic(row.atomic_number);
  // Tags without a permutation number are a fixed token (most atoms have
  // none); only the others are made as text.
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
  const auto bare = writes_bare(topology, atom, custom, chirality, explicit_valence,
                                implicit_hydrogens, params, no_metal_atoms);
  if (!bare) return std::unexpected(bare.error());
  const auto append_symbol = [&] {
    if (symbol.empty()) return;
    out += lower_first ? static_cast<char>(symbol[0] - 'A' + 'a') : symbol[0];
    if (symbol.size() > 1) out.append(symbol.substr(1));
  };
  if (*bare) {
    append_symbol();
  } else {
    out += '[';
    if (params.isomeric_smiles && body.isotope) out += std::to_string(*body.isotope);
    append_symbol();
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
