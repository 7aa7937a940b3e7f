// Generator settings as JSON documents, and the one-line info texts.
//
// Documents hold every number and flag as a JSON string; the reader takes
// strings, numbers and literals alike and converts the text where a setting
// is read: flags accept 0/1 (signed, leading zeros) and the words true and
// false, unsigned values an optional sign and decimal digits (a minus sign
// giving the 32-bit two's complement). A value that breaks its rule leaves
// the setting as it was; only a bad count-bound entry is an error.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fingerprints/shared_generators.hpp"

namespace tarvex::fingerprints {

// One node of a settings tree: the text of a scalar, or the members of an
// object or array (array members have empty keys).
struct GeneratorMetadataNode {
  // Defined where the node type is complete: clang refuses to build the
  // members of a vector of pairs holding the node inside the node itself.
  GeneratorMetadataNode();
  GeneratorMetadataNode(const GeneratorMetadataNode&);
  GeneratorMetadataNode(GeneratorMetadataNode&&) noexcept;
  GeneratorMetadataNode& operator=(const GeneratorMetadataNode&);
  GeneratorMetadataNode& operator=(GeneratorMetadataNode&&) noexcept;
  ~GeneratorMetadataNode();

  std::string value;
  std::vector<std::pair<std::string, GeneratorMetadataNode>> children;
  std::map<std::string, std::size_t, std::less<>> key_index;
  bool is_object = false;
  bool is_array = false;

  [[nodiscard]] const GeneratorMetadataNode* child(std::string_view key) const;
};

// Standard JSON nested at most 128 levels, nothing but whitespace after it.
std::expected<GeneratorMetadataNode, GeneratorJsonError> parse_generator_metadata(std::string_view text);

std::expected<void, GeneratorJsonError> read_common_arguments(const GeneratorMetadataNode& node,
                                                              FingerprintArguments& args);
std::expected<void, GeneratorJsonError> read_morgan_arguments(const GeneratorMetadataNode& node,
                                                              MorganParams& params);
std::expected<void, GeneratorJsonError> read_torsion_arguments(const GeneratorMetadataNode& node,
                                                               TopologicalTorsionParams& params);
std::expected<void, GeneratorJsonError> read_atom_pair_arguments(const GeneratorMetadataNode& node,
                                                                 AtomPairParams& params);
AtomPairAtomInvariantsGenerator read_atom_pair_invariant_flags(const GeneratorMetadataNode& node);

std::expected<std::string, MorganError> morgan_generator_to_json(const MorganGenerator& generator);
std::expected<std::string, TopologicalTorsionError> tt_generator_to_json(
    const TopologicalTorsionGenerator& generator);
std::expected<MorganGenerator, MorganError> morgan_generator_from_json(std::string_view text);
std::expected<TopologicalTorsionGenerator, TopologicalTorsionError> tt_generator_from_json(
    std::string_view text);

std::string morgan_params_to_json(const MorganParams& params);
std::string torsion_params_to_json(const TopologicalTorsionParams& params);
std::string atom_pair_params_to_json(const AtomPairParams& params);
std::expected<MorganParams, GeneratorJsonError> morgan_params_with_json(const MorganParams& params,
                                                                        std::string_view text);
std::expected<TopologicalTorsionParams, GeneratorJsonError> torsion_params_with_json(
    const TopologicalTorsionParams& params, std::string_view text);
std::expected<AtomPairParams, GeneratorJsonError> atom_pair_params_with_json(const AtomPairParams& params,
                                                                             std::string_view text);

std::expected<std::string, MorganError> morgan_generator_info(const MorganGenerator& generator);
std::expected<std::string, TopologicalTorsionError> torsion_generator_info(
    const TopologicalTorsionGenerator& generator);
std::string morgan_params_info(const MorganParams& params);
std::string torsion_params_info(const TopologicalTorsionParams& params);
std::string atom_pair_params_info(const AtomPairParams& params);

}  // namespace tarvex::fingerprints
