/*
 * Reads the text of a CXSMILES extension block, from its opening bar to its closing bar, into a
 * list of typed records plus a stream of progress events. A single cursor moves forward through
 * the text; the byte under it chooses a rule, and that rule opens a record, fills it in place and
 * reports each step. The first failure stores its message and offset and ends the parse, so
 * records read before it stay in the result, and so does the half-filled one. A completion event
 * is what marks a record as fully read. Diagnostics are only stored during the parse and reach
 * stderr through a separate call.
 */
#include "smiles/cx_read.hpp"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "core/values/float_text.hpp"
#include "smiles/stderr_lines.hpp"

namespace tarvex::smiles {
namespace {

// A plain decimal ("-12.3456": a sign, digits, at most one point, no
// exponent) read from `s` up to the first other byte, which must exist. The
// significand and a power of ten up to 10^22 are both exact doubles when the
// significand is at most 2^53, so one division rounds the exact quotient
// once: the value the full reader gives. Anything else (no digits after a
// sign or point, more digits, a longer fraction) gives false and is left to
// the full reader. Valid only with round-to-nearest, which the caller checks
// once per block.
[[gnu::always_inline]] inline bool plain_decimal(const char*& s, double& out) {
  // Indexed by the number of fraction digits, which the test below keeps at 19 or less.
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const char* p = s;
  // For "-12.3456" the digits gather to 123456 with four of them in the fraction, so the result is
  // 123456 / 10^4 = 12.3456, negated at the end. The sign is applied after the division, so "-0"
  // gives negative zero.
  const bool negative = *p == '-';
  if (negative || *p == '+') ++p;
  const char* whole = p;
  std::uint64_t digits = 0;
  // The cast to unsigned char turns bytes below '0' into large values, so one comparison rejects
  // everything that is not a digit: "," is 44 - 48 = -4, which becomes 252.
  for (unsigned d; (d = static_cast<unsigned char>(*p - '0')) < 10; ++p) digits = digits * 10 + d;
  // With no digits at all the count stays 0, and the later `count - 1` wraps to a huge value as
  // unsigned, so one comparison refuses both an empty number and one of twenty or more digits. The
  // sum may have wrapped for such long input, but it is then discarded.
  std::ptrdiff_t count = p - whole;
  std::ptrdiff_t fraction = 0;
  if (*p == '.') {
    const char* fraction_first = ++p;
    for (unsigned d; (d = static_cast<unsigned char>(*p - '0')) < 10; ++p) digits = digits * 10 + d;
    fraction = p - fraction_first;
    count += fraction;
  }
  // Nineteen digits cannot overflow the significand, and a fraction of at
  // most nineteen digits has its power of ten in the table.
  if (static_cast<std::uint64_t>(count - 1) >= 19 || digits > (std::uint64_t{1} << 53)) {
    return false;
  }
  const double value = static_cast<double>(digits) / kPowers[fraction];
  out = negative ? -value : value;
  // The caller's pointer moves only on success, so a refused number can be read again from its
  // first byte.
  s = p;
  return true;
}

// One value for each reading rule. Two pairs share a rule: labels and values go to labels(),
// ring-bond and substitution counts go to counts().
enum class Kind : std::uint8_t {
  Coordinates,
  AtomLabels,
  AtomValues,
  AtomProps,
  CoordinateBonds,
  ZeroBonds,
  EnhancedStereo,
  Unsaturation,
  RingBondCounts,
  LinkNodes,
  DataSGroup,
  SGroupHierarchy,
  PolymerSGroup,
  SubstitutionCounts,
  VariableAttachments,
  Wedges,
  DoubleBondStereo,
  Radicals,
  Unknown,
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Thrown-free failure: every rule returns false after recording the error.
class Reader {
 public:
  Reader(std::string_view text, std::optional<CxAtomWindow> window, CxProgressDetail detail)
      : t_(text), window_(window), all_events_(detail == CxProgressDetail::Items) {}

  // Runs once per reader, since the result is moved out on return. Commas between records get no
  // treatment here: one that a rule has not consumed classifies as Unknown and becomes a record of
  // its own. In "|(0,0),^1:0|" the list holds the coordinates, an unknown record "," and the
  // radicals.
  CxExtensions run() {
    if (t_.empty() || t_[0] != '|') {
      fail("CXSMILES extension does not start with |", 0);
      return std::move(out_);
    }
    pos_ = 1;
    // About one event per item; an item takes at least a few bytes. A block
    // seldom has more than four records.
    out_.progress.reserve(all_events_ ? std::min<std::size_t>(t_.size() / 6 + 4, 1u << 16) : 4);
    out_.records.reserve(4);
    while (true) {
      if (pos_ >= t_.size()) {
        fail("failure parsing CXSMILES extensions", t_.size());
        return std::move(out_);
      }
      // The parse ends at the first bar met between records; text after it is not looked at, and
      // the stop position is the byte just behind the bar.
      if (t_[pos_] == '|') {
        out_.complete = true;
        out_.stop_position = pos_ + 1;
        return std::move(out_);
      }
      // A rule that returns false has already stored its error and stop position, so there is
      // nothing to add here.
      if (!read_record()) return std::move(out_);
    }
  }

 private:
  // ---- helpers -----------------------------------------------------------------

  bool fail(std::string message, std::size_t offset) {
    // Returns false so that a rule can fail with `return fail(...)`. The reported offset becomes
    // the stop position too; it is often the start of the bad item rather than the cursor.
    out_.error = CxParseError{std::move(message), offset};
    out_.stop_position = offset;
    out_.complete = false;
    return false;
  }

