/*
 * Pins the messages, type and variant names, debug text, fields and source links of the model's
 * error types. A test builds named error constants, one for each variant it covers, and passes
 * them with their expected strings to a shared checker that reads them through the Error base.
 * Checks that need the concrete type or a particular nested error follow separately. Many errors
 * wrap another error and embed its message, so rewording one inner message makes expectations fail
 * in the tests of several outer types as well.
 */
#include "model/errors.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace tarvex::model;
using tarvex::Error;

// The error is held by reference to its base class, so it keeps its dynamic type and is not
// sliced. The referenced object must outlive the vector of cases, which is why the tests bind
// errors to named constants first; a temporary written inside the braces would be gone by the time
// the checker ran.
struct Case {
  const Error& error;
  std::string_view variant;
  std::string message;
};

// Every variant of one error type: its name and its exact message.
void expect_cases(std::string_view type, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // Adds the variant name to any failure in this iteration, since the failing line is the same
    // for all cases. The checks are EXPECT, so one wrong message does not hide the cases after it.
    SCOPED_TRACE(std::string(c.variant));
    EXPECT_EQ(c.error.type_name(), type);
    EXPECT_EQ(c.error.variant_name(), c.variant);
    EXPECT_EQ(c.error.message(), c.message);
  }
}

// Constructor order is expected kind, then actual kind. The property store, atom property and bond
// property tests all wrap this one object, so its text recurs in their expected messages.
const PropertyValueError kind_error(PropertyValueKind::StringVector, PropertyValueKind::String);

TEST(ModelErrors, PropertyValueAndStoreErrors) {
  // The message names the actual kind first (String) and the expected kind second, the reverse of
  // the constructor order, while the debug text keeps the constructor order. Swapping the two
  // arguments would therefore show up in both strings.
  EXPECT_EQ(kind_error.message(), "property value has kind String, expected StringVector");
  EXPECT_EQ(kind_error.debug(), "PropertyValueError { expected: StringVector, actual: String }");
  const PropertyStoreError empty = PropertyStoreError::EmptyKey{};
  const PropertyStoreError computed = PropertyStoreError::ComputedListKind{kind_error};
  expect_cases("PropertyStoreError",
               {{empty, "EmptyKey", "property key must not be empty"},
                {computed, "ComputedListKind",
                 "computed property list has the wrong value kind: property value has kind "
                 "String, expected StringVector"}});
  // Compares addresses, not contents: source() must point at the error stored inside the variant
  // rather than at a copy. Such a pointer is valid only while the outer error lives and its
  // variant is not reassigned. Index 1 selects ComputedListKind, the alternative that has a source
  // member.
  EXPECT_EQ(computed.source(), &std::get<1>(computed.variant()).source);
  EXPECT_EQ(empty.source(), nullptr);
}

TEST(ModelErrors, StereoGroupMemberError) {
  const StereoGroupMemberError atom = StereoGroupMemberError::DuplicateAtom{};
  const StereoGroupMemberError bond = StereoGroupMemberError::DuplicateBond{};
  expect_cases("StereoGroupMemberError",
               {{atom, "DuplicateAtom", "Duplicate atom in StereoGroup"},
                {bond, "DuplicateBond", "Duplicate bond in StereoGroup"}});
}

TEST(ModelErrors, TemplateAttachmentOrderError) {
  using E = TemplateAttachmentOrderError;
  const E empty = E::Empty{};
  // Positions are given as first occurrence, then repeat, but the message names the repeat first:
  // {0, 2, AtomId(4)} reads "entry 2 repeats target 4 from entry 0". The label variant below
  // follows the same order.
  const E target = E::DuplicateTarget{0, 2, AtomId(4)};
  const E label = E::DuplicateLabel{1, 3, "R1"};
  const E range = E::TargetOutOfRange{2, AtomId(9), 5};
  // Differs from the range variant above in what the bound measures: here 6 is the length of a
  // mapping, there 5 is a count of atoms. The wording keeps the two apart.
  const E mapping = E::MappingTargetOutOfRange{0, AtomId(7), 6};
  const E removed = E::TargetRemoved{1, AtomId(3)};
  expect_cases(
      "TemplateAttachmentOrderError",
      {{empty, "Empty", "template attachment order must contain at least one entry"},
       {target, "DuplicateTarget", "template attachment entry 2 repeats target 4 from entry 0"},
       {label, "DuplicateLabel", "template attachment entry 3 repeats label R1 from entry 1"},
       {range, "TargetOutOfRange",
        "template attachment entry 2 references atom 9, out of range for 5 atoms"},
       {mapping, "MappingTargetOutOfRange",
        "template attachment entry 0 references atom 7, outside a mapping of length 6"},
       {removed, "TargetRemoved", "template attachment entry 1 loses referenced atom 3"}});
  // Debug text quotes string members and lists the members by name in declaration order, whereas
  // the message prints the label bare as R1.
  EXPECT_EQ(label.debug(),
            "DuplicateLabel { first_position: 1, duplicate_position: 3, label: \"R1\" }");
}

