// The fixed forms the writer gives the commonest records, shared by the
// writer (which fills them in) and the reader (which recognises them and
// takes their values at once, leaving every other form to the general rules).
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarvex::archive {

// A fixed form of `N` bytes, a zero standing for a byte that varies, as
// eight-byte words and masks, so that a match is a few word comparisons.
template <std::size_t N>
struct FixedForm {
  static constexpr std::size_t kWords = (N + 7) / 8;
  // The bytes a match reads: whole words.
  static constexpr std::size_t kReads = 8 * kWords;

  std::array<std::uint8_t, N> bytes;
  std::array<std::uint64_t, kWords> words{};
  std::array<std::uint64_t, kWords> masks{};

  constexpr explicit FixedForm(const std::array<std::uint8_t, N>& form) : bytes(form) {
    for (std::size_t i = 0; i < N; ++i) {
      if (form[i] == 0) continue;
      words[i / 8] |= std::uint64_t{form[i]} << (8 * (i % 8));
      masks[i / 8] |= std::uint64_t{0xFF} << (8 * (i % 8));
    }
  }

  // Whether the fixed bytes at `p` are in place; `kReads` bytes readable.
  [[nodiscard]] bool matches(const std::uint8_t* p) const {
    if constexpr (std::endian::native == std::endian::little) {
      for (std::size_t w = 0; w < kWords; ++w) {
        std::uint64_t v;
        std::memcpy(&v, p + 8 * w, 8);
        if ((v & masks[w]) != words[w]) return false;
      }
      return true;
    } else {
      for (std::size_t i = 0; i < N; ++i) {
        if (bytes[i] != 0 && p[i] != bytes[i]) return false;
      }
      return true;
    }
  }
};

// A fixed form together with the range each varying byte must lie in (a
// one-byte number, a code or flag below its limit), checked sixteen bytes
// at a time: a byte is in place when clamping it to its range leaves it
// unchanged, a fixed byte's range being that byte alone. The last chunk
// ends with the form, so a check reads exactly the form's bytes.
template <std::size_t N>
struct CheckedForm {
  static_assert(N >= 16);
  static constexpr std::size_t kChunks = (N + 15) / 16;

  struct Range {
    std::size_t at;
    unsigned limit;  // values 0 to limit - 1 in a one-byte number
  };

  std::array<std::array<std::uint8_t, 16>, kChunks> low{};
  std::array<std::array<std::uint8_t, 16>, kChunks> high{};

  // Where chunk `c` starts.
  static constexpr std::size_t start(std::size_t c) { return c + 1 < kChunks ? 16 * c : N - 16; }

  template <std::size_t K>
  constexpr CheckedForm(const FixedForm<N>& form, const std::array<Range, K>& ranges) {
    std::array<std::uint8_t, N> lo{};
    std::array<std::uint8_t, N> hi{};
    for (std::size_t i = 0; i < N; ++i) {
      lo[i] = form.bytes[i];
      hi[i] = form.bytes[i];
    }
    for (const Range& range : ranges) {
      lo[range.at] = 0xC0;
      hi[range.at] = static_cast<std::uint8_t>(0xC0 + range.limit - 1);
    }
    for (std::size_t c = 0; c < kChunks; ++c) {
      for (std::size_t i = 0; i < 16; ++i) {
        low[c][i] = lo[start(c) + i];
        high[c][i] = hi[start(c) + i];
      }
    }
  }

  // Whether the N bytes at `p` are in this form with every value in range.
  [[nodiscard]] bool matches(const std::uint8_t* p) const {
#if defined(__SSE2__)
    int in_place = 0xFFFF;
    for (std::size_t c = 0; c < kChunks; ++c) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + start(c)));
      const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(low[c].data()));
      const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(high[c].data()));
      in_place &= _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(_mm_max_epu8(x, lo), hi), x));
    }
    return in_place == 0xFFFF;
#else
    for (std::size_t c = 0; c < kChunks; ++c) {
      for (std::size_t i = 0; i < 16; ++i) {
        const std::uint8_t b = p[start(c) + i];
        if (b < low[c][i] || b > high[c][i]) return false;
      }
    }
    return true;
#endif
  }
};

// The bytes of a record in a fixed form, read where its values go.
struct FormBytes {
  const std::uint8_t* at;

  // A number in its one-byte form.
  [[nodiscard]] bool number(std::size_t i) const { return at[i] >= 0xC0 && at[i] != 0xFF; }
  // A one-byte number below `limit` (a code, a flag).
  [[nodiscard]] bool below(std::size_t i, unsigned limit) const {
    return at[i] >= 0xC0 && at[i] < 0xC0 + limit;
  }
  [[nodiscard]] std::uint8_t value(std::size_t i) const {
    return static_cast<std::uint8_t>(at[i] & 0x3F);
  }
};

