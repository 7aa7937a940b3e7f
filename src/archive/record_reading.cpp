/*
 * Decodes property values and tagged enums from two input forms, with one overload for WireReader
 * and one for StorageReader, both filling the same model types. The wire form wraps a value in a
 * tagged sequence with a length-prefixed pack, while the storage form puts the bare fields one
 * after another. A false return means the read has failed, and the caller should pass it on
 * without using the outputs. Functions that enter a nesting level leave it as often before they
 * return true.
 */
#include "archive/record_reading.hpp"

#include <algorithm>

namespace tarvex::archive::reading {
namespace {

model::PropertyValue text_value(std::string text) {
  return model::PropertyValue::string(model::PropertyText(std::move(text)));
}

}  // namespace

// Reads a sequence of a variant number and a pack. The whole pack is taken from r first and then
// decoded by a reader of its own, so decoding cannot run into the data after it. The output is
// assigned only once decoding has succeeded.
bool property_value(WireReader& r, model::PropertyValue& out, WireValueReuse* reuse) {
  std::uint8_t tag = 0;
  if (!r.byte(tag)) return false;
  if (tag != 0x82) return r.fail("Expected Sequence but was " + tag_debug(tag));
  if (!r.enter()) return false;
  std::uint8_t variant = 0;
  if (!r.u8(variant)) return false;
  if (variant > 6) return r.fail(invalid_variant("Value", variant));
  std::uint64_t length = 0;
  if (!r.prefix(length, "pack")) return false;
  const std::uint8_t* bytes = nullptr;
  if (!r.take(length, bytes)) return false;
  if (!r.enter()) return false;
  const std::span<const std::uint8_t> payload(bytes, static_cast<std::size_t>(length));
  // Only the text and the two list variants are worth remembering; the plain numbers and the
  // boolean are decoded afresh each time.
  const bool owns_memory = variant == 0 || variant == 3 || variant == 6;
  // The same variant with the same payload bytes gives the same value, so the remembered one is
  // assigned without decoding. An empty remembered payload never matches. This path must still
  // leave both levels entered above.
  if (reuse != nullptr && owns_memory && reuse->variant == variant &&
      std::ranges::equal(reuse->payload, payload) && !reuse->payload.empty()) {
    out = reuse->value;
    r.leave();
    r.leave();
    return true;
  }
  PackedReader p(bytes, static_cast<std::size_t>(length));
  bool ok = true;
  switch (variant) {
    case 0: {
      std::string text;
      ok = p.bytes(text);
      if (ok) out = text_value(std::move(text));
      break;
    }
    case 1: {
      std::int32_t v = 0;
      ok = p.i32(v);
      if (ok) out = model::PropertyValue::int32(v);
      break;
    }
    case 2: {
      std::uint32_t v = 0;
      ok = p.u32(v);
      if (ok) out = model::PropertyValue::uint32(v);
      break;
    }
    case 3: {
      std::uint64_t count = 0;
      ok = p.u64(count);
      std::vector<std::int32_t> values;
      // The count is read before any element is, so it cannot be relied on as a size and the
      // reservation goes through reserve_cap. The loop tests ok before each element: a count of
      // 1000 ends at the first element that cannot be read.
      if (ok) values.reserve(reserve_cap(count, sizeof(std::int32_t)));
      for (std::uint64_t i = 0; ok && i < count; ++i) {
        std::int32_t v = 0;
        ok = p.i32(v);
        if (ok) values.push_back(v);
      }
      if (ok) out = model::PropertyValue::int_vector(std::move(values));
      break;
    }
    case 4: {
      std::uint64_t bits = 0;
      ok = p.u64(bits);
      // The number travels as its 64-bit pattern and is reinterpreted, not converted:
      // 0x3FF0000000000000 becomes 1.0.
      if (ok) out = model::PropertyValue::float64(std::bit_cast<double>(bits));
      break;
    }
    case 5: {
      bool v = false;
      ok = p.boolean(v);
      if (ok) out = model::PropertyValue::boolean(v);
      break;
    }
    // Only variant 6, the list of texts, gets here, since larger numbers were refused above.
    default: {
      std::uint64_t count = 0;
      ok = p.u64(count);
      std::vector<model::PropertyText> values;
      if (ok) values.reserve(reserve_cap(count, sizeof(model::PropertyText)));
      for (std::uint64_t i = 0; ok && i < count; ++i) {
        std::string text;
        ok = p.bytes(text);
        if (ok) values.emplace_back(std::move(text));
      }
      if (ok) out = model::PropertyValue::string_vector(std::move(values));
      break;
    }
  }
  // The failure happened in the pack's own reader, so its error has to be handed to r, where the
  // caller looks for it.
  if (!ok) return r.fail(p.error());
  // Remembered only after a successful decode, which is what lets a later match skip decoding.
  if (reuse != nullptr && owns_memory) {
    reuse->variant = variant;
    reuse->payload = payload;
    reuse->value = out;
  }
  r.leave();
  r.leave();
  return true;
}

// There is no sequence tag and no length here: the variant byte alone decides how the following
// bytes are read. Each case must consume exactly its own value, or the next read starts in the
// wrong place.
bool property_value(StorageReader& r, model::PropertyValue& out) {
  if (!r.enter()) return false;
  std::uint8_t variant = 0;
  if (!r.byte(variant)) return false;
  if (variant > 6) return r.fail(invalid_variant("Value", variant));
  if (!r.enter()) return false;
  switch (variant) {
    case 0: {
      std::string text;
      if (!r.bytes_en_bloc(text)) return false;
      out = text_value(std::move(text));
      break;
    }
    case 1: {
      std::int32_t v = 0;
      if (!r.i32(v)) return false;
      out = model::PropertyValue::int32(v);
      break;
    }
    case 2: {
      std::uint32_t v = 0;
      if (!r.u32(v)) return false;
      out = model::PropertyValue::uint32(v);
      break;
    }
    case 3: {
      std::vector<std::int32_t> values;
      if (!read_list(r, values, [&](std::int32_t& v) { return r.i32(v); })) return false;
      out = model::PropertyValue::int_vector(std::move(values));
      break;
    }
    case 4: {
      double v = 0.0;
      if (!r.f64(v)) return false;
      out = model::PropertyValue::float64(v);
      break;
    }
    case 5: {
      bool v = false;
      if (!r.flag(v)) return false;
      out = model::PropertyValue::boolean(v);
      break;
    }
    default: {
      std::vector<model::PropertyText> values;
      if (!read_list(r, values, [&](model::PropertyText& text) {
            std::string bytes;
            if (!r.byte_text(bytes)) return false;
            text = model::PropertyText(std::move(bytes));
            return true;
          })) {
        return false;
      }
      out = model::PropertyValue::string_vector(std::move(values));
      break;
    }
  }
  r.leave();
  r.leave();
  return true;
}

// Codes 0 to last are accepted, and only last itself carries a text. With last at 3, codes 0 to 2
// are followed by a record and 3 by a packed text. The code is stored before its range is checked,
// so it is meaningful only after a true return.
bool tagged_enum(WireReader& r, std::string_view type, std::uint8_t last, std::uint8_t& code,
                 std::string& text) {
  std::uint8_t tag = 0;
  if (!r.byte(tag)) return false;
  if (tag != 0x82) return r.fail("Expected Sequence but was " + tag_debug(tag));
  if (!r.enter()) return false;
  if (!r.u8(code)) return false;
  if (code > last) return r.fail(invalid_variant(type, code));
  // Clearing first keeps a text from an earlier use of the string from standing beside a code that
  // has none.
  text.clear();
  if (code < last) {
    std::uint64_t fields = 0;
    if (!r.record(fields)) return false;
    // A field is a key and a value, so two fields take four skips. Their content is ignored here,
    // whereas the storage overload accepts only an empty record.
    for (std::uint64_t i = 0; i < 2 * fields; ++i) {
      if (!r.skip()) return false;
    }
  } else {
    std::uint64_t length = 0;
    if (!r.prefix(length, "pack")) return false;
    const std::uint8_t* bytes = nullptr;
    if (!r.take(length, bytes)) return false;
    PackedReader p(bytes, static_cast<std::size_t>(length));
    if (!p.bytes(text)) return r.fail(p.error());
    // The text must fill the pack completely; bytes left after it are an error.
    if (p.remaining() != 0) return r.fail(std::string(kUndecodedEntries));
  }
  r.leave();
  return true;
}

// Follows the same rule for codes and texts, but the code is a bare byte and the text follows it
// directly, without a pack or a nesting level.
bool tagged_enum(StorageReader& r, std::string_view type, std::uint8_t last, std::uint8_t& code,
                 std::string& text) {
  if (!r.byte(code)) return false;
  if (code > last) return r.fail(invalid_variant(type, code));
  text.clear();
  if (code < last) {
    std::uint64_t fields = 0;
    if (!r.record(fields)) return false;
    if (fields != 0) return r.fail(std::string(kUndecodedEntries));
    return true;
  }
  return r.byte_text(text);
}

}  // namespace tarvex::archive::reading