TEST(ModelErrors, TopologyError) {
  using E = TopologyError;
  // This wrapper adds no text of its own, so its message equals the inner message exactly. The
  // attachment variant below instead puts the atom id in front of the inner message.
  const E stereo_group = E::StereoGroup{StereoGroupMemberError::DuplicateAtom{}};
  // Only the position and the found id are stored. The expected id is the position itself, since
  // rows are numbered by their index: position 1 with id 5 reads "has id 5, expected 1".
  const E atom_id = E::AtomIdMismatch{1, AtomId(5)};
  const E attachment =
      E::TemplateAttachmentOrder{AtomId(2), TemplateAttachmentOrderError::Empty{}};
  const E bond_id = E::BondIdMismatch{3, BondId(0)};
  // The second member is text saying which end of the bond is wrong, and it is copied into the
  // message as "end atom 7". The last member is the atom count, so with 5 atoms the valid ids are
  // 0 to 4.
  const E endpoint = E::BondEndpointOutOfRange{BondId(4), "end", AtomId(7), 5};
  const E self_loop = E::SelfLoopBond{BondId(1), AtomId(1)};
  // Both stereo atoms are reported although only one need be at fault: of 2 and 8, only 8 lies
  // outside 5 atoms. The single-reference variant below carries just one id.
  const E stereo_atoms = E::StereoAtomOutOfRange{BondId(0), AtomId(2), AtomId(8), 5};
  const E stereo_ref = E::StereoReferenceOutOfRange{BondId(0), AtomId(6), 5};
  const E required = E::StereoAtomsRequired{BondId(0), BondStereo::Cis};
  // Messages print substance group ids in their debug form, SubstanceGroupId(3), while atom and
  // bond ids appear as bare numbers. The expected value comes from the position and so is bare
  // too.
  const E sgroup_id = E::SubstanceGroupIdMismatch{0, SubstanceGroupId(3)};
  const E sgroup_atom = E::SubstanceGroupAtomOutOfRange{SubstanceGroupId(0), AtomId(9), 5};
  const E sgroup_bond = E::SubstanceGroupBondOutOfRange{SubstanceGroupId(1), BondId(4), 2};
  const E sgroup_parent =
      E::SubstanceGroupParentOutOfRange{SubstanceGroupId(0), SubstanceGroupId(3)};
  const E group_atom = E::StereoGroupAtomOutOfRange{AtomId(7), 5};
  const E group_bond = E::StereoGroupBondOutOfRange{BondId(6), 2};
  const E adjacency = E::AdjacencyMismatch{};
  expect_cases(
      "TopologyError",
      {{stereo_group, "StereoGroup", "Duplicate atom in StereoGroup"},
       {atom_id, "AtomIdMismatch", "atom at position 1 has id 5, expected 1"},
       {attachment, "TemplateAttachmentOrder",
        "atom 2 has invalid template attachment order: template attachment order must contain "
        "at least one entry"},
       {bond_id, "BondIdMismatch", "bond at position 3 has id 0, expected 3"},
       {endpoint, "BondEndpointOutOfRange",
        "invalid bond endpoint in bond 4: end atom 7 is out of range for 5 atoms"},
       {self_loop, "SelfLoopBond", "bond 1 is a self-loop on atom 1"},
       {stereo_atoms, "StereoAtomOutOfRange",
        "bond 0 stereo atoms 2-8 are out of range for 5 atoms"},
       {stereo_ref, "StereoReferenceOutOfRange",
        "bond 0 stereo reference 6 is out of range for 5 atoms"},
       {required, "StereoAtomsRequired", "bond 0 stereo Cis requires stereo atom references"},
       {sgroup_id, "SubstanceGroupIdMismatch",
        "substance group at position 0 has id SubstanceGroupId(3), expected 0"},
       {sgroup_atom, "SubstanceGroupAtomOutOfRange",
        "substance group SubstanceGroupId(0) references atom 9, out of range for 5 atoms"},
       {sgroup_bond, "SubstanceGroupBondOutOfRange",
        "substance group SubstanceGroupId(1) references bond 4, out of range for 2 bonds"},
       {sgroup_parent, "SubstanceGroupParentOutOfRange",
        "substance group SubstanceGroupId(0) has parent SubstanceGroupId(3) out of range"},
       {group_atom, "StereoGroupAtomOutOfRange",
        "stereo group references atom 7, out of range for 5 atoms"},
       {group_bond, "StereoGroupBondOutOfRange",
        "stereo group references bond 6, out of range for 2 bonds"},
       {adjacency, "AdjacencyMismatch", "adjacency does not match topology"}});

  // Debug forms and fields as diagnostics and the binding layer see them.
  EXPECT_EQ(atom_id.debug(), "AtomIdMismatch { position: 1, id: AtomId(5) }");
  // A wrapped error is shown in parentheses after the outer variant name, and a variant without
  // members prints as its name alone, with no braces.
  EXPECT_EQ(stereo_group.debug(), "StereoGroup(DuplicateAtom)");
  EXPECT_EQ(adjacency.debug(), "AdjacencyMismatch");
  const auto fields = endpoint.fields();
  // Stops the test here if the count is wrong, because the indexing below would otherwise read
  // past the end.
  ASSERT_EQ(fields.size(), 4u);
  EXPECT_EQ(fields[0].name, "bond");
  // Ids leave the typed world in fields(): BondId(4) comes out as a plain std::uint64_t. Asking
  // std::get for another alternative would throw, so these lines pin the stored type as well as
  // the value.
  EXPECT_EQ(std::get<std::uint64_t>(fields[0].value), 4u);
  EXPECT_EQ(std::get<std::string>(fields[1].value), "end");
  // Enum members are exposed by name as a string, not by numeric code.
  EXPECT_EQ(std::get<std::string>(required.fields()[1].value), "Cis");
  // Wrapping kinds give the wrapped error as source; the others none.
  ASSERT_NE(attachment.source(), nullptr);
  // The source is reached through the Error base, so variant_name() reports the inner error's
  // variant, not TemplateAttachmentOrder.
  EXPECT_EQ(attachment.source()->variant_name(), "Empty");
  // Built from two members but exposing one field: the wrapped error is left out of fields() and
  // has to be read through source().
  EXPECT_EQ(attachment.fields().size(), 1u);
  EXPECT_EQ(self_loop.source(), nullptr);
}

