// Chirality, double-bond stereo, enhanced stereo groups and coordinates of
// a product while one reactant is added to it.
#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>
#include <tuple>
#include <vector>

#include "core/stereo/chiral_inversion.hpp"
#include "core/stereo/legacy_properties.hpp"
#include "core/values/property_numeric.hpp"
#include "reactions/product_state.hpp"
#include "reactions/template_stereo.hpp"

namespace tarvex::reactions {

using ProductError = ReactionProductError;

namespace {

// Marks a product neighbour that has no bond in the reactant. check_matched_atom_chirality finds
// the slot by searching for this value, so no reactant bond row may have the largest 32-bit index.
constexpr std::uint32_t kUnknownBond = std::numeric_limits<std::uint32_t>::max();

bool is_tetrahedral_tag(model::ChiralTag tag) {
  return tag == model::ChiralTag::TetrahedralCw || tag == model::ChiralTag::TetrahedralCcw;
}

std::expected<void, ProductError> invert_product_atom(model::Atom& atom) {
  auto inverted = core::invert_atom_chirality(atom);
  if (!inverted) return std::unexpected(ProductError::StereoOrder{std::move(inverted.error())});
  return {};
}

// Callers use only the parity of the result. Exchanging two neighbours mirrors a tetrahedral tag,
// so {5, 7, 9} against {7, 5, 9} is one swap and calls for the opposite tag. Both lists must name
// the same bonds in the same id space, which is why the callers translate and trim them first.
std::expected<std::uint64_t, ProductError> swaps_between(std::span<const std::uint32_t> reference,
                                                         std::span<const std::uint32_t> probe) {
  auto swaps = count_permutation_swaps(reference, probe);
  if (!swaps) return std::unexpected(ProductError::StereoOrder{std::move(swaps.error())});
  return *swaps;
}

// Finds by elimination which bond an unknown slot replaces: with reference {4, 6, 9} and listed
// {4, kUnknownBond, 9} it returns 6. It returns nothing when every reference id is already listed.
std::optional<std::uint64_t> first_unlisted_bond_id(std::span<const std::uint32_t> reference,
                                                    std::span<const std::uint32_t> listed) {
  for (const std::uint32_t id : reference) {
    if (std::find(listed.begin(), listed.end(), id) == listed.end()) return id;
  }
  return std::nullopt;
}

}  // namespace

// Sets the product tag from the reactant tag as the flag directs: 0 and 2 copy it, 1 mirrors it, 3
// clears it and 4 leaves the product atom's present tag. A flag outside 0 to 4 only prints a
// warning and changes nothing.
std::expected<void, ProductError> apply_inversion_flag(model::ChiralTag reactant_tag,
                                                       model::Atom& product_atom) {
  auto flag = read_inversion_flag(product_atom);
  if (!flag) return std::unexpected(std::move(flag.error()));
  // The outer result reports a flag that could not be read, the inner optional a flag that is
  // absent. Absence is an error here, while check_matched_atom_chirality accepts it, so call this
  // only for atoms that carry a flag.
  if (!*flag) return std::unexpected(ProductError::MissingProperty{product_atom.id, kInversionFlagKey});
  const std::int32_t f = **flag;
  if (f < 0 || f > 4) {
    std::fputs("unrecognized chiral inversion/retention flag on product atom ignored\n", stderr);
    return {};
  }
  switch (f) {
    case 0:
    case 2:
      product_atom.body.chiral_tag = reactant_tag;
      break;
    case 1:
      // Only the two tetrahedral tags have a mirror image here. With any other reactant tag the
      // product atom keeps the tag it had, and the build goes on after a warning.
      if (reactant_tag == model::ChiralTag::TetrahedralCw) {
        product_atom.body.chiral_tag = model::ChiralTag::TetrahedralCcw;
      } else if (reactant_tag == model::ChiralTag::TetrahedralCcw) {
        product_atom.body.chiral_tag = model::ChiralTag::TetrahedralCw;
      } else {
        std::fputs("unsupported chiral type on reactant atom ignored\n", stderr);
      }
      break;
    case 3:
      product_atom.body.chiral_tag = model::ChiralTag::Unspecified;
      break;
    default:
      break;
  }
  return {};
}

// Gives each product atom mapped from r the reactant's tag, corrected for the order its bonds now
// have. Both neighbour lists are written as reactant bond ids, brought to equal length and
// compared by swap parity. An atom whose neighbours changed too much for that is left as it was,
// and an r without product atoms is no error.
std::expected<void, ProductError> check_matched_atom_chirality(
    ProductUnderConstruction& product, const model::TopologyBlock& reactant,
    const ReactantAtomMapping& mapping, std::uint64_t r) {
  constexpr std::string_view kStage = "checkAndCorrectChiralityOfMatchingAtomsInProduct";
  const model::Atom& reactant_atom = reactant.atoms[r];
  const model::ChiralTag tag = reactant_atom.body.chiral_tag;
  const auto found = mapping.reactant_to_product.find(r);
  if (found == mapping.reactant_to_product.end()) return {};
  const auto reactant_row = model::adjacency_neighbors(reactant.adjacency, r);
  for (const std::uint64_t p : found->second) {
    if (p >= product.atom_count()) {
      return std::unexpected(product_invariant(kStage, "product atom row missing", r, p));
    }
    model::Atom& atom = product.edit.atoms[p];
    // The flag is read before the tag is tested, so an unreadable flag is reported even when the
    // reactant atom has no chirality to pass on.
    auto flag = read_inversion_flag(atom);
    if (!flag) return std::unexpected(std::move(flag.error()));
    if (tag == model::ChiralTag::Unspecified || tag == model::ChiralTag::Other) continue;
    // Flags 3 and 4 mean the reactant's tag is not wanted, so the product's tag stands. An absent
    // flag is handled like 0 or 2, as retention.
    if (*flag && **flag > 2) continue;
    const std::size_t dr = reactant_row.size();
    const std::size_t dp = product.neighbours(p).size();
    // The comparison needs at least three neighbours on both sides and at most one gained or lost.
    // Going from 3 to 4 continues, while going from 4 to 2 stops here. The larger count comes
    // first in the subtraction because the sizes are unsigned and would wrap.
    if (dr < 3 || dp < 3 || (dr > dp ? dr - dp : dp - dr) > 1) continue;
    std::vector<std::uint32_t> reactant_order;
    for (const model::AdjacencyEntry& entry : reactant_row) reactant_order.push_back(entry.bond.value);
    std::vector<std::uint32_t> product_order;
    std::size_t unknown = 0;
    bool skip = false;
    for (const model::AdjacencyEntry& entry : product.neighbours(p)) {
      const auto source = mapping.product_to_reactant.find(entry.neighbor.index());
      std::optional<std::uint64_t> bond;
      if (source != mapping.product_to_reactant.end()) {
        // The neighbour is traced back to its reactant atom, and the bond is then looked up from
        // r. No bond results if the neighbour did not come from this reactant, or if it did but
        // was not bonded to r there.
        bond = reactant_bond_between(reactant, r, source->second);
      }
      if (bond) {
        product_order.push_back(static_cast<std::uint32_t>(*bond));
        continue;
      }
      // A single unknown neighbour can be placed by elimination. With two there is no telling
      // which replaces which old bond, so the product atom is passed over with its tag untouched.
      if (++unknown == 2) {
        skip = true;
        break;
      }
      product_order.push_back(kUnknownBond);
    }
    if (skip) continue;
    const auto unknown_slot = std::find(product_order.begin(), product_order.end(), kUnknownBond);
    // With equal counts, a new neighbour takes the place of the bond that was lost. Reactant {4,
    // 6, 9} and product {9, kUnknownBond, 4} give {9, 6, 4}, which is one swap, so under retention
    // the tag is inverted.
    if (dr == dp) {
      if (unknown_slot != product_order.end()) {
        if (auto fill = first_unlisted_bond_id(reactant_order, product_order)) {
          *unknown_slot = static_cast<std::uint32_t>(*fill);
        }
        if (std::find(product_order.begin(), product_order.end(), kUnknownBond) !=
            product_order.end()) {
          return std::unexpected(product_invariant(kStage, "extra unmapped atom", r, p));
        }
      }
    } else if (dp == dr + 1) {
      // One neighbour was gained, and it must be the one without a reactant bond. Removing it
      // leaves the shared bonds: {3, 5, 8} and {5, kUnknownBond, 3, 8} are compared as {3, 5, 8}
      // against {5, 3, 8}.
      if (unknown != 1) return std::unexpected(product_invariant(kStage, "extra unmapped atom", r, p));
      product_order.erase(unknown_slot);
    } else {
      // Here the reactant has one neighbour more. If the product also holds an unknown one, two
      // reactant bonds have no counterpart and neither can be singled out, so the atom is passed
      // over. Otherwise the loop drops the reactant bond the product lacks, stopping as soon as
      // the lengths agree.
      if (unknown_slot != product_order.end()) continue;
      for (auto it = reactant_order.begin();
           it != reactant_order.end() && reactant_order.size() > product_order.size();) {
        if (std::find(product_order.begin(), product_order.end(), *it) == product_order.end()) {
          it = reactant_order.erase(it);
        } else {
          ++it;
        }
      }
    }
    // The reactant's tag has to be in place before the inversion below, because
    // invert_product_atom works on the tag the atom holds at that moment.
    atom.body.chiral_tag = tag;
    auto swaps = swaps_between(reactant_order, product_order);
    if (!swaps) return std::unexpected(std::move(swaps.error()));
    auto again = read_inversion_flag(atom);
    if (!again) return std::unexpected(std::move(again.error()));
    const bool odd = *swaps % 2 == 1;
    const bool invert_flag = *again && **again == 1;
    // An odd swap count and an inverting flag cancel each other. One swap with flag 1 keeps the
    // reactant's tag, while two swaps with flag 1, or one swap under retention, invert it.
    if (odd != invert_flag) {
      if (auto ok = invert_product_atom(atom); !ok) return ok;
    }
  }
  return {};
}

// Repairs the tags of atoms that were copied with their reactant tag already set. Unlike
// check_matched_atom_chirality it compares in product bond ids, and it expects every neighbour of
// the centre to have been copied. It must therefore run after the bonds of these atoms have been
// added.
std::expected<void, ProductError> check_copied_atom_chirality(
    ProductUnderConstruction& product, const model::TopologyBlock& reactant,
    const ReactantAtomMapping& mapping, const std::vector<std::uint64_t>& chiral_atoms) {
  constexpr std::string_view kStage = "checkAndCorrectChiralityOfProduct";
  for (const std::uint64_t c : chiral_atoms) {
    // The list may name only reactant atoms that exist and carry a tag; anything else stops the
    // build as an invariant failure.
    if (c >= reactant.atoms.size() ||
        reactant.atoms[c].body.chiral_tag == model::ChiralTag::Unspecified) {
      return std::unexpected(product_invariant(kStage, "missing atom chirality.", c));
    }
    const model::ChiralTag tag = reactant.atoms[c].body.chiral_tag;
    const auto reactant_row = model::adjacency_neighbors(reactant.adjacency, c);
    const auto found = mapping.reactant_to_product.find(c);
    if (found == mapping.reactant_to_product.end()) continue;
    // The index i selects one copy of the reactant fragment. Copy i of the centre is matched with
    // copy i of each neighbour, so the lists in reactant_to_product must be filled in step; a
    // neighbour with fewer copies is an error.
    for (std::size_t i = 0; i < found->second.size(); ++i) {
      const std::uint64_t p = found->second[i];
      model::Atom& atom = product.edit.atoms[p];
      if (atom.body.chiral_tag != tag) {
        return std::unexpected(product_invariant(kStage, "invalid product chirality.", c, p));
      }
      // If the copy gained or lost a neighbour, the tag is cleared rather than repaired. This
      // comes before the neighbour lookups, so a copy with a changed count never reaches their
      // errors.
      if (product.neighbours(p).size() != reactant_row.size()) {
        atom.body.chiral_tag = model::ChiralTag::Unspecified;
        continue;
      }
      // With the neighbour count unchanged, a tag that is not tetrahedral stays as it was copied,
      // since swap parity settles only the two tetrahedral ones.
      if (!is_tetrahedral_tag(tag)) continue;
      std::vector<std::uint32_t> new_order;
      for (const model::AdjacencyEntry& entry : reactant_row) {
        const auto other = mapping.reactant_to_product.find(entry.neighbor.index());
        if (other == mapping.reactant_to_product.end()) {
          return std::unexpected(product_invariant(kStage, "other atom from bond not mapped.", c));
        }
        if (i >= other->second.size()) {
          return std::unexpected(product_invariant(kStage, "other atom product copy missing", c));
        }
        const auto bond = product.bond_between(p, other->second[i]);
        if (!bond) {
          return std::unexpected(product_invariant(kStage, "no matching bond found in product", c, p));
        }
        new_order.push_back(static_cast<std::uint32_t>(*bond));
      }
      std::vector<std::uint32_t> product_order;
      for (const model::AdjacencyEntry& entry : product.neighbours(p)) {
        product_order.push_back(entry.bond.value);
      }
      // new_order holds the reactant's neighbour sequence as product bond ids and product_order
      // the sequence the product really has. With {8, 9, 10} and {9, 8, 10} one swap lies between
      // them, so a clockwise tag becomes counterclockwise.
      auto swaps = swaps_between(new_order, product_order);
      if (!swaps) return std::unexpected(std::move(swaps.error()));
      if (*swaps % 2 == 1) {
        atom.body.chiral_tag = tag == model::ChiralTag::TetrahedralCw
                                   ? model::ChiralTag::TetrahedralCcw
                                   : model::ChiralTag::TetrahedralCw;
      }
    }
  }
  return {};
}

namespace {

bool is_directed(model::BondDirection direction) {
  return direction == model::BondDirection::EndDownRight ||
         direction == model::BondDirection::EndUpRight;
}

// The first directed single bond at a double-bond end, in neighbour order.
std::optional<std::uint64_t> directed_neighbour_bond(const ProductUnderConstruction& product,
                                                     std::uint64_t atom) {
  for (const model::AdjacencyEntry& entry : product.neighbours(atom)) {
    const model::Bond& bond = product.edit.bonds[entry.bond.index()];
    // Any order other than double qualifies, which also keeps the double bond under study from
    // being taken as its own neighbour.
    if (bond.order != model::BondOrder::Double && is_directed(bond.direction)) {
      return entry.bond.index();
    }
  }
  return std::nullopt;
}

// The neighbour with the single highest "_CIPRank", other than `other`.
std::expected<std::optional<std::uint64_t>, ProductError> find_highest_cip_neighbor(
    const model::TopologyBlock& reactant, std::uint64_t atom, std::uint64_t other) {
  std::optional<std::uint64_t> best;
  std::uint32_t best_rank = 0;
  bool found = false;
  bool restart = true;
  for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(reactant.adjacency, atom)) {
    const std::uint64_t n = entry.neighbor.index();
    if (n == other) continue;
    const model::PropertyValue* stored = reactant.atoms[n].body.props.get("_CIPRank");
    // One neighbour without a rank makes the whole end undecided. That gives an empty result,
    // which the caller answers by dropping the stereo, whereas a rank that does not convert to an
    // unsigned number is an error.
    if (stored == nullptr) return std::optional<std::uint64_t>();
    auto rank = core::property_value_as_u32(*stored);
    if (!rank) {
      return std::unexpected(
          ProductError::PropertyUInt{reactant.atoms[n].id, "_CIPRank", std::move(rank.error())});
    }
    // The restart flag lets the first neighbour become the best even with rank 0, which the
    // comparison with the initial best_rank of 0 would refuse. When an end has just two neighbours
    // to compare and both rank 4, found ends false and nothing is returned.
    if (restart || *rank > best_rank) {
      best = n;
      best_rank = *rank;
      found = true;
      restart = false;
    } else if (*rank == best_rank) {
      std::fputs("Warning: duplicate CIP ranks found in findHighestCIPNeighbor()\n", stderr);
      found = false;
      restart = true;
    }
  }
  if (!found) return std::optional<std::uint64_t>();
  return best;
}

// The substituents at one end of a reactant double bond: the anchor that cis or trans is measured
// from, and the other one if there is one. They lie on opposite sides of the double bond, so the
// second can replace the first if the descriptor is reversed.
struct StereoEndCap {
  std::uint64_t anchor = 0;
  std::optional<std::uint64_t> non_anchor;
};

std::expected<StereoEndCap, ProductError> stereo_bond_end_cap(const ReactantInput& input,
                                                             std::uint64_t end, std::uint64_t other,
                                                             std::uint64_t anchor) {
  constexpr std::string_view kStage = "StereoBondEndCap";
  const model::TopologyBlock& reactant = *input.topology;
  if (anchor > std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected(ProductError::RowOverflow{"stereo anchor", anchor});
  }
  if (end >= reactant.atoms.size()) return std::unexpected(product_invariant(kStage, "no atom", end));
  if (other >= reactant.atoms.size()) {
    return std::unexpected(product_invariant(kStage, "no other double-bond atom", other));
  }
  const model::Atom& atom = reactant.atoms[end];
  std::int64_t implicit = 0;
  // Valence data is needed only for an atom that may take implicit hydrogens. For the others
  // input.valences may be null and the implicit count is zero.
  if (!atom.body.no_implicit) {
    if (input.valences == nullptr || end >= input.valences->implicit_hydrogens.size() ||
        input.valences->implicit_hydrogens[end] < 0) {
      return std::unexpected(ProductError::StereoGetter{
          atom.id, search::SubstructError::QueryContext{search::MatchTargetError::ValencePrecondition{
                       atom.id.index(), "getValence(IMPLICIT)", "implicit_hydrogens"}}});
    }
    implicit = input.valences->implicit_hydrogens[end];
  }
  const auto row = model::adjacency_neighbors(reactant.adjacency, end);
  // A double-bond end holds its partner and at most two substituents. Three neighbours without
  // hydrogens total 3 and pass, while three neighbours and one hydrogen total 4 and are refused.
  if (implicit + atom.body.explicit_hydrogens + static_cast<std::int64_t>(row.size()) >= 4) {
    return std::unexpected(
        product_invariant(kStage, "Stereo Bond extremes must have less than four neighbors", end));
  }
  StereoEndCap cap{anchor, std::nullopt};
  // Since the row has at most three entries here, leaving out the partner and a bonded anchor
  // leaves at most one atom, so taking the first is no arbitrary choice.
  for (const model::AdjacencyEntry& entry : row) {
    const std::uint64_t n = entry.neighbor.index();
    if (n != other && n != anchor) {
      cap.non_anchor = n;
      break;
    }
  }
  return cap;
}

// The product atoms that can anchor one end. from_non_anchor records that they descend from the
// opposite substituent, which the caller must make up for when it chooses cis or trans.
struct MappedCap {
  std::vector<std::uint64_t> atoms;
  bool from_non_anchor = false;
};

// The anchor is preferred and the other substituent serves only if the anchor is not in the
// product. An empty list means neither is, and the caller then leaves the bond's stereo alone.
MappedCap mapped_product_atoms(const StereoEndCap& cap, const ReactantAtomMapping& mapping) {
  const auto anchor = mapping.reactant_to_product.find(cap.anchor);
  if (anchor != mapping.reactant_to_product.end()) return {anchor->second, false};
  if (cap.non_anchor) {
    const auto other = mapping.reactant_to_product.find(*cap.non_anchor);
    if (other != mapping.reactant_to_product.end()) return {other->second, true};
  }
  return {};
}

// When the anchor was copied several times, the copy bonded to this end of the double bond is the
// right one. A lone candidate is returned without that test, so the caller has to check the bond
// itself. An empty candidate list ends in the invariant error.
std::expected<std::uint64_t, ProductError> map_anchor_to_product(
    const ProductUnderConstruction& product, std::uint64_t end,
    const std::vector<std::uint64_t>& candidates) {
  if (candidates.size() == 1) return candidates.front();
  for (const std::uint64_t candidate : candidates) {
    if (candidate >= product.atom_count()) {
      return std::unexpected(product_invariant("reactProdMapAnchorIdx", "atom row out of range",
                                               std::nullopt, candidate));
    }
    if (product.bond_between(end, candidate)) return candidate;
  }
  return std::unexpected(product_invariant("reactProdMapAnchorIdx", "match not found",
                                           std::nullopt, end));
}

// It is printed through data() with fputs, which reads up to a null character, so it must remain a
// view of a whole string literal.
constexpr std::string_view kNoStereoPropagation =
    "WARNING: neither stereo atoms nor CIP codes found for double bond. Stereochemistry info will "
    "not be propagated to product.\n";

// Carries a reactant double bond's stereo to product_bond. It finds an anchor at each end in the
// reactant, falls back on the other substituent where needed, maps both to product atoms and
// stores cis or trans relative to them. The caller has already ruled out bonds with stereo None or
// Any.
std::expected<void, ProductError> forward_reactant_bond_stereo(ProductUnderConstruction& product,
                                                               const ReactantInput& input,
                                                               const ReactantAtomMapping& mapping,
                                                               std::uint64_t product_bond,
                                                               const model::Bond& reactant_bond) {
  const model::TopologyBlock& reactant = *input.topology;
  const std::uint64_t b = reactant_bond.begin.index();
  const std::uint64_t e = reactant_bond.end.index();
  model::Bond& bond = product.edit.bonds[product_bond];
  std::uint64_t s0 = 0;
  std::uint64_t s1 = 0;
  // Stored stereo atoms are used first. Without them only E and Z can be resolved, because these
  // refer to the highest-ranked neighbour at each end. Cis and Trans mean nothing without their
  // reference atoms, so they end in the last branch and the product bond gets no stereo.
  if (reactant_bond.stereo_atoms.size() == 2) {
    s0 = reactant_bond.stereo_atoms[0].index();
    s1 = reactant_bond.stereo_atoms[1].index();
  } else if (reactant_bond.stereo == model::BondStereo::Z ||
             reactant_bond.stereo == model::BondStereo::E) {
    auto h0 = find_highest_cip_neighbor(reactant, b, e);
    if (!h0) return std::unexpected(std::move(h0.error()));
    auto h1 = find_highest_cip_neighbor(reactant, e, b);
    if (!h1) return std::unexpected(std::move(h1.error()));
    if (!*h0 || !*h1) {
      std::fputs(kNoStereoPropagation.data(), stderr);
      bond.stereo = model::BondStereo::None;
      return {};
    }
    s0 = **h0;
    s1 = **h1;
  } else {
    std::fprintf(stderr, "Unable to assign stereo atoms for bond %llu\n",
                 static_cast<unsigned long long>(reactant_bond.id.index()));
    std::fputs(kNoStereoPropagation.data(), stderr);
    bond.stereo = model::BondStereo::None;
    return {};
  }
  auto cap0 = stereo_bond_end_cap(input, b, e, s0);
  if (!cap0) return std::unexpected(std::move(cap0.error()));
  auto cap1 = stereo_bond_end_cap(input, e, b, s1);
  if (!cap1) return std::unexpected(std::move(cap1.error()));
  const std::uint64_t product_begin = bond.begin.index();
  const std::uint64_t product_end = bond.end.index();
  const auto begin_source = mapping.product_to_reactant.find(product_begin);
  if (begin_source == mapping.product_to_reactant.end() ||
      (begin_source->second != b && begin_source->second != e)) {
    return std::unexpected(product_invariant("forwardReactantBondStereo",
                                             "Reactant and Product bond ends do not match", b,
                                             product_begin, product_bond));
  }
  // The caps were built in the reactant's order, b then e. If the product bond begins at the atom
  // that came from e, they are exchanged so that cap0 belongs to product_begin and cap1 to
  // product_end.
  if (begin_source->second == e) std::swap(*cap0, *cap1);
  const MappedCap list0 = mapped_product_atoms(*cap0, mapping);
  const MappedCap list1 = mapped_product_atoms(*cap1, mapping);
  if (list0.atoms.empty() || list1.atoms.empty()) return {};
  auto p0 = map_anchor_to_product(product, product_begin, list0.atoms);
  if (!p0) return std::unexpected(std::move(p0.error()));
  auto p1 = map_anchor_to_product(product, product_end, list1.atoms);
  if (!p1) return std::unexpected(std::move(p1.error()));
  // This catches the lone candidate that map_anchor_to_product returns unchecked: the atom may
  // have reached the product but no longer be bonded to this end. The bond then keeps whatever
  // stereo it had.
  if (!product.bond_between(product_begin, *p0) || !product.bond_between(product_end, *p1)) {
    std::fputs("stereo atoms in input cannot be mapped to output (atoms are no longer bonded)\n",
               stderr);
    return {};
  }
  model::set_bond_stereo_atoms(bond, {model::AtomId{static_cast<std::uint32_t>(*p0)},
                                      model::AtomId{static_cast<std::uint32_t>(*p1)}});
  // Measuring from the other substituent at one end turns cis into trans; doing so at both ends
  // cancels out. A Z bond that lost one anchor becomes Trans relative to the new atoms, and one
  // that lost both stays Cis.
  const bool flip = list0.from_non_anchor != list1.from_non_anchor;
  const bool cis_like = reactant_bond.stereo == model::BondStereo::Cis ||
                        reactant_bond.stereo == model::BondStereo::Z;
  // E and Z are stored as Trans and Cis because the result is relative to the two atoms just set,
  // and these need not rank highest in the product.
  bond.stereo = cis_like != flip ? model::BondStereo::Cis : model::BondStereo::Trans;
  return {};
}

}  // namespace

