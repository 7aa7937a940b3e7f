/*
 * Codes image bytes as deflate blocks that each carry their own Huffman codes. deflate_rows walks
 * the bytes once, turning them into tokens while counting the symbols those tokens need, and calls
 * write_block when the token buffer fills or the data ends. write_block derives code lengths from
 * the counts, sends them as the block's header and then sends the tokens. Unfinished bits pass
 * from block to block and from call to call in the caller's DeflateBits, so calls must follow
 * stream order with the same bits and output.
 */
#include "draw/png_deflate.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarvex::draw {
namespace {

constexpr std::size_t kMaxMatch = 258;
constexpr std::size_t kWindow = 32768;
constexpr std::size_t kBlockSymbols = 16384;
constexpr int kLiteralCodes = 286;  // literals, end of block, lengths
constexpr int kDistanceCodes = 30;
constexpr int kEndOfBlock = 256;

// Symbol 257 + i covers the lengths from kLengthBase[i] on, told apart by kLengthExtra[i] extra
// bits: i = 8 starts at 11 with one bit, so it covers 11 and 12.
constexpr std::uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,
                                           15, 17, 19, 23, 27, 31, 35, 43, 51,  59,
                                           67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint16_t kDistanceBase[30] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                             6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which the code-length code's own lengths are sent.
constexpr std::uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                               11, 4,  12, 3, 13, 2, 14, 1, 15};

// A length's symbol (257 to 285) and its extra bits.
struct LengthCode {
  std::uint16_t symbol = 0;
  std::uint8_t extra_bits = 0;
  std::uint16_t extra = 0;
};

const std::array<LengthCode, kMaxMatch + 1>& length_codes() {
  static const std::array<LengthCode, kMaxMatch + 1> table = [] {
    std::array<LengthCode, kMaxMatch + 1> made{};
    for (int code = 0; code < 29; ++code) {
      // Code 27 spans 227 to 258 and so fills entry 258 first; code 28 comes after it and replaces
      // that entry with symbol 285 and no extra bits, the form deflate defines for 258.
      const int last = code == 28 ? 258 : kLengthBase[code] + (1 << kLengthExtra[code]) - 1;
      for (int length = kLengthBase[code]; length <= last && length <= 258; ++length) {
        made[static_cast<std::size_t>(length)] = {
            static_cast<std::uint16_t>(257 + code), kLengthExtra[code],
            static_cast<std::uint16_t>(length - kLengthBase[code])};
      }
    }
    return made;
  }();
  return table;
}

// Finds the last code whose base does not exceed the distance, which must be at least 1. A
// distance of 400 gives code 17 with base 385; the remaining 15 goes into that code's 7 extra
// bits.
int distance_code(std::size_t distance) {
  int code = 0;
  while (code + 1 < kDistanceCodes && kDistanceBase[code + 1] <= distance) ++code;
  return code;
}

// A symbol of the block: a literal byte (below 256), or 256 plus twice the
// length of a copy plus which of the two distances it copies from (0: the
// pixel before, 1: the row above).
using Token = std::uint16_t;

// Length 3 from the row above becomes 256 + 6 + 1 = 263; write_block subtracts 256, reads the low
// bit as the distance and shifts the rest down to the length. The largest token is 773.
constexpr Token copy_token(std::size_t length, unsigned which) {
  return static_cast<Token>(256 + (length << 1) + which);
}

