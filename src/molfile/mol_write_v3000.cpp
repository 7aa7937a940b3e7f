// The V3000 connection table: header, CTAB with its COUNTS line, the ATOM,
// BOND, SGROUP and COLLECTION blocks, "M  END".
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/stereo/atropisomer_groups.hpp"
#include "errors/stereo_assignment_errors.hpp"
#include "errors/stereo_errors.hpp"
#include "model/adjacency.hpp"
#include "molfile/mol_write.hpp"
#include "molfile/mol_write_lines.hpp"
#include "molfile/mol_write_sgroups.hpp"
#include "molfile/v3000.hpp"

namespace tarvex::molfile {

using errors::DetachedWriteError;
using errors::MolWriteError;
using namespace write_detail;

namespace {

// The returned std::unexpected converts to any std::expected whose error type is MolWriteError, so
// the same helper serves functions that yield nothing and the one that yields the finished text.
std::unexpected<MolWriteError> v3000_write_fail(MolWriteError error) { return std::unexpected(std::move(error)); }

void append_decimal(std::string& out, std::int64_t value) { append_int(out, value, 0); }

// The data groups that tell zero-order bonds and the bonds whose order the
// bond block has no type for: a ZBO group of the zero-order bonds, a ZBO
// group per such order naming it in its data, and the hydrogen counts (HYD)
// and charges (ZCH) of their atoms. The reader sets those orders only after
// it has read the atoms' valences, which count them as nothing: the HYD
// group then gives each atom its hydrogens back.
std::vector<model::SubstanceGroup> zero_order_groups(const PreparedMolBlock& prepared) {
  const auto& topology = prepared.topology();
  std::vector<model::BondId> zero_bonds;
  // Keyed by order code, so the groups made from it come out in ascending code order, whatever the
  // order of the bonds.
  std::map<std::uint32_t, std::vector<model::BondId>> unheld;
  // A sorted set: an atom shared by several of these bonds is listed once, and atoms run in
  // ascending order.
  std::set<std::uint64_t> ends;
  for (const auto& bond : topology.bonds) {
    // Zero-order bonds are gathered with or without a query. The other orders are looked up only
    // when the block carries no query; with one, the code stays 0 and the bond is passed over.
    if (bond.order == model::BondOrder::Zero) {
      zero_bonds.push_back(bond.id);
    } else if (const std::uint32_t code = prepared.query == nullptr ? unheld_order_code(bond, true) : 0;
               code != 0) {
      unheld[code].push_back(bond.id);
    } else {
      continue;
    }
    ends.insert(bond.begin.value);
    ends.insert(bond.end.value);
  }
  // With no such bond there are no groups at all, so neither the COUNTS line nor the SGROUP block
  // changes for ordinary molecules.
  if (ends.empty()) return {};
  std::vector<model::AtomId> atoms;
  std::string hydrogens;
  std::string charges;
  // Atoms, hydrogen counts and charges are filled in the same pass because the lists match by
  // position. For atoms 0 and 3 with 2 and 0 hydrogens and charges 0 and 1, the strings become
  // "2;0" and "0;1".
  for (const std::uint64_t a : ends) {
    atoms.push_back(model::AtomId(a));
    const model::Atom& atom = topology.atoms[a];
    std::int64_t count = atom.body.explicit_hydrogens;
    // Implicit hydrogens are added to the explicit ones only if the atom allows them and the
    // valence table has a row for it; otherwise the explicit count stands alone.
    if (!atom.body.no_implicit && a < prepared.valence_rows().implicit_hydrogens.size()) {
      count += prepared.valence_rows().implicit_hydrogens[a];
    }
    if (!hydrogens.empty()) hydrogens.push_back(';');
    hydrogens += std::to_string(count);
    if (!charges.empty()) charges.push_back(';');
    charges += std::to_string(atom.body.formal_charge);
  }
  std::vector<model::SubstanceGroup> groups;
  // The reference returned points into the groups vector, and the next call may move its elements.
  // Use it within the same statement, as the calls below do.
  const auto add = [&](std::string_view name, std::vector<std::string> values) -> model::SubstanceGroup& {
    auto& group = groups.emplace_back();
    group.id = model::SubstanceGroupId(groups.size() - 1);
    group.kind.code = model::SubstanceGroupKindCode::Data;
    group.atoms = atoms;
    group.data = model::SGroupData{};
    group.data->field_name = name;
    group.data->values = std::move(values);
    return group;
  };
  // The group of true zero-order bonds has no data value; that is what sets it apart from the
  // groups of the next line, whose single value is the order code in decimal.
  if (!zero_bonds.empty()) add("ZBO", {}).bonds = std::move(zero_bonds);
  for (auto& [code, bonds] : unheld) add("ZBO", {std::to_string(code)}).bonds = std::move(bonds);
  // All counts travel as one joined value, not as one value per atom; the charges below do the
  // same.
  add("HYD", {hydrogens});
  add("ZCH", {charges});
  return groups;
}

// Why a text value of an atom or bond line does not come back as its own
// field, which the reader cuts from the line at blanks and tabs outside
// parentheses and double quotes, and which holds one equals sign: the first
// cause in the text.
std::string field_value_fault(std::string_view text) {
  // Nesting depth of parentheses. Blanks, tabs and quotes count as faults only at depth 0, so "(2
  // 5 7)" passes through the loop without one.
  int depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Tested before the depth is looked at, so an equals sign is a fault inside parentheses too.
    if (c == '=') return "it holds an equals sign, which would make the field unreadable";
    if (c == '(') ++depth;
    // A closing parenthesis with no open partner is ignored and does not take the depth below
    // zero.
    if (c == ')' && depth > 0) --depth;
    if (depth != 0) continue;
    if (c == '"') {
      // Two quotes in a row are stepped over as a pair, so the second is not taken for an opening
      // quote.
      if (i + 1 < text.size() && text[i + 1] == '"') {
        ++i;
        continue;
      }
      return "it holds a double quote, which would open a quoted field";
    }
    if (c == ' ' || c == '\t') return "it holds a blank or a tab, which would end the field there";
  }
  if (depth != 0) {
    return "it opens a parenthesis that it does not close, which would take in what follows it";
  }
  // Reached when the caller found that the text does not read back, yet none of the causes above
  // applies.
  return "it would not read back as one field";
}

// The text values of one atom or bond line (SEQNAME, CLASS, ENDPTS, ...),
// each checked, when texts are checked, as the reader cuts the line into
// fields. Whether a value comes back whole depends on what follows it (a
// further field, the blank after a value ending in "-" or a carriage
// return, or the end of the line), so each is checked once that is known.
class LineTexts {
 public:
  LineTexts(bool check, std::string_view owner, std::uint64_t index)
      : check_(check), owner_(owner), index_(index) {}

