# The Windows stage of the test command: cross-builds with mingw-w64 and runs the tests under
# wine. Sourced by test.sh after common.sh.

WINDOWS_PACKAGES=(
    g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
    libz-mingw-w64-dev libgcrypt-mingw-w64-dev libgpg-error-mingw-w64-dev
    googletest wine64 nsis
)

# Tests that check the Linux stand-ins of Windows facilities (the registry folder tree, pipe
# sockets, symbolic links as shell links, opener scripts, advisory locks) or that the Windows
# build does not pass yet; scripts/windows-pending-tests.txt says which is which.
windows_excluded_tests() {
    grep -v '^#' "$ROOT/scripts/windows-pending-tests.txt" | awk 'NF {print $1}' | paste -sd'|'
}

ensure_windows_packages() {
    install_missing " for the Windows build" "${WINDOWS_PACKAGES[@]}"
}

wine32_installed() {
    dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q 'install ok installed'
}

WINE32_COMMANDS="dpkg --add-architecture i386 && apt-get update && apt-get install -y wine32:i386"

# Why 32-bit wine could not be had, for the line that announces the 64-bit fallback.
WINE32_REASON=""

# The product is the 32-bit program, so its tests want 32-bit wine. CI (root with CI set) and
# whoever asks for it (root with FOLDANT_WINE32=1) get it installed: the i386 architecture is
# added, the package lists updated and wine32 installed, unless that would remove or downgrade a
# package. On a person's machine nothing is changed; the commands are printed instead. Whatever
# fails is undone as far as this run did it, so that apt keeps working, and the reason is kept.
ensure_wine32() {
    if wine32_installed; then
        return 0
    fi
    if [ "$(id -u)" -ne 0 ] || { [ -z "${CI:-}" ] && [ "${FOLDANT_WINE32:-}" != 1 ]; }; then
        echo "wine32 is not installed, so the tests run the x86_64 programs under 64-bit wine."
        echo "To test the 32-bit product itself, run as root:"
        echo "  $WINE32_COMMANDS"
        echo "or run this script as root with FOLDANT_WINE32=1, which does the same."
        WINE32_REASON="wine32 is not installed"
        return 1
    fi
    local log added=0
    log=$(mktemp)
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        echo "Adding the i386 architecture (dpkg --add-architecture i386)"
        if ! dpkg --add-architecture i386 >"$log" 2>&1; then
            WINE32_REASON="dpkg --add-architecture i386 failed: $(tail -n 3 "$log" | tr '\n' ' ')"
            rm -f "$log"
            return 1
        fi
        added=1
    fi
    echo "Updating the package lists (apt-get update)"
    # apt-get update may end with 0 while an index failed to download; its E: lines tell.
    if ! apt-get update -q >"$log" 2>&1 || grep -q '^E:' "$log"; then
        WINE32_REASON="apt-get update failed: $(grep -E '^(E|W):' "$log" | head -n 3 | tr '\n' ' ')"
        undo_i386 "$added"
        rm -f "$log"
        return 1
    fi
    local plan
    if ! plan=$(apt-get install -s --no-remove wine32:i386 2>&1); then
        WINE32_REASON="wine32:i386 cannot be installed: $(grep -E '^E:' <<<"$plan" | head -n 3 | tr '\n' ' ')"
        undo_i386 "$added"
        rm -f "$log"
        return 1
    fi
    if grep -qE '^Remv|downgrad' <<<"$plan"; then
        WINE32_REASON="installing wine32:i386 would remove or downgrade packages"
        undo_i386 "$added"
        rm -f "$log"
        return 1
    fi
    echo "Installing wine32:i386 ($(grep -c '^Inst' <<<"$plan") packages)"
    if ! DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-remove wine32:i386 >"$log" 2>&1; then
        WINE32_REASON="apt-get install wine32:i386 failed: $(grep -E '^E:' "$log" | head -n 3 | tr '\n' ' ')"
        undo_i386 "$added"
        rm -f "$log"
        return 1
    fi
    rm -f "$log"
    echo "wine32 is installed"
}