// Huffman code lengths for the counts, none longer than `limit`; symbols
// without count get none. At least two symbols must have a count.
void code_lengths(const std::uint32_t* counts, std::size_t symbols, int limit,
                  std::uint8_t* lengths) {
  // A copy, so that flattening leaves the caller's counts intact; write_block still needs them to
  // size its output.
  std::array<std::uint32_t, kLiteralCodes> scaled{};
  std::copy(counts, counts + symbols, scaled.begin());
  std::array<std::size_t, kLiteralCodes> order{};
  // Tree nodes: the leaves in order of weight, then the merged nodes.
  std::array<std::uint64_t, 2 * kLiteralCodes> weight{};
  std::array<std::size_t, 2 * kLiteralCodes> parent{};
  std::array<int, 2 * kLiteralCodes> depth{};
  for (;;) {
    std::size_t leaves = 0;
    for (std::size_t s = 0; s < symbols; ++s) {
      if (scaled[s] != 0) order[leaves++] = s;
    }
    // Ties go to the lower symbol, so equal counts give the same order, and the same output, on
    // each run.
    std::sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(leaves),
              [&](std::size_t a, std::size_t b) {
                return scaled[a] != scaled[b] ? scaled[a] < scaled[b] : a < b;
              });
    for (std::size_t k = 0; k < leaves; ++k) weight[k] = scaled[order[k]];
    // Two queues: the sorted leaves and the merged nodes, made in order of weight.
    std::size_t next_leaf = 0;
    std::size_t next_merged = leaves;
    std::size_t made = leaves;
    // Takes the lighter front of the two queues; on equal weight the leaf goes first, which keeps
    // the tree shallow.
    const auto take = [&] {
      const bool leaf = next_leaf < leaves &&
                        (next_merged == made || weight[next_leaf] <= weight[next_merged]);
      return leaf ? next_leaf++ : next_merged++;
    };
    // n leaves take n - 1 merges, giving 2n - 1 nodes with the root last. A single leaf would
    // itself be the root at depth 0, a code of no bits, and with no leaves the bound would wrap
    // around; hence the need for two symbols.
    while (made < 2 * leaves - 1) {
      const std::size_t a = take();
      const std::size_t b = take();
      weight[made] = weight[a] + weight[b];
      parent[a] = made;
      parent[b] = made;
      ++made;
    }
    const std::size_t root = made - 1;
    depth[root] = 0;
    int longest = 0;
    // A parent has a higher index than its children, so going down from the root finds each
    // parent's depth already set.
    for (std::size_t node = root; node-- > 0;) {
      depth[node] = depth[parent[node]] + 1;
      longest = std::max(longest, depth[node]);
    }
    if (longest <= limit) {
      std::fill(lengths, lengths + symbols, std::uint8_t{0});
      for (std::size_t k = 0; k < leaves; ++k) {
        lengths[order[k]] = static_cast<std::uint8_t>(depth[k]);
      }
      return;
    }
    // Too deep: flatten the counts and build again.
    for (std::size_t s = 0; s < symbols; ++s) {
      // Halving narrows the gap between heavy and light symbols, and the set low bit keeps a used
      // symbol from losing its code: 1000 becomes 501, 1 stays 1. Repeated often enough, all used
      // counts reach 1 and the tree is balanced, at most 9 levels for 286 symbols and 5 for 19, so
      // the loop ends for the limits of 15 and 7.
      if (scaled[s] != 0) scaled[s] = (scaled[s] >> 1) | 1;
    }
  }
}

// Canonical codes for the lengths, bit-reversed for sending least
// significant bit first.
void canonical_codes(const std::uint8_t* lengths, int symbols, std::uint16_t* codes) {
  std::array<std::uint16_t, 16> count{};
  for (int s = 0; s < symbols; ++s) ++count[lengths[s]];
  // Symbols without a code must not push up the first code of length 1.
  count[0] = 0;
  std::array<std::uint16_t, 16> next{};
  std::uint16_t code = 0;
  // The first code of a length follows the last shorter one, with a zero bit appended: lengths 1,
  // 2, 2 give 0, 10, 11. Deflate sends a code's top bit first but BitWriter sends the low bit
  // first, so 10 is stored as 01.
  for (int bits = 1; bits < 16; ++bits) {
    code = static_cast<std::uint16_t>((code + count[static_cast<std::size_t>(bits - 1)]) << 1);
    next[static_cast<std::size_t>(bits)] = code;
  }
  for (int s = 0; s < symbols; ++s) {
    const int bits = lengths[s];
    if (bits == 0) {
      codes[s] = 0;
      continue;
    }
    const std::uint16_t value = next[static_cast<std::size_t>(bits)]++;
    std::uint16_t reversed = 0;
    for (int k = 0; k < bits; ++k) {
      reversed = static_cast<std::uint16_t>(reversed | (((value >> k) & 1U) << (bits - 1 - k)));
    }
    codes[s] = reversed;
  }
}

