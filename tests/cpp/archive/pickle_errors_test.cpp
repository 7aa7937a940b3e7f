/*
 * Builds PickleError values of different kinds and hands each, with its kind name and full
 * message, to the shared case checker.
 */
#include "archive/pickle_errors.hpp"

#include <gtest/gtest.h>

#include "../errors/error_cases.hpp"

namespace tarvex::errors {
namespace {

// Where an error has two numbers they differ, so swapped arguments would show: {16, 12} must read
// "expected 16, got 12", and {4, 2} is section 4, version 2. The counts of 5000000000 exceed 32
// bits; cut to that width they would print as 705032704.
TEST(PickleErrors, PickleMessages) {
  // A wrapped stereo group error shows its own text with no prefix, whereas InvalidMolecule puts
  // "invalid molecule state after unpickling: " before its reason. Other archive tests compare
  // whole messages, so a change of wording here affects them too.
  testing::expect_cases<PickleError>(
      "PickleError",
      {
          {PickleError::StereoGroup{testing::duplicate_atom()}, "StereoGroup",
           "Duplicate atom in StereoGroup"},
          {PickleError::UnexpectedEof{}, "UnexpectedEof",
           "unexpected end of data while reading pickle"},
          {PickleError::UnsupportedVersion{9}, "UnsupportedVersion",
           "unsupported pickle version: 9"},
          {PickleError::UnsupportedArchiveVersion{3, 1}, "UnsupportedArchiveVersion",
           "unsupported archive version: 3.1"},
          {PickleError::UnsupportedSectionVersion{4, 2}, "UnsupportedSectionVersion",
           "unsupported archive section 4 version: 2"},
          {PickleError::InvalidArchive{"bad magic"}, "InvalidArchive",
           "invalid archive: bad magic"},
          {PickleError::MissingRequiredSection{1}, "MissingRequiredSection",
           "missing required archive section: 1"},
          {PickleError::DuplicateSection{2}, "DuplicateSection", "duplicate archive section: 2"},
          {PickleError::UnknownRequiredSection{99}, "UnknownRequiredSection",
           "unknown required archive section: 99"},
          {PickleError::DataLengthMismatch{16, 12}, "DataLengthMismatch",
           "data length mismatch: expected 16, got 12"},
          {PickleError::InvalidEnumValue{42, "BondOrder"}, "InvalidEnumValue",
           "invalid enum value: 42 for BondOrder"},
          {PickleError::InvalidMolecule{"bond 0 is a self-loop"}, "InvalidMolecule",
           "invalid molecule state after unpickling: bond 0 is a self-loop"},
          {PickleError::TooManyAtoms{5000000000}, "TooManyAtoms", "too many atoms: 5000000000"},
          {PickleError::TooManyBonds{5000000000}, "TooManyBonds", "too many bonds: 5000000000"},
          {PickleError::StringTooLong{70000}, "StringTooLong", "string too long: 70000"},
      });
}

}  // namespace
}  // namespace tarvex::errors
