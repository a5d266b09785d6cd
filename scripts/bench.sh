#!/usr/bin/env bash
# Measures the engine's speed: builds zentrope-render in a release build, renders the corpus
# movies that stress the rasteriser and our own benchmark movies at the stage's size and at
# 1280x720, exports acid-large at 1280x720 to MP4 (frames per second against the movie's
# own rate), prints a table and keeps the run in build/bench.json, showing the change since
# the run kept there before. A second table shows what filters cost: each corpus movie with
# filters drawn whole on every frame at 1280x720, with its filters and without them.
#
#   scripts/bench.sh [--frames N] [--repeat N] [--quality low|medium|high] [--threads N]
#
# --repeat runs each case N times and keeps the fastest median (the machine may be busy).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ZT_BENCH_BUILD:-$root/build}"
corpus="${ZT_CORPUS_DIR:-$root/../shared/corpus}"
frames=60
repeat=1
quality=high
threads=""
while [ $# -gt 0 ]; do
    case "$1" in
    --frames) frames="$2"; shift 2 ;;
    --repeat) repeat="$2"; shift 2 ;;
    --quality) quality="$2"; shift 2 ;;
    --threads) threads="$2"; shift 2 ;;
    *) echo "usage: scripts/bench.sh [--frames N] [--repeat N] [--quality Q] [--threads N]" >&2
       exit 2 ;;
    esac
done

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target zentrope-render >/dev/null
tool="$build/zentrope-render"
movies="$build/bench-movies"
python3 "$root/scripts/bench-movies.py" "$movies"

cases=()
for name in from_shumway__acid__acid-large visual__simple_shapes__heavy_tesselation; do
    if [ -f "$corpus/visual/$name/test.swf" ]; then
        cases+=("$name=$corpus/visual/$name/test.swf")
    else
        echo "bench: $name skipped (no corpus at $corpus)" >&2
    fi
done
for name in gradient cartoon ui; do
    cases+=("$name=$movies/$name.swf")
done

results="$(mktemp)"
exported="$(mktemp -d)"
trap 'rm -rf "$results" "$exported"' EXIT
extra=()
[ -n "$threads" ] && extra+=(--threads "$threads")
for entry in "${cases[@]}"; do
    name="${entry%%=*}"
    file="${entry#*=}"
    for size in 550x400 1280x720; do
        for ((i = 0; i < repeat; i++)); do
            line="$("$tool" "$file" --bench --json --frames "$frames" --size "$size" \
                --quality "$quality" "${extra[@]}")"
            printf '%s\t%s\t%s\n' "$name" "$size" "$line" >>"$results"
        done
    done
done

# What filters cost: the same movie drawn with and without them, every frame whole.
filter_results="$(mktemp)"
trap 'rm -rf "$results" "$exported" "$filter_results"' EXIT
for dir in "$corpus"/visual/*filter*/; do
    [ -f "$dir/test.swf" ] || continue
    name="$(basename "$dir")"
    for filters in on off; do
        flag=()
        [ "$filters" = off ] && flag=(--no-filters)
        for ((i = 0; i < repeat; i++)); do
            line="$("$tool" "$dir/test.swf" --bench --json --full --frames "$frames" \
                --size 1280x720 --quality "$quality" "${flag[@]}" "${extra[@]}")"
            printf '%s\t%s\t%s\n' "$name" "$filters" "$line" >>"$filter_results"
        done
    done
done

# Export speed: the whole path from the movie to an encoded MP4 file, the encoder included.
export_run=""
acid="$corpus/visual/from_shumway__acid__acid-large/test.swf"
if [ -f "$acid" ]; then
    best=""
    for ((i = 0; i < repeat; i++)); do
        start="$(date +%s.%N)"
        if "$tool" "$acid" --export "$exported/acid-large.mp4" --size 1280x720 \
            --frames "$frames" --quality "$quality" --quiet >/dev/null 2>&1; then
            seconds="$(python3 -c "print($(date +%s.%N) - $start)")"
            if [ -z "$best" ] || python3 -c "import sys; sys.exit(0 if $seconds < $best else 1)"; then
                best="$seconds"
            fi
        else
            echo "bench: exporting acid-large failed" >&2
        fi
    done
    rate="$("$tool" "$acid" --info | sed -n 's/^frame rate: //p')"
    [ -n "$best" ] && export_run="$frames $best ${rate:-0}"
fi

python3 - "$results" "$build/bench.json" "$export_run" "$filter_results" <<'PY'
import json, os, sys, time

results, kept, export_run, filter_results = sys.argv[1:5]
best = {}
order = []
for line in open(results):
    name, size, data = line.rstrip('\n').split('\t', 2)
    run = json.loads(data)
    run['name'], run['size'] = name, size
    key = (name, size)
    if key not in best:
        order.append(key)
    if key not in best or run['frame_median_ms'] < best[key]['frame_median_ms']:
        best[key] = run

