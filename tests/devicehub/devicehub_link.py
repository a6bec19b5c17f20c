#!/usr/bin/python3
"""Drives the real devicehub over the device link, one scenario per run: devicehub_link.py NAME.

Each scenario starts copies of devicehub in fresh folders with a fresh private runtime folder,
talks to them with pyzmq (CURVE keys from that folder) and ends every process it started by pid.
"""
import fcntl
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

import zmq

HEADER = struct.Struct('<50sIIq64siiiH64sI')

def _link_port():
    # The same rule as the programs: TAVELO_TEST_LINK_PORT=N moves the pair to N and N+1.
    value = os.environ.get('TAVELO_TEST_LINK_PORT', '')
    return int(value) if value.isdigit() and 1024 <= int(value) <= 65534 else 65530


PUB_PORT = _link_port()
SINK_PORT = PUB_PORT + 1
PUB_ENDPOINT = 'tcp://127.0.0.1:%d' % PUB_PORT
SINK_ENDPOINT = 'tcp://127.0.0.1:%d' % SINK_PORT
GLOBAL = b'ZAVDeviceControl.Global'
EVENT = b'ZAVDeviceControl.DeviceEvent'
READY = 'ZAV_IPC_EVENT_CONTROLLER_READY_2016'
LINE = re.compile(r'^<(\d+)-(\d\d)-(\d\d) (\d\d):(\d\d):(\d\d)::(\d{3})>-\[(\d+)\]-\[(\d+)\]-\[(\d+)\]-\{ (.*) \}$')


class Failure(Exception):
    pass


class Skipped(Exception):
    """The scenario cannot run here (not root, no loop devices); the reason is printed."""


SKIPPED = 77


def check(condition, text):
    if not condition:
        raise Failure(text)


def wait_until(predicate, timeout, step=0.02):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return predicate()


def in_order(messages, expected):
    position = 0
    for text in expected:
        if text not in messages[position:]:
            return False
        position = messages.index(text, position) + 1
    return True


def fresh_dir(prefix, mode=0o755):
    root = os.environ.get('TAVELO_TEST_ROOT') or tempfile.gettempdir()
    path = tempfile.mkdtemp(prefix=prefix + '-', dir=root)
    os.chmod(path, mode)
    return path


def pack(name=b'', pid=0, tid=0, when=0, guid=b'', code=0, result=0, api=0, params=(), inline=b'',
         length=None, count=None):
    payload = b''.join(struct.pack('<i', len(p)) + p for p in params)
    count = len(params) if count is None else count
    length = len(payload) if length is None else length
    return HEADER.pack(name, pid, tid, when, guid, code, result, api, count, inline, length) + payload


def unpack(data):
    fields = HEADER.unpack_from(data)
    names = ('name', 'pid', 'tid', 'time', 'guid', 'code', 'result', 'api', 'count', 'inline', 'length')
    record = dict(zip(names, fields))
    record['name'] = record['name'].rstrip(b'\0')
    params, offset = [], HEADER.size
    for _ in range(record['count']):
        (n,) = struct.unpack_from('<i', data, offset)
        params.append(data[offset + 4:offset + 4 + n])
        offset += 4 + n
    record['params'] = params
    record['size'] = len(data)
    return record


