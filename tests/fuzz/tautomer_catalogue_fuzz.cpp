// Tautomer catalogue text as TautomerParams.from_transform_file reads it,
// read both from the text and from a file of it (in blocks, so a line may
// span two reads): both must give the same catalogue or the same refusal.
// A catalogue read then enumerates the tautomers of one small molecule, the
// first byte picking which, within a few tautomers and transforms.
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <string>

#include "fuzz_support.hpp"
#include "ops/smiles_op.hpp"
#include "tautomers/catalogue.hpp"
#include "tautomers/enumeration.hpp"

namespace tarvex::fuzz::tautomer_catalogue_target {

using namespace tarvex;

// Keto and enol, an amide, a hydroxypyridine, a nitroso and an imine: every
// hydrogen shift of the default catalogue has a molecule to act on.
constexpr std::array<std::string_view, 6> kSources = {
    "CC(=O)CC(C)=O", "NC(=O)c1ccccc1", "Oc1ccccn1", "CC(C)N=O", "CC=NC(C)C", "Oc1ncc[nH]1"};

const ops::Molecule& source_molecule(std::uint8_t pick) {
  static const std::vector<ops::Molecule> molecules = [] {
    std::vector<ops::Molecule> out;
    for (const std::string_view smiles : kSources) {
      auto molecule = ops::molecule_from_smiles(smiles, smiles::SmilesParseParams{});
      if (!molecule) invariant_failed("a source molecule reads", smiles);
      out.push_back(std::move(*molecule));
    }
    return out;
  }();
  return molecules[pick % molecules.size()];
}

// The catalogue read from a file holding `text`.
std::expected<tautomers::TautomerCatalog, tautomers::TautomerCatalogError> read_as_file(
    std::string_view text) {
  const int fd = ::memfd_create("catalogue", MFD_CLOEXEC);
  require(fd >= 0, "a memory file opens");
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
    require(wrote > 0, "the memory file takes the text");
    done += static_cast<std::size_t>(wrote);
  }
  auto catalogue = tautomers::read_transform_file("/proc/self/fd/" + std::to_string(fd));
  ::close(fd);
  return catalogue;
}

TARVEX_FUZZ_TARGET(tautomer_catalogue) {
  if (size == 0) return 0;
  const std::string_view text = fuzz::input_text(data + 1, size - 1);
  auto catalogue = tautomers::read_transform_text(text);
  auto from_file = read_as_file(text);
  if (!catalogue) {
    fuzz::check_refusal(catalogue.error());
    require(!from_file && from_file.error().message() == catalogue.error().message(),
            "a catalogue file is refused as its text is", catalogue.error().message());
    return 0;
  }
  require(from_file.has_value(), "a catalogue file reads as its text does",
          from_file ? std::string_view() : std::string_view(from_file.error().message()));
  require((*from_file)->size() == (*catalogue)->size(), "a catalogue file has its text's rows");
  tautomers::TautomerParams params;
  params.transforms = *catalogue;
  params.max_tautomers = 16;
  params.max_transforms = 64;
  const ops::Molecule& molecule = source_molecule(data[0]);
  const tautomers::TautomerSourceView view{&molecule.topology(), &molecule.properties(), nullptr,
                                           nullptr, &molecule.coordinates()};
  auto run = tautomers::expand_tautomer_candidates(view, params);
  if (!run) {
    fuzz::check_refusal(run.error());
    return 0;
  }
  require(!run->entries.empty(), "an enumeration holds at least the molecule itself");
  return 0;
}

}  // namespace tarvex::fuzz::tautomer_catalogue_target