before = {}
export_before = None
if os.path.exists(kept):
    try:
        old = json.load(open(kept))
        for run in old.get('runs', []):
            before[(run['name'], run['size'])] = run
        export_before = old.get('export')
    except (ValueError, KeyError, TypeError, AttributeError):
        print('bench: the earlier build/bench.json is unreadable; starting afresh')

def change(key, field):
    old = before.get(key, {}).get(field)
    new = best[key][field]
    if not old:
        return '-'
    return '%+.0f%%' % ((new - old) / old * 100)

head = ('movie', 'size', 'fps', 'budget', 'scripts', 'draw med', 'draw p95', 'first',
        'later', 'frame med', 'change')
rows = []
for key in order:
    r = best[key]
    rows.append((r['name'][-40:], r['size'], '%g' % r['rate'],
                 '%.1f' % (1000.0 / r['rate'] if r['rate'] else 0),
                 '%.2f' % r['scripts_median_ms'], '%.2f' % r['drawing_median_ms'],
                 '%.2f' % r['drawing_p95_ms'], '%.2f' % r['drawing_first_ms'],
                 '%.2f' % r['drawing_later_median_ms'], '%.2f' % r['frame_median_ms'],
                 change(key, 'frame_median_ms')))
widths = [max(len(str(x[i])) for x in rows + [head]) for i in range(len(head))]
print('  '.join(h.ljust(w) for h, w in zip(head, widths)))
for row in rows:
    print('  '.join(str(c).ljust(w) for c, w in zip(row, widths)))
print('(ms; budget = one frame at the movie rate; first/later = drawing of the first frame '
      'and median of the frames after it; change = frame median since the last run)')
export = None
if export_run:
    frames, seconds, rate = export_run.split()
    frames, seconds, rate = int(frames), float(seconds), float(rate)
    fps = frames / seconds if seconds > 0 else 0
    export = {'name': 'from_shumway__acid__acid-large', 'size': '1280x720', 'frames': frames,
              'seconds': seconds, 'fps': fps, 'rate': rate}
    since = ''
    if isinstance(export_before, dict) and export_before.get('fps'):
        since = ', %+.0f%% since the last run' % ((fps - export_before['fps']) /
                                                  export_before['fps'] * 100)
    print('export acid-large 1280x720 to MP4: %d frames in %.2f s = %.1f fps '
          '(movie rate %g: %.2fx real time%s)' % (frames, seconds, fps, rate,
                                                 fps / rate if rate else 0, since))

# Filters: the fastest run of each movie with and without them.
fbest = {}
forder = []
for line in open(filter_results):
    name, filters, data = line.rstrip('\n').split('\t', 2)
    run = json.loads(data)
    if name not in fbest:
        fbest[name] = {}
        forder.append(name)
    old = fbest[name].get(filters)
    if old is None or run['frame_median_ms'] < old['frame_median_ms']:
        fbest[name][filters] = run
filter_rows = []
for name in forder:
    on, off = fbest[name].get('on'), fbest[name].get('off')
    if not on or not off:
        continue
    def ratio(a, b):
        return a / b if b > 0 else 0
    filter_rows.append({'name': name, 'frame_ms': on['frame_median_ms'],
                        'frame_ms_without': off['frame_median_ms'],
                        'first_ms': on['drawing_first_ms'],
                        'first_ms_without': off['drawing_first_ms'],
                        'ratio': ratio(on['frame_median_ms'], off['frame_median_ms']),
                        'first_ratio': ratio(on['drawing_first_ms'], off['drawing_first_ms'])})
if filter_rows:
    head = ('movie with filters', 'frame med', 'without', 'ratio', 'first', 'without', 'ratio')
    rows = [(r['name'][-40:], '%.2f' % r['frame_ms'], '%.2f' % r['frame_ms_without'],
             '%.1fx' % r['ratio'], '%.2f' % r['first_ms'], '%.2f' % r['first_ms_without'],
             '%.1fx' % r['first_ratio']) for r in filter_rows]
    widths = [max(len(str(x[i])) for x in rows + [head]) for i in range(len(head))]
    print()
    print('  '.join(h.ljust(w) for h, w in zip(head, widths)))
    for row in rows:
        print('  '.join(str(c).ljust(w) for c, w in zip(row, widths)))
    print('(ms at 1280x720, every frame drawn whole; without = --no-filters; ratio = with / '
          'without; first = drawing of the first frame, before anything is kept)')
json.dump({'time': time.strftime('%Y-%m-%d %H:%M:%S'), 'runs': [best[k] for k in order],
           'export': export, 'filters': filter_rows}, open(kept, 'w'), indent=1)
PY
