// The reader of CX extension blocks: the "|...|" text that may follow a
// SMILES, SMARTS or reaction string after a blank.
//
// `parse_cx_extensions` turns one block into typed records in text order
// (coordinates, atom labels and values, atom properties, coordinate and zero
// bonds, enhanced stereo, query counts, link nodes, substance groups,
// variable attachments, wedges, double-bond stereo, radicals, and unknown
// fields kept as text) plus a progress stream that says how far each record
// got. Numbers stay as written: 0-based positions in the order the line
// notation lists its atoms and bonds; giving them meaning is the work of the
// caller's lowering. The reader stops at the first error and keeps what it
// read so far; it has no strict mode of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tarvex::smiles {

// "{message} at byte {offset}".
struct CxParseError {
  std::string message;
  std::uint64_t offset = 0;
  [[nodiscard]] std::string display() const;
  friend bool operator==(const CxParseError&, const CxParseError&) = default;
};

enum class CxProgressStatus : std::uint8_t { Begin = 0, Item = 1, Complete = 2 };

struct CxProgressEvent {
  // The item's index within its record; absent for most begin and end
  // events (a hierarchy's parent rows are begin events with their row index).
  std::optional<std::uint64_t> item;
  std::uint64_t record = 0;
  // Just after the part that was read.
  std::uint64_t position = 0;
  CxProgressStatus status = CxProgressStatus::Begin;
  friend bool operator==(const CxProgressEvent&, const CxProgressEvent&) = default;
};

struct CxPoint {
  bool present = false;
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  friend bool operator==(const CxPoint&, const CxPoint&) = default;
};

struct CxCoordinatesRecord {
  std::uint32_t ordinal = 0;  // coordinate records before this one
  bool is_3d = true;
  std::vector<CxPoint> points;
  friend bool operator==(const CxCoordinatesRecord&, const CxCoordinatesRecord&) = default;
};
struct CxAtomLabelsRecord {
  std::vector<std::optional<std::string>> labels;
  friend bool operator==(const CxAtomLabelsRecord&, const CxAtomLabelsRecord&) = default;
};
struct CxAtomValuesRecord {
  std::vector<std::optional<std::string>> values;
  friend bool operator==(const CxAtomValuesRecord&, const CxAtomValuesRecord&) = default;
};
struct CxAtomProp {
  std::string name;
  std::string value;
  std::uint64_t atom = 0;
  friend bool operator==(const CxAtomProp&, const CxAtomProp&) = default;
};
struct CxAtomPropsRecord {
  std::vector<CxAtomProp> entries;
  friend bool operator==(const CxAtomPropsRecord&, const CxAtomPropsRecord&) = default;
};
struct CxAtomBondPair {
  std::uint64_t atom = 0;
  std::uint64_t bond = 0;
  friend bool operator==(const CxAtomBondPair&, const CxAtomBondPair&) = default;
};
struct CxCoordinateBondsRecord {
  std::uint8_t kind = 0;  // 0 coordinate ("C:"), 1 hydrogen ("H:")
  std::vector<CxAtomBondPair> pairs;
  friend bool operator==(const CxCoordinateBondsRecord&, const CxCoordinateBondsRecord&) = default;
};
struct CxZeroBondsRecord {
  std::vector<std::uint64_t> bonds;
  friend bool operator==(const CxZeroBondsRecord&, const CxZeroBondsRecord&) = default;
};
struct CxEnhancedStereoRecord {
  std::uint32_t group = 0;  // 0 when no number was written
  std::uint8_t kind = 0;    // 0 absolute, 1 or, 2 and
  std::vector<std::uint64_t> atoms;
  friend bool operator==(const CxEnhancedStereoRecord&, const CxEnhancedStereoRecord&) = default;
};
struct CxUnsaturationRecord {
  std::vector<std::uint64_t> atoms;
  friend bool operator==(const CxUnsaturationRecord&, const CxUnsaturationRecord&) = default;
};
struct CxCountEntry {
  std::int32_t code = 0;  // 0 exact, 1 at least, 2 as drawn ("*")
  std::uint32_t value = 0;
  std::uint64_t atom = 0;
  friend bool operator==(const CxCountEntry&, const CxCountEntry&) = default;
};
struct CxRingBondCountsRecord {
  std::vector<CxCountEntry> entries;
  friend bool operator==(const CxRingBondCountsRecord&, const CxRingBondCountsRecord&) = default;
};
struct CxLinkNode {
  bool has_outer = false;
  std::uint64_t outer1 = 0;
  std::uint64_t outer2 = 0;
  std::uint64_t atom = 0;
  std::uint64_t min = 0;
  std::uint64_t max = 0;
  friend bool operator==(const CxLinkNode&, const CxLinkNode&) = default;
};
struct CxLinkNodesRecord {
  std::vector<CxLinkNode> entries;
  friend bool operator==(const CxLinkNodesRecord&, const CxLinkNodesRecord&) = default;
};
struct CxDataSGroupRecord {
  std::vector<std::uint64_t> atoms;
  std::string field_name;
  std::string data_fields;
  std::string query_op;
  std::string field_info;
  std::string field_tag;
  std::optional<std::string> coordinates;
  friend bool operator==(const CxDataSGroupRecord&, const CxDataSGroupRecord&) = default;
};
struct CxHierarchyEntry {
  std::vector<std::uint64_t> children;
  std::uint64_t parent = 0;
  friend bool operator==(const CxHierarchyEntry&, const CxHierarchyEntry&) = default;
};
struct CxSGroupHierarchyRecord {
  std::vector<CxHierarchyEntry> entries;
  friend bool operator==(const CxSGroupHierarchyRecord&, const CxSGroupHierarchyRecord&) = default;
};
struct CxPolymerSGroupRecord {
  std::string type;
  std::vector<std::uint64_t> atoms;
  std::string label;
  std::string connect;
  std::vector<std::uint64_t> head_crossings;
  std::vector<std::uint64_t> tail_crossings;
  friend bool operator==(const CxPolymerSGroupRecord&, const CxPolymerSGroupRecord&) = default;
};
struct CxSubstitutionCountsRecord {
  std::vector<CxCountEntry> entries;
  friend bool operator==(const CxSubstitutionCountsRecord&, const CxSubstitutionCountsRecord&) =
      default;
};
struct CxVariableAttachment {
  std::vector<std::uint64_t> attachments;
  std::uint64_t atom = 0;
  friend bool operator==(const CxVariableAttachment&, const CxVariableAttachment&) = default;
};
struct CxVariableAttachmentsRecord {
  std::vector<CxVariableAttachment> entries;
  friend bool operator==(const CxVariableAttachmentsRecord&, const CxVariableAttachmentsRecord&) =
      default;
};
struct CxWedge {
  std::uint64_t atom = 0;
  std::uint64_t bond = 0;
  std::uint8_t configuration = 0;  // 1 "wU", 3 "wD", 2 "w"
  std::uint8_t direction = 0;      // 1 up, 2 down, 0 either
  friend bool operator==(const CxWedge&, const CxWedge&) = default;
};
struct CxWedgesRecord {
  std::vector<CxWedge> entries;
  friend bool operator==(const CxWedgesRecord&, const CxWedgesRecord&) = default;
};
struct CxDoubleBondStereoRecord {
  std::uint8_t kind = 0;  // 0 "ctu", 1 "c", 2 "t"
  std::vector<std::uint64_t> bonds;
  friend bool operator==(const CxDoubleBondStereoRecord&, const CxDoubleBondStereoRecord&) = default;
};
struct CxRadical {
  std::uint64_t atom = 0;
  std::uint8_t electrons = 0;
  friend bool operator==(const CxRadical&, const CxRadical&) = default;
};
struct CxRadicalsRecord {
  std::vector<CxRadical> entries;
  friend bool operator==(const CxRadicalsRecord&, const CxRadicalsRecord&) = default;
};
struct CxUnknownRecord {
  std::string text;
  friend bool operator==(const CxUnknownRecord&, const CxUnknownRecord&) = default;
};

