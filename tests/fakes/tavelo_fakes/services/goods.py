"""The goods-information service.

The catalogue goes in by POST /_control/goods as {"goods": [item, ...]}, each item in the
reply form of the service ({"id": 7, "name": ..., ...}); it survives nothing but a reset.
  GET /own/pgsm/v1/goods/client/get?idList=7%2c9%2c   the catalogue items whose id is asked,
                                                       in the order asked, once each
  GET /own/pgsm/v1/goods/get/<prefix>                  "SUCCESS" and the ids (texts) of the
                                                       catalogue items whose "prefixCode" is
                                                       <prefix>, in catalogue order
"""
import json

from ..messages import Reply

GOODS = "/pgsm/v1/goods/client/get"
SUCCESS = "00000000"
BY_PREFIX = "/pgsm/v1/goods/get/"


def _catalogue(state):
    return state.data.setdefault("goods", {"items": []})


def client_get(state, req):
    asked = [part for part in req.args.get("idList", [""])[0].split(",") if part]
    with state.lock:
        items = list(_catalogue(state)["items"])
    answered = []
    for goods_id in dict.fromkeys(asked):
        answered.extend(item for item in items if str(item.get("id")) == goods_id)
    return Reply.json({"resultCode": SUCCESS, "resultMsg": "success", "data": answered})


def by_prefix(state, req):
    prefix = req.path[len(BY_PREFIX):]
    with state.lock:
        items = list(_catalogue(state)["items"])
    ids = [str(item.get("id")) for item in items if prefix and str(item.get("prefixCode", "")) == prefix]
    return Reply.json({"resultCode": SUCCESS, "resultMsg": "SUCCESS", "data": ids})


def handle_control(state, method, action, body):
    if action != "goods" or method != "POST":
        return None
    try:
        value = json.loads(body or b"{}")
    except ValueError:
        value = None
    if not isinstance(value, dict) or not isinstance(value.get("goods", []), list):
        return Reply.json({"ok": False, "error": "goods is an object with a list"}, status=400)
    with state.lock:
        _catalogue(state)["items"] = [item for item in value.get("goods", []) if isinstance(item, dict)]
    return Reply.json({"ok": True})


ROUTES = {
    ("own", GOODS): client_get,
}

PREFIX_ROUTES = [
    ("own", BY_PREFIX, by_prefix),
]
