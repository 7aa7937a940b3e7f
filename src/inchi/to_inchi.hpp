// Molecule to InChI.
//
// `molecule_to_inchi` copies the molecule into an adapter view and hands it
// to the conversion core, which prepares it in a fixed order:
//
//   valences (computed when the view lacks them)
//   kekulization (aromatic bonds become single and double bonds)
//   perchlorate clean-up ([O-][Cl+3]([O-])([O-])[O-] becomes O=Cl(=O)(=O)[O-])
//   atoms: coordinates, element, isotope shift, charge, hydrogens (the
//          library adds them to common organic atoms, except at the ends of
//          a dative bond), and a 0D record per tetrahedral centre
//   bonds: each once, on its lower atom, with wedge codes and a 0D record
//          per stereo double bond; a dative bond goes as a single bond, an
//          order above triple as the library's unspecified type
//
// then calls the InChI library (under its lock), releases the library's
// output and returns the InChI bytes with the core's diagnostics. The
// diagnostics and the library's warnings stay inside the adapter; only
// when no InChI comes back does the caller's error carry what the library
// said (InchiError::diagnostic).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "inchi/adapter_view.hpp"
#include "inchi/inchi_error.hpp"
#include "ops/molecule.hpp"

namespace tarvex::inchi {

// One diagnostic of the conversion core; level 0 warning, 1 error.
struct InchiConversionDiagnostic {
  std::string text;
  std::uint8_t level = 0;
  friend bool operator==(const InchiConversionDiagnostic&,
                         const InchiConversionDiagnostic&) = default;
};

// What the library said besides the InChI; each text is replaced only when
// the library returned one.
struct InchiLibraryOutput {
  std::string aux_info;
  std::string message;
  std::string log;
  std::int32_t return_code = 0;
};

struct InchiBytes {
  std::string bytes;  // possibly empty
  std::vector<InchiConversionDiagnostic> diagnostics;
};

// The conversion core. `options`: absent, or option bytes holding a NUL
// (only the bytes before it are used; "/" becomes "-"). `rings`: the ring
// information of the molecule the view was made from, when known (it
// spares kekulization a ring search).
std::expected<InchiBytes, InchiWriteError> convert_view_to_inchi(
    AdapterView view, InchiLibraryOutput& output, std::optional<std::string_view> options,
    const core::RingInfo* rings = nullptr);

// The molecule's ring information while its derived cache marks it valid.
const core::RingInfo* molecule_ring_info(const ops::Molecule& molecule);

// The molecule through the conversion core under the option text ("" for
// the library defaults; only the bytes before a NUL count) with the
// auxiliary layer left out, so `output.aux_info` stays empty; `operation`
// names the call in its errors.
std::expected<InchiBytes, InchiError> convert_molecule_to_inchi(const ops::Molecule& molecule,
                                                                std::string_view options,
                                                                InchiLibraryOutput& output,
                                                                std::string_view operation);

// The molecule's InChI under the option text ("" for the library defaults).
std::expected<std::string, InchiError> molecule_to_inchi(const ops::Molecule& molecule,
                                                         std::string_view options);

// The view of a molecule with its valence cache when that is valid; the
// failure text of build_adapter_view otherwise.
std::expected<AdapterView, std::string> molecule_adapter_view(const ops::Molecule& molecule);

// Library output bytes as text: empty is InvalidInput "the InChI engine
// returned no identifier", invalid UTF-8 InvalidSourceOutput with the
// decoder's text.
std::expected<std::string, InchiError> inchi_text_from_bytes(std::string_view bytes,
                                                             std::string_view operation,
                                                             std::string diagnostic = {});

enum class CopyOptionsResult : std::uint8_t { Copied, NoNul, BufferTooSmall };

// Copies `source` up to its first NUL into `buffer` with "/" turned into
// "-", then writes the NUL.
CopyOptionsResult copy_inchi_options(std::string_view source, std::span<char> buffer);

// The library's complaint when it made no InChI: the return code in words,
// its message and the core's error diagnostics.
std::string library_diagnostic(const InchiLibraryOutput& output,
                               std::span<const InchiConversionDiagnostic> diagnostics);

}  // namespace tarvex::inchi
