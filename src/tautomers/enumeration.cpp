#include "tautomers/enumeration.hpp"

#include <map>
#include <memory>
#include <unordered_map>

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

// An edited structure before re-perception, with the size of the modified
// sets it was finished under. Re-perception, stereo and key depend on nothing
// else, so a second match that edits to an equal state gives the same key and
// can be skipped before that work is done.
struct EditedState {
  std::size_t atoms_modified = 0;
  std::size_t bonds_modified = 0;
  model::TopologyBlock topology;
  core::RingFindType ring_type = core::RingFindType::NotSearched;
  core::RingRows atom_rings;
  core::RingRows bond_rings;

  bool same(const TautomerCandidate& edited, const ModifiedSets& modified) const {
    return atoms_modified == modified.atoms.size() && bonds_modified == modified.bonds.size() &&
           ring_type == edited.ring_info.find_type && topology.atoms == edited.topology.atoms &&
           topology.bonds == edited.topology.bonds &&
           topology.stereo_groups == edited.topology.stereo_groups &&
           atom_rings == edited.ring_info.atom_rings && bond_rings == edited.ring_info.bond_rings;
  }
};

std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  return h;
}

// Over the fields a transform edits or re-perception and stereo rewrite;
// equality is checked in full on a hit.
std::uint64_t edited_hash(const TautomerCandidate& edited, const ModifiedSets& modified) {
  std::uint64_t h = mix(modified.atoms.size(), modified.bonds.size());
  for (const model::Atom& atom : edited.topology.atoms) {
    const model::AtomProperties& body = atom.body;
    h = mix(h, std::uint64_t{body.explicit_hydrogens} |
                   std::uint64_t{static_cast<std::uint8_t>(body.formal_charge)} << 8 |
                   std::uint64_t{body.no_implicit} << 16 | std::uint64_t{body.is_aromatic} << 17 |
                   std::uint64_t{static_cast<std::uint8_t>(body.chiral_tag)} << 24);
  }
  for (const model::Bond& bond : edited.topology.bonds) {
    h = mix(h, std::uint64_t{static_cast<std::uint8_t>(bond.order)} |
                   std::uint64_t{bond.is_aromatic} << 8 |
                   std::uint64_t{static_cast<std::uint8_t>(bond.stereo)} << 16 |
                   std::uint64_t{static_cast<std::uint8_t>(bond.direction)} << 24);
  }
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
// atom's hydrogens counted as one total: equal keys are checked in full.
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

// A finished tautomer and the key written for it. Many edits that differ
// only in the Kekule form they started from finish as the same tautomer, on
// some atoms with their hydrogens held explicit (moved there by an edit) and
// on others implicit. The key is written from each atom's hydrogen total,
// never from how the total is split, so a finished tautomer equal to one
// keyed before in everything but that split takes over its key instead of
// writing it again.
struct WrittenKey {
  TautomerCandidate finished;
  std::vector<std::int32_t> hydrogens;
  std::string key;

  static std::vector<std::int32_t> totals(const TautomerCandidate& candidate) {
    std::vector<std::int32_t> out(candidate.topology.atoms.size());
    for (std::size_t a = 0; a < out.size(); ++a) out[a] = hydrogen_total(candidate, a);
    return out;
  }

  // Not const: each atom of `finished` takes the other's hydrogen split for
  // the comparison and gets its own back, which spares a copy per atom.
  bool same(const TautomerCandidate& other) {
    const core::RingInfo& a = finished.ring_info;
    const core::RingInfo& b = other.ring_info;
    if (a.initialized != b.initialized || a.find_type != b.find_type ||
        finished.topology.atoms.size() != other.topology.atoms.size() ||
        finished.topology.bonds != other.topology.bonds ||
        finished.topology.stereo_groups != other.topology.stereo_groups ||
        finished.topology.substance_groups != other.topology.substance_groups ||
        finished.properties != other.properties || a.atom_rings != b.atom_rings ||
        a.bond_rings != b.bond_rings) {
      return false;
    }
    for (std::size_t i = 0; i < hydrogens.size(); ++i) {
      if (hydrogens[i] != hydrogen_total(other, i)) return false;
    }
    for (std::size_t i = 0; i < hydrogens.size(); ++i) {
      model::AtomProperties& mine = finished.topology.atoms[i].body;
      const model::AtomProperties& theirs = other.topology.atoms[i].body;
      const std::uint8_t explicit_hydrogens = mine.explicit_hydrogens;
      const bool no_implicit = mine.no_implicit;
      mine.explicit_hydrogens = theirs.explicit_hydrogens;
      mine.no_implicit = theirs.no_implicit;
      const bool equal = finished.topology.atoms[i] == other.topology.atoms[i];
      mine.explicit_hydrogens = explicit_hydrogens;
      mine.no_implicit = no_implicit;
      if (!equal) return false;
    }
    return true;
  }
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
      auto all_expanded = update_pass();
      if (!all_expanded) return std::unexpected(std::move(all_expanded.error()));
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
    return result;
  }

 private:
  void stop(TautomerEnumerationStatus status) {
    stopped_ = true;
    status_ = status;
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
    auto matcher = TransformMatcher::prepare(*kekule);
    if (!matcher) return std::unexpected(std::move(matcher.error()));
    for (const TautomerTransform& transform : *params_.transforms) {
      auto maps = matcher->matches(transform);
      if (!maps) return std::unexpected(std::move(maps.error()));
      if (maps->empty()) continue;
      auto matches = usable_transform_matches(*maps, protected_, transform, kekule->topology);
      if (!matches) return std::unexpected(std::move(matches.error()));
      if (matches->empty()) continue;
      ++attempted_;
      for (const TransformMatch& match : *matches) {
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
        if (auto added = apply(*kekule, match, transform); !added) return added;
      }
    }
    return {};
  }

  std::expected<void, RunError> apply(const TautomerCandidate& kekule, const TransformMatch& match,
                                      const TautomerTransform& transform) {
    auto edited = edit_transform_match(kekule, match, transform, modified_);
    if (!edited) return std::unexpected(std::move(edited.error()));
    if (already_edited(*edited)) return {};
    auto applied = finish_transform_match(std::move(*edited), modified_, source_, params_);
    if (!applied) return std::unexpected(std::move(applied.error()));
    if (!applied->has_value()) return {};
    TautomerCandidate& next = **applied;
    auto key = written_key(next);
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

  // True when an equal edited state was finished before under the same
  // modified sets; else it is remembered. The key that state gave is still
  // held: keys move only when the modified sets grow.
  bool already_edited(const TautomerCandidate& edited) {
    auto& bucket = seen_[edited_hash(edited, modified_)];
    for (const EditedState& state : bucket) {
      if (state.same(edited, modified_)) return true;
    }
    bucket.push_back({modified_.atoms.size(), modified_.bonds.size(), edited.topology,
                      edited.ring_info.find_type, edited.ring_info.atom_rings,
                      edited.ring_info.bond_rings});
    return false;
  }

  std::expected<std::string, RunError> written_key(const TautomerCandidate& finished) {
    auto& bucket = written_[finished_hash(finished)];
    for (WrittenKey& written : bucket) {
      if (written.same(finished)) return written.key;
    }
    auto key = tautomer_key(finished);
    if (!key) return key;
    bucket.push_back({finished, WrittenKey::totals(finished), *key});
    return key;
  }

  // True when every entry was expanded before the pass.
  std::expected<bool, RunError> update_pass() {
    bool all_expanded = true;
    std::vector<std::pair<std::string, std::string>> moves;
    for (auto& [key, entry] : map_) {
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
    if (!moves.empty()) seen_.clear();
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
  std::unordered_map<std::uint64_t, std::vector<EditedState>> seen_;
  std::unordered_map<std::uint64_t, std::vector<WrittenKey>> written_;
  ModifiedSets modified_;
  std::uint32_t attempted_ = 0;
  bool stopped_ = false;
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
  return Run(std::move(*candidate), source.coordinates, params).run(std::move(*key));
}

}  // namespace tarvex::tautomers
