# kvelta-tool policy: the help, and the refusal of an ordinary account, with
# the real user id (the writing itself is checked in-process on a file of the
# test's own: tests/core/policy_command_test.cpp). Nothing here writes the
# machine's file.
source "$(dirname "$0")/lib.bash"
cd "$WORK"
# The machine's file as this build was configured (CMake gives the path).
policy_file=${KVELTA_MACHINE_REGISTRY_FILE:-/etc/kvelta/registry.ini}
policy_dir=$(dirname "$policy_file")

run "$TOOL" policy --help
expect "policy --help: exit 0" [ "$status" -eq 0 ]
for word in "show" "--exam-mode" "--password-stdin" "0644" "root" "--test-password-group" "0640"; do
    expect "policy --help mentions $word" contains "$WORK/out" "$word"
done
run "$TOOL" policy
expect "policy without a command: exit 2" [ "$status" -eq 2 ]
run "$TOOL" policy set --exam-mode maybe
expect "policy set with a bad value: exit 2" [ "$status" -eq 2 ]

if [ ! -e "$policy_file" ]; then
    run "$TOOL" policy show
    expect "policy show without a policy: exit 0" [ "$status" -eq 0 ]
    expect "policy show without a policy: says so" contains "$WORK/out" "No machine policy"
fi

# An account that is not root is refused before anything is asked or written.
# (Only where that account can reach the tool: a checkout under /root cannot.)
as_nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null &&
    (cd / && as_nobody "$TOOL" --help >/dev/null 2>&1); then
    before=$(ls -la "$policy_dir" 2>&1)
    run as_nobody "$TOOL" policy set --password-stdin --exam-mode 1 <<<"secret"
    expect "policy set as nobody: exit 1" [ "$status" -eq 1 ]
    expect "policy set as nobody: refused" contains "$WORK/err" "only root may change the machine policy"
    expect "policy set as nobody: nothing changed" [ "$(ls -la "$policy_dir" 2>&1)" = "$before" ]
fi

finish policy
