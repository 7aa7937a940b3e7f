#include "smiles/read_graph.hpp"

#include <array>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>

#include "model/element.hpp"

namespace tarvex::smiles {

namespace {

using model::Atom;
using model::AtomId;
using model::BondDirection;
using model::BondOrder;
using model::ChiralTag;

constexpr std::string_view kExpectedOperand = "expected atom or ring operand";
constexpr std::string_view kMissingFinal = "missing final atom or ring operand";
constexpr std::string_view kPercentFirstDigit =
    "two-digit ring index after `%` must start with 1-9";
constexpr std::string_view kPercentTwoDigits = "ring index requires two digits after `%`";
constexpr std::string_view kParenDigits = "ring index in `%(...)` requires one to five digits";

SmilesError syntax(std::uint64_t offset, std::string_view message) {
  return SmilesCodecError::Syntax{offset, std::string(message)};
}

SmilesError atom_error(std::uint64_t offset, std::string_view text) {
  return SmilesCodecError::Atom{offset, std::string(text)};
}

constexpr bool graph_is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool is_atom_start(char c) { return is_letter(c) || c == '[' || c == '*'; }

bool is_bond_start(std::string_view text, std::size_t p) {
  switch (text[p]) {
    case '#':
    case '$':
    case '-':
    case '/':
    case ':':
    case '=':
    case '\\':
    case '~':
      return true;
    case '<':
      return p + 1 < text.size() && text[p + 1] == '-';
    default:
      return false;
  }
}

// An aromatic organic-subset or bracket symbol: its atomic number.
constexpr std::optional<std::uint8_t> aromatic_letter(char c) {
  switch (c) {
    case 'b':
      return 5;
    case 'c':
      return 6;
    case 'n':
      return 7;
    case 'o':
      return 8;
    case 'p':
      return 15;
    case 's':
      return 16;
    default:
      return std::nullopt;
  }
}

constexpr std::optional<std::uint8_t> organic_letter(char c) {
  switch (c) {
    case '*':
      return 0;
    case 'B':
      return 5;
    case 'C':
      return 6;
    case 'N':
      return 7;
    case 'O':
      return 8;
    case 'P':
      return 15;
    case 'S':
      return 16;
    case 'F':
      return 9;
    case 'I':
      return 53;
    default:
      return std::nullopt;
  }
}

// Per byte: the organic-subset or aromatic symbol it begins, as atomic
// number plus one with the aromatic flag in the high bit (0 for any other
// byte), and whether it begins an atom at all. Nearly every token of a text
// is one of these letters, so it is told by one load.
constexpr std::uint8_t kAromaticBit = 0x80;

constexpr std::array<std::uint8_t, 256> plain_atom_letters() {
  std::array<std::uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c) {
    if (auto z = organic_letter(static_cast<char>(c))) {
      table[c] = static_cast<std::uint8_t>(*z + 1);
    } else if (auto aromatic = aromatic_letter(static_cast<char>(c))) {
      table[c] = static_cast<std::uint8_t>((*aromatic + 1) | kAromaticBit);
    }
  }
  return table;
}
constexpr std::array<std::uint8_t, 256> kPlainAtomLetters = plain_atom_letters();

// is_atom_start by arithmetic alone: setting bit 5 folds "A".."Z" onto
// "a".."z" and no other byte there.
constexpr bool begins_atom(unsigned char byte) {
  return static_cast<unsigned char>((byte | 0x20) - 'a') < 26 || byte == '[' || byte == '*';
}

constexpr bool begins_atom_agrees() {
  for (int c = 0; c < 256; ++c) {
    if (begins_atom(static_cast<unsigned char>(c)) != is_atom_start(static_cast<char>(c))) return false;
  }
  return true;
}
static_assert(begins_atom_agrees());

// Whether the byte, after `before`, is counted as the one byte of the atom
// it begins. Only a token's first byte begins an atom, and "H", "l" and "r"
// never begin a token that reads as an atom ("Cl" and "Br" are read whole).
// A byte right after "[" lies inside a bracket (opened there, or the "["
// itself lies inside one), whose atom is counted at its "[". So each atom is
// counted at one byte of its own token, and a bracket atom once, not also
// at its element.
constexpr bool counted_atom_start(unsigned char before, unsigned char byte) {
  return begins_atom(byte) && byte != 'H' && byte != 'l' && byte != 'r' && before != '[';
}

// Sixteen bytes as one value of the compiler's vector type, which it keeps
// in the machine's byte lanes: the test above reads each byte with the one
// before it, which the compiler does not vectorize by itself.
using ByteLanes = unsigned char __attribute__((vector_size(16)));

ByteLanes load_lanes(const unsigned char* at) {
  ByteLanes lanes;
  std::memcpy(&lanes, at, sizeof lanes);
  return lanes;
}

// counted_atom_start lane by lane: one where it holds, zero elsewhere.
ByteLanes counted_lanes(ByteLanes before, ByteLanes bytes) {
  const ByteLanes small = (bytes | 0x20) - 'a';
  const auto begins = (small < 26) | (bytes == '[') | (bytes == '*');
  const auto skipped = (bytes == 'H') | (bytes == 'l') | (bytes == 'r') | (before == '[');
  return reinterpret_cast<ByteLanes>(begins & ~skipped) & 1;
}

// The sum of the lanes, each at most 255.
std::size_t lane_sum(ByteLanes lanes) {
  std::uint64_t halves[2];
  std::memcpy(halves, &lanes, sizeof halves);
  std::size_t sum = 0;
  for (std::uint64_t half : halves) {
    // Pairs of lanes into four sixteen-bit sums, then those four into the
    // top sixteen bits by one multiplication.
    constexpr std::uint64_t kEvenLanes = 0x00ff00ff00ff00ffULL;
    const std::uint64_t pairs = (half & kEvenLanes) + ((half >> 8) & kEvenLanes);
    sum += (pairs * 0x0001000100010001ULL) >> 48;
  }
  return sum;
}

// How many atoms the text can hold at most: the bytes counted_atom_start
// counts, sixteen at a time.
std::size_t count_atom_starts(std::string_view text) {
  const auto* at = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  if (n <= 16) {
    std::size_t count = 0;
    unsigned char before = 0;
    for (std::size_t i = 0; i < n; ++i) {
      count += counted_atom_start(before, at[i]) ? 1 : 0;
      before = at[i];
    }
    return count;
  }
  // The first byte has nothing before it; the lanes from the second on
  // read the byte before each from the same text.
  std::size_t count = counted_atom_start(0, at[0]) ? 1 : 0;
  std::size_t i = 1;
  while (n - i >= 16) {
    // Lanes hold at most 255 each: a sum per block of 255 steps.
    ByteLanes in_block{};
    for (std::size_t step = 0; step < 255 && n - i >= 16; ++step, i += 16) {
      in_block += counted_lanes(load_lanes(at + i - 1), load_lanes(at + i));
    }
    count += lane_sum(in_block);
  }
  if (i < n) {
    // The last sixteen bytes, without the lanes counted above.
    const std::size_t done = 16 - (n - i);
    static constexpr ByteLanes kLane = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    const ByteLanes fresh = reinterpret_cast<ByteLanes>(kLane >= static_cast<unsigned char>(done));
    const ByteLanes last = counted_lanes(load_lanes(at + n - 17), load_lanes(at + n - 16));
    count += lane_sum(last & fresh);
  }
  return count;
}

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xc0) == 0x80; }

