/*
 * Turns the text of a PDB file into a BioStructure in two phases that share one PdbReadState.
 * read_pdb cuts the text into records and passes them to dispatch_record, which picks a reader by
 * the first four bytes; the readers stage models, chains, residues, entities and annotations in
 * the state. A reader reports failure as a PdbCause, which ends the read without a partial
 * structure. After the last record finalize_pdb_read groups atoms, names subchains, prepares
 * symmetry, resolves the postponed connection records, restores long component names and moves the
 * state into BioStructureParts. That order matters: atom ranges exist once the table is grouped,
 * and connections are matched while residues still carry their short names.
 */
#include "bio/pdb/pdb_reader.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "base/utf8.hpp"
#include "bio/pdb/pdb_fields.hpp"
#include "bio/pdb/pdb_remarks.hpp"
#include "bio/residue_index.hpp"
#include "bio/space_groups.hpp"

namespace tarvex::bio {
namespace {

using errors::BioPdbReadError;
using errors::BioPdbReadStage;
using errors::BioStructureError;

// A failure of one record, in the reader's structural form
// ("AtomFields(TooShort { len: 41 })"), with its variant name.
struct PdbCause {
  // The outer name alone, which read_failure hands on separately; `text` holds it again together
  // with the details.
  std::string variant;
  std::string text;
};

// Variant "AtomFields" and inner "TooShort { len: 41 }" give "AtomFields(TooShort { len: 41 })".
// The text is built before `variant` is moved from; the other order would read a moved-from
// string.
PdbCause cause(std::string variant, std::string inner) {
  std::string text = variant + "(" + inner + ")";
  return {std::move(variant), std::move(text)};
}

// Bytes that are not UTF-8 go through utf8_lossy first, so a message can quote a damaged field. An
// empty result of debug_escape means that the character is written as it is.
std::string quoted_text(std::string_view text) {
  std::string out = "\"";
  for (const char c : utf8_lossy(text)) {
    const std::string_view escape = debug_escape(c);
    if (escape.empty()) out.push_back(c);
    else out += escape;
  }
  return out + "\"";
}

// Goes through uint8_t so that bytes from 128 up print as positive numbers: the bytes 65 and 200
// give "[65, 200]".
std::string byte_list(std::string_view bytes) {
  std::string out = "[";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += ", ";
    out += std::to_string(static_cast<std::uint8_t>(bytes[i]));
  }
  return out + "]";
}

std::string structure_error_debug(const BioStructureError& e) { return e.message(); }

// A residue's atoms live in the reader's one table of atom rows, which
// becomes the structure's atom table: while reading, a row's `residue_id`
// holds its residue's serial, the residue counts its atoms and remembers the
// last one (ANISOU follows it); at the end the table is grouped by residue
// and `atom_start` set.
struct PdbStagedResidue {
  // Empty until name_subchains fills it, and still empty afterwards when the segment has a residue
  // without an entity guess.
  std::string subchain;
  ResidueAddress address;
  // Counts residues in order of first appearance over the whole file. group_atoms_by_residue
  // indexes an array with it, so serials must stay dense from 0; it is not the final residue row
  // number.
  std::uint32_t serial = 0;
  std::uint32_t atom_start = 0;
  std::uint32_t atom_count = 0;
  // An index into the atom table in reading order. Grouping does not remap it, so it is meant for
  // use while records are still being read.
  std::uint32_t last_atom = 0;
  // Cast to EntityKind at the end. While reading it is 0 when nothing is known, 1 for a residue
  // closed off by a TER, 2 for a residue first seen after the TER and 4 for a water first seen
  // there.
  std::uint8_t entity_guess = 0;
  // The first letter of the record name, folded to upper case: 'A' for ATOM, 'H' for HETATM. It
  // comes from the residue's first atom; later atoms do not change it.
  std::uint8_t het_flag = 0;
};

// One run of atoms under a chain name, not necessarily the whole chain: when the name changes and
// later returns, a second segment with the same name and a new serial is opened.
struct PdbStagedChain {
  // An index, not a pointer, because `residues` grows and may move its elements. The same holds
  // for `current_chain` and `current_model`.
  std::optional<std::size_t> current_residue;
  std::vector<PdbStagedResidue> residues;
  std::uint32_t serial = 0;
  PdbChainId name;
};

struct PdbStagedModel {
  std::optional<std::size_t> current_chain;
  std::vector<PdbStagedChain> chains;
  std::int32_t number = 0;
  std::uint32_t index = 0;
  // Says whether new residues of the current segment count as following that chain's TER.
  // read_atom recomputes it at each change of chain, and read_ter sets it.
  bool after_ter = false;
};

// What SEQRES and DBREF records say about one chain. `name` is the chain name and serves as the
// key that ties the entity to its chains.
struct PdbStagedEntity {
  std::string name;
  std::vector<std::string> full_sequence;
  std::vector<BioEntityDbRef> dbrefs;
  std::vector<std::string> subchains;
  EntityKind kind = EntityKind::Unknown;
};

struct AtomIdentity {
  PdbChainId chain;
  ResidueAddress address;
};
// Columns 18 to 27 and 73 to 76 of an atom line, NUL past its end.
using IdentityBytes = std::array<std::uint8_t, 14>;

struct PdbReadState {
  BioPdbReadParams params;
  std::string source;
  std::string name;
  // The number, counted from 1, of the first line with a byte of 0x80 or more; 0 when there is
  // none or when the check is switched off.
  std::int32_t non_ascii_line = 0;
  // 0 before a TER has counted, 'y' after one, 'e' once the TER records contradict the simple
  // polymer-then-ligands layout. 'e' is final: read_ter returns at once, and finalization then
  // drops the guesses of the whole file.
  std::uint8_t ter_status = 0;
  bool end_seen = false;
  std::vector<PdbStagedModel> models;
  std::vector<BioAtomRow> atoms;
  std::vector<Vector3> positions;  // one per atom row
  std::size_t bytes_left = 0;      // of the text after the current line
  std::optional<AtomIdentity> last_identity;  // of the last atom line read
  IdentityBytes last_identity_bytes{};
  ResidueIndex residue_index;
  // Maps a source model number to its index in `models`. The two differ when a file numbers its
  // models from something other than 1.
  std::unordered_map<std::int32_t, std::size_t> model_by_number;
  std::optional<std::size_t> current_model;
  // Wider than the 32-bit serials it feeds, so running out of serials is noticed before the value
  // is narrowed. The residue counter works the same way.
  std::uint64_t next_chain_serial = 0;
  std::uint64_t next_residue_serial = 0;
  std::map<std::string, std::string> info;
  std::vector<std::string> raw_remarks;
  std::vector<std::string> authors;
  std::map<std::int32_t, std::vector<std::int32_t>> conect_map;
  // Copies of the SSBOND, LINK and CISPEP lines. Resolving them can need atoms, the cell and
  // symmetry, so they wait until the whole text has been read.
  std::vector<std::string> deferred_connection_lines;
  std::vector<BioHelix> helices;
  std::vector<BioSheet> sheets;
  std::vector<BioModRes> mod_residues;
  std::vector<PdbStagedEntity> entities;
  std::vector<std::pair<std::string, std::string>> shortened_ccd_codes;  // (full, short)
  BioCrystalInfo crystal;
  bool has_origx = false;
  BioTransform origx;
  // Shared by SCALEn and MTRIXn rows and cleared after a row 3. The three rows of one matrix
  // therefore have to arrive together, with row 3 last.
  BioTransform matrix_accumulator;
  std::vector<BioNcsOperator> ncs_operators;
  // Filled from the REMARK lines at the end.
  BioMetadata metadata;
  double resolution = 0.0;
  std::vector<BioAssembly> assemblies;
};

// Accepts lower case as well, because clearing bit 0x20 maps 'h' to 'H'. Names of any length other
// than three are refused before their bytes are looked at.
bool is_water_name(const ResidueName& name) {
  if (name.len != 3) return false;
  const char n[3] = {static_cast<char>(name.bytes[0] & ~0x20), static_cast<char>(name.bytes[1] & ~0x20),
                     static_cast<char>(name.bytes[2] & ~0x20)};
  const std::string_view text(n, 3);
  // '2' & ~0x20 is 0x12, so H2O compares through its folded form.
  static constexpr char h2o[3] = {'H', static_cast<char>('2' & ~0x20), 'O'};
  return text == "HOH" || text == "DOD" || text == "WAT" || text == std::string_view(h2o, 3);
}

bool reader_blank(std::uint8_t c) { return c == ' ' || (c >= 9 && c <= 13); }

std::string_view trim_trailing(std::string_view s, std::string_view set) {
  while (!s.empty() && set.find(s.back()) != std::string_view::npos) s.remove_suffix(1);
  return s;
}

// Tests each prefix and keeps the longest valid one. It must not stop at the first invalid prefix,
// since a cut inside a multi-byte character is invalid too: for 41 C3 A9 FF the prefixes of 1 and
// 3 bytes pass and 2 and 4 fail, so the result is 3. The cost grows with the square of the length,
// which is why callers use it when building an error.
std::size_t utf8_valid_up_to(std::string_view bytes) {
  std::size_t valid = 0;
  for (std::size_t k = 1; k <= bytes.size(); ++k) {
    if (is_utf8(bytes.substr(0, k))) valid = k;
  }
  return valid;
}

// Returns nothing when the text is valid, so callers can write `if (auto bad = ...) return bad`.
// `field_offset` counts from zero, and `valid_up_to` is relative to the field rather than to the
// line.
std::optional<PdbCause> text_not_utf8(std::string_view variant, std::string_view bytes,
                                      std::optional<std::size_t> field_offset) {
  if (is_utf8(bytes)) return std::nullopt;
  std::string inner = "TextFieldNotUtf8 { ";
  if (field_offset) inner += "field_offset: " + std::to_string(*field_offset) + ", ";
  inner += "valid_up_to: " + std::to_string(utf8_valid_up_to(bytes)) + " }";
  return cause(std::string(variant), inner);
}

std::optional<PdbCause> model_transition(std::string inner) {
  return cause("ModelTransition", std::move(inner));
}

// The chain and residue an ATOM or HETATM line names (columns 18 to 27 and
// the segment, 73 to 76).
std::expected<AtomIdentity, PdbCause> read_atom_identity(const PdbLine& line) {
  const std::size_t L = line.size();
  // Two columns are read for the chain, so a two-letter name is taken as well as the usual single
  // letter in the second column; the blank is trimmed away.
  const std::string_view chain_text = pdb_text_field(line.field(20, 2));
  const auto chain_name = pack_ascii4(chain_text);
  if (!chain_name) {
    return std::unexpected(cause("AtomFields", "ChainNameNotRepresentable { bytes: " +
                                   byte_list(std::string{static_cast<char>(line.at(20)),
                                                         static_cast<char>(line.at(21))}) +
                                   " }"));
  }
  auto identity = read_res_id(line, 22, 17);
  if (auto* error = std::get_if<PdbResidueKeyError>(&identity)) {
    return std::unexpected(cause("AtomFields", "ResidueKey(" + error->debug() + ")"));
  }
  const auto& res = std::get<PdbResidueIdentity>(identity);
  AtomIdentity result;
  result.chain = *chain_name;
  ResidueAddress& address = result.address;
  address.sequence_number = res.number;
  address.insertion_code = res.ins_code;
  address.name = res.name;
  // A shorter line leaves the segment empty. The trimmed segment is stored from byte 0, so " A  "
  // and "A   " name the same segment.
  if (L >= 73) {
    const std::string_view segment = pdb_text_field(line.field(72, std::min<std::size_t>(L - 72, 4)));
    for (std::size_t i = 0; i < segment.size(); ++i) {
      const auto byte = static_cast<std::uint8_t>(segment[i]);
      if (byte >= 0x80) {
        return std::unexpected(cause("AtomFields",
                     "ResidueKey(SegmentNotAscii { byte: " + std::to_string(byte) + " })"));
      }
      address.segment.bytes[i] = byte;
    }
  }
  return result;
}

// Reads the fields first and touches the hierarchy after that, so a line refused for its fields
// adds no model, chain, residue or atom. The second half finds or opens the model, then the chain
// segment, then the residue, and appends the atom and its position together so that both tables
// keep the same length.
std::optional<PdbCause> read_atom(PdbReadState& s, const PdbLine& line) {
  const std::size_t L = line.size();
  // 55 bytes is the 54 columns up to the end of z plus a line end. It also guarantees that the 24
  // coordinate bytes copied further down lie inside the line.
  if (L < 55) return cause("AtomFields", "TooShort { len: " + std::to_string(L) + " }");
  // Consecutive atoms of one residue repeat its identity columns byte for
  // byte; the identity is then the one read from the line before.
  IdentityBytes bytes{};
  // These 14 bytes are the complete input of read_atom_identity: residue name, chain, number and
  // insertion code at offsets 17 to 26, segment at 72 to 75. If that function came to read another
  // column, the column would have to be compared here too, or a stale identity would be reused.
  for (std::size_t i = 0; i < 10; ++i) bytes[i] = line.at(17 + i);
  for (std::size_t i = 0; i < 4; ++i) bytes[10 + i] = line.at(72 + i);
  if (!s.last_identity || bytes != s.last_identity_bytes) {
    auto identity = read_atom_identity(line);
    if (!identity) return std::move(identity.error());
    s.last_identity = *identity;
    s.last_identity_bytes = bytes;
  }
  const PdbChainId* const chain_name = &s.last_identity->chain;
  const ResidueAddress& address = s.last_identity->address;
  BioAtomRow atom;
  for (int i = 0; i < 4; ++i) {
    atom.name.bytes[i] = line.at(12 + i);
    if (atom.name.bytes[i] >= 0x80) {
      return cause("AtomFields",
                   "AtomNameNotRepresentable { bytes: " + byte_list(line.field(12, 4)) + " }");
    }
  }
  // The name keeps its four columns with their blanks, because the alignment carries meaning: " CA
  // " is an alpha carbon, "CA  " is calcium. staged_atom_name trims it where names are compared.
  atom.name.len = 4;
  atom.source.serial = read_serial(line, 6);
  const Vector3 position{parse_source_number(line.field(30, 8)).value,
                         parse_source_number(line.field(38, 8)).value,
                         parse_source_number(line.field(46, 8)).value};
  // "nan", "inf" and numbers beyond the double range read as numbers; a
  // structure holding one could never be written back, so the line is refused.
  for (std::size_t axis = 0; axis < 3; ++axis) {
    if (std::isfinite(position[axis])) continue;
    static constexpr std::string_view kAxes[] = {"x", "y", "z"};
    return cause("AtomFields", "NonFiniteCoordinate { field: \"" + std::string(kAxes[axis]) +
                                   "\", text: " + quoted_text(line.field(30 + 8 * axis, 8)) + " }");
  }
  // Occupancy and B-factor are kept at single precision, as read.
  atom.occupancy = 1.0f;
  atom.b_iso = 20.0f;
  // The defaults 1.0 and 20.0 survive when the line ends before the field. Once the line is long
  // enough, the parsed value replaces them.
  if (L >= 59) atom.occupancy = static_cast<float>(parse_source_number(line.field(54, 6)).value);
  if (L >= 65) atom.b_iso = static_cast<float>(parse_source_number(line.field(60, 6)).value);
  const auto is_letter = [](std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  // The element columns count if at least one of them holds a letter; otherwise the element is
  // inferred from the atom name. The letter test also covers a line whose end falls on these
  // columns.
  const PdbElement element = L >= 77 && (is_letter(line.at(76)) || is_letter(line.at(77)))
                                 ? element_from_symbol_field(line.at(76), line.at(77))
                                 : infer_element_from_atom_name(atom.name.bytes);
  atom.element = element.atomic_number;
  if (element.deuterium && element.atomic_number == 1) atom.isotope_mass_number = 2;
  // The digit and the sign may come in either order: "2+" and "+2" both give +2, "1-" gives -1,
  // and " 1" gives +1. If neither column holds a digit no charge is set, while a digit beside
  // anything but a blank, NUL, '+' or '-' fails, as "22" does.
  if (L >= 79 && !(line.at(78) == ' ' && line.at(79) == ' ')) {
    const bool digit_last = line.at(79) >= '0' && line.at(79) <= '9';
    const std::uint8_t digit = digit_last ? line.at(79) : line.at(78);
    const std::uint8_t sign = digit_last ? line.at(78) : line.at(79);
    if (digit >= '0' && digit <= '9') {
      const int magnitude = digit - '0';
      if (sign == 0 || reader_blank(sign) || sign == '+') atom.formal_charge = static_cast<std::int8_t>(magnitude);
      else if (sign == '-') atom.formal_charge = static_cast<std::int8_t>(-magnitude);
      else {
        return cause("AtomFields", "Charge(PdbChargeError { digit: " + std::to_string(digit) +
                                       ", sign: " + std::to_string(sign) + " })");
      }
    }
  }
  if (const std::uint8_t altloc = line.at(16); altloc != ' ' && altloc != 0) atom.altloc = altloc;
  const std::uint8_t het_flag = line.at(0) & ~0x20;
  // The 24 characters of x, y and z are kept as they were written, next to the parsed numbers.
  atom.pdb_coordinate_text.emplace();
  std::memcpy(atom.pdb_coordinate_text->data(), line.bytes().data() + 30, 24);

  // Atoms outside MODEL and ENDMDL open a model of their own, numbered one past the count of
  // models. If that number is already taken the line is refused: after an empty "MODEL 2" and its
  // ENDMDL, a loose atom would again get number 2.
  if (!s.current_model) {
    if (s.models.size() >= 2147483647u) return model_transition("ModelNumberOutsideSourceIntRange");
    const auto number = static_cast<std::int32_t>(s.models.size() + 1);
    if (s.model_by_number.contains(number)) return model_transition("AtomBetweenModels");
    PdbStagedModel model;
    model.number = number;
    model.index = static_cast<std::uint32_t>(s.models.size());
    s.model_by_number.emplace(number, s.models.size());
    s.models.push_back(std::move(model));
    s.current_model = s.models.size() - 1;
  }
  PdbStagedModel& model = s.models[*s.current_model];
  // A different chain name opens a new segment, even if the name was seen earlier in this model.
  // `after_ter` is then taken from the first segment of that name: if its first residue has guess
  // 1, a TER closed it. That is how the ligands and waters of chain A, listed after chain B, count
  // as following A's TER.
  if (!model.current_chain || model.chains[*model.current_chain].name != *chain_name) {
    model.after_ter = false;
    for (const PdbStagedChain& chain : model.chains) {
      if (chain.name == *chain_name) {
        model.after_ter = !chain.residues.empty() && chain.residues.front().entity_guess == 1;
        break;
      }
    }
    if (s.next_chain_serial > 0xFFFFFFFFull) {
      return model_transition("Structure(RowIndexTooLarge { value: " +
                              std::to_string(s.next_chain_serial) + " })");
    }
    PdbStagedChain chain;
    chain.serial = static_cast<std::uint32_t>(s.next_chain_serial++);
    chain.name = *chain_name;
    model.chains.push_back(std::move(chain));
    model.current_chain = model.chains.size() - 1;
  }
  PdbStagedChain& chain = model.chains[*model.current_chain];
  // The test against the current residue spares a lookup for most atoms. On a change the index is
  // searched under this segment's serial, so a residue whose atoms are scattered inside one
  // segment is continued, while the same address in another segment becomes a separate residue.
  if (!chain.current_residue ||
      !residue_address_eq(chain.residues[*chain.current_residue].address, address)) {
    const ResidueKey key = residue_key(address);
    if (const auto found = s.residue_index.find(chain.serial, key)) {
      chain.current_residue = *found;
    } else {
      if (s.next_residue_serial > 0xFFFFFFFFull) {
        return model_transition("Structure(RowIndexTooLarge { value: " +
                                std::to_string(s.next_residue_serial) + " })");
      }
      PdbStagedResidue residue;
      residue.serial = static_cast<std::uint32_t>(s.next_residue_serial++);
      residue.entity_guess = !model.after_ter ? 0 : is_water_name(address.name) ? 4 : 2;
      residue.het_flag = het_flag;
      residue.address = address;
      // The index stores the residue's position in `chain.residues`, so it has to be inserted
      // before the push_back, while the size still equals that position.
      s.residue_index.insert(chain.serial, key, static_cast<std::uint32_t>(chain.residues.size()));
      chain.residues.push_back(std::move(residue));
      chain.current_residue = chain.residues.size() - 1;
    }
  }
  // Row numbers are stored in 32 bits, so a table that is already full refuses the atom before the
  // cast below could wrap.
  if (s.atoms.size() >= 0xFFFFFFFFull) {
    return model_transition("Structure(RowIndexTooLarge { value: " + std::to_string(s.atoms.size()) + " })");
  }
  PdbStagedResidue& residue = chain.residues[*chain.current_residue];
  atom.residue_id = residue.serial;
  residue.last_atom = static_cast<std::uint32_t>(s.atoms.size());
  ++residue.atom_count;
  if (s.atoms.empty()) {
    // Most of what follows the first atom is atoms of about 81 bytes:
    // reserving for them spares the copies and page faults of doubling.
    const std::size_t expected = std::min<std::size_t>(s.bytes_left / 81 + 1, std::size_t{1} << 20);
    s.atoms.reserve(expected);
    s.positions.reserve(expected);
  }
  s.atoms.push_back(atom);
  s.positions.push_back(position);
  return std::nullopt;
}

// An ANISOU record is not matched by its serial: it applies to the last atom added to the current
// residue. It therefore has to follow its atom directly, and it fails when no atom is current.
std::optional<PdbCause> read_anisou(PdbReadState& s, const PdbLine& line) {
  if (!s.current_model) return model_transition("AnisouWithoutAtom");
  PdbStagedModel& model = s.models[*s.current_model];
  if (!model.current_chain) return model_transition("AnisouWithoutAtom");
  PdbStagedChain& chain = model.chains[*model.current_chain];
  if (!chain.current_residue || chain.residues[*chain.current_residue].atom_count == 0) {
    return model_transition("AnisouWithoutAtom");
  }
  BioAtomRow& atom = s.atoms[chain.residues[*chain.current_residue].last_atom];
  // The first component doubles as the mark that the atom already has its values, so a second
  // record is noticed when the first one's leading component was not zero.
  if (atom.anisou[0] != 0.0) return model_transition("DuplicateAnisou");
  for (int i = 0; i < 6; ++i) {
    const float value = static_cast<float>(pdb_integer_field(line.field(28 + 7 * i, 7)));
    // The file holds integers in units of 0.0001, so 1234 becomes 0.1234. The product is formed in
    // single precision and widened afterwards; multiplying in double would give slightly different
    // stored values.
    atom.anisou[i] = static_cast<double>(value * 0.0001f);
  }
  return std::nullopt;
}

// Closes the polymer part of the current segment. A TER without a current chain is ignored, as is
// one that follows a status of 'e'.
void read_ter(PdbReadState& s) {
  if (s.ter_status == 'e' || !s.current_model) return;
  PdbStagedModel& model = s.models[*s.current_model];
  if (!model.current_chain) return;
  s.ter_status = 'y';
  // In this mode a TER does nothing but end the segment: the next atom opens a new one even under
  // the same chain name, and no entity guesses are made.
  if (s.params.split_chain_on_ter) {
    model.current_chain.reset();
    return;
  }
  // A second TER for a chain already closed means that the records do not simply separate polymer
  // from ligands, so the guesses can't be relied on.
  if (model.after_ter) {
    s.ter_status = 'e';
    return;
  }
  // The residues staged so far in the segment become polymer. A water among them shows that the
  // TER came after the solvent, which also gives 'e'.
  for (PdbStagedResidue& residue : model.chains[*model.current_chain].residues) {
    residue.entity_guess = 1;
    if (is_water_name(residue.address.name)) s.ter_status = 'e';
  }
  model.after_ter = true;
}

// An open model that still has a current chain must be ended by ENDMDL before the next MODEL. A
// number may come up again as long as its model has no chains yet; that model is then reopened
// instead of being added twice.
std::optional<PdbCause> read_model(PdbReadState& s, const PdbLine& line) {
  if (s.current_model && s.models[*s.current_model].current_chain) {
    return model_transition("ModelWithoutEnd");
  }
  const std::int32_t number = pdb_integer_field(line.field(6, 8));
  if (const auto found = s.model_by_number.find(number); found != s.model_by_number.end()) {
    if (!s.models[found->second].chains.empty()) {
      return model_transition("DuplicateModelNumber { number: " + std::to_string(number) + " }");
    }
    s.current_model = found->second;
    s.models[found->second].current_chain.reset();
    return std::nullopt;
  }
  if (s.models.size() >= 0xFFFFFFFFull) {
    return model_transition("Structure(RowIndexTooLarge { value: " + std::to_string(s.models.size()) + " })");
  }
  PdbStagedModel model;
  model.number = number;
  model.index = static_cast<std::uint32_t>(s.models.size());
  s.model_by_number.emplace(number, s.models.size());
  s.models.push_back(std::move(model));
  s.current_model = s.models.size() - 1;
  return std::nullopt;
}

// Removes one line ending, be it LF, CR LF or a lone CR, and keeps trailing blanks, so the stored
// remark has its spacing unchanged.
std::string_view line_without_end(std::string_view bytes) {
  if (!bytes.empty() && bytes.back() == '\n') {
    bytes.remove_suffix(1);
    if (!bytes.empty() && bytes.back() == '\r') bytes.remove_suffix(1);
  } else if (!bytes.empty() && bytes.back() == '\r') {
    bytes.remove_suffix(1);
  }
  return bytes;
}

std::optional<PdbCause> read_remark(PdbReadState& s, const PdbLine& line) {
  const std::string_view text = line_without_end(line.bytes());
  if (!is_utf8(text)) {
    return cause("Remark", "TextFieldNotUtf8 { valid_up_to: " + std::to_string(utf8_valid_up_to(text)) + " }");
  }
  s.raw_remarks.emplace_back(text);
  return std::nullopt;
}

// Narrower than reader_blank: vertical tab and form feed are not trimmed from title, keyword,
// method and header text.
constexpr std::string_view kTrimSet = "\t\n\r ";

// Appends the text from offset 10 on to an info entry, joining continuation lines without a
// separator; a leading blank on the continuation line is what keeps two words apart. The line must
// have at least 10 bytes, as substr throws otherwise, and dispatch_record checks for 11.
std::optional<PdbCause> append_info(PdbReadState& s, const PdbLine& line, const char* key,
                                    bool trim_front) {
  std::string_view text = trim_trailing(line.bytes().substr(10), kTrimSet);
  if (trim_front) {
    while (!text.empty() && kTrimSet.find(text.front()) != std::string_view::npos) text.remove_prefix(1);
  }
  if (auto bad = text_not_utf8("Header", text, 10)) return bad;
  s.info[key] += text;
  return std::nullopt;
}

// Lines under 51 bytes are ignored. The classification is stored even if it is blank, whereas the
// date and the entry id are stored only when they hold something.
std::optional<PdbCause> read_header(PdbReadState& s, const PdbLine& line) {
  const std::size_t L = line.size();
  if (L < 51) return std::nullopt;
  const std::string_view classification = trim_trailing(line.field(10, 40), kTrimSet);
  if (auto bad = text_not_utf8("Header", classification, 10)) return bad;
  std::string date;
  if (L >= 60) date = pdb_date_to_iso(line.field(50, 9));
  std::string_view id;
  if (L >= 67) {
    id = trim_trailing(line.field(62, 4), kTrimSet);
    if (auto bad = text_not_utf8("Header", id, 62)) return bad;
  }
  s.info["_struct_keywords.pdbx_keywords"] = std::string(classification);
  if (!date.empty()) s.info["_pdbx_database_status.recvd_initial_deposition_date"] = date;
  if (!id.empty()) s.info["_entry.id"] = std::string(id);
  return std::nullopt;
}

// Splits the line at commas and joins its first name to the last name of the line before, because
// a name may be broken across lines. The dispatcher guarantees at least 11 bytes, so the slice
// starting at 10 is valid.
std::optional<PdbCause> read_author(PdbReadState& s, const PdbLine& line) {
  const std::string_view bytes = line.bytes();
  std::size_t start = 10;
  while (start < bytes.size() && (bytes[start] == ' ' || bytes[start] == '\t')) ++start;
  std::size_t end = bytes.size();
  while (end > start && reader_blank(static_cast<std::uint8_t>(bytes[end - 1]))) --end;
  std::vector<std::string> pieces;
  std::size_t piece_start = start;
  // The loop runs up to and including `end`, so the last name is taken without a comma after it. A
  // line that ends in a comma yields an empty last piece, which tells the next line that no name
  // is left open.
  for (std::size_t i = start; i <= end; ++i) {
    if (i == end || bytes[i] == ',') {
      const std::string_view piece = bytes.substr(piece_start, i - piece_start);
      if (auto bad = text_not_utf8("Header", piece, piece_start)) return bad;
      pieces.emplace_back(piece);
      piece_start = i + 1;
    }
  }
  std::string previous;
  if (!s.authors.empty()) {
    previous = std::move(s.authors.back());
    s.authors.pop_back();
  }
  const std::size_t first = s.authors.size();
  for (std::string& piece : pieces) s.authors.push_back(std::move(piece));
  if (!previous.empty() && first < s.authors.size()) {
    // A name continued after '-' or '.' gets no blank: "J.P." and "SMITH" give "J.P.SMITH", while
    // "J.VAN DER" and "BERG" give "J.VAN DER BERG".
    if (previous.back() != '-' && previous.back() != '.') previous.push_back(' ');
    s.authors[first] = previous + s.authors[first];
  }
  return std::nullopt;
}

// Six cell numbers are needed, so shorter lines are ignored. The space group and the Z value are
// optional and read only as far as the line reaches.
std::optional<PdbCause> read_cryst1(PdbReadState& s, const PdbLine& line) {
  const std::size_t L = line.size();
  if (L < 55) return std::nullopt;
  const auto number = [&](std::size_t offset, std::size_t width) {
    return parse_source_number(line.field(offset, width)).value;
  };
  auto set = set_unit_cell(s.crystal, number(6, 9), number(15, 9), number(24, 9), number(33, 7),
                           number(40, 7), number(47, 7));
  if (!set) return cause("Crystal", "BioStructureData(" + structure_error_debug(set.error()) + ")");
  if (L >= 57) {
    const std::string_view group = pdb_text_field(line.field(55, std::min<std::size_t>(L - 55, 11)));
    if (auto bad = text_not_utf8("Crystal", group, 55)) return bad;
    set_space_group_hm(s.crystal, std::string(group));
  }
  if (L >= 68) {
    const std::string_view z = pdb_text_field(line.field(66, std::min<std::size_t>(L - 66, 4)));
    if (auto bad = text_not_utf8("Crystal", z, 66)) return bad;
    set_z_pdb(s.crystal, std::string(z));
  }
  return std::nullopt;
}

// Rows 1 and 2 just collect in the accumulator; row 3 completes the operator, whose id and
// given-flag are taken from that third line.
std::optional<PdbCause> read_mtrix(PdbReadState& s, const PdbLine& line) {
  if (read_matrix_row(line, s.matrix_accumulator) != 3) return std::nullopt;
  const std::size_t L = line.size();
  const std::string_view id = pdb_text_field(line.field(7, std::min<std::size_t>(L - 7, 3)));
  if (auto bad = text_not_utf8("Mtrix", id, 7)) return bad;
  // An identity operator is not added to the list. Its id is kept in `info`, so the information
  // that the file had one is not lost.
  if (s.matrix_accumulator.is_identity()) {
    s.info["_struct_ncs_oper.id"] = std::string(id);
  } else {
    s.ncs_operators.push_back(
        BioNcsOperator{std::string(id), L >= 60 && line.at(59) == '1', s.matrix_accumulator});
  }
  s.matrix_accumulator = BioTransform{};
  return std::nullopt;
}

// Several lines for one serial add to the same list, and repeated partners are kept as repeats. A
// serial with no readable partner still gets an entry, with an empty list.
void read_conect(PdbReadState& s, const PdbLine& line) {
  const std::int32_t serial = read_serial(line, 6);
  const std::size_t L = line.size();
  if (L < 11 || serial == 0) return;
  std::vector<std::int32_t>& bonded = s.conect_map[serial];
  // Visits offsets 11, 16, 21 and 26, which are four partners of five columns each. A serial of 0
  // stands for an empty field and is skipped.
  for (std::size_t offset = 11; offset <= std::min<std::size_t>(L - 1, 27); offset += 5) {
    const std::int32_t other = read_serial(line, offset);
    if (other != 0) bonded.push_back(other);
  }
}

// A chain name of a record: the trimmed two columns, or the failure text.
std::variant<PdbChainId, std::string> record_chain(const PdbLine& line, std::size_t offset) {
  const std::string_view text = pdb_text_field(line.field(offset, 2));
  for (const char c : text) {
    if (static_cast<std::uint8_t>(c) >= 0x80) {
      return "ChainNameNotRepresentable { field_offset: " + std::to_string(offset) +
             ", width: " + std::to_string(text.size()) +
             ", non_ascii: Some(" + std::to_string(static_cast<std::uint8_t>(c)) + ") }";
    }
  }
  // The optional is read without a test: the loop above has refused bytes beyond ASCII, and the
  // field is at most two bytes wide.
  return *pack_ascii4(text);
}

// As read_res_id, but packed into a ResidueAddress. The records that use it name no segment, so
// the address keeps its default one.
std::variant<ResidueAddress, PdbResidueKeyError> record_residue(const PdbLine& line,
                                                                std::size_t seq_offset,
                                                                std::size_t name_offset) {
  auto read = read_res_id(line, seq_offset, name_offset);
  if (auto* error = std::get_if<PdbResidueKeyError>(&read)) return *error;
  const auto& identity = std::get<PdbResidueIdentity>(read);
  ResidueAddress address;
  address.sequence_number = identity.number;
  address.insertion_code = identity.ins_code;
  address.name = identity.name;
  return address;
}

std::optional<PdbCause> read_helix(PdbReadState& s, const PdbLine& line) {
  const std::size_t L = line.size();
  if (L < 40) return std::nullopt;
  BioHelix helix;
  // The offsets are those of the chain, the number and the residue name, in that order, for the
  // two ends of the helix.
  const std::pair<AtomAddress*, std::array<std::size_t, 3>> ends[] = {
      {&helix.start, {18, 21, 15}}, {&helix.end, {30, 33, 27}}};
  for (const auto& [address, offsets] : ends) {
    auto chain = record_chain(line, offsets[0]);
    if (auto* bad = std::get_if<std::string>(&chain)) return cause("Helix", *bad);
    address->chain_name = std::get<PdbChainId>(chain);
    auto residue = record_residue(line, offsets[1], offsets[2]);
    if (auto* bad = std::get_if<PdbResidueKeyError>(&residue)) {
      return cause("Helix", "ResidueAddress(" + bad->debug() + ")");
    }
    address->residue = std::get<ResidueAddress>(residue);
  }
  const auto helix_class = read_checked_int(line.field(38, 2));
  if (!helix_class) {
    return cause("Helix", "IntegerOutsideSourceDefinedRange { field_offset: 38, width: 2 }");
  }
  // The class is cast to the enum only from 1 to 10; any other number becomes UnknownHelix, so no
  // value outside those ten reaches the cast.
  helix.pdb_helix_class = *helix_class >= 1 && *helix_class <= 10
                              ? static_cast<BioHelixClass>(*helix_class)
                              : BioHelixClass::UnknownHelix;
  if (L >= 73) {
    const auto length = read_checked_int(line.field(72, 5));
    if (!length) {
      return cause("Helix", "IntegerOutsideSourceDefinedRange { field_offset: 72, width: 5 }");
    }
    helix.length = *length;
  }
  s.helices.push_back(std::move(helix));
  return std::nullopt;
}

std::optional<PdbCause> sheet_address(const PdbLine& line, std::size_t chain_offset,
                                      std::size_t seq_offset, std::size_t name_offset,
                                      AtomAddress& address) {
  auto chain = record_chain(line, chain_offset);
  if (auto* bad = std::get_if<std::string>(&chain)) return cause("Sheet", *bad);
  address.chain_name = std::get<PdbChainId>(chain);
  auto residue = record_residue(line, seq_offset, name_offset);
  if (auto* bad = std::get_if<PdbResidueKeyError>(&residue)) {
    return cause("Sheet", "ResidueAddress { sequence_offset: " + std::to_string(seq_offset) +
                              ", source: " + bad->debug() + " }");
  }
  address.residue = std::get<ResidueAddress>(residue);
  return std::nullopt;
}

// A line is one strand. Strands are gathered under their sheet name, also when lines of different
// sheets alternate, and keep the order of the file. Lines under 40 bytes are ignored.
std::optional<PdbCause> read_sheet(PdbReadState& s, const PdbLine& line) {
  const std::size_t L = line.size();
  if (L < 40) return std::nullopt;
  const std::string_view name = pdb_text_field(line.field(11, 3));
  if (auto bad = text_not_utf8("Sheet", name, 11)) return bad;
  BioStrand strand;
  if (auto bad = sheet_address(line, 20, 22, 17, strand.start)) return bad;
  if (auto bad = sheet_address(line, 31, 33, 28, strand.end)) return bad;
  strand.sense = pdb_integer_field(line.field(38, 2));
  if (L >= 68) {
    // The record lists the atom of this strand before the atom of the previous strand, hence
    // hbond_atom2 comes first. The offsets are atom name, chain, number and residue name.
    const std::pair<AtomAddress*, std::array<std::size_t, 4>> atoms[] = {
        {&strand.hbond_atom2, {41, 48, 50, 45}}, {&strand.hbond_atom1, {56, 63, 65, 60}}};
    for (const auto& [address, offsets] : atoms) {
      const std::string_view atom = pdb_text_field(line.field(offsets[0], 4));
      if (auto bad = text_not_utf8("Sheet", atom, offsets[0])) return bad;
      address->logical_atom_name = std::string(atom);
      if (auto bad = sheet_address(line, offsets[1], offsets[2], offsets[3], *address)) return bad;
    }
  }
  auto sheet = std::find_if(s.sheets.begin(), s.sheets.end(),
                            [&](const BioSheet& sh) { return sh.name == name; });
  if (sheet == s.sheets.end()) {
    s.sheets.push_back(BioSheet{std::string(name), {}});
    sheet = s.sheets.end() - 1;
  }
  sheet->strands.push_back(std::move(strand));
  return std::nullopt;
}

std::optional<PdbCause> read_modres(PdbReadState& s, const PdbLine& line) {
  const std::size_t L = line.size();
  BioModRes record;
  const std::string_view chain = pdb_text_field(line.field(15, 2));
  for (const char c : chain) {
    if (static_cast<std::uint8_t>(c) >= 0x80) {
      return cause("ModRes", "ChainNameNotRepresentable { width: " + std::to_string(chain.size()) +
                                 ", non_ascii: Some(" +
                                 std::to_string(static_cast<std::uint8_t>(c)) + ") }");
    }
  }
  record.chain_name = std::string(chain);
  auto residue = record_residue(line, 18, 12);
  if (auto* bad = std::get_if<PdbResidueKeyError>(&residue)) {
    return cause("ModRes", "ResidueAddress(" + bad->debug() + ")");
  }
  record.res_id = std::get<ResidueAddress>(residue);
  const std::string_view parent = pdb_text_field(line.field(24, 3));
  if (auto bad = text_not_utf8("ModRes", parent, 24)) return bad;
  record.parent_comp_id = std::string(parent);
  if (L >= 30) {
    const std::string_view details = pdb_text_field(line.field(29, 41));
    if (auto bad = text_not_utf8("ModRes", details, 29)) return bad;
    record.details = std::string(details);
  }
  // The id at offset 72 is accepted only if the two columns before it are blank; otherwise the
  // details text runs on there and the field would pick up part of it.
  if (L >= 73 && line.at(70) == ' ' && line.at(71) == ' ') {
    const std::string_view mod_id = pdb_text_field(line.field(72, 8));
    if (auto bad = text_not_utf8("ModRes", mod_id, 72)) return bad;
    record.mod_id = std::string(mod_id);
  }
  s.mod_residues.push_back(std::move(record));
  return std::nullopt;
}

// Finds the entity of a chain, or adds one. The reference points into a vector and is invalidated
// when another entity is added, so callers use it within their own record and do not keep it.
PdbStagedEntity& staged_entity(PdbReadState& s, std::string_view name) {
  for (PdbStagedEntity& entity : s.entities) {
    if (entity.name == name) return entity;
  }
  s.entities.push_back(PdbStagedEntity{std::string(name), {}, {}, {}, EntityKind::Unknown});
  return s.entities.back();
}

// Up to 13 names stand at offsets 19, 23 and so on to 67. Blank slots are skipped, and the lines
// of one chain append to the same sequence. The text is not checked here; build_pdb_structure
// tests it for UTF-8.
void read_seqres(PdbReadState& s, const PdbLine& line) {
  PdbStagedEntity& entity = staged_entity(s, pdb_text_field(line.field(10, 2)));
  entity.kind = EntityKind::Polymer;
  for (std::size_t offset = 19; offset <= 67 && offset < line.size(); offset += 4) {
    const std::string_view name = pdb_text_field(line.field(offset, 3));
    if (!name.empty()) entity.full_sequence.emplace_back(name);
  }
}

// A blank residue number is allowed and becomes PdbSeqId::kNoNumber; a number beyond 32 bits is an
// error.
std::optional<PdbCause> dbref_seq_id(const PdbLine& line, std::size_t offset, PdbSeqId& id) {
  const auto read = read_seq_id(line, offset);
  if (!read) {
    return cause("DbRef", "SourceIntegerOutsideDefinedRange { field_offset: " + std::to_string(offset) + " }");
  }
  id = PdbSeqId{read->number.value_or(PdbSeqId::kNoNumber), read->ins_code};
  return std::nullopt;
}

std::optional<PdbCause> dbref_number(const PdbLine& line, std::size_t offset, std::size_t width,
                                     std::int32_t& number) {
  const auto read = read_checked_int(line.field(offset, width));
  if (!read) {
    return cause("DbRef", "SourceIntegerOutsideDefinedRange { field_offset: " + std::to_string(offset) + " }");
  }
  number = *read;
  return std::nullopt;
}

// The sixth byte tells the forms apart. A plain DBREF is complete in one line; a DBREF1 adds a
// reference with the database name and id, and the DBREF2 after it fills in the accession and the
// database range.
std::optional<PdbCause> read_dbref(PdbReadState& s, const PdbLine& line) {
  PdbStagedEntity& entity = staged_entity(s, pdb_text_field(line.field(11, 2)));
  entity.kind = EntityKind::Polymer;
  const std::uint8_t type = line.at(5);
  if (type == ' ' || type == '1') {
    BioEntityDbRef ref;
    if (auto bad = dbref_seq_id(line, 14, ref.seq_begin)) return bad;
    if (auto bad = dbref_seq_id(line, 20, ref.seq_end)) return bad;
    ref.db_name = std::string(pdb_text_field(line.field(26, 6)));
    if (type == ' ') {
      ref.accession_code = std::string(pdb_text_field(line.field(33, 8)));
      ref.id_code = std::string(pdb_text_field(line.field(42, 12)));
      if (auto bad = dbref_number(line, 55, 5, ref.db_begin.seq_num)) return bad;
      if (line.at(60) != ' ') ref.db_begin.ins_code = line.at(60);
      if (auto bad = dbref_number(line, 62, 5, ref.db_end.seq_num)) return bad;
      if (line.at(67) != ' ') ref.db_end.ins_code = line.at(67);
    } else {
      ref.id_code = std::string(pdb_text_field(line.field(47, 20)));
    }
    entity.dbrefs.push_back(std::move(ref));
    return std::nullopt;
  }
  // A DBREF2 completes the last reference of the same chain, so a DBREF1 or DBREF must have come
  // before it. Without one there is nothing to fill in, and the record is refused.
  if (entity.dbrefs.empty()) return cause("DbRef", "MissingCurrentDbRef");
  if (type == '2') {
    BioEntityDbRef& ref = entity.dbrefs.back();
    ref.accession_code = std::string(pdb_text_field(line.field(18, 22)));
    if (auto bad = dbref_number(line, 45, 10, ref.db_begin.seq_num)) return bad;
    if (auto bad = dbref_number(line, 57, 10, ref.db_end.seq_num)) return bad;
  }
  return std::nullopt;
}

// Remembers a pair when the line carries a long component code at offset 71 besides the
// three-column one. Lines without it leave nothing behind, and restore_component_codes puts the
// long codes back at the end.
void read_hetnam(PdbReadState& s, const PdbLine& line) {
  if (line.size() < 72 || line.at(70) != ' ') return;
  const std::string_view full = pdb_text_field(line.field(71, 8));
  if (full.empty()) return;
  s.shortened_ccd_codes.emplace_back(std::string(full), std::string(pdb_text_field(line.field(11, 3))));
}

bool tag_is(const std::array<std::uint8_t, 4>& tag, const char* name) {
  for (int i = 0; i < 4; ++i) {
    if (tag[i] != static_cast<std::uint8_t>(name[i])) return false;
  }
  return true;
}

// For names of three letters the fourth byte must have the bits of 0xD0 clear. That admits NUL,
// line ends, blanks and punctuation but no letters or digits, so "END" and "END\\n" match while
// "ENDMDL" does not, 'M' being 0x4D.
bool short_tag_is(const std::array<std::uint8_t, 4>& tag, const std::array<std::uint8_t, 4>& raw,
                  const char* name) {
  return tag[0] == name[0] && tag[1] == name[1] && tag[2] == name[2] && (raw[3] & 0xD0) == 0;
}

// Routes a record by its first four bytes, so "DBRE" covers DBREF, DBREF1 and DBREF2, and "HETA"
// and "HETN" separate HETATM from HETNAM. A record that matches nothing is ignored without an
// error.
std::optional<PdbCause> dispatch_record(PdbReadState& s, const PdbLine& line) {
  std::array<std::uint8_t, 4> raw{line.at(0), line.at(1), line.at(2), line.at(3)};
  std::array<std::uint8_t, 4> tag{};
  // Clearing bit 0x20 makes the match blind to case. It also turns a blank into 0, which is why
  // the three-letter test looks at the raw fourth byte.
  for (int i = 0; i < 4; ++i) tag[i] = raw[i] & ~0x20;
  if (tag_is(tag, "ATOM") || tag_is(tag, "HETA")) return read_atom(s, line);
  if (tag_is(tag, "ANIS")) return read_anisou(s, line);
  if (!s.params.ignore_ter && short_tag_is(tag, raw, "TER")) {
    read_ter(s);
    return std::nullopt;
  }
  if (tag_is(tag, "MODE")) return read_model(s, line);
  if (tag_is(tag, "ENDM")) {
    // The chain is reset as well as the model, because an empty model may be reopened by a later
    // MODEL line and must then start without a current chain.
    if (s.current_model) s.models[*s.current_model].current_chain.reset();
    s.current_model.reset();
    return std::nullopt;
  }
  if (short_tag_is(tag, raw, "END")) {
    s.end_seen = true;
    return std::nullopt;
  }
  if (tag_is(tag, "REMA")) return read_remark(s, line);
  if (tag_is(tag, "CONE")) {
    read_conect(s, line);
    return std::nullopt;
  }
  if (tag_is(tag, "SEQR")) {
    read_seqres(s, line);
    return std::nullopt;
  }
  if (tag_is(tag, "HELI")) return read_helix(s, line);
  if (tag_is(tag, "SHEE")) return read_sheet(s, line);
  if (tag_is(tag, "SSBO") || tag_is(tag, "LINK") || tag_is(tag, "CISP")) {
    s.deferred_connection_lines.emplace_back(line.bytes());
    return std::nullopt;
  }
  if (tag_is(tag, "MODR")) return read_modres(s, line);
  if (tag_is(tag, "HETN")) {
    read_hetnam(s, line);
    return std::nullopt;
  }
  if (tag_is(tag, "DBRE")) return read_dbref(s, line);
  if (line.size() >= 11 && tag_is(tag, "KEYW")) return append_info(s, line, "_struct_keywords.text", false);
  if (line.size() >= 11 && tag_is(tag, "TITL")) return append_info(s, line, "_struct.title", false);
  if (line.size() >= 11 && tag_is(tag, "EXPD")) return append_info(s, line, "_exptl.method", true);
  if (tag_is(tag, "HEAD")) return read_header(s, line);
  if (tag_is(tag, "AUTH") && line.size() >= 11) return read_author(s, line);
  // Rows of a SCALE matrix share the accumulator with MTRIX, so it is cleared as soon as the third
  // row has been handed to the crystal. ORIGX rows go straight into their own transform and need
  // no such step.
  if (tag_is(tag, "SCAL")) {
    if (read_matrix_row(line, s.matrix_accumulator) == 3) {
      set_fractionalization_matrix(s.crystal, s.matrix_accumulator);
      s.matrix_accumulator = BioTransform{};
    }
    return std::nullopt;
  }
  if (tag_is(tag, "ORIG")) {
    s.has_origx = true;
    read_matrix_row(line, s.origx);
    return std::nullopt;
  }
  if (tag_is(tag, "CRYS")) return read_cryst1(s, line);
  if (tag_is(tag, "MTRI")) return read_mtrix(s, line);
  // Looked at only while no model is open: a line beginning with "data_", or with the opening of
  // an mmJSON text, means that the input is in another format, which is reported as such instead
  // of ending in an empty structure.
  if (!s.current_model) {
    if (tag_is(tag, "DATA") && line.at(4) == '_') {
      return cause("InputFormat", "Cif { source: " + quoted_text(s.source) + " }");
    }
    static constexpr std::array<std::uint8_t, 7> mmjson{'{', '"', 'D', 'A', 'T', 'A', '_'};
    bool is_mmjson = true;
    for (std::size_t i = 0; i < 7; ++i) {
      // Both sides are masked, because clearing bit 0x20 also changes '{' and '\"' and not just
      // letters.
      is_mmjson &= (line.at(i) & ~0x20) == (mmjson[i] & ~0x20);
    }
    if (is_mmjson) return cause("InputFormat", "Mmjson { source: " + quoted_text(s.source) + " }");
  }
  return std::nullopt;
}

// Drops the directory and then the endings ".gz" and ".pdb", in that order, so "data/1abc.pdb.gz"
// becomes "1abc". The length tests keep at least one character, so a file called just ".pdb" keeps
// its name. The endings match in lower case only.
std::string structure_name(std::string_view source) {
  const std::size_t slash = source.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? source : source.substr(slash + 1);
  if (name.size() >= 4 && name.ends_with(".gz")) name.remove_suffix(3);
  if (name.size() >= 5 && name.ends_with(".pdb")) name.remove_suffix(4);
  return std::string(name);
}

// ---- finalization ----------------------------------------------------------

PdbCause finalization_utf8(const char* field, std::string_view text) {
  return PdbCause{"Utf8", std::string("Utf8 { field: ") + quoted_text(field) + ", valid_up_to: " +
                             std::to_string(utf8_valid_up_to(text)) + " }"};
}

// Gives ligand numbers a compact suffix that can't clash: 1 to 9 are a single digit, and from 11
// on the value less 10 is written in base 36 with at least two characters. So 11 gives "01", 45
// gives "0Z" and 46 gives "10".
std::string nonpolymer_suffix(std::int32_t c) {
  if (c < 10) return std::string(1, static_cast<char>('0' + c));
  static constexpr std::string_view digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string out = c < 46 ? "0" : "";
  std::string tail;
  for (std::int64_t n = c - 10; n > 0; n /= 36) tail.insert(tail.begin(), digits[n % 36]);
  return out + tail;
}

// Names the residues of chain A "Axp" for polymer, "Axw" for water and "Ax1", "Ax2" and so on for
// the others, where every ligand residue gets a name of its own.
std::optional<PdbCause> name_subchains(PdbReadState& s) {
  for (PdbStagedModel& model : s.models) {
    // Counted per model and chain name, not per segment, so a second segment of chain A goes on
    // where the first one stopped and no two ligands share a name.
    std::map<std::string, std::int32_t> counters;
    for (PdbStagedChain& chain : model.chains) {
      if (chain.residues.empty()) continue;
      const bool all_named = std::all_of(chain.residues.begin(), chain.residues.end(),
                                         [](const PdbStagedResidue& r) { return !r.subchain.empty(); });
      const bool any_unknown = std::any_of(chain.residues.begin(), chain.residues.end(),
                                           [](const PdbStagedResidue& r) { return r.entity_guess == 0; });
      // One residue without a guess leaves the whole segment unnamed, since a partly named chain
      // would suggest a division that is not known. This is also how a TER status of 'e' ends up
      // with no subchain names.
      if (all_named || any_unknown) continue;
      const std::string chain_name(chain.name.text());
      std::int32_t& counter = counters[chain_name];
      for (PdbStagedResidue& residue : chain.residues) {
        std::string subchain = chain_name + "x";
        switch (residue.entity_guess) {
          case 1: subchain += "p"; break;
          case 3: subchain += "b"; break;
          case 4: subchain += "w"; break;
          default:
            if (counter == INT32_MAX) {
              return cause("Model", "NonpolymerSubchainCounterOutsideSourceIntRange { chain: " +
                                        quoted_text(chain_name) + " }");
            }
            subchain += nonpolymer_suffix(++counter);
        }
        residue.subchain = std::move(subchain);
      }
    }
  }
  return std::nullopt;
}

// Moves leading initials behind the surname: "J.K.SMITH" becomes "SMITH, J.K.". A name without
// leading initials, such as "SMITH", is returned with only its leading blanks removed.
std::string author_final_form(std::string text) {
  std::size_t lead = 0;
  while (lead < text.size() && text[lead] == ' ') ++lead;
  text.erase(0, lead);
  std::size_t n = 0;
  // `n` ends up just after the last period of the initials. For "J.K.SMITH" it becomes 2, then 4,
  // and the search stops at m = 8, four past the last hit. The stop keeps a later period, as in
  // "J.SMITH JR.", from being taken as an initial.
  for (std::size_t m = 2; m + 1 <= text.size() - (text.empty() ? 0 : 1) + 1 && m < text.size(); ++m) {
    if (text[m - 1] == '.' && text[m] != ' ') n = m;
    if (m >= n + 4) break;
  }
  if (n > 0) return text.substr(n) + ", " + text.substr(0, n);
  return text;
}

// ---- connection records ----------------------------------------------------

struct SymmetryPair {
  BioAsu asu = BioAsu::Any;
  std::array<std::int16_t, 4> reported{};
};

// Compares the two symmetry operators of a connection. Equal text, two blank fields included,
// means the same asymmetric unit; a line too short to hold both leaves the answer open as Any.
SymmetryPair read_symmetry_pair(const PdbLine& line) {
  SymmetryPair pair;
  if (line.size() < 72) return pair;
  const std::string_view first = pdb_text_field(line.field(59, 6));
  const std::string_view second = pdb_text_field(line.field(66, 6));
  if (first == second) {
    pair.asu = BioAsu::Same;
    return pair;
  }
  pair.asu = BioAsu::Different;
  const auto sized = [](std::string_view t) { return t.size() == 4 || t.size() == 5; };
  // The last three digits are cell shifts and the digits before them the operator number. "1555"
  // and "2655" give {2, 1, 0, 0}: operator 2, shifted by 6 - 5 = 1 along the first axis. The
  // operator number is taken only when the first partner has operator 1; otherwise that slot stays
  // 99.
  if (sized(first) && sized(second)) {
    for (int i = 0; i < 3; ++i) {
      pair.reported[1 + i] = static_cast<std::int16_t>(second[second.size() - 3 + i] -
                                                        first[first.size() - 3 + i]);
    }
    pair.reported[0] = 99;
    if (first.size() == 4 && first[0] == '1') {
      std::int32_t number = 0;
      for (const char c : second.substr(0, second.size() - 3)) {
        if (c >= '0' && c <= '9') number = number * 10 + (c - '0');
      }
      pair.reported[0] = static_cast<std::int16_t>(number);
    }
  }
  return pair;
}

// The ids of a residue's atoms once the atom table is grouped.
struct AtomIds {
  std::uint32_t first = 0, last = 0;
  struct Iterator {
    std::uint32_t id;
    std::uint32_t operator*() const { return id; }
    Iterator& operator++() {
      ++id;
      return *this;
    }
    bool operator==(const Iterator&) const = default;
  };
  [[nodiscard]] Iterator begin() const { return {first}; }
  [[nodiscard]] Iterator end() const { return {last}; }
};
// A half-open range of rows, valid only after group_atoms_by_residue: before that `atom_start` is
// 0 and a residue's atoms need not lie together.
AtomIds atoms_of(const PdbStagedResidue& residue) {
  return {residue.atom_start, residue.atom_start + residue.atom_count};
}

// Groups the atom table by residue in hierarchy order (models, their chain
// segments, their residues), keeping the order of each residue's atoms, and
// sets every residue's `atom_start`. Atoms read residue by residue, as
// nearly every file has them, are already grouped and are not moved.
void group_atoms_by_residue(PdbReadState& s) {
  // One slot per residue serial, first with the row where the residue's atoms begin and later, in
  // the moving loop, with its next free row.
  std::vector<std::uint32_t> start_of_serial(s.next_residue_serial);
  std::uint32_t next = 0;
  for (PdbStagedModel& model : s.models) {
    for (PdbStagedChain& chain : model.chains) {
      for (PdbStagedResidue& residue : chain.residues) {
        residue.atom_start = next;
        start_of_serial[residue.serial] = next;
        next += residue.atom_count;
      }
    }
  }
  // Each atom's place is the next free one of its residue; when every
  // atom is already at its place the table stays as it is.
  std::vector<std::uint32_t> cursor = start_of_serial;
  // Example: atoms with serials 0, 1, 0 have starts 0 and 2. The second atom belongs at row 2 but
  // sits at row 1, so the table is rebuilt and the atoms go to rows 0, 2 and 1.
  bool grouped = true;
  for (std::size_t i = 0; i < s.atoms.size() && grouped; ++i) grouped = cursor[s.atoms[i].residue_id]++ == i;
  if (grouped) return;
  std::vector<BioAtomRow> ordered(s.atoms.size());
  std::vector<Vector3> positions(s.atoms.size());
  for (std::size_t i = 0; i < s.atoms.size(); ++i) {
    const std::uint32_t place = start_of_serial[s.atoms[i].residue_id]++;
    ordered[place] = std::move(s.atoms[i]);
    // Positions are moved by the same rule as the atoms; the two tables are tied together by index
    // alone.
    positions[place] = s.positions[i];
  }
  s.atoms = std::move(ordered);
  s.positions = std::move(positions);
}

// The first residue of the first model's segments named `chain` at `address`.
const PdbStagedResidue* find_first_model_residue(const PdbReadState& s, const PdbChainId& chain,
                                                 const ResidueAddress& address) {
  if (s.models.empty()) return nullptr;
  for (const PdbStagedChain& segment : s.models.front().chains) {
    if (segment.name != chain) continue;
    for (const PdbStagedResidue& residue : segment.residues) {
      if (residue_address_eq(residue.address, address)) return &residue;
    }
  }
  return nullptr;
}

std::string_view staged_atom_name(const BioAtomRow& atom) { return pdb_text_field(atom.name.text()); }

// Whether an atom can be the one meant by an alternate-location letter. '*' accepts any atom, and
// an atom without a letter fits every request. An atom with a letter needs that same letter, so a
// request of 0 does not match it.
bool altloc_fits(const BioAtomRow& atom, std::uint8_t wanted) {
  if (wanted == '*') return true;
  if (!atom.altloc) return true;
  return wanted != 0 && *atom.altloc == wanted;
}

// Chooses the sulfur atom a disulfide partner names.
const PdbStagedResidue* find_ssbond_atom(const PdbReadState& s, AtomAddress& partner) {
  const PdbStagedResidue* residue = find_first_model_residue(s, partner.chain_name, partner.residue);
  partner.logical_atom_name = "SG";
  if (!residue) return nullptr;
  // The plain case: the first fitting atom called SG is a sulfur and the address can stay as set.
  // If it is some other element, the search goes on below by element instead of by name.
  for (const std::uint32_t id : atoms_of(*residue)) {
    const BioAtomRow& atom = s.atoms[id];
    if (staged_atom_name(atom) == "SG" && altloc_fits(atom, partner.altloc)) {
      if (atom.element == 16) return residue;
      break;
    }
  }
  // Walks backwards for the last sulfur of the residue and copies its name and alternate letter.
  // The test compares before it decrements, so the loop ends correctly even when the residue
  // starts at row 0. If there is no sulfur the name remains "SG" and the residue is still
  // returned.
  for (std::uint32_t id = residue->atom_start + residue->atom_count; id-- > residue->atom_start;) {
    const BioAtomRow& atom = s.atoms[id];
    if (atom.element == 16) {
      partner.logical_atom_name = std::string(staged_atom_name(atom));
      if (atom.altloc) partner.altloc = *atom.altloc;
      break;
    }
  }
  return residue;
}

// Works on atomic numbers. Germanium (32), antimony (51) and bismuth (83) still count as metals,
// while silicon (14), arsenic (33) and tellurium (52) do not, nor does an unknown element, 0.
bool is_metal(std::uint8_t z) {
  return (z >= 3 && z <= 4) || (z >= 11 && z <= 13) || (z >= 19 && z <= 32) ||
         (z >= 37 && z <= 51) || (z >= 55 && z <= 83) || (z >= 87 && z <= 116);
}

std::uint8_t element_of_address(const PdbReadState& s, const AtomAddress& address,
                                const std::array<std::uint8_t, 4>& raw) {
  const bool digit1 = raw[1] >= '0' && raw[1] <= '9';
  // A name that fills the columns from the first to the fourth with no digit in the first two is
  // ambiguous: "HG21" could be read as mercury or as hydrogen. In that case the element of the
  // actual atom decides, and the guess from the name is used only if no such atom is found.
  if (!(raw[0] == ' ' || (raw[0] >= '0' && raw[0] <= '9')) && !digit1 && raw[3] != ' ') {
    if (const PdbStagedResidue* residue =
            find_first_model_residue(s, address.chain_name, address.residue)) {
      for (const std::uint32_t id : atoms_of(*residue)) {
        const BioAtomRow& atom = s.atoms[id];
        if (staged_atom_name(atom) == address.logical_atom_name && altloc_fits(atom, address.altloc)) {
          return atom.element;
        }
      }
    }
  }
  return infer_element_from_atom_name(raw).atomic_number;
}

std::variant<PdbChainId, std::string> partner_chain(const PdbLine& line, std::size_t offset,
                                                    int partner) {
  const std::string_view text = pdb_text_field(line.field(offset, 2));
  for (const char c : text) {
    if (static_cast<std::uint8_t>(c) >= 0x80) {
      return "ChainNameNotAscii { partner: " + std::to_string(partner) +
             ", byte: " + std::to_string(static_cast<std::uint8_t>(c)) + " }";
    }
  }
  return *pack_ascii4(text);
}

// Chain and residue of a partner; the failure in the record's own words.
std::optional<std::string> residue_partner(const PdbLine& line, int partner, std::size_t chain_offset,
                                           std::size_t seq_offset, std::size_t name_offset,
                                           AtomAddress& out) {
  auto chain = partner_chain(line, chain_offset, partner);
  if (auto* bad = std::get_if<std::string>(&chain)) return *bad;
  out.chain_name = std::get<PdbChainId>(chain);
  auto residue = record_residue(line, seq_offset, name_offset);
  if (auto* bad = std::get_if<PdbResidueKeyError>(&residue)) {
    return "ResidueAddress { partner: " + std::to_string(partner) + ", source: " + bad->debug() + " }";
  }
  out.residue = std::get<ResidueAddress>(residue);
  return std::nullopt;
}

PdbCause connection_failure(const char* record, const std::string& inner) {
  return cause("Connection", std::string(record) + "(" + inner + ")");
}

// A line up to 31 bytes ends before the second residue number and is skipped without using up a
// counter value. Other records are numbered in file order, which gives the names "disulf1",
// "disulf2" and so on.
std::optional<PdbCause> read_ssbond(PdbReadState& s, std::string_view bytes, std::int32_t& counter,
                                    std::vector<BioConnection>& out) {
  const PdbLine line(bytes);
  const std::size_t L = line.size();
  if (L <= 31) return std::nullopt;
  if (counter == INT32_MAX) return connection_failure("SsbondRecord", "CounterOutsideSourceIntRange");
  ++counter;
  BioConnection c;
  if (auto bad = residue_partner(line, 1, 14, 17, 11, c.partner1)) {
    return connection_failure("SsbondRecord", *bad);
  }
  // Many lines stop right after the second residue number. Padding to 36 columns, with the newline
  // removed first, makes the insertion-code column at offset 35 read as a blank and not as a line
  // end.
  std::string padded(bytes);
  if (!padded.empty() && padded.back() == '\n') padded.pop_back();
  if (padded.size() < 36) padded.resize(36, ' ');
  if (auto bad = residue_partner(PdbLine(padded), 2, 28, 31, 25, c.partner2)) {
    return connection_failure("SsbondRecord", *bad);
  }
  c.name = "disulf" + std::to_string(counter);
  c.kind = BioConnectionKind::Disulf;
  const SymmetryPair pair = read_symmetry_pair(line);
  c.asu = pair.asu;
  c.reported_sym = pair.reported;
  if (L >= 74) c.reported_distance = parse_source_number(line.field(73, 5)).value;
  const PdbStagedResidue* first = find_ssbond_atom(s, c.partner1);
  const PdbStagedResidue* second = find_ssbond_atom(s, c.partner2);
  if (first && second) {
    const auto named = [&](const PdbStagedResidue* r, const std::string& name) {
      std::vector<std::uint32_t> atoms;
      for (const std::uint32_t id : atoms_of(*r)) {
        if (staged_atom_name(s.atoms[id]) == name) atoms.push_back(id);
      }
      return atoms;
    };
    const auto has_altloc = [&](const PdbStagedResidue* r, const AtomAddress& a) {
      for (const std::uint32_t id : named(r, a.logical_atom_name)) {
        if (s.atoms[id].altloc && altloc_fits(s.atoms[id], a.altloc)) return true;
      }
      return false;
    };
    // If an alternate location is involved, the two partners chosen one by one need not belong
    // together. The atoms of both names are then compared pair by pair, and the closest compatible
    // pair sets both letters.
    if (has_altloc(first, c.partner1) || has_altloc(second, c.partner2)) {
      const auto atoms1 = named(first, c.partner1.logical_atom_name);
      const auto atoms2 = named(second, c.partner2.logical_atom_name);
      if (atoms1.empty()) {
        return connection_failure("SsbondResolution", "PdbSsbondResolutionError { partner: 1, atom_name: " +
                                                          quoted_text(c.partner1.logical_atom_name) + " }");
      }
      if (atoms2.empty()) {
        return connection_failure("SsbondResolution", "PdbSsbondResolutionError { partner: 2, atom_name: " +
                                                          quoted_text(c.partner2.logical_atom_name) + " }");
      }
      double best = std::numeric_limits<double>::infinity();
      const BioAtomRow* best1 = nullptr;
      const BioAtomRow* best2 = nullptr;
      for (const std::uint32_t id1 : atoms1) {
        for (const std::uint32_t id2 : atoms2) {
          const BioAtomRow* a = &s.atoms[id1];
          const BioAtomRow* b = &s.atoms[id2];
          // Two atoms with different letters never exist at the same time, so such a pair can't be
          // the bond. An atom without a letter goes with any other.
          if (a->altloc && b->altloc && *a->altloc != *b->altloc) continue;
          const double d = find_nearest_image(s.crystal, s.positions[id1], s.positions[id2], c.asu)
                               .distance_squared;
          // The first compatible pair is always taken, whatever its distance, and later ones must
          // be strictly closer, so the earlier pair wins a tie.
          if (!best1 || d < best) {
            best = d;
            best1 = a;
            best2 = b;
          }
        }
      }
      if (best1) {
        c.partner1.altloc = best1->altloc.value_or(0);
        c.partner2.altloc = best2->altloc.value_or(0);
      }
    }
  }
  out.push_back(std::move(c));
  return std::nullopt;
}

// The two halves of a LINK line share one layout, 30 columns apart, so `offset` is 0 or 30. The
// raw name is handed back with its blanks because the element guess depends on the alignment that
// the trimmed name loses.
std::optional<std::string> link_partner(const PdbLine& line, int partner, std::size_t offset,
                                        AtomAddress& out, std::array<std::uint8_t, 4>& raw) {
  for (int i = 0; i < 4; ++i) {
    raw[i] = line.at(offset + 12 + i);
    if (raw[i] >= 0x80) {
      return "AtomNameNotAscii { partner: " + std::to_string(partner) + ", byte: " + std::to_string(raw[i]) + " }";
    }
  }
  out.logical_atom_name = std::string(pdb_text_field(line.field(offset + 12, 4)));
  const std::uint8_t altloc = line.at(offset + 16);
  out.altloc = altloc == ' ' ? 0 : altloc;
  return residue_partner(line, partner, offset + 20, offset + 22, offset + 17, out);
}

std::optional<PdbCause> read_link(PdbReadState& s, std::string_view bytes, std::int32_t& covalent,
                                  std::int32_t& metal, std::vector<BioConnection>& out) {
  const PdbLine line(bytes);
  const std::size_t L = line.size();
  if (L <= 56) return std::nullopt;
  BioConnection c;
  std::array<std::uint8_t, 4> raw1{}, raw2{};
  if (auto bad = link_partner(line, 1, 0, c.partner1, raw1)) return connection_failure("LinkRecord", *bad);
  if (auto bad = link_partner(line, 2, 30, c.partner2, raw2)) return connection_failure("LinkRecord", *bad);
  // One metal partner is enough to make the link a metal coordination. The two kinds have separate
  // counters, so the names run "covale1", "covale2" and, independently, "metalc1".
  const bool metallic = is_metal(element_of_address(s, c.partner1, raw1)) ||
                        is_metal(element_of_address(s, c.partner2, raw2));
  std::int32_t& counter = metallic ? metal : covalent;
  if (counter == INT32_MAX) {
    return connection_failure("LinkRecord", std::string("NameCounterOutsideSourceDefinedRange { counter: ") +
                                                (metallic ? "MetalC" : "Covale") + " }");
  }
  ++counter;
  c.kind = metallic ? BioConnectionKind::MetalC : BioConnectionKind::Covale;
  c.name = (metallic ? "metalc" : "covale") + std::to_string(counter);
  const SymmetryPair pair = read_symmetry_pair(line);
  c.asu = pair.asu;
  c.reported_sym = pair.reported;
  if (L >= 74) {
    // The fifth letter tells LINKR from LINK: LINKR has a link id at offset 72 where LINK has its
    // distance.
    if (line.at(4) == 'R') {
      const std::string_view id = pdb_text_field(line.field(72, 8));
      if (!is_utf8(id)) {
        return connection_failure("LinkRecord", "LinkIdNotUtf8 { valid_up_to: " +
                                                    std::to_string(utf8_valid_up_to(id)) + ", error_len: 1 }");
      }
      c.link_id = std::string(id);
    } else {
      c.reported_distance = parse_source_number(line.field(73, std::min<std::size_t>(L - 73, 5))).value;
    }
  }
  out.push_back(std::move(c));
  return std::nullopt;
}

// A line under 22 bytes is ignored, one from 22 to 58 bytes is an error, and from 59 on the angle
// field at offsets 53 to 58 is complete.
std::optional<PdbCause> read_cispep(PdbReadState& s, std::string_view bytes, std::vector<BioCisPep>& out) {
  const PdbLine line(bytes);
  const std::size_t L = line.size();
  if (L < 22) return std::nullopt;
  if (L < 59) {
    return connection_failure("CisPepRecord", "RequiredFieldsPastRecord { record_len: " + std::to_string(L) +
                                                  ", required_len: 59 }");
  }
  BioCisPep c;
  if (auto bad = residue_partner(line, 1, 14, 17, 11, c.partner_c)) return connection_failure("CisPepRecord", *bad);
  if (auto bad = residue_partner(line, 2, 28, 31, 25, c.partner_n)) return connection_failure("CisPepRecord", *bad);
  // With a single model its own number is used whatever the record says, because files with one
  // model often write 0 in that column.
  if (s.models.size() == 1) {
    c.model_num = s.models.front().number;
  } else {
    c.model_num = pdb_integer_field(line.field(43, 3));
  }
  c.reported_angle = parse_source_number(line.field(53, 6)).value;
  out.push_back(std::move(c));
  return std::nullopt;
}

// The first letter tells the kinds apart, since the dispatcher stored only SSBOND, LINK and CISPEP
// lines here. The counters live outside the loop so that the names stay unique over the file.
std::optional<PdbCause> read_connections(PdbReadState& s, std::vector<BioConnection>& connections,
                                         std::vector<BioCisPep>& cispeps) {
  std::int32_t disulfide = 0, covalent = 0, metal = 0;
  for (const std::string& line : s.deferred_connection_lines) {
    const char kind = static_cast<char>(line.empty() ? 0 : line[0] & ~0x20);
    std::optional<PdbCause> failed;
    if (kind == 'C') failed = read_cispep(s, line, cispeps);
    else if (kind == 'L') failed = read_link(s, line, covalent, metal, connections);
    else if (kind == 'S') failed = read_ssbond(s, line, disulfide, connections);
    if (failed) return failed;
  }
  return std::nullopt;
}

// Flattens the staged tree into row tables and moves most of the state out, so it has to be the
// last step. A parent is pushed after its children: while they are built, the size of the parent's
// table is the id that the parent is about to get.
std::expected<BioStructure, PdbCause> build_pdb_structure(PdbReadState& s,
                                                          std::vector<BioConnection> connections,
                                                          std::vector<BioCisPep> cispeps) {
  BioStructureParts parts;
  parts.input_format = BioCoordinateFormat::Pdb;
  std::size_t atom_count = s.atoms.size(), residue_count = 0, chain_count = 0;
  for (const PdbStagedModel& model : s.models) {
    chain_count += model.chains.size();
    for (const PdbStagedChain& chain : model.chains) residue_count += chain.residues.size();
  }
  if (atom_count > 0xFFFFFFFFull) {
    return std::unexpected(cause("Structure", "RowIndexTooLarge { value: " + std::to_string(atom_count) + " }"));
  }
  parts.models.reserve(s.models.size());
  parts.chains.reserve(chain_count);
  parts.residues.reserve(residue_count);
  for (PdbStagedModel& model : s.models) {
    BioModelRow model_row;
    model_row.source_model_number = model.number;
    model_row.chain_span.start = static_cast<std::uint32_t>(parts.chains.size());
    for (PdbStagedChain& chain : model.chains) {
      BioChainRow chain_row;
      chain_row.model_id = static_cast<BioModelId>(parts.models.size());
      chain_row.source.auth_chain_id = chain.name;
      // The first entity with the chain's name is linked. A chain without SEQRES or DBREF records
      // finds none and keeps the default entity id.
      for (std::size_t e = 0; e < s.entities.size(); ++e) {
        if (s.entities[e].name == chain.name.text()) {
          chain_row.entity_id = static_cast<BioEntityId>(e);
          break;
        }
      }
      chain_row.residue_span.start = static_cast<std::uint32_t>(parts.residues.size());
      for (PdbStagedResidue& residue : chain.residues) {
        BioResidueRow residue_row;
        residue_row.chain_id = static_cast<BioChainId>(parts.chains.size());
        residue_row.atom_span = BioRowSpan{residue.atom_start, residue.atom_count};
        for (const std::uint32_t id : atoms_of(residue)) {
          // Up to here `residue_id` held the reading serial; now it becomes the row of the
          // residue. Nothing that indexes by serial may run after this.
          s.atoms[id].residue_id = static_cast<BioResidueId>(parts.residues.size());
        }
        residue_row.name = residue.address.name;
        const std::uint16_t entry = lookup_residue_info(residue.address.name.text());
        residue_row.residue_info_kind = residue_info(entry).kind;
        residue_row.kind = residue_kind_of(residue_row.residue_info_kind);
        residue_row.entity_kind = static_cast<EntityKind>(residue.entity_guess);
        residue_row.het_flag = residue.het_flag;
        if (residue.address.sequence_number) {
          residue_row.source.seq_id = PdbSeqId{*residue.address.sequence_number, residue.address.insertion_code};
        }
        residue_row.source.subchain_id = std::move(residue.subchain);
        const std::string_view segment = residue.address.segment.text();
        if (!segment.empty()) {
          // The segment was stored trimmed and goes out left-aligned and padded with blanks to its
          // four columns.
          residue_row.source.segment_id.bytes = {' ', ' ', ' ', ' '};
          std::memcpy(residue_row.source.segment_id.bytes.data(), segment.data(), segment.size());
        }
        parts.residues.push_back(std::move(residue_row));
      }
      chain_row.residue_span.len =
          static_cast<std::uint32_t>(parts.residues.size() - chain_row.residue_span.start);
      parts.chains.push_back(std::move(chain_row));
    }
    model_row.chain_span.len = static_cast<std::uint32_t>(parts.chains.size() - model_row.chain_span.start);
    parts.models.push_back(model_row);
  }
  parts.atoms = std::move(s.atoms);
  parts.coordinates.positions = std::move(s.positions);
  for (PdbStagedEntity& staged : s.entities) {
    BioEntityRow entity;
    entity.kind = staged.kind;
    // The SEQRES and DBREF readers store their text unchecked, so the chain name, the sequence
    // items and the reference texts are tested here before they enter the structure.
    if (!is_utf8(staged.name)) return std::unexpected(finalization_utf8("PDB entity source name", staged.name));
    entity.source.source_entity_id = std::move(staged.name);
    for (std::string& item : staged.full_sequence) {
      if (!is_utf8(item)) return std::unexpected(finalization_utf8("PDB entity full sequence", item));
      entity.full_sequence.push_back(std::move(item));
    }
    for (BioEntityDbRef& ref : staged.dbrefs) {
      const std::pair<const char*, const std::string*> texts[] = {
          {"PDB DBREF database", &ref.db_name}, {"PDB DBREF accession", &ref.accession_code},
          {"PDB DBREF id", &ref.id_code}, {"PDB DBREF isoform", &ref.isoform}};
      for (const auto& [field, text] : texts) {
        if (!is_utf8(*text)) return std::unexpected(finalization_utf8(field, *text));
      }
    }
    entity.dbrefs = std::move(staged.dbrefs);
    entity.subchains = std::move(staged.subchains);
    parts.entities.push_back(std::move(entity));
  }
  parts.connections = std::move(connections);
  parts.cispeps = std::move(cispeps);
  parts.helices = std::move(s.helices);
  parts.sheets = std::move(s.sheets);
  parts.mod_residues = std::move(s.mod_residues);
  parts.metadata.authors = std::move(s.authors);
  BioStructureSourceState& state = parts.source_state;
  state.name = std::move(s.name);
  state.resolution = s.resolution;
  state.conect_map = std::move(s.conect_map);
  state.non_ascii_line = s.non_ascii_line;
  state.ter_status = s.ter_status;
  state.has_origx = s.has_origx;
  state.origx = s.origx;
  state.info = std::move(s.info);
  state.raw_remarks = std::move(s.raw_remarks);
  parts.crystal = std::move(s.crystal);
  parts.ncs_operators = std::move(s.ncs_operators);
  // The metadata is moved field by field and not as a whole, because the author list has already
  // been set from the AUTHOR records and would be overwritten.
  parts.metadata.experiments = std::move(s.metadata.experiments);
  parts.metadata.crystals = std::move(s.metadata.crystals);
  parts.metadata.refinement = std::move(s.metadata.refinement);
  parts.metadata.software = std::move(s.metadata.software);
  parts.metadata.solved_by = std::move(s.metadata.solved_by);
  parts.metadata.starting_model = std::move(s.metadata.starting_model);
  parts.metadata.remark_300_detail = std::move(s.metadata.remark_300_detail);
  parts.assemblies = std::move(s.assemblies);
  auto built = BioStructure::from_parts(std::move(parts));
  if (!built) return std::unexpected(cause("Structure", structure_error_debug(built.error())));
  return std::move(*built);
}

// ---- shortened component codes ------------------------------------------------

using CodePairs = std::vector<std::pair<std::string, std::string>>;  // (full, short)

// The address with its residue name taken through the pairs, or the fault
// of the new name.
std::variant<ResidueAddress, PdbResidueKeyError> substitute_residue_name(const ResidueAddress& address,
                                                                         const CodePairs& pairs) {
  std::string name(address.name.text());
  // The pairs are applied in order to the running name, so a name replaced by one pair can be
  // matched again by a later one.
  for (const auto& [full, shortened] : pairs) {
    if (name == shortened) name = full;
  }
  if (name == address.name.text()) return address;
  for (const char c : name) {
    if (static_cast<std::uint8_t>(c) >= 0x80) {
      return PdbResidueKeyError{PdbResidueKeyError::ResidueNameNotAscii{static_cast<std::uint8_t>(c)}};
    }
  }
  // A residue name is packed into four bytes, so a longer component code can't be stored, and the
  // read fails instead of cutting it.
  if (name.size() > 4) return PdbResidueKeyError{PdbResidueKeyError::ResidueNameTooWide{name.size()}};
  ResidueAddress renamed = address;
  renamed.name = *pack_ascii4(name);
  return renamed;
}

// Replaces whole items of a comma-separated list: in "AB,CD", matching "CD" with the replacement
// "WXYZ" gives "AB,WXYZ", while "ABCD" is left alone. After a replacement the search resumes
// behind the new text, so a replacement that contains the matched name is not expanded again.
void substitute_name_list(std::string& text, const std::string& matched, const std::string& replacement) {
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t comma = text.find(',', start);
    const std::size_t end = comma == std::string::npos ? text.size() : comma;
    if (text.compare(start, end - start, matched) == 0 && end - start == matched.size()) {
      text.replace(start, end - start, replacement);
      start += replacement.size() + 1;
    } else {
      start = end + 1;
    }
    if (comma == std::string::npos) break;
  }
}

// Gives the long component codes back to residues, annotations and sequences. It must follow
// read_connections, which finds atoms by comparing the names in the records with those of the
// residues; both are still short then.
std::optional<PdbCause> restore_component_codes(PdbReadState& s, std::vector<BioConnection>& connections,
                                                std::vector<BioCisPep>& cispeps) {
  if (s.shortened_ccd_codes.empty()) return std::nullopt;
  const CodePairs& pairs = s.shortened_ccd_codes;
  // Pointers into the state's vectors and the two lists passed in. They stay valid because none of
  // these changes size before the names are written back.
  std::vector<ResidueAddress*> addresses;
  for (BioModRes& m : s.mod_residues) addresses.push_back(&m.res_id);
  for (BioConnection& c : connections) {
    addresses.push_back(&c.partner1.residue);
    addresses.push_back(&c.partner2.residue);
  }
  for (BioCisPep& c : cispeps) {
    addresses.push_back(&c.partner_c.residue);
    addresses.push_back(&c.partner_n.residue);
  }
  for (BioHelix& h : s.helices) {
    addresses.push_back(&h.start.residue);
    addresses.push_back(&h.end.residue);
  }
  for (BioSheet& sheet : s.sheets) {
    for (BioStrand& strand : sheet.strands) {
      for (AtomAddress* a : {&strand.start, &strand.end, &strand.hbond_atom2, &strand.hbond_atom1}) {
        addresses.push_back(&a->residue);
      }
    }
  }
  for (PdbStagedModel& model : s.models) {
    for (PdbStagedChain& chain : model.chains) {
      for (PdbStagedResidue& residue : chain.residues) addresses.push_back(&residue.address);
    }
  }
  // The new addresses are computed apart and written back at the end, so a code that can't be
  // stored fails before any address has been changed.
  std::vector<ResidueAddress> renamed;
  renamed.reserve(addresses.size());
  for (const ResidueAddress* address : addresses) {
    auto substituted = substitute_residue_name(*address, pairs);
    if (auto* bad = std::get_if<PdbResidueKeyError>(&substituted)) return cause("Ccd", bad->debug());
    renamed.push_back(std::get<ResidueAddress>(substituted));
  }
  for (PdbStagedEntity& entity : s.entities) {
    for (std::string& item : entity.full_sequence) {
      for (const auto& [full, shortened] : pairs) substitute_name_list(item, shortened, full);
    }
  }
  for (std::size_t i = 0; i < addresses.size(); ++i) *addresses[i] = renamed[i];
  s.shortened_ccd_codes.clear();
  return std::nullopt;
}

std::expected<BioStructure, PdbCause> finalize_pdb_read(PdbReadState& s) {
  // A text without atoms or MODEL lines still gives a structure with one empty model, numbered 1.
  // The calls to `models.front()` further down rely on it.
  if (s.models.empty()) {
    PdbStagedModel model;
    model.number = 1;
    s.models.push_back(std::move(model));
  }
  group_atoms_by_residue(s);
  if (s.ter_status == 'e') {
    for (PdbStagedModel& model : s.models) {
      for (PdbStagedChain& chain : model.chains) {
        for (PdbStagedResidue& residue : chain.residues) residue.entity_guess = 0;
      }
    }
  }
  if (auto failed = name_subchains(s)) return std::unexpected(*failed);
  // Lists for each entity the polymer subchain of its chain, judged by the first model. One
  // residue per segment is enough, as its polymer residues share a name. This needs the names from
  // name_subchains, which is why it comes after it.
  for (const PdbStagedChain& chain : s.models.front().chains) {
    for (PdbStagedEntity& entity : s.entities) {
      if (entity.name != chain.name.text()) continue;
      for (const PdbStagedResidue& residue : chain.residues) {
        if (residue.entity_guess == 1) {
          entity.subchains.push_back(residue.subchain);
          break;
        }
      }
      break;
    }
  }
  // Must come before the connections: choosing between alternate disulfide atoms measures
  // distances to symmetry images.
  setup_symmetry_images(s.crystal, s.ncs_operators);
  std::vector<BioConnection> connections;
  std::vector<BioCisPep> cispeps;
  if (auto failed = read_connections(s, connections, cispeps)) return std::unexpected(*failed);
  for (std::string& author : s.authors) author = author_final_form(std::move(author));
  // The raw remark lines are kept in the structure either way; the option only skips their
  // interpretation.
  if (!s.params.skip_remarks) {
    if (auto failed = read_remark_metadata(s.raw_remarks, s.metadata, s.resolution, s.assemblies)) {
      return std::unexpected(cause("Remarks", *failed));
    }
  }
  if (auto failed = restore_component_codes(s, connections, cispeps)) return std::unexpected(*failed);
  return build_pdb_structure(s, std::move(connections), std::move(cispeps));
}

BioPdbReadError read_failure(PdbCause c, BioPdbReadStage stage, std::optional<std::int32_t> line,
                             std::optional<std::string> tag) {
  return BioPdbReadError{BioPdbReadError::Record{
      errors::PdbReaderError("PdbReaderError", c.variant, std::move(c.text)), stage, line,
      std::move(tag)}};
}

}  // namespace

