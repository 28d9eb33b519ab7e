#!/usr/bin/env bash
# Static checks: C++ formatting, then the client's type check, ESLint and dependency rules.
set -uo pipefail
cd "$(dirname "$0")/.."
status=0
step() { echo "== lint: $1"; shift; "$@" || { echo "!! lint failed: $*"; status=1; }; }

cpp_files() { git ls-files -co --exclude-standard 'host/*.cpp' 'host/*.h' 'service/*.cpp' 'service/*.h'; }
step "clang-format" bash -c "$(declare -f cpp_files); cpp_files | xargs -r clang-format --dry-run --Werror"
if grep -q '"lint"' client/package.json; then
  step "client" bash -c 'cd client && npm run --silent lint'
fi
exit $status
