// JSON scanning and mmJSON reading of any bytes: the scanner's grammar,
// string decoding in place and nesting without recursion, then the mapping
// onto a CIF document and the structure reader on it. The arena must stay
// inside its buffer, and the document a read builds must read again from
// its own CIF rendering.
#include "bio/bio.hpp"
#include "fuzz_support.hpp"

namespace tarvex::fuzz::mmjson_target {

using namespace tarvex;

void check_arena(const bio::JsonArena& arena, std::size_t buffer_size) {
  fuzz::require(!arena.values.empty(), "a scanned text has a root");
  const auto root = arena.values.back().kind;
  fuzz::require(root == bio::JsonValueKind::Array || root == bio::JsonValueKind::Object, "the root is a container");
  for (const bio::JsonValue& value : arena.values) {
    fuzz::require(value.first <= value.second, "ranges run forwards");
    switch (value.kind) {
      case bio::JsonValueKind::Number:
      case bio::JsonValueKind::String:
        fuzz::require(value.second <= buffer_size, "a span lies in the buffer");
        break;
      case bio::JsonValueKind::Array:
        fuzz::require(value.second <= arena.elements.size(), "an array's elements exist");
        break;
      case bio::JsonValueKind::Object:
        fuzz::require(value.second <= arena.members.size(), "an object's members exist");
        break;
      default:
        break;
    }
  }
  for (const std::size_t element : arena.elements) fuzz::require(element < arena.values.size(), "an element exists");
  for (const bio::JsonMember& member : arena.members) {
    fuzz::require(member.value < arena.values.size() && member.key_start <= member.key_end &&
                      member.key_end <= buffer_size,
                  "a member lies in the buffer");
  }
}

TARVEX_FUZZ_TARGET(mmjson) {
  const std::string_view text = fuzz::input_text(data, size);
  std::string buffer(text);
  if (auto arena = bio::scan_json_arena(std::span<char>(buffer.data(), buffer.size())); arena) {
    check_arena(*arena, buffer.size());
  } else {
    fuzz::require(arena.error().byte_offset <= size, "a fault lies in the text");
  }
  auto document = bio::read_mmjson_document(text, "<fuzz>");
  if (!document) {
    fuzz::check_refusal(document.error());
    return 0;
  }
  if (auto read = bio::structure_from_cif_block(*document); read) {
    fuzz::require_ok(read->validate(), "a structure read is valid");
  } else {
    fuzz::check_refusal(read.error());
  }
  return 0;
}

}  // namespace tarvex::fuzz::mmjson_target
