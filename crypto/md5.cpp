/*
 * Computes the MD5 digest of bytes and returns it as 32 uppercase hex characters. Update copies
 * input into a 64-byte buffer, runs Transform on each full block and keeps a running bit count.
 * FinishHex pads with 0x80, zeros and that count, then prints the four state words. Md5HexOf runs
 * this sequence over one buffer.
 */
#include "crypto/md5.h"

#include <cstring>

namespace vellumo {
namespace {

constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
// Rotation counts, one row per group of 16 steps in Transform, chosen within the row by step index
// mod 4.
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

}  // namespace

CEncryptMd5::CEncryptMd5() : state_{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476} {}

void CEncryptMd5::Transform(const uint8_t block[64]) {
  uint32_t m[16];
  // Words are read little-endian: bytes 01 02 03 04 give 0x04030201.
  for (int i = 0; i < 16; ++i) {
    m[i] = uint32_t{block[4 * i]} | (uint32_t{block[4 * i + 1]} << 8) | (uint32_t{block[4 * i + 2]} << 16) |
           (uint32_t{block[4 * i + 3]} << 24);
  }
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    // Each group of 16 steps has its own mixing function and its own order of message words; for
    // example, step 17 reads word (5*17+1)%16 = 6.
    switch (i / 16) {
      case 0: f = (b & c) | (~b & d); g = i; break;
      case 1: f = (d & b) | (~d & c); g = (5 * i + 1) % 16; break;
      case 2: f = b ^ c ^ d; g = (3 * i + 5) % 16; break;
      default: f = c ^ (b | ~d); g = (7 * i) % 16; break;
    }
    uint32_t t = d;
    d = c;
    c = b;
    b = b + Rotl(a + f + kSine[i] + m[g], kShift[i / 16][i % 4]);
    a = t;
  }
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
}

void CEncryptMd5::Update(const void* data, size_t length) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  // The number of buffered bytes is the byte count mod 64: after 70 bytes, (560 >> 3) & 63 gives
  // 6.
  size_t used = (bitCount_[0] >> 3) & 63;
  uint64_t bits = (uint64_t{bitCount_[1]} << 32 | bitCount_[0]) + (uint64_t{length} << 3);
  bitCount_[0] = static_cast<uint32_t>(bits);
  bitCount_[1] = static_cast<uint32_t>(bits >> 32);
  while (length > 0) {
    size_t take = length < 64 - used ? length : 64 - used;
    std::memcpy(buffer_ + used, p, take);
    used += take;
    p += take;
    length -= take;
    if (used == 64) {
      Transform(buffer_);
      used = 0;
    }
  }
}

std::wstring CEncryptMd5::FinishHex() {
  uint8_t lengthBytes[8];
  // The length is taken before padding, because the padding's own Update calls raise the count.
  for (int i = 0; i < 8; ++i) lengthBytes[i] = static_cast<uint8_t>(bitCount_[i / 4] >> (8 * (i % 4)));
  static const uint8_t kPad[64] = {0x80};
  size_t used = (bitCount_[0] >> 3) & 63;
  // Padding ends at 56 mod 64 so that the 8 length bytes close a block: with 60 bytes buffered, 60
  // pad bytes plus 8 fill two blocks exactly.
  Update(kPad, used < 56 ? 56 - used : 120 - used);
  Update(lengthBytes, 8);

  static const wchar_t kDigits[] = L"0123456789ABCDEF";
  std::wstring hex;
  // Each state word is printed low byte first.
  for (uint32_t word : state_) {
    for (int k = 0; k < 4; ++k) {
      uint8_t byte = static_cast<uint8_t>(word >> (8 * k));
      hex += kDigits[byte >> 4];
      hex += kDigits[byte & 15];
    }
  }
  return hex;
}

std::wstring Md5HexOf(const void* data, size_t length) {
  CEncryptMd5 md5;
  md5.Update(data, length);
  return md5.FinishHex();
}

}  // namespace vellumo
