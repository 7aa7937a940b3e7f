#include "python/src/molfile/molfile_registration.hpp"

#include "python/src/molfile/molfile_binding.hpp"
#include "python/src/molfile/sdf_binding.hpp"

namespace tarvex::py {
namespace {

constexpr RegistrationItem kSdfReadRows[] = {
    enum_like_class(EnumLike::CoordinateDimension),
    enum_like_class(EnumLike::SdfCoordinateMode),
    class_item("SdfReadParams", &sdf_read_params_cell),
};

constexpr RegistrationItem kSdfRecordRows[] = {
    class_item("SdfRecord", &sdf_record_cell),
    exception_item("SdfError"),
};

constexpr RegistrationItem kSdfRecordMetadataRows[] = {
    class_item("SdfRecordMetadata", &sdf_record_metadata_cell),
};

constexpr RegistrationItem kSdfDatasetRows[] = {
    class_item("SdfDataset", &sdf_dataset_cell),
    class_item("SdfDatasetIterator", &sdf_dataset_iterator_cell),
    class_item("SdfBatchIterator", &sdf_batch_iterator_cell),
    class_item("SdfReader", &sdf_reader_cell),
    class_item("SdfReaderBatchIterator", &sdf_reader_batch_iterator_cell),
};

constexpr RegistrationItem kMolfileIoRows[] = {
    exception_item("MolecularIoError"),
    class_item("XyzWriteParams", &xyz_write_params_cell),
    enum_like_class(EnumLike::Mol2Type),
    class_item("Mol2ReadParams", &mol2_read_params_cell),
    enum_like_class(EnumLike::SdfFormat),
    class_item("MolCoordinateSelection", &mol_coordinate_selection_cell),
    class_item("MolBlockWriteParams", &mol_block_write_params_cell),
};

constexpr RegistrationItem kSdfRecordStreamRows[] = {
    class_item("SdfRecordStream", &sdf_record_stream_cell),
};

}  // namespace

RegistrationRows sdf_read_rows() { return kSdfReadRows; }
RegistrationRows sdf_record_rows() { return kSdfRecordRows; }
RegistrationRows sdf_record_metadata_rows() { return kSdfRecordMetadataRows; }
RegistrationRows sdf_dataset_rows() { return kSdfDatasetRows; }
RegistrationRows molfile_io_rows() { return kMolfileIoRows; }
RegistrationRows sdf_record_stream_rows() { return kSdfRecordStreamRows; }

}  // namespace tarvex::py
