#!/usr/bin/env bash
# The platform layer must not know the program: no file below
# <src>/platform includes a header of a program unit (startup, printserver,
# printing, errors, forms, reports, app), by its path or by climbing out
# with "..". Prints every offending line; exits 1 when there is one.
#
#   check_include_direction.sh SRC_DIR
set -euo pipefail
src=${1:?usage: check_include_direction.sh SRC_DIR}
[[ -d "$src/platform" ]] || { echo "no platform folder in $src" >&2; exit 2; }
offenders=$(grep -rnE --include='*.h' --include='*.cpp' \
  '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^">]*\.\./|(startup|printserver|printing|errors|forms|reports|app)/)' \
  "$src/platform" || true)
if [[ -n "$offenders" ]]; then
  echo "The platform layer includes program units:"
  echo "$offenders"
  exit 1
fi
echo "include direction ok"
