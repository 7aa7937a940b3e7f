// The value classes around substance groups: SubstanceGroupId,
// SubstanceGroupKind, SGroupBracket, SGroupCState, SGroupDisplay and
// SubstanceGroup. All are immutable; reads return new objects holding copies.
#pragma once

#include <vector>

#include "python/src/machinery/class_machinery.hpp"
#include "model/model.hpp"

namespace tarvex::py {

ClassTypeCell& substance_group_id_cell();
ClassTypeCell& substance_group_kind_cell();
ClassTypeCell& sgroup_bracket_cell();
ClassTypeCell& sgroup_cstate_cell();
ClassTypeCell& sgroup_display_cell();
ClassTypeCell& substance_group_cell();

Ref substance_group_id_object(std::uint64_t index);
Ref substance_group_list(const std::vector<model::SubstanceGroup>& groups);

// The group held by a SubstanceGroup argument (noted on failure).
const model::SubstanceGroup* substance_group_argument(PyObject* value, const char* argument);

}  // namespace tarvex::py
