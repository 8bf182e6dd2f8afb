# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Fresh Debian roots for the tests, made from this machine's own apt sources:
# sourced by scripts/test-package and scripts/test-on (bash, set -eu).
#   debian_suite NAME             bookworm or trixie, for debian12, 12, bookworm...
#   root_sources SUITE            "URI SUITE" lines: this machine's Debian sources, moved to SUITE
#   root_apt_options              fills apt_options (-o ...) with the host's settings apt needs
#   root_base SUITE TAR [PKG...]  a debootstrap minbase root kept as TAR, made anew when
#                                 the archive's Release file for SUITE changes
#   root_unpack TAR DIR SUITE     a fresh copy of it in DIR, apt pointed at the archive
#   root_remove DIR               removes a root, unless something is still mounted in it

# Named for the script that sources this, also in the shells it hands say and fail to.
export qv_script=${qv_script:-${0##*/}}
say() { printf '%s: %s\n' "$qv_script" "$*" >&2; }
fail() { say "FAILED: $*"; exit 1; }

# This machine's release, from the file every Debian has.
host_suite() { (. /etc/os-release && echo "${VERSION_CODENAME:-}"); }

debian_suite() {
  case "$1" in
    debian12 | 12 | bookworm) echo bookworm ;;
    debian13 | 13 | trixie) echo trixie ;;
    *) return 1 ;;
  esac
}

# "URI SUITE" for each enabled source of this machine's apt, one-line
# (sources.list) and deb822 (.sources) formats alike.
apt_sources() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    awk '$1 == "deb" { i = 2; if ($2 ~ /^\[/) { while ($i !~ /\]$/) i++; i++ } print $i, $(i + 1) }' "$f"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk 'function flush() { if (types ~ /(^| )deb( |$)/ && enabled != "no") { n = split(uris, u, " "); m = split(suites, s, " ");
                                for (i = 1; i <= n; i++) for (j = 1; j <= m; j++) print u[i], s[j] } types = uris = suites = ""; enabled = "yes" }
         BEGIN { enabled = "yes" }
         /^[ \t]*$/ { flush(); next }
         /^#/ { next }
         { key = tolower($1); sub(/^[^:]*:[ \t]*/, "") }
         key == "types:" { types = $0 } key == "uris:" { uris = $0 } key == "suites:" { suites = $0 } key == "enabled:" { enabled = tolower($0) }
         END { flush() }' "$f"
  done
}

# Only this machine's Debian suites (a third-party source has no keyring in a
# root), each moved to SUITE: bookworm-security becomes trixie-security.
root_sources() {
  local host
  host=$(host_suite)
  [ -n "$host" ] || fail "/etc/os-release names no VERSION_CODENAME"
  apt_sources | awk -v h="$host" -v s="$1" '$2 == h || $2 == h "-updates" || $2 == h "-security" {
    sub("^" h, s, $2); print $1, $2 }' | sort -u
}

root_mirror() { root_sources "$1" | awk -v s="$1" '$2 == s {print $1; exit}'; }

# The host's apt settings that decide whether the mirror can be reached and read.
root_apt_options() {
  local key value
  apt_options=()
  for key in Acquire::http::Proxy Acquire::https::Proxy Acquire::Check-Valid-Until Acquire::Check-Date; do
    value=$(apt-config dump "$key" | sed -n "s/^$key \"\(.*\)\";$/\1/p" | head -1)
    [ -n "$value" ] && apt_options+=(-o "$key=$value")
  done
  return 0
}

root_base() {
  local suite=$1 tar=$2 mirror release staging
  shift 2
  mirror=$(root_mirror "$suite")
  [ -n "$mirror" ] || fail "no Debian source in this machine's apt configuration (/etc/apt/sources.list*)"
  root_apt_options
  # The archive's Release file says when the release changed (a point release):
  # a root made before that is made anew. Offline, the kept one serves.
  release=$(mktemp)
  if /usr/lib/apt/apt-helper "${apt_options[@]}" download-file "$mirror/dists/$suite/Release" "$release" >/dev/null 2>&1; then
    if [ -f "$tar" ] && ! cmp -s "$release" "$tar.release"; then
      say "the $suite archive has a new Release file: making its root anew"
      rm -f "$tar"
    fi
  elif [ ! -f "$tar" ]; then
    rm -f "$release"
    fail "cannot read $mirror/dists/$suite/Release"
  fi
  if [ ! -f "$tar" ]; then
    say "making a $suite minbase root with debootstrap from $mirror (about a minute)"
    mkdir -p "$(dirname "$tar")"
    staging=$(mktemp -d "$(dirname "$tar")/debootstrap.XXXXXX")
    local include=()
    [ $# -eq 0 ] || include=("--include=$(IFS=,; echo "$*")")
    if ! debootstrap --variant=minbase "${include[@]}" "$suite" "$staging" "$mirror" >"$tar.log" 2>&1; then
      tail -20 "$tar.log" >&2
      rm -rf --one-file-system "$staging" "$release"
      fail "debootstrap $suite"
    fi
    # Written aside and renamed: a run cut short leaves no half tarball to trust.
    tar -C "$staging" -cf "$tar.part" .
    mv "$tar.part" "$tar"
    rm -rf --one-file-system "$staging"
  fi
  if [ -s "$release" ]; then mv "$release" "$tar.release"; else rm -f "$release"; fi
}

root_unpack() {
  local tar=$1 dir=$2 suite=$3 f
  tar -C "$dir" -xf "$tar"
  # The root folder of a system, whatever mode the tarball's "." has: every
  # user walks through it (man-db's postinst runs mandb as user man).
  chmod 755 "$dir"
  cp /etc/resolv.conf "$dir/etc/resolv.conf" 2>/dev/null || true
  root_sources "$suite" |
    awk '{print "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg]", $1, $2, "main"}' \
      >"$dir/etc/apt/sources.list"
  rm -f "$dir"/etc/apt/sources.list.d/*
  # The host's apt settings that belong to no package (a proxy, the mirror's
  # rules); one of a package would stop dpkg at a conffile prompt. Not
  # docker-clean: it empties the package cache that is kept between runs.
  for f in /etc/apt/apt.conf.d/*; do
    if [ ! -f "$f" ] || [ "${f##*/}" = docker-clean ]; then continue; fi
    dpkg -S "$f" >/dev/null 2>&1 || cp "$f" "$dir/etc/apt/apt.conf.d/"
  done
}

root_remove() {
  # Never remove through a mount that is still there (it could be the host's /dev).
  if findmnt -rn -o TARGET | grep -q "^$1/"; then
    say "mounts left under $1: not removing it"
  else
    rm -rf --one-file-system "$1"
  fi
}
