// Reactions in the Python module.
//
//   ReactionCoordinateSelection, the settings classes ReactionParseParams,
//   ReactionValidationParams, ReactionSingleRunParams, ReactionRunParams,
//   ReactionApplyParams, ReactionTemplateRemovalParams and
//   ReactionWriteParams, and the results ReactionApplyResult,
//   ReactionTemplateRemoval, ReactionValidationReport and
//   ReactionValidationIssue                      (reaction_params.cpp)
//   Reaction, parse_smirks, parse_smirks_with_params and the reaction
//   methods of Molecule                          (reaction_methods.cpp)
//
// The records the two files share are in reaction_records.hpp.
//
// A Reaction object owns its reaction value. Every method returns new values
// built from copies, except the runs and applications: they borrow the
// reaction exclusively, because the first run initializes it in place.
#pragma once

#include "python/src/machinery/class_machinery.hpp"
#include "python/src/machinery/module_support.hpp"

namespace tarvex::py {

ClassTypeCell& reaction_coordinate_selection_cell();
ClassTypeCell& reaction_parse_params_cell();
ClassTypeCell& reaction_validation_params_cell();
ClassTypeCell& reaction_single_run_params_cell();
ClassTypeCell& reaction_run_params_cell();
ClassTypeCell& reaction_apply_params_cell();
ClassTypeCell& reaction_template_removal_params_cell();
ClassTypeCell& reaction_write_params_cell();
ClassTypeCell& reaction_cell();
ClassTypeCell& reaction_template_removal_cell();
ClassTypeCell& reaction_apply_result_cell();
ClassTypeCell& reaction_validation_report_cell();
ClassTypeCell& reaction_validation_issue_cell();

extern ModuleFunctionDef kParseSmirksFunction;
extern ModuleFunctionDef kParseSmirksWithParamsFunction;

}  // namespace tarvex::py