// Bits sent least significant first: whole 32-bit words go to `cursor`,
// which has room for them, the rest waits in `pending`.
struct BitWriter {
  // References to the caller's carried bits, so what a block leaves waiting starts the next one.
  std::uint64_t& pending;
  int& count;
  std::uint8_t* cursor = nullptr;

  // At most 31 bits wait between calls and the longest put is 28 (a 15-bit distance code with 13
  // extra bits), so 64 bits suffice. `bits` must have nothing set above `length`, or it would mix
  // with what is put next.
  void put(std::uint32_t bits, int length) {
    pending |= static_cast<std::uint64_t>(bits) << count;
    count += length;
    if (count >= 32) {
      for (int k = 0; k < 4; ++k) cursor[k] = static_cast<std::uint8_t>(pending >> (8 * k));
      cursor += 4;
      pending >>= 32;
      count -= 32;
    }
  }
};

// Gives unused symbols, lowest first, a count of 1 until two are in use. If a block's copies are
// all at distance 4, only distance code 3 is used; code 0 then joins it and each gets one bit.
void force_two_symbols(std::uint32_t* counts, int symbols) {
  int used = 0;
  for (int s = 0; s < symbols; ++s) used += counts[s] != 0 ? 1 : 0;
  for (int s = 0; used < 2 && s < symbols; ++s) {
    if (counts[s] == 0) {
      counts[s] = 1;
      ++used;
    }
  }
}

struct BlockCounts {
  std::array<std::uint32_t, kLiteralCodes> literals{};
  std::array<std::uint32_t, kDistanceCodes> distances{};
};