class Hub:
    """One devicehub copy in a folder of its own."""

    def __init__(self, runtime, name='hub'):
        self.runtime = runtime
        self.dir = fresh_dir(name)
        self.path = os.path.join(self.dir, 'devicehub')
        shutil.copy2(os.path.join(os.environ['TAVELO_BIN_DIR'], 'devicehub'), self.path)
        env = dict(os.environ, XDG_RUNTIME_DIR=runtime)
        self.proc = subprocess.Popen([self.path], cwd=self.dir, env=env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def log_text(self):
        try:
            with open(os.path.join(self.dir, 'devicehub.log'), 'rb') as f:
                return f.read().decode('utf-16-le')
        except FileNotFoundError:
            return ''

    def messages(self):
        return [LINE.match(line).group(11) for line in self.log_text().split('\r\n') if LINE.match(line)]

    def wait_log(self, text, timeout=10):
        return wait_until(lambda: any(text in m for m in self.messages()), timeout)

    def wait_ready(self, timeout=15):
        check(wait_until(lambda: ready_state(self.runtime) == 'set', timeout), 'devicehub never became ready')

    def wait_exit(self, timeout=10):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def alive(self):
        return self.proc.poll() is None

    def stop(self):
        if self.proc.poll() is None:
            os.kill(self.proc.pid, signal.SIGTERM)
            if self.wait_exit(10) is None:
                os.kill(self.proc.pid, signal.SIGKILL)
                self.proc.wait()


def ready_state(runtime):
    """'absent', 'present' (lock held, not set) or 'set'."""
    path = os.path.join(runtime, 'tavelo', READY)
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NOFOLLOW)
    except OSError:
        return 'absent'
    try:
        fcntl.flock(fd, fcntl.LOCK_SH | fcntl.LOCK_NB)
        fcntl.flock(fd, fcntl.LOCK_UN)
        return 'absent'
    except BlockingIOError:
        return 'set' if os.pread(fd, 1, 0) == b'1' else 'present'
    finally:
        os.close(fd)


def link_keys(runtime):
    keys = {}
    folder = os.path.join(runtime, 'tavelo', 'devicehub', 'keys')
    for name in ('server.public', 'server.secret', 'client.public', 'client.secret'):
        with open(os.path.join(folder, name), 'rb') as f:
            keys[name] = f.read().strip()
    return keys


def ready_hub(runtime, hubs, name='hub'):
    hub = Hub(runtime, name)
    hubs.append(hub)
    hub.wait_ready()
    return hub


class Client:
    """A subscriber and a push socket; keys: 'link' (from the folder), 'none' or 'foreign'."""

    def __init__(self, runtime, keys='link', topics=(GLOBAL,), immediate=True):
        self.context = zmq.Context()
        self.sub = self.context.socket(zmq.SUB)
        self.push = self.context.socket(zmq.PUSH)
        for s in (self.sub, self.push):
            s.linger = 0
            if keys != 'none':
                link = link_keys(runtime)
                public, secret = (link['client.public'], link['client.secret']) if keys == 'link' \
                    else zmq.curve_keypair()
                s.curve_serverkey = link['server.public']
                s.curve_publickey = public
                s.curve_secretkey = secret
        self.push.immediate = 1 if immediate else 0
        self.topic = b'ZAVDeviceControl.Process.%d' % os.getpid()
        for topic in topics + (self.topic,):
            self.sub.setsockopt(zmq.SUBSCRIBE, topic)
        self.sub.connect(PUB_ENDPOINT)
        self.push.connect(SINK_ENDPOINT)
        self.pending = []

    def close(self):
        self.sub.close()
        self.push.close()
        self.context.term()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def joined(self):
        """Waits for a heartbeat, after which the subscriptions are known to be in place."""
        check(self.wait_heartbeat(), 'no heartbeat')
        return self

    def receive(self, timeout):
        if self.sub.poll(int(timeout * 1000)):
            return self.sub.recv()
        return None

    def wait_message(self, prefix, timeout):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            data = self.receive(max(0.0, end - time.monotonic()))
            if data is not None and data.startswith(prefix):
                return data, time.monotonic()
        return None, None

    def wait_heartbeat(self, timeout=5):
        return self.wait_message(GLOBAL, timeout)[0]

    def send(self, data):
        end = time.monotonic() + 5
        while True:
            try:
                self.push.send(data, zmq.DONTWAIT)
                return
            except zmq.Again:
                check(time.monotonic() < end, 'the request socket never connected')
                time.sleep(0.01)

    def request(self, code, pid=None, params=(), name=None):
        guid = os.urandom(16)
        self.send(pack(name=self.topic if name is None else name, pid=os.getpid() if pid is None else pid,
                       tid=4321, when=int(time.time()), guid=guid, code=code, params=params))
        return guid

    def reply(self, guid, timeout=3):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            data, _ = self.wait_message(self.topic, end - time.monotonic())
            if data is not None and unpack(data)['guid'][:16] == guid:
                return unpack(data)
        return None


def scenario(function):
    SCENARIOS[function.__name__] = function
    return function


SCENARIOS = {}


