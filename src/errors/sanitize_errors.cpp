/*
 * Names sanitize stages and substance-group atom lists for error texts, and expands the definition
 * macros for the sanitize, subset-copy and fragment error types.
 */
#include "errors/sanitize_errors.hpp"

#include "errors/error_type_impl.hpp"

namespace tarvex::errors {

std::string_view name(SanitizeStage stage) {
  // Single stage bits print by name; other values fall into the stage whose
  // range holds them.
  const auto bits = static_cast<std::uint32_t>(stage);
  if (bits <= 0x7f) {
    switch (bits) {
      case 0x0:
        return "None";
      case 0x1:
        return "Cleanup";
      case 0x2:
        return "Properties";
      case 0x4:
        return "SymmRings";
      case 0x8:
        return "Kekulize";
      case 0x10:
        return "FindRadicals";
      case 0x20:
        return "SetAromaticity";
      case 0x40:
        return "SetConjugation";
      // Combined bits such as 0x3 match no case and land here; 0x100 itself does not, being above
      // 0x7f.
      default:
        return "CleanupChirality";
    }
  }
  // Has to come before the range test below, which would otherwise give 0x80 the chirality name.
  if (bits == 0x80) return "SetHybridization";
  if (bits <= 0x1ff) return "CleanupChirality";
  if (bits == 0x200) return "AdjustHs";
  if (bits == 0x400) return "CleanupOrganometallics";
  return "CleanupAtropisomers";
}

std::string_view name(SubstanceGroupAtomList list) {
  // A value cast from outside the enum also prints as "Atoms".
  return list == SubstanceGroupAtomList::ParentAtoms ? "ParentAtoms" : "Atoms";
}

TARVEX_DEFINE_ERROR_TYPE(SanitizeError);
TARVEX_DEFINE_ERROR_TYPE(SubsetGroupCopyError);
TARVEX_DEFINE_ERROR_TYPE(SubsetBondCopyError);
TARVEX_DEFINE_ERROR_TYPE(SubsetCopyError);
TARVEX_DEFINE_ERROR_TYPE(FragmentEditError);
TARVEX_DEFINE_ERROR_TYPE(FragmentBuildError);
TARVEX_DEFINE_ERROR_TYPE(FragmentsError);
// The record form pairs with TARVEX_ERROR_RECORD_TYPE in the class, which declares no Variant.
TARVEX_DEFINE_ERROR_RECORD_TYPE(MoleculeFragmentsError);

}  // namespace tarvex::errors
