// Reading, writing, validating and trimming reaction SMIRKS.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "reaction_support.hpp"

namespace tarvex::reactions {
namespace {

using testing::reaction_of;

// Checks reaction SMIRKS from text to templates and back: parsing and its errors, inversion flags,
// validation, writing and the removal of poorly mapped templates. Most tests run a table of cases
// through one call and print the SMIRKS on failure, so a broken row can be found by its text.
// Parsing comes first throughout, since the later steps work on the templates it builds. Parsing
// also fills in the inversion flags, while validation is a separate call that a freshly parsed
// reaction has not had. Tests that need a state the parser does not give change the parsed
// reaction directly before the call under test.
struct TemplateCounts {
  std::string smirks;
  std::size_t reactants;
  std::size_t agents;
  std::size_t products;
};

TEST(SmirksParse, SectionsAndTemplates) {
  const std::vector<TemplateCounts> cases = {
      {"[C:1]>>[C:1]", 1, 0, 1},
      {"C>>", 1, 0, 0},
      {">>C", 0, 0, 1},
      {"CC>O>C", 1, 1, 1},
      {"CC>O.N>C", 1, 2, 1},
      {"(C.C)>>CC", 1, 0, 1},
      {"C.C>>CC", 2, 0, 1},
      {"[C:1] >> [C:1]", 1, 0, 1},
      {"[C:1]>>[C:1] some name", 1, 0, 1},
      {"C->[Fe]>>C", 1, 0, 1},
      {"[C:1](=[O:2])O.[N:3]>>[C:1](=[O:2])[N:3]", 2, 0, 1},
  };
  // The third argument, false, has the templates read as SMARTS;
  // SmilesTemplatesMatchOnAtomicNumberOnly passes true for SMILES. In the row with "->" the
  // arrow's ">" belongs to a bond and must not be counted as a separator.
  for (const TemplateCounts& c : cases) {
    auto parsed = parse_reaction_smirks(c.smirks, {}, false);
    ASSERT_TRUE(parsed) << c.smirks << ": " << parsed.error().message();
    EXPECT_EQ(parsed->reactant_templates.size(), c.reactants) << c.smirks;
    EXPECT_EQ(parsed->agent_templates.size(), c.agents) << c.smirks;
    EXPECT_EQ(parsed->product_templates.size(), c.products) << c.smirks;
    EXPECT_TRUE(parsed->implicit_properties) << c.smirks;
    // Parsing alone never initializes: that state comes from initialize_reaction_op, tested
    // further down.
    EXPECT_FALSE(parsed->is_initialized()) << c.smirks;
  }
  // The component group is one template of two fragments.
  const Reaction grouped = reaction_of("(C.C)>>CC");
  // Two atoms and no bond show that the dot inside the parentheses is kept as a gap between
  // fragments. Without the parentheses, "C.C>>CC" gives two reactant templates instead.
  EXPECT_EQ(grouped.reactant_templates[0].atoms.size(), 2u);
  EXPECT_TRUE(grouped.reactant_templates[0].bonds.empty());
}

TEST(SmirksParse, FaultsAreTypedErrors) {
  struct Fault {
    std::string smirks;
    std::string message;
  };
  // Exactly two separators are accepted, and the message gives the number found: "C>>C>>C" has 4
  // and "A>B>C>D" has 3. The rows with an empty message fail while a template or the CX block is
  // read, and there only the failure itself is checked.
  const std::vector<Fault> faults = {
      {"", "a reaction requires at least two > characters (found 0)"},
      {"   ", "a reaction requires at least two > characters (found 0)"},
      {"C>C", "a reaction requires at least two > characters (found 1)"},
      {"C>>C>>C", "multi-step reactions not supported (found 4 separators)"},
      {"A>B>C>D", "multi-step reactions not supported (found 3 separators)"},
      {"C(>>C", ""},
      {"[C:1]>>[C:1]X", ""},
      {"C>>C |xyz", ""},
  };
  for (const Fault& f : faults) {
    auto parsed = parse_reaction_smirks(f.smirks, {}, false);
    ASSERT_FALSE(parsed) << f.smirks;
    if (!f.message.empty()) {
      EXPECT_EQ(parsed.error().message(), f.message) << f.smirks;
    }
  }
  auto bad = parse_reaction_smirks("C(>>C", {}, false);
  ASSERT_FALSE(bad);
  // A template that cannot be read is reported as an error that wraps the SMARTS fault and adds
  // the role and the index of the template within that role.
  EXPECT_EQ(bad.error().variant_name(), "Smarts");
  EXPECT_TRUE(bad.error().message().starts_with("problems constructing Reactant template 0 from SMARTS"))
      << bad.error().message();
  // The index counts from zero within the section: the first product "C" is sound and the second,
  // "C(", is not, so the message names Product template 1.
  auto bad_product = parse_reaction_smirks("C>>C.C(", {}, false);
  ASSERT_FALSE(bad_product);
  EXPECT_TRUE(bad_product.error().message().starts_with("problems constructing Product template 1"))
      << bad_product.error().message();
}

// A byte the SMARTS reader would pass over at the end of a template is no
// white space to trim: it is refused where it stands, as it is inside the
// template, with the template, its text and the byte's position.
TEST(SmirksParse, StrayBytesAtTemplateEdgesAreRefused) {
  // The expected fields of the typed error. An empty message means that only the fields are
  // compared, not the full text.
  struct Stray {
    std::string smirks;
    ReactionRole role;
    std::uint64_t index;
    std::uint64_t position;  // one past the byte, as the SMARTS reader counts
    std::uint8_t byte;
    std::string message;
  };
  // The first row gives its length, 14, because a plain literal would end at the zero byte.
  // Positions count bytes from one within the template, not within the whole SMIRKS: in "[C:1]O"
  // followed by 0x01 the atom takes 1 to 5, the O is 6 and the stray byte is 7. A two-byte
  // character is reported by its first byte, here 0xc3 at 6.
  const std::vector<Stray> cases = {
      {std::string("[C:1]>>\0[C:1]O", 14), ReactionRole::Product, 0, 1, 0x00,
       "problems constructing Product template 0 from SMARTS \\x00[C:1]O: unexpected source "
       "byte 0x00 at position 1: unexpected character in SMARTS string"},
      {"[C:1]>>[C:1]O\x01", ReactionRole::Product, 0, 7, 0x01, ""},
      {"[C:1]\xC3\xA9>>[C:1]O", ReactionRole::Reactant, 0, 6, 0xC3,
       "problems constructing Reactant template 0 from SMARTS [C:1]\xC3\xA9: unexpected source "
       "byte 0xc3 at position 6: unexpected character in SMARTS string"},
      {"\x80[C:1]>>[C:1]", ReactionRole::Reactant, 0, 1, 0x80, ""},
      {"[C:1].\x1b[C:1]>>[C:1]", ReactionRole::Reactant, 1, 1, 0x1b, ""},
      {"[C:1]>\x02>[C:1]", ReactionRole::Agent, 0, 1, 0x02, ""},
      // White space before the stray byte is passed over; the position
      // still counts from the template's first byte.
      {"[C:1]>>\n\x03[C:1]", ReactionRole::Product, 0, 2, 0x03, ""},
      {"[C:1]>>[C:1]\x04\n", ReactionRole::Product, 0, 6, 0x04, ""},
      // The first of several is named.
      {"[C:1]>>[C:1]\x05\xff", ReactionRole::Product, 0, 6, 0x05, ""},
  };
  for (const Stray& c : cases) {
    SCOPED_TRACE(c.smirks);
    auto parsed = parse_reaction_smirks(c.smirks, {}, false);
    ASSERT_FALSE(parsed);
    // The error is unwrapped in two steps: the outer one tells which template failed, and the
    // SMARTS error inside it tells which byte. Each pointer is asserted before use, as get_if
    // gives null for another variant.
    const auto* smarts = parsed.error().get_if<ReactionParseError::Smarts>();
    ASSERT_NE(smarts, nullptr) << parsed.error().message();
    EXPECT_EQ(smarts->role, c.role);
    EXPECT_EQ(smarts->template_, c.index);
    const auto* stray =
        smarts->source.get().get_if<smarts::SmartsParseError::UnexpectedCharacter>();
    ASSERT_NE(stray, nullptr) << parsed.error().message();
    EXPECT_EQ(stray->position, c.position);
    EXPECT_EQ(stray->character, c.byte);
    if (!c.message.empty()) EXPECT_EQ(parsed.error().message(), c.message);
  }
  // ASCII white space at the ends of a template is trimmed as before.
  for (const std::string_view smirks :
       {"[C:1]>>[C:1]O\n", "[C:1]\x0b>>[C:1]O", "[C:1].\r\n[C:1]>>[C:1]O", "\f[C:1]>>[C:1]O"}) {
    auto parsed = parse_reaction_smirks(smirks, {}, false);
    ASSERT_TRUE(parsed) << parsed.error().message();
  }
  // A replacement that brings such a byte to an end is refused too.
  ReactionParseParams params;
  // The text becomes "[C:1]>>[C:1]O" followed by 0x01, so the check has to look at the templates
  // after replacements are made, not at the text passed in.
  params.replacements = {{"{x}", "\x01"}};
  auto replaced = parse_reaction_smirks("[C:1]>>[C:1]O{x}", params, false);
  ASSERT_FALSE(replaced);
  EXPECT_EQ(replaced.error().variant_name(), "Smarts");
}

// Only dots outside parentheses separate templates. Parentheses around a whole template are a
// component group and are taken off, while those of a branch, as in "C(C)C", stay. Empty pieces
// between dots are kept, so "A..B" gives three texts, but an empty section gives none.
TEST(SmirksParse, SplitTemplateTexts) {
  const auto split = [](std::string_view section) {
    auto texts = split_template_texts(section);
    EXPECT_TRUE(texts);
    return *texts;
  };
  EXPECT_EQ(split(""), std::vector<std::string>{});
  EXPECT_EQ(split("C.O"), (std::vector<std::string>{"C", "O"}));
  EXPECT_EQ(split("(C.C)"), (std::vector<std::string>{"C.C"}));
  EXPECT_EQ(split("(C.C).O"), (std::vector<std::string>{"C.C", "O"}));
  EXPECT_EQ(split("C(C)C.O"), (std::vector<std::string>{"C(C)C", "O"}));
  EXPECT_EQ(split("A..B"), (std::vector<std::string>{"A", "", "B"}));
  EXPECT_EQ(split(".A"), (std::vector<std::string>{"", "A"}));
  // The result holds zero-based byte offsets. In "C->[Fe]>>C" the ">" at offset 2 is part of the
  // dative bond and is left out; the separators are at 7 and 8.
  EXPECT_EQ(find_reaction_arrows("C->[Fe]>>C"), (std::vector<std::uint64_t>{7, 8}));
}

TEST(SmirksParse, SmilesTemplatesMatchOnAtomicNumberOnly) {
  auto parsed = parse_reaction_smirks("c1ccccc1>>C1CCCCC1", {}, true);
  ASSERT_TRUE(parsed) << parsed.error().message();
  const model::QueryAtom& atom = parsed->reactant_templates[0].atoms[0];
  // The template atom is an aromatic "c", yet its predicate asks for atomic number 6 and nothing
  // about aromaticity. Read as SMARTS, the same letter would demand an aromatic carbon.
  EXPECT_EQ(atom.predicate, model::AtomPredicate::of(model::AtomicNumberLeaf{6}));
  EXPECT_EQ(atom.predicate_origin, model::PredicateOrigin::CarrierDerived);
  // A SMILES template finds its atoms by element and its bonds by order.
  auto hydroxyl = parse_reaction_smirks("CO>>CN", {}, true);
  ASSERT_TRUE(hydroxyl) << hydroxyl.error().message();
  const ops::Molecule ethanol = testing::molecule_of("CCO");
  auto matches = find_reactant_template_matches(testing::input_of(ethanol),
                                                hydroxyl->reactant_templates[0], 10, {}, 0, 0);
  ASSERT_TRUE(matches) << matches.error().message();
  // The atoms of "CCO" are numbered 0, 1 and 2. The template "CO" needs a carbon bonded to the
  // oxygen, which only atom 1 is, so there is one match, listed in template atom order.
  EXPECT_EQ(*matches, (std::vector<TemplateMatch>{{1, 2}}));
  // The byte 0xff cannot occur in UTF-8. In SMILES mode it is refused as an encoding error, not as
  // the Smarts variant the stray byte test expects.
  auto not_utf8 = parse_reaction_smirks("C\xff>>C", {}, true);
  ASSERT_FALSE(not_utf8);
  EXPECT_EQ(not_utf8.error().variant_name(), "ComponentEncoding");
}

TEST(SmirksParse, CxAtomsCountReactantsThenAgentsThenProducts) {
  // Radicals on atom 1 (reactant), 2 (agent) and 4 (product).
  const Reaction reaction = reaction_of("[C:1][C:2]>[O]>[C:1].[C:2] |^1:1,2,4|");
  ASSERT_EQ(reaction.agent_templates.size(), 1u);
  EXPECT_EQ(reaction.reactant_templates[0].atoms[0].body.radical_electrons, 0);
  EXPECT_EQ(reaction.reactant_templates[0].atoms[1].body.radical_electrons, 1);
  EXPECT_EQ(reaction.agent_templates[0].atoms[0].body.radical_electrons, 1);
  EXPECT_EQ(reaction.product_templates[0].atoms[0].body.radical_electrons, 0);
  EXPECT_EQ(reaction.product_templates[1].atoms[0].body.radical_electrons, 1);
  // Without CX the block is a name after a blank and is ignored.
  ReactionParseParams plain;
  // With CX off, the text after the blank is treated like "some name" in the section test, so
  // parsing succeeds and atom 1 has no radical.
  plain.allow_cxsmiles = false;
  auto ignored = parse_reaction_smirks("[C:1][C:2]>>[C:1].[C:2] |^1:1|", plain, false);
  ASSERT_TRUE(ignored) << ignored.error().message();
  EXPECT_EQ(ignored->reactant_templates[0].atoms[1].body.radical_electrons, 0);
}

// ---- inversion flags ----------------------------------------------------------

std::optional<std::int32_t> product_flag(const Reaction& reaction, std::size_t atom) {
  return reaction.product_templates[0].atoms[atom].body.mol_inversion_flag;
}

TEST(SmirksInversionFlags, FromTagsAndNeighbourOrder) {
  struct FlagCase {
    std::string smirks;
    std::size_t atom;
    std::optional<std::int32_t> flag;
  };
  // As the rows show, 1 stands for inversion, 2 for retention, 3 for stereo on the reactant only
  // and 4 for stereo on the product only or an atom without a counterpart. For mapped neighbours
  // the swaps between the two orders count too: 2,3,4,5 against 3,4,2,5 takes two swaps, an even
  // number, so equal tags still mean retention.
  const std::vector<FlagCase> cases = {
      // Four unmapped neighbours: the tags decide.
      {"[C@:1](F)(Cl)(Br)I>>[C@:1](F)(Cl)(Br)I", 0, 2},
      {"[C@:1](F)(Cl)(Br)I>>[C@@:1](F)(Cl)(Br)I", 0, 1},
      // All mapped, written in another order: one swap turns equal tags
      // into an inversion.
      {"[C@:1]([F:2])([Cl:3])([Br:4])[I:5]>>[C@:1]([Cl:3])([F:2])([Br:4])[I:5]", 0, 1},
      {"[C@:1]([F:2])([Cl:3])([Br:4])[I:5]>>[C@@:1]([Cl:3])([F:2])([Br:4])[I:5]", 0, 2},
      {"[C@:1]([F:2])([Cl:3])([Br:4])[I:5]>>[C@:1]([Cl:3])([Br:4])([F:2])[I:5]", 0, 2},
      // Stereo on one side only.
      {"[C:1](F)(Cl)(Br)I>>[C@:1](F)(Cl)(Br)I", 0, 4},
      {"[C@:1](F)(Cl)(Br)I>>[C:1](F)(Cl)(Br)I", 0, 3},
      {"[C:1]>>[C:1]", 0, std::nullopt},
      // No counterpart.
      {"[C:1]>>[C:1]O", 1, 4},
      {"[C:1]>>[C:1][O:7]", 1, 4},
      // Two reactant atoms with one number: the later is the counterpart.
      {"[C@:1](F)(Cl)(Br)I.[C:1]>>[C@:1](F)(Cl)(Br)I", 0, 4},
  };
  for (const FlagCase& c : cases) {
    const Reaction reaction = reaction_of(c.smirks);
    ASSERT_FALSE(reaction.product_templates.empty()) << c.smirks;
    EXPECT_EQ(product_flag(reaction, c.atom), c.flag) << c.smirks;
  }
  // A flag the atom already carries, in its field or as a property, is kept.
  Reaction given = reaction_of("[C@:1](F)(Cl)(Br)I>>[C@:1](F)(Cl)(Br)I");
  model::AtomProperties& body = given.product_templates[0].atoms[0].body;
  // These tags would give 2, as in the first row above, so a 3 that survives shows that the flag
  // was not worked out again.
  body.mol_inversion_flag = 3;
  ASSERT_TRUE(assign_product_inversion_flags(given));
  EXPECT_EQ(product_flag(given, 0), 3);
  body.mol_inversion_flag.reset();
  ASSERT_TRUE(body.props.insert("molInversionFlag", model::PropertyValue::int32(1)));
  ASSERT_TRUE(assign_product_inversion_flags(given));
  // The property alone is enough to stop the assignment: the field was reset and stays empty.
  EXPECT_FALSE(product_flag(given, 0).has_value());
}

TEST(SmirksInversionFlags, PermutationSwaps) {
  const std::vector<std::int32_t> reference = {1, 2, 3, 4};
  EXPECT_EQ(*count_permutation_swaps(std::span<const std::int32_t>(reference),
                                     std::span<const std::int32_t>(reference)),
            0u);
  const std::vector<std::int32_t> one = {2, 1, 3, 4};
  EXPECT_EQ(*count_permutation_swaps(std::span<const std::int32_t>(reference),
                                     std::span<const std::int32_t>(one)),
            1u);
  // Two swaps restore the order: 2,3,1,4 becomes 1,3,2,4 and then 1,2,3,4. Whether the count is
  // odd or even is what decides if equal tags mean inversion.
  const std::vector<std::int32_t> cycle = {2, 3, 1, 4};
  EXPECT_EQ(*count_permutation_swaps(std::span<const std::int32_t>(reference),
                                     std::span<const std::int32_t>(cycle)),
            2u);
  const std::vector<std::int32_t> shorter = {1, 2};
  EXPECT_EQ(count_permutation_swaps(std::span<const std::int32_t>(reference),
                                    std::span<const std::int32_t>(shorter))
                .error()
                .message(),
            "reference order has 4 entries but probe order has 2");
  // The lengths agree, so the fault is found value by value: the reference needs 4 at zero-based
  // position 3, and the probe holds 9 there.
  const std::vector<std::int32_t> foreign = {1, 2, 3, 9};
  EXPECT_EQ(count_permutation_swaps(std::span<const std::int32_t>(reference),
                                    std::span<const std::int32_t>(foreign))
                .error()
                .message(),
            "probe order does not contain the value required at reference position 3");
  // An entry of -1 is a neighbour with no known counterpart. The only value of the other order not
  // yet present is 6, so it fills the gap and the orders can be compared.
  std::vector<std::int32_t> order = {5, -1, 7};
  const std::vector<std::int32_t> other = {5, 6, 7};
  EXPECT_TRUE(reconcile_neighbour_orders(order, 1, other));
  EXPECT_EQ(order, (std::vector<std::int32_t>{5, 6, 7}));
  // Here 8 does not occur in the other order and there is no -1 to fill, so the orders cannot be
  // reconciled.
  std::vector<std::int32_t> full = {5, 8, 7};
  EXPECT_FALSE(reconcile_neighbour_orders(full, 0, other));
}

// ---- validation ---------------------------------------------------------------

using Kind = ReactionValidationIssueKind;

// Keeps the order and the repeats, so the comparisons below also fix the sequence in which issues
// are reported.
std::vector<Kind> kinds_of(const std::vector<ReactionValidationIssue>& issues) {
  std::vector<Kind> out;
  for (const ReactionValidationIssue& issue : issues) out.push_back(issue.kind);
  return out;
}

TEST(ReactionValidation, ReportsExactlyTheIssues) {
  struct ValidationCase {
    std::string smirks;
    std::vector<Kind> warnings;
    std::vector<Kind> errors;
  };
  // A repeated map number is an error in the reactants but only a warning in the products. In the
  // "[C:5][C:5]" row the first atom lacks a reactant partner, the second is a duplicate and lacks
  // one too, and map 1 is then left unused, which makes four warnings. Repeated charges or
  // isotopes warn only if they differ: "+;+1" agrees, "+;+2" does not.
  const std::vector<ValidationCase> cases = {
      {"[C:1]>>[C:1]", {}, {}},
      {"C>>C", {Kind::UnmappedReactant, Kind::UnmappedProduct}, {}},
      {"[C:1][C:1]>>[C:1]", {}, {Kind::DuplicateReactantMap}},
      {"[C:1]>>[C:1][C:2]", {Kind::MissingProductMapReactant}, {}},
      {"[C:1][O:2]>>[C:1]", {Kind::UnmappedReactantMaps}, {}},
      {"[C:1]>>[C:5][C:5]",
       {Kind::MissingProductMapReactant, Kind::DuplicateProductMap,
        Kind::MissingProductMapReactant, Kind::UnmappedReactantMaps},
       {}},
      {"[C:1]>>[C+;+2:1]", {Kind::MultipleCharge}, {}},
      {"[C:1]>>[C+;+1:1]", {}, {}},
      {"[C:1]>>[CH2;H3:1]", {Kind::MultipleHydrogenCount}, {}},
      {"[C:1]>>[13C;13*:1]", {}, {}},
      {"[C:1]>>[13C;14*:1]", {Kind::MultipleIsotope}, {}},
      {">>", {}, {Kind::MissingReactants, Kind::MissingProducts}},
      {"C>>", {Kind::UnmappedReactant}, {Kind::MissingProducts}},
  };
  for (const ValidationCase& c : cases) {
    Reaction reaction = reaction_of(c.smirks);
    ReactionValidationReport report;
    auto valid = validate_reaction(reaction, true, report);
    // Two results are told apart: whether validation could run at all, and the verdict inside it.
    // The verdict is false as soon as there is an error, while warnings leave it true.
    ASSERT_TRUE(valid) << c.smirks << ": " << valid.error().message();
    EXPECT_EQ(kinds_of(report.warnings), c.warnings) << c.smirks;
    EXPECT_EQ(kinds_of(report.errors), c.errors) << c.smirks;
    EXPECT_EQ(*valid, c.errors.empty()) << c.smirks;
  }
}

TEST(ReactionValidation, IssueFieldsAndAnnotations) {
  Reaction unmapped = reaction_of("[C:1][O:2]>>[C:1]");
  // The same report is passed to several calls. The size checks hold only because each call
  // replaces the earlier contents instead of adding to them.
  ReactionValidationReport report;
  ASSERT_TRUE(validate_reaction(unmapped, true, report));
  ASSERT_EQ(report.warnings.size(), 1u);
  EXPECT_EQ(report.warnings[0].maps, (std::vector<std::int32_t>{2}));
  EXPECT_TRUE(report.warnings[0].detail.ends_with("unmapped numbers are: 2 "));

  Reaction duplicate = reaction_of("[C:1][C:1]>>[C:1]");
  ASSERT_TRUE(validate_reaction(duplicate, true, report));
  ASSERT_EQ(report.errors.size(), 1u);
  // The issue points at the second atom with the number, the one that made it a duplicate, and not
  // at the first.
  EXPECT_EQ(report.errors[0].atom, 1u);
  EXPECT_EQ(report.errors[0].map, 1);
  EXPECT_EQ(report.errors[0].detail, "reactant atom-mapping number 1 found multiple times.");

  Reaction charged = reaction_of("[C:1][N:2]>>[C+;+2:1].[N:2]");
  ASSERT_TRUE(validate_reaction(charged, true, report));
  // Validation writes its findings onto the product atoms as properties, which is why it needs a
  // reaction it can change.
  const model::QueryAtom& c = charged.product_templates[0].atoms[0];
  EXPECT_EQ(c.body.props.get("_QueryFormalCharge")->kind(), model::PropertyValueKind::Int);
  // One neighbour in the reactant, none in the product.
  EXPECT_TRUE(c.body.props.contains("_ReactionDegreeChanged"));
  ASSERT_EQ(report.warnings.size(), 1u);
  EXPECT_EQ(report.warnings[0].detail, "atom 0 in product 0 has multiple charge specifications.");
  // Validating again recomputes the annotations: the same report.
  const ReactionValidationReport first = report;
  ASSERT_TRUE(validate_reaction(charged, true, report));
  EXPECT_EQ(report.warnings, first.warnings);

  auto initialized = initialize_reaction_op(reaction_of("[C:1]>>[C:1]"), true);
  ASSERT_TRUE(initialized);
  EXPECT_TRUE(initialized->is_initialized());
  ::testing::internal::CaptureStderr();
  auto refused = initialize_reaction_op(reaction_of("[C:1][C:1]>>[C:1]"), true);
  // Only the short failure line is printed. The detail about the duplicate map number is absent
  // here, and the returned error gives just the number of validation errors.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "initialization failed\n");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "initialization failed with 1 validation errors");
}

TEST(ReactionValidation, SilentOnlyControlsPrinting) {
  Reaction reaction = reaction_of("C>>C");
  ReactionValidationReport loud;
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(validate_reaction(reaction, false, loud));
  // Warnings are printed one per line, reactants before products, in the same order as they stand
  // in the report.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "reactant 0 has no mapped atoms.\nproduct 0 has no mapped atoms.\n");
  ReactionValidationReport quiet;
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(validate_reaction(reaction, true, quiet));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(loud.warnings, quiet.warnings);
}

TEST(ReactionValidation, MapNumberBeyondSignedRangeFails) {
  Reaction reaction = reaction_of("[C:1]>>[C:1]");
  // The number is set on the atom directly, so that it is validation that meets it. Map numbers
  // are reported as signed 32-bit values, whose largest is 2147483647, and 3000000000 does not
  // fit.
  reaction.product_templates[0].atoms[0].body.atom_map = 3000000000u;
  ReactionValidationReport report;
  auto valid = validate_reaction(reaction, true, report);
  // This is a failed call and not an entry in the report, so there is no verdict to read.
  ASSERT_FALSE(valid);
  EXPECT_EQ(valid.error().message(),
            "Product template 0 atom 0 property molAtomMapNumber unsigned map 3000000000 exceeds "
            "signed source range");
}

// ---- writing ------------------------------------------------------------------

// The everyday transforms of the run tests and the examples above.
const std::vector<std::string>& round_trip_smirks() {
  static const std::vector<std::string> texts = {
      "[C:1]>>[C:1]",
      "[C:1](=[O:2])[OH].[N;!H0:3]>>[C:1](=[O:2])[N:3]",
      "[C:1](=[O:2])[O:3][C;H2,H3]>>[C:1](=[O:2])[O:3]",
      "[N:1][C](=O)OC(C)(C)C>>[N:1]",
      "[O:1][CH2]c1ccccc1>>[O:1]",
      "[C:1]=[O:2].[N;!H0:3]>>[C:1][N:3]",
      "[c:1][Br,I].[c:2]B(O)O>>[c:1][c:2]",
      "[c:1][Br].[N;!H0;!$(NC=O):2]>>[c:1][N:2]",
      "[C@:1]([*:2])([*:3])([*:4])Br.[Cl-:5]>>[C@@:1]([*:2])([*:3])([*:4])[Cl;+0:5]",
      "[N;!H0:1]CCC[C:2](=[O:3])[OH]>>[N:1]1CCC[C:2]1=[O:3]",
      "[C:1](=[O:2])[O:3][C:4]>>[C:1](=[O:2])[OH].[OH][C:4]",
      "CC>O.[Na+]>C",
      "(C.C)>>CC",
      "[C:1][C:2]>[O]>[C:1].[C:2] |^1:1,2,4|",
      "[C@:1](F)(Cl)(Br)I>>[C@@:1](F)(Cl)(Br)I",
      "[C:1](=[O:2])[OH].[N;!H0:3]>CN(C)C=O>[C:1](=[O:2])[N:3]",
      "[C:1](=[O:2])-[O:3][C:4]>>[C:1](=[O:2])[OH].[C:4][O:3]",
      "[c:1][Br,I].[c:2]B(O)O>>[c:1]-[c:2]",
      "[C@:1]([*:2])([*:3])([*:4])[Br:5]>>[C@:1]([*:2])([*:3])([*:4])[I:5]",
      "[C:1][OH]>>[C:1][NH2]",
      "[N;!H0:1][C:4][C:5][C:6][C:2](=[O:3])[OH]>>[N:1]1[C:4][C:5][C:6][C:2]1=[O:3]",
      "[C:1]=[C:2]>>[C:1]=O.O=[C:2]",
      "[C:1](=[O:2])[OH]>>[C:1](=[O:2])OC",
      "[*:1][OH]>>[*:1]Cl",
      "[C:1]-[O:2]>>([C:1].[O:2])",
      "[C:1][C@H:2]([O:3])[C:4]>>[C:1][C@@H:2]([O:3])[C:4] |o1:5|",
  };
  return texts;
}

using AtomSignature = std::tuple<std::uint8_t, std::optional<std::uint32_t>,
                                 std::optional<std::int32_t>, std::uint8_t, std::size_t>;

// Describes each atom by element, map number, inversion flag, radical count and number of bonds,
// then sorts. Two graphs with the same atoms in another order therefore give equal lists. The
// number of bonds ties an atom to its place: in a chain of three the ends have 1 and the middle
// has 2.
std::vector<AtomSignature> atom_signature(const model::QueryGraph& graph) {
  std::vector<std::size_t> degree(graph.atoms.size(), 0);
  for (const model::QueryBond& bond : graph.bonds) {
    // A bond counts once for each of its two ends.
    ++degree[bond.bond.begin.index()];
    ++degree[bond.bond.end.index()];
  }
  std::vector<AtomSignature> out;
  for (std::size_t i = 0; i < graph.atoms.size(); ++i) {
    const model::QueryAtom& atom = graph.atoms[i];
    out.emplace_back(atom.atomic_number, atom.body.atom_map, atom.body.mol_inversion_flag,
                     atom.body.radical_electrons, degree[i]);
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(SmirksWrite, RoundTripGivesTheSameReaction) {
  for (const std::string& text : round_trip_smirks()) {
    const Reaction first = reaction_of(text);
    auto written = reaction_to_cx_smirks(first);
    ASSERT_TRUE(written) << text << ": " << written.error().message();
    const Reaction second = reaction_of(*written);
    // These three checks must stop the test on failure, because the loop below indexes the second
    // reaction's templates with the sizes of the first.
    ASSERT_EQ(second.reactant_templates.size(), first.reactant_templates.size()) << *written;
    ASSERT_EQ(second.agent_templates.size(), first.agent_templates.size()) << *written;
    ASSERT_EQ(second.product_templates.size(), first.product_templates.size()) << *written;
    // Writing again gives the same text, and every template keeps its atoms
    // (the writer may start elsewhere, so compared as a multiset) with their
    // map numbers, inversion flags and CX radicals, and its bonds.
    auto again = reaction_to_cx_smirks(second);
    ASSERT_TRUE(again);
    // Compared with the first written text and not with the input, which may spell the same
    // reaction in another way. What is required is that writing has settled after one pass.
    EXPECT_EQ(*again, *written) << text;
    for (const ReactionRole role : {ReactionRole::Reactant, ReactionRole::Agent,
                                    ReactionRole::Product}) {
      const auto& a = templates_of(first, role);
      const auto& b = templates_of(second, role);
      // Templates are compared by position, so their order within a role has to survive the round
      // trip; only the atoms inside a template may move.
      for (std::size_t t = 0; t < a.size(); ++t) {
        EXPECT_EQ(atom_signature(a[t]), atom_signature(b[t])) << *written;
        EXPECT_EQ(a[t].bonds.size(), b[t].bonds.size()) << *written;
        EXPECT_EQ(a[t].stereo_groups.size(), b[t].stereo_groups.size()) << *written;
      }
    }
  }
}

TEST(SmirksWrite, SectionsGroupsAndCanonicalOrder) {
  auto simple = reaction_to_smirks(reaction_of("[C:1]>>[C:1]"));
  ASSERT_TRUE(simple);
  EXPECT_EQ(*simple, "[C:1]>>[C:1]");
  auto grouped = reaction_to_smirks(reaction_of("(C.C)>>CC"));
  ASSERT_TRUE(grouped);
  EXPECT_EQ(*grouped, "(C.C)>>CC");
  // A reaction without templates still gets both separators, and the parser accepts that text, as
  // the validation cases show.
  EXPECT_EQ(*reaction_to_smirks(Reaction{}), ">>");
  ReactionWriteParams canonical;
  // Canonical writing sorts the templates within a section, so "O.C" comes out as "C.O". The
  // simple and grouped cases above keep the order they were given.
  canonical.canonical = true;
  auto sorted = write_reaction_smirks(reaction_of("O.C>>CO"), canonical, false, smarts::kCxAllFields);
  ASSERT_TRUE(sorted);
  EXPECT_EQ(*sorted, "C.O>>CO");
  // CX atom numbers run over all templates: the product's group is on atom 5.
  auto grouped_cx = reaction_to_cx_smirks(
      reaction_of("[C:1][C@H:2]([O:3])[C:4]>>[C:1][C@H:2]([O:3])[C:4] |o1:5|"));
  ASSERT_TRUE(grouped_cx) << grouped_cx.error().message();
  // The four reactant atoms take numbers 0 to 3, so the second atom of the product is 4 + 1 = 5.
  // Numbering that started again for each template would write 1 instead.
  EXPECT_TRUE(grouped_cx->ends_with(" |o1:5|")) << *grouped_cx;
  // No CX item: CX-SMIRKS is SMIRKS.
  EXPECT_EQ(*reaction_to_cx_smirks(reaction_of("[C:1]>>[C:1]")), "[C:1]>>[C:1]");
}

// ---- removing poorly mapped templates ------------------------------------------

TEST(TemplateRemoval, ByShareOfMappedHeavyAtoms) {
  // Both heavy atoms are mapped, a share of 2/2, well above the threshold of 0.2, so nothing is
  // removed.
  const Reaction kept = reaction_of("[C:1][O:2]>>[C:1][O:2]");
  const ReactionTemplateRemoval none = remove_unmapped_templates(kept, ReactionRole::Reactant, 0.2, true);
  EXPECT_EQ(none.reaction.reactant_templates.size(), 1u);
  EXPECT_TRUE(none.removed_templates.empty());

  // The unmapped "O" has a share of 0/1, below 0.2. With true as the last argument it moves to the
  // agents; with false it is only handed back in removed_templates.
  const Reaction with_water = reaction_of("[C:1][O:2].O>>[C:1][O:2]");
  const ReactionTemplateRemoval moved =
      remove_unmapped_templates(with_water, ReactionRole::Reactant, 0.2, true);
  EXPECT_EQ(moved.reaction.reactant_templates.size(), 1u);
  ASSERT_EQ(moved.removed_templates.size(), 1u);
  ASSERT_EQ(moved.reaction.agent_templates.size(), 1u);
  EXPECT_EQ(moved.reaction.agent_templates[0].atoms.size(), 1u);
  // The call works on a copy held in its result, so one source reaction can serve both calls.
  EXPECT_EQ(with_water.reactant_templates.size(), 2u);  // the source is unchanged
  const ReactionTemplateRemoval dropped =
      remove_unmapped_templates(with_water, ReactionRole::Reactant, 0.2, false);
  EXPECT_TRUE(dropped.reaction.agent_templates.empty());

  // Only "*" and hydrogen atoms: always removed. Threshold 0 keeps the rest.
  const Reaction dummies = reaction_of("[*:1].[H:2].[C:3]O>>[*:1]");
  const ReactionTemplateRemoval trimmed =
      remove_unmapped_templates(dummies, ReactionRole::Reactant, 0.0, false);
  EXPECT_EQ(trimmed.reaction.reactant_templates.size(), 1u);
  EXPECT_EQ(trimmed.removed_templates.size(), 2u);
  // The same rule works on the product side: the unmapped "O" leaves the products and joins the
  // agents, and the mapped carbon stays.
  const ReactionTemplateRemoval products =
      remove_unmapped_templates(reaction_of("[C:1]>>[C:1].O"), ReactionRole::Product, 0.2, true);
  EXPECT_EQ(products.reaction.product_templates.size(), 1u);
  EXPECT_EQ(products.reaction.agent_templates.size(), 1u);
}

}  // namespace
}  // namespace tarvex::reactions
