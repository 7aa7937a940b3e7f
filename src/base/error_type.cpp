// The work behind the error machinery that does not depend on the kind: it
// runs over KindViews, so it is compiled once here instead of once per kind.
#include "base/error_type.hpp"

#include <cmath>

#include "base/error_type_impl.hpp"

namespace tarvex {

// Compares what a reader of the error sees, not the fields: two errors of one variant whose
// differing field does not show in the message are equal. `view_equal` compares field by field
// instead.
bool operator==(const AnyError& a, const AnyError& b) {
  return a->type_name() == b->type_name() && a->variant_name() == b->variant_name() &&
         a->message() == b->message();
}

}  // namespace tarvex

namespace tarvex::error_detail {

// The leading byte carries the top bits and each following byte six more. U+00E9 takes the
// two-byte branch: 0xe9 >> 6 is 3, giving 0xc3, and 0xe9 & 0x3f is 0x29, giving 0xa9.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xc0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xe0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  }
}

// NaN and the infinities are settled first, so `format_double` gets finite values only and a NaN
// reads the same whatever its sign bit.
std::string double_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  return format_double(value);
}

// Works byte by byte: the escaped characters are all ASCII, which never occurs inside a multi-byte
// UTF-8 sequence, so other text passes through whole.
void append_quoted(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    const std::string_view escape = debug_escape(c);
    if (escape.empty()) {
      out += c;
    } else {
      out += escape;
    }
  }
  out += '"';
}

namespace {

// A lone field named "0" marks a kind that just wraps a value; this decides both the debug shape
// and whether `view_inner` may apply.
bool is_unnamed_value(const KindView& view) {
  return view.field_count == 1 && view.field_names[0] == "0";
}

// Returns `field_count`, one past the last index, when no field has the name.
std::size_t index_of(const KindView& view, std::string_view name) {
  for (std::size_t i = 0; i < view.field_count; ++i) {
    if (view.field_names[i] == name) return i;
  }
  return view.field_count;
}

// A style not listed here falls back to the plain display form.
void write_formatted(std::string& out, const FieldRef& field, std::string_view style) {
  if (style == "?") {
    field.ops->debug(out, field.value);
  } else if (style == "08x") {
    // The template writes the "0x" itself.
    field.ops->hex8(out, field.value);
  } else if (style == "lower") {
    // Only the text this field adds is lowercased, so what `out` already held keeps its capitals.
    const std::size_t start = out.size();
    field.ops->display(out, field.value);
    for (std::size_t i = start; i < out.size(); ++i) {
      if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
    }
  } else {
    field.ops->display(out, field.value);
  }
}

}  // namespace

// A kind with its own `write_message` bypasses the template entirely.
void write_view_message(std::string& out, const KindView& view) {
  if (view.write_message != nullptr) {
    view.write_message(out, view.kind);
    return;
  }
  const std::string_view text = view.message_template;
  auto append_literal = [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      out += text[i];
      // A doubled brace stands for one: "{{x}}" comes out as "{x}". The bound on `end` keeps a
      // brace from pairing with one beyond this literal stretch.
      if ((text[i] == '{' || text[i] == '}') && i + 1 < end && text[i + 1] == text[i]) ++i;
    }
  };
  std::size_t from = 0;
  Placeholder p;
  while (next_placeholder(text, from, p)) {
    append_literal(from, p.begin);
    // Every placeholder was checked against the field names at compile time.
    const std::size_t index = index_of(view, p.name);
    if (index < view.field_count) write_formatted(out, view.fields[index], p.style);
    from = p.end;
  }
  append_literal(from, text.size());
}

// Gives one of three shapes: `Name`, `Name(value)` or `Name { a: 1, b: 2 }`.
void write_view_debug(std::string& out, const KindView& view) {
  out += view.name;
  if (is_unnamed_value(view)) {
    out += '(';
    view.fields[0].ops->debug(out, view.fields[0].value);
    out += ')';
    return;
  }
  if (view.field_count == 0) return;
  out += " { ";
  for (std::size_t i = 0; i < view.field_count; ++i) {
    if (i > 0) out += ", ";
    out += view.field_names[i];
    out += ": ";
    view.fields[i].ops->debug(out, view.fields[i].value);
  }
  out += " }";
}

const Error* view_source(const KindView& view) {
  if (view.source_rule == SourceRule::None || view.source_index >= view.field_count) {
    return nullptr;
  }
  const FieldRef& field = view.fields[view.source_index];
  const Error* inner = field.ops->error(field.value);
  if (inner == nullptr) return nullptr;
  // Under `Own` the field's error is itself the source; under the other rule it is skipped and its
  // own source, possibly null, is passed on.
  return view.source_rule == SourceRule::Own ? inner : inner->source();
}

const Error* view_inner(const KindView& view) {
  // The template must be exactly "{0}", since any added text would make the message differ from
  // the wrapped error's.
  if (view.write_message != nullptr || !is_unnamed_value(view) || view.message_template != "{0}") {
    return nullptr;
  }
  return view.fields[0].ops->error(view.fields[0].value);
}

std::vector<ErrorField> view_fields(const KindView& view) {
  std::vector<ErrorField> fields;
  for (std::size_t i = 0; i < view.field_count; ++i) {
    ErrorFieldValue value;
    // A field whose `field` operation returns false is left out, so the list can be shorter than
    // `field_count`.
    if (view.fields[i].ops->field(view.fields[i].value, value)) {
      fields.push_back(ErrorField{view.field_names[i], std::move(value)});
    }
  }
  return fields;
}

// Stops at the first difference; kinds without fields are equal.
bool view_equal(const KindView& a, const KindView& b) {
  // Both views are of the same kind, so their fields line up.
  for (std::size_t i = 0; i < a.field_count; ++i) {
    if (!a.fields[i].ops->equal(a.fields[i].value, b.fields[i].value)) return false;
  }
  return true;
}

}  // namespace tarvex::error_detail
