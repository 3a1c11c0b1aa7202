#!/bin/bash
# An update as people install it, under wine: an older release installed into a folder the user
# chose, then foldant-setup.exe over it. While the installed module runs, the silent setup ends
# with exit code 2 and changes nothing; once it is closed, the setup goes into the same folder,
# replaces every program, leaves one uninstall entry with the new DisplayVersion and runs install
# mode again.
# Usage: test_update.sh SETUP.EXE /reg:32|/reg:64 VERSION MAKENSIS FOLDANT.NSI PROGRAMS-FOLDER
#        MODULE-RUNNING.EXE
# PROGRAMS-FOLDER holds the programs that went into SETUP.EXE; MODULE-RUNNING.EXE waits until a
# module holds its mutex.
setup=$1 view=$2 version=$3 makensis=$4 nsi=$5 programs=$6 waiter=$7
source "$(dirname "$0")/setup_test_common.sh"
scratch=$(mktemp -d)
module=""
cleanup() {
    if [ -n "$module" ]; then
        wine taskkill /f /im foldant.exe >/dev/null 2>&1 || true
        wait "$module" 2>/dev/null || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT

remove_installs

# An older release: the same programs with a mark after their image, which Windows ignores, so
# that the test sees whether each one was replaced. Its setup comes from the same script.
mkdir "$scratch/older"
for program in "$programs"/*.exe; do
    { cat "$program"; printf 'an older release'; } >"$scratch/older/$(basename "$program")"
done
width=()
if [ "$view" = /reg:64 ]; then
    width=(-DAMD64)
fi
"$makensis" -INPUTCHARSET UTF8 -V1 "-DPROGRAMS=$scratch/older" "-DOUTPUT=$scratch/foldant-setup-older.exe" \
    -DVERSION=0.0.1 -DVERSION_QUAD=0.0.1.0 "${width[@]}" "$nsi" >/dev/null ||
    fail "makensis could not build the older setup"

# Same as installed: every program of the folder given is in the install, byte for byte.
installed_are() {
    local program
    for program in "$1"/*.exe; do
        cmp -s "$program" "$folder/$(basename "$program")" || return 1
    done
}

# /D= takes no quotes, so the chosen folder has no blank.
wine "$scratch/foldant-setup-older.exe" /S '/D=C:\Programme\Foldant' >"$scratch/older.txt" 2>&1 ||
    fail "the older setup ended with $?: $(cat "$scratch/older.txt")"
location=$(value InstallLocation)
[ "$location" = 'C:\Programme\Foldant' ] || fail "the older release went to '$location'"
[ "$(value DisplayVersion)" = 0.0.1 ] || fail "the older release's DisplayVersion is '$(value DisplayVersion)'"
folder=$(linux_folder "$location")
installed_are "$scratch/older" || fail "the older release is not installed"

if [ -f "$programs/foldant.exe" ]; then
    # On a response channel nobody serves it waits quietly; a channel of no known kind would
    # leave its marker file, which other tests look for, behind when it is killed.
    wine "$folder/foldant.exe" spooler-setup-test >"$scratch/module.txt" 2>&1 &
    module=$!
    wine "$waiter" 60 || fail "the installed foldant.exe did not start: $(cat "$scratch/module.txt")"
    status=0
    wine "$setup" /S >"$scratch/refused.txt" 2>&1 || status=$?
    [ "$status" -eq 2 ] || fail "while foldant.exe runs the silent setup ended with $status, not 2"
    installed_are "$scratch/older" || fail "the refused update changed the programs"
    [ "$(value DisplayVersion)" = 0.0.1 ] ||
        fail "the refused update changed DisplayVersion to '$(value DisplayVersion)'"
    if grep -q '^Installation: ' "$scratch/refused.txt"; then
        fail "the refused update ran install mode"
    fi
    wine taskkill /f /im foldant.exe >/dev/null 2>&1 || true
    wait "$module" 2>/dev/null || true
    module=""
fi

wine "$setup" /S >"$scratch/update.txt" 2>&1 || fail "the update ended with $?: $(cat "$scratch/update.txt")"
[ "$(value InstallLocation)" = "$location" ] || fail "the update went to '$(value InstallLocation)'"
[ "$(value DisplayVersion)" = "$version" ] || fail "DisplayVersion is '$(value DisplayVersion)', not $version"
[ "$(foldant_entries)" -eq 1 ] || fail "$(foldant_entries) uninstall entries are called Foldant"
installed_are "$programs" || fail "the update did not replace every program"
for default in "Program Files" "Program Files (x86)"; do
    [ ! -e "$WINEPREFIX/drive_c/$default/Foldant" ] || fail "the update installed a second copy under $default"
done
if [ -f "$programs/foldant.exe" ]; then
    grep -q '^Installation: ' "$scratch/update.txt" || fail "install mode did not run again: $(cat "$scratch/update.txt")"
fi
uninstall "$folder"
echo "updated 0.0.1 to $version in $location; refused while foldant.exe ran"
