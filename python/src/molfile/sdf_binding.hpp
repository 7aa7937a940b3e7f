// SD files from Python: SdfRecord, SdfRecordStream, SdfReader and
// SdfDataset with their iterators.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "molfile/molfile.hpp"
#include "python/src/exceptions/batch_record_failures.hpp"
#include "python/src/machinery/argument_rules.hpp"
#include "python/src/machinery/class_machinery.hpp"
#include "python/src/molfile/molfile_binding.hpp"
#include "model/model.hpp"
#include "ops/ops.hpp"

namespace tarvex::py {

// What an SdfRecord holds: a molecule or a query graph (exactly one), the
// raw data fields, the properties, the index in the source and the
// dimension the source declared.
struct SdfRecordValue {
  std::shared_ptr<const ops::Molecule> molecule;
  std::shared_ptr<const model::QueryGraph> query;
  std::vector<std::pair<std::string, std::string>> data_fields;
  model::MoleculeProperties properties;
  std::uint64_t index = 0;
  std::optional<model::CoordinateDimension> dimension;
};

// A read record as an SdfRecord value (the molecule assembled).
std::expected<SdfRecordValue, errors::SdfError> record_value(molfile::ParsedSdfRecord&& record,
                                                              std::uint64_t index);

// A reader failure as the SD error Python raises.
errors::SdfError sdf_error_of(const errors::MolfileReadError& error);

ClassTypeCell& sdf_record_cell();
Ref sdf_record_object(SdfRecordValue value);

// The SdfRecord methods that hand out or take a QueryGraph (graph,
// query_graph, from_query_graph), without a terminating entry. The search
// domain, which owns the query classes, defines them.
std::span<const PyMethodDef> sdf_record_query_methods();

ClassTypeCell& sdf_record_stream_cell();
ClassTypeCell& sdf_reader_cell();
ClassTypeCell& sdf_reader_batch_iterator_cell();
ClassTypeCell& sdf_dataset_cell();
ClassTypeCell& sdf_dataset_iterator_cell();
// SdfBatchIterator, the iterator of SdfDataset.batches yielding
// MoleculeBatch objects: the batch binding, which owns MoleculeBatch,
// defines it and the iterator it makes.
ClassTypeCell& sdf_batch_iterator_cell();

// One record of an SD batch as read: its molecule, or the failed record
// that takes its place (the slot of a MoleculeBatch, batch_objects.hpp).
using SdfBatchSlot = std::variant<ops::Molecule, RecordFailure>;

// A new MoleculeBatch of the records in order, collected under `mode`: in
// raise mode a batch with failed records raises BatchValidationError over
// them instead (null is returned). The batch carries `n_jobs` as its own
// worker count when given; `release_jobs` and `makers` (the
// `pool_thread_tag` of each record's maker, or empty) say where its
// molecules are freed. The batch binding, which owns MoleculeBatch,
// defines it.
Ref sdf_molecule_batch(std::vector<SdfBatchSlot> slots, BatchErrorPolicy mode,
                       std::optional<std::uint64_t> n_jobs, std::uint64_t release_jobs = 1,
                       std::vector<std::uint32_t> makers = {});

// An indexed SD file shared with its read settings.
struct SdfDatasetShare {
  std::shared_ptr<const molfile::SdfDataset> dataset;
  SdfReadRecord params;
};
// The share of an SdfDataset object (which must be one).
SdfDatasetShare sdf_dataset_share(PyObject* dataset);
Ref sdf_dataset_batch_iterator(SdfDatasetShare share, std::uint64_t size, BatchErrorPolicy mode,
                               std::optional<std::uint64_t> n_jobs, bool progress_bar);

// The molecule of a parsed record; a record holding a query graph is
// refused. Touches no Python object.
std::expected<ops::Molecule, errors::SdfError> sdf_record_molecule(molfile::ParsedSdfRecord& record);
ClassTypeCell& sdf_record_metadata_cell();

}  // namespace tarvex::py
