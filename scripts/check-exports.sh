#!/usr/bin/env bash
# Verifies that a module file exports exactly c4d_main, g_maxon and g_CpuYieldDelegate.
# Usage: check-exports.sh elf|pe MODULE_FILE
set -euo pipefail
kind=$1
file=$2
expected=$'c4d_main\ng_CpuYieldDelegate\ng_maxon'
case "$kind" in
  elf)
    actual=$(nm -D --defined-only "$file" | awk '{print $3}' | grep -v '^$' | LC_ALL=C sort) ;;
  pe)
    # The export table's name section lists one exported name per line after "[Ordinal/Name Pointer] Table".
    actual=$(x86_64-w64-mingw32-objdump -p "$file" |
      awk '/\[Ordinal\/Name Pointer\] Table/{on=1; next} on && NF==0{on=0} on{print $NF}' | LC_ALL=C sort) ;;
  *) echo "check-exports: unknown kind '$kind'" >&2; exit 2 ;;
esac
if [ "$actual" != "$expected" ]; then
  echo "check-exports: $file exports an unexpected set of symbols:" >&2
  echo "$actual" >&2
  exit 1
fi
echo "check-exports: $file exports exactly c4d_main, g_CpuYieldDelegate, g_maxon"