// The 19 record kinds in their declared order.
using CxRecord =
    std::variant<CxCoordinatesRecord, CxAtomLabelsRecord, CxAtomValuesRecord, CxAtomPropsRecord,
                 CxCoordinateBondsRecord, CxZeroBondsRecord, CxEnhancedStereoRecord,
                 CxUnsaturationRecord, CxRingBondCountsRecord, CxLinkNodesRecord,
                 CxDataSGroupRecord, CxSGroupHierarchyRecord, CxPolymerSGroupRecord,
                 CxSubstitutionCountsRecord, CxVariableAttachmentsRecord, CxWedgesRecord,
                 CxDoubleBondStereoRecord, CxRadicalsRecord, CxUnknownRecord>;

struct CxExtensions {
  std::vector<CxRecord> records;
  std::vector<CxProgressEvent> progress;
  std::optional<CxParseError> error;
  // A line for standard error (with its own line feed), set with the
  // duplicate stereo-atom and unrecognised ring-bond errors.
  std::optional<std::string> diagnostic;
  std::optional<std::uint32_t> duplicate_stereo_atom;
  // On success one past the closing "|"; otherwise where the error was raised.
  std::uint64_t stop_position = 0;
  bool complete = false;
};

// An atom range [first, end): only coordinate points and stereo-group atoms
// inside it are read and checked.
using CxAtomWindow = std::pair<std::int32_t, std::int32_t>;

// How much of the progress stream a parse records: every event, or only the
// completion events, which is all a caller that applies whole records (the
// SMILES reader) looks at.
enum class CxProgressDetail : std::uint8_t { Items = 0, Completions = 1 };

// `text` starts at the opening "|"; whatever follows the closing "|" is not
// read. Never fails as a whole.
CxExtensions parse_cx_extensions(std::string_view text, std::optional<CxAtomWindow> atom_window,
                                 CxProgressDetail detail = CxProgressDetail::Items);

// Writes the diagnostic, if any, to standard error.
void write_cx_diagnostic(const CxExtensions& extensions);

}  // namespace tarvex::smiles
