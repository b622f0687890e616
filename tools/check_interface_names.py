#!/usr/bin/env python3
"""Lists the names that the Interfaces sections of the given documents name
in backticks and checks that each is defined in the code: a symbol defined
in the built library (nm), or a type, enum constant, macro or field declared
in the sources. Usage: check_interface_names.py LIBRARY SOURCE_DIR DOC...
Exits 1 when a name is not defined, and lists those names."""
import os, re, subprocess, sys

lib, root, docs = sys.argv[1], sys.argv[2], sys.argv[3:]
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

missing = []
for name, where in sorted(wanted.items(), key=lambda x: x[1]):
    if name in defined:
        continue
    # A type, constant, macro, enum value or record field declared in the sources.
    if re.search(r'(struct|typedef|#define|enum|union)\s[^;{]*\b%s\b' % re.escape(name), blob) or \
       re.search(r'\b%s\s*(=[^=]|,|;|\[|:\s*\d)' % re.escape(name), blob) or \
       re.search(r'\}\s*%s\s*;' % re.escape(name), blob) or \
       re.search(r'\b%s\s*\([^;{}]*\)\s*(const\s*)?\{' % re.escape(name), blob) or \
       re.search(r'"%s"' % re.escape(name), blob) or \
       (name.startswith('SDL_') and re.search(r'\b%s\s*\(' % re.escape(name), blob)):
        # ... a function defined in a source (also one the compiler inlined),
        # an environment variable the program reads, or a library call made.
        continue
    missing.append((where, name))
print('%d names listed, %d not defined' % (len(wanted), len(missing)))
for where, name in missing:
    print('  %s: %s' % (where, name))
sys.exit(1 if missing else 0)
