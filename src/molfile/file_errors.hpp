// The file-format errors of molfile, SD, MOL2 and XYZ reading and writing
// together with the vocabularies they wrap: a file that needs only some of
// them includes their own headers instead.
#pragma once

#include "depict/depict_errors.hpp"
#include "errors/error_type.hpp"
#include "errors/hydrogen_errors.hpp"
#include "errors/kekulize_errors.hpp"
#include "errors/platform_errors.hpp"
#include "errors/property_errors.hpp"
#include "errors/sanitize_errors.hpp"
#include "errors/stereo_assignment_errors.hpp"
#include "errors/stereo_errors.hpp"
#include "model/errors.hpp"
#include "molfile/mol2_errors.hpp"
#include "molfile/mol_write_errors.hpp"
#include "molfile/molecular_io_errors.hpp"
#include "molfile/molfile_errors.hpp"
#include "molfile/xyz_errors.hpp"
#include "smarts/smarts_errors.hpp"
