// The templates behind TARVEX_ERROR_TYPE: message filling, debug forms,
// sources and field lists. Included only by the .cpp files that define error
// types, so the rest of the library never instantiates them.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/error.hpp"
#include "errors/error_type.hpp"
#include "model/element.hpp"
#include "model/enums.hpp"
#include "model/ids.hpp"
#include "model/property_text.hpp"

namespace tarvex::errors::detail {

// ---- what a field holds -----------------------------------------------------

template <class T>
struct is_box : std::false_type {};
template <class E>
struct is_box<Box<E>> : std::true_type {};

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class T>
struct is_vector : std::false_type {};
template <class T, class A>
struct is_vector<std::vector<T, A>> : std::true_type {};

template <class T>
concept error_like = std::derived_from<T, Error> || is_box<T>::value || std::same_as<T, AnyError>;

template <class T>
concept id_like = std::same_as<T, model::AtomId> || std::same_as<T, model::BondId> ||
    std::same_as<T, model::SubstanceGroupId>;

template <class T>
concept text_like = std::same_as<T, std::string> || std::same_as<T, std::string_view>;

template <class T>
const Error* as_error(const T& value) {
  if constexpr (std::derived_from<T, Error>) {
    return &value;
  } else if constexpr (is_box<T>::value) {
    return &value.get();
  } else if constexpr (std::same_as<T, AnyError>) {
    return &value.get();
  } else {
    return nullptr;
  }
}

// ---- printing values ----------------------------------------------------------

inline void append_utf8(std::string& out, char32_t c) {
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

// The shortest text that reads back to the same number; non-finite values
// print as "NaN", "inf" and "-inf".
inline std::string double_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  return format_double(value);
}

inline void append_quoted(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  out += '"';
}

template <class T>
void write_debug(std::string& out, const T& value);

// The text a value shows inside a message.
template <class T>
void write_display(std::string& out, const T& value) {
  if constexpr (std::derived_from<T, Error>) {
    out += value.message();
  } else if constexpr (is_box<T>::value || std::same_as<T, AnyError>) {
    out += value.get().message();
  } else if constexpr (std::same_as<T, bool>) {
    out += value ? "true" : "false";
  } else if constexpr (std::same_as<T, char32_t>) {
    append_utf8(out, value);
  } else if constexpr (std::integral<T>) {
    out += std::to_string(value);
  } else if constexpr (std::floating_point<T>) {
    out += double_text(value);
  } else if constexpr (std::is_enum_v<T>) {
    out += name(value);
  } else if constexpr (text_like<T>) {
    out += value;
  } else if constexpr (id_like<T>) {
    out += std::to_string(value.value);
  } else if constexpr (std::same_as<T, model::Element>) {
    out += value.symbol();
  } else {
    // Optionals, lists and property texts show their debug form.
    write_debug(out, value);
  }
}

// The structural form of a value, as diagnostics and some messages show it.
template <class T>
void write_debug(std::string& out, const T& value) {
  if constexpr (std::derived_from<T, Error>) {
    out += value.debug();
  } else if constexpr (is_box<T>::value || std::same_as<T, AnyError>) {
    out += value.get().debug();
  } else if constexpr (std::same_as<T, bool> || (std::integral<T> && !std::same_as<T, char32_t>)) {
    write_display(out, value);
  } else if constexpr (std::same_as<T, char32_t>) {
    out += '\'';
    append_utf8(out, value);
    out += '\'';
  } else if constexpr (std::floating_point<T>) {
    out += double_text(value);
  } else if constexpr (std::is_enum_v<T>) {
    out += name(value);
  } else if constexpr (text_like<T>) {
    append_quoted(out, value);
  } else if constexpr (id_like<T>) {
    out += model::debug_string(value);
  } else if constexpr (std::same_as<T, model::PropertyText>) {
    out += model::debug_string(value);
  } else if constexpr (std::same_as<T, model::Element>) {
    out += value.symbol();
  } else if constexpr (is_optional<T>::value) {
    if (!value) {
      out += "None";
      return;
    }
    out += "Some(";
    write_debug(out, *value);
    out += ')';
  } else if constexpr (is_vector<T>::value) {
    out += '[';
    bool first = true;
    for (const auto& item : value) {
      if (!first) out += ", ";
      first = false;
      write_debug(out, item);
    }
    out += ']';
  } else {
    static_assert(sizeof(T) == 0, "no debug form for this field type");
  }
}

// ---- field values for the binding layer ----------------------------------------

template <class T>
std::optional<ErrorFieldValue> field_value(const T& value) {
  if constexpr (error_like<T>) {
    return std::nullopt;  // inner errors travel as the source chain
  } else if constexpr (std::same_as<T, bool>) {
    return ErrorFieldValue{value};
  } else if constexpr (std::same_as<T, char32_t>) {
    std::string text;
    append_utf8(text, value);
    return ErrorFieldValue{std::move(text)};
  } else if constexpr (std::signed_integral<T>) {
    return ErrorFieldValue{static_cast<std::int64_t>(value)};
  } else if constexpr (std::unsigned_integral<T>) {
    return ErrorFieldValue{static_cast<std::uint64_t>(value)};
  } else if constexpr (std::floating_point<T>) {
    return ErrorFieldValue{static_cast<double>(value)};
  } else if constexpr (std::is_enum_v<T>) {
    return ErrorFieldValue{std::string(name(value))};
  } else if constexpr (text_like<T>) {
    return ErrorFieldValue{std::string(value)};
  } else if constexpr (id_like<T>) {
    return ErrorFieldValue{value.value};
  } else if constexpr (std::same_as<T, model::PropertyText>) {
    return ErrorFieldValue{value.str()};
  } else if constexpr (std::same_as<T, model::Element>) {
    return ErrorFieldValue{static_cast<std::uint64_t>(value.atomic_number())};
  } else if constexpr (is_optional<T>::value) {
    if (!value) return ErrorFieldValue{std::monostate{}};
    return field_value(*value);
  } else if constexpr (is_vector<T>::value) {
    using Item = typename T::value_type;
    if constexpr (id_like<Item> || std::unsigned_integral<Item>) {
      std::vector<std::uint64_t> numbers;
      numbers.reserve(value.size());
      for (const auto& item : value) {
        if constexpr (id_like<Item>) {
          numbers.push_back(item.value);
        } else {
          numbers.push_back(item);
        }
      }
      return ErrorFieldValue{std::move(numbers)};
    } else {
      return std::nullopt;  // lists of records have no attribute form
    }
  } else {
    static_assert(sizeof(T) == 0, "no field value for this field type");
  }
}

// ---- message templates ---------------------------------------------------------

struct Placeholder {
  std::size_t begin = 0;  // index of '{'
  std::size_t end = 0;    // index after '}'
  std::string_view name;
  std::string_view style;
};

// Finds the next placeholder at or after `from`; "{{" and "}}" are literal
// braces and are not placeholders. Returns false when none is left.
constexpr bool next_placeholder(std::string_view text, std::size_t from, Placeholder& found) {
  for (std::size_t i = from; i < text.size(); ++i) {
    if (text[i] != '{') continue;
    if (i + 1 < text.size() && text[i + 1] == '{') {
      ++i;
      continue;
    }
    const std::size_t close = text.find('}', i);
    if (close == std::string_view::npos) return false;
    const std::string_view inside = text.substr(i + 1, close - i - 1);
    const std::size_t colon = inside.find(':');
    found.begin = i;
    found.end = close + 1;
    found.name = inside.substr(0, colon);
    found.style = colon == std::string_view::npos ? std::string_view{} : inside.substr(colon + 1);
    return true;
  }
  return false;
}

template <class Kind>
constexpr std::size_t field_index(std::string_view name) {
  for (std::size_t i = 0; i < Kind::field_names.size(); ++i) {
    if (Kind::field_names[i] == name) return i;
  }
  return Kind::field_names.size();
}

// Every placeholder names a field and uses a known format.
template <class Kind>
consteval bool template_is_valid() {
  constexpr std::string_view text = Kind::message_template;
  std::size_t open = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '{') ++open;
    if (text[i] == '}') {
      if (open == 0 && !(i + 1 < text.size() && text[i + 1] == '}')) return false;
      if (open > 0) --open;
    }
  }
  Placeholder p;
  std::size_t from = 0;
  while (next_placeholder(text, from, p)) {
    if (field_index<Kind>(p.name) == Kind::field_names.size()) return false;
    if (!(p.style.empty() || p.style == "?" || p.style == "08x" || p.style == "lower"))
      return false;
    from = p.end;
  }
  return true;
}

