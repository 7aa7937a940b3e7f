/*
 * Turns InChI text into a molecule in two stages: the library's output is copied into a
 * LibraryStructure while the lock is held, then an AdapterView is built from that copy and refined
 * step by step. The vector `rows` ties the stages together by mapping a library atom index to its
 * view row, for bonds, isotopic hydrogens and stereo records alike. The first failing step ends
 * the read with an InchiError, and the part-built view is dropped. The order of the steps matters,
 * since each works on the view as the one before left it.
 */
#include "inchi/from_inchi.hpp"

#include <inchi_api.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/elements/periodic_table.hpp"
#include "inchi/adapter_view.hpp"
#include "inchi/clean_up.hpp"
#include "inchi/inchi_stereo.hpp"
#include "inchi/inchi_text_check.hpp"
#include "inchi/library.hpp"
#include "base/utf8.hpp"
#include "model/element.hpp"
#include "model/molecule_properties.hpp"

namespace tarvex::inchi {
namespace {

// Errors about refused text carry kLibraryOperation; most errors met while turning the library's
// records into a molecule carry kOperation.
constexpr std::string_view kOperation = "mol_from_inchi";
constexpr std::string_view kLibraryOperation = "from_inchi";

// What the library returned, copied out of its buffers.
struct LibraryStructure {
  // Set from the library call before copy_structure runs, which reads it to decide whether the
  // arrays may be copied.
  int code = 0;
  std::string message;
  std::vector<inchi_Atom> atoms;
  std::vector<InchiStereoRecord> stereo;
  bool negative_count = false;
};

// A template because the two library entry points fill different struct types that share the field
// names used here.
template <class Output>
void copy_structure(const Output& out, LibraryStructure& structure) {
  // The message is copied before the return code is tested, so a refusal keeps its text.
  structure.message = out.szMessage == nullptr ? std::string() : std::string(out.szMessage);
  if (structure.code != inchi_Ret_OKAY && structure.code != inchi_Ret_WARNING) return;
  // Negative counts stop here, before they reach the pointer arithmetic and the cast to size_t
  // below. The flag lets the caller report them as an integer overflow.
  if (out.num_atoms < 0 || out.num_stereo0D < 0) {
    structure.negative_count = true;
    return;
  }
  if (out.atom != nullptr)
    structure.atoms.assign(out.atom, out.atom + out.num_atoms);
  if (out.stereo0D != nullptr) {
    structure.stereo.reserve(static_cast<std::size_t>(out.num_stereo0D));
    for (AT_NUM k = 0; k < out.num_stereo0D; ++k) {
      const inchi_Stereo0D& record = out.stereo0D[k];
      InchiStereoRecord copy;
      for (std::size_t n = 0; n < 4; ++n)
        copy.neighbor[n] = static_cast<std::uint16_t>(record.neighbor[n]);
      // The unsigned cast keeps the bit pattern, so a central atom of -1 (the library's NO_ATOM)
      // is stored as 65535.
      copy.central_atom = static_cast<std::uint16_t>(record.central_atom);
      copy.type = static_cast<std::uint8_t>(record.type);
      copy.parity = record.parity;
      structure.stereo.push_back(copy);
    }
  }
}

// The text is copied because the library takes a mutable, NUL-terminated buffer. The lock lasts
// until the return, so the call, the copying and the release form one unit; the copy must come
// before the release, which frees the arrays that `out` points to. The release runs for every
// return code.
LibraryStructure read_structure(std::string_view text) {
  std::string inchi(text);  // the library reads up to the first NUL
  char options[1] = {'\0'};
  inchi_InputINCHI input{};
  input.szInChI = inchi.data();
  input.szOptions = options;
  LibraryStructure structure;
  auto lock = lock_library();
#if TARVEX_INCHI_HAS_STRUCT_EX
  inchi_OutputStructEx out{};
  structure.code = GetStructFromINCHIEx(&input, &out);
  copy_structure(out, structure);
  FreeStructFromINCHIEx(&out);
#else
  inchi_OutputStruct out{};
  structure.code = GetStructFromINCHI(&input, &out);
  copy_structure(out, structure);
  FreeStructFromINCHI(&out);
#endif
  return structure;
}

InchiError invalid_output(std::string detail) {
  return InchiError(InchiErrorKind::InvalidSourceOutput, kOperation, std::move(detail));
}

// The detail is the library's message; when it gave none (text that is no
// InChI at all), its return code in words, so that the error still says why.
InchiError library_refusal(const LibraryStructure& structure) {
  // The return code in words is kept as the diagnostic even when the library's message supplies
  // the detail.
  std::string diagnostic = return_code_words(structure.code);
  std::string detail = utf8_lossy(structure.message);
  if (detail.empty()) detail = diagnostic;
  return InchiError(InchiErrorKind::InvalidInput, kLibraryOperation, std::move(detail),
                    std::move(diagnostic));
}

std::expected<AdapterAtom, InchiError> translate_atom(const inchi_Atom& atom) {
  // The search is bounded by the field size, so a name without a terminator becomes an error
  // instead of a read past the array.
  const void* nul = std::memchr(atom.elname, '\0', ATOM_EL_LEN);
  if (nul == nullptr) return std::unexpected(invalid_output("inchi atom element name is not NUL-terminated"));
  const std::string_view symbol(atom.elname, static_cast<const char*>(nul) - atom.elname);
  if (std::string problem = utf8_problem(symbol); !problem.empty())
    return std::unexpected(toolkit_exception_error(toolkit_error(std::move(problem)), kOperation));
  const auto z = model::Element::from_symbol(symbol);
  if (!z) return std::unexpected(toolkit_exception_error(toolkit_error("unknown element"), kOperation));
  // Must come before the isotope step, which uses the checked number as an index into the periodic
  // table.
  auto checked = check_atomic_number(*z);
  if (!checked) return std::unexpected(toolkit_exception_error(checked.error(), kOperation));
  AdapterAtom row;
  row.atomic_number = *checked;
  // The library gives a shift added to ISOTOPIC_SHIFT_FLAG, relative to the rounded atomic weight.
  // For carbon with shift +1, 1 + 12.011 + 0.5 = 13.511, which truncates to 13. Zero, or the flag
  // alone, leaves the row's default isotope.
  if (atom.isotopic_mass != 0 && atom.isotopic_mass != ISOTOPIC_SHIFT_FLAG) {
    const double mass = static_cast<double>(atom.isotopic_mass) - ISOTOPIC_SHIFT_FLAG +
                        core::periodic_table().rows[*checked].atomic_weight + 0.5;
    // A mass number below 1 cannot be stored; the topology step refuses it.
    row.isotope = mass >= 1.0 ? static_cast<std::uint32_t>(mass) : 0xFFFFFFFFu;
  }
  row.formal_charge = atom.charge;
  // Entry 0 counts hydrogens without an isotope label, and a negative value is stored as 0. The
  // labelled ones in the later entries become atoms of their own in build_rows.
  row.explicit_h_count = atom.num_iso_H[0] > 0 ? static_cast<std::uint32_t>(atom.num_iso_H[0]) : 0;
  // Counts unpaired electrons, so a singlet gives 0 like an atom that is no radical.
  row.radical_electrons = atom.radical == INCHI_RADICAL_DOUBLET   ? 1
                          : atom.radical == INCHI_RADICAL_TRIPLET ? 2
                                                                  : 0;
  row.is_aromatic = false;
  row.no_implicit = true;
  return row;
}

// Returns the bond code and its aromatic flag, which only the alternating type sets. An unknown
// type gives nullopt, and build_rows then fails the whole read.
std::optional<std::pair<std::uint8_t, bool>> translate_bond_type(S_CHAR type) {
  switch (type) {
    case INCHI_BOND_TYPE_NONE:
      return std::pair{kBondUnspecified, false};
    case INCHI_BOND_TYPE_SINGLE:
      return std::pair{kBondSingle, false};
    case INCHI_BOND_TYPE_DOUBLE:
      return std::pair{kBondDouble, false};
    case INCHI_BOND_TYPE_TRIPLE:
      return std::pair{kBondTriple, false};
    case INCHI_BOND_TYPE_ALTERN:
      return std::pair{kBondAromatic, true};
    default:
      return std::nullopt;
  }
}

// The bond begins at the atom that lists it, and the codes are read from that end: 1UP gives a
// wedge, while 2UP gives a dash. A code without a case yields no direction rather than an error,
// unlike an unknown bond type.
std::uint8_t translate_direction(S_CHAR stereo) {
  switch (stereo) {
    case INCHI_BOND_STEREO_SINGLE_1UP:
      return kBeginWedge;
    case INCHI_BOND_STEREO_SINGLE_1DOWN:
      return kBeginDash;
    case INCHI_BOND_STEREO_SINGLE_1EITHER:
      return kUnknownDirection;
    case INCHI_BOND_STEREO_DOUBLE_EITHER:
      return kEitherDouble;
    case INCHI_BOND_STEREO_SINGLE_2UP:
      return kBeginDash;
    case INCHI_BOND_STEREO_SINGLE_2DOWN:
      return kBeginWedge;
    default:
      return kDirectionNone;
  }
}

// `isotope` is the mass number, 1 and up; `parent` is a library atom index, to be mapped through
// `rows`; `count` is above zero.
struct IsotopicHydrogens {
  std::uint32_t isotope;
  std::uint32_t parent;
  std::uint32_t count;
};

// Works in three passes: atoms, then bonds, then isotopic hydrogens. Bonds need the complete
// `rows`, since an atom may name a neighbour that comes after it. Adding the hydrogens last keeps
// library atom i at row i of a view that starts empty.
std::expected<void, InchiError> build_rows(const LibraryStructure& structure, AdapterView& view,
                                           std::vector<std::uint32_t>& rows) {
  std::vector<IsotopicHydrogens> hydrogens;
  for (std::size_t i = 0; i < structure.atoms.size(); ++i) {
    const inchi_Atom& atom = structure.atoms[i];
    auto row = translate_atom(atom);
    if (!row) return std::unexpected(std::move(row.error()));
    for (std::uint32_t k = 1; k <= NUM_H_ISOTOPES; ++k) {
      // The library reports positive counts; a negative one adds nothing.
      if (atom.num_iso_H[k] > 0)
        hydrogens.push_back({k, static_cast<std::uint32_t>(i),
                             static_cast<std::uint32_t>(atom.num_iso_H[k])});
    }
    // The row number is taken before the push, and `neighbours` grows by one list for each atom so
    // that both stay the same length.
    rows.push_back(static_cast<std::uint32_t>(view.atoms.size()));
    view.atoms.push_back(*row);
    view.neighbours.emplace_back();
  }

  // Holds the atom pairs already bonded, smaller index first: a bond between atoms 2 and 5 gives
  // {2, 5} from either end. The indices are signed so that a negative neighbour stays negative and
  // fails the range check below.
  std::set<std::pair<std::int64_t, std::int64_t>> made;
  for (std::size_t i = 0; i < structure.atoms.size(); ++i) {
    const inchi_Atom& atom = structure.atoms[i];
    // A negative count wraps to a large one, -1 to 65535, and so cannot get past the MAXVAL test
    // in the loop.
    const auto bond_count = static_cast<std::uint16_t>(atom.num_bonds);
    for (std::size_t b = 0; b < bond_count; ++b) {
      // Tested before slot b is read: exactly MAXVAL bonds are accepted, one more is an error.
      if (b == MAXVAL)
        return std::unexpected(invalid_output("InChI atom bond count exceeds fixed source array"));
      const std::int64_t neighbour = atom.neighbor[b];
      const auto key = std::pair{std::min<std::int64_t>(static_cast<std::int64_t>(i), neighbour),
                                 std::max<std::int64_t>(static_cast<std::int64_t>(i), neighbour)};
      // The first listing decides type and direction; those of a repeat are not looked at.
      if (!made.insert(key).second) continue;
      const auto type = translate_bond_type(atom.bond_type[b]);
      if (!type) return std::unexpected(library_refusal(structure));
      if (i >= rows.size())
        return std::unexpected(invalid_output("source atom index is outside atom mapping"));
      if (neighbour < 0 || static_cast<std::size_t>(neighbour) >= rows.size())
        return std::unexpected(invalid_output("source neighbor index is outside atom mapping"));
      AdapterBond bond;
      bond.begin = rows[i];
      bond.end = rows[static_cast<std::size_t>(neighbour)];
      bond.bond_type = type->first;
      bond.is_aromatic = type->second;
      bond.direction = translate_direction(atom.bond_stereo[b]);
      add_adapter_bond(view, std::move(bond));
    }
  }

  // With three library atoms and two deuteriums on atom 1, the new atoms take rows 3 and 4, each
  // with isotope 2 and a single bond to row 1.
  for (const IsotopicHydrogens& entry : hydrogens) {
    if (entry.parent >= rows.size())
      return std::unexpected(invalid_output("isotope-H parent index is outside atom mapping"));
    for (std::uint32_t n = 0; n < entry.count; ++n) {
      AdapterAtom hydrogen;
      hydrogen.atomic_number = 1;
      hydrogen.isotope = entry.isotope;
      const auto index = static_cast<std::uint32_t>(view.atoms.size());
      view.atoms.push_back(hydrogen);
      view.neighbours.emplace_back();
      AdapterBond bond;
      bond.begin = index;
      bond.end = rows[entry.parent];
      bond.bond_type = kBondSingle;
      add_adapter_bond(view, std::move(bond));
    }
  }
  return {};
}

InchiError toolkit_failure(const ToolkitException& exception) {
  return toolkit_exception_error(exception, kOperation);
}

}  // namespace

std::expected<ops::Molecule, InchiError> molecule_from_inchi(std::string_view text,
                                                             const InchiReadOptions& options) {
  // The library does not survive some damaged layers and wraps large numbers.
  if (std::string problem = inchi_text_problem(text); !problem.empty()) {
    return std::unexpected(InchiError(InchiErrorKind::InvalidInput, kLibraryOperation,
                                      std::move(problem),
                                      "refused before the InChI library read it"));
  }
  const LibraryStructure structure = read_structure(text);
  if (structure.code != inchi_Ret_OKAY && structure.code != inchi_Ret_WARNING)
    return std::unexpected(library_refusal(structure));
  // Tested on its own because the return code was a success here, and the atom list would
  // otherwise pass for an empty structure.
  if (structure.negative_count)
    return std::unexpected(source_port_error(SourcePortError::SourceIntegerOverflow, kOperation));

  AdapterView view;
  std::vector<std::uint32_t> rows;
  if (auto built = build_rows(structure, view, rows); !built)
    return std::unexpected(std::move(built.error()));

  if (auto valences = compute_adapter_valences(view); !valences)
    return std::unexpected(toolkit_failure(valences.error()));

  // Ranks are computed only when there are stereo records, so a ranking failure cannot stop a
  // structure without them.
  if (!structure.stereo.empty()) {
    auto ranks = compute_adapter_cip_ranks(view);
    if (!ranks) return std::unexpected(toolkit_failure(ranks.error()));
    if (ranks->size() < view.atoms.size())
      return std::unexpected(invalid_output("toolkit CIP rank vector is shorter than the molecule"));
    std::vector<std::int32_t> signed_ranks(ranks->begin(), ranks->end());
    if (auto applied = apply_inchi_stereo(view, structure.stereo, rows, signed_ranks); !applied)
      return std::unexpected(invalid_output(stereo_failure_text(applied.error())));
  }

  // Can follow the stereo step because it neither adds nor removes atoms or bonds, so indices stay
  // valid.
  if (auto cleaned = clean_up_inchi_view(view); !cleaned)
    return std::unexpected(invalid_output(render(cleaned.error())));

  ToolkitState state;
  if (options.sanitize) {
    // With `sanitize` off, `remove_hs` is not read and the hydrogens stay.
    auto done = options.remove_hs ? remove_adapter_hydrogens(view, state)
                                  : sanitize_adapter_view(view, state);
    if (!done) return std::unexpected(toolkit_failure(done.error()));
  }
  // Runs with or without sanitization. On success `state.perceived` must be filled, as it is
  // dereferenced at the end.
  if (auto perceived = assign_adapter_stereochemistry(view, state); !perceived)
    return std::unexpected(toolkit_failure(perceived.error()));

  // The view's rows are already the perceived topology's; it checks that
  // the final view still makes a topology.
  if (auto final_rows = adapter_view_to_topology(view); !final_rows)
    return std::unexpected(InchiError(InchiErrorKind::Toolkit, "inchi_model", final_rows.error().message));

  // The cache is optional: a valence failure here is no error, and a single negative entry drops
  // the whole cache, so the molecule never receives a partial one. It is computed from the final
  // atoms, after any hydrogen removal.
  std::optional<ops::ValenceCache> cache;
  if (auto valences = adapter_valence_cache(view.atoms)) {
    bool usable = true;
    for (const std::int32_t v : valences->explicit_valence) usable = usable && v >= 0;
    for (const std::int32_t v : valences->implicit_hydrogens) usable = usable && v >= 0;
    if (usable) {
      cache.emplace();
      cache->explicit_valence.assign(valences->explicit_valence.begin(),
                                     valences->explicit_valence.end());
      cache->implicit_hydrogens.assign(valences->implicit_hydrogens.begin(),
                                       valences->implicit_hydrogens.end());
    }
  }
  return ops::assemble_molecule_with_rings(std::move(*state.perceived), model::CoordinateBlock{},
                                           model::MoleculeProperties{}, std::move(cache),
                                           std::move(state.rings));
}

}  // namespace tarvex::inchi