  [[nodiscard]] bool at(char c) const { return pos_ < t_.size() && t_[pos_] == c; }
  [[nodiscard]] bool at_digit() const { return pos_ < t_.size() && is_digit(t_[pos_]); }
  // A tail shorter than the prefix compares unequal, but `from` must not exceed the text's length,
  // because substr throws beyond it.
  [[nodiscard]] bool starts(std::string_view prefix, std::size_t from) const {
    return t_.substr(from, prefix.size()) == prefix;
  }

  // Without item detail only completion events are kept. They are needed in both modes, because
  // they tell finished records from one cut short. The event carries the index of the record
  // opened last.
  void event(std::optional<std::uint64_t> item, CxProgressStatus status, std::size_t position) {
    if (all_events_ || status == CxProgressStatus::Complete) {
      out_.progress.push_back(CxProgressEvent{item, record_, position, status});
    }
  }
  void begin() { event(std::nullopt, CxProgressStatus::Begin, pos_); }
  void item(std::uint64_t index) { event(index, CxProgressStatus::Item, pos_); }
  void complete() { event(std::nullopt, CxProgressStatus::Complete, pos_); }

  // Appends an empty record and makes it the one that events refer to. Opening another record may
  // reallocate the list, so the returned reference must not be used past that point.
  template <class Record>
  Record& open() {
    record_ = out_.records.size();
    out_.records.emplace_back(Record{});
    return std::get<Record>(out_.records.back());
  }
  // The record being read; the list may grow only by this record.
  template <class Record>
  Record& current() {
    // Record must be the type last passed to open(); std::get throws for any other.
    return std::get<Record>(out_.records[record_]);
  }

  bool expect(char c) {
    if (!at(c)) {
      return fail(std::string("expected '") + c + "', found CX syntax mismatch", pos_);
    }
    ++pos_;
    return true;
  }

  // Reads at least one digit and accepts values up to 4294967295. The limit is tested after every
  // digit, so the 64-bit value cannot overflow however long the digits run. Errors point at the
  // first digit, not at the one that went over.
  bool integer(std::uint64_t& value) {
    const std::size_t start = pos_;
    value = 0;
    while (at_digit()) {
      value = value * 10 + static_cast<std::uint64_t>(t_[pos_] - '0');
      if (value > std::numeric_limits<std::uint32_t>::max()) return fail("invalid CX integer", start);
      ++pos_;
    }
    if (pos_ == start) return fail("invalid CX integer", start);
    return true;
  }

  bool dotted_pair(std::uint64_t& a, std::uint64_t& b) {
    if (!integer(a)) return false;
    if (!at('.')) return fail("expected '.', found CX syntax mismatch", pos_);
    ++pos_;
    return integer(b);
  }

  // The comma is optional, so lists accept a trailing one. This also consumes the comma before the
  // next record, which then leaves no unknown record behind.
  void skip_comma() {
    if (at(',')) ++pos_;
  }

  // At least the number of entries of the list of numbers, dotted pairs and
  // commas that starts at the position: one reservation for the whole list.
  [[nodiscard]] std::size_t entries_ahead() const {
    // Starts at one because n commas separate n + 1 entries. A trailing comma only makes the
    // reservation one too large.
    std::size_t entries = 1;
    for (std::size_t p = pos_; p < t_.size(); ++p) {
      const char c = t_[p];
      if (c == ',') {
        ++entries;
      } else if (!is_digit(c) && c != '.') {
        break;
      }
    }
    return entries;
  }

  // Bytes up to the first of `stops` (not consumed) or the end, with "&#n;"
  // character codes decoded.
  bool quoted(std::string_view stops, std::string& out) {
    // Reaching the end of the text also counts as success, so a caller that needs the stop byte
    // must check for it afterwards.
    out.clear();
    // Up to three stop bytes are supported and at least one is required. Unused places repeat the
    // first, so the loop can compare against three without looking at the count.
    const char s0 = stops[0];
    const char s1 = stops.size() > 1 ? stops[1] : s0;
    const char s2 = stops.size() > 2 ? stops[2] : s0;
    while (pos_ < t_.size()) {
      const char c = t_[pos_];
      if (c == s0 || c == s1 || c == s2) return true;
      // A "&" without "#" after it is an ordinary byte and is copied as it stands.
      if (c == '&' && pos_ + 2 < t_.size() && t_[pos_ + 1] == '#') {
        const std::size_t amp = pos_;
        std::size_t p = pos_ + 2;
        std::uint64_t value = 0;
        bool overflow = false;
        while (p < t_.size() && is_digit(t_[p])) {
          value = value * 10 + static_cast<std::uint64_t>(t_[p] - '0');
          // The flag stays set once raised, so a digit run long enough to wrap the 64-bit value is
          // still refused.
          if (value > std::numeric_limits<std::uint32_t>::max()) overflow = true;
          ++p;
        }
        if (p >= t_.size() || t_[p] != ';') {
          return fail("failure parsing CXSMILES extensions: quoted block not terminated with ';'",
                      amp);
        }
        // A code without digits, "&#;", is consumed and adds nothing.
        if (p > pos_ + 2) {
          if (overflow || value >= (1u << 31)) return fail("invalid CX character code", amp);
          // Only the low byte is kept: "&#300;" gives 300 & 255 = 44, a comma. The decoded byte is
          // not compared with the stops, so "&#59;" puts a ";" into the text without ending it.
          out.push_back(static_cast<char>(value & 0xff));
        }
        pos_ = p + 1;
        continue;
      }
      out.push_back(c);
      ++pos_;
    }
    return true;
  }

