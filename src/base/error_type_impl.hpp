// The templates behind TARVEX_ERROR_TYPE: message filling, debug forms,
// sources and field lists. Included only by the .cpp files that define error
// types, so the rest of the library never instantiates them.
//
// Besides errors, booleans, characters, numbers, texts, enums (printed by the
// `name()` found next to them), optionals and lists, a field may hold a value
// type of a higher layer that supplies, in its own namespace:
//   std::uint64_t error_id_value(const T&)            an id: shown as the bare
//                                                     number, a number field;
//   void write_error_debug(std::string&, const T&)    its debug form (required);
//   void write_error_display(std::string&, const T&)  its display text (else
//                                                     the number of an id or
//                                                     the debug form);
//   ErrorFieldValue error_field_value(const T&)       its field value (ids
//                                                     need none).
// Those functions must be declared before the error type's .cpp includes
// this header.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/error.hpp"
#include "base/error_type.hpp"

namespace tarvex::error_detail {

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

// The printing hooks of higher-layer value types, found by
// argument-dependent lookup.
template <class T>
concept id_like = requires(const T& value) {
  { error_id_value(value) } -> std::convertible_to<std::uint64_t>;
};
template <class T>
concept has_debug_hook = requires(std::string& out, const T& value) {
  write_error_debug(out, value);
};
template <class T>
concept has_display_hook = requires(std::string& out, const T& value) {
  write_error_display(out, value);
};
template <class T>
concept has_field_hook = requires(const T& value) {
  { error_field_value(value) } -> std::convertible_to<ErrorFieldValue>;
};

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

// UTF-8 of one code point.
void append_utf8(std::string& out, char32_t c);

// The shortest text that reads back to the same number; non-finite values
// print as "NaN", "inf" and "-inf".
std::string double_text(double value);

// The text in double quotes, with quotes, backslashes and control characters
// escaped.
void append_quoted(std::string& out, std::string_view text);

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
  } else if constexpr (has_display_hook<T>) {
    write_error_display(out, value);
  } else if constexpr (id_like<T>) {
    out += std::to_string(static_cast<std::uint64_t>(error_id_value(value)));
  } else {
    // Optionals, lists and other values show their debug form.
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
  } else if constexpr (has_debug_hook<T>) {
    write_error_debug(out, value);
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
    return ErrorFieldValue{static_cast<std::uint64_t>(error_id_value(value))};
  } else if constexpr (has_field_hook<T>) {
    return ErrorFieldValue{error_field_value(value)};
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
          numbers.push_back(static_cast<std::uint64_t>(error_id_value(item)));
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

// ---- one value behind a type-erased handle ----------------------------------------
//
// The per-kind work is only to point at the kind's fields: messages, debug
// forms, sources, field lists and comparisons run in base/error_type.cpp over
// a KindView, so each value type is printed by one set of functions however
// many kinds hold it, and each kind instantiates one small function.

struct FieldOps {
  void (*display)(std::string& out, const void* value);
  void (*debug)(std::string& out, const void* value);
  // Eight lowercase hexadecimal digits for an integer, else the display text.
  void (*hex8)(std::string& out, const void* value);
  // False when the value has no attribute form.
  bool (*field)(const void* value, ErrorFieldValue& out);
  // The value as an error, or null when it is not one.
  const Error* (*error)(const void* value);
  bool (*equal)(const void* a, const void* b);
};

template <class T>
struct FieldOpsOf {
  static const T& of(const void* value) { return *static_cast<const T*>(value); }
  static void display(std::string& out, const void* value) { write_display(out, of(value)); }
  static void debug(std::string& out, const void* value) { write_debug(out, of(value)); }
  static void hex8(std::string& out, const void* value) {
    if constexpr (std::integral<T>) {
      out += format_hex8(static_cast<std::uint32_t>(of(value))).substr(2);
    } else {
      write_display(out, of(value));
    }
  }
  static bool field(const void* value, ErrorFieldValue& out) {
    auto converted = field_value(of(value));
    if (!converted) return false;
    out = std::move(*converted);
    return true;
  }
  static const Error* error(const void* value) { return as_error(of(value)); }
  static bool equal(const void* a, const void* b) {
    if constexpr (std::equality_comparable<T>) {
      return of(a) == of(b);
    } else {
      // Only reached by error types that do not compare their kinds.
      return false;
    }
  }
  static constexpr FieldOps table{&display, &debug, &hex8, &field, &error, &equal};
};

struct FieldRef {
  const void* value = nullptr;
  const FieldOps* ops = nullptr;
};

inline constexpr std::size_t kMaxKindFields = 16;

// What an error kind tells about itself, without its type.
struct KindView {
  std::string_view name;  // the variant name, or the record's type name
  std::string_view message_template;
  // A kind that writes its message itself (then the template is unused).
  void (*write_message)(std::string& out, const void* kind) = nullptr;
  const void* kind = nullptr;
  SourceRule source_rule = SourceRule::None;
  std::size_t source_index = 0;  // field_count when no field is the source
  const std::string_view* field_names = nullptr;
  std::size_t field_count = 0;
  std::array<FieldRef, kMaxKindFields> fields{};
};

// The out-of-line work over a view (base/error_type.cpp).
void write_view_message(std::string& out, const KindView& view);
void write_view_debug(std::string& out, const KindView& view);
const Error* view_source(const KindView& view);
const Error* view_inner(const KindView& view);
std::vector<ErrorField> view_fields(const KindView& view);
bool view_equal(const KindView& a, const KindView& b);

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

// ---- one kind -----------------------------------------------------------------------

template <class Kind>
KindView view_of_kind(const Kind& kind, std::string_view shown_name) {
  KindView view;
  view.name = shown_name;
  view.kind = &kind;
  if constexpr (requires(std::string & out) { kind.write_message(out); }) {
    // A kind whose message is more than a template writes it itself.
    view.write_message = [](std::string& out, const void* k) {
      static_cast<const Kind*>(k)->write_message(out);
    };
  } else {
    static_assert(template_is_valid<Kind>(), "message template names an unknown field");
    view.message_template = Kind::message_template;
  }
  view.source_rule = Kind::source_rule;
  view.source_index = field_index<Kind>(Kind::source_field);
  view.field_names = Kind::field_names.data();
  view.field_count = Kind::field_names.size();
  static_assert(Kind::field_names.size() <= kMaxKindFields, "too many fields in one error kind");
  std::apply(
      [&](const auto&... values) {
        std::size_t i = 0;
        ((view.fields[i++] = FieldRef{&values, &FieldOpsOf<std::decay_t<decltype(values)>>::table}),
         ...);
      },
      kind.refs());
  return view;
}

template <class Kind>
void write_kind_message(std::string& out, const Kind& kind) {
  write_view_message(out, view_of_kind(kind, {}));
}

template <class Kind>
void write_kind_debug(std::string& out, const Kind& kind, std::string_view shown_name) {
  write_view_debug(out, view_of_kind(kind, shown_name));
}

template <class Kind>
const Error* kind_source(const Kind& kind) {
  return view_source(view_of_kind(kind, {}));
}

// The wrapped error of a kind whose message is its one inner error's
// message unchanged; null for every other kind.
template <class Kind>
const Error* kind_inner(const Kind& kind) {
  return view_inner(view_of_kind(kind, {}));
}

template <class Kind>
std::vector<ErrorField> kind_fields(const Kind& kind) {
  return view_fields(view_of_kind(kind, {}));
}

template <class Kind>
bool kind_equal(const Kind& a, const Kind& b) {
  return view_equal(view_of_kind(a, {}), view_of_kind(b, {}));
}

// ---- over a variant ---------------------------------------------------------------
//
// Each operation on a variant runs through a table indexed by the variant's
// index, with one small function per kind, instead of std::visit: the
// visitation machinery, instantiated once per operation and per error type,
// was most of what an error type's .cpp cost to compile.

template <class Variant, std::size_t I>
KindView view_at(const Variant& value) {
  using Kind = std::variant_alternative_t<I, Variant>;
  return view_of_kind(*std::get_if<I>(&value), Kind::variant_name);
}

// Builds in `storage` the variant holding the kind at I, copied or moved from
// *kind.
template <class Variant, std::size_t I>
void construct_alternative(void* storage, const void* kind, bool rvalue) {
  using Kind = std::variant_alternative_t<I, Variant>;
  if (rvalue) {
    Kind& from = *static_cast<Kind*>(const_cast<void*>(kind));
    ::new (storage) Variant(std::in_place_index<I>, std::move(from));
  } else {
    ::new (storage) Variant(std::in_place_index<I>, *static_cast<const Kind*>(kind));
  }
}

template <class Variant>
struct VariantTables {
  using Indices = std::make_index_sequence<std::variant_size_v<Variant>>;
  static constexpr auto views = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<KindView (*)(const Variant&), sizeof...(I)>{&view_at<Variant, I>...};
  }(Indices{});
  static constexpr auto constructs = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<void (*)(void*, const void*, bool), sizeof...(I)>{
        &construct_alternative<Variant, I>...};
  }(Indices{});
  static constexpr auto names = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<std::string_view, sizeof...(I)>{
        std::variant_alternative_t<I, Variant>::variant_name...};
  }(Indices{});
};