  // The field `keyword`=`text` was put.
  std::expected<void, MolWriteError> text(std::string_view keyword, std::string_view text) {
    if (!check_) return {};
    // A new text field is also the further field that follows the previous one, so the earlier
    // value is settled before its keyword and text are overwritten.
    if (auto done = field(); !done) return done;
    keyword_ = keyword;
    // The text is copied because the caller's string is a local that is gone by the time the value
    // is settled.
    text_.assign(text);
    pending_ = true;
    return {};
  }
  // A further field was put. Most lines hold no text value: nothing to do.
  std::expected<void, MolWriteError> field() {
    if (!pending_) return {};
    // What follows matters only as a separate field, so a short placeholder field stands for
    // whichever one was really put.
    return settle(" X=0");
  }
  // The line ends, after a blank when `blank`.
  std::expected<void, MolWriteError> end(bool blank) {
    if (!pending_) return {};
    return settle(blank ? " " : "");
  }

 private:
  // Rebuilds the field with what follows it and cuts it with the V3000 split functions. For "A B"
  // under SEQNAME with a field after it, the line "SEQNAME=A B X=0" gives three tokens where two
  // are expected, so the value is refused and field_value_fault names the blank.
  std::expected<void, MolWriteError> settle(std::string_view after) {
    pending_ = false;
    std::string reason;
    // The split below works on a single line, so a line feed is looked for first and has its own
    // reason.
    if (text_.find('\n') != std::string::npos) {
      reason = "it holds a line feed, which would end the line there";
    } else {
      const std::string field = std::string(keyword_) + "=" + text_;
      const std::string line = field + std::string(after);
      const std::vector<std::string_view> tokens = split_v3000_tokens(line);
      // The placeholder " X=0" adds a second token; a lone blank or nothing at all adds none.
      const std::size_t fields = after.size() > 1 ? 2 : 1;
      const auto parsed = tokens.empty() ? std::nullopt : split_v3000_field(tokens[0]);
      // The token count shows that nothing was split off or swallowed, the first token that the
      // field is whole, and the parsed value that the cut at the equals sign gives back the exact
      // text.
      if (tokens.size() == fields && tokens[0] == field && parsed && parsed->value == text_) {
        return {};
      }
      reason = field_value_fault(text_);
    }
    return std::unexpected(MolWriteError(MolWriteError::UnwritableText{
        std::string(keyword_) + " field of " + std::string(owner_) + " " + std::to_string(index_),
        std::move(reason)}));
  }