// Calls `f` with the field at `index` of a kind.
template <class Kind, class F>
void with_field(const Kind& kind, std::size_t index, F&& f) {
  const auto refs = kind.refs();
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((I == index ? (void)f(std::get<I>(refs)) : void()), ...);
  }
  (std::make_index_sequence<std::tuple_size_v<decltype(refs)>>{});
}

template <class T>
void write_formatted(std::string& out, const T& value, std::string_view style) {
  if (style == "?") {
    write_debug(out, value);
  } else if (style == "08x") {
    if constexpr (std::integral<T>) {
      // The template writes the "0x" itself.
      out += format_hex8(static_cast<std::uint32_t>(value)).substr(2);
    } else {
      write_display(out, value);
    }
  } else if (style == "lower") {
    const std::size_t start = out.size();
    write_display(out, value);
    for (std::size_t i = start; i < out.size(); ++i) {
      if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
    }
  } else {
    write_display(out, value);
  }
}

template <class Kind>
void write_kind_message(std::string& out, const Kind& kind) {
  if constexpr (requires { kind.write_message(out); }) {
    // A kind whose message is more than a template writes it itself.
    kind.write_message(out);
    return;
  }
  static_assert(template_is_valid<Kind>(), "message template names an unknown field");
  constexpr std::string_view text = Kind::message_template;
  std::size_t from = 0;
  Placeholder p;
  auto append_literal = [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      out += text[i];
      if ((text[i] == '{' || text[i] == '}') && i + 1 < end && text[i + 1] == text[i]) ++i;
    }
  };
  while (next_placeholder(text, from, p)) {
    append_literal(from, p.begin);
    with_field(kind, field_index<Kind>(p.name),
               [&](const auto& value) { write_formatted(out, value, p.style); });
    from = p.end;
  }
  append_literal(from, text.size());
}

