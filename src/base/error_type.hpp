// The machinery every error type of the library is declared with.
//
// An error type is a class implementing tarvex::Error over a std::variant of
// small structs, one per error kind. Each kind is declared once, with its
// name, its message template and its fields:
//
//   class KekulizeError final : public tarvex::Error {
//    public:
//     TARVEX_ERROR_VARIANT(CandidateAtomOutOfRange,
//                          "candidate atom {atom} is outside {atom_count} topology atoms",
//                          (model::AtomId, atom), (std::uint64_t, atom_count));
//     TARVEX_ERROR_WRAP(InvalidTopology, "invalid topology: {0}", Box<model::TopologyError>);
//     TARVEX_ERROR_TRANSPARENT(Valence, Box<model::AtomValenceError>);
//     using Variant = std::variant<CandidateAtomOutOfRange, InvalidTopology, Valence>;
//     TARVEX_ERROR_TYPE(KekulizeError);
//   };
//
// and the .cpp of the error type says TARVEX_DEFINE_ERROR_TYPE(KekulizeError)
// after including "base/error_type_impl.hpp" (or a header that adds the
// printing of its own value types, such as "errors/error_type_impl.hpp"),
// which holds the templates that fill the message, print the debug form, find
// the source and list the fields.
//
// Message templates: "{name}" is replaced by the field's display text (ids as
// bare numbers, enum values by member name, inner errors by their message,
// optionals, lists and property texts by their debug form), "{name:?}" by its
// debug form, "{name:08x}" by eight lowercase hexadecimal digits and
// "{name:lower}" by the display text in lower case. A kind
// holding one unnamed value refers to it as "{0}". Every placeholder is
// checked against the field names at compile time.
//
// A kind whose message is not a plain template (a clause that depends on a
// field) is written out as a struct by hand with the same static members and
// a `void write_message(std::string&) const`.
//
// A kind that several error types carry with the same name, message and
// fields is declared once at namespace scope with the same macros and named
// in each class by `using Name = ...;` ("errors/shared_kinds.hpp").
//
// `refs()` is a template so that its tuple type, and the comparison of kinds
// (done field by field in the .cpp), are only instantiated where the error
// type is defined, not in every file that includes its header.
//
// Sources: a kind declared with TARVEX_ERROR_VARIANT or TARVEX_ERROR_WRAP has
// as source its field named `source` or its unnamed value, when that is an
// error (TARVEX_ERROR_VARIANT_SOURCE names another field);
// TARVEX_ERROR_TRANSPARENT forwards the inner error's own source; the
// _NO_SOURCE forms have none. A kind whose message is its one inner error's
// message unchanged ("{0}") is a transparent wrapper: `inner()` returns that
// error whatever the source rule.
//
// Value types the machinery does not know (ids, texts of a higher layer) are
// printed through functions found by argument-dependent lookup in the value's
// namespace; see "base/error_type_impl.hpp".
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/error.hpp"

namespace tarvex {

// An inner error held behind an owning pointer, copied deeply, so that the
// size of an error does not grow with the depth of the errors it wraps.
template <class E>
class Box {
 public:
  using element_type = E;

  Box(E value) : ptr_(std::make_unique<E>(std::move(value))) {}
  // Lets a caller write a kind of E where a Box<E> is expected.
  template <class U>
  requires(!std::same_as<std::remove_cvref_t<U>, Box> && !std::same_as<std::remove_cvref_t<U>, E> &&
           std::constructible_from<E, U&&>) Box(U&& value)
      : ptr_(std::make_unique<E>(std::forward<U>(value))) {}

  // A moved-from Box still holds a (moved-from) value, so an error that was
  // moved from can still print itself instead of dereferencing null.
  Box(const Box& other) : ptr_(std::make_unique<E>(*other.ptr_)) {}
  Box(Box&& other) : ptr_(std::make_unique<E>(std::move(*other.ptr_))) {}
  Box& operator=(const Box& other) {
    if (this != &other) ptr_ = std::make_unique<E>(*other.ptr_);
    return *this;
  }
  Box& operator=(Box&& other) {
    if (this != &other) ptr_ = std::make_unique<E>(std::move(*other.ptr_));
    return *this;
  }
  ~Box() = default;

