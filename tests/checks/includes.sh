#!/bin/sh
# The add-in includes only the stand-ins' public headers (<lib/...>), never a file of a
# stand-in's source folder, and no stand-in includes the add-in.
top="$1"
bad=$(grep -rnE '#include *["<][^">]*(src/|platform/)' "$top/lx4" 2>/dev/null)
bad="$bad$(grep -rnE '#include *["<]lx4/' "$top/platform" 2>/dev/null)"
if [ -n "$bad" ]; then
  echo "$bad"
  exit 1
fi
echo "includes keep to the public headers"
