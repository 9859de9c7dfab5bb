#!/usr/bin/env bash
# The scripts' package installs, against stand-ins for apt-get, dpkg-query,
# id and sudo on PATH, with every package reported missing: every apt-get
# that installs or updates waits for apt's lock; a user with sudo installs
# through it; a user with neither root nor sudo, or whom sudo refuses, is
# told which packages are missing and how to get root, never "command not
# found", "Installing" or a prompt for a password that cannot succeed.
set -euo pipefail
source=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
log="$work/apt.log"

# stand-ins BIN_FOLDER UID SUDO: a folder of fake commands, first on PATH;
# SUDO is yes (it lets the user in, without a password), refuses (as sudo
# does for a user who is not in the sudoers file) or no.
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
        cat >"$bin/sudo" <<STAND_IN
#!/bin/sh
echo "sudo \$*" >>"$log"
while [ "\${1#-}" != "\$1" ]; do shift; done
[ \$# -eq 0 ] || exec "\$@"
STAND_IN
    elif [[ $sudo == refuses ]]; then
        cat >"$bin/sudo" <<STAND_IN
#!/bin/sh
echo "sudo \$*" >>"$log"
case "\$1" in -n) echo "sudo: a password is required" >&2 ;;
*) echo "someone is not in the sudoers file." >&2 ;; esac
exit 1
STAND_IN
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

# A user with neither root nor sudo, or whom sudo refuses (asked without a
# terminal, so sudo cannot prompt), and nothing installed: every script
# that needs packages ends with the plain message, and goes through no sudo.
stand_ins "$work/user" 1000 no
stand_ins "$work/refused" 1000 refuses
for who in user refused; do
    for script in install-deps.sh demo.sh test.sh fps.sh pictures.sh windows.sh web.sh bench.sh; do
        rm -f "$log"
        status=0
        output=$(cd "$work" && PATH="$work/$who:$no_sudo" bash "$source/scripts/$script" 2>&1 </dev/null) ||
            status=$?
        [[ $status -ne 0 ]] || fail "$who: $script: succeeded without root"
        [[ $output == *root* && $output == *sudo* ]] ||
            fail "$who: $script: no word of root and sudo: $output"
        [[ $output != *"command not found"* ]] || fail "$who: $script: a command not found: $output"
        [[ $output != *Installing* ]] || fail "$who: $script: said Installing, and could not: $output"
        [[ $output != *"running them through sudo"* ]] || fail "$who: $script: went through sudo: $output"
        [[ $script != test.sh || $output == *"Without root"* ]] ||
            fail "$who: $script: no word of how to run the rest without root: $output"
        ! grep -qE 'apt-get .*install' "$log" 2>/dev/null || fail "$who: $script: ran apt-get install"
        ! grep -qvE '^sudo -n true' "$log" 2>/dev/null ||
            fail "$who: $script: went through sudo: $(cat "$log")"
    done
done

if [[ $failures -gt 0 ]]; then
    echo "$failures failures"
    exit 1
fi
echo "every apt-get waits for the lock; without root every script says how to get it"