// Decides the stereo of each product double bond from the first source that applies: the
// unknown-stereo mark, directed bonds at both ends, then the matching reactant bond. The loop
// covers the whole product, so bonds without a mark or directions are left alone unless both ends
// came from this reactant.
std::expected<void, ProductError> update_product_stereo_bonds(ProductUnderConstruction& product,
                                                              const ReactantInput& input,
                                                              const ReactantAtomMapping& mapping) {
  const model::TopologyBlock& reactant = *input.topology;
  for (std::size_t b = 0; b < product.edit.bonds.size(); ++b) {
    model::Bond& bond = product.edit.bonds[b];
    if (bond.order != model::BondOrder::Double) continue;
    // The mark outranks both directions and reactant stereo. It is removed once acted on, so it
    // does not stay behind as a property of the finished bond.
    if (bond.properties.contains(kUnknownStereoRxnBondKey)) {
      bond.stereo = model::BondStereo::None;
      if (auto ok = model::remove_computed_property(bond.properties, kUnknownStereoRxnBondKey);
          !ok) {
        return std::unexpected(ProductError::MoleculeProperty{std::move(ok.error())});
      }
      continue;
    }
    const std::uint64_t begin = bond.begin.index();
    const std::uint64_t end = bond.end.index();
    const auto begin_directed = directed_neighbour_bond(product, begin);
    const auto end_directed = directed_neighbour_bond(product, end);
    if (begin_directed && end_directed) {
      const model::Bond& left = product.edit.bonds[*begin_directed];
      const model::Bond& right = product.edit.bonds[*end_directed];
      const std::uint64_t left_atom = left.begin.index() == begin ? left.end.index() : left.begin.index();
      const std::uint64_t right_atom = right.begin.index() == end ? right.end.index() : right.begin.index();
      // A direction is relative to the way its bond is stored, so x and z correct for the storage
      // and y compares the directions. For F/C=C/F the left bond starts at F, so x is false; the
      // directions are equal, so y is true; the right bond starts at the double bond, so z is
      // false. One true value gives Trans.
      const bool x = left.begin.index() == begin;
      const bool y = left.direction == right.direction;
      const bool z = right.begin.index() != end;
      model::Bond& target = product.edit.bonds[b];
      model::set_bond_stereo_atoms(target, {model::AtomId{static_cast<std::uint32_t>(left_atom)},
                                            model::AtomId{static_cast<std::uint32_t>(right_atom)}});
      target.stereo = (x ^ y ^ z) ? model::BondStereo::Trans : model::BondStereo::Cis;
      continue;
    }
    const auto rb = mapping.product_to_reactant.find(begin);
    const auto re = mapping.product_to_reactant.find(end);
    if (rb == mapping.product_to_reactant.end() || re == mapping.product_to_reactant.end()) continue;
    const auto reactant_bond_index = reactant_bond_between(reactant, rb->second, re->second);
    // Both ends may come from this reactant without having been bonded there. The double bond is
    // then new and there is no stereo to pass on.
    if (!reactant_bond_index) continue;
    if (*reactant_bond_index >= reactant.bonds.size()) {
      return std::unexpected(product_invariant("updateStereoBonds", "reactant bond row missing"));
    }
    const model::Bond& reactant_bond = reactant.bonds[*reactant_bond_index];
    if (reactant_bond.order != model::BondOrder::Double) continue;
    if (reactant_bond.stereo == model::BondStereo::None) continue;
    // Any needs no reference atoms, so it is copied directly. Sent through
    // forward_reactant_bond_stereo it would end up as Trans or None.
    if (reactant_bond.stereo == model::BondStereo::Any) {
      bond.stereo = model::BondStereo::Any;
      continue;
    }
    if (auto ok = forward_reactant_bond_stereo(product, input, mapping, b, reactant_bond); !ok) {
      return ok;
    }
  }
  return {};
}

