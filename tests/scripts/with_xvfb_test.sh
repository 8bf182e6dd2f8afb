#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/with-xvfb hands back its command's exit status and removes its
# folder, also when the X server ends with an error as it is stopped.
#   with_xvfb_test.sh PATH-TO-with-xvfb
set -euo pipefail
with_xvfb=$1
fail() { echo "FAILED: $*" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# An X server that ends with status 1 when told to stop.
mkdir "$work/bin"
cat >"$work/bin/Xvfb" <<EOF
#!/usr/bin/env bash
$(command -v Xvfb) "\$@" &
x=\$!
trap 'kill \$x; wait \$x; exit 1' TERM
wait \$x
EOF
chmod +x "$work/bin/Xvfb"

for server in plain failing; do
  path=$PATH
  [ "$server" = plain ] || path=$work/bin:$PATH
  for want in 0 3; do
    got=0
    PATH=$path "$with_xvfb" sh -c 'echo "${XAUTHORITY%/auth}" >"$1"; exit "$2"' sh "$work/folder" "$want" || got=$?
    [ "$got" = "$want" ] || fail "$server server, command status $want: with-xvfb ended with $got"
    folder=$(cat "$work/folder")
    [ -n "$folder" ] && [ ! -e "$folder" ] || fail "$server server, command status $want: $folder left behind"
    rm -f "$work/folder"
  done
done
echo "passed"
