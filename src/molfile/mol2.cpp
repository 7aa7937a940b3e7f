/*
 * Turns Tripos MOL2 text into atom, bond and coordinate rows, then settles bond orders and formal
 * charges on them. parse_mol2_rows drives it all: one scan records where the sections start, and
 * the counts, atom and bond lines are then read from those positions, whatever order the sections
 * stand in. The stages share one Mol2Parse, in which an atom's row index also selects its point
 * and its atom_bonds entry, and atom_bonds holds bond row indices. Charges come either from a
 * UNITY_ATOM_ATTR section or from cleanup_mol2_substructures (when enabled) followed by
 * guess_mol2_formal_charges. These passes edit the rows in place, so they run after the rows are
 * built.
 */
#include "molfile/mol2.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/coords/coordinate_input.hpp"
#include "core/elements/periodic_table.hpp"
#include "core/rings/ring_finding.hpp"
#include "model/element.hpp"

namespace tarvex::molfile {

using errors::Mol2ReadError;

namespace {

std::unexpected<Mol2ReadError> parse_failure(std::string message) {
  return std::unexpected(Mol2ReadError(Mol2ReadError::Parse{std::move(message)}));
}

// The line at `position` without its line feed (and one carriage return
// before it); the position moves past the line feed. None at the end.
std::optional<std::string_view> next_line(std::string_view text, std::size_t& position) {
  if (position >= text.size()) return std::nullopt;
  const std::size_t feed = text.find('\n', position);
  std::string_view line;
  // A last line without a line feed still counts as a line, while a final line feed adds no empty
  // one: "a\nb" and "a\nb\n" both give "a", "b", then none.
  if (feed == std::string_view::npos) {
    line = text.substr(position);
    position = text.size();
  } else {
    line = text.substr(position, feed - position);
    position = feed + 1;
  }
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

// The length of the Unicode White_Space character at `at`, or 0.
std::size_t white_space_at(std::string_view text, std::size_t at) {
  // The cast keeps bytes from 0x80 up positive where char is signed, so the comparisons below
  // hold. Callers must pass an `at` inside the text, since byte(0) is read unchecked.
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
  const unsigned char c = byte(0);
  if (c == ' ' || (c >= 0x09 && c <= 0x0d)) return 1;
  if (c < 0x80) return 0;
  if (c == 0xc2 && at + 1 < text.size() && (byte(1) == 0x85 || byte(1) == 0xa0)) return 2;
  // The remaining candidates are three bytes long, so this bound covers byte(1) and byte(2) in
  // each test below.
  if (at + 2 >= text.size()) return 0;
  if (c == 0xe1 && byte(1) == 0x9a && byte(2) == 0x80) return 3;                     // U+1680
  if (c == 0xe2 && byte(1) == 0x80 && (byte(2) <= 0x8a || byte(2) == 0xa8 ||        // U+2000..200A,
                                       byte(2) == 0xa9 || byte(2) == 0xaf)) {          // 2028, 2029, 202F
    return 3;
  }
  if (c == 0xe2 && byte(1) == 0x81 && byte(2) == 0x9f) return 3;  // U+205F
  if (c == 0xe3 && byte(1) == 0x80 && byte(2) == 0x80) return 3;  // U+3000
  return 0;
}

// The tokens are views into the line's own storage, so they live only as long as the text being
// parsed. A blank line gives an empty vector, which callers check before indexing. Stepping one
// byte at a time inside a token cannot split a UTF-8 character, because no continuation byte
// starts a white space match.
std::vector<std::string_view> tokens_of(std::string_view line) {
  std::vector<std::string_view> tokens;
  std::size_t at = 0;
  while (at < line.size()) {
    std::size_t space = white_space_at(line, at);
    if (space != 0) {
      at += space;
      continue;
    }
    const std::size_t start = at;
    while (at < line.size() && white_space_at(line, at) == 0) ++at;
    tokens.push_back(line.substr(start, at - start));
  }
  return tokens;
}

std::string_view trim_white(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t space = white_space_at(text, start);
    if (space == 0) break;
    start += space;
  }
  text.remove_prefix(start);
  // Trailing white space: find the last non-space token end.
  std::size_t end = 0;
  // The scan runs forward because multi-byte white space is recognised from its first byte. `end`
  // follows the last non-space byte, so "A B  " gives 3 and keeps the inner space; text that is
  // all white space leaves it 0 and returns an empty view.
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t space = white_space_at(text, at);
    if (space != 0) {
      at += space;
      continue;
    }
    ++at;
    end = at;
  }
  return text.substr(0, end);
}

std::optional<double> parse_coordinate(std::string_view token) {
  double value = 0;
  const char* first = token.data();
  // std::from_chars does not accept a leading plus, so it is stepped over here.
  if (!token.empty() && token[0] == '+') ++first;
  const auto [end, ec] = std::from_chars(first, token.data() + token.size(), value);
  // The number must fill the whole token: "1.5x" stops early and is refused, as are an empty token
  // and a lone "+".
  if (ec != std::errc() || end != token.data() + token.size() || first == token.data() + token.size()) {
    return std::nullopt;
  }
  // "nan" and "inf" parse, but are no position.
  if (!core::is_finite_coordinate(value)) return std::nullopt;
  return value;
}

const std::string_view* tripos_type(const Mol2Parse& parse, std::uint64_t atom) {
  const model::PropertyValue* value = parse.atoms[atom].body.props.get("_TriposAtomType");
  if (value == nullptr) return nullptr;
  const model::PropertyText* text = value->if_string();
  if (text == nullptr) return nullptr;
  // The returned pointer refers to a single slot per thread, so the next call on the same thread
  // overwrites what it points at. Callers must copy the view before asking for another atom, as
  // type_of does.
  thread_local std::string_view view;
  view = text->view();
  return &view;
}

// Returns a copy, so several types can be held at once and compared while the rows are being
// edited. An absent property and one that is not a string fail alike.
std::expected<std::string, Mol2ReadError> type_of(const Mol2Parse& parse, std::uint64_t atom) {
  const std::string_view* type = tripos_type(parse, atom);
  if (type == nullptr) return parse_failure("Missing _TriposAtomType");
  return std::string(*type);
}

// `atom` must be one of the bond's two ends; for any other value the begin atom comes back.
std::uint64_t other_end(const model::Bond& bond, std::uint64_t atom) {
  return bond.begin.value == atom ? bond.end.value : bond.begin.value;
}

// Clears the aromatic flag of the bond only. The flags of the two atoms are separate, and callers
// reset them where the pattern calls for it.
void set_order(model::Bond& bond, model::BondOrder order) {
  bond.order = order;
  bond.is_aromatic = false;
}

std::expected<void, Mol2ReadError> set_text(model::PropertyStore& store, std::string_view key,
                                            std::string_view text) {
  auto set = store.insert(model::PropertyText(key), model::PropertyValue::string(text));
  if (!set) return std::unexpected(Mol2ReadError(Mol2ReadError::MoleculeProperty{std::move(set.error())}));
  return {};
}

// The rings of the current rows (SSSR), built on demand.
std::expected<core::RingInfo, Mol2ReadError> rings_of(const Mol2Parse& parse) {
  auto topology = model::topology_from_rows(parse.atoms, parse.bonds, {}, {});
  if (!topology) return std::unexpected(Mol2ReadError(Mol2ReadError::Topology{std::move(topology.error())}));
  auto rings = core::new_sssr_ring_info(core::ring_graph_view(*topology));
  // A failed ring search becomes a Parse error with the search's message, while rows that form no
  // topology keep their own Topology error.
  if (!rings) return parse_failure(rings.error().message());
  return std::move(*rings);
}

}  // namespace

