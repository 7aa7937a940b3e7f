// Descriptors of a molecule value, in one include.
//
// - The descriptors (molecule_descriptors.hpp, mqn.hpp, qed.hpp): weights
//   and formula, atom, ring and pattern counts, TPSA, rotatable bonds, chi,
//   kappa and alpha, Crippen logP and MR, Labute ASA and the VSA bins, the
//   molecular quantum numbers and QED.
// - How a descriptor reaches a molecule (entry.hpp): the derived state it
//   needs (prepared valences, then rings), checked in that order, and the
//   molecule's descriptor query cache for those that memoise.
// - Errors (descriptor_errors.hpp): `DescriptorReadError` for a molecule
//   that lacks what a descriptor needs, `DescriptorError` for a kernel that
//   failed, with the lower layer's error as its source.
//
// A descriptor only reads the molecule; the one thing it may change is the
// molecule's descriptor query cache, which it fills under the molecule's
// lock, so descriptors may run on several threads over one molecule.
#pragma once

#include "descriptors/descriptor_errors.hpp"
#include "descriptors/entry.hpp"
#include "descriptors/molecule_descriptors.hpp"
#include "descriptors/mqn.hpp"
#include "descriptors/qed.hpp"