// A symbol of `length` bytes at `pos` can be tried only when the text holds
// that many bytes and the cut falls between characters.
bool can_cut(std::string_view text, std::size_t pos, std::size_t length) {
  if (pos + length > text.size()) return false;
  return pos + length == text.size() || !is_continuation_byte(text[pos + length]);
}

// The symbol can_cut allowed, without a second bounds check.
std::string_view cut(std::string_view text, std::size_t pos, std::size_t length) {
  return {text.data() + pos, length};
}

struct BracketElement {
  std::uint8_t atomic_number = 0;
  bool aromatic = false;
};

// Every symbol of two or three letters has a lower-case second letter
// ("Cl", "se", "Uut"), and the only ones of three begin with "U": the
// lookups that cannot match (nearly every bracket atom is "C@", "nH", "N+"
// and the like) are not made.
constexpr bool is_lower_letter(char c) { return c >= 'a' && c <= 'z'; }

std::optional<BracketElement> bracket_element(std::string_view text, std::size_t& pos) {
  const bool lower_second = pos + 1 < text.size() && is_lower_letter(text[pos + 1]);
  if (lower_second && text[pos] == 'U' && can_cut(text, pos, 3)) {
    if (auto z = model::Element::from_symbol(cut(text, pos, 3))) {
      pos += 3;
      return BracketElement{*z, false};
    }
  }
  if (lower_second && can_cut(text, pos, 2)) {
    const std::string_view two = cut(text, pos, 2);
    // Compared letter by letter: a library comparison per candidate costs
    // more than the rest of the element lookup.
    const auto is = [&](char first, char second) { return two[0] == first && two[1] == second; };
    std::optional<BracketElement> found;
    if (is('a', 's')) found = BracketElement{33, true};
    if (is('s', 'e')) found = BracketElement{34, true};
    if (is('t', 'e')) found = BracketElement{52, true};
    if (!found) {
      if (auto z = model::Element::from_symbol(two)) found = BracketElement{*z, false};
    }
    if (found) {
      pos += 2;
      return found;
    }
  }
  if (can_cut(text, pos, 1)) {
    if (auto z = aromatic_letter(text[pos])) {
      pos += 1;
      return BracketElement{*z, true};
    }
    // Nearly every bracket holds a letter of the organic subset ("C@@H",
    // "N+"), whose number the letter table gives without the element
    // lookup; "*" was read before this.
    if (auto z = organic_letter(text[pos])) {
      pos += 1;
      return BracketElement{*z, false};
    }
    if (auto z = model::Element::from_symbol(cut(text, pos, 1))) {
      pos += 1;
      return BracketElement{*z, false};
    }
  }
  return std::nullopt;
}

