/*
 * Turns MOL, SDF, XYZ and mol2 text or files into molecules and molecules back into text or files.
 * Reading goes from a parser through finished topology, coordinate and property blocks to an
 * assembled `Molecule`; writing goes from a source of pointers into the molecule through a format
 * writer and a UTF-8 check to the file. The layers wrap errors as they go up: the inner functions
 * return the errors of the parser or writer, the file functions a `MolecularIoError`. MOL and SDF
 * writers borrow valence rows kept with the thread, so the source they build must be used up
 * before that loan ends.
 */
#include "ops/molfile_op.hpp"

#include <cerrno>
#include <utility>

#include "base/thread_rows.hpp"
#include "base/utf8.hpp"
#include "molfile/file_errors.hpp"
#include "molfile/files.hpp"
#include "molfile/sdf.hpp"
#include "ops/read_assembly.hpp"
#include "ops/valence_cache.hpp"

namespace tarvex::ops {

// Moves the blocks out of the record, so the caller's record is spent after a success. A query
// graph is refused before anything is moved.
std::expected<Molecule, errors::MolfileReadError> molecule_from_sdf_record(
    molfile::ParsedSdfRecord&& record) {
  auto* molecule = std::get_if<molfile::MolGraph>(&record.graph);
  if (molecule == nullptr) return std::unexpected(errors::MolfileReadError::QueryRecord{});
  // Both pointers stay null when the record carries no ring state. When set they point into
  // `record` itself, which is why the ring state must stay in place until `assemble_read_blocks`
  // has returned.
  const core::ValenceRows* valences = nullptr;
  core::RingInfo* rings = nullptr;
  if (record.ring_state) {
    valences = &record.ring_state->valences;
    rings = &record.ring_state->ring_info;
  }
  return std::expected<Molecule, errors::MolfileReadError>(
      std::in_place,
      assemble_read_blocks(std::move(molecule->topology), std::move(molecule->coordinates),
                           std::move(record.properties), valences, rings));
}

std::expected<Molecule, errors::MolfileReadError> molecule_from_sdf_text(
    std::string_view text, const molfile::SdfParseOptions& options) {
  auto record = molfile::parse_sdf_record(text, options);
  if (!record) return std::unexpected(std::move(record.error()));
  return molecule_from_sdf_record(std::move(*record));
}

// Fills a source that mostly points at the molecule's own blocks; only the valences are copied,
// because the cache keeps them in another struct than the `core::ValenceRows` the writer takes.
molfile::MolWriteSource molecule_write_source(const Molecule& molecule,
                                              core::ValenceRows& valences) {
  molfile::MolWriteSource source;
  source.topology = &molecule.topology();
  source.coordinates = &molecule.coordinates();
  source.properties = &molecule.properties();
  source.allow_depiction = true;
  const DerivedCache& derived = molecule.derived();
  // A cached value counts only with its validity bit set, so a pointer left behind after the bit
  // was cleared is ignored. The null test guards the opposite case.
  if ((derived.validity & derived::ring_info) != 0 && derived.ring_info != nullptr) {
    source.ring_info = derived.ring_info.get();
  }
  const std::size_t atoms = molecule.topology().atoms.size();
  // The cache must have one entry per atom in both rows, or it is passed over as a whole: with 5
  // atoms and 4 cached explicit valences the source gets no valences. An empty molecule takes the
  // same way.
  if (atoms != 0 && (derived.validity & derived::valence) != 0 && derived.valence_cache &&
      derived.valence_cache->explicit_valence.size() == atoms &&
      derived.valence_cache->implicit_hydrogens.size() == atoms) {
    const ValenceCache& cache = *derived.valence_cache;
    // Assigning over the old contents reuses the capacity the rows already have, which is what
    // makes keeping them with the thread worthwhile.
    valences.explicit_valence.assign(cache.explicit_valence.begin(), cache.explicit_valence.end());
    valences.implicit_hydrogens.assign(cache.implicit_hydrogens.begin(),
                                       cache.implicit_hydrogens.end());
    // Named only after both rows were refilled. The rows may still hold another molecule's values
    // when the condition above fails, and the source must not point at those.
    source.valences = &valences;
  }
  return source;
}

namespace {

// Valence rows handed to the writer, kept with the thread so that writing a
// molecule whose valences are known copies them without allocating.
struct WriteValences {
  core::ValenceRows rows;
  // Both rows are handed over together because they grow together, each holding one entry per atom
  // of the last molecule copied.
  void release_large_rows() { release_if_large(rows.explicit_valence, rows.implicit_hydrogens); }
};

}  // namespace

std::expected<std::string, errors::MolWriteError> molecule_to_mol_block(
    const Molecule& molecule, const molfile::MolBlockWriteParams& params) {
  // The loan needs a name and must live until the writer returns, since the source built in the
  // next statement points into its rows.
  const ThreadRows<WriteValences> valences;
  return molfile::write_mol_block(molecule_write_source(molecule, valences->rows), params);
}

std::expected<std::string, errors::MolWriteError> molecule_to_unchecked_mol_block(
    const Molecule& molecule, const molfile::MolBlockWriteParams& params) {
  const ThreadRows<WriteValences> valences;
  // Held in a variable, unlike in `molecule_to_mol_block`, because a flag has to change between
  // building the source and writing it. It is declared after the loan it points into and so goes
  // away first.
  molfile::MolWriteSource source = molecule_write_source(molecule, valences->rows);
  source.check_texts = false;
  return molfile::write_mol_block(source, params);
}

std::expected<std::string, errors::MolWriteError> molecule_to_sdf_record(
    const Molecule& molecule, const molfile::MolBlockWriteParams& params) {
  auto block = molecule_to_mol_block(molecule, params);
  // Value and error types are those of this function, so a failed block is passed on as it is and
  // no data fields are appended to it.
  if (!block) return block;
  return molfile::append_sd_data_fields(std::move(*block), molecule.properties().sdf_data_fields);
}

std::expected<std::string, errors::MolWriteError> molecule_to_sdf_2d_record(
    const Molecule& molecule, const molfile::MolBlockWriteParams& params) {
  // No data fields are appended here as in `molecule_to_sdf_record`; the 2D and 3D record writers
  // receive the properties through the source.
  const ThreadRows<WriteValences> valences;
  return molfile::molecule_to_sdf_2d_text(molecule_write_source(molecule, valences->rows), params);
}

std::expected<std::string, errors::MolWriteError> molecule_to_sdf_3d_record(
    const Molecule& molecule, const molfile::MolBlockWriteParams& params) {
  const ThreadRows<WriteValences> valences;
  return molfile::molecule_to_sdf_3d_text(molecule_write_source(molecule, valences->rows), params);
}

namespace {

using errors::MolecularIoError;
using errors::SdfError;

// Sorts by the variant's name as text: a renamed `QueryRecord` variant would still compile but end
// up under `Read`.
SdfError sdf_error_of(errors::MolfileReadError error) {
  if (error.variant_name() == "QueryRecord") return SdfError::QueryRecord{};
  return SdfError::Read{std::move(error)};
}

}  // namespace

std::expected<Molecule, SdfError> molecule_from_record_text(
    std::string_view text, const molfile::SdfParseOptions& options) {
  auto molecule = molecule_from_sdf_text(text, options);
  if (!molecule) return std::unexpected(sdf_error_of(std::move(molecule.error())));
  return std::move(*molecule);
}

// Path and file failures are already `MolecularIoError` and pass through unchanged. A record
// failure is wrapped twice, first as `SdfError` and then as `MolecularIoError::Sdf`.
std::expected<Molecule, MolecularIoError> read_mol_file(std::string_view path,
                                                        const molfile::SdfParseOptions& options) {
  auto expanded = molfile::expand_home_path(path);
  if (!expanded) return std::unexpected(std::move(expanded.error()));
  auto text = molfile::read_path_to_string(*expanded);
  if (!text) return std::unexpected(std::move(text.error()));
  auto molecule = molecule_from_record_text(*text, options);
  if (!molecule) return std::unexpected(MolecularIoError(MolecularIoError::Sdf{std::move(molecule.error())}));
  return std::move(*molecule);
}

std::expected<Molecule, MolecularIoError> read_first_sdf_molecule(
    std::string_view path, const molfile::SdfParseOptions& options) {
  auto expanded = molfile::expand_home_path(path);
  if (!expanded) return std::unexpected(std::move(expanded.error()));
  // Opened once: the bytes of a FIFO are there to be read once.
  auto file = molfile::open_input_path(*expanded);
  if (!file) return std::unexpected(std::move(file.error()));
  // The stream takes over the open file. It has to be declared before `waits`, which refers to it
  // and is therefore destroyed first.
  molfile::SdfStreamReader stream = molfile::open_sdf_stream(std::move(*file), options);
  // A wait for the writer of a FIFO ends at a keyboard interrupt that the
  // calling thread takes, as a failure of the read.
  const molfile::InterruptibleWaits waits(stream);
  // The result has two layers: the outer one is empty when reading failed, the inner one when the
  // input ended without a record. They are tested in that order, as the inner one exists only
  // after a successful read.
  auto next = molfile::read_next_sdf_record(stream);
  if (!next) {
    return std::unexpected(MolecularIoError(MolecularIoError::Sdf{sdf_error_of(std::move(next.error()))}));
  }
  if (!*next) return std::unexpected(MolecularIoError(MolecularIoError::NoRecord{"SDF"}));
  // Asked before the conversion, which would report the same record as `QueryRecord` instead of
  // `WrongGraphKind`.
  if (!std::holds_alternative<molfile::MolGraph>((*next)->record.graph)) {
    return std::unexpected(MolecularIoError(
        MolecularIoError::Sdf{SdfError::WrongGraphKind{"molecule", "query_graph"}}));
  }
  auto molecule = molecule_from_sdf_record(std::move((*next)->record));
  if (!molecule) {
    return std::unexpected(MolecularIoError(MolecularIoError::Sdf{sdf_error_of(std::move(molecule.error()))}));
  }
  return std::move(*molecule);
}

// Takes the writer's whole result, so callers can nest the writer call; a writer error comes out
// as `MolWrite` and `format` plays no part in it.
std::expected<std::string, MolecularIoError> checked_output(
    std::expected<std::string, errors::MolWriteError> text, std::string_view format) {
  if (!text) return std::unexpected(MolecularIoError(MolecularIoError::MolWrite{std::move(text.error())}));
  // Written text is nearly always ASCII, which is UTF-8 as it stands.
  if (is_ascii(*text)) return std::move(*text);
  // A value here is the error, an empty result means the text passed. Only text with at least one
  // non-ASCII byte gets this far.
  if (auto bad = errors::output_utf8_error(format, *text)) return std::unexpected(std::move(*bad));
  return std::move(*text);
}

std::expected<void, MolecularIoError> write_mol_file(const Molecule& molecule,
                                                     std::string_view path,
                                                     const molfile::MolBlockWriteParams& params) {
  // The path is expanded before any text is made, so a path that cannot be expanded costs no
  // writing work.
  auto expanded = molfile::expand_home_path(path);
  if (!expanded) return std::unexpected(std::move(expanded.error()));
  auto text = checked_output(molecule_to_mol_block(molecule, params), "MOL");
  if (!text) return std::unexpected(std::move(text.error()));
  return molfile::write_text_file(*expanded, *text);
}

std::expected<void, MolecularIoError> write_sdf_file(const Molecule& molecule,
                                                     std::string_view path,
                                                     const molfile::MolBlockWriteParams& params) {
  auto expanded = molfile::expand_home_path(path);
  if (!expanded) return std::unexpected(std::move(expanded.error()));
  auto text = checked_output(molecule_to_sdf_record(molecule, params), "SDF");
  if (!text) return std::unexpected(std::move(text.error()));
  return molfile::write_text_file(*expanded, *text);
}

// Checks the directory, then the name, then builds the text, and touches the target only at the
// end; a failure in an earlier step creates no file.
std::expected<std::filesystem::path, MolecularIoError> write_sdf_file_in_directory(
    const Molecule& molecule, std::string_view directory,
    const std::optional<std::string>& file_name, const molfile::MolBlockWriteParams& params) {
  auto expanded = molfile::expand_home_path(directory);
  if (!expanded) return std::unexpected(std::move(expanded.error()));
  std::error_code ec;
  // The `error_code` overload reports a failed lookup through `ec` instead of throwing. A path
  // that cannot be examined gets the same message as one that is missing. Links are followed, so a
  // link to a directory is accepted.
  const auto status = std::filesystem::status(*expanded, ec);
  if (ec || !std::filesystem::exists(status)) {
    return std::unexpected(errors::molecular_io_error(expanded->string(), "directory does not exist"));
  }
  if (!std::filesystem::is_directory(status)) {
    return std::unexpected(errors::molecular_io_error(expanded->string(), "path is not a directory"));
  }
  // The default applies only when no name was given at all; a name that is present but blank is
  // kept and refused below.
  const std::string name = file_name.value_or("molecule.sdf");
  // The position serves only to detect a blank name and nothing is trimmed: for "  a.sdf" it is 2,
  // and the file name keeps its two leading spaces.
  const std::size_t first = name.find_first_not_of(" \t\n\r\f\v");
  if (first == std::string::npos) {
    return std::unexpected(
        MolecularIoError(MolecularIoError::Parameter{"file_name", "file_name cannot be empty"}));
  }
  const std::filesystem::path target = *expanded / name;
  auto text = checked_output(molecule_to_sdf_record(molecule, params), "SDF");
  if (!text) return std::unexpected(std::move(text.error()));
  if (auto written = molfile::write_text_file(target, *text); !written) {
    return std::unexpected(std::move(written.error()));
  }
  // The write itself yields no value, so the path is returned separately, built on the expanded
  // directory: "out" without a file name gives "out/molecule.sdf".
  return target;
}

std::expected<Molecule, MolecularIoError> molecule_from_xyz_text(std::string_view text) {
  auto blocks = molfile::read_xyz_block(text);
  if (!blocks) return std::unexpected(MolecularIoError(MolecularIoError::XyzRead{std::move(blocks.error())}));
  // XYZ input brings no ring information or valences along, so the molecule is made from the three
  // blocks alone, without the ring state handling of the other readers.
  return molecule_from_parts(std::move(blocks->topology), std::move(blocks->coordinates),
                             std::move(blocks->properties));
}

std::expected<Molecule, MolecularIoError> read_xyz_file(std::string_view path) {
  auto expanded = molfile::expand_home_path(path);
  if (!expanded) return std::unexpected(std::move(expanded.error()));
  auto text = molfile::read_path_to_string(*expanded);
  if (!text) return std::unexpected(std::move(text.error()));
  return molecule_from_xyz_text(*text);
}

std::expected<std::string, MolecularIoError> molecule_to_xyz(const Molecule& molecule,
                                                            const molfile::XyzWriteParams& params) {
  auto text = molfile::write_xyz_block(molecule.topology().atoms, molecule.coordinates(),
                                       molecule.properties(), params);
  if (!text) return std::unexpected(MolecularIoError(MolecularIoError::XyzWrite{std::move(text.error())}));
  // The check sits here and not in `write_xyz_file`, so text returned to a caller and text written
  // to a file are held to the same rule. `checked_output` does not fit, as it takes a
  // `MolWriteError` result.
  if (auto bad = errors::output_utf8_error("XYZ", *text)) return std::unexpected(std::move(*bad));
  return std::move(*text);
}

std::expected<void, MolecularIoError> write_xyz_file(const Molecule& molecule,
                                                     std::string_view path,
                                                     const molfile::XyzWriteParams& params) {
  auto expanded = molfile::expand_home_path(path);
  if (!expanded) return std::unexpected(std::move(expanded.error()));
  auto text = molecule_to_xyz(molecule, params);
  if (!text) return std::unexpected(std::move(text.error()));
  return molfile::write_text_file(*expanded, *text);
}

// Runs in stages with an error of their own: parsing rows, checking them as a topology, finishing
// the molecule, assembling it. The parsed parts are moved onward stage by stage, so `parse` must
// not be read again for a part already taken.
std::expected<Molecule, MolecularIoError> molecule_from_mol2_text(
    std::string_view text, const molfile::Mol2ReadParams& params) {
  auto rows = molfile::parse_mol2_rows(text, params);
  if (!rows) return std::unexpected(MolecularIoError(MolecularIoError::Mol2Read{std::move(rows.error())}));
  // Points into `rows`, which therefore has to stay alive until the properties are moved out
  // further down. The other alternative of the variant means there is no molecule to build.
  auto* parse = std::get_if<molfile::Mol2Parse>(&*rows);
  if (parse == nullptr) return std::unexpected(MolecularIoError(MolecularIoError::NoRecord{"MOL2"}));
  // Atoms and bonds come from the text, so they go through the checked constructor; the two empty
  // arguments mean no groups are supplied.
  auto topology = model::topology_from_rows(std::move(parse->atoms), std::move(parse->bonds), {}, {});
  if (!topology) {
    return std::unexpected(MolecularIoError(MolecularIoError::Mol2Read{
        errors::Mol2ReadError::Topology{std::move(topology.error())}}));
  }
  model::CoordinateBlock coordinates;
  model::Conformer3D conformer;
  // The points become the single 3D conformer, and the source dimension is set to match it before
  // finishing starts.
  conformer.coordinates = std::move(parse->points);
  coordinates.conformers_3d.push_back(std::move(conformer));
  coordinates.source_coordinate_dim = model::CoordinateDimension::ThreeD;
  const molfile::MolfileFinalizeOptions options{params.sanitize, params.remove_hs, false};
  auto finished =
      molfile::finalize_read_molecule(std::move(*topology), std::move(coordinates),
                                      std::move(parse->properties), false, options, std::nullopt);
  if (!finished) {
    // The stage name follows the option, not the inner error: "Sanitize" when sanitization was
    // requested, "StructureStereo" otherwise. The inner error is kept inside.
    return std::unexpected(MolecularIoError(MolecularIoError::Mol2Post{errors::Mol2PostError::Record{
        params.sanitize ? "Sanitize" : "StructureStereo", errors::AnyError(std::move(finished.error()))}}));
  }
  // Blocks and ring state are both taken from `finished`, because removing hydrogens can change
  // the atom rows and the valences have to match the rows that remain.
  const core::ValenceRows* valences = nullptr;
  core::RingInfo* rings = nullptr;
  if (finished->ring_state) {
    valences = &finished->ring_state->valences;
    rings = &finished->ring_state->ring_info;
  }
  return std::expected<Molecule, MolecularIoError>(
      std::in_place,
      assemble_read_blocks(std::move(finished->topology), std::move(finished->coordinates),
                           std::move(finished->properties), valences, rings));
}

std::expected<Molecule, MolecularIoError> read_mol2_file(std::string_view path,
                                                         const molfile::Mol2ReadParams& params) {
  auto expanded = molfile::expand_home_path(path);
  if (!expanded) return std::unexpected(std::move(expanded.error()));
  auto text = molfile::read_path_to_string(*expanded);
  if (!text) return std::unexpected(std::move(text.error()));
  return molecule_from_mol2_text(*text, params);
}

}  // namespace tarvex::ops
