// The V3000 body of the Avalon molblock reader: the "M  V30" COUNTS, atom
// and bond lines, with the buffer limits of the record; every other line is
// skipped.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "fingerprints/avalon/molblock_reader.hpp"
#include "fingerprints/avalon/reader_fields.hpp"
#include "fingerprints/avalon/symbol_codes.hpp"

namespace tarvex::fingerprints::avalon {

namespace {

// Pulls lines from the caller's reader in a single pass and appends what it parses to the caller's
// record. The body function recognises the counts line and the block markers, and inside an atom
// or bond block hands each line to the matching line parser until the end marker. The counts
// reserve no space: they are kept aside and compared with the filled tables once reading is over.
// The first failure stops the read and travels up as its message, leaving the record partly
// filled.
std::unexpected<std::string> v3000_fail(std::string text) {
  return std::unexpected(std::move(text));
}

std::expected<std::int32_t, std::string> v3000_integer(std::string_view token,
                                                        std::string_view name) {
  if (auto value = parse_signed<std::int32_t>(trim(token))) return *value;
  return v3000_fail("invalid " + std::string(name));
}

std::expected<float, std::string> v3000_float(std::string_view token, std::string_view name) {
  if (auto value = parse_float(trim(token))) return *value;
  return v3000_fail("invalid " + std::string(name));
}

// A line without the seven-byte prefix leaves nothing to split, so the callers' minimum token
// counts reject it.
std::vector<std::string_view> payload_tokens(std::string_view line) {
  return split_tokens(line.starts_with("M  V30 ") ? line.substr(7) : std::string_view{});
}

// A MASS value as a mass difference from the symbol's atomic weight, rounded
// by 0.49 away from zero.
std::int32_t mass_difference(float mass, std::string_view symbol) {
  double d = mass;
  // Without a table weight the whole mass is kept as the difference.
  if (const auto weight = avalon_mass_weight(symbol)) d -= static_cast<double>(*weight);
  // NaN must leave here: the clamp would let it through, and converting it to an integer is
  // undefined.
  if (std::isnan(d)) return 0;
  // With a weight of 12.011, a mass of 13 gives 0.989, then 1.479, and is cut to 1; a difference
  // of exactly 0.5 becomes 0.99 and is cut to 0.
  d += d > 0 ? 0.49 : -0.49;
  d = std::trunc(d);
  // Doubles hold both limits exactly, so after this the cast is in range even for an infinite
  // mass.
  d = std::clamp(d, static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                 static_cast<double>(std::numeric_limits<std::int32_t>::max()));
  return static_cast<std::int32_t>(d);
}

// The leading index, tokens[0], is never read: an atom's number is its place among the atom lines,
// and bonds must refer to that.
std::expected<void, std::string> read_atom(std::string_view line, AvalonMolecule& m) {
  const std::vector<std::string_view> tokens = payload_tokens(line);
  if (tokens.size() < 6) return v3000_fail("incorrect number of arguments on V3000 atom line");
  const std::string_view type = tokens[1];
  if (type.size() >= 100) return v3000_fail("V3000 atom symbol exceeds Avalon's source buffer capacity");
  // Up to ten properties, tokens 6 to 15, are checked here and read below; later ones are ignored
  // whatever their length.
  for (std::size_t i = 6; i < tokens.size() && i < 16; ++i) {
    if (tokens[i].size() >= 20) {
      return v3000_fail("V3000 atom property exceeds Avalon's source buffer capacity");
    }
  }
  AvalonAtom atom;
  if (type.size() <= 3) {
    atom.symbol = std::string(type);
  } else {
    const std::size_t open = type.find('[');
    const std::size_t close = type.find(']');
    // "NOT[C,N]" gives the list text "C,N" marked as an exclusion, and the atom becomes "L"; a
    // long type without such a bracket pair becomes "Unk".
    if (open != std::string_view::npos && close != std::string_view::npos && close > open) {
      const std::string_view inner = type.substr(open + 1, close - open - 1);
      if (inner.size() > 80) return v3000_fail("V3000 atom list exceeds Avalon's symbol-list capacity");
      // The atom is appended only at the end of this function, so its 1-based number is the
      // present size plus one.
      const std::uint64_t number = m.atoms.size() + 1;
      m.atom_lists.push_back(
          {std::string(inner),
           static_cast<std::int32_t>(std::min<std::uint64_t>(
               number, std::numeric_limits<std::int32_t>::max())),
           !type.starts_with("NOT")});
      atom.symbol = "L";
    } else {
      atom.symbol = "Unk";
    }
  }
  auto x = v3000_float(tokens[2], "V3000 atom x");
  if (!x) return std::unexpected(x.error());
  auto y = v3000_float(tokens[3], "V3000 atom y");
  if (!y) return std::unexpected(y.error());
  auto z = v3000_float(tokens[4], "V3000 atom z");
  if (!z) return std::unexpected(z.error());
  auto mapping = v3000_integer(tokens[5], "V3000 atom mapping");
  if (!mapping) return std::unexpected(mapping.error());
  atom.x = *x, atom.y = *y, atom.z = *z, atom.mapping = *mapping;

  struct Key {
    std::string_view prefix;
    std::int32_t AvalonAtom::*field;
    std::string_view name;
  };
  // Each prefix includes its "=", so no key can match the start of another and the order of the
  // rows does not matter.
  static constexpr Key kKeys[] = {
      {"CHG=", &AvalonAtom::charge, "V3000 atom charge"},
      {"RAD=", &AvalonAtom::radical, "V3000 atom radical"},
      {"HCOUNT=", &AvalonAtom::query_h_count, "V3000 atom HCOUNT"},
      {"CFG=", &AvalonAtom::stereo_parity, "V3000 atom CFG"},
      {"VAL=", &AvalonAtom::valence, "V3000 atom VAL"},
      {"SUBST=", &AvalonAtom::substitution_count, "V3000 atom SUBST"},
  };
  std::optional<float> mass;
  for (std::size_t i = 6; i < tokens.size() && i < 16; ++i) {
    const std::string_view token = tokens[i];
    // The shortest prefix has four characters, so a shorter token cannot match.
    if (token.size() < 4) continue;
    if (token.starts_with("MASS=")) {
      auto value = v3000_float(token.substr(5), "V3000 atom MASS");
      if (!value) return std::unexpected(value.error());
      mass = *value;
      continue;
    }
    for (const Key& key : kKeys) {
      if (!token.starts_with(key.prefix)) continue;
      auto value = v3000_integer(token.substr(key.prefix.size()), key.name);
      if (!value) return std::unexpected(value.error());
      // A repeated key overwrites the earlier value; a token that matches no key is passed over
      // without an error.
      atom.*key.field = *value;
      break;
    }
  }
  if (mass) atom.mass_difference = mass_difference(*mass, atom.symbol);
  m.atoms.push_back(std::move(atom));
  return {};
}

// Takes type, begin and end from tokens 1 to 3. Properties after them are only checked for length,
// not stored. Atom numbers are not compared with the atom table here; fill_avalon_neighbourhoods
// does that later.
std::expected<void, std::string> read_bond(std::string_view line, AvalonMolecule& m) {
  const std::vector<std::string_view> tokens = payload_tokens(line);
  if (tokens.size() < 4) return v3000_fail("incorrect number of arguments on V3000 bond line");
  for (std::size_t i = 4; i < tokens.size() && i < 14; ++i) {
    if (tokens[i].size() >= 20) {
      return v3000_fail("V3000 bond property exceeds Avalon's source buffer capacity");
    }
  }
  auto type = v3000_integer(tokens[1], "V3000 bond type");
  if (!type) return std::unexpected(type.error());
  auto begin = v3000_integer(tokens[2], "V3000 bond begin");
  if (!begin) return std::unexpected(begin.error());
  auto end = v3000_integer(tokens[3], "V3000 bond end");
  if (!end) return std::unexpected(end.error());
  AvalonBond bond;
  bond.atoms[0] = *begin;
  bond.atoms[1] = *end;
  bond.bond_type = *type;
  m.bonds.push_back(bond);
  return {};
}

}  // namespace

std::expected<void, std::string> read_avalon_v3000_body(AvalonLineReader& lines,
                                                        AvalonMolecule& m) {
  // Stays empty until a counts line is read, which keeps a missing line distinct from counts of
  // zero.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> counts;
  // Reads the lines of one block up to its end line.
  const auto block = [&](std::string_view end_line,
                         auto&& each) -> std::expected<void, std::string> {
    while (true) {
      const auto line = lines.next();
      if (!line) return v3000_fail("unexpected end of MolBlock");
      // The end marker must match the whole line; it is consumed here and never reaches the line
      // parser.
      if (*line == end_line) return {};
      if (auto ok = each(*line); !ok) return ok;
    }
  };
  while (const auto line = lines.next()) {
    // The other markers tested below are all longer than six bytes, so a line of this length is
    // either the end or of no interest.
    if (line->size() == 6) {
      if (*line == "M  END") break;
      continue;
    }
    if (line->size() > 13 && line->starts_with("M  V30 COUNTS ")) {
      // "M  V30 COUNTS 6 6 0 0 1" gives 6 atoms, 6 bonds and chiral flag 1; the third and fourth
      // fields must be present but are not read.
      const std::vector<std::string_view> tokens = split_tokens(line->substr(13));
      if (tokens.size() < 5) return v3000_fail("V3000 COUNTS has fewer than five fields");
      const auto atoms = parse_unsigned(tokens[0]);
      if (!atoms) return v3000_fail("invalid V3000 atom count");
      const auto bonds = parse_unsigned(tokens[1]);
      if (!bonds) return v3000_fail("invalid V3000 bond count");
      auto chiral = v3000_integer(tokens[4], "V3000 chiral flag");
      if (!chiral) return std::unexpected(chiral.error());
      m.chiral_flag = *chiral;
      counts = {*atoms, *bonds};
    } else if (*line == "M  V30 BEGIN ATOM") {
      auto ok = block("M  V30 END ATOM", [&](std::string_view l) { return read_atom(l, m); });
      if (!ok) return ok;
      // Lists were appended in reading order, while the record holds the last one first: lists on
      // atoms 2 and 5 end up as 5, 2.
      std::reverse(m.atom_lists.begin(), m.atom_lists.end());
    } else if (*line == "M  V30 BEGIN BOND") {
      auto ok = block("M  V30 END BOND", [&](std::string_view l) { return read_bond(l, m); });
      if (!ok) return ok;
    } else if (*line == "M  V30 BEGIN COLLECTION") {
      // The contents are discarded, but the block must still be closed: input that ends inside it
      // is an error.
      auto ok = block("M  V30 END COLLECTION",
                      [](std::string_view) -> std::expected<void, std::string> { return {}; });
      if (!ok) return ok;
    }
  }
  // Reached at "M  END" or at the end of the input alike, so this comparison is what catches a
  // body cut short between blocks.
  if (!counts || counts->first != m.atoms.size() || counts->second != m.bonds.size()) {
    return v3000_fail("V3000 parsed atom or bond count differs from COUNTS");
  }
  m.version = "V2000";
  return {};
}

}  // namespace tarvex::fingerprints::avalon