struct ChiralClass {
  std::string_view name;
  ChiralTag tag;
  std::uint32_t max_number;
};

constexpr ChiralClass kChiralClasses[] = {
    {"TH", ChiralTag::Tetrahedral, 2},  {"AL", ChiralTag::Allene, 2},
    {"SP", ChiralTag::SquarePlanar, 3}, {"TB", ChiralTag::TrigonalBipyramidal, 20},
    {"OH", ChiralTag::Octahedral, 30},
};

// Reads the text between "[" and "]" into `atom`, a fresh (default) row
// that takes no id here. What the bracket states is written straight into
// the row, which is made ahead in the atom rows; after a failure the row is
// left part written, and the reader drops it with the rows no atom took.
std::expected<void, SmilesError> read_bracket_atom(std::string_view text, std::uint64_t offset,
                                                   Atom& atom) {
  const auto fail = [&] { return std::unexpected(atom_error(offset, text)); };
  std::size_t pos = 0;

  std::optional<std::uint16_t> isotope;
  if (!text.empty() && graph_is_digit(text[0])) {
    auto number = parse_bracket_number(text, pos, offset);
    if (!number) return std::unexpected(std::move(number.error()));
    if (*number > 65535) return fail();
    if (*number != 0) isotope = static_cast<std::uint16_t>(*number);
  }

  BracketElement element;
  if (pos < text.size() && text[pos] == '#') {
    ++pos;
    auto number = parse_bracket_number(text, pos, offset);
    if (!number) return std::unexpected(std::move(number.error()));
    if (*number > 118) return fail();
    element = BracketElement{static_cast<std::uint8_t>(*number), false};
  } else if (pos < text.size() && text[pos] == '*') {
    ++pos;
    element = BracketElement{0, false};
  } else {
    auto found = bracket_element(text, pos);
    if (!found) return fail();
    element = *found;
  }

  ChiralTag tag = ChiralTag::Unspecified;
  const ChiralClass* chiral_class = nullptr;
  std::uint32_t class_number = 0;
  if (pos < text.size() && text[pos] == '@') {
    if (pos + 1 < text.size() && text[pos + 1] == '@') {
      tag = ChiralTag::TetrahedralCw;
      pos += 2;
    } else {
      tag = ChiralTag::TetrahedralCcw;
      ++pos;
      std::size_t after_spaces = pos;
      while (after_spaces < text.size() && text[after_spaces] == ' ') ++after_spaces;
      // The rest of the text as a view made once, without a checked cut
      // per class.
      const std::string_view rest(text.data() + after_spaces, text.size() - after_spaces);
      for (const ChiralClass& candidate : kChiralClasses) {
        if (rest.starts_with(candidate.name)) {
          chiral_class = &candidate;
          pos = after_spaces + candidate.name.size();
          break;
        }
      }
      if (chiral_class && pos < text.size() && graph_is_digit(text[pos])) {
        auto number = parse_bracket_number(text, pos, offset);
        if (!number) return std::unexpected(std::move(number.error()));
        if (*number == 0) return fail();
        class_number = *number;
      }
    }
  }

  std::uint8_t hydrogens = 0;
  if (pos < text.size() && text[pos] == 'H') {
    ++pos;
    hydrogens = 1;
    if (pos < text.size() && graph_is_digit(text[pos])) {
      auto number = parse_bracket_number(text, pos, offset);
      if (!number) return std::unexpected(std::move(number.error()));
      if (*number > 255) return fail();
      hydrogens = static_cast<std::uint8_t>(*number);
    }
  }

  std::int32_t charge = 0;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    const char sign = text[pos];
    if (pos + 1 < text.size() && text[pos + 1] == sign) {
      charge = sign == '+' ? 2 : -2;
      pos += 2;
    } else if (pos + 1 < text.size() && graph_is_digit(text[pos + 1])) {
      ++pos;
      auto number = parse_bracket_number(text, pos, offset);
      if (!number) return std::unexpected(std::move(number.error()));
      if (sign == '+' && *number > 127) return fail();
      if (sign == '-' && *number > 128) return fail();
      charge =
          sign == '+' ? static_cast<std::int32_t>(*number) : -static_cast<std::int32_t>(*number);
    } else {
      charge = sign == '+' ? 1 : -1;
      ++pos;
    }
  }

  std::optional<std::uint32_t> atom_map;
  if (pos < text.size() && text[pos] == ':') {
    ++pos;
    auto number = parse_bracket_number(text, pos, offset);
    if (!number) return std::unexpected(std::move(number.error()));
    atom_map = *number;
  }

  if (pos != text.size()) return fail();

  std::optional<std::uint32_t> permutation;
  if (chiral_class) {
    if (class_number > chiral_class->max_number) return fail();
    if (chiral_class->tag == ChiralTag::Tetrahedral) {
      tag = class_number == 2 ? ChiralTag::TetrahedralCw : ChiralTag::TetrahedralCcw;
    } else {
      tag = chiral_class->tag;
      permutation = class_number;
    }
  }

  atom.atomic_number = element.atomic_number;
  atom.body.is_aromatic = element.aromatic;
  atom.body.isotope = isotope;
  atom.body.chiral_tag = tag;
  atom.body.chiral_permutation = permutation;
  atom.body.explicit_hydrogens = hydrogens;
  atom.body.formal_charge = static_cast<std::int8_t>(charge);
  atom.body.atom_map = atom_map;
  atom.body.no_implicit = true;
  return {};
}