// Accepts one optional sign and then digits only. A negative number wraps modulo 2^32, so "-1"
// gives 4294967295; an atom index like that then fails the callers' upper bound checks. "+-1", a
// lone sign and an empty token give none.
std::optional<std::uint32_t> parse_mol2_unsigned(std::string_view token) {
  bool negative = false;
  if (!token.empty() && (token[0] == '+' || token[0] == '-')) {
    negative = token[0] == '-';
    token.remove_prefix(1);
  }
  if (token.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : token) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checking after each digit keeps the 64-bit value from overflowing: at most 4294967295 enters
    // the next step, and ten times that plus 9 still fits. "4294967296" is refused here.
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  const auto magnitude = static_cast<std::uint32_t>(value);
  return negative ? static_cast<std::uint32_t>(0u - magnitude) : magnitude;
}

// Reads records made of a head line, "atom count", followed by `count` attribute lines, and stores
// the charge found on AtomExpr lines. `position` must be just past the section header, and
// parse.atoms must already be filled. For example "3 1" followed by "AtomExpr +1" sets the third
// atom row to charge 1.
std::expected<void, Mol2ReadError> read_unity_atom_attr_charges(std::string_view text,
                                                                std::size_t position,
                                                                Mol2Parse& parse) {
  auto line = next_line(text, position);
  if (!line) return parse_failure("premature EOF in readFormalCharges");
  for (;;) {
    const auto tokens = tokens_of(*line);
    std::optional<std::uint32_t> atom;
    std::optional<std::uint32_t> count;
    if (tokens.size() >= 2) {
      atom = parse_mol2_unsigned(tokens[0]);
      count = parse_mol2_unsigned(tokens[1]);
    }
    if (!atom || !count) return parse_failure("Cannot process mol2 UnityAtomAttr.");
    for (std::uint32_t k = 0; k < *count; ++k) {
      auto attribute = next_line(text, position);
      if (!attribute) return parse_failure("premature EOF in readFormalCharges");
      const auto parts = tokens_of(*attribute);
      // Other attributes are skipped but still use up one of the `count` lines, which keeps the
      // reader in step with the next head line.
      if (parts.empty() || parts[0] != "AtomExpr") continue;
      if (parts.size() < 2) return parse_failure("Cannot process mol2 formal charge.");
      const std::string_view value = parts[1];
      // A value containing '=' is not a plain number, so it is passed over rather than treated as
      // an error.
      if (value.find('=') != std::string_view::npos) continue;
      std::int32_t charge = 0;
      std::string_view digits = value;
      // The plus is removed because std::from_chars refuses it. That alone would let "+-1" through
      // as -1, hence the extra sign test below; the range test makes the later cast to int8_t
      // lossless.
      if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
      const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), charge);
      if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() ||
          (value[0] == '+' && !digits.empty() && digits[0] == '-') || charge < -128 ||
          charge > 127) {
        return parse_failure("Cannot process mol2 formal charge.");
      }
      if (*atom == 0 || *atom > parse.atoms.size()) return parse_failure("index mismatch");
      parse.atoms[*atom - 1].body.formal_charge = static_cast<std::int8_t>(charge);
    }
    if (position >= text.size()) return {};
    line = next_line(text, position);
    // The section ends at the end of the text, an empty line, or a line starting with '@' or '#'.
    // Any other line must be the next head line, or the read fails.
    if (!line || line->empty() || (*line)[0] == '@' || (*line)[0] == '#') return {};
  }
}

