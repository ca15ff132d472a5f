#!/usr/bin/env python3
"""Throughput of Vellumo's file encryption, side by side with reference tools.

Everything is measured in one go on one machine and one file system, so the
ratios mean something even where absolute times are noise. Usage:

    bench/file_throughput.py [--size-mib 1024] [--runs 5] [--small-files 10000]
                             [--build-dir DIR] [--dir DIR] [--wine WIN64_BUILD_DIR]

Builds the optimised native vellumo-cli and cipher_throughput first (preset
native-release) unless --build-dir names a finished build. Prints Markdown:

0. the machine: processor, cores, kernel, file system, load average at the
   start and at the end of the run;
1. buffer throughput of the body transform per cipher, and DES on one thread
   (per bitsliced path) and on every core, against
   `openssl speed -evp des-ede-ecb` (legacy provider, one thread), the runs of
   both interleaved;
2. the sealed format's key derivation (bench/sealed_run kdf): its time, once
   per run, and the peak memory of a process that derives one key;
3. whole-file encrypt and decrypt in place per cipher and in the sealed
   format against `cp` of the same file followed by `sync` of the copy (the
   engine puts every file on the device before it replaces the original, so
   that is the fair race), with bare `cp` as a second column that is not
   durable; DES also against its own all-core buffer rate from section 1, the
   sealed format also without its run's one key derivation; beside them the
   file seam's bare copy and replace of the same file (bench/plain_replace:
   one thread, nothing transformed), whose own time bounds what any cipher
   can reach on this machine, and under --wine the same for the Windows
   program, which shows what the system beneath the calls costs; and the
   time of each program's own start and end (a run over an empty folder);
4. peak memory (max RSS) encrypting a 1 MiB file and the large file, and the
   sealed format's above the key derivation's own;
5. a tree of small 4 KiB files: encrypt and decrypt (AES and the sealed
   format) against `cp -r` with every copied file synced, and against bare
   `cp -r` (not durable).

With --wine, the x64 vellumo-cli.exe of a finished win64 build runs under
wine64 beside the native one in sections 3 and 5 (its lines marked "wine64",
interleaved with the rest), so the two programs' ratios come from the same
runs.

Every timed command starts from the same state: its source read through the
cache, and fresh page cache made and dropped just before (see prime()). The
order of the contenders rotates from run to run, so none always follows the
same one, and medians are taken.
"""
import argparse
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
KEY = "基准测试密钥"
CIPHERS = ("aes", "des", "rc4")
# The whole-file section also runs the sealed format, interleaved with the
# legacy ciphers, so that every format meets the same file system state.
FILE_CIPHERS = CIPHERS + ("sealed",)
NOT_DURABLE = "not durable"


def build(build_dir):
    if build_dir:
        return build_dir
    subprocess.run(["cmake", "--preset", "native-release", "-DVELLUMO_BUILD_TESTS=ON"],
                   cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", "--preset", "native-release",
                    "--target", "vellumo-cli", "cipher_throughput", "sealed_run", "plain_replace"],
                   cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    return os.path.join(ROOT, "build", "native-release")


def load():
    return "{:.2f} {:.2f} {:.2f}".format(*os.getloadavg())


def machine_section(work):
    cpu = platform.processor() or platform.machine()
    try:
        with open("/proc/cpuinfo") as f:
            names = re.findall(r"^model name\s*:\s*(.*)$", f.read(), re.MULTILINE)
        cpu = names[0] if names else cpu
    except OSError:
        pass
    df = subprocess.run(["df", "--output=fstype", work], capture_output=True, text=True).stdout.split()
    fs = df[-1] if len(df) > 1 else ""
    print(f"# {time.strftime('%Y-%m-%d')}: {cpu}, {os.cpu_count()} cores, "
          f"{platform.system()} {platform.release()}, {fs or 'unknown'} file system\n")
    print(f"Load average (1, 5, 15 min) at the start: {load()}\n")