@scenario
def heartbeat(runtime, hubs):
    hub = ready_hub(runtime, hubs)
    with Client(runtime) as client:
        stamps = []
        while len(stamps) < 4:
            data, when = client.wait_message(GLOBAL, 5)
            check(data is not None, 'no heartbeat within 5 s')
            check(len(data) == 212, 'heartbeat of %d bytes' % len(data))
            check(data == pack(name=GLOBAL), 'heartbeat header not empty: %r' % data)
            stamps.append(when)
        gaps = [b - a for a, b in zip(stamps, stamps[1:])]
        check(all(0.8 < g < 2.0 for g in gaps), 'heartbeat gaps %r' % gaps)
        check(hub.alive(), 'devicehub ended without any client')


@scenario
def init_uninit(runtime, hubs):
    hub = ready_hub(runtime, hubs)
    with Client(runtime) as client:
        client.joined()
        for _ in range(2):
            guid = client.request(21)
            reply = client.reply(guid)
            check(reply is not None, 'no reply to Init')
            check((reply['result'], reply['api'], reply['code'], reply['pid'], reply['tid']) ==
                  (1, 0, 21, os.getpid(), 4321), 'Init reply %r' % reply)
        guid = client.request(22)
        check(client.reply(guid) is not None, 'no reply to Uninit')
    check(hub.wait_exit(10) == 0, 'devicehub did not end with 0 after the last Uninit')
    messages = hub.messages()
    check('IpcCore Client Connected ProcessId=%d ThreadId=4321' % os.getpid() in messages, 'no connect line')
    check('IpcCore Client Disconnected  ProcessId=%d ThreadId=4321' % os.getpid() in messages, 'no disconnect line')
    check('IpcCore No Apps Connected,Exiting......' in messages, 'no exit line')
    check(messages[-2:] == ['MainWindow End', '_tWinMain end'], 'log ends %r' % messages[-2:])
    check(ready_state(runtime) == 'absent', 'ready event outlived devicehub')


@scenario
def dead_client_pruned(runtime, hubs):
    hub = ready_hub(runtime, hubs)
    other = subprocess.Popen(['/bin/sleep', '60'])
    try:
        with Client(runtime) as client:
            client.joined()
            for pid in (other.pid, os.getpid()):
                check(client.reply(client.request(21, pid=pid)) is not None, 'no reply to Init of %d' % pid)
            os.kill(other.pid, signal.SIGKILL)  # left unreaped: a zombie counts as gone
            check(wait_until(lambda: open('/proc/%d/stat' % other.pid).read().split(') ')[1][0] == 'Z', 5),
                  'the other client did not become a zombie')
            check(client.wait_heartbeat(), 'devicehub stopped beating with a client left')
            check(hub.alive(), 'devicehub ended while a client was left')
            check(client.reply(client.request(22)) is not None, 'no reply to Uninit')
        check(hub.wait_exit(10) == 0, 'devicehub kept running for a dead client')
    finally:
        if other.poll() is None:
            os.kill(other.pid, signal.SIGKILL)
        other.wait()


@scenario
def second_instance(runtime, hubs):
    first = ready_hub(runtime, hubs, 'first')
    second = Hub(runtime, 'second')
    hubs.append(second)
    check(second.wait_exit(15) == 0, 'the second devicehub did not end with 0')
    messages = second.messages()
    check('IpcCore Already Exists' in messages, 'no "Already Exists" line: %r' % messages)
    check('IpcCore Initialize Fail Waiting Exit Signal' in messages and messages[-1] == '_tWinMain end',
          'second devicehub did not shut down in order: %r' % messages)
    check(first.alive() and ready_state(runtime) == 'set', 'the first devicehub was disturbed')
    with Client(runtime) as client:
        check(client.wait_heartbeat(), 'the first devicehub stopped beating')


