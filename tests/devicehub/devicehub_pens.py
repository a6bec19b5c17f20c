#!/usr/bin/python3
"""Drives the real devicehub with pens, one scenario per run: devicehub_pens.py NAME.

A pen is a test drive folder (TAVELO_TEST_DRIVES) holding "Info/ZAVDeviceDesc.ini" and the pen
stand-in of tests/fakes/pen on the HID test socket or on a pseudo-terminal (the dongle). A pyzmq
client with the link's CURVE keys watches the events and sends the requests. Every process a
scenario starts is ended by its pid.
"""
import os
import queue
import shutil
import struct
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from devicehub_link import (EVENT, GLOBAL, Client, Skipped, check, fresh_dir, pack, ready_hub,  # noqa: E402
                            scenario_main, unpack, wait_until)

SERIAL = b'ZAV0123456789'
OTHER = b'ZAV9876543210'
LIST_PATH = ('Info', 'ZAVDownloadList.dat')
STAND_IN = os.path.join(os.environ.get('TAVELO_SOURCE_DIR', ''), 'tests', 'fakes', 'pen', 'fake_pen.py')


def descriptor(serial):
    return b'model:          ZP-20 Reader\r\ndevice sn:      ' + serial + b'\r\nversion:        1\r\n'


class Pen:
    """The pen stand-in: its records arrive on a queue; commands go to its standard input."""

    def __init__(self, where, serial=SERIAL, tick_ms=100, link=None):
        args = [sys.executable, '-u', STAND_IN, '--serial', serial.decode(), '--tick-ms', str(tick_ms)]
        args += ['--pty'] if where == 'pty' else ['--hid-socket', where]
        args += ['--link', link] if link else []
        self.proc = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self.records = queue.Queue()
        self.seen = []
        threading.Thread(target=self._read, daemon=True).start()
        ready = self.wait_record('READY', 10)
        check(ready is not None, 'the pen stand-in did not start')
        self.path = ready.split()[1]

    def _read(self):
        for line in self.proc.stdout:
            self.records.put(line.rstrip('\n'))

    def wait_record(self, prefix, timeout):
        end = time.monotonic() + timeout
        for line in self.seen:
            if line.startswith(prefix):
                self.seen.remove(line)
                return line
        while time.monotonic() < end:
            try:
                line = self.records.get(timeout=max(0.0, end - time.monotonic()))
            except queue.Empty:
                break
            if line.startswith(prefix):
                return line
            self.seen.append(line)
        return None

    def command(self, line):
        self.proc.stdin.write(line + '\n')
        self.proc.stdin.flush()
        check(self.wait_record('DONE ' + line.split()[0], 5) is not None, 'the stand-in did not take %r' % line)

    def stop(self):
        if self.proc.poll() is None:
            try:
                self.proc.stdin.write('quit\n')
                self.proc.stdin.flush()
                self.proc.wait(5)
            except (OSError, subprocess.TimeoutExpired):
                self.proc.kill()
                self.proc.wait()