def make_file(path, size):
    chunk = os.urandom(1 << 20)
    with open(path, "wb") as f:
        for _ in range(size >> 20):
            f.write(chunk)
        f.write(chunk[: size & ((1 << 20) - 1)])


def warm(path):
    # Same treatment for every contender: the source is read through a warm
    # cache in each run (the system cache cannot be dropped without privileges),
    # and every durable writer syncs its output.
    files = [path] if os.path.isfile(path) else [os.path.join(r, n) for r, _, ns in os.walk(path) for n in ns]
    for name in files:
        with open(name, "rb") as f:
            while f.read(1 << 24):
                pass


def prime(work, size):
    """Writes and drops `size` bytes of page cache just before a timed command.

    A virtual machine whose host takes back the guest's free memory (free page
    reporting) makes the first write into such memory fault on the host: a
    writer that happens to get page cache from memory freed seconds ago runs at
    half speed or less, one that reuses memory freed just before does not. Which
    contender that hits depends on what ran before it. Page cache made and
    freed right here is what the timed command gets next, so every contender
    starts alike, as on a machine whose memory stays its own."""
    path = os.path.join(work, "prime.bin")
    block = b"\x01" * (1 << 20)
    with open(path, "wb") as f:
        for _ in range((size >> 20) + 64):
            f.write(block)
    os.remove(path)


def run_quiet(cmd, keep_output=False):
    """Runs `cmd` with its messages dropped; gives its standard output when
    `keep_output`."""
    out = subprocess.PIPE if keep_output else subprocess.DEVNULL
    return subprocess.run(cmd, check=True, stdout=out, stderr=subprocess.DEVNULL, text=True).stdout


def timed(cmd, keep_output=False):
    """Seconds `cmd` took, and its standard output when `keep_output`."""
    t0 = time.perf_counter()
    out = run_quiet(cmd, keep_output)
    return time.perf_counter() - t0, out


def peak_rss_kib(cmd):
    # ru_maxrss of children is the maximum over all children so far: measure in
    # a fresh interpreter so each figure belongs to one command.
    code = ("import resource,subprocess,sys;"
            "subprocess.run(sys.argv[1:],check=True,stdout=subprocess.DEVNULL,stderr=subprocess.DEVNULL);"
            "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)")
    out = subprocess.run([sys.executable, "-c", code] + cmd, check=True, capture_output=True, text=True)
    return int(out.stdout.strip())


def openssl_des_mbps(seconds):
    """Single-thread two-key EDE ECB throughput of OpenSSL on 16 KiB blocks, MB/s."""
    out = subprocess.run(["openssl", "speed", "-evp", "des-ede-ecb", "-provider", "legacy",
                          "-provider", "default", "-seconds", str(seconds), "-bytes", "16384"],
                         check=True, capture_output=True, text=True).stdout
    m = re.search(r"^des-ede-ecb\s+([\d.]+)k\s*$", out, re.MULTILINE | re.IGNORECASE)
    if not m:
        raise RuntimeError("cannot read openssl speed output:\n" + out)
    return float(m.group(1)) * 1000 / 1e6


def rotated(units, run):
    k = run % len(units)
    return [name for unit in units[k:] + units[:k] for name in unit]