  // The window is half open: {2, 5} takes atoms 2, 3 and 4. The comparison is signed so that a
  // negative bound is not read as a huge one. Without a window every atom is inside.
  bool in_window(std::uint64_t atom) const {
    if (!window_) return true;
    return static_cast<std::int64_t>(atom) >= window_->first &&
           static_cast<std::int64_t>(atom) < window_->second;
  }

  // Chooses by the first byte and, for some, a short prefix; the rule itself checks the rest of
  // the header. unknown() also calls this to find where unrecognised text ends, so accepting a new
  // first byte here shortens what unknown records swallow.
  Kind classify(std::size_t p) const {
    if (p >= t_.size()) return Kind::Unknown;
    const char c = t_[p];
    const bool has_next = p + 1 < t_.size();
    switch (c) {
      case '(': return Kind::Coordinates;
      case '$': return starts("$_AV:", p) ? Kind::AtomValues : Kind::AtomLabels;
      case 'a':
        // "atomProp:" must have a byte after it; otherwise it falls through to enhanced stereo,
        // whose rule then fails at the missing colon.
        if (starts("atomProp:", p) && p + 9 < t_.size()) return Kind::AtomProps;
        return Kind::EnhancedStereo;
      case 'o': return Kind::EnhancedStereo;
      // "&#" begins a character code, not a stereo group.
      case '&': return has_next && t_[p + 1] != '#' ? Kind::EnhancedStereo : Kind::Unknown;
      case 'C':
      case 'H': return Kind::CoordinateBonds;
      case 'Z': return Kind::ZeroBonds;
      case '^': return Kind::Radicals;
      case 'r': return starts("rb", p) ? Kind::RingBondCounts : Kind::Unknown;
      case 'L': return starts("LN", p) ? Kind::LinkNodes : Kind::Unknown;
      case 'S':
        // The longer prefixes go first, since "Sg" matches them as well and would send them to the
        // polymer rule.
        if (starts("SgD", p)) return Kind::DataSGroup;
        if (starts("SgH", p)) return Kind::SGroupHierarchy;
        if (starts("Sg", p)) return Kind::PolymerSGroup;
        return Kind::Unknown;
      case 'u': return Kind::Unsaturation;
      case 's': return Kind::SubstitutionCounts;
      case 'm': return Kind::VariableAttachments;
      case 'w': return Kind::Wedges;
      case 'c':
      case 't': return Kind::DoubleBondStereo;
      default: return Kind::Unknown;
    }
  }

  bool read_record() {
    switch (classify(pos_)) {
      case Kind::Coordinates: return coordinates();
      case Kind::AtomLabels: return labels(false);
      case Kind::AtomValues: return labels(true);
      case Kind::AtomProps: return atom_props();
      case Kind::CoordinateBonds: return coordinate_bonds();
      case Kind::ZeroBonds: return zero_bonds();
      case Kind::EnhancedStereo: return enhanced_stereo();
      case Kind::Unsaturation: return unsaturation();
      case Kind::RingBondCounts: return counts(true);
      case Kind::LinkNodes: return link_nodes();
      case Kind::DataSGroup: return data_sgroup();
      case Kind::SGroupHierarchy: return hierarchy();
      case Kind::PolymerSGroup: return polymer();
      case Kind::SubstitutionCounts: return counts(false);
      case Kind::VariableAttachments: return attachments();
      case Kind::Wedges: return wedges();
      case Kind::DoubleBondStereo: return double_bond_stereo();
      case Kind::Radicals: return radicals();
      case Kind::Unknown: return unknown();
    }
    return false;
  }

  // ---- record rules ---------------------------------------------------------------

  // Reads points of plain decimals from the position, point `i` first, in a
  // single pass that a ")" ahead stops. Gives true at the record's ")";
  // false, with `i` and the position at the first point it leaves (outside
  // the window, character codes, exponents, a fourth field, long numbers).
  bool plain_points(std::vector<CxPoint>& points, std::uint64_t& i, bool& three_d) {
    const char* const text = t_.data();
    const char* s = text + pos_;
    // A negative upper bound is clamped to 0, which leaves the loop nothing to do instead of
    // turning into a huge unsigned limit.
    const std::uint64_t end = window_ ? static_cast<std::uint64_t>(std::max(window_->second, 0))
                                      : std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t first =
        window_ ? static_cast<std::uint64_t>(std::max(window_->first, 0)) : 0;
    // Points before the window go to general_point, which skips their text and leaves them absent.
    // The caller tries this pass again for each following point.
    if (i < first) return false;
    // The position is written back where the loop leaves: at the start of
    // the point it cannot read, or past the record's ")".
    for (; i < end; ++i) {
      const char* const start = s;
      double xyz[3] = {0.0, 0.0, 0.0};
      std::size_t field = 0;
      char c = *s;
      while (true) {
        // An empty field is not parsed and keeps its 0.0, so "1,,2" reads as x 1, y 0, z 2, and
        // "1.5,2" has z 0.
        if (c != ',' && c != ';' && c != ')') {
          if (!plain_decimal(s, xyz[field])) {
            pos_ = static_cast<std::size_t>(start - text);
            return false;
          }
          c = *s;
        }
        if (c != ',') break;
        if (field == 2) {
          pos_ = static_cast<std::size_t>(start - text);
          return false;
        }
        ++field;
        c = *++s;
      }
      // A number that goes on in a form plain_decimal does not know stops here. "1e3" reads as 1
      // with "e" next, so the whole point is left to the full reader from its first byte.
      if (c != ';' && c != ')') {
        pos_ = static_cast<std::size_t>(start - text);
        return false;
      }
      // A point is absent only when it has no text at all; a lone "," still counts as present at
      // the origin. general_point uses the same rule.
      const bool present = s != start;
      if (present && std::fabs(xyz[2]) > 0.001) three_d = true;
      points.push_back(CxPoint{present, xyz[0], xyz[1], xyz[2]});
      // The event takes its position from the shared cursor, so the cursor must be brought up to
      // the separator first, where the slower path reports it too.
      if (all_events_) {
        pos_ = static_cast<std::size_t>(s - text);
        item(i);
      }
      // Taking the ";" before testing for ")" means that a trailing separator adds no point:
      // "(1,2;)" has one point, while "(1,2;;3,4)" has three, the middle one absent.
      if (c == ';') c = *++s;
      if (c == ')') {
        pos_ = static_cast<std::size_t>(s - text);
        return true;
      }
    }
    pos_ = static_cast<std::size_t>(s - text);
    return false;
  }

