# Saves that the file system refuses: a read-only directory, a read-only file
# system, a read-only file, a file-size limit, a full file system, a path
# that is a directory, a missing directory. Each for the package file and for
# the options store. After each refusal the old file is there byte for byte
# and still loads, no temporary file is left, and the package save reports
# "Unable to write to <file>" (the options store fails silently, by design).
#   bash write-faults.sh HELPER TOOL
source "$(dirname "$0")/lib.bash"
cd "$WORK"

# A package save of variant b over variant a, which must fail in DIR.
# The runner (as_user, a ulimit wrapper) comes first.
package_case() {
    local name=$1 dir=$2
    shift 2
    local file="$dir/old.tst"
    run "$@" "$HELPER" save-packet "$file" 2000 b
    expect "$name: package save fails" [ "$status" -eq 1 ]
    expect "$name: says Unable to write to" contains "$WORK/err" "Unable to write to $file"
    expect "$name: old package byte for byte" same_bytes "$file" "$WORK/ref-a.tst"
    run "$TOOL" check "$file"
    expect "$name: old package loads" [ "$status" -eq 0 ]
    expect "$name: no temporary file left" no_leftovers "$dir"
}

# An options write of variant b over variant a in DIR: nothing changes.
options_case() {
    local name=$1 dir=$2
    shift 2
    local store="$dir/registry.ini"
    run "$@" "$HELPER" write-options "$store" b
    expect "$name: options write returns quietly" [ "$status" -eq 0 ]
    expect "$name: old store byte for byte" same_bytes "$store" "$WORK/ref-a.ini"
    run "$HELPER" read-options "$store"
    expect "$name: old options read back" contains "$WORK/out" "variant a"
    expect "$name: no temporary file left" no_leftovers "$dir"
}

# Reference files: variant a of a 2,000-question package and of the options.
mkdir ref
"$HELPER" save-packet ref/old.tst 2000 a >/dev/null
cp ref/old.tst ref-a.tst
"$HELPER" write-options ref/registry.ini a >/dev/null
cp ref/registry.ini ref-a.ini

fresh_dir() {  # DIR: a directory holding both reference files
    mkdir -p "$1"
    cp ref-a.tst "$1/old.tst"
    cp ref-a.ini "$1/registry.ini"
}

# 1. Read-only directory, for a user whom permissions bind.
fresh_dir rodir
if is_root; then chown -R 65534:65534 rodir; fi
chmod 555 rodir
if as_user test -r rodir/old.tst && ! as_user test -w rodir; then
    package_case "read-only directory" rodir as_user
    options_case "read-only directory" rodir as_user
else
    skip "read-only directory" "no unprivileged user to run as"
fi

# 2. Read-only file system (EROFS binds the superuser too).
if mount_tmpfs rofs 8m; then
    fresh_dir rofs
    mount -o remount,ro rofs
    package_case "read-only file system" rofs
    options_case "read-only file system" rofs
else
    skip "read-only file system" "cannot mount a tmpfs"
fi

# 3. Read-only file in a writable directory: refused even for the superuser.
fresh_dir rofile
chmod 444 rofile/old.tst rofile/registry.ini
package_case "read-only file" rofile
options_case "read-only file" rofile

# 4. File-size limit below the new file (EFBIG; SIGXFSZ ignored as a shell
#    may have it). The package of 2,000 questions is some 300 KB.
limited() { (trap '' XFSZ; ulimit -f 64; "$@"); }
options_limited() { (trap '' XFSZ; ulimit -f 0; "$@"); }
fresh_dir fsize
package_case "file-size limit" fsize limited
options_case "file-size limit" fsize options_limited

# 5. Full file system: a small tmpfs filled to the last block (ENOSPC).
if mount_tmpfs full 2m; then
    fresh_dir full
    dd if=/dev/zero of=full/filler bs=4k 2>/dev/null
    package_case "full file system" full
    options_case "full file system" full
    rm -f full/filler
else
    skip "full file system" "cannot mount a tmpfs"
fi

# 6. The package path is a directory; so is the options store path.
mkdir -p isdir/old.tst isdir/registry.ini
echo keep >isdir/old.tst/inside
echo keep >isdir/registry.ini/inside
run "$HELPER" save-packet isdir/old.tst 10 b
expect "directory path: package save fails" [ "$status" -eq 1 ]
expect "directory path: says Unable to write to" contains "$WORK/err" "Unable to write to isdir/old.tst"
expect "directory path: directory intact" [ "$(cat isdir/old.tst/inside)" = keep ]
run "$TOOL" build isdir/old.tst <<<'{"Title": "x"}'
expect "directory path: kvelta-tool build fails" [ "$status" -eq 1 ]
expect "directory path: kvelta-tool says Unable to write to" contains "$WORK/err" "Unable to write to isdir/old.tst"
run "$HELPER" write-options isdir/registry.ini b
expect "directory path: options write returns quietly" [ "$status" -eq 0 ]
expect "directory path: store directory intact" [ "$(cat isdir/registry.ini/inside)" = keep ]
run "$HELPER" read-options isdir/registry.ini
# Not "no store" (which would start without a password) but an error naming it.
expect "directory path: options not read from a directory" [ "$status" -eq 1 ]
expect "directory path: the store is named as not a file" contains "$WORK/err" "не является обычным файлом"
expect "directory path: no temporary file left" no_leftovers isdir

# 7. Missing directory: a package save fails and creates nothing; the options
#    store makes its own directory (as at first start).
run "$HELPER" save-packet missing/new.tst 10 b
expect "missing directory: package save fails" [ "$status" -eq 1 ]
expect "missing directory: nothing created" [ ! -e missing ]

finish write-faults
