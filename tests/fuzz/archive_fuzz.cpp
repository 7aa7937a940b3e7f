// Archive reading as Molecule.from_binary and unpickling do it: any
// generation (archive 2 in both codecs, archive 1.x, raw4, legacy payloads),
// every row, count and nesting level checked before a molecule is built.
// A molecule read must write an archive, that archive must read again, and
// the molecule read back must write the same bytes.
#include "archive/archive.hpp"
#include "fuzz_support.hpp"

namespace tarvex::fuzz::archive_target {

using namespace tarvex;

TARVEX_FUZZ_TARGET(archive) {
  auto molecule = archive::molecule_from_archive(std::span<const std::uint8_t>(data, size));
  if (!molecule) {
    fuzz::check_refusal(molecule.error());
    return 0;
  }
  auto bytes = archive::molecule_to_archive(*molecule);
  fuzz::require_ok(bytes, "a molecule read from an archive writes an archive");
  auto again = archive::molecule_from_archive(*bytes);
  fuzz::require_ok(again, "a written archive reads again");
  auto bytes_again = archive::molecule_to_archive(*again);
  fuzz::require_ok(bytes_again, "an archive read back writes again");
  fuzz::require(*bytes_again == *bytes, "an archive read back writes the same bytes");
  return 0;
}

}  // namespace tarvex::fuzz::archive_target