  bool check_;
  std::string_view owner_;
  std::uint64_t index_;
  bool pending_ = false;
  // Not owned: the keyword must outlive this object. The callers pass string literals or entries
  // of a static table. The same holds for owner_.
  std::string_view keyword_;
  std::string text_;
};

// The atom properties the V3000 atom line reads, found in one pass over
// the store.
struct V3000AtomKeys {
  // In each of these pointers null means that the atom lacks the property. The others point at
  // values held by the atom's property store, so they are of use only while that store stays
  // unchanged.
  const model::PropertyValue* rlabel = nullptr;         // "_MolFileRLabel"
  const model::PropertyValue* attach_order = nullptr;   // "molAttachOrder"
  const model::PropertyValue* attach_point = nullptr;   // "molAttachPoint"
  const model::PropertyValue* seq_id = nullptr;         // "molAtomSeqId"
  const model::PropertyValue* seq_name = nullptr;       // "molAtomSeqName"
  const model::PropertyValue* exact_change = nullptr;   // "molRxnExactChange"
  const model::PropertyValue* stereo_care = nullptr;    // "molStereoCare"
  const model::PropertyValue* subst_count = nullptr;    // "molSubstCount"
  const model::PropertyValue* ring_bonds = nullptr;     // "molRingBondCount"
  const model::PropertyValue* atom_class = nullptr;     // "molAtomClass"
};

V3000AtomKeys v3000_atom_keys(const model::PropertyStore& store) {
  V3000AtomKeys keys;
  if (store.empty()) return keys;
  for (const auto& [key, value] : store.pairs()) {
    const std::string_view name = key.view();
    if (name == "_MolFileRLabel") {
      keys.rlabel = &value;
    } else if (name == "molAttachOrder") {
      keys.attach_order = &value;
    } else if (name == "molAttachPoint") {
      keys.attach_point = &value;
    } else if (name == "molAtomSeqId") {
      keys.seq_id = &value;
    } else if (name == "molAtomSeqName") {
      keys.seq_name = &value;
    } else if (name == "molRxnExactChange") {
      keys.exact_change = &value;
    } else if (name == "molStereoCare") {
      keys.stereo_care = &value;
    } else if (name == "molSubstCount") {
      keys.subst_count = &value;
    } else if (name == "molRingBondCount") {
      keys.ring_bonds = &value;
    } else if (name == "molAtomClass") {
      keys.atom_class = &value;
    }
  }
  return keys;
}

// Puts the fixed columns first, then optional fields where they hold something to say. An error
// can return after part of the line has been put; write_v3000_mol_block then drops its whole
// output, so no half line gets out.
std::expected<void, MolWriteError> append_v3000_atom_line(LineWriter& line,
                                                    const PreparedMolBlock& prepared,
                                                    std::uint64_t a, std::uint8_t parity,
                                                    std::uint64_t precision, std::string& scratch) {
  const model::Atom& atom = prepared.topology().atoms[a];
  // Two numbers are in play: the position a gives the number written to the file, while the id
  // finds the query, the coordinates and the atom named in property errors.
  const std::uint64_t id = atom.id.value;
  const model::QueryAtom* query = query_atom_of(prepared, id);
  const V3000AtomKeys keys = v3000_atom_keys(atom.body.props);
  std::string_view symbol;
  std::optional<AtomListQuery> list;
  // Any-heavy and hetero queries are not tried as element lists; they go to atom_symbol_view along
  // with plain atoms.
  if (query != nullptr && !is_any_heavy(query->predicate) && !is_hetero(query->predicate)) {
    list = atom_list_of_query(*query);
  }
  if (list) {
    std::string joined;
    for (const std::uint8_t number : list->atomic_numbers) {
      auto element = element_symbol(number);
      if (!element) return std::unexpected(std::move(element.error()));
      if (!joined.empty()) joined.push_back(',');
      joined.append(*element);
    }
    // Numbers 7 and 8 give [N,O]. The negated form is put in double quotes because it holds a
    // blank, which would otherwise end the symbol field after NOT.
    scratch = list->negated ? "\"NOT [" + joined + "]\"" : "[" + joined + "]";
    // The symbol is only a view, here into scratch, so scratch must not be changed until the
    // symbol has been put on the line.
    symbol = scratch;
  } else {
    auto text = atom_symbol_view(atom, query, keys.rlabel != nullptr, scratch);
    if (!text) return std::unexpected(std::move(text.error()));
    symbol = *text;
  }
  std::array<double, 3> xyz{0, 0, 0};
  // Without coordinates, or for an id beyond the rows, the atom is written at the origin, since
  // the three columns are required.
  if (prepared.has_coordinates && id < prepared.row_count()) xyz = prepared.row(id);
  // The cast cannot overflow because write_v3000_mol_block refuses a precision above 65535.
  const int decimals = static_cast<int>(precision);
  line.put("M  V30 ");
  line.integer(a + 1, 0);
  line.put(' ');
  line.put(symbol);
  for (const double v : xyz) {
    line.put(' ');
    line.fixed(v, decimals, 0);
  }
  line.put(' ');
  line.integer(atom.body.atom_map.value_or(0), 0);
  if (parity != 0) {
    line.put(" CFG=");
    line.integer(parity, 0);
  }
  if (atom.body.formal_charge != 0) {
    line.put(" CHG=");
    line.integer(atom.body.formal_charge, 0);
  }
  // Both conditions are needed to leave MASS out: a real element with an R label keeps its mass,
  // and so does a dummy atom without a label.
  if (atom.body.isotope && !(atom.atomic_number == 0 && keys.rlabel != nullptr)) {
    line.put(" MASS=");
    line.integer(*atom.body.isotope, 0);
  }
  // Worked out before RAD although VAL is written after it, because the radical code depends on
  // the valence field.
  auto valence = valence_field(prepared, a);
  if (!valence) return std::unexpected(std::move(valence.error()));
  if (atom.body.radical_electrons != 0) {
    // An atom with radical electrons can still get code 0, and then no RAD is written.
    if (const std::uint32_t code = radical_code(prepared, a, *valence); code != 0) {
      line.put(" RAD=");
      line.integer(code, 0);
    }
  }
  if (*valence != 0) {
    line.put(" VAL=");
    // 15 is the V2000 code for a valence of zero, which V3000 writes as -1. A field of 0 means
    // that no valence is stated, so VAL is left out.
    line.integer(*valence == 15 ? -1 : static_cast<std::int64_t>(*valence), 0);
  }
  if (keys.rlabel != nullptr) {
    auto label = read_u32(*keys.rlabel);
    if (!label) return std::unexpected(std::move(label.error()));
    // The parentheses hold a count and then that many labels; the count is fixed at one, so label
    // 3 gives RGROUPS=(1 3).
    line.put(" RGROUPS=(1 ");
    line.integer(*label, 0);
    line.put(')');
  }
  // A line whose last byte is "-" continues on the next, and a last carriage
  // return is taken for the line end: a text value ending so is followed by
  // a blank when it ends the line.
  bool text_ends_line_open = false;
  LineTexts texts(prepared.check_texts, "atom", a);
  // Puts an integer field, or nothing if the property is absent or zero; a value that cannot be
  // read as an integer is an error.
  const auto integer = [&](std::string_view keyword, const model::PropertyValue* value,
                           std::string_view key) -> std::expected<void, MolWriteError> {
    if (value == nullptr) return {};
    auto read = read_i32_value(value, key, id, std::nullopt);
    if (!read) return std::unexpected(std::move(read.error()));
    // Returning here leaves both the open-end flag and a pending text check as they were, which is
    // right because nothing was put after that text.
    if (*read == 0) return {};
    // The line now ends in a digit, so an earlier text ending in "-" no longer threatens the line
    // end.
    text_ends_line_open = false;
    line.put(' ');
    line.put(keyword);
    line.put('=');
    line.integer(*read, 0);
    return texts.field();
  };
  const auto text = [&](std::string_view keyword,
                        const model::PropertyValue* value) -> std::expected<void, MolWriteError> {
    if (value == nullptr) return {};
    line.put(' ');
    line.put(keyword);
    line.put('=');
    const std::string written = property_text(*value);
    line.put(written);
    text_ends_line_open = !written.empty() && (written.back() == '-' || written.back() == '\r');
    return texts.text(keyword, written);
  };
  if (auto done = integer("ATTCHORD", keys.attach_order, "molAttachOrder"); !done) return done;
  if (auto done = integer("ATTCHPT", keys.attach_point, "molAttachPoint"); !done) return done;
  if (auto done = integer("SEQID", keys.seq_id, "molAtomSeqId"); !done) return done;
  // If the name is "A-" and SUBST=2 follows, that field clears the flag and no blank is added. If
  // nothing follows, the line ends in "SEQNAME=A- ".
  if (auto done = text("SEQNAME", keys.seq_name); !done) return done;
  if (auto done = integer("EXACHG", keys.exact_change, "molRxnExactChange"); !done) return done;
  if (const auto flag = atom.body.mol_inversion_flag; flag && (*flag == 1 || *flag == 2)) {
    text_ends_line_open = false;
    line.put(" INVRET=");
    line.integer(*flag, 0);
    if (auto done = texts.field(); !done) return done;
  }
  if (auto done = integer("STBOX", keys.stereo_care, "molStereoCare"); !done) return done;
  if (auto done = integer("SUBST", keys.subst_count, "molSubstCount"); !done) return done;
  if (auto done = integer("RBCNT", keys.ring_bonds, "molRingBondCount"); !done) return done;
  if (auto done = text("CLASS", keys.atom_class); !done) return done;
  // The check is told about the blank that the next statement puts, so both must use the same
  // flag.
  if (auto done = texts.end(text_ends_line_open); !done) return done;
  if (text_ends_line_open) line.put(' ');
  line.put('\n');
  return {};
}

std::expected<void, MolWriteError> append_bond_line(LineWriter& line,
                                                    const PreparedMolBlock& prepared,
                                                    std::uint64_t b,
                                                    const core::BondStereoMarking& mark) {
  const model::Bond& bond = prepared.topology().bonds[b];
  std::optional<std::uint32_t> cfg;
  // CFG is 1 for a wedge, 3 for a dash and 2 for either. A double bond of unknown geometry gets 2
  // only if it was not aromatic; other directions write no CFG.
  switch (mark.direction) {
    case model::BondDirection::BeginWedge: cfg = 1; break;
    case model::BondDirection::BeginDash: cfg = 3; break;
    case model::BondDirection::EitherDouble:
      if (!was_aromatic(prepared, b)) cfg = 2;
      break;
    case model::BondDirection::Unknown: cfg = 2; break;
    default: break;
  }
  const BondLineFields fields = bond_line_fields(prepared, bond, b, mark, plain_bond_type(bond, true));
  line.put("M  V30 ");
  line.integer(b + 1, 0);
  line.put(' ');
  line.integer(fields.type, 0);
  line.put(' ');
  line.integer(fields.first + 1, 0);
  line.put(' ');
  line.integer(fields.second + 1, 0);
  if (cfg) {
    line.put(" CFG=");
    line.integer(*cfg, 0);
  }
  if (fields.topology != 0) {
    line.put(" TOPO=");
    line.integer(fields.topology, 0);
  }
  // The properties the line writes, found in one pass over the store.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kTexts = {{
      {"RXCTR", "molReactStatus"},
      {"STBOX", "molStereoCare"},
      {"ENDPTS", "_MolFileBondEndPts"},
      {"ATTACH", "_MolFileBondAttach"},
  }};
  // Entry k belongs to row k of kTexts, which also sets the order of the fields on the line. RXCTR
  // must stay in the first row because the checks below take values[0] for the reaction status.
  std::array<const model::PropertyValue*, kTexts.size()> values{};
  if (!bond.properties.empty()) {
    for (const auto& [key, value] : bond.properties.pairs()) {
      for (std::size_t k = 0; k < kTexts.size(); ++k) {
        if (key.view() == kTexts[k].second) values[k] = &value;
      }
    }
  }
  if (const model::PropertyValue* status = values[0]) {
    // The reaction status is checked before the loop below turns it into text, since as text an
    // integer list would no longer be told from a valid value.
    if (status->if_int_vector() != nullptr) {
      return v3000_write_fail(detached(
          DetachedWriteError::Atom{"molfile integer property has an invalid value"}));
    }
    // The bound is 2 to the power 31, the first value a signed 32-bit integer cannot hold:
    // 2147483647 passes and 2147483648 is refused.
    if (const auto* value = status->if_uint(); value != nullptr && *value >= 2147483648U) {
      return v3000_write_fail(detached(DetachedWriteError::UnsignedPropertyOverflow{
          "molReactStatus", *value, std::nullopt, bond.id.value}));
    }
  }
  // As on atom lines, a last text value ending in "-" or a carriage return
  // is followed by a blank.
  bool text_ends_line_open = false;
  LineTexts texts(prepared.check_texts, "bond", b);
  for (std::size_t k = 0; k < kTexts.size(); ++k) {
    if (values[k] == nullptr) continue;
    const std::string text = property_text(*values[k]);
    // The comparison is made on the text, so a number 0 and a string "0" are both left out. Flag
    // and pending check keep describing the last field really put.
    if (text == "0") continue;
    line.put(' ');
    line.put(kTexts[k].first);
    line.put('=');
    line.put(text);
    text_ends_line_open = !text.empty() && (text.back() == '-' || text.back() == '\r');
    if (auto done = texts.text(kTexts[k].first, text); !done) return done;
  }
  if (auto done = texts.end(text_ends_line_open); !done) return done;
  if (text_ends_line_open) line.put(' ');
  line.put('\n');
  return {};
}