// The index of the kind held; a variant left without a value by a failed
// assignment is reported as std::visit would.
template <class Variant>
std::size_t held_index(const Variant& value) {
  if (value.valueless_by_exception()) throw std::bad_variant_access{};
  return value.index();
}

template <class Variant>
KindView view_of(const Variant& value) {
  return VariantTables<Variant>::views[held_index(value)](value);
}

template <class Variant>
bool equal_of(const Variant& a, const Variant& b) {
  if (a.index() != b.index()) return false;
  return view_equal(view_of(a), view_of(b));
}

template <class Variant>
std::string_view variant_name_of(const Variant& value) {
  return VariantTables<Variant>::names[held_index(value)];
}

template <class Variant>
std::string message_of(const Variant& value) {
  std::string out;
  write_view_message(out, view_of(value));
  return out;
}

template <class Variant>
std::string debug_of(const Variant& value) {
  std::string out;
  write_view_debug(out, view_of(value));
  return out;
}

template <class Variant>
const Error* source_of(const Variant& value) {
  return view_source(view_of(value));
}

template <class Variant>
const Error* inner_of(const Variant& value) {
  return view_inner(view_of(value));
}

template <class Variant>
std::vector<ErrorField> fields_of(const Variant& value) {
  return view_fields(view_of(value));
}

