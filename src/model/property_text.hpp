// Property text and property value kinds: the vocabulary shared by property
// stores and the errors that report on them.
#pragma once

#include <atomic>
#include <compare>
#include <cstring>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace tarvex::model {

namespace detail {
// The shared, immutable body of a non-empty PropertyText. `refs` counts the
// texts holding it; the texts that name the library's own property keys are
// static bodies with `refs` zero, never counted and never freed. A counted
// body and its bytes are one allocation: the bytes follow the body.
struct TextRep {
  mutable std::atomic<std::uint32_t> refs;
  std::size_t size = 0;
  // The first eight bytes of the text, zero-padded: most comparisons of keys
  // end here.
  std::uint64_t prefix = 0;
  const char* bytes = nullptr;
};

}  // namespace detail

// The first eight bytes of a text, zero-padded, as `detail::TextRep::prefix`:
// the prefix `PropertyText::equals` takes with its key.
inline std::uint64_t text_prefix(std::string_view text) {
  std::uint64_t prefix = 0;
  // An empty view may carry no pointer at all, which memcpy must not see.
  if (!text.empty()) std::memcpy(&prefix, text.data(), text.size() < 8 ? text.size() : 8);
  return prefix;
}

// An owned UTF-8 text used for every property key, every string value and
// every SD field. Texts compare as byte strings: byte by byte as unsigned
// values, a proper prefix first.
//
// A text is one pointer: copies share an immutable body (an atomic count),
// the empty text has none, and the library's own property keys
// ("__computedProps", "_CIPRank", ...) are static bodies, so that the keys
// stored on every atom cost neither an allocation nor a count, and compare
// equal by address.
class PropertyText {
 public:
  PropertyText() = default;
  PropertyText(std::string text);
  PropertyText(std::string_view text);
  PropertyText(const char* text) : PropertyText(std::string_view(text)) {}

  PropertyText(const PropertyText& other) noexcept : rep_(other.rep_) { retain(); }
  PropertyText(PropertyText&& other) noexcept : rep_(std::exchange(other.rep_, nullptr)) {}
  PropertyText& operator=(const PropertyText& other) noexcept {
    if (rep_ != other.rep_) {
      other.retain();
      release();
      rep_ = other.rep_;
    }
    return *this;
  }
  PropertyText& operator=(PropertyText&& other) noexcept {
    if (this != &other) {
      release();
      rep_ = std::exchange(other.rep_, nullptr);
    }
    return *this;
  }
  ~PropertyText() { release(); }

  [[nodiscard]] std::string_view view() const {
    return rep_ == nullptr ? std::string_view() : std::string_view(rep_->bytes, rep_->size);
  }
  // A copy of the bytes.
  [[nodiscard]] std::string str() const { return std::string(view()); }
  [[nodiscard]] bool empty() const { return rep_ == nullptr; }
  [[nodiscard]] std::size_t size() const { return rep_ == nullptr ? 0 : rep_->size; }

  // Whether the text equals `key`, whose prefix is `key_prefix`.
  [[nodiscard]] bool equals(std::string_view key, std::uint64_t key_prefix) const {
    if (rep_ == nullptr) return key.empty();
    if (rep_->prefix != key_prefix || rep_->size != key.size()) return false;
    return key.size() <= 8 ||
           std::memcmp(rep_->bytes + 8, key.data() + 8, key.size() - 8) == 0;
  }

  // Whether both texts share one body (then they are equal).
  [[nodiscard]] bool same_body(const PropertyText& other) const { return rep_ == other.rep_; }
  // The position of the text among the library's own property keys, or -1.
  [[nodiscard]] int library_key_index() const;
  // The number of library keys, and the key at a position.
  static std::size_t library_key_count();
  static std::string_view library_key(std::size_t index);

  // std::string_view compares through char_traits<char>, which orders bytes
  // as unsigned char: exactly the byte order keys need.
  friend bool operator==(const PropertyText& a, const PropertyText& b) {
    return a.rep_ == b.rep_ || a.view() == b.view();
  }
  friend std::strong_ordering operator<=>(const PropertyText& a, const PropertyText& b) {
    return a.view().compare(b.view()) <=> 0;
  }
  friend bool operator==(const PropertyText& a, std::string_view b) { return a.view() == b; }
  friend std::strong_ordering operator<=>(const PropertyText& a, std::string_view b) {
    return a.view().compare(b) <=> 0;
  }
  friend bool operator==(const PropertyText& a, const char* b) {
    return a.view() == std::string_view(b);
  }
  friend std::strong_ordering operator<=>(const PropertyText& a, const char* b) {
    return a.view().compare(b) <=> 0;
  }

 private:
  void retain() const noexcept {
    if (rep_ != nullptr && rep_->refs.load(std::memory_order_relaxed) != 0) {
      rep_->refs.fetch_add(1, std::memory_order_relaxed);
    }
  }
  void release() noexcept {
    if (rep_ != nullptr && rep_->refs.load(std::memory_order_relaxed) != 0) release_slow();
  }
  void release_slow() noexcept;

  const detail::TextRep* rep_ = nullptr;
};

// "PropertyText([97, 98])": the text's bytes in decimal.
std::string debug_string(const PropertyText& text);

// The bracketed decimal byte list of a text: "[97, 98]".
std::string byte_list_string(std::string_view bytes);

// The kind of a property value, an 8-bit code.
enum class PropertyValueKind : std::uint8_t {
  String = 0,
  Int = 1,
  UInt = 2,
  IntVector = 3,
  StringVector = 4,
  Double = 5,
  Bool = 6,
};

// "String", "Int", "UInt", "IntVector", "StringVector", "Double", "Bool".
std::string_view name(PropertyValueKind kind);

}  // namespace tarvex::model
