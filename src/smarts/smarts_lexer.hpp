// The two passes that turn SMARTS text into grammar tokens.
//
// `scan_smarts_tokens` walks the bytes of the scan window once, with a stack
// of nesting contexts (molecule level, bracket atom, parenthesised group,
// recursive pattern) so that one byte can mean different things at molecule
// level and inside brackets. `build_smarts_token_stream` then collapses each
// bracket atom into one token carrying its text, turns molecule-level "-",
// "#", ":" and "@" into bond tokens, assembles "%nn" and "%(n...)" ring
// numbers and rejects tokens that mean nothing at molecule level.
//
// Token texts are views into the labelled pattern, which must outlive the
// tokens. Positions in errors are relative offsets: byte indices into the
// pattern minus the index of the scan window's first byte.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "smarts/smarts_errors.hpp"

namespace tarvex::smarts {

struct SourceSpan {
  std::size_t abs_start = 0;
  std::size_t abs_end = 0;
  std::size_t rel_start = 0;
  std::size_t rel_end = 0;
  friend bool operator==(const SourceSpan&, const SourceSpan&) = default;
};

enum class ScanStart : std::uint8_t { Molecule = 0, Atom = 1, Bond = 2 };

enum class ScanKind : std::uint8_t {
  Start = 0,
  OrganicElement,
  AromaticElement,
  SimpleAtomQuery,
  AtomElement,
  AtomPrimitive,
  BondSpec,
  DativeRight,
  DativeLeft,
  ChiralClass,
  At,
  Hybridization,
  GroupOpen,
  GroupClose,
  BeginRecurse,
  EndRecurse,
  AtomOpen,
  AtomClose,
  RangeOpen,
  RangeClose,
  Colon,
  Underscore,
  Hash,
  Minus,
  Plus,
  Separator,
  Percent,
  Digit,
  BadCharacter,
  Not,
  Semi,
  And,
  Or,
  EndOfStream,
};

struct SmartsScanToken {
  ScanKind kind = ScanKind::Start;
  // The byte of byte payloads (a digit's value for Digit and Hybridization).
  std::uint8_t byte = 0;
  ScanStart start = ScanStart::Molecule;
  // The text of text payloads.
  std::string_view text;
  SourceSpan span;
  friend bool operator==(const SmartsScanToken&, const SmartsScanToken&) = default;
};

// "Start(Molecule)", "OrganicElement(\"Cl\")", "AtomPrimitive(68)", "Percent".
std::string debug_string(const SmartsScanToken& token);

// What one scan reads: `source` is the labelled pattern followed by one 0x00
// byte; the window is [first, end).
struct SmartsScanner {
  std::string_view source;
  std::size_t first = 0;
  std::size_t end = 0;
  ScanStart start = ScanStart::Molecule;
};

// Always begins with Start and ends with EndOfStream or BadCharacter; fails
// only with UnclosedBracket.
std::expected<std::vector<SmartsScanToken>, SmartsParseError> scan_smarts_tokens(
    const SmartsScanner& scanner);

enum class TokenKind : std::uint8_t {
  Element = 0,
  AromaticElement,
  SimpleAtomQuery,
  BadCharacter,
  BracketAtom,
  Bond,
  GroupOpen,
  GroupClose,
  RingDigit,
  RingNumber,
  And,
  Semi,
  Or,
  Not,
  Separator,
  EndOfStream,
};

enum class BondTokenKind : std::uint8_t { Plain = 0, DativeRight = 1, DativeLeft = 2 };

struct SmartsToken {
  TokenKind kind = TokenKind::EndOfStream;
  // SimpleAtomQuery, BadCharacter and Plain bonds: the byte.
  std::uint8_t byte = 0;
  BondTokenKind bond = BondTokenKind::Plain;
  // RingDigit and RingNumber.
  std::uint32_t number = 0;
  // Element, AromaticElement: the symbol; BracketAtom: the content between
  // the brackets.
  std::string_view text;
  SourceSpan span;
  // BracketAtom: the content's absolute and relative offsets, and its inner
  // tokens as a range of `SmartsTokenStream::inner`.
  SourceSpan content;
  std::uint32_t inner_begin = 0;
  std::uint32_t inner_end = 0;
};

struct SmartsTokenStream {
  std::vector<SmartsToken> tokens;
  // The aromatic-element and simple-query scanner tokens inside bracket atoms,
  // their offsets rebased to the content's first byte.
  std::vector<SmartsScanToken> inner;
};

// The Start token is not carried over.
std::expected<SmartsTokenStream, SmartsParseError> build_smarts_token_stream(
    std::string_view pattern, const std::vector<SmartsScanToken>& scanned);

// The scanner and the token stream over the whole of `text` as a molecule,
// with the window of a recursive pattern (every byte).
std::expected<SmartsTokenStream, SmartsParseError> tokenize_smarts_text(std::string_view text);

}  // namespace tarvex::smarts
