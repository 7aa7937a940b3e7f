// The record the Avalon fingerprint works on and the reader that fills it.
//
// The fingerprint never looks at the molecule model: the molecule is written
// as MOL text and read back here into a flat record of texts and integers,
// which ring perception, aromaticity and the feature families then annotate
// in place. The reader follows the fixed-column V2000 layout (at most 999
// atoms and bonds) and hands a "V3000" counts line to the V3000 body reader,
// which fills the same record and marks it "V2000". Atoms are numbered from
// 1 in bonds, atom lists and messages. Every failure is one message text.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvex::fingerprints::avalon {

struct AvalonAtom {
  std::string symbol;
  std::string atom_text;
  float x = 0, y = 0, z = 0;
  std::int32_t mass_difference = 0;
  std::int32_t charge = 0;
  std::int32_t radical = 0;
  std::int32_t stereo_parity = 0;
  std::int32_t query_h_count = 0;  // 0 unspecified, else hydrogen count + 1
  std::int32_t stereo_care = 0;
  std::int32_t valence = 0;
  std::int32_t h0_designator = 0;
  std::int32_t reserved_rrr = 0;
  std::int32_t reserved_iii = 0;
  std::int32_t mapping = 0;
  std::int32_t inversion_retention = 0;
  std::int32_t exact_change = 0;
  std::int32_t substitution_count = 0;  // -2: substitution as drawn
  float atom_value = 0;
  std::int32_t ring_flags = 0;
  std::int32_t atom_class = 0;
};

struct AvalonBond {
  std::int32_t atoms[2] = {0, 0};  // 1-based, as written
  std::int32_t bond_type = 0;
  std::int32_t stereo_symbol = 0;
  std::int32_t reserved_xxx = 0;
  std::int32_t ring_flags = 0;
  std::int32_t topology = 0;
  std::int32_t reacting_center = 0;
  std::int64_t work_b = 0;
  std::int32_t bond_class = 0;
};

struct AvalonAtomList {
  std::string symbols;  // element symbols joined by ","
  std::int32_t atom = 0;
  bool is_inclusion_list = false;
};

struct AvalonSText {
  std::string text;
  float x = 0, y = 0;
};

struct AvalonMolecule {
  std::string name;
  std::string user_initials;
  std::string program_name = "DUMMY";
  std::string date;
  std::string time;
  std::string dimensionality;
  std::string comment;
  std::string version;
  std::vector<AvalonAtom> atoms;
  std::vector<AvalonBond> bonds;
  std::vector<AvalonAtomList> atom_lists;  // last list read first
  std::vector<AvalonSText> stext;
  std::vector<std::string> property_lines;
  std::int64_t registry_number = 0;
  std::int32_t scale1 = 0;
  float scale2 = 0;
  float energy = 0;
  std::int32_t obsolete_count = 0;
  std::int32_t chiral_flag = 0;
  std::int32_t work_flag = 0;
};

// One line at a time: a line ends at LF, CR or CR LF; a line longer than
// 4001 bytes is cut there and its rest read as the next line.
class AvalonLineReader {
 public:
  static constexpr std::size_t kMaxLine = 4001;

  explicit AvalonLineReader(std::string_view text);
  // The next line, or nothing at the end of the input. The common line, of
  // text without CR and ending at an LF within the length, is cut inline.
  std::optional<std::string_view> next() {
    if (!has_cr_ && !ended_ && at_ < text_.size()) {
      const std::size_t start = at_;
      const std::size_t window = std::min(text_.size() - start, kMaxLine);
      if (const void* lf = std::memchr(text_.data() + start, '\n', window)) {
        const auto end = static_cast<std::size_t>(static_cast<const char*>(lf) - text_.data());
        at_ = end + 1;
        // Inside the text by construction: no bounds check to call out for.
        return std::string_view(text_.data() + start, end - start);
      }
    }
    return next_in_general();
  }
  // The coming `length` bytes when an LF follows them in text without CR:
  // exactly the next line when none of them is an LF, which the caller
  // makes sure of before it takes them with `skip`. Empty otherwise.
  [[nodiscard, gnu::always_inline]] std::string_view upcoming(std::size_t length) const {
    const std::size_t left = text_.size() - std::min(at_, text_.size());
    if (has_cr_ || ended_ || length >= kMaxLine || length >= left || text_[at_ + length] != '\n') {
      return {};
    }
    return std::string_view(text_.data() + at_, length);
  }
  void skip(std::size_t length) { at_ += length + 1; }
  // The rest of text without CR, from which a caller reads lines of a
  // known length itself (taking each with `skip`); empty otherwise.
  [[nodiscard]] std::string_view ahead() const {
    if (has_cr_ || ended_ || at_ >= text_.size()) return {};
    return text_.substr(at_);
  }

 private:
  std::optional<std::string_view> next_in_general();

  std::string_view text_;
  std::size_t at_ = 0;
  bool ended_ = false;
  // Whether the text holds a CR anywhere (written text has none): only
  // then does a line need a second look for its end.
  bool has_cr_ = true;
};

// Parses one MOL block; data fields after "M  END" are never reached.
std::expected<AvalonMolecule, std::string> read_avalon_mol_block(std::string_view text);

// The V3000 body after its counts line (which `lines` has just yielded).
std::expected<void, std::string> read_avalon_v3000_body(AvalonLineReader& lines,
                                                        AvalonMolecule& molecule);

}  // namespace tarvex::fingerprints::avalon