// Group numbers of one kind: kept write ids first, then the free numbers in
// group order.
void number_groups(const std::vector<model::StereoGroup>& groups, model::StereoGroupKind kind,
                   std::vector<std::uint32_t>& numbers) {
  // Expects the entries of this kind in numbers to be 0, which stands for not yet numbered. Three
  // Or groups with write ids 2, 2 and 0 get 2, 1 and 3: the first keeps its id, the second takes
  // the first free number, and the third skips the kept 2.
  std::set<std::uint32_t> kept;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (groups[g].kind != kind || groups[g].write_id == 0) continue;
    // Only the first group with a given write id keeps it; a repeat stays at 0 and is numbered in
    // the second pass.
    if (kept.insert(groups[g].write_id).second) numbers[g] = groups[g].write_id;
  }
  std::uint32_t counter = 0;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (groups[g].kind != kind || numbers[g] != 0) continue;
    // The counter only moves forward and steps over kept ids, so no two groups of the kind share a
    // number.
    do {
      ++counter;
    } while (kept.contains(counter));
    numbers[g] = counter;
  }
}

}  // namespace

std::expected<void, MolWriteError> write_v3000_collections(std::string& out,
                                                           const model::TopologyBlock& topology,
                                                           const core::WedgeSelection* wedges) {
  // Built before the test for empty groups, so an error from this step is reported even when there
  // is no collection to write. Row g holds the members of group g.
  auto rows = core::build_stereo_group_rows(topology, topology.stereo_groups,
                                            wedges != nullptr ? &wedges->wedges : nullptr);
  if (!rows) return v3000_write_fail(MolWriteError::Atropisomer{std::move(rows.error())});
  const auto& groups = topology.stereo_groups;
  if (groups.empty()) return {};
  std::vector<std::uint32_t> numbers(groups.size(), 0);
  // Or and And groups are numbered apart within one vector, since each call touches only its own
  // kind. STEREL1 and STERAC1 can therefore stand side by side.
  number_groups(groups, model::StereoGroupKind::Or, numbers);
  number_groups(groups, model::StereoGroupKind::And, numbers);
  // The block is collected apart and appended to the output in one go at the end.
  std::string block = "M  V30 BEGIN COLLECTION\n";
  for (std::size_t g = 0; g < groups.size(); ++g) {
    std::string line = "M  V30 MDLV30/";
    switch (groups[g].kind) {
      case model::StereoGroupKind::Absolute: line.append("STEABS"); break;
      case model::StereoGroupKind::Or: line.append("STEREL" + std::to_string(numbers[g])); break;
      case model::StereoGroupKind::And: line.append("STERAC" + std::to_string(numbers[g])); break;
    }
    const auto& members = (*rows)[g];
    line.append(" ATOMS=(");
    // The member count comes first, then the atoms counted from 1: atoms 0, 2 and 4 in Or group 1
    // give "M  V30 MDLV30/STEREL1 ATOMS=(3 1 3 5)".
    line.append(std::to_string(members.size()));
    for (const std::uint64_t atom : members) {
      const std::string number = std::to_string(atom + 1);
      line.push_back(' ');
      // The blank is already on the line when the length is tested, so a wrapped line keeps it
      // before the "-" and the numbers stay apart once the lines are joined. Text of up to 77
      // characters, that blank and the "-" make at most 79.
      if (line.size() + number.size() > 77) {
        block.append(line);
        block.append("-\n");
        line = "M  V30 ";
      }
      line.append(number);
    }
    block.append(line);
    block.append(")\n");
  }
  block.append("M  V30 END COLLECTION\n");
  out.append(block);
  return {};
}