def interleaved_medians(commands, units, runs, work, source, prime_bytes, copy, outputs=None):
    """Times every command `runs` times in rotating order of `units`, each
    started alike (`source` read through the cache, every earlier write on
    the device, page cache of `prime_bytes` made and dropped), and gives each
    command's median. `copy`, what a copying contender wrote, goes after
    every command. `outputs`, when given, maps some command names to a list
    that gets the standard output of each of their runs."""
    outputs = outputs or {}
    times = {name: [] for name in commands}
    kept = []
    for run in range(runs):
        for name in rotated(units, run):
            warm(source)
            # Nothing written before (the test files' making, the last
            # command's leftovers) is still on its way to the device to slow
            # down whichever command runs next.
            os.sync()
            prime(work, prime_bytes)
            secs, out = timed(commands[name], name in outputs)
            times[name].append(secs)
            if name in outputs:
                outputs[name].append(out)
            # The copy is moved aside, not deleted, until the section ends:
            # freeing its blocks (trimmed on a `discard` mount) and, on an
            # ext4 without a journal, its inodes (ext4 then searches past
            # inodes freed in the last seconds for every new one) would
            # slow down whichever command comes next.
            if os.path.lexists(copy):
                kept.append(f"{copy}.{len(kept)}")
                os.rename(copy, kept[-1])
    for path in kept:
        if os.path.isdir(path):
            shutil.rmtree(path)
        else:
            os.remove(path)
    return {k: statistics.median(v) for k, v in times.items()}


def buffer_section(build_dir, runs):
    """Returns the medians in MB/s by case name."""
    samples = {"openssl": []}
    slicing = "?"
    for _ in range(runs):
        # One sample of each of ours, then one of openssl, and again.
        out = subprocess.run([os.path.join(build_dir, "bench", "cipher_throughput"), "64", "1"],
                             check=True, capture_output=True, text=True).stdout
        for line in out.splitlines():
            name, value = line.split()
            if name == "des-slicing":
                slicing = value
            else:
                samples.setdefault(name, []).append(float(value))
        samples["openssl"].append(openssl_des_mbps(2))
    med = {name: statistics.median(v) for name, v in samples.items()}
    ossl = med["openssl"]
    print(f"## Buffer transform (64 MiB, key set up once), median of {runs} interleaved runs\n")
    print(f"The engine's DES takes the {slicing} path on this processor.\n")
    print("| case | MB/s | vs openssl des-ede-ecb, 1 thread |")
    print("|---|---|---|")
    print(f"| openssl speed -evp des-ede-ecb (legacy), 16 KiB blocks | {ossl:.1f} | 1.00 |")
    for name, rate in med.items():
        if name == "openssl":
            continue
        ratio = f"{rate / ossl:.2f}" if name.startswith("des") else ""
        print(f"| {name} | {rate:.1f} | {ratio} |")
    print()
    return med


class Cli:
    """A vellumo-cli to time, with the plain_replace of the same build: the
    native ones, or the win64 ones under wine64 (which get the same files by
    their Z: drive names)."""

    def __init__(self, build_dir, wine_run=None):
        exe = ".exe" if wine_run else ""
        self.programs = {"cli": os.path.join(build_dir, "cli", "vellumo-cli" + exe),
                         "plain": os.path.join(build_dir, "bench", "plain_replace" + exe)}
        self.run = [wine_run] if wine_run else []
        self.wine = wine_run is not None

    def command(self, *args, program="cli"):
        path = lambda a: "Z:" + a.replace("/", "\\") if self.wine and a.startswith("/") else a
        return self.run + [self.programs[program]] + [path(a) for a in args]


