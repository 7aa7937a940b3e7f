// The core error vocabulary, in one include: the error types that many
// layers return or wrap, one header per concern, with the names of the
// declaring machinery inside tarvex::errors (error_type.hpp).
//
// - platform_errors.hpp: input/output, text decoding, allocation, lock
//   poisoning, number parsing;
// - property_errors.hpp: numeric reads of property values and texts,
//   property look-ups, isotopes, conformer selection;
// - ring_errors.hpp: ring information and the perception steps of
//   sanitization;
// - kekulize_errors.hpp (with the aromaticity models they name):
//   kekulization, canonical ranking, aromaticity, conjugation;
// - stereo_errors.hpp, stereo_assignment_errors.hpp: stereo input, potential
//   stereo, the final assignment, CIP inputs, wedging;
// - sanitize_errors.hpp: the sanitize pipeline, subsets and fragments;
// - core_errors.hpp: paths, subsets, invariants, matrices, scaffolds,
//   polymer groups;
// - hydrogen_errors.hpp: hydrogens, attachment points, caller-supplied
//   coordinates and transforms, thread counts.
//
// Each type is a value: a variant of small structs whose `message()` is the
// exact text and whose source is the wrapped lower-layer error. A domain's
// own errors live in that domain's folder. A .cpp that defines an error type
// includes "errors/error_type_impl.hpp" besides, and only such a file does.
#pragma once

#include "errors/aromaticity_model.hpp"
#include "errors/core_errors.hpp"
#include "errors/error_type.hpp"
#include "errors/hydrogen_errors.hpp"
#include "errors/kekulize_errors.hpp"
#include "errors/platform_errors.hpp"
#include "errors/property_errors.hpp"
#include "errors/ring_errors.hpp"
#include "errors/sanitize_errors.hpp"
#include "errors/stereo_assignment_errors.hpp"
#include "errors/stereo_errors.hpp"
