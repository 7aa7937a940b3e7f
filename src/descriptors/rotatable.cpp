#include "descriptors/rotatable.hpp"

#include <string_view>

namespace tarvex::descriptors {
namespace {

constexpr std::string_view kFunction = "num_rotatable_bonds";

constexpr std::string_view kNonStrictBond = "[!$(*#*)&!D1]-,:;!@[!$(*#*)&!D1]";
constexpr std::string_view kStrictBond =
    "[!$(*#*)&!D1&!$(C(F)(F)F)&!$(C(Cl)(Cl)Cl)&!$(C(Br)(Br)Br)&!$(C([CH3])([CH3])[CH3])&!$([CH3])"
    "&!$([CD3](=[N,O,S])-!@[#7,O,S!D1])&!$([#7,O,S!D1]-!@[CD3]=[N,O,S])&!$([CD3](=[N+])-!@[#7!D1])"
    "&!$([#7!D1]-!@[CD3]=[N+])]-,:;!@[!$(*#*)&!D1&!$(C(F)(F)F)&!$(C(Cl)(Cl)Cl)&!$(C(Br)(Br)Br)"
    "&!$(C([CH3])([CH3])[CH3])&!$([CH3])]";
constexpr std::string_view kLinkageBond = "[!$([D1&!#1])]-,:;!@[!$([D1&!#1])]";
constexpr std::string_view kSymmetricBiarylBond =
    "[a;r6;$(a(-,:;!@[a;r6])(a[!#1])a[!#1])]-,:;!@[a;r6;$(a(-,:;!@[a;r6])(a[!#1])a)]";
constexpr std::string_view kTripleBondNeighbour = "C#[#6,#7]";
constexpr std::string_view kAmide = "[C&!R](=O)NC";

}  // namespace

std::expected<std::vector<search::AtomMap>, DescriptorError> find_amide_matches(
    const MatchSubject& subject) {
  return find_smarts_pattern_matches(subject, kFunction, kAmide);
}

std::expected<std::uint32_t, DescriptorError> count_rotatable_bonds(
    const MatchSubject& subject, std::uint64_t atom_count, RotatableBondsOptions option) {
  switch (option) {
    case RotatableBondsOptions::NonStrict:
      return count_smarts_matches(subject, kFunction, kNonStrictBond);
    case RotatableBondsOptions::Default:
    case RotatableBondsOptions::Strict:
      return count_smarts_matches(subject, kFunction, kStrictBond);
    case RotatableBondsOptions::StrictLinkages:
      break;
  }
  auto linkages = count_smarts_matches(subject, kFunction, kLinkageBond);
  if (!linkages) return linkages;
  if (*linkages == 0) return 0u;
  auto biaryls = count_smarts_matches(subject, kFunction, kSymmetricBiarylBond);
  if (!biaryls) return biaryls;
  auto triples = count_smarts_matches(subject, kFunction, kTripleBondNeighbour);
  if (!triples) return triples;
  std::int64_t n = static_cast<std::int64_t>(*linkages) - *biaryls - *triples;
  if (n < 0) n = 0;
  auto amides = find_amide_matches(subject);
  if (!amides) return std::unexpected(std::move(amides.error()));
  std::vector<std::uint64_t> seen((atom_count + 63) / 64, 0);
  for (const search::AtomMap& match : *amides) {
    bool fresh = true;
    for (std::uint64_t atom : match) {
      if (atom >= atom_count) continue;
      std::uint64_t& word = seen[atom / 64];
      const std::uint64_t bit = std::uint64_t{1} << (atom % 64);
      if ((word & bit) != 0) fresh = false;
      word |= bit;
    }
    if (fresh && n > 0) --n;
  }
  return static_cast<std::uint32_t>(n);
}

std::expected<std::uint32_t, DescriptorError> count_rotatable_bonds(const DescriptorInput& input,
                                                                   RotatableBondsOptions option) {
  auto subject = prepare_subject(kFunction, input.topology, input.ring_info, input.valence);
  if (!subject) return std::unexpected(std::move(subject.error()));
  return count_rotatable_bonds(*subject, input.topology.atoms.size(), option);
}

}  // namespace tarvex::descriptors