// One block with its own Huffman codes.
void write_block(std::vector<std::uint8_t>& out, DeflateBits& bits,
                 std::span<const Token> tokens, BlockCounts& counts,
                 const int distance_codes[2], const std::uint16_t distance_extra[2], bool last) {
  // The end symbol is sent once per block. Its count also guarantees a length at index 256, so the
  // trimming below stops at 257 or more and the header field `literal_count - 257` cannot go
  // negative.
  counts.literals[kEndOfBlock] = 1;
  // Every code gets two symbols at least, so that each is complete.
  force_two_symbols(counts.literals.data(), kLiteralCodes);
  force_two_symbols(counts.distances.data(), kDistanceCodes);
  std::array<std::uint8_t, kLiteralCodes + kDistanceCodes> lengths{};
  code_lengths(counts.literals.data(), kLiteralCodes, 15, lengths.data());
  code_lengths(counts.distances.data(), kDistanceCodes, 15, lengths.data() + kLiteralCodes);
  int literal_count = kLiteralCodes;
  while (lengths[static_cast<std::size_t>(literal_count - 1)] == 0) --literal_count;
  int distance_count = kDistanceCodes;
  while (lengths[static_cast<std::size_t>(kLiteralCodes + distance_count - 1)] == 0) {
    --distance_count;
  }

  // The code lengths as one run-length coded sequence.
  std::array<std::uint8_t, kLiteralCodes + kDistanceCodes> sequence{};
  std::copy(lengths.begin(), lengths.begin() + literal_count, sequence.begin());
  std::copy(lengths.begin() + kLiteralCodes, lengths.begin() + kLiteralCodes + distance_count,
            sequence.begin() + literal_count);
  const int total = literal_count + distance_count;
  struct LengthSymbol {
    std::uint8_t symbol;
    std::uint8_t extra;
  };
  std::array<LengthSymbol, kLiteralCodes + kDistanceCodes> coded{};
  int coded_count = 0;
  std::array<std::uint32_t, 19> length_counts{};
  // Runs are found in the joined sequence, so one may cross from the literal lengths into the
  // distance lengths, as deflate allows.
  for (int at = 0; at < total;) {
    const std::uint8_t value = sequence[static_cast<std::size_t>(at)];
    int run = 1;
    while (at + run < total && sequence[static_cast<std::size_t>(at + run)] == value) ++run;
    at += run;
    const auto emit = [&](std::uint8_t symbol, std::uint8_t extra) {
      coded[static_cast<std::size_t>(coded_count++)] = {symbol, extra};
      ++length_counts[symbol];
    };
    if (value == 0) {
      // 150 zeros become symbol 18 for 138 (extra 127) and again for 12 (extra 1).
      while (run >= 11) {
        const int part = std::min(run, 138);
        emit(18, static_cast<std::uint8_t>(part - 11));
        run -= part;
      }
      if (run >= 3) {
        emit(17, static_cast<std::uint8_t>(run - 3));
        run = 0;
      }
      while (run-- > 0) emit(0, 0);
      continue;
    }
    // Symbol 16 repeats the length before it, so the value itself must go first. Eight equal
    // lengths are sent as the value, a repeat of 6 (extra 3) and the value once more.
    emit(value, 0);
    --run;
    while (run >= 3) {
      const int part = std::min(run, 6);
      emit(16, static_cast<std::uint8_t>(part - 3));
      run -= part;
    }
    while (run-- > 0) emit(value, 0);
  }
  force_two_symbols(length_counts.data(), 19);
  std::array<std::uint8_t, 19> length_lengths{};
  code_lengths(length_counts.data(), 19, 7, length_lengths.data());
  std::array<std::uint16_t, 19> length_codes_{};
  canonical_codes(length_lengths.data(), 19, length_codes_.data());
  // Unused entries at the end of the sending order are dropped, down to four, the fewest the
  // header field can express.
  int order_count = 19;
  while (order_count > 4 && length_lengths[kCodeLengthOrder[order_count - 1]] == 0) --order_count;

  // Room for the block: its header (at most 3 bits for each of 19 code-length
  // lengths, 14 bits for each of 316 code lengths) and its symbols, counted.
  std::uint64_t symbol_bits = 0;
  for (int s = 0; s < kLiteralCodes; ++s) {
    const auto count = counts.literals[static_cast<std::size_t>(s)];
    const int extra = s > kEndOfBlock ? kLengthExtra[s - 257] : 0;
    symbol_bits +=
        static_cast<std::uint64_t>(count) * (lengths[static_cast<std::size_t>(s)] + extra);
  }
  for (int d = 0; d < kDistanceCodes; ++d) {
    const auto count = counts.distances[static_cast<std::size_t>(d)];
    symbol_bits += static_cast<std::uint64_t>(count) *
                   (lengths[static_cast<std::size_t>(kLiteralCodes + d)] + kDistanceExtra[d]);
  }
  const std::size_t used = out.size();
  // The resize must come before the writer takes its pointer, since growing may move the buffer;
  // `out` must not grow again until the cursor has been used for the final size.
  out.resize(used + 640 + static_cast<std::size_t>(symbol_bits / 8) + 16);
  BitWriter writer{bits.pending, bits.count, out.data() + used};
  writer.put(last ? 1U : 0U, 1);
  writer.put(2, 2);  // dynamic Huffman codes
  writer.put(static_cast<std::uint32_t>(literal_count - 257), 5);
  writer.put(static_cast<std::uint32_t>(distance_count - 1), 5);
  writer.put(static_cast<std::uint32_t>(order_count - 4), 4);
  for (int k = 0; k < order_count; ++k) writer.put(length_lengths[kCodeLengthOrder[k]], 3);
  constexpr int kLengthExtraBits[19] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                        0, 0, 0, 0, 0, 0, 2, 3, 7};
  for (int k = 0; k < coded_count; ++k) {
    const LengthSymbol s = coded[static_cast<std::size_t>(k)];
    writer.put(length_codes_[s.symbol], length_lengths[s.symbol]);
    if (kLengthExtraBits[s.symbol] != 0) writer.put(s.extra, kLengthExtraBits[s.symbol]);
  }

  std::array<std::uint16_t, kLiteralCodes + kDistanceCodes> codes{};
  canonical_codes(lengths.data(), kLiteralCodes, codes.data());
  canonical_codes(lengths.data() + kLiteralCodes, kDistanceCodes, codes.data() + kLiteralCodes);
  const auto& table = length_codes();
  std::uint32_t pair_code[2];
  int pair_bits[2];
  for (int k = 0; k < 2; ++k) {
    const auto code = static_cast<std::size_t>(kLiteralCodes + distance_codes[k]);
    // The extra bits sit above the code because they are sent after it. Both distances are fixed
    // for the block, so each pair is joined once instead of per token.
    pair_code[k] = static_cast<std::uint32_t>(codes[code]) |
                   static_cast<std::uint32_t>(distance_extra[k]) << lengths[code];
    pair_bits[k] = lengths[code] + kDistanceExtra[distance_codes[k]];
  }
  // Each symbol's code and length in one word: the code in the low bits, the
  // length above bit 24.
  std::array<std::uint32_t, 256> literal_bits{};
  for (std::size_t s = 0; s < 256; ++s) {
    literal_bits[s] = codes[s] | static_cast<std::uint32_t>(lengths[s]) << 24;
  }
  for (const Token token : tokens) {
    if (token < 256) {
      const std::uint32_t word = literal_bits[token];
      writer.put(word & 0xffffffU, static_cast<int>(word >> 24));
      continue;
    }
    const unsigned which = (token - 256U) & 1U;
    const LengthCode& length = table[(token - 256U) >> 1];
    // A copy goes out as length code, length extra bits, distance code, distance extra bits.
    // Length 12 is symbol 265 with extra 1.
    writer.put(static_cast<std::uint32_t>(codes[length.symbol]) |
                   static_cast<std::uint32_t>(length.extra) << lengths[length.symbol],
               lengths[length.symbol] + length.extra_bits);
    writer.put(pair_code[which], pair_bits[which]);
  }
  writer.put(codes[kEndOfBlock], lengths[kEndOfBlock]);
  // Cuts off the unused room; up to 31 bits may still be waiting in `bits` and are not yet in
  // `out`.
  out.resize(static_cast<std::size_t>(writer.cursor - out.data()));
  if (last) {
    // Rounds up to whole bytes with zero bits: 10 waiting bits make two bytes. The count can end
    // below zero, so the reset that follows is needed.
    for (; bits.count > 0; bits.count -= 8) {
      out.push_back(static_cast<std::uint8_t>(bits.pending));
      bits.pending >>= 8;
    }
    bits = DeflateBits{};
  }
  // Also clears the counts of 1 given to symbols that no token used.
  counts = BlockCounts{};
}

