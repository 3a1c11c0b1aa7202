#!/usr/bin/env python3
"""Times the join of a large signed first file with a large plain file, beside the plain join of
its unsigned twin: the signed file takes the other as an appended revision and must cost at most
1.1 times the time and peak memory of the plain join.

The two large files are built from the clean corpus files in a scratch folder (every other file
in each, repeated four times, as in join_bench.py); the first is signed with poppler's pdfsig and
a throw-away self-signed certificate from NSS's certutil (libnss3-tools).

usage: signed_bench.py FOLDANT_PDF [--scratch DIR] [--runs N]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import peer_bench  # noqa: E402

LIMIT = 1.1


def make_signer(scratch):
    database = os.path.join(scratch, "nss")
    os.makedirs(database)
    noise = os.path.join(database, "noise")
    with open(noise, "wb") as out:
        out.write(os.urandom(64))
    subprocess.run(["certutil", "-N", "-d", "sql:" + database, "--empty-password"], check=True)
    subprocess.run(["certutil", "-S", "-d", "sql:" + database, "-n", "signer", "-s",
                    "CN=Foldant Bench Signer", "-x", "-t", "CT,C,C", "-k", "rsa", "-g", "2048",
                    "-v", "12", "-z", noise], check=True, stdout=subprocess.DEVNULL)
    return database


def median_runs(commands, scratch, runs):
    """Median wall seconds and peak kilobytes of each command, their runs taken in turn so a
    busy machine weighs on all alike."""
    results = [[] for _ in commands]
    for _ in range(runs):
        for command, found in zip(commands, results):
            result = peer_bench.measure(command, scratch, (0,))
            if result is None:
                sys.exit("failed: " + " ".join(command))
            found.append(result)
    return [(statistics.median(r[0] for r in found), statistics.median(r[1] for r in found))
            for found in results]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("foldant_pdf")
    parser.add_argument("--scratch")
    parser.add_argument("--runs", type=int, default=5)
    arguments = parser.parse_args()
    for tool in ("pdfsig", "certutil", "qpdf"):
        if shutil.which(tool) is None:
            sys.exit("skipped: %s is not installed" % tool)
    if not os.path.exists(os.path.join(peer_bench.CORPUS, "MANIFEST.tsv")):
        sys.exit("skipped: the corpus is not at " + peer_bench.CORPUS)
    scratch = arguments.scratch or tempfile.mkdtemp(prefix="foldant-signed-bench-")
    try:
        files = [path for path, _ in peer_bench.clean_files()]
        twin = peer_bench.build_large_input(scratch, "a", files[0::2], 4)
        other = peer_bench.build_large_input(scratch, "b", files[1::2], 4)
        signed = os.path.join(scratch, "large-a-signed.pdf")
        database = make_signer(scratch)
        subprocess.run(["pdfsig", "-add-signature", "-nssdir", "sql:" + database, "-nick",
                        "signer", twin, signed], check=True, stderr=subprocess.DEVNULL)
        output = os.path.join(scratch, "out.pdf")
        plain, update = median_runs(
            [[arguments.foldant_pdf, "join", "-o", output, twin, other],
             [arguments.foldant_pdf, "join", "-o", output, signed, other]], scratch,
            arguments.runs)
        size_in = (os.path.getsize(signed) + os.path.getsize(other)) / 1e6
        print("inputs: %.1f MB signed first file + %.1f MB plain file (%d runs, medians)" %
              (os.path.getsize(signed) / 1e6, os.path.getsize(other) / 1e6, arguments.runs))
        print("plain join of the unsigned twin: %.3f s, %.1f MB peak" % (plain[0], plain[1] / 1024))
        print("signed first file, appended revision: %.3f s, %.1f MB peak" %
              (update[0], update[1] / 1024))
        time_ratio = update[0] / plain[0]
        memory_ratio = update[1] / plain[1]
        print("ratio: time %.2f, memory %.2f (limit %.1f); %.1f MB in" %
              (time_ratio, memory_ratio, LIMIT, size_in))
        return 0 if time_ratio <= LIMIT and memory_ratio <= LIMIT else 1
    finally:
        if not arguments.scratch:
            shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