  [[nodiscard]] const E& get() const { return *ptr_; }
  [[nodiscard]] E& get() { return *ptr_; }
  const E& operator*() const { return *ptr_; }
  E& operator*() { return *ptr_; }
  const E* operator->() const { return ptr_.get(); }
  E* operator->() { return ptr_.get(); }

  friend bool operator==(const Box& a, const Box& b) requires std::equality_comparable<E> {
    return *a.ptr_ == *b.ptr_;
  }

 private:
  std::unique_ptr<E> ptr_;
};

// An inner error of any type, for the few places that wrap "an error of any
// kind". Held immutable and shared, so copies are cheap.
class AnyError {
 public:
  template <class E>
  requires std::derived_from<E, Error> AnyError(E error)
      : ptr_(std::make_shared<const E>(std::move(error))) {}

  // Moving shares like copying, so a moved-from AnyError stays valid.
  AnyError(const AnyError&) = default;
  AnyError(AnyError&& other) noexcept : ptr_(other.ptr_) {}
  AnyError& operator=(const AnyError&) = default;
  AnyError& operator=(AnyError&& other) noexcept {
    ptr_ = other.ptr_;
    return *this;
  }
  ~AnyError() = default;

  [[nodiscard]] const Error& get() const { return *ptr_; }
  const Error& operator*() const { return *ptr_; }
  const Error* operator->() const { return ptr_.get(); }

  // Equal when both show the same type, kind and message.
  friend bool operator==(const AnyError& a, const AnyError& b);

 private:
  std::shared_ptr<const Error> ptr_;
};

// Where the source of an error kind comes from.
enum class SourceRule {
  Own,      // the field named `source` or the unnamed value, when an error
  Forward,  // that inner error's own source (transparent wrapping)
  None,     // no source
};

namespace error_detail {

// A member that would clash with a keyword carries a trailing underscore
// (`template_`); its field name drops it.
consteval std::string_view field_name(std::string_view member) {
  return member.ends_with('_') ? member.substr(0, member.size() - 1) : member;
}

template <class... Names>
consteval auto field_name_array(Names... names) {
  return std::array<std::string_view, sizeof...(Names)>{field_name(names)...};
}

// Requires V to be one of the alternatives of a std::variant.
template <class V, class Variant>
struct is_alternative : std::false_type {};
template <class V, class... Ts>
struct is_alternative<V, std::variant<Ts...>> : std::bool_constant<(std::same_as<V, Ts> || ...)> {};

// The place of V among the alternatives of a std::variant. Like
// is_alternative, it reads the variant's arguments without instantiating the
// variant itself.
template <class V, class Variant>
struct alternative_index;
template <class V, class... Ts>
struct alternative_index<V, std::variant<Ts...>> {
  static constexpr std::size_t value = [] {
    constexpr bool same[] = {std::same_as<V, Ts>...};
    for (std::size_t i = 0; i < sizeof...(Ts); ++i) {
      if (same[i]) return i;
    }
    return sizeof...(Ts);
  }();
};

// Room for a std::variant over the given alternatives: the largest
// alternative, padded to the strictest alignment, then the index. The .cpp
// that defines an error type checks that the variant fits.
template <class Variant>
struct variant_room;
template <class... Ts>
struct variant_room<std::variant<Ts...>> {
  static constexpr std::size_t align = [] {
    std::size_t most = 1;
    for (std::size_t a : {alignof(Ts)...}) most = a > most ? a : most;
    return most;
  }();
  static constexpr std::size_t largest = [] {
    std::size_t most = 1;
    for (std::size_t s : {sizeof(Ts)...}) most = s > most ? s : most;
    return most;
  }();
  static constexpr std::size_t index_bytes = sizeof...(Ts) < 255 ? 1 : sizeof(std::size_t);
  static constexpr std::size_t round_up(std::size_t n) { return (n + align - 1) / align * align; }
  static constexpr std::size_t size = round_up(round_up(largest) + index_bytes);
};

// The variant of an error type, held as raw storage so that a header
// declaring error types never instantiates std::variant over their kinds:
// that instantiation (its traits over every kind, its storage union) is what
// a header of many error types would otherwise cost each file including it.
// The variant is built, copied and destroyed by the error type's members in
// its own .cpp (see TARVEX_DEFINE_ERROR_TYPE), the only place that needs the
// variant whole.
template <class Variant>
class VariantValue {
 public:
  VariantValue() = default;
  VariantValue(const VariantValue&) = delete;
  VariantValue& operator=(const VariantValue&) = delete;
  ~VariantValue() = default;