std::expected<BioStructure, BioPdbReadError> read_pdb(std::string_view text, std::string_view source,
                                                      const BioPdbReadParams& params) {
  PdbReadState s;
  s.params = params;
  s.source = std::string(source);
  s.name = structure_name(source);
  // The limit counts the newline, so 120 means at most 119 columns and a line end. A setting of 0
  // or above 120 falls back to 120.
  const std::size_t limit =
      params.max_line_length >= 1 && params.max_line_length <= 120 ? params.max_line_length : 120;
  std::size_t position = 0;
  std::int32_t line_counter = 0;
  while (position < text.size() && !s.end_seen) {
    const std::size_t n = std::min(text.size() - position, limit);
    const std::string_view window = text.substr(position, n);
    const std::size_t newline = window.find('\n');
    // The newline stays part of the record, and so the length tests of the readers count it: a
    // full 80-column line has a size of 81.
    std::string_view line = newline == std::string_view::npos ? window : window.substr(0, newline + 1);
    position += line.size();
    if (const std::size_t nul = line.find('\0'); nul != std::string_view::npos) line = line.substr(0, nul);
    // Nothing is left when the record begins with a NUL, which is taken as the end of the text.
    if (line.empty()) break;
    if (line.back() != '\n') {
      while (position < text.size()) {
        const auto c = static_cast<std::uint8_t>(text[position++]);
        if (c == 0 || c == '\n' || c >= 0x80) break;
      }
    }
    if (line_counter == INT32_MAX) {
      return std::unexpected(read_failure(
          PdbCause{"LineNumberOutsideSourceIntRange", "LineNumberOutsideSourceIntRange"},
          BioPdbReadStage::Stream, std::nullopt, std::nullopt));
    }
    ++line_counter;
    if (params.check_non_ascii && s.non_ascii_line == 0 &&
        std::any_of(line.begin(), line.end(), [](char c) { return static_cast<std::uint8_t>(c) >= 0x80; })) {
      s.non_ascii_line = line_counter;
    }
    const PdbLine record(line);
    // Set before the dispatch because read_atom uses it at the first atom to estimate how many
    // atom rows to reserve.
    s.bytes_left = text.size() - position;
    if (auto failed = dispatch_record(s, record)) {
      // The four bytes as they stand in the line, in their original case; a line shorter than that
      // is filled up with NUL.
      std::string tag;
      for (std::size_t i = 0; i < 4; ++i) tag.push_back(static_cast<char>(record.at(i)));
      return std::unexpected(read_failure(std::move(*failed), BioPdbReadStage::Record, line_counter, tag));
    }
  }
  // Failures from here on belong to no single line, so they are reported without line number or
  // tag, and their text is wrapped in "Finalization(...)".
  auto finished = finalize_pdb_read(s);
  if (!finished) {
    PdbCause c = std::move(finished.error());
    c.text = "Finalization(" + c.text + ")";
    return std::unexpected(read_failure(std::move(c), BioPdbReadStage::Finalization, std::nullopt, std::nullopt));
  }
  return std::move(*finished);
}

}  // namespace tarvex::bio
