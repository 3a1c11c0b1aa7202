#!/bin/bash
# foldant-setup.exe under wine: a silent install puts the programs under Program Files with an
# uninstall entry of the product version, the installed programs run, install mode is started
# when the module is part of the setup, and the silent uninstall leaves neither files nor the
# entry behind.
# Usage: test_setup.sh SETUP.EXE SAMPLES-FOLDER /reg:32|/reg:64 (the registry view it writes) VERSION
setup=$1 samples=$2 view=$3 version=$4
source "$(dirname "$0")/setup_test_common.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

remove_installs
wine "$setup" /S >"$scratch/install.txt" 2>&1 || fail "setup ended with $?: $(cat "$scratch/install.txt")"
entry_exists "$view" || fail "no uninstall entry in the registry view $view"
location=$(value InstallLocation)
[ -n "$location" ] || fail "the uninstall entry has no InstallLocation"
case "$location" in
    'C:\Program Files\Foldant' | 'C:\Program Files (x86)\Foldant') ;;
    *) fail "installed to $location, not under Program Files" ;;
esac
[ "$(value DisplayName)" = Foldant ] || fail "DisplayName is '$(value DisplayName)'"
[ "$(value DisplayVersion)" = "$version" ] || fail "DisplayVersion is '$(value DisplayVersion)', not $version"
[ "$(value UninstallString)" = "\"$location\\uninstall.exe\"" ] ||
    fail "UninstallString is '$(value UninstallString)'"
[ "$(foldant_entries)" -eq 1 ] || fail "$(foldant_entries) uninstall entries are called Foldant"
folder=$(linux_folder "$location")
programs=(foldant-pdf.exe foldant-script.exe uninstall.exe)
if [ -f "$(dirname "$setup")/foldant.exe" ]; then
    programs+=(foldant.exe)
fi
for program in "${programs[@]}"; do
    [ -f "$folder/$program" ] || fail "$program is not in $location"
done
wine "$folder/foldant-pdf.exe" check "$samples/Rechnung 2026-0815.pdf" 2>&1 | tr -d '\r' |
    grep -qx 'failure: 0' || fail "the installed foldant-pdf.exe does not check a sample"
if [ -f "$folder/foldant.exe" ]; then
    # Without the suite install mode complains in its box, which unattended runs print.
    grep -q '^Installation: ' "$scratch/install.txt" || fail "install mode did not run: $(cat "$scratch/install.txt")"
fi

uninstall "$folder"
for other in /reg:32 /reg:64; do
    if entry_exists "$other"; then
        fail "the uninstall entry is left behind ($other)"
    fi
done
echo "installed to $location and uninstalled"
