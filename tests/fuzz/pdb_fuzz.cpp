// PDB reading of any bytes: every record kind, the REMARK metadata, the
// connection records and the structure built at the end. A structure read
// must write PDB text that reads again.
#include "bio/bio.hpp"
#include "fuzz_support.hpp"

namespace tarvex::fuzz::pdb_target {

using namespace tarvex;

TARVEX_FUZZ_TARGET(pdb) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto structure = bio::read_pdb(text, "<fuzz>");
  if (!structure) {
    fuzz::check_refusal(structure.error());
    return 0;
  }
  fuzz::require_ok(structure->validate(), "a structure read is valid");
  bio::BioPdbWriteParams keep;
  keep.preserve_serial = true;
  auto written = bio::format_pdb(*structure, keep);
  if (!written) {
    fuzz::check_refusal(written.error());
    return 0;
  }
  fuzz::require_ok(bio::read_pdb(*written, "<fuzz>"), "written PDB text reads again");
  return 0;
}

}  // namespace tarvex::fuzz::pdb_target