// The same over the raw storage an error type holds its variant in, for
// error types whose .cpp writes some members by hand.
template <class Variant>
std::string_view variant_name_of(const VariantValue<Variant>& value) {
  return variant_name_of(value.get());
}
template <class Variant>
std::string message_of(const VariantValue<Variant>& value) {
  return message_of(value.get());
}
template <class Variant>
std::string debug_of(const VariantValue<Variant>& value) {
  return debug_of(value.get());
}
template <class Variant>
const Error* source_of(const VariantValue<Variant>& value) {
  return source_of(value.get());
}
template <class Variant>
const Error* inner_of(const VariantValue<Variant>& value) {
  return inner_of(value.get());
}
template <class Variant>
std::vector<ErrorField> fields_of(const VariantValue<Variant>& value) {
  return fields_of(value.get());
}
template <class Variant>
bool equal_of(const VariantValue<Variant>& a, const VariantValue<Variant>& b) {
  return equal_of(a.get(), b.get());
}

// ---- the variant behind an error type --------------------------------------------

template <class Variant>
void construct_variant(VariantValue<Variant>& value, std::size_t index, void* kind, bool rvalue) {
  static_assert(sizeof(Variant) <= sizeof(VariantValue<Variant>) &&
                    alignof(Variant) <= alignof(VariantValue<Variant>),
                "the variant does not fit the room reserved for it");
  VariantTables<Variant>::constructs[index](value.place(), kind, rvalue);
}

template <class Variant>
void copy_variant(VariantValue<Variant>& to, const Variant& from) {
  VariantTables<Variant>::constructs[held_index(from)](to.place(), view_of(from).kind, false);
}

template <class Variant>
void move_variant(VariantValue<Variant>& to, Variant& from) noexcept {
  VariantTables<Variant>::constructs[held_index(from)](to.place(), view_of(from).kind, true);
}

// Copy assignment: the copy is made first, so a failed copy leaves `to` as it
// was.
template <class Variant>
void copy_assign_variant(VariantValue<Variant>& to, const Variant& from) {
  if (&to.get() == &from) return;
  VariantValue<Variant> copy;
  copy_variant(copy, from);
  std::destroy_at(&to.get());
  move_variant(to, copy.get());
  std::destroy_at(&copy.get());
}

template <class Variant>
void move_assign_variant(VariantValue<Variant>& to, Variant& from) noexcept {
  if (&to.get() == &from) return;
  std::destroy_at(&to.get());
  move_variant(to, from);
}

template <class Variant>
const void* kind_if(const VariantValue<Variant>& value, std::size_t index) {
  const Variant& held = value.get();
  if (held.index() != index) return nullptr;
  return view_of(held).kind;
}

}  // namespace tarvex::error_detail