// How many bytes from `at` on equal those `distance` before them, at most `limit`.
[[gnu::always_inline]] inline std::size_t match_length(const std::uint8_t* at,
                                                       std::size_t distance, std::size_t limit) {
  // Source and target may overlap: 258 bytes at distance 4 is a valid copy, since a decoder
  // repeats the four bytes as it goes. `at` must have `distance` bytes before it, and no read
  // passes `limit`.
  std::size_t length = 0;
#if defined(__SSE2__)
  while (length + 16 <= limit) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + length));
    const __m128i there =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + length - distance));
    const auto same = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, there)));
    // Bit k is set when byte k matches, so the run of low ones is the number of equal bytes before
    // the first difference.
    if (same != 0xffffU) return length + static_cast<std::size_t>(std::countr_one(same));
    length += 16;
  }
#endif
  while (length + 8 <= limit) {
    std::uint64_t here = 0;
    std::uint64_t there = 0;
    std::memcpy(&here, at + length, 8);
    std::memcpy(&there, at + length - distance, 8);
    const std::uint64_t differ = here ^ there;
    if (differ != 0) {
      // The first byte in memory is the low end of a little-endian word and the high end of a
      // big-endian one, so zeros are counted from there; 19 zero bits mean two equal bytes.
      const int same = std::endian::native == std::endian::little ? std::countr_zero(differ)
                                                                  : std::countl_zero(differ);
      return length + static_cast<std::size_t>(same / 8);
    }
    length += 8;
  }
  while (length < limit && at[length] == at[length - distance]) ++length;
  return length;
}

}  // namespace

