#!/usr/bin/env python3
"""find_drive.py [BUILD]: finds the steps that drive take_pictures.sh's time
attack round its three laps of course 0 on the disc a player gets, and
prints them in that script's form (FRAME:BUTTONS, the buttons joined by
'+', eight steps a line).

Each step holds its buttons for STEP race frames. For each step every
choice of buttons is tried, from the boot, with the steps found so far:
the choice held for the step, then the accelerator alone for AHEAD frames;
the choice whose car has gone farthest round the course by then (the
faster at the same place) is kept. The program runs headless and unpaced,
so that a run repeats the same race. Once the race is over at the end of a
step held at full throttle, the steps before it are printed: the script
holds the accelerator from there to the end of the race. BUILD is a test
build's folder (default build/test) with korvane-pc and game_disc_tool.
"""
import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile

STEP = 50
AHEAD = 50
FIRST = 200           # the race is under way from its frame 175 or so
SEGMENTS = 1500       # the full-size course's segments; the cars drive to lower ones
CHOICES = ['cross', 'cross left', 'cross right', 'square', 'left', 'right']
# To the time attack's race as take_pictures.sh goes there: the same
# buttons at the same fields (its captures take none).
PREFIX = ('until 1.4 900\nwait 30\npress start\nwait 60\npress down\nwait 10\npress circle\n'
          'until 1.50 600\nwait 60\npress circle\nuntil 1.51 600\nwait 100\npress circle\n' +
          'wait 100\npress circle\n' * 5 + 'until 1.53 2000\n')


def run(build, cue, work, name, steps, mid, end):
    """The player's car after the steps at race frames `mid` and `end`:
    (laps, segment, speed) each, with the race's laps; None when the run
    did not get there."""
    out = os.path.join(work, name)
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(os.path.join(out, 'bu00'))
    script = PREFIX
    for frame, buttons in steps:
        script += f'until race 2.{frame} 3000 {buttons}\n'
        if frame == mid:
            script += 'capture mid\n'
    script += f'until race 2.{end} 3000\ncapture end\nquit\n'
    with open(os.path.join(out, 'script.txt'), 'w') as f:
        f.write(script)
    env = {k: v for k, v in os.environ.items()
           if k not in ('KV7_DISC', 'KV7_VIDEO', 'KV7_LINK', 'NUBO_AUDIO_CLOCK', 'NUBO_HEADLESS_PACED',
                        'KV7_SETTINGS_SCRIPT', 'KV7_FRAME_HASHES')}
    env.update(NUBO_HEADLESS='1', SDL_VIDEO_DRIVER='offscreen', SDL_AUDIO_DRIVER='dummy', KV7_CONFIG_HOME=out,
               KV7_PAD_SCRIPT=os.path.join(out, 'script.txt'), KV7_CAPTURE_DIR=out)
    subprocess.run(['taskset', '-c', '2-7', os.path.join(build, 'korvane-pc'), cue], cwd=out, env=env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def car(capture):
        laps, state = None, None
        try:
            with open(os.path.join(out, capture + '.txt')) as f:
                for line in f:
                    w = line.split()
                    if w[0] == 'laps':
                        laps = int(w[1])
                    elif w[:2] == ['car', '0']:
                        state = (int(w[5]), int(w[8]), int(w[6]))
        except (OSError, ValueError, IndexError):
            return None
        return (state, laps) if state and laps else None

    mid_car, end_car = car('mid'), car('end')
    return (mid_car, end_car) if mid_car and end_car else None


def travelled(before, after):
    """Segments from `before` to `after` (negative: backwards)."""
    d = (before - after) % SEGMENTS
    return d - SEGMENTS if d > SEGMENTS // 2 else d


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, 'build', 'test'))
    work = tempfile.mkdtemp()
    try:
        subprocess.run([os.path.join(build, 'game_disc_tool'), os.path.join(work, 'disc')], check=True,
                       stdout=subprocess.DEVNULL)
        cue = os.path.join(work, 'disc', 'europe.cue')
        # Where the car stands once the race is under way, nothing held.
        start = run(build, cue, work, 'start', [(FIRST - STEP, '')], FIRST - STEP, FIRST - STEP + 1)
        if not start:
            sys.exit('find_drive.py: the race did not start')
        steps, at = [], start[0][0][1]
        pool = concurrent.futures.ThreadPoolExecutor(len(CHOICES))
        while True:
            frame = FIRST + STEP * len(steps)
            tries = {c: pool.submit(run, build, cue, work, c.replace(' ', '_'),
                                    steps + [(frame, c), (frame + AHEAD, 'cross')], frame, frame + AHEAD)
                     for c in CHOICES}
            results = {c: t.result() for c, t in tries.items()}
            full = results['cross']
            if full and full[0][0][0] > full[0][1]:
                break   # over at the end of this step at full throttle
            scored = []
            for c, r in results.items():
                if r:
                    (_, segment, speed), _ = r[1]
                    scored.append((travelled(at, segment), speed, c))
            if not scored:
                sys.exit(f'find_drive.py: no run reached race frame {frame + AHEAD}')
            best = max(scored)
            steps.append((frame, best[2]))
            at = results[best[2]][0][0][1]
            print(f'find_drive.py: frame {frame} {best[2]}, segment {at}', file=sys.stderr, flush=True)
        merged = []
        for frame, buttons in steps:
            if merged and merged[-1][1] == buttons:
                merged[-1] = (frame, buttons)
            else:
                merged.append((frame, buttons))
        words = [f'{frame}:{buttons.replace(" ", "+")}' for frame, buttons in merged]
        for i in range(0, len(words), 8):
            print(' '.join(words[i:i + 8]))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    main()
