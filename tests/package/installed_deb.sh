#!/usr/bin/env bash
# The Debian package as a sysop gets it: lintian finds no error and no warning in it, it holds
# every program, manual page and example of the tree, and installed into a throwaway root
# (a dpkg database of its own; the machine's packages are never touched) it gives a door that
# reaches its menu and a skarnvik-info that reads an example, and it removes cleanly.
# usage: tests/package/installed_deb.sh PACKAGE.deb
set -euo pipefail
deb=$(realpath "$1")
cd "$(dirname "$0")/../.."
fail() { echo "installed_deb: $*" >&2; exit 1; }

echo "-- lintian"
# Information tags are shown; an error or a warning fails.
if ! report=$(lintian --fail-on error,warning --display-info "$deb" 2>&1); then
  echo "$report"
  fail "lintian reports an error or a warning"
fi
grep -v 'running with root privileges' <<<"$report" | grep '^[A-Z]:' || true

echo "-- contents"
contents=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|')
for tool in tools/*.cpp; do
  name=$(basename "$tool" .cpp)
  grep -qx "/usr/bin/$name" <<<"$contents" || fail "/usr/bin/$name is missing"
done
grep -qx /usr/bin/skarnvik <<<"$contents" || fail "/usr/bin/skarnvik is missing"
for page in man/*.[1-8]; do
  name=$(basename "$page")
  grep -qx "/usr/share/man/man${name##*.}/$name.gz" <<<"$contents" || fail "man page $name.gz is missing"
done
while IFS= read -r example; do
  grep -qx "/usr/share/skarnvik/$example" <<<"$contents" || fail "/usr/share/skarnvik/$example is missing"
done < <(find examples -type f | sort)
for document in docs/*; do
  [ -f "$document" ] || continue
  grep -qx "/usr/share/doc/skarnvik/${document#docs/}" <<<"$contents" || fail "$document is missing"
done
grep -q '/skarnvik/SKARNV\.OVR$' <<<"$contents" || fail "SKARNV.OVR is missing"

# What the machine has of the package before: it must be the same afterwards.
machine_state() {
  dpkg-query -W -f='${Status} ${Version}\n' skarnvik 2>/dev/null || true
  find /usr/bin /usr/local/bin -maxdepth 1 -name 'skarnvik*' -exec md5sum {} + 2>/dev/null || true
}
machine_before=$(machine_state)

echo "-- installed into a throwaway root"
root=$(mktemp -d)
node=$(mktemp -d)
trap 'rm -rf "$root" "$node"' EXIT
admin=$root/var/lib/dpkg
mkdir -p "$admin/info" "$admin/updates"
: >"$admin/status"
# The throwaway database knows none of the machine's libraries, so dependencies are not
# checked against it; the programs run with the machine's libraries.
throwaway_dpkg() {
  local out
  out=$(dpkg --instdir="$root" --admindir="$admin" --force-not-root --force-script-chrootless \
    --log=/dev/null "$@" 2>&1) || fail "dpkg $*: $out"
}
throwaway_dpkg --force-depends -i "$deb"
[ "$(dpkg-query --admindir="$admin" -W -f='${Status}' skarnvik)" = "install ok installed" ] ||
  fail "the throwaway root does not record the package as installed"
# The programs run with a PATH without the root's bin/: the door finds its module from where
# it is installed.
run() { env PATH=/usr/bin:/bin SKARNV_SYSLOG=off SKARNV_SYSOP=off "$@"; }
examples=$root/usr/share/skarnvik/examples
(cd "$examples/wwiv" && run "$root/usr/bin/skarnvik-info" SKARNV.CFG) | grep -qx "UserName: Kenji Watanabe" ||
  fail "the installed skarnvik-info does not read the installed example"
module=$(cd "$examples/wwiv" && run "$root/usr/bin/skarnvik-info" SKARNV.CFG | sed -n 's/^PromptTexts: //p')
[[ "$module" == "$root"/usr/lib/*/skarnvik/SKARNV.OVR ]] ||
  fail "skarnvik-info does not find the installed module: '$module'"
cp -r "$examples/gap/." "$node"
(cd "$node" && { printf q; sleep 1; } | run "$root/usr/bin/skarnvik" --com1=stdio SKARNV.CFG >caller.out 2>caller.err) ||
  fail "the installed door failed: $(cat "$node/caller.err")"
grep -q "Your choice" "$node/caller.out" || fail "the installed door did not reach its menu: $(cat "$node/caller.out")"
run "$root/usr/bin/skarnvik-list" export html --dir "$node" --out "$node/boards.html" ||
  fail "the installed skarnvik-list could not export the example's list"
grep -q "<title>" "$node/boards.html" || fail "the installed skarnvik-list wrote no page"
# The shipped timers and services as systemd reads them, with their programs and manual
# pages where the throwaway root has them.
units=$(mktemp -d)
trap 'rm -rf "$root" "$node" "$units"' EXIT
for unit in "$examples"/systemd/*.service "$examples"/systemd/*.timer; do
  sed "s|/usr/bin/|$root/usr/bin/|g" "$unit" >"$units/$(basename "$unit")"
done
MANPATH=$root/usr/share/man systemd-analyze verify "$units"/* ||
  fail "systemd-analyze verify finds fault with the units in examples/systemd"
for program in "$root"/usr/bin/*; do
  run "$program" --version >/dev/null || fail "$(basename "$program") --version failed"
done

throwaway_dpkg -P skarnvik
left=$(find "$root" -path "$admin" -prune -o -type f -print)
[ -z "$left" ] || fail "removing the package left files behind: $left"

[ "$(machine_state)" = "$machine_before" ] || fail "the machine's own skarnvik package or programs changed"
echo "-- the package installs, runs and removes in a throwaway root"
