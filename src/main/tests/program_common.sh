# Shared by the program-level tests: counting failures, and finding the program's window by its title.
# Sourced, not run.
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Prints the id of the program's window once it is mapped; fails after 20 s.
wait_for_window() {
  for _ in $(seq 1 200); do
    id=$(xdotool search --name "^Harrowmark: Cinder Front Unbound$" 2>/dev/null | head -n 1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