namespace {

// Hydrogen neighbours of `atom`; notes a terminal oxygen neighbour.
std::uint32_t count_hydrogen_neighbors(const Mol2Parse& parse, std::uint64_t atom,
                                       std::optional<std::uint64_t>& terminal_oxygen) {
  std::uint32_t hydrogens = 0;
  for (const std::uint64_t b : parse.atom_bonds[atom]) {
    const std::uint64_t other = other_end(parse.bonds[b], atom);
    if (parse.atoms[other].atomic_number == 1) ++hydrogens;
    if (parse.atoms[other].atomic_number == 8 && parse.atom_bonds[other].size() == 1) {
      // The value stored is the atom passed in, not the oxygen. It is left untouched when no such
      // oxygen exists, so one variable can serve several calls, with the last match winning.
      terminal_oxygen = atom;
    }
  }
  return hydrogens;
}

}  // namespace

// Rewrites the bonds and charges around O.co2, C.cat and N.4 atoms. False means a group does not
// have the expected shape; the rows may then be partly edited, so the caller must drop them.
// `visited` marks atoms that are already settled, which makes the result depend on atom order.
std::expected<bool, Mol2ReadError> cleanup_mol2_substructures(Mol2Parse& parse) {
  const std::size_t n = parse.atoms.size();
  std::vector<std::uint8_t> visited(n, 0);
  for (std::uint64_t a = 0; a < n; ++a) {
    if (visited[a] != 0) continue;
    auto type = type_of(parse, a);
    if (!type) return std::unexpected(std::move(type.error()));
    if (*type == "O.co2") {
      // Element 0 is used below as the only bond, so an O.co2 atom must have exactly one
      // neighbour.
      if (parse.atom_bonds[a].size() != 1) return false;
      model::Bond& bond = parse.bonds[parse.atom_bonds[a][0]];
      const std::uint64_t centre = other_end(bond, a);
      auto centre_type = type_of(parse, centre);
      if (!centre_type) return std::unexpected(std::move(centre_type.error()));
      if (*centre_type == "C.2" || *centre_type == "S.o2") {
        // The first oxygen reached takes the single bond and charge -1 and marks the centre; later
        // ones find the mark and become double bonded. A C.2 with two O.co2 atoms therefore ends
        // with one O- and one =O, total charge -1.
        if (visited[centre] != 0) {
          set_order(bond, model::BondOrder::Double);
          parse.atoms[a].body.is_aromatic = false;
        } else {
          set_order(bond, model::BondOrder::Single);
          parse.atoms[a].body.formal_charge = -1;
          parse.atoms[a].body.is_aromatic = false;
          parse.atoms[centre].body.is_aromatic = false;
          visited[centre] = 1;
        }
        visited[a] = 1;
      } else if (*centre_type == "P.3") {
        // Here the first oxygen gets the double bond, and the loop settles all its unvisited O.co2
        // siblings at once as single bonded with -1. Three O.co2 atoms on one P.3 give one double
        // bond and two charges of -1.
        set_order(bond, model::BondOrder::Double);
        parse.atoms[a].body.is_aromatic = false;
        visited[a] = 1;
        // The current oxygen was marked visited just above, so this loop passes over it and its
        // double bond stays.
        for (const std::uint64_t b2 : parse.atom_bonds[centre]) {
          const std::uint64_t oxygen = other_end(parse.bonds[b2], centre);
          if (parse.atoms[oxygen].atomic_number != 8 || visited[oxygen] != 0) continue;
          auto oxygen_type = type_of(parse, oxygen);
          if (!oxygen_type) return std::unexpected(std::move(oxygen_type.error()));
          if (*oxygen_type != "O.co2") continue;
          set_order(parse.bonds[b2], model::BondOrder::Single);
          parse.atoms[oxygen].body.formal_charge = -1;
          parse.atoms[oxygen].body.is_aromatic = false;
          visited[oxygen] = 1;
        }
        parse.atoms[centre].body.is_aromatic = false;
        visited[centre] = 1;
      } else {
        return false;
      }
    } else if (*type == "C.cat") {
      visited[a] = 1;
      std::vector<std::pair<std::uint64_t, std::uint64_t>> nitrogens;  // (atom, bond)
      for (const std::uint64_t b : parse.atom_bonds[a]) {
        const std::uint64_t other = other_end(parse.bonds[b], a);
        if (parse.atoms[other].atomic_number == 7) nitrogens.emplace_back(other, b);
      }
      // Nitrogens are picked by atomic number, not by type. Only two or three of them can be
      // handled, and any other count rejects the whole molecule.
      if (nitrogens.size() != 2 && nitrogens.size() != 3) return false;
      if (nitrogens.size() == 2) {
        const auto [n1, b1] = nitrogens[0];
        const auto [n2, b2] = nitrogens[1];
        set_order(parse.bonds[b1], model::BondOrder::Single);
        set_order(parse.bonds[b2], model::BondOrder::Single);
        parse.atoms[n1].body.is_aromatic = false;
        parse.atoms[n2].body.is_aromatic = false;
        visited[n1] = 1;
        visited[n2] = 1;
        std::optional<std::uint64_t> terminal_oxygen;
        const std::uint32_t h1 = count_hydrogen_neighbors(parse, n1, terminal_oxygen);
        const std::uint32_t h2 = count_hydrogen_neighbors(parse, n2, terminal_oxygen);
        // Exactly one nitrogen gets the double bond and the +1. The tests run in order: a nitrogen
        // bearing a terminal oxygen, then more hydrogens, then membership of more rings. A full
        // tie keeps index 1, the second nitrogen.
        std::size_t chosen = 1;
        if (terminal_oxygen) {
          chosen = *terminal_oxygen == n1 ? 0 : 1;
        } else if (h1 != h2) {
          chosen = h1 > h2 ? 0 : 1;
        } else {
          // Rings are computed only when the hydrogen counts tie, since this builds a topology
          // from all rows.
          auto rings = rings_of(parse);
          if (!rings) return std::unexpected(std::move(rings.error()));
          chosen = rings->atom_members[n1].size() > rings->atom_members[n2].size() ? 0 : 1;
        }
        const auto [nitrogen, bond] = nitrogens[chosen];
        set_order(parse.bonds[bond], model::BondOrder::Double);
        parse.atoms[nitrogen].body.formal_charge = 1;
        parse.atoms[a].body.is_aromatic = false;
      } else {
        // Larger than the scores of ordinary neighbours, so the first unvisited one becomes the
        // initial choice.
        std::int32_t best_score = 100;
        std::optional<std::pair<std::uint64_t, std::uint64_t>> choice;
        for (const std::uint64_t b : parse.atom_bonds[a]) {
          const std::uint64_t m = other_end(parse.bonds[b], a);
          // A neighbour settled by an earlier group keeps its charge and cannot be chosen again;
          // only its bond to this carbon is made single.
          if (visited[m] != 0) {
            set_order(parse.bonds[b], model::BondOrder::Single);
            continue;
          }
          std::int32_t score = 0;
          for (const std::uint64_t b2 : parse.atom_bonds[m]) {
            const std::uint64_t other = other_end(parse.bonds[b2], m);
            if (parse.atoms[other].atomic_number <= 1) continue;
            auto other_type = type_of(parse, other);
            if (!other_type) return std::unexpected(std::move(other_type.error()));
            // The lowest score wins, meaning the least substituted neighbour. This carbon is
            // itself C.cat and adds 2 to each score: an NH2 scores 2, and a nitrogen that also
            // carries a methyl carbon scores 3. A bond to a second C.cat costs 2 more. On equal
            // scores the first stays, because the comparison is strict.
            score += *other_type == "C.cat" ? 2 : 1;
          }
          if (score < best_score) {
            best_score = score;
            choice = std::pair{m, b};
          }
          // Each bond is first made single, and the chosen one is raised to double after the loop,
          // so only one double bond can result.
          set_order(parse.bonds[b], model::BondOrder::Single);
          parse.atoms[m].body.is_aromatic = false;
          visited[m] = 1;
        }
        // No choice exists when all neighbours were already visited.
        if (!choice) return parse_failure("index mismatch");
        set_order(parse.bonds[choice->second], model::BondOrder::Double);
        parse.atoms[choice->first].body.formal_charge = 1;
        parse.atoms[a].body.is_aromatic = false;
      }
    } else if (*type == "N.4") {
      // Only the charge changes; the bonds are left as read. guess_mol2_formal_charges later skips
      // this atom because its charge is not zero.
      parse.atoms[a].body.formal_charge = 1;
    }
  }
  return true;
}