// Ring labels below this many are looked up in a table.
constexpr std::uint32_t kTableRingLabels = 100;

// The ring closures a text is given room for at its first label.
constexpr std::size_t kFirstRingClosures = 8;

// At most kTableRingLabels rings of table labels are open at once, so a
// place fits a byte with one value to spare.
constexpr std::uint8_t kNoOpenRing = 0xff;
static_assert(kTableRingLabels < kNoOpenRing);

using RingLabelLog = SmilesReadRows;

// Each atom's slots in the order of its labels, from the labels in text
// order: one block for the molecule, none for a text without rings.
void slots_of_labels(const RingLabelLog& log, std::size_t atom_count, NeighborOrderSlots& slots) {
  slots.offsets.clear();
  slots.entries.clear();
  if (log.labels.empty()) return;
  // One offset to spare: each atom's labels are counted two places on, so
  // that after the running sum the offset one place on is the start of the
  // atom's row; filling the rows in text order moves it to the row's end,
  // the next row's start, and leaves every offset in its place without a
  // second pass over the atoms.
  slots.offsets.assign(atom_count + 2, 0);
  std::uint32_t* const offsets = slots.offsets.data();
  for (const std::uint64_t atom : log.label_atoms) ++offsets[atom + 2];
  for (std::size_t a = 1; a <= atom_count; ++a) offsets[a + 1] += offsets[a];
  slots.entries.resize(log.labels.size());
  for (std::size_t k = 0; k < log.labels.size(); ++k) {
    const std::uint64_t atom = log.label_atoms[k];
    slots.entries[offsets[atom + 1]++] = NeighborOrderSlot{false, 0, log.labels[k]};
  }
  slots.offsets.pop_back();
}

// Fills a fresh (default) bond row as smiles_bond_spec makes it.
// The row takes the query over; a chain bond nearly never has one, and then
// no handle is moved at all.
void set_smiles_bond(model::Bond& bond, PendingBondKind kind,
                     const std::vector<model::Atom>& atoms, std::uint64_t first,
                     std::uint64_t second, model::BondDirection direction,
                     std::shared_ptr<const model::BondQuery>&& query, std::uint64_t bond_id) {
  bond.id = model::BondId(bond_id);
  bond.begin = AtomId(first);
  bond.end = AtomId(second);
  if (!kind) {
    const bool aromatic = atoms[first].body.is_aromatic && atoms[second].body.is_aromatic;
    bond.order = aromatic ? BondOrder::Aromatic : BondOrder::Single;
  } else if (*kind == 19) {
    bond.order = BondOrder::Dative;
  } else if (*kind == 18) {
    bond.order = BondOrder::Dative;
    bond.begin = AtomId(second);
    bond.end = AtomId(first);
  } else {
    bond.order = static_cast<BondOrder>(*kind);
  }
  bond.is_aromatic = bond.order == BondOrder::Aromatic;
  bond.direction = direction;
  if (query) bond.query = std::move(query);
}