  [[nodiscard]] const Variant& get() const {
    return *std::launder(reinterpret_cast<const Variant*>(bytes_));
  }
  [[nodiscard]] Variant& get() { return *std::launder(reinterpret_cast<Variant*>(bytes_)); }
  [[nodiscard]] void* place() { return bytes_; }

  friend bool operator==(const VariantValue& a, const VariantValue& b) {
    return a.get() == b.get();
  }

 private:
  alignas(variant_room<Variant>::align) unsigned char bytes_[variant_room<Variant>::size];
};

}  // namespace error_detail

}  // namespace tarvex

// ---- preprocessor iteration over "(Type, name)" pairs -----------------------

#define TARVEX_ERRORS_PARENS ()
#define TARVEX_ERRORS_EXPAND(...) \
  TARVEX_ERRORS_EXPAND3(          \
      TARVEX_ERRORS_EXPAND3(TARVEX_ERRORS_EXPAND3(TARVEX_ERRORS_EXPAND3(__VA_ARGS__))))
#define TARVEX_ERRORS_EXPAND3(...) \
  TARVEX_ERRORS_EXPAND2(           \
      TARVEX_ERRORS_EXPAND2(TARVEX_ERRORS_EXPAND2(TARVEX_ERRORS_EXPAND2(__VA_ARGS__))))
#define TARVEX_ERRORS_EXPAND2(...) TARVEX_ERRORS_EXPAND1(TARVEX_ERRORS_EXPAND1(__VA_ARGS__))
#define TARVEX_ERRORS_EXPAND1(...) __VA_ARGS__

#define TARVEX_ERRORS_FOR_EACH(macro, ...) \
  __VA_OPT__(TARVEX_ERRORS_EXPAND(TARVEX_ERRORS_FOR_EACH_STEP(macro, __VA_ARGS__)))
#define TARVEX_ERRORS_FOR_EACH_STEP(macro, pair, ...) \
  macro pair __VA_OPT__(TARVEX_ERRORS_FOR_EACH_AGAIN TARVEX_ERRORS_PARENS(macro, __VA_ARGS__))
#define TARVEX_ERRORS_FOR_EACH_AGAIN() TARVEX_ERRORS_FOR_EACH_STEP

#define TARVEX_ERRORS_FOR_EACH_COMMA(macro, ...) \
  __VA_OPT__(TARVEX_ERRORS_EXPAND(TARVEX_ERRORS_FOR_EACH_COMMA_STEP(macro, __VA_ARGS__)))
#define TARVEX_ERRORS_FOR_EACH_COMMA_STEP(macro, pair, ...) \
  macro pair __VA_OPT__(                                    \
      , TARVEX_ERRORS_FOR_EACH_COMMA_AGAIN TARVEX_ERRORS_PARENS(macro, __VA_ARGS__))
#define TARVEX_ERRORS_FOR_EACH_COMMA_AGAIN() TARVEX_ERRORS_FOR_EACH_COMMA_STEP

#define TARVEX_ERRORS_MEMBER(Type, name) Type name;
#define TARVEX_ERRORS_NAME(Type, name) std::string_view(#name)
#define TARVEX_ERRORS_REF(Type, name) name

// ---- declaring error kinds ---------------------------------------------------

// The fields of a kind, each given as (Type, name): their names, the members
// and `refs()`, the fields as a tuple of references.
#define TARVEX_ERRORS_FIELDS(...)                                                  \
  static constexpr auto field_names = ::tarvex::error_detail::field_name_array(    \
      TARVEX_ERRORS_FOR_EACH_COMMA(TARVEX_ERRORS_NAME, __VA_ARGS__));              \
  TARVEX_ERRORS_FOR_EACH(TARVEX_ERRORS_MEMBER, __VA_ARGS__)                        \
  template <class = void>                                                          \
  [[nodiscard]] auto refs() const {                                                \
    return std::tie(TARVEX_ERRORS_FOR_EACH_COMMA(TARVEX_ERRORS_REF, __VA_ARGS__)); \
  }

