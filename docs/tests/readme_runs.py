#!/usr/bin/env python3
"""Runs the README's marked shell blocks as a user would, section by section, and checks what
they print against the README.

    readme_runs.py README SOURCE_DIR BUILD_DIR

An indented block after a marker comment is run:
  <!-- test -->                          run it; it must end with status 0
  <!-- test: output -->                  what the block before printed: these lines, in order
  <!-- test: start[, wait for port N] --> a program in a terminal of its own, which runs until a
                                         stop; with a port, wait until it listens there
  <!-- test: ends the program started above -->
                                         run it, then the program started last must end by itself
  <!-- test: stop -->                    (no block) Ctrl-C for every program started so far
Every block runs in a fresh home folder (one for the whole file), from a folder that holds the
checkout's docs/ and scripts/ and the build as build/, with the functions that earlier blocks
defined. What a block left running in the background ends with its section.
The README's ports are fixed (1935, 8080, ...) and may be another program's on a shared machine:
the script runs itself again in a user and network namespace of its own, where loopback holds only
what the blocks start; where no namespace can be made it runs in place, holding the lock file that
the tests listening on 1935 take too (publish/testsupport/OwnNetwork.h).
"""
import fcntl
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import time

BLOCK_SECONDS = 240
START_SECONDS = 60


def blocks(readme):
    """(section, marker, code) for every marked block, in order."""
    lines = open(readme, encoding='utf-8').read().split('\n')
    section, found, i = '', [], 0
    while i < len(lines):
        line = lines[i]
        if line.startswith('## '):
            section = line[3:]
        marker = re.fullmatch(r'<!-- test(?::\s*(.*?))?\s*-->', line.strip())
        i += 1
        if not marker:
            continue
        if marker.group(1) == 'stop':
            found.append((section, 'stop', ''))
            continue
        while i < len(lines) and lines[i].strip() == '':
            i += 1
        code = []
        while i < len(lines) and (lines[i].startswith('    ') or lines[i].strip() == ''):
            code.append(lines[i][4:])
            i += 1
        found.append((section, marker.group(1) or '', '\n'.join(code).strip('\n')))
    return found


def listening(port):
    with socket.socket() as s:
        return s.connect_ex(('127.0.0.1', port)) == 0


