#include "bio/selection.hpp"

#include <charconv>
#include <cstdlib>
#include <string>

#include "bio/number_format.hpp"
#include "bio/pdb/pdb_fields.hpp"
#include "model/element.hpp"

namespace tarvex::bio {
namespace {

using errors::SelectionParseError;
using SelectionParse = std::expected<void, SelectionParseError>;

constexpr std::string_view kChainForbidden = "[]()!/*.:;";
constexpr std::string_view kNameForbidden = "-[]()!/*.:;";

bool cid_metal(std::size_t z) {
  return (z >= 3 && z <= 4) || (z >= 11 && z <= 13) || (z >= 19 && z <= 32) ||
         (z >= 37 && z <= 51) || (z >= 55 && z <= 84) || (z >= 87 && z <= 116);
}

std::string cid_element_symbol(std::size_t index) {
  if (index == 0) return "X";
  if (index == 119) return "D";
  return std::string(model::Element::from_atomic_number(static_cast<std::uint8_t>(index))->symbol());
}

// An element index of a one- or two-character symbol, 0 when unknown.
std::size_t cid_element_index(std::string_view symbol) {
  const auto upper = [](char c) { return static_cast<char>(c & ~0x20); };
  const char c1 = symbol.empty() ? 0 : upper(symbol[0]);
  const char c2 = symbol.size() < 2 ? 0 : upper(symbol[1]);
  const auto one = [](char c) -> std::size_t {
    if (c == 'D') return 119;
    return element_from_symbol_field(static_cast<std::uint8_t>(c), ' ').atomic_number;
  };
  if (c1 == 0 || c1 == ' ') return one(c2);
  if (c2 <= 13 || c2 == ' ') return one(c1);
  for (std::size_t z = 1; z <= 118; ++z) {
    const std::string sym = cid_element_symbol(z);
    if (sym.size() == 2 && upper(sym[0]) == c1 && upper(sym[1]) == c2) return z;
  }
  return 0;
}

SelectionParseError syntax(std::string_view text, std::optional<std::string> info, std::size_t position) {
  return SelectionParseError::Syntax{std::string(text), std::move(info), position};
}

struct CidParser {
  std::string_view text;
  BioSelection selection;

  SelectionParse list(std::size_t start, std::size_t end, std::string_view forbidden, CidList& out) {
    out = CidList{};
    std::size_t i = start;
    if (i >= end) return {};  // an empty field selects everything
    if (text[i] == '*') {
      ++i;
    } else {
      out.all = false;
      if (i < end && text[i] == '!') {
        out.inverted = true;
        ++i;
      }
    }
    out.text = std::string(text.substr(i, end - i));
    if (out.all) out.text.clear();
    for (std::size_t k = i; k < end; ++k) {
      if (forbidden.find(text[k]) != std::string_view::npos) {
        return std::unexpected(syntax(text, std::string(" ('") + text[k] + "' in a list)", k));
      }
    }
    return {};
  }

  // A signed decimal integer as strtol reads one; nothing consumed for none.
  std::expected<std::optional<std::int32_t>, SelectionParseError> integer(std::size_t& i) {
    std::size_t k = i;
    if (k < text.size() && (text[k] == '-' || text[k] == '+')) ++k;
    const std::size_t digits = k;
    while (k < text.size() && text[k] >= '0' && text[k] <= '9') ++k;
    if (k == digits) return std::optional<std::int32_t>{};
    std::int64_t value = 0;
    bool overflow = false;
    for (std::size_t d = digits; d < k; ++d) {
      value = value * 10 + (text[d] - '0');
      if (value > std::int64_t{INT32_MAX} + 1) overflow = true;
    }
    if (text[i] == '-') value = -value;
    if (overflow || value > INT32_MAX || value < INT32_MIN) {
      return std::unexpected(SelectionParseError::SequenceNumberRange{std::string(text.substr(i, k - i))});
    }
    i = k;
    return std::optional<std::int32_t>{static_cast<std::int32_t>(value)};
  }