@scenario
def bad_requests(runtime, hubs):
    hub = ready_hub(runtime, hubs)
    with Client(runtime) as client:
        client.joined()
        guid = os.urandom(16)
        good = pack(name=client.topic, pid=os.getpid(), guid=guid, code=99, params=[b'x'])
        bad = [
            good[:211],
            pack(name=client.topic, pid=os.getpid(), guid=guid, code=99, length=50),
            pack(name=b'ZAVDeviceControl.DeviceEvent', pid=os.getpid(), guid=guid, code=99),
        ]
        for data in bad:
            client.send(data)
        # A flood of refusals writes one line a second, the next one with the count held back.
        check(hub.wait_log('IpcCore Received an Unknown Request Size=%d' % len(bad[0])),
              'no log line for a bad request of %d bytes' % len(bad[0]))
        time.sleep(1.1)
        client.send(bad[0])
        check(hub.wait_log('IpcCore Received an Unknown Request Size=%d (and %d more since the last line)'
                           % (len(bad[0]), len(bad) - 1)), 'no counted line for the refusals held back')
        check(not any('Size=%d' % len(data) in line for data in bad[1:] for line in hub.messages()),
              'a refusal within the second was logged')
        check(client.reply(guid, 0.5) is None, 'a bad request got a reply')
        check(client.wait_message(EVENT, 0.3)[0] is None, 'a request was published as a device event')

        for code in (99, 0, 23):
            guid = client.request(code, params=[b'0123456789ABC'])
            reply = client.reply(guid)
            check(reply is not None, 'no reply to code %d' % code)
            check((reply['result'], reply['api'], reply['code'], reply['pid'], reply['tid'], reply['params']) ==
                  (3, -1, code, os.getpid(), 4321, [b'0123456789ABC']), 'reply %r' % reply)
        check(hub.wait_log('IpcCore Processed[Request=99 ProcessId=%d ThreadId=4321] Returned[Result=3,ResultAPI=-1]'
                           % os.getpid()), 'no processed line')
        check(hub.alive(), 'devicehub ended on requests without Init')


@scenario
def unauthenticated_clients(runtime, hubs):
    hub = ready_hub(runtime, hubs)
    # Their requests wait in the queue for a connection that never comes up.
    strangers = [Client(runtime, keys='none', immediate=False), Client(runtime, keys='foreign', immediate=False)]
    try:
        for stranger in strangers:
            stranger.push.send(pack(name=stranger.topic, pid=os.getpid(), guid=os.urandom(16), code=21),
                               zmq.DONTWAIT)
        for stranger in strangers:
            check(stranger.wait_heartbeat(2.5) is None, 'a client without the link keys got a heartbeat')
        check(not hub.wait_log('IpcCore Client Connected', 0.5), 'a request without the link keys was served')
        check(hub.wait_log('IpcCore Refused An Unknown Client', 5), 'the foreign key was not refused')
        with Client(runtime) as friend:
            check(friend.wait_heartbeat(), 'the keyed client got no heartbeat')
    finally:
        for stranger in strangers:
            stranger.close()


def write_hook(hub, name, content):
    temp = os.path.join(hub.dir, '.' + name + '.tmp')
    with open(temp, 'wb') as f:
        f.write(content)
    os.rename(temp, os.path.join(hub.dir, name))


@scenario
def test_hooks(runtime, hubs):
    hub = ready_hub(runtime, hubs)
    with Client(runtime, topics=(GLOBAL, EVENT)) as client:
        client.joined()
        for name, content in (('pluged_in.txt', b'EABCDEFGHIJKL'), ('pluged_in.txt', b'EABCDEFGHIJKLMN'),
                              ('pluged_out.txt', b'EABCDEF\0HIJKLM')):
            write_hook(hub, name, content)
            check(wait_until(lambda: not os.path.exists(os.path.join(hub.dir, name)), 10), '%s was kept' % name)
            check(client.wait_message(EVENT, 0.3)[0] is None, 'event from a %d-byte %s' % (len(content), name))
        fifo = os.path.join(hub.dir, 'pluged_in.txt')
        os.mkfifo(fifo)
        check(wait_until(lambda: not os.path.exists(fifo), 10), 'a pipe under the hook name was kept')
        check(client.wait_heartbeat(), 'a pipe under the hook name stalled devicehub')
        for name, event in (('pluged_in.txt', 0), ('pluged_out.txt', 1)):
            write_hook(hub, name, b'FSERIAL000042X')
            data, _ = client.wait_message(EVENT, 10)
            check(data is not None, 'no event from %s' % name)
            record = unpack(data)
            check(record['inline'][:18] == struct.pack('<i', event) + b'F' + b'SERIAL000042X'
                  and record['inline'][18:] == bytes(46), 'event inline data %r' % record['inline'])
            check(record['params'] == [b'SERIAL000042X'] and record['code'] == 0 and record['pid'] == 0,
                  'event record %r' % record)
            check(abs(record['time'] - time.time()) < 60, 'event time %d' % record['time'])
            # The event goes out before the hook is deleted.
            check(wait_until(lambda: not os.path.exists(os.path.join(hub.dir, name)), 10), '%s was kept' % name)
        check(hub.wait_log('IpcCore Published A Device Event event=1,dataLen=13,sn=SERIAL000042X,snLen=13,Disk=F'),
              'no published line')


