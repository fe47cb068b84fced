# Files from strangers, opened the way the windows open them: hint pages that
# name /dev/zero, a FIFO or files outside their folder, hint names that climb
# out of the package's folder, metafiles whose text injects SVG, a sparse
# 2 GB "picture" in a package being saved, and a FIFO in the place of
# test.log. Each case must end within its time limit, stay under its memory
# limit, and refuse (or show as missing) what it must not read.
#   bash hostile-files.sh kvelta-hostile-files kvelta-tool
source "$(dirname "$0")/lib.bash"
cd "$WORK"
if [ ! -x /usr/bin/time ]; then
    echo "hostile-files: /usr/bin/time is missing (Debian package time)" >&2
    exit 1
fi
# Seconds and peak memory (MB) allowed to one case: a viewer or a loader
# that waits on a FIFO or reads /dev/zero exceeds them by far.
SECONDS_LIMIT=30
MB_LIMIT=${HOSTILE_FILES_MB_LIMIT:-400}

# run NAME COMMAND...: runs one case, leaving its output in out.txt and its
# exit code in $rc; checks the time and the memory.
run() {
    local name=$1
    shift
    /usr/bin/time -v -o time.txt timeout -k 5 "$SECONDS_LIMIT" "$@" >out.txt 2>err.txt
    rc=$?
    local peak_kb seconds
    peak_kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' time.txt)
    seconds=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' time.txt)
    printf '%-34s %8s MB %9s s  exit %3d  %s\n' "$name" "$(awk -v k="${peak_kb:-0}" \
        'BEGIN { printf "%.1f", k / 1024 }')" "$seconds" "$rc" "$(head -c 100 out.txt)"
    # 0 done, 1 refused; 124 and 137 are the time limit, others a crash.
    expect "$name: ends in time, no crash" [ "$rc" -le 1 ]
    expect "$name: memory under $MB_LIMIT MB" [ "${peak_kb:-0}" -lt $((MB_LIMIT * 1024)) ]
}