// Fields 0 to 15 of an atom record whose numbers are all below 63 and whose
// optional fields are all absent: the record header, the sixteen keys, none
// (0x80) for the five optional numbers and the empty list of tracked
// hydrogens, and a zero where a one-byte number goes.
inline constexpr FixedForm<33> kPlainAtomHead(std::array<std::uint8_t, 33>{
    0xA8, 0xC0, 0,    0xC1, 0,    0xC2, 0x80, 0xC3, 0,    0xC4, 0x80,
    0xC5, 0,    0xC6, 0x80, 0xC7, 0x80, 0xC8, 0,    0xC9, 0,    0xCA,
    0,    0xCB, 0x80, 0xCC, 0,    0xCD, 0,    0xCE, 0,    0xCF, 0x80});

// Where the numbers of the plain head go.
struct PlainAtomHeadAt {
  static constexpr std::size_t atomic_number = 2;
  static constexpr std::size_t formal_charge = 4;
  static constexpr std::size_t chiral_tag = 8;
  static constexpr std::size_t unknown_stereo = 12;
  static constexpr std::size_t radical_electrons = 18;
  static constexpr std::size_t is_aromatic = 20;
  static constexpr std::size_t hybridization = 22;
  static constexpr std::size_t no_implicit = 26;
  static constexpr std::size_t implicit_hydrogen = 28;
  static constexpr std::size_t explicit_hydrogens = 30;
};

// The fields of a bond record from its header to the key of its property
// list, for a bond whose two atoms are below 63 and that has no stereo
// reference atoms: the header of eleven fields, the keys, none for the
// stereo reference atoms, and a zero where a one-byte number goes.
inline constexpr FixedForm<20> kPlainBondHead(std::array<std::uint8_t, 20>{
    0x96, 0xC0, 0, 0xC1, 0, 0xC2, 0,    0xC3, 0, 0xC4,
    0,    0xC5, 0, 0xC6, 0, 0xC7, 0x80, 0xC8, 0, 0xC9});

// A whole bond record in that form with no properties and temporary flags
// below 63: the head, an empty property list, the key of field 10 and its
// one-byte number. Most bonds of a molecule are written so.
inline constexpr FixedForm<23> kPlainBondRecord = [] {
  std::array<std::uint8_t, 23> form{};
  for (std::size_t i = 0; i < kPlainBondHead.bytes.size(); ++i) form[i] = kPlainBondHead.bytes[i];
  form[20] = 0x80;
  form[21] = 0xCA;
  return FixedForm<23>(form);
}();

struct PlainBondHeadAt {
  static constexpr std::size_t begin = 2;
  static constexpr std::size_t end = 4;
  static constexpr std::size_t order = 6;
  static constexpr std::size_t stereo = 8;
  static constexpr std::size_t direction = 10;
  static constexpr std::size_t is_aromatic = 12;
  static constexpr std::size_t is_conjugated = 14;
  static constexpr std::size_t unknown_stereo = 18;
  // In the whole record.
  static constexpr std::size_t temporary_flags = 22;
};

// The plain atom head and the whole plain bond record with the ranges their
// values must lie in.
inline constexpr CheckedForm<33> kCheckedAtomHead(
    kPlainAtomHead, std::array<CheckedForm<33>::Range, 10>{{{PlainAtomHeadAt::atomic_number, 63},
                                                             {PlainAtomHeadAt::formal_charge, 63},
                                                             {PlainAtomHeadAt::chiral_tag, 9},
                                                             {PlainAtomHeadAt::unknown_stereo, 2},
                                                             {PlainAtomHeadAt::radical_electrons, 63},
                                                             {PlainAtomHeadAt::is_aromatic, 2},
                                                             {PlainAtomHeadAt::hybridization, 9},
                                                             {PlainAtomHeadAt::no_implicit, 2},
                                                             {PlainAtomHeadAt::implicit_hydrogen, 2},
                                                             {PlainAtomHeadAt::explicit_hydrogens, 63}}});

inline constexpr CheckedForm<23> kCheckedBondRecord(
    kPlainBondRecord, std::array<CheckedForm<23>::Range, 9>{{{PlainBondHeadAt::begin, 63},
                                                              {PlainBondHeadAt::end, 63},
                                                              {PlainBondHeadAt::order, 22},
                                                              {PlainBondHeadAt::stereo, 8},
                                                              {PlainBondHeadAt::direction, 7},
                                                              {PlainBondHeadAt::is_aromatic, 2},
                                                              {PlainBondHeadAt::is_conjugated, 2},
                                                              {PlainBondHeadAt::unknown_stereo, 2},
                                                              {PlainBondHeadAt::temporary_flags, 63}}});

}  // namespace tarvex::archive
