// The records of the reaction classes that both binding files of the folder
// read, and the constructors of the objects they hand each other.
#pragma once

#include <vector>

#include "python/src/reactions/reaction_classes.hpp"
#include "reactions/reactions.hpp"

namespace tarvex::py {

// The records of the settings classes whose library form differs.
struct ReactionSingleRunRecord {
  reactions::ReactionCoordinateSelection coordinate_selection;
};

struct ReactionApplyRecord {
  bool remove_unmatched_atoms = true;
};

struct ReactionWriteRecord {
  reactions::ReactionWriteParams writer;
  // Stored and read back; no writer consults them.
  bool include_cx = false;
  std::vector<reactions::ReactionCoordinateSelection> coordinate_selections;
};

// A new Reaction object owning the value.
Ref reaction_object(reactions::Reaction value);
// A new ReactionValidationReport object.
Ref validation_report_object(reactions::ReactionValidationReport report);

}  // namespace tarvex::py
