// Substance groups as both molfile dialects build them: the three-letter
// type codes, the initial group, and the group properties that mirror the
// fields read later ("TYPE", "index", "LABEL", "FIELDNAME", ...).
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "model/groups.hpp"
#include "molfile/molfile_errors.hpp"

namespace tarvex::molfile {

// True for the fifteen accepted codes: DAT, SUP, MUL, SRU, MON, COP, CRO,
// GRA, MOD, MER, ANY, COM, MIX, FOR, GEN (case-sensitive).
bool is_sgroup_type(std::string_view type);

// The kind of a code; `Generic` with the text for anything but the fourteen
// dedicated codes ("GEN" included).
model::SubstanceGroupKind sgroup_kind_from_type(std::string_view type);

// True for the classes of superatom templates: AA, dAA, DNA, RNA, BASE,
// CHEM, LGRP, SUGAR, MODAA, LINKER, MODdAA, MODDNA, MODRNA, XLINKAA,
// XLINKdAA, XLINKDNA, XLINKRNA, PHOSPHATE (case-sensitive).
bool is_template_class(std::string_view text);

// A superatom names its template by its class, which must be one of the
// template classes; on every other kind of group the class is free text.
bool class_fits_group(const model::SubstanceGroup& group, std::string_view text);

// A new group: `id` = `position`, `orvane_sequence_id` = `number`, the kind
// of `type`, empty lists, and the properties "TYPE" (text) then "index"
// (the number).
model::SubstanceGroup new_substance_group(std::uint64_t position, std::uint32_t number,
                                          std::string_view type);

// Stores a String (or UInt) group property; an existing key keeps its place.
// The store's refusal comes back as the molecule-property error of the read.
std::expected<void, errors::MolfileReadError> set_substance_group_prop(model::SubstanceGroup& group,
                                                                      std::string_view key,
                                                                      std::string value);
std::expected<void, errors::MolfileReadError> set_substance_group_uint(model::SubstanceGroup& group,
                                                                      std::string_view key,
                                                                      std::uint32_t value);

// The group's data description, created empty when absent.
model::SGroupData& sgroup_data(model::SubstanceGroup& group);

}  // namespace tarvex::molfile
