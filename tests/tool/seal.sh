# seal/unseal/dump of a package for students: the round trip gives back the
# same files, the sealed file shows none of the package, and a wrong password
# or a changed byte is refused in Russian with nothing written.
source "$(dirname "$0")/lib.bash"
cd "$WORK"
export LC_ALL=C.UTF-8
FAST=(--cost 1,8)

mkdir pkg
cp "$EXAMPLES/geography.tst" "$EXAMPLES/flag_russia.bmp" "$EXAMPLES/flag_france.bmp" pkg/

run bash -c "printf 'тайна\n' | '$TOOL' seal pkg/geography.tst -o sealed.tstx --password-stdin ${FAST[*]}"
expect "seal: exit 0" [ "$status" -eq 0 ]
expect "seal: quiet" is_empty "$WORK/err"
expect "seal: no question text" lacks sealed.tstx "$(iconv -f utf-8 -t cp1251 <<<'Эльбрус' | tr -d '\n')"
expect "seal: no keys" lacks sealed.tstx "RightAnswer"
expect "seal: no picture name" lacks sealed.tstx "flag_russia"

run bash -c "printf 'тайна\n' | '$TOOL' dump sealed.tstx --password-stdin"
expect "dump: exit 0" [ "$status" -eq 0 ]
"$TOOL" dump pkg/geography.tst >plain.json
expect "dump: same JSON as the plain package" cmp -s "$WORK/out" plain.json

mkdir back
run bash -c "printf 'тайна\r\n' | '$TOOL' unseal sealed.tstx -o back/geography.tst --password-stdin"
expect "unseal: exit 0 (CR LF line end dropped)" [ "$status" -eq 0 ]
expect "unseal: package byte for byte" cmp -s back/geography.tst pkg/geography.tst
expect "unseal: picture beside it" cmp -s back/flag_russia.bmp pkg/flag_russia.bmp
expect "unseal: second picture" cmp -s back/flag_france.bmp pkg/flag_france.bmp

run bash -c "printf 'тайна\n' | '$TOOL' unseal sealed.tstx -o back/geography.tst --password-stdin"
expect "unseal again: refused" [ "$status" -eq 1 ]
expect "unseal again: says it exists" contains "$WORK/err" "уже существует"

mkdir wrong
run bash -c "printf 'другой\n' | '$TOOL' unseal sealed.tstx -o wrong/g.tst --password-stdin"
expect "wrong password: exit 1" [ "$status" -eq 1 ]
expect "wrong password: Russian message" contains "$WORK/err" "Неверный пароль теста."
expect "wrong password: nothing written" [ -z "$(ls -A wrong)" ]

cp sealed.tstx changed.tstx
size=$(stat -c %s changed.tstx)
perl -e 'open(F, "+<", $ARGV[0]) or die; seek(F, $ARGV[1], 0); read(F, $b, 1);
           seek(F, $ARGV[1], 0); print F chr(ord($b) ^ 1); close(F)' changed.tstx $((size - 40))
differs() { ! cmp -s "$1" "$2"; }
expect "changed byte: the file differs" differs changed.tstx sealed.tstx
run bash -c "printf 'тайна\n' | '$TOOL' unseal changed.tstx -o wrong/g.tst --password-stdin"
expect "changed byte: exit 1" [ "$status" -eq 1 ]
expect "changed byte: says damaged" contains "$WORK/err" "повреждён"
expect "changed byte: nothing written" [ -z "$(ls -A wrong)" ]

run bash -c "printf 'тайна\n' | '$TOOL' dump pkg/geography.tst --password-stdin"
expect "dump of a plain package with a password: refused" [ "$status" -eq 1 ]
expect "dump of a plain package: says why" contains "$WORK/err" "не пакет для учеников"

rm pkg/flag_france.bmp
run bash -c "printf 'тайна\n' | '$TOOL' seal pkg/geography.tst -o missing.tstx --password-stdin ${FAST[*]}"
expect "missing picture: exit 1" [ "$status" -eq 1 ]
expect "missing picture: named" contains "$WORK/err" "flag_france.bmp"
expect "missing picture: nothing written" [ ! -e missing.tstx ]

run bash -c "printf '\n' | '$TOOL' seal '$EXAMPLES/geography.tst' -o empty.tstx --password-stdin ${FAST[*]}"
expect "empty password: refused" [ "$status" -eq 1 ]
expect "empty password: nothing written" [ ! -e empty.tstx ]

run "$TOOL" seal "$EXAMPLES/geography.tst" -o x.tstx --cost 99,8
expect "cost beyond the cap: usage" [ "$status" -eq 2 ]
run "$TOOL" unseal sealed.tstx
expect "unseal without -o: usage" [ "$status" -eq 2 ]

# The terminal: asked twice without echo, and a mismatch writes nothing.
if command -v python3 >/dev/null; then
    cat >askpass.py <<'PY'
import os, pty, sys, time
tool, out, first, second = sys.argv[1:5]
pid, fd = pty.fork()
if pid == 0:
    os.execv(tool, [tool, "seal", os.environ["PKG"], "-o", out, "--cost", "1,8"])
seen = b""
for answer in (first, second):
    while b": " not in seen.split(b"\n")[-1]:
        seen += os.read(fd, 1024)
    os.write(fd, answer.encode() + b"\n")
    time.sleep(0.2)
    seen += b"\n"
try:
    while True:
        chunk = os.read(fd, 1024)
        if not chunk:
            break
        seen += chunk
except OSError:
    pass
_, status = os.waitpid(pid, 0)
sys.stdout.buffer.write(seen)
sys.exit(os.waitstatus_to_exitcode(status))
PY
    export PKG="$EXAMPLES/geography.tst"
    run python3 askpass.py "$TOOL" tty.tstx "секрет-1" "секрет-1"
    expect "terminal: sealed" [ "$status" -eq 0 ]
    expect "terminal: asked twice" contains "$WORK/out" "Повторите пароль теста"
    expect "terminal: no echo" lacks "$WORK/out" "секрет"
    run bash -c "printf 'секрет-1\n' | '$TOOL' dump tty.tstx --password-stdin"
    expect "terminal: the typed password opens it" [ "$status" -eq 0 ]
    run python3 askpass.py "$TOOL" tty2.tstx "один" "другой"
    expect "terminal mismatch: refused" [ "$status" -eq 1 ]
    expect "terminal mismatch: nothing written" [ ! -e tty2.tstx ]
fi

finish seal
