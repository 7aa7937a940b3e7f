/*
 * Describes, as constant tables, what the molecule-model views add to the Python module: classes,
 * enum-like classes, exceptions, module functions and setup actions. A small accessor function
 * hands out each registration table, and the module's registration code joins them with tables of
 * other folders into one sequence, so both the split into tables and the order inside them matter.
 * Two actions attach accessors to exception classes before the rows that register those
 * exceptions. A separate table maps library error types to Python exceptions, with variant rules
 * saying which attributes an error carries over.
 */
#include "python/src/model/model_registration.hpp"

#include "python/src/machinery/python_enums.hpp"
#include "python/src/model/atom_views.hpp"
#include "python/src/model/blocks.hpp"
#include "python/src/model/coordinate_input_params.hpp"
#include "python/src/model/elements.hpp"
#include "python/src/model/property_values.hpp"
#include "python/src/model/substance_groups.hpp"

namespace tarvex::py {
namespace {

// The module argument is unused because the accessors go on the exception class, which is looked
// up by name. The int result is handed back unchanged so that the registration step sees a
// failure.
int install_property_value_error_accessors(PyObject*) {
  // The pairs join a public name to an underscored attribute, so expected goes with _expected and
  // actual with _actual.
  static constexpr ErrorAccessor kPropertyValueErrorAccessors[] = {{"expected", "_expected"},
                                                                   {"actual", "_actual"}};
  return install_accessors_on_exception("PropertyValueError", kPropertyValueErrorAccessors);
}

// Same scheme as for PropertyValueError, but the accessor kind goes with value_kind, a name
// without a leading underscore.
int install_property_string_error_accessor(PyObject*) {
  static constexpr ErrorAccessor kPropertyStringErrorAccessors[] = {{"kind", "value_kind"}};
  return install_accessors_on_exception("PropertyStringError", kPropertyStringErrorAccessors);
}

// add_element_members follows the Element row because it puts DUMMY and the symbols H to OG on
// that class.
constexpr RegistrationItem kElementRows[] = {
    class_item("Element", &element_cell),
    class_item("ElementInfo", &element_info_cell),
    action(&add_element_members),
    module_function(&element_info_function),
};

constexpr RegistrationItem kConformer3dRows[] = {
    class_item("Conformer3D", &conformer_3d_cell),
};

// The accessor action stands here, ahead of the PropertyValueError row in kAtomAndBondTailRows, so
// the accessors are installed before that exception is registered.
constexpr RegistrationItem kAtomAndBondRows[] = {
    action(&install_property_value_error_accessors),
    class_item("Atom", &atom_cell),
    class_item("Bond", &bond_cell),
    class_item("AtomMetadata", &atom_metadata_cell),
};

// The rows after CipLabelOptions, which the stereo folder registers between
// the two halves.
constexpr RegistrationItem kAtomAndBondTailRows[] = {
    exception_item("CipDescriptorError"),
    exception_item("PropertyValueError"),
    exception_item("ValenceError"),
    action(&add_atom_and_bond_enums),
};

constexpr RegistrationItem kStereoGroupAndSgroupRows[] = {
    class_item("SubstanceGroupId", &substance_group_id_cell),
    class_item("SubstanceGroupKind", &substance_group_kind_cell),
    class_item("SGroupBracket", &sgroup_bracket_cell),
    class_item("SGroupCState", &sgroup_cstate_cell),
    class_item("SGroupDisplay", &sgroup_display_cell),
    class_item("SubstanceGroup", &substance_group_cell),
    class_item("TemplateAttachment", &template_attachment_cell),
    class_item("TemplateAttachmentOrder", &template_attachment_order_cell),
    class_item("StereoGroup", &stereo_group_cell),
};

constexpr RegistrationItem kCoordinateBlockRows[] = {
    class_item("TopologyBlock", &topology_block_cell),
    class_item("CoordinateBlock", &coordinate_block_cell),
    class_item("Conformer2D", &conformer_2d_cell),
};

// CoordinateZPolicy comes before the parameter classes, and the two exceptions open and close the
// sequence.
constexpr RegistrationItem kCoordinateInputRows[] = {
    exception_item("Coordinate3DReadError"),
    enum_like_class(EnumLike::CoordinateZPolicy),
    class_item("Coordinate2DInputParams", &coordinate_2d_input_params_cell),
    class_item("Coordinate3DInputParams", &coordinate_3d_input_params_cell),
    class_item("Replace3DCoordinatesParams", &replace_3d_coordinates_params_cell),
    exception_item("CoordinateInputError"),
};

// The accessor action must stay ahead of the PropertyStringError row, as with PropertyValueError
// above, though here both sit in the same table.
constexpr RegistrationItem kPropertyRows[] = {
    action(&install_property_string_error_accessor),
    exception_item("PropertyStringError"),
    module_function(&property_value_to_text_function),
    enum_like_class(EnumLike::PropertyValueKind),
    class_item("PropertyValue", &property_value_cell),
    class_item("MoleculeProperties", &molecule_properties_cell),
    class_item("SdfPropertyList", &sdf_property_list_cell),
    enum_like_class(EnumLike::SdfPropertyListTarget),
};

}  // namespace

// The tables are local to this file, so these functions are how the module's registration code
// gets at them.
RegistrationRows element_rows() { return kElementRows; }
RegistrationRows conformer_3d_rows() { return kConformer3dRows; }
RegistrationRows atom_and_bond_rows() { return kAtomAndBondRows; }
RegistrationRows atom_and_bond_tail_rows() { return kAtomAndBondTailRows; }
RegistrationRows stereo_group_and_sgroup_rows() { return kStereoGroupAndSgroupRows; }
RegistrationRows coordinate_block_rows() { return kCoordinateBlockRows; }
RegistrationRows coordinate_input_rows() { return kCoordinateInputRows; }
RegistrationRows property_rows() { return kPropertyRows; }

// ---- exception-table rows: which exception each library error type of this
// folder becomes (attribute rules as in exceptions/exceptions_convert.hpp) ----

namespace {

using enum convert::Arrangement;
using enum convert::CauseRule;
using convert::ConverterSpec;
using convert::VariantRule;
using convert::kNoRules;

// The attribute names become visible to Python callers, so renaming one breaks code that reads it.
// A RowCount error, for example, sets dimension, expected and actual.
constexpr VariantRule kCoordinateInput[] = {
    {"UnknownZPolicy", "value", kNone},
    {"RowCount", "dimension expected actual", kNone},
    {"Shape", "dimension row columns expected_columns=expected_columns|expected", kNone},
    {"NonFinite", "dimension row column value", kNone},
    {"NonZeroZ", "row z", kNone},
    {"ThreeColumnsForbidden", "", kNone},
    {"ConformerNotFound", "conformer_id count", kNone},
    {"ConformerIdOverflow", "max_id", kNone},
    {"InvalidCoordinates", "", kNone},
};

// Covers a conformer missing on a read. It sets the same two attributes as the ConformerNotFound
// variant of kCoordinateInput, but belongs to a different exception.
constexpr VariantRule kCoordinate3DRead[] = {
    {"ConformerNotFound", "conformer_id count", kNone},
};

// ConformerNotFound as an error type of its own becomes Coordinate3DReadError in the domain
// coordinate_read, while the variant of that name inside CoordinateInputError becomes
// CoordinateInputError in coordinate_input. Keep the two apart when adding rows.
constexpr ConverterSpec kModelExceptionRows[] = {
    {"ConformerNotFound", "Coordinate3DReadError", "coordinate_read", kSharedFirst, false,
     kCoordinate3DRead},
    {"CoordinateInputError", "CoordinateInputError", "coordinate_input", kSharedFirst, true,
     kCoordinateInput, &convert::make_coordinate_input_error},
    {"TemplateAttachmentOrderError", "TemplateAttachmentOrderError", "", kMessageAndCause, true,
     kNoRules},
    {"CipLabelerError CipLabelError", "CipLabelerError", "", kMessageAndCause, true, kNoRules},
    {"PropertyValueError", "PropertyValueError", "property", kSharedFirst, false, kNoRules,
     &convert::make_property_value_error},
    {"UnsupportedKind PropertyTextError PropertyStringError", "PropertyStringError", "properties",
     kSharedFirst, false, kNoRules, &convert::make_property_string_error},
    {"CipPropertyError StoredCipDescriptorError CipDescriptorError", "CipDescriptorError", "cip",
     kSharedFirst, false, kNoRules},
};

}  // namespace

ConverterRows model_exception_rows() { return kModelExceptionRows; }

}  // namespace tarvex::py
