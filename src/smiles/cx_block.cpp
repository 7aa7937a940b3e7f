/*
 * Sorts the text behind a SMILES by its first character. Without a leading "|" it becomes the
 * name, an error or nothing, depending on the parameters. Otherwise it is parsed into records,
 * which are lowered onto the carrier either with a progress cursor, when stereo groups clash, or
 * as a whole. The block text that was used is then stored as a molecule property, and on the
 * whole-block path what follows it may give the name.
 */
#include "smiles/cx_block.hpp"

#include <limits>
#include <utility>

#include "smiles/cx_lowering.hpp"
#include "smiles/cx_read.hpp"

namespace tarvex::smiles {

namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view trim_ascii(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

std::expected<void, model::PropertyStoreError> store_cx_text(ParsedGraphCarrier& carrier,
                                                             std::string_view text) {
  // A library key: copies of it cost nothing.
  static const model::PropertyText key(kCxSmilesData);
  return carrier.properties.props.insert(key, model::PropertyValue::string(std::string(text)));
}

std::expected<void, SmilesError> store_plain(ParsedGraphCarrier& carrier, std::string_view text) {
  if (auto ok = store_cx_text(carrier, text); !ok)
    return std::unexpected(SmilesCodecError::Model{ok.error().message()});
  return {};
}

}  // namespace

std::expected<void, SmilesError> read_cx_block(ParsedGraphCarrier& carrier,
                                               std::string_view candidate,
                                               const SmilesParseParams& params, std::string& name) {
  if (!candidate.starts_with('|')) {
    // Tested before strictness, so with parse_name on even a strict read accepts this text, whole,
    // as the name.
    if (params.parse_name) {
      name = std::string(candidate);
      return {};
    }
    if (params.strict_cxsmiles) {
      return std::unexpected(
          SmilesCodecError::Cx{"CXSMILES extension does not start with | and parseName=false"});
    }
    return {};
  }
  const std::size_t atom_count = carrier.topology.atoms.size();
  if (atom_count > std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected(SmilesCodecError::Cx{"CX atom count exceeds source unsigned32 domain"});
  }
  // Records are applied whole, so the item events are not needed.
  const auto window_end = static_cast<std::int32_t>(
      std::min<std::size_t>(atom_count, std::numeric_limits<std::int32_t>::max()));
  const CxExtensions extensions =
      parse_cx_extensions(candidate, CxAtomWindow{0, window_end}, CxProgressDetail::Completions);

  // This path skips finish_cx_parse and never sets the name. The cursor filled by the lowering
  // decides how much of the block is stored, also after a failure that lenient reading ignores.
  if (extensions.duplicate_stereo_atom ||
      cx_stereo_groups_conflict(extensions.records, atom_count)) {
    std::uint64_t cursor = 0;
    auto lowered = lower_cx_records_with_progress(carrier, extensions, cursor);
    if (!lowered && params.strict_cxsmiles) return lowered;
    const std::string_view stored = candidate.substr(0, std::min<std::size_t>(cursor, candidate.size()));
    if (auto ok = store_cx_text(carrier, stored); !ok)
      return std::unexpected(SmilesCodecError::MoleculeProperty{ok.error()});
    return {};
  }

  if (auto finished = finish_cx_parse(extensions); !finished) {
    if (params.strict_cxsmiles) return std::unexpected(SmilesCodecError::Cx{finished.error().display()});
    return store_plain(carrier, "");
  }
  if (params.strict_cxsmiles) {
    if (auto lowered = lower_cx_records(carrier, extensions.records); !lowered) return lowered;
  } else {
    // Lowering can fail after some records are applied, so lenient reading works on a copy and the
    // carrier keeps none of them. Strict reading lowers in place because it returns the error.
    ParsedGraphCarrier copy = carrier;
    if (auto lowered = lower_cx_records(copy, extensions.records); !lowered) {
      return store_plain(carrier, "");
    }
    carrier = std::move(copy);
  }
  // With 12 characters and a stop position of 8, the first 8 are stored and the last 4 are trimmed
  // for a name; a blank rest leaves `name` untouched.
  const std::size_t stop = std::min<std::size_t>(extensions.stop_position, candidate.size());
  if (auto ok = store_plain(carrier, candidate.substr(0, stop)); !ok) return ok;
  if (params.parse_name) {
    const std::string_view rest = trim_ascii(candidate.substr(stop));
    if (!rest.empty()) name = std::string(rest);
  }
  return {};
}

}  // namespace tarvex::smiles
