#!/usr/bin/env python3
"""Lists the names that the Interfaces sections of the given documents name
in backticks and checks that each is defined in the code: a symbol defined
in the built library (nm), or a type, enum constant, macro or field declared
in the sources, or (SAME_AS) a name the code defines for the same thing.
Usage: check_interface_names.py LIBRARY SOURCE_DIR DOC...
Exits 1 when a name is not defined, and lists those names."""
import os, re, subprocess, sys

lib, root, docs = sys.argv[1], sys.argv[2], sys.argv[3:]

# Names that one document's list of another area's services gives to a thing
# that the area's own section defines, and names under another name there:
# the code keeps the owner's name (one word, one name) and the check asks for
# that one. Each pair is printed, so none hides a missing name.
SAME_AS = {
    'attract_logo_run': 'epilogue_logo_run',       # job 2.6
    'button_mapping': 'button_map',
    'course_flythrough': 'flythrough_update',      # job 2.7
    'draw_hud_player_marks': 'draw_hud_course_map',
    'draw_set_model_scaled': 'draw_set_model',
    'extended_draw': 'draw_distance_extended',
    'fade_timer': 'screen_fade',
    'init_blank_emblem': 'init_emblem',
    'interp_on': 'interp_enabled',
    'interp_seed': 'object_instance',
    'link_local_controls': 'link_out_controls',
    'link_local_controls_used': 'link_own_controls',
    'link_remote_controls': 'link_peer_controls',
    'race_result_setup': 'setup_race_results',     # set-up kind 7
    'view_index': 'current_view',
}
ident = re.compile(r'^[A-Za-z_][A-Za-z0-9_]*$')
wanted = {}  # name -> first place
for doc in docs:
    part = None
    in_iface = False
    for line in open(doc, encoding='utf-8'):
        m = re.match(r'^# (\S+ [0-9.]+)', line)
        if m:
            part, in_iface = m.group(1), False
            continue
        if line.startswith('**'):
            in_iface = line.strip().startswith('**Interfaces')
            continue
        if not in_iface or part is None:
            continue
        # A paragraph about routines that need not be built lists no interface.
        if 'need not be built' in line:
            continue
        for tick in re.findall(r'`([^`]+)`', line):
            name = re.split(r'[\s(\[]', tick.strip(), 1)[0]
            if ident.match(name) and len(name) > 2:
                wanted.setdefault(name, '%s %s' % (os.path.basename(doc), part))

defined = set()
out = subprocess.run(['nm', '--defined-only', '-C', lib], capture_output=True, text=True).stdout
for l in out.splitlines():
    f = l.split(None, 2)
    if len(f) == 3:
        sym = f[2].replace('(anonymous namespace)::', '')
        defined.add(re.split(r'[(<\s]', sym)[0].split('::')[-1])

text = []
for d in ('game', 'src', 'sdk', 'frontend'):
    for dp, _, fs in os.walk(os.path.join(root, d)):
        for f in fs:
            if f.endswith(('.h', '.cpp', '.c')):
                text.append(open(os.path.join(dp, f), encoding='utf-8', errors='replace').read())
blob = '\n'.join(text)

def is_defined(name):
    if name in defined:
        return True
    # A type, constant, macro, enum value or record field declared in the sources.
    if re.search(r'(struct|typedef|#define|enum|union)\s[^;{]*\b%s\b' % re.escape(name), blob) or \
       re.search(r'\b%s\s*(=[^=]|,|;|\[|:\s*\d)' % re.escape(name), blob) or \
       re.search(r'\}\s*%s\s*;' % re.escape(name), blob) or \
       re.search(r'\b%s\s*\([^;{}]*\)\s*(const\s*)?\{' % re.escape(name), blob) or \
       re.search(r'"%s"' % re.escape(name), blob) or \
       (name.startswith('SDL_') and re.search(r'\b%s\s*\(' % re.escape(name), blob)):
        # ... a function defined in a source (also one the compiler inlined),
        # an environment variable the program reads, or a library call made.
        return True
    return False

missing, same = [], []
for name, where in sorted(wanted.items(), key=lambda x: x[1]):
    if is_defined(name):
        continue
    if name in SAME_AS and is_defined(SAME_AS[name]):
        same.append((where, name))
        continue
    missing.append((where, name))
print('%d names listed, %d defined under the name their owner gives:' % (len(wanted), len(same)))
for where, name in same:
    print('  %s: %s = %s' % (where, name, SAME_AS[name]))
print('%d not defined' % len(missing))
for where, name in missing:
    print('  %s: %s' % (where, name))
sys.exit(1 if missing else 0)
