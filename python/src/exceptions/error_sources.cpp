/*
 * Picks the error that should appear as the cause when a wrapping library error is raised in
 * Python. wrapped_error_source tests the dynamic type and hands over to the matching selector,
 * which tries the variants one by one and returns the address of the error stored there. Types it
 * does not single out answer through their own source().
 */
#include "python/src/exceptions/error_sources.hpp"

namespace tarvex::py {

const tarvex::Error* bio_read_error_source(const errors::BioReadError& error) {
  using E = errors::BioReadError;
  if (const auto* kind = error.get_if<E::Io>()) return &kind->source.get();
  if (const auto* kind = error.get_if<E::Utf8>()) return &kind->source.get();
  if (const auto* kind = error.get_if<E::Pdb>()) return &kind->inner.get();
  if (const auto* kind = error.get_if<E::Cif>()) return &kind->inner.get();
  if (const auto* kind = error.get_if<E::Mmcif>()) return &kind->inner.get();
  if (const auto* kind = error.get_if<E::Mmjson>()) return &kind->inner.get();
  if (const auto* kind = error.get_if<E::ChemComp>()) return &kind->inner.get();
  return nullptr;
}

const tarvex::Error* bio_pdb_write_error_source(const errors::BioPdbWriteError& error) {
  using E = errors::BioPdbWriteError;
  if (const auto* kind = error.get_if<E::InvalidStructure>()) return &kind->inner.get();
  if (const auto* kind = error.get_if<E::Io>()) return &kind->source.get();
  return nullptr;
}

const tarvex::Error* bio_mmcif_write_error_source(const errors::BioMmcifWriteError& error) {
  using E = errors::BioMmcifWriteError;
  if (const auto* kind = error.get_if<E::Structure>()) return &kind->inner.get();
  if (const auto* kind = error.get_if<E::Cif>()) return &kind->inner.get();
  if (const auto* kind = error.get_if<E::Io>()) return &kind->inner.get();
  if (const auto* kind = error.get_if<E::FileWrite>()) return &kind->source.get();
  return nullptr;
}

// Unlike the other selectors this one has no variants to try, so its result is never null.
const tarvex::Error* mol2_post_error_source(const errors::Mol2PostError& error) {
  return &error.record().source.get();
}

// Once a type matches, its selector's answer is final: a null from it means no cause, and source()
// is not asked as a second choice.
const tarvex::Error* wrapped_error_source(const tarvex::Error& error) {
  if (const auto* read = dynamic_cast<const errors::BioReadError*>(&error)) {
    return bio_read_error_source(*read);
  }
  if (const auto* pdb = dynamic_cast<const errors::BioPdbWriteError*>(&error)) {
    return bio_pdb_write_error_source(*pdb);
  }
  if (const auto* mmcif = dynamic_cast<const errors::BioMmcifWriteError*>(&error)) {
    return bio_mmcif_write_error_source(*mmcif);
  }
  if (const auto* mol2 = dynamic_cast<const errors::Mol2PostError*>(&error)) {
    return mol2_post_error_source(*mol2);
  }
  return error.source();
}

}  // namespace tarvex::py
