/*
 * Builds substance groups from their type codes and fills in the properties that mirror the fields
 * read afterwards. A single table feeds both the acceptance test and the mapping from code to
 * kind, so a code added there is accepted and mapped together. A reader starts with
 * new_substance_group, then adds texts and numbers through the two setters, which hand a refusal
 * of the property store back as a read error. The data description is made only when sgroup_data
 * first asks for it.
 */
#include "molfile/sgroups.hpp"

#include <algorithm>
#include <utility>

namespace tarvex::molfile {

namespace {

struct TypeCode {
  std::string_view code;
  model::SubstanceGroupKindCode kind;
};

constexpr TypeCode kTypes[] = {
    {"DAT", model::SubstanceGroupKindCode::Data},
    {"SUP", model::SubstanceGroupKindCode::Superatom},
    {"MUL", model::SubstanceGroupKindCode::MultipleGroup},
    {"SRU", model::SubstanceGroupKindCode::StructuralRepeatUnit},
    {"MON", model::SubstanceGroupKindCode::Monomer},
    {"COP", model::SubstanceGroupKindCode::Copolymer},
    {"CRO", model::SubstanceGroupKindCode::Crosslink},
    {"GRA", model::SubstanceGroupKindCode::Graft},
    {"MOD", model::SubstanceGroupKindCode::Modification},
    {"MER", model::SubstanceGroupKindCode::Mer},
    {"ANY", model::SubstanceGroupKindCode::AnyPolymer},
    {"COM", model::SubstanceGroupKindCode::MixtureComponent},
    {"MIX", model::SubstanceGroupKindCode::Mixture},
    {"FOR", model::SubstanceGroupKindCode::Formulation},
};

}  // namespace

bool is_sgroup_type(std::string_view type) {
  // GEN is accepted outside the table because it has no dedicated kind; sgroup_kind_from_type lets
  // it fall through to Generic with the text "GEN".
  if (type == "GEN") return true;
  for (const TypeCode& entry : kTypes) {
    if (entry.code == type) return true;
  }
  return false;
}

bool is_template_class(std::string_view text) {
  static constexpr std::string_view kClasses[] = {
      "AA",       "dAA",      "DNA",       "RNA",    "BASE",    "CHEM",    "LGRP",
      "SUGAR",    "MODAA",    "LINKER",    "MODdAA", "MODDNA",  "MODRNA",  "XLINKAA",
      "XLINKdAA", "XLINKDNA", "XLINKRNA",  "PHOSPHATE"};
  return std::find(std::begin(kClasses), std::end(kClasses), text) != std::end(kClasses);
}

bool class_fits_group(const model::SubstanceGroup& group, std::string_view text) {
  // A SUP group with class "dAA" fits and one with "DAA" does not, while a DAT group takes either.
  return group.kind.code != model::SubstanceGroupKindCode::Superatom || is_template_class(text);
}

model::SubstanceGroupKind sgroup_kind_from_type(std::string_view type) {
  for (const TypeCode& entry : kTypes) {
    if (entry.code == type) return model::SubstanceGroupKind{entry.kind, {}};
  }
  // An unknown code is no error here: its text is kept in the kind, so a caller that must refuse
  // it has to ask is_sgroup_type first.
  return model::SubstanceGroupKind{model::SubstanceGroupKindCode::Generic, std::string(type)};
}

model::SubstanceGroup new_substance_group(std::uint64_t position, std::uint32_t number,
                                          std::string_view type) {
  model::SubstanceGroup group;
  group.id = model::SubstanceGroupId(position);
  group.orvane_sequence_id = number;
  group.kind = sgroup_kind_from_type(type);
  // Constant keys: never refused.
  static_cast<void>(group.props.insert("TYPE", model::property_value_from_str(type)));
  static_cast<void>(group.props.insert("index", model::PropertyValue::uint32(number)));
  return group;
}

std::expected<void, errors::MolfileReadError> set_substance_group_prop(model::SubstanceGroup& group,
                                                                      std::string_view key,
                                                                      std::string value) {
  auto text = model::PropertyValue::string(model::PropertyText(std::move(value)));
  if (auto stored = group.props.insert(model::PropertyText(key), std::move(text)); !stored) {
    return std::unexpected(errors::MolfileReadError::MoleculeProperty{std::move(stored.error())});
  }
  return {};
}

std::expected<void, errors::MolfileReadError> set_substance_group_uint(model::SubstanceGroup& group,
                                                                      std::string_view key,
                                                                      std::uint32_t value) {
  if (auto stored =
          group.props.insert(model::PropertyText(key), model::PropertyValue::uint32(value));
      !stored) {
    return std::unexpected(errors::MolfileReadError::MoleculeProperty{std::move(stored.error())});
  }
  return {};
}

model::SGroupData& sgroup_data(model::SubstanceGroup& group) {
  // Later calls find the same object, so fields set earlier survive. The reference points into the
  // group and must not be used once the group is moved or its data is reset.
  if (!group.data) group.data.emplace();
  return *group.data;
}

}  // namespace tarvex::molfile