// The symbols left pending by bond tokens, for the next atom or ring label.
// The query stays with the reader: only "~" makes one.
struct PendingBond {
  PendingBondKind kind;
  BondDirection direction = BondDirection::None;

  [[nodiscard]] bool any() const { return kind.has_value() || direction != BondDirection::None; }
};

// Whether the token at p may stand here: after a bond symbol only an atom
// or (outside a fresh branch) a ring label; right after "(" an atom or a
// bond; with nothing to attach to only an atom.
bool admits(std::string_view text, std::size_t p, const PendingBond& pending, bool has_previous,
            bool after_branch_open) {
  const char c = text[p];
  if (pending.any()) {
    return is_atom_start(c) || (!after_branch_open && (graph_is_digit(c) || c == '%'));
  }
  if (has_previous) {
    if (after_branch_open) return is_atom_start(c) || is_bond_start(text, p);
    return true;
  }
  return is_atom_start(c);
}

// The state of the reader that lasts across tokens. What changes token by
// token (the atom count, the atom the next one joins, the pending symbols)
// is held in locals of `run` instead: every atom stores bytes into its row,
// and a byte store may alias any memory, so fields here would be read again
// after each atom.
struct GraphReader {
  GraphReader(std::string_view read, SmilesGraph& into, RingLabelLog& log)
      : text(read), graph(into), kept(&log) {
    open_place.fill(kNoOpenRing);
  }

  std::string_view text;
  SmilesGraph& graph;
  // The atoms read, set when the text is read or fails: the atom rows and
  // the per-atom side rows are made ahead, one for every byte that can
  // begin an atom, and cut to this count at the end.
  std::uint64_t atom_count = 0;
  std::shared_ptr<const model::BondQuery> pending_query;
  // The open rings by label: labels below kTableRingLabels (digits and
  // "%nn", nearly every label written) in a fixed table, whose entry is the
  // place of the open side among the kept sides (kNoOpenRing when
  // closed), wider "%(n)" labels in a map, so that a ring costs no
  // allocation.
  std::array<std::uint8_t, kTableRingLabels> open_place;
  std::uint32_t open_in_table = 0;
  std::unordered_map<std::uint32_t, RingClosureSide> open_wide;
  RingLabelLog* kept = nullptr;

  // A ring label after atom `a`, with the pending symbols, which the caller
  // drops after it; `newest` tells whether `a` is the last atom read.
  void ring_label(std::uint32_t ring, std::uint64_t offset, std::uint64_t a, bool newest,
                  PendingBond pending) {
    Atom& atom = graph.atoms[a];
    // A label written after a branch that closed on this atom comes later in
    // the text than the branch's neighbours; the tag was written for the
    // order in which the ring bond would have followed the atom directly.
    const ChiralTag tag = atom.body.chiral_tag;
    if (!newest && (tag == ChiralTag::TetrahedralCw || tag == ChiralTag::TetrahedralCcw)) {
      const std::uint32_t count = graph.bond_counts[a];
      if (count == 1 || (count == 2 && a != 0) || (count == 3 && a == 0)) {
        atom.body.chiral_tag =
            tag == ChiralTag::TetrahedralCw ? ChiralTag::TetrahedralCcw : ChiralTag::TetrahedralCw;
      }
    }
    // Room for the rings of a usual drug at the first label, rather than
    // rows grown ring by ring.
    if (graph.ring_closures.capacity() == 0) graph.ring_closures.reserve(kFirstRingClosures);
    kept->labels.push_back(ring);
    kept->label_atoms.emplace_back(a);
    if (ring < kTableRingLabels) {
      // The sides and records are made in their rows from the pending
      // symbols, which are dropped right after, rather than built apart and
      // moved there.
      std::uint8_t& place = open_place[ring];
      if (place != kNoOpenRing) {
        graph.ring_closures.emplace_back(
            std::move(kept->sides[place]),
            RingClosureSide{pending.direction, pending.kind, std::move(pending_query), a, offset},
            ring, graph.bond_ordinal);
        kept->free_places.push_back(place);
        place = kNoOpenRing;
        --open_in_table;
        ++graph.bond_ordinal;
      } else {
        if (kept->free_places.empty()) {
          place = static_cast<std::uint8_t>(kept->sides.size());
          kept->sides.emplace_back(pending.direction, pending.kind, std::move(pending_query), a,
                                   offset);
        } else {
          place = kept->free_places.back();
          kept->free_places.pop_back();
          kept->sides[place] =
              RingClosureSide{pending.direction, pending.kind, std::move(pending_query), a, offset};
        }
        ++open_in_table;
      }
      pending_query.reset();
      return;
    }
    RingClosureSide side{pending.direction, pending.kind, std::move(pending_query), a, offset};
    if (auto open = open_wide.find(ring); open != open_wide.end()) {
      graph.ring_closures.push_back(
          RingClosureRecord{std::move(open->second), std::move(side), ring, graph.bond_ordinal});
      open_wide.erase(open);
      ++graph.bond_ordinal;
    } else {
      open_wide.emplace(ring, std::move(side));
    }
    pending_query.reset();
  }