template <class Kind>
void write_kind_debug(std::string& out, const Kind& kind, std::string_view shown_name) {
  out += shown_name;
  if constexpr (Kind::field_names.size() == 1 && Kind::field_names[0] == "0") {
    out += '(';
    write_debug(out, kind.inner);
    out += ')';
  } else if constexpr (Kind::field_names.size() > 0) {
    out += " { ";
    std::size_t i = 0;
    std::apply(
        [&](const auto&... values) {
          ((out += (i == 0 ? "" : ", "), out += Kind::field_names[i++], out += ": ",
            write_debug(out, values)),
           ...);
        },
        kind.refs());
    out += " }";
  }
}

template <class Kind>
const Error* kind_source(const Kind& kind) {
  if constexpr (Kind::source_rule == SourceRule::None) {
    return nullptr;
  } else {
    constexpr std::size_t index = field_index<Kind>(Kind::source_field);
    if constexpr (index == Kind::field_names.size()) {
      return nullptr;
    } else {
      const Error* inner = as_error(std::get<index>(kind.refs()));
      if (inner == nullptr) return nullptr;
      return Kind::source_rule == SourceRule::Own ? inner : inner->source();
    }
  }
}

template <class Kind>
std::vector<ErrorField> kind_fields(const Kind& kind) {
  std::vector<ErrorField> fields;
  std::size_t i = 0;
  std::apply(
      [&](const auto&... values) {
        (
            [&](const auto& value) {
              if (auto converted = field_value(value)) {
                fields.push_back(ErrorField{Kind::field_names[i], std::move(*converted)});
              }
              ++i;
            }(values),
            ...);
      },
      kind.refs());
  return fields;
}

template <class Kind>
bool kind_equal(const Kind& a, const Kind& b) {
  return a.refs() == b.refs();
}

// ---- over a variant ---------------------------------------------------------------

template <class Variant>
bool equal_of(const Variant& a, const Variant& b) {
  if (a.index() != b.index()) return false;
  return std::visit(
      [&](const auto& kind) { return kind_equal(kind, std::get<std::decay_t<decltype(kind)>>(b)); },
      a);
}

