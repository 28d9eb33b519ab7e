# Sourced by the scripts: the build settings (config/parlint.env, or the file PARLINT_CONFIG names)
# as shell variables of the same names. Plain KEY=value lines, like CMake and Vite read them.
parlint_settings_file=${PARLINT_CONFIG:-config/parlint.env}
[ -f "$parlint_settings_file" ] || { echo "settings: $parlint_settings_file is missing" >&2; exit 1; }
while IFS= read -r parlint_line || [ -n "$parlint_line" ]; do
  case "$parlint_line" in '' | '#'*) continue ;; esac
  [[ "$parlint_line" =~ ^([A-Z0-9_]+)=(.*)$ ]] || { echo "settings: bad line: $parlint_line" >&2; exit 1; }
  printf -v "${BASH_REMATCH[1]}" '%s' "${BASH_REMATCH[2]}"
done <"$parlint_settings_file"
unset parlint_line
