"""Request records: every request the stand-in receives, as JSON lines."""
import json
import threading


class RequestLog:
    """Keeps every recorded request in memory and appends it to a JSON-lines file.

    A record is written before its reply is sent, so a client that has seen the
    reply can read the record at once.
    """

    def __init__(self, path=None):
        self._lock = threading.Lock()
        self._records = []
        self._file = open(path, "a", encoding="utf-8") if path else None
        self._seq = 0

    def add(self, record):
        with self._lock:
            self._seq += 1
            record = dict(record, seq=self._seq)
            self._records.append(record)
            if self._file:
                self._file.write(json.dumps(record, ensure_ascii=False) + "\n")
                self._file.flush()
            return record

    def select(self, path=None):
        with self._lock:
            return [r for r in self._records if path is None or r["path"] == path]

    def clear(self):
        with self._lock:
            self._records = []
            if self._file:
                self._file.truncate(0)
                self._file.seek(0)

    def close(self):
        with self._lock:
            if self._file:
                self._file.close()
                self._file = None
