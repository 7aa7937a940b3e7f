// Errors of reading an mmCIF document into a structure: the causes its
// stages raise (the coordinate block, the crystal staging, TLS groups, the
// atom-site rows and their scalars, the grouping of staged rows, the
// restoration of chemical-component codes and the fitting of residue source
// identifiers into fixed-width fields), and `BioMmcifReadError`, the one
// error the reader returns: the stage that failed and its cause.
//
// Part of the vocabulary that "bio/bio_errors.hpp" gathers.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>

#include "bio/structure_errors.hpp"
#include "bio/structure_file_errors.hpp"
#include "errors/error_type.hpp"
#include "errors/platform_errors.hpp"

namespace tarvex::errors {

// The category readers' own errors ("bio/mmcif_read/reader_errors.hpp").
class MmcifHelixError;
class MmcifSheetError;
class MmcifStructConnError;
class MmcifAssemblyError;
class MmcifSiftsError;

// Which block of a document holds the coordinates.
class MmcifCoordinateBlockError final : public Error {
 public:
  TARVEX_ERROR_VARIANT(EmptyDocument, "coordinate mmCIF document has no first block: {source_name}",
                       (std::string, source_name));
  TARVEX_ERROR_VARIANT(LaterCoordinateBlock,
                       "2+ blocks are ok if only the first one has coordinates;\n_atom_site in block "
                       "#{block_number}: {source_name}",
                       (std::string, source_name), (std::uint64_t, block_number));
  using Variant = std::variant<EmptyDocument, LaterCoordinateBlock>;
  TARVEX_ERROR_TYPE(MmcifCoordinateBlockError);
};

// The cell, NCS operators and crystal transforms staged for the structure.
class MmcifCrystalStagingError final : public Error {
 public:
  TARVEX_ERROR_TRANSPARENT(Cif, Box<CifReadError>);
  TARVEX_ERROR_TRANSPARENT(Bio, Box<BioStructureError>);
  TARVEX_ERROR_WRAP(StagingInvariant, "internal mmCIF crystal staging invariant failed: {0}",
                    std::string_view);
  using Variant = std::variant<Cif, Bio, StagingInvariant>;
  TARVEX_ERROR_TYPE(MmcifCrystalStagingError);
};

// TLS groups and their residue selections.
class MmcifTlsError final : public Error {
 public:
  TARVEX_ERROR_TRANSPARENT(Cif, Box<CifReadError>);
  TARVEX_ERROR_TRANSPARENT(SequenceId, Box<SequenceIdError>);
  TARVEX_ERROR_VARIANT(NumericIdOutsideSourceDefinedRange,
                       "TLS group ID is outside the source-defined signed-int range: {id:?}",
                       (std::string, id));
  TARVEX_ERROR_VARIANT(SelectionChainNotRepresentable,
                       "TLS selection chain is outside the approved BIO identifier representation: "
                       "{chain:?}",
                       (std::string, chain));
  using Variant = std::variant<Cif, SequenceId, NumericIdOutsideSourceDefinedRange,
                               SelectionChainNotRepresentable>;
  TARVEX_ERROR_TYPE(MmcifTlsError);
};

// The identities an atom-site row names by a label or an author column.
enum class AtomSiteIdentityField : std::uint8_t { AsymId, CompId, AtomId, SeqId };
// The column stem: "asym_id", "comp_id", "atom_id", "seq_id".
std::string_view name(AtomSiteIdentityField field);

// Neither the label nor the author column of an identity exists.
class MissingAtomSiteIdentityField final : public Error {
 public:
  TARVEX_ERROR_PLAIN_RECORD(MissingAtomSiteIdentityField,
                            "Neither _atom_site.label_{field} nor auth_{field} found",
                            (AtomSiteIdentityField, field));
  explicit MissingAtomSiteIdentityField(AtomSiteIdentityField missing) : field(missing) {}
};

// A scalar cell of an atom-site row.
class AtomSiteScalarError final : public Error {
 public:
  TARVEX_ERROR_VARIANT(SerialOutsideSourceDefinedRange,
                       "mmCIF atom-site id is outside the signed 32-bit integer range: {value:?}",
                       (std::string, value));
  TARVEX_ERROR_VARIANT(TlsOutsideSourceDefinedRange,
                       "mmCIF atom-site TLS id is outside the signed 32-bit integer range: {value:?}",
                       (std::string, value));
  TARVEX_ERROR_TRANSPARENT(CifCharacter, Box<CifReadError>);
  TARVEX_ERROR_TRANSPARENT(CifInteger, Box<CifReadError>);
  TARVEX_ERROR_TRANSPARENT(CifNumber, Box<CifReadError>);
  using Variant = std::variant<SerialOutsideSourceDefinedRange, TlsOutsideSourceDefinedRange,
                               CifCharacter, CifInteger, CifNumber>;
  TARVEX_ERROR_TYPE(AtomSiteScalarError);
};

// One atom-site row that cannot be read.
class MmcifAtomSiteError final : public Error {
 public:
  TARVEX_ERROR_TRANSPARENT(IdentityField, Box<MissingAtomSiteIdentityField>);
  TARVEX_ERROR_TRANSPARENT(SequenceId, Box<SequenceIdError>);
  TARVEX_ERROR_VARIANT(AtomNameNotRepresentable,
                       "atom name is outside the approved BIO representation: {value:?}",
                       (std::string, value));
  TARVEX_ERROR_TRANSPARENT(AtomScalar, Box<AtomSiteScalarError>);
  TARVEX_ERROR_WRAP(ModelNumber, "invalid atom-site model number: {0}", Box<CifReadError>);
  TARVEX_ERROR_WRAP(LabelSequenceNumber, "invalid atom-site label sequence number: {0}",
                    Box<CifReadError>);
  TARVEX_ERROR_VARIANT(AuthorChainIdNotRepresentable,
                       "author chain identifier exceeds the approved BIO representation: {value:?}",
                       (std::string, value));
  TARVEX_ERROR_VARIANT(ResidueNameNotRepresentable,
                       "residue name exceeds the approved BIO representation: {value:?}",
                       (std::string, value));
  TARVEX_ERROR_VARIANT(ResidueAddressNotRepresentable,
                       "residue address exceeds the approved BIO representation: {value:?}",
                       (std::string, value));
  TARVEX_ERROR_VARIANT_NO_SOURCE(ResidueSourceIdsNotRepresentable,
                                 "mmCIF residue source identifiers are not representable");
  TARVEX_ERROR_VARIANT(UndefinedGroupPdbIndex,
                       "reading the group_PDB byte at {index} is undefined for a text of {length} "
                       "bytes: {value:?}",
                       (std::uint64_t, index), (std::uint64_t, length), (std::string, value));
  TARVEX_ERROR_VARIANT(MissingActiveModel, "atom-site row {row_index} did not select a source model",
                       (std::uint64_t, row_index));
  // A category whose table lacks a column every atom needs; `column` is the
  // full tag, "_atom_site.Cartn_x".
  TARVEX_ERROR_VARIANT(MissingColumn, "atom-site table lacks the required column {column}",
                       (std::string, column));
  // A position that is no finite number: null, text, "nan", "inf" or beyond
  // the double range. `field` is "Cartn_x", "Cartn_y" or "Cartn_z".
  TARVEX_ERROR_VARIANT(NonFiniteCoordinate,
                       "atom-site row {row_index} (id {id:?}) has a non-finite {field}: {value:?}",
                       (std::uint64_t, row_index), (std::string, id), (std::string_view, field),
                       (std::string, value));
  using Variant =
      std::variant<IdentityField, SequenceId, AtomNameNotRepresentable, AtomScalar, ModelNumber,
                   LabelSequenceNumber, AuthorChainIdNotRepresentable, ResidueNameNotRepresentable,
                   ResidueAddressNotRepresentable, ResidueSourceIdsNotRepresentable,
                   UndefinedGroupPdbIndex, MissingActiveModel, MissingColumn, NonFiniteCoordinate>;
  TARVEX_ERROR_TYPE(MmcifAtomSiteError);
};

// Entities, polymer sequences, database references and subchains.
class MmcifEntityError final : public Error {
 public:
  TARVEX_ERROR_TRANSPARENT(Cif, Box<CifReadError>);
  TARVEX_ERROR_TRANSPARENT(SequenceId, Box<SequenceIdError>);
  using Variant = std::variant<Cif, SequenceId>;
  TARVEX_ERROR_TYPE(MmcifEntityError);
};

// A cis peptide of `_struct_mon_prot_cis`; `partner` is "C" or "N".
class MmcifCisPeptideError final : public Error {
 public:
  TARVEX_ERROR_TRANSPARENT(Cif, Box<CifReadError>);
  TARVEX_ERROR_VARIANT_NO_SOURCE(ChainNameNotRepresentable,
                                 "{partner} cis-peptide chain name exceeds the approved BIO representation: {value:?}",
                                 (std::string, partner), (std::string, value));
  TARVEX_ERROR_VARIANT_NO_SOURCE(ResidueNameNotRepresentable,
                                 "{partner} cis-peptide residue name exceeds the approved BIO representation: "
                                 "{value:?}",
                                 (std::string, partner), (std::string, value));
  TARVEX_ERROR_VARIANT_SOURCE(SequenceId, error, "invalid {partner} cis-peptide sequence identifier: {error}",
                              (std::string, partner), (Box<SequenceIdError>, error));
  using Variant = std::variant<Cif, ChainNameNotRepresentable, ResidueNameNotRepresentable, SequenceId>;
  TARVEX_ERROR_TYPE(MmcifCisPeptideError);
};

// A modified residue of `_pdbx_struct_mod_residue`.
class MmcifModResError final : public Error {
 public:
  TARVEX_ERROR_TRANSPARENT(Cif, Box<CifReadError>);
  TARVEX_ERROR_VARIANT_NO_SOURCE(ChainNameNotRepresentable,
                                 "modified-residue chain name exceeds the approved BIO representation: {value:?}",
                                 (std::string, value));
  TARVEX_ERROR_VARIANT_NO_SOURCE(ResidueNameNotRepresentable,
                                 "modified-residue name exceeds the approved BIO representation: {value:?}",
                                 (std::string, value));
  TARVEX_ERROR_WRAP(SequenceId, "invalid modified-residue sequence identifier: {0}", Box<SequenceIdError>);
  using Variant = std::variant<Cif, ChainNameNotRepresentable, ResidueNameNotRepresentable, SequenceId>;
  TARVEX_ERROR_TYPE(MmcifModResError);
};

// A staged residue lists an atom row beyond the rows read.
class MmcifAtomSiteRowOutOfBounds final : public Error {
 public:
  TARVEX_ERROR_PLAIN_RECORD(MmcifAtomSiteRowOutOfBounds,
                            "atom-site grouping references row {row_index} but only {parsed_count} "
                            "rows were parsed",
                            (std::uint64_t, row_index), (std::uint64_t, parsed_count));
  MmcifAtomSiteRowOutOfBounds(std::uint64_t row, std::uint64_t parsed)
      : row_index(row), parsed_count(parsed) {}
};

// A residue's source identifiers do not fit the structure's fixed-width
// fields.
class ResidueSourceIdError final : public Error {
 public:
  // A kind naming a non-ASCII byte as "0x" and two lower-case hex digits.
  template <class Tag>
  struct NonAsciiByte {
    static constexpr std::string_view variant_name = Tag::name;
    static constexpr std::string_view message_template = "";
    static constexpr SourceRule source_rule = SourceRule::None;
    static constexpr std::string_view source_field = "";
    static constexpr std::array<std::string_view, 1> field_names{"byte"};
    std::uint8_t byte = 0;
    template <class = void>
    [[nodiscard]] auto refs() const {
      return std::tie(byte);
    }
    void write_message(std::string& out) const {
      static constexpr char kHex[] = "0123456789abcdef";
      out += Tag::words;
      out += "0x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  };
  struct ResidueNameTag {
    static constexpr std::string_view name = "ResidueNameNotAscii";
    static constexpr std::string_view words = "residue name contains non-ASCII byte ";
  };
  struct SegmentTag {
    static constexpr std::string_view name = "SegmentNotAscii";
    static constexpr std::string_view words = "residue segment contains non-ASCII byte ";
  };
  TARVEX_ERROR_VARIANT_NO_SOURCE(SequenceIdNotRepresentable,
                                 "PDB residue sequence identifier is not representable");
  TARVEX_ERROR_VARIANT(ResidueNameTooWide, "residue name width {width} exceeds the BIO representation",
                       (std::uint64_t, width));
  using ResidueNameNotAscii = NonAsciiByte<ResidueNameTag>;
  TARVEX_ERROR_VARIANT(SegmentTooWide, "residue segment width {width} exceeds the BIO representation",
                       (std::uint64_t, width));
  using SegmentNotAscii = NonAsciiByte<SegmentTag>;
  TARVEX_ERROR_VARIANT(SegmentNotRepresentable, "residue segment width {width} is not representable",
                       (std::uint64_t, width));
  using Variant = std::variant<SequenceIdNotRepresentable, ResidueNameTooWide, ResidueNameNotAscii,
                               SegmentTooWide, SegmentNotAscii, SegmentNotRepresentable>;
  TARVEX_ERROR_TYPE(ResidueSourceIdError);
};

// Putting the chemical-component codes back into the staged records.
class MmcifCcdRestorationError final : public Error {
 public:
  TARVEX_ERROR_TRANSPARENT(Residue, Box<ResidueSourceIdError>);
  TARVEX_ERROR_WRAP(SequenceUtf8, "restored entity sequence is not UTF-8: {0}", Box<Utf8Error>);
  using Variant = std::variant<Residue, SequenceUtf8>;
  TARVEX_ERROR_TYPE(MmcifCcdRestorationError);
};

// The mmCIF structure reader's one error: the stage that failed (its
// display text in the message) and the cause, which is the source.
class BioMmcifReadError final : public Error {
 public:
#define TARVEX_MMCIF_READ_KIND(Name, Cause)                                                  \
  TARVEX_ERROR_VARIANT_SOURCE(Name, cause, "mmCIF {stage} failed: {cause}", (MmcifStage, stage), \
                              (Box<Cause>, cause))
  TARVEX_MMCIF_READ_KIND(Cif, CifReadError);
  TARVEX_MMCIF_READ_KIND(CoordinateBlock, MmcifCoordinateBlockError);
  TARVEX_MMCIF_READ_KIND(CrystalStaging, MmcifCrystalStagingError);
  TARVEX_MMCIF_READ_KIND(Tls, MmcifTlsError);
  TARVEX_MMCIF_READ_KIND(AtomSite, MmcifAtomSiteError);
  TARVEX_MMCIF_READ_KIND(Entity, MmcifEntityError);
  TARVEX_MMCIF_READ_KIND(Helix, MmcifHelixError);
  TARVEX_MMCIF_READ_KIND(Sheet, MmcifSheetError);
  TARVEX_MMCIF_READ_KIND(StructConn, MmcifStructConnError);
  TARVEX_MMCIF_READ_KIND(CisPeptide, MmcifCisPeptideError);
  TARVEX_MMCIF_READ_KIND(ModRes, MmcifModResError);
  TARVEX_MMCIF_READ_KIND(Assembly, MmcifAssemblyError);
  TARVEX_MMCIF_READ_KIND(Sifts, MmcifSiftsError);
  TARVEX_MMCIF_READ_KIND(RowOutOfBounds, MmcifAtomSiteRowOutOfBounds);
  TARVEX_MMCIF_READ_KIND(CcdRestoration, MmcifCcdRestorationError);
  TARVEX_MMCIF_READ_KIND(Structure, BioStructureError);
#undef TARVEX_MMCIF_READ_KIND
  using Variant = std::variant<Cif, CoordinateBlock, CrystalStaging, Tls, AtomSite, Entity, Helix, Sheet,
                               StructConn, CisPeptide, ModRes, Assembly, Sifts, RowOutOfBounds, CcdRestoration,
                               Structure>;
  TARVEX_ERROR_TYPE(BioMmcifReadError);
};
// The stage of a failed read.
MmcifStage stage_of(const BioMmcifReadError& error);

}  // namespace tarvex::errors