@scenario
def signals_and_log(runtime, hubs):
    for sent in (signal.SIGTERM, signal.SIGINT):
        hub = ready_hub(runtime, hubs)
        os.kill(hub.proc.pid, sent)
        check(hub.wait_exit(10) == 0, 'devicehub did not end with 0 on signal %d' % sent)
        check(ready_state(runtime) == 'absent', 'ready event outlived devicehub')
        with open(os.path.join(hub.dir, 'devicehub.log'), 'rb') as f:
            raw = f.read()
        check(raw[:2] == b'<\0', 'log does not start with a UTF-16LE "<" (no byte-order mark)')
        lines = raw.decode('utf-16-le').split('\r\n')
        check(lines[-1] == '', 'log does not end with CR LF')
        for line in lines[:-1]:
            match = LINE.match(line)
            check(match is not None, 'log line %r' % line)
            check(int(match.group(9)) == hub.proc.pid and int(match.group(8)) == os.getsid(0),
                  'ids in %r' % line)
        messages = [LINE.match(line).group(11) for line in lines[:-1]]
        check(messages[0].startswith('_tWinMain begin Version ') and messages[1] == 'MainWindow begin',
              'log begins %r' % messages[:2])
        check(in_order(messages, ['IpcCore Is Ready To Connect', 'MainWindow Get WM_CLOSE',
                                  'MainWindow Terminating IPC Thread...', 'IpcCore Exited',
                                  'MainWindow IPC Thread Terminated']), 'shut-down lines out of order')
        check(messages[-2:] == ['MainWindow End', '_tWinMain end'], 'log ends %r' % messages[-2:])


@scenario
def port_taken(runtime, hubs):
    import socket
    blocker = socket.socket()
    blocker.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    blocker.bind(('127.0.0.1', SINK_PORT))
    blocker.listen()
    try:
        hub = Hub(runtime)
        hubs.append(hub)
        check(hub.wait_exit(15) == 0, 'devicehub did not end with 0 when its port was taken')
        messages = hub.messages()
        check('IpcCore Sink Bind Fail' in messages and 'IpcCore Initialize Fail Waiting Exit Signal' in messages,
              'no bind failure lines: %r' % messages)
        check(ready_state(runtime) == 'absent', 'ready event left behind')
    finally:
        blocker.close()


def scenario_main(program, scenarios, bench=None):
    """Runs the scenario named on the command line. With bench, the scenario gets bench(runtime, hubs)
    instead of (runtime, hubs), closed once the hubs have ended."""
    if len(sys.argv) != 2 or sys.argv[1] not in scenarios:
        print('usage: %s {%s}' % (program, ','.join(scenarios)))
        return 2
    runtime = fresh_dir('runtime', 0o700)
    hubs = []
    place = bench(runtime, hubs) if bench else None
    try:
        if place is None:
            scenarios[sys.argv[1]](runtime, hubs)
        else:
            scenarios[sys.argv[1]](place)
    except Failure as failure:
        print('FAILED: %s' % failure)
        for hub in hubs:
            print('--- log of %s\n%s' % (hub.dir, hub.log_text()))
        return 1
    except Skipped as reason:
        print('SKIPPED: %s' % reason)
        return SKIPPED
    finally:
        for hub in hubs:
            hub.stop()
        if place is not None:
            place.close()
    print('passed')
    return 0


if __name__ == '__main__':
    sys.exit(scenario_main('devicehub_link.py', SCENARIOS))