class Bench:
    """The folders of one scenario and the processes it started."""

    def __init__(self, runtime, hubs):
        self.runtime, self.hubs, self.pens, self.mounts = runtime, hubs, [], []
        self.root = fresh_dir('pens')
        self.drive = {letter: os.path.join(self.root, 'pen' + letter) for letter in 'EFG'}
        os.environ['TAVELO_TEST_DRIVES'] = ';'.join('%s=%s' % item for item in sorted(self.drive.items()))
        os.environ['TAVELO_TEST_HID_SOCKET'] = os.path.join(self.root, 'no-hid')
        os.environ['TAVELO_TEST_DONGLE_TTY'] = os.path.join(self.root, 'no-tty')
        # The node events devicehub would get from udev.
        self.node_events = os.path.join(self.root, 'node-events')
        os.mkfifo(self.node_events)
        os.environ['TAVELO_TEST_NODE_EVENTS'] = self.node_events

    def node_event(self, line):
        fd = os.open(self.node_events, os.O_WRONLY | os.O_NONBLOCK)
        try:
            os.write(fd, (line + '\n').encode())
        finally:
            os.close(fd)

    def hid_pen(self, serial=SERIAL):
        path = os.path.join(self.root, 'hid-%d' % len(self.pens))
        pen = Pen(path, serial)
        self.pens.append(pen)
        os.environ['TAVELO_TEST_HID_SOCKET'] = pen.path
        return pen

    def dongle_pen(self, serial=SERIAL, tick_ms=100, replugged=False):
        """replugged: the stand-in's tty is reached through a link that keeps its name across a pull
        and a plug, as a dongle's node does."""
        link = os.path.join(self.root, 'ttyUSB%d' % len(self.pens)) if replugged else None
        pen = Pen('pty', serial, tick_ms, link)
        self.pens.append(pen)
        os.environ['TAVELO_TEST_DONGLE_TTY'] = pen.path
        return pen

    def hub(self):
        return ready_hub(self.runtime, self.hubs)

    def plug(self, letter, content):
        """The drive appears at once, with its descriptor in place, as a mount would."""
        staging = self.drive[letter] + '.new'
        os.makedirs(os.path.join(staging, 'Info'))
        if content is not None:
            with open(os.path.join(staging, 'Info', 'ZAVDeviceDesc.ini'), 'wb') as f:
                f.write(content)
        os.rename(staging, self.drive[letter])

    def unplug(self, letter):
        gone = self.drive[letter] + '.gone'
        os.rename(self.drive[letter], gone)
        shutil.rmtree(gone)

    def list_file(self, letter):
        return os.path.join(self.drive[letter], *LIST_PATH)

    def close(self):
        for pen in self.pens:
            pen.stop()
        for mount in self.mounts:
            if os.path.ismount(mount):
                subprocess.run(['umount', '-l', mount], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def event_of(record):
    (event_id,) = struct.unpack_from('<i', record['inline'])
    return event_id, record['inline'][4:5], record['inline'][5:18], record['params']


def wait_event(client, timeout=5):
    data, _ = client.wait_message(EVENT, timeout)
    return event_of(unpack(data)) if data is not None else None


def no_event(client, timeout):
    data, _ = client.wait_message(EVENT, timeout)
    return data is None


def ask(client, code, params=(), inline=b'', timeout=10):
    guid = os.urandom(16)
    client.send(pack(name=client.topic, pid=os.getpid(), tid=4321, when=int(time.time()), guid=guid, code=code,
                     params=params, inline=inline))
    reply = client.reply(guid, timeout)
    check(reply is not None, 'no reply to request %d within %d s' % (code, timeout))
    return reply


def connected(runtime):
    client = Client(runtime, topics=(GLOBAL, EVENT))
    client.joined()
    check(ask(client, 21)['result'] == 1, 'Init refused')
    return client


def device_list(client):
    reply = ask(client, 5)
    check(reply['result'] == 1 and len(reply['params']) == 1 and len(reply['params'][0]) == 1024,
          'device list reply %r' % reply)
    return reply['api'], reply['params'][0].rstrip(b'\0')


SCENARIOS = {}


def scenario(function):
    SCENARIOS[function.__name__] = function
    return function


@scenario
def arrival_and_removal(bench):
    bench.hid_pen()
    hub = bench.hub()
    with connected(bench.runtime) as client:
        check(device_list(client) == (0, b''), 'a device before any drive')
        bench.plug('E', descriptor(SERIAL))
        event = wait_event(client, 10)
        check(event == (0, b'E', SERIAL, [SERIAL]), 'arrival event %r' % (event,))
        check(hub.wait_log('IpcCore Published A Device Event event=0,dataLen=13,sn=ZAV0123456789,snLen=13,Disk=E'),
              'no published line for the arrival')
        check(device_list(client) == (1, SERIAL + b'\n'), 'device list with the pen')
        check(ask(client, 19, [SERIAL])['api'] == ord('E'), 'drive of the pen')
        for letter, api, inline in ((b'E', 0, b'E' + SERIAL), (b'B', -3, b'B'), (b'e', -3, b'e'),
                                    (b'F', -3, b'F')):
            reply = ask(client, 20, inline=letter)
            check((reply['result'], reply['api']) == (1, api) and reply['inline'][:len(inline)] == inline
                  and reply['inline'][len(inline):] == bytes(64 - len(inline)),
                  'serial of drive %r: %r' % (letter, reply))
        bench.plug('F', b'model:          no serial key\r\n')
        check(no_event(client, 0.5), 'an event for a drive that holds no pen')
        check(device_list(client) == (1, SERIAL + b'\n'), 'a drive without serial became a device')
        bench.unplug('E')
        event = wait_event(client, 10)
        check(event == (1, b'E', SERIAL, [SERIAL]), 'removal event %r' % (event,))
        check(device_list(client) == (0, b''), 'device list after the removal')
        check(ask(client, 19, [SERIAL])['api'] == -3, 'drive of a removed pen')
        check(ask(client, 22)['result'] == 1, 'Uninit refused')
    check(hub.wait_exit(10) == 0, 'devicehub did not end after the last client')
    tail = hub.messages()[-4:]
    check(tail == ['MainWindow TDeviceManager::ClearDeviceMap', 'MainWindow TDeviceManager::Uninitialize',
                   'MainWindow End', '_tWinMain end'], 'log ends %r' % tail)


@scenario
def status_and_code(bench):
    pen = bench.hid_pen()
    bench.plug('E', descriptor(SERIAL))
    bench.hub()
    with connected(bench.runtime) as client:
        # Present at start: listed and polled. The pen's link was opened by the start scan before the
        # pen had said anything, so the start scan may miss it; the rescan after it then finds it
        # with an arrival.
        check(wait_until(lambda: device_list(client) == (1, SERIAL + b'\n'), 5), 'a pen present at start is not listed')
        check(pen.wait_record('COMMAND 04000100', 5) is not None, 'the poll-start command never came')
        event = wait_event(client, 0.3)
        check(event in (None, (0, b'E', SERIAL, [SERIAL])), 'an event for a pen present at start %r' % (event,))
        check(no_event(client, 0.3), 'more events for a pen present at start')
        steps = [('status 020000', [(3, [b'\x02'])]),
                 ('status 000100', [(4, [b'\x01'])]),
                 ('status 000002', [(5, [b'\x02'])]),
                 ('status 000000 01020304050607', [(2, [bytes(range(1, 8))])]),
                 ('status 020000 00000000000000', [(3, [b'\x02'])])]
        for command, expected in steps:
            pen.command(command)
            for event_id, params in expected:
                event = wait_event(client)
                check(event == (event_id, b'E', SERIAL, params), '%s gave %r' % (command, event))
            check(no_event(client, 0.15), '%s gave more events' % command)
        bench.unplug('E')
        check(wait_event(client, 10) == (1, b'E', SERIAL, [SERIAL]), 'no removal event')
        check(pen.wait_record('COMMAND 04000101', 5) is not None, 'the poll-stop command never came')


def info_fields(block):
    text = lambda offset, size: block[offset:offset + size].split(b'\0')[0]
    numbers = struct.unpack_from('<i', block, 0) + struct.unpack_from('<I', block, 68) \
        + struct.unpack_from('<iHHiHHii', block, 752)
    return {'kind': numbers[0], 'serial': text(4, 32), 'model': text(36, 32), 'firmware': numbers[1],
            'identifier': block[72:88], 'version': text(112, 512), 'path': text(624, 128),
            'audio': numbers[2:]}


@scenario
def requests(bench):
    bench.hid_pen()
    bench.plug('E', descriptor(SERIAL))
    bench.hub()
    with connected(bench.runtime) as client:
        check(wait_until(lambda: device_list(client)[0] == 1, 5), 'the pen never got listed')
        for serial in (SERIAL, SERIAL + b'-extra-chars'):
            reply = ask(client, 6, [serial])
            check((reply['result'], reply['api'], len(reply['params'])) == (1, 0, 1)
                  and len(reply['params'][0]) == 776, 'device info reply %r' % reply)
            fields = info_fields(reply['params'][0])
            check(fields == {'kind': 1, 'serial': SERIAL, 'model': b'ZP-20 Reader', 'firmware': 0x01020304,
                             'identifier': bytes(range(0x10, 0x20)), 'version': b'V1.2.3 build 2026',
                             'path': b'E:\\ZAVBooks', 'audio': (2, 1, 0, 16000, 64, 0, 0, 0)},
                  'device information %r' % fields)
            path = reply['params'][0][624:752]
            check(path == b'E:\\ZAVBooks'.ljust(128, b'\0'), 'bytes after the storage path %r' % path)
        for code, params in ((6, [SERIAL[:12]]), (7, [SERIAL[:12]]), (9, [SERIAL]), (9, [SERIAL[:12], b'x']),
                             (18, []), (19, [b''])):
            reply = ask(client, code, params)
            check((reply['result'], reply['api'], reply['params']) == (2, -1, params),
                  'malformed request %d: %r' % (code, reply))
        check(ask(client, 6, [OTHER])['api'] == -3, 'device info of an unknown pen')

        before = os.statvfs(bench.drive['E'])
        reply = ask(client, 7, [SERIAL])
        after = os.statvfs(bench.drive['E'])
        total, free = struct.unpack_from('<QQ', reply['inline'])
        check(reply['api'] == 0 and total == before.f_blocks * before.f_frsize, 'disk space %r' % reply)
        # Other programs may write to the same file system meanwhile.
        low, high = sorted((before.f_bavail * before.f_frsize, after.f_bavail * after.f_frsize))
        check(low - (16 << 20) <= free <= high + (16 << 20), 'free bytes %d, statvfs %d..%d' % (free, low, high))

        one, two = b'0000000001, 01', b'0000000002, 02'
        with open(bench.list_file('E'), 'wb') as f:
            f.write(one + b'\n' + one + b'\n' + two + b'\n')
        reply = ask(client, 8, [SERIAL])
        check(reply['api'] == 2 and reply['params'][0].rstrip(b'\0') == one + b'\n' + two + b'\n',
              'download list %r' % reply)
        check(open(bench.list_file('E'), 'rb').read() == one + b'\r\n' + two + b'\r\n', 'list not rewritten')
        check(ask(client, 9, [SERIAL, one])['api'] == 0, 'line not removed')
        check(open(bench.list_file('E'), 'rb').read() == two + b'\r\n', 'list after the removal')
        check(ask(client, 9, [SERIAL, one])['api'] == -9, 'a missing line was removed')
        with open(bench.list_file('E'), 'wb') as f:
            f.write(two + b'\r\nnot a line\r\n')
        check(ask(client, 8, [SERIAL])['api'] == 1, 'list with a line of another form')
        check(open(bench.list_file('E'), 'rb').read() == two + b'\r\nnot a line\r\n', 'the list was changed')

        check(ask(client, 18, [SERIAL])['api'] == 0, 'eject of a test drive')
        check(ask(client, 6, [SERIAL])['api'] == -3, 'device info after the eject')
        check(ask(client, 19, [SERIAL])['api'] == ord('E'), 'the ejected pen left the map before a rescan')
        check(device_list(client) == (1, SERIAL + b'\n'), 'the drive is still there after the eject')


@scenario
def dongle_pen(bench):
    pen = bench.dongle_pen()
    bench.hub()
    with connected(bench.runtime) as client:
        bench.plug('E', descriptor(SERIAL))
        # The first look at a fresh dongle link finds a pen that has not spoken yet; retries follow.
        event = wait_event(client, 15)
        check(event == (0, b'E', SERIAL, [SERIAL]), 'arrival of the dongle pen %r' % (event,))
        check(ask(client, 19, [SERIAL])['api'] == ord('E'), 'drive of the dongle pen')
        reply = ask(client, 6, [SERIAL])
        check(reply['api'] == 0 and info_fields(reply['params'][0])['path'] == b'E:\\ZAVBooks',
              'device info of the dongle pen %r' % reply)
        check(pen.wait_record('COMMAND 04000100', 10) is not None, 'the poll-start command never came')
        pen.command('status 000000 0a0b0c0d0e0f10')
        check(wait_event(client) == (2, b'E', SERIAL, [bytes(range(10, 17))]), 'code of the dongle pen')
        bench.unplug('E')
        check(wait_event(client, 10) == (1, b'E', SERIAL, [SERIAL]), 'removal of the dongle pen')


@scenario
def quiet_dongle_at_start(bench):
    # The dongle's pen says nothing for its first 3 s: the start scan misses it, the retries after
    # the start scan find it.
    bench.dongle_pen(tick_ms=3000)
    bench.plug('E', descriptor(SERIAL))
    bench.hub()
    with connected(bench.runtime) as client:
        event = wait_event(client, 10)
        check(event == (0, b'E', SERIAL, [SERIAL]), 'arrival of the quiet dongle pen %r' % (event,))
        check(device_list(client) == (1, SERIAL + b'\n'), 'the quiet dongle pen is not listed')


@scenario
def dead_dongle_pen(bench):
    dongle = bench.dongle_pen(OTHER)
    bench.hid_pen(SERIAL)
    bench.plug('E', descriptor(OTHER))
    bench.plug('F', descriptor(SERIAL))
    hub = bench.hub()
    with connected(bench.runtime) as client:
        check(wait_until(lambda: device_list(client)[0] == 2, 15), 'both pens never got listed')
        check(dongle.wait_record('COMMAND 04000100', 10) is not None, 'the dongle pen was never polled')
        dongle.command('silent on')
        started = time.monotonic()
        check(ask(client, 18, [OTHER], timeout=10)['api'] == 0, 'eject of the silent dongle pen')
        reply = ask(client, 6, [SERIAL], timeout=10)
        check(reply['api'] == 0, 'the HID pen did not answer behind the dead dongle pen')
        check(time.monotonic() - started < 10, 'requests for another pen waited %.1f s' % (time.monotonic() - started))
        bench.unplug('E')
        check(wait_event(client, 10) == (1, b'E', OTHER, [OTHER]), 'removal of the dead pen')
        started = time.monotonic()
        check(ask(client, 19, [SERIAL], timeout=10)['api'] == ord('F'), 'drive of the HID pen')
        check(time.monotonic() - started < 10, 'a request waited behind the dead pen')
        check(ask(client, 22)['result'] == 1, 'Uninit refused')
    # Shut-down waits for the stop command in flight, not for all its retries.
    check(hub.wait_exit(15) == 0, 'devicehub did not end behind the dead pen')
    check(hub.messages()[-2:] == ['MainWindow End', '_tWinMain end'], 'log ends %r' % hub.messages()[-2:])


def loop_mount(bench, letter):
    """A small image loop-mounted on the drive folder: vfat as on a pen, ext2 where the kernel has no
    vfat. Root only."""
    if os.geteuid() != 0:
        raise Skipped('loop mounts need root')
    if not os.path.exists('/dev/loop-control') or not shutil.which('losetup'):
        raise Skipped('no loop devices')
    with open('/proc/filesystems') as f:
        kinds = f.read().split()
    kind, maker = ('vfat', 'mkfs.vfat') if 'vfat' in kinds else ('ext2', 'mkfs.ext2')
    if not shutil.which(maker):
        raise Skipped('no %s' % maker)
    image = os.path.join(bench.root, 'pen%s.img' % letter)
    with open(image, 'wb') as f:
        f.truncate(8 << 20)
    subprocess.run([maker, image], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.makedirs(bench.drive[letter])
    mounted = subprocess.run(['mount', '-o', 'loop', image, bench.drive[letter]], stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE, text=True)
    if mounted.returncode != 0:
        raise Skipped('the %s loop mount was refused: %s' % (kind, mounted.stderr.strip()))
    bench.mounts.append(bench.drive[letter])
    os.makedirs(os.path.join(bench.drive[letter], 'Info'))
    with open(os.path.join(bench.drive[letter], 'Info', 'ZAVDeviceDesc.ini'), 'wb') as f:
        f.write(descriptor(SERIAL))


@scenario
def eject_loop_drive(bench):
    loop_mount(bench, 'E')
    pen = bench.hid_pen()
    drive = bench.drive['E']
    bench.hub()
    with connected(bench.runtime) as client:
        check(wait_until(lambda: device_list(client)[0] == 1, 10), 'the pen on the loop drive never got listed')
        check(pen.wait_record('COMMAND 04000100', 5) is not None, 'the pen was never polled')
        # A file held open: the unmount stays busy through its retries, and the pen stays usable.
        with open(os.path.join(drive, 'Info', 'held.txt'), 'w'):
            started = time.monotonic()
            reply = ask(client, 18, [SERIAL], timeout=20)
            check(reply['api'] == -2, 'eject of a busy drive %r' % reply)
            check(time.monotonic() - started >= 4, 'the busy unmount was not retried')
            check(os.path.ismount(drive), 'the busy drive was unmounted')
            check(ask(client, 6, [SERIAL])['api'] == 0, 'device information after the failed eject')
            check(pen.wait_record('COMMAND 04000100', 5) is not None, 'the poll did not start again')
            while wait_event(client, 0.2) is not None:
                pass
            pen.command('status 020000')
            event = wait_event(client)
            check(event == (3, b'E', SERIAL, [b'\x02']), 'no status event after the failed eject: %r' % (event,))
        reply = ask(client, 18, [SERIAL], timeout=20)
        check(reply['api'] == 0, 'eject of the idle drive %r' % reply)
        check(not os.path.ismount(drive), 'the ejected drive is still mounted')
        check(ask(client, 6, [SERIAL])['api'] == -3, 'device information after the eject')


@scenario
def hid_pen_replugged(bench):
    pen = bench.hid_pen()
    bench.hub()
    with connected(bench.runtime) as client:
        bench.plug('E', descriptor(SERIAL))
        check(wait_event(client, 10) == (0, b'E', SERIAL, [SERIAL]), 'no arrival of the HID pen')
        check(pen.wait_record('CONNECTED', 5) is not None, 'the HID transport never connected')
        # The HID node goes (the drive stays): removal, and the transport lets go of the node.
        bench.node_event('remove hidraw %s' % pen.path)
        check(wait_event(client, 10) == (1, b'E', SERIAL, [SERIAL]), 'no removal when the HID node went')
        check(pen.wait_record('DISCONNECTED', 5) is not None, 'the HID transport still holds the node')
        # (A device list would rescan and find the stand-in's socket, which outlives the "node".)
        check(ask(client, 6, [SERIAL])['api'] == -3, 'the pen answers without its node')
        # Another node that comes changes nothing.
        bench.node_event('add hidraw /dev/hidraw9 046d c52b')
        check(no_event(client, 0.5), 'an event for a node of another device')
        # The node comes back: opened again and announced.
        bench.node_event('add hidraw %s 1916 0998' % pen.path)
        check(pen.wait_record('CONNECTED', 10) is not None, 'the HID node was not opened again')
        check(wait_event(client, 10) == (0, b'E', SERIAL, [SERIAL]), 'no arrival when the HID node came back')
        check(ask(client, 6, [SERIAL])['api'] == 0, 'device information after the replug')


def plays_after_replug(client, pen, plugged_at):
    """The pen comes back within 5 s of its plug and its codes reach the client."""
    event = wait_event(client, max(0.1, plugged_at + 5 - time.monotonic()))
    check(event == (0, b'E', SERIAL, [SERIAL]), 'no arrival within 5 s of the plug: %r' % (event,))
    print('arrival %.2f s after the plug' % (time.monotonic() - plugged_at))
    check(pen.wait_record('COMMAND 04000100', 10) is not None, 'the poll did not start after the plug')
    pen.command('status 000000 0a0b0c0d0e0f10')
    event = wait_event(client)
    check(event == (2, b'E', SERIAL, [bytes(range(10, 17))]), 'no code after the plug: %r' % (event,))


def pulled(bench, client, pen, announced):
    pen.command('unplug')
    if announced:
        bench.node_event('remove tty %s' % pen.path)
    event = wait_event(client, 5)
    check(event == (1, b'E', SERIAL, [SERIAL]), 'no removal when the dongle went: %r' % (event,))


@scenario
def dongle_pen_replugged(bench):
    pen = bench.dongle_pen(replugged=True)
    bench.hub()
    with connected(bench.runtime) as client:
        bench.plug('E', descriptor(SERIAL))
        check(wait_event(client, 15) == (0, b'E', SERIAL, [SERIAL]), 'no arrival of the dongle pen')
        check(pen.wait_record('COMMAND 04000100', 10) is not None, 'the dongle pen was never polled')
        # The pen stays pulled this long each time: shorter and longer than the link's retries.
        for pause in (1, 3, 10):
            pulled(bench, client, pen, True)
            time.sleep(pause)
            pen.command('plug')
            plugged_at = time.monotonic()
            bench.node_event('add tty %s 10c4 ea60' % pen.path)
            plays_after_replug(client, pen, plugged_at)


@scenario
def dongle_gone_unannounced(bench):
    # No node events at all (no udev): the dead port itself tells.
    pen = bench.dongle_pen(replugged=True)
    hub = bench.hub()
    with connected(bench.runtime) as client:
        bench.plug('E', descriptor(SERIAL))
        check(wait_event(client, 15) == (0, b'E', SERIAL, [SERIAL]), 'no arrival of the dongle pen')
        check(pen.wait_record('COMMAND 04000100', 10) is not None, 'the dongle pen was never polled')
        old_tty = os.path.realpath(pen.path)
        pulled(bench, client, pen, False)
        check(hub.wait_log('TZAVDeviceZigbeeComm %s Gone' % pen.path, 5), 'no line for the dead port')
        held = lambda: any(os.path.realpath(os.path.join('/proc/%d/fd' % hub.proc.pid, fd)) == old_tty
                           for fd in os.listdir('/proc/%d/fd' % hub.proc.pid))
        check(wait_until(lambda: not held(), 5), 'devicehub still holds the dead tty')
        time.sleep(1)
        pen.command('plug')
        plays_after_replug(client, pen, time.monotonic())


@scenario
def pen_without_transport(bench):
    hub = bench.hub()
    with connected(bench.runtime) as client:
        bench.plug('E', descriptor(SERIAL))
        check(hub.wait_log('TDeviceManager::UpdateDeviceMap CommInit ZAV0123456789 Fail 2'), 'no CommInit line')
        check(no_event(client, 0.5), 'an event for a pen no transport reaches')
        # The retries give up after a while.
        check(wait_until(lambda: hub.messages().count('TDeviceManager::UpdateDeviceMap CommInit ZAV0123456789 Fail 2')
                         == 10, 10), 'not ten tries')
        check(device_list(client) == (0, b''), 'a pen without transport is listed')
        count = hub.messages().count('TDeviceManager::UpdateDeviceMap CommInit ZAV0123456789 Fail 2')
        time.sleep(1.5)
        check(hub.messages().count('TDeviceManager::UpdateDeviceMap CommInit ZAV0123456789 Fail 2') == count,
              'the retries went on')


if __name__ == '__main__':
    sys.exit(scenario_main('devicehub_pens.py', SCENARIOS, Bench))
