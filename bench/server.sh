#!/usr/bin/env bash
# The local app server against nginx, both serving the same folder on loopback ports,
# measured by wrk with one request per connection ("Connection: close", which is how
# the server always answers): a 4 KiB file and a 1 MiB file, same wrk threads and
# connections for all. Prints requests/s of each and the ratios ours/anchor.
# nginx runs twice, with one worker process (its built-in default) and with one per
# core. Beside them, for the 4 KiB file, the ceiling of our design: a minimal C server
# with one listener thread and a new thread per connection that answers a fixed 4 KiB
# from memory (bench/thread_per_connection.c).
# A second case repeats the 4 KiB run with a crowd of idle connections (connected,
# sending nothing) held open beside wrk, and prints how much throughput each server
# loses to it.
# Options (environment): BUILD (build folder, default build), DURATION (seconds per
# run, default 5), THREADS (default 4), CONNECTIONS (default 64, at most the listen
# backlog of 128 so that no connection attempt is dropped), IDLE (the idle crowd,
# default 1000), ROUNDS (pairs of runs without and with the crowd, default 3).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD:-$top/build}
duration=${DURATION:-5}
threads=${THREADS:-4}
connections=${CONNECTIONS:-64}
idle=${IDLE:-1000}
rounds=${ROUNDS:-3}
ours_bin=$build/bench/serve_apps
ceiling_bin=$build/bench/thread_per_connection

for tool in wrk nginx; do
    command -v "$tool" >/dev/null || { echo "bench/server: $tool is missing (Debian package $tool)" >&2; exit 1; }
done
for bin in "$ours_bin" "$ceiling_bin"; do
    [[ -x "$bin" ]] || { echo "bench/server: build first ($bin is missing)" >&2; exit 1; }
done
(( connections <= 128 )) || { echo "bench/server: CONNECTIONS must be at most 128" >&2; exit 1; }

work=$(mktemp -d)
ours_pid=
ceiling_pid=
crowd_pid=
nginx_pids=()
cleanup() {
    set +e
    for pid in $crowd_pid $ours_pid $ceiling_pid "${nginx_pids[@]}"; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/apps/bench" "$work/nginx"
head -c 4096 /dev/urandom >"$work/apps/bench/4k.bin"
head -c 1048576 /dev/urandom >"$work/apps/bench/1m.bin"
# nginx's workers drop root and must still read the folder.
chmod -R a+rX "$work"

# Each server holds a descriptor per connection: the idle crowd's and wrk's.
ulimit -Sn "$(ulimit -Hn)" 2>/dev/null || true

# Starts a program that prints its port once it listens; sets started_pid and started_port.
start_server() {
    local out=$work/$1.port
    shift
    "$@" >"$out" &
    started_pid=$!
    for _ in $(seq 50); do [[ -s "$out" ]] && break; sleep 0.1; done
    started_port=$(cat "$out")
    [[ -n "$started_port" ]] || { echo "bench/server: $1 did not start" >&2; exit 1; }
}
start_server ours "$ours_bin" "$work/apps"
ours_pid=$started_pid ours_port=$started_port
start_server ceiling "$ceiling_bin"
ceiling_pid=$started_pid ceiling_port=$started_port

# nginx twice: with its built-in default of one worker process (one process serving
# every connection, like our one listener) and with one worker per core.
nginx_pids=()
declare -A nginx_ports
for workers in 1 auto; do
    conf=$work/nginx-$workers
    mkdir -p "$conf"
    # A free port, chosen by the system as our server's is.
    port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    cat >"$conf/nginx.conf" <<CONF
worker_processes $workers;
daemon off;
pid $conf/nginx.pid;
error_log $conf/error.log;
events { worker_connections 4096; }
http {
    access_log off;
    sendfile on;
    tcp_nopush on;
    client_body_temp_path $conf/body;
    proxy_temp_path $conf/proxy;
    fastcgi_temp_path $conf/fastcgi;
    uwsgi_temp_path $conf/uwsgi;
    scgi_temp_path $conf/scgi;
    types { }
    default_type application/octet-stream;
    server {
        listen 127.0.0.1:$port backlog=128;
        root $work/apps;
    }
}
CONF
    nginx -c "$conf/nginx.conf" -p "$conf" &
    nginx_pids+=($!)
    nginx_ports[$workers]=$port
    for _ in $(seq 50); do
        (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
        sleep 0.1
    done
done

# Runs wrk once and prints its requests/s; complains when answers were not all 200.
measure() {
    local out
    out=$(wrk -t"$threads" -c"$connections" -d"${duration}s" -H "Connection: close" "$1")
    if grep -qE "Non-2xx|Socket errors" <<<"$out"; then
        grep -E "Non-2xx|Socket errors" <<<"$out" | sed "s|^|  $1: |" >&2
    fi
    awk '/^Requests\/sec:/ { print $2 }' <<<"$out"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
# How much of `before` is lost in `after`, in percent.
drop() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f%%", (a > 0 ? (a - b) * 100 / a : 0) }'; }

echo "wrk -t$threads -c$connections -d${duration}s -H 'Connection: close', requests/s"
printf '%-8s %10s %10s %10s %11s %12s %9s %11s\n' file ours ceiling "nginx(1)" "nginx(auto)" \
    "ours/ceiling" "ours/(1)" "ours/(auto)"
for file in 4k.bin 1m.bin; do
    ours=$(measure "http://127.0.0.1:$ours_port/bench/$file")
    if [[ $file == 4k.bin ]]; then
        ceiling=$(measure "http://127.0.0.1:$ceiling_port/bench/$file")
        of_ceiling=$(ratio "$ours" "$ceiling")
    else
        ceiling=- of_ceiling=-
    fi
    one=$(measure "http://127.0.0.1:${nginx_ports[1]}/bench/$file")
    all=$(measure "http://127.0.0.1:${nginx_ports[auto]}/bench/$file")
    printf '%-8s %10s %10s %10s %11s %12s %9s %11s\n' "$file" "$ours" "$ceiling" "$one" "$all" \
        "$of_ceiling" "$(ratio "$ours" "$one")" "$(ratio "$ours" "$all")"
done

# The same 4 KiB run without and then with the idle crowd, one server after the other,
# in ROUNDS alternating pairs so that load from elsewhere on the machine falls on both
# sides alike; each column is the median of its runs.
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
echo
echo "4k.bin with $idle idle connections beside wrk, requests/s (median of $rounds rounds)"
printf '%-12s %10s %10s %8s\n' server alone crowded drop
for server in ours "nginx(1)"; do
    if [[ $server == ours ]]; then port=$ours_port; else port=${nginx_ports[1]}; fi
    url="http://127.0.0.1:$port/bench/4k.bin"
    alone=() crowded=()
    for _ in $(seq "$rounds"); do
        alone+=("$(measure "$url")")
        coproc crowd { exec python3 "$top/bench/idle_crowd.py" "$port" "$idle"; }
        crowd_pid=$crowd_PID
        read -r ready <&"${crowd[0]}" || true
        [[ $ready == ready ]] || { echo "bench/server: the idle crowd did not connect" >&2; exit 1; }
        crowded+=("$(measure "$url")")
        kill "$crowd_pid"
        wait "$crowd_pid" 2>/dev/null || true
        crowd_pid=
    done
    a=$(median "${alone[@]}") c=$(median "${crowded[@]}")
    printf '%-12s %10s %10s %8s\n' "$server" "$a" "$c" "$(drop "$a" "$c")"
done
