// The engine's reading, writing and replacing of one file with nothing
// transformed, on one thread, through the same file seam, for
// bench/file_throughput.py. Run natively and as the Windows program under
// wine64 on the same file, the difference between the two is what the
// system beneath those calls costs, apart from anything the pipeline does.
//
//   plain_replace FILE   copies FILE 1 MiB at a time into its temporary
//                        file, puts that on the device and in FILE's place;
//                        prints the seconds of the whole and of the replace
#include <chrono>
#include <cstdio>
#include <string>

#include "crypto/utf8.h"
#include "platform/file_system.h"
#include "platform/io_buffer.h"

namespace {

int Run(const std::wstring& path) {
  using namespace vellumo;
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  FileHandle source;
  FileHandle copy;
  const std::wstring temp = TemporaryPathFor(path);
  if (!source.OpenReadExclusive(path) || !CreateTemporary(copy, temp)) return 1;
  IoBuffer buffer(size_t{1} << 20);
  for (;;) {
    const int64_t n = source.Read(buffer.data(), buffer.size());
    if (n < 0) return 1;
    if (n == 0) break;
    source.ForgetRead(static_cast<uint64_t>(n));
    if (!copy.Write(buffer.data(), static_cast<size_t>(n))) return 1;
  }
  if (!copy.Sync() || !copy.Close() || !source.Close()) return 1;
  const auto replacing = Clock::now();
  if (!ReplaceWithTemporary(temp, path, FolderSync::kNow)) return 1;
  const auto end = Clock::now();
  const std::chrono::duration<double> whole = end - start, replace = end - replacing;
  std::printf("%.3f %.3f\n", whole.count(), replace.count());
  return 0;
}

int Usage() {
  std::fprintf(stderr, "usage: plain_replace FILE\n");
  return 2;
}

}  // namespace

// The path as the system gives it: UTF-16 on Windows (a clone in a folder
// with a Chinese name works there too), bytes taken as UTF-8 on POSIX.
#ifdef _WIN32
int wmain(int argc, wchar_t** argv) { return argc == 2 ? Run(argv[1]) : Usage(); }
#else
int main(int argc, char** argv) {
  if (argc != 2) return Usage();
  std::wstring path;
  vellumo::FromUtf8(argv[1], path);
  return Run(path);
}
#endif