  [[nodiscard]] bool rings_open() const { return open_in_table > 0 || !open_wide.empty(); }

  // The ring an unclosed-ring error names: the first of the rings left open
  // as a hash map keyed by label, opened and closed label by label in text
  // order, lists them (the order the error has always reported).
  [[nodiscard]] std::uint32_t reported_open_ring() const {
    std::unordered_map<std::uint32_t, char> open;
    for (const std::uint32_t ring : kept->labels) {
      if (auto found = open.find(ring); found != open.end()) {
        open.erase(found);
      } else {
        open.emplace(ring, 0);
      }
    }
    return open.begin()->first;
  }

  // "%nn" or "%(n...)" at p, a label after atom `a`; returns the offset
  // after the label.
  std::expected<std::size_t, SmilesError> percent_label(std::size_t p, std::uint64_t a,
                                                        bool newest, PendingBond pending) {
    const std::size_t n = text.size();
    if (p + 1 >= n) return std::unexpected(syntax(p, kPercentFirstDigit));
    if (text[p + 1] == '(') {
      std::size_t q = p + 2;
      while (q < n && graph_is_digit(text[q])) ++q;
      const std::size_t digits = q - (p + 2);
      if (digits == 0 || digits > 5 || q >= n || text[q] != ')') {
        return std::unexpected(syntax(p, kParenDigits));
      }
      ring_label(parse_ring_label_digits(text.substr(p + 2, digits)), p, a, newest, pending);
      return q + 1;
    }
    const char first = text[p + 1];
    if (first < '1' || first > '9') return std::unexpected(syntax(p, kPercentFirstDigit));
    if (p + 2 >= n || !graph_is_digit(text[p + 2])) return std::unexpected(syntax(p, kPercentTwoDigits));
    ring_label(static_cast<std::uint32_t>((first - '0') * 10 + (text[p + 2] - '0')), p, a, newest,
               pending);
    return p + 3;
  }

  // Reads every token of the text, then checks that nothing was left open.
  std::expected<void, SmilesError> run() {
    // The atom the next atom joins, plus one (0: none), as the chain rows
    // keep it.
    std::uint64_t previous = 0;
    std::uint64_t count = 0;
    PendingBond pending;
    bool after_branch_open = false;
    auto read = tokens(previous, count, pending, after_branch_open);
    atom_count = count;
    if (!read) return read;
    if (text.empty()) return {};
    if (pending.any() || previous == 0) {
      return std::unexpected(syntax(text.size(), kMissingFinal));
    }
    if (rings_open()) {
      return std::unexpected(SmilesError(SmilesCodecError::UnclosedRing{reported_open_ring()}));
    }
    if (!kept->branches.empty()) return std::unexpected(syntax(text.size(), "unclosed branch"));
    return {};
  }

