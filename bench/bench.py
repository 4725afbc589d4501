#!/usr/bin/env python3
"""Measures every transfer against its protocol floor, with korvane-sim paced like 9600 baud.

Usage: bench.py BUILD_DIR [--windows-build DIR] [--rows backup,restore,...]
Prints a table and writes it, with the commit and the core count, under bench/results/.
The rows wine-backup and wine-mixlog run korvane.exe of the Windows build (DIR) under Wine,
against the same simulator linked to the build's COM1.
"""
import argparse
import datetime
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import floors

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

# Fast transfers: recipe backup and restore at least this many times faster than their
# default floor; a fast Full backup within this × (its bytes' wire time + each section's
# answer time).
FAST_TARGETS = {'recipes_speedup': 30.0, 'full_over_wire': 1.1}

TARGETS = {
    'wall': 1.01,        # at most this × the floor
    'cpu': 1.0,          # % of one core
    'cpu_fast': 1.5,     # % of one core, fast rows
    'loop_p99': 16.0,    # ms
    'startup': 300.0,    # ms
    'rss_window': 60.0,  # MB
    'rss_cli': 20.0,     # MB
}

# The window left alone with its port open (its link thread looks at the port every 2 s): at
# most this % of one core.
IDLE_TARGETS = {'cpu': 0.1, 'seconds': 20}

# korvane batches on a year of nightly downloads: read in at most this many seconds, in at most
# this much memory.
BATCHES_TARGETS = {'read_s': 1.0, 'rss_mb': 60.0}


class Sim:
    def __init__(self, build, state, extra=()):
        self.trace = os.path.join(state, 'trace.txt')
        self.proc = subprocess.Popen(
            [os.path.join(build, 'bin', 'korvane-sim'), '--state', state, '--trace', self.trace,
             *extra], stdout=subprocess.PIPE, text=True)
        self.device = self.proc.stdout.readline().strip()

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        self.proc.wait(timeout=20)
        return floors.read_trace(self.trace)


def run_measured(argv, env=None):
    """Runs argv to its end: (exit status, wall s, user+system s, peak RSS MB)."""
    start = time.monotonic()
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.monotonic() - start
    output = proc.stdout.read().decode('latin-1')
    proc.returncode = os.waitstatus_to_exitcode(status)
    return proc.returncode, wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024, output


def cli_row(build, name, kind, folder, args, sim_state, sim_extra=()):
    sim = Sim(build, sim_state, sim_extra)
    korvane = os.path.join(build, 'bin', 'korvane')
    rc, wall, cpu, rss, output = run_measured([korvane, '--device', sim.device, *args],
                                             env=dict(os.environ, KORVANE_CONFIG=os.path.join(
                                                 folder, 'config.ini')))
    events = sim.stop()
    floor, _ = floors.floor_ms(kind, events)
    last = output.strip().splitlines()[-1] if output.strip() else ''
    return {'row': name, 'status': last, 'exit': rc, 'floor_s': floor / 1000, 'wall_s': wall,
            'ratio': wall / (floor / 1000), 'cpu_pct': 100 * cpu / wall, 'rss_mb': rss}


def wine_prefix_cpu_s(prefix):
    """CPU seconds (user + system) so far of every process of this Wine prefix: its wineserver
    and Wine's own services, which do part of a Windows program's work (its I/O requests)."""
    total = 0.0
    tick = os.sysconf('SC_CLK_TCK')
    wanted = f'WINEPREFIX={prefix}'.encode()
    for pid in filter(str.isdigit, os.listdir('/proc')):
        try:
            with open(f'/proc/{pid}/environ', 'rb') as f:
                if wanted not in f.read().split(b'\0'):
                    continue
            with open(f'/proc/{pid}/stat') as f:
                fields = f.read().rsplit(')', 1)[1].split()
            total += (int(fields[11]) + int(fields[12])) / tick  # utime, stime
        except OSError:
            continue
    return total


class WineSession:
    """The Windows build's Wine session (scripts/wine-session): its prefix, COM1 mapped to a
    fixed path, one persistent wineserver."""

    def __init__(self, windows_build):
        self.build = windows_build
        self.prefix = os.path.join(windows_build, 'wine-prefix')
        self.com1 = os.path.join(windows_build, 'wine-ports', 'COM1')
        subprocess.run([os.path.join(ROOT, 'scripts', 'wine-session'), 'start', windows_build, '1'],
                       check=True)

    def stop(self):
        subprocess.run([os.path.join(ROOT, 'scripts', 'wine-session'), 'stop', self.build])


