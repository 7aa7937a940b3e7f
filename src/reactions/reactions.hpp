// Reactions: SMIRKS in and out, validated templates, and products.
//
// - The record (reaction.hpp): reactant, product and agent templates as
//   query graphs, the match settings, properties, and the rule that reads a
//   template atom's map number.
// - Reading (smirks_parse.hpp): reaction SMIRKS with agents, an optional CX
//   block over all templates and an ignored name; every product atom gets
//   its stereo inversion flag (template_stereo.hpp).
// - Writing (smirks_write.hpp): SMIRKS and CX-SMIRKS that read back into
//   the same reaction.
// - Validation and initialization (validation.hpp): a report of warnings and
//   errors about map numbers and product query annotations, and the
//   annotations the product builder reads.
// - Templates (template_removal.hpp, template_match.hpp): removing poorly
//   mapped templates; matching reactant templates, never over atoms marked
//   "_protected".
// - Running (run.hpp, products.hpp): one product set per combination of
//   template matches, bounded by `max_products`, each product carrying its
//   reactants' unmatched atoms, chirality (inverted or retained as the
//   templates say), double-bond stereo, enhanced stereo groups, coordinates
//   and the origin of every atom and bond.
// - Applying in place (restricted_apply.hpp): a one-reactant, one-product
//   reaction edits the molecule's own topology, keeping matched atoms' rows
//   and removing, never adding, atoms.
// - Errors (reaction_errors.hpp): one error type per concern.
//
// Every entry takes its inputs by reference and returns new values or a
// typed error; the only input it changes is the reaction a run initializes.
#pragma once

#include "reactions/products.hpp"
#include "reactions/reaction.hpp"
#include "reactions/reaction_errors.hpp"
#include "reactions/restricted_apply.hpp"
#include "reactions/run.hpp"
#include "reactions/smirks_parse.hpp"
#include "reactions/smirks_write.hpp"
#include "reactions/template_match.hpp"
#include "reactions/template_removal.hpp"
#include "reactions/template_stereo.hpp"
#include "reactions/validation.hpp"
