// Errors of the file readers and writers: MOL2 and XYZ reading, XYZ and
// MOL/SDF writing, PDB reading and its chemistry post-processing, PDB and
// mmCIF writing, structure files in general, the molecule archive behind
// pickling, and the selection language of biomolecular structures.
//
// This header gathers the file-format errors of errors/io/ together with the
// vocabularies they wrap; a file that needs only some of them includes their
// own headers instead.
#pragma once

#include "errors/depiction_errors.hpp"
#include "errors/error_type.hpp"
#include "errors/foreign_error.hpp"
#include "errors/hydrogen_errors.hpp"
#include "errors/io/mol2_errors.hpp"
#include "errors/io/mol_write_errors.hpp"
#include "errors/io/pickle_errors.hpp"
#include "errors/io/selection_errors.hpp"
#include "errors/io/structure_file_errors.hpp"
#include "errors/io/xyz_errors.hpp"
#include "errors/kekulize_errors.hpp"
#include "errors/platform_errors.hpp"
#include "errors/property_errors.hpp"
#include "errors/sanitize_errors.hpp"
#include "errors/stereo_assignment_errors.hpp"
#include "errors/stereo_errors.hpp"
#include "model/errors.hpp"