// Rebuilds the reactant's stereo groups with product atoms and adds them to the product's. Every
// copy of a member joins the same group, members that did not reach the product are dropped, and a
// group left empty disappears. It reads the final tags, so the chirality corrections have to come
// first.
std::expected<void, ProductError> copy_enhanced_stereo_groups(ProductUnderConstruction& product,
                                                              const model::TopologyBlock& reactant,
                                                              const ReactantAtomMapping& mapping) {
  std::vector<model::StereoGroup> groups;
  for (const model::StereoGroup& group : reactant.stereo_groups) {
    std::vector<model::AtomId> atoms;
    for (const model::AtomId r : group.atoms) {
      if (r.index() >= reactant.atoms.size()) {
        return std::unexpected(product_invariant("copyEnhancedStereoGroups",
                                                 "reactant stereo-group atom row missing",
                                                 r.index()));
      }
      const auto found = mapping.reactant_to_product.find(r.index());
      if (found == mapping.reactant_to_product.end()) continue;
      for (const std::uint64_t p : found->second) {
        if (p >= product.atom_count()) {
          return std::unexpected(product_invariant("copyEnhancedStereoGroups",
                                                   "product stereo-group atom row missing",
                                                   r.index(), p));
        }
        const model::Atom& atom = product.edit.atoms[p];
        if (atom.body.chiral_tag == model::ChiralTag::Unspecified) continue;
        auto flag = read_inversion_flag(atom);
        if (!flag) return std::unexpected(std::move(flag.error()));
        // Flag 4 keeps the product atom's own tag, so the reactant's group says nothing about it.
        // An absent flag compares unequal to 4, and such an atom stays in the group.
        if (*flag == 4) continue;
        atoms.push_back(model::AtomId{static_cast<std::uint32_t>(p)});
      }
    }
    if (atoms.empty()) continue;
    auto made = model::new_stereo_group(group.kind, std::move(atoms), {});
    if (!made) return std::unexpected(ProductError::StereoGroup{std::move(made.error())});
    if (group.id) made->id = group.id;
    groups.push_back(std::move(*made));
  }
  // Without new groups the product's list is left exactly as it is, and the merge below does not
  // run.
  if (groups.empty()) return {};
  for (const model::StereoGroup& existing : product.edit.stereo_groups) groups.push_back(existing);
  auto merged = model::merge_absolute_stereo_groups(std::move(groups));
  if (!merged) return std::unexpected(ProductError::StereoGroup{std::move(merged.error())});
  product.edit.stereo_groups = std::move(*merged);
  return {};
}