std::expected<std::string, MolWriteError> write_v3000_mol_block(const PreparedMolBlock& prepared,
                                                                std::uint64_t precision,
                                                                bool include_stereo) {
  // Refused before any output is built; the atom lines later narrow this value to an int.
  if (precision > 65535) {
    return v3000_write_fail(MolWriteError::Value{"coordinate precision " + std::to_string(precision) +
                                     " is above 65535"});
  }
  const model::TopologyBlock& topology = prepared.topology();
  const BondMarks marks = bond_marks(prepared);
  // The marks carry two separate failures. This one counts only when stereo is asked for; the
  // other is tested before the bond block whatever include_stereo says.
  if (include_stereo && !topology.bonds.empty() && marks.check_failure) {
    return std::unexpected(*marks.check_failure);
  }
  auto chiral = chiral_flag(prepared);
  if (!chiral) return std::unexpected(std::move(chiral.error()));
  // Made ahead of the header because the COUNTS line needs their number; the SGROUP block below
  // writes this same list.
  const std::vector<model::SubstanceGroup> zero_groups = zero_order_groups(prepared);

  std::string out;
  // A rough guess of line lengths that only saves regrowth; longer lines are still written in
  // full.
  out.reserve(256 + topology.atoms.size() * 60 + topology.bonds.size() * 24);
  if (auto header = append_header(out, prepared); !header) {
    return std::unexpected(std::move(header.error()));
  }
  // The old-style counts line holds zeros and the version tag; the real numbers stand in the
  // COUNTS line of the CTAB.
  out.append("  0  0  0  0  0  0  0  0  0  0999 V3000\n");
  out.append("M  V30 BEGIN CTAB\n");
  out.append("M  V30 COUNTS ");
  append_decimal(out, static_cast<std::int64_t>(topology.atoms.size()));
  out.push_back(' ');
  append_decimal(out, static_cast<std::int64_t>(topology.bonds.size()));
  out.push_back(' ');
  // Must equal the number of groups written in the SGROUP block, so the writer's own groups are
  // counted with the caller's.
  append_decimal(out,
                 static_cast<std::int64_t>(topology.substance_groups.size() + zero_groups.size()));
  // The fixed 0 is the count of 3D constraints, of which this writer puts none.
  out.append(" 0 ");
  append_decimal(out, *chiral);
  out.push_back('\n');

  const std::vector<std::uint8_t> parities = atom_parities(prepared);
  {
    // The braces end this writer's life before the code below appends to the same string directly
    // again.
    LineWriter line(out);
    // Shared by all atom lines so that its storage is reused; each line may overwrite it.
    std::string scratch;
    line.put("M  V30 BEGIN ATOM\n");
    for (std::uint64_t a = 0; a < topology.atoms.size(); ++a) {
      const std::uint8_t parity = parity_of(parities, a);
      if (auto done = append_v3000_atom_line(line, prepared, a, parity, precision, scratch); !done) {
        return std::unexpected(std::move(done.error()));
      }
    }
    line.put("M  V30 END ATOM\n");
    if (!topology.bonds.empty()) {
      // Tested only once the atom block is done, so an error in an atom line is reported ahead of
      // it, and a molecule without bonds does not fail on it.
      if (marks.failure) return std::unexpected(*marks.failure);
      line.put("M  V30 BEGIN BOND\n");
      for (std::uint64_t b = 0; b < topology.bonds.size(); ++b) {
        if (auto done = append_bond_line(line, prepared, b, marks.marks[b]); !done) {
          return std::unexpected(std::move(done.error()));
        }
      }
      line.put("M  V30 END BOND\n");
    }
  }
  if (!topology.substance_groups.empty() || !zero_groups.empty()) {
    out.append("M  V30 BEGIN SGROUP\n");
    // The number runs on through both loops: with two groups of the caller's, the first of the
    // writer's own gets 3.
    std::uint64_t number = 0;
    for (const model::SubstanceGroup& group : topology.substance_groups) {
      auto lines = write_v3000_sgroup(++number, group, topology.bonds, prepared.check_texts);
      if (!lines) return v3000_write_fail(std::move(lines.error()));
      out.append(*lines);
    }
    // The writer's own groups hold no text of the caller's.
    for (const model::SubstanceGroup& group : zero_groups) {
      auto lines = write_v3000_sgroup(++number, group, topology.bonds, false);
      if (!lines) return v3000_write_fail(std::move(lines.error()));
      out.append(*lines);
    }
    out.append("M  V30 END SGROUP\n");
  }
  // The wedges prepared for the bonds are handed on, so the group members are built from the same
  // selection.
  if (auto collections = write_v3000_collections(out, topology, &prepared.wedges); !collections) {
    return std::unexpected(std::move(collections.error()));
  }
  out.append("M  V30 END CTAB\nM  END\n");
  return out;
}

}  // namespace tarvex::molfile
