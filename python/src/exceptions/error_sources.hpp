// The inner error a wrapped library error carries, for the cause of the
// exception raised from it. Each selector borrows from the outer error: the
// result lives as long as the outer error, and is null for kinds that wrap
// nothing. None of them allocates or fails.
#pragma once

#include "base/error.hpp"
#include "bio/bio_errors.hpp"
#include "molfile/file_errors.hpp"

namespace tarvex::py {

// Io, Utf8: their I/O or decoding error; Pdb, Cif, Mmcif, Mmjson, ChemComp:
// the error each carries (itself, not its own source); WrongFormat and
// UnknownFileFormat: none.
const tarvex::Error* bio_read_error_source(const errors::BioReadError& error);

// InvalidStructure: the structure error; Io: the I/O error; the serial,
// chain-name, base-36 and field kinds: none.
const tarvex::Error* bio_pdb_write_error_source(const errors::BioPdbWriteError& error);

// Structure, Cif, Io: the error each carries; FileWrite: its I/O error;
// InvalidText: none.
const tarvex::Error* bio_mmcif_write_error_source(const errors::BioMmcifWriteError& error);

// The stored error of the failed stage.
const tarvex::Error* mol2_post_error_source(const errors::Mol2PostError& error);

// The selector above that fits the error's type, or the error's own source
// for every other type.
const tarvex::Error* wrapped_error_source(const tarvex::Error& error);

}  // namespace tarvex::py
