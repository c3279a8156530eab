/*
 * Unpacks one ARJ member from its packed bytes into a string, which is also the window that
 * matches copy from. UnpackArjMember picks the decoder by method; both decoders take bits through
 * Bits and append literals or call Copy until the wanted size is reached. In the Huffman decoder
 * each block opens with a symbol count and its codes, and ReadCLen must use the first code before
 * the position code replaces it in the same table.
 */
#include "platform/archive/arj_unpack.h"

#include <array>

namespace {

constexpr int kThreshold = 3;
constexpr int kMaxMatch = 256;
// 510 symbols: 0 to 255 are literals, 256 is a match of 3 bytes and 509 one of 256.
constexpr int kNc = 255 + kMaxMatch + 2 - kThreshold;  // literals, then match lengths
constexpr int kNp = 17;                                // position codes
constexpr int kNt = 19;                                // codes of the code lengths
constexpr int kCBit = 9;
constexpr int kPBit = 5;
constexpr int kTBit = 5;
constexpr int kNpt = kNt;

// The packed bits, most significant first, in a 16-bit window; zeros past the end (the
// output's count ends the reading, and a count that reads past the end fails).
struct Bits {
  std::string_view in;
  size_t at = 0;
  uint32_t window = 0;  // 16 bits
  uint32_t sub = 0;
  int sub_count = 0;
  size_t past = 0;  // bytes taken past the end