namespace {

constexpr std::string_view kRingStereoAtomsKey = "_ringStereoAtoms";

// The product atoms reachable from `from`, by bond count; unreached atoms
// hold the maximum.
void product_distances(const ProductUnderConstruction& product, std::uint64_t from,
                       std::vector<std::uint64_t>& distance, std::vector<std::uint64_t>& queue) {
  // The caller lends both vectors so that their storage is reused between atoms, and each call
  // resets them fully. The start must be an existing product row, as distance is indexed with it
  // unchecked.
  distance.assign(product.atom_count(), std::numeric_limits<std::uint64_t>::max());
  distance[from] = 0;
  queue.assign(1, from);
  // The queue grows while it is walked, so it is read by index; an iterator could be invalidated
  // by push_back. Atoms are taken in order of distance, so the first value written for an atom is
  // its smallest bond count.
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const std::uint64_t at = queue[head];
    for (const model::AdjacencyEntry& entry : product.neighbours(at)) {
      const std::uint64_t next = entry.neighbor.index();
      if (next < distance.size() && distance[next] == std::numeric_limits<std::uint64_t>::max()) {
        distance[next] = distance[at] + 1;
        queue.push_back(next);
      }
    }
  }
}

// An empty list removes the property instead of storing a list without entries, so a list written
// here names at least one partner.
std::expected<void, ProductError> store_ring_stereo_atoms(model::Atom& atom,
                                                          std::vector<std::int32_t> entries) {
  std::expected<void, model::PropertyStoreError> stored;
  if (entries.empty()) {
    stored = model::remove_computed_property(atom.body.props, kRingStereoAtomsKey);
  } else {
    stored = model::add_computed_prop_entry(atom.body.props, model::PropertyText(kRingStereoAtomsKey),
                                            model::PropertyValue::int_vector(std::move(entries)));
  }
  if (!stored) {
    return std::unexpected(ProductError::AtomProperty{core::atom_property_error(stored.error())});
  }
  return {};
}

}  // namespace