#define TARVEX_ERRORS_KIND(Name, template_text, rule, source_name, ...)              \
  struct Name {                                                                      \
    static constexpr std::string_view variant_name = #Name;                          \
    static constexpr std::string_view message_template = template_text;              \
    static constexpr ::tarvex::SourceRule source_rule = rule;                        \
    static constexpr std::string_view source_field = #source_name;                   \
    TARVEX_ERRORS_FIELDS(__VA_ARGS__)                                                \
  }

// A kind holding one unnamed value kept in the member `member`.
#define TARVEX_ERRORS_INNER_KIND(Name, template_text, rule, Type, member) \
  struct Name {                                                           \
    static constexpr std::string_view variant_name = #Name;               \
    static constexpr std::string_view message_template = template_text;   \
    static constexpr ::tarvex::SourceRule source_rule = rule;             \
    static constexpr std::string_view source_field = "0";                 \
    static constexpr std::array<std::string_view, 1> field_names{"0"};    \
    Type member;                                                          \
    template <class = void>                                               \
    [[nodiscard]] auto refs() const {                                     \
      return std::tie(member);                                            \
    }                                                                     \
  }

// A kind with named fields, each given as (Type, name).
#define TARVEX_ERROR_VARIANT(Name, template_text, ...)               \
  TARVEX_ERRORS_KIND(Name, template_text, ::tarvex::SourceRule::Own, \
                     source __VA_OPT__(, ) __VA_ARGS__)
#define TARVEX_ERROR_VARIANT_NO_SOURCE(Name, template_text, ...)      \
  TARVEX_ERRORS_KIND(Name, template_text, ::tarvex::SourceRule::None, \
                     source __VA_OPT__(, ) __VA_ARGS__)
// A kind with named fields whose source is the field `source_name`.
#define TARVEX_ERROR_VARIANT_SOURCE(Name, source_name, template_text, ...) \
  TARVEX_ERRORS_KIND(Name, template_text, ::tarvex::SourceRule::Own,       \
                     source_name __VA_OPT__(, ) __VA_ARGS__)

// A kind holding one unnamed value, printed through "{0}".
#define TARVEX_ERROR_WRAP(Name, template_text, Type) \
  TARVEX_ERRORS_INNER_KIND(Name, template_text, ::tarvex::SourceRule::Own, Type, inner)
#define TARVEX_ERROR_WRAP_NO_SOURCE(Name, template_text, Type) \
  TARVEX_ERRORS_INNER_KIND(Name, template_text, ::tarvex::SourceRule::None, Type, inner)
// The same with the value in a member of another name (still printed as
// "{0}" and shown unnamed in the debug form), for kinds whose member name is
// part of their public shape.
#define TARVEX_ERROR_WRAP_MEMBER(Name, template_text, Type, member) \
  TARVEX_ERRORS_INNER_KIND(Name, template_text, ::tarvex::SourceRule::Own, Type, member)

// A kind whose message is exactly the inner error's message.
#define TARVEX_ERROR_TRANSPARENT(Name, Type) \
  TARVEX_ERRORS_INNER_KIND(Name, "{0}", ::tarvex::SourceRule::Forward, Type, inner)
#define TARVEX_ERROR_TRANSPARENT_NO_SOURCE(Name, Type) \
  TARVEX_ERRORS_INNER_KIND(Name, "{0}", ::tarvex::SourceRule::None, Type, inner)

// ---- declaring the error class ------------------------------------------------