TEST(ModelErrors, CoordinateBlockError) {
  using E = CoordinateBlockError;
  const E overflow = E::AtomIndexOverflow{AtomId(12)};
  const E missing = E::Missing3DConformer{4};
  const E id_overflow = E::ConformerIdOverflow{99};
  // Members are dimension, conformer, rows found, rows expected. With {"3D", 2, 4, 3} the message
  // says conformer 2 has 4 rows and expected 3; four distinct values make any mix-up visible.
  const E rows = E::RowCount{"3D", 2, 4, 3};
  const E order = E::MissingSourceConformerOrder{};
  // The order is found 2D, found 3D, expected 2D, expected 3D. In the message "1 2D and 2 3D
  // entries" the digits next to each other are a count followed by a dimension, so 1 and 2 are the
  // counts.
  const E counts = E::SourceConformerOrder{1, 2, 3, 4};
  const E duplicate = E::DuplicateConformerId{"2D", 7};
  // Both the dimension and the axis are passed as text and inserted unchanged; 1 is the conformer
  // and 5 the atom row.
  const E non_finite = E::NonFiniteCoordinate{"3D", 1, 5, "y"};
  expect_cases(
      "CoordinateBlockError",
      {{overflow, "AtomIndexOverflow", "atom index overflow: 12"},
       {missing, "Missing3DConformer", "3D conformer id 4 does not exist"},
       {id_overflow, "ConformerIdOverflow", "3D conformer id overflow after 99"},
       {rows, "RowCount", "3D conformer 2 has 4 coordinate rows, expected 3"},
       {order, "MissingSourceConformerOrder",
        "mixed coordinate collections lack their source conformer order"},
       {counts, "SourceConformerOrder",
        "source conformer order contains 1 2D and 2 3D entries; expected 3 and 4"},
       {duplicate, "DuplicateConformerId", "duplicate 2D conformer id 7"},
       {non_finite, "NonFiniteCoordinate",
        "3D conformer 1 atom row 5 has a non-finite y coordinate"}});
}