def wine_row(build, wine, name, kind, args, sim_state, sim_extra=()):
    """korvane.exe under Wine on COM1. CPU counts the program and what the prefix's wineserver
    and services spent meanwhile."""
    sim = Sim(build, sim_state, [*sim_extra, '--link', wine.com1])
    korvane = [os.path.join(wine.build, 'wine-run'), os.path.join(wine.build, 'bin', 'korvane.exe')]
    before = wine_prefix_cpu_s(wine.prefix)
    rc, wall, cpu, rss, output = run_measured([*korvane, '--port', '1', *args])
    cpu += wine_prefix_cpu_s(wine.prefix) - before
    events = sim.stop()
    floor, _ = floors.floor_ms(kind, events)
    lines = output.strip().splitlines()
    last = lines[-1].strip() if lines else ''
    return {'row': name, 'status': last, 'exit': rc, 'floor_s': floor / 1000, 'wall_s': wall,
            'ratio': wall / (floor / 1000), 'cpu_pct': 100 * cpu / wall, 'rss_mb': rss}


def fast_row(build, name, kind, folder, args, sim_state, sim_extra=()):
    """A transfer with --fast, beside the default floor of the same exchanges."""
    sim = Sim(build, sim_state, sim_extra)
    korvane = os.path.join(build, 'bin', 'korvane')
    rc, wall, cpu, rss, output = run_measured([korvane, '--fast', '--device', sim.device, *args],
                                             env=dict(os.environ, KORVANE_CONFIG=os.path.join(
                                                 folder, 'config.ini')))
    events = sim.stop()
    floor, _ = floors.floor_ms(kind, events)
    last = output.strip().splitlines()[-1] if output.strip() else ''
    row = {'row': name, 'status': last, 'exit': rc, 'floor_s': floor / 1000, 'wall_s': wall,
           'speedup': (floor / 1000) / wall, 'cpu_pct': 100 * cpu / wall, 'rss_mb': rss}
    if kind == 'backup':
        fast_floor, wire, answers = floors.fast_floor_ms(events)
        limit = FAST_TARGETS['full_over_wire'] * fast_floor / 1000
        row['target'] = (f"<= {limit:.2f} s ({FAST_TARGETS['full_over_wire']} x ({wire / 1000:.2f} s wire + "
                         f"{len(answers)} answers, {sum(answers):.1f} ms))")
        row['met'] = wall <= limit
    else:
        row['target'] = f">= {FAST_TARGETS['recipes_speedup']:.0f}x"
        row['met'] = row['speedup'] >= FAST_TARGETS['recipes_speedup']
    return row


def fast_table(rows):
    head = ('transfer', 'default floor s', 'wall s', 'speed-up', 'target', 'met', 'CPU %',
            'peak MB', 'final status')
    lines = ['| ' + ' | '.join(head) + ' |', '|' + '---|' * len(head)]
    for r in rows:
        cells = [r['row'], f"{r['floor_s']:.2f}", f"{r['wall_s']:.3f}", f"{r['speedup']:.1f}x",
                 r['target'], 'yes' if r['met'] else 'NO', f"{r['cpu_pct']:.2f}",
                 f"{r['rss_mb']:.1f}", f"{r['status']} ({r['exit']})"]
        lines.append('| ' + ' | '.join(cells) + ' |')
    return '\n'.join(lines)


def window_row(build, work):
    """The window program during a full backup, started with ten ports to probe."""
    state = os.path.join(work, 'sim-window')
    os.makedirs(state)
    sim = Sim(build, state)
    ports = [sim.device] + [os.path.join(work, f'no-such-port-{n}') for n in range(2, 11)]
    folder = os.path.join(work, 'window-backup')
    os.makedirs(folder)
    probe = os.path.join(work, 'probe.json')
    env = dict(os.environ, KORVANE_PORTS=':'.join(ports), QT_QPA_PLATFORM='offscreen',
               KORVANE_CONFIG=os.path.join(work, 'window-config.ini'),
               KORVANE_BENCH_PROBE=probe, KORVANE_BENCH_AUTORUN='full-backup',
               KORVANE_BENCH_T0=str(time.clock_gettime_ns(time.CLOCK_MONOTONIC)))
    rc, wall, cpu, rss, _ = run_in(folder, [os.path.join(build, 'bin', 'korvane-utility-bench')], env)
    events = sim.stop()
    with open(probe) as f:
        p = json.load(f)
    floor, _ = floors.floor_ms('backup', events)
    transfer_s = p['transfer_ms'] / 1000
    return {'row': 'window: full backup', 'status': p.get('status', ''), 'exit': rc,
            'floor_s': floor / 1000, 'wall_s': transfer_s, 'ratio': transfer_s / (floor / 1000),
            'cpu_pct': 100 * cpu / wall, 'rss_mb': rss, 'loop_p99_ms': p['loop_p99_ms'],
            'loop_max_ms': p['loop_max_ms'], 'startup_ms': p['startup_ms']}


