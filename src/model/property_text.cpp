#include "model/property_text.hpp"

namespace tarvex::model {

std::string byte_list_string(std::string_view bytes) {
  std::string out = "[";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out += ", ";
    out += std::to_string(static_cast<unsigned>(static_cast<unsigned char>(bytes[i])));
  }
  out += "]";
  return out;
}

std::string debug_string(const PropertyText& text) {
  return "PropertyText(" + byte_list_string(text.view()) + ")";
}

std::string_view name(PropertyValueKind kind) {
  switch (kind) {
    case PropertyValueKind::String:
      return "String";
    case PropertyValueKind::Int:
      return "Int";
    case PropertyValueKind::UInt:
      return "UInt";
    case PropertyValueKind::IntVector:
      return "IntVector";
    case PropertyValueKind::StringVector:
      return "StringVector";
    case PropertyValueKind::Double:
      return "Double";
    case PropertyValueKind::Bool:
      return "Bool";
  }
  return "<invalid>";
}

}  // namespace tarvex::model