  // Drops the window's top n bits (at most 16) and shifts in as many. Bits of sub already handed
  // over are ORed in again, but onto their own copies in the window.
  void Fill(int n) {
    window = (window << n) & 0xFFFF;
    while (n > sub_count) {
      n -= sub_count;
      window |= (sub << n) & 0xFFFF;
      if (at < in.size()) {
        sub = static_cast<uint8_t>(in[at++]);
      } else {
        sub = 0;
        ++past;
      }
      sub_count = 8;
    }
    sub_count -= n;
    window |= sub >> sub_count;
  }
  uint32_t Take(int n) {
    if (n == 0) return 0;
    const uint32_t x = window >> (16 - n);
    Fill(n);
    return x;
  }
  bool Overrun() const { return past > 2; }  // the window's two bytes are read ahead
};

// Both codes share left and right. Nodes are numbered from their code's symbol count, so a lower
// value is a symbol, and the position code's few nodes stay well under 510, where the literal
// code's begin.
struct Tables {
  std::array<uint8_t, kNc> c_len{};
  std::array<uint8_t, kNpt> pt_len{};
  std::array<uint16_t, 4096> c_table{};
  std::array<uint16_t, 256> pt_table{};
  std::array<uint16_t, 2 * kNc - 1> left{};
  std::array<uint16_t, 2 * kNc - 1> right{};
};

// The canonical code's lookup table of table_bits, with a tree below it for longer codes.
template <size_t N>
bool MakeTable(Tables& t, int count_of, const uint8_t* lengths, int table_bits,
               std::array<uint16_t, N>& table) {
  std::array<uint32_t, 17> count{};
  std::array<uint32_t, 18> start{};
  std::array<uint32_t, 17> weight{};
  for (int i = 0; i < count_of; ++i) {
    if (lengths[i] > 16) return false;
    ++count[lengths[i]];
  }
  // Codes lie left-aligned in 16 bits, and start[17] is 65,536 only when they fill that space
  // exactly. Lengths 1, 2, 2 start at 0 and 32,768; in an 8-bit table they take slots 0-127,
  // 128-191 and 192-255.
  for (int i = 1; i <= 16; ++i) start[i + 1] = start[i] + (count[i] << (16 - i));
  if (start[17] != (1u << 16)) return false;
  const int jut = 16 - table_bits;
  for (int i = 1; i <= table_bits; ++i) {
    start[i] >>= jut;
    weight[i] = 1u << (table_bits - i);
  }
  for (int i = table_bits + 1; i <= 16; ++i) weight[i] = 1u << (16 - i);
  // Slots for codes longer than table_bits are cleared, since 0 there means no node yet and the
  // table may still hold an earlier code's entries.
  uint32_t i = start[table_bits + 1] >> jut;
  if (i != (1u << 16) >> jut) {
    const uint32_t k = 1u << table_bits;
    while (i != k) table[i++] = 0;
  }
  uint32_t avail = static_cast<uint32_t>(count_of);
  const uint32_t mask = 1u << (15 - table_bits);
  for (int ch = 0; ch < count_of; ++ch) {
    const int len = lengths[ch];
    if (len == 0) continue;
    const uint32_t next = start[len] + weight[len];
    if (len <= table_bits) {
      if (next > N) return false;
      for (uint32_t j = start[len]; j < next; ++j) table[j] = static_cast<uint16_t>(ch);
    } else {
      uint32_t k = start[len];
      uint16_t* p = &table[k >> jut];
      for (int n = len - table_bits; n != 0; --n) {
        if (*p == 0) {
          if (avail >= t.left.size()) return false;
          t.right[avail] = t.left[avail] = 0;
          *p = static_cast<uint16_t>(avail++);
        }
        if (*p >= t.left.size()) return false;
        p = (k & mask) != 0 ? &t.right[*p] : &t.left[*p];
        k <<= 1;
      }
      *p = static_cast<uint16_t>(ch);
    }
    start[len] = next;
  }
  return true;
}

// Follows the tree below a table entry to a symbol under `limit`.
bool Walk(const Tables& t, const Bits& bits, uint32_t mask, int limit, uint32_t* symbol) {
  for (int steps = 0; *symbol >= static_cast<uint32_t>(limit); ++steps) {
    if (steps > 16 || *symbol >= t.left.size()) return false;
    *symbol = (bits.window & mask) != 0 ? t.right[*symbol] : t.left[*symbol];
    mask >>= 1;
  }
  return true;
}

bool ReadPtLen(Tables& t, Bits& bits, int nn, int nbit, int special) {
  const uint32_t n = bits.Take(nbit);
  // A count of 0 names a single symbol: every slot gives it, and its length of 0 makes decoding
  // take no bits. MakeTable would refuse such a code as incomplete.
  if (n == 0) {
    const uint32_t c = bits.Take(nbit);
    if (c >= static_cast<uint32_t>(nn)) return false;
    t.pt_len.fill(0);
    t.pt_table.fill(static_cast<uint16_t>(c));
    return true;
  }
  if (n > static_cast<uint32_t>(nn)) return false;
  uint32_t i = 0;
  while (i < n) {
    uint32_t c = bits.window >> 13;
    // A 7 is raised by each one bit that follows, up to a zero: 111 110 is 7 + 2 = 9, and the Fill
    // below drops 9 - 3 = 6 bits.
    if (c == 7) {
      for (uint32_t mask = 1u << 12; (mask & bits.window) != 0; mask >>= 1) {
        if (++c > 16) return false;
      }
    }
    bits.Fill(c < 7 ? 3 : static_cast<int>(c) - 3);
    t.pt_len[i++] = static_cast<uint8_t>(c);
    // With special 3, two bits after the third length count up to three zero lengths; -1 turns
    // this off, as i never reaches it once unsigned.
    if (i == static_cast<uint32_t>(special)) {
      for (uint32_t zeros = bits.Take(2); zeros > 0 && i < static_cast<uint32_t>(nn); --zeros)
        t.pt_len[i++] = 0;
    }
  }
  while (i < static_cast<uint32_t>(nn)) t.pt_len[i++] = 0;
  return MakeTable(t, nn, t.pt_len.data(), 8, t.pt_table);
}

bool ReadCLen(Tables& t, Bits& bits) {
  const uint32_t n = bits.Take(kCBit);
  if (n == 0) {
    const uint32_t c = bits.Take(kCBit);
    if (c >= static_cast<uint32_t>(kNc)) return false;
    t.c_len.fill(0);
    t.c_table.fill(static_cast<uint16_t>(c));
    return true;
  }
  if (n > static_cast<uint32_t>(kNc)) return false;
  uint32_t i = 0;
  while (i < n) {
    uint32_t c = t.pt_table[bits.window >> 8];
    if (!Walk(t, bits, 1u << 7, kNt, &c)) return false;
    bits.Fill(t.pt_len[c]);
    if (c <= 2) {
      // Symbols 0 to 2 are runs of zero lengths: 1, 3 to 18, or 20 and up. A run may pass n but
      // not the table's 510 entries.
      const uint32_t zeros = c == 0 ? 1 : c == 1 ? bits.Take(4) + 3 : bits.Take(kCBit) + 20;
      for (uint32_t z = 0; z < zeros; ++z) {
        if (i >= static_cast<uint32_t>(kNc)) return false;
        t.c_len[i++] = 0;
      }
    } else {
      t.c_len[i++] = static_cast<uint8_t>(c - 2);
    }
  }
  while (i < static_cast<uint32_t>(kNc)) t.c_len[i++] = 0;
  return MakeTable(t, kNc, t.c_len.data(), 12, t.c_table);
}

bool Copy(std::string* out, size_t distance, size_t length, size_t size) {
  // A distance of 0 is the last byte. Going byte by byte lets a match overlap its own output: "ab"
  // with distance 1 and length 4 becomes "ababab".
  if (distance >= out->size()) return false;
  for (size_t n = 0; n < length && out->size() < size; ++n)
    out->push_back((*out)[out->size() - distance - 1]);
  return true;
}

bool UnpackHuffman(std::string_view packed, size_t size, std::string* out) {
  Bits bits{packed};
  bits.Fill(16);
  Tables t;
  uint32_t block = 0;
  while (out->size() < size) {
    if (bits.Overrun()) return false;
    if (block == 0) {
      block = bits.Take(16);
      if (block == 0) return false;
      if (!ReadPtLen(t, bits, kNt, kTBit, 3) || !ReadCLen(t, bits) ||
          !ReadPtLen(t, bits, kNp, kPBit, -1))
        return false;
    }
    --block;
    uint32_t c = t.c_table[bits.window >> 4];
    if (!Walk(t, bits, 1u << 3, kNc, &c)) return false;
    bits.Fill(t.c_len[c]);
    if (c <= 255) {
      out->push_back(static_cast<char>(c));
      continue;
    }
    const size_t length = c - (256 - kThreshold);
    uint32_t p = t.pt_table[bits.window >> 8];
    if (!Walk(t, bits, 1u << 7, kNp, &p)) return false;
    bits.Fill(t.pt_len[p]);
    // A code p above 0 adds p - 1 further bits to a base of 2^(p-1): 5 gives 16 to 31.
    if (p != 0) p = (1u << (p - 1)) + bits.Take(static_cast<int>(p - 1));
    if (!Copy(out, p, length, size)) return false;
  }
  return !bits.Overrun();
}

// Method 4: a count of one bits (to a stop) picks the width of what follows.
uint32_t PrefixCode(Bits& bits, int first_width, int stop_width) {
  // With widths 0 to 7, a 0 bit gives 0, 10 and one bit give 1 or 2, 110 and two bits give 3 to 6;
  // after seven ones there is no stop bit, and seven bits give 127 to 254.
  uint32_t plus = 0;
  uint32_t power = 1u << first_width;
  int width = first_width;
  for (; width < stop_width; ++width) {
    if (bits.Take(1) == 0) break;
    plus += power;
    power <<= 1;
  }
  return (width != 0 ? bits.Take(width) : 0) + plus;
}

bool UnpackFast(std::string_view packed, size_t size, std::string* out) {
  Bits bits{packed};
  bits.Fill(16);
  while (out->size() < size) {
    if (bits.Overrun()) return false;
    const uint32_t c = PrefixCode(bits, 0, 7);
    if (c == 0) {
      out->push_back(static_cast<char>(bits.Take(8)));
      continue;
    }
    const size_t length = c - 1 + kThreshold;
    const uint32_t distance = PrefixCode(bits, 9, 13);
    if (!Copy(out, distance, length, size)) return false;
  }
  return !bits.Overrun();
}

}  // namespace

bool UnpackArjMember(int method, std::string_view packed, size_t size, std::string* out) {
  out->clear();
  out->reserve(size);
  bool done = false;
  if (method >= 1 && method <= 3) {
    done = UnpackHuffman(packed, size, out);
  } else if (method == 4) {
    done = UnpackFast(packed, size, out);
  }
  // A failure, or a method outside 1 to 4, leaves no partial output behind.
  if (!done) out->clear();
  return done;
}