def file_section(clis, work, size_mib, runs, buffer_rates, kdf_s, kdf_rss):
    size = size_mib << 20
    src = os.path.join(work, "data.bin")
    dst = os.path.join(work, "copy.bin")
    make_file(src, size)
    durable, bare = "cp + sync", f"cp ({NOT_DURABLE})"
    commands = {
        durable: ["sh", "-c", f'cp "{src}" "{dst}" && sync "{dst}"'],
        bare: ["cp", src, dst],
    }
    units = [[durable], [bare]]
    plain = "plain copy and replace, nothing transformed"
    for label, cli in clis.items():
        commands[plain + label] = cli.command(src, program="plain")
        units.append([plain + label])
        for c in FILE_CIPHERS:
            enc, dec = f"{c} encrypt{label}", f"{c} decrypt{label}"
            commands[enc] = cli.command("encrypt", "--cipher", c, "--key", KEY, src)
            commands[dec] = cli.command("decrypt", "--key", KEY, src)
            units.append([enc, dec])  # a decrypt needs the encrypt before it
    # plain_replace times its own replace in the same runs (the native one's is
    # the machine's, below the table).
    printed = {plain: []}
    med = interleaved_medians(commands, units, runs, work, src, size, dst, printed)
    replace_s = statistics.median(float(out.split()[1]) for out in printed[plain])
    all_cores = max((rate for name, rate in buffer_rates.items() if re.fullmatch(r"des-\d+-threads", name)),
                    default=None)
    print(f"## Whole file of {size_mib} MiB in place, median of {runs} interleaved runs\n")
    print("The sealed rows include the run's one key derivation "
          f"({kdf_s:.3f} s, a fixed cost per run whatever the file's length); "
          "the last column sets their file's own work against the copy.\n")
    print(f"| operation | median s | MiB/s | vs cp + sync | vs cp, {NOT_DURABLE} | "
          "vs own all-core buffer rate (des) or vs cp + sync without the derivation (sealed) |")
    print("|---|---|---|---|---|---|")
    for name, secs in med.items():
        own = ""
        if name.startswith("des") and all_cores:
            own = f"{size / secs / 1e6 / all_cores:.2f}"
        elif name.startswith("sealed"):
            own = f"{med[durable] / (secs - kdf_s):.2f}"
        print(f"| {name} | {secs:.3f} | {size_mib / secs:.0f} | {med[durable] / secs:.2f} | "
              f"{med[bare] / secs:.2f} | {own} |")
    print()
    print(f"- The replace alone (the rename over the original, which frees its blocks) takes {replace_s:.3f} s "
          "here (median of plain_replace's own timing).")
    empty = os.path.join(work, "empty")
    os.makedirs(empty, exist_ok=True)
    for cli in clis.values():
        start = statistics.median(timed(cli.command("encrypt", "--cipher", "aes", "--key", KEY, empty))[0]
                                  for _ in range(runs))
        print(f"- The {'wine64' if cli.wine else 'native'} program over an empty folder (its own start and end) "
              f"takes {start:.3f} s.")
    if all_cores:
        transform_s = size / (all_cores * 1e6)
        print(f"- DES on every core needs {transform_s:.3f} s for the file's bytes, so even with reading and "
              f"writing free the whole file can reach at most {transform_s / (transform_s + replace_s):.2f} of "
              "its all-core buffer rate on this machine.")
    print()

    cli = clis[""]
    small = os.path.join(work, "small.bin")
    make_file(small, 1 << 20)
    print(f"## Peak memory (max RSS) encrypting a 1 MiB and a {size_mib} MiB file\n")
    print(f"| cipher | 1 MiB KiB | {size_mib} MiB KiB | difference KiB |")
    print("|---|---|---|---|")
    for c in FILE_CIPHERS:
        rss_small = peak_rss_kib(cli.command("encrypt", "--cipher", c, "--key", KEY, small))
        rss_large = peak_rss_kib(cli.command("encrypt", "--cipher", c, "--key", KEY, src))
        for path in (small, src):
            run_quiet(cli.command("decrypt", "--key", KEY, path))
        print(f"| {c} | {rss_small} | {rss_large} | {rss_large - rss_small} |")
        if c == "sealed":
            sealed_rss = rss_large
    print()
    print(f"The sealed format's {size_mib} MiB file peaks {sealed_rss - kdf_rss} KiB above the key "
          f"derivation's own process ({kdf_rss} KiB).\n")
    os.remove(src)


