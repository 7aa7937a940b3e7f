#include "tautomers/enumeration.hpp"

#include <map>
#include <memory>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "base/interrupt.hpp"
#include "core/aromaticity/kekulize.hpp"
#include "smiles/smiles_keys.hpp"

namespace tarvex::tautomers {
namespace {

using RunError = TautomerRunError;
using Shared = std::shared_ptr<TautomerCandidate>;

struct Entry {
  Shared materialized;
  // The Kekule form transforms are matched on, made on first expansion.
  Shared kekule;
  std::size_t atoms_seen = 0;
  std::size_t bonds_seen = 0;
  bool expanded = false;
};

using EntryMap = std::map<std::string, Entry, std::less<>>;

// A kekulized copy; aromatic flags stay, so aromatic SMARTS still match.
std::expected<Shared, RunError> kekulized(const TautomerCandidate& candidate) {
  core::KekulizeParams params;
  params.mark_atoms_bonds = false;
  params.canonical = true;
  params.max_backtracks = 100;
  auto state = core::kekulize_all_with_options(candidate.topology, params, nullptr,
                                               &candidate.ring_info, &candidate.valences);
  if (!state) return std::unexpected(RunError::Kekulize{std::move(state.error())});
  // Built field by field: the topology is the kekulized one, never a copy.
  auto out = std::make_shared<TautomerCandidate>();
  out->topology = std::move(state->topology);
  out->properties = candidate.properties;
  out->valences = state->valences ? std::move(*state->valences) : candidate.valences;
  out->ring_info = state->ring_info && state->ring_info->initialized ? std::move(*state->ring_info)
                                                                     : candidate.ring_info;
  out->coordinates = candidate.coordinates;
  return out;
}

std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  return h;
}

// The hydrogens an atom of a finished tautomer carries in all: its own plus
// the implicit ones its valence rows give.
std::int32_t hydrogen_total(const TautomerCandidate& candidate, std::size_t atom) {
  const model::AtomProperties& body = candidate.topology.atoms[atom].body;
  std::int32_t total = body.explicit_hydrogens;
  const auto& implicit = candidate.valences.implicit_hydrogens;
  if (!body.no_implicit && atom < implicit.size() && implicit[atom] > 0) total += implicit[atom];
  return total;
}

// Over the fields of a finished tautomer its key is written from, with each
// atom's hydrogens counted as one total: equal hashes are checked in full.
std::uint64_t finished_hash(const TautomerCandidate& finished) {
  std::uint64_t h = finished.topology.atoms.size();
  for (std::size_t a = 0; a < finished.topology.atoms.size(); ++a) {
    const model::AtomProperties& body = finished.topology.atoms[a].body;
    h = mix(h, std::uint64_t(static_cast<std::uint32_t>(hydrogen_total(finished, a))) |
                   std::uint64_t{static_cast<std::uint8_t>(body.formal_charge)} << 32 |
                   std::uint64_t{body.is_aromatic} << 40 |
                   std::uint64_t{static_cast<std::uint8_t>(body.chiral_tag)} << 48);
  }
  for (const model::Bond& bond : finished.topology.bonds) {
    h = mix(h, std::uint64_t{static_cast<std::uint8_t>(bond.order)} |
                   std::uint64_t{bond.is_aromatic} << 8 |
                   std::uint64_t{static_cast<std::uint8_t>(bond.stereo)} << 16 |
                   std::uint64_t{static_cast<std::uint8_t>(bond.direction)} << 24);
  }
  return h;
}

// An atom of a finished tautomer as its key is written from: its hydrogens
// as one total, never split into its own and implicit ones.
struct KeyedAtom {
  model::Atom atom;
  std::int32_t hydrogens = 0;
};

// Over the fields that edits and re-perception change, the hydrogen fields
// given apart; equal hashes are checked in full.
std::uint64_t atom_hash(const model::Atom& atom, std::uint8_t explicit_hydrogens,
                        bool no_implicit) {
  const model::AtomProperties& body = atom.body;
  return mix(mix(atom.id.value, atom.atomic_number),
             std::uint64_t{explicit_hydrogens} |
                 std::uint64_t{static_cast<std::uint8_t>(body.formal_charge)} << 8 |
                 std::uint64_t{no_implicit} << 16 | std::uint64_t{body.is_aromatic} << 17 |
                 std::uint64_t{static_cast<std::uint8_t>(body.chiral_tag)} << 24 |
                 std::uint64_t{static_cast<std::uint8_t>(body.hybridization)} << 32 |
                 std::uint64_t{body.props.size()} << 40);
}
std::uint64_t row_hash(const model::Atom& atom) {
  return atom_hash(atom, atom.body.explicit_hydrogens, atom.body.no_implicit);
}

// A keyed atom is held with its hydrogen fields cleared and looked up from
// an atom of a finished tautomer as it is, without a copy.
struct KeyedAtomProbe {
  const model::Atom& atom;
  std::int32_t hydrogens = 0;
};
std::uint64_t row_hash(const KeyedAtomProbe& probe) {
  return mix(atom_hash(probe.atom, 0, false), static_cast<std::uint32_t>(probe.hydrogens));
}
// The held row takes the probe's hydrogen fields for the comparison and gets
// its cleared ones back.
bool row_matches(KeyedAtom& known, const KeyedAtomProbe& probe) {
  if (known.hydrogens != probe.hydrogens) return false;
  model::AtomProperties& body = known.atom.body;
  body.explicit_hydrogens = probe.atom.body.explicit_hydrogens;
  body.no_implicit = probe.atom.body.no_implicit;
  const bool equal = known.atom == probe.atom;
  body.explicit_hydrogens = 0;
  body.no_implicit = false;
  return equal;
}
KeyedAtom make_row(const KeyedAtomProbe& probe) {
  KeyedAtom keyed{probe.atom, probe.hydrogens};
  keyed.atom.body.explicit_hydrogens = 0;
  keyed.atom.body.no_implicit = false;
  return keyed;
}
template <class Row>
bool row_matches(Row& known, const Row& row) {
  return known == row;
}
template <class Row>
const Row& make_row(const Row& row) {
  return row;
}
std::uint64_t row_hash(const model::Bond& bond) {
  return mix(bond.id.value, std::uint64_t{static_cast<std::uint8_t>(bond.order)} |
                                std::uint64_t{bond.is_aromatic} << 8 |
                                std::uint64_t{bond.is_conjugated} << 9 |
                                std::uint64_t{static_cast<std::uint8_t>(bond.stereo)} << 16 |
                                std::uint64_t{static_cast<std::uint8_t>(bond.direction)} << 24 |
                                std::uint64_t{bond.stereo_atoms.size()} << 32);
}

// The rings of a tautomer as enumeration compares them.
struct RingTables {
  core::RingRows atom_rings;
  core::RingRows bond_rings;
  friend bool operator==(const RingTables&, const RingTables&) = default;
};
std::uint64_t row_hash(const RingTables& rings) {
  std::uint64_t h = mix(rings.atom_rings.size(), rings.bond_rings.size());
  for (const std::uint32_t value : rings.atom_rings.values()) h = mix(h, value);
  return h;
}
std::uint64_t row_hash(const std::vector<model::StereoGroup>& groups) { return groups.size(); }
std::uint64_t row_hash(const std::vector<model::SubstanceGroup>& groups) { return groups.size(); }
std::uint64_t row_hash(const model::MoleculeProperties& properties) {
  return mix(properties.props.size(), properties.sdf_data_fields.size());
}

// Equal rows in one place (an atom or bond index) get one number, and each
// distinct row is held once. Each place counts its own rows from 0: the
// tautomers of a run share their graph and differ from each other in a few
// rows, so the numbers stay small, most below 128. Parts of a tautomer that
// are not rows all sit in place 0.
template <class Row>
class RowNumbers {
 public:
  // `row` is a Row or anything `row_hash`, `row_matches` and `make_row` take
  // in its place.
  template <class Probe>
  std::uint32_t number(const Probe& row, std::size_t place = 0) {
    // Tautomers met one after the other share most of their rows: the row
    // last numbered in a place is tried before any hashing.
    if (place < last_.size() && last_[place] != kNone &&
        row_matches(rows_[last_[place]].row, row)) {
      return rows_[last_[place]].number;
    }
    if (place >= last_.size()) last_.resize(place + 1, kNone);
    const std::uint64_t hash = mix(row_hash(row), place);
    auto [it, last] = index_.equal_range(hash);
    for (; it != last; ++it) {
      Numbered& known = rows_[it->second];
      if (known.place == place && row_matches(known.row, row)) {
        last_[place] = it->second;
        return known.number;
      }
    }
    if (place >= by_place_.size()) by_place_.resize(place + 1);
    std::vector<std::uint32_t>& numbered = by_place_[place];
    const auto assigned = static_cast<std::uint32_t>(numbered.size());
    numbered.push_back(static_cast<std::uint32_t>(rows_.size()));
    last_[place] = static_cast<std::uint32_t>(rows_.size());
    index_.emplace(hash, static_cast<std::uint32_t>(rows_.size()));
    rows_.push_back({make_row(row), place, assigned});
    return assigned;
  }