def cpu_seconds(pid):
    """User + system CPU seconds so far of the process `pid` (Linux /proc)."""
    with open(f'/proc/{pid}/stat') as f:
        fields = f.read().rsplit(')', 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf('SC_CLK_TCK')


def idle_row(build, work):
    """The window program with its port open and nothing to do, after its start-up."""
    state = os.path.join(work, 'sim-idle')
    os.makedirs(state)
    sim = Sim(build, state)
    ports = [sim.device] + [os.path.join(work, f'no-such-port-{n}') for n in range(2, 11)]
    folder = os.path.join(work, 'idle')
    os.makedirs(folder)
    env = dict(os.environ, KORVANE_PORTS=':'.join(ports), QT_QPA_PLATFORM='offscreen',
               KORVANE_CONFIG=os.path.join(work, 'idle-config.ini'))
    proc = subprocess.Popen([os.path.join(build, 'bin', 'korvane-utility')], cwd=folder, env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(3)  # start-up, port probe and choice
        before, t0 = cpu_seconds(proc.pid), time.monotonic()
        time.sleep(IDLE_TARGETS['seconds'])
        cpu, wall = cpu_seconds(proc.pid) - before, time.monotonic() - t0
    finally:
        proc.terminate()
        proc.wait(timeout=20)
        sim.stop()
    return {'row': 'window: idle, port open', 'wall_s': wall, 'cpu_s': cpu,
            'cpu_pct': 100 * cpu / wall}


# A busy plant's year: 365 nightly downloads, each appending the whole log the controller
# keeps (its last 1,000 batches), with 272 new batches a day: 100,008 batches in 365,000 lines.
YEAR_NIGHTS = 365
YEAR_KEPT = 1000
YEAR_PER_NIGHT = 272

RULE = '#' + '=' * 57 + '#'
COLUMN_HEADER = ('Recipe No., Batch No., Batch (kg), Target (%/L), Water Mode, Actual (L), '
                 'Dry %, Final %, w/c, Trim (L), Error (L), Hand (L), 2nd Shot (L), '
                 'Dry-mix (s), Wet-1 (s), Wet-2 (s), Total (s), Alarms-1, Alarms-2, I/P-1, '
                 'I/P-2, I/P-3, Time, Date')


def batch_line(n):
    """The n-th batch of the year, in the controller's form (about 140 bytes)."""
    day = datetime.date(2026, 1, 1) + datetime.timedelta(days=n // YEAR_PER_NIGHT)
    seconds = 6 * 3600 + (n % YEAR_PER_NIGHT) * 150
    alarm = f'{n % 256:02X}' if n % 12 == 0 else '00'
    return (f'{n % 40 + 1}, {1001 + n}, {(n % 50 + 10) * 50}, {n % 50 / 10 + 4:.1f}, AUTO, '
            f'{400 + n % 1800:.1f}, {n % 60 / 10 + 1:.1f}, {n % 50 / 10 + 4:.1f}, '
            f'0.{35 + n % 25}, {n % 150 / 10:.1f}, {(n % 41 - 20) / 10:.1f}, 0.0, 0.0, '
            f'{10 + n % 15}, {20 + n % 25}, {25 + n % 35}, {55 + n % 75}, {alarm}, 00, '
            f'{n % 2}, 1, 0, {seconds // 3600:02d}:{seconds // 60 % 60:02d}:{seconds % 60:02d}, '
            f'{day.day:02d}/{day.month:02d}/{day.year % 100:02d}')


def write_year_of_downloads(path):
    """The mix log file a nightly job writes in a year; returns (bytes, lines, batches)."""
    lines = 0
    with open(path, 'w', newline='') as f:
        for night in range(YEAR_NIGHTS):
            newest = YEAR_KEPT + night * YEAR_PER_NIGHT
            day = datetime.date(2026, 1, 1) + datetime.timedelta(days=night)
            block = [RULE, '   Korvane Utility: QT4815 V1.1', RULE,
                     f'Mix Log created: {day.day:02d}/{day.month:02d}/{day.year}  02:30:05', '',
                     COLUMN_HEADER]
            block += [batch_line(n) for n in range(newest - YEAR_KEPT, newest)]
            block.append('')
            f.write('\r\n'.join(block) + '\r\n')
            lines += YEAR_KEPT
    return os.path.getsize(path), lines, YEAR_KEPT + (YEAR_NIGHTS - 1) * YEAR_PER_NIGHT


def batches_row(build, work):
    """korvane batches on a year's file: the summary alone, then with the CSV written."""
    path = os.path.join(work, 'year.txt')
    size, lines, batches = write_year_of_downloads(path)
    korvane = os.path.join(build, 'bin', 'korvane')
    rc, wall, cpu, rss, output = run_measured([korvane, 'batches', path])
    rc_csv, wall_csv, _, rss_csv, _ = run_measured(
        [korvane, 'batches', path, '--csv', os.path.join(work, 'year.csv')])
    csv_mb = os.path.getsize(os.path.join(work, 'year.csv')) / 1e6
    os.remove(path)
    os.remove(os.path.join(work, 'year.csv'))
    return {'row': f'{batches:,} batches read ({lines:,} lines, {size / 1e6:.0f} MB)',
            'status': output.strip().splitlines()[0] if output.strip() else '', 'exit': rc,
            'read_s': wall, 'cpu_s': cpu, 'rss_mb': rss, 'csv_s': wall_csv, 'csv_exit': rc_csv,
            'csv_rss_mb': rss_csv, 'csv_mb': csv_mb}


def batch_window_row(build, work):
    """The window's "View batches…" on a year's file: the first rows shown, then scrolling."""
    path = os.path.join(work, 'year.txt')
    size, lines, batches = write_year_of_downloads(path)
    probe = os.path.join(work, 'batch-window.json')
    env = dict(os.environ, QT_QPA_PLATFORM='offscreen', KORVANE_BENCH_PROBE=probe)
    rc, wall, cpu, rss, _ = run_measured(
        [os.path.join(build, 'bin', 'korvane-batch-window-bench'), path], env)
    os.remove(path)
    with open(probe) as f:
        p = json.load(f)
    os.remove(probe)
    return {'row': f'{batches:,} batches shown ({size / 1e6:.0f} MB)', 'exit': rc, **p}


def batch_window_table(rows):
    head = ('file', 'read ms', 'first rows shown ms', 'scroll p99 ms', 'scroll max ms',
            'sort ms', 'month filter ms', 'peak MB', 'exit')
    lines = ['| ' + ' | '.join(head) + ' |', '|' + '---|' * len(head)]
    for r in rows:
        cells = [r['row'], f"{r['read_ms']:.0f}", f"{r['shown_ms']:.0f}",
                 f"{r['scroll_p99_ms']:.1f}", f"{r['scroll_max_ms']:.1f}", f"{r['sort_ms']:.0f}",
                 f"{r['filter_ms']:.0f}", f"{r['rss_mb']:.1f}", str(r['exit'])]
        lines.append('| ' + ' | '.join(cells) + ' |')
    return '\n'.join(lines)


def batches_table(rows):
    head = ('file', 'read s', 'CPU s', 'peak MB', 'read + CSV s', 'peak MB with CSV', 'CSV MB', 'summary')
    lines = ['| ' + ' | '.join(head) + ' |', '|' + '---|' * len(head)]
    for r in rows:
        cells = [r['row'], f"{r['read_s']:.2f}", f"{r['cpu_s']:.2f}", f"{r['rss_mb']:.1f}", f"{r['csv_s']:.2f}",
                 f"{r['csv_rss_mb']:.1f}", f"{r['csv_mb']:.1f}", f"{r['status']} ({r['exit']})"]
        lines.append('| ' + ' | '.join(cells) + ' |')
    return '\n'.join(lines)


def run_in(folder, argv, env):
    cwd = os.getcwd()
    os.chdir(folder)
    try:
        return run_measured(argv, env)
    finally:
        os.chdir(cwd)


def table(rows):
    head = ('transfer', 'floor s', 'wall s', 'wall/floor', 'CPU %', 'peak MB', 'loop p99 ms',
            'loop max ms', 'start-up ms', 'final status')
    lines = ['| ' + ' | '.join(head) + ' |', '|' + '---|' * len(head)]
    for r in rows:
        cells = [r['row'], f"{r['floor_s']:.2f}", f"{r['wall_s']:.2f}", f"{r['ratio']:.4f}",
                 f"{r['cpu_pct']:.2f}", f"{r['rss_mb']:.1f}",
                 f"{r['loop_p99_ms']:.1f}" if 'loop_p99_ms' in r else '',
                 f"{r['loop_max_ms']:.1f}" if 'loop_max_ms' in r else '',
                 f"{r['startup_ms']:.0f}" if 'startup_ms' in r else '',
                 f"{r['status']} ({r['exit']})"]
        lines.append('| ' + ' | '.join(cells) + ' |')
    return '\n'.join(lines)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('build')
    ap.add_argument('--windows-build', help='cross build holding bin/korvane.exe (wine rows)')
    ap.add_argument('--rows', default='backup,restore,recipes-backup,recipes-restore,mixlog,window,'
                    'fast-backup,fast-recipes-backup,fast-recipes-restore,wine-backup,wine-mixlog,'
                    'batches,idle')
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    wanted = args.rows.split(',')
    work = tempfile.mkdtemp(prefix='korvane-bench-')
    # The notes that a run left its line unsettled are kept per user and named by the device;
    # pseudo-terminal names are reused by every program on the machine, so a note another
    # program's run left would cost a row here the quiet wait after an unsettled run (10.5 s).
    # The benchmark's runs keep theirs to themselves.
    runtime = os.path.join(work, 'runtime')
    os.makedirs(runtime, mode=0o700)
    os.environ['XDG_RUNTIME_DIR'] = runtime
    rows = []
    fast_rows = []
    batches_rows = []
    batch_window_rows = []
    idle_rows = []
    try:
        backup = os.path.join(work, 'backup')
        os.makedirs(backup)
        source = os.path.join(work, 'sim-source')
        os.makedirs(source)
        if 'backup' in wanted or 'restore' in wanted:
            rows.append(cli_row(build, 'full backup', 'backup', work,
                                ['--dir', backup, 'backup', '--yes'], source))
        if 'restore' in wanted:
            target = os.path.join(work, 'sim-restore')
            rows.append(cli_row(build, 'full restore', 'restore', work,
                                ['--dir', backup, 'restore'], target))
        if 'recipes-backup' in wanted or 'recipes-restore' in wanted:
            rows.append(cli_row(build, 'recipe backup (10)', 'recipes-backup', work,
                                ['--dir', backup, 'recipes-backup', '--max', '10', '--yes'],
                                os.path.join(work, 'sim-recipes')))
        if 'recipes-restore' in wanted:
            rows.append(cli_row(build, 'recipe restore (10)', 'recipes-restore', work,
                                ['--dir', backup, 'recipes-restore'],
                                os.path.join(work, 'sim-recipes-target'), ['--seed', '2']))
        if 'mixlog' in wanted:
            rows.append(cli_row(build, 'mix log (20,000 bytes)', 'mixlog', work,
                                ['mixlog', '--out', os.path.join(work, 'mixlog.txt')],
                                os.path.join(work, 'sim-mixlog'), ['--mixlog-bytes', '20000']))
        if 'window' in wanted:
            rows.append(window_row(build, work))
        if 'idle' in wanted:
            idle_rows.append(idle_row(build, work))
        if 'batches' in wanted:
            batches_rows.append(batches_row(build, work))
            batch_window_rows.append(batch_window_row(build, work))
        # The same transfers with --fast, each from the same sample controller as its default
        # row, into folders of their own.
        fast_backup = os.path.join(work, 'fast-backup')
        os.makedirs(fast_backup)
        if 'fast-backup' in wanted:
            fast_rows.append(fast_row(build, 'fast full backup', 'backup', work,
                                      ['--dir', fast_backup, 'backup', '--yes'],
                                      os.path.join(work, 'sim-fast-source')))
        if 'fast-recipes-backup' in wanted or 'fast-recipes-restore' in wanted:
            fast_rows.append(fast_row(build, 'fast recipe backup (10)', 'recipes-backup', work,
                                      ['--dir', fast_backup, 'recipes-backup', '--max', '10',
                                       '--yes'], os.path.join(work, 'sim-fast-recipes')))
        if 'fast-recipes-restore' in wanted:
            fast_rows.append(fast_row(build, 'fast recipe restore (10)', 'recipes-restore', work,
                                      ['--dir', fast_backup, 'recipes-restore'],
                                      os.path.join(work, 'sim-fast-recipes-target'),
                                      ['--seed', '2']))
        wine_rows = [r for r in wanted if r.startswith('wine-')]
        if wine_rows:
            if not args.windows_build:
                sys.exit('the wine rows need --windows-build')
            wine = WineSession(os.path.abspath(args.windows_build))
            try:
                if 'wine-backup' in wanted:
                    folder = os.path.join(work, 'wine-backup')
                    os.makedirs(folder)
                    state = os.path.join(work, 'sim-wine-source')
                    os.makedirs(state)
                    rows.append(wine_row(build, wine, 'korvane.exe, Wine: full backup', 'backup',
                                         ['--dir', folder, 'backup', '--yes'], state))
                if 'wine-mixlog' in wanted:
                    state = os.path.join(work, 'sim-wine-mixlog')
                    os.makedirs(state)
                    rows.append(wine_row(build, wine, 'korvane.exe, Wine: mix log (20,000 bytes)',
                                         'mixlog',
                                         ['mixlog', '--out', os.path.join(work, 'wine-mixlog.txt')],
                                         state, ['--mixlog-bytes', '20000']))
            finally:
                wine.stop()
    finally:
        shutil.rmtree(work, ignore_errors=True)

    commit = subprocess.run(['git', '-C', ROOT, 'rev-parse', '--short', 'HEAD'],
                            capture_output=True, text=True).stdout.strip() or 'unknown'
    cores = os.cpu_count()
    stamp = datetime.datetime.now().strftime('%Y-%m-%d %H:%M')
    load = ', load average {:.1f}'.format(os.getloadavg()[0]) if hasattr(os, 'getloadavg') else ''
    text = f'Commit {commit}, {cores} cores, {stamp}{load}\n'
    if rows:
        text += (f"\n{table(rows)}\n\nTargets: wall/floor <= "
                 f"{TARGETS['wall']}, CPU <= {TARGETS['cpu']} % of one core, loop p99 <= "
                 f"{TARGETS['loop_p99']} ms, start-up < {TARGETS['startup']} ms, peak memory < "
                 f"{TARGETS['rss_window']} MB (window) / {TARGETS['rss_cli']} MB (korvane)\n")
    if fast_rows:
        text += (f"\nFast transfers (korvane --fast), against the default floor of the same "
                 f"exchanges:\n\n{fast_table(fast_rows)}\n\nTargets: recipe backup and "
                 f"restore at least {FAST_TARGETS['recipes_speedup']:.0f}x faster than the "
                 f"default floor; Full backup within {FAST_TARGETS['full_over_wire']} x (its "
                 f"bytes' wire time + the controller's answer times)\n")
    if batches_rows:
        text += (f"\nkorvane batches on a year of nightly mix log downloads:\n\n"
                 f"{batches_table(batches_rows)}\n\nTargets: read in <= "
                 f"{BATCHES_TARGETS['read_s']} s, peak memory <= {BATCHES_TARGETS['rss_mb']} MB\n")
    if batch_window_rows:
        text += (f"\nThe window's View batches… on the same year (Qt, offscreen):\n\n"
                 f"{batch_window_table(batch_window_rows)}\n\nTarget: first rows shown in "
                 f"under 1 s\n")
    for r in idle_rows:
        met = 'yes' if r['cpu_pct'] <= IDLE_TARGETS['cpu'] else 'NO'
        text += (f"\n{r['row']}: {r['cpu_s']:.3f} s of CPU in {r['wall_s']:.1f} s = "
                 f"{r['cpu_pct']:.3f} % of one core (target <= {IDLE_TARGETS['cpu']} %: {met})\n")
    print(text)
    out = os.path.join(HERE, 'results',
                       datetime.datetime.now().strftime('%Y%m%d-%H%M') + f'-{commit}.md')
    os.makedirs(os.path.dirname(out), exist_ok=True)
    with open(out, 'w') as f:
        f.write(text)
    print(f'written to {os.path.relpath(out, ROOT)}')


if __name__ == '__main__':
    sys.exit(main())