def end_group(process):
    try:
        os.killpg(process.pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    try:
        process.wait(15)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()


class Runner:
    def __init__(self, source, build, work):
        self.top = os.path.join(work, 'top')
        os.makedirs(self.top)
        for name, target in (('build', build), ('docs', os.path.join(source, 'docs')),
                             ('scripts', os.path.join(source, 'scripts'))):
            os.symlink(target, os.path.join(self.top, name))
        home = os.path.join(work, 'home')
        os.makedirs(home)
        self.env = dict(os.environ, HOME=home, LV_COMMON_APPDATA=os.path.join(work, 'common'))
        self.env.pop('XDG_CONFIG_HOME', None)
        self.work = work
        self.functions = ''
        self.started = []   # (process, its log) of the programs started and not stopped
        self.groups = []    # the process groups of the section's other blocks
        self.last_output = None
        self.failures = []
        self.count = 0

    def fail(self, section, code, why):
        self.failures.append('[%s]\n%s\n--> %s' % (section, code, why))

    def popen(self, code, **kw):
        return subprocess.Popen(['bash', '-c', self.functions + code], cwd=self.top, env=self.env,
                                start_new_session=True, stdin=subprocess.DEVNULL, **kw)

    def run(self, section, code):
        process = self.popen(code, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.groups.append(process)
        try:
            output, _ = process.communicate(timeout=BLOCK_SECONDS)
        except subprocess.TimeoutExpired:
            end_group(process)
            self.fail(section, code, 'did not end within %d s' % BLOCK_SECONDS)
            return
        self.last_output = output
        if process.returncode != 0:
            self.fail(section, code, 'exit status %d:\n%s' % (process.returncode, output))
        if re.search(r'^\s*\w+\(\)\s*\{', code, re.M):
            self.functions += code + '\n'

    def start(self, section, code, port):
        self.count += 1
        log = open(os.path.join(self.work, 'started-%d.log' % self.count), 'w+')
        process = self.popen(code, stdout=log, stderr=subprocess.STDOUT)
        self.started.append((process, log))
        if port is None:
            return
        deadline = time.monotonic() + START_SECONDS
        while not listening(port):
            if process.poll() is not None or time.monotonic() > deadline:
                log.seek(0)
                self.fail(section, code, 'nothing listens on port %d:\n%s' % (port, log.read()))
                return
            time.sleep(0.2)

    def expect(self, section, code):
        if self.last_output is None:
            self.fail(section, code, 'no output to compare')
            return
        got = [line.rstrip() for line in self.last_output.split('\n')]
        at = 0
        for want in code.split('\n'):
            while at < len(got) and got[at] != want.rstrip():
                at += 1
            if at == len(got):
                self.fail(section, code, 'missing line %r in the output:\n%s' % (want, self.last_output))
                return
            at += 1

    def wait_for_end(self, section, code):
        if not self.started:
            self.fail(section, code, 'no program was started')
            return
        process, log = self.started[-1]
        try:
            process.wait(START_SECONDS)
        except subprocess.TimeoutExpired:
            log.seek(0)
            self.fail(section, code, 'the program started above did not end:\n' + log.read()[-4000:])

    def end_section(self):
        for process in self.groups:
            end_group(process)
        self.groups, self.last_output = [], None

    def stop(self):
        for process, log in reversed(self.started):
            end_group(process)
            log.close()
        self.started = []

    def block(self, section, marker, code):
        if marker == '':
            self.run(section, code)
        elif marker == 'output':
            self.expect(section, code)
        elif marker.startswith('start'):
            port = re.search(r'wait for port (\d+)', marker)
            self.start(section, code, int(port.group(1)) if port else None)
        elif marker == 'stop':
            self.stop()
        elif marker == 'ends the program started above':
            self.run(section, code)
            self.wait_for_end(section, code)
        else:
            self.fail(section, code, 'unknown marker %r' % marker)


OWN_NETWORK = 'LV_OWN_NETWORK'
PORT_LOCK = '/tmp/lumivex-port-1935.lock'


def in_own_network():
    """This script's exit status, run again in a network of its own; None where none can be made."""
    if os.environ.get(OWN_NETWORK) or subprocess.call(
            ['unshare', '-rn', 'true'], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) != 0:
        return None
    return subprocess.call(['unshare', '-rn', 'sh', '-c',
                            'ip link set lo up && exec env %s=1 "$0" "$@"' % OWN_NETWORK,
                            sys.executable, os.path.abspath(__file__)] + sys.argv[1:])


def main():
    status = in_own_network()
    if status is not None:
        return status
    if not os.environ.get(OWN_NETWORK):
        lock = open(PORT_LOCK, 'a')
        fcntl.flock(lock, fcntl.LOCK_EX)
    readme, source, build = sys.argv[1:4]
    found = blocks(readme)
    if not found:
        print('no marked block in ' + readme)
        return 1
    with tempfile.TemporaryDirectory(prefix='readme-runs-') as work:
        runner = Runner(os.path.abspath(source), os.path.abspath(build), work)
        section = None
        try:
            for block_section, marker, code in found:
                if block_section != section:
                    runner.end_section()
                    section = block_section
                    print('== ' + section, flush=True)
                runner.block(block_section, marker, code)
        finally:
            runner.end_section()
            runner.stop()
    for failure in runner.failures:
        print(failure + '\n')
    print('%d blocks, %d failed' % (len(found), len(runner.failures)))
    return 1 if runner.failures else 0


if __name__ == '__main__':
    sys.exit(main())
