// The sealed format on its own: the known-answer files of another
// implementation, opened and written again byte for byte; the header's
// bounds; the key cache; and every way of changing a sealed file.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <sodium.h>

#include "crypto/des_sliced.h"
#include "sealed/sealed_format.h"
#include "sealed/sealed_keys.h"
#include "sealed/sealed_stream.h"
#include "test_support.h"

namespace vellumo {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::FromHex;
using testing::RandomBytes;
using testing::ReadFileBytes;
using testing::SealedVectorFile;
using testing::Widen;

// Cheap enough for many derivations under the sanitizers, and within what a
// reader accepts.
constexpr KdfParams kTestKdf = kLightestKdf;

template <size_t N>
std::array<uint8_t, N> Array(const std::string& hex) {
  // Requires the hex to decode to at least N bytes; only the first N are copied, and the
  // zero-initialised array is returned as is.
  const Bytes bytes = FromHex(hex);
  std::array<uint8_t, N> out{};
  std::copy_n(bytes.begin(), N, out.begin());
  return out;
}

// Seals `plain` fed in pieces of the given sizes (the last size repeats).
Bytes SealInPieces(const SealedKeys& keys, const KdfSalt& salt, const KdfParams& kdf, bool packed, const Bytes& plain,
                   const std::vector<size_t>& pieces, const FileNonce* nonce = nullptr) {
  // A non-null nonce fixes the file nonce, which makes the sealed output repeatable, so it can be
  // compared byte for byte with a known-answer file.
  SealedEncoder encoder(keys, salt, kdf, packed, nonce);
  Bytes out;
  size_t at = 0;
  for (size_t i = 0; at < plain.size(); ++i) {
    // The size used is pieces[min(i, last)], so the last size repeats, and the final piece is
    // clipped to what is left. For example, {3, c-3, 1, 99999} feeds 3, then c-3, then 1, then
    // 99999 until the input runs out. Pieces needs at least one entry whenever plain is not empty.
    const size_t n = std::min(pieces[std::min(i, pieces.size() - 1)], plain.size() - at);
    // Each part is appended at once, before the encoder is fed again.
    const Bytes& part = encoder.Feed(plain.data() + at, n);
    out.insert(out.end(), part.begin(), part.end());
    at += n;
  }
  // Finish yields the bytes still held back, including the last chunk and its tag. It runs even
  // for empty input.
  const Bytes& rest = encoder.Finish();
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

// Opens sealed bytes fed to the decoder in pieces; the error says how it ended.
SealedError OpenInPieces(SealedKeyring& keyring, const Bytes& sealed, const std::vector<size_t>& pieces, Bytes& plain) {
  plain.clear();
  SealedHeader header;
  const SealedKeys* keys = nullptr;
  // Header faults are returned unchanged, so this piecewise path reports the same code as
  // OpenSealedBytes for them. On success, keys comes from the keyring for this header.
  if (SealedError e = OpenSealedHeader(sealed.data(), sealed.size(), keyring, header, keys); e != SealedError::kNone) {
    return e;
  }
  SealedHeaderBytes headerBytes;
  // The decoder gets the raw header bytes as well as the parsed header.
  std::copy_n(sealed.begin(), headerBytes.size(), headerBytes.begin());
  SealedDecoder decoder(*keys, header, headerBytes);
  // Chunks start right after the fixed-size header, so feeding begins there.
  size_t at = kSealedHeaderSize;
  for (size_t i = 0; at < sealed.size(); ++i) {
    const size_t n = std::min(pieces[std::min(i, pieces.size() - 1)], sealed.size() - at);
    // Any refusal from Feed is reported as kDamaged. The more specific codes come only from the
    // header step.
    if (!decoder.Feed(sealed.data() + at, n)) return SealedError::kDamaged;
    // output() is read after every Feed. The tests expect the plain text exactly once, so it holds
    // only what that call released.
    plain.insert(plain.end(), decoder.output().begin(), decoder.output().end());
    at += n;
  }
  // Finish must succeed for the stream to count as complete. A stream cut after a whole chunk is
  // refused here, not during Feed.
  if (!decoder.Finish()) return SealedError::kDamaged;
  plain.insert(plain.end(), decoder.output().begin(), decoder.output().end());
  return SealedError::kNone;
}

TEST(SealedFormat, KnownAnswerFilesOpenAndAreWrittenAgainByteForByte) {
  const auto manifest = testing::SealedVectorManifest();
  // Guards against an empty or truncated manifest, which would let the loop pass vacuously.
  ASSERT_GE(manifest.at("files").size(), 6u);
  for (const auto& c : manifest.at("files")) {
    SCOPED_TRACE(c.at("name").get<std::string>());
    const Bytes plain = ReadFileBytes(SealedVectorFile(c.at("plain")));
    const Bytes sealed = ReadFileBytes(SealedVectorFile(c.at("sealed")));
    // The passes and memory recorded for the file are used. The salt comes from the file too, so
    // WriteKeys yields the same key the known-answer files were made with.
    const KdfParams kdf{c.at("passes"), c.at("memory_kib")};
    const auto salt = Array<16>(c.at("salt_hex"));
    const auto nonce = Array<16>(c.at("nonce_hex"));
    SealedKeyring keyring(Widen(c.at("key_text")), kdf, salt);

    Bytes opened;
    // Starts as the opposite of the expected value, so the check below proves OpenSealedBytes
    // actually set it.
    bool packed = !c.at("packed").get<bool>();
    ASSERT_EQ(OpenSealedBytes(sealed.data(), sealed.size(), keyring, opened, packed), SealedError::kNone);
    EXPECT_EQ(opened, plain);
    EXPECT_EQ(packed, c.at("packed").get<bool>());
    // Fed in pieces that cut through headers, chunks and tags alike.
    EXPECT_EQ(OpenInPieces(keyring, sealed, {1, 83, 7, kSealedUnitSize, kSealedUnitSize + 1, 5000}, opened),
              SealedError::kNone);
    EXPECT_EQ(opened, plain);

    SealedError error = SealedError::kNone;
    const SealedKeys* keys = keyring.WriteKeys(error);
    ASSERT_NE(keys, nullptr);
    // Whole-chunk pieces first, then uneven pieces where every feed crosses a chunk edge. Both
    // must give identical bytes.
    EXPECT_EQ(SealInPieces(*keys, salt, kdf, c.at("packed"), plain, {kSealedChunkSize}, &nonce), sealed);
    EXPECT_EQ(SealInPieces(*keys, salt, kdf, c.at("packed"), plain, {3, kSealedChunkSize - 3, 1, 99999}, &nonce),
              sealed);
    // Opening twice and sealing twice cost one derivation, because the keyring reuses keys for the
    // same salt and parameters.
    EXPECT_EQ(keyring.derivations(), 1);
  }
}

TEST(SealedFormat, TheSameKeyTextGivesTheSameKeyWhateverItsCharacters) {
  // No code page and no cut: a character code page 936 lacks counts, and so
  // does everything after the 16th byte.
  const KdfSalt salt{};
  // Each pair differs only where a lossy conversion or a 16-byte cut would erase the difference: a
  // trailing '?', a character outside the basic plane, a 17th character. The empty text is
  // included as well.
  const std::vector<std::wstring> keys = {L"密钥", L"密钥?", L"密钥\U0001F511", L"0123456789abcdef",
                                          L"0123456789abcdefX", L""};
  std::vector<KeyCheck> checks;
  for (const std::wstring& text : keys) {
    SealedKeyring keyring(text, kTestKdf, salt);
    SealedError error = SealedError::kNone;
    const SealedKeys* derived = keyring.WriteKeys(error);
    ASSERT_NE(derived, nullptr);
    checks.push_back(derived->check);
  }
  // All pairs are compared, which is 15 pairs for the six texts.
  for (size_t i = 0; i < checks.size(); ++i) {
    for (size_t j = i + 1; j < checks.size(); ++j) EXPECT_NE(checks[i], checks[j]) << i << " " << j;
  }
}

TEST(SealedFormat, HeadersOutsideWhatAVersion1WriterWritesAreRefusedBeforeAnyDerivation) {
  // The writer takes the test parameters and a salt of its own.
  SealedKeyring writer(L"密钥", kTestKdf);
  const Bytes plain = RandomBytes(100, 1);
  Bytes sealed;
  ASSERT_EQ(SealBytes(writer, false, plain.data(), plain.size(), sealed), SealedError::kNone);
  // Stores v little-endian. For example, v = 0x01020304 at 12 sets bytes 12 to 15 to 04 03 02 01.
  auto put32 = [](Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  struct Case {
    const char* what;
    std::function<void(Bytes&)> change;
    SealedError expected;
  };
  // Header offsets as the cases use them: magic 0–7, version 8, flags 9, derivation 10, zero byte
  // 11, passes 12–15, memory 16–19.
  const std::vector<Case> cases = {
      {"a legacy header", [](Bytes& b) { b[0] = 0x87; b[1] = 0x65; b[2] = 0x43; b[3] = 0x21; }, SealedError::kNotSealed},
      {"magic with a changed line ending", [](Bytes& b) { b[4] = 0x0A; }, SealedError::kNotSealed},
      {"cut inside the header", [](Bytes& b) { b.resize(kSealedHeaderSize - 1); }, SealedError::kDamaged},
      {"version 2", [](Bytes& b) { b[8] = 2; }, SealedError::kUnsupported},
      {"version 0", [](Bytes& b) { b[8] = 0; }, SealedError::kUnsupported},
      {"an unknown flag", [](Bytes& b) { b[9] |= 0x02; }, SealedError::kUnsupported},
      {"another key derivation", [](Bytes& b) { b[10] = 2; }, SealedError::kUnsupported},
      {"the zero byte set", [](Bytes& b) { b[11] = 1; }, SealedError::kUnsupported},
      {"no passes", [put32](Bytes& b) { put32(b, 12, 0); }, SealedError::kUnsupported},
      {"too many passes", [put32](Bytes& b) { put32(b, 12, kMaxKdfPasses + 1); }, SealedError::kUnsupported},
      {"too little memory", [put32](Bytes& b) { put32(b, 16, kLightestKdf.memoryKiB - 1); }, SealedError::kUnsupported},
      {"too much memory", [put32](Bytes& b) { put32(b, 16, kMaxKdfMemoryKiB + 1); }, SealedError::kUnsupported},
      {"gigabytes of memory", [put32](Bytes& b) { put32(b, 16, 0xFFFFFFFF); }, SealedError::kUnsupported},
      {"too much work at once",
       [put32](Bytes& b) {
         // Each value alone is at its own bound. Together they exceed the total work that the
         // accepted pairs below sit on.
         put32(b, 12, kMaxKdfPasses);
         put32(b, 16, kMaxKdfMemoryKiB);
       },
       SealedError::kUnsupported},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes changed = sealed;
    c.change(changed);
    // A reader has no parameters of its own, so it derives keys only from what a header says.
    SealedKeyring reader(L"密钥");
    Bytes opened;
    bool packed = false;
    EXPECT_EQ(OpenSealedBytes(changed.data(), changed.size(), reader, opened, packed), c.expected);
    EXPECT_TRUE(opened.empty());
    // Zero derivations shows each refusal happens on the header alone, before any expensive key
    // derivation.
    EXPECT_EQ(reader.derivations(), 0);
  }
  // The bounds themselves are accepted.
  EXPECT_TRUE(KdfAccepted(kLightestKdf));
  EXPECT_TRUE(KdfAccepted(kDefaultKdf));
  // Both pairs sit at the work limit, reached once by the most passes and once by the most memory.
  EXPECT_TRUE(KdfAccepted({kMaxKdfPasses, kMaxKdfMemoryKiB / kMaxKdfPasses}));
  EXPECT_TRUE(KdfAccepted({kMaxKdfWork / kMaxKdfMemoryKiB, kMaxKdfMemoryKiB}));
}

TEST(SealedFormat, OneDerivationPerSaltAndParameters) {
  SealedKeyring run(L"密钥", kTestKdf);
  SealedError error = SealedError::kNone;
  const SealedKeys* first = run.WriteKeys(error);
  // Every file of a run gets the same cached keys, compared here by pointer.
  EXPECT_EQ(run.WriteKeys(error), first);  // every file of the run
  EXPECT_EQ(run.derivations(), 1);

  // Reading files of two other runs: one derivation for each run's salt.
  SealedKeyring otherRun(L"密钥", kTestKdf);
  // Same text, different passes. This keyring's files need their own derivation.
  SealedKeyring thirdRun(L"密钥", {2, kTestKdf.memoryKiB});
  // Each keyring draws its own write salt, so the three runs' files carry different salts.
  EXPECT_NE(run.writeSalt(), otherRun.writeSalt());
  for (int round = 0; round < 3; ++round) {
    for (SealedKeyring* writer : {&otherRun, &thirdRun, &run}) {
      const Bytes plain = RandomBytes(10, static_cast<unsigned>(round));
      Bytes sealed, opened;
      // Starts true, so that opening an unpacked file is seen to clear it.
      bool packed = true;
      ASSERT_EQ(SealBytes(*writer, false, plain.data(), plain.size(), sealed), SealedError::kNone);
      ASSERT_EQ(OpenSealedBytes(sealed.data(), sealed.size(), run, opened, packed), SealedError::kNone);
      EXPECT_EQ(opened, plain);
      EXPECT_FALSE(packed);
    }
  }
  // One derivation each for run, otherRun and thirdRun. Rounds two and three come wholly from the
  // cache.
  EXPECT_EQ(run.derivations(), 3);
  // The same salt under other parameters is another key.
  EXPECT_NE(run.Keys(run.writeSalt(), {2, kTestKdf.memoryKiB}, error), first);
  EXPECT_EQ(run.derivations(), 4);
}

TEST(SealedFormat, StreamsOfEveryLengthOpenWhateverTheirPieces) {
  SealedKeyring keyring(L"key", kTestKdf);
  SealedError error = SealedError::kNone;
  const SealedKeys* keys = keyring.WriteKeys(error);
  ASSERT_NE(keys, nullptr);
  const size_t c = kSealedChunkSize;
  // The lengths sit on and around chunk edges, including the empty stream.
  for (size_t length : {size_t{0}, size_t{1}, c - 1, c, c + 1, 2 * c, 2 * c + 5, 5 * c - 3, 24 * c}) {
    SCOPED_TRACE(length);
    const Bytes plain = RandomBytes(length, static_cast<unsigned>(length));
    const Bytes sealed =
        SealInPieces(*keys, keyring.writeSalt(), keyring.writeKdf(), false, plain, {1024 * 1024, 1, c, 3 * c + 1});
    // There is one tag per chunk, and an empty stream still has one chunk. For example, length
    // 2c+5 gives 3 chunks and a size of header + 2c+5 + 3 tags; length 0 gives header + 1 tag.
    const size_t chunks = std::max<size_t>(1, (length + c - 1) / c);
    EXPECT_EQ(sealed.size(), kSealedHeaderSize + length + chunks * kSealedTagSize);
    for (const auto& pieces :
         std::vector<std::vector<size_t>>{{1}, {kSealedUnitSize}, {1024 * 1024}, {7, 65000}, {4 * 1024 * 1024}}) {
      // Byte-by-byte feeding is skipped for 5c-3 and 24c to keep the test quick.
      if (pieces.front() == 1 && length > 3 * c) continue;  // byte by byte only where it is quick
      Bytes opened;
      EXPECT_EQ(OpenInPieces(keyring, sealed, pieces, opened), SealedError::kNone);
      EXPECT_EQ(opened, plain);
    }
  }
}

TEST(SealedFormat, EveryChangeWrongKeyAndCutIsRefused) {
  SealedKeyring writer(L"密钥", kTestKdf);
  // u is a whole chunk together with its tag, so unit i starts at h + i·u.
  const size_t c = kSealedChunkSize, u = kSealedUnitSize, h = kSealedHeaderSize;
  const Bytes plain = RandomBytes(2 * c + 100, 7);  // three chunks, the last short
  Bytes sealed, other, full;
  ASSERT_EQ(SealBytes(writer, false, plain.data(), plain.size(), sealed), SealedError::kNone);
  // Another file of the same run: same key and salt, its own nonce.
  ASSERT_EQ(SealBytes(writer, false, plain.data(), plain.size(), other), SealedError::kNone);
  const Bytes twoWhole = RandomBytes(2 * c, 8);
  ASSERT_EQ(SealBytes(writer, false, twoWhole.data(), twoWhole.size(), full), SealedError::kNone);
  // Two full units plus a 100-byte chunk and its tag confirm that u = c + tag.
  ASSERT_EQ(sealed.size(), h + 2 * u + 100 + kSealedTagSize);

  auto chunk = [&](const Bytes& file, size_t i) {
    const size_t from = h + i * u;
    // Clipped at the file's end, so the last, short unit comes out whole.
    return Bytes(file.begin() + static_cast<ptrdiff_t>(from),
                 file.begin() + static_cast<ptrdiff_t>(std::min(file.size(), from + u)));
  };
  auto join = [&](const Bytes& file, std::vector<Bytes> parts) {
    // Starts from the given file's header, so parts can be put behind another file's header.
    Bytes out(file.begin(), file.begin() + static_cast<ptrdiff_t>(h));
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  // The bytes are taken by value, so the original sealed file stays intact for the other cases.
  auto flip = [](Bytes b, size_t at, uint8_t bits = 0x01) {
    b[at] ^= bits;
    return b;
  };
  struct Case {
    const char* what;
    Bytes bytes;
    SealedError expected;
  };
  // Byte 20 lies in the salt, 36 in the file nonce and 52 in the key check. Changing passes,
  // memory, salt or key check reads as a wrong key, while changing the nonce reads as damage.
  const std::vector<Case> cases = {
      {"packed flag set", flip(sealed, 9), SealedError::kDamaged},
      {"passes changed", flip(sealed, 12, 0x02), SealedError::kWrongKey},
      {"memory changed", flip(sealed, 17), SealedError::kWrongKey},
      {"salt changed", flip(sealed, 20), SealedError::kWrongKey},
      {"file nonce changed", flip(sealed, 36), SealedError::kDamaged},
      {"key check changed", flip(sealed, 52), SealedError::kWrongKey},
      {"first chunk changed", flip(sealed, h), SealedError::kDamaged},
      {"a tag changed", flip(sealed, h + u - 1), SealedError::kDamaged},
      {"middle chunk changed", flip(sealed, h + u + 500), SealedError::kDamaged},
      {"last chunk changed", flip(sealed, sealed.size() - 20), SealedError::kDamaged},
      {"chunks swapped", join(sealed, {chunk(sealed, 1), chunk(sealed, 0), chunk(sealed, 2)}), SealedError::kDamaged},
      {"middle chunk dropped", join(sealed, {chunk(sealed, 0), chunk(sealed, 2)}), SealedError::kDamaged},
      {"last chunk dropped", join(sealed, {chunk(sealed, 0), chunk(sealed, 1)}), SealedError::kDamaged},
      {"cut by a byte", Bytes(sealed.begin(), sealed.end() - 1), SealedError::kDamaged},
      {"cut inside the last tag", Bytes(sealed.begin(), sealed.end() - 17), SealedError::kDamaged},
      {"no chunk at all", Bytes(sealed.begin(), sealed.begin() + static_cast<ptrdiff_t>(h)), SealedError::kDamaged},
      {"a byte appended", [&] { Bytes b = sealed; b.push_back(0); return b; }(), SealedError::kDamaged},
      {"a chunk appended after a whole last chunk", join(full, {chunk(full, 0), chunk(full, 1), chunk(full, 1)}),
       SealedError::kDamaged},
      {"whole last chunk dropped", join(full, {chunk(full, 0)}), SealedError::kDamaged},
      {"a chunk of another file of the run", join(sealed, {chunk(sealed, 0), chunk(other, 1), chunk(sealed, 2)}),
       SealedError::kDamaged},
      {"another file's header", join(other, {chunk(sealed, 0), chunk(sealed, 1), chunk(sealed, 2)}),
       SealedError::kDamaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh reader for each case, so no cached key carries over between them.
    SealedKeyring reader(L"密钥");
    Bytes opened;
    bool packed = false;
    EXPECT_EQ(OpenSealedBytes(c.bytes.data(), c.bytes.size(), reader, opened, packed), c.expected);
    // A refused file releases no plain text at all.
    EXPECT_TRUE(opened.empty());
    // The piecewise decoder must refuse each case with the same code.
    EXPECT_EQ(OpenInPieces(reader, c.bytes, {4096}, opened), c.expected);
  }
  // Many chunks at once are opened side by side: a change in one of them
  // still refuses the whole file.
  const Bytes large = RandomBytes(20 * c + 7, 9);
  Bytes sealedLarge;
  ASSERT_EQ(SealBytes(writer, false, large.data(), large.size(), sealedLarge), SealedError::kNone);
  // The first, a middle and the last full chunk are each changed at offset 99.
  for (size_t chunk : {size_t{0}, size_t{13}, size_t{19}}) {
    SealedKeyring reader(L"密钥");
    Bytes opened;
    EXPECT_EQ(OpenInPieces(reader, flip(sealedLarge, h + chunk * u + 99), {2 * 1024 * 1024}, opened),
              SealedError::kDamaged)
        << chunk;
    // The same reader, after a refusal, still opens the unchanged file.
    EXPECT_EQ(OpenInPieces(reader, sealedLarge, {2 * 1024 * 1024}, opened), SealedError::kNone);
    EXPECT_EQ(opened, large);
  }
  // A prefix, a trailing space, the empty text and a doubled text must all fail the key check.
  for (const wchar_t* wrong : {L"密", L"密钥 ", L"", L"密钥密钥"}) {
    SealedKeyring reader(wrong);
    Bytes opened;
    bool packed = false;
    EXPECT_EQ(OpenSealedBytes(sealed.data(), sealed.size(), reader, opened, packed), SealedError::kWrongKey);
  }
}

#ifdef VELLUMO_DES_AVX2  // x86-64 builds, where our own AVX2 check is real
// The sealing library picks its ChaCha20 and Argon2 code by what it finds the
// processor can do. A build of it that cannot ask the system (a Windows build
// without XGETBV) finds no AVX at all and seals at about half the speed.
// Held to the program's own check (CPUID and XGETBV, as the DES core uses it).
TEST(SealedFormat, TheLibraryUsesTheVectorUnitsTheProcessorOffers) {
  // The library is set up first, so its feature query reports what it detected.
  InitSodium();
  // The library's AVX2 answer must match the program's own CPUID and XGETBV check.
  EXPECT_EQ(sodium_runtime_has_avx2() != 0, des_sliced::CpuHasAvx2());
}
#endif

}  // namespace
}  // namespace vellumo
