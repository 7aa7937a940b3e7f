/*
 * Each maker wraps its argument in one alternative of SmilesError and returns it by value. The
 * alternative chosen is what tells callers which writer step failed, and the payload carries the
 * details. Nothing here checks the payload or fails by itself.
 */
#include "smiles/write_errors.hpp"

#include <utility>

namespace tarvex::smiles {

// The payload is taken by value and moved in, as in the makers below, so a caller that passes a
// temporary or moves its error pays for no extra copy.
WriterError stereo_group_error(model::StereoGroupMemberError error) {
  return SmilesError::StereoGroup{std::move(error)};
}
WriterError model_error(std::string text) { return SmilesError::Model{std::move(text)}; }
// The array name arrives as a view and is copied into a string, because the error may outlive the
// text the caller named it with.
WriterError traversal_state_index_error(std::string_view array, std::uint64_t index,
                                        std::uint64_t length) {
  return SmilesError::TraversalStateIndex{std::string(array), index, length};
}
// This kind and the interrupt below carry no data: the kind alone is the whole message.
WriterError too_many_open_rings_error() { return SmilesError::TraversalTooManyOpenRings{}; }
WriterError interrupted_error() { return SmilesError::Interrupted{}; }
WriterError writer_numeric_error(errors::PropertyU32ReadError error) {
  return SmilesError::WriterNumeric{std::move(error)};
}
// Several makers take the same AnyError, so the compiler cannot catch a call to the wrong one. The
// maker's name alone decides the kind the caller sees.
WriterError atom_property_error(errors::AnyError error) {
  return SmilesError::AtomProperty{std::move(error)};
}
WriterError bond_property_error(errors::AnyError error) {
  return SmilesError::BondProperty{std::move(error)};
}
WriterError property_kind_error(model::PropertyValueError error) {
  return SmilesError::PropertyKind{std::move(error)};
}
WriterError writer_canonical_invariant_error(std::string text) {
  return SmilesError::WriterCanonicalInvariant{std::move(text)};
}
WriterError writer_int_error(errors::PropertyI32ReadError error) {
  return SmilesError::WriterInt{std::move(error)};
}
WriterError writer_ulong_error(errors::PropertyU64ReadError error) {
  return SmilesError::WriterULong{std::move(error)};
}
WriterError writer_potential_stereo_error(errors::PotentialStereoError error) {
  return SmilesError::WriterPotentialStereo{std::move(error)};
}
WriterError writer_parser_stereo_order_error(errors::AnyError error) {
  return SmilesError::WriterParserStereoOrder{std::move(error)};
}
WriterError writer_stereo_order_error(errors::StereoOrderError error) {
  return SmilesError::WriterStereoOrder{std::move(error)};
}
WriterError writer_property_error(errors::AnyError error) {
  return SmilesError::WriterProperty{std::move(error)};
}
// The makers that take plain text are just as interchangeable to the compiler; the text is stored
// as given, with no prefix added here.
WriterError writer_stereo_error(std::string text) {
  return SmilesError::WriterStereo{std::move(text)};
}
WriterError writer_valence_error(std::string text) {
  return SmilesError::WriterValence{std::move(text)};
}
WriterError writer_kekulize_error(errors::KekulizeError error) {
  return SmilesError::WriterKekulize{std::move(error)};
}
WriterError canonical_rank_error(std::string text) {
  return SmilesError::CanonicalRank{std::move(text)};
}
WriterError unsupported_writer_error(std::string text) {
  return SmilesError::UnsupportedWriter{std::move(text)};
}
WriterError root_atom_out_of_range_error(std::uint64_t atom, std::uint64_t atom_count) {
  return SmilesError::WriterRootAtomOutOfRange{atom, atom_count};
}
WriterError writer_stereo_bond_error(model::BondPropertyError error) {
  return SmilesError::WriterStereoBond{std::move(error)};
}

}  // namespace tarvex::smiles
