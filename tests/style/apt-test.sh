#!/usr/bin/env bash
# The scripts' package installs, against stand-ins for apt-get, dpkg-query,
# id and sudo on PATH, with every package reported missing: every apt-get
# that installs or updates waits for apt's lock; a user with sudo installs
# through it; a user with neither root nor sudo is told which packages are
# missing and how to get root, never "command not found" or "Installing".
set -euo pipefail
source=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
log="$work/apt.log"

# stand-ins BIN_FOLDER UID WITH_SUDO: a folder of fake commands, first on PATH.
stand_ins() {
    local bin=$1 uid=$2 sudo=$3
    mkdir -p "$bin"
    cat >"$bin/apt-get" <<STAND_IN
#!/bin/sh
echo "apt-get \$*" >>"$log"
case "\$*" in *indextargets*) echo Sources ;; esac
STAND_IN
    printf '#!/bin/sh\nexit 1\n' >"$bin/dpkg-query"
    cat >"$bin/id" <<STAND_IN
#!/bin/sh
case "\$1" in -u) echo $uid ;; -un) echo someone ;; *) /usr/bin/id "\$@" ;; esac
STAND_IN
    if [[ $sudo == yes ]]; then
        printf '#!/bin/sh\necho "sudo $*" >>"%s"\nexec "$@"\n' "$log" >"$bin/sudo"
    fi
    chmod +x "$bin"/*
}
# A PATH without sudo: the system's folders, through links to all but sudo.
no_sudo="$work/system"
mkdir "$no_sudo"
for dir in /usr/local/bin /usr/bin /bin; do
    for tool in "$dir"/*; do
        name=${tool##*/}
        [[ -e "$no_sudo/$name" || $name == sudo ]] || ln -s "$tool" "$no_sudo/$name"
    done
done

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# As root, and as a user with sudo: every apt-get install and update waits
# for the lock.
for who in root sudo; do
    rm -f "$log"
    uid=0
    [[ $who == sudo ]] && uid=1000
    stand_ins "$work/$who" "$uid" yes
    output=$(PATH="$work/$who:$no_sudo" bash "$source/scripts/install-deps.sh" --tests 2>&1) ||
        fail "$who: install-deps.sh failed: $output"
    calls=$(grep -E 'apt-get .*(install|update)' "$log" || true)
    [[ -n "$calls" ]] || fail "$who: no apt-get install or update was made"
    if grep -E 'apt-get .*(install|update)' "$log" | grep -v -q 'DPkg::Lock::Timeout='; then
        fail "$who: an apt-get without the lock timeout: $(grep -v 'Lock::Timeout' "$log")"
    fi
    if [[ $who == sudo ]] && ! grep -q '^sudo .*apt-get .*install' "$log"; then
        fail "sudo: the install did not go through sudo"
    fi
    [[ $output == *Installing:* ]] || fail "$who: it did not say what it installs"
done

# A user with neither root nor sudo, and nothing installed: every script
# that needs packages ends with the plain message.
stand_ins "$work/user" 1000 no
for script in install-deps.sh demo.sh test.sh fps.sh pictures.sh windows.sh web.sh bench.sh; do
    rm -f "$log"
    status=0
    output=$(cd "$work" && PATH="$work/user:$no_sudo" bash "$source/scripts/$script" 2>&1 </dev/null) ||
        status=$?
    [[ $status -ne 0 ]] || fail "$script: succeeded without root"
    [[ $output == *root* && $output == *sudo* ]] || fail "$script: no word of root and sudo: $output"
    [[ $output != *"command not found"* ]] || fail "$script: a command not found: $output"
    [[ $output != *Installing* ]] || fail "$script: said Installing, and could not: $output"
    [[ ! -s "$log" ]] || ! grep -qE 'apt-get .*install' "$log" || fail "$script: ran apt-get install"
done

if [[ $failures -gt 0 ]]; then
    echo "$failures failures"
    exit 1
fi
echo "every apt-get waits for the lock; without root every script says how to get it"