TEST(ModelErrors, QueryGraphErrorAndNonElementAtomicNumber) {
  using E = QueryGraphError;
  // Wraps the duplicate-bond case, where the topology test wraps the duplicate-atom case, so the
  // two tests together cover both inner messages passing through unprefixed.
  const E stereo_group = E::StereoGroup{StereoGroupMemberError::DuplicateBond{}};
  const E atom_id = E::AtomIdMismatch{2, AtomId(4)};
  const E attachment = E::TemplateAttachmentOrder{
      AtomId(1), TemplateAttachmentOrderError::TargetOutOfRange{0, AtomId(8), 3}};
  const E bond_id = E::BondIdMismatch{1, BondId(5)};
  // Carries just the bond number, so unlike the topology counterpart the message cannot say which
  // end or which atom was wrong.
  const E endpoint = E::InvalidBondEndpoint{3};
  // Same members as the topology variant of this name but different wording: "references 0-9
  // outside 4 atoms" rather than "are out of range for". The two sets of messages are not one
  // template with a "query" prefix, so they have to be edited separately.
  const E stereo_atoms = E::StereoAtomOutOfRange{BondId(1), AtomId(0), AtomId(9), 4};
  const E group_atom = E::StereoGroupAtomOutOfRange{AtomId(6), 4};
  const E group_bond = E::StereoGroupBondOutOfRange{BondId(6), 3};
  const E sgroup_id = E::SubstanceGroupIdMismatch{0, SubstanceGroupId(1)};
  const E sgroup_atom = E::SubstanceGroupAtomOutOfRange{SubstanceGroupId(0), AtomId(9), 4};
  const E sgroup_bond = E::SubstanceGroupBondOutOfRange{SubstanceGroupId(0), BondId(9), 3};
  const E sgroup_parent =
      E::SubstanceGroupParentOutOfRange{SubstanceGroupId(1), SubstanceGroupId(5)};
  // The inner message follows a fixed prefix, so the outer text depends on both types. Conformer 0
  // has 2 rows where 4 are expected.
  const E coordinates = E::CoordinateValidation{CoordinateBlockError::RowCount{"2D", 0, 2, 4}};
  const E adjacency = E::AdjacencyMismatch{};
  expect_cases(
      "QueryGraphError",
      {{stereo_group, "StereoGroup", "Duplicate bond in StereoGroup"},
       {atom_id, "AtomIdMismatch", "query atom at position 2 has id 4, expected 2"},
       {attachment, "TemplateAttachmentOrder",
        "query atom 1 has invalid template attachment order: template attachment entry 0 "
        "references atom 8, out of range for 3 atoms"},
       {bond_id, "BondIdMismatch", "query bond at position 1 has id 5, expected 1"},
       {endpoint, "InvalidBondEndpoint", "query bond 3 has an invalid atom endpoint"},
       {stereo_atoms, "StereoAtomOutOfRange",
        "query bond 1 has stereo atom references 0-9 outside 4 atoms"},
       {group_atom, "StereoGroupAtomOutOfRange",
        "query stereo group references atom 6 outside 4 atoms"},
       {group_bond, "StereoGroupBondOutOfRange",
        "query stereo group references bond 6 outside 3 bonds"},
       {sgroup_id, "SubstanceGroupIdMismatch",
        "query substance group at position 0 has id SubstanceGroupId(1), expected 0"},
       {sgroup_atom, "SubstanceGroupAtomOutOfRange",
        "query substance group SubstanceGroupId(0) references atom 9, out of range for 4 atoms"},
       {sgroup_bond, "SubstanceGroupBondOutOfRange",
        "query substance group SubstanceGroupId(0) references bond 9, out of range for 3 bonds"},
       {sgroup_parent, "SubstanceGroupParentOutOfRange",
        "query substance group SubstanceGroupId(1) has parent SubstanceGroupId(5) out of range"},
       {coordinates, "CoordinateValidation",
        "query graph coordinate validation failed: 2D conformer 0 has 2 coordinate rows, "
        "expected 4"},
       {adjacency, "AdjacencyMismatch",
        "query graph adjacency does not match its atom and bond rows"}});
  // Guards the dereference on the next line; an EXPECT would let the test continue into a null
  // pointer.
  ASSERT_NE(coordinates.source(), nullptr);
  EXPECT_EQ(coordinates.source()->type_name(), "CoordinateBlockError");

  // A standalone error with no variants, checked directly rather than through the case list. Its
  // variant_name() gives the type's own name. The value 200 is above 118, the highest number the
  // element lookup accepts.
  const NonElementAtomicNumber non_element(AtomId(3), 200);
  EXPECT_EQ(non_element.message(), "query atom 3 has non-Element atomic number 200");
  EXPECT_EQ(non_element.variant_name(), "NonElementAtomicNumber");
}

