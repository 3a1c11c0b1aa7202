#!/usr/bin/env python3
"""Output size and time of `foldant-pdf join --compact` against the plain join and the peers.

Cases, built in a scratch folder at run time:
- the benchmark pair of join_bench.py (two large files, corpus halves repeated four times);
- two large files holding every clean corpus file once, in two halves;
- a target and ten typical attachments (join_bench.py's: corpus files of 20 to 400 KB);
- a target and ten attachments that share one embedded font and one image, each with its own
  text, as invoices from one system are (written here by hand, no PDF library needed).
Peers: qpdf (plain, and with --object-streams=generate), pdfunite, `mutool merge`, and `mutool
merge` followed by `mutool clean -gggg`. A peer's output counts as an anchor for size only when
its pages render as the inputs' do: up to 80 pages of every output, spread evenly, are drawn
with pdftoppm at low resolution and compared with the same pages of the inputs, and a page
count that differs counts too (on the repeated pair, which holds the same pages as the pair
without repeats, the verdict of that pair is taken).
Targets: on the large pairs, the compact output at most 0.95 times the smallest lossless peer
output, in at most 1.5 times the plain join's time and 0.5 times `mutool merge`'s, with a peak
memory of at most 30 MB; on the typical attachments, at most 0.95 times qpdf's join with
object streams, in at most the time of `mutool merge`. The figures are printed whether the
targets are met or not. With --plot, a PNG of output size and time per case and tool, lossy
outputs hatched, is written.

Time targets are judged round by round: within each round, taken under one load, our time is
divided by the other tool's, and the median of those ratios counts. The typical attachments
run at least --short-runs rounds (61 by default), since runs of a few milliseconds move with
the machine's load by a tenth and more.

usage: compact_bench.py FOLDANT_PDF [--scratch DIR] [--runs N] [--large-runs N] [--short-runs N]
                        [--plot PNG]
"""
import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, HERE)
import join_bench  # noqa: E402
import peer_bench  # noqa: E402

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
ATTACHMENTS = 10
IMAGE_SIDE = 240


def shared_resources():
    """The font program and the image pixels every attachment embeds, as stored streams."""
    with open(FONT, "rb") as font:
        program = font.read()
    rng = random.Random(815)
    # A logo-like picture: flat bands with noise, so it compresses only partly.
    pixels = bytearray()
    for y in range(IMAGE_SIDE):
        for x in range(IMAGE_SIDE):
            band = (x // 30 + y // 30) % 3
            pixels += bytes(min(255, 60 * band + rng.randrange(80)) for _ in range(3))
    return zlib.compress(program, 9), len(program), zlib.compress(bytes(pixels), 9)


def attachment(path, number, font, font_length, image):
    """One single-page invoice in DejaVu Sans with the shared logo."""
    lines = ["Lieferschein %d" % number, "Kunde K-%04d" % (4711 + number),
             "Position %d: %d Stueck" % (number, 3 * number + 1)]
    text = "".join("BT /F1 14 Tf 72 %d Td (%s) Tj ET\n" % (700 - 24 * i, line)
                   for i, line in enumerate(lines))
    content = (text + "q 120 0 0 120 400 650 cm /Logo Do Q\n").encode()
    widths = " ".join(["600"] * 95)
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
        b"/Resources << /Font << /F1 5 0 R >> /XObject << /Logo 8 0 R >> >> >>",
        b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content),
        b"<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 32 /LastChar 126 "
        b"/Widths [" + widths.encode() + b"] /FontDescriptor 6 0 R /Encoding /WinAnsiEncoding >>",
        b"<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 "
        b"1232] /ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 "
        b"/FontFile2 7 0 R >>",
        b"<< /Length %d /Length1 %d /Filter /FlateDecode >>\nstream\n%s\nendstream"
        % (len(font), font_length, font),
        b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB "
        b"/BitsPerComponent 8 /Filter /FlateDecode /Length %d >>\nstream\n%s\nendstream"
        % (IMAGE_SIDE, IMAGE_SIDE, len(image), image),
    ]
    data = bytearray(b"%PDF-1.4\n")
    offsets = []
    for index, body in enumerate(objects, start=1):
        offsets.append(len(data))
        data += b"%d 0 obj\n%s\nendobj\n" % (index, body)
    xref = len(data)
    data += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    data += b"".join(b"%010d 00000 n \n" % offset for offset in offsets)
    data += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1, xref)
    with open(path, "wb") as out:
        out.write(data)