  // A point the single-pass reader leaves: its text (character codes
  // decoded) split at "," and each field read by the full number reader.
  // Outside the window the text is skipped and the point stays absent.
  bool general_point(bool wanted, std::string& decoded, CxPoint& point) {
    // Finds the raw end of the point first. A separator written as a character code does not end
    // it, because the scan sees the code's own bytes and the record's structure is settled before
    // decoding; the ";" closing such a code is handled by quoted().
    std::size_t end = pos_;
    bool coded = false;
    while (end < t_.size() && t_[end] != ';' && t_[end] != ')') {
      if (t_[end] == '&') coded = true;
      ++end;
    }
    std::string_view text;
    if (coded) {
      if (!quoted(";)", decoded)) return false;
      text = decoded;
    } else {
      // A point without character codes is read in place.
      text = t_.substr(pos_, end - pos_);
      pos_ = end;
    }
    if (!wanted) return true;
    double values[3] = {0.0, 0.0, 0.0};
    std::size_t field = 0;
    std::size_t start = 0;
    // Runs one step past the last byte so that the final field is closed like the others. Fields
    // after the third are ignored: "1,2,3,4" gives 1, 2 and 3.
    for (std::size_t k = 0; k <= text.size() && field < 3; ++k) {
      if (k == text.size() || text[k] == ',') {
        const std::string_view part = text.substr(start, k - start);
        if (part.empty()) {
          values[field] = 0.0;
        } else {
          values[field] = core::parse_float_text(part).value;
        }
        ++field;
        start = k + 1;
      }
    }
    point = CxPoint{!text.empty(), values[0], values[1], values[2]};
    return true;
  }

  bool coordinates() {
    const std::size_t open_at = pos_;
    CxCoordinatesRecord& record = open<CxCoordinatesRecord>();
    // The ordinal counts coordinate records alone, from 0, and moves on only when one completes.
    record.ordinal = coordinate_records_;
    begin();
    ++pos_;
    if (pos_ >= t_.size()) return fail("unterminated CX coordinate record", open_at);
    // "()" is a complete record without points. Handled here, because the loop below would
    // otherwise add one absent point.
    if (at(')')) {
      current<CxCoordinatesRecord>().is_3d = false;
      ++pos_;
      complete();
      ++coordinate_records_;
      return true;
    }
    bool three_d = false;
    std::string decoded;
    // The single-pass reader needs round-to-nearest and a ")" to stop at;
    // without one the record is unterminated and the full reader says so.
    const bool fast =
        std::fegetround() == FE_TONEAREST && t_.find(')', pos_) != std::string_view::npos;
    // No other record opens while the points are read, so the list stays put.
    std::vector<CxPoint>& points = current<CxCoordinatesRecord>().points;
    if (window_ && window_->second > window_->first) {
      points.reserve(static_cast<std::size_t>(window_->second - window_->first));
    }
    // Both readers share `i` and the cursor. plain_points goes as far as it can and leaves them at
    // the first point it refuses; general_point reads that one, and the next round tries the fast
    // pass again. One odd number therefore slows down only its own point.
    for (std::uint64_t i = 0;; ++i) {
      if (fast && plain_points(points, i, three_d)) break;
      CxPoint point;
      if (!general_point(in_window(i), decoded, point)) return false;
      if (point.present && std::fabs(point.z) > 0.001) three_d = true;
      points.push_back(point);
      item(i);
      if (at(';')) ++pos_;
      if (pos_ >= t_.size()) return fail("unterminated CX coordinate record", open_at);
      if (at(')')) break;
    }
    current<CxCoordinatesRecord>().is_3d = three_d;
    ++pos_;
    complete();
    ++coordinate_records_;
    return true;
  }

  // Reads "$...$" labels, or "$_AV:...$" values when `values` is set; classify() has already
  // matched the prefix that is stepped over. An entry's place in the list is its atom number.
  bool labels(bool values) {
    std::vector<std::optional<std::string>>* list = nullptr;
    if (values) {
      list = &open<CxAtomValuesRecord>().values;
      pos_ += 5;
    } else {
      list = &open<CxAtomLabelsRecord>().labels;
      pos_ += 1;
    }
    std::string text;
    for (std::uint64_t i = 0;; ++i) {
      if (pos_ >= t_.size()) return fail("unterminated CX atom record", t_.size());
      if (at('$')) break;
      if (!quoted(";$", text)) return false;
      // An empty entry is stored as absent to keep later ones aligned with their atoms, but it
      // sends no event. Three entries with an empty middle one give items 0 and 2.
      if (text.empty()) {
        list->push_back(std::nullopt);
      } else {
        list->push_back(text);
        item(i);
      }
      if (at(';')) ++pos_;
    }
    ++pos_;
    complete();
    return true;
  }

