"""Test keys: a signing key pair and a TLS certificate made at test time, and
verification of RSA PKCS#1 v1.5 SHA-1 signatures with the public half.

Keys are made with the openssl command-line tool into a folder of the test's
own; nothing here is a key that the program carries.
"""
import base64
import hashlib
import os
import subprocess

SIGN_KEY = "sign_key.pem"        # PKCS#8 private key, RSA 1024, mode 0600
SIGN_PUBLIC_KEY = "sign_pub.pem"  # its public half (SubjectPublicKeyInfo)
TLS_KEY = "tls_key.pem"
TLS_CERT = "tls_cert.pem"         # self-signed, for 127.0.0.1 and localhost

# DER prefix of the DigestInfo of a SHA-1 digest (RFC 8017, 9.2 note 1).
_SHA1_DIGEST_INFO = bytes.fromhex("3021300906052b0e03021a05000414")


def _openssl(*args):
    subprocess.run(("openssl",) + args, check=True, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def make_keys(folder):
    """Creates the missing key files in folder; returns the folder."""
    os.makedirs(folder, mode=0o700, exist_ok=True)
    path = lambda name: os.path.join(folder, name)
    old_umask = os.umask(0o077)
    try:
        if not os.path.exists(path(SIGN_KEY)):
            _openssl("genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:1024",
                     "-out", path(SIGN_KEY))
        if not os.path.exists(path(SIGN_PUBLIC_KEY)):
            _openssl("pkey", "-in", path(SIGN_KEY), "-pubout", "-out", path(SIGN_PUBLIC_KEY))
        if not os.path.exists(path(TLS_CERT)):
            _openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                     "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
                     "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost",
                     "-keyout", path(TLS_KEY), "-out", path(TLS_CERT))
    finally:
        os.umask(old_umask)
    return folder


class PublicKey:
    """An RSA public key read from a PEM "PUBLIC KEY" block."""

    def __init__(self, pem_text):
        der = _pem_body(pem_text, "PUBLIC KEY")
        spki = _der_children(_der_read(der, 0)[1])
        bits = spki[1]
        if not bits or bits[0] != 0:
            raise ValueError("unexpected public-key bit string")
        n, e = (_der_int(x) for x in _der_children(_der_read(bits[1:], 0)[1]))
        self.n, self.e = n, e
        self.size = (n.bit_length() + 7) // 8

    def verify_sha1(self, data, signature_b64):
        """True when signature_b64 is a valid RSASSA-PKCS1-v1_5 SHA-1 signature of data."""
        try:
            sig = base64.b64decode(signature_b64, validate=True)
        except (ValueError, TypeError):
            return False
        if len(sig) != self.size:
            return False
        em = pow(int.from_bytes(sig, "big"), self.e, self.n).to_bytes(self.size, "big")
        t = _SHA1_DIGEST_INFO + hashlib.sha1(data).digest()
        expected = b"\x00\x01" + b"\xff" * (self.size - len(t) - 3) + b"\x00" + t
        return em == expected


def load_public_key(path):
    with open(path, encoding="ascii") as f:
        return PublicKey(f.read())


def _pem_body(text, label):
    begin, end = "-----BEGIN %s-----" % label, "-----END %s-----" % label
    start = text.index(begin) + len(begin)
    return base64.b64decode("".join(text[start:text.index(end, start)].split()))


def _der_read(data, pos):
    """(tag, content, next position) of the DER element at pos."""
    tag, length = data[pos], data[pos + 1]
    pos += 2
    if length & 0x80:
        count = length & 0x7F
        length = int.from_bytes(data[pos:pos + count], "big")
        pos += count
    return tag, data[pos:pos + length], pos + length


def _der_children(content):
    children, pos = [], 0
    while pos < len(content):
        _, child, pos = _der_read(content, pos)
        children.append(child)
    return children


def _der_int(content):
    return int.from_bytes(content, "big")
