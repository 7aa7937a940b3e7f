// Molecule files, in one include: MDL molfiles and SD files, Tripos mol2,
// XYZ, and the files on disk that hold them.
//
// - Reading molblocks and SD records (records.hpp, sdf.hpp, read_options.hpp):
//   V2000 and V3000 molblocks with their property lines, substance groups and
//   enhanced stereo, finished by the post-processing the read options ask
//   for; SD records with their data fields, one at a time, by index, or from
//   a forward-only stream that reports a bad record and goes on after it.
// - Writing (mol_write.hpp): molblocks (V2000, or V3000 where V2000 cannot
//   hold the molecule or the caller asks) and SD records, from working copies.
// - Tripos mol2 reading (mol2.hpp); XYZ reading and writing (xyz.hpp).
// - Files (files.hpp): "~" paths, whole-file reads, and writes that put
//   nothing on disk until the text is complete.
// - Errors: each format's header brings its own error types;
//   file_errors.hpp, a front door of its own, gathers them with the
//   vocabularies they wrap, for code that reports them.
//
// Readers and writers never change the caller's molecule, a failed write
// returns no text, and every entry may run on several threads at once.
#pragma once

#include "molfile/files.hpp"
#include "molfile/mol2.hpp"
#include "molfile/mol_write.hpp"
#include "molfile/read_options.hpp"
#include "molfile/records.hpp"
#include "molfile/sdf.hpp"
#include "molfile/xyz.hpp"