void deflate_rows(std::span<const std::uint8_t> data, std::size_t start, std::size_t row_bytes,
                  bool last, DeflateBits& bits, std::vector<std::uint8_t>& out) {
  const std::size_t distances[2] = {4, row_bytes};
  // When the row distance cannot be used, both table entries fall back to 4 and `above` stays
  // false, so no token picks the second entry.
  const bool rows_match = row_bytes > 4 && row_bytes <= kWindow;
  int distance_codes[2];
  std::uint16_t distance_extra[2];
  for (int k = 0; k < 2; ++k) {
    const std::size_t distance = rows_match ? distances[k] : 4;
    distance_codes[k] = distance_code(distance);
    distance_extra[k] = static_cast<std::uint16_t>(distance - kDistanceBase[distance_codes[k]]);
  }
  const auto& table = length_codes();
  const std::uint8_t* const bytes = data.data();
  const std::size_t size = data.size();
  const auto tokens = std::make_unique_for_overwrite<Token[]>(kBlockSymbols);
  std::size_t made = 0;  // tokens of the block so far
  BlockCounts counts;
  for (std::size_t at = start; at < size;) {
    const std::size_t limit = std::min(kMaxMatch, size - at);
    const std::uint8_t byte = bytes[at];
    // Most bytes of a drawing's edges copy neither neighbour: told by one
    // byte each before a copy is measured.
    const bool before = at >= 4 && bytes[at - 4] == byte;
    // `at` counts from the beginning of `data`, not from `start`, so rows sent earlier serve as
    // sources; the first row of `data` has nothing above it.
    const bool above = rows_match && at >= row_bytes && bytes[at - row_bytes] == byte;
    std::size_t best = 0;
    unsigned which = 0;
    if ((before || above) && limit >= 3) {
      if (before) best = match_length(bytes + at, 4, limit);
      // The row above is measured only if the first copy left something to gain, and must be
      // strictly longer to win.
      if (above && best < limit) {
        const std::size_t length = match_length(bytes + at, row_bytes, limit);
        if (length > best) {
          best = length;
          which = 1;
        }
      }
    }
    // Deflate has no copy shorter than 3, so one or two matching bytes go out as literals.
    if (best >= 3) {
      tokens[made++] = copy_token(best, which);
      // Counts must stay in step with the tokens, since a symbol sent without a count could have
      // no code.
      ++counts.literals[table[best].symbol];
      ++counts.distances[static_cast<std::size_t>(distance_codes[which])];
      at += best;
    } else {
      tokens[made++] = byte;
      ++counts.literals[byte];
      ++at;
    }
    // A block that fills exactly as the data ends is left to the call below, which can mark it as
    // the last.
    if (made == kBlockSymbols && at < size) {
      write_block(out, bits, std::span<const Token>(tokens.get(), made), counts, distance_codes,
                  distance_extra, false);
      made = 0;
    }
  }
  // With `last`, a block goes out even without tokens, holding just its end symbol, because the
  // stream must close with a block marked final.
  if (made != 0 || last) {
    write_block(out, bits, std::span<const Token>(tokens.get(), made), counts, distance_codes,
                distance_extra, last);
  }
}

}  // namespace tarvex::draw
