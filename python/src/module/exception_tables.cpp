// The exception table the conversion of library errors reads: which
// exception each library error type becomes, gathered from the binding folders
// that carry the rows of their own error types. Type names are unique across
// the folders, so the order of the tables does not change a lookup.
//
// Attribute rules are blank-separated "attr[=field][:form]" entries, in the
// order the attributes are set; a field defaults to the attribute's name.
#include "python/src/exceptions/exceptions_convert.hpp"

#include "python/src/align/align_registration.hpp"
#include "python/src/archive/archive_registration.hpp"
#include "python/src/batch/batch_registration.hpp"
#include "python/src/bio/bio_registration.hpp"
#include "python/src/depict/depict_registration.hpp"
#include "python/src/descriptors/descriptors_registration.hpp"
#include "python/src/draw/draw_registration.hpp"
#include "python/src/fingerprints/fingerprints_registration.hpp"
#include "python/src/forcefield/forcefield_registration.hpp"
#include "python/src/inchi/inchi_registration.hpp"
#include "python/src/mcs/mcs_registration.hpp"
#include "python/src/model/model_registration.hpp"
#include "python/src/molfile/molfile_registration.hpp"
#include "python/src/ops/ops_registration.hpp"
#include "python/src/reactions/reactions_registration.hpp"
#include "python/src/search/search_registration.hpp"
#include "python/src/smiles/smiles_registration.hpp"
#include "python/src/stereo/stereo_registration.hpp"
#include "python/src/stereoisomers/stereoisomers_registration.hpp"
#include "python/src/tautomers/tautomers_registration.hpp"

namespace tarvex::py::convert {

std::span<const std::span<const ConverterSpec>> converter_tables() {
  // Built on first use from the folders' tables, which are constant-initialised.
  static const std::span<const ConverterSpec> kTables[] = {
      search_exception_rows(),
      reactions_exception_rows(),
      smiles_exception_rows(),
      fingerprints_exception_rows(),
      ops_exception_rows(),
      draw_exception_rows(),
      bio_exception_rows(),
      batch_exception_rows(),
      stereoisomers_exception_rows(),
      model_exception_rows(),
      depict_exception_rows(),
      align_exception_rows(),
      stereo_exception_rows(),
      molfile_exception_rows(),
      descriptors_exception_rows(),
      inchi_exception_rows(),
      archive_exception_rows(),
      tautomers_exception_rows(),
      mcs_exception_rows(),
      forcefield_exception_rows(),
  };
  return kTables;
}

}  // namespace tarvex::py::convert