  // The row numbered `number` in `place`. Not const: a caller may change it
  // for a comparison and put it back.
  Row& row(std::size_t place, std::uint32_t number) { return rows_[by_place_[place][number]].row; }

  [[nodiscard]] std::size_t size() const { return rows_.size(); }

 private:
  struct Numbered {
    Row row;
    std::size_t place;
    std::uint32_t number;
  };
  std::vector<Numbered> rows_;
  std::unordered_multimap<std::uint64_t, std::uint32_t> index_;
  // For each place, where its rows sit in `rows_`, by number.
  std::vector<std::vector<std::uint32_t>> by_place_;
  // For each place, where the row it last numbered sits.
  static constexpr std::uint32_t kNone = ~std::uint32_t{0};
  std::vector<std::uint32_t> last_;
};

// A tautomer state written as the numbers of its parts, seven bits to a
// byte (small numbers take one byte), so that a state costs about a byte
// for each of its atoms and bonds.
void append_number(std::string& out, std::uint64_t number) {
  while (number >= 0x80) {
    out.push_back(static_cast<char>(number | 0x80));
    number >>= 7;
  }
  out.push_back(static_cast<char>(number));
}
std::string state_text(std::span<const std::uint32_t> numbers) {
  std::string out;
  out.reserve(numbers.size() + 8);
  for (const std::uint32_t number : numbers) append_number(out, number);
  return out;
}
// Reads the numbers of a state text back one at a time.
class StateReader {
 public:
  explicit StateReader(std::string_view text) : text_(text) {}
  std::uint32_t next() {
    std::uint32_t number = 0;
    for (int shift = 0;; shift += 7) {
      const auto byte = static_cast<std::uint8_t>(text_[at_++]);
      number |= std::uint32_t{byte & 0x7Fu} << shift;
      if ((byte & 0x80) == 0) return number;
    }
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// The states a run has met, as numbers: edits finished before (an edit equal
// to one finished under the same modified sets finishes the same way, so it
// is skipped before that work is done) and finished tautomers keyed before
// (many edits that differ only in the Kekule form they started from finish
// as the same tautomer, on some atoms with their hydrogens held explicit and
// on others implicit; the key is written from each atom's hydrogen total, so
// a finished tautomer equal to one keyed before in everything but that split
// takes over its key instead of writing it again). Every field the full
// comparison of two states looks at is numbered, so equal numbers mean equal
// states.
//
// Both are only ways to skip work whose result is known: forgetting a state
// changes no result. So that what the run remembers follows the tautomers it
// keeps, and not the matches it tries (tens for each tautomer, far more in
// a large ring of alternating groups), each memory is forgotten whole when it
// outgrows a fixed number of states per tautomer kept.
class SeenStates {
 public:
  // The numbers of an edit's parent, the Kekule form its match was found
  // on: every row, with room in front for the modified-set sizes.
  std::vector<std::uint32_t> parent(const TautomerCandidate& kekule) {
    const model::TopologyBlock& topology = kekule.topology;
    std::vector<std::uint32_t> numbers(kEditHeader);
    numbers.reserve(kEditHeader + topology.atoms.size() + topology.bonds.size());
    numbers[2] = static_cast<std::uint32_t>(kekule.ring_info.find_type);
    numbers[3] = rings_.number(RingTables{kekule.ring_info.atom_rings, kekule.ring_info.bond_rings});
    numbers[4] = stereo_groups_.number(topology.stereo_groups);
    for (std::size_t a = 0; a < topology.atoms.size(); ++a) {
      numbers.push_back(atoms_.number(topology.atoms[a], a));
    }
    for (std::size_t b = 0; b < topology.bonds.size(); ++b) {
      numbers.push_back(bonds_.number(topology.bonds[b], b));
    }
    return numbers;
  }

  // True when an edit equal to `edited` was finished before under modified
  // sets of the same size; else it is remembered. An edit changes only the
  // rows of its match, so only those are numbered anew.
  bool edited_before(std::vector<std::uint32_t>& parent, const TautomerCandidate& edited,
                     const TransformMatch& match, const ModifiedSets& modified,
                     std::size_t kept) {
    const std::size_t atom_count = edited.topology.atoms.size();
    // Written into the parent's numbers and put back afterwards, which
    // spares a copy for each match.
    std::vector<std::pair<std::size_t, std::uint32_t>> saved;
    saved.reserve(match.atoms.size() + match.bonds.size());
    auto write = [&](std::size_t slot, std::uint32_t number) {
      saved.emplace_back(slot, parent[slot]);
      parent[slot] = number;
    };
    parent[0] = static_cast<std::uint32_t>(modified.atoms.size());
    parent[1] = static_cast<std::uint32_t>(modified.bonds.size());
    for (const std::uint64_t atom : match.atoms) {
      write(kEditHeader + atom, atoms_.number(edited.topology.atoms[atom], atom));
    }
    for (const std::uint64_t bond : match.bonds) {
      write(kEditHeader + atom_count + bond, bonds_.number(edited.topology.bonds[bond], bond));
    }
    std::string text = state_text(parent);
    for (auto it = saved.rbegin(); it != saved.rend(); ++it) parent[it->first] = it->second;
    if (edits_.contains(text)) return true;
    if (edits_.size() >= limit(kept)) edits_.clear();
    edits_.insert(std::move(text));
    return false;
  }

  // Forgets the edits: a key they gave may move.
  void forget_edits() { edits_.clear(); }

  // Between two expansions (no parent's numbers are held then): forgets
  // everything, the rows numbered too, once the rows outgrow the same
  // bound. Tautomers of one run rarely hold more than a few rows per atom
  // and bond between them, so this is for runs whose rows all differ.
  void trim(std::size_t kept) {
    const std::size_t rows = atoms_.size() + keyed_atoms_.size() + bonds_.size() + rings_.size() +
                             stereo_groups_.size() + substance_groups_.size() +
                             properties_.size();
    if (rows < limit(kept)) return;
    *this = SeenStates();
  }

  // The key written before for a tautomer equal to `finished` but for the
  // split of its hydrogens, or the key `write` gives, remembered. A tautomer
  // is numbered only when it is new; one met before is found by a hash of
  // the fields that tell tautomers apart and compared with the rows its
  // numbers stand for.
  template <class Write>
  std::expected<std::string, RunError> key(const TautomerCandidate& finished, std::size_t kept,
                                           Write write) {
    const std::uint64_t hash = finished_hash(finished);
    if (auto bucket = keys_.find(hash); bucket != keys_.end()) {
      for (const KeyedState& known : bucket->second) {
        if (same_tautomer(known.numbers, finished)) return known.key;
      }
    }
    auto key = write(finished);
    if (!key) return key;
    if (key_count_ >= limit(kept)) {
      keys_.clear();
      key_count_ = 0;
    }
    keys_[hash].push_back({tautomer_numbers(finished), *key});
    ++key_count_;
    return key;
  }

 private:
  // Modified atoms, modified bonds, ring search, rings, stereo groups.
  static constexpr std::size_t kEditHeader = 5;
  // States remembered for each tautomer kept, and at least: a few times the
  // edits and keys a drug-sized tautomer gives, so that only runs far
  // beyond that ever forget.
  static constexpr std::size_t kStatesPerTautomer = 64;
  static constexpr std::size_t kStatesAtLeast = 1 << 16;
  static std::size_t limit(std::size_t kept) { return kStatesAtLeast + kStatesPerTautomer * kept; }

  // The parts of a finished tautomer its key is written from, as numbers.
  std::string tautomer_numbers(const TautomerCandidate& finished) {
    const model::TopologyBlock& topology = finished.topology;
    const core::RingInfo& rings = finished.ring_info;
    std::vector<std::uint32_t> numbers;
    numbers.reserve(8 + topology.atoms.size() + topology.bonds.size());
    numbers.push_back(static_cast<std::uint32_t>(topology.atoms.size()));
    numbers.push_back(static_cast<std::uint32_t>(topology.bonds.size()));
    numbers.push_back(rings.initialized);
    numbers.push_back(static_cast<std::uint32_t>(rings.find_type));
    numbers.push_back(rings_.number(RingTables{rings.atom_rings, rings.bond_rings}));
    numbers.push_back(stereo_groups_.number(topology.stereo_groups));
    numbers.push_back(substance_groups_.number(topology.substance_groups));
    numbers.push_back(properties_.number(finished.properties));
    for (std::size_t a = 0; a < topology.atoms.size(); ++a) {
      numbers.push_back(
          keyed_atoms_.number(KeyedAtomProbe{topology.atoms[a], hydrogen_total(finished, a)}, a));
    }
    for (std::size_t b = 0; b < topology.bonds.size(); ++b) {
      numbers.push_back(bonds_.number(topology.bonds[b], b));
    }
    return state_text(numbers);
  }

  // Whether the tautomer these numbers stand for equals `finished` but for
  // the split of its hydrogens.
  bool same_tautomer(const std::string& numbers, const TautomerCandidate& finished) {
    const model::TopologyBlock& topology = finished.topology;
    const core::RingInfo& rings = finished.ring_info;
    StateReader read(numbers);
    if (read.next() != topology.atoms.size() || read.next() != topology.bonds.size()) return false;
    if (read.next() != std::uint32_t{rings.initialized}) return false;
    if (read.next() != static_cast<std::uint32_t>(rings.find_type)) return false;
    const RingTables& known_rings = rings_.row(0, read.next());
    if (known_rings.atom_rings != rings.atom_rings || known_rings.bond_rings != rings.bond_rings) {
      return false;
    }
    if (stereo_groups_.row(0, read.next()) != topology.stereo_groups) return false;
    if (substance_groups_.row(0, read.next()) != topology.substance_groups) return false;
    if (properties_.row(0, read.next()) != finished.properties) return false;
    for (std::size_t a = 0; a < topology.atoms.size(); ++a) {
      const KeyedAtomProbe probe{topology.atoms[a], hydrogen_total(finished, a)};
      if (!row_matches(keyed_atoms_.row(a, read.next()), probe)) return false;
    }
    for (std::size_t b = 0; b < topology.bonds.size(); ++b) {
      if (bonds_.row(b, read.next()) != topology.bonds[b]) return false;
    }
    return true;
  }

  struct KeyedState {
    std::string numbers;
    std::string key;
  };

  RowNumbers<model::Atom> atoms_;
  RowNumbers<KeyedAtom> keyed_atoms_;
  RowNumbers<model::Bond> bonds_;
  RowNumbers<RingTables> rings_;
  RowNumbers<std::vector<model::StereoGroup>> stereo_groups_;
  RowNumbers<std::vector<model::SubstanceGroup>> substance_groups_;
  RowNumbers<model::MoleculeProperties> properties_;
  std::unordered_set<std::string> edits_;
  // By `finished_hash`.
  std::unordered_map<std::uint64_t, std::vector<KeyedState>> keys_;
  std::size_t key_count_ = 0;
};

TautomerProgress progress_of(const EntryMap& map, std::uint32_t attempted,
                             const ModifiedSets& modified, const Shared& source,
                             const model::CoordinateBlock* source_coordinates) {
  TautomerProgress progress;
  progress.entries.reserve(map.size());
  for (const auto& [key, entry] : map) progress.entries.push_back({key, entry.materialized});
  progress.transforms_attempted = attempted;
  progress.modified = &modified;
  progress.source = source;
  progress.source_coordinates = source_coordinates;
  return progress;
}

class Run {
 public:
  Run(TautomerCandidate source, const model::CoordinateBlock* source_coordinates,
      const TautomerParams& params)
      : shared_source_(std::make_shared<TautomerCandidate>(std::move(source))),
        source_(*shared_source_),
        source_coordinates_(source_coordinates),
        params_(params),
        protected_(protected_atoms(source_.topology)) {}

  std::expected<TautomerEnumerationResult, RunError> run(std::string source_key) {
    Entry first;
    first.materialized = std::make_shared<TautomerCandidate>(source_);
    map_.emplace(std::move(source_key), std::move(first));
    for (;;) {
      if (auto pass = expansion_pass(); !pass) return std::unexpected(std::move(pass.error()));
      if (interrupted_) break;
      auto all_expanded = update_pass();
      if (!all_expanded) return std::unexpected(std::move(all_expanded.error()));
      if (interrupted_) break;
      if (stopped_ && status_ == TautomerEnumerationStatus::MaxTautomersReached &&
          map_.size() < params_.max_tautomers) {
        stopped_ = false;
        status_ = TautomerEnumerationStatus::Completed;
      }
      if (stopped_ || *all_expanded) break;
    }
    TautomerEnumerationResult result;
    result.entries.reserve(map_.size());
    for (auto& [key, entry] : map_) {
      TautomerCandidate owned = entry.materialized.use_count() == 1
                                    ? std::move(*entry.materialized)
                                    : TautomerCandidate(*entry.materialized);
      result.entries.emplace_back(key, std::move(owned));
    }
    result.modified = std::move(modified_);
    result.status = status_;
    result.transforms_attempted = attempted_;
    result.interrupted = interrupted_;
    return result;
  }

 private:
  void stop(TautomerEnumerationStatus status) {
    stopped_ = true;
    status_ = status;
  }

  // Whether a keyboard interrupt arrived; once it has, the run stops where
  // it stands.
  bool interrupt_arrived() {
    if (!interrupt_requested()) return false;
    interrupted_ = true;
    stopped_ = true;
    return true;
  }

  std::expected<void, RunError> expansion_pass() {
    for (auto it = map_.begin(); it != map_.end() && !stopped_; ++it) {
      Entry& entry = it->second;
      if (entry.expanded) continue;
      if (auto done = expand(entry); !done) return done;
      entry.expanded = true;
    }
    return {};
  }

  std::expected<void, RunError> expand(Entry& entry) {
    if (!entry.kekule) {
      if (!entry.materialized) {
        return std::unexpected(
            RunError::Control{"tautomer has neither source nor cached Kekule branch"});
      }
      auto kekule = kekulized(*entry.materialized);
      if (!kekule) return std::unexpected(std::move(kekule.error()));
      entry.kekule = std::move(*kekule);
    }
    // Held apart from the entry, which a callback cannot reach but a later
    // insertion may sit beside.
    const Shared kekule = entry.kekule;
    // The entry is expanded once: its Kekule form is needed no longer.
    entry.kekule.reset();
    auto matcher = TransformMatcher::prepare(*kekule);
    if (!matcher) return std::unexpected(std::move(matcher.error()));
    seen_.trim(map_.size());
    std::vector<std::uint32_t> parent = seen_.parent(*kekule);
    for (const TautomerTransform& transform : *params_.transforms) {
      if (interrupt_arrived()) return {};
      auto maps = matcher->matches(transform);
      if (!maps) return std::unexpected(std::move(maps.error()));
      if (maps->empty()) continue;
      auto matches = usable_transform_matches(*maps, protected_, transform, kekule->topology);
      if (!matches) return std::unexpected(std::move(matches.error()));
      if (matches->empty()) continue;
      ++attempted_;
      for (const TransformMatch& match : *matches) {
        // A search the interrupt cut short gave only part of its matches.
        if (interrupt_arrived()) return {};
        if (attempted_ >= params_.max_transforms) {
          stop(TautomerEnumerationStatus::MaxTransformsReached);
          return {};
        }
        if (map_.size() >= params_.max_tautomers) {
          stop(TautomerEnumerationStatus::MaxTautomersReached);
          return {};
        }
        if (params_.callback) {
          auto go_on = params_.callback->progress(
              progress_of(map_, attempted_, modified_, shared_source_, source_coordinates_));
          if (!go_on) return std::unexpected(std::move(go_on.error()));
          if (!*go_on) {
            stop(TautomerEnumerationStatus::Canceled);
            return {};
          }
        }
        if (auto added = apply(*kekule, parent, match, transform); !added) return added;
      }
    }
    return {};
  }

  std::expected<void, RunError> apply(const TautomerCandidate& kekule,
                                      std::vector<std::uint32_t>& parent,
                                      const TransformMatch& match,
                                      const TautomerTransform& transform) {
    auto edited = edit_transform_match(kekule, match, transform, modified_);
    if (!edited) return std::unexpected(std::move(edited.error()));
    if (seen_.edited_before(parent, *edited, match, modified_, map_.size())) return {};
    auto applied = finish_transform_match(std::move(*edited), modified_, source_, params_);
    if (!applied) return std::unexpected(std::move(applied.error()));
    if (!applied->has_value()) return {};
    TautomerCandidate& next = **applied;
    auto key = seen_.key(next, map_.size(), &tautomer_key);
    if (!key) return std::unexpected(std::move(key.error()));
    if (map_.contains(*key)) return {};
    const auto& before = source_.topology.bonds;
    const auto& after = next.topology.bonds;
    for (std::size_t b = 0; b < before.size() && b < after.size(); ++b) {
      if (before[b].order != after[b].order) modified_.bonds.insert(b);
    }
    Entry entry;
    entry.materialized = std::make_shared<TautomerCandidate>(std::move(next));
    entry.atoms_seen = modified_.atoms.size();
    entry.bonds_seen = modified_.bonds.size();
    map_.emplace(std::move(*key), std::move(entry));
    return {};
  }

  // True when every entry was expanded before the pass.
  std::expected<bool, RunError> update_pass() {
    bool all_expanded = true;
    std::vector<std::pair<std::string, std::string>> moves;
    for (auto& [key, entry] : map_) {
      if (interrupt_arrived()) break;
      all_expanded = all_expanded && entry.expanded;
      if (entry.atoms_seen >= modified_.atoms.size() && entry.bonds_seen >= modified_.bonds.size()) {
        continue;
      }
      if (!entry.materialized) {
        return std::unexpected(
            RunError::Control{"tautomer candidate " + key + " has no materialized branch"});
      }
      if (entry.materialized.use_count() != 1) {
        entry.materialized = std::make_shared<TautomerCandidate>(*entry.materialized);
      }
      auto changed = update_tautomer_stereo(source_, *entry.materialized, modified_, params_);
      if (!changed) return std::unexpected(std::move(changed.error()));
      entry.atoms_seen = modified_.atoms.size();
      entry.bonds_seen = modified_.bonds.size();
      if (!*changed) continue;
      auto new_key = tautomer_key(*entry.materialized);
      if (!new_key) return std::unexpected(std::move(new_key.error()));
      if (*new_key != key) moves.emplace_back(key, std::move(*new_key));
    }
    // A key that moves or goes may be one a remembered edit gave.
    if (!moves.empty()) seen_.forget_edits();
    for (auto& [from, to] : moves) {
      auto node = map_.extract(from);
      if (map_.contains(to)) continue;
      node.key() = std::move(to);
      map_.insert(std::move(node));
    }
    return all_expanded;
  }

  // Shared only with a progress callback, which never changes it.
  const Shared shared_source_;
  const TautomerCandidate& source_;
  const model::CoordinateBlock* source_coordinates_;
  const TautomerParams& params_;
  const std::vector<bool> protected_;
  EntryMap map_;
  SeenStates seen_;
  ModifiedSets modified_;
  std::uint32_t attempted_ = 0;
  bool stopped_ = false;
  bool interrupted_ = false;
  TautomerEnumerationStatus status_ = TautomerEnumerationStatus::Completed;
};

}  // namespace

std::expected<std::string, TautomerRunError> tautomer_key(const TautomerCandidate& candidate) {
  auto key = smiles::write_smiles_in_tautomer(candidate.topology, candidate.properties,
                                              &candidate.ring_info);
  if (!key) return std::unexpected(RunError::Smiles{std::move(key.error())});
  return std::move(*key);
}

std::expected<TautomerEnumerationResult, TautomerRunError> expand_tautomer_candidates(
    const TautomerSourceView& source, const TautomerParams& params) {
  auto candidate = tautomer_candidate_from_source(source);
  if (!candidate) return std::unexpected(std::move(candidate.error()));
  auto key = tautomer_key(*candidate);
  if (!key) return std::unexpected(std::move(key.error()));
  // Held for the whole run, not only for its searches, so that a Ctrl-C
  // between two searches stops the run too.
  const InterruptScope interrupt_scope;
  return Run(std::move(*candidate), source.coordinates, params).run(std::move(*key));
}

}  // namespace tarvex::tautomers