def build_job(scratch):
    font, font_length, image = shared_resources()
    files = []
    for number in range(1, ATTACHMENTS + 1):
        path = os.path.join(scratch, "attachment-%02d.pdf" % number)
        attachment(path, number, font, font_length, image)
        files.append(path)
    target = os.path.join(peer_bench.SAMPLES, "Rechnung 2026-0815.pdf")
    return [target, *files], len(font) + len(image)


OURS = "foldant-pdf join --compact"
OURS_TABLE = "foldant-pdf join --compact --no-object-streams"
PLAIN = "foldant-pdf join"
QPDF_PACKED = "qpdf, object streams"
MERGE = "mutool merge"
# Our own outputs are measured, not anchors.
FOLDANT = (OURS, OURS_TABLE, PLAIN)
RESOLUTION = "10"
# Pages drawn per output: every page of a small job, an even spread of a large pair's.
SAMPLED_PAGES = 80


def commands(tool, inputs, output, scratch):
    return {
        OURS: [tool, "join", "--compact", "-o", output, *inputs],
        OURS_TABLE: [tool, "join", "--compact", "--no-object-streams", "-o", output, *inputs],
        PLAIN: [tool, "join", "-o", output, *inputs],
        "qpdf --empty --pages": ["qpdf", "--empty", "--warning-exit-0", "--pages", *inputs, "--",
                                 output],
        QPDF_PACKED: ["qpdf", "--empty", "--warning-exit-0", "--object-streams=generate",
                      "--pages", *inputs, "--", output],
        "pdfunite": ["pdfunite", *inputs, output],
        MERGE: ["mutool", "merge", "-o", output, *inputs],
        "mutool merge + clean -gggg": merge_and_clean(os.path.join(scratch, "merged.pdf"), output,
                                                      inputs),
    }


def merge_and_clean(merged, output, inputs):
    script = 'out="$1"; merged="$2"; shift 2; mutool merge -o "$merged" "$@" && ' \
             'mutool clean -gggg "$merged" "$out"'
    return ["sh", "-c", script, "sh", output, merged, *inputs]


def page_count(path):
    info = subprocess.run(["pdfinfo", path], capture_output=True, text=True).stdout
    for line in info.splitlines():
        if line.startswith("Pages:"):
            return int(line.split()[1])
    return 0


