/*
 * Turns byte texts into the bodies that PropertyText points to, and renders texts and value kinds
 * for display. Construction first looks the text up among the library keys and uses a static body
 * on a match; any other nonempty text gets a heap body of its own. The refs count tells the two
 * apart: static bodies hold 0 and heap bodies start at 1. library_key_index relies on that, and
 * release_slow frees a heap body when its last reference goes.
 */
#include "model/property_text.hpp"

#include <array>
#include <cstring>
#include <new>

namespace tarvex::model {

namespace {

// The property keys the library itself stores on atoms, bonds and molecules
// while reading, perceiving and writing: texts equal to one of them share a
// static body.
constexpr std::array<std::string_view, 41> kLibraryKeys = {
    "__computedProps",        "_CIPRank",
    "_CIPCode",               "_ChiralityPossible",
    "_StereochemDone",        "numArom",
    "_ringStereoAtoms",       "_ringStereochemCand",
    "_chiralPermutation",     "_UnknownStereo",
    "_CanonicalRankingNumber", "molAtomMapNumber",
    "dummyLabel",             "_MolFileBondCfg",
    "_brokenChirality",       "_MolFileBondEndPts",
    "_fromAttchpt",           "_needsDetectBondStereo",
    "_needsDetectAtomStereo", "_TraversalRingClosureBond",
    "_TraversalBondIndexOrder", "_SmilesStart",
    "_RingClosures",          "_QueryAtomGenericLabel",
    "_unspecifiedOrder",      "_supplementalSmilesLabel",
    "_stereoGroup",           "_molLinkNodes",
    "_cxsmilesindex",         "_cxsmilesBondIdx",
    "_ChiralAtomRank",        "_CXSMILES_Data",
    "_MolFileBondAttach",     "molParity",
    "_sgTracker",             "_AP",
    "_MolFileInfo",           "_MolFileComments",
    "_MolFileChiralFlag",     "_MolFileBondType",
    "_MolFileBondStereo",
};

// One static body per library key, in the order of kLibraryKeys. The bytes point at the string
// literals, so nothing is copied or freed.
struct LibraryTexts {
  std::array<detail::TextRep, kLibraryKeys.size()> reps;
  LibraryTexts() {
    for (std::size_t i = 0; i < kLibraryKeys.size(); ++i) {
      reps[i].refs.store(0, std::memory_order_relaxed);
      reps[i].size = kLibraryKeys[i].size();
      reps[i].prefix = text_prefix(kLibraryKeys[i]);
      reps[i].bytes = kLibraryKeys[i].data();
    }
  }
};

const LibraryTexts& library_texts() {
  // Built once, on first use, and never moved, so pointers into reps stay valid and their offsets
  // give the key index.
  static const LibraryTexts texts;
  return texts;
}

constexpr std::size_t kLongestLibraryKey = 32;

// The library keys grouped by length: keys of length n are
// kLibraryKeys[by_length[index[n]] .. by_length[index[n + 1]]), so a text is
// compared only with the few keys of its own length.
struct KeysByLength {
  // Two entries more than the longest length: one for length 0 and one end mark, so index[n + 1]
  // exists even for n = 32.
  std::array<std::uint8_t, kLongestLibraryKey + 2> index{};
  std::array<std::uint8_t, kLibraryKeys.size()> by_length{};
  constexpr KeysByLength() {
    std::size_t filled = 0;
    for (std::size_t length = 0; length <= kLongestLibraryKey; ++length) {
      // Start of this length's run. "_AP" is the only key of length 3 and none is shorter, so
      // index[3] is 0, index[4] is 1 and by_length[0] is 35, its place in the table.
      index[length] = static_cast<std::uint8_t>(filled);
      for (std::size_t i = 0; i < kLibraryKeys.size(); ++i) {
        if (kLibraryKeys[i].size() == length) by_length[filled++] = static_cast<std::uint8_t>(i);
      }
    }
    index[kLongestLibraryKey + 1] = static_cast<std::uint8_t>(filled);
  }
};
constexpr KeysByLength kKeysByLength;
static_assert(kKeysByLength.index[kLongestLibraryKey + 1] == kLibraryKeys.size(),
              "every library key is at most kLongestLibraryKey bytes long");

const detail::TextRep* library_text(std::string_view text) {
  // Every library key starts with '_', 'n', 'm' or 'd'; most other texts are
  // turned away by that test alone.
  if (text.size() < 3 || text.size() > kLongestLibraryKey) return nullptr;
  const char first = text.front();
  if (first != '_' && first != 'n' && first != 'm' && first != 'd') return nullptr;
  for (std::size_t k = kKeysByLength.index[text.size()]; k < kKeysByLength.index[text.size() + 1];
       ++k) {
    const std::size_t i = kKeysByLength.by_length[k];
    if (std::memcmp(kLibraryKeys[i].data(), text.data(), text.size()) == 0) {
      return &library_texts().reps[i];
    }
  }
  return nullptr;
}

// A counted body with a copy of the bytes after it, in one allocation.
const detail::TextRep* new_text(std::string_view text) {
  // The bytes sit directly behind the body, so one delete releases both.
  void* memory = ::operator new(sizeof(detail::TextRep) + text.size());
  char* bytes = static_cast<char*>(memory) + sizeof(detail::TextRep);
  std::memcpy(bytes, text.data(), text.size());
  auto* rep = new (memory) detail::TextRep{};
  // The count of 1 belongs to the PropertyText being constructed.
  rep->refs.store(1, std::memory_order_relaxed);
  rep->size = text.size();
  rep->prefix = text_prefix(text);
  rep->bytes = bytes;
  return rep;
}

}  // namespace

// The bytes are copied even from an rvalue string; its buffer is not taken over.
PropertyText::PropertyText(std::string text) : PropertyText(std::string_view(text)) {}

PropertyText::PropertyText(std::string_view text) {
  // An empty text needs no body and allocates nothing.
  if (text.empty()) return;
  rep_ = library_text(text);
  if (rep_ == nullptr) rep_ = new_text(text);
}

int PropertyText::library_key_index() const {
  // A live heap body counts at least 1, so 0 identifies a static one. Empty texts and heap texts
  // give -1.
  if (rep_ == nullptr || rep_->refs.load(std::memory_order_relaxed) != 0) return -1;
  // The position in reps equals the position in kLibraryKeys: "_CIPRank" gives 1.
  return static_cast<int>(rep_ - library_texts().reps.data());
}

std::size_t PropertyText::library_key_count() { return kLibraryKeys.size(); }

// Unchecked: index must be below library_key_count().
std::string_view PropertyText::library_key(std::size_t index) { return kLibraryKeys[index]; }

void PropertyText::release_slow() noexcept {
  // Needs a counted body: lowering a static body's 0 would break the test in library_key_index.
  // The acquire-release order makes other holders' earlier uses happen before the free.
  if (rep_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    // Destroyed by hand because new_text placed the body in raw memory from operator new.
    rep_->~TextRep();
    ::operator delete(const_cast<detail::TextRep*>(rep_));
  }
  rep_ = nullptr;
}

std::string byte_list_string(std::string_view bytes) {
  std::string out = "[";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out += ", ";
    // Going through unsigned char keeps high bytes in 128 to 255 where char is signed. "AB" gives
    // "[65, 66]" and the byte 0xC3 gives 195.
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
  // Reached only by a value outside the enumerators, such as one cast from a raw number.
  return "<invalid>";
}

}  // namespace tarvex::model