# Takes the i386 architecture away again when this run added it, so that a broken i386 index
# does not fail every later apt-get update on the machine. dpkg refuses while any i386 package
# is installed, and then it stays.
undo_i386() {
    if [ "$1" -eq 1 ]; then
        echo "Removing the i386 architecture again (dpkg --remove-architecture i386)"
        if dpkg --remove-architecture i386 2>/dev/null; then
            apt-get update -qq >/dev/null 2>&1 || true
        else
            echo "i386 packages are installed; the i386 architecture stays"
        fi
    fi
}

# A wine prefix of the build's own, with its server kept running so that each test program
# does not wait for the server to linger and leave.
start_wine() {
    export WINEPREFIX="$1/wine" WINEDEBUG=-all FOLDANT_NO_DIALOGS=1
    mkdir -p "$WINEPREFIX"
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        wineboot -i >/dev/null 2>&1 </dev/null
        # The server wineboot started is not persistent; wait for it to leave so that the
        # persistent one below can take its place.
        wineserver -w >/dev/null 2>&1 </dev/null || true
    fi
    # Fails only when a server already runs for this prefix, which serves as well.
    wineserver -p >/dev/null 2>&1 </dev/null || true
    # Without a display the module's window is made by wine's null driver, so that the tests of
    # the real module need no X server; with one (the window tests) wine draws on it as usual.
    # This first program of the session also starts wine's background services.
    wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d x11,null /f >/dev/null 2>&1 </dev/null || true
}

stop_wine() {
    wineserver -k >/dev/null 2>&1 || true
}

# What a program printed, without CR before line ends, the files' folders and the GUIDs of a
# conversation, which differ from run to run.
comparable_output() {
    tr -d '\r' | sed -E 's#[A-Za-z]:\\[^ "]*\\##g; s#/[^ "]*/##g;
        s#[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}#GUID#g'
}

# The Windows programs give the Linux programs' answers: the same check lines on the samples and
# corpus files, joined files that qpdf accepts with the same page count, the same script results
# and the same host conversation with the test module.
windows_same_answers() {
    local linux=$1 windows=$2 scratch
    scratch=$(mktemp -d)
    local files=("$ROOT"/samples/*.pdf)
    if [ -d "$ROOT/../shared/corpus/pdf" ]; then
        mapfile -t -O ${#files[@]} files < <(find "$ROOT/../shared/corpus/pdf" -name '*.pdf' | sort | head -n 20)
    fi
    local differ=0 file
    for file in "${files[@]}"; do
        if ! diff <("$linux/bin/foldant-pdf" check "$file" 2>&1 | comparable_output) \
            <(wine "$windows/bin/foldant-pdf.exe" check "$file" 2>&1 | comparable_output) >/dev/null; then
            echo "check differs on Windows: $file" >&2
            differ=1
        fi
    done
    "$linux/bin/foldant-pdf" join -o "$scratch/linux.pdf" "$ROOT"/samples/*.pdf >/dev/null
    wine "$windows/bin/foldant-pdf.exe" join -o "$scratch/windows.pdf" "$ROOT"/samples/*.pdf >/dev/null
    qpdf --check "$scratch/windows.pdf" >/dev/null
    if [ "$(qpdf --show-npages "$scratch/linux.pdf")" != "$(qpdf --show-npages "$scratch/windows.pdf")" ]; then
        echo "joined files differ in their page count" >&2
        differ=1
    fi
    printf 'begin ThisForBidden := 2 * 21 = 42; end.\n' >"$scratch/setup.pas"
    local runs=("default" "filter a.txt b.PDF" "filter a.txt" "run $scratch/setup.pas")
    local arguments
    for arguments in "${runs[@]}"; do
        # shellcheck disable=SC2086
        if ! diff <("$linux/bin/foldant-script" $arguments 2>&1 | tr -d '\r'; echo "exit ${PIPESTATUS[0]}") \
            <(wine "$windows/bin/foldant-script.exe" $arguments 2>&1 | tr -d '\r'; echo "exit ${PIPESTATUS[0]}") >/dev/null; then
            echo "foldant-script $arguments differs on Windows" >&2
            differ=1
        fi
    done
    # The default script's own CR LF line ends reach a redirected output unchanged.
    if ! cmp -s <("$linux/bin/foldant-script" default) <(wine "$windows/bin/foldant-script.exe" default); then
        echo "foldant-script default prints other bytes on Windows" >&2
        differ=1
    fi
    local program
    for program in linux windows; do
        cp "$ROOT/samples/Rechnung 2026-0815.pdf" "$scratch/$program-copy.pdf"
        cp "$ROOT/samples/Lieferschein 2026-0815.pdf" "$scratch/$program-target.pdf"
    done
    if ! diff <("$linux/bin/foldant-host" respond --module "$linux/tests/foldant-test-module" \
                  --target "$scratch/linux-target.pdf" "$scratch/linux-copy.pdf" 2>&1 |
                  comparable_output | sed 's/linux-//g; s/foldant-test-module.*/MODULE/') \
        <(wine "$windows/bin/foldant-host.exe" respond --module "$windows/tests/foldant-test-module.exe" \
              --target "$scratch/windows-target.pdf" "$scratch/windows-copy.pdf" 2>&1 |
              comparable_output | sed 's/windows-//g; s/foldant-test-module.*/MODULE/'); then
        echo "foldant-host respond differs on Windows" >&2
        differ=1
    fi
    rm -rf "$scratch"
    if [ "$differ" -ne 0 ]; then
        return 1
    fi
    echo "foldant-pdf, foldant-script and foldant-host give the Linux programs' answers (${#files[@]} files checked)"
}

