#!/bin/sh
# The host opens and closes the add-in through these exported C symbols.
set -e
library="$1"
for symbol in xlAutoOpen xlAutoClose DllGetClassObject DllCanUnloadNow DllRegisterServer; do
  if ! nm -D --defined-only "$library" | awk '{print $3}' | grep -qx "$symbol"; then
    echo "missing export: $symbol"
    exit 1
  fi
done
echo "all entry points exported"