// The members of an error type over its `Variant`. Place it after the kinds
// and `using Variant = std::variant<...>;`.
#define TARVEX_ERROR_TYPE(TypeName)                                                          \
 public:                                                                                     \
  static constexpr std::string_view error_name = #TypeName;                                  \
  template <class Kind>                                                                      \
  requires ::tarvex::error_detail::is_alternative<std::remove_cvref_t<Kind>, Variant>::value \
  TypeName(Kind&& kind) {                                                                    \
    construct_kind(                                                                          \
        ::tarvex::error_detail::alternative_index<std::remove_cvref_t<Kind>, Variant>::value,  \
        const_cast<void*>(static_cast<const void*>(std::addressof(kind))),                   \
        !std::is_lvalue_reference_v<Kind> && !std::is_const_v<std::remove_reference_t<Kind>>); \
  }                                                                                          \
  /* Building, copying, moving and destroying the variant happen once, in the */             \
  /* error type's .cpp, not in every file that passes an error along.         */             \
  TypeName(const TypeName&);                                                                 \
  TypeName(TypeName&&) noexcept;                                                             \
  TypeName& operator=(const TypeName&);                                                      \
  TypeName& operator=(TypeName&&) noexcept;                                                  \
  ~TypeName() override;                                                                      \
  [[nodiscard]] const Variant& variant() const;                                              \
  template <class Kind>                                                                      \
  [[nodiscard]] const Kind* get_if() const {                                                 \
    static_assert(::tarvex::error_detail::is_alternative<Kind, Variant>::value,             \
                  "not a kind of this error type");                                          \
    return static_cast<const Kind*>(                                                         \
        kind_if(::tarvex::error_detail::alternative_index<Kind, Variant>::value));           \
  }                                                                                          \
  [[nodiscard]] std::string_view type_name() const override;                                 \
  [[nodiscard]] std::string_view variant_name() const override;                              \
  [[nodiscard]] std::string message() const override;                                        \
  [[nodiscard]] std::string debug() const override;                                          \
  [[nodiscard]] const ::tarvex::Error* source() const override;                              \
  [[nodiscard]] const ::tarvex::Error* inner() const override;                               \
  [[nodiscard]] std::vector<::tarvex::ErrorField> fields() const override;                   \
  friend bool operator==(const TypeName& a, const TypeName& b);                              \
                                                                                             \
 private:                                                                                    \
  /* Builds the kind at `index` from *kind, moving from it when `rvalue`. */                 \
  void construct_kind(std::size_t index, void* kind, bool rvalue);                           \
  /* The kind held, when it is the one at `index`; else null. */                             \
  [[nodiscard]] const void* kind_if(std::size_t index) const;                                \
  ::tarvex::error_detail::VariantValue<Variant> value_;                                      \
                                                                                             \
 public:                                                                                     \
  static_assert(true)

// A record error type: one shape, no variants; its type name stands where a
// variant name would. Declare its one kind as `Record` with the kind macros.
#define TARVEX_ERROR_RECORD_TYPE(TypeName)                                 \
 public:                                                                   \
  static constexpr std::string_view error_name = #TypeName;                \
  TypeName(Record record) : value_(std::move(record)) {}                   \
  TypeName(const TypeName&) = default;                                     \
  TypeName(TypeName&&) = default;                                          \
  TypeName& operator=(const TypeName&) = default;                          \
  TypeName& operator=(TypeName&&) = default;                               \
  ~TypeName() override = default;                                          \
  [[nodiscard]] const Record& record() const { return value_; }            \
  [[nodiscard]] std::string_view type_name() const override;               \
  [[nodiscard]] std::string_view variant_name() const override;            \
  [[nodiscard]] std::string message() const override;                      \
  [[nodiscard]] std::string debug() const override;                        \
  [[nodiscard]] const ::tarvex::Error* source() const override;            \
  [[nodiscard]] std::vector<::tarvex::ErrorField> fields() const override; \
  friend bool operator==(const TypeName& a, const TypeName& b);            \
                                                                           \
 private:                                                                  \
  Record value_;                                                           \
                                                                           \
 public:                                                                   \
  static_assert(true)

// A record error type whose fields are public members of the class itself:
// the class is its own one kind, and its type name stands where a variant
// name would. The fields are given as (Type, name); the class writes its own
// constructor. It has no source.
#define TARVEX_ERROR_PLAIN_RECORD(TypeName, template_text, ...)                    \
 public:                                                                           \
  static constexpr std::string_view error_name = #TypeName;                        \
  static constexpr std::string_view message_template = template_text;              \
  static constexpr ::tarvex::SourceRule source_rule = ::tarvex::SourceRule::None;  \
  static constexpr std::string_view source_field = "source";                       \
  TARVEX_ERRORS_FIELDS(__VA_ARGS__)                                                \
  [[nodiscard]] std::string_view type_name() const override;                       \
  [[nodiscard]] std::string_view variant_name() const override;                    \
  [[nodiscard]] std::string message() const override;                              \
  [[nodiscard]] std::string debug() const override;                                \
  [[nodiscard]] const ::tarvex::Error* source() const override { return nullptr; } \
  [[nodiscard]] std::vector<::tarvex::ErrorField> fields() const override;         \
  friend bool operator==(const TypeName& a, const TypeName& b);                    \
  static_assert(true)
