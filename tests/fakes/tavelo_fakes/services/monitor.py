"""The usage-statistics server: start-up and shut-down reports."""
import json

from ..messages import Reply


def report(state, req):
    try:
        value = json.loads(req.body.decode("utf-8"))
    except ValueError:
        value = None
    req.checks["jsonObject"] = isinstance(value, dict)
    return Reply.json({"resultCode": "00000000", "resultMsg": "SUCCESS"})


ROUTES = {
    ("mon", "/openapi/v1/client/startTime"): report,
    ("mon", "/openapi/v1/client/shutdownTime"): report,
}