// Sets a charge from the gap between an atom's bond order sum and the valences in its element row.
// Carbon and atoms that already have a charge are left alone, so cleanup_mol2_substructures must
// run first when it is used. The loop edits bonds and other atoms as it goes but never resizes the
// rows, which keeps the `atom` reference valid.
std::expected<void, Mol2ReadError> guess_mol2_formal_charges(Mol2Parse& parse) {
  std::optional<core::RingInfo> rings;
  for (std::uint64_t a = 0; a < parse.atoms.size(); ++a) {
    model::Atom& atom = parse.atoms[a];
    if (atom.body.formal_charge != 0 || atom.atomic_number == 6) continue;
    double sum = 0;
    std::uint32_t aromatic_bonds = 0;
    for (const std::uint64_t b : parse.atom_bonds[a]) {
      switch (parse.bonds[b].order) {
        case model::BondOrder::Single: sum += 1; break;
        case model::BondOrder::Double: sum += 2; break;
        case model::BondOrder::Triple: sum += 3; break;
        case model::BondOrder::Aromatic:
          sum += 1.5;
          ++aromatic_bonds;
          break;
        default: break;
      }
    }
    // The sum is a multiple of 0.5, so halves go up: one aromatic and one single bond make 2.5 and
    // count as 3, two aromatic bonds make 3, and three make 4.5 and count as 5.
    const double rounded = std::round(sum + 0.1);
    const auto valence = static_cast<std::int32_t>(std::clamp(
        rounded, static_cast<double>(std::numeric_limits<std::int32_t>::min()),
        static_cast<double>(std::numeric_limits<std::int32_t>::max())));
    // Built once, at the first atom that needs it, and then reused. The edits below change bond
    // orders but not which atoms are bonded, so ring membership stays valid.
    if (!rings) {
      auto found = rings_of(parse);
      if (!found) return std::unexpected(std::move(found.error()));
      rings = std::move(*found);
    }
    auto type = type_of(parse, a);
    if (!type) return std::unexpected(std::move(type.error()));
    // An aromatic atom in a five-membered ring whose type lacks "ar" stays neutral. Two aromatic
    // bonds and one single bond would sum to 4 and, against a first valence of 3, give +1.
    if (atom.body.is_aromatic && type->find("ar") == std::string::npos) {
      const bool in_five = std::ranges::any_of(rings->atom_members[a], [&](std::uint64_t ring) {
        return rings->atom_rings[ring].size() == 5;
      });
      if (in_five) continue;
    }
    // Three aromatic bonds count as 5, which would charge this nitrogen, so it is left at 0.
    if (aromatic_bonds == 3 && *type == "N.ar") continue;
    auto row = core::element_row(atom.atomic_number, "outer_electrons");
    if (!row || (*row)->valences.empty()) return parse_failure("index mismatch");
    const auto& valences = (*row)->valences;
    std::int64_t difference = 0;
    // With three or fewer outer electrons the sign is reversed: a first valence of 3 with four
    // bonds gives 3 - 4 = -1. Otherwise four bonds against 3 give +1, and one bond against 2 gives
    // -1.
    if ((*row)->outer_electrons <= 3) {
      difference = static_cast<std::int64_t>(valences.front()) - valence;
    } else {
      difference = static_cast<std::int64_t>(valence) - valences.front();
      // Above the first valence, the first listed one that equals the sum or lies one below it is
      // used. With valences 2, 4, 6 a sum of 5 passes 2 (gap 3) and stops at 4, giving 1, while a
      // sum of 4 gives 0. If none fits, the gap to the last valence is taken.
      if (difference > 0) {
        std::optional<std::int64_t> found;
        for (const std::int32_t v : valences) {
          const std::int64_t d = static_cast<std::int64_t>(valence) - v;
          if (d >= 0 && d <= 1) {
            found = d;
            break;
          }
        }
        difference = found ? *found : static_cast<std::int64_t>(valence) - valences.back();
      }
    }
    if (difference == 0) continue;
    // A larger gap on an aromatic atom is cut to a single charge with the same sign.
    if (std::abs(difference) >= 2 && atom.body.is_aromatic) {
      atom.body.formal_charge = static_cast<std::int8_t>(difference > 0 ? 1 : -1);
    } else {
      if (difference < -128 || difference > 127) return parse_failure("formal charge out of range");
      atom.body.formal_charge = static_cast<std::int8_t>(difference);
    }
    // A nitrogen drawn with two N=O double bonds and one single bond sums to 5. The second
    // oxygen's bond becomes single with -1 on that oxygen, and the nitrogen drops from 2 to 1.
    // Without exactly two such oxygens the charge of 2 stays.
    if (valence == 5 && difference == 2 && atom.atomic_number == 7) {
      std::vector<std::pair<std::uint64_t, std::uint64_t>> oxygens;
      for (const std::uint64_t b : parse.atom_bonds[a]) {
        const std::uint64_t other = other_end(parse.bonds[b], a);
        if (parse.atoms[other].atomic_number == 8 &&
            parse.bonds[b].order == model::BondOrder::Double) {
          oxygens.emplace_back(other, b);
        }
      }
      if (oxygens.size() == 2) {
        parse.bonds[oxygens[1].second].order = model::BondOrder::Single;
        atom.body.formal_charge = 1;
        parse.atoms[oxygens[1].first].body.formal_charge = -1;
      }
    }
  }
  return {};
}