  std::expected<CidSeqId, SelectionParseError> seqid(std::size_t& i, std::int32_t fallback) {
    CidSeqId id{fallback, ' '};
    bool consumed = false;
    if (i < text.size() && text[i] == '*') {
      id.ins_code = '*';
      ++i;
      consumed = true;
    } else if (i < text.size() && (text[i] == '-' || (text[i] >= '0' && text[i] <= '9'))) {
      auto read = integer(i);
      if (!read) return std::unexpected(read.error());
      if (*read) {
        id.number = **read;
        consumed = true;
      } else {
        id.number = 0;
      }
    }
    if (i < text.size() && text[i] == '.') ++i;
    if (consumed && i < text.size() &&
        ((text[i] >= 'A' && text[i] <= 'Z') || (text[i] >= 'a' && text[i] <= 'z') || text[i] == '*')) {
      id.ins_code = text[i++];
    }
    return id;
  }

  std::size_t field_end(std::size_t i, std::string_view stops) const {
    while (i < text.size() && stops.find(text[i]) == std::string_view::npos) ++i;
    return i;
  }

  SelectionParse residue_field(std::size_t& i) {
    const std::size_t end = field_end(i, "/;");
    if (i < end && text[i] == '(') {
      selection.from_seqid = {INT32_MIN, '*'};
    } else {
      auto from = seqid(i, INT32_MIN);
      if (!from) return std::unexpected(from.error());
      selection.from_seqid = *from;
    }
    if (i < end && text[i] == '(') {
      const std::size_t close = text.find(')', i);
      const std::size_t list_end = close == std::string_view::npos ? end : std::min(close, end);
      if (auto r = list(i + 1, list_end, kNameForbidden, selection.residue_names); !r) return r;
      i = close == std::string_view::npos ? end : std::min(close + 1, end);
    }
    if (i < end && text[i] == '.') ++i;
    if (i < end && text[i] == '*') ++i;
    if (i < end && text[i] == '-') {
      ++i;
      auto to = seqid(i, INT32_MAX);
      if (!to) return std::unexpected(to.error());
      selection.to_seqid = *to;
    } else {
      selection.to_seqid = selection.from_seqid.number == INT32_MIN ? CidSeqId{INT32_MAX, '*'}
                                                                     : selection.from_seqid;
    }
    if (i != end) return std::unexpected(syntax(text, " (at residue)", 0));
    return {};
  }

  SelectionParse element_list(std::size_t start, std::size_t end) {
    std::array<bool, 120> flags{};
    std::size_t i = start;
    bool inverted = false;
    if (i < end && text[i] == '!') {
      inverted = true;
      ++i;
    } else if (i < end && text[i] == '*') {
      return {};
    }
    if (inverted) flags.fill(true);
    while (i <= end) {
      std::size_t comma = text.find(',', i);
      if (comma == std::string_view::npos || comma > end) comma = end;
      const std::string_view item = text.substr(i, comma - i);
      const auto set = [&](std::size_t index) { flags[index] = !inverted; };
      if (item == "metals" || item == "nonmetals") {
        for (std::size_t z = 0; z < 120; ++z) {
          if (cid_metal(z) == (item == "metals")) set(z);
        }
      } else if (item.size() == 1 || item.size() == 2) {
        const std::size_t index = cid_element_index(item);
        const bool unknown_symbol = (item[0] & ~0x20) == 'X' && item.size() == 1;
        if (index == 0 && !unknown_symbol) {
          return std::unexpected(syntax(text, " (invalid element in [...])", 0));
        }
        set(index);
      } else {
        return std::unexpected(syntax(text, " in [...]", 0));
      }
      i = comma + 1;
    }
    selection.elements = flags;
    return {};
  }