// The members TARVEX_ERROR_TYPE declares that every error type defines the
// same way: copies, moves, destructor and the transparent wrapper's inner
// error. An error type that writes its other members by hand still defines
// these with this macro. Use inside the error type's namespace in its .cpp.
#define TARVEX_DEFINE_ERROR_VALUE_MEMBERS(TypeName)                                          \
  TypeName::TypeName(const TypeName& other) : ::tarvex::Error(other) {                       \
    ::tarvex::error_detail::copy_variant(value_, other.value_.get());                        \
  }                                                                                          \
  TypeName::TypeName(TypeName&& other) noexcept : ::tarvex::Error(other) {                   \
    ::tarvex::error_detail::move_variant(value_, other.value_.get());                        \
  }                                                                                          \
  TypeName& TypeName::operator=(const TypeName& other) {                                     \
    ::tarvex::error_detail::copy_assign_variant(value_, other.value_.get());                 \
    return *this;                                                                            \
  }                                                                                          \
  TypeName& TypeName::operator=(TypeName&& other) noexcept {                                 \
    ::tarvex::error_detail::move_assign_variant(value_, other.value_.get());                 \
    return *this;                                                                            \
  }                                                                                          \
  TypeName::~TypeName() { std::destroy_at(&value_.get()); }                                  \
  void TypeName::construct_kind(std::size_t index, void* kind, bool rvalue) {                \
    ::tarvex::error_detail::construct_variant(value_, index, kind, rvalue);                  \
  }                                                                                          \
  const void* TypeName::kind_if(std::size_t index) const {                                   \
    return ::tarvex::error_detail::kind_if(value_, index);                                   \
  }                                                                                          \
  const TypeName::Variant& TypeName::variant() const { return value_.get(); }                \
  const ::tarvex::Error* TypeName::inner() const {                                           \
    return ::tarvex::error_detail::inner_of(value_);                                         \
  }                                                                                          \
  static_assert(true)

// Defines the members TARVEX_ERROR_TYPE declared.

#define TARVEX_DEFINE_ERROR_TYPE(TypeName)                                                     \
  TARVEX_DEFINE_ERROR_VALUE_MEMBERS(TypeName);                                                 \
  std::string_view TypeName::type_name() const { return error_name; }                          \
  std::string_view TypeName::variant_name() const {                                            \
    return ::tarvex::error_detail::variant_name_of(value_);                                    \
  }                                                                                            \
  std::string TypeName::message() const { return ::tarvex::error_detail::message_of(value_); } \
  std::string TypeName::debug() const { return ::tarvex::error_detail::debug_of(value_); }     \
  const ::tarvex::Error* TypeName::source() const {                                            \
    return ::tarvex::error_detail::source_of(value_);                                          \
  }                                                                                            \
  std::vector<::tarvex::ErrorField> TypeName::fields() const {                                 \
    return ::tarvex::error_detail::fields_of(value_);                                          \
  }                                                                                            \
  bool operator==(const TypeName& a, const TypeName& b) {                                      \
    return ::tarvex::error_detail::equal_of(a.value_, b.value_);                               \
  }                                                                                            \
  static_assert(true)

// Defines the members TARVEX_ERROR_RECORD_TYPE declared.
#define TARVEX_DEFINE_ERROR_RECORD_TYPE(TypeName)                        \
  std::string_view TypeName::type_name() const { return error_name; }    \
  std::string_view TypeName::variant_name() const { return error_name; } \
  std::string TypeName::message() const {                                \
    std::string out;                                                     \
    ::tarvex::error_detail::write_kind_message(out, value_);             \
    return out;                                                          \
  }                                                                      \
  std::string TypeName::debug() const {                                  \
    std::string out;                                                     \
    ::tarvex::error_detail::write_kind_debug(out, value_, error_name);   \
    return out;                                                          \
  }                                                                      \
  const ::tarvex::Error* TypeName::source() const {                      \
    return ::tarvex::error_detail::kind_source(value_);                  \
  }                                                                      \
  std::vector<::tarvex::ErrorField> TypeName::fields() const {           \
    return ::tarvex::error_detail::kind_fields(value_);                  \
  }                                                                      \
  bool operator==(const TypeName& a, const TypeName& b) {                \
    return ::tarvex::error_detail::kind_equal(a.value_, b.value_);       \
  }                                                                      \
  static_assert(true)

// Defines the members TARVEX_ERROR_PLAIN_RECORD declared.
#define TARVEX_DEFINE_ERROR_PLAIN_RECORD(TypeName)                       \
  std::string_view TypeName::type_name() const { return error_name; }    \
  std::string_view TypeName::variant_name() const { return error_name; } \
  std::string TypeName::message() const {                                \
    std::string out;                                                     \
    ::tarvex::error_detail::write_kind_message(out, *this);              \
    return out;                                                          \
  }                                                                      \
  std::string TypeName::debug() const {                                  \
    std::string out;                                                     \
    ::tarvex::error_detail::write_kind_debug(out, *this, error_name);    \
    return out;                                                          \
  }                                                                      \
  std::vector<::tarvex::ErrorField> TypeName::fields() const {           \
    return ::tarvex::error_detail::kind_fields(*this);                   \
  }                                                                      \
  bool operator==(const TypeName& a, const TypeName& b) {                \
    return ::tarvex::error_detail::kind_equal(a, b);                     \
  }                                                                      \
  static_assert(true)
