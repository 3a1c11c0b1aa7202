# Shared by the setup tests under wine (sourced): the uninstall entry in the registry view the
# setup writes ($view), and a prefix without any earlier install to start from.
set -euo pipefail
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Foldant'
uninstall_keys='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

value() {
    wine reg query "$key" /v "$1" "$view" 2>/dev/null | tr -d '\r' |
        sed -n "s/^ *$1 *REG_[A-Z]* *//p"
}

entry_exists() {
    wine reg query "$key" "$1" >/dev/null 2>&1
}

# How many uninstall entries, in either view, are called Foldant.
foldant_entries() {
    local other count=0 n
    for other in /reg:32 /reg:64; do
        n=$(wine reg query "$uninstall_keys" /s "$other" 2>/dev/null | tr -d '\r' |
            grep -cE '^ *DisplayName +REG_SZ +Foldant$' || true)
        count=$((count + n))
    done
    echo "$count"
}

# The Linux folder of a Windows path.
linux_folder() {
    wine winepath -u "$1" 2>/dev/null | tr -d '\r' | sed 's#/$##'
}

# A failed earlier run may have left its install behind; an install folder of the tests is
# named here too.
remove_installs() {
    local other
    for other in /reg:32 /reg:64; do
        wine reg delete "$key" /f "$other" >/dev/null 2>&1 || true
    done
    rm -rf "$WINEPREFIX/drive_c/Program Files/Foldant" \
        "$WINEPREFIX/drive_c/Program Files (x86)/Foldant" "$WINEPREFIX/drive_c/Programme"
}

# Runs the uninstaller silently and waits for its copy, which does the work, to finish.
uninstall() {
    local folder=$1
    wine "$folder/uninstall.exe" /S >/dev/null 2>&1 || fail "uninstall ended with $?"
    for _ in $(seq 600); do
        if [ ! -e "$folder" ] && ! entry_exists "$view"; then
            return 0
        fi
        sleep 0.1
    done
    [ ! -e "$folder" ] || fail "left behind: $(ls -A "$folder")"
    fail "the uninstall entry is left behind"
}