  SelectionParse atom_field(std::size_t& i) {
    const std::size_t end = field_end(i, ":;[");
    if (auto r = list(i, end, kNameForbidden, selection.atom_names); !r) return r;
    i = end;
    if (i < text.size() && text[i] == '[') {
      const std::size_t close = text.find(']', i);
      if (close == std::string_view::npos) return std::unexpected(syntax(text, " (no matching ']')", 0));
      if (auto r = element_list(i + 1, close); !r) return r;
      i = close + 1;
    }
    if (i < text.size() && text[i] == ':') {
      ++i;
      const std::size_t alt_end = field_end(i, ";");
      if (auto r = list(i, alt_end, kNameForbidden, selection.altlocs); !r) return r;
      i = alt_end;
    }
    return {};
  }

  SelectionParse properties(std::size_t i) {
    while (i < text.size()) {
      if (text[i] == ';') ++i;
      std::size_t end = field_end(i, ";");
      std::string_view item = text.substr(i, end - i);
      while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
      while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
      if (item.find_first_of("<=>") != std::string_view::npos) {
        CidInequality test;
        if (item.empty() || (item[0] != 'q' && item[0] != 'b')) {
          return std::unexpected(syntax(text, " (property " + std::string(item) + ")", i));
        }
        test.property = item[0];
        std::size_t k = 1;
        while (k < item.size() && item[k] == ' ') ++k;
        if (k >= item.size() || std::string_view("<=>").find(item[k]) == std::string_view::npos) {
          return std::unexpected(syntax(text, " (relation in " + std::string(item) + ")", i));
        }
        test.relation = item[k] == '<' ? -1 : item[k] == '=' ? 0 : 1;
        ++k;
        const SourceNumber number = parse_source_number(item.substr(k));
        if (number.status != 2) return std::unexpected(syntax(text, " (expected number)", i));
        std::size_t after = k + number.consumed;
        while (after < item.size() && item[after] == ' ') ++after;
        if (after != item.size()) {
          return std::unexpected(syntax(text, " (number in " + std::string(item) + ")", i));
        }
        test.value = number.value;
        selection.inequalities.push_back(test);
      } else {
        CidList types;
        types.all = false;
        std::string_view words = item;
        if (!words.empty() && words[0] == '*') {
          types.all = true;
        } else if (!words.empty() && words[0] == '!') {
          types.inverted = true;
          words.remove_prefix(1);
        }
        if (!types.all) {
          types.text = std::string(words);
          bool polymer = false, solvent = false;
          std::size_t w = 0;
          while (w <= words.size()) {
            std::size_t comma = words.find(',', w);
            if (comma == std::string_view::npos) comma = words.size();
            const std::string_view word = words.substr(w, comma - w);
            if (word == "polymer") polymer = true;
            else if (word == "solvent") solvent = true;
            else return std::unexpected(syntax(text, " at " + std::string(word), 0));
            w = comma + 1;
          }
          selection.entity_flags = {};
          selection.entity_flags[static_cast<std::size_t>(EntityKind::Polymer)] = polymer != types.inverted;
          selection.entity_flags[static_cast<std::size_t>(EntityKind::Water)] = solvent != types.inverted;
          selection.entity_flags[static_cast<std::size_t>(EntityKind::Unknown)] = types.inverted;
        }
        selection.entity_types = types;
      }
      i = end;
    }
    return {};
  }