// Each entry +(a + 1) or -(a + 1) of a copied atom's list names reactant
// atom a. It comes to name the product atom a became, the nearest one when a
// was copied more than once, signed by whether the two product atoms carry
// the same tag, as stereo perception signs it; the partner lists the atom
// back (a matched partner took its row from the template, without a list).
// An entry goes with its partner when the partner did not reach the product,
// reached another fragment or lost its tag there; an atom left without
// partners (or without a tag of its own) loses the list.
std::expected<void, ProductError> relink_ring_stereo_atoms(ProductUnderConstruction& product,
                                                           const ReactantAtomMapping& mapping) {
  std::vector<std::uint64_t> distance;
  std::vector<std::uint64_t> queue;
  // (atom, partner, entry naming the partner), for the lists written back.
  std::vector<std::tuple<std::uint64_t, std::uint64_t, std::int32_t>> links;
  for (const auto& [r, copies] : mapping.reactant_to_product) {
    // Matched atoms take their rows from the template; only copies carry
    // the reactant's properties.
    if (r >= mapping.mapped.size() || mapping.mapped[r] != 0) continue;
    for (const std::uint64_t p : copies) {
      if (p >= product.atom_count()) {
        return std::unexpected(
            product_invariant("relinkRingStereoAtoms", "copied atom row missing", r, p));
      }
      model::Atom& holder = product.edit.atoms[p];
      const model::PropertyValue* stored = holder.body.props.get(kRingStereoAtomsKey);
      // A list of another kind is no partner list; the writers report it.
      if (stored == nullptr || stored->if_int_vector() == nullptr) continue;
      const std::vector<std::int32_t> entries = *stored->if_int_vector();
      std::vector<std::int32_t> relinked;
      const model::ChiralTag own = holder.body.chiral_tag;
      // Distances are needed only to choose among copies of a partner. Without a tetrahedral tag
      // they are not computed, the loop below breaks at once, and the empty result removes the
      // atom's list.
      if (is_tetrahedral_tag(own)) product_distances(product, p, distance, queue);
      for (const std::int32_t entry : entries) {
        if (!is_tetrahedral_tag(own)) break;
        // Zero names no atom because entries count from 1, and the smallest 32-bit value cannot be
        // negated without overflow. For the rest the sign is stripped and 1 subtracted, so -4
        // names reactant atom 3.
        if (entry == 0 || entry == std::numeric_limits<std::int32_t>::min()) continue;
        const auto named = static_cast<std::uint64_t>(entry < 0 ? -entry : entry) - 1;
        const auto found = mapping.reactant_to_product.find(named);
        if (found == mapping.reactant_to_product.end()) continue;
        std::optional<std::uint64_t> partner;
        for (const std::uint64_t q : found->second) {
          // An atom is not its own partner, and a copy in another fragment has no distance. Among
          // the remaining copies the nearest wins, and the strict comparison keeps the earlier one
          // when two are equally near.
          if (q == p || q >= distance.size() ||
              distance[q] == std::numeric_limits<std::uint64_t>::max()) {
            continue;
          }
          if (!partner || distance[q] < distance[*partner]) partner = q;
        }
        // The row plus 1 must fit a signed 32-bit entry, so the largest partner row accepted is
        // one below the maximum.
        if (!partner || *partner >= std::numeric_limits<std::int32_t>::max()) continue;
        const model::ChiralTag tag = product.edit.atoms[*partner].body.chiral_tag;
        if (!is_tetrahedral_tag(tag)) continue;
        const auto number = static_cast<std::int32_t>(*partner + 1);
        // The old sign is not carried over but worked out again from the product tags. A partner
        // in row 6 is stored as 7 if its tag equals this atom's and as -7 if not.
        const std::int32_t relink = tag == own ? number : -number;
        // Entries that differed only in sign, such as 4 and -4, lead to the same partner and now
        // to the same number, so the second is dropped.
        if (std::find(relinked.begin(), relinked.end(), relink) != relinked.end()) continue;
        relinked.push_back(relink);
        links.emplace_back(p, *partner, relink);
      }
      if (auto ok = store_ring_stereo_atoms(holder, std::move(relinked)); !ok) return ok;
    }
  }
  // The back entries wait until all copied lists are rewritten. Added earlier, they could land in
  // a list not yet processed, and their product numbers would then be read as reactant numbers.
  for (const auto& [atom, partner, entry] : links) {
    model::Atom& row = product.edit.atoms[partner];
    std::vector<std::int32_t> back;
    if (const model::PropertyValue* stored = row.body.props.get(kRingStereoAtomsKey)) {
      // A property under this key that is not an integer list is left untouched rather than
      // overwritten.
      if (stored->if_int_vector() == nullptr) continue;
      back = *stored->if_int_vector();
    }
    // Having equal or different tags is mutual, so the back entry takes the same sign. If atom 2
    // lists partner 6 as -7, atom 6 has to list atom 2 as -3. Two copied partners that already
    // name each other gain nothing.
    const std::int32_t named = static_cast<std::int32_t>(atom + 1) * (entry > 0 ? 1 : -1);
    if (std::find(back.begin(), back.end(), named) != back.end()) continue;
    back.push_back(named);
    if (auto ok = store_ring_stereo_atoms(row, std::move(back)); !ok) return ok;
  }
  return {};
}