  // The token loop of `run`, whose locals it reads and writes.
  [[gnu::always_inline]] std::expected<void, SmilesError> tokens(std::uint64_t& previous,
                                                                 std::uint64_t& count,
                                                                 PendingBond& pending,
                                                                 bool& after_branch_open) {
    const std::size_t n = text.size();
    // The rows are made ahead and not resized while the text is read.
    Atom* const atoms = graph.atoms.data();
    std::uint64_t* const parents = graph.chain_parents.data();
    std::uint32_t* const bond_counts = graph.bond_counts.data();
    // Only chain bonds are made while the text is read, into rows that
    // start empty: their count is the next bond's id.
    std::uint64_t bonds_made = 0;
    // Joins the newest atom, at `index`, to the one before it, with the
    // pending bond.
    const auto link_new_atom = [&](std::uint64_t index) __attribute__((always_inline)) {
      // The rows are made ahead with the atom rows, the counts at zero.
      parents[index] = previous;
      if (previous != 0) {
        const std::uint64_t before = previous - 1;
        // The pending query is dropped right after, so the row takes it over.
        set_smiles_bond(graph.bonds.emplace_back(), pending.kind, graph.atoms, before, index,
                        pending.direction, std::move(pending_query), bonds_made++);
        ++bond_counts[before];
        ++bond_counts[index];
        ++graph.bond_ordinal;
      }
      previous = index + 1;
      pending = PendingBond{};
      pending_query.reset();
      after_branch_open = false;
    };
    std::size_t p = 0;
    while (p < n) {
      const char c = text[p];
      // An organic-subset or aromatic letter is admitted wherever it stands
      // (an atom may follow anything), so it is read before the other tokens.
      if (const std::uint8_t plain = kPlainAtomLetters[static_cast<unsigned char>(c)]; plain != 0) {
        auto atomic_number = static_cast<std::uint8_t>((plain & ~kAromaticBit) - 1);
        std::size_t length = 1;
        if (c == 'C' && p + 1 < n && text[p + 1] == 'l') {
          atomic_number = 17;
          length = 2;
        } else if (c == 'B' && p + 1 < n && text[p + 1] == 'r') {
          atomic_number = 35;
          length = 2;
        }
        const std::uint64_t index = count++;
        Atom& atom = atoms[index];
        atom.id = AtomId(index);
        atom.atomic_number = atomic_number;
        // "C" and "B" are not aromatic, so neither are the two-letter symbols.
        atom.body.is_aromatic = (plain & kAromaticBit) != 0;
        link_new_atom(index);
        p += length;
        continue;
      }
      if (!admits(text, p, pending, previous != 0, after_branch_open)) {
        return std::unexpected(syntax(p, kExpectedOperand));
      }

      if ((c == '-' && p + 1 < n && text[p + 1] == '>') ||
          (c == '<' && p + 1 < n && text[p + 1] == '-')) {
        pending_query.reset();
        pending.kind = static_cast<std::uint8_t>(c == '-' ? 19 : 18);
        const std::size_t next = p + 2;
        if (next >= n) return std::unexpected(syntax(n, kMissingFinal));
        const char after = text[next];
        if (!(is_atom_start(after) ||
              (!after_branch_open && (graph_is_digit(after) || after == '%')))) {
          return std::unexpected(syntax(next, kExpectedOperand));
        }
        p = next;
        continue;
      }

      std::size_t next = p + 1;
      switch (c) {
        case '-':
        case '=':
        case '#':
        case '$':
        case ':':
          pending_query.reset();
          // Told by comparison, double bonds first: a search of the symbol
          // list is a library call per bond symbol.
          pending.kind = static_cast<std::uint8_t>(c == '='   ? 2
                                                   : c == '-' ? 1
                                                   : c == '#' ? 3
                                                   : c == '$' ? 4
                                                              : 12);
          break;
        case '~':
          pending.kind = static_cast<std::uint8_t>(0);
          pending_query = std::make_shared<const model::BondQuery>(
              model::BondQuery{model::BondPredicate::of(model::BondAnyLeaf{})});
          break;
        case '/':
          pending.direction = BondDirection::EndUpRight;
          break;
        case '\\':
          pending.direction = BondDirection::EndDownRight;
          if (p + 1 < n && text[p + 1] == '\\') next = p + 2;
          break;
        case '.':
          previous = 0;
          break;
        case '(':
          kept->branches.push_back(previous);
          after_branch_open = true;
          break;
        case ')': {
          if (kept->branches.empty()) return std::unexpected(syntax(p, "unmatched branch close"));
          previous = kept->branches.back();
          kept->branches.pop_back();
          break;
        }
        case '%': {
          auto after = percent_label(p, previous - 1, previous == count, pending);
          if (!after) return std::unexpected(std::move(after.error()));
          pending = PendingBond{};
          next = *after;
          break;
        }
        case '[': {
          // A bracket holds a few bytes: looked for in line rather than by a
          // library search.
          std::size_t close = p + 1;
          while (close < n && text[close] != ']') ++close;
          if (close >= n) return std::unexpected(syntax(p, "unclosed bracket atom"));
          const std::uint64_t index = count;
          auto bracket = read_bracket_atom(text.substr(p + 1, close - p - 1), p, atoms[index]);
          if (!bracket) return std::unexpected(std::move(bracket.error()));
          // The bracket atom read into the next row takes its index.
          ++count;
          atoms[index].id = AtomId(index);
          if (atoms[index].body.chiral_tag != ChiralTag::Unspecified) {
            graph.tagged_atoms.emplace_back(index);
          }
          link_new_atom(index);
          next = close + 1;
          break;
        }
        default:
          if (graph_is_digit(c)) {
            ring_label(static_cast<std::uint32_t>(c - '0'), p, previous - 1, previous == count,
                       pending);
            pending = PendingBond{};
            break;
          }
          // The plain letters were read above: any other letter is no atom.
          if (is_letter(c)) return std::unexpected(atom_error(p, text.substr(p)));
          return std::unexpected(SmilesError(SmilesCodecError::Unsupported{
              static_cast<char32_t>(static_cast<unsigned char>(c)), p}));
      }
      p = next;
    }
    return {};
  }
};

}  // namespace

