// The errors of biomolecular structures: structure files (PDB, mmCIF and
// the other coordinate formats, the chemistry post-processing of a PDB
// structure, PDB and mmCIF writing) and the selection language, together with
// the vocabularies they wrap.
#pragma once

#include "bio/mmcif_errors.hpp"
#include "bio/mmcif_read/reader_errors.hpp"
#include "bio/selection_errors.hpp"
#include "bio/structure_file_errors.hpp"
#include "errors/error_type.hpp"
#include "errors/hydrogen_errors.hpp"
#include "errors/platform_errors.hpp"
#include "errors/property_errors.hpp"
#include "errors/sanitize_errors.hpp"
#include "errors/stereo_errors.hpp"
#include "model/errors.hpp"
