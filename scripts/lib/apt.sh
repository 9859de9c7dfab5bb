# Debian packages for the scripts that need them; sourced by them.
#
# ensure_packages PKG...  installs those of the packages named that are
#                         missing, as root: directly, through sudo, or not
#                         at all, saying which are missing and how to get root
# may_use_sudo            whether sudo lets this user in (asked first, so that
#                         a sudo that refuses is never gone through)
# ensure_deb_src          adds deb-src entries, made from the machine's own
#                         deb entries for Debian, when apt has none
# as_root COMMAND...      runs it as root, or says how to get root and exits
#
# Every apt-get waits up to 10 minutes for apt's lock (another apt, or
# unattended upgrades on a fresh desktop), and says so while it waits.

APT_GET=(env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600)

# Why root is needed, and how to get it, for the message of a user who has
# neither root nor a sudo that lets them in.
need_root_message() {
    echo "$0: $1 needs root: run this as root, or through sudo once it lets you in" \
         "(as root: apt-get install sudo && adduser $(id -un) sudo, then log in again;" \
         "where a rule of your own lets you in, run sudo -v first)" >&2
}

# sudo is asked without a password first. Failing that, a member of the
# sudo group, whom Debian's sudo lets in with their password, is asked for
# it, on a terminal; anyone else would only be refused after typing it, so
# is not asked (sudo -v first lets in one whom a rule of their own allows).
# Without a terminal nobody can be asked.
may_use_sudo() {
    command -v sudo >/dev/null || return 1
    sudo -n true 2>/dev/null && return 0
    [[ -t 0 ]] && id -nG | tr ' ' '\n' | grep -qx sudo || return 1
    sudo -v
}

as_root() {
    if [[ $(id -u) -eq 0 ]]; then
        "$@"
    elif may_use_sudo; then
        sudo "$@"
    else
        need_root_message "this"
        exit 1
    fi
}

missing_packages() {
    local package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            echo "$package"
        fi
    done
}

ensure_packages() {
    local missing
    mapfile -t missing < <(missing_packages "$@")
    [[ ${#missing[@]} -gt 0 ]] || return 0
    if [[ $(id -u) -ne 0 ]] && ! may_use_sudo; then
        echo "$0: these Debian packages are missing: ${missing[*]}" >&2
        need_root_message "installing them"
        exit 1
    fi
    echo "Installing: ${missing[*]}"
    as_root "${APT_GET[@]}" update
    as_root "${APT_GET[@]}" install -y --no-install-recommends "${missing[@]}"
}

# The machine's deb entries for Debian's own suites (bookworm,
# bookworm-updates, bookworm-security, ...), as deb-src lines: from
# sources.list and *.list, and from the deb822 *.sources files.
deb_src_lines() {
    local codename
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    [[ -n "$codename" ]] || return 0
    local lists=() sources=()
    [[ -f /etc/apt/sources.list ]] && lists+=(/etc/apt/sources.list)
    for file in /etc/apt/sources.list.d/*.list; do [[ -f "$file" ]] && lists+=("$file"); done
    for file in /etc/apt/sources.list.d/*.sources; do [[ -f "$file" ]] && sources+=("$file"); done
    if [[ ${#lists[@]} -gt 0 ]]; then
        awk -v codename="$codename" '
            $1 == "deb" {
                options = ""; at = 2
                if ($2 ~ /^\[/) { while ($at !~ /\]$/) { options = options $at " "; at++ }
                                  options = options $at " "; at++ }
                if ($(at + 1) == codename || index($(at + 1), codename "-") == 1) {
                    line = "deb-src " options
                    for (i = at; i <= NF; i++) line = line $i (i < NF ? " " : "")
                    print line
                }
            }' "${lists[@]}"
    fi
    if [[ ${#sources[@]} -gt 0 ]]; then
        awk -v codename="$codename" '
            function flush(   u, s, n, m, uri, suite, ok) {
                if (types ~ /(^| )deb( |$)/ && enabled != "no") {
                    n = split(uris, uri, " "); m = split(suites, suite, " ")
                    for (u = 1; u <= n; u++) for (s = 1; s <= m; s++) {
                        ok = suite[s] == codename || index(suite[s], codename "-") == 1
                        if (ok) print "deb-src " (signed != "" ? "[signed-by=" signed "] " : "") \
                                      uri[u] " " suite[s] " " components
                    }
                }
                types = uris = suites = components = signed = enabled = ""
            }
            FNR == 1 { flush() }
            /^[ \t]*#/ { next }
            /^[ \t]*$/ { flush(); next }
            { key = tolower($1); sub(/:$/, "", key); $1 = ""; sub(/^ /, "")
              if (key == "types") types = $0; else if (key == "uris") uris = $0
              else if (key == "suites") suites = $0; else if (key == "components") components = $0
              else if (key == "signed-by") signed = $0; else if (key == "enabled") enabled = tolower($0) }
            END { flush() }' "${sources[@]}"
    fi
}

ensure_deb_src() {
    if apt-get indextargets --format '$(CREATED_BY)' 2>/dev/null | grep -q '^Sources$'; then
        return
    fi
    local entry=/etc/apt/sources.list.d/event-loop-deb-src.list lines
    lines=$(deb_src_lines | sort -u)
    if [[ -z "$lines" ]]; then
        echo "$0: apt has no deb-src entry, and no deb entry for Debian's own suites to make" \
             "one from: add a deb-src line for Debian's archive to /etc/apt/sources.list" >&2
        exit 1
    fi
    echo "apt has no deb-src entry: adding $entry, from the machine's own deb entries:"
    echo "$lines"
    as_root tee "$entry" >/dev/null <<<"$lines"
    as_root "${APT_GET[@]}" update
}