std::expected<Mol2Result, Mol2ReadError> parse_mol2_rows(std::string_view text,
                                                         const Mol2ReadParams& params) {
  std::optional<std::size_t> molecule_at;
  std::optional<std::size_t> atom_at;
  std::optional<std::size_t> bond_at;
  std::optional<std::size_t> unity_at;
  {
    std::size_t position = 0;
    // next_line has already moved `position` past the header, so each stored value is the start of
    // that section's first data line. If a section header repeats, the later one replaces the
    // earlier.
    while (auto line = next_line(text, position)) {
      if (line->empty() || (*line)[0] != '@') continue;
      const auto tokens = tokens_of(*line);
      if (tokens.empty()) continue;
      const std::string_view header = tokens[0];
      if (header == "@<TRIPOS>MOLECULE") {
        // A second MOLECULE header ends the scan, so sections of a following molecule cannot
        // replace those of the first.
        if (molecule_at) break;
        molecule_at = position;
      } else if (header == "@<TRIPOS>ATOM") {
        atom_at = position;
      } else if (header == "@<TRIPOS>BOND") {
        bond_at = position;
      } else if (header == "@<TRIPOS>UNITY_ATOM_ATTR") {
        unity_at = position;
      }
    }
  }
  if (!molecule_at) return parse_failure("No MOLECULE block found in Mol2 data");
  if (!atom_at) return parse_failure("No ATOM block found in Mol2 data");

  Mol2Parse parse;
  std::size_t position = *molecule_at;
  std::string name;
  if (auto line = next_line(text, position)) {
    std::string_view kept = *line;
    // Only trailing blanks are dropped from the name; leading ones are kept.
    while (!kept.empty() && (kept.back() == ' ' || kept.back() == '\t' || kept.back() == '\n' ||
                             kept.back() == '\f' || kept.back() == '\r')) {
      kept.remove_suffix(1);
    }
    name = std::string(kept);
  }
  std::uint32_t atom_count = 0;
  std::uint32_t bond_count = 0;
  {
    const auto line = next_line(text, position);
    const auto tokens = line ? tokens_of(*line) : std::vector<std::string_view>{};
    if (tokens.empty()) return parse_failure("Empty counts line");
    const auto atoms = parse_mol2_unsigned(tokens[0]);
    if (!atoms) return parse_failure("Cannot convert " + std::string(tokens[0]) + " to unsigned int");
    atom_count = *atoms;
    // The bond count is optional. Without it the count stays 0 and no bond lines are read, even if
    // a BOND section exists.
    if (tokens.size() > 1) {
      const auto bonds = parse_mol2_unsigned(tokens[1]);
      if (!bonds) {
        return parse_failure("Cannot convert " + std::string(tokens[1]) + " to unsigned int");
      }
      bond_count = *bonds;
    }
  }
  if (atom_count == 0) return parse_failure("molecule has no atoms");
  // The line after the counts is read only to move past it, so that the next one yields the charge
  // type.
  next_line(text, position);
  std::string charge_type;
  if (auto line = next_line(text, position)) charge_type = std::string(trim_white(*line));

  // Atom lines: ordinal (1-based line number) to atom row, none for a lone pair.
  std::vector<std::optional<std::uint64_t>> ordinals;
  position = *atom_at;
  for (std::uint32_t i = 0; i < atom_count; ++i) {
    auto line = next_line(text, position);
    if (!line) return parse_failure("premature EOF");
    // The first token, the atom's own number, is not used: bonds refer to atoms by line position.
    const auto tokens = tokens_of(*line);
    if (tokens.empty()) return parse_failure("no info in mol2 atom line");
    if (tokens.size() < 6) return parse_failure("premature end of mol2 atom line");
    const std::string_view atom_name = tokens[1];
    std::array<double, 3> point{};
    for (std::size_t k = 0; k < 3; ++k) {
      auto value = parse_coordinate(tokens[2 + k]);
      if (!value) return parse_failure("Cannot process mol2 coordinates.");
      point[k] = *value;
    }
    const std::string_view type = tokens[5];
    // The element is the part before the dot, so "C.ar" gives "C". Without a dot, find returns
    // npos and the whole type is taken.
    const std::string_view element = type.substr(0, type.find('.'));
    if (element == "ANY" || element == "HEV" || element == "HET" || element == "HAL" ||
        element == "Du") {
      return std::unexpected(Mol2ReadError(Mol2ReadError::Unsupported{
          "MOL2 query atom types ANY/Du/HEV/HET/HAL in concrete TopologyBlock"}));
    }
    if (element == "LP") {
      // A lone pair gets no row but still takes up an ordinal. Lines C, LP, O map to row 0, none,
      // row 1, so bond "1 3" joins rows 0 and 1, and a bond naming 2 is dropped.
      ordinals.emplace_back();
      continue;
    }
    const auto number = model::Element::from_symbol(element);
    if (!number) return parse_failure("Element '" + std::string(element) + "' not found");
    model::Atom atom;
    atom.id = model::AtomId(parse.atoms.size());
    atom.atomic_number = *number;
    const auto set_atom_text = [&](std::string_view key,
                                   std::string_view value) -> std::expected<void, Mol2ReadError> {
      auto set = atom.body.props.insert(model::PropertyText(key), model::PropertyValue::string(value));
      if (!set) {
        // The keys are fixed and never empty; a refusal still reads as one.
        return std::unexpected(
            Mol2ReadError(Mol2ReadError::AtomProperty{model::AtomPropertyError::EmptyKey{}}));
      }
      return {};
    };
    if (auto done = set_atom_text("_TriposAtomName", atom_name); !done) return std::unexpected(done.error());
    if (auto done = set_atom_text("_TriposAtomType", type); !done) return std::unexpected(done.error());
    // The ninth column is optional, and its charge is kept as text rather than parsed.
    if (tokens.size() >= 9) {
      if (auto done = set_atom_text("_TriposPartialCharge", tokens[8]); !done) {
        return std::unexpected(done.error());
      }
    }
    // The ordinal is taken before the push, so it equals the index the atom is about to get. The
    // three pushes below must stay together, or the rows, bond lists and points fall out of step.
    ordinals.emplace_back(parse.atoms.size());
    parse.atoms.push_back(std::move(atom));
    parse.atom_bonds.emplace_back();
    parse.points.push_back(point);
  }

  if (bond_count != 0) {
    if (!bond_at) return parse_failure("No BOND block found");
    position = *bond_at;
    for (std::uint32_t i = 0; i < bond_count; ++i) {
      auto line = next_line(text, position);
      if (!line) return parse_failure("premature EOF");
      const auto tokens = tokens_of(*line);
      if (tokens.size() < 4) return parse_failure("no info in mol2 bond line");
      const auto origin = parse_mol2_unsigned(tokens[1]);
      const auto target = parse_mol2_unsigned(tokens[2]);
      if (!origin || !target) return parse_failure("Cannot process mol2 bonds.");
      if (*origin == 0 || *target == 0) return parse_failure("Mol2 bond index starts at 1, not 0.");
      // ordinals has exactly atom_count entries at this point, so these checks keep both lookups
      // below in range.
      if (*origin > atom_count || *target > atom_count) return parse_failure("index mismatch");
      const auto& begin = ordinals[*origin - 1];
      const auto& end = ordinals[*target - 1];
      if (!begin || !end) continue;
      const std::string_view kind = tokens[3];
      model::BondOrder order = model::BondOrder::Unspecified;
      bool aromatic = false;
      if (kind == "1" || kind == "am") {
        order = model::BondOrder::Single;
      } else if (kind == "2") {
        order = model::BondOrder::Double;
      } else if (kind == "3") {
        order = model::BondOrder::Triple;
      } else if (kind == "ar") {
        order = model::BondOrder::Aromatic;
        aromatic = true;
      } else if (kind != "du" && kind != "un") {
        // Bonds of any other kind are dropped without an error, whereas "du" and "un" are kept
        // with order Unspecified. Bond ids are given after this point, so they count kept bonds
        // and match the row index.
        continue;
      }
      // A bond from an atom to itself would break other_end, which relies on two different ends.
      if (*begin == *end) return parse_failure("index mismatch");
      model::Bond bond;
      bond.id = model::BondId(parse.bonds.size());
      bond.begin = model::AtomId(*begin);
      bond.end = model::AtomId(*end);
      bond.order = order;
      bond.is_aromatic = aromatic;
      if (aromatic) {
        parse.atoms[*begin].body.is_aromatic = true;
        parse.atoms[*end].body.is_aromatic = true;
      }
      parse.atom_bonds[*begin].push_back(bond.id.value);
      parse.atom_bonds[*end].push_back(bond.id.value);
      parse.bonds.push_back(std::move(bond));
    }
  }

  parse.properties.name = model::PropertyText(name);
  if (auto done = set_text(parse.properties.props, "_TriposChargeType", charge_type); !done) {
    return std::unexpected(done.error());
  }

  // Charges given in the file replace both the cleanup and the guess, so bond orders then stay as
  // they were read.
  if (unity_at) {
    if (auto done = read_unity_atom_attr_charges(text, *unity_at, parse); !done) {
      return std::unexpected(done.error());
    }
  } else {
    if (params.cleanup_substructures) {
      auto accepted = cleanup_mol2_substructures(parse);
      if (!accepted) return std::unexpected(accepted.error());
      // A rejected substructure is not an error: the caller gets a default Mol2Result, and the
      // partly edited rows are discarded.
      if (!*accepted) return Mol2Result{};
    }
    if (auto done = guess_mol2_formal_charges(parse); !done) return std::unexpected(done.error());
  }
  return Mol2Result{std::move(parse)};
}

}  // namespace tarvex::molfile