void fill_smiles_bond(model::Bond& bond, PendingBondKind kind,
                      const std::vector<model::Atom>& atoms, std::uint64_t first,
                      std::uint64_t second, model::BondDirection direction,
                      std::shared_ptr<const model::BondQuery>&& query, std::uint64_t bond_id) {
  set_smiles_bond(bond, kind, atoms, first, second, direction, std::move(query), bond_id);
}

std::expected<std::uint32_t, SmilesError> parse_bracket_number(std::string_view bracket,
                                                               std::size_t& position,
                                                               std::uint64_t bracket_offset) {
  if (position >= bracket.size() || !graph_is_digit(bracket[position])) {
    return std::unexpected(atom_error(bracket_offset, bracket));
  }
  std::uint32_t value = static_cast<std::uint32_t>(bracket[position] - '0');
  ++position;
  if (value == 0) return 0u;
  while (position < bracket.size() && graph_is_digit(bracket[position])) {
    if (value > 214748363u) return std::unexpected(atom_error(bracket_offset, bracket));
    value = value * 10 + static_cast<std::uint32_t>(bracket[position] - '0');
    ++position;
  }
  return value;
}

std::uint32_t parse_ring_label_digits(std::string_view digits) {
  std::uint32_t value = 0;
  for (char c : digits) value = value * 10 + static_cast<std::uint32_t>(c - '0');
  return value;
}

std::expected<void, SmilesError> read_smiles_graph(std::string_view smiles, SmilesGraph& graph) {
  graph.atoms.clear();
  graph.bonds.clear();
  graph.chain_parents.clear();
  graph.bond_counts.clear();
  graph.tagged_atoms.clear();
  graph.slots.offsets.clear();
  graph.slots.entries.clear();
  graph.ring_closures.clear();
  graph.bond_ordinal = 0;
  // The working rows come with the graph, which a caller reading text after
  // text keeps, rather than from the thread's rows through a lookup per text.
  RingLabelLog* const kept = &graph.read_rows;
  kept->labels.clear();
  kept->label_atoms.clear();
  kept->branches.clear();
  kept->sides.clear();
  kept->free_places.clear();
  GraphReader reader(smiles, graph, *kept);
  // The atom rows are made for as many atoms as the text can hold at once,
  // so that each atom read fills a row in place instead of appending one
  // through the vector's growth path; the rows no atom took (few: the count
  // is close) are dropped once the text is read. The bond rows have room
  // for the chain bonds and the ring bonds of a usual drug.
  const std::size_t atom_starts = count_atom_starts(smiles);
  graph.atoms.resize(atom_starts);
  graph.bonds.reserve(atom_starts + 8);
  graph.chain_parents.resize(atom_starts);
  graph.bond_counts.resize(atom_starts);
  auto read = reader.run();
  graph.atoms.resize(reader.atom_count);
  graph.chain_parents.resize(reader.atom_count);
  graph.bond_counts.resize(reader.atom_count);
  if (!read) return read;
  if (smiles.empty()) return {};
  slots_of_labels(*kept, graph.atoms.size(), graph.slots);
  return {};
}

std::expected<SmilesGraph, SmilesError> read_smiles_graph(std::string_view smiles) {
  SmilesGraph graph;
  if (auto read = read_smiles_graph(smiles, graph); !read) return std::unexpected(std::move(read.error()));
  return graph;
}

}  // namespace tarvex::smiles