  // Entries have the form "atom.name.value" and are separated by ":". A comma ends the record and
  // is consumed; a bar ends it too but stays for run().
  bool atom_props() {
    open<CxAtomPropsRecord>();
    pos_ += 9;
    std::string name;
    std::string value;
    while (true) {
      if (at(',')) {
        ++pos_;
        break;
      }
      if (at('|')) break;
      std::uint64_t atom = 0;
      if (!integer(atom)) return false;
      if (!expect('.')) return false;
      if (!quoted(".", name)) return false;
      value.clear();
      if (!name.empty()) {
        if (!expect('.')) return false;
        if (!quoted(":|,", value)) return false;
      }
      // Entries without a name or a value are dropped, and the item number is the place in the
      // stored list, so dropping them leaves no gaps in the numbering.
      if (!name.empty() && !value.empty()) {
        auto& entries = current<CxAtomPropsRecord>().entries;
        entries.push_back(CxAtomProp{name, value, atom});
        item(entries.size() - 1);
      }
      // Steps over the separator before the next entry. A comma or bar is left alone, because the
      // top of the loop needs it to end the record.
      if (pos_ < t_.size() && !at(',') && !at('|')) ++pos_;
      if (pos_ >= t_.size()) return fail("unterminated CX atomProp record", t_.size());
    }
    complete();
    return true;
  }

  // Kind is 0 for "C" and 1 for "H". "C:0.1,2.3" gives atom 0 with bond 1 and atom 2 with bond 3.
  // The first byte after an entry and its comma that is not a digit ends the list.
  bool coordinate_bonds() {
    CxCoordinateBondsRecord& record = open<CxCoordinateBondsRecord>();
    record.kind = t_[pos_] == 'C' ? 0 : 1;
    ++pos_;
    if (!expect(':')) return false;
    for (std::uint64_t i = 0; at_digit(); ++i) {
      CxAtomBondPair pair;
      if (!dotted_pair(pair.atom, pair.bond)) return false;
      current<CxCoordinateBondsRecord>().pairs.push_back(pair);
      item(i);
      skip_comma();
    }
    complete();
    return true;
  }

  bool zero_bonds() {
    open<CxZeroBondsRecord>();
    ++pos_;
    if (!expect(':')) return false;
    for (std::uint64_t i = 0; at_digit(); ++i) {
      std::uint64_t bond = 0;
      if (!integer(bond)) return false;
      current<CxZeroBondsRecord>().bonds.push_back(bond);
      item(i);
      skip_comma();
    }
    complete();
    return true;
  }

  // Kind is 0 for "a", 1 for "o" and 2 for "&". Only the last two read a group number, so "o3:1,2"
  // is kind 1, group 3, with atoms 1 and 2; without digits the record keeps its default group.
  bool enhanced_stereo() {
    CxEnhancedStereoRecord& record = open<CxEnhancedStereoRecord>();
    const char c = t_[pos_++];
    if (c == 'a') {
      record.kind = 0;
    } else {
      record.kind = c == 'o' ? 1 : 2;
      if (at_digit()) {
        std::uint64_t group = 0;
        if (!integer(group)) return false;
        current<CxEnhancedStereoRecord>().group = static_cast<std::uint32_t>(group);
      }
    }
    if (!expect(':')) return false;
    begin();
    current<CxEnhancedStereoRecord>().atoms.reserve(entries_ahead());
    for (std::uint64_t i = 0; at_digit(); ++i) {
      std::uint64_t atom = 0;
      if (!integer(atom)) return false;
      auto& atoms = current<CxEnhancedStereoRecord>().atoms;
      // A repeated atom fails the whole block, but only inside the window; atoms outside it are
      // stored unchecked. The diagnostic is kept next to the ordinary error for
      // write_cx_diagnostic().
      if (in_window(atom) && std::find(atoms.begin(), atoms.end(), atom) != atoms.end()) {
        out_.diagnostic = "Atom " + std::to_string(atom) +
                          " appears more than once in stereo group specification!\n";
        out_.duplicate_stereo_atom = static_cast<std::uint32_t>(atom);
        return fail("failure parsing CXSMILES extensions", pos_);
      }
      atoms.push_back(atom);
      item(i);
      skip_comma();
    }
    complete();
    return true;
  }

  bool unsaturation() {
    open<CxUnsaturationRecord>();
    // Catches a "u" that is the last byte of the text, so that the error names the list and not
    // the missing colon.
    if (pos_ + 2 > t_.size()) return fail("unterminated CX index list", pos_);
    ++pos_;
    if (!expect(':')) return false;
    begin();
    for (std::uint64_t i = 0; at_digit(); ++i) {
      std::uint64_t atom = 0;
      if (!integer(atom)) return false;
      current<CxUnsaturationRecord>().atoms.push_back(atom);
      item(i);
      skip_comma();
    }
    complete();
    return true;
  }

