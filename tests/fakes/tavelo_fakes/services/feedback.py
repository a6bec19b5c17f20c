"""The feedback service: POST /feedback/feedback/clientdata, a multipart form.

Each part's headers, file name, size and MD5 are recorded, and the "content" part as JSON;
the answer is {"status": 0} (rules give others).
"""
import email.parser
import email.policy
import hashlib
import json

from ..messages import Reply


def read_multipart(content_type, body):
    """The parts of a multipart body as (headers dict, filename, payload bytes), in order."""
    message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
        b"Content-Type: " + content_type.encode("latin-1") + b"\r\n\r\n" + body)
    parts = []
    if not message.is_multipart():
        return parts
    for part in message.iter_parts():
        headers = {k.lower(): str(v) for k, v in part.items()}
        parts.append((headers, part.get_filename(), part.get_payload(decode=True) or b""))
    return parts


def clientdata(state, req):
    parts = []
    content = None
    for headers, filename, payload in read_multipart(req.headers.get("content-type", ""), req.body):
        parts.append({"headers": headers, "filename": filename, "size": len(payload),
                      "md5": hashlib.md5(payload).hexdigest()})
        if filename is None and 'name="content"' in headers.get("content-disposition", ""):
            try:
                content = json.loads(payload.decode("utf-8"))
                req.checks["contentText"] = payload.decode("utf-8")
            except ValueError:
                content = None
    req.checks["parts"] = parts
    req.checks["content"] = content
    return Reply.json({"status": 0})


ROUTES = {("feedback", "/feedback/clientdata"): clientdata}
