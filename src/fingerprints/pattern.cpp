/*
 * Matches a fixed pattern table, compiled once per process, against a molecule or query graph and
 * hashes each mapping into bits. A molecule is read in place; a query graph is first rebuilt as a
 * plain topology, with per-atom and per-bond flags marking predicates the hash cannot hold. Ring
 * tables are then taken from the caller or computed, checked against the graph's sizes and handed
 * to the matcher with the adjacency. A failure at one of these steps ends the call with an error,
 * not a partial fingerprint.
 */
#include "fingerprints/pattern.hpp"

#include <optional>
#include <vector>

#include "core/rings/ring_finding.hpp"
#include "fingerprints/generator.hpp"
#include "search/compiled_query.hpp"
#include "search/match_target.hpp"
#include "search/substruct_search.hpp"
#include "smarts/smarts_parse.hpp"

namespace tarvex::fingerprints {

namespace {

// The order is part of the fingerprint: a pattern's position seeds its count chain and its mapping
// hashes. Inserting or reordering entries moves bits, so older fingerprints would no longer
// compare with new ones.
constexpr std::string_view kPatterns[] = {
    "[*]~[*]",
    "[*]~[*]~[*]",
    "[R]~1~[R]~[R]~1",
    "[*]~[*](~[*])~[*]",
    "[R]~1[R]~[R]~[R]~1",
    "[*]~[*]~[*](~[*])~[*]",
    "[R]~1~[R]~[R]~[R]~[R]~1",
    "[R]~1~[R]~[R]~[R]~[R]~[R]~1",
    "[R](@[R])(@[R])~[R]~[R](@[R])(@[R])",
    "[R](@[R])(@[R])~[R]@[R]~[R](@[R])(@[R])",
    "[*]~[R](@[R])@[R](@[R])~[*]",
    "[*]~[R](@[R])@[R]@[R](@[R])~[*]",
    "[*]",
};

// The static is initialised on the first call, and a failure is kept like a success: one pattern
// that does not parse or compile makes every later call return the same error.
const std::expected<std::vector<search::CompiledQuery>, PatternError>& compiled_patterns() {
  static const std::expected<std::vector<search::CompiledQuery>, PatternError> patterns =
      []() -> std::expected<std::vector<search::CompiledQuery>, PatternError> {
    std::vector<search::CompiledQuery> out;
    for (std::string_view text : kPatterns) {
      auto parsed = smarts::parse_smarts_query(text);
      if (!parsed) return std::unexpected(PatternError::Smarts{std::move(parsed.error())});
      if (auto supported = search::check_query_graph_supported(*parsed); !supported) {
        return std::unexpected(PatternError::QueryCompile{supported.error().message()});
      }
      out.push_back(search::compile_query_graph(std::move(*parsed)));
    }
    return out;
  }();
  return patterns;
}

// Unsigned arithmetic wraps at 32 bits, and the result depends on the order in which values are
// mixed in.
constexpr std::uint32_t combine(std::uint32_t h, std::uint32_t x) {
  return h ^ ((h << 6) + (h >> 2) + 0x9e3779b9u + x);
}

bool tautomer_compatible(const model::BondPredicate& predicate) {
  const model::BondPredicate* p = &predicate;
  if (p->node == model::PredicateNode::Not && p->children.size() == 1) p = &p->children[0];
  if (!p->is_leaf()) return false;
  const auto* in = std::get_if<model::BondOrderInLeaf>(&p->leaf);
  if (in == nullptr) return false;
  using model::BondOrder;
  // The lists are compared position by position, so Single, Double, Aromatic is accepted but the
  // same orders listed differently are not.
  const auto& o = in->orders;
  return (o.size() == 3 && o[0] == BondOrder::Single && o[1] == BondOrder::Double &&
          o[2] == BondOrder::Aromatic) ||
         (o.size() == 2 && o[0] == BondOrder::Single && o[1] == BondOrder::Aromatic);
}

bool is_order_leaf(const model::BondPredicate& predicate) {
  return predicate.is_leaf() && std::holds_alternative<model::BondOrderLeaf>(predicate.leaf);
}

}  // namespace

std::expected<Fingerprint, PatternError> pattern_fingerprint(const PathGraph& graph,
                                                             const core::RingInfo* ring_info,
                                                             const PatternFingerprintParams& params) {
  if (params.n_bits == 0) return std::unexpected(PatternError::EmptyFingerprint{});
  // Bits are chosen by a 32-bit modulo, so the width must be nonzero and fit 32 bits; the cast
  // below then loses nothing.
  if (params.n_bits > 0xffffffffull) {
    return std::unexpected(PatternError::InvalidArguments{
        "Pattern n_bits exceeds source unsigned int width"});
  }
  const auto n_bits = static_cast<std::uint32_t>(params.n_bits);
  Fingerprint fp = zero_fingerprint(n_bits);
  const auto& patterns = compiled_patterns();
  if (!patterns) return std::unexpected(patterns.error());

  const std::uint64_t n = graph_atom_count(graph);
  const std::uint64_t m = graph_bond_count(graph);
  const model::TopologyBlock* topology = nullptr;
  std::optional<model::TopologyBlock> built;
  // Flags stay 0 where the stored element or bond order can be hashed directly. A tautomer_bond is
  // also a query_bond, since its predicate is an order list and not a single order.
  std::vector<char> complex_atom(n, 0);
  std::vector<char> query_bond(m, 0);
  std::vector<char> tautomer_bond(m, 0);
  if (const auto* const* molecule = std::get_if<const model::TopologyBlock*>(&graph)) {
    topology = *molecule;
    for (std::uint64_t k = 0; k < m; ++k) {
      const model::Bond& bond = topology->bonds[k];
      if (bond.query) {
        query_bond[k] = !is_order_leaf(bond.query->predicate);
        tautomer_bond[k] = params.tautomeric && tautomer_compatible(bond.query->predicate);
      }
    }
  } else {
    const model::QueryGraph& query = *std::get<const model::QueryGraph*>(graph);
    std::vector<model::Atom> atoms;
    atoms.reserve(n);
    for (const model::QueryAtom& atom : query.atoms) {
      if (atom.non_element) {
        return std::unexpected(PatternError::QueryCarrier{atom.id.value, atom.atomic_number});
      }
      atoms.push_back(model::Atom{atom.id, atom.atomic_number, atom.body});
      // Carrier-derived predicates leave the flag at 0, so the stored element is hashed. The flags
      // are indexed by atom id, which must therefore be below n.
      if (atom.predicate_origin != model::PredicateOrigin::CarrierDerived) {
        complex_atom[atom.id.value] = atom_predicate_is_complex_for_paths(atom.predicate, true);
      }
    }
    std::vector<model::Bond> bonds;
    bonds.reserve(m);
    for (std::uint64_t k = 0; k < m; ++k) {
      const model::QueryBond& bond = query.bonds[k];
      model::Bond row = bond.bond;
      row.query.reset();
      bonds.push_back(std::move(row));
      if (bond.predicate_origin != model::PredicateOrigin::CarrierDerived) {
        query_bond[k] = !is_order_leaf(bond.predicate);
        tautomer_bond[k] = params.tautomeric && tautomer_compatible(bond.predicate);
      }
    }
    auto made = model::topology_from_rows(std::move(atoms), std::move(bonds), {}, {});
    if (!made) return std::unexpected(PatternError::Topology{std::move(made.error())});
    built = std::move(*made);
    topology = &*built;
  }
  // Declared at function scope because ring_info may point into it until the last pattern is
  // matched.
  std::optional<core::RingInfo> own_rings;
  if (ring_info == nullptr || !ring_info->initialized ||
      ring_info->find_type == core::RingFindType::NotSearched) {
    auto found = core::find_rings_fast(core::ring_graph_view(*topology));
    if (!found) return std::unexpected(PatternError::Rings{std::move(found.error())});
    own_rings = std::move(*found);
    ring_info = &*own_rings;
  }
  // Surplus rows are rejected here; a shorter table goes on to check_ring_tables.
  if (ring_info->atom_members.size() > n) {
    return std::unexpected(PatternError::QueryContext{search::MatchTargetError::RingMembershipRows{
        "atoms", ring_info->atom_members.size(), n}});
  }
  if (ring_info->bond_members.size() > m) {
    return std::unexpected(PatternError::QueryContext{search::MatchTargetError::RingMembershipRows{
        "bonds", ring_info->bond_members.size(), m}});
  }
  if (auto ok = search::check_ring_tables(*ring_info, n, m); !ok) {
    return std::unexpected(PatternError::QueryContext{std::move(ok.error())});
  }
  search::PreparedTarget prepared =
      search::PreparedTarget::borrowing(ring_info, topology->adjacency, std::nullopt);
  const search::MatchTarget target = search::match_target_of(*topology, nullptr, ring_info, std::nullopt);
  search::SubstructMatchParams match;
  match.max_matches = 100000000;
  match.max_recursive_matches = 1000;
  // Mappings over the same atoms in another order are kept: on a C-O bond the first pattern maps
  // as C, O and as O, C, giving two count steps and two atom orders to hash.
  match.uniquify = false;
  match.recursion_possible = true;

  for (std::size_t index = 0; index < patterns->size(); ++index) {
    const search::CompiledQuery& pattern = (*patterns)[index];
    const std::uint32_t p = static_cast<std::uint32_t>(index + 1);
    auto maps = search::find_compiled_atom_maps(target, pattern, match, prepared);
    if (!maps) return std::unexpected(PatternError::Match{std::move(maps.error())});
    // The chain depends only on the pattern and the number of mappings, so a molecule with three
    // mappings sets the bits of one with two, plus the next. Screening needs this: more matches
    // never clear a count bit.
    std::uint32_t count_hash = static_cast<std::uint32_t>(pattern.atom_count + pattern.bond_count) + p;
    for (const search::AtomMap& map : *maps) {
      count_hash = combine(count_hash, 0xBEEF);
      set_bit_unchecked(fp, count_hash % n_bits);
      std::uint32_t h = p;
      bool stop = false;
      // The map is indexed by pattern atom, so elements are mixed in pattern order.
      for (std::uint64_t target_atom : map) {
        if (complex_atom[target_atom]) {
          stop = true;
          break;
        }
        h = combine(h, topology->atoms[target_atom].atomic_number);
      }
      if (stop) continue;
      std::uint32_t bonds_hash = h;
      std::uint32_t tautomer_hash = h;
      bool touched_query = false;
      for (const auto& [qa, qb] : pattern.bond_ends) {
        const std::uint64_t ta = map[qa];
        const std::uint64_t tb = map[qb];
        const model::Bond* found = nullptr;
        for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology->adjacency, ta)) {
          if (entry.neighbor.value == tb) {
            found = &topology->bonds[entry.bond.value];
            break;
          }
        }
        if (found == nullptr) {
          return std::unexpected(PatternError::InvalidArguments{
              "Pattern substructure mapping does not preserve query bond"});
        }
        // The flags were filled by position, so a bond's id must equal its index in the topology.
        const std::uint64_t k = found->id.value;
        // Without the tautomeric option no tautomer_bond is set, so every query_bond ends the
        // mapping here.
        if (query_bond[k] && !tautomer_bond[k]) {
          stop = true;
          break;
        }
        if (query_bond[k]) touched_query = true;
        if (params.tautomeric &&
            (tautomer_bond[k] || found->is_aromatic || found->order == model::BondOrder::Single ||
             found->order == model::BondOrder::Double || found->order == model::BondOrder::Aromatic)) {
          // One constant stands for all these bond types, so a single and a double bond between
          // the same elements give the same tautomer hash.
          tautomer_hash = combine(tautomer_hash, 0xFFFFFFFFu);
        }
        if (!touched_query) {
          // The aromatic flag outranks the stored order, so a flagged ring hashes alike whether
          // its bonds are stored as alternating or aromatic.
          bonds_hash = combine(bonds_hash, found->is_aromatic ? 12u : static_cast<std::uint8_t>(found->order));
        }
      }
      if (stop) continue;
      // A tautomer-compatible query bond has no one type to hash, so such a mapping sets only the
      // tautomer bit. For a plain carbon under the last pattern, p is 13 and combine(13, 6) gives
      // 0x9e377d0f, which is bit 1295 of 2048.
      if (!touched_query) set_bit_unchecked(fp, bonds_hash % n_bits);
      if (params.tautomeric) set_bit_unchecked(fp, tautomer_hash % n_bits);
    }
  }
  return fp;
}

}  // namespace tarvex::fingerprints