TEST(ModelErrors, IndexMappingError) {
  using E = IndexMappingError;
  // The first two members are words placed straight into the sentence: the kind of row and the
  // mapping direction. They are followed by rows found and rows expected, 3 and 4.
  const E length = E::Length{"atom", "old-to-new", 3, 4};
  // Reads as row 1 holding the value 9 while the other side has 2 rows, so the valid values are 0
  // and 1.
  const E range = E::OutOfRange{"bond", "new-to-old", 1, 9, 2};
  // The two mappings must undo each other. Here old row 2 maps to row 0, but row 0 does not lead
  // back to 2; the error keeps the starting row and the row it mapped to, in that order.
  const E inverse = E::InverseMismatch{"atom", "old-to-new", 2, 0};
  expect_cases("IndexMappingError",
               {{length, "Length", "atom old-to-new mapping has 3 rows, expected 4"},
                {range, "OutOfRange", "bond new-to-old mapping row 1 refers to 9, outside 2 rows"},
                {inverse, "InverseMismatch",
                 "atom mappings disagree for old-to-new row 2 and mapped row 0"}});
}

TEST(ModelErrors, QueryStateError) {
  using E = QueryStateError;
  // Row and id are separate members and both are printed, even when equal as here.
  const E non_element = E::NonElementAtomIdentity{1, AtomId(1), 250};
  const E atoms = E::AtomCount{2, 3};
  const E bonds = E::BondCount{0, 1};
  // E::AtomId is an error variant, while the unqualified AtomId inside the braces is the id type;
  // the E:: prefix is what tells them apart. Members are row, found id, expected id. The expected
  // id is stored explicitly rather than derived from the row, and both ids print in debug form.
  const E atom_id = E::AtomId{2, AtomId(4), AtomId(2)};
  const E bond_id = E::BondId{0, BondId(1), BondId(0)};
  // The query's endpoints come first and the topology's second. The pairs differ only in their
  // last atom, 2 against 1, so exchanging them would change the message.
  const E endpoints = E::BondEndpoints{0, {AtomId(0), AtomId(2)}, {AtomId(0), AtomId(1)}};
  const E mapping = E::Mapping{IndexMappingError::Length{"atom", "new-to-old", 1, 2}};
  const E appended = E::AppendedRow{"atom", 3};
  // Despite the similar name this reports a wrong number of appended rows, supplied 2 against
  // expected 1, whereas the variant above names a single appended row, 3, that has no source.
  const E appended_count = E::AppendedRowCount{"atom", 2, 1};
  expect_cases(
      "QueryStateError",
      {{non_element, "NonElementAtomIdentity",
        "query atom row 1 (id 1) has non-Element atomic number 250, which cannot align with "
        "concrete topology"},
       {atoms, "AtomCount", "query atom state has 2 rows, expected 3"},
       {bonds, "BondCount", "query bond state has 0 rows, expected 1"},
       {atom_id, "AtomId", "query atom row 2 has id AtomId(4), expected AtomId(2)"},
       {bond_id, "BondId", "query bond row 0 has id BondId(1), expected BondId(0)"},
       {endpoints, "BondEndpoints",
        "query bond row 0 has endpoints (AtomId(0), AtomId(2)), expected topology endpoints "
        "(AtomId(0), AtomId(1))"},
       {mapping, "Mapping",
        "query-state mapping is invalid: atom new-to-old mapping has 1 rows, expected 2"},
       {appended, "AppendedRow",
        "query-state mapping appends atom row 3, which has no source query row"},
       {appended_count, "AppendedRowCount",
        "query-state mapping supplied 2 appended atom rows, expected 1"}});
  const auto fields = endpoints.fields();
  // A pair of ids becomes one field holding a vector of plain integers, here the query side {0, 2}
  // at index 1, after the row. The parentheses around the expected vector are required: the comma
  // inside its braces would otherwise split the macro's arguments.
  EXPECT_EQ(std::get<std::vector<std::uint64_t>>(fields[1].value),
            (std::vector<std::uint64_t>{0, 2}));
}

TEST(ModelErrors, BondListError) {
  using E = BondListError;
  const E range = E::BondAtomOutOfRange{BondId(0), "end", AtomId(7), 5};
  // The id comes first, then the two positions holding it. The id and its first position are both
  // 3 here, so the message alone would not reveal those two being exchanged.
  const E id = E::DuplicateBondId{BondId(3), 3, 5};
  // Two different bonds join the same pair of atoms. The message gives the bond ids first and the
  // atom pair, 0-1, second.
  const E edge = E::DuplicateEdge{BondId(0), BondId(1), AtomId(0), AtomId(1)};
  expect_cases("BondListError",
               {{range, "BondAtomOutOfRange",
                 "bond 0 end atom index 7 is out of range for 5 atoms"},
                {id, "DuplicateBondId", "bond id 3 is repeated at positions 3 and 5"},
                {edge, "DuplicateEdge", "bonds 0 and 1 repeat edge 0-1"}});
}

