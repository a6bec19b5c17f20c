"""The open server's ticket service and the check of tickets on later requests.

POST /open/aas/ticket-service/v1/tickets expects the body, byte for byte,
{"expTime":60000,"subject":"<subject>","systemId":"<system id>"} and the headers
"sign" (Base64 of the RSA PKCS#1 v1.5 SHA-1 signature of system id + signTime)
and "signTime" (digits). The signature is checked with the public half of the
test key. The checks are recorded; a request that fails one gets resultMsg
"SIGN_INVALID", else "SUCCESS" with a new ticket as data.
"""
import json

from ..messages import Reply

TICKET_PATH = "/aas/ticket-service/v1/tickets"


def _issued(state):
    return state.data.setdefault("ticket", {"count": 0, "issued": set()})


def fetch_ticket(state, req):
    checks = req.checks
    text = req.body.decode("utf-8", "replace")
    try:
        value = json.loads(text)
    except ValueError:
        value = None
    value = value if isinstance(value, dict) else {}
    expected_id = state.options.system_id or str(value.get("systemId", ""))
    subject = value.get("subject")
    canonical = json.dumps({"expTime": 60000, "subject": subject, "systemId": expected_id},
                           separators=(",", ":"), ensure_ascii=False)
    checks["bodyExact"] = isinstance(subject, str) and text == canonical
    sign_time = req.headers.get("signtime", "")
    checks["signTimeDigits"] = sign_time.isdigit()
    key = state.public_key
    data = (expected_id + sign_time).encode("latin-1", "replace")
    checks["signatureValid"] = bool(key) and key.verify_sha1(data, req.headers.get("sign", ""))
    if not all(checks.values()):
        return Reply.json({"resultCode": "AAS-00010001", "resultMsg": "SIGN_INVALID", "data": None})
    with state.lock:
        book = _issued(state)
        book["count"] += 1
        ticket = "ticket-%d-%s" % (book["count"], subject)
        book["issued"].add(ticket)
    checks["ticket"] = ticket
    return Reply.json({"resultCode": "00000000", "resultMsg": "SUCCESS", "data": ticket})


def inspect(state, req):
    """On the open server: was a ticket header one this server issued?"""
    if req.service != "open" or req.path == TICKET_PATH or "ticket" not in req.headers:
        return
    with state.lock:
        req.checks["ticketIssued"] = req.headers["ticket"] in _issued(state)["issued"]


ROUTES = {("open", TICKET_PATH): fetch_ticket}