def small_files_section(clis, work, count, runs):
    tree = os.path.join(work, "tree")
    dst = os.path.join(work, "tree-copy")
    data = os.urandom(4096)
    for i in range(count):
        sub = os.path.join(tree, f"d{i // 500:03d}")
        os.makedirs(sub, exist_ok=True)
        with open(os.path.join(sub, f"f{i:05d}.bin"), "wb") as f:
            f.write(data[i % 64:] + data[: i % 64])
    # `cp -r` with every copied file synced, as the engine syncs each file it
    # writes (`sync -f` would flush the whole shared file system), and as such.
    synced, bare = "cp -r, each file synced", f"cp -r ({NOT_DURABLE})"
    commands = {
        synced: ["sh", "-c", f'cp -r "{tree}" "{dst}" && find "{dst}" -type f -print0 | xargs -0 sync'],
        bare: ["cp", "-r", tree, dst],
    }
    units = [[synced], [bare]]
    for label, cli in clis.items():
        for c in ("aes", "sealed"):
            enc, dec = f"{c} encrypt{label}", f"{c} decrypt{label}"
            commands[enc] = cli.command("encrypt", "--cipher", c, "--key", KEY, tree)
            commands[dec] = cli.command("decrypt", "--key", KEY, tree)
            units.append([enc, dec])
    med = interleaved_medians(commands, units, runs, work, tree, count * 8192, dst)
    print(f"## A tree of {count} files of 4 KiB, median of {runs} interleaved runs\n")
    print(f"| operation | median s | files/s | vs {synced} | vs cp -r, {NOT_DURABLE} |")
    print("|---|---|---|---|---|")
    for name, secs in med.items():
        print(f"| {name} | {secs:.3f} | {count / secs:.0f} | {med[synced] / secs:.2f} | {med[bare] / secs:.2f} |")
    print()


def kdf_section(build_dir, runs):
    """The sealed format's key derivation at the default cost, once per run:
    its median time and the peak memory of a process that derives one key."""
    tool = os.path.join(build_dir, "bench", "sealed_run")
    kdf = [subprocess.run([tool, "kdf", KEY], check=True, capture_output=True, text=True).stdout.split()
           for _ in range(runs)]
    kdf_s = statistics.median(float(k[0]) for k in kdf)
    kdf_rss = peak_rss_kib([tool, "kdf", KEY])
    print("## Sealed format: key derivation\n")
    print(f"Argon2id, {int(kdf[0][1]) // 1024} MiB, {kdf[0][2]} passes, once per run: "
          f"median {kdf_s:.3f} s of {runs}; peak memory of a process that derives one key: {kdf_rss} KiB.\n")
    return kdf_s, kdf_rss


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--size-mib", type=int, default=1024)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--small-files", type=int, default=10000)
    ap.add_argument("--build-dir")
    ap.add_argument("--dir", default=os.path.join(ROOT, "build", "bench-tmp"))
    ap.add_argument("--wine", metavar="WIN64_BUILD_DIR",
                    help="also time that build's vellumo-cli.exe under wine64 (sections 3 and 5 only)")
    args = ap.parse_args()

    build_dir = build(args.build_dir)
    clis = {"": Cli(build_dir)}
    wineserver = None
    if args.wine:
        wine_dir = os.path.abspath(args.wine)
        clis[", wine64"] = Cli(wine_dir, os.path.join(wine_dir, "wine-run"))
        # One wine server for the whole run, so no timed command pays its start.
        env = dict(os.environ, WINEPREFIX=os.path.join(wine_dir, "wine", "prefix"))
        wineserver = subprocess.Popen(["wineserver", "-f", "-p"], env=env)
    os.makedirs(args.dir, exist_ok=True)
    work = tempfile.mkdtemp(dir=args.dir)
    try:
        machine_section(work)
        rates = buffer_section(build_dir, args.runs) if not args.wine else {}
        kdf_s, kdf_rss = kdf_section(build_dir, args.runs)
        file_section(clis, work, args.size_mib, args.runs, rates, kdf_s, kdf_rss)
        small_files_section(clis, work, args.small_files, args.runs)
        print(f"Load average (1, 5, 15 min) at the end: {load()}")
    finally:
        shutil.rmtree(work, ignore_errors=True)
        if wineserver:
            subprocess.run(["wineserver", "-k"], env=env)
            wineserver.wait()


if __name__ == "__main__":
    main()