TEST(ModelErrors, AtomValenceError) {
  using E = AtomValenceError;
  // The atom id is stored but does not appear in the message, so code that needs the atom must
  // read it from the error itself. The same holds for the atom and the numbers 5 and 3 of the next
  // variant.
  const E pi_cache = E::PiElectronExplicitValenceCacheNotInitialized{AtomId(0)};
  const E pi = E::PiElectronInvariant{AtomId(1), 5, 3};
  // The first member is the complete message and is returned as it stands; nothing is composed
  // from the others. The valence, the short reason, the atom and the phase repeat that information
  // in structured form, so whoever builds the error has to keep text and members consistent.
  const E invalid =
      E::InvalidValence{"Explicit valence for atom # 1 N, 4, is greater than permitted", 4,
                        "explicit valence too high", AtomId(1), ValencePhase::Explicit, 7, 0};
  const E topology = E::InvalidTopology{TopologyError::SelfLoopBond{BondId(2), AtomId(1)}};
  const E atom = E::AtomOutOfRange{AtomId(4), 3};
  const E adjacency_atom = E::AdjacencyAtomOutOfRange{AtomId(0), AtomId(9), 3};
  const E adjacency_bond = E::AdjacencyBondOutOfRange{AtomId(0), BondId(9), 2};
  // Members are the atom, its neighbor row, the bond, then the bond's two endpoints. The mismatch
  // is that atom 0 lists neighbor 2 through bond 1, but that bond joins 1 and 2 and so does not
  // touch atom 0.
  const E endpoints = E::AdjacencyEndpointMismatch{AtomId(0), AtomId(2), BondId(1), AtomId(1),
                                                   AtomId(2)};
  const E input = E::InvalidExplicitValenceInput{AtomId(2), -1};
  const E table = E::PeriodicTableLookup{130, "valence_list"};
  // Also about a missing explicit valence, but with its own variant and a message that names the
  // atom, unlike the pi-electron case above.
  const E explicit_cache = E::ExplicitValenceCacheNotInitialized{AtomId(3)};
  const E implicit_cache = E::ImplicitValenceCacheNotInitialized{AtomId(3)};
  // The neighbor count is signed and may be negative; -3 checks that it prints with its sign
  // instead of wrapping to a large unsigned number.
  const E hydrogens = E::HydrogenCountOverflow{AtomId(0), 200, 100, -3};
  // The first member is optional and left empty here. The message stays fixed whatever the members
  // hold, so the bond order is visible only through the structured data.
  const E bond_type = E::BadBondType{std::nullopt, BondOrder::Zero};
  expect_cases(
      "AtomValenceError",
      {{pi_cache, "PiElectronExplicitValenceCacheNotInitialized",
        "getValence(ValenceType::EXPLICIT) called without call to calcExplicitValence()"},
       {pi, "PiElectronInvariant", "explicit valence exceeds atom degree"},
       {invalid, "InvalidValence",
        "Explicit valence for atom # 1 N, 4, is greater than permitted"},
       {topology, "InvalidTopology", "invalid topology: bond 2 is a self-loop on atom 1"},
       {atom, "AtomOutOfRange", "atom 4 is out of range for 3 atoms"},
       {adjacency_atom, "AdjacencyAtomOutOfRange",
        "adjacency for atom 0 references neighbor atom row 9, out of range for 3 atoms"},
       {adjacency_bond, "AdjacencyBondOutOfRange",
        "adjacency for atom 0 references bond 9, out of range for 2 bonds"},
       {endpoints, "AdjacencyEndpointMismatch",
        "adjacency for atom 0 references neighbor row 2 through bond 1, but that bond has "
        "endpoints 1-2"},
       {input, "InvalidExplicitValenceInput",
        "explicit valence input for atom 2 must be nonnegative, got -1"},
       {table, "PeriodicTableLookup",
        "periodic-table field valence_list is unavailable for atomic number 130"},
       {explicit_cache, "ExplicitValenceCacheNotInitialized",
        "explicit valence is not available for atom 3"},
       {implicit_cache, "ImplicitValenceCacheNotInitialized",
        "implicit valence is not available for atom 3"},
       {hydrogens, "HydrogenCountOverflow",
        "hydrogen count overflow at atom 0: explicit=200, implicit=100, neighbor_hydrogens=-3"},
       {bond_type, "BadBondType", "Bad bond type"}});
  const auto invalid_fields = invalid.fields();
  // Field indexes follow the order of the initializer above: 0 is the message text, 1 the valence
  // 4, 4 the phase. Inserting a member earlier would shift them. The valence is read as a signed
  // std::int64_t, unlike ids, which are unsigned.
  EXPECT_EQ(std::get<std::string>(invalid_fields[4].value), "Explicit");
  EXPECT_EQ(std::get<std::int64_t>(invalid_fields[1].value), 4);
  // An empty optional still occupies its slot, as std::monostate, so the indexes of later fields
  // do not depend on whether it was set.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(bond_type.fields()[0].value));
  // The reported name matches the message's "explicit=200". Since explicit is a C++ keyword, no
  // struct member can bear that name, so field names cannot be taken to equal member names.
  EXPECT_EQ(hydrogens.fields()[1].name, "explicit");
  EXPECT_EQ(topology.source()->message(), "bond 2 is a self-loop on atom 1");
}