  // "rb:" (ring bonds) and "s:" (substitution) entries.
  bool counts(bool ring_bonds) {
    const std::size_t start = pos_;
    if (ring_bonds) {
      open<CxRingBondCountsRecord>();
      // classify() matched only "rb", so the colon is still to be checked. The record is already
      // open by then and stays in the list without a completion event.
      if (!starts("rb:", start)) return fail("invalid CX ring-bond record", start);
      pos_ += 3;
    } else {
      open<CxSubstitutionCountsRecord>();
      if (!starts("s:", start)) return fail("invalid CX substitution record", start);
      pos_ += 2;
    }
    begin();
    for (std::uint64_t i = 0; at_digit(); ++i) {
      CxCountEntry entry;
      if (!integer(entry.atom)) return false;
      if (pos_ + 2 > t_.size()) {
        return fail(ring_bonds ? "expected ':' before CX ring-bond count"
                               : "expected ':' before CX substitution count",
                    pos_);
      }
      if (!expect(':')) return false;
      // "*" is stored as code 2 with the default value, apart from any number: "rb:0:*,3:2" gives
      // atom 0 code 2, and atom 3 code 0 with value 2.
      if (at('*')) {
        entry.code = 2;
        ++pos_;
      } else {
        std::uint64_t value = 0;
        if (!integer(value)) return false;
        if (ring_bonds) {
          // Ring-bond counts are a closed set: 0, 2 and 3 are stored under code 0, 4 under code 1,
          // and the rest, 1 included, fail with a diagnostic. Substitution counts take whatever
          // integer() accepts.
          if (value == 0 || value == 2 || value == 3) {
            entry.code = 0;
            entry.value = static_cast<std::uint32_t>(value);
          } else if (value == 4) {
            entry.code = 1;
            entry.value = 4;
          } else {
            out_.diagnostic = "unrecognized rb value: " + std::to_string(value) + "\n";
            return fail("unrecognized CX ring-bond count", pos_);
          }
        } else {
          entry.code = 0;
          entry.value = static_cast<std::uint32_t>(value);
        }
      }
      if (ring_bonds) {
        current<CxRingBondCountsRecord>().entries.push_back(entry);
      } else {
        current<CxSubstitutionCountsRecord>().entries.push_back(entry);
      }
      item(i);
      skip_comma();
    }
    complete();
    return true;
  }

  bool link_nodes() {
    const std::size_t start = pos_;
    open<CxLinkNodesRecord>();
    if (!starts("LN:", start)) return fail("invalid CX link-node record", start);
    pos_ += 3;
    begin();
    for (std::uint64_t i = 0; at_digit(); ++i) {
      CxLinkNode node;
      if (!integer(node.atom)) return false;
      if (!at(':') || pos_ + 1 >= t_.size()) return fail("expected ':' in CX link node", pos_);
      ++pos_;
      if (!integer(node.min)) return false;
      if (!at('.') || pos_ + 1 >= t_.size()) return fail("expected '.' in CX link node", pos_);
      ++pos_;
      if (!integer(node.max)) return false;
      if (at('.')) {
        ++pos_;
        if (!integer(node.outer1)) return false;
        if (pos_ < t_.size()) ++pos_;
        if (!integer(node.outer2)) return false;
        // Set only after both outer numbers are read, so it vouches for the pair.
        node.has_outer = true;
      }
      // The comma is skipped before the event is sent, so item positions here lie behind it,
      // unlike in the other comma lists.
      skip_comma();
      current<CxLinkNodesRecord>().entries.push_back(node);
      item(i);
    }
    complete();
    return true;
  }

  // Reads the atoms, five text fields ended by ":", and an optional coordinate part. The atoms
  // send no events and the begin event follows them, so items 0 to 4 are the fields and item 5 the
  // coordinates.
  bool data_sgroup() {
    const std::size_t start = pos_;
    open<CxDataSGroupRecord>();
    if (!starts("SgD:", start)) return fail("invalid CX data SGroup record", start);
    pos_ += 4;
    while (pos_ < t_.size() && (is_digit(t_[pos_]) || t_[pos_] == ',')) {
      if (at(',')) {
        ++pos_;
        continue;
      }
      std::uint64_t atom = 0;
      if (!integer(atom)) return false;
      current<CxDataSGroupRecord>().atoms.push_back(atom);
    }
    begin();
    if (pos_ < t_.size()) ++pos_;
    std::string text;
    for (std::uint64_t field = 0; field < 5; ++field) {
      if (pos_ >= t_.size()) return fail("parse_data_sgroup_attr: first >= last", t_.size());
      text.clear();
      // At a bar the cursor stays put and this field and the remaining ones come out empty, each
      // still with its event. "SgD:0:x:y:|" gives x, y and three empty fields. The bar counts only
      // at the start of a field; inside one it is ordinary text.
      if (!at('|')) {
        if (!quoted(":", text)) return false;
        if (pos_ < t_.size()) ++pos_;
      }
      CxDataSGroupRecord& record = current<CxDataSGroupRecord>();
      // Slot order is the order of the fields in the text, so changing it changes which member
      // receives which field.
      std::string* slots[5] = {&record.field_name, &record.data_fields, &record.query_op,
                               &record.field_info, &record.field_tag};
      *slots[field] = text;
      item(field);
    }
    if (at('(')) {
      const std::size_t open_at = pos_;
      ++pos_;
      if (!quoted(")", text)) return false;
      // The opening bracket is put back and the closing one is left out: "(1,2)" is stored as
      // "(1,2".
      current<CxDataSGroupRecord>().coordinates = "(" + text;
      (void)open_at;
      if (pos_ < t_.size()) ++pos_;
      item(5);
    }
    complete();
    return true;
  }