template <class Variant>
std::string_view variant_name_of(const Variant& value) {
  return std::visit([](const auto& kind) { return std::decay_t<decltype(kind)>::variant_name; },
                    value);
}

template <class Variant>
std::string message_of(const Variant& value) {
  std::string out;
  std::visit([&](const auto& kind) { write_kind_message(out, kind); }, value);
  return out;
}

template <class Variant>
std::string debug_of(const Variant& value) {
  std::string out;
  std::visit(
      [&](const auto& kind) {
        write_kind_debug(out, kind, std::decay_t<decltype(kind)>::variant_name);
      },
      value);
  return out;
}

template <class Variant>
const Error* source_of(const Variant& value) {
  return std::visit([](const auto& kind) { return kind_source(kind); }, value);
}

template <class Variant>
std::vector<ErrorField> fields_of(const Variant& value) {
  return std::visit([](const auto& kind) { return kind_fields(kind); }, value);
}

}  // namespace tarvex::errors::detail

// Defines the members TARVEX_ERROR_TYPE declared. Use inside the error type's
// namespace in its .cpp.
// The copies, moves and destructor TARVEX_ERROR_TYPE declares; an error type
// that writes its other members by hand still defines these with this macro.
#define TARVEX_DEFINE_ERROR_VALUE_MEMBERS(TypeName)                  \
  TypeName::TypeName(const TypeName&) = default;                     \
  TypeName::TypeName(TypeName&&) noexcept = default;                 \
  TypeName& TypeName::operator=(const TypeName&) = default;          \
  TypeName& TypeName::operator=(TypeName&&) noexcept = default;      \
  TypeName::~TypeName() = default

#define TARVEX_DEFINE_ERROR_TYPE(TypeName)                                                       \
  TARVEX_DEFINE_ERROR_VALUE_MEMBERS(TypeName);                                                   \
  std::string_view TypeName::type_name() const { return error_name; }                            \
  std::string_view TypeName::variant_name() const {                                              \
    return ::tarvex::errors::detail::variant_name_of(value_);                                    \
  }                                                                                              \
  std::string TypeName::message() const { return ::tarvex::errors::detail::message_of(value_); } \
  std::string TypeName::debug() const { return ::tarvex::errors::detail::debug_of(value_); }     \
  const ::tarvex::Error* TypeName::source() const {                                              \
    return ::tarvex::errors::detail::source_of(value_);                                          \
  }                                                                                              \
  std::vector<::tarvex::ErrorField> TypeName::fields() const {                                   \
    return ::tarvex::errors::detail::fields_of(value_);                                          \
  }                                                                                              \
  bool operator==(const TypeName& a, const TypeName& b) {                                        \
    return ::tarvex::errors::detail::equal_of(a.value_, b.value_);                               \
  }                                                                                              \
  static_assert(true)

// Defines the members TARVEX_ERROR_RECORD_TYPE declared.
#define TARVEX_DEFINE_ERROR_RECORD_TYPE(TypeName)                        \
  std::string_view TypeName::type_name() const { return error_name; }    \
  std::string_view TypeName::variant_name() const { return error_name; } \
  std::string TypeName::message() const {                                \
    std::string out;                                                     \
    ::tarvex::errors::detail::write_kind_message(out, value_);           \
    return out;                                                          \
  }                                                                      \
  std::string TypeName::debug() const {                                  \
    std::string out;                                                     \
    ::tarvex::errors::detail::write_kind_debug(out, value_, error_name); \
    return out;                                                          \
  }                                                                      \
  const ::tarvex::Error* TypeName::source() const {                      \
    return ::tarvex::errors::detail::kind_source(value_);                \
  }                                                                      \
  std::vector<::tarvex::ErrorField> TypeName::fields() const {           \
    return ::tarvex::errors::detail::kind_fields(value_);                \
  }                                                                      \
  bool operator==(const TypeName& a, const TypeName& b) {                \
    return ::tarvex::errors::detail::kind_equal(a.value_, b.value_);     \
  }                                                                      \
  static_assert(true)