def rendered_page(path, number, folder):
    """Page `number` (1-based) of the file drawn at low resolution, as image bytes."""
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    subprocess.run(["pdftoppm", "-r", RESOLUTION, "-f", str(number), "-l", str(number), path,
                    os.path.join(folder, "p")], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    names = os.listdir(folder)
    if not names:
        return None
    with open(os.path.join(folder, names[0]), "rb") as image:
        return image.read()


def pages_unlike_inputs(inputs, outputs, scratch):
    """{name: how many of the sampled pages of its output render unlike the same pages of the
    inputs}, and how many pages were sampled. At most SAMPLED_PAGES pages, spread evenly, are
    compared, each drawn on its own; a missing page counts as unlike."""
    places = []
    for path in inputs:
        places += [(path, page) for page in range(1, page_count(path) + 1)]
    step = max(1, -(-len(places) // SAMPLED_PAGES))
    sampled = list(range(0, len(places), step))
    folder = os.path.join(scratch, "render")
    expected = [rendered_page(places[i][0], places[i][1], folder) for i in sampled]
    unlike = {}
    for name, path in outputs.items():
        if not os.path.exists(path):
            continue
        count = page_count(path)
        unlike[name] = sum(1 for i, want in zip(sampled, expected)
                           if i >= count or rendered_page(path, i + 1, folder) != want)
        unlike[name] += 1 if count != len(places) else 0
    shutil.rmtree(folder, ignore_errors=True)
    return unlike, len(sampled)


def run_case(title, tool, inputs, scratch, runs, check=True, rounds=None):
    size_in = sum(os.path.getsize(path) for path in inputs)
    print("\n%s: %d files, %.1f MB in" % (title, len(inputs), size_in / 1e6), flush=True)
    output = os.path.join(scratch, "out.pdf")
    table = commands(tool, inputs, output, scratch)
    keep = {name: os.path.join(scratch, "kept-%d.pdf" % i) for i, name in enumerate(table)}
    results = peer_bench.compare(table, scratch, runs, accepted_codes=(0, 1), output=output,
                                 keep=keep if check else None, rounds=rounds)
    unlike = {}
    if check:
        unlike, sampled = pages_unlike_inputs(inputs, {n: keep[n] for n in results}, scratch)
        print("  of %d sampled pages, these render unlike the inputs: " % sampled +
              ", ".join("%s %d" % (name, count) for name, count in unlike.items()))
        for path in keep.values():
            if os.path.exists(path):
                os.remove(path)
    sys.stdout.flush()
    return size_in, results, unlike


def verdict(met):
    return "met" if met else "MISSED"


def smallest_lossless(results, unlike):
    """(name, bytes) of the smallest peer output whose pages all render as the inputs'."""
    anchors = [(results[name][3], name) for name in results
               if name not in FOLDANT and results[name][3] and unlike.get(name) == 0]
    return min(anchors)[::-1] if anchors else (None, None)


def report_pair(title, results, unlike, rounds):
    ours, plain, merge = results.get(OURS), results.get(PLAIN), results.get(MERGE)
    to_plain = peer_bench.paired_ratios(rounds, OURS, PLAIN)
    to_merge = peer_bench.paired_ratios(rounds, OURS, MERGE)
    if not (ours and plain and merge and ours[3] and to_plain and to_merge):
        print("\n%s: a figure is missing, no verdict" % title)
        return
    anchor, anchor_size = smallest_lossless(results, unlike)
    if anchor:
        ratio = ours[3] / anchor_size
        print("\n%s: output %.2f MB = %.3f x %s, the smallest lossless peer (target at most "
              "0.95: %s)" % (title, ours[3] / 1e6, ratio, anchor, verdict(ratio <= 0.95)))
    else:
        print("\n%s: output %.2f MB; no peer wrote it losslessly" % (title, ours[3] / 1e6))
    for name in results:
        if name not in FOLDANT and unlike.get(name) and results[name][3]:
            print("%s: %s %.2f MB = %.3f x ours, LOSSY (%d pages render unlike the inputs)"
                  % (title, name, results[name][3] / 1e6, results[name][3] / ours[3],
                     unlike[name]))
    plain_ratio = peer_bench.quartiles(to_plain)
    merge_ratio = peer_bench.quartiles(to_merge)
    print("%s: time %.3f s (median); within each of %d rounds %.2f x the plain join (quartiles "
          "%.2f and %.2f; target at most 1.5: %s) and %.2f x mutool merge (quartiles %.2f and "
          "%.2f; target at most 0.5: %s); peak %.1f MB (target at most 30: %s)"
          % (title, ours[0], len(to_plain), plain_ratio[1], plain_ratio[0], plain_ratio[2],
             verdict(plain_ratio[1] <= 1.5), merge_ratio[1], merge_ratio[0], merge_ratio[2],
             verdict(merge_ratio[1] <= 0.5), ours[1] / 1024, verdict(ours[1] <= 30 * 1024)))


def report_attachments(title, results, unlike, rounds):
    ours, qpdf, merge = results.get(OURS), results.get(QPDF_PACKED), results.get(MERGE)
    ratios = peer_bench.paired_ratios(rounds, OURS, MERGE)
    if not (ours and qpdf and merge and ours[3] and qpdf[3] and ratios):
        print("\n%s: a figure is missing, no verdict" % title)
        return
    ratio = ours[3] / qpdf[3]
    print("\n%s: output %.3f MB = %.3f x qpdf with object streams (target at most 0.95: %s)"
          % (title, ours[3] / 1e6, ratio, verdict(ratio <= 0.95)))
    # Runs of about ten milliseconds move with the machine's load from one round to the next,
    # so the verdict is taken from the two tools' ratio within each round, which shares it.
    low, middle, high = peer_bench.quartiles(ratios)
    print("%s: time %.4f s against mutool merge's %.4f s (medians); within each of %d rounds "
          "ours took %.2f x mutool merge's time (median; quartiles %.2f and %.2f; target at "
          "most 1.0: %s)" % (title, ours[0], merge[0], len(ratios), middle, low, high,
                              verdict(middle <= 1.0)))
    lossy = [name for name in results if unlike.get(name)]
    print("%s: outputs with pages unlike the inputs: %s" % (title, ", ".join(lossy) or "none"))


def report_job(size_in, shared, results):
    ours = results.get(OURS)
    if not ours or not ours[3]:
        print("\njob: no compact output, no verdict")
        return
    saved = size_in - ours[3]
    wanted = 0.9 * (ATTACHMENTS - 1) * shared
    print("\njob: %d bytes in, %d out, %d saved; shared font + image %d bytes, target saving "
          "at least %d: %s" % (size_in, ours[3], saved, shared, wanted, verdict(saved >= wanted)))


def plot(cases, path):
    try:
        import matplotlib
    except ImportError:
        print("\nno plot: python3-matplotlib is not installed")
        return
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    figure, rows = plt.subplots(2, len(cases), figsize=(5.2 * len(cases), 9))
    for column, (title, (size_in, results, unlike)) in enumerate(cases.items()):
        names = [name for name in results if results[name][3]]
        colours = ["C2" if name.startswith("foldant") else "C0" for name in names]
        hatches = ["//" if unlike.get(name) else "" for name in names]
        labels = [name.replace(" ", "\n", 2) + ("\n(LOSSY)" if unlike.get(name) else "")
                  for name in names]
        for row, (values, unit) in enumerate((
                ([results[n][3] / 1e6 for n in names], "output size, MB"),
                ([results[n][0] for n in names], "median wall time, s (log)"))):
            axis = rows[row][column]
            bars = axis.bar(range(len(names)), values, color=colours, hatch=hatches,
                            edgecolor="black", linewidth=0.3)
            axis.bar_label(bars, fmt="%.2f" if row == 0 else "%.3g", fontsize=7)
            if row == 0:
                axis.axhline(size_in / 1e6, color="grey", linestyle="--",
                             label="sum of the inputs")
                axis.legend(fontsize=7)
                axis.set_title(title, fontsize=9)
            else:
                axis.set_yscale("log")
            axis.set_xticks(range(len(names)))
            axis.set_xticklabels(labels, fontsize=6)
            axis.set_ylabel(unit)
    figure.suptitle("Compact join against other joiners (hatched, LOSSY: some pages render "
                    "unlike the inputs)")
    figure.tight_layout()
    figure.savefig(path, dpi=80)
    print("\nplot written to %s" % path)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("tool")
    parser.add_argument("--scratch")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--large-runs", type=int, default=2,
                        help="rounds on the large pairs, where the peers take minutes")
    parser.add_argument("--short-runs", type=int, default=61,
                        help="rounds on the ten typical attachments, whose runs take milliseconds")
    parser.add_argument("--plot")
    arguments = parser.parse_args()
    scratch = arguments.scratch or tempfile.mkdtemp(prefix="foldant-compact-bench-")
    os.makedirs(scratch, exist_ok=True)
    cases = {}
    tool, runs = arguments.tool, arguments.runs
    try:
        single = join_bench.build_large_inputs(scratch, "single", 1)
        single_rounds, repeated_rounds = [], []
        no_repeats = run_case("two large files, every clean file once", tool, single, scratch,
                              arguments.large_runs, rounds=single_rounds)
        repeated = join_bench.build_large_inputs(scratch, "repeated", join_bench.COPIES)
        pair = run_case("benchmark pair, halves repeated", tool, repeated, scratch,
                        arguments.large_runs, check=False,
                        rounds=repeated_rounds)
        pair = (pair[0], pair[1], no_repeats[2])
        cases["benchmark pair\n(halves repeated)"] = pair
        cases["two large files\n(every clean file once)"] = no_repeats
        report_pair("pair, repeated", pair[1], pair[2], repeated_rounds)
        report_pair("pair, no repeats", no_repeats[1], no_repeats[2], single_rounds)
        target, attachments = join_bench.typical_attachments(ATTACHMENTS)
        rounds = []
        typical = run_case("a target and ten typical attachments", tool, [target, *attachments],
                           scratch, max(runs, arguments.short_runs), rounds=rounds)
        cases["target + 10\ntypical attachments"] = typical
        report_attachments("ten typical attachments", typical[1], typical[2], rounds)
        inputs, shared = build_job(scratch)
        invoices = run_case("target and ten attachments sharing a font and an image", tool,
                            inputs, scratch, runs)
        cases["target + 10 attachments,\none font and logo"] = invoices
        report_job(invoices[0], shared, invoices[1])
        if arguments.plot:
            plot(cases, arguments.plot)
    finally:
        if not arguments.scratch:
            shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