  // Rows have the form "parent:child.child" and are separated by commas. "SgH:0:1.2,3:4" gives
  // parent 0 with children 1 and 2, and parent 3 with child 4. Child items are numbered across all
  // rows, here 0, 1 and 2.
  bool hierarchy() {
    const std::size_t start = pos_;
    open<CxSGroupHierarchyRecord>();
    if (!starts("SgH:", start)) return fail("invalid CX SGroup hierarchy record", start);
    pos_ += 4;
    begin();
    std::uint64_t children_seen = 0;
    for (std::uint64_t entry_index = 0;; ++entry_index) {
      CxHierarchyEntry entry;
      if (!integer(entry.parent)) return false;
      current<CxSGroupHierarchyRecord>().entries.push_back(entry);
      // A parent row is reported as a begin event carrying its row index, so
      // the lowering can tell it from the child items that follow.
      event(entry_index, CxProgressStatus::Begin, pos_);
      if (!expect(':')) return false;
      std::vector<std::uint64_t> children;
      while (pos_ < t_.size()) {
        if (at_digit()) {
          std::uint64_t child = 0;
          if (!integer(child)) return false;
          children.push_back(child);
          continue;
        }
        if (at('.')) {
          ++pos_;
          continue;
        }
        break;
      }
      auto& stored = current<CxSGroupHierarchyRecord>().entries.back();
      stored.children = children;
      // Child events are sent after the whole row is read, so they all carry the position at the
      // row's end.
      for (std::size_t k = 0; k < children.size(); ++k) item(children_seen++);
      if (at(',')) {
        ++pos_;
        continue;
      }
      break;
    }
    complete();
    return true;
  }

  // Integers separated by "," with empty places; one item event each.
  bool index_list(std::vector<std::uint64_t>& list, std::uint64_t& running) {
    // Takes no reservation and stores nothing for an empty place: "1,,2" gives 1 and 2. `running`
    // belongs to the caller, so item numbers continue from one list of the record to the next.
    while (pos_ < t_.size()) {
      if (at(',')) {
        ++pos_;
        continue;
      }
      if (!at_digit()) break;
      std::uint64_t value = 0;
      if (!integer(value)) return false;
      list.push_back(value);
      item(running++);
    }
    return true;
  }

  // The order is type, atoms, label, connection, head crossings, tail crossings. Each part after
  // the atoms is read only if a further ":" follows. In "Sg:n:0,1:x:ht" the atoms are items 0 and
  // 1, the label x item 2 and the connection ht item 3.
  bool polymer() {
    const std::size_t start = pos_;
    open<CxPolymerSGroupRecord>();
    if (!starts("Sg:", start)) return fail("invalid CX polymer SGroup record", start);
    pos_ += 3;
    std::string type;
    if (!quoted(":", type)) return false;
    if (pos_ < t_.size()) ++pos_;
    static constexpr std::string_view kTypes[] = {"n",  "mon", "mer", "co",  "xl",
                                                  "mod", "grf", "c",   "mix", "f",
                                                  "any", "gen", "alt", "ran", "blk"};
    bool known = false;
    for (const std::string_view name : kTypes) known = known || name == type;
    // Stored before the check, so a record that fails on its type still shows the text that was
    // read.
    current<CxPolymerSGroupRecord>().type = type;
    if (!known) return fail("unknown CX polymer SGroup type", pos_);
    begin();
    std::uint64_t running = 0;
    std::vector<std::uint64_t> list;
    if (!index_list(list, running)) return false;
    current<CxPolymerSGroupRecord>().atoms = std::move(list);
    std::string text;
    if (at(':')) {
      ++pos_;
      if (!quoted(":|", text)) return false;
      if (!text.empty()) {
        current<CxPolymerSGroupRecord>().label = text;
        item(running++);
      }
      if (at(':')) {
        ++pos_;
        if (!quoted(":|,", text)) return false;
        if (!text.empty()) {
          current<CxPolymerSGroupRecord>().connect = text;
          item(running++);
        }
        if (at(':')) {
          ++pos_;
          // The list was moved from when the atoms were stored, which leaves its content
          // unspecified, so it must be cleared before reuse.
          list.clear();
          if (!index_list(list, running)) return false;
          current<CxPolymerSGroupRecord>().head_crossings = list;
          if (at(':')) {
            ++pos_;
            list.clear();
            if (!index_list(list, running)) return false;
            current<CxPolymerSGroupRecord>().tail_crossings = list;
          }
        }
      }
    }
    complete();
    return true;
  }

  // Each entry sends two items, 2k for the atom and 2k + 1 after its attachments. "m:0:3.4,5:6"
  // gives item 0 for atom 0, item 1 for 3 and 4, item 2 for atom 5 and item 3 for its 6.
  bool attachments() {
    const std::size_t start = pos_;
    open<CxVariableAttachmentsRecord>();
    if (!starts("m:", start)) return fail("invalid CX variable-attachment record", start);
    pos_ += 2;
    begin();
    for (std::uint64_t k = 0; at_digit(); ++k) {
      CxVariableAttachment entry;
      if (!integer(entry.atom)) return false;
      current<CxVariableAttachmentsRecord>().entries.push_back(entry);
      item(2 * k);
      if (!at(':')) return fail("improperly formatted m: block", pos_);
      ++pos_;
      while (at_digit()) {
        std::uint64_t value = 0;
        if (!integer(value)) return false;
        current<CxVariableAttachmentsRecord>().entries.back().attachments.push_back(value);
        if (at('.')) ++pos_;
      }
      item(2 * k + 1);
      if (at(',')) ++pos_;
    }
    complete();
    return true;
  }

