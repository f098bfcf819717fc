#!/usr/bin/env bash
# Fetches and unpacks one of Debian's source packages, Debian's patches
# applied, into DEST: the newest version of the given upstream release that
# the source lists offer and the mirror still holds. Does nothing when DEST
# holds it already. The source lists come from scripts/setup-debian.sh; apt
# checks every file against the signed lists, dpkg-source against the .dsc.
#   scripts/debian-source.sh PACKAGE UPSTREAM_VERSION DEST
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: $0 PACKAGE UPSTREAM_VERSION DEST" >&2; exit 2; }
package=$1 upstream=$2 dest=$3
stamp="$dest/.debian-source"
[ -f "$stamp" ] && exit 0

# Newest first; a version the lists name but the mirror no longer holds is
# passed over for the one before it.
mapfile -t versions < <(apt-cache showsrc --only-source "$package" 2>/dev/null |
  sed -n 's/^Version: //p' | sort -u -V -r)
candidates=()
for version in "${versions[@]}"; do
  bare=${version#*:}
  [ "${bare%-*}" = "$upstream" ] && candidates+=("$version")
done
if [ ${#candidates[@]} -eq 0 ]; then
  echo "Debian's source lists offer no $package $upstream; run scripts/setup-debian.sh as root (it adds them)." >&2
  exit 1
fi

mkdir -p "$(dirname "$dest")"
work=$(mktemp -d "$(dirname "$dest")/.fetch-$package.XXXXXX")
trap 'rm -rf "$work"' EXIT
for version in "${candidates[@]}"; do
  rm -rf "${work:?}"/*
  if (cd "$work" && apt-get source -qq --only-source "$package=$version" >log 2>&1); then
    rm -rf "$dest"
    mv "$work/$package-$upstream" "$dest"
    echo "$package $version" >"$stamp"
    echo "$package $version: Debian's source, Debian's patches applied, in $dest"
    exit 0
  fi
  echo "$package $version could not be fetched:" >&2
  grep -E '^(E|W): ' "$work/log" | grep -v unsandboxed >&2 || true
done
exit 1
