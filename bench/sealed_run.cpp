// The sealed format's key derivation for bench/file_throughput.py, as a run
// of the engine pays it once (default cost):
//
//   sealed_run kdf KEY   prints the seconds of one derivation, its memory (KiB)
//                        and its passes
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "crypto/utf8.h"
#include "sealed/sealed_keys.h"

int main(int argc, char** argv) {
  using namespace vellumo;
  if (argc != 3 || std::strcmp(argv[1], "kdf") != 0) {
    std::fprintf(stderr, "usage: sealed_run kdf KEY\n");
    return 2;
  }
  std::wstring key;
  FromUtf8(argv[2], key);
  SealedKeyring keyring(key);
  SealedError error = SealedError::kNone;
  const auto start = std::chrono::steady_clock::now();
  const bool derived = keyring.WriteKeys(error) != nullptr;
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  if (!derived) return 1;
  std::printf("%.3f %u %u\n", took.count(), kDefaultKdf.memoryKiB, kDefaultKdf.passes);
  return 0;
}