  SelectionParse parse() {
    if (text.empty() || text == "*") return {};
    std::size_t i = 0;
    enum class Start { Chain, Residue, Atom } start = Start::Chain;
    if (text[0] == '/') {
      i = 1;
      const std::size_t end = field_end(i, "/;");
      if (i < end && text[i] != '*') {
        std::size_t k = i;
        auto number = integer(k);
        if (!number) return std::unexpected(number.error());
        selection.model = number->value_or(0);
        if (k != end) return std::unexpected(syntax(text, " (at model number)", 0));
      }
      i = end;
      if (i >= text.size() || text[i] == ';') return properties(i);
      ++i;  // the '/' before the chain field
    } else if ((text[0] >= '0' && text[0] <= '9') || text[0] == '(' || text[0] == '-' || text[0] == '.') {
      start = Start::Residue;
    } else {
      const std::size_t first = text.find_first_of("(/:;[");
      if (first != std::string_view::npos && text[first] == '(') start = Start::Residue;
      else if (first != std::string_view::npos && (text[first] == ':' || text[first] == '[')) start = Start::Atom;
    }
    if (start == Start::Chain) {
      const std::size_t end = field_end(i, "/;");
      if (auto r = list(i, end, kChainForbidden, selection.chain_ids); !r) return r;
      i = end;
      if (i >= text.size() || text[i] == ';') return properties(i);
      ++i;
      start = Start::Residue;
    }
    if (start == Start::Residue) {
      if (auto r = residue_field(i); !r) return r;
      if (i >= text.size() || text[i] == ';') return properties(i);
      ++i;
    }
    if (auto r = atom_field(i); !r) return r;
    return properties(i);
  }
};

std::string cid_list_text(const CidList& list) {
  if (list.all) return "*";
  return (list.inverted ? "!" : "") + list.text;
}

std::string cid_seqid_text(const CidSeqId& id) {
  std::string out = std::to_string(id.number);
  if (id.ins_code != '*') {
    out.push_back('.');
    if (id.ins_code != ' ') out.push_back(id.ins_code);
  }
  return out;
}

bool open_end(std::int32_t number) { return number == INT32_MIN || number == INT32_MAX; }

}  // namespace

bool CidList::has(std::string_view name) const {
  if (all) return true;
  bool found = text == name;
  std::size_t start = 0;
  while (!found && start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    found = std::string_view(text).substr(start, comma - start) == name;
    start = comma + 1;
  }
  return found != inverted;
}

std::expected<BioSelection, SelectionParseError> from_cid(std::string_view text) {
  CidParser parser{text, {}};
  if (auto parsed = parser.parse(); !parsed) return std::unexpected(parsed.error());
  return parser.selection;
}

std::string to_cid(const BioSelection& s) {
  std::string out = "/";
  if (s.model != 0) out += std::to_string(s.model);
  out += "/" + cid_list_text(s.chain_ids) + "/";
  if (!open_end(s.from_seqid.number)) out += cid_seqid_text(s.from_seqid);
  if (!s.residue_names.all) out += "(" + cid_list_text(s.residue_names) + ")";
  if (!(open_end(s.from_seqid.number) && open_end(s.to_seqid.number)) && !(s.from_seqid == s.to_seqid)) {
    out += "-";
    if (!open_end(s.to_seqid.number)) out += cid_seqid_text(s.to_seqid);
  }
  out += "/";
  if (!s.atom_names.all) out += cid_list_text(s.atom_names);
  if (s.elements) {
    std::size_t set = 0;
    for (const bool flag : *s.elements) set += flag;
    const bool inverted = set > 64;
    out += inverted ? "[!" : "[";
    bool first = true;
    for (std::size_t z = 0; z < 120; ++z) {
      if ((*s.elements)[z] == inverted) continue;
      if (!first) out += ",";
      out += cid_element_symbol(z);
      first = false;
    }
    out += "]";
  }
  if (!s.altlocs.all) out += ":" + cid_list_text(s.altlocs);
  if (!s.entity_types.all) out += ";" + cid_list_text(s.entity_types);
  for (const CidInequality& test : s.inequalities) {
    out += ";";
    out.push_back(test.property);
    out += test.relation < 0 ? "<" : test.relation == 0 ? "=" : ">";
    out += format_cif_general_number(test.value, 9);
  }
  return out;
}

bool selection_keeps_model(const BioSelection& s, const BioModelRow& model) {
  return s.model == 0 || model.source_model_number == s.model;
}

bool selection_keeps_residue(const BioSelection& s, const BioResidueRow& residue,
                             BioCoordinateFormat format) {
  if (!s.entity_types.all) {
    const auto kind = static_cast<std::size_t>(residue.entity_kind);
    if (kind >= s.entity_flags.size() || !s.entity_flags[kind]) return false;
  }
  if (!s.residue_names.has(residue_name_text(residue.name, format))) return false;
  const bool numbered = residue.source.seq_id && residue.source.seq_id->has_number();
  const std::int32_t n = numbered ? residue.source.seq_id->seq_num : INT32_MIN;
  const auto code = static_cast<unsigned char>(
      residue.source.seq_id && residue.source.seq_id->ins_code ? *residue.source.seq_id->ins_code : ' ');
  const auto from_code = static_cast<unsigned char>(s.from_seqid.ins_code);
  const auto to_code = static_cast<unsigned char>(s.to_seqid.ins_code);
  const bool after = n > s.from_seqid.number ||
                     (n == s.from_seqid.number && (s.from_seqid.ins_code == '*' || code >= from_code));
  const bool before = n < s.to_seqid.number ||
                      (n == s.to_seqid.number && (s.to_seqid.ins_code == '*' || to_code >= code));
  return after && before;
}

bool selection_keeps_atom(const BioSelection& s, const BioAtomRow& atom, BioCoordinateFormat format) {
  if (!s.atom_names.has(atom_name_text(atom.name, format))) return false;
  if (s.elements) {
    std::size_t index = atom.element;
    if (atom.element == 1 && atom.isotope_mass_number == 2) index = 119;
    if (index >= 120 || !(*s.elements)[index]) return false;
  }
  const char altloc = atom.altloc ? static_cast<char>(*atom.altloc) : 0;
  if (!s.altlocs.has(altloc ? std::string_view(&altloc, 1) : std::string_view{})) return false;
  for (const CidInequality& test : s.inequalities) {
    const float value = static_cast<float>(test.property == 'q' ? atom.occupancy : atom.b_iso);
    const float limit = static_cast<float>(test.value);
    const bool passes = test.relation < 0 ? value < limit : test.relation == 0 ? value == limit : value > limit;
    if (!passes) return false;
  }
  return true;
}

std::expected<std::vector<BioAtomId>, errors::SelectionMatchError> selected_atom_ids(
    const BioStructure& structure, const BioSelection& s) {
  std::vector<BioAtomId> ids;
  const BioCoordinateFormat format = structure.input_format();
  for (const BioModelRow& model : structure.models()) {
    if (!model.source_model_number) return std::unexpected(errors::SelectionMatchError::ModelWithoutNumber{});
    if (!selection_keeps_model(s, model)) continue;
    for (std::uint64_t c = model.chain_span.start; c < model.chain_span.end(); ++c) {
      const BioChainRow& chain = structure.chains()[c];
      std::string_view name;
      if (chain.source.auth_chain_id) name = chain.source.auth_chain_id->text();
      else if (chain.source.label_asym_id) name = *chain.source.label_asym_id;
      else return std::unexpected(errors::SelectionMatchError::ChainWithoutIdentity{});
      if (!s.chain_ids.has(name)) continue;
      for (std::uint64_t r = chain.residue_span.start; r < chain.residue_span.end(); ++r) {
        const BioResidueRow& residue = structure.residues()[r];
        if (!selection_keeps_residue(s, residue, format)) continue;
        for (std::uint64_t a = residue.atom_span.start; a < residue.atom_span.end(); ++a) {
          if (selection_keeps_atom(s, structure.atoms()[a], format)) ids.push_back(static_cast<BioAtomId>(a));
        }
      }
    }
  }
  return ids;
}

}  // namespace tarvex::bio