TEST(ModelErrors, PropertyEditErrors) {
  const AtomPropertyError atom_empty = AtomPropertyError::EmptyKey{};
  const AtomPropertyError atom_kind = AtomPropertyError::ComputedListKind{kind_error};
  expect_cases("AtomPropertyError",
               {{atom_empty, "EmptyKey", "atom property key cannot be empty"},
                {atom_kind, "ComputedListKind",
                 "computed property list has the wrong value kind: property value has kind "
                 "String, expected StringVector"}});
  // The empty-key variant is EmptyPropertyKey here but EmptyKey for atoms and the store, and the
  // wording differs too ("cannot be empty" against "must not be empty"). Code matching on variant
  // names has to handle both.
  const BondPropertyError bond_empty = BondPropertyError::EmptyPropertyKey{};
  const BondPropertyError bond_stereo = BondPropertyError::StereoAtomsRequired{};
  // Wrapping the shared kind error yields the same text as in the atom and store types, so only
  // type_name() tells the three apart.
  const BondPropertyError bond_kind = BondPropertyError::ComputedListKind{kind_error};
  expect_cases("BondPropertyError",
               {{bond_empty, "EmptyPropertyKey", "bond property key cannot be empty"},
                {bond_stereo, "StereoAtomsRequired",
                 "CIS/TRANS bond stereo requires two reference atoms"},
                {bond_kind, "ComputedListKind",
                 "computed property list has the wrong value kind: property value has kind "
                 "String, expected StringVector"}});
}

TEST(ModelErrors, DecimalPrefixAndCipPropertyErrors) {
  const DecimalPrefixError invalid = DecimalPrefixError::InvalidArgument{};
  const DecimalPrefixError range = DecimalPrefixError::OutOfRange{};
  const DecimalPrefixError endpoint = DecimalPrefixError::UnrepresentableEndpoint{};
  expect_cases("DecimalPrefixError",
               {{invalid, "InvalidArgument", "no decimal prefix was found"},
                {range, "OutOfRange", "decimal value is outside the binary64 range"},
                {endpoint, "UnrepresentableEndpoint",
                 "truncated decimal value is outside the u32 range"}});

  // Expected kind String, actual kind Int. This wrapper passes the inner message through without a
  // prefix, so the text alone does not mention CIP.
  const CipPropertyError property = CipPropertyError::Property{
      PropertyValueError(PropertyValueKind::String, PropertyValueKind::Int)};
  // The offending stored text comes first and the reason second; both are free text and are joined
  // with a colon, unquoted.
  const CipPropertyError order = CipPropertyError::InvalidNeighborOrder{"ab", "not a number"};
  const CipPropertyError descriptor = CipPropertyError::InvalidStoredDescriptor{"Q"};
  expect_cases("CipPropertyError",
               {{property, "Property", "property value has kind Int, expected String"},
                {order, "InvalidNeighborOrder",
                 "invalid stored CIP neighbor order ab: not a number"},
                {descriptor, "InvalidStoredDescriptor",
                 "invalid stored modern CIP descriptor Q"}});
}