  bool wedges() {
    open<CxWedgesRecord>();
    const std::size_t bar = t_.find('|', pos_);
    // Entries must lie before the next bar, or before the end of the text when there is none.
    const std::size_t limit = bar == std::string_view::npos ? t_.size() : bar;
    std::uint8_t configuration = 0;
    std::uint8_t direction = 0;
    if (pos_ + 1 >= limit) return fail("invalid CX wedge record", pos_);
    const char marker = t_[pos_ + 1];
    // The marker applies to every entry of the record: "wU:" stores configuration 1 and direction
    // 1, "wD:" 3 and 2, and plain "w:" 2 and 0.
    if (marker == 'U' || marker == 'D') {
      configuration = marker == 'U' ? 1 : 3;
      direction = marker == 'U' ? 1 : 2;
      pos_ += 2;
      if (!expect(':')) return false;
      if (pos_ >= limit) return fail("invalid CX wedge record", pos_);
    } else if (marker == ':') {
      configuration = 2;
      pos_ += 2;
    } else {
      return fail("invalid CX wedge marker", pos_);
    }
    begin();
    current<CxWedgesRecord>().entries.reserve(entries_ahead());
    for (std::uint64_t i = 0; pos_ < limit && at_digit(); ++i) {
      CxWedge wedge;
      wedge.configuration = configuration;
      wedge.direction = direction;
      if (!dotted_pair(wedge.atom, wedge.bond)) return false;
      current<CxWedgesRecord>().entries.push_back(wedge);
      item(i);
      if (pos_ < limit) skip_comma();
    }
    complete();
    return true;
  }

  bool double_bond_stereo() {
    CxDoubleBondStereoRecord& record = open<CxDoubleBondStereoRecord>();
    // "ctu" is tested first because it begins with "c" too. It gives kind 0, another "c" kind 1,
    // and "t" kind 2.
    record.kind = starts("ctu", pos_) ? 0 : (t_[pos_] == 'c' ? 1 : 2);
    const std::size_t bar = t_.find('|', pos_);
    const std::size_t limit = bar == std::string_view::npos ? t_.size() : bar;
    const std::size_t colon = t_.find(':', pos_);
    // The search runs over the whole text, so a colon behind the closing bar has to be refused as
    // not belonging to this record.
    if (colon == std::string_view::npos || colon >= limit) {
      return fail("invalid CX double-bond stereo record", limit);
    }
    pos_ = colon + 1;
    begin();
    for (std::uint64_t i = 0; pos_ < limit && at_digit(); ++i) {
      std::uint64_t bond = 0;
      if (!integer(bond)) return false;
      current<CxDoubleBondStereoRecord>().bonds.push_back(bond);
      item(i);
      if (pos_ < limit) skip_comma();
    }
    complete();
    return true;
  }

  // Consecutive "^" groups join into one record, with or without a comma between them:
  // "^1:0,3^2:5" stores atoms 0 and 3 with one electron and atom 5 with two. Markers 2 to 4 all
  // give two electrons, 5 to 7 three, so the exact marker is not kept.
  bool radicals() {
    open<CxRadicalsRecord>();
    std::uint64_t count = 0;
    while (true) {
      ++pos_;  // the "^"
      if (pos_ >= t_.size()) return fail("invalid CX radical marker", pos_);
      const char marker = t_[pos_];
      std::uint8_t electrons = 0;
      if (marker == '1') {
        electrons = 1;
      } else if (marker >= '2' && marker <= '4') {
        electrons = 2;
      } else if (marker >= '5' && marker <= '7') {
        electrons = 3;
      } else {
        return fail("invalid CX radical marker", pos_);
      }
      ++pos_;
      if (!expect(':')) return false;
      std::uint64_t atom = 0;
      if (!integer(atom)) return false;
      current<CxRadicalsRecord>().entries.push_back(CxRadical{atom, electrons});
      item(count++);
      while (at(',')) {
        ++pos_;
        // The comma was the one before the next group or record; it is already consumed, and the
        // test for "^" below decides which.
        if (!at_digit()) break;
        if (!integer(atom)) return false;
        current<CxRadicalsRecord>().entries.push_back(CxRadical{atom, electrons});
        item(count++);
      }
      if (at('^')) continue;
      if (pos_ >= t_.size()) return fail("unterminated CX radical record", t_.size());
      break;
    }
    complete();
    return true;
  }

  // Collects text that no rule claims and sends no event for it, not even a completion. The record
  // still takes a place in the list, so event record indices count it.
  bool unknown() {
    const std::size_t start = pos_;
    // Starting one byte on guarantees progress, without which run() could loop forever on the same
    // byte.
    std::size_t p = start + 1;
    while (p < t_.size() && t_[p] != '|' && classify(p) == Kind::Unknown) ++p;
    open<CxUnknownRecord>().text = std::string(t_.substr(start, p - start));
    pos_ = p;
    return true;
  }

  std::string_view t_;
  std::optional<CxAtomWindow> window_;
  bool all_events_ = true;
  std::size_t pos_ = 0;
  // Index of the record opened last, used by events and by current().
  std::size_t record_ = 0;
  std::uint32_t coordinate_records_ = 0;
  CxExtensions out_;
};

}  // namespace

std::string CxParseError::display() const { return message + " at byte " + std::to_string(offset); }

// Failure is reported in the result's error, with the records read so far beside it. The reader
// only views `text`, which must stay alive until the call returns.
CxExtensions parse_cx_extensions(std::string_view text, std::optional<CxAtomWindow> atom_window,
                                 CxProgressDetail detail) {
  return Reader(text, atom_window, detail).run();
}

// Writes nothing when the parse stored no diagnostic, which is the usual case even for a failed
// parse.
void write_cx_diagnostic(const CxExtensions& extensions) {
  if (!extensions.diagnostic) return;
  write_stderr_text(*extensions.diagnostic);
}

}  // namespace tarvex::smiles
