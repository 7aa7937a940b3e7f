// Property text and property value kinds: the vocabulary shared by property
// stores and the errors that report on them.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace tarvex::model {

// An owned UTF-8 text used for every property key, every string value and
// every SD field. Texts compare as byte strings: byte by byte as unsigned
// values, a proper prefix first.
class PropertyText {
 public:
  PropertyText() = default;
  PropertyText(std::string text) : text_(std::move(text)) {}
  PropertyText(std::string_view text) : text_(text) {}
  PropertyText(const char* text) : text_(text) {}

  [[nodiscard]] std::string_view view() const { return text_; }
  [[nodiscard]] const std::string& str() const { return text_; }
  [[nodiscard]] bool empty() const { return text_.empty(); }
  [[nodiscard]] std::size_t size() const { return text_.size(); }

  // std::string compares through char_traits<char>, which orders bytes as
  // unsigned char: exactly the byte order keys need.
  friend bool operator==(const PropertyText&, const PropertyText&) = default;
  friend std::strong_ordering operator<=>(const PropertyText& a, const PropertyText& b) {
    return a.view().compare(b.view()) <=> 0;
  }
  friend bool operator==(const PropertyText& a, std::string_view b) { return a.view() == b; }
  friend std::strong_ordering operator<=>(const PropertyText& a, std::string_view b) {
    return a.view().compare(b) <=> 0;
  }
  friend bool operator==(const PropertyText& a, const char* b) { return a.view() == b; }
  friend std::strong_ordering operator<=>(const PropertyText& a, const char* b) {
    return a.view().compare(b) <=> 0;
  }

 private:
  std::string text_;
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