TEST(ModelErrors, TopologyEditError) {
  using E = TopologyEditError;
  // Kept as a separate constant so that the result error near the end can wrap it; it is also the
  // innermost error that the source-chain checks expect to reach.
  const TopologyError self_loop = TopologyError::SelfLoopBond{BondId(2), AtomId(1)};
  const E stereo_group = E::StereoGroup{StereoGroupMemberError::DuplicateAtom{}};
  // The inner MissingSourceConformerOrder message already begins with "mixed coordinate
  // collections", so the prefix only adds which operation failed. Most wrappers in this type work
  // that way; StereoGroup above is an exception and adds nothing.
  const E coordinate = E::Coordinate{CoordinateBlockError::MissingSourceConformerOrder{}};
  const E molecule = E::MoleculeProperty{PropertyStoreError::EmptyKey{}};
  const E atom = E::AtomProperty{AtomPropertyError::EmptyKey{}};
  const E cycle = E::SourceGroupParentCycle{SubstanceGroupId(2)};
  const E source = E::InvalidSource{TopologyError::AdjacencyMismatch{}};
  const E atom_range = E::AtomOutOfRange{AtomId(5), 3};
  const E bond_range = E::BondOutOfRange{BondId(4), 2};
  // Members are the bond, the token index, the token text and the parse error. The message prints
  // them as token, text, bond, then the reason, so the bond moves from first to third place.
  const E endpoints =
      E::BondEndPointsParse{BondId(1), 2, "abc", DecimalPrefixError::InvalidArgument{}};
  const E masks = E::IncompleteSourceBatchMasks{};
  const E null_atom = E::NullBondAtom{};
  const E duplicate = E::DuplicateBond{AtomId(0), AtomId(1)};
  const E invalid_bond = E::InvalidBond{BondPropertyError::StereoAtomsRequired{}};
  // Found length 2, expected length 3. The next two variants describe permutations with a bad
  // entry rather than a bad size, and name the position before the atom.
  const E length = E::PermutationLength{2, 3};
  const E permutation_range = E::PermutationAtomOutOfRange{1, AtomId(9), 3};
  const E permutation_repeat = E::PermutationDuplicateAtom{2, AtomId(0)};
  const E mapping =
      E::InvalidMapping{IndexMappingError::InverseMismatch{"bond", "old-to-new", 0, 1}};
  // The atom in the prefix, 3, is the one owning the attachment list; the atom in the inner
  // message, 1, is the target that entry 0 loses.
  const E remap =
      E::TemplateAttachmentRemap{AtomId(3),
                                 TemplateAttachmentOrderError::TargetRemoved{0, AtomId(1)}};
  // Wraps the same kind of error as InvalidSource. Only the variant name and the prefix, "invalid
  // edited topology" against "invalid source topology", show whether the input or the outcome of
  // the edit was rejected.
  const E result = E::InvalidResult{self_loop};
  expect_cases(
      "TopologyEditError",
      {{stereo_group, "StereoGroup", "Duplicate atom in StereoGroup"},
       {coordinate, "Coordinate",
        "source coordinate edit failed: mixed coordinate collections lack their source conformer "
        "order"},
       {molecule, "MoleculeProperty",
        "molecule property operation failed: property key must not be empty"},
       {atom, "AtomProperty", "atom property operation failed: atom property key cannot be empty"},
       {cycle, "SourceGroupParentCycle",
        "source SubstanceGroup SubstanceGroupId(2) has a cyclic raw PARENT hierarchy"},
       {source, "InvalidSource", "invalid source topology: adjacency does not match topology"},
       {atom_range, "AtomOutOfRange", "atom 5 is out of range for 3 atoms"},
       {bond_range, "BondOutOfRange", "bond 4 is out of range for 2 bonds"},
       {endpoints, "BondEndPointsParse",
        "ENDPTS token 2 abc on bond 1 failed: no decimal prefix was found"},
       {masks, "IncompleteSourceBatchMasks",
        "source batch atom and bond masks must both be active"},
       {null_atom, "NullBondAtom", "NULL atom passed in"},
       {duplicate, "DuplicateBond", "bond 0-1 already exists"},
       {invalid_bond, "InvalidBond",
        "invalid bond: CIS/TRANS bond stereo requires two reference atoms"},
       {length, "PermutationLength", "atom permutation has length 2, expected 3"},
       {permutation_range, "PermutationAtomOutOfRange",
        "atom permutation position 1 references atom 9, out of range for 3 atoms"},
       {permutation_repeat, "PermutationDuplicateAtom",
        "atom permutation position 2 repeats atom 0"},
       {mapping, "InvalidMapping",
        "invalid topology mapping: bond mappings disagree for old-to-new row 0 and mapped row 1"},
       {remap, "TemplateAttachmentRemap",
        "atom 3 template attachment remap failed: template attachment entry 0 loses referenced "
        "atom 1"},
       {result, "InvalidResult", "invalid edited topology: bond 2 is a self-loop on atom 1"}});

  // The source chain ends after finitely many steps at an error without one.
  const Error* link = result.source();
  // Must stop on null, since link is dereferenced next. The chain here has one step: InvalidResult
  // leads to SelfLoopBond, whose own source is null.
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->variant_name(), "SelfLoopBond");
  EXPECT_EQ(link->source(), nullptr);
  EXPECT_EQ(endpoints.source()->variant_name(), "InvalidArgument");
  // Debug text nests the inner error in full, members included, inside the outer variant's
  // parentheses.
  EXPECT_EQ(result.debug(), "InvalidResult(SelfLoopBond { bond: BondId(2), atom: AtomId(1) })");
  // Index 2 is the raw token text, after the bond and the token index, so a caller can show the
  // rejected input without parsing the message.
  EXPECT_EQ(std::get<std::string>(endpoints.fields()[2].value), "abc");
}

}  // namespace