# A small red picture outside the hint's folder, and one inside.
mkdir -p pkg/hints outside
python3 - <<'PY'
import struct, zlib
def png(path, rgb, w=40, h=30):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\0" + bytes(rgb) * w for _ in range(h))
    open(path, "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                           + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
png("outside/red.png", (255, 0, 0))
png("pkg/hints/green.png", (0, 200, 0))
PY
mkfifo pkg/hints/pipe.png pkg/hints/pipe.html pkg/test.log
ln -s "$WORK/outside/red.png" pkg/hints/link.png
echo 'secret' >outside/secret.html

# 1. Hint pages that name what is no picture of theirs.
page() { printf '<html><body><p>%s</p><img src="%s"></body></html>' "$1" "$2" >"pkg/hints/$1.html"; }
page zero /dev/zero
page fifo pipe.png
page climb ../../outside/red.png
page absolute "$WORK/outside/red.png"
page symlink link.png
page fine green.png
for p in zero fifo climb absolute symlink fine; do
    run "hint page <img> $p" "$HELPER" help "pkg/hints/$p.html"
    expect "hint page $p: shown" [ "$rc" -eq 0 ]
done
# Links followed from a hint page.
printf '<html><body><a href="pipe.html">fifo</a></body></html>' >pkg/hints/links.html
run "hint link to a FIFO" "$HELPER" follow pkg/hints/links.html pipe.html
expect "hint link to a FIFO: not followed" grep -q '^shown links.html' out.txt
run "hint link out of the folder" "$HELPER" follow pkg/hints/links.html ../../outside/secret.html
expect "hint link out of the folder: not followed" grep -q '^shown links.html' out.txt
run "hint link to /dev/zero" "$HELPER" follow pkg/hints/links.html /dev/zero
expect "hint link to /dev/zero: not followed" grep -q '^shown links.html' out.txt
run "hint page that is a FIFO" "$HELPER" help pkg/hints/pipe.html
expect "hint page that is a FIFO: refused" [ "$rc" -eq 1 ]

# 12. Hint names that leave the package's folder.
for name in '..\..\outside\secret.html' '../outside/secret.html' 'hints/../../outside/secret.html'; do
    run "hint name $name" "$HELPER" hint "$WORK/pkg" "$name"
    expect "hint name $name: missing" grep -qx missing out.txt
done
run "hint name /etc/passwd" "$HELPER" hint "$WORK/pkg" /etc/passwd
expect "hint name /etc/passwd: missing" grep -qx missing out.txt

# 2. Metafiles whose text injects SVG naming a picture outside, and a FIFO.
python3 - "$WORK" <<'PY'
import struct, sys
work = sys.argv[1]
W, H = 100, 80
def emf_record(kind, payload=b""):
    return struct.pack("<II", kind, 8 + len(payload)) + payload
def emf_text(text):
    s = text.encode("utf-16-le"); n = len(text); pad = (4 - len(s) % 4) % 4
    payload = struct.pack("<iiiiIff", 0, 0, W, H, 1, 1.0, 1.0)
    payload += struct.pack("<iiIIIiiiiI", 10, 10, n, 76, 0, 0, 0, W, H, 76 + len(s) + pad)
    return emf_record(84, payload + s + b"\0" * pad + struct.pack("<%dI" % n, *([8] * n)))
def emf(path, text):
    records = [emf_text(text), emf_record(14, struct.pack("<III", 0, 16, 20))]
    body = b"".join(records)
    header = struct.pack("<IIiiiiiiiiIIIIHHIIIiiii", 1, 88, 0, 0, W - 1, H - 1, 0, 0,
                         round(W * 31.25) - 1, round(H * 31.25) - 1, 0x464D4520, 0x00010000,
                         88 + len(body), len(records) + 1, 2, 0, 0, 0, 0, 1024, 768, 320, 240)
    open(path, "wb").write(header + body)
def wmf_record(function, body=b""):
    return struct.pack("<IH", 3 + len(body) // 2, function) + body
def wmf(path, text):
    t = text.encode("latin-1"); t += b"\0" * (len(t) % 2)
    records = [wmf_record(0x0103, struct.pack("<h", 8)), wmf_record(0x020B, struct.pack("<hh", 0, 0)),
               wmf_record(0x020C, struct.pack("<hh", H, W)),
               wmf_record(0x0521, struct.pack("<h", len(text.encode("latin-1"))) + t + struct.pack("<hh", 10, 10)),
               wmf_record(0x0000)]
    body = b"".join(records)
    maxrec = max(struct.unpack_from("<I", r)[0] for r in records)
    header = struct.pack("<HHHIHIH", 1, 9, 0x0300, 9 + len(body) // 2, 0, maxrec, 0)
    placeable = struct.pack("<IHhhhhHI", 0x9AC6CDD7, 0, 0, 0, W, H, 96, 0)
    checksum = 0
    for (word,) in struct.iter_unpack("<H", placeable):
        checksum ^= word
    open(path, "wb").write(placeable + struct.pack("<H", checksum) + header + body)
image = '<image x="0" y="0" width="100" height="80" xlink:href="%s"/>'
emf(work + "/inject-file.emf", "]]></text>" + image % (work + "/outside/red.png") + "<text><![CDATA[")
emf(work + "/inject-fifo.emf", "]]></text>" + image % (work + "/pkg/hints/pipe.png") + "<text><![CDATA[")
wmf(work + "/inject-file.wmf", "</text>" + image % (work + "/outside/red.png") + "<text>")
wmf(work + "/inject-fifo.wmf", "</text>" + image % (work + "/pkg/hints/pipe.png") + "<text>")
PY
for m in inject-file.emf inject-fifo.emf inject-file.wmf inject-fifo.wmf; do
    run "metafile $m" "$HELPER" picture "$m"
    expect "metafile $m: shows nothing from outside" \
        bash -c '! grep -q "red [1-9]" out.txt'
done

# 7. A sparse 2 GB "picture" in a package being saved: not copied.
printf 'BM' >outside/huge.bmp
truncate -s 2G outside/huge.bmp
mkdir -p saved
cat >package.json <<JSON
{"Title": "T", "Theme": "T", "Questions": [{"Type": 1, "Question": "Q", "RightAnswer": "1",
 "Answers": ["$WORK/outside/huge.bmp", "$WORK/outside/red.png"]}]}
JSON
run "save with a sparse 2 GB picture" "$TOOL" build saved/p.tst <package.json
expect "sparse 2 GB picture: not copied" [ ! -e saved/huge.bmp ]
expect "a real picture beside it: copied" [ -f saved/red.png ]
run "picture of 2 GB shown" "$HELPER" picture outside/huge.bmp
expect "picture of 2 GB: refused" [ "$rc" -eq 1 ]

# 13. A FIFO in the place of test.log, with and without a reader.
run "test.log is a FIFO, no reader" "$HELPER" log pkg/test.log
exec 9<>pkg/test.log
run "test.log is a FIFO, a reader" "$HELPER" log pkg/test.log
expect "test.log FIFO: nothing written into it" \
    bash -c '! timeout 1 head -c 1 <&9 | grep -q .'
exec 9<&-

finish hostile-files
