# The examples that point students' machines at a school's server (the
# policy's results store, store sync) use a student's login, never the role
# that owns the database and reads every right answer.
source "$(dirname "$0")/lib.bash"
ROOT=$(realpath "$(dirname "$0")/../..")
owner_role='postgresql://kvelta@'
for doc in "$ROOT/README.md" "$ROOT"/docs/*.md; do
    name=${doc#"$ROOT/"}
    grep -aE -- '--results-store|store sync --store' "$doc" >"$WORK/examples" || true
    expect "$name: machines' examples do not log in as the owner" lacks "$WORK/examples" "$owner_role"
done
grep -ahE -- '--results-store|store sync --store' "$ROOT/README.md" "$ROOT/docs/exam-room.md" >"$WORK/examples"
expect "the machines' examples name the student's login" contains "$WORK/examples" 'postgresql://class7@'
finish docs_roles