namespace tarvex::bio {

std::expected<BioStructure, errors::BioSelectionCopyError> with_selection(const BioStructure& structure,
                                                                           const BioSelection& s) {
  using errors::BioSelectionCopyError;
  const BioCoordinateFormat format = structure.input_format();
  std::vector<BioModelRow> models;
  std::vector<BioChainRow> chains;
  std::vector<BioResidueRow> residues;
  std::vector<BioAtomRow> atoms;
  BioCoordinateBlock coordinates;
  for (const BioModelRow& model : structure.models()) {
    if (!model.source_model_number) return std::unexpected(BioSelectionCopyError::ModelWithoutNumber{});
    if (!selection_keeps_model(s, model)) continue;
    BioModelRow new_model{{static_cast<std::uint32_t>(chains.size()), 0}, model.source_model_number};
    for (std::uint64_t c = model.chain_span.start; c < model.chain_span.end(); ++c) {
      const BioChainRow& chain = structure.chains()[c];
      std::string_view name;
      if (chain.source.auth_chain_id) name = chain.source.auth_chain_id->text();
      else if (chain.source.label_asym_id) name = *chain.source.label_asym_id;
      else return std::unexpected(BioSelectionCopyError::ChainWithoutIdentity{});
      if (!s.chain_ids.has(name)) continue;
      BioChainRow new_chain = chain;
      new_chain.model_id = static_cast<BioModelId>(models.size());
      new_chain.residue_span = {static_cast<std::uint32_t>(residues.size()), 0};
      for (std::uint64_t r = chain.residue_span.start; r < chain.residue_span.end(); ++r) {
        const BioResidueRow& residue = structure.residues()[r];
        if (!selection_keeps_residue(s, residue, format)) continue;
        BioResidueRow new_residue = residue;
        new_residue.chain_id = static_cast<BioChainId>(chains.size());
        new_residue.kind = residue_kind_of(residue.residue_info_kind);
        new_residue.atom_span = {static_cast<std::uint32_t>(atoms.size()), 0};
        for (std::uint64_t a = residue.atom_span.start; a < residue.atom_span.end(); ++a) {
          const BioAtomRow& atom = structure.atoms()[a];
          if (!selection_keeps_atom(s, atom, format)) continue;
          BioAtomRow new_atom = atom;
          new_atom.residue_id = static_cast<BioResidueId>(residues.size());
          new_atom.pdb_coordinate_text.reset();
          atoms.push_back(new_atom);
          coordinates.positions.push_back(structure.position(static_cast<BioAtomId>(a)).value_or(Vector3{}));
        }
        new_residue.atom_span.len = static_cast<std::uint32_t>(atoms.size() - new_residue.atom_span.start);
        residues.push_back(std::move(new_residue));
      }
      new_chain.residue_span.len = static_cast<std::uint32_t>(residues.size() - new_chain.residue_span.start);
      chains.push_back(std::move(new_chain));
    }
    new_model.chain_span.len = static_cast<std::uint32_t>(chains.size() - new_model.chain_span.start);
    models.push_back(new_model);
  }
  const BioStructureSourceState& old = structure.source_state();
  BioStructureSourceState state;
  state.name = old.name;
  state.resolution = old.resolution;
  state.has_origx = old.has_origx;
  state.origx = old.origx;
  state.info = old.info;
  state.raw_remarks = old.raw_remarks;
  auto made = structure.with_hierarchy(std::move(models), std::move(chains), std::move(residues),
                                       std::move(atoms), std::move(coordinates), std::move(state));
  if (!made) return std::unexpected(BioSelectionCopyError::Structure{made.error()});
  return std::move(*made);
}

std::expected<void, errors::BioSelectionCopyError> retain_selection(BioStructure& structure,
                                                                    const BioSelection& selection) {
  auto copied = with_selection(structure, selection);
  if (!copied) return std::unexpected(copied.error());
  structure = std::move(*copied);
  return {};
}

}  // namespace tarvex::bio