// Copies the coordinates of one reactant conformer to the rows of the product atoms it became. One
// conformer, 2D or 3D, is chosen first. The accumulator is shared by the reactants' passes, so
// rows are only written or added, and is_3d once set stays set.
std::expected<void, ProductError> generate_product_conformer(
    ConformerAccumulator& accumulator, const ReactantInput& input,
    const ReactantAtomMapping& mapping, const ReactionCoordinateSelection& selection) {
  if (input.coordinates == nullptr) return {};
  const model::CoordinateBlock& block = *input.coordinates;
  // A reactant without conformers contributes nothing, even if the selection names one. The error
  // for a missing id arises only when there are other conformers to choose from.
  if (block.conformers_2d.empty() && block.conformers_3d.empty()) return {};
  const model::Conformer2D* two_d = nullptr;
  const model::Conformer3D* three_d = nullptr;
  using Kind = ReactionCoordinateSelection::Kind;
  if (selection.kind == Kind::ThreeD) {
    for (const model::Conformer3D& conformer : block.conformers_3d) {
      if (conformer.id == selection.conformer_id) three_d = &conformer;
    }
    if (three_d == nullptr) {
      return std::unexpected(ProductError::CoordinateSelection{smiles::SmilesError::
          MissingCoordinateSelection{"3D " + std::to_string(selection.conformer_id)}});
    }
  } else if (selection.kind == Kind::TwoD) {
    for (const model::Conformer2D& conformer : block.conformers_2d) {
      if (conformer.id == selection.conformer_id) two_d = &conformer;
    }
    if (two_d == nullptr) {
      return std::unexpected(ProductError::CoordinateSelection{smiles::SmilesError::
          MissingCoordinateSelection{"2D " + std::to_string(selection.conformer_id)}});
    }
  } else if (!block.source_conformer_order) {
    // With no explicit choice and no record of which kind came first, having both 2D and 3D
    // conformers is ambiguous and reported as an error. If only one kind is present, its first
    // conformer is used.
    if (!block.conformers_2d.empty() && !block.conformers_3d.empty()) {
      return std::unexpected(
          ProductError::Coordinate{model::CoordinateBlockError::MissingSourceConformerOrder{}});
    }
    if (!block.conformers_2d.empty()) {
      two_d = &block.conformers_2d.front();
    } else {
      three_d = &block.conformers_3d.front();
    }
  } else {
    const std::vector<std::uint8_t>& order = *block.source_conformer_order;
    if (order.empty()) return {};
    // Only the first entry of the order counts: 0 picks the first 2D conformer and any other value
    // the first 3D one. If that kind is empty, the function returns without coordinates and does
    // not try the other.
    if (order.front() != 0) {
      if (block.conformers_3d.empty()) return {};
      three_d = &block.conformers_3d.front();
    } else {
      if (block.conformers_2d.empty()) return {};
      two_d = &block.conformers_2d.front();
    }
  }
  if (three_d != nullptr && three_d->is_3d) accumulator.is_3d = true;
  const std::uint64_t atom_count = input.topology->atoms.size();
  // Every path to this point has set exactly one of the two pointers, which is what makes reading
  // two_d sound when three_d is null.
  const std::uint64_t rows = three_d != nullptr ? three_d->coordinates.size()
                                                : two_d->coordinates.size();
  for (const auto& [r, products] : mapping.reactant_to_product) {
    if (products.size() > 1) {
      std::fputs("reactant atom match more than one product atom, coordinates need to be revised\n",
                 stderr);
    }
    for (const std::uint64_t p : products) {
      // The row count is tested inside the loop, so a mismatch is an error only if the reactant
      // has an atom in the product.
      if (rows != atom_count) {
        return std::unexpected(ProductError::Coordinate{model::CoordinateBlockError::RowCount{
            three_d != nullptr ? "3D" : "2D", three_d != nullptr ? three_d->id : two_d->id, rows,
            atom_count}});
      }
      if (r >= atom_count) {
        return std::unexpected(product_invariant("generateProductConformers",
                                                 "reactant conformer atom out of range", r));
      }
      // Rows are addressed by product atom and grown to the highest one seen. Gaps hold the origin
      // until a reactant fills them, so an atom that comes from no reactant stays at zero, and
      // trailing ones may have no row at all.
      if (p >= accumulator.rows.size()) accumulator.rows.resize(p + 1, {0.0, 0.0, 0.0});
      if (three_d != nullptr) {
        accumulator.rows[p] = three_d->coordinates[r];
      } else {
        accumulator.rows[p] = {two_d->coordinates[r][0], two_d->coordinates[r][1], 0.0};
      }
    }
  }
  return {};
}

}  // namespace tarvex::reactions
