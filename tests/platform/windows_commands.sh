#!/usr/bin/env bash
# korvelin.exe under Wine against the Linux korvelin, command by command: the same rocks point for
# point, both plug-ins listed from Korvelin.xdl64, the same descriptions, buttons pressed, a module
# validated in child processes, output into a folder whose name has spaces and non-ASCII letters,
# and a user's mistake answered with one line and no file.
# Usage: windows_commands.sh EMULATOR... -- KORVELIN_EXE LINUX_KORVELIN SOURCE_DIR
set -uo pipefail
emulator=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do emulator+=("$1"); shift; done
shift
exe=$1 linux=$2 source=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/korvelin-windows-XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0 passes=0
windows() { "${emulator[@]}" "$exe" -q "$@"; }
fail() { echo "FAIL: $1"; failures=$((failures + 1)); }
pass() { echo "ok: $1"; passes=$((passes + 1)); }
points() { grep '^v ' "$1"; }

# Scenes built by both, compared point for point (the OBJ's vertex lines, every digit).
# examples/primitives.json is not among them yet: the stand-in host's ring primitives (cylinder,
# sphere, torus) take sin and cos from mingw-w64's C library, whose x87 versions reduce the angle
# with a 66-bit pi, so a point at a quarter turn gets 6.1230317e-17 where Linux has 6.1232340e-17.
for scene in boulder.json rock-layers.json rock.json; do
  "$linux" -q build "$source/examples/$scene" -o "$work/linux-$scene.obj" >/dev/null 2>"$work/err" ||
    { fail "$scene: the Linux build failed: $(cat "$work/err")"; continue; }
  # The output named as a Windows program is given it: drive Z: (Wine's view of /) and backslashes.
  windows build "$source/examples/$scene" -o "Z:${work//\//\\}\\windows-$scene.obj" >/dev/null 2>"$work/err" ||
    { fail "$scene: korvelin.exe build failed: $(cat "$work/err")"; continue; }
  if [ "$(points "$work/linux-$scene.obj" | wc -l)" -gt 0 ] &&
     cmp -s <(points "$work/linux-$scene.obj") <(points "$work/windows-$scene.obj"); then
    pass "$scene: the same $(points "$work/linux-$scene.obj" | wc -l) points as the Linux build"
  else
    fail "$scene: the points differ from the Linux build's"
  fi
  # The OBJ names its material file as it lies beside it, whatever separators its path was given with.
  if grep -qx "mtllib windows-$scene.mtl" "$work/windows-$scene.obj" && [ -s "$work/windows-$scene.mtl" ]; then
    pass "$scene: the OBJ names its material file beside it"
  else
    fail "$scene: the OBJ's material file line: $(grep -m1 '^mtllib' "$work/windows-$scene.obj")"
  fi
done

# Both plug-ins, from the Windows module file.
info=$(windows info 2>&1)
if grep -q 'Korvelin\.xdl64' <<<"$info" && grep -q '"Korvelin Maker"' <<<"$info" &&
   grep -q '"Korvelin Shader"' <<<"$info"; then
  pass "info lists the Korvelin Maker and the Korvelin Shader from Korvelin.xdl64"
else
  fail "info: $info"
fi

# The same descriptions (the text is the module's resource, read on each platform).
if cmp -s <("$linux" -q describe 2>&1) <(windows describe 2>&1 | tr -d '\r'); then
  pass "describe prints what the Linux build prints"
else
  fail "describe differs from the Linux build's"
fi

# Buttons: Help asks for the document beside the module file; a layer added is saved.
press=$(windows press "$source/examples/boulder.json" --control Help --control "Add Layer" -o "$work/pressed.json" 2>&1)
if grep -q 'would open: .*KorvelinMaker\.pdf' <<<"$press" && grep -q '"Add Layer"' <<<"$press" &&
   [ -s "$work/pressed.json" ]; then
  pass "press: Help names the help document, Add Layer is saved"
else
  fail "press: $press"
fi

# Output into a folder whose name needs UTF-16 on Windows; the file is whole.
folder="$work/Zoë Müller 日本"
mkdir -p "$folder"
if windows build "$source/examples/boulder.json" -o "$folder/rock.obj" >/dev/null 2>"$work/err" &&
   cmp -s <(points "$work/linux-boulder.json.obj") <(points "$folder/rock.obj") &&
   [ -z "$(find "$folder" -name '*.partial-*')" ]; then
  pass "build writes into \"Zoë Müller 日本\" (no temporary file left)"
else
  fail "build into a non-ASCII folder: $(cat "$work/err")"
fi

# A missing scene file: one line naming it, a failing exit code, no output file.
windows build "$work/no-such-scene.json" -o "$work/never.obj" >/dev/null 2>"$work/err"
code=$?
if [ "$code" -ne 0 ] && grep -q 'no-such-scene.json' "$work/err" && [ "$(tr -d '\r' <"$work/err" | wc -l)" -eq 1 ] &&
   [ ! -e "$work/never.obj" ]; then
  pass "a missing scene file: exit $code, one line naming it, nothing written"
else
  fail "a missing scene file: exit $code, $(cat "$work/err")"
fi

# The validator's checks, each in a child process of korvelin.exe.
validate=$(windows validate --strictness 1 2>&1 | tr -d '\r')
if grep -q '^every check passed' <<<"$validate" && grep -q '^shader threads  *pass' <<<"$validate"; then
  pass "validate: every check passed in its own child process"
else
  fail "validate: $validate"
fi

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