windows_stage() {
    local started=$SECONDS
    ensure_windows_packages
    local tested=x86_64
    if ensure_wine32; then
        tested=i686
    fi
    # The product is 32-bit: its programs are always built.
    if [ "$tested" = i686 ]; then
        echo "== Windows build (i686), tests under 32-bit wine"
    else
        echo "== Windows build (i686 programs; x86_64 tests under 64-bit wine: $WINE32_REASON)"
        build "$ROOT/build-win32" -DFOLDANT_WERROR=ON -DFOLDANT_TESTS=OFF -DFOLDANT_BENCH=OFF \
            -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake"
    fi
    local dir="$ROOT/build-win${tested/i686/32}"
    dir=${dir/x86_64/64}
    start_wine "$dir"
    trap stop_wine EXIT
    build "$dir" -DFOLDANT_WERROR=ON -DFOLDANT_BENCH=OFF \
        -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-$tested.cmake"
    # Now and then wine fails to start a test program at all (no output, 0 s); such a test
    # gets one more start. A test that fails once it runs fails both times.
    ctest --test-dir "$dir" --output-on-failure -j2 --repeat until-pass:2 \
        -E "$(windows_excluded_tests)"
    windows_same_answers "$ROOT/build" "$dir"
    # The Win32 window: the Linux test program drives foldant.exe under wine on a virtual display.
    # A fresh wine session, whose desktop takes that display rather than the null driver.
    stop_wine
    start_wine "$dir"
    FOLDANT_WINDOWS_PROGRAMS="$dir/bin" "$ROOT/build/tests/test_app" \
        --gtest_filter='Win32WindowUnderWine.*' --gtest_brief=1
    stop_wine
    trap - EXIT
    local took=$((SECONDS - started))
    if [ "$tested" = i686 ]; then
        echo "Windows stage passed in $((took / 60)) min $((took % 60)) s: i686 programs, tests under 32-bit wine"
    else
        echo "Windows stage passed in $((took / 60)) min $((took % 60)) s: x86_64 programs, tests under 64-bit wine ($WINE32_REASON)"
    fi
}
