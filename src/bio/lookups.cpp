/*
 * Resolves identifiers against the tables of a `BioStructure` by walking spans of row indices or
 * lists of residues. The address search goes from model to chains, residues and atoms, and tests
 * each span against its table before indexing with it. The two numbering conversions first look
 * for an exact entry and otherwise carry the distance to a neighbouring residue over to the other
 * numbering, so their answer may name a residue that is not in the list. A failed search is an
 * empty optional; the error side is kept for bad references and empty residue lists.
 */
#include "bio/lookups.hpp"

#include <algorithm>

namespace tarvex::bio {
namespace {

using errors::BioStructureError;

// Clearing bit 0x20 folds case and blanks in one step: 'a' (0x61) becomes 'A' (0x41), and a space
// (0x20) becomes 0, the same as an absent code.
std::uint8_t folded_code(std::optional<std::uint8_t> code) {
  return static_cast<std::uint8_t>(code.value_or(0) & ~0x20);
}

// A residue's insertion code, absent and blank both counting as 0.
std::uint8_t residue_code(const BioResidueRow& residue) {
  if (!residue.source.seq_id || !residue.source.seq_id->ins_code) return 0;
  const std::uint8_t code = *residue.source.seq_id->ins_code;
  return code == ' ' ? 0 : static_cast<std::uint8_t>(code & ~0x20);
}

std::optional<std::int32_t> residue_number(const BioResidueRow& residue) {
  if (!residue.source.seq_id || !residue.source.seq_id->has_number()) return std::nullopt;
  return residue.source.seq_id->seq_num;
}

// An empty span that starts right at the end of the table passes, since only its end is compared.
std::expected<void, BioStructureError> span_inside(const BioRowSpan& span, std::size_t table) {
  if (span.end() > table) {
    return std::unexpected(BioStructureError::RowSpanOutOfBounds{span.start, span.len, table});
  }
  return {};
}

}  // namespace

std::expected<std::optional<AtomAddressMatch>, BioStructureError> find_atom_by_address(
    const BioStructure& s, BioModelId model, const AtomAddress& address, bool ignore_segment) {
  if (model >= s.num_models()) {
    return std::unexpected(BioStructureError::RowReferenceOutOfBounds{"models", model, s.num_models()});
  }
  const BioRowSpan chains = s.models()[model].chain_span;
  if (auto inside = span_inside(chains, s.num_chains()); !inside) return std::unexpected(inside.error());
  for (std::uint64_t c = chains.start; c < chains.end(); ++c) {
    const BioChainRow& chain = s.chains()[c];
    // A chain without an author id can be found only by an empty chain name.
    const bool chain_matches = chain.source.auth_chain_id ? *chain.source.auth_chain_id == address.chain_name
                                                          : address.chain_name.empty();
    if (!chain_matches) continue;
    if (auto inside = span_inside(chain.residue_span, s.num_residues()); !inside) {
      return std::unexpected(inside.error());
    }
    for (std::uint64_t r = chain.residue_span.start; r < chain.residue_span.end(); ++r) {
      const BioResidueRow& residue = s.residues()[r];
      if (residue_number(residue) != address.residue.sequence_number) continue;
      if (residue_code(residue) != folded_code(address.residue.insertion_code)) continue;
      if (residue.name != address.residue.name) continue;
      if (!ignore_segment && residue.source.segment_id.text() != address.residue.segment.text()) continue;
      if (auto inside = span_inside(residue.atom_span, s.num_atoms()); !inside) {
        return std::unexpected(inside.error());
      }
      // From here on the residue is settled: when no atom fits, the match is returned without one,
      // and later residues are not tried.
      AtomAddressMatch match{static_cast<BioChainId>(c), static_cast<BioResidueId>(r), std::nullopt};
      if (!address.logical_atom_name.empty()) {
        for (std::uint64_t a = residue.atom_span.start; a < residue.atom_span.end(); ++a) {
          const BioAtomRow& atom = s.atoms()[a];
          if (atom_name_text(atom.name, s.input_format()) != address.logical_atom_name) continue;
          // '*' takes the first atom of the name, and an atom without a location fits any request.
          // A request for 'B' passes over 'A'; a request of 0 accepts only atoms without a
          // location.
          const bool fits = address.altloc == '*' || !atom.altloc ||
                            (address.altloc != 0 && *atom.altloc == address.altloc);
          if (fits) {
            match.atom = static_cast<BioAtomId>(a);
            break;
          }
        }
      }
      return std::optional<AtomAddressMatch>{match};
    }
  }
  return std::optional<AtomAddressMatch>{};
}

// Without an exact match the offset from a neighbour is applied to its label. With author numbers
// 10, 11, 15 labelled 1, 2, 6, a request for 13 picks 15, whose distance of -2 gives label 4. The
// neighbour search expects author numbers in ascending order.
std::expected<std::optional<std::int32_t>, BioStructureError> auth_seq_id_to_label(
    std::span<const BioResidueRow> residues, const std::optional<PdbSeqId>& auth) {
  if (residues.empty()) return std::unexpected(BioStructureError::EmptyResidueSpan{"auth_seq_id_to_label"});
  // Numbers as 64-bit keys, an absent number below every i32.
  constexpr std::int64_t kAbsent = INT64_MIN;
  const auto key_of = [](const BioResidueRow& r) -> std::int64_t {
    const auto number = residue_number(r);
    return number ? *number : kAbsent;
  };
  const std::int64_t wanted = auth && auth->has_number() ? auth->seq_num : kAbsent;
  const std::uint8_t wanted_code = auth ? folded_code(auth->ins_code) : 0;
  for (const BioResidueRow& residue : residues) {
    const std::uint8_t code = residue.source.seq_id ? folded_code(residue.source.seq_id->ins_code) : 0;
    // An exact match returns the residue's label even when that label is absent; no neighbour is
    // consulted then.
    if (key_of(residue) == wanted && code == wanted_code) return residue.source.label_seq_id;
  }
  // Without a number there is no distance to measure, so only the exact pass could have answered.
  // Past this point `auth` is known to hold a value.
  if (wanted == kAbsent) return std::optional<std::int32_t>{};
  const BioResidueRow* chosen = nullptr;
  const std::int64_t first = key_of(residues.front());
  const std::int64_t last = key_of(residues.back());
  if (first != kAbsent && first > wanted) {
    chosen = &residues.front();
  } else if (last != kAbsent && last < wanted) {
    chosen = &residues.back();
  } else {
    // Stops at the first number not below the wanted one, or at a residue without a number, which
    // then yields nothing further down.
    std::size_t i = 0;
    while (i < residues.size() && key_of(residues[i]) != kAbsent && key_of(residues[i]) < wanted) ++i;
    const auto blank_code = [](std::optional<std::uint8_t> c) { return c.value_or(' '); };
    const std::uint8_t own = blank_code(auth->ins_code);
    // Steps over residues with the wanted number but another insertion code. Asking for 52B among
    // 52, 52A and 53 lands on 53, and the label is that of 53 less one.
    while (i < residues.size() && key_of(residues[i]) == wanted &&
           blank_code(residues[i].source.seq_id->ins_code) != own) {
      ++i;
    }
    chosen = i < residues.size() ? &residues[i] : &residues.back();
  }
  const std::int64_t chosen_number = key_of(*chosen);
  if (chosen_number == kAbsent || !chosen->source.label_seq_id) return std::optional<std::int32_t>{};
  // Unsigned arithmetic wraps where signed overflow would be undefined; INT32_MIN, as difference
  // or as result, is then reported as no answer.
  const auto difference = static_cast<std::int32_t>(static_cast<std::uint32_t>(wanted) -
                                                    static_cast<std::uint32_t>(chosen_number));
  const auto result = static_cast<std::int32_t>(static_cast<std::uint32_t>(*chosen->source.label_seq_id) +
                                                static_cast<std::uint32_t>(difference));
  if (difference == INT32_MIN || result == INT32_MIN) return std::optional<std::int32_t>{};
  return std::optional<std::int32_t>{result};
}

// The inverse of the search above, but over labels and with the nearer of two neighbours. The
// binary search needs the labels in ascending order.
std::expected<std::optional<PdbSeqId>, BioStructureError> label_seq_id_to_auth(
    std::span<const BioResidueRow> residues, std::optional<std::int32_t> label) {
  if (residues.empty()) return std::unexpected(BioStructureError::EmptyResidueSpan{"label_seq_id_to_auth"});
  std::size_t i = 0;
  {
    std::size_t lo = 0, hi = residues.size();
    while (lo < hi) {
      const std::size_t mid = (lo + hi) / 2;
      const auto l = residues[mid].source.label_seq_id;
      // A label missing on either side moves the upper bound, so an absent request ends at index 0
      // and matches only if the first residue has no label either.
      if (l && label && *l < *label) lo = mid + 1;
      else hi = mid;
    }
    i = lo;
  }
  const BioResidueRow* used = nullptr;
  if (i == residues.size()) {
    used = &residues.back();
  } else {
    const auto at = residues[i].source.label_seq_id;
    // Only an exact match can carry an insertion code; a number computed below comes without one.
    if (at == label) return residues[i].source.seq_id;
    used = &residues[i];
    // Between labels 4 and 10, a request for 6 takes the 4, being 2 away against 4. A request for
    // 7 is a tie and keeps the later residue. If 4 has author number 104, the request for 6 gives
    // 106.
    if (i > 0 && label && at && residues[i - 1].source.label_seq_id &&
        *label - *residues[i - 1].source.label_seq_id < *at - *label) {
      used = &residues[i - 1];
    }
  }
  const auto used_label = used->source.label_seq_id;
  const auto used_number = residue_number(*used);
  if (!label || !used_label || !used_number) return std::optional<PdbSeqId>{};
  const auto offset = static_cast<std::int32_t>(static_cast<std::uint32_t>(*label) -
                                                static_cast<std::uint32_t>(*used_label));
  const auto result = static_cast<std::int32_t>(static_cast<std::uint32_t>(*used_number) +
                                                static_cast<std::uint32_t>(offset));
  if (offset == INT32_MIN || result == INT32_MIN) return std::optional<PdbSeqId>{};
  return std::optional<PdbSeqId>{PdbSeqId{result, std::nullopt}};
}

// The returned pointer refers to a row of the structure's own table, so it must not be used after
// the structure is gone or that table has changed.
std::optional<EntityOfSubchain> find_entity_of_subchain(const BioStructure& s, std::string_view subchain) {
  if (subchain.empty()) return std::nullopt;
  for (std::size_t e = 0; e < s.num_entities(); ++e) {
    const BioEntityRow& entity = s.entities()[e];
    if (std::find(entity.subchains.begin(), entity.subchains.end(), subchain) != entity.subchains.end()) {
      return EntityOfSubchain{static_cast<BioEntityId>(e), &entity};
    }
  }
  return std::nullopt;
}

// An id recorded as empty text is returned as such, distinct from no record at all.
std::optional<std::string> ncs_oper_identity_id(const BioStructure& s) {
  const auto& info = s.source_state().info;
  const auto found = info.find("_struct_ncs_oper.id");
  if (found == info.end()) return std::nullopt;
  return found->second;
}

}  // namespace tarvex::bio
